// The pane's pointer: hover tracking, clicks with their modifier keys, the
// three drags (pane width, divider, reordering unread scans), collapsing
// groups and showing a read page's score page.
#include <algorithm>
#include <cstring>

#include "document/ManuscriptStore.h"
#include "document/PageData.h"
#include "document/PageRecord.h"
#include "document/PageStoreLinks.h"
#include "document/ScanIndex.h"
#include "document/ScoreFile.h"
#include "Code/Unicode/Utils/UniString.h"
#include "host/Window.h"
#include "platform/Msgs.h"
#include "platform/ReadingState.h"
#include "platform/ScrollBars.h"
#include "platform/WindowLayer.h"
#include "reading/task/ReadingTask.h"
#include "ui/Choices.h"
#include "ui/ClickKeys.h"
#include "ui/Scrolling.h"
#include "ui/ViewPages.h"
#include "ui/ViewPagesShared.h"

using namespace vp;

// Turns pointer positions and clicks into changes of the scan table, the selection and the pane's
// layout. UpdateViewPages runs first and leaves the hovered row and its zone in shared state;
// viewpagesClicked hit-tests again and obeys that zone only when the row still agrees. A drag
// click stores its kind in g_DraggingObject and hands over to Viewpagesdragupdate and
// Viewpagesdragend, and until the latter clears the kind, hovering and clicks are ignored. The
// zone rectangles are recorded by the drawing code, so they describe the pane as it was last
// drawn.
uint32_t g_ViewPagesModifiers = 0;

