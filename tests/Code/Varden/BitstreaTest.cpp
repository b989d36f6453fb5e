// Bit streams and the bit-stream images of shape records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Code/Varden/Bitstrea.h"
#include "VardenFixture.h"

// Checks the bit-stream primitives and the shape images built on them, mostly against small
// pictures or a slow bit-by-bit reference. A picture of text rows goes through Make into a packed
// image, the function under test works on it, and Rows turns the result back into text for
// comparison. The stream tests skip the pictures and use raw words, with bit and Pattern supplying
// the reference and the data. Make allocates the image, so a test that calls it must release the
// shape with bitstrea_freeimage unless the image has already become null.
class BitstreaTest : public VardenTest {
 protected:
  // A shape from rows of '#' (black) and '.', at (top, left).
  shaperecord Make(const std::vector<std::string>& rows, int top = 10, int left = 20) {
    shaperecord s = {top, left, static_cast<int>(rows.size()), rows.empty() ? 0 : static_cast<int>(rows[0].size()),
                     nullptr, -1, 0};
    getmemforimage(&s);
    // Pixels are packed row after row with no padding between rows, lowest bit first: in a shape 5
    // wide, pixel (1, 1) is bit 6 of word 0. Only black bits are written, so the words from
    // getmemforimage have to start at zero.
    for (int r = 0; r < s.height; ++r)
      for (int c = 0; c < s.width; ++c)
        if (rows[r][c] == '#') s.image[(r * s.width + c) / 32] |= 1u << ((r * s.width + c) % 32);
    return s;
  }
  // Reads through bitstrea_readpixel, so only pixels inside the box count and an empty shape gives
  // no rows.
  std::vector<std::string> Rows(const shaperecord& s) {
    std::vector<std::string> out;
    for (int r = 0; r < s.height; ++r) {
      std::string row;
      for (int c = 0; c < s.width; ++c) row += bitstrea_readpixel(&s, r, c) ? '#' : '.';
      out.push_back(row);
    }
    return out;
  }
};

namespace {
int bit(const std::vector<uint32_t>& s, int i) { return (s[i / 32] >> (i % 32)) & 1; }
// The seed is fixed and the arithmetic wraps at 32 bits, so equal lengths give equal words on each
// call; the tests rely on this to start two streams alike.
std::vector<uint32_t> Pattern(int words) {
  std::vector<uint32_t> s(words);
  uint32_t x = 0x12345678;
  for (auto& w : s) w = x = x * 1103515245u + 12345u;
  return s;
}
}  // namespace

TEST_F(BitstreaTest, GetUpTo32BitsFromAnyBit) {
  std::vector<uint32_t> s = {0x80000001u, 0x00000003u};
  // Bits 31, 32 and 33 straddle the two words and are all set, hence 7.
  EXPECT_EQ(getupto32bits(s.data(), 31, 3), 0x7u);
  EXPECT_EQ(getupto32bits(s.data(), 0, 1), 1u);
  EXPECT_EQ(getupto32bits(s.data(), 0, 0), 0u);
  EXPECT_EQ(getupto32bits(s.data(), 0, 32), 0x80000001u);
  // Word 0 shifted down by one gives 0x40000000, and bit 32 arrives as the top bit, which makes
  // 0xC0000000.
  EXPECT_EQ(getupto32bits(s.data(), 1, 32), 0xC0000000u);
  std::vector<uint32_t> one = {0xFFFFFFFFu};
  EXPECT_EQ(getupto32bits(one.data(), 4, 28), 0x0FFFFFFFu) << "no read past the word that holds the bits";
  EXPECT_TRUE(FailsCheck([&] { getupto32bits(s.data(), 0, 33); }));
  EXPECT_TRUE(FailsCheck([&] { getupto32bits(nullptr, 0, 3); }));
}

TEST_F(BitstreaTest, CountOverRanges) {
  std::vector<uint32_t> ones = {~0u, ~0u};
  // The range is half open: bits 30 to 33 are counted, not bit 34.
  EXPECT_EQ(bitstrea_count(ones.data(), 30, 34), 4);
  std::vector<uint32_t> one = {~0u};  // a single word: 0..32 must not touch a second
  EXPECT_EQ(bitstrea_count(one.data(), 0, 32), 32);
  std::vector<uint32_t> p = Pattern(5);
  // The starts lie on, just before and just after word edges, and the lengths do the same around
  // 32, where masks for the first and last word are easiest to get wrong. The last end, 160, is
  // the end of the five words.
  for (int from : {0, 1, 31, 32, 33, 64, 100}) {
    for (int to : {from + 1, from + 5, from + 31, from + 32, from + 33, 160}) {
      if (to > 160 || to <= from) continue;
      int naive = 0;
      for (int i = from; i < to; ++i) naive += bit(p, i);
      EXPECT_EQ(bitstrea_count(p.data(), from, to), naive) << from << ".." << to;
    }
  }
  EXPECT_TRUE(FailsCheck([&] { bitstrea_count(p.data(), 5, 5); }));
}

