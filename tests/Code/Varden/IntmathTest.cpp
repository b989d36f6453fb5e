// Integer and fixed-point maths, rationals, sums and line fits.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <vector>

#include "Code/Varden/Intmath.h"
#include "VardenFixture.h"

class IntmathTest : public VardenTest {
 protected:
  void SetUp() override {
    VardenTest::SetUp();
    intmath_init();
  }
};

TEST_F(IntmathTest, Rounding) {
  // Halves go away from zero, values beyond an int are clamped and NaN gives 0.
  // 0.49999999999999994 is the largest double below 0.5: adding 0.5 to it rounds to 1.0, so a
  // plain add-and-floor would answer 1.
  struct { double x; int want; } nearest[] = {
      {-2.5, -3}, {2.5, 3}, {-0.5, -1}, {0.49999999999999994, 0}, {1.4999, 1}, {1e12, INT_MAX}, {-1e12, INT_MIN}, {NAN, 0}};
  for (auto c : nearest) EXPECT_EQ(nearestint(c.x), c.want) << c.x;

  // The quotient is rounded to nearest with halves away from zero, whatever the signs: -6 / 4 is
  // -1.5 and gives -2. INT_MAX / 2 guards against adding half the divisor in 32 bits, which would
  // overflow.
  struct { int a, b, want; } div[] = {{7, 2, 4},  {-7, 2, -4}, {7, -2, -4}, {-7, -2, 4}, {6, 4, 2},
                                      {5, 4, 1},  {-6, 4, -2}, {0, 5, 0},   {INT_MIN, 1, INT_MIN}, {INT_MAX, 2, 1073741824}};
  for (auto c : div) EXPECT_EQ(idiv(c.a, c.b), c.want) << c.a << "/" << c.b;
  EXPECT_TRUE(FailsCheck([] { idiv(1, 0); }));

  // Ten fraction bits, and halves go upward, unlike in nearestint: 1536 is 1.5 and gives 2, but
  // -512 is -0.5 and gives 0. For INT_MAX the added half must not wrap.
  struct { int v, want; } fixed[] = {{1535, 1}, {1536, 2}, {-512, 0}, {-513, -1}, {INT_MAX, 2097152}, {INT_MIN, -2097152}};
  for (auto c : fixed) EXPECT_EQ(fxdpttoint(c.v), c.want) << c.v;
}

TEST_F(IntmathTest, ClampsAndRanges) {
  int v = 5;
  // Mind the argument order: the lower limit comes before the pointer and the upper limit after
  // it, as in makeinrange.
  makeatleast(7, &v);
  EXPECT_EQ(v, 7);
  makeatmost(&v, 3);
  EXPECT_EQ(v, 3);
  makeinrange(4, &v, 9);
  EXPECT_EQ(v, 4);
  // Limits the wrong way round are a failed check, not an empty range.
  EXPECT_TRUE(FailsCheck([&] { makeinrange(9, &v, 4); }));
  EXPECT_EQ(imin(-1, 2), -1);
  EXPECT_EQ(imax(-1, 2), 2);
}

TEST_F(IntmathTest, SquareRootsAndDivisors) {
  // Below 2^29 the root is rounded half up; from there on the scaling is 1
  // and the bit-by-bit root is the floor.
  struct { int n, want; } roots[] = {{2, 1}, {3, 2}, {0, 0}, {-4, 0}, {1, 1}, {4, 2}, {6, 2}, {7, 3},
                                     {1000000, 1000}, {536870912, 23170}, {INT_MAX, 46340}};
  for (auto c : roots) EXPECT_EQ(intsqrt(c.n), c.want) << c.n;
  EXPECT_EQ(euclideandistance(3, -4), 5);
  // The squares add up to 2 * 10^10, which is clamped to INT_MAX, so the result is that number's
  // root and not 141421.
  EXPECT_EQ(euclideandistance(100000, 100000), 46340) << "the square sum is clamped, not wrapped";

  // A zero operand yields the other one, and two zeros yield 0. Negative operands are a failed
  // check here, while lowestcommonmultiple below takes -4 as 4.
  struct { int a, b, want; } gcds[] = {{12, 18, 6}, {7, 0, 7}, {0, 7, 7}, {0, 0, 0}, {17, 5, 1}};
  for (auto c : gcds) EXPECT_EQ(findgcd(c.a, c.b), c.want);
  EXPECT_TRUE(FailsCheck([] { findgcd(-2, 4); }));
  struct { int a, b, want; } lcms[] = {{4, 6, 12}, {-4, 6, 12}, {0, 5, 0}, {0, 0, 0}, {7, 7, 7}};
  for (auto c : lcms) EXPECT_EQ(lowestcommonmultiple(c.a, c.b), c.want);
}

