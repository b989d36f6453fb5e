// Smoothing kernels, the two smoothing paths, bumps and the sorts.
#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <vector>

#include "Code/Varden/Smooth.h"
#include "Code/Varden/Sort.h"
#include "VardenFixture.h"

// Checks the integer smoothing routines and the small sorts against worked values. A kernel is
// stored as its centre weight followed by one side, ended by a zero, and its full sum is 2048;
// smoothing multiplies by the weights and divides by that sum, in place. Most expected numbers
// here are therefore kernel weights times a simple factor.
class SmoothTest : public VardenTest {};

namespace {
// The kernel carries no length, so the weights are read up to the terminating zero.
std::vector<int> Weights(const int* k) {
  std::vector<int> w;
  while (*k) w.push_back(*k++);
  return w;
}
}  // namespace

TEST_F(SmoothTest, KernelsSumTo2048AndMatchTheGivenOnes) {
  EXPECT_EQ(Weights(kernelfromscale(0.5)), (std::vector<int>{1550, 248, 1}));
  EXPECT_EQ(Weights(kernelfromscale(1.0)), (std::vector<int>{782, 494, 125, 13, 1}));
  std::vector<int> widest = Weights(kernelfromscale(7.7));
  EXPECT_EQ(widest.size(), 26u);
  EXPECT_EQ(widest[0], 106);
  for (double s = 0.1; s < 9; s += 0.01) {
    std::vector<int> w = Weights(kernelfromscale(s));
    int sum = w[0];
    for (size_t i = 1; i < w.size(); ++i) {
      // Only one side is stored, so each weight off the centre counts twice: for scale 0.5, 1550 +
      // 2 * (248 + 1) = 2048.
      sum += 2 * w[i];
      EXPECT_LE(w[i], w[i - 1]) << s;
    }
    EXPECT_EQ(sum, 2048) << s;
  }
  // The scales stand in pairs around the points where the choice of kernel changes: 1.0 and 1.09
  // share one kernel, 1.091 takes the next. The sigma is that of the chosen kernel, not the scale
  // asked for.
  struct { double s, sigma; } picks[] = {{0.594, 0.522137}, {0.595, 0.677128}, {0.9, 0.878126},  {1.0, 1.044274},
                                         {1.09, 1.044274},  {1.091, 1.138789}, {7.335, 7.025009}, {7.336, 7.660826}};
  for (auto p : picks) EXPECT_NEAR(smooth_kernelsigma(kernelfromscale(p.s)), p.sigma, 1e-6) << p.s;
}

TEST_F(SmoothTest, SpikeAndConstantWithZeroedEdges) {
  std::vector<int> a(9, 0);
  // A spike equal to the kernel's sum comes out as the weights themselves.
  a[4] = 2048;
  smooth_scaled_zeroed(a.data(), 9, 0.5);
  EXPECT_EQ(a, (std::vector<int>{0, 0, 1, 248, 1550, 248, 1, 0, 0}));

  std::vector<int> c(20, 1000);
  smooth_scaled_zeroed(c.data(), 20, 1.0);
  // This kernel reaches four places to each side, so places 4 to 15 see nothing but 1000s. Place 0
  // loses the 633 of 2048 that falls outside and drops to about 691.
  for (int i = 4; i < 16; ++i) EXPECT_EQ(c[i], 1000) << i;
  EXPECT_LT(c[0], 1000);
  EXPECT_LT(c[19], 1000);
  EXPECT_EQ(c[0], c[19]);
}

