// Skew search, rotation, the right-angle test and quarter and half turns.
//
//   SkewOfPicture   the angle at which the projections of neighbouring lines
//                   differ most: a sweep of -8 .. +8 degrees in steps of 0.2,
//                   then steps of 0.05 and a parabola, over projections made
//                   from strip counts of every pixel; an angle is given only
//                   when the projection at it holds a stave (else 0), and a
//                   page with no stave along its rows is tried on its side
//   GetA, GetH, FindAngle  the score of one angle from points 16 pixels
//                   apart, and one coarse-to-fine stage over it
//   RotateInto      bilinear rotation into a 1-bit picture that holds the
//                   whole source
//   IsAtRightAngle  long dark runs, vertical against horizontal, confirmed
//                   by staves across the page and none along it
//   Rotate90/CW, UpsideDown  exact turns
//
// Angles are in degrees, y down: a line falling to the right by tan l
// pixels a pixel has angle l.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "imageinput/Preprocess.h"
#include "imageinput/Progress.h"
#include "platform/Msgs.h"

namespace imageinput {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kMemoZero = 3648;

int MemoIndex(double l) { return int(l * 20 + kMemoZero); }

// A page's dark pixels as rows of 64-bit words, pixel x in bit x mod 64 of
// word x / 64, with a spare zero word at the end of each row so that 64 bits
// can be read from any column of the page.
struct BitRows {
  int width = 0, height = 0, words = 0;
  std::vector<uint64_t> w;
  const uint64_t* row(int y) const { return w.data() + size_t(y) * size_t(words); }
  uint64_t* row(int y) { return w.data() + size_t(y) * size_t(words); }
  // The 64 pixels from column x (0 <= x < width) of row y.
  uint64_t bits(int x, int y) const {
    const uint64_t* r = row(y);
    const int i = x >> 6, sh = x & 63;
    return sh ? (r[i] >> sh) | (r[i + 1] << (64 - sh)) : r[i];
  }
};

// Exchanges rows and columns of a 64 x 64 block of bits: bit c of word r
// goes to bit r of word c.
void Transpose64(uint64_t a[64]) {
  uint64_t m = 0x00000000FFFFFFFFull;
  for (int j = 32; j != 0; j >>= 1, m ^= (m << j)) {
    for (int k = 0; k < 64; k = ((k | j) + 1) & ~j) {
      const uint64_t t = ((a[k] >> j) ^ a[k | j]) & m;
      a[k] ^= t << j;
      a[k | j] ^= t;
    }
  }
}

// The bits with rows and columns exchanged: row x holds, in bit y, bit x of
// row y. Bits beyond the width of `m` must be 0.
BitRows TransposeBits(const BitRows& m) {
  BitRows t;
  t.width = m.height;
  t.height = m.width;
  t.words = (t.width + 63) / 64 + 1;
  t.w.assign(size_t(t.words) * size_t(t.height), 0);
  uint64_t block[64];
  for (int by = 0; by < m.height; by += 64)
    for (int bx = 0; bx < m.width; bx += 64) {
      for (int k = 0; k < 64; ++k) block[k] = by + k < m.height ? m.row(by + k)[bx >> 6] : 0;
      Transpose64(block);
      for (int k = 0; k < 64 && bx + k < m.width; ++k) t.row(bx + k)[by >> 6] = block[k];
    }
  return t;
}

// Ink of a 1-bit picture, or the grey pixels below `threshold`.
BitRows DarkBits(const PageImage& pic, int threshold) {
  BitRows b;
  b.width = pic.width();
  b.height = pic.height();
  b.words = (b.width + 63) / 64 + 1;
  b.w.assign(size_t(b.words) * size_t(b.height), 0);
  const int W = b.width;
  for (int y = 0; y < b.height; ++y) {
    const uint8_t* p = pic.row(y);
    uint64_t* out = b.row(y);
    if (pic.bpp() == 1) {
      std::memcpy(out, p, size_t((W + 7) / 8));  // little-endian: bit x of the row
      if (W & 63) out[W >> 6] &= (uint64_t(1) << (W & 63)) - 1;
      continue;
    }
    if (threshold <= 0) continue;
    if (threshold > 255) {
      for (int x = 0; x < W; ++x) out[x >> 6] |= uint64_t(1) << (x & 63);
      continue;
    }
    int x = 0;
#ifdef __SSE2__
    // Unsigned p < t as a signed comparison of both moved down by 128.
    const __m128i flip = _mm_set1_epi8(char(0x80));
    const __m128i t = _mm_set1_epi8(char(threshold ^ 0x80));
    for (; x + 16 <= W; x += 16) {
      const __m128i v =
          _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + x)), flip);
      const unsigned m = unsigned(_mm_movemask_epi8(_mm_cmplt_epi8(v, t)));
      out[x >> 6] |= uint64_t(m) << (x & 63);
    }
#endif
    for (; x < W; ++x)
      if (p[x] < threshold) out[x >> 6] |= uint64_t(1) << (x & 63);
  }
  return b;
}

}  // namespace

namespace {

// Sum of the values of the points m = uc - 16, uc - 32, ... and then
// m = uc, uc + 16, ... of line v, each walk ending at its first point
// outside the page.
template <int kBpp>
long ProjectLine(const PageImage& pic, double cosl, double sinl, int v, int uc, bool steep,
                 bool* out) {
  const int W = pic.width(), H = pic.height();
  const uint8_t* pixels = pic.pixels();
  const long rowBytes = pic.rowBytes();
  const double bx = -v * sinl, by = v * cosl;
  long sum = 0;
  for (int dir = 0; dir < 2; ++dir) {
    // Points are stepped, not multiplied out: over a page the sums drift by
    // far less than a pixel.
    const int m0 = dir == 0 ? uc - 16 : uc;
    const double dx = dir == 0 ? -16 * cosl : 16 * cosl, dy = dir == 0 ? -16 * sinl : 16 * sinl;
    double xd = m0 * cosl + bx, yd = m0 * sinl + by;
    for (;; xd += dx, yd += dy) {
      const int x = int(xd);
      const int y = int(yd);
      if (unsigned(x) >= unsigned(W) || unsigned(y) >= unsigned(H)) {
        const bool xOut = unsigned(x) >= unsigned(W), yOut = unsigned(y) >= unsigned(H);
        // Leaving through the ends of the line is normal; through its
        // sides means the line no longer crosses the whole page.
        if (steep ? xOut : yOut) *out = true;
        break;
      }
      const uint8_t* row = pixels + y * rowBytes;
      sum += kBpp == 8 ? row[x] : (row[x >> 3] >> (x & 7)) & 1;
    }
  }
  return sum;
}

}  // namespace

