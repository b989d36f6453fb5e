#include "recognition/ShapeSimilarity.h"

#include <cstdlib>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "host/ByteIO.h"
#include "recognition/SymbolTemplates.h"

namespace {

inline int Cell(const uint8_t* cells, int i) { return (i & 1) ? cells[i / 2] >> 4 : cells[i / 2] & 15; }
inline int Penalty(uint8_t control) { return 100 - (control >> 4); }

// One cell of the 8 x 16 table.
inline void BigCell(int t, int s, int& E, int& F, int& H) {
  if (t == 0) {
    E -= 15;
    F -= 15;
    if (s > 2) H -= s;
  } else if (s == 0) {
    if (t >= 5) F -= t;
    if (t >= 3) H -= t;
  } else {
    const int d = std::abs(t - s);
    if (d >= 9) F -= d;
    if (d >= 7) H -= d;
  }
}

// One cell of the 8 x 8 table.
inline void SmallCell(int t, int s, int& E, int& F, int& H) {
  if (t == 0) {
    E -= 15;
    F -= 15;
    if (s > 1) H -= s;
  } else if (s == 0) {
    if (t > 1) {
      F -= t;
      H -= t;
    }
  } else {
    const int d = std::abs(t - s);
    if (d > 6) {
      F -= d;
      H -= d;
    }
  }
}

template <int (*Score)(const uint8_t*, const uint8_t*)>
int Multiple(const uint8_t* grid, const uint8_t* templ, int accept, int reject, int recordSize) {
  int best = 0;
  const bool single = (templ[3] & 8) != 0;
  for (int i = 0; i < NumVariations; ++i) {
    const int s = Score(grid, templ + recordSize * i + 6);
    if (s > best) best = s;
    if ((i == 0 && s < reject) || s >= accept) break;
    if (i == 0 && single) break;
  }
  return best;
}

}  // namespace

#ifdef __SSE2__

namespace {

// The kernels sixteen cells at a time. Each cell's costs follow from its
// difference d = |t - s|: H takes d from a threshold on (3 in the 8 x 16
// table where t or s is 0, else 7; 2 and 7 in the 8 x 8), F takes 15 where
// t is 0 and else d from a threshold (5 or 9 where s is 0 or not; 2 or 7),
// E takes 15 where t is 0. So F's sum is E's and the thresholded d of the
// cells where t is not 0. Every row's costs only add to the rejection sum
// (G - H) + (E - F), so testing it once after the last row rejects exactly
// the windows the row-by-row test rejects.
struct Sums {
  __m128i blank = _mm_setzero_si128();  // cells where t is 0, as counts
  __m128i F = _mm_setzero_si128();      // F's costs where t is not 0
  __m128i H = _mm_setzero_si128();
};

// The thresholds as a value and what a zero takes off it.
struct Thresholds {
  __m128i f, fZero, h, hZero;
  Thresholds(int fHigh, int fLow, int hHigh, int hLow)
      : f(_mm_set1_epi8(char(fHigh))), fZero(_mm_set1_epi8(char(fHigh - fLow))), h(_mm_set1_epi8(char(hHigh))),
        hZero(_mm_set1_epi8(char(hHigh - hLow))) {}
};

inline __m128i Above(__m128i d, __m128i threshold) {
  return _mm_and_si128(d, _mm_cmpeq_epi8(_mm_max_epu8(d, threshold), d));
}

// Adds the costs of the cells t and s (one cell a byte) where `use` is set.
inline void AddCells(Sums& sums, __m128i t, __m128i s, __m128i use, const Thresholds& k) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i d = _mm_or_si128(_mm_subs_epu8(t, s), _mm_subs_epu8(s, t));
  const __m128i tz = _mm_cmpeq_epi8(t, zero), sz = _mm_cmpeq_epi8(s, zero);
  const __m128i h = Above(d, _mm_sub_epi8(k.h, _mm_and_si128(_mm_or_si128(tz, sz), k.hZero)));
  const __m128i f = Above(d, _mm_sub_epi8(k.f, _mm_and_si128(sz, k.fZero)));
  sums.blank = _mm_sub_epi8(sums.blank, _mm_and_si128(tz, use));
  sums.F = _mm_add_epi8(sums.F, _mm_and_si128(_mm_andnot_si128(tz, f), use));
  sums.H = _mm_add_epi8(sums.H, _mm_and_si128(h, use));
}

