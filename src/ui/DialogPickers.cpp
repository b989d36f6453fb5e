// The clef and symbol pickers, the key- and time-signature dialogs and the
// tuplet, multi-bar rest and fingering dialogs.
#include <algorithm>
#include <cstdio>
#include <string>

#include "Code/Unicode/Utils/ResStrings.h"
#include "Code/Unicode/Utils/UniPrintf.h"
#include "Code/Unicode/Utils/UniString.h"
#include "document/ItemStream.h"
#include "document/ManuscriptStore.h"
#include "document/pagebuild/PageBuilder.h"
#include "host/Dialog.h"
#include "host/Port.h"
#include "host/Window.h"
#include "platform/DialogKit.h"
#include "platform/File.h"
#include "platform/Gfx.h"
#include "platform/WindowLayer.h"
#include "rendering/MusicFont.h"
#include "ui/Choices.h"
#include "ui/Dialogs.h"
#include "ui/ObjectDialogs.h"
#include "ui/Startup.h"

// Runs seven small modeless dialogs that gather the values for one score object each and pass them
// to the score editor. Every dialog goes through Open to its own procedure, which ignores events
// for other windows, fills the controls on kDialogInitialise, paints on an update and leaves the
// rest to DialogEvent with a set of DialogActions. The OK handlers read their answers first, then
// close the dialog, note the call in ObjectDialogCalls and call the matching function of
// g_ObjectDialogEditor if it is set. The two pickers share PickerProc. The signature, tuplet and
// rest dialogs keep the last accepted values in file variables, which fill the next opening.
ObjectDialogEditor g_ObjectDialogEditor;

// The log is a function-local static, so it is built on first use, whichever handler gets there
// first. Nothing in these dialogs empties it, so it grows with each recorded call.
std::vector<std::string>& ObjectDialogCalls() {
  static std::vector<std::string> calls;
  return calls;
}

// The order here is the row order of the symbol list: row 2 is drawn from "trill" and gives the
// editor 211. The size 9 is also written out in DrawSymbolCell, SymbolOK and kSymbolPicker, so a
// new entry means changing all of them.
const PickedSymbol kPickedSymbols[9] = {{"segno", 225},    {"coda", 224},        {"trill", 211},
                                        {"mordentu", 212}, {"mordentl", 213},    {"turn", 214},
                                        {"turni", 215},    {"pedalengage", 208}, {"pedalrelease", 209}};

