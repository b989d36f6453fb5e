/*
 * Reads dialog descriptions from a tab-separated table, builds host::Dialog records from them and
 * carries out the calls that change, read and draw their items. A record hangs on its host window
 * as a property, so a dialog number leads through HostWindow to the record. The item calls mostly
 * go through Mine, which also wants the number to be held in one of the dialog globals; a new
 * dialog answers them once its number is stored there. Changes are written to items and controls
 * and reported through host::DialogChanged, while drawing goes to the shared port GlobalDC, which
 * must be put back after a swap. InstallDialogAlerts joins the key filter and the alert table to
 * the host.
 */
#include "platform/DialogKit.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "host/Alert.h"
#include "host/Events.h"
#include "host/Keys.h"
#include "Code/Unicode/Utils/UniString.h"
#include "host/Theme.h"
#include "platform/AlertText.h"
#include "platform/Fonts.h"
#include "platform/Gfx.h"
#include "platform/Msgs.h"
#include "platform/NullEvents.h"
#include "platform/Pointer.h"
#include "platform/TextBytes.h"
#include "platform/ResourceTable.h"
#include "platform/WindowLayer.h"

// Static storage starts these at 0, which is no dialog. oneOfMyDialogs compares a number with
// their current values, so a dialog added here must be added to its list too, or the item calls
// ignore it.
DialogRef saveDlg, openDlg, prefsDlg, listDlg, scanDlg, zoomDlg, keysigDlg, tupletDlg, mrestDlg,
    texteditDlg, timesigDlg, clefDlg, texttypesDlg, reverbDlg, instDlg, transposeDlg, instsetupDlg,
    chorddiagramDlg, fingeringDlg, addbarsDlg, symbolDlg, aboutDlg, dpiDlg, scannameDlg,
    progressDlg, readingDlg, warningDlg, macos9Dlg, pdfpasswordDlg;
// Values of the preferences icons, 64 slots for each of four panes, indexed pane * 64 + item. Icon
// 25 sits on pane 1 as item 3, so its value is in slot 67.
int16_t prefChecked[4 * 64];
// Controls are touched only for icons of this pane; for the other panes just the stored values
// change.
int currPrefsPane = 0;
// The offset from an item number in the icon table to one in the dialog: item n of the shown pane
// is dialog item origNPrefItems + n. It must match the number of items that stand before the
// pane's own.
int origNPrefItems = 0;
// Picks between the two font sets of DialogStyleOf, and between a line and a full box in
// DrawFrame.
bool usingSysX = true;
// SetTBStatus and Icon_SetShade both rely on the size of 32; change the three places together.
OWNTB mainTB[32], outputTB[32], scannedTB[32];
int mainTBn = 0, outputTBn = 0, scannedTBn = 0;
host::Control* currpageIcon = nullptr;
host::Control* numpagesIcon = nullptr;

namespace {

// The two values form the key under which a window keeps its record. Setting, reading and removing
// the property must use the same pair.
constexpr uint32_t kCreator = 0x746C6D72;  // 'tlmr'
constexpr uint32_t kDialogTag = 0x646C6F67;  // 'dlog'
// Tells static items that were moved out of sight from those in place. The table allows
// coordinates up to 4000 and MakeStaticTextControls adds 16384, so a left edge beyond 8192 can
// only come from such a move.
constexpr int kHiddenLeft = 8192;

platform::ResourceTable<DialogResource>& Table() {
  // Made on the first call, so the table does not depend on the order in which static objects of
  // other files are set up.
  static platform::ResourceTable<DialogResource> table("dialogs.tsv", ParseDialogResources);
  return table;
}

std::string Utf8(const char16_t* text) {
  std::string s;
  platform::Utf16ToBytes(text ? text : u"", platform::Utf16Length(text), &s);
  return s;
}

// Copies at most max - 1 units of `text` into out and terminates it.
void CopyOut(const std::u16string& text, char16_t* out, int max) {
  if (!out || max <= 0) return;
  // One unit is kept for the terminator: with max 256 at most 255 units are copied.
  size_t n = std::min(text.size(), size_t(max - 1));
  // A pair is not split: a lone high surrogate at the end is dropped.
  if (n > 0 && n < text.size() && text[n - 1] >= 0xD800 && text[n - 1] < 0xDC00) --n;
  for (size_t i = 0; i < n; ++i) out[i] = text[i];
  out[n] = 0;
}

host::PortRect Grow(host::PortRect r, int by) { return {r.left - by, r.top - by, r.right + by, r.bottom + by}; }

// These two references mark a control whose text the user edits. AppendItems gives 912 to an edit
// control that has none, so that it is recognised here.
bool IsEditControl(const host::Control* c) {
  return c && (c->reference == 272 || c->reference == 912);
}

// Goes by the record alone, without asking whether the number is in a dialog global.
host::Port* PortOf(DialogRef dialog) {
  host::Dialog* d = DialogRecord(dialog);
  return d ? d->port : nullptr;
}

void Redraw(host::Control* c) {
  if (c) host::DialogChanged(c->owner, c);
}

}  // namespace

// ---- Descriptions ----

