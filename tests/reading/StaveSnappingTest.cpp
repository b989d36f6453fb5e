#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "Bitmap.h"
#include "GeneratedPage.h"
#include "document/ScanIndex.h"
#include "host/Alert.h"
#include "pagegen/lib/StavePage.h"
#include "platform/ReadingState.h"
#include "reading/StaveGeometry.h"
#include "reading/StaveSnapping.h"

using readingtest::Bitmap;
using readingtest::DrawStave;
using readingtest::LentPage;

namespace {

// The eleven fields as the stave editor hands them over.
struct Fields {
  short xst, xen, y1, y2, xmid, ymid, yend, nlines = 5, thick = 1, slope = 0, kind = 0;
};

Fields Level(int xst, int xen, int y1, int y2, int nlines = 5) {
  Fields f{};
  f.xst = short(xst), f.xen = short(xen), f.y1 = short(y1), f.y2 = short(y2);
  f.xmid = short((xst + xen) / 2), f.ymid = f.yend = short(y1);
  f.nlines = short(nlines), f.thick = 1;
  return f;
}

bool Snap(Fields* f, bool countLines, SnapTrace* trace, readscanattr* page = &openScan) {
  return LockStaveAndAnalyse(&f->xst, &f->xen, &f->y1, &f->y2, &f->xmid, &f->ymid, &f->yend, &f->nlines,
                             &f->thick, &f->slope, &f->kind, 0, countLines, page, trace);
}

// Page of 1000 x 300 at 300 dpi; staves 3 px thick, lines 20 apart, their
// top rows at 60, 80, ... (centres one row lower), from column 150 to 749.
constexpr int kTop = 60, kGap = 20, kThick = 3;

void Lines(Bitmap* b, int lines, int x0 = 150, int x1 = 750, int top = kTop) {
  DrawStave(b, x0, x1, lines, kGap, kThick, [top](int) { return double(top); });
}

TEST(StaveSnapping, TableOfPlacedStaves) {
  struct Case {
    const char* what;
    void (*draw)(Bitmap*);
    Fields given;
    bool countLines;
    // Expected after the snap (-1: not checked).
    int xst, xen, y1, y2, nlines, kind;
    int passes, rowSearches;
  };
  const Case cases[] = {
      {"on its lines", [](Bitmap* b) { Lines(b, 5); }, Level(150, 750, kTop, kTop + 4 * kGap), false,
       150, 750, kTop + 1, kTop + 4 * kGap + 1, 5, 0, 1, 0},
      {"dropped two steps low", [](Bitmap* b) { Lines(b, 5); }, Level(150, 750, kTop + 2, kTop + 4 * kGap + 2), false,
       150, 750, kTop + 1, kTop + 4 * kGap + 1, 5, 0, -1, -1},
      {"four lines under a printed fifth", [](Bitmap* b) { Lines(b, 5); },
       Level(150, 750, kTop + kGap, kTop + 4 * kGap, 4), false, 150, 750, kTop + 1, kTop + 4 * kGap + 1, 5, 0, -1,
       -1},
      {"8 px high, lines counted", [](Bitmap* b) { Lines(b, 1); }, Level(150, 750, kTop, kTop + 8), true, 150, 750,
       kTop + 1, kTop + 1, 1, 2, -1, -1},
      {"final barline right of the end",
       [](Bitmap* b) {
         Lines(b, 5, 150, 774);
         b->Box(770, kTop, 773, kTop + 4 * kGap + 2);
       },
       Level(150, 750, kTop, kTop + 4 * kGap), false, 150, 773, -1, -1, 5, 0, -1, -1},
      {"final barline left of the end",
       [](Bitmap* b) {
         Lines(b, 5, 150, 774);
         b->Box(770, kTop, 773, kTop + 4 * kGap + 2);
       },
       Level(150, 795, kTop, kTop + 4 * kGap), false, 150, 773, -1, -1, 5, 0, -1, -1},
      {"bracket 10 px in, blank margin",
       [](Bitmap* b) {
         Lines(b, 5, 160, 750);
         b->Box(160, kTop - 6, 163, kTop + 4 * kGap + 8);
       },
       Level(150, 750, kTop, kTop + 4 * kGap), false, 150, 750, kTop + 1, kTop + 4 * kGap + 1, 5, 0, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bitmap b(1000, 300);
    c.draw(&b);
    LentPage lent(&openScan, b, 300);
    Fields f = c.given;
    SnapTrace trace;
    ASSERT_TRUE(Snap(&f, c.countLines, &trace));
    if (c.xst >= 0) { EXPECT_EQ(f.xst, c.xst); }
    if (c.xen >= 0) { EXPECT_EQ(f.xen, c.xen); }
    if (c.y1 >= 0) { EXPECT_EQ(f.y1, c.y1); }
    if (c.y2 >= 0) { EXPECT_EQ(f.y2, c.y2); }
    EXPECT_EQ(f.nlines, c.nlines);
    EXPECT_EQ(f.kind, c.kind);
    if (c.passes >= 0) { EXPECT_EQ(trace.passes, c.passes); }
    if (c.rowSearches >= 0) { EXPECT_EQ(trace.rowSearches, c.rowSearches); }
    EXPECT_EQ(f.slope, 0);
    if (c.nlines == 5) {
      EXPECT_EQ(f.thick, kThick);
      EXPECT_GE(trace.topScore, 80);
    }
    // The line table follows the snapped stave.
    EXPECT_TRUE(openScan.hasLineTable[0]);
  }
}

TEST(StaveSnapping, CurveAndScores) {
  // A level curve is one row below the line row it starts on, everywhere.
  for (int x : {100, 300, 599}) EXPECT_EQ(GetStaveY3(100, 600, 350, 50, 50, 50, x), 1);
  // A rising curve ends near its right-end row.
  EXPECT_NEAR(GetStaveY3(100, 900, 500, 60, 50, 40, 900), 40 - 60 + 1, 1);
  // Narrower than the walk's step: one step, no division by zero.
  EXPECT_EQ(GetStaveY3(100, 102, 101, 50, 50, 50, 101), 1);

  Bitmap b(400, 100);
  DrawStave(&b, 0, 400, 5, 10, 2, [](int) { return 20.0; });
  LentPage lent(&openScan, b, 300);
  const char* bits = reinterpret_cast<const char*>(b.bits.data());
  EXPECT_EQ(StaveQuality(bits, b.rowBytes, 19, 0, 400, 20, 200, 20, 20, &openScan), 100);
  EXPECT_EQ(StaveQuality(bits, b.rowBytes, 22, 0, 400, 20, 200, 20, 20, &openScan), 0);
  // Partly off the image: only the samples inside count.
  EXPECT_EQ(StaveQuality(bits, b.rowBytes, 19, -300, 700, 20, 200, 20, 20, &openScan), 100);
  EXPECT_EQ(StaveQuality(bits, b.rowBytes, 97, 0, 400, 20, 200, 20, 20, &openScan), 0);
  // Column scores: every second row from the top line over the stave.
  const int v = StaveQualityV(bits, b.rowBytes, 50, 0, 400, 19, 59, 200, 19, 19, &openScan);
  EXPECT_GT(v, 10);
  EXPECT_LT(v, 40);
  EXPECT_EQ(StaveQualityV(bits, b.rowBytes, -1, 0, 400, 19, 59, 200, 19, 19, &openScan), 0);
  EXPECT_EQ(StaveQualityV(bits, b.rowBytes, 399, 0, 400, 19, 59, 200, 19, 19, &openScan), 0);
}

TEST(StaveSnapping, BadStavesAreLeftAsTheyAre) {
  Bitmap b(1000, 300);
  Lines(&b, 5);
  {
    LentPage lent(&openScan, b, 300);
    Fields narrow = Level(400, 402, kTop, kTop + 4 * kGap);
    const Fields before = narrow;
    EXPECT_FALSE(Snap(&narrow, true, nullptr));
    EXPECT_EQ(narrow.xen, before.xen);
    EXPECT_EQ(narrow.y1, before.y1);
    EXPECT_EQ(narrow.nlines, before.nlines);

    // Hanging off the top and the right of the page: scored inside only.
    Fields off = Level(600, 1100, kTop, kTop + 4 * kGap);
    off.y1 = -30, off.ymid = -30, off.yend = -30;
    EXPECT_TRUE(Snap(&off, true, nullptr));
    EXPECT_LE(off.xen, 1100);
  }
  {
    LentPage lent(&openScan, b, 0);
    Fields f = Level(150, 750, kTop + 2, kTop + 4 * kGap + 2);
    EXPECT_FALSE(Snap(&f, false, nullptr));
    EXPECT_EQ(f.y1, kTop + 2);
  }
}

TEST(StaveSnapping, TheEditorIsRefusedThePageBeingRead) {
  Bitmap b(1000, 300);
  Lines(&b, 5);
  LentPage lent(&openScan, b, 300);
  std::vector<std::string> shown;
  host::SetAlertObserver([&](const host::AlertRequest& r, int) { shown.push_back(r.text); });
  openScan.nStaves = 1;
  StaveData& d = openScan.staves[0];
  d = StaveData{};
  d.left = 150, d.right = 750, d.top = kTop + 2, d.bottom = kTop + 4 * kGap + 2;
  d.midX = 450, d.midTop = d.rightTop = kTop + 2, d.lines = 5;

  const int readingPage = ReadingPage;
  ReadingThread = 1;
  ReadingPage = currScan;
  EXPECT_FALSE(SnapEditedStave(0, true));
  EXPECT_EQ(d.top, kTop + 2);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].find("being read"), std::string::npos) << shown[0];

