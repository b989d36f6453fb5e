/*
 * Checks that ByteWriter and ByteReader agree on byte order, that the reader stops for good at its
 * first failure, and that ReadBmpHeader copes with whole and shortened headers. The BMP inputs are
 * themselves built with ByteWriter, so the first test carries the later one.
 */
#include "host/ByteIO.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(ByteIO, ValuesRoundTripInTheirOrder) {
  // The narrow writes keep just the low bits: 0x12345678 goes out through U16LE as 78 56 and
  // through U24LE as 78 56 34.
  struct Case {
    uint32_t value;
    std::vector<uint8_t> le16, be16, le24, le32, be32;
  } cases[] = {
      {0, {0, 0}, {0, 0}, {0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
      {0x12345678, {0x78, 0x56}, {0x56, 0x78}, {0x78, 0x56, 0x34}, {0x78, 0x56, 0x34, 0x12},
       {0x12, 0x34, 0x56, 0x78}},
      {0xFFFFFFFF, {0xFF, 0xFF}, {0xFF, 0xFF}, {0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF, 0xFF},
       {0xFF, 0xFF, 0xFF, 0xFF}},
  };
  for (const Case& c : cases) {
    host::ByteWriter w;
    w.U16LE(c.value);
    w.U16BE(c.value);
    w.U24LE(c.value);
    w.U32LE(c.value);
    w.U32BE(c.value);
    std::vector<uint8_t> want;
    for (const auto* part : {&c.le16, &c.be16, &c.le24, &c.le32, &c.be32})
      want.insert(want.end(), part->begin(), part->end());
    EXPECT_EQ(w.Get(), want);
    // The reads must follow the order of the writes, since nothing in the bytes marks where a
    // value starts or how wide it is.
    host::ByteReader r(w.Get().data(), w.Size());
    EXPECT_EQ(r.U16LE(), c.value & 0xFFFF);
    EXPECT_EQ(r.U16BE(), c.value & 0xFFFF);
    EXPECT_EQ(r.U24LE(), c.value & 0xFFFFFF);
    EXPECT_EQ(r.U32LE(), c.value);
    EXPECT_EQ(r.U32BE(), c.value);
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(r.Left(), 0u);
  }
}

// A read that does not fit takes nothing, and every read after it fails.
TEST(ByteIO, AFailedReadSticks) {
  // U16LE takes 1 and 2 as 0x0201, which leaves one byte. U32LE needs four, so it gives 0 and the
  // offset stays at 2.
  const uint8_t bytes[] = {1, 2, 3};
  host::ByteReader r(bytes, sizeof bytes);
  EXPECT_EQ(r.U16LE(), 0x0201);
  EXPECT_EQ(r.U32LE(), 0u);
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(r.Offset(), 2u) << "nothing was taken";
  EXPECT_EQ(r.U8(), 0) << "the byte that is left is not read after a failure";
  std::vector<uint8_t> taken;
  EXPECT_FALSE(r.Take(1, &taken));
  // A null pointer counts as no data, whatever length comes with it.
  host::ByteReader empty(nullptr, 10);
  EXPECT_EQ(empty.Left(), 0u);
  EXPECT_FALSE(empty.Skip(1));
}

TEST(ByteIO, TextsEndAtTheirTerminator) {
  // Three texts in a row: "ab" with a one-byte end, "cd" in two-byte units with a two-byte end,
  // and an 'x' that nothing ends.
  const uint8_t bytes[] = {'a', 'b', 0, 'c', 0, 'd', 0, 0, 0, 'x'};
  host::ByteReader r(bytes, sizeof bytes);
  std::string a;
  ASSERT_TRUE(r.ZeroTerminated(&a));
  EXPECT_EQ(a, "ab");
  std::u16string u;
  ASSERT_TRUE(r.ZeroTerminated16LE(&u));
  EXPECT_EQ(u, u"cd");
  EXPECT_FALSE(r.ZeroTerminated(nullptr)) << "no terminator before the end";
  EXPECT_FALSE(r.ok());
  // One whole unit, then a single byte that is only half of the next.
  const uint8_t odd[] = {'a', 0, 'b'};
  host::ByteReader o(odd, sizeof odd);
  EXPECT_FALSE(o.ZeroTerminated16LE(&u)) << "a unit cut by the end";
}

TEST(ByteIO, BmpHeadersOfBothSizesAndCutOnes) {
  host::ByteWriter w;
  w.Bytes("BM", 2);
  w.U32LE(1000);
  w.U32LE(0);
  w.U32LE(62);
  w.U32LE(40);
  w.U32LE(100);
  w.U32LE(uint32_t(-50));
  w.U16LE(1);
  w.U16LE(1);
  w.U32LE(0);
  w.U32LE(0);
  w.U32LE(11811);
  w.U32LE(11811);
  w.U32LE(2);
  w.U32LE(0);
  host::BmpHeader h;
  // The result is the number of bytes read: 14 for the file header and 40 for the info header. The
  // pixel data starts at 62 because two palette entries of 4 bytes lie between.
  ASSERT_EQ(host::ReadBmpHeader(w.Get().data(), w.Size(), &h), 54u);
  EXPECT_EQ(h.magic, 0x4D42);
  EXPECT_EQ(h.dataOffset, 62u);
  EXPECT_EQ(h.width, 100);
  EXPECT_EQ(h.height, -50);
  EXPECT_EQ(h.bits, 1);
  EXPECT_EQ(h.xPixelsPerMetre, 11811);
  EXPECT_EQ(h.coloursUsed, 2u);
  // The width takes bytes 18 to 21, so with 20 bytes the reading stops at 18.
  EXPECT_EQ(host::ReadBmpHeader(w.Get().data(), 20, &h), 18u) << "cut inside the width";
  EXPECT_EQ(host::ReadBmpHeader(w.Get().data(), 9, &h), 8u);
  // The 62 from the first call must not survive in h when the data ends before that field.
  EXPECT_EQ(h.dataOffset, 0u);

  // The older 12-byte header has 16-bit sizes and no compression field: 14 + 12 = 26 bytes, and
  // compression must come back as 0.
  host::ByteWriter core;
  core.Bytes("BM", 2);
  core.U32LE(0);
  core.U32LE(0);
  core.U32LE(26);
  core.U32LE(12);
  core.U16LE(640);
  core.U16LE(480);
  core.U16LE(1);
  core.U16LE(8);
  ASSERT_EQ(host::ReadBmpHeader(core.Get().data(), core.Size(), &h), 26u);
  EXPECT_EQ(h.width, 640);
  EXPECT_EQ(h.height, 480);
  EXPECT_EQ(h.bits, 8);
  EXPECT_EQ(h.compression, 0u);
}

}  // namespace
