// Page-image areas and loading them from BMP and TIFF files.
#include "platform/Sprite.h"
#include "platform/SpriteInternal.h"
#include "Code/Unicode/Utils/ResStrings.h"

#include "SpriteTestSupport.h"
#include "support/core/Files.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace spritetest;

namespace {

// Expected messages are looked up by number in the same string table, so tests name a message
// without repeating its wording.
std::u16string MessageText(int msgno) {
  char16_t text[256];
  UniLoadString(nullptr, unsigned(msgno), text, 256);
  return text;
}

// One image size with the row length in 32-bit words and the unused bits at the end of each row.
// For 33 one-bit pixels that is 2 words and 64 - 33 = 31 bits.
struct LayoutCase {
  int mode, width, height;
  int32_t words, padbits; // expected header fields
};

TEST(SpriteLayout, CreateWritesHeaderAndReadInfoGivesSizeBack) {
  // Modes 18 and 25 have 1 bit a pixel, 20 and 27 have 4, 21 and 28 have 8. Nine 4-bit pixels take
  // 36 bits, so 2 words with 28 bits left over.
  const LayoutCase cases[] = {
      {18, 1, 1, 1, 31},     // width 1: one used bit, 31 padding bits
      {18, 32, 2, 1, 0},     {18, 33, 1, 2, 31}, {25, 100, 3, 4, 28},
      {20, 3, 1, 1, 20},     {20, 9, 2, 2, 28},  {27, 8, 1, 1, 0},
      {21, 5, 2, 2, 24},     {21, 4, 1, 1, 0},   {28, 2480, 2, 620, 0},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " width " << c.width);
    const int64_t image = int64_t{c.words} * 4 * c.height;
    Area a(image);
    ASSERT_EQ(Sprite_Create(a.area(), "page", c.width, c.height, c.mode), nullptr);
    const sprite_header* h = a.header();
    EXPECT_EQ(a.area()->numsprites, 1);
    EXPECT_EQ(a.area()->freeoffset, image + 16);
    // Counts the pixels only; the 44-byte image header in front of them, which imageoffset steps
    // over, is not included.
    EXPECT_EQ(h->next, image);
    EXPECT_STREQ(h->name, "page");
    // Both sizes are stored less one: words a row here, rows below. The pixel width is therefore
    // not in the header as such and has to be worked out from the words, the padding bits and the
    // depth.
    EXPECT_EQ(h->width, c.words - 1);
    EXPECT_EQ(h->height, c.height - 1);
    EXPECT_EQ(h->padbits, c.padbits);
    EXPECT_EQ(h->imageoffset, 44);
    EXPECT_EQ(h->maskoffset, 44);
    EXPECT_EQ(h->mode, SpriteModeForBits(Sprite_ModeBits(c.mode))); // synonyms stored as 18/20/21
    for (int64_t k = 0; k < image; ++k) ASSERT_EQ(a.image()[k], 0);
    sprite_info info;
    ASSERT_EQ(Sprite_ReadInfo(a.area(), "page", &info), nullptr);
    // The way back for 33 one-bit pixels: 2 words are 64 bits, less 31 padding bits. A wrong
    // padbits would show up here as a wrong width.
    EXPECT_EQ(info.width, c.width);
    EXPECT_EQ(info.height, c.height);
    EXPECT_EQ(info.mask, 0);
  }
}

TEST(SpriteLayout, AreaSizeLimitAndRefusals) {
  // Twenty 1-bit pixels take one word, so ten rows need exactly 40 bytes. The same image with one
  // byte less claimed in areasize must be refused.
  Area exact(4 * 10);
  EXPECT_EQ(Sprite_Create(exact.area(), "p", 20, 10, 18), nullptr);
  Area tooSmall(4 * 10);
  tooSmall.area()->areasize -= 1;
  sprite_error* e = Sprite_Create(tooSmall.area(), "p", 20, 10, 18);
  // Failures are reported through one shared object, so tests compare its address, and its text
  // must be read before the next failing call replaces it.
  ASSERT_EQ(e, &sp_error);
  EXPECT_EQ(e->errnum, 0);
  Area a(64);
  EXPECT_EQ(Sprite_Create(nullptr, "p", 1, 1, 18), &sp_error);
  // Numbers lying between and around the accepted modes, to show that the mode is matched against
  // a list and not against a range.
  for (int bad : {0, 19, 22, 24, 26, 29, 1})
    EXPECT_EQ(Sprite_Create(a.area(), "p", 1, 1, bad), &sp_error) << bad;
  // A huge size cannot overflow into a small one.
  EXPECT_EQ(Sprite_Create(a.area(), "p", 0x7FFFFFFF, 0x7FFFFFFF, 21), &sp_error);
}

TEST(SpriteLayout, NamesAreComparedExactly) {
  Area a(4);
  ASSERT_EQ(Sprite_Create(a.area(), "scanned", 1, 1, 18), nullptr);
  sprite_header* h = nullptr;
  EXPECT_EQ(Sprite_Select(a.area(), "scanned", &h), nullptr);
  // The area's own header is 16 bytes, and the first image header follows it directly.
  EXPECT_EQ(reinterpret_cast<unsigned char*>(h), a.bytes.data() + 16);
  EXPECT_EQ(Sprite_Select(a.area(), "Scanned", &h), &sp_error);
  sprite_info info;
  EXPECT_EQ(Sprite_ReadInfo(a.area(), "scan", &info), &sp_error);
  char name[12] = "x";
  // Images are numbered from 1, and the result is the length of the name. A number past the last
  // image gives 0 and an empty name, while a null area gives 0 and leaves the caller's buffer as
  // it was.
  EXPECT_EQ(Sprite_GetName(a.area(), name, 1), 7);
  EXPECT_STREQ(name, "scanned");
  EXPECT_EQ(Sprite_GetName(a.area(), name, 2), 0);
  EXPECT_STREQ(name, "");
  std::strcpy(name, "kept");
  EXPECT_EQ(Sprite_GetName(nullptr, name, 1), 0);
  EXPECT_STREQ(name, "kept");
}

