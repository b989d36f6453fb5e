/*
 * Builds run-coded shapes by hand or by sampling a small grey grid, and checks how they compare
 * with one another and with a page image. The checks climb from a pair of lines through whole
 * shapes, whose cost is averaged over the runs, to blocks of a loaded network, where two cost
 * limits turn the cost into a class and a score. The network is global state, which a scoped
 * helper installs and clears. Line fitting, run removal, stroke thinning and the lookup of movable
 * parts are checked on their own.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/Alert.h"
#include "host/ByteIO.h"
#include "recognition/LineTemplates.h"
#include "recognition/ShapeSampling.h"
#include "recognition/SymbolTemplates.h"

namespace {

// Positions along a line count eight units to a cell, so centre 16 with length 32 covers 0 to 32,
// the first four cells.
struct LineRun {
  int colour, centre, length;
};

// The first byte is the line's whole size, 4 + 4 per run: two runs give 12. It is one byte, so a
// line can hold at most 62 runs.
std::vector<uint8_t> Line(const std::vector<LineRun>& runs, int index) {
  std::vector<uint8_t> r = {uint8_t(4 + 4 * runs.size()), 0, 0, 0};
  for (const LineRun& x : runs) r.insert(r.end(), {uint8_t(x.colour), uint8_t(x.centre), uint8_t(x.length), uint8_t(index * 8)});
  return r;
}

// A shape code of the given row lines and column lines.
std::vector<uint8_t> Code(const std::vector<std::vector<LineRun>>& rows, const std::vector<std::vector<LineRun>>& columns) {
  // The column count precedes the row count here, although the row lines are stored first. The
  // first four bytes wait for the size.
  std::vector<uint8_t> c = {0, 0, 0, 0, uint8_t(columns.size()), uint8_t(rows.size()), 50, 0};
  for (size_t i = 0; i < rows.size(); ++i) {
    const auto l = Line(rows[i], int(i));
    c.insert(c.end(), l.begin(), l.end());
  }
  for (size_t i = 0; i < columns.size(); ++i) {
    const auto l = Line(columns[i], int(i));
    c.insert(c.end(), l.begin(), l.end());
  }
  // The size includes the header and is known only now: four one-run rows and one such column give
  // 8 + 5 * 8 = 48.
  host::WriteU32LE(c.data(), uint32_t(c.size()));
  return c;
}

// Line buffers lent to the comparisons. A test reuses one set for all its calls, so no result may
// depend on what an earlier call left in them.
struct Work {
  std::unique_ptr<LINEDATA> a{new LINEDATA}, b{new LINEDATA}, c{new LINEDATA};
};

TEST(LineTemplates, LinePairs) {
  Work w;
  // In the last case the dark run finds no partner and costs its length, 24, and the light one
  // costs 64 - 8 = 56.
  const struct { const char* what; std::vector<LineRun> t, s; int shift, cost; } cases[] = {
      {"same", {{0, 16, 32}, {1, 48, 32}}, {{0, 16, 32}, {1, 48, 32}}, 0, 0},
      {"one cell along is free", {{0, 16, 32}, {1, 48, 32}}, {{0, 24, 32}, {1, 56, 32}}, 0, 0},
      {"far shift", {{1, 40, 16}}, {{1, 16, 16}}, 24, 0},
      {"far shift and length", {{1, 40, 24}}, {{1, 16, 16}}, 24, 8},
      {"short runs never shift", {{1, 40, 8}}, {{1, 16, 8}}, 0, 0},
      {"no run of the colour, and a length far off", {{1, 32, 24}, {0, 8, 8}}, {{0, 32, 64}}, 0, 24 + 56},
  };
  for (const auto& c : cases) {
    // Neither -1 can be a right answer, so an output left unwritten fails the checks.
    int cost = -1, runs = -1;
    const auto t = Line(c.t, 0), s = Line(c.s, 0);
    EXPECT_EQ(compareLines2(t.data(), s.data(), &cost, &runs, w.a.get(), w.b.get(), w.c.get()), c.shift) << c.what;
    EXPECT_EQ(cost, c.cost) << c.what;
    EXPECT_EQ(runs, int(c.t.size()));
  }
}

TEST(LineTemplates, UniformShiftIsHalvedAndSizesMustAgree) {
  Work w;
  // The column is the same in both shapes: it costs nothing but counts as the fifth run in the
  // average.
  const std::vector<std::vector<LineRun>> column = {{{1, 32, 64}}};
  const auto t = Code({{{1, 40, 16}}, {{1, 40, 16}}, {{1, 40, 16}}, {{1, 40, 16}}}, column);
  const auto s = Code({{{1, 16, 16}}, {{1, 16, 16}}, {{1, 16, 16}}, {{1, 16, 16}}}, column);
  // Bytes 2-3 and 4-5 are the cost limits 100 and 200, low byte first. The cost of 96 is within
  // the first, hence class 2.
  const uint8_t limits[] = {10, 6, 100, 0, 200, 0, 0, 4, 0, 0};
  int cls = -1;
  // Each row keeps half of its shift of 24: 4 x 12 x 10 / 5 runs.
  EXPECT_EQ(compareShapes2(t.data(), s.data(), limits, &cls, w.a.get(), w.b.get(), w.c.get()), 96u);
  EXPECT_EQ(cls, 2);
  EXPECT_EQ(compareShapes2(t.data(), t.data(), limits, &cls, w.a.get(), w.b.get(), w.c.get()), 0u);
  // Without column lines the line counts differ, which rules out a match before the equal rows can
  // count.
  const auto narrow = Code({{{1, 40, 16}}, {{1, 40, 16}}, {{1, 40, 16}}, {{1, 40, 16}}}, {});
  EXPECT_EQ(compareShapes2(t.data(), narrow.data(), limits, &cls, w.a.get(), w.b.get(), w.c.get()), kNoMatchCost);
  EXPECT_EQ(cls, 0);
}

TEST(LineTemplates, BestFitLine) {
  double slope, icpt;
  const int x[] = {0, 1, 2, 3}, flat[] = {5, 5, 5, 5}, steep[] = {0, 10, 20, 30};
  EXPECT_TRUE(bestfitline(x, flat, 4, &slope, &icpt));
  EXPECT_DOUBLE_EQ(slope, 0);
  EXPECT_DOUBLE_EQ(icpt, 5);
  EXPECT_TRUE(bestfitline(x, steep, 4, &slope, &icpt));
  EXPECT_DOUBLE_EQ(slope, 0.095);
  EXPECT_DOUBLE_EQ(icpt, 0);
  // One point gives no line, but slope is still written: it held 0.095 from the fit before.
  EXPECT_FALSE(bestfitline(x, flat, 1, &slope, &icpt));
  EXPECT_EQ(slope, 0);
}

// A network of one block (placement record optional, limits lo/hi) whose one
// node is `node`, installed as the loaded network for the test.
struct Network {
  // The globals point into these two vectors, so neither may be resized while the network is in
  // use.
  std::vector<uint8_t> chars, nodes;
  Network(const std::vector<uint8_t>& node, int lo, int hi, bool placement) : nodes(node) {
    chars = {0, 0, 255, 1};
    if (placement) chars.insert(chars.end(), {3, 4, 0, 0x20});
    // Each limit takes two bytes, low byte first: 300 is stored as 44, 1.
    chars.insert(chars.end(), {10, 6, uint8_t(lo), uint8_t(lo >> 8), uint8_t(hi), uint8_t(hi >> 8)});
    chars.insert(chars.end(), {0, 4, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0});
    // The block's size can be set only after the optional record: 26 bytes with it, 22 without.
    chars[0] = uint8_t(chars.size());
    charArea = chars.data();
    sizeofCharArea = int(chars.size());
    nodeArea = nodes.data();
    sizeofNodeArea = int(nodes.size());
    nCharBlocks = 1;
  }
  // Clears the globals instead of restoring earlier ones. If two networks overlap, the later one
  // is in force, and the end of either leaves none loaded.
  ~Network() {
    charArea = nodeArea = nullptr;
    sizeofCharArea = sizeofNodeArea = nCharBlocks = 0;
  }
};

TEST(LineTemplates, BlockScoresByClass) {
  Work w;
  const std::vector<std::vector<LineRun>> column = {{{1, 32, 64}}};
  const auto t = Code({{{1, 40, 16}}, {{1, 40, 16}}, {{1, 40, 16}}, {{1, 40, 16}}}, column);
  const auto s = Code({{{1, 16, 16}}, {{1, 16, 16}}, {{1, 16, 16}}, {{1, 16, 16}}}, column);  // cost 96
  // Divisions drop the remainder: 960 / 100 takes 9 from 100, and 460 / 150 takes 3 from 90. A
  // cost above the upper limit scores 0 in class 0.
  const struct { int lo, hi; bool identical; int score, cls; } cases[] = {
      {50, 100, true, 100, 2},  // cost 0
      {100, 300, false, 91, 2},  // 100 - 96 * 10 / 100
      {50, 200, false, 87, 1},   // 90 - 46 * 10 / 150
      {50, 50, false, 0, 0},     // lo = hi: no class 1
      {50, 90, false, 0, 0},
  };
  for (const auto& c : cases) {
    Network net(t, c.lo, c.hi, true);
    int cls = -1;
    EXPECT_EQ(compareChars(0, c.identical ? t.data() : s.data(), &cls, w.a.get(), w.b.get(), w.c.get()), c.score)
        << c.lo << " " << c.hi;
    EXPECT_EQ(cls, c.cls);
  }
  Network net(t, 50, 100, true);
  int cls = -1;
  EXPECT_EQ(compareChars(3, t.data(), &cls, w.a.get(), w.b.get(), w.c.get()), 0);  // not a block
  ASSERT_NE(GetMusicBlock(0), nullptr);
  EXPECT_EQ(GetMusicBlock(0)[1] >> 4 & 3, 2);
  // A block that says neither lines nor spaces is not used, and says so.
  static std::vector<std::string> alerts;
  // The list is static so that a lambda without captures can reach it. It would keep its entries
  // if the test ran again in the same process.
  alerts.clear();
  host::SetAlertObserver([](const host::AlertRequest& a, int) { alerts.push_back(a.text); });
  Network bare(t, 50, 100, false);
  EXPECT_EQ(GetMusicBlock(0), nullptr);
  // Removed before the assertion below, which would leave the test early with the observer still
  // installed.
  host::SetAlertObserver(nullptr);
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_NE(alerts[0].find("says nowhere whether it applies on lines or in spaces"), std::string::npos) << alerts[0];
}

TEST(LineTemplates, RunRemovalAndRounding) {
  // Halves round away from zero on both sides: 2.5 gives 3 and -2.5 gives -3.
  const struct { int a, b, r; } rounds[] = {{5, 2, 3}, {-5, 2, -3}, {4, 2, 2}, {7, 3, 2}};
  for (const auto& c : rounds) EXPECT_EQ(RoundedAverage(c.a, c.b), c.r) << c.a << "/" << c.b;

  std::unique_ptr<LINEDATA> src(new LINEDATA), dst(new LINEDATA);
  // Four runs of 16 that fill 0 to 64, light and dark in turn.
  const auto l = Line({{0, 8, 16}, {1, 24, 16}, {0, 40, 16}, {1, 56, 16}}, 0);
  makeLINEDATA(l.data(), src.get());
  int half = -1;
  EXPECT_EQ(shortenLine(src.get(), dst.get(), 0, &half), 4);
  EXPECT_EQ(half, 0);
  // The first run's length goes to its neighbour, 16 + 16 = 32, and the centre is (8 + 24 - 8) / 2
  // = 12.
  EXPECT_EQ(shortenLine(src.get(), dst.get(), 1, &half), 3);
  EXPECT_EQ(dst->runs[0].length, 32u);
  EXPECT_EQ(dst->runs[0].centre, 12u);
  EXPECT_EQ(half, 8);
  // Removing an inner run joins the two of the other colour beside it: 3 * 16 = 48, centred at 24.
  // The last run stays as it was.
  EXPECT_EQ(shortenLine(src.get(), dst.get(), 2, &half), 2);
  EXPECT_EQ(dst->runs[0].length, 48u);
  EXPECT_EQ(dst->runs[0].centre, 24u);
  EXPECT_EQ(dst->runs[1].centre, 56u);
  EXPECT_EQ(shortenLine(src.get(), dst.get(), 4, &half), 3);
  EXPECT_EQ(dst->runs[2].length, 32u);
  EXPECT_EQ(dst->runs[2].centre, (40u + 56u + 8u) / 2);

  EXPECT_EQ(getBlockLine(7, 100, 0, 50, 65536, 20, 10, 30), 7);
  // 15 is midway between 10 and 20 and lands midway between 40 and 60. The next case ends at 99,
  // the last line of 100.
  EXPECT_EQ(getBlockLine(15, 100, 0, 50, 10, 20, 40, 60), 50);
  EXPECT_EQ(getBlockLine(50, 100, 0, 50, 10, 20, 40, 60), 99);
}

TEST(LineTemplates, SampledHeadMatchesItsOwnCode) {
  uint8_t grey[64] = {};
  for (int i = 18; i < 46; ++i) grey[i] = 15;
  std::vector<uint8_t> code(ShapeCodeCapacity(8, 8));
  makeNTuples(grey, 8, 8, -1, code.data());
  // The buffer has the worst-case size. Cutting it to the length stored in the code makes the node
  // area exactly one code long.
  code.resize(host::ReadU32LE(code.data()));
  Network net(code, 40, 60, true);
  Work w;
  int cls = -1;
  EXPECT_EQ(compareChars(0, code.data(), &cls, w.a.get(), w.b.get(), w.c.get()), 100);
  EXPECT_EQ(cls, 2);
}

}  // namespace

namespace {

TEST(LineTemplates, CodeAgainstTheImageAndStrokeThinning) {
  // A 32 x 16 image, its left half inked; an 8 x 8 code of the same: a dark
  // left half in every row, columns 0-3 dark and 4-7 light.
  const int cwidth = 0, width = 32, height = 16;
  // Four bytes a row, one 32-bit word; cwidth is the number of words less one, hence 0.
  std::vector<uint8_t> image(size_t(4 * height), 0);
  for (int y = 0; y < height; ++y) image[size_t(y * 4)] = image[size_t(y * 4 + 1)] = 0xFF;
  uint8_t grey[64] = {};
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 4; ++c) grey[r * 8 + c] = 15;
  std::vector<uint8_t> code(ShapeCodeCapacity(8, 8));
  makeNTuples(grey, 8, 8, -1, code.data());
  int cls = -1;
  // The box bounds are inclusive, so each cell of the code covers 4 columns and 2 rows of the
  // image.
  EXPECT_EQ(compareShapeBMP2(image.data(), cwidth, 0, 0, 31, 15, code.data(), &cls, width, height), 100);
  EXPECT_EQ(cls, 2);
  // Mirrored on the page: only the row runs' dark parts overlap nothing.
  std::vector<uint8_t> mirror(size_t(4 * height), 0);
  for (int y = 0; y < height; ++y) mirror[size_t(y * 4 + 2)] = mirror[size_t(y * 4 + 3)] = 0xFF;
  EXPECT_EQ(compareShapeBMP2(mirror.data(), cwidth, 0, 0, 31, 15, code.data(), &cls, width, height), 0);

  // A bar 4 pixels thick is thinned to one line and keeps its length.
  std::vector<uint8_t> bar(size_t(4 * height), 0);
  for (int y = 5; y < 9; ++y) bar[size_t(y * 4 + 1)] = 0xFF;  // columns 8-15
  ASSERT_TRUE(NormaliseStrokeWidth(bar.data(), cwidth, 0, 0, 31, 15, height));
  int ink = 0, rows = 0;
  for (int y = 0; y < height; ++y) {
    int n = 0;
    // The lowest bit of a byte is its leftmost pixel.
    for (int x = 0; x < width; ++x) n += (bar[size_t(y * 4 + x / 8)] >> (x & 7)) & 1;
    ink += n;
    rows += n > 0;
  }
  // Without this an erased bar would pass the row limit below.
  EXPECT_GT(ink, 0);
  EXPECT_LE(rows, 2);
  // The box starts at column 40, beyond the 32-pixel row.
  EXPECT_FALSE(NormaliseStrokeWidth(bar.data(), cwidth, 40, 0, 50, 15, height));
}

}  // namespace

namespace {

TEST(LineTemplates, MovableParts) {
  std::vector<LINEDATA> rows(8), columns(8);
  for (auto& l : rows) l.count = 0;
  for (auto& l : columns) l.count = 0;
  auto dark = [](LINEDATA& l, uint32_t length) {
    l.runs[l.count] = LINERUN{1, {0, 0, 0}, 32, 0, length};
    ++l.count;
  };
  dark(rows[3], 16);
  dark(rows[5], 24);
  dark(rows[6], 40);  // too long
  dark(columns[2], 16);
  // Code 7, lengths 8..32, lines 2..6, extra 9.
  const uint8_t sub[] = {3, 4, 0, 0, 4, 8, 7, 8, 32, 2, 6, 9, 0, 4, 0, 0};
  int first, last, fr, lr, fc, lc, extra;
  // The outputs start unset, so the test must stop here if no part is found.
  ASSERT_EQ(InMovableBlock(4, 7, sub, rows.data(), 8, columns.data(), 8, &first, &last, &fr, &lr, &fc, &lc, &extra),
            1);
  EXPECT_EQ(first, 2);
  EXPECT_EQ(last, 6);
  EXPECT_EQ(extra, 9);
  EXPECT_EQ(fr, 3);
  EXPECT_EQ(lr, 5);
  EXPECT_EQ(fc, 2);
  EXPECT_EQ(lc, 2);
  EXPECT_EQ(InMovableBlock(7, 7, sub, rows.data(), 8, columns.data(), 8, &first, &last, &fr, &lr, &fc, &lc, &extra),
            0);
  EXPECT_EQ(InMovableBlock(4, 8, sub, rows.data(), 8, columns.data(), 8, &first, &last, &fr, &lr, &fc, &lc, &extra),
            0);
}

}  // namespace