bool ParseDialogResources(const std::string& text, const std::string& fileName,
                          std::map<int, DialogResource>* out, std::string* error) {
  // Filled apart from *out and moved there only at the end, so a table with an error leaves the
  // caller's descriptions as they were.
  std::map<int, DialogResource> table;
  int lineNo = 0;
  DialogResource* current = nullptr;
  // Writes the message with file and line and returns false, so a check can report and give up in
  // a single return.
  auto fail = [&](const std::string& what) {
    if (error) *error = fileName + ":" + std::to_string(lineNo) + ": " + what;
    return false;
  };
  const bool ok = platform::ForEachTableLine(text, [&](int at, const std::vector<std::string>& f) {
    lineNo = at;
    if (f[0] == "dialog") {
      if (f.size() != 8) return fail("a dialog line has 8 tab-separated fields");
      DialogResource r;
      if (!platform::FieldNumber(f[1], 128, 32767, &r.id)) return fail("bad dialog number \"" + f[1] + "\"");
      // An alert and a dialog may share a number (they were resources of
      // two kinds): the alert then moves to its own key.
      if (table.count(r.id) && (table[r.id].form == DialogForm::Alert) == (r.form == DialogForm::Alert))
        return fail("dialog " + f[1] + " given twice");
      if (table.count(r.id + kAlertKey)) return fail("dialog " + f[1] + " given twice");
      if (!platform::FieldNumber(f[2], 1, 4000, &r.width) || !platform::FieldNumber(f[3], 1, 4000, &r.height)) return fail("bad size");
      // A lone "-" stands for an empty title, as the field itself must be present.
      // BuildDialogRecord then leaves the window's title alone.
      r.title = f[4] == "-" ? "" : f[4];
      if (f[5] == "modal") r.form = DialogForm::Modal;
      else if (f[5] == "modeless") r.form = DialogForm::Modeless;
      else if (f[5] == "alert") r.form = DialogForm::Alert;
      else if (f[5] == "items") r.form = DialogForm::Items;
      else return fail("unknown form \"" + f[5] + "\"");
      // Only the range is checked here, because the item lines follow later; whether the items
      // exist is tested after the whole table is read.
      if (!platform::FieldNumber(f[6], 0, 255, &r.defaultItem) || !platform::FieldNumber(f[7], 0, 255, &r.cancelItem))
        return fail("bad default or cancel item");
      int key = r.id;
      if (table.count(r.id)) {
        if (r.form == DialogForm::Alert) {
          key = r.id + kAlertKey;
        } else {
          table[r.id + kAlertKey] = table[r.id];
          table.erase(r.id);
        }
      }
      table[key] = r;
      // The item lines that follow are added through this pointer. A std::map keeps the address of
      // an entry when others are inserted, so it stays good until the next dialog line sets it
      // anew.
      current = &table[key];
    } else if (f[0] == "item") {
      if (!current) return fail("an item before any dialog");
      if (f.size() != 7) return fail("an item line has 7 tab-separated fields");
      int n = 0;
      // Items are addressed by their position, so the written number has to equal it: after two
      // items only 3 is accepted. A gap would shift the numbers the code uses for the items behind
      // it.
      if (!platform::FieldNumber(f[1], 1, 255, &n) || n != int(current->items.size()) + 1)
        return fail("item numbers run from 1 without gaps");
      DialogItemResource it;
      if (!platform::FieldNumber(f[2], 0, 255, &it.kind) ||
          (it.kind != 4 && it.kind != 7 && it.kind != 8 && it.kind != 16))
        return fail("item kind is 4, 7, 8 or 16");
      std::vector<std::string> c = platform::SplitFields(f[3], ',');
      int v[4];
      if (c.size() != 4) return fail("a rectangle is LEFT,TOP,RIGHT,BOTTOM");
      for (int i = 0; i < 4; ++i)
        if (!platform::FieldNumber(c[size_t(i)], 0, 4000, &v[i])) return fail("bad rectangle \"" + f[3] + "\"");
      it.rect = {v[0], v[1], v[2], v[3]};
      // The lower bound of 0 was checked with the numbers themselves. Edges may coincide, so an
      // item without width or height is accepted.
      if (v[2] < v[0] || v[3] < v[1] || v[2] > current->width || v[3] > current->height)
        return fail("item " + f[1] + " lies outside its dialog");
      static const struct {
        const char* name;
        host::ControlType type;
      } kControls[] = {{"button", host::ControlType::PushButton}, {"check", host::ControlType::CheckBox},
                       {"radio", host::ControlType::Radio},       {"edit", host::ControlType::EditText},
                       {"static", host::ControlType::StaticText}, {"list", host::ControlType::List},
                       {"popup", host::ControlType::PopUp},       {"user", host::ControlType::UserItem},
                       {"-", host::ControlType::None}};
      bool known = false;
      for (const auto& k : kControls)
        if (f[4] == k.name) {
          it.control = k.type;
          known = true;
        }
      if (!known) return fail("unknown control \"" + f[4] + "\"");
      // AppendItems decides by the control type alone whether to make a control. Tying the kind to
      // it here guarantees that items of kind 4 and 7 get one and items of kind 8 and 16 do not.
      bool controlKind = it.kind == 4 || it.kind == 7;
      if (controlKind != (it.control != host::ControlType::None))
        return fail("kinds 4 and 7 name a control, kinds 8 and 16 take -");
      // Zero is allowed and means no reference; for an edit control AppendItems replaces it.
      int ref = 0;
      if (!platform::FieldNumber(f[5], 0, 65535, &ref)) return fail("bad reference \"" + f[5] + "\"");
      it.reference = uint32_t(ref);
      it.text = f[6];
      current->items.push_back(it);
    } else {
      return fail("a line starts with dialog or item");
    }
    return true;
  });
  if (!ok) return false;
  // Runs after all lines, since a dialog line names its default and cancel items before they are
  // read. A value of 0 passes and means there is none.
  for (const auto& entry : table) {
    const DialogResource& r = entry.second;
    if (r.defaultItem > int(r.items.size()) || r.cancelItem > int(r.items.size())) {
      lineNo = 0;
      return fail("dialog " + std::to_string(r.id) + ": default or cancel item it does not have");
    }
  }
  *out = std::move(table);
  return true;
}

bool LoadDialogResources(const std::string& path, std::string* error) { return Table().Load(path, error); }

const DialogResource* FindDialogResource(int id) { return Table().Find(id); }

const DialogResource* FindAlertResource(int id) {
  // The alert key is asked first, because an alert that shares its number with a dialog is stored
  // there. Under the plain number only an entry of alert form counts, so a dialog of that number
  // is never handed out as an alert.
  if (const DialogResource* r = Table().Find(id + kAlertKey)) return r;
  const DialogResource* r = Table().Find(id);
  return r && r->form == DialogForm::Alert ? r : nullptr;
}

host::Dialog* DialogRecord(DialogRef dialog) {
  host::Window* w = HostWindow(dialog);
  if (!w) return nullptr;
  auto* d = static_cast<host::Dialog*>(w->GetProperty(kCreator, kDialogTag));
  // The property is a bare pointer and may outlast its record. The host is therefore asked whether
  // the record still exists before it is handed out.
  return host::DialogExists(d) ? d : nullptr;
}

namespace {

// Adds to whatever items the dialog already has, so numbers run on: with five items present, the
// first new one is item 6. The dialog owns the controls made here, and the item only points to its
// control.
void AppendItems(host::Dialog* d, const DialogResource& r) {
  for (const DialogItemResource& ir : r.items) {
    host::DialogItem item;
    item.kind = ir.kind;
    item.rect = ir.rect;
    item.text = ir.text;
    if (ir.control != host::ControlType::None) {
      item.control = d->MakeControl(ir.control, ir.rect);
      item.control->reference = ir.reference;
      // The text is kept in the item and in the control. Which of the two later calls read depends
      // on the item kind, so both start out equal.
      item.control->text = ir.text;
      if (ir.control == host::ControlType::EditText && !ir.reference) item.control->reference = 912;
    }
    d->items.push_back(item);
  }
}

}  // namespace

// Builds the record of a dialog window from its description (called by the
// window wrapper when it makes a dialog).
host::Dialog* BuildDialogRecord(int dialogWindow, int resourceId, bool alert) {
  const DialogResource* r = alert ? FindAlertResource(resourceId) : FindDialogResource(resourceId);
  host::Window* w = HostWindow(dialogWindow);
  // Checked before the record is made, so a missing description or window leaves nothing behind to
  // dispose of.
  if (!r || !w) return nullptr;
  host::Dialog* d = host::NewDialogRecord();
  d->id = r->id;
  d->title = r->title;
  d->width = r->width;
  d->height = r->height;
  // Alerts and bare item lists count as modal too; only the modeless form does not.
  d->modal = r->form != DialogForm::Modeless;
  d->defaultItem = r->defaultItem;
  d->cancelItem = r->cancelItem;
  d->window = dialogWindow;
  // The port belongs to the window and is only borrowed, so the record must not be used for
  // drawing once the window is gone.
  d->port = &w->ThePort();
  AppendItems(d, *r);
  // From here on DialogRecord finds the record through the window number.
  w->SetProperty(kCreator, kDialogTag, d);
  if (!r->title.empty()) w->SetTitle(r->title);
  // Told last, when the items, port and property are in place and the backend can look at a
  // finished dialog.
  if (host::DialogBackend* b = host::TheDialogBackend()) b->Created(d);
  return d;
}

void DisposeDialogRecordOf(int dialogWindow) {
  host::Window* w = HostWindow(dialogWindow);
  // The window must still exist when this is called: without it the property cannot be reached and
  // the record is not disposed of.
  if (!w) return;
  auto* d = static_cast<host::Dialog*>(w->GetProperty(kCreator, kDialogTag));
  // Removed before the record is destroyed, so that no lookup through the window meets a pointer
  // to freed memory.
  w->RemoveProperty(kCreator, kDialogTag);
  host::DisposeDialogRecord(d);
}

// ---- Membership ----

