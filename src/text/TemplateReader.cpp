/*
 * Scores a glyph in a one-bit image against stroke templates and picks the character that fits
 * best. For each stroke, Compare asks the cache or Trace for the rows and columns of pixels
 * followed out from a seed, then takes penalties off 100 for measures outside the template's
 * ranges. Pixels used by one stroke are claimed, so the next starts elsewhere and the order of
 * strokes matters. The cache and the observer are file-wide state: the first comparison of each
 * new glyph must pass firstOfGlyph, which empties the cache. ocrBlockNew does this itself as it
 * runs through the templates.
 */
#include "text/TemplateReader.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <vector>

#include "text/TextTemplates.h"

namespace {

// One traced row (low/high: left and right boundary, at: y) or column
// (top and bottom boundary, at: x).
struct Line {
  int low, high, at;
  bool lowOpen, highOpen;
  // The open flags are left out, so lines with the same ends and place count as equal in the
  // shared-pixel check and in the cache key.
  bool operator==(const Line& o) const { return low == o.low && high == o.high && at == o.at; }
};

// What tracing one stroke gives, and what the cache keeps of it.
struct Traced {
  bool found = false;
  int left = 0, right = 0, top = 0, bottom = 0;
  double angle[4] = {};  // top, bottom, left, right
  // For each side, closed is the percentage of points that are not open and openAt the mean offset
  // in the box of the open ones. Both are 0 when the side has no points.
  int closed[4] = {};
  int openAt[4] = {};
  std::vector<Line> rows, columns;
};

// The cache key: the stroke's description, and the rows and columns that
// earlier strokes of the comparison had claimed, since they steer the seed.
// Keeping them makes a stroke's result the same whatever was compared
// before it, and keeps its rows and columns for the later checks.
struct CacheEntry {
  // Seed, rows and columns regions, four bytes each in that order. The image is not part of the
  // key, so entries hold for one glyph box only.
  uint8_t regions[12];
  bool colour;
  uint32_t hMode, vMode;
  std::vector<Line> claimedRows, claimedColumns;
  Traced result;
};

CacheEntry g_Cache[kStrokeCacheEntries];
int nCacheEntries = 0;
StrokeObserver g_Observer = nullptr;
void* g_ObserverContext = nullptr;

struct Glyph {
  const uint8_t* image;
  int rowBytes, width, height;  // the image
  int x1, y1, x2, y2;           // the box
  double sx, sy;
  int xstep, ystep;

