/*
 * Reads a candidate window of the page bitmap for a notehead and keeps, per head class, the box
 * and score of the best answer. ReadNote refuses windows too near the image edge, measures the
 * blob's top and bottom by row ink, then takes each enabled class through its own column sweep,
 * interior study and scoring; a class whose flag is cleared drops out. Answers build up in the
 * caller's records, so these must be cleared before a new window. The image size and minNoteWidth
 * are globals that have to be set before the first read.
 */
#include "recognition/NoteReader.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <vector>

#include "document/PageRecord.h"
#include "reading/EngineMask.h"
#include "reading/StaveGeometry.h"
#include "recognition/ShapeSampling.h"
#include "recognition/SymbolTemplates.h"
#include "recognition/TabNumbers.h"

NoteShapeHook g_NoteShapeHook = nullptr;

namespace {

int g_imageWidth = 0, g_imageHeight = 0;


// The page's pixels, read with bounds (outside is white).
struct Pixels {
  const uint8_t* bits;
  int rowBytes, width, height;
  bool ink(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return false;
    // Pixels are packed low bit first, so column 10 is bit 2 of byte 1.
    return (bits[long(y) * rowBytes + (x >> 3)] >> (x & 7)) & 1;
  }
  // Ink share (per cent) of row y over columns c0..c1, every `step`.
  int rowPct(int y, int c0, int c1, int step) const {
    // n counts the sampled columns, not the width: step 4 over columns 0 to 10 samples 0, 4 and 8,
    // and two inked ones give 66. An empty range answers 0.
    int n = 0, k = 0;
    for (int c = c0; c <= c1; c += std::max(1, step), ++n) k += ink(c, y);
    return n ? k * 100 / n : 0;
  }
};

// What one column of the blob holds (rows ty..by every u).
struct Column {
  int ink = 0, run = 0, runMid = 0, upper = 0, lower = 0;
};

// Each sampled row stands for u rows, and u must be at least 1 or the loop never ends. With rows
// 10 to 20, u = 2 and ink at 12, 14 and 16, ink and run are 6, runMid is 14, upper is 4 and lower
// 2. Of two equally long runs the upper one is kept.
Column MeasureColumn(const Pixels& px, int c, int ty, int by, int u) {
  Column k;
  const int middle = (ty + by) / 2;
  int cur = 0, start = 0;
  for (int y = ty; y <= by; y += u) {
    if (px.ink(c, y)) {
      k.ink += u;
      if (y <= middle) k.upper += u;
      else k.lower += u;
      if (cur == 0) start = y;
      cur += u;
      if (cur > k.run) {
        k.run = cur;
        k.runMid = (start + y) / 2;
      }
    } else {
      cur = 0;
    }
  }
  return k;
}

// Ink of the three bands along the blob's rising diagonal: more than SS
// above it, within SS of it, more than SS below it.
struct Bands {
  long ink[3] = {0, 0, 0}, all[3] = {0, 0, 0};
  int share(int b) const { return all[b] ? int(ink[b] * 100 / all[b]) : 0; }
};

// The diagonal starts at the bottom left corner and climbs to the right. For x = 0, right = 19, ty
// = 20, by = 30 it passes row 25 at column 10; with SS = 2, rows 21 and 22 fall in band 0, 23 to
// 27 in band 1, 28 and 29 in band 2. Rows further off are not counted at all.
Bands DiagonalBands(const Pixels& px, int x, int right, int ty, int by, int r0, int r1, int c0, int c1, int SS,
                    int step) {
  Bands b;
  const int H = by - ty;
  for (int r = r0; r <= r1; r += step)
    for (int c = c0; c <= c1; c += step) {
      const int yd = by - (c - x) * (H + 1) / (right - x + 1);
      const int d = r - yd;
      if (std::abs(d) > 2 * SS) continue;
      const int band = d < -SS ? 0 : d > SS ? 2 : 1;
      ++b.all[band];
      b.ink[band] += px.ink(c, r);
    }
  return b;
}

// The placement bits of a music block (bit 0 spaces, bit 1 lines); 0 for a
// block that is no notehead block.
int Placement(int offset) {
  if (offset < 0 || offset + 4 > sizeofCharArea) return 0;
  const uint8_t* b = charArea + offset;
  if (b[2] != 255 || b[3] != 1) return 0;
  const uint8_t* m = GetMusicBlock(offset);
  // Adding one turns the two-bit field into a mask: 0, 1 and 2 become spaces, lines and both. A
  // field of 3 becomes 4, which NetworkScore matches with neither.
  return m ? ((m[1] >> 4) & 3) + 1 : 0;
}

// The best network score of a filled-head code at a line or a space
// position; 0 when no block answers above 89.
int NetworkScore(const uint8_t* code, bool onLine, const NoteBuffers& buf) {
  int best = 0;
  int offset = 0;
  for (int i = 0; i < nCharBlocks && offset + 4 <= sizeofCharArea; ++i) {
    // Blocks are chained by a 16-bit length, low byte first. A zero length must end the walk,
    // since the offset would stop advancing.
    const int length = charArea[offset] | charArea[offset + 1] << 8;
    if (length <= 0) break;
    const int where = Placement(offset);
    if (where & (onLine ? 2 : 1)) {
      int cls = 0;
      const int score = compareChars(offset, code, &cls, buf.line1, buf.line2, buf.line3);
      if (score > 89) best = std::max(best, score);
    }
    offset += length;
  }
  return best;
}

}  // namespace

