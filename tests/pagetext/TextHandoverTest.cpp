/*
 * Exercises free functions that work on arrays owned by the caller: entry points that must succeed
 * without adding a text, a pass that discards texts overlapping a box and carries a closing mark
 * into a string, and helpers for character classes, ranges and a word index. The tests share no
 * state, and results are read back from the arguments as much as from return values. Order matters
 * in the overlap pass, where a mark carried from one text decides whether the next may add its
 * own.
 */
#include "pagetext/TextHandover.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "pagetext/TextTypes.h"

namespace {

// Works for text16 and text256 alike. The record starts as zeros, which end the copied text;
// copy() checks no bounds, so s must fit the record.
template <typename T>
T Text(const std::u16string& s, int left, int top, int right, int bottom, uint8_t flags = 0) {
  T t{};
  s.copy(t.text, s.size());
  t.left = int16_t(left), t.top = int16_t(top), t.right = int16_t(right), t.bottom = int16_t(bottom);
  t.flags = flags;
  return t;
}

}  // namespace

TEST(TextHandover, TheHandOverAddsNothing) {
  text16 shorts[4] = {};
  text256 longs[4] = {};
  stave staves[1] = {};
  // The arrays have room for four texts but the counts start at 0, so an added text would show in
  // the counts.
  int n = 1, shortCount = 0, longCount = 0;
  char image[64] = {};
  EXPECT_TRUE(ReadTextOutlines(image, 1, staves, &n, shorts, &shortCount, longs, &longCount));
  EXPECT_TRUE(processText(nullptr, nullptr, 0, staves, &n, shorts, &shortCount, longs, &longCount));
  EXPECT_TRUE(Varden_FindText(shorts, &shortCount, longs, &longCount));
  // The braced list compiles only while all five functions have the same signature.
  for (auto add : {Varden_AddGeneralText, Varden_AddLyricText, Varden_AddDynamicText, Varden_AddFlowControlText,
                   Varden_AddFloatingSymbolText})
    EXPECT_TRUE(add(0, 0, shorts, &shortCount, longs, &longCount, 0));
  EXPECT_EQ(shortCount, 0);
  EXPECT_EQ(longCount, 0);
  EXPECT_EQ(n, 1);
}

TEST(TextHandover, OverlapDiscardsOwnTextsAndCarriesOneMarkEach) {
  // The box 0..100 x 0..100; texts 40 high are tested 10 rows in.
  text16 shorts[] = {
      Text<text16>(u"la-", 10, 50, 30, 90),                      // overlaps, ends in a hyphen
      Text<text16>(u"lu_", 40, 50, 60, 90),                      // overlaps, but dest now ends in "-"
      Text<text16>(u"engine-", 10, 50, 30, 90, kTextFromEngine),  // never touched
      Text<text16>(u"far-", 200, 50, 230, 90),                    // outside
      Text<text16>(u"edge-", 10, 90, 30, 130),                    // rows 100..120: touches only
  };
  text256 longs[] = {Text<text256>(u"long_", 50, 0, 90, 40)};
  char16_t dest[8] = u"Ky";
  // The result is 0 although three texts are discarded, so the effect has to be read from the
  // types and from dest.
  EXPECT_EQ(getNonVardenTextOverlap(shorts, 5, longs, 1, 0, 0, 100, 100, dest, 8, true), 0);
  EXPECT_EQ(std::u16string(dest), u"Ky-") << "one mark, never two in a row";
  const uint16_t types[] = {255, 255, 0, 0, 0};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(shorts[i].type, types[i]) << i;
  EXPECT_EQ(longs[0].type, 255);

  // A mark is carried only into a non-empty destination with room for it,
  // and only with the flag.
  const struct {
    std::u16string dest;
    int capacity;
    bool marks;
    std::u16string after;
  } cases[] = {{u"", 8, true, u""}, {u"abc", 4, true, u"abc"}, {u"ab", 4, true, u"ab-"}, {u"ab", 8, false, u"ab"}};
  // The capacity includes the terminator: "abc" already fills 4 units and loses the mark, while
  // "ab" has room for it. The text itself is discarded in all four cases.
  for (const auto& c : cases) {
    text16 one[] = {Text<text16>(u"x-", 10, 50, 30, 90)};
    // The buffer holds 8 units even when the capacity passed is 4, so a mark written too far would
    // appear in the comparison and not run out of bounds.
    char16_t d[8] = {};
    c.dest.copy(d, c.dest.size());
    getNonVardenTextOverlap(one, 1, nullptr, 0, 0, 0, 100, 100, d, c.capacity, c.marks);
    EXPECT_EQ(std::u16string(d), c.after);
    EXPECT_EQ(one[0].type, 255);
  }

  // A record with no terminator is read to its 16 units only.
  text16 full[1] = {Text<text16>(u"", 10, 50, 30, 90)};
  for (char16_t& u : full[0].text) u = u'a';
  full[0].text[15] = u'-';
  char16_t d[8] = u"ab";
  getNonVardenTextOverlap(full, 1, nullptr, 0, 0, 0, 100, 100, d, 8, true);
  EXPECT_EQ(std::u16string(d), u"ab-");
}

