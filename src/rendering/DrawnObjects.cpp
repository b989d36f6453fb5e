/*
 * Keeps the table that links boxes on the drawn page to items in the streams. updatedrawndata
 * appends an entry, updatedrawndata2 completes one reserved with a zero box and updatedrawndata3
 * replaces a box; all three can widen the hit band of the drawn stave. updatexpos and
 * getdrawncoords work the other way, taking positions from the scan's rectangles under the same
 * index, so the count must keep in step with the walk. ResetDrawnObjects empties all of it,
 * barline positions included.
 */
#include "rendering/DrawnObjects.h"

#include <algorithm>
#include <cstring>

#include "document/ManuscriptStore.h"
#include "document/PageRecord.h"
#include "document/PageStoreLinks.h"
#include "platform/Hourglass.h"
#include "rendering/EditorState.h"
#include "rendering/ScoreRenderer.h"

DrawnEntry drawndata[kDrawnEntries];
int16_t ndrawn = 0;
int ndstaves = 0;
int dstavexst[kDrawnStaveEntries] = {};
int dstavexen[kDrawnStaveEntries] = {};
int dstavey[kDrawnStaveEntries] = {};
int dstavey1[kDrawnStaveEntries] = {};
int dstavey2[kDrawnStaveEntries] = {};
int dstaveptr[kDrawnStaveEntries] = {};
int dstaven[kDrawnStaveEntries] = {};
int instbuttx[kInstButtonTable] = {};
int instbutty[kInstButtonTable] = {};
int barlinex[kBarlineSystems][kBarlinesPerSystem] = {};
bool corrected = false;

namespace {

// Stops at kMaxDrawn: 4095 goes to 4096 and 4096 stays, so drawndata[ndrawn] remains inside its
// 4112 entries.
int16_t NextCount() { return int16_t(ndrawn + 1 < kMaxDrawn + 1 ? ndrawn + 1 : kMaxDrawn); }

// Just the far edges move, since updatedrawndata2 measures from the x1 and y1 of the reservation.
void MinimumSize(DrawnEntry& e) {
  const int m = 2 * screen_delta[1];
  if (e.x2 - e.x1 < m) e.x2 = int16_t(e.x1 + m);
  if (e.y2 - e.y1 < m) e.y2 = int16_t(e.y1 + m);
}

bool ValidDrawnStave(int d) { return d >= 0 && d < kDrawnStaveEntries; }

// After a reset dstavey1 is 0 and no accepted y1 - 1 lies below that, so the stave's real top must
// be set before the band can grow upwards.
void WidenBand(int d, int y1, int y2) {
  if (!ValidDrawnStave(d)) return;
  if (y1 - 1 >= 0 && y1 - 1 < dstavey1[d]) dstavey1[d] = y1 - 1;
  if (y2 + 1 > dstavey2[d]) dstavey2[d] = y2 + 1;
}

// The readable bytes of the item that entry p names; 0 when it lies
// outside its stream.
int ItemAt(const DrawnEntry& e, const uint8_t** item) {
  if (e.stave < 0 || e.stave >= kManSlots || !manuscriptArea[e.stave]) return 0;
  if (e.offset < 0 || e.offset >= manuscriptPtr[e.stave]) return 0;
  *item = manuscriptArea[e.stave] + e.offset;
  return manuscriptPtr[e.stave] - e.offset;
}

// Sets an entry's box, widened to at least two screen pixels each way,
// and the drawn stave it lies on.
void PlaceBox(DrawnEntry& e, int x1, int x2, int y1, int y2, int dstave) {
  e.x1 = int16_t(x1);
  e.x2 = int16_t(x2);
  e.y1 = int16_t(y1);
  e.y2 = int16_t(y2);
  MinimumSize(e);
  e.dstave = dstave;
}

bool IsMarker(const uint8_t* item) { return (item[0] & 7) == 0 && (item[0] & 0x80) != 0; }

}  // namespace

void updatedrawndata(int x1, int x2, int y1, int y2, int dstave, int stave, int offset) {
  DrawnEntry& e = drawndata[ndrawn];
  PlaceBox(e, x1, x2, y1, y2, dstave);
  e.stave = stave;
  e.offset = offset;
  ndrawn = NextCount();
  if (dstave >= 0) WidenBand(dstave, y1, y2);
}

void updatedrawndata2(int x1, int x2, int y1, int y2, int dstave, int e) {
  if (e < 0 || e >= kDrawnEntries) return;
  DrawnEntry& d = drawndata[e];
  // The reservation's box was widened to 2 x 2 when it was appended; its
  // corner is what the given box is measured from.
  const int16_t ox = d.x1, oy = d.y1;
  // Subtracting from oy turns upward y into depth: from a zero corner, -100 and -140 become 100
  // and 140. Completing an entry twice would measure from the finished box instead of the
  // reservation's corner.
  PlaceBox(d, x1 - ox, x2 - ox, oy - y1, oy - y2, dstave);
  if (!ValidDrawnStave(dstave)) return;
  if (d.y1 > 0 && d.y1 - 1 < dstavey1[dstave]) dstavey1[dstave] = d.y1 - 1;
  if (d.y2 + 1 > dstavey2[dstave]) dstavey2[dstave] = d.y2 + 1;
}

void updatedrawndata3(int x1, int x2, int y1, int y2, int dstave, int e) {
  if (e < 0 || e >= kDrawnEntries) return;
  DrawnEntry& d = drawndata[e];
  PlaceBox(d, x1, x2, y1, y2, dstave);
  WidenBand(dstave, y1, y2);
}

