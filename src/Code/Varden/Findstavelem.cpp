// findstav, stave elements and clumps: where n-line staves run.
//
// In every column, n line runs of the page's line thickness whose centres
// are evenly spaced make a stave element. A first pass over every tenth
// column counts which spacings occur, so that the full pass tries only
// those. Elements of neighbouring columns that agree chain into clumps;
// clumps that continue one another across a gap (barlines, notes and clefs
// interrupt the lines) chain into stave candidates, at a cost that grows
// with the line missing in the gap. Candidates too short or with too few
// elements are dropped; the rest stay in the merger for findstav_makemodels.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "Code/Varden/Environ.h"
#include "Code/Varden/Findstav.h"
#include "Code/Varden/Grange.h"
#include "Code/Varden/Heapmem.h"
#include "Code/Varden/Intmath.h"
#include "Code/Varden/Merger.h"
#include "Code/Varden/Onebpp.h"
#include "Code/Varden/Vertsegs.h"

namespace {

constexpr int kElementStep = 1000;
constexpr int kHistoBins = 70;

// Column costs by the number of lines missing, for n = 1 to 6.
const int kColumnCosts[7][7] = {
    {0},
    {15, 200},
    {15, 58, 225},
    {15, 38, 99, 250},
    {15, 31, 64, 133, 275},
    {15, 27, 50, 91, 165, 300},
    {15, 25, 42, 70, 117, 195, 325},
};

int32_t (*slvertseg)[2] = nullptr;  // the column's usable runs
int nofslvertsegs = 0;
// nextvsegat(i, p) of the spacing being tried, once worked out (-2 before):
// the chains from successive runs share their later links.
int32_t* nextrun = nullptr;
svelement* svelements = nullptr;  // the column's elements
int nofsvelements = 0;
int roomforsvelements = 0;
int likelyspacinghisto[kHistoBins];
int svespacingtotal = 0;
int nofsvespacing = 0;
svclump* svclumps = nullptr;
int nofsvclumps = 0;
int32_t* bresenhamrposns[FINDSTAV_MAXLINES];
int32_t* columnfirstseg = nullptr;  // per column, its first segment; [width] = the count
int minrun = 0, maxrun = 0;
int curn = 0;
int clumpweight = 0;
// Five-line staves closer than 10 px (engraved pages at 150 dpi) are looked
// for only on a page whose every-tenth-column histogram peaks below 10 px,
// so pages of ordinary spacing keep exactly their staves; found, such staves
// draw the reading side's resolution advice.
const int kSmallestSpacing = 7;
int firstspacing = 10;

void buildcolumnindex() {
  int w = onebpp_getwidth();
  heapmem_free(&columnfirstseg);
  heapmem_zalloc(&columnfirstseg, (w + 1) * 4);
  int n = vertsegs_numberof();
  const vertseg* segs = n > 0 ? vertsegs_get(0) : nullptr;
  int i = 0;
  for (int c = 0; c <= w; ++c) {
    while (i < n && segs[i].column < c) ++i;
    columnfirstseg[c] = i;
  }
}

void collectruns(int column) {
  nofslvertsegs = 0;
  if (columnfirstseg[column] == columnfirstseg[column + 1]) return;
  const vertseg* segs = vertsegs_get(0);  // one block, column then row order
  for (int i = columnfirstseg[column]; i < columnfirstseg[column + 1]; ++i) {
    const vertseg* s = &segs[i];
    int len = s->end - s->top;
    if (len >= minrun && len <= maxrun) {
      slvertseg[nofslvertsegs][0] = s->top;
      slvertseg[nofslvertsegs][1] = s->end;
      ++nofslvertsegs;
    }
  }
}

int nextvsegat(int i, int p) {
  int base = slvertseg[i][0] + slvertseg[i][1];
  int best = -1, besth = INT_MAX;
  for (int j = i + 1; j < nofslvertsegs; ++j) {
    int y = slvertseg[j][0] + slvertseg[j][1];
    int h = std::abs(y - base - 2 * p);
    if (h < besth) {
      besth = h;
      best = j;
    }
    if (y > base + 2 * p + 10) break;
  }
  return besth < (2 * p + 12) / 8 ? best : -1;
}

int nextvsegof(int i, int p) {
  if (nextrun[i] == -2) nextrun[i] = nextvsegat(i, p);
  return nextrun[i];
}

void addelement(int column, const int32_t (*runs)[2], int n) {
  if (nofsvelements == roomforsvelements) {
    heapmem_extendarray(&svelements, sizeof(svelement), roomforsvelements, roomforsvelements + kElementStep);
    roomforsvelements += kElementStep;
  }
  svelement& e = svelements[nofsvelements++];
  std::memset(&e, 0, sizeof e);
  e.count = n;
  e.column = column;
  for (int i = 0; i < n; ++i) {
    e.lines[i][0] = runs[i][0];
    e.lines[i][1] = runs[i][1];
  }
}

int elementorder(const svelement& a, const svelement& b) {
  int n = a.count - 1;
  int keys[2][5] = {{a.column, a.lines[0][0], a.lines[0][1], a.lines[n][0], a.lines[n][1]},
                    {b.column, b.lines[0][0], b.lines[0][1], b.lines[n][0], b.lines[n][1]}};
  for (int i = 0; i < 5; ++i)
    if (keys[0][i] != keys[1][i]) return keys[0][i] < keys[1][i] ? -1 : 1;
  return 0;
}

int ambiguous(const svelement& e, const svelement& f) {
  int d = nearestint(2 * std::max(svelement_scale(&e), svelement_scale(&f)));
  int n = e.count - 1;
  int first = std::abs(e.lines[0][0] - f.lines[0][0]) + std::abs(e.lines[0][1] - f.lines[0][1]);
  int last = std::abs(e.lines[n][0] - f.lines[n][0]) + std::abs(e.lines[n][1] - f.lines[n][1]);
  return first <= d && last <= d;
}

void removeambiguouselements() {
  std::sort(svelements, svelements + nofsvelements,
            [](const svelement& a, const svelement& b) { return elementorder(a, b) < 0; });
  bool changed = true;
  while (changed) {
    changed = false;
    for (int i = 0; i < nofsvelements; ++i) {
      svelement& e = svelements[i];
      if (e.deleted) continue;
      for (int j = i - 1; j >= 0; --j) {
        svelement& f = svelements[j];
        if (f.deleted) continue;
        bool far = f.lines[0][0] < e.lines[0][0] - 70;
        if (ambiguous(e, f)) {
          f.deleted = 1;
          changed = true;
          break;
        }
        if (far) break;
      }
    }
  }
  int kept = 0;
  for (int i = 0; i < nofsvelements; ++i)
    if (!svelements[i].deleted) svelements[kept++] = svelements[i];
  nofsvelements = kept;
}

void lookforsvesincolumn(int column, bool histogrampass) {
  nofsvelements = 0;
  collectruns(column);
  if (nofslvertsegs == 0) return;
  int n = curn;
  if (nofslvertsegs < n) return;  // too few runs for a set of n
  if (n == 1) {
    if (histogrampass) return;
    for (int i = 0; i < nofslvertsegs; ++i)
      if (svelementisok(column, &slvertseg[i], 1, 20)) addelement(column, &slvertseg[i], 1);
  } else {
    int maxp = n == 5 ? 49 : 69;
    int32_t chain[FINDSTAV_MAXLINES][2];
    for (int p = histogrampass && n == 5 ? kSmallestSpacing : firstspacing; p <= maxp; ++p) {
      if (!histogrampass && 10 * likelyspacinghisto[p] < 4 * p) continue;
      for (int i = 0; i < nofslvertsegs; ++i) nextrun[i] = -2;
      for (int i0 = 0; i0 < nofslvertsegs; ++i0) {
        int r = i0, got = 1;
        chain[0][0] = slvertseg[r][0];
        chain[0][1] = slvertseg[r][1];
        while (got < n) {
          r = nextvsegof(r, p);
          if (r < 0) break;
          chain[got][0] = slvertseg[r][0];
          chain[got][1] = slvertseg[r][1];
          ++got;
        }
        if (got < n || !svelementisok(column, chain, n, 2 * p)) continue;
        if (histogrampass)
          ++likelyspacinghisto[p];
        else
          addelement(column, chain, n);
      }
    }
  }
  if (histogrampass) return;
  removeambiguouselements();
  for (int i = 0; i < nofsvelements; ++i) {
    void* copy = merger_addblankcluster(sizeof(svelement));
    std::memcpy(copy, &svelements[i], sizeof(svelement));
  }
}

// ---- merging elements across columns

const svelement* elem(const mergernode* a) { return static_cast<const svelement*>(a->record); }
const svelement* lastelem(const mergernode* a) {
  return static_cast<const svelement*>(merger_clusterfromindex(a->last)->record);
}

int elementcost(const mergernode* a, const mergernode* b) {
  environ_mtask256();
  const svelement* l = lastelem(a);
  const svelement* f = elem(b);
  if (f->column != l->column + 1 || f->count != l->count) return INT_MAX;
  double sa = svelement_scale(l), sb = svelement_scale(f);
  if (sa > 1.1 * sb || sb > 1.1 * sa) return INT_MAX;
  int c = nearestint(32768.0 / (sa + sb));
  int worst = 0;
  for (int k = 0; k < l->count; ++k)
    worst = std::max(worst, c * (std::abs(l->lines[k][0] - f->lines[k][0]) + std::abs(l->lines[k][1] - f->lines[k][1])));
  return worst;
}

void nomerge(mergernode*, mergernode*) {}

uint64_t elementposition(const mergernode* a) {
  return grange_packpoint(elem(a)->column, imax(0, elem(a)->lines[0][0]));
}

merger_box elementbox(const mergernode* a) {
  const svelement* l = lastelem(a);
  return {l->column + 1, l->lines[0][0] - 8, l->column + 2, l->lines[0][0] + 8};
}

// ---- clumps

const svclump* clump(const mergernode* a) { return static_cast<const svclump*>(a->record); }
const svclump* lastclump(const mergernode* a) {
  return static_cast<const svclump*>(merger_clusterfromindex(a->last)->record);
}

double chainscale(const mergernode* a) {
  return (svelement_scale(&clump(a)->first) + svelement_scale(&lastclump(a)->last)) / 2;
}

// A clump keeps only its first and last elements, and a model starts as
// straight lines between the clump ends it is made of. So that a stave
// whose lines bow and run unbroken across the page is still followed, a
// chain is cut into clumps of at most kClumpSpacings spacings (a last piece
// of one element stays with the clump before it).
constexpr double kClumpSpacings = 16;

int clumplength(const svelement* first) { return imax(16, nearestint(kClumpSpacings * svelement_scale(first))); }

// Calls made(first, last, count) for each clump of the chain from a.
template <class Made>
void cutchain(mergernode* a, Made made) {
  if (a->next < 0) return;
  int most = clumplength(elem(a));
  int index = static_cast<int>(a - merger_clusterfromindex(0));
  const svelement* first = nullptr;
  const svelement* last = nullptr;
  int count = 0;
  for (int i = index; i >= 0; i = merger_clusterfromindex(i)->next) {
    const svelement* e = elem(merger_clusterfromindex(i));
    int next = merger_clusterfromindex(i)->next;
    if (count == 0) first = e;
    last = e;
    ++count;
    // Cut when the clump is long enough and more than one element follows.
    bool more = next >= 0 && merger_clusterfromindex(next)->next >= 0;
    if (count >= most && more) {
      made(first, last, count);
      count = 0;
    }
  }
  if (count > 0) made(first, last, count);
}

void countclump(mergernode* a) {
  cutchain(a, [](const svelement*, const svelement*, int) { ++nofsvclumps; });
}

void makeclump(mergernode* a) {
  cutchain(a, [](const svelement* first, const svelement* last, int count) {
    svclump& c = svclumps[nofsvclumps++];
    c.first = *first;
    c.last = *last;
    c.nofelements = count;
  });
  if (a->next < 0) return;
  int index = static_cast<int>(a - merger_clusterfromindex(0));
  for (int i = index; i >= 0; i = merger_clusterfromindex(i)->next) {
    const svelement* e = elem(merger_clusterfromindex(i));
    int n = e->count;
    svespacingtotal += e->lines[n - 1][0] + e->lines[n - 1][1] - e->lines[0][0] - e->lines[0][1];
    nofsvespacing += 2 * (n - 1);
  }
}

void svelementstoclumps() {
  svespacingtotal = 20;
  nofsvespacing = 1;
  nofsvclumps = 0;
  merger_visitclusters(countclump);
  if (nofsvclumps > 0) heapmem_zalloc(&svclumps, nofsvclumps * static_cast<int>(sizeof(svclump)));
  nofsvclumps = 0;
  merger_visitclusters(makeclump);
  merger_tidyup();
  merger_init();
  for (int i = 0; i < nofsvclumps; ++i) merger_addcluster(&svclumps[i]);
  svespacing = static_cast<double>(svespacingtotal) / nofsvespacing;
}

int clumporder(const void* a, const void* b) {
  int ca = static_cast<const svclump*>(a)->first.column, cb = static_cast<const svclump*>(b)->first.column;
  return ca < cb ? -1 : (ca > cb ? 1 : 0);
}

int clumpcost(const mergernode* p, const mergernode* q) {
  environ_mtask256();
  if (clump(p)->first.column >= clump(q)->first.column) return INT_MAX;
  if (clump(p)->first.count != clump(q)->first.count) return INT_MAX;
  double sp = chainscale(p), sq = chainscale(q);
  if (sp > 1.1 * sq || sq > 1.1 * sp) return INT_MAX;
  // Walk both chains by first column; every change of chain is a gap.
  int i = static_cast<int>(p - merger_clusterfromindex(0));
  int j = static_cast<int>(q - merger_clusterfromindex(0));
  const svclump* prev = nullptr;
  int prevchain = -1;
  int worst = 0;
  // The worst gap only grows: once it is no better than p's cheapest
  // candidate so far, the pair cannot be chosen.
  const int bound = merger_costbound();
  while (i >= 0 || j >= 0) {
    const svclump* a = i >= 0 ? clump(merger_clusterfromindex(i)) : nullptr;
    const svclump* b = j >= 0 ? clump(merger_clusterfromindex(j)) : nullptr;
    const svclump* cur;
    int chain;
    if (b == nullptr || (a != nullptr && a->first.column <= b->first.column)) {
      cur = a;
      chain = 0;
      i = merger_clusterfromindex(i)->next;
    } else {
      cur = b;
      chain = 1;
      j = merger_clusterfromindex(j)->next;
    }
    if (prev != nullptr && chain != prevchain) {
      worst = std::max(worst, findstav_gapcost(&prev->last, &cur->first, clumpweight));
      if (worst == INT_MAX || worst >= bound) return INT_MAX;
    }
    prev = cur;
    prevchain = chain;
  }
  return worst;
}

uint64_t clumpposition(const mergernode* a) {
  return grange_packpoint(clump(a)->first.column, imax(0, clump(a)->first.lines[0][0]));
}

merger_box clumpbox(const mergernode* a, double reach) {
  double s = chainscale(a);
  int half = nearestint(2 * s);
  int t0 = clump(a)->first.lines[0][0], t1 = lastclump(a)->last.lines[0][0];
  int x1 = lastclump(a)->last.column + nearestint(reach * s);
  return {clump(a)->first.column, std::min(t0, t1) - half, std::min(x1, onebpp_getwidth()), std::max(t0, t1) + half};
}
merger_box nearbox(const mergernode* a) { return clumpbox(a, 8); }
merger_box farbox(const mergernode* a) { return clumpbox(a, 48); }

void mergeofsvclumps() {
  int w = onebpp_getwidth();
  for (int k = 0; k < FINDSTAV_MAXLINES; ++k) heapmem_zalloc(&bresenhamrposns[k], (w + 1) * 4);
  clumpweight = nearestint(16384.0 / svespacing);
  merger_merge(clumpcost, nomerge, clumpposition, nearbox, clumporder, 32, 8, 2730);
  merger_rejig(clumpcost, farbox);
  merger_iterate(clumpcost, nomerge, farbox, clumporder, 16384);
  for (int k = 0; k < FINDSTAV_MAXLINES; ++k) heapmem_free(&bresenhamrposns[k]);
}

int svclump_looksok(const mergernode* a) {
  double s = chainscale(a);
  int span = lastclump(a)->last.column - clump(a)->first.column;
  int elements = 0;
  int index = static_cast<int>(a - merger_clusterfromindex(0));
  for (int i = index; i >= 0; i = merger_clusterfromindex(i)->next)
    elements += clump(merger_clusterfromindex(i))->nofelements;
  return span >= nearestint(32 * s) && elements >= nearestint(8 * s) ? 1 : 0;
}

}  // namespace

