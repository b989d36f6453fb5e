// findbeam: see Findbeam.h.
#include "Code/Varden/Findbeam.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "Code/Varden/Config.h"
#include "Code/Varden/Environ.h"
#include "Code/Varden/Findscal.h"
#include "Code/Varden/Findstav.h"
#include "Code/Varden/Grange.h"
#include "Code/Varden/Heapmem.h"
#include "Code/Varden/Intmath.h"
#include "Code/Varden/Lnheadpt.h"
#include "Code/Varden/Merger.h"
#include "Code/Varden/Onebpp.h"
#include "Code/Varden/Pixerase.h"
#include "Code/Varden/Vertsegs.h"

namespace {

// When makebeammodel fills it, leftrow is the line's row at column left - 1 and rightrow its row
// at column right, so both lie just outside the black columns. The rows follow the middle of the
// band, not an edge.
struct beam {
  int32_t left;
  int32_t right;  // one past the last column
  int32_t leftrow;
  int32_t rightrow;
  int32_t thickness;  // 1/1024 px
  int32_t cost;
  unsigned char half;
};

// column, top and end stay those of the record's own run after merging, which lastbp relies on;
// count and thicksum grow into the cluster's totals in its head, starting from 1 and end - top.
struct beampoint {  // a merger record of the first clustering
  int32_t column;
  int32_t top;
  int32_t end;
  int32_t count;
  int32_t thicksum;
};

struct clumppoint {
  int32_t column;
  int32_t top;
  int32_t end;
};

// The chain is owned here and released by freeclumps. Its length is points, not totalpoints: after
// a merge the head's totals cover other clumps too, whose points stay in their own chains.
struct clump {
  int32_t totalpoints;    // the cluster's, once it heads one
  int32_t totalthicksum;  // likewise
  int32_t points;         // its own
  clumppoint* chain;
};

beam* beams = nullptr;
int nofbeams = 0;
int room = 0;

clump* clumps = nullptr;
int nofclumps = 0;

int* fitx = nullptr;  // line-fit work arrays, sized for the largest cluster
int* fity = nullptr;
int fitroom = 0;

int searchwidth = 0;       // clump search: columns right of the last clump
int searchhalfheight = 0;  // rows above and below
int least = 0, greatest = 0;
// Set by findbeam_thicknesslimits and read by jumpcost, so the limits have to be worked out before
// the clumps are merged.
int leastfxd = 0;  // the least thickness in 1/1024 px
int spacingpx = 1;

// The page, read directly: the finder reads many pixels. Outside it is white.
const uint32_t* page = nullptr;
int pagewords = 0, pagewidth = 0, pageheight = 0;
// Bit 0 of a word is its leftmost column: column 37 is bit 5 of word 1. The bounds test comes
// first, so with the sizes at zero, as after a tidy-up, the page pointer is not touched.
inline bool black(int r, int c) {
  if (r < 0 || c < 0 || r >= pageheight || c >= pagewidth) return false;
  return (page[int64_t(r) * pagewords + (c >> 5)] >> (c & 31)) & 1u;
}
inline int mid(int top, int end) { return (top + end) / 2; }

// ------------------------------------------------------------ first clustering

const beampoint* bp(const mergernode* a) { return static_cast<const beampoint*>(a->record); }
const beampoint* lastbp(const mergernode* a) { return bp(merger_clusterfromindex(a->last)); }

// Mean thickness in 1/16 pixel, rounded down: 3 points with 16 pixels between them give 256 / 3 =
// 85. points must not be 0.
int meanthick16(int thicksum, int points) { return 16 * thicksum / points; }

// The last point of a must be one column left of b's first. Comparing top + end, twice the middle,
// keeps the half pixel that mid() drops; a difference of 2 is a shift of one row. The cost is 4
// times the square of the thickness difference in pixels: means of 5 and 7 give t = 112 - 80 = 32
// and 4 * 1024 / 256 = 16.
int pointcost(const mergernode* a, const mergernode* b) {
  const beampoint* p = lastbp(a);
  const beampoint* q = bp(b);
  if (q->column != p->column + 1) return INT_MAX;
  if (std::abs((q->top + q->end) - (p->top + p->end)) > 2) return INT_MAX;
  int t = std::abs(meanthick16(bp(a)->thicksum, bp(a)->count) - meanthick16(bp(b)->thicksum, bp(b)->count));
  return idiv(4 * t * t, 256);
}

// Updates the totals in a alone. The run stored in b is left as it is, since makeclump still
// copies it from the cluster's list.
void pointmerge(mergernode* a, mergernode* b) {
  auto* ra = static_cast<beampoint*>(a->record);
  ra->count += bp(b)->count;
  ra->thicksum += bp(b)->thicksum;
}

uint64_t pointposition(const mergernode* a) { return grange_packpoint(bp(a)->column, mid(bp(a)->top, bp(a)->end)); }

merger_box pointbox(const mergernode* a) {
  const beampoint* p = lastbp(a);
  int m = mid(p->top, p->end);
  return {p->column, imax(0, m - 4), p->column + 2, m + 4};
}

// Copies the points out of the merger's records, because those go with the merger_tidyup that
// follows. The list is walked by index from the head to a negative next, and the two checks hold
// its length to the count summed by pointmerge, which sized the chain.
void makeclump(mergernode* head) {
  clump& k = clumps[nofclumps++];
  const beampoint* h = bp(head);
  k.totalpoints = k.points = h->count;
  k.totalthicksum = h->thicksum;
  k.chain = nullptr;
  heapmem_alloc(&k.chain, h->count * static_cast<int>(sizeof(clumppoint)));
  int n = 0;
  for (int i = static_cast<int>(head - merger_clusterfromindex(0)); i >= 0; i = merger_clusterfromindex(i)->next) {
    const beampoint* p = bp(merger_clusterfromindex(i));
    tm_insist(n < h->count);
    k.chain[n++] = {p->column, p->top, p->end};
  }
  tm_insist(n == h->count);
}

// ----------------------------------------------------------- second clustering

const clump* ck(const mergernode* a) { return static_cast<const clump*>(a->record); }
const clump* lastck(const mergernode* a) { return ck(merger_clusterfromindex(a->last)); }
const clumppoint& firstpt(const clump* k) { return k->chain[0]; }
// Uses points, the clump's own count; totalpoints would run past the chain of a clump that heads a
// cluster.
const clumppoint& lastpt(const clump* k) { return k->chain[k->points - 1]; }
int ptmid(const clumppoint& p) { return mid(p.top, p.end); }

// From the last point of p to the first of q, the totals being those of the
// two clusters compared.
int clumplimit = INT_MAX;  // merging stops at this cost

// `room`: what the jump may cost before it no longer matters (INT_MAX then).
int jumpcost(const clump* p, const clump* q, const clump* a, const clump* b, int64_t room) {
  const clumppoint& e = lastpt(p);
  const clumppoint& f = firstpt(q);
  int r0 = ptmid(e), c0 = e.column, r1 = ptmid(f), c1 = f.column;
  int g = c1 - c0;
  // Clumps that overlap in columns, or share one, cannot follow each other.
  if (g <= 0) return INT_MAX;
  int d = std::abs(r1 - r0);
  int64_t base = g >= d ? g + d : 49LL * d - 47LL * g;
  if (base >= room) return INT_MAX;
  int64_t S = spacingpx;
  // h is half the height of the band to inspect: three quarters (768 / 1024) of the mean
  // thickness, averaged with the least thickness as if that came from S more points. With S = 20,
  // a least thickness of 6 px and 40 points of 8 px, (245760 + 122880) / 60 / 2 = 3072, or 3 px.
  // Small clusters thus lean on the least thickness.
  int64_t num = (768LL * (a->totalthicksum + b->totalthicksum) + int64_t(leastfxd) * S) * 4;
  int64_t den = (S + a->totalpoints + b->totalpoints) * 8;
  int h = static_cast<int>((num + den / 2) / den);
  int64_t band = 0, white = 0;
  for (int x = c0 + 1; x < c1; ++x) {
    int64_t y = int64_t(r0) * 1024 + (int64_t(r1 - r0) * 1024 * (x - c0)) / g;
    int y0 = fxdpttoint(static_cast<int>(y - h)), y1 = fxdpttoint(static_cast<int>(y + h));
    for (int r = y0; r < y1; ++r) {
      ++band;
      if (!black(r, x)) ++white;
    }
  }
  // The white share of the band is charged over the whole gap. Neighbouring columns leave the loop
  // empty, so band is 0 and nothing is divided.
  if (white > 0 && band > 0) base += (100LL * g * white + band / 2) / band;
  // The cap keeps a very dear jump distinct from INT_MAX, which means impossible; the sum may
  // exceed room here, so the caller compares again.
  return base > INT_MAX / 4 ? INT_MAX / 4 : static_cast<int>(base);
}

// Needs c1 different from c0; clumpcost makes sure of it by turning away pairs whose end is not
// right of their start.
int rowonline(int c0, int r0, int c1, int r1, int c) {
  return r0 + static_cast<int>((int64_t(r1 - r0) * (c - c0)) / (c1 - c0));
}

// Draws a line from the first point of a to the last point of b and charges how far the facing
// ends, the end of a and the start of b, stray from it. Thickness difference and the jumps between
// the clumps come on top. The cheap terms come first, so that most of the pixel reading in
// jumpcost can be skipped.
int clumpcost(const mergernode* a, const mergernode* b) {
  const clump* A = ck(a);
  const clump* B = ck(b);
  const clump* Alast = lastck(a);
  const clump* Blast = lastck(b);
  if (firstpt(A).column >= firstpt(B).column) return INT_MAX;
  const clumppoint& s = firstpt(A);
  const clumppoint& e = lastpt(Blast);
  if (e.column <= s.column) return INT_MAX;
  int g = std::abs(ptmid(lastpt(Alast)) - rowonline(s.column, ptmid(s), e.column, ptmid(e), lastpt(Alast).column));
  int h = std::abs(ptmid(firstpt(B)) - rowonline(s.column, ptmid(s), e.column, ptmid(e), firstpt(B).column));
  if (g > 100 || h > 100) return INT_MAX;
  // Stagger is squared and measured against the spacing: at a spacing of 20, ends 2 and 1 rows off
  // the line cost 100 * 5 / 20 = 25.
  int64_t cost = idiv(100 * (g * g + h * h), spacingpx);
  int t = std::abs(meanthick16(A->totalthicksum, A->totalpoints) - meanthick16(B->totalthicksum, B->totalpoints));
  // t is in 1/16 pixel, so the means may differ by 20 % of the spacing plus one pixel.
  if (t > 16 * (findscal_percent(20) + 1)) return INT_MAX;
  cost += idiv(4 * t * t, 16 * spacingpx);
  // A cost at the limit merges nothing, so it may as well be impossible;
  // nor does one no better than a's cheapest candidate so far.
  const int limit = imin(clumplimit, merger_costbound());
  if (cost >= limit) return INT_MAX;
  // The clumps of both in left-to-right order, a jump at every change of owner.
  int i = static_cast<int>(a - merger_clusterfromindex(0));
  int j = static_cast<int>(b - merger_clusterfromindex(0));
  const clump* prev = nullptr;
  int prevowner = -1;
  // Merges the two lists by first column, ties going to a. If a holds clumps at columns 10 and 50
  // and b one at 30, the jumps 10 to 30 and 30 to 50 are both charged; neighbours of the same
  // owner are not charged again.
  while (i >= 0 || j >= 0) {
    bool takea = j < 0 || (i >= 0 && firstpt(ck(merger_clusterfromindex(i))).column <=
                                         firstpt(ck(merger_clusterfromindex(j))).column);
    int owner = takea ? 0 : 1;
    int& k = takea ? i : j;
    const clump* cur = ck(merger_clusterfromindex(k));
    k = merger_clusterfromindex(k)->next;
    if (prev != nullptr && owner != prevowner) {
      // limit - cost is above 0 here, because a cost that reaches the limit has already returned.
      int jc = jumpcost(prev, cur, A, B, limit - cost);
      if (jc == INT_MAX) return INT_MAX;
      cost += jc;
      if (cost >= limit) return INT_MAX;
    }
    prev = cur;
    prevowner = owner;
  }
  return static_cast<int>(cost);
}

void clumpmerge(mergernode* a, mergernode* b) {
  auto* A = static_cast<clump*>(a->record);
  A->totalpoints += ck(b)->totalpoints;
  A->totalthicksum += ck(b)->totalthicksum;
}

uint64_t clumpposition(const mergernode* a) { return grange_packpoint(firstpt(ck(a)).column, ptmid(firstpt(ck(a)))); }

// The box starts at a's first column, not its last, so that a clump lying in a gap inside a can be
// found as well.
merger_box clumpbox(const mergernode* a) {
  const clump* A = ck(a);
  const clump* Z = lastck(a);
  int top = imin(firstpt(A).top, lastpt(Z).top) - searchhalfheight;
  int end = imax(firstpt(A).end, lastpt(Z).end) + searchhalfheight;
  return {firstpt(A).column, imax(0, top), lastpt(Z).column + searchwidth, end};
}

int clumporder(const void* a, const void* b) {
  return static_cast<const clump*>(a)->chain[0].column - static_cast<const clump*>(b)->chain[0].column;
}

// ------------------------------------------------------------------ the models

struct model {
  double slope, intercept;  // mid row = slope x column + intercept
  int row(int c) const { return nearestint(slope * c + intercept); }
};

// Rounds halves away from zero, on both sides of it.
inline int rnd(double x) { return x >= 0 ? static_cast<int>(x + 0.5) : -static_cast<int>(-x + 0.5); }

// Each column's pixels of 64 rows from base[x - left], for the edge search.
uint64_t* colmask = nullptr;
int* colbase = nullptr;
int colroom = 0;

// The window follows the line from lrow to rrow, with the line's row at bit 32. edgehits must be
// given the same left, as the arrays are indexed from it. The arrays only grow, and are filled
// anew for each side in houghcost.
void makemasks(int left, int right, int lrow, int rrow) {
  int w = right - left;
  if (w > colroom) {
    heapmem_free(&colmask);
    heapmem_free(&colbase);
    heapmem_alloc(&colmask, w * 8);
    heapmem_alloc(&colbase, w * 4);
    colroom = w;
  }
  for (int x = left; x < right; ++x) {
    int base = rnd(lrow + double(rrow - lrow) * (x - left) / w) - 32;
    uint64_t m = 0;
    for (int k = 0; k < 64; ++k)
      if (black(base + k, x)) m |= uint64_t(1) << k;
    colmask[x - left] = m;
    colbase[x - left] = base;
  }
}

// Rows outside the 64 of the window are read from the page, so the mask changes the speed and not
// the answer.
inline bool maskblack(int x, int left, int r) {
  int k = r - colbase[x - left];
  if (k < 0 || k >= 64) return black(r, x);
  return (colmask[x - left] >> k) & 1u;
}

// Counts the columns where the line from row a to row b lies on an edge: for a top edge white D
// above and black one row below, for a bottom edge the reverse. f is worked out from a each time,
// so rounding errors do not pile up along the beam.
int edgehits(int left, int right, double a, double b, bool top, double D) {
  int hits = 0;
  double w = right - left, step = (b - a) / w, f = a;
  for (int x = left; x < right; ++x, f = a + step * (x - left)) {
    bool above = maskblack(x, left, rnd(f - D));
    bool below = maskblack(x, left, rnd(f) + 1);
    if (top ? (!above && below) : (above && !below)) ++hits;
  }
  return hits;
}

// Tries lines around each expected edge, half the thickness from the middle, with both ends
// shifted by up to g rows independently, and keeps the best support. That is (2g + 1) squared
// lines a side, 49 for g = 3, which is why makebeammodel leaves this cost until last.
int houghcost(int left, int right, int lrow, int rrow, int t) {
  int c = fxdpttoint(t / 2);
  int g = fxdpttoint(findstav_stafflinethickness() + findscal_fxdpt_percent(10) + 1500);
  double D = findscal_asdoublepercent(5);
  int support[2] = {0, 0};
  for (int side = 0; side < 2; ++side) {
    int lc = side == 0 ? lrow - c : lrow + c, rc = side == 0 ? rrow - c : rrow + c;
    makemasks(left, right, lc, rc);
    for (int a = lc - g; a <= lc + g; ++a)
      for (int b = rc - g; b <= rc + g; ++b)
        support[side] = imax(support[side], edgehits(left, right, a, b, side == 0, D));
  }
  int m = 2 * (right - left);
  int p300 = findscal_percent(300);
  // Long beams need less than full support. With p300 = 60, a beam of 100 columns has m = (200 +
  // 60) / 2 = 130 in place of 200.
  if (m > p300) m = (m + p300) / 2;
  if (m <= 0 || support[0] + support[1] >= m) return 0;
  int64_t u = (int64_t(m - support[0] - support[1]) * 1024) / m;
  // Squared share of the missing support: half missing gives u = 512 and a cost of 512, none found
  // at all gives 2048.
  return static_cast<int>(2 * ((u * u) / 1024));
}

int colblack(int x, int r0, int r1) {
  int n = 0;
  for (int r = r0; r < r1; ++r) n += black(r, x) ? 1 : 0;
  return n;
}

// Looks near each end for the sharpest rise in black from a column to the one h further out. A
// rise of the beam's thickness or more is free; less costs the square of the shortfall: 6 of 8
// rows gives k = 256 and a cost of 64.
int endsupportcost(int left, int right, int lrow, int rrow, int t) {
  int c = fxdpttoint(t / 2), d = findscal_percent(30), g = findscal_percent(15), h = findscal_percent(8);
  int m = INT_MIN, o = INT_MIN;
  for (int x = left - g; x <= left + g - 1; ++x)
    m = imax(m, colblack(x, lrow - c - d, lrow + c + d) - colblack(x - h, lrow - c - d, lrow + c + d));
  for (int x = right - g; x <= right + g - 1; ++x)
    o = imax(o, colblack(x, rrow - c - d, rrow + c + d) - colblack(x + h, rrow - c - d, rrow + c + d));
  int r = imax(1, fxdpttoint(t));
  int64_t cost = 0;
  for (int v : {m, o}) {
    // A spacing so small that g is 0 leaves the search loops empty; the end then counts as having
    // no rise.
    if (v == INT_MIN) v = 0;
    if (v < r) {
      int64_t k = (int64_t(r - v) * 1024) / r;
      cost += (k * k) / 1024;
    }
  }
  return static_cast<int>(cost);
}

// Looks at the middle three quarters of the thickness, 2a - 1 rows a column, so ragged edges do
// not count. The share of white is squared: 1 % costs 20, 10 % costs 2000, which before scaling is
// above both limits of findbeam_keptas.
int whitegapcost(int left, int right, int lrow, int rrow, int t) {
  int a = imax(1, fxdpttoint(3 * t / 8));  // at least the line's own row
  int64_t white = 0, total = 0;
  for (int x = left; x < right; ++x) {
    int y = lrow + nearestint(double(rrow - lrow) * (x - left) / (right - left));
    for (int r = y - a + 1; r < y + a; ++r) white += black(r, x) ? 0 : 1;
    total += 2 * a - 1;
  }
  if (total == 0) return 0;
  double q = double(white) / double(total);
  return static_cast<int>(200000.0 * q * q);
}

void store(int left, int right, int lrow, int rrow, int t, int cost, int half) {
  tm_insist(nofbeams < room);
  beams[nofbeams++] = {left, right, lrow, rrow, t, cost, static_cast<unsigned char>(half)};
}

// Asks for more points than half the spacing, and for at least one point per two columns spanned.
// countworth sizes the store with this same test, so a change here must reach both.
bool worthconsidering(int points, int first, int last) {
  return points > findscal_percent(50) && 2 * points >= last - first;
}

void makebeammodel(mergernode* head) {
  const clump* A = ck(head);
  int first = firstpt(A).column, last = lastpt(lastck(head)).column;
  int n = A->totalpoints;
  if (!worthconsidering(n, first, last)) return;
  if (n > fitroom) {  // the clumps of one cluster may overlap in columns
    heapmem_free(&fitx);
    heapmem_free(&fity);
    heapmem_alloc(&fitx, n * 4);
    heapmem_alloc(&fity, n * 4);
    fitroom = n;
  }
  int k = 0;
  int64_t thicksum = 0;
  for (int i = static_cast<int>(head - merger_clusterfromindex(0)); i >= 0; i = merger_clusterfromindex(i)->next) {
    const clump* c = ck(merger_clusterfromindex(i));
    for (int j = 0; j < c->points && k < n; ++j) {
      fitx[k] = c->chain[j].column;
      // Fits twice the middle row, which stays whole; slope and intercept are halved afterwards
      // and the squared error, growing with the square, is divided by 4.
      fity[k] = c->chain[j].top + c->chain[j].end;
      thicksum += c->chain[j].end - c->chain[j].top;
      ++k;
    }
  }
  tm_insist(k == n);
  linefit fit = squareerrorforlinefit(fitx, fity, n);
  if (!std::isfinite(fit.slope) || !std::isfinite(fit.intercept)) return;
  model line{fit.slope / 2, fit.intercept / 2};
  double E = fit.squarederror / 4;
  int t = static_cast<int>((thicksum * 1024 + n / 2) / n);
  int d1 = fxdpttoint(t / 6), d2 = fxdpttoint(t / 3);
  int w = onebpp_getwidth(), height = onebpp_getheight();
  // Samples the middle and the rows a sixth and a third of the thickness to both sides; one of the
  // five may be white, so a speck does not stop the extension.
  auto blackenough = [&](int x) {
    int y = line.row(x);
    int b = 0;
    for (int r : {y, y - d1, y + d1, y - d2, y + d2}) b += black(r, x) ? 1 : 0;
    return b >= 4;
  };
  int ls = first - 1;
  while (ls >= 0 && blackenough(ls)) --ls;
  int rs = last + 1;
  while (rs < w && blackenough(rs)) ++rs;
  int left = ls + 1, right = rs;
  // ls and rs are the first columns that failed, or lie just off the page at -1 or w; their rows
  // come from the line alone, so no pixel is read there.
  int lrow = line.row(ls), rrow = line.row(rs);
  if (left < 0 || right > w || right <= left) return;
  if (lrow < 0 || lrow >= height || rrow < 0 || rrow >= height) return;
  double D = findscal_asdoublepercent(5);
  double e = std::exp(-0.05 * n);
  // The error per point is measured against 5 % of the spacing, squared. With few points it is
  // drawn towards 1 by e, as a short run fits a line too easily: a perfect fit of 20 points has e
  // = 0.37 and still costs 28.
  int cost = nearestint(std::fabs(line.slope) * 250) + nearestint(((E / n) / (D * D) * (1 - e) + e) * 75);
  cost += endsupportcost(left, right, lrow, rrow, t);
  cost += whitegapcost(left, right, lrow, rrow, t);
  // Costs only add up: a model already too costly to keep skips the edge search.
  if (findbeam_keptas(rs - ls, findbeam_scalecost(cost, right - left)) == 0) return;
  cost += houghcost(left, right, lrow, rrow, t);
  cost = findbeam_scalecost(cost, right - left);
  int kept = findbeam_keptas(rs - ls, cost);
  // One model can be stored twice with the same ends, the half beam first.
  if (kept & 1) store(left, right, lrow, rrow, t, cost, 1);
  if (kept & 2) store(left, right, lrow, rrow, t, cost, 0);
}

int nofworthconsidering = 0;
void countworth(mergernode* head) {
  if (worthconsidering(ck(head)->totalpoints, firstpt(ck(head)).column, lastpt(lastck(head)).column))
    ++nofworthconsidering;
}

const beam& get(int i) {
  tm_insist(i >= 0 && i < nofbeams);
  return beams[i];
}

void freeclumps() {
  for (int i = 0; i < nofclumps; ++i) heapmem_free(&clumps[i].chain);
  heapmem_free(&clumps);
  nofclumps = 0;
}

}  // namespace

