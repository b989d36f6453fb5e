// The end of stave finding: systems joined by vertical lines, the program's
// staves handed over, unified system ends, and the spacing limit.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Code/Varden/Findscal.h"
#include "Code/Varden/Findstav.h"
#include "Code/Varden/Onebpp.h"
#include "Code/Varden/Varden.h"
#include "Code/Varden/Vertsegs.h"
#include "VardenFixture.h"
#include "pagegen/lib/StavePage.h"

namespace {

// Staves of five 2-px lines 16 px apart from column 100 to 1000, tops at
// the given rows.
PageBits stavespage(const std::vector<int>& tops, int w = 1100, int h = 600) {
  PageBits p(w, h);
  // Line k covers rows t + 16k and the one below, so a stave with its top at 100 fills rows 100 to
  // 165, 66 rows in all; the barlines further down are drawn to that height.
  for (int t : tops)
    for (int k = 0; k < 5; ++k)
      for (int d = 0; d < 2; ++d) p.hline(t + 16 * k + d, 100, 1000);
  return p;
}

// Straight staves as the program would hand them over.
struct HandOver {
  std::vector<tallowmerestave> staves;
  // Runs parallel to `staves`: FINDSTAV_MAXLINES blocks of 1,024 samples for each stave, every
  // sample a row offset from that stave's top. Dropping a stave means dropping its samples too.
  std::vector<int16_t> lines;
  void add(int left, int right, int top, int n, double spacing, int group) {
    tallowmerestave s{};
    s.left = int16_t(left);
    s.right = int16_t(right);
    s.top = int16_t(top);
    s.noflines = int16_t(n);
    s.staffgroup = int16_t(group);
    staves.push_back(s);
    // Lines beyond `n` are filled with zeros rather than left out, so that the next stave's
    // samples start at the expected place.
    for (int k = 0; k < FINDSTAV_MAXLINES; ++k)
      for (int i = 0; i < 1024; ++i) lines.push_back(int16_t(k < n ? std::lround(k * spacing) : 0));
  }
  int use() { return VardenUseTallowmereStaves(staves.data(), lines.data(), int(staves.size()), nullptr, nullptr); }
};

class FindstavFinishTest : public VardenTest {
 protected:
  void SetUp() override {
    VardenTest::SetUp();
    varden_lock();
  }
  // Undoes SetUp in reverse: the engine is shut down while the lock is still held, and the
  // fixture's own cleanup comes last.
  void TearDown() override {
    DeinitialiseVarden();
    varden_unlock();
    VardenTest::TearDown();
  }
  // A failed ASSERT leaves only this helper, so the calling test would carry on without a page.
  void setup(const PageBits& p) { ASSERT_EQ(onebpp_tallowmerebmpsetup(p.data(), p.w, p.h, 0), nullptr); }
};

}  // namespace

TEST_F(FindstavFinishTest, BarlinesJoinStavesIntoSystems) {
  // The spacing is 16 px: p(100) = 16 and p(50) = 8 rows of white may
  // break a line near the staves' start, and further right.
  struct Case {
    const char* name;
    std::vector<int> barlines;
    int gap;  // white rows cut out of each barline between the staves
    int joined;
  } cases[] = {
      {"one barline at the left", {100}, 0, 1},
      {"one barline mid-page", {550}, 0, 0},
      {"two barlines mid-page", {450, 800}, 0, 1},
      {"none", {}, 0, 0},
      {"left barline broken for p(100) rows", {100}, 16, 1},
      {"left barline broken for p(100) + 1 rows", {100}, 17, 0},
      {"mid-page barlines broken for p(50) rows", {450, 800}, 8, 1},
      {"mid-page barlines broken for p(50) + 1 rows", {450, 800}, 9, 0},
  };
  for (const Case& c : cases) {
    PageBits p = stavespage({100, 250});
    // Each barline is two columns wide. Its upper part ends before row 230 and its lower part
    // starts at 230 + gap, so a gap of 16 leaves rows 230 to 245 white, between the staves at 100
    // to 165 and 250 to 315.
    for (int x : c.barlines)
      for (int dx : {0, 1}) {
        p.vline(x + dx, 100, 230);
        p.vline(x + dx, 230 + c.gap, 250 + 66);
      }
    DeinitialiseVarden();
    setup(p);
    HandOver h;
    // Both staves carry group 0 in every case, so the expected split into systems 0 and 1 has to
    // come from the drawn barlines.
    h.add(100, 1000, 100, 5, 16, 0);
    h.add(100, 1000, 250, 5, 16, 0);
    ASSERT_EQ(h.use(), 0) << c.name;
    EXPECT_EQ(staveconnectedtoprevious(1), c.joined) << c.name;
    findstavesystemnums();
    EXPECT_EQ(findstav_systemnum(1), c.joined ? 0 : 1) << c.name;
  }
  // With two staves, index 2 is past the end and stave 0 has no previous one; both must fail a
  // check instead of returning an answer.
  EXPECT_TRUE(FailsCheck([] { staveconnectedtoprevious(2); }));
  EXPECT_TRUE(FailsCheck([] { staveconnectedtoprevious(0); }));
}