bool oneOfMyDialogs(DialogRef d) {
  // Globals of dialogs not created yet hold 0 or a placeholder up to 9. Without this test the
  // number 0 would match the first of them and pass for a dialog.
  if (d <= 9) return false;
  const DialogRef all[] = {saveDlg,     openDlg,     prefsDlg,     listDlg,        scanDlg,
                           zoomDlg,     keysigDlg,   tupletDlg,    mrestDlg,       texteditDlg,
                           timesigDlg,  clefDlg,     texttypesDlg, reverbDlg,      instDlg,
                           transposeDlg, instsetupDlg, chorddiagramDlg, fingeringDlg, addbarsDlg,
                           symbolDlg,   aboutDlg,    dpiDlg,       scannameDlg,    progressDlg,
                           readingDlg,  warningDlg,  macos9Dlg,    pdfpasswordDlg};
  for (DialogRef x : all)
    if (x == d) return true;
  return false;
}

bool oneOfMyWindows(WindowRef w) {
  if (w <= 9) return false;
  // A window with a dialog record is judged by the dialog list alone; the list of plain windows
  // below is for the rest.
  if (DialogRecord(w)) return oneOfMyDialogs(w);
  const WindowRef all[] = {scannedWin, outputWin,     outimageWin, mainWin,    outputBar,  scannedBar,
                           viewpagesPane, paletteWin, detailWin};
  for (WindowRef x : all)
    if (x == w) return true;
  return false;
}

bool oneOfMyModelessDialogs(WindowRef w) {
  if (w <= 9 || !DialogRecord(w)) return false;
  // Membership is fixed by this list; the modal flag of the record is not asked. A new modeless
  // dialog must be entered here as well as in oneOfMyDialogs.
  const DialogRef all[] = {prefsDlg,     listDlg,      scanDlg,         zoomDlg,      keysigDlg,
                           tupletDlg,    mrestDlg,     texteditDlg,     timesigDlg,   clefDlg,
                           texttypesDlg, reverbDlg,    instDlg,         transposeDlg, instsetupDlg,
                           chorddiagramDlg, fingeringDlg, addbarsDlg,  symbolDlg};
  for (DialogRef x : all)
    if (x == w) return true;
  return false;
}

// ---- Item calls ----

namespace {
// The gate of the item calls: the number must be in a dialog global and its record must exist.
// Otherwise the result is null and the calls do nothing or return their neutral value.
host::Dialog* Mine(DialogRef dialog) { return oneOfMyDialogs(dialog) ? DialogRecord(dialog) : nullptr; }
host::DialogItem* ItemOf(DialogRef dialog, int item) {
  host::Dialog* d = Mine(dialog);
  return d ? d->Item(item) : nullptr;
}
void SetValue(host::Control* c, int value) {
  if (!c) return;
  c->value = value;
  Redraw(c);
}
}  // namespace

// Null also for an item that has no control. The setters here accept a null control, so the result
// can be passed on untested.
host::Control* GetDlgItem(DialogRef dialog, int item) {
  host::DialogItem* it = ItemOf(dialog, item);
  return it ? it->control : nullptr;
}

void CheckRadioButton(DialogRef dialog, int first, int last, int chosen) {
  // Walks the whole range so that at most one button stays on. For items 4 to 6 with 5 chosen the
  // values become 0, 1, 0; a choice outside the range clears them all.
  for (int i = first; i <= last; ++i) SetValue(GetDlgItem(dialog, i), i == chosen ? 1 : 0);
}

void CheckButton(DialogRef dialog, int item, bool on) { SetValue(GetDlgItem(dialog, item), on ? 1 : 0); }

void ToggleCheck(DialogRef dialog, int item) {
  host::Control* c = GetDlgItem(dialog, item);
  // Any value other than 0 counts as on, so a box showing 2, as Icon_SetSelect may set it, goes to
  // 0 and not to 1.
  if (c) SetValue(c, c->value == 0 ? 1 : 0);
}

int IsDlgButtonChecked(DialogRef dialog, int item) {
  host::Control* c = GetDlgItem(dialog, item);
  return c && c->value != 0 ? 1 : 0;
}

void GetDialogItemRect(DialogRef dialog, int item, Rect* out) {
  host::DialogItem* it = ItemOf(dialog, item);
  // Leaves *out untouched when the dialog or item is not found, so the caller should give it a
  // value beforehand.
  if (it && out) *out = ToRect(it->rect);
}

void _EnableControl(host::Control* c) {
  if (!c) return;
  // The highlight and the active flag change together, 0 with true and 255 with false.
  // DrawTextBorder and DrawDefaultBorder look at the first, DialogTab and the list drawing at the
  // second, so setting just one would make them disagree.
  c->highlight = 0;
  c->active = true;
  Redraw(c);
}
void _DisableControl(host::Control* c) {
  if (!c) return;
  c->highlight = 255;
  c->active = false;
  Redraw(c);
}
void EnableControlYesNo(host::Control* c, bool yes) { yes ? _EnableControl(c) : _DisableControl(c); }

void ActivateAllItems(DialogRef dialog) {
  if (host::Dialog* d = Mine(dialog))
    for (host::DialogItem& it : d->items)
      if (it.kind & host::kItemControl) _EnableControl(it.control);
}
void DeactivateAllItems(DialogRef dialog) {
  if (host::Dialog* d = Mine(dialog))
    for (host::DialogItem& it : d->items)
      if (it.kind & host::kItemControl) _DisableControl(it.control);
}

void DarkDialogColor() {
  if (GlobalDC) GlobalDC->SetBackColour(host::Rgb(0xDDDDDD));
}

// ---- Icon calls ----

int GetPrefsIcon(int icon, int* pane, int* kind) {
  // Each row holds icon, pane, item and kind. Kind 0 has a number in prefChecked and kind 3 a text
  // in g_PrefTexts; for the others the select calls do nothing. Icon 25 gives pane 1, item 3, kind
  // 0.
  static const int kMap[][4] = {
      {16, 0, 2, 0},  {38, 0, 4, 0},  {22, 0, 5, 0},  {23, 0, 6, 0}, {24, 0, 7, 0}, {20, 0, 8, 0},
      {39, 0, 11, 1}, {1, 1, 2, 0},   {25, 1, 3, 0},  {18, 1, 4, 0}, {2, 1, 5, 0},  {40, 1, 6, 4},
      {35, 1, 7, 0},  {19, 1, 8, 0},  {41, 1, 11, 0}, {5, 2, 2, 0},  {27, 2, 4, 0}, {28, 2, 5, 0},
      {36, 2, 7, 0},  {31, 3, 2, 0},  {33, 3, 4, 0},  {34, 3, 5, 0}, {37, 3, 10, 3},
      {32, 0, 3, 0},  {21, 1, 9, 0},  {4, 2, 3, 0},   {30, 3, 3, 0}};
  for (const auto& m : kMap)
    if (m[0] == icon) {
      if (pane) *pane = m[1];
      if (kind) *kind = m[3];
      return m[2];
    }
  // An unknown icon gets -1 for pane and kind as well. Callers test the kind before they form pane
  // * 64 + item, which keeps the -1 from becoming an index.
  if (pane) *pane = -1;
  if (kind) *kind = -1;
  return -1;
}

namespace {
const char16_t kTextFieldMessage[] = u"Icon_SetSelect() - cannot update text field with an integer value";
}

int Icon_GetSelect(WindowRef window, int icon) {
  if (window != prefsDlg || window <= 9) return 0;
  int pane, kind;
  int item = GetPrefsIcon(icon, &pane, &kind);
  // Read from the stored values and not from the control, so it also works for panes that are not
  // shown. A control changed directly, as by CheckButton, does not alter the stored value.
  if (kind == 0) return prefChecked[pane * 64 + item];
  if (kind == 3) Error_Report(0, kTextFieldMessage);
  return 0;
}

