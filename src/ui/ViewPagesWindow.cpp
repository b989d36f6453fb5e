// The pane's window: its creation and place, its event handler (pointer
// presses become click codes for viewpagesClicked, moves drive the hover
// and the drags, updates draw it) and the hooks through which the page
// store, the score document and the reading task reach it.
#include <algorithm>
#include <cstdlib>

#include "document/ManuscriptStore.h"
#include "document/PageStoreLinks.h"
#include "document/CompressedScan.h"
#include "document/ScanIndex.h"
#include "document/ScoreFile.h"
#include "host/Keys.h"
#include "host/Window.h"
#include "platform/Gfx.h"
#include "platform/Pointer.h"
#include "platform/ScrollBars.h"
#include "platform/Time.h"
#include "platform/WindowLayer.h"
#include "reading/StaveFinding.h"
#include "reading/task/CopyPage.h"
#include "reading/task/ReadingTask.h"
#include "ui/AppDispatch.h"
#include "ui/Choices.h"
#include "ui/DialogBoxes.h"
#include "ui/DocumentWindows.h"
#include "ui/ClickKeys.h"
#include "ui/Scrolling.h"
#include "ui/ViewPages.h"
#include "ui/ViewPagesShared.h"
#include "ui/WindowStandIns.h"

// Turns host events on one window into calls on the pane's lists. A press is tried on the two
// scroll bars first, then classed as a click code and sent on through WindowClicked. A move either
// drags a held thumb or feeds the hover and drag code, and an update redraws under the drawing
// mutex. These paths share the pane's client size, refreshed from the window's port before use,
// and the drag state in g_thumbBar and g_DraggingObject, which a release clears. Installing the
// hooks lets the lower layers and the click code reach these functions without naming them.
extern bool g_UpdateLockHeld;

namespace {

// The bar whose thumb follows the pointer (-1 none) and where it was held.
int g_thumbBar = -1, g_thumbGrab = 0;

// Refs of 9 and below count as no window; the host lookup also rules out a ref whose window is
// gone.
bool PaneExists() { return viewpagesPane > 9 && HostWindow(viewpagesPane) != nullptr; }

// Without a window the client size keeps its last value, so layout can still run on the size
// PlaceViewPagesPane gave it.
void FollowWindowSize() {
  if (host::Window* w = HostWindow(viewpagesPane)) {
    ViewPagesClient().width = w->ThePort().Width();
    ViewPagesClient().height = w->ThePort().Height();
  }
}

struct BarPlace {
  int top, length, view;
  ScrollBar* bar;
};
// With a top border of 20, the divider at 300 and a divider height of 10, the first bar covers y
// 20 to 319 and the second starts at 330. Any control other than kPaneFirstList gets the second
// bar.
BarPlace BarOf(int control) {
  const int TB = g_Display_TopBorder, DP = g_Display_ViewPagesDividerPos;
  if (control == kPaneFirstList) return {TB, DP, vp::VisibleUpper(), &viewpages1WinData};
  return {TB + DP + g_Display_ViewPagesDividerHeight, vp::VisibleLower(), vp::VisibleLower(), &viewpages2WinData};
}

// A press on one of the two bars: true when it was on one.
bool PressBar(int x, int y) {
  // The bars fill the 16 pixels left of the right border: with width 260 and border 4, x from 240
  // to 255.
  const int right = ViewPagesClient().width - g_Display_RightBorder;
  if (x < right - 16 || x >= right) return false;
  for (int control : {int(kPaneFirstList), int(kPaneSecondList)}) {
    const BarPlace b = BarOf(control);
    if (y < b.top || y >= b.top + b.length) continue;
    // A disabled bar still takes the press, so it doesn't become a click on the list.
    if (!b.bar->enabled) return true;
    const ScrollBarLayout l = LayOutScrollBar(*b.bar, b.length, b.view);
    const int part = ScrollBarPartAt(l, y - b.top);
    if (part == kBarThumb) {
      g_thumbBar = control;
      // Keeps the distance from the thumb's start to the pointer, so the thumb doesn't jump when
      // dragged. A thumb starting at 40 and pressed at 52 gives 12; when the pointer reaches 70,
      // DragThumb asks for the value at 58.
      g_thumbGrab = y - b.top - l.thumbStart;
    } else if (part != kBarNoPart) {
      HandleScroll(viewpagesPane, control, part);
    }
    // Scrolling can bring another row under the pointer, so the hovered row is forgotten unless a
    // drag is under way.
    if (g_DraggingObject == 0) g_TMViewPagesMouseOverIndex = -1;
    return true;
  }
  return false;
}

// Call only while g_thumbBar holds a bar, since BarOf would take -1 for the second list. The value
// is stored before HandleScroll is told that the thumb moved.
void DragThumb(int y) {
  const BarPlace b = BarOf(g_thumbBar);
  const ScrollBarLayout l = LayOutScrollBar(*b.bar, b.length, b.view);
  b.bar->value = ScrollBarValueAt(*b.bar, l, y - b.top - g_thumbGrab);
  HandleScroll(viewpagesPane, g_thumbBar, kBarThumb);
}

// The right edge wins over the divider. Above the content, with neither in play, the pointer's
// shape is left as it is.
void Pointer(int x, int y) {
  if (x >= ViewPagesClient().width - g_Display_RightBorder) GFX_SetPtr(ptr_adjusth);
  else if (g_TMViewPagesMouseOverDivider || g_DraggingObject == 2) GFX_SetPtr(ptr_adjustv);
  else if (y >= 0) GFX_SetDefaultPtr();
}

}  // namespace

