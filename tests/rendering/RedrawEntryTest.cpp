// The windows' redraw entry and the scan strip.
#include "rendering/RedrawEntry.h"

#include <gtest/gtest.h>

#include "document/ManuscriptStore.h"
#include "document/PageData.h"
#include "document/PageStoreLinks.h"
#include "document/ScanIndex.h"
#include "platform/Fonts.h"
#include "platform/Gfx.h"
#include "rendering/EditorState.h"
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

}  // namespace