TEST(SpriteHelpers, BitReversalGreyAndUnalignedInt) {
  // The order of the eight bits is turned round: 0x12 is 00010010 and becomes 01001000, which is
  // 0x48. BMP and TIFF rows keep the leftmost pixel in the top bit, these images in the lowest.
  const std::pair<unsigned char, unsigned char> rev[] = {
      {0x01, 0x80}, {0x80, 0x01}, {0xF0, 0x0F}, {0x12, 0x48}, {0xFF, 0xFF}, {0x00, 0x00}};
  for (auto [in, out] : rev) {
    unsigned char b = in;
    reverseEndian(&b);
    EXPECT_EQ(b, out) << int(in);
  }
  // The argument is one pixel of libtiff's raster, with red in the lowest byte and alpha in the
  // highest. Alpha takes no part: opaque black still gives 0.
  EXPECT_EQ(greyValueFromTIFF(0xFF000000u), 0);
  EXPECT_EQ(greyValueFromTIFF(0xFFFFFFFFu), 255);
  EXPECT_EQ(greyValueFromTIFF(0x00030201u), 2);     // (1 + 2 + 3) / 3
  EXPECT_EQ(greyValueFromTIFF(0x000000FFu), 85);    // red only
  const unsigned char bytes[] = {0, 0x78, 0x56, 0x34, 0x12};
  // Starts at an odd offset on purpose, so the four bytes must be put together one by one, lowest
  // first.
  EXPECT_EQ(chartoint(bytes + 1), 0x12345678);
}

// --- BMP ------------------------------------------------------------------

struct BmpFixture : testing::Test {
  // Writes a described bitmap to a scratch folder and returns the path in the form the program's
  // own functions take. Tests that reuse a name replace the earlier file.
  ScratchDir dir;
  std::u16string Write(const std::string& name, const BmpSpec& s) {
    testsupport::WriteFileBytes(dir.file(name), MakeBmp(s));
    return dir.program(name);
  }
};

TEST_F(BmpFixture, OneBitPaletteBlackFirstGivesInkWhereFileHasZeroBits) {
  BmpSpec s;
  s.width = 10;
  s.height = 2;
  // File rows bottom-up, MSB leftmost: bottom row pixels 0-7 = 0b00001111,
  // pixel 8 = 0, 9 = 1; top row all set (white).
  s.rows = {{0x0F, 0x40, 0, 0}, {0xFF, 0xC0, 0, 0}};
  const std::u16string path = Write("a.bmp", s);
  Area a(8);
  ASSERT_EQ(Sprite_Load(a.area(), path.c_str()), nullptr);
  EXPECT_STREQ(a.header()->name, "scanned");
  EXPECT_EQ(a.header()->mode, 18);
  EXPECT_EQ(a.area()->areasize, 8 + 16);
  EXPECT_EQ(a.area()->firstoffset, 16);
  for (int x = 0; x < 10; ++x) EXPECT_FALSE(Ink(a, x, 0)) << x;
  // The palette's entry 0 is black, so the file's zero bits become ink: 0x0F gives ink in pixels 0
  // to 3, and of the last two pixels only pixel 8 is ink.
  const bool bottom[] = {1, 1, 1, 1, 0, 0, 0, 0, 1, 0};
  for (int x = 0; x < 10; ++x) EXPECT_EQ(Ink(a, x, 1), bottom[x]) << x;
  // Nothing past the width reads as ink.
  EXPECT_EQ(a.image()[4 + 1] & ~0x03, 0);
  EXPECT_EQ(a.image()[4 + 2], 0);
}

TEST_F(BmpFixture, GreyPalettesAndRowOrder) {
  BmpSpec four;
  four.bits = 4;
  four.width = 3;
  // A negative height marks rows stored from the top down, so the first row given here must come
  // out as the image's first row.
  four.height = -2; // top-down
  four.palette.clear();
  // All three parts of entry k are 17 * k. For k = 5 that is 85, and 85 / 16 gives level 5 again,
  // so the pixel bytes pass through unchanged.
  for (uint32_t k = 0; k < 16; ++k) four.palette.push_back(k * 0x111111);
  four.rows = {{0x0F, 0x80}, {0x12, 0x30}};
  Area a(8);
  ASSERT_EQ(Sprite_Load(a.area(), Write("g4.bmp", four).c_str()), nullptr);
  EXPECT_EQ(a.header()->mode, 20);
  // Entry k has mean 17k, stored as 17k / 16 = k; rows as given (top-down).
  EXPECT_EQ(a.image()[0], 0x0F);
  EXPECT_EQ(a.image()[1], 0x80);
  EXPECT_EQ(a.image()[4], 0x12);
  EXPECT_EQ(a.image()[5], 0x30);

  BmpSpec eight;
  eight.bits = 8;
  eight.width = 2;
  eight.height = 2;
  eight.palette.assign(256, 0);
  // One part of 255 and two of zero average to 85. The pixel bytes are palette indices, so what
  // reaches the image is this level and not the index 1.
  eight.palette[1] = 0x0000FF; // mean 85
  eight.palette[2] = 0xFFFFFF;
  eight.rows = {{1, 2}, {2, 1}};
  Area b(8);
  ASSERT_EQ(Sprite_Load(b.area(), Write("g8.bmp", eight).c_str()), nullptr);
  EXPECT_EQ(b.header()->mode, 21);
  // File rows are bottom-up: the file's first row is the image's last.
  EXPECT_EQ(b.image()[0], 255);
  EXPECT_EQ(b.image()[1], 85);
  EXPECT_EQ(b.image()[4], 85);
  EXPECT_EQ(b.image()[5], 255);
}

