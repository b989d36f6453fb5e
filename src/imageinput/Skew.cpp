// Skew search, rotation, the right-angle test and quarter and half turns.
//
//   SkewOfPicture   coarse-to-fine search (40 angles 0.4 degrees apart, then
//                   steps of 0.2, 0.1 and 0.05) of the angle at which the
//                   projections of neighbouring lines differ most
//   RotateInto      bilinear rotation into a 1-bit picture that holds the
//                   whole source
//   IsAtRightAngle  long dark runs, vertical against horizontal
//   Rotate90/CW, UpsideDown  exact turns
//
// Angles are in degrees, y down: a line falling to the right by tan l
// pixels a pixel has angle l.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <new>

#include "app/Msgs.h"
#include "imageinput/Preprocess.h"
#include "imageinput/Progress.h"

namespace imageinput {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kMemoZero = 3648;

int MemoIndex(double l) { return int(l * 20 + kMemoZero); }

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

bool RunsSayTurned(const PageImage& pic, int dpi, int levels, int threshold);

// Dark-pixel counts of a page in vertical strips 16 pixels wide, row by row.
// The projection of the page along a line of slope t is the sum of the
// strips, each shifted by its distance from the centre times t, so a trial
// angle costs one pass over strips x rows instead of one over the pixels,
// and every pixel of the page takes part.
struct StripCounts {
  static constexpr int kStrip = 16;
  int n = 0, rows = 0, width = 0;
  int unit = 1;  // the count of one ink pixel
  std::vector<uint16_t> c;  // c[k * rows + y]
  const uint16_t* strip(int k) const { return c.data() + size_t(k) * size_t(rows); }
  bool anyDark = false;
};

// How dark each grey level is, 0 (paper) to 255 (ink): levels are measured
// from the page's paper (its most common level) down to its ink (the level
// that 1 % of the page is darker than), so that a faint page or one on grey
// paper counts like a clean one. The page's grey levels, not a threshold, are
// used: on a blurred or faint page thin stave lines are lighter than any
// threshold that keeps the notes.
void DarknessOf(const PageImage& pic, uint8_t lut[256]) {
  long hist[256] = {0};
  long n = 0;
  for (int y = 0; y < pic.height(); y += 4) {
    const uint8_t* row = pic.row(y);
    for (int x = 0; x < pic.width(); x += 4, ++n) ++hist[row[x]];
  }
  int paper = 255;
  for (int v = 0; v < 256; ++v)
    if (hist[v] > hist[paper]) paper = v;
  int ink = 0;
  for (long seen = 0; ink < paper; ++ink) {
    seen += hist[ink];
    if (seen * 100 >= n) break;
  }
  const int range = Max(1, paper - ink);
  for (int v = 0; v < 256; ++v) {
    const int d = (paper - v) * 255 / range;
    lut[v] = uint8_t(d < 0 ? 0 : d > 255 ? 255 : d);
  }
}

StripCounts CountStrips(const PageImage& pic) {
  StripCounts s;
  const int W = pic.width(), H = pic.height();
  s.width = W;
  s.rows = H;
  s.unit = pic.bpp() == 1 ? 1 : 255;
  s.n = (W + StripCounts::kStrip - 1) / StripCounts::kStrip;
  s.c.assign(size_t(s.n) * size_t(H), 0);
  std::vector<uint16_t> line(size_t(s.n));
  uint8_t lut[256];
  if (pic.bpp() == 8) DarknessOf(pic, lut);
  uint32_t total = 0;
  for (int y = 0; y < H; ++y) {
    const uint8_t* row = pic.row(y);
    if (pic.bpp() == 1) {
      // Padding bits are 0, and rows are padded to whole 32-bit words.
      for (int k = 0; k < s.n; ++k)
        line[size_t(k)] = uint16_t(__builtin_popcount(row[2 * k]) +
                                   (2 * k + 1 < pic.rowBytes() ? __builtin_popcount(row[2 * k + 1]) : 0));
    } else {
      int k = 0;
      for (int x0 = 0; x0 < W; x0 += StripCounts::kStrip, ++k) {
        const int x1 = Min(W, x0 + StripCounts::kStrip);
        unsigned n = 0;
        for (int x = x0; x < x1; ++x) n += lut[row[x]];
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

// The same counts in strips of 64 pixels and pairs of rows, for the sweep.
StripCounts Coarse(const StripCounts& f) {
  StripCounts s;
  s.width = f.width;
  s.rows = (f.rows + 1) / 2;
  s.n = (f.n + 3) / 4;
  s.c.assign(size_t(s.n) * size_t(s.rows), 0);
  for (int k = 0; k < f.n; ++k) {
    const uint16_t* src = f.strip(k);
    uint16_t* dst = s.c.data() + size_t(k / 4) * size_t(s.rows);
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
// its height at most half as thick as the spacing. A black page (no peak),
// a single line or a page of text (thick, widely spaced peaks) holds none:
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
  if (getenv("TM_SKEW_DEBUG")) { int64_t mx=0; for (auto v: L) mx = std::max<int64_t>(mx, v);
    fprintf(stderr, "bands %zu max %.2f of width\n", bands.size(), double(mx)/scale/width);
    for (auto& b : bands) { fprintf(stderr, " %.1f/%d", b.centre, b.thick); } fprintf(stderr, "\n"); }
  for (size_t b = 0; b + 4 < bands.size(); ++b) {
    double lo = 1e9, hi = 0;
    int thick = 0;
    for (size_t k = b; k < b + 4; ++k) {
      const double g = bands[k + 1].centre - bands[k].centre;
      lo = std::min(lo, g);
      hi = std::max(hi, g);
    }
    for (size_t k = b; k < b + 5; ++k) thick = Max(thick, bands[k].thick);
    if (lo >= minGap && hi <= maxGap && hi <= lo * 1.35 && thick * 4 <= lo * 3) return true;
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
    const double score = ScoreAt(coarse, 4 * StripCounts::kStrip, 2, l, false, P);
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
  if (getenv("TM_SKEW_DEBUG")) fprintf(stderr, "coarse %.2f fine %.3f thr-dark\n", a1, found.angle);
  if (Project(fine, StripCounts::kStrip, 1, std::tan(found.angle * kPi / 180), true, P))
    found.staves = HoldsStave(P, 256 * fine.unit, fine.width, dpi);
  progress(100);
  return found;
}

// A copy of the picture turned a quarter anticlockwise: a page lying on its
// side comes upright (with its skew).
PageImage TurnedCopy(const PageImage& pic) {
  PageImage out;
  if (pic.bpp() == 1) {
    if (!out.Create(pic.width(), pic.height(), 1)) return out;
    for (int y = 0; y < pic.height(); ++y)
      std::copy(pic.row(y), pic.row(y) + pic.rowBytes(), out.row(y));
    if (!Rotate90(out)) out.Free();
    return out;
  }
  const int W = pic.width(), H = pic.height();
  if (!out.Create(H, W, 8)) return out;
  // Output (column k, row i) = source (column W - 1 - i, row k).
  for (int k = 0; k < H; ++k) {
    const uint8_t* src = pic.row(k);
    for (int i = 0; i < W; ++i) out.row(i)[k] = src[W - 1 - i];
  }
  return out;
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
  auto progress = [&](int v) {
    if (showProgress) UpdateProgressDialog(v);
  };
  if (showProgress) OpenProgressDialog(537, true, false);
  progress(0);
  const SkewFound upright = SearchStaves(CountStrips(pic), dpi, memo, progress);
  if (upright.staves) return upright.angle;
  // No stave across the rows: the page may lie on its side. Without a stave
  // either way there is nothing to straighten by, and the page stays as it is.
  if (!RunsSayTurned(pic, dpi, levels, threshold)) return 0;
  const PageImage turned = TurnedCopy(pic);
  if (turned.empty()) return 0;
  std::fill(memo.begin(), memo.end(), -1.0);
  const SkewFound across = SearchStaves(CountStrips(turned), dpi, memo, progress);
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
  auto at = [&](int px, int py) -> int {
    if (px < 0 || py < 0 || px >= W || py >= H) return paper;
    return kGrey ? src.row(py)[px] : IsInk(src.row(py), px);
  };
  // Blocks of 8 x 8 source pixels that hold no ink (1-bit) or no pixel
  // below the threshold (grey): groups of 8 output pixels whose points and
  // neighbours all fall in such blocks are paper without interpolating.
  const int BW = (W + 7) / 8 + 1, BH = (H + 7) / 8 + 1;
  std::vector<uint8_t> dark(size_t(BW) * size_t(BH), 0);
  for (int y = 0; y < H; ++y) {
    const uint8_t* row = src.row(y);
    uint8_t* flags = dark.data() + size_t(y / 8) * size_t(BW);
    for (int x = 0; x < W; ++x)
      if (kGrey ? row[x] < thr8 : IsInk(row, x)) flags[x / 8] = 1;
  }
  auto plainPaper = [&](int64_t Xa, int64_t Ya, int64_t Xb, int64_t Yb) {
    const int64_t xlo = std::min(Xa, Xb) >> 16, xhi = (std::max(Xa, Xb) >> 16) + 1;
    const int64_t ylo = std::min(Ya, Yb) >> 16, yhi = (std::max(Ya, Yb) >> 16) + 1;
    const int bx0 = int(std::max<int64_t>(0, xlo) / 8), bx1 = int(std::min<int64_t>(W - 1, xhi) / 8);
    const int by0 = int(std::max<int64_t>(0, ylo) / 8), by1 = int(std::min<int64_t>(H - 1, yhi) / 8);
    for (int by = by0; by <= by1; ++by)
      for (int bx = bx0; bx <= bx1; ++bx)
        if (dark[size_t(by) * size_t(BW) + size_t(bx)]) return false;
    return true;
  };
  for (int i = 0; i < H2; ++i) {
    if (i % 64 == 0) UpdateProgressDialog(100 * i / H2);
    uint8_t* dst = out.row(i);
    int64_t X = std::llround((x0 - i * s) * kOne), Y = std::llround((y0 + i * c) * kOne);
    for (int j = 0; j < W2; ++j, X += dX, Y += dY) {
      if ((j & 7) == 0 && j + 8 <= W2 && plainPaper(X, Y, X + 7 * dX, Y + 7 * dY)) {
        j += 7;
        X += 7 * dX;
        Y += 7 * dY;
        continue;
      }
      if (X <= -kOne || Y <= -kOne || X >= maxX || Y >= maxY) continue;
      const int I = int(X >> 16), J = int(Y >> 16);  // floor, -1 left of or above the source
      const int fx = int((X & 0xFFFF) >> 8), fy = int((Y & 0xFFFF) >> 8);
      int p00, p10, p01, p11;
      if (I >= 0 && J >= 0 && I + 1 < W && J + 1 < H) {
        const uint8_t* r0 = src.row(J);
        const uint8_t* r1 = r0 + src.rowBytes();
        if (kGrey) {
          p00 = r0[I]; p10 = r0[I + 1]; p01 = r1[I]; p11 = r1[I + 1];
          // Most points lie on plain paper or plain ink: no weights needed.
          const int lo = std::min(std::min(p00, p10), std::min(p01, p11));
          if (lo >= thr8) continue;
          const int hi = std::max(std::max(p00, p10), std::max(p01, p11));
          if (hi < thr8) {
            SetInk(dst, j);
            continue;
          }
        } else {
          p00 = IsInk(r0, I); p10 = IsInk(r0, I + 1); p01 = IsInk(r1, I); p11 = IsInk(r1, I + 1);
          const int n = p00 + p10 + p01 + p11;
          if (n == 0) continue;
          if (n == 4) {
            SetInk(dst, j);
            continue;
          }
        }
      } else {
        p00 = at(I, J); p10 = at(I + 1, J); p01 = at(I, J + 1); p11 = at(I + 1, J + 1);
      }
      const int64_t v = int64_t(p00 * (256 - fx) + p10 * fx) * (256 - fy) +
                        int64_t(p01 * (256 - fx) + p11 * fx) * fy;
      if (kGrey ? v < limit : v >= limit) SetInk(dst, j);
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

// Dark (1) or light (0) for every pixel of row y; all light outside the picture.
// Raw pointers: this runs over every pixel of the page several times a page.
void DarkRow(const DarkTest& dark, int y, std::vector<uint8_t>& out) {
  const PageImage& pic = dark.pic;
  const int W = pic.width();
  uint8_t* o = out.data();
  if (y < 0 || y >= pic.height()) {
    std::fill(o, o + W, uint8_t(0));
    return;
  }
  const uint8_t* row = pic.row(y);
  if (pic.bpp() == 1) {
    for (int x = 0; x < W; ++x) o[x] = (row[x >> 3] >> (x & 7)) & 1;
  } else {
    const int t = dark.threshold;
    for (int x = 0; x < W; ++x) o[x] = row[x] < t;
  }
}

// Sums of the lengths of dark runs of at least d along every 4th row (R) and
// every 4th column (C) between the margins: a position is dark when it or a
// neighbour across the run is dark. One sweep down the rows does both.
void RunTotals(const DarkTest& dark, int left, int right, int top, int bottom, int d, long long* R,
               long long* C, bool showProgress) {
  *R = *C = 0;
  if (right <= left || bottom <= top) return;
  const int W = dark.pic.width();
  const size_t n = static_cast<size_t>(W);
  std::vector<uint8_t> above(n), here(n), below(n);
  DarkRow(dark, top - 1, above);
  DarkRow(dark, top, here);
  std::vector<int> runs(size_t((right - left + 3) / 4), 0);
  const int span = bottom - top;
  for (int y = top; y < bottom; ++y) {
    if (showProgress && (y - top) % 64 == 0) UpdateProgressDialog(100 * (y - top) / span);
    DarkRow(dark, y + 1, below);
    const uint8_t *a = above.data(), *h = here.data(), *b = below.data();
    if ((y - top) % 4 == 0) {
      int run = 0;
      for (int x = left; x < right; ++x) {
        if (a[x] | h[x] | b[x]) {
          ++run;
        } else {
          if (run >= d) *R += run;
          run = 0;
        }
      }
      if (run >= d) *R += run;
    }
    int* r = runs.data();
    const size_t nRuns = runs.size();
    for (size_t k = 0; k < nRuns; ++k) {
      const int x = left + int(k) * 4;
      const bool on = h[x] || (x > 0 && h[x - 1]) || (x + 1 < W && h[x + 1]);
      if (on) {
        ++r[k];
      } else {
        if (r[k] >= d) *C += r[k];
        r[k] = 0;
      }
    }
    above.swap(here);
    here.swap(below);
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

  long long R, C;
  RunTotals(dark, left, right, top, bottom, dpi / 4, &R, &C, true);
  if (R * H != C * W) return C * W > R * H;
  RunTotals(dark, left, right, top, bottom, dpi / 32, &R, &C, true);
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
  const PageImage turned = TurnedCopy(pic);
  if (turned.empty()) return false;
  std::fill(memo.begin(), memo.end(), -1.0);
  return SearchStaves(CountStrips(turned), dpi, memo, quiet).staves;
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