// The pairs 31/32, 126/127 and 159/160 fix the ends of the two control ranges. A Chinese character
// is alphabetic without having a case, an Arabic-Indic digit is alphanumeric only, and half of a
// surrogate pair belongs to no class.
TEST(TextHandover, CharacterClassesByUnicodeProperties) {
  const struct {
    char16_t unit;
    bool control, lower, upper, alpha, alnum;
  } cases[] = {
      {0, true, false, false, false, false},       {31, true, false, false, false, false},
      {32, false, false, false, false, false},     {126, false, false, false, false, false},
      {127, true, false, false, false, false},     {159, true, false, false, false, false},
      {160, false, false, false, false, false},    {u'a', false, true, false, true, true},
      {u'Z', false, false, true, true, true},      {u'7', false, false, false, false, true},
      {u'\u00e9', false, true, false, true, true}, {u'\u00c9', false, false, true, true, true},
      {u'\u03a9', false, false, true, true, true}, {u'\u0436', false, true, false, true, true},
      {u'\u4e2d', false, false, false, true, true}, {u'\u0663', false, false, false, false, true},
      {0xD800, false, false, false, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsControlCode(c.unit), c.control) << int(c.unit);
    EXPECT_EQ(IsLowerCase(c.unit), c.lower) << int(c.unit);
    EXPECT_EQ(IsUpperCase(c.unit), c.upper) << int(c.unit);
    EXPECT_EQ(IsAlphabetic(c.unit), c.alpha) << int(c.unit);
    EXPECT_EQ(IsAlphanumeric(c.unit), c.alnum) << int(c.unit);
  }
  // The text is changed in place, so it needs an array of its own. Letters outside ASCII are
  // lowered as well.
  char16_t text[] = u"\u00c9TUDE \u03a9 No.1";
  BigToSmall(text);
  EXPECT_EQ(std::u16string(text), u"\u00e9tude \u03c9 no.1");
}

TEST(TextHandover, InArea) {
  // The two arrays pair up by index, and both ends belong to a range: 10 and 20 are in, 9 and 21
  // are out.
  const unsigned lows[] = {10, 0x3040, 0xFFF0};
  const unsigned highs[] = {20, 0x309F, 0xFFFF};
  const struct {
    unsigned value;
    bool in;
  } cases[] = {{9, false}, {10, true}, {20, true}, {21, false}, {0x3041, true}, {0xFFFF, true}, {0x10000, false}};
  for (const auto& c : cases) EXPECT_EQ(inArea(c.value, lows, highs, 3), c.in) << c.value;
  // 15 lies in the first range, but a count of 0 leaves no range to look at.
  EXPECT_FALSE(inArea(15, lows, highs, 0));
}

TEST(TextHandover, DictionaryIndex) {
  DictIndexEntry index[256];
  const char words[] = "apple\navocado\nbanana\n";
  ASSERT_EQ(std::strlen(words), 21u);
  EXPECT_EQ(MakeDictTables(index, words, 21), 0);
  EXPECT_EQ(index[uint8_t('a')].offset, 0);
  EXPECT_EQ(index[uint8_t('a')].count, 2);
  // "apple" and "avocado" take 6 + 8 bytes with their newlines, so the words in b start at byte
  // 14. A letter without words has -1 in both fields.
  EXPECT_EQ(index[uint8_t('b')].offset, 14);
  EXPECT_EQ(index[uint8_t('b')].count, 1);
  EXPECT_EQ(index[uint8_t('c')].offset, -1);
  EXPECT_EQ(index[uint8_t('c')].count, -1);

  const struct {
    const char* text;
    int result;
    char letter;
    int offset, count;
  } cases[] = {
      {"a\nb\na\n", 1, 'a', 4, 1},
      {"ab\r\nac\r\n", 0, 'a', 0, 4},  // CR LF counts each word twice
      {"ab\n\nac", 0, 'a', 0, 3},      // an empty line counts for the letter before it
      {"", 0, 'a', -1, -1},
  };
  // The index is reused, so the -1 expected for the empty text also shows that a call clears what
  // the previous one left. A result of 1 reports a letter that returns after another: its entry
  // then describes the later run, at offset 4 with one word.
  for (const auto& c : cases) {
    EXPECT_EQ(MakeDictTables(index, c.text, long(std::strlen(c.text))), c.result) << c.text;
    EXPECT_EQ(index[uint8_t(c.letter)].offset, c.offset) << c.text;
    EXPECT_EQ(index[uint8_t(c.letter)].count, c.count) << c.text;
  }

  // In ASCII '@' and '[' stand just before 'A' and just after 'Z', so a range one too wide would
  // change them.
  char upper[] = "Zebra@[";
  EXPECT_STREQ(MakeDictLower(upper, 7), "zebra@[");
}
