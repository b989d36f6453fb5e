// The renderer's drawing operations and the primitives, on a recorded
// port: what reaches the drawing layer, and the pixels it leaves.
#include <pango/pangocairo.h>

#include <string>
#include <vector>

#include "RendererTestSupport.h"
#include "host/FontSet.h"
#include "host/Port.h"
#include "platform/Fonts.h"
#include "platform/Gfx.h"

using rendertest::RendererTest;

namespace {

// A white port, current and recorded, at zoom 1 with the document origin at
// its top-left pixel and the whole port as the redraw region.
class DrawingTest : public RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    GFX_Setup();
    Font2_ClaimStartupFonts();
    port_.SetRecorder(&recorder_);
    GlobalDC = &port_;
    paint_rect = host::PortRect{0, 0, 400, 300};
    CScoreRenderer::SetAbsoluteZoomFactor(1.0, false);
    CScoreRenderer::SetWindowOrigin(1, 1);
    CScoreRenderer::SetRedrawRegion(host::PortRect{0, 0, 400, 300});
    Wimp_SetColour(7);
  }
  void TearDown() override {
    GlobalDC = nullptr;
    RendererTest::TearDown();
  }

  // The recorded calls of one kind.
  std::vector<host::DrawCall> Calls(const std::string& op) const {
    std::vector<host::DrawCall> out;
    for (const host::DrawCall& c : recorder_.Calls())
      if (c.op == op) out.push_back(c);
    return out;
  }
  int Inked() const {
    int n = 0;
    for (int y = 0; y < port_.Height(); ++y)
      for (int x = 0; x < port_.Width(); ++x) n += port_.Pixel(x, y) != 0xFFFFFF;
    return n;
  }

  host::Port port_{400, 300};
  host::DrawRecorder recorder_;
};

TEST_F(DrawingTest, LayoutOnlyPassesDrawAndMeasureNothing) {
  BlankDraw = 1;
  SLine(10, -10, 50, 0, 1);
  SDottedLine(10, -20, 50, 0, 1);
  SLineA(10, -30, 60, -30, 1);
  SLineThick(10, -40, 60, -50, 4);
  drawThickLine(10, -40, 60, -50, -4);
  SRectangle(10, -60, 20, -10);
  SRectangleFill(40, -60, 20, -10);
  SCircle(100, -100, 10);
  SCircleFill(140, -100, 10);
  CScoreRenderer::DrawBezier(10, -150, 50, -130, 90, -150, 1);
  CScoreRenderer::DrawBracket(200, -150, 40);
  CScoreRenderer::PlotPoint(300, -100);
  EXPECT_EQ(CScoreRenderer::DrawBarline(50, 20, 10, 40, 24, 7, 1), 0.0);
  EXPECT_EQ(STextPrint(10, 200, u"Sonata", 7, serif18, false, false, false, true, false, true), 0);
  EXPECT_EQ(SText(10, 220, u"So\x0Dnata\x04", 7, serif18, true, false, true), 0);
  EXPECT_FALSE(Rredraw(0, 0, 10, 10));
  EXPECT_TRUE(recorder_.Calls().empty());
  EXPECT_EQ(Inked(), 0);
  BlankDraw = 0;
  EXPECT_TRUE(Rredraw(0, 0, 10, 10));
}

TEST_F(DrawingTest, FillsAreClippedToTheRedrawRegionOnTheScreenOnly) {
  // Region bounds: x -25 .. 420, y 17 .. -342 (document units).
  CScoreRenderer::RectangleFill(-50, 30, 600, -500);
  CScoreRenderer::SetIsPrinting(true);
  CScoreRenderer::RectangleFill(-50, 30, 600, -500);
  const std::vector<host::DrawCall> fills = Calls("GFX_RectangleFill");
  ASSERT_EQ(fills.size(), 2u);
  EXPECT_EQ(fills[0].coords, (std::vector<int>{-25, 17, 445, -359}));
  EXPECT_EQ(fills[1].coords, (std::vector<int>{-50, 30, 599, -501}));
}

