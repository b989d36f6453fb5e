// The pointer tracking runs on every pointer movement over the score
// window, so a move with its marks (the highlight or the stave cursor in
// the score, the mark in the scan strip) must stay far inside a frame.
// A 13-stave page of 4,096 drawn objects, each with its rectangle on the
// scan; the pointer sweeps across the rows, over objects and between them.
// The rows drawn afresh at a change of row are left out (the page
// drawing has its own benchmark). Goal: under 5 ms a move.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "document/ManuscriptStore.h"
#include "document/PageData.h"
#include "document/PageRecord.h"
#include "document/PageStoreLinks.h"
#include "document/ScanIndex.h"
#include "host/Screen.h"
#include "host/Thread.h"
#include "host/Window.h"
#include "platform/Gfx.h"
#include "platform/NullEvents.h"
#include "platform/Sprite.h"
#include "platform/WindowLayer.h"
#include "rendering/DrawnObjects.h"
#include "rendering/EditorState.h"
#include "rendering/RedrawEntry.h"
#include "rendering/ScoreRenderer.h"
#include "rendering/WindowFurniture.h"
#include "ui/DocumentWindows.h"
#include "ui/PointerTracking.h"
#include "ui/WindowStandIns.h"

int main() {
  host::MarkMainThread();
  host::SetMainScreen(host::ScreenInfo{});
  GFX_Setup();
  InstallWindowCreators();
  NumPages = CurrentPage = 1;
  pageids[0] = 77;
  nScans = 1;
  ScanList[0].globalId = 77;
  currScan = 0;
  DocPageSizeX = 1050;
  DocPageSizeY = 1485;
  StaveSize = 40;
  openScan.pageWidth = DocPageSizeX;
  openScan.pageHeight = DocPageSizeY;
  // The scan: 2,480 x 3,508 pixels at 300 dpi.
  const int iw = 2480, ih = 3508;
  const int64_t rowBytes = Sprite_RowBytes(1, iw);
  std::vector<uint8_t> bytes(size_t(kSpriteImageStart + rowBytes * ih), 0);
  auto* area = reinterpret_cast<sprite_areainfo*>(bytes.data());
  area->areasize = int32_t(bytes.size());
  area->firstoffset = 16;
  if (Sprite_Create(area, "page", iw, ih, SPRITE_MODE_1BPP)) return 1;
  for (int row = 200; row < ih - 200; row += 3) std::fill_n(Sprite_Image(area) + row * rowBytes, rowBytes, 0x55);
  openScanImage.image = area;
  std::strcpy(openScanImage.imageName, "page");
  Sprite_ReadInfo(area, openScanImage.imageName, &openScanImage.imageInfo);
  ShownPage().imageexists = true;
  ShownPage().outimageZoom = 42;
  // Thirteen rows of 315 objects (4,096 in all).
  ndstaves = pagenstaves = 13;
  ndrawn = 0;
  const double z = ShownPage().outimageZoom / 100;
  for (int s = 0; s < 13; ++s) {
    const int y = 80 + s * 100;
    dstavey[s] = y;
    dstavey1[s] = y - 30;
    dstavey2[s] = y + 30;
    dstavexst[s] = 40;
    dstavexen[s] = 980;
    pagestaves[s] = StaveData{};
    pagestaves[s].left = int16_t(40 / z), pagestaves[s].right = int16_t(980 / z);
    pagestaves[s].top = int16_t((y - 12) / z), pagestaves[s].bottom = int16_t((y + 12) / z);
    pagestaves[s].lines = 5;
    pagestaves[s].system = int16_t(s);
    const int count = s < 12 ? 315 : 4096 - 12 * 315;
    for (int k = 0; k < count; ++k) {
      DrawnEntry& e = drawndata[ndrawn];
      e.x1 = int16_t(40 + k * 3), e.x2 = int16_t(e.x1 + 6);
      e.y1 = int16_t(y - 10 - (k % 5) * 2), e.y2 = int16_t(y + 10);
      e.stave = 1 + s, e.offset = 0, e.dstave = s;
      openScan.objRects[ndrawn] = ObjRect{int16_t(e.x1 / z), int16_t(e.x2 / z), int16_t(e.y1 / z), int16_t(e.y2 / z)};
      ++ndrawn;
    }
    dstaven[s] = ndrawn;
  }
  openScan.nObjRects = int16_t(ndrawn);
  CScoreRenderer::m_OutimageHeight1To1 = 120;
  // The rows drawn again when the row changes are the page drawing's work
  // (benchmarked with it); here they are left as they are, so that the
  // table above stays the page's.
  g_WindowRedraw[static_cast<int>(RedrawWindow::Score)] = [](int, int, host::Port*, PageRect*) {};
  g_ScoreRendererLinks.forceRedraw = [](int window, int x0, int y0, int x1, int y1) {
    Window_ForceRedraw(window, x0, y0, x1, y1);
  };
  CreateOutput();
  setOutputSize(false);
  inoutput = true;
  const host::Port& port = HostWindow(outputWin)->ThePort();
  std::vector<double> times;
  for (int round = 0; round < 3; ++round)
    for (int row = 10; row < port.Height() - 20; row += 7)
      for (int x = 20; x < port.Width() - 20; x += 97) {
        const auto t0 = std::chrono::steady_clock::now();
        PointerAt(x, row);
        const auto t1 = std::chrono::steady_clock::now();
        times.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        // The redraws the move asked for are the windows' own updates.
        Window_UpdateNow(outputWin);
        Window_UpdateNow(outimageWin);
        Window_UpdateNow(detailWin);
      }
  std::sort(times.begin(), times.end());
  std::printf("{\"bench\":\"pointer\",\"moves\":%zu,\"median_ms\":%.3f,\"p95_ms\":%.3f,\"worst_ms\":%.3f}\n",
              times.size(), times[times.size() / 2], times[times.size() * 95 / 100], times.back());
  return 0;
}
