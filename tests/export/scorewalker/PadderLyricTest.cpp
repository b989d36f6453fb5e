// Bar padding and the lyric list.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "ReaderFixtures.h"
#include "export/BarPadder.h"
#include "export/XMLWriter.h"
#include "platform/File.h"
#include "support/core/TempFolder.h"
#include "support/core/Files.h"

namespace readertest {
namespace {

// Records what the padder asks for.
class RecordingPadder : public CBarPadder {
 public:
  // Holds one text per call in the order of the calls, so the tests check the sequence of rests as
  // well as their lengths.
  std::vector<std::string> rests;
  void WritePaddingRest(CTMTimingInfo&, const CBeatCounter& d, int) override {
    rests.push_back(Fraction(d));
  }
  // The prefix keeps a whole-bar request apart from an ordinary rest of the same length in the
  // shared list.
  void PadFullBar(CTMTimingInfo&, const CBeatCounter& d, int) override {
    rests.push_back("whole bar " + Fraction(d));
  }
};

struct PadCase {
  long beats, beatType;
  CBeatCounter musicEnd;  // the bar's last time slice
  std::vector<std::string> rests;
};

TEST(BarPadder, FillsTheGapSmallestFirst) {
  // With 4/4 and music up to 1/8, 7/8 is missing: an eighth first reaches the quarter beat, then
  // three quarters fill the bar. In 6/8 the same start leaves 5/8, filled by five eighths.
  const PadCase cases[] = {
      {3, 4, CBeatCounter(1, 4), {"1/4", "1/4"}},
      {6, 8, CBeatCounter(1, 8), {"1/8", "1/8", "1/8", "1/8", "1/8"}},
      {4, 4, CBeatCounter(15, 16), {"1/16"}},
      {4, 4, CBeatCounter(1, 8), {"1/8", "1/4", "1/4", "1/4"}},
      {4, 4, CBeatCounter(127, 128), {}},  // 1/128 is below the smallest usable rest
      {4, 4, CBeatCounter(1, 1), {}},
      {3, 4, CBeatCounter(0, 1), {"whole bar 3/4"}},   // an empty bar
      {2, 2, CBeatCounter(-1, 1), {"whole bar 1/1"}},  // nothing output since the reset
  };
  for (const PadCase& c : cases) {
    CTMTimingInfo timing;
    timing.SetTimeSig(FileExporting::CTimeSig(c.beats, c.beatType));
    // A negative musicEnd is not reported, which leaves the timing in its reset state. A musicEnd
    // of 0/1 is reported, yet that bar also counts as empty.
    if (c.musicEnd >= CBeatCounter()) timing.OnOutputTimeSlice(c.musicEnd);
    RecordingPadder padder;
    padder.PadOutBar(timing, CBeatCounter(1, 128));
    EXPECT_EQ(padder.rests, c.rests) << c.beats << "/" << c.beatType << " from "
                                     << Fraction(c.musicEnd);
  }
}

// Through a reader the rests pass its own rest hook; an empty bar gets one
// whole-bar rest of shape 2 and bar count 1.
TEST(BarPadder, ReaderPadsEmptyBarWithWholeBarRest) {
  ScoreBuilder score(2);
  score.Slot(1).Barline(0).Chord(Note(5)).Barline(0);
  score.EndSystem().EndPage().EndScore();
  Install(score);
  RecordingReader reader;
  // The walk ends at the end of the stave, so no page or score events follow in the expected list.
  reader.stopAtEndOfStaff = true;
  reader.Walk(1);
  // Walk sets 4/4, so the empty bar gets one 1/1 rest, in voice -1. The second bar has a quarter
  // in voice 0 and gets the missing 3/4 as three quarter rests in that voice. The rests follow
  // their bar's "bar 0" event.
  EXPECT_EQ(reader.events,
            (std::vector<std::string>{"bar 0", "rest v-1 1/1 bars 1", "chord v0 1/4 at 0/1",
                                      "bar 0", "rest v0 1/4", "rest v0 1/4", "rest v0 1/4",
                                      "end of staff"}));
}

class RecordingLyrics : public CTMLyricList {
 public:
  // The height stands for the lyric here, since the test gives each one a different height.
  std::vector<int> heights;
  void OutputLyricToFile(const CNiffDescriptionTextLyric& lyric) override {
    heights.push_back(lyric.GetVerticalDisplacement());
  }
};

TEST(LyricList, VersesByHeight) {
  RecordingLyrics list;
  // The heights are added out of order, so numbering by order of arrival would give a different
  // result.
  for (int y : {10, 5, 20}) {
    CNiffDescriptionTextLyric lyric;
    lyric.SetDisplacement(0, y);
    list.AddLyric(lyric);
  }
  std::vector<int> verses;
  for (auto* e = list.GetList().GetFirst(); e; e = e->GetNext()) {
    verses.push_back(e->GetObject()->GetVerseID());
  }
  // The list keeps the order of adding, while the verse numbers count from 0 at the greatest
  // height: 10 is verse 1, 5 is verse 2 and 20 is verse 0.
  EXPECT_EQ(verses, (std::vector<int>{1, 2, 0}));
  list.OutputToFile();
  // Output goes by verse number and not by list order, so height 20 comes first.
  EXPECT_EQ(list.heights, (std::vector<int>{20, 10, 5}));
  list.Delete();
  EXPECT_TRUE(list.IsEmpty());
}

// A lyric at the height of a listed one is numbered before it.
TEST(LyricList, SameHeightGoesFirst) {
  RecordingLyrics list;
  CNiffDescriptionTextLyric a, b;
  a.SetDisplacement(1, 7);
  b.SetDisplacement(2, 7);
  list.AddLyric(a);
  list.AddLyric(b);
  // The first lyric starts as verse 0 and moves to 1 when the second arrives at the same height
  // and takes 0. Their places in the list do not change.
  EXPECT_EQ(list.GetList().GetFirst()->GetObject()->GetVerseID(), 1);
  EXPECT_EQ(list.GetList().GetFirst()->GetNext()->GetObject()->GetVerseID(), 0);
}

}  // namespace
}  // namespace readertest

