// Clean-up, content rectangle, cropping, white border, median and the page
// area layout.
#include <gtest/gtest.h>

#include "PageTools.h"
#include "imageinput/Preprocess.h"
#include "imageinput/Progress.h"

using namespace imageinput;
using pagetools::Components;
using pagetools::Filled;
using pagetools::InkCount;

namespace {

void Square(PageImage& img, int x0, int y0, int n) {
  for (int y = y0; y < y0 + n; ++y)
    for (int x = x0; x < x0 + n; ++x) SetInk(img.row(y), x);
}

void Disc(PageImage& img, int cx, int cy, int r) {
  for (int y = cy - r; y <= cy + r; ++y)
    for (int x = cx - r; x <= cx + r; ++x)
      if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) SetInk(img.row(y), x);
}

TEST(PageImageTest, HeaderDescribesRowsAndPadding) {
  struct Case { int width, bpp, rowBytes, padding, mode; } cases[] = {
      {1, 1, 4, 31, 18}, {32, 1, 4, 0, 18}, {33, 1, 8, 31, 18},
      {9, 4, 8, 28, 20}, {5, 8, 8, 24, 21}, {2480, 1, 312, 16, 18},
  };
  for (const auto& c : cases) {
    PageImage img;
    ASSERT_TRUE(img.Create(c.width, 3, c.bpp, "scanned"));
    EXPECT_EQ(img.rowBytes(), c.rowBytes) << c.width << "x" << c.bpp;
    const uint8_t* a = img.area().data();
    EXPECT_EQ(a[44] | a[45] << 8, c.padding) << c.width;
    EXPECT_EQ(a[56], c.mode);
    EXPECT_EQ(a[36], 2);   // height - 1
    EXPECT_EQ(a[48], 44);  // image offset
    EXPECT_EQ(img.name(), "scanned");
    // The area a loader or the page store hands back is taken as it is.
    PageImage again;
    ASSERT_TRUE(again.Adopt(img.area()));
    EXPECT_EQ(again.width(), c.width);
    EXPECT_EQ(again.height(), 3);
  }
}

TEST(PageImageTest, AdoptRefusesAreasTheirHeaderDoesNotFit) {
  PageImage img;
  ASSERT_TRUE(img.Create(100, 50, 8));
  std::vector<uint8_t> shortArea(img.area().begin(), img.area().end() - 1);
  PageImage out;
  EXPECT_FALSE(out.Adopt(shortArea));
  std::vector<uint8_t> badMode = img.area();
  badMode[56] = 19;
  EXPECT_FALSE(out.Adopt(badMode));
  std::vector<uint8_t> hugeHeight = img.area();
  hugeHeight[38] = 0x7F;
  EXPECT_FALSE(out.Adopt(hugeHeight));
  EXPECT_FALSE(out.Adopt(std::vector<uint8_t>(10)));
  EXPECT_FALSE(img.Create(0, 10, 1));
  EXPECT_FALSE(img.Create(10, 10, 2));
}

TEST(CleanUpTest, RemovesSpecksAndKeepsDots) {
  // At 300 dpi specks up to 2 x 2 go; 3 x 3 and a staccato dot stay.
  PageImage img = Filled(200, 120, 1, 0);
  SetInk(img.row(20), 30);              // single pixel
  Square(img, 50, 20, 2);               // 2 x 2
  Square(img, 80, 20, 3);               // 3 x 3
  Disc(img, 120, 60, 4);                // dot 9 across
  SetInk(img.row(60), 150); SetInk(img.row(61), 151);  // diagonal pair
  PageImage dot = Filled(200, 120, 1, 0);
  Disc(dot, 120, 60, 4);
  const long dotSize = InkCount(dot);
  CleanUpPlane(PlaneOf(img), 300, false, false);
  EXPECT_FALSE(IsInk(img.row(20), 30));
  EXPECT_FALSE(IsInk(img.row(20), 50) || IsInk(img.row(21), 51) || IsInk(img.row(20), 51));
  EXPECT_FALSE(IsInk(img.row(60), 150) || IsInk(img.row(61), 151));
  EXPECT_EQ(Components(img, 9, 9), 1);    // the 3 x 3 speck
  EXPECT_EQ(Components(img, dotSize, dotSize), 1);  // the dot, whole
  EXPECT_EQ(InkCount(img), 9 + dotSize);
}

