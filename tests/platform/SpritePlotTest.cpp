// The scaled plotter's colour indices.
#include "platform/Sprite.h"

#include "SpriteTestSupport.h"

#include "platform/Gfx.h"

#include <gtest/gtest.h>

using namespace spritetest;

namespace {

// Maps each colour to itself, so an ink pixel in the output is simply the entry that the colour
// table gives for ink.
const unsigned char kIdentity[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

// A 4 x 2 image: ink at (0,0), (3,0) and (1,1).
Area Tiny() {
  // Four 1-bit pixels fill one 32-bit word, so two rows need 8 bytes and the second row starts at
  // byte 4. The lowest bit is the leftmost pixel: 0x09 sets x = 0 and x = 3.
  Area a(8);
  EXPECT_EQ(Sprite_Create(a.area(), "Scanned", 4, 2, 18), nullptr);
  a.image()[0] = 0x09;
  a.image()[4] = 0x02;
  return a;
}

SpritePlotRect Everything() { return {-1000, -1000, 1000, 1000}; }

TEST(SpritePlot, OneToOnePaperAndInkAndTheClip) {
  Area a = Tiny();
  const unsigned char table[2] = {12, 7};
  // The rectangle goes in as the clip and comes back as the part drawn, with both edges included:
  // 10 to 13 is four columns. The pixels fill that part row by row, so the clip must be set again
  // before each call that needs a fresh one.
  SpritePlotRect paint = Everything();
  std::vector<unsigned char> px;
  // Bottom-left corner at work-area (10, -20): top row at window row 18.
  ASSERT_EQ(Sprite_PlotIndices(a.area(), "scanned", {10, -20}, {1, 1, 1, 1}, table, kIdentity,
                               {false, 0, 0, 0, 0}, &paint, &px),
            SpritePlotResult::Drawn);
  EXPECT_EQ(paint.left, 10);
  EXPECT_EQ(paint.right, 13);
  EXPECT_EQ(paint.top, 18);
  EXPECT_EQ(paint.bottom, 19);
  EXPECT_EQ(px, (std::vector<unsigned char>{7, 32, 32, 7, 32, 7, 32, 32}));

  const unsigned char grey[2] = {0, 5};
  // Fields run top, left, bottom, right. This clip leaves row 18 and columns 11 to 13, which are
  // image pixels 1 to 3 of the top row: paper, paper, ink. The names differ from the stored one
  // only in case, and the plotter still finds the image.
  paint = {18, 11, 18, 100};
  ASSERT_EQ(Sprite_PlotIndices(a.area(), "SCANNED", {10, -20}, {1, 1, 1, 1}, grey, kIdentity,
                               {false, 0, 0, 0, 0}, &paint, &px),
            SpritePlotResult::Drawn);
  EXPECT_EQ(paint.right, 13);
  EXPECT_EQ(px, (std::vector<unsigned char>{48, 48, 5}));
}

TEST(SpritePlot, ScaledAndShaded) {
  Area a = Tiny();
  const unsigned char table[2] = {12, 7};
  SpritePlotRect paint = Everything();
  std::vector<unsigned char> px;
  ASSERT_EQ(Sprite_PlotIndices(a.area(), "scanned", {0, -4}, {2, 2, 1, 1}, table, kIdentity,
                               {false, 0, 0, 0, 0}, &paint, &px),
            SpritePlotResult::Drawn);
  ASSERT_EQ(px.size(), 8u * 4);
  EXPECT_EQ(px[0], 7);
  EXPECT_EQ(px[1], 7);
  EXPECT_EQ(px[2], 32);
  EXPECT_EQ(px[8 + 7], 7);       // (3, 0) doubled, second row
  EXPECT_EQ(px[3 * 8 + 2], 7);   // (1, 1) doubled

  // Preview of columns 1-2 only: outside ink 160, outside paper 92.
  paint = Everything();
  ASSERT_EQ(Sprite_PlotIndices(a.area(), "scanned", {0, -2}, {1, 1, 1, 1}, table, kIdentity,
                               {true, 0, 1, 2, 3}, &paint, &px),
            SpritePlotResult::Drawn);
  EXPECT_EQ(px, (std::vector<unsigned char>{160, 32, 32, 160, 92, 7, 32, 92}));
}

TEST(SpritePlot, NothingToDrawAndBadModes) {
  Area a = Tiny();
  const unsigned char table[2] = {12, 7};
  std::vector<unsigned char> px;
  SpritePlotRect paint = {0, 100, 10, 200}; // wholly right of the image
  EXPECT_EQ(Sprite_PlotIndices(a.area(), "scanned", {0, -2}, {1, 1, 1, 1}, table, kIdentity,
                               {false, 0, 0, 0, 0}, &paint, &px),
            SpritePlotResult::Nothing);
  paint = Everything();
  EXPECT_EQ(Sprite_PlotIndices(a.area(), "other", {0, -2}, {1, 1, 1, 1}, table, kIdentity,
                               {false, 0, 0, 0, 0}, &paint, &px),
            SpritePlotResult::Nothing);
  // The third scale figure is a divisor; zero draws nothing instead of dividing.
  EXPECT_EQ(Sprite_PlotIndices(a.area(), "scanned", {0, -2}, {1, 1, 0, 1}, table, kIdentity,
                               {false, 0, 0, 0, 0}, &paint, &px),
            SpritePlotResult::Nothing);
  a.header()->mode = 19;
  EXPECT_EQ(Sprite_PlotIndices(a.area(), "scanned", {0, -2}, {1, 1, 1, 1}, table, kIdentity,
                               {false, 0, 0, 0, 0}, &paint, &px),
            SpritePlotResult::BadMode);
}

TEST(SpritePlot, DrawsIntoTheCurrentPortInsidePaintRect) {
  GFX_Setup();
  Area a = Tiny();
  unsigned char table[2] = {12, 7};
  host::Port port(8, 6);
  // The port and paint rectangle are globals, restored at the end. The checks in between are
  // EXPECTs, which do not return early, so the restore is reached.
  host::Port* const was = GlobalDC;
  const host::PortRect savedPaint = paint_rect;
  GlobalDC = &port;
  // Image pixel (0, 0) is ink and would land here, so the odd colour survives only if the clip
  // holds.
  port.SetPixel(0, 1, 0x123456);
  paint_rect = {1, 0, 8, 6};  // column 0 is not painted
  EXPECT_EQ(Sprite_PlotScaled(a.area(), "scanned", {0, -3}, {1, 1, 1, 1}, table), 0);
  const host::Rgb paper = RgbOf(buffCTabHandle->ctTable[32].rgb);
  const host::Rgb ink = RgbOf(buffCTabHandle->ctTable[PCColour[7]].rgb);
  EXPECT_EQ(port.Pixel(0, 1), 0x123456u);
  EXPECT_EQ(port.Pixel(1, 1), paper);
  EXPECT_EQ(port.Pixel(3, 1), ink);
  EXPECT_EQ(port.Pixel(1, 2), ink);
  EXPECT_EQ(port.Pixel(4, 1), 0xFFFFFFu);  // beyond the image
  // Unlike SpritePlotRect, right and bottom are one past the last pixel here: columns 1 to 3 and
  // rows 1 to 2.
  EXPECT_EQ(paint_rect.left, 1);
  EXPECT_EQ(paint_rect.right, 4);
  EXPECT_EQ(paint_rect.top, 1);
  EXPECT_EQ(paint_rect.bottom, 3);
  paint_rect = savedPaint;
  GlobalDC = was;
}

} // namespace
