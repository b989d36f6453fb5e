// The two-voice pass: stems cut between two voices, heads shared between an
// up-stem and a down-stem, and breve and semibreve symbols made noteheads.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "Code/Varden/Ambigres.h"
#include "Code/Varden/Ambigresi.h"
#include "Code/Varden/Findbeam.h"
#include "Code/Varden/Findhead.h"
#include "Code/Varden/Findscal.h"
#include "Code/Varden/Findstav.h"
#include "Code/Varden/Findstem.h"
#include "Code/Varden/Fxdszsym.h"
#include "Code/Varden/Joints.h"
#include "Code/Varden/Lnheadpt.h"
#include "Code/Varden/Mocgraph.h"
#include "Code/Varden/Onebpp.h"
#include "VardenFixture.h"

namespace {

// A page of 20-px spacing with one five-line stave (lines at rows 100 to
// 180, not drawn: position p is at row 140 + 10 p) and the stems drawn on
// it; heads are stored where the tests put them.
class TwoVoices : public VardenTest {
 protected:
  static constexpr int kS = 20;
  struct stemline {
    int column, top, bottom;  // 2 px wide from column, rows [top, bottom)
  };
  void TearDown() override {
    stafflinethickness = 0;
    VardenTest::TearDown();
  }
  void Page(const std::vector<stemline>& stems) {
    TidyEngineFrame();
    PageBits bits(400, 320);
    bits.set(0, 0);
    for (const stemline& s : stems)
      for (int c = s.column; c < s.column + 2; ++c) bits.vline(c, s.top, s.bottom);
    ASSERT_EQ(onebpp_tallowmerebmpsetup(bits.data(), bits.w, bits.h, 0), nullptr);
    KeepLevelStave(20, 380, 100, kS, 1, 0, bits.w);
    stafflinethickness = 1024;
    lnheadpt_init();
    findbeam_find();
    findstem_find();
    ASSERT_EQ(findstem_count(), int(stems.size()));
    for (int i = 0; i < findstem_count(); ++i) mocgraph_addvertex(MOC_STEM, i);
  }
  // The stem drawn at a column.
  static int StemAt(int column) {
    for (int i = 0; i < findstem_count(); ++i) {
      int r, c;
      findstem_gettop(i, &r, &c);
      if (std::abs(c - column) <= 1) return i;
    }
    ADD_FAILURE() << "no stem at " << column;
    return -1;
  }
  // A solid head 26 px wide centred on row with its vertex.
  static int Head(int left, int row) {
    const int h = findhead_storehead(FINDHEAD_SOLID, left, left + 26, row, 100);
    mocgraph_addvertex(MOC_NOTEHEAD, h);
    return h;
  }
  static void JoinByGeometry(int head, int stem) {
    const joint j = joints_headstem(head, stem);
    ASSERT_TRUE(joints_exists(j)) << head << " " << stem;
    mocgraph_addedge(MOC_NOTEHEAD, head, j.first, MOC_STEM, stem, j.second, j.weight);
  }
  static std::vector<int> HeadsOf(int stem) {
    ambigres_stemhead list[AMBIGRES_HEADSOFSTEM];
    const int n = ambigres_headsofstem(stem, list);
    std::vector<int> out;
    for (int i = 0; i < n; ++i) out.push_back(list[i].index);
    return out;
  }
  // The direction code on the stem of its joint with a head (0 none).
  static int CodeOnStem(int stem, int head) {
    ambigres_stemhead list[AMBIGRES_HEADSOFSTEM];
    const int n = ambigres_headsofstem(stem, list);
    for (int i = 0; i < n; ++i)
      if (list[i].index == head) return list[i].onstem;
    return 0;
  }
  static int Top(int stem) {
    int r, c;
    findstem_gettop(stem, &r, &c);
    return r;
  }
  static int Bottom(int stem) {
    int r, c;
    findstem_getbottom(stem, &r, &c);
    return r;
  }
};

TEST_F(TwoVoices, AStemThroughTwoVoicesIsCutBetweenThem) {
  // The stem at columns 200-201; heads left of it end there, heads right
  // of it start there. The last left-right pair one position apart at most
  // (140 and 146) cuts at row 143; the heads within 5 rows of it go up
  // only with the stem at their right.
  Page({{200, 40, 260}});
  const int s = StemAt(200);
  struct {
    const char* what;
    int left, row;
    bool upper;
  } heads[] = {
      {"far above, right of the stem", 201, 100, true},
      {"right of the stem, 6 rows above the cut", 201, 137, true},
      {"left, 3 rows above the cut", 175, 140, true},
      {"right, 3 rows below the cut", 201, 146, false},
      {"far below, left of the stem", 175, 200, false},
  };
  std::vector<int> index;
  for (auto& h : heads) {
    index.push_back(Head(h.left, h.row));
    JoinByGeometry(index.back(), s);
  }
  ASSERT_TRUE(ambigres_couldbetwovoicestem(s));
  ambigres_dotwovoicestems();
  ASSERT_EQ(findstem_count(), 3);
  EXPECT_TRUE(mocgraph_vertexisdeleted(mocgraph_vertexfrommoi(MOC_STEM, s)));
  const int upper = 1, lower = 2;
  EXPECT_EQ(Bottom(upper), 143);
  EXPECT_EQ(Top(lower), 144);
  for (size_t k = 0; k < index.size(); ++k) {
    const int on = heads[k].upper ? upper : lower, off = heads[k].upper ? lower : upper;
    EXPECT_NE(CodeOnStem(on, index[k]), 0) << heads[k].what;
    EXPECT_EQ(CodeOnStem(off, index[k]), 0) << heads[k].what;
  }
  // Each half has a head at its cut end, so neither is cut again.
  EXPECT_FALSE(ambigres_couldbetwovoicestem(upper));
  EXPECT_FALSE(ambigres_couldbetwovoicestem(lower));
}

TEST_F(TwoVoices, ChordHeadsOnAStemThroughTwoVoicesAreKept) {
  // One stem (rows 40-260, middle row 150) through an upper voice at its
  // left and a lower voice at its right; the pair at rows 140 and 150 puts
  // the cut at row 145. Each head is judged by the part of the stem it
  // keeps once cut, not by the stem's middle, which lies between the voices.
  Page({{200, 40, 260}});
  const int s = StemAt(200);
  struct {
    const char* what;
    int left, row;
    bool kept;
  } heads[] = {
      {"upper voice, chord head a third up", 175, 120, true},
      {"upper voice, head of the pair", 175, 140, true},
      {"lower voice, head of the pair", 201, 150, true},
      {"lower voice, chord head a third down", 201, 170, true},
      {"left of the lower voice's stem, no second beside it", 175, 220, false},
  };
  std::vector<int> index;
  for (auto& h : heads) {
    index.push_back(Head(h.left, h.row));
    JoinByGeometry(index.back(), s);
  }
  ASSERT_TRUE(ambigres_couldbetwovoicestem(s));
  ambigres_needsdeletion(0);
  EXPECT_FALSE(mocgraph_vertexisdeleted(mocgraph_vertexfrommoi(MOC_STEM, s)));
  for (size_t k = 0; k < index.size(); ++k)
    EXPECT_EQ(mocgraph_vertexisdeleted(mocgraph_vertexfrommoi(MOC_NOTEHEAD, index[k])), !heads[k].kept)
        << heads[k].what;
}

TEST_F(TwoVoices, CuttingEndsOnAStemOfThreeVoices) {
  // Left-right pairs at three places along one stem: every cut stem is
  // shorter, so the cutting ends whatever the heads do.
  Page({{200, 20, 300}});
  const int s = StemAt(200);
  for (int row : {60, 140, 220}) {
    JoinByGeometry(Head(175, row), s);
    JoinByGeometry(Head(201, row), s);
  }
  JoinByGeometry(Head(175, 100), s);
  ambigres_dotwovoicestems();
  EXPECT_GE(findstem_count(), 3);
  EXPECT_LT(findstem_count(), 20);
  for (int i = 1; i < findstem_count(); ++i)
    if (!mocgraph_vertexisdeleted(mocgraph_vertexfrommoi(MOC_STEM, i))) {
      EXPECT_GE(Bottom(i), Top(i)) << i;
    }
  ambigres_fixtwovoiceclumps();  // and the whole pass ends too
}

TEST_F(TwoVoices, HeadsSharedByAnUpStemAndADownStem) {
  // Heads at rows 120, 140, 160 between a down-stem at their left (column
  // 174) and an up-stem at their right (column 200), joined to both with
  // the weights given (left, right).
  struct {
    const char* what;
    int uptop;        // the up-stem's top row
    bool thirdstem;   // the middle head is also joined to a stem further left
    int weights[3][2];
    int up[3];        // 1: the head stays with the up-stem, 0 the down-stem, 2 both
    int upbottom, downtop;
  } cases[] = {
      {"clean, lighter on the left", 40, false, {{300, 500}, {300, 500}, {300, 500}}, {1, 0, 0}, 120, 140},
      {"clean, lighter on the right", 40, false, {{500, 300}, {500, 300}, {500, 300}}, {1, 1, 0}, 140, 160},
      {"unclean: by weight alone", 40, true, {{300, 500}, {500, 300}, {300, 500}}, {0, 1, 0}, -1, -1},
      {"an up-stem a spacing above the heads", 100, false, {{300, 500}, {300, 500}, {300, 500}}, {2, 2, 2}, -1, -1},
  };
  for (auto& c : cases) {
    Page({{174, 110, 260}, {200, c.uptop, 170}, {140, 100, 260}});
    const int down = StemAt(174), up = StemAt(200), third = StemAt(140);
    const int upbottom = Bottom(up), downtop = Top(down);
    int h[3];
    for (int k = 0; k < 3; ++k) {
      h[k] = Head(174, 120 + 20 * k);
      mocgraph_addedge(MOC_NOTEHEAD, h[k], 4, MOC_STEM, down, k == 0 ? 9 : 11, c.weights[k][0]);
      mocgraph_addedge(MOC_NOTEHEAD, h[k], 6, MOC_STEM, up, k == 2 ? 10 : 11, c.weights[k][1]);
    }
    if (c.thirdstem) mocgraph_addedge(MOC_NOTEHEAD, h[1], 4, MOC_STEM, third, 11, 100);
    ambigres_splittwostemheads();
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(CodeOnStem(up, h[k]) != 0, c.up[k] != 0) << c.what << " head " << k;
      EXPECT_EQ(CodeOnStem(down, h[k]) != 0, c.up[k] != 1) << c.what << " head " << k;
    }
    if (c.upbottom > 0) {
      // The up-stem ends at its lowest head, the down-stem at its highest.
      EXPECT_EQ(Bottom(up), c.upbottom) << c.what;
      EXPECT_EQ(Top(down), c.downtop) << c.what;
      const std::vector<int> ups = HeadsOf(up), downs = HeadsOf(down);
      EXPECT_EQ(CodeOnStem(up, ups.back()), 10) << c.what;
      EXPECT_EQ(CodeOnStem(down, downs.front()), 9) << c.what;
    } else {
      EXPECT_EQ(Bottom(up), upbottom) << c.what;
      EXPECT_EQ(Top(down), downtop) << c.what;
    }
  }
}