void findbeam_thicknesslimits(int thinbeams, int* leastout, int* greatestout) {
  int L = findstav_stafflinethickness();
  // Without thin beams the least thickness is raised above the stave line's own, so that stave
  // lines do not pass as beams.
  if (!thinbeams) L = imax(L + findscal_getspacing() / 8, findscal_fxdpt_percent(30));
  leastfxd = L;
  *leastout = fxdpttoint(L);
  *greatestout = findscal_percent(80) + 2;
}

// Where a run is split, one row is left out between the parts: with M = 10, [0, 20) becomes [0,
// 10) and [11, 20), and [0, 30) becomes [0, 10), [11, 20) and [21, 30). A run longer than 3 * M
// gives nothing.
int findbeam_pointsofrun(int top, int end, int onstaveline, int stavetop, int stavebottom, int m, int M, int* tops,
                         int* ends) {
  int d = end - top;
  if (d < m || d > 3 * M) return 0;
  if (d <= M) {
    if (onstaveline) return 0;
    tops[0] = top;
    ends[0] = end;
    return 1;
  }
  if (d <= 2 * M) {
    if (stavetop && stavebottom) return 0;
    int c = (top + end) / 2;
    tops[0] = top, ends[0] = c;
    tops[1] = c + 1, ends[1] = end;
    return 2;
  }
  int c1 = (end + 2 * top) / 3, c2 = (top + 2 * end) / 3;
  tops[0] = top, ends[0] = c1;
  tops[1] = c1 + 1, ends[1] = c2;
  tops[2] = c2 + 1, ends[2] = end;
  return 3;
}

