// The stave finder's stages one by one: bare line pieces, line sets and
// gap costs, model refinement, choosing the staves and the final weeding.
#include <climits>
#include <vector>

#include "Code/Varden/Findscal.h"
#include "Code/Varden/Findskew.h"
#include "Code/Varden/Findstav.h"
#include "Code/Varden/Onebpp.h"
#include "VardenFixture.h"

namespace {

class FindstavStages : public VardenTest {
 protected:
  void SetUp() override {
    VardenTest::SetUp();
    findscal_setdominant(0);
    findskew_updateskew(0);
  }
  void Set(const PageBits& p) { ASSERT_EQ(onebpp_tallowmerebmpsetup(p.data(), p.w, p.h, 0), nullptr); }
  // Five lines of thickness t, `gap` apart, from row `top`, over [c0, c1).
  static void Lines(PageBits& p, int top, int gap, int t, int c0, int c1, int n = 5) {
    for (int k = 0; k < n; ++k)
      for (int r = top + k * gap; r < top + k * gap + t; ++r) p.hline(r, c0, c1);
  }
  // A model whose lines lie at the given rows (1/1024 px) everywhere.
  static stavelinemodel* Model(std::vector<int> rows, int left, int right, int spacing) {
    stavelinemodel* m = newstavelinemodel();
    initlinemodelhiresposns(m);
    m->noflines = static_cast<int>(rows.size());
    m->left = left;
    m->right = right;
    m->spacing = spacing;
    m->thickness = 2048;
    m->edgestddev = 1024;
    for (size_t k = 0; k < rows.size(); ++k)
      for (int c = 0; c < onebpp_getwidth(); ++c) m->rposns[k][c] = rows[k];
    keepnewstavelinemodel();
    return &stavelinemodels[findstav_nofstaves() - 1];
  }
};

int g_calls = 0;
int g_stopat = 0;
int Count(int) { return ++g_calls != g_stopat; }

TEST_F(FindstavStages, ThicknessOfTwoPixelLines) {
  PageBits p(600, 300);
  Lines(p, 50, 20, 2, 10, 590);
  Lines(p, 200, 20, 2, 10, 590, 2);
  Set(p);
  g_calls = 0;
  g_stopat = -1;
  EXPECT_EQ(findstav_lookatbareparts(Count), 0);
  EXPECT_EQ(g_calls, 11);
  EXPECT_EQ(findstav_stafflinethickness(), 2048);
  EXPECT_EQ(stafflinethicknessstddev, 512);  // no spread, raised to half a pixel
  EXPECT_EQ(findskew_getskew(), 0);
}

TEST_F(FindstavStages, ACancelBeforeTheFirstStepTouchesNothing) {
  PageBits p(300, 100);
  Lines(p, 10, 10, 2, 10, 290);
  Set(p);
  stafflinethickness = 777;
  g_calls = 0;
  g_stopat = 1;
  EXPECT_EQ(findstav_lookatbareparts(Count), 1);
  EXPECT_EQ(stafflinethickness, 777);
  g_calls = 0;
  g_stopat = 5;  // after step 4
  EXPECT_EQ(findstav_lookatbareparts(Count), 1);
  EXPECT_EQ(stafflinethickness, 2048);
}

TEST_F(FindstavStages, OnlyPiecesOfMoreThanFourColumnsCount) {
  struct {
    int columns, rise;
    int thickness;
  } cases[] = {{4, 0, 0}, {5, 1, 2048}, {5, 0, 2048}, {30, 0, 2048}};
  for (const auto& c : cases) {
    PageBits p(100, 40);
    for (int x = 0; x < c.columns; ++x) p.vline(10 + x, 10 + (x >= c.columns / 2 ? c.rise : 0), 12 + (x >= c.columns / 2 ? c.rise : 0));
    Set(p);
    findstav_lookatbareparts(nullptr);
    EXPECT_EQ(findstav_stafflinethickness(), c.thickness) << c.columns << " columns";
    findstav_tidyup();
    TidyEngineFrame();
  }
}

TEST_F(FindstavStages, SkewOfSlopedLines) {
  // Lines falling one row every 64 columns: 16 / 1024 rows per column.
  PageBits p(1100, 200);
  for (int k = 0; k < 5; ++k)
    for (int x = 20; x < 1080; ++x) p.vline(x, 40 + 20 * k + x / 64, 42 + 20 * k + x / 64);
  Set(p);
  findstav_lookatbareparts(nullptr);
  EXPECT_NEAR(findskew_getskew(), 16, 1);
}

TEST_F(FindstavStages, LongLinesOfAPageTurnedByThreeDegrees) {
  // A fall of one row every 19 columns (3 degrees) over 1,500 columns.
  PageBits p(1600, 300);
  for (int k = 0; k < 5; ++k)
    for (int x = 20; x < 1520; ++x) p.vline(x, 40 + 20 * k + x / 19, 42 + 20 * k + x / 19);
  Set(p);
  findstav_lookatbareparts(nullptr);
  EXPECT_EQ(findstav_stafflinethickness(), 2048);
  EXPECT_NEAR(findskew_getskew(), 1024 / 19, 1);
}

TEST_F(FindstavStages, EvenlySpacedLineSets) {
  // Doubled centres 0, 40, 86, 120, 160 (shifted by 200): a residual of 2.4.
  const int32_t runs[5][2] = {{99, 101}, {119, 121}, {142, 144}, {159, 161}, {179, 181}};
  EXPECT_EQ(svelementisok(10, runs, 5, 40), 1);  // limit 2.83
  EXPECT_EQ(svelementisok(10, runs, 5, 30), 0);  // limit 2.12
  // Line sets of two to four lines wider than four dominant spacings.
  const int32_t even[3][2] = {{99, 101}, {119, 121}, {139, 141}};
  dominant56spacing = 10240;
  EXPECT_EQ(svelementisok(10, even, 3, 40), 1);
  EXPECT_EQ(svelementisok(10, even, 3, 42), 0);
  EXPECT_EQ(svelementisok(10, even, 1, 42), 1);
}

TEST_F(FindstavStages, RunsOnKnownStavesAreNotLineSets) {
  PageBits p(300, 300);
  p.set(1, 1);
  Set(p);
  Model({100 * 1024, 120 * 1024, 140 * 1024, 160 * 1024, 180 * 1024}, 0, 300, 20480);
  const int32_t onstave[1][2] = {{119, 122}};
  const int32_t below[1][2] = {{229, 231}};
  EXPECT_EQ(svelementisok(50, onstave, 1, 20), 0);
  EXPECT_EQ(svelementisok(50, below, 1, 20), 1);
  int s, k;
  findstavelinenearvseg(139, 141, 50, 0, &s, &k);
  EXPECT_EQ(s, 0);
  EXPECT_EQ(k, 2);
}

TEST_F(FindstavStages, GapCosts) {
  svelement l{}, r{};
  l.count = r.count = 5;
  l.column = 100;
  r.column = 140;
  for (int k = 0; k < 5; ++k) {
    l.lines[k][0] = r.lines[k][0] = 100 + 20 * k;
    l.lines[k][1] = r.lines[k][1] = 102 + 20 * k;
  }
  struct {
    bool lines;
    int sum;
  } cases[] = {{true, 40 * 15}, {false, 40 * 300}};
  for (const auto& c : cases) {
    PageBits p(400, 300);
    p.set(5, 5);
    if (c.lines) Lines(p, 100, 20, 2, 0, 400);
    Set(p);
    EXPECT_EQ(findstav_gapcolumnsum(&l, &r), c.sum);
    EXPECT_EQ(findstav_gapcost(&l, &r, 1024), c.sum);  // lines agree: m = 0
    TidyEngineFrame();
  }
  // Overlapping columns are never joined.
  svelement before = r;
  before.column = 90;
  EXPECT_EQ(findstav_gapcost(&l, &before, 1024), 163840);
  // Lines that disagree cost their disagreement alone once it is large.
  svelement off = r;
  for (int k = 0; k < 5; ++k) off.lines[k][0] += 10, off.lines[k][1] += 10;
  EXPECT_EQ(findstav_gapcost(&l, &off, 1024), 20 * 1024);
}

TEST_F(FindstavStages, IncrementalLineAcrossAGap) {
  struct {
    int a, x0, c, x1;
  } cases[] = {{197, 0, 217, 40}, {198, 0, 178, 40}, {101, 10, 101, 30}, {40, 0, 120, 20}};
  for (const auto& c : cases) {
    std::vector<int32_t> rows(size_t(c.x1 - c.x0));
    horizbresenham(c.a, c.x0, c.c, c.x1, rows.data());
    EXPECT_EQ(rows.front(), c.a / 2);
    for (size_t i = 1; i < rows.size(); ++i) EXPECT_LE(std::abs(rows[i] - rows[i - 1]), 1);
    int end = c.c / 2;
    EXPECT_LE(std::abs(rows.back() - end), std::max(1, std::abs(c.c - c.a) / 2 - (c.x1 - c.x0) + 1));
  }
}

TEST_F(FindstavStages, SpacingsOfModels) {
  PageBits p(400, 300);
  p.set(1, 1);
  Set(p);
  stavelinemodel* five = Model({40960, 61440, 81920, 102400, 122880}, 10, 390, 0);
  stavelinemodel* one = Model({200 * 1024}, 10, 390, 0);
  fillinscaleofslms(5);
  EXPECT_EQ(five->spacing, 20480);
  fillinscaleofslms(1);
  EXPECT_EQ(one->spacing, 20480);  // (20 px prior + 20 px) / 2
  five->spacing = 30720;
  fillinscaleofslms(1);
  EXPECT_EQ(one->spacing, 25600);
}

TEST_F(FindstavStages, SmoothingKeepsStraightLinesAndMovesRWithKeptEnds) {
  PageBits p(800, 300);
  Lines(p, 100, 20, 2, 100, 700);
  Set(p);
  stavelinemodel* m = Model({101 * 1024, 121 * 1024, 141 * 1024, 161 * 1024, 181 * 1024}, 100, 700, 20480);
  int outside = m->rposns[0][50];
  findskewsmoothslmodel(m, 1, 0.5);
  EXPECT_EQ(m->left, 100);
  EXPECT_EQ(m->right, 698);  // each end search moves R one column left
  EXPECT_EQ(m->rposns[0][50], outside);
  for (int c = 100; c < 700; c += 50) EXPECT_EQ(m->rposns[2][c], 141 * 1024) << c;
  EXPECT_EQ(m->skew, 0);

  // Free ends find where the lines stop.
  m->left = 300;
  m->right = 500;
  findskewsmoothslmodel(m, 0, 2.0);
  EXPECT_LT(m->left, 300);
  EXPECT_GT(m->right, 500);
}

TEST_F(FindstavStages, FreeEndsFollowABowedStaveOutwards) {
  // Lines sagging 10 px in the middle of [100, 1100); the model knows them
  // over [300, 900) only. Beyond its ends the lines must go on from their
  // end rows, not jump back to the straight fit, for the ends to move out.
  PageBits p(1200, 300);
  auto sag = [](int x) { double u = (x - 600) / 500.0; return 10 * (1 - u * u); };
  for (int x = 100; x < 1100; ++x)
    for (int k = 0; k < 5; ++k) {
      int top = int(100 + 20 * k + sag(x));
      p.vline(x, top, top + 2);
    }
  Set(p);
  stavelinemodel* m = Model({0, 0, 0, 0, 0}, 300, 900, 20480);
  for (int c = 0; c < 1200; ++c)
    for (int k = 0; k < 5; ++k) m->rposns[k][c] = (c >= 300 && c < 900) ? int((101 + 20 * k + int(sag(c))) * 1024) : -1;
  findskewsmoothslmodel(m, 0, 2.0);
  EXPECT_GT(m->right, 920);
  EXPECT_LT(m->left, 280);
  EXPECT_NEAR(m->rposns[2][m->right - 1] / 1024.0, 141 + int(sag(m->right - 1)), 2.5);
}

TEST_F(FindstavStages, AModelOfNoWidthKeepsItsPositionsAndEnds) {
  PageBits p(400, 300);
  Lines(p, 100, 20, 2, 100, 300);
  Set(p);
  for (int width : {0, -3}) {
    stavelinemodel* m = Model({101 * 1024, 121 * 1024, 141 * 1024, 161 * 1024, 181 * 1024}, 200, 200 + width, 20480);
    findskewsmoothslmodel(m, 0, 2.0);
    EXPECT_EQ(m->left, 200);
    EXPECT_EQ(m->right, 200 + width);
    rposniteration(8, 0, 5, 2.0);
    EXPECT_EQ(m->left, 200);
    EXPECT_EQ(m->right, 200 + width);
    EXPECT_EQ(m->spacing, 20480);
    EXPECT_EQ(m->rposns[1][200], 121 * 1024);
    findstav_tidyup();
  }
}

TEST_F(FindstavStages, RefinementFollowsTheSegments) {
  PageBits p(900, 300);
  for (int x = 50; x < 850; ++x)
    for (int k = 0; k < 5; ++k) p.vline(x, 100 + 20 * k + x / 200, 102 + 20 * k + x / 200);
  Set(p);
  stafflinethickness = 2048;
  stafflinethicknessstddev = 512;
  // Start two rows off, over the middle of the stave.
  stavelinemodel* m = Model({103 * 1024, 123 * 1024, 143 * 1024, 163 * 1024, 183 * 1024}, 150, 750, 20480);
  findstav_refinemodels(5);
  EXPECT_EQ(m->toolittlesupport, 0);
  EXPECT_NEAR(m->spacing, 20480, 100);
  EXPECT_NEAR(m->skew, 5, 1);  // one row every 200 columns
  for (int c = 200; c < 700; c += 100) EXPECT_NEAR(m->rposns[0][c] / 1024.0, 101 + c / 200, 0.6) << c;
  EXPECT_LT(m->left, 100);
  EXPECT_GT(m->right, 800);
}

TEST_F(FindstavStages, ExtendingLinesToTheEnds) {
  PageBits p(200, 100);
  p.set(1, 1);
  Set(p);
  stavelinemodel* m = newstavelinemodel();
  initlinemodelhiresposns(m);
  m->noflines = 1;
  m->left = 20;
  m->right = 60;
  m->skew = 100;
  m->rposns[0][30] = 50000;
  m->rposns[0][40] = 51000;
  extendrposnstoends(m);
  EXPECT_EQ(m->rposns[0][20], 49000);
  EXPECT_EQ(m->rposns[0][59], 52900);
  EXPECT_EQ(m->rposns[0][35], -1);  // between known columns: not this operation's work
  EXPECT_EQ(m->rposns[0][60], -1);
  keepnewstavelinemodel();
}

TEST_F(FindstavStages, DominantSpacing) {
  PageBits p(200, 100);
  p.set(1, 1);
  Set(p);
  for (int i = 0; i < 10; ++i) Model({1024, 2048, 3072, 4096, 5120}, 0, 200, 20480);
  EXPECT_EQ(finddominantspacing(), 20485);
  EXPECT_EQ(findmaximumspacing(), 20480);
  // Only staves beyond the five-line histogram: the 25-pixel prior.
  findstav_tidyup();
  Model({1024, 2048, 3072, 4096, 5120}, 0, 200, 60 * 1024);
  EXPECT_EQ(finddominantspacing(), 25600);
}

TEST_F(FindstavStages, Overlaps) {
  PageBits p(800, 400);
  p.set(1, 1);
  Set(p);
  // Two five-line models at one place and of equal quality: the upper goes.
  Model({100 * 1024, 120 * 1024, 140 * 1024, 160 * 1024, 180 * 1024}, 0, 800, 20480)->quality = 300;
  Model({100 * 1024, 120 * 1024, 140 * 1024, 160 * 1024, 180 * 1024}, 0, 800, 20480)->quality = 300;
  stavelinemodels[1].systemnum = 7;  // marks the lower one
  EXPECT_EQ(weedoutanoverlap(), 1);
  ASSERT_EQ(findstav_nofstaves(), 1);
  EXPECT_EQ(findstav_systemnum(0), 7);
  findstav_tidyup();
  // A four-line model just above a five-line one, side by side, conflicts
  // for their line counts differ; two five-line models there do not.
  Model({20 * 1024, 40 * 1024, 60 * 1024, 80 * 1024}, 0, 300, 20480)->quality = 100;
  Model({110 * 1024, 130 * 1024, 150 * 1024, 170 * 1024, 190 * 1024}, 400, 800, 20480)->quality = 200;
  EXPECT_EQ(weedoutanoverlap(), 1);
  ASSERT_EQ(findstav_nofstaves(), 1);
  EXPECT_EQ(findstav_noflines(0), 5);
  Model({210 * 1024, 230 * 1024, 250 * 1024, 270 * 1024, 290 * 1024}, 0, 300, 20480);
  EXPECT_EQ(weedoutanoverlap(), 0);
}

TEST_F(FindstavStages, ShortAndWeakStavesAreDropped) {
  // Five-line staves of 20 px spacing: 24 and 26 spacings long, one whose
  // middle line is black in 74 % of its columns and one in 80 %.
  PageBits p(1400, 800);
  Lines(p, 50, 20, 2, 100, 100 + 24 * 20);
  Lines(p, 200, 20, 2, 100, 100 + 26 * 20);
  Lines(p, 350, 20, 2, 100, 1300);
  Lines(p, 500, 20, 2, 100, 1300);
  PageBits q = p;
  // Clear 26 % and 20 % of the middle lines.
  for (int r = 390; r < 392; ++r)
    for (int c = 100; c < 100 + 312; ++c) q.bits[size_t(r) * q.words + c / 32] &= ~(1u << (c % 32));
  for (int r = 540; r < 542; ++r)
    for (int c = 100; c < 100 + 240; ++c) q.bits[size_t(r) * q.words + c / 32] &= ~(1u << (c % 32));
  Set(q);
  auto rows = [](int top) {
    std::vector<int> v;
    for (int k = 0; k < 5; ++k) v.push_back((top + 20 * k) * 1024 + 512);
    return v;
  };
  Model(rows(50), 100, 100 + 24 * 20, 20480);
  Model(rows(200), 100, 100 + 26 * 20, 20480);
  Model(rows(350), 100, 1300, 20480);
  Model(rows(500), 100, 1300, 20480);
  weedoutbadstavesandoverlaps();
  ASSERT_EQ(findstav_nofstaves(), 3);
  EXPECT_EQ(findstav_toplineposn(0, 300), 201);
  findscal_setdominant(20480);
  finalweedoutofbadstaves();
  ASSERT_EQ(findstav_nofstaves(), 2);
  EXPECT_EQ(findstav_toplineposn(0, 300), 201);  // 26 spacings: a penalty of 28 only
  EXPECT_EQ(findstav_toplineposn(1, 300), 501);
}

TEST_F(FindstavStages, OneLineStavesNeedAStaveWhoseEndsAgree) {
  PageBits p(1400, 600);
  Lines(p, 50, 20, 2, 100, 1300);
  p.hline(300, 100, 1300);
  p.hline(301, 100, 1300);
  p.hline(450, 500, 1300);
  p.hline(451, 500, 1300);
  Set(p);
  findscal_setdominant(20480);
  std::vector<int> five;
  for (int k = 0; k < 5; ++k) five.push_back((50 + 20 * k) * 1024 + 512);
  Model(five, 100, 1300, 20480);
  Model({300 * 1024 + 512}, 100, 1300, 20480);
  Model({450 * 1024 + 512}, 500, 1300, 20480);
  finalweedoutofbadstaves();
  ASSERT_EQ(findstav_nofstaves(), 2);
  EXPECT_EQ(findstav_noflines(1), 1);
  EXPECT_EQ(findstav_toplineposn(1, 700), 301);
  EXPECT_EQ(stavelinemodels[1].endsagreeing, 1);
}

}  // namespace
