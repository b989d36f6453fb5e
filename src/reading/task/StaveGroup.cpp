/*
 * Takes the recognised heads and symbols of one stave group to finished page items.
 * FinishStaveGroup runs its passes over one shared set of arrays, editing records and counts in
 * place, so each pass works on what the earlier ones left and their order matters. A pass that
 * answers false ends the group at once, before its items are written. Between passes an installed
 * watch can inspect the records and stop the read. Before the items are written, closeStaveEnds
 * gives a final barline to staves whose last bar is still open.
 */
#include "reading/task/StaveGroup.h"

#include <algorithm>
#include <climits>

#include "document/pagebuild/PageBuilder.h"
#include "pagetext/TextClassify.h"
#include "platform/ReadingState.h"
#include "reading/task/BarlineRepair.h"
#include "reading/task/GroupOverlaps.h"
#include "reading/task/ReadPage.h"
#include "reading/StaveGeometry.h"
#include "reading/task/ReadingTask.h"
#include "reading/task/SlurSearch.h"
#include "recognition/AppendOverlaps.h"
#include "recognition/Appenditures.h"
#include "recognition/Dots.h"
#include "recognition/LongRests.h"
#include "recognition/NoteValues.h"
#include "recognition/OutlineTracer.h"
#include "recognition/NoteSorting.h"
#include "recognition/SymbolList.h"
#include "recognition/TabNumbers.h"

namespace {

// Shows the group's records to the read's watch after `stage`; true (the
// read stopped) when the watch asks to stop.
bool Watch(const char* stage, const stave* staves, int n, note* notes, int noteCount, symbol* symbols,
           int symbolCount, slurtie* slurs, int slurCount, hairpin* hairpins, int hairpinCount, guitarframe* frames,
           int frameCount, int g) {
  // The view points at the group's own arrays, so the watch sees the live records with the counts
  // of this moment.
  PageArrays view;
  view.symbols = symbols;
  view.notes = notes;
  view.slurs = slurs;
  view.hairpins = hairpins;
  view.frames = frames;
  view.symbolCount = symbolCount;
  view.noteCount = noteCount;
  view.slurCount = slurCount;
  view.hairpinCount = hairpinCount;
  view.frameCount = frameCount;
  // Called without a null test, so callers check g_ReadWatch first.
  if (!g_ReadWatch(stage, staves, n, view, g)) return false;
  // HandleReaderEvent looks at this flag when the read ends, and then keeps the read-next chain
  // from starting the same scan again.
  StopReading.store(true);
  return true;
}

}  // namespace

// Counts from `first` up to the first stave of another group, so a group's staves must be
// adjacent. With groups 1, 1, 2 and first 0, staves 0 and 1 are looked at. When first is not below
// count the answer is 0 and no stave is read.
int numNormalStavesinGroup(const stave* staves, int count, int first) {
  int n = 0;
  for (int i = first; i < count && staves[i].group == staves[first].group; ++i)
    if (staves[i].kind == 0 || staves[i].kind == 2) ++n;
  return n;
}

// Closes the gap by moving later staves down one: removing 1 of 4 puts staves 2 and 3 at 1 and 2.
// Page indexes above s that are held elsewhere are then one too high, and the group and ingroup
// numbers are not renumbered.
void removeStave(stave* staves, int* count, int s) {
  if (s < 0 || s >= *count) return;
  std::move(staves + s + 1, staves + *count, staves + s);
  --*count;
}

