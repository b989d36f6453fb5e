// Hairpins: the size limits, the run total, the direction, the open end
// and the hits on the two lines, on drawn wedges.
#include <cmath>
#include <vector>

#include "Code/Varden/Bitstrea.h"
#include "Code/Varden/Concmpts.h"
#include "Code/Varden/Findhpin.h"
#include "Code/Varden/Findscal.h"
#include "Code/Varden/Onebpp.h"
#include "VardenFixture.h"

namespace {

constexpr int kSpace = 100;  // whole-pixel percentages

// A picture of h rows by w columns, 1 black.
struct Picture {
  int w, h;
  std::vector<unsigned char> px;
  Picture(int width, int height) : w(width), h(height), px(size_t(width) * height) {}
  void set(int r, int c) {
    if (r >= 0 && r < h && c >= 0 && c < w) px[size_t(r) * w + c] = 1;
  }
  // A line two pixels thick from (r0, c0) to (r1, c1).
  void line(double r0, int c0, double r1, int c1) {
    for (int c = c0; c <= c1; ++c) {
      const double r = c1 == c0 ? r0 : r0 + (r1 - r0) * (c - c0) / (c1 - c0);
      const double next = c1 == c0 ? r0 : r0 + (r1 - r0) * (c + 1 - c0) / (c1 - c0);
      for (int y = int(std::floor(std::min(r, next))); y <= int(std::floor(std::max(r, next))) + 1; ++y) set(y, c);
    }
  }
  // The two lines of a wedge whose open end is `open` rows apart.
  static Picture Wedge(int w, int h, bool cres, int open = -1) {
    Picture p(w, h);
    const double mid = (h - 2) / 2.0, half = (open < 0 ? h - 2 : open) / 2.0;
    if (cres) {
      p.line(mid, 0, mid - half, w - 1);
      p.line(mid, 0, mid + half, w - 1);
    } else {
      p.line(mid - half, 0, mid, w - 1);
      p.line(mid + half, 0, mid, w - 1);
    }
    return p;
  }
  shaperecord Shape(int top = 0, int left = 0) const {
    shaperecord s{top, left, h, w, nullptr, -1, 0};
    getmemforimage(&s);
    bitstrea_fillfrombytearray(px.data(), s.image, int64_t(w) * h);
    return s;
  }
};

class Findhpin : public VardenTest {
 protected:
  void SetUp() override {
    VardenTest::SetUp();
    findscal_setdominant(kSpace * 1024);
  }
  void TearDown() override {
    findhpin_tidyup();
    VardenTest::TearDown();
  }
  static int Test(const Picture& p) {
    shaperecord s = p.Shape();
    int t = findhpin_testshape(&s);
    bitstrea_freeimage(&s);
    return t;
  }
};

TEST_F(Findhpin, ShapesTested) {
  Picture stripes(600, 120);
  for (int r = 0; r < 120; r += 4) stripes.line(r, 0, r, 599);
  Picture narrow = Picture::Wedge(600, 120, true, 50);
  narrow.line(10, 300, 60, 300);  // a tick making the box taller than the open end
  Picture barline = Picture::Wedge(600, 120, true);
  for (int c = 590; c < 594; ++c) barline.line(0, c, 0, c);
  Picture tall(600, 320);
  tall.px = Picture::Wedge(600, 120, true).px;
  tall.px.resize(size_t(600) * 320);
  tall.line(119, 595, 319, 595);  // touching a barline running on below
  struct {
    const char* what;
    Picture p;
    int answer;
  } cases[] = {
      {"crescendo", Picture::Wedge(800, 150, true), 1},
      {"diminuendo", Picture::Wedge(800, 150, false), -1},
      {"100 % high, 500 % wide", Picture::Wedge(500, 100, true), 1},
      {"99 % high", Picture::Wedge(500, 99, true), 0},
      {"499 % wide", Picture::Wedge(499, 100, true), 0},
      {"300 % high", Picture::Wedge(900, 300, false), -1},
      {"301 % high", Picture::Wedge(900, 301, false), 0},
      {"text-like: many runs a column", stripes, 0},
      {"open end under three quarters of the height", narrow, 0},
      {"touching a short barline", barline, 1},
      {"touching a barline over the height limit", tall, 0},
  };
  for (auto& c : cases) EXPECT_EQ(Test(c.p), c.answer) << c.what;
}

TEST_F(Findhpin, ComponentsOfAPageKeepTheirBoxes) {
  // A crescendo, its mirror image, a dashed wedge, a one-pixel speck.
  PageBits bits(2000, 600);
  const Picture cres = Picture::Wedge(800, 150, true), dim = Picture::Wedge(800, 150, false);
  auto paste = [&](const Picture& p, int top, int left, int dash) {
    for (int r = 0; r < p.h; ++r)
      for (int c = 0; c < p.w; ++c)
        if (p.px[size_t(r) * p.w + c] && (dash == 0 || (c / dash) % 2 == 0)) bits.set(top + r, left + c);
  };
  paste(cres, 50, 100, 0);
  paste(dim, 50, 1100, 0);
  paste(cres, 350, 100, 40);
  bits.set(400, 1500);
  ASSERT_EQ(onebpp_tallowmerebmpsetup(bits.data(), bits.w, bits.h, 0), nullptr);
  concmpts_init();
  concmpts_findall(5000, 500, 500);
  findhpin_find();
  ASSERT_EQ(findhpin_nofhpins(), 2);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(findhpin_gettop(i), 50);
    EXPECT_EQ(findhpin_getbottom(i), 200);
    EXPECT_EQ(findhpin_getright(i) - findhpin_getleft(i), 800);
    EXPECT_EQ(findhpin_getiscres(i), findhpin_getleft(i) == 100 ? 1 : 0);
  }
  findhpin_find();  // again: the list starts afresh
  EXPECT_EQ(findhpin_count(), 2);
  EXPECT_TRUE(FailsCheck([] { findhpin_gettop(2); }));
  EXPECT_TRUE(FailsCheck([] { findhpin_getiscres(-1); }));
}

TEST_F(Findhpin, OnePixelAndWholePageComponents) {
  Picture speck(1, 1);
  speck.set(0, 0);
  EXPECT_EQ(Test(speck), 0);
  Picture page(1000, 200);
  page.px.assign(page.px.size(), 1);
  EXPECT_EQ(Test(page), 0);
}

}  // namespace
