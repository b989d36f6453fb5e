// Rhythm correction of bars built through the item codec, and the
// judgements of the changes it tries.
#include "reading/rhythm/Rhythm.h"

#include <gtest/gtest.h>

#include <memory>

#include "support/score/StreamBuilder.h"

namespace {

using testsupport::ChordFields;
using testsupport::GroupFields;
using testsupport::NoteByte;
using testsupport::RestFields;
using testsupport::StreamBuilder;

// Builds short bars as item streams, runs the rhythm correction on them and compares the resulting
// bytes with a bar built as it should read. The proposal tests go one level lower: they read a
// stream into a slot table and ask a single judgement whether a change fits at a slot and at what
// cost. Those judgements get no time signature as an argument, so tests that depend on one set the
// globals Gtsigtop and Gtsigbot first. In the table a quarter, code 5, lasts 256, and one code up
// or down doubles or halves that.
ChordFields Note(int duration, int dots = 0, int pos = 16, bool stemDown = false) {
  ChordFields c;
  c.notes = {NoteByte(pos)};
  c.duration = duration;
  c.dots = dots;
  c.stemDown = stemDown;
  return c;
}

ChordFields Beamed(int duration, bool start) {
  ChordFields c = Note(duration);
  c.beamed = true;
  c.beamStart = start;
  return c;
}

// Length 32 is in steps of 8 table units, so the group sounds 32 * 8 = 256, a quarter. byte4 holds
// the unit less one: 15 stands for 16, an eighth of 16 * 8 = 128.
GroupFields Triplet() {
  GroupFields g;
  g.type = kGroupTuplet;
  g.length = 32;
  g.byte3 = 3;
  g.byte4 = 15;
  return g;
}

// Works on a copy, so the builder can still supply the unchanged bytes for comparison. The
// returned end must match the vector's size, because the bar starts at 0 and fills the whole
// stream.
std::vector<uint8_t> Correct(const StreamBuilder& s, int beats, int code) {
  std::vector<uint8_t> bytes = s.Bytes();
  const int32_t end = rhythm::correctRhythm(bytes, 0, s.Size(), 5, -1, nullptr, beats, code, 1, false, 1 << 20);
  EXPECT_EQ(end, int32_t(bytes.size()));
  return bytes;
}

struct Table {
  std::unique_ptr<rhythm::SlotTable> t = std::make_unique<rhythm::SlotTable>();
};

Table Read(const StreamBuilder& s) {
  Table t;
  rhythm::makeEasyMusic(s.Bytes().data(), 0, s.Size(), 5, -1, nullptr, *t.t);
  return t;
}

// The bar measures 256 + 384 + 256 + 256 = 1152 against 1024 for 4/4, and the excess of 128 is
// just what the dot adds.
TEST(RhythmCorrection, DottedQuarterInFourFourLosesItsDot) {
  StreamBuilder in, want;
  in.Chord(Note(5)).Chord(Note(5, 1)).Chord(Note(5)).Chord(Note(5));
  want.Chord(Note(5)).Chord(Note(5)).Chord(Note(5)).Chord(Note(5));
  EXPECT_EQ(Correct(in, 4, 5), want.Bytes());
  // With no time signature met the bar is not searched.
  EXPECT_EQ(Correct(in, -1, -1), in.Bytes());
}

// As read the bar lasts 256 + 3 * 128 = 640, but 2/4 holds 512. Three eighths in the time of two
// take 256, which fills it.
TEST(RhythmCorrection, ThreeBeamedEighthsInTwoFourBecomeATriplet) {
  StreamBuilder in, want;
  in.Chord(Note(5)).Chord(Beamed(4, true)).Chord(Beamed(4, false)).Chord(Beamed(4, false));
  want.Chord(Note(5)).Group(Triplet()).Chord(Beamed(4, true)).Chord(Beamed(4, false)).Chord(Beamed(4, false));
  EXPECT_EQ(Correct(in, 2, 5), want.Bytes());
}

TEST(RhythmCorrection, FingeringDigitReadAsTheTupletNumberIsDropped) {
  StreamBuilder in, want;
  in.Chord(Note(5)).Chord(Beamed(4, true)).Fingering({3}).Chord(Beamed(4, false)).Chord(Beamed(4, false));
  want.Chord(Note(5)).Group(Triplet()).Chord(Beamed(4, true)).Chord(Beamed(4, false)).Chord(Beamed(4, false));
  EXPECT_EQ(Correct(in, 2, 5), want.Bytes());
  Table t = Read(in);
  // The direct call below is judged under the same 2/4 that Correct was given as arguments.
  rhythm::Gtsigtop = 2;
  rhythm::Gtsigbot = 5;
  int cost, n, unit, length, end;
  ASSERT_TRUE(rhythm::canFitTuplet(*t.t, 1, 0, &cost, &n, &unit, &length, &end, false));
  // The digit 3 makes the triplet cheaper than the cost of 1 that TupletFits expects for the same
  // notes without a digit.
  EXPECT_EQ(cost, -1);
  EXPECT_EQ(t.t->ev[2][0].fingeringFlags, 3);  // no commit: still written
}

// Five quarters make 1280 in a bar of 1024. The third is the one with its stem down among stems
// up, so it is the one to go.
TEST(RhythmCorrection, StrayChordOfTheOtherStemSideIsRemoved) {
  StreamBuilder in, want;
  in.Chord(Note(5)).Chord(Note(5)).Chord(Note(5, 0, 10, true)).Chord(Note(5)).Chord(Note(5));
  want.Chord(Note(5)).Chord(Note(5)).Chord(Note(5)).Chord(Note(5));
  EXPECT_EQ(Correct(in, 4, 5), want.Bytes());
}

// 256 + 512 = 768 falls short of 1024, and a bar that no change completes must come back byte for
// byte.
TEST(RhythmCorrection, BarStillShortIsWrittenAsRead) {
  StreamBuilder in;
  in.Chord(Note(5)).Chord(Note(6));
  EXPECT_EQ(Correct(in, 4, 5), in.Bytes());
}

// Two beam starts in a row cannot both stand, so the second becomes a continuation. This repair
// must work even when the bar length is unknown.
TEST(RhythmCorrection, BrokenBeamIsJoinedWithoutATimeSignature) {
  StreamBuilder in, want;
  in.Chord(Beamed(4, true)).Chord(Beamed(4, true));
  want.Chord(Beamed(4, true)).Chord(Beamed(4, false));
  EXPECT_EQ(Correct(in, -1, -1), want.Bytes());
}

TEST(RhythmProposals, AllowedTimeSignatures) {
  struct Case { int top, bot; bool allowed; } cases[] = {
      {2, 5, true}, {3, 5, true}, {4, 5, true}, {2, 6, true}, {4, 6, true},
      {3, 4, false}, {6, 4, false}, {5, 5, false}, {-1, -1, false}};
  for (const Case& c : cases) {
    rhythm::Gtsigtop = c.top;
    rhythm::Gtsigbot = c.bot;
    EXPECT_EQ(rhythm::allowedTsig(), c.allowed) << c.top << "/" << c.bot;
  }
}

TEST(RhythmProposals, TupletFits) {
  int cost = 0, n = 0, unit = 0, length = 0, end = 0;
  {
    StreamBuilder s;
    s.Chord(Beamed(4, true)).Chord(Beamed(4, false)).Chord(Beamed(4, false));
    Table t = Read(s);
    ASSERT_TRUE(rhythm::canFitTuplet(*t.t, 0, 0, &cost, &n, &unit, &length, &end, true));
    EXPECT_EQ(n, 3);
    // The unit is 16 and three of them make 48, sounding in a length of 32. The end is the last
    // slot of the tuplet, not one past it.
    EXPECT_EQ(unit, 16);
    EXPECT_EQ(length, 32);
    EXPECT_EQ(cost, 1);
    EXPECT_EQ(end, 2);
  }
  {
    StreamBuilder s;  // an unbeamed quarter cannot follow a beamed chord
    s.Chord(Beamed(4, true)).Chord(Note(5)).Chord(Beamed(4, false));
    Table t = Read(s);
    EXPECT_FALSE(rhythm::canFitTuplet(*t.t, 0, 0, &cost, &n, &unit, &length, &end, true));
  }
  {
    StreamBuilder s;  // two eighths and a rest
    s.Chord(Beamed(4, true)).Chord(Beamed(4, false)).Rest(4);
    Table t = Read(s);
    ASSERT_TRUE(rhythm::canFitTuplet(*t.t, 0, 0, &cost, &n, &unit, &length, &end, true));
    EXPECT_EQ(n, 3);
  }
  {
    StreamBuilder s;  // inside a tuplet already
    s.Group(Triplet()).Chord(Beamed(4, true)).Chord(Beamed(4, false)).Chord(Beamed(4, false));
    Table t = Read(s);
    // Marks slots 0 to 2 as one tuplet by hand, so a start at slot 1 lies within it and is
    // refused.
    t.t->ev[0][0].tuplet.tupletEndSlot = 2;
    EXPECT_FALSE(rhythm::canFitTuplet(*t.t, 1, 0, &cost, &n, &unit, &length, &end, true));
  }
}

TEST(RhythmProposals, BeamValues) {
  int code = 0, cost = 0;
  {
    StreamBuilder s;
    // An eighth without a beam is suspect; the value proposed for it is code 5, a quarter.
    s.Chord(Note(4));
    Table t = Read(s);
    ASSERT_TRUE(rhythm::oddBeam(*t.t, 0, 0, &code, &cost));
    EXPECT_EQ(code, 5);
    EXPECT_EQ(cost, 4);
  }
  {
    StreamBuilder s;
    s.Chord(Beamed(3, true)).Chord(Beamed(3, false)).Chord(Beamed(3, false)).Chord(Beamed(4, false));
    Table t = Read(s);
    // Three sixteenths and an eighth under one beam last 3 * 64 + 128 = 320. Reading the last as
    // code 3 gives 256, a full quarter, while slot 1 already agrees with its neighbours and gets
    // no proposal.
    ASSERT_TRUE(rhythm::oddBeam(*t.t, 3, 0, &code, &cost));
    EXPECT_EQ(code, 3);
    EXPECT_EQ(cost, 2);
    EXPECT_FALSE(rhythm::oddBeam(*t.t, 1, 0, &code, &cost));
  }
}

TEST(RhythmProposals, SolitaryNoteNeedsMoreThanThreeSlots) {
  StreamBuilder s;
  s.Chord(Note(5)).Chord(Note(5, 0, 10, true)).Chord(Note(5));
  Table t = Read(s);
  int cost = 0;
  EXPECT_FALSE(rhythm::solitaryNote(*t.t, 1, 0, &cost));
  StreamBuilder four;
  four.Chord(Note(5)).Chord(Note(5, 0, 10, true)).Chord(Note(5)).Chord(Note(5));
  Table t4 = Read(four);
  EXPECT_TRUE(rhythm::solitaryNote(*t4.t, 1, 0, &cost));
  EXPECT_FALSE(rhythm::solitaryNote(*t4.t, 0, 0, &cost));
}

TEST(RhythmProposals, DottedPartners) {
  rhythm::Gtsigtop = 4;
  rhythm::Gtsigbot = 5;
  int cost = 0, code = 0;
  StreamBuilder s;  // a quarter followed by an eighth: the quarter lacks a dot
  s.Chord(Note(5)).Chord(Note(4));
  Table t = Read(s);
  ASSERT_TRUE(rhythm::dotandaThirdA(*t.t, 0, 0, &cost));
  EXPECT_EQ(cost, 2);
  // In 6/8 a quarter followed by an eighth is an ordinary group of 384, so no dot is missing.
  rhythm::Gtsigtop = 6;
  rhythm::Gtsigbot = 4;
  EXPECT_FALSE(rhythm::dotandaThirdA(*t.t, 0, 0, &cost));
  rhythm::Gtsigtop = 4;
  rhythm::Gtsigbot = 5;
  StreamBuilder b;  // a dotted eighth, then a note read as a quarter
  b.Chord(Note(4, 1)).Chord(Note(5));
  Table tb = Read(b);
  ASSERT_TRUE(rhythm::dotandaThirdB(*tb.t, 1, 0, &cost, &code));
  EXPECT_EQ(code, 4);
}

}  // namespace

