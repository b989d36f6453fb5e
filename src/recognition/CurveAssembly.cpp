/*
 * Turns the ink traces that run left and right from one start column into at most one new hairpin
 * line or slur record. processCoords flags the points on stave lines first, because the classing
 * that follows trims and rejects by those flags. It then joins each left trace with each right
 * one, has TSanalyseline class the join as nothing, straight or curved, and keeps a long one. The
 * survivor is compared with the records already held, so that one stroke traced from several start
 * columns is stored once. The Bezier helpers give rows along a curve from its ends and extreme
 * point.
 */
#include "recognition/CurveAssembly.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "document/PageRecord.h"
#include "host/CommonAverage.h"
#include "reading/StaveGeometry.h"
#include "recognition/EngineCurves.h"

namespace {

// Page stave of place k in the group from page stave g; -1 none.
int PageStave(const stave* staves, int count, int g, int k) {
  if (g < 0 || g >= count) return -1;
  // The walk stops at the first stave of another group, so a group's staves must be adjacent and g
  // its first. k counts from 0 but ingroup from 1: k = 0 finds the stave with ingroup 1.
  for (int i = g; i < count && staves[i].group == staves[g].group; ++i)
    if (staves[i].ingroup == k + 1) return i;
  return -1;
}

// Saturates instead of wrapping: 40000 is stored as 32767.
int16_t Short(int v) { return int16_t(std::clamp(v, -32768, 32767)); }

// Completes the on-line flags of a set of traces: a point whose row is
// exactly a stave line's row at its column lies on that line.
void MarkLinePoints(recbuf* set, int start, int step, const stave* staves, int u) {
  const stave& s = staves[u];
  const int traces = std::min<int>(set->ntraces, kTraceCount);
  for (int t = 0; t < traces; ++t) {
    const int n = std::clamp<int>(set->npoints[t], 0, kTracePoints);
    for (int p = 0; p < n; ++p) {
      if (set->online[t][p]) continue;
      const int x = start + step * p;
      for (int l = 0; l < s.nlines; ++l) {
        // GetStaveYL's row is taken relative to the stave's y1. Only an exact match counts, and
        // flags already set are left alone.
        if (set->ys[t][p] == s.y1 + GetStaveYL(staves, u, l, x, &readScan)) {
          set->online[t][p] = 1;
          break;
        }
      }
    }
  }
}

// Too steep for its length, or too much of it thick.
bool SteepOrThick(const CurveLine& line, int n, int e) {
  int lo = line.rows[0], hi = line.rows[0], thick = 0;
  for (int i = 0; i < n; ++i) {
    lo = std::min(lo, line.rows[i]);
    hi = std::max(hi, line.rows[i]);
    thick += line.thick[i] != 0;
  }
  // Steep means less than 1.5 columns of length per row of height. With e = 1 and n = 10 the
  // length is 40: a height of 26 passes (1.54), 27 does not (1.48). The hi > lo test also keeps a
  // level line from dividing by zero.
  if (hi > lo && double(4 * e * n) / double(hi - lo) < 1.5) return true;
  return thick * 100 / n > 30;
}

// The distance of a straight line's inner points from it allowed at width W.
int LineTolerance(int width, int e) { return std::clamp(width / 20, 2 * e, 4 * e); }

// Bezier control points over the extreme point (cx, cy): both inner ones
// share one row, a third further from the chord than the extreme point.
struct Controls {
  double x0, x1, x2, x3, y0, yc, y3;
  void at(double t, double* x, double* y) const {
    const double m = 1.0 - t;
    const double b0 = m * m * m, b1 = 3 * t * m * m, b2 = 3 * t * t * m, b3 = t * t * t;
    *x = b0 * x0 + b1 * x1 + b2 * x2 + b3 * x3;
    *y = b0 * y0 + (b1 + b2) * yc + b3 * y3;
  }
};

Controls ControlPoints(int x1, int y1, int cx, int cy, int x2, int y2) {
  Controls c{};
  c.x0 = x1, c.y0 = y1, c.x3 = x2, c.y3 = y2;
  // The inner points lie halfway between the extreme point and each end, held at least one column
  // inside the ends.
  c.x1 = std::max(int(0.5 * x1 + 0.5 * cx), x1 + 1);
  c.x2 = std::min(int(0.5 * cx + 0.5 * x2), x2 - 1);
  // At t = 0.5 the inner points weigh 3/4, so the extra third brings the curve back to the extreme
  // row. For ends at row 100 and an extreme at 70, yc is 61 after truncation, and 0.25 * 100 +
  // 0.75 * 61 = 70.75.
  c.yc = cy + int((cy - (y1 + y2) / 2) * 0.333333333);
  return c;
}

int TableEntry(const int* table, int offset, int step) { return table[std::clamp(offset / step, 0, kBezierTableSize - 1)]; }

int Bulge(int y1, int y2, int extreme) { return std::abs(y1 - extreme) + std::abs(y2 - extreme); }

// The leftward trace i (its first ni points) reversed, its start point
// last, then the rightward trace j from its second point on.
void Join(const recbuf& left, int i, int ni, const recbuf& right, int j, int count, CurveLine* out) {
  out->n = count;
  for (int p = 0; p < count; ++p) {
    if (p < ni) {
      // With ni = 3, places 0, 1, 2 take left points 2, 1, 0 and place 3 takes right point 1.
      // Right point 0 is left out because both traces begin at the start column.
      const int q = ni - 1 - p;
      out->rows[p] = left.ys[i][q], out->thick[p] = left.thick[i][q], out->online[p] = left.online[i][q];
    } else {
      const int q = p - ni + 1;
      out->rows[p] = right.ys[j][q], out->thick[p] = right.thick[j][q], out->online[p] = right.online[j][q];
    }
  }
}

// A straight line from (x1, ya) to (x2, yb).
struct Straight {
  int x1, ya, x2, yb;
  bool centreWithin(int l, int t, int r, int b) const {
    const int cx = (x1 + x2) / 2, cy = (ya + yb) / 2;
    return cx >= std::min(l, r) && cx <= std::max(l, r) && cy >= std::min(t, b) && cy <= std::max(t, b);
  }
  // The centre of either lies within the box spanned by the other's ends.
  bool on(int l, int t, int r, int b) const {
    const Straight o{l, t, r, b};
    // Tested both ways because a short line near one end of a long one has its centre in the long
    // one's box, but not the reverse.
    return centreWithin(l, t, r, b) || o.centreWithin(x1, ya, x2, yb);
  }
};

// Of two hairpin lines lying on each other the longer stays, the newer on
// equal lengths.
void StoreHairpinLine(const Straight& w, hairpin* hairpins, int first, int* count) {
  for (int h = first; h < *count;) {
    const hairpin& r = hairpins[h];
    if (!w.on(r.x1, r.y1, r.x2, r.y2)) {
      ++h;
      continue;
    }
    if (r.x2 - r.x1 > w.x2 - w.x1) return;
    // The next record slides into place h, so h is not advanced after a removal.
    std::move(hairpins + h + 1, hairpins + *count, hairpins + h);
    --*count;
  }
  // Checked after the removals, so a full array can still take a line that replaces another.
  if (*count > kHairpinLimit - 1) return;
  hairpin& rec = hairpins[(*count)++];
  std::memset(&rec, 0, sizeof rec);
  rec.x1 = Short(w.x1), rec.y1 = Short(w.ya), rec.x2 = Short(w.x2), rec.y2 = Short(w.yb);
}

}  // namespace