// Adds a barline to each stave of the group that has no live barline, or has a live note or rest
// starting right of its last one. With xen 1000, a barline at 900 and a note from 940 to 952, the
// new barline spans 997 to 999; if the note reached 1010, it would span 1011 to 1013.
void closeStaveEnds(const stave* staves, int n, int g, const note* notes, int noteCount, symbol* symbols,
                    int* symbolCount) {
  // Records doubted more than this neither close a bar, count as music, nor push the new barline
  // right.
  constexpr int kLive = 5;
  const int end = g + numStavesinGroup(staves, n, g);
  for (int i = g; i < end; ++i) {
    // Records number their stave from 0 within the group, while ingroup starts at 1.
    const int k = staves[i].ingroup - 1;
    int lastBar = INT_MIN, lastMusic = INT_MIN, right = staves[i].xen - 3;
    const int count = *symbolCount;
    for (int j = 0; j < count; ++j) {
      const symbol& s = symbols[j];
      if (s.stave != k || s.dubiousness > kLive) continue;
      right = std::max(right, s.x2 + 1);
      // 57 marks where a split stave resumes: it closes nothing.
      if (s.code >= kSymBarline && s.code < kSymStaveStart) lastBar = std::max(lastBar, int(s.x1));
      if (s.code >= kSymRest128 && s.code <= kSymMultiBarRest) lastMusic = std::max(lastMusic, int(s.x1));
    }
    for (int j = 0; j < noteCount; ++j) {
      const note& nt = notes[j];
      if (nt.stave != k || nt.dodgy > kLive) continue;
      right = std::max(right, nt.x2 + 1);
      lastMusic = std::max(lastMusic, int(nt.x1));
    }
    // Left edges are compared, and a tie counts as closed. A stave with a barline but no music
    // passes too, since lastMusic is then still INT_MIN.
    if (lastBar != INT_MIN && lastBar >= lastMusic) continue;
    const float halfGap = float(calcStaveGapDbl(staves, n, unsigned(i), &readScan) / 2);
    storeBarline(symbols, symbolCount, kSymBarline, right, right + 2, k, 100, 0, halfGap, staves, i, false);
  }
}

