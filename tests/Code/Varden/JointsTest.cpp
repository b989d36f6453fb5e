// Joints: the weight and gap measures and the tests between pairs of
// objects, each given as plain geometry.
#include <cstdlib>

#include "Code/Varden/Findbeam.h"
#include "Code/Varden/Findhead.h"
#include "Code/Varden/Findscal.h"
#include "Code/Varden/Findstav.h"
#include "Code/Varden/Findstem.h"
#include "Code/Varden/Joints.h"
#include "Code/Varden/Lnheadpt.h"
#include "Code/Varden/Onebpp.h"
#include "VardenFixture.h"

namespace {

// Feeds hand-made stems, beams, heads, boxes and ledger lines to the joints functions and compares
// the answers with fixed codes. Most cases go through a table whose rows differ by one coordinate,
// so a failing label points at the tolerance that moved. Page fixes the stave spacing that the
// percentage tolerances scale with, and ExpectJoint checks the two end codes and the weight. One
// test goes further and lets the beam and stem finders run on a drawn page before asking for
// joints by index.
class Joints : public VardenTest {
 protected:
  // Spacings are stored in 1/1024 pixel, so 20 becomes 20,480. A failed ASSERT_EQ returns from
  // Page alone: the calling test is marked failed but runs on.
  void Page(int spacing, PageBits& bits) {
    findscal_setdominant(spacing * 1024);
    findscal_setmaximum(spacing * 1024);
    bits.set(0, 0);
    bits.set(1, 0);
    ASSERT_EQ(onebpp_tallowmerebmpsetup(bits.data(), bits.w, bits.h, 0), nullptr);
  }
  // Draws a one-pixel column at topcol, both end rows included. botcol is ignored, so a slanted
  // stem would be drawn upright.
  static void Stem(PageBits& bits, const joints_stem& s) {
    for (int r = s.toprow; r <= s.botrow; ++r) bits.set(r, s.topcol);
  }
};

// A first code of 0 means no joint, and then the weight is not looked at. A real joint must weigh
// 10 to 1024; 1025 is the answer for a pair that is out of reach.
void ExpectJoint(joint j, int first, int second, const char* what) {
  EXPECT_EQ(j.first, first) << what;
  EXPECT_EQ(j.second, second) << what;
  if (first > 0) {
    EXPECT_GE(j.weight, 10) << what;
    EXPECT_LE(j.weight, 1024) << what;
  }
}

TEST_F(Joints, WeightFromPixelOffsets) {
  PageBits bits(64, 64);
  Page(100, bits);
  // Each offset is followed by its limit, and the weight grows with the margins left. Offsets of 0
  // leave 40 and 150: the root of 6000 is 77.5, and 1.25 times that rounds to 97.
  EXPECT_EQ(joints_weightfrompixeldist(0, 40, 0, 150), 97);  // sqrt(40 x 150) x 125 / 100
  EXPECT_EQ(joints_weightfrompixeldist(0, 1, 0, 1), 10);     // clamped
  EXPECT_EQ(joints_weightfrompixeldist(41, 40, 0, 150), 1025);
  EXPECT_EQ(joints_weightfrompixeldist(0, 40, -151, 150), 1025);
  // Margins of 1 and 1 give a product of 1, while 1 % of the full 40 x 150 is 60, so the pair is
  // refused although both offsets are inside their limits.
  EXPECT_EQ(joints_weightfrompixeldist(39, 40, 149, 150), 1025);  // margins' product under 1 %
  EXPECT_LT(joints_weightfrompixeldist(-10, 40, 10, 150), 1025);
  // A limit of zero or less is a caller's error and trips the check instead of returning 1025.
  EXPECT_TRUE(FailsCheck([] { joints_weightfrompixeldist(0, 0, 0, 10); }));
  EXPECT_TRUE(FailsCheck([] { joints_weightfrompixeldist(0, 10, 0, -1); }));
  EXPECT_EQ(joints_stemweightfromgap(2.0), 1948);
  EXPECT_EQ(joints_pointtostemgap(10, 10, 10, 10, 4), 0.0);
  EXPECT_EQ(joints_pointtostemgap(10, 10, 10, 70, 4), 2.0);  // 240 x 0.5 beyond a spacing
}

TEST_F(Joints, HeadAndStem) {
  PageBits bits(400, 400);
  // Fields run top row, top column, bottom row, bottom column. The short stem is 40 px long, two
  // spacings of 20, so a head at its middle row 100 lies 20 px from either end, too near both to
  // tell which one it belongs to.
  const joints_stem down = {100, 101, 170, 101}, up = {130, 125, 200, 125}, shortstem = {80, 300, 120, 300};
  Stem(bits, down);
  Stem(bits, up);
  Stem(bits, shortstem);
  Page(20, bits);
  // The first code tells the side of the head, 4 for left and 6 for right; the second tells the
  // place on the stem, 9 at the top, 10 at the bottom and 11 between. The inner head at row 160 is
  // 30 px below the top and 40 px above the bottom, hence 11.
  struct {
    const char* what;
    joints_head head;
    const joints_stem* stem;
    int first, second;
  } cases[] = {
      {"stem down from the head's left", {100, 100, 126, -1, 0}, &down, 4, 9},
      {"stem up from the head's right", {200, 100, 126, -1, 0}, &up, 6, 10},
      {"a chord's inner head", {160, 100, 126, -1, 0}, &up, 6, 11},
      {"an open head", {200, 100, 126, -1, 1}, &up, 6, 10},
      {"a semibreve takes no stem", {200, 100, 126, -1, 2}, &up, 0, 0},
      {"within 150 % of both ends", {100, 300, 326, -1, 0}, &shortstem, 0, 0},
      {"too far left of the stem", {200, 60, 86, -1, 0}, &up, 0, 0},
  };
  for (auto& c : cases) ExpectJoint(joints_headstemgeom(&c.head, c.stem), c.first, c.second, c.what);
}

// At a 9-px spacing (150 dpi) a head's left edge found one column right of
// a 2-px stem's axis touches the stem's side; the white corners of the
// head's curve beside the axis must not cost it the joint.
TEST_F(Joints, HeadTouchingTheSideOfAFoundStemAtASmallSpacing) {
  constexpr int kS = 9, kRow = 104;
  TidyEngineFrame();
  PageBits bits(300, 240);
  bits.set(0, 0);
  // A stem at columns 100-101, and a solid head 11 px wide on its top row
  // from column 102, its ink a lozenge: its left edge is black on its
  // middle row only.
  bits.vline(100, kRow, 140);
  bits.vline(101, kRow, 140);
  // Each row away from the middle loses a column at both sides: row 104 starts at column 102, rows
  // 100 and 108 at column 106. Beside the stem, column 102 is therefore white on eight of the nine
  // rows.
  for (int dy = -4; dy <= 4; ++dy) bits.hline(kRow + dy, 102 + std::abs(dy), 113 - std::abs(dy));
  ASSERT_EQ(onebpp_tallowmerebmpsetup(bits.data(), bits.w, bits.h, 0), nullptr);
  KeepLevelStave(20, 280, 100, kS, 1, 0, bits.w);
  // This global outlives the test, so it is put back to 0 at the end.
  stafflinethickness = 1024;
  lnheadpt_init();
  findbeam_find();
  findstem_find();
  // The joints below name the stem by index 0, which is sure to be the drawn one only when a
  // single stem was found.
  ASSERT_EQ(findstem_count(), 1);
  // Both records lie over the same ink and differ in their stored columns. Left edge 102 adjoins
  // the stem's column 101; left edge 105 leaves columns 102 to 104 between.
  const int touching = findhead_storehead(FINDHEAD_SOLID, 102, 113, kRow, 100);
  const int apart = findhead_storehead(FINDHEAD_SOLID, 105, 116, kRow, 100);
  ExpectJoint(joints_headstem(touching, 0), 4, 9, "edge against the stem's side");
  ExpectJoint(joints_headstem(apart, 0), 0, 0, "edge three columns off the stem");
  stafflinethickness = 0;
}

TEST_F(Joints, BeamAndStem) {
  PageBits bits(800, 400);
  const joints_stem s = {50, 200, 300, 200};
  Stem(bits, s);
  Page(100, bits);
  // A beam is left row, left column, right row, right column. At a spacing of 100, pixels read as
  // per cent: an end may overshoot the stem by 40, but a gap of 31 is refused. The second code is
  // 1 at the stem's top, 3 at its bottom and 11 between, as at row 175, halfway from 50 to 300.
  struct {
    const char* what;
    joints_beam beam;
    int first, second;
  } cases[] = {
      {"left end on the stem", {50, 200, 60, 600}, 4, 1},
      {"left end 40 % left of the stem", {50, 160, 60, 600}, 4, 1},
      {"left end 31 % right of the stem", {50, 231, 60, 600}, 0, 0},
      {"right end on the stem", {60, 0, 50, 201}, 6, 1},
      {"through the stem", {50, 100, 50, 400}, 11, 1},
      {"left end at the bottom", {300, 200, 290, 600}, 4, 3},
      {"left end in the middle", {175, 200, 165, 600}, 4, 11},
  };
  for (auto& c : cases) ExpectJoint(joints_beamstemgeom(&c.beam, &s), c.first, c.second, c.what);
}

TEST_F(Joints, SymbolsAndHeads) {
  PageBits bits(800, 600);
  Page(100, bits);
  const joints_head head = {300, 500, 620, -1, 0};
  // The head starts at column 500, so a right edge of 525 is 25 % of a spacing inside it and 526
  // is one pixel too many. The box stays at rows 200 to 400 throughout, so the 331 case shows that
  // the focus row, not the box, is held against the head's row 300.
  struct {
    const char* what;
    int right, focus, joins;
  } accidentals[] = {
      {"ending 25 % into the head", 525, 300, 1},
      {"ending 26 % into it", 526, 300, 0},
      {"just left of it", 480, 300, 1},
      {"focus 31 % off", 480, 331, 0},
  };
  for (auto& c : accidentals) {
    joints_box box = {c.right - 60, 200, c.right, 400};
    ExpectJoint(joints_accidheadgeom(c.focus, &box, &head), c.joins ? 11 : 0, c.joins ? 11 : 0, c.what);
  }
  joints_box dot = {640, 290, 660, 310};
  ExpectJoint(joints_augdotheadgeom(&dot, &head), 11, 11, "dot after the head");
  // This dot ends at column 610, short of the head's right edge at 620. It serves again below,
  // where it lies left of the wide rest's right edge at 700.
  joints_box early = {600, 290, 610, 310};
  ExpectJoint(joints_augdotheadgeom(&early, &head), 0, 0, "dot inside the head");
  joints_box rest = {400, 200, 500, 400};
  joints_box rdot = {520, 290, 540, 310};
  ExpectJoint(joints_augdotrestgeom(&rdot, &rest), 11, 11, "dot after a rest");
  joints_box wide = {400, 200, 700, 400};
  ExpectJoint(joints_augdotrestgeom(&early, &wide), 0, 0, "dot left of the rest's right");
  joints_box a = {100, 100, 120, 120}, b = {100, 200, 120, 220}, c = {100, 300, 120, 320};
  ExpectJoint(joints_repdotrepdotgeom(&a, &b), 11, 11, "repeat dots a spacing apart");
  ExpectJoint(joints_repdotrepdotgeom(&a, &c), 0, 0, "two spacings apart");
  // The dot's right edge is at column 120: a barline at 200 is 80 px off, under a spacing, and one
  // at 300 is 180 px off.
  ExpectJoint(joints_repdotbarlgeom(&a, 200, 200, 4096), 11, 11, "dot before a barline");
  ExpectJoint(joints_repdotbarlgeom(&a, 300, 300, 4096), 0, 0, "too far");
}

// Marks over a head in the top space, set above the stave: a marcato sits
// further off the top line than an accent (about two spaces to its foot)
// and still belongs to the head under it.
TEST_F(Joints, MarksAboveTheStave) {
  constexpr int kSpacing = 20, kTop = 100;
  PageBits bits(400, 300);
  bits.set(0, 0);
  ASSERT_EQ(onebpp_tallowmerebmpsetup(bits.data(), bits.w, bits.h, 0), nullptr);
  KeepLevelStave(20, 380, kTop, kSpacing, 1, 0, bits.w);
  const joints_head head = {kTop + kSpacing / 2, 190, 210, 0, 0};
  // The bottoms lie at rows 75, 60, 60, 40 and 60 against a top line at 100. Row 60 is refused for
  // code 100 and taken for code 102, so the reach depends on the code. Code 103 at that same row
  // fails because its side of the stave is wrong.
  struct {
    const char* what;
    int code, bottom;
    bool joins;
  } cases[] = {
      {"an accent a space and a quarter above the line", 100, kTop - 25, true},
      {"an accent two spaces above it", 100, kTop - 40, false},
      {"a marcato two spaces above it", 102, kTop - 40, true},
      {"a marcato three spaces above it", 102, kTop - 60, false},
      {"a marcato below the stave for a head above it", 103, kTop - 40, false},
  };
  for (const auto& c : cases) {
    // The box spans the head's own columns, 190 to 210, so sideways distance cannot decide a case.
    const joints_box box = {190, c.bottom - 20, 210, c.bottom};
    ExpectJoint(joints_exprheadgeom(c.code, &box, &head), c.joins ? 11 : 0, c.joins ? 11 : 0, c.what);
  }
}

TEST_F(Joints, ClefsAndKeySignatures) {
  EXPECT_TRUE(joints_clefmatcheskeysig(80, 0, 1, -4));
  EXPECT_TRUE(joints_clefmatcheskeysig(80, 2, 0, 0));
  // With the same second and third arguments, code 80 takes -4 and code 81 takes -2 but not -4:
  // the place expected for the signature moves with the clef.
  EXPECT_TRUE(joints_clefmatcheskeysig(81, 0, 1, -2));
  EXPECT_FALSE(joints_clefmatcheskeysig(81, 0, 1, -4));
  EXPECT_TRUE(joints_clefmatcheskeysig(82, 0, 1, -3));
  EXPECT_TRUE(joints_clefmatcheskeysig(82, -4, 0, -3));
  // These three values of the second argument match nothing, at 21 positions, sharp or flat.
  for (int r : {6, -6, 1})
    for (int p = -10; p <= 10; ++p)
      for (int sharp : {0, 1}) EXPECT_FALSE(joints_clefmatcheskeysig(82, r, sharp, p)) << r << " " << p;
  PageBits bits(64, 64);
  Page(20, bits);
  // The signature stands 10 px right of the clef, half a spacing; the last case puts it 200 px
  // away, ten spacings.
  ExpectJoint(joints_ksigclefposn(0, 110, 1, -4, 0, 100, 80, 0), 11, 11, "sharps after a treble clef");
  ExpectJoint(joints_ksigclefposn(1, 110, 1, -4, 0, 100, 80, 0), 0, 0, "another stave");
  ExpectJoint(joints_ksigclefposn(0, 300, 1, -4, 0, 100, 80, 0), 0, 0, "too far right");
}

TEST_F(Joints, LedgerLines) {
  PageBits bits(64, 64);
  Page(20, bits);
  struct {
    const char* what;
    joints_lline a, b;
    int first, second;
  } cases[] = {
      {"below, outward", {0, 100, 140, 0, 6}, {0, 100, 140, 0, 8}, 7, 8},
      {"below, inward", {0, 100, 140, 0, 8}, {0, 100, 140, 0, 6}, 8, 7},
      {"above", {0, 100, 140, 0, -6}, {0, 105, 140, 0, -8}, 7, 8},
      {"opposite sides", {0, 100, 140, 0, -1}, {0, 100, 140, 0, 1}, 0, 0},
      {"other staves", {0, 100, 140, 0, 6}, {0, 100, 140, 1, 8}, 0, 0},
      {"two lines apart", {0, 100, 140, 0, 6}, {0, 100, 140, 0, 10}, 0, 0},
      {"hardly overlapping", {0, 100, 140, 0, 6}, {0, 125, 165, 0, 8}, 0, 0},
  };
  for (auto& c : cases) ExpectJoint(joints_llinellinegeom(&c.a, &c.b), c.first, c.second, c.what);
  const joints_lline below = {200, 100, 140, 0, 6}, above = {200, 100, 140, 0, -6};
  // A head may sit on the line or half a space (10 px) on its outward side; 15 px is too far.
  // Toward the stave even 6 px is refused.
  struct {
    const char* what;
    const joints_lline* line;
    int row, left, right, joins;
  } heads[] = {
      {"on the line", &below, 200, 105, 135, 1},
      {"in the space below", &below, 210, 105, 135, 1},
      {"too far below", &below, 215, 105, 135, 0},
      {"in the space above a line above", &above, 190, 105, 135, 1},
      {"below a line above", &above, 206, 105, 135, 0},
      {"reaching 4 pixels past its end", &below, 200, 105, 144, 0},
  };
  for (auto& c : heads) {
    joints_head h = {c.row, c.left, c.right, 0, 0};
    ExpectJoint(joints_llineheadgeom(c.line, &h), c.joins ? 11 : 0, c.joins ? 11 : 0, c.what);
  }
}

TEST_F(Joints, Crossings) {
  // This stem slants from column 100 to 110 over rows 50 to 150, so at row 100 it is at column
  // 105. A line ending at 105 meets it and one starting at 106 does not; the bottom row 150 still
  // counts.
  const joints_stem s = {50, 100, 150, 110};
  // A crossing is reported as -1 in both the first code and the weight, unlike the positive codes
  // of a joint.
  joint j = joints_hlinevertolap(100, 100, 105, &s);
  EXPECT_EQ(j.first, -1);
  EXPECT_EQ(j.weight, -1);
  EXPECT_EQ(joints_hlinevertolap(100, 106, 110, &s).first, 0);
  EXPECT_EQ(joints_hlinevertolap(151, 100, 120, &s).first, 0);
  EXPECT_EQ(joints_hlinevertolap(150, 110, 110, &s).first, -1);
}

// A percentage of a one-pixel spacing can round down to 0, for example 25 % of 1, and the weight
// measure trips its check on a limit of 0. The answers are ignored here; what counts is that no
// check fails.
TEST_F(Joints, TolerancesStayPositiveAtTinySpacings) {
  PageBits bits(64, 64);
  Page(1, bits);
  const joints_head head = {30, 20, 24, -1, 0};
  joints_box box = {15, 28, 20, 32};
  EXPECT_EQ(FailsCheck([&] { joints_accidheadgeom(30, &box, &head); }), false);
  EXPECT_EQ(FailsCheck([&] { joints_augdotheadgeom(&box, &head); }), false);
  const joints_stem s = {10, 30, 40, 30};
  EXPECT_EQ(FailsCheck([&] { joints_exprstemgeom(101, &box, &s); }), false);
  EXPECT_EQ(FailsCheck([&] { joints_headstemgeom(&head, &s); }), false);
  EXPECT_EQ(g_failedChecks, 0);
}

}  // namespace
