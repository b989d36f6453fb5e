// The contents of one bar: heads on stems, beam groups and counts, flags,
// stemless and rest chords, the clean-up of chords, the page-wide
// attachments, full stores; then tuplets, key and time signatures and
// clefs. Objects are stored straight into the finders' stores and joined
// in the candidate graph by hand, so every case shows exactly what it
// tests.
#include <functional>
#include <string>
#include <vector>

#include "Code/Varden/Barcalcsi.h"
#include "Code/Varden/Findbeam.h"
#include "Code/Varden/Findhead.h"
#include "Code/Varden/Findscal.h"
#include "Code/Varden/Findstav.h"
#include "Code/Varden/Findstem.h"
#include "Code/Varden/Findtupb.h"
#include "Code/Varden/Fxdszsym.h"
#include "Code/Varden/Intmath.h"
#include "Code/Varden/Lnheadpt.h"
#include "Code/Varden/Mocgraph.h"
#include "Code/Varden/Mscript.h"
#include "Code/Varden/Mscrptio.h"
#include "Code/Varden/Onebpp.h"
#include "VardenFixture.h"

namespace {

constexpr int kSpacing = 16;  // px
constexpr int kWidth = 1200, kHeight = 600;
// Stave 0's lines at rows 100-164 (middle 132), stave 1's at 300-364
// (middle 332), both from column 20 to 1180, one system.
constexpr int kStaveTop[2] = {100, 300};

class Bar : public VardenTest {
 protected:
  void SetUp() override {
    VardenTest::SetUp();
    PageBits bits(kWidth, kHeight);
    bits.set(1, 1);
    ASSERT_EQ(onebpp_tallowmerebmpsetup(bits.data(), kWidth, kHeight, 0), nullptr);
    for (int top : kStaveTop) {
      stavelinemodel* m = newstavelinemodel();
      initlinemodelhiresposns(m);
      m->noflines = 5;
      m->left = 20;
      m->right = 1180;
      m->systemnum = 0;
      m->spacing = kSpacing * 1024;
      for (int k = 0; k < 5; ++k)
        for (int c = 0; c < kWidth; ++c) m->rposns[k][c] = (top + k * kSpacing) * 1024;
      keepnewstavelinemodel();
    }
    findscal_setdominant(kSpacing * 1024);
    lnheadpt_init();
    mscript_makeemptyscore("bars");
    mscript_addpage("page.tif");
  }
  void TearDown() override {
    barcalcs_clearbarstores();
    VardenTest::TearDown();
  }

  // A page as new, for the next case of a table.
  void Fresh() {
    TearDown();
    SetUp();
  }

