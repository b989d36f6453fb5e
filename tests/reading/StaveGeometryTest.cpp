/*
 * Checks how stave records turn into pixel rows. Positions and spacings are first asked of plain
 * records, then of pages lent a bitmap, where the lines are traced into a table of 1024 samples
 * per line that later lookups read. The tracing itself is tested on curved, broken and closing
 * lines drawn at known rows. The tables, their flags and the small-stave thresholds live in the
 * readscanattr under the stave's index, so each test makes its own page and must pass the same one
 * to all its calls.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "Bitmap.h"
#include "document/ScanIndex.h"
#include "reading/StaveGeometry.h"

using readingtest::Bitmap;
using readingtest::DrawStave;
using readingtest::LentPage;

namespace {

stave Five(int xst, int xen, int y1, int gap) { return readingtest::LevelStave(xst, xen, y1, gap, 3); }

// The record carries the line tables of all its staves and is large, so it goes on the heap. It
// has no image until a LentPage gives it one.
std::unique_ptr<readscanattr> Page(int dpi = 300) {
  auto p = std::make_unique<readscanattr>();
  p->dpi = dpi;
  return p;
}

TEST(StaveGeometry, PositionsOfAStraightFiveLineStave) {
  // With no page open the lines stand evenly spaced; with a page image the
  // traced tables must give the same rows.
  auto page = Page();
  stave st[1] = {Five(50, 950, 100, 20)};
  // One position is half a spacing, here 10 rows. The first scale has the top line at 4 and the
  // second at 11, so position 12 is 100 + 8 * 10 = 180 in one and 100 + 1 * 10 = 110 in the other.
  // Positions 3, 13 and 10 lie outside the lines.
  const struct { int pos, bs; } bs[] = {{4, 100}, {5, 110}, {12, 180}, {3, 90}, {13, 190}};
  const struct { int pos, nh; } nh[] = {{11, 100}, {19, 180}, {12, 110}, {10, 90}};
  // The evenly spaced answers below depend on no page being open.
  ASSERT_EQ(currScan, -1);
  for (const auto& c : bs) EXPECT_EQ(GetBSStaveYL(st, 1, 0, 300, c.pos, page.get()), c.bs) << c.pos;
  for (const auto& c : nh) EXPECT_EQ(GetNHStaveYL(st, 1, 0, 300, c.pos, page.get()), c.nh) << c.pos;
  EXPECT_EQ(GetStaveYL(st, 0, 2, 500, page.get()), 40);

  Bitmap b(1000, 400);
  DrawStave(&b, 50, 950, 5, 20, 3, [](int) { return 99.0; });  // centre rows 100, 120, ...
  LentPage lent(page.get(), b, 300);
  for (const auto& c : bs) EXPECT_EQ(GetBSStaveYL(st, 1, 0, 300, c.pos, page.get()), c.bs) << c.pos;
  for (const auto& c : nh) EXPECT_EQ(GetNHStaveYL(st, 1, 0, 300, c.pos, page.get()), c.nh) << c.pos;
  // Nothing here asked for a trace; the lookups built the table on first use.
  EXPECT_TRUE(page->hasLineTable[0]);
  EXPECT_FALSE(page->irregular[0]);
}

TEST(StaveGeometry, StavesOfFewLinesUseThePageSpacing) {
  auto page = Page();
  stave st[3] = {Five(0, 900, 100, 20), Five(0, 900, 300, 20), Five(0, 900, 500, 25)};
  st[1].nlines = 1;
  st[1].kind = 2;
  st[1].y2 = 300;
  SetSmallStaveThresholds(st, 2, 300, page.get());
  // On the first scale a single line sits at position 8, where a five-line stave has its middle
  // line; on the second it sits at 11, like a top line. The step to position 7 is 10 rows, half
  // the 20 borrowed from the five-line stave.
  EXPECT_EQ(GetBSStaveYL(st, 2, 1, 10, 8, page.get()), 300);
  EXPECT_EQ(GetBSStaveYL(st, 2, 1, 10, 7, page.get()), 290);
  EXPECT_EQ(GetNHStaveYL(st, 2, 1, 10, 11, page.get()), 300);
  EXPECT_DOUBLE_EQ(calcStaveGapDbl(st, 2, 1, page.get()), 20.0);

  // No tall five-line stave: gap1, then the first stave of two or more lines.
  page->smallStaveThreshold[5] = 81;
  // Stave 0 is 80 high and no longer counts as tall against the limit of 81, but its 80 / 4 still
  // supplies the spacing.
  EXPECT_DOUBLE_EQ(calcStaveGapDbl(st, 2, 1, page.get()), 20.0);  // the first stave of 2+ lines
  st[0].nlines = 2;
  st[0].kind = 2;
  st[0].y2 = 150;
  EXPECT_DOUBLE_EQ(calcStaveGapDbl(st, 2, 1, page.get()), 25.0);
  EXPECT_EQ(calcStaveGapInt(st, 2, 0, page.get()), 25);
  st[1].gap1 = 18.5;
  // A spacing stored in the stave itself goes before one borrowed from another stave.
  EXPECT_DOUBLE_EQ(calcStaveGapDbl(st, 2, 1, page.get()), 18.5);
  st[0].nlines = 1;
  // With gap1 back at 0 and only one-line staves counted, the resolution alone is left to give a
  // spacing.
  st[1].gap1 = 0;
  EXPECT_DOUBLE_EQ(calcStaveGapDbl(st, 2, 1, page.get()), 25.0);  // 300 dpi / 12

  StaveData stored[2] = {};
  stored[0].lines = 5;
  stored[0].top = 100;
  stored[0].bottom = 180;
  stored[1].lines = 1;
  stored[1].kind = 2;
  // The overload for stored staves takes no page; the spacing is (180 - 100) / 4 from stave 0.
  EXPECT_DOUBLE_EQ(calcStaveGapDbl(stored, 2, 1), 20.0);
}

TEST(StaveGeometry, SamplesOutsideTheStaveHoldToTheEnds) {
  auto page = Page();
  Bitmap b(400, 200);
  LentPage lent(page.get(), b, 300);
  stave st[1] = {Five(100, 300, 50, 10)};
  // Marks the table as present, so that the three samples set below are read and the blank bitmap
  // is not traced.
  page->hasLineTable[0] = 1;
  page->lineTables[0][1][0] = 7;
  page->lineTables[0][1][1023] = 9;
  page->lineTables[0][1][512] = 8;
  EXPECT_EQ(GetStaveYL(st, 0, 1, 0, page.get()), 7);
  EXPECT_EQ(GetStaveYL(st, 0, 1, 399, page.get()), 9);
  // Column 200 is halfway from 100 to 300, which is sample 512 of 1024.
  EXPECT_EQ(GetStaveYL(st, 0, 1, 200, page.get()), 8);
  st[0].xen = st[0].xst;  // no width: every column is sample 0
  EXPECT_EQ(GetStaveYL(st, 0, 1, 399, page.get()), 7);
}

TEST(StaveGeometry, TolerancesFollowStaveHeightOrDpi) {
  // The float tolerance is 4% of the height for five lines, so 90 gives 3.6, and 3% for the
  // six-line case; a single line has no height and takes dpi / 100. The small shift is half the
  // whole one, rounded up.
  const struct { int height, lines, kind, dpi, shift; float fl; int sm; } cases[] = {
      {100, 5, 0, 300, 4, 4.0f, 2}, {90, 5, 0, 300, 4, 3.6f, 2}, {100, 6, 1, 300, 3, 3.0f, 2},
      {0, 1, 2, 300, 2, 3.0f, 1},   {0, 1, 2, 600, 3, 6.0f, 2},
  };
  for (const auto& c : cases) {
    stave st[1] = {Five(0, 100, 100, 0)};
    st[0].y2 = int16_t(100 + c.height);
    st[0].nlines = int16_t(c.lines);
    st[0].kind = uint16_t(c.kind);
    StaveContext ctx;
    setSlightShift(st, 0, c.dpi, &ctx);
    EXPECT_EQ(ctx.SlightShift, c.shift) << c.height << " " << c.dpi;
    EXPECT_FLOAT_EQ(ctx.flSlightShift, c.fl);
    EXPECT_EQ(ctx.smSlightShift, c.sm);
  }
}

TEST(StaveGeometry, SmallStaveThresholdsAndPlaceInSystem) {
  auto page = Page(300);  // D = 3
  stave st[4] = {Five(0, 9, 0, 20), Five(0, 9, 200, 9), Five(0, 9, 400, 21), Five(0, 9, 600, 20)};
  st[1].group = 1;
  st[2].group = 1;
  st[3].group = 2;
  SetSmallStaveThresholds(st, 4, 300, page.get());
  // Smallest height 36: T = 48 - 6 = 42; last at least 42 is 80: min(42, 77).
  EXPECT_EQ(page->smallStaveThreshold[5], 42);
  // The thresholds are indexed by number of lines, and this page has no one-line stave.
  EXPECT_EQ(page->smallStaveThreshold[1], 0);
  // The groups are 0, 1, 1, 2, and the place counts from the first stave of the same group.
  const int place[] = {0, 0, 1, 0};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(getStaveInSystemFromAbsoluteStave(st, 4, unsigned(i)), place[i]);
  // An index past the last stave gives 0.
  EXPECT_EQ(getStaveInSystemFromAbsoluteStave(st, 4, 40), 0);
}

// Lines bowed and skewed (0.8 degrees) at 300 dpi and at 150, where the
// trace's usual half-window of dpi / 200 rows would be none at all and the
// trace could never follow a line that drifts by a row.
TEST(StaveGeometry, TracingFollowsBowedAndSkewedLines) {
  const struct { int dpi, spacing, thick; double bow; } cases[] = {{300, 22, 3, 4}, {150, 11, 2, 2}};
  for (const auto& c : cases) {
    auto page = Page(c.dpi);
    Bitmap b(1200, 500);
    // The slope of 0.014 is the tangent of 0.8 degrees. The sine is near zero at columns 100 and
    // 1100, so the full bow shows at column 600.
    auto top = [&](int x) { return 150.0 + x * 0.014 + c.bow * std::sin(3.14159 * (x - 100) / 1000.0); };
    DrawStave(&b, 100, 1100, 5, c.spacing, c.thick, top);
    LentPage lent(page.get(), b, c.dpi);
    // The drawing starts at a line's top row while the record wants its centre, hence the 1 added
    // here and to yend and ymid.
    stave st[1] = {Five(100, 1100, int(std::lround(top(100))) + 1, c.spacing)};
    st[0].yend = int16_t(std::lround(top(1099)) + 1);
    st[0].xmid = 600;
    st[0].ymid = int16_t(std::lround(top(600)) + 1);
    CreateStaveYData(&st[0], 0, page.get());
    EXPECT_TRUE(page->hasLineTable[0]) << c.dpi;
    EXPECT_FALSE(page->irregular[0]) << c.dpi;
    double sq = 0;
    int n = 0, worst = 0;
    for (int x = 100; x < 1100; x += 7)
      for (int k = 0; k < 5; ++k) {
        const int truth = int(std::lround(top(x))) + k * c.spacing + c.thick / 2;
        // The table holds offsets, so y1 has to be added before comparing with a row of the page.
        const int got = st[0].y1 + GetStaveYL(st, 0, k, x, page.get());
        sq += double(got - truth) * (got - truth);
        worst = std::max(worst, std::abs(got - truth));
        ++n;
      }
    EXPECT_LE(std::sqrt(sq / n), 0.5) << c.dpi;
    EXPECT_LE(worst, 1) << c.dpi;
  }
}

TEST(StaveGeometry, BrokenOrClosingLinesMarkTheStaveBad) {
  auto page = Page(300);
  {
    Bitmap b(1200, 400);
    // Lines present only one column in three: many weak samples.
    DrawStave(&b, 100, 1100, 5, 20, 3, [](int) { return 99.0; });
    // Columns go in blocks of 40 and two blocks of every three are wiped, which leaves dashes 40
    // px long. The trace still yields a table, but a stave marked irregular.
    for (int x = 100; x < 1100; ++x)
      if ((x / 40) % 3 != 0)
        for (int y = 0; y < 400; ++y) b.Set(x, y, false);
    LentPage lent(page.get(), b, 300);
    stave st = Five(100, 1100, 100, 20);
    CreateStaveYData(&st, 0, page.get());
    EXPECT_TRUE(page->hasLineTable[0]);
    EXPECT_TRUE(page->irregular[0]);
  }
  {
    Bitmap b(1200, 400);
    DrawStave(&b, 100, 1100, 5, 20, 3, [](int) { return 99.0; });
    // Line 2 climbs towards line 1 halfway along: the lines close up.
    for (int x = 600; x < 1100; ++x) {
      const int y = 139 - std::min(16, (x - 600) * 16 / 300);
      // Wiping comes before drawing because the old and new rows overlap while the line has hardly
      // risen.
      for (int t = 0; t < 3; ++t) b.Set(x, 139 + t, false);
      for (int t = 0; t < 3; ++t) b.Set(x, y + t);
    }
    LentPage lent(page.get(), b, 300);
    stave st = Five(100, 1100, 100, 20);
    st.thick = 6;  // lets the trace take the two close lines as one
    CreateStaveYData(&st, 0, page.get());
    EXPECT_TRUE(page->hasLineTable[0]);
    EXPECT_TRUE(page->irregular[0]);
    // Rebuilt from the curve: evenly spaced again.
    EXPECT_EQ(GetStaveYL(&st, 0, 2, 900, page.get()), 40);
  }
  {
    Bitmap b(400, 100);
    LentPage lent(page.get(), b, 300);
    stave st = Five(10, 300, 50, 0);  // spacing under one pixel
    // Four gaps in two rows make a spacing of half a pixel. Such a stave gets no table and is not
    // marked irregular either, so a missing table alone does not mean a bad trace.
    st.y2 = 52;
    CreateStaveYData(&st, 0, page.get());
    EXPECT_FALSE(page->hasLineTable[0]);
    EXPECT_FALSE(page->irregular[0]);
  }
}

}  // namespace