int findbeam_scalecost(int cost, int length) {
  int p400 = findscal_percent(400);
  // Beyond 4 spacings the cost falls with length: at a spacing of 20, a cost of 1000 over 160
  // columns becomes 1000 * 80 / 160 = 500.
  if (length > p400) return static_cast<int>((int64_t(cost) * p400) / length);
  return cost;
}

// The full beam's limit is the looser one. At a spacing of 20, 40 columns at cost 1100 answer 3,
// at 1300 they answer 2, and 20 columns at 1300 answer 0.
int findbeam_keptas(int width, int cost) {
  int kept = 0;
  if (width <= findscal_percent(300) && cost < 1200) kept |= 1;
  if (width >= findscal_percent(125) && cost < 1400) kept |= 2;
  return kept;
}

void findbeam_find() {
  tm_insist(fitx == nullptr && beams == nullptr);  // once between two tidy-ups
  // At least 1, as clumpcost divides by it.
  spacingpx = imax(1, findscal_percent(100));
  fitroom = imax(1, onebpp_getwidth());
  heapmem_alloc(&fitx, fitroom * 4);
  heapmem_alloc(&fity, fitroom * 4);
  page = onebpp_getheight() > 0 ? onebpp_getrowptr(0) : nullptr;
  pagewords = onebpp_getnofwordsinrow();
  pagewidth = onebpp_getwidth();
  pageheight = onebpp_getheight();
  searchwidth = findscal_percent(400);
  searchhalfheight = findscal_percent(200);
  findbeam_thicknesslimits(config_recogthinbeamsflag(), &least, &greatest);
  // At least one pixel, so that an empty run cannot become a point.
  int m = imax(1, least), M = greatest;

  merger_init();
  int tops[3], ends[3];
  for (int i = 0; i < vertsegs_numberof(); ++i) {
    const vertseg* s = vertsegs_get(i);
    int k = findbeam_pointsofrun(s->top, s->end, s->stave, s->stavetop, s->stavebottom, m, M, tops, ends);
    for (int j = 0; j < k; ++j) {
      auto* p = static_cast<beampoint*>(merger_addblankcluster(static_cast<int>(sizeof(beampoint))));
      *p = {s->column, tops[j], ends[j], 1, ends[j] - tops[j]};
    }
  }
  int r = findscal_percent(5) + 1;
  // In terms of pointcost, the limit 4 * r * r is a difference of r pixels in mean thickness.
  merger_merge(pointcost, pointmerge, pointposition, pointbox, nullptr, 8, 8, 4 * r * r);
  int n = merger_getnofclusters();
  if (n > 0) heapmem_zalloc(&clumps, n * static_cast<int>(sizeof(clump)));
  merger_visitclusters(makeclump);
  merger_tidyup();

  merger_init();
  for (int i = 0; i < nofclumps; ++i) merger_addcluster(&clumps[i]);
  // Has to be set before the merge, since clumpcost gives up at this same value.
  clumplimit = findscal_percent(1500);
  merger_merge(clumpcost, clumpmerge, clumpposition, clumpbox, clumporder, 8, 8, clumplimit);
  nofworthconsidering = 0;
  merger_visitclusters(countworth);
  // Two places for each cluster that passes, as it may be kept both as half and as full; store
  // checks this. The minimum of 1 gives beams an allocation even on an empty page.
  room = imax(1, 2 * nofworthconsidering);
  heapmem_zalloc(&beams, room * static_cast<int>(sizeof(beam)));
  merger_visitclusters(makebeammodel);
  merger_tidyup();
  // Comes after the visits, because makebeammodel reads the chains.
  freeclumps();

  int w = onebpp_getwidth();
  for (int i = 0; i < nofbeams; ++i) {
    lnheadpt_insert(0, i, beams[i].leftrow, beams[i].left);
    // right may equal the page width, so the point is held to the last column.
    lnheadpt_insert(1, i, beams[i].rightrow, imin(beams[i].right, w - 1));
  }
}