namespace {

// The key, time, tuplet and multi-bar rest dialogs have an item list number apart from the dialog
// number. The pickers and the fingering dialog pass the dialog number itself to
// SetEditTextControls.
constexpr int kClefDialog = 147, kSymbolDialog = 183, kKeysigDialog = 154, kKeysigItems = 144;
constexpr int kTimesigDialog = 149, kTimesigItems = 143, kTupletDialog = 160, kTupletItems = 145;
constexpr int kMultirestDialog = 155, kMultirestItems = 142, kFingeringDialog = 176;
// kPickerList is the item number of the list in both pickers, and kCellHeight serves both too.
// kClefRows belongs to the clef picker alone.
constexpr int kPickerList = 4, kClefRows = 15, kCellHeight = 58;

void Record(const std::string& call) { ObjectDialogCalls().push_back(call); }

// Joins the numbers as they appear in a recorded call: {4, 5, 0, 1} becomes "4, 5, 0, 1". The
// separator is left out while the string is still empty, that is, before the first number.
std::string Args(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s += (s.empty() ? "" : ", ") + std::to_string(v);
  return s;
}

// Reads the item's text and cuts it to its first `units` UTF-16 units. The cut comes before any
// parsing, so the caller's limit also bounds the numbers that FieldNumber can return.
std::u16string FieldText(DialogRef dialog, int item, int units) {
  char16_t text[256] = {};
  UniGetDlgItemText(dialog, item, text, 256);
  std::u16string s = text;
  if (int(s.size()) > units) s.resize(size_t(units));
  return s;
}

// A whole decimal number of the field's first `units` units, leading and
// trailing spaces allowed; false for anything else.
bool FieldNumber(DialogRef dialog, int item, int units, int* out) {
  const std::u16string s = FieldText(dialog, item, units);
  size_t i = 0;
  while (i < s.size() && s[i] == u' ') ++i;
  // An empty or all-space field fails here, and *out keeps the caller's value as it does on every
  // failure.
  if (i == s.size()) return false;
  long n = 0;
  size_t digits = 0;
  // There is no overflow check because the text is already cut: the callers pass 5 or 6 units, so
  // n is at most 999999.
  for (; i < s.size() && s[i] >= u'0' && s[i] <= u'9'; ++i, ++digits) n = n * 10 + (s[i] - u'0');
  while (i < s.size() && s[i] == u' ') ++i;
  // The scan must have met a digit and reached the end of the text. " 12 " passes, while "1 2" and
  // "12a" stop early and fail.
  if (digits == 0 || i != s.size()) return false;
  *out = int(n);
  return true;
}

// Writes the number as decimal text. With `select` the range 0 to 0x7FFF covers all of it, so that
// the next typing can replace the old number.
void SetFieldNumber(DialogRef dialog, int item, int value, bool select) {
  char16_t text[16];
  _Uni_sprintf(text, 16, u"%d", value);
  UniSetDlgItemText(dialog, item, text);
  if (select) SelectEditText(dialog, item, 0, 0x7FFF);
}

// Sets a control's value and reports the change to its owner. A missing item is skipped, so
// callers need not check for it.
void SetValue(DialogRef dialog, int item, int value) {
  if (host::Control* c = GetDlgItem(dialog, item)) {
    c->value = value;
    host::DialogChanged(c->owner, c);
  }
}

// A missing control reads as 0, which is below the 1-based range of the pop-ups, so it can't be
// mistaken for a menu choice.
int ValueOf(DialogRef dialog, int item) {
  host::Control* c = GetDlgItem(dialog, item);
  return c ? c->value : 0;
}

// GlobalDC is shared by the drawing code and the border calls take no port, so it points at this
// dialog's port while they run and is put back afterwards. A dialog without a record or a port is
// left undrawn.
void Paint(DialogRef dialog) {
  host::Dialog* d = DialogRecord(dialog);
  if (!d || !d->port) return;
  host::Port* saved = GlobalDC;
  GlobalDC = d->port;
  d->port->SetBackColour(0xF6F5F4);
  d->port->EraseRect({0, 0, d->port->Width(), d->port->Height()});
  DrawDefaultBorder(dialog, 1);
  DrawDialogBorder(dialog);
  GlobalDC = saved;
}

bool IsInitialise(host::Event& e) { return e.Class() == host::kWindowClass && e.Kind() == kDialogInitialise; }
bool IsUpdate(host::Event& e) { return e.Class() == host::kWindowClass && e.Kind() == host::kWindowUpdate; }

// ---- Clef and symbol pickers ----

host::Control* clefList = nullptr;
// Both list pointers are set only while their picker is open: PickerProc fills them and
// PickerClose clears them.
host::Control* symbolList = nullptr;
// The activation count last seen for each list. PickerProc compares it with the list's own counter
// to notice a new activation.
int clefActivations = 0, symbolActivations = 0;

void DrawClefCell(host::Port& cell, const host::Control&, int row, int, bool selected) {
  host::Port* saved = GlobalDC;
  GlobalDC = &cell;
  cell.SetBackColour(0xFFFFFF);
  cell.EraseRect({0, 0, cell.Width(), cell.Height()});
  if (Clefs) {
    int w = 0, h = 0;
    Clefs->BitmapSize(&w, &h);
    // Centres the bitmap across the cell: a cell 100 wide and a bitmap 40 wide give x = 30. The
    // list row is used directly as the clef's index.
    Clefs->Draw(row, (cell.Width() - w) / 2, 0);
  }
  if (selected) {
    cell.SetForeColour(0x3584E4);
    cell.SetPenSize(2);
    cell.FrameRect({1, 1, cell.Width() - 1, cell.Height() - 1});
  }
  GlobalDC = saved;
}

void DrawSymbolCell(host::Port& cell, const host::Control&, int row, int, bool selected) {
  host::Port* saved = GlobalDC;
  GlobalDC = &cell;
  cell.SetBackColour(0xFFFFFF);
  cell.EraseRect({0, 0, cell.Width(), cell.Height()});
  // A row outside the table gives a null symbol, and the cell then stays blank apart from the
  // selection frame.
  const CMusicSymbol* s = row >= 0 && row < 9 ? CMusicFont::FindSymbol(kPickedSymbols[row].name) : nullptr;
  if (s) {
    // The symbols draw in the drawing's current colour: black here.
    const RGBColor saved = CurrColour;
    CurrColour = RGBColor{0, 0, 0};
    cell.SetForeColour(0x000000);
    CMusicFont::SelectFont(120, true);
    s->DrawUnscaled(&cell, 32, 45);
    CurrColour = saved;
  }
  if (selected) {
    cell.SetForeColour(0x3584E4);
    cell.SetPenSize(2);
    cell.FrameRect({1, 1, cell.Width() - 1, cell.Height() - 1});
  }
  // This is the outer `saved`, the port. The colour of the same name lived only inside the
  // symbol's block and was put back there.
  GlobalDC = saved;
}

// The chosen row, or -1 when there is no list, no selection, or a selection beyond the last row.
// The OK handlers and the state of the OK button both depend on this one test.
int SelectedRow(host::Control* list) { return list && list->selRow >= 0 && list->selRow < list->rows ? list->selRow : -1; }

// Holds what differs between the two pickers, so that PickerProc can serve both. The handle, list
// and activation count are pointers to the shared variables, so a copy of a Picker still acts on
// the same dialog.
struct Picker {
  DialogRef* handle;
  int dialog;
  int rows;
  int definition;
  host::Control** list;
  int* activations;
};

// Clears the list pointer before the dialog goes, so that SelectedRow answers -1 instead of
// looking at a list that belonged to a closed dialog.
void PickerClose(const Picker& p) {
  *p.list = nullptr;
  CloseModelessDialog(p.handle);
}

// The row is read before PickerClose, which clears clefList. With no row chosen the picker simply
// stays open.
void ClefOK() {
  const int row = SelectedRow(clefList);
  if (row < 0) return;
  PickerClose({&clefDlg, kClefDialog, kClefRows, kClefListDefinition, &clefList, &clefActivations});
  Record("CreateClef(" + Args({row}) + ")");
  if (g_ObjectDialogEditor.CreateClef) g_ObjectDialogEditor.CreateClef(row);
}

// Works as ClefOK does, except that the editor gets the table's code and not the row: row 0 sends
// 225.
void SymbolOK() {
  const int row = SelectedRow(symbolList);
  if (row < 0) return;
  PickerClose({&symbolDlg, kSymbolDialog, 9, kSymbolListDefinition, &symbolList, &symbolActivations});
  const int code = kPickedSymbols[row].code;
  Record("CreateSymbol(" + Args({code}) + ")");
  if (g_ObjectDialogEditor.CreateSymbol) g_ObjectDialogEditor.CreateSymbol(code);
}

// Handles one event for either picker. The first check keeps out events for other windows and
// events that arrive once the handle is zero.
int PickerProc(const Picker& p, void (*ok)(), host::Window* target, host::Event& e) {
  if (!target || !*p.handle || target->Id() != *p.handle) return host::kEventNotHandled;
  const DialogRef dialog = *p.handle;
  host::Dialog* d = DialogRecord(dialog);
  if (!d) return host::kEventNotHandled;
  if (IsInitialise(e)) {
    SetEditTextControls(dialog, p.dialog);
    MouseDialog(dialog);
    // The cell drawers are registered under their definition numbers before CreateList makes a
    // list with one of those numbers.
    InstallPickerCellDrawers();
    host::Control* list = CreateList(dialog, kPickerList, 1, p.definition, true);
    if (!list) {
      // No list: the dialog goes again at once.
      CloseModelessDialog(p.handle);
      // This is the one initialise path that answers 0; a picker that was set up answers 1.
      // *p.list has not been set at this point.
      return 0;
    }
    *p.list = list;
    *p.activations = 0;
    list->multiple = false;
    list->cellHeight = kCellHeight;
    LAddRow(list, p.rows);
    d->focus = list;
    // Row 0 is selected from the start, which is why the OK button can be enabled below without a
    // test.
    LSelect(list, 0, 0);
    SetStaticSize(dialog);
    host::DialogChanged(d, list);
    EnableControlYesNo(GetDlgItem(dialog, 1), true);
    FW_ShowWindow(dialog);
    return 1;
  }
  if (IsUpdate(e)) {
    Paint(dialog);
    return host::kEventNoErr;
  }
  host::Control* list = *p.list;
  if (e.Class() == host::kMouseClass && e.Kind() == host::kMouseDown && list) {
    host::PortPoint local{};
    Point pt;
    int item = 0;
    if (e.Get(host::kParamLocal, &local)) {
      pt.h = int16_t(local.x);
      pt.v = int16_t(local.y);
      if (ListBoxClick(&item, dialog, pt)) {
        // The click may have changed or cleared the selection, so the OK button follows
        // SelectedRow.
        EnableControlYesNo(GetDlgItem(dialog, 1), SelectedRow(list) >= 0);
        // A counter that moved since the last look means that this click activated a row, which
        // counts as OK. The new count is stored before ok() runs, because ok() may close the
        // picker and the list must not be touched after that.
        if (list->activations != *p.activations) {
          *p.activations = list->activations;
          ok();
        }
        return host::kEventNoErr;
      }
    }
  }
  DialogActions a;
  a.ok = ok;
  // The Picker is captured by value, so the action doesn't depend on the reference parameter. Its
  // pointers still lead to the shared handle and list.
  a.cancel = [p] { PickerClose(p); };
  a.list = list;
  return DialogEvent(dialog, e, a);
}

const Picker kClefPicker{&clefDlg, kClefDialog, kClefRows, kClefListDefinition, &clefList, &clefActivations};
const Picker kSymbolPicker{&symbolDlg, kSymbolDialog, 9, kSymbolListDefinition, &symbolList, &symbolActivations};

// Looks up the events the dialog listens to and opens it with them. A number unknown to
// DialogUseOf opens nothing and reports nothing.
void Open(int dialog, DialogRef* handle, host::EventHandler proc) {
  const DialogUse* use = DialogUseOf(dialog);
  if (use) OpenModelessDialog(handle, dialog, use->events, proc);
}

// ---- Key signatures ----

int defaultSelection = 3;
// KeysigOK stores the same number here and in defaultval. This one fills the text field at the
// next opening, and defaultval sets the pop-up.
int defaultNumFlatsSharps = 1;
int defaultval = 1;

// Makes the pop-up follow the typed number. Its entries count from 1 and stand for 0 to 7, so a
// typed 3 selects entry 4; text that isn't a number in range gives 0, which is no entry.
void KeysigFieldToControl() {
  int n = 0;
  SetValue(keysigDlg, 8, FieldNumber(keysigDlg, 9, 5, &n) && n >= 0 && n <= 7 ? n + 1 : 0);
}

void KeysigCancel() { CloseModelessDialog(&keysigDlg); }

void KeysigOK() {
  int n = 0;
  // A bad number beeps and leaves the dialog open, with the remembered defaults untouched.
  if (!FieldNumber(keysigDlg, 9, 5, &n) || n < 0 || n > 7) {
    BeepInvalidInput();
    return;
  }
  defaultNumFlatsSharps = n;
  defaultval = n;
  const bool sharps = IsDlgButtonChecked(keysigDlg, 4) != 0;
  defaultSelection = sharps ? 4 : 3;
  // The code is worked out while n and the radio button's state are at hand, since the dialog
  // closes on the next line. Three sharps give 10 and three flats give 4.
  const int code = KeysigCode(n, sharps);
  CloseModelessDialog(&keysigDlg);
  Record("CreateKeysig(" + Args({code}) + ")");
  if (g_ObjectDialogEditor.CreateKeysig) g_ObjectDialogEditor.CreateKeysig(code);
}

// ---- Time signatures ----

int timeSelection = 6;
// False until a custom signature has been accepted. Until then the dialog shows a placeholder
// string in the two fields in place of remembered text.
bool tSigsSet = false;
std::u16string defaultTSigTop, defaultTSigBot;
// Pop-up positions, not the signature itself: defaultvalb is the place of the denominator among
// the powers of two, so 8 is kept as 4.
int defaultvalt = 1, defaultvalb = 1;
bool defaultInvisible = false;
// The custom field, 20 or 21, that was last chosen. Choosing the custom radio button selects the
// text of this field.
int focusField = 20;

// Turns a denominator into its 1-based place among 1, 2, 4 and so on up to 128. For 8, p runs 1,
// 2, 4, 8 and v ends at 4; a number that isn't one of these powers gives 0, which callers treat as
// invalid.
int DenominatorValue(int d) {
  for (int v = 1, p = 1; v <= 8; ++v, p *= 2)
    if (d == p) return v;
  return 0;
}

// Brings both pop-ups in line with the typed fields. Each is handled separately, so a bad
// numerator sets its own pop-up to 0 and leaves a good denominator showing.
void TimesigFieldsToControls() {
  int n = 0, d = 0;
  SetValue(timesigDlg, 18, FieldNumber(timesigDlg, 20, 5, &n) && n >= 1 && n <= 31 ? n : 0);
  SetValue(timesigDlg, 19, FieldNumber(timesigDlg, 21, 5, &d) ? DenominatorValue(d) : 0);
}

// The pop-ups and fields of the custom signature can be used only while radio button 10 is on, so
// this must run after each change of the radio group.
void TimesigCustomEnabled() {
  const bool on = IsDlgButtonChecked(timesigDlg, 10) != 0;
  for (int item : {18, 19, 20, 21}) EnableControlYesNo(GetDlgItem(timesigDlg, item), on);
}

void TimesigCancel() { CloseModelessDialog(&timesigDlg); }

// Turns the radio choice into a numerator, a denominator and the common flag. Only the custom
// choice can fail, and it returns before any remembered value has changed.
void TimesigOK() {
  int chosen = 6;
  for (int r = 3; r <= 10; ++r)
    if (IsDlgButtonChecked(timesigDlg, r)) chosen = r;
  // 4/4 is the starting value. Button 6 takes it unchanged through the default case, and button 8
  // adds only the common flag.
  int top = 4, bottom = 4;
  bool common = false;
  switch (chosen) {
    case 3: top = 2, bottom = 2; break;
    case 4: top = 2, bottom = 4; break;
    case 5: top = 3, bottom = 4; break;
    case 7: top = 6, bottom = 8; break;
    case 8: common = true; break;
    case 9: top = 2, bottom = 2, common = true; break;
    case 10:
      if (!FieldNumber(timesigDlg, 20, 5, &top) || top < 1 || top > 31 ||
          !FieldNumber(timesigDlg, 21, 5, &bottom) || DenominatorValue(bottom) == 0) {
        BeepInvalidInput();
        return;
      }
      // The typed text is kept as well as the pop-up positions, so that the next opening shows the
      // fields again. Three units are enough for the largest denominator, 128.
      defaultTSigTop = FieldText(timesigDlg, 20, 2);
      defaultTSigBot = FieldText(timesigDlg, 21, 3);
      defaultvalt = top;
      defaultvalb = DenominatorValue(bottom);
      tSigsSet = true;
      break;
    default: break;
  }
  timeSelection = chosen;
  defaultInvisible = IsDlgButtonChecked(timesigDlg, 22) != 0;
  // The editor gets a code in place of the denominator: 4 becomes 5 and 8 becomes 4. Each way
  // through the switch leaves a valid denominator here, so the code is never -1.
  const int code = TimesigDenominatorCode(bottom);
  CloseModelessDialog(&timesigDlg);
  Record("CreateTimesig(" + Args({top, code, common ? 1 : 0, defaultInvisible ? 1 : 0}) + ")");
  if (g_ObjectDialogEditor.CreateTimesig) g_ObjectDialogEditor.CreateTimesig(top, code, common, defaultInvisible);
}

void TimesigItem(int item) {
  if (item >= 3 && item <= 9) {
    CheckRadioButton(timesigDlg, 3, 10, item);
    TimesigCustomEnabled();
  } else if (item == 10) {
    CheckRadioButton(timesigDlg, 3, 10, 10);
    TimesigCustomEnabled();
    SelectEditText(timesigDlg, focusField, 0, 0x7FFF);
  } else if (item == 18) {
    // The numerator pop-up starts at 1, so its position is also the number and needs no
    // conversion.
    SetFieldNumber(timesigDlg, 20, ValueOf(timesigDlg, 18), false);
  } else if (item == 19) {
    const int v = ValueOf(timesigDlg, 19);
    // Reverses DenominatorValue: position 4 gives 1 << 3, which is 8. The range check keeps the
    // shift away from a position of 0.
    if (v >= 1 && v <= 8) SetFieldNumber(timesigDlg, 21, 1 << (v - 1), false);
  } else if (item == 20 || item == 21) {
    focusField = item;
    host::Dialog* d = DialogRecord(timesigDlg);
    if (d) d->focus = GetDlgItem(timesigDlg, item);
  } else if (item == 22) {
    ToggleCheck(timesigDlg, 22);
  }
}

// ---- Tuplets ----

int defaultNumber = 3;

void TupletCancel() { CloseModelessDialog(&tupletDlg); }

void TupletOK() {
  int n = 0, m = 0;
  const std::u16string text = FieldText(tupletDlg, 3, 8);
  ParseTupletText(text.c_str(), &n, &m);
  // Only the first number is remembered. After "5:4" the next opening shows 5.
  defaultNumber = n;
  BracketTuplet = IsDlgButtonChecked(tupletDlg, 6) != 0;
  CloseModelessDialog(&tupletDlg);
  Record("CreateTuplet(" + Args({n, m, BracketTuplet ? 1 : 0}) + ")");
  if (g_ObjectDialogEditor.CreateTuplet) g_ObjectDialogEditor.CreateTuplet(n, m, BracketTuplet);
}

void TupletItem(int item) {
  if (item == 6) ToggleCheck(tupletDlg, 6);
  if (item == 7) {
    // Item 7 applies the bracket setting at once and leaves the dialog open. It sets both
    // BracketTuplet and BracketTuplets, whereas OK sets only BracketTuplet, and Cancel doesn't
    // undo it.
    BracketTuplet = IsDlgButtonChecked(tupletDlg, 6) != 0;
    BracketTuplets = BracketTuplet;
    Record("applyTupletFormat(" + Args({BracketTuplet ? 1 : 0}) + ")");
    if (g_ObjectDialogEditor.applyTupletFormat) g_ObjectDialogEditor.applyTupletFormat(BracketTuplet);
  }
}

// ---- Multi-bar rests ----

int defaultNumBars = 2;
constexpr int kMostBars = 1023;

// Copies a valid typed count to the arrow control. Anything else leaves the control's value alone,
// so it still holds a usable count while the field is empty or half typed.
void MultirestFieldToControl() {
  int n = 0;
  if (FieldNumber(mrestDlg, 4, 5, &n) && n >= 1 && n <= kMostBars) SetValue(mrestDlg, 5, n);
}

void MultirestCancel() { CloseModelessDialog(&mrestDlg); }

void MultirestOK() {
  int n = 0;
  // The count must lie between 1 and kMostBars. Otherwise the dialog beeps and stays open, and
  // defaultNumBars keeps its old value.
  if (!FieldNumber(mrestDlg, 4, 6, &n) || n < 1 || n > kMostBars) {
    BeepInvalidInput();
    return;
  }
  defaultNumBars = n;
  CloseModelessDialog(&mrestDlg);
  Record("CreateRest(" + Args({n}) + ")");
  if (g_ObjectDialogEditor.CreateRest) g_ObjectDialogEditor.CreateRest(n);
}

// Code 30 adds a bar and 31 takes one away; other keys return false and are left to the usual
// handling. A field that can't be read falls back on the arrow control's value, and the result is
// held between 1 and 1023.
bool MultirestKey(int ch, uint32_t) {
  if (ch != 30 && ch != 31) return false;
  int n = 0;
  if (!FieldNumber(mrestDlg, 4, 5, &n)) n = ValueOf(mrestDlg, 5);
  n = std::max(1, std::min(kMostBars, n + (ch == 30 ? 1 : -1)));
  SetFieldNumber(mrestDlg, 4, n, true);
  return true;
}

// The arrows' halves: the upper adds one, the lower takes one away.
bool MultirestArrows(host::Event& e) {
  host::Dialog* d = DialogRecord(mrestDlg);
  host::DialogItem* it = d ? d->Item(5) : nullptr;
  host::PortPoint p{};
  if (!it || !e.Get(host::kParamLocal, &p)) return false;
  const host::PortRect& r = it->rect;
  // The right and bottom edges are outside, so a click there is no step and goes on to
  // DialogEvent.
  if (p.x < r.left || p.x >= r.right || p.y < r.top || p.y >= r.bottom) return false;
  host::Control* c = it->control;
  // A click inside the arrows counts as handled even when there is no control to change.
  if (!c) return true;
  // With the item from y = 10 to y = 30 the halves meet at 20, so a click at 19 adds one and a
  // click at 20 takes one away. At either limit the value stays where it is.
  const int v = std::max(1, std::min(kMostBars, c->value + (p.y < (r.top + r.bottom) / 2 ? 1 : -1)));
  c->value = v;
  SetFieldNumber(mrestDlg, 4, v, true);
  return true;
}

// ---- Fingering ----

int ItemVersion() { return int(CurrentScoreVersion.load()); }

void FingeringCancel() { CloseModelessDialog(&fingeringDlg); }

// The values are collected before the dialog closes. Without an edit block nothing is stored or
// recorded, but the dialog still closes.
void FingeringOK() {
  uint8_t* item = g_ObjectDialogEditor.editBlock ? g_ObjectDialogEditor.editBlock() : nullptr;
  int values[5] = {};
  for (int i = 0; i < 5; ++i) values[i] = ValueOf(fingeringDlg, 3 + i);
  CloseModelessDialog(&fingeringDlg);
  if (!item) return;
  std::string fingers;
  for (int i = 0; i < 5; ++i) {
    // The first pop-up has no blank entry, so its position is the finger. The others start with a
    // blank, so position 1 means 0 and position 4 means finger 3.
    const int finger = i == 0 ? values[i] : std::max(0, values[i] - 1);
    setFingerForNote(item, i, finger, ItemVersion());
    fingers += (i ? ", " : "") + std::to_string(finger);
  }
  Record("setFingers(" + fingers + ")");
  Record("updateEditor(amend)");
  // The edited block is applied before the redraw, and both come after all five fingers have been
  // written.
  if (g_ObjectDialogEditor.applyEditBlock) g_ObjectDialogEditor.applyEditBlock();
  if (g_ObjectDialogEditor.redrawScore) g_ObjectDialogEditor.redrawScore();
}

}  // namespace

