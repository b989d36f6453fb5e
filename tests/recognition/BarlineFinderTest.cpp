// The barline finder on small line-free pages: bar widths and kinds, the
// refusals of the state machine, and the column range of one-line staves.
#include <gtest/gtest.h>

#include <vector>

#include "../reading/Bitmap.h"
#include "document/ScanIndex.h"
#include "platform/ReadingState.h"
#include "reading/StaveGeometry.h"
#include "recognition/BarlineFinder.h"
#include "recognition/SymbolList.h"

using readingtest::Bitmap;

namespace {

// A four-line stave of spacing 25 (height 75) from column 100 to 700 at
// row 100: SlightShift 3, flSlightShift 3.0, smSlightShift 2, so a single
// bar is thin up to 12 px and too wide from 30 px.
constexpr int kLeft = 100, kRight = 700, kTop = 100, kGap = 25;

// Builds a level stave record: the first line sits at row top and y2 at the last line, so Tab(4,
// 100, 0) gives y2 = 175. The kind is 0 for five lines, 1 for four or six and 2 for one.
stave Tab(int lines, int top, int group) {
  stave s{};
  s.xst = kLeft;
  s.xen = kRight;
  s.y1 = s.ymid = s.yend = int16_t(top);
  s.y2 = int16_t(top + (lines - 1) * kGap);
  s.nlines = int16_t(lines);
  s.thick = 2;
  s.kind = lines == 5 ? 0 : (lines >= 4 ? 1 : 2);
  s.group = int16_t(group);
  s.ingroup = 1;
  s.xmid = (kLeft + kRight) / 2;
  // With one line y2 equals y1, so the rows hold no spacing; gap1 supplies it instead.
  s.gap1 = lines == 1 ? kGap : 0;
  s.splitxen = s.splitxst = -1;
  return s;
}

// Lends the page to the reading record with straight stave lines.
class BarlineFinder : public ::testing::Test {
 protected:
  BarlineFinder() : page(800, 400) {}
  void SetUp() override {
    saved = currScan;
    currScan = -1;
    readScan.dpi = 300;
    // The view refers to the page's own pixels, so a test that assigns a new Bitmap must lend it
    // again before calling Find.
    SetPageBits(&readScan, page.View());
  }
  // Undoes the shared state: the reading record must not keep a view of a page that dies with the
  // fixture, and a stop flag left set would end the scans of later tests.
  void TearDown() override {
    SetPageBits(&readScan, PageBits{});
    currScan = saved;
    StopReading.store(false);
  }
  // Box takes inclusive corners, hence the - 1: a bar at 300 of width 3 inks columns 300 to 302.
  // The x2 expected for it is 303, one past the ink.
  void Bar(int x, int width, int top, int bottom) { page.Box(x, top, x + width - 1, bottom); }
  // Runs the finder on stave n from an empty list and trims the result to the count it reports.
  // The buffer has the full symbol capacity because the finder is given no size for it.
  std::vector<symbol> Find(const std::vector<stave>& staves, int n, bool* ok = nullptr) {
    std::vector<symbol> out(kSymbolCapacity);
    int count = 0;
    const bool r = FindBarlines(reinterpret_cast<const char*>(page.bits.data()), page.rowBytes / 4 - 1,
                                staves.data(), int(staves.size()), n, out.data(), &count, 0);
    if (ok) *ok = r;
    out.resize(size_t(count));
    return out;
  }
  Bitmap page;
  int saved = -1;
};

struct Drawn {
  const char* what;
  std::vector<std::pair<int, int>> bars;  // x, width
  // When false, a second stave is added below, so the stave searched is no longer the last one.
  bool lastStave;
  std::vector<std::vector<int>> want;     // code, x1, x2
};

// With flSlightShift 3.0, the 30 px bar is exactly ten times it and gives no symbol, while 16 px
// gives 54, the code two close thin bars also get. For three bars x2 is the left edge of the
// third, 312, not its end.
TEST_F(BarlineFinder, ClassesBarsByTheirWidths) {
  const Drawn cases[] = {
      {"thin", {{300, 3}}, true, {{48, 300, 303}}},
      {"wide", {{300, 16}}, true, {{54, 300, 316}}},
      {"ten flSlightShift is no bar", {{300, 30}}, true, {}},
      {"thin then thick", {{300, 3}, {308, 9}}, true, {{51, 300, 317}}},
      {"thin then thick at the last stave's end", {{680, 3}, {688, 9}}, true, {{55, 680, 697}}},
      {"thin then thick at another stave's end", {{680, 3}, {688, 9}}, false, {{51, 680, 697}}},
      {"thick then thin", {{300, 10}, {315, 3}}, true, {{50, 300, 318}}},
      {"two thin", {{300, 3}, {307, 3}}, true, {{54, 300, 310}}},
      {"three bars", {{300, 3}, {306, 3}, {312, 3}}, true, {{52, 300, 312}}},
      {"a bar of 8 fl after a thin one stands apart", {{300, 3}, {306, 26}}, true, {{48, 300, 303}}},
      {"two apart", {{200, 3}, {400, 3}}, true, {{48, 200, 203}, {48, 400, 403}}},
  };
  for (const Drawn& c : cases) {
    page = Bitmap(800, 400);
    SetPageBits(&readScan, page.View());
    for (const auto& b : c.bars) Bar(b.first, b.second, kTop, kTop + 3 * kGap);
    std::vector<stave> staves = {Tab(4, kTop, 0)};
    if (!c.lastStave) staves.push_back(Tab(4, 250, 1));
    const std::vector<symbol> found = Find(staves, 0);
    // Must be an assertion that ends the test, since the loop below indexes c.want by the number
    // found.
    ASSERT_EQ(found.size(), c.want.size()) << c.what;
    for (size_t k = 0; k < found.size(); ++k) {
      EXPECT_EQ(found[k].code, c.want[k][0]) << c.what;
      EXPECT_EQ(found[k].x1, c.want[k][1]) << c.what;
      EXPECT_EQ(found[k].x2, c.want[k][2]) << c.what;
      EXPECT_EQ(found[k].certainty, 100) << c.what;
      EXPECT_EQ(found[k].dubiousness, found[k].code == 48 ? -10 : -128) << c.what;
      EXPECT_EQ(found[k].bottomPos, 10) << c.what;
    }
  }
}

// Both limits are tested on either side. With SlightShift 3, a bar at 97 is 3 columns from the
// start at 94 and refused; one at 98 is 4 away and taken. Likewise three grey columns directly
// before a bar are tolerated and four are not.
TEST_F(BarlineFinder, RefusesABarTooSoonAfterWhiteOrAfterGreyColumns) {
  // The scan starts at column 94 (left less twice SlightShift), white.
  struct Case {
    const char* what;
    int greyColumns, barX;
    bool taken;
  } cases[] = {
      {"within SlightShift of the white's start", 0, 97, false},
      {"just beyond it", 0, 98, true},
      {"after three grey columns", 3, 300, true},
      {"after four grey columns", 4, 300, false},
  };
  for (const Case& c : cases) {
    page = Bitmap(800, 400);
    SetPageBits(&readScan, page.View());
    Bar(c.barX, 3, kTop, kTop + 3 * kGap);
    // Grey: ink over 24 of the 35 rows sampled (68 %).
    if (c.greyColumns) page.Box(c.barX - c.greyColumns, kTop, c.barX - 1, kTop + 49);
    const std::vector<symbol> found = Find({Tab(4, kTop, 0)}, 0);
    EXPECT_EQ(found.size(), c.taken ? 1u : 0u) << c.what;
  }
}

// The stave under test is the middle one. Its neighbours decide how far the range extends: 100 to
// 200 with one above, 100 to 300 with both.
TEST_F(BarlineFinder, OneLineStavesReachTowardsTheirOneLineNeighbours) {
  // The line at row 200, half a space 12.5 rows: four spaces are 100 rows.
  struct Case {
    const char* what;
    bool above, below;
    int barTop, barBottom;
    bool found;
  } cases[] = {
      {"one-line staves above and below", true, true, 100, 300, true},
      {"above only", true, false, 100, 200, true},
      {"below only: the bar is off the range", false, true, 100, 200, false},
      {"neither: half the range is white", false, false, 100, 200, false},
      {"neither, a short bar about the line", false, false, 181, 218, true},
  };
  const int line = 200;
  for (const Case& c : cases) {
    page = Bitmap(800, 400);
    SetPageBits(&readScan, page.View());
    Bar(300, 3, c.barTop, c.barBottom);
    std::vector<stave> staves;
    // A missing neighbour is replaced by a five-line stave of another group, which keeps the
    // tested stave at index 1.
    staves.push_back(Tab(c.above ? 1 : 5, 20, c.above ? 0 : 9));
    staves.push_back(Tab(1, line, 0));
    staves.push_back(Tab(c.below ? 1 : 5, 300, c.below ? 0 : 8));
    const std::vector<symbol> found = Find(staves, 1);
    EXPECT_EQ(found.size(), c.found ? 1u : 0u) << c.what;
    if (!found.empty()) {
      EXPECT_EQ(found[0].code, 48) << c.what;
      EXPECT_EQ(found[0].x1, 300) << c.what;
      EXPECT_EQ(found[0].bottomPos, 12) << c.what;
    }
  }
}

// The bar drawn here would be found in a normal run, so an empty list shows that the stop or the
// limit held it back.
TEST_F(BarlineFinder, AStopEndsTheScanAndAFullArrayDoesNot) {
  Bar(300, 3, kTop, kTop + 3 * kGap);
  const std::vector<stave> staves = {Tab(4, kTop, 0)};
  bool ok = true;
  StopReading.store(true);
  EXPECT_TRUE(Find(staves, 0, &ok).empty());
  EXPECT_FALSE(ok);
  StopReading.store(false);

  std::vector<symbol> full(kSymbolCapacity);
  // Starting at the limit leaves no room for the bar: the call still returns true and the count
  // stays put.
  int count = kSymbolLimit;
  EXPECT_TRUE(FindBarlines(reinterpret_cast<const char*>(page.bits.data()), page.rowBytes / 4 - 1,
                           staves.data(), 1, 0, full.data(), &count, 0));
  EXPECT_EQ(count, kSymbolLimit);
}

// A bar counts as thick when wider than fl, here 2.0. Thick on the right gives 51, on the left 50,
// and neither gives 54. Code 55 replaces 51 near the right end of the last stave: with xen 500, x
// = 492 is 8 away, four times fl, and qualifies; 491 does not, nor does 492 on stave 0.
TEST(BarlineType, TheThickBarDecides) {
  stave staves[2]{};
  staves[0].xen = staves[1].xen = 500;
  const struct {
    int x, left, right, n, code;
  } cases[] = {
      {300, 2, 6, 1, 51}, {492, 2, 6, 1, 55}, {491, 2, 6, 1, 51}, {492, 2, 6, 0, 51}, {300, 6, 2, 1, 50},
      {300, 2, 2, 1, 54}, {300, 0, 1, 1, 54},  // neither bar beyond fl
  };
  for (const auto& c : cases)
    EXPECT_EQ(barlineType(c.x, 2.0f, c.left, c.right, staves, 2, c.n), c.code) << c.x << " " << c.left;
}

}  // namespace