TEST_F(IntmathTest, Angles) {
  // The row step comes first, as in atan2. Results are in 1/1024 radian and 1/100 degree: a
  // quarter turn is 1608 and 9000. The negative column axis gives plus 180 degrees, and the zero
  // vector gives 0.
  struct { int y, x, rad1024, deg100; } cases[] = {
      {1, 0, 1608, 9000}, {0, -1, 3217, 18000}, {-1, -1, -2413, -13500}, {0, 1, 0, 0},
      {1, 1, 804, 4500},  {-1, 0, -1608, -9000}, {0, 0, 0, 0},
  };
  for (auto c : cases) {
    EXPECT_EQ(intatan2(c.y, c.x), c.rad1024) << c.y << "," << c.x;
    EXPECT_EQ(intatan2deg100(c.y, c.x), c.deg100) << c.y << "," << c.x;
  }
  // Large vectors stay within the tables.
  EXPECT_NEAR(intatan2(INT_MAX, INT_MAX), 804, 1);
  // INT_MIN has no positive counterpart in an int, so taking its magnitude needs care.
  EXPECT_NEAR(intatan2(INT_MIN, 1), -1608, 1);

  // A full turn is 2^20 and a result of 1.0 is 2^20 as well. 1 << 18 is a quarter turn; the last
  // case adds a whole turn and must give the same sine.
  struct { int a, want; } sines[] = {{0, 0}, {1 << 18, 1048576}, {1 << 19, 0}, {3 << 18, -1048576},
                                     {-(1 << 18), -1048576}, {(1 << 20) + (1 << 18), 1048576}};
  for (auto c : sines) EXPECT_EQ(intsin2pi(c.a), c.want) << c.a;
  EXPECT_EQ(intcos2pi(0), 1048576);
  EXPECT_EQ(intcos2pi(1 << 19), -1048576);

  for (double x : {0.0, 0.3, 1.0, 1.5707963, 2.0, 3.14159, 4.0, 5.0, 6.2, 20.0, -1.0, -7.5}) {
    // intsin and intcos take radians times 2^20, unlike the two functions above, which take
    // fractions of a turn.
    int a = static_cast<int>(x * 1048576);
    EXPECT_NEAR(intsin(a), std::sin(x) * 1048576, 2) << x;
    EXPECT_NEAR(intcos(a), std::cos(x) * 1048576, 2) << x;
  }
  EXPECT_EQ(intsin(-1000000), -intsin(1000000));
  // Sine is odd, but INT_MIN cannot be negated in an int. Only the call's return is checked here,
  // not its value.
  EXPECT_NO_FATAL_FAILURE(intsin(INT_MIN));
  // Whole turns are taken off with the table's 2 pi of 6588397.
  const int64_t turn = 6588397, a = INT_MAX;
  // The exact turn is about 6588397.3. Over the 325 turns taken off, the dropped fraction adds up
  // to about 100 units, far past the tolerance of 2, so the expected value must use the same
  // rounded turn.
  EXPECT_NEAR(intsin(INT_MAX), std::sin((a - (a - 1) / turn * turn) / 1048576.0) * 1048576, 2);
}

