// Writing page images as BMP, TIFF and PICT files.
#include "platform/Sprite.h"

#include "SpriteTestSupport.h"
#include "support/core/Files.h"
#include "support/core/RunTool.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using namespace spritetest;

namespace {

// What the writers are told about the page on show: its area and its resolution. Tests change it
// between saves to steer the resolution written to the file.
ShownPageImage g_shown{nullptr, 0};
ShownPageImage Shown() { return g_shown; }

// Installs the query before each test and removes it afterwards, so that no later test is answered
// from this file's global.
struct SaveFixture : testing::Test {
  void SetUp() override {
    g_shown = {nullptr, 0};
    Sprite_SetShownPageQuery(Shown);
  }
  void TearDown() override { Sprite_SetShownPageQuery(nullptr); }

  // A w x h image of `mode` with a pattern in every depth's pixels.
  static Area Make(int w, int h, int mode) {
    // The buffer is sized from the same row-length function that the pixel loop steps by, so the
    // image fits exactly. The loop only sets bits and relies on Sprite_Create having cleared the
    // pixels.
    const int bits = Sprite_ModeBits(mode);
    Area a(Sprite_RowBytes(bits, w) * h);
    EXPECT_EQ(Sprite_Create(a.area(), "page", w, h, mode), nullptr);
    const int64_t rowBytes = Sprite_RowBytes(bits, w);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        unsigned char* row = a.image() + y * rowBytes;
        // Gives 0 to 16, shifting by 11 a row so that neighbouring rows differ; at (3, 1) it is 26
        // % 17 = 9. One-bit images take ink below 6, and 8-bit images reach 16 * 15 = 240.
        const unsigned v = (x * 5 + y * 11) % 17;
        if (bits == 1 && v < 6) row[x / 8] |= uint8_t(1u << (x % 8));
        if (bits == 4) row[x / 2] |= uint8_t((v & 15) << ((x & 1) ? 0 : 4));
        if (bits == 8) row[x] = uint8_t(v * 15);
      }
    return a;
  }
  static std::vector<unsigned char> Image(Area& a) {
    // The header's next field holds the image's byte count, so the copy takes whole rows, padding
    // included.
    return std::vector<unsigned char>(a.image(), a.image() + a.header()->next);
  }
  ScratchDir dir;
};

TEST_F(SaveFixture, BmpRoundTripsBitForBit) {
  // Widths cover a single pixel, part words, exact words (64) and a page-wide row of 77.5 words.
  // The second area is made from the first one's byte count, so the loader gets no spare room.
  struct Case { int w, h, mode; } cases[] = {
      {1, 1, 18}, {13, 7, 18}, {64, 3, 18}, {101, 5, 18}, {2480, 4, 18},
      {9, 3, 21}, {16, 2, 21},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " mode " << c.mode);
    Area a = Make(c.w, c.h, c.mode);
    const std::u16string path = dir.program("rt.bmp");
    ASSERT_EQ(Sprite_Save(a.area(), path.c_str()), nullptr);
    Area b(a.header()->next);
    ASSERT_EQ(Sprite_Load(b.area(), path.c_str()), nullptr);
    EXPECT_EQ(Image(b), Image(a));
    EXPECT_EQ(b.header()->width, a.header()->width);
    EXPECT_EQ(b.header()->height, a.header()->height);
    EXPECT_EQ(b.header()->padbits, a.header()->padbits);
    EXPECT_EQ(b.header()->mode, a.header()->mode);
  }
}

