// Page images drawn in greys when reduced, directly otherwise.
#include "rendering/PageImageAA.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "document/PageData.h"
#include "document/PageStoreLinks.h"
#include "document/ScanIndex.h"
#include "platform/Gfx.h"

namespace {

// A 1-bit page image held by the thumbnail record for one test.
struct TestPage {
  // Builds the image inside the test's own buffer and hands previewScanImage a pointer to it, so
  // the vector must not be resized while the page lives. Rows are padded to whole 32-bit words: 2
  // pixels take 4 bytes, and 600 pixels take ((600 + 31) / 32) x 4 = 76. The zero fill makes the
  // page blank paper until Ink sets bits.
  TestPage(int width, int height) : width(width), height(height) {
    GFX_Setup();
    rowBytes = ((width + 31) / 32) * 4;
    bytes.assign(static_cast<size_t>(kSpriteImageStart + rowBytes * height) + 8, 0);
    sprite_areainfo* a = area();
    a->areasize = static_cast<int32_t>(kSpriteImageStart + rowBytes * height);
    a->firstoffset = 16;
    EXPECT_EQ(Sprite_Create(a, "page", width, height, SPRITE_MODE_1BPP), nullptr);
    previewScanImage.image = a;
    std::strcpy(previewScanImage.imageName, "page");
  }
  // The image record and the two switches are globals that outlive the buffer, so they are put
  // back here; the pointer would otherwise dangle once the vector is freed.
  ~TestPage() {
    previewScanImage.image = nullptr;
    AntiAliase = true;
    PreviewMode = false;
  }
  sprite_areainfo* area() { return reinterpret_cast<sprite_areainfo*>(bytes.data()); }
  // The lowest bit of a byte is its leftmost pixel: x = 9 sets bit 1 of byte 1 in the row. Nothing
  // is range-checked, so x and y must lie inside the page.
  void Ink(int x, int y) { Sprite_Image(area())[y * rowBytes + x / 8] |= uint8_t(1u << (x & 7)); }
  AAImageBits Bits() { return {Sprite_Image(area()), rowBytes, width, height}; }
  int width, height, rowBytes;
  std::vector<unsigned char> bytes;
};

// Reduces the whole page and returns its palette indices row by row, so pixel (c, r) is at r x w +
// c. Sizes round down by integer division: 600 x 200 at 1/8 gives 75 x 25. Without a preview
// argument nothing is faded.
std::vector<uint8_t> Greys(TestPage& p, sprite_scalefactors s, const AAPreview& pv = {}) {
  const int w = int(s.xmul * p.width / s.xdiv), h = int(s.ymul * p.height / s.ydiv);
  std::vector<uint8_t> out;
  EXPECT_TRUE(AAGreyIndices(p.Bits(), s, 0, w - 1, 0, h - 1, pv, &out));
  return out;
}

// Turns a palette index into the colour a port pixel would hold, which lets drawn output be
// compared with the indices that Greys returns.
host::Rgb Buff(int index) { return RgbOf(buffCTabHandle->ctTable[index].rgb); }

// Blank paper is 32 and ink raises the index: in a 2 x 2 block one ink pixel gives 160 and two
// already reach 255. The 1/10 case inks only column 9, so a block sum that stopped one column
// short would read 32 instead of 64. The two 1/20 cases show that alternate columns are sampled: a
// full column 0 gives 64, a full column 1 leaves the paper value.
TEST(PageImageAA, LevelsOfBlocks) {
  struct Case {
    const char* what;
    int width, height;
    std::vector<std::pair<int, int>> ink;
    sprite_scalefactors scale;
    uint8_t first;  // the first output pixel
  };
  std::vector<std::pair<int, int>> column9, column0, column1;
  for (int y = 0; y < 20; ++y) column0.push_back({0, y}), column1.push_back({1, y});
  for (int y = 0; y < 10; ++y) column9.push_back({9, y});
  const Case cases[] = {
      {"half, empty", 2, 2, {}, {1, 1, 2, 2}, 32},
      {"half, one ink pixel", 2, 2, {{1, 1}}, {1, 1, 2, 2}, 160},
      {"half, two ink pixels", 2, 2, {{0, 0}, {1, 0}}, {1, 1, 2, 2}, 255},
      {"tenth counts the last column", 10, 10, column9, {1, 1, 10, 10}, 64},
      {"twentieth counts even columns", 20, 20, column0, {1, 1, 20, 20}, 64},
      {"twentieth skips odd columns", 20, 20, column1, {1, 1, 20, 20}, 32},
  };
  for (const Case& c : cases) {
    TestPage p(c.width, c.height);
    for (auto [x, y] : c.ink) p.Ink(x, y);
    EXPECT_EQ(Greys(p, c.scale)[0], c.first) << c.what;
  }
}

// The left block is paper and the right one full ink. Outside the rectangle both move towards the
// middle, paper from 32 up to 96 and ink from 255 down to 160. In the second call only the left
// block keeps its own value; the last call has no preview and gives the unfaded pair.
TEST(PageImageAA, PreviewFadesOutsideItsRectangle) {
  TestPage p(4, 2);
  p.Ink(2, 0), p.Ink(3, 0), p.Ink(2, 1), p.Ink(3, 1);
  const AAPreview preview{true, 0, 0, 1, 1};  // no block corner lies inside
  EXPECT_EQ(Greys(p, {1, 1, 2, 2}, preview), (std::vector<uint8_t>{96, 160}));
  const AAPreview firstBlockInside{true, 0, 0, 3, 3};
  EXPECT_EQ(Greys(p, {1, 1, 2, 2}, firstBlockInside), (std::vector<uint8_t>{32, 160}));
  EXPECT_EQ(Greys(p, {1, 1, 2, 2}), (std::vector<uint8_t>{32, 255}));
}

TEST(PageImageAA, StaveLinesShowInEveryColumnWhenReduced) {
  // A 300-dpi stave strip: lines 1 to 5 pixels thick at uneven offsets.
  TestPage p(600, 200);
  // The offsets put lines in different places within a block. The second line covers rows 47 and
  // 48, which fall in different output rows at all three scales (5 and 6 at 1/8), so neither block
  // row holds the whole line.
  const int tops[5] = {13, 47, 82, 118, 151};
  for (int l = 0; l < 5; ++l)
    for (int y = tops[l]; y < tops[l] + l + 1; ++y)
      for (int x = 0; x < p.width; ++x) p.Ink(x, y);
  for (int d : {2, 4, 8}) {
    const sprite_scalefactors s{1, 1, d, d};
    const std::vector<uint8_t> g = Greys(p, s);
    const int w = p.width / d;
    for (int l = 0; l < 5; ++l) {
      for (int c = 0; c < w; ++c) {
        uint8_t darkest = 0;
        // Takes the darkest value over the output rows the line touches and the one above, since a
        // line may be split between rows. 64 is twice the paper index, so a line that fades to
        // bare paper in even one column fails.
        for (int r = tops[l] / d - 1; r <= (tops[l] + l) / d; ++r)
          if (r >= 0) darkest = std::max(darkest, g[static_cast<size_t>(r * w + c)]);
        ASSERT_GE(darkest, 64) << "1/" << d << " line " << l << " column " << c;
      }
    }
  }
}

// Three ways to the direct plot: no scaling, enlarging, and a reduction with AntiAliase off.
// Intermediate greys must not appear in any of them.
TEST(PageImageAA, DirectPlotUsesPaperAndInkOnly) {
  struct Case {
    const char* what;
    sprite_scalefactors scale;
    bool antiAlias;
  };
  const Case cases[] = {
      {"1:1", {1, 1, 1, 1}, true}, {"enlarged", {3, 2, 1, 1}, true}, {"AA off", {1, 1, 3, 3}, false}};
  for (const Case& c : cases) {
    TestPage p(12, 9);
    for (int x = 0; x < 12; x += 2) p.Ink(x, x % 9);
    AntiAliase = c.antiAlias;
    host::Port port(40, 30);
    wimp_point pos{0, -30};
    sprite_scalefactors s = c.scale;
    drawSpriteAA(&previewScan, &pos, &s, &port, nullptr, false);
    int ink = 0;
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 40; ++x) {
        const host::Rgb v = port.Pixel(x, y);
        // White is accepted because the port is larger than the image and its uncovered pixels
        // keep their initial colour.
        ASSERT_TRUE(v == Buff(32) || v == Buff(PCColour[7]) || v == 0xFFFFFF) << c.what;
        ink += v == Buff(PCColour[7]);
      }
    // Without this count a blank port would pass the colour check above.
    EXPECT_GT(ink, 0) << c.what;
    // The position is passed by pointer, so this checks that the caller's copy comes back
    // unchanged.
    EXPECT_EQ(pos.y, -30) << c.what;
  }
}

