// Titles, credits, copyright notices, page and bar numbers.
#include "pagetext/Credits.h"

#include <gtest/gtest.h>

#include <string>

#include "TypingPage.h"

using typing::Page;

namespace {

std::string Narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }

// One system of two staves (tops 600 and 800) on a page 2480 wide.
Page OneSystem() {
  Page p(300);
  p.Stave(600, 0, 1);
  p.Stave(800, 0, 2);
  return p;
}

}  // namespace

TEST(Credits, TitlesBeginWithARomanNumberOrHoldThreeAlphanumerics) {
  const struct {
    std::u16string text;
    bool title;
  } cases[] = {{u"Intermezzo", true}, {u"Op.", false}, {u"Xa", true}, {u"(IV", true}, {u"Lied", true}, {u"12", false}};
  for (const auto& c : cases) {
    Page p = OneSystem();
    p.Short(c.text, 900, 200, 1580, 300);
    TextRec t = MakeShortRec(p.shorts.data(), 0);
    EXPECT_EQ(TT_Title(t, p.View(0), true), c.title) << Narrow(c.text);
    EXPECT_EQ(p.shorts[0].type, c.title ? kTextTitle : kTextUnclassified);
  }
}

// The composer stands towards the right (left margin more than twice the
// right one), the lyricist towards the left; a text touching an edge has a
// margin of 0 there and no division is made.
TEST(Credits, ComposerAndLyricistMargins) {
  const int W = 2480;
  const struct {
    int left, right;
    bool composer, lyricist;
  } cases[] = {
      {2 * 200, W - 200, true, false},      // left = 2 x right margin: 2 / 1 = 2 > 1
      {2 * 200 - 1, W - 200, false, false}, // one pixel less: 1
      {2000, W, true, false},               // flush right
      {0, 400, false, true},                // flush left
      {0, W, false, false},                 // both edges
      {100, 700, false, true},
  };
  for (const auto& c : cases) {
    Page p = OneSystem();
    p.Short(u"Abc", c.left, 400, c.right, 450);
    TextRec t = MakeShortRec(p.shorts.data(), 0);
    SCOPED_TRACE(c.left);
    EXPECT_EQ(TT_Composer(t, p.View(0), true), c.composer);
    EXPECT_EQ(TT_Lyricist(t, p.View(0), true), c.lyricist);
    EXPECT_EQ(p.shorts[0].type, c.composer ? kTextComposer : c.lyricist ? kTextLyricist : kTextUnclassified);
  }
}

TEST(Credits, PageNumbers) {
  const struct {
    std::u16string text;
    int top;
    bool page;
  } cases[] = {{u"- 12 -", 3240, true},   {u"Page 12 of 40", 3240, false}, {u"12", 100, true},
               {u"0", 3240, false},       {u"10000", 3240, false},         {u"- 12 -", 700, false},
               {u"\x0f" u"S", 3240, true}};
  for (const auto& c : cases) {
    Page p = OneSystem();
    p.Short(c.text, 2300, c.top, 2380, c.top + 40);
    TextRec t = MakeShortRec(p.shorts.data(), 0);
    EXPECT_EQ(TT_PageNum(t, p.View(0), true), c.page) << Narrow(c.text);
    if (c.page) {
      EXPECT_EQ(p.shorts[0].edgeDistance, 100);
    }
  }
}

// A bar number is attached to the first note of its bar (kind 23) and the
// text itself is discarded.
TEST(Credits, BarNumbers) {
  const struct {
    std::u16string text;
    bool bar;
    std::u16string kept;
  } cases[] = {{u"12a", true, u"12a"}, {u"0", false, u"0"}, {u"10000", false, u"10000"}, {u"l2", false, u"l2"},
               {u"S", true, u"5"},
               // A name whose look-alike letters make a number is no bar number.
               {u"Oskar Vale", false, u"Oskar Vale"}};
  for (const auto& c : cases) {
    Page p = OneSystem();
    p.Note(150, 610, 1);
    p.Note(260, 610, 1);
    p.Note(900, 610, 1);
    p.Short(c.text, 270, 550, 320, 585);
    TextRec t = MakeShortRec(p.shorts.data(), 0);
    TextPage v = p.View(0);
    SCOPED_TRACE(Narrow(c.text));
    EXPECT_EQ(TT_BarNum(t, v), c.bar);
    EXPECT_EQ(p.Kinds(1), c.bar ? std::vector<int>{kAttachBarNumber} : std::vector<int>{});
    EXPECT_EQ(p.shorts[0].type, c.bar ? kTextDiscarded : kTextUnclassified);
    EXPECT_EQ(p.ShortText(0), c.kept);
  }
  // Far from the stave's start a barline must stand below the number.
  for (bool barline : {false, true}) {
    Page p = OneSystem();
    p.Note(1000, 610, 1);
    if (barline) p.Symbol(48, 980, 1);
    p.Short(u"9", 990, 550, 1010, 585);
    TextRec t = MakeShortRec(p.shorts.data(), 0);
    TextPage v = p.View(0);
    EXPECT_EQ(TT_BarNum(t, v), barline);
  }
}