  // Bits run from the low end of each byte: x = 10 is bit 2 of byte 1. Outside the image
  // everything reads as no ink.
  bool Ink(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return false;
    return (image[static_cast<size_t>(y) * static_cast<size_t>(rowBytes) + static_cast<size_t>(x / 8)] >>
            (x % 8) & 1) != 0;
  }
  // Template positions count sixteenths of the box: in a box 40 wide sx is 2.5, and b = 8 lies 20
  // pixels in.
  int X(uint8_t b) const { return x1 + static_cast<int>(b * sx); }
  int Y(uint8_t b) const { return y1 + static_cast<int>(b * sy); }
};

struct Region {
  int xLow, xHigh, yLow, yHigh;
};

// Low bounds are kept within the box, and high ones, which are exclusive, between one pixel in and
// the far edge. The clamps need a box at least one pixel wide and high, which MakeGlyph ensures.
Region MapRegion(const Glyph& g, const uint8_t r[4]) {
  Region out;
  out.xLow = std::clamp(g.X(r[0]), g.x1, g.x2 - 1);
  out.xHigh = g.X(r[1]);
  if (out.xHigh <= g.x1) out.xHigh = g.x1 + 1;
  if (out.xHigh > g.x2) out.xHigh = g.x2;
  out.yLow = std::clamp(g.Y(r[2]), g.y1, g.y2 - 1);
  out.yHigh = g.Y(r[3]);
  if (out.yHigh <= g.y1) out.yHigh = g.y1 + 1;
  if (out.yHigh > g.y2) out.yHigh = g.y2;
  return out;
}

// Clips the box to the image; false when nothing of it is left.
bool MakeGlyph(const uint8_t* image, int rowWordsLess1, int rows, int left, int top, int right,
               int bottom, Glyph* g) {
  if (!image || rowWordsLess1 < 0 || rows <= 0) return false;
  g->image = image;
  // Rows are whole 32-bit words: rowWordsLess1 = 2 means 12 bytes, or 96 pixels.
  g->rowBytes = 4 * (rowWordsLess1 + 1);
  g->width = 8 * g->rowBytes;
  g->height = rows;
  g->x1 = std::max(left, 0);
  g->y1 = std::max(top, 0);
  g->x2 = std::min(right, g->width);
  g->y2 = std::min(bottom, rows);
  if (g->x2 - g->x1 < 1 || g->y2 - g->y1 < 1) return false;
  const int w = g->x2 - g->x1, h = g->y2 - g->y1;
  g->sx = w / 16.0;
  g->sy = h / 16.0;
  // Boxes under 64 pixels wide are sampled at every pixel; one 96 wide uses every third.
  g->xstep = std::max(w / 32, 1);
  g->ystep = std::max(h / 32, 1);
  return true;
}

// Rows and columns are traced by one routine: `a` runs along the line (x
// for a row), `b` across (y for a row).
struct Axis {
  const Glyph* g;
  bool rows;
  bool colour;
  int aLow, aHigh, bLow, bHigh;
  int astep, bstep;
  int highEdge;  // at or past it the high walk's gap test meets the image edge
  bool lowGap, highGap;
  bool acrossExtent;  // the line's b widens the extent across

