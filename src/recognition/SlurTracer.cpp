/*
 * Finds candidate curves in one band of a 1-bit page image by following ink outward from start
 * pixels. ScanSlurBand picks a start, has TSsearch trace it leftwards and then rightwards, and
 * hands both copied results to the assembler, which can end the band. TSsearch measures the
 * start's vertical run, and TSRecSearch follows it column by column, recursing where a column
 * splits; at every fourth column RecordPoint stores the run's middle row or ends the trace. The
 * traces, the visited map and the stave are file-level state, so searches must not overlap and
 * TScopy must run before the next one.
 */
#include "recognition/SlurTracer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "document/PageRecord.h"
#include "platform/ReadingState.h"
#include "platform/Time.h"
#include "reading/StaveGeometry.h"
#include "recognition/ShapeSampling.h"

namespace {

// The traces of the current start (one direction).
int TSendys[kTraceCount][kTracePoints];
// TSnum counts the points that stand; TSlastgoodnum is the count up to the last point off a stave
// line, to which a trace running along a line is cut back.
int TSnum[kTraceCount], TSlastgoodnum[kTraceCount];
uint8_t TSthick[kTraceCount][kTracePoints], TShorz[kTraceCount][kTracePoints];
int TSstx[kTraceCount];
// Index of the newest trace: NRecs + 1 traces exist, and -1 means none.
int NRecs = -1;

// The visited map of the current band.
uint8_t* doneArea = nullptr;
int doneTop = 0, doneBottom = -1, doneRowBytes = 0;

const stave* Gstaves = nullptr;
int Gstaven = 0;

SlurClock g_clock = nullptr;
uint32_t g_work = 0;  // the counting clock's steps

uint32_t Now() { return g_clock ? g_clock() : Time_Monotonic(); }

inline bool Ink(const uint8_t* image, int width, int rowBytes, int x, int y) {
  if (x < 0 || x >= width || y < 0) return false;
  return (image[size_t(y) * size_t(rowBytes) + size_t(x >> 3)] >> (x & 7)) & 1;
}

// Rows beyond the band are clamped to its first or last row, so a cell marked at the edge stays
// inside the allocation.
uint8_t* DoneRow(int y) {
  if (y < doneTop) y = doneTop;
  if (y > doneBottom) y = doneBottom;
  return doneArea + size_t(y - doneTop) * size_t(doneRowBytes);
}

// Marks the cell of the sample (x, y), the pixels within m - 1 of it, so
// that a scan column or row between samples finds it examined too; answers
// whether the sample itself was marked before.
bool Mark(int x, int y, int m, int width) {
  if (!doneArea) return false;
  // Read first, because the loops below mark the sample too. With m = 3 a sample at (10, 20) marks
  // columns 8..12 of rows 18..22.
  const bool was = getDoneArea(x, DoneRow(y), width);
  for (int r = y - m + 1; r <= y + m - 1; ++r) {
    uint8_t* row = DoneRow(r);
    for (int c = x - m + 1; c <= x + m - 1; ++c) setDoneArea(c, row, width);
  }
  return was;
}

int Degrees(int dy, int dx) { return int(std::atan2(double(dy), double(dx)) * 180 / 3.141592654); }

// Whether the straight line from the trace's last point (4m columns back)
// to (x, mid) runs on ink: two blanks before three inks is a gap. A point's
// row is only known to a sample, so ink within m - 1 rows of the line
// counts: where two lines fuse (a hairpin's point) the run's middle may
// fall between them.
bool Joined(const uint8_t* image, int width, int rowBytes, int t, int x, int mid, int d) {
  const int n = TSnum[t], m = std::abs(d);
  if (n < 1) return true;
  const int y0 = TSendys[t][n - 1];
  const int x0 = x - 4 * d;
  int inks = 0, blanks = 0;
  for (int k = 1; k <= 4; ++k) {
    // With y0 = 100 and mid = 106 the rows tested are 101, 103, 104 and 106; one blank among the
    // four is forgiven.
    const int cx = x0 + k * d, cy = y0 + (mid - y0) * k / 4;
    bool ink = false;
    for (int r = cy - m + 1; r <= cy + m - 1 && !ink; ++r) ink = Ink(image, width, rowBytes, cx, r);
    if (ink) {
      if (++inks >= 3) return true;
    } else if (++blanks >= 2) {
      return false;
    }
  }
  return true;
}

// Point of trace t for the run top..bottom at column x. Answers false when
// the trace ends here (the count then says what it keeps).
bool RecordPoint(const uint8_t* image, int width, int rowBytes, int t, int x, int top, int bottom, int d,
                 int* lineHits, int* bend, int stTop, int stBottom) {
  const int m = std::abs(d);
  const int n = TSnum[t];
  const int mid = (top + bottom) / 2;
  if (!Joined(image, width, rowBytes, t, x, mid, d)) return false;
  const bool thick = bottom - top > 4 * m;
  // Written before the tests below but counted only at the end, so a point that fails them stays
  // outside TSnum.
  TSendys[t][n] = mid;
  TSthick[t][n] = thick ? 1 : 0;
  TShorz[t][n] = 0;
  if (n > 3) {
    // Both slopes span two points, 8m columns, with dx positive in either direction. For m = 1,
    // going 2 rows up and then 6 down gives -14 and 36 degrees, a turn of 50, which ends the trace
    // and also drops its last stored point.
    const int a1 = Degrees(mid - TSendys[t][n - 2], 8 * m);
    const int a2 = Degrees(TSendys[t][n - 2] - TSendys[t][n - 4], 8 * m);
    int turn = std::abs(a1 - a2);
    if (turn > 180) turn = 360 - turn;
    if (turn > 35) {
      TSnum[t] = n - 1;
      return false;
    }
  }
  if (n >= 2 && !thick && !TSthick[t][n - 2]) {
    // dir is 1 for more than 3m rows down over two points, 2 for up, 0 for nearly level. The first
    // non-zero one stays in bend, which all branches of a search share; after that even a level
    // stretch ends the trace.
    const int dy = mid - TSendys[t][n - 2];
    const int dir = dy > 3 * m ? 1 : (dy < -3 * m ? 2 : 0);
    if (*bend == 0) {
      *bend = dir;
    } else if (dir != *bend) {
      TSnum[t] = n - 1;
      return false;
    }
  }
  bool onLine = false;
  if (Gstaves) {
    const stave& s = Gstaves[Gstaven];
    const int N = s.thick;
    // A point clear of the stave skips the line lookup and leaves lineHits as it was; only a point
    // within this range but off the lines resets it.
    if (bottom >= stTop - N && top <= stBottom + N) {
      for (int l = 0; l < s.nlines && !onLine; ++l) {
        const int row = s.y1 + GetStaveYL(Gstaves, Gstaven, l, x, &readScan);
        if (bottom >= row - N && top <= row + N) onLine = true;
      }
      if (onLine) {
        if (n > 0 && mid == TSendys[t][n - 1]) TShorz[t][n] = 1;
        if (++*lineHits > 8) {
          TSnum[t] = TSlastgoodnum[t];
          return false;
        }
      } else {
        *lineHits = 0;
      }
    }
  }
  TSnum[t] = n + 1;
  if (!onLine) TSlastgoodnum[t] = n + 1;
  // False once the arrays are full, so the next index never passes kTracePoints - 1.
  return n + 1 <= kTracePoints - 1;
}

// x lies whole steps of d from the start, so the quotient is exact and not negative: start 100, d
// = -2 and x = 92 give 4, a sample.
bool Sampling(int x, int d) { return ((x - TSstx[0]) / d) % 4 == 0; }


}  // namespace

