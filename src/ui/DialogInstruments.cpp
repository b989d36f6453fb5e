// The transpose dialog, the instrument chooser and the instrument set-up
// dialog, with the stave changes they make: naming (and adding) a stave,
// moving instrument names, deleting an empty stave.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Code/Unicode/Utils/ResStrings.h"
#include "Code/Unicode/Utils/UniPrintf.h"
#include "Code/Unicode/Utils/UniString.h"
#include "document/InstrumentFiles.h"
#include "document/ItemStream.h"
#include "document/ManuscriptStore.h"
#include "document/PageRecord.h"
#include "document/StaveChannels.h"
#include "document/UndoRing.h"
#include "document/transpose/Transpose.h"
#include "export/InstrumentTable.h"
#include "host/Dialog.h"
#include "host/Window.h"
#include "platform/DialogKit.h"
#include "platform/File.h"
#include "platform/Gfx.h"
#include "platform/Hourglass.h"
#include "platform/WindowLayer.h"
#include "ui/Choices.h"
#include "ui/Dialogs.h"
#include "ui/ObjectDialogs.h"

// A zero-based row of the set-up list, so it stands for slot currInst + 1. A value of SlotCount()
// - 1 asks for a new stave: with slots 0 to 2, rows 0 and 1 are existing staves and 2 adds slot 3.
int currInst = 0;
// The slot whose row the set-up dialog selects when it opens, or 0 for none. Initialisation uses
// it once and resets it, so it must be set before each opening that needs it.
int instSetupOpenedFromStave = 0;
// The row of the group list whose instruments the second list shows; it has to change together
// with a call of MakeInstDialog2.
int instGroup = 0;

