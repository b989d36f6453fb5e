// Candidate probabilities, the deletion checks of symbols, and overlap and
// rejection removal on small graphs of fixed-size symbols.
#include <cmath>
#include <vector>

#include "Code/Varden/Ambigres.h"
#include "Code/Varden/Findhead.h"
#include "Code/Varden/Findscal.h"
#include "Code/Varden/Fxdszsym.h"
#include "Code/Varden/Lnheadpt.h"
#include "Code/Varden/Mocgraph.h"
#include "Code/Varden/Onebpp.h"
#include "VardenFixture.h"

namespace {

const int kS = 20;  // spacing, pixels
const int kFloating = 160, kRest = 43, kAugDot = 150, kRepeatDot = 140, kDynamic = 300;

class Ambigres : public VardenTest {
 protected:
  void SetUp() override {
    VardenTest::SetUp();
    findscal_setdominant(kS * 1024);
  }
  // A symbol of one spacing square (weight e^4) with its vertex.
  int Symbol(int type, int cost, int size = kS, int left = 100) {
    const int i = fxdszsym_storeclassification(left, 100, left + size, 100 + size, type, cost, 100 + size / 2);
    mocgraph_addvertex(type, i);
    return i;
  }
  double P(int type, int index) { return ambigres_contextualptrue(mocgraph_vertexfrommoi(type, index)); }
  bool Live(int type, int index) { return !mocgraph_vertexisdeleted(mocgraph_vertexfrommoi(type, index)); }
};

TEST_F(Ambigres, BaseProbabilityFromCostAndWeight) {
  for (double w : {std::exp(2.5), std::exp(4.5), 3.0, 1e6}) EXPECT_DOUBLE_EQ(ambigres_ptruefromcostweight(1024, w), 0.5);
  const double e = std::exp(4.5);
  EXPECT_DOUBLE_EQ(ambigres_ptruefromcostweight(0, e), e / (1 + e));  // a notehead of cost 0
  EXPECT_NEAR(ambigres_ptruefromcostweight(0, e), 0.989, 0.0005);
  EXPECT_DOUBLE_EQ(ambigres_weightfromsize(kS, kS), std::exp(4.0));
  EXPECT_DOUBLE_EQ(ambigres_ptruefrombbox(1024, 0, 0, 3 * kS, kS), 0.5);
  // A larger weight falls faster past 1024.
  EXPECT_LT(ambigres_ptruefromcostweight(2048, std::exp(5.0)), ambigres_ptruefromcostweight(2048, std::exp(2.5)));
}

TEST_F(Ambigres, NeighbourUpdates) {
  struct {
    double p, q;
    int w;
  } rows[] = {{0.3, 0.9, 1024}, {0.3, 0.9, 10}, {0.7, 0.2, 500}, {0.5, 0.0, 10}, {0.01, 1.0, 1000}};
  for (const auto& r : rows) {
    const double c = ambigres_contextualprob(r.p, r.q, r.w);
    EXPECT_GE(c, r.p - 1e-12);  // never lowers p
    if (r.w == 1024 || r.q == 0) {
      EXPECT_DOUBLE_EQ(c, r.p);
    }
    // A missing second neighbour gives the one-neighbour update.
    EXPECT_NEAR(ambigres_twicecontextualprob(r.p, r.q, r.w, 0, 1024), c, 1e-12);
    EXPECT_NEAR(ambigres_twicecontextualprob(r.p, 0, 1024, r.q, r.w), c, 1e-12);
  }
  EXPECT_GT(ambigres_contextualprob(0.5, 1.0, 10), 0.99);  // a sure neighbour, a near-perfect joint
}

TEST_F(Ambigres, ContextualProbabilitiesAreClamped) {
  const int high = Symbol(kFloating, 0, 10 * kS);   // p about 1 - 3e-6
  const int low = Symbol(kFloating, 200000, kS);    // p underflows to 0
  EXPECT_DOUBLE_EQ(P(kFloating, high), 0.9999);
  EXPECT_DOUBLE_EQ(P(kFloating, low), 0.0001);
}

TEST_F(Ambigres, DotsNeedTheirCompany) {
  const int rest = Symbol(kRest, 500);
  const int owned = Symbol(kAugDot, 500);
  const int lonely = Symbol(kAugDot, 500);
  const int a = Symbol(kRepeatDot, 500), b = Symbol(kRepeatDot, 500);
  mocgraph_addedge(kAugDot, owned, 11, kRest, rest, 11, 300);
  mocgraph_addedge(kAugDot, lonely, -1, kRest, rest, -1, -1);  // an overlap is no owner
  mocgraph_addedge(kRepeatDot, a, 11, kRepeatDot, b, 11, 1024);  // no barline: both go
  ambigres_needsdeletion(1);
  EXPECT_TRUE(Live(kAugDot, owned));
  EXPECT_FALSE(Live(kAugDot, lonely));
  EXPECT_TRUE(fxdszsym_shapesisdeleted(lonely));
  EXPECT_FALSE(Live(kRepeatDot, a));
  EXPECT_FALSE(Live(kRepeatDot, b));
  EXPECT_EQ(ambigres_nofdeletions(AMBIGRES_BYAUGDOT), 1);
  EXPECT_EQ(ambigres_nofdeletions(AMBIGRES_BYREPEATDOT), 2);
}

TEST_F(Ambigres, OfTwoEqualOverlappingCandidatesTheLaterLoses) {
  const int a = Symbol(kDynamic, 700), b = Symbol(kDynamic, 700);
  mocgraph_addedge(kDynamic, b, -1, kDynamic, a, -1, -1);
  ambigres_overlapremoval(1);
  EXPECT_TRUE(Live(kDynamic, a));
  EXPECT_FALSE(Live(kDynamic, b));
  EXPECT_EQ(ambigres_nofremovalpasses(), 1);
}

TEST_F(Ambigres, OnlyTheMostCertainLosersGoInOnePass) {
  // Log-odds are (c / 1024 - 1) x 4 here: the pairs differ by 1.0 and 0.5.
  const int a = Symbol(kDynamic, 1024), b = Symbol(kDynamic, 1280);
  const int c = Symbol(kDynamic, 1024), d = Symbol(kDynamic, 1152);
  mocgraph_addedge(kDynamic, a, -1, kDynamic, b, -1, -1);
  mocgraph_addedge(kDynamic, c, -1, kDynamic, d, -1, -1);
  ambigres_overlapremoval(0);
  EXPECT_FALSE(Live(kDynamic, b));
  EXPECT_FALSE(Live(kDynamic, d));
  EXPECT_TRUE(Live(kDynamic, a) && Live(kDynamic, c));
  EXPECT_FALSE(fxdszsym_shapesisdeleted(b));  // objects kept
  EXPECT_EQ(ambigres_nofremovalpasses(), 2);  // 0.5 waits below the threshold 0.8
}

TEST_F(Ambigres, AFrozenLoserWaitsForTheNextPass) {
  // b loses to a and c to b equally surely; deleting b freezes c, which
  // is skipped, and with b gone c has nothing left to lose to.
  const int a = Symbol(kDynamic, 1024), b = Symbol(kDynamic, 1280), c = Symbol(kDynamic, 1536);
  mocgraph_addedge(kDynamic, a, -1, kDynamic, b, -1, -1);
  mocgraph_addedge(kDynamic, b, -1, kDynamic, c, -1, -1);
  ambigres_overlapremoval(0);
  EXPECT_TRUE(Live(kDynamic, a));
  EXPECT_FALSE(Live(kDynamic, b));
  EXPECT_TRUE(Live(kDynamic, c));  // its overlap went with b
  EXPECT_EQ(ambigres_nofremovalpasses(), 1);
}

TEST_F(Ambigres, OfTwoSureCandidatesTheCostlierLoses) {
  // Both are clamped to 0.9999; the earlier one costs more and loses.
  const int a = Symbol(kFloating, 100, 10 * kS), b = Symbol(kFloating, 0, 10 * kS);
  ASSERT_DOUBLE_EQ(P(kFloating, a), P(kFloating, b));
  mocgraph_addedge(kFloating, b, -1, kFloating, a, -1, -1);
  ambigres_overlapremoval(1);
  EXPECT_FALSE(Live(kFloating, a));
  EXPECT_TRUE(Live(kFloating, b));
}

TEST_F(Ambigres, AHeadCentredInsideAClefIsPartOfIt) {
  // A costly clef (thick strokes spoil its match) still takes the sure
  // head its filled loop made; heads with their centre outside its box stay.
  // Stemless heads, so that no structural check takes them.
  const int kTreble = 80;
  PageBits bits(400, 320);
  bits.set(0, 0);
  ASSERT_EQ(onebpp_tallowmerebmpsetup(bits.data(), bits.w, bits.h, 0), nullptr);
  KeepLevelStave(20, 380, 100, kS, 1, 0, bits.w);
  lnheadpt_init();
  Symbol(kTreble, 3000, 3 * kS);  // box columns and rows 100-160
  struct {
    int left, row;
    bool kept;
  } heads[] = {{124, 130, false}, {112, 104, false}, {162, 130, true}, {124, 160, true}, {124, 60, true}};
  std::vector<int> index;
  for (const auto& h : heads) {
    index.push_back(findhead_storehead(FINDHEAD_SEMIBREVE, h.left, h.left + 12, h.row, 0));
    mocgraph_addvertex(MOC_NOTEHEAD, index.back());
  }
  ambigres_overlapremoval(0);
  for (size_t i = 0; i < index.size(); ++i)
    EXPECT_EQ(Live(MOC_NOTEHEAD, index[i]), heads[i].kept) << heads[i].left << "," << heads[i].row;
  EXPECT_TRUE(Live(kTreble, 0));
}

TEST_F(Ambigres, RejectionKeepsExactlyOneHalf) {
  const int half = Symbol(kDynamic, 1024), worse = Symbol(kDynamic, 1025);
  ambigres_rejectremoval();
  EXPECT_TRUE(Live(kDynamic, half));
  EXPECT_FALSE(Live(kDynamic, worse));
  EXPECT_TRUE(fxdszsym_shapesisdeleted(worse));
}

TEST_F(Ambigres, UnknownTypesAreAFailedCheck) {
  for (int type : {4, 8, 28, 2000}) {
    mocgraph_addvertex(type, 0);
    EXPECT_TRUE(FailsCheck([type] { ambigres_compcostfrommoi(type, 0); })) << type;
  }
}

}  // namespace
