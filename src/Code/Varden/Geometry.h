// geometry: points (row, column), segments and boxes in page pixels.
//
// geometry_ptinrange: where p projects onto s, in 1/1024 of its length (0 at
// its start, 1024 at its end; INT_MAX for a segment of no length).
// geometry_disttoline: signed perpendicular distance in pixels; a point below
// a segment that runs to the right (rows grow downward) is negative; for a
// segment of no length, the unsigned distance to its start.
// The operations other than the box and the midpoint are failed checks for
// a null point or segment.
#ifndef TALLOWMERE_CODE_VARDEN_GEOMETRY_H
#define TALLOWMERE_CODE_VARDEN_GEOMETRY_H

#include <cstdint>

struct geometry_point {
  int32_t row;
  int32_t column;
};
struct geometry_segment {
  geometry_point start;
  geometry_point end;
};
struct geometry_box {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
};

geometry_point geometry_midpoint(const geometry_point* p, const geometry_point* q);
int geometry_distance(const geometry_point* p, const geometry_point* q);
int geometry_ptinrange(const geometry_point* p, const geometry_segment* s);
int geometry_disttoline(const geometry_point* p, const geometry_segment* s);
int geometry_sameway(const geometry_segment* a, const geometry_segment* b);
int geometry_edgesegbelongstoline(const geometry_segment* e, const geometry_segment* line, int lo, int hi);
geometry_box geometry_bboxoftwoboxes(const geometry_box* a, const geometry_box* b);

#endif