TEST_F(SaveFixture, BmpHeaderPaletteAndResolution) {
  Area a = Make(20, 3, 18);
  const std::u16string path = dir.program("h.bmp");
  ASSERT_EQ(Sprite_Save(a.area(), path.c_str()), nullptr);
  std::vector<unsigned char> v = testsupport::ReadFileBytes(dir.file("h.bmp"));
  // 62 is the 14-byte file header, the 40-byte info header and two 4-byte palette entries; 20
  // pixels take one 4-byte row, three times.
  ASSERT_EQ(v.size(), 62u + 4 * 3);
  EXPECT_EQ(chartoint(&v[2]), 62 + 12);
  EXPECT_EQ(chartoint(&v[10]), 62);
  EXPECT_EQ(chartoint(&v[18]), 20);
  EXPECT_EQ(chartoint(&v[22]), 3);
  EXPECT_EQ(chartoint(&v[38]), 3780) << "not the shown page";
  EXPECT_EQ(chartoint(&v[54]), 0x00FFFFFF); // entry 0 white
  EXPECT_EQ(chartoint(&v[58]), 0);          // entry 1 black

  // Once this area is the one on show, its 300 dpi is used: 300 / 0.0254 gives 11811 pixels per
  // metre. Before that the writer fell back to 3780, which is 96 dpi.
  g_shown = {a.area(), 300};
  ASSERT_EQ(Sprite_Save(a.area(), path.c_str()), nullptr);
  v = testsupport::ReadFileBytes(dir.file("h.bmp"));
  EXPECT_EQ(chartoint(&v[38]), 11811);
  EXPECT_EQ(chartoint(&v[42]), 11811);
  int size, width, height, depth, dpi = 0;
  ASSERT_EQ(Sprite_PreLoad(path.c_str(), &size, &width, &height, &depth, &dpi, false), nullptr);
  EXPECT_EQ(dpi, 300);

  Area four = Make(3, 1, 20);
  ASSERT_EQ(Sprite_Save(four.area(), path.c_str()), nullptr);
  v = testsupport::ReadFileBytes(dir.file("h.bmp"));
  // Sixteen palette entries of 4 bytes follow the 54 header bytes, so the pixels start at 118 and
  // entry k sits at 54 + 4 * k.
  EXPECT_EQ(chartoint(&v[10]), 118);
  EXPECT_EQ(v[54 + 15 * 4], 239) << "the lightest grey of a 4-bit file";
  EXPECT_EQ(v[54 + 1 * 4], 15);
}

TEST_F(SaveFixture, BmpWidthLimitAndFailuresKeepTheOldFile) {
  Area wide = Make(16383, 1, 18);
  EXPECT_EQ(Sprite_Save(wide.area(), dir.program("w.bmp").c_str()), nullptr);
  Area tooWide = Make(16384, 1, 18);
  // The refused save targets a file that already exists, so a writer that opened its target before
  // checking the image would lose these three bytes.
  testsupport::WriteFileBytes(dir.file("old.bmp"), {'o', 'l', 'd'});
  EXPECT_EQ(Sprite_Save(tooWide.area(), dir.program("old.bmp").c_str()), &sp_error);
  EXPECT_EQ(testsupport::ReadFileBytes(dir.file("old.bmp")), (std::vector<unsigned char>{'o', 'l', 'd'}));
  EXPECT_EQ(Sprite_Save(nullptr, dir.program("n.bmp").c_str()), &sp_error);
  Area a = Make(8, 1, 18);
  EXPECT_EQ(Sprite_Save(a.area(), dir.program("no-such-folder:x.bmp").c_str()), &sp_error);
  a.header()->mode = 19;
  EXPECT_EQ(Sprite_Save(a.area(), dir.program("m.bmp").c_str()), &sp_error);
  EXPECT_FALSE(std::filesystem::exists(dir.file("m.bmp")));
  std::size_t files = 0;
  for (auto& e : std::filesystem::directory_iterator(dir.path)) files += e.path().filename() != "";
  // The two are w.bmp, which was written, and old.bmp, which was kept.
  EXPECT_EQ(files, 2u) << "no temporary file is left behind";
}

TEST_F(SaveFixture, TiffHoldsInkAsBlackAndOtherReadersAgree) {
  Area a = Make(203, 411, 18);
  // No area is given, yet the file is expected to carry 300 dpi: the TIFF writer takes the
  // resolution without matching the area, where the BMP writer wants a match.
  g_shown = {nullptr, 300};
  const std::u16string path = dir.program("t.tif");
  ASSERT_EQ(Sprite_SaveTIFF(a.area(), path.c_str()), nullptr);
  Area b(a.header()->next);
  ASSERT_EQ(Sprite_Load(b.area(), path.c_str()), nullptr);
  EXPECT_EQ(Image(b), Image(a));

  // libtiff's raster sees black wherever the image has ink.
  TIFF* t = TIFFOpen(dir.file("t.tif").c_str(), "r");
  ASSERT_NE(t, nullptr);
  // 411 rows at 200 rows a strip make three strips, the last of 11 rows, so this comparison also
  // crosses strip borders.
  std::vector<uint32_t> raster(203 * 411);
  ASSERT_TRUE(TIFFReadRGBAImageOriented(t, 203, 411, raster.data(), ORIENTATION_TOPLEFT, 0));
  TIFFClose(t);
  for (int y = 0; y < 411; ++y)
    for (int x = 0; x < 203; ++x)
      ASSERT_EQ(raster[y * 203 + x] == 0xFF000000u, Ink(a, x, y)) << x << "," << y;

  // Needs the tiffinfo program at this path. Both its output streams are searched, so it does not
  // matter which one carries the text.
  const testsupport::ToolResult run = testsupport::RunProgram("/usr/bin/tiffinfo", {dir.file("t.tif").string()});
  const std::string info = run.out + run.err;
  EXPECT_NE(info.find("Image Width: 203 Image Length: 411"), std::string::npos) << info;
  EXPECT_NE(info.find("Resolution: 300, 300 pixels/inch"), std::string::npos) << info;
  EXPECT_NE(info.find("Compression Scheme: CCITT RLE"), std::string::npos)
      << info;
  EXPECT_NE(info.find("Photometric Interpretation: min-is-white"), std::string::npos) << info;
  EXPECT_NE(info.find("Rows/Strip: 200"), std::string::npos) << info;
}