// True unless the rows are nearly flat: at least 7/8 of them closer than half the tolerance to
// their common level. Of 16 rows, 14 close ones make it flat and 13 do not. Runs of 8 points or
// fewer are too short to judge and pass.
bool curvedfit(const int* rows, int n, int tolerance) {
  if (n <= 8) return true;
  const int half = tolerance / 2;
  const int level = CommonAverage(rows, n, half);
  int close = 0;
  for (int i = 0; i < n; ++i) close += std::abs(rows[i] - level) < half;
  return 8 * close < 7 * n;
}

// Returns 0 for nothing usable, 1 for a straight hairpin line, 2 for a curve. Centre, height and
// extreme row are set only for 2. The line may be trimmed in place and the start column moved even
// when the result is 0, so callers must pass a copy they can spare.
int TSanalyseline(CurveLine* line, int e, int gap, int* centre, int* height, int* extremeRow, int* startColumn,
                  int bandTop, int bandBottom) {
  int n = std::min(line->n, kLinePoints);
  if (n <= 5 || e < 1) return 0;
  if (SteepOrThick(*line, n, e)) return 0;
  int* y = line->rows;
  const int a = 4 * e;
  // A hairpin line runs straight with both its ends off the stave.
  auto outside = [&](int row) { return row < bandTop || row > bandBottom; };
  if (outside(y[0]) && outside(y[n - 1]) && std::abs(y[n - 1] - y[0]) < 2 * gap) {
    const int width = a * (n - 1);
    // Slope in 1/4096 row per column; the limit of 4095 keeps it under 45 degrees. Point k lies 4
    // * e * k columns along, hence the division by 1024 below: with e = 2 and a rise of 20 over 80
    // columns the slope is 1024, and point 5 is expected 10 rows on.
    const int slope = (y[n - 1] - y[0]) * 4096 / width;
    const int tol = LineTolerance(width, e);
    if (std::abs(slope) <= 4095) {
      bool straight = true;
      for (int k = 1; k < n - 1 && straight; ++k) straight = std::abs(y[k] - (y[0] + slope * e * k / 1024)) <= tol;
      if (straight) return 1;
    }
  }
  // A curve's ends on thick ink or on stave lines belong to what it meets.
  int first = 0;
  // Each point dropped at the front moves the start column one step right, so that rows and
  // columns stay matched. Dropping points at the back needs no such shift.
  while ((line->thick[first] || line->online[first]) && n > 4) {
    ++first;
    --n;
    *startColumn += a;
  }
  if (first > 0) {
    std::memmove(line->rows, line->rows + first, sizeof(int) * size_t(n));
    std::memmove(line->thick, line->thick + first, size_t(n));
    std::memmove(line->online, line->online + first, size_t(n));
  }
  while (n - 1 > 3 && (line->thick[n - 1] || line->online[n - 1])) --n;
  line->n = n;
  // Tested again because trimming changes both the length and the share of thick points.
  if (n <= 5 || SteepOrThick(*line, n, e)) return 0;
  int onLines = 0;
  for (int i = 0; i < n; ++i) onLines += line->online[i] != 0;
  // Short lines may have more points on stave lines: up to 60 percent for 20 points or fewer, 40
  // percent above that.
  if (onLines * 100 / n > (n > 20 ? 40 : 60)) return 0;

  // The extreme point: the middle of the first run of inner points that
  // lie furthest beyond both ends on one side.
  const int y0 = y[0], yn = y[n - 1];
  int best = -1, runFirst = -1, runLast = -1, side = 0;
  for (int k = 1; k < n - 1; ++k) {
    if (line->thick[k]) continue;
    int distance, s;
    if (y[k] <= y0 && y[k] <= yn)
      distance = std::min(y0, yn) - y[k], s = 1;
    else if (y[k] >= y0 && y[k] >= yn)
      distance = y[k] - std::max(y0, yn), s = 2;
    else
      continue;
    if (distance > best) {
      best = distance, runFirst = runLast = k, side = s;
    } else if (distance == best && s == side) {
      // A later point equally far out on the same side extends the range, so u falls midway
      // between the first and last such points.
      runLast = k;
    }
  }
  if (best < 0) return 0;
  const int u = (runFirst + runLast) / 2;
  const int width = a * (n - 1);
  // The extreme point must stand off the chord, measured at its own column, by more than a
  // straight line's tolerance.
  if (std::abs(y[u] - (y0 + (yn - y0) * u / (n - 1))) <= LineTolerance(width, e)) return 0;
  if (!curvedfit(y, n, a)) return 0;
  const int mid = (y0 + yn) / 2;
  // The low seven bits hold the bulge as a fraction of the width in 127ths, and bit 7 says that it
  // goes upwards. A bulge of 30 rows up over 200 columns gives 19 + 128 = 147.
  int h = std::min(127, std::abs(mid - y[u]) * 127 / width);
  if (y[u] < mid) h += 128;
  *height = h;
  *centre = u * 127 / (n - 1);
  *extremeRow = y[u];
  return 2;
}