// Both cells of each byte of t and s.
inline void AddBytes(Sums& sums, __m128i t, __m128i s, __m128i useLow, __m128i useHigh, const Thresholds& k) {
  const __m128i low = _mm_set1_epi8(15);
  AddCells(sums, _mm_and_si128(t, low), _mm_and_si128(s, low), useLow, k);
  AddCells(sums, _mm_and_si128(_mm_srli_epi16(t, 4), low), _mm_and_si128(_mm_srli_epi16(s, 4), low), useHigh, k);
}

inline int Total(__m128i v) {
  const __m128i sad = _mm_sad_epu8(v, _mm_setzero_si128());
  return _mm_cvtsi128_si32(sad) + _mm_cvtsi128_si32(_mm_srli_si128(sad, 8));
}

inline __m128i Load16(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline __m128i Load8(const uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }

// Which bytes' low and high cells lie between the margins, for each of the
// 16 margin settings (control bits 0-3): byte b of a 4-byte row holds
// columns 2 (b mod 4) and 2 (b mod 4) + 1.
struct MarginMasks {
  alignas(16) uint8_t low[16][16], high[16][16];
  MarginMasks() {
    for (int m = 0; m < 16; ++m) {
      const int first = (m & 8) ? 1 : 0, end = 8 - (m & 7);
      for (int b = 0; b < 16; ++b) {
        const int c = 2 * (b % 4);
        low[m][b] = c >= first && c < end ? 0xFF : 0;
        high[m][b] = c + 1 >= first && c + 1 < end ? 0xFF : 0;
      }
    }
  }
};
const MarginMasks kMargins;

}  // namespace

int MCShapeSimilarityBS(const uint8_t* grid, const uint8_t* templAt6) {
  const uint8_t control = templAt6[0];
  const int right = control & 7;
  const int first = (control & 8) ? 1 : 0;
  const int margins = 15 * ((first + right) < 8 ? first + right : 8);
  const __m128i useLow = Load16(kMargins.low[control & 15]), useHigh = Load16(kMargins.high[control & 15]);
  // Rows 1-4, 9-12, and 5-6 with 13-14, at 4 bytes a row from byte 2.
  const Thresholds k(9, 5, 7, 3);
  Sums sums;
  AddBytes(sums, Load16(templAt6 + 6), Load16(grid + 6), useLow, useHigh, k);
  // Most windows are rejected by their first rows already.
  if (Total(_mm_add_epi8(sums.F, sums.H)) > 287) return 0;
  AddBytes(sums, Load16(templAt6 + 38), Load16(grid + 38), useLow, useHigh, k);
  AddBytes(sums, _mm_unpacklo_epi64(Load8(templAt6 + 22), Load8(templAt6 + 54)),
           _mm_unpacklo_epi64(Load8(grid + 22), Load8(grid + 54)), useLow, useHigh, k);
  // (Each lane holds at most 90 of F's and 90 of H's costs.)
  if (Total(_mm_add_epi8(sums.F, sums.H)) > 287) return 0;
  const int sumE = 15 * Total(sums.blank), sumF = sumE + Total(sums.F), sumH = Total(sums.H);
  const int G = 1440 - 12 * margins;
  const int E = G - sumE, F = G - sumF, H = G - sumH;
  if (E == 0 || G == 0) return 0;
  const int P = Penalty(control);
  return (P * F / E + P * H / G) >> 1;
}

