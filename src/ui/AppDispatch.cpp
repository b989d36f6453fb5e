/*
 * Turns host events into the program's actions. Event_Dispatcher sorts them by class: reader
 * events go to HandleReaderEvent, activation shows or hides the tool windows, and menu events
 * refresh items. A command is offered to DispatchFixedCommand by its ID first, then made into menu
 * × 100 + item by CommandNumber and run by the switch in DispatchCommand. Many actions are hooks
 * in AppCommandHooksInUse; where one is not set, its name is usually noted in AppStandIns instead.
 * InstallAppDispatcher connects all this to the host and has to run before commands can arrive.
 */
#include "ui/AppDispatch.h"

#include <algorithm>
#include <map>
#include <set>

#include "Code/Unicode/Utils/ResStrings.h"
#include "Code/Unicode/Utils/UniString.h"
#include "document/ManuscriptStore.h"
#include "document/PageData.h"
#include "document/PageRecord.h"
#include "document/PageStoreLinks.h"
#include "document/RecentFiles.h"
#include "document/ScanIndex.h"
#include "document/ScoreFile.h"
#include "document/Transfer.h"
#include "document/UndoRing.h"
#include "host/Dialog.h"
#include "host/Keys.h"
#include "host/Window.h"
#include "imageinput/OpenQueue.h"
#include "imageinput/Progress.h"
#include "imageinput/Scanning.h"
#include "platform/AlertText.h"
#include "platform/DialogKit.h"
#include "platform/Menu.h"
#include "platform/Msgs.h"
#include "platform/Pointer.h"
#include "platform/ReadingState.h"
#include "reading/task/ReadingTask.h"
#include "recognition/SymbolTemplates.h"  // quit
#include "rendering/EditorState.h"
#include "rendering/Printing.h"
#include "rendering/ScoreRenderer.h"
#include "ui/DesktopDocuments.h"
#include "ui/DocumentWindows.h"
#include "ui/Scanned.h"
#include "ui/Toolbars.h"
#include "ui/WindowChoices.h"
#include "ui/WindowMenus.h"
#include "ui/WindowStandIns.h"