  static int Row(int p, int stave = 0) { return kStaveTop[stave] + 32 + 8 * p; }
  // A head 20 px wide centred on `column`.
  static int Head(int p, int column, int type = FINDHEAD_SOLID, int stave = 0) {
    const int h = findhead_storehead(type, column - 10, column + 10, Row(p, stave), 0);
    mocgraph_addvertex(MOC_NOTEHEAD, h);
    return h;
  }
  static int Stem(int column, int top, int bottom) {
    const int s = findstem_storestem(top, column, bottom, column, 2 * 1024);
    mocgraph_addvertex(MOC_STEM, s);
    return s;
  }
  // An up stem on the head's right side, 3.5 spacings long.
  static int UpStem(int head) {
    const int s = Stem(findhead_getrightposn(head) - 1, findhead_getrposn(head) - 56, findhead_getrposn(head));
    mocgraph_addedge(MOC_NOTEHEAD, head, 6, MOC_STEM, s, 10, 100);
    return s;
  }
  static int Beam(int lr, int lc, int rr, int rc, const std::vector<int>& stems, int thick = 6) {
    const int b = findbeam_storebeam(lr, lc, rr, rc, thick * 1024, 0);
    mocgraph_addvertex(MOC_BEAM, b);
    for (int s : stems) mocgraph_addedge(MOC_BEAM, b, 11, MOC_STEM, s, 1, 100);
    return b;
  }
  static int Symbol(int code, int l, int t, int r, int b) {
    const int i = fxdszsym_storeclassification(l, t, r, b, code, 100, (t + b) / 2);
    mocgraph_addvertex(code, i);
    return i;
  }
  // Builds bar 0 of stave k over the whole stave.
  static void Build(int k = 0, int x0 = 20, int x1 = 1180) {
    mscript_addemptybar(0, k);
    barcalcs_resetbarids();
    lookinbar(0, k, x0, x1);
  }
  static std::vector<MScriptChord> Chords() { return std::vector<MScriptChord>(chordsinbar, chordsinbar + nofchordsinbar); }
  // A builder chord after sorting out: an up stem at `column`, one note.
  static MScriptChord Built(int column, int shape, int id, int left = 0, int right = 0, int flags = 0) {
    MScriptChord c;
    initchordinbar(&c);
    c.stem = column;
    c.stemup = 1;
    c.stemtop = geometry_point{90, column};
    c.stembottom = geometry_point{132, column};
    c.nofnotes = 1;
    c.notes[0].shape = static_cast<unsigned char>(shape);
    c.notes[0].p = 0;
    c.notes[0].normalside = 1;
    c.beam.id = id;
    c.beam.nofleft = left;
    c.beam.nofright = right;
    c.nflags = flags;
    return c;
  }
  static void Hold(const std::vector<MScriptChord>& chords) {
    barcalcs_readychords();
    barcalcs_resetbarids();
    for (const MScriptChord& c : chords) chordsinbar[nofchordsinbar++] = c;
    for (int i = 0; i < nofchordsinbar; ++i) {
      int n = 0;
      for (int j = 0; j < nofchordsinbar; ++j) n += chordsinbar[j].beam.id == chordsinbar[i].beam.id;
      chordsinbar[i].beam.nofnodes = n;
    }
  }
};

// Four quavers under one sloping beam: one group, its ends open, the stem
// tops laid on the beam's line.
TEST_F(Bar, FourBeamedQuaversFormOneGroup) {
  std::vector<int> stems;
  for (int i = 0; i < 4; ++i) {
    const int s = Stem(200 + 40 * i, 80, Row(0));
    mocgraph_addedge(MOC_NOTEHEAD, Head(0, 191 + 40 * i), 6, MOC_STEM, s, 10, 100);
    stems.push_back(s);
  }
  Beam(90, 199, 102, 321, stems);
  Build();
  std::vector<MScriptChord> c = Chords();
  ASSERT_EQ(c.size(), 4u);
  const int tops[] = {87, 91, 95, 99};  // 90 - 3 + 12 x (column - 200) / 120
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(c[i].beam.id, c[0].beam.id) << i;
    EXPECT_EQ(c[i].beam.nofnodes, 4) << i;
    EXPECT_EQ(c[i].stemtop.row, tops[i]) << i;
    EXPECT_EQ(c[i].nflags, 0) << i;
    EXPECT_EQ(c[i].stemup, 1) << i;
  }
  EXPECT_EQ(c[0].beam.nofleft, 0);
  EXPECT_EQ(c[0].beam.nofright, 1);
  EXPECT_EQ(c[3].beam.nofright, 0);
  MScriptBarline end{};
  end.type = Single;
  end.origcentre = geometry_point{-1, 1100};
  mscript_addbarlineset(0, 0, &end, 1095, 1105);
  mscript_barcomplete(0, 0);
  int n = 0;
  const MScriptChord* model = mscript_getchordsinbar(0, 0, 0, 0, &n);
  ASSERT_EQ(n, 4);
  for (int i = 1; i < 3; ++i) {
    EXPECT_GE(model[i].beam.nofleft, 1) << i;
    EXPECT_GE(model[i].beam.nofright, 1) << i;
  }
}

// A stem alone in its group turns its beam fragments into flags.
TEST_F(Bar, ALoneStemsBeamFragmentsBecomeFlags) {
  for (int fragments : {1, 2}) {
    Fresh();
    const int s = UpStem(Head(0, 200));
    for (int f = 0; f < fragments; ++f) Beam(Row(0) - 50 + 8 * f, 209, Row(0) - 50 + 8 * f, 225, {s}, 4);
    Build();
    ASSERT_EQ(nofchordsinbar, 1) << fragments;
    EXPECT_EQ(chordsinbar[0].nflags, fragments);
    EXPECT_EQ(chordsinbar[0].beam.nofleft, 0);
    EXPECT_EQ(chordsinbar[0].beam.nofright, 0);
  }
}