TEST_F(BmpFixture, ShortHeaderTakesSixteenBitFields) {
  BmpSpec s;
  s.shortHeader = true;
  s.width = 9;
  s.height = 1;
  s.palette = {0xFFFFFF, 0x000000}; // 0 white: set bits are ink
  s.rows = {{0x80, 0x80, 0, 0}};
  const std::u16string path = Write("short.bmp", s);
  int size = 0, width = 0, height = 0, depth = 0, dpi = 0;
  // The last argument chooses the units. With true the probe gives plain figures: bytes, pixels,
  // rows and bits a pixel. With false it gives header figures: words and rows less one, the mode
  // number, and the size plus 1024.
  ASSERT_EQ(Sprite_PreLoad(path.c_str(), &size, &width, &height, &depth, &dpi, true), nullptr);
  EXPECT_EQ(width, 9);
  EXPECT_EQ(height, 1);
  EXPECT_EQ(depth, 1);
  EXPECT_EQ(size, 4);
  // The short header has no resolution field, so the probe has to supply a value of its own.
  EXPECT_GT(dpi, 0);
  Area a(4);
  ASSERT_EQ(Sprite_Load(a.area(), path.c_str()), nullptr);
  for (int x = 0; x < 9; ++x) EXPECT_EQ(Ink(a, x, 0), x == 0 || x == 8) << x;
}

TEST_F(BmpFixture, LongerHeadersKeepThePaletteAfterTheHeader) {
  BmpSpec s;
  s.width = 8;
  s.palette = {0xFFFFFF, 0x000000}; // entry 0 white
  s.rows = {{0xF0, 0, 0, 0}};
  std::vector<unsigned char> v = MakeBmp(s);
  // The same file with a 124-byte (version 5) header: 84 more header bytes.
  v.insert(v.begin() + 54, 84, 0);
  Put32(v, 14, 124);
  // The pixels have moved by the same 84 bytes, from 62 to 146; the header length before this and
  // the file size after it are corrected too.
  Put32(v, 10, chartoint(&v[10]) + 84);
  Put32(v, 2, uint32_t(v.size()));
  testsupport::WriteFileBytes(dir.file("v5.bmp"), v);
  Area a(4);
  ASSERT_EQ(Sprite_Load(a.area(), dir.program("v5.bmp").c_str()), nullptr);
  for (int x = 0; x < 8; ++x) EXPECT_EQ(Ink(a, x, 0), x < 4) << x;
}

TEST_F(BmpFixture, ProbeGivesResolutionAndSizes) {
  // Pixels per metre are multiplied by 0.0254 and rounded: 11811 gives 299.9994, which must read
  // as 300. Zero and negative values fall back to 200, and so does 1, which would come to 0 dpi.
  struct Case { int32_t ppm; int dpi; } cases[] = {
      {11811, 300}, {3780, 96}, {0, 200}, {-5, 200}, {1, 200}, {23622, 600}};
  for (const Case& c : cases) {
    BmpSpec s;
    s.width = 33;
    s.height = 5;
    s.ppm = c.ppm;
    const std::u16string path = Write("r.bmp", s);
    int size = 0, width = 0, height = 0, depth = 0, dpi = -1;
    ASSERT_EQ(Sprite_PreLoad(path.c_str(), &size, &width, &height, &depth, &dpi, false), nullptr);
    EXPECT_EQ(dpi, c.dpi) << c.ppm;
    EXPECT_EQ(depth, 18);
    // 33 one-bit pixels need two words, so a row is 8 bytes and five rows are 40; 1024 is added in
    // this form of the call.
    EXPECT_EQ(size, 8 * 5 + 1024);
    EXPECT_EQ(width, 1); // two words a row
    EXPECT_EQ(height, 4);
  }
}

