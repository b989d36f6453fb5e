/*
 * Turns stave records into rows of the page image, so that callers can ask where a line, space or
 * outlying position lies at a column. Queries end in GetStaveYL2, which has CreateStaveYData trace
 * the lines in the image when a stave has no table yet, and then reads the table. Tables hold
 * offsets from the stave's y1; the two position functions add y1 themselves and use the shared
 * spacing rule beyond the lines. The other functions set tolerances and thresholds or walk the
 * systems.
 */
#include "reading/StaveGeometry.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "document/PageData.h"
#include "document/ScanIndex.h"
#include "platform/ReadingState.h"
#include "platform/Sprite.h"

namespace {

struct Lent {
  const readscanattr* page = nullptr;
  PageBits bits;
};
// Holds up to four lent views; a null page marks a free slot, and SetPageBits changes nothing when
// a further page finds none.
Lent g_lent[4];

bool NoPageImage() { return ReadingThread.load() == 0 && currScan == -1; }

// The line-table sample of column x: floor(1024 (x - xst) / (xen - xst))
// within the table, worked out in whole numbers. The last answer is kept,
// as the callers ask for several lines at one column in turn.
int LineTableColumn(const stave& st, int x) {
  if (st.xen == st.xst) return 0;
  // The sample depends on x, xst and xen alone, so these form the whole key; thread_local keeps
  // threads from mixing their answers, and -1 marks an empty cache.
  thread_local int lastStart = 0, lastEnd = 0, lastX = 0, lastK = -1;
  if (lastK >= 0 && x == lastX && st.xst == lastStart && st.xen == lastEnd) return lastK;
  int64_t a = 1024 * (int64_t(x) - st.xst), b = int64_t(st.xen) - st.xst;
  if (b < 0) a = -a, b = -b;
  int64_t q;
  if (a >= 0) q = a <= INT32_MAX && b <= INT32_MAX ? int32_t(a) / int32_t(b) : a / b;
  else q = -((-a + b - 1) / b);
  // Columns outside the stave take the nearest end sample. With xst 100 and xen 2148, column 612
  // gives 1024 * 512 / 2048 = 256.
  const int k = q < 0 ? 0 : q > kLineTableSamples - 1 ? kLineTableSamples - 1 : int(q);
  lastStart = st.xst;
  lastEnd = st.xen;
  lastX = x;
  lastK = k;
  return k;
}

int EvenUp(int v) { return (v & 1) ? v + 1 : v; }

int Spacing(const stave& st) { return st.y2 - st.y1; }

}  // namespace

void SetPageBits(const readscanattr* page, const PageBits& bits) {
  Lent* spare = nullptr;
  for (Lent& l : g_lent) {
    if (l.page == page) {
      spare = &l;
      break;
    }
    if (!spare && l.page == nullptr) spare = &l;
  }
  if (!spare) return;
  if (bits.bits == nullptr) {
    *spare = Lent{};
  } else {
    spare->page = page;
    spare->bits = bits;
  }
}

PageBits PageBitsOf(const readscanattr* page) {
  for (const Lent& l : g_lent)
    if (l.page == page && page) return l.bits;
  PageBits out;
  ScanImage* image = ScanImageOf(page);
  if (!image || !image->image) return out;
  sprite_header* h = Sprite_Header(image->image);
  if (h->mode != SPRITE_MODE_1BPP) return out;
  out.bits = Sprite_Image(image->image);
  out.rowBytes = (h->width + 1) * 4;
  out.width = (h->width + 1) * 32 - h->padbits;
  out.height = h->height + 1;
  return out;
}

int Accuracy = 4;

