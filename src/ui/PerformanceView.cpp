/*
 * Switches the score to a full-screen view and back, and decides which staves of a page are on
 * screen at once. performanceModeOn saves the window, page, scroll and zoom and points outputWin
 * at the full-screen window; setupNewPageForPerformance picks the zoom, and
 * setUpPerformanceParametersForCurrentPage splits the page into sections and scrolls to one.
 * performanceModeOff rebuilds the normal windows and puts the saved values back. The layout
 * measures the window outputWin names, so outputWin must be switched first.
 */
#include "ui/PerformanceView.h"

#include <algorithm>
#include <cmath>

#include "document/ManuscriptStore.h"
#include "document/PageRecord.h"
#include "document/PageStoreLinks.h"
#include "host/Screen.h"
#include "host/Window.h"
#include "platform/CarbonWindow.h"
#include "platform/Hourglass.h"
#include "platform/Msgs.h"
#include "platform/Pointer.h"
#include "rendering/DrawnObjects.h"
#include "rendering/EditorState.h"
#include "rendering/ScoreRenderer.h"
#include "rendering/WindowFurniture.h"
#include "ui/DocumentWindows.h"
#include "ui/PointerTracking.h"
#include "ui/WindowAnswers.h"
#include "ui/WindowStandIns.h"

int g_PerformanceSectionsInPage = 1;
WindowRef origOutputWin = 0;
int origPage = 0, origVScroll = 0, origHScroll = 0;
double origZoomFactor = DEFAULT_ZOOM_ADJUSTMENT;

namespace {

// The view cannot lay a page out without the score's stave size.
constexpr int kNoStaveSizeMessage = 1291;

// Numbers up to 9 do not count as windows, so performanceModeOff can set a companion to 0 or
// outputWin to 1 to mean none.
bool Exists(WindowRef w) { return w > 9 && HostWindow(w) != nullptr; }

void Hide(WindowRef w) {
  if (Exists(w)) FW_HideWindow(w);
}

// A row without a page record gets a negative number of its own, row 5 giving -6, so it counts as
// a system by itself.
int SystemOf(int row) {
  return row >= 0 && row < pagenstaves && row < kPageRecordStaves ? pagestaves[row].system : -1 - row;
}

// The top and bottom of drawn stave i over its band and the objects drawn
// on it (or on none).
int MinDrawn(int i) {
  int y = dstavey1[i];
  for (int k = 0; k < ndrawn && k < kDrawnEntries; ++k)
    if (drawndata[k].dstave == i || drawndata[k].dstave < 0) y = std::min(y, int(drawndata[k].y1));
  return y;
}
int MaxDrawn(int i) {
  int y = dstavey2[i];
  for (int k = 0; k < ndrawn && k < kDrawnEntries; ++k)
    if (drawndata[k].dstave == i || drawndata[k].dstave < 0) y = std::max(y, int(drawndata[k].y2));
  return y;
}

void ClientSize(int* w, int* h) {
  *w = *h = 0;
  if (host::Window* win = HostWindow(outputWin)) {
    *w = win->ThePort().Width();
    *h = win->ThePort().Height();
  }
}

int Rows() { return std::min(ndstaves, kDrawnStaveEntries); }

}  // namespace

