// Text-type classification: what each recognised text of a page means.
//
//   findTextTypes    types the texts against one stave group (system)
//   TT_Tuplets       tuplet numbers (answers no: no reader delivers them)
//   TextRec, TextPage, MakeShortRec, MakeLongRec, AttachItem, ...
//                    what the classifiers of Credits, FlowControl,
//                    ChordFingering and LyricAlign share
//
// The reading task calls findTextTypes once for every system of the page,
// after the system's notes, symbols, slurs, ties and hairpins are complete
// and before it becomes items. The text arrays belong to the whole page and
// keep their types from one system to the next; the music arrays hold the
// current system only. Each call therefore types the texts not yet typed
// (types 0 and 100) against the current system, attaches texts to its notes
// and rests, and leaves texts that belong to a later system untyped. Titles,
// credits, copyright, general texts and page numbers are decided finally on
// the page's last system.
//
// All lengths are page-image pixels; every size threshold is an integer
// fraction of the page's dpi (`readScan.dpi`), the page width is
// `readScanImage.imageInfo.width`. A dpi under 40 makes some thresholds 0:
// they are only ever compared, never divided by.
#ifndef TALLOWMERE_PAGETEXT_TEXTCLASSIFY_H
#define TALLOWMERE_PAGETEXT_TEXTCLASSIFY_H

#include <cstdint>

#include "document/pagebuild/TextRecords.h"
#include "reading/PageRecords.h"

// Types the page's texts against the group whose first page stave is
// `first` (see above), in this order: the classification cascade over every
// untyped text; copyright and (last system) general-text clean-up; lyric
// alignment; merging of neighbouring texts; subtitles; discarding of
// implausible sizes; each text against the notes, marks, slurs, hairpins
// and stems it covers; texts beside a type-11 text; (last system) one page
// number. Texts are never removed, only retyped (255 = discarded); notes
// under a text that reads as words (lyrics, chord symbols) and marks under
// it may be removed. Answers 1.
int findTextTypes(text16* shorts, int* shortCount, text256* longs, int* longCount, const stave* staves,
                  int* staveCount, note* notes, int* noteCount, int first, symbol* symbols, int* symbolCount,
                  slurtie* slurs, int* slurCount, hairpin* hairpins, int* hairpinCount);

// One text record of either array, as the classifiers see it: its fields
// by reference, its capacity in units (16 or 160) and its reference (its
// index, plus 4096 for a long text).
struct TextRec {
  char16_t* text;
  int capacity;
  bool isLong;
  int32_t ref;
  uint16_t& type;
  int16_t &left, &top, &right, &bottom, &baseline, &edgeDistance;
  uint8_t& flags;

  int Length() const;
  int Height() const { return bottom - top; }
  int Width() const { return right - left; }
  int CentreX() const { return (left + right) / 2; }
  int CentreY() const { return (top + bottom) / 2; }
  bool FromEngine() const { return (flags & 2) != 0; }
  // Replaces the text, cut to capacity - 1 units.
  void Set(const char16_t* units, int count);
  void Set(const char16_t* text);
};
TextRec MakeShortRec(text16* shorts, int index);
TextRec MakeLongRec(text256* longs, int index);

// The page and group a classifier works on: the page's texts and staves,
// the current group's music, and the page's measures.
struct TextPage {
  text16* shorts;
  int* shortCount;
  text256* longs;
  int* longCount;
  const stave* staves;
  int staveCount;
  note* notes;
  int* noteCount;
  symbol* symbols;
  int* symbolCount;
  int first;  // first page stave of the group
  int dpi;
  int width;  // of the page image
  bool lastSystem;

  // Whether page stave s belongs to the group (s at or after `first`, in
  // its system).
  bool InGroup(int s) const;
  // The page stave nearest height y (the upper on ties); -1 without staves.
  int NearestStave(int y) const;
  // Whether the stave nearest height y lies in a system after the group's.
  bool InLaterSystem(int y) const;
  // Page stave of a note's or symbol's stave number within the system; -1.
  int StaveOf(int ingroupLess1) const;
};

// Adds an attached item of `kind` naming text `ref` to a note's or symbol's
// items, with the box given (floating symbols) or an empty one; a full list
// (10 items) takes nothing. True when added.
bool AttachItem(appenditure* items, int16_t* count, int16_t kind, int32_t ref, int left = 0, int right = 0,
                int top = 0, int bottom = 0);

// Where a text is attached: a note or a rest-like symbol of the group.
struct TextAnchor {
  bool symbol = false;
  int index = -1;
};
// The note (dubiousness 5 or less, at most 9 items) on page stave s whose
// horizontal centre is nearest x (first on ties), or a rest-like symbol
// (codes 64 to 73, same tests) strictly nearer; false when there is neither.
bool FindTextAnchor(const TextPage& page, int s, int x, TextAnchor* anchor);
// Attaches `kind` with the text reference to the anchor found.
bool AttachToAnchor(TextPage& page, const TextAnchor& anchor, int16_t kind, int32_t ref, int left = 0,
                    int right = 0, int top = 0, int bottom = 0);

// The page stave whose centre ((top + bottom line) / 2) is nearest y, later
// staves winning ties; -1 with no staves. `except` is passed over.
int NearestStaveByCentre(const stave* staves, int count, int y, int except = -1);

// Tuplet numbers are not typed as texts: always false.
bool TT_Tuplets(const TextRec& text, const stave* staves, int staveCount, int s, const note* notes, int noteCount,
                int k);

#endif
