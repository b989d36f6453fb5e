// findTextTypes: the cascade, the clean-up steps and the texts against the
// music, on small pages (see TypingPage.h).
#include "pagetext/TextClassify.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TypingPage.h"
#include "pagetext/DirectionWords.h"
#include "pagetext/FontInfo.h"
#include "pagetext/TextReading.h"

using typing::Page;

namespace {

// Two systems of one stave each (page staves 0 and 1).
Page TwoSystems(int dpi = 300) {
  Page p(dpi);
  p.Stave(600, 0, 1);
  p.Stave(1300, 1, 1);
  return p;
}

}  // namespace

// A title above the first stave waits as a candidate (100) while an earlier
// system is typed and becomes a title on the last; a protected type-7 text
// that covers no note keeps its type through every step.
TEST(TextTypes, TitleWaitsForTheLastSystemAndProtectedTextsKeepTheirType) {
  Page p = TwoSystems();
  const int title = p.Long(u"Autumn Song in the Valley", 900, 200, 1580, 300);
  const int seven = p.Short(u"x", 1000, 1000, 1060, 1040, 7);
  p.Type(0);
  EXPECT_EQ(p.longs[title].type, kTextTitleCandidate);
  EXPECT_EQ(p.shorts[seven].type, 7);
  p.Type(1);
  EXPECT_EQ(p.longs[title].type, kTextTitle);
  EXPECT_EQ(p.shorts[seven].type, 7);
}

// Subtitles: a title under 80 % of the tallest title's height.
TEST(TextTypes, SubtitleBelowEightyPerCentOfTheTallestTitle) {
  const struct {
    int height, type;
  } cases[] = {{39, kTextSubtitle}, {40, kTextTitle}, {50, kTextTitle}};
  for (const auto& c : cases) {
    Page p(300);
    p.Stave(600, 0, 1);
    p.Long(u"Autumn Song", 900, 100, 1580, 150);
    const int second = p.Long(u"for Voice and Piano", 1000, 300, 1480, 300 + c.height);
    p.Type(0);
    EXPECT_EQ(p.longs[0].type, kTextTitle);
    EXPECT_EQ(p.longs[second].type, c.type) << c.height;
  }
}

// Merging neighbours on one line: within 14 units for short texts (a
// space between), and the style code 15 must agree for lyric candidates.
TEST(TextTypes, MergingKeepsWithinTheRecordAndTheStyle) {
  const struct {
    std::u16string a, b;
    int type;
    bool merged;
  } cases[] = {
      {u"abcdef", u"ghijklm", 12, true},                 // 6 + 1 + 7 = 14
      {u"abcdefg", u"hijklmn", 12, false},               // 7 + 1 + 7 = 15
      {u"abcdefghijklmno", u"p", 12, false},             // a full record takes nothing
      {u"\x0f" u"love", u"song", kTextPossibleLyric, false},  // only one starts with code 15
      {u"\x0f" u"love", u"\x0f" u"song", kTextPossibleLyric, true},
  };
  // Between the two staves of one system, where no general text is made.
  for (const auto& c : cases) {
    Page p(300);
    p.Stave(600, 0, 1);
    p.Stave(1000, 0, 2);
    const int a = p.Short(c.a, 400, 700, 500, 740, c.type);
    const int b = p.Short(c.b, 520, 700, 620, 740, c.type);
    p.Type(0);
    SCOPED_TRACE(std::string(c.a.begin(), c.a.end()));
    EXPECT_EQ(p.shorts[b].type == kTextDiscarded, c.merged);
    if (c.merged) {
      EXPECT_EQ(p.shorts[a].right, 620);
      EXPECT_LE(p.ShortText(a).size(), 15u);
    } else {
      EXPECT_EQ(p.ShortText(a), c.a.substr(0, 15));
    }
  }
  // Long texts stay within 157 units the same way: 100 + 1 + 56 merge, one more does not.
  const struct {
    int a, b;
    bool merged;
  } longCases[] = {{100, 56, true}, {100, 57, false}, {159, 1, false}};
  for (const auto& c : longCases) {
    Page p(300);
    p.Stave(600, 0, 1);
    p.Long(std::u16string(size_t(c.a), u'a'), 400, 1000, 1000, 1040, 12);
    p.Long(std::u16string(size_t(c.b), u'b'), 1010, 1000, 1600, 1040, 12);
    p.Type(0);
    EXPECT_EQ(p.longs[1].type == kTextDiscarded, c.merged) << c.a << " " << c.b;
    EXPECT_EQ(p.LongText(0).size(), size_t(c.merged ? c.a + 1 + c.b : c.a));
  }
}

