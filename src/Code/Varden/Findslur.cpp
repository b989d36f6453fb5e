// findslur: see Findslur.h.
#include "Code/Varden/Findslur.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "Code/Varden/Environ.h"
#include "Code/Varden/Findbarl.h"
#include "Code/Varden/Findhead.h"
#include "Code/Varden/Findscal.h"
#include "Code/Varden/Findstav.h"
#include "Code/Varden/Grange.h"
#include "Code/Varden/Heapmem.h"
#include "Code/Varden/Intmath.h"
#include "Code/Varden/Lnheadpt.h"
#include "Code/Varden/Merger.h"
#include "Code/Varden/Onebpp.h"
#include "Code/Varden/Vertsegs.h"

namespace {

struct slur {
  int32_t n;
  slurcolumn* cols;
  int32_t radius;
  int32_t leftrow, leftcol;
  int32_t rightrow, rightcol;
  int32_t top, bottom;
  unsigned char abovecentre;
  unsigned char deleted;
  int32_t cost;
};

constexpr int kStep = 100;

slur* slurs = nullptr;
int nofslurs = 0;
int room = 0;

// The column table of the slur being grown, one entry a page column, and
// the columns written since it was last cleared.
slurcolumn* table = nullptr;
int tablewidth = 0;
int dirtyfirst = 0, dirtyend = 0;
int64_t thickness = 0;  // total length of the found runs
int nofsegs = 0;

int spacing = 0;  // 100 % in pixels

const slur& get(int i) {
  tm_insist(i >= 0 && i < nofslurs);
  return slurs[i];
}

double middle(const slurcolumn& c) { return (c.top + c.end) / 2.0; }

// Mean middle over the columns [u, v) of the table; an empty range reads
// its first column.
double meanmiddle(int u, int v) {
  if (v <= u) return middle(table[imax(0, imin(tablewidth - 1, u))]);
  double sum = 0;
  for (int c = u; c < v; ++c) sum += middle(table[c]);
  return sum / (v - u);
}

double seconddifference(int u, int v) {
  if (v - u < 1) return 0;
  const int a = (3 * u + v) / 4, b = (u + 3 * v) / 4;
  const double d = v - u;
  return 4 * (meanmiddle(u, a) - 2 * meanmiddle(a, b) + meanmiddle(b, v)) / (d * d);
}

double firstdifference(int u, int v) {
  if (v - u < 1) return 0;
  const int m = (u + v) / 2;
  return 2 * (meanmiddle(m, v) - meanmiddle(u, m)) / (v - u);
}

// The line predicting rows near end e, the other end at o.
void predict(int e, int o, double* k, double* q) {
  const int T3 = findscal_percent(300), T1 = findscal_percent(133), T0 = findscal_percent(50);
  int u2, v2, u1, v1, u0, v0;
  if (e > o) {
    u2 = imax(e - T3, o), v2 = e;
    u1 = imax(e - T1, o), v1 = e;
    u0 = imax(e - T0, o), v0 = e;
  } else {
    u2 = e, v2 = imin(e + T3, o);
    u1 = e, v1 = imin(e + T1, o);
    u0 = e, v0 = imin(e + T0, o);
  }
  const double D = v1 - u1, W2 = v2 - u2, s = e > o ? D / 2 : -D / 2;
  const double t3 = imax(1, T3), t1 = imax(1, T1);
  // Every mean is over columns of [u2, v2): one pass of running sums gives
  // them all. The middles are whole or half rows, so the sums are exact
  // and each mean is the one meanmiddle would give.
  constexpr int kMost = 2048;
  if (u2 <= u1 && u1 <= u0 && v0 <= v1 && v1 <= v2 && v2 - u2 < kMost) {
    double sums[kMost + 1];
    sums[0] = 0;
    for (int c = u2; c < v2; ++c) sums[c - u2 + 1] = sums[c - u2] + middle(table[c]);
    auto mean = [&](int u, int v) {
      if (v <= u) return middle(table[imax(0, imin(tablewidth - 1, u))]);
      return (sums[v - u2] - sums[u - u2]) / (v - u);
    };
    double first = 0, second = 0;
    if (v1 - u1 >= 1) {
      const int m = (u1 + v1) / 2;
      first = 2 * (mean(m, v1) - mean(u1, m)) / (v1 - u1);
    }
    if (v2 - u2 >= 1) {
      const int a = (3 * u2 + v2) / 4, b = (u2 + 3 * v2) / 4;
      const double d = v2 - u2;
      second = 4 * (mean(u2, a) - 2 * mean(a, b) + mean(b, v2)) / (d * d);
    }
    *k = (first + s * W2 * second / t3) * D / t1;
    *q = mean(u0, v0) - *k * (u0 + v0) / 2.0;
    return;
  }
  *k = (firstdifference(u1, v1) + s * W2 * seconddifference(u2, v2) / t3) * D / t1;
  *q = meanmiddle(u0, v0) - *k * (u0 + v0) / 2.0;
}

void write(int column, int top, int end, unsigned char interpolated) {
  table[column] = {top, end, interpolated};
  dirtyfirst = imin(dirtyfirst, column);
  dirtyend = imax(dirtyend, column + 1);
}

bool blackrun(int column, int r0, int r1) {
  if (column < 0 || column >= tablewidth) return false;
  r0 = imax(0, r0);
  r1 = imin(onebpp_getheight(), r1);
  return r0 < r1 && onebpp_blackincol(column, r0, r1) > 0;
}

// Mean length of the found runs within half a spacing of end e (the
// other end at o).
double localthickness(int e, int o) {
  const int direction = e > o ? -1 : 1;
  const int reach = imax(1, findscal_percent(50));
  double sum = 0;
  int n = 0;
  for (int j = 0, c = e; j < reach && c >= 0 && c < tablewidth; ++j, c += direction) {
    if (!table[c].interpolated && table[c].end > table[c].top) {
      sum += table[c].end - table[c].top;
      ++n;
    }
    if (c == o) break;
  }
  return n ? sum / n : static_cast<double>(thickness) / imax(1, nofsegs);
}

// The slope (rows a column) of the middles over the half spacing up to end
// e, as the curve runs there.
double localslope(int e, int o) {
  const int direction = e > o ? -1 : 1;
  const int reach = imax(1, findscal_percent(50));
  int c = e;
  for (int j = 0; j < reach && c != o; ++j) c += direction;
  if (c == e) return 0;
  return (middle(table[e]) - middle(table[c])) / (e - c);
}

// Whether segment v lies on a stave line at one of its edges; beyond the
// ends of its stave's lines it cannot.
bool online(const vertseg* v) {
  if (!v->stave && !v->stavetop && !v->stavebottom) return false;
  if (findstav_nofstaves() <= 0) return true;
  const int st = findstav_neareststave((v->top + v->end) / 2, v->column);
  return v->column >= findstav_leftposn(st) && v->column <= findstav_rightposn(st);
}

// The part of segment v that is the curve's own, in [*top, *end): a stave
// line that an edge of it lies on is left out. Answers whether that part
// is as thick as the curve near its end (`local` the mean run length
// there, localthickness), where its slope is k. A steep
// stretch cuts longer runs: up to the mean thickness times sqrt(1 + k^2)
// plus the rows the curve moves within the column, or 5/4 of the runs
// near the end. The ends taper: as thin as a stave line, a third of the
// mean or half the runs near the end, whichever is thickest (a head does
// not run on into its ledger lines, nor a beam into a slur).
bool ownpart(const vertseg* v, double k, double local, int* top, int* end) {
  *top = v->top, *end = v->end;
  const bool line = online(v);
  if (line && v->stave) return false;
  if (line) {
    const int t = fxdpttoint(findstav_stafflinethickness());
    if (v->stavetop) *top += t;
    if (v->stavebottom) *end -= t;
    if (*end <= *top) *top = v->top, *end = v->end;
  }
  const double mean = static_cast<double>(thickness) / nofsegs;
  const int taper = imax(imax(fxdpttoint(findstav_stafflinethickness()), nearestint(mean / 3)),
                         nearestint(local / 2));
  const int lo = imax(1, imin(nearestint(mean * 2 / 3), taper));
  const int hi = imax(nearestint(mean * 5 / 4 * std::sqrt(1 + k * k) + std::fabs(k)),
                      nearestint(local * 5 / 4));
  const int length = *end - *top;
  return length >= lo && length <= hi;
}

// The own part of the run in column x whose middle lies nearest row r,
// among the runs within `band` rows of r (slope k, `local` as for
// ownpart); answers whether its middle lies within `limit` of r, with its
// own part in [*top, *end).
bool nearestownpart(int r, int x, int band, double k, double local, double limit, int* top, int* end) {
  int best = -1;
  double bestd = 0;
  for (int row = imax(0, r - band); row <= r + band; ++row) {
    const int i = vertsegs_containing(row, x);
    if (i < 0) continue;
    const vertseg* v = vertsegs_get(i);
    row = v->end;
    int t = 0, b = 0;
    if (!ownpart(v, k, local, &t, &b)) continue;
    const double d = std::fabs(t + b - 2.0 * r);
    if (best < 0 || d < bestd) best = i, bestd = d;
  }
  return best >= 0 && ownpart(vertsegs_get(best), k, local, top, end) && std::abs(2 * r - *top - *end) < limit;
}

// Grows end e away from the fixed end o; answers the new end.
int grow(int e, int o) {
  const int direction = e > o ? 1 : -1;
  const int look = findscal_percent(12), near = findscal_percent(40);
  // A slope widens the rows a run's middle may lie in.
  auto within = [near](double slope) { return near * std::sqrt(1 + slope * slope); };
  double k = 0, q = 0;
  predict(e, o, &k, &q);
  // Columns where the prediction lies on a stave line that something rides
  // on (its run thicker than a bare line) do not count towards the gap: a
  // curve may run along a line for longer than a spacing.
  const int bare = fxdpttoint(findstav_stafflinethickness());
  int offline = 0;
  // Whether the column before the step's lay in such a line: a curve
  // crossing a line at a shallow slant may leave it a line's and its own
  // thickness off where it came in.
  bool riding = false;
  // What the columns near the end give: the same for every step until the
  // end moves.
  double local = localthickness(e, o), endslope = localslope(e, o);
  for (int step = 1; offline < spacing && step < 8 * spacing && nofsegs > 0; ++step) {
    const int x = e + direction * step;
    if (x < 0 || x >= tablewidth) return e;
    const int r = nearestint(k * x + q);
    const int found = vertsegs_containing(r, x);
    const bool wasriding = riding;
    // (A line one row thick is looked for within a row of the prediction,
    // which is rounded to a row and so may miss the whole line.)
    riding = false;
    const int slack = bare <= 1 ? 1 : 0;
    for (int row = imax(0, r - slack); row <= r + slack && !riding; ++row) {
      const int i = vertsegs_containing(row, x);
      if (i < 0) continue;
      const vertseg* v = vertsegs_get(i);
      riding = v->stave && online(v) && v->end - v->top > bare;
      row = v->end - 1;
    }
    if (!riding) ++offline;
    const double across = wasriding ? 2 * (bare + local) : 0;
    int top = 0, end = 0;
    bool take = found >= 0 && ownpart(vertsegs_get(found), k, local, &top, &end) && std::abs(2 * r - top - end) < within(k) + across;
    if (!take && wasriding && !riding) {
      // Off the line: the nearest own run within that reach of the prediction.
      const double reach = within(k) + across;
      take = nearestownpart(r, x, static_cast<int>(std::ceil(reach / 2)), k, local, reach, &top, &end);
    }
    // The prediction lags a curve that steepens towards its end: a run
    // near where the curve's slope at the end leads also continues it.
    const double s = endslope * direction;
    const int r2 = nearestint(middle(table[e]) + s * step);
    if (!take && step > 1) {
      take = nearestownpart(r2, x, static_cast<int>(std::ceil(within(s) / 2)), s, local, within(s), &top, &end);
    }
    if (!take && step == 1) {
      // Of the runs touching the end's own, the nearest to that slope.
      int best = -1;
      double bestd = 0;
      for (int row = table[e].top - 1; row < table[e].end + 1; ++row) {
        const int i = vertsegs_containing(row, x);
        if (i < 0) continue;
        const vertseg* v = vertsegs_get(i);
        row = v->end;
        const double d = std::fabs((v->top + v->end) / 2.0 - (middle(table[e]) + s));
        if (best < 0 || d < bestd) best = i, bestd = d;
      }
      take = best >= 0 && ownpart(vertsegs_get(best), s, local, &top, &end) &&
             std::fabs(top + end - 2 * (middle(table[e]) + s)) < within(s);
    }
    if (take) {
      write(x, top, end, 0);
      thickness += end - top;
      ++nofsegs;
      const slurcolumn from = table[e];
      for (int c = e + direction; c != x; c += direction) {
        const double f = static_cast<double>(c - e) / (x - e);
        write(c, nearestint(from.top + (top - from.top) * f), nearestint(from.end + (end - from.end) * f), 1);
      }
      e = x;
      step = 0;
      offline = 0;
      predict(e, o, &k, &q);
      local = localthickness(e, o);
      endslope = localslope(e, o);
      continue;
    }
    bool any = false;
    for (int j = 0; j < look && !any; ++j) any = blackrun(x + direction * j, imin(r, r2) - 1, imax(r, r2) + 2);
    if (!any) return e;
  }
  return e;
}

int rdiv(int64_t a, int64_t b) { return nearestint(static_cast<double>(a) / static_cast<double>(b)); }

void store(int f, int g, int cost) {
  if (nofslurs == room) {
    if (slurs == nullptr)
      heapmem_zalloc(&slurs, kStep * static_cast<int>(sizeof(slur)));
    else
      heapmem_extendarray(&slurs, static_cast<int>(sizeof(slur)), room, room + kStep);
    room += kStep;
  }
  slur& s = slurs[nofslurs++];
  s = {};
  s.n = g - f;
  heapmem_zalloc(&s.cols, s.n * static_cast<int>(sizeof(slurcolumn)));
  s.top = INT_MAX;
  s.bottom = INT_MIN;
  for (int c = f; c < g; ++c) {
    s.cols[c - f] = table[c];
    s.top = imin(s.top, table[c].top);
    s.bottom = imax(s.bottom, table[c].end);
  }
  auto mid = [](const slurcolumn& c) { return (c.top + c.end) / 2; };
  s.leftcol = f;
  s.leftrow = mid(table[f]);
  s.rightcol = g - 1;
  s.rightrow = mid(table[g - 1]);
  s.cost = cost;
  const int h = euclideandistance(s.rightcol - s.leftcol, s.rightrow - s.leftrow) / 2;
  const int m = (f + g) / 2;
  const int midrow = (s.leftrow + s.rightrow) / 2, midcol = (s.leftcol + s.rightcol) / 2;
  const int a = euclideandistance(m - midcol, mid(table[m]) - midrow);
  int radius = rdiv(static_cast<int64_t>(a) * a + static_cast<int64_t>(h) * h, 2 * static_cast<int64_t>(a) + 1);
  radius = imax(9 * h / 8, imin(radius, 8 * h));
  s.radius = radius;
  s.abovecentre = mid(table[m]) < midrow ? 1 : 0;
}

void clear() {
  for (int c = dirtyfirst; c < dirtyend; ++c) table[c] = {0, 0, 0};
  dirtyfirst = tablewidth;
  dirtyend = 0;
}

// Seeds: chains of runs in neighbouring columns.
uint64_t segposition(const mergernode* a) {
  const vertseg* v = static_cast<const vertseg*>(a->record);
  return grange_packpoint(v->column, v->top);
}

const vertseg* lastof(const mergernode* a) {
  return static_cast<const vertseg*>(merger_clusterfromindex(a->last)->record);
}

merger_box segbox(const mergernode* a) {
  const vertseg* p = lastof(a);
  return {p->column + 1, imax(0, p->top - 16), p->column + 2, imax(0, p->top + 16)};
}

int segcost(const mergernode* a, const mergernode* b) {
  const vertseg* p = lastof(a);
  const vertseg* q = static_cast<const vertseg*>(b->record);
  if (q->column != p->column + 1) return INT_MAX;
  return std::abs(p->top - q->top) + std::abs(p->end - q->end);
}

void nomerge(mergernode*, mergernode*) {}

// Whether (row, column) lies in a notehead found on the page that (erow,
// e), the end of a curve, lies outside of: a tie or slur may touch its
// heads.
bool inhead(int column, int row, int e, int erow) {
  const int half = findscal_percent(50) + 1;
  for (int i = 0; i < findhead_count(); ++i) {
    const int l = findhead_getleftposn(i), r = findhead_getrightposn(i), m = findhead_getrposn(i);
    const bool in = column >= l && column < r && row >= m - half && row <= m + half;
    if (!in) continue;
    if (e >= l && e < r && erow >= m - half && erow <= m + half) return false;
    return true;
  }
  return false;
}

bool freeend(int e, int o);

// Whether the curve over [f, g] ends as a slur or tie does: free at both
// ends, or touching something at both (the heads of a tie drawn up to
// them) when it is longer than a short tie. A curve that runs on into a
// stroke at one end only is a piece of a symbol's outline, as is a short
// one closed in at both ends (the inside of an open head).
bool freeends(int f, int g) {
  const bool a = freeend(f, g), b = freeend(g, f);
  if (a && b) return true;
  return !a && !b && g + 1 - f > findscal_percent(150);
}

// Whether end e of the curve over the table (the other end at o) runs out
// into free space: a slur or tie stops short of what it joins, while a
// curved piece of a clef, a letter or a head runs on into the rest of its
// stroke. Looks at the columns just beyond the end, within a tenth of a
// spacing of the end's row; a bare stave line there does not count.
bool freeend(int e, int o) {
  const int direction = e > o ? 1 : -1;
  const int n = imax(1, findscal_percent(15)), band = imax(1, findscal_percent(10));
  const int row = nearestint(middle(table[e]) - 0.5);
  int black = 0, all = 0;
  for (int j = 1; j <= n; ++j) {
    const int c = e + direction * j;
    for (int r = row - band; r <= row + band; ++r) {
      ++all;
      if (c < 0 || c >= tablewidth || r < 0 || r >= onebpp_getheight()) continue;
      if (onebpp_blackincol(c, r, r + 1) == 0 || inhead(c, r, e, row)) continue;
      const int i = vertsegs_containing(r, c);
      if (i >= 0 && vertsegs_get(i)->stave && online(vertsegs_get(i))) continue;
      ++black;
    }
  }
  if (3 * black <= all) return true;
  // A curve drawn up to a solid head: the black goes on, solid, for half a
  // spacing.
  const int far = imax(n + 1, findscal_percent(50));
  black = all = 0;
  for (int j = 1; j <= far; ++j) {
    const int c = e + direction * j;
    for (int r = row - band; r <= row + band; ++r) {
      ++all;
      if (c >= 0 && c < tablewidth && r >= 0 && r < onebpp_getheight() && onebpp_blackincol(c, r, r + 1) > 0) ++black;
    }
  }
  if (10 * black < 9 * all) return false;
  // ... and no taller than a head there (not a bracket's or a brace's bar).
  const int c = e + direction * far;
  if (c < 0 || c >= tablewidth) return false;
  int top = row, bottom = row + 1;
  const int tall = findscal_percent(200);
  while (top > 0 && row - top < tall && onebpp_blackincol(c, top - 1, top) > 0) --top;
  while (bottom < onebpp_getheight() && bottom - row < tall && onebpp_blackincol(c, bottom, bottom + 1) > 0) ++bottom;
  return bottom - top < tall;
}

// Whether the run at end e is no thicker than a curve's tip can be: a slur
// thins towards its ends, while a curve picked out of a clef, a letter or
// a beamed group ends on a thick stroke that the seed took in.
bool thinend(int e) {
  const double mean = static_cast<double>(thickness) / imax(1, nofsegs);
  return table[e].end - table[e].top <= nearestint(mean) + 1;
}

// End e (the other end at o) drawn back out of what it grew into: a thin
// curve touching a head or a stroke may be continued into its edge and end
// on a run thicker than a tip. Within half a spacing of the end, the
// nearest column whose run is thin enough becomes the end; the runs beyond
// it leave the curve.
int trimend(int e, int o) {
  if (thinend(e)) return e;
  const int direction = e > o ? -1 : 1;
  const int reach = imax(1, findscal_percent(50));
  for (int j = 1, c = e + direction; j <= reach && c != o; ++j, c += direction) {
    if (table[c].interpolated || !thinend(c)) continue;
    for (int d = e; d != c; d += direction) {
      if (!table[d].interpolated && table[d].end > table[d].top) {
        thickness -= table[d].end - table[d].top;
        --nofsegs;
      }
      table[d] = {0, 0, 0};
    }
    return c;
  }
  return e;
}

// Whether the curve over [f, g] is a fermata's arc: no longer than three
// spacings, with a dot on its inner side under its middle (over it, for an
// arc that bulges downward) and nothing else between the arc and half a
// spacing past its chord there. Ties and slurs have their notes at their
// ends, not a lone dot in their middle.
bool fermata(int f, int g) {
  const int L = g + 1 - f;
  if (L > findscal_percent(300)) return false;
  const int m = (f + g) / 2, q = imax(2, L / 4);
  const double chord = (middle(table[f]) + middle(table[g])) / 2;
  const bool up = middle(table[m]) < chord;
  const int c0 = imax(f, m - q), c1 = imin(g + 1, m + q + 1);
  // Each column from the arc's inner edge (a found run ends on white) to
  // half a spacing past the chord.
  const int far = up ? nearestint(chord) + findscal_percent(50) : nearestint(chord) - findscal_percent(50);
  int top = INT_MAX, bottom = INT_MIN, lo = INT_MAX, hi = INT_MIN, black = 0;
  for (int c = c0; c < c1; ++c) {
    const int r0 = imax(0, up ? table[c].end : far), r1 = imin(onebpp_getheight(), up ? far : table[c].top);
    for (int r = r0; r < r1; ++r) {
      if (onebpp_blackincol(c, r, r + 1) == 0) continue;
      // The box of every black pixel there, which the dot must be, clear
      // of the region's sides and of its far end.
      if (c == c0 || c == c1 - 1 || r == (up ? r1 - 1 : r0)) return false;
      ++black;
      top = imin(top, r), bottom = imax(bottom, r);
      lo = imin(lo, c), hi = imax(hi, c);
    }
  }
  if (black == 0) return false;
  const int w = hi + 1 - lo, h = bottom + 1 - top;
  const int least = imax(1, findscal_percent(15)), most = imax(least, findscal_percent(75));
  return w >= least && h >= least && w <= most && h <= most && 2 * black >= w * h;
}

// The seed clusters in the merger's order.
int* seeds = nullptr;
int nofseeds = 0;

// The run of column c that continues run [top, end) of the column beside
// it as a seed's next segment would (the joining cost of the seeds), or -1;
// `line` says whether it is a stave line's piece that something rides on
// (longer than a bare line), which the seeds leave out.
int nextrun(int c, int top, int end, bool* line) {
  const int most = findscal_percent(10) + 2, bare = fxdpttoint(findstav_stafflinethickness());
  const int lo = findscal_percent(10), hi = findscal_percent(120);
  for (int row = imax(0, top - most); row < end + most; ++row) {
    const int i = vertsegs_containing(row, c);
    if (i < 0) continue;
    const vertseg* v = vertsegs_get(i);
    row = v->end;
    // A stave line the run lies in or against adds its rows.
    *line = v->stave && online(v);
    const bool against = *line || ((v->stavetop || v->stavebottom) && online(v));
    if (std::abs(v->top - top) + std::abs(v->end - end) >= most + (against ? bare : 0)) continue;
    const int length = v->end - v->top;
    if (*line ? length > bare : !v->stave && length >= lo && length <= hi) return i;
  }
  return -1;
}

// Columns beyond the seed's end segment `v` (direction d) that its chain
// of runs goes on through once it meets a stave line it runs along: the
// line's own runs are no seed segments, so a tie or a slur's bottom lying
// in a line is cut into seeds shorter than a spacing there. Counts up to
// `most` columns (and on until it meets the line, within a spacing more);
// none when the chain meets no such line.
int throughline(const vertseg* v, int d, int most) {
  int top = v->top, end = v->end, n = 0;
  bool met = false;
  for (int c = v->column + d; (n < most || !met) && n < most + spacing && c >= 0 && c < tablewidth; c += d, ++n) {
    bool line = false;
    const int i = nextrun(c, top, end, &line);
    if (i < 0) break;
    met = met || line;
    top = vertsegs_get(i)->top, end = vertsegs_get(i)->end;
  }
  return met ? n : 0;
}

// Whether a seed of no more segments than a spacing is long enough to
// grow counting the columns its chain goes on through along a stave line.
bool longthroughline(const mergernode* first) {
  const int n = merger_getclustersize(first);
  if (n > spacing || findstav_nofstaves() <= 0) return false;
  const vertseg* a = static_cast<const vertseg*>(first->record);
  const vertseg* b = lastof(first);
  const int right = throughline(b, 1, spacing + 1 - n);
  return n + right > spacing || n + right + throughline(a, -1, spacing + 1 - n - right) > spacing;
}

// The first column of stave st's notes, as far as the finders before
// this one tell: the middle of the leftmost notehead found on it, or the
// left of the leftmost barline found on it past its first spacing (a
// system's opening barline stands before the clef). Grace heads and heads
// more likely false than true do not count: the strokes of clefs and key
// signatures give them. Before it lie the clef, the key and the time
// signature, which take no more than 14 spacings even with seven
// accidentals: past them the notes have begun though none were found.
int notesstart(int st) {
  int first = imin(findstav_rightposn(st), findstav_leftposn(st) + findscal_percent(1400));
  for (int i = 0; i < findhead_count(); ++i) {
    int row = 0, stave = -1, pitch = 0;
    findhead_getvertposn(i, &row, &stave, &pitch);
    if (stave == st && findhead_getnotetype(i) != FINDHEAD_GRACE && findhead_getcomparablecost(i) < 1024)
      first = imin(first, (findhead_getleftposn(i) + findhead_getrightposn(i)) / 2);
  }
  const int opening = findstav_leftposn(st) + spacing;
  for (int i = 0; i < findbarl_count(); ++i)
    if (findbarl_getstave(i) == st && findbarl_getleftposn(i) > opening) first = imin(first, findbarl_getleftposn(i));
  return first;
}

// Whether the curve in the table whose left end is column f starts where
// its stave's notes have begun: a seed cut short by a stave line in the
// clef, the key or the time signature, whose curved strokes meet the
// lines again and again, grows into a curve that is none.
bool afterstart(int f) {
  const int st = findstav_neareststave(nearestint(middle(table[f])), f);
  return st >= 0 && f >= notesstart(st);
}

bool overlap(const slur& a, const slur& b);

// Grows the seed and stores what it gives when that is a slur. A curve
// grown from a seed cut short by a stave line (`guard` not negative) is
// kept only where its stave's notes have begun and where it overlaps none
// of the first `guard` slurs (those grown from whole seeds): it may have
// run on past a curve's end along the line, and a longer curve would
// otherwise put out the right one.
void growseed(const mergernode* first, int guard) {
  if (guard < 0 ? merger_getclustersize(first) <= spacing : !longthroughline(first)) return;
  clear();
  thickness = 0;
  nofsegs = 0;
  int left = INT_MAX, right = INT_MIN;
  for (const mergernode* n = first;; n = merger_clusterfromindex(n->next)) {
    const vertseg* v = static_cast<const vertseg*>(n->record);
    write(v->column, v->top, v->end, 0);
    thickness += v->end - v->top;
    ++nofsegs;
    left = imin(left, v->column);
    right = imax(right, v->column);
    if (n->next < 0) break;
  }
  right = grow(right, left);
  left = grow(left, right);
  // An end drawn back must itself end in free space: a curve closed in at
  // both ends only once its ends are drawn back is a symbol's outline.
  const int grownleft = left, grownright = right;
  left = trimend(left, right);
  right = trimend(right, left);
  const bool trimmedfree =
      (left == grownleft || freeend(left, right)) && (right == grownright || freeend(right, left));
  // A seed's columns are contiguous and growing fills every gap.
  const int cost = findslur_cost(table + left, right + 1 - left, thickness, nofsegs);
  // The cost judges the curve's own columns; what it runs into at its ends
  // and how its ends thin tell a slur from a curved piece of a clef, a
  // letter, a flag or a head.
  if (cost < 1024 && freeends(left, right) && thinend(left) && thinend(right) && !fermata(left, right) &&
      trimmedfree && (guard < 0 || afterstart(left))) {
    store(left, right + 1, cost);
    for (int j = 0; j < guard; ++j)
      if (overlap(slurs[j], slurs[nofslurs - 1])) {
        heapmem_free(&slurs[--nofslurs].cols);
        slurs[nofslurs] = {};
        break;
      }
  }
}

bool overlap(const slur& a, const slur& b) {
  const int aend = a.leftcol + a.n - 1, bend = b.leftcol + b.n - 1;
  if (a.leftcol >= bend || b.leftcol >= aend) return false;
  if (a.top >= b.bottom || b.top >= a.bottom) return false;
  for (int c = imax(a.leftcol, b.leftcol); c < imin(aend, bend); ++c) {
    const slurcolumn &x = a.cols[c - a.leftcol], &y = b.cols[c - b.leftcol];
    if (x.top < y.end && y.top < x.end) return true;
  }
  return false;
}

void removeoverlaps() {
  for (int i = 0; i < nofslurs; ++i)
    for (int j = 0; j < i && !slurs[i].deleted; ++j) {
      if (slurs[j].deleted || !overlap(slurs[i], slurs[j])) continue;
      if (slurs[i].n - 1 < slurs[j].n - 1)
        slurs[i].deleted = 1;
      else
        slurs[j].deleted = 1;
    }
  int k = 0;
  for (int i = 0; i < nofslurs; ++i) {
    if (slurs[i].deleted) {
      heapmem_free(&slurs[i].cols);
      continue;
    }
    slurs[k++] = slurs[i];
  }
  for (int i = k; i < nofslurs; ++i) slurs[i] = {};
  nofslurs = k;
}

void builder(int i, erasureshape* out) { findslur_makeerasureshape(i, out); }

void freeslurs() {
  for (int i = 0; i < nofslurs; ++i) heapmem_free(&slurs[i].cols);
  nofslurs = 0;
}

}  // namespace

