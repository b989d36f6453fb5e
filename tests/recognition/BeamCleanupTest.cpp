#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "NoteValueFixture.h"
#include "recognition/BeamCleanup.h"

namespace {

enum { kUpLeft, kUpRight, kDownLeft, kDownRight };

// A page's evidence arrays, one per stem, zero-filled.
struct Evidence {
  std::vector<notebfdata> a = std::vector<notebfdata>(kNoteCapacity), b = a, c = a, d = a;
  notebfdata* of(int k) { return k == 0 ? a.data() : k == 1 ? b.data() : k == 2 ? c.data() : d.data(); }
};

// One straight beam line on a side of a record.
void Beam(notebfdata* r, int side, int top, int bottom, int length, int gradient = 0) {
  notebfside& s = r->side[side];
  const int at = s.markCount;
  s.top[at] = int16_t(top);
  s.bottom[at] = int16_t(bottom);
  s.length[at] = int16_t(length);
  s.gradient = gradient;
  ++s.markCount;
  ++s.longLines;
  r->sideFlags |= side ? kBfRightBeams : kBfLeftBeams;
}

// Two quavers a third below the middle line, up stems on the right, joined
// by one beam at rows 93-98 (the beam leaves each head's edge).
struct QuaverPair {
  NoteValueFixture f;
  Evidence e;
  int left, right;
  QuaverPair() {
    left = f.Head(100, 14);
    right = f.Head(200, 14);
    for (int i : {left, right}) {
      f.Stem(i, kUpRight, 3);
      f.notes[i].tailRight = 1;
    }
    Beam(&e.b[left], 1, 93, 98, 100);
    Beam(&e.b[right], 0, 93, 98, 100);
  }
  // Both passes as the finder runs them, with the take-back between.
  void Pass(bool second) {
    const struct {
      int p, q, r, t;
      bool up, right;
    } order[] = {{0, 1, 2, 3, true, false}, {1, 0, 3, 2, true, true}, {2, 1, 0, 3, false, false},
                 {3, 0, 1, 2, false, true}};
    for (const auto& o : order)
      FNVdeletebogusnotes(f.staves.data(), f.nStaves(), f.notes.data(), &f.count, f.symbols.data(), &f.nSymbols,
                          e.of(o.p), e.of(o.q), e.of(o.r), e.of(o.t), 0, o.up, o.right, second);
  }
  void TakeBack() {
    for (int i = 0; i < f.count; ++i)
      if (f.notes[i].dodgy >= 128) f.notes[i].dodgy = int16_t(f.notes[i].dodgy - 256);
    for (int i = 0; i < f.nSymbols; ++i)
      if (f.symbols[i].dubiousness >= 128) f.symbols[i].dubiousness = int16_t(f.symbols[i].dubiousness - 256);
  }
};

TEST(BeamCleanup, ShortLoneBeamsAreDropped) {
  const struct {
    int length, neighbourStave;
    bool kept;
  } cases[] = {
      {20, -1, false},  // shorter than twice the head width, reaching nothing
      {24, -1, true},   // twice the head width
      {20, 0, true},    // reaching the beam of the next note
      {20, 1, true},    // ... on the neighbouring stave (a cross-staff beam)
      {20, 2, false},   // two staves away: nothing
  };
  for (const auto& c : cases) {
    NoteValueFixture f(3);
    Evidence e;
    const int i = f.Head(100, 14);
    f.Stem(i, kUpRight, 3);
    Beam(&e.b[i], 1, 93, 98, c.length);
    if (c.neighbourStave >= 0) {
      const int n = f.Head(150, 14, 5, c.neighbourStave);
      f.Stem(n, kUpLeft, 3);
      Beam(&e.a[n], 0, 93, 98, 30);
    }
    FNVdeleteshortbeams(f.staves.data(), f.nStaves(), 0, f.notes.data(), &f.count, e.a.data(), e.b.data(),
                        e.c.data(), e.d.data());
    EXPECT_EQ(e.b[i].side[1].markCount, c.kept ? 1 : 0) << c.length << " " << c.neighbourStave;
    EXPECT_EQ(SideHasBeams(e.b[i], 1), c.kept);
  }
}

TEST(BeamCleanup, OwnHeadOnAQuaverPairsBeamGoesInTheSecondPass) {
  for (const int bonus : {0, 100}) {
    QuaverPair q;
    const int intruder = q.f.Head(150, 21);
    q.f.notes[intruder].y1 = 90;
    q.f.notes[intruder].y2 = 100;
    q.f.notes[intruder].bonus = int16_t(bonus);
    q.f.notes[intruder].dodgy = -3;
    const std::vector<note> before(q.f.notes.begin(), q.f.notes.begin() + q.f.count);

    q.Pass(false);
    EXPECT_EQ(q.f.count, 3);
    EXPECT_EQ(q.f.notes[intruder].dodgy, bonus ? -3 : 253);  // marked, never an engine head
    q.TakeBack();
    EXPECT_EQ(std::memcmp(before.data(), q.f.notes.data(), before.size() * sizeof(note)), 0);

    q.Pass(true);
    ASSERT_EQ(q.f.count, bonus ? 3 : 2) << bonus;
    EXPECT_EQ(q.f.notes[q.left].x1, 100);
    EXPECT_EQ(q.f.notes[q.right].x1, 200);
    EXPECT_EQ(q.e.b[q.right].side[0].markCount, 1);  // the records moved with the notes
  }
}

TEST(BeamCleanup, RestsCrossedByABeamGoClefsAndSignaturesNever) {
  const struct {
    int code, topPos, bottomPos;
    bool removed;
  } cases[] = {
      {68, 2, 4, true},   // an eighth rest under the beam: rows 90-100
      {69, 3, 6, false},  // crossed over less than a third of its height
      {2, 2, 4, false},   {16, 2, 4, false}, {32, 2, 4, false},
      {42, 2, 4, false},  {48, 2, 4, false}, {55, 2, 4, false},
  };
  for (const auto& c : cases) {
    QuaverPair q;
    q.f.Symbol(c.code, 170, 178, c.topPos, c.bottomPos);
    q.Pass(false);
    EXPECT_EQ(q.f.nSymbols, 1);
    q.TakeBack();
    EXPECT_EQ(q.f.symbols[0].dubiousness, 0);
    q.Pass(true);
    EXPECT_EQ(q.f.nSymbols, c.removed ? 0 : 1) << c.code;
  }
  // An engine rest is left to the engine.
  QuaverPair q;
  q.f.Symbol(68, 170, 178, 2, 4);
  q.f.symbols[0].ownBonus = 100;
  q.Pass(true);
  EXPECT_EQ(q.f.nSymbols, 1);
}

TEST(BeamCleanup, OfTwoHeadsOnEachOthersBeamTheWorseGoes) {
  // A quaver whose beam crosses a head whose own beam crosses the quaver.
  const struct {
    int quaverDoubt, headDoubt, quaverThickness;
    bool quaverCrossStave, quaverGoes;
  } cases[] = {
      {0, 0, 5, false, false},  // the head on the beam goes
      {5, 0, 5, false, true},   // the quaver is far more doubtful
      {2, 0, 5, false, false},  // ... only by more than 2
      {0, 0, 4, false, true},   // its beam is thinner than the head's
      {0, 0, 5, true, true},    // its beam runs to another stave, the head's does not
  };
  for (const auto& c : cases) {
    NoteValueFixture f;
    Evidence e;
    const int quaver = f.Head(100, 14), head = f.Head(150, 21);
    f.notes[head].y1 = 90;
    f.notes[head].y2 = 100;
    f.notes[quaver].dodgy = int16_t(c.quaverDoubt);
    f.notes[head].dodgy = int16_t(c.headDoubt);
    for (int i : {quaver, head}) f.Stem(i, kUpRight, 3);
    Beam(&e.b[quaver], 1, 93, 93 + c.quaverThickness, 100);
    if (c.quaverCrossStave) e.b[quaver].sideFlags |= kBfRightCross;
    Beam(&e.b[head], 0, 126, 131, 60);  // leaves the head's right edge leftwards over the quaver
    FNVdeletebogusnotes(f.staves.data(), 1, f.notes.data(), &f.count, f.symbols.data(), &f.nSymbols, e.b.data(),
                        e.a.data(), e.d.data(), e.c.data(), 0, true, true, true);
    ASSERT_EQ(f.count, 1);
    EXPECT_EQ(f.notes[0].x1, c.quaverGoes ? 150 : 100) << c.quaverDoubt << " " << c.quaverThickness;
  }
}

TEST(BeamCleanup, HeadsInAFlagAreaGoUnlessTheyShareTheStem) {
  const struct {
    int x1, pos, stem;
    bool removed;
  } cases[] = {
      {110, 20, -1, true},         // a stemless blob where the flag hangs
      {110, 17, kUpLeft, false},   // a second on the stem's right: the chord's own head
      {110, 18, kUpLeft, false},   // a third
      {110, 20, kUpLeft, true},    // too far up the stem to be one of its chord
  };
  for (const auto& c : cases) {
    NoteValueFixture f;
    Evidence e;
    const int quaver = f.Head(100, 16);
    f.Stem(quaver, kUpRight, 3);
    // Flags on the right side of the stem: the area reaches down towards the head.
    notebfside& fl = e.b[quaver].side[1];
    fl.markCount = 1;
    fl.top[0] = 80;
    fl.bottom[0] = 125;
    fl.length[0] = 14;
    const int other = f.Head(c.x1, c.pos);
    if (c.stem >= 0) f.Stem(other, c.stem, 3);
    FNVdeletebogusnotes(f.staves.data(), 1, f.notes.data(), &f.count, f.symbols.data(), &f.nSymbols, e.b.data(),
                        e.a.data(), e.d.data(), e.c.data(), 0, true, true, true);
    EXPECT_EQ(f.count, c.removed ? 1 : 2) << c.pos;
    EXPECT_EQ(f.notes[0].x1, 100);
  }
}

TEST(BeamCleanup, BeamOverNoteNamesTheCrossingLine) {
  QuaverPair q;
  const int over = q.f.Head(150, 21);
  q.f.notes[over].y1 = 90;
  int side = -1, thick = -1;
  // The left quaver's beam (its up-right record, edge x2) crosses the head.
  EXPECT_TRUE(FNVbeamovernote(q.f.staves.data(), 1, q.f.notes.data(), q.e.b.data(), q.e.a.data(), q.e.d.data(),
                              q.e.c.data(), 0, &side, &thick, q.left, over, true));
  EXPECT_EQ(side, 1);
  EXPECT_EQ(thick, 5);
  EXPECT_FALSE(FNVbeamovernote(q.f.staves.data(), 1, q.f.notes.data(), q.e.b.data(), q.e.a.data(), q.e.d.data(),
                               q.e.c.data(), 0, &side, &thick, over, q.left, true));
  q.f.notes[q.left].type = 6;  // minims carry no beams
  EXPECT_FALSE(FNVbeamovernote(q.f.staves.data(), 1, q.f.notes.data(), q.e.b.data(), q.e.a.data(), q.e.d.data(),
                               q.e.c.data(), 0, &side, &thick, q.left, over, true));
}

TEST(BeamCleanup, RemovingAHeadMovesItsRecords) {
  QuaverPair q;
  q.e.d[q.right].sideFlags = 7;
  removeNoteandTail(q.f.notes.data(), &q.f.count, q.e.a.data(), q.e.b.data(), q.e.c.data(), q.e.d.data(), q.left);
  ASSERT_EQ(q.f.count, 1);
  EXPECT_EQ(q.f.notes[0].x1, 200);
  EXPECT_EQ(q.e.b[0].side[0].markCount, 1);
  EXPECT_EQ(q.e.d[0].sideFlags, 7);
  removeNoteandTail(q.f.notes.data(), &q.f.count, q.e.a.data(), q.e.b.data(), q.e.c.data(), q.e.d.data(), 0);
  EXPECT_EQ(q.f.count, 0);
}

TEST(BeamCleanup, OpenHeadsOnAFilledHeadsStemGo) {
  const struct {
    int x1, pos, type;
    bool removed;
  } cases[] = {
      {110, 18, 6, true},    // a minim read on the quaver's stem
      {110, 18, 7, true},    // so is a semibreve
      {300, 18, 6, false},   // far beside it
      {110, 24, 6, false},   // above the stem's end
      {110, 18, 5, false},   // filled heads are not open heads
  };
  for (const auto& c : cases) {
    NoteValueFixture f;
    const int quaver = f.Head(100, 12, 4);
    f.Stem(quaver, kUpRight, 3);
    f.notes[quaver].tailRight = 1;
    f.Head(c.x1, c.pos, c.type);
    FNVdeleteflagminims(f.notes.data(), &f.count, f.staves.data(), 1, 0, false);
    EXPECT_EQ(f.count, c.removed ? 1 : 2) << c.x1 << " " << c.pos << " " << c.type;
    EXPECT_EQ(f.notes[0].type, 4);
  }
  // A small minim on a beamed head goes only in the second pass.
  NoteValueFixture f;
  const int quaver = f.Head(100, 12, 4);
  f.Stem(quaver, kUpRight, 3);
  f.notes[quaver].tailRight = 1;
  f.notes[quaver].small = 1;
  f.notes[quaver].beamed = 1;
  f.Head(110, 18, 6);
  FNVdeleteflagminims(f.notes.data(), &f.count, f.staves.data(), 1, 0, false);
  EXPECT_EQ(f.count, 2);
  FNVdeleteflagminims(f.notes.data(), &f.count, f.staves.data(), 1, 0, true);
  EXPECT_EQ(f.count, 1);
}

TEST(BeamCleanup, AMinimJustRightOfTheLastStemOfABeamStays) {
  // A minim a little right of the up stem of a semiquaver: the stem's flag,
  // or beams leaving it rightwards, could have been read as that head; beams
  // leaving it leftwards could not.
  const struct {
    bool beamed, beamRight, removed;
  } cases[] = {
      {false, false, true},  // a flag
      {true, true, true},    // beams running on over the head
      {true, false, false},  // the group's last stem: its beams are behind it
  };
  for (const auto& c : cases) {
    NoteValueFixture f;
    const int semiquaver = f.Head(100, 12, 3);
    f.Stem(semiquaver, kUpRight, 3);
    f.notes[semiquaver].tailRight = 1;
    f.notes[semiquaver].beamed = c.beamed;
    f.notes[semiquaver].beamRight = c.beamRight;
    const int minim = f.Head(122, 16, 6);
    f.Stem(minim, kUpRight, 3);
    f.notes[minim].tailRight = 1;
    FNVdeleteflagminims(f.notes.data(), &f.count, f.staves.data(), 1, 0, false);
    EXPECT_EQ(f.count, c.removed ? 1 : 2) << c.beamed << c.beamRight;
    EXPECT_EQ(f.notes[0].type, 3);
  }
}

TEST(BeamCleanup, OverlappingNoteBeamCountsMarks) {
  NoteValueFixture f;
  const int crotchet = f.Head(100, 14, 5), quaver = f.Head(300, 14, 4);
  for (int i : {crotchet, quaver}) {
    f.notes[i].tailRight = 1;
    f.notes[i].beamTop = 80;
    f.notes[i].beamBottom = 100;
  }
  // Stem right with marks left: the band reaches 4 spaces left of x2.
  const struct {
    int x1, minMarks;
    bool beamedOnly, hit;
  } cases[] = {
      {90, 0, false, true},   // the crotchet's band
      {90, 1, false, false},  // a crotchet has no marks
      {290, 1, false, true},  // the quaver's
      {290, 1, true, false},  // it is not beamed
  };
  for (const auto& c : cases)
    EXPECT_EQ(overlappingNoteBeam(f.notes.data(), f.count, c.x1, 85, c.x1 + 5, 95, c.minMarks, c.beamedOnly), c.hit)
        << c.x1 << " " << c.minMarks;
  f.notes[quaver].dodgy = 6;
  EXPECT_FALSE(overlappingNoteBeam(f.notes.data(), f.count, 290, 85, 295, 95, 0, false));
}

TEST(BeamCleanup, BeamsArrivingAtAStemAreAdded) {
  QuaverPair q;
  q.e.b[q.left].side[1].length[0] = 106;  // reaches the right quaver's stem
  q.e.b[q.left].side[1].gradient = 100;
  std::memset(&q.e.b[q.right], 0, sizeof(notebfdata));
  FNVaddbeams(q.f.staves.data(), 1, 0, q.f.notes.data(), &q.f.count, q.e.a.data(), q.e.b.data(), q.e.c.data(),
              q.e.d.data());
  const notebfdata& r = q.e.b[q.right];
  ASSERT_TRUE(SideHasBeams(r, 0));
  EXPECT_EQ(r.side[0].markCount, 1);
  EXPECT_EQ(r.side[0].length[0], 218 - 112);
  EXPECT_EQ(r.side[0].gradient, -100);
  EXPECT_FALSE(FNVshorterbeam(q.e.a.data(), q.e.b.data(), q.e.c.data(), q.e.d.data(), q.right, q.left));
  q.e.b[q.right].side[0].length[0] = 50;
  EXPECT_TRUE(FNVshorterbeam(q.e.a.data(), q.e.b.data(), q.e.c.data(), q.e.d.data(), q.right, q.left));
}

TEST(BeamCleanup, TextOverBlocksRemovesThem) {
  static beamflagdata bfd;
  std::memset(&bfd, 0, sizeof bfd);
  bfd.refRow = 200;  // an upward search: offsets run up from row 200
  bfd.lbCount[14] = 2;
  bfd.lbTop[14][0] = 10, bfd.lbBottom[14][0] = 15, bfd.lbLength[14][0] = 40;
  bfd.lbTop[14][1] = 60, bfd.lbBottom[14][1] = 65, bfd.lbLength[14][1] = 40;
  bfd.stubCount[3] = 1;
  bfd.stubTop[3][0] = 62, bfd.stubBottom[3][0] = 64;
  bfd.flagCount[0] = 1;
  bfd.flagTop[0][0] = 20, bfd.flagBottom[0][0] = 30;
  // One text box over rows 130-145, right of column 95.
  const int box[4] = {95, 130, 400, 145};
  auto overlaps = [](int x1, int y1, int x2, int y2, const void* t) {
    const int* b = static_cast<const int*>(t);
    return x1 < b[2] && b[0] < x2 && y1 < b[3] && b[1] < y2;
  };
  FNVdeletetextoverlapblocks(&bfd, 90, 1, 2, overlaps, box);
  ASSERT_EQ(bfd.lbCount[14], 1);
  EXPECT_EQ(bfd.lbTop[14][0], 10);
  EXPECT_EQ(bfd.stubCount[3], 0);
  EXPECT_EQ(bfd.flagCount[0], 1);
}

TEST(BeamCleanup, BadInputLeavesCountsSound) {
  // A full array of scattered heads with evidence on every stem, some on a
  // stave outside the group.
  NoteValueFixture f(13);
  Evidence e;
  for (int i = 0; i < 4094; ++i) {
    const int h = f.Head((i * 37) % 1900, 4 + i % 24, i % 5 == 0 ? 6 : 5, i % 13);
    f.Stem(h, i % 4, 1 + i % 4);
    Beam(&e.of(i % 4)[h], i % 2, f.notes[h].y1 - 40, f.notes[h].y1 - 35, 10 + i % 60, (i % 7 - 3) * 300);
  }
  f.notes[11].stave = 7;
  const struct {
    int p, q, r, t;
    bool up, right;
  } order[] = {{0, 1, 2, 3, true, false}, {1, 0, 3, 2, true, true}, {2, 1, 0, 3, false, false},
               {3, 0, 1, 2, false, true}};
  FNVdeleteshortbeams(f.staves.data(), 13, 0, f.notes.data(), &f.count, e.a.data(), e.b.data(), e.c.data(),
                      e.d.data());
  for (bool second : {false, true})
    for (const auto& o : order)
      FNVdeletebogusnotes(f.staves.data(), 13, f.notes.data(), &f.count, f.symbols.data(), &f.nSymbols, e.of(o.p),
                          e.of(o.q), e.of(o.r), e.of(o.t), 0, o.up, o.right, second);
  EXPECT_LE(f.count, 4094);
  EXPECT_GT(f.count, 0);
  FNVdeleteflagminims(f.notes.data(), &f.count, f.staves.data(), 13, 0, true);
  int none = 0;
  FNVdeletebogusnotes(f.staves.data(), 13, f.notes.data(), &f.count, nullptr, &none, e.a.data(), e.b.data(),
                      e.c.data(), e.d.data(), 0, true, false, true);
}

}  // namespace
