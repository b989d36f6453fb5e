// findtupb: see Findtupb.h.
#include "Code/Varden/Findtupb.h"

#include <cstring>

#include "Code/Varden/Bitstrea.h"
#include "Code/Varden/Concmpts.h"
#include "Code/Varden/Environ.h"
#include "Code/Varden/Findscal.h"
#include "Code/Varden/Heapmem.h"
#include "Code/Varden/Intmath.h"

namespace {

// The finder's results live here until the next findtupb_find or the tidy-up. Entries from
// nofbrackets on are not valid, and the getter rejects their indices.
tupletbracket brackets[FINDTUPB_MAX];
int nofbrackets = 0;

// The work arrays of one component, one entry a column.
struct work {
  // The fits take column numbers as x values, so cols holds 0 to W-1. first and last hold the
  // topmost and bottommost ink row of a column, and bytes holds one byte a pixel.
  int* cols = nullptr;
  int* first = nullptr;
  int* last = nullptr;
  unsigned char* bytes = nullptr;
  // The destructor releases the arrays, so test can return at any point after declaring one of
  // these without freeing anything itself.
  ~work() {
    heapmem_free(&cols);
    heapmem_free(&first);
    heapmem_free(&last);
    heapmem_free(&bytes);
  }
};

// Cheap size checks come first, before anything is allocated, then the thin-column count, the two
// edge fits and the hooks. *out is written only when the component passes everything.
bool test(const shaperecord* s, tupletbracket* out) {
  const int W = s->width, h = s->height;
  if (W < findscal_percent(100) || W > findscal_percent(2000)) return false;
  if (h < findscal_percent(70) || h > findscal_percent(600)) return false;
  if (W <= 0 || h <= 0 || s->image == nullptr) return false;
  work a;
  // The product is taken in 64 bits and checked before it is narrowed to the int the allocator
  // gets.
  const int64_t pixels = static_cast<int64_t>(W) * h;
  tm_insist(pixels < INT32_MAX);
  heapmem_zalloc(&a.bytes, static_cast<int>(pixels));
  heapmem_zalloc(&a.cols, W * 4);
  heapmem_zalloc(&a.first, W * 4);
  heapmem_zalloc(&a.last, W * 4);
  bitstrea_makebytearray(a.bytes, s);
  for (int c = 0; c < W; ++c) {
    a.cols[c] = c;
    // A first of -1 marks a column without ink; the hook search tests for it before trusting the
    // column.
    a.first[c] = -1;
    a.last[c] = 0;
    for (int r = 0; r < h; ++r)
      if (a.bytes[static_cast<int64_t>(r) * W + c]) {
        if (a.first[c] < 0) a.first[c] = r;
        a.last[c] = r;
      }
  }
  // H is the hook width at either end and M the margin left out of the fits; the added 1 keeps
  // both from being zero at tiny spacings. With a spacing of 20 pixels H is 9, M is 3 and a thin
  // column spans at most 6 rows.
  const int H = findscal_percent(40) + 1, M = findscal_percent(10) + 1, thin = findscal_percent(30);
  int thincount = 0, middlethin = 0;
  for (int c = M; c <= W - M - 1; ++c)
    if (a.last[c] - a.first[c] <= thin) {
      ++thincount;
      if (c >= H && c < W - H) ++middlethin;
    }
  const int middle = W - 2 * H;
  // At least 0.8 spacings of thin columns are needed, and at most one in twenty of the columns
  // between the hook zones may be thick: of 100 middle columns 5 thick ones pass (100 < 100 is
  // false) and 6 fail (100 < 120).
  if (thincount < findscal_percent(80) || middle < 20 * (middle - middlethin)) return false;
  const int n = W - 2 * M;
  if (n < 1) return false;
  // Passing cols from M on keeps x equal to the component's own column, so the fitted line can be
  // evaluated at column 0 and at W although the margins took no part in the fit.
  const linefit top = squareerrorforlinefit(a.cols + M, a.first + M, n);
  const linefit bottom = squareerrorforlinefit(a.cols + M, a.last + M, n);
  const double u = findscal_asdoublepercent(10) * findscal_asdoublepercent(10);
  // Hooks spoil the fit of the edge they stand on, so one good edge is enough. The bound on the
  // mean squared error is a tenth of a spacing, squared: 4 at a spacing of 20 pixels.
  if (top.squarederror / top.count > u && bottom.squarederror / bottom.count > u) return false;
  if (top.slope > 0.5 && bottom.slope > 0.5) return false;
  // The better fit is the bracket line and the hooks leave the other edge.
  // On a clean page both edges fit exactly, so a side whose ends show no
  // hook gives way to the other.
  const bool better = top.squarederror > bottom.squarederror;
  const int reach = findscal_percent(60);
  bool up = better, left = false, right = false;
  const linefit* line = nullptr;
  // The loop leaves up, line, left and right describing the side that showed a hook; the code
  // below uses them as they stand after the break.
  for (bool side : {better, !better}) {
    up = side;
    line = up ? &bottom : &top;
    auto rowat = [&](int c) { return static_cast<int>(line->slope * c + line->intercept); };
    // With a reach of 12 pixels and a bottom line at row 30, ink starting at row 17 is a hook (13
    // > 12) and at row 18 is not.
    auto hook = [&](int c) { return up ? rowat(c) - a.first[c] > reach : a.last[c] - rowat(c) > reach; };
    left = right = false;
    for (int c = 0; c < imin(H, W); ++c) left = left || (a.first[c] >= 0 && hook(c));
    for (int c = imax(0, W - H); c < W; ++c) right = right || (a.first[c] >= 0 && hook(c));
    if (left || right) break;
  }
  auto rowat = [&](int c) { return static_cast<int>(line->slope * c + line->intercept); };
  if (!left && !right) return false;
  if (left && right && W < findscal_percent(300)) return false;
  *out = {rowat(0) + s->top, s->left, rowat(W) + s->top, s->left + W, static_cast<unsigned char>(up ? 1 : 0),
          static_cast<unsigned char>(left ? 1 : 0), static_cast<unsigned char>(right ? 1 : 0)};
  return true;
}

}  // namespace

int findtupb_testshape(const shaperecord* shape, tupletbracket* out) {
  tm_insist(shape != nullptr && out != nullptr);
  return test(shape, out) ? 1 : 0;
}

void findtupb_find() {
  nofbrackets = 0;
  for (int i = 0; i < concmpts_nofshapes() && nofbrackets < FINDTUPB_MAX; ++i) {
    const shaperecord s = concmpts_getshape(i);
    // Shapes in state -2 are passed over without being tested and take no room in the store.
    if (s.state == -2) continue;
    tupletbracket b;
    if (test(&s, &b)) brackets[nofbrackets++] = b;
  }
}

int findtupb_count() { return nofbrackets; }
int findtupb_noftupletbrackets() { return nofbrackets; }

tupletbracket findtupb_gettupletbracket(int i) {
  tm_insist(i >= 0 && i < nofbrackets);
  return brackets[i];
}

// Appends to the same store the finder fills, so a later findtupb_find discards what was put here.
int findtupb_storebracket(const tupletbracket* b) {
  if (nofbrackets >= FINDTUPB_MAX) return -1;
  brackets[nofbrackets] = *b;
  return nofbrackets++;
}

void findtupb_tidyup() {
  std::memset(brackets, 0, sizeof(brackets));
  nofbrackets = 0;
}
