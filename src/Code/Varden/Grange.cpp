// grange: the range grid.
#include "Code/Varden/Grange.h"

#include <climits>
#include <cstring>

#include "Code/Varden/Environ.h"
#include "Code/Varden/Heapmem.h"

namespace {

// Header words (the first five slots).
enum { kWidth, kHeight, kXShift, kYShift, kColumns, kRows, kPointLo, kPointHi, kUsed, kCapacity };
// The ten header words above fill five two-word slots, so cell heads start at slot 5, which is
// word 10.
constexpr int kFirstCell = 5;
// Walks start from a head's next link, so this mark is never handed to the point function.
constexpr uint32_t kHeadItem = 0x80000000u;

// The function pointer is kept as two 32-bit words and put together again by copying its bytes;
// this relies on 64-bit pointers.
grange_pointfunction pointof(const uint32_t* g) {
  uint64_t bits = g[kPointLo] | (static_cast<uint64_t>(g[kPointHi]) << 32);
  grange_pointfunction f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

int32_t& item(uint32_t* g, int slot) { return reinterpret_cast<int32_t*>(g)[2 * slot]; }
int32_t& next(uint32_t* g, int slot) { return reinterpret_cast<int32_t*>(g)[2 * slot + 1]; }

// The head slot of the cell of an item's point; failed check outside.
int cellof(uint32_t* g, int it) {
  uint64_t p = pointof(g)(it);
  int x = static_cast<int32_t>(p & 0xFFFFFFFFu), y = static_cast<int32_t>(p >> 32);
  tm_insist(x >= 0 && x < static_cast<int>(g[kWidth]) && y >= 0 && y < static_cast<int>(g[kHeight]));
  // Cells are numbered column by column. With both shifts 4 and 10 rows, point (35, 20) is in
  // column 2, row 1, so its head is slot 5 + 2 * 10 + 1 = 26.
  return kFirstCell + (x >> g[kXShift]) * static_cast<int>(g[kRows]) + (y >> g[kYShift]);
}

}  // namespace

int shiftfromint(int s) {
  if (s <= 1) return 0;
  if (s == 2) return 1;
  if (s <= 5) return 2;
  // About 11/16 of the request, rounded; the smallest power of two reaching it is taken. A request
  // of 23 wants 16 and gives shift 4, while 24 wants 17 and gives shift 5.
  int64_t want = (11 * static_cast<int64_t>(s) + 8) / 16;
  int shift = 0;
  while ((int64_t(1) << shift) < want) ++shift;
  return shift;
}

void grange_init(uint32_t** handle, grange_pointfunction point, int cellwidth, int cellheight, int width,
                 int height) {
  tm_insist(handle != nullptr && *handle == nullptr && point != nullptr);
  tm_insist(cellwidth > 0 && cellheight > 0 && width > 0 && height > 0);
  // A cell wider than the grid is cut to half the width, rounded up: width 100 with cells of 200
  // asks for 50.
  if (cellwidth > width) cellwidth = (width + 1) / 2;
  if (cellheight > height) cellheight = (height + 1) / 2;
  int xs = shiftfromint(cellwidth), ys = shiftfromint(cellheight);
  // The last valid coordinate is width - 1, so width 100 at shift 4 gives (99 >> 4) + 1 = 7
  // columns.
  int64_t columns = ((static_cast<int64_t>(width) - 1) >> xs) + 1;
  int64_t rows = ((static_cast<int64_t>(height) - 1) >> ys) + 1;
  // Room for the five header slots, the heads and 10000 nodes before the first growth.
  int64_t capacity = columns * rows + 10005;
  if (capacity * 8 > INT_MAX) environ_outofmemory("Xsheapmem");
  sheapmem_alloc(handle, static_cast<int>(capacity * 8));
  uint32_t* g = *handle;
  if (g == nullptr) return;
  g[kWidth] = static_cast<uint32_t>(width);
  g[kHeight] = static_cast<uint32_t>(height);
  g[kXShift] = static_cast<uint32_t>(xs);
  g[kYShift] = static_cast<uint32_t>(ys);
  g[kColumns] = static_cast<uint32_t>(columns);
  g[kRows] = static_cast<uint32_t>(rows);
  uint64_t bits;
  std::memcpy(&bits, &point, sizeof bits);
  g[kPointLo] = static_cast<uint32_t>(bits);
  g[kPointHi] = static_cast<uint32_t>(bits >> 32);
  g[kUsed] = static_cast<uint32_t>(columns * rows + kFirstCell);
  g[kCapacity] = static_cast<uint32_t>(capacity);
  // Every list must start as -1, because 0 would count as a slot number and a walk would run into
  // the header.
  for (int64_t c = 0; c < columns * rows; ++c) {
    item(g, kFirstCell + static_cast<int>(c)) = static_cast<int32_t>(kHeadItem);
    next(g, kFirstCell + static_cast<int>(c)) = -1;
  }
}

void grange_insert(uint32_t** handle, int it) {
  tm_insist(handle != nullptr && *handle != nullptr);
  // The head is kept as a slot number, not a pointer, so it stays good if the block moves below.
  int head = cellof(*handle, it);
  uint32_t* g = *handle;
  if (g[kUsed] == g[kCapacity]) {
    int64_t capacity = static_cast<int64_t>(g[kCapacity]) + 10000;
    if (capacity * 8 > INT_MAX) environ_outofmemory("Xsheapmem");
    if (!sheapmem_extend(handle, static_cast<int>(capacity * 8))) return;
    // Growth may move the block, so the old pointer must not be used after it.
    g = *handle;
    g[kCapacity] = static_cast<uint32_t>(capacity);
  }
  int slot = static_cast<int>(g[kUsed]++);
  item(g, slot) = it;
  // The new node takes over the old chain before the head points to it; the other order would lose
  // the chain.
  next(g, slot) = next(g, head);
  next(g, head) = slot;
}

void grange_build(uint32_t** handle, int n) {
  for (int i = 0; i < n; ++i) grange_insert(handle, i);
}

void grange_remove(uint32_t** handle, int it) {
  tm_insist(handle != nullptr && *handle != nullptr);
  uint32_t* g = *handle;
  int prev = cellof(g, it);
  // Unlinks the newest node of the item and stops; an item inserted twice stays once. The point
  // function must still give the cell used at insertion, or the node is not found. The slot is not
  // reused, and an absent item changes nothing.
  for (int s = next(g, prev); s >= 0; prev = s, s = next(g, s)) {
    if (item(g, s) == it) {
      next(g, prev) = next(g, s);
      return;
    }
  }
}

int grange_search(uint32_t** handle, int x0, int y0, int x1, int y1, int* out, int max) {
  tm_insist(handle != nullptr && *handle != nullptr && out != nullptr && max >= 1);
  uint32_t* g = *handle;
  int w = static_cast<int>(g[kWidth]), h = static_cast<int>(g[kHeight]);
  // The upper limit itself is allowed, since x1 and y1 are exclusive ends.
  auto clip = [](int v, int hi) { return v < 0 ? 0 : (v > hi ? hi : v); };
  x0 = clip(x0, w);
  x1 = clip(x1, w);
  y0 = clip(y0, h);
  y1 = clip(y1, h);
  if (x0 >= x1 || y0 >= y1) return 0;
  int xs = static_cast<int>(g[kXShift]), ys = static_cast<int>(g[kYShift]), rows = static_cast<int>(g[kRows]);
  grange_pointfunction point = pointof(g);
  int written = 0;
  for (int cx = x0 >> xs; cx <= (x1 - 1) >> xs; ++cx)
    for (int cy = y0 >> ys; cy <= (y1 - 1) >> ys; ++cy)
      for (int s = next(g, kFirstCell + cx * rows + cy); s >= 0; s = next(g, s)) {
        // This comes before the point test, so a full buffer answers max + 1 even if the next node
        // in these cells lies outside the rectangle.
        if (written == max) return max + 1;
        uint64_t p = point(item(g, s));
        int x = static_cast<int32_t>(p & 0xFFFFFFFFu), y = static_cast<int32_t>(p >> 32);
        if (x >= x0 && x < x1 && y >= y0 && y < y1) out[written++] = item(g, s);
      }
  return written;
}

void grange_destroy(uint32_t** handle) { sheapmem_free(handle); }

void grange_getlayout(uint32_t** handle, int* xshift, int* yshift, int* columns, int* rows) {
  tm_insist(handle != nullptr && *handle != nullptr);
  uint32_t* g = *handle;
  *xshift = static_cast<int>(g[kXShift]);
  *yshift = static_cast<int>(g[kYShift]);
  *columns = static_cast<int>(g[kColumns]);
  *rows = static_cast<int>(g[kRows]);
}
