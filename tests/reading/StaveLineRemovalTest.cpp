#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "Bitmap.h"
#include "GeneratedPage.h"
#include "pagegen/lib/StavePage.h"
#include "reading/StaveGeometry.h"
#include "reading/StaveLineRemoval.h"

using readingtest::Bitmap;
using readingtest::DrawStave;
using readingtest::LentPage;

namespace {

// Removes the lines of every stave from a copy of `b` (lent as readScan).
Bitmap Removed(const Bitmap& b, const stave* staves, int count) {
  Bitmap out = b;
  const unsigned words = unsigned(b.rowBytes / 4 - 1);
  for (int s = 0; s < count; ++s) {
    unsigned rows = 0;
    EXPECT_EQ(RemoveStaveLines(reinterpret_cast<const char*>(b.bits.data()),
                               reinterpret_cast<char*>(out.bits.data()), words, nullptr, staves,
                               count, unsigned(s), &rows),
              0);
    EXPECT_EQ(int(rows), b.height);
  }
  return out;
}

TEST(StaveLineRemoval, ErasesLinesAndKeepsWhatSitsOnThem) {
  Bitmap b(600, 200);
  DrawStave(&b, 50, 550, 5, 20, 3, [](int) { return 49.0; });  // centres 50, 70, ...
  b.Box(200, 62, 214, 78);                                       // a head on line 1
  for (int y = 20; y < 150; ++y) b.Set(400, y), b.Set(401, y);   // a crossing stem
  // Line 3 one row low over a stretch: found one row below its table row.
  for (int x = 300; x < 320; ++x) b.Set(x, 109, false), b.Set(x, 112);
  LentPage lent(&readScan, b, 300);
  stave st[1] = {readingtest::LevelStave(50, 550, 50, 20, 3)};
  const Bitmap out = Removed(b, st, 1);
  int lineLeft = 0;
  for (int x = 50; x < 550; ++x)
    for (int y = 40; y < 140; ++y)
      if (out.Ink(x, y) && !(x >= 200 && x <= 214 && y >= 62 && y <= 78) && x != 400 && x != 401) ++lineLeft;
  EXPECT_EQ(lineLeft, 0);
  for (int y = 62; y <= 78; ++y) EXPECT_TRUE(out.Ink(207, y)) << y;
  for (int y = 20; y < 150; ++y) EXPECT_TRUE(out.Ink(400, y)) << y;
}

TEST(StaveLineRemoval, BandFormAndPageEdges) {
  Bitmap b(300, 60);
  DrawStave(&b, 0, 300, 5, 12, 2, [](int) { return 2.0; });  // the top line at the edge
  LentPage lent(&readScan, b, 300);
  stave st[1] = {readingtest::LevelStave(0, 300, 3, 12, 2)};
  st[0].xen = 310;  // reaches past the image: nothing is read outside
  char* band = nullptr;
  unsigned rows = 0;
  const int first = RemoveStaveLines(reinterpret_cast<const char*>(b.bits.data()), nullptr,
                                     unsigned(b.rowBytes / 4 - 1), &band, st, 1, 0, &rows);
  ASSERT_NE(band, nullptr);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(int(rows), 60);  // the band would run to row 99; the image ends at 60
  for (int x = 10; x < 290; ++x) EXPECT_FALSE((band[(4 * 12 + 3) * b.rowBytes + x / 8] >> (x % 8)) & 1);
  std::free(band);
}

TEST(StaveLineRemoval, FacilitiesMeasureAndMoveOntoLines) {
  Bitmap b(200, 100);
  b.Box(0, 40, 199, 42);
  readscanattr* page = &readScan;
  LentPage lent(page, b, 300);
  const char* bits = reinterpret_cast<const char*>(b.bits.data());
  EXPECT_EQ(linethickness(bits, unsigned(b.rowBytes), 50, 41, page), 3);
  short y = 30;
  FineTune(bits, b.rowBytes, 80, &y, true, 15, page);
  EXPECT_EQ(y, 40);
  y = 47;
  FineTune(bits, b.rowBytes, 80, &y, false, 15, page);
  EXPECT_EQ(y, 42);
  g_lineTrace = LineTrace{};
  EXPECT_EQ(SLsearchRight2(20, bits, unsigned(b.rowBytes), 41, page), 196);
  EXPECT_EQ(SLsearchLeft4(100, bits, unsigned(b.rowBytes), 41, 50, page), 52);
  EXPECT_GT(g_lineTrace.thickness, 0);
  int a[3] = {1, 2, 3}, c[3] = {4, 5, 6}, d[3] = {7, 8, 9}, e[3] = {0, 0, 0}, n = 3;
  DeleteStaveLine(a, c, d, e, &n, 0);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(a[0], 2);
  EXPECT_EQ(d[1], 9);
}

// Generated pages: every stave-line pixel that no symbol covers must go,
// and the symbols must stay.
TEST(StaveLineRemoval, GeneratedPagesLoseTheirLinesAndKeepTheirSymbols) {
  const readingtest::StaveSample pages[] = {
      {11, 20, 3, 0.6, 2, 300}, {12, 14, 2, -0.9, 3, 200}, {13, 30, 4, 0.3, 0, 400}};
  for (const auto& p : pages) {
    const pagegen::StavePage page = pagegen::MakeStavePage(readingtest::SixStaves(p));
    const Bitmap b = readingtest::PageBitmap(page);
    LentPage lent(&readScan, b, p.dpi);
    std::vector<stave> st;
    for (const auto& t : page.truth) {
      stave s = readingtest::TruthStaveRecord(t);
      s.group = int16_t(t.system);
      st.push_back(s);
    }
    const Bitmap out = Removed(b, st.data(), int(st.size()));
    // Line pixels in a column that a symbol shares stay by design (a run
    // through a symbol is not cut); those within 2 px of symbol ink are
    // left out of the erased share.
    auto nearSymbol = [&](int x, int y) {
      for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx)
          if (page.symbols.get(y + dy, x + dx)) return true;
      return false;
    };
    long lines = 0, erased = 0, ink = 0, kept = 0, all = 0, allErased = 0;
    for (int y = 0; y < b.height; ++y)
      for (int x = 0; x < b.width; ++x) {
        const bool sym = page.symbols.get(y, x), line = page.lines.get(y, x);
        if (line && !sym) ++all, allErased += !out.Ink(x, y);
        if (line && !nearSymbol(x, y)) ++lines, erased += !out.Ink(x, y);
        if (sym) ++ink, kept += out.Ink(x, y);
      }
    ASSERT_GT(lines, 0);
    ASSERT_GT(ink, 0);
    EXPECT_GE(erased * 100.0 / lines, 99.0) << "seed " << p.seed;
    EXPECT_GE(kept * 100.0 / ink, 98.0) << "seed " << p.seed;
    std::printf("seed %d: erased %.2f%% of line pixels away from symbols (%.2f%% of all), kept %.2f%% of symbol ink\n",
                int(p.seed), erased * 100.0 / lines, allErased * 100.0 / all, kept * 100.0 / ink);
  }
}

}  // namespace
