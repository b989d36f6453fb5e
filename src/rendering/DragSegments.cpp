/*
 * Divides the drawn box of the item under the pointer into parts and stores which ends a drag
 * moves in two shared flags; a query, or having no item, leaves the flags as they were.
 */
#include "rendering/DragSegments.h"

#include "rendering/DrawnObjects.h"
#include "rendering/EditorState.h"

bool g_MovingObjectStart = true, g_MovingObjectEnd = true;

namespace {

// The box of the item under the pointer; false when there is none.
bool Box(int* x1, int* x2) {
  if (selrectn < 0 || selrectn >= ndrawn || selrectn >= kDrawnEntries) return false;
  *x1 = drawndata[selrectn].x1;
  *x2 = drawndata[selrectn].x2;
  return true;
}

void Record(bool queryOnly, bool start, bool end) {
  if (queryOnly) return;
  g_MovingObjectStart = start;
  g_MovingObjectEnd = end;
}

}  // namespace

int setObjectDragSegment(int x, int, bool queryOnly) {
  int x1 = 0, x2 = 0;
  if (!Box(&x1, &x2)) return -1;
  const int w = x2 - x1, dx = x - x1;
  // For a box 100 wide, dx below 25 grips the start, 25 to 75 the whole item and 76 onwards the
  // end.
  if (dx < w / 4) {
    Record(queryOnly, true, false);
    return 0;
  }
  if (dx <= 3 * w / 4) {
    Record(queryOnly, true, true);
    return 1;
  }
  Record(queryOnly, false, true);
  return 2;
}

int setObjectDragSegmentHalves(int x, int, bool queryOnly) {
  int x1 = 0, x2 = 0;
  if (!Box(&x1, &x2)) return -1;
  const int w = x2 - x1, dx = x - x1;
  // The exact middle belongs to the second half: 50 of 100 returns 1.
  if (dx >= w / 2) {
    Record(queryOnly, false, true);
    return 1;
  }
  Record(queryOnly, true, true);
  return 0;
}
