// Score utilities and editing: navigation, ties, note and tuplet types,
// the slur curve, beam recounts, key and clef placement, chord splitting,
// copying and appending.
#include <climits>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Code/Varden/Heapmem.h"
#include "Code/Varden/Intmath.h"
#include "Code/Varden/Mscrptio.h"
#include "Code/Varden/Mscrutil.h"
#include "VardenFixture.h"
#include "support/core/Files.h"

namespace {

const std::string kData = std::string(TM_TEST_DATA) + "/mro/";

// Both scores start all zero, and mscrptio_tidyup() has to accept one that was never filled or is
// already tidied. Bars are fetched through Bar() after Make(), which replaces the page array.
class Mscrutil : public VardenTest {
 protected:
  void TearDown() override {
    mscrptio_tidyup(&score_);
    mscrptio_tidyup(&other_);
    VardenTest::TearDown();
  }
  // `systems[p]` systems on page p, each of `staves` staves (linked to the
  // same stave of the next system) of `bars` bars closed by a barline of
  // length 1/1.
  void Make(const std::vector<int>& systems, int staves, int bars) {
    // Allocation goes from the outside in: pages, systems, staves, then bars, each count set
    // beside its block. A test that builds twice tidies score_ in between.
    mscrptio_filldefaultscore(&score_);
    heapmem_zalloc(&score_.pages, int(systems.size() * sizeof(MScriptPage)));
    score_.nofpages = int(systems.size());
    for (size_t p = 0; p < systems.size(); ++p) {
      MScriptPage& page = score_.pages[p];
      heapmem_zalloc(&page.systems, systems[p] * int(sizeof(MScriptSystem)));
      page.nofsystems = systems[p];
      for (int y = 0; y < systems[p]; ++y) {
        MScriptSystem& sys = page.systems[y];
        heapmem_zalloc(&sys.staves, staves * int(sizeof(MScriptStave)));
        sys.nofstaves = staves;
        for (int k = 0; k < staves; ++k) {
          MScriptStave& st = sys.staves[k];
          mscrptio_filldefaultstave(&st);
          st.stavelink = k;
          heapmem_zalloc(&st.bars, bars * int(sizeof(MScriptBar)));
          st.nofbars = st.barroom = bars;
          for (int b = 0; b < bars; ++b) {
            mscrptio_filldefaultbar(&st.bars[b]);
            MScriptBarItem line{};
            line.kind = MSCRIPT_BARLINE;
            // Column 1000 lies right of every chord the tests add (the furthest is 10 + 20 * 39 =
            // 790), so chords go in before the barline and it stays the bar's last item, as the
            // bar queries demand.
            line.barline.leftlinex = 1000;
            line.barline.timeslice = makeniffrat(1, 1);
            mscrutil_insertsymbol(&st.bars[b], &line);
          }
        }
      }
    }
  }
  static void Insert(MScriptBar& bar, MScriptChord c) { mscrutil_insertchord(&bar, &c); }
  MScriptBar& Bar(int p, int y, int k, int b) { return score_.pages[p].systems[y].staves[k].bars[b]; }
  // A crotchet at `column` (stem up) starting at `time`, beam count `beams`.
  static MScriptChord Chord(int column, int time, int p = 0, int beams = 0) {
    MScriptChord c;
    mscrptio_filldefaultchord(&c);
    // Rows run 8 to a position with position 0 at row 32, so position -7 is 32 - 7 * 8 = -24.
    c.flagposn = {-24, column};
    c.time = time;
    c.basicduration = makeniffrat(1, 4);
    c.notes[0].p = p;
    c.nflags = beams;
    return c;
  }
  // Gives the system one slur whose left end is stored as bar 1, item 2, note 0. A leftstave of -1
  // says that the end lies in the previous system, and leftpartner is then the index of the slur
  // there, -1 for none.
  void Slur(int p, int y, int leftstave, int leftpartner, int rightpartner) {
    MScriptSystem& sys = score_.pages[p].systems[y];
    heapmem_zalloc(&sys.slurs, int(sizeof(MScriptSlurEtc)));
    sys.nofslurs = sys.slurroom = 1;
    mscrptio_filldefaultsluretc(&sys.slurs[0]);
    sys.slurs[0].leftstave = leftstave;
    sys.slurs[0].leftbar = 1;
    sys.slurs[0].leftitem = 2;
    sys.slurs[0].leftnote = 0;
    sys.slurs[0].leftpartner = leftpartner;
    sys.slurs[0].rightpartner = rightpartner;
  }

