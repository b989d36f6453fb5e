// Page finishing with advanced correction: the bars of a read page are
// corrected against the time signature in force, rectangles kept in step.
#include <gtest/gtest.h>

#include <vector>

#include "document/ManuscriptStore.h"
#include "document/PageRecord.h"
#include "document/pagebuild/PageBuilder.h"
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

}  // namespace
