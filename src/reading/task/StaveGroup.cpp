#include "reading/task/StaveGroup.h"

#include <algorithm>
#include <vector>

#include "document/ItemCodec.h"
#include "document/ManuscriptStore.h"
#include "document/pagebuild/PageBuilding.h"
#include "document/pagebuild/SymbolPath.h"
#include "reading/task/CopyPage.h"
#include "platform/ReadingState.h"
#include "reading/task/ReadPage.h"
#include "reading/task/ReadingTask.h"
#include "recognition/SymbolList.h"

namespace {

// A pass that is not joined yet: it changes nothing, and a stop asked for
// meanwhile ends the group as the real pass would.
bool StandInPass() { return MTcheck(1) != 0; }

struct Placed {
  int x;
  int order;      // symbols before notes at one column
  int symbol;     // index, or -1
  std::vector<int> notes;
};

// One stave's items in column order: its live symbols, and its live heads
// taken together into chords where their columns overlap.
std::vector<Placed> StaveObjects(const symbol* symbols, int symbolCount, const note* notes, int noteCount, int k) {
  std::vector<Placed> out;
  for (int i = 0; i < symbolCount; ++i)
    if (symbols[i].stave == k && symbols[i].dubiousness <= 5 && symbols[i].code != 0)
      out.push_back({symbols[i].x1, 0, i, {}});
  std::vector<int> heads;
  for (int i = 0; i < noteCount; ++i)
    if (notes[i].stave == k && notes[i].dodgy <= 5) heads.push_back(i);
  std::stable_sort(heads.begin(), heads.end(), [&](int a, int b) { return notes[a].x1 < notes[b].x1; });
  for (size_t h = 0; h < heads.size();) {
    Placed chord{notes[heads[h]].x1, 1, -1, {heads[h]}};
    int right = notes[heads[h]].x2;
    for (++h; h < heads.size() && notes[heads[h]].x1 < right && notes[heads[h]].type == notes[chord.notes[0]].type; ++h)
      chord.notes.push_back(heads[h]);
    out.push_back(chord);
  }
  std::stable_sort(out.begin(), out.end(), [](const Placed& a, const Placed& b) {
    return a.x != b.x ? a.x < b.x : a.order < b.order;
  });
  return out;
}

}  // namespace

int getStavefromGroup(const stave* staves, int count, int s, int k) {
  for (int i = s; i < count; ++i) {
    if (staves[i].group != staves[s].group) return -1;
    if (staves[i].ingroup == k + 1) return i;
  }
  return -1;
}

int numStavesinGroup(const stave* staves, int count, int first) {
  int n = 0;
  while (first + n < count && staves[first + n].group == staves[first].group) ++n;
  return n;
}

int numNormalStavesinGroup(const stave* staves, int count, int first) {
  int n = 0;
  for (int i = first; i < count && staves[i].group == staves[first].group; ++i)
    if (staves[i].kind == 0 || staves[i].kind == 2) ++n;
  return n;
}

void removeStave(stave* staves, int* count, int s) {
  if (s < 0 || s >= *count) return;
  std::move(staves + s + 1, staves + *count, staves + s);
  --*count;
}

