// findstem: see Findstem.h.
#include "Code/Varden/Findstem.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "Code/Varden/Environ.h"
#include "Code/Varden/Findbeam.h"
#include "Code/Varden/Findscal.h"
#include "Code/Varden/Findskew.h"
#include "Code/Varden/Findstav.h"
#include "Code/Varden/Grange.h"
#include "Code/Varden/Heapmem.h"
#include "Code/Varden/Intmath.h"
#include "Code/Varden/Joints.h"
#include "Code/Varden/Lnheadpt.h"
#include "Code/Varden/Merger.h"
#include "Code/Varden/Onebpp.h"
#include "Code/Varden/Smooth.h"

namespace {

struct stem {
  int32_t toprow, topcol, botrow, botcol;
  int32_t width;  // 1/1024 px
  int32_t cost;
  int32_t whitegap;  // % of the spacing
};

// The run covers columns first up to but not including end, so its width is end - first.
struct hrun {
  int32_t row, first, end;
};

// Rows run from top up to but not including end. The section's own centre and width outlive
// merging, because the search for a continuation starts from the last section's own centre and not
// from the cluster's mean.
struct section {  // a record of the first clustering
  int32_t centre;  // deskewed, 1/1024 px
  int32_t width;   // 1/1024 px
  int32_t top, end, rows;
  int32_t meancentre, meanwidth, sumrows;  // the cluster's, on its head
};

// Clustering changes width and sumrows on the head but leaves centre alone, since both the cost
// and the later column positions need each piece's own place.
struct segment {
  int32_t centre;  // its own mean
  int32_t width;   // its own, or on a cluster's head the cluster's mean
  int32_t top, end, rows;
  int32_t sumrows;  // the cluster's, on its head
};

constexpr int kReject = 1380;
// Indexed by the difference between a sample (0 white, 4 black) and the model's value there.
constexpr int kPixelCost[5] = {20, 301, 693, 1347, 3912};
// Ten samples across a row from left to right, 0 for white to 4 for black; 1 and 3 stand at the
// stem's edges, where either colour costs little.
constexpr int kModels[4][10] = {
    {0, 0, 1, 3, 4, 4, 3, 1, 0, 0},
    {4, 4, 4, 4, 4, 4, 3, 1, 0, 0},
    {0, 0, 1, 3, 4, 4, 4, 4, 4, 4},
    {4, 4, 4, 4, 4, 4, 4, 4, 4, 4},
};
constexpr int kPrior[4] = {357, 2302, 2302, 2302};
// The least pixel cost each model can reach, taken off so that a perfect row costs just its prior.
// For the free stem six samples match exactly and four are off by one: 120 + 1204 = 1324.
constexpr int kBest[4] = {6 * 20 + 4 * 301, 2 * (301 + 4 * 20), 2 * (301 + 4 * 20), 10 * 20};

stem* stems = nullptr;
int nofstems = 0;
int room = 0;

segment* segs = nullptr;
int nofsegs = 0;
int* colposns = nullptr;  // one per page row, inside find only
int skew = 0;
int spacingfxd = 1024;

// The page, read directly: the finder reads many pixels. Outside it is white.
const uint32_t* page = nullptr;
int pagewords = 0, pagewidth = 0, pageheight = 0;
// Bit 0 of a word is its leftmost pixel. Rows are reached by a fixed stride from row 0, so
// readpage must have run for the current page.
inline bool black(int r, int c) {
  if (r < 0 || c < 0 || r >= pageheight || c >= pagewidth) return false;
  return (page[int64_t(r) * pagewords + (c >> 5)] >> (c & 31)) & 1u;
}
void readpage() {
  pageheight = onebpp_getheight();
  pagewidth = onebpp_getwidth();
  pagewords = onebpp_getnofwordsinrow();
  page = pageheight > 0 ? onebpp_getrowptr(0) : nullptr;
}
inline bool anyof3(int r, int c) { return black(r, c - 1) || black(r, c) || black(r, c + 1); }

// ------------------------------------------------------------- line segments

const section* sec(const mergernode* a) { return static_cast<const section*>(a->record); }
const section* lastsec(const mergernode* a) { return sec(merger_clusterfromindex(a->last)); }

// Sections join only when the second starts on the very row where the first ends. Without skew, a
// run [10,13) above a run [10,14) shifts the centre by 512 and the width by 1024, so the cost is 2
// * 512 + 1024 = 2048.
int sectioncost(const mergernode* a, const mergernode* b) {
  if (lastsec(a)->end != sec(b)->top) return INT_MAX;
  return 2 * std::abs(sec(a)->meancentre - sec(b)->meancentre) + std::abs(sec(a)->meanwidth - sec(b)->meanwidth);
}

// A mean weighted by row counts, whose sum must not be zero. The 64-bit parameters keep a centre
// times its rows from overflowing.
int weighted(int64_t va, int64_t na, int64_t vb, int64_t nb) {
  return static_cast<int>(std::llround(double(va * na + vb * nb) / double(na + nb)));
}

void sectionmerge(mergernode* a, mergernode* b) {
  auto* A = static_cast<section*>(a->record);
  const section* B = sec(b);
  A->meancentre = weighted(A->meancentre, A->sumrows, B->meancentre, B->sumrows);
  A->meanwidth = weighted(A->meanwidth, A->sumrows, B->meanwidth, B->sumrows);
  // Added last, since both means above still need the old count as their weight.
  A->sumrows += B->sumrows;
}

uint64_t sectionposition(const mergernode* a) {
  return grange_packpoint(imax(0, fxdpttoint(sec(a)->meancentre)), sec(a)->top);
}

int sectionhalfwidth = 0;
// The box is one row high, at the row just below the cluster, because sectioncost refuses a
// section starting anywhere else.
merger_box sectionbox(const mergernode* a) {
  const section* l = lastsec(a);
  int c = fxdpttoint(l->centre);
  return {imax(0, c - sectionhalfwidth), l->end, imax(0, c + sectionhalfwidth + 1), l->end + 1};
}

// Adjoining sections leave no gaps, so the summed rows are also the segment's height. The records
// read here belong to the merger, so this must run before it is tidied up.
void makesegment(mergernode* head) {
  const section* h = sec(head);
  segs[nofsegs++] = {h->meancentre, h->meanwidth, h->top, lastsec(head)->end, h->sumrows, h->sumrows};
}

// -------------------------------------------------------------- stem clusters

const segment* sg(const mergernode* a) { return static_cast<const segment*>(a->record); }
const segment* lastsg(const mergernode* a) { return sg(merger_clusterfromindex(a->last)); }
// Turns a node into the index used by the next and last links, by its distance from node 0.
int nodeindex(const mergernode* a) { return static_cast<int>(a - merger_clusterfromindex(0)); }

// The variance allowed between two pieces of a and b rows: short pieces give poor estimates and
// are allowed more. As v0 is four times the first factor, two one-row pieces get 1.5 * v0, and
// long ones come close to v0. Neither count may be zero.
double V(double a, double b) {
  double S = spacingfxd;
  double v0 = (0.02 * S + 500) * (0.02 * S + 500);
  return (0.01 * S + 250) * (0.01 * S + 250) * (1 / a + 1 / b) + v0;
}

// Walks both chains together in order of their tops and weighs each place where the walk passes
// from one cluster to the other. The worst such place counts, so one bad gap can't be hidden by
// many good ones. Both chains must already be sorted by top.
int clustercost(const mergernode* a, const mergernode* b) {
  const segment* A = sg(a);
  const segment* B = sg(b);
  // The upper cluster has to come first, so a pair with different tops is weighed one way round.
  if (A->top > B->top) return INT_MAX;
  double S = spacingfxd;
  double v0 = (0.02 * S + 500) * (0.02 * S + 500);
  double nA = A->sumrows, nB = B->sumrows;
  double vab = V(nA, nB);
  double W = 0.5 * std::log(vab / v0) + double(std::abs(A->width - B->width) / 2) / std::sqrt(vab);
  double gapmax = 0, colmax = 0;
  int i = nodeindex(a), j = nodeindex(b);
  const segment* prev = nullptr;
  int prevowner = -1;
  while (i >= 0 || j >= 0) {
    bool takea = j < 0 || (i >= 0 && sg(merger_clusterfromindex(i))->top <= sg(merger_clusterfromindex(j))->top);
    // A reference, so that stepping k below moves along whichever chain was chosen.
    int& k = takea ? i : j;
    const segment* Q = sg(merger_clusterfromindex(k));
    k = merger_clusterfromindex(k)->next;
    int owner = takea ? 0 : 1;
    // Neighbours from the same cluster are passed over; just the new joints between the two are
    // weighed.
    if (prev != nullptr && owner != prevowner) {
      const segment* P = prev;
      // Pieces of one stem can't share rows, so any overlap rules the pair out.
      if (P->end > Q->top) return INT_MAX;
      // Widens the allowance with the distance between the pieces' middle rows, so a slightly
      // leaning stem still joins: 40 rows apart adds 400 * 400 to the variance.
      double dm = 10.0 * ((Q->top + Q->end) / 2 - (P->top + P->end) / 2);
      double vj = V(P->rows, Q->rows) + dm * dm;
      colmax = std::fmax(colmax, 0.5 * std::log(vj / v0) + std::abs(P->centre - Q->centre) / std::sqrt(vj));
      // Taking off skew times the row turns the deskewed centre back into a page column.
      int c = fxdpttoint(static_cast<int>(P->centre - int64_t(skew) * P->end));
      int white = 0;
      for (int r = P->end; r < Q->top; ++r) white += anyof3(r, c) ? 0 : 1;
      // White rows are charged mildly and the gap's whole length steeply. With S = 20480 (20 px)
      // and two pieces of 40 rows, 8 white rows between them give 24 / 81.92 + 24 / 10.24 = 2.64,
      // or 2700 after scaling, just under the merging limit of 3072.
      double gap = 3.0 * white / std::fmin(0.004 * S, 2.5 * std::fmax(nA, nB)) +
                   3.0 * (Q->top - P->end) / std::fmin(0.0005 * S, std::fmin(nA, nB));
      gapmax = std::fmax(gapmax, gap);
    }
    prev = Q;
    prevowner = owner;
  }
  double cost = 1024.0 * std::fmax(gapmax, W + colmax);
  // The cap comes before the cast, since a double beyond the range of int can't be converted.
  return cost >= double(INT_MAX / 2) ? INT_MAX : static_cast<int>(cost);
}

void clustermerge(mergernode* a, mergernode* b) {
  auto* A = static_cast<segment*>(a->record);
  const segment* B = sg(b);
  A->width = weighted(A->width, A->sumrows, B->width, B->sumrows);
  A->sumrows += B->sumrows;
}

uint64_t clusterposition(const mergernode* a) { return grange_packpoint(imax(0, fxdpttoint(sg(a)->centre)), sg(a)->top); }

int clusterhalfwidth = 0, clusterdown = 0;
// The rows of the cluster itself are searched too, not just those below it, so a piece lying in
// one of its gaps can still be found.
merger_box clusterbox(const mergernode* a) {
  int c = fxdpttoint((sg(a)->centre + lastsg(a)->centre) / 2);
  return {imax(0, c - clusterhalfwidth), sg(a)->top, imax(0, c + clusterhalfwidth + 1), lastsg(a)->end + clusterdown};
}

// Gives the order by top that clustercost's walk depends on. Rows are small and not negative, so
// the difference can't overflow.
int clusterorder(const void* a, const void* b) {
  return static_cast<const segment*>(a)->top - static_cast<const segment*>(b)->top;
}

// ------------------------------------------------------------------- judging

int wtop = 0, wend = 0;  // the window of the column positions
// The page column of the stem at row y, which must lie in [wtop, wend), as colposns[0] belongs to
// row wtop.
int columnat(int y) { return fxdpttoint(static_cast<int>(colposns[y - wtop] - int64_t(skew) * y)); }

// Samples five distances on each side of the centre and takes the cheapest model. Here c is half
// the stem's width and b reaches a sixth of a spacing further. For a 3 px stem at a 20 px spacing
// the distances are 4380, 3242, 2076, 1088 and 384: three outside the stem, two within it.
double rowfitat(int y, int pagecentre, int b, int c, int* best) {
  int m[5] = {(c + 5 * b) / 6, (b + c) / 2, (b + 11 * c) / 12 + 256, 7 * c / 8 - 256, c / 4};
  int obs[10];
  for (int j = 0; j < 5; ++j) {
    // Centres are measured from pixel edges: a run covering just column 10 has its centre at 10.5
    // px, and taking off 512 names the pixel itself.
    obs[j] = black(y, fxdpttoint(pagecentre - m[j] - 512)) ? 4 : 0;
    obs[9 - j] = black(y, fxdpttoint(pagecentre + m[j] - 512)) ? 4 : 0;
  }
  int M = INT_MAX;
  for (int k = 0; k < 4; ++k) {
    int cost = kPrior[k];
    for (int e = 0; e < 10; ++e) cost += kPixelCost[std::abs(obs[e] - kModels[k][e])];
    cost -= kBest[k];
    // On equal costs the earlier model stays.
    if (cost < M) {
      M = cost;
      if (best) *best = k;
    }
  }
  // Maps the cost to a fit: a perfect free row (357) gives about 1, a perfect row of a hidden
  // model (2302) gives 1 / (1.167 + 0.833) = 0.5, and a poor row tends to 0.
  return 1.0 / (1.167 * std::exp((M - 2302) / 1000.0) + 0.833);
}

void storestem(const stem& s) {
  if (nofstems == room) {
    // Room grows by half but by at least 16: 0, 16, 32, 48, 72. The array may move, so references
    // into it don't outlast this call.
    int grown = room + imax(16, room / 2);
    if (stems == nullptr)
      heapmem_zalloc(&stems, grown * static_cast<int>(sizeof(stem)));
    else
      heapmem_extendarray(&stems, static_cast<int>(sizeof(stem)), room, grown);
    room = grown;
  }
  stems[nofstems] = s;
  lnheadpt_insert(6, nofstems, s.toprow, s.topcol);
  lnheadpt_insert(7, nofstems, s.botrow, s.botcol);
  ++nofstems;
}

// Moves the free end to the outermost good beam when a head sits at the other.
void adjusttobeam(int* top, int topcol, int* bottom, int botcol) {
  int lo = imin(topcol, botcol), hi = imax(topcol, botcol);
  int32_t* list = nullptr;
  int n = lnheadpt_search(4, lo - findscal_percent(300), *top - findscal_percent(100), hi + findscal_percent(100),
                          *bottom + findscal_percent(100), &list);
  bool headtop = false, headbottom = false;
  for (int k = 0; k < n; ++k) {
    joint j = joints_headstemposn(list[k], *top, topcol, *bottom, botcol);
    if (j.first == 0 || j.weight >= 1024) continue;
    if (j.second == 9) headtop = true;
    if (j.second == 10) headbottom = true;
  }
  heapmem_free(&list);
  // With a head at both ends or at neither, no end counts as free and both stay put.
  if (headtop == headbottom) return;
  n = lnheadpt_search(0, lo - findscal_percent(2000), *top - findscal_percent(500), hi + findscal_percent(100),
                      *bottom + findscal_percent(500), &list);
  // A start value that any beam beats; if it is still there after the loop, no beam qualified and
  // the end isn't moved.
  int value = headtop ? INT_MIN : INT_MAX;
  int midcol = (topcol + botcol) / 2;
  for (int k = 0; k < n; ++k) {
    int b = list[k];
    joint j = joints_beamstemposn(b, *top, topcol, *bottom, botcol);
    if (j.first == 0 || j.weight >= 1024) continue;
    int lr, lc, rr, rc;
    findbeam_getleftend(b, &lr, &lc);
    findbeam_getrightend(b, &rr, &rc);
    // Besides dropping short or doubtful beams, this keeps the divisor below above zero.
    if (rc - lc <= findscal_percent(250) || findbeam_getcomparablecost(b) >= 256) continue;
    // The row of the beam's centre line at the stem's middle column, taken along the straight line
    // between its ends.
    int D = lr + nearestint(double(rr - lr) * (midcol - lc) / double(rc - lc));
    int f = fxdpttoint(findbeam_getthickness(b) / 2);
    if (headtop && D > value) value = D + f;
    if (headbottom && D < value) value = D - f;
  }
  heapmem_free(&list);
  int h = onebpp_getheight();
  if (headtop && value != INT_MIN) *bottom = value;
  if (headbottom && value != INT_MAX) *top = value;
  makeinrange(0, top, h - 1);
  makeinrange(0, bottom, h - 1);
}

// Weighs one cluster in stages, cheapest first: row count, fit over its own rows, then length
// after extension. Nothing is stored unless it passes them all.
void judge(mergernode* headnode) {
  const segment* H = sg(headnode);
  if (H->sumrows < 5) return;
  int r0 = H->top, r1 = lastsg(headnode)->end;
  int height = onebpp_getheight(), width = onebpp_getwidth();
  // The window reaches five spacings past the cluster, clipped to the page. The extension below
  // stays within it, as column positions exist for these rows alone.
  wtop = imax(0, r0 - findscal_percent(500));
  wend = imin(height, r1 + findscal_percent(500));
  int n = wend - wtop;
  int64_t csum = 0, rsum = 0;
  for (int i = nodeindex(headnode); i >= 0; i = merger_clusterfromindex(i)->next) {
    const segment* s = sg(merger_clusterfromindex(i));
    csum += int64_t(s->centre) * s->rows;
    rsum += s->rows;
  }
  int meanc = static_cast<int>(std::llround(double(csum) / double(rsum)));
  // Smoothing works on offsets from the mean, so gaps and the rows beyond the cluster, left at
  // zero, draw towards the stem's mean centre instead of page column 0.
  for (int y = 0; y < n; ++y) colposns[y] = 0;
  for (int i = nodeindex(headnode); i >= 0; i = merger_clusterfromindex(i)->next) {
    const segment* s = sg(merger_clusterfromindex(i));
    for (int y = s->top; y < s->end; ++y) colposns[y - wtop] = s->centre - meanc;
  }
  smooth_scaled_zeroed(colposns, n, findscal_asdoublepercent(50));
  for (int y = 0; y < n; ++y) colposns[y] += meanc;

  int meanw = H->width;
  int b = (meanw + spacingfxd / 3) / 2, c = meanw / 2;
  double R = 0;
  // The sum of the row fits acts as the number of rows that truly look like a stem.
  for (int y = r0; y < r1; ++y) R += rowfitat(y, static_cast<int>(colposns[y - wtop] - int64_t(skew) * y), b, c, nullptr);
  int hc = imax(0, imin(width - 1, columnat(r0)));
  // The local spacing when staves are known, and at least 1 because it divides below.
  int h = imax(1, findstav_nofstaves() > 0 ? findscal_forposnpercent((r0 + r1) / 2, hc, 100) : findscal_percent(100));
  double fit = 1 - R / (r1 - r0);
  double l = R / h - 0.75;
  // The first part charges shortness, the second a poor mean fit. For 40 rows of fit 0.5 at a
  // spacing of 20, R is 20 and l is 0.25, giving 231 + 256 = 487. With a perfect fit, about a
  // third of a spacing is still refused.
  int cost1 = static_cast<int>(739 * std::log1p(std::exp(-4 * l)) + 1024 * fit * fit);
  if (cost1 >= kReject) return;

  int top = r0;
  while (top - 1 > wtop && anyof3(top - 1, columnat(top - 1))) --top;
  int bottom = r1;
  for (int y = r1 + 1;; ++y) {
    if (y >= wend) {
      bottom = y - 2;
      break;
    }
    if (!anyof3(y, columnat(y))) {
      bottom = y - 1;
      break;
    }
  }
  makeinrange(0, &top, height - 1);
  // Clamped after top and against it, so the two can't cross here.
  makeinrange(top, &bottom, height - 1);
  int topcol = columnat(top), botcol = columnat(bottom);
  makeinrange(0, &topcol, width - 1);
  makeinrange(0, &botcol, width - 1);
  adjusttobeam(&top, topcol, &bottom, botcol);
  // Moving the free end to a beam can carry it past the other end; such a stem is dropped.
  if (bottom < top) return;
  // At 1.5 spacings this comes to 1023; below about 1.28 spacings it reaches kReject.
  int lengthcost = static_cast<int>(1477 * std::log1p(std::exp(-2 * ((bottom - top) / double(h) - 1.5))));
  int cost = imax(cost1, lengthcost);
  if (cost >= kReject) return;
  int longest = 0, runlen = 0;
  for (int y = top; y < bottom; ++y) {
    // A beam may have moved an end outside the window, where colposns has no entry; the top column
    // stands in there.
    bool inwindow = y >= wtop && y < wend;
    int x = inwindow ? fxdpttoint(static_cast<int>(colposns[y - wtop] - int64_t(skew) * y - 512)) : topcol;
    runlen = anyof3(y, x) ? 0 : runlen + 1;
    longest = imax(longest, runlen);
  }
  storestem({top, topcol, bottom, botcol, meanw, cost, idiv(longest * 100, h)});
}

// Puts runs with the same ends side by side in row order, which the stacking in findstem_find
// needs. Two runs can't agree in all three fields, so the order is fully determined.
int comparehruns(const void* a, const void* b) {
  const hrun* p = static_cast<const hrun*>(a);
  const hrun* q = static_cast<const hrun*>(b);
  if (p->first != q->first) return p->first < q->first ? -1 : 1;
  if (p->end != q->end) return p->end < q->end ? -1 : 1;
  return p->row < q->row ? -1 : (p->row > q->row ? 1 : 0);
}

// The narrow runs of the page, counted first (out null) then written.
int narrowruns(int maxwidth, hrun* out) {
  int w = onebpp_getwidth(), height = onebpp_getheight();
  int n = 0;
  for (int r = 0; r < height; ++r) {
    const uint32_t* row = page + int64_t(r) * pagewords;
    int c = 0;
    while (c < w) {
      // Skip white a word at a time.
      uint32_t word = row[c >> 5] >> (c & 31);
      if (word == 0) {
        // Jumps to the first column of the next word.
        c = (c | 31) + 1;
        continue;
      }
      c += __builtin_ctz(word);
      // Set bits past the page width in the row's last word are not part of the page.
      if (c >= w) break;
      int start = c;
      while (c < w) {
        uint32_t ones = ~(row[c >> 5] >> (c & 31));
        if ((c & 31) != 0) ones &= (1u << (32 - (c & 31))) - 1u;  // only this word's bits
        // Black up to the word's end, so the run goes on into the next word.
        if (ones == 0) {
          c = (c | 31) + 1;
          continue;
        }
        c += __builtin_ctz(ones);
        break;
      }
      if (c > w) c = w;
      // A run that reaches the right edge of the page is left out, since no white pixel closes it.
      if (c < w && c - start <= maxwidth) {
        if (out) out[n] = {r, start, c};
        ++n;
      }
    }
  }
  return n;
}

const stem& get(int i) {
  tm_insist(i >= 0 && i < nofstems);
  return stems[i];
}

void builder(int i, erasureshape* out) { findstem_makeerasureshape(i, out); }

}  // namespace

