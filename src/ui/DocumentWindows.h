// The program's own windows: made when first needed (the score window with
// its bar, strip, detail window and keypad palette; the scanned-image
// window with its bar), each with its handler; the zoom of the two
// document windows and the centring that keeps the score's view across a
// zoom. Main thread only.
#ifndef TALLOWMERE_UI_DOCUMENTWINDOWS_H
#define TALLOWMERE_UI_DOCUMENTWINDOWS_H

#include <cstdint>
#include <functional>

#include "host/Events.h"
#include "platform/NullEvents.h"
#include "platform/WindowLayer.h"
#include "rendering/KeypadState.h"  // the keypad palette's state: CavVoice, CurrCavGrid, CavButtOn

// The windows this file makes beside those of the window layer.
extern WindowRef performanceWin, loaderWin, loadingscreen;
// The program's own initialise event, sent once after a window is built.
constexpr uint32_t kWindowInitialise = 1004;

// The output bar's page fields ("1" "of" "3") and their frame.
extern char16_t currpageText[8], numpagesText[8];
extern Rect outputBarDentRect;

// What the windows ask of the parts around them; each may be null.
struct WindowLinks {
  // Whether the partner notation (1) or guitar (2) program is installed.
  std::function<bool(int partner)> partnerInstalled;
  std::function<void(int page)> ShowCavPal;
};
WindowLinks& WindowLinksInUse();

void CreateOutput();
void CreateOutputWin();
void CreateOutputBar();
void CreateOutimageWin();
// Makes the scanned-image window (or, when it exists, selects it). With a
// window to go behind, the new window goes there unselected, its bar
// hidden until it is activated, and an existing one is left where it is.
void CreateScanned(WindowRef behind = 0);
void CreateScannedWin();
void CreateScannedBar();
WindowRef CreateDetailWin();
WindowRef CreatePaletteWin();
void CreateMainWin();
void CreateLoadingScreen();
// Fills the keypad palette's buttons for the layout chosen (UseQ4KeyPad).
void createKeypad();
// Makes the floating windows through their creators (for
// CreateFloatingToolWindow).
void InstallWindowCreators();

// Multiplies the zoom of the score window (kept within 0.1 and 8.0) or the
// scanned-image window (10 to 897 per cent); outside the limits, or a
// factor that is 0, negative or not finite, changes nothing.
void ChangeZoomFactor(WindowRef window, double factor);
void GetCentreOfWindow(WindowRef window, double* x, double* y);
void SetCentreOfWindow(WindowRef window, double x, double y);
void GetCentreOfWindowMain(double* x, double* y, const Rect& client);
void SetCentreOfWindowMain(WindowRef window, double x, double y);
WindowRef GetZoomTargetWin(WindowRef window);
void GetScanWindowView();

void GetAppVersionInfo(const char16_t* name, int* major, int* minor, int* revision, int* build);
// Copies `length` bytes, the areas may overlap; nothing for 0 or less.
void BlockMove(const void* source, void* destination, long length);
void BlockMoveData(const void* source, void* destination, long length);

// The handlers (the platform's form: the window the event went to).
int Event_Dispatcher_Output(host::Window* target, host::Event& event);
int Event_Dispatcher_Scanned(host::Window* target, host::Event& event);
int Event_Dispatcher_OutImage(host::Window* target, host::Event& event);
int Event_Dispatcher_Toolbar(host::Window* target, host::Event& event);
int Event_Dispatcher_Detail(host::Window* target, host::Event& event);
int Event_Dispatcher_Loader(host::Window* target, host::Event& event);
// Installs a handler with its window's event list.
void InstallOutputHandler(WindowRef window);
void InstallScannedHandler(WindowRef window);
void InstallOutImageHandler(WindowRef window);
void InstallToolbarHandler(WindowRef window, bool palette);
void InstallDetailHandler(WindowRef window);
void InstallLoaderHandler(WindowRef window);

// Routes a click or drag block to the window code (true: the score
// window took it, or a double click in the strip).
bool WindowClicked(event_pollblock* block, void* unused);

// Set while the host's update sender holds the drawing lock around an
// update, so that the handlers do not take it a second time.
extern bool g_UpdateLockHeld;
// The handlers' local state that tests and a closing window reset.
extern bool activating;
extern bool outputToolbarsToFront, scannedToolbarsToFront;
extern int16_t GMousePosX, GMousePosY;

// Sends a window event of `kind` straight to a window's handlers.
int SendWindowEvent(WindowRef window, uint32_t kind);
// Brings a document window to the front and activates it (the host sends
// no activation of its own): its bar is installed.
void SelectDocumentWindow(WindowRef window);

#endif
