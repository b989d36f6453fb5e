// The drawn-object table: appends and their cap, completions, placement
// from scan rectangles and the barline alignment of pages without them.
#include <gtest/gtest.h>

#include <cstring>

#include "document/ManuscriptStore.h"
#include "document/PageRecord.h"
#include "document/PageStoreLinks.h"
#include "rendering/DrawnObjects.h"
#include "rendering/EditorState.h"
#include "support/score/StreamBuilder.h"

namespace {

class DrawnObjectsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetDrawnObjects();
    openScan.nObjRects = 0;
    pagenstaves = 0;
    ShownPage().outimageZoom = 100;
    std::memset(SmallStave, 0, sizeof SmallStave);
  }
  void TearDown() override {
    openScan.nObjRects = 0;
    pagenstaves = 0;
    EmptyManuscriptStore();
  }
  static void Rect(int i, int x1, int x2, int y1, int y2) {
    openScan.objRects[i] = ObjRect{int16_t(x1), int16_t(x2), int16_t(y1), int16_t(y2)};
  }
};

TEST_F(DrawnObjectsTest, AppendWidensSmallBoxesAndTheStaveBand) {
  dstavey1[0] = 50;
  dstavey2[0] = 60;
  updatedrawndata(10, 10, 40, 40, 0, 1, 7);  // a zero box
  const DrawnEntry& e = drawndata[0];
  EXPECT_EQ(e.x1, 10);
  EXPECT_EQ(e.x2, 12);
  EXPECT_EQ(e.y1, 40);
  EXPECT_EQ(e.y2, 42);
  EXPECT_EQ(e.stave, 1);
  EXPECT_EQ(e.offset, 7);
  EXPECT_EQ(e.dstave, 0);
  EXPECT_EQ(ndrawn, 1);
  // The band grows to one beyond the given box, not the widened one.
  EXPECT_EQ(dstavey1[0], 39);
  EXPECT_EQ(dstavey2[0], 60);
  updatedrawndata(0, 5, 55, 70, -1, 0, 0);  // no drawn stave: band untouched
  EXPECT_EQ(dstavey2[0], 60);
}

TEST_F(DrawnObjectsTest, PastTheCapTheSpareEntryTakesEachFurtherObject) {
  for (int i = 0; i < 5000; ++i) updatedrawndata(i % 100, i % 100 + 4, 0, 4, -1, 1, i);
  EXPECT_EQ(ndrawn, 4096);
  EXPECT_EQ(drawndata[4095].offset, 4095);
  EXPECT_EQ(drawndata[4096].offset, 4999);  // the last object
  skipdrawndata();
  EXPECT_EQ(ndrawn, 4096);
}

TEST_F(DrawnObjectsTest, CompletionAndReplacement) {
  dstavey1[2] = 110;
  dstavey2[2] = 115;
  updatedrawndata(0, 0, 0, 0, -1, 3, 9);  // reserved
  updatedrawndata2(100, 120, -100, -120, 2, 0);
  EXPECT_EQ(drawndata[0].x1, 100);
  EXPECT_EQ(drawndata[0].x2, 120);
  EXPECT_EQ(drawndata[0].y1, 100);
  EXPECT_EQ(drawndata[0].y2, 120);
  EXPECT_EQ(drawndata[0].stave, 3);
  EXPECT_EQ(dstavey1[2], 99);
  EXPECT_EQ(dstavey2[2], 121);
  updatedrawndata3(5, 5, 200, 230, 2, 0);
  EXPECT_EQ(drawndata[0].x2, 7);
  EXPECT_EQ(drawndata[0].y2, 230);
  EXPECT_EQ(dstavey2[2], 231);
}

