/*
 * Checks reading and changing a chord diagram directly in the bytes of its encoded item. The
 * encoder makes a new item, the setters pack grid and name into it in place, and the getters
 * unpack them again. Every access depends on the score version, because the packed fields start at
 * a different offset in older items. Items of another kind, length or size must answer 0 and stay
 * byte for byte the same, and values beyond their limits are refused whole.
 */
#include "document/pagebuild/ChordDiagramItem.h"

#include <gtest/gtest.h>

#include <vector>

#include "document/ItemCodec.h"

using namespace pagebuild;

namespace {

// A new diagram as the editor makes one: 0 across, 7 up, grid shown.
std::vector<uint8_t> NewDiagram(int version) {
  itemcodec::ChordDiagramFields f;
  f.x = 0;
  f.y = 7;
  f.grid = true;
  itemcodec::ItemEncoder enc(version);
  enc.ChordDiagram(f);
  return enc.Bytes();
}

// Reads six entries, so `strings` must hold at least that many; the fields not set here are zero.
guitarframe Frame(int fret, std::vector<int> strings) {
  guitarframe g{};
  g.firstFret = uint8_t(fret);
  for (int s = 0; s < 6; ++s) g.strings[s] = uint8_t(strings[size_t(s)]);
  return g;
}

}  // namespace

