// The pane is drawn whole on every progress step of a read and on every
// change of the row under the pointer, so a full redraw must stay well
// inside a frame.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "document/ManuscriptStore.h"
#include "document/PageData.h"
#include "document/PageRecord.h"
#include "document/ScanIndex.h"
#include "host/Port.h"
#include "host/Thread.h"
#include "platform/Fonts.h"
#include "platform/Gfx.h"
#include "platform/Sprite.h"
#include "ui/Choices.h"
#include "ui/ViewPages.h"

// Fills the global scan list and a preview image with made-up data, then times full redraws of the
// pane into an offscreen port. The list comes before the extent call, and the preview and pointer
// row are set before the first draw, since the redraw takes no data arguments and has to find its
// state in globals. The result is one JSON line.
int main() {
  host::MarkMainThread();
  GFX_Setup();
  const int W = 300, H = 900;
  ResetViewPagesForTesting();
  ViewPagesClient() = PaneClient{W, H};
  g_TMViewPagesPaneSizeX = W;
  g_Display_ViewPagesDividerPos = (H - 19) / 2;
  // The made-up document paths below count as existing, with no disk lookup.
  ViewPagesLinksInUse().fileExists = [](const char16_t*) { return true; };
  nScans = kMaxScans;
  for (int i = 0; i < nScans; ++i) {
    ScanRecord& r = ScanList[i];
    // Clearing the record first matters because std::copy writes no terminating zero after the
    // names.
    r = ScanRecord{};
    const std::string name = "Scan " + std::to_string(i + 1) + ".tif";
    std::copy(name.begin(), name.end(), r.scanName);
    r.scanId = int16_t(i + 1);
    r.globalId = 1000 + i;
    r.dpi = 300;
    // Records from 512 on are read, sixteen pages to a document: i = 530 gives Book 1, page 3.
    if (i >= 512) {
      r.status = SCAN_READ;
      const std::string doc = "/home/user/Scores/Book " + std::to_string((i - 512) / 16) + ".opt";
      std::copy(doc.begin(), doc.end(), r.docPath);
      r.docPage = int16_t((i - 512) % 16 + 1);
    }
    if (i % 7 == 0) r.flags |= SCANFLAG_SELECTED;
  }
  SetViewPagesExtent();
  // The preview of the first read page: a 2,480 x 3,508 1-bit image and
  // twelve staves in four systems.
  const int iw = 2480, ih = 3508;
  const int64_t rowBytes = Sprite_RowBytes(1, iw);
  // The sprite area lives inside this vector, so it must not be resized or freed while
  // previewScanImage points at it.
  std::vector<uint8_t> bytes(size_t(kSpriteImageStart + rowBytes * ih), 0);
  auto* area = reinterpret_cast<sprite_areainfo*>(bytes.data());
  area->areasize = int32_t(bytes.size());
  area->firstoffset = 16;
  if (Sprite_Create(area, "scan", iw, ih, SPRITE_MODE_1BPP)) return 1;
  for (int row = 300; row < ih - 300; row += 40) std::fill_n(Sprite_Image(area) + row * rowBytes, rowBytes, 0xFF);
  previewScanImage.image = area;
  std::snprintf(previewScanImage.imageName, sizeof previewScanImage.imageName, "scan");
  Sprite_ReadInfo(area, "scan", &previewScanImage.imageInfo);
  previewScan.nStaves = 12;
  for (int s = 0; s < 12; ++s) {
    // Stave 7, for example, gets top 2050 and system 2.
    previewScan.staves[s].top = int16_t(300 + 250 * s);
    previewScan.staves[s].system = int16_t(s / 3);
  }
  g_TMViewPagesMouseOverIndex = 512;
  host::Port window(W, H);
  const int kDraws = 200;
  std::vector<double> runs;
  for (int run = 0; run < 5; ++run) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kDraws; ++i) RedrawViewPages(0, 0, &window, {0, 0, W, H});
    const auto end = std::chrono::steady_clock::now();
    // Each entry is the mean time of one draw within a run.
    runs.push_back(std::chrono::duration<double, std::milli>(end - start).count() / kDraws);
  }
  std::sort(runs.begin(), runs.end());
  // The global would otherwise outlive the local buffer it points into.
  previewScanImage.image = nullptr;
  // With five sorted runs, index 2 is the median; another run count needs another index.
  std::printf("{\"bench\":\"pane_redraw\",\"scans\":%d,\"size\":[%d,%d],\"ms_median\":%.3f,\"ms_best\":%.3f,"
              "\"goal_ms\":10}\n",
              nScans, W, H, runs[2], runs[0]);
  return 0;
}
