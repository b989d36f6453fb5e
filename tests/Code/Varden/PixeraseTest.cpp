// Pixel erasure: exact triangles, column runs, the four actions through the
// builder table, the copy's minimum sizes and the checks.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include "Code/Varden/Bitstrea.h"
#include "Code/Varden/Findscal.h"
#include "Code/Varden/Heapmem.h"
#include "Code/Varden/Onebpp.h"
#include "Code/Varden/Pixerase.h"
#include "VardenFixture.h"

namespace {

// The shape the test builders hand out, copied into engine memory as a
// finder would.
std::vector<pixerase_colrun> g_colruns;
// The triangle half of that shape. A test fills either list before it calls into the eraser, and
// SetUp empties both.
std::vector<pixerase_triangle> g_triangles;
// The index the builder was last called with; -1 shows that it has not been called in this test.
int g_builtindex = -1;

void TestBuilder(int index, erasureshape* out) {
  g_builtindex = index;
  out->nofcolruns = static_cast<int>(g_colruns.size());
  out->noftriangles = static_cast<int>(g_triangles.size());
  // An empty list leaves its pointer untouched and its count at zero, since the eraser refuses a
  // count that has no records behind it.
  if (!g_colruns.empty()) {
    heapmem_zalloc(&out->colruns, static_cast<int>(g_colruns.size() * sizeof(pixerase_colrun)));
    std::copy(g_colruns.begin(), g_colruns.end(), out->colruns);
  }
  if (!g_triangles.empty()) {
    heapmem_zalloc(&out->triangles, static_cast<int>(g_triangles.size() * sizeof(pixerase_triangle)));
    std::copy(g_triangles.begin(), g_triangles.end(), out->triangles);
  }
}

void CountOnlyBuilder(int, erasureshape* out) { out->nofcolruns = 3; }  // no records

// Allocates its shape, then fails a check of its own.
void FailingBuilder(int, erasureshape* out) {
  heapmem_zalloc(&out->colruns, static_cast<int>(sizeof(pixerase_colrun)));
  out->nofcolruns = 1;
  tm_insist(false);
}

// The page's last row is left out because BlackPage adds it as a white one, so the size of the set
// can be compared with w * h directly.
std::set<std::pair<int, int>> BlackPixels() {
  std::set<std::pair<int, int>> out;
  for (int r = 0; r < onebpp_getheight() - 1; ++r)
    for (int c = 0; c < onebpp_getwidth(); ++c)
      if (onebpp_getpixel(r, c)) out.insert({r, c});
  return out;
}

// Rows [0, h) black and one white row below them (a page with no white
// row at all has no vertical run, which the page set-up refuses).
void BlackPage(int w, int h) {
  PageBits p(w, h + 1);
  for (int r = 0; r < h; ++r) p.hline(r, 0, w);
  // A failed ASSERT here leaves just this helper; the calling test carries on without a page.
  ASSERT_EQ(onebpp_tallowmerebmpsetup(p.data(), w, h + 1, 0), nullptr);
}

// Twice the signed area of (a, b, p) with p a pixel centre: all in halves.
int64_t Cross2(int64_t ar, int64_t ac, int64_t br, int64_t bc, int64_t pr2, int64_t pc2) {
  // Corners are doubled to match a centre that arrives as 2r + 1, which keeps the arithmetic exact
  // in integers. Callers use the sign alone, and 0 means the centre lies on the line through the
  // edge.
  return (2 * br - 2 * ar) * (pc2 - 2 * ac) - (2 * bc - 2 * ac) * (pr2 - 2 * ar);
}

// Whether the centre of pixel (r, c) lies in the closed triangle.
bool CentreInside(const pixerase_triangle& t, int r, int c) {
  int64_t pr = 2 * r + 1, pc = 2 * c + 1;
  int64_t d1 = Cross2(t.r1, t.c1, t.r2, t.c2, pr, pc);
  int64_t d2 = Cross2(t.r2, t.c2, t.r3, t.c3, pr, pc);
  int64_t d3 = Cross2(t.r3, t.c3, t.r1, t.c1, pr, pc);
  // Signs on both sides mean the centre is outside. Testing for a mix, not for one fixed sign,
  // lets the corners come in either turning order, and a zero counts for neither side, so edges
  // belong to the triangle.
  bool neg = d1 < 0 || d2 < 0 || d3 < 0, pos = d1 > 0 || d2 > 0 || d3 > 0;
  // The three values add up to a multiple of the triangle's area. With corners on one line that
  // sum is 0, so a centre off the line gets mixed signs and is rejected below; a centre on the
  // line gives three zeros and has to be checked against the extent here.
  if (d1 == 0 && d2 == 0 && d3 == 0) {
    // Corners on one line: the centres on the line between them.
    int r0 = std::min({t.r1, t.r2, t.r3}), r1 = std::max({t.r1, t.r2, t.r3});
    int c0 = std::min({t.c1, t.c2, t.c3}), c1 = std::max({t.c1, t.c2, t.c3});
    return pr > 2 * r0 && pr < 2 * r1 && pc >= 2 * c0 && pc <= 2 * c1;
  }
  return !(neg && pos);
}

}  // namespace

