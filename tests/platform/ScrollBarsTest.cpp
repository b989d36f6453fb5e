#include "platform/ScrollBars.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/Events.h"
#include "host/Screen.h"
#include "host/Thread.h"
#include "host/Window.h"
#include "platform/Gfx.h"

namespace {

struct Acted {
  WindowRef window;
  int control, part;
  bool operator==(const Acted& o) const {
    return window == o.window && control == o.control && part == o.part;
  }
};

class ScrollBarsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host::MarkMainThread();
    host::SetMainScreen(host::ScreenInfo{});
    GFX_Setup();
    Rect r;
    r.left = 100, r.top = 100, r.right = 500, r.bottom = 400;  // 400 x 300
    ASSERT_EQ(noErr, FW_NewCWindow(&outputWin, &r, "score", true, 0, 0, true, 0, 0, false, 0));
    scannedWin = 2;
    outputVScroll = outputHScroll = 0;
    WindowLayerHooksInUse().scrollBarPart = [this](WindowRef w, int c, int p) {
      acted_.push_back({w, c, p});
    };
    // 742 pixels to scroll down (1000 + 27 - 285), 415 across (800 - 385).
    Window_SetExtent(outputWin, 0, -1000, 800, 0);
  }
  void TearDown() override {
    WindowLayerHooksInUse().scrollBarPart = nullptr;
    FW_DisposeWindow(outputWin);
    outputWin = 1;
    outputWinData = DocWinData{};
  }
  int Send(uint32_t kind, int x, int y, int button = 1) {
    host::Event e(host::kMouseClass, kind);
    e.Set(host::kParamLocal, host::PortPoint{x, y});
    e.Set(host::kParamButton, button);
    return host::SendEvent(HostWindow(outputWin), e);
  }
  std::vector<Acted> acted_;
};

TEST(ScrollBarGeometry, BoundsLayoutPartsAndValues) {
  const host::PortRect v = ScrollBarBounds(400, 300, kVerticalBar);
  const host::PortRect h = ScrollBarBounds(400, 300, kHorizontalBar);
  EXPECT_EQ((std::vector<int>{385, -1, 401, 287}), (std::vector<int>{v.left, v.top, v.right, v.bottom}));
  EXPECT_EQ((std::vector<int>{-1, 285, 386, 301}), (std::vector<int>{h.left, h.top, h.right, h.bottom}));

  // 288 long: arrows of 16, a track of 256; the view is 285 of 585, so the
  // thumb is 124 long.
  const ScrollBar top{0, 300, 0, true}, bottom{0, 300, 300, true};
  const ScrollBarLayout a = LayOutScrollBar(top, 288, 285), b = LayOutScrollBar(bottom, 288, 285);
  EXPECT_EQ((std::vector<int>{16, 140}), (std::vector<int>{a.thumbStart, a.thumbEnd}));
  EXPECT_EQ((std::vector<int>{148, 272}), (std::vector<int>{b.thumbStart, b.thumbEnd}));
  struct Case {
    int along, part;
  };
  const Case parts[] = {{-1, kBarNoPart}, {0, kBarUpArrow},    {15, kBarUpArrow},
                        {16, kBarThumb},  {139, kBarThumb},    {140, kBarPageDown},
                        {271, kBarPageDown}, {272, kBarDownArrow}, {287, kBarDownArrow},
                        {288, kBarNoPart}};
  for (const Case& c : parts) EXPECT_EQ(c.part, ScrollBarPartAt(a, c.along)) << c.along;
  EXPECT_EQ(kBarPageUp, ScrollBarPartAt(b, 147));
  EXPECT_EQ(kBarThumb, ScrollBarPartAt(b, 148));

  struct Value {
    int thumbStart, value;
  };
  const Value values[] = {{16, 0}, {82, 150}, {148, 300}, {0, 0}, {400, 300}};
  for (const Value& c : values) EXPECT_EQ(c.value, ScrollBarValueAt(top, a, c.thumbStart)) << c.thumbStart;

  // A disabled bar, a bar with nothing to scroll and one too short for a
  // thumb have no parts; the thumb never gets shorter than 16.
  for (const ScrollBar& none : {ScrollBar{0, 300, 0, false}, ScrollBar{0, 0, 0, true}}) {
    EXPECT_FALSE(LayOutScrollBar(none, 288, 285).thumb);
    EXPECT_EQ(kBarNoPart, ScrollBarPartAt(LayOutScrollBar(none, 288, 285), 5));
  }
  EXPECT_FALSE(LayOutScrollBar(top, 40, 285).thumb);
  const ScrollBarLayout longRange = LayOutScrollBar(ScrollBar{0, 1000000, 0, true}, 288, 285);
  EXPECT_EQ(16, longRange.thumbEnd - longRange.thumbStart);
}