TEST_F(IntmathTest, LogarithmsAndExponentials) {
  // Input and result are both scaled by 2^20, so 1048576 stands for 1.0 and its logarithm is 0.
  // The argument is unsigned; its top value is just under 4096.0.
  EXPECT_EQ(intlog(1048576), 0);
  EXPECT_NEAR(intlog(2097152), std::log(2.0) * 1048576, 2);
  EXPECT_NEAR(intlog(524288), -std::log(2.0) * 1048576, 2);
  EXPECT_NEAR(intlog(1), std::log(1.0 / 1048576) * 1048576, 4);
  EXPECT_NEAR(intlog(0xFFFFFFFFu), std::log(4096.0) * 1048576, 4);
  // The logarithm of zero has no value; INT_MIN is returned in its place.
  EXPECT_EQ(intlog(0), INT_MIN);

  EXPECT_EQ(intnegexp(0), 1048576u);
  EXPECT_NEAR(intnegexp(1048576), std::exp(-1.0) * 1048576, 2);
  EXPECT_NEAR(intnegexp(10485760), std::exp(-10.0) * 1048576, 1);
  // The cut-off is where the result falls to half a unit: e^-x * 2^20 is 0.5 at x = 21 ln 2, about
  // 14.556, or 15263168 when scaled.
  EXPECT_LE(intnegexp(15263167), 1u);
  EXPECT_EQ(intnegexp(15263168), 0u);
  EXPECT_EQ(intnegexp(0xFFFFFFFFu), 0u);
}

// Values worked through the table steps by hand-checked arithmetic (the
// interpolation and the truncating shifts included), so that a changed
// rounding or shift shows at once.
TEST_F(IntmathTest, TableFunctionsFollowTheirStepsExactly) {
  // The exact values may differ by a unit from the true ones and must not be corrected to them: ln
  // 2 * 2^20 is 726817.2, yet the table steps give 726818 for 2.0 and -726817 for 0.5.
  struct { uint32_t a; int want; } logs[] = {{2097152, 726818}, {524288, -726817}, {1, -14536350},
                                             {0xFFFFFFFFu, 8721806}, {3000000, 1102241}};
  for (auto c : logs) EXPECT_EQ(intlog(c.a), c.want) << c.a;
  // e^-10 * 2^20 is about 47.6 and comes out as 47, showing the truncation.
  struct { uint32_t a, want; } exps[] = {{1048576, 385750}, {10485760, 47}, {15263167, 0}, {5000000, 8906}, {123, 1048454}};
  for (auto c : exps) EXPECT_EQ(intnegexp(c.a), c.want) << c.a;
  struct { int a, want; } sines[] = {{1647099, 1048576}, {1000000, 855163}, {-1000000, -855163},
                                     {3294199, 0},       {5000000, -1046933}, {INT_MAX, -328167}};
  for (auto c : sines) EXPECT_EQ(intsin(c.a), c.want) << c.a;
}

TEST_F(IntmathTest, PiecewiseLinear) {
  const int xs[] = {0, 10, 20, 40};
  const int ys[] = {0, 100, 50, 50};
  // Between two knots the value is interpolated: x = 15 is halfway from 100 to 50 and gives 75.
  // Outside the knots the nearest end value holds, so 99 gives 50.
  struct { int x, want; } cases[] = {{-5, 0}, {0, 0}, {5, 50}, {10, 100}, {15, 75}, {20, 50}, {39, 50}, {99, 50}, {3, 30}};
  for (auto c : cases) EXPECT_EQ(piecewiselinear(xs, ys, 4, c.x), c.want) << c.x;
  EXPECT_EQ(piecewiselinear(xs, ys, 1, 7), 0);
}

TEST_F(IntmathTest, ArgMaxAndPeaks) {
  const int v[] = {1, 5, 5, 2};
  // The ranges are inclusive at both ends, and the two functions differ only in which of equal
  // maxima they report.
  EXPECT_EQ(intargmaxfirst(v, 0, 3), 1);
  EXPECT_EQ(intargmaxlast(v, 0, 3), 2);
  const unsigned char u[] = {1, 5, 5, 5, 2, 5};
  // The maximum stands at 1, 2, 3 and 5; the expected index 2 is neither the first nor the last of
  // them.
  EXPECT_EQ(ucharargmax(u, 0, 5), 2);

  // Peak positions are in 1/1024 of an index, so 1536 lies midway between 1 and 2. For 0, 10, 5
  // the parabola's top is 5 / 30 of a step right of index 1, and 1024 + 170.7 rounds to 1195. A
  // maximum at the edge, as in 7, 1, 2, stays on its index.
  struct { std::vector<int> values; int lo, hi, want; } peaks[] = {
      {{0, 10, 10, 0}, 0, 3, 1536},
      {{5}, 0, 0, 0},
      {{9, 5}, 1, 1, 1024},
      {{3, 3, 3}, 0, 2, 1024},
      {{0, 10, 0}, 0, 2, 1024},
      {{0, 10, 5}, 0, 2, 1195},
      {{0, 3000000, 1000000}, 0, 2, 1126},  // large values are scaled down first
      {{7, 1, 2}, 0, 2, 0},
  };
  for (auto& c : peaks) EXPECT_EQ(parabolicargmax(c.values.data(), c.lo, c.hi), c.want);
}