void Icon_SetSelect(WindowRef window, int icon, int value) {
  if (window != prefsDlg || !oneOfMyDialogs(window)) return;
  int pane, kind;
  int item = GetPrefsIcon(icon, &pane, &kind);
  if (kind == 3) {
    Error_Report(0, kTextFieldMessage);
    return;
  }
  if (kind != 0) return;
  prefChecked[pane * 64 + item] = int16_t(value);
  if (pane == currPrefsPane) {
    // The full value is stored, but the control shows only a mark: 2 for item 2 of a pane, 1 for
    // other items. A value of 5 on item 4 is stored as 5 and shown as 1.
    int shown = item == 2 ? (value ? 2 : 0) : (value ? 1 : 0);
    SetValue(GetDlgItem(window, origNPrefItems + item), shown);
  }
}

void Icon_Select(WindowRef w, int icon) { Icon_SetSelect(w, icon, 1); }
void Icon_Deselect(WindowRef w, int icon) { Icon_SetSelect(w, icon, 0); }

// May stay null; SetTBStatus then changes the state without drawing.
void (*g_RedrawTBButton)(OWNTB* bar, int index) = nullptr;

void SetTBStatus(OWNTB* bar, int index, bool grey) {
  if (!bar || index < 0 || index >= 32) return;
  // Nothing happens when the button is already as wanted. That saves a redraw and leaves a state
  // other than 3 untouched when the button is merely asked to be not grey.
  if ((bar[index].state == 3) == grey) return;
  // The state before greying is not remembered: a button that is released always comes back with
  // 0.
  bar[index].state = grey ? 3 : 0;
  if (g_RedrawTBButton) g_RedrawTBButton(bar, index);
}

void Icon_SetShade(WindowRef window, int icon, bool shaded) {
  if (window < 10) return;
  OWNTB* bar = nullptr;
  int count = 0;
  if (window == mainWin) bar = mainTB, count = mainTBn;
  else if (window == outputBar) bar = outputTB, count = outputTBn;
  else if (window == scannedBar) bar = scannedTB, count = scannedTBn;
  if (bar) {
    // Only the first button with this command is changed.
    for (int i = 0; i < count && i < 32; ++i)
      if (bar[i].command == icon) {
        SetTBStatus(bar, i, shaded);
        break;
      }
    // A bar window is finished here even if no button carries the command.
    return;
  }
  if (window == prefsDlg && oneOfMyDialogs(window)) {
    int pane, kind;
    int item = GetPrefsIcon(icon, &pane, &kind);
    // Shading is not stored anywhere, unlike the values. It reaches only controls of the pane on
    // display, so a pane's shading has to be set while that pane is shown.
    if (item >= 0 && pane == currPrefsPane)
      EnableControlYesNo(GetDlgItem(window, origNPrefItems + item), !shaded);
  }
}
void Icon_Shade(WindowRef w, int icon) { Icon_SetShade(w, icon, true); }
void Icon_Unshade(WindowRef w, int icon) { Icon_SetShade(w, icon, false); }

host::Control* IconToChild(WindowRef window, int icon) {
  if (window < 10 || window != outputBar) return nullptr;
  if (icon == 11) return currpageIcon;
  if (icon == 10) return numpagesIcon;
  return nullptr;
}

namespace {
// The preferences dialog's text items of every pane, so that a text typed
// on a pane that is no longer shown is still read.
std::u16string g_PrefTexts[4 * 64];
// The table index of a text item of the preferences dialog, or -1.
int PrefTextIndex(WindowRef window, int icon, bool* shown) {
  // Returns -1 for other windows, icons that are not text and unknown icons. *shown is written
  // only on success, hence the callers start it as false.
  if (window != prefsDlg || !oneOfMyDialogs(window)) return -1;
  int pane, kind;
  const int item = GetPrefsIcon(icon, &pane, &kind);
  if (kind != 3 || pane < 0 || item < 0) return -1;
  *shown = pane == currPrefsPane;
  return pane * 64 + item;
}
}  // namespace

void Icon_SetText(WindowRef window, int icon, const char16_t* text) {
  if (window < 10) return;
  bool shown = false;
  if (int at = PrefTextIndex(window, icon, &shown); at >= 0) {
    // Stored first for any pane, then copied to the dialog when the pane is shown. Icon 37 is item
    // 10 of pane 3 and has index 202; 202 % 64 gives back item 10.
    g_PrefTexts[at] = text ? text : u"";
    if (shown) UniSetDlgItemText(window, origNPrefItems + at % 64, g_PrefTexts[at].c_str());
    return;
  }
  if (window == zoomDlg) {
    if (icon == 5) UniSetDlgItemText(window, 8, text);
  } else if (window == outputBar || window == outputWin) {
    // A call for the output window is also sent to the output bar, because IconToChild knows these
    // two icons for the bar only.
    SetControlText(IconToChild(outputBar, icon), text);
  }
}

void Icon_SetInteger(WindowRef window, int icon, int n) {
  // Sixteen bytes hold the longest 32-bit number, "-2147483648", with its terminator. The result
  // is plain ASCII, so each byte can be widened to one unit.
  char buf[16];
  std::snprintf(buf, sizeof buf, "%d", n);
  std::u16string t(buf, buf + std::strlen(buf));
  Icon_SetText(window, icon, t.c_str());
}

void Icon_GetText(WindowRef window, int icon, char16_t* out) {
  // No size is passed, so the buffer must have room for 256 units. It is emptied first and stays
  // empty when the icon is not found.
  if (!out) return;
  out[0] = 0;
  if (window < 10) return;
  bool shown = false;
  if (int at = PrefTextIndex(window, icon, &shown); at >= 0) {
    // On the shown pane the user may have typed, so the dialog's own text counts. For the others
    // the stored text is used, which only Icon_SetText writes.
    if (shown) UniGetDlgItemText(window, origNPrefItems + at % 64, out, 256);
    else Uni_strlcpy(out, g_PrefTexts[at].c_str(), 256);
    return;
  }
  if (window == zoomDlg) {
    if (icon == 5) UniGetDlgItemText(window, 8, out, 256);
  } else if (window == outputBar || window == outputWin) {
    GetControlText(IconToChild(outputBar, icon), out, 256);
  }
}

int Icon_GetInteger(WindowRef window, int icon) {
  char16_t t[256];
  Icon_GetText(window, icon, t);
  // A text without a leading number, the empty one included, gives 0, so the caller cannot tell it
  // from a written 0.
  return std::atoi(Utf8(t).c_str());
}

double Icon_GetDouble(WindowRef window, int icon) {
  char16_t t[256];
  Icon_GetText(window, icon, t);
  // Reading stops at the first character that is not part of the number, and a text without one
  // gives 0.
  return std::strtod(Utf8(t).c_str(), nullptr);
}

// ---- Text ----

uint32_t TagName(const host::Control* c) {
  // The references 272 and 288 mark texts kept as bytes and 912 a string object. SetControlText
  // cuts every text except those of 912.
  if (!c) return 0;
  if (c->reference == 272 || c->reference == 288) return kTagText;
  if (c->reference == 912) return kTagCFString;
  return 0;
}

// Like TagName but for editable controls only: a static text with reference 288 gives 0 here.
int PartName(const host::Control* c) { return c && (c->reference == 272 || c->reference == 912) ? 5 : 0; }

void SetControlText(host::Control* c, const char16_t* text) {
  if (!c) return;
  std::string bytes = Utf8(text);
  // Byte-kept texts are cut at 511 bytes, never inside a character.
  if (TagName(c) != kTagCFString) platform::CutUtf8(&bytes, 511);
  c->text = bytes;
  Redraw(c);
}

