// The run-length code of scan files and the scan files themselves.
#include "document/CompressedScan.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <cstring>
#include <vector>

#include "StoreFixture.h"
#include "document/PageStoreLinks.h"
#include "document/ScanIndex.h"
#include "platform/Mem.h"
#include "support/core/Files.h"

using namespace pagestoretest;
using Bytes = std::vector<uint8_t>;

namespace {

Bytes Repeat(uint8_t b, int n) { return Bytes(size_t(n), b); }
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

bool Code(const Bytes& in, int capacity, Bytes* code) {
  Bytes out(size_t(capacity) + 64, 0xEE);  // guard bytes past the capacity
  // The length goes in as the capacity and comes back as the number of code bytes written.
  int len = capacity;
  const bool ok = CompressData(reinterpret_cast<const char*>(in.data()), int(in.size()),
                               reinterpret_cast<char*>(out.data()), &len);
  for (size_t i = size_t(capacity); i < out.size(); ++i)
    EXPECT_EQ(out[i], 0xEE) << "code written past its capacity at " << i;
  if (ok) out.resize(size_t(len));
  *code = out;
  return ok;
}

// Expands into a buffer with guard bytes past the capacity, so each caller also checks that
// nothing was written beyond the bound, even when the code is refused.
bool Expand(const Bytes& code, int capacity, Bytes* out) {
  out->assign(size_t(capacity) + 64, 0xEE);
  int written = -1;
  const bool ok = DecompressData(reinterpret_cast<const char*>(code.data()), int(code.size()),
                                 reinterpret_cast<char*>(out->data()), capacity, &written);
  for (size_t i = size_t(capacity); i < out->size(); ++i)
    EXPECT_EQ((*out)[i], 0xEE) << "expanded past its capacity at " << i;
  // DecompressData has to set the count on failure too: a remaining -1 would turn into a huge size
  // here and make resize throw.
  out->resize(size_t(written));
  return ok;
}

}  // namespace

// A run is the pair value, count with a count of at most 255, so 600 zeros become 255 + 255 + 90.
// A second byte of 0 marks a literal instead: its length comes first and its bytes follow. A
// single byte is a run of one. In the second case 2, 0, 1, 2 is the literal, 3, 5 the run of five
// and 4, 1 the last byte.
TEST(RunLengthCode, GoldenCases) {
  const struct {
    const char* what;
    Bytes in, code;
  } cases[] = {
      {"600 zeros", Repeat(0, 600), {0, 255, 0, 255, 0, 90}},
      {"short runs wait", {1, 2, 3, 3, 3, 3, 3, 4}, {2, 0, 1, 2, 3, 5, 4, 1}},
      {"a run of three stays literal", {5, 5, 5, 7}, {3, 0, 5, 5, 5, 7, 1}},
      {"one byte", {9}, {9, 1}},
      {"256 equal bytes", Repeat(7, 256), {7, 255, 7, 1}},
      {"257 equal bytes and another", Cat({Repeat(7, 257), {8}}), {7, 255, 2, 0, 7, 7, 8, 1}},
      {"a run of 300", Repeat(0, 300), {0, 255, 0, 45}},
  };
  for (const auto& c : cases) {
    Bytes code, back;
    ASSERT_TRUE(Code(c.in, 4096, &code)) << c.what;
    EXPECT_EQ(code, c.code) << c.what;
    ASSERT_TRUE(Expand(code, int(c.in.size()), &back)) << c.what;
    EXPECT_EQ(back, c.in) << c.what;
  }
}

TEST(RunLengthCode, LongLiteralsSplitAndRoundTrip) {
  Bytes mixed;
  for (int i = 0; i < 700; ++i) mixed.push_back(uint8_t(i * 7));  // no runs: pieces of 255
  mixed.insert(mixed.end(), 1000, 0);
  // Run lengths cycle from 1 to 6, which covers both sides of the point where a run stops being
  // kept as a literal.
  for (int i = 0; i < 40; ++i) mixed.insert(mixed.end(), size_t(i % 6 + 1), uint8_t(i));
  Bytes code, back;
  ASSERT_TRUE(Code(mixed, int(mixed.size()) + 16, &code));
  // The first 700 bytes have no equal neighbours, so the code opens with a literal of the greatest
  // length, 255, and its 0 mark.
  EXPECT_EQ(code[0], 255);
  EXPECT_EQ(code[1], 0);
  ASSERT_TRUE(Expand(code, int(mixed.size()), &back));
  EXPECT_EQ(back, mixed);
}

