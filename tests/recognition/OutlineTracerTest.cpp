#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "reading/PageRecords.h"
#include "recognition/OutlineTracer.h"
#include "GlyphRender.h"
#include "support/core/Files.h"
#include "support/core/TempFolder.h"
#include "text/TextTemplates.h"

namespace {

struct Image {
  int width, height, rowWords;
  std::vector<uint8_t> bits;
  Image(int w, int h) : width(w), height(h), rowWords((w + 31) / 32), bits(size_t(rowWords * 4 * h), 0) {}
  void Set(int x, int y) { bits[size_t(y * rowWords * 4 + x / 8)] |= uint8_t(1 << (x & 7)); }
  void Fill(int l, int t, int r, int b) {  // right and bottom excluded
    for (int y = t; y < b; ++y)
      for (int x = l; x < r; ++x) Set(x, y);
  }
  TracerPage Page(int dpi = 100) const {
    TracerPage p;
    p.image = bits.data();
    p.rowWords = rowWords;
    p.width = width;
    p.height = height;
    p.dpi = dpi;
    return p;
  }
  int RowBytes() const { return rowWords * 4; }
};

class Tracer : public ::testing::Test {
 protected:
  void SetUp() override { MakeOutlineTable(outlTable); }
  void TearDown() override { std::memset(outlTable, 0, sizeof outlTable); }
};

TEST_F(Tracer, FindsTheBoxesOfObjects) {
  Image im(64, 40);
  im.Set(10, 10);                   // one pixel
  im.Set(20, 10);                   // two diagonal pixels: one object
  im.Set(21, 11);
  im.Fill(30, 8, 40, 18);           // a ring: its hole is not an object
  for (int y = 10; y < 16; ++y)
    for (int x = 32; x < 38; ++x) im.bits[size_t(y * im.RowBytes() + x / 8)] &= uint8_t(~(1 << (x & 7)));
  im.Fill(45, 20, 47, 30);          // a bar
  cord found[16];
  const int n = findObjectOutls(im.Page(), found, 2, 2, 62, 38);
  ASSERT_EQ(n, 4);
  const cord want[] = {{30, 40, 8, 18}, {10, 11, 10, 11}, {20, 22, 10, 12}, {45, 47, 20, 30}};  // in scan order
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(found[i].left, want[i].left) << i;
    EXPECT_EQ(found[i].right, want[i].right) << i;
    EXPECT_EQ(found[i].top, want[i].top) << i;
    EXPECT_EQ(found[i].bottom, want[i].bottom) << i;
  }
}

TEST_F(Tracer, KeepsOnlyObjectsInsideTheAreaAndStaysInTheImage) {
  Image im(32, 20);
  im.Fill(0, 0, 4, 4);     // at the image's corner
  im.Fill(28, 15, 32, 20);  // at the opposite corner
  im.Fill(12, 8, 15, 11);
  cord found[16];
  EXPECT_EQ(findObjectOutls(im.Page(), found, -10, -10, 100, 100), 1);
  EXPECT_EQ(found[0].left, 12);
  EXPECT_EQ(findObjectOutls(im.Page(), found, 13, 0, 31, 19), 0);  // cut by the area's edge
}

TEST_F(Tracer, AnUnloadedTableTracesNothing) {
  Image im(32, 20);
  im.Fill(12, 8, 15, 11);
  std::memset(outlTable, 0, sizeof outlTable);
  cord found[16];
  EXPECT_EQ(findObjectOutls(im.Page(), found, 0, 0, 31, 19), 0);

  testsupport::TempFolder dir("tm-otable");
  EXPECT_FALSE(LoadOutlineTable(dir.Path("otable")));
  uint8_t made[kOutlineTableSize];
  MakeOutlineTable(made);
  FILE* f = std::fopen(dir.Path("otable").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(made, 1, sizeof made, f);
  std::fclose(f);
  ASSERT_TRUE(LoadOutlineTable(dir.Path("otable")));
  EXPECT_EQ(findObjectOutls(im.Page(), found, 0, 0, 31, 19), 1);
}

TEST(InkTests, BlacknessAndCrosses) {
  Image im(80, 40);
  im.Fill(0, 0, 10, 10);
  EXPECT_FLOAT_EQ(areaBlackness(im.bits.data(), im.RowBytes(), 0, 0, 20, 10, 80, 40), 0.5f);
  EXPECT_FLOAT_EQ(areaBlackness(im.bits.data(), im.RowBytes(), 0, 0, 0, 10, 80, 40), 0.0f);
  EXPECT_FALSE(areaContainsCross(im.bits.data(), im.RowBytes(), cord{0, 10, 0, 10}, 80, 40));  // square
  for (int i = 0; i < 20; ++i) {  // an X of 20 x 20 at (40, 10)
    im.Set(40 + i, 10 + i);
    im.Set(59 - i, 10 + i);
    if (i < 19) {
      im.Set(41 + i, 10 + i);
      im.Set(58 - i, 10 + i);
    }
  }
  EXPECT_TRUE(areaContainsCross(im.bits.data(), im.RowBytes(), cord{40, 60, 10, 30}, 80, 40));
  EXPECT_FALSE(areaContainsCross(im.bits.data(), im.RowBytes(), cord{20, 30, 20, 30}, 80, 40));  // blank
  uint32_t words[3] = {1, 2, 3};
  ClearMem(words, 5, 0, 0);
  EXPECT_EQ(words[1], 0u);
  EXPECT_EQ(words[2], 3u);
}

}  // namespace