// The position names the left column and, negated, the row just below the image: -10 with 4 output
// rows puts the top at 10 - 4 = 6. Only source row 0 is inked, so half of each top block is ink.
// The dark row is expected at port row 7, with paper on both sides.
TEST(PageImageAA, ReductionDrawsGreysAtTheClip) {
  TestPage p(8, 8);
  for (int x = 0; x < 8; ++x) p.Ink(x, 0);  // one full row: 255 at 1/2
  host::Port port(20, 20);
  wimp_point pos{2, -10};  // 4 x 4 output, top row 6
  sprite_scalefactors s{1, 1, 2, 2};
  drawSpriteAA(&previewScan, &pos, &s, &port, nullptr, false);
  // Output row 0 lands one row into the buffer.
  EXPECT_EQ(port.Pixel(3, 7), Buff(255));
  EXPECT_EQ(port.Pixel(3, 8), Buff(32));
  EXPECT_EQ(port.Pixel(3, 6), Buff(32));
}

TEST(PageImageAA, ClipOutsideTheImageDrawsOnlyTheSurroundings) {
  TestPage p(8, 8);
  for (int x = 0; x < 8; ++x) p.Ink(x, 3);
  host::Port port(60, 40);
  wimp_point pos{4, -12};  // the image covers columns 4-11, rows 4-11
  sprite_scalefactors s{1, 1, 1, 1};
  // The order is top, left, bottom, right: rows 20-30 and columns 30-50, which is why pixel (40,
  // 25) must show the background while the image's own rows and columns stay untouched.
  PageRect clip{20, 30, 30, 50};
  drawSpriteAA(&previewScan, &pos, &s, &port, &clip, true);
  const host::Rgb background = RgbOf(WimpColour[27]);
  EXPECT_EQ(port.Pixel(40, 25), background);
  for (int y = 4; y < 12; ++y)
    for (int x = 4; x < 12; ++x) ASSERT_NE(port.Pixel(x, y), Buff(PCColour[7]));
  // The border was asked for, but the page corner lies outside the clip and so must not receive
  // the frame colour.
  EXPECT_NE(port.Pixel(4, 4), RgbOf(WimpColour[2]));  // no frame
}

