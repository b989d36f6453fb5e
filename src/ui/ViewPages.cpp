// The pane's geometry, hit tests and extents, its list operations (sorting,
// scrolling to a scan, the reading queue, queuing a scan for a score page),
// the links between read pages and score documents, the deferred messages
// and the name comparisons.
#include "ui/ViewPages.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Code/Unicode/Utils/ResStrings.h"
#include "Code/Unicode/Utils/UniString.h"
#include "document/ManuscriptStore.h"
#include "document/PageData.h"
#include "document/PageRecord.h"
#include "document/PageStoreLinks.h"
#include "document/ScanIndex.h"
#include "document/ScoreFile.h"
#include "platform/File.h"
#include "platform/Msgs.h"
#include "platform/ReadingState.h"
#include "platform/ScrollBars.h"
#include "reading/StaveFinding.h"
#include "reading/task/ReadingTask.h"
#include "ui/Choices.h"
#include "ui/Scrolling.h"
#include "ui/ViewPagesShared.h"

// Maps the entries of ScanList to rows in a pane of two separately scrolled sections: unread scans
// above a divider, and read pages below it, grouped by document path. Hit tests, extents and
// scrolling all rest on the row tops found by walking the list, so after a reorder or a collapse
// SetViewPagesExtent must run before the scroll limits hold again. Queuing a scan marks it, moves
// it to index 0 and lets ViewpagesTestReadNextsForReading start the read. A scan belongs to the
// open score when its globalId stands in pageids, and from that match the document paths and page
// numbers are kept up to date.
int g_Display_LeftBorder = 4, g_Display_RightBorder = 7, g_Display_TopBorder = 1,
    g_Display_BottomBorder = 2;
// The position counts from the top border, so with the defaults the divider covers y 301 to 307.
int g_Display_ViewPagesDividerPos = 300, g_Display_ViewPagesDividerHeight = 7;
int g_TMViewPagesItemMouseOverHeight = 160;
int g_Display_ViewPagesMouseOverBorderLeft = 0, g_Display_ViewPagesMouseOverBorderRight = 0;
// At -1 the index matches no row, so GetViewPagesItemFromPoint tests no preview.
int g_TMViewPagesMouseOverIndex = -1, g_TMViewPagesMouseOverItem = 0;
int g_TMViewPagesMouseOverFilenameItem = -1, g_TMViewPagesMouseOverReadMode = -1;
bool g_TMViewPagesMouseOverResizer = false, g_TMViewPagesMouseOverDivider = false;
int g_DraggingObject = 0;
int32_t viewpagesHScroll = 0;
Rect viewpages1Rect, viewpages2Rect;
Rect g_TMViewPagesReadRect, g_TMViewPagesRemoveRect, g_TMViewPagesScannedRect,
    g_TMViewPagesOutputRect, g_TMViewPagesReadModePrintedRect,
    g_TMViewPagesReadModeHandwrittenRect;
int g_Dragsx = 0, g_Dragsy = 0;
int g_ViewPagesPointerX = 0, g_ViewPagesPointerY = 0;

PaneClient& ViewPagesClient() {
  static PaneClient client;
  return client;
}

ViewPagesLinks& ViewPagesLinksInUse() {
  static ViewPagesLinks links;
  return links;
}