// The chord's dots are the mean of its heads' dots, rounded up, at most 3.
TEST_F(Bar, DotsAreAveragedOverTheHeads) {
  struct {
    std::vector<int> dots;
    int want;
  } cases[] = {{{1, 0, 0}, 1}, {{2, 2, 2}, 2}, {{4, 0, 0}, 2}, {{4, 4}, 3}};
  for (const auto& k : cases) {
    Fresh();
    const int s = Stem(209, 40, Row(0));
    for (size_t i = 0; i < k.dots.size(); ++i) {
      const int h = Head(-2 * int(i), 200);
      mocgraph_addedge(MOC_NOTEHEAD, h, 6, MOC_STEM, s, 10, 100);
      for (int d = 0; d < k.dots[i]; ++d) findhead_addarhythmdot(h, Row(-2 * int(i)) - 1);
    }
    Build();
    ASSERT_EQ(nofchordsinbar, 1);
    EXPECT_EQ(chordsinbar[0].naugdots, k.want) << k.dots.size();
  }
}

// A chord keeps the notes of its majority shape; ties prefer Solid, then
// Minim; grace notes never win and several of them keep the last.
TEST_F(Bar, ChordsKeepTheirMajorityShape) {
  struct {
    std::vector<int> shapes;
    std::vector<int> kept;
  } cases[] = {{{Solid, Solid, Minim}, {Solid, Solid}},
               {{Minim, Solid}, {Solid}},
               {{Minim, Minim, Solid}, {Minim, Minim}},
               {{SBreve, Breve}, {SBreve}},
               {{Grace, Grace, Solid}, {Solid}},
               {{Grace, Grace, Grace}, {Grace}}};
  for (const auto& k : cases) {
    MScriptChord c = Built(200, Solid, 0);
    c.nofnotes = int(k.shapes.size());
    for (size_t i = 0; i < k.shapes.size(); ++i) {
      c.notes[i] = c.notes[0];
      c.notes[i].shape = static_cast<unsigned char>(k.shapes[i]);
      c.notes[i].p = int(i);
    }
    Hold({c});
    sortoutchordsinbar();
    ASSERT_EQ(nofchordsinbar, 1);
    ASSERT_EQ(chordsinbar[0].nofnotes, int(k.kept.size()));
    for (size_t i = 0; i < k.kept.size(); ++i) EXPECT_EQ(chordsinbar[0].notes[i].shape, k.kept[i]);
    if (k.shapes[0] == Grace && k.kept[0] == Grace) {
      EXPECT_EQ(chordsinbar[0].notes[0].p, 2);  // the last grace note
      EXPECT_EQ(chordsinbar[0].nflags, 1);      // a lone grace note gets its flag
    }
  }
}

// Breves and semibreves without stems: heads of one type whose columns
// overlap are one chord.
TEST_F(Bar, StemlessHeadsThatOverlapFormOneChord) {
  struct {
    int second, type2;
    size_t chords;
  } cases[] = {{215, FINDHEAD_BREVE, 1}, {225, FINDHEAD_BREVE, 2}, {215, FINDHEAD_SEMIBREVE, 2}};
  for (const auto& k : cases) {
    Fresh();
    Head(0, 200, FINDHEAD_BREVE);
    Head(-1, k.second, k.type2);
    Build();
    std::vector<MScriptChord> c = Chords();
    ASSERT_EQ(c.size(), k.chords) << k.second;
    EXPECT_EQ(c[0].virtualstem, 1);
    if (k.chords == 1) {
      EXPECT_EQ(c[0].nofnotes, 2);
      EXPECT_EQ(c[0].stemtop.column, (215 - 10 + 215 + 10 + 2 * 200 + 2) / 4);
      EXPECT_EQ(c[0].stemtop.row, Row(-1));
      EXPECT_EQ(c[0].stembottom.row, Row(0));
    } else {
      EXPECT_NE(c[0].beam.id, c[1].beam.id);
    }
  }
}

