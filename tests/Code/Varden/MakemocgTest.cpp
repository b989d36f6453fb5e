// The graph builder's symbol step and its key signatures on small pages
// of symbols.
#include <cmath>
#include <vector>

#include "Code/Varden/Findhead.h"
#include "Code/Varden/Findscal.h"
#include "Code/Varden/Findstav.h"
#include "Code/Varden/Fxdszsym.h"
#include "Code/Varden/Lnheadpt.h"
#include "Code/Varden/Makemocg.h"
#include "Code/Varden/Mocgraph.h"
#include "Code/Varden/Onebpp.h"
#include "VardenFixture.h"

namespace {

// Stave spacing in pixels; the engine takes it in 1024ths of a pixel, hence the kS * 1024 below.
// The percentages in the tests are of this, so 26 px is 130 %.
const int kS = 20;

// Symbols go straight into the symbol store and the graph, with no stave on the page, so the edge
// step can be tried on boxes alone.
class Makemocg : public VardenTest {
 protected:
  PageBits bits{400, 400};
  void SetUp() override {
    VardenTest::SetUp();
    findscal_setdominant(kS * 1024);
    findscal_setmaximum(kS * 1024);
    bits.set(0, 0);
    ASSERT_EQ(onebpp_tallowmerebmpsetup(bits.data(), bits.w, bits.h, 0), nullptr);
    // Comes after the page is set up, because the point index refuses points outside the page.
    lnheadpt_init();
  }
  // A symbol with its vertex, centred on (row, column).
  int Symbol(int type, int row, int column, int half = 3) {
    // The store's index is also the vertex's object number, so the symbol is stored first and its
    // vertex added under the same type.
    const int i = fxdszsym_storeclassification(column - half, row - half, column + half, row + half, type, 300, row);
    mocgraph_addvertex(type, i);
    return i;
  }
  int Weight(int type, int a, int b) {
    // Gives -1 for a pair without an edge.
    return mocgraph_getedgeweightbetween(mocgraph_vertexfrommoi(type, a), mocgraph_vertexfrommoi(type, b));
  }
};

TEST_F(Makemocg, RepeatDotsASpacingApartJoin) {
  const int a = Symbol(140, 100, 100), b = Symbol(140, 120, 100);  // 100 %
  const int c = Symbol(140, 200, 300), d = Symbol(140, 226, 300);  // 130 %
  makemocg_addfssedges();
  EXPECT_EQ(Weight(140, a, b), 1024);
  EXPECT_EQ(Weight(140, c, d), -1);  // no edge
  EXPECT_EQ(Weight(140, a, c), -1);
}

// The near dot's box starts 8 px after the rest's (105 to 113), the far one's 53 px after it (105
// to 158). The far dot must end with no edges at all, so it may not join the near dot either.
TEST_F(Makemocg, ADotJoinsTheRestBeforeIt) {
  const int rest = Symbol(43, 100, 100, 5);
  const int dot = Symbol(150, 100, 115, 2);
  const int far = Symbol(150, 100, 160, 2);
  makemocg_addfssedges();
  const int v = mocgraph_vertexfrommoi(150, dot);
  EXPECT_GT(mocgraph_getedgeweightbetween(v, mocgraph_vertexfrommoi(43, rest)), 0);
  EXPECT_EQ(mocgraph_vertexnofedges(mocgraph_vertexfrommoi(150, far)), 0);
}

TEST_F(Makemocg, AnEmptyPageAddsNothing) {
  makemocg_addtextinterps();
  makemocg_addlnhinterps();
  makemocg_addfssedges();
  makemocg_dokeysignatures();
  EXPECT_EQ(mocgraph_vertexcount(), 0);
  EXPECT_FALSE(makemocg_capmet());
}

// One five-line stave, lines at rows 100 to 180, spacing 20: position p
// is at row 140 + 10 p.
class KeySignatures : public VardenTest {
 protected:
  static constexpr int kS = 20;
  PageBits bits{600, 400};
  void SetUp() override {
    VardenTest::SetUp();
    Page();
  }
  // Also called inside the tests' loops: tidying first drops the symbols, graph and staves of the
  // case before, so store indices from an earlier case must not be used afterwards.
  void Page() {
    TidyEngineFrame();
    bits.set(0, 0);
    ASSERT_EQ(onebpp_tallowmerebmpsetup(bits.data(), bits.w, bits.h, 0), nullptr);
    KeepLevelStave(20, 580, 100, kS, 1, 0, bits.w);
    lnheadpt_init();
  }
  // Positions count half spacings down from the middle line: -4 is row 100, the top line, 4 is row
  // 180, the bottom one, and 6 is row 200, a full spacing below the stave.
  static int Row(int p) { return 140 + 10 * p; }
  int Store(int type, int left, int top, int right, int bottom, int cost, int focus) {
    const int i = fxdszsym_storeclassification(left, top, right, bottom, type, cost, focus);
    mocgraph_addvertex(type, i);
    return i;
  }
  // A sharp or flat 18 px wide whose hot spot is at position p.
  int Accid(int type, int p, int left, int cost = 300) {
    return Store(type, left, Row(p) - 25, left + 18, Row(p) + 25, cost, Row(p));
  }
  int TrebleClef() { return Store(80, 30, 70, 62, 200, 200, 140); }
  // The live symbols of a type.
  static std::vector<int> Live(int type) {
    // A symbol counts only if its shape is undeleted and its vertex is live. The result is in
    // store order.
    std::vector<int> out;
    for (int i = 0; i < fxdszsym_nofsymbols(); ++i)
      if (!fxdszsym_shapesisdeleted(i) && fxdszsym_gettypeofsymbol(i) == type && mocgraph_islive(type, i)) out.push_back(i);
    return out;
  }
  // The weight of the edge between two objects, 0 when there is none.
  static int Weight(int ta, int a, int tb, int b) {
    // Walks the neighbours instead of asking for the weight between the two: an edge may itself be
    // added with weight -1, which would look like the -1 for no edge. Here 0 means none.
    const int v = mocgraph_vertexfrommoi(ta, a), w = mocgraph_vertexfrommoi(tb, b);
    for (int i = 0; i < mocgraph_vertexnofedges(v); ++i)
      if (mocgraph_getnbr(v, i) == w) return mocgraph_getedgeweight(v, i);
    return 0;
  }
  // The key signatures of the page, by type code.
  static std::vector<int> KeyTypes() {
    std::vector<int> out;
    for (int i = 0; i < fxdszsym_nofsymbols(); ++i) {
      if (fxdszsym_shapesisdeleted(i)) continue;
      const int t = fxdszsym_gettypeofsymbol(i);
      // The cases below use 500 plus the count for sharps and 510 plus the count for flats, so 502
      // is two sharps and 517 seven flats.
      if (t >= 500 && t <= 517 && mocgraph_islive(t, i)) out.push_back(t);
    }
    return out;
  }
};

TEST_F(KeySignatures, ALoneSharpAfterATrebleClef) {
  for (bool withhead : {false, true}) {
    Page();
    const int clef = TrebleClef();
    const int sharp = Accid(90, -4, 80);
    if (withhead) {
      const int h = findhead_storehead(FINDHEAD_SOLID, 104, 130, Row(-4), 100);
      mocgraph_addvertex(MOC_NOTEHEAD, h);
      // This edge ties the sharp to the note, so the sharp has two possible uses and must survive
      // the step.
      mocgraph_addedge(90, sharp, 11, MOC_NOTEHEAD, h, 11, 300);
    }
    makemocg_dokeysignatures();
    const std::vector<int> keys = Live(501);
    ASSERT_EQ(keys.size(), 1u) << withhead;
    EXPECT_EQ(Weight(501, keys[0], 80, clef), 400) << withhead;
    int l, t, r, b;
    fxdszsym_getboxofsymbol(keys[0], &l, &t, &r, &b);
    EXPECT_EQ(l, 80);
    EXPECT_EQ(r, 98);
    EXPECT_EQ(fxdszsym_getfocusposnofaccidental(keys[0]), Row(-4));
    // A single accidental passes its cost on unchanged.
    EXPECT_EQ(fxdszsym_getcomparablecost(keys[0]), 300);
    if (withhead) {
      // The sharp may be the note's: it stays, against the key signature.
      EXPECT_TRUE(mocgraph_islive(90, sharp));
      EXPECT_EQ(Weight(501, keys[0], 90, sharp), MOCGRAPH_OVERLAP);
    } else {
      EXPECT_TRUE(fxdszsym_shapesisdeleted(sharp));
    }
  }
}

TEST_F(KeySignatures, RunsOfSharpsAndFlats) {
  // Treble-clef order, F C G D A E B for sharps and the reverse for flats. The eighth sharp
  // repeats the first position, and a signature holds seven at most, so one accidental stays over.
  const int sharps[] = {-4, -1, -5, -2, 1, -3, 0, -4};
  const int flats[] = {0, -3, 1, -2, 2, -1, 3};
  struct {
    const char* what;
    std::vector<int> types, positions;
    std::vector<int> keys;  // key-signature codes made
    int accidentals;        // sharps and flats left
  } cases[] = {
      {"two sharps", {90, 90}, {-4, -1}, {502}, 0},
      {"seven flats", std::vector<int>(7, 91), std::vector<int>(flats, flats + 7), {517}, 0},
      {"eight sharps", std::vector<int>(8, 90), std::vector<int>(sharps, sharps + 8), {507}, 1},
      {"a sharp and a flat", {90, 91}, {-4, -1}, {501, 511}, 0},
      {"out of the pattern", {90, 90}, {-4, -2}, {501, 501}, 0},
      {"below the stave's space", {90}, {6}, {}, 1},
      {"a flat's pattern for sharps", {90, 90}, {0, -3}, {501, 501}, 0},
  };
  for (auto& c : cases) {
    Page();
    // Lefts are 22 px apart, so boxes 18 px wide leave 4 px between neighbours and never overlap.
    for (size_t k = 0; k < c.types.size(); ++k) Accid(c.types[k], c.positions[k], 100 + 22 * int(k));
    makemocg_dokeysignatures();
    std::vector<int> keys = KeyTypes();
    // Compares order as well as codes: a run that breaks the pattern gives separate signatures in
    // store order.
    EXPECT_EQ(keys, c.keys) << c.what;
    EXPECT_EQ(Live(90).size() + Live(91).size(), size_t(c.accidentals)) << c.what;
  }
}

// The expected costs fit mean × (0.7 + 0.3 × miss / ideal gap), the ideal being 24 px for sharps
// and 20 px for flats. Sharps 30 px apart: 400 × (0.7 + 0.3 × 6 / 24) = 310. Flats 24 px apart:
// 400 × (0.7 + 0.3 × 4 / 20) = 304.
TEST_F(KeySignatures, EvenSpacingCostsLess) {
  struct {
    int type, gap, cost1, cost2;
    int expected;
  } cases[] = {
      {90, 24, 300, 500, 280},  // 120 %: 0.7 of the mean
      {90, 30, 300, 500, 310},  // 6 px too far
      {90, 18, 300, 500, 310},  // 6 px too close
      {91, 20, 400, 400, 280},  // flats: 100 %
      {91, 24, 400, 400, 304},
  };
  for (auto& c : cases) {
    Page();
    Accid(c.type, c.type == 90 ? -4 : 0, 100, c.cost1);
    Accid(c.type, c.type == 90 ? -1 : -3, 100 + c.gap, c.cost2);
    makemocg_dokeysignatures();
    const std::vector<int> keys = Live(c.type == 90 ? 502 : 512);
    ASSERT_EQ(keys.size(), 1u) << c.gap;
    EXPECT_EQ(fxdszsym_getcomparablecost(keys[0]), c.expected) << c.type << " " << c.gap;
  }
  // Three evenly spaced: the mean over the root of three.
  Page();
  // Both gaps are 22 px, not the 24 that suits a pair best, yet nothing is added for it: the
  // result is 300 / 1.732, cut to 173.
  for (int k = 0; k < 3; ++k) Accid(90, std::vector<int>{-4, -1, -5}[size_t(k)], 100 + 22 * k, 300);
  makemocg_dokeysignatures();
  ASSERT_EQ(Live(503).size(), 1u);
  EXPECT_EQ(fxdszsym_getcomparablecost(Live(503)[0]), int(300 / std::sqrt(3.0)));
}

TEST_F(KeySignatures, TheLastSharpOfARunBesideAHead) {
  // Two readings: three sharps, or two and the note's own sharp.
  const int clef = TrebleClef();
  // The rest's box touches none of the sharps (the first ends at column 98, the rest starts at
  // 100), so its overlap comes only from the edge added by hand below.
  const int rest = Store(43, 100, 60, 120, 80, 300, 70);
  const int a = Accid(90, -4, 80), b = Accid(90, -1, 102), c = Accid(90, -5, 124);
  mocgraph_addedge(90, a, -1, 43, rest, -1, -1);
  const int h = findhead_storehead(FINDHEAD_SOLID, 148, 174, Row(-5), 100);
  mocgraph_addvertex(MOC_NOTEHEAD, h);
  // Makes the third sharp a candidate for the note's own accidental, which is what calls for the
  // shorter reading.
  mocgraph_addedge(90, c, 11, MOC_NOTEHEAD, h, 11, 300);
  makemocg_dokeysignatures();
  ASSERT_EQ(Live(503).size(), 1u);
  ASSERT_EQ(Live(502).size(), 1u);
  const int three = Live(503)[0], two = Live(502)[0];
  // The readings share two sharps, so they exclude each other. Only the longer one uses the third
  // sharp and so excludes it; the shorter one can stand beside it.
  EXPECT_EQ(Weight(503, three, 502, two), MOCGRAPH_OVERLAP);
  EXPECT_EQ(Weight(503, three, 90, c), MOCGRAPH_OVERLAP);
  EXPECT_EQ(Weight(502, two, 90, c), 0);
  // The first sharp's overlap goes to both readings.
  EXPECT_EQ(Weight(503, three, 43, rest), MOCGRAPH_OVERLAP);
  EXPECT_EQ(Weight(502, two, 43, rest), MOCGRAPH_OVERLAP);
  // Both readings contain these two, so neither is needed as a loose sharp; the third is still
  // needed by the shorter reading.
  EXPECT_TRUE(fxdszsym_shapesisdeleted(a) && fxdszsym_shapesisdeleted(b));
  EXPECT_TRUE(mocgraph_islive(90, c));
  EXPECT_EQ(Weight(503, three, 80, clef), 400);
  EXPECT_EQ(Weight(502, two, 80, clef), 400);
}

TEST_F(KeySignatures, NoClefOrNoStave) {
  // A lone sharp with no clef is a key signature of its own, joined to
  // nothing; without staves it stays a sharp.
  Accid(90, -4, 200);
  makemocg_dokeysignatures();
  ASSERT_EQ(Live(501).size(), 1u);
  EXPECT_EQ(mocgraph_vertexnofedges(mocgraph_vertexfrommoi(501, Live(501)[0])), 0);
  TidyEngineFrame();
  // Set by hand because this second page is made without Page() and its stave.
  findscal_setdominant(kS * 1024);
  ASSERT_EQ(onebpp_tallowmerebmpsetup(bits.data(), bits.w, bits.h, 0), nullptr);
  const int s = Store(90, 100, 100, 118, 150, 300, 125);
  makemocg_dokeysignatures();
  EXPECT_TRUE(mocgraph_islive(90, s));
  // A count of one shows that no key signature was stored, not even a deleted one.
  EXPECT_EQ(fxdszsym_nofsymbols(), 1);
}

}  // namespace