  MScriptScore score_{};
  MScriptScore other_{};
};

TEST_F(Mscrutil, SystemsStavesAndBarsFollowOnAcrossPages) {
  Make({2, 1}, 2, 2);
  struct {
    mscrutil_syspos at, next, prev;
  } const cases[] = {
      {{0, 0}, {0, 1}, {-1, 0}},
      {{0, 1}, {1, 0}, {0, 0}},  // after a page's last system: the next page's first
      {{1, 0}, {-1, 0}, {0, 1}},
  };
  for (const auto& c : cases) {
    const mscrutil_syspos n = mscrutil_nextsystem(&score_, c.at), p = mscrutil_prevsystem(&score_, c.at);
    EXPECT_EQ(n.page, c.next.page);
    if (n.page >= 0) {
      EXPECT_EQ(n.system, c.next.system);
    }
    EXPECT_EQ(p.page, c.prev.page);
    if (p.page >= 0) {
      EXPECT_EQ(p.system, c.prev.system);
    }
  }
  EXPECT_TRUE(mscrutil_systemislastone(&score_, 1, 0));
  EXPECT_FALSE(mscrutil_systemislastone(&score_, 0, 1));
  // Crossed links: stave 0 of the first system carries on as stave 1 of the second. Going on from
  // bar 1, the last, lands on system 1, stave 1, bar 0. Going back has to find the stave whose
  // link points there, which is stave 0.
  score_.pages[0].systems[0].staves[0].stavelink = 1;
  score_.pages[0].systems[0].staves[1].stavelink = 0;
  const symindex after = mscrutil_nextbar(&score_, symindex{0, 0, 0, 1, 0});
  EXPECT_EQ(after.system, 1);
  EXPECT_EQ(after.stave, 1);
  EXPECT_EQ(after.bar, 0);
  const symindex before = mscrutil_prevbar(&score_, after);
  EXPECT_EQ(before.system, 0);
  EXPECT_EQ(before.stave, 0);
  EXPECT_EQ(before.bar, 1);
  EXPECT_EQ(mscrutil_nextbar(&score_, symindex{1, 0, 0, 1, 0}).page, -1);
  EXPECT_EQ(mscrutil_prevbar(&score_, symindex{0, 0, 1, 0, 0}).page, -1);
  // A wrong index is a failed check, unlike walking off either end: here item 1 in a bar that
  // holds just its barline, then page 2 in a score of two pages.
  EXPECT_TRUE(FailsCheck([&] { mscrutil_symbolfromindex(&score_, symindex{0, 0, 0, 0, 1}); }));
  EXPECT_TRUE(FailsCheck([&] { mscrutil_symbolfromindex(&score_, symindex{2, 0, 0, 0, 0}); }));
}

TEST_F(Mscrutil, SlurEndsComeFromThePartnerInThePreviousSystem) {
  Make({1, 1}, 1, 2);
  Slur(0, 0, 0, -1, 0);
  Slur(1, 0, -1, 0, -1);
  // The result repeats the bar and item stored in the partner. These bars hold one item each, so
  // the lookup does not need item 2 to exist.
  slurend e = mscrutil_findleftofslur(&score_, 1, 0, 0);
  EXPECT_EQ(e.sym.page, 0);
  EXPECT_EQ(e.sym.bar, 1);
  EXPECT_EQ(e.sym.item, 2);
  EXPECT_EQ(mscrutil_findslurpartner(&score_, 1, 0, 0), &score_.pages[0].systems[0].slurs[0]);
  score_.pages[1].systems[0].slurs[0].leftpartner = -1;
  EXPECT_EQ(mscrutil_findleftofslur(&score_, 1, 0, 0).sym.page, -1);
  EXPECT_EQ(mscrutil_findslurpartner(&score_, 1, 0, 0), nullptr);
  // A partner where there is no neighbouring system breaks the model.
  score_.pages[0].systems[0].slurs[0].leftstave = -1;
  // Page 0 holds the first system, so partner 0 has nothing to refer to. A partner of -1 just gave
  // page -1 above.
  score_.pages[0].systems[0].slurs[0].leftpartner = 0;
  EXPECT_TRUE(FailsCheck([&] { mscrutil_findleftofslur(&score_, 0, 0, 0); }));
}

TEST_F(Mscrutil, TiesNeedAdjacentChordsAndMatchingNotes) {
  // Bar 0 ends with a crotchet at 3/4; bar 1 is of zero time; bar 2 has
  // chords at 0 and 1/4.
  Make({1}, 1, 3);
  MScriptBar& b0 = Bar(0, 0, 0, 0);
  b0.items[0].barline.timeslice = makeniffrat(1, 1);
  // The crotchet fills its bar to the end: 3/4 + 1/4 = 1/1, the bar's timeslice, which leaves no
  // gap before the next bar.
  Insert(b0, Chord(100, makeniffrat(3, 4)));
  Bar(0, 0, 0, 1).items[0].barline.timeslice = makeniffrat(0, 1);
  Insert(Bar(0, 0, 0, 2), Chord(100, makeniffrat(0, 1)));
  Insert(Bar(0, 0, 0, 2), Chord(200, makeniffrat(1, 4)));
  const symindex last{0, 0, 0, 0, 0}, first{0, 0, 0, 2, 0}, second{0, 0, 0, 2, 1};
  EXPECT_TRUE(mscrutil_chordsaretieable(&score_, last, first));  // over the zero-time bar
  EXPECT_FALSE(mscrutil_chordsaretieable(&score_, last, second));
  EXPECT_TRUE(mscrutil_chordsaretieable(&score_, first, second));  // in one bar
  Bar(0, 0, 0, 1).items[0].barline.timeslice = makeniffrat(1, 1);
  EXPECT_FALSE(mscrutil_chordsaretieable(&score_, last, first));
  Bar(0, 0, 0, 1).items[0].barline.timeslice = makeniffrat(0, 1);

  // A second head without an accidental goes on sounding as the first, so flat then none ties. A
  // different sign, or a natural written after a plain head, does not.
  struct {
    int first, second, tieable;
  } const accidentals[] = {{Flat, Sharp, 0}, {Flat, None, 1}, {Sharp, Sharp, 1}, {None, Natural, 0}};
  MScriptChord& a = Bar(0, 0, 0, 0).items[0].chord;
  MScriptChord& b = Bar(0, 0, 0, 2).items[0].chord;
  for (const auto& c : accidentals) {
    a.notes[0].accid = static_cast<unsigned char>(c.first);
    b.notes[0].accid = static_cast<unsigned char>(c.second);
    EXPECT_EQ(mscrutil_headsaretieable(&score_, slurend{last, 0}, slurend{first, 0}), c.tieable)
        << c.first << " " << c.second;
  }
  b.notes[0].accid = None;
  a.staccato = 1;
  b.tenuto = 1;
  EXPECT_FALSE(mscrutil_headsaretieable(&score_, slurend{last, 0}, slurend{first, 0}));
  b.tenuto = 0;
  b.notes[0].p = 1;
  EXPECT_FALSE(mscrutil_headsaretieable(&score_, slurend{last, 0}, slurend{first, 0}));
}

TEST_F(Mscrutil, NoteTypesAndTupletNormalTypes) {
  MScriptChord c = Chord(0, 0);
  // A solid head is type 4, doubled for each flag or beam. Two flags give 16, and a beamed chord
  // takes the larger of its sides, max(1, 3) = 3, so 32. Seven flags would give 512, which is
  // beyond the types and answers -1.
  struct {
    int shape, nofnodes, nflags, nofleft, nofright, type;
  } const cases[] = {
      {Solid, 1, 2, 0, 0, 16}, {Solid, 3, 0, 1, 3, 32},    {Solid, 1, 7, 0, 0, -1}, {Minim, 1, 0, 0, 0, 2},
      {SBreveRest, 1, 0, 0, 0, 1}, {Breve, 1, 0, 0, 0, 0}, {HDSQuaverRest, 1, 0, 0, 0, 64},
      {MultiBarRest, 1, 0, 0, 0, -1}, {InvisibleRest, 1, 0, 0, 0, -1}, {Grace, 1, 1, 0, 0, 8},
  };
  for (const auto& k : cases) {
    c.notes[0].shape = static_cast<unsigned char>(k.shape);
    c.beam.nofnodes = k.nofnodes;
    c.nflags = k.nflags;
    c.beam.nofleft = k.nofleft;
    c.beam.nofright = k.nofright;
    EXPECT_EQ(mscrutil_typeofnoteofchord(&c), k.type) << k.shape << " " << k.nflags;
  }
  Make({1}, 1, 1);
  MScriptBar& bar = Bar(0, 0, 0, 0);
  // Three quavers in the time of two, with an ID of 5 that is renumbered to 0 below. They sound 3
  // * 1/8 * 2/3 = 1/4, and 1/4 shared among the numerator's 2 notes is 1/8, hence type 8.
  for (int i = 0; i < 3; ++i) {
    MScriptChord q = Chord(100 + 40 * i, 0);
    q.basicduration = makeniffrat(1, 8);
    q.tuplettransform = maketwothirdsniffrat();
    q.tupletID = 5;
    mscrutil_insertchord(&bar, &q);
  }
  EXPECT_EQ(mscrutil_sortouttupletIDs(&bar), 1);
  EXPECT_EQ(mscrutil_normaltypenoteoftuplet(&bar, 0), 8);
  // Three sixteenths over a numerator of 1: 3/16, no note type.
  for (int i = 0; i < 3; ++i) bar.items[i].chord.tuplettransform = makeniffrat(1, 1);
  bar.items[0].chord.basicduration = makeniffrat(1, 16);
  bar.items[1].chord.basicduration = makeniffrat(1, 16);
  bar.items[2].chord.basicduration = makeniffrat(1, 16);
  EXPECT_EQ(mscrutil_normaltypenoteoftuplet(&bar, 0), -1);
  EXPECT_EQ(mscrutil_normaltypenoteoftuplet(&bar, 3), -1);
}

TEST_F(Mscrutil, ClefTypesAndExpressionPositions) {
  struct {
    int shape, pitchposn, type;
  } const clefs[] = {{Treble, 2, 0}, {TrebleUp8, 5, 1}, {TrebleDown8, 2, 2}, {Bass, -2, 3}, {BassDown8, 0, 5},
                     {Alto, 0, 6},   {Alto, -2, 7},    {Alto, 2, 8},        {Alto, 4, 9},  {Alto, -4, 10},
                     {Alto, 6, 0},   {Bass, 0, 10}};  // an F clef on the middle line: baritone
  for (const auto& k : clefs) {
    MScriptClef c{};
    c.shape = static_cast<unsigned char>(k.shape);
    c.pitchposn = k.pitchposn;
    EXPECT_EQ(mscrutil_cleftypefromshapeposn(&c), k.type) << k.shape << " " << k.pitchposn;
  }
  MScriptClef c{};
  EXPECT_EQ(mscrutil_clefshapeposnfromtype(&c, 10), 0);  // row of position -4
  EXPECT_EQ(c.shape, Alto);
  // The returned row is the clef's centre and need not match pitchposn: row 32 is the middle line,
  // while position -2 would by itself be row 16.
  EXPECT_EQ(mscrutil_clefshapeposnfromtype(&c, 4), 32);
  EXPECT_EQ(c.pitchposn, -2);
  EXPECT_EQ(mscrutil_clefshapeposnfromtype(&c, 42), 32);
  EXPECT_EQ(c.shape, Treble);

  MScriptChord n = Chord(0, 0);
  n.flagposn.row = -24;  // position -7
  n.headend = 4;
  EXPECT_EQ(mscrutil_pitchposnforexpr(&n), -7);
  // With the stem down the chord no longer reaches above the stave, and the answer comes no closer
  // than -5.
  n.flagposn.row = 80;  // a stem down: position 6
  EXPECT_EQ(mscrutil_pitchposnforexpr(&n), -5);
  n.headend = -2;
  n.accent = 1;
  EXPECT_EQ(mscrutil_pitchposnforexpr(&n), -6);
  n.notes[0].shape = CrotchetRest;
  n.flagposn.row = 32;
  EXPECT_EQ(mscrutil_pitchposnforexpr(&n), -5);
}

TEST_F(Mscrutil, SlurCurve) {
  // The control points sit 20 in from either end and 52 off the straight line, on the side given
  // by the radius's sign. A cubic passes its middle at three quarters of that, 0.75 * 52 = 39,
  // close to the radius of 40.
  struct {
    int r0, c0, r1, c1, radius;
    int points[8];
  } const cases[] = {
      {0, 0, 0, 96, -40, {0, 0, -52, 20, -52, 76, 0, 96}},
      {0, 0, 0, 96, 40, {0, 0, 52, 20, 52, 76, 0, 96}},
      {0, 0, 0, 96, 0, {0, 0, 0, 20, 0, 76, 0, 96}},
  };
  for (const auto& k : cases) {
    mscrutil_bezier b{};
    mscrutil_makebezierfromslurpoints(&b, k.r0, k.c0, k.r1, k.c1, k.radius);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(b.pts[i].row, k.points[2 * i]) << k.radius << " point " << i;
      EXPECT_EQ(b.pts[i].column, k.points[2 * i + 1]) << k.radius << " point " << i;
    }
  }
  mscrutil_bezier b{};
  EXPECT_TRUE(FailsCheck([&] { mscrutil_makebezierfromslurpoints(&b, 0, 96, 0, 96, 10); }));
}