void InvalidateViewPages() {
  if (PaneExists()) Window_ForceWholeRedraw(viewpagesPane);
}

void CreateViewPagesPane() {
  if (PaneExists()) {
    FW_ShowWindow(viewpagesPane);
    FW_SelectWindow(viewpagesPane);
    return;
  }
  WindowRef w = 0;
  if (FW_GetNewCWindow(&w, 134, nullptr, nullptr, true, 0) != noErr) return;
  // Set before the window is shown, because the handler turns away events for a window whose id
  // isn't viewpagesPane. If creation fails, the old value stays.
  viewpagesPane = w;
  std::vector<host::EventSpec> kinds = {{host::kWindowClass, 1},          {host::kWindowClass, 24},
                                        {host::kMouseClass, host::kMouseMoved}, {host::kMouseClass, host::kMouseDragged},
                                        {host::kMouseClass, host::kMouseDown},  {host::kMouseClass, host::kMouseUp},
                                        {host::kMouseClass, host::kMouseExited}};
  host::InstallEventHandler(HostWindow(w), kinds, Event_Dispatcher_ViewPages);
  WindowLayerHooksInUse().paneHandler = [](WindowRef ref, host::Event& e) {
    Event_Dispatcher_ViewPages(HostWindow(ref), e);
  };
  FW_ShowWindow(w);
}

void PlaceViewPagesPane() {
  Rect area;
  GetWindowRect(0, &area);  // the whole available area: the pane is its left edge
  // With area.top at 0 the pane starts at 26 under the toolbar, or at -1 without it.
  const int top = area.top + (ViewToolbar ? 27 : 0) - 1;
  const int height = std::max(1, area.bottom - top);
  if (PaneExists())
    SetWindowPos(viewpagesPane, 0, area.left, top, std::max(1, g_TMViewPagesPaneSizeX), height, 4 | 8);
  // The wanted size goes in first so that the layout below works with no window; FollowWindowSize
  // then replaces it with the real port size if there is one.
  ViewPagesClient().width = g_TMViewPagesPaneSizeX;
  ViewPagesClient().height = height;
  FollowWindowSize();
  // Each placement puts the divider back in the middle, wherever it was: a height of 619 gives
  // 300.
  g_Display_ViewPagesDividerPos = (ViewPagesClient().height - 19) / 2;
  SetViewPagesExtent();
  InvalidateViewPages();
}

