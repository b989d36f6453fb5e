#include <gtest/gtest.h>

#include "NoteValueFixture.h"
#include "recognition/StemCleanup.h"

namespace {

enum { kUpLeft, kUpRight, kDownLeft, kDownRight };

struct StemCleanup : ::testing::Test {
  NoteValueFixture f;
  note& N(int i) { return f.notes[i]; }
};

TEST_F(StemCleanup, ChordTestsTellAlignedHeadsFromSeconds) {
  const int a = f.Head(100, 14), b = f.Head(101, 18), c = f.Head(112, 15), far = f.Head(300, 15);
  for (int i : {a, b}) f.Stem(i, kUpRight, 3);
  f.Stem(c, kUpLeft, 3);
  f.Stem(far, kUpLeft, 3);
  EXPECT_EQ(sameChord2(f.notes.data(), f.staves.data(), 1, 0, a, b), 1);
  EXPECT_EQ(sameChord2(f.notes.data(), f.staves.data(), 1, 0, a, c), 3);  // c the right head
  EXPECT_EQ(sameChord2(f.notes.data(), f.staves.data(), 1, 0, c, a), 2);
  EXPECT_EQ(sameChord2(f.notes.data(), f.staves.data(), 1, 0, a, far), 0);
  N(a).tailRight = N(b).tailRight = 1;
  EXPECT_TRUE(sameChord(f.notes.data(), f.staves.data(), 1, 0, a, b));
  EXPECT_TRUE(sameChord(f.notes.data(), f.staves.data(), 1, 0, a, c));  // right stem meets left stem
  EXPECT_FALSE(sameChord(f.notes.data(), f.staves.data(), 1, 0, a, far));
  N(b).stave = 1;
  EXPECT_EQ(sameChord2(f.notes.data(), f.staves.data(), 1, 0, a, b), 0);
  EXPECT_FALSE(sameChord(f.notes.data(), f.staves.data(), 1, 0, a, b));
}

TEST_F(StemCleanup, UnusualSideStemsNeedANeighbourSharingThem) {
  // A second on one up stem: the left head's stem stands on its right, the
  // right head's on its left; both keep it.
  const int left = f.Head(100, 16), right = f.Head(112, 17);
  f.Stem(left, kUpRight, 3);
  f.Stem(right, kUpLeft, 3);
  const int lone = f.Head(400, 16), loneDown = f.Head(600, 16);
  f.Stem(lone, kUpLeft, 3);
  f.Stem(lone, kUpRight, 3);
  f.Stem(loneDown, kDownRight, 3);
  FNVdeletebadstagtails(f.notes.data(), &f.count, f.staves.data(), 1, 0);
  EXPECT_EQ(N(left).tailLen[kUpRight], 3);
  EXPECT_EQ(N(right).tailLen[kUpLeft], 3);
  EXPECT_EQ(N(lone).tailLen[kUpLeft], 0);
  EXPECT_EQ(N(lone).tailX[kUpLeft][1], 4);  // the run byte stays
  EXPECT_EQ(N(lone).tailLen[kUpRight], 3);
  EXPECT_EQ(N(loneDown).tailLen[kDownRight], 0);
}

TEST_F(StemCleanup, StaggeredVoicesKeepOneStemEach) {
  // An up stem on the right of a head continues as the down stem of a lower
  // head to its right: one line shared by two voices.
  const int q = f.Head(100, 16), r = f.Head(112, 14);
  f.Stem(q, kUpRight, 3);
  f.Stem(q, kDownLeft, 2);
  f.Stem(r, kDownLeft, 3);
  f.Stem(r, kUpRight, 2);
  FNVdeletebadstagtails(f.notes.data(), &f.count, f.staves.data(), 1, 0);
  EXPECT_EQ(N(q).tailLen[kUpRight], 3);
  EXPECT_EQ(N(q).tailLen[kDownLeft], 0);
  EXPECT_EQ(N(q).tailX[kDownLeft][1], 0);
  EXPECT_EQ(N(r).tailLen[kDownLeft], 3);
  EXPECT_EQ(N(r).tailLen[kUpRight], 0);
}

TEST_F(StemCleanup, StemmedSemibrevesBecomeMinimsUnlessTheLineCrossesThem) {
  const struct {
    int len, offset, run, bonus;
    int type, bonusAfter;
  } cases[] = {
      {2, 2, 3, 0, 6, 0},       // a stem at the head's edge
      {2, 12, 3, 0, 7, 0},      // a line through the head's middle
      {4, 2, 2, 0, 7, 0},       // broken after one space: not a stem
      {1, 2, 2, 0, 7, 0},       // too short
      {3, 2, 4, 100, 6, 99},    // an engine head: its stems are taken as own stems
  };
  for (const auto& c : cases) {
    NoteValueFixture g;
    const int i = g.Head(100, 16, 7);
    g.notes[i].bonus = int16_t(c.bonus);
    g.Stem(i, kUpRight, c.len, c.offset, c.run);
    FNVconvertSBreves(g.notes.data(), &g.count, g.staves.data(), 1, 0);
    EXPECT_EQ(g.notes[i].type, c.type) << c.len << " " << c.offset;
    EXPECT_EQ(g.notes[i].bonus, c.bonusAfter);
  }
  // The outlines of a chord of semibreves are no stem; a stem beyond the
  // chord is.
  for (const int len : {2, 4}) {
    NoteValueFixture g;
    const int top = g.Head(100, 16, 7);
    g.Head(100, 14, 7);
    g.Head(100, 12, 7);
    g.Stem(top, kDownLeft, len);
    FNVconvertSBreves(g.notes.data(), &g.count, g.staves.data(), 1, 0);
    EXPECT_EQ(g.notes[top].type, len == 2 ? 7 : 6) << len;
  }
  // A doubtful semibreve over another one is trusted.
  const int a = f.Head(100, 16, 7), b = f.Head(104, 14, 7), alone = f.Head(400, 16, 7);
  N(a).dodgy = 5;
  N(alone).dodgy = 5;
  FNVconvertSBreves(f.notes.data(), &f.count, f.staves.data(), 1, 0);
  EXPECT_EQ(N(a).dodgy, 0);
  EXPECT_EQ(N(b).dodgy, 0);
  EXPECT_EQ(N(alone).dodgy, 5);
}

TEST_F(StemCleanup, ChordStemsKeepOnlyThePartBeyondTheChord) {
  // Three heads a third apart on one up stem, each measured from itself.
  const int low = f.Head(100, 12), mid = f.Head(100, 14), top = f.Head(100, 16);
  f.Stem(low, kUpRight, 5);
  f.Stem(mid, kUpRight, 4);
  f.Stem(top, kUpRight, 3);
  FNVshortentails(f.notes.data(), &f.count, f.staves.data(), 1, 0);
  EXPECT_EQ(N(low).tailLen[kUpRight], 3);
  EXPECT_EQ(N(mid).tailLen[kUpRight], 3);
  EXPECT_EQ(N(top).tailLen[kUpRight], 3);
}

TEST_F(StemCleanup, ChordsVoteForOneValue) {
  const struct {
    int types[3];
    int beamed[3];
    int heads;
    int type, isBeamed;
  } cases[] = {
      {{4, 5, 5}, {1, 0, 0}, 3, 5, 0},  // two crotchets outvote a beamed quaver
      {{4, 4, 0}, {1, 0, 0}, 2, 4, 1},  // a tie goes to the beamed one
      {{5, 4, 0}, {0, 0, 0}, 2, 4, 0},  // and to the shorter value
  };
  for (const auto& c : cases) {
    NoteValueFixture g;
    for (int h = 0; h < c.heads; ++h) {
      const int i = g.Head(100, 12 + 2 * h, c.types[h]);
      g.notes[i].tailRight = 1;
      g.notes[i].beamed = uint8_t(c.beamed[h]);
      g.notes[i].dodgy = int16_t(3 - h);
    }
    FNVequalisechords(g.notes.data(), &g.count, g.staves.data(), 1, 0);
    for (int h = 0; h < c.heads; ++h) {
      EXPECT_EQ(g.notes[h].type, c.type) << c.types[0] << c.types[1];
      EXPECT_EQ(g.notes[h].beamed, c.isBeamed);
      EXPECT_EQ(g.notes[h].dodgy, 3 - (c.heads - 1));  // the surest doubt is shared
    }
  }
  // A minim beside crotchets, and heads with their stem the other way, keep their own.
  const int crotchet = f.Head(100, 12), minim = f.Head(100, 14, 6), down = f.Head(100, 16, 4);
  N(down).tailDown = 1;
  FNVequalisechords(f.notes.data(), &f.count, f.staves.data(), 1, 0);
  EXPECT_EQ(N(crotchet).type, 5);
  EXPECT_EQ(N(minim).type, 6);
  EXPECT_EQ(N(down).type, 4);
}

TEST_F(StemCleanup, BarlinesThroughHeadsTakeTheirStems) {
  const struct {
    int code, x1, x2;
    bool upLeft, upRight;
  } cases[] = {
      {48, 92, 95, false, true},   // left of the head, at its left stem
      {56, 92, 95, false, true},
      {55, 92, 95, true, true},    // a final barline never takes a left stem
      {48, 117, 120, true, false}, // right of the head, at its right stem
      {55, 117, 120, true, false},
      {48, 60, 70, true, true},    // too far off
  };
  for (const auto& c : cases) {
    NoteValueFixture g;
    const int i = g.Head(100, 16);
    g.Stem(i, kUpLeft, 3);
    g.Stem(i, kUpRight, 3);
    g.Symbol(c.code, c.x1, c.x2, 4, 12);
    FNVdelbarliners(g.notes.data(), &g.count, g.symbols.data(), &g.nSymbols, g.staves.data(), 1, 0);
    EXPECT_EQ(g.notes[i].tailLen[kUpLeft] > 0, c.upLeft) << c.code << " at " << c.x1;
    EXPECT_EQ(g.notes[i].tailLen[kUpRight] > 0, c.upRight) << c.code << " at " << c.x1;
  }
}

TEST_F(StemCleanup, BrokenStemsAreCutToTheirUnbrokenPart) {
  // Short and broken stems never become negative.
  const int solid = f.Head(100, 16), broken = f.Head(300, 16), both = f.Head(500, 16), bare = f.Head(700, 16);
  f.Stem(solid, kUpRight, 3);
  f.Stem(solid, kDownLeft, 3, 2, 0);  // no unbroken step at all
  f.Stem(broken, kUpLeft, 4, 6, 2);
  f.Stem(broken, kDownRight, 3, 2, 3);
  f.Stem(both, kUpLeft, 4, 6, 3);
  f.Stem(both, kDownRight, 5, 2, 2);
  FNVdeldodgys(f.notes.data(), &f.count, f.staves.data(), 1, 0);
  EXPECT_EQ(N(solid).tailLen[kUpRight], 3);
  EXPECT_EQ(N(solid).tailLen[kDownLeft], 0);
  FNVdeldoubles(f.notes.data(), &f.count, f.staves.data(), 1, 0);
  EXPECT_EQ(N(broken).tailLen[kUpLeft], 1);
  EXPECT_EQ(N(broken).tailLen[kDownRight], 2);
  EXPECT_EQ(N(both).tailLen[kUpLeft], 2);
  EXPECT_EQ(N(both).tailLen[kDownRight], 1);
  FNVdeldodgys2(f.notes.data(), &f.count, f.staves.data(), 1, 0);
  EXPECT_EQ(N(both).tailLen[kUpLeft], 2);  // the longest run stays
  EXPECT_EQ(N(both).tailLen[kDownRight], 0);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(N(bare).tailLen[k], 0);
}

TEST_F(StemCleanup, OppositeStemsFollowTheChord) {
  // A head with a chord above takes the down stem, and the reverse; a lone
  // head keeps both (two voices share it).
  const int withAbove = f.Head(100, 14), above = f.Head(100, 16), lone = f.Head(400, 14);
  for (int i : {withAbove, lone}) {
    f.Stem(i, kUpRight, 3);
    f.Stem(i, kDownLeft, 3);
  }
  FNVdeldoubles2(f.notes.data(), &f.count, f.staves.data(), 1, 0);
  EXPECT_EQ(N(withAbove).tailLen[kUpRight], 0);
  EXPECT_EQ(N(withAbove).tailLen[kDownLeft], 3);
  EXPECT_EQ(N(lone).tailLen[kUpRight], 3);
  EXPECT_EQ(N(lone).tailLen[kDownLeft], 3);
  (void)above;
}

TEST_F(StemCleanup, HeadsAlongAnotherStemTakeItsDirection) {
  const struct {
    int neighbourX1, neighbourOffset;
    bool flips;
  } cases[] = {
      {111, 9, true},   // a head whose up stem is the down stem of two heads above it
      {112, 0, false},  // a chord merely touching it, its stem standing elsewhere
  };
  for (const auto& c : cases) {
    NoteValueFixture g;
    const int odd = g.Head(100, 12);
    g.Stem(odd, kUpRight, 3, 8);  // at the head's right edge, column 112
    g.notes[odd].tailRight = 1;
    for (int pos : {14, 16}) {
      const int i = g.Head(c.neighbourX1, pos);
      g.Stem(i, kDownLeft, 3, c.neighbourOffset);
      g.notes[i].tailDown = 1;
      g.notes[i].beamRight = 1;
    }
    FNVequalisetaildirections(g.notes.data(), &g.count, g.staves.data(), 1, 0);
    EXPECT_EQ(g.notes[odd].tailDown, c.flips ? 1 : 0) << c.neighbourX1;
    EXPECT_EQ(g.notes[odd].tailRight, c.flips ? 0 : 1);
    EXPECT_EQ(g.notes[odd].beamRight, c.flips ? 1 : 0);
  }
}

TEST_F(StemCleanup, FurtherStepsOnNeighbouringStavesAndSymbols) {
  NoteValueFixture g(2);
  // A head far below the first stave whose stem reaches the second stave.
  const int low = g.Head(100, 2, 5, 0);
  g.Stem(low, kDownLeft, 16);
  const int kept = g.Head(300, 2, 5, 0);
  g.Stem(kept, kDownLeft, 2);
  FNVdelbadstavetails(g.notes.data(), &g.count, g.staves.data(), 2, 0);
  EXPECT_EQ(g.notes[low].tailLen[kDownLeft], 0);
  EXPECT_EQ(g.notes[low].dodgy, 100);
  EXPECT_EQ(g.notes[kept].tailLen[kDownLeft], 2);

  // A stem running into a rest is cut where the rest starts.
  NoteValueFixture h;
  const int i = h.Head(100, 12);
  h.Stem(i, kUpRight, 6);
  h.Symbol(69, 105, 115, 2, 4);  // rows 90-100
  FNVdeletesymboltails(h.notes.data(), &h.count, h.symbols.data(), &h.nSymbols, h.staves.data(), 1, 0);
  EXPECT_EQ(h.notes[i].tailLen[kUpRight], (NoteValueFixture::Top(12) - 100) / 10);

  // Overlapping heads of two staves: the one far from its stave goes.
  NoteValueFixture k(2);
  k.Head(100, -24, 5, 0);  // far below the first stave, on the second one's middle
  const int home = k.Head(102, 16, 5, 1);
  k.notes[home].certainty = 77;
  FNVdelstaveoverlaps(k.notes.data(), &k.count, k.staves.data(), 2, 0);
  ASSERT_EQ(k.count, 1);
  EXPECT_EQ(k.notes[0].certainty, 77);
}

TEST_F(StemCleanup, StaggeredAndChordStemFacilities) {
  const int stemless = f.Head(100, 14), upper = f.Head(100, 16), lower = f.Head(100, 12);
  FNVaddchordtails(f.notes.data(), &f.count, f.staves.data(), 1, 0);
  EXPECT_EQ(N(upper).tailLen[kUpRight], 1);
  EXPECT_EQ(N(lower).tailLen[kDownLeft], 1);
  EXPECT_EQ(N(stemless).tailLen[kUpRight] + N(stemless).tailLen[kDownLeft], 0);

  NoteValueFixture g;
  const int a = g.Head(100, 16), b = g.Head(107, 18), c = g.Head(400, 16);
  for (int i : {a, b, c}) {
    g.Stem(i, kUpLeft, 3);
    g.Stem(i, kDownRight, 3);
  }
  EXPECT_TRUE(notePresent(g.notes.data(), &g.count, a, g.staves.data(), 1, 0, 6, 12));
  FNVremovenonstags(g.notes.data(), &g.count, g.staves.data(), 1, 0);
  EXPECT_EQ(g.notes[a].tailLen[kDownRight], 3);  // b stands on its right
  EXPECT_EQ(g.notes[a].tailLen[kUpLeft], 0);
  EXPECT_EQ(g.notes[b].tailLen[kUpLeft], 3);
  EXPECT_EQ(g.notes[c].tailLen[kUpLeft] + g.notes[c].tailLen[kDownRight], 0);
}

TEST_F(StemCleanup, BadInputLeavesRecordsSound) {
  // Heads naming a stave outside the group, and a full note array of
  // scattered heads, run through every pass.
  NoteValueFixture g(13);
  for (int i = 0; i < 4094; ++i) {
    const int h = g.Head((i * 37) % 1900, 4 + i % 24, i % 3 == 0 ? 6 : 5, i % 13);
    g.Stem(h, i % 4, 1 + i % 5, i % 9, i % 7);
  }
  g.notes[7].stave = 9;
  g.Symbol(48, 500, 503, 4, 12);
  note* n = g.notes.data();
  const stave* st = g.staves.data();
  FNVconvertSBreves(n, &g.count, st, 13, 0);
  FNVdeletebadstagtails(n, &g.count, st, 13, 0);
  FNVdeldodgys(n, &g.count, st, 13, 0);
  FNVdelbarliners(n, &g.count, g.symbols.data(), &g.nSymbols, st, 13, 0);
  FNVshortentails(n, &g.count, st, 13, 0);
  FNVdeldoubles(n, &g.count, st, 13, 0);
  FNVdeldodgys2(n, &g.count, st, 13, 0);
  FNVdeldoubles2(n, &g.count, st, 13, 0);
  FNVequalisechords(n, &g.count, st, 13, 0);
  FNVequalisetaildirections(n, &g.count, st, 13, 0);
  EXPECT_EQ(g.count, 4094);
  for (int i = 0; i < g.count; ++i)
    for (int k = 0; k < 4; ++k) ASSERT_GE(n[i].tailLen[k], 0);
  int none = 0;
  FNVdelbarliners(n, &g.count, nullptr, &none, st, 13, 0);
}

}  // namespace