namespace vp {

// Takes any index, since the range check comes first, whereas Hidden, Selected and Warning index
// ScanList directly and need a valid one. The status is compared as a signed byte.
bool IsRead(int i) { return i >= 0 && i < nScans && int8_t(ScanList[i].status) >= SCAN_LINKED; }
bool Hidden(int i) { return (ScanList[i].flags & SCANFLAG_COLLAPSED) != 0; }
bool Selected(int i) { return (ScanList[i].flags & SCANFLAG_SELECTED) != 0; }
bool Warning(int i) {
  return (ScanList[i].flags & (SCANFLAG_ACCURACY_WARNING | SCANFLAG_STAVE_MESSAGE)) != 0;
}
// ReadingPage means something only while ReadingThread is nonzero, so both are tested.
bool BeingRead(int i) { return ReadingThread.load() != 0 && i == ReadingPage; }

std::u16string PathOf(int i) {
  const char16_t* p = ScanList[i].docPath;
  // The bound matters as well as the terminator: a path that fills all kDocPathUnits units has no
  // zero after it.
  size_t n = 0;
  while (n < size_t(kDocPathUnits) && p[n]) ++n;
  return std::u16string(p, n);
}
// Two empty paths count as the same, so neighbouring read pages without a document form one group.
bool SamePath(int a, int b) {
  const char16_t *p = ScanList[a].docPath, *q = ScanList[b].docPath;
  for (int k = 0; k < kDocPathUnits; ++k) {
    if (p[k] != q[k]) return false;
    if (!p[k]) return true;
  }
  return true;
}

// Row tops laid out once for a whole redraw (the walk to a row is linear,
// and a redraw asks for every row); empty outside a redraw.
std::vector<int>& LaidOutTops() {
  // While this is filled, RowTop answers from it without looking at the list. Reordering or
  // collapsing entries between LayOutRows and ForgetRowLayout would therefore give stale
  // positions.
  static std::vector<int> tops;
  return tops;
}

int VisibleUpper() { return g_Display_ViewPagesDividerPos; }
// What the borders, the divider and the upper section leave of the pane: a height of 800 with the
// defaults gives 800 - 1 - 2 - 7 - 300 = 490.
int VisibleLower() {
  return ViewPagesClient().height - g_Display_TopBorder - g_Display_BottomBorder -
         g_Display_ViewPagesDividerHeight - g_Display_ViewPagesDividerPos;
}
// The 38 is the 20 below the divider that the hit test keeps clear of read rows, plus 18 for the
// first group's header. With the defaults the header starts at 328 and the first row at 346.
int LowerRowsTop() {
  return g_Display_ViewPagesDividerPos + g_Display_TopBorder + g_Display_ViewPagesDividerHeight + 38;
}
int RowsRight() { return ViewPagesClient().width - g_Display_RightBorder - 16; }

bool PaneOpen() { return g_TMViewPagesPaneSizeX > g_Display_LeftBorder; }

std::u16string CurrentDocumentPath() {
  // The checked path wins when it is not empty; otherwise manscrptPath is used, which may itself
  // be empty.
  const char16_t* p = ManFileChecked[0] ? ManFileChecked : manscrptPath;
  return std::u16string(p);
}

// Moves entry `from` to `to`, shifting those between by one toward `from`;
// the indices in `follow` keep pointing at their entries.
void MoveEntry(int from, int to, std::initializer_list<int*> follow) {
  // An index out of range leaves the list and the followed indices alone. Moving 3 to 0 shifts
  // entries 0 to 2 up to 1 to 3, so a followed 1 becomes 2 and a followed 3 becomes 0. Any index
  // not passed in `follow` goes stale. The records are moved as raw bytes, so ScanRecord has to
  // stay trivially copyable.
  if (from == to || from < 0 || to < 0 || from >= nScans || to >= nScans) return;
  const ScanRecord moved = ScanList[from];
  if (from > to) std::memmove(&ScanList[to + 1], &ScanList[to], sizeof(ScanRecord) * size_t(from - to));
  else std::memmove(&ScanList[from], &ScanList[from + 1], sizeof(ScanRecord) * size_t(to - from));
  ScanList[to] = moved;
  for (int* f : follow) {
    if (!f) continue;
    if (*f == from) *f = to;
    else if (from > to && *f >= to && *f < from) ++*f;
    else if (from < to && *f > from && *f <= to) --*f;
  }
}

void String(unsigned id, char16_t* out, int capacity) {
  out[0] = 0;
  UniLoadString(nullptr, id, out, capacity);
}

}  // namespace vp

using namespace vp;

// Because sorting puts unread scans first, the result is also the number of unread scans, and it
// is nScans when no page is read.
int ViewPagesFirstReadIndex() {
  for (int i = 0; i < nScans; ++i)
    if (IsRead(i)) return i;
  return nScans;
}

bool ScanInCurrentScore(int index) {
  if (index < 0 || index >= nScans) return false;
  for (int p = 0; p < NumPages && p < kMaxPages; ++p)
    if (pageids[p] == ScanList[index].globalId) return true;
  return false;
}

namespace {

// Gives the top before scrolling. With the default sizes, two unread scans stand at 57 and 73 and
// the first read page at 346; the next read page is at 362 in the same document, or at 380 in
// another one. An index past the end gives the position after the last row.
int RowTop(int index) {
  const std::vector<int>& laid = LaidOutTops();
  if (index >= 0 && size_t(index) < laid.size()) return laid[size_t(index)];
  int top;
  bool upper;
  if (nScans == 0 || !IsRead(0)) {
    top = g_Display_TopBorder + 56;
    upper = true;
  } else {
    top = LowerRowsTop();
    upper = false;
  }
  for (int i = 0; i < index && i < nScans; ++i) {
    const bool nextRead = i + 1 < nScans && IsRead(i + 1);
    // The first read page starts afresh at the lower section's top, so the length of the unread
    // list has no effect on it. The `continue` keeps the height of row i from being added to the
    // new start.
    if (upper && nextRead) {
      top = LowerRowsTop();
      upper = false;
      continue;
    }
    // The header gap is added even when row i is hidden, so a collapsed group takes no row height
    // but keeps its 18 for the header.
    if (nextRead && !SamePath(i, i + 1)) top += 18;
    if (!Hidden(i)) top += 16;
  }
  return top;
}

}  // namespace

