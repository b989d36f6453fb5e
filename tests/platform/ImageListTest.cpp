/*
 * Checks how picture strips are divided into image list cells, and which toolbar lists exist, with
 * what sizes and masks, after loading either button layout. The strip test reads pixels back to
 * learn which source column was drawn, while the toolbar test finds the loaded lists by name.
 */
#include "platform/ImageList.h"

#include <gtest/gtest.h>

namespace {

Picture Strip(int width, int height) {
  Picture p;
  p.width = width;
  p.height = height;
  // Each pixel's colour is its own column number, so a colour read back from a list names the
  // source column it came from.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) p.pixels.push_back(host::Rgb(x));
  return p;
}

TEST(ImageList, StripsGiveTheirWholeCellsOnly) {
  // A strip is drawn scaled into its whole cells, nearest pixel first: the
  // 90-pixel strip fills 84 pixels, the short one is stretched.
  struct Case {
    // Cell 2, x 3 is column 2 * 28 + 3 = 59 of the drawn cells. The 90-pixel strip is squeezed
    // into 84, so that column comes from 59 * 90 / 84 = 63. A 27-pixel strip has no whole cell and
    // is refused with -1.
    int stripWidth, stripHeight, cells;
    host::Rgb pixel;  // cell 2, x 3
  } cases[] = {{84, 28, 3, 59}, {90, 28, 3, 63}, {27, 28, 0, 0}, {84, 20, 3, 59}};
  for (const Case& c : cases) {
    GuiImageList list(28, 28);
    Picture p = Strip(c.stripWidth, c.stripHeight);
    EXPECT_EQ(list.AddBitmap(&p), c.cells ? 0 : -1) << c.stripWidth;
    EXPECT_EQ(list.Count(), c.cells) << c.stripWidth;
    if (c.cells) {
      EXPECT_EQ(list.Pixel(2, 3, 0), c.pixel) << c.stripWidth;
    }
  }
  GuiImageList list(28, 28);
  EXPECT_EQ(list.AddBitmap(nullptr), -1);
  EXPECT_EQ(list.Count(), 0);
}

TEST(ImageList, BothLayoutsLoadTheButtonPiecesWithTheirMasks) {
  for (bool q4 : {true, false}) {
    // The second pass expects the same counts of 1, so loading again must replace the lists and
    // not add to them.
    loadToolbarButtonBitmaps(q4);
    struct Case {
      const char* name;
      int width, count;
      bool masked;
    } cases[] = {{"Button_Left", 2, 1, true},    {"Button_Middle", 1, 1, false},
                 {"Button_MidRight_In", 1, 1, true}, {"Button_Left_Mask", 2, 0, false},
                 {"Numpad_Dn", 28, 1, false},   {"NumpadHz_Up", 56, 1, false},
                 {"AllVoices_On", q4 ? 28 : 20, 1, false}};
    for (const Case& c : cases) {
      GuiImageList* list = ImageListNamed(c.name);
      ASSERT_NE(list, nullptr) << c.name;
      EXPECT_EQ(list->Width(), c.width) << c.name;
      EXPECT_EQ(list->Count(), c.count) << c.name;
      EXPECT_EQ(list->HasMask(0), c.masked) << c.name;
    }
    EXPECT_EQ(ImageListNamed("Tab1_Grey")->Width(), q4 ? 22 : 20);
  }
  // The end pieces' corners are masked out.
  GuiImageList* left = ImageListNamed("Button_Left");
  // In a mask, black marks a pixel left out and white one that is drawn.
  EXPECT_EQ(left->MaskPixel(0, 0, 0), host::Rgb(0));
  EXPECT_EQ(left->MaskPixel(0, 1, 5), host::Rgb(0xFFFFFF));
  EXPECT_EQ(ImageListNamed("nothing"), nullptr);
}

}  // namespace
