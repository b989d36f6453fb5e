/*
 * Erases stave lines from a copy of the page or of a band, leaving the ink of symbols that touch
 * them, and offers tools for measuring and following lines. RemoveStaveLines takes its output from
 * PrepareLineBand, then walks each line column by column, asking LineRun for the vertical run of
 * ink at the row the line tables give. A run's thickness, compared with its surroundings, decides
 * whether it is erased. The SLsearch functions follow a line sideways from a point and record what
 * they find in the shared g_lineTrace.
 */
#include "reading/StaveLineRemoval.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/Msgs.h"
#include "reading/StaveGeometry.h"

// Results add up over calls: RowFollow adds to the thickness, and LineFollow keeps extremes found
// earlier. It must be cleared before a new line if the figures are to describe that line alone.
LineTrace g_lineTrace;

namespace {

inline bool Ink(const char* bits, long rowBytes, int r, int x) {
  return (static_cast<unsigned char>(bits[r * rowBytes + (x >> 3)]) >> (x & 7)) & 1;
}
inline void Clear(char* bits, long rowBytes, int r, int x) {
  bits[r * rowBytes + (x >> 3)] = char(static_cast<unsigned char>(bits[r * rowBytes + (x >> 3)]) & ~(1u << (x & 7)));
}

// One stave line as the remover sees it: the source rows of the band, its
// first row, and where the line's ink lies at a column.
struct Band {
  const char* src;   // source row 0
  long rowBytes;
  int first;         // source row of band row 0
  int rows;          // band rows
  int width;         // columns of the image
};

// Band row of line i at column x with its vertical run; false where the
// line is absent or outside the band.
bool LineRun(const Band& b, const stave* staves, unsigned s, int i, int x, int th, int* top, int* bottom) {
  int r = staves[s].y1 + GetStaveYL(staves, int(s), i, x, &readScan) - b.first;
  // The probe below looks one row up and down, so both must lie in the band.
  if (r <= 0 || r >= b.rows - 1) return false;
  auto ink = [&](int row) { return Ink(b.src, b.rowBytes, b.first + row, x); };
  if (!ink(r)) {
    if (ink(r - 1)) --r;
    else if (ink(r + 1)) ++r;
    else return false;
  }
  int t = r, u = r;
  // Growth stops after 3 * th rows each way, which is enough to tell a symbol's tall ink from a
  // line without following it to its end.
  for (int k = 0; k < 3 * th && t - 1 >= 0 && ink(t - 1); ++k) --t;
  for (int k = 0; k < 3 * th && u + 1 < b.rows && ink(u + 1); ++k) ++u;
  *top = t;
  *bottom = u;
  return true;
}

// Rounds the mean to the nearest whole number, halves up: a sum of 7 over 2 gives q = 7, raised to
// 8, so 4.
int HalfMean(long sum, int count) {
  if (count == 0) return 0;
  long q = 2 * sum / count;
  if (q & 1) ++q;
  return int(q / 2);
}

}  // namespace

// With `band` set, copies the rows around the stave into a new malloc block that the caller must
// free, and returns the source row it starts at. Without it the output is `dst` itself, which is
// not filled here and must already hold the page.
int PrepareLineBand(const char* src, char* dst, unsigned words, char** band, const stave& st, unsigned* rows,
                    char** out) {
  const long rowBytes = long(words) * 4 + 4;
  const PageBits img = PageBitsOf(&readScan);
  const int height = img.bits ? img.height : int(*rows);
  int first = 0, last = height;
  *out = dst;
  if (band) {
    const int h = st.y2 - st.y1;
    // Leaves one stave height of margin and room for the slope. With y1 400, yend 410 and y2 480
    // the band runs from row 320 up to, but not including, row 570.
    first = (st.y1 < st.yend ? st.y1 : st.yend) - h;
    if (first < 0) first = 0;
    last = st.y2 + (st.yend - st.y1 > 0 ? st.yend - st.y1 : 0) + h;
    if (last > height) last = height;
    if (last < first) last = first;
    *out = static_cast<char*>(std::malloc(size_t(last - first) * size_t(rowBytes) + 1));
    if (!*out) {
      Msgs_Report(0, 446);
      *band = nullptr;
      *rows = 0;
      return kNoBand;
    }
    std::memcpy(*out, src + first * rowBytes, size_t(last - first) * size_t(rowBytes));
    *band = *out;
  }
  *rows = unsigned(last - first);
  return first;
}

