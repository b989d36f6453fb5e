// Skew search, rotation, right-angle test and the turns, on pages drawn by
// scripts/render-test-pages (stave lines 20 px apart at 300 dpi).
#include <gtest/gtest.h>

#include <cmath>

#include "PageTools.h"
#include "imageinput/Preprocess.h"

using namespace imageinput;
using pagetools::PagePath;
using pagetools::ReadPgm;

namespace {

struct SkewCase {
  const char* file;
  double angle;  // as applied by the script
};

class SkewPages : public ::testing::TestWithParam<SkewCase> {};

// The angle found on the grey page and on its 1-bit form lies within 0.1
// degrees of the applied one.
TEST_P(SkewPages, FoundWithinATenthOfADegree) {
  const SkewCase c = GetParam();
  PageImage grey = ReadPgm(PagePath(c.file));
  ASSERT_FALSE(grey.empty()) << c.file;
  EXPECT_NEAR(SkewOfPicture(grey, 300, 256, 128, false), c.angle, 0.1) << c.file;
  PageImage bits = pagetools::ToBits(grey);
  EXPECT_NEAR(SkewOfPicture(bits, 300, 2, 1, false), c.angle, 0.1) << c.file;
}

INSTANTIATE_TEST_SUITE_P(Rendered, SkewPages,
                         ::testing::Values(SkewCase{"upright.pgm", 0}, SkewCase{"skew_0.5.pgm", 0.5},
                                           SkewCase{"skew_-0.5.pgm", -0.5}, SkewCase{"skew_1.pgm", 1},
                                           SkewCase{"skew_-1.pgm", -1}, SkewCase{"skew_2.pgm", 2},
                                           SkewCase{"skew_-2.pgm", -2},
                                           SkewCase{"turn90.pgm", 90}));

TEST(SkewTest, RotationStraightensTheStaveLines) {
  // A page rotated back by the angle found has whole stave lines on rows:
  // 3 staves of 5 lines, each 1200 px long.
  PageImage bits = pagetools::ToBits(ReadPgm(PagePath("skew_2.pgm")));
  ASSERT_FALSE(bits.empty());
  EXPECT_EQ(pagetools::RowsWithRun(bits, 1190), 0);
  const double a = SkewOfPicture(bits, 300, 2, 1, false);
  PageImage out;
  ASSERT_TRUE(RotateBWImage(a, bits, out));
  EXPECT_TRUE(bits.empty());  // the source is freed
  EXPECT_GE(pagetools::RowsWithRun(out, 1190), 15);
  EXPECT_TRUE(pagetools::PaddingClear(out));
}

TEST(SkewTest, BlankAndTinyPicturesGiveDefinedAngles) {
  // Nothing to measure: no skew. Pictures narrower than the 16-px sampling
  // step or a single row still end.
  struct Case { int w, h; } cases[] = {{300, 300}, {1, 1}, {10, 500}, {500, 1}, {3, 3}};
  for (const auto& c : cases) {
    PageImage blank = pagetools::Filled(c.w, c.h, 1, 0);
    EXPECT_EQ(SkewOfPicture(blank, 300, 2, 1, false), 0) << c.w << "x" << c.h;
    PageImage white = pagetools::Filled(c.w, c.h, 8, 255);
    EXPECT_EQ(SkewOfPicture(white, 300, 256, 128, false), 0);
    PageImage black = pagetools::Filled(c.w, c.h, 1, 1);
    const double a = SkewOfPicture(black, 300, 2, 1, false);
    EXPECT_LE(std::abs(a), 8.35) << c.w << "x" << c.h;
  }
}

TEST(SkewTest, EqualScoresGoToTheSmallerAngle) {
  PageImage blank = pagetools::Filled(200, 200, 1, 0);
  std::vector<double> memo(kSkewMemoSize, -1.0);
  EXPECT_NEAR(FindAngle(0, 8, 0.4, memo, blank, 300), -8.0, 1e-9);
}

TEST(RightAngleTest, PageOnItsSideIsFound) {
  struct Case { const char* file; bool turned; } cases[] = {
      {"upright.pgm", false}, {"turn90.pgm", true}, {"skew_2.pgm", false}, {"turn180.pgm", false}};
  for (const auto& c : cases) {
    PageImage grey = ReadPgm(PagePath(c.file));
    ASSERT_FALSE(grey.empty());
    EXPECT_EQ(IsAtRightAngle(grey, 300, 256, 128), c.turned) << c.file;
    EXPECT_EQ(IsAtRightAngle(pagetools::ToBits(grey), 300, 2, 1), c.turned) << c.file;
  }
}

TEST(RightAngleTest, DarkScannerEdgeIsSteppedOver) {
  // A black frame 40 px wide down the left edge of an upright page.
  PageImage bits = pagetools::ToBits(ReadPgm(PagePath("upright.pgm")));
  for (int y = 0; y < bits.height(); ++y)
    for (int x = 0; x < 40; ++x) SetInk(bits.row(y), x);
  EXPECT_FALSE(IsAtRightAngle(bits, 300, 2, 1));
  for (auto [w, h] : {std::pair{1, 1}, {7, 400}, {400, 7}, {8, 8}})
    EXPECT_FALSE(IsAtRightAngle(pagetools::Filled(w, h, 1, 1), 300, 2, 1));
}

TEST(TurnTest, QuarterTurnsAndHalfTurnsRestoreThePicture) {
  PageImage src = pagetools::FromText({
      "##.......#.",
      "#..........",
      "...#.....##",
  });
  PageImage img;
  ASSERT_TRUE(img.Adopt(src.area()));
  ASSERT_TRUE(Rotate90(img));
  ASSERT_EQ(img.width(), 3);
  ASSERT_EQ(img.height(), 11);
  // Anticlockwise: the source's right edge is the top row.
  EXPECT_TRUE(IsInk(img.row(0), 2));
  EXPECT_TRUE(IsInk(img.row(10), 0) && IsInk(img.row(10), 1));
  ASSERT_TRUE(Rotate90CW(img));
  EXPECT_TRUE(pagetools::SamePixels(img, src));

  // A half turn mirrors pixel by pixel, so widths that are not a multiple
  // of 8 turn in place and two turns give the page back.
  ScanPage page;
  ASSERT_TRUE(page.image.Adopt(src.area()));
  UpsideDown(page);
  EXPECT_TRUE(IsInk(page.image.row(2), 10) && IsInk(page.image.row(2), 9));
  EXPECT_TRUE(IsInk(page.image.row(0), 7));
  EXPECT_TRUE(IsInk(page.image.row(0), 0) && IsInk(page.image.row(0), 1));
  EXPECT_TRUE(pagetools::PaddingClear(page.image));
  UpsideDown(page);
  EXPECT_TRUE(pagetools::SamePixels(page.image, src));

  ScanPage one;
  ASSERT_TRUE(one.image.Adopt(pagetools::FromText({"#.."}).area()));
  UpsideDown(one);
  EXPECT_TRUE(IsInk(one.image.row(0), 2));
}

TEST(TurnTest, HalfTurnedPageComesBackUpright) {
  PageImage up = pagetools::ToBits(ReadPgm(PagePath("upright.pgm")));
  ScanPage page;
  page.image = pagetools::ToBits(ReadPgm(PagePath("turn180.pgm")));
  UpsideDown(page);
  EXPECT_TRUE(pagetools::SamePixels(page.image, up));
}

TEST(RotateTest, AngleZeroSizes) {
  // 1-bit with angle 0 is handed over unchanged; the grey rotation has no
  // shortcut and makes a picture one row higher.
  PageImage bits = pagetools::Filled(50, 30, 1, 0);
  PageImage dst;
  ASSERT_TRUE(RotateBWImage(0, bits, dst));
  EXPECT_EQ(dst.width(), 50);
  EXPECT_EQ(dst.height(), 30);

  PreprocessState st;
  st.scannedgreyArea = pagetools::Filled(50, 30, 8, 0);
  ASSERT_TRUE(RotateGreyImage(st, 0, 128));
  EXPECT_EQ(st.openScan.width, 50);
  EXPECT_EQ(st.openScan.height, 31);
  EXPECT_TRUE(st.scannedgreyArea.empty());
  EXPECT_TRUE(IsInk(st.openScan.image.row(0), 0));
  EXPECT_TRUE(IsInk(st.openScan.image.row(29), 49));
  EXPECT_TRUE(pagetools::PaddingClear(st.openScan.image));
}

TEST(RotateTest, EdgeColumnIsNotSmearedIntoTheMargin) {
  // Ink along the source's left edge must not spread into the area left of
  // it that a rotation adds.
  PageImage bits = pagetools::Filled(200, 200, 1, 0);
  for (int y = 0; y < 200; ++y) SetInk(bits.row(y), 0);
  PageImage out;
  ASSERT_TRUE(RotateBWImage(-3, bits, out));
  EXPECT_LT(pagetools::InkCount(out), 2 * 200 + 20);
}

TEST(TurnTest, ReverseEndian) {
  struct Case { uint8_t in, out; } cases[] = {{0x01, 0x80}, {0x0F, 0xF0}, {0xA5, 0xA5}, {0x12, 0x48}};
  for (const auto& c : cases) EXPECT_EQ(reverseEndian(c.in), c.out);
}

}  // namespace
