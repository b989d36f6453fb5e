// findstav, choosing the staves and finding their ends.
//
// Every model is scored by how much black lies under its lines; models
// shorter than 25 spacings go, and of two models that overlap or crowd each
// other (closer than the sum of their spacings) the weaker goes. The page's
// dominant spacing comes from a histogram of the models' spacings, five-line
// staves weighing most. Each stave's ends are found in two steps: a column
// profile of how stave-like each column is gives rough ends, and a template
// of the stave's end (white outside, lines and white spaces inside) placed
// around them gives the exact ones. A final weeding drops models that are
// short, have a weak line, or are of unusual line counts without a stave of
// four or more lines whose ends agree with theirs; at most 65 stay.
//
// Template and profile columns and line bands may lie beyond the page: the
// pixels there read white.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "Code/Varden/Environ.h"
#include "Code/Varden/Findscal.h"
#include "Code/Varden/Findskew.h"
#include "Code/Varden/Findstav.h"
#include "Code/Varden/Heapmem.h"
#include "Code/Varden/Intmath.h"
#include "Code/Varden/Onebpp.h"
#include "Code/Varden/Smooth.h"

namespace {

// Rounds to nearest with halves going away from zero: 7 / 2 gives 4 and -7 / 2 gives -4. The
// divisor must be positive.
int64_t roundeddiv(int64_t a, int64_t b) { return a >= 0 ? (a + b / 2) / b : -((-a + b / 2) / b); }

int indexof(const stavelinemodel* m) { return static_cast<int>(m - stavelinemodels); }

int rowat(const stavelinemodel* m, int k, int x) { return fxdpttoint(rposnat(m, k, x)); }

int middlecolumn(const stavelinemodel* m) { return (m->left + m->right) / 2; }

// Some black in rows [r0, r1) of column c; outside the page is white.
int black(int c, int r0, int r1) { return onebpp_blackincol(c, r0, r1) > 0 ? 1 : 0; }

// A space with ink costs one unit and a line without ink three, so n lines cost at most 4n - 1
// units. For five lines a unit is 1140 / 19 = 60: a perfect column scores 1000, a blank one 1000 -
// 15 * 60 = 100, and one wrong throughout is held at 0.
void fillhistoforhorizlocation(const stavelinemodel* m, int* profile) {
  int w = onebpp_getwidth(), n = m->noflines;
  int d = findscal_forstavepercent(indexof(m), 20);
  int weight = nearestint(1140.0 / (4 * n - 1));
  std::memset(profile, 0, sizeof(int) * static_cast<size_t>(w));
  for (int c = imax(m->left, 0); c < imin(m->right, w); ++c) {
    int k = 0;
    int rows[FINDSTAV_MAXLINES];
    for (int j = 0; j < n; ++j) rows[j] = rowat(m, j, c);
    for (int j = 0; j + 1 < n; ++j) {
      int mid = (rows[j] + rows[j + 1]) / 2;
      k += black(c, mid - d, mid + d);
    }
    for (int j = 0; j < n; ++j) k += 3 * (1 - black(c, rows[j] - d, rows[j] + d));
    profile[c] = imax(0, 1000 - weight * k);
  }
}

// Picks a column well inside the stave for findapproxends to walk out from. Blocks of 16 columns
// are averaged and smoothed so that one good column cannot win. The centre of the last block can
// lie beyond the page, such as 104 at width 100.
int findgoodhorizpoint(const int* profile, int w) {
  int blocks = (w + 15) / 16;
  int* b = nullptr;
  heapmem_zalloc(&b, blocks * 4);
  for (int i = 0; i < blocks; ++i) {
    int sum = 0;
    for (int c = 16 * i; c < imin(16 * i + 16, w); ++c) sum += profile[c];
    b[i] = sum / 16;
  }
  smooth_scaled_zeroed(b, blocks, findscal_percent(100) / 6.0);
  int g = 16 * intargmaxfirst(b, 0, blocks - 1) + 8;
  heapmem_free(&b);
  return g;
}

void findapproxends(const stavelinemodel* m, const int* profile, int w, int g, int* left, int* right) {
  // Thicker, steadier lines demand a better profile: thickness 1536 with edgestddev 0 gives 512 /
  // 4 + 300 = 428.
  int threshold = (m->thickness - 2 * m->edgestddev - 1024) / 4 + 300;
  makeinrange(300, &threshold, 500);
  int pairs = (w + 1) / 2;
  int* p = nullptr;
  heapmem_zalloc(&p, pairs * 4);
  for (int j = 0; j < pairs; ++j) p[j] = (profile[2 * j] + (2 * j + 1 < w ? profile[2 * j + 1] : 0)) / 2;
  smooth_scaled_zeroed(p, pairs, findscal_percent(100) / 6.0);
  // g may lie past the last column, so both starts are clamped to valid pairs.
  int l = imin(imax(g / 2 - 1, 0), pairs - 1);
  while (l > 0 && p[l] > threshold) --l;
  int r = imin(imax(g / 2 + 1, 0), pairs - 1);
  while (r < pairs - 1 && p[r] > threshold) ++r;
  heapmem_free(&p);
  *left = 2 * l + 1;
  *right = 2 * r + 1;
}

// Columns: `sign` -1 for the left end (outside to the left), +1 for the right.
int endtemplatescore(const stavelinemodel* m, int x, int sign) {
  int s = indexof(m), n = m->noflines;
  int st20 = findscal_forstavepercent(s, 20), st50 = findscal_forstavepercent(s, 50);
  int st30 = findscal_forstavepercent(s, 30), st70 = findscal_forstavepercent(s, 70);
  // One column outside the end is probed and one inside. Where 30 percent comes to 6 pixels and 60
  // to 12, the left end is probed at x - 6 and x + 7, the right end at x + 6 and x - 7.
  int out = findscal_percent(-30), in = findscal_percent(-30) + findscal_percent(60) + 1;
  int xo = sign < 0 ? x + out : x - out;
  int xi = sign < 0 ? x + in : x - in;
  int rows[FINDSTAV_MAXLINES];
  for (int k = 0; k < n; ++k) rows[k] = rowat(m, k, x);
  int score = 0;
  for (int k = 0; k + 1 < n; ++k) {
    int mid = (rows[k] + rows[k + 1]) / 2;
    if (!black(xo, mid - st20, mid + st20)) score += 500;
    if (!black(xi, mid - st20, mid + st20)) score += 500;
  }
  for (int k = 0; k < n; ++k) {
    if (!black(xo, rows[k] - st20, rows[k] + st20)) score += 500;
    // Ink just above and below a line at the end column is what a closing barline leaves. It earns
    // little, so a stave without one can still get its end.
    if (black(x, rows[k] - st50, rows[k] - st20)) score += 100;
    if (black(x, rows[k] + st20, rows[k] + st50)) score += 100;
    if (black(xi, rows[k] - st20, rows[k] + st20)) score += 800;
  }
  if (!black(xi, rows[0] - st70, rows[0] - st30)) score += 500;
  if (!black(xi, rows[n - 1] + st30, rows[n - 1] + st70)) score += 500;
  return score;
}

// Overwrites the caller's buffer of w columns. On equal scores the outermost column wins: the
// first for a left end, the last for a right one.
int findstaveend(const stavelinemodel* m, int rough, int sign, int* scores, int w) {
  std::memset(scores, 0, sizeof(int) * static_cast<size_t>(w));
  int lo = imax(0, rough - findscal_percent(200)), hi = imin(rough + findscal_percent(200), w - 1);
  for (int x = lo; x < hi; ++x) scores[x] = endtemplatescore(m, x, sign);
  smooth_scaled_zeroed(scores, w, findscal_percent(100) / 12.0);
  return sign < 0 ? intargmaxfirst(scores, 0, w - 1) : intargmaxlast(scores, 0, w - 1);
}

}  // namespace

