// The fixed-size recogniser's test of shapes too small to stand alone.
#include <gtest/gtest.h>

#include <vector>

#include "Code/Varden/Bitstrea.h"
#include "Code/Varden/Findscal.h"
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
