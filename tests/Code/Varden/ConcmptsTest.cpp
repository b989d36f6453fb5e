// Connected shapes: the trace against a plain 8-connected labeller, the
// limits, folding tiny shapes, splitting touching sharps and the checks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "Code/Varden/Bitstrea.h"
#include "Code/Varden/Concmpts.h"
#include "Code/Varden/Findscal.h"
#include "Code/Varden/Findstav.h"
#include "Code/Varden/Onebpp.h"
#include "VardenFixture.h"
#include "pagegen/lib/Erasure.h"
#include "pagegen/lib/StavePage.h"

namespace {

// A labelled component: its box and its pixels (row, column).
struct Component {
  int top, left, height, width, runs;
  std::set<std::pair<int, int>> pixels;
};

// Plain breadth-first 8-connected labelling of a grid of 0/1.
std::vector<Component> Label(const std::vector<std::vector<int>>& g) {
  int h = static_cast<int>(g.size()), w = static_cast<int>(g[0].size());
  std::vector<std::vector<int>> seen(h, std::vector<int>(w, 0));
  std::vector<Component> out;
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) {
      if (!g[r][c] || seen[r][c]) continue;
      Component k;
      std::vector<std::pair<int, int>> todo = {{r, c}};
      seen[r][c] = 1;
      int r0 = r, r1 = r, c0 = c, c1 = c;
      while (!todo.empty()) {
        auto [y, x] = todo.back();
        todo.pop_back();
        k.pixels.insert({y, x});
        r0 = std::min(r0, y), r1 = std::max(r1, y), c0 = std::min(c0, x), c1 = std::max(c1, x);
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            int yy = y + dy, xx = x + dx;
            if (yy < 0 || yy >= h || xx < 0 || xx >= w || !g[yy][xx] || seen[yy][xx]) continue;
            seen[yy][xx] = 1;
            todo.push_back({yy, xx});
          }
      }
      k.top = r0, k.left = c0, k.height = r1 - r0 + 1, k.width = c1 - c0 + 1;
      k.runs = 0;
      for (auto [y, x] : k.pixels)
        if (!k.pixels.count({y, x - 1})) ++k.runs;
      out.push_back(k);
    }
  return out;
}

const char* SetUpPage(const std::vector<std::vector<int>>& g) {
  int h = static_cast<int>(g.size()), w = static_cast<int>(g[0].size());
  PageBits p(w, h);
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c)
      if (g[r][c]) p.set(r, c);
  return onebpp_tallowmerebmpsetup(p.data(), w, h, 0);
}

std::vector<std::vector<int>> Grid(const std::vector<std::string>& rows) {
  std::vector<std::vector<int>> g;
  for (const auto& s : rows) {
    g.emplace_back();
    for (char ch : s) g.back().push_back(ch == '#');
  }
  return g;
}

// The shapes found, as (top, left, height, width) -> pixels on the page.
std::map<std::tuple<int, int, int, int>, std::set<std::pair<int, int>>> Found() {
  std::map<std::tuple<int, int, int, int>, std::set<std::pair<int, int>>> out;
  for (int i = 0; i < concmpts_nofshapes(); ++i) {
    shaperecord s = concmpts_getshape(i);
    std::set<std::pair<int, int>> px;
    for (int r = 0; r < s.height; ++r)
      for (int c = 0; c < s.width; ++c)
        if (bitstrea_readpixel(&s, r, c)) px.insert({s.top + r, s.left + c});
    out[{s.top, s.left, s.height, s.width}] = px;
  }
  return out;
}

// A five-line stave put straight into the table: flat lines from `top`
// every `spacing` pixels, across [left, right).
void FlatStave(int top, int spacing, int left, int right) {
  stavelinemodel* m = newstavelinemodel();
  m->noflines = 5;
  m->spacing = spacing * 1024;
  m->thickness = 2048;
  m->left = left;
  m->right = right;
  for (int k = 0; k < 5; ++k)
    for (int c = 0; c < onebpp_getwidth(); ++c) m->rposns[k][c] = (top + k * spacing) * 1024;
  keepnewstavelinemodel();
}

}  // namespace

class ConcmptsTest : public VardenTest {
 protected:
  void TearDown() override {
    concmpts_tidyup();
    findstav_tidyup();
    VardenTest::TearDown();
  }
};

