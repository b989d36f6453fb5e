/*
 * Scores shape codes, which hold a shape as runs of dark and light cells by rows and then by
 * columns, against stored template codes. A block offset is first checked against its area; the
 * block then yields its cost limits and a list of template nodes, and the nodes are compared line
 * by line until a best class and score remain. The caller's LINEDATA buffers are scratch space,
 * overwritten at each line pair. The rest works on bitmaps and geometry: projecting a template
 * onto an image, thinning strokes, mapping and shortening lines, and filling the slant tables,
 * which hold zeros until createLineData has run.
 */
#include "recognition/LineTemplates.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/ByteIO.h"
#include "platform/Msgs.h"
#include "recognition/SymbolTemplates.h"

// While the areas are null, Block refuses any offset, so comparetextChars and compareShapeBMP
// answer 0 with class 0.
int ntextCharBlocks = 0, ntextNodeBlocks = 0, sizeoftextCharArea = 0, sizeoftextNodeArea = 0;
uint8_t* textcharArea = nullptr;
uint8_t* textnodeArea = nullptr;

// Byte 0 of a line record is its whole length: a 4-byte header plus 4 bytes per run, so a length
// of 16 gives 3 runs. One byte allows at most 62 runs, well within kMaxLineRuns.
void makeLINEDATA(const uint8_t* lineRecord, LINEDATA* ld) {
  const int runs = lineRecord[0] >= 4 ? (lineRecord[0] - 4) / 4 : 0;
  ld->count = uint32_t(runs);
  for (int r = 0; r < runs; ++r) {
    const uint8_t* p = lineRecord + 4 + 4 * r;
    LINERUN& run = ld->runs[r];
    run.colour = p[0];
    run.spare[0] = run.spare[1] = run.spare[2] = 0;
    run.centre = p[1];
    run.length = p[2];
    run.position = p[3];
  }
}

// Records vary in length, so a line is reached only by walking over those before it. The last
// line's own length is not read here.
void makeLineOffsets(const uint8_t* first, const uint8_t** lines, int n) {
  if (n <= 0) return;
  lines[0] = first;
  for (int i = 1; i < n; ++i) lines[i] = lines[i - 1] + lines[i - 1][0];
}

bool bestfitline(const int* x, const int* y, int n, double* slope, double* intercept) {
  long long sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (int i = 0; i < n; ++i) {
    sx += x[i];
    sy += y[i];
    sxx += (long long)x[i] * x[i];
    sxy += (long long)x[i] * y[i];
  }
  const long long den = (long long)n * sxx - sx * sx;
  // The denominator is 0 for a single point or when the x values are all equal; a caller must then
  // leave its shifts as they are.
  if (den == 0 || n <= 0) {
    *slope = 0;
    *intercept = 0;
    return false;
  }
  const double d = double(den);
  *slope = double((long long)n * sxy - sx * sy) / d;
  *intercept = double(sy * sxx - sx * sxy) / d;
  // A slope beyond the limit is replaced by the limit, and the intercept is recomputed so that the
  // line passes through the first point instead of the least-squares centre.
  if (*slope > 0.095) {
    *slope = 0.095;
    *intercept = y[0] - 0.095 * x[0];
  } else if (*slope < -0.095) {
    *slope = -0.095;
    *intercept = y[0] + 0.095 * x[0];
  }
  return true;
}

