/*
 * Checks the steps that turn a diagram found on the page into an item: pixel distances become
 * whole millimetres in one byte, the printed name becomes root, type and bass numbers, and both go
 * with the grid into an encoder. A frame that cannot be written must leave the encoder empty.
 */
#include "document/pagebuild/ChordDiagrams.h"

#include <gtest/gtest.h>

#include <vector>

using namespace pagebuild;

namespace {

guitarframe Frame(int fret, const char16_t* name) {
  guitarframe g{};
  g.firstFret = uint8_t(fret);
  const uint8_t strings[6] = {7, 3, 2, 0, 1, 0};
  for (int s = 0; s < 6; ++s) g.strings[s] = strings[s];
  for (int k = 0; name[k] != 0 && k < 15; ++k) g.name[k] = name[k];
  g.left = 300, g.right = 360, g.top = 100, g.bottom = 180;
  return g;
}

}  // namespace

TEST(ChordDiagrams, OffsetsInWholeMillimetresHeldToAByte) {
  const double toMm = 0.125;  // 8 px a millimetre
  struct Case {
    // Millimetres are cut towards zero, so 15 px, or 1.875 mm, gives 1. The byte holds the size in
    // seven bits with bit 7 as the sign: -1 is 0x81, and -200 is held to -127, or 0xff.
    int pixels, mm, byte;
  } cases[] = {{0, 0, 0},          {15, 1, 1},           {-15, -1, 0x81},
               {1016, 127, 127},   {1100, 127, 127},     {-1600, -127, 0xff}};
  for (const Case& c : cases) {
    EXPECT_EQ(OffsetMm(c.pixels, toMm), c.mm) << c.pixels;
    EXPECT_EQ(itemcodec::RelByteOf(OffsetMm(c.pixels, toMm)), c.byte) << c.pixels;
  }
}

TEST(ChordDiagrams, ChordNames) {
  // Without a slash the bass equals the root. A name that cannot be read sets all three outputs to
  // 0 instead of leaving the -1 they came with.
  struct Case {
    const char16_t* name;
    bool found;
    int root, bass;
  } cases[] = {{u"G/B", true, 10, 16}, {u"G", true, 10, 10}, {u"xyz", false, 0, 0},
               {u"", false, 0, 0}};
  for (const Case& c : cases) {
    int root = -1, type = -1, bass = -1;
    EXPECT_EQ(ReadChordName(c.name, &root, &type, &bass), c.found);
    EXPECT_EQ(root, c.root);
    EXPECT_EQ(type, 0);
    EXPECT_EQ(bass, c.bass);
  }
}

TEST(ChordDiagrams, DiagramItems) {
  using V = std::vector<uint8_t>;
  // A first fret of 255 means no grid, and the strings are then written as 0. An unreadable name
  // still sets the name flag, giving 0xC3 with root and bass 0.
  struct Case {
    const char* what;
    guitarframe frame;
    bool written;
    V payload;  // after the header and the two position bytes
  } cases[] = {
      {"grid and G/B", Frame(0, u"G/B"), true, {0xC3, 0x27, 0x04, 10, 0x80}},
      {"grid, no name", Frame(0, u""), true, {0xC1, 0x27, 0x04, 0, 0}},
      {"name only", Frame(255, u"G"), true, {0x02, 0, 0, 10, 0x50}},
      {"nothing", Frame(255, u""), true, {0, 0, 0, 0, 0}},
      {"unreadable name", Frame(0, u"??"), true, {0xC3, 0x27, 0x04, 0, 0}},
      {"fret 16", Frame(16, u""), false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    itemcodec::ItemEncoder enc(5);
    EXPECT_EQ(WriteChordDiagram(enc, c.frame, 280, 200, 0.125), c.written);
    if (!c.written) {
      EXPECT_TRUE(enc.Bytes().empty());
      continue;
    }
    const V& b = enc.Bytes();
    ASSERT_EQ(b.size(), 10u);
    // Both offsets are 20 px, from 300 - 280 across and 200 - 180 up to the frame's bottom; that
    // is 2.5 mm, cut to 2.
    EXPECT_EQ(V(b.begin(), b.begin() + 5), (V{0x77, 7, 0, 2, 2}));
    EXPECT_EQ(V(b.begin() + 5, b.end()), c.payload);
  }
}
