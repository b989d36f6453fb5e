// The zoom dialog of the scanned-image window and the text-types dialog.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Code/Unicode/Utils/ResStrings.h"
#include "Code/Unicode/Utils/UniPrintf.h"
#include "Code/Unicode/Utils/UniString.h"
#include "host/Dialog.h"
#include "host/Window.h"
#include "pagetext/DirectionWords.h"
#include "pagetext/TextTypes.h"
#include "platform/DialogKit.h"
#include "platform/File.h"
#include "platform/Gfx.h"
#include "platform/NullEvents.h"
#include "platform/WindowLayer.h"
#include "ui/ClickKeys.h"
#include "ui/Choices.h"
#include "ui/Dialogs.h"
#include "ui/DocumentWindows.h"
#include "ui/Help.h"
#include "ui/PrefsDialogs.h"
#include "ui/Scanned.h"
#include "ui/WindowStandIns.h"

namespace {

// The dialog number and the number given to SetEditTextControls differ here, 152 and 139; the
// text-types dialog uses 172 for both.
constexpr int kZoomDialog = 152;
constexpr int kZoomItems = 139;
constexpr int kZoomField = 8;
constexpr int kZoomArrows = 10;
constexpr int kLowestZoom = 1, kHighestZoom = 999;
constexpr int kTextTypesDialog = 172;
constexpr int kLanguagePopUp = 20;
constexpr int kLanguagesPage = 1000;

host::Control* zoomRoot = nullptr;
// Belongs to the open dialog: fetched when the dialog is initialised and cleared before it is
// disposed of. Its value is the number the arrows step from, and the functions below test it for
// null.
host::Control* updownControl = nullptr;

// The field's number: a whole decimal number of at most `units` digits;
// false for anything else (empty, letters, a sign, a longer text).
bool FieldNumber(int units, int* out) {
  char16_t text[256] = {};
  UniGetDlgItemText(zoomDlg, kZoomField, text, 256);
  const int length = int(Uni_strlen(text));
  // The length is checked before any arithmetic, so n cannot overflow: callers pass 5 or 6, which
  // allows 999999 at most. On failure the caller's number is left untouched.
  if (length == 0 || length > units) return false;
  int n = 0;
  for (int i = 0; i < length; ++i) {
    if (text[i] < u'0' || text[i] > u'9') return false;
    n = n * 10 + (text[i] - u'0');
  }
  *out = n;
  return true;
}

// Changes the field only; the zoom of the image stays the same until code 10 reaches
// ZoomDlgClicked. The selected text lets the next digit typed replace the number.
void SetField(int value) {
  char16_t text[16];
  _Uni_sprintf(text, 16, u"%d", value);
  UniSetDlgItemText(zoomDlg, kZoomField, text);
  SelectEditText(zoomDlg, kZoomField, 0, 0x7FFF);
}

// A number from 1 to 999 in the field becomes the arrows' value.
void FieldToArrows() {
  // Anything unreadable or out of range leaves the arrows at their last good value: with 1500 in
  // the field after 120, they stay at 120.
  int n = 0;
  if (updownControl && FieldNumber(5, &n) && n >= kLowestZoom && n <= kHighestZoom) updownControl->value = n;
}

// Wraps the code in a click block for the zoom dialog, as if its icon had been clicked. The codes
// are those that ZoomDlgClicked switches on, not dialog item numbers.
void PassToWindowLayer(int code) {
  event_pollblock block = MakeClickBlock(zoomDlg, 0, 0, 0, code);
  WindowClicked(&block, nullptr);
}

void Step(int by) {
  if (!updownControl) return;
  const int v = updownControl->value + by;
  // A step past either end is dropped whole, leaving the field untouched as well: from 999 the
  // upper arrow does nothing.
  if (v < kLowestZoom || v > kHighestZoom) return;
  updownControl->value = v;
  SetField(v);
}

void DrawArrows(host::Port* port) {
  host::DialogItem* it = DialogRecord(zoomDlg) ? DialogRecord(zoomDlg)->Item(kZoomArrows) : nullptr;
  if (!it) return;
  const host::PortRect r = it->rect;
  // The dividing line sits at the same middle that ArrowsClicked uses to tell up from down, so the
  // two sums must stay alike.
  const int mid = (r.top + r.bottom) / 2, cx = (r.left + r.right) / 2;
  port->SetForeColour(0xFFFFFF);
  port->PaintRect(r);
  port->SetForeColour(0x8B8E8F);
  port->SetPenSize(1);
  port->FrameRect(r);
  port->FrameRect({r.left, mid, r.right, mid + 1});
  port->SetForeColour(0x2E3436);
  // Each triangle is built from four rows, 1, 3, 5 and 7 pixels wide. The upper one starts with
  // its tip 6 pixels below the top edge and widens downwards; the lower one mirrors it from the
  // bottom edge.
  for (int row = 0; row < 4; ++row) {
    port->PaintRect({cx - row, r.top + 6 + row, cx + row + 1, r.top + 7 + row});
    port->PaintRect({cx - row, r.bottom - 7 - row, cx + row + 1, r.bottom - 6 - row});
  }
}

void DrawZoom(host::Dialog* d) {
  host::Port* port = d->port;
  if (!port) return;
  // The border calls get the dialog but no port, so GlobalDC is pointed at the dialog's port
  // around them and restored at the end.
  host::Port* saved = GlobalDC;
  GlobalDC = port;
  port->SetBackColour(0xF6F5F4);
  port->EraseRect({0, 0, port->Width(), port->Height()});
  DrawDefaultBorder(zoomDlg, 1);
  DrawArrows(port);
  DrawDialogBorder(zoomDlg);
  GlobalDC = saved;
}

// The arrows' halves: the upper steps up, the lower down.
bool ArrowsClicked(host::Event& e) {
  host::DialogItem* it = DialogRecord(zoomDlg) ? DialogRecord(zoomDlg)->Item(kZoomArrows) : nullptr;
  host::PortPoint p{};
  if (!it || !e.Get(host::kParamLocal, &p)) return false;
  const host::PortRect& r = it->rect;
  if (p.x < r.left || p.x >= r.right || p.y < r.top || p.y >= r.bottom) return false;
  // A number typed but not yet applied is taken up first, so with 120 typed the upper half gives
  // 121 and not a step from the older value.
  FieldToArrows();
  // The middle row counts as the lower half: with a top of 10 and a bottom of 30, y 19 steps up
  // and y 20 steps down.
  Step(p.y < (r.top + r.bottom) / 2 ? 1 : -1);
  return true;
}

// Characters 30 and 31 step the field's number.
bool ZoomKey(int ch, uint32_t) {
  if (ch != 30 && ch != 31) return false;
  int n = 0;
  // Six digits are read here, against five elsewhere, since the result is clamped and not refused.
  // An unreadable field falls back on the arrows' value, or on the current zoom if there is no
  // arrows control.
  if (!FieldNumber(6, &n)) n = updownControl ? updownControl->value : scannedZoom;
  n += ch == 30 ? 1 : -1;
  // Unlike Step, this pulls the number into range: 5000 in the field becomes 999 on either key.
  if (n < kLowestZoom) n = kLowestZoom;
  if (n > kHighestZoom) n = kHighestZoom;
  if (updownControl) updownControl->value = n;
  SetField(n);
  return true;
}

// ---- Text types ----

host::Control* typesRoot = nullptr;
host::Control* languageControl = nullptr;
// Runs parallel to langListOrder: the same index gives a name and its language number. Both
// outlive the dialog and are rebuilt the next time it is initialised.
std::vector<std::u16string> langList;
std::vector<int> langListOrder;

// The index is the text type, the value the dialog item of its check box, and -1 marks a type
// without one. The order is not regular: type 6 is item 9 and type 7 is item 8.
constexpr int kTypeItems[16] = {3, 4, 5, 6, -1, 7, 9, 8, 12, 18, -1, -1, 10, 11, -1, 19};

void FillLanguages() {
  // Has to come first, as the loop below reads the availability flags.
  checkAvailableDRSLanguages();
  langList.clear();
  langListOrder.clear();
  for (int n = 0; n < kTextLanguages; ++n) {
    if (!g_DRSLanguageAvailable[n]) continue;
    char16_t name[65] = {};
    // The name of language n is string 800 + n, so language 3 is string 803.
    UniLoadString(nullptr, unsigned(800 + n), name, 65);
    langList.emplace_back(name);
    langListOrder.push_back(n);
  }
  // Neighbours exchanged until a pass exchanges none.
  for (bool swapped = true; swapped;) {
    swapped = false;
    for (size_t i = 1; i < langList.size(); ++i)
      if (_Uni_strcoll(langList[i - 1].c_str(), langList[i].c_str()) > 0) {
        // Both lists are exchanged together, or a menu position would select the wrong language.
        // The comparison is strict: names that compare equal stay put, otherwise the passes would
        // never end.
        std::swap(langList[i - 1], langList[i]);
        std::swap(langListOrder[i - 1], langListOrder[i]);
        swapped = true;
      }
  }
  languageControl = GetDlgItem(texttypesDlg, kLanguagePopUp);
  if (!languageControl) return;
  languageControl->menu.clear();
  for (const std::u16string& name : langList) languageControl->menu.push_back(UnicodeToUTF8(name.c_str()));
  languageControl->minimum = 1;
  languageControl->maximum = int(langList.size());
  // Menu values count from 1. If the current language is not among those available, the menu shows
  // the first entry, but Language itself does not change until the user picks one.
  languageControl->value = 1;
  for (size_t i = 0; i < langListOrder.size(); ++i)
    if (langListOrder[i] == Language) languageControl->value = int(i) + 1;
  host::DialogChanged(languageControl->owner, nullptr);
}

void DrawTypes(host::Dialog* d) {
  host::Port* port = d->port;
  if (!port) return;
  host::Port* saved = GlobalDC;
  GlobalDC = port;
  port->SetBackColour(0xF6F5F4);
  port->EraseRect({0, 0, port->Width(), port->Height()});
  DrawDefaultBorder(texttypesDlg, 1);
  for (int item : {14, 21}) DrawFrame(texttypesDlg, item);
  for (int item : {15, 16}) DrawSepLine(texttypesDlg, item);
  DrawDialogBorder(texttypesDlg);
  GlobalDC = saved;
}

void TypesItem(int item) {
  const int type = TextTypeOfItem(item);
  if (type >= 0) {
    // The setting changes with the click itself. There is nothing to undo later, and closing the
    // dialog by cancel keeps it.
    ReadTextTypeT[type] = ReadTextTypeT[type] ? 0 : 1;
    if (host::Control* c = GetDlgItem(texttypesDlg, item)) {
      c->value = ReadTextTypeT[type];
      host::DialogChanged(c->owner, c);
    }
    return;
  }
  if ((item == kLanguagePopUp || item == 23) && languageControl) {
    // Turns the menu value, counted from 1, into an index. The range check matters when no
    // language is available: the value is then 1 and the list is empty, so nothing is set.
    const int at = languageControl->value - 1;
    if (at >= 0 && at < int(langListOrder.size())) instLang = Language = langListOrder[size_t(at)];
    return;
  }
  if (item == 22) {
    char16_t address[257] = {};
    UniLoadString(nullptr, kLanguagesPage, address, 257);
    if (!address[0]) return;
    // An opener set in PrefsLinks takes the place of the normal web page call.
    if (PrefsLinks().openWebPage) PrefsLinks().openWebPage(address);
    else OpenWebPage(address);
  }
}

}  // namespace