void InstallPickerCellDrawers() {
  host::SetListCellDrawer(kClefListDefinition, DrawClefCell);
  host::SetListCellDrawer(kSymbolListDefinition, DrawSymbolCell);
}

int ClefDlgProc(host::Window* target, host::Event& e) { return PickerProc(kClefPicker, ClefOK, target, e); }
int SymbolDlgProc(host::Window* target, host::Event& e) { return PickerProc(kSymbolPicker, SymbolOK, target, e); }
void OpenClefDlg() { Open(kClefDialog, &clefDlg, ClefDlgProc); }
void OpenSymbolDlg() { Open(kSymbolDialog, &symbolDlg, SymbolDlgProc); }

// Flats and sharps share one scale around 7: seven flats give 0, no accidentals give 7 either way,
// and seven sharps give 14.
int KeysigCode(int n, bool sharps) { return sharps ? 7 + n : 7 - n; }

// The codes run against the size of the denominator: 1 gives 7, 4 gives 5 and 128 gives 0. A
// number that isn't a power of two up to 128 gives -1.
int TimesigDenominatorCode(int denominator) {
  const int v = DenominatorValue(denominator);
  return v ? 8 - v : -1;
}

int KeysigDlgProc(host::Window* target, host::Event& e) {
  if (!target || !keysigDlg || target->Id() != keysigDlg) return host::kEventNotHandled;
  if (IsInitialise(e)) {
    SetEditTextControls(keysigDlg, kKeysigItems);
    MouseDialog(keysigDlg);
    CheckRadioButton(keysigDlg, 3, 4, defaultSelection);
    SetFieldNumber(keysigDlg, 9, defaultNumFlatsSharps, false);
    if (host::Control* c = GetDlgItem(keysigDlg, 8)) {
      c->menu.clear();
      for (int n = 0; n <= 7; ++n) c->menu.push_back(std::to_string(n));
      // The eight entries are numbered from 1 while they show 0 to 7. This is the source of the +1
      // and -1 wherever the pop-up and the field are matched.
      c->minimum = 1;
      c->maximum = 8;
    }
    SetValue(keysigDlg, 8, std::max(0, std::min(7, defaultval)) + 1);
    SetControlFont(keysigDlg, 9, 3, 0);
    if (host::Dialog* d = DialogRecord(keysigDlg)) d->focus = GetDlgItem(keysigDlg, 9);
    FW_ShowWindow(keysigDlg);
    SelectEditText(keysigDlg, 9, 0, 0x7FFF);
    return 1;
  }
  if (IsUpdate(e)) {
    Paint(keysigDlg);
    return host::kEventNoErr;
  }
  // The pop-up is matched to the field on keyboard events before DialogEvent gets the event.
  if (e.Class() == host::kKeyboardClass) KeysigFieldToControl();
  DialogActions a;
  a.ok = KeysigOK;
  a.cancel = KeysigCancel;
  a.item = [](int item) {
    if (item == 3 || item == 4) CheckRadioButton(keysigDlg, 3, 4, item);
    if (item == 8) {
      const int v = ValueOf(keysigDlg, 8);
      // The pop-up sets the field: entry 4 writes 3. The lower limit turns a position of 0, which
      // stands for no entry, into 0 and not -1.
      SetFieldNumber(keysigDlg, 9, std::max(0, v - 1), true);
    }
  };
  a.tabs = true;
  return DialogEvent(keysigDlg, e, a);
}

