/*
 * Fits a roughly placed stave to the ink of a page image and measures its line thickness, slope,
 * line count and kind. SnapEditedStave hands the stored values of one stave to LockStaveAndAnalyse
 * and stores what comes back. Position and curvature are judged by sampling: StaveQuality scores a
 * row along the curve from GetStaveY3, StaveQualityV a column between the outer lines, both in per
 * cent. Rows and ends are fitted first, because thickness, line count and line table are all taken
 * from the fitted geometry.
 */
#include "reading/StaveSnapping.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "platform/Msgs.h"
#include "platform/ReadingState.h"
#include "document/ScanIndex.h"
#include "reading/StaveGeometry.h"

namespace {

int Popcount(unsigned char b) { return __builtin_popcount(b); }

// Pixel x is bit x & 7 of its byte, lowest bit first. Nothing is checked here, so callers must
// keep r and x inside the image.
bool Inked(const char* bits, int rowbytes, int r, int x) {
  return (static_cast<unsigned char>(bits[long(r) * rowbytes + (x >> 3)]) >> (x & 7)) & 1;
}

// The curve walk's step: coarse where the curve is flat.
int CurveStep(int x1, int x2, int xm, int y1, int ym, int y2) {
  // Each half gives its columns per row of rise; a level half uses half the width instead, which
  // avoids a division by zero. The steeper half decides: 500 columns and 10 rows on each side give
  // r = 50 and a step of 12. The answer is never below 4, so it can be divided by.
  const int a = ym != y1 ? std::abs((xm - x1) / (ym - y1)) : (x2 - x1) / 2;
  const int b = y2 != ym ? std::abs((x2 - xm) / (y2 - ym)) : (x2 - x1) / 2;
  const int r = std::min(a, b);
  return r > 15 ? r / 4 : 4;
}

// Twice the mean, made even, halved: the mean rounded half up.
int HalfMean(long sum, long count) {
  if (count <= 0) return 0;
  // A sum of 7 over 2 runs gives q = 7, then 8, and the answer 4; 10 over 3 gives q = 6 and the
  // answer 3.
  long q = 2 * sum / count;
  if (q & 1) ++q;
  return int(q / 2);
}

}  // namespace

// Walks a cubic curve from (x1, y1) to (x2, y2), bent towards ym, and stops at the first step that
// reaches column x. The answer is that step's row relative to y1, plus one, so callers add it to
// the row of whichever line they are testing.
int GetStaveY3(int x1, int x2, int xm, int y1, int ym, int y2, int x) {
  double c1 = std::trunc(x1 / 2.0 + xm / 2.0);
  if (c1 < x1 + 1) c1 = x1 + 1;
  double c2 = std::trunc(xm / 2.0 + x2 / 2.0);
  if (c2 > x2 - 1) c2 = x2 - 1;
  // Both inner control points lie a third further from the mean end row than ym, which brings the
  // middle of the curve close to ym. With end rows 100 and ym 113, H is 117 and the row at t = 0.5
  // is 112.75.
  const double H = ym + std::trunc((ym - (y1 + y2) / 2) * 0.333333);
  const int step = CurveStep(x1, x2, xm, y1, ym, y2);
  // A stave narrower than the step would divide by zero: one step then.
  const int segments = (x2 - x1) / step;
  const double inc = segments > 0 ? 1.0 / segments : 1.0;
  int yv = y1;
  // The slack above 1 lets the end point be evaluated even when the summed steps have drifted
  // slightly past it.
  for (double t = inc; t <= 1.01; t += inc) {
    const double u = 1 - t;
    const int xv = int(u * u * u * x1 + 3 * t * u * u * c1 + 3 * t * t * u * c2 + t * t * t * x2);
    yv = int(u * u * u * y1 + 3 * t * u * u * H + 3 * t * t * u * H + t * t * t * y2);
    if (xv >= x) break;
  }
  return yv - y1 + 1;
}