// Runs the same walk as RowTop, storing each top on the way, so a change to row heights or gaps
// must be made in both. For an empty list the cache stays empty and RowTop does its own walk.
void vp::LayOutRows() {
  std::vector<int>& laid = LaidOutTops();
  laid.clear();
  if (nScans == 0) return;
  std::vector<int> tops(static_cast<size_t>(nScans));
  int top = IsRead(0) ? LowerRowsTop() : g_Display_TopBorder + 56;
  bool upper = !IsRead(0);
  for (int i = 0; i < nScans; ++i) {
    tops[size_t(i)] = top;
    const bool nextRead = i + 1 < nScans && IsRead(i + 1);
    if (upper && nextRead) {
      top = LowerRowsTop();
      upper = false;
      continue;
    }
    if (nextRead && !SamePath(i, i + 1)) top += 18;
    if (!Hidden(i)) top += 16;
  }
  laid = std::move(tops);
}

void vp::ForgetRowLayout() { LaidOutTops().clear(); }

// The rectangle ignores scrolling; callers add or subtract the section's offset. `expanded` gives
// the preview below the row, not the row itself: a row at 57 to 73 has its preview at 73 to 233
// when the preview height is 160. A hidden entry has no height in either case.
void GetViewPagesItemRect(int index, Rect* out, bool expanded) {
  const int top = RowTop(index);
  Rect r;
  r.left = int16_t(g_Display_LeftBorder);
  r.right = int16_t(RowsRight());
  r.top = int16_t(top);
  if (index >= 0 && index < nScans && Hidden(index)) {
    r.bottom = r.top;
  } else if (expanded) {
    r.top = int16_t(top + 16);
    r.bottom = int16_t(top + 16 + g_TMViewPagesItemMouseOverHeight);
  } else {
    r.bottom = int16_t(top + 16);
  }
  *out = r;
}

int GetViewPagesItemFromPoint(Point point, bool includePreview, bool* header) {
  if (header) *header = false;
  const int x = point.h, y = point.v;
  const PaneClient& c = ViewPagesClient();
  if (x < g_Display_LeftBorder || x >= c.width - g_Display_RightBorder ||
      y < g_Display_TopBorder + 56 || y >= c.height - g_Display_BottomBorder)
    return -1;
  const int dividerTop = g_Display_TopBorder + g_Display_ViewPagesDividerPos;
  // With the defaults this band is y 301 to 327. Plain rows cannot be hit in it, but an unread
  // scan's preview still can down to 320; from 321 to 327 neither section is tested.
  const bool onDivider = dividerTop <= y && y < dividerTop + g_Display_ViewPagesDividerHeight + 20;
  for (int i = 0; i < nScans; ++i) {
    const bool read = IsRead(i);
    if (!read && !(y < dividerTop + 20)) continue;
    if (read && !(y >= dividerTop + g_Display_ViewPagesDividerHeight + 20)) continue;
    // The pointer is in pane coordinates and the row rectangles are unscrolled, so the offset of
    // the row's own section is added before comparing.
    const int yy = y + (read ? viewpages2VScroll : viewpages1VScroll);
    Rect r;
    // The preview lies over the rows that follow i. As the loop goes upward, it is tested before
    // them and wins where they overlap.
    if (includePreview && i == g_TMViewPagesMouseOverIndex) {
      GetViewPagesItemRect(i, &r, true);
      const int left = r.left + g_Display_ViewPagesMouseOverBorderLeft;
      const int right = r.right - g_Display_ViewPagesMouseOverBorderRight;
      if (x >= left && x < right && yy >= r.top && yy < r.bottom) return i;
    }
    if (onDivider) continue;
    GetViewPagesItemRect(i, &r, false);
    if (x >= r.left && x < r.right && yy >= r.top && yy < r.bottom) return i;
    // Only read pages have group headers above them.
    if (header && read && x >= r.left && x < r.right && yy >= r.top - 18 && yy < r.top) {
      *header = true;
      // Rows of the same group higher up were tested earlier, so they are not taken for a header.
      // In a collapsed group all rows share one top, and the header yields the first of them.
      return i;
    }
  }
  return -1;
}