void SetControlText(host::Control* c, const unsigned char* pascalText) {
  if (!c || !pascalText) return;
  // The first byte is the length and the text follows without a terminator, so it holds at most
  // 255 bytes. They are copied unchanged.
  c->text.assign(reinterpret_cast<const char*>(pascalText + 1), pascalText[0]);
  Redraw(c);
}

void GetControlText(host::Control* c, char16_t* out, int max) {
  // Emptied before the control is tested, so a missing control reads as an empty text.
  if (out && max > 0) out[0] = 0;
  if (!c) return;
  CopyOut(platform::BytesToUtf16(c->text), out, max);
}

namespace {

// A hidden static item names its control by the control's number among the
// dialog's controls (+1), which survives any pointer size.
host::Control* NamedControl(host::Dialog* d, const std::string& text) {
  long n = std::strtol(text.c_str(), nullptr, 10);
  // Counting starts at 1, so "3" means d->controls[2]. A text that is no number reads as 0 and is
  // refused here. The number stays right only while no control before it leaves the list.
  if (n <= 0 || n > long(d->controls.size())) return nullptr;
  return d->controls[size_t(n - 1)].get();
}

}  // namespace

void UniSetDlgItemText(DialogRef dialog, int item, const char16_t* text) {
  host::Dialog* d = Mine(dialog);
  host::DialogItem* it = d ? d->Item(item) : nullptr;
  if (!it) return;
  // The text of a moved static item is the number of its control and must not be overwritten; the
  // new text goes to that control instead.
  if (it->rect.left > kHiddenLeft) {
    if (host::Control* c = NamedControl(d, it->text)) SetControlText(c, text);
    return;
  }
  // For this kind the control alone holds the text, and UniGetDlgItemText reads it there. The
  // item's own text stays as it was.
  if (it->kind == host::kItemResControl) {
    SetControlText(it->control, text);
    return;
  }
  std::string bytes = Utf8(text);
  // Other items keep at most 255 bytes. The cut text goes to the item and to its control, if it
  // has one, so that both agree.
  platform::CutUtf8(&bytes, 255);
  it->text = bytes;
  if (it->control) {
    it->control->text = bytes;
    Redraw(it->control);
  } else {
    host::DialogChanged(d, nullptr);
  }
}

void UniGetDlgItemText(DialogRef dialog, int item, char16_t* out, int max) {
  host::Dialog* d = Mine(dialog);
  if (!d) return;
  // Done after the dialog test: with an unknown dialog the buffer is left as it was, with a
  // missing item it comes back empty.
  if (out && max > 0) out[0] = 0;
  host::DialogItem* it = d->Item(item);
  if (!it) return;
  if (it->kind == host::kItemResControl) {
    GetControlText(it->control, out, max);
    return;
  }
  CopyOut(platform::BytesToUtf16(it->text), out, max);
}

void MakeStaticTextControls(DialogRef dialog) {
  host::Dialog* d = Mine(dialog);
  if (!d) return;
  for (int i = 1; i <= d->ItemCount(); ++i) {
    host::DialogItem* it = d->Item(i);
    // Items already moved are passed over, so a second call makes no second control for them.
    if (!(it->kind & host::kItemStatic) || it->rect.left > kHiddenLeft) continue;
    // Made while the item still has its visible rectangle, which the control takes over before the
    // item is moved away.
    host::Control* c = d->MakeControl(host::ControlType::StaticText, it->rect);
    c->reference = 288;
    c->text = it->text;
    int width = it->rect.right - it->rect.left;
    // An item at left 20 goes to 16404, beyond kHiddenLeft, which is how UniSetDlgItemText knows
    // it later. The right edge follows so that the width is kept.
    it->rect.left += 16384;
    it->rect.right = it->rect.left + width;
    // The control just made is the last in the list, so the size of the list is its number counted
    // from 1, as NamedControl expects.
    it->text = std::to_string(d->controls.size());
    host::DialogChanged(d, c);
  }
}

void SetStaticSize(DialogRef dialog) {
  host::Dialog* d = Mine(dialog);
  if (!d) return;
  // Must come before the loop, as the widths are measured in the current font.
  SetFont(0);
  for (host::DialogItem& it : d->items) {
    if (!(it.kind & host::kItemStatic) || it.rect.left > kHiddenLeft) continue;
    std::u16string t = platform::BytesToUtf16(it.text);
    // Only the right edge moves; the extra pixel leaves room beyond the measured width.
    it.rect.right = it.rect.left + UniGetTextExtentPoint32(nullptr, t.c_str(), int(t.size()), nullptr) + 1;
  }
  host::DialogChanged(d, nullptr);
}

void DrawOwnStaticControl(host::Control* c) {
  if (!c || !c->owner || !c->owner->port) return;
  char16_t text[256];
  GetControlText(c, text, 255);
  // The drawing calls work on GlobalDC, so it points to the control's own port for a while. The
  // tests that can return early stand above the swap, so it is put back on every path.
  host::Port* saved = GlobalDC;
  GlobalDC = c->owner->port;
  SetFont(int(c->reference & 0xFFFF));
  int width = UniGetTextExtentPoint32(nullptr, text, 0, nullptr);
  // The reference packs two values: the low 16 bits are the font style and the high 16 the
  // alignment. 0x00010002 is style 2 in the centred case, 0xFFFF in the high half takes the right
  // edge, and other values start at the left.
  unsigned align = c->reference >> 16;
  int x = c->bounds.left;
  if (align == 0xFFFF) x = c->bounds.right - width;
  else if (align == 1) x = c->bounds.left + (c->bounds.right - c->bounds.left - width) / 2;
  // Black in the front window of the program in front, grey otherwise.
  bool front = FW_findFrontNonFloatWindow() == c->owner->window && host::IsFrontProcess();
  GlobalDC->SetForeColour(front ? 0x000000 : 0x777777);
  Font_TextOut(x, c->bounds.bottom - 2, text);
  GlobalDC = saved;
}

host::Control* SetEditTextControls(DialogRef dialog, int itemListId) {
  host::Dialog* d = Mine(dialog);
  // Works once per dialog: with a root in place a second call returns null and changes nothing.
  if (!d || d->hasRoot) return nullptr;
  const DialogResource* list = FindDialogResource(itemListId);
  std::vector<host::PortRect> kept;
  // Bounds are noted by position before the items go. Items of another kind or without a control
  // get an empty rectangle, which keeps the numbering aligned.
  for (host::DialogItem& it : d->items)
    kept.push_back(it.kind == host::kItemResControl && it.control ? it.control->bounds : host::PortRect{});
  // Only the items go; their controls stay in d->controls. The list named by itemListId has to
  // exist in the table, since the old items are dropped in either case.
  d->items.clear();
  host::Control* root = d->MakeControl(host::ControlType::UserItem, {0, 0, d->width, d->height});
  d->hasRoot = true;
  if (list) AppendItems(d, *list);
  // Controls other than edit fields return to where they stood, matched by item position, so the
  // new list must keep the order of the old one. Edit fields take the place given by the new list.
  for (size_t i = 0; i < d->items.size() && i < kept.size(); ++i) {
    host::DialogItem& it = d->items[i];
    if (it.kind == host::kItemResControl && it.control && !IsEditControl(it.control) && !kept[i].Empty())
      it.control->bounds = kept[i];
  }
  EmbedEditTextControls(dialog, root);
  host::DialogChanged(d, nullptr);
  return root;
}

bool AppendDialogItemList(DialogRef dialog, int itemListId) {
  host::Dialog* d = Mine(dialog);
  const DialogResource* list = d ? FindDialogResource(itemListId) : nullptr;
  if (!list) return false;
  AppendItems(d, *list);
  host::DialogChanged(d, nullptr);
  return true;
}