// A rest belongs to the stave whose middle is nearer; halfway between two
// staves it goes to the lower one only, never to both.
TEST_F(Bar, RestsGoToTheNearerStave) {
  struct {
    int top, bottom;
    int on0, on1;
  } cases[] = {{124, 140, 1, 0}, {222, 242, 0, 1}, {212, 232, 1, 0}, {320, 344, 0, 1}};
  for (const auto& k : cases) {
    Fresh();
    Symbol(43, 300, k.top, 312, k.bottom);
    Build(0);
    const int on0 = nofchordsinbar;
    if (on0 == 1) {
      EXPECT_EQ(chordsinbar[0].notes[0].shape, CrotchetRest);
      EXPECT_EQ(chordsinbar[0].notes[0].notehead.type, 43);
      EXPECT_EQ(chordsinbar[0].virtualstem, 1);
    }
    Build(1);
    EXPECT_EQ(on0, k.on0) << k.top;
    EXPECT_EQ(nofchordsinbar, k.on1) << k.top;
  }
  // The long rests take their position from their box's top or bottom.
  Fresh();
  Symbol(41, 300, Row(-2), 316, Row(-2) + 8);  // a semibreve rest hangs from the line
  Symbol(712, 400, Row(0) - 8, 416, Row(0));   // a minim rest with two dots sits on it
  Build();
  ASSERT_EQ(nofchordsinbar, 2);
  EXPECT_EQ(chordsinbar[0].notes[0].shape, SBreveRest);
  EXPECT_EQ(chordsinbar[0].notes[0].p, -2);
  EXPECT_EQ(chordsinbar[1].notes[0].shape, MinimRest);
  EXPECT_EQ(chordsinbar[1].notes[0].p, 0);
  EXPECT_EQ(chordsinbar[1].naugdots, 2);
}

// A head joined to two stems: with both stems one way it leaves the chord
// where it is on the wrong side and stays where both are normal; with the
// stems opposite it leaves the chord at whose head end it sits.
TEST_F(Bar, AHeadOnTwoStems) {
  struct {
    int up1, normal1, up2, normal2;
    int notes1, notes2;
  } cases[] = {
      {1, 1, 1, 1, 2, 2},  // normal on both: stays in both
      {1, 1, 1, 0, 2, 1},  // the later chord's wrong side
      {1, 0, 1, 1, 1, 2},  // the earlier chord's wrong side
  };
  for (const auto& k : cases) {
    Fresh();
    const int shared = Head(0, 300), other1 = Head(-2, 300), other2 = Head(2, 300);
    auto chord = [&](int column, int up, int normal, int second) {
      MScriptChord c = Built(column, Solid, column);
      c.virtualstem = 0;
      c.stemtop = geometry_point{up ? Row(-10) : Row(-2), column};
      c.stembottom = geometry_point{up ? Row(2) : Row(8), column};
      c.nofnotes = 2;
      c.notes[0].notehead = MusicObjectIndex{MOC_NOTEHEAD, shared};
      c.notes[0].normalside = static_cast<unsigned char>(up ? normal : !normal);
      c.notes[1] = c.notes[0];
      c.notes[1].notehead = MusicObjectIndex{MOC_NOTEHEAD, second};
      c.notes[1].p = second == other1 ? -2 : 2;
      c.notes[1].normalside = up ? 1 : 0;
      return c;
    };
    Hold({chord(290, k.up1, k.normal1, other1), chord(310, k.up2, k.normal2, other2)});
    sortoutchordsinbar();
    ASSERT_EQ(nofchordsinbar, 2);
    EXPECT_EQ(chordsinbar[0].nofnotes, k.notes1) << k.normal1 << k.normal2;
    EXPECT_EQ(chordsinbar[1].nofnotes, k.notes2) << k.normal1 << k.normal2;
  }
}