void sortstavemodels() {
  std::stable_sort(stavelinemodels, stavelinemodels + nofstavelinemodels,
                   [](const stavelinemodel& a, const stavelinemodel& b) {
                     return rowat(&a, 0, middlecolumn(&a)) < rowat(&b, 0, middlecolumn(&b));
                   });
}

void fillinstavelinemodelsupport(stavelinemodel* m) {
  int n = m->noflines, w = onebpp_getwidth();
  int blacks[FINDSTAV_MAXLINES] = {0};
  int supported = 0;
  for (int c = imax(m->left, 0); c < imin(m->right, w); ++c)
    for (int k = 0; k < n; ++k) {
      if (m->support[k][2 * c] >= 0) ++supported;
      // A row either side is accepted, so a line position one pixel off still counts as black.
      int r = fxdpttoint(m->rposns[k][c]);
      if (onebpp_getpixel(r - 1, c) || onebpp_getpixel(r, c) || onebpp_getpixel(r + 1, c)) ++blacks[k];
    }
  int weakest = INT_MAX, total = 0;
  for (int k = 0; k < n; ++k) {
    weakest = imin(weakest, blacks[k]);
    total += blacks[k];
  }
  m->supportedpoints = supported;
  m->weakestlinecount = weakest;
  m->totallinecount = total;
  // The outer lines are held against the average because a model set one line too high or low has
  // an outer line on white. Five lines over 1000 columns, fully supported and black, give 15000 +
  // 5000 + 5000 = 25000; with only 600 black in the top line it is 15000 + 3000 + 4600 - 10 * (920
  // - 600) = 19400.
  int64_t q = 3 * static_cast<int64_t>(supported) + static_cast<int64_t>(n) * weakest + total -
              10 * static_cast<int64_t>(total / n - imin(blacks[0], blacks[n - 1]));
  int root = static_cast<int>(std::sqrt(static_cast<double>(imax(m->spacing, 0))));
  m->quality = root > 0 ? static_cast<int>(roundeddiv(50 * std::max<int64_t>(0, q), root)) : 0;
}

