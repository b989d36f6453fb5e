// The fixed-size recogniser: shapes too small to stand alone, the
// closeness of atoms, the stave-position rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "Code/Varden/Bitstrea.h"
#include "Code/Varden/Concmpts.h"
#include "Code/Varden/Edgefeat.h"
#include "Code/Varden/Findstav.h"
#include "Code/Varden/Fxdszsym.h"
#include "Code/Varden/Lnheadpt.h"
#include "Code/Varden/Mocgraph.h"
#include "Code/Varden/Muslref.h"
#include "Code/Varden/Onebpp.h"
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

namespace {

// A page of 20-px spacing with one five-line stave model (lines at rows
// 100, 120, ... 180, columns 10 to 590) whose lines are not drawn, as after
// the stave lines are erased.
class FssrecogPage : public VardenTest {
 protected:
  static constexpr int kTop = 100, kS = 20;
  PageBits bits{600, 400};
  void SetUp() override {
    VardenTest::SetUp();
    bits.set(1, 1);
  }
  void Start() {
    ASSERT_EQ(onebpp_tallowmerebmpsetup(bits.data(), bits.w, bits.h, 0), nullptr);
    KeepLevelStave(10, 590, kTop, kS, 0, 10, 590);
  }
  void Disc(int row, int column, int r) {
    for (int y = -r; y <= r; ++y)
      for (int x = -r; x <= r; ++x)
        if (x * x + y * y <= r * r) bits.set(row + y, column + x);
  }
};

}  // namespace

TEST_F(FssrecogPage, LongRestsMustFitTheLines) {
  Start();
  // Lines at 100 ... 180; 15 % is 3 px, 30 % to 85 % is 6 to 17 px.
  struct Case {
    int code, top, bottom;  // bottom excluded
    int fits;
  } cases[] = {
      {41, 121, 131, 1}, {41, 123, 133, 1}, {41, 124, 134, 0},  // a whole rest 20 % off its line
      {41, 121, 124, 0},                                        // too thin to hang 30 % below
      {42, 131, 141, 1}, {42, 131, 145, 0}, {42, 136, 141, 0},  // a half rest on a line; too thin
      {40, 120, 141, 1}, {40, 120, 145, 0},                     // a breve rest from line to line
      {43, 7, 9, 1},                                            // not a long rest
  };
  for (const Case& c : cases)
    EXPECT_EQ(longrestmatchesstaves(c.code, 300, c.top, 330, c.bottom), c.fits) << c.code << " " << c.top;
}

TEST_F(FssrecogPage, StavePositionWeeding) {
  Start();
  // The middle line is row 140: repeat dots belong at 130 and 150 (4 px),
  // a time sign within 10 px.
  struct Case {
    int row;
    std::vector<int> codes, kept;
  } cases[] = {
      {130, {140, 150}, {140, 150}}, {150, {150, 140}, {150, 140}}, {134, {140, 150}, {140, 150}},
      {135, {140, 150}, {150}},      {140, {140}, {}},              {130, {403, 150, 408}, {150}},
      // Common and cut time within half a spacing of the middle line only.
      {140, {490, 491}, {490, 491}}, {149, {491}, {491}},          {151, {490}, {}},
      {60, {490, 43}, {43}},
  };
  for (const Case& c : cases) {
    symbolclist l{};
    for (int code : c.codes) l.c[l.count++] = {code, 100 + l.count};
    staveposnweedingofclist(&l, 300, c.row - 3, 306, c.row + 4);
    std::vector<int> kept;
    for (int i = 0; i < l.count; ++i) kept.push_back(l.c[i].code);
    EXPECT_EQ(kept, c.kept) << c.row;
  }
  // A long rest off the lines goes, the rest keep their order and costs.
  symbolclist l{};
  l.count = 3;
  l.c[0] = {41, 10};
  l.c[1] = {43, 20};
  l.c[2] = {44, 30};
  staveposnweedingofclist(&l, 300, 124, 330, 134);
  ASSERT_EQ(l.count, 2);
  EXPECT_EQ(l.c[0].code, 43);
  EXPECT_EQ(l.c[1].cost, 30);
}