void SetViewPagesExtent() {
  const PaneClient& c = ViewPagesClient();
  // Three fifths of the pane's width, held within 80 and 480: a width of 300 gives 180, a width of
  // 100 gives 80 and a width of 1000 gives 480. It is set first because both extents below use it.
  g_TMViewPagesItemMouseOverHeight = std::min(480, std::max(80, c.width * 3 / 5));
  const int H = g_TMViewPagesItemMouseOverHeight;
  viewpages1Rect = Rect{};
  viewpages1Rect.right = int16_t(c.width);
  viewpages2Rect = viewpages1Rect;
  const int firstRead = ViewPagesFirstReadIndex();
  if (firstRead > 0) {
    Rect r;
    GetViewPagesItemRect(firstRead - 1, &r, false);
    // The added H - 16 leaves room to scroll to the preview that opens under the last row. A
    // single unread scan ending at 73 with H 160 gives 73 - 2 + 144 = 215.
    viewpages1Rect.bottom = int16_t(std::max(0, r.bottom - g_Display_BottomBorder + H - 16));
  }
  if (nScans > 0) {
    Rect r;
    GetViewPagesItemRect(nScans - 1, &r, false);
    viewpages2Rect.bottom = int16_t(std::max(0, r.bottom - g_Display_BottomBorder - g_Display_ViewPagesDividerPos -
                                                    g_Display_ViewPagesDividerHeight + H - 16));
  }
  viewpages1VMax = viewpages1Rect.bottom;
  viewpages2VMax = viewpages2Rect.bottom;
  struct Section {
    int32_t max, *scroll;
    ScrollBar* bar;
    int visible;
  } sections[2] = {{viewpages1VMax, &viewpages1VScroll, &viewpages1WinData, VisibleUpper()},
                   {viewpages2VMax, &viewpages2VScroll, &viewpages2WinData, VisibleLower()}};
  for (Section& s : sections) {
    // The scroll range is the content less the visible part, and the offset is pulled back into it
    // when the list shrinks: content 500 in 300 visible gives a range of 200, so an offset of 250
    // becomes 200.
    const int range = std::max(0, s.max - s.visible);
    *s.scroll = std::clamp<int32_t>(*s.scroll, 0, range);
    s.bar->minimum = 0;
    s.bar->maximum = range;
    s.bar->value = *s.scroll;
    s.bar->enabled = s.max > s.visible;
  }
}

// Works in three steps: drops links to documents that are gone, sorts, then lays out and scrolls.
// The return value is the new index of the entry that `tracked` named, and callers must go on with
// that one.
int SortViewPages(bool collapseOthers, int tracked) {
  const ViewPagesLinks& links = ViewPagesLinksInUse();
  for (int i = 0; i < nScans; ++i) {
    if (!IsRead(i)) continue;
    ScanRecord& s = ScanList[i];
    const bool inScore = ScanInCurrentScore(i);
    const std::u16string path = PathOf(i);
    bool gone = false;
    // Pages of the open score are not checked on disk, so a score without a saved path keeps its
    // read pages. Any other read page turns unread when its path is empty or its file does not
    // exist.
    if (!inScore) {
      if (path.empty()) {
        gone = true;
      } else if (links.fileExists) {
        gone = !links.fileExists(path.c_str());
      } else {
        gone = !File_Exists(path.c_str());
      }
    }
    if (gone) {
      s.status = SCAN_NOT_READ;
      s.flags &= SCANFLAG_READ_NEXT | SCANFLAG_SIDE_FILE_STAVES | SCANFLAG_SELECTED |
                 SCANFLAG_NOT_EDITED | SCANFLAG_TARGET_PAGE;
    } else if (inScore) {
      s.flags &= ~SCANFLAG_COLLAPSED;
    } else if (collapseOthers) {
      s.flags |= SCANFLAG_COLLAPSED;
    }
  }
  // With no read running, -1000 matches no index in the swaps below, and ReadingPage is not
  // written back.
  int reading = ReadingThread.load() != 0 ? ReadingPage : -1000;
  // Only neighbours strictly out of order are swapped. That ends the loop, keeps the unread scans
  // in their existing order, and lets the three followed indices be corrected one step at a time.
  // Read pages go by path, then by docPage.
  for (bool swapped = true; swapped;) {
    swapped = false;
    for (int k = 0; k + 1 < nScans; ++k) {
      const bool a = IsRead(k), b = IsRead(k + 1);
      bool swap = a && !b;
      if (a && b) {
        const std::u16string pa = PathOf(k), pb = PathOf(k + 1);
        swap = pa > pb || (pa == pb && ScanList[k].docPage > ScanList[k + 1].docPage);
      }
      if (!swap) continue;
      std::swap(ScanList[k], ScanList[k + 1]);
      for (int* f : {&tracked, &currScan, &reading}) {
        if (*f == k) *f = k + 1;
        else if (*f == k + 1) *f = k;
      }
      swapped = true;
    }
  }
  if (ReadingThread.load() != 0) ReadingPage = reading;
  SetViewPagesExtent();
  if (tracked < 0) InvalidateViewPages();
  else Viewpages_ScrollToScan(tracked);
  return tracked;
}