TEST_F(ConcmptsTest, MatchesAPlainLabellerOnRandomPages) {
  std::mt19937 rng(24);
  struct Case { int w, h; double density; int maxw, maxh, maxruns; } cases[] = {
      {37, 23, 0.30, 1000, 900, 1600}, {64, 40, 0.45, 1000, 900, 1600}, {95, 61, 0.55, 1000, 900, 1600},
      {130, 70, 0.40, 12, 9, 20},      {33, 33, 0.60, 5000, 500, 500},  {200, 50, 0.15, 1000, 900, 1600}};
  for (const Case& k : cases)
    for (int rep = 0; rep < 4; ++rep) {
      std::vector<std::vector<int>> g(k.h, std::vector<int>(k.w, 0));
      std::bernoulli_distribution ink(k.density);
      for (auto& row : g)
        for (auto& v : row) v = ink(rng) ? 1 : 0;
      ASSERT_EQ(SetUpPage(g), nullptr);
      concmpts_init();
      concmpts_findall(k.maxw, k.maxh, k.maxruns);

      std::map<std::tuple<int, int, int, int>, std::set<std::pair<int, int>>> expected;
      std::set<std::pair<int, int>> left;  // ink the scan never seeds from
      for (const Component& c : Label(g)) {
        bool edgeonly = c.height == 1 && (c.top == 0 || c.top == k.h - 1);
        if (edgeonly) {
          left.insert(c.pixels.begin(), c.pixels.end());
          continue;
        }
        if (c.width <= k.maxw && c.height <= k.maxh && c.runs < k.maxruns)
          expected[{c.top, c.left, c.height, c.width}] = c.pixels;
      }
      EXPECT_EQ(Found(), expected) << k.w << "x" << k.h << " density " << k.density << " rep " << rep;
      std::set<std::pair<int, int>> remaining;
      for (int r = 0; r < k.h; ++r)
        for (int c = 0; c < k.w; ++c)
          if (onebpp_getpixel(r, c)) remaining.insert({r, c});
      EXPECT_EQ(remaining, left) << "every traced shape is erased from the page";

      // Sorted by top, then left; indexes are the positions when made.
      for (int i = 1; i < concmpts_nofshapes(); ++i) {
        shaperecord a = concmpts_getshape(i - 1), b = concmpts_getshape(i);
        EXPECT_TRUE(a.top < b.top || (a.top == b.top && a.left <= b.left));
        EXPECT_EQ(b.state, -1);
      }
      concmpts_tidyup();
      TidyEngineFrame();
    }
}

TEST_F(ConcmptsTest, MatchesAPlainLabellerOnGeneratedPages) {
  // The symbols of a stave page alone (as after the lines are erased), and
  // the whole page with a little noise, in the symbol search's limits.
  for (int layer = 0; layer < 2; ++layer) {
    pagegen::StaveOptions o;
    o.seed = 121 + layer;
    o.staves = 2;
    o.spacing = 14;
    o.thickness = 2;
    o.symbols = true;
    o.noise = layer == 1 ? 0.002 : 0;
    o.width = 700;
    o.height = 500;
    pagegen::StavePage page = pagegen::MakeStavePage(o);
    const pagegen::Bitmap& b = layer == 0 ? page.symbols : page.page;
    std::vector<std::vector<int>> g(b.height, std::vector<int>(b.width, 0));
    for (int r = 0; r < b.height; ++r)
      for (int c = 0; c < b.width; ++c) g[r][c] = b.get(r, c);
    ASSERT_EQ(SetUpPage(g), nullptr);
    concmpts_init();
    concmpts_findall(1000, 900, 1600);
    std::map<std::tuple<int, int, int, int>, std::set<std::pair<int, int>>> expected;
    int all = 0;
    for (const Component& c : Label(g)) {
      ++all;
      bool edgeonly = c.height == 1 && (c.top == 0 || c.top == b.height - 1);
      if (!edgeonly && c.width <= 1000 && c.height <= 900 && c.runs < 1600)
        expected[{c.top, c.left, c.height, c.width}] = c.pixels;
    }
    EXPECT_EQ(all, pagegen::CountComponents8(b)) << "the generator's own count agrees";
    EXPECT_GT(expected.size(), 20u);
    EXPECT_EQ(Found(), expected) << (layer == 0 ? "symbols" : "page");
    TidyEngineFrame();
  }
}

