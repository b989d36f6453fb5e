#include "reading/task/SlurSearch.h"

#include <algorithm>

#include "document/PageRecord.h"
#include "document/pagebuild/PageBuilder.h"
#include "platform/ReadingState.h"
#include "reading/StaveGeometry.h"
#include "reading/task/ReadPage.h"
#include "reading/task/ReadingTask.h"
#include "recognition/CurveJoining.h"
#include "recognition/EngineCurves.h"

bool FindSlursTies(const char* image, int lastWord, int lastRow, const stave* staves, int staveCount, note* notes,
                   int* noteCount, symbol* symbols, int* symbolCount, slurtie* curves, int* curveCount,
                   hairpin* hairpins, int* hairpinCount, int g, const text16* shorts, int shortCount,
                   const text256* longs, int longCount) {
  (void)image, (void)lastWord, (void)lastRow, (void)symbols, (void)symbolCount;
  (void)shorts, (void)shortCount, (void)longs, (void)longCount;
  if (!ReadSlursTies || g_ReadingUsingHNP || g < 0 || g >= staveCount) return true;
  *curveCount = 0;
  // The search's own tolerance: the staves' ones stay as the other passes
  // set them.
  const int shift = CurveShift(readScan.dpi), e = CurveStep(readScan.dpi);
  const int system = staves[g].group;
  int end = g;
  while (end < staveCount && staves[end].group == system) ++end;
  auto halfGap = [&](int s) { return calcStaveGapInt(staves, staveCount, unsigned(s), &readScan) / 2; };
  if (g_UseVardenSlursTies) {
    Varden_FindSlursTies(system, curves, curveCount);
    for (int s = g; s < end; ++s) {
      const int k = staves[s].ingroup - 1;
      slurtieOverlaps(curves, 0, curveCount, k, staves, staveCount, g, notes, noteCount, shift);
      jointoNotes(notes, noteCount, curves, 0, curveCount, k, halfGap(s), staves, staveCount, g);
    }
  }
  for (int s = g; s < end; ++s) {
    if (MTcheck(1) == 0) return false;
    const int k = staves[s].ingroup - 1;
    const int firstHairpin = *hairpinCount, firstCurve = *curveCount;
    if (g_UseVardenHairpins)
      Varden_FindHairpins(system, getStaveInSystemFromAbsoluteStave(staves, staveCount, unsigned(s)), hairpins,
                          hairpinCount, 0);
    slurtieOverlaps(curves, firstCurve, curveCount, k, staves, staveCount, g, notes, noteCount, shift);
    jointoNotes(notes, noteCount, curves, firstCurve, curveCount, k, halfGap(s), staves, staveCount, g);
    joinHairpins(hairpins, firstHairpin, hairpinCount, e, notes, noteCount, staves, staveCount, g);
    updateGreyBlocks(-1);
  }
  if (!g_UseVardenSlursTies) {
    // Without the engine's curves, a curve over a wedge is the wedge's ink.
    for (int h = 0; h < *hairpinCount; ++h) {
      const hairpin& w = hairpins[h];
      if (!(w.flags & 1)) continue;
      for (int c = 0; c < *curveCount; ++c) {
        slurtie& v = curves[c];
        if (v.centre == 255 || v.x2 < w.x1 || v.x1 > w.x2) continue;
        const int ye = SlurExtremeRow(v);
        const int lo = std::min({int(v.y1), int(v.y2), ye}), hi = std::max({int(v.y1), int(v.y2), ye});
        if (lo <= w.y2 && hi >= w.y1) v.centre = 255;
      }
    }
  }
  return true;
}