double svelement_scale(const svelement* e) {
  int n = e->count;
  if (n == 1) return 20.0;
  return static_cast<double>((e->lines[n - 1][0] + e->lines[n - 1][1]) - (e->lines[0][0] + e->lines[0][1])) /
         (2 * n - 2);
}

void findstavelinenearvseg(int top, int end, int column, int mode, int* stave, int* line) {
  int64_t v = mode == 0 ? (static_cast<int64_t>(top) + end) * 512 : (mode > 0 ? end : top) * int64_t(1024);
  *stave = -1;
  *line = 0;
  if (nofstavelinemodels == 0) return;
  int s = 0;
  for (int i = 0; i < nofstavelinemodels; ++i) {
    const stavelinemodel* m = &stavelinemodels[i];
    int half = m->spacing / 2;
    if (rposnat(m, 0, column) - half < v && rposnat(m, m->noflines - 1, column) + half > v) {
      s = i;
      break;
    }
  }
  const stavelinemodel* m = &stavelinemodels[s];
  int k = 0;
  while (k < m->noflines - 1 && rposnat(m, k, column) + m->spacing / 2 < v) ++k;
  *stave = s;
  *line = k;
}

int svelementisok(int column, const int32_t (*runs)[2], int n, int a) {
  if (n <= 4 && nofstavelinemodels > 0) {
    for (int i = 0; i < n; ++i) {
      int s, k;
      findstavelinenearvseg(runs[i][0], runs[i][1], column, 0, &s, &k);
      if (s < 0) continue;
      int d = findstav_lineposn(s, k, column) - (runs[i][0] + runs[i][1]) / 2;
      if (std::abs(d) < fxdpttoint(stavelinemodels[s].spacing)) return 0;
    }
  }
  if (n >= 2 && n <= 4 && a > fxdpttoint(4 * dominant56spacing)) return 0;
  if (n == 1) return 1;
  int64_t y[FINDSTAV_MAXLINES], total = 0;
  for (int i = 0; i < n; ++i) total += y[i] = runs[i][0] + runs[i][1];
  int64_t sxx = 0, syy = 0, sxy = 0;
  for (int i = 0; i < n; ++i) {
    int64_t x = 2 * i - (n - 1), yc = n * y[i] - total;
    sxx += x * x;
    syy += yc * yc;
    sxy += yc * x;
  }
  double residual = (static_cast<double>(syy) - static_cast<double>(sxy) * sxy / sxx) / (static_cast<double>(n) * n * n);
  return a * 0.0707 > std::sqrt(residual > 0 ? residual : 0) ? 1 : 0;
}

