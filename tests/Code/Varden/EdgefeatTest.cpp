// Edge features: the tables, the distance, and the features against a plain
// reimplementation that works pixel by pixel (no tables, no block sums, no
// packed halves), so that every shortcut of the module is checked.
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "Code/Varden/Edgefeat.h"
#include "Code/Varden/Intmath.h"
#include "VardenFixture.h"

namespace {

// Compares the edge features of an ink image with a slow reference, and checks the tables and
// distances built on them. PlainFeatures scales the image to a 32 x 32 grid, smooths it, splits
// each gradient into an axis share and a diagonal share over four direction planes, and sums the
// shares by region. Main, fast and very fast features are ever coarser views of those sums. The
// tests run the module and the reference on the same images and compare byte by byte, so the order
// in which features are written matters as much as their values.
struct Features {
  unsigned char main[90], fast[40], vfast[12];
};

// The features as the definition reads, in the slowest plain form.
Features PlainFeatures(const std::vector<unsigned char>& img, int w, int h, int border) {
  int scaled[32][32] = {};
  // The grid is 32 cells a side with border cells left white on every edge, so border 3 leaves 26
  // cells for the image.
  const int64_t a = 32 - 2 * border;
  // Positions are image pixels with 22 fraction bits. Each cell is sampled at its centre and a
  // third of a cell to either side, so a cell counts 0 to 9 inked samples. At 26 x 26 with border
  // 3 a cell is exactly one pixel wide, its samples lie at about 0.17, 0.5 and 0.83, and an inked
  // pixel gives 9.
  const int64_t cellw = (int64_t(w) << 22) / a, firstx = (int64_t(w) << 22) / (2 * a), offx = (int64_t(w) << 22) / (3 * a);
  const int64_t cellh = (int64_t(h) << 22) / a, firsty = (int64_t(h) << 22) / (2 * a), offy = (int64_t(h) << 22) / (3 * a);
  for (int j = border; j <= 31 - border; ++j) {
    const int64_t cy = firsty + (j - border) * cellh;
    if (((cy - offy) >> 22) >= h) break;
    for (int k = border; k <= 31 - border; ++k) {
      const int64_t cx = firstx + (k - border) * cellw;
      if (((cx - offx) >> 22) >= w) break;
      for (int64_t dy : {-offy, int64_t(0), offy})
        for (int64_t dx : {-offx, int64_t(0), offx}) {
          const int64_t r = (cy + dy) >> 22, c = (cx + dx) >> 22;
          if (r >= 0 && r < h && c >= 0 && c < w) scaled[j][k] += img[r * w + c];
        }
    }
  }
  // The weights add up to 15 in each direction, 225 together, so a smoothed cell reaches at most 9
  // * 225 = 2025.
  static const int kw[5] = {1, 4, 5, 4, 1};
  int s[32][32] = {};
  // Rows 0 and 31 stay 0. With border 3 they would be 0 anyway, as the window spans two rows;
  // without a border this makes a steep edge where ink reaches the top or bottom.
  for (int y = 1; y <= 30; ++y)
    for (int x = 0; x < 32; ++x)
      for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx)
          if (y + dy >= 0 && y + dy < 32 && x + dx >= 0 && x + dx < 32)
            s[y][x] += kw[dy + 2] * kw[dx + 2] * scaled[y + dy][x + dx];
  // share[plane][half][y][x]
  static double share[4][2][32][32];
  // The array is static, so shares from the previous call would be added in without this.
  std::memset(share, 0, sizeof share);
  for (int y = 1; y <= 30; ++y)
    for (int x = 1; x <= 30; ++x) {
      // gx is positive when the ink lies to the left and gy when it lies above. Each is a
      // difference of two corner sums, at most 4050, which the shift below brings down to 253.
      const int gx = s[y - 1][x - 1] + s[y + 1][x - 1] - s[y - 1][x + 1] - s[y + 1][x + 1];
      const int gy = s[y - 1][x - 1] + s[y - 1][x + 1] - s[y + 1][x - 1] - s[y + 1][x + 1];
      const int X = std::abs(gx) >> 4, Y = std::abs(gy) >> 4;
      const int i = std::max(X, Y), jj = std::min(X, Y);
      int axis = 0, diag = 0;
      // The table is filled up to 225; steeper gradients (at the rim of a
      // borderless image inked to its edge) have no share.
      if (i > 0 && i <= 225) {
        // t runs from 0 for a gradient along an axis to 1 at 45 degrees, and r is the length
        // relative to 225 * sqrt(2). For X = 100, Y = 0 this gives t = 0 and r = 0.314, so axis is
        // 80 and diag is 0.
        const double t = std::atan2(double(jj), double(i)) / 0.785398164;
        const double r = std::sqrt(double(i * i + jj * jj)) / 318.19815;
        axis = int((1.0 - t) * r * 255.0);
        diag = int(t * r * 255.0);
      }
      // Planes 0 to 3 stand for ink above, below, left and right. On a tie of X and Y the axis
      // share is 0, so the plane chosen then does not matter.
      const int axisplane = X > Y ? (gx >= 0 ? 2 : 3) : (gy >= 0 ? 0 : 1);
      // Here the planes mean ink above right, below left, above left and below right. If gx or gy
      // is 0 the diagonal share is 0 as well, so the >= signs decide nothing.
      const int diagplane = gy >= 0 ? (gx < 0 ? 0 : 2) : (gx >= 0 ? 1 : 3);
      share[axisplane][0][y][x] += axis;
      share[diagplane][1][y][x] += diag;
    }
  auto sum = [&](int plane, int half, int r0, int r1, int c0, int c1) {
    int64_t t = 0;
    for (int y = r0; y <= r1; ++y)
      for (int x = c0; x <= c1; ++x) t += int64_t(share[plane][half][y][x]);
    return t;
  };
  // Half of v to the power 3/4: 1000 gives 88.9, stored as 89. At 4096 the formula reaches 256,
  // hence the cap.
  auto mainmap = [](int64_t v) {
    if (v >= 4096) return 255;
    return std::min(255, nearestint(0.5 * std::sqrt(double(v)) * std::sqrt(std::sqrt(double(v)))));
  };
  // Bands are inclusive at both ends, and each set covers cells 1 to 30 once, without gaps or
  // overlap.
  const int r5[5][2] = {{1, 6}, {7, 12}, {13, 18}, {19, 24}, {25, 30}};
  const int b3[3][2] = {{1, 10}, {11, 20}, {21, 30}};
  const int c4[4][2] = {{1, 7}, {8, 15}, {16, 23}, {24, 30}};
  const int b2[2][2] = {{1, 15}, {16, 30}};
  // The main features come to 2 * 5 * 3 + 2 * 3 * 4 + 4 * 3 * 3 = 90. Planes for ink above or
  // below get finer rows, planes for ink left or right finer columns.
  Features f{};
  int n = 0;
  for (int p = 0; p < 2; ++p)
    for (auto& r : r5)
      for (auto& c : b3) f.main[n++] = static_cast<unsigned char>(mainmap(sum(p, 0, r[0], r[1], c[0], c[1])));
  for (int p = 2; p < 4; ++p)
    for (auto& r : b3)
      for (auto& c : c4) f.main[n++] = static_cast<unsigned char>(mainmap(sum(p, 0, r[0], r[1], c[0], c[1])));
  // The diagonal planes are stored from index 54 in the order 2, 3, 0, 1; the byte comparison
  // depends on it.
  for (int p : {2, 3, 0, 1})
    for (auto& r : b3)
      for (auto& c : b3) f.main[n++] = static_cast<unsigned char>(mainmap(sum(p, 1, r[0], r[1], c[0], c[1])));
  n = 0;
  auto fastmap = [](int64_t v) { return static_cast<unsigned char>(std::min<int64_t>(255, v / 32)); };
  for (int p = 0; p < 2; ++p)
    for (auto& r : b3)
      for (auto& c : b2) f.fast[n++] = fastmap(sum(p, 0, r[0], r[1], c[0], c[1]));
  for (int p = 2; p < 4; ++p)
    for (auto& r : b2)
      for (auto& c : b3) f.fast[n++] = fastmap(sum(p, 0, r[0], r[1], c[0], c[1]));
  for (int p : {2, 3, 0, 1})
    for (auto& r : b2)
      for (auto& c : b2) f.fast[n++] = fastmap(sum(p, 1, r[0], r[1], c[0], c[1]));
  // Averages opposite directions, rounding down: fast 0 to 5 with 6 to 11, then 12 to 17 with 18
  // to 23. The 16 diagonal values from 24 on are not used.
  for (int i = 0; i < 6; ++i) {
    f.vfast[i] = static_cast<unsigned char>((f.fast[i] + f.fast[i + 6]) / 2);
    f.vfast[6 + i] = static_cast<unsigned char>((f.fast[12 + i] + f.fast[18 + i]) / 2);
  }
  return f;
}

