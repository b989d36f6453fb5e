// findstav: the model table, the stave queries and the finder's tidy-up.
#include "Code/Varden/Findstav.h"

#include <cstring>

#include "Code/Varden/Environ.h"
#include "Code/Varden/Findscal.h"
#include "Code/Varden/Heapmem.h"
#include "Code/Varden/Intmath.h"
#include "Code/Varden/Onebpp.h"

// Keeps the table of stave models and answers geometric questions from it: the row of a line at a
// column, the stave nearest a row, the pitch step a row falls on, the corners of a system. Line
// positions are held per bitmap column in 1024ths of a row, with -1 for unknown. A new model is
// built in the slot just past the count and joins the table only when keepnewstavelinemodel raises
// that count. Queries on a given stave go through model(), which checks the index, and
// findstav_tidyup frees the buffers and zeroes the shared figures.
stavelinemodel stavelinemodels[FINDSTAV_TABLESIZE];
int nofstavelinemodels = 0;
int stafflinethickness = 0;
int stafflinethicknessstddev = 0;
int staveskew = 0;
int dominant56spacing = 0;
double svespacing = 0;

namespace {

const stavelinemodel& model(int s) {
  tm_insist(s >= 0 && s < nofstavelinemodels);
  return stavelinemodels[s];
}

// Adding half a unit before the shift rounds to the nearest row: 1535 gives 1, 1536 gives 2.
int fixedtorow(int v) { return (v + 512) >> 10; }

int firstofsystem(int system) {
  for (int s = 0; s < nofstavelinemodels; ++s)
    if (stavelinemodels[s].systemnum == system) return s;
  return -1;
}

// Fills out as top left, bottom left, top right, bottom right, each a row then a column. The top
// edge comes from stave f and the bottom from stave l, each with its own left and right, so the
// four points need not form a rectangle.
void corners(int f, int l, geometry_point out[4]) {
  tm_insist(out != nullptr);
  const stavelinemodel& a = model(f);
  const stavelinemodel& b = model(l);
  out[0] = {findstav_toplineposn(f, a.left), a.left};
  out[1] = {findstav_botlineposn(l, b.left), b.left};
  out[2] = {findstav_toplineposn(f, a.right), a.right};
  out[3] = {findstav_botlineposn(l, b.right), b.right};
}

}  // namespace

// ------------------------------------------------------------------ table

int rposnat(const stavelinemodel* m, int k, int x) {
  tm_insist(m != nullptr && k >= 0 && k < FINDSTAV_MAXLINES && m->rposns[k] != nullptr);
  // right is exclusive, so a column at or past it takes the row of right - 1; one before left
  // takes the row at left. The second clamp keeps the index inside the buffer, which is one bitmap
  // width long.
  if (x > m->right - 1) x = m->right - 1;
  if (x < m->left) x = m->left;
  int w = onebpp_getwidth();
  if (x >= w) x = w - 1;
  if (x < 0) x = 0;
  return m->rposns[k][x];
}

void killstavelinemodel(stavelinemodel* m) {
  for (int k = 0; k < FINDSTAV_MAXLINES; ++k) {
    heapmem_free(&m->rposns[k]);
    heapmem_free(&m->support[k]);
  }
}

void removestavemodel(int i) {
  tm_insist(i >= 0 && i < nofstavelinemodels);
  killstavelinemodel(&stavelinemodels[i]);
  // The buffer pointers move with the structs, and staves after i drop by one index, so an index
  // held across this call goes stale.
  std::memmove(&stavelinemodels[i], &stavelinemodels[i + 1],
               sizeof(stavelinemodel) * static_cast<size_t>(nofstavelinemodels - 1 - i));
  --nofstavelinemodels;
  // Cleared but not freed: after the move its pointers belong to the slot before it.
  std::memset(&stavelinemodels[nofstavelinemodels], 0, sizeof(stavelinemodel));
}

// Must run before positions are entered if gaps are to be filled, since fillingapsinrposns takes
// anything but -1 as known, zero included.
void initlinemodelhiresposns(stavelinemodel* m) {
  int w = onebpp_getwidth();
  for (int k = 0; k < FINDSTAV_MAXLINES; ++k)
    for (int c = 0; c < w; ++c) m->rposns[k][c] = -1;
}