void setSlightShift(const stave* staves, int s, int dpi, StaveContext* ctx) {
  const stave& st = staves[s];
  const unsigned h = unsigned(st.y2 - st.y1);
  int f = 0;
  if (st.kind == 0 || (st.kind == 1 && st.nlines == 4)) f = 4;
  else if (st.kind == 1 && st.nlines == 6) f = 3;
  if (f != 0) {
    // About f percent of the height, at least 1. A height of 80 with f = 4 gives 320 / 50 = 6, so
    // 3; the small shift takes 320 / 100 = 3, evened to 4, so 2.
    const int v = EvenUp(int(f * h / 50));
    ctx->SlightShift = v / 2 > 1 ? v / 2 : 1;
    ctx->flSlightShift = float(h) * float(f) / 100.0f;
    const int w = EvenUp(int(f * h / 100));
    ctx->smSlightShift = w / 2 > 1 ? w / 2 : 1;
  } else if (st.kind == 2) {
    const int v = EvenUp(dpi / 100);
    ctx->SlightShift = v / 2 > 1 ? v / 2 : 1;
    ctx->flSlightShift = float(dpi) / 100.0f;
    const int w = EvenUp(dpi / 200);
    ctx->smSlightShift = w / 2 > 1 ? w / 2 : 1;
  }
}

void SetSmallStaveThresholds(const stave* staves, int count, int dpi, readscanattr* page) {
  const int D = dpi / 100 > 1 ? dpi / 100 : 1;
  for (int k = 0; k <= kMaxStaveLines; ++k) {
    int h = -1;
    for (int i = 0; i < count; ++i)
      if (staves[i].nlines == k && (h < 0 || Spacing(staves[i]) < h)) h = Spacing(staves[i]);
    if (h < 0) {
      page->smallStaveThreshold[k] = 0;
      continue;
    }
    // T parts the smallest staves from those about a third taller. At 300 dpi D is 3, so heights
    // 60 and 90 give T = 80 - 6 = 74, and the 60 falls below the threshold.
    const int T = (4 * h) / 3 - 2 * D;
    int H = -1;
    for (int i = 0; i < count; ++i)
      if (staves[i].nlines == k && Spacing(staves[i]) >= T) H = Spacing(staves[i]);
    // When no stave reaches T, the threshold goes just under the smallest: heights of 80 at 300
    // dpi give 77.
    page->smallStaveThreshold[k] = H < 0 ? h - D : (T < H - D ? T : H - D);
  }
}