// Random strokes and blobs, so that every direction and region gets edges.
std::vector<unsigned char> RandomImage(std::mt19937& rng, int w, int h) {
  std::vector<unsigned char> img(size_t(w) * h, 0);
  const int kind = rng() % 3;
  if (kind == 0) {
    for (auto& p : img) p = rng() % 3 == 0;
  } else {
    const int shapes = 1 + rng() % 6;
    for (int k = 0; k < shapes; ++k) {
      // The added 1 keeps both radii above 0 even when w or h is 1, since u and v divide by them.
      const int cx = rng() % w, cy = rng() % h, rx = 1 + rng() % (w / 2 + 1), ry = 1 + rng() % (h / 2 + 1);
      for (int y = std::max(0, cy - ry); y < std::min(h, cy + ry); ++y)
        for (int x = std::max(0, cx - rx); x < std::min(w, cx + rx); ++x) {
          const double u = double(x - cx) / rx, v = double(y - cy) / ry;
          if (kind == 1 ? u * u + v * v <= 1.0 : std::abs(u - v) < 0.3) img[size_t(y) * w + x] = 1;
        }
    }
  }
  return img;
}

class Edgefeat : public VardenTest {};

TEST_F(Edgefeat, EqualsThePlainDefinitionOnRandomImages) {
  std::mt19937 rng(20261227);
  // 499 is the longest side accepted, and the thin sizes stretch one pixel over the whole grid in
  // one direction.
  std::vector<std::pair<int, int>> sizes = {{1, 1}, {1, 499}, {499, 1}, {499, 499}, {2, 3}, {40, 60}, {31, 32}, {26, 26}};
  for (int k = 0; k < 10; ++k) sizes.push_back({1 + int(rng() % 499), 1 + int(rng() % 499)});
  for (auto [w, h] : sizes) {
    const std::vector<unsigned char> img = RandomImage(rng, w, h);
    for (int border : {3, 0}) {
      Features got{};
      // The borderless call fills main alone, so the fast and very fast features are compared for
      // border 3 only.
      if (border == 3)
        edgefeat_features(got.main, got.fast, got.vfast, img.data(), w, h);
      else
        edgefeat_borderlessfeatures(got.main, img.data(), w, h);
      const Features want = PlainFeatures(img, w, h, border);
      EXPECT_EQ(std::memcmp(got.main, want.main, 90), 0) << w << " x " << h << " border " << border;
      if (border == 3) {
        EXPECT_EQ(std::memcmp(got.fast, want.fast, 40), 0) << w << " x " << h;
        EXPECT_EQ(std::memcmp(got.vfast, want.vfast, 12), 0) << w << " x " << h;
      }
    }
  }
}