// Fills the table with the curve's row at every `step` columns from x1. The step is widened when
// the curve is too long for the table, so callers must index with the returned step.
int makeBezierTable(int x1, int y1, int cx, int cy, int x2, int y2, int* table) {
  int step = 4 * CurveShift(readScan.dpi);
  int samples = (x2 - x1) / step;
  if (samples >= kBezierTableSize) {
    step = (x2 - x1) / kBezierTableSize + 1;
    samples = (x2 - x1) / step;
  }
  int last = -1;
  if (samples > 0) {
    const Controls c = ControlPoints(x1, y1, cx, cy, x2, y2);
    const double dt = 1.0 / samples;
    // The limit of 1.01 keeps the end point when rounding carries the summed t slightly past 1.
    for (double t = dt; t <= 1.01; t += dt) {
      double fx, fy;
      c.at(t, &fx, &fy);
      const int x = uint16_t(int(fx));
      const int row = int16_t(int(fy));
      const double index = double(x - x1) / step;
      // A sample fills every entry still open up to its own column, so samples spaced wider than a
      // step leave no gaps.
      for (int j = last + 1; j <= index && j < kBezierTableSize; ++j) table[j] = row, last = j;
    }
  }
  // Narrower than one step: no sample was taken, the curve is its extreme
  // row throughout.
  const int rest = last >= 0 ? table[last] : cy;
  for (int j = last + 1; j < kBezierTableSize; ++j) table[j] = rest;
  return step;
}