TEST(CleanUpTest, FillsOneAndTwoPixelHolesOnlyOnPorousPages) {
  // A solid block with one one-pixel hole: far below the porosity limit, so
  // the hole stays; in the handwritten mode it is filled.
  for (bool handwritten : {false, true}) {
    PageImage img = Filled(200, 200, 1, 0);
    for (int y = 20; y < 180; ++y)
      for (int x = 16; x < 184; ++x) SetInk(img.row(y), x);
    SetPaper(img.row(100), 100);
    CleanUpPlane(PlaneOf(img), 300, handwritten, false);
    EXPECT_EQ(IsInk(img.row(100), 100), handwritten);
  }
  // Many holes (a porous stroke): holes of 1 and 2 pixels are filled.
  PageImage img = Filled(200, 200, 1, 0);
  for (int y = 20; y < 180; ++y)
    for (int x = 16; x < 184; ++x) SetInk(img.row(y), x);
  for (int y = 22; y < 176; y += 7)  // on the rows and bytes the measure samples
    for (int x = 25; x < 180; x += 16) SetPaper(img.row(y), x);
  SetPaper(img.row(50), 60); SetPaper(img.row(50), 61);
  SetPaper(img.row(51), 60); SetPaper(img.row(51), 61);
  CleanUpPlane(PlaneOf(img), 300, false, false);
  EXPECT_TRUE(IsInk(img.row(22), 25));
  EXPECT_TRUE(IsInk(img.row(50), 60) && IsInk(img.row(51), 61));
  EXPECT_EQ(InkCount(img), 160L * 168);
}

TEST(CleanUpTest, TinyPicturesAreLeftAlone) {
  for (auto [w, h] : {std::pair{1, 1}, {16, 1}, {1, 40}, {17, 3}, {20, 2}}) {
    PageImage img = Filled(w, h, 1, 1);
    CleanUpPlane(PlaneOf(img), 300, true, false);
    EXPECT_EQ(InkCount(img), long(w) * h);
  }
}

TEST(BorderTest, ClearsTwoPixelsOnEverySide) {
  for (int w : {5, 37, 64}) {
    PageImage img = Filled(w, 9, 1, 1);
    ScanPage page;
    page.image.Swap(img);
    makewhiteborder(page);
    const PageImage& p = page.image;
    for (int y = 0; y < 9; ++y)
      for (int x = 0; x < w; ++x) {
        const bool inside = y >= 2 && y < 7 && x >= 2 && x < w - 2;
        EXPECT_EQ(IsInk(p.row(y), x), inside) << w << " " << x << "," << y;
      }
    EXPECT_TRUE(pagetools::PaddingClear(p));
  }
}

TEST(BoundaryTest, ContentRectangleIsWidenedByHalfAnInch) {
  // Content from 1 inch to 2 inches on a 300-dpi page: the crop starts at
  // 150 (content minus half an inch).
  ScanPage page;
  page.dpi = 300;
  page.image = Filled(900, 1000, 1, 0);
  for (int y = 300; y < 600; ++y)
    for (int x = 300; x < 600; ++x) SetInk(page.image.row(y), x);
  ReadBackSize(page, page.image);
  Rect r;
  ASSERT_TRUE(SetBoundary(page, &r));
  EXPECT_EQ(r.left, 150);
  EXPECT_EQ(r.top, 150);
  EXPECT_EQ(r.right, 599 + 150);
  EXPECT_EQ(r.bottom, 599 + 150);
  ASSERT_TRUE(autoCropImage(page));
  EXPECT_EQ(page.width, 599);
  EXPECT_EQ(page.height, 599);
  EXPECT_TRUE(IsInk(page.image.row(150), 150));
  EXPECT_FALSE(IsInk(page.image.row(149), 150));

  // A blank page has no content: nothing is cropped.
  ScanPage blank;
  blank.image = Filled(900, 1000, 1, 0);
  ReadBackSize(blank, blank.image);
  EXPECT_FALSE(SetBoundary(blank, &r));
  EXPECT_EQ(r.top, -1);
  EXPECT_FALSE(autoCropImage(blank));
  EXPECT_EQ(blank.image.width(), 900);
}