namespace {

constexpr uint32_t kCommandStandardQuit = host::FourCC("quit");
constexpr int32_t kHelpCommandBase = int32_t(kHelpMenuId) * 100;
// The height of the menu bar above the document windows' zoomed state.
constexpr int kMenuBarHeight = 22;

// Values up to 9 count as no window and are turned away before HostWindow is asked.
bool Exists(WindowRef w) { return w > 9 && HostWindow(w) != nullptr; }

template <typename... A>
void StandIn(const char* name, A... args) {
  // The note is the name followed by each argument as an integer, so a barline of type 3 reads
  // "CreateBarline 3" and a true reads 1.
  std::string note(name);
  ((note += " " + std::to_string(int(args))), ...);
  AppStandIns().push_back(note);
}

// Calls a hook, or notes its stand-in.
template <typename F, typename... A>
void Call(const F& hook, const char* name, A... args) {
  if (hook) hook(args...);
  else StandIn(name, args...);
}

AppCommandHooks& Hooks() { return AppCommandHooksInUse(); }

std::map<WindowRef, Rect>& StandardStates() {
  // Made on first use and never destroyed, so it stays valid through the program's exit.
  static auto* states = new std::map<WindowRef, Rect>;
  return *states;
}

void Tick(int16_t menu, int item, bool on) { CheckMenuItem(Menu_Find(menu), item, on); }

void RedrawScore() {
  if (Exists(outputWin)) Window_ForceWholeRedraw(outputWin);
}
void RedrawScannedWin() {
  if (Exists(scannedWin)) Window_ForceWholeRedraw(scannedWin);
}

void ShowOrHide(WindowRef w, bool show) {
  if (!Exists(w)) return;
  // A window made without the wrapper is shown and hidden by the host.
  const bool wrapped = CarbonWindow::GetCarbonWindow(CarbonSurface(w)) != nullptr;
  if (show) {
    if (wrapped) FW_ShowWindow(w);
    else HostWindow(w)->Show();
    // Showing also raises the window, even when it was visible already.
    host::BringToFront(HostWindow(w));
  } else {
    if (wrapped) FW_HideWindow(w);
    else HostWindow(w)->Hide();
  }
}

// Flips the flag first, since the ticks, the visibility and the direction in which the windows
// move all follow its new value.
void ToggleToolbar() {
  ViewToolbar = !ViewToolbar;
  for (int16_t menu : {int16_t(205), int16_t(208), int16_t(216)}) Tick(menu, 1, ViewToolbar);
  ShowOrHide(mainWin, ViewToolbar);
  Rect area;
  GetClientRect(0, &area);
  // The zoomed state recorded for both document windows is the client area less the menu bar;
  // GetStandardState hands it out later.
  area.top = int16_t(area.top + kMenuBarHeight);
  for (WindowRef w : {outputWin, scannedWin})
    if (Exists(w)) StandardStates()[w] = area;
  // Without a toolbar window the height is 0 and the windows below stay where they are.
  const int h = Exists(mainWin) ? HostWindow(mainWin)->Structure().bottom -
                                      HostWindow(mainWin)->Structure().top
                                : 0;
  for (WindowRef w : {outputWin, scannedWin, viewpagesPane}) {
    if (!Exists(w)) continue;
    host::PortRect s = HostWindow(w)->Structure();
    // Only the top edge moves, so a window gives up or regains height. With a toolbar 40 high, a
    // top of 62 becomes 102 when it is shown and 62 again when it is hidden.
    s.top += ViewToolbar ? h : -h;
    HostWindow(w)->SetStructure(s);
  }
}

// The index counts from 0, being the command ID less kCommandRecentFirst.
void OpenRecentFile(unsigned i) {
  // The entry may have gone since the menu was built.
  if (int(i) >= g_NRecentFiles) return;
  char16_t path[260];
  std::copy(g_RecentFileList[i], g_RecentFileList[i] + 260, path);
  // A path that fills all 260 units loses its last one, so the copy always ends.
  path[259] = 0;
  if (QueueFileToOpen(path, u"")) OpenNextFile();
}

void OpenStringPage(unsigned id, bool htm) {
  char16_t text[256] = {};
  UniLoadString(nullptr, id, text, 256);
  std::u16string address(text);
  if (htm) address += u".htm";
  if (Hooks().OpenWebPage) Hooks().OpenWebPage(address);
  else StandIn("OpenWebPage");
}

void OpenHelp(const char16_t* resource) {
  // The note reads "OpenDocument", not the name of the hook.
  if (Hooks().OpenHelpDocument) Hooks().OpenHelpDocument(resource);
  else StandIn("OpenDocument");
}

// Sets the scanning flags and then starts the acquisition, which relies on them being in place. A
// rescan remembers the shown scan in origCurrScan and takes one page; in preview mode it leaves
// those flags as they were.
int Acquire(bool onePage, bool rescanPage) {
  if (rescanPage) {
    if (!PreviewMode) {
      rescan = true;
      origCurrScan = currScan;
      ScanningOnePageOnly = true;
    }
  } else {
    rescan = false;
    ScanningOnePageOnly = onePage;
  }
  ScanningFirstPage = true;
  if (Hooks().twainacquire) Hooks().twainacquire();
  else twainacquire();
  return host::kEventNoErr;
}

void TurnShown(int how, int32_t command) {
  bool turned = false;
  if (Hooks().turnShownScan) turned = Hooks().turnShownScan(how);
  else StandIn("turnShownScan", how);
  // Without a hook nothing was turned, so the steps below, which store and redraw the changed
  // image, are skipped.
  if (!turned) return;
  CloseProgressDialog();
  storeScanned(false);
  // The staves belonged to the image before the turn, so their count starts again at 0.
  openScan.nStaves = 0;
  // Command 21511 always just redraws. The other two turns refit the zoom when the window was
  // fitted, as a quarter turn would swap width and height.
  if (command != 21511 && scannedZoomFit) {
    scannedZoom = scannedZoomToFit();
    ScaleScanned();
  } else {
    RedrawScannedWin();
  }
}

void SetScannedZoom(int zoom, bool fit) {
  // With fit set, the zoom passed in is ignored.
  scannedZoom = fit ? scannedZoomToFit() : zoom;
  scannedZoomFit = fit;
  ScaleScanned();
}

void CloseDocumentWindow(WindowRef w, int (*handler)(host::Window*, host::Event&)) {
  if (!Exists(w)) return;
  // The event goes straight to the handler given, not through the dispatcher. DispatchCommand sets
  // outputMenuOn or scannedMenuOn before calling, so the handler can see the flag.
  host::Event e(host::FourCC("wind"), 72);
  handler(HostWindow(w), e);
}

// Tries a plain save and falls back to FileSaveAs when that answers 0. Only the plain save gives
// kCommandSaved, so a caller that must know the outcome has to look at outputSaved, as
// QuitApplication does.
int Save(int32_t command) {
  int saved = 0;
  if (g_ScoreDocHooks.FileSave) saved = g_ScoreDocHooks.FileSave(int(command));
  else StandIn("FileSave", int(command));
  if (saved) return kCommandSaved;
  if (g_ScoreDocHooks.FileSaveAs) g_ScoreDocHooks.FileSaveAs(int(command));
  else StandIn("FileSaveAs", int(command));
  return host::kEventNotHandled;
}

void OutputKey(int key) { Call(g_EditorAnswers.outputKey, "outputKey", key); }

// The edit keys of the score (207) and the scanned image (215), by item.
int EditKey(int item) {
  // The same item numbers serve both menus: 20705 and 21505 are each item 5 and give key 3. Item 3
  // has no key.
  switch (item) {
    case 1: return 26;   // undo
    case 2: return 25;   // redo
    case 4: return 24;   // cut
    case 5: return 3;    // copy
    case 6: return 22;   // paste
    case 7: return 127;  // delete
    case 8: return 1;    // select all
    case 9: return 27;   // Escape
    default: return -1;
  }
}

// The key code of a key signature item (11x, 12x): 0-6 flats down to one,
// 7 none, 8-14 one sharp up to seven; -1 for the separators.
int KeySignatureCode(int item) {
  // Items 8 and 10 are separators, so codes close the gaps: item 7 gives 6, item 9 gives 7, item
  // 11 gives 8 and item 17 gives 14.
  if (item >= 1 && item <= 7) return item - 1;
  if (item == 9) return 7;
  if (item >= 11 && item <= 17) return item - 3;
  return -1;
}

// Rebuilds the recent files in one menu. The counter holds how many items the last build added,
// separator included, and must be that menu's own, or the wrong number is deleted.
void RecentItems(int16_t menuId, int32_t* counter) {
  MenuRef menu = Menu_Find(menuId);
  if (!menu) return;
  // Each deletion moves the next item up to place 14, so the same place is deleted every time.
  for (int32_t i = 0; i < *counter; ++i) DeleteMenuItem(menu, 14);
  *counter = 0;
  if (g_NRecentFiles <= 0) return;
  // Inserted after item 13, the separator becomes item 14 and file i becomes item 15 + i.
  UniInsertMenu(menu, u"", 13, 0);
  ++*counter;
  const int n = std::min(g_NRecentFiles, kRecentFiles);
  for (int i = 0; i < n; ++i) {
    char16_t text[263] = {};
    makeRecentFileMenuItem(unsigned(i), text);
    ConvertUTFUnicodeToStandardUnicode(text, 260);
    UniInsertMenu(menu, text, int16_t(14 + i), uint32_t(kCommandRecentFirst + unsigned(i)));
    ++*counter;
  }
  if (!usingSysX) {
    // Three recent files fill items 15 to 17 after the separator at 14, so the quit item is 16 + 3
    // = 19. Its place moves with the list, so the command is set again on each rebuild.
    const int quitItem = 16 + n;
    if (quitItem <= int(menu->items.size())) menu->items[size_t(quitItem) - 1].command = kCommandQuit;
  }
}

void MenuOpening(int16_t menuId) {
  // The recent lists and this item are refreshed as their menu opens, so they show the state at
  // that moment.
  if (menuId == 208) EnableMenuItem(20803, ShownPage().imageexists);
  if (menuId == 237) RecentItems(237, &nInitRecentItems);
  if (menuId == 238) RecentItems(238, &nOutputRecentItems);
  if (menuId == 239) RecentItems(239, &nScannedRecentItems);
}

bool Query(const std::function<bool()>& hook, bool otherwise) { return hook ? hook() : otherwise; }

// Sets items from the present state each time the menu asks. An item whose hook is not set gets
// the answer that disables it.
void EnableItems() {
  const bool editable = NumPages > 0 && !ShownPage().uneditable;
  const bool selected = editrectn >= 0 || nedmults != 0;
  // Without the hook this is -1, which counts as no stave selected below.
  const int stave = Hooks().selStave ? Hooks().selStave() : -1;
  for (unsigned c : {20704u, 20705u, 20707u, 20709u}) EnableMenuItem(c, editable && selected);
  EnableMenuItem(20708, editable);
  // An unset hook counts as an empty cutting block, so paste stays disabled.
  EnableMenuItem(20706, editable && !Query(Hooks().cuttingBlockEmpty, true));
  EnableMenuItem(20701, canUndo());
  EnableMenuItem(20702, canRedo());
  for (unsigned c : {20301u, 20302u, 24904u}) EnableMenuItem(c, editable && selected);
  EnableMenuItem(23813, NumPages > 0);
  // 23713 and 23913 have no case in DispatchCommand; 23813 is the command that prints.
  EnableMenuItem(23713, false);
  EnableMenuItem(23913, false);
  for (unsigned c : {21504u, 21505u, 21506u, 21508u}) EnableMenuItem(c, false);
  for (unsigned c : {21507u, 21509u}) EnableMenuItem(c, stave >= 0 && !PreviewMode);
  EnableMenuItem(21501, Query(Hooks().canScannedUndo, false) && !PreviewMode);
  EnableMenuItem(21502, Query(Hooks().canScannedRedo, false) && !PreviewMode);
  EnableMenuItem(21511, !PreviewMode);
  EnableMenuItem(217, !PreviewMode);
  for (unsigned c : {21702u, 21703u, 21705u}) EnableMenuItem(c, CurrentPage != 0);
  EnableMenuItem(21804, false);
}

void Activated(bool active) {
  if (active) {
    ShowOrHide(viewpagesPane, true);
    // The toolbar returns only if the user had it on: deactivation hides the window but leaves
    // ViewToolbar alone.
    if (ViewToolbar) ShowOrHide(mainWin, true);
    if (usingSysX) {
      EnableMenuCommand(kCommandPreferences, true);
      EnableMenuCommand(kCommandStandardQuit, true);
    }
  } else {
    ShowOrHide(mainWin, false);
    ShowOrHide(viewpagesPane, false);
  }
}

// What the system does with a command the program leaves: its quit.
int StandardCommands(host::Window*, host::Event& event) {
  HICommand c;
  // Everything but the standard quit is passed on, so other handlers still get their turn.
  if (!event.Get(kParamCommand, &c) || c.commandID != kCommandStandardQuit)
    return host::kEventNotHandled;
  HandleQuitApplication();
  return host::kEventNoErr;
}

// A described item the program cannot run would do nothing when chosen; a
// separator over a command would hide it.
std::string CheckMenuItemCommand(int menuId, int item, const MenuItemSpec& spec) {
  // Answers an empty string when the item is in order, otherwise a description of the trouble.
  // Item 4 of menu 208, with a text but no command, submenu or disabled mark, is reported as
  // command 20804.
  const int32_t number = menuId * 100 + item;
  const bool carriesCommand = spec.command != 0 || spec.submenu != 0;
  if (spec.text.empty()) {
    if (IsCommandRow(number))
      return "separator at command " + std::to_string(number) + ", which the program runs";
    return "";
  }
  // Items of the Help menu are excused as a whole, whether or not they have a row.
  if (carriesCommand || spec.disabled || IsCommandRow(number) || menuId == kHelpMenuId) return "";
  return "item " + std::to_string(item) + " of menu " + std::to_string(menuId) +
         " (command " + std::to_string(number) + ") has no command in the program";
}

}  // namespace