// Each template run is paired with the sample run of its colour that is nearest in centre plus
// length. Pairing is not exclusive, so two template runs may share a sample run, and sample runs
// left unpaired cost nothing. Example: centre 40, length 24 against centre 50, length 16 is a
// distance of 18, which adds -10 to the shift and 8 to the cost.
int compareLines2(const uint8_t* templateLine, const uint8_t* sampleLine, int* lengthCost, int* templateRuns,
                  LINEDATA* ld1, LINEDATA* ld2, LINEDATA* /*ld3*/) {
  makeLINEDATA(templateLine, ld1);
  makeLINEDATA(sampleLine, ld2);
  int shift = 0, cost = 0;
  for (uint32_t i = 0; i < ld1->count; ++i) {
    const LINERUN& a = ld1->runs[i];
    const LINERUN* best = nullptr;
    int bestD = 0;
    for (uint32_t j = 0; j < ld2->count; ++j) {
      const LINERUN& b = ld2->runs[j];
      if (b.colour != a.colour) continue;
      const int d = std::abs(int(a.centre) - int(b.centre)) + std::abs(int(a.length) - int(b.length));
      if (!best || d < bestD) {
        best = &b;
        bestD = d;
      }
      // A distance of 4 or less counts as a perfect match and ends the search, even if a later run
      // would be closer.
      if (d <= 4) {
        bestD = 0;
        break;
      }
    }
    // With no run of this colour in the sample, a template run costs its whole length, unless it
    // is shorter than 9 and so ignored.
    if (!best) {
      if (a.length >= 9) cost += int(a.length);
      continue;
    }
    // Pairs up to 16 apart are free; beyond that, centre and length are judged separately, and a
    // short run can add to the cost but not to the shift.
    if (bestD <= 16) continue;
    const int dc = int(a.centre) - int(best->centre);
    const int dl = int(a.length) - int(best->length);
    if (a.length >= 9 && std::abs(dc) > 4) shift += dc;
    if (std::abs(dl) > 4) cost += std::abs(dl);
  }
  *lengthCost = cost;
  *templateRuns = int(ld1->count);
  // The shift keeps its sign, so opposite shifts within a line cancel, and Pass can fit a slant
  // across the lines.
  return shift;
}

namespace {

// Sub-records are a tag byte, a length byte counting both, and a payload. Tag 0 ends the list, and
// so does a length below 2, which could not move the walk on properly. Tag 10 holds the two
// limits, low byte first; without it lo is 0 and any cost below 65536 reaches class 1.
void Limits(const uint8_t* sub, uint32_t* lo, uint32_t* hi) {
  *lo = 0;
  *hi = kNoMatchCost;
  for (const uint8_t* p = sub; p[0] != 0 && p[1] >= 2; p += p[1]) {
    if (p[0] == 10) {
      *lo = uint32_t(p[2]) | uint32_t(p[3]) << 8;
      *hi = uint32_t(p[4]) | uint32_t(p[5]) << 8;
      return;
    }
  }
}

// One pass (rows or columns) of n line pairs; adds to the cost and runs.
void Pass(const uint8_t* tFirst, const uint8_t* sFirst, int n, uint64_t* total, uint64_t* runs, LINEDATA* ld1,
          LINEDATA* ld2, LINEDATA* ld3) {
  const size_t count = n > 0 ? size_t(n) : 0;
  std::vector<const uint8_t*> tl(count), sl(count);
  makeLineOffsets(tFirst, tl.data(), n);
  makeLineOffsets(sFirst, sl.data(), n);
  std::vector<int> xs(count), shift(count), cost(count);
  for (int i = 0; i < n; ++i) {
    int r = 0;
    xs[size_t(i)] = i;
    shift[size_t(i)] = compareLines2(tl[size_t(i)], sl[size_t(i)], &cost[size_t(i)], &r, ld1, ld2, ld3);
    *runs += uint64_t(r);
  }
  double slope, intercept;
  if (bestfitline(xs.data(), shift.data(), n, &slope, &intercept)) {
    for (int i = 0; i < n; ++i) {
      int& s = shift[size_t(i)];
      // Twice the distance from the fitted line is rounded to an even number, halved, and averaged
      // with the raw shift, so half of the slant still counts. Example: a shift of 5 where the
      // line gives 1 makes r = 8 and the new shift (5 + 4) / 2 = 4.
      int r = 2 * s - int(2 * (slope * i + intercept));
      if (r % 2 != 0) r += r > 0 ? 1 : -1;
      s = (s + r / 2) / 2;
    }
  }
  // Signs are dropped only now, after the fit has used them.
  for (int i = 0; i < n; ++i) *total += uint64_t(std::abs(shift[size_t(i)]) + cost[size_t(i)]);
}

// The end of a row and column list: the start of line n.
const uint8_t* After(const uint8_t* first, int n) {
  const uint8_t* p = first;
  for (int i = 0; i < n; ++i) p += p[0];
  return p;
}

}  // namespace

