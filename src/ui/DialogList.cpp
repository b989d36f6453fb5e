// The scanned-pages list: the page store's scans in three columns (name,
// reading status, read-next mark) with moves, marks, removal and the group
// selections. While a page is being read its index (ReadingPage, shared
// with the reading task) follows its scan through every move and removal,
// and the scan being read is not removed.
#include <algorithm>
#include <string>
#include <vector>

#include "Code/Unicode/Utils/ResStrings.h"
#include "Code/Unicode/Utils/UniString.h"
#include "document/PageStoreLinks.h"
#include "document/ScanIndex.h"
#include "host/Dialog.h"
#include "host/Window.h"
#include "platform/DialogKit.h"
#include "platform/File.h"
#include "platform/Gfx.h"
#include "platform/Hourglass.h"
#include "platform/Msgs.h"
#include "platform/ReadingState.h"
#include "platform/WindowLayer.h"
#include "ui/Dialogs.h"
#include "ui/PrefsDialogs.h"
#include "ui/Scanned.h"

namespace {

// The dialog template, the list's item number in it, and the question put before unsaved scans are
// removed.
constexpr int kListDialog = 136;
constexpr int kListItem = 9;
constexpr int kRemoveQuestion = 514;

// Set when ListDlgProc handles kDialogInitialise and cleared by ListDlgCancel, so code reached
// outside the dialog's own events has to expect null.
host::Control* listList = nullptr;
// The list's activation count as last handled; a different count after a click means a fresh
// double click.
int g_activationsSeen = 0;

std::string StringOf(int number) {
  char16_t text[257] = {};
  UniLoadString(nullptr, unsigned(number), text, 257);
  return UnicodeToUTF8(text);
}

// A status outside 0 to 4 gives an empty cell rather than an error.
std::string StatusText(int status) {
  switch (status) {
    case 0: return StringOf(134);
    case 1: return StringOf(133);
    case 2: return StringOf(135);
    case 3: return StringOf(132);
    case 4: return StringOf(582);
    default: return "";
  }
}

std::string MarkText(const ScanRecord& s) { return StringOf(s.flags & SCANFLAG_READ_NEXT ? 136 : 137); }

// The buffer has one unit more than the stored name, so a name that fills all kScanNameUnits, with
// no terminator of its own, still ends in zero.
std::string NameText(const ScanRecord& s) {
  char16_t name[kScanNameUnits + 1] = {};
  for (int i = 0; i < kScanNameUnits && s.scanName[i]; ++i) name[i] = s.scanName[i];
  return UnicodeToUTF8(name);
}

bool Reading() { return ReadingThread.load() != 0; }

// Rows come back in ascending order, which callers rely on when they take the first or last one.
// The loop stops at the shorter of the row count and the flag array, since the two can differ
// while rows are being added.
std::vector<int> SelectedRows(host::Control* list) {
  std::vector<int> rows;
  if (!list) return rows;
  for (int r = 0; r < list->rows && r < int(list->selectedRows.size()); ++r)
    if (list->selectedRows[size_t(r)]) rows.push_back(r);
  return rows;
}

// Replaces the whole selection. Rows out of range are ignored, selRow becomes the first valid row
// given, and an empty vector leaves nothing selected with selRow at -1.
void SetSelection(host::Control* list, const std::vector<int>& rows) {
  if (!list) return;
  list->selectedRows.assign(size_t(list->rows), 0);
  list->selRow = -1;
  for (int r : rows)
    if (r >= 0 && r < list->rows) {
      list->selectedRows[size_t(r)] = 1;
      if (list->selRow < 0) list->selRow = r;
    }
  host::DialogChanged(list->owner, list);
}

void ScrollIntoView(host::Control* list) {
  if (!list || list->selRow < 0) return;
  // 16 is the cell height that ListDlgProc sets. A list 160 high shows 10 rows, so with topRow 0
  // and selRow 12 the top becomes 3 and row 12 is the last one visible.
  const int visible = std::max(1, (list->bounds.bottom - list->bounds.top) / 16);
  if (list->selRow < list->topRow) list->topRow = list->selRow;
  if (list->selRow >= list->topRow + visible) list->topRow = list->selRow - visible + 1;
}

// The row number serves both as list row and as ScanList index, and neither is checked here, so
// the caller must pass a row that exists in both.
void SetRow(host::Control* list, int row) {
  const ScanRecord& s = ScanList[row];
  LSetCell(list, row, 0, NameText(s));
  LSetCell(list, row, 1, StatusText(s.status));
  LSetCell(list, row, 2, MarkText(s));
}

// Takes the row out of the list only; the caller removes the matching scan. The selection flags
// shift along with the cells, and selRow is then found again as the first row still selected.
void DeleteRow(host::Control* list, int row) {
  if (!list || row < 0 || row >= list->rows) return;
  // Cells are stored row after row: with three columns, row 2 occupies cells 6 to 8.
  const auto first = list->cells.begin() + row * list->columns;
  list->cells.erase(first, first + list->columns);
  if (row < int(list->selectedRows.size()))
    list->selectedRows.erase(list->selectedRows.begin() + row);
  --list->rows;
  list->selRow = -1;
  for (int r = 0; r < int(list->selectedRows.size()); ++r)
    if (list->selectedRows[size_t(r)]) {
      list->selRow = r;
      break;
    }
}

// Where index i of ScanList goes when the entry at `from` moves to sit
// before `to`.
int MovedIndex(int i, int from, int to) {
  // Taking the entry out first shifts a later target down by one. Moving 1 before 4 lands at 3,
  // while 2 and 3 become 1 and 2; moving 3 before 1 lands at 1, while 1 and 2 become 2 and 3.
  const int place = to > from ? to - 1 : to;
  if (i == from) return place;
  if (from < to && i > from && i < to) return i - 1;
  if (to < from && i >= to && i < from) return i + 1;
  return i;
}

void Mark(bool on) {
  for (int r : SelectedRows(listList)) {
    if (r >= nScans) continue;
    if (on) ScanList[r].flags |= SCANFLAG_READ_NEXT;
    else ScanList[r].flags &= ~SCANFLAG_READ_NEXT;
    LSetCell(listList, r, 2, MarkText(ScanList[r]));
  }
  updateScanned();
}

void RemoveSelected() {
  const std::vector<int> rows = SelectedRows(listList);
  if (rows.empty()) return;
  bool unsaved = false;
  // One unsaved scan among the selected rows is enough to ask, and the question is asked once for
  // them all.
  for (int r : rows) unsaved = unsaved || (r < nScans && ScanList[r].status < SCAN_SAVED);
  if (unsaved) {
    const int answer = PrefsLinks().ask ? PrefsLinks().ask(kRemoveQuestion) : Msgs_ReportErrorR(kRemoveQuestion);
    if (answer != 1) return;
  }
  Hourglass_On();
  // The row advances only past scans that stay. After a removal the next scan slides into the same
  // index: with 1 and 2 selected, removing 1 brings the old 2 to row 1, which is tested next.
  for (int row = 0; row < listList->rows && row < nScans;) {
    const bool selected = row < int(listList->selectedRows.size()) && listList->selectedRows[size_t(row)];
    // The scan being read stays; the reading task's index follows removals above it.
    if (!selected || (Reading() && row == ReadingPage)) {
      ++row;
      continue;
    }
    // Decided before the removal, while row and ReadingPage still count in the same numbering.
    const bool aboveRead = Reading() && row < ReadingPage;
    DeleteRow(listList, row);
    // List row and scan go in the same step, so that equal indices keep meaning the same page on
    // the next pass.
    removeScanned(row, false);
    if (aboveRead) --ReadingPage;
  }
  Hourglass_Off();
  ScrollIntoView(listList);
  host::DialogChanged(listList->owner, listList);
  updateScanned();
  updateListGrey(listDlg, listList);
  if (outputWin > 9) Window_ForceWholeRedraw(outputWin);
  if (viewpagesPane > 9) Window_ForceWholeRedraw(viewpagesPane);
}

// The matching rows replace the current selection instead of adding to it.
void SelectWhere(bool (*keep)(const ScanRecord&)) {
  std::vector<int> rows;
  for (int r = 0; r < listList->rows && r < nScans; ++r)
    if (keep(ScanList[r])) rows.push_back(r);
  SetSelection(listList, rows);
}

void DrawList(host::Dialog* d) {
  host::Port* port = d->port;
  if (!port) return;
  // Drawing goes through the shared GlobalDC, so the previous port is kept and put back at the
  // end; the early return above comes before the swap.
  host::Port* saved = GlobalDC;
  GlobalDC = port;
  port->SetBackColour(0xF6F5F4);
  port->EraseRect({0, 0, port->Width(), port->Height()});
  DrawDefaultBorder(listDlg, 1);
  if (listList) {
    DrawListBack(listList);
    DrawListBorder(listList, false, 0);
  }
  DrawDialogBorder(listDlg);
  GlobalDC = saved;
}

}  // namespace

