// Conversions, comparisons and searches on UTF-16 text.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Code/Unicode/Utils/CodePages.h"
#include "Code/Unicode/Utils/UniString.h"

namespace {

// Two groups that callers must keep apart: AnsiToUnicode, UnicodeToAnsi, c2pstrnew and p2cstrnew
// turn null into an empty string, while UnicodeToLocale and the two Always forms hand the null
// back.
TEST(UniConvert, NullInput) {
  ASSERT_NE(AnsiToUnicode(nullptr), nullptr);
  EXPECT_EQ(AnsiToUnicode(nullptr)[0], 0);
  ASSERT_NE(UnicodeToAnsi(nullptr), nullptr);
  EXPECT_EQ(UnicodeToAnsi(nullptr)[0], 0);
  EXPECT_EQ(UnicodeToLocale(nullptr), nullptr);
  EXPECT_EQ(UnicodeToAnsiAlways(nullptr), nullptr);
  EXPECT_EQ(AnsiToUnicodeAlways(nullptr), nullptr);
  EXPECT_EQ(c2pstrnew(nullptr)[0], 0);
  EXPECT_EQ(p2cstrnew(nullptr)[0], 0);
}

TEST(UniConvert, SystemCodePageIsUtf8) {
  EXPECT_EQ(CurrentCodePage(), kTextEncodingUTF8);
  // Takes in UTF-8 sequences of one to four bytes; the last character is a surrogate pair in
  // UTF-16 and must become a single four-byte sequence, not two of three bytes.
  const char16_t text[] = u"Fl\u00FBte \u266F \U0001D11E";
  std::string bytes = UnicodeToAnsi(text);
  EXPECT_EQ(bytes, "Fl\xC3\xBBte \xE2\x99\xAF \xF0\x9D\x84\x9E");
  EXPECT_EQ(std::u16string(AnsiToUnicode(bytes.c_str())), text);
  EXPECT_EQ(std::u16string(AnsiToUnicodeAlways(bytes.c_str())), text);
  EXPECT_EQ(std::string(UnicodeToLocale(text)), bytes);
}

TEST(UniConvert, BadInputNeverStops) {
  // Windows flag: Windows-1252; without it an invalid UTF-8 byte is U+FFFD.
  EXPECT_EQ(std::u16string(AnsiToUnicode("caf\xE9 \x80", 1)), u"caf\u00E9 \u20AC");
  EXPECT_EQ(std::u16string(AnsiToUnicode("caf\xE9!")), u"caf\uFFFD!");
  const char16_t lone[] = {u'a', 0xD834, u'b', 0};
  // EF BF BD is U+FFFD, which replaces the half pair, and the text after it goes on. The literal
  // is split because "\xBDb" would be read as one longer hex escape.
  EXPECT_EQ(std::string(UnicodeToAnsi(lone)), "a\xEF\xBF\xBD" "b");
}

TEST(UniConvert, LengthPrefixedStrings) {
  // The first byte is the length, 5, so the X after the five letters must not appear in the
  // result.
  const unsigned char p[] = {5, 'S', 'c', 'o', 'r', 'e', 'X'};
  EXPECT_EQ(std::u16string(p2cstrnew(p)), u"Score");

  // 300 two-byte characters: cut to 255 bytes would split one, so 254.
  std::u16string longText(300, u'\u00E9');
  unsigned char* out = c2pstrnew(longText.c_str());
  EXPECT_EQ(out[0], 254);
  // The text is taken by the count in out[0], so the check does not rest on a terminator. 254
  // bytes at two each give 127 characters.
  EXPECT_EQ(std::u16string(AnsiToUnicode(std::string(reinterpret_cast<char*>(out + 1), out[0]).c_str())),
            std::u16string(127, u'\u00E9'));
  std::u16string ascii(300, u'a');
  // One-byte characters can be cut anywhere, so here the length byte reaches its limit of 255.
  EXPECT_EQ(c2pstrnew(ascii.c_str())[0], 255);
}

TEST(UniConvert, PlatformStringObjects) {
  std::u16string text(600, u'x');
  CFStringRef object = TCHAR2CFnew(text.c_str());
  EXPECT_EQ(object->Length(), 600);
  // The object keeps all 600 units; only the way back is cut, to 511 and a terminator.
  EXPECT_EQ(std::u16string(CF2TCHARnew(object)), std::u16string(511, u'x'));
  // The object from TCHAR2CFnew is the caller's to release, and only after its last use.
  CFRelease(object);
  EXPECT_EQ(CF2TCHARnew(nullptr)[0], 0);
}

// Each thread keeps its own result however many threads there are: a 17th
// thread must not take over another thread's buffer.
TEST(UniConvert, ResultsArePerThread) {
  const int kThreads = 20;
  std::mutex m;
  std::condition_variable cv;
  // Guarded by m. intact is changed outside the lock and is therefore atomic.
  int converted = 0;
  std::atomic<int> intact{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop goes on changing it. The rest is captured by
    // reference and outlives the threads, which are joined below.
    threads.emplace_back([&, t] {
      std::u16string mine = u"thread " + std::u16string(1, static_cast<char16_t>(u'A' + t));
      char* bytes = UnicodeToAnsi(mine.c_str());
      TCHAR* units = AnsiToUnicode(bytes);
      {
        std::unique_lock<std::mutex> lock(m);
        ++converted;
        cv.notify_all();
        // Holds every thread until all 20 have converted, so that all the results exist at once.
        // Otherwise a thread could finish its check before a later one started, and a shared
        // buffer would go unnoticed.
        cv.wait(lock, [&] { return converted == kThreads; });
      }
      std::string expected = "thread " + std::string(1, static_cast<char>('A' + t));
      // Checked only after the wait, when any other thread's conversion would already have
      // overwritten a shared buffer.
      if (expected == bytes && mine == units) ++intact;
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(intact.load(), kThreads);
}

TEST(UniCompare, CollationTable) {
  struct Case {
    const char16_t* a;
    const char16_t* b;
    bool equalIgnoringCase;  // _Uni_stricmp, _Uni_stricoll, _Uni_strnicmp
    bool equalWithCase;      // _Uni_strcoll
  };
  const Case cases[] = {
      {u"Flute", u"FLUTE", true, false},
      {u"Flute", u"Flute", true, true},
      {u"\uFF26\uFF4C\uFF55\uFF54\uFF45", u"Flute", true, true},  // full-width letters
      {u"Fl\u00FBte", u"Flu\u0302te", true, true},               // composed and decomposed
      {u"Fl\u00FBte", u"Flute", false, false},                    // diacritics count
      {u"Oboe", u"Flute", false, false},
      {u"", nullptr, true, true},
  };
  for (const Case& c : cases) {
    // A null pointer cannot be appended to a std::u16string, so the label shows it as text.
    std::u16string label = std::u16string(c.a) + u"|" + (c.b ? c.b : u"(null)");
    SCOPED_TRACE(std::string(UnicodeToAnsi(label.c_str())));
    EXPECT_EQ(_Uni_stricmp(c.a, c.b) == 0, c.equalIgnoringCase);
    EXPECT_EQ(_Uni_stricoll(c.a, c.b) == 0, c.equalIgnoringCase);
    // The limit of 100 is longer than any text in the table, so this compares whole strings like
    // the two calls above.
    EXPECT_EQ(_Uni_strnicmp(c.a, c.b, 100) == 0, c.equalIgnoringCase);
    EXPECT_EQ(_Uni_strcoll(c.a, c.b) == 0, c.equalWithCase);
  }
  // The sign matters as well as equality: Flute sorts before oboe, and swapping the arguments
  // turns the sign round.
  EXPECT_LT(_Uni_stricmp(u"Flute", u"oboe"), 0);
  EXPECT_GT(_Uni_stricmp(u"oboe", u"Flute"), 0);
  EXPECT_EQ(_Uni_strnicmp(u"Violin I", u"violin", 6), 0);
  // The first six characters match but for case; the seventh sets a space against the end of the
  // shorter text.
  EXPECT_NE(_Uni_strnicmp(u"Violin I", u"violin", 7), 0);
  // C3 BB and C3 9B are the small and capital forms of one letter in UTF-8, so the byte versions
  // must fold case by character and not by byte.
  EXPECT_EQ(_stricmp("Fl\xC3\xBBte", "FL\xC3\x9BTE"), 0);
  EXPECT_EQ(_strnicmp("Violin I", "VIOLIN II", 8), 0);
  // Eight characters take in the whole of "Violin I"; the ninth sets its end against another I.
  EXPECT_NE(_strnicmp("Violin I", "VIOLIN II", 9), 0);
}

TEST(UniSearch, StringContains) {
  struct Case {
    const char16_t* text;
    const char16_t* part;
    int found;
  };
  // Case is ignored for accented letters too, and an empty part is found in any text, even a null
  // one.
  const Case cases[] = {
      {u"Piano", u"", 1},    {u"Pno", u"piano", 0},        {u"Grand Piano", u"PIANO", 1},
      {u"Piano", u"ian", 1}, {u"Piano", u"Piano 2", 0},    {nullptr, u"", 1},
      {u"Piano", u"x", 0},   {u"Fl\u00FBte", u"\u00DBT", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(stringContains(c.text, c.part), c.found);
}

TEST(UniSearch, IntegersInString) {
  struct Case {
    const char16_t* text;
    int max;
    std::vector<int> values;
  };
  // The hyphen separates and is no minus sign, and 07 gives 7. Too large a value is held at
  // 2147483647, as 2147483648 shows, being one more than an int can hold. The digits after the
  // sixteenth do not start a second number.
  const Case cases[] = {
      {u"Bars 12-345, 07", 10, {12, 345, 7}},
      {u"Bars 12-345, 07", 2, {12, 345}},
      {u"12345678901234567890", 4, {2147483647}},  // first 16 digits, beyond 32 bits
      {u"x2147483647y2147483648", 4, {2147483647, 2147483647}},
      {u"\uFF11\uFF12 \u0663 9", 4, {9}},  // full-width and Arabic-Indic digits are not digits
      {u"no digits", 4, {}},
      {u"5", 0, {}},
  };
  for (const Case& c : cases) {
    // Room for 16 values, more than the largest max in the table, which is 10.
    int values[16] = {};
    int n = integersInString(c.text, values, c.max);
    EXPECT_EQ(std::vector<int>(values, values + n), c.values);
  }
  // A null text returns 0 before the null output array could matter.
  EXPECT_EQ(integersInString(nullptr, nullptr, 4), 0);
}

TEST(UniSearch, LeafName) {
  struct Case {
    const char16_t* path;
    const char16_t* leaf;
  };
  const Case cases[] = {
      {u":Saved:Score.opt", u"Score.opt"}, {u"Score", u"Score"}, {u"Saved:", u""}, {u"", u""}};
  for (const Case& c : cases) EXPECT_EQ(std::u16string(Str_LeafName(c.path)), c.leaf);
  const char16_t* path = u"Saved:";
  // The result points into the argument, here at its terminator, so it is valid only as long as
  // the path is.
  EXPECT_EQ(Str_LeafName(path), path + 6);
}

TEST(UniClasses, VowelsAndCjk) {
  // y is no vowel in either case, and U+00D7, the multiplication sign among the accented letters,
  // is none either.
  for (char16_t c : {u'y', u'Y', u'\u00D0', u'\u00D1', u'\u00D7', u'\u00F0', u'b', u'\0'})
    EXPECT_EQ(Uni_isvowel(c), 0) << int(c);
  for (char16_t c : {u'a', u'U', u'\u00C0', u'\u01FF', u'\u0130', u'\u0153'})
    EXPECT_EQ(Uni_isvowel(c), 1) << int(c);
  EXPECT_EQ(Uni_isCJKalpha(u'\u4E00'), 1);
  EXPECT_EQ(Uni_isCJKalpha(u'\u3021'), 0);
  // U+3021 is a numeral, so it passes the alphanumeric test but not the alphabetic one.
  EXPECT_EQ(Uni_isCJKalnum(u'\u3021'), 1);
  EXPECT_EQ(Uni_isCJKalpha(u'\uFFF0'), 0);
  EXPECT_EQ(Uni_containsCJKalnum(u"Flute \u7B1B"), 1);
  EXPECT_EQ(Uni_containsCJKalnum(u"Flute"), 0);
  EXPECT_EQ(Uni_containsCJKalnum(nullptr), 0);
}

TEST(UniConvert, PcCharsToMac) {
  unsigned char bytes[256];
  // Each byte starts as its own index, so after one call bytes[i] is the converted form of i.
  for (int i = 0; i < 256; ++i) bytes[i] = static_cast<unsigned char>(i);
  ConvertPCCharsToMac(bytes, 256);
  for (int i = 0; i < 0xC0; ++i) EXPECT_EQ(bytes[i], i);
  EXPECT_EQ(bytes[0xE9], 0x8E);
  // Every other upper letter is the same character in Mac Roman; eight have
  // no Mac Roman form and become ASCII look-alikes.
  const std::string lookAlikes = "\xD0\xD7\xDD\xDE\xF0\xF7\xFD\xFE";
  for (int i = 0xC0; i < 256; ++i) {
    // The cast to char makes values above 0x7F compare equal to the characters stored in the
    // string.
    if (lookAlikes.find(static_cast<char>(i)) != std::string::npos) {
      EXPECT_LT(bytes[i], 0x80) << i;
      continue;
    }
    // Both sides go through Unicode: E9 became 8E, and 8E in Mac Roman and E9 in Windows-1252 are
    // both U+00E9.
    EXPECT_EQ(codepage::MacRomanToUnicode(bytes[i]), codepage::Windows1252ToUnicode(i)) << i;
  }
}

TEST(UniConvert, LongStringArgument) {
  struct Case {
    const char16_t* format;
    int capacity;
    const char16_t* result;
  };
  // Each l inserted lengthens the text by one. With capacity 9, "%s%c%s" grows from 6 to 7 and
  // then 8, which is capacity - 1, so the last %s stays.
  const Case cases[] = {
      {u"%s of %d", 512, u"%ls of %d"},
      {u"%s of %d", 8, u"%s of %d"},   // length 8 is already capacity - 1 or more
      {u"%s%c%s", 9, u"%ls%lc%s"},     // stops when the length reaches capacity - 1
      {u"%-5s %c", 512, u"%-5s %lc"},  // only a letter directly after '%'
  };
  for (const Case& c : cases) {
    // Zero-filled, because the copy below brings no terminator, and larger than any capacity in
    // the table.
    char16_t buf[600] = {};
    std::u16string f = c.format;
    std::copy(f.begin(), f.end(), buf);
    ConvertToLongStringArgument(buf, c.capacity);
    EXPECT_EQ(std::u16string(buf), c.result);
  }
}

TEST(UniConvert, RepairUtf8TakenAsCharacters) {
  struct Case {
    std::u16string text;
    int capacity;
    std::u16string result;
    bool ok;
  };
  // The low bytes of the units are read as UTF-8: C3 BB gives U+00FB. U+20AC stands for byte 80 in
  // Windows-1252, so the third row is E2 80 A6, which is U+2026. A lone E9 starts a sequence that
  // never continues, so that row fails.
  const Case cases[] = {
      {u"Fl\u00C3\u00BBte", 64, u"Fl\u00FBte", true},
      {u"Cafe\u00CC\u0081", 64, u"Caf\u00E9", true},  // decomposed, then composed
      {u"\u00E2\u20AC\u00A6", 64, u"\u2026", true},   // a byte shown as its Windows-1252 character
      {u"abcdef", 4, u"abc", true},
      {u"caf\u00E9", 64, u"caf\u00E9", false},        // not UTF-8: left as it was
      {u"\u65E5\u672C", 64, u"\u65E5\u672C", false},  // units that stand for no byte
  };
  for (const Case& c : cases) {
    char16_t buf[64] = {};
    std::copy(c.text.begin(), c.text.end(), buf);
    // Zero means success. After a failure the buffer must still hold the original text, which the
    // next check confirms.
    EXPECT_EQ(ConvertUTFUnicodeToStandardUnicode(buf, c.capacity) == 0, c.ok);
    EXPECT_EQ(std::u16string(buf), c.result);
  }
}

}  // namespace
