// The preferences dialog and the quick preferences.
//
// The dialog's own items are OK, Cancel and the tab list (item 3); pane p's
// items follow them from item list 130 + p, so pane item n is dialog item
// origNPrefItems + n. The states of every pane stay in the kit's tables
// (prefChecked, and the kit's texts) until OK applies them.
#include <cstring>
#include <string>

#include "Code/Unicode/Utils/ResStrings.h"
#include "Code/Unicode/Utils/UniString.h"
#include "document/PageStoreLinks.h"
#include "document/ScanIndex.h"
#include "host/Dialog.h"
#include "host/Window.h"
#include "imageinput/Scanning.h"
#include "pagetext/TextTypes.h"
#include "platform/DialogKit.h"
#include "platform/File.h"
#include "platform/Msgs.h"
#include "platform/ReadingState.h"
#include "platform/WindowLayer.h"
#include "reading/task/ReadingTask.h"
#include "rendering/ScoreRenderer.h"
#include "ui/AppDispatch.h"
#include "ui/Choices.h"
#include "ui/Dialogs.h"
#include "ui/PrefsDialogs.h"

// Shows the preferences as a tab list with one pane at a time, either in full with four tabs or as
// a quick dialog with a single fixed one. Initialise sets up the first pane and SwitchPrefsPane
// replaces it, while currPrefsPane tells the helpers which part of prefChecked a control belongs
// to. Clicks pass from PreferencesDlgProc to PrefTabDlgProc, which changes the table and the
// control together. OK calls updateChoices and Cancel calls cancelChoices. QuickPrefsStage is zero
// for the full dialog; otherwise it picks the pane, the button title and what happens after OK.
bool QuickPrefsThreaded = false;