int TimesigDlgProc(host::Window* target, host::Event& e) {
  if (!target || !timesigDlg || target->Id() != timesigDlg) return host::kEventNotHandled;
  if (IsInitialise(e)) {
    SetEditTextControls(timesigDlg, kTimesigItems);
    focusField = 20;
    if (host::Dialog* d = DialogRecord(timesigDlg)) d->focus = GetDlgItem(timesigDlg, 20);
    CheckRadioButton(timesigDlg, 3, 10, timeSelection);
    if (host::Control* c = GetDlgItem(timesigDlg, 18)) {
      c->menu.clear();
      for (int n = 1; n <= 31; ++n) c->menu.push_back(std::to_string(n));
      c->minimum = 1;
      c->maximum = 31;
    }
    if (host::Control* c = GetDlgItem(timesigDlg, 19)) {
      c->menu.clear();
      // The eight powers of two are added in rising order, which is the order DenominatorValue
      // counts in. Changing one means changing the other.
      for (int n = 1; n <= 128; n *= 2) c->menu.push_back(std::to_string(n));
      c->minimum = 1;
      c->maximum = 8;
    }
    if (tSigsSet) {
      UniSetDlgItemText(timesigDlg, 20, defaultTSigTop.c_str());
      UniSetDlgItemText(timesigDlg, 21, defaultTSigBot.c_str());
      SetValue(timesigDlg, 18, std::max(1, std::min(31, defaultvalt)));
      SetValue(timesigDlg, 19, std::max(1, std::min(8, defaultvalb)));
    } else {
      char16_t placeholder[257] = {};
      UniLoadString(nullptr, 647, placeholder, 257);
      UniSetDlgItemText(timesigDlg, 20, placeholder);
      UniSetDlgItemText(timesigDlg, 21, placeholder);
      SetValue(timesigDlg, 18, 1);
      SetValue(timesigDlg, 19, 1);
    }
    CheckButton(timesigDlg, 22, defaultInvisible);
    MouseDialog(timesigDlg);
    SetControlFont(timesigDlg, 20, 3, 0);
    SetControlFont(timesigDlg, 21, 3, 0);
    FW_ShowWindow(timesigDlg);
    // Applied after the radio button has been restored, because the custom controls follow that
    // button.
    TimesigCustomEnabled();
    return 1;
  }
  if (IsUpdate(e)) {
    Paint(timesigDlg);
    return host::kEventNoErr;
  }
  if (e.Class() == host::kWindowClass && e.Kind() == host::kWindowActivated) TimesigCustomEnabled();
  if (e.Class() == host::kKeyboardClass) TimesigFieldsToControls();
  DialogActions a;
  a.ok = TimesigOK;
  a.cancel = TimesigCancel;
  a.item = TimesigItem;
  a.tabs = true;
  return DialogEvent(timesigDlg, e, a);
}