// Starts from a smooth top line and even copies of it, then moves each copy to the ink found
// nearby. Implausible distances between the results bring the even copies back.
void CreateStaveYData(const stave* st, int s, readscanattr* page) {
  if (s < 0 || s >= kMaxPageStaves) return;
  int16_t(*table)[kLineTableSamples] = page->lineTables[s];
  const double w = double(st->xen - st->xst);
  const double step = w / 1024.0;

  // 1. The top line as a cubic curve through (nearly) the middle point.
  double xa = std::trunc(st->xmid / 2.0 + st->xst / 2.0);
  if (xa <= st->xst) xa = st->xst + 1;
  double xb = std::trunc(st->xmid / 2.0 + st->xen / 2.0);
  if (xb >= st->xen) xb = st->xen - 1;
  // At t = 0.5 the curve's row is (y1 + yend) / 8 + 0.75 * H, so H must overshoot ymid by a third
  // of its distance from the chord. With y1 = yend = 100 and ymid = 110, H is 113 and the middle
  // 109.75.
  const double H = st->ymid + std::trunc((st->ymid - (st->y1 + st->yend) / 2) * 0.333333);
  int k = 0, last = 0;
  for (int i = 0; k < kLineTableSamples; ++i) {
    const double t = i / 1024.0;
    if (t > 1.01) break;
    const double u = 1 - t;
    const int x = int(u * u * u * st->xst + 3 * t * u * u * xa + 3 * t * t * u * xb + t * t * t * st->xen);
    const int y = int(u * u * u * st->y1 + 3 * t * u * u * H + 3 * t * t * u * H + t * t * t * st->yend);
    // One curve point fills each sample its column has reached, so none is skipped where columns
    // advance faster than samples.
    while (k < kLineTableSamples && (step <= 0 ? true : (x - st->xst) / step >= k)) {
      last = y - st->y1;
      table[0][k++] = int16_t(last);
    }
  }
  for (; k < kLineTableSamples; ++k) table[0][k] = int16_t(last);

  // 2. Spacing.
  const int n = st->nlines < 1 ? 1 : (st->nlines > kMaxStaveLines ? kMaxStaveLines : st->nlines);
  const double K = n > 1 ? double(st->y2 - st->y1) / (n - 1) : 10.0 * st->thick;
  if (K < 1) return;

  // 3. Evenly spaced copies of the curve.
  int16_t fallback[kLineTableSamples];
  std::memcpy(fallback, table[0], sizeof fallback);
  for (int j = 1; j < n; ++j)
    for (int q = 0; q < kLineTableSamples; ++q) table[j][q] = int16_t(int(j * K) + fallback[q]);
  page->irregular[s] = 0;

  // 4. Tracing each line across the image.
  const PageBits img = PageBitsOf(page);
  const int dpi = page->dpi;
  // A third of the spacing keeps the search window clear of the neighbouring lines.
  const int vcap = int(K / 3);
  const int reach = int(2 * K);
  if (img.bits) {
    for (int j = 0; j < n; ++j) {
      int c = st->y1 + table[j][0], prevE = c, weak = 0;
      for (int q = 0; q < kLineTableSamples; ++q) {
        const int xc = st->xst + int(q * step);
        const int E = st->y1 + table[j][q];
        // The window widens with the distance already strayed, so that the expected row stays
        // within reach unless the cap below cuts it.
        int d = std::abs(c - E);
        // Below 200 dpi, dpi / 200 is no window at all, and a line that
        // drifts by a row (any slight skew) could never be followed.
        int v = d >= 2 ? d : (q == 0 ? dpi / 50 : std::max(1, dpi / 200));
        if (v > vcap) v = vcap;
        int best = -1, first = 0, lastRow = 0;
        for (int r = c - v; r <= c + v; ++r) {
          if (r < 0 || r >= img.height) continue;
          int run = 0, rowBest = 0, whites = 0;
          const uint8_t* row = img.bits + long(r) * img.rowBytes;
          for (int col = xc - reach; col <= xc + reach; col += 2) {
            if (col < 0 || col >= img.width) continue;
            if ((row[col >> 3] >> (col & 7)) & 1) {
              run += 2;
              whites = 0;
              if (run > rowBest) rowBest = run;
              // Stopping at the first run above 2 * K makes the rows of a long line tie, so that
              // first and lastRow span its thickness.
              if (rowBest > 2 * K) break;
            } else if (++whites >= 2) {
              run = 0;
            }
          }
          if (rowBest > best) {
            best = rowBest;
            first = lastRow = r;
          } else if (rowBest == best) {
            lastRow = r;
          }
        }
        if (best < K / 2) ++weak;
        // Only a long run whose tied rows lie within the line's thickness moves c to its middle;
        // otherwise c keeps its offset and follows the expected curve's slope.
        if (best > 2 * K && lastRow - first <= st->thick) {
          c = (first + lastRow + 1) / 2;
          if (first + lastRow < 0) c = (first + lastRow) / 2;
          d = std::abs(c - E);
        } else if (q >= 1) {
          c += E - prevE;
          d = std::abs(c - E);
        }
        if (d > K) c = E;
        table[j][q] = int16_t(c - st->y1);
        prevE = E;
      }
      if (weak > 48) page->irregular[s] = 1;
    }
  }

  // 5. Neighbouring lines must keep their distance.
  for (int j = 1; j < n; ++j) {
    long sum = 0;
    for (int q = 0; q < kLineTableSamples; ++q) sum += table[j][q] - table[j - 1][q];
    const int g = int(sum / kLineTableSamples);
    for (int q = 0; q < kLineTableSamples; ++q) {
      const int d = table[j][q] - table[j - 1][q];
      // With a mean distance g of 20, a distance outside 10 to 30, or outside K / 3 to 2 * K,
      // discards the tracing of the whole stave. Below 13 or above 26 the tracing stays but the
      // stave is marked irregular.
      if (d < g / 2 || d > 3 * g / 2 || d < K / 3 || d > 2 * K) {
        for (int m = 0; m < n; ++m)
          for (int p = 0; p < kLineTableSamples; ++p) table[m][p] = int16_t(int(m * K) + fallback[p]);
        page->irregular[s] = 1;
        page->hasLineTable[s] = 1;
        return;
      }
      if (d < 2 * g / 3 || d > 4 * g / 3) page->irregular[s] = 1;
    }
  }
  page->hasLineTable[s] = 1;
}