// Tells whether the program runs a command number. The rows are a hand-kept copy of the cases in
// DispatchCommand: a case added there needs a row here, or CheckMenuItemCommand reports its item
// as having no command.
bool IsCommandRow(int32_t c) {
  static const std::set<int32_t> rows = [] {
    std::set<int32_t> r = {20001, 20101, 20102, 20301, 20302, 20501, 20801, 21601, 20503,
                           20812, 21612, 53003, 20716, 20802, 20803, 20805, 20806, 20807,
                           20808, 20814, 20903, 20908, 20910, 21004, 21301, 21302, 21511,
                           21512, 21513, 21514, 21516, 21701, 21702, 21703, 21705, 23601,
                           23803, 23903, 23805, 23905, 23806, 23906, 23813, 24301, 24302,
                           24701, 24702, 24703, 24704, 24706, 24707, 24801, 24802, 24803,
                           24804, 24806, 24807, 24904, 24906, 53006, 53020, 53000, 53001,
                           53002, 21605, 21606};
    for (int32_t menu : {207, 215})
      for (int item : {1, 2, 4, 5, 6, 7, 8, 9}) r.insert(menu * 100 + item);
    for (int32_t menu : {211, 212})
      for (int item = 1; item <= 17; ++item)
        if (KeySignatureCode(item) >= 0) r.insert(menu * 100 + item);
    // Item 5 is left out here just as DispatchCommand skips it for menu 218.
    for (int item : {1, 2, 3, 4, 6, 7, 8}) r.insert(21800 + item);
    for (int32_t menu : {237, 238, 239})
      for (int item : {1, 2, 9, 10, 11}) r.insert(menu * 100 + item);
    // These are the negative Help numbers that DispatchCommand maps to command IDs.
    for (int item : {5, 7, 8, 9, 12, 13}) r.insert(kHelpCommandBase + item);
    return r;
  }();
  return rows.count(c) != 0;
}