// Walks the curve from its left end and returns the row of the sample nearest to `column`, the
// later one on a tie. A column beyond the last sample gets the last row, and no samples at all
// gives y1.
uint16_t getbeziercoord(int x1, int y1, int cx, int cy, int x2, int y2, int column, int samples) {
  if (samples <= 0) return uint16_t(y1);
  const Controls c = ControlPoints(x1, y1, cx, cy, x2, y2);
  const double dt = 1.0 / samples;
  int prevX = 0, prevY = y1, row = y1;
  bool previous = false;
  for (double t = dt; t <= 1.01; t += dt) {
    double fx, fy;
    c.at(t, &fx, &fy);
    const int x = int(fx);
    row = int(fy);
    if (x >= column) {
      if (previous && std::abs(prevX - column) < std::abs(x - column)) return uint16_t(prevY);
      return uint16_t(row);
    }
    prevX = x, prevY = row, previous = true;
  }
  return uint16_t(row);
}

// Mean misfit of the rows against a curve through the extreme point at index `end`; smaller is
// closer, and 100 is returned when nothing can be compared.
int bezierfit(const int* rows, const uint8_t* skip, int count, int end, int, int) {
  if (!rows || count - 1 < 4 || end < 0 || end >= count) return 100;
  const int d = readScan.dpi / 100;
  const int control = rows[end] > rows[0] ? rows[end] + d : rows[end] - d;
  const double dt = 1.0 / (count - 1);
  long error = 0;
  int compared = 0, previous = 0, i = 1;
  for (double t = dt; t <= 1.01 && i < count; t += dt, ++i) {
    if ((skip && skip[i]) || i == count - 1 || i == end - 1) continue;
    const double m = 1.0 - t;
    const int curve = int(m * m * m * rows[0] + 3 * t * m * (m + t) * control + t * t * t * rows[count - 1]);
    const int difference = rows[i] - curve;
    // Both the distance and its change since the last compared point count, so a steady offset
    // costs less than a jagged one: differences 2, 2, 2 add 4, 2, 2.
    error += std::abs(difference) + std::abs(difference - previous);
    previous = difference;
    ++compared;
  }
  return compared == 0 ? 100 : int(error / compared);
}