TEST(CropTest, CopiesTheRectangleBitForBit) {
  PageImage src = Filled(77, 40, 1, 0);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 77; ++x)
      if ((x * 7 + y * 3) % 5 == 0) SetInk(src.row(y), x);
  struct Case { int16_t top, left, bottom, right; bool ok; int w, h; } cases[] = {
      {3, 5, 30, 70, true, 65, 27},   // unaligned left edge
      {-4, -9, 100, 200, true, 76, 39},  // clamped to the picture
      {0, 0, 2, 50, false, 0, 0},     // under 3 rows
      {0, 10, 20, 12, false, 0, 0},   // under 3 columns
  };
  for (const auto& c : cases) {
    PageImage img;
    ASSERT_TRUE(img.Adopt(src.area()));
    Rect r;
    r.top = c.top; r.left = c.left; r.bottom = c.bottom; r.right = c.right;
    ASSERT_EQ(CropPicture(img, r), c.ok);
    if (!c.ok) {
      EXPECT_EQ(img.width(), 77);
      continue;
    }
    ASSERT_EQ(img.width(), c.w);
    ASSERT_EQ(img.height(), c.h);
    const int left = std::max<int>(0, c.left), top = std::max<int>(0, c.top);
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x)
        ASSERT_EQ(IsInk(img.row(y), x), IsInk(src.row(top + y), left + x)) << x << "," << y;
    EXPECT_TRUE(pagetools::PaddingClear(img));
  }
}

TEST(MedianTest, GreyAndOneBitNeighbourhoods) {
  PageImage grey = Filled(20, 10, 8, 200);
  grey.row(5)[5] = 0;      // salt
  grey.row(0)[3] = 7;      // on the edge: kept
  ASSERT_TRUE(MedianFilter(grey, 256));
  EXPECT_EQ(grey.row(5)[5], 200);
  EXPECT_EQ(grey.row(0)[3], 7);
  EXPECT_EQ(grey.row(0)[0], 200);  // no black frame

  PageImage bits = pagetools::FromText({
      "..........",
      ".###......",
      ".###...#..",
      ".###......",
      "..........",
  });
  ASSERT_TRUE(MedianFilter(bits, 2));
  EXPECT_TRUE(IsInk(bits.row(2), 2));    // centre of the block
  EXPECT_FALSE(IsInk(bits.row(1), 1));   // corner: 4 of 9
  EXPECT_FALSE(IsInk(bits.row(2), 7));   // lone pixel
  EXPECT_FALSE(MedianFilter(bits, 16));
}

TEST(PixelAccessTest, GetImagePtrNamesThePicture) {
  PageImage img = Filled(40, 4, 1, 0);
  uint8_t* px = nullptr;
  int rb = -1;
  GetImagePtr(img, &px, &rb, "scanned");
  EXPECT_EQ(px, img.pixels());
  EXPECT_EQ(rb, 8);
  GetImagePtr(img, &px, &rb, "other");
  EXPECT_EQ(px, nullptr);
  EXPECT_EQ(rb, 0);
  uint8_t row[2] = {0, 0};
  SetInk(row, 0);
  SetInk(row, 9);
  EXPECT_EQ(row[0], 0x01);  // bit 0 is the leftmost pixel
  EXPECT_EQ(row[1], 0x02);
}

}  // namespace
