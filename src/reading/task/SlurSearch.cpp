#include "reading/task/SlurSearch.h"

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "document/PageRecord.h"
#include "document/pagebuild/PageBuilder.h"
#include "platform/Msgs.h"
#include "platform/ReadingState.h"
#include "reading/StaveGeometry.h"
#include "reading/task/ReadPage.h"
#include "reading/task/ReadingTask.h"
#include "recognition/CurveAssembly.h"
#include "recognition/CurveJoining.h"
#include "recognition/EngineCurves.h"
#include "recognition/GapTies.h"
#include "recognition/SlurTracer.h"

namespace {

constexpr int kMsgNoMemory = 458;
constexpr int kMsgNoDoneArea = 572;

// The search band of page stave s and the band of the stave itself, from
// the extents of the page's staves; false when no extent holds the stave.
bool StaveBands(const stave& s, int lastRow, int shift, SlurBand* band) {
  int j = 0;
  while (j < nsthstaves && !(sthstaves[j][1] <= s.y1 && sthstaves[j][3] >= s.y2)) ++j;
  if (j >= nsthstaves) return false;
  const int h = s.y2 - s.y1;
  int top = s.y1 - 3 * h, bottom = s.y2 + 3 * h;
  if (j > 0 && sthstaves[j - 1][3] + shift > top) top = sthstaves[j - 1][3] + shift;
  if (top < shift) top = shift;
  if (j + 1 < nsthstaves && sthstaves[j + 1][1] - shift < bottom) bottom = sthstaves[j + 1][1] - shift;
  if (bottom > lastRow - shift) bottom = lastRow - shift;
  band->top = top, band->bottom = bottom;
  band->staveTop = std::max(shift, sthstaves[j][1] - shift);
  band->staveBottom = std::min(lastRow - shift, sthstaves[j][3] + shift);
  return true;
}

// A text read from a curve's or a wedge's ink: mostly dashes, dots, tildes
// and the like (three in five of its characters or more).
bool LineInk(const char16_t* text, int capacity) {
  static const char16_t kMarks[] = u"-=~_.,;:'`*^|/\\\u2013\u2014\u2018\u2019\u2022\u00b7";
  int marks = 0, all = 0;
  for (int i = 0; i < capacity && text[i]; ++i, ++all)
    for (const char16_t* m = kMarks; *m; ++m)
      if (text[i] == *m) {
        ++marks;
        break;
      }
  return all > 0 && 5 * marks >= 3 * all;
}

// A traced curve that joined no note is kept by the joining while the
// engine's curves are in use (those may join a note of another stave); a
// traced one belongs to this stave alone, and is a stray or the next
// stave's curve seen from this one, so it is discarded.
void DiscardUnjoined(const note* notes, int noteCount, slurtie* curves, int first, int count) {
  if (count <= first) return;
  std::vector<bool> joined(size_t(count - first), false);
  for (int i = 0; i < noteCount; ++i)
    for (int a = 0; a < notes[i].nItems; ++a) {
      const appenditure& it = notes[i].items[a];
      if ((it.code == kItemSlurStart || it.code == kItemSlurEnd || it.code == kItemSlurBeyond) && it.value >= first &&
          it.value < count)
        joined[size_t(it.value - first)] = true;
    }
  for (int c = first; c < count; ++c)
    if (!joined[size_t(c - first)]) curves[c].centre = 255;
}

}  // namespace

bool g_FailSlurBuffers = false;

bool FindSlursTies(const char* image, int lastWord, int lastRow, const stave* staves, int staveCount, note* notes,
                   int* noteCount, symbol* symbols, int* symbolCount, slurtie* curves, int* curveCount,
                   hairpin* hairpins, int* hairpinCount, int g, const text16* shorts, int shortCount,
                   const text256* longs, int longCount) {
  if (!ReadSlursTies || g_ReadingUsingHNP || g < 0 || g >= staveCount) return true;
  *curveCount = 0;
  // The search's own tolerance: the staves' ones stay as the other passes
  // set them.
  const int shift = CurveShift(readScan.dpi), e = CurveStep(readScan.dpi);
  std::unique_ptr<recbuf> left(g_FailSlurBuffers ? nullptr : new (std::nothrow) recbuf);
  std::unique_ptr<recbuf> right(g_FailSlurBuffers ? nullptr : new (std::nothrow) recbuf);
  if (!left || !right) {
    Msgs_Report(0, kMsgNoMemory);
    return true;
  }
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
  const int engineCurves = *curveCount;
  // The texts a traced line may not run through: those not yet used, the
  // short ones first, but not the curves and wedges that were read as text.
  std::vector<TextBox> texts;
  for (int i = 0; shorts && i < shortCount; ++i)
    if (shorts[i].type != kTextUsed && !LineInk(shorts[i].text, 16))
      texts.push_back({shorts[i].left, shorts[i].top, shorts[i].right, shorts[i].bottom});
  for (int i = 0; longs && i < longCount; ++i)
    if (longs[i].type != kTextUsed && !LineInk(longs[i].text, 160))
      texts.push_back({longs[i].left, longs[i].top, longs[i].right, longs[i].bottom});
  const uint8_t* bits = reinterpret_cast<const uint8_t*>(image);
  const int rowBytes = 4 * (lastWord + 1), width = 8 * rowBytes;
  for (int s = g; s < end; ++s) {
    if (MTcheck(1) == 0) return false;
    const int k = staves[s].ingroup - 1;
    const int firstHairpin = *hairpinCount, firstCurve = *curveCount;
    if (g_UseVardenHairpins)
      Varden_FindHairpins(system, getStaveInSystemFromAbsoluteStave(staves, staveCount, unsigned(s)), hairpins,
                          hairpinCount, 0);
    const int gap = calcStaveGapInt(staves, staveCount, unsigned(s), &readScan);
    SlurBand band{};
    if (bits && StaveBands(staves[s], lastRow, shift, &band)) {
      const SlurAssembler assemble = [&](recbuf* l, recbuf* r, int x) {
        processCoords(l, r, x, e, curves, firstCurve, curveCount, hairpins, firstHairpin, hairpinCount, gap,
                      band.staveTop, band.staveBottom, staves, staveCount, k, g, notes, *noteCount, symbols,
                      symbolCount, texts.data(), int(texts.size()), engineCurves);
        return *curveCount > kSlurLimit - 1 && *hairpinCount > kHairpinLimit - 1;
      };
      const BandScan scan =
          ScanSlurBand(bits, width, rowBytes, staves, s, band, shift, e, Accuracy, left.get(), right.get(), assemble);
      if (scan == BandScan::kStopped) return false;
      if (scan == BandScan::kNoMemory) Msgs_Report(0, kMsgNoDoneArea);
    }
    slurtieOverlaps(curves, firstCurve, curveCount, k, staves, staveCount, g, notes, noteCount, shift);
    jointoNotes(notes, noteCount, curves, firstCurve, curveCount, k, halfGap(s), staves, staveCount, g);
    DiscardUnjoined(notes, *noteCount, curves, firstCurve, *curveCount);
    // Short ties between close chords, and the dots read on them.
    const int firstGapTie = *curveCount;
    if (bits && FindGapTies(bits, rowBytes, lastRow, staves[s], gap, k, notes, *noteCount, curves, curveCount) > 0)
      slurtieOverlaps(curves, firstGapTie, curveCount, k, staves, staveCount, g, notes, noteCount, shift);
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