TEST_F(IntmathTest, SuppressNonMaxima) {
  // A value survives if nothing within w places is greater and no equal value follows within w;
  // the rest become 0. In the third case 3 and 9 stand three places apart, so with w = 2 both
  // stay. A window wider than the array is cut at its ends.
  struct { std::vector<int> src; int w; std::vector<int> want; } cases[] = {
      {{1, 3, 3, 2}, 1, {0, 0, 3, 0}},
      {{5, 1, 1, 4}, 1, {5, 0, 0, 4}},
      {{1, 2, 3, 2, 1, 9}, 2, {0, 0, 3, 0, 0, 9}},
      {{4, 4, 4}, 5, {0, 0, 4}},
  };
  for (auto& c : cases) {
    // Filled with -1 so that an entry left unwritten would show.
    std::vector<int> dst(c.src.size(), -1);
    suppressnonmaxima(dst.data(), c.src.data(), static_cast<int>(c.src.size()), c.w);
    EXPECT_EQ(dst, c.want);
  }
  int a[2] = {1, 2}, b[2];
  EXPECT_TRUE(FailsCheck([&] { suppressnonmaxima(b, a, 2, 0); }));
  EXPECT_TRUE(FailsCheck([&] { suppressnonmaxima(nullptr, a, 2, 1); }));
}

TEST_F(IntmathTest, WeedOutKeepsOrder) {
  int recs[] = {1, -2, 3, -4, 5};
  // A nonzero answer from the callback drops the record. The kept ones move to the front and their
  // number is returned; only those first entries are meaningful afterwards.
  int kept = weedout(recs, 5, sizeof(int), [](const void* r) { return *static_cast<const int*>(r) < 0 ? 1 : 0; });
  ASSERT_EQ(kept, 3);
  EXPECT_EQ(recs[0], 1);
  EXPECT_EQ(recs[1], 3);
  EXPECT_EQ(recs[2], 5);
  EXPECT_EQ(weedout(nullptr, 0, 4, [](const void*) { return 0; }), 0);
}

TEST_F(IntmathTest, RationalPacking) {
  // The denominator sits in the high 16 bits and the numerator in the low 16, so 2/3 is
  // 0x00030002. A zero denominator marks the impossible value, whatever the numerator.
  EXPECT_EQ(maketwothirdsniffrat(), 0x00030002);
  EXPECT_EQ(impossibleniffrat(), 0);
  int half = makeniffrat(2, 4);
  EXPECT_EQ(getniffrattop(half), 2);
  EXPECT_EQ(getniffratbottom(half), 4);
  // makeniffrat keeps 2/4 as given. Packed values can only be compared with == once reduced, or
  // 2/4 and 1/2 differ.
  EXPECT_EQ(niffratreduce(half), makeniffrat(1, 2));
  EXPECT_EQ(niffratreduce(makeniffrat(0, 8)), makeniffrat(0, 1));
  // The low half is read back with its sign, so negative numerators survive the packing.
  EXPECT_EQ(getniffrattop(makeniffrat(-3, 4)), -3);
  EXPECT_EQ(niffratreduce(makeniffrat(-6, 4)), makeniffrat(-3, 2));
  int biggest = makeniffrat(32767, 32767);
  EXPECT_EQ(getniffrattop(biggest), 32767);
  EXPECT_EQ(getniffratbottom(biggest), 32767);
  EXPECT_EQ(makeniffratfromint(32767), makeniffrat(32767, 1));
  EXPECT_EQ(niffratisimpossible(0), 1);
  EXPECT_EQ(niffratisimpossible(0x0000FFFF), 1);
  EXPECT_EQ(niffratisimpossible(0x00010000), 0);

  struct { const char* what; std::function<void()> f; } fatal[] = {
      {"numerator 32768", [] { makeniffrat(32768, 1); }},
      {"denominator 32768", [] { makeniffrat(1, 32768); }},
      {"denominator 0", [] { makeniffrat(1, 0); }},
      {"denominator negative", [] { makeniffrat(1, -1); }},
      {"from int -1", [] { makeniffratfromint(-1); }},
      {"from int 32768", [] { makeniffratfromint(32768); }},
      {"reduced numerator 32768", [] { niffratfromlongs(65536, 2); }},
      {"reduced denominator 32768", [] { niffratfromlongs(1, 32768); }},
      {"zero over zero", [] { niffratfromlongs(0, 0); }},
      {"n over zero", [] { niffratfromlongs(5, 0); }},
      {"reduce impossible", [] { niffratreduce(0); }},
  };
  for (auto& c : fatal) EXPECT_TRUE(FailsCheck(c.f)) << c.what;
  // The range is checked after reduction: 65534/4 fits as 32767/2, while 65536/2 above becomes
  // 32768/1 and fails.
  EXPECT_EQ(niffratfromlongs(65534, 4), makeniffrat(32767, 2));
  EXPECT_EQ(niffratfromlongs(0, 5), makeniffrat(0, 1));
}

