// Following the pointer over the score window: the object under it is
// highlighted in the score and its rectangle in the scan strip; away from
// objects the stave row under it gets a thin cursor and the strip shows
// that row's band of the scan. The strip (and the detail window) follow
// the row when the user asks for it, the page's scan is loaded when another
// one is shown, and the pointer shape tells which way the object under the
// pointer can be dragged.
//
// Each call erases what the previous call drew and draws its own marks, by
// recolouring pixels in small boxes; nothing is drawn afresh except the
// rows when the row changes. Main thread only; the drawing happens while
// GlobalDCMutex is held, which only the main thread takes.
#ifndef TALLOWMERE_UI_POINTERTRACKING_H
#define TALLOWMERE_UI_POINTERTRACKING_H

#include <cstdint>

#include "platform/Pointer.h"

// What the tracking asks of the editor and of the score window's own code;
// each may be null.
struct PointerTrackingLinks {
  // The note of the chord `item` (slot `slot`) under window y `wy`: the
  // editor's hit test with the chord's cross-stave displacement; -1 none.
  int (*noteUnder)(int oy, int wy, int slot, const uint8_t* item) = nullptr;
  // The edit block holds a note (kind 4).
  bool (*editingNote)() = nullptr;
  // The edited item's drawn stave, and setting it.
  int (*editStave)() = nullptr;
  void (*setEditStave)(int stave) = nullptr;
  // The copy of the cursor box kept for the item being edited.
  void (*setEditBox)(int x1, int y1, int x2, int y2) = nullptr;
  // The pointer entering the score window (null: inoutput is set).
  void (*enterOutput)() = nullptr;
  // The pointer shape over the score window (null: selrectcursor is shown
  // while the pointer is over the window).
  void (*setOutputPtr)() = nullptr;
};
extern PointerTrackingLinks g_PointerTracking;

// The shape for the object under the pointer.
extern CCrsrHandle selrectcursor;
// The pointer's port position at the previous call; -1, -1 off the window
// and at start.
extern int lpx, lpy;

// The update. `force` recomputes the page's data and redraws the strip
// whole; without it the pointer is tracked. `load` allows loading the
// page's scan when another scan is shown.
void updateOutImage(bool force, bool load);

// Puts the recorded pointer at port position (x, row) of the score window
// (off the window when either is negative) and tracks it, as a pointer
// movement does.
void PointerAt(int x, int row);

// The marks come off when the pointer leaves the score window: the
// highlight or the stave cursor is removed and, unless the pointer went
// somewhere that keeps it (`keepRow`), the row is drawn again without its
// cursor and the strip whole. The detail window is drawn again.
void leaveOutputMarks(bool keepRow);

// Start-up state.
void ResetPointerTracking();

#endif
