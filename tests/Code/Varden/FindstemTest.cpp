// Stems: found on drawn pages, the row profiles, the free end moved to a
// beam, moving, splitting and erasing.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "Code/Varden/Findbeam.h"
#include "Code/Varden/Findhead.h"
#include "Code/Varden/Findledg.h"
#include "Code/Varden/Findscal.h"
#include "Code/Varden/Findstav.h"
#include "Code/Varden/Findstem.h"
#include "Code/Varden/Heapmem.h"
#include "Code/Varden/Lnheadpt.h"
#include "Code/Varden/Muslref.h"
#include "Code/Varden/Onebpp.h"
#include "Code/Varden/Pixerase.h"
#include "BeamPageFixture.h"
#include "VardenFixture.h"
#include "pagegen/lib/Glyphs.h"

namespace {

class Findstem : public BeamPageTest {
 protected:
  void Run(PageBits& bits) {
    FindBeams(bits);
    findstem_find();
  }
  static void Stem(PageBits& bits, int c, int w, int r0, int r1) {
    for (int x = c; x < c + w; ++x) bits.vline(x, r0, r1);
  }
};

TEST_F(Findstem, StemsOnAPage) {
  struct {
    const char* what;
    int c, w, r0, r1, found;
  } cases[] = {
      {"plain", 100, 2, 50, 130, 1},
      {"three wide", 100, 3, 50, 130, 1},
      {"too short to judge", 100, 2, 50, 54, 0},
      {"short", 100, 2, 50, 70, 0},
      {"at the page's top and left", 0, 2, 0, 80, 1},
      {"to the page's bottom", 100, 2, 100, 199, 1},
      {"too wide", 100, 10, 50, 130, 0},
  };
  for (auto& c : cases) {
    TidyEngineFrame();
    PageBits bits(200, 200);
    Stem(bits, c.c, c.w, c.r0, c.r1);
    Run(bits);
    ASSERT_EQ(findstem_count(), c.found) << c.what;
    if (c.found == 0) continue;
    int tr, tc, br, bc;
    findstem_gettop(0, &tr, &tc);
    findstem_getbottom(0, &br, &bc);
    EXPECT_NEAR(tr, c.r0, 1) << c.what;
    EXPECT_NEAR(br, c.r1 - 1, 1) << c.what;
    EXPECT_NEAR(tc, c.c + c.w / 2, 1) << c.what;
    EXPECT_NEAR(findstem_getwidth(0) / 1024.0, c.w, 0.5) << c.what;
    EXPECT_LT(findstem_getcomparablecost(0), 1380) << c.what;
    EXPECT_EQ(findstem_getsureextent(0), 1) << c.what;
    EXPECT_EQ(lnheadpt_nofpoints(), 2) << c.what;
  }
}

TEST_F(Findstem, AStemAcrossASmallGapIsOneStemNotSure) {
  PageBits bits(200, 200);
  Stem(bits, 100, 2, 40, 90);
  Stem(bits, 100, 2, 94, 150);
  Run(bits);
  ASSERT_EQ(findstem_count(), 1);
  int tr, tc, br, bc;
  findstem_gettop(0, &tr, &tc);
  findstem_getbottom(0, &br, &bc);
  EXPECT_NEAR(tr, 40, 1);
  EXPECT_NEAR(br, 149, 1);
  EXPECT_EQ(findstem_getsureextent(0), 0);  // a gap of 4 rows is 20 % of the spacing
}

TEST_F(Findstem, SegmentsOverlappingInRowsDoNotJoin) {
  PageBits bits(200, 200);
  Stem(bits, 100, 2, 40, 100);
  Stem(bits, 104, 2, 90, 160);
  Run(bits);
  for (int i = 0; i < findstem_count(); ++i) {
    int tr, tc, br, bc;
    findstem_gettop(i, &tr, &tc);
    findstem_getbottom(i, &br, &bc);
    EXPECT_FALSE(tr <= 45 && br >= 155) << i;
  }
}

TEST_F(Findstem, ASpacingOfEightPixels) {
  findscal_setdominant(8 * 1024);
  stafflinethickness = 1024;
  PageBits bits(100, 100);
  Stem(bits, 50, 1, 20, 50);
  Run(bits);
  EXPECT_EQ(findstem_count(), 1);
  EXPECT_EQ(g_failedChecks, 0);
}

TEST_F(Findstem, RowProfiles) {
  // A row of a 2-pixel stem at columns 50-51 (centre 51 x 1024): free, then
  // with a notehead's black on its left, on its right, on both.
  struct {
    const char* what;
    int c0, c1, model;
    double least;
  } cases[] = {
      {"free", 50, 52, 0, 0.95},
      {"hidden left", 40, 52, 1, 0.45},
      {"hidden right", 50, 62, 2, 0.45},
      {"hidden both", 40, 62, 3, 0.45},
  };
  for (auto& c : cases) {
    TidyEngineFrame();
    PageBits bits(100, 20);
    bits.hline(10, c.c0, c.c1);
    bits.vline(0, 0, 5);
    ASSERT_EQ(onebpp_tallowmerebmpsetup(bits.data(), bits.w, bits.h, 0), nullptr);
    int model = -1;
    double fit = findstem_rowfit(10, 51 * 1024, 2 * 1024, &model);
    EXPECT_EQ(model, c.model) << c.what;
    EXPECT_GE(fit, c.least) << c.what;
  }
  // An empty row fits nothing.
  int model = -1;
  EXPECT_LT(findstem_rowfit(5, 51 * 1024, 2 * 1024, &model), 0.2);
}

TEST_F(Findstem, MovingSplittingAndErasing) {
  PageBits bits(200, 200);
  Stem(bits, 100, 2, 40, 140);
  Run(bits);
  ASSERT_EQ(findstem_count(), 1);
  int tr, tc, br, bc;
  findstem_gettop(0, &tr, &tc);
  findstem_getbottom(0, &br, &bc);
  // Rows at or beyond an end change nothing.
  for (int y : {tr, br, tr - 5, br + 5}) {
    findstem_movetopdown(0, y);
    findstem_movebottomup(0, y);
  }
  int r, col;
  findstem_gettop(0, &r, &col);
  EXPECT_EQ(r, tr);
  findstem_getbottom(0, &r, &col);
  EXPECT_EQ(r, br);
  findstem_movetopdown(0, 50);
  findstem_movebottomup(0, 130);
  findstem_gettop(0, &r, &col);
  EXPECT_EQ(r, 50);
  findstem_getbottom(0, &r, &col);
  EXPECT_EQ(r, 130);

  int upper = -1, lower = -1;
  findstem_splitstem(0, 90, &upper, &lower);
  EXPECT_EQ(upper, 1);
  EXPECT_EQ(lower, 2);
  findstem_getbottom(upper, &r, &col);
  EXPECT_EQ(r, 90);
  findstem_gettop(lower, &r, &col);
  EXPECT_EQ(r, 91);
  EXPECT_EQ(lnheadpt_nofpoints(), 6);
  findstem_getbottom(0, &r, &col);
  EXPECT_EQ(r, 130);  // the split stem stays

  pixerase_erase(PIXERASE_STEM, 0);
  EXPECT_EQ(onebpp_blackinrect(50, 95, 131, 106), 0);
  EXPECT_GT(onebpp_blackinrect(131, 95, 140, 106), 0);
  findstem_remove(0);
  EXPECT_TRUE(FailsCheck([] { findstem_getwidth(3); }));
  EXPECT_TRUE(FailsCheck([] { findstem_movetopdown(-1, 10); }));
}

}  // namespace