TEST_F(Mscrutil, BeamedGroupsAreRecounted) {
  // The outer chords have beams on one side only, so the choice lies in the middle one. Its full
  // count goes to the side whose neighbour has more, the left when they are equal, and the other
  // side gets what it shares with its neighbour. Counts 1, 3, 2 give left min(3, 1) = 1 and right
  // 3; counts 1, 2, 1 give left 2 and right 1.
  struct {
    std::vector<int> counts;
    int left, right, lastleft;
  } const cases[] = {
      {{1, 2, 1}, 2, 1, 1},
      {{1, 1, 2}, 1, 1, 2},
      {{2, 1, 2}, 1, 1, 2},
      {{1, 3, 2}, 1, 3, 2},
  };
  for (const auto& k : cases) {
    Make({1}, 1, 1);
    MScriptBar& bar = Bar(0, 0, 0, 0);
    for (size_t i = 0; i < k.counts.size(); ++i) {
      MScriptChord c = Chord(100 + 50 * int(i), 0, 0, k.counts[i]);
      mscrutil_insertchord(&bar, &c);
      bar.items[i].chord.beam.id = 7;
    }
    mscrutil_sortoutbeamedgroup(&bar, 7);
    EXPECT_EQ(bar.items[0].chord.beam.nofleft, 0);
    EXPECT_EQ(bar.items[1].chord.beam.nofleft, k.left);
    EXPECT_EQ(bar.items[1].chord.beam.nofright, k.right);
    EXPECT_EQ(bar.items[2].chord.beam.nofleft, k.lastleft);
    EXPECT_EQ(bar.items[2].chord.beam.nofnodes, 3);
    EXPECT_EQ(bar.items[1].chord.nflags, 0);
    mscrptio_tidyup(&score_);
  }
  // A group longer than a bar's usual share: every chord is counted.
  Make({1}, 1, 1);
  MScriptBar& bar = Bar(0, 0, 0, 0);
  for (int i = 0; i < 40; ++i) {
    MScriptChord c = Chord(10 + 20 * i, 0, 0, 1);
    mscrutil_insertchord(&bar, &c);
    bar.items[i].chord.beam.id = 0;
  }
  mscrutil_sortoutbeamedgroup(&bar, 0);
  EXPECT_EQ(bar.items[39].chord.beam.nofnodes, 40);
  EXPECT_EQ(bar.items[39].chord.beam.nofleft, 1);
  EXPECT_EQ(mscrutil_newbeamposition(&bar, 0, MSCRUTIL_BEAMDECIDE), mscrptio_noteposntostaver(-4));
  EXPECT_EQ(mscrutil_newbeamposition(&bar, 0, MSCRUTIL_BEAMBELOW), mscrptio_noteposntostaver(4));
  EXPECT_TRUE(FailsCheck([&] { mscrutil_sortoutbeamedgroup(&bar, 3); }));
}