double GetH(double cosl, double sinl, int v, bool* out, const PageImage& pic, int uc,
            bool steep) {
  const long sum = pic.bpp() == 8 ? ProjectLine<8>(pic, cosl, sinl, v, uc, steep, out)
                                  : ProjectLine<1>(pic, cosl, sinl, v, uc, steep, out);
  return double(sum) * 4;
}

double GetA(double cosl, double sinl, const PageImage& pic, int uc, int vc, bool steep,
            int dpi) {
  const int step = Min(4, Max(1, dpi / 100));
  // Lines beyond the page's diagonal cannot meet it; this bounds the walk on
  // pictures too small to report a line leaving through its side.
  const int reach = pic.width() + pic.height() + 32;
  double sum = 0;
  bool out = false;
  for (int v = vc - 4; v > vc - reach; v -= step) {
    const double a = GetH(cosl, sinl, v, &out, pic, uc, steep);
    const double b = GetH(cosl, sinl, v + 1, &out, pic, uc, steep);
    if (out) break;
    sum += (a - b) * (a - b);
  }
  out = false;
  for (int v = vc; v < vc + reach; v += step) {
    const double a = GetH(cosl, sinl, v, &out, pic, uc, steep);
    const double b = GetH(cosl, sinl, v + 1, &out, pic, uc, steep);
    if (out) break;
    sum += (a - b) * (a - b);
  }
  return sum;
}

double FindAngle(double centre, double range, double step, std::vector<double>& memo,
                 const PageImage& pic, int dpi) {
  double best = -1, result = 0;
  const int halfW = pic.width() / 2, halfH = pic.height() / 2;
  for (double l = centre - range; l <= centre + range; l += step) {
    const int idx = MemoIndex(l);
    const bool memoised = idx >= 0 && idx < int(memo.size());
    double score = memoised ? memo[idx] : -1.0;
    if (score == -1.0) {
      const double r = l * kPi / 180;
      const double c = std::cos(r), s = std::sin(r);
      const int uc = int(c * halfW + s * halfH);
      const int vc = int(-s * halfW + c * halfH);
      score = GetA(c, s, pic, uc, vc, l > 45 || l < -45, dpi);
    }
    if (score > best) {  // the first of equal scores wins
      best = score;
      result = l;
    }
  }
  const int idx = MemoIndex(result);
  if (idx >= 0 && idx < int(memo.size())) memo[idx] = best;
  return result;
}

namespace {

// Dark-pixel counts of a page in vertical strips 32 pixels wide, row by row.
// The projection of the page along a line of slope t is the sum of the
// strips, each shifted by its distance from the centre times t, so a trial
// angle costs one pass over strips x rows instead of one over the pixels,
// and every pixel of the page takes part.
struct StripCounts {
  static constexpr int kStrip = 32;
  int n = 0, rows = 0, width = 0;
  int unit = 1;  // the count of one ink pixel
  std::vector<uint16_t> c;  // c[k * rows + y]
  const uint16_t* strip(int k) const { return c.data() + size_t(k) * size_t(rows); }
  bool anyDark = false;
};

// The page's paper level (its most common grey) and how much darker its ink
// is (down to the level that 1 % of the page is darker than). Darkness is
// measured from the paper and capped at the ink, so that a faint page or one
// on grey paper counts like a clean one. Grey levels, not a threshold, are
// used: on a blurred or faint page thin stave lines are lighter than any
// threshold that keeps the notes.
void PaperAndInk(const PageImage& pic, int* paper, int* range) {
  long hist[256] = {0};
  long n = 0;
  for (int y = 0; y < pic.height(); y += 4) {
    const uint8_t* row = pic.row(y);
    for (int x = 0; x < pic.width(); x += 4, ++n) ++hist[row[x]];
  }
  int p = 255;
  for (int v = 0; v < 256; ++v)
    if (hist[v] > hist[p]) p = v;
  int ink = 0;
  for (long seen = 0; ink < p; ++ink) {
    seen += hist[ink];
    if (seen * 100 >= n) break;
  }
  *paper = p;
  *range = Max(1, p - ink);
}

StripCounts CountStrips(const PageImage& pic) {
  constexpr int S = StripCounts::kStrip;
  StripCounts s;
  const int W = pic.width(), H = pic.height();
  s.width = W;
  s.rows = H;
  s.n = (W + S - 1) / S;
  s.c.assign(size_t(s.n) * size_t(H), 0);
  std::vector<uint16_t> line(size_t(s.n));
  int paper = 255, range = 1;
  if (pic.bpp() == 8) PaperAndInk(pic, &paper, &range);
  s.unit = pic.bpp() == 1 ? 1 : range;
  const int full = W / S;  // strips that lie wholly inside the page
  uint32_t total = 0;
  for (int y = 0; y < H; ++y) {
    const uint8_t* row = pic.row(y);
    if (pic.bpp() == 1) {
      // Padding bits are 0, and rows are padded to whole 32-bit words.
      for (int k = 0; k < s.n; ++k) {
        uint32_t w;
        std::memcpy(&w, row + 4 * k, 4);
        line[size_t(k)] = uint16_t(__builtin_popcount(w));
      }
    } else {
      int k = 0;
#ifdef __SSE2__
      const __m128i pv = _mm_set1_epi8(char(paper)), rv = _mm_set1_epi8(char(range));
      const __m128i zero = _mm_setzero_si128();
      for (; k < full; ++k) {
        const uint8_t* p = row + S * k;
        const __m128i d0 = _mm_min_epu8(
            _mm_subs_epu8(pv, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p))), rv);
        const __m128i d1 = _mm_min_epu8(
            _mm_subs_epu8(pv, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16))), rv);
        const __m128i sum = _mm_add_epi64(_mm_sad_epu8(d0, zero), _mm_sad_epu8(d1, zero));
        line[size_t(k)] = uint16_t(_mm_cvtsi128_si32(sum) + _mm_cvtsi128_si32(_mm_srli_si128(sum, 8)));
      }