// Texts that cannot be real: an untyped text over a coda sign, a text of
// control codes only (unless protected), specks; and an engine text is no
// title, credit or page number.
TEST(TextTypes, ImplausibleTextsAreDiscarded) {
  Page p = TwoSystems();
  p.Note(400, 610, 1);
  const int coda = p.Short(u"", 1000, 540, 1040, 580, kTextCoda);
  const int over = p.Short(u"xyz", 1010, 550, 1060, 590);
  const int codes = p.Short(u"\x0d\x0f", 400, 1000, 460, 1040, 12);
  const int codesProtected = p.Short(u"\x0d\x0f", 600, 1000, 660, 1040, 8);
  const int speck = p.Short(u"ab", 900, 1000, 905, 1005, 12);
  const int engine = p.Long(u"Autumn Song in the Valley", 900, 200, 1580, 300, 0, kTextFromEngine);
  const int enginePage = p.Short(u"- 12 -", 1200, 3240, 1280, 3280, 0, kTextFromEngine);
  p.Type(1);
  EXPECT_EQ(p.shorts[coda].type, kTextCoda);
  EXPECT_EQ(p.shorts[over].type, kTextDiscarded);
  EXPECT_EQ(p.shorts[codes].type, kTextDiscarded);
  EXPECT_EQ(p.shorts[codesProtected].type, 8);
  EXPECT_EQ(p.shorts[speck].type, kTextDiscarded);
  EXPECT_EQ(p.longs[engine].type, kTextUnclassified);
  EXPECT_EQ(p.shorts[enginePage].type, kTextUnclassified);
}

// A name in front of a system (an instrument's, level with its staves) is
// no direction and no lyric; a word above the staves' start stays a text.
TEST(TextTypes, ANameInFrontOfTheSystemIsNoDirection) {
  Page p(300);
  p.Stave(600, 0, 1);
  p.Stave(800, 0, 2);
  p.Note(400, 610, 1);
  const int name = p.Short(u"Piano", 60, 720, 180, 760);
  const int level = p.Short(u"Guitar", 40, 620, 190, 660);
  const int above = p.Short(u"dolce", 150, 520, 260, 560);
  p.Type(0);
  EXPECT_EQ(p.shorts[name].type, kTextDiscarded) << "between the system's staves";
  EXPECT_EQ(p.shorts[level].type, kTextDiscarded) << "level with a stave";
  EXPECT_NE(p.shorts[above].type, kTextDiscarded);
}

// Rows of upright strokes the reader took for letters (a tablature's rhythm
// stems) are no text; a word or a short label stays.
TEST(TextTypes, RowsOfStrokesAreNoText) {
  const struct {
    std::u16string text;
    bool discarded;
  } cases[] = {{u"LI LI I. 1; I", true}, {u"i li i.", true}, {u"Il", false}, {u"lullaby", false}, {u"I.", false}};
  for (const auto& c : cases) {
    Page p(300);
    p.Stave(600, 0, 1);
    const int t = p.Short(c.text, 900, 900, 1100, 940);
    p.Type(0);
    EXPECT_EQ(p.shorts[t].type == kTextDiscarded, c.discarded) << std::string(c.text.begin(), c.text.end());
  }
}

// A syllable of an engine lyric line under a system's stave is typed in
// that system's pass, also when it lies nearer the next system's stave.
TEST(TextTypes, ALyricLineNearTheNextSystemIsOfTheSystemAbove) {
  Page p(200);
  p.Stave(600, 0, 1);
  p.Stave(800, 1, 1);
  p.Note(400, 610, 1);
  const int syllable = p.Short(u"gold-", 390, 750, 440, 780, 0, kTextFromEngine | kTextLyricLine);
  p.Type(0);
  EXPECT_EQ(p.shorts[syllable].type, kTextLyric);
  EXPECT_EQ(p.Kinds(0), std::vector<int>{kAttachLyric});
}

// A word over a live note of a normal stave is no text (the note is real);
// the same word over a doubtful note (dubiousness 5) takes the note out.
TEST(TextTypes, WordsOverNotes) {
  for (int dodgy : {0, 5}) {
    Page p(300);
    p.Stave(600, 0, 1);
    p.Note(400, 610, 1);
    p.notes[0].dodgy = int16_t(dodgy);
    p.Note(900, 610, 1);
    const int word = p.Short(u"word", 390, 600, 470, 640, 12);
    p.Type(0);
    SCOPED_TRACE(dodgy);
    EXPECT_EQ(p.shorts[word].type, dodgy == 0 ? kTextDiscarded : 12);
    EXPECT_EQ(p.noteCount, dodgy == 0 ? 2 : 1);
    EXPECT_EQ(p.notes[p.noteCount - 1].x1, 900);
  }
}