TEST_F(FssrecogPage, ALoneDotIsStoredWithAllItsCandidates) {
  Disc(130, 300, 4);
  Start();
  ASSERT_EQ(edgefeat_init(), nullptr);
  ASSERT_EQ(muslref_loadfssfile(TM_SOURCE_DIR "/resources/Varden/Learned/fssOLD"), nullptr);
  lnheadpt_init();
  concmpts_init();
  concmpts_findall(1000, 900, 1600);
  fssrecog_find();
  EXPECT_EQ(fssatoms_nofatoms(), 1);  // the mark in the corner is too small to keep
  EXPECT_EQ(fssrecog_nofclusters(), 1);
  EXPECT_EQ(fssrecog_nofgroups(), 1);
  ASSERT_GT(fxdszsym_nofsymbols(), 1);
  // Every candidate of the one group, in one box, each overlapping the others.
  int l0 = 0, t0 = 0, r0 = 0, b0 = 0;
  fxdszsym_getboxofsymbol(0, &l0, &t0, &r0, &b0);
  EXPECT_EQ(l0, 296);
  EXPECT_EQ(b0, 135);
  for (int i = 0; i < fxdszsym_nofsymbols(); ++i) {
    int l = 0, t = 0, r = 0, b = 0;
    fxdszsym_getboxofsymbol(i, &l, &t, &r, &b);
    EXPECT_EQ(std::vector<int>({l, t, r, b}), std::vector<int>({l0, t0, r0, b0}));
    const int v = mocgraph_vertexfrommoi(fxdszsym_gettypeofsymbol(i), i);
    EXPECT_EQ(mocgraph_vertexnofedges(v), fxdszsym_nofsymbols() - 1);
    for (int e = 0; e < mocgraph_vertexnofedges(v); ++e) EXPECT_EQ(mocgraph_getedgeweight(v, e), MOCGRAPH_OVERLAP);
    if (i > 0) {
      EXPECT_GE(fxdszsym_getcomparablecost(i), fxdszsym_getcomparablecost(i - 1));
    }
  }
  // The dot in a space beside the middle line reads as one of the dots
  // (dot, repeat dot, staccato: one glyph, only its place tells them apart).
  const int first = fxdszsym_gettypeofsymbol(0);
  EXPECT_TRUE(first == 150 || first == 140 || first == 101) << first;
  EXPECT_EQ(g_failedChecks, 0);
}

TEST_F(FssrecogPage, BadInputHasADefinedResult) {
  struct Case {
    const char* what;
    int clusters;  // at least; -1: none
    std::function<void(PageBits&)> draw;
  } cases[] = {
      {"5,000 specks", 5000,
       [](PageBits& b) {
         for (int r = 0; r < 50; ++r)
           for (int c = 0; c < 100; ++c)
             for (int y = 0; y < 3; ++y)
               for (int x = 0; x < 4; ++x) b.set(5 + 39 * r + y, 5 + 39 * c + x);
       }},
      {"a dense field of specks", 50,
       [](PageBits& b) {
         for (int r = 0; r < 20; ++r)
           for (int c = 0; c < 20; ++c)
             for (int y = 0; y < 3; ++y)
               for (int x = 0; x < 4; ++x) b.set(205 + 7 * r + y, 205 + 5 * c + x);
       }},
      {"a component wider than a symbol (left out)", -1,
       [](PageBits& b) {
         for (int y = 0; y < 6; ++y) b.hline(200 + y, 20, 400);
       }},
      {"symbols at the page's edges", 2,
       [](PageBits& b) {
         for (int y = 0; y < 12; ++y) b.hline(1 + y, 0, 10), b.hline(1986 + y, 3990, 4000);
       }},
      {"eight touching atoms and more in a row", 2,
       [](PageBits& b) {
         for (int k = 0; k < 12; ++k)
           for (int y = 0; y < 8; ++y) b.hline(250 + y, 100 + 9 * k, 106 + 9 * k);
       }},
      {"a cluster filling the grid", 1,
       [](PageBits& b) {
         for (int k = 0; k < 8; ++k)
           for (int x = 0; x < 2; ++x) b.vline(300 + 15 * k + x, 100, 298);
       }},
  };
  for (const Case& c : cases) {
    TidyEngineFrame();
    bits = PageBits(4000, 2000);
    c.draw(bits);
    Start();
    ASSERT_EQ(edgefeat_init(), nullptr);
    ASSERT_EQ(muslref_loadfssfile(TM_SOURCE_DIR "/resources/Varden/Learned/fssOLD"), nullptr);
    lnheadpt_init();
    concmpts_init();
    concmpts_findall(1000, 900, 1600);
    fssrecog_find();
    EXPECT_EQ(g_failedChecks, 0) << c.what;
    if (c.clusters < 0) {
      EXPECT_EQ(fssrecog_nofclusters(), 0) << c.what;
    } else {
      EXPECT_GE(fssrecog_nofclusters(), c.clusters) << c.what;
    }
    for (int i = 0; i < fxdszsym_nofsymbols(); ++i) {
      int l = 0, t = 0, r = 0, b = 0;
      fxdszsym_getboxofsymbol(i, &l, &t, &r, &b);
      EXPECT_LE(r - l, 120) << c.what;
      EXPECT_LE(b - t, 200) << c.what;
    }
  }
}