TEST_F(BmpFixture, BadFilesAreRefusedAndLeaveTheAreaAlone) {
  // Each case starts from a fresh, good bitmap and spoils one thing, so the message it gets
  // belongs to that fault.
  auto base = [] {
    BmpSpec s;
    s.width = 16;
    s.height = 4;
    return s;
  };
  struct Case {
    const char* what;
    std::vector<unsigned char> file;
    // False where the probe is not required to return an error. Even then it must leave depth
    // alone, which is checked for every case.
    bool probeRefuses;
    int message;  // what the loader says
  };
  std::vector<Case> cases;
  {
    auto v = MakeBmp(base());
    // A single missing byte at the end is enough: the rows must be complete, and they are not
    // filled up with blanks.
    v.resize(v.size() - 1);
    cases.push_back({"truncated rows", v, true, 700});
    cases.push_back(
        {"truncated header", std::vector<unsigned char>(v.begin(), v.begin() + 30), true, 700});
  }
  {
    auto s = base();
    s.compression = 1;
    cases.push_back({"compressed", MakeBmp(s), true, 764});
  }
  {
    auto s = base();
    s.bits = 24;
    s.palette.clear();
    cases.push_back({"24-bit", MakeBmp(s), true, 695});
  }
  {
    auto v = MakeBmp(base());
    v[0] = 'X';
    cases.push_back({"not BM", v, true, 698});
  }
  {
    auto s = base();
    s.height = 0;
    cases.push_back({"no rows", MakeBmp(s), true, 698});
  }
  {
    auto v = MakeBmp(base());
    // Overwrites the height field in the finished file, leaving the rows as they were, so the
    // header promises far more than the file holds.
    Put32(v, 22, 0x7FFFFFFF); // rows x row bytes far beyond the file
    cases.push_back({"huge height", v, true, 726});  // refused before any size is used
  }
  {
    // 32 bits a pixel and both sides at their 32-bit most: row bytes times
    // rows would overflow 64 bits.
    auto v = MakeBmp(base());
    Put32(v, 18, 0x7FFFFFFF);
    Put32(v, 22, 0x7FFFFFFF);
    // Makes it 32 bits a pixel. The expected message is the one for page size and not one of those
    // for depth, so the size has to be checked first.
    Put16(v, 28, 32);
    cases.push_back({"32-bit giant", v, true, 726});
  }
  {
    auto s = base();
    // One more than 32767. The page has a single row, so its total size is small and the width
    // alone is what gets it refused.
    s.width = 32768;
    s.height = 1;
    s.rows = {};
    cases.push_back({"one pixel wider than a page may be", MakeBmp(s), true, 726});
  }
  {
    auto s = base();
    s.bits = 16;
    s.palette.clear();
    cases.push_back({"16-bit", MakeBmp(s), false, 701});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::WriteFileBytes(dir.file("bad.bmp"), c.file);
    const std::u16string path = dir.program("bad.bmp");
    // 4096 bytes is far more than the 16 x 4 base image needs, so a refusal cannot be put down to
    // lack of room.
    Area a(1 << 12);
    // A copy of the whole buffer, headers included. Equality afterwards shows that the loader
    // finishes its checks before it writes to the area.
    const std::vector<unsigned char> before = a.bytes;
    EXPECT_EQ(Sprite_Load(a.area(), path.c_str()), &sp_error);
    EXPECT_EQ(std::u16string(sp_error.errmess), MessageText(c.message));
    EXPECT_EQ(a.bytes, before);
    // Values that a successful probe would not give, so an output that was written can be told
    // from one left alone.
    int size = -1, width = -1, height = -1, depth = -1, dpi = -1;
    sprite_error* e = Sprite_PreLoad(path.c_str(), &size, &width, &height, &depth, &dpi, false);
    if (c.probeRefuses) {
      EXPECT_EQ(e, &sp_error);
      // EXPECT lets the test go on after a failure, so the pointer is tested before its message is
      // read.
      if (e) {
        EXPECT_EQ(std::u16string(e->errmess), MessageText(c.message));
      }
    }
    EXPECT_EQ(depth, -1) << "no mode for a file that cannot be loaded";
  }
}

TEST_F(BmpFixture, AreaTooSmallAndMissingFile) {
  BmpSpec s;
  s.width = 32;
  s.height = 3;
  const std::u16string path = Write("s.bmp", s);
  // 32 pixels fill one word exactly, so three rows need 12 bytes and there is no padding. With
  // areasize one lower the same file is refused with the message for a small area.
  Area exact(12);
  EXPECT_EQ(Sprite_Load(exact.area(), path.c_str()), nullptr);
  Area small(12);
  small.area()->areasize -= 1;
  EXPECT_EQ(Sprite_Load(small.area(), path.c_str()), &sp_error);
  EXPECT_EQ(std::u16string(sp_error.errmess), MessageText(699));
  EXPECT_EQ(Sprite_Load(nullptr, path.c_str()), &sp_error);
  const std::u16string missing = dir.program("missing.bmp");
  EXPECT_EQ(Sprite_Load(exact.area(), missing.c_str()), &sp_error);
  EXPECT_EQ(std::u16string(sp_error.errmess), MessageText(694));
  // Only depth gets a starting value, because the other outputs are not read after this failed
  // probe.
  int size, width, height, depth = -1, dpi;
  EXPECT_EQ(Sprite_PreLoad(missing.c_str(), &size, &width, &height, &depth, &dpi, false),
            &sp_error);
}

TEST_F(BmpFixture, FileWithoutExtensionIsKnownByItsBytes) {
  BmpSpec s;
  s.rows = {{0x0F, 0, 0, 0}};
  // With no extension to go by, the loader has to tell the format from the file's first bytes. The
  // palette is again black first, so the high zero bits of 0x0F are ink on the left.
  const std::u16string path = Write("Scan0025", s);
  Area a(4);
  ASSERT_EQ(Sprite_Load(a.area(), path.c_str()), nullptr);
  EXPECT_TRUE(Ink(a, 0, 0));
  EXPECT_FALSE(Ink(a, 7, 0));
}

// --- TIFF -----------------------------------------------------------------

uint32_t Checker(uint32_t x, uint32_t y, uint16_t) { return ((x * 7 + y * 3) % 5) < 2; }
// Each sample adds 50, so the three colours of a pixel differ and a mean taken from one of them
// alone would be wrong. As a grey page only sample 0 is used.
uint32_t RgbRamp(uint32_t x, uint32_t y, uint16_t s) { return (x * 40 + y * 3 + s * 50) & 0xFF; }
uint32_t Ramp4(uint32_t x, uint32_t y, uint16_t) { return (x + y) & 15; }
uint32_t Ramp16(uint32_t x, uint32_t, uint16_t) { return x * 1000; }

// The page number is a global that the loader and the probe read. It is cleared on both sides of a
// test, so a test that stops early on a failed ASSERT does not send the next one to the wrong
// page.
struct TiffFixture : testing::Test {
  void SetUp() override { g_ImageNumberInFile = 0; }
  void TearDown() override { g_ImageNumberInFile = 0; }
  std::u16string Write(const std::string& name, std::vector<TiffPage> pages) {
    EXPECT_TRUE(WriteTiff(dir.file(name), pages));
    return dir.program(name);
  }
  ScratchDir dir;
};