// Per cent of samples, one every 64 columns, whose byte on the curve holds at least four ink
// pixels. `row` shifts the whole curve, while y1, ym and y2 only shape it. Samples off the image
// are not counted, so a stave partly outside is judged by the rest; with no samples the answer is
// 0. A width of 1000 gives 16 samples.
int StaveQuality(const char* bits, int rowbytes, short row, short x1, short x2, short y1, short xm, short ym,
                 short y2, const readscanattr* page) {
  const PageBits img = PageBitsOf(page);
  if (!bits || !img.bits) return 0;
  long samples = 0, dark = 0;
  for (int c = x1; c < x2; c += 64) {
    if (c < 0 || c >= img.width) continue;
    const int r = row + GetStaveY3(x1, x2, xm, y1, ym, y2, c);
    if (r < 0 || r > img.height - 2) continue;
    ++samples;
    if (Popcount(static_cast<unsigned char>(bits[long(r) * rowbytes + (c >> 3)])) >= 4) ++dark;
  }
  return samples ? int(dark * 100 / samples) : 0;
}

// Per cent of ink in column x, on every second row from the top line down over the height bottom -
// y1, shifted by the curve's offset at x. A barline scores high, bare stave lines low and paper 0;
// a column outside the image also answers 0.
int StaveQualityV(const char* bits, int rowbytes, short x, short x1, short x2, short y1, short bottom, short xm,
                  short ym, short y2, const readscanattr* page) {
  const PageBits img = PageBitsOf(page);
  if (!bits || !img.bits || x < 0 || x >= img.width - 1) return 0;
  const int g = GetStaveY3(x1, x2, xm, y1, ym, y2, x);
  long samples = 0, black = 0;
  for (int k = 0; k < bottom - y1; k += 2) {
    const int r = y1 + g + k;
    if (r < 0 || r > img.height - 2) continue;
    ++samples;
    if (Inked(bits, rowbytes, r, x)) ++black;
  }
  return samples ? int(black * 100 / samples) : 0;
}

