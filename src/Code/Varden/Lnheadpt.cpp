// lnheadpt: points in an array, a range grid and a sorted view.
#include "Code/Varden/Lnheadpt.h"

#include <climits>
#include <cstdlib>

#include "Code/Varden/Environ.h"
#include "Code/Varden/Grange.h"
#include "Code/Varden/Heapmem.h"
#include "Code/Varden/Onebpp.h"

namespace {

// Keeps typed points in one growing array, a range grid that holds item numbers into that array,
// and an optional pointer view sorted by type and index. Inserting appends to the array and drops
// the view; removing builds the view if there is none, finds the point by binary search and takes
// it out of the grid. A removed record stays in its slot with INT_MIN coordinates, so the item
// numbers of the others stay valid and the count never shrinks before the tidy-up. lnheadpt_init
// must run before the first insertion.
struct lnheadpoint {
  unsigned char type;
  int32_t index;
  int32_t row;
  int32_t column;
};

lnheadpoint* points = nullptr;
int nofpoints = 0;
int roomfor = 0;
uint32_t* grid = nullptr;
lnheadpoint** sortedview = nullptr;
int pagewidth = 0, pageheight = 0;

uint64_t pointof(int item) {
  tm_insist(item >= 0 && item < nofpoints);
  return grange_packpoint(points[item].column, points[item].row);
}

int byTypeThenIndex(const void* a, const void* b) {
  const lnheadpoint* p = *static_cast<lnheadpoint* const*>(a);
  const lnheadpoint* q = *static_cast<lnheadpoint* const*>(b);
  if (p->type != q->type) return p->type < q->type ? -1 : 1;
  if (p->index != q->index) return p->index < q->index ? -1 : 1;
  return 0;
}

void buildsortedview() {
  heapmem_alloc(&sortedview, (nofpoints > 0 ? nofpoints : 1) * static_cast<int>(sizeof(lnheadpoint*)));
  for (int i = 0; i < nofpoints; ++i) sortedview[i] = &points[i];
  std::qsort(sortedview, static_cast<size_t>(nofpoints), sizeof(lnheadpoint*), byTypeThenIndex);
}

}  // namespace

void lnheadpt_init() {
  tm_insist(sortedview == nullptr);
  lnheadpt_tidyup();
  pagewidth = onebpp_getwidth();
  pageheight = onebpp_getheight();
  tm_insist(pagewidth > 0 && pageheight > 0);
  roomfor = 2000;
  heapmem_alloc(&points, roomfor * static_cast<int>(sizeof(lnheadpoint)));
  grange_init(&grid, pointof, 32, 32, pagewidth, pageheight);
}

void lnheadpt_insert(int type, int index, int row, int column) {
  tm_insist(points != nullptr && type >= 0 && type < 256);
  tm_insist(row >= 0 && row < pageheight && column >= 0 && column < pagewidth);
  // The view holds addresses into the array, which may move when it grows, and it lacks the new
  // point.
  heapmem_free(&sortedview);
  if (nofpoints == roomfor) {
    heapmem_extendarray(&points, static_cast<int>(sizeof(lnheadpoint)), roomfor, roomfor + 2000);
    roomfor += 2000;
  }
  points[nofpoints] = {static_cast<unsigned char>(type), index, row, column};
  // The argument's increment is done before the call, so pointof already accepts the new item
  // number inside grange_insert.
  grange_insert(&grid, nofpoints++);
}

int lnheadpt_search(int type, int left, int top, int right, int bottom, int32_t** list) {
  tm_insist(list != nullptr);
  // Allocated before the early return, so the caller has a list to free even when the answer is 0.
  heapmem_alloc(list, (nofpoints > 0 ? nofpoints : 1) * 4);
  if (nofpoints == 0 || grid == nullptr) return 0;
  int* found = nullptr;
  heapmem_alloc(&found, (nofpoints + 1) * 4);
  int n = grange_search(&grid, left, top, right, bottom, found, nofpoints);
  tm_insist(n <= nofpoints);
  int written = 0;
  for (int i = 0; i < n; ++i) {
    const lnheadpoint& q = points[found[i]];
    tm_insist(q.row != INT_MIN);
    if (q.type == type) (*list)[written++] = q.index;
  }
  heapmem_free(&found);
  return written;
}

void lnheadpt_remove(int type, int index) {
  if (nofpoints == 0) return;
  if (sortedview == nullptr) buildsortedview();
  lnheadpoint key = {static_cast<unsigned char>(type), index, 0, 0};
  lnheadpoint* keyp = &key;
  // Several points may share a key once one of them is gone: take the one
  // still in the grid.
  int lo = 0, hi = nofpoints;
  // Lower bound: ends at the first entry not below the key, or at nofpoints when all are below.
  while (lo < hi) {
    int mid = (lo + hi) / 2;
    if (byTypeThenIndex(&sortedview[mid], &keyp) < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  for (int i = lo; i < nofpoints && byTypeThenIndex(&sortedview[i], &keyp) == 0; ++i) {
    lnheadpoint* q = sortedview[i];
    if (q->row == INT_MIN) continue;
    // Must come before the coordinates are overwritten, because pointof reads them from the
    // record.
    grange_remove(&grid, static_cast<int>(q - points));
    q->row = q->column = INT_MIN;
    return;
  }
}

int lnheadpt_nofpoints() { return nofpoints; }

void lnheadpt_tidyup() {
  heapmem_free(&sortedview);
  heapmem_free(&points);
  grange_destroy(&grid);
  nofpoints = roomfor = 0;
  pagewidth = pageheight = 0;
}