void ShortenDialogItems(DialogRef dialog, int count) {
  host::Dialog* d = Mine(dialog);
  // A count equal to or above the present number changes nothing; 0 removes every item.
  if (!d || count < 0 || count >= d->ItemCount()) return;
  // Collected before the items are cut off, since afterwards nothing links the removed items to
  // their controls.
  std::vector<host::Control*> gone;
  for (size_t i = size_t(count); i < d->items.size(); ++i)
    if (d->items[i].control) gone.push_back(d->items[i].control);
  d->items.resize(size_t(count));
  // The focus is a bare pointer, so it is cleared before its control is destroyed below.
  if (std::find(gone.begin(), gone.end(), d->focus) != gone.end()) d->focus = nullptr;
  auto& owned = d->controls;
  // This destroys the controls, so pointers got earlier from GetDlgItem for these items are no
  // longer valid. Controls without an item, such as the root, stay.
  owned.erase(std::remove_if(owned.begin(), owned.end(),
                             [&](const std::unique_ptr<host::Control>& c) {
                               return std::find(gone.begin(), gone.end(), c.get()) != gone.end();
                             }),
              owned.end());
  host::DialogChanged(d, nullptr);
}

void EmbedEditTextControls(DialogRef dialog, host::Control* root) {
  host::Dialog* d = Mine(dialog);
  if (!d || !root) return;
  bool first = true;
  for (host::DialogItem& it : d->items) {
    if (it.kind != host::kItemResControl || !IsEditControl(it.control)) continue;
    it.control->embedded = true;
    // The first edit field takes the focus; the later ones are only marked as embedded.
    if (first) d->focus = it.control;
    first = false;
  }
}

void SelectEditText(DialogRef dialog, int item, int start, int end) {
  host::Dialog* d = Mine(dialog);
  host::DialogItem* it = d ? d->Item(item) : nullptr;
  if (!it) return;
  host::Control* c = it->control;
  if (it->kind == host::kItemEdit || (it->kind == host::kItemResControl && c)) {
    if (c) {
      // The selection belongs to the field with the focus, so selecting text moves the focus there
      // too. An item without a control is left alone.
      d->focus = c;
      c->selStart = int16_t(start);
      c->selEnd = int16_t(end);
      Redraw(c);
    }
  }
}

// ---- Fonts ----

DialogStyle DialogStyleOf(int style, bool forControl) {
  const bool x = usingSysX;
  switch (style) {
    case 1: return x ? DialogStyle{"Lucida Grande", 13, kFontBold} : DialogStyle{"Geneva", 12, kFontBold};
    case 2: return x ? DialogStyle{"Lucida Grande", 11, 0} : DialogStyle{"Geneva", 10, kFontBold};
    case 3: return x ? DialogStyle{"Lucida Grande", 10, 0} : DialogStyle{"Geneva", 10, 0};
    case 4: return DialogStyle{"Geneva", 10, kFontItalic};
    case 16: return DialogStyle{"Times", 15, 0};
    case 17: return DialogStyle{"Times", 15, kFontBold};
    default: break;
  }
  // Styles 32 to 36 exist for controls only. Style 32 gives Times 15 through SetControlFont, while
  // through SetFont it falls to the default, as does style 0.
  if (forControl) {
    switch (style) {
      case 32: return DialogStyle{"Times", 15, 0};
      case 33: return DialogStyle{"Times", 15, kFontBold};
      case 34: return DialogStyle{"Times", 13, kFontBold};
      case 35: return DialogStyle{"Times", 13, 0};
      case 36: return DialogStyle{"Times", 13, kFontItalic};
      default: break;
    }
  }
  return x ? DialogStyle{"Lucida Grande", 13, 0} : DialogStyle{"Geneva", 12, 0};
}

namespace {
int16_t FamilyOf(const char* name) {
  // A length byte followed by the name, so a name may have at most 63 bytes. It is not checked;
  // the longest family in DialogStyleOf has 13.
  unsigned char p[64];
  size_t n = std::strlen(name);
  p[0] = uint8_t(n);
  std::memcpy(p + 1, name, n);
  return GetFontFromPString(p);
}
}  // namespace

int SetControlFont(host::Control* c, int style, int justification) {
  if (!c) return 0;
  DialogStyle s = DialogStyleOf(style, true);
  // A family the font set cannot find sets nothing.
  if (FamilyOf(s.family) == kInvalidFontFamily) {
    // With the flags at 0 the font fields keep their old values. The return value is 0 on both
    // paths, so only the flags show whether a font was set.
    c->fontFlags = 0;
    return 0;
  }
  c->fontName = s.family;
  c->fontSize = s.size;
  c->fontFace = s.face;
  c->justification = justification;
  c->fontFlags = 0x47;
  Redraw(c);
  return 0;
}

int SetControlFont(DialogRef dialog, int item, int style, int justification) {
  return SetControlFont(GetDlgItem(dialog, item), style, justification);
}

void SetFont(int style) {
  DialogStyle s = DialogStyleOf(style, false);
  Font_SetFont(FamilyOf(s.family), s.face, s.size);
}

// ---- Theme drawing ----

namespace {

void Frame(const host::PortRect& r, host::Rgb colour, int pen = 1) {
  if (!GlobalDC || r.Empty()) return;
  // The pen and colour belong to the shared port and are put back below, so a frame does not
  // change how the caller goes on drawing.
  host::PenState saved = GlobalDC->Pen();
  host::Rgb fore = GlobalDC->ForeColour();
  GlobalDC->SetPenSize(pen);
  GlobalDC->SetForeColour(colour);
  GlobalDC->FrameRect(r);
  GlobalDC->SetForeColour(fore);
  GlobalDC->SetPen(saved);
}

host::PortRect ItemRect(DialogRef dialog, int item) {
  host::DialogItem* it = ItemOf(dialog, item);
  // A missing item gives an empty rectangle, for which Frame and Separator draw nothing.
  return it ? it->rect : host::PortRect{};
}

void Separator(const host::PortRect& r) {
  if (!GlobalDC || r.Empty()) return;
  host::Rgb fore = GlobalDC->ForeColour();
  GlobalDC->SetForeColour(0x999999);
  // A grey line with a white one directly below it. Only the top edge of the rectangle counts; its
  // height has no effect.
  GlobalDC->PaintRect({r.left, r.top, r.right, r.top + 1});
  GlobalDC->SetForeColour(0xFFFFFF);
  GlobalDC->PaintRect({r.left, r.top + 1, r.right, r.top + 2});
  GlobalDC->SetForeColour(fore);
}

bool HasFocus(host::Control* c) { return c && c->owner && c->owner->focus == c; }

// A part in the display's theme into the current port; false when there is
// no port or no theme (the caller then draws its own form).
bool Themed(host::ThemePart part, const host::PortRect& r, bool active = true) {
  return GlobalDC && host::DrawThemePart(*GlobalDC, part, r, active);
}

}  // namespace