  ReadingPage = currScan + 1;  // another page is read: this one may be edited
  SnapTrace trace;
  EXPECT_TRUE(SnapEditedStave(0, false, &trace));
  EXPECT_EQ(d.top, kTop + 1);
  EXPECT_EQ(d.lines, 5);
  EXPECT_GE(trace.topScore, 80);
  EXPECT_FALSE(SnapEditedStave(1, false));  // no such stave
  ReadingThread = 0;
  ReadingPage = readingPage;
  host::SetAlertObserver(nullptr);
  openScan.nStaves = 0;
  EXPECT_EQ(shown.size(), 1u);
}

}  // namespace

namespace {

// Generated pages: staves placed two steps off their lines, or with the
// right end up to a quarter inch off, snap to within 1 px of the truth
// (every line at three columns, and the right end on the last column of the
// final barline). The left end stays where it is placed: the margin left
// of the first barline is blank. A small fixed sample of the sweep in
// bench/reading (stave_snap_bench).
TEST(StaveSnapping, GeneratedStavesSnapOntoTheirTruth) {
  const readingtest::StaveSample pages[] = {{31, 20, 3, 0.3, 1, 300}, {32, 26, 4, -0.2, 0, 400}};
  int staves = 0, good = 0;
  for (const auto& p : pages) {
    const pagegen::StavePage page = pagegen::MakeStavePage(readingtest::SixStaves(p));
    const Bitmap b = readingtest::PageBitmap(page);
    LentPage lent(&openScan, b, p.dpi);
    const int step = std::max(1, p.dpi / 200);
    pagegen::Random rnd(p.seed);
    for (const auto& t : page.truth) {
      for (int placement = 0; placement < 2; ++placement) {
        const int w = t.right - t.left;
        const int dy = placement == 0 ? (rnd.below(2) ? 2 : -2) * step : 0;
        const int dx = placement == 1 ? rnd.below(p.dpi / 2 + 1) - p.dpi / 4 : 0;
        Fields f{};
        f.xst = short(t.left);
        f.xen = short(t.right - 1 + dx);
        f.y1 = short(std::lround(t.rows[0][0]) + dy);
        f.y2 = short(std::lround(t.rows[4][0]) + dy);
        f.xmid = short(t.left + w / 2);
        f.ymid = short(std::lround(t.rows[0][size_t(w / 2)]) + dy);
        f.yend = short(std::lround(t.rows[0][size_t(w - 1)]) + dy);
        f.thick = 1;
        ASSERT_TRUE(Snap(&f, false, nullptr));
        // The rows are read back from the line table half an inch in.
        auto row = [&](int line, int x) { return t.rows[size_t(line)][size_t(std::clamp(x - t.left, 0, w - 1))]; };
        const bool ok = f.xst == t.left && std::abs(f.xen - (t.right - 1)) <= 1 && f.nlines == 5 &&
                        std::fabs(f.y1 - row(0, f.xst + p.dpi / 2)) <= 1 &&
                        std::fabs(f.y2 - row(4, f.xst + p.dpi / 2)) <= 1 &&
                        std::fabs(f.ymid - row(0, f.xmid)) <= 1 &&
                        std::fabs(f.yend - row(0, f.xen - p.dpi / 2)) <= 1;
        ++staves;
        good += ok;
      }
    }
  }
  std::printf("%d of %d placed staves snapped to within 1 px\n", good, staves);
  EXPECT_GE(good, staves * 98 / 100);
}

}  // namespace
