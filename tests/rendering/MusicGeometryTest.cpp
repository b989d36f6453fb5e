// Beam lines, beams and hooks, curves and tuplet labels, checked on the
// drawing calls they trace.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "RendererTestSupport.h"
#include "document/PageRecord.h"
#include "host/Port.h"
#include "platform/Fonts.h"
#include "platform/Gfx.h"
#include "rendering/BeamGeometry.h"
#include "rendering/Curves.h"
#include "rendering/DrawnObjects.h"
#include "rendering/PassDrawing.h"
#include "rendering/TupletDuration.h"

using rendertest::RendererTest;

namespace {

TEST(BeamLine, FitsAndLimitsTheSlopeAboutTheMiddle) {
  const struct {
    std::vector<double> x, y;
    bool steep;
    double slope;
    bool limited;
    double atMiddle;  // the line's y at the group's middle x
  } cases[] = {
      {{0, 40}, {0, 30}, false, 1.0 / 6, true, 15},  // 30 over 40: 1/6 about the middle
      {{0, 40}, {0, 30}, true, 1.0 / 3, true, 15},   // mixed groups allow 1/3
      {{0, 40}, {0, 2}, false, 0, true, 1},          // 0.05 is drawn flat
      {{0, 40, 80}, {100, 105, 110}, false, 0.125, false, 105},
      {{-20, 20}, {-10, 10}, false, 1.0 / 6, true, 0},
  };
  for (const auto& c : cases) {
    // Both outputs start at 9, a value no case expects, so a result left unwritten fails.
    double slope = 9, intercept = 9;
    const bool limited =
        getbestfitline(c.x.data(), c.y.data(), int16_t(c.x.size()), &slope, &intercept, c.steep);
    const double middle = (c.x.front() + c.x.back()) / 2;
    EXPECT_NEAR(slope, c.slope, 1e-9) << c.y.back();
    EXPECT_EQ(limited, c.limited) << c.y.back();
    EXPECT_NEAR(slope * middle + intercept, c.atMiddle, 0.5) << c.y.back();
  }
  // Chords at one x: no line to fit.
  const double x[] = {30, 30}, y[] = {10, 20};
  // Starting at 1 shows that zeros are really written when the fit is impossible, and the call
  // still reports no limiting.
  double slope = 1, intercept = 1;
  EXPECT_FALSE(getbestfitline(x, y, 2, &slope, &intercept, false));
  EXPECT_EQ(slope, 0);
  EXPECT_EQ(intercept, 0);
}

TEST(TupletTime, OfTheUsualCount) {
  const struct {
    // d is the written time and time what it becomes. Powers of two from 2 up grow by 3/2 (4: 64
    // to 96). Other counts are squeezed into a smaller power of two: 5 into 4 gives 80 * 4/5 = 64,
    // 7 into 4 gives 70 * 4/7 = 40. For 300 the result is 128, not 256. Counts 0 and 1 leave the
    // time unchanged.
    int n, d, time;
  } cases[] = {{3, 96, 64}, {2, 64, 96}, {4, 64, 96}, {256, 512, 768}, {5, 80, 64},
               {7, 70, 40}, {1, 50, 50},  {0, 50, 50}, {300, 300, 128}};
  for (const auto& c : cases) EXPECT_EQ(TupletDuration(c.n, c.d), c.time) << c.n;
}

// Drawing into a white port with the pass trace kept.
class MusicGeometryTest : public RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    GFX_Setup();
    Font2_ClaimStartupFonts();
    GlobalDC = &port_;
    CScoreRenderer::SetAbsoluteZoomFactor(1.0, false);
    CScoreRenderer::SetWindowOrigin(0, 0);
    CScoreRenderer::SetRedrawRegion(host::PortRect{0, 0, 400, 300});
    ResetDrawnObjects();
    // Tests with several drawings call this again before each one, since their exact call counts
    // rely on a fresh trace.
    passdraw::StartTrace();
  }
  void TearDown() override {
    passdraw::StopTrace();
    // The pointer refers to a member of this fixture, so it must not outlive the test.
    GlobalDC = nullptr;
    RendererTest::TearDown();
  }
  // The traced calls starting with `op`, their numbers.
  static std::vector<std::vector<double>> Calls(const std::string& op) {
    std::vector<std::vector<double>> out;
    for (const std::string& line : passdraw::Trace()) {
      // The space is part of the comparison, so an op that is merely a prefix of a longer one does
      // not match.
      if (line.compare(0, op.size() + 1, op + " ") != 0) continue;
      std::vector<double> v;
      const char* p = line.c_str() + op.size();
      double d;
      int used = 0;
      // %n is not counted in sscanf's result, so 1 means a number was read and used holds its
      // length. Reading stops at the first cell that is not a number: "text 5:3 100" would yield
      // only 5.
      while (std::sscanf(p, " %lf%n", &d, &used) == 1) {
        v.push_back(d);
        p += used;
      }
      out.push_back(v);
    }
    return out;
  }
  // x, y and beams run in parallel, one entry per chord; down applies to the whole group.
  struct Group {
    std::vector<double> x, y;
    std::vector<int> beams;
    bool down = false;
  };
  static void Draw(const Group& g, bool right = false) {
    const int n = int(g.x.size());
    std::vector<int> colours(n, 7);
    // Room for 8 chords; a larger group would overrun both arrays.
    bool downs[8], hidden[8] = {};
    for (int i = 0; i < n; ++i) downs[i] = g.down;
    int count = n, marks = 0, mx[1], my[1], mv[1];
    drawlastbeams(g.x.data(), g.y.data(), g.beams.data(), downs, right, &count, colours.data(),
                  hidden, mx, my, mv, &marks, nullptr, 7, 0, 0);
    // The count is passed by pointer and must come back as 0, the group having been used up.
    EXPECT_EQ(count, 0);
  }

  host::Port port_{400, 300};
};

