// The bad-timing rules: bar judging, tuplet scaling, the warning text and
// the counting of one page.
#include <gtest/gtest.h>

#include <vector>

#include "document/ManuscriptStore.h"
#include "document/PageRecord.h"
#include "document/ScoreFile.h"
#include "export/MIDIWriter.h"
#include "rendering/BadTiming.h"
#include "rendering/OutimageHeight.h"
#include "support/score/StreamBuilder.h"

namespace {

TEST(BadTiming, BarsAreJudgedVoiceByVoice) {
  struct Case {
    int totals[4];
    bool tuplet0;
    int length;
    bool good;
  } cases[] = {
      {{768, 0, 0, 0}, false, 1024, false},     // three crotchets in 4/4
      {{1024, 256, 0, 0}, false, 1024, true},   // voice 1 short beside a full voice 0
      {{511, 0, 0, 0}, true, 512, true},        // the triplet bar
      {{1019, 0, 0, 0}, false, 1024, true},     // 5 units off
      {{1016, 0, 0, 0}, false, 1024, false},    // 8 units off
      {{1009, 0, 0, 0}, true, 1024, true},      // 15 units off in a tuplet voice
      {{262144, 0, 0, 0}, false, 1024, false},  // a damaged total is not a full bar
      {{1024, 262144, 0, 0}, false, 1024, false},
  };
  for (const Case& c : cases) {
    const bool tuplet[4] = {c.tuplet0, false, false, false};
    EXPECT_EQ(BarIsGood(c.totals, tuplet, c.length), c.good) << c.totals[0] << " " << c.totals[1];
  }
  EXPECT_EQ(TupletScaled(128, 256, 384), 85);
  EXPECT_EQ(BarLength(4, 5), 1024);
  EXPECT_EQ(BarLength(-1, 0), 1024);
}

TEST(BadTiming, MarksJudgeEmptyVoicesAndDamagedTotals) {
  const bool none[4] = {};
  const int empty[4] = {0, 0, 0, 0};
  EXPECT_TRUE(VoiceIsBad(0, empty, none, 1024, true));    // an empty voice 0 is short
  EXPECT_FALSE(VoiceIsBad(1, empty, none, 1024, true));   // an empty voice 1 is not
  EXPECT_FALSE(VoiceIsBad(0, empty, none, 1024, false));  // unchecked, zero counts full
  const int damaged[4] = {262144, 0, 0, 0};
  EXPECT_FALSE(VoiceIsBad(0, damaged, none, 1024, true));  // shown as full, never as a huge bar
}

// One page of one stave counted: the bars examined and the bad ones.
struct PageCount {
  int examined, bad;
};
PageCount CountPage(const testsupport::ScoreBuilder& s, int page) {
  s.Install();
  int examined = -1, bad = -1;
  bool known = false;
  ShowBTWarning = true;
  EXPECT_TRUE(reportBadTiming(false, &examined, &bad, &known, page));
  EmptyManuscriptStore();
  openScan.nScoreStaves = 0;
  return {examined, bad};
}

TEST(BadTiming, TheWalkTakesTheTimeInForceAndAlignsTheVoices) {
  using testsupport::ChordFields;
  using testsupport::NoteByte;
  auto note = [](int duration, int voice = 0, bool sameTime = false) {
    ChordFields c;
    c.notes = {NoteByte(16)};
    c.duration = duration;
    c.voice = voice;
    c.sameTime = sameTime;
    return c;
  };
  {
    // Page 2 opens in the 2/4 set on page 1: two crotchets fill its bar.
    testsupport::ScoreBuilder s(2);
    s.Slot(1).StavePosition(100, 100).Clef(1).TimeSig(2, 5).Chord(note(6)).Barline(0);
    s.EndSystem().EndPage();
    s.Slot(1).StavePosition(100, 100).Chord(note(5)).Chord(note(5)).Barline(0);
    s.EndSystem().EndPage().EndScore();
    const PageCount c = CountPage(s, 2);
    EXPECT_EQ(c.examined, 1);
    EXPECT_EQ(c.bad, 0);
  }
  {
    // Voice 1 comes in on the last crotchet with a minim: it stands where
    // voice 0 has got to, so it runs a crotchet past the bar.
    testsupport::ScoreBuilder s(2);
    auto& one = s.Slot(1).StavePosition(100, 100).Clef(1).TimeSig(4, 5);
    one.Chord(note(5)).Chord(note(5)).Chord(note(5)).Chord(note(5)).Chord(note(6, 1, true))
        .Barline(0);
    s.EndSystem().EndPage().EndScore();
    const PageCount c = CountPage(s, 1);
    EXPECT_EQ(c.examined, 1);
    EXPECT_EQ(c.bad, 1);
  }
  {
    // A stave-start barline and a start-repeat opening the system are no
    // bar ends; two barlines in a row close one bar.
    testsupport::ScoreBuilder s(2);
    s.Slot(1).StavePosition(100, 100).Barline(9).Barline(2).Clef(1).TimeSig(4, 5).Chord(note(7))
        .Barline(1).Barline(2).Chord(note(7)).Barline(0);
    s.EndSystem().EndPage().EndScore();
    const PageCount c = CountPage(s, 1);
    EXPECT_EQ(c.examined, 2);
    EXPECT_EQ(c.bad, 0);
  }
  {
    // Stave 2 is empty in the first system: it takes the 3/4 of stave 1
    // there, and its next system's bars of three crotchets are full (the
    // bar right after the empty system is not judged).
    ChordFields dotted = note(6);
    dotted.dots = 1;
    testsupport::ScoreBuilder s(3);
    s.Slot(1).StavePosition(100, 100).Clef(1).TimeSig(3, 5).Chord(dotted).Barline(0);
    s.EndSystem();
    s.Slot(1).StavePosition(100, 300).Chord(dotted).Barline(0).Chord(dotted).Barline(0);
    auto& two = s.Slot(2).StavePosition(100, 400).Clef(1);
    for (int bar = 0; bar < 2; ++bar) two.Chord(note(5)).Chord(note(5)).Chord(note(5)).Barline(0);
    s.EndSystem().EndPage().EndScore();
    const PageCount c = CountPage(s, 1);
    EXPECT_EQ(c.examined, 4);
    EXPECT_EQ(c.bad, 0);
  }
}

TEST(BadTiming, WarningListsSixPagesAndThePercentRule) {
  const std::u16string w = BadTimingWarning({7, 3, 1, 2, 6, 5, 4});
  EXPECT_EQ(w.substr(0, 1), u"1");
  EXPECT_EQ(w.find(u"7"), std::u16string::npos);
  EXPECT_NE(w.find(u"6"), std::u16string::npos);
  EXPECT_GT(w.size(), BadTimingWarning({1, 2, 3, 4, 5, 6}).size());  // message 602 follows
  EXPECT_TRUE(ExcessiveBadTiming(10, 3));
  EXPECT_FALSE(ExcessiveBadTiming(10, 2));
  EXPECT_FALSE(ExcessiveBadTiming(0, 0));
}

TEST(BadTiming, SavingTheScoreOrAMIDIFileAsksTheWarningFirst) {
  testsupport::ScoreBuilder s(2);
  s.Slot(1).StavePosition(100, 100).Clef(1).TimeSig(4, 5);
  s.Slot(1).Rest(5).Rest(5).Rest(5).Barline(0);  // three crotchets: bad
  s.EndSystem().EndPage().EndScore();
  s.Install();
  const auto oldDialog = ShowBTWarningModalDlg;
  const auto oldMidi = g_MIDIBadTimingCheck;
  const auto oldScore = g_ScoreDocHooks.reportBadTiming;
  InstallPageDrawing();
  static int asked = 0;
  static bool goOn = false;
  ShowBTWarningModalDlg = [](const char16_t*) {
    ++asked;
    return goOn;
  };
  ShowBTWarning = true;
  for (bool answer : {false, true}) {
    goOn = answer;
    asked = 0;
    EXPECT_EQ(g_ScoreDocHooks.reportBadTiming(), answer);
    EXPECT_EQ(g_MIDIBadTimingCheck(), answer ? 1 : 0);
    EXPECT_EQ(asked, 2);
  }
  ShowBTWarningModalDlg = oldDialog;
  g_MIDIBadTimingCheck = oldMidi;
  g_ScoreDocHooks.reportBadTiming = oldScore;
  EmptyManuscriptStore();
  openScan.nScoreStaves = 0;
}

TEST(BadTiming, OnePageCountsItsBarsAndTheSwitchLeavesCountersAlone) {
  testsupport::ScoreBuilder s(2);
  s.Slot(1).StavePosition(100, 100).Clef(1).TimeSig(4, 5);
  s.Slot(1).Rest(5).Rest(5).Rest(5).Barline(0);          // three crotchets: bad
  s.Slot(1).Rest(5).Rest(5).Rest(5).Rest(5).Barline(0);  // full
  s.Slot(1).Rest(5).Rest(5);                             // no closing barline: not counted
  s.EndSystem().EndPage().EndScore();
  s.Install();
  int examined = -1, bad = -1;
  bool known = false;
  ShowBTWarning = true;
  EXPECT_TRUE(reportBadTiming(false, &examined, &bad, &known, 1));
  EXPECT_EQ(examined, 2);
  EXPECT_EQ(bad, 1);
  EXPECT_TRUE(known);
  ShowBTWarning = false;
  examined = bad = 9;
  EXPECT_TRUE(reportBadTiming(false, &examined, &bad, &known, 1));
  EXPECT_EQ(examined, 9);
  ShowBTWarning = true;
  EmptyManuscriptStore();
  openScan.nScoreStaves = 0;
}

}  // namespace