uint32_t compareShapes2(const uint8_t* templateCode, const uint8_t* sampleCode, const uint8_t* subRecords,
                        int* cls, LINEDATA* ld1, LINEDATA* ld2, LINEDATA* ld3) {
  uint32_t lo, hi;
  Limits(subRecords, &lo, &hi);
  *cls = 0;
  const int w = templateCode[4], h = templateCode[5];
  // Lines are compared by index, so codes of different width or height cannot be matched at all.
  if (sampleCode[4] != w || sampleCode[5] != h) return kNoMatchCost;
  uint64_t total = 0, runs = 0;
  Pass(templateCode + 8, sampleCode + 8, h, &total, &runs, ld1, ld2, ld3);
  // The column lines follow directly after the h row lines, so their start is found by walking
  // over the rows.
  Pass(After(templateCode + 8, h), After(sampleCode + 8, h), w, &total, &runs, ld1, ld2, ld3);
  // The cost is in tenths per template run, which makes large and small shapes comparable: a total
  // of 30 over 12 runs gives 25, which is class 1 for limits 20 and 40.
  const uint32_t cost = runs ? uint32_t(total * 10 / runs) : kNoMatchCost;
  *cls = cost < lo ? 2 : cost < hi ? 1 : 0;
  return cost;
}

namespace {

// The block at `offset` of `area` when it lies wholly inside; its node list.
const uint8_t* Block(const uint8_t* area, int size, int offset, uint32_t* nodes, const uint8_t** offsets) {
  // A block is a 2-byte length, 2 more bytes, the sub-records, a 4-byte terminator starting with
  // 0, a 4-byte node count and the 4-byte node offsets. The smallest possible block is therefore
  // 12 bytes.
  if (!area || offset < 0 || offset + 4 > size) return nullptr;
  const uint8_t* b = area + offset;
  const int len = b[0] | b[1] << 8;
  if (len < 12 || offset + len > size) return nullptr;
  int p = 4;
  while (p + 2 <= len && b[p] != 0 && b[p + 1] >= 2) p += b[p + 1];
  // The terminator and the count must both fit before either is read; the bounds test has to come
  // first.
  if (p + 8 > len || b[p] != 0) return nullptr;
  p += 4;
  *nodes = host::ReadU32LE(b + p);
  // Dividing the space left, rather than multiplying the count, keeps a huge count from
  // overflowing the test.
  if (*nodes > uint32_t(len - p - 4) / 4) return nullptr;
  *offsets = b + p + 4;
  return b;
}

}  // namespace

int compareChars(int blockOffset, const uint8_t* sampleCode, int* cls, LINEDATA* ld1, LINEDATA* ld2,
                 LINEDATA* ld3) {
  *cls = 0;
  uint32_t n = 0;
  const uint8_t* offsets = nullptr;
  const uint8_t* b = Block(charArea, sizeofCharArea, blockOffset, &n, &offsets);
  if (!b) return 0;
  uint32_t lo, hi;
  Limits(b + 4, &lo, &hi);
  int bestClass = -1;
  uint32_t bestCost = 0;
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t off = host::ReadU32LE(offsets + 4 * i);
    if (off >= uint32_t(sizeofNodeArea)) continue;
    int c = 0;
    const uint32_t cost = compareShapes2(nodeArea + off, sampleCode, b + 4, &c, ld1, ld2, ld3);
    // A higher class wins whatever its cost; cost decides only between nodes of equal class.
    if (c > bestClass || (c == bestClass && cost < bestCost)) {
      bestClass = c;
      bestCost = cost;
    }
  }
  if (bestClass <= 0) return 0;
  *cls = bestClass;
  // Class 1 runs from 90 at lo down towards 80 at hi, and class 2 from 100 at cost 0 down towards
  // 90 at lo. With limits 20 and 40, cost 25 scores 88 and cost 15 scores 93. The special cases
  // keep the divisors from being 0.
  if (bestClass == 1) return hi == lo ? 85 : int(90 - (bestCost - lo) * 10 / (hi - lo));
  return lo == 0 ? 95 : int(100 - bestCost * 10 / lo);
}