void OpenKeysigDlg() { Open(kKeysigDialog, &keysigDlg, KeysigDlgProc); }
void OpenTimesigDlg() { Open(kTimesigDialog, &timesigDlg, TimesigDlgProc); }

// Reads "n:m", so "3:2" gives 3 and 2, and "3" alone gives 3 and 0. Leading spaces are skipped in
// each part, and null text or a part that doesn't start with a digit gives 0.
void ParseTupletText(const char16_t* text, int* n, int* m) {
  *n = 0;
  *m = 0;
  if (!text) return;
  std::u16string s = text;
  const size_t colon = s.find(u':');
  auto number = [](const std::u16string& part) {
    long v = 0;
    size_t i = 0;
    while (i < part.size() && part[i] == u' ') ++i;
    // Stops adding digits once the value reaches 100000. The largest result is therefore 999999,
    // and a long run of digits can't overflow.
    for (; i < part.size() && part[i] >= u'0' && part[i] <= u'9' && v < 100000; ++i) v = v * 10 + (part[i] - u'0');
    return int(v);
  };
  *n = number(s.substr(0, colon));
  if (colon != std::u16string::npos) *m = number(s.substr(colon + 1));
}

int TupletDlgProc(host::Window* target, host::Event& e) {
  if (!target || !tupletDlg || target->Id() != tupletDlg) return host::kEventNotHandled;
  if (IsInitialise(e)) {
    SetEditTextControls(tupletDlg, kTupletItems);
    MouseDialog(tupletDlg);
    SetFieldNumber(tupletDlg, 3, defaultNumber, false);
    SetControlFont(tupletDlg, 3, 3, 0);
    SetControlFont(tupletDlg, 6, 3, 0);
    CheckButton(tupletDlg, 6, BracketTuplet);
    SetStaticSize(tupletDlg);
    if (host::Dialog* d = DialogRecord(tupletDlg)) d->focus = GetDlgItem(tupletDlg, 3);
    FW_ShowWindow(tupletDlg);
    SelectEditText(tupletDlg, 3, 0, 0x7FFF);
    SetControlFont(tupletDlg, 7, 2, 1);
    return 1;
  }
  if (IsUpdate(e)) {
    Paint(tupletDlg);
    // The frame has to come after Paint, which erases the whole port. Paint has also put GlobalDC
    // back by now, so it is set again for this one call.
    if (host::Dialog* d = DialogRecord(tupletDlg); d && d->port) {
      host::Port* saved = GlobalDC;
      GlobalDC = d->port;
      DrawFrame(tupletDlg, 8);
      GlobalDC = saved;
    }
    return host::kEventNoErr;
  }
  DialogActions a;
  a.ok = TupletOK;
  a.cancel = TupletCancel;
  a.item = TupletItem;
  a.tabs = true;
  return DialogEvent(tupletDlg, e, a);
}