int findbeam_count() { return nofbeams; }
void findbeam_getleftend(int i, int* row, int* column) {
  *row = get(i).leftrow;
  *column = get(i).left;
}
void findbeam_getrightend(int i, int* row, int* column) {
  *row = get(i).rightrow;
  *column = get(i).right;
}
int findbeam_getthickness(int i) { return get(i).thickness; }
int findbeam_ishalf(int i) { return get(i).half; }
int findbeam_getcomparablecost(int i) { return get(i).cost; }

// The beam itself stays in the store and the indices of the others do not move. get is called for
// its range check.
void findbeam_remove(int i) {
  get(i);
  lnheadpt_remove(0, i);
  lnheadpt_remove(1, i);
}

void findbeam_erasebeam(int i) {
  const beam& b = get(i);
  int h = fxdpttoint(b.thickness / 2) + 4;
  // Two triangles sharing a diagonal, from lower left to upper right, make up the slanted band. It
  // reaches 4 rows beyond half the thickness and 2 columns beyond the ends, to take ragged edges
  // along.
  pixerase_triangle t[2] = {
      {b.leftrow - h, b.left - 2, b.leftrow + h, b.left - 2, b.rightrow - h, b.right + 2},
      {b.rightrow + h, b.right + 2, b.leftrow + h, b.left - 2, b.rightrow - h, b.right + 2},
  };
  pixerase_eraseshape(0, nullptr, 2, t);
}