namespace {

constexpr int kPrefsDialog = 129;
constexpr int kFirstPaneList = 130;
constexpr int kFirstTabTitle = 390;
constexpr int kSlursNote = 555;
constexpr int kReadAgainTitle = 708;
constexpr int kContinueTitle = 1180;
constexpr int kAutoSaveIcon = 37;  // pane 3 item 10

host::Control* prefsList = nullptr;
host::Control* rootControl = nullptr;
// Four for the full dialog and one for a quick one; Initialise sets it at each opening.
int NumTabs = 4;

std::u16string StringOf(int number) {
  char16_t text[257] = {};
  UniLoadString(nullptr, unsigned(number), text, 257);
  return text;
}

// Each pane has 64 slots in one flat table, so pane 1 item 5 is slot 69. An item number of 64 or
// more would land in the next pane's slots.
int16_t& State(int pane, int item) { return prefChecked[pane * 64 + item]; }
int Item(int paneItem) { return origNPrefItems + paneItem; }
host::Control* PaneControl(int paneItem) { return GetDlgItem(prefsDlg, Item(paneItem)); }
bool On(int paneItem) { return State(currPrefsPane, paneItem) != 0; }

// The control's value for a table state: the slur box shows its mixed
// value when on.
int Shown(int pane, int item, int state) {
  if (!state) return 0;
  return pane == 1 && item == 2 ? 2 : 1;
}

// The table is written first and even when the pane has no such control. The control then gets the
// form that Shown chooses, so both always change together.
void Put(int paneItem, int state) {
  State(currPrefsPane, paneItem) = int16_t(state);
  host::Control* c = PaneControl(paneItem);
  if (!c) return;
  c->value = Shown(currPrefsPane, paneItem, state);
  host::DialogChanged(c->owner, c);
}

// Flips the state held in the table and not the control's value, which can be 2 for the slur box.
void Toggle(int paneItem) { Put(paneItem, On(paneItem) ? 0 : 1); }

// Turns on the chosen item and turns off the rest of the range, both ends included.
void Radio(int chosen, int first, int last) {
  for (int i = first; i <= last; ++i) Put(i, i == chosen ? 1 : 0);
}

void Enable(int paneItem, bool yes) { EnableControlYesNo(PaneControl(paneItem), yes); }

// Does nothing when the control already has the wanted visibility, so the dialog isn't told of a
// change that didn't happen.
void Visible(int paneItem, bool yes) {
  host::Control* c = PaneControl(paneItem);
  if (!c || c->visible == yes) return;
  c->visible = yes;
  host::DialogChanged(c->owner, c);
}

// The scanner controls: the TWAIN source button while TWAIN is chosen, the
// system scanner's pop-up otherwise.
void RefreshScannerControls() {
  const bool twain = On(7);
  Visible(10, twain);
  Visible(11, !twain);
  if (twain) return;
  const ScannerControls sc = SetupScannerControls(On(6));
  if (host::Control* popup = PaneControl(11)) {
    popup->menu.clear();
    for (const std::u16string& e : sc.entries) popup->menu.push_back(UnicodeToUTF8(e.c_str()));
    popup->maximum = int(popup->menu.size());
    // The pop-up counts from 1 and sc.selected from 0, so the first scanner shows as value 1. An
    // empty menu gets 0, which is no entry.
    popup->value = popup->menu.empty() ? 0 : sc.selected + 1;
    host::DialogChanged(popup->owner, nullptr);
    EnableControlYesNo(popup, sc.popupEnabled);
  }
}

// True for the full dialog and stage 20. Stage 10 also opens pane 0, but its scanner controls are
// left as they are.
bool StageRefreshesScanner() { return QuickPrefsStage == 0 || QuickPrefsStage == 20; }

// The pane's items after the dialog's own: appended, edit fields embedded,
// fonts set, static texts widened, states shown.
void ShowPane(int pane) {
  // Set before anything else, because SetPrefsText and ShowPrefsChecks look up their items by the
  // current pane. The old pane's items must already be gone, which SwitchPrefsPane sees to.
  currPrefsPane = pane;
  AppendDialogItemList(prefsDlg, kFirstPaneList + pane);
  EmbedEditTextControls(prefsDlg, rootControl);
  if (host::Dialog* d = DialogRecord(prefsDlg)) d->focus = prefsList;
  SetPrefsText(prefsDlg);
  SetStaticSize(prefsDlg);
  ShowPrefsChecks(prefsDlg);
  // The old pane's frames go from the drawing too.
  if (host::Window* w = HostWindow(prefsDlg)) w->InvalidateAll();
}

// The auto-save text as the kit's table holds it, and into the table
// alone (the field, when shown, is left as typed).
std::u16string StoredPeriod() {
  const int shown = currPrefsPane;
  // With -1 no pane counts as shown, so the icon call uses the table and not the field. The real
  // pane has to be put back straight after, since the other helpers use it as an index.
  currPrefsPane = -1;
  char16_t text[256] = {};
  Icon_GetText(prefsDlg, kAutoSaveIcon, text);
  currPrefsPane = shown;
  return text;
}
void StorePeriod(const char16_t* text) {
  const int shown = currPrefsPane;
  currPrefsPane = -1;
  Icon_SetText(prefsDlg, kAutoSaveIcon, text);
  currPrefsPane = shown;
}

// The text of the auto-save field into the table while pane 3 is shown.
void KeepTypedPeriod() {
  // The field exists only on pane 3. On other panes the table already holds the latest text.
  if (currPrefsPane != 3) return;
  char16_t text[256] = {};
  Icon_GetText(prefsDlg, kAutoSaveIcon, text);
  StorePeriod(text);
}

// Both pointers are cleared before the dialog goes. PreferencesDlgProc tests prefsList after
// DialogEvent, which may have led here.
void ClosePrefs() {
  if (texttypesDlg) TexttypesDlgOK();
  rootControl = nullptr;
  prefsList = nullptr;
  CloseModelessDialog(&prefsDlg);
}

// The pane the dialog opens on.
int OpeningPane() {
  // Stages 1 to 9 open pane 1, and 10 and 20 open pane 0. Otherwise the front window decides: the
  // scanned page gives pane 1, the output window pane 2, and anything else pane 0.
  if (QuickPrefsStage >= 1 && QuickPrefsStage <= 9) return 1;
  if (QuickPrefsStage == 10 || QuickPrefsStage == 20) return 0;
  const WindowRef front = FW_findFrontNonFloatWindow();
  if (front > 9 && front == scannedWin) return 1;
  if (front > 9 && front == outputWin) return 2;
  return 0;
}

void Initialise() {
  rootControl = SetEditTextControls(prefsDlg, kPrefsDialog);
  CentreDialog(prefsDlg);
  // The dialog works on this copy of the text types. Only OK copies it back, so the live settings
  // stay unchanged until then.
  std::memcpy(ReadTextTypeT, ReadTextType, sizeof ReadTextTypeT);
  NumTabs = QuickPrefsStage ? 1 : 4;
  std::u16string titles[4];
  if (QuickPrefsStage) {
    // A quick dialog renames its OK button: stages 1 and 2 use one title, the later ones the
    // other.
    const int ok = QuickPrefsStage <= 2 ? kReadAgainTitle : kContinueTitle;
    UniSetDlgItemText(prefsDlg, 1, StringOf(ok).c_str());
    // The single tab carries the title of the pane that OpeningPane will choose, so the two stage
    // tests have to agree.
    titles[0] = StringOf(QuickPrefsStage <= 9 ? kFirstTabTitle + 1 : kFirstTabTitle);
  } else {
    for (int i = 0; i < 4; ++i) titles[i] = StringOf(kFirstTabTitle + i);
  }
  prefsList = CreateList(prefsDlg, 3, 1, 0, false);
  LAddRow(prefsList, NumTabs);
  for (int i = 0; i < NumTabs; ++i) LSetCell(prefsList, i, 0, UnicodeToUTF8(titles[i].c_str()));
  const int pane = OpeningPane();
  ResetPrefsChecks();
  // Counted before the first pane is appended, since this number is the offset of every pane item.
  // With three own items, pane item 5 is dialog item 8.
  origNPrefItems = DialogRecord(prefsDlg) ? DialogRecord(prefsDlg)->ItemCount() : 3;
  // A quick dialog has only row 0, even when the pane it shows is pane 1.
  LSelect(prefsList, QuickPrefsStage ? 0 : pane, 0);
  currPrefsPane = pane;
  AppendDialogItemList(prefsDlg, kFirstPaneList + pane);
  EmbedEditTextControls(prefsDlg, rootControl);
  setupChoices();
  if (host::Dialog* d = DialogRecord(prefsDlg)) d->focus = prefsList;
  ShowPrefsChecks(prefsDlg);
  SetPrefsText(prefsDlg);
  SetStaticSize(prefsDlg);
  setupPrefsPane();
  FW_ShowWindow(prefsDlg);
}

// The tab list was clicked (or its selection moved by the arrows).
void TabListClicked() {
  if (!prefsList) return;
  const int row = prefsList->selRow;
  // A click can leave no valid row selected, so the row of the current pane is selected again.
  if (row < 0 || row >= prefsList->rows) {
    LSelect(prefsList, QuickPrefsStage ? 0 : currPrefsPane, 0);
    return;
  }
  if (row != currPrefsPane && QuickPrefsStage == 0) SwitchPrefsPane(row);
}

void DrawPrefs(host::Dialog* d) {
  host::Port* port = d->port;
  if (!port) return;
  host::Port* saved = GlobalDC;
  GlobalDC = port;
  port->SetBackColour(0xF6F5F4);
  port->EraseRect({0, 0, port->Width(), port->Height()});
  DrawDefaultBorder(prefsDlg, 1);
  if (prefsList) DrawListBorder(prefsList, false, 0);
  // Goes through the pane's items only and frames the user items that have some width. The
  // dialog's own items are left out by starting after origNPrefItems.
  for (int n = origNPrefItems + 1; n <= d->ItemCount(); ++n) {
    host::DialogItem* it = d->Item(n);
    if (it && it->control && it->control->type == host::ControlType::UserItem &&
        it->rect.right > it->rect.left)
      DrawFrame(prefsDlg, n);
  }
  DrawDialogBorder(prefsDlg);
  GlobalDC = saved;
}

}  // namespace