bool FindLineRun(const char* src, long rowBytes, int first, int rows, const stave* staves, unsigned s, int line,
                 int x, int th, int* top, int* bottom) {
  return LineRun(Band{src, rowBytes, first, rows, 0}, staves, s, line, x, th, top, bottom);
}

// Runs are measured in `src` while bits are cleared in the output, so in a band copy the erasing
// of one column does not affect the judging of the next. Returns the source row of the output's
// first row, or kNoBand when no band could be made.
int RemoveStaveLines(const char* src, char* dst, unsigned words, char** band, const stave* staves,
                     int count, unsigned s, unsigned* rows) {
  const stave& st = staves[s];
  StaveContext ctx;
  setSlightShift(staves, int(s), readScan.dpi, &ctx);
  const long rowBytes = long(words) * 4 + 4;
  const PageBits img = PageBitsOf(&readScan);
  const int width = img.bits ? img.width : int(rowBytes * 8);
  char* out = nullptr;
  const int first = PrepareLineBand(src, dst, words, band, st, rows, &out);
  if (first == kNoBand) return kNoBand;
  const Band b{src, rowBytes, first, int(*rows), width};

  const double g = calcStaveGapDbl(staves, count, s, &readScan);
  const int n = calcStaveGapInt(staves, count, s, &readScan);
  std::vector<int> tops, bottoms, cols;
  // Fewer than n columns are held back at a time, so after this reserve the push_back calls below
  // need no memory and cannot throw.
  try {
    tops.reserve(size_t(n > 0 ? n : 1));
    bottoms.reserve(size_t(n > 0 ? n : 1));
    cols.reserve(size_t(n > 0 ? n : 1));
  } catch (const std::bad_alloc&) {
    return first;
  }
  const int th = st.thick;
  // A thickness of 3 gives v = 2, T = 5, A = 4 and thickRun = 6: runs up to 4 rows pass as line, 6
  // or more as symbol, and 5 depends on the surroundings.
  const int v = int(0.5 * th + 0.5 > 1 ? 0.5 * th + 0.5 : 1);
  const int T = th + v;
  const int A = th + ((th + 1) / 4 > 1 ? (th + 1) / 4 : 1);
  const int thickRun = 2 * th > 3 ? 2 * th : 3;
  const int k = 2 * ctx.SlightShift;
  const int x0 = st.xst < 0 ? 0 : st.xst;
  const int x1 = st.xen > width ? width : st.xen;

  auto erase = [&](int top, int bottom, int x) {
    for (int r = top; r <= bottom; ++r) Clear(out, rowBytes, r, x);
  };

  for (int i = 0; i < st.nlines; ++i) {
    int C = 0;
    bool F = false;
    tops.clear();
    bottoms.clear();
    cols.clear();
    auto reset = [&] {
      C = 0;
      tops.clear();
      bottoms.clear();
      cols.clear();
    };
    for (int x = x0; x < x1; ++x) {
      int top = 0, bottom = 0;
      if (!LineRun(b, staves, s, i, x, th, &top, &bottom)) {
        // Out of the band the column is passed over; a missing line resets.
        const int r = st.y1 + GetStaveYL(staves, int(s), i, x, &readScan) - first;
        if (r > 0 && r < b.rows - 1) reset();
        continue;
      }
      const int len = bottom - top + 1;
      // A symbol crosses here: its ink stays, and so does that of the columns held back just
      // before it.
      if (len >= thickRun) {
        reset();
        continue;
      }
      // A doubtful run is judged by the mean thickness on either side. Runs of 2 * th or more are
      // left out of the means, and a side counts only with at least k measured columns.
      if (len > A && x < st.xen - 2 * g) {
        long lsum = 0, rsum = 0;
        int lcount = 0, rcount = 0;
        const int m0 = x - 8 * ctx.SlightShift > st.xst ? x - 8 * ctx.SlightShift : st.xst;
        const int m1 = x + 8 * ctx.SlightShift < x1 ? x + 8 * ctx.SlightShift : x1;
        for (int m = m0 < 0 ? 0 : m0; m < m1; ++m) {
          int t2, b2;
          if (!LineRun(b, staves, s, i, m, th, &t2, &b2)) continue;
          const int run = b2 - t2 + 1;
          if (run >= 2 * th) continue;
          if (m < x) lsum += run, ++lcount;
          else rsum += run, ++rcount;
        }
        const int Lm = HalfMean(lsum, lcount), Rm = HalfMean(rsum, rcount);
        const bool left = lcount >= k, right = rcount >= k;
        bool keep = false;
        // F marks a thickened stretch, which starts when the right mean exceeds the left by v and
        // ends when the left exceeds the right by v. With v = 2 and T = 5, means of 3 and 5 start
        // it and keep the column; 5 and 3 end it, and the column counts as line.
        if (left && right) {
          bool e;
          if ((!F && Rm >= Lm + v) || (F && Lm < Rm + v)) {
            F = true;
            e = Lm < T;
          } else {
            F = false;
            e = true;
          }
          keep = (F && Rm >= T) || !e;
        } else if (left) {
          keep = F && Lm >= T;
        } else if (right) {
          keep = F && Rm >= T;
        }
        if (keep) {
          reset();
          continue;
        }
      }
      // C counts columns accepted since the last reset. Thin runs are erased at once, while
      // thicker ones wait until C reaches n, one line spacing. A reset before that drops them from
      // the lists, so their ink stays.
      ++C;
      if (C >= n) {
        for (size_t q = 0; q < cols.size(); ++q) erase(tops[q], bottoms[q], cols[q]);
        tops.clear();
        bottoms.clear();
        cols.clear();
        erase(top, bottom, x);
      } else if (len > A && x < st.xen - g / 2) {
        tops.push_back(top);
        bottoms.push_back(bottom);
        cols.push_back(x);
      } else {
        erase(top, bottom, x);
      }
      // reset() leaves F alone, so a thickened stretch lasts across kept columns and ends at the
      // first one accepted as line.
      F = false;
    }
  }
  return first;
}