TEST_F(TiffFixture, BilevelPagesGiveInkWhereLibtiffSeesBlack) {
  // Width 37 leaves 27 padding bits in a row, so the byte comparison below has padding to check.
  // Strips go through the row reader; tiles are not stored as rows and take the raster path.
  struct Case {
    const char* what;
    uint16_t photometric, compression;
    uint32_t tile, width;
  } cases[] = {
      {"min-is-white", PHOTOMETRIC_MINISWHITE, COMPRESSION_NONE, 0, 37},
      {"min-is-black", PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE, 0, 37},
      {"group 4", PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4, 0, 100},
      {"tiled (raster path)", PHOTOMETRIC_MINISWHITE, COMPRESSION_NONE, 16, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TiffPage p;
    p.width = c.width;
    p.height = 19;
    p.photometric = c.photometric;
    p.compression = c.compression;
    p.tile = c.tile;
    p.sample = Checker;
    const std::u16string path = Write("b.tif", {p});
    // The comparison at the end covers 60 bytes more than this: the 16-byte area header and the
    // 44-byte image header.
    const int64_t image = Sprite_RowBytes(1, c.width) * 19;
    Area a(image), ref(image);
    ASSERT_EQ(Sprite_Load(a.area(), path.c_str()), nullptr);
    // Loads the same file by way of libtiff's RGBA raster, which serves as the reference for the
    // ordinary loader.
    ASSERT_EQ(SpriteLoadTiffThroughRgba(ref.area(), path.c_str()), nullptr);
    EXPECT_EQ(a.header()->mode, 18);
    for (uint32_t y = 0; y < 19; ++y)
      for (uint32_t x = 0; x < c.width; ++x) {
        // A set sample is black when the file says that zero is white, and white when it says that
        // zero is black. Both kinds must end up with ink as set bits.
        const bool black = (Checker(x, y, 0) != 0) == (c.photometric == PHOTOMETRIC_MINISWHITE);
        ASSERT_EQ(Ink(a, int(x), int(y)), black) << x << "," << y;
      }
    // The row reader and libtiff's raster agree to the byte, padding included.
    EXPECT_EQ(std::vector<unsigned char>(a.bytes.begin(), a.bytes.begin() + 60 + image),
              std::vector<unsigned char>(ref.bytes.begin(), ref.bytes.begin() + 60 + image));
  }
}

TEST_F(TiffFixture, GreyRowsMatchLibtiffsRaster) {
  // 8-bit grey pages are read row by row; the levels are libtiff's, padding
  // included, for both photometrics, compressed strips and tiles.
  struct Case {
    const char* what;
    uint16_t photometric, compression;
    uint32_t tile, width;
  } cases[] = {
      {"min-is-black", PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE, 0, 37},
      {"min-is-white", PHOTOMETRIC_MINISWHITE, COMPRESSION_NONE, 0, 37},
      {"deflate", PHOTOMETRIC_MINISBLACK, COMPRESSION_ADOBE_DEFLATE, 0, 64},
      {"tiled (raster path)", PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE, 16, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TiffPage p;
    p.width = c.width;
    p.height = 19;
    p.bits = 8;
    p.photometric = c.photometric;
    p.compression = c.compression;
    p.tile = c.tile;
    p.sample = RgbRamp;
    const std::u16string path = Write("g.tif", {p});
    const int64_t image = Sprite_RowBytes(8, c.width) * 19;
    Area a(image), ref(image);
    ASSERT_EQ(Sprite_Load(a.area(), path.c_str()), nullptr);
    ASSERT_EQ(SpriteLoadTiffThroughRgba(ref.area(), path.c_str()), nullptr);
    EXPECT_EQ(a.header()->mode, 21);
    // 3 * 40 + 2 * 3 = 126, a value for which the two photometrics differ: min-is-black keeps 126
    // and min-is-white gives 255 - 126 = 129.
    const unsigned v = RgbRamp(3, 2, 0);
    EXPECT_EQ(a.image()[2 * Sprite_RowBytes(8, c.width) + 3],
              c.photometric == PHOTOMETRIC_MINISWHITE ? 255 - v : v);
    EXPECT_EQ(std::vector<unsigned char>(a.bytes.begin(), a.bytes.begin() + 60 + image),
              std::vector<unsigned char>(ref.bytes.begin(), ref.bytes.begin() + 60 + image));
  }
}

TEST_F(TiffFixture, ColourGreyAndFourBitPages) {
  TiffPage rgb;
  rgb.width = 5;
  rgb.height = 3;
  rgb.bits = 8;
  rgb.samples = 3;
  rgb.photometric = PHOTOMETRIC_RGB;
  rgb.sample = RgbRamp;
  Area a(8 * 3);
  ASSERT_EQ(Sprite_Load(a.area(), Write("rgb.tif", {rgb}).c_str()), nullptr);
  EXPECT_EQ(a.header()->mode, 21);
  for (uint32_t y = 0; y < 3; ++y)
    for (uint32_t x = 0; x < 5; ++x) {
      // The mean is cut down, not rounded. At (4, 0) the samples are 160, 210 and 260 & 255 = 4;
      // their sum is 374, which gives 124.
      const unsigned mean = (RgbRamp(x, y, 0) + RgbRamp(x, y, 1) + RgbRamp(x, y, 2)) / 3;
      EXPECT_EQ(a.image()[y * 8 + x], mean) << x << "," << y;
    }

  TiffPage four;
  four.width = 5;
  four.height = 2;
  four.bits = 4;
  four.photometric = PHOTOMETRIC_MINISBLACK;
  four.sample = Ramp4;
  Area b(4 * 2);
  ASSERT_EQ(Sprite_Load(b.area(), Write("g4.tif", {four}).c_str()), nullptr);
  EXPECT_EQ(b.header()->mode, 20);
  for (uint32_t y = 0; y < 2; ++y)
    for (uint32_t x = 0; x < 5; ++x) {
      const unsigned byte = b.image()[y * 4 + x / 2];
      // Two pixels share a byte. For x = 3 that is byte 1 of the row, and the odd pixel is in its
      // low half.
      const unsigned level = (x & 1) ? byte & 15 : byte >> 4; // left pixel high
      EXPECT_EQ(level, Ramp4(x, y, 0)) << x << "," << y;
    }
}

TEST_F(TiffFixture, ProbeResolutionAndDefaults) {
  // The resolution is used only when its unit is known: 600 with no unit gives the default of 200,
  // and so does a resolution of zero. A unit of -1 stands for a file without that tag.
  struct Case {
    const char* what;
    int unit;
    float xres;
    bool writeBits;
    int dpi, depth;
  } cases[] = {
      {"inches", RESUNIT_INCH, 300, true, 300, 18},
      {"no unit tag means inches", -1, 150, true, 150, 18},
      {"no unit", RESUNIT_NONE, 600, true, 200, 18},
      {"centimetres", RESUNIT_CENTIMETER, 118.11f, true, 299, 18},
      {"no resolution", RESUNIT_INCH, 0, true, 200, 18},
      {"no BitsPerSample means 1 bit", RESUNIT_INCH, 72, false, 72, 18},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TiffPage p;
    p.width = 40;
    p.height = 3;
    p.resolutionUnit = c.unit;
    p.xres = c.xres;
    p.writeBits = c.writeBits;
    p.sample = Checker;
    const std::u16string path = Write("p.tif", {p});
    int size = 0, width = 0, height = 0, depth = 0, dpi = 0;
    ASSERT_EQ(Sprite_PreLoad(path.c_str(), &size, &width, &height, &depth, &dpi, false), nullptr);
    // Centimetres are multiplied by 2.54 and cut down: 118.11 gives 299.9994 and so 299, where the
    // BMP probe rounds to 300.
    EXPECT_EQ(dpi, c.dpi);
    EXPECT_EQ(depth, c.depth);
    EXPECT_EQ(size, 8 * 3 + 1024);
    EXPECT_EQ(width, 1);
    EXPECT_EQ(height, 2);
    // The same file in plain units: 40 pixels take two words, so 8 bytes a row, and the 1024 is
    // not added.
    ASSERT_EQ(Sprite_PreLoad(path.c_str(), &size, &width, &height, &depth, &dpi, true), nullptr);
    EXPECT_EQ(depth, 1);
    EXPECT_EQ(size, 8 * 3);
    EXPECT_EQ(width, 40);
    EXPECT_EQ(height, 3);
  }
}

uint32_t PageMark(uint32_t x, uint32_t y, uint16_t) { return x == y; }
uint32_t Blank(uint32_t, uint32_t, uint16_t) { return 0; }

TEST_F(TiffFixture, PageThreeOfAMultiPageFile) {
  std::vector<TiffPage> pages(4);
  for (size_t k = 0; k < pages.size(); ++k) {
    // Widths run 8, 16, 24, 32, so the probed width tells which page was read. The diagonal is
    // drawn on the third page only.
    pages[k].width = 8 + 8 * uint32_t(k);
    pages[k].height = 8;
    pages[k].sample = k == 2 ? PageMark : Blank;
  }
  const std::u16string path = Write("multi.tif", pages);
  // Pages count from 0, so 2 is the third page and 24 pixels wide.
  g_ImageNumberInFile = 2;
  int size, width, height, depth = 0, dpi;
  ASSERT_EQ(Sprite_PreLoad(path.c_str(), &size, &width, &height, &depth, &dpi, true), nullptr);
  EXPECT_EQ(width, 24);
  Area a(4 * 8);
  ASSERT_EQ(Sprite_Load(a.area(), path.c_str()), nullptr);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 24; ++x) ASSERT_EQ(Ink(a, x, y), x == y) << x << "," << y;
  // With four pages the last number is 3, so 4 is the first one past the end. A negative number is
  // refused as well and does not fall back to the first page.
  g_ImageNumberInFile = 4;
  EXPECT_EQ(Sprite_Load(a.area(), path.c_str()), &sp_error);
  g_ImageNumberInFile = -1;
  EXPECT_EQ(Sprite_Load(a.area(), path.c_str()), &sp_error);
}

TEST_F(TiffFixture, BadFilesAreRefusedAndLeaveTheAreaAlone) {
  // A case gives either the raw bytes of a file or a page for libtiff to write. A page with a
  // sample function is written by libtiff; otherwise the bytes are used, even when there are none.
  struct Case {
    const char* what;
    std::vector<unsigned char> bytes; // empty: written by `page`
    TiffPage page;
    int message = 725;  // what the loader says
  };
  std::vector<Case> cases;
  cases.push_back({"not a TIFF", {'I', 'I', 42, 0, 1, 2, 3}, {}});
  cases.push_back({"empty", {}, {}});
  {
    // A directory without ImageWidth.
    std::vector<unsigned char> v = {'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0,
                                    1, 1, 3, 0, 1, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0};
    cases.push_back({"missing ImageWidth", v, {}});
  }
  {
    TiffPage p;
    p.bits = 16;
    p.photometric = PHOTOMETRIC_MINISBLACK;
    p.sample = Ramp16;
    // These pages are sound TIFF files of a depth that the loader does not take, so they get a
    // message of their own and not the general 725.
    cases.push_back({"16-bit samples", {}, p, 701});
  }
  {
    TiffPage p;
    p.bits = 2;
    p.photometric = PHOTOMETRIC_MINISBLACK;
    p.sample = Ramp4;
    cases.push_back({"2-bit samples", {}, p, 701});
  }
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.page.sample) ASSERT_TRUE(WriteTiff(dir.file("bad.tif"), {c.page}));
    else testsupport::WriteFileBytes(dir.file("bad.tif"), c.bytes);
    const std::u16string path = dir.program("bad.tif");
    Area a(1 << 12);
    const std::vector<unsigned char> before = a.bytes;
    EXPECT_EQ(Sprite_Load(a.area(), path.c_str()), &sp_error);
    EXPECT_EQ(std::u16string(sp_error.errmess), MessageText(c.message));
    EXPECT_EQ(a.bytes, before);
    int size, width, height, depth = -1, dpi;
    // The result is not checked, only that depth stays untouched, which is how a caller can tell
    // that the page cannot be loaded.
    Sprite_PreLoad(path.c_str(), &size, &width, &height, &depth, &dpi, false);
    EXPECT_EQ(depth, -1);
  }
  EXPECT_EQ(Sprite_Load(nullptr, dir.program("bad.tif").c_str()), &sp_error);
}

