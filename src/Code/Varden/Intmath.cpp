// intmath: rounding, tables, rationals and sums.
//
// Intermediate products are formed in 64 bits wherever the 32-bit forms
// could overflow; where they would not, the results are the same.
#include "Code/Varden/Intmath.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "Code/Varden/Environ.h"

// Natural logarithm of 1 + i/256, scaled by 2^22. The 257th entry lets intlog interpolate from the
// last interval.
int logtable[257];
// 2 to the power -i/512, scaled by 2^22, with one entry more for interpolation.
int negexp2table[513];
int atn2048tab[1025];
// Arctangent of i/1024 in hundredths of a degree; the last entry, for ratio 1, is 4500.
int atanmyunitstab[1025];
int sin2pitable[1025];
// Sine of i/1024 radians, scaled by 2^21. It runs just past a quarter turn, because sin64 reads
// entry i + 1 with i up to 1608.
int sintable[1610];

namespace {

bool tablesbuilt = false;

void needtables() {
  if (!tablesbuilt) intmath_init();
}

int clampint(int64_t v) {
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

// Rounds to nearest with halves away from zero: 7 / 2 gives 4 and -7 / 2 gives -4. The divisor is
// made positive first so that half of it can be added or taken by the sign of a alone.
int64_t idiv64(int64_t a, int64_t b) {
  tm_insist(b != 0);
  if (b < 0) {
    a = -a;
    b = -b;
  }
  int64_t h = b / 2;
  return (a >= 0 ? a + h : a - h) / b;
}

// Euclid's method; with one argument 0 it answers the other, and 0 for two zeros, which callers
// test before dividing.
int64_t gcd64(int64_t a, int64_t b) {
  while (b != 0) {
    int64_t t = a % b;
    a = b;
    b = t;
  }
  return a;
}

// Reduces and packs a / b, both >= 0; failed check outside the limits.
int packreduced(int64_t a, int64_t b) {
  tm_insist(a >= 0 && b >= 0);
  int64_t g = gcd64(a, b);
  tm_insist(g != 0);
  a /= g;
  b /= g;
  // Checked after reducing, so large products pass if their lowest terms fit. 6/8 becomes 3/4,
  // packed as 4 in the high half and 3 in the low half.
  tm_insist(a <= 32767 && b >= 1 && b <= 32767);
  return static_cast<int>((static_cast<uint32_t>(b) << 16) | static_cast<uint32_t>(a));
}

}  // namespace

void intmath_init() {
  for (int i = 0; i <= 256; ++i) logtable[i] = nearestint(std::log(1.0 + i / 256.0) * 4194304.0);
  for (int i = 0; i <= 512; ++i) negexp2table[i] = nearestint(std::pow(2.0, -i / 512.0) * 4194304.0);
  for (int i = 0; i <= 1024; ++i) atn2048tab[i] = nearestint(std::atan(i / 1024.0) * 2048.0);
  for (int i = 0; i <= 1024; ++i) atanmyunitstab[i] = nearestint(std::atan(i / 1024.0) * 5729.578);
  for (int i = 0; i <= 1024; ++i) sin2pitable[i] = nearestint(std::sin(i * 3.141592653 / 2048.0) * 1048576.0);
  for (int i = 0; i < 1610; ++i)
    sintable[i] = nearestint(std::sin(i / 1024.0) * (1.0 + std::ldexp(1.0, -24)) * 2097152.0);
  tablesbuilt = true;
}

// Limits are tested before the cast, because converting a double outside the int range is
// undefined. Halves round away from zero.
int nearestint(double x) {
  if (std::isnan(x)) return 0;
  if (x >= 2147483647.0) return INT_MAX;
  if (x <= -2147483648.0) return INT_MIN;
  return static_cast<int>(std::round(x));
}

int idiv(int a, int b) { return static_cast<int>(idiv64(a, b)); }
int imin(int a, int b) { return a < b ? a : b; }
int imax(int a, int b) { return a > b ? a : b; }
void makeatleast(int lo, int* v) {
  if (*v < lo) *v = lo;
}
void makeatmost(int* v, int hi) {
  if (*v > hi) *v = hi;
}
void makeinrange(int lo, int* v, int hi) {
  tm_insist(hi >= lo);
  makeatleast(lo, v);
  makeatmost(v, hi);
}

// Divides by 1024 to the nearest, with halves going up: 1536 gives 2 and -1536 gives -1. The sum
// is 64-bit so that adding 512 cannot overflow.
int fxdpttoint(int v) { return static_cast<int>((static_cast<int64_t>(v) + 512) >> 10); }

// Multiplying n by 4 k times multiplies its root by 2^k; those extra k bits serve to round the
// result. Zero and negative input give 0.
int intsqrt(int n) {
  if (n <= 0) return 0;
  uint32_t v = static_cast<uint32_t>(n);
  int k = 0;
  while (v < (1u << 29)) {
    v <<= 2;
    ++k;
  }
  // Bit by bit, two bits a round.
  uint32_t r = 0, bit = 1u << 30;
  // Sixteen rounds give the 16 bits of the root; v holds what is left after the bits accepted so
  // far.
  for (int round = 0; round < 16; ++round) {
    if (v >= r + bit) {
      v -= r + bit;
      r = (r >> 1) + bit;
    } else {
      r >>= 1;
    }
    bit >>= 2;
  }
  // Adds half of 2^k and drops the k extra bits. For n = 3, k is 14 and r is 28377, so (28377 +
  // 8192) >> 14 = 2.
  return static_cast<int>((r + ((1u << k) >> 1)) >> k);
}

int euclideandistance(int dx, int dy) {
  int64_t s = static_cast<int64_t>(dx) * dx + static_cast<int64_t>(dy) * dy;
  // The squared length is held to INT_MAX, so longer distances come out as 46340.
  return intsqrt(clampint(s));
}

int findgcd(int a, int b) {
  tm_insist(a >= 0 && b >= 0);
  return static_cast<int>(gcd64(a, b));
}

int lowestcommonmultiple(int a, int b) {
  int64_t ua = a < 0 ? -static_cast<int64_t>(a) : a;
  int64_t ub = b < 0 ? -static_cast<int64_t>(b) : b;
  int64_t g = gcd64(ua, ub);
  if (g == 0) return 0;
  // Dividing before multiplying keeps the product small: 4 and 6 give 6 * (4 / 2) = 12. A result
  // too large for an int becomes INT_MAX.
  return clampint(ub * (ua / g));
}

namespace {

// Folds the direction into the first eighth of a turn, looks up the arctangent there and unfolds
// it by o: 4 marks a negative y, 2 a further quarter turn, 1 swapped sides. For y = 1, x = -1 in
// hundredths of a degree, o is 2 and the table gives 4500, so the answer is 4500 + 9000 = 13500.
int atan2with(int y, int x, const int* table, int quarter, int full, bool halve) {
  if (x == 0 && y == 0) return 0;
  needtables();
  int64_t yy = y, xx = x;
  int o = 0;
  if (yy < 0) {
    yy = -yy;
    xx = -xx;
    o = 4;
  }
  int64_t u, v;
  if (xx < 0) {
    o += 2;
    u = -xx;
    v = yy;
  } else {
    u = yy;
    v = xx;
  }
  if (u > v) {
    o += 1;
    int64_t t = u;
    u = v;
    v = t;
  }
  // The ratio is rounded to 1024ths. Here u <= v and v > 0, as the origin has already returned, so
  // the index stays in 0 to 1024.
  int t = table[(u * 1024 + v / 2) / v];
  if (o & 1) t = quarter - t;
  int sum = t + (o / 2) * quarter;
  // Directions with negative y were measured past the half turn; taking off a full turn makes them
  // negative.
  if (o > 3) sum -= full;
  return halve ? sum / 2 : sum;
}

}  // namespace

// The table is in 1/2048 radian, with 3217 for a quarter turn; halving gives 1/1024 radian, so y =
// x = 1 gives 1608 / 2 = 804.
int intatan2(int y, int x) { return atan2with(y, x, atn2048tab, 3217, 12868, true); }
int intatan2deg100(int y, int x) { return atan2with(y, x, atanmyunitstab, 9000, 36000, false); }

// Argument and result both have 20 fractional bits, so 1 << 20 gives 0. The argument is shifted up
// until its top bit is set, and s counts the shifts.
int intlog(uint32_t a) {
  if (a == 0) return INT_MIN;
  needtables();
  int s = 0;
  if (a <= 0xFFFFu) {
    a <<= 16;
    s += 16;
  }
  if (a <= 0xFFFFFFu) {
    a <<= 8;
    s += 8;
  }
  if (a <= 0xFFFFFFFu) {
    a <<= 4;
    s += 4;
  }
  if (a <= 0x3FFFFFFFu) {
    a <<= 2;
    s += 2;
  }
  if ((a & 0x80000000u) == 0) {
    a <<= 1;
    s += 1;
  }
  // The eight bits below the top bit choose the table entry, and the next nine are the weight
  // between it and its neighbour.
  int j = static_cast<int>(a >> 23) - 256;
  int64_t f = (a >> 14) & 511;
  int64_t h = f * logtable[j + 1] + (512 - f) * logtable[j];
  int64_t r = (h + 256) >> 9;
  // 2907270 is ln 2 scaled by 2^22. The constant is eleven times that, to place the 20 fractional
  // bits, plus 2 to round the final shift.
  return static_cast<int>((r - static_cast<int64_t>(s) * 2907270 + 31979972) >> 2);
}

// Gives e to the power -a with 20 fractional bits on both sides, so 0 gives 1048576. Beyond the
// limit the result is under half a unit and answers 0.
uint32_t intnegexp(uint32_t a) {
  if (a > 15263167u) return 0;
  needtables();
  // a x log2(e), formed byte by byte as the 32-bit original does.
  uint64_t c = a > 1512775u ? a : 1512775u;
  // The smaller factor is the one split; it is at most 1512775, so three bytes hold it.
  uint64_t d = a > 1512775u ? 1512775u : a;
  uint64_t d0 = d & 255, d1 = (d >> 8) & 255, d2 = (d >> 16) & 255;
  uint64_t p = ((c * d0 + 32768) >> 16) + ((c * d1 + 128) >> 8) + c * d2;
  uint64_t b = (p + 8) >> 4;
  // b is the exponent of 2 with 20 fractional bits: w is its whole part, i picks the table entry
  // and f interpolates to the next.
  uint64_t w = b >> 20;
  uint64_t i = (b >> 11) & 511;
  uint64_t f = (b >> 2) & 511;
  uint64_t v = (512 - f) * static_cast<uint64_t>(negexp2table[i]) + f * static_cast<uint64_t>(negexp2table[i + 1]);
  uint64_t shift = 11 + w;
  return shift >= 32 ? 0u : static_cast<uint32_t>(v >> shift);
}

// A full turn is 2^20 and so is the result for sine 1. The mask wraps any angle, negative ones
// too, and two reflections bring it into the first quarter. Angle 786432, three quarters of a
// turn, folds to 262144 with the sign turned, giving -1048576.
int intsin2pi(int angle) {
  needtables();
  uint32_t a = static_cast<uint32_t>(angle) & 0xFFFFFu;
  bool negate = false;
  if (a >= (1u << 19)) {
    a = (1u << 20) - a;
    negate = true;
  }
  if (a >= (1u << 18)) a = (1u << 19) - a;
  int v = sin2pitable[(a + 128) / 256];
  return negate ? -v : v;
}

int intcos2pi(int angle) {
  // Added as unsigned because it may wrap; 2^32 is a whole number of turns, so wrapping does no
  // harm.
  return intsin2pi(static_cast<int>(static_cast<uint32_t>(angle) + (1u << 18)));
}

namespace {

// Sine of an angle in radians with 20 fractional bits, in the same scale. The sign is taken out
// first, then the angle is reduced to the first quarter turn, the only part the table covers.
int sin64(int64_t a) {
  needtables();
  bool negate = false;
  if (a < 0) {
    a = -a;
    negate = true;
  }
  if (a > 6588397) a -= ((a - 1) / 6588397) * 6588397;  // into (0, 2 pi]
  // The limits are three quarters, a half and a quarter of a turn; the two later quarters turn the
  // sign.
  if (a > 4941297) {
    a = 6588397 - a;
    negate = !negate;
  } else if (a > 3294199) {
    a = a - 3294199;
    negate = !negate;
  } else if (a > 1647099) {
    a = 3294199 - a;
  }
  int64_t i = a >> 10, f = a & 1023;
  int v = static_cast<int>(((1024 - f) * sintable[i] + f * sintable[i + 1] + 1024) >> 11);
  return negate ? -v : v;
}

}  // namespace

int intsin(int a) { return sin64(a); }
// The cosine is the sine three quarters of a turn earlier. The 64-bit difference cannot overflow
// for low angles.
int intcos(int a) { return sin64(static_cast<int64_t>(a) - 4941298); }

// The xs must ascend. Outside their range the end values hold; between two points the result is
// cut toward zero: from (0, 0) to (10, 5), x = 3 gives 15 / 10 = 1.
int piecewiselinear(const int* xs, const int* ys, int n, int x) {
  tm_insist(xs != nullptr && ys != nullptr && n >= 1);
  if (x <= xs[0]) return ys[0];
  if (x >= xs[n - 1]) return ys[n - 1];
  int lo = 0, hi = n - 1;
  // Throughout, xs[lo] < x < xs[hi], so the loop ends with the two neighbours of x.
  while (hi > lo + 1) {
    int mid = (lo + hi) / 2;
    if (x == xs[mid]) return ys[mid];
    if (x < xs[mid])
      hi = mid;
    else
      lo = mid;
  }
  int64_t num = (static_cast<int64_t>(xs[hi]) - x) * ys[lo] + (static_cast<int64_t>(x) - xs[lo]) * ys[hi];
  return static_cast<int>(num / (static_cast<int64_t>(xs[hi]) - xs[lo]));
}

int intargmaxfirst(const int* values, int lo, int hi) {
  tm_insist(values != nullptr && lo <= hi);
  int m = lo;
  for (int i = lo + 1; i <= hi; ++i)
    if (values[i] > values[m]) m = i;
  return m;
}

int intargmaxlast(const int* values, int lo, int hi) {
  tm_insist(values != nullptr && lo <= hi);
  int m = lo;
  for (int i = lo + 1; i <= hi; ++i)
    if (values[i] >= values[m]) m = i;
  return m;
}

// Answers the middle of the first run of maxima, rounded down: for 1, 7, 7, 7, 2 from index 0 it
// is 2.
int ucharargmax(const unsigned char* values, int lo, int hi) {
  tm_insist(values != nullptr && lo <= hi);
  int m = lo;
  for (int i = lo + 1; i <= hi; ++i)
    if (values[i] > values[m]) m = i;
  int e = m;
  while (e < hi && values[e + 1] == values[m]) ++e;
  return (m + e) / 2;
}

// Fits a parabola through the maximum and its neighbours and answers its peak in 1024ths of an
// index. For 4, 8, 6 from index 0 the offset is 2048 / 12, rounded to 171, so the answer is 1195.
int parabolicargmax(const int* values, int lo, int hi) {
  int m = intargmaxfirst(values, lo, hi);
  int e = m;
  while (e < hi && values[e + 1] == values[m]) ++e;
  int c = (m + e) / 2;
  // At either end a neighbour is missing, so the plain index is used.
  if (c == lo || c == hi) return c * 1024;
  int64_t f = values[c - 1], g = values[c], h = values[c + 1];
  if (g > 2097150 || g < -2097150) {
    f /= 1024;
    g /= 1024;
    h /= 1024;
  }
  // Three equal values, as within a run of maxima, would make the divisor 0.
  if (f == g && g == h) return c * 1024;
  return static_cast<int>(c * 1024 + idiv64((h - f) * 1024, (2 * g - f - h) * 2));
}

// Keeps a value only if none within w before it is larger and none within w after it is as large,
// so the last of equal neighbours stays: 3, 5, 5, 1 with w = 1 gives 0, 0, 5, 0. The arrays must
// differ, since later steps still read the unchanged source.
void suppressnonmaxima(int* dst, const int* src, int n, int w) {
  tm_insist(dst != nullptr && src != nullptr && n > 0 && w > 0);
  tm_insist(dst != src);
  for (int i = 0; i < n; ++i) {
    bool keep = true;
    for (int j = 1; j <= w && keep; ++j) {
      if (i - j >= 0 && src[i - j] > src[i]) keep = false;
      if (i + j < n && src[i + j] >= src[i]) keep = false;
    }
    dst[i] = keep ? src[i] : 0;
  }
}

// Drops the records for which the predicate is not 0 and closes the gaps in order. Only the
// records below the returned count are meaningful afterwards.
int weedout(void* records, int n, int size, int (*predicate)(const void*)) {
  tm_insist(predicate != nullptr && size > 0 && n >= 0 && (records != nullptr || n == 0));
  char* base = static_cast<char*>(records);
  int kept = 0;
  for (int i = 0; i < n; ++i) {
    char* rec = base + static_cast<size_t>(i) * size;
    if (predicate(rec) == 0) {
      if (kept != i) std::memmove(base + static_cast<size_t>(kept) * size, rec, static_cast<size_t>(size));
      ++kept;
    }
  }
  return kept;
}

// --- rationals ---

int makeniffrat(int numerator, int denominator) {
  // The denominator stops at 32767 so that the packed int never goes negative; the numerator is a
  // signed 16-bit value. Nothing is reduced here.
  tm_insist(denominator > 0 && denominator <= 32767 && numerator <= 32767 && numerator >= -32768);
  return static_cast<int>((static_cast<uint32_t>(denominator) << 16) |
                          (static_cast<uint32_t>(numerator) & 0xFFFFu));
}

int makeniffratfromint(int n) {
  tm_insist(n >= 0 && n <= 32767);
  return makeniffrat(n, 1);
}

int maketwothirdsniffrat() { return makeniffrat(2, 3); }
// Its denominator is 0, which makeniffrat never produces.
int impossibleniffrat() { return 0; }
int niffratisimpossible(int r) { return getniffratbottom(r) == 0 ? 1 : 0; }
int getniffrattop(int r) { return static_cast<int16_t>(static_cast<uint32_t>(r) & 0xFFFFu); }
int getniffratbottom(int r) { return static_cast<int>((static_cast<uint32_t>(r) >> 16) & 0xFFFFu); }

int niffratfromlongs(int numerator, int denominator) {
  int g = findgcd(numerator, denominator);
  tm_insist(g != 0);
  return packreduced(numerator / g, denominator / g);
}

int niffratreduce(int r) {
  tm_insist(!niffratisimpossible(r));
  int64_t n = getniffrattop(r), d = getniffratbottom(r);
  // The divisor is taken from the magnitude, so the sign stays on the numerator: -6/8 becomes
  // -3/4.
  int64_t g = gcd64(n < 0 ? -n : n, d);
  return makeniffrat(static_cast<int>(n / g), static_cast<int>(d / g));
}

int addniffrats(int r1, int r2) {
  tm_insist(!niffratisimpossible(r1) && !niffratisimpossible(r2));
  int64_t n1 = getniffrattop(r1), d1 = getniffratbottom(r1), n2 = getniffrattop(r2), d2 = getniffratbottom(r2);
  // 1/2 + 1/3 is (3 + 2) / 6 = 5/6. A negative sum fails the check in packreduced.
  return packreduced(d2 * n1 + d1 * n2, d1 * d2);
}

int subniffrats(int r1, int r2) {
  tm_insist(!niffratisimpossible(r1) && !niffratisimpossible(r2));
  int64_t n1 = getniffrattop(r1), d1 = getniffratbottom(r1), n2 = getniffrattop(r2), d2 = getniffratbottom(r2);
  return packreduced(d2 * n1 - d1 * n2, d1 * d2);
}

int mulniffrats(int r1, int r2) {
  tm_insist(!niffratisimpossible(r1) && !niffratisimpossible(r2));
  int64_t n1 = getniffrattop(r1), d1 = getniffratbottom(r1), n2 = getniffrattop(r2), d2 = getniffratbottom(r2);
  int64_t n = n1 * n2;
  // Two negative factors pass, because only the sign of the product counts.
  tm_insist(n >= 0);
  return packreduced(n, d1 * d2);
}

int cmpniffrats(int r1, int r2) {
  tm_insist(!niffratisimpossible(r1) && !niffratisimpossible(r2));
  int64_t n1 = getniffrattop(r1), d1 = getniffratbottom(r1), n2 = getniffrattop(r2), d2 = getniffratbottom(r2);
  tm_insist(n1 >= 0 && n2 >= 0);
  // Cross products compare without rounding: 1/2 against 2/3 compares 3 with 4 and gives -1.
  int64_t a = d2 * n1, b = d1 * n2;
  return a < b ? -1 : (a > b ? 1 : 0);
}

// --- sums and line fits ---

double intsumofarray(const int* x, int n) {
  int64_t s = 0;
  for (int i = 0; i < n; ++i) s += x[i];
  return static_cast<double>(s);
}

double intrepeatssumofarray(const int* x, const int* w, int n) {
  int64_t s = 0;
  for (int i = 0; i < n; ++i) s += static_cast<int64_t>(x[i]) * w[i];
  return static_cast<double>(s);
}

// n times the sum of products less the product of the sums, which is n squared times the
// covariance. For x = y = 1, 2, 3 it is 3 * 14 - 36 = 6.
double intcovariancesum(const int* x, const int* y, int n) {
  int64_t sx = 0, sy = 0, sxy = 0;
  for (int i = 0; i < n; ++i) {
    sx += x[i];
    sy += y[i];
    sxy += static_cast<int64_t>(x[i]) * y[i];
  }
  return static_cast<double>(n) * static_cast<double>(sxy) - static_cast<double>(sx) * static_cast<double>(sy);
}

// Each pair counts w[i] times. The 128-bit sums keep the difference exact until the final
// conversion.
double intrepeatscovariancesum(const int* x, const int* y, const int* w, int n) {
  __int128 sw = 0, swx = 0, swy = 0, swxy = 0;
  for (int i = 0; i < n; ++i) {
    sw += w[i];
    swx += static_cast<int64_t>(w[i]) * x[i];
    swy += static_cast<int64_t>(w[i]) * y[i];
    swxy += static_cast<__int128>(static_cast<int64_t>(w[i]) * x[i]) * y[i];
  }
  return static_cast<double>(sw * swxy - swx * swy);
}

linefit squareerrorforlinefit(const int* x, const int* y, int n) {
  tm_insist(x != nullptr && y != nullptr && n >= 1);
  // One point has no spread in x, so the slope formula would divide by 0; a flat line through the
  // point is given.
  if (n == 1) return {0.0, 0.0, static_cast<double>(y[0]), 1};
  double sxx = intcovariancesum(x, x, n);
  double sxy = intcovariancesum(x, y, n);
  double syy = intcovariancesum(y, y, n);
  double slope = sxy / sxx;
  double intercept = (intsumofarray(y, n) - intsumofarray(x, n) * slope) / n;
  // This is the sum of squared residuals, not their mean. For (0, 0), (1, 1), (2, 0) the slope is
  // 0 and the error (2 - 0) / 3 = 2/3.
  double err = (syy - sxy * sxy / sxx) / n;
  return {err, slope, intercept, n};
}

linefit repeatssquareerrorforlinefit(const int* x, const int* y, const int* w, int n) {
  tm_insist(x != nullptr && y != nullptr && w != nullptr && n >= 1);
  if (n == 1) return {0.0, 0.0, static_cast<double>(y[0]), w[0]};
  double sxx = intrepeatscovariancesum(x, x, w, n);
  double sxy = intrepeatscovariancesum(x, y, w, n);
  double syy = intrepeatscovariancesum(y, y, w, n);
  int64_t total = 0;
  for (int i = 0; i < n; ++i) total += w[i];
  double sw = static_cast<double>(total);
  double slope = sxy / sxx;
  double intercept = (intrepeatssumofarray(y, w, n) - intrepeatssumofarray(x, w, n) * slope) / sw;
  // The weight total takes the place of n, as if each point were repeated w[i] times.
  double err = (syy - sxy * sxy / sxx) / sw;
  return {err, slope, intercept, clampint(total)};
}

linefit squareerrorforpoints(const int* x, int n) {
  tm_insist(x != nullptr && n >= 1);
  double sxx = intcovariancesum(x, x, n);
  // Fits a level line at the mean: for 1, 2, 3 the error is 6 / 3 = 2 and the intercept 2.
  return {sxx / n, 0.0, intsumofarray(x, n) / n, n};
}