namespace {

constexpr int kTransposeDialog = 170, kInstDialog = 153, kInstItems = 141, kSetupDialog = 175;
constexpr int kMostSlots = 13;  // slot 0 and twelve music staves
constexpr uint8_t kEndLine = 0x80, kEndPage = 0x88, kEndScore = 0x90;

void Record(const std::string& call) { ObjectDialogCalls().push_back(call); }

std::u16string Message(int number) {
  char16_t text[257] = {};
  UniLoadString(nullptr, unsigned(number), text, 257);
  return text;
}

// The count includes slot 0, so the music staves are slots 1 to SlotCount() - 1 and a list of them
// has one row fewer than this count.
int SlotCount() { return ScoreSlotCount(); }
void EditorMarkChanged() {
  if (g_ScoreWindow.markScoreChanged) g_ScoreWindow.markScoreChanged();
}
bool Maintain() { return g_ObjectDialogEditor.maintainPitches && g_ObjectDialogEditor.maintainPitches(); }
void Redraw() {
  if (g_ObjectDialogEditor.redrawScore) g_ObjectDialogEditor.redrawScore();
}

// GlobalDC points at the dialog's port while the helpers draw and gets its former value back at
// the end. The background is erased first, since erasing later would wipe the borders.
void Paint(DialogRef dialog) {
  host::Dialog* d = DialogRecord(dialog);
  if (!d || !d->port) return;
  host::Port* saved = GlobalDC;
  GlobalDC = d->port;
  d->port->SetBackColour(0xF6F5F4);
  d->port->EraseRect({0, 0, d->port->Width(), d->port->Height()});
  DrawDefaultBorder(dialog, 1);
  for (int n = 1; d && n <= d->ItemCount(); ++n) {
    host::Control* c = d->Item(n)->control;
    if (c && c->type == host::ControlType::List) {
      DrawListBack(c);
      DrawListBorder(c, false, d->focus == c ? 1 : 0);
    }
  }
  DrawDialogBorder(dialog);
  GlobalDC = saved;
}

// The whole field is cleared first, so no tail of a longer old name remains and the last unit
// stays zero. A null name leaves the field empty.
void SetName(int slot, const char16_t* name) {
  std::memset(StaveInstrument[slot], 0, sizeof StaveInstrument[slot]);
  for (int i = 0; name && name[i] && i < kInstrumentNameUnits - 1; ++i) StaveInstrument[slot][i] = name[i];
}

// Re-spells slot s for the transposition of instrument `name`, keeping
// every sounding pitch: the notes are written again from their pitches
// under the old name for the new one.
void RespellFor(int slot, const char16_t* name) {
  if (TabStave[slot]) return;
  signed char t = 0;
  getMIDIProgram(name, &t, slot, nullptr, nullptr);
  convertStaveForTranspositionClefKeysig(slot, 0, true, t, kKeepInForce, kKeepInForce, kKeepInForce);
}

// Gives a new slot the framing of the score: one end of line a system, one
// end of page a page, the end of the score.
bool FrameNewSlot(int slot) {
  // Slot 1 is the model for the framing, except when slot 1 itself is the new one; then slot 0
  // serves.
  const int model = slot > 1 ? 1 : 0;
  std::vector<uint8_t> framing;
  const uint8_t* m = manuscriptArea[model];
  for (int32_t i = 0; m && i < manuscriptPtr[model];) {
    const uint8_t b = m[i];
    if (b == kEndLine || b == kEndPage || b == kEndScore) framing.push_back(b);
    if (b == kEndScore) break;
    // Stepping by whole items keeps a data byte inside a longer item from being mistaken for an
    // end mark. A length of 0 or less counts as 1, so the walk always moves on.
    const int n = getnumbytes(m + i);
    i += n > 0 ? n : 1;
  }
  // A model without an end of score cannot give a complete frame, so the new slot gets one line,
  // one page and the end of the score.
  if (framing.empty() || framing.back() != kEndScore) {
    framing.assign({kEndLine, kEndPage, kEndScore});
  }
  const int32_t have = manuscriptPtr[slot];
  // The call takes the change in size, not the total: a frame of 5 bytes in a slot holding 2 asks
  // for 3. On failure the slot's stream and length are not rewritten here.
  if (!MoreManMemQuiet(slot, int32_t(framing.size()) - have)) return false;
  std::memcpy(manuscriptArea[slot], framing.data(), framing.size());
  manuscriptPtr[slot] = int32_t(framing.size());
  setPageStat(slot);
  return true;
}

// ---- Transpose ----

int defaultDirection = 6, defaultChromatic = 1, defaultDiatonic = 7;
// The transpose defaults live outside the dialog, so the next opening shows the last choices made
// with OK.
bool defaultTransposeKeySigs = true;

void TransposeCancel() { CloseModelessDialog(&transposeDlg); }

// Pop-up values count from 1, so the 0 given for a missing control can be told from every real
// choice.
int PopUpValue(DialogRef dialog, int item) {
  host::Control* c = GetDlgItem(dialog, item);
  return c ? c->value : 0;
}

void TransposeOK() {
  // The stave menu starts with slot 1, so its value is the slot number itself, while the two
  // amounts become zero-based. Choosing the third stave and the eighth row of item 5 gives v = 3
  // and s = 7, and DoTMTranspose receives 2 and 7.
  const int v = PopUpValue(transposeDlg, 3);
  const int s = PopUpValue(transposeDlg, 5) - 1;
  const int q = PopUpValue(transposeDlg, 4) - 1;
  const bool down = IsDlgButtonChecked(transposeDlg, 7) != 0;
  const bool keys = IsDlgButtonChecked(transposeDlg, 8) != 0;
  // The direction is kept as its radio item, 6 or 7, and the amounts from 0, as initialisation
  // expects them. They are stored before the stave is checked, so a refused attempt is remembered
  // too.
  defaultDirection = down ? 7 : 6;
  defaultDiatonic = std::max(0, s);
  defaultChromatic = std::max(0, q);
  defaultTransposeKeySigs = keys;
  const int n = SlotCount();
  // The score model leaves tablature untouched: a tablature stave is
  // refused, as is a stave the score does not have.
  if (v < 1 || v >= n || TabStave[v]) {
    // The dialog stays open after the beep, so another stave can be chosen.
    BeepInvalidInput();
    return;
  }
  CloseModelessDialog(&transposeDlg);
  Record("DoTMTranspose(" + std::to_string(down) + ", " + std::to_string(keys) + ", " + std::to_string(v - 1) +
         ", " + std::to_string(s) + ", " + std::to_string(q) + ")");
  DoTMTranspose(down, keys, v - 1, s, q);
  EditorMarkChanged();
  Redraw();
}

// ---- Instrument chooser ----

host::Control* groupList = nullptr;
// Both list pointers are usable only while the chooser is open; InstCancel sets them to null
// before closing it, and the functions that use them test for null.
host::Control* instList = nullptr;
// The activation count last seen in the instrument list. A click after which the list's own count
// differs has activated a row; otherwise it just selected one.
int instActivations = 0;
std::vector<std::u16string> instNames;  // the instrument list's rows

InstrumentFileSet Files() { return InstrumentFilesForLanguage(instLang); }

// Refills the instrument list for instGroup. The selection and scroll position are reset because
// an old row number would point into another group's names. instNames keeps the UTF-16 text of the
// rows in the same order as the UTF-8 cells.
void MakeInstDialog2() {
  if (!instList) return;
  instList->rows = 0;
  instList->cells.clear();
  instList->selRow = -1;
  instList->topRow = 0;
  const InstrumentFileSet f = Files();
  const std::vector<const char*> names = InstrumentGroupEntries(f.names, f.namesSize, instGroup);
  instNames.clear();
  const int first = LAddRow(instList, int(names.size()));
  // A negative first row means no rows were added; instNames then stays empty and
  // InstrumentToField has nothing to copy.
  for (size_t i = 0; first >= 0 && i < names.size(); ++i) {
    instNames.push_back(InstrumentTextToUnicode(names[i]));
    LSetCell(instList, first + int(i), 0, UnicodeToUTF8(instNames.back().c_str()));
  }
  host::DialogChanged(instList->owner, instList);
}

// Fills the group list, returns to group 0 and lets MakeInstDialog2 fill the other list. `clear`
// is false for a newly created list and true after a language change, where the new rows would
// otherwise follow the old ones.
void MakeInstDialog(bool clear) {
  if (!groupList) return;
  if (clear) {
    groupList->rows = 0;
    groupList->cells.clear();
    groupList->topRow = 0;
  }
  const InstrumentFileSet f = Files();
  const int first = LAddRow(groupList, kInstrumentGroups);
  for (int k = 0; first >= 0 && k < kInstrumentGroups; ++k) {
    // A group without a name still gets an empty cell, so row numbers go on matching group
    // numbers.
    const char* name = InstrumentGroupName(f.groups, f.groupsSize, k);
    LSetCell(groupList, first + k, 0, name ? UnicodeToUTF8(InstrumentTextToUnicode(name).c_str()) : "");
  }
  instGroup = 0;
  LSelect(groupList, 0, 0);
  MakeInstDialog2();
}

void FocusOn(host::Control* c) {
  host::Dialog* d = DialogRecord(instDlg);
  if (!d) return;
  d->focus = c;
  host::DialogChanged(d, c);
}

bool ListFocused() {
  host::Dialog* d = DialogRecord(instDlg);
  return d && d->focus && (d->focus == groupList || d->focus == instList);
}

// Copies the selected instrument into the name field, cut to the 32 units that InstOK also reads.
// The row is checked against instNames as well as for being selected.
void InstrumentToField() {
  if (!instList || instList->selRow < 0 || instList->selRow >= int(instNames.size())) return;
  std::u16string name = instNames[size_t(instList->selRow)];
  if (name.size() > 32) name.resize(32);
  UniSetDlgItemText(instDlg, 11, name.c_str());
}

void InstCancel() {
  groupList = instList = nullptr;
  CloseModelessDialog(&instDlg);
}

// The text is read before InstCancel, because the field goes away with the dialog. Characters
// below 32 are dropped, though they count towards the 32 units read. The cleaned name then goes to
// the stave that currInst points at.
void InstOK() {
  char16_t text[256] = {};
  UniGetDlgItemText(instDlg, 11, text, 256);
  std::u16string name;
  for (int i = 0; text[i] && i < 32; ++i)
    if (text[i] >= 32) name += text[i];
  InstCancel();
  processInstDlgAction(name.c_str());
}

void SetListLanguage(int radio) {
  CheckRadioButton(instDlg, 7, 9, radio);
  // Radio items 7, 8 and 9 stand for languages 0, 1 and 4. InstDlgProc maps them back when it
  // opens the chooser, so the two mappings must agree.
  instLang = radio == 7 ? 0 : radio == 8 ? 1 : 4;
  MakeInstDialog(true);
}

// ---- Set-up ----

host::Control* instsetupList = nullptr;
int setupActivations = 0;

// Answers the selected rows in rising order. Both bounds are needed, since the flag vector may be
// shorter or longer than the row count.
std::vector<int> SelectedRows() {
  std::vector<int> rows;
  if (!instsetupList) return rows;
  for (int r = 0; r < instsetupList->rows && r < int(instsetupList->selectedRows.size()); ++r)
    if (instsetupList->selectedRows[size_t(r)]) rows.push_back(r);
  return rows;
}

// Makes `row` the sole selection, keeping the flags and selRow in step; a row outside the list,
// such as -1, clears the selection.
void SelectRow(host::Control* list, int row) {
  if (!list) return;
  list->selectedRows.assign(size_t(list->rows), 0);
  list->selRow = -1;
  if (row >= 0 && row < list->rows) {
    list->selectedRows[size_t(row)] = 1;
    list->selRow = row;
    // Rows are taken as 16 pixels high. A list 160 pixels high shows 10 rows, so selecting row 12
    // from the top scrolls topRow to 12 - 10 + 1 = 3.
    const int visible = std::max(1, (list->bounds.bottom - list->bounds.top) / 16);
    if (row < list->topRow) list->topRow = row;
    if (row >= list->topRow + visible) list->topRow = row - visible + 1;
  }
  host::DialogChanged(list->owner, list);
}

// Lists slots 1 to n - 1, so row r shows slot r + 1. With `select`, the row comes from currInst,
// which callers therefore set beforehand.
bool MakeInstSetupDlg(host::Control* list, bool clear, bool select) {
  if (!list) return true;
  if (clear) {
    list->rows = 0;
    list->cells.clear();
    list->selectedRows.clear();
    list->selRow = -1;
    list->topRow = 0;
  }
  const int n = SlotCount();
  const int first = LAddRow(list, std::max(0, n - 1));
  for (int s = 1; first >= 0 && s < n; ++s)
    LSetCell(list, first + s - 1, 0, UnicodeToUTF8(StaveListName(s).c_str()));
  list->selectedRows.resize(size_t(list->rows), 0);
  // A currInst past the last stave, as left by an add that was cancelled, falls back to row 0.
  if (select && n > 1) SelectRow(list, currInst >= 0 && currInst <= n - 2 ? currInst : 0);
  host::DialogChanged(list->owner, list);
  return true;
}

// Sets which buttons can be used from the selection and the slot count; it has to run after either
// changes. With 4 slots the rows are 0 to 2, so moving up needs a row above 0 and moving down a
// row below 2.
void updateInstSetupGrey() {
  if (!instsetupDlg) return;
  const std::vector<int> rows = SelectedRows();
  const int k = int(rows.size());
  // With several rows selected this is the last of them, but the tests below use it only when
  // exactly one is selected.
  const int r = rows.empty() ? -1 : rows.back();
  const int n = SlotCount();
  EnableControlYesNo(GetDlgItem(instsetupDlg, 1), k == 1);
  EnableControlYesNo(GetDlgItem(instsetupDlg, 4), k == 1 && emptyStave(r + 1));
  EnableControlYesNo(GetDlgItem(instsetupDlg, 3), n < kMostSlots);
  for (int item : {5, 6, 7}) EnableControlYesNo(GetDlgItem(instsetupDlg, item), k == 1 && r > 0);
  for (int item : {8, 9, 10}) EnableControlYesNo(GetDlgItem(instsetupDlg, item), k == 1 && r < n - 2);
}

// With several rows selected, the first is the one changed.
void SetupChange() {
  const std::vector<int> rows = SelectedRows();
  if (rows.empty()) return;
  currInst = rows[0];
  if (currInst >= 0 && currInst <= SlotCount() - 2) OpenInstDlg();
}

void SetupCancel() {
  instsetupList = nullptr;
  CloseModelessDialog(&instsetupDlg);
}

void SetupItem(int item) {
  const std::vector<int> rows = SelectedRows();
  const int n = SlotCount();
  const int r = rows.empty() ? -1 : rows[0];
  switch (item) {
    case 3:
      if (n <= 12) {
        // One past the last stave's row makes processInstDlgAction add a slot. The limit of 12
        // keeps the new slot number within kMostSlots.
        currInst = n - 1;
        OpenInstDlg();
      }
      break;
    case 4:
      currInst = r;
      // The button's state is not relied on: the row and the emptiness of its stave are tested
      // again before deleting.
      if (r >= 0 && emptyStave(r + 1)) {
        Hourglass_On();
        deleteStave(r + 1);
        MakeInstSetupDlg(instsetupList, true, false);
        // No row is selected after a deletion, so a repeated press cannot delete the stave that
        // moved into the freed row.
        SelectRow(instsetupList, -1);
        Hourglass_Off();
        Redraw();
      }
      break;
    case 5: case 6: case 7: case 8: case 9: case 10: {
      if (rows.size() != 1) break;
      // The target is the gap above a row, counted before the stave is taken out. Moving down one
      // is therefore r + 2, since r + 1 is the gap directly below the stave. With r = 2 and 10
      // slots, item 8 gives gap 4 and lands on row 3, item 9 gives gap 7 and lands on row 6, and
      // item 6 is held at 0.
      const int before = item == 5 ? 0 : item == 6 ? std::max(0, r - 4) : item == 7 ? r - 1
                         : item == 8 ? r + 2 : item == 9 ? std::min(n - 1, r + 5) : n - 1;
      MoveInst(instsetupDlg, instsetupList, r, before);
      setupPageBorders();
      Redraw();
      break;
    }
    default: break;
  }
  updateInstSetupGrey();
}

}  // namespace