// Measures the vertical run of ink through row y, capped at a tenth of an inch (30 rows at 300
// dpi) so that tall ink does not distort sums of thickness.
int linethickness(const char* bits, unsigned rowbytes, int x, int y, const readscanattr* page) {
  const PageBits img = PageBitsOf(page);
  const int height = img.bits ? img.height : y + 1;
  const int cap = page->dpi / 10;
  int n = 0;
  for (int r = y; r > 0 && n < cap && Ink(bits, rowbytes, r, x); --r) ++n;
  for (int r = y + 1; r < height && n < cap && Ink(bits, rowbytes, r, x); ++r) ++n;
  return n;
}

void DeleteStaveLine(int* a, int* b, int* c, int* d, int* count, int i) {
  if (i < 0 || i >= *count) return;
  for (int k = i; k + 1 < *count; ++k) {
    a[k] = a[k + 1];
    b[k] = b[k + 1];
    c[k] = c[k + 1];
    d[k] = d[k + 1];
  }
  --*count;
}

// Samples one byte in eight and counts it as inked if it has a single ink bit, so the result is
// usually above the true share of black pixels. A missing or tiny area gives 100.
int blackperc(sprite_areainfo** area, const readscanattr*) {
  if (!area || !*area) return 100;
  sprite_header* h = Sprite_Header(*area);
  const long bytes = long(h->width + 1) * 4 * (h->height + 1);
  if (bytes < 8) return 100;
  const unsigned char* p = Sprite_Image(*area);
  long sampled = 0, inked = 0;
  for (long i = 0; i < bytes; i += 8, ++sampled)
    if (p[i]) ++inked;
  return int(inked * 100 / sampled);
}