class PixeraseTest : public VardenTest {
 protected:
  void SetUp() override {
    VardenTest::SetUp();
    g_colruns.clear();
    g_triangles.clear();
    g_builtindex = -1;
    // The builder table outlasts a single test, so the four types are registered before each one
    // and set back to null in TearDown, which also undoes builders that a test swapped in.
    for (int type : {1, 2, 5, 6}) pixerase_setbuilder(type, TestBuilder);
    // The other lengths in these tests scale from this: p(200) = 40, p(40) = 8 and p(25) = 5.
    findscal_setdominant(20 * 1024);  // p(100) = 20
  }
  void TearDown() override {
    for (int type : {1, 2, 5, 6}) pixerase_setbuilder(type, nullptr);
    VardenTest::TearDown();
  }
};

TEST_F(PixeraseTest, TrianglesCoverThePixelsWhoseCentresLieInside) {
  BlackPage(40, 30);
  pixerase_triangle t = {10, 10, 10, 20, 20, 15};
  pixerase_eraseshape(0, nullptr, 1, &t);
  std::set<std::pair<int, int>> erased;
  for (int r = 0; r < 30; ++r)
    for (int c = 0; c < 40; ++c)
      if (!onebpp_getpixel(r, c)) erased.insert({r, c});
  for (int c = 10; c < 20; ++c) EXPECT_TRUE(erased.count({10, c})) << c;
  EXPECT_FALSE(erased.count({10, 9}));
  EXPECT_FALSE(erased.count({10, 20}));
  // The centres of row 18 lie at 18.5, where the sides stand at columns 14.25 and 15.75, so 14.5
  // and 15.5 are inside. At 19.5 the sides are at 14.75 and 15.25, with no centre between them.
  for (int c = 0; c < 40; ++c) EXPECT_EQ(erased.count({18, c}) == 1, c == 14 || c == 15) << c;
  for (int c = 0; c < 40; ++c) EXPECT_FALSE(erased.count({19, c})) << "no centre lies in row 19";

  onebpp_tidyup();
  BlackPage(40, 30);
  pixerase_triangle flat = {5, 2, 5, 30, 5, 17};
  pixerase_eraseshape(0, nullptr, 1, &flat);
  EXPECT_EQ(BlackPixels().size(), 40u * 30u) << "three corners on one row cover nothing";
}

TEST_F(PixeraseTest, RandomTrianglesMatchTheCentreTest) {
  // The fixed seed repeats the same triangles on each run with a given standard library, so a
  // failing number can be reproduced.
  std::mt19937 rng(122);
  // Corners may fall several pixels outside the 41 x 31 black area on every side, which exercises
  // clipping together with the shape itself.
  std::uniform_int_distribution<int> row(-8, 38), col(-8, 48);
  for (int i = 0; i < 300; ++i) {
    BlackPage(41, 31);
    // Braces evaluate their elements from left to right, so the order of the random draws is
    // fixed; function arguments would not promise that.
    pixerase_triangle t = {row(rng), col(rng), row(rng), col(rng), row(rng), col(rng)};
    pixerase_eraseshape(0, nullptr, 1, &t);
    for (int r = 0; r < 31; ++r)
      for (int c = 0; c < 41; ++c)
        ASSERT_EQ(onebpp_getpixel(r, c) == 0, CentreInside(t, r, c))
            << "triangle " << i << " (" << t.r1 << "," << t.c1 << ") (" << t.r2 << "," << t.c2 << ") (" << t.r3
            << "," << t.c3 << ") at " << r << "," << c;
    TidyEngineFrame();
  }
}

