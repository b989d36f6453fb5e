#include "reading/task/StaveGroup.h"

#include <algorithm>

#include "document/pagebuild/PageBuilder.h"
#include "platform/ReadingState.h"
#include "reading/task/ReadPage.h"
#include "reading/task/ReadingTask.h"

namespace {

// A pass that is not joined yet: it changes nothing, and a stop asked for
// meanwhile ends the group as the real pass would.
bool StandInPass() { return MTcheck(1) != 0; }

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
  const int end = g + numStavesinGroup(staves, *n, g);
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
  return true;
}