// ---- Zoom ----

bool ZoomDlgClicked(int code) {
  if (!zoomDlg) return false;
  switch (code) {
    // The preset codes only write a number into the field. The image is rescaled by code 10 alone,
    // so a preset still has to be confirmed.
    case 1: SetField(50); return true;
    case 6: SetField(scannedZoomToFit()); return true;
    case 8: SetField(100); return true;
    case 9: SetField(200); return true;
    case 11: SetField(25); return true;
    case 10: {
      int n = 0;
      // A number outside 1 to 999 is refused with a beep and not clamped: 1000 leaves the zoom as
      // it was, and the false answer is the same as for an unknown code.
      if (!FieldNumber(5, &n) || n < kLowestZoom || n > kHighestZoom) {
        BeepInvalidInput();
        return false;
      }
      scannedZoom = n;
      // The number and this flag are both set before ScaleScanned, which takes no arguments.
      scannedZoomFit = false;
      ScaleScanned();
      return true;
    }
    default: return false;
  }
}

// Applies the number in the field by sending code 10; nothing here closes the dialog, so several
// zooms can be tried in turn.
void ZoomDlgOK() {
  FieldToArrows();
  PassToWindowLayer(10);
}

void ZoomDlgCancel() {
  // The control pointers are cleared before the dialog is disposed of, so nothing called meanwhile
  // finds them pointing at controls that are gone. A zoom already applied is kept.
  zoomRoot = nullptr;
  updownControl = nullptr;
  CloseModelessDialog(&zoomDlg);
}