TEST_F(BitstreaTest, OrrSetAndClearMatchBitByBit) {
  std::vector<uint32_t> src = Pattern(6);
  // The offsets make source and target shift differently: {3, 29, 70} reads bits 3 to 72 and
  // writes bits 29 to 98, across four target words. {5, 5, 27} stops exactly at a word's end, and
  // {40, 64, 96} fills three whole target words from an unaligned source.
  struct { int sfirst, dfirst, n; } cases[] = {{0, 0, 1}, {3, 29, 70}, {31, 0, 33}, {0, 31, 2}, {5, 5, 27}, {40, 64, 96}};
  for (auto c : cases) {
    // The target starts with some bits set, so a plain copy in place of an OR would show.
    std::vector<uint32_t> dst = {0x0F0F0F0Fu, 0, 0, 0, 0, 0};
    std::vector<uint32_t> want = dst;
    for (int i = 0; i < c.n; ++i)
      if (bit(src, c.sfirst + i)) want[(c.dfirst + i) / 32] |= 1u << ((c.dfirst + i) % 32);
    bitstrea_orr(src.data(), c.sfirst, dst.data(), c.dfirst, c.n);
    EXPECT_EQ(dst, want) << c.sfirst << " -> " << c.dfirst << " x " << c.n;

    // Mixed ones and zeros at the start reveal a change to a bit outside the range, for setting
    // and clearing alike.
    std::vector<uint32_t> set = Pattern(6), clear = set, wantset = set, wantclear = set;
    for (int i = c.dfirst; i < c.dfirst + c.n; ++i) {
      wantset[i / 32] |= 1u << (i % 32);
      wantclear[i / 32] &= ~(1u << (i % 32));
    }
    bitstrea_set(set.data(), c.dfirst, c.n);
    bitstrea_clear(clear.data(), c.dfirst, c.n);
    EXPECT_EQ(set, wantset);
    EXPECT_EQ(clear, wantclear);
  }
  EXPECT_TRUE(FailsCheck([&] { bitstrea_set(src.data(), 0, 0); }));
  EXPECT_TRUE(FailsCheck([&] { bitstrea_orr(src.data(), 0, nullptr, 0, 3); }));
}

TEST_F(BitstreaTest, ReverseSwapsEndsAndClearsTheRestOfTheLastWord) {
  for (int n : {1, 5, 31, 32, 33, 40, 64, 95}) {
    std::vector<uint32_t> s = Pattern(3), before = s;
    bitstrea_reverse(s.data(), n);
    // With n = 33 two words are in use: bits 33 to 63 must come out zero, while the third word
    // keeps its old value.
    int words = (n + 31) / 32;
    for (int i = 0; i < n; ++i) EXPECT_EQ(bit(s, i), bit(before, n - 1 - i)) << n << " bit " << i;
    for (int i = n; i < words * 32; ++i) EXPECT_EQ(bit(s, i), 0) << n << " bit " << i;
    for (int w = words; w < 3; ++w) EXPECT_EQ(s[w], before[w]) << "words past the range are not touched";
  }
}

TEST_F(BitstreaTest, ReadPixelIsWhiteOutsideTheBox) {
  shaperecord s = Make({"##", "##"});
  EXPECT_EQ(bitstrea_readpixel(&s, 0, 1), 1);
  // Without the column test, (0, 2) would map to bit 2, which is the black pixel (1, 0).
  EXPECT_EQ(bitstrea_readpixel(&s, 0, 2), 0) << "column = width, although the next row's bit follows";
  EXPECT_EQ(bitstrea_readpixel(&s, -1, 0), 0);
  EXPECT_EQ(bitstrea_readpixel(&s, 2, 0), 0);
  bitstrea_freeimage(&s);
}

TEST_F(BitstreaTest, WideRowOfOnePixelHeight) {
  shaperecord s = {0, 0, 1, 33, nullptr, -1, 0};
  getmemforimage(&s);
  EXPECT_EQ(bitstrea_wordsforimage(1, 33), 2);
  // In a row 33 wide, column 32 is the lowest bit of the second word.
  s.image[1] = 1;
  EXPECT_EQ(bitstrea_readpixel(&s, 0, 32), 1);
  EXPECT_EQ(bitstrea_readpixel(&s, 0, 31), 0);
  bitstrea_freeimage(&s);
  EXPECT_EQ(s.image, nullptr);
}

