// The score model: conversions, adders, bar closing, braces, queries and
// the record helpers.
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "Code/Varden/Findscal.h"
#include "Code/Varden/Findstav.h"
#include "Code/Varden/Fxdszsym.h"
#include "Code/Varden/Heapmem.h"
#include "Code/Varden/Intmath.h"
#include "Code/Varden/Mscript.h"
#include "Code/Varden/Mscrptio.h"
#include "Code/Varden/Onebpp.h"
#include "VardenFixture.h"

namespace {

// Spacing of the synthetic staves. A five-line stave is 4 * 16 = 64 pixels high, and at one output
// unit a pixel that 64 returns in the row and size expectations below.
constexpr int kSpacing = 16;  // px: one output unit a pixel (rounded to even)

// Builds a one-page score through the program's own calls: Page sets up the bitmap, the stave line
// models and the empty score, then Bar or the single adders fill it, and the tests query thescore.
// Page has to run first, since the adders work on the global score it creates.
class Mscript : public VardenTest {
 protected:
  // A 600 x 500 page whose staves have lines 16 px apart from column 20 to
  // 520; `systems` gives each stave's system, top to bottom.
  void Page(const std::vector<int>& systems, const std::vector<int>& braced = {}) {
    PageBits bits(600, 500);
    bits.set(1, 1);
    ASSERT_EQ(onebpp_tallowmerebmpsetup(bits.data(), 600, 500, 0), nullptr);
    for (size_t i = 0; i < systems.size(); ++i) {
      // The returned model is filled in field by field and takes effect with keepnewstavelinemodel
      // at the end of the loop body, so every field is set between the two calls.
      stavelinemodel* m = newstavelinemodel();
      initlinemodelhiresposns(m);
      m->noflines = 5;
      m->left = 20;
      m->right = 520;
      m->systemnum = systems[i];
      m->spacing = kSpacing * 1024;
      // A `braced` list shorter than `systems` leaves the remaining staves unmarked, which is why
      // most tests pass no list at all.
      m->bracetonext = i < braced.size() ? static_cast<unsigned char>(braced[i]) : 0;
      // Stave i has its top line at row 40 + 100 * i, so stave 0 has lines at rows 40, 56, 72, 88
      // and 104, and stave 1 starts at 140. The lines are level, and all 600 columns are filled,
      // also those outside left and right. Rows are held in 1024ths of a pixel.
      for (int k = 0; k < 5; ++k)
        for (int c = 0; c < 600; ++c) m->rposns[k][c] = (40 + int(i) * 100 + k * kSpacing) * 1024;
      keepnewstavelinemodel();
    }
    // With the dominant spacing equal to the stave spacing, conversion to output units is a plain
    // subtraction of the stave's corner: column 120 gives 100 and row 104 gives 64.
    findscal_setdominant(kSpacing * 1024);
    mscript_makeemptyscore("a score");
    mscript_addpage("page.tif");
  }
  // Indexes by system and then by stave within that system, so the third stave of Page({0, 0, 1})
  // is Stave(1, 0). There is no range check here.
  MScriptStave& Stave(int y, int k) { return thescore.pages[0].systems[y].staves[k]; }