// Works without a finder run, when beams is null and room is 0, and grows the store by 16 when it
// is full. The cost is stored as 0.
int findbeam_storebeam(int leftrow, int leftcol, int rightrow, int rightcol, int thickness, int half) {
  if (nofbeams == room) {
    const int grown = room + 16;
    if (beams == nullptr)
      heapmem_zalloc(&beams, grown * static_cast<int>(sizeof(beam)));
    else
      heapmem_extendarray(&beams, static_cast<int>(sizeof(beam)), room, grown);
    room = grown;
  }
  beams[nofbeams] = {leftcol, rightcol, leftrow, rightrow, thickness, 0, static_cast<unsigned char>(half ? 1 : 0)};
  lnheadpt_insert(0, nofbeams, leftrow, leftcol);
  lnheadpt_insert(1, nofbeams, rightrow, imin(rightcol, onebpp_getwidth() - 1));
  return nofbeams++;
}

void findbeam_tidyup() {
  page = nullptr;
  pagewords = pagewidth = pageheight = 0;
  freeclumps();
  heapmem_free(&beams);
  heapmem_free(&fitx);
  heapmem_free(&fity);
  heapmem_free(&colmask);
  heapmem_free(&colbase);
  // The room counters must drop to 0 along with their arrays, or the next page would write into
  // freed memory instead of allocating.
  nofbeams = room = fitroom = colroom = 0;
  searchwidth = searchhalfheight = 0;
}
