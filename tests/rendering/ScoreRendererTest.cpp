// The score renderer's coordinates, zoom, scan strip, redraw requests,
// scaling, colours, barline memory and staff groups.
#include <cmath>
#include <limits>
#include <vector>

#include "RendererTestSupport.h"
#include "document/PageStoreLinks.h"
#include "rendering/DrawnObjects.h"
#include "platform/Gfx.h"

using rendertest::RendererTest;

namespace {

// Window x is document x times the zoom, plus the origin less 1: 100 * 1.33 + 1 - 1 = 133.
// Document y runs negative down the page, but WindowYToDocY returns it with the sign turned.
TEST_F(RendererTest, ConversionsAtTheInitialZoom) {
  // Origin (1, 1) is the document origin at the window's top-left pixel.
  CScoreRenderer::SetWindowOrigin(1, 1);
  EXPECT_DOUBLE_EQ(CScoreRenderer::DocXToWindowX(100), 133);
  EXPECT_DOUBLE_EQ(CScoreRenderer::DocYToWindowY(-100), -133);
  EXPECT_DOUBLE_EQ(CScoreRenderer::WindowXToDocX(133), 100);
  EXPECT_DOUBLE_EQ(CScoreRenderer::WindowYToDocY(-133), 100);  // a depth

  // Region and world units follow the redrawn rectangle's corner.
  CScoreRenderer::SetRedrawRegion(host::PortRect{10, 20, 110, 220});
  // The corner (10, 20) shifts both axes: 133 - 10 = 123 and -133 + 20 = -113.
  EXPECT_DOUBLE_EQ(CScoreRenderer::DocXToRegionX(100), 123);
  EXPECT_DOUBLE_EQ(CScoreRenderer::DocYToRegionY(-100), -113);
  EXPECT_EQ(CScoreRenderer::DocXToWorldX(100.5), 123);  // 123.665 rounded down
  // World units round down, not towards zero: -133.665 + 20 = -113.665 becomes -114.
  EXPECT_EQ(CScoreRenderer::DocYToWorldY(-100.5), -114);
  EXPECT_EQ(CScoreRenderer::DocDToWorldD(3), 3);
  // The x is moved to a whole pixel and converted back: 100.3 * 1.33 = 133.399, so pixel 133,
  // which is 133 / 1.33 in document units.
  EXPECT_DOUBLE_EQ(CScoreRenderer::AsIntegerPixelX(100.3), 133 / 1.33);
  EXPECT_DOUBLE_EQ(CScoreRenderer::GetOneDeviceUnit(), 1.000000000000001 / 1.33);
}

TEST_F(RendererTest, RedrawRegionIsWidenedAndExclusive) {
  CScoreRenderer::SetAbsoluteZoomFactor(1.0, false);
  CScoreRenderer::SetWindowOrigin(1, 1);
  CScoreRenderer::SetRedrawRegion(host::PortRect{100, 50, 300, 250});
  // At zoom 1 the rectangle grows by 25 on the left and 20 on the right: 100 - 25 = 75 and 300 +
  // 20 = 320.
  EXPECT_DOUBLE_EQ(CScoreRenderer::m_MinX, 75);
  EXPECT_DOUBLE_EQ(CScoreRenderer::m_MaxX, 320);
  EXPECT_DOUBLE_EQ(CScoreRenderer::m_MinY, -33);   // top row 50, 17 above
  EXPECT_DOUBLE_EQ(CScoreRenderer::m_MaxY, -292);  // bottom row 250, 42 below
  // The bounds themselves are outside, so (76, -34) is the first whole point inside the top left
  // corner. As y is negative downwards, m_MinY is the larger number and y must lie below it and
  // above m_MaxY.
  EXPECT_TRUE(CScoreRenderer::IsInRedrawRect(76, -34));
  EXPECT_FALSE(CScoreRenderer::IsInRedrawRect(75, -100));  // on a bound
  EXPECT_FALSE(CScoreRenderer::IsInRedrawRect(100, -33));
  EXPECT_FALSE(CScoreRenderer::IsInRedrawRect(320, -100));
  EXPECT_FALSE(CScoreRenderer::IsInRedrawRect(100, -292));

  // An empty or inverted rectangle leaves no point inside.
  CScoreRenderer::SetRedrawRegion(host::PortRect{300, 250, 100, 50});
  // The widening must not turn an inverted rectangle into a real one: with the same margins the
  // left bound would be 275 and the right one 120, which no x can satisfy.
  for (int x = 0; x < 400; x += 7)
    for (int y = -400; y < 0; y += 7) ASSERT_FALSE(CScoreRenderer::IsInRedrawRect(x, y));
}

TEST_F(RendererTest, ZoomSnapsNearOneTwoAndTheDefault) {
  const struct {
    double given, stored;
  } cases[] = {{1.005, 1.0}, {0.99, 1.0}, {1.01, 1.0}, {0.985, 0.985}, {2.01, 2.0},
               {1.99, 2.0},  {1.3333, 1.33}, {1.32, 1.33}, {1.35, 1.35}, {0.5, 0.5}};
  for (const auto& c : cases) {
    EXPECT_TRUE(CScoreRenderer::SetAbsoluteZoomFactor(c.given, false));
    EXPECT_DOUBLE_EQ(CScoreRenderer::GetAbsoluteZoomFactor(), c.stored) << c.given;
  }
  // SetZoomFactor takes a zoom relative to the default, so 1.0 is stored as 1.33, and
  // GetZoomFactor divides it out again.
  CScoreRenderer::SetZoomFactor(1.0, false);
  EXPECT_DOUBLE_EQ(CScoreRenderer::GetAbsoluteZoomFactor(), 1.33);
  EXPECT_DOUBLE_EQ(CScoreRenderer::GetZoomFactor(), 1.0);
}

// A refused zoom must leave no trace: the old factor of 2.0 stays and no redraw is asked for, even
// though the loop passes true for the redraw. A stored zero would make the window to document
// conversions divide by zero.
TEST_F(RendererTest, ZoomThatIsNotAPositiveNumberIsRefusedAndKept) {
  CScoreRenderer::SetAbsoluteZoomFactor(2.0, false);
  const double inf = std::numeric_limits<double>::infinity();
  for (double z : {0.0, -0.0, -1.0, std::nan(""), inf, -inf}) {
    EXPECT_FALSE(CScoreRenderer::SetAbsoluteZoomFactor(z, true)) << z;
    EXPECT_FALSE(CScoreRenderer::SetZoomFactor(z, true)) << z;
    EXPECT_DOUBLE_EQ(CScoreRenderer::GetAbsoluteZoomFactor(), 2.0) << z;
  }
  // The argument is finite, but 1.5e308 * 1.33 is beyond the largest double, so the check has to
  // look at the product as well.
  EXPECT_FALSE(CScoreRenderer::SetZoomFactor(1.5e308, false));  // overflows to infinity
  EXPECT_TRUE(ForcedRedraws().empty());
  EXPECT_TRUE(std::isfinite(CScoreRenderer::WindowXToDocX(100)));
}

// Button positions belong to the old zoom, so both button counts go to 0, and dispWinSizeY becomes
// -1 in place of the old size.
TEST_F(RendererTest, ZoomWithRedrawInvalidatesTheWindowAndDropsTheButtons) {
  Buttons().ninstbutts = 4;
  oninstbutts = 4;
  ShownPage().dispWinSizeY = 300;
  CScoreRenderer::SetAbsoluteZoomFactor(1.5, true);
  EXPECT_EQ(Buttons().ninstbutts, 0);
  EXPECT_EQ(oninstbutts, 0);
  EXPECT_EQ(ShownPage().dispWinSizeY, -1);
  ASSERT_EQ(ForcedRedraws().size(), 1u);
  EXPECT_TRUE(ForcedRedraws()[0].whole);
  EXPECT_EQ(ForcedRedraws()[0].window, outputWin);
}

void ClientOf241(int* w, int* h) {
  *w = 800;
  *h = 241;  // usable height 200
}

// The strip height is its 1:1 height times the zoom, cut to a whole pixel and held to half the
// usable height. With 60 it is 79.8, so 79, which is under the limit of 100.
TEST_F(RendererTest, ScanStripHeight) {
  g_ScoreRendererLinks.clientSize = ClientOf241;
  // 110 at 1.33 is 146, held to half the usable height.
  EXPECT_EQ(CScoreRenderer::GetScanWinHeight(), 100);
  CScoreRenderer::m_OutimageHeight1To1 = 60;
  EXPECT_EQ(CScoreRenderer::GetScanWinHeight(), 79);
  CScoreRenderer::m_OutimageHeight1To1 = kNoScanStrip;
  EXPECT_EQ(CScoreRenderer::GetScanWinHeight(), 0);
  EXPECT_DOUBLE_EQ(CScoreRenderer::GetStaffRedrawHeight(), 65736.0);
}

void ClientOf1000(int* w, int* h) {
  *w = 1104;
  *h = 1041;  // 1000 x 1000 for the page
}

// The zoom is the smaller of the two ratios of window to page, less 0.001. Here the width would
// allow 1000 / 500 = 2, but the height with the strip's 110 units allows only 1000 / 750, so the
// height decides.
TEST_F(RendererTest, FitToWindowAddsTheStripAndStopsAtEight) {
  g_ScoreRendererLinks.clientSize = ClientOf1000;
  const double savedUnit = mm0_1topix;
  const int savedW = openScan.pageWidth, savedH = openScan.pageHeight;
  mm0_1topix = 0.5;
  openScan.pageWidth = 998;   // 500 units with the 1
  openScan.pageHeight = 1278;  // 640 units, 750 with the strip
  EXPECT_NEAR(CScoreRenderer::GetFitToWindowZoomFactor(), 1000.0 / 750 - 0.001, 1e-12);
  CScoreRenderer::m_OutimageHeight1To1 = kNoScanStrip;
  EXPECT_NEAR(CScoreRenderer::GetFitToWindowZoomFactor(), 1000.0 / 640 - 0.001, 1e-12);
  // The added 1 keeps the divisor from being zero: a page without size counts as one unit, and the
  // ratio of 1000 is then cut to 8.
  openScan.pageWidth = openScan.pageHeight = 0;  // a page of one unit
  EXPECT_DOUBLE_EQ(CScoreRenderer::GetFitToWindowZoomFactor(), 8.0);
  mm0_1topix = savedUnit;
  openScan.pageWidth = savedW;
  openScan.pageHeight = savedH;
}

// A stave's request reaches 64 units beyond it on both sides: depths 100 to 160 become y -36 to
// -224. The three stave calls differ in their x range, and the window-wide one goes one pixel
// lower, to -225.
TEST_F(RendererTest, RedrawRequestsCoverTheStaveBand) {
  CScoreRenderer::SetAbsoluteZoomFactor(1.0, false);
  CScoreRenderer::SetWindowOrigin(11, 1);  // document x 0 at window x 10
  // Drawn stave 2 of three spans depths 100 .. 160.
  const int savedCount = ndstaves;
  ndstaves = 3;
  dstavey1[2] = 100;
  dstavey2[2] = 160;
  WinSizeX = 640;
  CScoreRenderer::RedrawStaff(2);
  CScoreRenderer::RedrawStaffFullWidth(2);
  CScoreRenderer::RedrawStaffWindowWidth(2);
  // With ndstaves at 3 the valid drawn staves are 0 to 2, so the list below must hold four
  // requests, not six.
  CScoreRenderer::RedrawStaff(5);  // no such drawn stave: nothing asked
  CScoreRenderer::RedrawStaff(-1);
  ndstaves = savedCount;
  // A region is only converted, not widened: with document x 0 at window x 10, 10 and 30 become 20
  // and 40, and the y values keep the order they were given in.
  CScoreRenderer::RedrawRegion(7, 10, -20, 30, -40);
  const ForcedRedraw expected[] = {{outputWin, false, 10, -224, 8191, -36},
                                   {outputWin, false, 0, -224, 4096, -36},
                                   {outputWin, false, 0, -225, 640, -36},
                                   {7, false, 20, -20, 40, -40}};
  ASSERT_EQ(ForcedRedraws().size(), 4u);
  for (int i = 0; i < 4; ++i) {
    const ForcedRedraw& r = ForcedRedraws()[i];
    EXPECT_EQ(r.window, expected[i].window) << i;
    EXPECT_EQ(r.whole, false) << i;
    EXPECT_EQ(r.x0, expected[i].x0) << i;
    EXPECT_EQ(r.y0, expected[i].y0) << i;
    EXPECT_EQ(r.x1, expected[i].x1) << i;
    EXPECT_EQ(r.y1, expected[i].y1) << i;
  }
}

// Kept at namespace scope so that the hooks below can reach it without a capture. The fixture's
// reset does not know it, so the test empties it itself.
std::vector<ForcedRedraw> g_windowLayer;

// When the links are set, requests go to them directly: a region through forceRedraw, and a zoom
// change with redraw through forceWholeRedraw.
TEST_F(RendererTest, AnInstalledWindowLayerTakesTheRequests) {
  g_ScoreRendererLinks.forceRedraw = [](int w, int x0, int y0, int x1, int y1) {
    g_windowLayer.push_back(ForcedRedraw{w, false, x0, y0, x1, y1});
  };
  g_ScoreRendererLinks.forceWholeRedraw = [](int w) {
    g_windowLayer.push_back(ForcedRedraw{w, true, 0, 0, 0, 0});
  };
  CScoreRenderer::SetAbsoluteZoomFactor(1.0, false);
  CScoreRenderer::SetWindowOrigin(1, 1);
  CScoreRenderer::RedrawRegion(12, 1, -2, 3, -4);
  CScoreRenderer::SetZoomFactor(1.0, true);
  ASSERT_EQ(g_windowLayer.size(), 2u);
  EXPECT_EQ(g_windowLayer[0].window, 12);
  EXPECT_EQ(g_windowLayer[0].x1, 3);
  EXPECT_TRUE(g_windowLayer[1].whole);
  EXPECT_TRUE(ForcedRedraws().empty());  // nothing kept while a window layer is there
  g_windowLayer.clear();
}

// On the screen a line thinner than one device pixel, 1 / 1.33 = 0.752 units here, is raised to
// 1.01 pixels with its sign kept, and zero counts as positive. A thickness of 1.0 is already wide
// enough. In print the value is left alone.
TEST_F(RendererTest, ThinLinesStayVisibleOnTheScreenOnly) {
  const struct {
    bool printing;
    double given, expected;
  } cases[] = {{false, 0.5, 1.01 / 1.33}, {false, -0.5, -1.01 / 1.33}, {false, 0.0, 1.01 / 1.33},
               {false, 1.0, 1.0},         {false, -1.0, -1.0},         {true, 0.5, 0.5},
               {true, -0.5, -0.5}};
  for (const auto& c : cases) {
    CScoreRenderer::SetIsPrinting(c.printing);
    double t = c.given;
    // The thickness is changed in place through a reference, hence the copy of the case's value.
    CScoreRenderer::EnsureVisibleThickness(t);
    EXPECT_DOUBLE_EQ(t, c.expected) << c.printing << " " << c.given;
  }
}

// A printed fill is one printer dot narrower, but a fill one pixel wide
// keeps its pixel (a thin barline would vanish).
TEST_F(RendererTest, PrintedFillsOnePixelWideKeepTheirPixel) {
  GFX_Setup();
  const struct {
    double width;
    int columns;
  } cases[] = {{1, 1}, {3, 2}, {10, 9}};
  for (const auto& c : cases) {
    host::Port port(60, 60);
    host::Port* const was = GlobalDC;
    // The drawing calls paint into GlobalDC. It is put back before the loop body ends, because the
    // port lives only that long.
    GlobalDC = &port;
    CScoreRenderer::SetAbsoluteZoomFactor(1.0, false);
    CScoreRenderer::SetWindowOrigin(1, 1);
    CScoreRenderer::SetRedrawRegion(host::PortRect{0, 0, 60, 60});
    CScoreRenderer::SetIsPrinting(true);
    Wimp_SetColour(7);
    CScoreRenderer::RectangleFill(10, -10, c.width, -20);
    CScoreRenderer::SetIsPrinting(false);
    GlobalDC = was;
    // A column counts once if it has ink in any row, so the result measures the width whatever the
    // fill's height.
    int columns = 0;
    for (int x = 0; x < 60; ++x) {
      bool ink = false;
      for (int y = 0; y < 60; ++y) ink |= port.Pixel(x, y) != 0xFFFFFF;
      columns += ink;
    }
    EXPECT_EQ(columns, c.columns) << c.width;
  }
}

// Each reduction is a factor of two thirds, and whole numbers are cut towards zero: 7 gives 4.67,
// so 4, and -7 gives -4.
TEST_F(RendererTest, SmallStavesAndGraceNotesScaleByTwoThirds) {
  SmallStave[3] = 1;
  CScoreRenderer::SetCurrentStaff(0, 3);
  EXPECT_EQ(CScoreRenderer::ScaleToStaff(7), 4);
  EXPECT_EQ(CScoreRenderer::ScaleToStaff(-7), -4);
  EXPECT_DOUBLE_EQ(CScoreRenderer::ScaleToStaff(6.0), 4.0);
  EXPECT_EQ(CScoreRenderer::GetVLineGap(3), 4);
  EXPECT_EQ(CScoreRenderer::GetCurrentSymbolSize(), 1);
  CScoreRenderer::SetAppoggiatura(true);
  // A grace note on a small stave is reduced twice: 9 to 6, then 6 to 4. The symbol size goes up a
  // step with each reduction, from 0 to 2.
  EXPECT_EQ(CScoreRenderer::ScaleAppoggToStaff(9), 4);
  EXPECT_EQ(CScoreRenderer::GetCurrentSymbolSize(), 2);
  EXPECT_DOUBLE_EQ(CScoreRenderer::GetBeamThickness(), 4.0 / 3);

  CScoreRenderer::SetCurrentStaff(0, 2);
  CScoreRenderer::SetAppoggiatura(false);
  EXPECT_EQ(CScoreRenderer::ScaleToStaff(7), 7);
  EXPECT_EQ(CScoreRenderer::GetVLineGap(2), 6);
  EXPECT_EQ(CScoreRenderer::GetCurrentSymbolSize(), 0);
  CScoreRenderer::SetCurrentStaff(0, 99);  // no such slot: a normal stave
  EXPECT_EQ(CScoreRenderer::ScaleToStaff(7), 7);

  CScoreRenderer::SetIsPrinting(true);
  EXPECT_DOUBLE_EQ(CScoreRenderer::GetDefaultBeamThickness(), 2.38);
  EXPECT_DOUBLE_EQ(CScoreRenderer::GetNormalBarlineThickness(), 0.71);
  EXPECT_DOUBLE_EQ(CScoreRenderer::GetMacFontSize(19, false), 24 * 1.33);
  // The second argument leaves out the factor of 1.33, so the same font size 19 gives a plain 24.
  EXPECT_DOUBLE_EQ(CScoreRenderer::GetMacFontSize(19, true), 24);
  EXPECT_DOUBLE_EQ(CScoreRenderer::Min(2, 3), 2);
}

// Only HCol1 and HCol2 are replaced by colour 7, and only while printing. The other two highlights
// and ordinary colours pass through unchanged.
TEST_F(RendererTest, HighlightsOneAndTwoPrintBlack) {
  const struct {
    bool printing;
    int colour, expected;
  } cases[] = {{true, HCol1, 7},      {true, HCol2, 7},      {true, HCol3, HCol3},
               {true, HCol4, HCol4},  {false, HCol2, HCol2}, {false, HCol3, HCol3},
               {true, 3, 3}};
  for (const auto& c : cases) {
    CScoreRenderer::SetIsPrinting(c.printing);
    EXPECT_EQ(CScoreRenderer::GetColour(c.colour), c.expected) << c.printing << " " << c.colour;
  }
}

TEST_F(RendererTest, ColourMaps) {
  char base[64];
  // Each base entry holds its index plus 10, so a value in a map tells which entry it was taken
  // from: 66 is entry 56.
  for (int i = 0; i < 64; ++i) base[i] = char(10 + i);
  char map[8];
  CScoreRenderer::settrans(HLightCol, map, true, base);
  // With the flag true, entry 1 takes the value of entry 0. The highlight colour also sends
  // entries 3 to 7 to one single base entry. The map has no terminator, so the string is built
  // with its length.
  EXPECT_EQ(std::string(map, 8), std::string({10, 10, 12, 66, 66, 66, 66, 66}));
  CScoreRenderer::settrans(7, map, true, base);
  EXPECT_EQ(std::string(map, 8), std::string({10, 10, 12, 13, 14, 15, 16, 17}));
  CScoreRenderer::settrans(5, map, false, base);  // shaded
  // With the flag false, entry 1 keeps its own value, and shading flattens entries 3 to 7 to base
  // entry 3. With shading switched off, the map is a plain copy of the first eight entries.
  EXPECT_EQ(std::string(map, 8), std::string({10, 11, 12, 13, 13, 13, 13, 13}));
  ShadeUnhighlightedObjects = false;
  CScoreRenderer::settrans(5, map, false, base);
  EXPECT_EQ(std::string(map, 8), std::string({10, 11, 12, 13, 14, 15, 16, 17}));
}

// Slots run from 0 to 199. Once they are full, a further barline goes into slot 199 again instead
// of past the end, so the last one remembered is 200 and slot 198 is untouched.
TEST_F(RendererTest, BarlineMemoryKeepsTwoHundredSlots) {
  for (int i = 0; i < 201; ++i) CScoreRenderer::RememberBarlinePosition(i, 1000 + i);
  // The 201st overwrote the 200th.
  double x = 0, y = 0;
  CScoreRenderer::GetTopOfBarline(&x, &y);
  EXPECT_DOUBLE_EQ(x, 200);
  EXPECT_DOUBLE_EQ(y, 1200);
  EXPECT_DOUBLE_EQ(CScoreRenderer::m_pnBarlineX[198], 198);
  // Starting a staff moves back to the first slot without clearing it, so the first barline stored
  // above, (0, 1000), is read.
  CScoreRenderer::OnStartOfNewStaff();
  CScoreRenderer::GetTopOfBarline(&x, &y);
  EXPECT_DOUBLE_EQ(x, 0);
  EXPECT_DOUBLE_EQ(y, 1000);
}

// Staves of the page: their systems, slots, names, line counts and kinds.
struct Stave {
  int system;
  const char16_t* name;
  int lines;
  int tab;
  int small;
};

// Makes the given staves the whole page. Page staves count from 0 but their instrument slots from
// 1, and buttstave links the two, so stave 0 has its name, line count and kind in slot 1. A name
// that is too long is cut to leave room for its terminating zero.
void SetPage(std::initializer_list<Stave> staves) {
  int k = 0;
  for (const Stave& s : staves) {
    pagestaves[k].system = int16_t(s.system);
    Buttons().buttstave[k] = k + 1;
    int i = 0;
    for (; s.name[i] && i < kInstrumentNameUnits - 1; ++i) StaveInstrument[k + 1][i] = s.name[i];
    StaveInstrument[k + 1][i] = 0;
    StaveNumLines[k + 1] = s.lines;
    TabStave[k + 1] = int16_t(s.tab);
    SmallStave[k + 1] = int16_t(s.small);
    ++k;
  }
  pagenstaves = k;
}

// Staves join only within one system. If either has a name, both names must be equal in full. Two
// unnamed staves join when both are small, or when both have at most 3 lines and are alike in
// being tablature or not.
TEST_F(RendererTest, StavesOfOneInstrumentAreJoined) {
  const struct {
    Stave above, below;
    bool joined;
  } cases[] = {
      {{0, u"Piano", 5, 0, 0}, {0, u"Piano", 5, 0, 0}, true},
      {{0, u"Piano", 5, 0, 0}, {1, u"Piano", 5, 0, 0}, false},  // another system
      {{0, u"Piano", 5, 0, 0}, {0, u"Pianoforte", 5, 0, 0}, false},
      {{0, u"Piano", 5, 0, 0}, {0, u"", 5, 0, 0}, false},
      {{0, u"", 4, 0, 0}, {0, u"", 5, 0, 0}, false},
      {{0, u"", 2, 0, 0}, {0, u"", 1, 0, 0}, true},  // both of at most 3 lines
      {{0, u"", 2, 1, 0}, {0, u"", 1, 1, 0}, true},
      {{0, u"", 2, 1, 0}, {0, u"", 1, 0, 0}, false},
      {{0, u"", 5, 0, 1}, {0, u"", 5, 0, 0}, false},
      {{0, u"", 5, 0, 1}, {0, u"", 5, 0, 1}, true},
  };
  for (const auto& c : cases) {
    SetPage({c.above, c.below});
    EXPECT_EQ(CScoreRenderer::IsStaffJoinedToPreviousStaff(1), c.joined)
        << c.above.lines << " " << c.below.lines;
    // On a page of two staves all these answers must agree, seen from the upper or the lower one.
    // Stave 0 is never the last of a group: it is either alone or followed by its partner.
    EXPECT_EQ(CScoreRenderer::IsStaffJoinedToNextStaff(0), c.joined);
    EXPECT_EQ(CScoreRenderer::IsMemberOfGroup(0), c.joined);
    EXPECT_EQ(CScoreRenderer::IsLastMemberOfGroup(1), c.joined);
    EXPECT_FALSE(CScoreRenderer::IsLastMemberOfGroup(0));
  }
  // Staves off the page are in no system and no group.
  EXPECT_FALSE(CScoreRenderer::IsStaffInSameSystemAsPreviousStaff(0));
  EXPECT_FALSE(CScoreRenderer::IsStaffInSameSystemAsNextStaff(1));
  // Stave 2 is one past the page's two, so these calls cover the first index beyond the end, a
  // negative one and one far outside.
  EXPECT_FALSE(CScoreRenderer::IsStaffJoinedToPreviousStaff(2));
  EXPECT_FALSE(CScoreRenderer::IsStaffJoinedToPreviousStaff(-1));
  EXPECT_FALSE(CScoreRenderer::IsStaffJoinedToPreviousStaff(1000));
}

// Staves have to be passed from top to bottom, because the bracket's start is carried from call to
// call in m_nBracketStartY. Stave 0 sets it to 100, cut from 100.7. Stave 1 is joined to it and
// pushes a record from that start down to its own end at 184.
TEST_F(RendererTest, OnNewStaffRecordsEachJoinedStave) {
  SetPage({{0, u"Piano", 5, 0, 0}, {0, u"Piano", 5, 0, 0}, {0, u"Flute", 5, 0, 0}});
  StaffBracketStack stack;
  CScoreRenderer::OnNewStaff(0, 12.0, 100.7, 124.0, 7, 1, 2, stack);
  CScoreRenderer::OnNewStaff(1, 12.5, 160.0, 184.0, 7, 3, 4, stack);
  CScoreRenderer::OnNewStaff(2, 12.0, 220.0, 244.0, 7, 1, 2, stack);
  ASSERT_EQ(stack.size(), 1u);
  const CStaffBracketingInfo& r = stack.top();
  EXPECT_EQ(r.m_nStaff, 1);
  EXPECT_EQ(r.m_nStartY, 100);
  EXPECT_DOUBLE_EQ(r.m_dX, 12.5);
  EXPECT_DOUBLE_EQ(r.m_dEndY, 184.0);
  EXPECT_TRUE(r.m_fDrawName);
  EXPECT_EQ(r.m_Font1, 3);
  EXPECT_EQ(r.m_Font2, 4);
  // The flute is not joined to the stave above, so it pushes no record and sets the start for a
  // possible new bracket to its own top.
  EXPECT_EQ(CScoreRenderer::m_nBracketStartY, 220);
}

}  // namespace
