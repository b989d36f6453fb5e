// Editing the staves found on a page's scan in the scanned-image window:
// selecting, moving, stretching and bending them with their handles,
// adding (by a drag, or as a copy of the selected stave), deleting, joining
// into systems and splitting them, setting their line count. Every change
// is locked onto the printed lines, kept inside the page, stored in the
// page store and recorded in the stave undo ring. In preview mode the same
// clicks and drags adjust the rectangle of the next scan.
//
// Pointer positions are in the window layer's click coordinates (x from
// the window's left, y negative downwards); image pixels are the scan's.
// Main thread only; clicks and drags run under GlobalDCMutex.
#ifndef TALLOWMERE_UI_STAVEEDITOR_H
#define TALLOWMERE_UI_STAVEEDITOR_H

#include <cstdint>

#include "document/PageRecord.h"
#include "document/PageStoreLinks.h"  // PreviewRect
#include "platform/NullEvents.h"

// The drag's origin in image pixels and the pointer at the last update.
extern int Dragox, Dragoy, Dragsx, Dragsy;
// The dragged stave as it was when its drag started (a new stave: the
// rectangle as drawn, before it was fitted into the page).
extern StaveData origdragstave;

// Modes of draggingstave.
enum StaveDragMode {
  kDragWhole = 0,
  kDragRightEnd = 1,
  kDragLeftEnd = 2,
  kDragMiddle = 3,
  kDragBottom = 4,
  kDragNewStave = 5,
  kDragSizeNewStave = 6,
};

// What the editor asks of the program; each may be null (null key test:
// the keyboard's state; null stave finder: the command handler's).
struct StaveEditorHooks {
  bool (*keyDown)(int virtualKey) = nullptr;
  int (*findStaves)() = nullptr;
};
extern StaveEditorHooks g_StaveEditorHooks;

// The pointer in click coordinates: over the window's content when the
// window is on the screen, else the window layer's last position.
void ScannedPointer(int* x, int* y);
// Click coordinates to image pixels at scannedZoom.
int ScannedImageX(int x);
int ScannedImageY(int y);

// The handle of the selected stave k under image point (x, y): 2 left
// end, 1 right end, 3 middle, 4 bottom, 0 inside the stave, -1 none. The
// zones are tried in that order.
int StaveHandleAt(int k, int x, int y);

// The click handler of the window (g_EditorAnswers.editStaves).
void StavesClicked(event_pollblock* block);
// The null-event handler while the pointer is in the window: the pointer's
// shape over the selected stave's handles (or the preview's zones).
bool ScannedHandler(event_pollblock* block, void* reference);
void Stavedragupdate();
void Stavedragend();
// Applies the drag for the pointer at (Dragsx, Dragsy).
void setDraggedStave();
// Keeps stave k inside the page and between its neighbours; nothing for a
// stave that is not there or a scan of no resolution.
void fitStave(int k);
// Decides from the image whether stave k is joined to its neighbours into
// one system, then numbers the systems from 0.
void UpdateStaveGroups(int k);
// The window's keys: 1 handled, 0 not.
int scannedKey(int key);

// The preview rectangle: its zone under image point (x, y) (1-8 corners and
// edges clockwise from the top left, 9 inside, 0 elsewhere).
int PreviewZoneAt(int x, int y);
extern int PreviewHandle;
extern PreviewRect preview2;  // the outline during a drag
void drawPreviewOutline(int x, int y);
void Previewdragupdate();
void Previewdragend();
void fitPreview2();
void fitPreview();

// Puts the editor into the window's hooks and the commands' (undo, redo
// and the Edit menu's keys).
void InstallStaveEditor();

#endif