TEST(ChordDiagramItem, PacksGridAndNameAtTheVersionsOffset) {
  struct Case {
    // The answer doubles as a yes and as the offset of the packed fields. From version 3 the
    // length takes two bytes instead of one, which moves the fields from 4 to 5.
    int version, offset;
  } cases[] = {{2, 4}, {3, 5}, {5, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    std::vector<uint8_t> item = NewDiagram(c.version);
    const int32_t n = int32_t(item.size());
    ASSERT_EQ(isGuitarChordBlock(item.data(), n, c.version), c.offset);
    const int F = c.offset;

    ASSERT_EQ(SetGuitarChordBlockSymbol(item.data(), n, c.version, true,
                                        Frame(0, {7, 3, 2, 0, 1, 0})), 1);
    // The three bytes form one little-endian number, 0x0427C1. Bit 0 shows the grid, bit 1 the
    // name, bits 2-5 hold the first fret, and string s takes three bits from bit 6 + 3s. Shifted
    // right by 6 it is 0x109F, which reads 7, 3, 2, 0, 1, 0 from the low end.
    EXPECT_EQ(item[size_t(F)], 0xC1);
    EXPECT_EQ(item[size_t(F + 1)], 0x27);
    EXPECT_EQ(item[size_t(F + 2)], 0x04);
    EXPECT_EQ(item[size_t(F - 1)], 7) << "position kept";

    ASSERT_EQ(SetGuitarChordBlockText(item.data(), n, c.version, true, 5, 10, 5), 1);
    EXPECT_EQ(item[size_t(F)], 0xC3) << "name flag set, grid kept";
    // These two bytes are 0x2945, low byte first: the root 5 is in bits 0-4, the type 10 in bits
    // 5-10 and the bass 5 in bits 11-15.
    EXPECT_EQ(item[size_t(F + 3)], 0x45);
    EXPECT_EQ(item[size_t(F + 4)], 0x29);
    EXPECT_EQ(GuitarChordBlockKey(item.data(), n, c.version), 5);
    EXPECT_EQ(GuitarChordBlockType(item.data(), n, c.version), 10);
    EXPECT_EQ(GuitarChordBlockBass(item.data(), n, c.version), 5);
    EXPECT_EQ(GuitarChordBlockDisplayText(item.data(), n, c.version), 1);
    EXPECT_EQ(GuitarChordBlockDisplaySymbol(item.data(), n, c.version), 1);

    guitarframe back{};
    back.left = 11;
    ASSERT_EQ(GuitarChordBlockSymbol(item.data(), n, c.version, &back), 1);
    EXPECT_EQ(back.firstFret, 0);
    EXPECT_EQ(std::vector<int>(back.strings, back.strings + 6),
              (std::vector<int>{7, 3, 2, 0, 1, 0}));
    EXPECT_EQ(back.left, 11) << "other fields untouched";

    // Hiding the grid clears its flag but still stores the fret and strings, so they can be read
    // back below. Fret 15 is the largest that four bits hold.
    ASSERT_EQ(SetGuitarChordBlockSymbol(item.data(), n, c.version, false,
                                        Frame(15, {1, 2, 3, 4, 5, 6})), 1);
    EXPECT_EQ(GuitarChordBlockDisplaySymbol(item.data(), n, c.version), 0);
    EXPECT_EQ(GuitarChordBlockDisplayText(item.data(), n, c.version), 1);
    ASSERT_EQ(GuitarChordBlockSymbol(item.data(), n, c.version, &back), 1);
    EXPECT_EQ(back.firstFret, 15);
    EXPECT_EQ(back.strings[5], 6);
    EXPECT_EQ(GuitarChordBlockKey(item.data(), n, c.version), 5) << "name fields kept";
  }
}

TEST(ChordDiagramItem, OtherItemsAnswerZeroAndStayUnchanged) {
  std::vector<uint8_t> wrongLength = NewDiagram(5);
  // Each of the three items breaks one condition: the length byte is not 7, the item code is 15
  // instead of 14, or the last byte is missing.
  wrongLength[1] = 6;
  std::vector<uint8_t> otherMisc = NewDiagram(5);
  otherMisc[0] = 0x7F;  // code 15
  std::vector<uint8_t> cut = NewDiagram(5);
  cut.pop_back();
  for (std::vector<uint8_t>* item : {&wrongLength, &otherMisc, &cut}) {
    const std::vector<uint8_t> before = *item;
    const int32_t n = int32_t(item->size());
    EXPECT_EQ(isGuitarChordBlock(item->data(), n, 5), 0);
    EXPECT_EQ(GuitarChordBlockDisplaySymbol(item->data(), n, 5), 0);
    guitarframe g = Frame(3, {1, 1, 1, 1, 1, 1});
    EXPECT_EQ(GuitarChordBlockSymbol(item->data(), n, 5, &g), 0);
    EXPECT_EQ(g.firstFret, 3);
    EXPECT_EQ(SetGuitarChordBlockSymbol(item->data(), n, 5, true, g), 0);
    EXPECT_EQ(SetGuitarChordBlockText(item->data(), n, 5, true, 1, 1, 1), 0);
    EXPECT_EQ(*item, before);
  }
  // A version-5 item read as version 2 has no length byte 7 at offset 1.
  std::vector<uint8_t> v5 = NewDiagram(5);
  // A version 2 item also has its length 7 at offset 1, so the byte is cleared to make the two
  // layouts differ there.
  v5[1] = 0;
  EXPECT_EQ(isGuitarChordBlock(v5.data(), int32_t(v5.size()), 2), 0);
}

TEST(ChordDiagramItem, RefusesValuesThatWouldSpillIntoNeighbouringFields) {
  const std::vector<uint8_t> fresh = NewDiagram(5);
  struct Case {
    const char* what;
    // Fret 16 and string 8 need one bit more than their fields have. A root or bass of 17 would
    // fit five bits and type 49 six, so those limits are on the values themselves.
    int fret, string0, root, type, bass;
  } cases[] = {{"fret 16", 16, 0, 0, 0, 0},     {"string 8", 0, 8, 0, 0, 0},
               {"root 17", 0, 0, 17, 0, 0},     {"type 49", 0, 0, 0, 49, 0},
               {"bass 17", 0, 0, 0, 0, 17},     {"negative type", 0, 0, 0, -1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> item = fresh;
    const int32_t n = int32_t(item.size());
    // Both setters run on the same item, and the one whose own arguments are all zero must still
    // succeed. Either way the name fields read 0 at the end.
    EXPECT_EQ(SetGuitarChordBlockSymbol(item.data(), n, 5, true,
                                        Frame(c.fret, {c.string0, 0, 0, 0, 0, 0})),
              c.fret == 0 && c.string0 == 0 ? 1 : 0);
    EXPECT_EQ(SetGuitarChordBlockText(item.data(), n, 5, true, c.root, c.type, c.bass),
              c.root == 0 && c.type == 0 && c.bass == 0 ? 1 : 0);
    EXPECT_EQ(GuitarChordBlockKey(item.data(), n, 5), 0);
    EXPECT_EQ(GuitarChordBlockBass(item.data(), n, 5), 0);
    EXPECT_EQ(GuitarChordBlockType(item.data(), n, 5), 0);
  }
}