void SetSlurClock(SlurClock clock) { g_clock = clock; }

// As the clock given to SetSlurClock, this makes the time limit in ScanSlurBand depend on counted
// work instead of elapsed time.
uint32_t SlurWorkClock() { return g_work / kSlurWorkPerCentisecond; }

bool g_FailSlurDoneArea = false;

bool TSallocDone(int top, int bottom, int rowBytes) {
  TSfreeDone();
  if (bottom < top || rowBytes <= 0 || g_FailSlurDoneArea) return false;
  const size_t bytes = size_t(bottom - top + 1) * size_t(rowBytes);
  doneArea = static_cast<uint8_t*>(std::calloc(bytes, 1));
  if (!doneArea) return false;
  doneTop = top, doneBottom = bottom, doneRowBytes = rowBytes;
  return true;
}

void TSfreeDone() {
  std::free(doneArea);
  doneArea = nullptr;
  doneTop = 0, doneBottom = -1, doneRowBytes = 0;
}

bool TSdone(int x, int y, int width) { return doneArea && getDoneArea(x, DoneRow(y), width); }

// Keeps the pointer, so the staves must outlive the searches; null turns the stave-line tests off.
void TSsetStave(const stave* staves, int s) { Gstaves = staves, Gstaven = s; }

int TSsearch(const uint8_t* image, int width, int rowBytes, int x, int y, int d, int top0, int bottom0, int stTop,
             int stBottom) {
  const int m = std::abs(d);
  NRecs = -1;
  int doneHits = 0;
  bool first = true;
  int top = y, bottom = y;
  Mark(x, y, m, width);
  for (int r = y - m; r > top0 && Ink(image, width, rowBytes, x, r); r -= m) {
    const bool was = Mark(x, r, m, width);
    // Only one neighbour counts: the first inked sample above the start or, with none there, the
    // first below.
    if (first && was) ++doneHits;
    first = false;
    top = r;
  }
  for (int r = y + m; r < bottom0 && Ink(image, width, rowBytes, x, r); r += m) {
    const bool was = Mark(x, r, m, width);
    if (first && was) ++doneHits;
    first = false;
    bottom = r;
  }
  const bool thick = bottom - top > 5 * m;
  TSendys[0][0] = (top + bottom) / 2;
  TSthick[0][0] = thick ? 1 : 0;
  TShorz[0][0] = 0;
  TSnum[0] = TSlastgoodnum[0] = 1;
  TSstx[0] = x;
  NRecs = 0;
  int bend = 0;
  TSRecSearch(image, width, rowBytes, x + d, top, bottom, d, thick ? 1 : 0, 0, doneHits, &bend, top0, bottom0,
              stTop, stBottom);
  return 1;
}