TEST_F(IntmathTest, RationalArithmetic) {
  auto r = [](int n, int d) { return makeniffrat(n, d); };
  // Results come back reduced, here 1/2 and not 2/4, so they can be compared as packed integers.
  EXPECT_EQ(addniffrats(r(1, 4), r(1, 4)), 0x00020001);
  EXPECT_EQ(addniffrats(r(1, 3), r(1, 6)), r(1, 2));
  EXPECT_EQ(subniffrats(r(3, 4), r(1, 4)), r(1, 2));
  EXPECT_EQ(subniffrats(r(1, 4), r(1, 4)), r(0, 1));
  EXPECT_EQ(mulniffrats(r(2, 3), r(3, 4)), r(1, 2));
  // 181 * 181 = 32761 is the largest whole square that fits; 182 * 182 = 33124 fails below.
  EXPECT_EQ(mulniffrats(r(181, 1), r(181, 1)), r(32761, 1));
  EXPECT_EQ(addniffrats(r(32766, 32767), r(1, 32767)), r(1, 1));
  // The comparison goes by value, so unreduced operands are fine: 1/3 equals 2/6.
  EXPECT_EQ(cmpniffrats(r(1, 3), r(2, 6)), 0);
  EXPECT_EQ(cmpniffrats(r(1, 3), r(1, 2)), -1);
  EXPECT_EQ(cmpniffrats(r(32767, 1), r(1, 32767)), 1);

  // Overflow is never wrapped or rounded. 32767 and 32749 share no factor, so the common
  // denominator of that sum cannot be reduced into range. Negative values can be packed, but these
  // operations reject them as operands or as a difference.
  struct { const char* what; std::function<void()> f; } fatal[] = {
      {"sum beyond 32767", [&] { addniffrats(r(32767, 1), r(1, 1)); }},
      {"denominators beyond 32767", [&] { addniffrats(r(1, 32767), r(1, 32749)); }},
      {"negative difference", [&] { subniffrats(r(1, 4), r(1, 2)); }},
      {"product beyond 32767", [&] { mulniffrats(r(182, 1), r(182, 1)); }},
      {"negative product", [&] { mulniffrats(r(-1, 2), r(1, 2)); }},
      {"add impossible", [&] { addniffrats(0, r(1, 2)); }},
      {"compare impossible", [&] { cmpniffrats(r(1, 2), 0); }},
      {"compare negative", [&] { cmpniffrats(r(-1, 2), r(1, 2)); }},
  };
  for (auto& c : fatal) EXPECT_TRUE(FailsCheck(c.f)) << c.what;
}

TEST_F(IntmathTest, SumsAreExactBeyondThirtyTwoBits) {
  // The sum of 6 * 10^9 passes even the unsigned 32-bit limit, so no 32-bit accumulator could pass
  // this.
  const int big[] = {2000000000, 2000000000, 2000000000};
  EXPECT_EQ(intsumofarray(big, 3), 6e9);
  const int w[] = {3, 3, 3};
  EXPECT_EQ(intrepeatssumofarray(big, w, 3), 18e9);
  const int x[] = {1, 2, 3}, y[] = {2, 4, 7};
  // The sum is n * sum(xy) - sum(x) * sum(y), not divided by n: 3 * 31 - 6 * 13 = 15.
  EXPECT_EQ(intcovariancesum(x, y, 3), 3.0 * (2 + 8 + 21) - 6.0 * 13);
  const int ones[] = {1, 1, 1};
  EXPECT_EQ(intrepeatscovariancesum(x, y, ones, 3), intcovariancesum(x, y, 3));
}