TEST_F(PixeraseTest, ColumnRunsPointsAndThePageEdge) {
  BlackPage(20, 10);
  // A run is a column, a first row and an end row that is left out. {3, 2, 5} clears rows 2 to 4,
  // {19, -4, 2} is cut to rows 0 and 1, column 25 lies right of the page, and {7, 8, 40} stops at
  // the bottom.
  pixerase_colrun runs[] = {{3, 2, 5}, {19, -4, 2}, {25, 0, 10}, {7, 8, 40}};
  pixerase_eraseshape(4, runs, 0, nullptr);
  pixerase_erasepoint(0, 0);
  pixerase_erasepoint(-1, 5);  // outside: nothing
  std::set<std::pair<int, int>> white;
  for (int r = 0; r < 10; ++r)
    for (int c = 0; c < 20; ++c)
      if (!onebpp_getpixel(r, c)) white.insert({r, c});
  std::set<std::pair<int, int>> expected = {{2, 3}, {3, 3}, {4, 3}, {0, 19}, {1, 19}, {8, 7}, {9, 7}, {0, 0}};
  EXPECT_EQ(white, expected);
  EXPECT_TRUE(FailsCheck([] { pixerase_eraseshape(2, nullptr, 0, nullptr); }));
  EXPECT_TRUE(FailsCheck([] { pixerase_eraseshape(0, nullptr, 1, nullptr); }));
}

TEST_F(PixeraseTest, EraseGoesThroughTheTypesBuilder) {
  BlackPage(20, 10);
  g_colruns = {{4, 0, 10}};
  // The triangle narrows from columns 10..14 at the top to a point at (4, 12). At row 2 the sides
  // are at 11.25 and 12.75, so the centre 12.5 is inside; at row 3 they are at 11.75 and 12.25, so
  // none is.
  g_triangles = {{0, 10, 0, 14, 4, 12}};
  pixerase_erase(PIXERASE_BARLINE, 17);
  EXPECT_EQ(g_builtindex, 17);
  EXPECT_EQ(onebpp_blackincol(4, 0, 10), 0);
  EXPECT_EQ(onebpp_getpixel(0, 11), 0);
  EXPECT_EQ(onebpp_getpixel(2, 12), 0);
  EXPECT_EQ(onebpp_getpixel(3, 12), 1) << "no centre of row 3 lies inside";
  EXPECT_EQ(onebpp_getpixel(0, 14), 1);
  // These numbers have no builder behind them, and each must fail its check, including the
  // negative one.
  for (int type : {0, 3, 4, 7, -1}) EXPECT_TRUE(FailsCheck([type] { pixerase_erase(type, 0); })) << type;
  pixerase_setbuilder(PIXERASE_SLUR, nullptr);
  EXPECT_TRUE(FailsCheck([] { pixerase_erase(PIXERASE_SLUR, 0); })) << "no slur finder yet";
  pixerase_setbuilder(PIXERASE_STEM, CountOnlyBuilder);
  EXPECT_TRUE(FailsCheck([] { pixerase_erase(PIXERASE_STEM, 0); })) << "a count with no records";
  pixerase_setbuilder(PIXERASE_NOTEHEAD, FailingBuilder);
  EXPECT_TRUE(FailsCheck([] { pixerase_copyerase(PIXERASE_NOTEHEAD, 0); })) << "its shape is freed (no leak)";
}

TEST_F(PixeraseTest, OverlapCountsEveryCoveredPixelInTheTotal) {
  // Byte image 4 x 3 at (left 10, top 5): marked in its middle row.
  std::vector<unsigned char> bytes = {0, 0, 0, 0, 1, 1, 0, 1, 0, 0, 0, 0};
  g_colruns = {{11, 3, 9}, {13, 6, 7}, {20, 0, 4}};  // 6 + 1 + 4 covered
  // The box ends at column 14 and row 8, both left out. Its middle row is page row 6, marked at
  // columns 10, 11 and 13. The run in column 20 lies outside the box and still counts in the
  // total. No page is set up, since the count needs just the shape and the bytes.
  pixerase_overlap o = pixerase_olapwith(PIXERASE_STEM, 3, bytes.data(), 10, 5, 14, 8);
  EXPECT_EQ(o.total, 11);
  EXPECT_EQ(o.overlap, 2);  // (6, 11) and (6, 13)
}