#endif
      for (; k < s.n; ++k) {
        unsigned n = 0;
        for (int x = S * k; x < Min(W, S * k + S); ++x) n += unsigned(Min(range, Max(0, paper - row[x])));
        line[size_t(k)] = uint16_t(n);
      }
    }
    for (int k = 0; k < s.n; ++k) {
      s.c[size_t(k) * size_t(H) + size_t(y)] = line[size_t(k)];
      total |= line[size_t(k)];
    }
  }
  s.anyDark = total != 0;
  return s;
}

// The counts of the page turned a quarter anticlockwise (its right edge on
// top), made from its rows as they are: strip k of the turned page is rows
// 32k .. 32k + 31 of the page, and its row i the page's column W - 1 - i.
StripCounts CountStripsAcross(const PageImage& pic) {
  constexpr int S = StripCounts::kStrip;
  StripCounts s;
  const int W = pic.width(), H = pic.height();
  s.width = H;
  s.rows = W;
  s.n = (H + S - 1) / S;
  s.c.assign(size_t(s.n) * size_t(W), 0);
  int paper = 255, range = 1;
  if (pic.bpp() == 8) PaperAndInk(pic, &paper, &range);
  s.unit = pic.bpp() == 1 ? 1 : range;
  std::vector<uint16_t> dark(static_cast<size_t>(W));
  for (int y = 0; y < H; ++y) {
    const uint8_t* row = pic.row(y);
    uint16_t* dst = s.c.data() + size_t(y / S) * size_t(W);
    if (pic.bpp() == 1) {
      for (int x = 0; x < W; ++x) dark[size_t(x)] = uint16_t((row[x >> 3] >> (x & 7)) & 1);
    } else {
      for (int x = 0; x < W; ++x) {
        const int d = paper - row[x];
        dark[size_t(x)] = uint16_t(d < 0 ? 0 : d > range ? range : d);
      }
    }
    for (int x = 0; x < W; ++x) dst[W - 1 - x] = uint16_t(dst[W - 1 - x] + dark[size_t(x)]);
  }
  uint32_t total = 0;
  for (uint16_t v : s.c) total |= v;
  s.anyDark = total != 0;
  return s;
}

// The same counts in strips of 64 pixels and pairs of rows, for the sweep.
StripCounts Coarse(const StripCounts& f) {
  StripCounts s;
  s.width = f.width;
  s.rows = (f.rows + 1) / 2;
  s.n = (f.n + 1) / 2;
  s.c.assign(size_t(s.n) * size_t(s.rows), 0);
  for (int k = 0; k < f.n; ++k) {
    const uint16_t* src = f.strip(k);
    uint16_t* dst = s.c.data() + size_t(k / 2) * size_t(s.rows);
    for (int y = 0; y < f.rows; ++y) dst[y / 2] = uint16_t(dst[y / 2] + src[y]);
  }
  s.anyDark = f.anyDark;
  s.unit = f.unit;
  return s;
}

// Projections of the lines of slope t (rows falling to the right by t a
// column) over the range of lines that cross every strip inside the page.
// Strip k moves by its centre's distance from the page's centre times t,
// in rows of `rowScale` pixels; with `smooth` the move is fractional and
// neighbouring rows are mixed (weights of 1/256), so that the score varies
// smoothly with the angle. Answers false when no two lines cross the page.
bool Project(const StripCounts& s, int stripWidth, int rowScale, double t, bool smooth,
             std::vector<int32_t>& P) {
  const double half = s.width / 2.0;
  int lo = 0, hi = s.rows;
  std::vector<int> base(size_t(s.n));
  std::vector<int> frac(size_t(s.n));
  for (int k = 0; k < s.n; ++k) {
    const double shift = ((k + 0.5) * stripWidth - half) * t / rowScale;
    int b;
    int f = 0;
    if (smooth) {
      b = int(std::floor(shift));
      f = int(std::lround((shift - b) * 256));
      if (f == 256) {
        ++b;
        f = 0;
      }
    } else {
      b = int(std::lround(shift));
    }
    base[size_t(k)] = b;
    frac[size_t(k)] = f;
    lo = Max(lo, -b);
    hi = Min(hi, s.rows - b - 1);  // row v + b + 1 is read too
  }
  if (hi - lo < 2) return false;
  const int len = hi - lo;
  P.assign(size_t(len), 0);
  int32_t* p = P.data();
  for (int k = 0; k < s.n; ++k) {
    const uint16_t* src = s.strip(k) + lo + base[size_t(k)];
    const int f = frac[size_t(k)];
    if (!smooth) {
      for (int i = 0; i < len; ++i) p[i] += src[i];
    } else {
      const int g = 256 - f;
      for (int i = 0; i < len; ++i) p[i] += g * src[i] + f * src[i + 1];
    }
  }
  return true;
}

// How sharply the projections change from line to line: the sum of the
// squared differences of neighbouring lines.
double Sharpness(const std::vector<int32_t>& P) {
  double sum = 0;
  for (size_t i = 0; i + 1 < P.size(); ++i) {
    const double d = double(P[i + 1]) - double(P[i]);
    sum += d * d;
  }
  return sum;
}

double ScoreAt(const StripCounts& s, int stripWidth, int rowScale, double angle, bool smooth,
               std::vector<int32_t>& P) {
  if (!Project(s, stripWidth, rowScale, std::tan(angle * kPi / 180), smooth, P)) return 0;
  return Sharpness(P);
}