  // A one-note chord in page pixels, its stem running from row 40 to row 80. Chords given the same
  // `id` belong to one beam group when the bar is closed.
  static MScriptChord Chord(int column, int id = 0, int shape = Solid) {
    MScriptChord c;
    // The defaults go in before the other assignments; filled in afterwards they would put the
    // shape back to Solid.
    mscrptio_filldefaultchord(&c);
    c.notes[0].shape = static_cast<unsigned char>(shape);
    c.stemtop = geometry_point{40, column};
    c.stembottom = geometry_point{80, column};
    c.beam.id = id;
    return c;
  }
  static MScriptBarline Barline(int type, int column) {
    MScriptBarline b;
    std::memset(&b, 0, sizeof b);
    b.type = static_cast<unsigned char>(type);
    // The row is a placeholder. Once the barline is added and the bar closed it reads 72, the
    // stave's middle line.
    b.origcentre = geometry_point{-1, column};
    // Line positions are already in stave units, hence the stave's left column of 20 comes off:
    // column 300 gives 280.
    b.leftlinex = b.rightlinex = column - 20;
    return b;
  }
  // Opens a bar, adds its items, gives it a barline at column 300 and closes it. Item columns are
  // fixed whatever the order of `kinds`: chords at 100, key signatures at 60, clefs at 30. A
  // second bar on the stave therefore reuses the columns of the first.
  void Bar(int k, std::vector<int> kinds, int barline) {
    // The adders take no bar index; they work on the bar opened last, so this call must come
    // before them.
    mscript_addemptybar(0, k);
    for (int kind : kinds) {
      if (kind == MSCRIPT_CHORD) {
        MScriptChord c = Chord(100);
        mscript_addbarchords(0, k, &c, 1);
      } else if (kind == MSCRIPT_KEYSIG) {
        MScriptKeySig key{};
        key.key = 2;
        key.pagecentre = geometry_point{72, 60};
        mscript_addkeysig(0, k, &key);
      } else {
        // Any kind other than a chord or a key signature ends up here, so a time signature in the
        // list would add a clef.
        MScriptClef clef{};
        clef.pagecentre = geometry_point{72, 30};
        mscript_addclef(0, k, &clef);
      }
    }
    MScriptBarline b = Barline(barline, 300);
    mscript_addbarlineset(0, k, &b, 290, 310);
    // Closing comes last because it judges the bar as a whole: it renumbers beams and needs to see
    // every item and the barline.
    mscript_barcomplete(0, k);
  }
  void TearDown() override {
    // The score is global and mscript_makeemptyscore refuses to start while one exists, so a score
    // left behind would make the next test's Page fail.
    mscript_tidyup();
    VardenTest::TearDown();
  }
};

// For tests that build their records by hand and need neither a page nor the global score.
class MscrptioTest : public VardenTest {};

// The system only points at the caller's array, which must have at least as many staves as there
// are marks and must outlive the result.
MScriptSystem SystemOf(MScriptStave* staves, const std::vector<int>& marks) {
  MScriptSystem sys{};
  sys.nofstaves = int(marks.size());
  sys.staves = staves;
  for (size_t j = 0; j < marks.size(); ++j) staves[j].joinedtobelow = static_cast<unsigned char>(marks[j]);
  return sys;
}

std::vector<int> Marks(const MScriptSystem& sys) {
  std::vector<int> out;
  for (int j = 0; j < sys.nofstaves; ++j) out.push_back(sys.staves[j].joinedtobelow);
  return out;
}

TEST(MscriptBraces, OnlyTheLowestOfConsecutiveMarksSurvives) {
  struct {
    // A mark joins a stave to the one below it. In {0, 1, 1, 1, 0, 1} the run at staves 1 to 3
    // keeps its lowest mark, at 3, while the mark at 5 goes because nothing lies below the last
    // stave. {1, 1, 1} loses all three: the upper two yield to the one beneath, and the last has
    // no partner.
    std::vector<int> in, out;
  } cases[] = {{{1, 1, 1, 0}, {0, 0, 1, 0}}, {{1, 1, 1}, {0, 0, 0}}, {{1}, {0}},
               {{1, 0, 1, 0}, {1, 0, 1, 0}}, {{0, 1, 1, 1, 0, 1}, {0, 0, 0, 1, 0, 0}}};
  for (auto& c : cases) {
    MScriptStave staves[8] = {};
    MScriptSystem sys = SystemOf(staves, c.in);
    mscript_cleanupbraces(&sys);
    EXPECT_EQ(Marks(sys), c.out);
  }
}

TEST(MscriptBraces, RegularSystemsVoteAndLaterSystemsKeepTheirMarks) {
  // The five systems of four staves vote on each stave position. Three marks out of five win and
  // put the mark on all five systems; two out of five lose and are erased. Stave 2 is marked in
  // every one of them and so keeps its mark in both rounds.
  for (int braced : {2, 3}) {
    MScriptStave staves[6][4] = {};
    MScriptSystem systems[6];
    for (int y = 0; y < 5; ++y) systems[y] = SystemOf(staves[y], {y < braced ? 1 : 0, 0, 1, 0});
    systems[5] = SystemOf(staves[5], {1, 0, 0});  // irregular: keeps its own
    MScriptPage page{};
    page.nofsystems = 6;
    page.systems = systems;
    bracevoteonregularsystems(&page);
    for (int y = 0; y < 5; ++y)
      EXPECT_EQ(Marks(systems[y]), (std::vector<int>{braced == 3 ? 1 : 0, 0, 1, 0})) << braced << " " << y;
    EXPECT_EQ(Marks(systems[5]), (std::vector<int>{1, 0, 0}));
  }
}

TEST_F(Mscript, ConvertedValuesAreEvenAndDistancesAreLimited) {
  Page({0});
  // A spacing that is not a whole number of pixels makes the scaling inexact, so the evenness must
  // come from the rounding. The step of 7 tries odd and even distances on both sides of zero.
  findscal_setdominant(13 * 1024 + 300);
  for (int d = -2000; d <= 2000; d += 7) EXPECT_EQ(mscript_scaletooutput(d) % 2, 0) << d;
  EXPECT_EQ(mscript_scaletooutput(0), 0);
  findscal_setdominant(kSpacing * 1024);
  // The limit is symmetrical: 131070 passes unchanged at this spacing, and one more in either
  // direction trips the check.
  EXPECT_EQ(mscript_scaletooutput(131070), 131070);
  EXPECT_EQ(mscript_scaletooutput(-131070), -131070);
  EXPECT_TRUE(FailsCheck([] { mscript_scaletooutput(131071); }));
  EXPECT_TRUE(FailsCheck([] { mscript_scaletooutput(-131071); }));
  // Stave rows: 0 the top line, 64 the bottom line of a five-line stave.
  EXPECT_EQ(mscript_convertstaverposn(0, 40, 100), 0);
  EXPECT_EQ(mscript_convertstaverposn(0, 104, 100), 64);
  // Rows above the stave come out negative, 30 - 40 = -10, without being limited.
  EXPECT_EQ(mscript_convertstaverposn(0, 30, 100), -10);
  // Columns differ from rows here: column 10 lies left of the stave's left edge at 20, and the
  // result is held at 0 instead of -10.
  EXPECT_EQ(mscript_convertstavecposn(0, 10), 0);
  EXPECT_EQ(mscript_convertstavecposn(0, 120), 100);
}

TEST_F(Mscript, PageSystemsAndStaves) {
  // Three staves in two systems: the first two form system 0 and the third is alone in system 1,
  // although its model carries a brace mark.
  Page({0, 0, 1}, {1, 0, 1});
  const MScriptPage& page = thescore.pages[0];
  EXPECT_EQ(thescore.nofpages, 1);
  EXPECT_EQ(thescore.preedit, 1);
  EXPECT_EQ(thescore.miditempo, 120);
  EXPECT_STREQ(thescore.title$, "a score");
  EXPECT_EQ(page.origwidth, 600);
  EXPECT_EQ(page.width, 600);
  EXPECT_EQ(page.height, 500);
  EXPECT_STREQ(page.imagefpath$, "page.tif");
  ASSERT_EQ(page.nofsystems, 2);
  ASSERT_EQ(page.systems[0].nofstaves, 2);
  ASSERT_EQ(page.systems[1].nofstaves, 1);
  EXPECT_EQ(Stave(0, 0).joinedtobelow, 1);
  EXPECT_EQ(Stave(1, 0).joinedtobelow, 0);  // alone in its system
  // The top stays in page pixels, 40 + 100, whereas positions of items on the stave are relative
  // to it.
  EXPECT_EQ(Stave(0, 1).top, 140);
  EXPECT_EQ(Stave(0, 0).size, 64);
  EXPECT_EQ(Stave(0, 0).stavelink, -1);
  // A score under construction holds a single page, and a new score can't be started before
  // mscript_tidyup has removed the old one.
  EXPECT_TRUE(FailsCheck([] { mscript_addpage("again"); }));
  EXPECT_TRUE(FailsCheck([] { mscript_makeemptyscore("again"); }));
}

TEST_F(Mscript, LongImagePathsAreCut) {
  Page({0});
  // Drops the score that Page made so that another can be started with overlong texts; the bitmap
  // and stave models are not set up again.
  mscript_tidyup();
  const std::string path(400, 'p');
  mscript_makeemptyscore(std::string(300, 't').c_str());
  mscript_addpage(path.c_str());
  EXPECT_EQ(std::strlen(thescore.pages[0].imagefpath$), 263u);
  EXPECT_EQ(std::strlen(thescore.title$), 255u);
}

TEST_F(Mscript, SlursNeedHalfASpacingAndARadiusOfTheirSize) {
  Page({0});
  // Eight pixels wide is exactly half a spacing and is still refused; the ten-pixel slur below is
  // kept.
  mscript_addslur(0, {60, 100}, {60, 108}, 5);
  EXPECT_EQ(thescore.pages[0].systems[0].nofslurs, 0);
  mscript_addslur(0, {60, 100}, {60, 110}, 5);
  EXPECT_EQ(thescore.pages[0].systems[0].nofslurs, 1);
  struct {
    int radius, out;
  } cases[] = {{3, 30}, {0, -30}, {-50, -50}, {44, 44}};
  for (auto c : cases) {
    mscript_addslur(0, {50, 100}, {70, 140}, c.radius);
    // Each round adds one more slur to the same system, so the newest is at the count less one.
    MScriptSlurEtc s = mscript_getslur(0, 0, mscript_nofslursinsystem(0, 0) - 1);
    EXPECT_EQ(s.radius, c.out) << c.radius;
    // The radius as it was passed in is kept beside the adjusted one.
    EXPECT_EQ(s.pageradius, c.radius);
    // Ends are stored relative to the stave: row 50 - 40 = 10 and column 140 - 20 = 120.
    EXPECT_EQ(s.leftpt.row, 10);
    EXPECT_EQ(s.rightpt.column, 120);
    EXPECT_EQ(s.leftstave, -1);
    EXPECT_EQ(s.rightpartner, -1);
  }
}

TEST_F(Mscript, KeySignaturesInsideALineNeedASpecialBarlineOrAClef) {
  struct {
    int first;                  // the first bar's barline
    std::vector<int> second;    // the second bar's items
    // The second bar's key sits at column 60, left of the first bar's closing barline at 290 to
    // 310, so its position can't save it after a single barline. It stays if that barline is
    // Double, if the bar also has a clef, or if the bar has no chord. In the last case two keys
    // are added beside a chord and both go.
    int keys;                   // key signatures left in it
  } cases[] = {{Single, {MSCRIPT_CHORD, MSCRIPT_KEYSIG}, 0},
               {Double, {MSCRIPT_CHORD, MSCRIPT_KEYSIG}, 1},
               {Single, {MSCRIPT_CHORD, MSCRIPT_KEYSIG, MSCRIPT_CLEF}, 1},
               {Single, {MSCRIPT_KEYSIG}, 1},
               {Single, {MSCRIPT_KEYSIG, MSCRIPT_CHORD, MSCRIPT_KEYSIG}, 0}};
  int k = 0;
  for (auto& c : cases) {
    // Each case starts afresh: without this the score of the previous round would make Page fail.
    mscript_tidyup();
    TidyEngineFrame();
    Page({0});
    Bar(0, {MSCRIPT_CHORD, MSCRIPT_KEYSIG}, c.first);  // the line's start keeps its key
    Bar(0, c.second, Single);
    int n = 0;
    mscript_getkeysigsinbar(0, 0, 0, 0, &n);
    EXPECT_EQ(n, 1) << k;
    mscript_getkeysigsinbar(0, 0, 0, 1, &n);
    EXPECT_EQ(n, c.keys) << k;
    const MScriptBar* bar = mscript_getbar(0, 0, 0, 1);
    // Taking out key signatures must leave no gap behind: the barline is still the last item.
    EXPECT_EQ(bar->items[bar->nofitems - 1].kind, MSCRIPT_BARLINE) << k;
    ++k;
  }
  EXPECT_TRUE(FailsCheck([] { mscript_barcomplete(0, 1); }));
}

TEST_F(Mscript, AKeyChangeAfterASingleBarlineStandsClearAtTheBarsHead) {
  // The first bar closes at columns 290-310; the second holds a two-sharp
  // key centred at `key` and one chord whose heads sit near column 440.
  struct {
    int key;
    int kept;
  } cases[] = {{340, 1},   // clear of the heads: a printed key change
               {400, 1},   // room left for cancelling naturals
               {420, 0},   // against the heads: the first notes' accidentals
               {60, 0},    // left of the bar's opening barline
               {470, 0}};  // right of the first chord
  // The deciding distance lies between the second and third case: a key 40 pixels left of the
  // heads at 440 is kept, one 20 pixels away is dropped. The two outermost cases fail on order
  // alone, not on distance.
  for (auto& c : cases) {
    mscript_tidyup();
    TidyEngineFrame();
    Page({0});
    Bar(0, {MSCRIPT_CHORD}, Single);
    // The second bar is built by hand because Bar would fix the key at column 60 and the chord at
    // 100.
    mscript_addemptybar(0, 0);
    MScriptChord chord = Chord(450);
    mscript_addbarchords(0, 0, &chord, 1);
    MScriptKeySig key{};
    key.key = 2;
    key.pagecentre = geometry_point{72, c.key};
    mscript_addkeysig(0, 0, &key);
    MScriptBarline b = Barline(Single, 520);
    mscript_addbarlineset(0, 0, &b, 510, 530);
    mscript_barcomplete(0, 0);
    int n = 0;
    mscript_getkeysigsinbar(0, 0, 0, 1, &n);
    EXPECT_EQ(n, c.kept) << c.key;
  }
}

TEST_F(Mscript, ClosingABarEndsBeamsAtTheGroupsEnds) {
  Page({0});
  mscript_addemptybar(0, 0);
  // Given out of order on purpose. By column the chords are 100, 150 and 200 with id 7, then 250
  // with id 3, and the expected rows further down follow that order.
  MScriptChord chords[] = {Chord(200, 7), Chord(100, 7), Chord(150, 7), Chord(250, 3)};
  // These counts go to the chord at column 100, the left end of its group. Closing the bar clears
  // its left count, as no chord precedes it in the beam, and keeps the 2 on its right.
  chords[1].beam.nofleft = chords[1].beam.nofright = 2;
  mscript_addbarchords(0, 0, chords, 4);
  MScriptBarline b = Barline(Single, 300);
  mscript_addbarlineset(0, 0, &b, 295, 305);
  // The result is the number of different beam ids in the bar, here 7 and 3, which become 0 and 1.
  EXPECT_EQ(mscript_barcomplete(0, 0), 2);
  int n = 0;
  MScriptChord* c = mscript_getchordsinbar(0, 0, 0, 0, &n);
  ASSERT_EQ(n, 4);
  struct {
    int id, left, right;
  } want[] = {{0, 0, 2}, {0, 1, 1}, {0, 1, 0}, {1, 0, 0}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(c[i].beam.id, want[i].id) << i;
    EXPECT_EQ(c[i].beam.nofleft, want[i].left) << i;
    EXPECT_EQ(c[i].beam.nofright, want[i].right) << i;
  }
  int found = 0;
  MScriptBarline got = mscript_getbarlineatendofbar(0, 0, 0, 0, &found);
  EXPECT_EQ(found, 1);
  // The edges stay in page pixels as passed, while leftlinex is in stave units. The time slice
  // remains the impossible ratio, since nothing has timed the bar yet.
  EXPECT_EQ(got.leftedge, 295);
  EXPECT_EQ(got.leftlinex, 280);
  EXPECT_EQ(got.origcentre.row, 72);
  EXPECT_TRUE(niffratisimpossible(got.timeslice));
}

TEST_F(Mscript, ChordItemsTakeTheirPositionsInTheStaveFrame) {
  Page({0});
  mscript_addemptybar(0, 0);
  MScriptChord up = Chord(120);
  up.nofnotes = 2;
  up.notes[0].p = 3;
  up.notes[1] = up.notes[0];
  up.notes[1].p = -2;
  // Set after the copy to notes[1], so just the note at p = 3 carries it. Sorting by p moves that
  // note to index 1, where the odd 9 has been rounded to an even 10.
  up.notes[0].accid_dc = 9;
  MScriptChord rest = Chord(220, 1, CrotchetRest);
  MScriptChord down = Chord(320, 2);
  down.stemup = 0;
  MScriptChord chords[] = {up, rest, down};
  mscript_addbarchords(0, 0, chords, 3);
  const MScriptBar& bar = thescore.pages[0].systems[0].staves[0].bars[0];
  const MScriptChord& a = bar.items[0].chord;
  EXPECT_EQ(a.notes[0].p, -2);  // sorted
  EXPECT_EQ(a.notes[1].accid_dc, 10);
  // p grows downwards, so 3 is the lower note, the one at the head end of an upward stem.
  EXPECT_EQ(a.headend, 3);
  // The flag position depends on the chord. Stem up takes the stem's top, row 40 - 40 = 0; the
  // rest takes the middle of the stem, 60 - 40 = 20; stem down takes the bottom, 80 - 40 = 40.
  EXPECT_EQ(a.flagposn.row, 0);
  EXPECT_EQ(a.flagposn.column, 100);
  EXPECT_EQ(bar.items[1].chord.flagposn.row, 20);
  EXPECT_EQ(bar.items[2].chord.flagposn.row, 40);
}

TEST_F(Mscript, LyricHyphensAndStaveTexts) {
  Page({0});
  EXPECT_EQ(mscript_addemptylyricline(0, {150, 40}, {150, 400}, 12 * 1024, 4), 1);
  const geometry_box box{40, 140, 60, 150};
  // Both syllables ask for a hyphen. The 30 letters get one and reach 31 characters; the 31
  // letters below stay as they are, without one.
  mscript_addlyricelement(0, 0, 0, 40, 60, std::string(30, 'a').c_str(), 1, 50, box);
  mscript_addlyricelement(0, 0, 0, 70, 90, std::string(31, 'b').c_str(), 1, 80, box);
  mscript_addlyricelement(0, 0, 1, 100, 200, "", 0, 150, box);
  ASSERT_EQ(mscript_noflyricelements(0, 0, 0, 0), 3);
  EXPECT_EQ(std::string(mscript_getlyricelement(0, 0, 0, 0, 0).text$), std::string(30, 'a') + "-");
  EXPECT_EQ(std::string(mscript_getlyricelement(0, 0, 0, 0, 1).text$), std::string(31, 'b'));
  EXPECT_EQ(mscript_getlyricelement(0, 0, 0, 0, 0).midc, 30);
  EXPECT_EQ(mscript_getlyricline(0, 0, 0, 0).height, 12);
  // The baseline at row 150 less the stave's top at 40. Column 50 likewise became midc 30 above.
  EXPECT_EQ(mscript_getlyricline(0, 0, 0, 0).abot, 110);
  mscript_addstavetext(0, 30, 10, 30, 80, 8 * 1024, 5, 1, "Allegro");
  MScriptStaveText t = mscript_getstavetext(0, 0, 0, 0);
  // A text may start left of the stave, 10 - 20 = -10, unlike the result of
  // mscript_convertstavecposn.
  EXPECT_EQ(t.c0, -10);  // not raised to 0
  EXPECT_EQ(t.abot, -10);
  EXPECT_EQ(t.type, 1);
  EXPECT_STREQ(t.text$, "Allegro");
  mscript_adddynamic(0, Dyn_p, 100, 120, 120, 130);
  MScriptDynamic d = mscript_getdynamic(0, 0, 0, 0);
  // A dynamic is placed by the centre of its box: columns 100 and 120 give 110 - 20 = 90, rows 120
  // and 130 give 125 - 40 = 85. The floating symbol's column below is found the same way.
  EXPECT_EQ(d.c, 90);
  EXPECT_EQ(d.r, 85);
  EXPECT_EQ(d.endbar, -1);
  mscript_addfloatingsymbol(0, OrnamentTrill, 100, 0, 120, 20);
  EXPECT_EQ(mscript_getfloatingsymbol(0, 0, 0, 0).c, 90);
}

TEST_F(Mscript, GettersCheckTheirIndicesAndFillTheirStores) {
  Page({0});
  mscript_addemptybar(0, 0);
  // More chords and clefs than the getters' stores hold: of 105 chords 100 come back, of 25 clefs
  // 20, and the surplus is left out without an error.
  std::vector<MScriptChord> chords(105, Chord(100));
  mscript_addbarchords(0, 0, chords.data(), 105);
  for (int i = 0; i < 25; ++i) {
    MScriptClef clef{};
    clef.shape = Bass;
    mscript_addclef(0, 0, &clef);
  }
  int n = 0;
  mscript_getchordsinbar(0, 0, 0, 0, &n);
  EXPECT_EQ(n, 100);
  MScriptClef* clefs = mscript_getclefsinbar(0, 0, 0, 0, &n);
  EXPECT_EQ(n, 20);
  EXPECT_EQ(clefs[19].shape, Bass);
  // A bar without chords: none, the store as it was.
  mscript_addemptybar(0, 0);
  MScriptChord* store = mscript_getchordsinbar(0, 0, 0, 1, &n);
  EXPECT_EQ(n, 0);
  // The getter hands out a shared store and leaves it alone when the bar has no chords, so old
  // chords are still in it. Callers must go by the count, not by the contents.
  EXPECT_EQ(store[0].stemtop.column, 100);
  // Starts at 1 so that the 0 below can only come from the call itself.
  int found = 1;
  MScriptTimeSig t = mscript_gettimesiginbar(0, 0, 0, 1, &found);
  EXPECT_EQ(found, 0);
  EXPECT_EQ(t.top, 0);
  MScriptBarline invented = Barline(Single, 500);
  // An invented barline ends the bar but is not reported as found.
  invented.invented = 1;
  mscript_addbarlineset(0, 0, &invented, -999, -999);
  mscript_getbarlineatendofbar(0, 0, 0, 1, &found);
  EXPECT_EQ(found, 0);
  // Each call is one step outside what exists: the stave has bars 0 and 1, and none of the lists
  // asked for has an entry.
  const std::function<void()> bad[] = {
      [] { mscript_getpage(1); },
      [] { mscript_getsystem(0, 1); },
      [] { mscript_getsstave(0, 0, -1); },
      [] { mscript_getbar(0, 0, 0, 2); },
      [] { mscript_getslur(0, 0, 0); },
      [] { mscript_getlyricline(0, 0, 0, 0); },
      [] { mscript_getlyricelement(0, 0, 0, 0, 0); },
      [] { mscript_getstavetext(0, 0, 0, 0); },
      [] { mscript_getdynamic(0, 0, 0, 0); },
      [] { mscript_getflowcontrol(0, 0, 0, 0); },
      [] { mscript_getfloatingsymbol(0, 0, 0, 0); },
      [] { int c; mscript_getchordsinbar(0, 0, 1, 0, &c); },
  };
  for (size_t i = 0; i < sizeof bad / sizeof bad[0]; ++i) EXPECT_TRUE(FailsCheck(bad[i])) << i;
  // The plain counts of what is not there count nothing.
  EXPECT_EQ(mscript_nofsystems(1), 0);
  EXPECT_EQ(mscript_nofstavesinsystem(0, 3), 0);
  EXPECT_EQ(mscript_nofbarsinstave(0, 0, 5), 0);
  // With no score at all the counts still answer 0 instead of tripping a check.
  mscript_tidyup();
  EXPECT_EQ(mscript_nofsystems(0), 0);
  EXPECT_EQ(mscript_nofslursinsystem(0, 0), 0);
  EXPECT_EQ(mscript_nofdynamicsinstave(0, 0, 0), 0);
}

TEST_F(Mscript, CostsAndBoxesByObjectIndex) {
  Page({0});
  const int sharp = fxdszsym_storeclassification(10, 20, 30, 40, MOC_NATURAL, 100, 25);
  const int flat = fxdszsym_storeclassification(25, 10, 35, 45, MOC_SHARP, 301, 25);
  const int clef = fxdszsym_storeclassification(1, 2, 3, 4, MOC_TREBLECLEF, 50, 0);
  // Kinds without a stored classification cost 0, and their box has INT_MIN in its edges as the
  // sign for no box.
  EXPECT_EQ(mscript_getcostfrommoi(MOC_BARLINE, 0), 0);
  EXPECT_EQ(mscript_getcostfrommoi(MOC_TREBLECLEF, clef), 50);
  geometry_box b = mscript_getbboxfrommoi(MOC_BEAM, 0);
  EXPECT_EQ(b.left, INT_MIN);
  EXPECT_EQ(b.bottom, INT_MIN);
  b = mscript_getbboxfrommoi(MOC_TREBLECLEF, clef);
  EXPECT_EQ(b.right, 3);
  const MusicObjectIndex pair[] = {{MOC_NATURAL, sharp}, {MOC_SHARP, flat}};
  // The mean of the two costs in whole numbers: (100 + 301) / 2 = 200.
  EXPECT_EQ(mscript_getcostfrommultiplemois(pair, 2), 200);
  b = mscript_getbboxfrommultiplemois(pair, 2);
  // The box encloses both symbols: the smaller left and top, 10 and 10, and the larger right and
  // bottom, 35 and 45.
  EXPECT_EQ(b.left, 10);
  EXPECT_EQ(b.top, 10);
  EXPECT_EQ(b.right, 35);
  EXPECT_EQ(b.bottom, 45);
  // The list starts with a clef, which is no accidental, so the answers are cost 0 and no box. The
  // limit on the count tested next does not come into play.
  const MusicObjectIndex notaccidental[] = {{MOC_TREBLECLEF, clef}, {MOC_SHARP, flat}, {MOC_SHARP, flat}};
  EXPECT_EQ(mscript_getcostfrommultiplemois(notaccidental, 3), 0);
  EXPECT_EQ(mscript_getbboxfrommultiplemois(notaccidental, 3).top, INT_MIN);
  // A list of accidentals may not have three members, nor may a list be empty.
  const MusicObjectIndex three[] = {pair[0], pair[1], pair[1]};
  EXPECT_TRUE(FailsCheck([&] { mscript_getcostfrommultiplemois(three, 3); }));
  EXPECT_TRUE(FailsCheck([&] { mscript_getbboxfrommultiplemois(three, 0); }));
  // No stem or head found: any index is out of the finder's range.
  EXPECT_TRUE(FailsCheck([] { mscript_getcostfrommoi(MOC_STEM, 0); }));
  EXPECT_TRUE(FailsCheck([] { mscript_getbboxfrommoi(MOC_NOTEHEAD, 0); }));
}

TEST_F(Mscript, OutputWithoutTheOutputStageAnswersATag) {
  Page({0});
  // One empty bar: the preparation times the model, which needs a bar.
  mscript_addemptybar(0, 0);
  MScriptBarline line{};
  line.leftlinex = line.rightlinex = 100;
  mscript_addbarlineset(0, 0, &line, 99, 101);
  const char* tag = mscript_output(u"/nonexistent/out.mro");
  // Stops the test on a null tag, because the next lines read its characters.
  ASSERT_NE(tag, nullptr);
  EXPECT_EQ(tag[0], 'X');
  EXPECT_LE(std::strlen(tag), 11u);
}

// ---------------------------------------------------------------- mscrptio

TEST_F(MscrptioTest, BarItemsSortLeftToRightWithTheBarlineLast) {
  MScriptBarItem items[3] = {};
  items[0].kind = MSCRIPT_BARLINE;
  // The barline has the smallest column of the three and must still end up last.
  items[0].barline.leftlinex = 10;
  items[1].kind = MSCRIPT_CHORD;
  mscrptio_filldefaultchord(&items[1].chord);
  items[1].chord.stemup = 0;
  // The stem-down chord counts as standing at 50, to the right of its flag column of 40. The clef
  // at 45 therefore sorts before it, which comparing with the bare flag column would reverse.
  items[1].chord.flagposn.column = 40;
  items[2].kind = MSCRIPT_CLEF;
  items[2].clef.centre.column = 45;
  MScriptBar bar{};
  bar.nofitems = 3;
  bar.items = items;
  EXPECT_EQ(mscrptio_xposnofsymbol(&items[1]), 50);
  mscrptio_sortbarleftright(&bar);
  EXPECT_EQ(items[0].kind, MSCRIPT_CLEF);
  EXPECT_EQ(items[1].kind, MSCRIPT_CHORD);
  EXPECT_EQ(items[2].kind, MSCRIPT_BARLINE);
  items[0].kind = 7;
  EXPECT_TRUE(FailsCheck([&] { mscrptio_xposnofsymbol(&items[0]); }));
}

TEST_F(MscrptioTest, BeamIdsAreRenumberedInOrderOfFirstAppearance) {
  MScriptBarItem items[5] = {};
  // -1 makes the item a clef, which has no part in the numbering. Of the chords, 7 is met first
  // and becomes 0 in both places, 3 becomes 1 and 9 becomes 2, so three ids are counted.
  const int ids[] = {7, 3, -1, 7, 9};
  for (int i = 0; i < 5; ++i) {
    items[i].kind = ids[i] < 0 ? MSCRIPT_CLEF : MSCRIPT_CHORD;
    items[i].chord.beam.id = ids[i];
  }
  MScriptBar bar{};
  bar.nofitems = 5;
  bar.items = items;
  EXPECT_EQ(mscrptio_sortoutbeamidsinbar(&bar), 3);
  const int want[] = {0, 1, -1, 0, 2};
  for (int i = 0; i < 5; ++i)
    if (want[i] >= 0) {
      EXPECT_EQ(items[i].chord.beam.id, want[i]) << i;
    }
}

TEST_F(MscrptioTest, PitchPositionsAndStaveRows) {
  // Position 0 is the middle line at row 32, and a step is 8 rows. Halves round away from zero: 36
  // is 4 below and gives 1, 28 is 4 above and gives -1, while 35 and 29 stay at 0.
  EXPECT_EQ(mscrptio_stavertonoteposn(35), 0);
  EXPECT_EQ(mscrptio_stavertonoteposn(36), 1);
  EXPECT_EQ(mscrptio_stavertonoteposn(28), -1);
  EXPECT_EQ(mscrptio_stavertonoteposn(29), 0);
  EXPECT_EQ(mscrptio_stavertonoteposn(27), -1);
  EXPECT_EQ(mscrptio_noteposntostaver(-4), 0);
  EXPECT_EQ(mscrptio_noteposntostaver(4), 64);
}

TEST_F(Mscript, BasicDurations) {
  struct {
    std::vector<int> shapes;
    // Two flags make a crotchet 1/16, and a dot makes that 3/32. A beamed minim counts as a
    // crotchet divided by the larger beam count: 2 gives 1/16. A grace note is passed over for the
    // next note, and alone it lasts 0. Negative flags count as none, so two dots give 1/4 * 7/4 =
    // 7/16.
    int nodes, left, right, flags, dots, n, d;
  } cases[] = {
      {{Solid}, 1, 0, 0, 2, 1, 3, 32},
      {{Minim}, 3, 1, 2, 0, 0, 1, 16},
      {{Grace, Minim}, 1, 0, 0, 0, 0, 1, 2},
      {{Minim}, 1, 0, 0, 3, 0, 1, 2},  // an unbeamed minim keeps its value
      {{Solid}, 1, 0, 0, -1, 2, 7, 16},
      {{Grace}, 1, 0, 0, 0, 0, 0, 1},
      {{Breve}, 1, 0, 0, 0, 3, 30, 8},
      {{HDSQuaverRest}, 1, 0, 0, 0, 0, 1, 64},
  };
  for (auto& c : cases) {
    MScriptChord ch;
    mscrptio_filldefaultchord(&ch);
    ch.nofnotes = int(c.shapes.size());
    for (size_t i = 0; i < c.shapes.size(); ++i) ch.notes[i].shape = static_cast<unsigned char>(c.shapes[i]);
    ch.beam.nofnodes = c.nodes;
    ch.beam.nofleft = c.left;
    ch.beam.nofright = c.right;
    ch.nflags = c.flags;
    ch.naugdots = c.dots;
    const int r = mscrptio_shapetobasicduration(&ch);
    // Top and bottom are compared separately, so the breve with three dots must come back as 30/8
    // and not reduced to 15/4.
    EXPECT_EQ(getniffrattop(r), c.n) << c.shapes[0];
    EXPECT_EQ(getniffratbottom(r), c.d) << c.shapes[0];
  }
  MScriptChord multi;
  mscrptio_filldefaultchord(&multi);
  multi.notes[0].shape = MultiBarRest;
  multi.nofmmrestbars = 4;
  EXPECT_EQ(getniffrattop(mscrptio_shapetobasicduration(&multi)), 4);
  EXPECT_TRUE(mscrptio_chordisarest(&multi));
  // An invisible rest is not counted as a rest and has no basic duration, so asking for one trips
  // the check.
  multi.notes[0].shape = InvisibleRest;
  EXPECT_FALSE(mscrptio_chordisarest(&multi));
  EXPECT_TRUE(FailsCheck([&] { mscrptio_shapetobasicduration(&multi); }));
}

TEST_F(Mscript, DeskewAndReskew) {
  int r = 0, c = 0;
  mscrptio_deskew(10, 20, 0, 0, 0, &r, &c);
  EXPECT_EQ(r, 10);
  EXPECT_EQ(c, 20);
  // A skew of 1024 is a slope of one: the row would become 10 - 20, and a negative result is
  // refused.
  EXPECT_TRUE(FailsCheck([&] { mscrptio_deskew(10, 20, 1024, 0, 0, &r, &c); }));
  // The row loses the column and the column gains the row: 100 - 20 = 80 and 20 + 100 = 120.
  // Reskewing gives 80 + 120 = 200 and 120 - 80 = 40, twice the starting point, so at this slope
  // the two calls are not exact inverses.
  mscrptio_deskew(100, 20, 1024, 0, 0, &r, &c);
  EXPECT_EQ(r, 80);
  EXPECT_EQ(c, 120);
  mscrptio_reskew(80, 120, 1024, 0, 0, &r, &c);
  EXPECT_EQ(r, 200);
  EXPECT_EQ(c, 40);
  mscrptio_reskew(0, 0, 1024, 4096, 4096, &r, &c);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(c, 0);
}

TEST_F(Mscript, DeletingSystems) {
  Page({0});
  mscrptio_deletesystem(&thescore, 0, 0);  // the last system stays
  EXPECT_EQ(thescore.nofpages, 1);
  EXPECT_EQ(thescore.pages[0].nofsystems, 1);
  mscript_tidyup();
  // Two pages of one system each: deleting page 0's system removes the page.
  mscrptio_filldefaultscore(&thescore);
  heapmem_zalloc(&thescore.pages, 2 * int(sizeof(MScriptPage)));
  thescore.nofpages = 2;
  for (int p = 0; p < 2; ++p) {
    heapmem_zalloc(&thescore.pages[p].systems, int(sizeof(MScriptSystem)));
    thescore.pages[p].nofsystems = 1;
    // The differing widths tell the pages apart: after the deletion, 11 in first place shows that
    // the second page moved up.
    thescore.pages[p].width = 10 + p;
    heapmem_zalloc(&thescore.pages[p].systems[0].staves, int(sizeof(MScriptStave)));
    thescore.pages[p].systems[0].nofstaves = 1;
  }
  mscrptio_deletesystem(&thescore, 0, 0);
  EXPECT_EQ(thescore.nofpages, 1);
  EXPECT_EQ(thescore.pages[0].width, 11);
  // Tidying also clears the pointers, so the fixture's TearDown can tidy once more.
  mscript_tidyup();
  EXPECT_EQ(thescore.pages, nullptr);
}

TEST_F(MscrptioTest, Defaults) {
  MScriptChord c;
  // A pattern that is not zero, so that a field the filler forgets can't pass by luck.
  std::memset(&c, 0x5a, sizeof c);
  mscrptio_filldefaultchord(&c);
  EXPECT_TRUE(niffratisimpossible(c.time));
  EXPECT_EQ(getniffrattop(c.tuplettransform), 1);
  EXPECT_EQ(getniffratbottom(c.tuplettransform), 1);
  EXPECT_EQ(c.tupletID, -1);
  EXPECT_EQ(c.nofnotes, 1);
  EXPECT_EQ(c.notes[0].shape, Solid);
  EXPECT_EQ(c.notes[0].normalside, 1);
  EXPECT_EQ(c.beam.nofnodes, 1);
  EXPECT_EQ(c.stemup, 1);
  EXPECT_EQ(c.voiceID, -1);
  EXPECT_EQ(c.nflags, 0);
  MScriptDynamic d;
  mscrptio_filldefaultdynamic(&d);
  EXPECT_EQ(d.type, Dyn_f);
  EXPECT_EQ(d.enditem, -1);
  MScriptLyricLine l;
  mscrptio_filldefaultlyricline(&l);
  EXPECT_EQ(l.height, 60);
  EXPECT_EQ(l.style, 4);
  MScriptStaveText t;
  mscrptio_filldefaultstavetext(&t);
  EXPECT_EQ(t.style, 5);
  MScriptBar b;
  mscrptio_filldefaultbar(&b);
  EXPECT_TRUE(niffratisimpossible(b.bartime));
  // The extender has no midc of its own and comes first with its columns 10 to 31; the syllables
  // follow by midc, 30 before 50.
  MScriptLyricElement e[3] = {};
  e[0].midc = 50;
  e[1].extender = 1;
  e[1].c0 = 10;
  e[1].c1 = 31;
  e[2].midc = 30;
  MScriptLyricLine line{};
  line.nofelements = 3;
  line.elements = e;
  mscrptio_sortlyriclineleftright(&line);
  EXPECT_EQ(e[0].extender, 1);
  EXPECT_EQ(e[1].midc, 30);
}

}  // namespace
