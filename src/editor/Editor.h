// The editor's state beside the selection the drawing reads
// (rendering/EditorState.h): the edit block's bookkeeping, the insertion
// point, the highlight rectangles and the user's editing choices; and what
// the editor asks of the windows, through one hook table.
//
// The editor never keeps a model of its own: every index it holds is a
// drawn-object index (rendering/DrawnObjects.h) of the page shown, and the
// edit block is one item in the stream format. Main thread only.
#ifndef TALLOWMERE_EDITOR_EDITOR_H
#define TALLOWMERE_EDITOR_EDITOR_H

#include <cstdint>

#include "rendering/EditorState.h"  // editrectn, selrectn, editmultn, selectedNote, currStave

// The edit block: one of the eight template buffers (editor/EditBlock.h).
extern uint8_t* editBlock;
extern int OrigBytes;       // stored length of the item being replaced; 0 new
extern bool InsertBefore;   // a new item goes before editrectn, not after
extern int editstave;       // drawn stave of the edited item; -2 page level
extern int editMode;        // kind 0-7 of the item last loaded
extern int currNLine;       // caret line within a chord; -1 after each load
extern int placeposx;       // insertion x, page-image pixels
// The edited item's rectangle in page-image pixels, stored with the item.
extern int pagedatax1, pagedatax2, pagedatay1, pagedatay2;
extern int edimagex, edimagey;  // centre of the edit point, page-image pixels
// Highlights: in the scanned image (its pixels times the screen delta) and
// in the score window (document units, depths).
extern int hlimagex1, hlimagex2, hlimagey1, hlimagey2;
extern int hloutputx1, hloutputx2, hloutputy1, hloutputy2;
// The edit rectangle the pointer handlers set (crectx1..crecty2 and irectx1
// are the drawing's: rendering/EditorState.h, rendering/RedrawEntry.h).
extern int editcrectx1, editcrecty1, editcrectx2, editcrecty2;
// User choice: clef and key edits keep the sounding pitch of later notes.
extern bool g_MaintainNotePitches;

// What the editor asks of the windows. Each may be null: headless the
// editor works on the streams and the drawn-object table alone.
struct EditorWindowHooks {
  // The score window and its scan strip are to show the edited page.
  void (*updateOutImage)() = nullptr;
  // The saved mark; null sets outputSaved only.
  void (*setSaved)(bool saved) = nullptr;
  // After the streams of the page changed: the page fields and the extent.
  void (*setOutputPtr)() = nullptr;
  // The score window's visible area: its left and top (work-area units);
  // null is 0, 0.
  void (*visibleArea)(int* left, int* top) = nullptr;
  // The voice 0-3 chosen on the keypad; null, or anything outside 0-3, is 0.
  int (*keypadVoice)() = nullptr;
  // After an undo step put the selection back: the extent, the scroll bars
  // and the keypad follow it.
  void (*viewRestored)() = nullptr;
  // The scan strip above the score is to be drawn again whole.
  void (*redrawScanStrip)() = nullptr;
  // A key command of the score window (396 cursor left, 397 cursor right),
  // which puts the selection on a neighbour after a deletion.
  void (*keyCommand)(int key) = nullptr;
  // The page list shows page `page` (1-based) as no longer edited since
  // its read; null records the call (EditedFlagCalls).
  void (*updateEditedFlag)(int page) = nullptr;
};
extern EditorWindowHooks g_EditorWindows;

// The keypad's voice (the palette keeps it as CavVoice) as new chords,
// rests and groups take it: 0-3.
int EditorVoice();
// The saved mark through the hook (outputSaved without one).
void EditorSetSaved(bool saved);

// Lays the shown page out without drawing it (a layout-only pass), so that
// the drawn-object table and the drawn-stave arrays describe it.
void LayOutShownPage();

// Start-up values of the state above (not of the templates: setupEditor).
void ResetEditor();

#endif
