// The fixed-size recogniser: shapes too small to stand alone, the
// closeness of atoms, the stave-position rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "Code/Varden/Bitstrea.h"
#include "Code/Varden/Findscal.h"
#include "Code/Varden/Fssatoms.h"
#include "Code/Varden/Fssrecog.h"
#include "VardenFixture.h"

class FssrecogTest : public VardenTest {};

TEST_F(FssrecogTest, TinyShapes) {
  // Spacing 20 px: below 2 px tiny, above 20 px not, else tiny under 12 px.
  findscal_setdominant(20 * 1024);
  struct Case { int height, width, ink; int tiny; } cases[] = {
      {1, 5, 5, 1},   {5, 1, 5, 1},    {21, 3, 63, 0}, {3, 21, 63, 0}, {3, 3, 9, 1},
      {4, 4, 16, 0},  {4, 4, 12, 0},   {4, 4, 11, 1},  {20, 20, 11, 1}, {2, 6, 12, 0},
  };
  for (const Case& k : cases) {
    shaperecord s = {0, 0, k.height, k.width, nullptr, -1, 0};
    getmemforimage(&s);
    bitstrea_set(s.image, 0, k.ink);
    EXPECT_EQ(shapeistoosmallforfss(&s), k.tiny) << k.height << "x" << k.width << " ink " << k.ink;
    bitstrea_freeimage(&s);
  }
}

namespace {

// An atom of ink filling rows [top, top + h) and columns [left, left + w).
int Block(int top, int left, int h, int w) {
  shaperecord s = {top, left, h, w, nullptr, -1, 0};
  getmemforimage(&s);
  bitstrea_set(s.image, 0, int64_t(h) * w);
  return fssatoms_makefromlnhbss(top, left, h, w, s.image, -1, 0, -1, FSSATOMS_COMPONENT);
}

geometry_box BoxOf(int a, int b) {
  const geometry_box x = fssatoms_getbbox(a), y = fssatoms_getbbox(b);
  return {std::min(x.left, y.left), std::min(x.top, y.top), std::max(x.right, y.right), std::max(x.bottom, y.bottom)};
}

}  // namespace

TEST_F(FssrecogTest, EightWayDistance) {
  // Spacing 20 px: grid cells of 4 px.
  findscal_setdominant(20 * 1024);
  struct Case {
    const char* what;
    int gap;  // cells between the two blocks along a row; 0: touching corners
    int rows, cols;
    int distance;
  } cases[] = {
      {"one cell", 1, 0, 0, 150},   {"two cells", 2, 0, 0, 250}, {"three cells", 3, 0, 0, 349},
      {"four cells", 4, 0, 0, 449}, {"five cells", 5, 0, 0, 551}, {"six cells", 6, 0, 0, 648},
      {"seven cells", 7, 0, 0, 102400},
  };
  for (const Case& c : cases) {
    const int a = Block(100, 100, 2, 2), b = Block(100, 100 + 4 * c.gap, 2, 2);
    EXPECT_EQ(findeightwaydistance(&a, 1, &b, 1, BoxOf(a, b)), c.distance) << c.what;
    // The measure is the same from either side.
    EXPECT_EQ(findeightwaydistance(&b, 1, &a, 1, BoxOf(a, b)), c.distance) << c.what;
    fssatoms_tidyup();
  }
  // Facing along a diagonal only: the diagonals count half.
  const int a = Block(100, 100, 2, 2), b = Block(104, 104, 2, 2);
  const int d = findeightwaydistance(&a, 1, &b, 1, BoxOf(a, b));
  EXPECT_LT(d, 250);
  EXPECT_GT(d, 0);
  // No ink of one set at all.
  EXPECT_EQ(findeightwaydistance(&a, 1, nullptr, 0, fssatoms_getbbox(a)), 102400);
  // A box wider and higher than the grid reads only the grid's cells.
  const int far = Block(400, 300, 2, 2);
  EXPECT_EQ(findeightwaydistance(&a, 1, &far, 1, BoxOf(a, far)), 102400);
  EXPECT_EQ(g_failedChecks, 0);
}