namespace {

// A stem rising from a notehead's right side to just short of a beam: the
// free end moves to the beam only when a head sits at the other end and the
// beam is long and cheap enough.
class StemToBeam : public VardenTest {
 protected:
  static constexpr int kTop = 150, kS = 20;
  void TearDown() override {
    findhead_tidyup();
    TidyEngineFrame();
    VardenTest::TearDown();
  }
  // The stem's top row after the run.
  int Run(bool head, int beamlength) {
    PageBits bits(600, 400);
    for (int k = 0; k < 5; ++k) bits.hline(kTop + kS * k, 40, 560);
    int right = 300;  // one past the head's last column
    if (head) {
      pagegen::GreyImage g;
      std::string error;
      EXPECT_TRUE(glyphs.Draw("emmentaler-20.otf", "noteheads.s2", 4 * kS, 0, &g, &error)) << error;
      int l = g.width, r = -1;
      for (int y = 0; y < g.height; ++y)
        for (int x = 0; x < g.width; ++x)
          if (g.pixels[size_t(y) * g.width + x] >= 128) l = std::min(l, x), r = std::max(r, x);
      const int top = 210 - int(g.originy + 0.5);
      for (int y = 0; y < g.height; ++y)
        for (int x = l; x <= r; ++x)
          if (g.pixels[size_t(y) * g.width + x] >= 128) bits.set(top + y, right - 1 - (r - x));
    }
    for (int c = right - 2; c < right; ++c) bits.vline(c, 140, 210);
    for (int c = right - beamlength; c < right; ++c)
      for (int r = 126; r < 136; ++r) bits.set(r, c);
    EXPECT_EQ(onebpp_tallowmerebmpsetup(bits.data(), bits.w, bits.h, 0), nullptr);
    KeepLevelStave(40, 560, kTop, kS, 1, 0, bits.w);
    stafflinethickness = 1024;
    lnheadpt_init();
    EXPECT_EQ(muslref_loadnhfile(TM_RESOURCES "/Varden/Learned/nhOLD"), nullptr);
    findledg_find();
    findhead_find();
    findbeam_find();
    findstem_find();
    stafflinethickness = 0;
    for (int i = 0; i < findstem_count(); ++i) {
      int tr, tc, br, bc;
      findstem_gettop(i, &tr, &tc);
      findstem_getbottom(i, &br, &bc);
      if (std::abs(tc - (right - 1)) <= 1 && br >= 200) return tr;
    }
    return -1;
  }
  pagegen::GlyphSource glyphs;
};

TEST_F(StemToBeam, TheFreeEndMovesToAGoodBeamOnly) {
  struct {
    const char* what;
    bool head;
    int beam;
    int lo, hi;  // the top row found
  } cases[] = {
      {"a head at the bottom, a long beam", true, 100, 124, 128},
      {"no head", false, 100, 139, 141},
      {"a head, a beam of 200 %", true, 40, 139, 141},
  };
  for (auto& c : cases) {
    TidyEngineFrame();
    findhead_tidyup();
    int top = Run(c.head, c.beam);
    EXPECT_GE(top, c.lo) << c.what;
    EXPECT_LE(top, c.hi) << c.what;
  }
}

// A thin stem (one and two pixels a row, as at low resolutions) is erased
// over its own columns only: ink a pixel beside it, such as a flag's root,
// is left for the symbol finder.
TEST_F(Findstem, ErasingAThinStemLeavesTheInkBesideIt) {
  PageBits bits(200, 200);
  Stem(bits, 100, 1, 40, 140);
  for (int r = 40; r < 140; r += 2) bits.set(r, 101);
  bits.vline(102, 40, 60);
  for (int r = 41; r < 60; r += 2) bits.set(r, 103);
  Run(bits);
  ASSERT_EQ(findstem_count(), 1);
  EXPECT_LT(findstem_getwidth(0), 2 * 1024);
  pixerase_erase(PIXERASE_STEM, 0);
  EXPECT_EQ(onebpp_blackinrect(41, 90, 139, 102), 0);
  EXPECT_EQ(onebpp_blackinrect(60, 102, 139, 110), 0);
  EXPECT_GE(onebpp_blackinrect(40, 102, 60, 103), 15);
}

}  // namespace
