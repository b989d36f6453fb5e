/*
 * Checks the scores that compare a sampled window grid with template records. Patterned builds a
 * matching pair, and the tests then change cells, margins or penalties and state the score that
 * must follow. MCShapeSimilarityBS works on 8 x 16 grids and MCShapeSimilarityFS on 8 x 8, while
 * the general forms take the grid size as arguments. RowByRow restates the rules of the two fixed
 * kernels plainly, and a long run of generated pairs holds the kernels to it. The last tests cover
 * whole-grid measures and searches on image columns.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "recognition/ShapeSimilarity.h"

namespace {

// A template record (8 header bytes + cells) and a grid (2 bytes + cells).
struct Pair {
  int cellsBytes;
  std::vector<uint8_t> record, grid;
  // Cells are half bytes, eight to a row, so 16 rows make a 72-byte record and 8 rows a 40-byte
  // one. All start blank.
  explicit Pair(int rows) : cellsBytes(4 * rows), record(size_t(8 + 4 * rows)), grid(size_t(2 + 4 * rows)) {}
  void Both(int i, int v) {
    SetT(i, v);
    SetS(i, v);
  }
  void SetT(int i, int v) { Put(record.data() + 8, i, v); }
  void SetS(int i, int v) { Put(grid.data() + 2, i, v); }
  // Replaces one half of the byte and keeps the other. v must be 0..15; a larger value at an even
  // index would spill into the odd neighbour.
  static void Put(uint8_t* cells, int i, int v) {
    uint8_t& b = cells[i / 2];
    b = (i & 1) ? uint8_t((b & 15) | (v << 4)) : uint8_t((b & 0xF0) | v);
  }
  // Counted from byte 6, the template has two bytes and then its cells, the same layout as the
  // grid. The first of the two is the control byte.
  const uint8_t* At6() const { return record.data() + 6; }
};

Pair Patterned(int rows) {
  Pair p(rows);
  // In 4 bits this is 9 * row + 7 * column, so the eight cells of a row all differ: row 0 starts
  // 0, 7, 14 and row 1 starts with 9.
  for (int i = 0; i < 8 * rows; ++i) p.Both(i, (i * 7 + i / 8) % 16);
  return p;
}

TEST(Similarity, IdentityMarginsAndPenalties) {
  // The high half of the control byte is a penalty taken off 100; bit 3 drops the left column and
  // the low three bits drop columns at the right. The 8 x 8 score has 4 added, hence 104 and 89.
  const struct { const char* what; uint8_t control; int big, small; } cases[] = {
      {"identical", 0x00, 100, 104},
      {"penalty 15", 0xF0, 85, 89},
      {"left margin and R = 7 leave nothing", 0x0F, 0, 104},  // the 8 x 8 kernel has no margins
  };
  for (const auto& c : cases) {
    Pair b = Patterned(16), s = Patterned(8);
    b.record[6] = s.record[6] = c.control;
    EXPECT_EQ(MCShapeSimilarityBS(b.grid.data(), b.At6()), c.big) << c.what;
    EXPECT_EQ(MCShapeSimilarityFS(s.grid.data(), s.At6()), c.small) << c.what;
  }
  Pair b(16), s(8);  // templates without ink
  for (int i = 0; i < 128; ++i) b.SetS(i, 15);
  EXPECT_EQ(MCShapeSimilarityBS(b.grid.data(), b.At6()), 0);
  EXPECT_EQ(MCShapeSimilarityFS(s.grid.data(), s.At6()), 0);
  EXPECT_EQ(ShapeSimilarityBS(b.grid.data(), b.At6(), 8, 16), 0);
}

TEST(Similarity, StaveLineRowsAreNotCompared) {
  Pair p = Patterned(16);
  // These four rows are skipped by the fixed 8 x 16 kernel, so overwriting them in the window must
  // not lower its score.
  for (int r : {0, 7, 8, 15})
    for (int c = 0; c < 8; ++c) p.SetS(r * 8 + c, 15 - ((r + c) % 16));
  EXPECT_EQ(MCShapeSimilarityBS(p.grid.data(), p.At6()), 100);
  EXPECT_LT(ShapeSimilarityBS(p.grid.data(), p.At6(), 8, 16), 100);  // the general form compares them
}

TEST(Similarity, EarlyRejection) {
  Pair p(16);  // faint template ink where the window is white: 32 a row
  for (int i = 0; i < 128; ++i) p.SetT(i, 4);
  // Each cell differs by 4, which counts in only one of the two sums. The loss reaches 9 * 32 =
  // 288 at the ninth compared row, just over the limit of 287.
  EXPECT_EQ(MCShapeSimilarityBS(p.grid.data(), p.At6()), 0);
  // The general form does not reject: one part stays 100, the other is 1408 / 1920 = 73 percent,
  // and the mean is 86.
  EXPECT_EQ(ShapeSimilarityBS(p.grid.data(), p.At6(), 8, 16), (100 + 100 * (1920 - 512) / 1920) / 2);
}

TEST(Similarity, GroupSearchStopsAsTheFindersNeed) {
  const Pair match = Patterned(16);
  std::vector<uint8_t> group(72 * 8, 0);
  // Record 0 carries the largest penalty (85), records 1 and 2 are exact.
  for (int k = 0; k < 3; ++k) std::memcpy(group.data() + 72 * k, match.record.data(), 72);
  group[6] = 0xF0;
  const int first = MCShapeSimilarityBS(match.grid.data(), group.data() + 6);
  ASSERT_EQ(first, 85);
  // The first record's 85 is below the 90 asked for, so the exact records behind it are not
  // reached. With 0 in that place the search goes on and finds 100.
  EXPECT_EQ(ShapeSimilarityMultipleBS(match.grid.data(), group.data(), 96, 90), first);  // rejected at once
  EXPECT_EQ(ShapeSimilarityMultipleBS(match.grid.data(), group.data(), 96, 0), 100);
  group[3] = 8;  // no variations
  EXPECT_EQ(ShapeSimilarityMultipleBS(match.grid.data(), group.data(), 96, 0), first);

  const Pair small = Patterned(8);
  std::vector<uint8_t> sg(40 * 8, 0);
  // Record 0 stays blank and scores 0, so 104 shows that a worthless first record does not end the
  // search when the last argument is 0.
  std::memcpy(sg.data() + 40, small.record.data(), 40);
  EXPECT_EQ(ShapeSimilarityMultipleFS(small.grid.data(), sg.data(), 92, 0), 104);
}

// The fixed kernels cell by cell, row by row, rejecting as soon as a row
// takes the sum past the limit: what the fast kernels must give for every
// grid, template and margin.
int RowByRow(const Pair& p, bool big) {
  const int control = p.record[6], first = big && (control & 8) ? 1 : 0, end = big ? 8 - (control & 7) : 8;
  const int margins = 15 * std::min(8, first + (big ? control & 7 : 0));
  // Full weight of the compared cells: 12 rows * 8 * 15 = 1440, or 8 * 8 * 15 = 960.
  const int all = big ? 1440 : 960;
  // G is the weight of the cells inside the margins and H is G less their differences. E and F are
  // the same pair for cells with template ink only.
  int E = all, F = all, G = all, H = all;
  for (int r = big ? 1 : 0; r < (big ? 15 : 8); ++r) {
    if (big && (r == 7 || r == 8)) continue;
    // Taken from all four sums alike, so margins change the weights but not the losses G - H and E
    // - F.
    E -= margins, F -= margins, G -= margins, H -= margins;
    for (int c = first; c < end; ++c) {
      const int i = r * 8 + c;
      const int t = (p.record[8 + i / 2] >> (4 * (i & 1))) & 15, s = (p.grid[2 + i / 2] >> (4 * (i & 1))) & 15;
      const int d = std::abs(t - s);
      // Small differences cost nothing. For 8 x 16 with t = 4 and s = 0, d = 4 is under 5 and F
      // keeps its value, but H loses 4 below because there the bound is 3.
      if (t == 0) E -= 15, F -= 15;
      else if (d >= (s == 0 ? (big ? 5 : 2) : (big ? 9 : 7))) F -= d;
      if (d >= (t == 0 || s == 0 ? (big ? 3 : 2) : 7)) H -= d;
    }
    // The losses never shrink from row to row, so a kernel that tests the limit at other points
    // reaches the same verdict.
    if ((G - H) + (E - F) > (big ? 287 : 267)) return 0;
  }
  // E is 0 for a template without ink or with margins over every column; both divisions below rely
  // on this exit.
  if (E == 0 || G == 0) return 0;
  const int P = 100 - (control >> 4);
  return big ? (P * F / E + P * H / G) >> 1 : (P * F / E + P * H / G) / 2 + 4;
}

TEST(Similarity, FixedKernelsAgreeWithTheCellByCellRules) {
  // The fixed seed makes a failing case number repeatable. The shift by 16 drops the low bits,
  // which repeat quickly in this kind of generator.
  uint32_t seed = 12345;
  auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
  for (int k = 0; k < 20000; ++k) {
    const bool big = k % 2 == 0;
    Pair p(big ? 16 : 8);
    // Near matches (the window a template changed here and there), sparse
    // and dense grids, so that both rejected and scored pairs occur.
    const int change = int(next() % 4);
    for (int i = 0; i < (big ? 128 : 64); ++i) {
      const int t = next() % 3 == 0 ? 0 : int(next() % 16);
      int s = t;
      if (int(next() % 4) < change) s = next() % 2 ? 0 : int(next() % 16);
      p.SetT(i, t);
      p.SetS(i, s);
    }
    p.record[6] = uint8_t(next());
    const int want = RowByRow(p, big);
    const int got = big ? MCShapeSimilarityBS(p.grid.data(), p.At6()) : MCShapeSimilarityFS(p.grid.data(), p.At6());
    ASSERT_EQ(got, want) << "case " << k;
  }
}

TEST(Similarity, GeneralFormsAndGridMeasures) {
  Pair p = Patterned(16);
  EXPECT_EQ(ShapeSimilarityBS(p.grid.data(), p.At6(), 8, 16), 100);
  EXPECT_EQ(ShapeSimilarityFS(p.grid.data(), p.At6(), 8, 16), 100);
  std::vector<uint8_t> grid(2 + 32, 0);
  EXPECT_EQ(ShapeSimilarityWhite(grid.data(), 8, 8), 100);
  EXPECT_EQ(ShapeSimilarityBlack(grid.data(), 8, 8), 0);
  std::memset(grid.data() + 2, 0xFF, 32);
  EXPECT_EQ(ShapeSimilarityBlack(grid.data(), 8, 8), 100);
  EXPECT_EQ(ShapeSimilarityBlack2(grid.data(), 8, 8, 3), 100);

  std::vector<uint8_t> mask(2 + 32, 0), out(2 + 32, 0);
  mask[2] = 0x0F;  // cell 0 only
  std::vector<uint8_t> rec(40, 0);
  rec[0] = 17;
  rec[1] = 2;
  rec[8] = 0x55;
  SuperimposeShapes(grid.data(), rec.data(), mask.data(), out.data(), 8, 8);
  EXPECT_EQ(out[0], 17);
  // Where the mask has ink the window's cell is taken, here 15; elsewhere the template's, here 5.
  EXPECT_EQ(out[2], 0x5F);
  int first = -1, whole = -1;
  EXPECT_EQ(lineValue(grid.data(), mask.data(), 8, 8, &first, &whole), 15);
  // 945 * 100 / 960 truncates to 98, so the expected value is 2.
  EXPECT_EQ(whole, 100 - (960 - 15) * 100 / 960);
}

TEST(Similarity, ImageColumnsAndTheSearchBoundary) {
  const int cwidth = 0, width = 32, height = 20;
  std::vector<uint8_t> image(4 * height, 0);
  auto set = [&](int x, int y) { image[size_t(y * 4 + x / 8)] |= uint8_t(1 << (x & 7)); };
  for (int y = 2; y < 12; ++y) set(9, y);
  int off = -1;
  // Column 9 has ink in 10 of the window's 20 rows, hence 50, and its offset is 9 - 5 = 4.
  EXPECT_EQ(verticalLines(image.data(), cwidth, 5, 0, 10, 20, &off, width, height), 50);
  EXPECT_EQ(off, 4);
  EXPECT_EQ(verticalLinesW(image.data(), cwidth, 5, 0, 10, 20, &off, width, height), 100);
  // Several columns are wholly white; the leftmost is reported.
  EXPECT_EQ(off, 0);

  std::vector<uint8_t> dot(4 * height, 0);
  dot[size_t(7 * 4 + 2)] = 1 << 3;  // pixel (19, 7)
  // The box starts out larger than the 32 x 20 image on every side and must shrink to the single
  // pixel.
  int x1 = -5, y1 = 0, x2 = 40, y2 = 30;
  getSearchBoundary(dot.data(), cwidth, &x1, &y1, &x2, &y2, width, height);
  EXPECT_EQ(x1, 19);
  EXPECT_EQ(x2, 19);
  EXPECT_EQ(y1, 7);
  EXPECT_EQ(y2, 7);
}

}  // namespace