// Removes at most one model, since a removal changes which models are neighbours; the caller
// repeats until this returns 0. Only array neighbours are compared, so the models must already be
// sorted by row.
int weedoutanoverlap() {
  for (int i = 0; i + 1 < nofstavelinemodels; ++i) {
    const stavelinemodel* a = &stavelinemodels[i];
    const stavelinemodel* b = &stavelinemodels[i + 1];
    int bottom = rowat(a, a->noflines - 1, middlecolumn(a));
    int top = rowat(b, 0, middlecolumn(b));
    bool crowd = top < bottom + fxdpttoint(a->spacing + b->spacing);
    bool overlap = a->right > b->left && a->left < b->right;
    // With spacings of 20 pixels, a bottom line at row 300 crowds a top line at 335, as 335 < 340.
    // Crowded models that share no columns both stay if their line counts are equal. On equal
    // quality the upper one goes.
    if (crowd && (overlap || a->noflines != b->noflines)) {
      removestavemodel(a->quality <= b->quality ? i : i + 1);
      return 1;
    }
  }
  return 0;
}

void weedoutbadstavesandoverlaps() {
  sortstavemodels();
  for (int i = 0; i < nofstavelinemodels; ++i) fillinstavelinemodelsupport(&stavelinemodels[i]);
  for (int i = nofstavelinemodels - 1; i >= 0; --i) {
    const stavelinemodel* m = &stavelinemodels[i];
    if (m->right - m->left < 25 * fxdpttoint(m->spacing)) removestavemodel(i);
  }
  while (weedoutanoverlap()) {
  }
}

int finddominantspacing() {
  int h[70] = {0}, g[70];
  for (int i = 0; i < nofstavelinemodels; ++i) {
    const stavelinemodel* m = &stavelinemodels[i];
    int s = fxdpttoint(m->spacing);
    if (s < 0) continue;
    if (m->noflines == 5 && s <= 49)
      h[s] += 100;
    else if (m->noflines >= 2 && m->noflines <= 6 && m->noflines != 5 && s <= 69)
      h[s] += 10;
  }
  int64_t total = 0;
  for (int i = 0; i <= 49; ++i) total += h[i];
  smooth_scaled_zeroed(h, 70, 1.0);
  int peak = intargmaxfirst(h, 10, 69);
  int w = (peak + 5) / 10;
  suppressnonmaxima(g, h, 70, w);
  // b1 ends as the widest spacing with a peak over 50, b2 as the strongest such peak, the narrower
  // on a tie.
  int b1 = 0, b2 = 0, best = INT_MIN;
  for (int i = 10; i <= 69; ++i)
    if (g[i] > 50) {
      b1 = i;
      if (g[i] > best) {
        best = g[i];
        b2 = i;
      }
    }
  auto peakat = [&](int b) {
    if (b - w >= 10 && b + w <= 49) return parabolicargmax(h, b - w, b + w);
    return parabolicargmax(h, 10, 69);
  };
  int64_t p1 = peakat(b1), p2 = peakat(b2);
  // Blends one third of the widest peak with two thirds of the strongest, then adds 25600 (25
  // pixels) with a weight of one. A single five-line stave at 20 pixels has total 100 and gives
  // (20480 * 100 + 25600) / 101, about 20531. With nothing counted the result is 25600.
  return static_cast<int>(roundeddiv(p1 * total / 3 + (2 * p2 * total) / 3 + 25600, total + 1));
}

int findmaximumspacing() {
  int s = 0;
  for (int i = 0; i < nofstavelinemodels; ++i) s = imax(s, stavelinemodels[i].spacing);
  return s;
}

void findstaveends() {
  int w = onebpp_getwidth();
  int* profile = nullptr;
  heapmem_zalloc(&profile, w * 4);
  for (int i = 0; i < nofstavelinemodels; ++i) {
    stavelinemodel* m = &stavelinemodels[i];
    fillhistoforhorizlocation(m, profile);
    int g = findgoodhorizpoint(profile, w);
    int roughl, roughr;
    findapproxends(m, profile, w, g, &roughl, &roughr);
    // findstaveend reuses profile for its own scores, so both rough ends must be taken from it
    // first.
    int l = findstaveend(m, roughl, -1, profile, w);
    int r = findstaveend(m, roughr, 1, profile, w);
    m->left = l;
    m->right = r;
    // The final weeding reads rposns for the columns between the new ends, so the line positions
    // have to reach them.
    extendrposnstoends(m);
    environ_mtask();
  }
  heapmem_free(&profile);
}