std::u16string StaveListName(int s) {
  // An unnamed stave, or a number outside the page slots, gets a text made of string 376 and the
  // number instead.
  if (s >= 0 && s < kPageSlots && StaveInstrument[s][0]) {
    std::u16string name;
    // The length is bounded as well as the zero tested, because a name may fill its field with no
    // zero at the end.
    for (int i = 0; i < kInstrumentNameUnits && StaveInstrument[s][i]; ++i) name += StaveInstrument[s][i];
    return name;
  }
  char16_t text[300] = {};
  _Uni_sprintf(text, 300, u"%s %d", Message(376).c_str(), s);
  return text;
}

// ---- Transpose ----

int TransposeDlgProc(host::Window* target, host::Event& e) {
  if (!target || !transposeDlg || target->Id() != transposeDlg) return host::kEventNotHandled;
  if (e.Class() == host::kWindowClass && e.Kind() == kDialogInitialise) {
    SetEditTextControls(transposeDlg, kTransposeDialog);
    MouseDialog(transposeDlg);
    const int n = SlotCount();
    if (host::Control* c = GetDlgItem(transposeDlg, 3)) {
      c->menu.clear();
      for (int s = 1; s < n; ++s) c->menu.push_back(UnicodeToUTF8(StaveListName(s).c_str()));
      c->minimum = 1;
      c->maximum = std::max(1, n - 1);
      const int selected = g_ObjectDialogEditor.selectedSlot ? g_ObjectDialogEditor.selectedSlot() : 0;
      // No selected slot, slot 0 or one the score does not have falls back to the first stave.
      c->value = selected >= 1 && selected < n ? selected : 1;
      host::DialogChanged(c->owner, nullptr);
    }
    if (host::Control* c = GetDlgItem(transposeDlg, 4)) {
      c->menu.clear();
      for (int k = 0; k < 3; ++k) c->menu.push_back(UnicodeToUTF8(Message(1295 + k).c_str()));
      c->minimum = 1;
      c->maximum = 3;
      c->value = std::min(3, defaultChromatic + 1);
      host::DialogChanged(c->owner, nullptr);
    }
    if (host::Control* c = GetDlgItem(transposeDlg, 5)) {
      c->menu.clear();
      for (int k = 0; k < 15; ++k) c->menu.push_back(UnicodeToUTF8(Message(1300 + k).c_str()));
      c->minimum = 1;
      c->maximum = 15;
      c->value = std::min(15, defaultDiatonic + 1);
      host::DialogChanged(c->owner, nullptr);
    }
    CheckRadioButton(transposeDlg, 6, 7, defaultDirection);
    CheckButton(transposeDlg, 8, defaultTransposeKeySigs);
    // The window is shown once its menus and buttons are filled, so the empty controls are not
    // seen.
    FW_ShowWindow(transposeDlg);
    return 1;
  }
  if (e.Class() == host::kWindowClass && e.Kind() == host::kWindowUpdate) {
    Paint(transposeDlg);
    return host::kEventNoErr;
  }
  DialogActions a;
  a.ok = TransposeOK;
  a.cancel = TransposeCancel;
  a.item = [](int item) {
    if (item == 6 || item == 7) CheckRadioButton(transposeDlg, 6, 7, item);
    if (item == 8) ToggleCheck(transposeDlg, 8);
  };
  return DialogEvent(transposeDlg, e, a);
}

