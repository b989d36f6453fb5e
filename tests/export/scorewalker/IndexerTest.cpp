// The score index: entries per system and stave, shared bar lists, start
// times, pages, the base stave's pages, and scores it must refuse.
#include <gtest/gtest.h>

#include "ReaderFixtures.h"
#include "export/ScoreIndexer.h"

namespace readertest {
namespace {

// A bar without a time signature of its own reads as "0/1" here, so the list shows where the
// signature changes as well as how many bars there are.
std::vector<std::string> BarList(const CStaffInfo* e) {
  std::vector<std::string> out;
  for (const CBarInfo& b : e->GetBarList()) out.push_back(Fraction(b.GetTimeSig()));
  return out;
}

// One dot adds half the note's value: code 6, a half note, becomes 3/4 and fills a 3/4 bar by
// itself.
ChordFields Dotted(int code) {
  ChordFields c = Note(code);
  c.dots = 1;
  return c;
}

// Stave 1: 3/4, 3/4, 2/4 (signatures at bars 0 and 2); stave 2: 3/4 at bar 0.
void TwoStavesOneSystem(ScoreBuilder& score) {
  // The change to 2/4 before the third bar is written on this stave alone. Stave 2 has a bar of
  // the same length but no signature item for it.
  score.Slot(1).TimeSig(3, 5).Chord(Dotted(6)).Barline(0).Chord(Dotted(6)).Barline(0)
      .TimeSig(2, 5).Chord(Note(6)).Barline(0);
  // The half rest and quarter rest make 1/2 + 1/4 = 3/4, so the first bar is full here as well,
  // though its content differs from stave 1.
  score.Slot(2).TimeSig(3, 5).Rest(6).Rest(5).Barline(0).Chord(Dotted(6)).Barline(0)
      .Chord(Note(6)).Barline(0);
  score.EndSystem();
}

TEST(Indexer, SharedBarListAndLength) {
  ScoreBuilder score(3);
  TwoStavesOneSystem(score);
  score.EndPage().EndScore();
  Install(score);
  CTMReaderIndexer index;
  index.IndexWholeScore();
  for (int staff : {1, 2}) {
    CStaffInfo* e = index.FindEntry(0, staff);
    ASSERT_NE(e, nullptr) << staff;
    // Stave 2 can get its "2/4" from stave 1 alone, so equal lists on both staves show that the
    // signatures are merged for the system.
    EXPECT_EQ(BarList(e), (std::vector<std::string>{"3/4", "0/1", "2/4"})) << staff;
    // 3/4 + 3/4 + 2/4 = 8/4, which compares equal to 2/1.
    EXPECT_EQ(e->GetLength(), CBeatCounter(2, 1)) << staff;
    EXPECT_EQ(e->GetBarCount(), 3) << staff;
    EXPECT_EQ(Fraction(e->GetTimeSig()), "3/4");
    EXPECT_EQ(e->GetStartPos(), CBeatCounter());
    EXPECT_EQ(e->GetScorePtr(), manuscriptArea[staff]);
  }
  EXPECT_EQ(index.CountBarsInScore(), 3);
  // The stave comes first and the system second: this asks for stave 2 in system 0.
  EXPECT_EQ(index.CountBeatsInSystem(2, 0), CBeatCounter(2, 1));
  EXPECT_THROW(index.CountBeatsInSystem(1, 1), CNiffWriterError);  // no such system
  // The builder has slots 0 to 2, so stave 3 does not exist. Asking for it throws, as an unknown
  // system does, and does not return 0.
  EXPECT_THROW(index.CountBarsInSystem(3, 0), CNiffWriterError);
}

// Two pages of 2 and 1 systems; stave 2 is empty in the second system.
TEST(Indexer, PagesSystemsAndStartTimes) {
  ScoreBuilder score(3);
  score.Slot(0).AbsoluteText(kMiscTitle, 10, 10, u"Title");
  score.Slot(1).StavePosition(20, 100).TimeSig(3, 5).Chord(Dotted(6)).Barline(0);
  score.Slot(2).StavePosition(20, 200).Chord(Dotted(6)).Barline(0);
  score.EndSystem();
  score.Slot(1).StavePosition(20, 300).Chord(Dotted(6)).Barline(0).Chord(Dotted(6)).Barline(0);
  score.Slot(2).StavePosition(20, 400).Chord(Dotted(6)).Barline(0).Chord(Dotted(6)).Barline(0);
  score.EndSystem().EndPage();
  score.Slot(0).AbsoluteText(kMiscPageNumber, 10, 10, u"2");
  // Stave 2 is given nothing before EndSystem, so its section of this system holds no bar.
  score.Slot(1).StavePosition(20, 100).Chord(Dotted(6)).Barline(0);
  score.EndSystem().EndPage().EndScore();
  Install(score);

  CTMReaderIndexer index;
  index.IndexWholeScore();
  EXPECT_EQ(index.GetPageCount(), 2);
  EXPECT_EQ(index.CountSystemsOnPage(0), 2);
  EXPECT_EQ(index.CountSystemsOnPage(1), 1);
  // The bars are counted by system, not by stave: 1 + 2 + 1 = 4.
  EXPECT_EQ(index.CountBarsInScore(), 4);
  // A system starts where the one before it ends. System 0 has one 3/4 bar, so system 1 starts at
  // 3/4; system 1 has two, so system 2 starts at 3/4 + 6/4 = 9/4.
  const CBeatCounter starts[] = {CBeatCounter(), CBeatCounter(3, 4), CBeatCounter(9, 4)};
  for (int system = 0; system < 3; ++system) {
    CStaffInfo* e = index.FindEntry(system, 1);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->GetStartPos(), starts[system]) << system;
    // The signature item stands in system 0 alone, so the later systems must carry 3/4 over from
    // it.
    EXPECT_EQ(Fraction(e->GetTimeSig()), "3/4") << system;
  }
  // The offset comes from the position item at the head of this system, not from the 100 given for
  // the same stave in system 0.
  EXPECT_EQ(index.FindEntry(1, 1)->GetOffset().y, 300);
  // The empty stave keeps length 0 and is skipped as the first stave.
  EXPECT_EQ(index.FindEntry(2, 2)->GetLength(), CBeatCounter());
  EXPECT_EQ(index.FindEntry(2, 2)->GetBarCount(), 0);
  EXPECT_EQ(index.GetFirstStaffInSystem(2)->GetStaff(), 1);
  // A new page's section starts after its end-of-page item.
  const uint8_t* page2 = manuscriptArea[1] + PagePtr[1][1];
  EXPECT_EQ(index.FindEntry(2, 1)->GetScorePtr(), page2);
  EXPECT_EQ(index.GetBaseStaffIndex(0), manuscriptArea[0]);
  // PagePtr is indexed by page and then by slot, and holds an offset from the start of that slot's
  // stream. Slot 0 is the base stave.
  EXPECT_EQ(index.GetBaseStaffIndex(1), manuscriptArea[0] + PagePtr[1][0]);
  // Pages count from 0, so page 2 is one past the end. This lookup answers with null, where the
  // counting calls throw.
  EXPECT_EQ(index.GetBaseStaffIndex(2), nullptr);
  EXPECT_EQ(Fraction(index.InferTimeSigAtStart(1)), "3/4");
}

TEST(Indexer, LongestStaffTiesKeepFirst) {
  // Both staves hold two whole-note bars, so they tie at 1/1 + 1/1 = 2/1 with two bars.
  ScoreBuilder score(3);
  score.Slot(1).Chord(Note(7)).Barline(0).Chord(Note(7)).Barline(0);
  score.Slot(2).Chord(Note(7)).Barline(0).Chord(Note(7)).Barline(0);
  score.EndSystem().EndPage().EndScore();
  Install(score);
  CTMReaderIndexer index;
  index.IndexWholeScore();
  int bars = 0;
  // The length is the return value; the bar count comes back through the pointer.
  EXPECT_EQ(index.FindLongestStaffOnSystem(0, &bars), CBeatCounter(2, 1));
  EXPECT_EQ(bars, 2);
}

// A 3-bar rest on stave 1 beside two bars on stave 2: one bar of the
// stream by default (the NIFF export labels it), its three bars when the
// export asks for them, so the next system starts three bars later.
TEST(Indexer, MultiBarRestCountsItsBarsOnlyWhenAsked) {
  struct Case {
    bool asBars;
    std::vector<std::string> bars;
    CBeatCounter length, nextStart;
    int nextStartBar;
  };
  // With the rest as one bar, system 0 is 2 x 3/4 = 3/2 long and the next starts at bar 3. With
  // the rest as three bars it is 4 x 3/4 = 3/1 long and the next starts at bar 5.
  const Case cases[] = {
      {false, {"3/4", "0/1"}, CBeatCounter(3, 2), CBeatCounter(3, 2), 3},
      {true, {"3/4", "0/1", "0/1", "0/1"}, CBeatCounter(3, 1), CBeatCounter(3, 1), 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asBars);
    ScoreBuilder score(3);
    // The rest and its barline take the place of one bar in the stream, so both staves still have
    // two barlines in this system.
    score.Slot(1).TimeSig(3, 5).MultiRest(3).Barline(0).Chord(Dotted(6)).Barline(0);
    score.Slot(2).TimeSig(3, 5).Chord(Dotted(6)).Barline(0).Chord(Dotted(6)).Barline(0);
    score.EndSystem();
    // A second system is needed because the effect on start time and start bar is read from its
    // entries.
    for (int staff : {1, 2}) score.Slot(staff).Chord(Dotted(6)).Barline(0);
    score.EndSystem().EndPage().EndScore();
    Install(score);
    CTMReaderIndexer index;
    // The choice has to be made before indexing, which is when the bar lists, lengths and start
    // times are worked out.
    index.SetMultiRestsAsBars(c.asBars);
    index.IndexWholeScore();
    for (int staff : {1, 2}) {
      CStaffInfo* e = index.FindEntry(0, staff);
      ASSERT_NE(e, nullptr) << staff;
      EXPECT_EQ(BarList(e), c.bars) << staff;
      EXPECT_EQ(e->GetBarCount(), static_cast<int>(c.bars.size())) << staff;
      EXPECT_EQ(e->GetLength(), c.length) << staff;
      CStaffInfo* next = index.FindEntry(1, staff);
      ASSERT_NE(next, nullptr) << staff;
      EXPECT_EQ(next->GetStartPos(), c.nextStart) << staff;
    }
    // Start bars count from 1, so two bars in system 0 make this bar 3.
    EXPECT_EQ(index.FindEntry(1, 1)->GetStartBar(), c.nextStartBar);
    // The added 1 is the single bar of the second system.
    EXPECT_EQ(index.CountBarsInScore(), static_cast<int>(c.bars.size()) + 1);
  }
}

// Staves whose systems or pages differ cannot share an index.
TEST(Indexer, DifferingBreaksAreRefused) {
  ScoreBuilder score(3);
  // The end items are written by hand for each slot, since EndSystem and EndPage would close the
  // staves alike. Here both systems are on one page.
  score.Slot(1).Chord(Note(7)).Barline(0).EndOfLine().Chord(Note(7)).Barline(0).EndOfLine()
      .EndOfPage().EndOfScore();
  // This stave has the same two bars but turns the page between them, so its second system falls
  // on page 1 while stave 1's is on page 0.
  score.Slot(2).Chord(Note(7)).Barline(0).EndOfLine().EndOfPage().Chord(Note(7)).Barline(0)
      .EndOfLine().EndOfPage().EndOfScore();
  score.Slot(0).EndOfPage().EndOfScore();
  Install(score);
  CTMReaderIndexer index;
  EXPECT_THROW(index.IndexWholeScore(), CNiffWriterError);
}

// A system in which no stave has a bar is an export error, not a crash.
TEST(Indexer, SystemWithoutBarsIsRefused) {
  ScoreBuilder score(2);
  score.EndSystem().EndPage().EndScore();
  Install(score);
  CTMReaderIndexer index;
  EXPECT_THROW(index.IndexWholeScore(), CNiffWriterError);
}

// A stave stream without end items still indexes the systems it closes.
TEST(Indexer, StreamWithoutEndItems) {
  ScoreBuilder score(2);
  // The quarter after the end of line has neither a barline nor an end of line behind it, so it
  // adds no second system.
  score.Slot(1).Chord(Note(7)).Barline(0).EndOfLine().Chord(Note(5));
  Install(score);
  CTMReaderIndexer index;
  index.IndexWholeScore();
  EXPECT_EQ(index.GetSystemCount(), 1);
  EXPECT_EQ(index.FindEntry(0, 1)->GetLength(), CBeatCounter(1, 1));
}

TEST(Indexer, FirstBlockOfNewSection) {
  ScoreBuilder score(2);
  score.Slot(1).Chord(Note(7)).Barline(0);
  score.EndSystem().EndPage();
  score.Slot(1).Rest(7);
  score.EndSystem().EndPage().EndScore();
  Install(score);
  CTMReaderIndexer index;
  // The index is set on the stave directly, without IndexWholeScore: the lookup below works from
  // the stream.
  index.SetFirstBlock(manuscriptArea[1], 1);
  // The chord takes 6 bytes and the barline 1, so the end-of-line item is at offset 7. The
  // assertion below guards this sum if item sizes change.
  const uint8_t* eol = manuscriptArea[1] + 7;
  ASSERT_EQ(*eol, kEndOfLine);
  // The end-of-line and end-of-page items are one byte each, and both are passed to reach the rest
  // that opens the new page.
  EXPECT_EQ(index.GetFirstBlockOfNewSection(eol), eol + 2);
  // From an ordinary item the answer is simply the next item, here the barline after the 6-byte
  // chord.
  EXPECT_EQ(index.GetFirstBlockOfNewSection(manuscriptArea[1]), manuscriptArea[1] + 6);
}

TEST(LayoutInfo, StaffSizesAndOffsets) {
  CTMLayoutInfo layout;
  layout.SetStaffSize(PageOffset{200, 40});
  PageOffset size;
  // The flag asks for the reduced height, 26 for a stave of 40; without it the height comes back
  // as it was set.
  layout.GetStaffSize(&size, true);
  EXPECT_EQ(size.y, 26);
  layout.GetStaffSize(&size, false);
  EXPECT_EQ(size.y, 40);
  // Stave offsets are measured from the system's position: (12, 160) less (10, 100) gives (2, 60).
  layout.BeginNewSystem(PageOffset{10, 100});
  layout.BeginNewStaff(PageOffset{12, 160});
  EXPECT_EQ(layout.GetStaffOffset().x, 2);
  EXPECT_EQ(layout.GetStaffOffset().y, 60);
  // A new page clears the stave offset, so nothing carries over from the last stave of the page
  // before.
  layout.BeginNewPage();
  EXPECT_EQ(layout.GetStaffOffset().y, 0);
}

}  // namespace
}  // namespace readertest