TEST_F(DrawingTest, JoinedBarlineFillsTheJoinInTheShadeColour) {
  const double next = CScoreRenderer::DrawBarline(50, 44, 26, 70, 24, 11, 1.0);
  EXPECT_DOUBLE_EQ(next, 54.0);
  const std::vector<host::DrawCall> fills = Calls("GFX_RectangleFill");
  ASSERT_EQ(fills.size(), 2u);
  EXPECT_EQ(fills[0].coords, (std::vector<int>{50, -44, 1, -26}));
  EXPECT_EQ(fills[0].colour, RgbOf(WimpColour[3]));
  // The barline itself, one device pixel higher than its height.
  EXPECT_EQ(fills[1].coords, (std::vector<int>{50, -70, 1, -23}));
  EXPECT_EQ(fills[1].colour, RgbOf(WimpColour[11]));
}

TEST_F(DrawingTest, CurveSegmentsFollowTheVerticalTravel) {
  const struct {
    POINT p[4];
    size_t segments;
  } cases[] = {
      {{{0, 0}, {10, -1}, {20, -2}, {30, -3}}, 1},     // under 4 units: one straight line
      {{{0, 0}, {5, 0}, {5, 0}, {0, 0}}, 1},          // no travel at all
      {{{0, 0}, {10, -10}, {10, -30}, {0, -40}}, 10},  // one segment per 4 units
      {{{0, -40}, {10, -30}, {10, -10}, {0, 0}}, 10},
  };
  for (const auto& c : cases) {
    recorder_.Clear();
    CScoreRenderer::PolyBezierTemp(c.p);
    const std::vector<host::DrawCall> lines = Calls("GFX_Draw");
    ASSERT_EQ(lines.size(), c.segments);
    EXPECT_EQ(lines.back().coords[0], c.p[3].x);
    EXPECT_EQ(lines.back().coords[1], c.p[3].y);
    EXPECT_EQ(Calls("GFX_Move").at(0).coords, (std::vector<int>{c.p[0].x, c.p[0].y}));
  }
}

TEST_F(DrawingTest, FarCoordinatesAreHeldNotWrapped) {
  // A line to a point far beyond any surface still runs to the right edge.
  SLineA(10, -10, 1e9, -10, 1.0);
  SLineA(390, -20, -1e12, -20, 1.0);
  for (int x = 10; x < 400; ++x) ASSERT_NE(port_.Pixel(x, 10), 0xFFFFFFu) << x;
  for (int x = 0; x <= 390; ++x) ASSERT_NE(port_.Pixel(x, 20), 0xFFFFFFu) << x;
  for (int x = 0; x < 10; ++x) ASSERT_EQ(port_.Pixel(x, 10), 0xFFFFFFu) << x;
  // A brace a fraction of a unit tall is straight segments, drawn without fault.
  CScoreRenderer::DrawBracket(200, -200, 0.5);
  CScoreRenderer::DrawBracket(200, -250, 0.0);
  EXPECT_EQ(Calls("GFX_EndPath").size(), 2u);
}

TEST_F(DrawingTest, ATwoStaveGroupDrawsOneBrace) {
  pagenstaves = 2;
  for (int k = 0; k < 2; ++k) {
    pagestaves[k].system = 0;
    Buttons().buttstave[k] = k + 1;
    StaveInstrument[k + 1][0] = u'P';
    StaveInstrument[k + 1][1] = 0;
  }
  StaffBracketStack stack;
  CScoreRenderer::OnNewStaff(0, 40, 50, 74, 7, serif12, bserif12, stack);
  CScoreRenderer::OnNewStaff(1, 40, 150, 174, 7, serif12, bserif12, stack);
  ASSERT_EQ(stack.size(), 1u);
  // A record of a stave that is not its group's last draws nothing.
  CStaffBracketingInfo(0, 50, 40, 74, true, false, serif12, bserif12).DrawStaffBracket();
  EXPECT_TRUE(recorder_.Calls().empty());
  stack.top().DrawStaffBracket();
  EXPECT_EQ(Calls("GFX_StartPath").size(), 1u);
  EXPECT_EQ(Calls("GFX_EndPath").size(), 1u);
  // The brace spans the group (rows 50 .. 174) within a pixel or two, left
  // of the stave-start barline.
  int top = 300, bottom = -1, left = 400, right = -1;
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 400; ++x)
      if (port_.Pixel(x, y) != 0xFFFFFF) {
        top = std::min(top, y);
        bottom = std::max(bottom, y);
        left = std::min(left, x);
        right = std::max(right, x);
      }
  EXPECT_NEAR(top, 50, 2);
  EXPECT_NEAR(bottom, 174, 2);
  EXPECT_LE(right, 40);
  EXPECT_GT(left, 20);
}