int ZoomDlgProc(host::Window* target, host::Event& e) {
  if (!target || !zoomDlg || target->Id() != zoomDlg) return host::kEventNotHandled;
  host::Dialog* d = DialogRecord(zoomDlg);
  if (!d) return host::kEventNotHandled;
  if (e.Class() == host::kWindowClass && e.Kind() == kDialogInitialise) {
    zoomRoot = SetEditTextControls(zoomDlg, kZoomItems);
    MouseDialog(zoomDlg);
    updownControl = GetDlgItem(zoomDlg, kZoomArrows);
    if (updownControl) {
      updownControl->minimum = kLowestZoom;
      updownControl->maximum = kHighestZoom;
      // The arrows are held to 1 to 999, while the field next to them shows the current zoom as it
      // is.
      updownControl->value = std::min(std::max(scannedZoom, kLowestZoom), kHighestZoom);
    }
    SetField(scannedZoom);
    SetControlFont(zoomDlg, kZoomField, 3, 1);
    FW_ShowWindow(zoomDlg);
    return 1;
  }
  if (e.Class() == host::kWindowClass && e.Kind() == host::kWindowUpdate) {
    DrawZoom(d);
    return host::kEventNoErr;
  }
  // Runs before the key is handled, so the arrows get the number as it stood before this key; a
  // digit now being typed is picked up by a later event.
  if (e.Class() == host::kKeyboardClass) FieldToArrows();
  // The arrows need the exact position of the click, which DialogEvent would reduce to item 10,
  // and the item action below ignores that number.
  if (e.Class() == host::kMouseClass && e.Kind() == host::kMouseDown && ArrowsClicked(e)) return host::kEventNoErr;
  DialogActions a;
  a.ok = ZoomDlgOK;
  a.cancel = ZoomDlgCancel;
  a.item = [](int item) {
    // Indexed by dialog item: items 3 to 7 send codes 1, 6, 9, 11 and 8, that is 50, fit, 200, 25
    // and 100. The leading zeros only fill the places of items 0 to 2, which the range test keeps
    // out.
    static const int kCodes[] = {0, 0, 0, 1, 6, 9, 11, 8};
    if (item >= 3 && item <= 7) {
      PassToWindowLayer(kCodes[item]);
      // Follows the click so that the arrows take up a number it has put into the field.
      FieldToArrows();
    }
  };
  a.key = ZoomKey;
  a.tabs = true;
  return DialogEvent(zoomDlg, e, a);
}

