// The page drawing pass on small scores built item by item: the walk and
// its records, placement with and without scan rectangles, the stave frame,
// barlines, and bad input that must neither crash nor change the score.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "document/ManuscriptStore.h"
#include "document/PageRecord.h"
#include "document/PageStoreLinks.h"
#include "document/ScanIndex.h"
#include "document/StaveChannels.h"
#include "rendering/Barlines.h"
#include "rendering/DrawnObjects.h"
#include "rendering/EditorState.h"
#include "rendering/OutimageHeight.h"
#include "rendering/PagePass.h"
#include "rendering/PassDrawing.h"
#include "PagePassTestSupport.h"
#include "support/score/StreamBuilder.h"

namespace {

using testsupport::ScoreBuilder;

class PagePassTest : public ::testing::Test {
 protected:
  void SetUp() override { passtest::ResetPassState(); }
  // The pass works on globals, so what a test sets is undone here even when an ASSERT leaves it
  // early. Clearing the rectangle and page stave counts returns the next test to placement without
  // rectangles.
  void TearDown() override {
    passdraw::StopTrace();
    passdraw::SetIsPrinting(false);
    openScan.nObjRects = 0;
    pagenstaves = 0;
    EmptyManuscriptStore();
    openScan.nScoreStaves = 0;
  }
  // BlankDraw selects a layout-only pass and must be set before the call; the pass clears it
  // again, so each call here sets it afresh.
  static void Draw(bool printing = false, bool layout = false) {
    BlankDraw = layout;
    const PassRect r{0, 0, 100, 100};
    RedrawOutput(0, 0, nullptr, &r, printing, nullptr);
  }
  static void Layout() { Draw(false, true); }
  // Trace lines of a screen (or printed) drawing.
  static std::vector<std::string> Traced(bool printing = false) {
    passdraw::StartTrace();
    Draw(printing);
    passdraw::StopTrace();
    return passdraw::Trace();
  }
  // Matches by prefix, so "symbol" counts every symbol while "symbol natural" counts only
  // naturals.
  static int Count(const std::vector<std::string>& t, const std::string& prefix) {
    return int(std::count_if(t.begin(), t.end(), [&](const std::string& s) {
      return s.compare(0, prefix.size(), prefix) == 0;
    }));
  }
  // One stave of the page's scan at image x left .. right, system `system`.
  static void PageStave(int i, int left, int right, int system) {
    pagestaves[i] = StaveData{};
    pagestaves[i].left = int16_t(left);
    pagestaves[i].right = int16_t(right);
    pagestaves[i].system = int16_t(system);
    pagestaves[i].lines = 5;
    pagenstaves = std::max(pagenstaves, i + 1);
  }
  // Rectangles belong to items by index in walk order: with one stave, 0 is the stave position and
  // 1 the item after it. Later staves continue the same numbering.
  static void Rect(int i, int x) {
    openScan.objRects[i] = ObjRect{int16_t(x), int16_t(x + 8), 0, 10};
    openScan.nObjRects = int16_t(std::max<int>(openScan.nObjRects, i + 1));
  }
};

// Slots 1 and 2 are walked for the first system, then for the second, and slot 0's title comes
// last with drawn stave -1 because it belongs to no stave. Each stave position counts as an item,
// giving 3 + 3 + 2 + 2 + 1 = 11 records.
TEST_F(PagePassTest, WalksSystemBySystemWithSlotZeroLast) {
  ScoreBuilder s(3);
  s.Slot(0).AbsoluteText(kMiscTitle, 100, 20, u"T");
  s.Slot(1).StavePosition(100, 100).Clef(1).Barline(0);
  s.Slot(2).StavePosition(100, 200).Clef(7).Rest(5);
  s.EndSystem();
  s.Slot(1).StavePosition(100, 400).KeySig(2, true);
  s.Slot(2).StavePosition(100, 500).TimeSig(3, 5);
  s.EndSystem().EndPage().EndScore();
  s.Install();
  Layout();
  const int stave[] = {1, 1, 1, 2, 2, 2, 1, 1, 2, 2, 0};
  const int dstave[] = {0, 0, 0, 1, 1, 1, 2, 2, 3, 3, -1};
  ASSERT_EQ(ndrawn, 11);
  for (int i = 0; i < 11; ++i) {
    EXPECT_EQ(drawndata[i].stave, stave[i]) << i;
    EXPECT_EQ(drawndata[i].dstave, dstave[i]) << i;
  }
  EXPECT_EQ(ndstaves, 4);
  // dstaven holds the index just past a drawn stave's last record: the first stave owns records
  // 0-2, so 3, and the fourth owns 8-9, so 10.
  EXPECT_EQ(dstaven[0], 3);
  EXPECT_EQ(dstaven[3], 10);
  EXPECT_EQ(dstavey[0], 60 + 12);  // stave top 100 x 0.6 plus half its height
  EXPECT_EQ(Buttons().ninstbutts, 4);
  EXPECT_EQ(Buttons().buttstave[1], 2);
  EXPECT_EQ(Buttons().buttgroup[2], 1);
  // The pass drops the layout-only flag itself, so the next drawing is a real one unless the flag
  // is set again.
  EXPECT_FALSE(BlankDraw);
}

// Hit testing needs a layout-only pass to leave the same table as a real drawing. The screen's
// records are copied first because the second pass refills drawndata in place; only "pass " lines
// may reach the trace.
TEST_F(PagePassTest, LayoutOnlyGivesTheTableOfAScreenDrawingAndDrawsNothing) {
  ScoreBuilder s(2);
  s.Slot(1).StavePosition(100, 100).Clef(1).KeySig(0, true).TimeSig(4, 5, 0x08).Barline(0);
  s.EndSystem().EndPage().EndScore();
  s.Install();
  const std::vector<std::string> screen = Traced();
  std::vector<DrawnEntry> drawn(drawndata, drawndata + ndrawn);
  EXPECT_GT(Count(screen, "line"), 0);
  passdraw::StartTrace();
  Layout();
  passdraw::StopTrace();
  for (const std::string& line : passdraw::Trace()) EXPECT_EQ(line.compare(0, 5, "pass "), 0) << line;
  ASSERT_EQ(size_t(ndrawn), drawn.size());
  for (size_t i = 0; i < drawn.size(); ++i) {
    EXPECT_EQ(drawndata[i].x1, drawn[i].x1) << i;
    EXPECT_EQ(drawndata[i].y2, drawn[i].y2) << i;
  }
}

// Without rectangles the x of a barline depends on both staves, so the pass repeats until they
// agree, within a bound of 10. Records 0-4 are the upper stave and 5-9 the lower, which pairs
// barline 2 with 8 and 4 with 9. The lower stave's key signature decides the first pair, the upper
// stave's second clef the other.
TEST_F(PagePassTest, BarlinesLineUpAcrossStavesWithoutRectangles) {
  ScoreBuilder s(3);
  s.Slot(1).StavePosition(100, 100).Clef(1).Barline(0).Clef(1).Barline(0);
  s.Slot(2).StavePosition(100, 200).Clef(1).KeySig(2, true).Barline(0).Barline(0);
  s.EndSystem().EndPage().EndScore();
  s.Install();
  Layout();
  EXPECT_LE(LastPassSummary().passes, 10);
  // Barline k of both staves ends at the larger x either needed.
  EXPECT_EQ(drawndata[2].x1, drawndata[8].x1);
  EXPECT_EQ(drawndata[4].x1, drawndata[9].x1);
  // An ordinary barline's record starts 2 left of the line itself, so 2 is added back before
  // comparing with the sum, 120.
  EXPECT_EQ(drawndata[2].x1 + 2, 60 + 8 + 28 + 7 + 7 + 10);
  Draw();  // the screen's passes stay within the bound too
  EXPECT_LE(LastPassSummary().passes, 10);
}

// 5,001 items meet a table that counts up to 4,096. Every later object is written to the one entry
// past the counted ones, so that entry must exist and ends up holding the last rest: 7 bytes of
// stave position plus 4,999 rests of 2 bytes each, offset 10,005.
TEST_F(PagePassTest, ObjectsBeyondTheTableAreDrawnButNotRecorded) {
  ScoreBuilder s(2);
  auto& one = s.Slot(1).StavePosition(100, 100);
  for (int i = 0; i < 5000; ++i) one.Rest(5);
  s.EndSystem().EndPage().EndScore();
  s.Install();
  Layout();
  EXPECT_EQ(ndrawn, 4096);
  EXPECT_EQ(drawndata[4096].offset, 7 + 2 * 4999);  // the last rest
}

// The printing flag is already on when an ordinary screen drawing arrives. The pass must refuse
// before it resets anything, because a print in progress depends on the same table; the value 77
// shows that the count was not touched.
TEST_F(PagePassTest, AWindowUpdateWhilePrintingDrawsNothing) {
  ScoreBuilder s(2);
  s.Slot(1).StavePosition(100, 100).Clef(1);
  s.EndSystem().EndPage().EndScore();
  s.Install();
  ndrawn = 77;
  passdraw::SetIsPrinting(true);
  const std::vector<std::string> t = Traced();
  EXPECT_TRUE(LastPassSummary().refused);
  EXPECT_TRUE(t.empty());
  EXPECT_EQ(ndrawn, 77);
}

// A stave part with no items before its marker must not use up a drawn stave, or the later ones
// would shift. The second button therefore belongs to slot 1 of the second system, and the 6
// records come from three parts of two items each.
TEST_F(PagePassTest, AnEmptyStavePartGetsNoDrawnStaveOrButton) {
  ScoreBuilder s(3);
  s.Slot(1).StavePosition(100, 100).Clef(1);
  s.EndSystem();  // slot 2 holds only the marker: two 0x80 in a row
  s.Slot(1).StavePosition(100, 400).Clef(1);
  s.Slot(2).StavePosition(100, 500).Clef(1);
  s.EndSystem().EndPage().EndScore();
  s.Install();
  Layout();
  EXPECT_EQ(ndstaves, 3);
  EXPECT_EQ(Buttons().ninstbutts, 3);
  EXPECT_EQ(Buttons().buttstave[1], 1);
  EXPECT_EQ(ndrawn, 6);
}

// A signature of no accidentals draws one natural for each accidental it cancels. With nothing to
// cancel, the screen shows all 7 so that the item can still be seen, while print leaves it out.
TEST_F(PagePassTest, KeyCancelsAndHiddenTimeSignatures) {
  struct Case {
    const char* what;
    bool earlierKey;
    bool printing;
    int naturals;
  } cases[] = {
      {"cancel of three sharps", true, false, 3},
      {"no earlier key, screen", false, false, 7},
      {"no earlier key, printed", false, true, 0},
  };
  for (const Case& c : cases) {
    ScoreBuilder s(2);
    auto& one = s.Slot(1).StavePosition(100, 100).Clef(1);
    if (c.earlierKey) one.KeySig(3, true);
    one.KeySig(0, false).TimeSig(3, 5, 0x08).Barline(0);
    s.EndSystem().EndPage().EndScore();
    s.Install();
    const std::vector<std::string> t = Traced(c.printing);
    EXPECT_EQ(Count(t, "symbol natural"), c.naturals) << c.what;
    // The hidden time signature: colour 11 on the screen, absent in print.
    const auto eleven = std::find(t.begin(), t.end(), "colour 11");
    if (c.printing) {
      EXPECT_EQ(eleven, t.end()) << c.what;
      EXPECT_EQ(Count(t, "number"), 0) << c.what;
    } else {
      ASSERT_NE(eleven, t.end()) << c.what;
      // The entry straight after the colour change must be the number, which ties colour 11 to the
      // time signature and not to some other item.
      EXPECT_EQ(eleven[1].compare(0, 8, "number 3"), 0) << c.what;
    }
    // The count is the same on screen and in print, so items that are not drawn still take their
    // record and later indices do not move.
    EXPECT_EQ(ndrawn, c.earlierKey ? 6 : 5) << c.what;
  }
}

// With flag 0x20 a symbol replaces the numbers where one exists. For 3 beats there is none, yet
// the item keeps its record and the same width of 11, so spacing does not depend on whether
// anything was drawn.
TEST_F(PagePassTest, TimeSignatureSymbols) {
  struct Case {
    int beats, code, flags;
    const char* symbol;  // null: nothing drawn
  } cases[] = {
      {4, 5, 0x20, "symbol 44"}, {2, 6, 0x20, "symbol 24"}, {3, 5, 0x20, nullptr},
  };
  for (const Case& c : cases) {
    ScoreBuilder s(2);
    s.Slot(1).StavePosition(100, 100).TimeSig(c.beats, c.code, c.flags);
    s.EndSystem().EndPage().EndScore();
    s.Install();
    const std::vector<std::string> t = Traced();
    EXPECT_EQ(Count(t, "symbol"), c.symbol ? 1 : 0) << c.beats;
    if (c.symbol) {
      EXPECT_EQ(Count(t, c.symbol), 1);
    }
    EXPECT_EQ(ndrawn, 2);  // recorded either way
    EXPECT_EQ(drawndata[1].x2 - drawndata[1].x1, 11);
  }
}

// Snapping needs the stave's right end, here 560, as well as the barline's rectangle. Type 7 aims
// at 560 - 6 = 554, so a rectangle at 545 moves to 554 while one at 530 stays where it is.
TEST_F(PagePassTest, BarlinesSnapToTheStaveEnd) {
  struct Case {
    int type, rectX, drawnX;
  } cases[] = {
      {0, 550, 560},  // 10 short: snaps to the end
      {0, 540, 540},  // 20 short: stays
      {7, 545, 554},  // a final barline sits 6 before the end
      {7, 530, 530},
  };
  for (const Case& c : cases) {
    ScoreBuilder s(2);
    s.Slot(1).StavePosition(100, 100).Barline(c.type);
    s.EndSystem().EndPage().EndScore();
    s.Install();
    PageStave(0, 60, 560, 0);
    Rect(0, 60);
    Rect(1, c.rectX);
    Layout();
    // The record of a type 0 barline begins 2 left of its x, that of type 7 exactly on it: a
    // snapped type 0 line gives 560 - 2 = 558.
    const int left = c.type == 0 ? -2 : 0;
    EXPECT_EQ(drawndata[1].x1, c.drawnX + left) << c.type << " at " << c.rectX;
  }
}

// The rectangles disagree, 300 above and 280 below, and the upper one wins so that the joined line
// is straight. Both records then start at 300 - 2 = 298.
TEST_F(PagePassTest, AJoinedStaveTakesTheUpperStavesBarlineX) {
  ScoreBuilder s(3);
  s.Slot(1).StavePosition(100, 100).Barline(0);
  s.Slot(2).StavePosition(100, 200).Barline(0);
  s.EndSystem().EndPage().EndScore();
  s.Install();
  PageStave(0, 60, 560, 0);
  PageStave(1, 60, 560, 0);
  Rect(0, 60);
  Rect(1, 300);
  Rect(2, 60);
  Rect(3, 280);
  const std::vector<std::string> t = Traced();
  EXPECT_EQ(drawndata[1].x1, 298);
  EXPECT_EQ(drawndata[3].x1, 298);
  // The lower barline's joining part runs up to the upper stave's bottom.
  EXPECT_NE(std::find(t.begin(), t.end(), "fill 300.00 -84.00 1.00 -36.00"), t.end());
}

TEST_F(PagePassTest, BadInputIsWalkedSafely) {
  // An item that runs past its stream stops the walk of that slot.
  {
    ScoreBuilder s(2);
    s.Slot(1).StavePosition(100, 100).Clef(1).Raw({0x07, 0xF0, 0x00});
    s.Install();
    // This stream has no end-of-page marker, so the page count is set by hand to make the pass
    // walk it at all. The stave position and clef ahead of the broken item still get their
    // records.
    NumPages = 1;
    Layout();
    EXPECT_EQ(ndrawn, 2);
  }
  // Page rows that run backwards or past the stream, and pages out of range.
  auto twoPages = [] {
    ScoreBuilder s(2);
    s.Slot(1).StavePosition(100, 100).Clef(1);
    s.EndSystem().EndPage();
    s.Slot(1).StavePosition(100, 100).Clef(1);
    s.EndSystem().EndPage().EndScore();
    s.Install();
  };
  // The comma operator builds the score first and then copies slot 1's bytes, the reference that
  // each damaged walk is compared with.
  const std::vector<uint8_t> before = (twoPages(), testsupport::SlotBytes(1));
  struct Case {
    const char* what;
    void (*damage)();
  } cases[] = {
      {"rows backwards", [] { PagePtr[1][1] = PagePtr[0][1] - 1; }},
      {"row past the end", [] { PagePtr[1][1] = manuscriptPtr[1] + 5; }},
      {"page 0", [] { CurrentPage = 0; }},
      {"page past the last", [] { CurrentPage = 3; }},
      {"no slots", [] { openScan.nScoreStaves = 0; }},
  };
  for (const Case& c : cases) {
    twoPages();
    c.damage();
    // A stale count that the pass must clear to 0. An empty page resets the table, unlike a
    // refused update, which leaves it alone.
    ndrawn = 5;
    Layout();
    EXPECT_TRUE(LastPassSummary().empty) << c.what;
    EXPECT_EQ(ndrawn, 0) << c.what;
    EXPECT_EQ(testsupport::SlotBytes(1), before) << c.what;
  }
}

// Each block goes over a different table limit. Going over must cost only the bookkeeping of the
// extra staves or barlines, never the records of the items on them.
TEST_F(PagePassTest, OversizedPagesStayWithinTheTables) {
  // 15 stave parts on one slot: 13 drawn staves, the rest counted.
  {
    ScoreBuilder s(2);
    for (int i = 0; i < 15; ++i) {
      s.Slot(1).StavePosition(100, 100 + 60 * i).Clef(1);
      s.EndSystem();
    }
    s.EndPage();  // and no end-of-score marker
    s.Install();
    Layout();
    // Parts 14 and 15 get no drawn stave of their own and are only counted, but their stave
    // positions and clefs are still recorded: 15 x 2 = 30.
    EXPECT_EQ(ndstaves, 13);
    EXPECT_EQ(LastPassSummary().uncountedStaves, 2);
    EXPECT_EQ(ndrawn, 30);
  }
  // 50 barlines in a system and 130 systems, without rectangles.
  {
    ScoreBuilder s(2);
    auto& one = s.Slot(1).StavePosition(100, 100);
    for (int i = 0; i < 50; ++i) one.Barline(0);
    s.EndSystem();
    for (int i = 0; i < 130; ++i) {
      s.Slot(1).Barline(0);
      s.EndSystem();
    }
    s.EndPage().EndScore();
    s.Install();
    Layout();
    // One stave position, the 50 barlines of the first system, and one barline for each of the 130
    // systems that follow without a stave position.
    EXPECT_EQ(ndrawn, 1 + 50 + 130);
  }
  // A stave part beyond the page's staves, and a stave size of 0.
  {
    ScoreBuilder s(2);
    s.Slot(1).StavePosition(100, 100).Clef(1);
    s.EndSystem();
    s.Slot(1).StavePosition(100, 300).Clef(1);
    s.EndSystem().EndPage().EndScore();
    s.Install();
    PageStave(0, 60, 500, 0);
    Rect(0, 60);
    Rect(1, 70);
    // SetUnitFactors derives the scale from StaveSize, so it has to run after the change. A size
    // of 0 must still give the usable factor 0.6.
    StaveSize = 0;
    SetUnitFactors();
    Layout();
    EXPECT_EQ(ndstaves, 2);
    EXPECT_EQ(dstavexen[0], 500);
    // The page has only one stave, so the second part falls back on that stave's right edge, 500.
    EXPECT_EQ(dstavexen[1], 500);
    EXPECT_DOUBLE_EQ(mm0_1topix, 0.6);
  }
}

}  // namespace