TEST_F(SmoothTest, MirroredEdgesReadInside) {
  std::vector<int> c(20, 1000);
  smooth_scaled_mirrored(c.data(), 20, 2.0);
  for (int v : c) EXPECT_EQ(v, 1000) << "a constant stays constant";
  // Place -1 reads element 2, place n reads element n - 1.
  std::vector<int> a = {0, 0, 2048, 0, 0, 0, 0, 0};
  smooth_scaled_mirrored(a.data(), 8, 0.5);
  // Element 0 meets the spike twice: directly two places to the right, with weight 1, and through
  // the mirrored place -1, with weight 248.
  EXPECT_EQ(a[0], 248 + 1) << "tap at -1 reads element 2";
  std::vector<int> shortone = {1, 2};
  EXPECT_TRUE(FailsCheck([&] { smooth_scaled_mirrored(shortone.data(), 2, 3.0); })) << "taps past the array";
}

TEST_F(SmoothTest, LargeValuesAreHalvedFirst) {
  std::vector<int> a(9, 0);
  // 2^21 times 1550 is over 3.2 thousand million, more than a 32-bit int holds. The spike is a
  // power of two, so halving it loses nothing and the result is exact.
  a[4] = 1 << 21;
  smooth_scaled_zeroed(a.data(), 9, 0.5);
  EXPECT_EQ(a[4], 1550 * 1024);
  EXPECT_EQ(a[3], 248 * 1024);
  // The size has to be judged without its sign, or a large negative value would miss the halving.
  std::vector<int> neg(9, 0);
  neg[4] = -(1 << 21);
  smooth_scaled_zeroed(neg.data(), 9, 0.5);
  EXPECT_EQ(neg[4], -1550 * 1024);
}

TEST_F(SmoothTest, WideScalesKeepTheSum) {
  for (double s : {9.0, 20.0, 40.0, 100.0, 200.0}) {
    // Even at scale 200 the spike is ten sigmas from either end, so the sum loses next to nothing
    // at the edges.
    std::vector<int> a(4000, 0);
    a[2000] = 1000000;
    smooth_scaled_zeroed(a.data(), 4000, s);
    int64_t sum = std::accumulate(a.begin(), a.end(), int64_t(0));
    EXPECT_NEAR(sum, 1000000, 1000000 * 0.01) << s;
    EXPECT_EQ(std::max_element(a.begin(), a.end()) - a.begin(), 2000) << s;
    EXPECT_EQ(a[1990], a[2010]) << "symmetric about the spike";
    // About a Gaussian of that sigma: the value one sigma out is e^-1/2 of the peak.
    int off = static_cast<int>(s);
    EXPECT_NEAR(double(a[2000 + off]) / a[2000], 0.6065, 0.03) << s;
  }
  std::vector<int> a(10, 1);
  EXPECT_TRUE(FailsCheck([&] { smooth_scaled_zeroed(a.data(), 10, 256); }));
  EXPECT_TRUE(FailsCheck([&] { smooth_scaled_zeroed(nullptr, 10, 2); }));
}

TEST_F(SmoothTest, BumpsAndOneTwoOne) {
  std::vector<int> a(5, 0);
  // A bump adds each weight times half the height given: 1550 * 5 = 7750. In the next one the
  // factor is 1.5, and 125 * 1.5 = 187.5 is cut to 187.
  smooth_addbump(a.data(), 5, 10, 0, 0.5);
  EXPECT_EQ(a, (std::vector<int>{7750, 1240, 5, 0, 0})) << "centre 0: only the right side";
  std::vector<int> b(7, 0);
  smooth_addbump(b.data(), 7, 3, 3, 1.0);
  EXPECT_EQ(b, (std::vector<int>{19, 187, 741, 1173, 741, 187, 19}));
  EXPECT_TRUE(FailsCheck([&] { smooth_addbump(b.data(), 7, 1, 7, 1.0); }));

  std::vector<int> c = {4, 8, 4, 0};
  smooth_1_2_1(c.data(), 4);
  // Places outside count as 0 and the division by 4 drops the fraction. The third value uses the
  // old 8 on its left, not the new 6: (8 + 2 * 4 + 0) / 4 = 4.
  EXPECT_EQ(c, (std::vector<int>{4, 6, 4, 1}));
  std::vector<int> one = {7};
  smooth_1_2_1(one.data(), 1);
  EXPECT_EQ(one[0], 3);
}