AppCommandHooks& AppCommandHooksInUse() {
  static auto* hooks = new AppCommandHooks;
  return *hooks;
}

std::vector<std::string>& AppStandIns() {
  static auto* names = new std::vector<std::string>;
  return *names;
}

const std::vector<host::EventSpec>& AppDispatchEvents() {
  // The handler is registered for these kinds alone, so a new branch in Event_Dispatcher needs its
  // kind added here.
  static const std::vector<host::EventSpec> kinds = {
      {kCommandClass, kEventCommandProcess}, {kAppClass, kEventAppActivated},
      {kAppClass, kEventAppDeactivated},     {kMenuClass, kEventMenuEnableItems},
      {kMenuClass, kEventMenuOpening},       {kMenuClass, kEventMenuClosed},
      {kReaderClass, 1}, {kReaderClass, 2}, {kReaderClass, 3}, {kReaderClass, 4},
      {kReaderClass, 5},
  };
  return kinds;
}

// May be called again: the hooks are set anew each time, while the two event handlers are added
// only once.
void InstallAppDispatcher() {
  static bool installed = false;
  g_QuitApplicationHook = [] { return int(QuitApplication()); };
  SetMenuItemCheck(CheckMenuItemCommand);
  g_ReaderHooks.redrawPane = [] {
    if (Exists(viewpagesPane)) Window_ForceWholeRedraw(viewpagesPane);
  };
  g_ReaderHooks.redrawReadingTint = redrawReadingTint;
  if (installed) return;
  installed = true;
  // Installed first, so that it runs after the dispatcher has passed.
  host::InstallEventHandler(nullptr, {{kCommandClass, kEventCommandProcess}}, StandardCommands);
  host::InstallEventHandler(nullptr, AppDispatchEvents(), Event_Dispatcher);
}