int MultirestDlgProc(host::Window* target, host::Event& e) {
  if (!target || !mrestDlg || target->Id() != mrestDlg) return host::kEventNotHandled;
  if (IsInitialise(e)) {
    SetEditTextControls(mrestDlg, kMultirestItems);
    MouseDialog(mrestDlg);
    if (host::Control* c = GetDlgItem(mrestDlg, 5)) {
      c->minimum = 1;
      c->maximum = kMostBars;
      c->value = 2;
    }
    SetFieldNumber(mrestDlg, 4, defaultNumBars, true);
    SetControlFont(mrestDlg, 4, 3, 0);
    if (host::Dialog* d = DialogRecord(mrestDlg)) d->focus = GetDlgItem(mrestDlg, 4);
    FW_ShowWindow(mrestDlg);
    return 1;
  }
  if (IsUpdate(e)) {
    Paint(mrestDlg);
    return host::kEventNoErr;
  }
  if (e.Class() == host::kKeyboardClass) MultirestFieldToControl();
  // Clicks on the arrows are taken before DialogEvent, which would otherwise get them as ordinary
  // item clicks.
  if (e.Class() == host::kMouseClass && e.Kind() == host::kMouseDown && MultirestArrows(e)) return host::kEventNoErr;
  DialogActions a;
  a.ok = MultirestOK;
  a.cancel = MultirestCancel;
  a.key = MultirestKey;
  a.tabs = true;
  return DialogEvent(mrestDlg, e, a);
}