int findslur_cost(const slurcolumn* cols, int L, int64_t total, int count) {
  if (L <= 0 || count <= 0) return 3000;
  const int b = imin(L / 4 + 1, findscal_percent(200));
  double endsum = 0, midsum = 0;
  int endn = 0, midn = 0;
  const double centre = L / 2.0;  // (f + g) / 2 counted from f
  for (int k = 0; k < L; ++k) {
    if (k < b || k > L - 1 - b) endsum += middle(cols[k]), ++endn;
    if (std::fabs(k - centre) < b) midsum += middle(cols[k]), ++midn;
  }
  if (endn == 0 || midn == 0) return 3000;
  const double t = std::min(0.015 * L + findscal_asdoublepercent(2), findscal_asdoublepercent(25));
  if (std::fabs(endsum / endn - midsum / midn) < t) return 3000;
  int64_t c = std::max<int64_t>(0, rdiv(total * 2500, static_cast<int64_t>(L) * count) - 250);
  const int64_t s0 = cols[0].top + cols[0].end, sl = cols[L - 1].top + cols[L - 1].end;
  int64_t above = 0, below = 0;
  for (int k = 0; k < L; ++k) {
    const int64_t chord = s0 + rdiv(k * (sl - s0), L), sk = cols[k].top + cols[k].end;
    if (sk < chord) above += chord - sk;
    if (sk > chord) below += sk - chord;
  }
  c += rdiv(2000 * std::min(above, below), L);
  const int B = findscal_percent(400), C = findscal_percent(150);
  if (L <= C) return static_cast<int>(std::min<int64_t>(std::max<int64_t>(c, 1023), INT_MAX));
  if (c <= 1023 && L < B && B > 0) return rdiv(c * (L - C) + static_cast<int64_t>(B + C - L) * 1023, B);
  return static_cast<int>(std::min<int64_t>(c, INT_MAX));
}

