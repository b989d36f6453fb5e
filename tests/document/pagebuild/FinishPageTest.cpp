// Page finishing with advanced correction: the bars of a read page are
// corrected against the time signature in force, rectangles kept in step.
#include <gtest/gtest.h>

#include <vector>

#include "document/ManuscriptStore.h"
#include "document/PageRecord.h"
#include "document/pagebuild/PageBuilder.h"
#include "document/pagebuild/PageBuilding.h"
#include "support/score/StreamBuilder.h"

int FinishPage();

namespace {

using testsupport::ChordFields;
using testsupport::NoteByte;

ChordFields Note(int duration, int dots = 0) {
  ChordFields c;
  c.notes = {NoteByte(16)};
  c.duration = duration;
  c.dots = dots;
  return c;
}

// Eighths beamed in pairs.
ChordFields Pair(int k) {
  ChordFields c = Note(4);
  c.beamed = true;
  c.beamStart = k % 2 == 0;
  return c;
}

std::vector<uint8_t> Stream(int slot) {
  return std::vector<uint8_t>(manuscriptAreaT[slot], manuscriptAreaT[slot] + manuscriptPtrT[slot]);
}

// One system in 4/4 whose second bar holds a dotted quarter too many.
void ReadPage() {
  testsupport::ScoreBuilder page(2);
  page.Slot(1).TimeSig(4, 5).Chord(Note(7)).Barline(0);
  page.Slot(1).Chord(Note(5)).Chord(Note(5, 1)).Chord(Note(5)).Chord(Note(5)).Barline(0);
  page.EndSystem();
  page.Install(true);
  readScan.nObjRects = 8;  // every item but the end-of-line marker
  for (int k = 0; k < 8; ++k) readScan.objRects[k] = ObjRect{int16_t(k), int16_t(k), 0, 0};
}

TEST(FinishPage, AdvancedCorrectionMendsABarAgainstItsTimeSignature) {
  testsupport::StreamBuilder want;
  want.TimeSig(4, 5).Chord(Note(7)).Barline(0);
  want.Chord(Note(5)).Chord(Note(5)).Chord(Note(5)).Chord(Note(5)).Barline(0).EndOfLine();

  ReadPage();
  AdvancedCorrection = false;
  const std::vector<uint8_t> asRead = Stream(1);
  FinishPage();
  EXPECT_EQ(Stream(1), asRead) << "without advanced correction the bars stay";

  ReadPage();
  AdvancedCorrection = true;
  FinishPage();
  AdvancedCorrection = false;
  EXPECT_EQ(Stream(1), want.Bytes());
  EXPECT_EQ(readScan.nObjRects, 8);
}

TEST(FinishPage, RectanglesOutOfStepLeaveTheRhythm) {
  ReadPage();
  readScan.nObjRects = 5;
  const std::vector<uint8_t> asRead = Stream(1);
  AdvancedCorrection = true;
  FinishPage();
  AdvancedCorrection = false;
  EXPECT_EQ(Stream(1), asRead);
}

// Two systems in 2/4 whose page text (slot 0) the second system's building
// wrote, so its rectangle comes last. The second system's bar of a quarter
// and three beamed eighths takes a triplet, whose rectangle (the first
// eighth's, made flat) goes in front of that eighth's: the bar's items are
// met at their own rectangles, not one further on.
TEST(FinishPage, APageTextOfALaterSystemKeepsTheRectanglesInStep) {
  testsupport::ScoreBuilder page(2);
  page.Slot(0).AbsoluteText(kMiscTitle, 100, 40, u"Study");
  page.Slot(1).TimeSig(2, 5).Chord(Note(5)).Chord(Note(5)).Barline(0);
  page.EndSystem();
  page.Slot(1).Chord(Note(5)).Chord(Pair(0)).Chord(Pair(1)).Chord(Pair(1)).Barline(0);
  page.EndSystem();
  page.Install(true);
  readScan.nObjRects = 10;  // system one 0-3, system two 4-8, the text 9
  for (int k = 0; k < 10; ++k) readScan.objRects[k] = ObjRect{int16_t(k), int16_t(k), 10, 20};
  pagebuild::PageTextRects() = {0, 1};
  AdvancedCorrection = true;
  FinishPage();
  AdvancedCorrection = false;
  const std::vector<int> want = {0, 1, 2, 3, 4, 5, 5, 6, 7, 8, 9};
  ASSERT_EQ(readScan.nObjRects, 11) << "the triplet's rectangle is added";
  std::vector<int> got;
  for (int k = 0; k < readScan.nObjRects; ++k) got.push_back(readScan.objRects[k].x1);
  EXPECT_EQ(got, want);
  EXPECT_EQ(readScan.objRects[5].y1, readScan.objRects[5].y2) << "the triplet's rectangle is flat";
  EXPECT_TRUE(pagebuild::PageTextRects().empty()) << "page finishing uses the note once";
}

// A page of two 6/8 bars of eighths after a score in 4/4, placeholders at
// the bar starts; `special` ends the first bar with a double barline.
void ReadSixEightPage(bool special) {
  testsupport::ScoreBuilder page(2);
  testsupport::StreamBuilder& s = page.Slot(1);
  s.TimeSigPlaceholder().TimeSigPlaceholder();
  for (int k = 0; k < 6; ++k) s.Chord(Pair(k));
  s.Barline(special ? 1 : 0).TimeSigPlaceholder();
  for (int k = 0; k < 6; ++k) s.Chord(Pair(k));
  s.Barline(0);
  page.EndSystem();
  page.Install(true);
  testsupport::StreamBuilder score;
  score.TimeSig(4, 5).Chord(Note(7)).EndOfLine();
  ASSERT_TRUE(MoreManMem(1, score.Size()));
  std::copy(score.Bytes().begin(), score.Bytes().end(), manuscriptArea[1]);
  manuscriptPtr[1] = score.Size();
  readScan.nObjRects = 17;
}

TEST(FinishPage, BarsOfSixEighthsWriteTheirTimeSignature) {
  ReadSixEightPage(false);
  AdvancedCorrection = true;
  FinishPage();
  AdvancedCorrection = false;
  std::vector<uint8_t> s = Stream(1);
  ASSERT_GE(s.size(), 4u);
  EXPECT_EQ(s[0], 0x33);
  EXPECT_EQ(s[1], 0x44);
  EXPECT_EQ(s[3] & 0x80, 0x80) << "the second placeholder stays";

  ReadSixEightPage(true);  // a double barline ends the first bar: the countdown runs
  AdvancedCorrection = true;
  FinishPage();
  AdvancedCorrection = false;
  s = Stream(1);
  EXPECT_EQ(s[0], 0x33);
  EXPECT_EQ(s[1], 0x0c);
}

TEST(FinishPage, TwoFourIsNotWrittenAsCommonTime) {
  // Two bars of 2/4 after 4/4: the common-time symbol bit stays clear.
  testsupport::ScoreBuilder page(2);
  testsupport::StreamBuilder& s = page.Slot(1);
  s.TimeSigPlaceholder().Chord(Note(5)).Chord(Note(5)).Barline(0).TimeSigPlaceholder();
  s.Chord(Note(5)).Chord(Note(5)).Barline(0);
  page.EndSystem();
  page.Install(true);
  testsupport::StreamBuilder score;
  score.TimeSig(4, 5).Chord(Note(7)).EndOfLine();
  ASSERT_TRUE(MoreManMem(1, score.Size()));
  std::copy(score.Bytes().begin(), score.Bytes().end(), manuscriptArea[1]);
  manuscriptPtr[1] = score.Size();
  readScan.nObjRects = 8;
  AdvancedCorrection = true;
  FinishPage();
  AdvancedCorrection = false;
  std::vector<uint8_t> bytes = Stream(1);
  EXPECT_EQ(bytes[0], 0x13);
  EXPECT_EQ(bytes[1], 0x45);
}

}  // namespace
