// Beams: the points a vertical run gives, how a beam is kept, and beams
// found on drawn pages (sloping, touching, hooks, at the page's edges).
#include <cmath>

#include "Code/Varden/Findbeam.h"
#include "Code/Varden/Findscal.h"
#include "Code/Varden/Findstav.h"
#include "Code/Varden/Heapmem.h"
#include "Code/Varden/Lnheadpt.h"
#include "Code/Varden/Onebpp.h"
#include "BeamPageFixture.h"
#include "VardenFixture.h"

namespace {

class Findbeam : public BeamPageTest {
 protected:
  void Run(PageBits& bits) { FindBeams(bits); }
  // A band `t` rows thick whose top runs from row r0 at column c0 to r1 at c1.
  static void Band(PageBits& bits, int c0, int c1, double r0, double r1, int t) {
    for (int c = c0; c < c1; ++c) {
      int top = int(std::lround(r0 + (r1 - r0) * (c - c0) / double(c1 - c0)));
      for (int r = top; r < top + t; ++r)
        if (r >= 0 && r < bits.h && c >= 0 && c < bits.w) bits.set(r, c);
    }
  }
};

TEST_F(Findbeam, ThicknessLimits) {
  int m = 0, M = 0;
  findbeam_thicknesslimits(0, &m, &M);
  EXPECT_EQ(m, 6);  // 30 % of the spacing, above line thickness + spacing / 8 = 4.5
  EXPECT_EQ(M, 18);
  findbeam_thicknesslimits(1, &m, &M);
  EXPECT_EQ(m, 2);  // thin beams: the stave-line thickness
}

TEST_F(Findbeam, PointsOfAVerticalRun) {
  const int m = 6, M = 18;
  struct {
    const char* what;
    int top, end, line, stavetop, stavebottom, n;
    int tops[3], ends[3];
  } cases[] = {
      {"too thin", 100, 105, 0, 0, 0, 0, {}, {}},
      {"one beam", 100, 110, 0, 0, 0, 1, {100}, {110}},
      {"on a stave line", 100, 110, 1, 0, 0, 0, {}, {}},
      {"exactly the greatest", 100, 118, 0, 0, 0, 1, {100}, {118}},
      {"twice the greatest: no middle row", 100, 136, 0, 0, 0, 2, {100, 119}, {118, 136}},
      {"two thick between stave lines", 100, 130, 0, 1, 1, 0, {}, {}},
      {"two thick on one stave edge", 100, 130, 0, 1, 0, 2, {100, 116}, {115, 130}},
      {"three touching beams", 100, 145, 0, 0, 0, 3, {100, 116, 131}, {115, 130, 145}},
      {"more than three", 100, 155, 0, 0, 0, 0, {}, {}},
  };
  for (auto& c : cases) {
    int tops[3] = {}, ends[3] = {};
    ASSERT_EQ(findbeam_pointsofrun(c.top, c.end, c.line, c.stavetop, c.stavebottom, m, M, tops, ends), c.n) << c.what;
    for (int k = 0; k < c.n; ++k) {
      EXPECT_EQ(tops[k], c.tops[k]) << c.what << " " << k;
      EXPECT_EQ(ends[k], c.ends[k]) << c.what << " " << k;
    }
  }
}

TEST_F(Findbeam, HowABeamIsKept) {
  struct {
    int width, cost, kept;
  } cases[] = {
      {40, 1100, 3},  // a 200 % hook: half and full beam
      {40, 1300, 2},  // too costly for a half beam
      {20, 1100, 1},  // under 125 %: only half
      {80, 1100, 2},  // over 300 %: only full
      {80, 1400, 0},
  };
  for (auto& c : cases) EXPECT_EQ(findbeam_keptas(c.width, c.cost), c.kept) << c.width << " " << c.cost;
  EXPECT_EQ(findbeam_scalecost(1000, 80), 1000);  // 400 %: not longer
  EXPECT_EQ(findbeam_scalecost(1000, 160), 500);  // twice as long: half the cost
}

TEST_F(Findbeam, BeamsOnAPage) {
  struct {
    const char* what;
    int c0, c1;
    double r0, r1;
    int beams;  // full beams found
  } cases[] = {
      {"level", 100, 300, 100, 100, 1},
      {"sloping down by a half", 100, 200, 100, 150, 1},
      {"sloping up", 100, 300, 150, 100, 1},
      {"at the page's left edge", 0, 200, 100, 110, 1},
      {"at the page's right edge", 200, 400, 100, 90, 1},
  };
  for (auto& c : cases) {
    TidyEngineFrame();
    PageBits bits(400, 300);
    Band(bits, c.c0, c.c1, c.r0, c.r1, 10);
    Run(bits);
    int full = 0;
    for (int i = 0; i < findbeam_count(); ++i) {
      if (findbeam_ishalf(i)) continue;
      ++full;
      int lr, lc, rr, rc;
      findbeam_getleftend(i, &lr, &lc);
      findbeam_getrightend(i, &rr, &rc);
      EXPECT_NEAR(lc, c.c0, 2) << c.what;
      EXPECT_NEAR(rc, c.c1, 2) << c.what;
      EXPECT_NEAR(lr, c.r0 + 5, 3) << c.what;
      EXPECT_NEAR(rr, c.r1 + 5, 3) << c.what;
      EXPECT_NEAR(findbeam_getthickness(i) / 1024.0, 10, 1) << c.what;
      EXPECT_LT(findbeam_getcomparablecost(i), 400) << c.what;
    }
    EXPECT_EQ(full, c.beams) << c.what;
    EXPECT_EQ(lnheadpt_nofpoints(), 2 * findbeam_count()) << c.what;
  }
}

TEST_F(Findbeam, TouchingBeamsAreSplitAndAHookIsHalf) {
  PageBits bits(400, 300);
  Band(bits, 100, 300, 100, 120, 20);  // two beams of 10 touching: one run of 20
  Band(bits, 100, 130, 140, 143, 10);  // a hook 150 % long
  Run(bits);
  int full = 0, half = 0;
  for (int i = 0; i < findbeam_count(); ++i) {
    int lr, lc, rr, rc;
    findbeam_getleftend(i, &lr, &lc);
    findbeam_getrightend(i, &rr, &rc);
    if (findbeam_ishalf(i)) {
      if (lc >= 98 && rc <= 132 && std::abs(lr - 145) <= 3) ++half;
    } else if (rc - lc > 150) {
      ++full;
      EXPECT_NEAR(findbeam_getthickness(i) / 1024.0, 10, 1.5);
    }
  }
  EXPECT_EQ(full, 2);
  EXPECT_EQ(half, 1);
}

TEST_F(Findbeam, ErasingABeamAndFailedChecks) {
  PageBits bits(400, 300);
  Band(bits, 100, 300, 100, 140, 10);
  Run(bits);
  ASSERT_GE(findbeam_count(), 1);
  findbeam_erasebeam(0);
  EXPECT_EQ(onebpp_blackinrect(90, 95, 160, 305), 0);
  findbeam_remove(0);
  EXPECT_TRUE(FailsCheck([] { findbeam_ishalf(findbeam_count()); }));
  EXPECT_TRUE(FailsCheck([] { findbeam_erasebeam(-1); }));
  EXPECT_TRUE(FailsCheck([] { findbeam_remove(findbeam_count()); }));
}

TEST_F(Findbeam, ASpacingOfEightPixels) {
  // Small percentages round to a pixel or none; the beam is still found.
  findscal_setdominant(8 * 1024);
  stafflinethickness = 1024;
  PageBits bits(200, 100);
  Band(bits, 40, 120, 50, 60, 4);
  Run(bits);
  int full = 0;
  for (int i = 0; i < findbeam_count(); ++i) full += findbeam_ishalf(i) ? 0 : 1;
  EXPECT_EQ(full, 1);
  EXPECT_EQ(g_failedChecks, 0);
}

TEST_F(Findbeam, APageOfNoBeams) {
  PageBits bits(100, 100);
  bits.vline(50, 10, 90);
  Run(bits);
  EXPECT_EQ(findbeam_count(), 0);
}

}  // namespace