void horizbresenham(int a, int x0, int c, int x1, int32_t* out) {
  int d = c - a, m = std::abs(d), n = x1 - x0;
  int error = ((a % 2 == 0) ? 4 * n : 2 * n) - m;
  int row = a / 2;
  int step = d > 0 ? 1 : (d < 0 ? -1 : 0);
  for (int x = x0; x < x1; ++x) {
    out[x - x0] = row;
    error -= 2 * m;
    if (error < 0) {
      row += step;
      error += 4 * n;
    }
  }
}

int findstav_columncost(int n, const int32_t* rows, int column) {
  // The hot path of the gap and end searches: read the three pixels of each
  // line straight from the page's rows (one block, Onebpp.h); outside the
  // page is white.
  int w = onebpp_getwidth(), h = onebpp_getheight();
  if (column < 0 || column >= w || h <= 0) return kColumnCosts[n][n];
  const uint32_t* base = onebpp_getrowptr(0);
  const int64_t words = onebpp_getnofwordsinrow();
  const uint32_t bit = 1u << (column & 31);
  const int word = column >> 5;
  int missing = 0;
  for (int k = 0; k < n; ++k) {
    int r0 = imax(rows[k], 0), r1 = imin(rows[k] + 3, h);
    bool black = false;
    for (int r = r0; r < r1 && !black; ++r) black = (base[r * words + word] & bit) != 0;
    if (!black) ++missing;
  }
  return kColumnCosts[n][missing];
}

