/*
 * Makes, feeds, runs and disposes of the program's dialogs, modal and modeless. OpenModelessDialog
 * builds a window, installs the caller's handler and sends it an initialise event; the handlers
 * then pass on what they do not treat themselves to DialogEvent, which turns keys, clicks and
 * closing into the caller's ok, cancel and item actions. A modal dialog goes through
 * MakeModalDialog, RunModalDialog and EndModalDialog in that order, and its controls have to be
 * read before the last. The caller's handle tells whether a dialog is open and is zeroed before
 * disposal. ParamText has to come before a dialog is made, as its texts are filled in at that
 * point.
 */
#include "ui/Dialogs.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/File.h"
#include "host/Dialog.h"
#include "host/Window.h"
#include "platform/DialogKit.h"
#include "platform/Hourglass.h"
#include "platform/WindowLayer.h"

namespace {

using host::EventSpec;
using host::kKeyboardClass;
using host::kMouseClass;
using host::kWindowClass;

// Event kinds as the dialogs register them.
const std::vector<EventSpec> kClefEvents = {
    {kWindowClass, kDialogInitialise}, {kWindowClass, 5},  {kWindowClass, 6},   {kWindowClass, 72},
    {kWindowClass, 1},                 {kWindowClass, 26}, {kWindowClass, 27},  {kMouseClass, 1},
    {kMouseClass, 10},                 {kKeyboardClass, 1}, {kKeyboardClass, 2}};
// The same as kClefEvents but without mouse kind 10.
const std::vector<EventSpec> kKeysigEvents = {
    {kWindowClass, kDialogInitialise}, {kWindowClass, 5},  {kWindowClass, 6},  {kWindowClass, 72},
    {kWindowClass, 1},                 {kWindowClass, 26}, {kWindowClass, 27}, {kMouseClass, 1},
    {kKeyboardClass, 1},               {kKeyboardClass, 2}};
// The same as kKeysigEvents with keyboard kind 3 added.
const std::vector<EventSpec> kTextEvents = {
    {kWindowClass, kDialogInitialise}, {kWindowClass, 5},  {kWindowClass, 6},   {kWindowClass, 72},
    {kWindowClass, 1},                 {kWindowClass, 26}, {kWindowClass, 27},  {kMouseClass, 1},
    {kKeyboardClass, 1},               {kKeyboardClass, 3}, {kKeyboardClass, 2}};
// The same as kClefEvents with mouse kinds 5 and 6 added.
const std::vector<EventSpec> kInstEvents = {
    {kWindowClass, kDialogInitialise}, {kWindowClass, 5},  {kWindowClass, 6}, {kWindowClass, 72},
    {kWindowClass, 1},                 {kWindowClass, 26}, {kWindowClass, 27}, {kMouseClass, 1},
    {kMouseClass, 5},                  {kMouseClass, 6},   {kMouseClass, 10}, {kKeyboardClass, 1},
    {kKeyboardClass, 2}};
// Holds window kinds only, so no mouse or keyboard kind is asked for on behalf of the progress
// dialog.
const std::vector<EventSpec> kProgressEvents = {
    {kWindowClass, kDialogInitialise}, {kWindowClass, 5}, {kWindowClass, 6}, {kWindowClass, 1}};
const std::vector<EventSpec> kAboutEvents = {
    {kWindowClass, 1}, {kWindowClass, kDialogInitialise}, {kMouseClass, 1}};

// Stands in for the sleep in FlashDialogItem when set; it is given the time in microseconds.
std::function<void(int)> g_flashWait;
std::u16string g_param[4];

// Asks for the record only once the reference is known to be one of the program's dialogs, so a
// closed or foreign reference gives null and callers need just one test.
host::Dialog* Record(DialogRef dialog) { return oneOfMyDialogs(dialog) ? DialogRecord(dialog) : nullptr; }

void Place(DialogRef dialog, host::PortPoint at) {
  host::Window* w = HostWindow(dialog);
  if (!w) return;
  const host::PortRect c = w->Content();
  // Only the top left corner moves; width and height are carried over from the present content.
  w->SetContent({at.x, at.y, at.x + (c.right - c.left), at.y + (c.bottom - c.top)});
}

}  // namespace