PrefsDialogLinks& PrefsLinks() {
  static PrefsDialogLinks links;
  return links;
}

int PrefsTabCount() { return prefsDlg ? NumTabs : 0; }

void ResetPrefsChecks() {
  for (int16_t& s : prefChecked) s = 0;
}

void ShowPrefsChecks(DialogRef dialog) {
  host::Dialog* d = DialogRecord(dialog);
  if (!d || dialog != prefsDlg) return;
  // The limit of 64 keeps n inside the slots of the current pane, however many items the dialog
  // has.
  for (int n = 1; origNPrefItems + n <= d->ItemCount() && n < 64; ++n) {
    host::Control* c = PaneControl(n);
    if (!c || (c->type != host::ControlType::CheckBox && c->type != host::ControlType::Radio)) continue;
    c->value = Shown(currPrefsPane, n, State(currPrefsPane, n));
    host::DialogChanged(d, c);
  }
  if (currPrefsPane == 3) Icon_SetText(prefsDlg, kAutoSaveIcon, StoredPeriod().c_str());
}

void SetPrefsText(DialogRef dialog) {
  if (dialog != prefsDlg || !DialogRecord(dialog)) return;
  // The items of each pane that get the check box font. Each row ends in 0, which stops the loop
  // below, so a row must keep room for it.
  static const int kBoxes[4][8] = {{2, 4, 5, 6, 7, 8, 0}, {2, 3, 4, 5, 7, 8, 11, 0}, {2, 4, 5, 7, 0},
                                   {2, 4, 5, 0}};
  for (const int* n = kBoxes[currPrefsPane]; *n; ++n) SetControlFont(dialog, Item(*n), 3, 0);
  if (currPrefsPane == 0) SetControlFont(dialog, Item(10), 2, 1);
  if (currPrefsPane == 1) SetControlFont(dialog, Item(6), 2, 1);
  if (currPrefsPane == 3) SetControlFont(dialog, Item(10), 3, 1);
}