namespace readertest {
namespace {

// Pads one bar whose music ends at musicEnd and returns the XML written. A voice of -1 means that
// no chord or rest is reported to the timing.
std::string PadToXML(long beats, long beatType, const CBeatCounter& musicEnd, int voice) {
  const testsupport::TempFolder dir("tm-padder");
  // Without a folder the text is empty, so the counts in the calling test come out as 0 and its
  // expectations fail.
  if (!dir.Made()) return "";
  std::string out = dir.Path("pad.xml");
  const std::u16string path = testsupport::ProgramPath(out);
  EXPECT_FALSE(path.empty());
  CXMLWriter writer;
  EXPECT_TRUE(writer.OpenFile(path.c_str()));
  CTMTimingInfo timing;
  timing.SetTimeSig(FileExporting::CTimeSig(beats, beatType));
  timing.OnOutputTimeSlice(musicEnd);
  if (voice >= 0) timing.OnOutputNewChordOrRest(voice, CBeatCounter());
  // The 4 is the number of duration units in a quarter: a quarter rest is written as 4 and a 3/4
  // bar as 12.
  CBarPadderXML padder(writer, 4);
  padder.PadOutBar(timing, CBeatCounter(1, 16));
  // The file must be closed before it is read back, or part of the text may still be unwritten.
  EXPECT_TRUE(writer.CloseFile());
  return testsupport::ReadFileText(out);
}

int Count(const std::string& text, const std::string& part) {
  int n = 0;
  // The search resumes one character after each match, so the loop moves on and ends at npos.
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(BarPadderXML, WritesRestNotes) {
  std::string two = PadToXML(3, 4, CBeatCounter(1, 4), 0);
  EXPECT_EQ(Count(two, "<rest/>"), 2);
  EXPECT_EQ(Count(two, "<duration>4</duration>"), 2);
  // Voice 0 of the score is written as voice 1.
  EXPECT_EQ(Count(two, "<voice>1</voice>"), 2);
  EXPECT_EQ(Count(two, "<type>quarter</type>"), 2);
  std::string whole = PadToXML(3, 4, CBeatCounter(0, 1), -1);
  EXPECT_EQ(Count(whole, "<rest/>"), 1);
  EXPECT_EQ(Count(whole, "<duration>12</duration>"), 1);
  // No voice was reported in this bar, so the rest is written without a voice element.
  EXPECT_EQ(Count(whole, "<voice>"), 0);
  // A whole-bar rest has the type "whole" whatever the bar's length; the duration of 12 carries
  // the real 3/4.
  EXPECT_EQ(Count(whole, "<type>whole</type>"), 1);
}

}  // namespace
}  // namespace readertest
