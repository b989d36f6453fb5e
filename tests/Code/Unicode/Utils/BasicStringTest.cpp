// The reference-counted strings, their list, and their 8-bit borders.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Code/Unicode/Utils/BasicString.h"

namespace {

// Copies the text into a std::u16string so that EXPECT_EQ compares contents; two char16_t pointers
// would be compared by address.
std::u16string U(const String& s) { return std::u16string(static_cast<const char16_t*>(s)); }

// Compares buffer addresses, not texts: a copy has to point at the same characters as its source,
// and every way of making an empty string has to end at one shared blank.
TEST(BasicString, SharingAndBlank) {
  String a(u"abc");
  {
    String copy = a;
    EXPECT_EQ(static_cast<const char16_t*>(copy), static_cast<const char16_t*>(a));
  }
  EXPECT_EQ(U(a), u"abc");  // destroying the copy left the original valid
  String& same = a;  // assigning a string to itself, through another name
  // With counted buffers, letting go of the old text before taking the new one would free the very
  // text being assigned.
  a = same;
  EXPECT_EQ(U(a), u"abc");

  // d4 is blank because of its length of 0, although its source text is not empty.
  String d1, d2(u""), d3(nullptr), d4(u"abc", 0u);
  const BasicString<char16_t>* blanks[] = {&d2, &d3, &d4, &String::Empty()};
  for (const BasicString<char16_t>* s : blanks) {
    EXPECT_EQ(static_cast<const char16_t*>(*s), static_cast<const char16_t*>(d1));
  }
  EXPECT_EQ(AnsiString().Length(), 0u);
  EXPECT_EQ(String(u"abcdef", 3u), u"abc");
  EXPECT_EQ(String(u"ab", 10u), u"ab");  // stops at the terminator
  EXPECT_EQ(String(u'x', 3u), u"xxx");
}

// Four threads each make and drop a default, a copied and an 8-bit empty string 1000 times. The
// last check only shows that the blank is still empty; a race would more likely show as a crash or
// in a thread checker.
TEST(BasicString, BlankIsSafeOnEveryThread) {
  // The shared blank representation is never counted, so threads making
  // and dropping empty strings do not race on it.
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([] {
      for (int i = 0; i < 1000; ++i) {
        String s;
        String e = String::Empty();
        AnsiString a("");
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(String().Length(), 0u);
}

TEST(BasicString, Equality) {
  EXPECT_TRUE(String(u"abc") == String(u"abc"));
  EXPECT_FALSE(String(u"abc") == String(u"abd"));
  EXPECT_TRUE(String(u"abc") != u"abd");
  EXPECT_TRUE(String(u"abc") < String(u"abd"));
  EXPECT_TRUE(String(u"Flute").CaseInsensitiveEquals(String(u"FLUTE")));
  EXPECT_TRUE(String(u"Flute").CaseInsensitiveEquals(u"fLUTE"));
  EXPECT_FALSE(String(u"Flute") == String(u"FLUTE"));
  EXPECT_TRUE(AnsiString("Oboe").CaseInsensitiveEquals(AnsiString("OBOE")));
  EXPECT_TRUE(AnsiString("abc") == "abc");
  EXPECT_TRUE(AnsiString("abc") < AnsiString("abd"));
}

TEST(BasicString, AccessAndSearch) {
  // The largest uint32_t, 2^32 - 1, is the answer for "not found".
  const uint32_t npos = 4294967295u;
  String abc(u"abc");
  // A start past the end gives the empty string, and a count that is too long is cut: 10
  // characters from index 1 of "abc" leave "bc".
  EXPECT_EQ(abc.Substr(5, 2), u"");
  EXPECT_EQ(abc.Substr(1, 10), u"bc");
  EXPECT_EQ(abc.Substr(1), u"bc");
  EXPECT_EQ(abc.Find(u'x'), npos);
  // Index 3 is the terminator's place, one past the last character, and reads as 0.
  EXPECT_EQ(abc.At(3), 0);
  EXPECT_EQ(abc.At(1), u'b');
  String s(u"a b a b");
  EXPECT_EQ(s.Find(String(u"b")), 2u);
  // The first argument is the index to start from: in "a b a b" the letter b stands at 2 and 6, so
  // a search from 3 finds 6. The string has 7 characters, so a start of 9 finds nothing.
  EXPECT_EQ(s.Find(3, String(u"b")), 6u);
  EXPECT_EQ(s.Find(9, String(u"b")), npos);
  EXPECT_EQ(s.FindFinal(u'a'), 4u);
  EXPECT_EQ(s.FindWhitespace(0), 1u);
  EXPECT_EQ(s.FindNonWhitespace(1), 2u);
  EXPECT_EQ(s.FindWhitespace(7), npos);
  EXPECT_EQ(String::FindString(u"xyz", u"yz") - u"xyz", 1);  // pointer arithmetic on a literal
  EXPECT_EQ(String::FindLastChar(nullptr, u'a'), nullptr);
}

TEST(BasicString, Editing) {
  struct Case {
    String result;
    std::u16string expected;
  };
  // Matches are replaced from the left without overlap, so "aaaa" holds "aa" twice and becomes
  // "bb". An empty search text changes nothing, where a naive loop would match forever.
  const Case cases[] = {
      {String(u"aXbXc").Replace(String(u"X"), String(u"--")), u"a--b--c"},
      {String(u"abc").Replace(String(u"abc"), String()), u""},
      {String(u"aaaa").Replace(String(u"aa"), String(u"b")), u"bb"},
      {String(u"abc").Replace(String(), String(u"x")), u"abc"},
      {String(u"a.b.c").Replace(u'.', u':'), u"a:b:c"},
      {String(u"a\r\nb\r").RemoveCarriageReturns(), u"a\nb"},
      {String(u"  a b  ").Trim(), u"a b"},
      {String(u"  a b  ").StripWhiteSpace(), u"ab"},
      {String(u"   ").Trim(), u""},
      {String(u"Fl\u00E9te").ToUpper(), u"FL\u00E9TE"},  // only ASCII letters change
      {String(u"ABC").ToLower(), u"abc"},
      {String(u"ab") + String(u"cd") + u"e" + u'f', u"abcdef"},
  };
  for (const Case& c : cases) EXPECT_EQ(U(c.result), c.expected);
  String a(u"x");
  a += String(u"y");
  a += u'z';
  EXPECT_EQ(U(a), u"xyz");
  String same(u"abc");
  // Nothing matches, so the result must share the original's buffer; equal text in a new buffer
  // would fail here.
  EXPECT_EQ(static_cast<const char16_t*>(same.Replace(u'q', u'r')),
            static_cast<const char16_t*>(same));
}

TEST(BasicString, Numbers) {
  // The second argument is the number of decimals and the third drops trailing zeros: 2.500
  // becomes 2.5, and 2.00 becomes 2 with its point gone too.
  EXPECT_EQ(U(String::From(2.5, 3, true)), u"2.5");
  EXPECT_EQ(U(String::From(2.0, 2, true)), u"2");
  EXPECT_EQ(U(String::From(2.0, 2, false)), u"2.00");
  EXPECT_EQ(U(String::From(100.0, 0, true)), u"100");  // no point: zeros stay
  EXPECT_EQ(U(String::From(-7)), u"-7");
  EXPECT_EQ(U(String::From(4000000000u)), u"4000000000");
  EXPECT_EQ(U(String::From(true)), u"1");
  EXPECT_EQ(U(String::From(u'q')), u"q");
  // Written out, 1e200 has 201 digits before the point, so the text is cut at 99 characters, which
  // leaves one place for the terminator.
  EXPECT_EQ(String::From(1e200, 2, false).Length(), 99u);  // the 100-character work buffer

  struct Case {
    const char16_t* text;
    int32_t to, hex, bin;
  };
  // Each parser stops at the first character that is no digit in its base. "1aF" is 1 in decimal,
  // 1*256 + 10*16 + 15 = 431 in hex and 1 in binary; "1012" in binary stops at the 2 and gives
  // 101, which is 5. Too large a decimal is held at 2147483647, while hex text of nine digits or
  // more gives -1 here.
  const Case cases[] = {
      {u"1aF", 1, 431, 1},       {u"123456789", 123456789, -1, 1}, {u"xyz", 0, 0, 0},
      {u"1012", 1012, 4114, 5},  {u"  -42x", -42, 0, 0},           {u"99999999999", 2147483647, -1, 0},
  };
  for (const Case& c : cases) {
    String s(c.text);
    EXPECT_EQ(s.To(), c.to) << U(s).size();
    EXPECT_EQ(s.HexToDec(), c.hex);
    EXPECT_EQ(s.BinToDec(), c.bin);
  }
  EXPECT_FLOAT_EQ(String(u" 2.75cm").ToFloat(), 2.75f);
  // The empty string counts as numeric, and a full-width digit one (U+FF11) does not: only ASCII
  // digits pass.
  EXPECT_TRUE(String(u"0123").Numeric());
  EXPECT_TRUE(String().Numeric());
  EXPECT_FALSE(String(u"12a").Numeric());
  EXPECT_FALSE(String(u"\uFF11").Numeric());
}

// A step of 0 doubles the capacity each time the list is full, from 1 to 2, 4 and 8; a step of 5
// adds five places at a time.
TEST(TVAList, GrowthAndIndexing) {
  struct Case {
    unsigned step;
    std::vector<unsigned> capacities;
  };
  const Case cases[] = {{0, {1, 2, 4, 8}}, {5, {5, 10, 15}}};
  for (const Case& c : cases) {
    StringList list(c.step);
    std::vector<unsigned> seen;
    while (seen.size() < c.capacities.size()) {
      list.Append(String::From(static_cast<int>(list.Entries())));
      // Notes a capacity only when it differs from the last one seen, so the loop runs until as
      // many growth steps as expected have happened.
      if (seen.empty() || seen.back() != list.Capacity()) seen.push_back(list.Capacity());
    }
    EXPECT_EQ(seen, c.capacities);
  }
  StringList three;
  for (const char16_t* s : {u"a", u"b", u"c"}) three.Append(String(s));
  // An index past the end gives the last entry, so [7] on three entries is "c"; on an empty list
  // any index must still give an empty string.
  EXPECT_EQ(U(three[7]), u"c");
  StringList copy = three;
  EXPECT_EQ(U(copy[1]), u"b");
  StringList none;
  EXPECT_EQ(none[0].Length(), 0u);
}

// The first byte holds the length, so 255 is the most a text can have, and p needs 256 bytes. From
// the 16-bit string the cap is 254, from the 8-bit one 255.
TEST(StringEncodings, MultibyteCaps) {
  String text(std::u16string(300, u'a').c_str());
  unsigned char p[256];
  text.ToMultibyte(p);
  EXPECT_EQ(p[0], 254);
  AnsiString ansi(std::string(300, 'a').c_str());
  ansi.ToMultibyte(p);
  EXPECT_EQ(p[0], 255);
  // Two-byte characters are never cut in half.
  String accents(std::u16string(200, u'\u00E9').c_str());
  // Code page -1 is UTF-8, where 200 accented letters need 400 bytes; 254 bytes are 127 whole
  // letters.
  EXPECT_EQ(accents.ToMultibyteWith(p, -1), 254);
  EXPECT_EQ(accents.ToMultibyteWith(p, 1), 200);  // one byte each in Mac Roman
  EXPECT_EQ(p[1], 0x8E);
}

TEST(StringEncodings, ConversionTable) {
  struct Case {
    std::u16string text;
    int codePage;
    std::string bytes;
  };
  const Case cases[] = {
      {u"a\uF041b", -1, "a\x41" "b"}, {u"a\uF041b", 0, "a\x41" "b"},
      {u"a\uF041b", 1, "a\x41" "b"},  {u"a\uF041b", 2, "a\x41" "b"},
      {u"\u4E00", 1, "?"},            {u"\u4E00", 0, "?"},
      {u"\u00E9", -1, "\xC3\xA9"},    {u"\u00E9", 0, "\xE9"},
      {u"x\xD800y", -1, "x?y"},       {u"\u20AC", 1, "\xDB"},
  };
  for (const Case& c : cases) {
    String s(c.text.c_str());
    int needed = 0;
    // With a null buffer the call only reports the size needed, through its second argument.
    s.CopyToBuffer(nullptr, needed, c.codePage);
    EXPECT_EQ(needed, static_cast<int>(c.bytes.size()));
    char out[16] = {};
    // Size goes in as the capacity and comes back as the number of bytes written.
    int size = sizeof out;
    s.CopyToBuffer(out, size, c.codePage);
    EXPECT_EQ(std::string(out, size), c.bytes) << c.codePage;
    EXPECT_EQ(std::string(AnsiString(c.text.c_str(), c.codePage)), c.bytes);
    // Only texts that lost nothing are converted back: a "?" or the byte from U+F041 no longer
    // tells which character it came from.
    if (c.bytes.find('?') == std::string::npos && c.text.find(u'\uF041') == std::u16string::npos) {
      EXPECT_EQ(U(String(c.bytes.c_str(), c.codePage)), c.text);
    }
  }
  // All three bytes are filled with text and no terminator is added, so the result must be read by
  // its size.
  int size = 3;
  char out[3];
  String(u"abcdef").CopyToBuffer(out, size, 1);
  EXPECT_EQ(std::string(out, size), "abc");
}

TEST(StringEncodings, BuffersAndFourCharacterCodes) {
  String s(u"Score");
  char c[8];
  unsigned char p[8];
  // Capacities include the terminator or the length byte: 1 leaves room for an empty C string but
  // makes GetPString give null, and 4 leaves three characters.
  EXPECT_EQ(s.GetCString(c, 1), c);
  EXPECT_EQ(c[0], 0);
  EXPECT_EQ(s.GetPString(p, 1), nullptr);
  EXPECT_EQ(s.GetCString(nullptr, 8), nullptr);
  s.GetCString(c, 4);
  EXPECT_STREQ(c, "Sco");
  s.GetPString(p, 4);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(p + 1), p[0]), "Sco");

  // Three characters are padded at the end with the given one: 53 54 52 and then 20 for the space.
  EXPECT_EQ(String(u"STR").GetAsOSType(u' '), 0x53545220u);
  EXPECT_EQ(AnsiString("STR").GetAsOSType(' '), 0x53545220u);
  String code;
  code.SetFromOSType(0x54455854, u' ');
  EXPECT_EQ(U(code), u"TEXT");
  // A zero byte in the code is replaced by the given character, so 41 42 00 43 reads "AB_C".
  code.SetFromOSType(0x41420043, u'_');
  EXPECT_EQ(U(code), u"AB_C");

  String from;
  // Reads the length-prefixed "Sco" that GetPString left in p above.
  from.FromMultibyte(p);
  EXPECT_EQ(U(from), u"Sco");
  from.CopyFromBuffer(nullptr, 3, 0);
  EXPECT_EQ(U(from), u"Sco");  // null leaves the string unchanged
  from.ConvertFromLocal("Fl\xC3\xBBte");
  EXPECT_EQ(U(from), u"Fl\u00FBte");

  // A value no length can have shows that converting an empty string leaves the count alone.
  int count = -5;
  EXPECT_EQ(String().ConvertToLocal(&count), nullptr);
  EXPECT_EQ(count, -5);
  char* local = from.ConvertToLocal(&count);
  // Counts bytes without the terminator: the accented letter takes two, so five letters give 6.
  // The caller owns the array and frees it with delete[].
  EXPECT_EQ(count, 6);
  EXPECT_STREQ(local, "Fl\xC3\xBBte");
  delete[] local;
}

TEST(StringEncodings, CharacterClasses) {
  EXPECT_EQ(String::ElementToUpper(u'a'), u'A');
  EXPECT_EQ(String::ElementToUpper(u'\u00E9'), u'\u00E9');
  // Being a letter and having a case change are separate questions: U+00E9 is alphabetic, yet
  // ElementToUpper leaves it as it is.
  EXPECT_TRUE(String::Alpha(u'\u00E9'));  // an accented Roman letter
  EXPECT_FALSE(String::Alpha(u'\u4E00'));
  EXPECT_FALSE(String::Alpha(u'1'));
  EXPECT_TRUE(String::AlphaNumeric(u'1'));
  EXPECT_TRUE(String::ElementIsSpace(u'\t'));
  EXPECT_TRUE(String::ElementIsSpace(u'\u00A0'));
  EXPECT_FALSE(AnsiString::Alpha('\xC3'));  // part of a UTF-8 character, not a letter
  EXPECT_EQ(AnsiString::ElementToUpper('\xE9'), '\xE9');
  EXPECT_EQ(AnsiString("abc").ToUpper(), "ABC");
  String::TestLocaleIndependentCharCategorizationFunctions();
  AnsiString::TestLocaleIndependentCharCategorizationFunctions();
}

TEST(StringEncodings, StatOfAUtf16Path) {
  struct stat st;
  // The path is copied into dir in this statement, because the temporary String and its buffer are
  // gone at the end of it.
  std::u16string dir = String(TM_TEST_DATA, -1).operator const char16_t*();
  EXPECT_EQ(Uni_stat(dir.c_str(), &st), 0);
  EXPECT_NE(Uni_stat(u"/no/such/file/\u00E9", &st), 0);
  EXPECT_NE(Uni_stat(nullptr, &st), 0);
}

}  // namespace
