// findstav, making and refining the stave-line models.
//
// Each stave candidate becomes a model whose lines are known at the ends of
// its clumps and interpolated between. Refinement then assigns the page's
// vertical segments to the lines (within a tolerance of the spacing), takes
// the lines' positions from the segments, and replaces them by one smoothed
// common curve plus a constant offset per line, so that all lines of a
// stave bend together; the stave's ends move to where its lines stop.
//
// A model whose width R - L has fallen to 0 or below (only a stave a few
// columns wide, such as a very narrow stave handed over by the application)
// keeps its positions, spacing and ends: there is nothing to fit or divide
// by.
#include <climits>
#include <cmath>
#include <cstring>

#include "Code/Varden/Environ.h"
#include "Code/Varden/Findstav.h"
#include "Code/Varden/Heapmem.h"
#include "Code/Varden/Intmath.h"
#include "Code/Varden/Merger.h"
#include "Code/Varden/Onebpp.h"
#include "Code/Varden/Smooth.h"
#include "Code/Varden/Vertsegs.h"

namespace {

int64_t roundeddiv(int64_t a, int64_t b) { return a >= 0 ? (a + b / 2) / b : -((-a + b / 2) / b); }

int nearest(double v) { return nearestint(v); }

void makeslmfromclump(const mergernode* first) {
  stavelinemodel* m = newstavelinemodel();
  initlinemodelhiresposns(m);
  const svclump* c0 = static_cast<const svclump*>(first->record);
  int n = c0->first.count;
  m->noflines = n;
  m->left = INT_MAX;
  m->right = INT_MIN;
  int index = static_cast<int>(first - merger_clusterfromindex(0));
  for (int i = index; i >= 0; i = merger_clusterfromindex(i)->next) {
    const svclump* c = static_cast<const svclump*>(merger_clusterfromindex(i)->record);
    m->left = imin(m->left, c->first.column);
    m->right = imax(m->right, c->last.column + 1);
    for (int k = 0; k < n; ++k) {
      m->rposns[k][c->first.column] = (c->first.lines[k][0] + c->first.lines[k][1]) * 512;
      m->rposns[k][c->last.column] = (c->last.lines[k][0] + c->last.lines[k][1]) * 512;
    }
  }
  fillingapsinrposns(m);
  m->thickness = stafflinethickness;
  m->edgestddev = stafflinethicknessstddev + 512;
  m->bracetonext = 0;
  keepnewstavelinemodel();
}

int costat(const stavelinemodel* m, int c) {
  int32_t rows[FINDSTAV_MAXLINES];
  for (int k = 0; k < m->noflines; ++k) rows[k] = fxdpttoint(m->rposns[k][c] - 1536);
  return findstav_columncost(m->noflines, rows, c);
}

void assignvsegstoslm(stavelinemodel* m, int tolerance) {
  int n = m->noflines, w = onebpp_getwidth();
  int b = idiv(tolerance * m->spacing, 100);
  int halfs = m->spacing / 2;
  int64_t slackup = m->thickness / 2 + 2 * static_cast<int64_t>(m->edgestddev) + b;
  for (int k = 0; k < FINDSTAV_MAXLINES; ++k)
    for (int c = 0; c < 2 * w; ++c) m->support[k][c] = -1;
  int counts[FINDSTAV_MAXLINES] = {0};
  int nsegs = vertsegs_numberof();
  const vertseg* segs = nsegs > 0 ? vertsegs_get(0) : nullptr;
  for (int c = imax(m->left, 0); c < imin(m->right, w) && nsegs > 0; ++c) {
    int i = 0, columnend = 0;
    vertsegs_columnrange(c, &i, &columnend);
    int64_t top0 = m->rposns[0][c], bot = m->rposns[n - 1][c];
    // Past the column's runs that end above the stave (their ends rise
    // down the column): the first that does not.
    for (int hi = columnend; i < hi;) {
      int mid = i + (hi - i) / 2;
      if (segs[mid].end * int64_t(1024) + halfs < top0)
        i = mid + 1;
      else
        hi = mid;
    }
    for (; i < nsegs; ++i) {
      const vertseg* s = &segs[i];
      if (s->column != c || s->top * int64_t(1024) - halfs > bot) break;
      int64_t t = s->top * int64_t(1024), e = s->end * int64_t(1024);
      for (int k = 0; k < n; ++k) {
        int64_t p = m->rposns[k][c];
        if (p - slackup <= t && t <= p + 1024 && p - 1024 <= e && e <= p + slackup) {
          if (m->support[k][2 * c] < 0) ++counts[k];
          m->support[k][2 * c] = s->top;
          m->support[k][2 * c + 1] = s->end;
        }
      }
    }
  }
  m->toolittlesupport = 0;
  for (int k = 0; k < n; ++k)
    if (counts[k] <= 9) m->toolittlesupport = 1;
}

void findlineedgenoiseofslm(stavelinemodel* m) {
  double sum = 0;
  int64_t count = 0;
  int w = onebpp_getwidth();
  for (int c = imax(m->left, 0); c < imin(m->right, w); ++c)
    for (int k = 0; k < m->noflines; ++k) {
      if (m->support[k][2 * c] < 0) continue;
      double p = m->rposns[k][c];
      double a = p - m->thickness / 2 - m->support[k][2 * c] * 1024.0;
      double z = p + m->thickness / 2 - m->support[k][2 * c + 1] * 1024.0;
      sum += a * a + z * z;
      count += 2;
    }
  if (count == 0) return;
  m->edgestddev = nearest(std::sqrt(sum / count));
  makeatleast(m->spacing / 32, &m->edgestddev);
  makeatleast(m->thickness / 8, &m->edgestddev);
  makeatleast(512, &m->edgestddev);
}

void hiresposnsfromvsegsforslm(stavelinemodel* m) {
  if (m->toolittlesupport) return;
  initlinemodelhiresposns(m);
  int w = onebpp_getwidth();
  for (int c = imax(m->left, 0); c < imin(m->right, w); ++c)
    for (int k = 0; k < m->noflines; ++k)
      if (m->support[k][2 * c] >= 0) m->rposns[k][c] = (m->support[k][2 * c] + m->support[k][2 * c + 1]) * 512;
  fillingapsinrposns(m);
  extendrposnstoends(m);
}

// The spacing of an n-line model (n >= 2) from its own lines alone.
void spacingofslm(stavelinemodel* m, int n) {
  if (m->noflines != n || m->right <= m->left) return;
  int64_t sum = 0;
  for (int c = m->left; c < m->right; ++c) sum += (m->rposns[n - 1][c] - m->rposns[0][c]) / (n - 1);
  m->spacing = static_cast<int>(roundeddiv(sum, m->right - m->left));
}

}  // namespace