// With no clip the surroundings reach the whole port. The frame replaces the page's corner pixel
// at (10, 12), and the shadow is looked for at column 19, two beyond the page's last column 17.
TEST(PageImageAA, FrameAndShadowWithTheBorder) {
  TestPage p(8, 8);
  host::Port port(40, 40);
  wimp_point pos{10, -20};  // columns 10-17, rows 12-19
  sprite_scalefactors s{1, 1, 1, 1};
  drawSpriteAA(&previewScan, &pos, &s, &port, nullptr, true);
  EXPECT_EQ(port.Pixel(10, 12), RgbOf(WimpColour[2]));
  EXPECT_EQ(port.Pixel(19, 18), RgbOf(WimpColour[1]));  // shadow right of the page
  EXPECT_EQ(port.Pixel(30, 5), RgbOf(WimpColour[27]));
}

// The border is requested in each case, so a call that went on past bad input would at least paint
// the surroundings. Requiring white everywhere therefore shows that the call stopped before
// touching the port. The separate useClip flag keeps "no clip" distinct from an empty rectangle.
TEST(PageImageAA, BadInputDrawsNothing) {
  struct Case {
    const char* what;
    sprite_scalefactors scale;
    PageRect clip;
    bool useClip;
    bool image;
  };
  const Case cases[] = {
      {"x divider 0", {1, 1, 0, 2}, {}, false, true},
      {"y multiplier 0", {1, 0, 2, 2}, {}, false, true},
      {"inverted clip", {1, 1, 2, 2}, {10, 10, 5, 20}, true, true},
      {"no image", {1, 1, 2, 2}, {}, false, false},
  };
  for (const Case& c : cases) {
    TestPage p(8, 8);
    for (int x = 0; x < 8; ++x) p.Ink(x, x);
    if (!c.image) previewScanImage.image = nullptr;
    host::Port port(20, 20);
    wimp_point pos{0, -20};
    sprite_scalefactors s = c.scale;
    PageRect clip = c.clip;
    drawSpriteAA(&previewScan, &pos, &s, &port, c.useClip ? &clip : nullptr, true);
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 20; ++x) ASSERT_EQ(port.Pixel(x, y), 0xFFFFFFu) << c.what;
  }
}

// Draws three times and expects one overlay: openScan with flags 0, openScan with flags 2, then
// previewScan while flags are still 2. The counter is static because the hook is a plain function
// pointer and its lambda cannot capture.
TEST(PageImageAA, StaveOverlayOnlyForTheShownScanWithStoredStaves) {
  static int calls = 0;
  g_DrawStavesOverlay = [](int, int, const sprite_scalefactors&) { ++calls; };
  TestPage p(8, 8);
  openScanImage.image = p.area();
  std::strcpy(openScanImage.imageName, "page");
  const int savedScan = currScan;
  currScan = 0;
  const uint32_t savedFlags = ScanList[0].flags;
  host::Port port(20, 20);
  sprite_scalefactors s{1, 1, 1, 1};
  for (uint32_t flags : {0u, 2u}) {
    ScanList[0].flags = flags;
    wimp_point pos{0, -10};
    drawSpriteAA(&openScan, &pos, &s, &port, nullptr, false);
  }
  wimp_point pos{0, -10};
  drawSpriteAA(&previewScan, &pos, &s, &port, nullptr, false);
  EXPECT_EQ(calls, 1);
  ScanList[0].flags = savedFlags;
  currScan = savedScan;
  // Must be cleared before the page goes out of scope, since openScanImage borrows its buffer and
  // the page's destructor resets only previewScanImage.
  openScanImage.image = nullptr;
  g_DrawStavesOverlay = nullptr;
}

}  // namespace
