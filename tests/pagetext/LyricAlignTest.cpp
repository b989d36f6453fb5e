// Lyric lines: baselines within T = dpi / 24 (12 at 300 dpi) of a line's
// mean form one line; style codes 13 and 15 go by majority.
#include "pagetext/LyricAlign.h"

#include <gtest/gtest.h>

#include <string>

#include "TypingPage.h"
#include "pagetext/DirectionWords.h"
#include "pagetext/FontInfo.h"
#include "pagetext/TextReading.h"

using typing::Page;

namespace {

Page OneStave() {
  Page p(300);
  p.Stave(600, 0, 1);
  return p;
}

}  // namespace

TEST(LyricAlign, BaselinesWithinTheToleranceFormOneLine) {
  const struct {
    int second, firstAfter, secondAfter;
  } cases[] = {{730 + 11, 735, 735}, {730 + 12, 730, 742}, {730 - 11, 724, 724}};
  for (const auto& c : cases) {
    Page p = OneStave();
    p.Short(u"love", 400, 705, 460, 735, kTextLyric, 0, 730);
    p.Short(u"song", 500, 705, 560, 735, kTextLyric, 0, c.second);
    TextPage v = p.View(0);
    alignLyrics(v);
    SCOPED_TRACE(c.second);
    EXPECT_EQ(p.shorts[0].baseline, c.firstAfter);
    EXPECT_EQ(p.shorts[1].baseline, c.secondAfter);
  }
}

TEST(LyricAlign, StyleCodesGoByMajority) {
  const std::u16string c13(1, kStyleCode13), c15(1, kStyleCode15), c14(1, char16_t(14));
  const struct {
    std::u16string a, b, c;
    std::u16string after[3];
  } cases[] = {
      {c13 + u"Au", c13 + u"tumn", u"leaves", {c13 + u"Au", c13 + u"tumn", c13 + u"leaves"}},
      {c13 + u"Au", u"tumn", u"leaves", {u"Au", u"tumn", u"leaves"}},
      {c15 + c13 + u"Au", c13 + c15 + u"tumn", u"le" + c14 + u"aves", {c15 + c13 + u"Au", c15 + c13 + u"tumn", c15 + c13 + u"leaves"}},
      // A full record has no room for a code in front.
      {c13 + u"Au", c13 + u"tumn", u"abcdefghijklmno", {c13 + u"Au", c13 + u"tumn", u"abcdefghijklmno"}},
  };
  for (const auto& c : cases) {
    Page p = OneStave();
    p.Short(c.a, 400, 705, 460, 735, kTextLyric, 0, 730);
    p.Short(c.b, 500, 705, 560, 735, kTextLyric, 0, 731);
    p.Short(c.c, 600, 705, 700, 735, kTextLyric, 0, 729);
    TextPage v = p.View(0);
    alignLyrics(v);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(p.ShortText(i), c.after[i]) << i;
      EXPECT_EQ(p.shorts[i].baseline, 730);
    }
  }
}

// A possible lyric on a lyric line that reads as no word keeps its
// baseline, codes and note item; one that reads as a word joins the line
// (its baseline and style) and hangs on its note as a lyric; a page without
// lyrics is left alone.
TEST(LyricAlign, PossibleLyricsJoinTheLineWhenTheyReadAsWords) {
  for (const bool word : {false, true}) {
    Page p = OneStave();
    p.Note(400, 610, 1);
    p.notes[0].items[0].code = kAttachPossibleLyric;
    p.notes[0].items[0].value = 1;
    p.notes[0].nItems = 1;
    p.Short(u"love", 400, 705, 460, 735, kTextLyric, 0, 730);
    p.Short(word ? u"\x0d" u"song" : u"\x0d" u"sng", 500, 705, 560, 735, kTextPossibleLyric, 0, 734);
    TextPage v = p.View(0);
    alignLyrics(v);
    EXPECT_EQ(p.shorts[1].baseline, word ? 730 : 734);
    EXPECT_EQ(p.ShortText(1), word ? u"song" : u"\x0d" u"sng") << "the line's style: one of two has code 13";
    EXPECT_EQ(p.shorts[1].type, word ? kTextLyric : kTextPossibleLyric);
    ASSERT_EQ(p.notes[0].nItems, 1);
    EXPECT_EQ(p.notes[0].items[0].code, word ? int16_t(kAttachLyric) : int16_t(kAttachPossibleLyric));
  }

  Page q = OneStave();
  q.Short(u"\x0d" u"word", 400, 705, 460, 735, 12, 0, 730);
  TextPage w = q.View(0);
  alignLyrics(w);
  EXPECT_EQ(q.ShortText(0), u"\x0d" u"word");
}

TEST(FontInfo, OnlyTheLeadingControlCodesCount) {
  const struct {
    std::u16string text;
    bool code15, code13;
  } cases[] = {{u"", false, false},           {u"\x0f" u"a", true, false},      {u"\x0d" u"a", false, true},
               {u"\x01\x0f\x0d" u"a", true, true}, {u"a\x0f\x0d", false, false}, {u"\x9f\x0f", true, false}};
  for (const auto& c : cases) {
    OCRFONTINFO info;
    std::fill(info.style, info.style + 5, uint8_t(7));
    EXPECT_TRUE(GetFontInfo(c.text.c_str(), &info));
    EXPECT_EQ(info.style[0] != 0, c.code15);
    EXPECT_EQ(info.style[2] != 0, c.code13);
    EXPECT_EQ(info.style[1] + info.style[3] + info.style[4], 0);
  }
}

// The cascade types the syllables the text reader marked as of a lyric line
// (and aligns them); an unmarked word there is a possible lyric first and
// joins the line as a lyric, as it reads as a word. (Under the page's last
// stave a general text would take the line with it.)
TEST(LyricAlign, MarkedSyllablesBecomeLyrics) {
  Page p = OneStave();
  p.Stave(1000, 0, 2);
  p.Note(400, 610, 1);
  p.Note(500, 610, 1);
  p.Short(u"love", 400, 705, 460, 735, 0, kTextLyricLine, 730);
  p.Short(u"song", 500, 705, 560, 735, 0, kTextLyricLine, 733);
  p.Short(u"word", 700, 705, 780, 735, 0, 0, 730);
  p.Type(0);
  EXPECT_EQ(p.shorts[0].type, kTextLyric);
  EXPECT_EQ(p.shorts[1].type, kTextLyric);
  EXPECT_EQ(p.shorts[1].baseline, 731);
  EXPECT_EQ(p.shorts[2].type, kTextLyric);
  EXPECT_EQ(p.shorts[2].baseline, 731);
}