void Viewpages_ScrollToScan(int index) {
  if (index < 0 || index >= nScans) return;
  if (IsRead(index)) {
    bool changed = false;
    // The whole group is opened, not just this page, since a hidden row has no height to scroll
    // to. The extent is then renewed because the offset below is clamped to the bar's maximum.
    for (int i = 0; i < nScans; ++i)
      if (IsRead(i) && SamePath(i, index) && Hidden(i)) {
        ScanList[i].flags &= ~SCANFLAG_COLLAPSED;
        changed = true;
      }
    if (changed) SetViewPagesExtent();
  }
  Rect r;
  GetViewPagesItemRect(index, &r, false);
  const int TB = g_Display_TopBorder, DP = g_Display_ViewPagesDividerPos;
  if (!IsRead(index)) {
    const int top = r.top - viewpages1VScroll, bottom = r.bottom - viewpages1VScroll;
    if (!(top >= TB + 56 && bottom < TB + DP)) {
      // Puts the row 72 below the top border, one row under the first visible place. For a row at
      // 457 with offset 0 and border 1 the new offset is 384, which shows it at 73, unless the
      // bar's maximum is smaller.
      viewpages1VScroll = std::clamp<int32_t>(viewpages1VScroll + top - TB - 72, 0, viewpages1WinData.maximum);
      viewpages1WinData.value = viewpages1VScroll;
      HandleScroll(viewpagesPane, kPaneFirstList, kBarThumb);
    }
  } else {
    const int top = r.top - viewpages2VScroll, bottom = r.bottom - viewpages2VScroll;
    if (!(top >= TB + DP + g_Display_ViewPagesDividerHeight + 20 &&
          bottom < ViewPagesClient().height - g_Display_BottomBorder)) {
      viewpages2VScroll =
          std::clamp<int32_t>(viewpages2VScroll + top - TB - DP - 36, 0, viewpages2WinData.maximum);
      viewpages2WinData.value = viewpages2VScroll;
      HandleScroll(viewpagesPane, kPaneSecondList, kBarThumb);
    }
  }
  InvalidateViewPages();
}

// Decides what the reading thread should do next from the READ_NEXT marks: stop the current page,
// let it go on, or start the first marked scan. At most one read is started per call.
void ViewpagesTestReadNextsForReading() {
  const bool reading = ReadingThread.load() != 0;
  // The page being read has lost its mark, which means it was taken off the queue, so its reading
  // is told to stop.
  if (reading && ReadingPage >= 0 && ReadingPage < nScans &&
      !(ScanList[ReadingPage].flags & SCANFLAG_READ_NEXT)) {
    StopReading.store(true);
    InvalidateViewPages();
    return;
  }
  for (int i = 0; i < nScans; ++i) {
    ScanRecord& s = ScanList[i];
    if (!(s.flags & SCANFLAG_READ_NEXT)) continue;
    if (reading) {
      // Only the first marked scan counts. One placed before the page being read stops that page;
      // if the first marked is the page itself, an earlier stop request is withdrawn.
      StopReading.store(i < ReadingPage);
      InvalidateViewPages();
      return;
    }
    // A read page keeps a stale mark only through damage, and a scan still
    // marked as being read had its read end without a page (the engine
    // failed): reading either again would go round for ever.
    if (IsRead(i) || s.status == SCAN_BEING_READ) {
      if (s.status == SCAN_BEING_READ) s.status = SCAN_NOT_READ;
      s.flags &= ~SCANFLAG_READ_NEXT;
      continue;
    }
    if (!(s.flags & SCANFLAG_STAVE_MESSAGE)) {
      // A full score takes no more pages: nothing is started.
      if (NumPages >= kMaxPages) break;
      if (ViewPagesLinksInUse().readManuscript) ViewPagesLinksInUse().readManuscript(i);
      else ReadManuscript(i, false);
      InvalidateViewPages();
      return;
    }
    // A scan with a message still to be shown is not read. It leaves the queue but keeps a target
    // page in the top 16 bits of its flags: with 3 pages in the score, a stored 2 stays, while a
    // stored 6 becomes 4, the end of the score.
    s.flags &= ~SCANFLAG_READ_NEXT;
    const int target = int(s.flags >> 16);
    const bool keep = (s.flags & SCANFLAG_TARGET_PAGE) && target >= 1 && target <= NumPages + 1;
    s.flags = (s.flags & 0xFFFFu) | SCANFLAG_TARGET_PAGE;
    s.flags |= uint32_t(keep ? target : NumPages + 1) << 16;
  }
  InvalidateViewPages();
}