namespace {

bool OverGrip(int x) { return x >= ViewPagesClient().width - g_Display_RightBorder; }

// The divider position counts from the top border, not from the window's top, so the border is
// added before comparing.
bool OverDivider(int y) {
  const int top = g_Display_TopBorder + g_Display_ViewPagesDividerPos;
  return top <= y && y < top + g_Display_ViewPagesDividerHeight;
}

// Right and bottom are exclusive, so an emptied rectangle contains no point. DrawPreview relies on
// this to switch off a zone it does not draw.
bool In(const Rect& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

void RedrawScoreWindows() {
  if (ViewPagesLinksInUse().redrawScoreWindows) ViewPagesLinksInUse().redrawScoreWindows();
}

// The pane's window at `width`, docked at the left under the toolbar; the
// document windows' left edges follow it.
void SizePane(int width) {
  // The old width is kept because the test on the document windows below needs it after the new
  // one is stored.
  const int old = g_TMViewPagesPaneSizeX;
  g_TMViewPagesPaneSizeX = width;
  ViewPagesClient().width = width;
  if (host::Window* pane = HostWindow(viewpagesPane)) {
    Rect area;
    GetClientRect(0, &area);
    const int top = area.top + (ViewToolbar ? 27 : 0) - 1;
    SetWindowPos(viewpagesPane, 0, area.left, top, std::max(1, width), std::max(1, area.bottom - top), 4 | 8);
    ViewPagesClient().height = pane->ThePort().Height();
    for (WindowRef w : {scannedWin, outputWin}) {
      host::Window* d = HostWindow(w);
      if (w <= 9 || !d) continue;
      host::PortRect c = d->Content();
      // Moves a window the pane would cover, and one that stood at or left of the old edge.
      // Narrowing from 260 to 200 with area.left 0 moves a window at 260 to 200, while one at 300
      // stays.
      if (c.left < area.left + width || c.left <= area.left + old) {
        // The right edge stays put, so the window changes width; it keeps at least one pixel.
        c.left = std::min(c.right - 1, area.left + width);
        d->SetContent(c);
      }
    }
    for (WindowRef w : {outputBar, paletteWin, outputWin, scannedWin, outimageWin})
      if (w > 9 && HostWindow(w)) HostWindow(w)->InvalidateAll();
  }
  // Done without a window too, since the client width has changed there as well.
  SetViewPagesExtent();
  InvalidateViewPages();
}

void ToggleSelection(int i) { ScanList[i].flags ^= SCANFLAG_SELECTED; }

// Applies a click to the selection; a negative row means empty space, which clears the selection
// unless Shift or Command is held.
void ClickRow(int clicked) {
  const bool shift = g_ViewPagesModifiers & host::kModShift;
  const bool command = g_ViewPagesModifiers & host::kModCommand;
  // With nothing selected highest stays -1, which the Shift case tests for.
  int lowest = nScans + 1, highest = -1, count = 0;
  for (int i = 0; i < nScans; ++i)
    if (Selected(i)) {
      lowest = std::min(lowest, i);
      highest = std::max(highest, i);
      ++count;
    }
  if (clicked < 0) {
    if (!shift && !command)
      for (int i = 0; i < nScans; ++i) ScanList[i].flags &= ~SCANFLAG_SELECTED;
    InvalidateViewPages();
    return;
  }
  auto set = [](int from, int to, bool on) {
    for (int i = std::max(0, from); i <= to && i < nScans; ++i) {
      if (on) ScanList[i].flags |= SCANFLAG_SELECTED;
      else ScanList[i].flags &= ~SCANFLAG_SELECTED;
    }
  };
  // Shift extends or trims between the outermost selected rows. With 3 to 7 selected, a click on 9
  // adds 8 and 9, one on 1 adds 1 and 2, one on 4 drops 3, and one on 6 drops 7. The halfway row,
  // 5, trims the lower end of the list and leaves 3 to 5.
  if (shift) {
    if (highest < 0) set(clicked, clicked, true);
    else if (clicked > highest) set(highest + 1, clicked, true);
    else if (clicked < lowest) set(clicked, lowest - 1, true);
    else if (clicked < (lowest + highest) / 2) set(lowest, clicked - 1, false);
    else set(clicked + 1, highest, false);
  } else if (command) {
    ToggleSelection(clicked);
  } else {
    // The clicked row is spared only when at most one row is selected, so the toggle below
    // deselects a lone selected row. With several selected it is cleared too, and the toggle then
    // leaves it as the sole selection.
    for (int i = 0; i < nScans; ++i)
      if (!(i == clicked && count <= 1)) ScanList[i].flags &= ~SCANFLAG_SELECTED;
    ToggleSelection(clicked);
  }
  InvalidateViewPages();
}

void ClickReadNext(int clicked) {
  ScanRecord& s = ScanList[clicked];
  if (!Selected(clicked)) {
    s.flags ^= SCANFLAG_READ_NEXT;
  } else {
    // The clicked row's new state is given to the whole selection, so a mixed selection ends up
    // uniform instead of each box flipping.
    const bool on = !(s.flags & SCANFLAG_READ_NEXT);
    // Unread scans come before the read ones, so the loop can stop at the first read row.
    for (int i = 0; i < nScans && !IsRead(i); ++i)
      if (Selected(i)) {
        if (on) ScanList[i].flags |= SCANFLAG_READ_NEXT;
        else ScanList[i].flags &= ~SCANFLAG_READ_NEXT;
      }
  }
  updateScanned();
  ViewpagesTestReadNextsForReading();
  InvalidateViewPages();
}

void ClickRemove(int clicked) {
  if (Msgs_ReportErrorR(514) != 1) return;
  const bool many = Selected(clicked);
  // Removing rows shifts table indices, so the scan being read and the clicked one are remembered
  // by id.
  const int32_t readId = ReadingThread.load() != 0 && ReadingPage >= 0 && ReadingPage < nScans
                             ? ScanList[ReadingPage].globalId
                             : 0;
  const bool reading = ReadingThread.load() != 0;
  const int32_t clickedId = ScanList[clicked].globalId;
  // Walks from the end so that a removal does not move the rows still to be visited.
  for (int i = nScans - 1; i >= 0; --i) {
    const bool take = many ? Selected(i) : ScanList[i].globalId == clickedId;
    // The scan being read is never removed.
    if (!take || (reading && ScanList[i].globalId == readId)) continue;
    // Decided before the removal: taking out a row ahead of the one being read moves that one down
    // by one, and ReadingPage must follow it.
    const bool before = reading && i < ReadingPage;
    if (removeScanned(i, false) == 1) {
      if (before) --ReadingPage;
      if (g_TMViewPagesMouseOverIndex >= nScans) g_TMViewPagesMouseOverIndex = -1;
    }
  }
  g_TMViewPagesMouseOverIndex = -1;
  updateScanned();
  SetViewPagesExtent();
  ViewpagesTestReadNextsForReading();
  InvalidateViewPages();
  RedrawScoreWindows();
}

void DisplayScan(int index) {
  if (ViewPagesLinksInUse().displayScanned) ViewPagesLinksInUse().displayScanned(index);
  else currScan = index;
}

void SetReadMode(bool handwritten) {
  g_ReadUsingHNP.store(handwritten);
  if (handwritten) ShowHandwrittenWarningMessage();
  InvalidateViewPages();
  // The reading mode is not among the saved choices: every start reads
  // printed music.
  saveChoices();
}

}  // namespace

void UpdateViewPages(int x, int y) {
  // During a row drag g_TMViewPagesMouseOverIndex holds the dragged row, so hover tracking must
  // not overwrite it.
  if (g_DraggingObject != 0 || !PaneOpen()) return;
  // The same offsets as in viewpagesClicked, so that hovering and clicking test the same point.
  x -= 1;
  y -= 2;
  g_TMViewPagesMouseOverFilenameItem = -1;
  g_TMViewPagesMouseOverResizer = g_TMViewPagesMouseOverDivider = false;
  if (OverGrip(x)) g_TMViewPagesMouseOverResizer = true;
  else if (OverDivider(y)) g_TMViewPagesMouseOverDivider = true;
  const int oldMode = g_TMViewPagesMouseOverReadMode;
  if (!g_TMViewPagesMouseOverResizer) {
    if (In(g_TMViewPagesReadModePrintedRect, x, y)) g_TMViewPagesMouseOverReadMode = 2;
    else if (In(g_TMViewPagesReadModeHandwrittenRect, x, y)) g_TMViewPagesMouseOverReadMode = 1;
    else g_TMViewPagesMouseOverReadMode = 0;
  }
  if (oldMode != g_TMViewPagesMouseOverReadMode) InvalidateViewPages();
  Point p;
  p.h = int16_t(x);
  p.v = int16_t(y);
  bool header = false;
  int row = GetViewPagesItemFromPoint(p, true, &header);
  // A row or group header found under the pointer takes precedence over the divider.
  if (row >= 0) g_TMViewPagesMouseOverDivider = false;
  if (header) {
    g_TMViewPagesMouseOverFilenameItem = row;
    row = -1;
  }
  // The preview is loaded only when the hovered row changes, not on each move. The old image is
  // freed first, and a failed load is freed again so that DrawPreview finds no image.
  if (row != g_TMViewPagesMouseOverIndex) {
    g_TMViewPagesMouseOverIndex = row;
    g_TMViewPagesMouseOverItem = 0;
    FreeScanImage(&previewScanImage);
    if (row >= 0 && !getScannedToPreview(&previewScan, row)) FreeScanImage(&previewScanImage);
    InvalidateViewPages();
  } else if (row >= 0) {
    // These rectangles come from the last drawing of the preview, so the image and page zones
    // answer only once the row has been drawn expanded.
    const int zone = In(g_TMViewPagesScannedRect, x, y) ? 1 : In(g_TMViewPagesOutputRect, x, y) ? 2 : 0;
    if (zone != g_TMViewPagesMouseOverItem) InvalidateViewPages();
    g_TMViewPagesMouseOverItem = zone;
  }
  if (row >= 0 && g_TMViewPagesMouseOverItem == 0) {
    const int before = g_TMViewPagesMouseOverItem;
    // Tests the read-next box for unread rows, and the remove section for selected rows that are
    // not being read.
    if (!IsRead(row) && x >= g_TMViewPagesReadRect.left && x < g_TMViewPagesReadRect.right)
      g_TMViewPagesMouseOverItem = 3;
    else if (Selected(row) && !BeingRead(row) && x >= g_TMViewPagesRemoveRect.left &&
             x < g_TMViewPagesRemoveRect.right)
      g_TMViewPagesMouseOverItem = 4;
    if (before != g_TMViewPagesMouseOverItem) InvalidateViewPages();
  }
}

void viewpagesClicked(event_pollblock* block) {
  if (!block || g_DraggingObject != 0) return;
  // The block's y grows upward and is negative inside the pane: a stored -102 becomes 100, just as
  // a pointer y of 102 does in UpdateViewPages.
  const int x = block->data[kClickX] - 1, y = -2 - block->data[kClickY];
  const int code = block->data[kClickButtons];
  const bool grip = OverGrip(x), divider = !grip && OverDivider(y);
  Point p;
  p.h = int16_t(x);
  p.v = int16_t(y);
  if (code == kClickDrag || code == kClickDragOption) {
    g_Dragsx = x;
    g_Dragsy = y;
    // A drag from the grip or the divider starts 4 pixels up and left of
    // the press: the hover that armed it says where it was.
    int kind = 0;
    if (grip || g_TMViewPagesMouseOverResizer) kind = 1;
    else if (divider || g_TMViewPagesMouseOverDivider) kind = 2;
    else {
      // The preview is left out of the test, so a drag picks up the row itself. Read rows cannot
      // be dragged.
      const int row = GetViewPagesItemFromPoint(p, false, nullptr);
      if (row >= 0 && !IsRead(row)) {
        kind = 3;
        // Both drag handlers take the dragged row from here.
        g_TMViewPagesMouseOverIndex = row;
      }
    }
    if (kind == 0) return;
    Drag_SetHandlers(Viewpagesdragupdate, Viewpagesdragend);
    g_DraggingObject = kind;
    InvalidateViewPages();
    return;
  }
  bool header = false;
  const int row = GetViewPagesItemFromPoint(p, true, &header);
  if ((code & kClickMenu) || code == kClickDouble || code == kClickDoubleOption) {
    if (grip) {
      ToggleViewPagesPane();
    } else if (header && row >= 0) {
      g_TMViewPagesMouseOverFilenameItem = row;
      // The first 12 pixels belong to the collapse box. A double click on the name of a collapsed
      // group expands it and opens its document without choosing a page.
      if (x >= g_Display_LeftBorder + 12 && Hidden(row)) {
        ViewpagesToggleCollapseExpand();
        ViewpagesShowOutputPage(row, false);
      } else {
        ViewpagesToggleCollapseExpand();
      }
    } else if (row >= 0 && row == g_TMViewPagesMouseOverIndex && g_TMViewPagesMouseOverItem == 0) {
      if (!IsRead(row)) DisplayScan(row);
      else ViewpagesShowOutputPage(row, true);
      ToggleSelection(row);
      InvalidateViewPages();
    }
    return;
  }
  if (code != kClickSingle && code != kClickOption) return;
  if (header && row >= 0) {
    g_TMViewPagesMouseOverFilenameItem = row;
    if (x < g_Display_LeftBorder + 12) ViewpagesToggleCollapseExpand();
    return;
  }
  if (In(g_TMViewPagesReadModeHandwrittenRect, x, y)) return SetReadMode(true);
  if (In(g_TMViewPagesReadModePrintedRect, x, y)) return SetReadMode(false);
  if (grip || divider) return;
  // This second test ignores the preview. If it disagrees with row, the click fell on the
  // preview's margin and case 0 does nothing.
  const int onRow = GetViewPagesItemFromPoint(p, false, nullptr);
  const int zone = row >= 0 && row == g_TMViewPagesMouseOverIndex ? g_TMViewPagesMouseOverItem : 0;
  switch (zone) {
    case 0:
      if (row < 0 || onRow == row) ClickRow(row < 0 ? -1 : row);
      break;
    case 1: DisplayScan(row); break;
    case 2: ViewpagesShowOutputPage(row, true); break;
    case 3: ClickReadNext(row); break;
    case 4: ClickRemove(row); break;
  }
}

void Viewpagesdragupdate() {
  const int x = g_ViewPagesPointerX, y = g_ViewPagesPointerY;
  const PaneClient& c = ViewPagesClient();
  switch (g_DraggingObject) {
    case 2: {
      int pos = y - g_Display_TopBorder - 1;
      // Keeps 64 pixels for each section where the height allows: 64 to 536 at height 600. At
      // height 100 both limits become 50, so the divider stays in the middle.
      pos = std::max(pos, std::min(64, c.height / 2));
      pos = std::min(pos, std::max(c.height - 64, c.height / 2));
      g_Display_ViewPagesDividerPos = pos;
      SetViewPagesExtent();
      InvalidateViewPages();
      break;
    }
    case 1: {
      // Keeps the pointer near the middle of the grip. Under 64 pixels the pane snaps shut to its
      // left border.
      int width = x + (g_Display_RightBorder + 1) / 2;
      if (width < 64) width = g_Display_LeftBorder;
      Rect area;
      GetClientRect(0, &area);
      if (area.right > 0) width = std::min(width, area.right / 2);
      if (width != g_TMViewPagesPaneSizeX) SizePane(width);
      break;
    }
    case 3: {
      const int dragged = g_TMViewPagesMouseOverIndex;
      Point p;
      p.h = int16_t(x);
      p.v = int16_t(y);
      const int over = GetViewPagesItemFromPoint(p, false, nullptr);
      if (dragged >= 0 && over >= 0 && over != dragged && !IsRead(over)) {
        // ReadingPage and currScan are table indices, so they are passed by address to follow the
        // move; -1000 matches no row when nothing is being read.
        int reading = ReadingThread.load() != 0 ? ReadingPage : -1000;
        MoveEntry(dragged, over, {&reading, &currScan});
        if (ReadingThread.load() != 0) ReadingPage = reading;
        g_TMViewPagesMouseOverIndex = over;
        InvalidateViewPages();
      }
      int32_t scroll = viewpages1VScroll;
      // Scrolls while the pointer is over the 56 pixels of title and reading-mode box, or near the
      // divider.
      if (y < g_Display_TopBorder + 56) scroll -= 16;
      else if (y > g_Display_TopBorder + g_Display_ViewPagesDividerPos - 16) scroll += 16;
      scroll = std::clamp<int32_t>(scroll, 0, viewpages1WinData.maximum);
      if (scroll != viewpages1VScroll) {
        viewpages1WinData.value = scroll;
        if (!HandleScroll(viewpagesPane, kPaneFirstList, kBarThumb)) viewpages1VScroll = scroll;
        InvalidateViewPages();
      }
      break;
    }
    default: break;
  }
}

void Viewpagesdragend() {
  // The kind is noted first because g_DraggingObject is cleared before the row's follow-up work.
  const bool row = g_DraggingObject == 3;
  g_DraggingObject = 0;
  if (row) {
    if (g_TMViewPagesMouseOverIndex >= 0 && g_TMViewPagesMouseOverIndex < nScans)
      ScanList[g_TMViewPagesMouseOverIndex].flags &= ~SCANFLAG_SELECTED;
    updateScanned();
    InvalidateViewPages();
    ViewpagesTestReadNextsForReading();
  }
}

void ToggleViewPagesPane() {
  // Closed means as wide as the left border. Reopening gives 260, not the width last dragged.
  SizePane(PaneOpen() ? g_Display_LeftBorder : 260);
}

void ViewpagesToggleCollapseExpand() {
  const int row = g_TMViewPagesMouseOverFilenameItem;
  if (row < 0 || row >= nScans) return;
  // The header's own row decides for the whole group, so its rows end in one state. Collapsing
  // also deselects them, which keeps hidden rows out of a removal of the selection.
  const bool collapse = !Hidden(row);
  // Paths are compared exactly: two that differ only in case are two files.
  for (int i = 0; i < nScans; ++i) {
    if (!IsRead(i) || !SamePath(i, row)) continue;
    if (collapse) ScanList[i].flags = (ScanList[i].flags | SCANFLAG_COLLAPSED) & ~SCANFLAG_SELECTED;
    else ScanList[i].flags &= ~SCANFLAG_COLLAPSED;
  }
  SetViewPagesExtent();
  InvalidateViewPages();
}

void ViewpagesShowOutputPage(int index, bool showPage) {
  if (index < 0 || index >= nScans) return;
  const ScanRecord& s = ScanList[index];
  if (!s.docPath[0] || s.docPage == 0) return;
  const ViewPagesLinks& links = ViewPagesLinksInUse();
  const int page = s.docPage;
  auto show = [&] {
    if (links.DisplayPageInScore) links.DisplayPageInScore(page);
    else if (page <= NumPages) CurrentPage = page;
  };
  if (ScanInCurrentScore(index)) {
    if (showPage) show();
    else if (links.openOutput) links.openOutput();
  } else {
    const std::u16string path = PathOf(index);
    const bool opened = links.openDocument ? links.openDocument(path.c_str())
                                           : LoadManscrptFile(path.c_str(), false, false);
    // The page is shown only after its document has opened; until then CurrentPage belongs to
    // another score.
    if (opened && showPage) show();
  }
  if (links.updateOutImage) links.updateOutImage();
}
