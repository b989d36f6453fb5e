// The single-byte tables against ICU's own converters, and the UTF-8 coder on
// bad input.
#include <gtest/gtest.h>

#include <unicode/ucnv.h>

#include <string>

#include "Code/Unicode/Utils/CodePages.h"

namespace {

// Decodes one byte with ICU as the reference value. The output starts as zeros, so a converter
// that wrote nothing would give U+0000.
char16_t IcuDecodeByte(const char* converter, unsigned char b) {
  UErrorCode status = U_ZERO_ERROR;
  UConverter* c = ucnv_open(converter, &status);
  EXPECT_TRUE(U_SUCCESS(status)) << converter;
  char16_t out[4] = {};
  char in = static_cast<char>(b);
  ucnv_toUChars(c, out, 4, &in, 1, &status);
  ucnv_close(c);
  return out[0];
}

TEST(CodePages, TablesMatchIcu) {
  for (int b = 0; b < 256; ++b) {
    // Windows leaves five bytes unassigned; we keep them as C1 controls.
    bool unassigned = b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D;
    if (!unassigned) {
      EXPECT_EQ(codepage::Windows1252ToUnicode(b), IcuDecodeByte("windows-1252", b)) << b;
    }
    EXPECT_EQ(codepage::MacRomanToUnicode(b), IcuDecodeByte("macintosh", b)) << b;
  }
}

// Decodes the bytes 1 to 255 and encodes them again. Getting the same bytes back with none counted
// as bad shows that no two of them share a character, the five unassigned Windows bytes included.
TEST(CodePages, SingleByteTablesRoundTrip) {
  for (uint32_t enc : {kTextEncodingWindowsLatin1, kTextEncodingMacRoman}) {
    std::string all;
    for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
    std::u16string text = codepage::Decode(all.data(), all.size(), enc);
    size_t bad = 0;
    EXPECT_EQ(codepage::Encode(text.data(), text.size(), enc, '?', &bad), all) << enc;
    EXPECT_EQ(bad, 0u);
  }
}

// Counts characters, not 16-bit units: U+1D11E is a surrogate pair, two units, but gives one "?"
// and one bad character.
TEST(CodePages, UnmappableCharactersBecomeTheFallbackAndAreCounted) {
  struct Case {
    std::u16string text;
    uint32_t encoding;
    std::string bytes;
    size_t bad;
  };
  const Case cases[] = {
      {u"a\u4E00b", kTextEncodingMacRoman, "a?b", 1},
      {u"a\U0001D11Eb", kTextEncodingWindowsLatin1, "a?b", 1},  // one fallback per pair
      {u"\u20AC", kTextEncodingWindowsLatin1, "\x80", 0},
      {u"\u20AC", kTextEncodingMacRoman, "\xDB", 0},
      {u"x\xD800y", kTextEncodingUTF8, "x?y", 1},  // lone surrogate
      {u"\U0001D11E", kTextEncodingUTF8, "\xF0\x9D\x84\x9E", 0},
  };
  for (const Case& c : cases) {
    // Starts from 0 for each case, so no count carries over from the one before.
    size_t bad = 0;
    EXPECT_EQ(codepage::Encode(c.text.data(), c.text.size(), c.encoding, '?', &bad), c.bytes);
    EXPECT_EQ(bad, c.bad);
  }
  // With no fallback byte, UTF-8 writes U+FFFD for a lone surrogate.
  const char16_t lone[] = {0xDC00};
  EXPECT_EQ(codepage::Encode(lone, 1, kTextEncodingUTF8, 0), "\xEF\xBF\xBD");
}

// Each rejected byte gives its own U+FFFD, so the bad count equals the number of replacements: the
// overlong C0 AF gives two and the encoded surrogate ED A0 80 three. After a lead byte with a
// wrong follower only the lead is replaced, and decoding goes on at the follower, which keeps the
// "(".
TEST(CodePages, InvalidUtf8DecodesToReplacementCharacters) {
  struct Case {
    std::string bytes;
    std::u16string text;
    size_t bad;
  };
  const Case cases[] = {
      {"Fl\xC3\xBBte", u"Fl\u00FBte", 0},
      {"\xC3", u"\uFFFD", 1},                                  // truncated at the end
      {"\xC3(", u"\uFFFD(", 1},                                // bad continuation
      {"\xC0\xAF", u"\uFFFD\uFFFD", 2},                        // overlong
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD", 3},              // encoded surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD", 4},    // beyond U+10FFFF
      {"\xF0\x9D\x84\x9E", u"\U0001D11E", 0},
  };
  for (const Case& c : cases) {
    size_t bad = 0;
    EXPECT_EQ(codepage::Decode(c.bytes.data(), c.bytes.size(), kTextEncodingUTF8, &bad), c.text)
        << c.bytes;
    EXPECT_EQ(bad, c.bad) << c.bytes;
  }
}

TEST(CodePages, JapaneseCodePageThroughIcu) {
  const std::string sjis = "\x93\xFA\x96\x7B";  // 日本
  EXPECT_EQ(codepage::Decode(sjis.data(), sjis.size(), kTextEncodingShiftJIS_X0213), u"日本");
  // The last letter has no code in the converter used, so the two kanji must come back as their
  // four bytes, followed by one fallback byte.
  std::u16string text = u"日本\u00E9";
  size_t bad = 0;
  EXPECT_EQ(codepage::Encode(text.data(), text.size(), kTextEncodingShiftJIS_X0213, '?', &bad),
            sjis + "?");
  EXPECT_EQ(bad, 1u);
}

}  // namespace
