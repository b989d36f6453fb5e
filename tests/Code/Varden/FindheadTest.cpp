// Noteheads: heads of every type found on lines, spaces and ledger lines at
// small and large spacings, what is not searched or not taken, the page's
// edges, and the store's setters, stemless heads and outlines.
#include <string>
#include <vector>

#include "Code/Varden/Findhead.h"
#include "Code/Varden/Findledg.h"
#include "Code/Varden/Findscal.h"
#include "Code/Varden/Findstav.h"
#include "Code/Varden/Heapmem.h"
#include "Code/Varden/Lnheadpt.h"
#include "Code/Varden/Muslref.h"
#include "Code/Varden/Onebpp.h"
#include "VardenFixture.h"
#include "pagegen/lib/Glyphs.h"

namespace {

constexpr int kTop = 150;  // top line of the stave

class Findhead : public VardenTest {
 protected:
  void TearDown() override {
    findhead_tidyup();
    TidyEngineFrame();
    VardenTest::TearDown();
  }
  // Row of pitch position p on the stave of spacing S.
  static int Row(int S, int p) { return kTop + 2 * S + p * S / 2; }
  // Five lines of spacing S over [left, right), the model given to the
  // engine with the point index and the notehead references.
  void Prepare(PageBits& bits, int S, int left, int right, bool draw = true, int lines = 5) {
    if (draw)
      for (int k = 0; k < lines; ++k) bits.hline(kTop + S * k, left, right);
    ASSERT_EQ(onebpp_tallowmerebmpsetup(bits.data(), bits.w, bits.h, 0), nullptr);
    stavelinemodel* m = newstavelinemodel();
    initlinemodelhiresposns(m);
    m->noflines = lines;
    m->left = left;
    m->right = right;
    m->spacing = S * 1024;
    m->thickness = 1024;
    for (int k = 0; k < lines; ++k)
      for (int c = 0; c < bits.w; ++c) m->rposns[k][c] = (kTop + S * k) * 1024;
    keepnewstavelinemodel();
    findscal_setdominant(S * 1024);
    findscal_setmaximum(S * 1024);
    lnheadpt_init();
    ASSERT_EQ(muslref_loadnhfile(TM_RESOURCES "/Varden/Learned/nhOLD"), nullptr);
  }
  // An Emmentaler glyph centred on `row` with its ink from column `col`;
  // answers the ink's columns [first, end).
  std::pair<int, int> Glyph(PageBits& bits, const std::string& name, double em, int row, int col) {
    pagegen::GreyImage g;
    std::string error;
    EXPECT_TRUE(glyphs.Draw("emmentaler-20.otf", name, em, 0, &g, &error)) << error;
    int l = g.width, r = -1;
    for (int y = 0; y < g.height; ++y)
      for (int x = 0; x < g.width; ++x)
        if (g.pixels[size_t(y) * g.width + x] >= 128) l = std::min(l, x), r = std::max(r, x);
    const int top = row - int(g.originy + 0.5);
    for (int y = 0; y < g.height; ++y)
      for (int x = l; x <= r; ++x)
        if (g.pixels[size_t(y) * g.width + x] >= 128 && top + y >= 0 && top + y < bits.h && col + x - l < bits.w &&
            col + x - l >= 0)
          bits.set(top + y, col + x - l);
    return {col, col + r - l + 1};
  }
  // The stored head of `type` at (p, columns overlapping [l, r) by half),
  // or -1.
  static int Stored(int type, int p, int l, int r) {
    for (int i = 0; i < findhead_count(); ++i) {
      int row, stave, pp;
      findhead_getvertposn(i, &row, &stave, &pp);
      const int o = std::min(r, findhead_getrightposn(i)) - std::max(l, findhead_getleftposn(i));
      if (findhead_getnotetype(i) == type && pp == p && 2 * o >= r - l) return i;
    }
    return -1;
  }
  pagegen::GlyphSource glyphs;
};

const char* const kGlyph[5] = {"noteheads.s2", "noteheads.s1", "noteheads.s0", "", "noteheads.s2"};

TEST_F(Findhead, HeadsOfEveryTypeOnLinesSpacesAndLedgerLines) {
  struct {
    const char* what;
    int type, p, S;
    double scale;
    bool stemdown, found;
  } cases[] = {
      {"solid in a space", 0, -1, 20, 1, false, true},
      {"open on a line", 1, 0, 20, 1, false, true},
      {"semibreve in a space", 2, 3, 20, 1, false, true},
      {"grace on a line", 4, 2, 20, 0.65, false, true},
      {"solid with its stem down the left side", 0, -3, 20, 1, true, true},
      {"solid on the first ledger line above", 0, -6, 20, 1, false, true},
      {"open beyond the second ledger line below", 1, 9, 20, 1, false, true},
      {"solid at a 12-pixel spacing", 0, 1, 12, 1, false, true},
      {"solid at a 69-pixel spacing (window beyond 26 rows)", 0, 1, 69, 1, false, true},
      // The cut of a semibreve 69 pixels a spacing passes 10,000 pixels.
      {"semibreve at a 69-pixel spacing", 2, 1, 69, 1, false, false},
  };
  for (auto& c : cases) {
    TidyEngineFrame();
    findhead_tidyup();
    PageBits bits(900, 700);
    const int row = Row(c.S, c.p), col = 400;
    auto cols = Glyph(bits, kGlyph[c.type], 4 * c.S * c.scale, row, col);
    const int T = std::max(1, c.S / 12);
    for (int q = 6; q <= std::abs(c.p); q += 2)
      for (int t = 0; t < T; ++t) bits.hline(Row(c.S, c.p < 0 ? -q : q) + t, cols.first - c.S / 3, cols.second + c.S / 3);
    if (c.stemdown)
      for (int x = cols.first; x < cols.first + 2; ++x) bits.vline(x, row, row + 3 * c.S);
    Prepare(bits, c.S, 40, 860);
    findledg_find();
    findhead_find();
    const int i = Stored(c.type, c.p, cols.first, cols.second);
    EXPECT_EQ(i >= 0, c.found) << c.what;
    if (i >= 0) {
      EXPECT_LE(findhead_getcomparablecost(i), 1024) << c.what;
      EXPECT_NEAR(findhead_getrposn(i), row, 1) << c.what;
      int32_t* list = nullptr;
      EXPECT_GE(lnheadpt_search(4, cols.first - 3, row - 3, cols.first + 4, row + 4, &list), 1) << c.what;
      heapmem_free(&list);
    }
    // Cue-size heads are not recognised by this configuration.
    for (int t : {5, 6, 7}) EXPECT_EQ(findhead_nofcandidates(t), 0) << c.what;
  }
}

TEST_F(Findhead, WhatIsNotSearchedOrNotTaken) {
  // A head in the clef area (within two spacings of the stave's start).
  PageBits bits(700, 500);
  Glyph(bits, kGlyph[0], 80, Row(20, -1), 60);
  Prepare(bits, 20, 40, 660);
  findledg_find();
  findhead_find();
  EXPECT_EQ(findhead_count(), 0);
  for (int t : {0, 1, 2, 4, 5, 6, 7}) EXPECT_EQ(findhead_nofcandidates(t), 0) << t;
  EXPECT_TRUE(FailsCheck([] { findhead_getrposn(0); }));
  EXPECT_TRUE(FailsCheck([] { findhead_getnotetype(-1); }));
  EXPECT_EQ(findhead_getaccidmoi(5).type, -1);  // unchecked
}

TEST_F(Findhead, PageEdgesAndAnAllBlackPage) {
  // Staves reaching both page edges, heads cut by the top and right
  // borders, an 8-pixel spacing: defined results, nothing read outside.
  {
    PageBits bits(400, 300);
    Glyph(bits, kGlyph[0], 4 * 8, Row(8, 0), 392);
    Glyph(bits, kGlyph[1], 4 * 8, Row(8, -13), 200);
    Glyph(bits, kGlyph[2], 4 * 8, Row(8, 3), 100);
    Prepare(bits, 8, 0, 400);
    findledg_find();
    findhead_find();
    for (int i = 0; i < findhead_count(); ++i) {
      EXPECT_GE(findhead_getleftposn(i), 0);
      EXPECT_LT(findhead_getrightposn(i), 400);
    }
    findhead_tidyup();
    TidyEngineFrame();
  }
  // Staves of one to six lines: heads in their spaces are searched from the
  // first position above to the first below.
  for (int lines = 1; lines <= 6; ++lines) {
    PageBits bits(500, 400);
    auto cols = Glyph(bits, kGlyph[0], 80, kTop + 10, 250);  // below the top line
    Prepare(bits, 20, 40, 460, true, lines);
    findledg_find();
    findhead_find();
    EXPECT_EQ(findledg_nofllines(), 0) << lines;
    int found = 0;
    for (int i = 0; i < findhead_count(); ++i) {
      int row, stave, p;
      findhead_getvertposn(i, &row, &stave, &p);
      found += findhead_getnotetype(i) == 0 && p == (lines == 5 ? -3 : 1) && findhead_getleftposn(i) <= cols.first + 2;
    }
    EXPECT_GE(found, lines > 1 ? 1 : 0) << lines;
    findhead_tidyup();
    TidyEngineFrame();
  }
  PageBits black(320, 400);
  for (int r = 0; r < 399; ++r) black.hline(r, 0, 320);  // a white last row leaves vertical runs
  Prepare(black, 20, 0, 320, false);
  findledg_find();
  findhead_find();
  EXPECT_EQ(findhead_count(), 0);  // no run ends before the right edge
}

class Store : public Findhead {
 protected:
  // One semibreve from a fixed-size symbol on the middle line.
  void SetUp() override {
    Findhead::SetUp();
    PageBits bits(600, 500);
    Prepare(bits, 20, 40, 560);
    findhead_addstemlesshead(51, 300, Row(20, 0) - 10, 330, Row(20, 0) + 10, 1700);
    ASSERT_EQ(findhead_count(), 1);
  }
};

TEST_F(Store, AccidentalsCombine) {
  struct {
    int first, second, kind;
    bool secondkept;
  } cases[] = {
      {FINDHEAD_FLAT, FINDHEAD_FLAT, FINDHEAD_DOUBLEFLAT, true},
      {FINDHEAD_FLAT, FINDHEAD_NATURAL, FINDHEAD_NATURALFLAT, true},
      {FINDHEAD_NATURAL, FINDHEAD_FLAT, FINDHEAD_NATURALFLAT, true},
      {FINDHEAD_NATURAL, FINDHEAD_SHARP, FINDHEAD_NATURALSHARP, true},
      {FINDHEAD_SHARP, FINDHEAD_NATURAL, FINDHEAD_NATURALSHARP, true},
      {FINDHEAD_SHARP, FINDHEAD_SHARP, FINDHEAD_SHARP, false},
  };
  for (auto& c : cases) {
    findhead_tidyup();
    findhead_addstemlesshead(51, 300, Row(20, 0) - 10, 330, Row(20, 0) + 10, 1700);
    int offset = 0;
    EXPECT_EQ(findhead_getaccidtype(0, &offset), FINDHEAD_NOACCID);
    EXPECT_EQ(findhead_getaccidmoi(0).index, -1);
    findhead_setaccidtype(0, {91, 7}, c.first, -30);
    findhead_setaccidtype(0, {92, 8}, c.second, -18);
    EXPECT_EQ(findhead_getaccidtype(0, &offset), c.kind) << c.first << " " << c.second;
    EXPECT_EQ(offset, -18);
    EXPECT_EQ(findhead_getaccidmoi(0).index, 7);
    EXPECT_EQ(findhead_getaccidmoi2(0).index, c.secondkept ? 8 : -1);
  }
}

TEST_F(Store, DotsExpressionsAndBars) {
  const int y = findhead_getrposn(0);
  EXPECT_EQ(findhead_addarhythmdot(0, y), 1);  // level with the centre: above
  EXPECT_EQ(findhead_addarhythmdot(0, y + 1), 1);
  EXPECT_EQ(findhead_addarhythmdot(0, y - 4), 2);
  EXPECT_EQ(findhead_getnofrhythmdots(0), 2);
  for (int k = 0; k < 8; ++k) findhead_addexpression(0, {100, k});
  MusicObjectIndex e[6];
  EXPECT_EQ(findhead_getexprmois(0, e), 6);
  EXPECT_EQ(e[5].index, 5);  // the seventh and eighth were ignored
  EXPECT_EQ(findhead_isassignedtobar(0), 0);
  findhead_markassignedtobar(0);
  EXPECT_EQ(findhead_isassignedtobar(0), 1);
  int32_t* list = nullptr;
  EXPECT_EQ(lnheadpt_search(5, 320, y - 2, 340, y + 2, &list), 1);
  heapmem_free(&list);
  findhead_remove(0);
  EXPECT_EQ(lnheadpt_search(5, 320, y - 2, 340, y + 2, &list), 0);
  heapmem_free(&list);
  EXPECT_EQ(findhead_count(), 1);  // the record stays
}

TEST_F(Store, StemlessHeadsAndOutlines) {
  // A breve costs and erases as a semibreve does.
  findhead_addstemlesshead(50, 200, Row(20, 5) - 10, 236, Row(20, 5) + 10, 2400);
  ASSERT_EQ(findhead_count(), 2);
  EXPECT_EQ(findhead_getnotetype(1), FINDHEAD_BREVE);
  int row, stave, p;
  findhead_getvertposn(1, &row, &stave, &p);
  EXPECT_EQ(p, 5);
  EXPECT_EQ(findhead_getcomparablecost(1), (2400 - 1800) * 1024 / (3000 - 1800));
  EXPECT_EQ(findhead_getcomparablecost(0), 0);  // under the perfect distance
  for (int i : {0, 1}) {
    erasureshape s{};
    findhead_makeerasureshape(i, &s);
    EXPECT_EQ(s.noftriangles, 14);
    EXPECT_EQ(s.nofcolruns, 0);
    EXPECT_EQ(s.triangles[0].r1, s.triangles[13].r2);  // the outline closes
    EXPECT_EQ(s.triangles[0].c1, s.triangles[13].c2);
    heapmem_free(&s.triangles);
  }
  EXPECT_EQ(findhead_nofoutercontourpoints(), 15);
  // Semibreve outline at k = 3: (-0.5 spacings, -0.3 head widths).
  EXPECT_EQ(findhead_outercontour_r(3, 20 * 1024, FINDHEAD_SEMIBREVE), -12800 + 1024);
  EXPECT_EQ(findhead_outercontour_c(3, 30, FINDHEAD_SEMIBREVE), -7096);
  EXPECT_TRUE(FailsCheck([] { findhead_outercontour_r(0, 20480, FINDHEAD_SMALLSOLID); }));
  // Off a pitch position by more than 15 % of a spacing, or beyond the
  // first position outside the stave: nothing is added.
  findhead_addstemlesshead(51, 200, Row(20, 1) - 8, 230, Row(20, 1) - 2, 1000);
  findhead_addstemlesshead(51, 200, Row(20, 6) - 10, 230, Row(20, 6) + 10, 1000);
  EXPECT_EQ(findhead_count(), 2);
  EXPECT_TRUE(FailsCheck([] { findhead_addstemlesshead(52, 0, 0, 10, 10, 0); }));
}

TEST_F(Findhead, StemlessHeadsOnLedgerLines) {
  // Ledger lines at 6 and 8 below the stave under columns [300, 340): a
  // semibreve symbol on them, or hanging one position beyond one, becomes a
  // head; a position no ledger line reaches, or columns beside the lines,
  // do not.
  PageBits bits(600, 500);
  for (int q : {6, 8}) bits.hline(Row(20, q), 300, 340);
  Prepare(bits, 20, 40, 560);
  findledg_find();
  ASSERT_EQ(findledg_nofllines(), 2);
  struct {
    int p, left;
    bool added;
  } cases[] = {{6, 305, true}, {7, 305, true}, {8, 305, true}, {9, 305, true},
               {10, 305, false}, {7, 400, false}, {-6, 305, false}};
  for (auto& c : cases) {
    const int before = findhead_count();
    findhead_addstemlesshead(51, c.left, Row(20, c.p) - 10, c.left + 30, Row(20, c.p) + 10, 1000);
    ASSERT_EQ(findhead_count(), before + (c.added ? 1 : 0)) << c.p << " " << c.left;
    if (c.added) {
      int row, stave, p;
      findhead_getvertposn(before, &row, &stave, &p);
      EXPECT_EQ(p, c.p);
    }
  }
}

}  // namespace