void TSRecSearch(const uint8_t* image, int width, int rowBytes, int x, int top, int bottom, int d, int thickRuns,
                 int lineHits, int doneHits, int* bend, int top0, int bottom0, int stTop, int stBottom) {
  // The caller has just made this trace the newest; its index is fixed here because branches raise
  // NRecs.
  const int t = NRecs;
  const int m = std::abs(d);
  bool firstPixel = true;
  for (; x > 0 && x < width; x += d) {
    ++g_work;
    // Widen the run by at most three samples each way.
    const int prevTop = top, prevBottom = bottom;
    while (top > top0 + m && top >= prevTop - 2 * m && Ink(image, width, rowBytes, x, top - m)) top -= m;
    while (bottom < bottom0 - m && bottom <= prevBottom + 2 * m && Ink(image, width, rowBytes, x, bottom + m))
      bottom += m;
    // Narrow it to the ink of this column.
    while (!Ink(image, width, rowBytes, x, top)) {
      // top and bottom are a multiple of m apart, so once top rests on ink the next loop stops
      // there at the latest.
      top += m;
      if (top > bottom) return;
    }
    while (!Ink(image, width, rowBytes, x, bottom)) bottom -= m;
    Mark(x, top, m, width);
    if (bottom > top) {
      // Split the column into runs: the first is this trace's, every later
      // one a branch while there is room for one.
      int firstEnd = bottom, runStart = top;
      bool firstRun = true;
      int w = top + m;
      // Runs one sample past the bottom so that the last run is closed too. With m = 2 and ink at
      // samples 10, 12, 18 and 20, w = 14 closes 10..12, H becomes 18, and w = 22 closes 18..20.
      while (w <= bottom + m) {
        const bool was = Mark(x, w, m, width);
        if (firstPixel) {
          firstPixel = false;
          // A call adds at most one hit, but branches inherit the count. A trace over the limit
          // keeps its slot with no points.
          if (was && ++doneHits > 16) {
            TSnum[t] = TSlastgoodnum[t] = 0;
            return;
          }
        }
        if (w != bottom + m && Ink(image, width, rowBytes, x, w)) {
          w += m;
          continue;
        }
        const int end = w - m;
        int H = w + m;
        while (H <= bottom && !Ink(image, width, rowBytes, x, H)) H += m;
        if (firstRun) {
          firstRun = false;
          firstEnd = end;
        } else if (NRecs < kTraceCount - 1) {
          // The branch copies the points so far and is followed to its end before this trace moves
          // on. NRecs rises first, since TSRecSearch works on the newest trace.
          const int b = ++NRecs;
          const int n = TSnum[t];
          std::memcpy(TSendys[b], TSendys[t], sizeof(int) * size_t(n));
          std::memcpy(TSthick[b], TSthick[t], size_t(n));
          std::memcpy(TShorz[b], TShorz[t], size_t(n));
          TSnum[b] = n;
          TSlastgoodnum[b] = TSlastgoodnum[t];
          int branchHits = lineHits;
          bool keep = true;
          if (Sampling(x, d)) {
            keep = RecordPoint(image, width, rowBytes, b, x, runStart, end, d, &branchHits, bend, stTop, stBottom);
            // A full branch stays recorded, and this trace, one point short of full, ends with it.
            if (TSnum[b] > kTracePoints - 1) return;
          }
          int branchThick = 0;
          if (keep && end - runStart > 5 * m) {
            branchThick = thickRuns + 1;
            if (branchThick > 3) keep = false;
          }
          if (keep && branchHits > 8 && w >= stTop && w <= stBottom) keep = false;
          if (!keep) {
            --NRecs;
          } else {
            TSRecSearch(image, width, rowBytes, x + d, runStart, end, d, branchThick, branchHits, doneHits, bend, top0,
                        bottom0, stTop, stBottom);
          }
        }
        if (H > bottom) break;
        runStart = H;
        w = H;
      }
      // Set only now, as the loop needed the whole extent; this trace goes on with the topmost
      // run.
      bottom = firstEnd;
    }
    if (bottom - top > 5 * m) {
      // Counts consecutive columns with a tall run; the fourth ends the trace.
      if (++thickRuns > 3) return;
    } else {
      thickRuns = 0;
    }
    if (!Sampling(x, d)) continue;
    if (!RecordPoint(image, width, rowBytes, t, x, top, bottom, d, &lineHits, bend, stTop, stBottom)) return;
  }
}

