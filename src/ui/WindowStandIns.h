// The editor's and the page store's answers that the document windows call,
// kept to the least the windows need until the editor exists: each is a
// hook with a plain default. The editor installs its own through
// g_EditorAnswers. Main thread only.
#ifndef TALLOWMERE_UI_WINDOWSTANDINS_H
#define TALLOWMERE_UI_WINDOWSTANDINS_H

#include <cstdint>

#include "platform/NullEvents.h"
#include "rendering/PageImageAA.h"
#include "rendering/ScoreRenderer.h"  // outputZoomFit
#include "ui/Scanned.h"

// The scanned-image window's zoom (per cent), and whether each document
// window is zoomed to fit.
extern int scannedZoom;
extern bool scannedZoomFit;  // outputZoomFit is the renderer's
// The menus of which document window are installed.
extern bool outputMenuOn, scannedMenuOn;

struct EditorAnswers {
  // The score window's click; true: the click was taken and drag testing
  // can stop.
  bool (*outputClicked)(event_pollblock* block) = nullptr;
  // A press in the score window that became a drag (onEditItem: it starts
  // on the edit item); true when a drag started. Null: no drag.
  bool (*outputDragBegin)(event_pollblock* block, bool onEditItem) = nullptr;
  // Stave editing on the scanned image, with every click.
  void (*editStaves)(event_pollblock* block) = nullptr;
  void (*KeyPressed)(event_pollblock* block) = nullptr;
  void (*ptrEnter)(WindowRef window) = nullptr;
  void (*ptrLeave)(event_pollblock* block) = nullptr;
  // The score window's key (the edit commands, the performance view's
  // page keys).
  void (*outputKey)(int32_t key) = nullptr;
  // Leaves the performance view; empties the selection after a click.
  void (*performanceModeOff)() = nullptr;
  void (*clearSelection)() = nullptr;
  // The autosave when its period has passed.
  void (*makeBackup)() = nullptr;
  // Leaves the scanner preview (closeWindow: the window goes as well).
  void (*PreviewOff)(bool closeWindow) = nullptr;
  // Stops playback before the score closes.
  void (*StopMIDI)() = nullptr;
};
extern EditorAnswers g_EditorAnswers;

#include "ui/ScoreWindow.h"

// The score window's click and pointer answers (defaults: nothing); keys go
// to g_EditorAnswers.KeyPressed.
bool outputClicked(event_pollblock* block);
void editStaves(event_pollblock* block);

#endif