// Returns an offset from y1, not a page row. The line number is not checked against the stave, so
// callers must keep it in range.
int GetStaveYL2(const stave* st, int s, int line, int x, readscanattr* page) {
  if (NoPageImage() || s < 0 || s >= kMaxPageStaves || !page)
    return st->nlines > 1 ? int(float(line) * float(st->y2 - st->y1) / float(st->nlines - 1)) : 0;
  if (!page->hasLineTable[s]) CreateStaveYData(st, s, page);
  return page->lineTables[s][line][LineTableColumn(*st, x)];
}

int GetStaveYL(const stave* staves, int s, int line, int x, readscanattr* page) {
  return GetStaveYL2(&staves[s], s, line, x, page);
}

int GetStaveY(const stave* staves, int s, int x, readscanattr* page) {
  return GetStaveYL(staves, s, 0, x, page);
}

namespace {

// The spacing rule over any stave form; `at(i)` gives lines, height, kind
// and gap1 of stave i.
template <typename At>
double GapRule(int count, unsigned s, int threshold5, int dpi, At at) {
  int lines, height, kind;
  double gap1;
  at(int(s), &lines, &height, &kind, &gap1);
  if (kind != 2) return lines > 1 ? double(height) / (lines - 1) : double(height);
  // A kind 2 stave borrows its spacing: from the first five-line stave reaching the threshold,
  // else the first gap1 of at least 1, else the first stave of two or more lines, else dpi / 12,
  // which is 25 at 300 dpi.
  for (int i = 0; i < count; ++i) {
    at(i, &lines, &height, &kind, &gap1);
    if (lines == 5 && height >= threshold5) return height / 4.0;
  }
  for (int i = 0; i < count; ++i) {
    at(i, &lines, &height, &kind, &gap1);
    if (gap1 >= 1) return gap1;
  }
  for (int i = 0; i < count; ++i) {
    at(i, &lines, &height, &kind, &gap1);
    if (lines >= 2) return lines <= 3 ? height / 2.0 : double(height) / (lines - 1);
  }
  return double(dpi / 12);
}

}  // namespace

double calcStaveGapDbl(const stave* staves, int count, unsigned s, const readscanattr* page) {
  return GapRule(count, s, page ? page->smallStaveThreshold[5] : 0, page ? page->dpi : 0,
                 [&](int i, int* lines, int* height, int* kind, double* gap1) {
                   *lines = staves[i].nlines;
                   *height = staves[i].y2 - staves[i].y1;
                   *kind = staves[i].kind;
                   *gap1 = staves[i].gap1;
                 });
}

double calcStaveGapDbl(const StaveData* staves, int count, unsigned s) {
  return GapRule(count, s, readScan.smallStaveThreshold[5], readScan.dpi,
                 [&](int i, int* lines, int* height, int* kind, double* gap1) {
                   *lines = staves[i].lines;
                   *height = staves[i].bottom - staves[i].top;
                   *kind = staves[i].kind;
                   *gap1 = staves[i].lineGap;
                 });
}

int calcStaveGapInt(const stave* staves, int count, unsigned s, const readscanattr* page) {
  return int(calcStaveGapDbl(staves, count, s, page) + 0.5);
}

namespace {

// Halves round up for negative sums too, which occur where a line rises above y1: -3 gives -1.
int CeilMean(int a, int b) {
  const int sum = a + b;
  return sum >= 0 ? (sum + 1) / 2 : sum / 2;
}

int Quarter(int y1, int La, int Lb, int r) {
  // Exactly on a line Lb is not needed; callers pass 0, since the bottom line has no next line to
  // ask for.
  if (r == 0) return y1 + La;
  return int(y1 + (4 - r) * 0.25 * La + r * 0.25 * Lb + 0.5);
}

// Negative rows become 0, while the lower edge is applied only with no reading thread, a current
// scan and a known image.
int HoldRow(int row, const readscanattr* page) {
  if (row < 0) row = 0;
  if (ReadingThread.load() == 0 && currScan != -1) {
    const PageBits img = PageBitsOf(page);
    if (img.bits && row > img.height - 1) row = img.height - 1;
  }
  return row;
}

}  // namespace