  // For a white stroke (colour false) a place outside the image matches, as Ink is false there, so
  // the gap tests look at the image edge first.
  bool Has(int a, int b) const { return (rows ? g->Ink(a, b) : g->Ink(b, a)) == colour; }
};

// Traces one line; false when the pass ends here.
bool TraceLine(const Axis& ax, int seedA, int b, bool upward, const Line* prev, int* extLowA,
               int* extHighA, int* extLowB, int* extHighB, Line* out) {
  bool any = false;
  for (int a = ax.aLow; a < ax.aHigh && !any; a += ax.astep) any = ax.Has(a, b);
  if (!any) return false;

  // Walks from the seed to the low side, then to the high side. low and high are the first samples
  // beyond the run: with step 1 and ink at 5 to 9, seed 7 gives 4 and 10. Seed 12 first passes 12
  // to 10, sets high to 10 at pixel 9 and goes on to the same low, 4, so it needs no high walk.
  bool lowSet = false, highSet = false, lowOpen = false, highOpen = false;
  int low = 0, high = 0;
  {
    int a = seedA;
    bool inRun = false, passed = false;
    while (a >= ax.aLow) {
      if (ax.Has(a, b)) {
        if (!inRun) {
          inRun = true;
          if (passed && !highSet) {  // the run lies wholly on the low side of the seed
            high = a + ax.astep;
            highSet = true;
          }
        }
        a -= ax.astep;
        continue;
      }
      if (!inRun) {
        passed = true;
        a -= ax.astep;
        continue;
      }
      // With lowGap a single missing sample is bridged if the next one has the colour. Near the
      // image edge there is no next sample to test: ink stops there, while white goes on towards
      // the region's end.
      if (ax.lowGap) {
        if (a < ax.astep) {
          if (!ax.colour) {
            a -= ax.astep;
            continue;
          }
          break;
        }
        if (ax.Has(a - ax.astep, b)) {
          a -= ax.astep;
          continue;
        }
      }
      break;
    }
    if (inRun) {
      low = a;
      lowSet = true;
      // Only a white run that leaves the region counts as open; ink that reaches the border is
      // closed.
      lowOpen = !ax.colour && a < ax.aLow;
    }
  }
  // Skipped when a run was found wholly on the low side, so such a run wins even over a nearer one
  // on the high side.
  if (!highSet) {
    int a = seedA;
    bool inRun = false, passed = false;
    while (a < ax.aHigh) {
      if (ax.Has(a, b)) {
        if (!inRun) {
          inRun = true;
          if (passed && !lowSet) {
            low = a - ax.astep;
            lowSet = true;
            lowOpen = false;
          }
        }
        a += ax.astep;
        continue;
      }
      if (!inRun) {
        passed = true;
        a += ax.astep;
        continue;
      }
      if (ax.highGap) {
        if (a >= ax.highEdge) {
          if (!ax.colour) {
            a += ax.astep;
            continue;
          }
          break;
        }
        if (ax.Has(a + ax.astep, b)) {
          a += ax.astep;
          continue;
        }
      }
      break;
    }
    if (inRun) {
      high = a;
      highSet = true;
      highOpen = !ax.colour && a >= ax.aHigh;
    }
  }

  if (lowSet) *extLowA = std::min(*extLowA, low);
  if (highSet) *extHighA = std::max(*extHighA, high);
  if (ax.acrossExtent) {
    if (upward)
      *extLowB = std::min(*extLowB, b);
    else
      *extHighB = std::max(*extHighB, b);
  }
  if (!lowSet || !highSet) return false;
  // Neighbouring lines must overlap by more than a touch: after a line from 4 to 10, one with low
  // 9 is refused and one with low 8 can stay.
  if (prev && (prev->low >= high - 1 || prev->high <= low + 1)) return false;
  *out = {low, high, b, lowOpen, highOpen};
  return true;
}

// Goes from the seed line to lower b, then from the line after it to higher b, each pass ending at
// the first refused line. Both share the limit kMaxLinePoints, and the first pass is served first.
// The result is in rising b, which matters to BestAngle because it joins neighbours.
void TracePasses(const Axis& ax, int seedA, int seedB, int* extLowA, int* extHighA, int* extLowB,
                 int* extHighB, std::vector<Line>* lines) {
  std::vector<Line> up;
  Line line;
  for (int b = seedB; b >= ax.bLow; b -= ax.bstep) {
    const Line* prev = up.empty() ? nullptr : &up.back();
    if (!TraceLine(ax, seedA, b, true, prev, extLowA, extHighA, extLowB, extHighB, &line)) break;
    up.push_back(line);
    if (up.size() >= static_cast<size_t>(kMaxLinePoints)) break;
  }
  std::vector<Line> down;
  for (int b = seedB + ax.bstep; b < ax.bHigh; b += ax.bstep) {
    if (up.size() + down.size() >= static_cast<size_t>(kMaxLinePoints)) break;
    const Line* prev = !down.empty() ? &down.back() : !up.empty() ? &up.front() : nullptr;
    if (!TraceLine(ax, seedA, b, false, prev, extLowA, extHighA, extLowB, extHighB, &line)) break;
    down.push_back(line);
  }
  lines->assign(up.rbegin(), up.rend());
  lines->insert(lines->end(), down.begin(), down.end());
}

// Halves up: twice the sum over the count, raised when odd, halved.
int RoundedMean(int64_t sum, int64_t count) {
  int64_t t = 2 * sum / count;
  if (t % 2 != 0) t += 1;
  return static_cast<int>(t / 2);
}

// Extent mode 0: the wider of two lines, else the mean of the inner lines.
void MeanExtent(const std::vector<Line>& lines, int step, int* low, int* high) {
  if (lines.empty()) return;
  // Adding step moves low from the sample before the run to its first one. Of two equally wide
  // lines the second is taken.
  if (lines.size() == 2) {
    const Line& a = lines[0];
    const Line& b = lines[1];
    const Line& wide = (b.high - (b.low + step) >= a.high - (a.low + step)) ? b : a;
    *low = wide.low + step;
    *high = wide.high;
    return;
  }
  // With three or more lines the first and last are left out: lows 4, 6, 7 and 20 at step 1
  // average 7 and 8, which rounds up to 8. A single line is used as it is.
  size_t from = 0, to = lines.size();
  if (lines.size() > 2) {
    from = 1;
    to = lines.size() - 1;
  }
  int64_t lows = 0, highs = 0;
  for (size_t i = from; i < to; ++i) {
    lows += lines[i].low + step;
    highs += lines[i].high;
  }
  const int64_t n = static_cast<int64_t>(to - from);
  *low = RoundedMean(lows, n);
  *high = RoundedMean(highs, n);
}

// Columns give the points of the top and bottom sides, rows those of left and right. Sides below 2
// are taken as top and bottom here and in Compare, so the SIDE values must keep that order.
void Measure(const Glyph& g, Traced* t) {
  std::vector<NTLinePoint> lists[4];
  for (const Line& c : t->columns) {
    lists[SIDE_TOP].push_back({c.at, c.low, static_cast<uint8_t>(c.lowOpen)});
    lists[SIDE_BOTTOM].push_back({c.at, c.high, static_cast<uint8_t>(c.highOpen)});
  }
  for (const Line& r : t->rows) {
    lists[SIDE_LEFT].push_back({r.low, r.at, static_cast<uint8_t>(r.lowOpen)});
    lists[SIDE_RIGHT].push_back({r.high, r.at, static_cast<uint8_t>(r.highOpen)});
  }
  for (int side = 0; side < 4; ++side) {
    const std::vector<NTLinePoint>& list = lists[side];
    BestAngle(list.data(), static_cast<int>(list.size()), &t->angle[side]);
    int open = 0, openSum = 0;
    for (const NTLinePoint& p : list) {
      if (!p.open) continue;
      ++open;
      openSum += side < 2 ? p.x - g.x1 : p.y - g.y1;
    }
    const int n = static_cast<int>(list.size());
    // Eight points with two open give 75.
    t->closed[side] = n ? 100 * (n - open) / n : 0;
    t->openAt[side] = open ? openSum / open : 0;
  }
}

Traced Trace(const Glyph& g, const TemplateStroke& s, const std::vector<Line>& claimedRows,
             const std::vector<Line>& claimedColumns) {
  Traced t;
  auto claimed = [&](int x, int y) {
    for (const Line& r : claimedRows)
      if (r.at == y && r.low <= x && x < r.high) return true;
    for (const Line& c : claimedColumns)
      if (c.at == x && c.low <= y && y < c.high) return true;
    return false;
  };
  auto hasColour = [&](int x, int y) { return g.Ink(x, y) == s.colour; };

  // The seed: the centre of its region, else the nearest free pixel of the colour.
  const int cx = std::clamp(g.x1 + static_cast<int>((s.seed[0] + s.seed[1]) * g.sx * 0.5), g.x1, g.x2 - 1);
  const int cy = std::clamp(g.y1 + static_cast<int>((s.seed[2] + s.seed[3]) * g.sy * 0.5), g.y1, g.y2 - 1);
  int seedX = -1, seedY = -1;
  if (hasColour(cx, cy) && !claimed(cx, cy)) {
    seedX = cx;
    seedY = cy;
  } else {
    const Region r = MapRegion(g, s.seed);
    // This is a squared distance, so a pixel 256 or more away is not taken. Among equally near
    // pixels the first in row order stays, as the test is strict.
    int64_t best = 65536;
    for (int y = r.yLow; y < r.yHigh; y += g.ystep) {
      for (int x = r.xLow; x < r.xHigh; x += g.xstep) {
        if (!hasColour(x, y) || claimed(x, y)) continue;
        const int64_t d = int64_t(x - cx) * (x - cx) + int64_t(y - cy) * (y - cy);
        if (d < best) {
          best = d;
          seedX = x;
          seedY = y;
        }
        if (d == 0) break;
      }
    }
  }
  if (seedX < 0) return t;
  t.found = true;

  // Both passes widen the same four extents. Mode 2 keeps the other direction's lines out of an
  // extent, mode 0 replaces it with MeanExtent's result if there are lines, and otherwise the
  // outermost ends stand.
  int left = seedX, right = seedX, top = seedY, bottom = seedY;
  const Region rr = MapRegion(g, s.rows);
  Axis rowAxis{&g, true, s.colour, rr.xLow, rr.xHigh, rr.yLow, rr.yHigh, g.xstep, g.ystep,
               g.width - g.xstep, s.sides[SIDE_LEFT].gap, s.sides[SIDE_RIGHT].gap, s.vMode != 2};
  TracePasses(rowAxis, seedX, seedY, &left, &right, &top, &bottom, &t.rows);
  const Region cr = MapRegion(g, s.columns);
  Axis colAxis{&g, false, s.colour, cr.yLow, cr.yHigh, cr.xLow, cr.xHigh, g.ystep, g.xstep,
               g.height - g.ystep - 1, s.sides[SIDE_TOP].gap, s.sides[SIDE_BOTTOM].gap, s.hMode != 2};
  TracePasses(colAxis, seedY, seedX, &top, &bottom, &left, &right, &t.columns);

  if (s.hMode == 0) MeanExtent(t.rows, g.xstep, &left, &right);
  if (s.vMode == 0) MeanExtent(t.columns, g.ystep, &top, &bottom);
  t.left = left;
  t.right = right;
  t.top = top;
  t.bottom = bottom;
  Measure(g, &t);
  return t;
}

// Angles are in degrees over points in rising x or y, so a level top gives 0 and an upright side
// 90. A side with fewer than two points also has 0, which passes class 1 for top and bottom but
// fails it for left and right. Unlisted classes accept any angle.
bool AnglePasses(uint32_t cls, bool topOrBottom, double a) {
  if (topOrBottom) {
    switch (cls) {
      case 1: return (a >= -15 && a <= 15) || a <= -165 || a >= 165;
      case 2: return (a >= 90 && a < 170) || (a >= -90 && a < -10);
      case 3: return (a > 10 && a <= 90) || (a > -170 && a <= -90);
      case 4: return (a > 10 && a < 170) || (a > -170 && a < -10);
      default: return true;
    }
  }
  switch (cls) {
    case 1: return a >= 75 && a <= 105;
    case 2: return (a >= -80 && a <= 0) || a >= 100;
    case 3: return (a >= 0 && a <= 80) || a <= -100;
    case 4: return (a >= -80 && a <= 80) || a >= 100 || a <= -100;
    default: return true;
  }
}

// A measure against its allowed range (a fault outside it) and its ideal
// range (a graded penalty between the two, unless the ideal bound on that
// side is the allowed one).
bool Graded(int value, int allowedLow, int allowedHigh, int idealLow, int idealHigh, unsigned unit,
            int* faults, bool* failed, unsigned* penalty) {
  if (value < allowedLow || value > allowedHigh) {
    ++*faults;
    *failed = true;
    return false;
  }
  // With allowed 40 to 100, ideal 70 to 100 and unit 10, a value of 60 lies 10 below and costs 10
  // * 10 / 20 = 5. Inside the ideal range neither distance is above 0 and nothing is added.
  const int below = idealLow - value, above = value - idealHigh;
  int d;
  bool bounded;
  if (below > above) {
    d = below;
    bounded = allowedLow == idealLow;
  } else {
    d = above;
    bounded = allowedHigh == idealHigh;
  }
  if (d < 0) d = 0;
  if (!bounded) *penalty += static_cast<unsigned>(d) * unit / 20;
  return true;
}

const Traced* CachedStroke(const TemplateStroke& s, const std::vector<Line>& claimedRows,
                           const std::vector<Line>& claimedColumns) {
  const CacheEntry* hit = nullptr;
  for (int i = 0; i < nCacheEntries; ++i) {
    const CacheEntry& e = g_Cache[i];
    if (std::equal(s.seed, s.seed + 4, e.regions) && std::equal(s.rows, s.rows + 4, e.regions + 4) &&
        std::equal(s.columns, s.columns + 4, e.regions + 8) && e.colour == s.colour &&
        e.hMode == s.hMode && e.vMode == s.vMode && e.claimedRows == claimedRows &&
        e.claimedColumns == claimedColumns)
      hit = &e;
  }
  return hit ? &hit->result : nullptr;
}

void Remember(const TemplateStroke& s, const std::vector<Line>& claimedRows,
              const std::vector<Line>& claimedColumns, const Traced& t) {
  // A full cache just stops taking strokes; later ones that miss are traced anew each time.
  if (nCacheEntries >= kStrokeCacheEntries) return;
  CacheEntry& e = g_Cache[nCacheEntries++];
  std::copy(s.seed, s.seed + 4, e.regions);
  std::copy(s.rows, s.rows + 4, e.regions + 4);
  std::copy(s.columns, s.columns + 4, e.regions + 8);
  e.colour = s.colour;
  e.hMode = s.hMode;
  e.vMode = s.vMode;
  e.claimedRows = claimedRows;
  e.claimedColumns = claimedColumns;
  e.result = t;
}

bool AspectFits(const CharTemplate& t, const Glyph& g) {
  const float r = static_cast<float>(g.x2 - g.x1) / static_cast<float>(g.y2 - g.y1);
  // The ratio is width over height of the clipped box, and a zero denominator means no limit on
  // that side.
  if (t.lowDen != 0 && r < static_cast<float>(t.lowNum) / static_cast<float>(t.lowDen)) return false;
  if (t.highDen != 0 && r > static_cast<float>(t.highNum) / static_cast<float>(t.highDen)) return false;
  return true;
}

int Compare(const Glyph& g, const CharTemplate& t, unsigned floor) {
  if (!AspectFits(t, g)) return 0;
  if (t.strokeCount == 0 || t.strokeCount > static_cast<uint32_t>(kMaxTemplateStrokes)) return 0;
  unsigned n = 0;
  // A light stroke weighs 1 and others 2, and costs are shared out over the total. Three full
  // strokes give n = 6 and unit = min(12, 10) = 10; five give n = 10 and unit 7.
  for (uint32_t k = 0; k < t.strokeCount; ++k) n += t.strokes[k].kind == STROKE_LIGHT ? 1 : 2;
  const unsigned unit = std::min(75u / n, 10u);

  unsigned penalty = 0;
  struct Lines {
    std::vector<Line> rows, columns;
  };
  std::vector<Lines> earlier;
  std::vector<Line> claimedRows, claimedColumns;
  for (uint32_t k = 0; k < t.strokeCount; ++k) {
    const TemplateStroke& s = t.strokes[k];
    Traced fresh;
    const Traced* tr = CachedStroke(s, claimedRows, claimedColumns);
    if (!tr) {
      fresh = Trace(g, s, claimedRows, claimedColumns);
      Remember(s, claimedRows, claimedColumns, fresh);
      tr = &fresh;
    }
    StrokeMeasure m;
    m.stroke = static_cast<int>(k);
    const unsigned before = penalty;
    if (!tr->found) {
      if (g_Observer) {
        m.cost = s.kind == STROKE_REQUIRED ? 100 : s.kind == STROKE_LIGHT ? unit : 200 / n;
        g_Observer(m, g_ObserverContext);
      }
      // A missing required stroke ends the comparison with 0. A missing light one costs unit, and
      // another kind 200 / n, which is 33 at n = 6.
      if (s.kind == STROKE_REQUIRED) return 0;
      penalty += s.kind == STROKE_LIGHT ? unit : 200 / n;
      continue;
    }

    const bool noRows = tr->rows.empty(), noColumns = tr->columns.empty();
    // Missing rows or columns count as faults, but are charged only if another check sets failed.
    int faults = (noRows ? 2 : 0) + (noColumns ? 2 : 0);
    bool failed = false;
    const int minW = static_cast<int>(s.minWidth * g.sx), minH = static_cast<int>(s.minHeight * g.sy);
    if (minW > 0 && tr->right - tr->left < minW) {
      faults += 2;
      failed = true;
      m.failed |= kFailWidth;
    }
    if (minH > 0 && tr->bottom - tr->top < minH) {
      faults += 2;
      failed = true;
      m.failed |= kFailHeight;
    }
    const int ccx = (tr->left + tr->right) / 2 - g.x1, ccy = (tr->top + tr->bottom) / 2 - g.y1;
    if (ccx < static_cast<int>(s.centre[0] * g.sx) || ccx >= static_cast<int>(s.centre[1] * g.sx) ||
        ccy < static_cast<int>(s.centre[2] * g.sy) || ccy >= static_cast<int>(s.centre[3] * g.sy)) {
      faults += 2;
      failed = true;
      m.failed |= kFailCentre;
    }
    for (int side = 0; side < 4; ++side) {
      const StrokeSide& sd = s.sides[side];
      const bool tb = side < 2;
      if (!AnglePasses(sd.direction, tb, tr->angle[side])) {
        ++faults;
        failed = true;
        // Bits 3 to 14 hold three per side: direction, closed share and place of the open points.
        m.failed |= 1u << (3 + 3 * side);
      }
      if (!Graded(tr->closed[side], sd.closedLow, sd.closedHigh, sd.closedIdealLow, sd.closedIdealHigh, unit,
                  &faults, &failed, &penalty))
        m.failed |= 1u << (4 + 3 * side);
      const double scale = tb ? g.sx : g.sy;
      auto px = [&](uint8_t b) { return static_cast<int>(b * scale); };
      if (!Graded(tr->openAt[side], px(sd.openLow), px(sd.openHigh), px(sd.openIdealLow), px(sd.openIdealHigh),
                  unit, &faults, &failed, &penalty))
        m.failed |= 1u << (5 + 3 * side);
    }

    // Two strokes that trace the same pixels are one stroke found twice.
    for (const Lines& e : earlier) {
      // Lines are compared place by place, and only when both counts agree; each equal pair costs
      // 50.
      if (e.rows.size() != tr->rows.size() || e.columns.size() != tr->columns.size()) continue;
      for (size_t i = 0; i < tr->rows.size(); ++i)
        if (e.rows[i] == tr->rows[i]) {
          penalty += 50;
          failed = true;
          m.failed |= kFailShared;
        }
      for (size_t i = 0; i < tr->columns.size(); ++i)
        if (e.columns[i] == tr->columns[i]) {
          penalty += 50;
          failed = true;
          m.failed |= kFailShared;
        }
    }
    earlier.push_back({tr->rows, tr->columns});
    // Claimed only after the stroke was traced and stored, because CachedStroke and Trace must see
    // just the lines of earlier strokes.
    claimedRows.insert(claimedRows.end(), tr->rows.begin(), tr->rows.end());
    claimedColumns.insert(claimedColumns.end(), tr->columns.begin(), tr->columns.end());
    // Two faults at n = 6 cost 200 / 6 = 33; from three faults on the charge stays at 300 / n.
    if (failed) penalty += (faults <= 3 ? static_cast<unsigned>(faults) * 100 : 300) / n;
    if (g_Observer) {
      m.found = true;
      m.left = tr->left - g.x1;
      m.right = tr->right - g.x1;
      m.top = tr->top - g.y1;
      m.bottom = tr->bottom - g.y1;
      m.rows = static_cast<int>(tr->rows.size());
      m.columns = static_cast<int>(tr->columns.size());
      for (int side = 0; side < 4; ++side) {
        m.angle[side] = tr->angle[side];
        m.closed[side] = tr->closed[side];
        m.openAt[side] = tr->openAt[side];
      }
      m.faults = faults;
      m.cost = penalty - before;
      g_Observer(m, g_ObserverContext);
    }
    // Penalties only grow, so once the score is below floor the remaining strokes are not traced.
    // The answer can be negative.
    if (static_cast<int64_t>(penalty) > 100 - static_cast<int64_t>(floor)) return 100 - static_cast<int>(penalty);
  }
  return 100 - static_cast<int>(penalty);
}

}  // namespace

