// pixerase: erasing accepted objects from the page image.
//
// An erasure shape is a set of filled triangles and vertical column runs.
// A triangle covers the pixels whose centres lie inside it or on its edges
// (corners are in page coordinates with pixel corners at whole numbers);
// a column run covers rows [first, end) of its column.
//
// The finders of stems (type 1), noteheads (2), slurs (5) and barlines (6)
// build the erasure shapes of their objects; each puts its builder into the
// table here (pixerase_setbuilder) when it is set up. Any other type, or a
// type with no builder, is a failed check. Shapes a builder makes are
// allocated with heapmem and freed here after use.
#ifndef TALLOWMERE_CODE_VARDEN_PIXERASE_H
#define TALLOWMERE_CODE_VARDEN_PIXERASE_H

#include <cstdint>

#include "Code/Varden/Shape.h"

struct pixerase_colrun {
  int32_t column;
  int32_t firstrow;
  int32_t endrow;  // exclusive
};

struct pixerase_triangle {
  int32_t r1, c1, r2, c2, r3, c3;
};

struct erasureshape {
  int32_t nofcolruns;
  pixerase_colrun* colruns;
  int32_t noftriangles;
  pixerase_triangle* triangles;
};

enum { PIXERASE_STEM = 1, PIXERASE_NOTEHEAD = 2, PIXERASE_SLUR = 5, PIXERASE_BARLINE = 6 };

// Fills `out` (all zero on entry) with the erasure shape of object `index`.
using pixerase_builder = void (*)(int index, erasureshape* out);
// Puts the builder of an object type into the table (null takes it out).
void pixerase_setbuilder(int type, pixerase_builder builder);

void pixerase_erasepoint(int row, int column);
// Makes white every pixel the shape covers; a non-zero count with no
// records is a failed check. Nothing outside the image changes.
void pixerase_eraseshape(int nofcolruns, const pixerase_colrun* colruns, int noftriangles,
                         const pixerase_triangle* triangles);
void pixerase_erase(int type, int index);

struct pixerase_overlap {
  int total;    // pixels covered, inside the box or not
  int overlap;  // covered pixels on non-zero bytes of the byte image
};
// The byte image covers [left, right) x [top, bottom), row after row.
pixerase_overlap pixerase_olapwith(int type, int index, const unsigned char* bytes, int left, int top, int right,
                                   int bottom);
// The black pixels under the object's erasure shape, then erased: a shape
// record trimmed to them (state = type, index = object index), its image
// freed when it is smaller than the type's minimum size; all zero with the
// type and index when nothing black lay under it. Clipped to the page.
shaperecord pixerase_copyerase(int type, int index);
void pixerase_tidyup();

#endif