bool AllocateNoteBuffers(NoteBuffers* b) {
  b->line1 = new (std::nothrow) LINEDATA;
  b->line2 = new (std::nothrow) LINEDATA;
  b->line3 = new (std::nothrow) LINEDATA[2];
  if (b->line1 && b->line2 && b->line3) return true;
  // Failed allocations left null pointers, and deleting null does nothing, so a partial set is
  // released like a full one.
  FreeNoteBuffers(b);
  return false;
}

void FreeNoteBuffers(NoteBuffers* b) {
  delete b->line1;
  delete b->line2;
  delete[] b->line3;
  *b = NoteBuffers{};
}

void SetNoteImageSize(int width, int height) {
  g_imageWidth = width;
  g_imageHeight = height;
}

int NoteImageHeight() { return g_imageHeight; }

bool betterResult(int certainty, int width, const NoteResult* r) {
  const int own = int(int16_t(r->x2)) - r->x1;
  return certainty > r->certainty || (certainty == r->certainty && width > own);
}

bool lineAboveNotePos(const stave* staves, int s, int f) {
  const stave& st = staves[s];
  // Position indices grow downwards. A line at index 10 runs through a head at 10, above one at 11
  // and below one at 9, which is how the three tests fit together. Kind 0 has no range check, so
  // callers test f themselves; kind 2 has its lines four indices apart.
  if (st.kind == 0) return f % 2 != 0;
  if (st.kind != 2) return false;
  return (f == 11 && st.nlines >= 1) || (f == 15 && st.nlines >= 2) || (f == 19 && st.nlines >= 3);
}

bool lineBelowNotePos(const stave* staves, int s, int f) {
  const stave& st = staves[s];
  if (st.kind == 0) return f % 2 != 0;
  if (st.kind != 2) return false;
  return (f == 9 && st.nlines >= 1) || (f == 13 && st.nlines >= 2) || (f == 17 && st.nlines >= 3);
}

bool lineThroughNotePos(const stave* staves, int s, int f) {
  const stave& st = staves[s];
  if (st.kind == 0) return f % 2 == 0;
  if (st.kind != 2) return false;
  return (f == 10 && st.nlines >= 1) || (f == 14 && st.nlines >= 2) || (f == 18 && st.nlines >= 3);
}