double findstem_rowfit(int y, int centre, int w, int* model) {
  int b = (w + findscal_getspacing() / 3) / 2, c = w / 2;
  readpage();
  return rowfitat(y, centre, b, c, model);
}

void findstem_find() {
  nofstems = 0;
  pixerase_setbuilder(PIXERASE_STEM, builder);
  skew = findskew_getskew();
  // At least one pixel, so the costs that divide by shares of the spacing don't divide by zero.
  spacingfxd = imax(1024, findscal_getspacing());
  int height = onebpp_getheight();
  if (height <= 0) return;
  readpage();

  int maxwidth = findscal_percent(33) + 1;
  // Both passes apply the same tests, so the count is exactly the number of runs the second one
  // writes.
  int n = narrowruns(maxwidth, nullptr);
  hrun* runs = nullptr;
  if (n > 0) {
    heapmem_alloc(&runs, n * static_cast<int>(sizeof(hrun)));
    narrowruns(maxwidth, runs);
    std::qsort(runs, static_cast<size_t>(n), sizeof(hrun), comparehruns);
  }

  merger_init();
  for (int i = 0; i < n;) {
    int j = i + 1;
    while (j < n && runs[j].first == runs[i].first && runs[j].end == runs[i].end && runs[j].row == runs[j - 1].row + 1) ++j;
    auto* s = static_cast<section*>(merger_addblankcluster(static_cast<int>(sizeof(section))));
    // The middle of the stacked rows, deskewed. For columns [10,13), rows 5 to 7 and a skew of 8:
    // (23 * 1024 + 8 * 13) / 2 = 11828, which is 11.5 px plus 8 * 6.5.
    int centre = static_cast<int>(((int64_t(runs[i].first) + runs[i].end) * 1024 +
                                   int64_t(skew) * (runs[i].row + runs[j - 1].row + 1)) / 2);
    int wd = (runs[i].end - runs[i].first) * 1024;
    *s = {centre, wd, runs[i].row, runs[j - 1].row + 1, j - i, centre, wd, j - i};
    i = j;
  }
  heapmem_free(&runs);
  sectionhalfwidth = imax(fxdpttoint(3 * findstav_stafflinethickness() / 2) + 1, findscal_percent(33));
  merger_merge(sectioncost, sectionmerge, sectionposition, sectionbox, nullptr, 8, 8, findscal_percent(5000) + 1600);
  int k = merger_getnofclusters();
  if (k > 0) heapmem_alloc(&segs, k * static_cast<int>(sizeof(segment)));
  nofsegs = 0;
  merger_visitclusters(makesegment);
  merger_tidyup();

  // A judging window is clipped to the page, so one entry per page row is enough for every
  // cluster.
  heapmem_alloc(&colposns, height * 4);
  clusterhalfwidth = findscal_percent(100);
  clusterdown = findscal_percent(400);
  merger_init();
  // The merger is handed pointers into segs, and merging changes those records, so segs has to
  // last until the merger is tidied up.
  for (int i = 0; i < nofsegs; ++i) merger_addcluster(&segs[i]);
  merger_merge(clustercost, clustermerge, clusterposition, clusterbox, clusterorder, 8, 8, 3072);
  merger_visitclusters(judge);
  merger_tidyup();
  heapmem_free(&segs);
  nofsegs = 0;
  heapmem_free(&colposns);
  // Gives back the spare room; room must follow, or storestem would write past the shortened
  // array.
  if (nofstems > 0 && nofstems < room) {
    heapmem_extendarray(&stems, static_cast<int>(sizeof(stem)), room, nofstems);
    room = nofstems;
  }
}

