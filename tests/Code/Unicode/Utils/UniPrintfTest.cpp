// The program's own UTF-16 printf.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Code/Unicode/Utils/UniPrintf.h"

namespace {

// Record receives nothing but the text, so the messages have to be gathered at file scope. SetUp
// empties the list, which lets each test count reports from zero.
std::vector<std::u16string> g_Reports;
void Record(const char16_t* text) { g_Reports.push_back(text); }

class UniPrintf : public ::testing::Test {
 protected:
  void SetUp() override {
    g_Reports.clear();
    fb_SetUnsupportedFormatReporter(Record);
  }
  // Without this, tests that run later in the same program would go on adding to g_Reports.
  void TearDown() override { fb_SetUnsupportedFormatReporter(nullptr); }

  // Holds no defined text until a test prints into it, so every check of buf must follow a call
  // that writes it.
  char16_t buf[512];
};

TEST_F(UniPrintf, Conversions) {
  // The result must equal the length in UTF-16 units without the terminator, so a character
  // outside the basic plane counts as two.
  auto run = [&](int n, const char16_t* expected) {
    EXPECT_EQ(std::u16string(buf), expected);
    EXPECT_EQ(n, static_cast<int>(std::u16string(expected).size()));
  };
  run(_Uni_sprintf(buf, 512, u"%s:Undo%s", u":Work", u"3"), u":Work:Undo3");
  run(_Uni_sprintf(buf, 512, u"%04x", 0x2A), u"002a");
  run(_Uni_sprintf(buf, 512, u"%5d", 42), u"   42");
  run(_Uni_sprintf(buf, 512, u"%.2f", 2.5), u"2.50");
  run(_Uni_sprintf(buf, 512, u"%-8s|", u"ab"), u"ab|");  // no width for strings
  run(_Uni_sprintf(buf, 512, u"%c", 0x263A), u"\u263A");
  // Each %c writes one unit. The two halves form the surrogate pair of U+1D11E, and n is 2.
  run(_Uni_sprintf(buf, 512, u"%c%c", 0xD834, 0xDD1E), u"\U0001D11E");
  run(_Uni_sprintf(buf, 512, u"no conversions"), u"no conversions");
  run(_Uni_sprintf(buf, 512, u"%i/%u/%X/%o", -3, 7u, 255u, 8u), u"-3/7/FF/10");
  run(_Uni_sprintf(buf, 512, u"%s%s%s%d.pdf.bmp", u"a", u"b", u"c", 4), u"abc4.pdf.bmp");
  run(_Uni_sprintf(buf, 512, u"100%%"), u"100%");
  // Covers all the calls above: even the ignored width of %-8s is not reported.
  EXPECT_TRUE(g_Reports.empty());
}

TEST_F(UniPrintf, LengthModifierIsReportedAndWrittenUnchanged) {
  int n = _Uni_sprintf(buf, 512, u"%ld then %d", 7, 9);
  EXPECT_EQ(std::u16string(buf), u"%ld then 9");  // the next conversion takes the argument after 7
  // Three units of "%ld" copied as they stand, six of " then " and one digit make 10.
  EXPECT_EQ(n, 10);
  ASSERT_EQ(g_Reports.size(), 1u);
  EXPECT_EQ(g_Reports[0], u"Unsupported Format passed in to fb_swprintf");
}

TEST_F(UniPrintf, StarAndPositionalArgumentsAreNotPassedOn) {
  // The C library would read arguments it was never given.
  _Uni_sprintf(buf, 512, u"[%*d][%1$d]", 5, 6);
  EXPECT_EQ(std::u16string(buf), u"[%*d][%1$d]");
  // One report for each of the two conversions left in the text.
  EXPECT_EQ(g_Reports.size(), 2u);
}

TEST_F(UniPrintf, FormatEndingInsideAConversion) {
  struct Case {
    const char16_t* format;
    const char16_t* expected;
  };
  const Case cases[] = {{u"50%", u"50%"}, {u"width %-08", u"width %-08"}, {u"%", u"%"}};
  for (const Case& c : cases) {
    _Uni_sprintf(buf, 512, c.format);
    EXPECT_EQ(std::u16string(buf), c.expected);
  }
}

TEST_F(UniPrintf, OutputIsCutToTheBuffer) {
  // Eight units with a size of 4 passed below: the '#' at index 4 shows a write beyond the size
  // without leaving the array.
  char16_t small[8];
  std::fill(small, small + 8, u'#');
  int n = _Uni_sprintf(small, 4, u"abcdef");
  EXPECT_EQ(std::u16string(small), u"abc");
  EXPECT_EQ(small[4], u'#');
  EXPECT_EQ(n, 4);  // the format is read only up to its size-th unit

  std::fill(small, small + 8, u'#');
  n = _Uni_sprintf(small, 4, u"%s", u"a long string");
  EXPECT_EQ(std::u16string(small), u"a l");
  EXPECT_EQ(small[4], u'#');
  // The argument counts in full, all 13 units of it, although only three were stored. Literal
  // format text behaves differently: above, "abcdef" returned 4.
  EXPECT_EQ(n, 13);

  std::fill(small, small + 8, u'#');
  n = _Uni_sprintf(small, 4, u"%d", 123456);
  EXPECT_EQ(std::u16string(small), u"123");
  EXPECT_EQ(small[4], u'#');

  // A message buffer of 512 units holds 511 and the terminator.
  std::u16string longText(600, u'x');
  // Eight units longer than the size passed, so an overrun would land in owned memory and show at
  // index 512.
  std::vector<char16_t> big(520, u'#');
  _Uni_sprintf(big.data(), 512, u"%s", longText.c_str());
  EXPECT_EQ(std::u16string(big.data()), std::u16string(511, u'x'));
  EXPECT_EQ(big[512], u'#');

  // A numeric item wider than the work buffer is still cut safely.
  _Uni_sprintf(big.data(), 512, u"%900d", 1);
  // The full item is 899 spaces and then the digit, so the first 511 units are all spaces.
  EXPECT_EQ(std::u16string(big.data()), std::u16string(511, u' '));

  // With no buffer or a size of 0 there is no room even for a terminator, so nothing may be
  // written and the result is 0.
  EXPECT_EQ(_Uni_sprintf(nullptr, 10, u"x"), 0);
  small[0] = u'#';
  EXPECT_EQ(_Uni_sprintf(small, 0, u"x"), 0);
  EXPECT_EQ(small[0], u'#');
}

TEST_F(UniPrintf, FileFormsWriteNothing) {
  EXPECT_EQ(fb_fwprintf(stdout, u"%d", 1), -1);
}

TEST_F(UniPrintf, CheckedFormNeverReadsMissingArguments) {
  using A = UniFormatArg;
  struct Case {
    const char16_t* format;
    std::vector<UniFormatArg> args;
    const char16_t* expected;
  };
  // An argument is used up even when its conversion is left as text: in "%s: %d" the %s takes 3,
  // so %d prints 4. %n disappears without output. 1.25 lies exactly between 1.2 and 1.3 and rounds
  // to the even digit.
  const Case cases[] = {
      {u"Page %d of %d", {A::Int(2), A::Int(9)}, u"Page 2 of 9"},
      {u"Page %d of %d", {A::Int(2)}, u"Page 2 of %d"},                  // one argument short
      {u"%s and %s", {}, u"%s and %s"},                                   // none at all
      {u"%s: %d", {A::Int(3), A::Int(4)}, u"%s: 4"},                      // wrong kind: passed over
      {u"%s (%c) %.1f", {A::Str(u"Oboe"), A::Char(u'\u266D'), A::Double(1.25)}, u"Oboe (\u266D) 1.2"},
      {u"%x%n!", {A::Unsigned(255)}, u"ff!"},
      {u"%ld %d", {A::Int(1), A::Int(2)}, u"%ld 2"},
  };
  for (const Case& c : cases) {
    // The count goes along with the pointer because data() of an empty vector may be null.
    _Uni_sprintfArgs(buf, 512, c.format, c.args.data(), c.args.size());
    EXPECT_EQ(std::u16string(buf), c.expected);
  }
  // A null format still has to end the buffer, leaving an empty string.
  _Uni_sprintfArgs(buf, 512, nullptr, nullptr, 0);
  EXPECT_EQ(buf[0], 0);
}

}  // namespace