TEST_F(SmoothTest, FiveByFiveOnSmallImages) {
  std::vector<unsigned char> in(32 * 32, 0);
  in[16 * 32 + 16] = 1;
  std::vector<int> out(32 * 32, -7);
  smoo3232_5x5(out.data(), in.data());
  // The weights are 1, 4, 5, 4, 1 along each axis and multiply: 5 * 5 at the centre, 4 * 5 one row
  // up, 1 * 1 at the corner. Their total is 15 * 15 = 225.
  EXPECT_EQ(out[16 * 32 + 16], 25);
  EXPECT_EQ(out[15 * 32 + 16], 20);
  EXPECT_EQ(out[14 * 32 + 14], 1);
  EXPECT_EQ(out[0], -7) << "row 0 is not written";
  EXPECT_EQ(out[31 * 32 + 5], -7) << "row 31 is not written";
  std::vector<unsigned char> full(32 * 32, 17);
  smoo3232_5x5(out.data(), full.data());
  EXPECT_EQ(out[10 * 32 + 10], 17 * 225);
  // Column 0 keeps 5 + 4 + 1 = 10 of its 15, and row 1 loses only the outermost 1, leaving 14.
  EXPECT_EQ(out[1 * 32 + 0], 17 * 10 * 14) << "rows -1 and columns -2, -1 count as 0";
}

TEST_F(SmoothTest, Sorts) {
  int v[] = {3, 1, 3, 2, 1};
  auto cmp = [](const void* a, const void* b) { return *static_cast<const int*>(a) - *static_cast<const int*>(b); };
  ASSERT_EQ(makedistinct(v, 5, sizeof(int), cmp), 3);
  EXPECT_EQ(v[0], 1);
  EXPECT_EQ(v[1], 2);
  EXPECT_EQ(v[2], 3);
  EXPECT_EQ(makedistinct(v, 1, sizeof(int), cmp), 1);

  std::vector<int32_t> matches;
  // Each match packs its index in the upper 16 bits and a signed distance in the lower 16. The
  // cast to uint16_t keeps a negative distance from overwriting the index.
  for (int d : {40, -3, 7, 7, 0, 32767, -32768, 12, 1, 2, 3, 4}) matches.push_back(int32_t(uint32_t(matches.size()) << 16) | uint16_t(d));
  sortrefpattsbestfirst(matches.data(), static_cast<int>(matches.size()));
  for (size_t i = 1; i < matches.size(); ++i) EXPECT_LE(int16_t(matches[i - 1]), int16_t(matches[i]));
  EXPECT_EQ(int16_t(matches[0]), -32768);
  EXPECT_EQ(matches[0] >> 16, 6) << "the index travels with its distance";

  // The first shape's centre is 10 + 4 / 2 = 12. The other two tie at 11, and the one starting
  // with 1 comes before the one starting with 9, although it was given later.
  posstextshape shapes[] = {{5, 10, 0, 4, 1}, {9, 11, 0, 0, 2}, {1, 11, 0, 0, 3}};
  sortposstextshapesleftright(shapes, 3);
  EXPECT_EQ(shapes[0].value, 3);
  EXPECT_EQ(shapes[1].value, 2);
  EXPECT_EQ(shapes[2].value, 1) << "centre 12 after centre 11";

  // The order goes by the first number, then the second. The two runs {1, 9} are equal in both, so
  // 2 must stay ahead of 4.
  textvseg runs[] = {{4, 2, 0, 1, 0}, {1, 9, 0, 2, 0}, {4, 1, 0, 3, 0}, {1, 9, 0, 4, 0}, {0, 0, 0, 5, 0}};
  insertionsortforvsegs(runs, 5);
  int order[5];
  for (int i = 0; i < 5; ++i) order[i] = runs[i].value;
  EXPECT_EQ(std::vector<int>(order, order + 5), (std::vector<int>{5, 2, 4, 3, 1})) << "stable";
}