// Whether the projection holds a stave: five thin peaks of the profile,
// evenly spaced between dpi / 50 and dpi / 8 apart. A peak stands at least a
// tenth of the page's width above the lowest line within dpi / 25 of it (so
// that noteheads, beams and words around it do not count), and is at half
// its height at most three quarters as thick as the spacing (blurred lines
// of small staves at 200 dpi are nearly that). A black page (no peak), a
// single line or a page of text (thick, widely spaced peaks) holds none:
// such a page gives no evidence for a rotation.
bool HoldsStave(const std::vector<int32_t>& P, int scale, int width, int dpi) {
  const int n = int(P.size());
  const int r = Max(2, dpi / 25);
  std::vector<int32_t> L(P.size());
  for (int v = 0; v < n; ++v) {
    int32_t lo = P[size_t(v)];
    for (int u = Max(0, v - r); u <= Min(n - 1, v + r); ++u) lo = std::min(lo, P[size_t(u)]);
    L[size_t(v)] = P[size_t(v)] - lo;
  }
  const int64_t cut = int64_t(width) * scale / 10;
  struct Band { double centre; int thick; };
  std::vector<Band> bands;
  for (int i = 0; i < n;) {
    if (L[size_t(i)] < cut) {
      ++i;
      continue;
    }
    int j = i;
    int32_t peak = 0;
    double w = 0, m = 0;
    for (; j < n && L[size_t(j)] >= cut; ++j) {
      peak = std::max(peak, L[size_t(j)]);
      w += L[size_t(j)];
      m += double(L[size_t(j)]) * j;
    }
    int thick = 0;
    for (int k = i; k < j; ++k) thick += 2 * L[size_t(k)] >= peak;
    bands.push_back({m / w, thick});
    i = j;
  }
  const double minGap = Max(3, dpi / 50), maxGap = dpi / 8.0;
  // Five bands b0 + k g apart (k = 0 .. 4), each within a sixth of the
  // spacing of its place; other bands between them (a ledger line, a beam)
  // do not break the stave.
  const size_t nb = bands.size();
  for (size_t b = 0; b < nb; ++b) {
    for (size_t c = b + 1; c < nb; ++c) {
      const double g = bands[c].centre - bands[b].centre;
      if (g > maxGap) break;
      if (g < minGap) continue;
      const double tol = std::max(1.0, g / 6);
      int thick = Max(bands[b].thick, bands[c].thick);
      int found = 2;
      size_t at = c;
      for (int k = 2; k <= 4; ++k) {
        const double want = bands[b].centre + k * g;
        size_t best = nb;
        for (size_t d = at + 1; d < nb && bands[d].centre <= want + tol; ++d)
          if (std::abs(bands[d].centre - want) <= tol) best = d;
        if (best == nb) break;
        thick = Max(thick, bands[best].thick);
        at = best;
        ++found;
      }
      if (found == 5 && thick * 4 <= g * 3) return true;
    }
  }
  return false;
}

struct SkewFound {
  double angle = 0;
  bool staves = false;
};

// Sweep of -8 .. +8 degrees in steps of 0.2 on the coarse counts, then
// steps of 0.05 within 0.3 of the sweep's best on the full counts, and a
// parabola through the best step and its neighbours. Of equal scores the
// smaller angle wins.
SkewFound SearchStaves(const StripCounts& fine, int dpi, std::vector<double>& memo,
                       const std::function<void(int)>& progress) {
  SkewFound found;
  if (!fine.anyDark) return found;
  const StripCounts coarse = Coarse(fine);
  std::vector<int32_t> P;
  double best = -1, a1 = 0;
  for (int i = 0; i <= 80; ++i) {
    const double l = -8 + 0.2 * i;
    const double score = ScoreAt(coarse, 2 * StripCounts::kStrip, 2, l, false, P);
    if (score > best) {
      best = score;
      a1 = l;
    }
    if (i % 20 == 19) progress(14 * (i + 1) / 20);
  }
  progress(57);
  if (best <= 0) return found;
  auto fineScore = [&](int step) {  // angle = step * 0.05 degrees
    const int idx = kMemoZero + step;
    if (idx >= 0 && idx < int(memo.size()) && memo[size_t(idx)] != -1.0) return memo[size_t(idx)];
    const double score = ScoreAt(fine, StripCounts::kStrip, 1, step * 0.05, true, P);
    if (idx >= 0 && idx < int(memo.size())) memo[size_t(idx)] = score;
    return score;
  };
  const int centre = int(std::lround(a1 * 20));
  int bestStep = centre;
  best = -1;
  for (int j = -6; j <= 6; ++j) {
    const double score = fineScore(centre + j);
    if (score > best) {
      best = score;
      bestStep = centre + j;
    }
  }
  progress(86);
  const double sm = fineScore(bestStep - 1), s0 = best, sp = fineScore(bestStep + 1);
  double offset = 0;
  const double curve = sm - 2 * s0 + sp;
  if (curve < 0) offset = std::max(-0.5, std::min(0.5, 0.5 * (sm - sp) / curve));
  found.angle = (bestStep + offset) * 0.05;
  if (Project(fine, StripCounts::kStrip, 1, std::tan(found.angle * kPi / 180), true, P))
    found.staves = HoldsStave(P, 256 * fine.unit, fine.width, dpi);
  progress(100);
  return found;
}

}  // namespace

double SkewOfPicture(const PageImage& pic, int dpi, int levels, int threshold,
                     bool showProgress) {
  if (pic.empty() || !((levels == 2 && pic.bpp() == 1) || (levels == 256 && pic.bpp() == 8)))
    return 0;
  std::vector<double> memo;
  try {
    memo.assign(kSkewMemoSize, -1.0);
  } catch (const std::bad_alloc&) {
    Msgs_Report(0, 458);
    return 0;
  }
  // A grey page with no pixel below the threshold has nothing to measure.
  if (levels == 256) {
    bool anyDark = false;
    for (int y = 0; y < pic.height() && !anyDark; y += 4) {
      const uint8_t* row = pic.row(y);
      for (int x = 0; x < pic.width(); x += 4)
        if (row[x] < threshold) {
          anyDark = true;
          break;
        }
    }
    if (!anyDark) return 0;
  }
  auto progress = [&](int v) {
    if (showProgress) UpdateProgressDialog(v);
  };
  // Whether the page lies on its side is read from the same counts as its
  // skew: first they are made (the right-angle test), then searched.
  if (showProgress) OpenProgressDialog(536, true, false);
  const StripCounts counts = CountStrips(pic);
  if (showProgress) OpenProgressDialog(537, true, false);
  progress(0);
  const SkewFound upright = SearchStaves(counts, dpi, memo, progress);
  if (upright.staves) return upright.angle;
  // No stave along the rows: the page may lie on its side. Without a stave
  // either way there is nothing to straighten by, and the page stays as it is.
  std::fill(memo.begin(), memo.end(), -1.0);
  const SkewFound across = SearchStaves(CountStripsAcross(pic), dpi, memo, progress);
  return across.staves ? 90 + across.angle : 0;
}