TEST_F(Mscrutil, DeletingAChordOfABeamedPairLeavesTheOtherFlagged) {
  Make({1}, 1, 1);
  MScriptBar& bar = Bar(0, 0, 0, 0);
  Insert(bar, Chord(50, 0, 0, 0));  // unbeamed, id 0
  for (int i = 0; i < 2; ++i) {
    MScriptChord c = Chord(100 + 50 * i, 0, 0, 0);
    mscrutil_insertchord(&bar, &c);
    // The beam is written straight into the bar, because mscrutil_insertchord() refuses a chord
    // that is already in a group, as tested further down. The pair shares id 4 and two beams.
    bar.items[i + 1].chord.beam = {4, 2, i == 0 ? 0 : 2, i == 0 ? 2 : 0};
  }
  mscrutil_deletesymbol(&bar, 1);
  ASSERT_EQ(bar.nofitems, 3);
  // What is left of a pair cannot keep a beam, so its two left-hand beams become two flags and the
  // note keeps its type, a sixteenth.
  const MScriptChord& left = bar.items[1].chord;
  EXPECT_EQ(left.beam.nofnodes, 1);
  EXPECT_EQ(left.beam.nofleft, 0);
  EXPECT_EQ(left.nflags, 2);
  EXPECT_EQ(left.beam.id, 1);  // renumbered in order of appearance
  EXPECT_EQ(bar.items[2].kind, MSCRIPT_BARLINE);
  EXPECT_EQ(mscrutil_firstfreebeamid(&bar), 2);
  MScriptChord beamed = Chord(10, 0);
  beamed.beam.nofnodes = 2;
  EXPECT_TRUE(FailsCheck([&] { mscrutil_insertchord(&bar, &beamed); }));
  // Moving an item and sorting it back into place.
  bar.items[0].chord.flagposn.column = 400;
  // Column 400 is past the other chord, which stands at 150, and before the barline at 1000, so
  // item 0 moves to index 1, which is returned.
  EXPECT_EQ(mscrutil_bartracksort(&bar, 0), 1);
  EXPECT_EQ(bar.items[1].chord.flagposn.column, 400);
}