void TScopy(recbuf* out) {
  out->ntraces = uint8_t(NRecs + 1);
  for (int t = 0; t <= NRecs; ++t) {
    // Only counted points are copied; entries past npoints keep what they held before.
    const int n = TSnum[t];
    out->npoints[t] = int16_t(n);
    for (int k = 0; k < n; ++k) {
      out->ys[t][k] = int16_t(TSendys[t][k]);
      out->thick[t][k] = TSthick[t][k];
      out->online[t][k] = TShorz[t][k];
    }
  }
}

BandScan ScanSlurBand(const uint8_t* image, int width, int rowBytes, const stave* staves, int s,
                      const SlurBand& band, int shift, int e, int accuracy, recbuf* left, recbuf* right,
                      const SlurAssembler& assemble) {
  if (band.bottom < band.top) return BandScan::kDone;
  if (!TSallocDone(band.top, band.bottom, rowBytes)) return BandScan::kNoMemory;
  TSsetStave(staves, s);
  const int rowStep = accuracy == 1 ? shift : e;
  const int jump = accuracy == 1 ? 8 * shift : 4 * shift;
  const stave& st = staves[s];
  const int right0 = std::min(int(st.xen), width);
  for (int R = band.top; R < band.bottom; R += rowStep) {
    if (R % 8 == 0 && MTcheck(1) == 0) {
      TSfreeDone();
      return BandScan::kStopped;
    }
    const uint8_t* row = image + size_t(R) * size_t(rowBytes);
    int S = std::max(0, int(st.xst));
    while (S < right0) {
      while (S < right0 && row[S >> 3] == 0) S = (S | 7) + 1;
      while (S < right0 && !((row[S >> 3] >> (S & 7)) & 1)) S += shift;
      if (S >= right0) break;
      if (TSdone(S, R, width)) {
        while (S < right0 && TSdone(S, R, width)) S += shift;
        // Lands one jump past the last visited sample: with shift 2 and jump 8, visited samples
        // 40, 42 and 44 lead to 52.
        S = S - shift + jump;
        continue;
      }
      const uint32_t start = Now();
      TSsearch(image, width, rowBytes, S, R, -e, band.top, band.bottom, band.staveTop, band.staveBottom);
      // Both directions use the same trace tables, so this copy must precede the second search.
      TScopy(left);
      TSsearch(image, width, rowBytes, S, R, e, band.top, band.bottom, band.staveTop, band.staveBottom);
      TScopy(right);
      // The assembler's work grows with the pairs it joins.
      for (int i = 0; i < left->ntraces; ++i)
        for (int j = 0; j < right->ntraces; ++j) g_work += uint32_t(left->npoints[i] + right->npoints[j]);
      // left and right are refilled at the next start, so the assembler must take what it needs
      // during the call.
      if (assemble(left, right, S)) {
        TSfreeDone();
        return BandScan::kDone;
      }
      if (Time_Elapsed(start, Now()) < 5) {
        S += jump;
      } else {
        // A slow start gives up the rest of its row and skips rows: with e = 2 and accuracy other
        // than 1, row 100 becomes 114 and the loop's own step makes it 116.
        R += 7 * e;
        break;
      }
    }
  }
  TSfreeDone();
  return BandScan::kDone;
}