TEST_F(ConcmptsTest, ConnectivityAndLimits) {
  struct Case {
    std::vector<std::string> page;
    int maxw, maxh, maxruns;
    int shapes, toobig;
  } cases[] = {
      {{"......", ".#....", "..#...", "......"}, 1000, 900, 1600, 1, 0},   // corner to corner: one shape
      {{"......", ".#.#..", "......", "......"}, 1000, 900, 1600, 2, 0},   // one white pixel between: two
      {{"......", ".#....", "...#..", "......"}, 1000, 900, 1600, 2, 0},   // a knight's move apart: two
      {{"......", ".####.", ".#..#.", "......"}, 3, 900, 1600, 0, 1},      // four wide, limit three
      {{"......", ".#.#..", ".#.#..", ".###..", "......"}, 1000, 2, 1600, 0, 1},  // three high, limit two
      {{"......", ".#.#..", ".###..", "......"}, 1000, 900, 3, 0, 1},      // three runs reach the limit
      {{"......", ".#.#..", ".###..", "......"}, 1000, 900, 4, 1, 0},
  };
  for (const Case& k : cases) {
    ASSERT_EQ(SetUpPage(Grid(k.page)), nullptr);
    concmpts_init();
    concmpts_findall(k.maxw, k.maxh, k.maxruns);
    EXPECT_EQ(concmpts_nofshapes(), k.shapes) << k.page[1];
    EXPECT_EQ(concmpts_noftoobig(), k.toobig) << k.page[1];
    EXPECT_EQ(onebpp_blackinrect(0, 0, onebpp_getheight(), onebpp_getwidth()), 0) << "over-limit shapes are erased too";
    concmpts_tidyup();
    TidyEngineFrame();
  }
}

TEST_F(ConcmptsTest, AShapeOneRowTooHighIsErasedNotKept) {
  PageBits p(20, 905);
  p.vline(5, 2, 903);  // 901 rows
  p.vline(10, 2, 902);  // 900 rows
  ASSERT_EQ(onebpp_tallowmerebmpsetup(p.data(), p.w, p.h, 0), nullptr);
  concmpts_init();
  concmpts_findall(1000, 900, 1600);
  ASSERT_EQ(concmpts_nofshapes(), 1);
  EXPECT_EQ(concmpts_getshape(0).height, 900);
  EXPECT_EQ(concmpts_noftoobig(), 1);
  EXPECT_EQ(onebpp_blackincol(5, 0, 905), 0);
}

TEST_F(ConcmptsTest, AShapeOfMoreRunsThanTheQueueHoldsIsErased) {
  // A checkerboard is one 8-connected shape of 16,000 runs.
  PageBits p(322, 202);
  for (int r = 1; r < 201; ++r)
    for (int c = 1 + (r & 1); c < 321; c += 2) p.set(r, c);
  ASSERT_EQ(onebpp_tallowmerebmpsetup(p.data(), p.w, p.h, 0), nullptr);
  concmpts_init();
  concmpts_findall(1000, 900, 1600);
  EXPECT_EQ(onebpp_blackinrect(0, 0, p.h, p.w), 0);
  EXPECT_GE(concmpts_noftoobig(), 1);
}

TEST_F(ConcmptsTest, InkOnTheBorderRowsIsTracedWhole) {
  // A page black but for its last row (an all-black page has no vertical
  // run and is refused at set-up), and a stroke from row 0 to the last row:
  // the trace reads rows outside the image as white instead of stopping.
  PageBits black(40, 8);
  for (int r = 0; r < 7; ++r) black.hline(r, 0, 40);
  ASSERT_EQ(onebpp_tallowmerebmpsetup(black.data(), black.w, black.h, 0), nullptr);
  concmpts_init();
  concmpts_findall(1000, 900, 1600);
  ASSERT_EQ(concmpts_nofshapes(), 1);
  shaperecord s = concmpts_getshape(0);
  EXPECT_EQ(std::make_tuple(s.top, s.left, s.height, s.width), std::make_tuple(0, 0, 7, 40));
  EXPECT_EQ(bitstrea_count(s.image, 0, 280), 280);
  geometry_box b = concmpts_getbbox(0);
  EXPECT_EQ(std::make_tuple(b.left, b.top, b.right, b.bottom), std::make_tuple(0, 0, 40, 7));
  concmpts_tidyup();
  TidyEngineFrame();

  PageBits edge(33, 6);
  edge.vline(32, 0, 6);
  edge.set(0, 0);  // lies in row 0 only: never seeded
  ASSERT_EQ(onebpp_tallowmerebmpsetup(edge.data(), edge.w, edge.h, 0), nullptr);
  concmpts_init();
  concmpts_findall(1000, 900, 1600);
  ASSERT_EQ(concmpts_nofshapes(), 1);
  EXPECT_EQ(concmpts_getshape(0).height, 6);
  EXPECT_EQ(onebpp_getpixel(0, 0), 1);
}