// Expression marks of different kinds stay together; a repeat, and a mark
// that contradicts a kept one, are dropped.
TEST_F(Bar, ExpressionMarksKeepDifferentKinds) {
  struct {
    std::vector<int> codes;
    std::vector<int> kept;
  } cases[] = {{{100, 101}, {100, 101}},       // accent and staccato: both kept
               {{101, 104}, {101}},            // staccato, staccatissimo
               {{109, 110}, {109}},            // up-bow, down-bow
               {{120, 121, 122}, {120}},       // ornaments among themselves
               {{102, 103, 106}, {102, 106}},  // two marcatos are one
               {{107, 100, 120}, {107, 100, 120}}};
  for (const auto& k : cases) {
    MScriptChord c = Built(200, Solid, 0);
    for (int code : k.codes) c.expressions[c.nofexpressions++] = MusicObjectIndex{code, 0};
    Hold({c});
    sortoutchordsinbar();
    const MScriptChord& got = chordsinbar[0];
    ASSERT_EQ(got.nofexpressions, int(k.kept.size())) << k.codes[0];
    for (size_t i = 0; i < k.kept.size(); ++i) EXPECT_EQ(got.expressions[i].type, k.kept[i]);
    const unsigned char flags[] = {got.accent, got.staccato, got.marcato, got.staccatissimo, got.tenuto, got.pause,
                                   got.upbow,  got.downbow,  got.trill,   got.mordent,       got.invmordent};
    int set = 0;
    for (unsigned char f : flags) set += f;
    EXPECT_EQ(set, int(k.kept.size()));
  }
  EXPECT_TRUE(FailsCheck([] { barcalcs_articulationofexpression(111); }));
}

// Once a page: accidentals and marks go to their heads (a mark beside the
// stem to the stem's head), dots to heads and rests; the bar then carries
// them on its chords.
TEST_F(Bar, AttachmentsReachTheChords) {
  const int h = Head(0, 200);
  const int s = UpStem(h);
  const int sharp = Symbol(90, 180, 124, 190, 140);
  mocgraph_addedge(90, sharp, 11, MOC_NOTEHEAD, h, 11, 100);
  const int accent = Symbol(100, 195, 150, 205, 156);
  mocgraph_addedge(100, accent, 11, MOC_NOTEHEAD, h, 11, 100);
  const int staccato = Symbol(101, 195, 60, 205, 66);
  mocgraph_addedge(101, staccato, 11, MOC_STEM, s, 11, 100);
  const int dot = Symbol(150, 214, 126, 218, 130);
  mocgraph_addedge(150, dot, 11, MOC_NOTEHEAD, h, 11, 100);
  const int rest = Symbol(43, 400, 118, 412, 146);
  const int restdot = Symbol(150, 416, 126, 420, 130);
  mocgraph_addedge(150, restdot, 11, 43, rest, 11, 100);
  Symbol(150, 600, 126, 604, 130);  // a dot of no one
  addaccidentalstonheads();
  addexpressions();
  addrhythmdots();
  int offset = 0;
  EXPECT_EQ(findhead_getaccidtype(h, &offset), FINDHEAD_SHARP);
  EXPECT_EQ(offset, 185 - 190);
  EXPECT_EQ(fxdszsym_gettypeofsymbol(rest), 703);
  Build();
  ASSERT_EQ(nofchordsinbar, 2);
  const MScriptChord& note = chordsinbar[0];
  EXPECT_EQ(note.notes[0].accid, Sharp);
  EXPECT_EQ(note.notes[0].accid_dc, -5);
  EXPECT_EQ(note.notes[0].accidental.index, sharp);
  EXPECT_EQ(note.naugdots, 1);
  EXPECT_EQ(note.accent, 1);
  EXPECT_EQ(note.staccato, 1);
  EXPECT_EQ(chordsinbar[1].notes[0].shape, CrotchetRest);
  EXPECT_EQ(chordsinbar[1].naugdots, 1);
  // A head is read by one bar only.
  Build(0, 20, 1180);
  EXPECT_EQ(nofchordsinbar, 1);  // the rest again, no note
}