void OpenTransposeDlg() {
  const DialogUse* use = DialogUseOf(kTransposeDialog);
  if (use) OpenModelessDialog(&transposeDlg, kTransposeDialog, use->events, TransposeDlgProc);
}

// ---- Instrument chooser ----

bool processInstDlgAction(const char16_t* name) {
  // s equal to n is allowed and means a new stave; anything further would leave a gap in the
  // slots.
  const int s = currInst + 1;
  const int n = SlotCount();
  if (s < 1 || s > n || s >= kMostSlots) return false;
  std::u16string clean;
  for (int i = 0; name && name[i]; ++i)
    if (name[i] >= 32) clean += name[i];
  // The undo buffer is brought up to date before anything changes, so that it can hold the score
  // as it was.
  updateUndoBuffer();
  Record("processInstDlgAction(" + std::to_string(s) + ")");
  if (s == n) {
    // The stave count is raised only after the framing has succeeded, so a failure leaves the new
    // slot outside the score.
    if (!FrameNewSlot(s)) return false;
    openScan.nScoreStaves = s + 1;
    StaveNumLines[s] = 5;
    // The slot may hold the brackets and flags of a stave that deleteStave moved to the end, so
    // they are reset before it is used again.
    CurlyBracketId[s] = ThickSqBracketId[s] = ThinSqBracketId[s] = 0;
    InvisibleStave[s] = SmallStave[s] = TabStave[s] = 0;
    SetName(s, clean.c_str());
  } else {
    // Re-spelling has to precede SetName, because it works from the pitches the notes have under
    // the old name.
    if (Maintain()) RespellFor(s, clean.c_str());
    SetName(s, clean.c_str());
  }
  doStaveButts();
  setupPageBorders();
  currUndoStored = false;
  EditorMarkChanged();
  if (instsetupDlg && instsetupList) {
    // Rebuilding the list selects the row in currInst, which is the stave just named or added.
    currInst = s - 1;
    MakeInstSetupDlg(instsetupList, true, true);
    updateInstSetupGrey();
  }
  Redraw();
  return true;
}