bool MakeInternalFormat(symbol* symbols, int symbolCount, note* notes, int noteCount, slurtie*, hairpin*,
                        text16*, int*, text256*, int*, guitarframe*, int*, stave* staves, int g, int n) {
  const int version = CurrentScoreVersion.load();
  int end = g;
  while (end < n && staves[end].group == staves[g].group) ++end;
  const int margin = pagebuild::LeftMargin(staves, g, end, impixtomm0_2);
  int slots = 0;
  for (int s = g; s < end; ++s) {
    const int slot = staves[s].ingroup;
    if (slot < 1 || slot >= kMaxScoreSlots) continue;
    slots = std::max(slots, slot + 1);
    itemcodec::ItemEncoder out(version);
    pagebuild::SlotBuild b;
    b.out = &out;
    b.slot = slot;
    b.staves = staves;
    b.staveCount = n;
    b.pageStave = s;
    b.page = &readScan;
    b.advancedCorrection = AdvancedCorrection;
    pagebuild::EmitStavePosition(b, margin, impixtomm0_2);
    for (const Placed& p : StaveObjects(symbols, symbolCount, notes, noteCount, slot - 1)) {
      if (p.symbol >= 0) {
        if (symbols[p.symbol].dubiousness > 5) continue;  // taken with an earlier symbol
        pagebuild::EmitSymbol(b, symbols, symbolCount, p.symbol);
        continue;
      }
      pagebuild::EmitLeadingPlaceholders(b);
      itemcodec::ChordFields c;
      const note& first = notes[p.notes[0]];
      c.duration = std::max(0, std::min(8, int(first.type)));
      c.dots = std::min(3, int(first.dots));
      c.stemDown = first.tailDown != 0;
      for (int i : p.notes) {
        const int byte = itemcodec::NoteByteOf(std::max(0, std::min(31, int(notes[i].pos))), 0);
        if (byte >= 0 && std::find(c.notes.begin(), c.notes.end(), uint8_t(byte)) == c.notes.end())
          c.notes.push_back(uint8_t(byte));
      }
      std::sort(c.notes.begin(), c.notes.end());
      if (c.notes.size() > 31) c.notes.resize(31);
      out.Chord(c);
      pagebuild::AddObjectRect(&readScan, first.x1, first.x2, first.y1, first.y2, float(first.certainty));
      b.nothingEmitted = false;
    }
    if (!out.Ok()) out.ClearFault();
    if (!pagebuild::AppendItemsT(slot, out.Bytes())) return false;
  }
  // A system is written even when nothing was recognised on it: the page
  // keeps its staves.
  if (slots > 0) {
    if (!pagebuild::CloseSystemT(slots)) return false;
    readsome.store(true);
  }
  return true;
}

void FinishPage() {}

bool FinishStaveGroup(char* image, char* lineFree, int words, int rows, stave* staves, int* n, note* notes,
                      int* noteCount, symbol* symbols, int* symbolCount, slurtie* slurs, int* slurCount,
                      hairpin* hairpins, int* hairpinCount, text16* shorts, int* shortCount, text256* longs,
                      int* longCount, guitarframe* frames, int* frameCount, int g) {
  (void)image, (void)lineFree, (void)words, (void)rows;
  // 1 note values
  if (!StandInPass()) return false;
  // 2-9: duplicate notes, barline against note, bad crotchets, small notes
  // on symbols, general overlaps, barline repair, notes against symbols,
  // lowest and highest notes: stand-ins.
  // 10 articulation, 11 dots and marks, 12 slurs, ties and hairpins
  if (!StandInPass() || !StandInPass() || !StandInPass()) return false;
  // 13 dots per chord, 14 text types: stand-ins. 15 chord frames:
  if (!StandInPass()) return false;
  // 16-20: tablature durations and rests, long rests, strange slurs,
  // same-time flags: stand-ins.
  if (g_ReadWatch) {
    PageArrays view;
    view.symbols = symbols;
    view.notes = notes;
    view.slurs = slurs;
    view.hairpins = hairpins;
    view.frames = frames;
    view.symbolCount = *symbolCount;
    view.noteCount = *noteCount;
    view.slurCount = *slurCount;
    view.hairpinCount = *hairpinCount;
    view.frameCount = *frameCount;
    if (g_ReadWatch("group", staves, *n, view, g)) {
      StopReading.store(true);
      return false;
    }
  }
  // 21
  if (!MakeInternalFormat(symbols, *symbolCount, notes, *noteCount, slurs, hairpins, shorts, shortCount, longs,
                          longCount, frames, frameCount, staves, g, *n))
    return false;
  // 22
  updateGreyBlocks(-1);
  // 23
  *hairpinCount = 0;
  *slurCount = 0;
  *symbolCount = 0;
  *noteCount = 0;
  return true;
}