namespace {

class PagePassViewTest : public PagePassTest {};

// The view limits drawing to stave 1, counted from 0, but the hidden stave keeps its records so
// that indices mean the same in both views. The traced lines at 60 and 120 below the top are the
// upper edges of the two staves, 100 and 200 units x 0.6.
TEST_F(PagePassViewTest, HiddenStavesOfThePerformanceViewStillTakeTheirRecords) {
  ScoreBuilder s(3);
  s.Slot(1).StavePosition(100, 100).Clef(1).Rest(5).Barline(0);
  s.Slot(2).StavePosition(100, 200).Clef(7).Rest(5).Barline(0);
  s.EndSystem().EndPage().EndScore();
  s.Install();
  Draw();
  const int all = ndrawn;
  g_PerformanceMode = true;
  g_PerformanceCurrentSection = 0;
  g_PerformanceStartStave[0] = g_PerformanceEndStave[0] = 1;  // only the lower stave
  const std::vector<std::string> t = Traced();
  g_PerformanceMode = false;
  EXPECT_EQ(ndrawn, all);
  EXPECT_EQ(Count(t, "line 60.00 -60.00"), 0);  // the upper stave's lines are not drawn
  EXPECT_EQ(Count(t, "line 60.00 -120.00"), 1);
}

TEST_F(PagePassViewTest, SelectionColoursAndPrintSwitches) {
  ScoreBuilder s(2);
  s.Slot(1).StavePosition(100, 100).Clef(1).TimeSig(3, 5).Barline(0);
  s.EndSystem().EndPage().EndScore();
  s.Install();
  // Selection is an index into the drawn table: 0 is the stave position, 1 the clef and 2 the time
  // signature.
  editrectn = 2;  // the time signature
  const std::vector<std::string> t = Traced();
  // The numbers are drawn in the highlight colour.
  const auto n = std::find_if(t.begin(), t.end(), [](const std::string& l) {
    return l.compare(0, 8, "number 3") == 0;
  });
  ASSERT_NE(n, t.end());
  // Colour is a state that holds until it is changed, so the number's colour is found by stepping
  // back to the nearest "colour " line before it.
  auto c = n;
  while (c != t.begin() && c->compare(0, 7, "colour ") != 0) --c;
  EXPECT_EQ(*c, "colour " + std::to_string(HLightCol));
  // Both switches are screen aids. Printing must finish in a single pass, hand them back as they
  // were and leave the printing flag off.
  DrawBeatCount = ShowChannels = true;
  Draw(true);
  EXPECT_EQ(LastPassSummary().passes, 1);
  EXPECT_TRUE(DrawBeatCount && ShowChannels);  // restored after printing
  EXPECT_FALSE(passdraw::IsPrinting());
}

// InstallPageDrawing connects the score window to the pass, so an invisible drawing fills the
// table that the position lookup then reads. An item is found by slot and byte offset: the clef
// starts at 7, after the 7-byte stave position, and offset 8 starts no item, so that lookup fails.
TEST_F(PagePassViewTest, TheScoreWindowFindsDrawnItemsThroughTheTable) {
  ScoreBuilder s(2);
  s.Slot(1).StavePosition(100, 100).Clef(1).Barline(0);
  s.EndSystem().EndPage().EndScore();
  s.Install();
  InstallPageDrawing();
  ndrawn = 0;
  g_ScoreWindow.drawOpenPageInvisibly();
  EXPECT_EQ(ndrawn, 3);
  EXPECT_FALSE(BlankDraw);
  int x = 0, y = 0;
  ASSERT_TRUE(g_ScoreWindow.drawnItemPosition(1, 7, &x, &y));  // the clef
  EXPECT_EQ(x, drawndata[1].x1);
  EXPECT_FALSE(g_ScoreWindow.drawnItemPosition(1, 8, &x, &y));
  // The services are global, so the defaults go back in before other tests use the score window.
  g_ScoreWindow = DefaultScoreWindowServices();
}

}  // namespace