// Full stores take no more; a chord holds ten notes.
TEST_F(Bar, FullStoresTakeNoMore) {
  struct Case {
    std::string name;
    std::function<void()> make;
    int heads, stems, beams, chords, notes;
  };
  const std::vector<Case> cases = {
      {"101 stemless chords",
       [] {
         for (int i = 0; i < 101; ++i) Head(0, 100 + 9 * i, i % 2 ? FINDHEAD_BREVE : FINDHEAD_SEMIBREVE);
       },
       101, 0, 0, 100, 1},
      {"1001 heads",
       [] {
         for (int i = 0; i < 1001; ++i) Head(i % 9 - 4, 40 + i, FINDHEAD_SOLID);
       },
       1000, 0, 0, 0, 0},
      {"201 stems",
       [] {
         for (int i = 0; i < 201; ++i) UpStem(Head(0, 40 + 5 * i));
       },
       201, 200, 0, 100, 1},
      {"510 beams",
       [] {
         for (int i = 0; i < 51; ++i) {
           const int s = UpStem(Head(0, 100 + 20 * i));
           for (int b = 0; b < 10; ++b) Beam(80 + b, 90 + 20 * i, 80 + b, 99 + 20 * i, {s});
         }
       },
       51, 51, 500, 51, 1},
      {"11 heads on a stem",
       [] {
         const int s = Stem(209, Row(-5) - 40, Row(5));
         for (int p = -5; p <= 5; ++p) mocgraph_addedge(MOC_NOTEHEAD, Head(p, 200), 6, MOC_STEM, s, 10, 100);
       },
       11, 1, 0, 1, 10},
  };
  for (const Case& k : cases) {
    Fresh();
    k.make();
    Build();
    int heads = 0, stems = 0, beams = 0;
    barcalcs_barstorecounts(&heads, &stems, &beams);
    EXPECT_EQ(heads, k.heads) << k.name;
    EXPECT_EQ(stems, k.stems) << k.name;
    EXPECT_EQ(beams, k.beams) << k.name;
    EXPECT_EQ(nofchordsinbar, k.chords) << k.name;
    if (nofchordsinbar > 0) {
      EXPECT_EQ(chordsinbar[0].nofnotes, k.notes) << k.name;
    }
  }
}

// ------------------------------------------------------------ tuplets

class Tuplets : public Bar {
 protected:
  // Up-stem chords at 40-px steps from `column`: beamed (one id, `levels`
  // beams between them) or, with levels 0, each alone with `flags`.
  static std::vector<MScriptChord> Run(int n, int column, int levels, int flags = 0, int id = 0) {
    std::vector<MScriptChord> out;
    for (int i = 0; i < n; ++i) {
      const int left = i == 0 ? 0 : levels, right = i == n - 1 ? 0 : levels;
      out.push_back(Built(column + 40 * i, Solid, levels > 0 ? id : id + i, left, right, flags));
    }
    return out;
  }
  static tupletbracket Bracket(int lc, int rc, int lefthook, int righthook, int row = 70, int up = 0) {
    tupletbracket b{};
    b.leftrow = b.rightrow = row;
    b.leftcol = lc;
    b.rightcol = rc;
    b.up = static_cast<unsigned char>(up);
    b.lefthook = static_cast<unsigned char>(lefthook);
    b.righthook = static_cast<unsigned char>(righthook);
    return b;
  }
  // A tuplet number centred on `column`, its box rows [top, top + 16].
  static void Number(int number, int column, int top) { Symbol(350 + number, column - 6, top, column + 6, top + 16); }
  static void Look() { lookfortupletsigns(20, 20, 1180, 290, 0); }
};

TEST_F(Tuplets, NumbersOverBeamRuns) {
  struct {
    std::string name;
    std::vector<MScriptChord> chords;
    int number, column;
    int transform;  // of the first chord; 0 none
  } cases[] = {
      {"three quavers under a 3", Run(3, 300, 1), 3, 340, makeniffrat(2, 3)},
      {"six semiquavers under a 6", Run(6, 300, 2), 6, 400, makeniffrat(4, 6)},
      {"four quavers under a 3", Run(4, 300, 1), 3, 360, 0},
      {"two quavers under a 2", Run(2, 300, 1), 2, 320, makeniffrat(3, 2)},
      {"a 3 far from the beam", Run(3, 300, 1), 3, 600, 0},
  };
  for (const auto& k : cases) {
    Fresh();
    Hold(k.chords);
    Number(k.number, k.column, 64);  // its bottom 80, 10 px above the stem tops
    Look();
    if (k.transform == 0) {
      for (int i = 0; i < nofchordsinbar; ++i) {
        EXPECT_EQ(chordsinbar[i].tupletID, -1) << k.name;
        EXPECT_EQ(chordsinbar[i].tuplettransform, makeniffrat(1, 1)) << k.name;
      }
    } else {
      for (int i = 0; i < nofchordsinbar; ++i) {
        EXPECT_EQ(chordsinbar[i].tupletID, 0) << k.name;
        EXPECT_EQ(chordsinbar[i].tuplettransform, k.transform) << k.name;
      }
    }
  }
}