// Here words and rows are last indexes, not counts: FindSlursTies takes a row as 4 * (words + 1)
// bytes, so words 77 means 312 bytes or 2496 pixels. The stave count is passed by pointer because
// some passes may change it.
bool FinishStaveGroup(char* image, char* lineFree, int words, int rows, stave* staves, int* n, note* notes,
                      int* noteCount, symbol* symbols, int* symbolCount, slurtie* slurs, int* slurCount,
                      hairpin* hairpins, int* hairpinCount, text16* shorts, int* shortCount, text256* longs,
                      int* longCount, guitarframe* frames, int* frameCount, int g) {
  (void)image;
  // 1 note values
  if (!FindNoteValues(lineFree, words, rows, staves, n, notes, noteCount, symbols, symbolCount, g, shorts,
                      *shortCount, longs, *longCount, g_ReadingUsingHNP))
    return false;
  // Minus one advances the bar by a single block instead of setting a percentage.
  updateGreyBlocks(-1);
  if (g_ReadWatch && Watch("values", staves, *n, notes, *noteCount, symbols, *symbolCount, slurs, *slurCount,
                           hairpins, *hairpinCount, frames, *frameCount, g))
    return false;
  // 2
  removeDoubleNotes(notes, noteCount, staves, *n, g, true);
  // 3
  removeBarlineNoteOverlaps(notes, noteCount, symbols, symbolCount, staves, *n, g);
  // 4
  removeBadCrotchets(notes, noteCount, symbols, symbolCount, staves, *n, g);
  // 5
  removeSmallNotesOverlappingSymbols(notes, noteCount, symbols, symbolCount, staves, *n, g);
  // 6
  removeObjectOverlaps(staves, *n, notes, noteCount, symbols, symbolCount, g);
  if (g_ReadWatch && Watch("overlaps", staves, *n, notes, *noteCount, symbols, *symbolCount, slurs, *slurCount,
                           hairpins, *hairpinCount, frames, *frameCount, g))
    return false;
  // 7
  sortoutBarlines(lineFree, words, rows, symbols, symbolCount, staves, g, *n, notes, noteCount);
  if (g_ReadWatch && Watch("barlines", staves, *n, notes, *noteCount, symbols, *symbolCount, slurs, *slurCount,
                           hairpins, *hairpinCount, frames, *frameCount, g))
    return false;
  // 8 notes against symbols
  removeNoteSymbolOverlaps(notes, noteCount, symbols, symbolCount, staves, *n, g);
  // 9
  setLowHighNotes(notes, noteCount, 0);
  // 10 articulation, when the reader is asked for it
  if (ReadArticulation && !FindNoteArticulation(reinterpret_cast<const uint8_t*>(lineFree), words, staves, *n, notes, noteCount, symbols,
                            symbolCount, g, shorts, *shortCount, longs, *longCount))
    return false;
  // 11 dots and marks
  if (!FindNoteAppenditures(reinterpret_cast<const uint8_t*>(lineFree), words, staves, *n, notes, noteCount,
                            symbols, symbolCount, g, rows + 1, g_ReadingUsingHNP))
    return false;
  if (g_ReadWatch && Watch("appenditures", staves, *n, notes, *noteCount, symbols, *symbolCount, slurs, *slurCount,
                           hairpins, *hairpinCount, frames, *frameCount, g))
    return false;
  // 12 slurs, ties and hairpins
  if (!FindSlursTies(image, words, rows, staves, *n, notes, noteCount, symbols, symbolCount, slurs, slurCount,
                     hairpins, hairpinCount, g, shorts, *shortCount, longs, *longCount))
    return false;
  // Reaching this point does not prove that curves were searched: FindSlursTies also answers true
  // when slurs are not read, the page is handwritten or its buffers cannot be had.
  if (g_ReadWatch && Watch("slurs", staves, *n, notes, *noteCount, symbols, *symbolCount, slurs, *slurCount,
                           hairpins, *hairpinCount, frames, *frameCount, g))
    return false;
  // 13 dots per chord
  APequalisechords(notes, noteCount, staves, *n, g, true);
  // 14 text types
  findTextTypes(shorts, shortCount, longs, longCount, staves, n, notes, noteCount, g, symbols, symbolCount, slurs,
                slurCount, hairpins, hairpinCount);
  // 15 chord frames; a stop asked for meanwhile ends the group.
  if (!FindGuitarFrames(reinterpret_cast<const uint8_t*>(lineFree), words, staves, *n, notes, noteCount, symbols,
                        symbolCount, shorts, shortCount, longs, longCount, slurs, slurCount, hairpins, hairpinCount,
                        frames, frameCount, g) ||
      MTcheck(1) == 0)
    return false;
  // 16 tablature durations
  calcGuitarNoteDurations(staves, *n, notes, *noteCount, g);
  // 17 tablature rests
  insertGuitarRests(staves, *n, notes, *noteCount, symbols, symbolCount, g);
  // 18 long rests
  convertLongRests(symbols, symbolCount, notes, *noteCount);
  // 19
  deleteStrangeSlurs(slurs, slurCount, shorts, shortCount, longs, longCount);
  // 20
  setSymbolSameTimeFlags(symbols, symbolCount, notes, noteCount);
  // Every stave ends its last bar, found or not, before the items are written (and the group's records are shown).
  closeStaveEnds(staves, *n, g, notes, *noteCount, symbols, symbolCount);
  if (g_ReadWatch && Watch("group", staves, *n, notes, *noteCount, symbols, *symbolCount, slurs, *slurCount,
                           hairpins, *hairpinCount, frames, *frameCount, g))
    return false;
  // 21
  const int end = g + numStavesinGroup(staves, *n, g);
  // The stave range excludes `end`. Note items refer to curves by index, so slurs must not be
  // reordered once joined.
  if (!MakeInternalFormat(symbols, *symbolCount, notes, *noteCount, slurs, hairpins, shorts, *shortCount, longs,
                          *longCount, frames, *frameCount, staves, g, end))
    return false;
  // 22
  updateGreyBlocks(-1);
  // 23
  *hairpinCount = 0;
  *slurCount = 0;
  *symbolCount = 0;
  *noteCount = 0;
  // Records carry only a stave number within their group, so leftovers would pass for the next
  // group's; hence the counts cleared above. Text and frame counts are kept.
  return true;
}