// ---- Placing ----

host::PortPoint CentredPlace(const host::PortRect& a, int w, int h) {
  // Centred across but only a third of the way down, with 6 taken off for the frame. In an area of
  // 1000 by 800, a dialog of 394 by 194 lands at 300, 200.
  return {a.left + (a.right - a.left - w - 6) / 2, a.top + (a.bottom - a.top - h - 6) / 3};
}

host::PortPoint MousePlace(const host::PortRect& b, int x, int y, int w, int h) {
  // Centred on the pointer, then kept 2 pixels inside the area. With an area from 0 to 1000 and a
  // width of 200, a pointer at 50 gives 2 and one at 990 gives 798. The right and bottom limits
  // come last, so a dialog too large for the area keeps those edges inside and runs out at the
  // left or top.
  int left = x - w / 2, top = y - h / 2;
  left = std::max(left, b.left + 2);
  left = std::min(left, b.right - w - 2);
  top = std::max(top, b.top + 2);
  top = std::min(top, b.bottom - h - 2);
  return {left, top};
}

void CentreDialog(DialogRef dialog) {
  host::Window* w = HostWindow(dialog);
  if (!w) return;
  Rect area;
  GetClientRect(0, &area);
  const host::PortRect c = w->Content();
  Place(dialog, CentredPlace(FromRect(area), c.right - c.left, c.bottom - c.top));
}

void MouseDialog(DialogRef dialog) {
  host::Window* w = HostWindow(dialog);
  if (!w) return;
  // The pointer as the display last reported it.
  const host::PortPoint mouse = host::PointerPosition();
  const host::PortRect c = w->Content();
  Place(dialog, MousePlace(host::AvailableArea(), mouse.x, mouse.y, c.right - c.left, c.bottom - c.top));
  // Unlike CentreDialog, this also brings the dialog to the front.
  FW_SelectWindow(dialog);
}

bool ListBoxClick(int* item, DialogRef dialog, Point local) {
  host::Dialog* d = Record(dialog);
  if (!d) return false;
  for (int n = 1; n <= d->ItemCount(); ++n) {
    host::Control* c = d->Item(n)->control;
    if (!c || c->type != host::ControlType::List) continue;
    host::PortRect r = c->bounds;
    // The scroll bar lies to the right of the list's bounds, so a list ending at 200 takes clicks
    // up to 214. A click on the bar thus counts as one on the list.
    if (c->verticalBar) r.right += 15;
    if (local.h >= r.left && local.h < r.right && local.v >= r.top && local.v < r.bottom) {
      if (item) *item = n;
      return true;
    }
  }
  return false;
}

// ---- The table ----