int findstav_gapcolumnsum(const svelement* l, const svelement* r) {
  int n = l->count;
  int len = r->column - l->column;
  if (len <= 0) return 0;
  int32_t* rows[FINDSTAV_MAXLINES];
  int32_t* own = nullptr;
  bool mine = bresenhamrposns[0] == nullptr || len > onebpp_getwidth() + 1;
  if (mine) heapmem_zalloc(&own, n * len * 4);
  for (int k = 0; k < n; ++k) {
    rows[k] = mine ? own + k * len : bresenhamrposns[k];
    horizbresenham(l->lines[k][0] + l->lines[k][1] - 3, l->column, r->lines[k][0] + r->lines[k][1] - 3, r->column,
                   rows[k]);
  }
  int sum = 0;
  int32_t at[FINDSTAV_MAXLINES];
  for (int i = 0; i < len; ++i) {
    for (int k = 0; k < n; ++k) at[k] = rows[k][i];
    sum += findstav_columncost(n, at, l->column + i);
  }
  heapmem_free(&own);
  return sum;
}

int findstav_gapcost(const svelement* l, const svelement* r, int w) {
  if (r->column <= l->column) return 163840;
  int n = l->count;
  int shift = fxdpttoint((r->column - l->column) * staveskew);
  int64_t m = 0;
  for (int k = 0; k < n; ++k)
    m = std::max<int64_t>(m, static_cast<int64_t>(std::abs(shift + l->lines[k][0] - r->lines[k][0]) +
                                                  std::abs(shift + l->lines[k][1] - r->lines[k][1])) * w);
  if (m > 16384) return m > INT_MAX - 1 ? INT_MAX - 1 : static_cast<int>(m);
  int64_t x = static_cast<int64_t>(findstav_gapcolumnsum(l, r)) * w / 1024;
  double c = std::sqrt(static_cast<double>(x) * x + static_cast<double>(m) * m);
  return c >= INT_MAX - 1 ? INT_MAX - 1 : static_cast<int>(c);
}