TEST_F(FindstavFinishTest, AJoiningLineMayHaveAGapOfItsAllowance) {
  PageBits p(200, 300);
  p.vline(50, 0, 200);
  // A white gap of 20 rows, then one of 21.
  for (int r = 60; r < 80; ++r) p.bits[size_t(r) * p.words + 1] &= ~(1u << 18);
  setup(p);
  // 20 white rows in 100 are a fifth of the line, so it is the allowance alone, 20 against 19,
  // that decides these two.
  EXPECT_EQ(stavejoiningline(0, 50, 100, 50, 20), 1);
  EXPECT_EQ(stavejoiningline(0, 50, 100, 50, 19), 0);
  // Column 50 is bit 18 of a row's second 32-bit word, as 50 = 32 + 18. Clearing row 80 as well
  // makes the gap 21 rows, 60 to 80.
  for (int r = 80; r < 81; ++r) p.bits[size_t(r) * p.words + 1] &= ~(1u << 18);
  DeinitialiseVarden();
  setup(p);
  EXPECT_EQ(stavejoiningline(0, 50, 100, 50, 20), 0);
  // The same gap passes once the allowance is 21. Over 200 rows it is about a tenth of the line;
  // over the 84 rows from 40 to 124, tried next, it is exactly a quarter and fails.
  EXPECT_EQ(stavejoiningline(0, 50, 200, 50, 21), 1);
  // A quarter of the rows white or more is no line, however short the gaps.
  EXPECT_EQ(stavejoiningline(40, 50, 124, 50, 30), 0);
  EXPECT_EQ(stavejoiningline(100, 50, 100, 50, 30), 0);  // no rows at all
}

TEST_F(FindstavFinishTest, TheSpacingLimitIsSeventyPixels) {
  // The limit is in 1/1024 pixel: 70 x 1024 = 71,680 still passes with a null result, and one unit
  // more gives the error's name.
  EXPECT_EQ(findstav_checkspacing(71680), nullptr);
  EXPECT_STREQ(findstav_checkspacing(71681), "Xbigstaves");
}