// A number on a tablature stave's bottom line, taken by the text finder for
// a word below the stave, is the fret number read again: the text goes and
// the fret number stays, whatever the text was typed.
TEST(TextTypes, ATextOverAFretNumberLeavesTheNumber) {
  for (int type : {12, int(kTextLyric), int(kTextChordSymbol)}) {
    SCOPED_TRACE(type);
    Page p(300);
    p.Stave(600, 0, 1);
    p.Stave(800, 0, 2, 6, 1);
    const int fret = p.Note(400, 890, 2);
    p.notes[fret].type = 15, p.notes[fret].fret = 12, p.notes[fret].pos = 0, p.notes[fret].tailLen[2] = 0;
    const int text = p.Short(u"12", 398, 888, 432, 912, type);
    p.Type(0);
    EXPECT_EQ(p.shorts[text].type, kTextDiscarded);
    ASSERT_EQ(p.noteCount, 1);
    EXPECT_EQ(p.notes[0].fret, 12);
  }
}

// A lone chord letter over a sure marcato is the marcato's wedge read as a
// letter: the text goes and the mark stays. A doubtful mark, another mark or
// a longer chord name keeps the text (the mark under it goes when it is one
// letter).
TEST(TextTypes, ChordLetterOverAMarcato) {
  const struct {
    const char16_t* text;
    int code, dubiousness;
    bool textKept, markKept;
  } cases[] = {
      {u"A", 153, 0, false, true}, {u"V", 154, -2, false, true}, {u"A", 153, 3, true, false},
      {u"A", 152, 0, true, false}, {u"Am", 153, 0, true, true},
  };
  for (const auto& c : cases) {
    Page p(300);
    p.Stave(600, 0, 1);
    const int n = p.Note(400, 610, 1);
    appenditure& a = p.notes[n].items[0];
    a = appenditure();
    a.x1 = 400, a.x2 = 425, a.y1 = 560, a.y2 = 585, a.code = int16_t(c.code), a.dubiousness = int16_t(c.dubiousness);
    p.notes[n].nItems = 1;
    const int t = p.Short(c.text, 398, 558, 427, 588, kTextChordSymbol);
    p.Type(0);
    SCOPED_TRACE(std::to_string(c.code) + " " + std::to_string(c.dubiousness));
    EXPECT_EQ(p.shorts[t].type != kTextDiscarded, c.textKept);
    EXPECT_EQ(p.notes[n].nItems == 1 && p.notes[n].items[0].code == c.code, c.markKept);
  }
}

// The page number nearest a side edge stays; other candidates go.
TEST(TextTypes, OnePageNumberStays) {
  Page p = TwoSystems();
  const int inner = p.Short(u"- 12 -", 1200, 3240, 1280, 3280);
  const int outer = p.Short(u"- 13 -", 2300, 3240, 2380, 3280);
  p.Type(0);
  EXPECT_EQ(p.shorts[inner].type, kTextUnclassified);
  p.Type(1);
  EXPECT_EQ(p.shorts[outer].type, kTextPageNumber);
  EXPECT_EQ(p.shorts[outer].edgeDistance, 100);
  EXPECT_EQ(p.shorts[inner].type, kTextDiscarded);
}

// Texts along the top or bottom edge of a type-11 text are discarded; a
// protected long text is spared.
TEST(TextTypes, TextsAlongATypeElevenText) {
  Page p(300);
  p.Stave(600, 0, 1);
  p.Short(u"box", 400, 1000, 800, 1090, 11);
  const int nearTop = p.Short(u"word", 500, 990, 560, 1020, 12);
  const int middle = p.Short(u"word", 500, 1030, 560, 1060, 12);
  const int spared = p.Long(u"words", 500, 1075, 700, 1105, 7);
  p.Type(0);
  EXPECT_EQ(p.shorts[nearTop].type, kTextDiscarded);
  EXPECT_EQ(p.shorts[middle].type, 12);
  EXPECT_EQ(p.longs[spared].type, 7);
}

// Nothing to type against, or nothing to measure with: no staves, no notes
// or symbols, a page under 40 dpi (size thresholds of 0).
TEST(TextTypes, EmptyPagesAndTinyResolutions) {
  {
    Page p(300);
    p.Short(u"Autumn", 900, 200, 1580, 300);
    p.Type(0);
    EXPECT_EQ(p.shorts[0].type, kTextUnclassified);
  }
  for (int dpi : {0, 10, 30}) {
    Page p = TwoSystems(dpi);
    const int title = p.Long(u"Autumn Song in the Valley", 900, 200, 1580, 300);
    const int lyric = p.Short(u"love", 400, 700, 460, 730, kTextLyric, 0, 725);
    p.Short(u"song", 500, 700, 560, 730, kTextLyric, 0, 725);
    const int number = p.Short(u"- 12 -", 1200, 3240, 1280, 3280);
    p.Type(0);
    p.Type(1);
    SCOPED_TRACE(dpi);
    EXPECT_EQ(p.longs[title].type, kTextTitle);
    EXPECT_EQ(p.shorts[lyric].baseline, 725);
    EXPECT_NE(p.shorts[number].type, kTextUnclassified);
  }
}