// A page whose rows x row bytes do not fit 32 bits: refused before any
// pixel is read (the strip data is never there).
TEST_F(TiffFixture, SizesBeyondThirtyTwoBitsAreRefused) {
  const std::filesystem::path file = dir.file("huge.tif");
  TIFF* t = TIFFOpen(file.c_str(), "w");
  ASSERT_NE(t, nullptr);
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 100000u);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, 100000u);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 100000u);
  // One byte stands in for the whole strip. The page would need 100000 * 100000 = 10^10 bytes,
  // more than 32 bits can count.
  unsigned char byte = 0;
  TIFFWriteRawStrip(t, 0, &byte, 1);
  TIFFClose(t);
  const std::u16string path = dir.program("huge.tif");
  int size = 0, width, height, depth = -1, dpi;
  EXPECT_EQ(Sprite_PreLoad(path.c_str(), &size, &width, &height, &depth, &dpi, false), &sp_error);
  EXPECT_EQ(depth, -1);
  // The real buffer holds only 64 image bytes while areasize claims far more, so the refusal must
  // come before anything is written there.
  Area a(64);
  a.area()->areasize = 0x7FFFFFFF; // a caller that claims all the room there is
  EXPECT_EQ(Sprite_Load(a.area(), path.c_str()), &sp_error);
}