TEST_F(ScrollBarsTest, BarsTakeTheirStateFromTheExtentAndAreDrawnInTheBands) {
  EXPECT_EQ(742, outputWinData.vertical.maximum);
  EXPECT_EQ(415, outputWinData.horizontal.maximum);
  host::Port& p = HostWindow(outputWin)->ThePort();
  // The vertical thumb (71 long at the top of the track) and the track
  // below it differ; the content is untouched.
  EXPECT_NE(p.Pixel(392, 40), p.Pixel(392, 200));
  EXPECT_EQ(0xFFFFFFu, p.Pixel(200, 150));
  EXPECT_EQ(0xFFFFFFu, p.Pixel(384, 284));
  // With nothing to scroll there is no thumb: the track is one colour.
  Window_SetExtent(outputWin, 0, -100, 300, 0);
  EXPECT_FALSE(outputWinData.vertical.enabled);
  EXPECT_EQ(p.Pixel(392, 40), p.Pixel(392, 200));
  // A window smaller than its bars has bars of no length and only the
  // corner between them.
  Rect r;
  r.left = 10, r.top = 10, r.right = 18, r.bottom = 18;
  ASSERT_EQ(noErr, FW_NewCWindow(&scannedWin, &r, "scan", true, 0, 0, true, 0, 0, false, 0));
  Window_SetExtent(scannedWin, 0, -1000, 800, 0);
  EXPECT_NE(0xFFFFFFu, HostWindow(scannedWin)->ThePort().Pixel(7, 7));
  int control = 0, part = 0;
  EXPECT_FALSE(FindScrollBarPart(scannedWin, {7, 2}, &control, &part));
  FW_DisposeWindow(scannedWin);
  scannedWin = 2;
  scannedWinData = DocWinData{};
}

TEST_F(ScrollBarsTest, ArrowsAndTrackActOnThePressAndHighlightUntilTheRelease) {
  struct Case {
    int x, y, control, part;
  };
  const Case cases[] = {
      // Points of the arrows' boxes beside their triangles.
      {387, 2, kVerticalBar, kBarUpArrow},     {387, 284, kVerticalBar, kBarDownArrow},
      {392, 200, kVerticalBar, kBarPageDown},  {1, 288, kHorizontalBar, kBarUpArrow},
      {383, 288, kHorizontalBar, kBarDownArrow}, {300, 292, kHorizontalBar, kBarPageDown},
  };
  for (const Case& c : cases) {
    acted_.clear();
    host::Port& p = HostWindow(outputWin)->ThePort();
    const host::Rgb before = p.Pixel(c.x, c.y);
    EXPECT_EQ(host::kEventNoErr, Send(host::kMouseDown, c.x, c.y)) << c.x << "," << c.y;
    EXPECT_EQ((std::vector<Acted>{{outputWin, c.control, c.part}}), acted_) << c.x << "," << c.y;
    EXPECT_EQ(c.part, ScrollBarPartHeld());
    EXPECT_NE(before, p.Pixel(c.x, c.y)) << "highlighted";
    EXPECT_EQ(host::kEventNoErr, Send(host::kMouseUp, c.x, c.y));
    EXPECT_EQ(kBarNoPart, ScrollBarPartHeld());
    EXPECT_EQ(before, p.Pixel(c.x, c.y));
    EXPECT_EQ(1u, acted_.size());  // the release adds nothing
  }
}

TEST_F(ScrollBarsTest, TheThumbFollowsADragAndHandsOnEachValue) {
  // The thumb is 71 long at 16 .. 87 along the bar (y = along - 1); taken
  // 25 pixels below its start.
  EXPECT_EQ(host::kEventNoErr, Send(host::kMouseDown, 392, 40));
  EXPECT_TRUE(acted_.empty());
  EXPECT_EQ(kBarThumb, ScrollBarPartHeld());
  EXPECT_EQ(host::kEventNoErr, Send(host::kMouseDragged, 300, 132));  // off the bar across it
  // The thumb's start moved 92 of the 185 free pixels.
  EXPECT_EQ((92 * 742 + 92) / 185, outputWinData.vertical.value);
  EXPECT_EQ((std::vector<Acted>{{outputWin, kVerticalBar, kBarThumb}}), acted_);
  EXPECT_EQ(host::kEventNoErr, Send(host::kMouseDragged, 392, 132));  // no change: nothing new
  EXPECT_EQ(1u, acted_.size());
  EXPECT_EQ(host::kEventNoErr, Send(host::kMouseUp, 392, 900));  // held at the end
  EXPECT_EQ(742, outputWinData.vertical.value);
  EXPECT_EQ(3u, acted_.size());
  EXPECT_EQ(kBarNoPart, ScrollBarPartHeld());
}

TEST_F(ScrollBarsTest, PressesOffTheBarsOrOnADisabledBarOrWithAnotherButton) {
  EXPECT_EQ(host::kEventNotHandled, Send(host::kMouseDown, 200, 150));
  EXPECT_EQ(host::kEventNotHandled, Send(host::kMouseUp, 200, 150));
  EXPECT_EQ(host::kEventNotHandled, Send(host::kMouseDown, 392, 280, 2));
  EXPECT_EQ(host::kEventNotHandled, Send(host::kMouseDown, 395, 295));  // the corner
  Window_SetExtent(outputWin, 0, -100, 300, 0);
  EXPECT_EQ(host::kEventNoErr, Send(host::kMouseDown, 392, 280));  // taken, and nothing done
  EXPECT_EQ(host::kEventNotHandled, Send(host::kMouseUp, 392, 280));
  EXPECT_TRUE(acted_.empty());
  // A window disposed while its thumb is held ends the tracking.
  Window_SetExtent(outputWin, 0, -1000, 800, 0);
  EXPECT_EQ(host::kEventNoErr, Send(host::kMouseDown, 392, 40));
  const WindowRef gone = outputWin;
  FW_DisposeWindow(gone);
  ScrollBarDrag({392, 100});
  ScrollBarRelease({392, 100});
  EXPECT_EQ(kBarNoPart, ScrollBarPartHeld());
  EXPECT_TRUE(acted_.empty());
  Rect r;
  r.left = 100, r.top = 100, r.right = 500, r.bottom = 400;
  ASSERT_EQ(noErr, FW_NewCWindow(&outputWin, &r, "score", true, 0, 0, true, 0, 0, false, 0));
}

}  // namespace