// Tests listDlg as well, so a stored list pointer is not handed out once the dialog reference is
// null.
host::Control* ListDlgList() { return listDlg ? listList : nullptr; }

bool MakeListDlg(DialogRef dialog, host::Control* list, bool clear, bool select) {
  if (!dialog || !list) return true;
  if (clear) {
    list->rows = 0;
    list->cells.clear();
    list->selectedRows.clear();
    list->selRow = -1;
    list->topRow = 0;
  }
  // A negative first row skips the filling loop.
  const int first = LAddRow(list, nScans);
  for (int i = 0; first >= 0 && i < nScans; ++i) SetRow(list, first + i);
  // Rows already present keep their selection flags; the new ones start unselected.
  list->selectedRows.resize(size_t(list->rows), 0);
  if (select && nScans > 0) {
    // Falls back to the first row when currScan names no scan.
    const int row = currScan >= 0 && currScan < nScans ? currScan : 0;
    SetSelection(list, {row});
    ScrollIntoView(list);
  }
  host::DialogChanged(list->owner, list);
  return true;
}

// The target is a position to sit before, from 0 to nScans, where nScans means the end. Every
// stored index is renumbered through MovedIndex with the same from and to, so each keeps pointing
// at its own scan.
void MoveScan(DialogRef dialog, host::Control* list, int from, int to) {
  if (from < 0 || from >= nScans) return;
  to = std::max(0, std::min(to, nScans));
  // Sitting before itself or before its next neighbour leaves the order as it is.
  if (to == from || to == from + 1) return;
  // The doubtful pages keep their scans (renumbered, not forgotten).
  for (int i = 0; i < nDodgyPages; ++i) DodgyPage[i] = MovedIndex(DodgyPage[i], from, to);
  // Copied out first, because the shifting below overwrites its slot.
  const ScanRecord moved = ScanList[from];
  const int place = to > from ? to - 1 : to;
  if (place > from)
    for (int i = from; i < place; ++i) ScanList[i] = ScanList[i + 1];
  else
    for (int i = from; i > place; --i) ScanList[i] = ScanList[i - 1];
  ScanList[place] = moved;
  if (Reading() && ReadingPage >= 0 && ReadingPage < nScans) ReadingPage = MovedIndex(ReadingPage, from, to);
  const int oldCurr = currScan;
  if (currScan >= 0 && currScan < nScans) currScan = MovedIndex(currScan, from, to);
  if (currScan != oldCurr && g_PageStoreHooks.TitleScannedWindow) g_PageStoreHooks.TitleScannedWindow();
  // MakeListDlg selects the row of currScan, so currScan is lent to the moved scan during the
  // rebuild and then restored. The moved row stays selected without changing the current scan.
  const int keep = currScan;
  currScan = place;
  MakeListDlg(dialog, list, true, true);
  currScan = keep;
  updateScanned();
  updateListGrey(dialog, list);
  if (viewpagesPane > 9) Window_ForceWholeRedraw(viewpagesPane);
}