const std::vector<DialogUse>& DialogTable() {
  // Built at the first call from the event lists above, so it must not be asked for by another
  // static initialiser, which may run before those lists exist. Modal rows carry no events, as
  // RunModalDialog runs them without a handler. The first number is the one DialogUseOf searches
  // by.
  static const std::vector<DialogUse> table = {
      {"OpenClefDlg", 147, 147, false, 'M', "ClefDlgProc", kClefEvents},
      {"OpenSymbolDlg", 183, 183, false, 'M', "SymbolDlgProc", kClefEvents},
      {"OpenKeysigDlg", 154, 144, false, 'M', "KeysigDlgProc", kKeysigEvents},
      {"OpenTimesigDlg", 149, 143, false, 'M', "TimesigDlgProc", kKeysigEvents},
      {"OpenTupletDlg", 160, 145, false, 'M', "TupletDlgProc", kKeysigEvents},
      {"OpenMultirestDlg", 155, 142, false, 'M', "MultirestDlgProc", kKeysigEvents},
      {"OpenFingeringDlg", 176, 176, false, 'M', "FingeringDlgProc", kKeysigEvents},
      {"OpenTextEditDlg", 156, 159, false, 'M', "TextEditDlgProc", kTextEvents},
      {"OpenChordDiagramDlg", 179, 179, false, 'M', "ChordDiagramDlgProc", kKeysigEvents},
      {"OpenTransposeDlg", 170, 170, false, 'M', "TransposeDlgProc", kKeysigEvents},
      {"OpenInstDlg", 153, 141, false, 'C', "InstDlgProc", kInstEvents},
      {"OpenInstSetupDlg", 175, 175, false, 'C', "InstSetupDlgProc", kClefEvents},
      {"OpenPreferencesDlg", 129, 129, false, 'C', "PreferencesDlgProc", kTextEvents},
      {"OpenListDlg", 136, 136, false, 'C', "ListDlgProc", kClefEvents},
      {"OpenZoomDlg", 152, 139, false, 'M', "ZoomDlgProc", kKeysigEvents},
      {"OpenTextTypesDlg", 172, 172, false, 'M', "TextTypesDlgProc", kKeysigEvents},
      {"OpenProgressDlg", 138, 0, false, 'C', "ProgressDlgProc", kProgressEvents},
      {"OpenAboutDlg", 128, 0, false, 'C', "AboutDlgProc", kAboutEvents},
      {"OpenScanDlg", 137, 137, false, '-', "ScanDlgProc", kKeysigEvents},
      {"ShowBWWarningModalDlg", 148, 0, true, 'C', "", {}},
      {"ShowTWAINWarningModalDlg", 168, 0, true, 'C', "", {}},
      {"ShowBTWarningModalDlg", 164, 0, true, 'C', "", {}},
      {"ShowAccuracyWarningModalDlg", 169, 0, true, 'C', "", {}},
      {"ShowHandwrittenWarningModalDlg", 184, 0, true, 'C', "", {}},
      {"ShowBadStavesWarningModalDlg", 178, 0, true, 'C', "", {}},
      {"ShowScannedPageWarningModalDlg", 161, 0, true, 'C', "", {}},
      {"ShowPercussionStavesWarningModalDlg", 180, 0, true, 'C', "", {}},
      {"ShowTigerScanWarningModalDlg", 181, 0, true, 'C', "", {}},
      {"ShowDpiModalDlg", 150, 0, true, 'C', "", {}},
      {"ShowPDFPasswordModalDlg", 182, 0, true, 'C', "", {}},
  };
  return table;
}

const DialogUse* DialogUseOf(int dialog) {
  for (const DialogUse& u : DialogTable())
    if (u.dialog == dialog) return &u;
  // Callers either test for this null or count on their row being in the table.
  return nullptr;
}

// ---- Modeless dialogs ----

void SetFlashWait(std::function<void(int)> wait) { g_flashWait = std::move(wait); }

void FlashDialogItem(DialogRef dialog, int item) {
  host::Dialog* d = Record(dialog);
  host::Control* c = d ? GetDlgItem(dialog, item) : nullptr;
  if (!c) return;
  c->highlight = 10;  // the pressed part
  host::DialogChanged(d, c);
  // The caller is held up for 133 milliseconds, long enough for the pressed look to be seen.
  if (g_flashWait) g_flashWait(133000);
  else std::this_thread::sleep_for(std::chrono::microseconds(133000));
  // The wait may run code that disposes of the dialog, and the control goes with it, so it must
  // not be touched again until this check has passed.
  if (!host::DialogExists(d)) return;
  c->highlight = 0;
  host::DialogChanged(d, c);
}

void BeepInvalidInput() { Sound_SysBeep(); }