int32_t CommandNumber(uint32_t commandId, int16_t menuId, uint16_t item) {
  // A command with neither menu nor item, such as a toolbar button's, already carries the number
  // as its ID.
  if (menuId == 0 && item == 0) return int32_t(commandId);
  // An item without a menu has no number; 0 tells the dispatcher to leave it.
  if (menuId == 0) return 0;
  return int32_t(menuId) * 100 + int32_t(item);
}

// Handles commands known by ID rather than menu place. True means the command is used up and must
// not be dispatched again by number.
bool DispatchFixedCommand(uint32_t id) {
  if (id == kCommandPreferences) {
    Call(Hooks().OpenPreferencesDlg, "OpenPreferencesDlg");
    return true;
  }
  const bool help = (id >= kCommandHelp && id <= 32003) || id == 32006 || id == 32018;
  // The hook is asked first; when it answers false, the built-in help below still opens.
  if (help && Hooks().helpCommand && Hooks().helpCommand(id)) return true;
  switch (id) {
    case 32000: OpenHelp(u"Resources:VKL Help.pdf"); return true;
    case 32001: OpenStringPage(1002, false); return true;
    case 32002: OpenStringPage(1001, true); return true;
    case 32003: OpenStringPage(1003, true); return true;
    case 32006: OpenHelp(u"Resources:ScanTipsL.htm"); return true;
    case 32017: QuitApplication(); return true;
    case 32018: OpenHelp(u"Resources:HandwritingTips.htm"); return true;
    default: break;
  }
  if (id >= kCommandRecentFirst && id <= kCommandRecentLast) {
    OpenRecentFile(id - kCommandRecentFirst);
    return true;
  }
  return false;
}