void findstav_freeelementwork() {
  if (slvertseg != nullptr) heapmem_free(&slvertseg);
  if (nextrun != nullptr) heapmem_free(&nextrun);
  heapmem_free(&svelements);
  nofsvelements = roomforsvelements = 0;
  heapmem_free(&svclumps);
  nofsvclumps = 0;
  for (int k = 0; k < FINDSTAV_MAXLINES; ++k) heapmem_free(&bresenhamrposns[k]);
  heapmem_free(&columnfirstseg);
  std::memset(likelyspacinghisto, 0, sizeof likelyspacinghisto);
  svespacingtotal = nofsvespacing = 0;
}

void findstav_findmergelineelements(int n) {
  tm_insist(n >= 1 && n <= FINDSTAV_MAXLINES);
  curn = n;
  std::memset(likelyspacinghisto, 0, sizeof likelyspacinghisto);
  merger_init();
  svespacing = 20;
  int w = onebpp_getwidth(), h = onebpp_getheight();
  // Without a measured line thickness there are no line runs to look at.
  if (stafflinethickness <= 0 || w <= 0) return;
  int t = stafflinethickness, s = stafflinethicknessstddev;
  minrun = fxdpttoint(t - 3 * s - 512);
  maxrun = fxdpttoint(3 * s + t + 512);
  buildcolumnindex();
  heapmem_zalloc(&slvertseg, (h + 1) * 8);
  heapmem_zalloc(&nextrun, (h + 1) * 4);
  heapmem_zalloc(&svelements, kElementStep * static_cast<int>(sizeof(svelement)));
  roomforsvelements = kElementStep;
  // 1, 2. Elements: the spacing histogram on every tenth column, then all.
  for (int c = 0; c < w; c += 10) {
    lookforsvesincolumn(c, true);
    environ_mtask();
  }
  firstspacing = 10;
  if (n == 5) {
    int small = 0, usual = 0;
    for (int p = kSmallestSpacing; p < 10; ++p) small = std::max(small, likelyspacinghisto[p]);
    for (int p = 10; p <= 49; ++p) usual = std::max(usual, likelyspacinghisto[p]);
    if (small > usual) firstspacing = kSmallestSpacing;
  }
  for (int c = 0; c < w; ++c) {
    lookforsvesincolumn(c, false);
    environ_mtask();
  }
  heapmem_free(&slvertseg);
  heapmem_free(&nextrun);
  heapmem_free(&svelements);
  nofsvelements = roomforsvelements = 0;
  heapmem_free(&columnfirstseg);
  // 3. Elements of neighbouring columns into chains.
  merger_merge(elementcost, nomerge, elementposition, elementbox, nullptr, 4, 32, 3276);
  environ_mtask();
  // 4. Chains into clumps.
  svelementstoclumps();
  environ_mtask();
  // 5. Clumps across gaps into candidates.
  mergeofsvclumps();
  environ_mtask();
  // 6. Candidates that look like staves.
  merger_weedclusters(svclump_looksok);
  environ_mtask();
}