TEST_F(DrawnObjectsTest, ObjectsKeepTheirOrderOnAStave) {
  // Slot 1: a clef, a key signature, a chord and a rest, one rectangle each.
  testsupport::ScoreBuilder score(2);
  testsupport::ChordFields c;
  c.notes = {testsupport::NoteByte(16)};
  c.duration = 5;
  score.Slot(1).Clef(1).KeySig(2, true).Chord(c).Rest(5).Clef(7);
  score.EndSystem().EndPage().EndScore();
  score.Install();
  pagenstaves = 1;
  openScan.nObjRects = 5;
  Rect(0, 100, 120, 0, 10);
  Rect(1, 90, 95, 0, 10);   // key left of the clef: kept, not moved
  Rect(2, 80, 88, 0, 10);   // chord left of the key: moved with it
  Rect(3, 200, 210, 0, 10);
  Rect(4, 150, 170, 0, 10);  // clef left of the rest: moved
  const int32_t offsets[5] = {0, 2, 3, 9, 11};
  int n = 0, x = 0;
  int xs[5];
  for (int i = 0; i < 5; ++i) {
    n = ndrawn;
    const uint8_t* item = manuscriptArea[1] + offsets[i];
    updatexpos(&n, &x, item, manuscriptPtr[1] - offsets[i], 0);
    EXPECT_EQ(n, i + 1);
    xs[i] = x;
    updatedrawndata(x, x + 5, 0, 5, 0, 1, offsets[i]);
  }
  EXPECT_EQ(xs[0], 100);
  EXPECT_EQ(xs[1], 100);
  EXPECT_EQ(openScan.objRects[1].x1, 90);  // a key signature keeps its rectangle
  EXPECT_EQ(xs[2], 90);
  EXPECT_EQ(openScan.objRects[2].x1, 90);
  EXPECT_EQ(openScan.objRects[2].x2, 98);
  EXPECT_EQ(xs[4], 200);
  EXPECT_EQ(openScan.objRects[4].x1, 200);
  EXPECT_EQ(openScan.objRects[4].x2, 220);
  // The moves stay in memory: the stream is untouched.
  EXPECT_EQ(manuscriptArea[1][0], 0x09);
}

TEST_F(DrawnObjectsTest, WithoutRectanglesNothingMoves) {
  int n = 3, x = 77;
  const uint8_t clef[2] = {0x09, 0};
  updatexpos(&n, &x, clef, 2, 0);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(x, 77);
  int x1 = 1, y1 = 1, x2 = 1, y2 = 1;
  EXPECT_FALSE(getdrawncoords(0, 1, 0, &x1, &y1, &x2, &y2));
  EXPECT_EQ(x1, 1);
}

TEST_F(DrawnObjectsTest, ScanBoxesOnSmallStavesStretch) {
  openScan.nObjRects = 1;
  ShownPage().outimageZoom = 50;
  Rect(0, 20, 40, 260, 300);
  SmallStave[2] = 1;
  int x1, y1, x2, y2;
  ASSERT_TRUE(getdrawncoords(0, 2, 100, &x1, &y1, &x2, &y2));
  EXPECT_EQ(x1, 10);
  EXPECT_EQ(x2, 20);
  EXPECT_EQ(y1, 140);  // 130 stretched by 4/3 from 100
  EXPECT_EQ(y2, 166);
  EXPECT_FALSE(getdrawncoords(5, 1, 0, &x1, &y1, &x2, &y2));
  EXPECT_EQ(x1 | y1 | x2 | y2, 0);
}

TEST_F(DrawnObjectsTest, BarlinesOfASystemEndAtTheLargestX) {
  int first = 300, second = 320, index = 0;
  updateBarlinepos(&first, 0, &index);
  EXPECT_TRUE(corrected);
  EXPECT_EQ(index, 1);
  index = 0;
  updateBarlinepos(&second, 0, &index);
  EXPECT_EQ(barlinex[0][0], 320);
  // The pass again: both at 320, nothing moves.
  corrected = false;
  first = 300;
  second = 320;
  index = 0;
  updateBarlinepos(&first, 0, &index);
  index = 0;
  updateBarlinepos(&second, 0, &index);
  EXPECT_EQ(first, 320);
  EXPECT_EQ(second, 320);
  EXPECT_FALSE(corrected);
  // Beyond the table the x is left alone and the index still counts.
  int x = 500;
  index = kBarlinesPerSystem;
  updateBarlinepos(&x, 0, &index);
  EXPECT_EQ(x, 500);
  EXPECT_EQ(index, kBarlinesPerSystem + 1);
  index = 0;
  updateBarlinepos(&x, kBarlineSystems, &index);
  EXPECT_EQ(x, 500);
}

}  // namespace