TEST(RunLengthCode, GivesUpAtItsCapacity) {
  Bytes noRuns;
  for (int i = 0; i < 1000; ++i) noRuns.push_back(uint8_t(i ^ (i >> 3)));
  Bytes code;
  // Without runs each piece of up to 255 bytes costs two more. The 1000 bytes need four pieces and
  // 1008 bytes of code, which is over the capacity of 1000.
  EXPECT_FALSE(Code(noRuns, int(noRuns.size()), &code));
  // A code that fits exactly is still accepted.
  EXPECT_TRUE(Code({5, 5, 5, 7}, 7, &code));
  // The code is 3, 0, 5, 5, 5, 7, 1, seven bytes long, so a capacity of 6 is one short.
  EXPECT_FALSE(Code({5, 5, 5, 7}, 6, &code));
}

TEST(RunLengthCode, DamagedCodeNeverPassesItsBound) {
  const struct {
    const char* what;
    Bytes code;
    // The capacity is the stated length that expansion may not pass: two runs of 255 make 510,
    // over the 300 allowed.
    int capacity;
  } cases[] = {
      {"a run past the stated length", {0, 255, 0, 255}, 300},
      {"a literal past the stated length", {4, 0, 1, 2, 3, 4}, 3},
      {"a literal past the end of the code", {9, 0, 1, 2}, 100},
      {"an odd byte at the end", {0, 5, 7}, 100},
  };
  for (const auto& c : cases) {
    Bytes out;
    EXPECT_FALSE(Expand(c.code, c.capacity, &out)) << c.what;
  }
}

struct ScanFileTest : StoreTest {
  void TearDown() override {
    // A test may already have freed the page, so this second call relies on Mem_Free clearing the
    // pointer it is given. The page goes before the base class takes down the store.
    Mem_Free(&page);
    StoreTest::TearDown();
  }
  // A directory holds 32 scans, and both names use four hex digits. Scan 37 is in directory 37 /
  // 32 = 1, which gives Dir0001/Scan0025. The buffers have room for four digits and the closing
  // zero, so ids must stay within 0xffff.
  fs::path ScanPath(int id) {
    char hex[5];
    std::snprintf(hex, sizeof hex, "%04x", id / 32);
    char file[5];
    std::snprintf(file, sizeof file, "%04x", id);
    return Store() / (std::string("Dir") + hex) / (std::string("Scan") + file);
  }
  sprite_areainfo* page = nullptr;
};

TEST_F(ScanFileTest, AStoredPageReloadsAsIdenticalBytes) {
  // Stave lines, stems and noteheads: long white runs, as on real pages.
  page = MakePage(1000, 700, [](int x, int y) {
    return (y % 60 < 25 && y % 5 == 0) || (x % 97 == 3 && y % 60 < 40) ||
           ((x - 40) % 97 < 9 && y % 60 > 30 && y % 60 < 37);
  });
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(WriteScanFile(37, page));
  const Bytes file = testsupport::ReadFileBytes(ScanPath(37));
  ASSERT_GE(file.size(), 15u);
  // The explicit length of 11 keeps the zero after the word in the comparison; without it the
  // string would end at that zero.
  EXPECT_EQ(std::string(file.begin(), file.begin() + 11), std::string("Compressed\0", 11));
  const int64_t L = AreaBytes(page);
  // The expanded length follows in four bytes, lowest first, and the run-length code starts at
  // byte 15.
  EXPECT_EQ(int64_t(file[11] | file[12] << 8 | file[13] << 16 | file[14] << 24), L);
  EXPECT_LT(int64_t(file.size()), L / 2);

  ScanImage loaded;
  ASSERT_TRUE(ReadScanFile(37, &loaded));
  // The compressed form covers the whole area with its headers, so the comparison starts at the
  // area's first byte.
  EXPECT_EQ(std::memcmp(loaded.image, page, size_t(L)), 0);
  EXPECT_STREQ(loaded.imageName, "scanned");
  EXPECT_EQ(loaded.imageInfo.width, 1000);
  EXPECT_EQ(loaded.imageInfo.height, 700);
  FreeScanImage(&loaded);
}