bool LockStaveAndAnalyse(short* pxst, short* pxen, short* py1, short* py2, short* pxmid, short* pymid,
                         short* pyend, short* pnlines, short* pthick, short* pslope, short* pkind, int s,
                         bool countLines, readscanattr* page, SnapTrace* trace) {
  SnapTrace local;
  SnapTrace& tr = trace ? *trace : local;
  tr = SnapTrace{};
  const PageBits img = PageBitsOf(page);
  const int D = page ? page->dpi : 0;
  if (!img.bits || D <= 0) return false;
  // The work is done on copies that are written back only at the end, so a false answer leaves the
  // caller's values as they were.
  int xst = *pxst, xen = *pxen, y1 = *py1, y2 = *py2, xmid = *pxmid, ymid = *pymid, yend = *pyend;
  int nlines = *pnlines, thick = *pthick, slope = *pslope, kind = *pkind;
  // The curve model needs at least one step of width.
  if ((xen - xst) / CurveStep(xst, xen, xmid, y1, ymid, yend) <= 0) return false;

  const char* bits = reinterpret_cast<const char*>(img.bits);
  const int rb = img.rowBytes;
  const int height = img.height, width = img.width;
  const int st = std::max(1, D / 200);  // search step
  const int w = D / 50;                 // window

  // The curve's ends are captured by reference, so each score uses the geometry as fitted so far.
  // The bottom line is scored with the same curve as the top one, only on another row.
  auto Q = [&](int row, int xm, int ym) {
    return StaveQuality(bits, rb, short(row), short(xst), short(xen), short(y1), short(xm), short(ym),
                        short(yend), page);
  };
  auto top = [&] { return Q(y1, xmid, ymid); };
  auto bottom = [&] { return Q(y2, xmid, ymid); };
  auto QV = [&](int x) {
    return StaveQualityV(bits, rb, short(x), short(xst), short(xen), short(y1), short(y2), short(xmid),
                         short(ymid), short(yend), page);
  };

  // 1. A four-line stave may be a five-line one with a line not traced.
  if (nlines == 4) {
    // Three gaps separate four lines, so five need one gap more. With y1 = 300 and y2 = 360, sp is
    // 20 and h is 80: the first candidate spans 300 to 380 (line missing below), the second 280 to
    // 360 (line missing above).
    const double sp = (y2 - y1) / 3.0;
    const int h = (y2 - y1) + int(sp);
    int best = -1, bestSum = -1;
    bool done = false;
    for (int cand = 0; cand < 2 && !done; ++cand) {
      const int t = cand == 0 ? y1 : y1 - int(sp);
      if (t < w || t + h > height - w) continue;
      for (int u = -(D / 100); u <= D / 100 && !done; u += st)
        for (int v = -(D / 100); v <= D / 100 && !done; v += st) {
          const int a = Q(t + u, xmid, ymid), b = Q(t + h + v, xmid, ymid);
          // Both outer rows must show ink. A pair over 60 settles the matter at once; otherwise
          // the best sum wins among pairs over 40.
          if (a > 40 && b > 40 && a + b > bestSum) bestSum = a + b, best = cand;
          if (a > 60 && b > 60) best = cand, done = true;
        }
    }
    if (best >= 0) {
      const int up = int(best * sp);
      y1 -= up, ymid -= up, yend -= up;
      y2 = y1 + h;
      nlines = 5;
    }
  }

  // 2. Fitting.
  auto topSearch = [&] {
    // A top line already at 80 is left alone. Otherwise the rows within 2 * st are tried downwards
    // from the highest, and the first over 70 ends the search. y1, ymid and yend then move
    // together, so the curve keeps its shape.
    int score = top();
    if (score >= 80) return false;
    ++tr.rowSearches;
    int choice = y1;
    for (int r = y1 - 2 * st; r <= y1 + 2 * st; ++r) {
      const int q = Q(r, xmid, ymid);
      if (q > score && q > 60) {
        score = q, choice = r;
        if (q > 70) break;
      }
    }
    if (choice == y1) return false;
    const int d = choice - y1;
    y1 += d, ymid += d, yend += d;
    return true;
  };
  auto limits = [&] {
    if (y1 > height - 1) y1 = height - 1;
    if (y2 > y1 + D) y2 = y1 + D;
    if (y2 < y1) y2 = y1;
  };
  // Tries middle points at several columns, with rows going from y1 upwards and then from just
  // below y1 downwards. Outer lines must both score above `floor`, so a bend that suits only one
  // of them is refused.
  auto midSearch = [&](int from, int to, int stepX, int reach, int floor) {
    ++tr.rowSearches;
    int best = top();
    int bx = xmid, by = ymid;
    // A very narrow stave makes W / 5 zero, and the loop below would then never advance.
    if (stepX <= 0) return false;
    for (int xm = from; xm <= to; xm += stepX) {
      for (int k = 0; k <= 2 * reach; ++k) {
        const int ym = k <= reach ? y1 - k : y1 + (k - reach);
        const int a = Q(y1, xm, ym), b = Q(y2, xm, ym);
        if (a > floor && b > floor && a + b > best) best = a + b, bx = xm, by = ym;
      }
    }
    if (bx == xmid && by == ymid) return false;
    xmid = bx, ymid = by;
    return true;
  };
  for (int pass = 0; pass < 2; ++pass) {
    ++tr.passes;
    bool moved = false;
    const int W = xen - xst;
    // Staves under eight inches get the full search of top, bend and bottom. Wider ones only have
    // their bend looked for, and only when the top line scores 49 or less.
    if (W < 8 * D) {
      moved |= topSearch();
      limits();
      if (top() <= 79) moved |= midSearch(xst + W / 5, xen - W / 5, W / 5, 4 * st, 60);
      // A new bend changes the curve under every row, so the top line is tried again before the
      // bottom is fitted against it.
      moved |= topSearch();
      limits();
      int score = bottom();
      if (score < 80) {
        ++tr.rowSearches;
        int choice = y2;
        for (int r = y2 + 2 * st; r >= y2 - 2 * st; --r) {
          if (r < y1 || r > y1 + D) continue;
          const int q = Q(r, xmid, ymid);
          if (q > score && q > 60) {
            score = q, choice = r;
            if (q > 70) break;
          }
        }
        if (choice != y2) y2 = choice, moved = true;
      }
    } else if (top() <= 49) {
      moved |= midSearch(xst + W / 3, xen - W / 3, W / 6, 2 * st, 40);
    }

    // Left end: a barline or bracket where the stave starts, paper before it.
    {
      int cand = INT_MIN;
      bool keep = false;
      for (int i = xst + D / 4; i >= xst - D / 4; --i) {
        const int q = QV(i);
        // From xst rightwards a column must be nearly solid ink; left of it, nearly bare paper.
        // The last match, the leftmost, becomes the new start, but a column with no ink at all
        // ends the search and keeps xst as it was.
        if (i >= xst ? q > 80 : q <= 4) {
          if (q == 0) {
            keep = true;
            break;
          }
          cand = i;
        }
        if (i - D / 25 < 1) {
          cand = i;
          break;
        }
      }
      if (!keep && cand != INT_MIN) xst = cand;
    }
    // Right end: the last dark column of a final barline with paper after it.
    {
      int best = -1, bestJ = INT_MIN;
      for (int j = xen + D / 4; j >= xen - D / 4; --j) {
        // Columns past the image score 0 and would pass for the paper wanted after a barline, so j
        // stays far enough from the edge.
        if (j >= width - 2 - D / 65) continue;
        const int q = QV(j);
        if (q > 80 && (QV(j + D / 65) < 8 || QV(j + st) <= 7) && q > best) {
          best = q, bestJ = j;
          if (q > 90) break;
        }
      }
      if (bestJ != INT_MIN) xen = bestJ;
    }
    // The second pass runs only if a row or the bend moved; new ends alone do not call for one.
    if (!moved) break;
  }

  // 3. Thickness, first estimate, from the top line.
  int m = std::max(2, D / 100);
  {
    // Counts the ink within w rows of the top line in every eighth column, and sums the counts
    // above lo and up to hi. Columns that fail still count as samples, so n against samples shows
    // how typical that range is.
    auto qualify = [&](int lo, int hi, long* sum, long* n, long* samples) {
      *sum = *n = *samples = 0;
      for (int x = xst; x < xen; x += 8) {
        if (x < 0 || x >= width) continue;
        const int g = GetStaveY3(xst, xen, xmid, y1, ymid, yend, x);
        const int r0 = y1 + g - w, r1 = y1 + g + w;
        if (r0 < 0 || r1 > height) continue;
        int c = 0;
        for (int r = r0; r < r1; ++r) c += Inked(bits, rb, r, x & ~7);
        ++*samples;
        if (c > lo && c <= hi) *sum += c, ++*n;
      }
    };
    long sum = 0, n = 0, samples = 0;
    bool settled = false;
    for (; m <= D / 30; ++m) {
      qualify(m / 2, m, &sum, &n, &samples);
      // The range m / 2 to m is raised until two thirds of the columns fall in it. With no usable
      // column this holds at once, and the thickness becomes 1.
      if (3 * n >= 2 * samples) {
        settled = true;
        break;
      }
    }
    if (!settled) {
      int e = 3 * D / 100;
      if (e & 1) ++e;
      m = std::clamp(e / 2, 2, 31);
      qualify(0, m, &sum, &n, &samples);
    }
    thick = n > 0 ? std::max(1, HalfMean(sum, n)) : 1;
  }

  // 4. Slope.
  slope = xen != xst ? ((yend - y1) * 4096) / (xen - xst) : 0;

  // 5. Line count.
  if (countLines) {
    const int h = y2 - y1;
    if (h < std::max(10, D / 40)) {
      nlines = 1;
    } else {
      auto bestAt = [&](int row) {
        int b = 0;
        for (int r = row - st; r <= row + st; ++r) b = std::max(b, Q(r, xmid, ymid));
        return b;
      };
      int winner = 5, winScore = 0;
      const int last3 = h > D / 4 ? 3 : 2;
      for (int n = 2; n <= last3; ++n) {
        int least = INT_MAX;
        for (int k = 0; k < n; ++k) least = std::min(least, bestAt(y1 + int(double(h) / (n - 1) * k)));
        // A five-line stave also has ink where two or three lines would lie, so these counts are
        // marked down. With every real line at 90, two lines score 63, three 76 and five 90.
        const int score = least * (n == 2 ? 70 : 85) / 100;
        if (score > winScore) winScore = score, winner = n;
      }
      for (int n = 4; n <= 6; ++n) {
        int sum = 0;
        // Only the inner rows are averaged, since the outer ones are common to every count and
        // would tell nothing apart.
        for (int k = 1; k <= n - 2; ++k) sum += bestAt(y1 + int(double(h) / (n - 1) * k));
        const int score = sum / (n - 2);
        if (score > winScore) winScore = score, winner = n;
      }
      nlines = std::min(winner, 6);
    }
  }

  // 6. Kind.
  if (nlines == 4) nlines = 5, kind = 0;
  else if (nlines == 6) kind = 1;
  else if (nlines >= 5) kind = 0;
  else kind = 2;

  // 7. Line table, and the rows read back from it half an inch in.
  stave rec{};
  auto fill = [&] {
    rec.xst = int16_t(xst), rec.xen = int16_t(xen), rec.y1 = int16_t(y1), rec.y2 = int16_t(y2);
    rec.nlines = int16_t(nlines), rec.thick = int16_t(thick), rec.slope = int16_t(slope);
    rec.xmid = int16_t(xmid), rec.ymid = int16_t(ymid), rec.yend = int16_t(yend), rec.kind = uint16_t(kind);
    rec.splitxen = rec.splitxst = -1;
    if (s >= 0 && s < kMaxPageStaves) page->hasLineTable[s] = 0;
    CreateStaveYData(&rec, s, page);
  };
  fill();
  {
    // The offsets belong to the y1 the table was made with, so `base` keeps it. Once y1 changes
    // the table must be filled again, or later rows would be off by the difference.
    const int base = y1;
    const int ny2 = base + GetStaveYL2(&rec, s, nlines - 1, xst + D / 2, page);
    const int nymid = base + GetStaveYL2(&rec, s, 0, xmid, page);
    const int nyend = base + GetStaveYL2(&rec, s, 0, xen - D / 2, page);
    const int ny1 = base + GetStaveYL2(&rec, s, 0, xst + D / 2, page);
    y1 = ny1, y2 = ny2, ymid = nymid, yend = nyend;
  }
  fill();

  // 8. Thickness, final: the commonest run over each third of every line.
  if (nlines > 1) m = std::min(m, 2 * ((y2 - y1) / (nlines - 1)) / 5);
  m = std::min(m, 31);
  {
    const int W = xen - xst;
    int result = 0;
    for (int third = 0; third < 3; ++third) {
      int hist[32] = {};
      const int a = xst + third * W / 3, b = xst + (third + 1) * W / 3;
      for (int line = 0; line < nlines; ++line)
        for (int x = a; x < b; x += 8) {
          if (x < 0 || x >= width) continue;
          const int row = y1 + GetStaveYL2(&rec, s, line, x, page);
          const int r0 = std::max(0, row - thick - thick / 2);
          const int r1 = std::min(height - 1, row + thick + thick / 2);
          int c = 0;
          for (int r = r0; r <= r1; ++r) c += Inked(bits, rb, r, x & ~7);
          if (c >= 1 && c <= m) ++hist[c];
        }
      int mode = 0;
      for (int c = 1; c < 32; ++c)
        if (hist[c] > hist[mode] || (mode == 0 && hist[c] > 0)) mode = c;
      // Equal counts go to the thinner run within a third, but the largest of the three modes is
      // kept: 3, 3 and 4 give 4.
      result = std::max(result, mode);
    }
    if (result > 0) thick = result;  // no counts: keep the estimate
  }

  tr.topScore = top();
  tr.bottomScore = bottom();
  *pxst = short(xst), *pxen = short(xen), *py1 = short(y1), *py2 = short(y2);
  *pxmid = short(xmid), *pymid = short(ymid), *pyend = short(yend);
  *pnlines = short(nlines), *pthick = short(thick), *pslope = short(slope), *pkind = short(kind);
  return true;
}

