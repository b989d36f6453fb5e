// smooth: kernels and the two smoothing paths.
#include "Code/Varden/Smooth.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "Code/Varden/Environ.h"
#include "Code/Varden/Heapmem.h"
#include "Code/Varden/Intmath.h"

namespace {

// Smooths int arrays in place with integer Gaussian kernels whose full weight is 2048. Scales up
// to 8 take one convolution; larger ones first run 1-2-1 passes at halving spacings, then convolve
// with a small kernel whose taps are spread out. Both paths shrink big values first and restore
// the magnitude at the end. The kernel table is built on first use and shared by the smoothers,
// the bump adder and the sigma lookup.
constexpr int kKernels = 27;
constexpr int kMaxTaps = 64;

struct Kernel {
  double sigma;
  int w[kMaxTaps + 1];  // ends with 0
};

Kernel kernels[kKernels];
bool kernelsbuilt = false;

// A Gaussian sampled at the integers, scaled to 2048 and rounded, cut at the
// first weight that rounds to 0. The sum is then made exactly 2048: an odd
// remainder takes one unit off the centre; the even rest goes one unit at a
// time to the largest weights beyond the centre that stay non-increasing.
void buildkernel(Kernel& k, double sigma) {
  k.sigma = sigma;
  double z = 0;
  for (int i = -400; i <= 400; ++i) z += std::exp(-i * i / (2 * sigma * sigma));
  int n = 0;
  for (; n < kMaxTaps; ++n) {
    int r = nearestint(2048 * std::exp(-n * n / (2 * sigma * sigma)) / z);
    if (r == 0) break;
    k.w[n] = r;
  }
  for (int i = n; i <= kMaxTaps; ++i) k.w[i] = 0;
  int sum = k.w[0];
  for (int i = 1; i < n; ++i) sum += 2 * k.w[i];
  int rest = 2048 - sum;
  // Weights beyond the centre count twice, so only the centre can mend an odd rest: a rest of 3
  // becomes 4, and two other weights then gain one each.
  if (rest % 2 != 0) {
    k.w[0] -= 1;
    rest += 1;
  }
  bool changed[kMaxTaps] = {};
  while (rest != 0) {
    int step = rest > 0 ? 1 : -1;
    int pick = -1;
    for (int i = 1; i < n && pick < 0; ++i) {
      int nw = k.w[i] + step;
      // Each weight moves at most once, and none may fall to 0, since 0 marks the kernel's end.
      if (changed[i] || nw < 1 || nw > k.w[i - 1] || (i + 1 < n && nw < k.w[i + 1])) continue;
      pick = i;
    }
    tm_insist(pick > 0);
    k.w[pick] += step;
    changed[pick] = true;
    rest -= 2 * step;
  }
}

void buildkernels() {
  if (kernelsbuilt) return;
  int ks[kKernels] = {-15, -9, -3};
  for (int i = 3; i < kKernels; ++i) ks[i] = 2 * (i - 3) + 1;
  for (int i = 0; i < kKernels; ++i) buildkernel(kernels[i], std::pow(2.0, ks[i] / 16.0));
  kernelsbuilt = true;
}

// Kernel i serves scales from kBounds[i - 1] up to but not including kBounds[i]; a scale of
// exactly 1 gets kernel 3, sigma 2^(1/16), about 1.04.
const double kBounds[kKernels - 1] = {0.595, 0.771, 1,     1.091, 1.189, 1.297, 1.414, 1.542, 1.682,
                                      1.834, 2,     2.181, 2.378, 2.594, 2.828, 3.084, 3.364, 3.668,
                                      4,     4.362, 4.757, 5.187, 5.657, 6.169, 6.727, 7.336};

int taps(const int* w) {
  int n = 0;
  while (n < kMaxTaps && w[n] > 0) ++n;
  return n;
}

// Halves until the largest magnitude is at most 2^20 - 1; the halvings.
int reduce(int* a, int n) {
  int64_t big = 0;
  for (int i = 0; i < n; ++i) {
    int64_t m = a[i] < 0 ? -static_cast<int64_t>(a[i]) : a[i];
    if (m > big) big = m;
  }
  int j = 0;
  while ((big >> j) > (1 << 20) - 1) ++j;
  if (j > 0)
    for (int i = 0; i < n; ++i) a[i] = idiv(a[i], 1 << j);
  return j;
}

// The value at place p of `s` (length n) with the chosen edges.
inline int64_t at(const int* s, int n, int64_t p, bool mirrored) {
  if (p >= 0 && p < n) return s[p];
  if (!mirrored) return 0;
  int64_t q = p < 0 ? -p + 1 : n - (p - (n - 1));
  tm_insist(q >= 0 && q < n);
  return s[q];
}

// a = kernel (taps `step` apart) over a copy of a, divided by 2048.
// Mirrored edges read inside the array only while the furthest tap is at
// most n - 2 away; checked before anything is allocated.
void checkreach(int n, int64_t reach, bool mirrored) {
  // The byte count n x 4 is passed as an int and must not overflow.
  tm_insist(n <= 0x7FFFFFFF / 4);
  if (mirrored) tm_insist(reach <= static_cast<int64_t>(n) - 2 || reach == 0);
}

void convolve(int* a, int n, const int* w, int step, bool mirrored) {
  int t = taps(w);
  checkreach(n, static_cast<int64_t>(t - 1) * step, mirrored);
  int* scratch = nullptr;
  heapmem_alloc(&scratch, n * 4);
  std::memcpy(scratch, a, static_cast<size_t>(n) * 4);
  for (int i = 0; i < n; ++i) {
    int64_t sum = w[0] * at(scratch, n, i, mirrored);
    for (int k = 1; k < t; ++k)
      sum += w[k] * (at(scratch, n, i - static_cast<int64_t>(k) * step, mirrored) +
                     at(scratch, n, i + static_cast<int64_t>(k) * step, mirrored));
    // Rounds halves away from zero: 3072 gives 2 and -3072 gives -2.
    int64_t h = 1024;
    a[i] = static_cast<int>((sum >= 0 ? sum + h : sum - h) / 2048);
  }
  heapmem_free(&scratch);
}

// The sum is not divided, so each pass can grow values fourfold; the caller settles that gain.
void onetwoone(int* a, int n, int step, bool mirrored) {
  checkreach(n, step, mirrored);
  int* scratch = nullptr;
  heapmem_alloc(&scratch, n * 4);
  std::memcpy(scratch, a, static_cast<size_t>(n) * 4);
  for (int i = 0; i < n; ++i)
    a[i] = static_cast<int>(2 * at(scratch, n, i, mirrored) + at(scratch, n, i - step, mirrored) +
                            at(scratch, n, i + step, mirrored));
  heapmem_free(&scratch);
}

void scalesmooth(int* a, int n, double s, bool mirrored) {
  tm_insist(a != nullptr && n >= 0 && s <= 8);
  if (n == 0) return;
  int j = reduce(a, n);
  convolve(a, n, kernelfromscale(s), 1, mirrored);
  if (j > 0)
    for (int i = 0; i < n; ++i) a[i] = static_cast<int>(static_cast<int64_t>(a[i]) * (int64_t(1) << j));
}

void largescalesmooth(int* a, int n, double s, bool mirrored) {
  tm_insist(a != nullptr && n >= 0 && s > 8 && s < 256);
  if (n == 0) return;
  int j1 = reduce(a, n);
  // e brings s / e into the kernels' range, above 4 and at most 8. For s = 40, first is 4 and e is
  // 8: passes at spacings 4, 2 and 1 build a triangle that fills the gaps between taps 8 apart,
  // and the kernel is the one for 5. Even five passes, a gain of 1024, fit an int after reduce.
  int first, e;
  if (s > 128) {
    first = 16;
    e = 32;
  } else if (s > 64) {
    first = 8;
    e = 16;
  } else if (s > 32) {
    first = 4;
    e = 8;
  } else if (s > 16) {
    first = 2;
    e = 4;
  } else {
    first = 1;
    e = 2;
  }
  for (int step = first; step >= 1; step /= 2) onetwoone(a, n, step, mirrored);
  int j2 = reduce(a, n);
  convolve(a, n, kernelfromscale(s / e), e, mirrored);
  // The passes multiplied by e x e and the two reductions divided by o. Both are powers of 2, so
  // their quotient is exact: with e = 8 and 3 halvings, 64 / 8 leaves a division by 8.
  int64_t m = static_cast<int64_t>(e) * e;
  int64_t o = int64_t(1) << (j1 + j2);
  for (int i = 0; i < n; ++i) {
    if (o > m)
      a[i] = static_cast<int>(a[i] * (o / m));
    else if (o < m)
      a[i] = idiv(a[i], static_cast<int>(m / o));
  }
}

void smoothscaled(int* a, int n, double scale, bool mirrored) {
  if (scale <= 8)
    scalesmooth(a, n, scale, mirrored);
  else
    largescalesmooth(a, n, scale, mirrored);
}

}  // namespace