TEST_F(FindstavFinishTest, HandedOverStavesTakeTheirLineTables) {
  PageBits p = stavespage({100});
  setup(p);
  // Left 100, right 1,124: sample idx = c - 100.
  std::vector<tallowmerestave> st(1);
  st[0].left = 100;
  st[0].right = 1124;
  st[0].top = 50;
  std::vector<int16_t> lines(6 * 1024);
  for (int k = 0; k < 6; ++k)
    for (int i = 0; i < 1024; ++i) lines[size_t(k * 1024 + i)] = int16_t(10 * k + i % 7);
  // The stave runs to column 1,124, past the 1,100 columns of the first page. On 1,200 columns it
  // fits uncut, and each column has a sample of its own.
  PageBits wide(1200, 600);
  wide.hline(300, 0, 1200);
  DeinitialiseVarden();
  setup(wide);
  struct Case {
    int lines, models;
  } cases[] = {{1, 1}, {2, 3}, {3, 5}, {4, 4}, {5, 5}, {6, 6}};
  for (const Case& c : cases) {
    st[0].noflines = int16_t(c.lines);
    findstav_converttallowmerestaves(st.data(), lines.data(), 1, nullptr);
    // The conversion is repeated without a tidy between cases, so a count of 1 also shows that it
    // replaces the table instead of adding to it.
    ASSERT_EQ(findstav_nofstaves(), 1);
    const stavelinemodel& m = stavelinemodels[0];
    EXPECT_EQ(m.noflines, c.models) << c.lines;
    EXPECT_EQ(m.left, 100);
    EXPECT_EQ(m.right, 1124);
    for (int col : {100, 101, 107, 600, 1123}) {
      const int s = (col - 100) % 7;
      auto at = [&](int k) { return m.rposns[k][col]; };
      auto row = [&](int k) { return (50 + 10 * k + s) * 1024; };
      // Two or three lines gain one midway in each gap, which makes three or five. With two lines
      // at column 600, rows 53 and 63 give a middle line on row 58.
      if (c.lines == 2) {
        EXPECT_EQ(at(0), row(0));
        EXPECT_EQ(at(1), (row(0) + row(1)) / 2);
        EXPECT_EQ(at(2), row(1));
      } else if (c.lines == 3) {
        EXPECT_EQ(at(0), row(0));
        EXPECT_EQ(at(2), row(1));
        EXPECT_EQ(at(4), row(2));
        EXPECT_EQ(at(1), (row(0) + row(1)) / 2);
        EXPECT_EQ(at(3), (row(1) + row(2)) / 2);
      } else {
        for (int k = 0; k < c.lines; ++k) EXPECT_EQ(at(k), row(k)) << c.lines << " " << col;
      }
    }
    // Column 99 is the last before the stave's left end; -1 there cannot be confused with a line
    // on row 0.
    EXPECT_EQ(stavelinemodels[0].rposns[0][99], -1);
  }
  // Rows above the page are taken at its top row.
  st[0].top = -40;
  st[0].noflines = 5;
  findstav_converttallowmerestaves(st.data(), lines.data(), 1, nullptr);
  EXPECT_EQ(stavelinemodels[0].rposns[0][100], 0);
  EXPECT_EQ(stavelinemodels[0].rposns[4][100], 0);
  EXPECT_EQ(stavelinemodels[0].rposns[0][0 + 100 + 6], 0);
}

TEST_F(FindstavFinishTest, HandOversOutOfRangeChangeNothing) {
  PageBits p = stavespage({100, 250});
  setup(p);
  ASSERT_EQ(VardenFindFiveLineStaves(1, nullptr, nullptr), 0);
  ASSERT_EQ(findstav_nofstaves(), 2);
  const int left = findstav_leftposn(0);
  HandOver none;
  EXPECT_EQ(none.use(), 9999);
  HandOver many;
  for (int i = 0; i < 391; ++i) many.add(100, 1000, 100, 5, 16, i);
  EXPECT_EQ(many.use(), 9999);
  for (int n : {0, 7}) {
    HandOver bad;
    // The first stave is good and only the second has a bad line count, so the hand-over must be
    // refused as a whole, not taken up to the bad stave.
    bad.add(100, 1000, 100, 5, 16, 0);
    bad.add(100, 1000, 250, 5, 16, 1);
    bad.staves[1].noflines = int16_t(n);
    EXPECT_EQ(bad.use(), 9999) << n;
  }
  EXPECT_EQ(findstav_nofstaves(), 2);
  EXPECT_EQ(findstav_leftposn(0), left);
  // These refusals are plain return values: no engine check has failed, and the staves found
  // earlier are still in place.
  EXPECT_EQ(g_failedChecks, 0);
  // 70 staves, more than a page holds, are taken as they come.
  HandOver seventy;
  for (int i = 0; i < 70; ++i) seventy.add(100, 1000, 5 + 8 * i, 1, 0, i);
  EXPECT_EQ(seventy.use(), 0);
  EXPECT_EQ(findstav_nofstaves(), 70);
  EXPECT_EQ(findstav_nofsystems(), 70);
  // 390 staves are taken.
  many.staves.pop_back();
  // The 391st stave's six blocks of samples go with it, leaving the largest number that is
  // accepted.
  many.lines.resize(many.lines.size() - 6 * 1024);
  EXPECT_EQ(many.use(), 0);
  EXPECT_EQ(findstav_nofstaves(), 390);
}