TEST_F(Mscrutil, KeysAndClefsArePlacedInTheFirstBar) {
  Make({1}, 1, 1);
  MScriptStave& st = score_.pages[0].systems[0].staves[0];
  ASSERT_TRUE(mscrutil_putkeyinstave(&st, 2));
  EXPECT_EQ(st.bars[0].items[0].keysig.centre.column, 48 + 16);
  mscrptio_tidyup(&score_);
  Make({1}, 1, 1);
  MScriptStave& s2 = score_.pages[0].systems[0].staves[0];
  ASSERT_TRUE(mscrutil_putclefinstave(&s2, Bass, -2));
  EXPECT_EQ(s2.bars[0].items[0].clef.centre.column, 24);
  // Moved off the 24 it was placed at, so that the last checks can tell a kept column from a fresh
  // one.
  s2.bars[0].items[0].clef.centre.column = 20;
  ASSERT_TRUE(mscrutil_putkeyinstave(&s2, -3));
  const MScriptBar& bar = s2.bars[0];
  ASSERT_EQ(bar.nofitems, 3);
  EXPECT_EQ(bar.items[1].kind, MSCRIPT_KEYSIG);
  EXPECT_EQ(bar.items[1].keysig.centre.column, 60);
  EXPECT_EQ(bar.items[1].keysig.centre.row, 32);
  EXPECT_TRUE(niffratisimpossible(bar.items[1].keysig.timeslice));
  // A second key changes the one there; a clef change keeps its column.
  ASSERT_TRUE(mscrutil_putkeyinstave(&s2, 4));
  EXPECT_EQ(s2.bars[0].nofitems, 3);
  EXPECT_EQ(s2.bars[0].items[1].keysig.key, 4);
  ASSERT_TRUE(mscrutil_putclefinstave(&s2, Alto, -2));
  EXPECT_EQ(s2.bars[0].items[0].clef.centre.column, 20);
  EXPECT_EQ(s2.bars[0].items[0].clef.centre.row, 16);
}