TEST_F(Edgefeat, InklessImagesAndOneInkedPixel) {
  std::vector<unsigned char> blank(60 * 40, 0);
  Features f;
  // Filled with 7 first, so that the zeros below must have been written by the call.
  std::memset(&f, 7, sizeof f);
  edgefeat_features(f.main, f.fast, f.vfast, blank.data(), 60, 40);
  for (unsigned char v : f.main) EXPECT_EQ(v, 0);
  for (unsigned char v : f.fast) EXPECT_EQ(v, 0);
  for (unsigned char v : f.vfast) EXPECT_EQ(v, 0);

  // One pixel of ink fills the whole 26 x 26 area: edges only at its border,
  // so the middle regions are empty and the outer ones are not.
  const unsigned char one = 1;
  edgefeat_features(f.main, nullptr, nullptr, &one, 1, 1);
  // In the first 30 features the index is plane * 15 + row band * 3 + column band: 7 is plane 0,
  // band 2, column 1, and 28 is plane 1, band 4, column 1.
  EXPECT_EQ(f.main[7], 0);   // plane 0, middle rows, middle columns
  EXPECT_GT(f.main[13], 0);  // plane 0 (ink above): the bottom band, middle columns
  EXPECT_GT(f.main[16], 0);  // plane 1 (ink below): the top band
  EXPECT_EQ(f.main[1], 0);   // and not the other way round
  EXPECT_EQ(f.main[28], 0);
}

TEST_F(Edgefeat, FastWithoutVeryFastLeavesItAlone) {
  std::mt19937 rng(5);
  const std::vector<unsigned char> img = RandomImage(rng, 30, 45);
  Features all{}, part;
  edgefeat_features(all.main, all.fast, all.vfast, img.data(), 30, 45);
  // The pattern shows whether anything was written to vfast although null was passed for it.
  std::memset(&part, 0xAB, sizeof part);
  edgefeat_features(part.main, part.fast, nullptr, img.data(), 30, 45);
  EXPECT_EQ(std::memcmp(part.main, all.main, 90), 0);
  EXPECT_EQ(std::memcmp(part.fast, all.fast, 40), 0);
  for (unsigned char v : part.vfast) EXPECT_EQ(v, 0xAB);
}