TEST_F(ScanFileTest, AnImageWithoutRunsIsStoredAsBMP) {
  // A width of 333 is not a multiple of 32, so the last word of a row is partly unused and the
  // exact width has to survive the trip through the BMP.
  page = MakePage(333, 120, [](int x, int y) { return ((x * 7 + y * 13) ^ (x >> 2)) % 3 == 0; });
  ASSERT_TRUE(WriteScanFile(2, page));
  const Bytes file = testsupport::ReadFileBytes(ScanPath(2));
  ASSERT_GE(file.size(), 2u);
  EXPECT_EQ(file[0], 'B');
  EXPECT_EQ(file[1], 'M');
  ScanImage loaded;
  ASSERT_TRUE(ReadScanFile(2, &loaded));
  // A BMP does not carry the area's own headers, so the comparison is limited to the bytes from
  // kSpriteImageStart on.
  const int64_t imageBytes = AreaBytes(page) - kSpriteImageStart;
  EXPECT_EQ(std::memcmp(Sprite_Image(loaded.image), Sprite_Image(page), size_t(imageBytes)), 0);
  EXPECT_EQ(loaded.imageInfo.width, 333);
  FreeScanImage(&loaded);
}

TEST_F(ScanFileTest, DamagedFilesAreRefusedAndTheShownImageKept) {
  page = MakePage(64, 8, [](int, int y) { return y == 3; });
  const int L = int(AreaBytes(page));
  Bytes good(15 + 0);
  ASSERT_TRUE(WriteScanFile(5, page));
  good = testsupport::ReadFileBytes(ScanPath(5));
  auto header = [](uint32_t L) {
    Bytes h = {'C', 'o', 'm', 'p', 'r', 'e', 's', 's', 'e', 'd', 0};
    for (int i = 0; i < 4; ++i) h.push_back(uint8_t(L >> (8 * i)));
    return h;
  };
  Bytes wrongHeader = Cat({header(uint32_t(L)), {0, 255, 0, uint8_t(L - 255)}});
  // A compressed file holding these headers (words a row - 1, rows - 1,
  // unused bits a row) and `imageBytes` zero bytes after them.
  auto stored = [&](int32_t width, int32_t height, int32_t padbits, int imageBytes) {
    Bytes area(60, 0);
    auto put = [&](size_t at, int32_t v) {
      // Numbers are laid down lowest byte first, as in the file header.
      for (int i = 0; i < 4; ++i) area[at + size_t(i)] = uint8_t(uint32_t(v) >> (8 * i));
    };
    put(0, 16 + imageBytes);
    put(4, 1);
    put(8, 16);
    put(12, 16 + imageBytes);
    put(16, imageBytes);
    std::memcpy(&area[20], "scanned", 7);
    put(32, width);
    put(36, height);
    put(44, padbits);
    put(48, 44);
    put(52, 44);
    put(56, 18);
    // The 60 header bytes form one literal, and the zeros after them become runs of at most 255.
    // For 4 * 32768 zero bytes that makes 515 pairs, the last of them covering 2 bytes.
    Bytes code = {60, 0};
    code.insert(code.end(), area.begin(), area.end());
    for (int left = imageBytes; left > 0; left -= 255) code.insert(code.end(), {0, uint8_t(left > 255 ? 255 : left)});
    // The stated length equals what the code expands to, so a length check alone does not turn
    // these files away; their faults are in the dimensions.
    return Cat({header(uint32_t(60 + imageBytes)), code});
  };
  const struct {
    const char* what;
    Bytes file;
  } cases[] = {
      {"under 15 bytes", {'C', 'o', 'm', 'p', 'r', 'e', 's', 's', 'e', 'd', 0, 1, 0}},
      {"a huge stated length", Cat({header(0x7FFFFFF0u), {0, 255, 0, 255}})},
      {"code past its stated length", Cat({header(100), {0, 255}})},
      {"code short of its stated length", Cat({header(uint32_t(L)), {0, 60}})},
      {"bytes that are no image", wrongHeader},
      {"the code cut short", Bytes(good.begin(), good.end() - 3)},
      {"width and height at their 32-bit most", stored(0x7FFFFFFF, 0x7FFFFFFF, 0, 0)},
      {"more unused bits than a row holds (a negative width)", stored(0, 0, 33, 4)},
      {"negative unused bits", stored(0, 0, -32, 4)},
      {"a whole word unused", stored(1, 0, 32, 8)},
      {"more rows than a page may have", stored(0, 32767, 0, 4 * 32768)},
      {"a row wider than a page may be", stored(1024, 0, 0, 4 * 1025)},
      {"words a row below one", stored(-1, 0, 0, 0)},
  };
  for (const auto& c : cases) {
    testsupport::WriteFileBytes(ScanPath(5), c.file);
    // Old alerts are cleared so that the one found below belongs to this file.
    alerts.clear();
    ScanImage shown;
    shown.image = NewBlankPage(16, 16);
    // The same pointer must still be there afterwards: a refused file neither replaces nor clears
    // the image already shown.
    sprite_areainfo* before = shown.image;
    EXPECT_FALSE(ReadScanFile(5, &shown)) << c.what;
    EXPECT_TRUE(Shown(667)) << c.what;
    EXPECT_EQ(shown.image, before) << c.what;
    FreeScanImage(&shown);
  }
}