namespace {

void CloseScannedWindow() {
  if (ViewPagesLinksInUse().closeScannedWindow) ViewPagesLinksInUse().closeScannedWindow();
  else if (g_PageStoreHooks.CloseScannedWindow) g_PageStoreHooks.CloseScannedWindow();
}

bool ScoreWindowExists() {
  const auto& hook = ViewPagesLinksInUse().scoreWindowExists;
  // Without a hook, an outputWin of 9 or less counts as no window and is not looked up.
  return hook ? hook() : (outputWin > 9 && HostWindow(outputWin) != nullptr);
}

// Removes the current page of the score (the page a queued scan is to
// replace); a score of one page is emptied.
void RemoveCurrentPage() {
  const ViewPagesLinks& links = ViewPagesLinksInUse();
  if (NumPages <= 1) {
    if (links.NoManscrpt) links.NoManscrpt();
    if (links.closeScoreWindow) links.closeScoreWindow();
  } else if (links.DeletePage) {
    links.DeletePage();
  }
}

// The staves of the page shown in the scanned-image window go to its
// stored copy before the list changes; with no page shown there is none.
void StoreOpenStaves() {
  if (ShownPage().imageexists && currScan >= 0) storeStaveData(false, nullptr);
}

// Pages count from 1, so 0 is free to mean that the scan is not in the score.
int PageOfScan(int index) {
  for (int p = 0; p < NumPages && p < kMaxPages; ++p)
    if (pageids[p] == ScanList[index].globalId) return p + 1;
  return 0;
}

}  // namespace

void Viewpages_SetupScanToRead(int index, int targetPage) {
  if (index < 0 || index >= nScans) return;
  const bool reading = ReadingThread.load() != 0;
  // During a read only an unread scan to be added at the end can join the queue; other requests
  // are dropped. The list order and the score are left alone here.
  if (reading) {
    if (targetPage == NumPages + 1 && !IsRead(index) && index != ReadingPage) {
      ScanList[index].flags |= SCANFLAG_READ_NEXT;
      updateScanned();
      ViewpagesTestReadNextsForReading();
      StoreOpenStaves();
      InvalidateViewPages();
    }
    return;
  }
  // The staves must be stored while the window still shows its page and before MoveEntry changes
  // the order.
  StoreOpenStaves();
  CloseScannedWindow();
  const int k = PageOfScan(index);
  // The scan already is page k of the score but was asked for at another place. Only the answer 1
  // goes on, and then page k is replaced, whatever target was asked for.
  if (k != 0 && k != targetPage) {
    char16_t text[1024] = {}, part[512] = {};
    std::u16string t;
    auto add = [&](int msg) {
      Msgs_Lookup(int16_t(msg), part, 512);
      t += part;
    };
    auto sep = [&] {
      String(615, part, 512);
      t += part;
    };
    const std::u16string num = [&] {
      std::string n = std::to_string(k);
      return std::u16string(n.begin(), n.end());
    }();
    add(516), sep(), t += num, sep(), add(517), sep(), t += num, add(518);
    // At most 1023 units are copied into a zeroed buffer of 1024, so the text stays terminated
    // even when cut short.
    std::copy_n(t.c_str(), std::min<size_t>(t.size() + 1, 1023), text);
    if (Wimp_ReportErrorR(text) != 1) return;
    targetPage = k;
    // RemoveCurrentPage acts on CurrentPage, so that has to name page k first. If k was the last
    // page, CurrentPage is then brought back into range.
    CurrentPage = k;
    RemoveCurrentPage();
    if (CurrentPage > NumPages) CurrentPage = NumPages;
  } else {
    const ScanRecord& s = ScanList[index];
    // A request for the end of the score gives way to the page number stored in the scan's flags,
    // provided it is still within 1 to NumPages + 1.
    if (targetPage == NumPages + 1) {
      const int set = int(s.flags >> 16);
      if ((s.flags & SCANFLAG_TARGET_PAGE) && set >= 1 && set <= NumPages + 1) targetPage = set;
    } else if (targetPage == CurrentPage && CurrentPage >= 1) {
      RemoveCurrentPage();
      if (NumPages == 0) targetPage = 1;
    } else if (targetPage < CurrentPage) {
      ++targetPage;
    }
  }
  targetPage = std::clamp(targetPage, 1, NumPages + 1);
  ScanRecord& s = ScanList[index];
  s.status = SCAN_NOT_READ;
  // Only the low 16 bits are kept, less the three flags named, so that the new page number can be
  // put into an empty upper half.
  s.flags &= 0xFFFFu & ~(SCANFLAG_COLLAPSED | SCANFLAG_ACCURACY_WARNING | SCANFLAG_STAVE_MESSAGE);
  s.flags |= SCANFLAG_READ_NEXT | SCANFLAG_TARGET_PAGE | (uint32_t(targetPage) << 16);
  // At index 0 the scan is the first marked one that ViewpagesTestReadNextsForReading meets. From
  // here on neither `index` nor `s` stands for it, unless it was at 0 already.
  MoveEntry(index, 0, {&currScan});
  updateScanned();
  Viewpages_ScrollToScan(0);
  ViewpagesTestReadNextsForReading();
  CloseScannedWindow();
  if (ScoreWindowExists()) {
    ShownPage().dispWinSizeY = -1;
    if (ViewPagesLinksInUse().updateOutImage) ViewPagesLinksInUse().updateOutImage();
    if (ViewPagesLinksInUse().redrawScoreWindows) ViewPagesLinksInUse().redrawScoreWindows();
  }
}