TEST_F(TwoVoices, BreveAndSemibreveSymbolsBecomeNoteheads) {
  Page({});
  struct {
    const char* what;
    int code, left, row;
    bool becomes;
  } symbols[] = {
      {"a semibreve on the middle line", 51, 200, 140, true},
      {"a breve in the space below the stave", 50, 300, 190, true},
      {"a semibreve far below the stave", 51, 100, 280, false},
      {"a semibreve where a notehead is", 51, 60, 120, false},
  };
  const int covering = Head(62, 120);
  const int sharp = fxdszsym_storeclassification(178, 115, 196, 165, MOC_SHARP, 300, 140);
  mocgraph_addvertex(MOC_SHARP, sharp);
  std::vector<int> index;
  for (auto& s : symbols) {
    index.push_back(fxdszsym_storeclassification(s.left, s.row - 9, s.left + 28, s.row + 9, s.code, 300, s.row));
    mocgraph_addvertex(s.code, index.back());
  }
  ambigres_stemlessheadsfromsymbols();
  ASSERT_EQ(findhead_count(), 3);
  const int semibreve = 1, breve = 2;
  EXPECT_EQ(findhead_getnotetype(semibreve), FINDHEAD_SEMIBREVE);
  EXPECT_EQ(findhead_getnotetype(breve), FINDHEAD_BREVE);
  EXPECT_EQ(findhead_getleftposn(breve), 300);
  int row, stave, p;
  findhead_getvertposn(breve, &row, &stave, &p);
  EXPECT_EQ(p, 5);
  EXPECT_TRUE(mocgraph_islive(MOC_NOTEHEAD, semibreve));
  EXPECT_TRUE(mocgraph_islive(MOC_NOTEHEAD, breve));
  EXPECT_TRUE(mocgraph_islive(MOC_NOTEHEAD, covering));
  // The sharp just left of the semibreve joins it.
  EXPECT_GT(mocgraph_getedgeweightbetween(mocgraph_vertexfrommoi(MOC_SHARP, sharp),
                                          mocgraph_vertexfrommoi(MOC_NOTEHEAD, semibreve)),
            0);
  for (size_t k = 0; k < index.size(); ++k) EXPECT_TRUE(mocgraph_islive(symbols[k].code, index[k])) << symbols[k].what;
}

}  // namespace