// Position 4 is the top line, and positions count downwards by half a spacing, even ones on lines
// and odd ones between. With five lines the bottom line is 12, and h carries the count on beyond
// either end.
int GetBSStaveYL(const stave* staves, int count, int s, int x, int pos, readscanattr* page) {
  const stave& st = staves[s];
  const double h = calcStaveGapDbl(staves, count, unsigned(s), page) / 2;
  const int n = st.nlines;
  auto L = [&](int l) { return GetStaveYL(staves, s, l, x, page); };
  int row;
  if (st.kind != 2) {
    if (pos <= 3) row = st.y1 + L(0) - int((4 - pos) * h);
    else if (pos > 2 * n + 2) row = st.y1 + L(n - 1) + int((pos - 2 * n - 2) * h);
    else if (pos % 2 == 0) row = st.y1 + L((pos - 4) / 2);
    else row = st.y1 + CeilMean(L((pos - 5) / 2), L((pos - 5) / 2 + 1));
  } else {
    // Kind 2 has four positions from line to line, p = 4 being the top line and 4 * n the bottom.
    // The shift puts the top line at pos 8 for one line and 6 for two.
    const int p = n == 1 ? pos - 4 : n == 2 ? pos - 2 : pos;
    if (p <= 3) row = st.y1 + L(0) - int((4 - p) * h);
    else if (p > 4 * n) row = st.y1 + L(n - 1) + int((p - 4 * n) * h);
    else {
      const int a = (p - 4) / 4, r = (p - 4) % 4;
      row = Quarter(st.y1, L(a), r ? L(a + 1) : 0, r);
    }
  }
  return HoldRow(row, page);
}

// Works as GetBSStaveYL does, but the top line is position 11, so odd positions lie on lines, and
// one or two lines bring no shift.
int GetNHStaveYL(const stave* staves, int count, int s, int x, int pos, readscanattr* page) {
  const stave& st = staves[s];
  const double h = calcStaveGapDbl(staves, count, unsigned(s), page) / 2;
  const int n = st.nlines;
  auto L = [&](int l) { return GetStaveYL(staves, s, l, x, page); };
  int row;
  if (pos <= 10) {
    row = st.y1 + L(0) - int((11 - pos) * h);
  } else if (st.kind != 2) {
    if (pos > 2 * n + 9) row = st.y1 + L(n - 1) + int((pos - 2 * n - 9) * h);
    else if (pos % 2 == 1) row = st.y1 + L((pos - 11) / 2);
    else row = st.y1 + CeilMean(L((pos - 12) / 2), L((pos - 12) / 2 + 1));
  } else {
    if (pos > 4 * n + 7) row = st.y1 + L(n - 1) + int((pos - 4 * n - 7) * h);
    else {
      const int a = (pos - 11) / 4, r = (pos - 11) % 4;
      row = Quarter(st.y1, L(a), r ? L(a + 1) : 0, r);
    }
  }
  return HoldRow(row, page);
}

// The place counts from 0 and starts over when the group changes: groups 0, 0, 1 give 0, 1, 0.
int getStaveInSystemFromAbsoluteStave(const stave* staves, int count, unsigned n) {
  int counter = -1;
  for (int i = 0; i < count && unsigned(i) <= n; ++i) {
    if (i > 0 && staves[i].group != staves[i - 1].group) counter = 0;
    else ++counter;
  }
  return counter < 0 ? 0 : counter;
}

// This walk and the next rely on the staves of one system being adjacent in the array; ingroup
// counts from 1, k from 0.
int getStavefromGroup(const stave* staves, int count, int s, int k) {
  for (int i = s; i < count; ++i) {
    if (staves[i].group != staves[s].group) return -1;
    if (staves[i].ingroup == k + 1) return i;
  }
  return -1;
}

int numStavesinGroup(const stave* staves, int count, int first) {
  int n = 0;
  while (first + n < count && staves[first + n].group == staves[first].group) ++n;
  return n;
}