int MCShapeSimilarityFS(const uint8_t* grid, const uint8_t* templAt6) {
  const __m128i all = _mm_set1_epi8(char(0xFF));
  const Thresholds k(7, 2, 7, 2);
  Sums sums;
  AddBytes(sums, Load16(templAt6 + 2), Load16(grid + 2), all, all, k);
  AddBytes(sums, Load16(templAt6 + 18), Load16(grid + 18), all, all, k);
  if (Total(_mm_add_epi8(sums.F, sums.H)) > 267) return 0;
  const int sumE = 15 * Total(sums.blank), sumF = sumE + Total(sums.F), sumH = Total(sums.H);
  const int E = 960 - sumE, F = 960 - sumF, H = 960 - sumH;
  if (E == 0) return 0;
  const int P = Penalty(templAt6[0]);
  return (P * F / E + P * H / 960) / 2 + 4;
}

#else

namespace {

// What one cell pair (template t, window s) takes from E, F and H, per
// table, looked up rather than branched on: the kernels run for every
// template at every window.
// The three are packed in one word (E in bits 0-7, F 8-15, H 16-23) so a
// row of 8 cells (at most 8 x 15 each) sums in one word without carries.
struct CellCosts {
  uint32_t packed[256];
  explicit CellCosts(bool big) {
    for (int t = 0; t < 16; ++t)
      for (int s = 0; s < 16; ++s) {
        int E = 0, F = 0, H = 0;
        if (big)
          BigCell(t, s, E, F, H);
        else
          SmallCell(t, s, E, F, H);
        packed[t * 16 + s] = uint32_t(-E) | uint32_t(-F) << 8 | uint32_t(-H) << 16;
      }
  }
};
const CellCosts kBigCosts(true), kSmallCosts(false);

}  // namespace

int MCShapeSimilarityBS(const uint8_t* grid, const uint8_t* templAt6) {
  const uint8_t control = templAt6[0];
  const int right = control & 7;
  const int first = (control & 8) ? 1 : 0, end = 8 - right;
  const int margins = 15 * ((first + right) < 8 ? first + right : 8);
  int E = 1440, F = 1440, G = 1440, H = 1440;
  for (int r = 1; r < 15; ++r) {
    if (r == 7 || r == 8) continue;
    const uint32_t tw = host::ReadU32LE(templAt6 + 2 + 4 * r);
    const uint32_t sw = host::ReadU32LE(grid + 2 + 4 * r);
    E -= margins;
    F -= margins;
    G -= margins;
    H -= margins;
    uint32_t sum = 0;
    if (margins == 0) {
      for (int c = 0; c < 8; ++c) sum += kBigCosts.packed[((tw >> (4 * c)) & 15) << 4 | ((sw >> (4 * c)) & 15)];
    } else {
      for (int c = first; c < end; ++c) sum += kBigCosts.packed[((tw >> (4 * c)) & 15) << 4 | ((sw >> (4 * c)) & 15)];
    }
    E -= int(sum & 255);
    F -= int((sum >> 8) & 255);
    H -= int(sum >> 16);
    if ((G - H) + (E - F) > 287) return 0;
  }
  if (E == 0 || G == 0) return 0;
  const int P = Penalty(control);
  return (P * F / E + P * H / G) >> 1;
}

int MCShapeSimilarityFS(const uint8_t* grid, const uint8_t* templAt6) {
  int E = 960, F = 960, H = 960;
  for (int r = 0; r < 8; ++r) {
    const uint32_t tw = host::ReadU32LE(templAt6 + 2 + 4 * r);
    const uint32_t sw = host::ReadU32LE(grid + 2 + 4 * r);
    uint32_t sum = 0;
    for (int c = 0; c < 8; ++c) sum += kSmallCosts.packed[((tw >> (4 * c)) & 15) << 4 | ((sw >> (4 * c)) & 15)];
    E -= int(sum & 255);
    F -= int((sum >> 8) & 255);
    H -= int(sum >> 16);
    if ((960 - H) + (E - F) > 267) return 0;
  }
  if (E == 0) return 0;
  const int P = Penalty(templAt6[0]);
  return (P * F / E + P * H / 960) / 2 + 4;
}