bool ReadNote(const uint8_t* image, int x, int top, int bottom, int gap, int rowBytes, int thickness, int f,
              bool skip, unsigned step, NoteResult* results, const NoteBuffers& buffers, const stave* staves,
              int staveCount, int s, bool, bool percussion) {
  const int W = g_imageWidth > 0 ? g_imageWidth : rowBytes * 8;
  const int Hi = g_imageHeight;
  // 1 refusals
  if (skip || image == nullptr || gap < 1) return false;
  if (Varden_RectWithinVardenObject(staves, staveCount, s, x, top + gap / 4, x + gap, bottom - gap / 4, 0) != -1)
    return false;
  // While the image height is still 0 these tests refuse every window, so SetNoteImageSize has to
  // come first. A missing width is replaced by the row stride, a missing height is not.
  if (top < gap + 1 || top > Hi - gap - 2 || bottom < gap + 1 || bottom > Hi - gap - 2) return false;
  if (x < 2 * gap + 1 || x > W - 2 * gap - 2) return false;
  if (bottom - top <= thickness) return false;

  const Pixels px{image, rowBytes, W, Hi};
  StaveContext ctx;
  setSlightShift(staves, s, readScan.dpi > 0 ? readScan.dpi : 300, &ctx);
  const int SS = ctx.SlightShift, sm = std::max(1, ctx.smSlightShift);
  const int u = std::max(1, int(step));
  const int w = minNoteWidth;
  const float gapF = float(gap);
  const int xr = x + w;
  const int mid = (top + bottom) / 2;
  const int halfThick = (thickness + (thickness & 1)) / 2;
  const int lines = staves[s].nlines;
  const bool above = lineAboveNotePos(staves, s, f), below = lineBelowNotePos(staves, s, f);
  const bool through = lineThroughNotePos(staves, s, f);

  // 2 thresholds and classes
  const int T = std::min(100, std::max(20, (3 * thickness / 2) * 100 / std::max(1, w - 2 * SS + 1)));
  bool on[kNoteClasses] = {true, true, false, false, percussion, false, false, false};
  // Class 4 stays on, so a blob that fails as a round head can still be read as a cross on a
  // percussion stave.
  auto offHeads = [&] { on[0] = on[1] = on[2] = on[3] = false; };

  // 3 vertical extent
  int ty = top;
  if (!(above && f >= 10)) {
    // A light top row means the blob starts lower: the search begins a quarter gap inside and
    // climbs while rows are dark. With top = 100, gap = 20, sm = 1 and ink from row 103 down, it
    // starts at 105, stops at 102 and sets ty to 103. If the starting row is light there is no
    // blob to bound. A dark top row is followed outwards instead, at most 2 * SS.
    if (px.rowPct(top, x + SS, xr - SS, sm) < T) {
      const int start = top + gap / 4;
      int r = start;
      while (r > top && px.rowPct(r, x + SS, xr - SS, sm) >= T) r -= sm;
      if (r < top) r = top;
      if (r == start) offHeads();
      ty = r + sm;
    } else {
      for (int r = top - sm; r >= top - 2 * SS; r -= sm) {
        const int p = px.rowPct(r, x + SS, xr - SS, sm);
        // A nearly full row here is the stave line itself, so ty stays at the window's top.
        if (above && p > 95) break;
        if (p < T) {
          ty = r + sm;
          break;
        }
      }
    }
  }
  int by = bottom;
  // The bottom mirrors the top. On five lines the limit is 19, so positions below that with a line
  // under the head keep the window's bottom row.
  if (!(below && f < 2 * lines + 9)) {
    if (px.rowPct(bottom, x + SS, xr - SS, sm) < T) {
      const int start = bottom - gap / 4;
      int r = start;
      while (r < bottom && px.rowPct(r, x + SS, xr - SS, sm) >= T) r += sm;
      if (r > bottom) r = bottom;
      if (r == start) offHeads();
      by = r - sm;
    } else {
      for (int r = bottom + sm; r <= bottom + 2 * SS; r += sm) {
        const int p = px.rowPct(r, x + SS, xr - SS, sm);
        if (below && p > 95) break;
        if (p < T) {
          by = r - sm;
          break;
        }
      }
    }
  }
  const int H = by - ty;

  // 4 shape of the extent
  if (float(H) < float(gap) * 7 / 10 + 0.5f) offHeads();
  if (H <= thickness) return false;
  if (std::abs((ty + by) / 2 - mid) >= H / 3) offHeads();
  if (through) {
    // A head on a line must show ink on both sides of it: with gap 20, q is 5 and the blob has to
    // pass five rows beyond the middle both ways.
    const int q = int(gapF * 0.25f + 0.5f);
    if (ty >= mid - q || by <= mid + q) offHeads();
  }

  // 5 a blob of stave lines: long lines at its top and bottom on both sides
  if (through && H <= 5 * gap / 4 - halfThick && f >= 9 && f <= 2 * lines + 9) {
    const int half = (x + xr) / 2;
    auto lineAt = [&](int r0, int r1, int c0, int c1) {
      for (int r = std::min(r0, r1); r <= std::max(r0, r1); r += sm)
        if (px.rowPct(r, c0, c1, SS) > 90) return true;
      return false;
    };
    // Each strip reaches two gaps out past the head's width, where a lone notehead leaves no ink,
    // so rows over 90 per cent there belong to long horizontal lines. Three of the four strips are
    // enough, which tolerates one broken line.
    const int found = lineAt(ty - 2 * sm, ty + 3 * sm, x - 2 * gap, half) +
                      lineAt(ty - 2 * sm, ty + 3 * sm, half, xr + 2 * gap) +
                      lineAt(by - 3 * sm, by + 2 * sm, x - 2 * gap, half) +
                      lineAt(by - 3 * sm, by + 2 * sm, half, xr + 2 * gap);
    if (found >= 3) offHeads();
  }

  // 6 white rows under the line above or over the line below
  if (on[0] && (above || below) && f >= 9 && f <= 2 * lines + 9) {
    // A row whiter than this just inside the line shows that the ink is the line and not the head.
    // Thickness 4 and w = 30 give 80. Only the filled class is tested, because an open head has
    // white there by nature.
    const int limit = std::min(80, 100 - (3 * thickness / 2) * 100 / std::max(1, w));
    auto whiteRow = [&](int r0, int r1) {
      for (int r = std::min(r0, r1); r <= std::max(r0, r1); ++r)
        if (100 - px.rowPct(r, x + SS, xr - SS, SS) > limit) return true;
      return false;
    };
    if (above && f > 10 && whiteRow(top + sm, top + gap / 3)) on[0] = false;
    if (on[0] && below && f <= 2 * lines + 7 && whiteRow(bottom - sm, bottom - gap / 3)) on[0] = false;
  }

  int certainty[kNoteClasses] = {};
  bool suspect = false;
  // One line thickness is discounted from every column, so a bare stave line reads as no fill.
  // With H = 20 and thickness 4 the base is 17: ink 4 gives 0, ink 21 gives 100.
  const int base = std::max(1, H - thickness + 1);
  const int baseHalf = std::max(1, H - halfThick + 1);
  for (int n = 0; n <= 4; ++n) {
    if (!on[n]) continue;
    // 7.1 column sweep
    int right = x;
    {
      bool upperSeen = false, lowerSeen = false;
      int solid = -1, prevFill = 0, c = x, columns = 0;
      // The sweep ends in one of two ways: `stop` marks the first column past the blob and leaves
      // the class on, while a cleared flag rejects the class. The right edge is the column before
      // the one that stopped it.
      for (;; c += sm, ++columns) {
        if (columns >= 256 || c >= W - sm) break;
        const Column k = MeasureColumn(px, c, ty, by, u);
        const int fill = (k.ink - thickness) * 100 / base;
        const int run = k.run * 100 / base;
        const int upper = (k.upper - halfThick) * 200 / baseHalf;
        const int lower = (k.lower - halfThick) * 200 / baseHalf;
        const int d = c - x;
        if (upper > 40) upperSeen = true;
        if (lower > 40) lowerSeen = true;
        if (d <= SS && fill > 90 && solid < 0) solid = c;
        // A nearly full column at the left edge followed at once by a nearly empty one is a thin
        // upright stroke. The flags outlive this pass, so the sweep of class 0 or 1 can already
        // rule out the cross.
        if (solid >= 0 && c > solid && c - solid <= 2 * SS && fill < 20) on[2] = on[3] = on[4] = false;
        bool stop = false;
        if (n == 0) {
          if (d > SS && (!upperSeen || !lowerSeen)) on[0] = false;
          if (d <= w) {
            if ((d < SS || (d <= SS && d >= w - SS)) && fill < 30) on[0] = false;
            if (d >= SS && d < w - SS) {
              // Inner columns need one solid run. Near the left edge 30 per cent will do, because
              // the head is rounded there; further in it takes 50, or 70 on a line. The exceptions
              // follow the head's upward slant: a run of 50 may sit low from gap / 3 on and high
              // past 2 * gap / 3.
              bool keep = false;
              if (d <= gap / 3 && run >= 30 && fill * 100 / run < 130) keep = true;
              if (d > gap / 3 && (through ? (run >= 70 || (run >= 50 && k.runMid > mid)) : run >= 50)) keep = true;
              if (d > 2 * gap / 3 && run >= 50 && k.runMid < mid) keep = true;
              if (!keep) on[0] = false;
            }
          } else {
            const int limit = through ? 15 : 20, least = through ? 20 : 30;
            // Past the expected width the columns must taper off. With sm = 1 and a previous fill
            // of 40, a fill of 43 ends the head, so a touching neighbour is not swallowed.
            const bool halves = d >= w + SS ? (upper >= limit && lower >= limit) : (upper >= limit || lower >= limit);
            if (!(fill >= least && halves && fill <= prevFill + 2 * sm)) stop = true;
          }
          if (!stop && d > 4 * gap) on[0] = false;
        } else if (n == 1) {
          if (d > w) {
            if (4 * d >= 7 * gap) on[1] = false;
            const bool go = through ? (fill >= 20 && std::max(upper, lower) >= 15)
                                    : (fill >= 25 && std::max(upper, lower) >= 20);
            if (!go) stop = true;
          }
          if (!stop && d > 3 * gap) on[1] = false;
        } else if (d > 3 * gap) {
          on[n] = false;
        }
        prevFill = fill;
        if (!on[n] || stop) break;
      }
      if (!on[n]) continue;
      right = c - sm;
    }
    // 7.2
    if (n == 0) {
      // A stem or neighbour can carry the sweep too far. With w = 30 and SS = 2, a reach of 60
      // exceeds 56 and is reset to 32, while one of 50 is only capped at 40.
      if (right - x > 2 * (w - SS)) right = x + w + SS;
      right = std::min(right, x + 4 * w / 3);
    }
    const int midCol = (x + right) / 2;
    // 7.3 interior study
    if (n <= 1) {
      // `changes` counts colour flips along a row that starts as white: 1 is the left rim, 2 the
      // hole, 3 the right rim. Ink, ink, white, white, ink adds 2 to `rims`, the wider rim of the
      // row. White counts as hole only near the rising diagonal; other white goes to `other`.
      // inHole counts rows that end without a right rim.
      long diag = 0, other = 0, ink = 0, total = 0, rims = 0, upperRight = 0, lowerLeft = 0;
      int rows = 0, inHole = 0, noLeftRim = 0, noRightRim = 0;
      int leftMin = 1 << 30, leftMax = -1, rightMin = 1 << 30, rightMax = -1;
      const int middle = (ty + by) / 2;
      for (int r = ty + thickness; r <= by - thickness; r += sm) {
        ++rows;
        int changes = 0, colour = 0, left = 0, rightRim = 0, firstInk = -1, lastInk = -1;
        bool far = false;
        const int farZone = r < middle ? right - 2 * SS : midCol - 2 * SS;
        for (int c = x; c <= right; c += sm) {
          const int v = px.ink(c, r);
          if (v != colour) {
            ++changes;
            colour = v;
          }
          if (changes < 2 && c >= farZone) far = true;
          ++total;
          if (!v) {
            const int yd = by - (c - x) * (H + 1) / (right - x + 1);
            if (changes == 2 && !far && std::abs(r - yd) <= 2 * SS) {
              ++diag;
              if (r < middle && c > midCol) ++upperRight;
              if (r >= middle && c < midCol) ++lowerLeft;
            } else {
              ++other;
            }
          } else {
            ++ink;
            if (firstInk < 0) firstInk = c;
            lastInk = c;
            if (changes == 1) ++left;
            else if (changes == 3) ++rightRim;
            else if (changes > 4) ++other;
          }
        }
        rims += std::max(left, rightRim);
        if (changes == 2) ++inHole;
        if (firstInk < 0 || firstInk > midCol) ++noLeftRim;
        if (lastInk < midCol) ++noRightRim;
        if (firstInk >= 0) {
          leftMin = std::min(leftMin, firstInk), leftMax = std::max(leftMax, firstInk);
          rightMin = std::min(rightMin, lastInk), rightMax = std::max(rightMax, lastInk);
        }
      }
      // A ring has its rims in every row: the white stripes between the
      // lines of a beam have no left rim, the left half of a semibreve no
      // right one.
      if (n == 1 && (4 * noLeftRim > rows || 4 * noRightRim > rows)) on[1] = false;
      // Nor is the box between two stems and two beams: a ring's sides are
      // curved, the box's straight (both, or one with rows open at a side).
      const bool leftStraight = leftMax - leftMin <= sm, rightStraight = rightMax - rightMin <= sm;
      if (n == 1 && rows >= 3 &&
          ((leftStraight && rightStraight) || ((leftStraight || rightStraight) && noLeftRim + noRightRim > 0)))
        on[1] = false;
      // A solid row never leaves its first ink run, so it counts wholly as left rim. That is why a
      // filled head passes a test for rims over half the area.
      if (n == 0 && !(diag <= total / 2 && other <= (ink + diag) / 2 && rims > total / 2)) on[0] = false;
      if (n == 1 && !(inHole <= rows / 2 && diag <= total / 2 && other <= 2 * (ink + diag) / 3 &&
                      (upperRight > 0 || lowerLeft > 0)))
        on[1] = false;
      if (!on[n]) continue;
    }
    // 7.4 filled-head checks
    if (n == 0) {
      const Bands b = DiagonalBands(px, x, right, ty, by, above ? ty + thickness : ty, below ? by - thickness : by,
                                    x + thickness + SS, right - thickness - SS, SS, 1);
      // A light diagonal hints at an open head. It does not reject here: the filled class must
      // beat the open one's score at the end.
      if (b.share(1) < b.share(0) || b.share(1) < b.share(2)) suspect = true;
      const Column k = MeasureColumn(px, right - SS, ty, by, 1);
      const int run = k.run * 100 / base, fill = (k.ink - thickness) * 100 / base;
      if (run < 30 || fill * 100 / std::max(1, run) > 130) {
        on[0] = false;
        continue;
      }
    }
    // 7.5, 7.6
    if (n == 1 && float(right - x) > gapF * 7 / 4 + 0.5f) on[1] = false;
    if (right - x + sm <= w) on[n] = false;
    if (!on[n]) continue;
    // 7.7 scoring
    int score = 0, x1 = x;
    if (n == 0) {
      uint8_t grey[64] = {};
      // The code buffer is static and reused by every call, so two reads must not run at the same
      // time.
      static std::vector<uint8_t> code(ShapeCodeCapacity(8, 8));
      const int cwidth = rowBytes / 4 - 1;
      if (!makeGreyShape(image, cwidth, Hi, x, ty, right - x + 1, by - ty + 1, 8, 8, grey)) {
        on[0] = false;
        continue;
      }
      if (g_NoteShapeHook) g_NoteShapeHook(x, ty, right, by, through, grey);
      if (!makeNTuples(grey, 8, 8, Intensity[1], code.data())) {
        on[0] = false;
        continue;
      }
      score = NetworkScore(code.data(), through, buffers);
      // A head of a stacked chord (heads touching it above or below) has its
      // neighbours' rims in its blob's first or last rows and the chord's
      // stem through its side: its own shape is a head's width from a little
      // right of the blob's left edge.
      auto beyond = [&](int r0, int r1) {
        return px.rowPct(r0, x + SS, right - SS, sm) >= 50 && px.rowPct(r1, x + SS, right - SS, sm) >= 50;
      };
      // Both the adjoining row and one more than a line thickness away must be dark, so a stave
      // line alone does not look like a touching head.
      const int reach = thickness + 2 * sm;
      if (score < 90 && (beyond(ty - sm, ty - reach) || beyond(by + sm, by + reach))) {
        for (int dl = 0; dl <= 2 * SS && x + dl + w - 1 <= right; dl += sm) {
          if (!makeGreyShape(image, cwidth, Hi, x + dl, ty, w, by - ty + 1, 8, 8, grey) ||
              !makeNTuples(grey, 8, 8, Intensity[1], code.data()))
            break;
          const int again = NetworkScore(code.data(), through, buffers);
          if (again >= 90) {
            score = again;
            x1 = x + dl;
            right = x1 + w - 1;
            break;
          }
        }
      }
      if (score < 90) on[0] = false;
    } else if (n == 1) {
      auto quarter = [&](int r0, int r1, int c0, int c1) {
        int k = 0, m = 0;
        for (int r = r0; r <= r1; r += u) {
          if (above && r <= top + halfThick) continue;
          if (below && r >= bottom - halfThick) continue;
          if (through && std::abs(r - mid) <= halfThick) continue;
          for (int c = c0; c <= c1; c += u, ++m) k += px.ink(c, r);
        }
        return m ? k * 100 / m : 0;
      };
      const int rh = ty + H / 2;
      const int TL = quarter(ty, rh, x + thickness, midCol), TR = quarter(ty, rh, midCol, right - thickness);
      const int BL = quarter(rh, by, x + thickness, midCol), BR = quarter(rh, by, midCol, right - thickness);
      // An open head's hole slants up to the right, which leaves the thick parts of its rim at top
      // left and bottom right. Both must hold ink.
      if (TL < 20 || BR < 20) {
        on[1] = false;
        continue;
      }
      auto outside = [](int v) { return v < 5 || v > 90; };
      // Points are taken off from 100 and anything under 93 is dropped. One edge with too little
      // ink costs 4 and leaves 96; both leave 92, which fails.
      score = TL >= 30 ? 100 : 98;
      if (BR < 30) score -= 2;
      if (TL < 30 && BR < 30) score -= 2;
      if (above && outside(TR)) score -= 2;
      if (below && outside(BL)) score -= 2;
      if (outside(TR) && outside(BL)) score -= 2;
      if (above && below && TL + BR < TR + BL) score -= 6;
      auto columnsWithInk = [&](int r0, int r1) {
        int k = 0, m = 0;
        for (int c = midCol; c <= right; c += sm, ++m) {
          bool any = false;
          for (int r = std::min(r0, r1); r <= std::max(r0, r1) && !any; ++r) any = px.ink(c, r);
          k += any;
        }
        return m ? k * 100 / m : 0;
      };
      if (columnsWithInk(ty, ty + 3 * sm) < 30) score -= 4;
      if (columnsWithInk(by - 3 * sm, by) < 30) score -= 4;
      auto rowsWithInk = [&](int r0, int r1, int c0, int c1) {
        int k = 0, m = 0;
        for (int r = r0; r <= r1; ++r, ++m) {
          bool any = false;
          for (int c = c0; c <= c1 && !any; ++c) any = px.ink(c, r);
          k += any;
        }
        return m ? k * 100 / m : 0;
      };
      // A head has one stem at most, on one side; the strokes of a sharp or
      // a natural run on beyond the blob at both its sides (thin strokes:
      // the head of a chord above or below is no stroke).
      auto thin = [&](int c, int r) {
        int a = c, b = c;
        while (a > c - gap && px.ink(a - 1, r)) --a;
        while (b < c + gap && px.ink(b + 1, r)) ++b;
        return b - a + 1 <= std::max(2, gap / 4);
      };
      auto strokeBeyond = [&](int c0, int c1) {
        // With gap 20 a stroke must run at least 10 rows out from the blob and be thin somewhere
        // from the fifth row on.
        for (int c = c0; c <= c1; ++c) {
          int up = 0, down = 0;
          while (up < gap && px.ink(c, ty - 1 - up)) ++up;
          while (down < gap && px.ink(c, by + 1 + down)) ++down;
          for (int k = gap / 4; 2 * up >= gap && k < up; ++k)
            if (thin(c, ty - 1 - k)) return true;
          for (int k = gap / 4; 2 * down >= gap && k < down; ++k)
            if (thin(c, by + 1 + k)) return true;
        }
        return false;
      };
      const int third = std::max(1, (right - x) / 3);
      if (strokeBeyond(x, x + third) && strokeBeyond(right - third, right)) {
        on[1] = false;
        continue;
      }
      const int need = above || below ? 60 : 30;
      if (rowsWithInk(rh, by, x - sm, x + 2 * sm) < need || rowsWithInk(ty, rh, right - 2 * sm, right + sm) < need) {
        on[1] = false;
        continue;
      }
      const Bands b = DiagonalBands(px, x, right, ty, by, ty, by, x, right, SS, u);
      const int on1 = b.share(1), a0 = b.share(0), a2 = b.share(2);
      // The diagonal runs through the hole and should be lighter than the bands beside it. Against
      // side bands of 40, a head with no line beside it may reach 50 and loses 2 points above 40;
      // with a line, anything above 40 rejects it and above 32 costs 2.
      if (!above && !below) {
        if (4 * on1 > 5 * a0 || 4 * on1 > 5 * a2) {
          on[1] = false;
          continue;
        }
        if (on1 > a0 || on1 > a2) score -= 2;
      } else {
        if (on1 > a0 || on1 > a2) {
          on[1] = false;
          continue;
        }
        if (!(5 * on1 <= 4 * a0 && 5 * on1 <= 4 * a2)) score -= 2;
      }
      if (score < 93) on[1] = false;
    } else if (n == 4) {
      int y1 = 0, y2 = 0, rx1 = 0, rx2 = 0, cert = 0;
      PageBits page;
      page.bits = image;
      page.rowBytes = rowBytes;
      page.width = W;
      page.height = Hi;
      const int value = ReadTabNumber(page, x, ty, by, float(gap) * 0.5f, staves, staveCount, s, f, u, &y1, &y2,
                                      &rx1, &rx2, &cert, sm, true);
      if (value != kTabCross) {
        on[4] = false;
        continue;
      }
      score = cert;
      x1 = rx1;
      right = rx2 - 1;  // the reader's right edge is excluded
    } else {
      on[n] = false;
    }
    if (!on[n]) continue;
    // 7.8 keeping
    if (!betterResult(score, right - x1, &results[n])) {
      on[n] = false;
      continue;
    }
    results[n].y1 = ty;
    results[n].y2 = by;
    results[n].x1 = x1;
    results[n].x2 = int16_t(right & 0xFFFF);
    certainty[n] = score;
  }
  // 8 conclusion
  if (on[0] && suspect && !(certainty[0] > certainty[1])) on[0] = false;
  if (on[0] && certainty[0] >= 100) on[1] = on[2] = on[3] = false;
  bool any = false;
  for (int n = 0; n < kNoteClasses; ++n) {
    if (!on[n]) continue;
    any = true;
    // With gap 20 a box whose rows span less than 16 is stored with 0, the value for no head,
    // though the call still answers true.
    results[n].certainty = results[n].y2 - results[n].y1 < 4 * gap / 5 ? 0 : certainty[n];
    results[n].small = 0;
  }
  return any;
}