TEST_F(IntmathTest, LineFits) {
  const int x[] = {0, 1, 2}, y[] = {1, 3, 5};
  linefit f = squareerrorforlinefit(x, y, 3);
  EXPECT_DOUBLE_EQ(f.slope, 2.0);
  EXPECT_DOUBLE_EQ(f.intercept, 1.0);
  EXPECT_DOUBLE_EQ(f.squarederror, 0.0);
  EXPECT_EQ(f.count, 3);

  // Residuals of y = x through (0,0),(1,2),(2,2),(3,4): fit slope 1.2,
  // intercept 0.2, residuals -0.2, 0.6, -0.6, 0.2: squared sum 0.8.
  const int x2[] = {0, 1, 2, 3}, y2[] = {0, 2, 2, 4};
  f = squareerrorforlinefit(x2, y2, 4);
  EXPECT_NEAR(f.slope, 1.2, 1e-12);
  EXPECT_NEAR(f.intercept, 0.2, 1e-12);
  EXPECT_NEAR(f.squarederror, 0.8, 1e-12);

  // One point fixes no slope, so the fit is the level line through it.
  f = squareerrorforlinefit(x, y, 1);
  EXPECT_EQ(f.squarederror, 0.0);
  EXPECT_EQ(f.slope, 0.0);
  EXPECT_EQ(f.intercept, 1.0);
  EXPECT_EQ(f.count, 1);
  EXPECT_TRUE(FailsCheck([&] { squareerrorforlinefit(x, y, 0); }));

  // Weights count a point that many times.
  const int xw[] = {0, 1, 3}, yw[] = {1, 0, 5}, w[] = {2, 1, 3};
  const int xe[] = {0, 0, 1, 3, 3, 3}, ye[] = {1, 1, 0, 5, 5, 5};
  // Expanding the weights into repeated points must give the same line; the count is the sum of
  // the weights, 2 + 1 + 3 = 6.
  linefit a = repeatssquareerrorforlinefit(xw, yw, w, 3), b = squareerrorforlinefit(xe, ye, 6);
  EXPECT_NEAR(a.slope, b.slope, 1e-12);
  EXPECT_NEAR(a.intercept, b.intercept, 1e-12);
  EXPECT_NEAR(a.squarederror, b.squarederror, 1e-9);
  EXPECT_EQ(a.count, 6);
  a = repeatssquareerrorforlinefit(xw, yw, w, 1);
  EXPECT_EQ(a.intercept, 1.0);
  // One distinct point of weight 2 still counts as two, though it takes the level-line case.
  EXPECT_EQ(a.count, 2);

  const int p[] = {1, 2, 3};
  // With no x values the fit is the mean, returned as the intercept: around 2 the squared errors
  // are 1 + 0 + 1 = 2.
  f = squareerrorforpoints(p, 3);
  EXPECT_DOUBLE_EQ(f.squarederror, 2.0);
  EXPECT_DOUBLE_EQ(f.intercept, 2.0);
  EXPECT_EQ(f.slope, 0.0);
  EXPECT_EQ(f.count, 3);
}

TEST_F(IntmathTest, TablesHoldTheirEndValues) {
  EXPECT_EQ(logtable[0], 0);
  EXPECT_EQ(logtable[256], 2907270);  // ln 2 x 2^22
  // Entries are scaled by 2^22, and 512 steps halve the value.
  EXPECT_EQ(negexp2table[0], 4194304);
  EXPECT_EQ(negexp2table[512], 2097152);
  // Both angle entries are 45 degrees: pi / 4 in 1/2048 radian is 1608, and in 1/100 degree it is
  // 4500.
  EXPECT_EQ(atn2048tab[1024], 1608);
  EXPECT_EQ(atanmyunitstab[1024], 4500);
  EXPECT_EQ(sin2pitable[1024], 1048576);
  EXPECT_EQ(sintable[0], 0);
}