// Runs one numbered command. The answer is mostly kEventNotHandled even when the command ran, so
// other handlers see it too; the exceptions are the page scans, which give kEventNoErr, and a
// plain save, which gives kCommandSaved.
int DispatchCommand(int32_t c) {
  // 20805 splits into menu 208 and item 5. Negative Help numbers return before either value is
  // used.
  const int menu = c / 100, item = c % 100;
  AppCommandHooks& h = Hooks();
  // The Help items arriving without their IDs, and the toolbar's help and
  // web buttons.
  if (c < 0) {
    const std::pair<int, uint32_t> help[] = {{5, 32000}, {7, 32001}, {8, 32002},
                                             {9, 32003}, {12, 32006}, {13, 32018}};
    for (const auto& p : help)
      if (c == kHelpCommandBase + p.first) {
        DispatchFixedCommand(p.second);
        return host::kEventNotHandled;
      }
    return host::kEventNotHandled;
  }
  switch (c) {
    case 20001: Call(h.OpenAboutDlg, "OpenAboutDlg"); break;
    case 20101: ScannedCommand(c); break;
    case 20102:
      if (outputWin > 9) openOutput();
      break;
    case 20301: Call(h.AdjustNotesStaff, "AdjustNotesStaff", -1); break;
    case 20302: Call(h.AdjustNotesStaff, "AdjustNotesStaff", 1); break;
    case 20501: case 20801: case 21601: ToggleToolbar(); break;
    case 20503: case 20812: case 21612: case 53003:
      Call(h.ToggleViewPagesPane, "ToggleViewPagesPane");
      break;
    case 20701: case 20702: case 20704: case 20705: case 20706: case 20707: case 20708:
    case 20709:
      OutputKey(EditKey(item));
      break;
    case 20716: Call(h.DeletePage, "DeletePage", false); break;
    case 20802:
      ViewPalette = !ViewPalette;
      Tick(208, 2, ViewPalette);
      ShowOrHide(paletteWin, ViewPalette);
      break;
    case 20803:
      ViewFullDetail = !ViewFullDetail;
      Tick(208, 3, ViewFullDetail);
      ShowOrHide(detailWin, ViewFullDetail);
      break;
    case 20805: case 20806: case 20807: case 20808: {
      // The four display flags share one path: the item number, 5 to 8, is also the item to tick
      // in menu 208.
      bool* flag = c == 20805 ? &DrawBeatCount
                   : c == 20806 ? &ShowChannels
                   : c == 20807 ? &DrawAttachment
                                : &ShadeUnhighlightedObjects;
      *flag = !*flag;
      Tick(208, item, *flag);
      RedrawScore();
      break;
    }
    case 20814:
      if (g_PerformanceMode) Call(g_EditorAnswers.performanceModeOff, "performanceModeOff");
      else Call(h.performanceModeOn, "performanceModeOn");
      // The tick is read after the call rather than flipped, so it stays true to g_PerformanceMode
      // when no hook changed it.
      Tick(208, 14, g_PerformanceMode);
      break;
    case 20903: Call(h.OpenClefDlg, "OpenClefDlg"); break;
    case 20908: Call(h.OpenSymbolDlg, "OpenSymbolDlg"); break;
    case 20910: Call(h.OpenTimesigDlg, "OpenTimesigDlg"); break;
    case 21004: Call(h.OpenKeysigDlg, "OpenKeysigDlg"); break;
    case 21301: Call(h.CreateRest, "CreateRest", 1); break;
    case 21302: Call(h.OpenMultirestDlg, "OpenMultirestDlg"); break;
    case 21501: case 21502: case 21504: case 21505: case 21506: case 21507: case 21508:
    case 21509:
      Call(h.scannedKey, "scannedKey", EditKey(item));
      break;
    case 21511: TurnShown(0, c); break;
    case 21512: TurnShown(1, c); break;
    case 21513: TurnShown(2, c); break;
    case 21514:
      if (h.findStaves) makeStaveData(true, h.findStaves);
      else StandIn("findStaves");
      RedrawScannedWin();
      break;
    case 21516: Acquire(true, true); break;
    // The four commands pass the current scan with different page numbers: with 4 pages and page 2
    // current they send 5, 1, 3 and 2. The last three are disabled in EnableItems while
    // CurrentPage is 0.
    case 21701: Call(h.Viewpages_SetupScanToRead, "Viewpages_SetupScanToRead", currScan, int(NumPages) + 1); break;
    case 21702: Call(h.Viewpages_SetupScanToRead, "Viewpages_SetupScanToRead", currScan, int(CurrentPage) - 1); break;
    case 21703: Call(h.Viewpages_SetupScanToRead, "Viewpages_SetupScanToRead", currScan, int(CurrentPage) + 1); break;
    case 21705: Call(h.Viewpages_SetupScanToRead, "Viewpages_SetupScanToRead", currScan, int(CurrentPage)); break;
    case 23601: Call(h.PlayMIDI, "PlayMIDI"); break;
    case 23701: case 23801: case 23901: Call(h.FileOpen, "FileOpen", false); break;
    case 23702: case 23802: case 23902: Call(h.FileOpen, "FileOpen", true); break;
    case 23709: case 23809: case 23909: case 53000:
      Call(h.OpenQuickPrefs, "OpenQuickPrefs", 20, false);
      break;
    case 23710: case 23810: case 23910: case 53001: return Acquire(false, false);
    case 23711: case 23811: case 23911: case 53002: return Acquire(true, false);
    case 23803:
      outputMenuOn = true;
      CloseDocumentWindow(outputWin, Event_Dispatcher_Output);
      break;
    case 23903:
      scannedMenuOn = true;
      CloseDocumentWindow(scannedWin, Event_Dispatcher_Scanned);
      break;
    case 23805: case 23905: return Save(c);
    case 23806: case 23906:
      if (g_ScoreDocHooks.FileSaveAs) g_ScoreDocHooks.FileSaveAs(int(c));
      else StandIn("FileSaveAs", int(c));
      break;
    case 23813:
      if (h.PrintScore) {
        h.PrintScore();
      } else {
        // Without the hook the score is printed directly instead of leaving a note, and only if
        // the session starts.
        CPrintSession session{int(NumPages)};
        if (session.StartPrintSession(u"Tallowmere", int(NumPages))) CPrintManager::PrintDoc(session);
      }
      break;
    case 24301: SendToCantavel(); break;
    case 24302: SendToQ4(); break;
    case 24701:
      outputZoomFit = true;
      // The fitting zoom is clamped, so a tiny or huge window still gives a factor from 0.1 to 8.
      CScoreRenderer::SetAbsoluteZoomFactor(ClampScoreZoom(CScoreRenderer::GetFitToWindowZoomFactor()), true);
      break;
    case 24702: case 24703: case 24704:
      // A fixed zoom ends the fitted state, which would otherwise still count as on.
      outputZoomFit = false;
      CScoreRenderer::SetZoomFactor(c == 24702 ? 0.5 : c == 24703 ? 1.0 : 2.0, true);
      break;
    // The two factors are reciprocal, so one step in and one step out multiply to 1.
    case 24706: ChangeZoomFactor(outputWin, 4.0 / 3.0); break;
    case 24707: ChangeZoomFactor(outputWin, 0.75); break;
    case 21605: Call(h.OpenZoomDlg, "OpenZoomDlg"); break;
    case 21606: Call(h.OpenListDlg, "OpenListDlg"); break;
    case 24801: ScannedCommand(c); break;
    // Scanned zooms are whole percentages, where the score's zooms above are factors such as 0.5.
    case 24802: SetScannedZoom(50, false); break;
    case 24803: SetScannedZoom(100, false); break;
    case 24804: SetScannedZoom(200, false); break;
    case 24806: ChangeZoomFactor(scannedWin, 4.0 / 3.0); break;
    case 24807: ChangeZoomFactor(scannedWin, 0.75); break;
    case 24904: Call(h.ToggleNotesVisibility, "ToggleNotesVisibility"); break;
    case 24906:
      g_PrintGuitarTabRhythm = !g_PrintGuitarTabRhythm;
      Tick(249, 6, g_PrintGuitarTabRhythm);
      RedrawScore();
      break;
    case 53006: Call(h.OpenPreferencesDlg, "OpenPreferencesDlg"); break;
    case 53020: QuitApplication(); break;
    default:
      if (menu == 211 || menu == 212) {
        const int k = KeySignatureCode(item);
        // 21103 is item 3 of the major menu and creates key code 2; a separator gives -1 and
        // creates nothing.
        if (k >= 0) Call(menu == 211 ? h.CreateMajKeysig : h.CreateMinKeysig,
                         menu == 211 ? "CreateMajKeysig" : "CreateMinKeysig", k);
      } else if (menu == 218 && item >= 1 && item <= 8 && item != 5) {
        // Item 5 is skipped and the types stay consecutive: items 1 to 4 give 0 to 3, items 6 to 8
        // give 4 to 6.
        Call(h.CreateBarline, "CreateBarline", item <= 4 ? item - 1 : item - 2);
      }
      break;
  }
  return host::kEventNotHandled;
}

