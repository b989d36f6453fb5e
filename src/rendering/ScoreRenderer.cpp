// The score renderer's coordinates, zoom, scan strip and redraw requests.
//
// Every conversion is inline arithmetic on the members (see the header);
// this file holds the members and the operations that are more than one
// expression. The drawing operations and staff groups are in
// ScoreRendererDrawing.cpp.
#include "rendering/ScoreRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "document/PageRecord.h"      // openScan
#include "document/PageStoreLinks.h"  // ShownPage, g_PageStoreHooks
#include "document/ScoreFile.h"       // outputSaved, g_ScoreDocHooks
#include "document/StaveChannels.h"   // Buttons
#include "host/Screen.h"
#include "rendering/DrawnObjects.h"  // ndstaves, dstavey1, dstavey2

// Keeps the zoom, window origin and redraw region that every conversion between page and pixels
// shares, and turns changes on the page into redraw requests. The zoom has to be set first, then
// the origin, then the region, because each is worked out from the ones before it. Stave requests
// take the depths left by the last drawing, convert them to window pixels and go through
// Renderer_ForceRedraw, which calls the installed link or records the request.
int HLightCol = HCol1;
bool ShadeUnhighlightedObjects = true;
bool g_PerformanceMode = false;
bool outputZoomFit = false;

int WinSizeX = 0;
int oninstbutts = 0;
double mm0_1topix = 1.0;

double CScoreRenderer::m_ZoomFactor = DEFAULT_ZOOM_ADJUSTMENT;
double CScoreRenderer::m_WindowOriginX = 0;
double CScoreRenderer::m_WindowOriginY = 0;
int CScoreRenderer::m_RegionOriginX = 0;
int CScoreRenderer::m_RegionOriginY = 0;
double CScoreRenderer::m_MinX = 0;
double CScoreRenderer::m_MaxX = 0;
double CScoreRenderer::m_MinY = 0;
double CScoreRenderer::m_MaxY = 0;
bool CScoreRenderer::m_fIsPrinting = false;
bool CScoreRenderer::m_fDoAntiAlias = true;
int CScoreRenderer::m_OutimageHeight1To1 = 110;

ScoreRendererLinks g_ScoreRendererLinks;

// Floors instead of truncating, so -0.5 becomes -1 and pixels stay evenly spaced across 0. The
// limits are tested before the cast, which is undefined out of range; the negated comparison also
// sends NaN to INT32_MIN.
int CScoreRenderer::RegionDimToWorldDim(double v) {
  const double w = std::floor(GetPrecision() * v);
  // Far beyond any surface; the drawing layer holds coordinates to 16 bits.
  if (!(w > -2147483648.0)) return INT32_MIN;
  if (!(w < 2147483647.0)) return INT32_MAX;
  return int(w);
}

double CScoreRenderer::AsIntegerPixelX(double x) {
  // At zoom 1.33 and origin 0, x = 10 is pixel 13.3, rounds to 13 and comes back as about 9.77.
  return WindowXToDocX(int(std::floor(DocXToWindowX(x) + 0.5)));
}

double CScoreRenderer::GetOneDeviceUnit() {
  const double p = m_fIsPrinting ? GetPrecision() : 1.0;
  // The factor just above 1 keeps rounding error from turning one pixel into 0 when the result is
  // converted back and floored.
  return 1.000000000000001 / (p * m_ZoomFactor);
}

double CScoreRenderer::GetMacExtraPixel() {
  return 1.000000000000001 / (GetPrecision() * m_ZoomFactor);
}

void CScoreRenderer::SetWindowOrigin(int x, int y) {
  // Document x 0 lands on pixel x - 1: at zoom 2, x = 101 stores 50, which converts back to 100.
  m_WindowOriginX = (x - 1) / m_ZoomFactor;
  m_WindowOriginY = (y - 1) / m_ZoomFactor;
}

void CScoreRenderer::SetRedrawRegion(const host::PortRect& r) {
  m_RegionOriginX = r.left;
  m_RegionOriginY = r.top;
  m_MinX = WindowXToDocX(r.left) - MUSICFONT_MAX_EXTENT_LEFT;
  m_MaxX = WindowXToDocX(r.right) + MUSICFONT_MAX_EXTENT_RIGHT;
  // Port rows are negated into window y, and the depth that comes back is negated into document y.
  // At zoom 2 and origin 0, rows 100 to 300 give m_MinY = 17 - 50 = -33 and m_MaxY = -150 - 42 =
  // -192.
  m_MinY = MUSICFONT_MAX_EXTENT_UPPER - WindowYToDocY(-r.top);
  m_MaxY = -WindowYToDocY(-r.bottom) - MUSICFONT_MAX_EXTENT_LOWER;
}

bool CScoreRenderer::IsInRedrawRect(int x, int y) {
  // y is a document y, negative on the page; a depth must be negated first.
  return m_MinX < x && x < m_MaxX && m_MaxY < y && y < m_MinY;
}

bool CScoreRenderer::SetZoomFactor(double z, bool redraw) {
  return SetAbsoluteZoomFactor(z * DEFAULT_ZOOM_ADJUSTMENT, redraw);
}