TEST_F(MusicGeometryTest, OneChordGetsHooksStackedAwayFromTheLine) {
  Draw({{100}, {-50}, {2}, false}, true);
  // A band's numbers are x and y of its start, x and y of its end, then a value whose sign tells
  // which way it thickens.
  const auto bands = Calls("band");
  ASSERT_EQ(bands.size(), 2u);
  const double spacing = CScoreRenderer::GetBeamSpacing();
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(bands[i][0], 100);
    EXPECT_EQ(bands[i][2], 108);  // 8 to the right
    EXPECT_NEAR(bands[i][1], -50 - i * spacing, 0.01);
    EXPECT_LT(bands[i][4], 0);  // stem up: downwards
  }
}

TEST_F(MusicGeometryTest, HooksPointTowardsTheirNeighbour) {
  const struct {
    std::vector<int> beams;
    int hookChord;   // chord whose stem a hook leaves
    double hookEnd;  // the x the hook reaches
  } cases[] = {
      {{1, 2}, 1, 40 - 8},     // quaver-semiquaver: left hook on the second
      {{1, 2, 1}, 1, 40 - 8},  // dotted rhythm: the second's extra level points left
  };
  for (const auto& c : cases) {
    passdraw::StartTrace();
    Group g;
    // Chords stand 40 apart at one height, so the beams are flat and a band's width alone tells a
    // hook from a full beam.
    for (size_t i = 0; i < c.beams.size(); ++i) {
      g.x.push_back(double(i) * 40);
      g.y.push_back(-60);
    }
    g.beams = c.beams;
    Draw(g);
    int hooks = 0;
    for (const auto& b : Calls("band")) {
      // For {1, 2, 1} the first level gives bands 0 to 40 and 40 to 80, and the middle chord's
      // second level runs from 40 back to 32.
      if (b[0] == c.hookChord * 40 && b[2] == c.hookEnd) ++hooks;
      else EXPECT_EQ(b[2] - b[0], 40) << "a full beam spans its pair";
    }
    EXPECT_EQ(hooks, 1) << c.beams.size();
  }
}

TEST_F(MusicGeometryTest, StemsReachTheBeamLine) {
  // Stems up on a line of slope 1/8: not limited, so raised 6 more.
  Draw({{0, 40, 80}, {-100, -95, -90}, {1, 1, 1}, false});
  const auto stems = Calls("line");
  ASSERT_EQ(stems.size(), 3u);
  for (const auto& s : stems) EXPECT_GE(s[3] - s[1], 6);
  // 30 over 40 limited to 1/6: every stem reaches the limited line.
  passdraw::StartTrace();
  // Turned about its middle (20, -85), the limited line would pass x 40 at about -81.7, short of
  // the second chord's -70. It therefore has to be raised, which the last check of this test
  // confirms for both stems.
  Draw({{0, 40}, {-100, -70}, {1, 1}, false});
  const auto limited = Calls("line");
  const auto band = Calls("band");
  ASSERT_EQ(limited.size(), 2u);
  ASSERT_EQ(band.size(), 1u);
  EXPECT_NEAR((band[0][3] - band[0][1]) / 40, 1.0 / 6, 0.03);
  EXPECT_NEAR(limited[0][3], band[0][1], 0.01);
  EXPECT_NEAR(limited[1][3], band[0][3], 0.01);
  for (const auto& s : limited) EXPECT_GE(s[3], s[1]);
}

TEST_F(MusicGeometryTest, ChordsAtOneXGetAFlatBeamAtTheirStems) {
  // With equal x values getbestfitline returns slope and intercept 0, and a beam taken from that
  // alone would lie at y 0.
  Draw({{50, 50}, {-120, -110}, {1, 1}, false});
  const auto band = Calls("band");
  ASSERT_EQ(band.size(), 1u);
  EXPECT_EQ(band[0][1], band[0][3]);
  EXPECT_GE(band[0][1], -110);
  EXPECT_LT(band[0][1], -90);  // beside the stems, not at the page's top
}

