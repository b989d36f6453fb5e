// lettersg: the span table of the letters of a line (1..14 fragments).
#include <climits>

#include "Code/Varden/Environ.h"
#include "Code/Varden/Findcuts.h"
#include "Code/Varden/Heapmem.h"
#include "Code/Varden/Segpaths.h"

namespace {

// Builds the table of spans of consecutive fragments, prices them and hands them to the path
// search. The order is setup, fill, then find: setup sizes the table from the current fragments
// and merges their boxes, fill adds the costs, and find reads both. The table stays until the next
// setup or lettersg_linedone.
enum { ROWS = 14, TABLED = 100 };

spanrec* shapes = nullptr;
int nofunits = 0;

}  // namespace

void lettersg_setupshapesarray() {
  lettersg_linedone();
  nofunits = findcuts_noffrags();
  if (nofunits == 0) return;
  heapmem_zalloc(&shapes, int(sizeof(spanrec)) * ROWS * nofunits);
  for (int s = 0; s < nofunits; ++s)
    for (int r = 0; r < ROWS && s + r < nofunits; ++r) {
      // Row r holds the spans of r + 1 fragments, column s their first fragment.
      spanrec& sp = shapes[size_t(r) * nofunits + s];
      const fragrec* f = findcuts_frag(s + r);
      if (r == 0) {
        sp.top = f->top;
        sp.bottom = f->bottom;
        sp.left = f->left;
        sp.right = f->right;
      } else {
        // The span one fragment shorter is already done, so its box need only grow by the last
        // fragment.
        const spanrec& prev = shapes[size_t(r - 1) * nofunits + s];
        sp.top = prev.top < f->top ? prev.top : f->top;
        sp.bottom = prev.bottom > f->bottom ? prev.bottom : f->bottom;
        sp.left = prev.left < f->left ? prev.left : f->left;
        sp.right = prev.right > f->right ? prev.right : f->right;
      }
      sp.firstfrag = s;
      sp.endfrag = s + r + 1;
    }
}

void lettersg_fillshapesarray(segcostfn widthcost, segcostfn cutcost, segcostfn gapcost) {
  if (shapes == nullptr) return;
  int gaps[TABLED], widths[TABLED];
  for (int v = 0; v < TABLED; ++v) {
    gaps[v] = gapcost(v);
    widths[v] = widthcost(v);
  }
  const int wide = widthcost(200);
  for (int s = 0; s < nofunits; ++s)
    for (int r = 0; r < ROWS && s + r < nofunits; ++r) {
      spanrec& sp = shapes[size_t(r) * nofunits + s];
      if (r == 0) {
        sp.joincost = cutcost(findcuts_frag(s)->cutcosttoprev);
      } else {
        const int g = findcuts_frag(s + r)->gapbefore;
        // The cut cost before the first fragment plus the gap costs inside the span, summed in 64
        // bits and capped at INT_MAX / 4.
        const int64_t j = int64_t(shapes[size_t(r - 1) * nofunits + s].joincost) +
                          (g >= 0 && g < TABLED ? gaps[g] : gapcost(g));
        sp.joincost = j > INT_MAX / 4 ? INT_MAX / 4 : int(j);
      }
      const int w = sp.right - sp.left;
      // A width outside 0..99 is priced as 200.
      sp.widthcost = w >= 0 && w < TABLED ? widths[w] : wide;
      sp.extracost = 0;
    }
}

void lettersg_findseg(pathset* set) {
  // A line without fragments has no table and yields no paths.
  if (shapes == nullptr) {
    set->nofpaths = 0;
    return;
  }
  segpaths_find(set, shapes, nofunits, ROWS, 1, 300);
}

const spanrec* lettersg_table() { return shapes; }

void lettersg_linedone() {
  heapmem_free(&shapes);
  nofunits = 0;
}

void lettersg_tidyup() { lettersg_linedone(); }