// A tiny file that declares a page larger than a page may be, or larger
// than its bytes could decode to, is refused from its header, before any
// strip is decoded or any room is asked for.
TEST_F(TiffFixture, HugePagesOfTinyFilesAreRefusedFromTheHeader) {
  // The first page takes 192 * 2621444 = 503,317,248 bytes, which fits 32 bits, so it is the
  // height that rules it out. In the cases with message 725 the sides are allowed and the 16 bytes
  // of data are too few: 128 rows would pass the Group 4 bound, 129 do not.
  struct Case {
    uint32_t width, height;
    uint16_t bits, compression;
    int message;
  } cases[] = {
      {191, 2621444, 8, COMPRESSION_NONE, 726},
      {40000, 16, 1, COMPRESSION_CCITTFAX4, 726},
      {32768, 1, 8, COMPRESSION_ADOBE_DEFLATE, 726},
      // 16 bytes of Group 4 code hold at most 128 rows.
      {16384, 30248, 1, COMPRESSION_CCITTFAX4, 725},
      {16384, 129, 1, COMPRESSION_CCITTFAX4, 725},
      // 16 bytes of Deflate code give at most 16,512 bytes.
      {4096, 4097, 1, COMPRESSION_ADOBE_DEFLATE, 725},
      {300, 300, 8, COMPRESSION_PACKBITS, 725},
      {300, 300, 8, COMPRESSION_LZW, 725},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    const std::filesystem::path file = dir.file("tall.tif");
    TIFF* t = TIFFOpen(file.c_str(), "w");
    ASSERT_NE(t, nullptr);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, c.width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, c.height);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, c.bits);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_COMPRESSION, c.compression);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    // Puts the whole page in one strip, so the 16 bytes written below are all the data there is
    // for it.
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, c.height);
    unsigned char bytes[16] = {};
    TIFFWriteRawStrip(t, 0, bytes, sizeof bytes);
    TIFFClose(t);
    // Confirms that the file really is tiny, so that its declared size and its contents are far
    // apart.
    EXPECT_LT(std::filesystem::file_size(file), 400u);
    const std::u16string path = dir.program("tall.tif");
    int size = 0, width, height, depth = -1, dpi;
    EXPECT_EQ(Sprite_PreLoad(path.c_str(), &size, &width, &height, &depth, &dpi, false),
              &sp_error);
    EXPECT_EQ(std::u16string(sp_error.errmess), MessageText(c.message));
    EXPECT_EQ(depth, -1);
    Area a(64);
    a.area()->areasize = 0x7FFFFFFF;
    EXPECT_EQ(Sprite_Load(a.area(), path.c_str()), &sp_error);
    EXPECT_EQ(std::u16string(sp_error.errmess), MessageText(c.message));
  }
}

uint32_t Grey(uint32_t x, uint32_t y, uint16_t s) { return (x * 5 + y * 3 + s * 70) & 0xFF; }

