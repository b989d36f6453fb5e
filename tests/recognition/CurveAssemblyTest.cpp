// Traced lines joined into curves and hairpin lines: which joined lines
// class as what, which of two lines lying on each other stays, the limits,
// and the Bezier tables curves are compared by.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "document/PageRecord.h"
#include "document/ScanIndex.h"
#include "../reading/Bitmap.h"
#include "recognition/CurveAssembly.h"
#include "recognition/EngineCurves.h"

namespace {

constexpr int kE = 2;       // tracing step at 300 dpi
// With kE at 2 a trace has a point in every eighth column, so 31 points span 30 x 8 = 240 columns.
constexpr int kA = 4 * kE;  // columns between points
constexpr int kGap = 20;
// Three rows beyond the outer lines at rows 100 and 180. Lines meant to lie off the stave keep
// their ends outside this range.
constexpr int kBandTop = 97, kBandBottom = 183;  // the stave band of Five()

using Rows = std::function<int(int)>;

// A five-line stave of spacing 20 from row 100, straight lines.
stave Five() { return readingtest::BareStave(50, 900, 100); }

// A parabola from column l to column r with its ends at row `ends` and its
// extreme point, midway, at row `peak`.
Rows Arc(int l, int r, int ends, int peak) {
  return [=](int x) {
    // t runs from -1 at column l to 1 at column r and is 0 midway, so t squared gives `ends` at
    // both sides and `peak` in the middle. Columns l and r must differ.
    const double t = (2.0 * x - l - r) / (r - l);
    return int(std::lround(peak + (ends - peak) * t * t));
  };
}

Rows Straight(int l, int r, int yl, int yr) {
  return [=](int x) { return int(std::lround(yl + double(yr - yl) * (x - l) / (r - l))); };
}

CurveLine Line(const std::vector<int>& rows) {
  CurveLine line;
  line.n = int(rows.size());
  // Flags are cleared for the n points in use only. Tests that want thick or on-line points set
  // them afterwards.
  for (size_t i = 0; i < rows.size(); ++i) line.rows[i] = rows[i], line.thick[i] = line.online[i] = 0;
  return line;
}

std::vector<int> Sample(const Rows& f, int x0, int n) {
  std::vector<int> rows;
  for (int i = 0; i < n; ++i) rows.push_back(f(x0 + kA * i));
  return rows;
}

class CurveAssembly : public ::testing::Test {
 protected:
  void SetUp() override {
    left = std::make_unique<recbuf>();
    right = std::make_unique<recbuf>();
    // Trace() appends at ntraces, so both sets have to start with a count of zero.
    std::memset(left.get(), 0, sizeof(recbuf));
    std::memset(right.get(), 0, sizeof(recbuf));
  }
  // Adds a trace of `points` points from start column `start` along `f`,
  // to the left or to the right.
  void Trace(bool leftward, int start, int points, const Rows& f) {
    recbuf* set = leftward ? left.get() : right.get();
    const int t = set->ntraces++;
    set->npoints[t] = int16_t(points);
    // Point 0 lies on the start column in both directions. A joined pair therefore shares that
    // point and has left + right - 1 points.
    for (int p = 0; p < points; ++p) set->ys[t][p] = int16_t(f(start + (leftward ? -kA : kA) * p));
  }
  // One trace each way along `f` from column `start`, covering l .. r.
  void Along(int l, int r, int start, const Rows& f) {
    // The division drops a remainder, so a trace stops short of an end that is not a multiple of
    // kA from `start`: with start 218 and r 310 the last point is at 306.
    Trace(true, start, (start - l) / kA + 1, f);
    Trace(false, start, (r - start) / kA + 1, f);
  }
  // Joins the traces added so far into the fixture's curves and hairpins, then empties both trace
  // sets so that the next case of a loop starts afresh. The two counts are not reset here; tests
  // that loop set them themselves.
  void Assemble(int start, int engineCurves = 0, int firstCurve = 0, int firstHairpin = 0) {
    int symbolCount = 0;
    processCoords(left.get(), right.get(), start, kE, curves.data(), firstCurve, &curveCount, hairpins.data(),
                  firstHairpin, &hairpinCount, kGap, kBandTop, kBandBottom, staves, 1, 0, 0, nullptr, 0, nullptr,
                  &symbolCount, nullptr, 0, engineCurves);
    std::memset(left.get(), 0, sizeof(recbuf));
    std::memset(right.get(), 0, sizeof(recbuf));
  }
  readingtest::NoScanOpen noScan;
  stave staves[1] = {Five()};
  std::unique_ptr<recbuf> left, right;
  std::vector<slurtie> curves = std::vector<slurtie>(kSlurCapacity);
  std::vector<hairpin> hairpins = std::vector<hairpin>(kHairpinCapacity);
  int curveCount = 0, hairpinCount = 0;
};

TEST_F(CurveAssembly, JoinedLinesOfFivePointsOrFewerAreNotAnalysed) {
  const Rows line = Straight(0, 400, 50, 46);
  // The start point is counted once: 3 + 3 gives five points and nothing is stored, while 4 + 3
  // and 1 + 6 give six and a record.
  const struct { int leftPoints, rightPoints, stored; } cases[] = {{3, 3, 0}, {4, 3, 1}, {1, 6, 1}, {1, 5, 0}};
  for (const auto& c : cases) {
    hairpinCount = 0;
    Trace(true, 200, c.leftPoints, line);
    Trace(false, 200, c.rightPoints, line);
    Assemble(200);
    EXPECT_EQ(hairpinCount, c.stored) << c.leftPoints << " + " << c.rightPoints;
    EXPECT_EQ(curveCount, 0);
    if (c.stored == 0) continue;
    EXPECT_EQ(hairpins[0].x1, 200 - kA * (c.leftPoints - 1));
    EXPECT_EQ(hairpins[0].x2, 200 + kA * (c.rightPoints - 1));
    EXPECT_EQ(hairpins[0].flags, 0);
  }
}

TEST_F(CurveAssembly, TheLongestPairThatClassesIsKept) {
  // Two leftward traces, the longer with thick ink at its far end; two
  // rightward ones, the longer turning off steeply.
  const Rows line = Straight(0, 600, 50, 44);
  Trace(true, 300, 10, line);
  Trace(true, 300, 16, line);
  // Points 12 to 15 are the far end of the 16-point trace. Without them it still reaches point 11,
  // further than the 10-point trace's point 9, so the expected x1 of 300 - 88 shows which of the
  // two was used.
  for (int p = 12; p < 16; ++p) left->thick[1][p] = 1;
  Trace(false, 300, 12, line);
  // The bend starts at column 396, point 12. The next point is already 48 rows lower, so a pair
  // with this trace does not class and the 12-point trace, ending at 300 + 88, has to stand in.
  Trace(false, 300, 20, [&](int x) { return x < 396 ? line(x) : line(x) + 6 * (x - 396); });
  Assemble(300);
  ASSERT_EQ(hairpinCount, 1);
  EXPECT_EQ(hairpins[0].x1, 300 - kA * 11) << "the thick far end is dropped";
  EXPECT_EQ(hairpins[0].x2, 300 + kA * 11);
}

TEST_F(CurveAssembly, StraightLinesAreHairpinLinesOnlyOffTheStave) {
  // The kind is TSanalyseline's answer: 0 for a line that is neither, 1 for a hairpin line, 2 for
  // a curve. The band is rows 97 to 183 and two gaps are 40 rows, so the rise from 70 to 20 is too
  // much.
  const struct {
    const char* what;
    Rows f;
    int points, kind;
  } cases[] = {
      {"above the stave", Straight(100, 300, 50, 40), 26, 1},
      {"below it, falling", Straight(100, 300, 220, 236), 26, 1},
      {"both ends in the band: too flat for a curve", Straight(100, 300, 150, 144), 26, 0},
      {"one end in the band", Straight(100, 300, 70, 100), 26, 0},
      {"rising more than two gaps", Straight(100, 300, 70, 20), 26, 0},
      {"more than one row a column", Straight(100, 148, 50, 0), 7, 0},
      {"an arc off the stave", Arc(100, 300, 70, 40), 26, 2},
  };
  for (const auto& c : cases) {
    CurveLine line = Line(Sample(c.f, 100, c.points));
    int centre = -1, height = -1, extreme = -1, start = 100;
    EXPECT_EQ(TSanalyseline(&line, kE, kGap, &centre, &height, &extreme, &start, kBandTop, kBandBottom), c.kind)
        << c.what;
  }
}

// Centre and bulge are both fractions of the width on a scale of 127: an extreme point midway
// gives 120 x 127 / 240 = 63. The height byte carries 128 on top of the bulge when the curve bows
// upwards. In the lopsided case the integer divisions leave the points from column 172 to 204 all
// on row 40; their middle, 188, gives 88 x 127 / 240 = 46.
TEST_F(CurveAssembly, CurvesGetTheirExtremePointAndBulge) {
  const struct {
    const char* what;
    Rows f;
    int centre, height, extreme;
  } cases[] = {
      // width 240: bulge 30 x 127 / 240 = 15
      {"bowing upwards", Arc(100, 340, 90, 60), 63, 128 + 15, 60},
      {"bowing downwards", Arc(100, 340, 200, 230), 63, 15, 230},
      // ends 90 and 70, extreme 40: from the mean 80, 40 x 127 / 240
      {"ends at different rows", [](int x) { return 40 + (x - 180) * (x - 180) / (x < 180 ? 128 : 853); }, 46,
       128 + 21, 40},
  };
  for (const auto& c : cases) {
    CurveLine line = Line(Sample(c.f, 100, 31));
    int centre = -1, height = -1, extreme = -1, start = 100;
    ASSERT_EQ(TSanalyseline(&line, kE, kGap, &centre, &height, &extreme, &start, kBandTop, kBandBottom), 2)
        << c.what;
    EXPECT_EQ(centre, c.centre) << c.what;
    EXPECT_EQ(height, c.height) << c.what;
    EXPECT_LE(height & 0x7F, 127) << c.what;
    EXPECT_EQ(extreme, c.extreme) << c.what;
  }
}

TEST_F(CurveAssembly, ACurvesEndsOnStaveLinesOrThickInkAreCutOff) {
  std::vector<int> rows = Sample(Arc(100, 340, 90, 60), 100, 31);
  CurveLine line = Line(rows);
  line.online[0] = line.online[1] = 1;
  line.thick[30] = 1;
  int centre, height, extreme, start = 100;
  ASSERT_EQ(TSanalyseline(&line, kE, kGap, &centre, &height, &extreme, &start, kBandTop, kBandBottom), 2);
  // Two points go at the left and one at the right, 31 - 3 = 28. The start column has to move
  // along with the first row, or the curve would be placed 16 columns too far left.
  EXPECT_EQ(line.n, 28);
  EXPECT_EQ(start, 100 + 2 * kA);
  EXPECT_EQ(line.rows[0], rows[2]);

  // Mostly along a stave line: more than 40 % of a long line on lines.
  line = Line(rows);
  // Fourteen of 31 points, about 45 %. They begin at point 2, so cutting off the ends does not
  // remove them and the share decides.
  for (int i = 2; i < 16; ++i) line.online[i] = 1;
  start = 100;
  EXPECT_EQ(TSanalyseline(&line, kE, kGap, &centre, &height, &extreme, &start, kBandTop, kBandBottom), 0);
}

TEST_F(CurveAssembly, FlatLinesFailTheCurveFitUnlessShort) {
  const std::vector<int> flat9(9, 50), flat8(8, 50);
  const std::vector<int> arc = Sample(Arc(100, 340, 90, 60), 100, 31);
  std::vector<int> bump(20, 50);
  bump[10] = 60;  // one point off a flat line
  // A shallow tie: 8 of its 10 rows near their level, fewer than 7/8.
  const std::vector<int> tie = {372, 376, 378, 380, 380, 380, 380, 378, 376, 373};
  std::vector<int> flatter = tie;
  // Now all ten rows lie within four of 380, where the tie had 372 and 373 outside, so the share
  // near the level passes 7/8 and the line counts as flat.
  flatter[0] = flatter[9] = 377;
  EXPECT_TRUE(curvedfit(tie.data(), 10, kA));
  EXPECT_FALSE(curvedfit(flatter.data(), 10, kA));
  // Eight level points are still accepted, nine are not: the flatness test spares short lines.
  EXPECT_TRUE(curvedfit(flat8.data(), 8, kA));
  EXPECT_FALSE(curvedfit(flat9.data(), 9, kA));
  EXPECT_TRUE(curvedfit(arc.data(), 31, kA));
  EXPECT_FALSE(curvedfit(bump.data(), 20, kA));
}

TEST_F(CurveAssembly, OfTwoCurvesOnEachOtherTheOneWithMoreBulgeStays) {
  auto held = [](int peak) {
    slurtie s{};
    s.x1 = 100, s.y1 = 90, s.x2 = 340, s.y2 = 90;
    s.centre = 63;
    // The same scale as the analysed curves: peak 50 gives a bulge of 40 x 127 / 240 = 21, peak 85
    // only 2.
    s.height = uint8_t(128 + (90 - peak) * 127 / 240);
    return s;
  };
  const struct {
    const char* what;
    slurtie held;
    Rows f;
    // Left end of the survivor, which tells the two apart: 100 is the held curve, 130 the new one.
    // The new curves bulge by about 15 against the held 21 in the first case and by about 10
    // against 2 in the second, so length does not decide.
    int x1;
  } cases[] = {
      {"a short flatter curve on a long one", held(50), Arc(130, 310, 72, 50), 100},
      {"a short curve with more bulge than the long one", held(85), Arc(130, 310, 90, 75), 130},
  };
  for (const auto& c : cases) {
    curves[0] = c.held;
    curveCount = 1;
    Along(130, 310, 218, c.f);
    Assemble(218);
    ASSERT_EQ(curveCount, 1) << c.what;
    EXPECT_EQ(curves[0].x1, c.x1) << c.what;
  }
  // Apart by more than a gap: both stay.
  curves[0] = held(85);
  curveCount = 1;
  Along(130, 310, 218, Arc(130, 310, 60, 30));
  Assemble(218);
  EXPECT_EQ(curveCount, 2);
}

TEST_F(CurveAssembly, ARepeatOfAnEngineCurveIsNotStored) {
  slurtie engine{};
  engine.x1 = 120, engine.y1 = 92, engine.x2 = 330, engine.y2 = 92;
  engine.centre = 63, engine.height = 128 + 20;
  const struct {
    const char* what;
    int x1, x2, count;
  } cases[] = {{"on the engine's curve", 100, 340, 1}, {"beyond its columns", 340, 580, 2}};
  for (const auto& c : cases) {
    curves[0] = engine;
    curveCount = 1;
    Along(c.x1, c.x2, c.x1 + 120, Arc(c.x1, c.x2, 90, 60));
    // The engine's curve is record 0, so there is one engine curve and this call's own curves
    // begin at index 1. The first new curve is dropped although it reaches beyond the engine's at
    // both ends.
    Assemble(c.x1 + 120, 1, 1);
    EXPECT_EQ(curveCount, c.count) << c.what;
  }
}

hairpin Held(int x1, int y1, int x2, int y2) {
  hairpin h{};
  h.x1 = int16_t(x1), h.y1 = int16_t(y1), h.x2 = int16_t(x2), h.y2 = int16_t(y2);
  return h;
}

TEST_F(CurveAssembly, OfTwoHairpinLinesOnEachOtherTheLongerStays) {
  const struct {
    const char* what;
    hairpin held;
    int x1;  // of the one record left
    int count;
  } cases[] = {
      {"the held line longer", Held(92, 50, 308, 40), 92, 1},
      {"equal lengths: the newer", Held(100, 50, 300, 40), 100, 1},
      {"the new line longer", Held(150, 48, 250, 44), 100, 1},
      {"apart", Held(100, 150, 300, 140), 100, 2},
  };
  for (const auto& c : cases) {
    hairpins[0] = c.held;
    // With equal lengths both records have x1 100, so only this mark can show that the newer one
    // replaced the held one.
    hairpins[0].spare[0] = 7;  // tells the held record from the new one
    hairpinCount = 1;
    Along(100, 300, 196, Straight(100, 300, 50, 42));
    Assemble(196);
    ASSERT_EQ(hairpinCount, c.count) << c.what;
    EXPECT_EQ(hairpins[0].x1, c.x1) << c.what;
    if (c.held.x1 == 100 && c.count == 1) {
      EXPECT_EQ(hairpins[0].spare[0], 0) << c.what;
    }
  }
}

TEST_F(CurveAssembly, NothingIsStoredBeyondTheLimits) {
  const struct { int held, after; } curveCases[] = {{511, 512}, {512, 512}};
  for (const auto& c : curveCases) {
    curveCount = c.held;
    Along(100, 340, 220, Arc(100, 340, 90, 60));
    // The first index equals the number held, so the blank records before it do not count as
    // curves of this call. With 511 held one more fits; with 512 the count stays as it is.
    Assemble(220, 0, c.held);
    EXPECT_EQ(curveCount, c.after) << c.held << " curves held";
  }
  const struct { int held, after; } hairpinCases[] = {{767, 768}, {768, 768}};
  for (const auto& c : hairpinCases) {
    hairpinCount = c.held;
    Along(100, 300, 196, Straight(100, 300, 50, 42));
    Assemble(196, 0, 0, c.held);
    EXPECT_EQ(hairpinCount, c.after) << c.held << " hairpin records held";
  }
}

TEST_F(CurveAssembly, PointsOnStaveLinesAreFlaggedInBothSets) {
  // The stave lines are at rows 100, 120, 140, 160 and 180. Leftward, column 192 is point 1 and
  // touches the second line; rightward, column 216 is point 2 and touches the fourth. Row 118 is
  // near a line but not on it.
  Trace(true, 200, 4, [](int x) { return x == 192 ? 120 : 118; });
  Trace(false, 200, 4, [](int x) { return x == 216 ? 160 : 150; });
  int symbolCount = 0;
  // Called directly because Assemble() clears both sets afterwards, and with them the flags
  // checked below.
  processCoords(left.get(), right.get(), 200, kE, curves.data(), 0, &curveCount, hairpins.data(), 0, &hairpinCount,
                kGap, kBandTop, kBandBottom, staves, 1, 0, 0, nullptr, 0, nullptr, &symbolCount, nullptr, 0, 0);
  EXPECT_EQ(left->online[0][1], 1);
  EXPECT_EQ(left->online[0][2], 0);
  EXPECT_EQ(right->online[0][2], 1);
  EXPECT_EQ(right->online[0][1], 0);
}

TEST_F(CurveAssembly, BezierTablesFollowTheCurve) {
  int table[kBezierTableSize];
  // Step 4 x 3 at 300 dpi; a symmetric arc reaches its extreme row midway.
  EXPECT_EQ(makeBezierTable(100, 90, 220, 60, 340, 90, table), 12);
  EXPECT_NEAR(table[10], 60, 1);
  EXPECT_NEAR(table[0], 90, 8);
  EXPECT_EQ(table[20], 90);
  EXPECT_EQ(table[255], 90);
  // Over 256 steps wide: the step grows.
  EXPECT_EQ(makeBezierTable(0, 500, 2000, 300, 4000, 500, table), 16);
  EXPECT_NEAR(table[125], 300, 2);
  // Narrower than one step: its extreme row throughout.
  makeBezierTable(100, 90, 105, 80, 110, 90, table);
  EXPECT_EQ(table[0], 80);
  EXPECT_EQ(table[255], 80);

  EXPECT_NEAR(getbeziercoord(100, 90, 220, 60, 340, 90, 220, 64), 60, 1);
  EXPECT_EQ(getbeziercoord(100, 90, 220, 60, 340, 90, 400, 64), 90);
}

TEST_F(CurveAssembly, BezierFitMeasuresRowsAgainstOneCurve) {
  // 21 rows from 90 to 90 on the curve whose control row lies 3 (300 dpi)
  // beyond the middle row.
  std::vector<int> rows;
  for (int i = 0; i <= 20; ++i) {
    const double t = i / 20.0, m = 1 - t;
    // Both inner control points share row 78, which reduces their terms to 3 x t x m. At the
    // middle that is 90 x 0.25 + 78 x 0.75 = 81, three rows from the control row.
    rows.push_back(int(std::lround(90 * (m * m * m + t * t * t) + 78 * 3 * t * m)));
  }
  ASSERT_EQ(rows[10], 81);
  const std::vector<uint8_t> none(rows.size(), 0);
  EXPECT_LE(bezierfit(rows.data(), none.data(), int(rows.size()), 10, 0, 0), 3);
  std::vector<int> zigzag = rows;
  // Every second point moves 12 rows off the curve. The result grows with the misfit, so it must
  // now exceed 12 where the true curve stayed within 3.
  for (size_t i = 1; i < zigzag.size(); i += 2) zigzag[i] += 12;
  EXPECT_GT(bezierfit(zigzag.data(), none.data(), int(zigzag.size()), 10, 0, 0), 12);
  // Four points are too few to fit, and the answer is a fixed 100 even though these rows come from
  // the curve itself.
  EXPECT_EQ(bezierfit(rows.data(), none.data(), 4, 2, 0, 0), 100);
}

}  // namespace
