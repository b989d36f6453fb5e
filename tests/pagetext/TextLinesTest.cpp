/*
 * Checks the steps that turn character rectangles into text lines: dropping empty boxes and dotted
 * leaders, grouping boxes into lines, measuring the lines, parting words and marking lyrics. All
 * lines share one rectangle array, and a line's end is the index just past its last box, so a line
 * begins where the one before it ends. The tests run GetLineData before they look for word gaps or
 * lyric lines in several boxes. The fixture sets the global resolution to 300 before each test,
 * which makes an inch 300 pixels.
 */
#include "pagetext/TextLines.h"

#include <gtest/gtest.h>

#include <vector>

#include "document/PageRecord.h"
#include "reading/PageRecords.h"

namespace {

// The default weight of 60 is above the 30 below which a mark cannot be a dot. Fields not set
// here, such as joins, are zero.
TRECT Rect(int left, int top, int right, int bottom, int weight = 60) {
  TRECT r{};
  r.left = left;
  r.right = right;
  r.top = int16_t(top);
  r.bottom = int16_t(bottom);
  r.weight = uint8_t(weight);
  return r;
}

TLINEDATA Line(int end, int height) {
  TLINEDATA l{};
  l.end = int16_t(end);
  l.height = int16_t(height);
  return l;
}

class TextLinesTest : public ::testing::Test {
 protected:
  void SetUp() override { readScan.dpi = 300; }
};

TEST_F(TextLinesTest, CommonAverageProFindsClustersLargestFirst) {
  // The values are used up: those taken into a cluster become -1 in the caller's array, so it
  // cannot be measured twice.
  std::vector<int> equal = {40, 40, 40, 40};
  int means[2] = {0, 0};
  EXPECT_EQ(CommonAveragePro(equal.data(), 4, 2, means, 2, 1), 1);
  EXPECT_EQ(means[0], 40);
  EXPECT_EQ(equal, std::vector<int>(4, -1)) << "every value used";

  // 50, 51, 52 and 51 form the larger cluster, with a mean of 204 / 4 = 51; 10, 11 and 10 form the
  // smaller one.
  std::vector<int> two = {10, 11, 50, 51, 52, 10, 51};
  EXPECT_EQ(CommonAveragePro(two.data(), 7, 2, means, 2, 3), 2);
  EXPECT_EQ(means[0], 51);
  EXPECT_EQ(means[1], 10) << "31/3 is 10.33: rounded to 10";

  std::vector<int> few = {10, 50};
  EXPECT_EQ(CommonAveragePro(few.data(), 2, 2, means, 2, 3), 0) << "no cluster of three";
}

TEST_F(TextLinesTest, LineGeometryFromTheCharacterBoxes) {
  // Capitals 100..130 and small letters 110..130 with two descenders to 138.
  std::vector<TRECT> r;
  for (int i = 0; i < 6; ++i) r.push_back(Rect(20 * i, i % 2 ? 110 : 100, 20 * i + 15, 130));
  r.push_back(Rect(130, 110, 145, 138));
  r.push_back(Rect(150, 110, 165, 138));
  r.push_back(Rect(170, 110, 185, 138));
  TLINEDATA line = Line(int(r.size()), 40);
  GetLineData(r.data(), &line, 1);
  EXPECT_EQ(line.top, 100);
  EXPECT_EQ(line.mean, 110);
  EXPECT_EQ(line.base, 130);
  EXPECT_EQ(line.descender, 138);
  // Top to base is 30 rows. Whole-number division makes the scaled height 1380 / 34 = 40 and the
  // small height 300 / 34 = 8.
  EXPECT_EQ(line.scaledHeight, 30 * 46 / 34);
  EXPECT_EQ(line.smallHeight, 30 * 10 / 34);
  EXPECT_EQ(line.tolerance, 5);
  // The boxes end at column 185, short of the 300 pixels of an inch, so no slope is fitted.
  EXPECT_EQ(line.slope, 0.0) << "shorter than an inch";

  // Characters all below a third of the line's height give no lines.
  std::vector<TRECT> dots = {Rect(0, 100, 5, 105), Rect(10, 100, 15, 105), Rect(20, 100, 25, 105)};
  // The height of 40 is given by the caller, not taken from the boxes. A third of it is 13, and
  // the boxes are 5 high, so base and top become -1 while the fitted values still follow the
  // boxes.
  TLINEDATA low = Line(3, 40);
  GetLineData(dots.data(), &low, 1);
  EXPECT_EQ(low.base, -1);
  EXPECT_EQ(low.top, -1);
  EXPECT_EQ(low.fitBase, 105);
  EXPECT_EQ(low.fitTop, 100);
}

TEST_F(TextLinesTest, ALongBaselineGivesTheSlope) {
  // 20 characters over 400 pixels, falling one row every 40 columns.
  std::vector<TRECT> r;
  for (int i = 0; i < 20; ++i) r.push_back(Rect(20 * i, 100 + i / 2, 20 * i + 15, 130 + i / 2));
  TLINEDATA line = Line(20, 32);
  GetLineData(r.data(), &line, 1);
  EXPECT_EQ(line.fitX, 0);
  EXPECT_EQ(line.fitBase, 130);
  // The last box, i = 19, lies 19 / 2 = 9 rows lower and ends at column 19 * 20 + 15 = 395.
  EXPECT_NEAR(line.slope, 9.0 / 395.0, 1e-9);
}

TEST_F(TextLinesTest, WordSpacesAtWideGapsAndEveryTwentyOneCharacters) {
  // 30 characters touching each other: cut all the same.
  std::vector<TRECT> r;
  for (int i = 0; i < 30; ++i) r.push_back(Rect(10 * i, 100, 10 * i + 9, 130));
  std::vector<FULLTEXTBLOCK> b(30);
  TLINEDATA line = Line(30, 30);
  GetLineData(r.data(), &line, 1);
  FindWordSpaces(nullptr, 0, 0, r.data(), b.data(), &line, 1, false, true);
  EXPECT_EQ(line.spaceThreshold, kNoWordSpaces);
  // Counts the boxes since the last word start. Boxes 0 to 20 make the first word of 21, and box
  // 21 opens the next.
  int run = 0, longest = 0;
  for (int i = 0; i < 30; ++i) {
    run = (b[i].flagsA & kBlockWordStart) ? 1 : run + 1;
    longest = std::max(longest, run);
  }
  EXPECT_EQ(longest, 21);
  EXPECT_TRUE(b[20].flagsA & kBlockWordEnd);
  EXPECT_TRUE(b[21].flagsA & kBlockWordStart);

  // Two words of four letters, 2 pixels apart within, 20 between.
  std::vector<TRECT> w;
  // The shift of 18 begins at box 4: box 3 ends at 45 and box 4 starts at 66, a gap of 21 against
  // 3 inside the words.
  for (int i = 0; i < 8; ++i) w.push_back(Rect(12 * i + (i >= 4 ? 18 : 0), 100, 12 * i + 9 + (i >= 4 ? 18 : 0), 130));
  w[1].joins = 2;  // joined letters are never parted
  std::vector<FULLTEXTBLOCK> wb(8);
  TLINEDATA two = Line(8, 30);
  GetLineData(w.data(), &two, 1);
  FindWordSpaces(nullptr, 0, 0, w.data(), wb.data(), &two, 1, false, true);
  // 8 x 6 = 48 exceeds 21, so the largest gap decides, and 21 / 2 gives 10. Gaps of 3 stay under
  // it and the gap of 21 passes.
  EXPECT_EQ(two.spaceThreshold, 10) << "min(8 x mean 6, largest 21) / 2";
  // Only box 4 carries the flag. The first box of the line does not, so code that walks the words
  // must take a line's start as a word's start.
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ((wb[i].flagsA & kBlockWordStart) != 0, i == 4) << i;
  EXPECT_TRUE(wb[4].flagsA & kBlockWideSpace) << "21 exceeds half of 30";

  // A single box has no gap to measure, so the threshold reports no word spaces.
  TLINEDATA one = Line(1, 30);
  FindWordSpaces(nullptr, 0, 0, w.data(), wb.data(), &one, 1, false, true);
  EXPECT_EQ(one.spaceThreshold, kNoWordSpaces);
}

TEST_F(TextLinesTest, FiveDotsInARowAreALeaderFourAreNot) {
  for (int dots : {5, 4}) {
    std::vector<TRECT> r = {Rect(0, 80, 40, 130)};  // a letter, not a dot
    for (int i = 0; i < dots; ++i) r.push_back(Rect(100 + 20 * i, 120, 104 + 20 * i, 124, 80));
    int count = int(r.size());
    // The boxes are closed up in place and only count shrinks; the vector keeps its size, so
    // entries from count on must not be read. With five dots 6 boxes become 2, with four all 5
    // stay.
    RemoveDottedLines(r.data(), &count);
    EXPECT_EQ(count, dots == 5 ? 2 : 5) << dots << " dots";
    EXPECT_EQ(r[0].left, 0);
    if (dots == 5) {
      EXPECT_EQ(r[1].left, 100) << "the dot that began the chain stays";
    }
  }
  // Light marks (below weight 30) are never dots.
  std::vector<TRECT> light;
  for (int i = 0; i < 6; ++i) light.push_back(Rect(100 + 20 * i, 120, 104 + 20 * i, 124, 20));
  int count = 6;
  RemoveDottedLines(light.data(), &count);
  EXPECT_EQ(count, 6);
}

TEST_F(TextLinesTest, TypefaceAndStyleVotes) {
  std::vector<FULLTEXTBLOCK> b(6);
  // Faces 3 and 7 tie both in blocks, two each, and in weight, 10 + 40 against 20 + 30. Marking
  // block 0 as slanted takes its vote from face 3, and 7 wins.
  const uint8_t faces[] = {3, 7, 7, 3, 200, 200};
  for (int i = 0; i < 6; ++i) {
    b[i].typeface = faces[i];
    b[i].flagsB = kBlockTypefaceKnown;
    b[i].weight = int16_t(10 * (i + 1));
  }
  EXPECT_EQ(GetFontNew(b.data(), 0, 6), 3) << "a tie goes to the lower id; ids above 24 are skipped";
  b[0].flagsA = kBlockSlantMarked;
  EXPECT_EQ(GetFontNew(b.data(), 0, 6), 7);
  // A start of -1 is accepted and gives 0, no typeface.
  EXPECT_EQ(GetFontNew(b.data(), -1, 6), 0);
  std::vector<FULLTEXTBLOCK> many(300);
  for (FULLTEXTBLOCK& m : many) m.typeface = 9, m.flagsB = kBlockTypefaceKnown;
  EXPECT_EQ(GetFontNew(many.data(), 0, 300), 9) << "counts go past 255";

  // Weights 10..60 (210 in all): style 1 on blocks 4 to 6 (150) wins.
  for (int i = 0; i < 6; ++i) b[i].flagsB = i >= 3 ? kBlockStyle1 : 0;
  b[0].flagsA = kBlockStyle3;
  TLINEDATA line = Line(6, 30);
  // The verdict for the whole line is stored in its first block alone: block 0 gains style 1 and
  // loses its own style 3, and the blocks that had style 1 are cleared.
  equaliseFontStyle(b.data(), &line, 1);
  EXPECT_TRUE(b[0].flagsB & kBlockStyle1);
  EXPECT_FALSE(b[0].flagsA & kBlockStyle3);
  for (int i = 1; i < 6; ++i) EXPECT_FALSE(b[i].flagsB & kBlockStyle1);
}

TEST_F(TextLinesTest, SmallOperations) {
  EXPECT_EQ(getTypefaceId(false, false, true), 16);
  EXPECT_EQ(getTypefaceId(true, true, false), 19);
  EXPECT_TRUE(coordsOverlap(0, 0, 10, 10, 4, 4, 20, 20));
  EXPECT_FALSE(coordsOverlap(0, 0, 10, 10, 10, 0, 20, 10)) << "centres on the edges only";
  // The second box lies within the first one's columns but 20 rows below it, so sharing columns
  // alone is no overlap.
  EXPECT_FALSE(coordsOverlap(0, 0, 10, 10, 2, 30, 8, 40));
}

TEST_F(TextLinesTest, LinesFromCharactersAndLyricLinesUnderAStave) {
  // Two rows of characters, given out of order, plus a stray empty box.
  std::vector<TRECT> r = {Rect(300, 400, 315, 430), Rect(100, 200, 115, 230), Rect(120, 200, 135, 230),
                          Rect(320, 400, 335, 430), Rect(900, 400, 915, 430), Rect(920, 400, 935, 430),
                          Rect(600, 400, 615, 430), Rect(620, 400, 635, 430)};
  int count = int(r.size());
  // There can be no more lines than boxes, so this size is enough.
  std::vector<TLINEDATA> lines(r.size());
  int nLines = 0;
  // Sorts the boxes in place, which is why the box at 100 comes first afterwards. Gaps of 265
  // pixels, such as 335 to 600, part the lower row into three lines.
  FindTextLines(r.data(), &count, nullptr, lines.data(), &nLines, nullptr, 0);
  ASSERT_EQ(nLines, 4) << "one line above, three pieces below";
  EXPECT_EQ(lines[0].end, 2);
  EXPECT_EQ(r[0].left, 100);
  EXPECT_EQ(r[2].left, 300);
  EXPECT_EQ(lines[3].end, 8);
  GetLineData(r.data(), lines.data(), nLines);

  stave s{};
  s.xst = 50;
  s.xen = 1200;
  s.y1 = 300;
  s.y2 = 360;
  SetLyricBlocks(r.data(), lines.data(), nLines, &s, 1);
  EXPECT_FALSE(lines[0].flags & kLineLyric) << "above the stave";
  for (int l = 1; l < 4; ++l) EXPECT_TRUE(lines[l].flags & kLineLyric) << l;
  s.y2 = 200;  // the text far below the stave now
  s.y1 = 140;
  // The lines still carry the flags of the first call, so this one has to clear them, not merely
  // leave them unset.
  SetLyricBlocks(r.data(), lines.data(), nLines, &s, 1);
  for (int l = 1; l < 4; ++l) EXPECT_FALSE(lines[l].flags & kLineLyric) << l;
}

// The dot of an i stands above the line's small letters, further up than
// a stray mark may: it joins the line only over the i's stem.
TEST_F(TextLinesTest, TheDotOfAnIJoinsItsLine) {
  // A dot at 152 lies within the stem's columns, 148 to 159. One at 190 is past the last letter,
  // which ends at 180, and becomes a line of its own.
  for (const int dotLeft : {152, 190}) {
    std::vector<TRECT> r = {Rect(120, 655, 145, 685), Rect(148, 656, 159, 676), Rect(dotLeft, 644, dotLeft + 4, 649),
                            Rect(163, 656, 180, 676)};
    int count = int(r.size());
    std::vector<TLINEDATA> lines(r.size());
    int nLines = 0;
    FindTextLines(r.data(), &count, nullptr, lines.data(), &nLines, nullptr, 0);
    EXPECT_EQ(nLines, dotLeft == 152 ? 1 : 2) << dotLeft;
  }
}

TEST_F(TextLinesTest, EmptyRectanglesAreDropped) {
  // One word a row of 32 pixels, 8 rows; ink at (5, 3).
  std::vector<uint8_t> image(32, 0);
  // A row takes 4 bytes, so row 3 starts at byte 12. The lowest bit is the leftmost column, which
  // puts bit 5 at column 5.
  image[3 * 4 + 0] = 1 << 5;
  std::vector<TRECT> r = {Rect(0, 0, 10, 7), Rect(12, 0, 20, 7), Rect(0, 6, 31, 9)};
  int count = 3;
  RemoveEmptyBlocks(image.data(), 0, 7, r.data(), &count);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(r[0].left, 0);
  // Both edges belong to a rectangle, so equal edges cover one pixel, here the inked one.
  EXPECT_EQ(InkPercent(image.data(), 0, 7, Rect(5, 3, 5, 3)), 100);
}

}  // namespace