bool goodPerc(int16_t a, int16_t b, int16_t c, int16_t d, int16_t e, int16_t f, int16_t g) {
  // With f = 80, a = 50, b = 10, c = 0 and d = 20, the sum reaches 80 only while g is below 3;
  // from 3 on b and e no longer count and 70 fails.
  if (a >= f) return true;
  if (g < 3) return a + b + d >= f || a + c + e >= f;
  return a + d >= f || a + c >= f;
}

bool nogap(const uint8_t* image, int lastWord, int x1, int x2, int y1, int y2) {
  const int rowBytes = (lastWord + 1) * 4;
  // Rows with at most an eighth of their columns inked are thin; a box 16 wide and 40 high may
  // have 5 of them. `inked` is rewritten by each row, so the last row must hold ink too. Column x2
  // is excluded, row y2 included, and the caller must keep the box inside the image.
  int thin = 0;
  bool inked = false;
  for (int y = y1; y <= y2; ++y) {
    int k = 0;
    for (int x = x1; x < x2; ++x) k += (image[long(y) * rowBytes + (x >> 3)] >> (x & 7)) & 1;
    inked = k > 0;
    if (k <= (x2 - x1) / 8 && ++thin > (y2 - y1) / 8) return false;
  }
  return inked;
}

void UpdateCrotchetProb1(bool skip, int a, int b, int* p) {
  if (skip) return;
  // The level is only ever raised: a = 45 and b = 75 give 2, and a stored 3 stays.
  int level = 0;
  if (a >= 17 && a <= 32 && b >= 50 && b <= 60) level = 1;
  else if (a >= 33 && a <= 39) level = b >= 50 && b <= 80 ? 3 : b >= 45 && b <= 90 ? 2 : 0;
  else if (a >= 40 && a <= 59) level = b >= 30 && b <= 70 ? 3 : b >= 20 && b <= 80 ? 2 : 0;
  else if (a >= 60 && a <= 65) level = b >= 20 && b <= 50 ? 3 : b >= 10 && b <= 55 ? 2 : 0;
  else if (a >= 66 && a <= 83 && b >= 40 && b <= 50) level = 1;
  *p = std::max(*p, level);
}

void UpdateCrotchetProb2(int a, int b, int c, bool flag, int* p) {
  // In the middle range the smaller of b and c decides, outside it their mean. For a = 50, b = 55,
  // c = 80 the level is 3, or 2 when `flag` tightens the limits.
  const int m = (b + c) / 2, least = std::min(b, c);
  int level = 0;
  if (a >= 34 && a <= 66) level = least <= (flag ? 49 : 59) ? 3 : least <= (flag ? 59 : 69) ? 2 : 0;
  else if ((a >= 17 && a <= 33) || (a >= 67 && a <= 83)) level = m <= 19 ? 2 : m <= 29 ? 1 : 0;
  *p = std::max(*p, level);
}