// The answer points into charArea just past the tag and length bytes, so it is valid only as long
// as that area is. A refused offset gives the same message as a block without the record.
const uint8_t* GetMusicBlock(int blockOffset) {
  uint32_t n = 0;
  const uint8_t* offsets = nullptr;
  const uint8_t* b = Block(charArea, sizeofCharArea, blockOffset, &n, &offsets);
  if (b)
    for (const uint8_t* p = b + 4; p[0] != 0 && p[1] >= 2; p += p[1])
      if (p[0] == 3) return p + 2;
  Msgs_Report(0, 683);
  return nullptr;
}

int comparetextChars(int blockOffset, const uint8_t* sampleCode, int* cls) {
  *cls = 0;
  uint32_t n = 0;
  const uint8_t* offsets = nullptr;
  const uint8_t* b = Block(textcharArea, sizeoftextCharArea, blockOffset, &n, &offsets);
  if (!b) return 0;
  std::vector<LINEDATA> ld(3);
  int bestClass = 0;
  uint32_t lowest = kNoMatchCost;
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t off = host::ReadU32LE(offsets + 4 * i);
    if (off >= uint32_t(sizeoftextNodeArea)) continue;
    int c = 0;
    const uint32_t cost = compareShapes2(textnodeArea + off, sampleCode, b + 4, &c, &ld[0], &ld[1], &ld[2]);
    if (c > bestClass) bestClass = c;
    if (cost < lowest) lowest = cost;
  }
  // Class and lowest cost are tracked apart and may come from different nodes. A cost below 1000
  // lifts class 0 to 1, and the score follows the cost alone: 250 gives 75.
  if (bestClass == 0 && lowest < 1000) bestClass = 1;
  *cls = bestClass;
  return lowest < 1000 ? int((1000 - lowest) / 10) : 0;
}

int RoundedAverage(int a, int b) {
  if (b == 0) return 0;
  // Working on twice the quotient keeps the half that integer division would drop: 7 / 2 gives 7,
  // then 8, then 4, and -7 / 2 gives -4.
  int q = 2 * a / b;
  if (q % 2 != 0) q += q > 0 ? 1 : -1;
  return q / 2;
}

int shortenLine(const LINEDATA* src, LINEDATA* dst, int k, int* halfLength) {
  // The two lines must be separate objects: memcpy does not allow overlap, and the shifting below
  // reads from src while writing dst.
  std::memcpy(dst, src, sizeof(LINEDATA));
  *halfLength = 0;
  const int n = int(src->count > uint32_t(kMaxLineRuns) ? kMaxLineRuns : src->count);
  if (k <= 0 || k > n) return n;
  const int i = k - 1;
  *halfLength = int(src->runs[i].length / 2);
  if (n == 1) {
    dst->count = 0;
    return 0;
  }
  if (i == 0) {  // joined to the second run
    LINERUN r = src->runs[1];
    r.length += src->runs[0].length;
    r.centre = uint32_t(RoundedAverage(int(r.centre), 2));
    dst->runs[0] = r;
    for (int j = 2; j < n; ++j) dst->runs[j - 1] = src->runs[j];
    dst->count = uint32_t(n - 1);
  } else if (i == n - 1) {  // joined to the run before
    LINERUN& r = dst->runs[n - 2];
    const LINERUN& gone = src->runs[n - 1];
    r.length += gone.length;
    r.centre = (r.centre + gone.centre + gone.length / 2) / 2;
    dst->count = uint32_t(n - 1);
  } else {  // it and the run after merge into the run before
    // Removing an inner run makes its neighbours one, so the count falls by two: taking run 3 out
    // of 5 leaves run 1, the merged runs 2 to 4, and run 5.
    LINERUN& r = dst->runs[i - 1];
    r.length = src->runs[i - 1].length + src->runs[i].length + src->runs[i + 1].length;
    r.centre = (src->runs[i - 1].centre + src->runs[i + 1].centre) / 2;
    for (int j = i + 2; j < n; ++j) dst->runs[j - 2] = src->runs[j];
    dst->count = uint32_t(n - 2);
  }
  return int(dst->count);
}

