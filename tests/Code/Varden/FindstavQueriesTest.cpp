// The stave-line model table, the stave queries, the page scale and skew.
#include <climits>
#include <vector>

#include "Code/Varden/Findscal.h"
#include "Code/Varden/Findskew.h"
#include "Code/Varden/Findstav.h"
#include "Code/Varden/Onebpp.h"
#include "VardenFixture.h"

namespace {

// Builds stave tables by hand, so that queries can be checked against rows known exactly, without
// running the finder. Each test first sets up a page with Page, since the models are made for the
// page set up at the time, then adds models with Stave, whose return value is the index the
// queries take. The table, the page scale and the skew are shared state outside the fixture
// object, so the order of calls within a test matters.
class FindstavQueries : public VardenTest {
 protected:
  // A page of the given size with one black pixel, so that it is accepted.
  void Page(int w, int h) {
    PageBits bits(w, h);
    bits.set(1, 1);
    ASSERT_EQ(onebpp_tallowmerebmpsetup(bits.data(), w, h, 0), nullptr);
  }
  // A model with lines at the given rows everywhere in [left, right).
  int Stave(std::vector<int> rows, int left, int right, int system = 0, int spacing = -1) {
    stavelinemodel* m = newstavelinemodel();
    initlinemodelhiresposns(m);
    m->noflines = static_cast<int>(rows.size());
    m->left = left;
    m->right = right;
    m->systemnum = system;
    // A negative spacing means that it is taken from the first two rows: 100 and 110 give 10 *
    // 1024 = 10240. A single line has no gap to measure and gets 20480, which is 20 px.
    m->spacing = spacing >= 0 ? spacing : (rows.size() > 1 ? (rows[1] - rows[0]) * 1024 : 20480);
    for (size_t k = 0; k < rows.size(); ++k)
      for (int c = left; c < right; ++c) m->rposns[k][c] = rows[k] * 1024;
    keepnewstavelinemodel();
    // The model joins the count only when it is kept, so its index is the new count less one.
    return findstav_nofstaves() - 1;
  }
};

TEST_F(FindstavQueries, PitchPositionsOfAFiveLineStave) {
  Page(400, 300);
  int s = Stave({100, 110, 120, 130, 140}, 10, 300);
  ASSERT_EQ(findstav_spacingforstave(s), 10240);
  // The middle line, row 120, is pitch 0, and one pitch step is half the spacing, 5 px, counted
  // downwards. Pitch -6 is thus 120 - 30 = row 90, or 92160 in 1/1024 px.
  struct {
    int p, rposn;
  } rows[] = {{4, 143360}, {-1, 117760}, {-6, 92160}, {7, 158720}, {-4, 102400}, {0, 122880}};
  for (auto r : rows) EXPECT_EQ(findstav_rposnofpitch(s, r.p, 50), r.rposn) << "p " << r.p;

  // The rest is the row less the row of the chosen pitch: 117 is nearest to pitch -1 at row 115,
  // leaving 2, and 139 is nearest to pitch 4 at row 140, leaving -1.
  struct {
    int row, pitch, rest;
  } near[] = {{117, -1, 2}, {160, 8, 0}, {100, -4, 0}, {90, -6, 0}, {88, -6, -2}, {139, 4, -1}};
  for (auto n : near) {
    int stave = -1, pitch = 0, rest = 0;
    findstav_nearestpitchposn(n.row, 50, s, &stave, &pitch, &rest);
    EXPECT_EQ(stave, s);
    EXPECT_EQ(pitch, n.pitch) << "row " << n.row;
    EXPECT_EQ(rest, n.rest) << "row " << n.row;
    EXPECT_EQ(findstav_nearestnoteposn(n.row, 50, s), n.pitch);
  }
}

TEST_F(FindstavQueries, PitchPositionNumbering) {
  // Five-line staves count from the middle line, the other sizes from the top line. Lines are two
  // steps apart, so six lines end at 0 + 2 * 5 = 10.
  struct {
    int n, top, bottom, min, max;
  } rows[] = {{5, -4, 4, -15, 15}, {1, 0, 0, -1, 1}, {3, 0, 4, -1, 5}, {6, 0, 10, -1, 11}};
  for (auto r : rows) {
    EXPECT_EQ(findstav_topstavelinepp(r.n), r.top);
    EXPECT_EQ(findstav_botstavelinepp(r.n), r.bottom);
    EXPECT_EQ(findstav_abovestavepp(r.n), r.top - 1);
    EXPECT_EQ(findstav_belowstavepp(r.n), r.bottom + 1);
    EXPECT_EQ(findstav_minimumpp(r.n), r.min);
    EXPECT_EQ(findstav_maximumpp(r.n), r.max);
  }
}

TEST_F(FindstavQueries, RowsMiddlesAndNearestStaves) {
  Page(400, 400);
  int four = Stave({50, 60, 70, 81}, 20, 200);
  int one = Stave({150}, 20, 200);
  int five = Stave({250, 260, 270, 280, 290}, 20, 200);
  EXPECT_EQ(findstav_middleposn(four, 30), 65);
  EXPECT_EQ(findstav_middleposn(one, 30), 150);
  EXPECT_EQ(findstav_middleposn(five, 30), 270);
  // Beyond the right end the row at right - 1 is given.
  stavelinemodels[five].rposns[0][199] = 253 * 1024 + 600;
  // The stored value is about 253.6 px, so 254 shows that rows are rounded, not cut off.
  EXPECT_EQ(findstav_lineposn(five, 0, 399), 254);
  EXPECT_EQ(findstav_lineposn(five, 0, 0), 250);
  EXPECT_EQ(findstav_toplineposn(five, 30), 250);
  EXPECT_EQ(findstav_botlineposn(four, 30), 81);

  EXPECT_EQ(findstav_staveabove(10, 30), -1);
  EXPECT_EQ(findstav_staveabove(151, 30), one);
  EXPECT_EQ(findstav_neareststave(10, 30), 0);
  // Distances run to the stave middles: row 100 is 35 from 65 and 50 from 150, while row 108 is 43
  // and 42 away, which tips it to the next stave.
  EXPECT_EQ(findstav_neareststave(100, 30), four);
  EXPECT_EQ(findstav_neareststave(108, 30), one);
  // Exactly between the middles (65 and 150 are 85 apart): the lower one.
  EXPECT_EQ(findstav_neareststave(210, 30), five);
  EXPECT_EQ(findstav_neareststave(390, 30), five);
  EXPECT_EQ(findscal_forposnpercent(108, 30, 50), 10);  // half of one line's 20 px prior
}

TEST_F(FindstavQueries, Systems) {
  Page(400, 600);
  Stave({50, 60, 70, 80, 90}, 20, 300, 0);
  Stave({150, 160, 170, 180, 190}, 25, 305, 0);
  Stave({350, 360, 370, 380, 390}, 30, 310, 1);
  EXPECT_EQ(findstav_nofsystems(), 2);
  EXPECT_EQ(findstav_systemsize(0), 2);
  EXPECT_EQ(findstav_systemsize(1), 1);
  EXPECT_EQ(findstav_staveinsystemnum(1), 1);
  EXPECT_EQ(findstav_staveinsystemnum(2), 0);
  EXPECT_EQ(findstav_stavefromsys(1, 0), 2);
  EXPECT_EQ(findstav_stavefromsys(7, 2), 3 + 2);  // no such system: the count + k
  geometry_point c[4];
  findstav_systemposition(0, c);
  // The corners come as top left, bottom left, top right, bottom right. Each takes its column from
  // the stave it lies on, so the two left corners differ, 20 and 25.
  EXPECT_EQ(c[0].row, 50);
  EXPECT_EQ(c[0].column, 20);
  EXPECT_EQ(c[1].row, 190);
  EXPECT_EQ(c[1].column, 25);
  EXPECT_EQ(c[2].row, 50);
  EXPECT_EQ(c[2].column, 300);  // reported unclamped
  EXPECT_EQ(c[3].column, 305);
  findstav_staveposition(0, 1, c);
  EXPECT_EQ(c[0].row, 150);
  EXPECT_EQ(c[1].row, 190);
  EXPECT_TRUE(FailsCheck([] { findstav_systemsize(5); }));
}

TEST_F(FindstavQueries, BrokenPreconditionsAreFailedChecks) {
  Page(200, 200);
  EXPECT_TRUE(FailsCheck([] { findstav_nofsystems(); }));
  EXPECT_TRUE(FailsCheck([] { findstav_noflines(0); }));
  int s = Stave({50, 60, 70}, 10, 150);
  EXPECT_EQ(findstav_noflines(s), 3);
  EXPECT_TRUE(FailsCheck([] { findstav_spacingforstave(1); }));
  EXPECT_TRUE(FailsCheck([] { findstav_leftposn(-1); }));
  EXPECT_TRUE(FailsCheck([s] { findstav_lineposn(s, 3, 20); }));
}

TEST_F(FindstavQueries, TableOperations) {
  Page(64, 64);
  // Gaps filled by interpolation; columns after the last known one stay -1.
  stavelinemodel* m = newstavelinemodel();
  initlinemodelhiresposns(m);
  m->noflines = 1;
  m->rposns[0][5] = 1000;
  m->rposns[0][9] = 2000;
  m->rposns[0][10] = 2100;
  fillingapsinrposns(m);
  std::vector<int> got(m->rposns[0], m->rposns[0] + 13);
  // Between columns 5 and 9 the value rises by 1000 over four columns, 250 for each.
  EXPECT_EQ(got, (std::vector<int>{-1, -1, -1, -1, -1, 1000, 1250, 1500, 1750, 2000, 2100, -1, -1}));
  keepnewstavelinemodel();

  // The finder keeps at most 389 models; the last is made and dropped.
  while (findstav_nofstaves() < FINDSTAV_MAXFOUND) Stave({10 + findstav_nofstaves() % 40}, 0, 64);
  newstavelinemodel();
  keepnewstavelinemodel();
  EXPECT_EQ(findstav_nofstaves(), FINDSTAV_MAXFOUND);
  // This record lies one past the last counted index, and its row pointer must be null once it is
  // dropped.
  EXPECT_EQ(stavelinemodels[FINDSTAV_MAXFOUND].rposns[0], nullptr);

  // Removing moves the later models up and clears the freed record.
  int before = stavelinemodels[2].rposns[0][0];
  removestavemodel(1);
  EXPECT_EQ(findstav_nofstaves(), FINDSTAV_MAXFOUND - 1);
  EXPECT_EQ(stavelinemodels[1].rposns[0][0], before);
  EXPECT_EQ(stavelinemodels[FINDSTAV_MAXFOUND - 1].noflines, 0);
  findstav_tidyup();
  EXPECT_EQ(findstav_nofstaves(), 0);
  EXPECT_EQ(findstav_stafflinethickness(), 0);
}

TEST_F(FindstavQueries, PercentagesOfTheSpacing) {
  findscal_setdominant(20480);
  struct {
    int p, px;
  } rows[] = {{100, 20}, {33, 7}, {-33, -7}, {0, 0}, {50, 10}, {-250, -50}, {-251, -50}, {-253, -51}, {12, 2}};
  // Results go to the nearest pixel, alike on both sides of zero: 33 % of 20 px is 6.6, so 7, and
  // -253 % is -50.6, so -51.
  for (auto r : rows) EXPECT_EQ(findscal_percent(r.p), r.px) << r.p;
  // The percentage itself is in 1/1024 here: 71680 is 70 %, and 70 % of 25000 is 17500.
  EXPECT_EQ(findscal_percentof(25000, 71680), 17500);
  EXPECT_EQ(findscal_percentof(-25000, 71680), -17500);
  EXPECT_EQ(findscal_percentof(20479, 1024), 205);
  EXPECT_DOUBLE_EQ(findscal_asdoublepercent(33), 6.6);
  findscal_setdominant(20481);
  EXPECT_EQ(findscal_fxdpt_percent(50), 10241);
  EXPECT_EQ(findscal_fxdpt_percent(0), 0);
  EXPECT_TRUE(FailsCheck([] { findscal_fxdpt_percent(-1); }));
  findscal_setmaximum(40960);
  EXPECT_EQ(findscal_forbiggeststavepercent(50), 20);
  EXPECT_EQ(findscal_getmaximum(), 40960);
  findscal_setdominant(0);
  findscal_setmaximum(0);
}

TEST_F(FindstavQueries, SkewAndTheDeskewedFrame) {
  Page(2000, 1000);
  // No stave: no weights, a straight page.
  findskew_updateskew(33);
  // The skew of 33 set just before must not survive when there is no stave to measure.
  EXPECT_EQ(findskew_calcfromstaves(), 0);
  EXPECT_EQ(findskew_rowoffset(), 0);
  EXPECT_EQ(findskew_coloffset(), 0);
  int r, c;
  findskew_deskew(123, 456, &r, &c);
  EXPECT_EQ(r, 123);
  EXPECT_EQ(c, 456);

  // Width-weighted mean of the staves' skews.
  Stave({100, 110}, 0, 1000);
  Stave({300, 310}, 0, 500);
  stavelinemodels[0].skew = 9;
  stavelinemodels[1].skew = 6;
  // The widths are the weights: (9 * 1000 + 6 * 500) / 1500 = 8.
  EXPECT_EQ(findskew_calcfromstaves(), 8);
  EXPECT_EQ(findskew_getskew(), 8);
  // A positive skew lifts rows towards the right, so the offset is 8 * 2000 columns, in 1/1024 px,
  // just enough to keep row 0 at the right edge from going negative.
  EXPECT_EQ(findskew_rowoffset(), 16000);
  EXPECT_EQ(findskew_coloffset(), 0);
  findskew_deskew(0, 2000, &r, &c);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(c, 2000);
  findskew_deskew(500, 1000, &r, &c);
  // The row gains (16000 - 8 * 1000) / 1024, about 7.8, and the column 8 * 500 / 1024, about 3.9.
  // Both are rounded, so the way back is exact only to a pixel.
  EXPECT_EQ(r, 508);
  EXPECT_EQ(c, 1004);
  int br, bc;
  findskew_reskew(r, c, &br, &bc);
  EXPECT_NEAR(br, 500, 1);
  EXPECT_NEAR(bc, 1000, 1);
  findskew_reskew(0, 0, &br, &bc);
  EXPECT_EQ(br, 0);  // clamped
  EXPECT_EQ(bc, 0);

  findskew_updateskew(-8);
  EXPECT_EQ(findskew_rowoffset(), 0);
  // With a negative skew the columns would go negative instead, so the offset moves to them: 8 *
  // 1000 rows.
  EXPECT_EQ(findskew_coloffset(), 8000);
  findskew_updateskew(8);
  EXPECT_TRUE(FailsCheck([] {
    int a, b;
    findskew_deskew(0, 4000, &a, &b);  // the row would be negative
  }));
  findskew_updateskew(0);
}

}  // namespace