int InstDlgProc(host::Window* target, host::Event& e) {
  if (!target || !instDlg || target->Id() != instDlg) return host::kEventNotHandled;
  host::Dialog* d = DialogRecord(instDlg);
  if (!d) return host::kEventNotHandled;
  if (e.Class() == host::kWindowClass && e.Kind() == kDialogInitialise) {
    SetEditTextControls(instDlg, kInstItems);
    CentreDialog(instDlg);
    groupList = CreateList(instDlg, 5, 1, 0, true);
    instList = CreateList(instDlg, 6, 1, 0, true);
    // If either list cannot be made, the chooser closes again and answers 0 instead of 1.
    if (!groupList || !instList) {
      InstCancel();
      return 0;
    }
    instActivations = 0;
    FocusOn(GetDlgItem(instDlg, 11));
    MakeInstDialog(false);
    CheckRadioButton(instDlg, 7, 9, instLang == 1 ? 8 : instLang == 4 ? 9 : 7);
    const int n = SlotCount();
    // An existing stave shows its current name; a new one gets a suggested name built from strings
    // 376 and 615 and its slot number.
    if (currInst + 1 < n) {
      // The extra unit stays zero, so the text ends even when the stored name fills its whole
      // field.
      char16_t name[kInstrumentNameUnits + 1] = {};
      std::memcpy(name, StaveInstrument[currInst + 1], sizeof StaveInstrument[0]);
      UniSetDlgItemText(instDlg, 11, name);
      SetControlText(GetDlgItem(instDlg, 1), Message(374).c_str());
    } else {
      SetControlText(GetDlgItem(instDlg, 1), Message(375).c_str());
      std::u16string space = Message(615);
      if (space.size() > 8) space.resize(8);
      char16_t text[300] = {};
      _Uni_sprintf(text, 300, u"%s%s%d", Message(376).c_str(), space.c_str(), n);
      UniSetDlgItemText(instDlg, 11, text);
    }
    // The entire name is selected, so typing replaces it.
    SelectEditText(instDlg, 11, 0, 0x7FFF);
    for (int item : {7, 8, 9, 11}) SetControlFont(instDlg, item, 3, 0);
    FW_ShowWindow(instDlg);
    return 1;
  }
  if (e.Class() == host::kWindowClass && e.Kind() == host::kWindowUpdate) {
    Paint(instDlg);
    return host::kEventNoErr;
  }
  if (e.Class() == host::kMouseClass && e.Kind() == host::kMouseDown) {
    host::PortPoint local{};
    if (e.Get(host::kParamLocal, &local)) {
      for (host::Control* list : {groupList, instList}) {
        if (!list) continue;
        host::PortRect r = list->bounds;
        // The area that takes clicks reaches 15 pixels past the list's right edge.
        r.right += 15;
        if (local.x < r.left || local.x >= r.right || local.y < r.top || local.y >= r.bottom) continue;
        FocusOn(list);
        if (list == groupList) {
          // The list is refilled only when the group really changes, so clicking the current group
          // again keeps the instrument selection.
          if (groupList->selRow >= 0 && groupList->selRow != instGroup) {
            instGroup = groupList->selRow;
            MakeInstDialog2();
          }
        } else if (instList->activations != instActivations) {
          instActivations = instList->activations;
          // The name is copied first because InstOK reads the field, not the list. InstOK also
          // closes the dialog, so the handler returns without touching the lists again.
          InstrumentToField();
          InstOK();
        } else {
          InstrumentToField();
        }
        return host::kEventNoErr;
      }
      // A click in the name field moves the focus there but does not end the handling; DialogEvent
      // still receives it.
      const host::DialogItem* field = d->Item(11);
      if (field && local.x >= field->rect.left && local.x < field->rect.right && local.y >= field->rect.top &&
          local.y < field->rect.bottom)
        FocusOn(field->control);
    }
  }
  if (e.Class() == host::kKeyboardClass && (e.Kind() == host::kKeyDown || e.Kind() == host::kKeyRepeat) &&
      ListFocused()) {
    int code = 0;
    e.Get(host::kParamKeyCode, &code);
    host::Control* list = d->focus;
    // 0x7D and 0x7E are the virtual keys for down and up. Moving in the group list refills the
    // instruments, while moving in the instrument list copies the name to the field.
    if ((code == 0x7D || code == 0x7E) && HandleListKey(instDlg, list, code, 3)) {
      if (list == groupList && groupList->selRow >= 0) {
        instGroup = groupList->selRow;
        MakeInstDialog2();
      } else if (list == instList) {
        InstrumentToField();
      }
    }
    return host::kEventNoErr;
  }
  DialogActions a;
  a.ok = InstOK;
  a.cancel = InstCancel;
  a.item = [](int item) {
    if (item >= 7 && item <= 9) SetListLanguage(item);
  };
  a.list = ListFocused() ? d->focus : nullptr;
  a.tabs = true;
  return DialogEvent(instDlg, e, a);
}