TEST_F(Tuplets, TheNextTupletTakesTheNextId) {
  std::vector<MScriptChord> chords = Run(3, 300, 1);
  for (const MScriptChord& c : Run(3, 600, 1, 0, 1)) chords.push_back(c);
  Hold(chords);
  Number(3, 340, 64);
  Number(3, 640, 64);
  Look();
  for (int i = 0; i < 6; ++i) EXPECT_EQ(chordsinbar[i].tupletID, i / 3) << i;
  EXPECT_EQ(tupletIDinbar, 2);
}

TEST_F(Tuplets, NumbersWithBrackets) {
  struct {
    std::string name;
    std::vector<MScriptChord> chords;
    std::vector<tupletbracket> brackets;
    int tuplet;
  } cases[] = {
      {"three crotchets", Run(3, 300, 0), {Bracket(285, 395, 1, 1)}, 1},
      {"two quavers and a crotchet",
       {Built(300, Solid, 0, 0, 0, 1), Built(340, Solid, 1, 0, 0, 1), Built(380, Solid, 2)},
       {Bracket(285, 395, 1, 1)},
       0},
      {"two half brackets", Run(3, 300, 0), {Bracket(285, 330, 1, 0), Bracket(350, 395, 0, 1)}, 1},
      {"half brackets of two sides", Run(3, 300, 0), {Bracket(285, 330, 1, 0), Bracket(350, 395, 0, 1, 70, 1)}, 0},
      {"a bracket beside the number", Run(3, 300, 0), {Bracket(500, 600, 1, 1)}, 0},
  };
  for (const auto& k : cases) {
    Fresh();
    Hold(k.chords);
    for (const tupletbracket& b : k.brackets) findtupb_storebracket(&b);
    Number(3, 340, 62);
    Look();
    for (int i = 0; i < nofchordsinbar; ++i) EXPECT_EQ(chordsinbar[i].tupletID, k.tuplet ? 0 : -1) << k.name;
  }
  // A bracket without hooks is a broken finder.
  Fresh();
  Hold(Run(3, 300, 0));
  const tupletbracket bare = Bracket(285, 395, 0, 0);
  findtupb_storebracket(&bare);
  Number(3, 340, 62);
  EXPECT_TRUE(FailsCheck(Look));
}

// Two voices under one bracket: where chords sound together the number
// belongs to the stems pointing at the bracket only.
TEST_F(Tuplets, ABracketUnderTwoVoicesTakesTheStemsPointingAtIt) {
  std::vector<MScriptChord> chords;
  for (int i = 0; i < 3; ++i) {
    chords.push_back(Built(300 + 40 * i, Solid, 2 * i));  // up: heads at column - 10
    MScriptChord down = Built(280 + 40 * i, Solid, 2 * i + 1);
    down.stemup = 0;
    down.stemtop = geometry_point{132, 280 + 40 * i};
    down.stembottom = geometry_point{174, 280 + 40 * i};  // heads at column + 10, the same columns
    chords.push_back(down);
  }
  Hold(chords);
  const tupletbracket below = Bracket(255, 395, 1, 1, 200, 1);
  findtupb_storebracket(&below);
  Number(3, 325, 196);
  Look();
  for (int i = 0; i < nofchordsinbar; ++i)
    EXPECT_EQ(chordsinbar[i].tupletID, chordsinbar[i].stemup ? -1 : 0) << i;
}

// ------------------------------------------------------------ signatures