TEST_F(ConcmptsTest, FailedChecksUnwindCleanly) {
  PageBits p(10, 10);
  p.vline(4, 2, 6);
  ASSERT_EQ(onebpp_tallowmerebmpsetup(p.data(), p.w, p.h, 0), nullptr);
  EXPECT_TRUE(FailsCheck([] { concmpts_findall(1000, 900, 1600); })) << "no array yet";
  concmpts_init();
  EXPECT_TRUE(FailsCheck([] { concmpts_init(); }));
  EXPECT_TRUE(FailsCheck([] { concmpts_findall(1000, 900, 2001); }));
  concmpts_findall(1000, 900, 2000);
  ASSERT_EQ(concmpts_nofshapes(), 1);
  EXPECT_TRUE(FailsCheck([] { concmpts_getshape(1); }));
  EXPECT_TRUE(FailsCheck([] { concmpts_getbbox(-1); }));
  EXPECT_TRUE(FailsCheck([] { concmpts_mergetinyinside(nullptr); }));
}

TEST_F(ConcmptsTest, WeedingAndHandingOverTheImages) {
  PageBits p(60, 20);
  p.vline(5, 2, 10);
  p.hline(15, 20, 30);
  p.vline(40, 3, 18);
  ASSERT_EQ(onebpp_tallowmerebmpsetup(p.data(), p.w, p.h, 0), nullptr);
  concmpts_init();
  concmpts_findall(1000, 900, 1600);
  ASSERT_EQ(concmpts_nofshapes(), 3);
  concmpts_weedshapes([](const shaperecord* s) { return s->height > 1 ? 1 : 0; });
  ASSERT_EQ(concmpts_nofshapes(), 2);
  EXPECT_EQ(concmpts_getshape(0).left, 5);
  EXPECT_EQ(concmpts_getshape(1).left, 40);
  std::vector<shaperecord> taken = {concmpts_getshape(0), concmpts_getshape(1)};
  concmpts_killarrayleavingimages();
  EXPECT_EQ(concmpts_nofshapes(), 0);
  EXPECT_EQ(bitstrea_count(taken[1].image, 0, 15), 15) << "the images outlive the array";
  for (auto& s : taken) bitstrea_freeimage(&s);
  EXPECT_EQ(concmpts_init(), 1) << "a new array after the hand-over";
}

TEST_F(ConcmptsTest, FoldingTinyShapes) {
  // Spacing 10 px: candidates start up to 50 columns left and 90 rows above.
  findscal_setdominant(10 * 1024);
  struct Case {
    int bigtop, bigleft, bigh, bigw;
    int dottop, dotleft;
    bool folded;
  } cases[] = {
      {10, 10, 120, 40, 50, 30, true},    // inside, 40 rows below the big shape's top
      {10, 10, 120, 40, 100, 30, true},   // 90 rows below
      {10, 10, 120, 40, 101, 30, false},  // inside the box but 91 rows below its top
      {10, 30, 120, 40, 50, 30, false},   // the big shape starts in the dot's own column
      {10, 10, 30, 40, 50, 30, false},    // below the box
  };
  for (const Case& k : cases) {
    PageBits p(100, 160);
    // A frame open on the left, so the dot inside does not touch it.
    p.hline(k.bigtop, k.bigleft, k.bigleft + k.bigw);
    p.hline(k.bigtop + k.bigh - 1, k.bigleft, k.bigleft + k.bigw);
    p.vline(k.bigleft + k.bigw - 1, k.bigtop, k.bigtop + k.bigh);
    p.set(k.dottop, k.dotleft);
    p.set(k.dottop + 1, k.dotleft);
    ASSERT_EQ(onebpp_tallowmerebmpsetup(p.data(), p.w, p.h, 0), nullptr);
    concmpts_init();
    concmpts_findall(1000, 900, 1600);
    ASSERT_EQ(concmpts_nofshapes(), 2);
    int folded = concmpts_mergetinyinside([](const shaperecord* s) { return s->height * s->width <= 2 ? 1 : 0; });
    EXPECT_EQ(folded, k.folded ? 1 : 0) << k.dottop << "," << k.bigleft;
    ASSERT_EQ(concmpts_nofshapes(), 1) << "the tiny shape is deleted either way";
    shaperecord s = concmpts_getshape(0);
    int ink = static_cast<int>(bitstrea_count(s.image, 0, int64_t(s.height) * s.width));
    int frame = 2 * k.bigw + k.bigh - 2;
    EXPECT_EQ(ink, frame + (k.folded ? 2 : 0));
    concmpts_tidyup();
    TidyEngineFrame();
  }
}