int getBlockLine(int a, int limit, int c, int d, int e, int f, int g, int h) {
  if (e == 65536 || g == 65536) return a;
  auto map = [](int v, int from0, int from1, int to0, int to1) {
    // A piece of zero width maps to the start of its target, which avoids a division by zero.
    if (from1 == from0) return to0;
    return to0 + (v - from0) * (to1 - to0) / (from1 - from0);
  };
  int r;
  if (a < e)
    r = map(a, c, e, 0, g);
  else if (a <= f)
    r = map(a, e, f, g, h);
  else
    r = map(a, f, d, h, limit);
  // The upper bound is applied first, so a limit of 0 ends at 0 and not at -1.
  if (r >= limit) r = limit - 1;
  if (r < 0) r = 0;
  return r;
}

namespace {

// The lowest bit of a byte is its leftmost pixel, and anything outside the image reads as white.
int InkAt(const uint8_t* image, size_t rowbytes, int x, int y, int width, int height) {
  if (x < 0 || y < 0 || x >= width || y >= height) return 0;
  return (image[size_t(y) * rowbytes + size_t(x >> 3)] >> (x & 7)) & 1;
}

bool AnyInk(const uint8_t* image, size_t rowbytes, int l, int t, int r, int b, int width, int height) {
  for (int y = t; y < b; ++y)
    for (int x = l; x < r; ++x)
      if (InkAt(image, rowbytes, x, y, width, height)) return true;
  return false;
}

}  // namespace

int compareShapeBMP2(const uint8_t* image, int cwidth, int x1, int y1, int x2, int y2, const uint8_t* templateCode,
                     int* cls, int imageWidth, int imageHeight) {
  *cls = 0;
  const int w = templateCode[4], h = templateCode[5];
  if (w == 0 || h == 0 || x2 < x1 || y2 < y1) return 0;
  const size_t rowbytes = size_t(cwidth + 1) * 4;
  const double cw = double(x2 - x1 + 1) / w, ch = double(y2 - y1 + 1) / h;
  int dark = 0, hit = 0;
  const uint8_t* line = templateCode + 8;
  // Rows and then columns are walked in one loop, so the dark parts are tested in both directions.
  // A run with centre 20 and length 24 goes from (20 - 12) / 8 = 1 to 4, the end being exclusive.
  for (int i = 0; i < h + w; ++i) {
    const bool row = i < h;
    const int runs = (line[0] - 4) / 4;
    for (int r = 0; r < runs; ++r) {
      const uint8_t* run = line + 4 + 4 * r;
      if (run[0] != 1) continue;
      // Cells start..end along the line, in eighths.
      const double start = (run[1] - run[2] / 2.0) / 8.0, end = (run[1] + run[2] / 2.0) / 8.0;
      const int index = run[3] / 8;
      int l, t, rr, b;
      if (row) {
        l = x1 + int(start * cw), rr = x1 + int(end * cw), t = y1 + int(index * ch), b = y1 + int((index + 1) * ch);
      } else {
        t = y1 + int(start * ch), b = y1 + int(end * ch), l = x1 + int(index * cw), rr = x1 + int((index + 1) * cw);
      }
      ++dark;
      // The rectangle is widened to at least one pixel each way; otherwise a run on a small image
      // area could be empty and never count as hit.
      hit += AnyInk(image, rowbytes, l, t, std::max(rr, l + 1), std::max(b, t + 1), imageWidth, imageHeight);
    }
    line += line[0];
  }
  *cls = 2;
  return dark ? hit * 100 / dark : 0;
}