namespace {

// Two voices in 4/4: quarters with stems up over a stem-down half pair,
// one of the quarters read with a dot.
TEST(RhythmCorrection, TwoVoiceBarLosesTheStrayDot) {
  // Slots 0 and 2 hold a quarter and a half together, slots 1 and 3 a quarter alone, so the dotted
  // chord is the event ev[1][0] checked below. No voice is set here, yet after correction voices 0
  // and 1 must each measure 1024.
  auto build = [](int dots) {
    StreamBuilder s;
    ChordFields low = Note(6, 0, 10, true);
    low.sameTime = true;
    s.Chord(Note(5, 0, 18)).Chord(low).Chord(Note(5, dots, 18)).Chord(Note(5, 0, 18)).Chord(low).Chord(Note(5, 0, 18));
    return s;
  };
  StreamBuilder in = build(1);
  std::vector<uint8_t> bytes = Correct(in, 4, 5);
  Table t;
  rhythm::makeEasyMusic(bytes.data(), 0, int32_t(bytes.size()), 5, -1, nullptr, *t.t);
  int V[4];
  rhythm::barTiming(*t.t, V, nullptr);
  EXPECT_EQ(V[0], 1024);
  EXPECT_EQ(V[1], 1024);
  EXPECT_EQ(t.t->ev[1][0].dots, 0);
}

}  // namespace