TEST_F(Mscrutil, KeysAndClefsAreCopiedOnwardsAndRepeatsSeen) {
  Make({2, 1}, 2, 1);
  ASSERT_TRUE(mscrutil_putkeyinstave(&score_.pages[0].systems[0].staves[1], -2));
  // The last two arguments choose the direction: the first across the staves of the system, the
  // second on through later systems. Here the key follows stave 1 over the page break, and stave 0
  // keeps just its barline.
  EXPECT_TRUE(mscrutil_copykeysigorclef(&score_, symindex{0, 0, 1, 0, 0}, 0, 1));
  EXPECT_EQ(Bar(1, 0, 1, 0).items[0].keysig.key, -2);
  EXPECT_EQ(Bar(1, 0, 0, 0).nofitems, 1);
  EXPECT_TRUE(mscrutil_keyisrepeat(&score_, 1, 0, 1, -2));
  EXPECT_FALSE(mscrutil_keyisrepeat(&score_, 1, 0, 0, -2));
  // A stave without a key signature counts as key 0, so 0 is a repeat there and -2 is not. The
  // first system has nothing to repeat.
  EXPECT_TRUE(mscrutil_keyisrepeat(&score_, 1, 0, 0, 0));
  EXPECT_FALSE(mscrutil_keyisrepeat(&score_, 0, 0, 1, -2));
  ASSERT_TRUE(mscrutil_putclefinstave(&score_.pages[0].systems[1].staves[0], Bass, -2));
  EXPECT_TRUE(mscrutil_copykeysigorclef(&score_, symindex{0, 1, 0, 0, 0}, 1, 0));
  EXPECT_EQ(Bar(0, 1, 1, 0).items[0].clef.shape, Bass);
  EXPECT_TRUE(mscrutil_clefisrepeat(&score_, 1, 0, 1, 3));
  EXPECT_FALSE(mscrutil_clefisrepeat(&score_, 0, 1, 1, 0));  // the stave before has no clef
  // Item 0 of that bar is its barline, and the call takes only a key or a clef.
  EXPECT_TRUE(FailsCheck([&] { mscrutil_copykeysigorclef(&score_, symindex{0, 0, 0, 0, 0}, 1, 1); }));
}