TEST_F(SaveFixture, TiffOfGreyImagesIsThresholdedAndBadAreasRefused) {
  Area grey = Make(9, 2, 21);
  const std::u16string path = dir.program("g.tif");
  ASSERT_EQ(Sprite_SaveTIFF(grey.area(), path.c_str()), nullptr);
  Area b(8 * 2);
  ASSERT_EQ(Sprite_Load(b.area(), path.c_str()), nullptr);
  EXPECT_EQ(b.header()->mode, 18);
  // A grey level below 128 becomes ink: pattern value 8 gives 120 and is ink, 9 gives 135 and is
  // paper. Nine grey pixels take 12 bytes a row.
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 9; ++x)
      EXPECT_EQ(Ink(b, x, y), grey.image()[y * 12 + x] < 128) << x << "," << y;

  EXPECT_EQ(Sprite_SaveTIFF(nullptr, path.c_str()), &sp_error);
  grey.header()->mode = 22;
  EXPECT_EQ(Sprite_SaveTIFF(grey.area(), path.c_str()), &sp_error);
  Area a = Make(8, 1, 18);
  EXPECT_EQ(Sprite_SaveTIFF(a.area(), dir.program("none:x.tif").c_str()), &sp_error);
}

TEST_F(SaveFixture, PictHasItsHeaderAndOnePicture) {
  Area a = Make(40, 6, 18);
  g_shown = {a.area(), 300};
  ASSERT_EQ(Sprite_SavePict(a.area(), dir.program("p.pict").c_str()), nullptr);
  const std::vector<unsigned char> v = testsupport::ReadFileBytes(dir.file("p.pict"));
  ASSERT_GT(v.size(), 512u + 40);
  // The size field is 16 bits, high byte first, and counts from byte 512. It can equal the real
  // length only because this picture is under 64 KB.
  const size_t picSize = size_t(v[512]) << 8 | v[513];
  EXPECT_EQ(picSize, v.size() - 512);
  // The 2-byte size and an 8-byte frame rectangle come before the version opcode.
  EXPECT_EQ(v[514 + 8], 0x00); // version opcode 0x0011 0x02FF
  EXPECT_EQ(v[514 + 9], 0x11);
  EXPECT_EQ(v[v.size() - 2], 0x00); // end of picture
  EXPECT_EQ(v[v.size() - 1], 0xFF);
}

TEST_F(SaveFixture, PixTransIsTheIdentity) {
  for (int mode : {18, 20, 21}) {
    Area a = Make(4, 1, mode);
    // Starts at zero so that the ones checked below must have been written by the call.
    scale_block s{0, 0, 0, 0};
    unsigned char table[256] = {};
    ASSERT_EQ(PC_Wimp_ReadPixTrans(a.area(), &s, table), nullptr);
    EXPECT_EQ(s.xmul, 1);
    EXPECT_EQ(s.ymul, 1);
    EXPECT_EQ(s.xdiv, 1);
    EXPECT_EQ(s.ydiv, 1);
    const int n = 1 << Sprite_ModeBits(mode);
    for (int k = 0; k < n; ++k) ASSERT_EQ(table[k], k);
    // The table holds 2, 16 or 256 entries by depth; where there is room after them, the next
    // entry must still be zero.
    if (n < 256) {
      EXPECT_EQ(table[n], 0);
    }
  }
}

} // namespace