bool SnapEditedStave(int s, bool countLines, SnapTrace* trace) {
  // A stave must not change under the reading thread while it works on this same page.
  if (ReadingThread.load() != 0 && ReadingPage == currScan) {
    Msgs_Report(0, kMsgStavesOfPageBeingRead);
    return false;
  }
  if (s < 0 || s >= openScan.nStaves || s >= kMaxPageStaves) return false;
  StaveData& d = openScan.staves[s];
  short xst = d.left, xen = d.right, y1 = d.top, y2 = d.bottom, xmid = d.midX, ymid = d.midTop;
  short yend = d.rightTop, nlines = d.lines, thick = d.thickness, slope = d.spare, kind = d.kind;
  // The flag is cleared even if the fit then fails, so the stave is left marked as having no line
  // table.
  openScan.hasLineTable[s] = 0;
  const bool ok = LockStaveAndAnalyse(&xst, &xen, &y1, &y2, &xmid, &ymid, &yend, &nlines, &thick, &slope, &kind,
                                      s, countLines, &openScan, trace);
  // After a failed fit these are still the values read above, so storing them changes nothing.
  d.left = xst, d.right = xen, d.top = y1, d.bottom = y2, d.midX = xmid, d.midTop = ymid;
  d.rightTop = yend, d.lines = nlines, d.thickness = thick, d.spare = slope, d.kind = kind;
  return ok;
}
