// grange: a range grid, the spatial index of items by their point.
//
// One block (plain allocator) of 32-bit words seen as slots of two words
// (item, next): five header slots, one head slot per cell, then one node
// per insertion. Cells are 2^shift wide and high; a cell's list is newest
// first. Points come from the caller's point function, x in the low and y
// in the high 32 bits, and must lie in [0, width) x [0, height).
#ifndef TALLOWMERE_CODE_VARDEN_GRANGE_H
#define TALLOWMERE_CODE_VARDEN_GRANGE_H

#include <cstdint>

using grange_pointfunction = uint64_t (*)(int item);

inline uint64_t grange_packpoint(int x, int y) {
  return static_cast<uint32_t>(x) | (static_cast<uint64_t>(static_cast<uint32_t>(y)) << 32);
}

// The cell shift for a requested cell size.
int shiftfromint(int s);

void grange_init(uint32_t** handle, grange_pointfunction point, int cellwidth, int cellheight, int width,
                 int height);
void grange_insert(uint32_t** handle, int item);
void grange_build(uint32_t** handle, int n);
void grange_remove(uint32_t** handle, int item);
// Writes the items whose points lie in [x0, x1) x [y0, y1) into out; the
// number written, or max + 1 when a further candidate was left.
int grange_search(uint32_t** handle, int x0, int y0, int x1, int y1, int* out, int max);
void grange_destroy(uint32_t** handle);
// The grid's cell shifts and cell counts (x shift, y shift, columns, rows).
void grange_getlayout(uint32_t** handle, int* xshift, int* yshift, int* columns, int* rows);

#endif