// Keeps a zoom within 0.1 to 8: 0.05 becomes 0.1 and 12 becomes 8.
double ClampScoreZoom(double zoom) {
  if (!(zoom >= 0.1)) return 0.1;  // also a zoom that is not a number
  return std::min(zoom, 8.0);
}

// The order of the tests matters: class first, then an open modal dialog, then fixed IDs, and menu
// numbers last.
int Event_Dispatcher(host::Window*, host::Event& event) {
  const uint32_t cls = event.Class(), kind = event.Kind();
  if (cls == kReaderClass) return HandleReaderEvent(int(kind));
  if (cls == kAppClass) {
    if (kind == kEventAppActivated || kind == kEventAppDeactivated)
      Activated(kind == kEventAppActivated);
    return host::kEventNotHandled;
  }
  if (cls == kMenuClass) {
    // Stays 0 when the event names no menu, which matches none of the menus refreshed on opening.
    int16_t menu = 0;
    event.Get(kParamDirectObject, &menu);
    if (kind == kEventMenuOpening) MenuOpening(menu);
    else if (kind == kEventMenuEnableItems) EnableItems();
    return host::kEventNotHandled;
  }
  if (cls != kCommandClass || kind != kEventCommandProcess) return host::kEventNotHandled;
  HICommand c;
  if (!event.Get(kParamCommand, &c)) return host::kEventNotHandled;
  // A modal dialog or alert takes every command while it runs.
  if (host::ModalDepth() > 0) return host::kEventNotHandled;
  // Fixed IDs go first because an ID such as 32006 would otherwise be read as item 6 of a menu
  // 320.
  if (DispatchFixedCommand(c.commandID)) return host::kEventNotHandled;
  const int32_t number = CommandNumber(c.commandID, c.menuId, c.menuItemIndex);
  if (number == 0) return host::kEventNotHandled;
  // Only About of the application menu is the program's.
  if (number / 100 == 200 && number != 20001) return host::kEventNotHandled;
  return DispatchCommand(number);
}

