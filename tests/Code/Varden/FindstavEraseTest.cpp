// Erasing the stave lines from staves put straight into the model table:
// bare lines go, the symbols crossing them stay.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "Code/Varden/Findstav.h"
#include "Code/Varden/Onebpp.h"
#include "VardenFixture.h"

namespace {

struct Stave {
  int top, spacing, thickness, left, right;
};

// Draws a flat five-line stave: line k covers rows [top + k spacing, ... +
// thickness) and its centre is the middle of those rows.
void DrawStave(PageBits* p, const Stave& s) {
  for (int k = 0; k < 5; ++k)
    for (int t = 0; t < s.thickness; ++t)
      p->hline(s.top + k * s.spacing + t, std::max(s.left, 0), std::min(s.right, p->w));
}

void ModelStave(const Stave& s, int edgedev = 300) {
  stavelinemodel* m = newstavelinemodel();
  m->noflines = 5;
  m->spacing = s.spacing * 1024;
  m->thickness = s.thickness * 1024;
  m->edgestddev = edgedev;
  m->left = s.left;
  m->right = s.right;
  for (int k = 0; k < 5; ++k)
    for (int c = std::max(s.left, 0); c < std::min(s.right, onebpp_getwidth()); ++c)
      m->rposns[k][c] = (s.top + k * s.spacing) * 1024 + s.thickness * 512;
  keepnewstavelinemodel();
}

int Black(int r0, int c0, int r1, int c1) { return onebpp_blackinrect(r0, c0, r1, c1); }

}  // namespace

class FindstavEraseTest : public VardenTest {};

TEST_F(FindstavEraseTest, BareLinesGoCompletely) {
  struct Case { Stave s; int pagethickness; } cases[] = {
      {{40, 20, 2, 10, 290}, 2048},
      {{40, 12, 1, 10, 290}, 1024},
      {{40, 30, 4, 10, 290}, 4096},
      {{40, 20, 2, 10, 290}, 0},     // thickness unknown: taken as one pixel
      {{0, 20, 2, 0, 300}, 2048},    // the top line on row 0, the ends on the page's edges
      {{2, 18, 3, -5, 305}, 3072},   // bands and ends beyond the page
  };
  for (const Case& k : cases) {
    PageBits p(300, 200);
    DrawStave(&p, k.s);
    p.set(190, 5);  // ink elsewhere stays
    ASSERT_EQ(onebpp_tallowmerebmpsetup(p.data(), p.w, p.h, 0), nullptr);
    ModelStave(k.s);
    stafflinethickness = k.pagethickness;
    findstav_erasestaves();
    EXPECT_EQ(Black(0, 0, 200, 300), 1) << "spacing " << k.s.spacing << " thickness " << k.s.thickness;
    TidyEngineFrame();
    findstav_tidyup();
  }
}

TEST_F(FindstavEraseTest, SymbolsCrossingTheLinesStay) {
  const Stave s = {40, 20, 2, 10, 290};
  PageBits p(300, 200);
  DrawStave(&p, s);
  for (int c = 100; c < 103; ++c) p.vline(c, 30, 115);  // a stem through every line
  for (int r = 74; r < 88; ++r) p.hline(r, 150, 166);    // a filled notehead on the middle line
  ASSERT_EQ(onebpp_tallowmerebmpsetup(p.data(), p.w, p.h, 0), nullptr);
  ModelStave(s);
  stafflinethickness = 2048;

  // Stem pixels on a line: long strokes up and down, a score well above the
  // keeping mean of 16 (about 26 for strokes five or more pixels wide).
  int n = (3 * 300 / 2 + s.spacing * 1024 / 8 + 512) >> 10;
  EXPECT_GE(findstav_painteraseforpixel(s.top, 101, n, s.top + 1), 22);
  EXPECT_GE(findstav_painteraseforpixel(s.top + 1, 101, n, s.top + 1), 20);
  EXPECT_GE(findstav_painteraseforpixel(s.top + 2 * s.spacing, 158, n, s.top + 2 * s.spacing + 1), 26)
      << "inside the notehead";
  EXPECT_LE(findstav_painteraseforpixel(s.top, 50, n, s.top + 1), 8) << "a bare line pixel";

  findstav_erasestaves();
  EXPECT_EQ(Black(30, 100, 115, 103), 3 * 85) << "the stem is whole";
  EXPECT_EQ(Black(74, 150, 88, 166), 14 * 16) << "the notehead is whole";
  // The lines themselves are gone away from the symbols.
  for (int k = 0; k < 5; ++k) {
    int r = s.top + k * s.spacing;
    EXPECT_EQ(Black(r, 10, r + 2, 95), 0) << "line " << k;
    EXPECT_EQ(Black(r, 108, r + 2, 145), 0) << "line " << k;
    EXPECT_EQ(Black(r, 172, r + 2, 290), 0) << "line " << k;
  }
  findstav_tidyup();
}

TEST_F(FindstavEraseTest, NoStavesNothingErased) {
  PageBits p(100, 60);
  p.hline(30, 0, 100);
  ASSERT_EQ(onebpp_tallowmerebmpsetup(p.data(), p.w, p.h, 0), nullptr);
  findstav_erasestaves();
  EXPECT_EQ(Black(0, 0, 60, 100), 100);
}