int Event_Dispatcher_ViewPages(host::Window* target, host::Event& e) {
  if (!target || target->Id() != viewpagesPane) return host::kEventNotHandled;
  static uint32_t doubleclickTime = 0;
  // Content coordinates are never negative, so the first press can't fall within 7 pixels of this
  // starting place and pass for a double click.
  static int doubleclickX = -100, doubleclickY = -100;
  host::PortPoint local{0, 0};
  int button = 1;
  uint32_t modifiers = 0;
  e.Get(host::kParamLocal, &local);
  e.Get(host::kParamButton, &button);
  e.Get(host::kParamModifiers, &modifiers);
  const bool inContent = local.x >= 0 && local.y >= 0 && local.x < target->ThePort().Width() &&
                         local.y < target->ThePort().Height();
  if (e.Class() == host::kMouseClass) {
    FollowWindowSize();
    switch (e.Kind()) {
      case host::kMouseDown: {
        if (modifiers & host::kModControl) return host::kEventNoErr;
        if (!inContent) return host::kEventNotHandled;
        if (PressBar(local.x, local.y)) return host::kEventNoErr;
        int code = 0;
        if (button == 1) {
          const uint32_t now = Time_Monotonic();
          const bool option = modifiers & host::kModOption;
          // After a press at (100, 40), one at (106, 45) 30 time units later is a double click;
          // one at (108, 40) is not. Each left press that gets here renews the time and place,
          // doubles included.
          if (Time_Elapsed(doubleclickTime, now) < 50 && std::abs(local.x - doubleclickX) <= 7 &&
              std::abs(local.y - doubleclickY) <= 7) {
            code = option ? kClickDoubleOption : kClickDouble;
          } else {
            code = option ? kClickOption : kClickSingle;
            const bool edge = local.x - 1 >= ViewPagesClient().width - g_Display_RightBorder ||
                              g_TMViewPagesMouseOverDivider;
            if (edge) {
              SetupDrag(viewpagesPane, int16_t(local.x - 4), int16_t(local.y - 4), 104);
              // Also set further down for every click, but DragStarting runs before that and must
              // not find the keys of an earlier press.
              g_ViewPagesModifiers = modifiers;
              DragStarting(viewpagesPane, local.x, local.y);
            } else {
              SetupDrag(viewpagesPane, int16_t(local.x), int16_t(local.y), 104);
            }
          }
          doubleclickTime = now;
          doubleclickX = local.x;
          doubleclickY = local.y;
        } else {
          code = button == 2 ? kClickMenu : kClickOption;
        }
        // A press while another program is in front only brings this one forward, and the click
        // goes no further. Bar presses were answered earlier, so they scroll even then.
        if (!host::IsFrontProcess()) {
          host::SetFrontProcess(true);
          return host::kEventNoErr;
        }
        FW_SelectWindow(viewpagesPane);
        g_ViewPagesModifiers = modifiers;
        event_pollblock block;
        block.type = 6;
        block.data[kClickX] = local.x;
        // The click block counts y upwards, so a press 120 pixels down is passed as -120.
        block.data[kClickY] = -local.y;
        block.data[kClickButtons] = code;
        block.data[3] = viewpagesPane;
        WindowClicked(&block, nullptr);
        return host::kEventNoErr;
      }
      case host::kMouseUp:
        g_thumbBar = -1;
        EndDrag();
        // Cleared after EndDrag, which can therefore still see what was being dragged.
        g_DraggingObject = 0;
        if (!inContent) GFX_SetDefaultPtr();
        return host::kEventNoErr;
      case host::kMouseMoved:
      case host::kMouseDragged: {
        g_ViewPagesPointerX = local.x;
        g_ViewPagesPointerY = local.y;
        // A held thumb follows y alone, even when the pointer strays off the bar, and the hover
        // and other drags are skipped meanwhile.
        if (g_thumbBar >= 0) {
          DragThumb(local.y);
          return host::kEventNoErr;
        }
        CheckEnterLeave(viewpagesPane);
        UpdateViewPages(local.x, local.y);
        // Taking 1 from x matches the edge test for presses, so the pointer changes shape at the
        // same column where a press starts an edge drag.
        if (inContent) Pointer(local.x - 1, local.y - 2);
        Point p;
        p.h = int16_t(local.x);
        p.v = int16_t(local.y);
        UpdateCursorPos(p);
        GMouseWin = viewpagesPane;
        DragStarting(viewpagesPane, local.x, local.y);
        return host::kEventNoErr;
      }
      case host::kMouseExited:
        if (g_DraggingObject == 0) GFX_SetDefaultPtr();
        return host::kEventNoErr;
    }
    return host::kEventNotHandled;
  }
  if (e.Class() != host::kWindowClass) return host::kEventNotHandled;
  if (e.Kind() == 24) {
    target->InvalidateAll();
    // Reported as not handled although the window was invalidated, so that other handlers still
    // get the event.
    return host::kEventNotHandled;
  }
  if (e.Kind() != host::kWindowUpdate || viewpagesPane <= 9) return host::kEventNotHandled;
  // The mutex is skipped when the update lock is already held or no mutex exists. The decision is
  // kept in take so that Signal matches Wait even if the flag changes during the redraw; a return
  // added in between would leave the mutex held.
  const bool take = !g_UpdateLockHeld && GlobalDCMutex;
  if (take) GlobalDCMutex->Wait();
  FollowWindowSize();
  host::PortRect area{0, 0, target->ThePort().Width(), target->ThePort().Height()};
  host::PortRect region;
  // A missing or empty region means the whole port is redrawn.
  if (e.Get(host::kParamRegion, &region) && !region.Empty()) area = region;
  RedrawViewPages(0, 0, &target->ThePort(), area);
  if (take) GlobalDCMutex->Signal();
  return host::kEventNoErr;
}