int findstem_count() { return nofstems; }
int findstem_getnofstems() { return nofstems; }
void findstem_gettop(int i, int* row, int* column) {
  *row = get(i).toprow;
  *column = get(i).topcol;
}
void findstem_getbottom(int i, int* row, int* column) {
  *row = get(i).botrow;
  *column = get(i).botcol;
}
int findstem_getwidth(int i) { return get(i).width; }
int findstem_getcomparablecost(int i) { return get(i).cost; }
// At a spacing of 20, three white rows in succession make 15 % and pass, four make 20 % and don't.
int findstem_getsureextent(int i) { return get(i).whitegap < 16 ? 1 : 0; }

void findstem_splitstem(int i, int y, int* upper, int* lower) {
  // A copy, because storing the parts may move the array. Both parts inherit the width, cost and
  // white gap.
  const stem s = get(i);
  // Columns per row; a stem one row high gets 0 instead of a division by zero. From (100, 50) to
  // (140, 54) it is 0.1, so a split at row 119 ends the upper part at column 52 and starts the
  // lower one at row 120, column 52.
  double q = s.botrow == s.toprow ? 0.0 : double(s.botcol - s.topcol) / double(s.botrow - s.toprow);
  stem a = s, b = s;
  a.botrow = y;
  a.botcol = s.topcol + nearestint((y - s.toprow) * q);
  b.toprow = y + 1;
  b.topcol = s.topcol + nearestint((y + 1 - s.toprow) * q);
  *upper = nofstems;
  storestem(a);
  *lower = nofstems;
  storestem(b);
}