int compareShapeBMP(const uint8_t* image, int cwidth, int x1, int y1, int x2, int y2, int blockOffset, int* cls,
                    int imageWidth, int imageHeight) {
  *cls = 0;
  uint32_t n = 0;
  const uint8_t* offsets = nullptr;
  if (!Block(textcharArea, sizeoftextCharArea, blockOffset, &n, &offsets)) return 0;
  int bestClass = 0, lowest = 1 << 30;
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t off = host::ReadU32LE(offsets + 4 * i);
    if (off >= uint32_t(sizeoftextNodeArea)) continue;
    int c = 0;
    const int result =
        compareShapeBMP2(image, cwidth, x1, y1, x2, y2, textnodeArea + off, &c, imageWidth, imageHeight);
    bestClass = std::max(bestClass, c);
    lowest = std::min(lowest, result);
  }
  if (bestClass == 0 && lowest < 1000) bestClass = 1;
  *cls = bestClass;
  return lowest < 1000 ? (1000 - lowest) / 10 : 0;
}

bool NormaliseStrokeWidth(uint8_t* image, int cwidth, int x1, int y1, int x2, int y2, int imageHeight) {
  const int imageWidth = (cwidth + 1) * 32;
  x1 = std::max(x1, 0);
  y1 = std::max(y1, 0);
  x2 = std::min(x2, imageWidth - 1);
  y2 = std::min(y2, imageHeight - 1);
  if (!image || x2 < x1 || y2 < y1) return false;
  const int w = x2 - x1 + 1, h = y2 - y1 + 1;
  const size_t rowbytes = size_t(cwidth + 1) * 4;
  std::vector<uint8_t> work(size_t(w) * size_t(h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) work[size_t(y * w + x)] = uint8_t(InkAt(image, rowbytes, x1 + x, y1 + y, imageWidth, imageHeight));
  // Removable neighbourhoods: bits clockwise from the right (0 right, 1
  // below-right, 2 below, 3 below-left, 4 left, 5 above-left, 6 above, 7
  // above-right).
  bool removable[256];
  // A pixel may go if it has two or more ink neighbours, which spares stroke ends and single dots;
  // a white edge neighbour, which spares the inside; and one white-to-ink change, which keeps
  // strokes connected. Ink to the left and right only (p = 17) has two changes and stays, since
  // removing it would cut the stroke.
  for (int p = 0; p < 256; ++p) {
    int n = 0, changes = 0;
    for (int k = 0; k < 8; ++k) {
      n += (p >> k) & 1;
      if (!((p >> k) & 1) && ((p >> ((k + 1) & 7)) & 1)) ++changes;
    }
    const bool edgeWhite = !(p & 1) || !(p & 4) || !(p & 16) || !(p & 64);
    removable[p] = n >= 2 && edgeWhite && changes == 1;
  }
  // Pixels outside the rectangle count as white, so a stroke crossing its border is thinned as if
  // it ended there.
  auto at = [&](int x, int y) { return x < 0 || y < 0 || x >= w || y >= h ? 0 : int(work[size_t(y * w + x)]); };
  for (bool removed = true; removed;) {
    removed = false;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        if (!at(x, y)) continue;
        const int p = at(x + 1, y) | at(x + 1, y + 1) << 1 | at(x, y + 1) << 2 | at(x - 1, y + 1) << 3 |
                      at(x - 1, y) << 4 | at(x - 1, y - 1) << 5 | at(x, y - 1) << 6 | at(x + 1, y - 1) << 7;
        if (removable[p]) {
          // Removal takes effect at once, so the next pixels of this pass see it; deciding a whole
          // pass beforehand could erase a two-pixel stroke from both sides.
          work[size_t(y * w + x)] = 0;
          removed = true;
        }
      }
  }
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t& b = image[size_t(y1 + y) * rowbytes + size_t((x1 + x) >> 3)];
      const uint8_t bit = uint8_t(1 << ((x1 + x) & 7));
      // Only this pixel's bit changes, so neighbours outside the rectangle that share the byte are
      // kept.
      b = work[size_t(y * w + x)] ? uint8_t(b | bit) : uint8_t(b & ~bit);
    }
  return true;
}