bool setUpPerformanceParametersForCurrentPage(int action) {
  const int rows = Rows();
  if (pagenstaves == 0) {
    g_PerformanceSectionsInPage = 1;
    g_PerformanceCurrentSection = 0;
    g_PerformanceStartStave[0] = 0;
    g_PerformanceEndStave[0] = rows - 1;
    return action == 1 || action == -1;
  }
  int W = 0, H = 0;
  ClientSize(&W, &H);
  if (action == 1 || action == -1) {
    const int screen = int(CScoreRenderer::WindowDToDocD(H));
    int s = 0, n = 0, q = 8;
    while (n < kPerformanceMaxSections && s < rows) {
      const int top = MinDrawn(s) - 20;
      int j = rows;
      for (int k = 0; k < rows; ++k)
        if (MaxDrawn(k) + 20 >= top + screen) {
          j = k;
          break;
        }
      // The first section picks q for them all: the smallest divisor up to 7 whose share of the
      // rows fits the screen. With 12 rows and j = 5, shares of 12 and 6 are too many and 12 / 3 =
      // 4 fits, so q is 3.
      if (n == 0) {
        q = 8;
        for (int t = 1; t <= 7; ++t)
          if (rows / t <= j) {
            q = t;
            break;
          }
      }
      // e is one past the last candidate row. It grows to finish a system while the screen allows,
      // then the search below goes back to the last row that ends one. With s = 0, q = 3, j = 5
      // and 12 rows in systems of three, e goes from 4 to 5 and the section ends at row 2.
      int e = s + rows / q;
      while (e < j && e >= 1 && SystemOf(e - 1) == SystemOf(e)) ++e;
      int end = -1;
      for (int g = e - 1; g >= s; --g) {
        if (g >= rows - 1) {
          end = rows - 1;
          break;
        }
        if (SystemOf(g + 1) != SystemOf(g)) {
          end = g;
          break;
        }
      }
      // No system end was found, or only row s itself: the section takes the rest of the system
      // from s, even when it is taller than the screen. As end is at least s, the loop moves on.
      if (end <= s) {
        end = s;
        while (end + 1 < std::min(pagenstaves, rows) && SystemOf(end + 1) == SystemOf(end)) ++end;
      }
      g_PerformanceStartStave[n] = s;
      g_PerformanceEndStave[n] = end;
      ++n;
      s = end + 1;
    }
    g_PerformanceSectionsInPage = std::max(1, n);
    if (n == 0) g_PerformanceStartStave[0] = 0, g_PerformanceEndStave[0] = rows - 1;
    g_PerformanceCurrentSection = action == 1 ? 0 : g_PerformanceSectionsInPage - 1;
  } else if (action == 2) {
    if (g_PerformanceCurrentSection >= g_PerformanceSectionsInPage - 1) return false;
    ++g_PerformanceCurrentSection;
  } else if (action == -2) {
    if (g_PerformanceCurrentSection <= 0) return false;
    --g_PerformanceCurrentSection;
  } else {
    return false;
  }
  // The section centred on the screen.
  const int first = g_PerformanceStartStave[g_PerformanceCurrentSection];
  const int last = g_PerformanceEndStave[g_PerformanceCurrentSection];
  if (first < 0 || last < first || last >= rows) return true;
  int xmin = 65536, xmax = -65536;
  for (int k = first; k <= last; ++k) {
    xmin = std::min(xmin, dstavexst[k]);
    xmax = std::max(xmax, dstavexen[k]);
  }
  const int ytop = dstavey1[first], ybot = dstavey2[last];
  auto D = [](double d) { return CScoreRenderer::DocDToWindowD(d); };
  outputHScroll = int32_t(D(xmin) - (W - D(xmax - xmin)) / 2);
  // The 40 units added below the last stave lift the section 20 units above true centre: at one
  // pixel a unit, 360 units in an 800-pixel window leave 200 above and 240 below.
  outputVScroll = int32_t(D(ytop) - (H - D(ybot - ytop + 40)) / 2);
  Window_ForceWholeRedraw(outputWin);
  return true;
}

void setupNewPageForPerformance(int action) {
  if (StaveSize <= 0) {
    Msgs_Report(0, kNoStaveSizeMessage);
    return;
  }
  // The page data afresh; the page's scan is not loaded: its window would
  // come up over the view.
  updateOutImage(true, false);
  const double k = screen_delta[1] * 24.0 / StaveSize;
  mm0_1topix = k;
  mm0_5topix = 5 * k;
  int W = 0, H = 0;
  ClientSize(&W, &H);
  const double pageWidth = openScan.pageWidth > 0 ? openScan.pageWidth : DocPageSizeX;
  // The tallest system of the page.
  int tallest = 0, systemTop = 0;
  for (int i = 0; i < Rows(); ++i) {
    if (i == 0 || SystemOf(i) != SystemOf(i - 1)) systemTop = dstavey1[i];
    tallest = std::max(tallest, dstavey2[i] - systemTop);
  }
  // The zoom is the smallest of the width fit, the height fit and 1.5. With k = 1, a page width of
  // 999, a tallest system of 650 and a 1600 by 900 window these are 1.6, 1.2 and 1.5, so 1.2 is
  // used.
  double zoom = W / (pageWidth * k + 1);
  const double height = k * 100 + tallest;
  if (height != 0) zoom = std::min(zoom, H / height);
  zoom = std::min(zoom, 1.5);
  CScoreRenderer::SetAbsoluteZoomFactor(zoom, false);
  // The page is laid out from a zero scroll and origin; the section step then sets the offsets,
  // and the origin follows them with the sign reversed.
  outputHScroll = outputVScroll = 0;
  CScoreRenderer::SetWindowOrigin(0, 0);
  CScoreRenderer::ReCalculateOutimageHeight(true);
  setUpPerformanceParametersForCurrentPage(action);
  CScoreRenderer::SetWindowOrigin(-outputHScroll, -outputVScroll);
  SendWindowEvent(outputWin, kWindowInitialise);
  Window_ForceWholeRedraw(outputWin);
}

