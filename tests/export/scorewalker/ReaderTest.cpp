// The score walk as events: golden event sequences of a recording reader
// over small one-stave scores, one case per edge of the walk.
#include <functional>

#include <gtest/gtest.h>

#include "ReaderFixtures.h"
#include "document/ItemStream.h"

namespace readertest {
namespace {

struct WalkCase {
  const char* name;
  std::function<void(StreamBuilder&)> stave;  // slot 1, one system, one page
  std::vector<std::string> events;
  int skip = 0;
};

void PrintTo(const WalkCase& c, std::ostream* os) { *os << c.name; }

class WalkTest : public ::testing::TestWithParam<WalkCase> {};

TEST_P(WalkTest, GivesGoldenEvents) {
  const WalkCase& c = GetParam();
  ScoreBuilder score(2);
  c.stave(score.Slot(1));
  score.EndSystem().EndPage().EndScore();
  Install(score);
  RecordingReader reader;
  reader.Walk(1, c.skip);
  EXPECT_EQ(reader.events, c.events);
  EXPECT_TRUE(reader.IsFinished());
}

const std::vector<std::string> kEnd = {"end of staff", "end of page", "end of score"};

std::vector<std::string> Then(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WalkTest,
    ::testing::Values(
        // A start repeat at the head of the line opens the first bar; in the
        // line it closes one.
        WalkCase{"StartRepeatOpensSystem",
                 [](StreamBuilder& s) {
                   s.StavePosition(10, 20).Clef(1).Barline(2).Chord(Note(7)).Barline(2)
                       .Chord(Note(7)).Barline(0);
                 },
                 Then({"staff at 10,20", "clef 1 2 0", "barline 2", "chord v0 1/1 at 0/1",
                       "bar 2", "chord v0 1/1 at 0/1", "bar 0"},
                      kEnd)},
        // Notes past the bar's length, and the groups and rests after them,
        // are dropped; the next bar reads normally.
        WalkCase{"OverflowDropsToBarEnd",
                 [](StreamBuilder& s) {
                   GroupFields tie;
                   tie.type = 2;
                   tie.length = 1;
                   s.Chord(Note(6)).Chord(Note(6)).Chord(Note(5)).Group(tie).Rest(5)
                       .Barline(0).Chord(Note(7)).Barline(0);
                 },
                 Then({"chord v0 1/2 at 0/1", "chord v0 1/2 at 1/2", "bar 0",
                       "chord v0 1/1 at 0/1", "bar 0"},
                      kEnd)},
        // A line that stops inside a bar is closed and padded first.
        WalkCase{"EndOfStaffMidBar",
                 [](StreamBuilder& s) { s.Chord(Note(5)); },
                 Then({"chord v0 1/4 at 0/1", "bar 0", "rest v0 1/4", "rest v0 1/4",
                       "rest v0 1/4"},
                      kEnd)},
        WalkCase{"SkippedKeyAndTimeItems",
                 [](StreamBuilder& s) {
                   s.KeySig(0, false, true).KeySig(2, true).KeySig(3, false)
                       .TimeSigPlaceholder().TimeSig(3, 5).TimeSig(2, 6, 0x08);
                 },
                 Then({"key 2", "key 10", "time 3/4", "time 2/2 hidden"}, kEnd)},
        WalkCase{"MultiBarRestLabel",
                 [](StreamBuilder& s) { s.MultiRest(4).Barline(0); },
                 Then({"rest v0 1/1 bars 4", "text 4", "bar 0"}, kEnd)},
        // Kinds 2 and 24 reach no hook; 18 and 19 are hairpins.
        WalkCase{"MiscKinds",
                 [](StreamBuilder& s) {
                   testsupport::ChordDiagramFields chord;
                   chord.name = true;
                   chord.root = 1;
                   chord.type = 18;
                   chord.bass = 1;
                   s.Misc(2, {1, 2}).RelativeText(24, 0, 0, u"espr.")
                       .Hairpin(18, 0, 5, 30, 5, 1).Hairpin(19, 0, 5, 30, 5, 1)
                       .RelativeText(0, 1, 2, u"dolce").ChordDiagram(chord);
                 },
                 Then({"text espr.", "hairpin 2", "hairpin 1", "text dolce", "text C#m7"}, kEnd)},
        WalkCase{"ReadScoreOneStepsOverFirstChord",
                 [](StreamBuilder& s) { s.Chord(Note(6)).Chord(Note(6)).Barline(0); },
                 Then({"chord v0 1/2 at 0/1", "bar 0", "rest v0 1/4", "rest v0 1/4"}, kEnd), 1},
        // A tuplet of zero notes or zero length is dropped; a triplet times
        // its notes by 2/3.
        WalkCase{"Tuplets",
                 [](StreamBuilder& s) {
                   GroupFields bad;
                   bad.type = 0;
                   bad.length = 32;
                   bad.byte3 = 0;
                   bad.byte4 = 15;
                   GroupFields triplet = bad;
                   triplet.byte3 = 0x83;
                   s.Group(bad).Group(triplet).Chord(Note(4)).Chord(Note(4)).Chord(Note(4))
                       .Chord(Note(5)).Chord(Note(6)).Barline(0);
                 },
                 Then({"tuplet 3/8 in 1/4", "chord v0 1/8 at 0/1", "chord v0 1/8 at 1/12",
                       "chord v0 1/8 at 1/6", "chord v0 1/4 at 1/4", "chord v0 1/2 at 1/2",
                       "bar 0"},
                      kEnd)},
        // A clef brings voices that stand apart together at the later one.
        WalkCase{"VoicesOutOfStepMeetAtClef",
                 [](StreamBuilder& s) {
                   ChordFields upper = Note(6, 1);
                   upper.sameTime = true;
                   s.Chord(Note(5, 0)).Chord(upper).Clef(7).Chord(Note(5, 0)).Chord(upper)
                       .Barline(0);
                 },
                 Then({"chord v0 1/4 at 0/1", "chord v1 1/2 at 0/1", "clef 2 6 0",
                       "chord v0 1/4 at 1/2", "chord v1 1/2 at 1/2", "bar 0"},
                      kEnd)}),
    [](const ::testing::TestParamInfo<WalkCase>& info) { return std::string(info.param.name); });

// A stream whose end items are missing, or whose last item is cut short,
// ends where its bytes end.
TEST(WalkBounds, StreamWithoutEndItemsEndsCleanly) {
  ScoreBuilder score(2);
  score.Slot(1).Chord(Note(5)).Chord(Note(5)).Raw({0x0C, 0x14});  // a chord cut short
  Install(score);
  RecordingReader reader;
  reader.Walk(1);
  EXPECT_EQ(reader.events, (std::vector<std::string>{"chord v0 1/4 at 0/1", "chord v0 1/4 at 1/4"}));
  EXPECT_TRUE(reader.IsFinished());
  EXPECT_EQ(reader.GetCurrentBlock(), manuscriptArea[1] + 12);
}

TEST(WalkBounds, EmptyStreamAndForeignItemWalkNothing) {
  ScoreBuilder score(2);
  Install(score);
  RecordingReader reader;
  reader.Walk(1);
  EXPECT_TRUE(reader.events.empty());
  const uint8_t elsewhere[] = {kEndOfScore};
  reader.SetFirstBlock(elsewhere, 1);
  reader.ReadScore(0);
  EXPECT_TRUE(reader.events.empty());
}

TEST(WalkBounds, StaveIndexOutOfRangeIsAnExportError) {
  ScoreBuilder score(2);
  score.EndSystem().EndPage().EndScore();
  Install(score);
  for (int stave : {-1, 2, 15, 99}) {
    CTMReader reader;
    EXPECT_THROW(reader.SetFirstBlock(manuscriptArea[0], stave), CNiffWriterError) << stave;
  }
}

// A misc block too short for its fields is passed over.
TEST(WalkBounds, ShortMiscBlocksAreSkipped) {
  ScoreBuilder score(2);
  score.Slot(1).Misc(kMiscStavePosition, {1}).Misc(kMiscCrescendo, {0, 0, 0}).Misc(kMiscStaffText, {})
      .Misc(kMiscChordDiagram, {0, 0, 3});
  score.EndSystem().EndPage().EndScore();
  Install(score);
  RecordingReader reader;
  reader.Walk(1);
  EXPECT_EQ(reader.events, kEnd);
}

// The walk's tuplet ratio applies to the voice the tuplet is on only.
TEST(WalkTiming, TupletOnOneVoiceLeavesOthers) {
  ScoreBuilder score(2);
  GroupFields triplet;
  triplet.type = 0;
  triplet.length = 64;
  triplet.voice = 1;
  triplet.byte3 = 3;
  triplet.byte4 = 31;
  ChordFields lower = Note(6, 0);
  score.Slot(1).Group(triplet).Chord(Note(5, 1)).Chord(lower);
  score.EndSystem().EndPage().EndScore();
  Install(score);
  RecordingReader reader;
  reader.stopAtEndOfStaff = true;
  reader.Walk(1);
  ASSERT_GE(reader.events.size(), 3u);
  EXPECT_EQ(reader.events[0], "tuplet 3/4 in 1/2");
  EXPECT_EQ(reader.events[1], "chord v1 1/4 at 0/1");
  // Voice 0 is not held back by the shortened voice-1 note.
  EXPECT_EQ(reader.events[2], "chord v0 1/2 at 0/1");
}

}  // namespace
}  // namespace readertest