int InMovableBlock(int x, int code, const uint8_t* subRecords, const LINEDATA* rowLines, int rows,
                   const LINEDATA* columnLines, int columns, int* first, int* last, int* firstRow, int* lastRow,
                   int* firstColumn, int* lastColumn, int* extra) {
  *firstRow = *lastRow = *firstColumn = *lastColumn = int(kNoMatchCost);
  for (const uint8_t* p = subRecords; p[0] != 0 && p[1] >= 2; p += p[1]) {
    // A usable record needs its tag, its length and six payload bytes. When none matches, first,
    // last and extra are left unwritten, while the row and column results are 65536.
    if (p[0] != 4 || p[1] < 8) continue;
    const uint8_t* q = p + 2;
    if (q[0] != code || x < q[3] || x > q[4]) continue;
    *first = q[3];
    *last = q[4];
    *extra = q[5];
    auto holds = [&](const LINEDATA& l) {
      for (uint32_t r = 0; r < l.count && r < uint32_t(kMaxLineRuns); ++r)
        if (l.runs[r].colour == 1 && l.runs[r].length >= q[1] && l.runs[r].length <= q[2]) return true;
      return false;
    };
    auto scan = [&](const LINEDATA* lines, int n, int* lo, int* hi) {
      for (int i = *first; i <= *last && i < n; ++i)
        if (holds(lines[i])) {
          if (*lo == int(kNoMatchCost)) *lo = i;
          *hi = i;
        }
    };
    scan(rowLines, rows, firstRow, lastRow);
    // Columns are searched only after a row was found, over the same index range. The answer is 1
    // even if neither search finds a run.
    if (*firstRow != int(kNoMatchCost)) scan(columnLines, columns, firstColumn, lastColumn);
    return 1;
  }
  return 0;
}

double beamang[29];
int beamGradient[29];
int beamLinex[29][14];
int beamLiney[29][14];
int flagupLinex[8][7];
int flagupLiney[8][7];
int flagdownLinex[8][7];
int flagdownLiney[8][7];

namespace {

constexpr double kRadiansPerDegree = 0.017453292522222223;

// t / 2 with an odd t moved one further from zero first: twice a value,
// truncated, becomes that value rounded to the nearest, halves away from 0.
int HalfAwayFromZero(int t) {
  if (t % 2 != 0) t += t > 0 ? 1 : -1;
  return t / 2;
}

}  // namespace

void createLineData() {
  static const int kBeamDegrees[29] = {-30, -28, -26, -24, -22, -20, -18, -16, -14, -12, -10, -8, -6, -4, 0,
                                       4,   6,   8,   10,  12,  14,  16,  18,  20,  22,  24,  26, 28, 30};
  static const int kFlagDegrees[8] = {38, 40, 43, 47, 50, 54, 58, 62};
  for (int a = 0; a < 29; ++a) {
    beamang[a] = kBeamDegrees[a];
    beamang[a] *= kRadiansPerDegree;
  }
  for (int a = 0; a < 29; ++a) {
    for (int j = 0; j < 14; ++j) {
      // The doubled value is truncated and then halved with rounding: at 20 degrees, point 5 has x
      // 9.39 to 9 to 10 to 5 and y 3.42 to 3 to 4 to 2.
      beamLinex[a][j] = HalfAwayFromZero(int(std::cos(beamang[a]) * (2 * j)));
      beamLiney[a][j] = HalfAwayFromZero(int((2 * j) * std::sin(beamang[a])));
    }
    // The tangent in 1/4096 units, truncated towards zero: 20 degrees gives 1490.
    beamGradient[a] = int(std::sin(beamang[a]) * 4096 / std::cos(beamang[a]));
  }
  for (int f = 0; f < 8; ++f) {
    const double r = kFlagDegrees[f] * kRadiansPerDegree;
    for (int j = 0; j < 7; ++j) {
      const int x = HalfAwayFromZero(int(std::cos(r) * (2 * j)));
      const int y = HalfAwayFromZero(int((2 * j) * std::sin(r)));
      // Both flag directions share their x steps and differ only in the sign of y.
      flagupLinex[f][j] = flagdownLinex[f][j] = x;
      flagupLiney[f][j] = y;
      flagdownLiney[f][j] = -y;
    }
  }
}