TEST_F(BitstreaTest, Trim) {
  // dtop and dleft are how far the corner moves from Make's default (10, 20). In the third case
  // black covers rows 1 to 2 and columns 2 to 4, so the corner becomes (11, 22) and the box 2 by
  // 3.
  struct { std::vector<std::string> in; int dtop, dleft; std::vector<std::string> out; } cases[] = {
      {{".....", ".....", "...#.", ".....", "....."}, 2, 3, {"#"}},
      {{"#....", ".....", "....#"}, 0, 0, {"#....", ".....", "....#"}},
      {{"......", "..#...", "...##.", "......"}, 1, 2, {"#..", ".##"}},
      {{"#"}, 0, 0, {"#"}},
  };
  for (auto& c : cases) {
    shaperecord s = Make(c.in);
    bitstrea_trimimage(&s);
    EXPECT_EQ(s.top, 10 + c.dtop);
    EXPECT_EQ(s.left, 20 + c.dleft);
    EXPECT_EQ(Rows(s), c.out);
    bitstrea_freeimage(&s);
  }
  // An all-white shape collapses to the empty form, corner -1, size 0 and a null image, so nothing
  // is left to free here.
  for (auto in : {std::vector<std::string>{"....", "...."}, std::vector<std::string>{"."}}) {
    shaperecord s = Make(in);
    bitstrea_trimimage(&s);
    EXPECT_EQ(s.top, -1);
    EXPECT_EQ(s.left, -1);
    EXPECT_EQ(s.height, 0);
    EXPECT_EQ(s.width, 0);
    EXPECT_EQ(s.image, nullptr);
    bitstrea_trimimage(&s);  // an empty shape stays empty
    EXPECT_EQ(s.height, 0);
  }
}

TEST_F(BitstreaTest, VerticalSplit) {
  // Both halves come back trimmed, and rightleft is the right half's page column: in the first
  // case the right part starts at column 4, so 20 + 4 = 24. In the fifth, column 1 is white too,
  // but the expected cut falls in the gap of columns 3 to 5, giving 20 + 6 = 26.
  struct { std::vector<std::string> in; int ok; std::vector<std::string> left, right; int rightleft; } cases[] = {
      {{"###.###", "###.###"}, 1, {"###", "###"}, {"###", "###"}, 24},
      {{".#######.", "#########"}, 0, {}, {}, 0},         // no white column
      {{".########.", ".########."}, 0, {}, {}, 0},       // whites 0 and 9 lie outside the search
      {{"##....", "##...."}, 0, {}, {}, 0},               // everything right of the column is white
      {{"#.#...#", "#.#...#"}, 1, {"#.#", "#.#"}, {"#", "#"}, 26},
      {{"#"}, 0, {}, {}, 0},
  };
  for (auto& c : cases) {
    shaperecord s = Make(c.in);
    shaperecord a = {0, 0, 0, 0, nullptr, 0, 0}, b = a;
    ASSERT_EQ(bitstrea_verticalsplit(&s, &a, &b), c.ok) << c.in[0];
    if (c.ok) {
      EXPECT_EQ(Rows(a), c.left);
      EXPECT_EQ(Rows(b), c.right);
      EXPECT_EQ(a.left, 20);
      EXPECT_EQ(b.left, c.rightleft);
      EXPECT_EQ(a.state, -1);
      EXPECT_EQ(b.index, -1);
      EXPECT_EQ(Rows(s), c.in) << "the split shape keeps its image";
    }
    // The halves own images of their own, so all three shapes are released.
    bitstrea_freeimage(&a);
    bitstrea_freeimage(&b);
    bitstrea_freeimage(&s);
  }
}

TEST_F(BitstreaTest, JoinCoversBothBoxes) {
  // The boxes cover rows 0 to 1 by columns 0 to 1 and rows 1 to 2 by column 3. Their union is 3 by
  // 4, and column 2, in neither box, stays white.
  shaperecord a = Make({"##", "#."}, 0, 0), b = Make({"#", "#"}, 1, 3);
  shaperecord j = bitstrea_joinimages(&a, &b);
  EXPECT_EQ(j.top, 0);
  EXPECT_EQ(j.left, 0);
  EXPECT_EQ(j.state, -1);
  EXPECT_EQ(j.index, -1);
  EXPECT_EQ(Rows(j), (std::vector<std::string>{"##..", "#..#", "...#"}));
  shaperecord empty = {-1, -1, 0, 0, nullptr, -1, -1};
  // The empty shape's corner of -1 must not stretch the union: the result keeps b's corner (1, 3).
  shaperecord k = bitstrea_joinimages(&b, &empty);
  EXPECT_EQ(k.top, 1);
  EXPECT_EQ(k.left, 3);
  EXPECT_EQ(Rows(k), (std::vector<std::string>{"#", "#"}));
  shaperecord none = bitstrea_joinimages(&empty, &empty);
  EXPECT_EQ(none.height, 0);
  EXPECT_EQ(none.image, nullptr);
  for (shaperecord* s : {&a, &b, &j, &k}) bitstrea_freeimage(s);
}

TEST_F(BitstreaTest, ByteArraysRoundTrip) {
  shaperecord s = Make({"#..#.", ".##..", "....#"});
  unsigned char bytes[15];
  bitstrea_makebytearray(bytes, &s);
  const unsigned char want[15] = {1, 0, 0, 1, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 1};
  EXPECT_EQ(std::vector<unsigned char>(bytes, bytes + 15), std::vector<unsigned char>(want, want + 15));
  // Starting from all ones shows both halves of the rule: zero bytes must clear their bits, and
  // bits 15 to 31 must stay set.
  std::vector<uint32_t> stream = {0xFFFFFFFFu};
  bitstrea_fillfrombytearray(bytes, stream.data(), 15);
  EXPECT_EQ(stream[0], s.image[0] | 0xFFFF8000u) << "only the first n bits are rewritten";
  bitstrea_freeimage(&s);
}
