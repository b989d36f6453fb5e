// Barlines: what crosses a stave, joins through a system's gap, lines
// that run on beyond a stave or touch ink inside it, and the page's edges.
#include <vector>

#include "Code/Varden/Findbarl.h"
#include "Code/Varden/Findscal.h"
#include "Code/Varden/Findstav.h"
#include "Code/Varden/Heapmem.h"
#include "Code/Varden/Lnheadpt.h"
#include "Code/Varden/Onebpp.h"
#include "Code/Varden/Pixerase.h"
#include "VardenFixture.h"

namespace {

// Draws staves and bar-like strokes on a small bitmap, gives the engine stave-line models that
// match, runs the barline search and checks which strokes it keeps, with their edges, joins, cost
// and erasure shape. A test draws its strokes first, because Prepare adds the stave lines and then
// hands the bitmap to the engine; findbarl_find comes after that. Models and results live in the
// engine, not in the fixture, so tests that loop over cases clear them with TidyEngineFrame before
// each one.
constexpr int kSpace = 12;
constexpr int kWidth = 640;

// top is the row of the first line and left the column where the lines begin; on the right they
// all stop at 600. Staves with the same system number can share a barline.
struct stave {
  int top, lines, system, left;
};

class Findbarl : public VardenTest {
 protected:
  void TearDown() override {
    TidyEngineFrame();
    VardenTest::TearDown();
  }
  // linepx: how thick the stave lines are drawn and measured.
  void Prepare(PageBits& bits, const std::vector<stave>& staves, int linepx = 1) {
    for (const stave& s : staves)
      for (int k = 0; k < s.lines; ++k)
        for (int t = 0; t < linepx; ++t) bits.hline(s.top + kSpace * k + t, s.left, 600);
    ASSERT_EQ(onebpp_tallowmerebmpsetup(bits.data(), bits.w, bits.h, 0), nullptr);
    for (const stave& s : staves) {
      // The new model is filled in place and joins the engine's list only at
      // keepnewstavelinemodel, so staves are numbered in the order given.
      stavelinemodel* m = newstavelinemodel();
      initlinemodelhiresposns(m);
      m->noflines = s.lines;
      m->left = s.left;
      m->right = 600;
      m->systemnum = s.system;
      // Spacing, thickness and line positions are in 1024ths of a pixel: 12 px is stored as 12288.
      m->spacing = kSpace * 1024;
      m->thickness = linepx * 1024;
      // Positions are filled for every column of the page, also left and right of the drawn lines.
      for (int k = 0; k < s.lines; ++k)
        for (int c = 0; c < bits.w; ++c) m->rposns[k][c] = (s.top + kSpace * k) * 1024;
      keepnewstavelinemodel();
    }
    findscal_setdominant(kSpace * 1024);
    findscal_setmaximum(kSpace * 1024);
    lnheadpt_init();
  }
  // c1 and r1 are the first column and row beyond the ink: a bar over rows 100-148 is passed 100
  // and 149.
  static void Bar(PageBits& bits, int c0, int c1, int r0, int r1) {
    for (int c = c0; c < c1; ++c) bits.vline(c, r0, r1);
  }
};

TEST_F(Findbarl, BarsAcrossOneStave) {
  struct {
    const char* what;
    int lines, c0, c1, count, left, right, thin, linepx;
  } cases[] = {
      {"thin", 5, 300, 302, 1, 300, 302, 1, 1},
      {"thick plateau", 5, 300, 308, 1, 300, 308, 0, 1},
      {"six lines", 6, 300, 302, 1, 300, 302, 1, 1},
      {"one line", 1, 300, 302, 0, 0, 0, 0, 1},
      {"at the page's left edge", 5, 0, 3, 1, 0, 3, 1, 1},
      // A third of a spacing wide: thick beside hairline stave lines, thin
      // where the lines show that the ink has spread by as much.
      {"a third of a spacing, hairline stave lines", 5, 300, 304, 1, 300, 304, 0, 1},
      {"a third of a spacing, spread ink", 5, 300, 304, 1, 300, 304, 1, 2},
      {"thick in spread ink", 5, 300, 308, 1, 300, 308, 0, 2},
  };
  for (auto& c : cases) {
    TidyEngineFrame();
    PageBits bits(kWidth, 300);
    Bar(bits, c.c0, c.c1, 100, 100 + kSpace * (c.lines - 1) + 1);
    // For the bar at the page's edge the stave lines start at column 0 too, as the bar would
    // otherwise stand left of them.
    Prepare(bits, {{100, c.lines, 0, c.c0 == 0 ? 0 : 40}}, c.linepx);
    findbarl_find();
    ASSERT_EQ(findbarl_count(), c.count) << c.what;
    // With nothing found there is no index 0, and the getters below would fail their checks.
    if (c.count == 0) continue;
    EXPECT_EQ(findbarl_getleftposn(0), c.left) << c.what;
    EXPECT_EQ(findbarl_getrightposn(0), c.right) << c.what;
    // Four columns are a third of the 12 px spacing: not thin beside 1 px stave lines, but
    // possibly thin beside 2 px ones.
    EXPECT_EQ(findbarl_getcouldbethinbar(0), c.thin) << c.what;
    EXPECT_EQ(findbarl_ismultistave(0), 0);
    EXPECT_LE(findbarl_getcomparablecost(0), 1024);
    int r, col;
    findbarl_getbottom(0, &r, &col);
    // The bottom is the row of the last stave line, 148 for five lines and 160 for six.
    EXPECT_EQ(r, 100 + kSpace * (c.lines - 1));
    EXPECT_EQ(lnheadpt_nofpoints(), 2);
  }
}

TEST_F(Findbarl, ASystemBarlineJoinsItsStavesAtHalfCost) {
  PageBits bits(kWidth, 300);
  // The bar covers rows 100-248, from the upper stave's top line to the lower one's bottom line at
  // 200 + 48.
  Bar(bits, 400, 403, 100, 249);
  Prepare(bits, {{100, 5, 0, 40}, {200, 5, 0, 40}});
  findbarl_find();
  // One stroke gives an entry for each stave it crosses, linked by the joined flags.
  ASSERT_EQ(findbarl_count(), 2);
  EXPECT_EQ(findbarl_getstave(0), 0);
  EXPECT_EQ(findbarl_isjoinedbelow(0), 1);
  EXPECT_EQ(findbarl_isjoinedabove(1), 1);
  EXPECT_EQ(findbarl_ismultistave(1), 1);
  // The bound is half the 1024 allowed to a barline on a single stave.
  EXPECT_LE(findbarl_getcomparablecost(0), 512);

  // The erasure shape covers the gap as well.
  erasureshape shape = {0, nullptr, 0, nullptr};
  findbarl_makeerasureshape(0, &shape);
  EXPECT_EQ(shape.noftriangles, 4);
  pixerase_eraseshape(0, nullptr, shape.noftriangles, shape.triangles);
  // The call allocated the triangles on the engine's heap, and the caller has to free them.
  heapmem_free(reinterpret_cast<void**>(&shape.triangles));
  // The rectangle takes in the gap below row 148 as well as the upper stave, so a shape that
  // stopped at the stave would leave ink here.
  EXPECT_EQ(onebpp_blackinrect(100, 400, 200, 403), 0);  // to the lower stave's top line
}

TEST_F(Findbarl, ALineRunningOnAboveALowerStaveIsDropped) {
  // A stem-like line from 1.5 spacings above the lower stave of a system,
  // and the same on a one-stave system: a barline stops at the outer lines.
  for (int system1 : {0, 1}) {
    TidyEngineFrame();
    PageBits bits(kWidth, 300);
    // The line starts at 200 - 18 - 2 = 180, which is 20 rows above the lower stave but well short
    // of the upper one, whose last line is at 148.
    Bar(bits, 350, 352, 200 - 3 * kSpace / 2 - 2, 249);
    Prepare(bits, {{100, 5, 0, 40}, {200, 5, system1, 40}});
    findbarl_find();
    EXPECT_EQ(findbarl_count(), 0) << system1;
  }
}

TEST_F(Findbarl, WhatCrossesAStaveButIsNoBarline) {
  // One stave at rows 100-148 whose lines start at column 40, and a second
  // one of the same system at 200 where a case needs it.
  struct {
    const char* what;
    // The drawing functions capture nothing, so they can be held as plain function pointers.
    void (*draw)(PageBits&);
    bool two;
    // Counts barlines on the first stave only. A tail of 21 rows below it rules a line out, while
    // one of 57 rows, longer than the stave is high, passes as a system line.
    int count;
  } cases[] = {
      {"a line stopping at the outer lines", [](PageBits& b) { Bar(b, 350, 352, 100, 149); }, false, 1},
      {"a stem running on above the stave", [](PageBits& b) { Bar(b, 350, 352, 80, 149); }, false, 0},
      {"a stem running on below the stave", [](PageBits& b) { Bar(b, 350, 352, 100, 170); }, false, 0},
      {"a system line whose lower half was not found", [](PageBits& b) { Bar(b, 350, 352, 100, 201); }, true, 1},
      {"a system line running on below the last stave handed over",
       [](PageBits& b) { Bar(b, 350, 352, 100, 206); }, false, 1},
      {"a head beside a stem inside the stave",
       [](PageBits& b) {
         Bar(b, 350, 352, 100, 149);
         // The head touches the stem at column 352; in the next case it starts at 364, a whole
         // spacing away, and the barline stands.
         Bar(b, 352, 358, 136, 147);
       },
       false, 0},
      {"a note a spacing from a barline",
       [](PageBits& b) {
         Bar(b, 350, 352, 100, 149);
         Bar(b, 364, 372, 136, 147);
       },
       false, 1},
      {"a final barline's two bars blurred together",
       [](PageBits& b) {
         Bar(b, 350, 352, 100, 149);
         // The blur bridges the two bars in rows 126-133 only, so they must still be found as two.
         Bar(b, 352, 356, 126, 134);
         Bar(b, 356, 362, 100, 149);
       },
       false, 2},
      {"a time signature's strokes just after a barline",
       [](PageBits& b) {
         Bar(b, 350, 352, 100, 149);
         // This stroke is as tall as the barline, yet only the barline may be counted.
         Bar(b, 362, 366, 100, 149);  // the digits' left sides, one above the other
         for (int r : {104, 116, 128, 140}) Bar(b, 366, 374, r, r + 2);
         Bar(b, 372, 374, 104, 130);
       },
       false, 1},
      {"a bracket left of the lines", [](PageBits& b) { Bar(b, 30, 36, 100, 149); }, false, 0},
      {"a bracket left of a system's lines", [](PageBits& b) { Bar(b, 30, 36, 100, 249); }, true, 0},
      {"the opening line where the lines start", [](PageBits& b) { Bar(b, 40, 42, 100, 149); }, false, 1},
      {"a C clef's two bars in the clef's place",
       [](PageBits& b) {
         // The bars stand 6 and 12 columns after the lines begin at 40, where a clef is expected;
         // the opening line in the case above starts at 40 itself.
         Bar(b, 46, 50, 100, 149);
         Bar(b, 52, 53, 100, 149);
       },
       false, 0},
  };
  for (const auto& c : cases) {
    TidyEngineFrame();
    PageBits bits(kWidth, 300);
    c.draw(bits);
    if (c.two)
      Prepare(bits, {{100, 5, 0, 40}, {200, 5, 0, 40}});
    else
      Prepare(bits, {{100, 5, 0, 40}});
    findbarl_find();
    int onfirst = 0;
    // In the cases with two staves the lower one may have entries of its own, which are not
    // counted.
    for (int i = 0; i < findbarl_count(); ++i) onfirst += findbarl_getstave(i) == 0;
    EXPECT_EQ(onfirst, c.count) << c.what;
  }
}

TEST_F(Findbarl, IndicesOutsideTheListAreFailedChecks) {
  PageBits bits(kWidth, 300);
  Prepare(bits, {{100, 5, 0, 40}});
  findbarl_find();
  EXPECT_EQ(findbarl_count(), 0);
  // On an empty list even index 0 is out of range.
  EXPECT_TRUE(FailsCheck([] { findbarl_getcomparablecost(0); }));
  EXPECT_TRUE(FailsCheck([] { findbarl_remove(-1); }));
  erasureshape shape = {0, nullptr, 0, nullptr};
  EXPECT_TRUE(FailsCheck([&] { findbarl_makeerasureshape(0, &shape); }));
}

}  // namespace