TEST_F(ScanFileTest, CompressedLookingTextWithoutItsZeroIsAPlainFile) {
  // At 16 bytes the file is long enough for the compressed header, so the eleventh byte, here an
  // exclamation mark where a zero belongs, decides.
  testsupport::WriteFileBytes(ScanPath(6), {'C', 'o', 'm', 'p', 'r', 'e', 's', 's', 'e', 'd', '!', 0, 0, 0, 0, 0});
  ScanImage shown;
  EXPECT_FALSE(ReadScanFile(6, &shown));  // goes to the BMP loader, which refuses it
  EXPECT_FALSE(Shown(667));
  EXPECT_EQ(shown.image, nullptr);
}

TEST_F(ScanFileTest, AFailedWriteKeepsTheOldScanAndIsReported) {
  page = MakePage(800, 600, [](int, int y) { return y % 40 == 0; });
  ASSERT_TRUE(WriteScanFile(9, page));
  const Bytes old = testsupport::ReadFileBytes(ScanPath(9));
  // The old scan is shorter than the limit set below, so a new file cut off at 4096 bytes could
  // not be mistaken for it.
  ASSERT_LT(old.size(), 4096u);
  Mem_Free(&page);

  struct Ink {
    const char* form;
    // The lambdas capture nothing and so convert to plain function pointers.
    bool (*ink)(int, int);
  };
  const Ink pages[] = {
      {"compressed", [](int x, int y) { return x % 40 < 2 + y % 3; }},
      {"BMP", [](int x, int y) { return (x * 31 + y * 17) % 5 == 0; }},
  };
  // Passing the file size limit raises SIGXFSZ, which by default ends the process. With the signal
  // ignored the write returns an error, and that error is what WriteScanFile has to handle.
  std::signal(SIGXFSZ, SIG_IGN);
  for (const Ink& p : pages) {
    page = MakePage(800, 600, p.ink);
    rlimit saved;
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    // Lowering the soft limit alone lets the process raise it again without special rights.
    small.rlim_cur = 4096;
    alerts.clear();
    setrlimit(RLIMIT_FSIZE, &small);
    const bool ok = WriteScanFile(9, page);
    // The limit holds for all files the process writes, so it is restored before the checks and
    // their output.
    setrlimit(RLIMIT_FSIZE, &saved);

    EXPECT_FALSE(ok) << p.form;
    EXPECT_FALSE(alerts.empty()) << p.form;
    EXPECT_EQ(testsupport::ReadFileBytes(ScanPath(9)), old) << p.form;
    // Both forms of this page do get written when there is room.
    EXPECT_TRUE(WriteScanFile(10, page)) << p.form;
    EXPECT_EQ(testsupport::ReadFileBytes(ScanPath(10))[0], p.form[0] == 'B' ? 'B' : 'C') << p.form;
    Mem_Free(&page);
  }
}

TEST_F(ScanFileTest, RotateImageTakesOnlyRotationZero) {
  AddRecord(3);
  page = MakePage(64, 64, [](int, int y) { return y == 10; });
  ASSERT_TRUE(WriteScanFile(3, page));
  currScan = 0;
  // A refused angle must not load anything, so this call comes first, while no image is open.
  EXPECT_FALSE(RotateImage(90, true));
  EXPECT_EQ(openScanImage.image, nullptr);
  EXPECT_TRUE(RotateImage(0, true));
  ASSERT_NE(openScanImage.image, nullptr);
  // Rotation 0 amounts to loading the stored scan unchanged, headers included.
  EXPECT_EQ(std::memcmp(openScanImage.image, page, size_t(AreaBytes(page))), 0);
  EXPECT_EQ(openScan.dpi, 300);
}
