// The clock of a score walk: time slices, voices catching up, bar lists.
#include <gtest/gtest.h>

#include <deque>

#include "document/NiffWriterError.h"
#include "export/TimingInfo.h"

using FileExporting::CTimeSig;

// Drives the clock with the calls of a score walk and reads back its positions, which are exact
// fractions of a whole note. Outputting a chord or rest records its duration for a voice, and
// AdvancePosition then moves that voice. Ending a bar moves the absolute position on and starts
// the next bar. A last time slice of -1/1 means that none has been output yet.
TEST(TimingInfo, AfterReset) {
  CTMTimingInfo t;
  t.OnOutputNewChordOrRest(0, CBeatCounter(1, 4));
  t.AdvancePosition(0, false);
  t.OnEndOfBar();
  t.Reset();
  EXPECT_EQ(t.GetLastTimeSlice(), CBeatCounter(-1, 1));
  EXPECT_EQ(t.GetCurrentBar(), 1);
  EXPECT_EQ(t.GetLastVoiceOutput(), -1);
  EXPECT_EQ(t.GetPosAbsolute(), CBeatCounter());
  for (int v = 0; v < 4; ++v) EXPECT_EQ(t.GetCurrentPosition(v), CBeatCounter());
  EXPECT_FALSE(t.IsMidBar(true));
}

TEST(TimingInfo, NoteFitsUpToTheBarLine) {
  struct Case {
    CBeatCounter duration;
    bool fits;
  } cases[] = {
      {CBeatCounter(1, 4), true},  // 1/2 + 1/4 ends on the bar line
      {CBeatCounter(1, 2), false},
      {CBeatCounter(3, 16), true},
  };
  for (const Case& c : cases) {
    CTMTimingInfo t;
    // The bar is 3/4 long and the slice is at 1/2: adding 3/16 gives 11/16, which fits, while
    // adding 1/2 gives 1, which does not.
    t.SetTimeSig(CTimeSig(3, 4));
    t.OnOutputTimeSlice(CBeatCounter(1, 2));
    EXPECT_EQ(t.CanOutputNoteOrRest(c.duration), c.fits) << c.duration.GetNumerator();
  }
}

TEST(TimingInfo, VoicesCatchUp) {
  CTMTimingInfo t;
  t.OnOutputTimeSlice(CBeatCounter());
  t.OnOutputNewChordOrRest(0, CBeatCounter(1, 2));
  t.OnOutputNewChordOrRest(1, CBeatCounter(1, 4));
  // -1 advances all voices, and true then brings the laggards up to the furthest, including voice
  // 3, which has output nothing.
  t.AdvancePosition(-1, true);
  EXPECT_EQ(t.GetPosRelative(0), CBeatCounter(1, 2));
  EXPECT_EQ(t.GetPosRelative(1), CBeatCounter(1, 2));
  EXPECT_EQ(t.GetPosRelative(3), CBeatCounter(1, 2));

  CTMTimingInfo one;
  one.OnOutputNewChordOrRest(2, CBeatCounter(1, 8));
  // Without synchronising, only the given voice moves.
  one.AdvancePosition(2, false);
  EXPECT_EQ(one.GetPosRelative(2), CBeatCounter(1, 8));
  EXPECT_EQ(one.GetPosRelative(0), CBeatCounter());
  EXPECT_EQ(one.GetPosRelative(1), CBeatCounter());
}

// A chord keeps its longest note; a voice ahead of the given one does not
// pull the others forward.
TEST(TimingInfo, LongestNoteAndSynchroniseWithAVoice) {
  CTMTimingInfo t;
  t.OnOutputNewChordOrRest(0, CBeatCounter(1, 4));
  t.OnOutputNewChordOrRest(0, CBeatCounter(1, 2));
  t.OnOutputNewChordOrRest(0, CBeatCounter(1, 8));
  EXPECT_EQ(t.GetLastNoteLogicalDuration(), CBeatCounter(1, 2));
  EXPECT_EQ(t.GetCurrentPosition(), CBeatCounter(1, 2));
  t.AdvancePosition(0, false);  // voice 0 at 1/2
  t.OnOutputNewChordOrRest(1, CBeatCounter(1, 4));
  t.AdvancePosition(1, false);  // voice 1 at 1/4
  // Voice 0 is not pulled back to 1/4; voice 1 goes forward to 1/2 instead.
  t.SynchroniseParts(1);        // voice 0 is ahead of voice 1
  EXPECT_EQ(t.GetPosRelative(1), CBeatCounter(1, 2));  // voice 0 always counts
  t.AlignVoiceWithLastTimeSlice(2);
  EXPECT_EQ(t.GetPosRelative(2), CBeatCounter(-1, 1));  // no slice since SetPos
}

TEST(TimingInfo, BarListGivesSignaturesAndBarStarts) {
  // The 0/1 entry means no change, so bar 2 keeps 3/4. Starts add up the bar lengths: 3/4, then
  // 3/4 + 3/4 = 3/2, then 3/2 + 2/4 = 2. Bar 4 is past the list and keeps the last signature.
  std::deque<CBarInfo> bars = {CBarInfo(CTimeSig(3, 4)), CBarInfo(CTimeSig(0, 1)),
                               CBarInfo(CTimeSig(2, 4))};
  CTMTimingInfo t;
  t.StartNewStaff(bars);
  struct Bar {
    CBeatCounter start;
    CTimeSig sig;
  } expected[] = {
      {CBeatCounter(0, 1), CTimeSig(3, 4)},
      {CBeatCounter(3, 4), CTimeSig(3, 4)},
      {CBeatCounter(3, 2), CTimeSig(2, 4)},
      {CBeatCounter(2, 1), CTimeSig(2, 4)},
  };
  int bar = 1;
  for (const Bar& b : expected) {
    SCOPED_TRACE(bar);
    EXPECT_EQ(t.GetCurrentBar(), bar);
    EXPECT_EQ(t.GetPosAbsolute(), b.start);
    EXPECT_TRUE(t.GetTimeSig() == b.sig);
    t.OnEndOfBar();
    ++bar;
  }
}

TEST(TimingInfo, TimeSlicesAtBarStart) {
  CTMTimingInfo t;
  t.SetPos(CBeatCounter(3, 4));
  EXPECT_EQ(t.GetLastTimeSlice(), CBeatCounter(-1, 1));  // the first chord opens a slice
  t.OnEndOfBar();
  EXPECT_EQ(t.GetLastTimeSlice(), CBeatCounter());  // the bar's start counts as output
  EXPECT_FALSE(t.IsMidBar(true));                  // no voice has moved
  // This chord is output but voice 1 is not advanced, so the two arguments of IsMidBar give
  // different answers.
  t.OnOutputNewChordOrRest(1, CBeatCounter(1, 4));
  EXPECT_TRUE(t.IsMidBar(true));
  EXPECT_FALSE(t.IsMidBar(false));
}

TEST(TimingInfo, RefusesVoicesOutsideTheFour) {
  CTMTimingInfo t;
  // -1 is left out because AdvancePosition takes it as all voices; -2 and 4 are the nearest values
  // outside the range.
  for (int voice : {-2, 4, 99}) {
    EXPECT_THROW(t.OnOutputNewChordOrRest(voice, CBeatCounter(1, 4)), CNiffWriterError);
    EXPECT_THROW(t.GetPosRelative(voice), CNiffWriterError);
    EXPECT_THROW(t.AdvancePosition(voice, false), CNiffWriterError);
  }
}