bool CScoreRenderer::SetAbsoluteZoomFactor(double z, bool redraw) {
  // Every conversion back to document units divides by the zoom.
  if (!std::isfinite(z) || z <= 0) return false;
  // Snaps near misses to the exact zoom: a user zoom of 0.75 arrives as 0.9975 and becomes 1.
  if (z >= 0.99 && z <= 1.01) z = 1.0;
  if (z >= 1.99 && z <= 2.01) z = 2.0;
  if (z >= 1.32 && z <= 1.34) z = 1.33;
  m_ZoomFactor = z;
  // A zoom set for printing leaves the window's size state alone.
  if (!m_fIsPrinting) {
    ShownPage().dispWinSizeY = -1;
    if (g_PageStoreHooks.setOutputSize) g_PageStoreHooks.setOutputSize(true);
  }
  if (redraw) {
    Buttons().ninstbutts = 0;
    oninstbutts = 0;
    Renderer_ForceWholeRedraw(outputWin);
    if (g_ScoreDocHooks.setSaved) g_ScoreDocHooks.setSaved(outputSaved);
  }
  return true;
}

double CScoreRenderer::GetFitToWindowZoomFactor() {
  const double wp = openScan.pageWidth * mm0_1topix + 1;
  double hp = openScan.pageHeight * mm0_1topix + 1;
  if (m_OutimageHeight1To1 != kNoScanStrip) hp += m_OutimageHeight1To1;
  double w = 0, h = 0;
  GetOutputMWinDimensions(&w, &h);
  w -= 104;
  // The smaller ratio wins, less a sliver so that rounding cannot push the page past the edge. A
  // content width of 104 or less gives a negative zoom, which the setters refuse.
  const double z = std::min(w / wp, h / hp) - 0.001;
  return std::min(z, 8.0);
}

int CScoreRenderer::GetScanWinHeight() {
  if (m_OutimageHeight1To1 == kNoScanStrip) return 0;
  double w = 0, h = 0;
  GetOutputMWinDimensions(&w, &h);
  // At zoom 1.33 a height of 110 gives 146 pixels, unless half the window height is less.
  return int(std::min(m_OutimageHeight1To1 * m_ZoomFactor, h / 2));
}

void CScoreRenderer::GetOutputMWinDimensions(double* width, double* height) {
  int w = 0, h = 0;
  if (g_ScoreRendererLinks.clientSize) {
    g_ScoreRendererLinks.clientSize(&w, &h);
  } else {
    const host::ScreenInfo screen = host::MainScreen();
    w = screen.width;
    h = screen.height;
  }
  *width = w;
  *height = h - 26 - 15;
}

namespace {

// The band of drawn stave k (as the last drawing left it), 64 units beyond
// it each way, as window y; false when the page has no such drawn stave.
bool StaveBandWindowY(int k, double* lower, double* upper) {
  // Checks the table size as well as the stave count. On false the outputs are untouched, so
  // callers must return.
  if (k < 0 || k >= ndstaves || k >= kDrawnStaveEntries) return false;
  *lower = CScoreRenderer::DocYToWindowY(-dstavey2[k] - 64.0);
  *upper = CScoreRenderer::DocYToWindowY(64.0 - dstavey1[k]);
  return true;
}

}  // namespace

void CScoreRenderer::RedrawStaff(int k) {
  double lower = 0, upper = 0;
  if (!StaveBandWindowY(k, &lower, &upper)) return;
  Renderer_ForceRedraw(outputWin, int(DocXToWindowX(0)), int(lower), 8191, int(upper));
}

void CScoreRenderer::RedrawStaffFullWidth(int k) {
  double lower = 0, upper = 0;
  if (!StaveBandWindowY(k, &lower, &upper)) return;
  Renderer_ForceRedraw(outputWin, 0, int(lower), 4096, int(upper));
}

void CScoreRenderer::RedrawStaffWindowWidth(int k) {
  double lower = 0, upper = 0;
  if (!StaveBandWindowY(k, &lower, &upper)) return;
  // The cast truncates towards zero, which raises a negative lower edge; taking 1 off first keeps
  // the partly covered bottom row in the box.
  Renderer_ForceRedraw(outputWin, 0, int(lower - 1), WinSizeX, int(upper));
}

void CScoreRenderer::RedrawRegion(int window, int x1, int y1, int x2, int y2) {
  // Takes document y, not depths, and passes the corners on in the order given.
  Renderer_ForceRedraw(window, int(DocXToWindowX(x1)), int(DocYToWindowY(y1)),
                     int(DocXToWindowX(x2)), int(DocYToWindowY(y2)));
}

std::vector<ForcedRedraw>& ForcedRedraws() {
  // Built on first use, so a request made during static initialisation already finds the list.
  static std::vector<ForcedRedraw> requests;
  return requests;
}

void Renderer_ForceRedraw(int window, int x0, int y0, int x1, int y1) {
  if (g_ScoreRendererLinks.forceRedraw) {
    g_ScoreRendererLinks.forceRedraw(window, x0, y0, x1, y1);
  } else {
    ForcedRedraws().push_back(ForcedRedraw{window, false, x0, y0, x1, y1});
  }
}

int Renderer_ForceWholeRedraw(int window) {
  if (g_ScoreRendererLinks.forceWholeRedraw) {
    g_ScoreRendererLinks.forceWholeRedraw(window);
  } else {
    // The box is all zeros here, so readers must test whole before using the coordinates.
    ForcedRedraws().push_back(ForcedRedraw{window, true, 0, 0, 0, 0});
  }
  return 0;
}