namespace {

// Within a system the strip follows the gap: 80 units give 120, and half the gap gives 60. No
// layout is run here first; the calculation does that itself, which the ndstaves check confirms.
TEST_F(PagePassViewTest, TheScanStripFollowsTheGapsBetweenStaves) {
  struct Case {
    const char* what;
    int staves;
    int gap;          // document units between stave tops
    bool oneSystem;
    bool stored;      // the page's scan is still in the page store
    int strip;
  } cases[] = {
      {"one stave", 1, 0, true, true, 120},
      {"80 apart in a system", 2, 80, true, true, 120},
      {"40 apart in a system", 2, 40, true, true, 60},
      {"80 apart in two systems", 2, 80, false, true, 120},
      {"scan no longer stored", 2, 80, true, false, 65536},
  };
  StaveSize = 24;  // one document unit per 0.2 mm
  SetUnitFactors();
  for (const Case& c : cases) {
    ScoreBuilder s(c.staves + 1);
    for (int k = 1; k <= c.staves; ++k) {
      s.Slot(k).StavePosition(100, 100 + (k - 1) * c.gap).Clef(1);
      PageStave(k - 1, 100, 500, c.oneSystem ? 0 : k - 1);
    }
    s.EndSystem().EndPage().EndScore();
    s.Install();
    nScans = 1;
    // The page's scan counts as stored when an entry in ScanList carries the id in pageids, so id
    // 1 against 4321 makes the lookup fail and yields the height 65536.
    ScanList[0].globalId = c.stored ? 4321 : 1;
    pageids[0] = 4321;
    EXPECT_EQ(CScoreRenderer::ReCalculateOutimageHeight(false), c.strip) << c.what;
    EXPECT_EQ(CScoreRenderer::OutImageHeight(), c.strip) << c.what;
    EXPECT_EQ(ndstaves, c.staves) << c.what;
  }
  nScans = 0;
  pageids[0] = -1;
  EmptyManuscriptStore();
  NumPages = 0;
  // With no pages there are no staves to measure, and the result is the same 65536 as for a scan
  // that cannot be found.
  EXPECT_EQ(CScoreRenderer::ReCalculateOutimageHeight(false), 65536);
}

}  // namespace

namespace {

// The warning consists of two lines, and the function checks DrawBeatCount itself, so callers need
// not test the switch.
TEST(MissingBarlineWarning, IsDrawnOnlyWhileBeatCountsAreShown) {
  for (bool shown : {false, true}) {
    DrawBeatCount = shown;
    passdraw::StartTrace();
    drawMissingBarlineWarning(100, -60, 24);
    passdraw::StopTrace();
    int lines = 0;
    for (const std::string& l : passdraw::Trace()) lines += l.compare(0, 5, "line ") == 0;
    EXPECT_EQ(lines, shown ? 2 : 0);
  }
  DrawBeatCount = false;
}

}  // namespace
