// The windows' redraw entry and the scan strip.
#include "rendering/RedrawEntry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "document/ManuscriptStore.h"
#include "document/PageData.h"
#include "document/PageStoreLinks.h"
#include "document/ScanIndex.h"
#include "platform/Fonts.h"
#include "platform/Gfx.h"
#include "rendering/EditorState.h"
#include "rendering/PassDrawing.h"
#include "rendering/ScoreRenderer.h"

namespace {

struct Seen {
  int calls = 0, x0 = 0, y0 = 0;
  PageRect r;
  host::PortRect clip;
  host::PortRect paint;
};
Seen g_seen;

void Record(int x0, int y0, host::Port* port, PageRect* r) {
  ++g_seen.calls;
  g_seen.x0 = x0;
  g_seen.y0 = y0;
  g_seen.r = *r;
  g_seen.clip = port->Clip();
  g_seen.paint = paint_rect;
}

TEST(RedrawEntry, ScrollBarBandCutOriginAndClipRestored) {
  struct Case {
    RedrawWindow window;
    PageRect asked;
    int right, bottom;  // of the rectangle handed on
    bool lowered;
  };
  const Case cases[] = {
      {RedrawWindow::Score, {0, 0, 200, 300}, 285, 185, true},
      {RedrawWindow::Scanned, {10, 10, 100, 100}, 100, 100, false},
      {RedrawWindow::Scanned, {0, 0, 200, 300}, 285, 185, false},
      {RedrawWindow::Strip, {0, 0, 200, 300}, 300, 200, false},
  };
  for (const Case& c : cases) {
    const int w = static_cast<int>(c.window);
    const WindowRedrawFn saved = g_WindowRedraw[w];
    const host::PortRect savedPaint = paint_rect;
    g_WindowRedraw[w] = Record;
    g_seen = Seen{};
    host::Port port(300, 200);
    port.SetClip({5, 5, 250, 150});
    PageRect r = c.asked;
    WindowRedrawRect(c.window, 1, 7, &port, &r);
    EXPECT_EQ(g_seen.calls, 1);
    EXPECT_EQ(g_seen.r.right, c.right);
    EXPECT_EQ(g_seen.r.bottom, c.bottom);
    EXPECT_EQ(g_seen.paint.right, c.right);
    EXPECT_EQ(bmaxx, c.right);
    EXPECT_EQ(bminy, -c.bottom);
    EXPECT_EQ(g_seen.y0, c.lowered ? 7 - CScoreRenderer::GetScanWinHeight() - 26 : 7);
    if (c.window != RedrawWindow::Strip) {
      EXPECT_EQ(g_seen.clip.right, c.right);
    }
    const host::PortRect after = port.Clip();
    EXPECT_EQ(after.left, 5);
    EXPECT_EQ(after.right, 250);
    EXPECT_EQ(after.bottom, 150);
    g_WindowRedraw[w] = saved;
    paint_rect = savedPaint;
  }
}

TEST(RedrawEntry, StripWithoutAnImage) {
  GFX_Setup();
  Font2_ClaimStartupFonts();
  ShownPageState& shown = ShownPage();
  const bool hadImage = shown.imageexists;
  shown.imageexists = false;
  const int32_t pages = NumPages, page = CurrentPage;
  const int scans = nScans;
  const int width = WinSizeX;
  WinSizeX = 200;
  struct Case {
    const char* what;
    int pages;
    bool stored;
    bool text;  // message 479 drawn over the background
  };
  const Case cases[] = {
      {"no pages", 0, false, false},
      {"scan stored", 1, true, false},
      {"scan gone", 1, false, true},
  };
  for (const Case& c : cases) {
    NumPages = c.pages;
    CurrentPage = 1;
    pageids[0] = 777;
    nScans = 1;
    ScanList[0].globalId = c.stored ? 777 : 778;
    host::Port port(200, 60);
    PageRect r{0, 0, 59, 199};
    RedrawOutImage(1, 1, &port, &r);
    EXPECT_EQ(r.right, 200) << c.what;
    EXPECT_EQ(r.bottom, 60) << c.what;
    const host::Rgb background = RgbOf(WimpColour[27]);
    int other = 0;
    for (int y = 0; y < 60; ++y)
      for (int x = 0; x < 200; ++x) other += port.Pixel(x, y) != background;
    EXPECT_EQ(other > 0, c.text) << c.what;
  }
  WinSizeX = width;
  nScans = scans;
  NumPages = pages;
  CurrentPage = page;
  shown.imageexists = hadImage;
}

// The strip over a 400 x 400 scan with ink rows at 100 and 200, drawn at
// half size into a 200 x 60 strip: centred on the pointer's scan row on a
// stave; with no stave under the pointer the page is drawn in colour 44 on
// the first stave, with message 548; the placeholder image gives 1176.
TEST(RedrawEntry, StripCentredOnThePointersRow) {
  GFX_Setup();
  Font2_ClaimStartupFonts();
  constexpr int kSide = 400, kRowBytes = (kSide + 31) / 32 * 4;
  std::vector<unsigned char> bytes(size_t(kSpriteImageStart + kRowBytes * kSide) + 8, 0);
  auto* area = reinterpret_cast<sprite_areainfo*>(bytes.data());
  area->areasize = int32_t(kSpriteImageStart + kRowBytes * kSide);
  area->firstoffset = 16;
  ASSERT_EQ(Sprite_Create(area, "scan", kSide, kSide, SPRITE_MODE_1BPP), nullptr);
  for (int row : {100, 200}) std::memset(Sprite_Image(area) + row * kRowBytes, 0xFF, kRowBytes);
  ShownPageState& shown = ShownPage();
  const ShownPageState savedShown = shown;
  const int width = WinSizeX, savedStave = currStave;
  const StaveData savedFirst = pagestaves[0];
  shown.imageexists = true;
  shown.outimageZoom = 50;
  CScoreRenderer::SetAbsoluteZoomFactor(1.0, false);
  passdraw::SetOutImageHeight(60);
  WinSizeX = 200;
  openScanImage.image = area;
  openScanImage.imageInfo.width = openScanImage.imageInfo.height = kSide;
  openScan.originX = openScan.originY = 0;
  pagestaves[0].top = 190;
  pagestaves[0].bottom = 210;
  struct Case {
    const char* what;
    int stave, row;
    bool placeholder;
    int darkRow;  // a strip row through an ink row; -1 none
  };
  const Case cases[] = {
      {"on row 200", 0, 200, false, 30}, {"on row 100", 0, 100, false, 30},
      {"between", 0, 150, false, 5},     {"no stave", -1, 100, false, 30},
      {"placeholder", 0, 200, true, -1},
  };
  for (const Case& c : cases) {
    std::memcpy(openScanImage.imageName, c.placeholder ? kWaitImageName : "scan\0\0\0\0\0\0\0", 12);
    currStave = c.stave;
    outimageDispx = 0;
    outimageDispy = c.row;
    host::Port port(200, 60);
    PageRect r{0, 0, 59, 199};
    RedrawOutImage(1, 1, &port, &r);
    auto darkest = [&](int y) {
      int v = 255;
      for (int x = 20; x < 180; ++x) v = std::min(v, int(port.Pixel(x, y) & 0xFF));
      return v;
    };
    if (c.darkRow >= 0) {
      // The ink row lands within a pixel of where it should; the rows
      // halfway between the ink rows are paper.
      const int ink = std::min({darkest(c.darkRow - 1), darkest(c.darkRow), darkest(c.darkRow + 1)});
      EXPECT_LT(ink, 160) << c.what;
      EXPECT_GT(darkest(c.darkRow == 30 ? 55 : 30), 180) << c.what;
    }
    // Text drawn in the hint's corner: 548 with no stave, 1176 for the
    // placeholder, none on a stave.
    bool text = false;
    for (int y = 8; y < 24; ++y)
      for (int x = 16; x < 120; ++x) text |= port.Pixel(x, y) == RgbOf(WimpColour[7]);
    EXPECT_EQ(text, c.stave == -1 || c.placeholder) << c.what;
    if (c.stave == -1) {
      // Paper in colour 44 is the buffer's tinted paper, 48.
      EXPECT_EQ(port.Pixel(150, 45), RgbOf(buffCTabHandle->ctTable[48].rgb)) << c.what;
    }
  }
  openScanImage.image = nullptr;
  shown = savedShown;
  WinSizeX = width;
  currStave = savedStave;
  pagestaves[0] = savedFirst;
  outimageDispx = outimageDispy = -1;
}

}  // namespace