namespace {

// A chord grid at 100 dpi: strings at x = 20, 30 ... 70, frets at rows 20,
// 30 ... 60 (`lines` of them), plus what each test adds.
Image Grid(int lines) {
  Image im(160, 80);
  for (int k = 0; k < lines; ++k) im.Fill(20, 20 + 10 * k, 71, 21 + 10 * k);
  for (int j = 0; j < 6; ++j) im.Fill(20 + 10 * j, 20, 21 + 10 * j, 20 + 10 * (lines - 1) + 1);
  return im;
}

guitarframe Box() {
  guitarframe g{};
  g.left = 15;
  g.top = 2;
  g.right = 75;
  g.bottom = 66;
  return g;
}

TEST_F(Tracer, ChordGridsDotsAndCrosses) {
  Image four = Grid(4);
  guitarframe g = Box();
  EXPECT_EQ(readGuitarFrame(four.Page(), &g, 2, 1), 0);

  Image im = Grid(5);
  im.Fill(27, 33, 34, 38);  // a dot in string 2's second space
  for (int i = 0; i < 10; ++i) {  // a cross 8 wide, 10 tall above string 4
    im.Set(46 + i * 8 / 10, 6 + i);
    im.Set(53 - i * 8 / 10, 6 + i);
  }
  g = Box();
  ASSERT_EQ(readGuitarFrame(im.Page(), &g, 2, 1), 1);
  const uint8_t want[6] = {0, 2, 0, 7, 0, 0};
  for (int j = 0; j < 6; ++j) EXPECT_EQ(g.strings[j], want[j]) << j;
  EXPECT_EQ(g.firstFret, 0);
}

// A chord frame at 300 dpi drawn as it is printed: a grid of six strings
// 20 pixels apart and five frets 24 apart, lines 2 pixels thick, and a
// first-fret label of Nimbus Sans Bold digits (24 pixels tall) right of it.
struct DrawnFrame {
  Image im{320, 200};
  static constexpr int kLeft = 40, kTop = 60, kString = 20, kFret = 24;
  DrawnFrame() {
    for (int k = 0; k < 5; ++k) im.Fill(kLeft, kTop + kFret * k, kLeft + 5 * kString + 2, kTop + kFret * k + 2);
    for (int j = 0; j < 6; ++j) im.Fill(kLeft + kString * j, kTop, kLeft + kString * j + 2, kTop + 4 * kFret + 2);
  }
  // Draws `label` from column x, its digits' tops on row y, 5 pixels apart.
  void Label(const char* label, int x, int y) {
    for (const char* c = label; *c; ++c) {
      glyphrender::Spec spec;
      spec.character = *c;
      spec.face = 1;
      spec.capheight = 24;
      glyphrender::Glyph g;
      std::string error;
      ASSERT_TRUE(glyphrender::Render(spec, &g, &error)) << error;
      for (int r = g.top; r < g.bottom; ++r)
        for (int col = g.left; col < g.right; ++col)
          if (g.image.get(r, col)) im.Set(x + col - g.left, y + r - g.top);
      x += g.right - g.left + 5;
    }
  }
  guitarframe Box() const {
    guitarframe g{};
    g.left = kLeft - 5;
    g.top = kTop - 40;
    g.right = kLeft + 5 * kString + 10;
    g.bottom = kTop + 4 * kFret + 10;
    return g;
  }
};

class FretLabels : public Tracer {
 protected:
  void SetUp() override {
    Tracer::SetUp();
    const std::vector<uint8_t> bytes = testsupport::ReadFileBytes(std::string(TM_RESOURCES) + "/TextChrs");
    const char16_t* message = nullptr;
    ASSERT_TRUE(TextTemplatesFromBytes(bytes.data(), bytes.size(), &message));
  }
  void TearDown() override {
    nNewChars = 0;
    Tracer::TearDown();
  }
};

// The label is read with the shipped character templates: a first digit 2-9
// is the number, after a 1 a second digit up to 5 belongs to it.
TEST_F(FretLabels, FirstFretIsReadFromTheDrawnLabel) {
  const struct { const char* label; int fret; } cases[] = {{"12", 12}, {"17", 1}, {"5", 5}, {"9", 9}, {"10", 10}, {"", 0}};
  for (const auto& c : cases) {
    DrawnFrame f;
    f.Label(c.label, DrawnFrame::kLeft + 5 * DrawnFrame::kString + 12, DrawnFrame::kTop + 4);
    guitarframe g = f.Box();
    ASSERT_EQ(readGuitarFrame(f.im.Page(300), &g, 2, 1), 1) << c.label;
    EXPECT_EQ(g.firstFret, c.fret) << c.label;
    for (int j = 0; j < 6; ++j) EXPECT_EQ(g.strings[j], 0) << c.label << " " << j;
  }
  // Without templates nothing is read.
  nNewChars = 0;
  DrawnFrame f;
  f.Label("5", DrawnFrame::kLeft + 5 * DrawnFrame::kString + 12, DrawnFrame::kTop + 4);
  guitarframe g = f.Box();
  ASSERT_EQ(readGuitarFrame(f.im.Page(300), &g, 2, 1), 1);
  EXPECT_EQ(g.firstFret, 0);
}

}  // namespace
