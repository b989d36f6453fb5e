// The graph builder's symbol step on small pages of symbols.
#include "Code/Varden/Findscal.h"
#include "Code/Varden/Fxdszsym.h"
#include "Code/Varden/Lnheadpt.h"
#include "Code/Varden/Makemocg.h"
#include "Code/Varden/Mocgraph.h"
#include "Code/Varden/Onebpp.h"
#include "VardenFixture.h"

namespace {

const int kS = 20;

class Makemocg : public VardenTest {
 protected:
  PageBits bits{400, 400};
  void SetUp() override {
    VardenTest::SetUp();
    findscal_setdominant(kS * 1024);
    findscal_setmaximum(kS * 1024);
    bits.set(0, 0);
    ASSERT_EQ(onebpp_tallowmerebmpsetup(bits.data(), bits.w, bits.h, 0), nullptr);
    lnheadpt_init();
  }
  // A symbol with its vertex, centred on (row, column).
  int Symbol(int type, int row, int column, int half = 3) {
    const int i = fxdszsym_storeclassification(column - half, row - half, column + half, row + half, type, 300, row);
    mocgraph_addvertex(type, i);
    return i;
  }
  int Weight(int type, int a, int b) {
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

}  // namespace