void findslur_find() {
  freeslurs();
  pixerase_setbuilder(PIXERASE_SLUR, builder);
  spacing = findscal_percent(100);
  const int width = onebpp_getwidth();
  const int n = vertsegs_numberof();
  if (width <= 0 || n <= 0) return;
  const int lo = findscal_percent(10), hi = findscal_percent(120);
  merger_init();
  for (int i = 0; i < n; ++i) {
    vertseg* v = vertsegs_get(i);
    const int length = v->end - v->top;
    if (!v->stave && length >= lo && length <= hi) merger_addcluster(v);
  }
  merger_merge(segcost, nomerge, segposition, segbox, nullptr, 4, 32, findscal_percent(10) + 2);
  if (tablewidth != width) {
    heapmem_free(&table);
    heapmem_zalloc(&table, width * static_cast<int>(sizeof(slurcolumn)));
    tablewidth = width;
  }
  dirtyfirst = 0;
  dirtyend = width;
  clear();
  nofseeds = merger_getnofclusters();
  if (nofseeds > 0) {
    heapmem_zalloc(&seeds, nofseeds * 4);
    merger_getclusterindices(seeds);
    for (int i = 0; i < nofseeds; ++i) {
      growseed(merger_clusterfromindex(seeds[i]), -1);
      if ((i & 255) == 255) environ_mtask();
    }
    const int whole = nofslurs;
    for (int i = 0; i < nofseeds; ++i) {
      growseed(merger_clusterfromindex(seeds[i]), whole);
      if ((i & 255) == 255) environ_mtask();
    }
    heapmem_free(&seeds);
  }
  merger_tidyup();
  removeoverlaps();
  for (int i = 0; i < nofslurs; ++i) {
    lnheadpt_insert(10, i, slurs[i].leftrow, slurs[i].leftcol);
    lnheadpt_insert(11, i, slurs[i].rightrow, slurs[i].rightcol);
  }
}