void fillinscaleofslms(int n) {
  if (n >= 2) {
    for (int i = 0; i < nofstavelinemodels; ++i) spacingofslm(&stavelinemodels[i], n);
    return;
  }
  int64_t sum = 20480;
  int count = 1;
  for (int i = 0; i < nofstavelinemodels; ++i)
    if (stavelinemodels[i].noflines > 1) {
      sum += stavelinemodels[i].spacing;
      ++count;
    }
  int s = static_cast<int>(roundeddiv(sum, count));
  for (int i = 0; i < nofstavelinemodels; ++i)
    if (stavelinemodels[i].noflines == 1) stavelinemodels[i].spacing = s;
}

void findskewsmoothslmodel(stavelinemodel* m, int keepends, double factor) {
  int n = m->noflines, w = m->right - m->left;
  if (w <= 0) return;
  int pw = onebpp_getwidth();
  tm_insist(m->left >= 0 && m->right <= pw);
  int mid = (m->left + m->right) / 2;
  int c0 = (m->rposns[0][mid] + m->rposns[n - 1][mid]) / 2;
  int32_t* y = nullptr;
  int32_t* x = nullptr;
  heapmem_zalloc(&y, w * 4);
  heapmem_zalloc(&x, w * 4);
  int64_t offsets[FINDSTAV_MAXLINES] = {0};
  for (int c = m->left; c < m->right; ++c) {
    int j = c - m->left;
    tm_insist(m->rposns[0][c] != -1);
    int64_t sum = 0;
    for (int k = 0; k < n; ++k) sum += m->rposns[k][c];
    int a = static_cast<int>(roundeddiv(sum, n));
    y[j] = a - c0;
    x[j] = j;
    for (int k = 0; k < n; ++k) offsets[k] += m->rposns[k][c] - a;
  }
  for (int k = 0; k < n; ++k) offsets[k] = roundeddiv(offsets[k], w);
  linefit fit = squareerrorforlinefit(x, y, w);
  double slope = std::isfinite(fit.slope) ? fit.slope : 0, intercept = std::isfinite(fit.intercept) ? fit.intercept : 0;
  for (int j = 0; j < w; ++j) y[j] -= nearest(j * slope + intercept);
  double scale = fxdpttoint(m->spacing) * factor;
  // Mirrored smoothing needs the kernel to fit inside the stave.
  if (scale > 0 && scale < 256 && w >= 6 * scale + 8) smooth_scaled_mirrored(y, w, scale);
  int lo = m->left, hi = m->right;
  if (!keepends) {
    lo = imax(0, m->left - 2 * fxdpttoint(m->spacing));
    hi = imin(pw, m->right + 2 * fxdpttoint(m->spacing));
  }
  for (int c = lo; c < hi; ++c) {
    int d = c - m->left;
    // Beyond the ends the lines go on from their end rows along the fitted
    // slope: dropping the end's residual there would make the lines of a
    // bowed stave jump, and the end search could never follow them out.
    int e = y[d < 0 ? 0 : (d >= w ? w - 1 : d)];
    int64_t base = static_cast<int64_t>(e) + nearest(d * slope + intercept) + c0;
    for (int k = 0; k < n; ++k) {
      int64_t v = base + offsets[k];
      m->rposns[k][c] = static_cast<int32_t>(v < -1000000000 ? -1000000000 : (v > 2000000000 ? 2000000000 : v));
    }
  }
  heapmem_free(&y);
  heapmem_free(&x);
  findnewstaveends(m, lo, hi);
  m->skew = nearest(slope);
  findnewstaveends(m, lo, hi);
}