TEST_F(MusicGeometryTest, CurvesReportTheirRange) {
  const struct {
    // Bit 128 of height bends the curve upwards and the rest is the distance: 128 + 20 reports -50
    // + 20 = -30 as the high end, plain 20 reports -70 as the low end. Centre runs from 0 at x1 to
    // 127 at x2.
    int centre, height;
    int x1, x2, y1, y2;
    int low, high;
    double controlX;
  } cases[] = {
      {64, 0, 0, 100, -50, -50, -50, -50, 50},     // height 0: a straight band
      {0, 128 + 20, 0, 127, -50, -50, -50, -30, 0},  // centre 0: above x1
      {127, 20, 0, 127, -50, -50, -70, -50, 127},    // below
  };
  for (const auto& c : cases) {
    passdraw::StartTrace();
    int low = 0, high = 0;
    drawBezier(c.centre, c.height, c.x1, c.x2, c.y1, c.y2, &low, &high);
    EXPECT_EQ(low, c.low) << c.height;
    EXPECT_EQ(high, c.high) << c.height;
    const auto curve = Calls("curve");
    ASSERT_EQ(curve.size(), 1u);
    EXPECT_EQ(curve[0][2], c.controlX);
  }
  // A cubic under 4 units wide is one straight segment, a wider one many.
  passdraw::StartTrace();
  // The first curve is 3 units wide; the second is 80 wide and gives 20 segments, one for each 4
  // units.
  bezier4(10, -10, 11, -20, 12, -20, 13, -10);
  ASSERT_EQ(Calls("line").size(), 1u);
  EXPECT_EQ(Calls("line")[0][2], 13);
  passdraw::StartTrace();
  bezier4(0, -10, 20, -30, 60, -30, 80, -10);
  EXPECT_EQ(Calls("line").size(), 20u);
}

TEST_F(MusicGeometryTest, GroupsOfOtherTypesKeepTheirReservation) {
  updatedrawndata(0, 0, 0, 0, 0, 1, 0);
  runTimeGroup(5, 0, 0, 10, -10, 50, -10, 0, 3, 9, -60, nullptr, 0, 0, 0, 1, nullptr);
  // A zero box is widened to 2 by 2 when it is appended, so these sizes show that the entry was
  // never completed with the group's 10 to 50 span.
  EXPECT_EQ(drawndata[0].x2 - drawndata[0].x1, 2);
  EXPECT_EQ(drawndata[0].y2 - drawndata[0].y1, 2);
  EXPECT_TRUE(Calls("curve").empty());
  EXPECT_TRUE(Calls("symbol").empty());
}

TEST_F(MusicGeometryTest, TupletLabelsAndSides) {
  const struct {
    // The label is short when the actual time matches the usual count. 3 units of 16 in 32 is 3 in
    // the time of 2, so "3"; 5 units in 48 is 5 in the time of 3 rather than 4, so "5:3".
    int voice, n, unit, actual;  // unit and actual in 128ths
    const char* label;
    bool below;
  } cases[] = {
      {0, 3, 16, 32, "3", false},
      {0, 5, 16, 48, "5:3", false},
      {1, 3, 16, 32, "3", true},  // voice 1 without a scan object goes below
  };
  for (const auto& c : cases) {
    passdraw::StartTrace();
    // Each case needs its reserved entry at index 0 again, because that is the index stored in
    // pending; drawing completes the entry and sets pending to -1.
    ResetDrawnObjects();
    updatedrawndata(0, 0, 0, 0, 0, 1, 0);
    TupletVoices t;
    t.pending[c.voice] = 0;
    t.written[c.voice] = c.n * c.unit * 8;
    t.actual[c.voice] = c.actual * 8;
    t.numbers[c.voice] = c.n | 128;
    t.colour[c.voice] = 7;
    t.startX[c.voice] = 100;
    DrawTuplet(t, c.voice, 0, 1, 60, 6, 0, 0, 7, nullptr, 0, nullptr, false, 160);
    EXPECT_EQ(t.pending[c.voice], -1);
    bool labelled = false;
    for (const std::string& line : passdraw::Trace())
      if (line.compare(0, 5 + std::string(c.label).size() + 1, "text " + std::string(c.label) + " ") == 0)
        labelled = true;
    EXPECT_TRUE(labelled) << c.label;
    EXPECT_EQ(Calls("line").size(), 4u);  // the bracket and its hooks
    EXPECT_EQ(drawndata[0].x1, 100);
    EXPECT_EQ(drawndata[0].x2, 160);
    // Only the edge facing the stave is checked: the top edge at 60 + 28 = 88 for a label below,
    // the bottom edge at 56 for one above. Stored y values grow downwards.
    if (c.below) EXPECT_EQ(drawndata[0].y1, 60 + 4 * (6 + 1));
    else EXPECT_EQ(drawndata[0].y2, 60 - 4);
  }
}

}  // namespace