TEST_F(Mscrutil, AStemUpTwoNoteChordSplitsIntoTwoVoices) {
  Make({1}, 1, 1);
  MScriptChord c = Chord(200, 0);
  c.nofnotes = 2;
  c.notes[0].p = -1;
  c.notes[1] = c.notes[0];
  c.notes[1].p = 3;
  c.headend = 3;
  mscrutil_insertchord(&Bar(0, 0, 0, 0), &c);
  ASSERT_TRUE(mscrutil_splitchordsinstave(&score_, 0, 0, 0));
  const MScriptBar& bar = Bar(0, 0, 0, 0);
  ASSERT_EQ(bar.nofitems, 3);
  // The two stems stand on either side of the same heads: the same column.
  const MScriptChord& up = bar.items[0].chord;
  const MScriptChord& down = bar.items[1].chord;
  EXPECT_TRUE(up.stemup);
  EXPECT_EQ(up.nofnotes, 1);
  EXPECT_EQ(up.notes[0].p, -1);
  EXPECT_EQ(up.headend, -1);
  EXPECT_FALSE(down.stemup);
  EXPECT_EQ(down.nofnotes, 1);
  EXPECT_EQ(down.notes[0].p, 3);
  // An up stem is on the right of its head and a down stem on the left, 20 columns apart here: 200
  // - 20 = 180. The down stem ends six positions below its head, at row 56 + 48 = 104.
  EXPECT_EQ(down.flagposn.column, 180);
  EXPECT_EQ(down.flagposn.row, mscrptio_noteposntostaver(3) + 48);
  EXPECT_EQ(down.tupletID, -1);
  EXPECT_NE(down.beam.id, up.beam.id);
  // Unbeamed stems are set to a sensible length.
  MScriptChord s = up;
  // The stem ends seven positions from the head: -1 - 7 = -8 and -9 - 7 = -16. A down stem from
  // -12 would end at -5, above the stave, so it is drawn on to the middle line, row 32.
  mscrutil_makestemofchordok(&s);
  EXPECT_EQ(s.flagposn.row, mscrptio_noteposntostaver(-8));
  s.notes[0].p = -9;
  mscrutil_makestemofchordok(&s);
  EXPECT_EQ(s.flagposn.row, mscrptio_noteposntostaver(-16));
  s.stemup = 0;
  s.notes[0].p = -12;
  mscrutil_makestemofchordok(&s);
  EXPECT_EQ(s.flagposn.row, 32);
}