int findslur_count() { return nofslurs; }

slurcolumn findslur_getcolumn(int i, int column) {
  const slur& s = get(i);
  tm_insist(column >= s.leftcol && column < s.leftcol + s.n);
  return s.cols[column - s.leftcol];
}

int findslur_getrposn(int i, int column) {
  const slurcolumn c = findslur_getcolumn(i, column);
  return (c.top + c.end) / 2;
}

int findslur_getradius(int i) { return get(i).radius; }

void findslur_getleft(int i, int* row, int* column) {
  *row = get(i).leftrow;
  *column = get(i).leftcol;
}

void findslur_getright(int i, int* row, int* column) {
  *row = get(i).rightrow;
  *column = get(i).rightcol;
}

int findslur_getabovecentre(int i) { return get(i).abovecentre; }
int findslur_getcomparablecost(int i) { return get(i).cost; }

void findslur_remove(int i) {
  get(i);
  lnheadpt_remove(10, i);
  lnheadpt_remove(11, i);
}

void findslur_makeerasureshape(int i, erasureshape* out) {
  const slur& s = get(i);
  int k = 0;
  heapmem_zalloc(&out->colruns, s.n * static_cast<int>(sizeof(pixerase_colrun)));
  for (int j = 0; j < s.n; ++j) {
    const slurcolumn& c = s.cols[j];
    const int column = s.leftcol + j;
    bool take = !c.interpolated;
    if (!take && findstav_nofstaves() > 0) {
      const int st = findstav_neareststave((c.top + c.end) / 2, column);
      for (int l = 0; l < findstav_noflines(st) && !take; ++l) {
        const int row = findstav_lineposn(st, l, column);
        take = row >= c.top && row <= c.end;
      }
    }
    if (take) out->colruns[k++] = {column, c.top, c.end};
  }
  out->nofcolruns = k;
  if (k == 0) heapmem_free(&out->colruns);
}

void findslur_tidyup() {
  freeslurs();
  heapmem_free(&slurs);
  heapmem_free(&table);
  heapmem_free(&seeds);
  room = tablewidth = nofseeds = 0;
  dirtyfirst = dirtyend = 0;
  thickness = 0;
  nofsegs = 0;
  spacing = 0;
}