// ---- Document links --------------------------------------------------------

void UpdateViewPagesCurrentFilename(const char16_t* path, bool expand) {
  // Touches only read pages found in the open score. A null path is stored as an empty one, and
  // the page number is set together with the path.
  for (int i = 0; i < nScans; ++i) {
    if (!IsRead(i)) continue;
    const int k = PageOfScan(i);
    if (k == 0) continue;
    setScanDocument(i, path ? path : u"", k);
    if (expand) ScanList[i].flags &= ~SCANFLAG_COLLAPSED;
  }
}

// Gives the path of the first page, in score order, that has a linked scan. `out` needs room for
// kDocPathUnits + 1 units, and is left empty when the result is false.
bool GetCurrentFilenameFromScans(char16_t* out) {
  out[0] = 0;
  for (int p = 0; p < NumPages && p < kMaxPages; ++p)
    for (int i = 0; i < nScans; ++i)
      if (ScanList[i].globalId == pageids[p] && IsRead(i) && ScanList[i].docPath[0] && ScanList[i].docPage != 0) {
        const std::u16string path = PathOf(i);
        std::copy_n(path.c_str(), path.size() + 1, out);
        return true;
      }
  return false;
}

// Cuts loose read pages that name the current document but are not in its score. Their status
// stays as it is; the next SortViewPages finds the empty path and turns them unread. With no score
// open, pageids could not tell which links are bad, so nothing is done.
void Viewpages_RemoveBadFileAssociations() {
  if (NumPages == 0 || !ScoreWindowExists()) return;
  const std::u16string doc = CurrentDocumentPath();
  for (int i = 0; i < nScans; ++i)
    if (IsRead(i) && PathOf(i) == doc && !ScanInCurrentScore(i)) {
      ScanList[i].docPath[0] = 0;
      ScanList[i].docPage = 0;
    }
}

// The reverse case: scans in the score that count as unread become linked again, but only when
// setScanDocument succeeds.
void Viewpages_MendBrokenFileAssociations() {
  const std::u16string doc = CurrentDocumentPath();
  if (NumPages == 0 || doc.empty()) return;
  for (int i = 0; i < nScans; ++i)
    if (!IsRead(i) && ScanInCurrentScore(i) && setScanDocument(i, doc.c_str(), PageOfScan(i)))
      ScanList[i].status = SCAN_LINKED;
}

// SortViewPages orders the pages of a document by docPage, so after pages are moved this has to
// run before sorting.
void Viewpages_UpdatePageNumbering() {
  for (int i = 0; i < nScans; ++i)
    if (IsRead(i)) {
      const int k = PageOfScan(i);
      if (k != 0) ScanList[i].docPage = int16_t(k);
    }
}

void Viewpages_UpdateEditedFlag(int page) {
  if (page < 1 || page > NumPages) return;
  for (int i = 0; i < nScans; ++i)
    if (IsRead(i) && ScanList[i].globalId == pageids[page - 1] && (ScanList[i].flags & SCANFLAG_NOT_EDITED)) {
      ScanList[i].flags &= ~SCANFLAG_NOT_EDITED;
      InvalidateViewPages();
    }
}

// ---- Deferred messages -----------------------------------------------------

namespace {

void Warn(const std::function<void()>& hook, int message) {
  if (hook) hook();
  else Msgs_Report(0, message);
}

}  // namespace