TEST_F(DrawingTest, BandsGrowFromTheirEdgeByTheSignOfTheThickness) {
  SLineThick(10, -20, 60, -30, 4);
  SLineThick(10, -120, 60, -130, -4);
  const std::vector<host::DrawCall> lines = Calls("GFX_Draw");
  ASSERT_EQ(lines.size(), 8u);
  // The lower edge one pixel below the given one: from (10, -21) round
  // the band and back.
  const int up[4][2] = {{60, -31}, {60, -26}, {10, -16}, {10, -21}};
  const int down[4][2] = {{60, -135}, {60, -130}, {10, -120}, {10, -125}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(lines[i].coords[0], up[i][0]) << i;
    EXPECT_EQ(lines[i].coords[1], up[i][1]) << i;
    EXPECT_EQ(lines[4 + i].coords[0], down[i][0]) << i;
    EXPECT_EQ(lines[4 + i].coords[1], down[i][1]) << i;
  }
}

TEST_F(DrawingTest, FontHandles) {
  const short times = GetFontFromPString(reinterpret_cast<const unsigned char*>("\x05Times"));
  const short helvetica =
      GetFontFromPString(reinterpret_cast<const unsigned char*>("\x09Helvetica"));
  const struct {
    font2_block handle;
    short family, size, style;
  } cases[] = {{channelfont, helvetica, 10, 1}, {serif12, times, 14, 0},
               {serif18, times, 20, 0},        {biserif12j, times, 14, 3},
               {clickfont, 0, 12, 0},          {tabfont, helvetica, 9, 0},
               {lyricfont, times, 11, 0},      {isansserif14, helvetica, 14, 2}};
  for (const auto& c : cases) {
    short family = -7, size = -7, style = -7;
    GetFontStyleMacOS(&family, &size, &style, c.handle);
    EXPECT_EQ(family, c.family) << c.handle;
    EXPECT_EQ(size, c.size) << c.handle;
    EXPECT_EQ(style, c.style) << c.handle;
  }
  for (font2_block bad : {33, 100, -1}) {
    short family = -7, size = -7, style = -7;
    GetFontStyleMacOS(&family, &size, &style, bad);
    EXPECT_EQ(family, -7);
    EXPECT_EQ(size, -7);
    EXPECT_EQ(style, -7);
  }
}

