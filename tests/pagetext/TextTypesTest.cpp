/*
 * Checks the functions that clean, grade, compare and place the texts of a page, and those that
 * tie a text to a note or symbol. Most tests run a table of cases through one function, with
 * values chosen on both sides of a limit. Every record is built inside its own test, so no state
 * passes from one test to the next.
 */
#include "pagetext/TextTypes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The record is zeroed first, so a string under 16 units ends in a terminator; one of 16 or more
// fills the array and leaves none.
text16 Short(const std::u16string& s, int left, int top, int right, int bottom, uint16_t type = 0) {
  text16 t{};
  s.copy(t.text, std::min<size_t>(s.size(), 16));
  t.left = int16_t(left), t.top = int16_t(top), t.right = int16_t(right), t.bottom = int16_t(bottom);
  t.type = type;
  return t;
}

}  // namespace

TEST(TextTypes, LettersThatLookLikeDigits) {
  const struct {
    std::u16string in, out;
  } cases[] = {{u"BOSZ", u"8052"}, {u"q1", u"91"}, {u"b", u"b"}, {u"osz", u"052"}, {u"", u""}};
  for (const auto& c : cases) {
    std::u16string s = c.in;
    LettToNum(s.data());
    EXPECT_EQ(s, c.out);
  }
}

TEST(TextTypes, HowDoubtfulATextIs) {
  const struct {
    std::u16string text;
    int dodgy;
  } cases[] = {{u"", 1}, {u"rhythm", 2}, {u"x-", 1}, {u"x-y", 0}, {u"ab", 0}, {u"a", 1}, {u"7", 1}};
  for (const auto& c : cases) EXPECT_EQ(dodgyString(c.text.c_str()), c.dodgy) << std::string(c.text.begin(), c.text.end());
}

TEST(TextTypes, ControlCodesStripInPlace) {
  // Some literals are split because a hex escape swallows every hex digit that follows, and the A
  // of Allegro and the b are such digits. 0x9f is stripped and 0xa0 kept, which fixes the upper
  // end of the stripped range.
  const struct {
    std::u16string in, out;
  } cases[] = {{u"\x0d\x0f\x7f\x9f", u""}, {u"\x0f" u"Allegro", u"Allegro"}, {u"a\x04" u"b", u"ab"},
               {u"\xa0x", u"\xa0x"}};
  for (const auto& c : cases) {
    std::u16string s = c.in;
    stripControlCodes(s.c_str(), s.data());
    // s keeps its old size after the strip, so the compare reads only up to the new terminator.
    EXPECT_EQ(std::u16string(s.c_str()), c.out);
  }
}

TEST(TextTypes, ARecordWithoutTerminatorIsReadToItsArrayOnly) {
  text16 t{};
  for (char16_t& c : t.text) c = u'B';  // 16 units, no terminator
  t.type = 0x4141;                      // what follows the array must not be read or written
  EXPECT_EQ(dodgyString(t.text, kShortTextUnits), 2);
  LettToNum(t.text, kShortTextUnits);
  EXPECT_EQ(t.text[15], u'8');
  EXPECT_EQ(t.type, 0x4141);
  char16_t out[kShortTextUnits];
  // Fifteen letters come out of sixteen because the limit on the output counts its terminator.
  stripControlCodes(t.text, out, kShortTextUnits);
  EXPECT_EQ(std::u16string(out), std::u16string(15, u'8'));
}

