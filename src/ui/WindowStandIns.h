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
  // Stave editing on the scanned image, with every click.
  void (*editStaves)(event_pollblock* block) = nullptr;
  void (*KeyPressed)(event_pollblock* block) = nullptr;
  void (*ptrEnter)(WindowRef window) = nullptr;
  void (*ptrLeave)(event_pollblock* block) = nullptr;
  // The pointer moving over the score window (the strip follows it).
  void (*OutputHandler)() = nullptr;
  // Closes the score: false when it refuses (while reading, or the user
  // cancels the save question).
  bool (*DeleteScore)() = nullptr;
  // The score window's key (the edit commands, the performance view's
  // page keys).
  void (*outputKey)(int32_t key) = nullptr;
  // Leaves the performance view; empties the selection after a click.
  void (*performanceModeOff)() = nullptr;
  void (*clearSelection)() = nullptr;
  // The autosave when its period has passed.
  void (*makeBackup)() = nullptr;
  // The keypad palette's shortcut for a virtual key: true when taken.
  bool (*KeyCavPal)(int virtualKey) = nullptr;
  // Leaves the scanner preview (closeWindow: the window goes as well).
  void (*PreviewOff)(bool closeWindow) = nullptr;
  // Stops playback before the score closes.
  void (*StopMIDI)() = nullptr;
};
extern EditorAnswers g_EditorAnswers;

// Shows the score window (creating it).
void openOutput();
// The score window's work area from the page size and the zoom (WinSizeX,
// WinSizeY and the extent its scroll bars cover), and the strip placed
// along its top. The windows' order is left as it is (a zoom from the
// scanned-image window calls this too).
void setOutputSize(bool show);
// The score window's page fields: "n of m".
void fillPageNum();
// Greys or enables the output bar's page buttons.
void updatePageIcons();
// The score window's click, key and pointer answers (defaults: nothing).
bool outputClicked(event_pollblock* block);
void editStaves(event_pollblock* block);
void KeyPressed(event_pollblock* block);
void OutputHandler();
// Closes a saved score at once; an unsaved one asks the save question
// (message 509) first. False when it did not close.
bool DeleteScore();

#endif