void InstallViewPagesHooks() {
  g_PageStoreHooks.SortViewPages = SortViewPages;
  g_PageStoreHooks.SetViewPagesExtent = SetViewPagesExtent;
  g_PageStoreHooks.Viewpages_ScrollToScan = Viewpages_ScrollToScan;
  g_ReaderHooks.ViewpagesTestReadNextsForReading = ViewpagesTestReadNextsForReading;
  g_ReaderHooks.EndDrag = EndDrag;
  g_CopyPageHooks.Viewpages_UpdatePageNumbering = Viewpages_UpdatePageNumbering;
  g_CopyPageHooks.Viewpages_ShowMessagesForPage = Viewpages_ShowMessagesForPage;
  g_ScoreDocHooks.UpdateViewPagesCurrentFilename = UpdateViewPagesCurrentFilename;
  g_ScoreDocHooks.GetCurrentFilenameFromScans = GetCurrentFilenameFromScans;
  // The sort comes last so that it works on the names, associations and page numbers the earlier
  // steps have settled.
  g_ScoreDocHooks.TidyViewPages = [] {
    UpdateViewPagesCurrentFilename(ManFileChecked[0] ? ManFileChecked : manscrptPath, true);
    Viewpages_RemoveBadFileAssociations();
    Viewpages_MendBrokenFileAssociations();
    Viewpages_UpdatePageNumbering();
    SortViewPages(false, -1);
  };
  // What the pane's clicks and queue ask of the program's windows and score.
  ViewPagesLinks& links = ViewPagesLinksInUse();
  links.displayScanned = [](int scan) {
    // The scan's messages are shown even when its image can't be fetched.
    if (getScanned(scan, true)) openImage(true);
    Viewpages_ShowMessagesForScan(scan);
  };
  links.DisplayPageInScore = [](int page) {
    // Pages count from 1: with 5 pages, 0 and 6 are refused before any window is opened.
    if (page < 1 || page > NumPages) return false;
    openOutput();
    TurnScorePage(page);
    Viewpages_ShowMessagesForPage(page);
    return true;
  };
  links.openOutput = openOutput;
  // The deferred warnings, each while its choice is on.
  links.badStavesWarning = [] {
    if (ShowBadStavesWarning) ShowBadStavesWarningModalDlg();
  };
  links.percussionStavesWarning = [] {
    if (ShowPercussionStavesWarning) ShowPercussionStavesWarningModalDlg();
  };
  links.accuracyWarning = [] {
    if (ShowAccuracyWarning) ShowAccuracyWarningModalDlg();
  };
  links.DeletePage = [] {
    // The hook is looked up at each call, so it may be installed after this function runs, and an
    // unset one makes the command do nothing.
    if (AppCommandHooksInUse().DeletePage) AppCommandHooksInUse().DeletePage(false);
  };
  links.NoManscrpt = [] {
    if (g_ScoreDocHooks.NoManscrpt) g_ScoreDocHooks.NoManscrpt();
  };
  links.redrawScoreWindows = [] {
    if (g_PageStoreHooks.RedrawScoreWindows) g_PageStoreHooks.RedrawScoreWindows();
  };
  links.updateOutImage = [] {
    if (outimageWin > 9 && HostWindow(outimageWin)) Window_ForceWholeRedraw(outimageWin);
  };
  AppCommandHooks& commands = AppCommandHooksInUse();
  commands.ToggleViewPagesPane = ToggleViewPagesPane;
  commands.Viewpages_SetupScanToRead = Viewpages_SetupScanToRead;
}

// Leaves viewpagesPane and the handler's double-click time and place alone, so a press just before
// a reset can still pair with one just after it.
void ResetViewPagesForTesting() {
  g_Display_ViewPagesDividerPos = 300;
  g_TMViewPagesItemMouseOverHeight = 160;
  g_Display_ViewPagesMouseOverBorderLeft = g_Display_ViewPagesMouseOverBorderRight = 0;
  g_TMViewPagesMouseOverIndex = -1;
  g_TMViewPagesMouseOverItem = 0;
  g_TMViewPagesMouseOverFilenameItem = -1;
  g_TMViewPagesMouseOverReadMode = -1;
  g_TMViewPagesMouseOverResizer = g_TMViewPagesMouseOverDivider = false;
  g_DraggingObject = 0;
  viewpagesHScroll = 0;
  viewpages1VScroll = viewpages2VScroll = 0;
  viewpages1VMax = viewpages2VMax = 0;
  viewpages1WinData = viewpages2WinData = ScrollBar{};
  for (Rect* r : {&g_TMViewPagesReadRect, &g_TMViewPagesRemoveRect, &g_TMViewPagesScannedRect,
                  &g_TMViewPagesOutputRect, &g_TMViewPagesReadModePrintedRect,
                  &g_TMViewPagesReadModeHandwrittenRect})
    *r = Rect{};
  g_thumbBar = -1;
  g_ViewPagesModifiers = 0;
  g_TMViewPagesPaneSizeX = 260;
  ViewPagesClient() = PaneClient{};
  // Empties the links, so InstallViewPagesHooks must run again before a test that relies on them.
  ViewPagesLinksInUse() = ViewPagesLinks{};
}