TEST_F(PixeraseTest, CopyEraseKeepsThePixelsAndTheMinimumSizes) {
  struct Case {
    int type;
    int column, first, end;  // one column run over a black page
    int top, left, height, width;
    bool image;
  } cases[] = {
      {PIXERASE_STEM, 5, 2, 24, 2, 5, 22, 1, true},
      {PIXERASE_STEM, 5, 2, 21, 2, 5, 19, 1, false},     // below p(100) = 20: the box alone
      {PIXERASE_BARLINE, 5, 0, 30, 0, 5, 30, 1, false},  // below p(200) = 40
      {PIXERASE_STEM, 5, -10, 25, 0, 5, 25, 1, true},    // reaching above the page: clipped to it
      {PIXERASE_STEM, 5, 10, 99, 10, 5, 50, 1, true},    // and below it
  };
  for (const Case& k : cases) {
    BlackPage(30, 60);
    g_colruns = {{k.column, k.first, k.end}};
    // Copies the shape's black pixels, then erases them. The box and the erasure happen even when
    // the shape is too small for an image, which the count further down confirms.
    shaperecord s = pixerase_copyerase(k.type, 9);
    EXPECT_EQ(s.state, k.type);
    EXPECT_EQ(s.index, 9);
    EXPECT_EQ(std::make_tuple(s.top, s.left, s.height, s.width), std::make_tuple(k.top, k.left, k.height, k.width))
        << k.first << ".." << k.end;
    EXPECT_EQ(s.image != nullptr, k.image) << k.first << ".." << k.end;
    if (s.image != nullptr) {
      // The run is solid black and one column wide, so the image has as many set bits as rows.
      EXPECT_EQ(bitstrea_count(s.image, 0, k.height), k.height);
    }
    EXPECT_EQ(onebpp_blackincol(k.column, 0, 60), 60 - k.height) << "erased";
    // The image belongs to the caller, so it is freed before the page is dropped.
    bitstrea_freeimage(&s);
    TidyEngineFrame();
  }

  // A noteheads' copy with a hole: trimmed to the black pixels, holes kept.
  PageBits p(30, 30);
  // Four rows of ten pixels give 40 black. Rows 11 and 13 stay white inside the box, so its rows
  // 10 to 15 make 6 x 10 = 60 pixels.
  for (int r : {10, 12, 14, 15}) p.hline(r, 10, 20);
  p.hline(3, 0, 30);  // outside the shape: stays
  ASSERT_EQ(onebpp_tallowmerebmpsetup(p.data(), 30, 30, 0), nullptr);
  g_colruns.clear();
  for (int c = 8; c < 22; ++c) g_colruns.push_back({c, 8, 18});
  shaperecord s = pixerase_copyerase(PIXERASE_NOTEHEAD, 2);
  EXPECT_EQ(std::make_tuple(s.top, s.left, s.height, s.width), std::make_tuple(10, 10, 6, 10));
  ASSERT_NE(s.image, nullptr) << "10 x 6 is not below p(40) x p(25) = 8 x 5";
  EXPECT_EQ(bitstrea_count(s.image, 0, 60), 40);
  // Positions are relative to the box: row 1 is page row 11, one of the white rows.
  EXPECT_EQ(bitstrea_readpixel(&s, 1, 4), 0) << "the hole stays white";
  // Just the 30 pixels of row 3 remain, because the shape starts at row 8.
  EXPECT_EQ(onebpp_blackinrect(0, 0, 30, 30), 30);
  bitstrea_freeimage(&s);
  TidyEngineFrame();

  // The same shape as a stem: 6 rows are below p(100), so the box alone.
  PageBits q(30, 30);
  for (int r : {10, 12, 14, 15}) q.hline(r, 10, 20);
  ASSERT_EQ(onebpp_tallowmerebmpsetup(q.data(), 30, 30, 0), nullptr);
  // The column runs are still those of the notehead case; the change of type alone decides that no
  // image is kept.
  s = pixerase_copyerase(PIXERASE_STEM, 2);
  EXPECT_EQ(std::make_tuple(s.top, s.left, s.height, s.width), std::make_tuple(10, 10, 6, 10));
  EXPECT_EQ(s.image, nullptr);
}

TEST_F(PixeraseTest, CopyOverWhiteGivesZerosWithTypeAndIndex) {
  PageBits p(30, 30);
  // One black pixel above a white row is the least the page set-up accepts, and it lies outside
  // both shapes.
  p.set(0, 0);
  ASSERT_EQ(onebpp_tallowmerebmpsetup(p.data(), 30, 30, 0), nullptr);
  // The first run crosses white pixels and the second lies right of the page; both leave nothing
  // to copy. Neither changes the page, so one set-up serves both passes.
  for (auto runs : {std::vector<pixerase_colrun>{{5, 5, 25}}, std::vector<pixerase_colrun>{{50, 5, 25}}}) {
    g_colruns = runs;
    shaperecord s = pixerase_copyerase(PIXERASE_SLUR, 4);
    EXPECT_EQ(std::make_tuple(s.top, s.left, s.height, s.width, s.state, s.index),
              std::make_tuple(0, 0, 0, 0, PIXERASE_SLUR, 4));
    EXPECT_EQ(s.image, nullptr);
  }
}