// Moves *y to a row whose eight pixels in the byte beside x are all ink, or failing that to the
// row with the most ink, if that beats the starting row. A solid starting row, or one off the
// page, is left as it is.
void FineTune(const char* bits, int rowbytes, short x, short* y, bool right, short range,
              const readscanattr* page) {
  const PageBits img = PageBitsOf(page);
  const int height = img.bits ? img.height : *y + range + 3;
  int col = (x / 8) + (right ? 1 : -1);
  if (col < 0) col = 0;
  if (col >= rowbytes) col = rowbytes - 1;
  if (right && col == rowbytes - 1) col = rowbytes - 2 < 0 ? 0 : rowbytes - 2;
  auto byteAt = [&](int r) { return static_cast<unsigned char>(bits[long(r) * rowbytes + col]); };
  auto dark = [&](int r) { return __builtin_popcount(byteAt(r)); };
  if (*y < 0 || *y >= height || byteAt(*y) == 0xFF) return;
  const int start = dark(*y);
  int up = -1, upDark = -1, upDarkRow = -1;
  for (int r = *y - 1; r >= *y - range && r >= 1; --r) {
    if (byteAt(r) == 0xFF) {
      up = r;
      break;
    }
    if (dark(r) > start && dark(r) > upDark) upDark = dark(r), upDarkRow = r;
  }
  int down = -1, downDark = -1, downDarkRow = -1;
  for (int r = *y; r <= *y + range + 2 && r < height - 2; ++r) {
    if (byteAt(r) == 0xFF) {
      down = r;
      break;
    }
    if (dark(r) > start && dark(r) > downDark) downDark = dark(r), downDarkRow = r;
  }
  // The nearer solid row wins and a tie goes downwards: from 100, rows 97 and 102 give 102, and so
  // do 98 and 102.
  if (up >= 0 && down >= 0) *y = short(*y - up < down - *y ? up : down);
  else if (up >= 0) *y = short(up);
  else if (down >= 0) *y = short(down);
  else if (downDark >= upDark && downDarkRow >= 0) *y = short(downDarkRow);
  else if (upDarkRow >= 0) *y = short(upDarkRow);
}

namespace {

// Tests every X_INC-th column up to and including `limit`, which must lie inside the row, and
// returns the last inked one, or x itself when there is none.
int RowFollow(int x, const char* bits, unsigned rowbytes, int y, int limit, int dir, const readscanattr* page) {
  int lastInk = x;
  for (int c = x; dir < 0 ? c >= limit : c <= limit; c += dir * X_INC) {
    if (!Ink(bits, rowbytes, y, c)) break;
    lastInk = c;
    g_lineTrace.thickness += linethickness(bits, rowbytes, c, y, page);
  }
  return lastInk;
}

// Follows a line across rows: one row up or down (or two when both stop at
// once) where the run ends, one gap jump per standstill.
void LineFollow(const char* bits, unsigned rowbytes, int x, int y, int limit, int dir, int jump,
                const readscanattr* page) {
  const PageBits img = PageBitsOf(page);
  const int height = img.bits ? img.height : y + 3;
  const int minStep = page->dpi / 6 > 0 ? page->dpi / 6 : 1;
  auto runEnd = [&](int c, int r) {
    if (r < 0 || r >= height) return c;
    if (!Ink(bits, rowbytes, r, c)) return c;
    return RowFollow(c, bits, rowbytes, r, limit, dir, page);
  };
  auto further = [&](int a, int b) { return dir < 0 ? a < b : a > b; };
  // drift counts rows climbed (positive) or sunk on advances shorter than minStep, 50 columns at
  // 300 dpi. It limits further steps the same way, so that the trace does not wander off along
  // slanting ink; a long advance commits the point and clears it.
  int cx = x, cy = y, committedX = x, committedY = y, drift = 0;
  bool jumped = false;
  int highest = y, highestSt = x, highestEn = x, lowest = y, lowestSt = x, lowestEn = x;
  for (int guard = 0; guard < 100000; ++guard) {
    int end = runEnd(cx, cy);
    int bestX = end, bestY = cy;
    const int next = end + dir * X_INC;
    if (dir < 0 ? next < limit : next > limit) {
      cx = end;
      break;
    }
    int below = (drift >= -1 && cy + 1 < height) ? runEnd(next, cy + 1) : next;
    int above = (drift <= 1 && cy - 1 > 0) ? runEnd(next, cy - 1) : next;
    bool moved = false;
    // A neighbouring row is taken only if it carries the line further than the present one, and
    // the upper row wins a tie.
    if (Ink(bits, rowbytes, cy - 1 > 0 ? cy - 1 : 0, next) && further(above, end) && !further(below, above)) {
      bestX = above, bestY = cy - 1, moved = true;
    } else if (cy + 1 < height && Ink(bits, rowbytes, cy + 1, next) && further(below, end)) {
      bestX = below, bestY = cy + 1, moved = true;
    }
    if (!moved) {
      const int b2 = (drift >= 0 && cy + 2 < height && Ink(bits, rowbytes, cy + 1, end)) ? runEnd(next, cy + 2) : next;
      const int a2 = (drift <= 0 && cy - 2 > 0 && Ink(bits, rowbytes, cy - 1, end)) ? runEnd(next, cy - 2) : next;
      if (cy - 2 > 0 && Ink(bits, rowbytes, cy - 2, next) && further(a2, end)) bestX = a2, bestY = cy - 2, moved = true;
      else if (cy + 2 < height && Ink(bits, rowbytes, cy + 2, next) && further(b2, end)) bestX = b2, bestY = cy + 2, moved = true;
    }
    if (!moved) {
      // A second standstill straight after a jump ends the trace, so gaps cannot be chained
      // together without a change of row between them.
      if (jumped) break;
      const int j = end + dir * jump;
      if ((dir < 0 ? j < limit : j > limit) || !Ink(bits, rowbytes, cy, j)) break;
      jumped = true;
      cx = j;
      continue;
    }
    jumped = false;
    if (std::abs(bestX - cx) < minStep) {
      drift += cy - bestY;
    } else {
      committedX = bestX, committedY = bestY;
      drift = 0;
    }
    cx = bestX;
    cy = bestY;
    if (cy < highest) highest = cy, highestSt = highestEn = cx;
    else if (cy == highest) highestEn = cx;
    if (cy > lowest) lowest = cy, lowestSt = lowestEn = cx;
    else if (cy == lowest) lowestEn = cx;
  }
  // A tail shorter than minStep beyond the last committed point is left out of the reported end.
  if (std::abs(cx - committedX) >= minStep) committedX = cx, committedY = cy;
  if (dir < 0) g_lineTrace.minstavex = committedX, g_lineTrace.minstavey = committedY;
  else g_lineTrace.maxstavex = committedX, g_lineTrace.maxstavey = committedY;
  // A midminstavey of 0 counts as not yet set; otherwise only a higher row replaces it, which lets
  // a left and a right search share one result.
  if (g_lineTrace.midminstavey == 0 || highest < g_lineTrace.midminstavey)
    g_lineTrace.midminstavey = highest, g_lineTrace.midminstavestx = highestSt, g_lineTrace.midminstaveenx = highestEn;
  if (lowest > g_lineTrace.midmaxstavey)
    g_lineTrace.midmaxstavey = lowest, g_lineTrace.midmaxstavestx = lowestSt, g_lineTrace.midmaxstaveenx = lowestEn;
}

int Width(const readscanattr* page, unsigned rowbytes) {
  const PageBits img = PageBitsOf(page);
  return img.bits ? img.width : int(rowbytes * 8);
}

}  // namespace