void skipdrawndata() { ndrawn = NextCount(); }

bool PageHasRects() { return openScan.nObjRects > 0; }

double ScanScaleX() { return float(screen_delta[0] * ShownPage().outimageZoom / 100.0); }
double ScanScaleY() { return float(screen_delta[1] * ShownPage().outimageZoom / 100.0); }

void updatexpos(int* n, int* x, const uint8_t* item, int available, int dstave) {
  int k = std::min(*n, kMaxDrawn - 1);
  if (k < 0) k = 0;
  if (!PageHasRects() || pagenstaves == 0 || k >= openScan.nObjRects) return;
  const float s = float(ScanScaleX());
  ObjRect& r = openScan.objRects[k];
  *x = std::max(0, int(r.x1 * s));
  *n = k + 1;
  if (k < 1) return;
  const int p = k - 1;
  // The entry before must already be recorded, because its dstave and item decide whether the two
  // are kept in order.
  const DrawnEntry& pe = drawndata[p];
  const ObjRect& pr = openScan.objRects[p];
  if (pe.dstave != dstave || pr.x1 < 0) return;
  const uint8_t* prev = nullptr;
  const int prevAvail = ItemAt(pe, &prev);
  if (!prevAvail) return;
  if (objectDeleted(item, available) || objectDeleted(prev, prevAvail)) return;
  if ((prev[0] & 7) > 5) return;
  if (IsMarker(item) || IsMarker(prev)) return;
  const int px = int(pr.x1 * s);
  // At scale 1, a rectangle from 190 to 210 after one starting at 200 gives x = 200, and for kinds
  // 1, 4 and 5 it becomes 200 to 220. The next object is then compared with the moved place.
  if (!(px > *x && px >= 0)) return;
  *x = px;
  const int kind = item[0] & 7;
  if (kind == 1 || kind == 4 || kind == 5) {
    const int width = r.x2 - r.x1;
    r.x1 = pr.x1;
    r.x2 = int16_t(pr.x1 + width);
  }
}

bool getdrawncoords(int n, int stave, int baseY, int* x1, int* y1, int* x2, int* y2) {
  int k = std::min(n, kMaxDrawn - 1);
  if (k < 0) k = 0;
  if (!PageHasRects()) return false;
  const float sx = float(ScanScaleX());
  const float sy = float(ScanScaleY());
  if (k >= openScan.nObjRects) {
    *x1 = *y1 = *x2 = *y2 = 0;
    return false;
  }
  const ObjRect& r = openScan.objRects[k];
  *x1 = int(r.x1 * sx);
  *y1 = int(r.y1 * sy);
  *x2 = int(r.x2 * sx);
  *y2 = int(r.y2 * sy);
  // With baseY 100, a y of 130 becomes 100 + 120 / 3 = 140.
  if (stave >= 0 && stave < kPageSlots && SmallStave[stave]) {
    *y1 = baseY + (4 * (*y1 - baseY)) / 3;
    *y2 = baseY + (4 * (*y2 - baseY)) / 3;
  }
  return true;
}

void updateBarlinepos(int* x, int system, int* barIndex) {
  if (PageHasRects()) return;
  if (system >= 0 && system < kBarlineSystems && *barIndex >= 0 &&
      *barIndex < kBarlinesPerSystem) {
    int& b = barlinex[system][*barIndex];
    // The table keeps the largest x: after 300 and then 320, a stave asking for 310 is given 320.
    // Each rise sets corrected, the first one from 0 included.
    if (b < *x) {
      b = *x;
      corrected = true;
    } else {
      *x = b;
    }
  }
  ++*barIndex;
}

void ClearBarlinePositions() {
  std::memset(barlinex, 0, sizeof barlinex);
  corrected = false;
}

int getdstave(int n) {
  // Relies on ends that do not decrease: with ends 10 and 25, n = 9 gives stave 0 and n = 10 gives
  // stave 1.
  for (int i = 0; i < ndstaves && i < kDrawnStaveEntries; ++i)
    if (n < dstaven[i]) return i;
  return 65536;
}

void ResetDrawnObjects() {
  // A fresh DrawnEntry has dstave -1, so an entry that skipdrawndata then passes over belongs to
  // no drawn stave.
  std::fill(std::begin(drawndata), std::end(drawndata), DrawnEntry{});
  ndrawn = 0;
  ndstaves = 0;
  for (int i = 0; i < kDrawnStaveEntries; ++i)
    dstavexst[i] = dstavexen[i] = dstavey[i] = dstavey1[i] = dstavey2[i] = dstaveptr[i] =
        dstaven[i] = 0;
  std::fill(std::begin(instbuttx), std::end(instbuttx), 0);
  std::fill(std::begin(instbutty), std::end(instbutty), 0);
  ClearBarlinePositions();
}

// This member and the two after it hand their arguments on unchanged, so every renderer writes the
// one global table.
void CScoreRenderer::UpdateDrawnData(int x1, int x2, int y1, int y2, int drawnStave, int slot,
                                     int32_t offset) {
  updatedrawndata(x1, x2, y1, y2, drawnStave, slot, offset);
}
void CScoreRenderer::UpdateDrawnData2(int a, int b, int c, int d, int e, int f) {
  updatedrawndata2(a, b, c, d, e, f);
}
void CScoreRenderer::UpdateDrawnData3(int a, int b, int c, int d, int e, int f) {
  updatedrawndata3(a, b, c, d, e, f);
}
