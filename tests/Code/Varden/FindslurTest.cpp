// Slurs and ties: the cost of a curve, growing seeds on drawn pages, gaps
// at stave lines and the erasure that spares the lines, overlaps, and
// curves cut by the page's edge.
#include <cmath>
#include <string>
#include <vector>

#include "Code/Varden/Findhead.h"
#include "Code/Varden/Findscal.h"
#include "Code/Varden/Findslur.h"
#include "Code/Varden/Findstav.h"
#include "Code/Varden/Heapmem.h"
#include "Code/Varden/Lnheadpt.h"
#include "Code/Varden/Onebpp.h"
#include "Code/Varden/Pixerase.h"
#include "Code/Varden/Vertsegs.h"
#include "VardenFixture.h"

namespace {

constexpr int kSpace = 20;
constexpr int kWidth = 640;

// An arc three pixels thick over columns [c0, c1], its ends on row `ends`,
// its middle `bulge` rows above them (below for a negative bulge), with a
// step of `step` rows at its middle column.
void Arc(PageBits& bits, int c0, int c1, int ends, int bulge, int step = 0) {
  const double m = (c0 + c1) / 2.0, hw = (c1 - c0) / 2.0;
  for (int c = c0; c <= c1; ++c) {
    if (c < 0 || c >= bits.w) continue;
    const double x = (c - m) / hw;
    const int y = int(std::lround(ends - bulge * (1 - x * x))) + (c >= int(m) ? step : 0);
    bits.vline(c, y, y + 3);
  }
}

// A curve as engravers draw one: from (r0, c0) to (r1, c1), its middle
// `sag` pixels off the chord (upward when positive), `thin` pixels thick at
// the ends and `thick` in the middle.
void Curve(PageBits& bits, double r0, double c0, double r1, double c1, double sag, double thin, double thick) {
  const double len = std::hypot(r1 - r0, c1 - c0), nr = -(c1 - c0) / len, nc = (r1 - r0) / len;
  const double pr = (r0 + r1) / 2 + 2 * sag * nr, pc = (c0 + c1) / 2 + 2 * sag * nc;
  const int n = int(len * 3) + 2;
  for (int i = 0; i <= n; ++i) {
    const double t = double(i) / n, w = thin + (thick - thin) * 4 * t * (1 - t);
    const double r = (1 - t) * (1 - t) * r0 + 2 * t * (1 - t) * pr + t * t * r1;
    const double c = (1 - t) * (1 - t) * c0 + 2 * t * (1 - t) * pc + t * t * c1;
    for (int y = int(r - w) - 1; y <= int(r + w) + 1; ++y)
      for (int x = int(c - w) - 1; x <= int(c + w) + 1; ++x)
        if (y >= 0 && y < bits.h && x >= 0 && x < bits.w && std::hypot(y + 0.5 - r, x + 0.5 - c) <= w / 2) bits.set(y, x);
  }
}

class Findslur : public VardenTest {
 protected:
  void TearDown() override {
    findslur_tidyup();
    pixerase_tidyup();
    VardenTest::TearDown();
  }
  // Sets the page up, with a five-line stave `spacing` apart of lines
  // `rows` thick (three rows centred on the line, or the line's row alone)
  // from row `stave` when it is not negative.
  void Prepare(PageBits& bits, int stave = -1, int spacing = kSpace, int rows = 3) {
    if (stave >= 0)
      for (int k = 0; k < 5; ++k)
        for (int d = rows == 1 ? 0 : -1; d <= (rows == 1 ? 0 : 1); ++d) bits.hline(stave + spacing * k + d, 40, 600);
    ASSERT_EQ(onebpp_tallowmerebmpsetup(bits.data(), bits.w, bits.h, 0), nullptr);
    if (stave >= 0) {
      stavelinemodel* m = newstavelinemodel();
      initlinemodelhiresposns(m);
      m->noflines = 5;
      m->left = 40;
      m->right = 600;
      m->spacing = spacing * 1024;
      m->thickness = 1024;
      for (int k = 0; k < 5; ++k)
        for (int c = 0; c < bits.w; ++c) m->rposns[k][c] = (stave + spacing * k) * 1024;
      keepnewstavelinemodel();
    }
    findscal_setdominant(spacing * 1024);
    findscal_setmaximum(spacing * 1024);
    lnheadpt_init();
  }
  // Labels the runs as the stave finisher does for the stave of Prepare at
  // `stave`: a run that is a line's three rows, or that starts or ends on
  // a line.
  static void LabelLines(int stave) {
    stafflinethickness = 3 * 1024;
    for (int i = 0; i < vertsegs_numberof(); ++i) {
      const vertseg* v = vertsegs_get(i);
      if (v->column < 40 || v->column >= 600) continue;
      for (int k = 0; k < 5; ++k) {
        const int top = stave + kSpace * k - 1, end = top + 3;
        if (v->top == top && v->end == end) vertsegs_setstaveflag(i);
        if (v->top == top && v->end > end) vertsegs_setstavetopflag(i);
        if (v->end == end && v->top < top) vertsegs_setstavebottomflag(i);
      }
    }
  }
  // The same for lines a single row thick, `spacing` apart from row
  // `stave`: a run that starts on or just above a line, or ends on or just
  // below one, meets it.
  static void LabelOneRowLines(int stave, int spacing) {
    stafflinethickness = 1024;
    for (int i = 0; i < vertsegs_numberof(); ++i) {
      const vertseg* v = vertsegs_get(i);
      if (v->column < 40 || v->column >= 600) continue;
      for (int k = 0; k < 5; ++k) {
        const int line = stave + spacing * k;
        const bool top = v->top >= line - 1 && v->top <= line, end = v->end >= line + 1 && v->end <= line + 2;
        if (top && end) vertsegs_setstaveflag(i);
        if (end) vertsegs_setstavebottomflag(i);
        if (top) vertsegs_setstavetopflag(i);
      }
    }
  }
};

TEST_F(Findslur, CostOfACurve) {
  findscal_setdominant(kSpace * 1024);  // B = 80, C = 30 columns
  auto curve = [](int n, auto middle) {
    std::vector<slurcolumn> cols(n);
    for (int k = 0; k < n; ++k) cols[k] = {middle(k) - 1, middle(k) + 1, 0};
    return cols;
  };
  auto arc = [](int n, double bulge) {
    return [=](int k) {
      const double x = (k - (n - 1) / 2.0) / ((n - 1) / 2.0);
      return int(std::lround(100 - bulge * (1 - x * x)));
    };
  };
  // Top + end 100 on the chord, 60 above it over 50 columns and 120 below
  // over 30: the smaller side costs 2,000 x 600 / 100.
  auto s = [](int k) { return k >= 10 && k < 60 ? 30 : (k >= 60 && k < 90 ? 60 : 50); };
  struct {
    const char* what;
    std::vector<slurcolumn> cols;
    int total, count, cost;
  } cases[] = {
      {"straight line", curve(200, [](int) { return 100; }), 400, 200, 3000},
      {"S curve", curve(100, s), 200, 100, 12000},
      {"tie under 150 %", curve(25, arc(25, 4)), 50, 25, 1023},
      {"tie of 150 %", curve(30, arc(30, 4)), 60, 30, 1023},
      {"between 150 % and 400 %", curve(50, arc(50, 6)), 100, 50, 767},
      {"longer than 400 %, one-sided", curve(120, arc(120, 12)), 240, 120, 0},
      {"thick for its length", curve(120, arc(120, 12)), 2400, 120, 167},
      {"nothing found", curve(1, [](int) { return 100; }), 0, 0, 3000},
  };
  for (auto& c : cases)
    EXPECT_EQ(findslur_cost(c.cols.data(), int(c.cols.size()), c.total, c.count), c.cost) << c.what;
}

TEST_F(Findslur, SlursAndTiesOnAPage) {
  struct {
    const char* what;
    int c0, c1, bulge, step, found, above;
  } cases[] = {
      {"slur above", 100, 260, 25, 0, 1, 1},
      {"slur below", 100, 260, -25, 0, 1, 0},
      {"tie", 100, 126, -4, 0, 1, 0},
      {"straight line", 100, 300, 0, 0, 0, 0},
      {"shorter than a spacing", 100, 118, 3, 0, 0, 0},
      {"two seeds growing into one curve", 100, 300, 25, 2, 1, 1},
      {"running off the page", 500, 760, 30, 0, 1, 1},
  };
  for (auto& c : cases) {
    TidyEngineFrame();
    findslur_tidyup();
    PageBits bits(kWidth, 400);
    Arc(bits, c.c0, c.c1, 200, c.bulge, c.step);
    Prepare(bits);
    findslur_find();
    ASSERT_EQ(findslur_count(), c.found) << c.what;
    if (c.found == 0) {
      EXPECT_EQ(lnheadpt_nofpoints(), 0) << c.what;
      continue;
    }
    int lr, lc, rr, rc;
    findslur_getleft(0, &lr, &lc);
    findslur_getright(0, &rr, &rc);
    EXPECT_LE(std::abs(lc - c.c0), kSpace / 2) << c.what;
    EXPECT_LE(std::abs(rc - std::min(c.c1, kWidth - 1)), kSpace / 2) << c.what;
    EXPECT_LE(std::abs(lr - 201), kSpace / 2) << c.what;
    EXPECT_EQ(findslur_getabovecentre(0), c.above) << c.what;
    EXPECT_LT(findslur_getcomparablecost(0), 1024) << c.what;
    EXPECT_EQ(findslur_getrposn(0, lc), lr) << c.what;
    const int h = int(std::hypot(rc - lc, rr - lr)) / 2;
    EXPECT_GE(findslur_getradius(0), 9 * h / 8 - 1) << c.what;
    EXPECT_LE(findslur_getradius(0), 8 * h) << c.what;
    EXPECT_EQ(lnheadpt_nofpoints(), 2) << c.what;
    if (std::string(c.what) == "tie") {
      EXPECT_EQ(findslur_getcomparablecost(0), 1023);
    }
  }
}

TEST_F(Findslur, ASlurOverAStaveLineJumpsItAndItsErasureSparesTheLine) {
  PageBits bits(kWidth, 500);
  Arc(bits, 100, 340, 350, 60);  // from under the last line up through three
  Prepare(bits, 260);
  findslur_find();
  ASSERT_EQ(findslur_count(), 1);
  int lc, lr, rc, rr;
  findslur_getleft(0, &lr, &lc);
  findslur_getright(0, &rr, &rc);
  EXPECT_LE(std::abs(lc - 100), kSpace / 2);
  EXPECT_LE(std::abs(rc - 340), kSpace / 2);
  int interpolated = 0;
  for (int c = lc; c <= rc; ++c) interpolated += findslur_getcolumn(0, c).interpolated;
  EXPECT_GT(interpolated, 0);

  erasureshape shape = {0, nullptr, 0, nullptr};
  findslur_makeerasureshape(0, &shape);
  EXPECT_EQ(shape.noftriangles, 0);
  int taken = 0;
  for (int k = 0; k < shape.nofcolruns; ++k) {
    const pixerase_colrun& r = shape.colruns[k];
    if (!findslur_getcolumn(0, r.column).interpolated) continue;
    ++taken;
    bool online = false;
    for (int l = 0; l < 5; ++l) online = online || (260 + kSpace * l >= r.firstrow && 260 + kSpace * l <= r.endrow);
    EXPECT_TRUE(online) << r.column;
  }
  EXPECT_GT(taken, 0);
  EXPECT_LT(taken, interpolated + 1);
  pixerase_eraseshape(shape.nofcolruns, shape.colruns, 0, nullptr);
  heapmem_free(&shape.colruns);
  // The lines stay away from the slur's crossings; the slur has gone.
  for (int l = 0; l < 5; ++l) {
    EXPECT_EQ(onebpp_blackinrow(260 + kSpace * l, 40, 100), 60) << l;
    EXPECT_EQ(onebpp_blackinrow(260 + kSpace * l, 360, 600), 240) << l;
  }
  EXPECT_EQ(onebpp_blackinrect(283, 100, 295, 341), 0);

  EXPECT_TRUE(FailsCheck([&] { findslur_getrposn(0, rc + 1); }));
  EXPECT_TRUE(FailsCheck([&] { findslur_getrposn(0, lc - 1); }));
  EXPECT_TRUE(FailsCheck([] { findslur_getradius(1); }));
  findslur_remove(0);
  int32_t* list = nullptr;
  EXPECT_EQ(lnheadpt_search(10, 0, 0, kWidth, 500, &list), 0);
  heapmem_free(&list);
}

TEST_F(Findslur, EndsThatTaperSteepenOrMeetAStaveLineAreFollowedToTheirTips) {
  // The stave's lines are on rows 100, 120, ..., 180, three pixels thick.
  struct {
    const char* what;
    double r0, c0, r1, c1, sag, thin, thick;
  } cases[] = {
      // A slur to a higher note: its right end climbs at about 60 degrees.
      {"steep end", 230, 200, 200, 250, -14, 2, 4.6},
      // Two pixels at the ends, five in the middle.
      {"tapered ends", 240, 150, 240, 300, -18, 2, 5},
      // From below the stave up through its last line, ending just above it.
      {"end past a line", 200, 200, 174, 250, -10, 2, 4.6},
      // Down across the last line into the space above it and back.
      {"crossing a line at a slant", 170, 200, 170, 330, -18, 2, 4.6},
      // A long flat tie from the space above the middle line, lying on
      // that line for about two spacings where it crosses it, thicker than
      // the line.
      {"along a line", 133, 150, 133, 450, -12, 4, 5},
  };
  for (auto& c : cases) {
    TidyEngineFrame();
    findslur_tidyup();
    PageBits bits(kWidth, 400);
    Curve(bits, c.r0, c.c0, c.r1, c.c1, c.sag, c.thin, c.thick);
    Prepare(bits, 100);
    LabelLines(100);
    findslur_find();
    ASSERT_EQ(findslur_count(), 1) << c.what;
    int lr, lc, rr, rc;
    findslur_getleft(0, &lr, &lc);
    findslur_getright(0, &rr, &rc);
    EXPECT_LE(std::hypot(lr - c.r0, lc - c.c0), kSpace / 2) << c.what << ": left " << lr << "," << lc;
    EXPECT_LE(std::hypot(rr - c.r1, rc - c.c1), kSpace / 2) << c.what << ": right " << rr << "," << rc;
    EXPECT_EQ(findslur_getabovecentre(0), c.sag > 0 ? 1 : 0) << c.what;
  }
}

TEST_F(Findslur, ACurvePieceOfASymbolIsNoSlur) {
  // A solid head of 26 x 18 pixels centred at (r, c).
  auto head = [](PageBits& bits, int r, int c) {
    for (int y = -9; y < 9; ++y)
      for (int x = -13; x < 13; ++x)
        if ((x + 0.5) * (x + 0.5) / 169 + (y + 0.5) * (y + 0.5) / 81 <= 1) bits.set(r + y, c + x);
  };
  // A stroke four pixels wide from (r0, c0) to (r1, c1), as a clef's or a
  // letter's.
  auto stroke = [](PageBits& bits, int r0, int c0, int r1, int c1) {
    for (int r = std::min(r0, r1); r <= std::max(r0, r1); ++r) {
      const int c = c0 + (c1 - c0) * (r - r0) / (r1 - r0);
      for (int x = c - 2; x < c + 2; ++x) bits.set(r, x);
    }
  };
  struct {
    const char* what;
    int found;
    void (*draw)(PageBits&, decltype(head)&, decltype(stroke)&);
  } cases[] = {
      {"free at both ends", 1, [](PageBits& b, auto&, auto&) { Curve(b, 240, 150, 240, 300, -18, 2, 5); }},
      {"a tie drawn up to its heads", 1,
       [](PageBits& b, auto& h, auto&) {
         Curve(b, 236, 160, 236, 220, -8, 2, 4);
         h(b, 232, 147);
         h(b, 232, 233);
       }},
      {"running on into a stroke", 0,
       [](PageBits& b, auto&, auto& s) {
         Curve(b, 240, 150, 240, 300, -18, 2, 5);
         s(b, 242, 300, 190, 315);
       }},
      {"ending on a thick stroke", 0,
       [](PageBits& b, auto&, auto&) {
         Curve(b, 240, 150, 240, 300, -18, 2, 5);
         for (int c = 300; c < 306; ++c) b.vline(c, 228, 246);
       }},
  };
  for (auto& c : cases) {
    TidyEngineFrame();
    findslur_tidyup();
    PageBits bits(kWidth, 400);
    c.draw(bits, head, stroke);
    Prepare(bits);
    findslur_find();
    EXPECT_EQ(findslur_count(), c.found) << c.what;
  }
}

TEST_F(Findslur, AThinEndGrownIntoAHeadIsDrawnBackToTheCurve) {
  // A slur under two pixels thick whose right end comes down steeply to
  // the side of a solid head of 26 x 18 pixels centred at (241, 199): the
  // growing end is taken on into the head's first columns, whose runs are
  // thicker than a tip. Drawn back to the curve, it is kept with its ends.
  PageBits bits(kWidth, 400);
  Curve(bits, 210, 100, 240, 185, 12, 1.5, 2.5);
  for (int y = -9; y < 9; ++y)
    for (int x = -13; x < 13; ++x)
      if ((x + 0.5) * (x + 0.5) / 169 + (y + 0.5) * (y + 0.5) / 81 <= 1) bits.set(241 + y, 199 + x);
  Prepare(bits);
  findslur_find();
  ASSERT_EQ(findslur_count(), 1);
  int lr, lc, rr, rc;
  findslur_getleft(0, &lr, &lc);
  findslur_getright(0, &rr, &rc);
  EXPECT_LE(std::hypot(lr - 210, lc - 100), kSpace / 2) << "left " << lr << "," << lc;
  EXPECT_LE(std::hypot(rr - 240, rc - 185), kSpace / 2) << "right " << rr << "," << rc;
  EXPECT_EQ(findslur_getabovecentre(0), 1);
}

TEST_F(Findslur, AFermataIsNoSlur) {
  // A round dot of radius 4 centred at (r, c).
  auto dot = [](PageBits& bits, int r, int c) {
    for (int y = -4; y < 4; ++y)
      for (int x = -4; x < 4; ++x)
        if ((x + 0.5) * (x + 0.5) + (y + 0.5) * (y + 0.5) <= 16) bits.set(r + y, c + x);
  };
  struct {
    const char* what;
    int found;
    void (*draw)(PageBits&, decltype(dot)&);
  } cases[] = {
      // Two spacings wide, its middle 12 rows above its ends.
      {"a fermata over the stave", 0,
       [](PageBits& b, auto& d) {
         Curve(b, 240, 150, 240, 190, 12, 2, 5);
         d(b, 237, 170);
       }},
      {"a fermata under it", 0,
       [](PageBits& b, auto& d) {
         Curve(b, 228, 150, 228, 190, -12, 2, 5);
         d(b, 231, 170);
       }},
      {"the arc alone", 1, [](PageBits& b, auto&) { Curve(b, 240, 150, 240, 190, 12, 2, 5); }},
      // A head of 26 x 18 pixels is no dot.
      {"a head under a short slur", 1,
       [](PageBits& b, auto&) {
         Curve(b, 240, 150, 240, 190, 12, 2, 5);
         for (int y = -9; y < 9; ++y)
           for (int x = -13; x < 13; ++x)
             if ((x + 0.5) * (x + 0.5) / 169 + (y + 0.5) * (y + 0.5) / 81 <= 1) b.set(247 + y, 170 + x);
       }},
      // A staccato under the middle of a slur of six spacings.
      {"a dot under a long slur", 1,
       [](PageBits& b, auto& d) {
         Curve(b, 240, 150, 240, 270, 18, 2, 5);
         d(b, 236, 210);
       }},
  };
  for (auto& c : cases) {
    TidyEngineFrame();
    findslur_tidyup();
    PageBits bits(kWidth, 400);
    c.draw(bits, dot);
    Prepare(bits);
    findslur_find();
    EXPECT_EQ(findslur_count(), c.found) << c.what;
  }
}

TEST_F(Findslur, ThinCurvesSaggingThroughOneRowLinesAreFound) {
  // A page as scanned coarsely: a spacing of 10 rows, lines one row thick
  // on rows 100, 110, ..., 140, curves one row thick at the ends and two
  // in the middle. Where a curve touches a line the line's run takes it in
  // and is labelled as line, as the stave finisher labels a run whose top
  // and end both lie within a row of the line's.
  constexpr int kThin = 10;
  struct {
    const char* what;
    double r0, c0, r1, c1, sag;
  } cases[] = {
      // A long slur sagging from the space above a line down through it:
      // the line's run takes its bottom in over a stretch, and where it
      // comes out the prediction from the other side is rows off.
      {"a slur sagging through a line", 122, 100, 128, 250, -8},
  };
  for (auto& c : cases) {
    TidyEngineFrame();
    findslur_tidyup();
    PageBits bits(kWidth, 400);
    Curve(bits, c.r0, c.c0, c.r1, c.c1, c.sag, 1, 2.3);
    Prepare(bits, 100, kThin, 1);
    LabelOneRowLines(100, kThin);
    findslur_find();
    ASSERT_EQ(findslur_count(), 1) << c.what;
    int lr, lc, rr, rc;
    findslur_getleft(0, &lr, &lc);
    findslur_getright(0, &rr, &rc);
    EXPECT_LE(std::hypot(lr - c.r0, lc - c.c0), kThin / 2) << c.what << ": left " << lr << "," << lc;
    EXPECT_LE(std::hypot(rr - c.r1, rc - c.c1), kThin / 2) << c.what << ": right " << rr << "," << rc;
    EXPECT_EQ(findslur_getabovecentre(0), 0) << c.what;
  }
}

TEST_F(Findslur, ATieLyingInALineIsFoundAfterTheStavesFirstNoteOnly) {
  // A tie a spacing and a half long whose bottom lies in the middle line
  // of one-row lines a spacing of 10 apart (the stave from column 40): the
  // line's runs are no seed segments, so the seeds on either side of it
  // are shorter than a spacing. Such a short seed is grown only where the
  // stave's notes have begun: past the middle of the first head found on
  // it, or 14 spacings in when none is found before. Before that lie the
  // clef, the key and the time signature, whose curved strokes lie along
  // the lines again and again.
  constexpr int kThin = 10;
  struct {
    const char* what;
    int tie;   // the tie's left column
    int head;  // the left column of the one head found on the stave, or -1
    int cost;  // that head's distance from its references
    int found;
  } cases[] = {
      {"after the first head", 100, 85, 0, 1},
      {"before the first head, where the clef and key are", 100, 145, 0, 0},
      {"before a head more likely false than true", 100, 85, 1000000, 0},
      {"near the stave's start, no head found", 120, -1, 0, 0},
      {"past the room of a clef, a key and a time, no head found", 200, -1, 0, 1},
  };
  for (auto& c : cases) {
    TidyEngineFrame();
    findslur_tidyup();
    PageBits bits(kWidth, 400);
    Curve(bits, 117, c.tie, 117, c.tie + 16, -3, 1, 2.3);
    Prepare(bits, 100, kThin, 1);
    LabelOneRowLines(100, kThin);
    if (c.head >= 0) findhead_storehead(FINDHEAD_SOLID, c.head, c.head + 13, 125, c.cost);
    findslur_find();
    ASSERT_EQ(findslur_count(), c.found) << c.what;
    if (c.found == 0) continue;
    int lr, lc, rr, rc;
    findslur_getleft(0, &lr, &lc);
    findslur_getright(0, &rr, &rc);
    EXPECT_LE(std::hypot(lr - 117, lc - c.tie), kThin / 2) << c.what << ": left " << lr << "," << lc;
    EXPECT_LE(std::hypot(rr - 117, rc - c.tie - 16), kThin / 2) << c.what << ": right " << rr << "," << rc;
    EXPECT_EQ(findslur_getabovecentre(0), 0) << c.what;
  }
}

TEST_F(Findslur, ASlurOverABeamStopsAtTheBeam) {
  // The beam is wider than a gap can be jumped: what is found lies on the
  // slur on either side of it, and the beam itself is no slur.
  PageBits bits(kWidth, 400);
  Arc(bits, 100, 300, 200, 25);
  for (int r = 170; r < 180; ++r) bits.hline(r, 170, 230);
  Prepare(bits);
  findslur_find();
  ASSERT_LE(findslur_count(), 2);
  for (int i = 0; i < findslur_count(); ++i) {
    int lr, lc, rr, rc;
    findslur_getleft(i, &lr, &lc);
    findslur_getright(i, &rr, &rc);
    EXPECT_TRUE(rc <= 180 || lc >= 220) << lc << "-" << rc;
    EXPECT_GE(lc, 95);
    EXPECT_LE(rc, 305);
  }
}

TEST_F(Findslur, APageOfStavesOnlyHasNoSlurs) {
  PageBits bits(kWidth, 500);
  Prepare(bits, 100);
  findslur_find();
  EXPECT_EQ(findslur_count(), 0);
  findslur_find();  // again
  EXPECT_EQ(findslur_count(), 0);
}

}  // namespace