namespace {

int KeyEvent(DialogRef dialog, host::Event& e, const DialogActions& a) {
  host::Dialog* d = Record(dialog);
  uint32_t ch = 0, mods = 0;
  int code = 0;
  // All three values start at 0, so a parameter missing from the event acts as no character, no
  // modifier or no key.
  e.Get(host::kParamChar, &ch);
  e.Get(host::kParamModifiers, &mods);
  e.Get(host::kParamKeyCode, &code);
  // The list has first call on every key, Return and Escape included; a key it does not use goes
  // on to the tests below.
  if (a.list && HandleListKey(dialog, a.list, code, 0)) return host::kEventNoErr;
  const bool command = mods & host::kModCommand;
  if (ch == 3 || ch == 13) {
    // The flash comes before the action because the action may dispose of the dialog. Enter (3)
    // and Return (13) are treated alike.
    FlashDialogItem(dialog, d ? d->defaultItem : 1);
    if (a.ok) a.ok();
    return host::kEventNoErr;
  }
  // Escape and Command with a full stop both cancel. If the dialog has no cancel item of its own,
  // item 2 is flashed.
  if (ch == 27 || (command && ch == '.')) {
    FlashDialogItem(dialog, d && d->cancelItem ? d->cancelItem : 2);
    if (a.cancel) a.cancel();
    return host::kEventNoErr;
  }
  if (ch == 9 && a.tabs) {
    DialogTab(dialog, mods & host::kModShift);
    return host::kEventNoErr;
  }
  // The caller's own keys come last, so they cannot take over Return, Escape or, where tabs are
  // on, Tab.
  if (a.key && a.key(int(ch), mods)) return host::kEventNoErr;
  return host::kEventNotHandled;  // the focused control takes it
}

int MouseDown(DialogRef dialog, host::Event& e, const DialogActions& a) {
  host::Dialog* d = Record(dialog);
  if (!d) return host::kEventNotHandled;
  host::PortPoint local{};
  if (!e.Get(host::kParamLocal, &local)) return host::kEventNotHandled;
  Point p;
  p.h = int16_t(local.x);
  p.v = int16_t(local.y);
  int item = 0;
  // Lists are tried first because ListBoxClick also covers their scroll bar, and a click there
  // then counts as the list's item.
  bool inList = ListBoxClick(&item, dialog, p);
  if (!inList) {
    // A control over a group frame (a user item) takes the click first;
    // hidden controls take none.
    for (bool frames : {false, true})
      for (int n = d->ItemCount(); n >= 1 && !item; --n) {
        // Items are tried from the highest number down, so where two of a kind overlap the later
        // one wins; the search stops at the first hit.
        const host::DialogItem* it = d->Item(n);
        if (it->control && !it->control->visible) continue;
        const bool frame = !it->control || it->control->type == host::ControlType::UserItem;
        const host::PortRect& r = it->rect;
        if (frame == frames && local.x >= r.left && local.x < r.right && local.y >= r.top && local.y < r.bottom)
          item = n;
      }
    if (!item) return host::kEventNotHandled;
    host::Control* c = d->Item(item)->control;
    // A bare frame, an inactive control and one with highlight 255 take no click, and the event is
    // left for others to handle.
    if (!c || !c->active || c->highlight == 255) return host::kEventNotHandled;
  }
  // Items 1 and 2 reach the item action when the caller gave no ok or cancel action. The dialog
  // may be gone after any of these calls, so nothing below looks at it.
  if (item == 2 && a.cancel) a.cancel();
  else if (item == 1 && a.ok) a.ok();
  else if (a.item) a.item(item);
  return host::kEventNoErr;
}

int Wheel(DialogRef dialog, host::Event& e, const DialogActions& a) {
  if (!a.list) return host::kEventNotHandled;
  // The axis starts as 1, so a wheel event that names none counts as vertical; other axes are left
  // alone.
  int axis = 1, delta = 0;
  uint32_t mods = 0;
  e.Get(host::FourCC("mwax"), &axis);
  if (axis != 1 || !e.Get(host::kParamDelta, &delta)) return host::kEventNotHandled;
  e.Get(host::kParamModifiers, &mods);
  if (mods & host::kModOption) delta *= 10;
  host::Control* list = a.list;
  // Rows are counted as 16 pixels high, and at least one is taken as visible so that a very low
  // list can still scroll.
  const int visible = std::max(1, (list->bounds.bottom - list->bounds.top) / 16);
  // A positive delta moves towards the start. With 25 rows and 10 visible the top row stays within
  // 0 to 15: from 4, a delta of 1 gives 3 and a delta of -20 gives 15. A list that fits whole
  // stays at 0.
  const int top = std::max(0, std::min(list->topRow - delta, std::max(0, list->rows - visible)));
  list->topRow = top;
  host::DialogChanged(list->owner, list);
  (void)dialog;
  return host::kEventNoErr;
}

}  // namespace