void processCoords(recbuf* left, recbuf* right, int start, int e, slurtie* curves, int firstCurve, int* curveCount,
                   hairpin* hairpins, int firstHairpin, int* hairpinCount, int gap, int bandTop, int bandBottom,
                   const stave* staves, int staveCount, int k, int g, const note* notes, int noteCount,
                   symbol* symbols, int* symbolCount, const TextBox* texts, int textCount, int engineCurves) {
  const int u = PageStave(staves, staveCount, g, k);
  if (u < 0 || e < 1 || !left || !right) return;
  const int a = 4 * e;
  MarkLinePoints(left, start, -a, staves, u);
  MarkLinePoints(right, start, a, staves, u);

  // The longest joined line that classes as something.
  CurveLine work, kept;
  int keptKind = 0, keptStart = 0, keptCentre = 0, keptHeight = 0;
  const int leftTraces = std::min<int>(left->ntraces, kTraceCount);
  const int rightTraces = std::min<int>(right->ntraces, kTraceCount);
  for (int i = 0; i < leftTraces; ++i) {
    int ni = std::clamp<int>(left->npoints[i], 0, kTracePoints);
    while (ni > 0 && left->thick[i][ni - 1]) --ni;
    for (int j = 0; j < rightTraces; ++j) {
      const int count = ni + std::clamp<int>(right->npoints[j], 0, kTracePoints) - 1;
      if (count <= kept.n) continue;
      Join(*left, i, ni, *right, j, count, &work);
      // Column of the join's first point. If thick ink used up the whole left trace (ni = 0), this
      // is start + a, the column of the right trace's second point.
      int x0 = start - a * (ni - 1), centre = 0, height = 0, extreme = 0;
      const int kind = TSanalyseline(&work, e, gap, &centre, &height, &extreme, &x0, bandTop, bandBottom);
      if (kind != 1 && kind != 2) continue;
      kept.n = work.n;
      std::memcpy(kept.rows, work.rows, sizeof(int) * size_t(work.n));
      keptKind = kind, keptStart = x0, keptCentre = centre, keptHeight = height;
    }
  }
  if (keptKind == 0) return;
  // Runs before either kind is stored, so a rejected line removes no held record.
  if (badOverlaps(kept.rows, kept.n, a, keptStart, staves, staveCount, g, k, notes, noteCount, symbols, symbolCount,
                  texts, textCount))
    return;

  const int n = kept.n, width = a * (n - 1);
  const int x1 = keptStart, x2 = keptStart + width, ya = kept.rows[0], yb = kept.rows[n - 1];

  if (keptKind == 1) {
    StoreHairpinLine({x1, ya, x2, yb}, hairpins, firstHairpin, hairpinCount);
    return;
  }

  // A curve the engine already gave.
  const int staveHeight = staves[u].y2 - staves[u].y1;
  // Only the leading engineCurves records are tested here. Sharing columns and lying within one
  // stave height of such a curve's rows is enough to drop the new one.
  for (int c = 0; c < std::min(engineCurves, *curveCount); ++c) {
    const slurtie& v = curves[c];
    if (v.centre == 255 || !(x1 < v.x2 && x2 > v.x1)) continue;
    const int ve = SlurExtremeRow(v);
    const int top = std::min({int(v.y1), int(v.y2), ve}), bottom = std::max({int(v.y1), int(v.y2), ve});
    if (ya <= bottom + staveHeight && yb >= top - staveHeight) return;
  }

  // The extreme point is rebuilt from the coded bytes, so it is slightly rounded: code 147 over
  // 200 columns gives a bulge of 29, not 30.
  const int bulge = width * (keptHeight & 0x7F) / 127;
  const int cx = x1 + width * keptCentre / 127;
  const int cy = (ya + yb) / 2 + ((keptHeight & 0x80) ? -bulge : bulge);
  int table[kBezierTableSize], held[kBezierTableSize];
  const int step = makeBezierTable(x1, ya, cx, cy, x2, yb, table);
  const int newBulge = Bulge(ya, yb, cy);
  // A curve lying on one already held is the same curve: the one with more
  // bulge stays.
  for (int c = firstCurve; c < *curveCount;) {
    const slurtie& v = curves[c];
    if (!(x1 < v.x2 && x2 > v.x1)) {
      ++c;
      continue;
    }
    const int overlap = std::min<int>(x2, v.x2) - std::max<int>(x1, v.x1);
    if (overlap < a) {
      ++c;
      continue;
    }
    const int vw = v.x2 - v.x1;
    const int vcx = v.x1 + vw * int8_t(v.centre) / 127, vcy = SlurExtremeRow(v);
    const int vstep = makeBezierTable(v.x1, v.y1, vcx, vcy, v.x2, v.y2, held);
    int sum = 0, samples = 0, most = 0;
    for (int X = std::max<int>(x1, v.x1); X < std::min<int>(x2, v.x2); X += a) {
      const int d = std::abs(TableEntry(table, X - x1, step) - TableEntry(held, X - v.x1, vstep));
      sum += d, most = std::max(most, d), ++samples;
    }
    const int mean = samples > 0 ? sum / samples : 0;
    // Curves count as separate only if they part by more than a space somewhere and by over half a
    // space on average, and also either average over a space or have one reaching past the overlap
    // by half its length. With a gap of 20, a largest distance of 24, a mean of 12 and an overlap
    // of 100, a width of 160 is separate, while two widths of 140 are one curve.
    const bool apart = most > gap && mean > gap / 2 &&
                       (mean > gap || width - overlap >= overlap / 2 || vw - overlap >= overlap / 2);
    if (apart) {
      ++c;
      continue;
    }
    // On equal bulge the newer curve replaces the held one.
    if (Bulge(v.y1, v.y2, vcy) > newBulge) return;
    std::move(curves + c + 1, curves + *curveCount, curves + c);
    --*curveCount;
  }
  if (*curveCount > kSlurLimit - 1) return;
  slurtie& s = curves[(*curveCount)++];
  std::memset(&s, 0, sizeof s);
  s.x1 = Short(x1), s.y1 = Short(ya), s.x2 = Short(x2), s.y2 = Short(yb);
  s.centre = uint8_t(keptCentre);
  s.height = uint8_t(keptHeight);
}