// The searches numbered 2 and 4 stay on row y and return a column; the others change rows and
// answer through g_lineTrace.
int SLsearchLeft2(int x, const char* bits, unsigned rowbytes, int y, const readscanattr* page) {
  return RowFollow(x, bits, rowbytes, y, 0, -1, page);
}
int SLsearchLeft4(int x, const char* bits, unsigned rowbytes, int y, int limit, const readscanattr* page) {
  return RowFollow(x, bits, rowbytes, y, limit, -1, page);
}
int SLsearchRight2(int x, const char* bits, unsigned rowbytes, int y, const readscanattr* page) {
  return RowFollow(x, bits, rowbytes, y, Width(page, rowbytes) - 1, 1, page);
}
int SLsearchRight4(int x, const char* bits, unsigned rowbytes, int y, int limit, const readscanattr* page) {
  return RowFollow(x, bits, rowbytes, y, limit, 1, page);
}
void SLsearchLeft(const char* bits, unsigned rowbytes, int x, int y, const readscanattr* page) {
  LineFollow(bits, rowbytes, x, y, 0, -1, page->dpi / 100, page);
}
// With a limit from the caller the gap jump is twice as long, 6 columns against 3 at 300 dpi.
void SLsearchLeft3(const char* bits, unsigned rowbytes, int x, int y, int limit, const readscanattr* page) {
  LineFollow(bits, rowbytes, x, y, limit, -1, page->dpi / 50, page);
}
void SLsearchRight(const char* bits, unsigned rowbytes, int x, int y, const readscanattr* page) {
  LineFollow(bits, rowbytes, x, y, Width(page, rowbytes) - 4, 1, page->dpi / 100, page);
}
void SLsearchRight3(const char* bits, unsigned rowbytes, int x, int y, int limit, const readscanattr* page) {
  LineFollow(bits, rowbytes, x, y, limit, 1, page->dpi / 50, page);
}
