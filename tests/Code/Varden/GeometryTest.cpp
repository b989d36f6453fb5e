// Points, segments and boxes.
#include <gtest/gtest.h>

#include <climits>

#include "Code/Varden/Geometry.h"
#include "VardenFixture.h"

class GeometryTest : public VardenTest {};

namespace {
geometry_point P(int row, int column) { return {row, column}; }
geometry_segment S(int r0, int c0, int r1, int c1) { return {{r0, c0}, {r1, c1}}; }
}  // namespace

TEST_F(GeometryTest, MidpointTruncatesTowardZeroAndDistanceRounds) {
  // The midpoint of a and b is (1.5, 2.5), cut to (1, 2). For c and d both halves are -0.5 and
  // become 0, where rounding down would give -1.
  geometry_point a = P(1, 1), b = P(2, 4), c = P(-1, -1), d = P(0, 0);
  geometry_point m = geometry_midpoint(&a, &b);
  EXPECT_EQ(m.row, 1);
  EXPECT_EQ(m.column, 2);
  m = geometry_midpoint(&c, &d);
  EXPECT_EQ(m.row, 0);
  EXPECT_EQ(m.column, 0);
  geometry_point e = P(3, 4);
  EXPECT_EQ(geometry_distance(&d, &e), 5);
  EXPECT_TRUE(FailsCheck([&] { geometry_distance(nullptr, &e); }));
}

TEST_F(GeometryTest, ProjectionAndSide) {
  geometry_segment right = S(0, 0, 0, 10);
  // `range` is the place along the segment in 1/1024 of its length, not clamped: column 20 on a
  // segment of 10 gives 2048 and column -5 gives -512. `dist` is signed; for this left-to-right
  // segment greater rows are negative.
  struct { geometry_point p; int range, dist; } cases[] = {
      {P(0, 0), 0, 0}, {P(0, 10), 1024, 0}, {P(5, 5), 512, -5}, {P(-3, 5), 512, 3}, {P(0, 20), 2048, 0},
      {P(2, -5), -512, -2},
  };
  for (auto& c : cases) {
    EXPECT_EQ(geometry_ptinrange(&c.p, &right), c.range) << c.p.row << "," << c.p.column;
    EXPECT_EQ(geometry_disttoline(&c.p, &right), c.dist) << c.p.row << "," << c.p.column;
  }
  // A segment of no length has no direction: the range is INT_MAX and the distance is that to its
  // point, here 5 from the steps 3 and 4.
  geometry_segment none = S(1, 1, 1, 1);
  geometry_point q = P(4, 5);
  EXPECT_EQ(geometry_ptinrange(&q, &none), INT_MAX);
  EXPECT_EQ(geometry_disttoline(&q, &none), 5);
  EXPECT_TRUE(FailsCheck([&] { geometry_disttoline(&q, nullptr); }));
}

TEST_F(GeometryTest, SameWayAndEdgeOnLine) {
  geometry_segment line = S(0, 0, 0, 10);
  // `lo` and `hi` bound the signed distance from the line. Row 1 gives -1 and passes, row 5 gives
  // -5 and fails although the direction agrees.
  struct { geometry_segment e; int lo, hi, sameway, belongs; } cases[] = {
      {S(1, 2, 1, 8), -2, 2, 1, 1},
      {S(1, 8, 1, 2), -2, 2, 0, 0},    // runs the other way
      {S(5, 2, 5, 8), -2, 2, 1, 0},    // too far from the line
      {S(0, 20, 0, 30), -2, 2, 1, 0},  // beyond the end
      {S(0, -4, 0, 6), -2, 2, 1, 1},   // overlaps the start
      {S(0, 0, 10, 0), -2, 2, 0, 0},   // perpendicular
  };
  for (auto& c : cases) {
    EXPECT_EQ(geometry_sameway(&c.e, &line), c.sameway);
    EXPECT_EQ(geometry_edgesegbelongstoline(&c.e, &line, c.lo, c.hi), c.belongs);
  }
  // Boxes list left, top, right, bottom; the union takes the smaller of the first two and the
  // larger of the last two.
  geometry_box a = {1, 2, 5, 6}, b = {0, 4, 3, 9};
  geometry_box u = geometry_bboxoftwoboxes(&a, &b);
  EXPECT_EQ(u.left, 0);
  EXPECT_EQ(u.top, 2);
  EXPECT_EQ(u.right, 5);
  EXPECT_EQ(u.bottom, 9);
}
