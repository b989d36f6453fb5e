// The scanned-image window: the shown scan, its zoom, extent and title,
// the placeholder shown while a scan loads, the deferred load, the redraw
// with the stave overlay or the preview rectangle, and entering and leaving
// the window. Main thread only; the redraw runs under GlobalDCMutex.
#ifndef TALLOWMERE_UI_SCANNED_H
#define TALLOWMERE_UI_SCANNED_H

#include <string>

#include "host/Port.h"
#include "platform/NullEvents.h"
#include "rendering/PageImageAA.h"

// The image starts this many pixels below the top of the work area.
constexpr int kScannedBand = 26;

// What the window calls outside itself; each may be null.
struct ScannedHooks {
  // The stave editor's null-event handler, claimed while the pointer is in
  // the window.
  event_handler ScannedHandler = nullptr;
  // Empties the stave undo ring.
  void (*resetScannedUndoBuffer)() = nullptr;
  // Finds the shown scan's staves, answering their count (null: the
  // command handler's finder).
  int (*findStaves)() = nullptr;
};
extern ScannedHooks g_ScannedHooks;
// The page image's path (UTF-16).
extern char16_t spritePath[260];

// Shows the current scan in the window (creating it); with `fit`, at the
// zoom that fits when zoom to fit or preview mode is on. Nothing while the
// placeholder is shown.
void openImage(bool fit);
// The extent and title for scannedZoom; the extent goes to the outputs
// given (either may be null).
void ScaleScanned(int* width = nullptr, int* height = nullptr);
// The window's title for the shown scan and zoom.
std::u16string ScannedTitle();
// The zoom at which a w x h image fits a W x H window (1 .. 999).
int ScannedFitZoom(int W, int H, int w, int h);
// The zoom at which the shown image fits the window (the screen when the
// window does not exist).
int scannedZoomToFit();
// Makes scan n the shown scan with its staves.
void displayScanned(int n);
// Loads the placeholder image "Resources:WaitImage.tif"; false (reported)
// when it cannot be loaded.
bool getWaitScanned();
// Whether the shown image is the placeholder.
bool ShowingPlaceholder();
// Null-event handler of the deferred load: loads the scan behind the
// current score page once more than 25 cs have passed since the last
// request. Answers true.
bool loadScannedHandler(event_pollblock* block, void* reference);
// Redraws the update rectangle r of the window (port pixels).
void RedrawScanned(int x0, int y0, host::Port* port, PageRect* r);
// Redraws the rows of the scan whose tint the read has changed.
void redrawReadingTint();
void enterScanned();
void leaveScanned();
// Whether any scan is marked to be read next.
bool updateSelPageIcons();
// The commands that reach the window: 20101 shows it, 24801 zooms to fit.
// False for another command.
bool ScannedCommand(int command);

// Puts the redraw, the overlay, the pointer's enter and leave (the score
// window's passed on to g_EditorAnswers) and the page store's calls into
// their hooks.
void InstallScannedHooks();

#endif