TEST_F(Edgefeat, SizeLimit) {
  std::vector<unsigned char> img(500 * 2, 1);
  unsigned char main[90];
  EXPECT_FALSE(FailsCheck([&] { edgefeat_features(main, nullptr, nullptr, img.data(), 499, 2); }));
  EXPECT_TRUE(FailsCheck([&] { edgefeat_features(main, nullptr, nullptr, img.data(), 500, 2); }));
  EXPECT_TRUE(FailsCheck([&] { edgefeat_borderlessfeatures(main, img.data(), 2, 500); }));
}

TEST_F(Edgefeat, TablesAndMappings) {
  edgefeat_init();
  // The first index is the spread stored in a reference, the second the difference from its mean.
  EXPECT_EQ(vardiststab[0][0], 9);  // 8 ln 3 rounded: a feature at its mean still costs
  // The spread index counts in halves, so 255 stands for 127.5, and the added 9 keeps the root at
  // 3 or more.
  EXPECT_EQ(vardiststab[255][0], int(std::floor(8 * std::log(std::sqrt(127.5 * 127.5 + 9)) + 0.5)));
  EXPECT_EQ(vardiststab[0][255], 229);  // 8 (ln 3 + 27.5): far differences cost no more
  EXPECT_EQ(vardiststab[0][200], 229);
  // Rising with the difference up to the plateau, then flat.
  for (int d = 1; d < 256; ++d) EXPECT_GE(vardiststab[40][d], vardiststab[40][d - 1]);
  EXPECT_EQ(magangstable[0][0][0], 0);
  EXPECT_EQ(magangstable[100][0][0], int(100 / 318.19815 * 255));  // all axis
  EXPECT_EQ(magangstable[100][0][1], 0);
  EXPECT_EQ(magangstable[7][30][0], magangstable[30][7][0]);
  struct {
    uint32_t raw;
    int main, fast;
  } rows[] = {{0, 0, 0}, {1000, 89, 31}, {4095, 255, 127}, {4096, 255, 128}, {8159, 255, 254}, {8160, 255, 255}, {60000, 255, 255}};
  for (auto r : rows) {
    EXPECT_EQ(edgefeat_mapmain(r.raw), r.main) << r.raw;
    EXPECT_EQ(edgefeat_mapfast(r.raw), r.fast) << r.raw;
  }
  EXPECT_EQ(mainfmapping[4095], 255);
}

TEST_F(Edgefeat, DistanceFromAReference) {
  edgefeat_init();
  const unsigned char f[4] = {10, 200, 0, 255};
  // A word packs two features as mean, spread, mean, spread. Feature 200 against mean 190 with
  // spread 20 therefore costs vardiststab[20][10].
  const uint32_t words[2] = {edgefeat_refword(10, 0, 190, 20), edgefeat_refword(5, 255, 255, 3)};
  EXPECT_EQ(edgefeat_refdist(f, words, 4), vardiststab[0][0] + vardiststab[20][10] + vardiststab[255][5] + vardiststab[3][0]);
  EXPECT_EQ(edgefeat_refdist(f, words, 2), 9 + vardiststab[20][10]);
  // Counts words, while edgefeat_refdist counts features; an odd number of features would split a
  // word and is refused below.
  EXPECT_EQ(edgefeat_minrefdist(words, 2), 9 + vardiststab[20][0] + vardiststab[255][0] + vardiststab[3][0]);
  EXPECT_TRUE(FailsCheck([&] { edgefeat_refdist(f, words, 3); }));

  // Stopping early, with and without the floors of the words still to come:
  // exact up to the limit, above it once stopped.
  std::mt19937 rng(3);
  unsigned char g[90];
  uint32_t w45[45];
  for (auto& v : g) v = static_cast<unsigned char>(rng());
  for (auto& w : w45) w = edgefeat_refword(rng() % 256, rng() % 40, rng() % 256, rng() % 40);
  // One floor for every four words: entry 0 covers all 45, and entry 11 starts at word 44, the
  // last.
  int32_t floors[12];
  edgefeat_refdistfloors(w45, 45, floors);
  EXPECT_EQ(floors[0], edgefeat_minrefdist(w45, 45));
  EXPECT_EQ(floors[11], edgefeat_minrefdist(w45 + 44, 1));
  const int full = edgefeat_refdist(g, w45, 90);
  // The distance starts from 7, so full - 1, full and full + 1 are all exceeded by full + 7 and
  // must give a result above the limit. The exact sum is left to 100000.
  for (int limit : {0, 500, full - 1, full, full + 1, 100000}) {
    for (const int32_t* fl : {static_cast<const int32_t*>(nullptr), static_cast<const int32_t*>(floors)}) {
      const int got = edgefeat_refdistupto(g, w45, 90, 7, limit, fl);
      if (full + 7 <= limit)
        EXPECT_EQ(got, full + 7) << limit;
      else
        EXPECT_GT(got, limit) << limit;
    }
  }
}

}  // namespace