TEST(Credits, CopyrightNotices) {
  typing::Settings keep;
  const struct {
    std::u16string text;
    bool reading, notice;
    std::u16string after;
    int type;
  } cases[] = {
      {u"(C) 2024 Press", true, true, u"\u00a9 2024 Press", kTextCopyright},
      {u"(c) 2024 Press", false, true, u"(c) 2024 Press", kTextDiscarded},
      {u"@ 2024 Press", true, true, u"\u00a9 2024 Press", kTextCopyright},
      {u"copyright 2024", true, true, u"copyright 2024", kTextCopyright},
      {u"\u00a9 2024", true, true, u"\u00a9 2024", kTextCopyright},
      {u"(\u010c) Praha", true, true, u"\u00a9 Praha", kTextCopyright},
      {u"(D) 2024", true, false, u"(D) 2024", kTextUnclassified},
  };
  for (const auto& c : cases) {
    ReadTextType[kReadCopyright] = c.reading ? 1 : 0;
    Page p = OneSystem();
    p.Short(c.text, 800, 3300, 1680, 3340);
    TextRec t = MakeShortRec(p.shorts.data(), 0);
    SCOPED_TRACE(Narrow(c.text));
    EXPECT_EQ(TT_Copyright(t, p.View(0), false), c.notice);
    EXPECT_EQ(p.shorts[0].type, kTextUnclassified);  // nothing final before the last system
    EXPECT_EQ(TT_Copyright(t, p.View(0), true), c.notice);
    EXPECT_EQ(p.ShortText(0), c.after);
    EXPECT_EQ(p.shorts[0].type, c.type);
  }
}

// Everything at or below the topmost notice joins it; without one nothing
// changes. Lyrics below the topmost general text are general texts.
TEST(Credits, CleanUpBelowTheNoticeAndTheGeneralTexts) {
  Page p = OneSystem();
  p.Short(u"above", 800, 3000, 900, 3040, 12);
  p.Short(u"level", 800, 3300, 900, 3340, 12);
  p.Short(u"pedal", 900, 3350, 950, 3380, kTextPedalEngage);
  checkCopyrightText(p.shorts.data(), p.shortCount, p.longs.data(), p.longCount);
  EXPECT_EQ(p.shorts[1].type, 12);
  p.Long(u"(C) Press", 800, 3300, 1680, 3340, kTextCopyright);
  checkCopyrightText(p.shorts.data(), p.shortCount, p.longs.data(), p.longCount);
  EXPECT_EQ(p.shorts[0].type, 12);
  EXPECT_EQ(p.shorts[1].type, kTextCopyright);
  EXPECT_EQ(p.shorts[2].type, kTextPedalEngage);

  Page q = OneSystem();
  q.Short(u"note", 800, 1000, 900, 1040, kTextGeneral);
  q.Short(u"la", 800, 1100, 900, 1140, kTextLyric);
  q.Short(u"la", 800, 1100, 900, 1140, kTextLyric, kTextFromEngine);
  q.Short(u"la", 800, 900, 900, 940, kTextLyric);
  checkMiscellaneousText(q.shorts.data(), q.shortCount, q.longs.data(), q.longCount);
  EXPECT_EQ(q.shorts[1].type, kTextGeneral);
  EXPECT_EQ(q.shorts[2].type, kTextDiscarded);
  EXPECT_EQ(q.shorts[3].type, kTextLyric);
}

// A text below the first stave's top line is offered to its nearest note as
// a possible lyric (kind 24).
TEST(Credits, PossibleLyricsGoToTheNearestNote) {
  Page p = OneSystem();
  p.Note(400, 610, 1);
  p.Note(700, 610, 1);
  p.Short(u"love", 680, 700, 760, 730);
  TextRec t = MakeShortRec(p.shorts.data(), 0);
  TextPage v = p.View(0);
  EXPECT_TRUE(TT_Miscellaneous(t, v));
  EXPECT_EQ(p.shorts[0].type, kTextPossibleLyric);
  EXPECT_EQ(p.Kinds(1), std::vector<int>{kAttachPossibleLyric});
}