int DialogEvent(DialogRef dialog, host::Event& e, const DialogActions& a) {
  // Initialise and update events are not treated below, so a dialog's handler must deal with them
  // before calling this.
  if (!Record(dialog)) return host::kEventNotHandled;
  if (e.Class() == kKeyboardClass && (e.Kind() == host::kKeyDown || e.Kind() == host::kKeyRepeat))
    return KeyEvent(dialog, e, a);
  if (e.Class() == kMouseClass && e.Kind() == host::kMouseDown) return MouseDown(dialog, e, a);
  if (e.Class() == kMouseClass && e.Kind() == host::kMouseWheel) return Wheel(dialog, e, a);
  if (e.Class() == kWindowClass) {
    switch (e.Kind()) {
      case host::kWindowClose:
        // Closing the window counts as cancelling, so the caller's clean-up runs the same way for
        // both.
        if (a.cancel) a.cancel();
        return host::kEventNoErr;
      case host::kWindowBoundsChanging:
      case host::kWindowBoundsChanged:
        CheckWindowSizeAndPosition(e, dialog);
        return host::kEventNoErr;
      case host::kWindowActivated:
      case host::kWindowDeactivated:
        if (a.list) {
          // The list follows the window's state, and becomes inactive while another window is in
          // front.
          a.list->active = e.Kind() == host::kWindowActivated;
          host::DialogChanged(a.list->owner, a.list);
        }
        return host::kEventNoErr;
      default: break;
    }
  }
  return host::kEventNotHandled;
}

bool OpenModelessDialog(DialogRef* handle, int resource, const std::vector<host::EventSpec>& kinds,
                        host::EventHandler handler, bool needReady) {
  if (!handle) return false;
  // A dialog already open is only brought forward. It gets no second initialise event, so its
  // contents stay as the user left them, and the answer is false.
  if (*handle) {
    ShowWindow2(*handle);
    FW_SelectWindow(*handle);
    return false;
  }
  // Kept in a local until the window exists. It is stored in the caller's handle before the
  // initialise event goes out, because handlers compare their target with that handle and would
  // ignore the event otherwise.
  DialogRef dialog = 0;
  if (FW_GetNewDialog(&dialog, int16_t(resource), nullptr, nullptr, false) != noErr) {
    std::fprintf(stderr, "dialog %d: no description\n", resource);
    return false;
  }
  *handle = dialog;
  ApplyParamText(dialog);
  host::Dialog* d = DialogRecord(dialog);
  if (d) {
    // A dialog with too few items gets 0, meaning no such item; KeyEvent then flashes nothing for
    // OK and falls back on item 2 for cancel.
    d->defaultItem = d->ItemCount() >= 1 ? 1 : 0;
    d->cancelItem = d->ItemCount() >= 2 ? 2 : 0;
  }
  host::InstallEventHandler(HostWindow(dialog), kinds, handler);
  host::Event init(kWindowClass, kDialogInitialise);
  // The initialise event is given to the handler by a direct call, so its answer is at hand for
  // the needReady test.
  const int ready = handler ? handler(HostWindow(dialog), init) : 0;
  if (!*handle) return true;  // the handler closed it
  // The window exists but was found not ready. The answer is still true and the handle stays set,
  // so closing it is left to the caller, as OpenScanDlg does.
  if (needReady && ready == 0) return true;
  if (host::Window* w = HostWindow(*handle)) w->InvalidateAll();
  FW_SelectWindow(*handle);
  return true;
}

void CloseModelessDialog(DialogRef* handle) {
  if (!handle || !*handle) return;
  // The handle is zeroed before the disposal, so a handler called in the course of it finds its
  // dialog already closed and does not close it twice.
  const DialogRef dialog = *handle;
  *handle = 0;
  FW_DisposeDialog(dialog);
}

void RouteDialogItemHits() {
  // A display reports a modeless dialog's button pressed (or the key its
  // filter took) as an item hit: it reaches the dialog's handler as the
  // click on that item it stands for.
  host::SetItemHitHandler([](host::Dialog* d, int item) {
    host::DialogItem* it = d ? d->Item(item) : nullptr;
    host::Window* w = d ? HostWindow(d->window) : nullptr;
    // Modal dialogs are left out because their item hits come back from RunDialogModal.
    if (!it || !w || d->modal) return;
    host::Event click(kMouseClass, host::kMouseDown);
    // The middle of the item is used, and MouseDown then searches for the item afresh, so an item
    // with a higher number covering that point would take the hit.
    click.Set(host::kParamLocal, host::PortPoint{(it->rect.left + it->rect.right) / 2,
                                                 (it->rect.top + it->rect.bottom) / 2});
    host::SendEvent(w, click);
  });
}

