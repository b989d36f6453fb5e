// The bar time-slot table: stream to table and back, voice lengths, and the
// time signature in force.
#include "reading/rhythm/TimeSlots.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "document/ManuscriptStore.h"
#include "document/PageRecord.h"
#include "support/score/StreamBuilder.h"

namespace {

using testsupport::ChordFields;
using testsupport::GroupFields;
using testsupport::NoteByte;
using testsupport::StreamBuilder;

// Checks the table that holds a bar as time slots of simultaneous events, from reading a stream to
// writing it back. Streams are built item by item, read into a table, sometimes changed there, and
// written back over a copy of the bytes, with page rectangles kept in step where a scan is given.
// Voice lengths are tested on small bars and then on random ones against a plain second
// implementation. The time signature lookup is tested apart from this, on an installed score of
// several staves and systems.
ChordFields Note(int duration, int pos = 16, int dots = 0, int voice = 0) {
  ChordFields c;
  c.notes = {NoteByte(pos)};
  c.duration = duration;
  c.dots = dots;
  c.voice = voice;
  return c;
}

ChordFields Beamed(int duration, bool start, int pos = 16) {
  ChordFields c = Note(duration, pos);
  c.beamed = true;
  c.beamStart = start;
  return c;
}

GroupFields Tuplet(int length, int n, int unit) {
  GroupFields g;
  g.type = kGroupTuplet;
  g.length = length;
  g.byte3 = uint8_t(n);
  g.byte4 = uint8_t(unit);
  return g;
}

// Owns the slot table on the heap, so that Read can return it by moving a pointer; the operators
// let tests use it like the table itself.
struct Table {
  std::unique_ptr<rhythm::SlotTable> t = std::make_unique<rhythm::SlotTable>();
  rhythm::SlotTable& operator*() { return *t; }
  rhythm::SlotTable* operator->() { return t.get(); }
};

// The flag stored in whole tells whether the stretch was read completely; it is false once the
// table is full.
Table Read(const StreamBuilder& s, bool* whole = nullptr) {
  Table t;
  const bool w = rhythm::makeEasyMusic(s.Bytes().data(), 0, s.Size(), s.Version(), -1, nullptr, *t);
  if (whole) *whole = w;
  return t;
}

// A dot adds half of what was added before: code 6 with two dots is 512 + 256 + 128 = 896, and
// code 4 with three is 128 + 64 + 32 + 16 = 240. Code 15 stays at 1 whatever its dots.
TEST(TimeSlots, DurationsOfCodesAndDots) {
  struct Case { int code, dots, length; } cases[] = {
      {5, 1, 384}, {6, 2, 896}, {15, 0, 1}, {15, 3, 1}, {0, 0, 8}, {7, 0, 1024}, {8, 0, 2048}, {4, 3, 240}};
  for (const Case& c : cases) EXPECT_EQ(rhythm::calcDuration(c.code, c.dots), c.length) << c.code;
  StreamBuilder s;
  s.MultiRest(4);
  Table t = Read(s);
  ASSERT_EQ(t->slots, 1);
  // A multi-bar rest keeps its code but has no duration, so it adds nothing to a voice length.
  EXPECT_EQ(t->ev[0][0].duration, 0);
  EXPECT_EQ(t->ev[0][0].durCode, 8);
}

// The length passed in is the sum of the written values, the result what they sound. Three notes
// of 16 make 48 and sound as two, 32; two notes of 16 sound as three, 48; nine notes of 8 make 72
// and sound as eight, 64.
TEST(TimeSlots, TupletDurationOfNotesAndLength) {
  struct Case { int n, length, result; } cases[] = {
      {3, 48, 32}, {2, 32, 48}, {5, 80, 64}, {6, 96, 64}, {7, 112, 64}, {9, 72, 64}, {10, 80, 64}};
  for (const Case& c : cases) EXPECT_EQ(rhythm::TupletDuration(c.n, c.length), c.result) << c.n;
}

TEST(TimeSlots, SameTimeEventsShareASlotUpToFour) {
  StreamBuilder s;
  s.Chord(Note(5));
  for (int k = 0; k < 4; ++k) {
    ChordFields c = Note(5, 10 + k, 0, k % 4);
    c.sameTime = true;
    s.Chord(c);
  }
  Table t = Read(s);
  ASSERT_EQ(t->slots, 2);
  EXPECT_EQ(t->count[0], 4);
  EXPECT_EQ(t->count[1], 1);  // the fifth sounds later
  // The last chord was built at position 10 + 3, which shows that the overflowing event moved on
  // and none of the first four did.
  EXPECT_EQ(t->ev[1][0].lowPos, 13);
}

TEST(TimeSlots, ChordFieldsReachTheEvent) {
  StreamBuilder s;
  ChordFields c = Beamed(4, false);
  c.notes = {NoteByte(12), NoteByte(19)};
  c.stemDown = true;
  c.crossStave = 1;  // forced stem clear
  c.small = true;
  s.Fingering({3, 1}).Chord(c);
  Table t = Read(s);
  const rhythm::noterestid& e = t->ev[0][0];
  // Compared as a whole, so a flag set by mistake fails too. kContinuation comes from a beamed
  // chord that does not start its beam.
  EXPECT_EQ(e.flags, rhythm::kChord | rhythm::kStemmed | rhythm::kSmall | rhythm::kStemAsWritten |
                         rhythm::kContinuation | rhythm::kBeamed);
  EXPECT_EQ(e.stemForce, -1);
  EXPECT_EQ(e.lowPos, 12);
  EXPECT_EQ(e.highPos, 19);
  EXPECT_EQ(e.fingeringFlags, 3);
  // The digits are packed in four bits each, the first in the low half: 3 and 1 give 0x13.
  EXPECT_EQ(e.fingering[0], 0x13);
  EXPECT_TRUE(e.flags2 & rhythm::kAttached);
}

TEST(TimeSlots, TripletCountsItsSoundingLengthOnce) {
  StreamBuilder s;
  s.Group(Tuplet(32, 3, 15)).Chord(Beamed(4, true)).Chord(Beamed(4, false)).Chord(Beamed(4, false));
  Table t = Read(s);
  ASSERT_EQ(t->slots, 3);
  EXPECT_EQ(t->ev[0][0].tuplet.tupletCount, 3);
  EXPECT_EQ(t->ev[1][0].tuplet.tupletCount, 0);
  EXPECT_EQ(t->ev[1][0].tuplet.tupletUnit, 15);  // the other values carry on
  int lengths[4], largest = 0;
  EXPECT_FALSE(rhythm::barTiming(*t, lengths, &largest));
  // The group brings 32 * 8 = 256 at its first note. Its three eighths, 384 as written, must not
  // be added on top.
  EXPECT_EQ(lengths[0], 256);
  EXPECT_EQ(largest, 3);
}

TEST(TimeSlots, VoiceLengthMeasures) {
  StreamBuilder s;  // 3/4: voice 0 three quarters, voice 1 a half
  s.Chord(Note(5));
  ChordFields low = Note(6, 10, 0, 1);
  low.sameTime = true;
  s.Chord(low).Chord(Note(5)).Chord(Note(5));
  Table t = Read(s);
  int lengths[4];
  rhythm::barTiming(*t, lengths, nullptr);
  EXPECT_EQ(lengths[0], 768);
  EXPECT_EQ(lengths[1], 512);
  // The voices differ, 768 against 512, so there is no common length and the answer is -1. Once
  // the short voice is filled up the same call gives 768, and a bar with no lengths at all gives
  // 0.
  EXPECT_EQ(rhythm::equalVoiceTiming(lengths, -1), -1);
  // Voices 2 and 3 are empty and do not count as missing a whole bar; the 256 is voice 1's
  // shortfall alone.
  EXPECT_EQ(rhythm::differenceInVoiceTiming(lengths, 768), 256);
  EXPECT_EQ(rhythm::maxVoiceTimingDifference(lengths, 768), 256);
  EXPECT_EQ(rhythm::sumOfVoiceTiming(lengths), 1280);
  rhythm::equaliseMissingRests(lengths, 768);
  EXPECT_EQ(lengths[1], 768);
  EXPECT_EQ(rhythm::equalVoiceTiming(lengths, 768), 768);
  const int none[4] = {0, 0, 0, 0};
  EXPECT_EQ(rhythm::equalVoiceTiming(none, -1), 0);
}

// The voice lengths of a bar measured plainly, slot by slot looking back at
// the slots before, as the optimised measure must give them.
bool PlainTiming(const rhythm::SlotTable& t, int lengths[4], int* largest) {
  // A budget of -1 means the voice is outside a tuplet. Above zero it is the written duration
  // still to come from the tuplet's notes.
  int count[4] = {0, 0, 0, 0}, budget[4] = {-1, -1, -1, -1};
  std::fill(lengths, lengths + 4, 0);
  bool whole = false;
  // Finds the first event of voice v in slot s that is not a grace note, chord or rest alike, or
  // null.
  auto nonGrace = [&](int s, int v) -> const rhythm::noterestid* {
    for (int c = 0; c < t.count[s]; ++c)
      if (t.ev[s][c].voice == v && !(t.ev[s][c].flags & rhythm::kGrace)) return &t.ev[s][c];
    return nullptr;
  };
  for (int s = 0; s < t.slots; ++s) {
    int a = 0;
    bool present[4] = {false, false, false, false};
    for (int c = 0; c < t.count[s]; ++c) {
      const rhythm::noterestid& e = t.ev[s][c];
      // Rests, grace notes and voices outside 0 to 3 have no say in where the slot starts.
      if (!(e.flags & rhythm::kChord) || (e.flags & rhythm::kGrace) || e.voice < 0 || e.voice >= 4) continue;
      present[e.voice] = true;
      // A voice that also sounded in the slot before carries straight on, so its length so far is
      // a reliable start for this slot.
      bool align = s > 0 && nonGrace(s - 1, e.voice);
      // Otherwise the voice may have held a longer note over the slot between. With a half in
      // voice 1 above a quarter in voice 0 two slots back, voice 1 enters now at 512, so its
      // length counts as a start too.
      const rhythm::noterestid* p = !align && s >= 2 ? nonGrace(s - 2, e.voice) : nullptr;
      for (int k = 0; p && k < t.count[s - 2]; ++k) {
        const rhythm::noterestid& o = t.ev[s - 2][k];
        if (!(o.flags & rhythm::kGrace) && o.voice >= 0 && o.voice < 4 && o.voice != e.voice &&
            o.duration < p->duration)
          align = true;
      }
      if (align) a = std::max(a, lengths[e.voice]);
    }
    // With no voice to align to, the slot starts after the longest voice so far; in the first slot
    // that is 0.
    if (a == 0) a = *std::max_element(lengths, lengths + 4);
    // Voices entering late are moved up to the slot's start and never back. This must be finished
    // before durations are added, or events of this slot would shift its own start.
    for (int v = 0; v < 4; ++v)
      if (present[v]) lengths[v] = std::max(lengths[v], a);
    for (int c = 0; c < t.count[s]; ++c) {
      const rhythm::noterestid& e = t.ev[s][c];
      if (e.voice < 0 || e.voice >= 4) continue;
      // Grace notes and rests are counted as events, though a grace note adds no length.
      ++count[e.voice];
      if (e.flags & rhythm::kGrace) continue;
      int& b = budget[e.voice];
      if (e.tuplet.tupletCount) {
        // The full sounding length is added at the first note and the budget then absorbs the
        // written values. For three units of 15 and length 32, the voice gains 256 and the budget
        // is 16 * 8 * 3 = 384, used up by three eighths.
        b = (e.tuplet.tupletUnit + 1) * 8 * e.tuplet.tupletCount;
        lengths[e.voice] += int(e.tuplet.tupletLength) * 8;
      }
      // Inside a tuplet an event adds nothing. If its duration overshoots the budget, that turns
      // negative, so the next event counts in full again.
      if (b < 0) lengths[e.voice] += e.duration;
      else if (b > 0 && (b -= e.duration) == 0) b = -1;
      whole = whole || e.duration >= 1024;
    }
  }
  *largest = *std::max_element(count, count + 4);
  return whole;
}

// Random bars (voices 0-3, removed and out of range; grace notes, rests,
// tuplets): the measure, and a timing kept after the first k slots carried
// on over the bar with its later slots changed, measure as the plain walk.
TEST(TimeSlots, TimingKeptBeforeAChangeMeasuresAsThePlainWalk) {
  // A fixed seed gives the same bars on each run, so a failing trial number can be repeated.
  std::mt19937 random(7);
  auto pick = [&](int n) { return int(random() % unsigned(n)); };
  auto event = [&](rhythm::noterestid& e) {
    e = rhythm::noterestid();
    e.voice = int16_t(pick(6));  // 4 removed, 5 out of range
    e.durCode = int16_t(pick(9));
    e.dots = int16_t(pick(3) == 0);
    e.duration = rhythm::calcDuration(e.durCode, e.dots);
    e.flags = uint8_t(pick(5) ? rhythm::kChord : 0);
    if (pick(8) == 0) e.flags |= rhythm::kGrace;
    if (pick(6) == 0) {
      // Counts of 3 to 5, units of 7, 15, 23 or 31 and lengths of 16 to 96 are drawn without
      // regard to the notes that follow, so budgets also run over or stay open at the end of the
      // bar.
      e.tuplet.tupletCount = uint8_t(3 + pick(3));
      e.tuplet.tupletUnit = uint8_t(8 * (1 + pick(4)) - 1);
      e.tuplet.tupletLength = uint32_t(16 + 16 * pick(6));
    }
  };
  for (int trial = 0; trial < 500; ++trial) {
    Table a, b;
    a->slots = b->slots = 1 + pick(40);
    for (int s = 0; s < a->slots; ++s) {
      a->count[s] = 1 + pick(4);
      for (int c = 0; c < a->count[s]; ++c) event(a->ev[s][c]);
    }
    // k runs from 0, where nothing is kept, to the last slot, so at least one slot is measured
    // after the kept part.
    const int k = pick(a->slots);
    for (int s = 0; s < a->slots; ++s) {
      b->count[s] = a->count[s];
      for (int c = 0; c < a->count[s]; ++c) b->ev[s][c] = a->ev[s][c];
      // Slots before k stay equal in both tables; later ones are redrawn about half the time, some
      // with a new number of events.
      if (s >= k && pick(2)) {
        b->count[s] = 1 + pick(4);
        for (int c = 0; c < b->count[s]; ++c) event(b->ev[s][c]);
      }
    }
    SCOPED_TRACE(trial);
    int lengths[4], largest = 0, plain[4], plainLargest = 0;
    const bool whole = rhythm::barTiming(*a, lengths, &largest);
    EXPECT_EQ(whole, PlainTiming(*a, plain, &plainLargest));
    EXPECT_EQ(std::vector<int>(lengths, lengths + 4), std::vector<int>(plain, plain + 4));
    EXPECT_EQ(largest, plainLargest);
    // The state is built up on table a and carried on over table b. This holds because the slots
    // before k are the same in both, so looking back past the change finds the same events.
    rhythm::BarTimingState kept = rhythm::BarTimingState::Start();
    for (int s = 0; s < k; ++s) rhythm::TimeSlot(*a, s, kept);
    for (int s = k; s < b->slots; ++s) rhythm::TimeSlot(*b, s, kept);
    EXPECT_EQ(kept.whole, PlainTiming(*b, plain, &plainLargest));
    EXPECT_EQ(std::vector<int>(kept.lengths, kept.lengths + 4), std::vector<int>(plain, plain + 4));
    EXPECT_EQ(kept.LargestCount(), plainLargest);
  }
}

// One chord more than the table has slots: reading stops at 256 and reports an incomplete stretch
// instead of writing past the end.
TEST(TimeSlots, MoreThan256SlotsStopsFilling) {
  StreamBuilder s;
  for (int k = 0; k < 257; ++k) s.Chord(Note(3));
  bool whole = true;
  Table t = Read(s, &whole);
  EXPECT_FALSE(whole);
  EXPECT_EQ(t->slots, 256);
}

std::vector<uint8_t> Bytes(const StreamBuilder& s) { return s.Bytes(); }

// A table that was not touched must give back the same bytes, including items that are not notes,
// such as the slur, the text and the barline.
TEST(TimeSlots, WriteBackUnchangedKeepsTheStretch) {
  StreamBuilder s;
  GroupFields slur;
  slur.type = kGroupSlur;
  s.Chord(Note(5)).Rest(5).Group(slur).Chord(Beamed(4, true)).Chord(Beamed(4, false))
      .RelativeText(kMiscStaffText, 1, 2, u"dolce").Barline(0);
  std::vector<uint8_t> bytes = Bytes(s);
  Table t = Read(s);
  int32_t groups[5] = {0, 0, 0, 0, 0};
  EXPECT_EQ(rhythm::setEasyMusic(bytes, 0, s.Size(), 5, *t, -1, nullptr, groups, 1 << 20), s.Size());
  EXPECT_EQ(bytes, s.Bytes());
}

TEST(TimeSlots, WriteBackNormalisesTupletsGroupsAndBeams) {
  StreamBuilder in;
  GroupFields slur;
  slur.type = kGroupSlur;
  slur.voice = 0;
  // A tuplet item away from its note, a slur ahead of a voice-1 note, a
  // beam of one chord followed by the start of another.
  in.Group(Tuplet(32, 3, 15)).Fingering({2}).Chord(Note(4)).Group(slur)
      .Chord(Note(5, 16, 0, 1)).Chord(Beamed(4, true)).Chord(Beamed(4, true));
  StreamBuilder want;
  GroupFields slur1 = slur;
  slur1.voice = 1;
  want.Group(Tuplet(32, 3, 15)).Fingering({2}).Chord(Note(4)).Group(slur1)
      .Chord(Note(5, 16, 0, 1)).Chord(Beamed(4, true)).Chord(Beamed(4, false));
  std::vector<uint8_t> bytes = Bytes(in);
  Table t = Read(in);
  int32_t groups[5] = {0, 0, 0, 0, 0};
  // The sizes of the three items ahead of the slur. They keep their sizes on writing, so the
  // tracked position, stored as offset plus one, must not move.
  const int32_t slurAt = 5 + 8 + 6;
  groups[0] = slurAt + 1;
  EXPECT_EQ(rhythm::setEasyMusic(bytes, 0, in.Size(), 5, *t, -1, nullptr, groups, 1 << 20), want.Size());
  EXPECT_EQ(bytes, want.Bytes());
  EXPECT_EQ(groups[0], slurAt + 1);
}

// A page rectangle per item of the stream, numbered by their left edges.
void NumberRects(readscanattr& scan, int n) {
  // n may be at most kMaxObjRects. Left edge and confidence both equal the index, so after a write
  // they tell which original rectangle ended up where.
  scan.nObjRects = int16_t(n);
  for (int k = 0; k < n; ++k) {
    scan.objRects[k] = ObjRect{int16_t(k), int16_t(k + 1), int16_t(100 + k), int16_t(110 + k)};
    scan.objConfidence[k] = float(k);
  }
}

TEST(TimeSlots, RemovedEventTakesItsRectangleAlong) {
  StreamBuilder bar, want;
  bar.Chord(Note(5)).Chord(Note(5, 18)).Chord(Note(5)).Barline(0);
  want.Chord(Note(5)).Chord(Note(5)).Barline(0);
  auto scan = std::make_unique<readscanattr>();
  NumberRects(*scan, 6);  // two items before the bar, one after
  Table t;
  ASSERT_TRUE(rhythm::makeEasyMusic(bar.Bytes().data(), 0, bar.Size(), 5, 2, scan.get(), *t));
  // The bar's first item has rectangle 2, so the second chord has rectangle 3, whose top is 100 +
  // 3.
  EXPECT_EQ(t->ev[1][0].top, 103);
  // An event is deleted by giving it this voice; the item and its rectangle disappear when the
  // table is written back.
  t->ev[1][0].voice = rhythm::kRemoved;
  std::vector<uint8_t> bytes = Bytes(bar);
  EXPECT_EQ(rhythm::setEasyMusic(bytes, 0, bar.Size(), 5, *t, 2, scan.get(), nullptr, 1 << 20), want.Size());
  EXPECT_EQ(bytes, want.Bytes());
  ASSERT_EQ(scan->nObjRects, 5);
  // Rectangle 3 is gone and the later ones have moved down by one, with the confidences following.
  const int lefts[5] = {0, 1, 2, 4, 5};
  for (int k = 0; k < 5; ++k) EXPECT_EQ(scan->objRects[k].x1, lefts[k]) << k;
  EXPECT_EQ(scan->objConfidence[3], 4.0f);
}

TEST(TimeSlots, InsertedTupletGetsARectangle) {
  StreamBuilder bar;
  bar.Chord(Note(4)).Chord(Note(4)).Chord(Note(4));
  auto scan = std::make_unique<readscanattr>();
  NumberRects(*scan, 3);
  Table t;
  rhythm::makeEasyMusic(bar.Bytes().data(), 0, bar.Size(), 5, 0, scan.get(), *t);
  // The arguments are three notes, a unit of 16, a length of 32 and slot 2 as the last; on
  // writing, the unit appears as 15.
  rhythm::addEasyTuplet(t->ev[0][0].tuplet, 3, 16, 32, 2, false);
  std::vector<uint8_t> bytes = Bytes(bar);
  StreamBuilder want;
  want.Group(Tuplet(32, 3, 15)).Chord(Note(4)).Chord(Note(4)).Chord(Note(4));
  EXPECT_EQ(rhythm::setEasyMusic(bytes, 0, bar.Size(), 5, *t, 0, scan.get(), nullptr, 1 << 20), want.Size());
  EXPECT_EQ(bytes, want.Bytes());
  ASSERT_EQ(scan->nObjRects, 4);
  // The new rectangle goes ahead of the chord's own, which moves to index 1 with its left edge
  // still 0.
  EXPECT_EQ(scan->objRects[0].y1, 100);  // the chord's own, flattened
  EXPECT_EQ(scan->objRects[0].y2, 100);
  EXPECT_EQ(scan->objRects[1].x1, 0);
}

TEST(TimeSlots, WriteBackThatDoesNotFitLeavesTheBar) {
  StreamBuilder bar;
  bar.Chord(Note(4)).Chord(Note(4)).Chord(Note(4));
  const std::vector<uint8_t> before = Bytes(bar);
  {
    Table t = Read(bar);
    rhythm::addEasyTuplet(t->ev[0][0].tuplet, 3, 16, 32, 2, false);
    std::vector<uint8_t> bytes = before;
    // Four spare bytes are too few for the added tuplet item, so the call returns -1 and must not
    // have written part of the bar.
    EXPECT_EQ(rhythm::setEasyMusic(bytes, 0, bar.Size(), 5, *t, -1, nullptr, nullptr, before.size() + 4), -1);
    EXPECT_EQ(bytes, before);
  }
  {
    auto scan = std::make_unique<readscanattr>();
    // Here the bytes would fit, but the rectangle list is full. Both have to be checked before
    // either is changed.
    NumberRects(*scan, kMaxObjRects);
    Table t;
    rhythm::makeEasyMusic(bar.Bytes().data(), 0, bar.Size(), 5, 0, scan.get(), *t);
    rhythm::addEasyTuplet(t->ev[0][0].tuplet, 3, 16, 32, 2, false);
    std::vector<uint8_t> bytes = before;
    EXPECT_EQ(rhythm::setEasyMusic(bytes, 0, bar.Size(), 5, *t, 0, scan.get(), nullptr, 1 << 20), -1);
    EXPECT_EQ(bytes, before);
    EXPECT_EQ(scan->nObjRects, kMaxObjRects);
    // An insertion at the front would have shifted rectangle 0 to this place.
    EXPECT_EQ(scan->objRects[1].x1, 1);
  }
}

TEST(TimeSlots, TupletExistsAtInsideItsSlots) {
  StreamBuilder bar;
  bar.Chord(Note(4)).Chord(Note(4)).Chord(Note(4)).Chord(Note(4));
  Table t = Read(bar);
  rhythm::addEasyTuplet(t->ev[0][0].tuplet, 3, 16, 32, 2, false);
  // The slot where the tuplet starts does not count as inside it, while its last slot does.
  EXPECT_FALSE(rhythm::tupletExistsAt(*t, 0, 0));
  EXPECT_TRUE(rhythm::tupletExistsAt(*t, 2, 0));
  EXPECT_FALSE(rhythm::tupletExistsAt(*t, 3, 0));
  // Slot 2 still lies in the range, but the tuplet belongs to voice 0, so an event of another
  // voice is not covered.
  t->ev[2][0].voice = 1;
  EXPECT_FALSE(rhythm::tupletExistsAt(*t, 2, 0));
}

TEST(TimeSlots, TimeSignatureInForceLatestSystemWins) {
  testsupport::ScoreBuilder score(3);
  score.Slot(1).TimeSig(3, 5).Chord(Note(5));
  score.Slot(2).TimeSig(2, 6, 0x80).Chord(Note(5));  // passed over
  score.EndSystem();
  score.Slot(2).TimeSig(6, 4);
  score.EndSystem();
  // The lookup takes no score as an argument, so the built one has to be installed before the
  // calls below.
  score.Install(true);
  int beats = 9, code = 9, length = 9;
  // Stave 0 has no time signature, and on failure the outputs keep the values they came with.
  EXPECT_FALSE(rhythm::calcStaveTimeSig(0, &beats, &code, &length, true));
  EXPECT_EQ(beats, 9);
  ASSERT_TRUE(rhythm::calcStaveTimeSig(1, &beats, &code, &length, true));
  EXPECT_EQ(beats, 3);
  EXPECT_EQ(length, 768);
  ASSERT_TRUE(rhythm::calcStaveTimeSig(2, &beats, &code, &length, true));
  // The later system's 6/8 wins, and its length is 6 * 128 = 768, equal to the 3 * 256 of stave
  // 1's 3/4.
  EXPECT_EQ(beats, 6);
  EXPECT_EQ(code, 4);
  EXPECT_EQ(length, 768);
  EXPECT_FALSE(rhythm::calcStaveTimeSig(2, &beats, &code, &length, false));
}

}  // namespace

namespace {

// An ordinary slur takes the voice of the note it precedes when written back. One with length
// 0x3FFF must keep its voice 3, although the note here is in voice 0.
TEST(TimeSlots, OpenSlurKeepsItsMark) {
  StreamBuilder s;
  GroupFields open;
  open.type = kGroupSlur;
  open.length = 0x3FFF;
  open.voice = 3;
  s.Group(open).Chord(Note(5));
  std::vector<uint8_t> bytes = s.Bytes();
  Table t = Read(s);
  EXPECT_EQ(rhythm::setEasyMusic(bytes, 0, s.Size(), 5, *t, -1, nullptr, nullptr, 1 << 20), s.Size());
  EXPECT_EQ(bytes, s.Bytes());
}

}  // namespace
