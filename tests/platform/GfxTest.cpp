// The drawing layer: colour tables, the work-area primitives (y upwards),
// the pen they restore, the Bezier steps, recolouring and the trace.
#include "platform/Gfx.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <string>

#include "host/Screen.h"
#include "PortTestSupport.h"
#include "platform/Fonts.h"
#include "platform/TempFolder.h"

namespace {

// These tests call the drawing layer on a 60 by 60 port and compare its pixels, pen state or
// recorded trace with worked values. Work-area y grows upwards while port rows grow downwards,
// which is why most calls pass a negative y to land on the port. The fixture builds the colour
// tables, makes the port current through GlobalDC and selects black, so each test starts with a
// known colour and counts ink as pixels of value 0.
constexpr host::Rgb kWhite = 0xFFFFFF;

// Multiplying by 257 repeats the byte in both halves of the 16-bit component, so 255 becomes 65535
// and 128 becomes 32896.
RGBColor C8(int r, int g, int b) {
  return RGBColor{static_cast<uint16_t>(r * 257), static_cast<uint16_t>(g * 257),
                  static_cast<uint16_t>(b * 257)};
}

// A port made current for one test, with the tables built.
class GfxTest : public ::testing::Test {
 protected:
  GfxTest() : port_(60, 60) {
    GFX_Setup();
    GlobalDC = &port_;
    // Colour 7 is black, which is what Count(0) relies on. It is chosen after GlobalDC is set so
    // that it reaches this port.
    Wimp_SetColour(7);
  }
  ~GfxTest() override {
    GlobalDC = nullptr;
    // paint_rect is global and limits recolouring, so a test that narrows it must not leave it so
    // for the next one.
    paint_rect = host::PortRect{-32768, -32768, 32767, 32767};
  }
  int Count(host::Rgb colour) const {
    int n = 0;
    for (int y = 0; y < port_.Height(); ++y) {
      for (int x = 0; x < port_.Width(); ++x) n += port_.Pixel(x, y) == colour;
    }
    return n;
  }
  host::PortRect InkBox() const { return porttest::InkBox(port_); }
  host::Port port_;
};

TEST_F(GfxTest, ColourTables) {
  struct Entry {
    const char* what;
    RGBColor got;
    RGBColor want;
  };
  // The rows sit mainly at the edges of the tables' ranges. The paper ramp in the buffer table
  // runs from entry 32, the full paper colour, to 239: its red there is 242 x 257 x 48 / 255 =
  // 11707. Entry 240 shows that the ramp stops in time.
  const Entry entries[] = {
      {"white", WimpColour[0], C8(255, 255, 255)},
      {"black", WimpColour[7], C8(0, 0, 0)},
      {"8 overwritten", WimpColour[8], C8(0, 0, 80)},
      {"paper", WimpColour[12], C8(242, 229, 218)},
      {"19 from 16", WimpColour[19], C8(232, 232, 232)},
      {"30 on a current system", WimpColour[30], C8(237, 237, 237)},
      {"second set", WimpColour[49], C8(219, 139, 119)},
      {"MyColours 1", MyColours[1], C8(220, 220, 214)},
      {"MyColours 63", MyColours[63], C8(128, 0, 128)},
      {"ramp j = 31", MyColours[95], C8(247, 247, 181)},
      {"black above the ramp", MyColours[96], C8(0, 0, 0)},
      {"buffer 31", buffCTabHandle->ctTable[31].rgb, C8(192, 192, 192)},
      {"buffer 32 is the paper", buffCTabHandle->ctTable[32].rgb, C8(242, 229, 218)},
      {"buffer 239 is 48/255 of it", buffCTabHandle->ctTable[239].rgb,
       RGBColor{static_cast<uint16_t>(242 * 257 * 48 / 255),
                static_cast<uint16_t>(229 * 257 * 48 / 255),
                static_cast<uint16_t>(218 * 257 * 48 / 255)}},
      {"buffer 240 untouched", buffCTabHandle->ctTable[240].rgb, C8(0, 0, 0)},
      {"plain table has no ramp", tlmrCTabHandle->ctTable[100].rgb, C8(0, 0, 0)},
      {"plain table 12", tlmrCTabHandle->ctTable[12].rgb, C8(242, 229, 218)},
      {"buffer palette 100", buffPalHandle->colours[100], buffCTabHandle->ctTable[100].rgb},
      {"plain palette 12", tlmrPalHandle->colours[12], C8(242, 229, 218)},
  };
  for (const Entry& e : entries) {
    SCOPED_TRACE(e.what);
    EXPECT_EQ(e.got.red, e.want.red);
    EXPECT_EQ(e.got.green, e.want.green);
    EXPECT_EQ(e.got.blue, e.want.blue);
  }
  EXPECT_EQ(buffCTabHandle->ctTable[200].value, 200);
  EXPECT_NE(buffCTabHandle->ctFlags & 0x4000, 0);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(PCColour[i], i);
  ASSERT_NE(GlobalDCMutex, nullptr);
  host::Semaphore* lock = GlobalDCMutex;
  GFX_Setup();
  EXPECT_EQ(GlobalDCMutex, lock);  // the lock survives a second set-up
  EXPECT_EQ(buffPalHandle->entries, 256);
}

TEST_F(GfxTest, WithoutSixteenBitDepthThePaperIsWhite) {
  const host::ScreenInfo keep = host::MainScreen();
  host::SetMainScreen(host::ScreenInfo{keep.width, keep.height, 8});
  GFX_Setup();
  // The depth matters only while GFX_Setup runs, so the screen is put back before the checks and
  // stays right even if one fails. The tables keep their white paper until the next fixture calls
  // GFX_Setup again.
  host::SetMainScreen(keep);
  EXPECT_EQ(WimpColour[12], C8(255, 255, 255));
  EXPECT_EQ(WimpColour[27], C8(0, 0, 0));
  EXPECT_EQ(buffCTabHandle->ctTable[32].rgb, C8(255, 255, 255));
  // With white paper the last ramp entry is 65535 x 48 / 255 = 12336.
  EXPECT_EQ(buffCTabHandle->ctTable[239].rgb.red, 65535 * 48 / 255);
}

TEST_F(GfxTest, RgbWidensEachComponent) {
  const RGBColor c = RGB(255, 128, 0);
  EXPECT_EQ(c.red, 65535);
  EXPECT_EQ(c.green, 32896);
  EXPECT_EQ(c.blue, 0);
  EXPECT_EQ(GetNearestPalColor(c), c);
}

TEST_F(GfxTest, SetColourByNumberAndByValue) {
  // Xor mode and a non-zero EORColour are set first, so the checks below can see that choosing a
  // colour resets both.
  port_.SetPenMode(host::PenMode::Xor);
  EORColour = 1;
  Wimp_SetColour(11);
  EXPECT_EQ(port_.ForeColour(), 0xDD0000u);
  EXPECT_EQ(port_.Pen().mode, host::PenMode::Copy);
  EXPECT_EQ(EORColour, 0);
  Wimp_SetColour(RGB(1, 2, 3));
  EXPECT_EQ(port_.ForeColour(), 0x010203u);
  EXPECT_EQ(CurrColour, RGB(1, 2, 3));
  // The colour before this is 0x010203, so black shows that an unknown number selects black
  // instead of keeping the old colour.
  Wimp_SetColour(64);  // no such colour number
  EXPECT_EQ(port_.ForeColour(), 0u);
}

TEST_F(GfxTest, RectanglesTakeEitherSignOfExtent) {
  // A negative extent runs back from the given corner: x covers 5 to 10 and y covers 12 to 20.
  // Turning y over for the port swaps the ends, so 20 becomes the top, -20.
  const host::PortRect r = GFX_RectOf(10, 20, -5, -8);
  EXPECT_EQ(r.left, 5);
  EXPECT_EQ(r.right, 10);
  EXPECT_EQ(r.top, -20);
  EXPECT_EQ(r.bottom, -12);
  // The same rectangle moved onto the port: a 1-pixel frame of 5 x 8.
  GFX_Rectangle(10, -12, -5, -8, 0);
  const host::PortRect box = InkBox();
  EXPECT_EQ(box.left, 5);
  EXPECT_EQ(box.top, 12);
  EXPECT_EQ(box.right, 10);
  EXPECT_EQ(box.bottom, 20);
  // The top and bottom rows have 5 pixels each; the sides add 2 in each of the 6 rows between, so
  // no corner is counted twice: 22 in all.
  EXPECT_EQ(Count(0), 2 * 5 + 2 * 6);
}

TEST_F(GfxTest, EmptyAndHugeRectangles) {
  // A zero extent draws nothing, even when the frame is given a thickness.
  GFX_Rectangle(10, -10, 0, -20, 3);
  GFX_RectangleFill(10, -10, 20, 0);
  EXPECT_EQ(Count(0), 0);
  // Far beyond the 16-bit range: held there, so the fill still covers the
  // port rather than wrapping round to nothing.
  GFX_RectangleFill(-2, 2, 65536 * 2, -100000);
  EXPECT_EQ(Count(0), 60 * 60);
}

TEST_F(GfxTest, ExtremeArgumentsNeitherOverflowNorHang) {
  // Negating INT_MIN or taking the distance between these two does not fit in an int, so
  // coordinates near the limits are the ones that break plain int arithmetic.
  const int big = INT_MAX, small = INT_MIN;
  const std::function<void()> calls[] = {
      [=] { GFX_DrawFilledBezier(big, small, small, big, big, small, small); },
      [=] { GFX_DrawBezier(small, 0, big, big, big, 0, 30); },
      [=] { GFX_Circle(big, small, big, big); },
      [=] { GFX_ThickLine(small, small, big, big, big); },
      [=] { GFX_Move(big, big); GFX_DrawBy(big, small, 1); },
      [=] { changeBlockColour(small, big, big, small, 0, 7, nullptr); },
      [=] { Font_SetFont(0, big, big); Font_TextOut(big, small, u"Ab\xD800"); },
      [=] {
        const BezierPoint p[4] = {{small, big}, {big, small}, {small, small}, {big, big}};
        PolyBezier(p);
      },
  };
  // The calls share one port, so each starts with the pen and font left by those before it.
  for (const auto& call : calls) call();
  SUCCEED();  // the sanitisers and the test's time limit are the checks
}

TEST_F(GfxTest, EveryPrimitiveRestoresThePen) {
  const std::function<void()> calls[] = {
      [] { GFX_Draw(100, 50, 3); },
      [] { GFX_DrawBy(10, -10, 4); },
      [] { GFX_DrawDottedBy(10, -10, 2); },
      [] { GFX_ThickLine(0, 0, 30, -30, 5); },
      [] { GFX_Rectangle(0, 0, 30, -30, 6); },
      [] { GFX_RectangleDotted(0, 0, 30, -30); },
      [] { GFX_Circle(30, -30, 10, 3); },
  };
  for (const auto& call : calls) {
    GFX_Move(7, -9);
    // Size 2 stands apart from most thicknesses passed to the calls, so a pen left changed shows
    // up. The dotted calls are caught by the pattern check.
    MacSetPenSize(2);
    const host::PenState before = port_.Pen();
    call();
    EXPECT_EQ(port_.Pen().location.x, before.location.x);
    EXPECT_EQ(port_.Pen().location.y, before.location.y);
    EXPECT_EQ(port_.Pen().size, 2);
    EXPECT_EQ(port_.Pen().pattern, host::PenPattern::Solid);
  }
  // One store slot: the second store wins.
  MacSetPenSize(5);
  MacStorePenState();
  MacSetPenSize(7);
  MacStorePenState();
  // Size 1 is neither stored value, so the 7 below can only come from the restore.
  MacSetPenSize(1);
  MacRestorePenState();
  EXPECT_EQ(port_.Pen().size, 7);
}

TEST_F(GfxTest, LinesDrawFromThePenInWorkAreaUnits) {
  GFX_Move(5, -10);
  GFX_Draw(25, -10, 0);
  // Both ends are drawn: x from 5 to 25 is 21 pixels.
  EXPECT_EQ(Count(0), 21);
  EXPECT_EQ(port_.Pixel(5, 10), 0u);
  EXPECT_EQ(port_.Pixel(25, 10), 0u);
  GFX_Move(5, -20);
  GFX_DrawDottedBy(20, 0, 0);
  // On row 20 the sum x + y is even for x = 6, 8 ... 24, which makes 10. The solid line's 21
  // pixels are still on the port.
  EXPECT_EQ(Count(0), 21 + 10);  // the checker's pixels of 21: x + y even
}

TEST_F(GfxTest, BezierStepsOnePerFourUnits) {
  struct Case {
    const char* what;
    BezierPoint p[4];
    size_t corners;
  };
  // Horizontal distance alone sets the number of steps: 40 / 4 gives 10 segments and so 11
  // corners, in either direction. Below 4 units a single segment joins the end points, however
  // tall the curve is.
  const Case cases[] = {
      {"40 units: t = 0.1 ... 1.0", {{0, 0}, {10, -20}, {30, -20}, {40, 0}}, 11},
      {"leftwards", {{40, 0}, {30, -20}, {10, -20}, {0, 0}}, 11},
      {"3 units: one straight segment", {{0, 0}, {1, -20}, {2, -20}, {3, 5}}, 2},
      {"no width", {{0, 0}, {0, -20}, {0, -20}, {0, 9}}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<BezierPoint> corners = PolyBezierPoints(c.p);
    ASSERT_EQ(corners.size(), c.corners);
    EXPECT_EQ(corners.front().x, c.p[0].x);
    EXPECT_EQ(corners.back().x, c.p[3].x);
    EXPECT_EQ(corners.back().y, c.p[3].y);
  }
  // t = 0.5 of the 40-unit curve: (0 + 3 x 10 + 3 x 30 + 40) / 8, (3 x -20 x 2) / 8.
  const std::vector<BezierPoint> corners = PolyBezierPoints(cases[0].p);
  // Corner 0 is the start point, so corner 5 is t = 0.5. The tolerance of 1 leaves room for
  // rounding to whole units.
  EXPECT_NEAR(corners[5].x, 20, 1);
  EXPECT_NEAR(corners[5].y, -15, 1);
  // The narrow curve draws its straight segment.
  const BezierPoint narrow[4] = {{10, 10}, {11, 0}, {12, 0}, {13, 30}};
  PolyBezier(narrow);
  EXPECT_EQ(port_.Pixel(10, 10), 0u);
  EXPECT_EQ(port_.Pixel(13, 30), 0u);
}

TEST_F(GfxTest, SlurControlPoints) {
  const SlurControls s = GFX_SlurControls(0, 0, 20, 30, 40, 0);
  EXPECT_EQ(s.cx1, 10);
  EXPECT_EQ(s.cx2, 30);
  // The constant falls just short of a third, so 30 x 0.333333333 is 9.99999999 and truncates to
  // 9; an exact third would give 40.
  EXPECT_EQ(s.cy, 39);  // 30 + trunc(30 x 0.333333333)
  const SlurControls pinched = GFX_SlurControls(10, 0, 5, 9, 4, 0);
  EXPECT_EQ(pinched.cx1, 11);  // not right of x1: forced to x1 + 1
  EXPECT_EQ(pinched.cx2, 3);   // not left of x3: forced to x3 - 1
}

TEST_F(GfxTest, FilledSlurOfNoThicknessIsOneDevicePixelThick) {
  // Thickness 0 must still leave a visible line, hence a lower bound as well as an upper one. x
  // from 5 to 55 is 51 columns.
  GFX_DrawFilledBezier(5, -30, 30, -15, 55, -30, 0);
  const int thin = Count(0);
  EXPECT_GT(thin, 40);  // about a pixel in each of the 51 columns
  EXPECT_LT(thin, 3 * 51);
  // Count looks at the whole port, so the thin slur has to be erased before the thick one is
  // counted.
  port_.EraseRect({0, 0, 60, 60});
  GFX_DrawFilledBezier(5, -30, 30, -15, 55, -30, 4);
  EXPECT_GT(Count(0), thin + 100);
  // Narrower than 4 units: a sliver, drawn without dividing by zero.
  port_.EraseRect({0, 0, 60, 60});
  GFX_DrawFilledBezier(5, -30, 6, -20, 7, -30, 2);
  GFX_DrawBezier(5, -30, 6, -20, 7, -30, 2);
  // The right edge is exclusive: 8 means that no ink lies beyond column 7, the last point's x.
  EXPECT_LE(InkBox().right, 8);
}

TEST_F(GfxTest, ChangeBlockColourRecoloursExactlyItsColourInTheBox) {
  // Colour 11 (red) and 7 (black) stripes and an off-table grey, then red
  // to colour 10 (green) inside x 10 .. 29, y -10 .. -29 (rows 9 .. 28).
  for (int x = 0; x < 60; ++x) {
    port_.SetPixel(x, 20, 0xDD0000);
    port_.SetPixel(x, 21, 0x000000);
    // This grey-level neighbour differs from colour 11 by one step in red, so it stays only if the
    // match is exact.
    port_.SetPixel(x, 22, 0xDC0000);
    // Rows 8 and 29 lie just outside the box on either side and catch a range one row too large.
    // The single pixel at (10, 9) below catches one too small at the top left corner.
    port_.SetPixel(x, 8, 0xDD0000);
    port_.SetPixel(x, 29, 0xDD0000);
  }
  port_.SetPixel(10, 9, 0xDD0000);
  changeBlockColour(10, -10, 29, -29, 11, 10, nullptr);
  for (int y = 0; y < 60; ++y) {
    for (int x = 0; x < 60; ++x) {
      // The x limits are both inclusive, while y -10 covers the row above port row 10. Line
      // drawing differs: there y -10 lands on row 10 itself.
      const bool inside = x >= 10 && x <= 29 && y >= 9 && y < 29;
      // Rebuilds the picture as it was painted above, so each pixel outside the box or of another
      // colour is checked for being left alone.
      const host::Rgb was = y == 20 || y == 8 || y == 29 || (x == 10 && y == 9) ? 0xDD0000u
                            : y == 21                                       ? 0u
                            : y == 22                                       ? 0xDC0000u
                                                                            : kWhite;
      const host::Rgb want = inside && was == 0xDD0000u ? 0x229922u : was;
      // ASSERT stops at the first wrong pixel instead of reporting up to 3600 of them.
      ASSERT_EQ(port_.Pixel(x, y), want) << x << "," << y;
    }
  }
  // Nothing for equal x or y, and nothing outside paint_rect.
  changeBlockColour(0, -20, 59, -20, 11, 10, nullptr);
  changeBlockColour(5, -10, 5, -40, 11, 10, nullptr);
  // The box now spans the port's full width, but paint_rect ends at column 40. So x = 5 turns
  // green and x = 45 stays red; x = 5 was outside the first box, which makes the change this
  // call's own.
  paint_rect = host::PortRect{0, 0, 40, 60};
  changeBlockColour(0, 0, 59, -59, 11, 10, nullptr);
  EXPECT_EQ(port_.Pixel(5, 20), 0x229922u);
  EXPECT_EQ(port_.Pixel(45, 20), 0xDD0000u);
  EXPECT_EQ(port_.Pixel(5, 8), 0x229922u);
}

TEST_F(GfxTest, TheTraceHoldsTheCallersCallsOnly) {
  host::DrawRecorder recorder;
  port_.SetRecorder(&recorder);
  Wimp_SetColour(11);
  GFX_Rectangle(10, -20, -5, 8, 0);
  GFX_DrawFilledBezier(5, -30, 30, -15, 55, -30, 2);
  port_.SetRecorder(nullptr);
  // The arguments appear as they were passed, including the negative width. The colour choice gets
  // no line of its own and shows only as the colour of each call, and whatever the slur uses
  // inside adds nothing.
  EXPECT_EQ(recorder.Text(),
            "GFX_Rectangle 10 -20 -5 8 0 #dd0000\n"
            "GFX_DrawFilledBezier 5 -30 30 -15 55 -30 2 #dd0000\n");
}

TEST_F(GfxTest, PortsWriteAsPng) {
  Wimp_SetColour(11);
  GFX_CircleFill(30, -30, 10);
  TempFolder folder;
  const std::string path = folder.Posix() + "/port.png";
  ASSERT_TRUE(port_.WritePng(path));
  cairo_surface_t* back = cairo_image_surface_create_from_png(path.c_str());
  // On failure cairo returns a surface in an error state, not a null pointer, so the status must
  // be checked before the pixel data is used.
  ASSERT_EQ(cairo_surface_status(back), CAIRO_STATUS_SUCCESS);
  const unsigned char* data = cairo_image_surface_get_data(back);
  const int stride = cairo_image_surface_get_stride(back);
  for (int y = 0; y < 60; ++y) {
    for (int x = 0; x < 60; ++x) {
      uint32_t v;
      // Cairo holds each pixel as a 32-bit word in the machine's byte order, so it is copied whole
      // and not read byte by byte. The mask drops the top byte, which is not part of the colour.
      // Rows are reached through the stride, as they may be padded.
      std::memcpy(&v, data + y * stride + x * 4, 4);
      ASSERT_EQ(v & 0xFFFFFF, port_.Pixel(x, y));
    }
  }
  cairo_surface_destroy(back);
  // A folder that does not exist must be reported through the return value.
  EXPECT_FALSE(port_.WritePng(folder.Posix() + "/no/such/folder.png"));
}

}  // namespace
