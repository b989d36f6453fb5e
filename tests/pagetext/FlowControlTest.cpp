// Flow-control texts and floating symbols: the engine's marks, the words
// beside them, and the group each belongs to.
#include "pagetext/FlowControl.h"

#include <gtest/gtest.h>

#include <string>

#include "TypingPage.h"

using typing::Page;

namespace {

const std::u16string kFlow(1, kFlowControlMark), kFloat(1, kFloatingSymbolMark);

// Two systems of two staves: tops 600, 800 (system 0) and 1300, 1500, with
// a note at 1000 on each stave.
Page TwoSystems() {
  Page p(300);
  p.Stave(600, 0, 1);
  p.Stave(800, 0, 2);
  p.Stave(1300, 1, 1);
  p.Stave(1500, 1, 2);
  p.Note(1000, 610, 1);
  p.Note(1000, 810, 2);
  return p;
}

}  // namespace

// "D.S." takes the "al ..." beside it while the two stay within 15 units.
TEST(FlowControl, DalSegnoTakesItsCompanionWithinFifteenUnits) {
  const struct {
    std::u16string sign, companion, after;
    bool joined;
  } cases[] = {
      {u"D.S.", u"al Coda", u"D.S. al Coda", true},
      {u"D.S. dolce", u"al fin", u"D.S. dolce", false},   // 10 + 6 = 16 units
      {u"D.S. dolc", u"al fin", u"D.S. dolc al fi", true}, // 9 + 6 = 15: joined, kept to 15 units
      {u"D. S.", u"Fine", u"D. S. Fine", true},
  };
  for (const auto& c : cases) {
    Page p = TwoSystems();
    const int sign = p.Short(c.sign, 900, 540, 990, 575);
    const int companion = p.Short(c.companion, 1000, 540, 1100, 575);
    TextPage v = p.View(0);
    TextRec t = MakeShortRec(p.shorts.data(), sign);
    SCOPED_TRACE(std::string(c.sign.begin(), c.sign.end()));
    EXPECT_TRUE(TT_FlowControl(t, v));
    EXPECT_EQ(p.shorts[sign].type, kTextSegno);
    EXPECT_EQ(p.ShortText(sign), c.after);
    EXPECT_EQ(p.shorts[companion].type == kTextDiscarded, c.joined);
    EXPECT_EQ(p.Kinds(0), std::vector<int>{kAttachSegno});
  }
}

// A long "D.S." text keeps its first 15 units and takes in no companion.
TEST(FlowControl, ALongSignTextKeepsFifteenUnits) {
  Page p = TwoSystems();
  const int sign = p.Long(u"D.S. " + std::u16string(154, u'x'), 900, 540, 990, 575);
  const int companion = p.Short(u"al", 1000, 540, 1030, 575);
  TextPage v = p.View(0);
  TextRec t = MakeLongRec(p.longs.data(), sign);
  EXPECT_TRUE(TT_FlowControl(t, v));
  EXPECT_EQ(p.LongText(sign), u"D.S. " + std::u16string(10, u'x'));
  EXPECT_EQ(p.shorts[companion].type, kTextUnclassified);
  EXPECT_EQ(p.notes[0].items[0].value, LongTextRef(sign));
}

// The engine's marks: coda with its printed words, segno, an ending's
// label, and unknown keywords read as a coda or a pedal engage.
TEST(FlowControl, EngineMarks) {
  const struct {
    std::u16string mark;
    int type, kind;
    std::u16string text;
  } cases[] = {
      {kFlow + u"CODA", kTextCoda, kAttachCoda, u"To Coda"},
      {kFlow + u"SEGNO", kTextSegno, kAttachSegno, u""},
      {kFlow + u"ENDING1.", kTextEnding, kAttachEnding, u"1."},
      {kFlow + u"WHATEVER", kTextCoda, kAttachCoda, u"To Coda"},
      {kFloat + u"PEDALENGAGE", kTextPedalEngage, 208, u""},
      {kFloat + u"TURNINVERTED", kTextTurnInverted, 215, u""},
      {kFloat + u"WHATEVER", kTextPedalEngage, 208, u""},
  };
  for (const auto& c : cases) {
    Page p = TwoSystems();
    const bool pedal = c.mark[0] == kFloatingSymbolMark && c.kind <= 210;
    // Pedal marks hang under the system's last stave, the rest stand over its first.
    const int top = pedal ? 900 : 540;
    const int words = p.Short(u"To Coda", 850, top + 5, 960, top + 38);
    const int mark = p.Short(c.mark, 980, top, 1020, top + 40, 0, kTextFromEngine);
    p.Type(0);
    SCOPED_TRACE(c.type);
    EXPECT_EQ(p.shorts[mark].type, c.type);
    EXPECT_EQ(p.ShortText(mark), c.text);
    EXPECT_EQ(p.Kinds(pedal ? 1 : 0), std::vector<int>{c.kind});
    EXPECT_EQ(p.shorts[words].type == kTextDiscarded, c.type == kTextCoda);
  }
}