TEST_F(FindstavFinishTest, AStaveNarrowerThanAColumnFailsThePageOnly) {
  PageBits p = stavespage({100, 250});
  setup(p);
  HandOver h;
  h.add(100, 1000, 100, 5, 16, 0);
  h.add(2000, 2100, 250, 5, 16, 0);  // wholly right of the page: no column left
  EXPECT_EQ(h.use(), 9999);
  EXPECT_EQ(g_failedChecks, 1);
  // Unlike a refused hand-over, this failure drops the page, so it has to be set up again before
  // the next attempt.
  EXPECT_EQ(onebpp_haveimage(), 0);
  setup(p);
  h.staves[1].left = 100;
  h.staves[1].right = 1000;
  EXPECT_EQ(h.use(), 0);
  EXPECT_EQ(findstav_nofstaves(), 2);
  // One column wide, and narrowing in refinement: the page is still read.
  for (int left : {500, 1099}) {
    h.staves[1].left = int16_t(left);
    h.staves[1].right = int16_t(left + 1);
    EXPECT_EQ(h.use(), 0) << left;
    EXPECT_EQ(findstav_nofstaves(), 2);
    EXPECT_GE(findstav_rightposn(1), findstav_leftposn(1));
  }
  // Still the one failure from the stave off the page; the one-column staves, the second on the
  // page's last column, added none.
  EXPECT_EQ(g_failedChecks, 1);
}

TEST_F(FindstavFinishTest, StavesHandedOverOffTheTruthComeBackOnIt) {
  pagegen::StaveOptions o;
  o.seed = 21;
  o.staves = 6;
  o.systems = 3;
  o.spacing = 18;
  o.thickness = 2;
  o.skewDegrees = 0.4;
  o.symbols = true;
  o.width = 1400;
  o.height = 1500;
  const auto page = pagegen::MakeStavePage(o);
  ASSERT_EQ(onebpp_tallowmerebmpsetup(page.page.data(), page.page.width, page.page.height, 0), nullptr);
  // One pixel low, the ends a few columns apart.
  std::vector<tallowmerestave> st;
  std::vector<int16_t> lines;
  for (size_t i = 0; i < page.truth.size(); ++i) {
    const auto& t = page.truth[i];
    tallowmerestave s{};
    // Even and odd staves are shifted opposite ways, 7 columns apart at either end, so the finder
    // has to bring the ends of a system together.
    s.left = int16_t(t.left + (i % 2 ? 4 : -3));
    s.right = int16_t(t.right + (i % 2 ? -5 : 2));
    s.noflines = int16_t(t.lines);
    s.staffgroup = int16_t(t.system);
    s.top = int16_t(std::lround(t.rows[0][0]) + 1);
    st.push_back(s);
    for (int k = 0; k < 6; ++k)
      for (int j = 0; j < 1024; ++j) {
        if (k >= t.lines) {
          lines.push_back(0);
          continue;
        }
        // Sample j is turned into a page column of the shifted stave and then into an index into
        // the true rows. A stave starting 3 columns early gives -3 at j = 0, hence the limiting to
        // the ends of the table.
        int c = s.left + (j * (s.right - s.left)) / 1024 - t.left;
        c = std::max(0, std::min(c, int(t.rows[size_t(k)].size()) - 1));
        lines.push_back(int16_t(std::lround(t.rows[size_t(k)][size_t(c)] + 1) - s.top));
      }
  }
  std::vector<int> seen;
  // A lambda must capture nothing to convert to a plain function pointer, so it reaches `seen`
  // through this static pointer.
  static std::vector<int>* record;
  record = &seen;
  ASSERT_EQ(VardenUseTallowmereStaves(st.data(), lines.data(), int(st.size()), [](int v) { record->push_back(v); },
                                      nullptr),
            0);
  EXPECT_EQ(seen, (std::vector<int>{30, 50, 60, 70, 80, 90, 100}));
  ASSERT_EQ(findstav_nofstaves(), 6);
  double sum = 0;
  int n = 0;
  for (int s = 0; s < 6; ++s) {
    const auto& t = page.truth[size_t(s)];
    EXPECT_EQ(findstav_systemnum(s), t.system);
    for (int k = 0; k < t.lines; ++k)
      for (int c = t.left + 20; c < t.right - 20; c += 37) {
        const double d = stavelinemodels[s].rposns[k][c] / 1024.0 - t.rows[size_t(k)][size_t(c - t.left)];
        sum += d * d;
        ++n;
      }
  }
  // The lines were handed over a whole row low, so a root mean square error under half a row shows
  // that they were moved back.
  EXPECT_LT(std::sqrt(sum / n), 0.5);
  // Each system's ends lie on one line slanted by the page skew.
  for (int s = 0; s + 1 < 6; ++s) {
    if (findstav_systemnum(s) != findstav_systemnum(s + 1)) continue;
    const int dl = findstav_leftposn(s + 1) - findstav_leftposn(s);
    const int dr = findstav_rightposn(s + 1) - findstav_rightposn(s);
    // A common slant moves both ends by the same amount from one stave to the next. At 0.4 degrees
    // that is about 0.7 columns in 100 rows, which the limit of 3 allows for.
    EXPECT_LE(std::abs(dl - dr), 1) << s;
    EXPECT_LE(std::abs(dl), 3) << s;
  }
}