void findnewstaveends(stavelinemodel* m, int lo, int hi) {
  int budget = m->spacing / 2;
  // Left.
  int oldl = m->left, c = m->left, sum = 0;
  while (c > lo && sum < budget) {
    sum += costat(m, c);
    --c;
  }
  int newl = oldl;
  for (int x = c + 1; x < oldl; ++x)
    if (costat(m, x) <= 70) {
      newl = x + 1;
      break;
    }
  // Right.
  int oldr = m->right;
  c = m->right;
  sum = 0;
  while (c < hi && sum < budget) {
    sum += costat(m, c);
    ++c;
  }
  int newr = oldr - 1;
  for (int x = c - 1; x >= oldr; --x)
    if (costat(m, x) <= 70) {
      newr = x - 1;
      break;
    }
  m->left = newl;
  m->right = newr;
}

void extendrposnstoends(stavelinemodel* m) {
  int w = onebpp_getwidth();
  int64_t top = static_cast<int64_t>(onebpp_getheight() - 1) * 1024;
  int l = imax(m->left, 0), r = imin(m->right, w);
  auto clamp = [&](int64_t v) { return static_cast<int32_t>(v < 0 ? 0 : (v > top ? top : v)); };
  for (int k = 0; k < m->noflines; ++k) {
    int32_t* p = m->rposns[k];
    int first = l;
    while (first < r && p[first] == -1) ++first;
    if (first >= r) continue;
    for (int j = l; j < first; ++j) p[j] = clamp(p[first] - static_cast<int64_t>(first - j) * m->skew);
    int last = r - 1;
    while (last > first && p[last] == -1) --last;
    for (int j = last; j < r; ++j) p[j] = clamp(p[last] + static_cast<int64_t>(j - last) * m->skew);
  }
}

void rposniteration(int tolerance, int keepends, int n, double factor) {
  // Every model's spacing is brought up to date before each refinement
  // smooths. A spacing follows from the model's own lines, and refining a
  // model changes only its own: after the first, only the models refined
  // last and now can have changed.
  stavelinemodel* previous = nullptr;
  for (int i = 0; i < nofstavelinemodels; ++i) {
    stavelinemodel* m = &stavelinemodels[i];
    if (m->noflines != n) continue;
    assignvsegstoslm(m, tolerance);
    findlineedgenoiseofslm(m);
    if (m->right > m->left) hiresposnsfromvsegsforslm(m);
    if (previous == nullptr || n < 2) {
      fillinscaleofslms(n);
    } else {
      spacingofslm(previous, n);
      spacingofslm(m, n);
    }
    findskewsmoothslmodel(m, keepends, factor);
    previous = m;
    environ_mtask();
  }
}

void findstav_makemodels(int n) {
  int clusters = merger_getnofclusters();
  if (clusters > 0) {
    int* indices = nullptr;
    heapmem_zalloc(&indices, clusters * 4);
    merger_getclusterindices(indices);
    for (int i = 0; i < clusters; ++i) {
      if (nofstavelinemodels >= FINDSTAV_TABLESIZE) break;
      makeslmfromclump(merger_clusterfromindex(indices[i]));
    }
    heapmem_free(&indices);
  }
  merger_tidyup();
  findstav_freeelementwork();
  environ_mtask();
  fillinscaleofslms(n);
  for (int i = 0; i < nofstavelinemodels; ++i)
    if (stavelinemodels[i].noflines == n) findskewsmoothslmodel(&stavelinemodels[i], 0, 2.0);
  environ_mtask();
}

void findstav_refinemodels(int n) {
  rposniteration(8, 0, n, 2.0);
  environ_mtask();
  rposniteration(5, 0, n, 1.0);
  environ_mtask();
  rposniteration(5, 1, n, 0.5);
  environ_mtask();
}