// Pango's width in pixels of `utf8` in a family at a size in points,
// measured in the program's own font set at 72 dpi.
int PangoWidth(const char* family, bool bold, int points, const char* utf8) {
  PangoLayout* layout = pango_layout_new(host::TextContext());
  PangoFontDescription* desc = pango_font_description_new();
  pango_font_description_set_family(desc, family);
  pango_font_description_set_weight(desc, bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_size(desc, points * PANGO_SCALE);
  pango_layout_set_font_description(layout, desc);
  pango_layout_set_text(layout, utf8, -1);
  int w = 0, h = 0;
  pango_layout_get_pixel_size(layout, &w, &h);
  pango_font_description_free(desc);
  g_object_unref(layout);
  return w;
}

TEST_F(DrawingTest, TextRunsMeasureWhatTheyDraw) {
  EXPECT_EQ(STextPrint(10, 100, u"Sonata", 7, serif18, false, false, false, true, false, false),
            PangoWidth("Nimbus Roman", false, 20, "Sonata") + 4);
  // Another script measures as drawn, not as a code-page copy.
  const int cyrillic =
      STextPrint(10, 140, u"Соната", 7, serif18, false, false, false, true, false, false);
  EXPECT_EQ(cyrillic, PangoWidth("Nimbus Roman", false, 20, "Соната") + 4);
  EXPECT_NE(cyrillic, PangoWidth("Nimbus Roman", false, 20, "??????") + 4);
}

TEST_F(DrawingTest, TextsSplitIntoRunsAtControlCodes) {
  const auto run = [](const char16_t* t) {
    return STextPrint(10, 100, t, 7, serif12, false, false, false, true, false, false);
  };
  const auto text = [](const char16_t* t) {
    return SText(10, 100, t, 7, serif12, true, false, false);
  };
  EXPECT_EQ(text(u"ll"), run(u"ll"));
  // A style change that changes nothing still makes two runs, 4 wider.
  EXPECT_EQ(text(u"l\x0El"), 2 * run(u"l"));
  EXPECT_EQ(text(u"\x01l\x7F\x9Fl\x1F"), 2 * run(u"l"));
  recorder_.Clear();
  EXPECT_EQ(text(u""), 0);
  EXPECT_EQ(text(u"\x0D\x0F\x11\x12\x10\x0E\x01"), 0);
  EXPECT_TRUE(recorder_.Calls().empty());
  // A null text is one empty run.
  EXPECT_EQ(text(nullptr), 4);
  // Bold from code 13 to 14: the run in bold is what Pango gives bold.
  const int bold =
      STextPrint(10, 100, u"Sonata", 7, serif12, true, false, false, true, false, false);
  EXPECT_EQ(text(u"\x0DSonata\x0E"), bold);
  EXPECT_EQ(bold, PangoWidth("Nimbus Roman", true, 14, "Sonata") + 4);
}

TEST_F(DrawingTest, InlineCrotchetAdvancesNineUnits) {
  CScoreRenderer::SetAbsoluteZoomFactor(2.0, false);
  CScoreRenderer::SetWindowOrigin(1, 1);
  EXPECT_EQ(SText(10, 100, u"\x04", 7, serif12, true, false, false), 18);
  const std::vector<host::DrawCall> stems = Calls("GFX_Draw");
  ASSERT_EQ(stems.size(), 1u);
  EXPECT_EQ(stems[0].coords[0], 36);  // x + 8, at zoom 2
  EXPECT_EQ(Calls("GFX_Move").at(0).coords, (std::vector<int>{36, -196}));
  EXPECT_EQ(stems[0].coords[1], -166);
}

TEST_F(DrawingTest, RightAlignedTextEndsAtX) {
  CScoreRenderer::SetAbsoluteZoomFactor(2.0, false);
  CScoreRenderer::SetWindowOrigin(1, 1);
  const int w = STextPrint(300, 100, u"Fine", 7, sansserif12, false, false, false, true, true, true);
  const std::vector<host::DrawCall> texts = Calls("Font_TextOut");
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].coords[0], 2 * (300 - (w - 4) / 2));
  EXPECT_EQ(texts[0].size, 24);  // 12 points scaled with the zoom
}

TEST_F(DrawingTest, RecolouringChangesOnlyItsColourInItsBox) {
  Wimp_SetColour(7);
  SRectangleFill(0, 0, 100, -100);
  Wimp_SetColour(3);
  SRectangleFill(40, -40, 20, -20);
  BlankDraw = 1;  // recolouring marks a drawing that is already there
  CScoreRenderer::ChangeBlockColour(20, -20, 79, -79, 7, 11, GlobalDC);
  BlankDraw = 0;
  const host::Rgb ink = RgbOf(WimpColour[7]), grey = RgbOf(WimpColour[3]),
                  red = RgbOf(WimpColour[11]);
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x) {
      const bool inGrey = x >= 40 && x < 60 && y >= 40 && y < 60;
      // Rows 19 .. 78: the box's top row is one above -y1.
      const bool inBox = x >= 20 && x < 80 && y >= 19 && y < 79;
      const host::Rgb want = inGrey ? grey : inBox ? red : ink;
      ASSERT_EQ(port_.Pixel(x, y), want) << x << "," << y;
    }
}

}  // namespace
