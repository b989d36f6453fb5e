// geometry: projections and distances in integers.
#include "Code/Varden/Geometry.h"

#include <climits>

#include "Code/Varden/Environ.h"
#include "Code/Varden/Intmath.h"

namespace {

// Integer geometry on page pixels: products are formed in 64 bits, divided with rounding to the
// nearest whole number, and clamped to int on return. geometry_ptinrange says how far along a
// segment a point lies and geometry_disttoline how far to its side; geometry_edgesegbelongstoline
// combines both with the direction test to decide whether an edge piece belongs to a line. Nothing
// is stored between calls.
int64_t idiv64(int64_t a, int64_t b) {
  if (b < 0) {
    a = -a;
    b = -b;
  }
  // Adding half the divisor, away from zero, rounds halves outward: 5 / 2 gives 3 and -5 / 2 gives
  // -3. Callers rule out a zero divisor.
  int64_t h = b / 2;
  return (a >= 0 ? a + h : a - h) / b;
}

int clampint(int64_t v) { return v > INT_MAX ? INT_MAX : (v < INT_MIN ? INT_MIN : static_cast<int>(v)); }

}  // namespace

geometry_point geometry_midpoint(const geometry_point* p, const geometry_point* q) {
  // The sum is widened first so that it cannot overflow; an odd sum is cut toward zero, so rows 3
  // and 4 give 3.
  return {static_cast<int32_t>((static_cast<int64_t>(p->row) + q->row) / 2),
          static_cast<int32_t>((static_cast<int64_t>(p->column) + q->column) / 2)};
}

int geometry_distance(const geometry_point* p, const geometry_point* q) {
  tm_insist(p != nullptr && q != nullptr);
  return euclideandistance(p->column - q->column, p->row - q->row);
}

int geometry_ptinrange(const geometry_point* p, const geometry_segment* s) {
  tm_insist(p != nullptr && s != nullptr);
  int64_t dc = static_cast<int64_t>(s->end.column) - s->start.column;
  int64_t dr = static_cast<int64_t>(s->end.row) - s->start.row;
  int64_t len2 = dc * dc + dr * dr;
  if (len2 == 0) return INT_MAX;
  int64_t dot = (p->column - static_cast<int64_t>(s->start.column)) * dc + (p->row - static_cast<int64_t>(s->start.row)) * dr;
  // For a segment from column 0 to 100 on one row, a point at column 25 gives 2,500 x 1024 /
  // 10,000 = 256. Points beyond the ends give values below 0 or above 1024.
  return clampint(idiv64(dot * 1024, len2));
}

int geometry_disttoline(const geometry_point* p, const geometry_segment* s) {
  tm_insist(p != nullptr && s != nullptr);
  int len = geometry_distance(&s->start, &s->end);
  if (len == 0) return geometry_distance(p, &s->start);
  int64_t dc = static_cast<int64_t>(s->end.column) - s->start.column;
  int64_t dr = static_cast<int64_t>(s->end.row) - s->start.row;
  int64_t vc = static_cast<int64_t>(p->column) - s->start.column;
  int64_t vr = static_cast<int64_t>(p->row) - s->start.row;
  // The cross product over the length gives the distance. With a segment from column 0 to 100 on
  // row 0, a point on row 5 gives -500 / 100 = -5.
  return clampint(idiv64(vc * dr - vr * dc, len));
}

int geometry_sameway(const geometry_segment* a, const geometry_segment* b) {
  tm_insist(a != nullptr && b != nullptr);
  int64_t ac = static_cast<int64_t>(a->end.column) - a->start.column, ar = static_cast<int64_t>(a->end.row) - a->start.row;
  int64_t bc = static_cast<int64_t>(b->end.column) - b->start.column, br = static_cast<int64_t>(b->end.row) - b->start.row;
  // Segments at right angles, or one without length, give 0 and so count as not the same way.
  return ac * bc + ar * br > 0 ? 1 : 0;
}

int geometry_edgesegbelongstoline(const geometry_segment* e, const geometry_segment* line, int lo, int hi) {
  tm_insist(e != nullptr && line != nullptr);
  if (!geometry_sameway(e, line)) return 0;
  geometry_point mid = geometry_midpoint(&e->start, &e->end);
  int t0 = geometry_ptinrange(&e->start, line);
  int t1 = geometry_ptinrange(&e->end, line);
  int tm = geometry_ptinrange(&mid, line);
  // An edge passes if it spans the line's middle or its own midpoint lies within the line. On a
  // line from column 0 to 100, an edge from 40 to 240 passes by spanning 50; one from 60 to 240
  // does neither and is refused.
  if ((t0 > 512 || t1 < 512) && (tm < 0 || tm > 1024)) return 0;
  int d0 = geometry_disttoline(&e->start, line);
  int d1 = geometry_disttoline(&e->end, line);
  // The distances are signed, so lo and hi can describe a band on one side of the line; both ends
  // must lie in it.
  return d0 >= lo && d0 <= hi && d1 >= lo && d1 <= hi ? 1 : 0;
}

geometry_box geometry_bboxoftwoboxes(const geometry_box* a, const geometry_box* b) {
  return {imin(a->left, b->left), imin(a->top, b->top), imax(a->right, b->right), imax(a->bottom, b->bottom)};
}
