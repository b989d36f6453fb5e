// Which part of the item under the pointer a drag grips: its start, its
// end or the whole item, from the pointer's x within the item's drawn box.
// The pointer tracking asks without changing anything (its pointer shape
// tells the user what a drag would move); the drag start asks and records
// the answer for the object drag handler. Main thread only.
#ifndef TALLOWMERE_RENDERING_DRAGSEGMENTS_H
#define TALLOWMERE_RENDERING_DRAGSEGMENTS_H

// The drag moves the item's start, its end, or both (the whole item).
extern bool g_MovingObjectStart, g_MovingObjectEnd;

// Quarters of the drawn box of the item under the pointer (selrectn), x in
// document units: 0 the first quarter (the start moves), 1 up to three
// quarters (the whole item), 2 beyond (the end moves); -1 with nothing
// under the pointer. Unless only querying, the answer goes into
// g_MovingObjectStart and g_MovingObjectEnd. y is not used.
int setObjectDragSegment(int x, int y, bool queryOnly);
// The same in halves: 0 the first half (the whole item), 1 the second (the
// end moves); -1 with nothing under the pointer.
int setObjectDragSegmentHalves(int x, int y, bool queryOnly);

#endif