TEST_F(Bar, KeyTimeAndClefsOfABar) {
  struct Sym {
    int code, column;
  };
  struct {
    std::string name;
    std::vector<Sym> symbols;
    int keys, key, times, clefs;
  } cases[] = {
      {"clef, key, time", {{80, 40}, {502, 80}, {1042, 160}}, 1, 2, 1, 1},
      {"a second key is ignored", {{511, 80}, {502, 120}}, 1, -1, 0, 0},
      {"a time right of the first note is ignored", {{1032, 450}}, 0, 0, 0, 0},
      {"two clefs are kept", {{81, 40}, {80, 600}}, 0, 0, 0, 2},
      {"a key right of the first note is ignored", {{503, 450}}, 0, 0, 0, 0},
  };
  for (const auto& k : cases) {
    Fresh();
    UpStem(Head(0, 400));
    for (const Sym& s : k.symbols) Symbol(s.code, s.column - 8, 110, s.column + 8, 150);
    Build();
    int n = 0, found = 0;
    const MScriptKeySig* keys = mscript_getkeysigsinbar(0, 0, 0, 0, &n);
    EXPECT_EQ(n, k.keys) << k.name;
    if (n > 0) {
      EXPECT_EQ(keys[0].key, k.key) << k.name;
    }
    const MScriptTimeSig time = mscript_gettimesiginbar(0, 0, 0, 0, &found);
    EXPECT_EQ(found, k.times) << k.name;
    if (found) {
      EXPECT_EQ(time.top, 4);
      EXPECT_EQ(time.bottom, 4);
    }
    mscript_getclefsinbar(0, 0, 0, 0, &n);
    EXPECT_EQ(n, k.clefs) << k.name;
  }
  EXPECT_EQ(barcalcs_clefshape(82), Alto);
  EXPECT_TRUE(FailsCheck([] { barcalcs_clefshape(83); }));
}

TEST_F(Bar, AGraceReadInsideTheClefHidesNeitherKeyNorTime) {
  Symbol(80, 32, 100, 48, 170);
  UpStem(Head(-3, 40, FINDHEAD_GRACE));
  Symbol(502, 72, 110, 88, 150);
  Symbol(1042, 152, 110, 168, 150);
  UpStem(Head(0, 400));
  Build();
  int n = 0, found = 0;
  mscript_getkeysigsinbar(0, 0, 0, 0, &n);
  EXPECT_EQ(n, 1);
  mscript_gettimesiginbar(0, 0, 0, 0, &found);
  EXPECT_EQ(found, 1);
}

TEST_F(Bar, NaturalsAloneAtABarsHeadCancelTheKeyInForce) {
  struct {
    std::string name;
    int key;                    // sharps in the bar before
    std::vector<int> naturals;  // their centre columns; the note's head is at 490-510
    int keys;                   // key signatures the next bar keeps
    bool own = false;           // the naturals are the note's accidentals
  } cases[] = {
      {"two naturals clear of the note", 2, {330, 350}, 1},
      {"a natural against the note", 2, {480}, 0},
      {"no key to cancel", 0, {330, 350}, 0},
      {"the note's own natural", 2, {430}, 0, true},
  };
  auto close = [](int column) {
    MScriptBarline b{};
    b.type = Single;
    b.origcentre = geometry_point{-1, column};
    b.leftlinex = b.rightlinex = column - 20;
    mscript_addbarlineset(0, 0, &b, column - 5, column + 5);
    mscript_barcomplete(0, 0);
  };
  for (const auto& c : cases) {
    Fresh();
    if (c.key) Symbol(500 + c.key, 72, 110, 88, 150);
    Build(0, 20, 300);
    close(300);
    const int head = Head(0, 500);
    UpStem(head);
    for (int column : c.naturals) {
      const int natural = Symbol(MOC_NATURAL, column - 6, 120, column + 6, 160);
      if (c.own) mocgraph_addedge(MOC_NATURAL, natural, 11, MOC_NOTEHEAD, head, 11, 100);
    }
    if (c.own) addaccidentalstonheads();
    Build(0, 300, 1180);
    close(1100);
    int n = 0;
    const MScriptKeySig* keys = mscript_getkeysigsinbar(0, 0, 0, 1, &n);
    EXPECT_EQ(n, c.keys) << c.name;
    if (n > 0) {
      EXPECT_EQ(keys[0].key, 0) << c.name;
    }
  }
}

}  // namespace
