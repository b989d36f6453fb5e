// findstav: erasing the stave lines, keeping the pixels of the symbols that
// cross or touch them.
//
// Every black pixel in a line's band gets a score from the longest black
// stroke through it in nine directions near the vertical (a thin line
// scores low, a stem or notehead high); a Gaussian smoothing of the scores
// then keeps or erases whole clusters together. The work image has one byte
// per page pixel: 224 black and 64 white when set up; a scored pixel holds
// its score 0-32 (bit 64 clear), plus 128 once it is to be kept; the low six
// bits read 32 for an unscored black pixel and 0 for white.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "Code/Varden/Environ.h"
#include "Code/Varden/Findstav.h"
#include "Code/Varden/Onebpp.h"

namespace {

constexpr unsigned char kBlack = 224;
constexpr unsigned char kWhite = 64;
constexpr unsigned char kUnscored = 64;
constexpr unsigned char kKeep = 128;
constexpr int kMaxKernel = 10000;

subimage8bpp erasureimage = {0, 0, 0, 0, nullptr, nullptr};
int lastscored = 0;
int lasterased = 0;

// The page's rows, read directly: pixels outside the page are white.
const uint32_t* pagebits = nullptr;
int pagewords = 0;
int pagewidth = 0;
int pageheight = 0;

inline bool black(int y, int x) {
  if (y < 0 || y >= pageheight || x < 0 || x >= pagewidth) return false;
  return ((pagebits[static_cast<int64_t>(y) * pagewords + (x >> 5)] >> (x & 31)) & 1u) != 0;
}

int fxd(int v) { return (v + 512) >> 10; }

void setup8bpperasureimage() {
  erasureimage = {0, 0, pageheight, pagewidth, nullptr, nullptr};
  onebpp_create8bppsubimage(&erasureimage);
  for (int y = 0; y < pageheight; ++y) {
    unsigned char* row = erasureimage.rows[y];
    for (int x = 0; x < pagewidth; ++x) row[x] = row[x] != 0 ? kBlack : kWhite;
    environ_mtask();
  }
}

// The length of the black stroke from (y, c) one way: steps of one row,
// q / 4 columns per row; n + 1 when all n steps are black.
int strokelength(int y, int c, int q, int n, int dir) {
  if (y - n >= 0 && y + n < pageheight && c - n >= 1 && c + n < pagewidth) {
    // Wholly on the page, and 4c + 2 - 4n > 0, so truncating is flooring:
    // no checks, a shift for the division.
    const uint32_t* at = pagebits + static_cast<int64_t>(y) * pagewords;
    const int64_t step = dir * static_cast<int64_t>(pagewords);
    for (int t = 1; t <= n; ++t) {
      at += step;
      int col = c + ((dir * q * t + 2) >> 2);
      if (((at[col >> 5] >> (col & 31)) & 1u) == 0) return t;
    }
    return n + 1;
  }
  for (int t = 1; t <= n; ++t) {
    int row = y + dir * t;
    int col = (4 * c + dir * q * t + 2) / 4;  // truncating toward zero
    if (!black(row, col)) return t;
  }
  return n + 1;
}

// The stroke part of a pixel's score, ((2 up - 1) / g)((2 down - 1) / g)
// with g = 2n + 2, for the stroke lengths 1 to n + 1 of the n last used.
constexpr int kMaxTableSteps = 64;
double stroketerms[kMaxTableSteps + 2][kMaxTableSteps + 2];
int stroketermsn = 0;

double stroketerm(int up, int down, int n) {
  double g = 2.0 * n + 2.0;
  return ((2.0 * up - 1.0) / g) * ((2.0 * down - 1.0) / g);
}

void makestroketerms(int n) {
  if (n == stroketermsn || n > kMaxTableSteps) return;
  for (int up = 1; up <= n + 1; ++up)
    for (int down = 1; down <= n + 1; ++down) stroketerms[up][down] = stroketerm(up, down, n);
  stroketermsn = n;
}

// The paint of a pixel from the sum of its nine scores' eighth powers: 32
// times the scores' power mean of order eight, to the nearest, at most 32.
int paintofsum(double sum) {
  double mean = std::sqrt(std::sqrt(std::sqrt(sum / 9.0)));
  double v = std::floor(32.0 * mean + 0.5);  // the value is never negative
  return v > 32.0 ? 32 : static_cast<int>(v);
}

// paintofsum only grows with the sum, so it is the number of the least sums
// giving paints 1 to 32 that the sum reaches: those sums (paintsteps[k], the
// least giving k; [0] unused) are found once, by halving over the ordered
// bit patterns of the non-negative doubles.
double paintsteps[33];
bool paintstepsmade = false;

void makepaintsteps() {
  const auto asdouble = [](uint64_t bits) {
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
  };
  const uint64_t infinity = 0x7FF0000000000000ull;  // paints 32
  for (int k = 1; k <= 32; ++k) {
    uint64_t lo = 0, hi = infinity;  // paintofsum(lo) < k <= paintofsum(hi)
    while (hi - lo > 1) {
      const uint64_t mid = lo + (hi - lo) / 2;
      if (paintofsum(asdouble(mid)) >= k)
        hi = mid;
      else
        lo = mid;
    }
    paintsteps[k] = asdouble(hi);
  }
  paintstepsmade = true;
}

int paintofsumbysteps(double sum) {
  int v = 0;
  for (int step = 16; step >= 1; step /= 2)
    if (sum >= paintsteps[v + step]) v += step;
  return sum >= paintsteps[32] ? 32 : v;
}

int painteraseforpixel(int y, int c, int n, int yc) {
  if (!paintstepsmade) makepaintsteps();
  makestroketerms(n);
  const bool tabled = n == stroketermsn;
  const double near = 0.2 * std::abs(yc - y) / n;
  double sum = 0.0;
  for (int q = -4; q <= 4; ++q) {
    int up = strokelength(y, c, q, n, -1);
    int down = strokelength(y, c, q, n, +1);
    double s = near + (tabled ? stroketerms[up][down] : stroketerm(up, down, n));
    double s2 = s * s, s4 = s2 * s2;
    sum += s4 * s4;
  }
  return paintofsumbysteps(sum);
}

void painteraseforstaveline(const stavelinemodel& m, int k) {
  int e = m.edgestddev + m.spacing / 20;
  int n = fxd(3 * m.edgestddev / 2 + m.spacing / 8);
  if (n < 1) n = 1;
  int left = m.left < 0 ? 0 : m.left;
  int right = m.right > pagewidth ? pagewidth : m.right;
  for (int c = left; c < right; ++c) {
    int p = m.rposns[k][c];
    if (p < 0) continue;  // no position known here
    int y0 = fxd(p - m.thickness / 2 - e);
    int y1 = fxd(m.thickness / 2 + p + e);
    int yc = fxd(p);
    for (int y = y0 < 0 ? 0 : y0; y < y1 && y < pageheight; ++y)
      if (black(y, c)) erasureimage.rows[y][c] = static_cast<unsigned char>(painteraseforpixel(y, c, n, yc));
  }
}

void paintintoeraseimage() {
  for (int s = 0; s < nofstavelinemodels; ++s) {
    const stavelinemodel& m = stavelinemodels[s];
    for (int k = 0; k < m.noflines && k < FINDSTAV_MAXLINES; ++k) {
      if (m.rposns[k] != nullptr) painteraseforstaveline(m, k);
      environ_mtask();
    }
  }
}

struct kernelentry {
  int dy, dx, weight;
  int64_t offset;  // dy rows and dx columns on in the work image
};

struct kernel {
  kernelentry entries[kMaxKernel];
  int count;
  int radius;
  int64_t total;
};

double gaussian2d(int dy, int dx, double sigma) {
  return std::exp(-(dy * dy + dx * dx) / (2.0 * sigma * sigma)) / (sigma * std::sqrt(2.0 * M_PI));
}

void makekernel(kernel* kn, double sigma) {
  int r = static_cast<int>(3.0 * sigma);
  while ((2 * r + 1) * (2 * r + 1) > kMaxKernel) --r;
  kn->count = 0;
  kn->radius = r;
  kn->total = 0;
  for (int dy = -r; dy <= r; ++dy)
    for (int dx = -r; dx <= r; ++dx) {
      int w = static_cast<int>(std::floor(1024.0 * gaussian2d(dy, dx, sigma) + 0.5));
      if (w == 0) continue;
      kn->entries[kn->count++] = {dy, dx, w, static_cast<int64_t>(dy) * pagewidth + dx};
      kn->total += w;
    }
}

bool applykernel(const kernel& kn, int y, int x) {
  int64_t sum = 0;
  if (y >= kn.radius && y < pageheight - kn.radius && x >= kn.radius && x < pagewidth - kn.radius) {
    // The whole kernel on the page: no checks.
    const unsigned char* at = erasureimage.rows[y] + x;
    for (int i = 0; i < kn.count; ++i)
      sum += static_cast<int64_t>(at[kn.entries[i].offset] & 63) * kn.entries[i].weight;
    return 32 * kn.total < 2 * sum;
  }
  for (int i = 0; i < kn.count; ++i) {
    int yy = y + kn.entries[i].dy, xx = x + kn.entries[i].dx;
    if (yy < 0 || yy >= pageheight || xx < 0 || xx >= pagewidth) continue;
    sum += static_cast<int64_t>(erasureimage.rows[yy][xx] & 63) * kn.entries[i].weight;
  }
  return 32 * kn.total < 2 * sum;
}

// From x on, the first column that may hold a scored pixel (or the width):
// steps over eight unscored bytes at a time, most of the page.
int skipunscored(const unsigned char* row, int x) {
  constexpr uint64_t kAll = 0x4040404040404040ull;
  while (x + 8 <= pagewidth) {
    uint64_t v;
    std::memcpy(&v, row + x, 8);
    if ((v & kAll) != kAll) return x;
    x += 8;
  }
  return x;
}

void smootherasureimage() {
  // A page whose thickness is unknown (0) is taken as 1-pixel lines.
  int thickness = stafflinethickness < 1024 ? 1024 : stafflinethickness;
  double sigma = thickness * 0.0004;
  static kernel kn;
  makekernel(&kn, sigma);
  for (int y = 0; y < pageheight; ++y) {
    unsigned char* row = erasureimage.rows[y];
    for (int x = 0; x < pagewidth; x = skipunscored(row, x + 1))
      if ((row[x] & kUnscored) == 0 && applykernel(kn, y, x)) row[x] |= kKeep;
    environ_mtask();
  }
  for (int y = 0; y < pageheight; ++y) {
    const unsigned char* row = erasureimage.rows[y];
    for (int x = skipunscored(row, 0); x < pagewidth; x = skipunscored(row, x + 1)) {
      if ((row[x] & kUnscored) != 0) continue;
      ++lastscored;
      if ((row[x] & kKeep) != 0) continue;
      onebpp_setpixel(y, x, 0);
      ++lasterased;
    }
    environ_mtask();
  }
}

}  // namespace

int findstav_painteraseforpixel(int y, int c, int n, int yc) {
  pagebits = onebpp_getrowptr(0);
  pagewords = onebpp_getnofwordsinrow();
  pagewidth = onebpp_getwidth();
  pageheight = onebpp_getheight();
  return painteraseforpixel(y, c, n < 1 ? 1 : n, yc);
}

void findstav_erasestaves() {
  lastscored = lasterased = 0;
  pagewidth = onebpp_getwidth();
  pageheight = onebpp_getheight();
  pagebits = onebpp_getrowptr(0);
  pagewords = onebpp_getnofwordsinrow();
  onebpp_kill8bppsubimage(&erasureimage);
  setup8bpperasureimage();
  paintintoeraseimage();
  smootherasureimage();
  onebpp_kill8bppsubimage(&erasureimage);
}

void findstav_freeerasework() {
  onebpp_kill8bppsubimage(&erasureimage);
  lastscored = lasterased = 0;
}

void findstav_erasurecounts(int* scored, int* erased) {
  if (scored != nullptr) *scored = lastscored;
  if (erased != nullptr) *erased = lasterased;
}
