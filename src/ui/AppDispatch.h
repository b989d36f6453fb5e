// The application's own event handler: every menu and toolbar command, the
// program coming to the front and leaving it, the opening and enabling of
// menus, and the reader events through which the reading task, the end of
// a scan and the engine's failed check reach the main thread. Also the
// quit request and the small window hooks. Main thread only.
#ifndef TALLOWMERE_UI_APPDISPATCH_H
#define TALLOWMERE_UI_APPDISPATCH_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/Events.h"
#include "platform/WindowLayer.h"

constexpr uint32_t kAppClass = host::FourCC("appl");
constexpr uint32_t kEventAppActivated = 1, kEventAppDeactivated = 2;
constexpr uint32_t kMenuClass = host::FourCC("menu");
constexpr uint32_t kEventMenuOpening = 4, kEventMenuClosed = 5, kEventMenuEnableItems = 9;
// The menu a menu event is about (an int16_t menu id).
constexpr uint32_t kParamDirectObject = host::FourCC("----");
constexpr uint32_t kReaderClass = host::FourCC("MRdr");
// The fixed command IDs.
constexpr uint32_t kCommandPreferences = host::FourCC("pref");
constexpr uint32_t kCommandHelp = 32000, kCommandRecentFirst = 32007, kCommandRecentLast = 32016,
                   kCommandQuit = 32017;
// A Save that saved answers this.
constexpr int kCommandSaved = 1;

// The event types the handler is installed for, in order.
const std::vector<host::EventSpec>& AppDispatchEvents();
// Installs Event_Dispatcher on the application for its events (once) and
// the reader's pane redraw; the quit of the desktop and of the signals
// goes to QuitApplication.
void InstallAppDispatcher();
int Event_Dispatcher(host::Window* target, host::Event& event);

// The number of a command: menu id x 100 + item for one from a menu, the
// command ID for one without (toolbar buttons); 0 when its menu is unknown.
int32_t CommandNumber(uint32_t commandId, int16_t menuId, uint16_t item);
// Runs command number `command`: kEventNotHandled also after it ran, noErr
// for the two scan commands, kCommandSaved for a Save that saved.
int DispatchCommand(int32_t command);
// The Help and recent-file commands and the quits by their fixed ID; false
// when the ID is not one of them.
bool DispatchFixedCommand(uint32_t commandId);
// Whether command number `command` has a row in the command table.
bool IsCommandRow(int32_t command);
// The score's zoom held within 0.1 and 8.0.
double ClampScoreZoom(double zoom);

// 0 when the program quits, 1 when the quit was refused (while reading, or
// the save question was cancelled or its save did not save).
int32_t QuitApplication();
// The window hooks: the first two do nothing; ActivateHandlerProc keeps the
// floating windows above the score window.
bool DoActivate(WindowRef window, bool active);
void DoUpdate(WindowRef window);
void ActivateHandlerProc(WindowRef window, bool activating);
bool isFrontProcess2();

// The zoomed (standard) state of a document window, kept clear of the menu
// bar; false when none was set.
bool GetStandardState(WindowRef window, Rect* out);

// What the commands call whose owners are not in the program yet: each
// entry may be null, and a null entry is a stand-in that does nothing but
// note its name (with its argument, if any) in AppStandIns().
struct AppCommandHooks {
  // The dialogs.
  std::function<void()> OpenPreferencesDlg, OpenAboutDlg, OpenClefDlg, OpenSymbolDlg,
      OpenTimesigDlg, OpenKeysigDlg, OpenMultirestDlg;
  std::function<void(int stage, bool threaded)> OpenQuickPrefs;
  // The scanned-image window's zoom and scanned-pages dialogs.
  std::function<void()> OpenZoomDlg, OpenListDlg;
  // The view-pages pane.
  std::function<void()> ToggleViewPagesPane;
  std::function<void(int scan, int page)> Viewpages_SetupScanToRead;
  // The editor.
  std::function<void(int key)> scannedKey;
  std::function<void(int)> AdjustNotesStaff, CreateMajKeysig, CreateMinKeysig, CreateRest,
      CreateBarline;
  std::function<void(bool ask)> DeletePage;
  std::function<void()> ToggleNotesVisibility, performanceModeOn;
  std::function<bool()> canScannedUndo, canScannedRedo, cuttingBlockEmpty;
  std::function<int()> selStave;
  // Turns the shown scan: 0 upside down, 1 a quarter clockwise, 2 a quarter
  // anticlockwise; true when it turned.
  std::function<bool(int how)> turnShownScan;
  // Finds the shown scan's staves (for makeStaveData), answering their count.
  int (*findStaves)() = nullptr;
  // Starts scanning with the flags set (null: the scanner's own start).
  std::function<int()> twainacquire;
  // Playback.
  std::function<void()> PlayMIDI;
  // The open dialog (pdf: PDF files only), the help documents and pages.
  std::function<void(bool pdf)> FileOpen;
  // The Help menu's commands by their fixed IDs: true when it ran one.
  std::function<bool(uint32_t command)> helpCommand;
  std::function<void(const std::u16string& resource)> OpenHelpDocument;
  std::function<void(const std::u16string& address)> OpenWebPage;
  // Printing the score's pages 1 to NumPages (the print dialog first).
  std::function<void()> PrintScore;
};
AppCommandHooks& AppCommandHooksInUse();
std::vector<std::string>& AppStandIns();

#endif