#endif

int ShapeSimilarityMultipleBS(const uint8_t* grid, const uint8_t* templ, int accept, int reject) {
  return Multiple<MCShapeSimilarityBS>(grid, templ, accept, reject, 72);
}

int ShapeSimilarityMultipleFS(const uint8_t* grid, const uint8_t* templ, int accept, int reject) {
  return Multiple<MCShapeSimilarityFS>(grid, templ, accept, reject, 40);
}

int ShapeSimilarityBS(const uint8_t* grid, const uint8_t* templAt6, int columns, int rows) {
  if (columns <= 0 || rows <= 0) return 0;
  const uint8_t control = templAt6[0];
  const int leftEnd = (control & 8) ? columns / 8 : 0;
  const int rightStart = columns - columns * (control & 7) / 8;
  const int all = 15 * columns * rows;
  int E = all, F = all, G = all, H = all;
  for (int i = 0; i < columns * rows; ++i) {
    const int c = i % columns;
    if (c < leftEnd || c >= rightStart) {
      E -= 15;
      F -= 15;
      G -= 15;
      H -= 15;
      continue;
    }
    BigCell(Cell(templAt6 + 2, i), Cell(grid + 2, i), E, F, H);
  }
  if (E == 0 || G == 0) return 0;
  const int P = Penalty(control);
  return (P * F / E + P * H / G) / 2;
}

int ShapeSimilarityFS(const uint8_t* grid, const uint8_t* templAt6, int columns, int rows) {
  if (columns <= 0 || rows <= 0) return 0;
  const int G = 15 * columns * rows;
  int E = G, F = G, H = G;
  for (int i = 0; i < columns * rows; ++i) SmallCell(Cell(templAt6 + 2, i), Cell(grid + 2, i), E, F, H);
  if (E == 0) return 0;
  const int P = Penalty(templAt6[0]);
  return (P * F / E + P * H / G) / 2;
}

namespace {

template <typename Less>
int Whiteness(const uint8_t* grid, int columns, int rows, Less less) {
  const int all = 15 * columns * rows;
  if (all <= 0) return 0;
  int T = all;
  for (int b = 0; b < columns * rows / 2; ++b) T -= less(grid[2 + b]);
  return T * 100 / all;
}

}  // namespace

int ShapeSimilarityBlack(const uint8_t* grid, int columns, int rows) {
  return Whiteness(grid, columns, rows, [](uint8_t b) { return 2 * (15 - (b & 15)); });
}

int ShapeSimilarityWhite(const uint8_t* grid, int columns, int rows) {
  return Whiteness(grid, columns, rows, [](uint8_t b) { return 2 * (b & 15); });
}

int ShapeSimilarityBlack2(const uint8_t* grid, int columns, int rows, int tolerance) {
  return Whiteness(grid, columns, rows, [tolerance](uint8_t b) {
    const int x = 15 - (b & 15) - tolerance;
    return x > 0 ? 2 * x : 0;
  });
}

int ShapeSimilarityWhite2(const uint8_t* grid, int columns, int rows, int tolerance) {
  return Whiteness(grid, columns, rows, [tolerance](uint8_t b) {
    int less = 0;
    const int v = (b & 15) - tolerance;
    if (v > 0) less += v;
    const int both = (15 - tolerance) & b;
    if (both > 0) less += both;
    return less;
  });
}

