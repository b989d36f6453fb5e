// Tuplet brackets: size limits, thin columns, the line fits and the slope
// test, the hooks and the rule for two hooks, and the 200-bracket table.
#include <vector>

#include "Code/Varden/Bitstrea.h"
#include "Code/Varden/Concmpts.h"
#include "Code/Varden/Findscal.h"
#include "Code/Varden/Findtupb.h"
#include "Code/Varden/Onebpp.h"
#include "VardenFixture.h"

namespace {

// A bracket line two pixels thick descending by `slope` rows a column,
// with hooks `hook` rows long at the chosen ends, in a w-column picture.
struct Bracket {
  int w, h;
  // One byte per pixel, row after row, so pixel (r, c) is px[r * w + c] and nonzero means ink.
  std::vector<unsigned char> px;
  // The rows needed are worked out before px is allocated: the line's two rows, the hook on its
  // own side of the line, and the whole rise or fall. `stroke` is the column of an extra stroke
  // one pixel wide and `hook` rows long; a negative value leaves it out.
  Bracket(int width, int hook, bool up, bool left, bool right, double slope = 0, int stroke = -1)
      : w(width), h(0) {
    // Adding or subtracting 0.5 before the cast rounds half away from zero, just as row() does, so
    // the last column lands inside the picture. For slope -0.6 and width 400, -239.4 becomes -239.
    const int drop = int(slope * (width - 1) + (slope < 0 ? -0.5 : 0.5));
    // Row of the line's upper pixel in column 0. A rising line needs its whole rise above that:
    // with slope -0.6, width 400 and a hook of 80 down, base is 239, h is 239 + 2 + 80 = 321, and
    // the line reaches row 0 at the last column.
    const int base = (up ? hook : 0) + (drop < 0 ? -drop : 0);
    h = base + 2 + (up ? 0 : hook) + (drop > 0 ? drop : 0);
    px.assign(size_t(w) * h, 0);
    auto row = [&](int c) { return base + int(slope * c + (slope < 0 ? -0.5 : 0.5)); };
    for (int c = 0; c < w; ++c) set(row(c), c), set(row(c) + 1, c);
    // Each hook is two columns wide and starts on the pixel next to the line in its own column, so
    // it stays joined to a sloping line.
    for (int c : {0, 1}) {
      for (int k = 1; k <= hook; ++k) {
        if (left) set(up ? row(c) - k : row(c) + 1 + k, c);
        if (right) set(up ? row(w - 1 - c) - k : row(w - 1 - c) + 1 + k, w - 1 - c);
      }
    }
    if (stroke >= 0)
      for (int k = 1; k <= hook; ++k) set(up ? row(stroke) - k : row(stroke) + 1 + k, stroke);
  }
  // Pixels outside the picture are dropped, so callers need not clip.
  void set(int r, int c) {
    if (r >= 0 && r < h && c >= 0 && c < w) px[size_t(r) * w + c] = 1;
  }
  // `top` and `left` place the picture on the page. Each call allocates a new image, which the
  // caller must release with bitstrea_freeimage.
  shaperecord Shape(int top = 0, int left = 0) const {
    shaperecord s{top, left, h, w, nullptr, -1, 0};
    getmemforimage(&s);
    bitstrea_fillfrombytearray(px.data(), s.image, int64_t(w) * h);
    return s;
  }
};

class Findtupb : public VardenTest {
 protected:
  void SetUp() override {
    VardenTest::SetUp();
    findscal_setdominant(100 * 1024);  // whole-pixel percentages
  }
  void TearDown() override {
    findtupb_tidyup();
    VardenTest::TearDown();
  }
};

// With a spacing of 100 px one per cent is one pixel. The height counts the line's two rows, so a
// hook of 68 gives the 70 % case and a hook of 67 the 69 % case.
TEST_F(Findtupb, ShapesTested) {
  struct {
    const char* what;
    Bracket b;
    int found, up, left, right;
  } cases[] = {
      {"left hook up", Bracket(400, 80, true, true, false), 1, 1, 1, 0},
      {"right hook down", Bracket(400, 80, false, false, true), 1, 0, 0, 1},
      {"two hooks, 300 % wide", Bracket(300, 80, false, true, true), 1, 0, 1, 1},
      {"two hooks, 299 % wide", Bracket(299, 80, false, true, true), 0, 0, 0, 0},
      {"120 % wide", Bracket(120, 80, true, true, false), 1, 1, 1, 0},
      {"99 % wide", Bracket(99, 80, true, true, false), 0, 0, 0, 0},
      {"70 % high", Bracket(400, 68, true, true, false), 1, 1, 1, 0},
      {"69 % high", Bracket(400, 67, true, true, false), 0, 0, 0, 0},
      {"no hook, a stroke in the middle", Bracket(400, 80, true, false, false, 0, 200), 0, 0, 0, 0},
      {"rising by 0.6 a column", Bracket(400, 80, false, true, false, -0.6), 1, 0, 1, 0},
      {"falling by 0.6 a column", Bracket(400, 80, false, true, false, 0.6), 0, 0, 0, 0},
      {"falling by 0.4 a column", Bracket(400, 80, false, true, false, 0.4), 1, 0, 1, 0},
  };
  for (auto& c : cases) {
    shaperecord s = c.b.Shape(1000, 500);
    tupletbracket t{};
    const int found = findtupb_testshape(&s, &t);
    // Freed before the assertion, because a failed ASSERT leaves the test at once.
    bitstrea_freeimage(&s);
    ASSERT_EQ(found, c.found) << c.what;
    if (!found) continue;
    EXPECT_EQ(t.up, c.up) << c.what;
    EXPECT_EQ(t.lefthook, c.left) << c.what;
    EXPECT_EQ(t.righthook, c.right) << c.what;
    EXPECT_EQ(t.leftcol, 500) << c.what;
    // The right column is exclusive: a bracket 400 wide at column 500 ends at 900.
    EXPECT_EQ(t.rightcol, 500 + c.b.w) << c.what;
  }
  // The line's rows at both ends: a level bracket line under hooks up.
  Bracket level(400, 80, true, true, false);
  shaperecord s = level.Shape(1000, 500);
  tupletbracket t{};
  ASSERT_EQ(findtupb_testshape(&s, &t), 1);
  bitstrea_freeimage(&s);
  // The line fills picture rows 80 and 81 below the hook; with the top at 1000 the expected row is
  // the lower one, 1081.
  EXPECT_EQ(t.leftrow, 1081);
  EXPECT_EQ(t.rightrow, 1081);
}

TEST_F(Findtupb, OnePixelAndWholePageComponents) {
  Bracket speck(1, 0, true, false, false);
  shaperecord s = speck.Shape();
  tupletbracket t{};
  EXPECT_EQ(findtupb_testshape(&s, &t), 0);
  bitstrea_freeimage(&s);
  // The constructor only sets the size here, 1000 by 502; the next line overwrites the drawing
  // with solid ink.
  Bracket block(1000, 500, true, false, false);
  block.px.assign(block.px.size(), 1);
  s = block.Shape();
  EXPECT_EQ(findtupb_testshape(&s, &t), 0);
  bitstrea_freeimage(&s);
}

TEST_F(Findtupb, TheTableHoldsTwoHundred) {
  // At 20 px a bracket 40 wide and 18 high measures 200 % by 90 %, well inside the limits, so only
  // the table's size can turn one away.
  findscal_setdominant(20 * 1024);
  PageBits bits(640, 700);
  const Bracket b(40, 16, false, true, false);
  int drawn = 0;
  // 22 rows of 10 make 220 brackets. Steps of 30 rows and 60 columns leave 12 blank rows and 20
  // blank columns between them, so each stays a component of its own, as the count of shapes below
  // confirms.
  for (int y = 0; y < 22; ++y)
    for (int x = 0; x < 10; ++x, ++drawn)
      for (int r = 0; r < b.h; ++r)
        for (int c = 0; c < b.w; ++c)
          if (b.px[size_t(r) * b.w + c]) bits.set(10 + 30 * y + r, 10 + 60 * x + c);
  ASSERT_GT(drawn, 200);
  ASSERT_EQ(onebpp_tallowmerebmpsetup(bits.data(), bits.w, bits.h, 0), nullptr);
  concmpts_init();
  concmpts_findall(1000, 900, 1600);
  ASSERT_EQ(concmpts_nofshapes(), drawn);
  findtupb_find();
  ASSERT_EQ(findtupb_noftupletbrackets(), FINDTUPB_MAX);
  const tupletbracket last = findtupb_gettupletbracket(FINDTUPB_MAX - 1);
  EXPECT_EQ(last.lefthook, 1);
  EXPECT_EQ(last.up, 0);
  // Valid indexes end at FINDTUPB_MAX - 1, even though more brackets were drawn.
  EXPECT_TRUE(FailsCheck([] { findtupb_gettupletbracket(FINDTUPB_MAX); }));
  findtupb_tidyup();
  EXPECT_EQ(findtupb_count(), 0);
}

}  // namespace