// Puts the dependent controls in line with the states. On pane 0, item 8 needs 5, and 12 needs
// both 5 and 8; on pane 1, item 6 needs 5, and 2 is disabled while 11 is on.
void setupPrefsPane() {
  if (!prefsDlg) return;
  if (currPrefsPane == 0) {
    Enable(8, On(5));
    Enable(12, On(5) && On(8));
    if (StageRefreshesScanner()) RefreshScannerControls();
  } else if (currPrefsPane == 1) {
    Enable(6, On(5));
    Enable(2, !On(11));
  }
}

// Only the full dialog can change panes. Asking for the pane already shown counts as success and
// changes nothing.
bool SwitchPrefsPane(int pane) {
  if (!prefsDlg || pane < 0 || pane >= 4 || QuickPrefsStage != 0) return false;
  if (pane == currPrefsPane) return true;
  // The typed text has to be saved before the next line takes the pane's items, and the field with
  // them, out of the dialog.
  KeepTypedPeriod();
  ShortenDialogItems(prefsDlg, origNPrefItems);
  LSelect(prefsList, pane, 0);
  ShowPane(pane);
  setupPrefsPane();
  return true;
}

// Takes an item number counted within the pane, not within the dialog. The same number means
// different things on different panes, so the current pane is looked at first.
void PrefTabDlgProc(int item) {
  if (!prefsDlg) return;
  switch (currPrefsPane) {
    case 0:
      if (item == 2 || item == 4 || item == 8) {
        Toggle(item);
        if (item == 8) Enable(12, On(5) && On(8));
      } else if (item >= 5 && item <= 7) {
        Radio(item, 5, 7);
        Enable(8, On(5));
        Enable(12, On(5) && On(8));
        if (StageRefreshesScanner()) RefreshScannerControls();
      } else if (item == 10 && On(7)) {
        if (PrefsLinks().twainselect) PrefsLinks().twainselect();
        else twainselect();
      }
      break;
    case 1:
      if (item == 2 || item == 3 || item == 4 || item == 5 || item == 7 || item == 8 || item == 11) {
        Toggle(item);
        // Toggle has already run, so the note appears only when the box was just turned on and not
        // when it was cleared.
        if (item == 2 && On(2)) {
          if (PrefsLinks().note) PrefsLinks().note(kSlursNote);
          else Msgs_Report(0, kSlursNote);
        }
        // Items 5 and 11 control whether items 6 and 2 can be used, so only they need the
        // dependent controls set again.
        if (item == 5 || item == 11) setupPrefsPane();
      } else if (item == 6) {
        OpenTextTypesDlg();
      }
      break;
    case 2:
      if (item == 2 || item == 7) Toggle(item);
      else if (item == 4 || item == 5) Radio(item, 4, 5);
      break;
    case 3:
      if (item == 2) Toggle(item);
      else if (item == 4 || item == 5) Radio(item, 4, 5);
      break;
    default: break;
  }
}

void PreferencesDlgOK() {
  if (!prefsDlg) return;
  std::memcpy(ReadTextType, ReadTextTypeT, sizeof ReadTextType);
  updateChoices();
  if (outputWin > 9 && outimageWin > 9)
    if (host::Window* w = HostWindow(outputWin)) {
      const host::PortRect c = w->Content();
      // Lines the image window up with the output window's content: same left edge, 26 lower, and
      // 15 narrower. Content 500 wide gives a width of 485.
      SetWindowPos(outimageWin, 0, c.left, c.top + 27 - 1, (c.right - c.left) - 15,
                   CScoreRenderer::GetScanWinHeight() + 2, 4 | 8);
    }
  ClosePrefs();
  // A read still running has just been asked to stop: no second one.
  if (QuickPrefsStage == 1 && ReadingThread.load() == 0) {
    if (PrefsLinks().readManuscript) PrefsLinks().readManuscript(currScan);
    else ReadManuscript(currScan, false);
  }
  // Quick dialogs from stage 10 on end here. Stages 1 to 9 stay set after OK, and OpenQuickPrefs
  // refuses new requests while a stage is set.
  if (QuickPrefsStage >= 10) QuickPrefsStage = 0;
}

void PreferencesDlgCancel() {
  if (!prefsDlg) return;
  cancelChoices();
  ClosePrefs();
  QuickPrefsStage = 0;
}

