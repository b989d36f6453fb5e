/*
 * Draws small 1-bit images in memory and checks the grey grids, template groups, shape codes and
 * distorted symbols that the recognition code makes from them. The fixture builds the sampling
 * tables before each of its tests; the distortion tests do without them. Two cell formats occur:
 * convertSymbol writes two bytes and then packed 4-bit cells, while makeGreyShape writes one byte
 * a cell, and Cell lets the tests compare the two. A distortion changes the image block in place
 * and takes a work block of the same size.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "recognition/Distortions.h"
#include "recognition/ShapeSampling.h"

namespace {

// A 1-bit page of 64 x 64 pixels (2 words a row).
struct Page {
  // kCwidth is the number of 32-bit words in a row less one: 64 pixels give 1, and the 32-byte
  // rows used further down give 7.
  static constexpr int kCwidth = 1, kRowBytes = 8, kHeight = 64;
  std::vector<uint8_t> bits = std::vector<uint8_t>(kRowBytes * kHeight, 0);
  // Pixels run from the lowest bit up, so x = 10 is bit 2 of the row's second byte. Nothing checks
  // the bounds; callers must stay within the page.
  void Set(int x, int y) { bits[y * kRowBytes + x / 8] |= uint8_t(1 << (x & 7)); }
  void Fill(int x0, int y0, int w, int h) {
    for (int y = y0; y < y0 + h; ++y)
      for (int x = x0; x < x0 + w; ++x) Set(x, y);
  }
};

// Even cells sit in the low half of a byte and odd ones in the high half: cell 5 is cells[2] >> 4.
// Callers step over a grid's two leading bytes first.
int Cell(const uint8_t* cells, int i) { return (i & 1) ? cells[i / 2] >> 4 : cells[i / 2] & 15; }

class Sampling : public ::testing::Test {
 protected:
  // A fatal failure here makes gtest skip the test body, so no test samples without its tables.
  void SetUp() override { ASSERT_TRUE(BuildSamplingTables()); }
};

TEST_F(Sampling, FullAndEmptyAreasGiveFifteenAndZeroInEveryGrid) {
  Page page;
  page.Fill(0, 0, 32, 64);
  // Each of these grids works out at 16 samples a cell, as in 8/2 * 4/1 for the first, yet a full
  // cell reads 15, the most that 4 bits hold.
  const struct { int columns, rows, cellw, cellh, xstep, ystep; } grids[] = {
      {8, 16, 8, 4, 2, 1}, {8, 8, 8, 8, 2, 2}, {8, 32, 8, 2, 1, 1}, {4, 32, 16, 2, 2, 1}};
  for (const auto& g : grids) {
    for (int x : {0, 32}) {  // inked half, blank half
      uint8_t grid[2 + 8 * 32 / 2];
      ASSERT_TRUE(convertSymbol(page.bits.data(), x, 3, 30, 50, Page::kCwidth, Page::kHeight, g.columns, g.rows,
                                g.cellw, g.cellh, g.xstep, g.ystep, grid));
      for (int i = 0; i < g.columns * g.rows; ++i) ASSERT_EQ(Cell(grid + 2, i), x ? 0 : 15) << g.rows << " " << i;
    }
  }
  uint8_t grey[16 * 32];
  EXPECT_TRUE(makeGreyShape(page.bits.data(), Page::kCwidth, Page::kHeight, 0, 0, 20, 40, 16, 32, grey));
  for (uint8_t v : grey) ASSERT_EQ(v, 8);  // 16 x 32 cells take 8 samples
}

TEST_F(Sampling, FixedKernelsMatchTheGeneralCellRule) {
  Page page;
  // The x * y term makes the rows differ: where y % 5 is 3 the sum is always 4 modulo 5 and the
  // row stays blank, while other rows have ink in two columns of five.
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x)
      if ((x * 7 + y * 13 + x * y) % 5 < 2) page.Set(x, y);
  const struct { int rows, x, y, w, h; } cases[] = {{16, 3, 5, 23, 41}, {8, 10, 1, 17, 17}, {16, 0, 0, 64, 64}};
  for (const auto& c : cases) {
    uint8_t grid[2 + 64], grey[8 * 16];
    // The cell sizes and steps are passed as 0, so for 8 x 16 and 8 x 8 the result must not depend
    // on them.
    ASSERT_TRUE(convertSymbol(page.bits.data(), c.x, c.y, c.w, c.h, Page::kCwidth, Page::kHeight, 8, c.rows, 0, 0, 0,
                              0, grid));
    makeGreyShape(page.bits.data(), Page::kCwidth, Page::kHeight, c.x, c.y, c.w, c.h, 8, c.rows, grey);
    for (int i = 0; i < 8 * c.rows; ++i) ASSERT_EQ(Cell(grid + 2, i), grey[i]) << c.rows << " " << i;
  }
}

TEST_F(Sampling, OnePixelAreaSamplesOneColumnOrRow) {
  Page page;
  page.Fill(5, 0, 1, 10);  // column 5, rows 0..9
  uint8_t grid[2 + 64];
  // With a width of 1 all eight cells of a grid row sample the same column and must be equal. Each
  // grid row covers 20 / 16 = 1.25 image rows, so row 0 lies in the ink and row 15, near image row
  // 19, below it.
  ASSERT_TRUE(convertSymbol(page.bits.data(), 5, 0, 1, 20, Page::kCwidth, Page::kHeight, 8, 16, 8, 4, 2, 1, grid));
  for (int r = 0; r < 16; ++r)
    for (int c = 1; c < 8; ++c) ASSERT_EQ(Cell(grid + 2, r * 8 + c), Cell(grid + 2, r * 8)) << r;
  EXPECT_EQ(Cell(grid + 2, 0), 15);
  EXPECT_EQ(Cell(grid + 2, 15 * 8), 0);
}

TEST_F(Sampling, AreasOutsideTheImageOrTooLargeAreRefused) {
  std::vector<uint8_t> bits(32 * 300, 0);
  uint8_t grid[2 + 64];
  // The page is 256 x 300. A width of 256 is refused even though it fits, 200 + 57 and 291 + 10
  // overrun by one, and 255 x 255 from x = 1 ends exactly at the right edge.
  EXPECT_FALSE(convertSymbol(bits.data(), 0, 0, 256, 10, 7, 300, 8, 16, 8, 4, 2, 1, grid));
  EXPECT_FALSE(convertSymbol(bits.data(), 200, 0, 57, 10, 7, 300, 8, 16, 8, 4, 2, 1, grid));
  EXPECT_FALSE(convertSymbol(bits.data(), 0, 291, 10, 10, 7, 300, 8, 16, 8, 4, 2, 1, grid));
  EXPECT_FALSE(convertSymbol(bits.data(), -1, 0, 10, 10, 7, 300, 8, 16, 8, 4, 2, 1, grid));
  EXPECT_TRUE(convertSymbol(bits.data(), 1, 0, 255, 255, 7, 300, 8, 16, 8, 4, 2, 1, grid));
  uint8_t grey[64];
  EXPECT_FALSE(makeGreyShape(bits.data(), 7, 300, 0, 0, 10, 10, 4, 4, grey));  // not one of the five grids
}

TEST_F(Sampling, IntensityNormalisationMovesOnlyMiddleValues) {
  // Intensity is the percentage of full ink. In the third case a shift of 13 leaves 2 of 60, about
  // 3 percent and within 5 of the target; a shift of 12 would leave 4 of 60, which is over 6.
  const struct { std::vector<uint8_t> in; int target; std::vector<uint8_t> out; } cases[] = {
      {{0, 15, 7}, 100, {0, 15, 15}},   // 0 and 15 never move; stops when no step helps
      {{1, 1, 1, 1}, 100, {15, 15, 15, 15}},  // the largest shift is 14
      {{14, 14, 0, 0}, 0, {1, 1, 0, 0}},  // stops once within 5
      {{7, 8, 7, 8}, 52, {7, 8, 7, 8}},  // within 5 of the target: unchanged
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> g = c.in;
    normaliseIntensity(g.data(), int(g.size()), 1, c.target);
    EXPECT_EQ(g, c.out) << c.target;
  }
  const uint8_t half[4] = {15, 15, 0, 0};
  EXPECT_EQ(getIntensity(half, 2, 2), 50);
}

TEST_F(Sampling, ShapeCodeRunsOfARow) {
  // A run is {dark, centre, length} with 8 units to a cell. Cells 2 and 3 dark therefore give
  // centre 24 and length 16, between light runs centred on 8 and 48.
  const struct { uint8_t row[8]; std::vector<std::vector<int>> runs; } cases[] = {
      {{0, 0, 15, 0, 0, 0, 0, 0}, {{0, 32, 64}}},  // a lone dark cell stays in the light run
      {{0, 0, 15, 15, 0, 0, 0, 0}, {{0, 8, 16}, {1, 24, 16}, {0, 48, 32}}},
      {{15, 0, 0, 0, 0, 0, 0, 15}, {{0, 32, 64}}},  // the first cell follows cells 1 and 2
  };
  for (const auto& c : cases) {
    uint8_t grey[8];
    std::memcpy(grey, c.row, 8);
    std::vector<uint8_t> code(ShapeCodeCapacity(8, 1));
    ASSERT_EQ(makeNTuples(grey, 8, 1, -1, code.data()), 1);
    EXPECT_EQ(code[4], 8);
    EXPECT_EQ(code[5], 1);
    const uint8_t* rec = code.data() + 8;
    ASSERT_EQ(rec[0], 4 + 4 * c.runs.size());
    for (size_t r = 0; r < c.runs.size(); ++r) {
      EXPECT_EQ(rec[4 + 4 * r], c.runs[r][0]);
      EXPECT_EQ(rec[5 + 4 * r], c.runs[r][1]);
      EXPECT_EQ(rec[6 + 4 * r], c.runs[r][2]);
      EXPECT_EQ(rec[7 + 4 * r], 0);
    }
    // The total is stored low byte first and includes the 8-byte header. Three runs make a row
    // record of 4 + 12 = 16 bytes, so the total is 8 + 16 + 64 = 88.
    uint32_t total = code[0] | code[1] << 8;
    EXPECT_EQ(total, 8u + rec[0] + 8u * 8u);  // one row record and eight one-cell columns
  }
}

TEST_F(Sampling, TemplateGroupCopiesTheHeaderAndShiftsTheVariants) {
  Page page;
  page.Fill(0, 0, 16, 32);
  const size_t size = TemplateRecordSize(8, 16);
  // The 0xEE filling makes a header that was not copied to a later record show up in the
  // comparison.
  std::vector<uint8_t> out(size * 8, 0xEE);
  const uint8_t header[8] = {2, 3, 0, 0, 0x52, 0x40, 1, 0};
  std::memcpy(out.data(), header, 8);
  ASSERT_TRUE(convertSymbolMultiple(page.bits.data(), 16, 32, Page::kCwidth, 8, 16, 8, 4, 2, 1, out.data()));
  for (int v = 0; v < 8; ++v) EXPECT_EQ(std::memcmp(out.data() + size * v, header, 8), 0) << v;
  const uint8_t* v1 = out.data() + 8;
  const uint8_t* v8 = out.data() + 7 * size + 8;
  for (int i = 0; i < 128; ++i) ASSERT_EQ(Cell(v1, i), 15);
  for (int i = 0; i < 128; ++i) ASSERT_EQ(Cell(v8, i), 0);  // white counted: the symbol is solid
  // h/8 is 32/8 = 4 image rows, and a grid row covers 2, so the shift reaches cell 0 but leaves
  // the last cell in the ink.
  const uint8_t* v5 = out.data() + 4 * size + 8;             // moved up by h/8: top rows lose samples
  EXPECT_LT(Cell(v5, 0), 15);
  EXPECT_EQ(Cell(v5, 127), 15);
}

TEST_F(Sampling, PixelProbeAndDoneRows) {
  Page page;
  page.Set(3, 2);
  EXPECT_EQ(pixat(page.bits.data(), Page::kRowBytes, 3, 2, 10, 10, 0), 1);
  // Pixel (10, 2) is blank on the page, so the 1 can only come from the last argument, the answer
  // for positions outside the 10 x 10 area.
  EXPECT_EQ(pixat(page.bits.data(), Page::kRowBytes, 10, 2, 10, 10, 1), 1);
  EXPECT_EQ(pixat(page.bits.data(), Page::kRowBytes, -1, 2, 10, 10, 0), 0);
  uint8_t row[4] = {0xFF, 0, 0, 0};
  // Column 0 reads as not done although its bit is set.
  EXPECT_FALSE(getDoneArea(0, row, 32));
  EXPECT_TRUE(getDoneArea(1, row, 32));
  setDoneArea(31, row, 32);
  // Column 32 equals the width and lies past the 4-byte row; the 0x80 comes from column 31.
  setDoneArea(32, row, 32);
  EXPECT_EQ(row[3], 0x80);
}

// Distortions on a small image: rows of 1 byte.
struct Small {
  int w, h;
  // bits must be declared before work, since members are initialised in this order and work takes
  // its size from bits.
  SymbolBlock bits, work;
  Small(int w_, int h_) : w(w_), h(h_), bits(size_t((w_ + 7) / 8 * h_)), work(bits.size()) {}
  int Row() const { return (w + 7) / 8; }
  void Set(int x, int y) { bits[size_t(y * Row() + x / 8)] |= uint8_t(1 << (x & 7)); }
  int At(int x, int y) const { return (bits[size_t(y * Row() + x / 8)] >> (x & 7)) & 1; }
  int Count() const {
    int n = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) n += At(x, y);
    return n;
  }
};

TEST(Distortions, EdgesOfThinAndThicken) {
  Small s(4, 4);
  s.Set(3, 3);
  s.Set(3, 0);
  s.Set(3, 1);
  ASSERT_TRUE(ThinImage(s.bits, s.work, s.Row(), 4, 4));
  EXPECT_EQ(s.At(3, 3), 1);  // outside reads as ink
  EXPECT_EQ(s.At(3, 0), 1);  // ink below
  // Pixel (3, 1) goes because (3, 2) is blank, yet (3, 0) stays on the strength of (3, 1) as it
  // was before thinning.
  EXPECT_EQ(s.At(3, 1), 0);
  EXPECT_EQ(s.Count(), 2);
  EXPECT_EQ(s.work[0], 0x08);  // the original is in the work block

  Small t(4, 4);
  t.Set(3, 3);
  ASSERT_TRUE(ThickenImage(t.bits, t.work, t.Row(), 4, 4));
  EXPECT_EQ(t.Count(), 1);
}

TEST(Distortions, CompressAndExpandAboutTheMiddle) {
  Small s(40, 2);
  for (int x = 0; x < 40; ++x) s.Set(x, 0);
  ASSERT_TRUE(CompressHorz(s.bits, s.work, s.Row(), 40, 2));
  // The 40 columns shrink to 32 about column 20, leaving four blank at each side.
  for (int x = 0; x < 40; ++x) EXPECT_EQ(s.At(x, 0), x >= 4 && x < 36 ? 1 : 0) << x;

  Small e(40, 1);
  for (int x = 0; x < 5; ++x) e.Set(x, 0);  // only the outer eighth
  ASSERT_TRUE(ExpandHorz(e.bits, e.work, e.Row(), 40, 1));
  EXPECT_EQ(e.Count(), 0);
}

TEST(Distortions, ShiftsAndShearsMoveAsStatedAndRepeat) {
  Small s(16, 16);
  s.Set(0, 0);
  ASSERT_TRUE(DisplaceRightDown(s.bits, s.work, s.Row(), 16, 16));
  // The second call takes the first one's result from bits and reuses the work block; two moves of
  // 2 pixels bring the dot to (4, 4).
  ASSERT_TRUE(DisplaceRightDown(s.bits, s.work, s.Row(), 16, 16));
  EXPECT_EQ(s.At(4, 4), 1);
  EXPECT_EQ(s.Count(), 1);

  Small r(10, 10);
  for (int y = 0; y < 10; ++y) r.Set(0, y);
  ASSERT_TRUE(ShearRight(r.bits, r.work, r.Row(), 10, 10));
  EXPECT_EQ(r.At(1, 0), 1);  // trunc(9/10 * 10/5) = 1
  EXPECT_EQ(r.At(0, 9), 1);
  EXPECT_EQ(r.Count(), 10);

  Small u(10, 10);
  for (int x = 0; x < 10; ++x) u.Set(x, 5);
  ASSERT_TRUE(ShearUp(u.bits, u.work, u.Row(), 10, 10));
  EXPECT_EQ(u.At(0, 6), 1);  // the left column moves down
  Small d(10, 10);
  for (int x = 0; x < 10; ++x) d.Set(x, 5);
  ASSERT_TRUE(ShearDown(d.bits, d.work, d.Row(), 10, 10));
  EXPECT_EQ(d.At(0, 4), 1);

  SymbolBlock tiny(1), work(1);
  EXPECT_FALSE(DisplaceRightUp(tiny, work, 1, 8, 2));  // block shorter than the image
}

}  // namespace