void CloseObjectDialogs() {
  // The handles are copied into the list at the start, so a dialog zeroing its own handle on
  // closing does not disturb the loop.
  for (DialogRef d : {instDlg, keysigDlg, transposeDlg, tupletDlg, mrestDlg, fingeringDlg, texteditDlg,
                      chorddiagramDlg, timesigDlg, clefDlg, symbolDlg, instsetupDlg}) {
    if (host::Window* w = d ? HostWindow(d) : nullptr) {
      // A close event is sent instead of disposing directly, so that each dialog's own handler can
      // cancel and tidy up.
      host::Event close(kWindowClass, host::kWindowClose);
      host::SendEvent(w, close);
    }
  }
}

// ---- Modal dialogs ----

DialogRef MakeModalDialog(int resource, int cancel) {
  DialogRef dialog = 0;
  if (FW_GetNewDialog(&dialog, int16_t(resource), nullptr, nullptr, true) != noErr) {
    std::fprintf(stderr, "dialog %d: no description\n", resource);
    return 0;
  }
  // The window is not shown here; RunModalDialog does that, which lets callers fill in the
  // controls before anything is seen.
  if (host::Dialog* d = DialogRecord(dialog)) {
    d->defaultItem = 1;
    d->cancelItem = cancel;
  }
  ApplyParamText(dialog);
  CentreDialog(dialog);
  return dialog;
}

int RunModalDialog(DialogRef dialog, const std::function<bool(int)>& act) {
  host::Dialog* d = DialogRecord(dialog);
  if (!d) return 0;
  ShowWindow2(dialog);
  FW_SelectWindow(dialog);
  for (int round = 0; round < 10000; ++round) {
    const int item = host::RunDialogModal(d);
    // The dialog was disposed of while it ran, so the item is answered without calling act, which
    // would work on controls that are gone.
    if (!host::DialogExists(d)) return item;
    // An item of 0 or below ends the run without asking act; for the others act decides, and false
    // sends the loop round again.
    if (item <= 0 || act(item)) return item;
  }
  return 0;  // a script that never ends the dialog
}

// Zeroes the handle first, as CloseModelessDialog does, and does nothing when called a second
// time.
void EndModalDialog(DialogRef* handle) {
  if (!handle || !*handle) return;
  const DialogRef dialog = *handle;
  *handle = 0;
  FW_DisposeDialog(dialog);
}

// The texts are kept until the next call and go into each dialog made after it. Dialogs already
// open do not change.
void ParamText(const std::u16string& p0, const std::u16string& p1, const std::u16string& p2,
               const std::u16string& p3) {
  g_param[0] = p0;
  g_param[1] = p1;
  g_param[2] = p2;
  g_param[3] = p3;
}

void ApplyParamText(DialogRef dialog) {
  host::Dialog* d = DialogRecord(dialog);
  if (!d) return;
  for (host::DialogItem& it : d->items) {
    bool changed = false;
    for (int k = 0; k < 4; ++k) {
      const std::string mark = "^" + std::to_string(k);
      for (size_t at = it.text.find(mark); at != std::string::npos; at = it.text.find(mark, at)) {
        // An empty text simply removes the mark. With "page 2" as the first text, "Delete ^0?"
        // becomes "Delete page 2?".
        const std::string with = UnicodeToUTF8(g_param[k].c_str());
        it.text.replace(at, 2, with);
        // The search goes on behind the inserted text, so a text that holds its own mark is not
        // replaced again without end. Marks of a higher number inside it are still filled in by
        // the later rounds.
        at += with.size();
        changed = true;
      }
    }
    // The control holds its own copy of the text, so it has to be brought into line with the item.
    if (changed && it.control) it.control->text = it.text;
  }
  host::DialogChanged(d, nullptr);
}