double GetSkewAngle(PreprocessState& state, int levels, int threshold) {
  return SkewOfPicture(state.scannedgreyArea, state.openScan.dpi, levels, threshold, true);
}

// ---- rotation -------------------------------------------------------------

namespace {

// Rotates `src` (1-bit, or 8-bit thresholded below `threshold`) by `angle`
// into a new 1-bit picture that holds the whole source. Points outside the
// source and the neighbours of a point that lie outside it are paper.
//
// Source points are stepped along each output row in 16.16 fixed point from
// the row's exact start (the error stays below 0.05 px across a page), and
// interpolated with 8-bit weights.
template <bool kGrey>
void RotateRows(const PageImage& src, double x0, double y0, double c, double s, uint8_t thr8,
                PageImage& out) {
  const int W = src.width(), H = src.height(), W2 = out.width(), H2 = out.height();
  constexpr int64_t kOne = int64_t(1) << 16;
  const int64_t dX = std::llround(c * kOne), dY = std::llround(s * kOne);
  const int64_t maxX = int64_t(W) << 16, maxY = int64_t(H) << 16;
  const int paper = kGrey ? 255 : 0;
  // Compared with the interpolated value scaled by 2^16.
  const int64_t limit = kGrey ? int64_t(thr8) << 16 : int64_t(1) << 15;
  // For every source point (x, y): whether its 2 x 2 neighbourhood is all
  // dark (then every point interpolated from it is ink) and whether any of it
  // is (if not, every such point is paper); pixels outside are paper. A group
  // of 8 output pixels whose points share a source row needs no weights when
  // these say so for every point.
  const BitRows D = DarkBits(src, kGrey ? thr8 : 1);
  BitRows all, any;
  all.width = any.width = W;
  all.height = any.height = H;
  all.words = any.words = D.words;
  all.w.resize(D.w.size());
  any.w.resize(D.w.size());
  for (int y = 0; y < H; ++y) {
    const uint64_t* r0 = D.row(y);
    const uint64_t* r1 = y + 1 < H ? D.row(y + 1) : nullptr;
    uint64_t* a = all.row(y);
    uint64_t* o = any.row(y);
    for (int k = 0; k < D.words; ++k) {
      const uint64_t next0 = k + 1 < D.words ? r0[k + 1] : 0;
      const uint64_t d0 = r0[k], e0 = (d0 >> 1) | (next0 << 63);
      uint64_t d1 = 0, e1 = 0;
      if (r1) {
        const uint64_t next1 = k + 1 < D.words ? r1[k + 1] : 0;
        d1 = r1[k];
        e1 = (d1 >> 1) | (next1 << 63);
      }
      a[k] = d0 & e0 & d1 & e1;
      o[k] = d0 | e0 | d1 | e1;
    }
  }
  auto at = [&](int px, int py) -> int {
    if (px < 0 || py < 0 || px >= W || py >= H) return paper;
    return kGrey ? src.row(py)[px] : IsInk(src.row(py), px);
  };
  // Whether the point (X, Y), 16.16, interpolates to ink.
  auto inkAt = [&](int64_t X, int64_t Y) -> bool {
    if (X <= -kOne || Y <= -kOne || X >= maxX || Y >= maxY) return false;
    const int I = int(X >> 16), J = int(Y >> 16);  // floor, -1 left of or above the source
    const int fx = int((X & 0xFFFF) >> 8), fy = int((Y & 0xFFFF) >> 8);
    int p00, p10, p01, p11;
    if (I >= 0 && J >= 0 && I + 1 < W && J + 1 < H) {
      const uint8_t* r0 = src.row(J);
      const uint8_t* r1 = r0 + src.rowBytes();
      if (kGrey) {
        p00 = r0[I]; p10 = r0[I + 1]; p01 = r1[I]; p11 = r1[I + 1];
      } else {
        p00 = IsInk(r0, I); p10 = IsInk(r0, I + 1); p01 = IsInk(r1, I); p11 = IsInk(r1, I + 1);
      }
    } else {
      p00 = at(I, J); p10 = at(I + 1, J); p01 = at(I, J + 1); p11 = at(I + 1, J + 1);
    }
    const int64_t v = int64_t(p00 * (256 - fx) + p10 * fx) * (256 - fy) +
                      int64_t(p01 * (256 - fx) + p11 * fx) * fy;
    return kGrey ? v < limit : v >= limit;
  };
  auto inside = [&](int64_t X, int64_t Y) { return X >= 0 && Y >= 0 && X < maxX && Y < maxY; };
  // 64 output pixels from (X, Y) at once, when their points step through
  // consecutive source columns and cross at most one source row boundary:
  // their states are then two runs of map bits, and only the points on an
  // edge are interpolated. Answers false (nothing written) otherwise.
  auto span64 = [&](int64_t X, int64_t Y, uint8_t* to) {
    const int64_t Xe = X + 63 * dX, Ye = Y + 63 * dY;
    if (!inside(X, Y) || !inside(Xe, Ye)) return false;
    const int I0 = int(X >> 16), J0 = int(Y >> 16), Je = int(Ye >> 16);
    if (int(Xe >> 16) - I0 != 63 || std::abs(Je - J0) > 1) return false;
    int cut = 64;  // the first point on row Je
    if (Je != J0) {
      const int64_t edge = dY > 0 ? int64_t(Je) << 16 : int64_t(J0) << 16;
      cut = dY > 0 ? int((edge - Y + dY - 1) / dY) : int((Y - edge) / -dY) + 1;
      if (cut < 1 || cut > 63 || int((Y + (cut - 1) * dY) >> 16) != J0 ||
          int((Y + cut * dY) >> 16) != Je)
        return false;
    }
    const uint64_t low = cut == 64 ? ~uint64_t(0) : (uint64_t(1) << cut) - 1;
    uint64_t a = all.bits(I0, J0) & low, o = any.bits(I0, J0) & low;
    if (cut < 64) {
      a |= all.bits(I0, Je) & ~low;
      o |= any.bits(I0, Je) & ~low;
    }
    uint64_t word = a;
    const uint64_t edges = o & ~a;
    if (kGrey && edges) {
      // The grey rows the edge points read; the next span reads on from here.
      const uint8_t* r0 = src.row(Min(J0, Je));
      __builtin_prefetch(r0 + I0 + 64);
      __builtin_prefetch(r0 + src.rowBytes() + I0 + 64);
      __builtin_prefetch(r0 + 2 * src.rowBytes() + I0 + 64);
    }
    for (uint64_t edge = edges; edge; edge &= edge - 1) {
      const int k = __builtin_ctzll(edge);
      if (inkAt(X + k * dX, Y + k * dY)) word |= uint64_t(1) << k;
    }
    std::memcpy(to, &word, 8);  // little-endian: bit k is pixel k
    return true;
  };
  // Near a quarter turn the points of an output row run down a source
  // column: the same, with the maps' rows and columns exchanged.
  const bool steep = std::abs(s) > std::abs(c);
  BitRows allAcross, anyAcross;
  if (steep && dY > 0) {
    allAcross = TransposeBits(all);
    anyAcross = TransposeBits(any);
  }
  auto span64Across = [&](int64_t X, int64_t Y, uint8_t* to) {
    if (dY <= 0) return false;
    const int64_t Xe = X + 63 * dX, Ye = Y + 63 * dY;
    if (!inside(X, Y) || !inside(Xe, Ye)) return false;
    const int J0 = int(Y >> 16), I0 = int(X >> 16), Ie = int(Xe >> 16);
    if (int(Ye >> 16) - J0 != 63 || std::abs(Ie - I0) > 1) return false;
    int cut = 64;  // the first point in column Ie
    if (Ie != I0) {
      const int64_t edge = dX > 0 ? int64_t(Ie) << 16 : int64_t(I0) << 16;
      cut = dX > 0 ? int((edge - X + dX - 1) / dX) : int((X - edge) / -dX) + 1;
      if (cut < 1 || cut > 63 || int((X + (cut - 1) * dX) >> 16) != I0 ||
          int((X + cut * dX) >> 16) != Ie)
        return false;
    }
    const uint64_t low = cut == 64 ? ~uint64_t(0) : (uint64_t(1) << cut) - 1;
    uint64_t a = allAcross.bits(J0, I0) & low, o = anyAcross.bits(J0, I0) & low;
    if (cut < 64) {
      a |= allAcross.bits(J0, Ie) & ~low;
      o |= anyAcross.bits(J0, Ie) & ~low;
    }
    uint64_t word = a;
    for (uint64_t edge = o & ~a; edge; edge &= edge - 1) {
      const int k = __builtin_ctzll(edge);
      if (inkAt(X + k * dX, Y + k * dY)) word |= uint64_t(1) << k;
    }
    std::memcpy(to, &word, 8);
    return true;
  };
  for (int i = 0; i < H2; ++i) {
    if (i % 64 == 0) UpdateProgressDialog(100 * i / H2);
    uint8_t* dst = out.row(i);
    int64_t X = std::llround((x0 - i * s) * kOne), Y = std::llround((y0 + i * c) * kOne);
    for (int j = 0; j < W2; ++j, X += dX, Y += dY) {
      if ((j & 7) == 0 && j + 64 <= W2 &&
          (steep ? span64Across(X, Y, dst + (j >> 3)) : span64(X, Y, dst + (j >> 3)))) {
        j += 63;
        X += 63 * dX;
        Y += 63 * dY;
        continue;
      }
      if ((j & 7) == 0 && j + 8 <= W2) {
        const int64_t Xe = X + 7 * dX, Ye = Y + 7 * dY;
        bool done = false;
        if (inside(X, Y) && inside(Xe, Ye)) {
          const int I0 = int(X >> 16), J0 = int(Y >> 16), I7 = int(Xe >> 16), J7 = int(Ye >> 16);
          if (std::abs(J7 - J0) <= 1 && I7 >= I0 && I7 - I0 < 63) {
            // The group's points lie on one or two source rows: each point's
            // state is a bit of the maps, and only points on an edge need
            // weights.
            const uint64_t mask = (uint64_t(2) << (I7 - I0)) - 1;
            const uint64_t o0 = any.bits(I0, J0) & mask, a0 = all.bits(I0, J0) & mask;
            const uint64_t o7 = J7 == J0 ? o0 : any.bits(I0, J7) & mask;
            const uint64_t a7 = J7 == J0 ? a0 : all.bits(I0, J7) & mask;
            if ((o0 | o7) == 0) {
              done = true;
            } else if ((a0 & a7) == mask) {
              dst[j >> 3] = 0xFF;
              done = true;
            } else {
              unsigned byte = 0;
              int64_t Xk = X, Yk = Y;
              for (int k = 0; k < 8; ++k, Xk += dX, Yk += dY) {
                const int b = int(Xk >> 16) - I0;
                const bool first = int(Yk >> 16) == J0;
                if (!(((first ? o0 : o7) >> b) & 1)) continue;
                if ((((first ? a0 : a7) >> b) & 1) || inkAt(Xk, Yk)) byte |= 1u << k;
              }
              dst[j >> 3] = uint8_t(byte);
              done = true;
            }
          }
        } else if ((X < -kOne && Xe < -kOne) || (Y < -kOne && Ye < -kOne) ||
                   (X >= maxX && Xe >= maxX) || (Y >= maxY && Ye >= maxY)) {
          done = true;  // the whole group lies beyond one side of the source
        }
        if (done) {
          j += 7;
          X += 7 * dX;
          Y += 7 * dY;
          continue;
        }
      }
      if (inkAt(X, Y)) SetInk(dst, j);
    }
  }
}

bool RotateInto(const PageImage& src, double angle, int threshold, PageImage& out) {
  const double t = angle * kPi / 180;
  const double c = std::cos(t), s = std::sin(t);
  const int W = src.width(), H = src.height();
  const int W2 = Max(1, std::abs(int(W * c)) + std::abs(int((H + 1) * s)));
  const int H2 = Max(1, std::abs(int(W * s)) + std::abs(int((H + 1) * c)));
  if (!out.Create(W2, H2, 1, src.name().c_str())) {
    Msgs_Report(0, 446);
    return false;
  }
  double x0, y0;
  if (t > 0) {
    x0 = W * s * s;
    y0 = -W * s * c;
  } else {
    x0 = H * s * c;
    y0 = H * s * s;
  }
  OpenProgressDialog(538, true, false);
  const uint8_t thr8 = uint8_t(threshold);  // the threshold as an 8-bit value
  if (src.bpp() == 8)
    RotateRows<true>(src, x0, y0, c, s, thr8, out);
  else
    RotateRows<false>(src, x0, y0, c, s, thr8, out);
  return true;
}

}  // namespace