TEST_F(Mscrutil, CopiesAndAppendsWriteTheSameFile) {
  char t[] = "/tmp/tm-mrou-XXXXXX";
  ASSERT_NE(mkdtemp(t), nullptr);
  const std::string dir = t;
  const std::string source = kData + "every-value.mro";
  ASSERT_EQ(mscrptio_inputscore(&other_, source.c_str()), nullptr);
  ASSERT_TRUE(mscrutil_copyscore(&score_, &other_));
  // The source is tidied before the copy is written, so a copy that still shared its memory would
  // show up.
  mscrptio_tidyup(&other_);
  ASSERT_EQ(mscrptio_outputscore(&score_, (dir + "/copy.mro").c_str()), nullptr);
  EXPECT_EQ(testsupport::ReadFileText(dir + "/copy.mro"), testsupport::ReadFileText(source));

  const int pages = score_.nofpages;
  // Set to differ from the file's 1. Appending hands the file's value back through the pointer and
  // leaves the score's own alone.
  score_.preedit = 0;
  int preedit = -1;
  EXPECT_EQ(mscrutil_appendtoscore(&score_, source.c_str(), &preedit), nullptr);
  EXPECT_EQ(score_.nofpages, 2 * pages);
  EXPECT_EQ(preedit, 1);
  EXPECT_EQ(score_.preedit, 0);
  EXPECT_STREQ(mscrutil_appendtoscore(&score_, (kData + "bad/Xmsenum.mro").c_str(), &preedit), "Xmsenum");
  EXPECT_EQ(score_.nofpages, 2 * pages);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

TEST_F(Mscrutil, BarQueriesAcrossTheStavesOfASystem) {
  Make({1}, 2, 2);
  const MScriptSystem& sys = score_.pages[0].systems[0];
  for (int k = 0; k < 2; ++k) Bar(0, 0, k, 0).items[0].barline.timeslice = makeniffrat(0, 1);
  EXPECT_TRUE(mscrutil_bariszerotime(&sys, 0));
  EXPECT_FALSE(mscrutil_barisfictitious(&sys, 0));
  Bar(0, 0, 0, 0).items[0].barline.invented = 1;
  EXPECT_TRUE(mscrutil_barisfictitious(&sys, 0));
  EXPECT_FALSE(mscrutil_bariszerotime(&sys, 1));
  MScriptChord rest = Chord(100, 0);
  rest.notes[0].shape = MultiBarRest;
  rest.nofmmrestbars = 12;
  // The rest is on stave 1 only, so finding its count of 12 means looking past the first stave.
  Insert(Bar(0, 0, 1, 1), rest);
  EXPECT_EQ(mscrutil_mmrestnofbars(&sys, 1), 12);
  EXPECT_EQ(mscrutil_mmrestnofbars(&sys, 0), 0);
  mscrutil_itemref found[4];
  EXPECT_EQ(mscrutil_findsymbolsinsamebar(found, 4, &sys, 1, MSCRIPT_CHORD), 1);
  EXPECT_EQ(found[0].stave, 1);
  EXPECT_EQ(mscrutil_findsymbolsinsamebar(found, 4, &sys, 1, MSCRIPT_BARLINE), 2);
  // Two chords in the first stave's bar: more than one a stave.
  Insert(Bar(0, 0, 0, 1), Chord(100, 0));
  Insert(Bar(0, 0, 0, 1), Chord(200, 0));
  EXPECT_TRUE(FailsCheck([&] { mscrutil_findsymbolsinsamebar(found, 4, &sys, 1, MSCRIPT_CHORD); }));
  EXPECT_EQ(mscrutil_firstfreetupletID(&Bar(0, 0, 0, 1)), 0);
  EXPECT_EQ(mscrutil_firstclefinbar(&Bar(0, 0, 0, 1)), -1);
  // A bar that does not end with its barline breaks the model.
  Bar(0, 0, 1, 0).items[0].kind = MSCRIPT_KEYSIG;
  EXPECT_TRUE(FailsCheck([&] { mscrutil_bariszerotime(&sys, 0); }));
}

TEST_F(Mscrutil, LyricElementsGrowAndSortBackIntoPlace) {
  MScriptLyricLine line;
  mscrptio_filldefaultlyricline(&line);
  for (int c : {100, 200, 300}) {
    ASSERT_TRUE(mscrutil_extendlyriclineforinsert(&line));
    line.elements[line.nofelements - 1].midc = c;
  }
  // The centres are now 250, 200, 300. The named element moves between the other two, and its new
  // index, 1, is returned.
  line.elements[0].midc = 250;
  EXPECT_EQ(mscrutil_lyriclinetracksort(&line, 0), 1);
  // This element goes right to the front: 10 is the middle of its extender, which runs from 0 to
  // 20. The others shift up, which puts 200 at index 1.
  line.elements[2].midc = 10;
  line.elements[2].extender = 1;
  line.elements[2].c0 = 0;
  line.elements[2].c1 = 20;
  EXPECT_EQ(mscrutil_lyriclinetracksort(&line, 2), 0);
  EXPECT_EQ(line.elements[1].midc, 200);
  // The line is a local and belongs to no score, so the fixture does not release it.
  mscrptio_emptylyricline(&line);
}

}  // namespace
