// Text items of the page drawing pass by type, the fitting of page texts to
// their scan rectangles, staff names and instrument buttons.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "document/InstrumentAbbr.h"
#include "document/InstrumentNameCache.h"
#include "document/ItemStream.h"
#include "document/ManuscriptStore.h"
#include "document/PageRecord.h"
#include "document/PageStoreLinks.h"
#include "document/StaveChannels.h"
#include "rendering/DrawnObjects.h"
#include "rendering/EditorState.h"
#include "rendering/PagePass.h"
#include "rendering/PassDrawing.h"
#include "PagePassTestSupport.h"
#include "rendering/StaffNames.h"
#include "rendering/TextDrawing.h"
#include "support/score/StreamBuilder.h"

namespace {

using testsupport::ScoreBuilder;

// Builds small scores with ScoreBuilder, installs them in the global manuscript store, runs the
// page drawing pass and examines the lines it leaves in the trace. Traced performs the pass and
// Count searches its lines. The button test instead uses what the pass leaves in Buttons(), so the
// pass has to run before SetupInstrumentButtons. Fitting and abbreviations are tested by direct
// calls without a score. As the state is global, it is reset before a test and cleared after it.
class TextDrawingTest : public ::testing::Test {
 protected:
  void SetUp() override { passtest::ResetPassState(); }
  // The trace, the printing flag and the installed score are process-wide, so they would otherwise
  // reach the next test.
  void TearDown() override {
    passdraw::StopTrace();
    passdraw::SetIsPrinting(false);
    EmptyManuscriptStore();
    openScan.nScoreStaves = 0;
  }
  // No port is passed, because the trace alone is examined. BlankDraw is cleared first so that a
  // value left set cannot suppress the drawing.
  static std::vector<std::string> Traced(bool printing = false) {
    passdraw::StartTrace();
    BlankDraw = 0;
    const PassRect r{0, 0, 300, 300};
    RedrawOutput(0, 0, nullptr, &r, printing, nullptr);
    passdraw::StopTrace();
    return passdraw::Trace();
  }
  // Counts the lines that contain the part, so a line containing it twice still counts once.
  static int Count(const std::vector<std::string>& t, const std::string& part) {
    return int(std::count_if(t.begin(), t.end(),
                             [&](const std::string& s) { return s.find(part) != std::string::npos; }));
  }
  static void Name(int slot, const std::u16string& name) {
    // The whole slot is cleared first. Writing "Flute" over "Violin" would otherwise leave
    // "Fluten", and the zeros also end the name, which must therefore be shorter than the slot.
    std::memset(StaveInstrument[slot], 0, sizeof StaveInstrument[slot]);
    std::copy(name.begin(), name.end(), StaveInstrument[slot]);
  }
};

TEST_F(TextDrawingTest, SignsWordsAndCountedTypes) {
  ScoreBuilder s(2);
  s.Slot(1).StavePosition(100, 100).Clef(1);
  s.Slot(1).RelativeText(kMiscSegno, 0, 0, u"");
  s.Slot(1).RelativeText(kMiscSegno, 0, 0, u"D.S.");
  s.Slot(1).RelativeText(kMiscCoda, 0, 0, u"To Coda");
  s.Slot(1).RelativeText(kMiscCoda, 0, 0, u"");
  // The payload is two offset bytes and then 'x' as a 16-bit character, low byte first, so it
  // would be visible text if these types were drawn.
  for (int type : {2, 3, 11, 13}) s.Slot(1).Misc(type, {0, 0, 'x', 0});
  s.Slot(1).RelativeText(kMiscRehearsal, 0, 0, u"A");
  s.EndSystem().EndPage().EndScore();
  s.Install();
  const std::vector<std::string> t = Traced();
  EXPECT_EQ(Count(t, "symbol segno"), 1);  // the worded segno shows its words instead
  EXPECT_EQ(Count(t, "text 'D.S.'"), 1);
  // Unlike the segno, the coda keeps its sign when it has words, so both items draw one.
  EXPECT_EQ(Count(t, "symbol coda"), 2);
  EXPECT_EQ(Count(t, "text 'To Coda'"), 1);
  EXPECT_EQ(Count(t, "' right"), 0);
  EXPECT_EQ(Count(t, " right"), 1);  // the words end left of the sign
  EXPECT_EQ(Count(t, "text 'x'"), 0);  // types 2, 3, 11 and 13 are only counted
  EXPECT_EQ(Count(t, "text 'A' font"), 1);
}

TEST_F(TextDrawingTest, PageTextsAreDrawnInTheGroundPassOnly) {
  ScoreBuilder s(2);
  s.Slot(0).AbsoluteText(kMiscTitle, 100, 20, u"Title");
  s.Slot(1).StavePosition(100, 100).Clef(1);
  s.EndSystem().EndPage().EndScore();
  s.Install();
  const std::vector<std::string> t = Traced();
  const auto draw = std::find(t.begin(), t.end(), "pass draw");
  // rfind with position 0 tests for a prefix, which finds the line that draws the title.
  const auto title = std::find_if(t.begin(), t.end(),
                                  [](const std::string& l) { return l.rfind("text 'Title'", 0) == 0; });
  ASSERT_NE(draw, t.end());
  EXPECT_EQ(Count(t, "text 'Title'"), 1);
  // One title line in the whole trace, placed before "pass draw", shows that the draw pass does
  // not repeat it.
  EXPECT_LT(title - t.begin(), draw - t.begin());
}

// The result says how the text was placed: 0 unchanged, 1 left-aligned, 2 right-aligned, 3
// centred. A width of 104 in 400..500 has equal page margins of 400, so it is centred on 450 and
// reaches from 398 to 502.
TEST_F(TextDrawingTest, FittingToTheScanRectangle) {
  struct Case {
    int left, right, width, page;
    int how, newLeft, newRight;
  } cases[] = {
      {400, 500, 103, 900, 0, 400, 500},  // 3 pixels off: unchanged
      {400, 500, 104, 900, 3, 398, 502},  // centred: both ends move
      {10, 110, 80, 900, 1, 10, 90},      // room on the right: left-aligned
      {790, 890, 80, 900, 2, 810, 890},   // room on the left: right-aligned
  };
  for (const Case& c : cases) {
    // The edges are changed in place, so the function works on copies and the table keeps its
    // input.
    int l = c.left, r = c.right;
    EXPECT_EQ(pagepass::FitTextRectangle(&l, &r, c.width, c.page), c.how) << c.width;
    EXPECT_EQ(l, c.newLeft);
    EXPECT_EQ(r, c.newRight);
  }
}

TEST_F(TextDrawingTest, ChordDiagramLinesArePrintedThinner) {
  itemcodec::ChordDiagramFields f;
  f.grid = true;
  for (int i = 0; i < 6; ++i) f.strings[i] = i % 2;  // open and fretted strings only
  for (bool printing : {false, true}) {
    ScoreBuilder s(2);
    s.Slot(1).StavePosition(100, 100).Clef(1).ChordDiagram(f);
    s.EndSystem().EndPage().EndScore();
    s.Install();
    const std::vector<std::string> t = Traced(printing);
    // The leading space makes the whole number match, so a thickness of 10.70 would not pass for
    // 0.70.
    const std::string thickness = printing ? " 0.70" : " 1.00";
    // Counts trace lines that begin with "line " and end with the thickness. The size test comes
    // first because the subtraction would wrap round on a line shorter than the five-character
    // suffix.
    const int lines = int(std::count_if(t.begin(), t.end(), [&](const std::string& l) {
      return l.compare(0, 5, "line ") == 0 && l.size() > 5 &&
             l.compare(l.size() - thickness.size(), thickness.size(), thickness) == 0;
    }));
    EXPECT_EQ(lines, 12) << printing;  // six frets, six strings
  }
}

TEST_F(TextDrawingTest, BadTextItemsAreWalkedSafely) {
  ScoreBuilder s(2);
  s.Slot(1).StavePosition(100, 100).Clef(1);
  s.Slot(1).Misc(kMiscStaffText, {});               // no offsets
  s.Slot(1).Misc(kMiscStaffText, {1, 2, 'a'});      // odd-length text
  s.Slot(1).Misc(kMiscStaffText, {1, 2, 3, 0, 4, 0});  // control codes only
  s.Slot(1).RelativeText(kMiscDynamic, 0, 0, u"\u00e9\u4e00");
  // An ending normally carries x, y and a bar count before its text; here the payload stops after
  // one byte.
  s.Slot(1).Misc(kMiscEnding, {0});
  s.EndSystem().EndPage().EndScore();
  s.Install();
  const std::vector<std::string> t = Traced();
  EXPECT_EQ(Count(t, "text '?" "?'"), 1);
  // The count shows that the pass went on past the damaged items.
  EXPECT_GT(ndrawn, 6);
}

TEST_F(TextDrawingTest, AbbreviationsAreCachedPerSlot) {
  Name(3, u"Violin");
  const char16_t* a = GetInstrumentAbbreviation(3);
  const std::u16string violin = instAbbr(u"Violin");
  EXPECT_EQ(std::u16string(a), violin);
  // Compares pointers, not text: an unchanged name must return the very same string.
  EXPECT_EQ(GetInstrumentAbbreviation(3), a);  // the same name: the cached string
  Name(3, u"Flute");
  EXPECT_EQ(std::u16string(GetInstrumentAbbreviation(3)), std::u16string(instAbbr(u"Flute")));
  // Slots 15 and -1 must give an empty string rather than null, from which a std::u16string cannot
  // be built.
  EXPECT_EQ(std::u16string(GetInstrumentAbbreviation(15)), u"");
  EXPECT_EQ(std::u16string(GetInstrumentAbbreviation(-1)), u"");
  // With every element filled, a reader that waits for a terminator would run on beyond this
  // slot's name; the result must stay within 32 characters.
  for (char16_t& c : StaveInstrument[4]) c = u'x';  // no terminator
  EXPECT_LE(std::u16string(GetInstrumentAbbreviation(4)).size(), 32u);
}

TEST_F(TextDrawingTest, ButtonsShowTheFullNameFirstAndTheAbbreviationAfter) {
  Name(1, u"Violin");
  ScoreBuilder s(2);
  s.Slot(1).StavePosition(20, 100).Clef(1);
  s.EndSystem();
  s.Slot(1).StavePosition(300, 400).Clef(1);
  s.EndSystem().EndPage().EndScore();
  s.Install();
  // The trace is not needed; the pass is run for the two buttons it records, one for each system
  // of slot 1.
  Traced();
  ASSERT_EQ(Buttons().ninstbutts, 2);
  EXPECT_EQ(SetupInstrumentButtons(), 1);
  EXPECT_EQ(oninstbutts, 2);
  EXPECT_EQ(std::u16string(instbuttstr[0]), u"Violin");
  EXPECT_EQ(std::u16string(instbuttstr[1]), std::u16string(instAbbr(u"Violin")));
  // The stave begins at x 20, too near the edge for a button to its left, so the rectangle is held
  // at 0 and keeps its width of 32.
  EXPECT_EQ(instbuttrect[0].left, 0);  // near the left edge: 0 .. 32
  EXPECT_EQ(instbuttrect[0].right, 32);
  EXPECT_GT(instbuttrect[1].right, 32);
  // The count is forced up without filling more entries, to show that setup stops at
  // kInstButtonTable.
  Buttons().ninstbutts = kMaxInstButtons;  // more than the table holds
  EXPECT_EQ(SetupInstrumentButtons(), 1);
  EXPECT_EQ(oninstbutts, kInstButtonTable);
}

}  // namespace