bool RotateBWImage(double angle, PageImage& source, PageImage& destination) {
  if (angle == 0) {
    destination.Swap(source);
    source.Free();
    return true;
  }
  if (source.empty() || source.bpp() != 1) return false;
  PageImage out;
  if (!RotateInto(source, angle, 1, out)) return false;
  source.Free();
  destination.Swap(out);
  return true;
}

bool RotateGreyImage(PreprocessState& state, double angle, int threshold) {
  PageImage& src = state.scannedgreyArea;
  if (src.empty() || src.bpp() != 8) return false;
  PageImage out;
  if (!RotateInto(src, angle, threshold, out)) return false;
  src.Free();
  state.openScan.image.Swap(out);
  ReadBackSize(state.openScan, state.openScan.image);
  return true;
}

// ---- right-angle test -------------------------------------------------------

namespace {

struct DarkTest {
  const PageImage& pic;
  int threshold;
  bool operator()(int x, int y) const {
    if (x < 0 || y < 0 || x >= pic.width() || y >= pic.height()) return false;
    const uint8_t* row = pic.row(y);
    return pic.bpp() == 1 ? IsInk(row, x) : row[x] < threshold;
  }
  // Any ink among the 8 pixels from column c (c a multiple of 8).
  bool byteInked(int c, int y) const {
    if (pic.bpp() == 1) return pic.row(y)[c >> 3] != 0;
    for (int x = c; x < c + 8 && x < pic.width(); ++x)
      if ((*this)(x, y)) return true;
    return false;
  }
};

// Index of the first set bit at or after x in [x, end) of a row, or end.
int NextSet(const uint64_t* r, int x, int end, bool set) {
  while (x < end) {
    const int i = x >> 6, sh = x & 63;
    uint64_t w = set ? r[i] : ~r[i];
    w >>= sh;
    if (w) return Min(end, x + __builtin_ctzll(w));
    x = (i + 1) << 6;
  }
  return end;
}

// Sums of the lengths of dark runs of at least d along every 4th row (R) and
// every 4th column (C) between the margins: a position is dark when it or a
// neighbour across the run is dark.
void RunTotals(const BitRows& dark, int left, int right, int top, int bottom, int d, long long* R,
               long long* C, bool showProgress) {
  *R = *C = 0;
  if (right <= left || bottom <= top) return;
  const int W = dark.width, H = dark.height, words = dark.words;
  std::vector<uint64_t> line(size_t(words), 0), wide(size_t(words), 0);
  std::vector<int> runs(size_t((right - left + 3) / 4), 0);
  const int span = bottom - top;
  for (int y = top; y < bottom; ++y) {
    if (showProgress && (y - top) % 64 == 0) UpdateProgressDialog(100 * (y - top) / span);
    const uint64_t* here = dark.row(y);
    if ((y - top) % 4 == 0) {
      const uint64_t* up = y > 0 ? dark.row(y - 1) : nullptr;
      const uint64_t* dn = y + 1 < H ? dark.row(y + 1) : nullptr;
      for (int k = 0; k < words; ++k)
        line[size_t(k)] = here[k] | (up ? up[k] : 0) | (dn ? dn[k] : 0);
      for (int x = NextSet(line.data(), left, right, true); x < right;) {
        const int e = NextSet(line.data(), x, right, false);
        if (e - x >= d) *R += e - x;
        x = NextSet(line.data(), e, right, true);
      }
    }
    // A column position is dark when it or its left or right neighbour is.
    for (int k = 0; k < words; ++k) {
      const uint64_t prev = k > 0 ? here[k - 1] : 0, next = k + 1 < words ? here[k + 1] : 0;
      wide[size_t(k)] = here[k] | (here[k] << 1) | (prev >> 63) | (here[k] >> 1) | (next << 63);
    }
    if (W & 63) wide[size_t(W >> 6)] &= (uint64_t(1) << (W & 63)) - 1;
    int* r = runs.data();
    const size_t nRuns = runs.size();
    const uint64_t* wd = wide.data();
    for (size_t k = 0; k < nRuns; ++k) {
      const int x = left + int(k) * 4;
      if ((wd[x >> 6] >> (x & 63)) & 1) {
        ++r[k];
      } else {
        if (r[k] >= d) *C += r[k];
        r[k] = 0;
      }
    }
  }
  for (int r : runs)
    if (r >= d) *C += r;
}

}  // namespace