// Grey pages read through the raster in bands come out as the file holds
// them, whatever the strip height and whichever row the file stores first.
TEST_F(TiffFixture, BandsOfRowsKeepEveryRowInItsPlace) {
  // 300 rows do not divide evenly by 16 or by 7: strips of 7 leave a last one of 6 rows, and with
  // the bottom row first that short strip holds the top of the picture.
  struct Case {
    const char* what;
    uint32_t rowsPerStrip, tile;
    uint16_t orientation;
  } cases[] = {
      {"strips of 16", 16, 0, 0},
      {"one strip", 300, 0, 0},
      {"strips of 7, bottom row first", 7, 0, ORIENTATION_BOTLEFT},
      {"one strip, bottom row first", 300, 0, ORIENTATION_BOTLEFT},
      {"tiles", 16, 32, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TiffPage p;
    p.width = 45;
    p.height = 300;
    p.bits = 8;
    p.photometric = PHOTOMETRIC_MINISBLACK;
    p.rowsPerStrip = c.rowsPerStrip;
    p.tile = c.tile;
    p.orientation = c.orientation;
    p.sample = Grey;
    Area a(48 * 300);
    ASSERT_EQ(Sprite_Load(a.area(), Write("grey.tif", {p}).c_str()), nullptr);
    // Wrong pixels are counted and reported once, because a misplaced band would otherwise print
    // thousands of failures.
    int wrong = 0;
    for (uint32_t y = 0; y < 300; ++y)
      for (uint32_t x = 0; x < 45; ++x) {
        // With the bottom row stored first, image row 0 is the file's row 299 and image row 299 is
        // the file's row 0.
        const uint32_t fileRow = c.orientation == ORIENTATION_BOTLEFT ? 299 - y : y;
        wrong += a.image()[y * 48 + x] != Grey(x, fileRow, 0);
      }
    EXPECT_EQ(wrong, 0);
  }
}

// Points every strip from `first` on past the end of the file, as if the
// file had been cut short there (the directory stays readable).
void CutStripsFrom(const std::filesystem::path& file, uint32_t first) {
  std::vector<unsigned char> v = testsupport::ReadFileBytes(file);
  ASSERT_GE(v.size(), 8u);
  // The two readers below put the low byte first, so the file has to be little-endian; a
  // big-endian one stops here.
  ASSERT_EQ(v[0], 'I');
  auto u16 = [&](size_t at) { return uint32_t(v[at]) | uint32_t(v[at + 1]) << 8; };
  auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
  const size_t ifd = u32(4);
  const uint32_t entries = u16(ifd);
  bool found = false;
  for (uint32_t i = 0; i < entries; ++i) {
    // The directory starts with a 2-byte count, followed by entries of 12 bytes: tag, type, number
    // of values, then the value or where to find it.
    const size_t e = ifd + 2 + 12 * i;
    if (u16(e) != TIFFTAG_STRIPOFFSETS) continue;
    ASSERT_EQ(u16(e + 2), 4u);  // LONG offsets
    const uint32_t count = u32(e + 4);
    ASSERT_GT(count, first);
    // The entry's last field is read as the position of the offset list. That holds only for more
    // than one strip, since a single offset is kept in the entry itself; the check above ensures
    // it when first is at least 1.
    for (uint32_t k = first; k < count; ++k) Put32(v, u32(e + 8) + 4 * k, uint32_t(v.size() + 100));
    found = true;
  }
  ASSERT_TRUE(found);
  testsupport::WriteFileBytes(file, v);
}

// Fills the bytes of strip `strip` with zeros, which neither the Deflate
// nor the Group 4 decoder accepts.
void SpoilStrip(const std::filesystem::path& file, uint32_t strip) {
  TIFF* t = TIFFOpen(file.c_str(), "r");
  ASSERT_NE(t, nullptr);
  uint64_t* offsets = nullptr;
  uint64_t* counts = nullptr;
  // libtiff hands back pointers to its own arrays, which go away with the handle, so the two
  // numbers are copied out before TIFFClose.
  ASSERT_TRUE(TIFFGetField(t, TIFFTAG_STRIPOFFSETS, &offsets));
  ASSERT_TRUE(TIFFGetField(t, TIFFTAG_STRIPBYTECOUNTS, &counts));
  const uint64_t at = offsets[strip], n = counts[strip];
  TIFFClose(t);
  std::vector<unsigned char> v = testsupport::ReadFileBytes(file);
  ASSERT_LE(at + n, v.size());
  // The strip keeps its place and length, so the directory stays true and the fault is met only
  // when the strip is decoded.
  for (uint64_t k = 0; k < n; ++k) v[size_t(at + k)] = 0x00;
  testsupport::WriteFileBytes(file, v);
}

// A strip that cannot be read or decoded fails the whole page; no rows are
// made up from the strips before it.
TEST_F(TiffFixture, DamagedStripsFailTheLoad) {
  // Covers the ways a page can be read, with either missing or undecodable data. The Group 4 page
  // is stored bottom row first, which sends it through the raster.
  struct Case {
    const char* what;
    uint16_t bits, samples, photometric, compression, orientation;
    bool cut;  // else one strip spoilt
  } cases[] = {
      {"grey, three quarters cut off", 8, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE, 0, true},
      {"colour, three quarters cut off", 8, 3, PHOTOMETRIC_RGB, COMPRESSION_NONE, 0, true},
      {"grey, a Deflate strip spoilt", 8, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_ADOBE_DEFLATE, 0,
       false},
      {"colour, a Deflate strip spoilt", 8, 3, PHOTOMETRIC_RGB, COMPRESSION_ADOBE_DEFLATE, 0,
       false},
      {"group 4 through the raster, a strip spoilt", 1, 1, PHOTOMETRIC_MINISWHITE,
       COMPRESSION_CCITTFAX4, ORIENTATION_BOTLEFT, false},
      {"bilevel, three quarters cut off", 1, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_NONE, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TiffPage p;
    p.width = 40;
    p.height = 128;  // 8 strips of 16 rows
    p.bits = c.bits;
    p.samples = c.samples;
    p.photometric = c.photometric;
    p.compression = c.compression;
    p.orientation = c.orientation;
    p.sample = c.bits == 1 ? Checker : Grey;
    const std::filesystem::path file = dir.file("damaged.tif");
    ASSERT_TRUE(WriteTiff(file, {p}));
    // Cutting from strip 2 leaves two of the eight, a quarter of the page. Spoiling strip 5 hits
    // rows 80 to 95, after five good strips, so a loader that kept what it had so far would be
    // caught.
    if (c.cut) CutStripsFrom(file, 2);
    else SpoilStrip(file, 5);
    // Room for 40 bytes a row, enough for the 8-bit pages and more than the 1-bit ones need, so
    // the failure is not about space.
    Area a(40 * 128);
    EXPECT_EQ(Sprite_Load(a.area(), dir.program("damaged.tif").c_str()), &sp_error);
    EXPECT_EQ(std::u16string(sp_error.errmess), MessageText(725));
  }
}

} // namespace