void DrawFrame(int left, int top, int right, int bottom) {
  if (usingSysX) {
    // With this look a group is only a line along the top in a band 8 pixels high, so the bottom
    // edge passed in is not used.
    const host::PortRect band{left, top, right, top + 8};
    if (!Themed(host::ThemePart::Separator, band)) Separator(band);
  } else if (!Themed(host::ThemePart::PrimaryGroup, {left, top, right, bottom})) {
    Frame({left, top, right, bottom}, 0x999999);
  }
}
void DrawFrame(DialogRef dialog, int item) {
  host::PortRect r = ItemRect(dialog, item);
  DrawFrame(r.left, r.top, r.right, r.bottom);
}
void DrawFrame2(int left, int top, int right, int bottom) {
  if (!Themed(host::ThemePart::SecondaryGroup, {left, top, right, bottom}))
    Frame({left, top, right, bottom}, 0xAAAAAA);
}
void DrawFrame2(DialogRef dialog, int item) {
  host::PortRect r = ItemRect(dialog, item);
  DrawFrame2(r.left, r.top, r.right, r.bottom);
}
void DrawSepLine(DialogRef dialog, int item) {
  const host::PortRect r = ItemRect(dialog, item);
  if (!Themed(host::ThemePart::Separator, r)) Separator(r);
}

void DrawDialogBorder(DialogRef dialog) {
  host::Dialog* d = Mine(dialog);
  if (!d) return;
  // One pixel outside the contents on each side: a dialog of 300 by 200 gets the rectangle from
  // -1, -1 to 301, 201.
  const host::PortRect r{-1, -1, d->width + 1, d->height + 1};
  if (!Themed(host::ThemePart::DialogFrame, r)) Frame(r, 0x777777);
}

void DrawDefaultBorder(DialogRef dialog, int item) {
  host::DialogItem* it = ItemOf(dialog, item);
  if (!it || !GlobalDC) return;
  host::PortRect r = Grow(it->rect, 4);
  // An item without a control counts as active, as there is no highlight to say otherwise.
  bool active = !it->control || it->control->highlight == 0;
  host::Rgb grey = 0x808080;  // between the back and fore colours
  Frame(r, active ? 0x000000 : grey, 3);
}

namespace {

// A frame and its focus ring: the ring (2 pixels outside the frame) is
// erased first when not focused, drawn after the frame when focused.
void FrameAndRing(host::ThemePart part, const host::PortRect& r, bool active, bool focused) {
  if (!GlobalDC) return;
  const host::PortRect ring = Grow(r, 2);
  if (!focused) Frame(ring, GlobalDC->BackColour(), 2);
  if (!Themed(part, r, active)) Frame(r, active ? 0x7F7F7F : 0xBBBBBB);
  if (focused && !Themed(host::ThemePart::FocusRing, ring, active)) Frame(ring, 0x6E99D6, 2);
}

}  // namespace

void DrawTextBorder(DialogRef dialog, host::Control* c, int focusMode) {
  host::Dialog* d = Mine(dialog);
  if (!d || !c || !GlobalDC) return;
  host::PortRect r;
  bool found = false;
  // Searched by control because the frame follows the item's rectangle, not the bounds of the
  // control. A control that belongs to no item gets no border.
  for (host::DialogItem& it : d->items)
    if (it.control == c) {
      // Two pixels around the item for the frame; FrameAndRing adds two more for the ring, so up
      // to 4 pixels around a field must be free.
      r = Grow(it.rect, 2);
      found = true;
      break;
    }
  if (!found) return;
  bool active = c->highlight != 255;
  // Mode 2 asks the record which control has the focus, 0 means no focus, and any other value
  // means focus.
  bool focused = focusMode == 2 ? HasFocus(c) : focusMode != 0;
  FrameAndRing(host::ThemePart::EditTextFrame, r, active, focused);
}

void drawTextFocusOutline(host::Control* c, bool focused) {
  if (!c) return;
  // Drawn in both states: without the focus the light grey covers the black outline drawn earlier.
  Frame(Grow(c->bounds, 4), focused && c->active ? 0x000000 : 0xD8D8D8, 2);
}

namespace {
host::PortRect ListView(host::Control* list) {
  host::PortRect r = list->bounds;
  // CreateList takes 15 pixels off the right for the bar. Adding them back gives the whole area,
  // so backgrounds and borders take in the bar.
  if (list->verticalBar) r.right += 15;
  return r;
}
}  // namespace

void DrawListBack(host::Control* list) {
  if (!list || !GlobalDC) return;
  host::Rgb fore = GlobalDC->ForeColour();
  GlobalDC->SetForeColour(0xFFFFFF);
  GlobalDC->PaintRect(ListView(list));
  GlobalDC->SetForeColour(fore);
}

void DrawListBorder(host::Control* list, bool withHeader, int focusMode) {
  if (!list) return;
  host::PortRect r = ListView(list);
  // The header band lies above the list's bounds, so the border is extended upwards to enclose it.
  if (withHeader) r.top -= 20;
  r = Grow(r, 2);
  bool focused = focusMode == 2 ? HasFocus(list) : focusMode != 0;
  FrameAndRing(host::ThemePart::ListBoxFrame, r, list->active, focused);
}

void DrawListHeader(host::Control* list) {
  if (!list || !GlobalDC) return;
  host::PortRect v = ListView(list);
  host::PortRect band{v.left - 1, v.top - 21, v.right + 1, v.top - 1};
  if (Themed(host::ThemePart::ListHeader, band, list->active)) return;
  host::Rgb fore = GlobalDC->ForeColour();
  GlobalDC->SetForeColour(0xEEEEEE);
  GlobalDC->PaintRect(band);
  GlobalDC->SetForeColour(0x000000);
  GlobalDC->PaintRect({band.left, band.bottom - 1, band.right, band.bottom});
  GlobalDC->SetForeColour(fore);
}

void drawFocusOutline(host::Control* list, bool withHeader, bool focused) {
  if (!list) return;
  host::PortRect r = ListView(list);
  if (withHeader) r.top -= 19;
  Frame(Grow(r, 4), focused && list->active ? 0x000000 : 0xD8D8D8, 2);
}

// ---- Lists ----

host::Control* CreateList(DialogRef dialog, int item, int columns, int listDefinition, bool verticalBar) {
  host::Dialog* d = Mine(dialog);
  host::DialogItem* it = d ? d->Item(item) : nullptr;
  if (!it) return nullptr;
  host::PortRect view = it->rect;
  // An item reaching to 200 gives a list reaching to 185, with the bar in the 15 pixels beside it.
  if (verticalBar) view.right -= 15;
  host::Control* list = d->MakeControl(host::ControlType::List, view);
  // At least one column, since the cells are indexed by row * columns + column.
  list->columns = std::max(columns, 1);
  list->listDefinition = listDefinition;
  list->verticalBar = verticalBar;
  // The list takes the item's place, also over the table's stand-in list or
  // user item, so the display shows it there.
  if (!it->control || it->control->type == host::ControlType::List ||
      it->control->type == host::ControlType::UserItem)
    it->control = list;
  host::DialogChanged(d, list);
  return list;
}

int LAddRow(host::Control* list, int count) {
  if (!list || count <= 0) return -1;
  int first = list->rows;
  list->rows += count;
  // New rows go to the end, so existing cells keep their index. Adding 2 rows to a list of 3 rows
  // and 2 columns returns 3, the first new row, and leaves 10 cells.
  list->cells.resize(size_t(list->rows * list->columns));
  Redraw(list);
  return first;
}

void LSetCell(host::Control* list, int row, int column, const std::string& text) {
  if (!list || row < 0 || row >= list->rows || column < 0 || column >= list->columns) return;
  // Cells lie row by row: row 2, column 1 of a list with 3 columns is cell 7. The test above keeps
  // the index inside the vector.
  list->cells[size_t(row * list->columns + column)] = text;
  Redraw(list);
}

void LSelect(host::Control* list, int row, int column) {
  // Only the upper limits are tested. A negative row is stored and means no selection to
  // HandleListKey.
  if (!list || row >= list->rows || column >= list->columns) return;
  list->selRow = row;
  list->selColumn = column;
  Redraw(list);
}