namespace {

// The long dark runs of the page: more of them down the columns than along
// the rows says the page lies on its side.
bool RunsSayTurned(const PageImage& pic, int dpi, int levels, int threshold) {
  if (pic.empty() || !((levels == 2 && pic.bpp() == 1) || (levels != 2 && pic.bpp() == 8)))
    return false;
  const int W = pic.width(), H = pic.height();
  // The margins assume 8 pixels of edge and divide by H - 3 and W - 3.
  if (W < 8 || H < 8) return false;
  const DarkTest dark{pic, levels == 2 ? 1 : threshold};
  OpenProgressDialog(536, true, false);

  // Margins step over dark scanner edges: the first line with under 30 % ink.
  int c = 8;
  for (; c < W / 4; c += 8) {
    int n = 0;
    for (int y = 1; y <= H - 3; ++y) n += dark.byteInked(c, y);
    if (n * 100 / (H - 3) < 30) break;
  }
  const int left = c < W / 4 ? c + 8 : c;
  c = ((W - 8) / 8) * 8;
  for (; c > 3 * W / 4; c -= 8) {
    int n = 0;
    for (int y = 1; y <= H - 3; ++y) n += dark.byteInked(c, y);
    if (n * 100 / (H - 3) < 30) break;
  }
  const int right = c > 3 * W / 4 ? c - 8 : c;
  int r = 8;
  for (; r < H / 4; ++r) {
    int n = 0;
    for (int x = 0; x < W - 2; x += 8) n += 8 * dark.byteInked(x, r);
    if (n * 100 / (W - 3) < 30) break;
  }
  const int top = r < H / 4 ? r + 8 : r;
  r = H - 8;
  for (; r > 3 * H / 4; --r) {
    int n = 0;
    for (int x = 0; x < W - 2; x += 8) n += 8 * dark.byteInked(x, r);
    if (n * 100 / (W - 3) < 30) break;
  }
  const int bottom = r > 3 * H / 4 ? r - 8 : r;

  const BitRows bits = DarkBits(pic, levels == 2 ? 1 : threshold);
  long long R, C;
  RunTotals(bits, left, right, top, bottom, dpi / 4, &R, &C, true);
  if (R * H != C * W) return C * W > R * H;
  RunTotals(bits, left, right, top, bottom, dpi / 32, &R, &C, true);
  if (R * H != C * W) return C * W > R * H;
  return false;
}

}  // namespace