namespace {

// Touching sharps: slice i is width wide (a spacing unless given) and
// holds, in every column, a run 3 spacings high centred on its pitch row,
// falling a quarter pixel per column so that the column means slope as a
// sharp's do.
void DrawSharps(PageBits* p, int stavetop, int spacing, int left, const std::vector<int>& pitches, int width = 0) {
  if (width == 0) width = spacing;
  for (size_t i = 0; i < pitches.size(); ++i) {
    double centre = stavetop + (pitches[i] + 4) * spacing / 2.0;
    for (int c = 0; c < width; ++c) {
      int column = left + static_cast<int>(i) * width + c;
      double mid = centre + (width / 2.0 - 0.5 - c) * 0.25;
      int r0 = static_cast<int>(std::lround(mid - 1.5 * spacing));
      int r1 = static_cast<int>(std::lround(mid + 1.5 * spacing));
      p->vline(column, r0, r1 + 1);
    }
  }
}

}  // namespace

TEST_F(ConcmptsTest, SplittingTouchingKeySignatureSharps) {
  struct Case {
    std::vector<int> pitches;
    int parts;
    int width = 16;  // of each sharp
  } cases[] = {
      {{-4, -1, -5}, 3},
      {{-4, -1, -2}, 1},  // -1 to -2 is neither +3 nor -4
      {{-4, -1}, 2},
      {{-4, -1, -5, -2}, 4},
      // Sharps a little narrower than the spacing, as a 200-dpi scan draws
      // them: the touching pair is less than two spacings wide.
      {{-5, -2}, 2, 15},
  };
  const int spacing = 16, stavetop = 100, left = 60;
  for (const Case& k : cases) {
    // The page after its stave lines were erased: the sharps alone.
    PageBits q(400, 260);
    DrawSharps(&q, stavetop, spacing, left, k.pitches, k.width);
    ASSERT_EQ(onebpp_tallowmerebmpsetup(q.data(), q.w, q.h, 0), nullptr);
    FlatStave(stavetop, spacing, 10, 390);
    concmpts_init();
    concmpts_findall(1000, 900, 1600);
    ASSERT_EQ(concmpts_nofshapes(), 1);
    int total = static_cast<int>(bitstrea_count(concmpts_getshape(0).image, 0,
                                               int64_t(concmpts_getshape(0).height) * concmpts_getshape(0).width));
    int split = concmpts_separatesharpksigs();
    EXPECT_EQ(concmpts_nofshapes(), k.parts) << k.pitches.size() << " sharps";
    EXPECT_EQ(split, k.parts > 1 ? 1 : 0);
    if (k.parts > 1) {
      int kept = 0;
      std::vector<shaperecord> parts;
      for (int i = 0; i < concmpts_nofshapes(); ++i) parts.push_back(concmpts_getshape(i));
      std::sort(parts.begin(), parts.end(), [](const shaperecord& a, const shaperecord& b) { return a.left < b.left; });
      for (int i = 0; i < concmpts_nofshapes(); ++i) {
        const shaperecord& s = parts[i];
        EXPECT_NEAR(s.left, left + i * k.width, spacing / 4) << "part " << i;
        EXPECT_NEAR(s.width, k.width, spacing / 3) << "part " << i;
        kept += static_cast<int>(bitstrea_count(s.image, 0, int64_t(s.height) * s.width));
      }
      EXPECT_GT(kept, total * 9 / 10);
    }
    concmpts_tidyup();
    findstav_tidyup();
    TidyEngineFrame();
  }
}

TEST_F(ConcmptsTest, SharpSplittingNeedsStavesAndANarrowShape) {
  PageBits p(700, 1200);
  DrawSharps(&p, 100, 16, 60, {-4, -1, -5});
  DrawSharps(&p, 600, 100, 300, {-4, -1, -5});  // 300 wide: never looked at
  ASSERT_EQ(onebpp_tallowmerebmpsetup(p.data(), p.w, p.h, 0), nullptr);
  concmpts_init();
  concmpts_findall(1000, 900, 1600);
  ASSERT_EQ(concmpts_nofshapes(), 2);
  EXPECT_EQ(concmpts_separatesharpksigs(), 0) << "a page without staves";
  EXPECT_EQ(concmpts_nofshapes(), 2);
  FlatStave(600, 100, 10, 690);
  EXPECT_EQ(concmpts_separatesharpksigs(), 0);
  EXPECT_EQ(concmpts_nofshapes(), 2);
}