int PreferencesDlgProc(host::Window* target, host::Event& e) {
  if (!target || !prefsDlg || target->Id() != prefsDlg) return host::kEventNotHandled;
  host::Dialog* d = DialogRecord(prefsDlg);
  if (!d) return host::kEventNotHandled;
  if (e.Class() == host::kWindowClass) {
    switch (e.Kind()) {
      case kDialogInitialise: Initialise(); return 1;
      case host::kWindowUpdate: DrawPrefs(d); return host::kEventNoErr;
      case host::kWindowActivated:
        setupPrefsPane();
        break;
      case host::kWindowClose:
        ClosePrefs();
        QuickPrefsStage = 0;
        return host::kEventNoErr;
      default: break;
    }
  }
  if (e.Class() == host::kKeyboardClass && e.Kind() == host::kKeyUp) {
    // The text is saved on key-up, and the event is answered as not handled, so that others can
    // still act on it.
    KeepTypedPeriod();
    return host::kEventNotHandled;
  }
  if (e.Class() == host::kKeyboardClass && (e.Kind() == host::kKeyDown || e.Kind() == host::kKeyRepeat)) {
    int code = 0;
    e.Get(host::kParamKeyCode, &code);
    // These two keys move through the tabs only while the tab list has the focus; elsewhere they
    // go on to DialogEvent. With the focus here they count as handled even if the selection didn't
    // move.
    if ((code == 0x7D || code == 0x7E) && d->focus == prefsList) {
      if (HandleListKey(prefsDlg, prefsList, code, 0)) TabListClicked();
      return host::kEventNoErr;
    }
  }
  DialogActions a;
  a.ok = PreferencesDlgOK;
  a.cancel = PreferencesDlgCancel;
  a.item = [](int item) {
    // Item 3 is the tab list. Numbers above the dialog's own items belong to the pane and are
    // turned back into pane numbers: with three own items, 8 becomes 5.
    if (item == 3) TabListClicked();
    else if (item > origNPrefItems) PrefTabDlgProc(item - origNPrefItems);
  };
  a.list = nullptr;  // the arrows are taken above
  a.tabs = true;
  const int answer = DialogEvent(prefsDlg, e, a);
  if (e.Class() == host::kWindowClass && (e.Kind() == host::kWindowActivated || e.Kind() == host::kWindowDeactivated) &&
      prefsList) {
    // The tab list follows the window's active state once DialogEvent has run. The test of
    // prefsList above is needed because the dialog may have been closed during that call.
    prefsList->active = e.Kind() == host::kWindowActivated;
    host::DialogChanged(prefsList->owner, prefsList);
  }
  return answer;
}

void OpenPreferencesDlg() {
  const DialogUse* use = DialogUseOf(kPrefsDialog);
  if (!use) return;
  OpenModelessDialog(&prefsDlg, kPrefsDialog, use->events, PreferencesDlgProc);
}

void OpenQuickPrefsThread() { OpenPreferencesDlg(); }

// Returns true only if a quick dialog was opened. A stage already in use, a stage of zero or less,
// or one below 10 while QuickPrefs is off is turned down before anything changes.
bool OpenQuickPrefs(int stage, bool threaded) {
  if (QuickPrefsStage != 0) return false;
  if (stage < 10 && !QuickPrefs) return false;
  if (stage <= 0) return false;
  if (prefsDlg) {
    // The full dialog is open: it comes to the front as it is.
    OpenPreferencesDlg();
    return false;
  }
  // The stage has to be set before the dialog opens, because Initialise reads it to choose the
  // tabs, the titles and the pane.
  QuickPrefsStage = stage;
  QuickPrefsThreaded = threaded;
  OpenQuickPrefsThread();
  if (!prefsDlg) {
    // The dialog didn't open, so the stage is cleared again; left set, it would block every later
    // request.
    QuickPrefsStage = 0;
    return false;
  }
  return true;
}

void InstallPrefsDialogs() {
  AppCommandHooks& h = AppCommandHooksInUse();
  h.OpenPreferencesDlg = OpenPreferencesDlg;
  // The lambda drops the bool result of OpenQuickPrefs, so a caller that comes through this hook
  // doesn't learn whether the dialog opened.
  h.OpenQuickPrefs = [](int stage, bool threaded) { OpenQuickPrefs(stage, threaded); };
  h.OpenListDlg = OpenListDlg;
  h.OpenZoomDlg = OpenZoomDlg;
  // The page store refills an open list when it changes the marks.
  g_PageStoreHooks.MakeListDlg = [] {
    // Does nothing unless the list dialog is open and already has its list.
    if (listDlg && ListDlgList()) MakeListDlg(listDlg, ListDlgList(), true, true);
  };
}