TEST_F(FssrecogPage, HandedOverInkJoinsASymbolOrStaysItsObject) {
  // The left half of a dot is handed over as the ink of an object (here a
  // stand-in object of the symbol store). With the right half on the page
  // the dot takes it in and the object is deleted; alone, it keeps its
  // reading as that object, nothing is stored and the object stays.
  for (bool alone : {true, false}) {
    TidyEngineFrame();
    bits = PageBits(600, 400);
    bits.set(1, 1);
    for (int y = -4; y <= 4 && !alone; ++y)
      for (int x = 0; x <= 4; ++x)
        if (x * x + y * y <= 16) bits.set(130 + y, 300 + x);
    Start();
    ASSERT_EQ(edgefeat_init(), nullptr);
    ASSERT_EQ(muslref_loadfssfile(TM_SOURCE_DIR "/resources/Varden/Learned/fssOLD"), nullptr);
    lnheadpt_init();
    const int object = fxdszsym_storeclassification(0, 0, 1, 1, 160, 500, 0);
    mocgraph_addvertex(160, object);
    shaperecord half = {126, 296, 9, 4, nullptr, 160, object};
    getmemforimage(&half);
    for (int y = -4; y <= 4; ++y)
      for (int x = -4; x < 0; ++x)
        if (x * x + y * y <= 16) bitstrea_set(half.image, int64_t(y + 4) * 4 + (x + 4), 1);
    fssatoms_makefromlnhbss(half.top, half.left, half.height, half.width, half.image, 160, object, 100,
                            FSSATOMS_SINGLELNH);
    concmpts_init();
    concmpts_findall(1000, 900, 1600);
    fssrecog_find();
    EXPECT_EQ(fssatoms_nofatoms(), alone ? 1 : 2);
    EXPECT_EQ(fssrecog_nofclusters(), 1);
    EXPECT_EQ(fssrecog_nofgroups(), alone ? 1 : 3);
    EXPECT_EQ(mocgraph_islive(160, object), alone ? 1 : 0) << alone;
    EXPECT_EQ(fxdszsym_nofsymbols() > 1, !alone);
    if (!alone) {
      // The whole dot is stored over both halves' box.
      ASSERT_GT(fxdszsym_nofsymbols(), 1);
      int l = 0, t = 0, r = 0, b = 0;
      fxdszsym_getboxofsymbol(1, &l, &t, &r, &b);
      EXPECT_EQ(l, 296);
      EXPECT_EQ(r, 305);
    }
    EXPECT_EQ(g_failedChecks, 0);
  }
}