void OpenZoomDlg() {
  const DialogUse* use = DialogUseOf(kZoomDialog);
  if (use) OpenModelessDialog(&zoomDlg, kZoomDialog, use->events, ZoomDlgProc);
}

// ---- Text types ----

int TextTypeOfItem(int item) {
  for (int t = 0; t < 16; ++t)
    if (kTypeItems[t] == item) return t;
  // TypesItem relies on -1 for items such as 20, 22 and 23, which have no text type and are
  // handled further on.
  return -1;
}

int TextTypesLanguageCount() { return int(langList.size()); }
// Positions count from 0 in the sorted order of the menu; a position outside the list gives -1.
int TextTypesLanguageAt(int position) {
  return position >= 0 && position < int(langListOrder.size()) ? langListOrder[size_t(position)] : -1;
}

// Serves as both the OK and the cancel action, because TypesItem has stored each change already.
void TexttypesDlgOK() {
  typesRoot = nullptr;
  languageControl = nullptr;
  CloseModelessDialog(&texttypesDlg);
}

int TextTypesDlgProc(host::Window* target, host::Event& e) {
  if (!target || !texttypesDlg || target->Id() != texttypesDlg) return host::kEventNotHandled;
  host::Dialog* d = DialogRecord(texttypesDlg);
  if (!d) return host::kEventNotHandled;
  if (e.Class() == host::kWindowClass && e.Kind() == kDialogInitialise) {
    typesRoot = SetEditTextControls(texttypesDlg, kTextTypesDialog);
    MouseDialog(texttypesDlg);
    FillLanguages();
    for (int t = 0; t < 16; ++t)
      if (kTypeItems[t] > 0)
        if (host::Control* c = GetDlgItem(texttypesDlg, kTypeItems[t])) {
          c->value = ReadTextTypeT[t] ? 1 : 0;
          SetControlFont(texttypesDlg, kTypeItems[t], 3, 0);
        }
    SetControlFont(texttypesDlg, 22, 2, 1);
    SetStaticSize(texttypesDlg);
    host::DialogChanged(d, nullptr);
    FW_ShowWindow(texttypesDlg);
    return 1;
  }
  if (e.Class() == host::kWindowClass && e.Kind() == host::kWindowUpdate) {
    DrawTypes(d);
    return host::kEventNoErr;
  }
  DialogActions a;
  a.ok = TexttypesDlgOK;
  a.cancel = TexttypesDlgOK;
  a.item = TypesItem;
  return DialogEvent(texttypesDlg, e, a);
}

void OpenTextTypesDlg() {
  const DialogUse* use = DialogUseOf(kTextTypesDialog);
  if (use) OpenModelessDialog(&texttypesDlg, kTextTypesDialog, use->events, TextTypesDlgProc);
}