void findstem_movebottomup(int i, int y) {
  get(i);
  // Being strictly between the ends, y leaves the stem at least two rows.
  if (y > stems[i].toprow && y < stems[i].botrow) stems[i].botrow = y;
}

void findstem_movetopdown(int i, int y) {
  get(i);
  if (y > stems[i].toprow && y < stems[i].botrow) stems[i].toprow = y;
}

// The entry itself stays in the array, so the other stems keep their indices and the count is
// unchanged.
void findstem_remove(int i) {
  get(i);
  lnheadpt_remove(6, i);
  lnheadpt_remove(7, i);
}

void findstem_makeerasureshape(int i, erasureshape* out) {
  const stem& s = get(i);
  // Half the width and half a pixel each side of the centre: no more, or
  // the root of a flag beside a thin stem goes with it.
  int k = fxdpttoint(s.width / 2 + 512);
  out->noftriangles = 2;
  heapmem_alloc(&out->triangles, 2 * static_cast<int>(sizeof(pixerase_triangle)));
  // The two triangles share a diagonal and together make a slanted band from one row above the
  // stem to one row below it.
  out->triangles[0] = {s.toprow - 1, s.topcol - k, s.toprow - 1, s.topcol + k, s.botrow + 1, s.botcol - k};
  out->triangles[1] = {s.botrow + 1, s.botcol + k, s.toprow - 1, s.topcol + k, s.botrow + 1, s.botcol - k};
}

int findstem_storestem(int toprow, int topcol, int botrow, int botcol, int width) {
  // Cost and white gap of 0 make it a perfect stem, so findstem_getsureextent answers 1 for it.
  storestem(stem{toprow, topcol, botrow, botcol, width, 0, 0});
  return nofstems - 1;
}

void findstem_tidyup() {
  page = nullptr;
  // With no height or width, black answers white everywhere until readpage runs again.
  pagewords = pagewidth = pageheight = 0;
  heapmem_free(&stems);
  heapmem_free(&segs);
  heapmem_free(&colposns);
  nofstems = room = nofsegs = 0;
  sectionhalfwidth = clusterhalfwidth = clusterdown = 0;
}