// Two fingers share a byte, the even index in the low four bits and the odd one in the high four.
// For i = 3 and version 3 that is byte 4, high half; up to version 2 the fingers start one byte
// earlier.
int getFingerForNote(const uint8_t* item, int i, int version) {
  if (!item || i < 0 || i > 4) return 0;
  const uint8_t b = item[(version > 2 ? 3 : 2) + i / 2];
  return i % 2 ? b >> 4 : b & 15;
}

// Writes one finger in the layout that getFingerForNote reads and keeps the neighbour in the same
// byte. Writing 2 at index 1 turns 0x05 into 0x25. Only the low four bits of `finger` are stored.
void setFingerForNote(uint8_t* item, int i, int finger, int version) {
  if (!item || i < 0 || i > 4) return;
  uint8_t& b = item[(version > 2 ? 3 : 2) + i / 2];
  const uint8_t f = uint8_t(finger & 15);
  b = i % 2 ? uint8_t((b & 0x0F) | (f << 4)) : uint8_t((b & 0xF0) | f);
}

int FingeringDlgProc(host::Window* target, host::Event& e) {
  if (!target || !fingeringDlg || target->Id() != fingeringDlg) return host::kEventNotHandled;
  if (IsInitialise(e)) {
    SetEditTextControls(fingeringDlg, kFingeringDialog);
    MouseDialog(fingeringDlg);
    const uint8_t* item = g_ObjectDialogEditor.editBlock ? g_ObjectDialogEditor.editBlock() : nullptr;
    for (int i = 0; i < 5; ++i) {
      host::Control* c = GetDlgItem(fingeringDlg, 3 + i);
      if (!c) continue;
      c->menu.clear();
      if (i > 0) c->menu.push_back(" ");
      for (int f = 1; f <= 10; ++f) c->menu.push_back(std::to_string(f));
      c->minimum = 1;
      c->maximum = int(c->menu.size());
      const int finger = item ? getFingerForNote(item, i, ItemVersion()) : 0;
      // The other direction of the conversion in FingeringOK: a stored 3 shows as position 3 in
      // the first pop-up and 4 in the others. The limits turn an unset first finger into position
      // 1, since that menu has no blank.
      c->value = std::max(1, std::min(c->maximum, i == 0 ? finger : finger + 1));
      host::DialogChanged(c->owner, nullptr);
    }
    FW_ShowWindow(fingeringDlg);
    return 1;
  }
  if (IsUpdate(e)) {
    Paint(fingeringDlg);
    return host::kEventNoErr;
  }
  DialogActions a;
  a.ok = FingeringOK;
  a.cancel = FingeringCancel;
  return DialogEvent(fingeringDlg, e, a);
}

void OpenTupletDlg() { Open(kTupletDialog, &tupletDlg, TupletDlgProc); }
void OpenMultirestDlg() { Open(kMultirestDialog, &mrestDlg, MultirestDlgProc); }
void ShowFingeringDlg() { Open(kFingeringDialog, &fingeringDlg, FingeringDlgProc); }
