// Dragging in the score window, the editor's side: which way an item may
// move, the limits of a move, the start of a drag of the edit item, the
// idle-time handler that makes the item follow the pointer, the end of that
// drag (by the release, or by Escape, which undoes it), and the selection a
// rubber band makes.
//
// Pointer positions are the window layer's (Wimp_GetPointerInfo): window
// units from the content's top left, y negated (0 at the top, negative
// below). Document units are the drawing's (depths, positive downwards).
//
// A drag of the edit item takes one undo snapshot at its start; every tick
// stores the edit block without another, so the whole drag is one undo
// step. What a tick changes, by the item:
//   chord        the chosen notes move by lines (strings on tablature) with
//                the pointer, kept on the stave: 1..31, 0..strings-1; a line
//                that holds two notes (a string that holds one) is refused
//   any item     its page-image rectangle follows the pointer, within the
//                limits of calculateDragBoundary (the bar order follows)
//   slur, tie    gripped in the middle: byte 3 (the curve, 8..120) and byte
//                4 (the height); else the gripped end's rectangle corner
//   texts        their stored offsets (relative texts, sign-magnitude,
//                -127..127) or their page position (page texts, 0..65,535)
//   ending       its bar count (1..255) when its end is gripped
//   hairpin      its length (1..65,535) when one end is gripped, its end
//                heights with the pointer's height
// Stored offsets change by the pointer's travel: in page-image pixels (the
// travel over the strip's zoom) times 25.4 / dpi for offsets in 0.5 mm and
// 127 / dpi for page positions in 0.2 mm, which the renderer's factors
// (mm0_5topix, mm0_1topix) undo at the strip's zoom, so that the item is
// drawn where the pointer took it at every zoom and page resolution. Each
// starts from the item's stored value at the drag start.
// Movement starts on each axis only after 17 window units of travel.
//
// Main thread only: the idle handler runs from the null-event dispatch.
#ifndef TALLOWMERE_EDITOR_OBJECTDRAGS_H
#define TALLOWMERE_EDITOR_OBJECTDRAGS_H

#include <cstdint>

#include "platform/NullEvents.h"

struct DragPoint {
  int x = 0, y = 0;
};

// The limits of the page-image rectangle's left edge while the edit item is
// dragged: top, left, bottom, right; 0 and 16,384 bound nothing.
extern int16_t g_DragBoundary[4];
// Movement along x, along y has started.
extern bool g_MovingObjectX, g_MovingObjectY;
// The pointer at the drag start (advanced as a page text moves), the
// pointer's offset from the item's page-image corner, the stored offsets of
// a text (x, y) or a hairpin (its x offset, its start height).
extern DragPoint g_OrigCursorPos, g_OrigDragOffset, g_OrigNoteOffset;
// The size of the item's page-image rectangle at the start.
extern int g_MovingObjectWidth, g_MovingObjectHeight;
// The hover box at the start (document units: top, left, bottom, right).
extern int16_t g_OrigRedrawRect[4];
// The line (string) of the dragged chord note at the previous move.
extern int DragClickLine;
// An object drag runs (its idle handler is claimed).
extern bool ObjectDragging;

// Whether the item at `item` may move sideways, up and down: slurs, ties,
// pedal marks and ornaments both ways, tuplets only up and down, other
// groups not at all; texts both ways except staff positions (misc codes 11
// and 16) and codes from 26 on; every other item only sideways.
bool canDragHorizontally(const uint8_t* item);
bool canDragVertically(const uint8_t* item);

// Sets g_DragBoundary for the edit item (editrectn): the stave's ends, and
// the neighbours on its drawn stave (their near edge when they share its
// voice, their far edge otherwise), less the item's width. No limits for
// no item, a group or a text.
void calculateDragBoundary();

// The start of a drag of the edit item with the pointer at (mx, my): the
// line under the pointer of a chord, the undo snapshot, the drag state, the
// release callback and the idle claim. False when the claim table was full
// (reported, message 640): the drag then runs to the release without the
// item following the pointer. Nothing (false) without an edit item.
bool ObjectDragStart(int mx, int my);
// The idle handler: one tick of the drag. Always false.
bool OutputObjectDragHandler(event_pollblock* block, void* reference);
// The release: the claim goes, the flags clear, the window is redrawn.
void Objectdragend();
// Escape during an object drag: the drag ends and is undone; the
// half-dragged state is not kept for redo. False when no object drag runs.
bool ObjectDragEscape();

// The selection of a rubber band with corners (x1, y1) and (x2, y2) in
// document units (any order): every drawn object whose box lies inside it,
// except barlines, time signatures and staff positions, at most 1,024. One
// object becomes the single selection (all its notes chosen); none or
// several leave no edit item. The selection's staves are redrawn.
void SelectBand(int x1, int y1, int x2, int y2);

// Start-up values of the drag state.
void ResetObjectDrags();

#endif