void performanceModeOn() {
  if (g_PerformanceMode) return;
  // With no pages there is nothing to show.
  if (NumPages <= 0) return;
  if (StaveSize <= 0) {
    Msgs_Report(0, kNoStaveSizeMessage);
    return;
  }
  const host::ScreenInfo screen = host::MainScreen();
  if (screen.width <= 0 || screen.height <= 0) return;
  if (!Exists(performanceWin)) CreateOutputWin();
  if (!Exists(performanceWin)) return;
  // Set only once the full-screen window is known to exist, so a failure above leaves the mode off
  // and outputWin unchanged.
  g_PerformanceMode = true;
  origOutputWin = outputWin;
  origPage = CurrentPage;
  origHScroll = outputHScroll;
  origVScroll = outputVScroll;
  // Before the full-screen window is shown: showing and sizing it lays the
  // page out at the window's zoom.
  origZoomFactor = CScoreRenderer::GetAbsoluteZoomFactor();
  outputWin = performanceWin;
  currStave = -1;
  nedmults = 0;
  editrectn = -1;
  selrectn = -1;
  ShownPage().selrectn = -1;
  for (WindowRef w : {paletteWin, detailWin, mainWin, outputBar, outimageWin, viewpagesPane}) Hide(w);
  FW_ShowWindow(performanceWin);
  SetWindowPos(performanceWin, 1, 0, 0, screen.width, screen.height, 0);
  // Full screen for the display too, which puts the window above the menu
  // bar.
  HostWindow(performanceWin)->SetFullScreen(true);
  GFX_SetPtr(ptr_blank);
  setupNewPageForPerformance(1);
}

void performanceModeOff() {
  if (!g_PerformanceMode) return;
  if (Exists(performanceWin)) HostWindow(performanceWin)->SetFullScreen(false);
  Hide(performanceWin);
  outputWin = origOutputWin;
  g_PerformanceMode = false;
  GFX_SetDefaultPtr();
  if (ViewToolbar && Exists(mainWin)) FW_ShowWindow(mainWin);
  if (Exists(viewpagesPane)) FW_ShowWindow(viewpagesPane);
  // The score window and its companions are made again where the score
  // window was.
  Rect was{};
  // The rectangle has to be read before the window is disposed of below; without one, the new
  // window stays where CreateOutput puts it.
  const bool placed = Exists(outputWin);
  if (placed) GetWindowRect(outputWin, &was);
  for (WindowRef* w : {&detailWin, &paletteWin, &outimageWin, &outputBar}) {
    if (Exists(*w)) FW_DisposeWindow(*w);
    *w = 0;
  }
  if (Exists(outputWin)) FW_DisposeWindow(outputWin);
  outputWin = 1;
  detailToolWin.window = paletteToolWin.window = 0;
  CreateOutput();
  if (placed && Exists(outputWin))
    SetWindowPos(outputWin, 0, was.left, was.top, was.right - was.left, was.bottom - was.top, 4 | 8);
  CScoreRenderer::SetWindowOrigin(0, 0);
  CurrentPage = origPage;
  fillPageNum();
  ShownPage().dispWinSizeY = -1;
  CScoreRenderer::ReCalculateOutimageHeight(true);
  CScoreRenderer::SetAbsoluteZoomFactor(origZoomFactor, true);
  setOutputSize(false);
  // The offsets were saved at the normal zoom, so they go back after the zoom and the window size.
  outputHScroll = origHScroll;
  Wimp_SetScroll(outputWin);
  outputVScroll = origVScroll;
  Wimp_SetScroll(outputWin);
  setOutputWindowTitle();
  Window_ForceWholeRedraw(outputWin);
}