void updateListGrey(DialogRef dialog, host::Control* list) {
  if (!dialog || !list) return;
  const std::vector<int> rows = SelectedRows(list);
  const int n = int(rows.size());
  // With exactly one row selected this is that row, which is the only case where the move buttons
  // use it.
  const int last = rows.empty() ? -1 : rows.back();
  for (int item : {10, 11, 12, 16}) EnableControlYesNo(GetDlgItem(dialog, item), n > 0);
  EnableControlYesNo(GetDlgItem(dialog, 1), n == 1);
  // Upward moves are off on the first row, and the downward ones below are off on the last.
  for (int item : {3, 4, 5}) EnableControlYesNo(GetDlgItem(dialog, item), n == 1 && last > 0);
  for (int item : {6, 7, 8}) EnableControlYesNo(GetDlgItem(dialog, item), n == 1 && last < nScans - 1);
  updateSelPageIcons();
}

void ListDlgOK() {
  const std::vector<int> rows = SelectedRows(listList);
  // A row with no scan behind it is ignored; with several selected, the first is shown.
  if (rows.empty() || rows[0] >= nScans) return;
  if (PrefsLinks().displayScanned) PrefsLinks().displayScanned(rows[0]);
  else displayScanned(rows[0]);
}

void ListDlgCancel() {
  // Dropped before closing, so ListDlgItem and ListDlgList stop using the list.
  listList = nullptr;
  CloseModelessDialog(&listDlg);
}