void OpenInstDlg() {
  const DialogUse* use = DialogUseOf(kInstDialog);
  if (use) OpenModelessDialog(&instDlg, kInstDialog, use->events, InstDlgProc);
}

// ---- Set-up ----

bool MoveInst(DialogRef, host::Control* list, int from, int before) {
  const int n = SlotCount();
  if (from < 0 || from > n - 2) return false;
  // `before` is a gap number from 0 to n - 1, where n - 1 is the end. The gaps just above and just
  // below the stave leave it where it is, so those calls answer false before the undo buffer is
  // touched.
  before = std::max(0, std::min(before, n - 1));
  if (before == from || before == from + 1) return false;
  updateUndoBuffer();
  // The names as they stand, slot by slot, and as they will stand.
  std::vector<std::u16string> old(static_cast<size_t>(n));
  for (int s = 1; s < n; ++s) {
    old[size_t(s)].assign(StaveInstrument[s], StaveInstrument[s] + kInstrumentNameUnits);
    // The fixed field is copied whole and then cut at its first zero, so that comparing names
    // ignores whatever follows it.
    old[size_t(s)].resize(std::char_traits<char16_t>::length(old[size_t(s)].c_str()));
  }
  // Slot 0 is left out, so names[r] belongs to slot r + 1 and matches the list rows.
  std::vector<std::u16string> names(old.begin() + 1, old.end());
  const std::u16string moved = names[size_t(from)];
  names.erase(names.begin() + from);
  // Taking the name out shifts later gaps down by one. Moving row 1 to gap 4 in A B C D E gives
  // place 3 and the order A C D B E; an upward move needs no correction.
  const int place = from < before ? before - 1 : before;
  names.insert(names.begin() + place, moved);
  for (int s = 1; s < n; ++s) {
    const std::u16string& name = names[size_t(s - 1)];
    // Slots between the two places change their names too, while those outside are skipped and
    // keep their notes unwritten.
    if (name == old[size_t(s)]) continue;
    // The music stays; under maintained pitches it is written again for
    // the instrument that now names it.
    if (Maintain()) RespellFor(s, name.c_str());
    SetName(s, name.c_str());
  }
  currUndoStored = false;
  EditorMarkChanged();
  // currInst follows the stave it referred to.
  if (currInst == from) currInst = place;
  else if (from < currInst && currInst <= place) --currInst;
  else if (place <= currInst && currInst < from) ++currInst;
  if (list) {
    // MakeInstSetupDlg selects the row in currInst, so currInst is lent to the moved stave for the
    // rebuild and then restored.
    const int keep = currInst;
    currInst = place;
    MakeInstSetupDlg(list, true, true);
    currInst = keep;
  }
  Record("MoveInst(" + std::to_string(from) + ", " + std::to_string(before) + ")");
  if (instsetupDlg) updateInstSetupGrey();
  return true;
}