TEST(TextTypes, OverlapIsStrictAndTheTextBoxShrinksByAQuarter) {
  // A text 10..50 wide, 100..140 high: tested rows 110..130.
  const text16 shorts[] = {Short(u"la", 10, 100, 50, 140)};
  // The height is 40, so 10 rows go from the top and 10 from the bottom. A box ending at row 110
  // only touches; one ending at 111 overlaps.
  const struct {
    int left, top, right, bottom;
    bool overlaps;
    const char* what;
  } cases[] = {
      {50, 100, 60, 140, false, "touching the right edge"},
      {0, 100, 10, 140, false, "touching the left edge"},
      {20, 90, 30, 110, false, "touching the shrunk top"},
      {20, 130, 30, 150, false, "touching the shrunk bottom"},
      {20, 90, 30, 111, true, "one row into the shrunk box"},
      {49, 120, 60, 121, true, "one column in"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(coordOverlapsText(c.left, c.top, c.right, c.bottom, shorts, 1, nullptr, 0), c.overlaps) << c.what;
}

TEST(TextTypes, OnlyFlowControlAndFloatingSymbolsCountUnshrunk) {
  text256 longs[1] = {};
  longs[0].left = 10, longs[0].top = 100, longs[0].right = 50, longs[0].bottom = 140;
  const struct {
    uint16_t type;
    bool overlaps;
  } cases[] = {{19, true}, {21, true}, {22, false}, {49, false}, {50, true}, {99, true}, {100, false}, {0, false}};
  for (const auto& c : cases) {
    longs[0].type = c.type;
    // Rows 100..105: inside the box, outside its shrunk form.
    EXPECT_EQ(overlappingFloatingSymbolOrFlowControl(20, 95, 30, 105, nullptr, 0, longs, 1), c.overlaps) << c.type;
  }
  EXPECT_FALSE(overlappingFloatingSymbolOrFlowControl(50, 95, 60, 105, nullptr, 0, longs, 1)) << "edge";
}

TEST(TextTypes, ReferencesNameShortOrLongTexts) {
  text16 shorts[6] = {};
  text256 longs[6] = {};
  // References from 4096 on name long texts: 4096 + 5 is long text 5, and plain 5 is short text 5.
  // The lookup for the other kind answers null.
  EXPECT_EQ(ShortTextOf(5, shorts, 6), &shorts[5]);
  EXPECT_EQ(LongTextOf(5, longs, 6), nullptr);
  EXPECT_EQ(LongTextOf(4096 + 5, longs, 6), &longs[5]);
  EXPECT_EQ(ShortTextOf(4096 + 5, shorts, 6), nullptr);
  EXPECT_EQ(TextRefIndex(LongTextRef(5)), 5);
  // Beyond the arrays: nothing.
  for (int32_t ref : {6, -1, 4096 + 6, 4096 + 4095})
    EXPECT_TRUE(ShortTextOf(ref, shorts, 6) == nullptr && LongTextOf(ref, longs, 6) == nullptr) << ref;
}

TEST(TextTypes, TypeGroups) {
  for (unsigned t = 0; t < 256; ++t) {
    const bool flow = (t >= 19 && t <= 21) || (t >= 50 && t <= 99);
    EXPECT_EQ(IsFlowControlOrFloatingType(t), flow) << t;
    EXPECT_EQ(IsProtectedType(t), flow || t == 6 || t == 7 || t == 8 || t == 10) << t;
  }
  EXPECT_EQ(AttachKindOfFloating(kTextTurnInverted), 215);
}

TEST(TextTypes, NextLetterAndLetterComparison) {
  const std::u16string text = u"1, b";
  int at = 0;
  EXPECT_EQ(nextchar(text.c_str(), int(text.size()), &at), u'b');
  EXPECT_EQ(at, 3);
  at = 0;
  // With no letter left the answer is 10 and the index stops at the length.
  EXPECT_EQ(nextchar(u"12", 2, &at), 10);
  EXPECT_EQ(at, 2);

  // 0 means the next letters match, 2 that they differ. Case and leading signs do not count, and
  // two texts that are both at their end match.
  const struct {
    std::u16string a, b;
    int result;
  } cases[] = {{u"a", u"A", 0}, {u"-x", u"X", 0}, {u"a", u"b", 2}, {u"", u"", 0}, {u"a", u"", 2}};
  for (const auto& c : cases) {
    int pa = 0, pb = 0;
    EXPECT_EQ(charsequal(c.a.c_str(), int(c.a.size()), &pa, c.b.c_str(), int(c.b.size()), &pb), c.result);
  }
}

TEST(TextTypes, AttachmentsStopAtTenItems) {
  note n{};
  symbol rest{};
  for (int i = 0; i < kAttachedItems; ++i) {
    ASSERT_TRUE(AttachText(n, kAttachPossibleLyric, i));
    ASSERT_TRUE(AttachFloatingSymbol(rest, AttachKindOfFloating(kTextTrill), LongTextRef(i), 1, 2, 3, 4));
  }
  EXPECT_FALSE(AttachText(n, kAttachChordSymbol, 99));
  EXPECT_FALSE(AttachText(rest, kAttachCoda, 99));
  EXPECT_EQ(n.nItems, kAttachedItems);
  EXPECT_EQ(rest.itemCount, kAttachedItems);
  EXPECT_EQ(n.items[9].code, kAttachPossibleLyric);
  EXPECT_EQ(n.items[9].value, 9);
  const appenditure& a = rest.items[9];
  EXPECT_EQ(a.code, 211);
  EXPECT_EQ(a.value, 4096 + 9);
  // Both x values come before the y values in the call, unlike the left, top, right, bottom order
  // of the overlap tests.
  EXPECT_TRUE(a.x1 == 1 && a.x2 == 2 && a.y1 == 3 && a.y2 == 4);
}
