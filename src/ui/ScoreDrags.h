// Drags in the score window, the window's side: which drag a press that
// became a drag starts (a rubber band, a move of the edit item, a drag of
// the page), the page drag that scrolls the window, and the rubber band
// drawn in exclusive-or and turned into a selection at the release.
//
// The choice, with u = the Command key held, inverted when the drag-mode
// preference (OutputDragMode) is 0:
//   mode 0   plain drag: the edit item moves when the press is on an item,
//            else the page scrolls; Command drag: a band, or the edit item
//            moves when the press is on it
//   mode 1   plain drag: a band, or the edit item moves when the press is
//            on it; Command drag: the page scrolls
// No band and no object drag on a page without objects, on a page that
// cannot be edited or in the performance view.
//
// The drag protocol (platform/NullEvents.h) calls the update and end
// callbacks with the drawing lock held; the band's end gives the lock up
// around the keypad refresh only. Main thread only.
#ifndef TALLOWMERE_UI_SCOREDRAGS_H
#define TALLOWMERE_UI_SCOREDRAGS_H

#include "platform/NullEvents.h"

// What the drags ask of the editor; each may be null (nothing happens).
struct ScoreDragLinks {
  // Starts the drag of the edit item with the pointer at (mx, my) (window
  // units, y negated).
  bool (*objectDragStart)(int mx, int my) = nullptr;
  // The selection of a band (document units, any order).
  void (*selectBand)(int x1, int y1, int x2, int y2) = nullptr;
  // The renderer's window origin for the score window, as clicks set it.
  void (*setWindowOrigin)() = nullptr;
  // The keypad follows the new selection.
  void (*keypadRefresh)() = nullptr;
};
extern ScoreDragLinks g_ScoreDragLinks;

// The drag start of the score window's click handler for a drag block
// (click codes 64 and 16); `onEditItem`: the press was on the edit item.
// Always false (the click handling goes on with drag testing stopped).
bool ScoreDragBegin(event_pollblock* block, bool onEditItem);

// The page drag's update and end callbacks.
void DragOutputUpdate();
void DragOutputEnd();
// The rubber band's update and end callbacks.
void MultSeldragupdate();
void MultSeldragend();

#endif