int BestAngle(const NTLinePoint* points, int count, double* angle) {
  *angle = 0;
  if (!points || count < 2) return 0;
  // Averages the angles of the single steps, which is not the angle from first to last point:
  // (0,0), (1,0), (2,1) has steps of 0 and 45 degrees and gives 22.5.
  double sum = 0;
  for (int i = 0; i + 1 < count; ++i)
    sum += std::atan2(points[i + 1].y - points[i].y, points[i + 1].x - points[i].x);
  double a = sum / (count - 1) * 180.0 / 3.141592654;
  if (a > 180) a -= 360;
  *angle = a;
  return 1;
}

void TemplateReader_SetObserver(StrokeObserver observer, void* context) {
  g_Observer = observer;
  g_ObserverContext = context;
}

int TemplateReader_CacheEntries() { return nCacheEntries; }

int comparetextNew(const uint8_t* image, int rowWordsLess1, int rows, int left, int top, int right,
                   int bottom, int index, unsigned floor, bool firstOfGlyph, bool /*spare*/) {
  if (firstOfGlyph) nCacheEntries = 0;
  Glyph g;
  if (!MakeGlyph(image, rowWordsLess1, rows, left, top, right, bottom, &g)) return 0;
  if (index < 0 || static_cast<uint32_t>(index) >= std::min<uint32_t>(nNewChars, kMaxTextTemplates)) return 0;
  return Compare(g, NewChars[index], floor);
}