void ListDlgItem(int item) {
  if (!listDlg || !listList) return;
  const std::vector<int> rows = SelectedRows(listList);
  const int s = rows.empty() ? -1 : rows[0];
  switch (item) {
    case 1: ListDlgOK(); break;
    case 3: case 4: case 5: case 6: case 7: case 8: {
      // The moves need exactly one row (their buttons are off otherwise).
      if (rows.size() != 1) break;
      // Targets are "sit before" positions, so downward moves add one more than the distance. From
      // row 5, item 4 gives 4 and item 5 gives 1, while item 8 gives 7 and lands at 6, and item 7
      // gives 10 and lands at 9.
      const int to = item == 3 ? 0 : item == 4 ? s - 1 : item == 5 ? std::max(0, s - 4)
                     : item == 6 ? nScans : item == 7 ? std::min(nScans, s + 5) : s + 2;
      // Item 4 on row 0 gives -1 and stops here.
      if (to < 0) break;
      MoveScan(listDlg, listList, s, to);
      break;
    }
    case 10: Mark(true); break;
    case 11: Mark(false); break;
    case 12: RemoveSelected(); break;
    case 13: SelectWhere([](const ScanRecord&) { return true; }); break;
    // This and the next case split the scans at SCAN_READ, so each scan falls in exactly one of
    // the two groups.
    case 14: SelectWhere([](const ScanRecord& r) { return r.status >= SCAN_READ; }); break;
    case 15: SelectWhere([](const ScanRecord& r) { return r.status < SCAN_READ; }); break;
    case 16: SetSelection(listList, {}); break;
    default: break;
  }
  // Checked again, as the action just run may have closed the dialog.
  if (listDlg) updateListGrey(listDlg, listList);
}

int ListDlgProc(host::Window* target, host::Event& e) {
  if (!target || !listDlg || target->Id() != listDlg) return host::kEventNotHandled;
  host::Dialog* d = DialogRecord(listDlg);
  if (!d) return host::kEventNotHandled;
  if (e.Class() == host::kWindowClass) {
    switch (e.Kind()) {
      case kDialogInitialise:
        SetEditTextControls(listDlg, kListDialog);
        CentreDialog(listDlg);
        listList = CreateList(listDlg, kListItem, 3, 0, true);
        g_activationsSeen = 0;
        if (listList) {
          listList->multiple = true;
          listList->cellHeight = 16;
        }
        // The list has just been created, so nothing needs clearing.
        MakeListDlg(listDlg, listList, false, true);
        d->focus = listList;
        updateListGrey(listDlg, listList);
        for (int item = 10; item <= 16; ++item) SetControlFont(listDlg, item, 2, 1);
        FW_ShowWindow(listDlg);
        return 1;
      case host::kWindowUpdate: DrawList(d); return host::kEventNoErr;
      case host::kWindowActivated: updateListGrey(listDlg, listList); break;
      default: break;
    }
  }
  if (e.Class() == host::kMouseClass && e.Kind() == host::kMouseDown) {
    host::PortPoint local{};
    Point p;
    int item = 0;
    if (e.Get(host::kParamLocal, &local)) {
      p.h = int16_t(local.x);
      p.v = int16_t(local.y);
      if (ListBoxClick(&item, listDlg, p) && listList) {
        updateListGrey(listDlg, listList);
        // A double click shows the scan; the dialog stays.
        if (listList->activations != g_activationsSeen) {
          // Recorded before the scan is shown, so the same double click is not acted on twice.
          g_activationsSeen = listList->activations;
          ListDlgOK();
        }
        return host::kEventNoErr;
      }
    }
  }
  if (e.Class() == host::kKeyboardClass && (e.Kind() == host::kKeyDown || e.Kind() == host::kKeyRepeat) &&
      listList) {
    int code = 0;
    e.Get(host::kParamKeyCode, &code);
    // The down and up arrow keys.
    if ((code == 0x7D || code == 0x7E) && HandleListKey(listDlg, listList, code, 3)) {
      // Reduces the selection to the row the key reached.
      SetSelection(listList, {listList->selRow});
      updateListGrey(listDlg, listList);
      return host::kEventNoErr;
    }
  }
  // Events not fully handled above go to the common dialog handling, which gets this dialog's
  // actions.
  DialogActions a;
  a.ok = ListDlgOK;
  a.cancel = ListDlgCancel;
  a.item = ListDlgItem;
  a.list = listList;
  return DialogEvent(listDlg, e, a);
}

void OpenListDlg() {
  const DialogUse* use = DialogUseOf(kListDialog);
  // Without a registered use for the dialog, nothing opens.
  if (use) OpenModelessDialog(&listDlg, kListDialog, use->events, ListDlgProc);
}
