// The writers' shared helpers: parts, pitches, bar start times, layout.
#include "Code/Varden/Exptutil.h"

#include <cstring>

#include "Code/Varden/Attach.h"
#include "Code/Varden/Intmath.h"
#include "ScoreBuilder.h"
#include "VardenFixture.h"

namespace {

int T(int n, int d) { return makeniffrat(n, d); }

class Exptutil : public VardenTest {
 protected:
  void TearDown() override {
    exptutil_tidyup();
    b_.Free();
    VardenTest::TearDown();
  }
  void Put(int y, int k, int b, MScriptBarItem it) { mscrutil_insertsymbol(&b_.Bar(0, y, k, b), &it); }
  static MScriptBarItem Key(int key, int column) {
    MScriptBarItem it;
    std::memset(&it, 0, sizeof it);
    it.kind = MSCRIPT_KEYSIG;
    it.keysig.key = key;
    it.keysig.centre = {32, column};
    return it;
  }
  static MScriptBarItem Clef(int shape, int column) {
    MScriptBarItem it;
    std::memset(&it, 0, sizeof it);
    it.kind = MSCRIPT_CLEF;
    it.clef.shape = (unsigned char)shape;
    it.clef.pitchposn = shape == Bass ? -2 : 2;
    it.clef.centre = {32, column};
    return it;
  }
  exptutil_pitch PitchAt(int b, int item) {
    return exptutil_getnotepitch(&b_.Bar(0, 0, 0, b).items[item].chord, 0);
  }
  ScoreBuilder b_;
};

TEST_F(Exptutil, AJoinedPairAboveASplitStaveMakesThreeParts) {
  b_.Make({{3, 3}}, 1);
  b_.Stave(0, 0, 0).joinedtobelow = 1;
  b_.Stave(0, 0, 2).voicessplit = 1;
  mscrutil_fillinoutindices(&b_.score);
  EXPECT_EQ(exptutil_nofpartsinscore(&b_.score), 3);
  exptutil_makestavetopartmap(&b_.score);
  ASSERT_EQ(exptutil_nofslotsinmap(), 3);
  EXPECT_EQ(exptutil_partsofstave(0).first, 0);
  EXPECT_EQ(exptutil_partsofstave(1).end, 1);
  EXPECT_EQ(exptutil_partsofstave(2).first, 1);
  EXPECT_EQ(exptutil_partsofstave(2).end, 3);
  unsigned char two = 0;
  EXPECT_EQ(exptutil_firststaveofpart(&b_.score, 0, &two), 0);
  EXPECT_EQ(two, 1);
  EXPECT_EQ(exptutil_firststaveofpart(&b_.score, 2, &two), 2);
  EXPECT_EQ(two, 0);
  EXPECT_TRUE(FailsCheck([&] { exptutil_firststaveofpart(&b_.score, 3, &two); }));
  EXPECT_TRUE(FailsCheck([&] { exptutil_partsofstave(3); }));
  // A join onto a split stave counts parts the map cannot hold.
  b_.Stave(0, 0, 1).voicessplit = 1;
  b_.Stave(0, 0, 2).voicessplit = 0;
  EXPECT_TRUE(FailsCheck([&] { exptutil_makestavetopartmap(&b_.score); }));
}

// Treble clef: p -1 is C (octave 6 in MIDI octaves), p 6 the C below.
// Bar 0 ends with a sharpened C tied into bar 1; bar 1 has a second C.
TEST_F(Exptutil, AccidentalsHoldThroughTheBarInTheirOctaveAndAcrossTies) {
  b_.Make({{1}}, 2);
  const int sharp = b_.Add(0, 0, 0, 0, ScoreBuilder::Chord(300, T(0, 1), {-1}));
  b_.Bar(0, 0, 0, 0).items[sharp].chord.notes[0].accid = Sharp;
  b_.Add(0, 0, 0, 0, ScoreBuilder::Chord(500, T(1, 4), {6}));
  b_.Add(0, 0, 0, 0, ScoreBuilder::Chord(700, T(1, 2), {-1}));
  b_.Add(0, 0, 0, 0, ScoreBuilder::Chord(900, T(3, 4), {-1}));
  b_.Add(0, 0, 0, 1, ScoreBuilder::Chord(1100, T(0, 1), {-1}));
  b_.Add(0, 0, 0, 1, ScoreBuilder::Chord(1500, T(1, 4), {-1}));
  b_.AddSlur(0, 0, {16, 910}, {16, 1090}, -20);
  attach_all(&b_.score);
  ASSERT_TRUE(b_.Sys(0, 0).slurs[0].tie);
  mscrutil_fillinoutindices(&b_.score);
  exptutil_augmentscore(&b_.score);
  struct Case {
    int bar, item, octave, step, alteration;
  } cases[] = {
      {0, 0, 6, 0, 1},  // C sharp
      {0, 1, 5, 0, 0},  // the octave below is not altered
      {0, 2, 6, 0, 1},  // still sharp later in the bar
      {0, 3, 6, 0, 1},
      {1, 0, 6, 0, 1},  // tied: keeps the sharp
      {1, 1, 6, 0, 0},  // untied: the barline cleared it
  };
  for (const Case& c : cases) {
    const exptutil_pitch p = PitchAt(c.bar, c.item);
    EXPECT_EQ(p.octave, c.octave) << c.bar << "/" << c.item;
    EXPECT_EQ(p.step, c.step) << c.bar << "/" << c.item;
    EXPECT_EQ(p.alteration, c.alteration) << c.bar << "/" << c.item;
  }
  int end, start;
  exptutil_gettiesatnote(&b_.score, 0, 0, 0, 0, 3, 0, &end, &start);
  EXPECT_EQ(start, 0);
  EXPECT_EQ(end, -1);
  int slurs[EXPTUTIL_MAXSLURSATNOTE];
  EXPECT_EQ(exptutil_getslurstartsatnote(&b_.score, 0, 0, 0, 0, 3, 0, slurs), 0);  // a tie is no slur
}

TEST_F(Exptutil, KeysClefsAndTheEndsOfTheDiatonicRange) {
  struct Case {
    int key, clef, p, octave, step, alteration;
  } cases[] = {
      {8, Treble, 0, 5, 6, 1},    // 8 sharps as 7: B sharpened
      {1, Treble, 3, 5, 3, 1},    // F sharp
      {1, Treble, 2, 5, 4, 0},    // G natural
      {-8, Treble, 3, 5, 3, -1},  // 8 flats as 7: even F flat
      {-1, Treble, 0, 5, 6, -1},  // B flat
      {0, Bass, 0, 4, 1, 0},      // bass clef's middle line: D
      {0, Treble, 50, 0, 0, 0},   // below C of octave 0
      {0, Treble, -40, 9, 4, 0},  // above the ninth octave
  };
  for (const Case& c : cases) {
    b_.Make({{1}}, 1);
    Put(0, 0, 0, Clef(c.clef, 10));
    Put(0, 0, 0, Key(c.key, 30));
    const int item = b_.Add(0, 0, 0, 0, ScoreBuilder::Chord(300, T(0, 1), {c.p}));
    mscrutil_fillinoutindices(&b_.score);
    exptutil_augmentscore(&b_.score);
    const exptutil_pitch p = PitchAt(0, item);
    EXPECT_EQ(p.octave, c.octave) << c.key << " " << c.p;
    EXPECT_EQ(p.step, c.step) << c.key << " " << c.p;
    EXPECT_EQ(p.alteration, c.alteration) << c.key << " " << c.p;
    b_.Free();
  }
}

TEST_F(Exptutil, BarsStartWhereTheBarsBeforeThemEnd) {
  b_.Make({{1, 1}}, 2);
  b_.Bar(0, 0, 0, 0).items[0].barline.timeslice = T(1, 2);  // a short opening bar
  exptutil_augmentscore(&b_.score);
  const int expected[2][2] = {{T(0, 1), T(1, 2)}, {T(3, 2), T(5, 2)}};
  for (int y = 0; y < 2; ++y)
    for (int b = 0; b < 2; ++b)
      EXPECT_EQ(cmpniffrats(b_.Bar(0, y, 0, b).starttime, expected[y][b]), 0) << y << b;
}

TEST_F(Exptutil, SplitTupletsHaveStemsBothWays) {
  b_.Make({{1}}, 1);
  for (int i = 0; i < 3; ++i) {
    MScriptChord c = ScoreBuilder::Chord(200 + 100 * i, T(i, 12));
    c.tupletID = 5;
    c.stemup = i != 2;
    b_.Add(0, 0, 0, 0, c);
  }
  EXPECT_TRUE(exputil_barcontainssplituplets(&b_.Bar(0, 0, 0, 0)));
  EXPECT_EQ(b_.Bar(0, 0, 0, 0).items[0].chord.tupletID, 0);  // renumbered
  b_.Bar(0, 0, 0, 0).items[2].chord.stemup = 1;
  EXPECT_FALSE(exputil_barcontainssplituplets(&b_.Bar(0, 0, 0, 0)));
}

// The builder's pages: spacing 20 px at 300 dpi, so an output unit is
// 20 / 16 / 300 x 25.4 = 0.105833 mm and a stave of 64 units 6.77 mm
// (bin 68); a cue stave of 48 units is 5.08 mm (bin 51).
TEST_F(Exptutil, StaveHeightsComeFromTheTwoCommonestSizes) {
  struct Case {
    int normal, cue;
    double stave, cuestave;
  } cases[] = {
      {4, 0, 6.8, 0},
      {4, 1, 6.8, 0},    // a quarter of the first peak is not more than it
      {4, 2, 6.8, 5.1},
      {1, 3, 6.8, 5.1},  // the larger is the stave height
  };
  for (const Case& c : cases) {
    b_.Make({{c.normal + c.cue}}, 1);
    for (int k = 0; k < c.cue; ++k) b_.Stave(0, 0, c.normal + k).size = 48;
    const exptutil_layout l = exptutil_findlayoutinfo(&b_.score);
    EXPECT_NEAR(l.staveheight, c.stave, 1e-9) << c.normal << "+" << c.cue;
    EXPECT_NEAR(l.cuestaveheight, c.cuestave, 1e-9) << c.normal << "+" << c.cue;
    b_.Free();
  }
}

TEST_F(Exptutil, MarginsOfEqualSystemsAreTheirDistancesFromThePageEdges) {
  const double u = 20.0 / 16 / 300 * 25.4;
  b_.Make({{1, 1}, {1}}, 1);
  EXPECT_NEAR(exptutil_mrounitinmm(&b_.score, 1), u, 1e-12);
  const exptutil_layout l = exptutil_findlayoutinfo(&b_.score);
  EXPECT_NEAR(l.pagewidth, 2000 * u, 1e-9);
  EXPECT_NEAR(l.pageheight, 3000 * u, 1e-9);
  EXPECT_NEAR(l.leftmargin, 100 * u, 1e-9);
  EXPECT_NEAR(l.rightmargin, 100 * u, 1e-9);
  // The first system's top, 200 units, is more than 2.5 stave heights.
  EXPECT_NEAR(l.topsystemdistance, 2.5 * 6.8, 1e-9);
  EXPECT_NEAR(l.topmargin, 200 * u - 2.5 * 6.8, 1e-9);
  // Page 0's last system ends at 1000 + 64; page 1's at 264.
  EXPECT_NEAR(l.bottommargin, (3000 - 1064) * u - 2.5 * 6.8, 1e-9);
}

TEST_F(Exptutil, AFirstSystemNearTheTopGivesATopMarginOfZero) {
  b_.Make({{1}}, 1);
  b_.Sys(0, 0).top = 100;
  const exptutil_layout l = exptutil_findlayoutinfo(&b_.score);
  EXPECT_NEAR(l.topsystemdistance, 100 * (20.0 / 16 / 300 * 25.4), 1e-9);
  EXPECT_EQ(l.topmargin, 0);
}

TEST_F(Exptutil, TenThousandAndOneSystemsAreAllMeasured) {
  std::vector<int> systems(10001, 1);
  b_.Make({systems}, 1);
  b_.Sys(0, 10000).left = 1100;  // beyond ten thousand: still counted
  const exptutil_layout l = exptutil_findlayoutinfo(&b_.score);
  const double u = 20.0 / 16 / 300 * 25.4;
  EXPECT_NEAR(l.leftmargin + l.rightmargin, 200 * u, 1e-6);
  EXPECT_GT(l.leftmargin, 100 * u);
}

}  // namespace