void fillinnofendsagree() {
  int skew = findskew_getskew();
  int limit = findscal_percent(300);
  for (int a = 0; a < nofstavelinemodels; ++a) {
    stavelinemodel* ma = &stavelinemodels[a];
    int ya = findstav_middleposn(a, middlecolumn(ma));
    int agree = 0;
    for (int i = 0; i < nofstavelinemodels; ++i) {
      const stavelinemodel* mi = &stavelinemodels[i];
      if (i == a || mi->noflines <= 3) continue;
      // On a skewed page the ends drift sideways with height. With skew 16 and a stave 640 rows
      // lower, h is 10240 / 1024 = 10 columns.
      int h = fxdpttoint((findstav_middleposn(i, middlecolumn(mi)) - ya) * skew);
      if (std::abs(mi->left + h - ma->left) < limit && std::abs(mi->right + h - ma->right) < limit) ++agree;
    }
    ma->endsagreeing = agree;
  }
}

void finalweedoutofbadstaves() {
  for (int i = 0; i < nofstavelinemodels; ++i) fillinstavelinemodelsupport(&stavelinemodels[i]);
  for (int i = nofstavelinemodels - 1; i >= 0; --i) {
    const stavelinemodel* m = &stavelinemodels[i];
    int len = m->right - m->left;
    if (len < 25 * fxdpttoint(m->spacing) || len <= 0 || 4 * static_cast<int64_t>(m->weakestlinecount) < 3 * static_cast<int64_t>(len))
      removestavemodel(i);
  }
  // Counted after the first weeding, so that models already dropped cannot vouch for others.
  fillinnofendsagree();
  bool big = false;
  for (int i = 0; i < nofstavelinemodels; ++i) big = big || stavelinemodels[i].noflines >= 4;
  int unit = imax(1, findscal_percent(100));
  for (int i = nofstavelinemodels - 1; i >= 0; --i) {
    const stavelinemodel* m = &stavelinemodels[i];
    int width = m->right - m->left;
    int len = idiv(width, unit);
    // Length missing below 30 spacings counts twice, and each percent of columns where the weakest
    // line is white adds 2. A one-line stave 45 spacings long and 90 percent black gets 5 + 20 +
    // 40 = 65 and stays, but the 200 for being lonely is enough alone to remove it.
    int penalty = imax(0, 50 - len) + imax(0, 30 - len) +
                  static_cast<int>(roundeddiv(200 * static_cast<int64_t>(width - m->weakestlinecount), width));
    int lonely = big && m->endsagreeing == 0 ? 200 : 0;
    if (m->noflines == 1) penalty += 40 + lonely;
    if (m->noflines == 2 || m->noflines == 3) penalty += 60 + lonely;
    if (m->noflines == 4 || m->noflines == 6) penalty += 30;
    if (penalty > 100) removestavemodel(i);
  }
  while (nofstavelinemodels > FINDSTAV_MAXKEPT) removestavemodel(nofstavelinemodels - 1);
}

void findstav_finishfor56() {
  // svelementisok refuses sets of two to four lines spaced more than twice this value, so it must
  // be set before those are looked for.
  dominant56spacing = finddominantspacing();
  weedoutbadstavesandoverlaps();
}

const char* findstav_finishjob() {
  weedoutbadstavesandoverlaps();
  environ_mtask();
  if (nofstavelinemodels == 0) return "Xnostaves";
  int d = finddominantspacing();
  if (const char* tag = findstav_checkspacing(d)) return tag;
  // The end search and the final weeding measure in findscal percentages, so the scales are set
  // before them.
  findscal_setdominant(d);
  findscal_setmaximum(findmaximumspacing());
  findstaveends();
  finalweedoutofbadstaves();
  if (nofstavelinemodels == 0) return "Xnostaves";
  findstav_finishsystems();
  return nullptr;
}

const char* findstav_findfiveandsixlinestaves() {
  findstav_lookatbareparts(nullptr);
  for (int n : {5, 6}) {
    // Each search restarts the merger, so its candidates must become models before the next line
    // count is tried.
    findstav_findmergelineelements(n);
    findstav_makemodels(n);
    findstav_refinemodels(n);
  }
  findstav_finishfor56();
  return findstav_finishjob();
}