void fillingapsinrposns(stavelinemodel* m) {
  int w = onebpp_getwidth();
  for (int k = 0; k < m->noflines; ++k) {
    int32_t* p = m->rposns[k];
    // Unknown columns before the first known one are skipped and stay -1, which also ensures that
    // p[kk - 1] below exists.
    int c = 0;
    while (c < w && p[c] == -1) ++c;
    for (;;) {
      while (c < w && p[c] != -1) ++c;
      int kk = c;  // first unknown after a known run
      int j = kk;
      while (j < w && p[j] == -1) ++j;
      // A gap running to the edge has no far end to interpolate to, so it stays -1.
      if (j >= w) break;
      int64_t b = p[kk - 1];
      int64_t d = p[j] - b;
      // Straight line between the known neighbours: 1000, a gap of three, then 1400 fills in as
      // 1100, 1200, 1300.
      for (int mcol = kk; mcol < j; ++mcol) p[mcol] = static_cast<int32_t>(b + ((mcol - kk + 1) * d) / (j - kk + 1));
      c = j;
    }
  }
}

stavelinemodel* newstavelinemodel() {
  // The count is not raised here, so a second call before keepnewstavelinemodel would clear the
  // same slot and lose its buffers.
  tm_insist(nofstavelinemodels < FINDSTAV_TABLESIZE);
  stavelinemodel* m = &stavelinemodels[nofstavelinemodels];
  std::memset(m, 0, sizeof *m);
  int w = onebpp_getwidth();
  tm_insist(w > 0);
  for (int k = 0; k < FINDSTAV_MAXLINES; ++k) {
    heapmem_zalloc(&m->rposns[k], w * 4);
    heapmem_zalloc(&m->support[k], w * 8);
  }
  environ_mtask();
  return m;
}

void keepnewstavelinemodel() {
  // Once FINDSTAV_MAXFOUND staves are kept, a further model is freed and its slot zeroed, leaving
  // the count as it was.
  if (nofstavelinemodels < FINDSTAV_MAXFOUND) {
    ++nofstavelinemodels;
    return;
  }
  killstavelinemodel(&stavelinemodels[nofstavelinemodels]);
  std::memset(&stavelinemodels[nofstavelinemodels], 0, sizeof(stavelinemodel));
}

// ---------------------------------------------------------------- queries

int findstav_nofstaves() { return nofstavelinemodels; }
int findstav_stafflinethickness() { return stafflinethickness; }
int findstav_noflines(int s) { return model(s).noflines; }
int findstav_spacingforstave(int s) { return model(s).spacing; }
int findstav_skewforstave(int s) { return model(s).skew; }
int findstav_linethickness(int s) { return model(s).thickness; }
int findstav_lineedgestddev(int s) { return model(s).edgestddev; }
int findstav_leftposn(int s) { return model(s).left; }
int findstav_rightposn(int s) { return model(s).right; }
int findstav_bracetonext(int s) { return model(s).bracetonext; }
int findstav_systemnum(int s) { return model(s).systemnum; }

int findstav_lineposn(int s, int k, int x) {
  const stavelinemodel& m = model(s);
  tm_insist(k >= 0 && k < m.noflines);
  return fixedtorow(rposnat(&m, k, x));
}

int findstav_toplineposn(int s, int x) { return findstav_lineposn(s, 0, x); }
int findstav_botlineposn(int s, int x) { return findstav_lineposn(s, model(s).noflines - 1, x); }

int findstav_middleposn(int s, int x) {
  int n = model(s).noflines;
  return (findstav_lineposn(s, (n - 1) / 2, x) + findstav_lineposn(s, n / 2, x)) / 2;
}

// The last stave whose middle is above row: looked for from the last back.
int findstav_staveabove(int row, int x) {
  for (int s = nofstavelinemodels - 1; s >= 0; --s)
    if (findstav_middleposn(s, x) < row) return s;
  return -1;
}

int findstav_neareststave(int row, int x) {
  // Only the staves either side of the row need comparing. A row above every middle gives stave 0,
  // even when the table is empty, and a tie goes to the lower stave: middles 100 and 200 with row
  // 150 give the second.
  int a = findstav_staveabove(row, x);
  if (a < 0) return 0;
  if (a == nofstavelinemodels - 1) return a;
  int da = row - findstav_middleposn(a, x), db = row - findstav_middleposn(a + 1, x);
  if (da < 0) da = -da;
  if (db < 0) db = -db;
  return da >= db ? a + 1 : a;
}

// Pitch steps grow down the page, two per line. Five lines run from -4 to 4 with 0 on the middle
// line; other staves count from 0 at the top line.
int findstav_topstavelinepp(int n) { return n == 5 ? -4 : 0; }
int findstav_botstavelinepp(int n) { return n == 5 ? 4 : 2 * n - 2; }
int findstav_abovestavepp(int n) { return findstav_topstavelinepp(n) - 1; }
int findstav_belowstavepp(int n) { return findstav_botstavelinepp(n) + 1; }
int findstav_minimumpp(int n) { return n == 5 ? -15 : -1; }
int findstav_maximumpp(int n) { return n == 5 ? 15 : 2 * n - 1; }