int HandleListKey(DialogRef dialog, host::Control* list, int keyCode, int style) {
  if (!list || list->selRow < 0 || list->selRow >= list->rows) return 0;
  int row = list->selRow;
  // 0x7D goes one row down and 0x7E one up. At either end, and for any other key, the result is 0
  // and nothing changes.
  if (keyCode == 0x7D) {
    if (row + 1 >= list->rows) return 0;
    ++row;
  } else if (keyCode == 0x7E) {
    if (row <= 0) return 0;
    --row;
  } else {
    return 0;
  }
  host::Port* port = PortOf(dialog);
  host::Port* saved = GlobalDC;
  // Font and colours are set while the dialog's port is current, then GlobalDC is put back at
  // once. The colours stay set on that port.
  if (port) {
    GlobalDC = port;
    SetFont(style);
    port->SetForeColour(0x000000);
    port->SetBackColour(0xFFFFFF);
    GlobalDC = saved;
  }
  list->selRow = row;
  // Scroll the row into view: rows are 16 pixels.
  int visible = std::max(1, (list->bounds.bottom - list->bounds.top) / 16);
  // A list 64 pixels high shows 4 rows. With row 0 on top, moving to row 4 makes row 1 the top
  // one, so the selection is the last visible row.
  if (row < list->topRow) list->topRow = row;
  if (row >= list->topRow + visible) list->topRow = row - visible + 1;
  Redraw(list);
  return 1;
}

void DialogTab(DialogRef dialog, bool backwards) {
  host::Dialog* d = Mine(dialog);
  if (!d) return;
  std::vector<host::Control*> order;
  for (host::DialogItem& it : d->items)
    if (it.control && it.control->active &&
        (it.control->type == host::ControlType::EditText || it.control->type == host::ControlType::List))
      order.push_back(it.control);
  if (order.empty()) return;
  // The size of the list stands for no focus among these controls. Tab then starts at the first
  // one, and backwards at the last.
  size_t at = order.size();
  for (size_t i = 0; i < order.size(); ++i)
    if (order[i] == d->focus) at = i;
  // The size is added before 1 is taken off because the index is unsigned. From 0 of 3 backwards
  // this gives (0 + 3 - 1) % 3, which is 2.
  size_t next = at == order.size() ? (backwards ? order.size() - 1 : 0)
                : backwards        ? (at + order.size() - 1) % order.size()
                                   : (at + 1) % order.size();
  d->focus = order[next];
  host::DialogChanged(d, d->focus);
}

// ---- The modal filter ----

int EditFrameItem(DialogRef dialog) {
  // Without this test the number 0 would match the global of a dialog that has not been created.
  if (dialog <= 9) return 0;
  if (dialog == dpiDlg) return 7;
  if (dialog == scannameDlg || dialog == pdfpasswordDlg) return 3;
  return 0;
}

bool ModalEventFilter(DialogRef dialog, const ModalEvent& e, int* item) {
  // Goes by the record and not by Mine, because an alert from the backend below is held only in a
  // local variable and must still answer keys.
  host::Dialog* d = DialogRecord(dialog);
  if ((e.kind == ModalEvent::Update || e.kind == ModalEvent::Activate) && e.window != dialog) return false;
  if (e.kind == ModalEvent::Key) {
    bool command = e.modifiers & host::kModCommand;
    int chosen = 0;
    // Both characters choose item 1; the record's default item is used only for the border drawn
    // on an update.
    if (e.charCode == 13 || e.charCode == 3) {
      chosen = 1;
    } else if (e.charCode == 27 || (command && e.charCode == '.')) {
      // The dialog's cancel item when it names one; otherwise item 2 only
      // when it is a button: in a one-button warning item 2 is the
      // show-again box, which a key must not flip.
      host::DialogItem* two = d ? d->Item(2) : nullptr;
      if (d && d->cancelItem > 0) chosen = d->cancelItem;
      else chosen = two && two->control && two->control->type == host::ControlType::PushButton ? 2 : 1;
    } else if (e.charCode == 9) {
      // The focus moves here, yet the result is false, because no item has been chosen.
      DialogTab(dialog, e.modifiers & host::kModShift);
      return false;
    } else {
      return false;
    }
    if (item) *item = chosen;
    if (d) {
      if (host::DialogItem* it = d->Item(chosen))
        if (it->control) {
          it->control->highlight = 1;  // shown pressed
          Redraw(it->control);
          it->control->highlight = 0;
        }
    }
    return true;
  }
  if (e.kind == ModalEvent::Update || e.kind == ModalEvent::Activate) {
    // The border and font calls draw into the current port, so the dialog's own is put in place
    // for them and taken out again below.
    host::Port* saved = GlobalDC;
    if (d && d->port) GlobalDC = d->port;
    if (e.kind == ModalEvent::Update && d && d->defaultItem) DrawDefaultBorder(dialog, d->defaultItem);
    if (int frame = EditFrameItem(dialog)) {
      // Mode 1 draws the ring without asking for the focus.
      DrawTextBorder(dialog, GetDlgItem(dialog, frame), 1);
      if (e.kind == ModalEvent::Update) SetFont(2);
    }
    GlobalDC = saved;
  }
  return false;
}

// ---- Alerts ----

namespace {

void TellFrontWindow(uint32_t kind) {
  if (host::Window* w = HostWindow(FW_findFrontNonFloatWindow())) {
    host::Event e(host::kWindowClass, kind);
    host::SendEvent(w, e);
  }
}

// Around every alert: a drag in progress ends, the program comes to the
// front, the front window hears it is deactivated, and the arrow shows;
// afterwards the front window is activated again.
struct AlertSteps {
  AlertSteps() {
    // The first function runs before an alert and the second after it. The static object sets them
    // while the program starts, so they do not wait for InstallDialogAlerts.
    host::SetAlertHooks(
        [] {
          DragTesting = false;
          Dragging = false;
          host::SetFrontProcess(true);
          TellFrontWindow(host::kWindowDeactivated);
          GFX_SetDefaultPtr();
        },
        [] { TellFrontWindow(host::kWindowActivated); });
  }
} g_alertSteps;

}  // namespace

void InstallDialogAlerts() {
  host::SetDialogKeyFilter([](host::Dialog* d, int charCode, uint32_t modifiers, int* item) {
    ModalEvent e;
    e.kind = ModalEvent::Key;
    e.window = d->window;
    e.charCode = charCode;
    e.modifiers = modifiers;
    return ModalEventFilter(d->window, e, item);
  });
  host::SetAlertBackend([](const host::AlertRequest& r) -> int {
    // A request without a number of its own uses alert 128, so the table has to describe that one.
    int id = r.id > 0 ? r.id : 128;
    DialogRef dialog = 0;
    // If the alert cannot be made, the caller still gets an answer: the default item, as if it had
    // been chosen.
    if (FW_GetNewAlert(&dialog, int16_t(id)) != noErr) return r.defaultItem;
    host::Dialog* d = DialogRecord(dialog);
    if (!d) {
      // The window was made although its record is missing, so it has to be disposed of before
      // leaving.
      FW_DisposeDialog(dialog);
      return r.defaultItem;
    }
    for (host::DialogItem& it : d->items) {
      size_t at = it.text.find("^0");
      if (at != std::string::npos) {
        // Replaces the first "^0" of each item and does not search the inserted text again. The
        // control has its own copy of the text and is brought in line after it.
        it.text.replace(at, 2, r.text);
        if (it.control) it.control->text = it.text;
      }
    }
    host::DialogChanged(d, nullptr);
    // The answer is kept in a variable because d must not be used after the dialog is disposed of.
    int answer = host::RunDialogModal(d);
    FW_DisposeDialog(dialog);
    return answer;
  });
}