bool deleteStave(int s) {
  const int n = SlotCount();
  // Only an empty stave is deleted, since the walk below drops every item that is not an end mark.
  if (s < 1 || s >= n || !emptyStave(s)) return false;
  updateUndoBuffer();
  // Only the ends of lines, pages and the score stay; the page starts
  // follow the walk.
  uint8_t* stream = manuscriptArea[s];
  int32_t out = 0;
  int page = 0;
  // The stream is compacted in place. This works because `out` grows by at most one byte per item
  // and so cannot overtake the read position.
  for (int32_t i = 0; stream && i < manuscriptPtr[s];) {
    while (page < NumPages && page < kMaxPages && PagePtr[page][s] <= i) {
      // A page start moves to where the next kept byte will go. If three one-byte items, an end of
      // line and an end of page fill bytes 0 to 4, the page starting at 5 moves to 2.
      if (PagePtr[page][s] == i) PagePtr[page][s] = out;
      ++page;
    }
    const uint8_t b = stream[i];
    int len = getnumbytes(stream + i);
    // A length that is missing or runs past the stream's end is taken as 1, which keeps the walk
    // moving and inside the stream.
    if (len <= 0 || i + len > manuscriptPtr[s]) len = 1;
    if (len == 1 && (b == kEndLine || b == kEndPage || b == kEndScore)) stream[out++] = b;
    i += len;
  }
  // Page starts at or beyond the old end have no item to follow, so they go to the new end.
  for (; page < NumPages && page < kMaxPages; ++page)
    if (PagePtr[page][s] >= manuscriptPtr[s]) PagePtr[page][s] = out;
  manuscriptPtr[s] = out;
  // The slot goes to the end; the later ones move down one place.
  ManHandle* handle = manuscriptArea_H[s];
  uint8_t* area = manuscriptArea[s];
  const int32_t length = manuscriptPtr[s];
  int32_t pages[kMaxPages];
  for (int p = 0; p < kMaxPages; ++p) pages[p] = PagePtr[p][s];
  char16_t name[kInstrumentNameUnits];
  std::memcpy(name, StaveInstrument[s], sizeof name);
  const int32_t lines = StaveNumLines[s];
  const int16_t curly = CurlyBracketId[s], thick = ThickSqBracketId[s], thin = ThinSqBracketId[s];
  const int16_t invisible = InvisibleStave[s], small = SmallStave[s], tab = TabStave[s];
  // The slots are copied in rising order, so each is read before it is overwritten. A new
  // per-stave array must be saved, shifted and parked here as well, or its values would stay with
  // the wrong stave.
  for (int k = s + 1; k < n; ++k) {
    manuscriptArea_H[k - 1] = manuscriptArea_H[k];
    manuscriptArea[k - 1] = manuscriptArea[k];
    manuscriptPtr[k - 1] = manuscriptPtr[k];
    for (int p = 0; p < kMaxPages; ++p) PagePtr[p][k - 1] = PagePtr[p][k];
    std::memcpy(StaveInstrument[k - 1], StaveInstrument[k], sizeof name);
    StaveNumLines[k - 1] = StaveNumLines[k];
    CurlyBracketId[k - 1] = CurlyBracketId[k];
    ThickSqBracketId[k - 1] = ThickSqBracketId[k];
    ThinSqBracketId[k - 1] = ThinSqBracketId[k];
    InvisibleStave[k - 1] = InvisibleStave[k];
    SmallStave[k - 1] = SmallStave[k];
    TabStave[k - 1] = TabStave[k];
  }
  const int last = n - 1;
  manuscriptArea_H[last] = handle;
  manuscriptArea[last] = area;
  manuscriptPtr[last] = length;
  for (int p = 0; p < kMaxPages; ++p) PagePtr[p][last] = pages[p];
  std::memcpy(StaveInstrument[last], name, sizeof name);
  StaveNumLines[last] = lines;
  CurlyBracketId[last] = curly;
  ThickSqBracketId[last] = thick;
  ThinSqBracketId[last] = thin;
  InvisibleStave[last] = invisible;
  SmallStave[last] = small;
  TabStave[last] = tab;
  // The lower count puts the parked slot just past the score, where the next added stave takes it
  // up again.
  openScan.nScoreStaves = n - 1;
  currUndoStored = false;
  EditorMarkChanged();
  Record("deleteStave(" + std::to_string(s) + ")");
  doStaveButts();
  return true;
}

