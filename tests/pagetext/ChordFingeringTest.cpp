// Chord symbols and fingering: which stave a text belongs to, the note it
// is attached to, and the clean text it keeps.
#include "pagetext/ChordFingering.h"

#include <gtest/gtest.h>

#include <string>

#include "TypingPage.h"

using typing::Page;

namespace {

// One system of two staves (tops 600 and 800, the second of `kind`), with a
// note at 1000 on each.
Page System(int secondKind = 0) {
  Page p(300);
  p.Stave(600, 0, 1);
  p.Stave(800, 0, 2, secondKind == 1 ? 6 : 5, secondKind);
  p.Note(1000, 610, 1);
  p.Note(1000, 810, 2);
  return p;
}

}  // namespace

// "A" between two staves of a system is not given to the lower stave (it may
// be a letter of the words); over the system's first stave it is a chord.
// Under a tablature stave that ends its system the chord goes to it.
TEST(ChordSymbols, TheStaveAChordBelongsTo) {
  const struct {
    const char* what;
    int secondKind;
    std::u16string text;
    int top;
    int note;  // -1: not a chord
  } cases[] = {
      {"A over the first stave", 0, u"A", 540, 0},
      {"A between the staves", 0, u"A", 720, -1},
      {"G7 between the staves", 0, u"G7", 720, 1},
      {"G7 under the tablature stave", 1, u"G7", 910, 1},
      {"G7 far under the tablature stave", 1, u"G7", 960, -1},
  };
  for (const auto& c : cases) {
    Page p = System(c.secondKind);
    p.Short(c.text, 990, c.top, 1030, c.top + 35);
    TextPage v = p.View(0);
    TextRec t = MakeShortRec(p.shorts.data(), 0);
    SCOPED_TRACE(c.what);
    EXPECT_EQ(TT_GChords(t, v), c.note >= 0);
    EXPECT_EQ(p.shorts[0].type, c.note >= 0 ? kTextChordSymbol : kTextUnclassified);
    if (c.note >= 0) {
      EXPECT_EQ(p.Kinds(c.note), std::vector<int>{kAttachChordSymbol});
    }
  }
}

// A tablature stave of its own: "A" starting less than dpi / 6 under its
// bottom line is its chord.
TEST(ChordSymbols, UnderATablatureSystem) {
  for (int top : {710, 749, 750}) {
    Page p(300);
    p.Stave(600, 0, 1, 6, 1);  // bottom line 700
    p.Note(1000, 610, 1);
    p.Short(u"A", 990, top, 1030, top + 35);
    TextPage v = p.View(0);
    TextRec t = MakeShortRec(p.shorts.data(), 0);
    EXPECT_EQ(TT_GChords(t, v), top < 750) << top;
  }
}

// An engine chord symbol discards the texts read over the same place.
TEST(ChordSymbols, EngineChordTakesThePlaceOfTextsUnderIt) {
  Page p = System();
  const int read = p.Short(u"Cm", 990, 545, 1030, 575);
  const int engine = p.Short(u"Cm", 990, 540, 1030, 575, 0, kTextFromEngine);
  TextPage v = p.View(0);
  TextRec t = MakeShortRec(p.shorts.data(), engine);
  EXPECT_TRUE(TT_GChords(t, v));
  EXPECT_EQ(p.shorts[engine].type, kTextChordSymbol);
  EXPECT_EQ(p.shorts[read].type, kTextDiscarded);
}

TEST(Fingering, DigitsOneToNineNoTallerThanFourGaps) {
  const struct {
    std::u16string text;
    int height;
    bool fingering;
    std::u16string after;
  } cases[] = {
      {u"#3", 25, true, u"3"},   {u"b4", 25, true, u"4"},  {u"10", 25, false, u"10"},
      {u"\x0d\x0f", 25, false, u"\x0d\x0f"}, {u"3", 81, false, u"3"},  {u"3", 80, true, u"3"},
      {u"S", 25, true, u"5"},    {u"0", 25, false, u"0"},
  };
  for (const auto& c : cases) {
    Page p = System();
    p.Short(c.text, 1003, 795 - c.height, 1020, 795);
    TextPage v = p.View(0);
    TextRec t = MakeShortRec(p.shorts.data(), 0);
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()) + " " + std::to_string(c.height));
    EXPECT_EQ(TT_Fingering(t, v), c.fingering);
    EXPECT_EQ(p.ShortText(0), c.after);
    EXPECT_EQ(p.shorts[0].type, c.fingering ? kTextFingering : kTextUnclassified);
    // The lower stave's note is nearer the text's middle than the upper's by a gap.
    if (c.fingering) {
      EXPECT_EQ(p.Kinds(1), std::vector<int>{kAttachFingering});
    }
  }
  // Engine texts are no fingering; nor is a digit with no note under it.
  Page p = System();
  p.Short(u"3", 1003, 770, 1020, 795, 0, kTextFromEngine);
  p.Short(u"3", 1503, 770, 1520, 795);
  TextPage v = p.View(0);
  TextRec e = MakeShortRec(p.shorts.data(), 0), n = MakeShortRec(p.shorts.data(), 1);
  EXPECT_FALSE(TT_Fingering(e, v));
  EXPECT_FALSE(TT_Fingering(n, v));
}