TEST_F(FindstavFinishTest, SegmentLabelsFollowTheNearestLine) {
  pagegen::StaveOptions o;
  o.seed = 23;
  o.staves = 4;
  o.systems = 2;
  o.spacing = 15;
  o.thickness = 2;
  o.symbols = true;
  o.skewDegrees = 0.5;
  o.width = 1200;
  o.height = 1000;
  const auto page = pagegen::MakeStavePage(o);
  ASSERT_EQ(onebpp_tallowmerebmpsetup(page.page.data(), page.page.width, page.page.height, 0), nullptr);
  ASSERT_EQ(VardenFindFiveLineStaves(1, nullptr, nullptr), 0);
  ASSERT_EQ(findstav_nofstaves(), 4);
  // Each segment's flags from the finder's own nearest-line search.
  auto on = [](int64_t t, int64_t e, int s, int k, int c, bool top, bool end) {
    const stavelinemodel& m = stavelinemodels[s];
    const int64_t p = rposnat(&m, k, c), T = m.thickness, E = m.edgestddev;
    // An edge may lie outside the line's centre by half the thickness plus two deviations, but
    // only one row inside it. With the centre at 101, thickness 2 and no deviation, tops from 100
    // to 102 pass.
    const bool a = p - T / 2 - 2 * E <= t * 1024 && t * 1024 <= p + 1024;
    const bool b = p - 1024 <= e * 1024 && e * 1024 <= p + T / 2 + 2 * E;
    return (!top || a) && (!end || b);
  };
  int flagged = 0, online = 0;
  for (int i = 0; i < vertsegs_numberof(); ++i) {
    const vertseg* v = vertsegs_get(i);
    int s, k;
    // The search is repeated for each flag, with 0 for both edges, 1 for the end and -1 for the
    // top, because the nearest line may differ between them.
    findstavelinenearvseg(v->top, v->end, v->column, 0, &s, &k);
    ASSERT_EQ(vertsegs_staveflag(i), on(v->top, v->end, s, k, v->column, true, true) ? 1 : 0) << i;
    findstavelinenearvseg(v->top, v->end, v->column, 1, &s, &k);
    ASSERT_EQ(vertsegs_stavebottomflag(i), on(v->top, v->end, s, k, v->column, false, true) ? 1 : 0) << i;
    findstavelinenearvseg(v->top, v->end, v->column, -1, &s, &k);
    ASSERT_EQ(vertsegs_stavetopflag(i), on(v->top, v->end, s, k, v->column, true, false) ? 1 : 0) << i;
    flagged += vertsegs_staveflag(i);
    // Counts short runs that start on a drawn line: lines are 2 rows thick, and 3 leaves room for
    // one more. The two totals are compared, not the single segments.
    online += page.lines.get(v->top, v->column) && v->end - v->top <= 3;
  }
  // The bare pieces of line are nearly all labelled.
  EXPECT_GT(flagged, online * 9 / 10);
}