int InstSetupDlgProc(host::Window* target, host::Event& e) {
  if (!target || !instsetupDlg || target->Id() != instsetupDlg) return host::kEventNotHandled;
  host::Dialog* d = DialogRecord(instsetupDlg);
  if (!d) return host::kEventNotHandled;
  if (e.Class() == host::kWindowClass && e.Kind() == kDialogInitialise) {
    SetEditTextControls(instsetupDlg, kSetupDialog);
    // The stave's slot number becomes a row, so slot 3 selects row 2. It is cleared at once, so
    // that a later opening starts at the first row.
    currInst = instSetupOpenedFromStave > 0 ? instSetupOpenedFromStave - 1 : 0;
    instSetupOpenedFromStave = 0;
    CentreDialog(instsetupDlg);
    instsetupList = CreateList(instsetupDlg, 11, 1, 0, true);
    if (!instsetupList) {
      SetupCancel();
      return 0;
    }
    // Several rows may be selected, so the list's flags matter as well as selRow, and most
    // commands check that exactly one is chosen.
    instsetupList->multiple = true;
    setupActivations = 0;
    MakeInstSetupDlg(instsetupList, false, true);
    d->focus = instsetupList;
    updateInstSetupGrey();
    for (int item : {1, 3, 4}) SetControlFont(instsetupDlg, item, 2, 1);
    FW_ShowWindow(instsetupDlg);
    return 1;
  }
  if (e.Class() == host::kWindowClass && e.Kind() == host::kWindowUpdate) {
    Paint(instsetupDlg);
    return host::kEventNoErr;
  }
  if (e.Class() == host::kMouseClass && e.Kind() == host::kMouseDown && instsetupList) {
    host::PortPoint local{};
    Point p;
    int item = 0;
    if (e.Get(host::kParamLocal, &local)) {
      p.h = int16_t(local.x);
      p.v = int16_t(local.y);
      if (ListBoxClick(&item, instsetupDlg, p)) {
        // A changed activation count opens the chooser for the row; a plain selection just updates
        // the buttons.
        if (instsetupList->activations != setupActivations) {
          setupActivations = instsetupList->activations;
          SetupChange();
        } else {
          updateInstSetupGrey();
        }
        return host::kEventNoErr;
      }
    }
  }
  if (e.Class() == host::kKeyboardClass && (e.Kind() == host::kKeyDown || e.Kind() == host::kKeyRepeat) &&
      instsetupList) {
    int code = 0;
    e.Get(host::kParamKeyCode, &code);
    if ((code == 0x7D || code == 0x7E) && HandleListKey(instsetupDlg, instsetupList, code, 3)) {
      // The arrow key's new row becomes the sole selection, which brings the flags that
      // SelectedRows reads into line with selRow.
      SelectRow(instsetupList, instsetupList->selRow);
      updateInstSetupGrey();
      return host::kEventNoErr;
    }
  }
  DialogActions a;
  // The default action changes the selected stave's instrument and leaves this dialog open, so
  // closing it is left to the cancel action.
  a.ok = SetupChange;
  a.cancel = SetupCancel;
  a.item = SetupItem;
  a.list = instsetupList;
  return DialogEvent(instsetupDlg, e, a);
}

void OpenInstSetupDlg() {
  const DialogUse* use = DialogUseOf(kSetupDialog);
  if (use) OpenModelessDialog(&instsetupDlg, kSetupDialog, use->events, InstSetupDlgProc);
}