bool IsAtRightAngle(const PageImage& pic, int dpi, int levels, int threshold) {
  if (!RunsSayTurned(pic, dpi, levels, threshold)) return false;
  // The runs are only a hint: a faint or blurred page breaks its stave lines
  // into short runs. A page is on its side only when its staves run down the
  // columns and not along the rows.
  std::vector<double> memo(kSkewMemoSize, -1.0);
  const auto quiet = [](int) {};
  if (SearchStaves(CountStrips(pic), dpi, memo, quiet).staves) return false;
  std::fill(memo.begin(), memo.end(), -1.0);
  return SearchStaves(CountStripsAcross(pic), dpi, memo, quiet).staves;
}

// ---- quarter and half turns -------------------------------------------------

namespace {

bool Turn(PageImage& pic, bool clockwise) {
  if (pic.empty() || pic.bpp() != 1) return false;
  const int W = pic.width(), H = pic.height();
  PageImage out;
  if (!out.Create(H, W, 1, pic.name().c_str())) {
    Msgs_Report(0, 446);
    return false;
  }
  OpenProgressDialog(539, true, false);
  for (int i = 0; i < W; ++i) {
    if (i % 64 == 0) UpdateProgressDialog(100 * i / W);
    uint8_t* dst = out.row(i);
    for (int k = 0; k < H; ++k) {
      // Anticlockwise the source's right edge becomes the top; clockwise its left.
      const bool ink = clockwise ? IsInk(pic.row(H - 1 - k), i) : IsInk(pic.row(k), W - 1 - i);
      if (ink) SetInk(dst, k);
    }
  }
  pic.Swap(out);
  return true;
}

}  // namespace

bool Rotate90(PageImage& picture) { return Turn(picture, false); }
bool Rotate90CW(PageImage& picture) { return Turn(picture, true); }

bool Rotate90(ScanPage& page) {
  if (!Rotate90(page.image)) return false;
  ReadBackSize(page, page.image);
  return true;
}
bool Rotate90CW(ScanPage& page) {
  if (!Rotate90CW(page.image)) return false;
  ReadBackSize(page, page.image);
  return true;
}

bool AutoRotate90(ScanPage& page) {
  if (!IsAtRightAngle(page.image, page.dpi, 2, 1)) return false;
  return Rotate90(page);
}

uint8_t reverseEndian(uint8_t b) {
  b = uint8_t((b & 0xF0) >> 4 | (b & 0x0F) << 4);
  b = uint8_t((b & 0xCC) >> 2 | (b & 0x33) << 2);
  b = uint8_t((b & 0xAA) >> 1 | (b & 0x55) << 1);
  return b;
}

void UpsideDown(ScanPage& page) {
  PageImage& pic = page.image;
  if (pic.empty() || pic.bpp() != 1) return;
  const int W = pic.width(), H = pic.height(), B = pic.rowBytes();
  OpenProgressDialog(533, true, false);
  // Pixels are mirrored one by one, so a width that is not a multiple of 8
  // turns in place instead of moving into the row padding.
  std::vector<uint8_t> a(static_cast<size_t>(B)), b(static_cast<size_t>(B));
  auto mirror = [W, B](const uint8_t* from, uint8_t* to) {
    std::fill(to, to + B, 0);
    for (int x = 0; x < W; ++x)
      if (IsInk(from, x)) SetInk(to, W - 1 - x);
  };
  const int half = H / 2;
  for (int r = 0; r < (H + 1) / 2; ++r) {
    if (r % 64 == 0) UpdateProgressDialog(half ? 100 * r / half : 0);
    uint8_t* top = pic.row(r);
    uint8_t* bot = pic.row(H - 1 - r);
    mirror(top, a.data());
    mirror(bot, b.data());
    std::copy(a.begin(), a.end(), bot);
    if (bot != top) std::copy(b.begin(), b.end(), top);
  }
  ReadBackSize(page, pic);
}

}  // namespace imageinput