void SuperimposeShapes(const uint8_t* grid, const uint8_t* templ, const uint8_t* mask, uint8_t* out, int columns,
                       int rows) {
  out[0] = templ[0];
  out[1] = templ[1];
  for (int i = 0; i < columns * rows; ++i) {
    int v = Cell(templ + 8, i);
    if (Cell(mask + 2, i) != 0 && Cell(grid + 2, i) > v) v = Cell(grid + 2, i);
    uint8_t& b = out[2 + i / 2];
    b = (i & 1) ? uint8_t((b & 15) | (v << 4)) : uint8_t(v);
  }
}

int lineValue(const uint8_t* grid, const uint8_t* mask, int columns, int rows, int* firstHalf, int* whole) {
  const int bytes = columns * rows / 2;
  int total = 0, inside = 0;
  for (int b = 0; b < bytes; ++b) {
    for (int k = 0; k < 2; ++k) {
      const int v = (grid[2 + b] >> (4 * k)) & 15;
      total += v;
      if ((mask[2 + b] >> (4 * k)) & 15) inside += v;
    }
    if (b + 1 == bytes / 2 && firstHalf && bytes > 1)
      *firstHalf = 100 - ((total - inside) / 2) * 100 / (15 * columns * rows / 2);
  }
  if (whole && bytes > 0) *whole = 100 - (total - inside) * 100 / (15 * columns * rows);
  return inside;
}

namespace {

int Columns(const uint8_t* image, int cwidth, int x, int y, int w, int h, int* bestOffset, int width, int height,
            bool white) {
  if (bestOffset) *bestOffset = 0;
  if (h <= 0 || w <= 0) return 0;
  const size_t rowbytes = size_t(cwidth + 1) * 4;
  const int x0 = x < 0 ? 0 : x, y0 = y < 0 ? 0 : y;
  const int xEnd = x + w < width ? x + w : width, yEnd = y + h < height ? y + h : height;
  int best = 0;
  for (int cx = x0; cx < xEnd; ++cx) {
    int n = 0;
    for (int cy = y0; cy < yEnd; ++cy) {
      const int ink = (image[size_t(cy) * rowbytes + size_t(cx >> 3)] >> (cx & 7)) & 1;
      n += white ? 1 - ink : ink;
    }
    if (n > best) {
      best = n;
      if (bestOffset) *bestOffset = cx - x;
    }
  }
  return best * 100 / h;
}

}  // namespace

int verticalLines(const uint8_t* image, int cwidth, int x, int y, int w, int h, int* bestOffset, int width,
                  int height) {
  return Columns(image, cwidth, x, y, w, h, bestOffset, width, height, false);
}

int verticalLinesW(const uint8_t* image, int cwidth, int x, int y, int w, int h, int* bestOffset, int width,
                   int height) {
  return Columns(image, cwidth, x, y, w, h, bestOffset, width, height, true);
}

void getSearchBoundary(const uint8_t* image, int cwidth, int* x1, int* y1, int* x2, int* y2, int width, int height) {
  if (width <= 0 || height <= 0 || cwidth < 0) return;
  auto clamp = [](int v, int hi) { return v < 0 ? 0 : v > hi ? hi : v; };
  *x1 = clamp(*x1, width - 1);
  *x2 = clamp(*x2, width - 1);
  *y1 = clamp(*y1, height - 1);
  *y2 = clamp(*y2, height - 1);
  const size_t rowbytes = size_t(cwidth + 1) * 4;
  auto ink = [&](int x, int y) { return (image[size_t(y) * rowbytes + size_t(x >> 3)] >> (x & 7)) & 1; };
  auto column = [&](int x) {
    for (int y = *y1; y <= *y2; ++y)
      if (ink(x, y)) return true;
    return false;
  };
  auto row = [&](int y) {
    for (int x = *x1; x <= *x2; ++x)
      if (ink(x, y)) return true;
    return false;
  };
  while (*x1 < *x2 && !column(*x1)) ++*x1;
  while (*x2 > *x1 && !column(*x2)) --*x2;
  while (*y1 < *y2 && !row(*y1)) ++*y1;
  while (*y2 > *y1 && !row(*y2)) --*y2;
}
