// findstav, bare line pieces: the page's stave-line thickness and skew.
//
// Vertical segments of neighbouring columns whose edges agree within a few
// rows chain into pieces; pieces long, straight and thin enough are bare
// stave line. Their run lengths give the thickness (mean and spread around
// the most common length), their end-to-end rise over their length the
// skew. Both are measured twice, the second time only over the pieces that
// follow the first skew.
//
// A page where no piece survives (blank, or text only) has no sample: the
// thickness, its spread and the skew stay 0, and the later stages then find
// no line runs at all.
#include <climits>
#include <cmath>
#include <cstring>

#include "Code/Varden/Environ.h"
#include "Code/Varden/Findskew.h"
#include "Code/Varden/Findstav.h"
#include "Code/Varden/Grange.h"
#include "Code/Varden/Intmath.h"
#include "Code/Varden/Merger.h"
#include "Code/Varden/Vertsegs.h"

namespace {

int thicknesshist[16];
double skewrises = 0, skewlengths = 0;

const vertseg* firstseg(const mergernode* a) { return static_cast<const vertseg*>(a->record); }
const vertseg* lastseg(const mergernode* a) {
  return static_cast<const vertseg*>(merger_clusterfromindex(a->last)->record);
}

int piececost(const mergernode* a, const mergernode* b) {
  environ_mtask256();
  const vertseg* l = lastseg(a);
  const vertseg* f = firstseg(b);
  if (f->column != l->column + 1) return INT_MAX;
  return std::abs(f->top - l->top) + std::abs(f->end - l->end);
}

void piecemerge(mergernode*, mergernode*) {}

uint64_t pieceposition(const mergernode* a) { return grange_packpoint(firstseg(a)->column, firstseg(a)->top); }

merger_box piecebox(const mergernode* a) {
  const vertseg* l = lastseg(a);
  return {l->column + 1, l->top - 8, l->column + 2, l->top + 8};
}

int lookslikeline(const mergernode* a) {
  if (merger_getclustersize(a) <= 4) return 0;
  const vertseg* f = firstseg(a);
  const vertseg* l = lastseg(a);
  int len = l->column - f->column + 20;
  return len >= 20 * std::abs(l->top - f->top) && len >= 20 * std::abs(l->end - f->end) ? 1 : 0;
}

template <class Visit>
void eachsegment(const mergernode* a, Visit visit) {
  for (int i = static_cast<int>(a - merger_clusterfromindex(0)); i >= 0; i = merger_clusterfromindex(i)->next)
    visit(static_cast<const vertseg*>(merger_clusterfromindex(i)->record));
}

void countthickness(mergernode* a) {
  eachsegment(a, [](const vertseg* s) {
    int len = s->end - s->top;
    if (len >= 0 && len <= 15) ++thicknesshist[len];
  });
}

void findstavelinethickness() {
  std::memset(thicknesshist, 0, sizeof thicknesshist);
  merger_visitclusters(countthickness);
  int m = intargmaxfirst(thicknesshist, 1, 15);
  int v = imin(15, (3 * m + 4) / 2);
  double n = 0, s = 0, q = 0;
  for (int len = 1; len <= v; ++len) {
    n += thicknesshist[len];
    s += static_cast<double>(len) * thicknesshist[len];
    q += static_cast<double>(len) * len * thicknesshist[len];
  }
  if (n == 0) {
    stafflinethickness = stafflinethicknessstddev = 0;
    return;
  }
  double mean = s / n;
  double var = (q - n * mean * mean) / n;
  stafflinethickness = nearestint(mean * 1024);
  stafflinethicknessstddev = nearestint(std::sqrt(var > 0 ? var : 0) * 1024);
  makeatleast(stafflinethickness / 8, &stafflinethicknessstddev);
  makeatleast(512, &stafflinethicknessstddev);
}

int thicklimit = 0;

int ofthickness(const mergernode* a) {
  int segments = 0, longer = 0;
  eachsegment(a, [&](const vertseg* s) {
    ++segments;
    if (s->end - s->top > thicklimit) ++longer;
  });
  return 100 * longer < segments ? 1 : 0;
}

void addskew(mergernode* a) {
  const vertseg* f = firstseg(a);
  const vertseg* l = lastseg(a);
  skewrises += static_cast<double>(l->top) + l->end - f->top - f->end;
  skewlengths += static_cast<double>(l->column) - f->column;
}

void findstaveskew() {
  skewrises = skewlengths = 0;
  merger_visitclusters(addskew);
  staveskew = skewlengths != 0 ? nearestint(1024.0 * skewrises / (2 * skewlengths)) : 0;
  findskew_updateskew(staveskew);
}

int followsskew(const mergernode* a) {
  const vertseg* f = firstseg(a);
  const vertseg* l = lastseg(a);
  int run = l->column - f->column;
  int d = (l->top + l->end - f->top - f->end) - fxdpttoint(run * staveskew * 2);
  return 50 * std::abs(d) < 2 * run + 200 ? 1 : 0;
}

}  // namespace

void findstav_freebarework() {
  std::memset(thicknesshist, 0, sizeof thicknesshist);
  skewrises = skewlengths = 0;
}

int findstav_lookatbareparts(int (*carryon)(int)) {
  auto stop = [&]() { return carryon != nullptr && carryon(1) == 0; };
  if (stop()) return 1;
  // 1. Chain the segments into pieces.
  merger_init();
  for (int i = 0; i < vertsegs_numberof(); ++i) merger_addcluster(vertsegs_get(i));
  merger_merge(piececost, piecemerge, pieceposition, piecebox, nullptr, 4, 32, 4);
  environ_mtask();
  if (stop()) return 1;
  // 2. Long, straight pieces.
  merger_weedclusters(lookslikeline);
  environ_mtask();
  if (stop()) return 1;
  // 3. Thickness.
  findstavelinethickness();
  environ_mtask();
  if (stop()) return 1;
  // 4. Pieces of about that thickness.
  thicklimit = ((3 * stafflinethicknessstddev + stafflinethickness + 512) + 512) >> 10;
  merger_weedclusters(ofthickness);
  environ_mtask();
  if (stop()) return 1;
  // 5. Skew.
  findstaveskew();
  environ_mtask();
  if (stop()) return 1;
  // 6. Pieces that follow it.
  merger_weedclusters(followsskew);
  environ_mtask();
  if (stop()) return 1;
  // 7, 8. Thickness and skew again.
  findstavelinethickness();
  environ_mtask();
  if (stop()) return 1;
  findstaveskew();
  environ_mtask();
  if (stop()) return 1;
  // 9. The pieces are not kept.
  merger_tidyup();
  nofstavelinemodels = 0;
  if (stop()) return 1;
  if (stop()) return 1;
  return 0;
}