void Viewpages_ShowMessagesForScan(int index) {
  if (index < 0 || index >= nScans) return;
  ScanRecord& s = ScanList[index];
  if (!(s.flags & SCANFLAG_STAVE_MESSAGE)) return;
  // The reason sits in bits 8 to 15 and must be taken out before the flags are cleared: 0x0200
  // there means reason 2. A reason without a case shows nothing, yet its message still counts as
  // shown.
  const int reason = int((s.flags >> 8) & 0xFF);
  // Cleared first: a message shown re-enters the event loop.
  s.flags &= ~(SCANFLAG_STAVE_MESSAGE | 0xFF00u);
  const ViewPagesLinks& links = ViewPagesLinksInUse();
  switch (reason) {
    case 0: Msgs_Report(0, g_ReadUsingHNP.load() ? 1227 : 461); break;
    case 1: Warn(links.badStavesWarning, 1217); break;
    case 2: Warn(links.percussionStavesWarning, 1218); break;
    case 4: Msgs_Report(0, 1177); break;
    case 5: {
      char16_t text[1024] = {};
      if (!checkResolution(text, 1024, nullptr, 0, s.dpi)) Error_Report(0, text);
      break;
    }
    default: break;
  }
  InvalidateViewPages();
}

// Shows the accuracy warning first and then the stave message of the first scan with the page's
// id. Each flag is cleared before its message, so a second call shows neither again.
void Viewpages_ShowMessagesForPage(int page) {
  if (page < 1 || page > NumPages || page > kMaxPages) return;
  for (int i = 0; i < nScans; ++i) {
    if (ScanList[i].globalId != pageids[page - 1]) continue;
    const bool accuracy = ScanList[i].flags & SCANFLAG_ACCURACY_WARNING;
    ScanList[i].flags &= ~SCANFLAG_ACCURACY_WARNING;
    if (accuracy) Warn(ViewPagesLinksInUse().accuracyWarning, 1219);
    InvalidateViewPages();
    Viewpages_ShowMessagesForScan(i);
    return;
  }
}

// ---- Names -----------------------------------------------------------------

void PadOutDigits(const char16_t* source, char16_t* destination) {
  // Runs of fewer than four digits are filled with leading zeros and longer ones are copied
  // unchanged: "scan12b" becomes "scan0012b". A lone digit grows to four units, so the destination
  // needs four times the source length plus one.
  size_t o = 0;
  for (size_t i = 0; source[i];) {
    if (source[i] >= u'0' && source[i] <= u'9') {
      size_t n = 0;
      while (source[i + n] >= u'0' && source[i + n] <= u'9') ++n;
      for (size_t z = n; z < 4; ++z) destination[o++] = u'0';
      for (size_t k = 0; k < n; ++k) destination[o++] = source[i + k];
      i += n;
    } else {
      destination[o++] = source[i++];
    }
  }
  destination[o] = 0;
}

void RemoveDigits(const char16_t* source, char16_t* destination) {
  size_t o = 0;
  for (size_t i = 0; source[i]; ++i)
    if (source[i] < u'0' || source[i] > u'9') destination[o++] = source[i];
  destination[o] = 0;
}

namespace {

size_t Length(const char16_t* s) {
  size_t n = 0;
  while (s[n]) ++n;
  return n;
}

// Compares by code unit, so case matters and no language's sorting rules apply.
int Compare(const std::u16string& a, const std::u16string& b) { return a < b ? -1 : a == b ? 0 : 1; }

}  // namespace

// Padding makes numbers sort by value: "page2" comes before "page10" because 0002 is below 0010.
// Passing c_str() cuts the buffers at their terminators; without that, "2" and "02" would differ
// by their unused tails, although both pad to "0002" and compare as equal.
int ViewPages_CompareNames(const char16_t* a, const char16_t* b) {
  std::u16string pa(Length(a) * 4 + 1, u'\0'), pb(Length(b) * 4 + 1, u'\0');
  PadOutDigits(a, &pa[0]);
  PadOutDigits(b, &pb[0]);
  return Compare(pa.c_str(), pb.c_str());
}

// Names that differ only in their digits compare as equal, such as "a1" and "a25". A name made
// only of digits becomes empty and comes before the others.
int ViewPages_CompareDigitlessNames(const char16_t* a, const char16_t* b) {
  std::u16string ra(Length(a) + 1, u'\0'), rb(Length(b) + 1, u'\0');
  RemoveDigits(a, &ra[0]);
  RemoveDigits(b, &rb[0]);
  return Compare(ra.c_str(), rb.c_str());
}

int viewpagesKey(int) { return 0; }