// A mark over the next system waits for that system's group; a pedal mark
// under a system's last stave is that system's.
TEST(FlowControl, MarksBelongToTheirSystem) {
  Page p = TwoSystems();
  const int pedal = p.Short(kFloat + u"PEDALENGAGE", 980, 900, 1020, 930, 0, kTextFromEngine);
  const int trill = p.Short(kFloat + u"TRILL", 980, 1230, 1020, 1260, 0, kTextFromEngine);
  const int ending = p.Short(kFlow + u"ENDING2", 980, 1230, 1100, 1260, 0, kTextFromEngine);
  p.Type(0);
  EXPECT_EQ(p.shorts[pedal].type, kTextPedalEngage);
  EXPECT_EQ(p.shorts[trill].type, kTextUnclassified);
  EXPECT_EQ(p.shorts[ending].type, kTextUnclassified);
  const appenditure& item = p.notes[1].items[0];
  EXPECT_EQ(item.code, 208);
  EXPECT_EQ(item.x1, 980);
  EXPECT_EQ(item.y2, 930);
  // The next system's group: its own notes.
  p.noteCount = 0;
  p.Note(990, 1310, 1);
  p.Type(2);
  EXPECT_EQ(p.shorts[trill].type, kTextTrill);
  EXPECT_EQ(p.shorts[ending].type, kTextEnding);
  EXPECT_EQ(p.Kinds(0), (std::vector<int>{211, kAttachEnding}));
}

// A text that says "coda" waits, untyped, for a sign to take it in; with
// flow-control reading off "D.S." is an ordinary text.
TEST(FlowControl, CodaWordsWaitAndReadingCanBeOff) {
  typing::Settings keep;
  Page p = TwoSystems();
  const int both = p.Short(u"D.S. al CODA", 900, 540, 1100, 575);
  TextPage v = p.View(0);
  TextRec t = MakeShortRec(p.shorts.data(), both);
  EXPECT_TRUE(TT_FlowControl(t, v));
  EXPECT_EQ(p.shorts[both].type, kTextUnclassified);
  ReadFlowControls = false;
  p.Short(u"D.S.", 900, 540, 990, 575);
  TextRec d = MakeShortRec(p.shorts.data(), 1);
  EXPECT_FALSE(TT_FlowControl(d, v));
  ReadFloatingSymbols = false;
  p.Short(kFloat + u"TRILL", 980, 540, 1020, 580, 0, kTextFromEngine);
  TextRec f = MakeShortRec(p.shorts.data(), 2);
  EXPECT_FALSE(TT_FloatingSymbol(f, v));
}

// A note or rest with 10 items takes no more: the sign goes to the next
// nearest one with room, or is not placed.
TEST(FlowControl, FullNotesTakeNoMoreItems) {
  Page p(300);
  p.Stave(600, 0, 1);
  p.Note(1000, 610, 1, kAttachedItems);
  const int mark = p.Short(kFlow + u"SEGNO", 980, 540, 1020, 580, 0, kTextFromEngine);
  TextPage v = p.View(0);
  TextRec t = MakeShortRec(p.shorts.data(), mark);
  EXPECT_FALSE(TT_FlowControl(t, v));
  EXPECT_EQ(p.notes[0].nItems, kAttachedItems);
  const int rest = p.Symbol(66, 1200, 1);
  EXPECT_TRUE(TT_FlowControl(t, v));
  EXPECT_EQ(p.symbols[rest].itemCount, 1);
  EXPECT_EQ(p.notes[0].nItems, kAttachedItems);
  // Attaching to a full list adds nothing.
  EXPECT_FALSE(AttachItem(p.notes[0].items, &p.notes[0].nItems, kAttachCoda, 1));
  EXPECT_EQ(p.notes[0].nItems, kAttachedItems);
}