// Only the first comparison clears the cache, so both passes reuse strokes traced for earlier
// templates. Without priorityFirst the templates marked priority are not compared. out needs room
// for two chars and is emptied first, so it stays an empty string when the box lies off the image.
int ocrBlockNew(const uint8_t* image, int rowWordsLess1, int rows, int left, int top, int right,
                int bottom, char* out, bool priorityFirst, bool onlyX) {
  if (out) out[0] = 0;
  Glyph g;
  if (!MakeGlyph(image, rowWordsLess1, rows, left, top, right, bottom, &g)) return 0;  // nothing to read
  int best = 0;
  uint32_t bestStrokes = 0, bestRank = 0;
  bool first = true;
  const int n = static_cast<int>(std::min<uint32_t>(nNewChars, kMaxTextTemplates));
  auto pass = [&](bool priority) {
    for (int i = 0; i < n; ++i) {
      const CharTemplate& t = NewChars[i];
      if (t.priority != priority || (onlyX && t.character != 'x')) continue;
      const int score = comparetextNew(image, rowWordsLess1, rows, left, top, right, bottom, i, 0, first, false);
      first = false;
      // On an equal score a template with more strokes or a higher tie rank takes over; otherwise
      // the earlier one stays.
      if (score > best || (score == best && (t.strokeCount > bestStrokes || t.tieRank > bestRank))) {
        best = score;
        bestStrokes = t.strokeCount;
        bestRank = t.tieRank;
        if (out) {
          out[0] = static_cast<char>(t.character);
          out[1] = 0;
        }
      }
    }
  };
  if (priorityFirst) {
    pass(true);
    // Only a full score of 100 skips the second pass.
    if (best > 99) return best;
  }
  pass(false);
  return best;
}