int findstav_rposnofpitch(int s, int p, int x) {
  const stavelinemodel& m = model(s);
  int n = m.noflines;
  int t = findstav_topstavelinepp(n), b = findstav_botstavelinepp(n);
  int64_t sp = m.spacing;
  if (p < t) return static_cast<int>(rposnat(&m, 0, x) - ((t - p) * sp) / 2);
  if (p > b) return static_cast<int>(rposnat(&m, n - 1, x) + ((p - b) * sp) / 2);
  int d = p - t;
  if (d % 2 == 0) return rposnat(&m, d / 2, x);
  return static_cast<int>((static_cast<int64_t>(rposnat(&m, (d - 1) / 2, x)) + rposnat(&m, (d + 1) / 2, x)) / 2);
}

void findstav_nearestpitchposn(int row, int x, int s, int* stave, int* pitchposn, int* remainder) {
  tm_insist(stave != nullptr && pitchposn != nullptr && remainder != nullptr);
  int n = findstav_noflines(s);
  int h = findscal_forstavepercent(s, 50);
  tm_insist(h > 0);
  int t = findstav_topstavelinepp(n), b = findstav_botstavelinepp(n);
  int first = findstav_lineposn(s, 0, x), last = findstav_lineposn(s, n - 1, x);
  int base, from;
  if (row < first) {
    base = t;
    from = first;
  } else if (row >= last) {
    base = b;
    from = last;
  } else {
    int i = 0;
    while (i < n - 1 && !(findstav_lineposn(s, i, x) <= row && row < findstav_lineposn(s, i + 1, x))) ++i;
    // Cannot fail for first <= row < last, as some neighbouring pair must then straddle the row. A
    // single line never gets here, its first and last being equal.
    tm_insist(i < n - 1);
    base = t + 2 * i;
    from = findstav_lineposn(s, i, x);
  }
  // Steps are counted from the line chosen above. With five lines, h of 10 and lines at 100 and
  // 120, row 113 gives pitch -3 and remainder 3.
  int q = idiv(row - from, h);
  *stave = s;
  *pitchposn = base + q;
  *remainder = (row - from) - q * h;
}

int findstav_nearestnoteposn(int row, int x, int s) {
  int stave, pp, rest;
  findstav_nearestpitchposn(row, x, s, &stave, &pp, &rest);
  return pp;
}

int findstav_nofsystems() {
  tm_insist(nofstavelinemodels > 0);
  // Relies on system numbers starting at 0 and the last stave having the highest.
  return stavelinemodels[nofstavelinemodels - 1].systemnum + 1;
}

int findstav_systemsize(int system) {
  int f = firstofsystem(system);
  tm_insist(f >= 0);
  // Counts up to the first stave of another system, so a system's staves must be adjacent in the
  // table.
  int n = 0;
  while (f + n < nofstavelinemodels && stavelinemodels[f + n].systemnum == system) ++n;
  return n;
}

int findstav_staveinsystemnum(int s) { return s - firstofsystem(model(s).systemnum); }

int findstav_stavefromsys(int system, int k) {
  int f = firstofsystem(system);
  // An unknown system gives an index at or past the count for k >= 0, which model() then rejects.
  return (f < 0 ? nofstavelinemodels : f) + k;
}

void findstav_systemposition(int system, geometry_point out[4]) {
  int f = firstofsystem(system);
  tm_insist(f >= 0);
  corners(f, f + findstav_systemsize(system) - 1, out);
}

void findstav_staveposition(int system, int k, geometry_point out[4]) {
  int s = findstav_stavefromsys(system, k);
  corners(s, s, out);
}

void findstav_removenon5linestaves() {}

void findstav_tidyup() {
  findstav_freebarework();
  findstav_freeelementwork();
  findstav_freeerasework();
  // Goes over the whole table, not just the counted staves, so a model begun but never kept is
  // freed too.
  for (int i = 0; i < FINDSTAV_TABLESIZE; ++i) killstavelinemodel(&stavelinemodels[i]);
  std::memset(stavelinemodels, 0, sizeof stavelinemodels);
  nofstavelinemodels = 0;
  stafflinethickness = stafflinethicknessstddev = staveskew = dominant56spacing = 0;
  svespacing = 0;
}