// Answers 0 when the program is quitting and 1 when it stays open.
int32_t QuitApplication() {
  // A reading still under way refuses the quit before the user is asked about saving.
  if (ReadingThread.load() != 0) {
    Msgs_Report(0, 1226);
    return 1;
  }
  if (!outputSaved) {
    GFX_SetDefaultPtr();
    char16_t text[256];
    Msgs_Lookup(510, text, 256);
    const int answer = platform::RunAlert(131, text);
    // Answer 2 keeps the program open and 1 saves first; any other answer quits without saving.
    if (answer == 2) return 1;
    if (answer == 1) {
      // Quit only once the score is safe: a save that did not save (its
      // dialog cancelled, the write failed) keeps the program running.
      Save(23805);
      if (!outputSaved) return 1;
    }
  }
  // Reached only after each refusal above has been passed, so the loop is never told to stop while
  // the program stays open.
  host::QuitLoop();
  quit = true;
  return 0;
}

bool DoActivate(WindowRef, bool) { return true; }
void DoUpdate(WindowRef) {}

void ActivateHandlerProc(WindowRef window, bool) {
  // Only the score window brings its palette and detail windows along; activating another window
  // changes nothing here.
  if (window != outputWin || !Exists(window)) return;
  if (Exists(paletteWin)) FW_SelectWindow(paletteWin);
  if (Exists(detailWin)) FW_SelectWindow(detailWin);
}

bool isFrontProcess2() { return host::IsFrontProcess(); }

// Answers false, leaving the output alone, for a window whose state ToggleToolbar has not recorded
// yet. A null output just asks whether there is one.
bool GetStandardState(WindowRef window, Rect* out) {
  auto it = StandardStates().find(window);
  if (it == StandardStates().end()) return false;
  if (out) *out = it->second;
  return true;
}
