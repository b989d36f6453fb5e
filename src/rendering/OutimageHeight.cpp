/*
 * Runs a layout-only pass of the shown page and reads back the tables it leaves: ndstaves and
 * dstavey give the strip height, drawndata gives an item's position. The layout must therefore run
 * before the gaps are measured, and the height is stored before the zoom is reapplied.
 * InstallPageDrawing hands these functions, with the bad-timing checks, to the hooks of other
 * modules.
 */
#include "rendering/OutimageHeight.h"

#include <algorithm>

#include "document/ManuscriptStore.h"
#include "document/PageStoreLinks.h"
#include "document/ScanIndex.h"
#include "document/ScoreFile.h"
#include "document/StaveChannels.h"
#include "export/MIDIWriter.h"
#include "rendering/BadTiming.h"
#include "rendering/DrawnObjects.h"
#include "rendering/EditorState.h"
#include "rendering/PagePass.h"
#include "rendering/PassDrawing.h"
#include "rendering/ScoreRenderer.h"

namespace {


// BlankDraw is a one-shot flag: RedrawOutput clears it again on the way out. With it set the port
// may be null and the rectangle has no influence, as nothing is copied to a window.
void LayOutShownPage() {
  BlankDraw = 1;
  const PassRect r{0, 0, 100, 100};
  RedrawOutput(0, 0, nullptr, &r, false, nullptr);
}

// Staves 60 apart give 2 * 60 - 32 = 88; a distance of 46 or less falls to the floor of 60, 76 or
// more reaches the cap of 120.
int Gap(int a, int b) { return 2 * (dstavey[b] - dstavey[a]) - 32; }

// The first match wins; on false, *x and *y keep their old values.
bool DrawnPosition(int slot, int32_t offset, int* x, int* y) {
  for (int i = 0; i < ndrawn; ++i) {
    const DrawnEntry& e = drawndata[i];
    if (e.stave != slot || e.offset != offset) continue;
    const double sx = ScanScaleX(), sy = ScanScaleY();
    *x = sx > 0 ? int(e.x1 / sx) : e.x1;
    *y = sy > 0 ? int(e.y1 / sy) : e.y1;
    return true;
  }
  return false;
}

}  // namespace

int CScoreRenderer::ReCalculateOutimageHeight(bool) {
  if (NumPages <= 0) {
    Renderer_ForceWholeRedraw(outputWin);
    return kNoScanStrip;
  }
  bool stored = false;
  if (CurrentPage >= 1 && CurrentPage <= NumPages)
    for (int i = 0; i < nScans && i < kMaxScans; ++i)
      if (ScanList[i].globalId == pageids[CurrentPage - 1]) stored = true;
  LayOutShownPage();
  int h = kNoScanStrip;
  if (stored && !g_PerformanceMode) {
    // The page's stave list and the drawn staves describe the same staves;
    // a neighbour past the last drawn stave is never read.
    const int n = std::min(ndstaves, kMaxDrawnStaves);
    h = 60;
    bool neighbour = false;
    for (int j = 0; j < n; ++j) {
      if (passdraw::IsStaffInSameSystemAsPreviousStaff(j)) {
        h = std::max(h, Gap(j - 1, j));
        neighbour = true;
      }
      if (j + 1 < n && passdraw::IsStaffInSameSystemAsNextStaff(j)) {
        h = std::max(h, Gap(j, j + 1));
        neighbour = true;
      }
    }
    // No two drawn staves share a system, as with a one-stave score, so the distances between
    // systems stand in.
    if (!neighbour) {
      for (int j = 0; j < n; ++j) {
        if (j > 0) {
          h = std::max(h, Gap(j - 1, j));
          neighbour = true;
        }
        if (j + 1 < n) {
          h = std::max(h, Gap(j, j + 1));
          neighbour = true;
        }
      }
    }
    // A lone stave has no gap to measure and takes the full height.
    if (!neighbour) h = 120;
    h = std::min(h, 120);
  }
  m_OutimageHeight1To1 = h;
  if (outputZoomFit && !g_PerformanceMode)
    SetAbsoluteZoomFactor(std::clamp(GetFitToWindowZoomFactor(), 0.1, 8.0), true);
  else
    SetAbsoluteZoomFactor(m_ZoomFactor, true);
  return h;
}

void InstallPageDrawing() {
  g_PageStoreHooks.ReCalculateOutimageHeight = [] { CScoreRenderer::ReCalculateOutimageHeight(false); };
  g_ScoreWindow.drawOpenPageInvisibly = LayOutShownPage;
  g_ScoreWindow.drawnItemPosition = DrawnPosition;
  // A save asks the whole score's bad-timing warning first.
  g_ScoreDocHooks.reportBadTiming = [] { return reportBadTiming(false, nullptr, nullptr, nullptr, -1); };
  // So does a MIDI file saved for the user.
  g_MIDIBadTimingCheck = [] { return reportBadTiming(false, nullptr, nullptr, nullptr, -1) ? 1 : 0; };
}