const int* kernelfromscale(double s) {
  buildkernels();
  int i = 0;
  while (i < kKernels - 1 && s >= kBounds[i]) ++i;
  return kernels[i].w;
}

// Matches by address, so a copy of a kernel's weights gives 0.
double smooth_kernelsigma(const int* kernel) {
  buildkernels();
  for (const Kernel& k : kernels)
    if (k.w == kernel) return k.sigma;
  return 0;
}

void smooth_scaled_zeroed(int* a, int n, double scale) { smoothscaled(a, n, scale, false); }
void smooth_scaled_mirrored(int* a, int n, double scale) { smoothscaled(a, n, scale, true); }

void smooth_addbump(int* a, int n, int height, int centre, double scale) {
  tm_insist(a != nullptr && centre >= 0 && centre < n);
  const int* w = kernelfromscale(scale);
  for (int i = 0; i < kMaxTaps && w[i] > 0; ++i) {
    // The weights are not scaled down by 2048: a height of 2 adds the weights themselves. What
    // falls outside the array is dropped.
    int add = static_cast<int>(static_cast<int64_t>(height) * w[i] / 2);
    if (centre + i < n) a[centre + i] += add;
    if (i > 0 && centre - i >= 0) a[centre - i] += add;
  }
}

void smooth_1_2_1(int* a, int n) {
  tm_insist(a != nullptr && n >= 1);
  // Keeps the left neighbour's old value, already overwritten in a[]. Outside counts as 0, so 4 4
  // 4 becomes 3 4 3.
  int64_t before = 0;
  for (int i = 0; i < n; ++i) {
    int64_t here = a[i];
    int64_t after = i + 1 < n ? a[i + 1] : 0;
    a[i] = static_cast<int>((before + 2 * here + after) >> 2);
    before = here;
  }
}

void smooth_tidyup() {}
