// Slurs and hairpins: the engine's taken into records, curve ends attached
// to notes, dots under curve starts, hairpin lines paired, traced lines
// through other objects.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Code/Varden/Mscript.h"
#include "document/PageRecord.h"
#include "document/ScanIndex.h"
#include "../reading/Bitmap.h"
#include "recognition/CurveJoining.h"
#include "recognition/EngineCurves.h"

namespace {

// One engine page of one system of one stave holding the given slurs and
// dynamics; the model is restored after each test.
class EngineCurves : public ::testing::Test {
 protected:
  // thescore is a global of the engine, so its value is copied here and put back in TearDown.
  // Otherwise it would keep pointing at the fixture's page after the test has gone.
  void SetUp() override { saved = thescore; }
  void TearDown() override { thescore = saved; }
  // Links score, page, system and stave to the vectors' storage and copies their sizes. Call it
  // after the last Slur or Dynamic: a later push_back may move the storage, and the counts would
  // be stale.
  void Model() {
    st = MScriptStave{};
    st.nofdynamics = int32_t(dynamics.size());
    st.dynamics = dynamics.data();
    sys = MScriptSystem{};
    sys.nofstaves = 1;
    sys.staves = &st;
    sys.nofslurs = sys.slurroom = int32_t(slurs.size());
    sys.slurs = slurs.data();
    page = MScriptPage{};
    page.nofsystems = 1;
    page.systems = &sys;
    thescore.nofpages = 1;
    thescore.pages = &page;
  }
  // Points are given row first, then column. The sign of the radius tells the side: negative bows
  // upwards, positive downwards.
  void Slur(int r1, int c1, int r2, int c2, int radius) {
    MScriptSlurEtc s{};
    s.pageleft = geometry_point{r1, c1};
    s.pageright = geometry_point{r2, c2};
    s.pageradius = radius;
    slurs.push_back(s);
  }
  void Dynamic(int type, int l, int t, int r, int b) {
    MScriptDynamic d{};
    d.type = static_cast<unsigned char>(type);
    d.box = geometry_box{l, t, r, b};
    dynamics.push_back(d);
  }
  MScriptScore saved{};
  MScriptStave st{};
  MScriptSystem sys{};
  MScriptPage page{};
  std::vector<MScriptSlurEtc> slurs;
  std::vector<MScriptDynamic> dynamics;
};

// The expected centre runs from 0 at the left end to 127 at the right, so 63 is the middle. The
// expected height has its top bit set for an upward bow and the bulge against the width in the low
// seven bits. A radius of 60 over 100 columns bulges 60 - sqrt(60² - 50²), about 26.8 rows, and
// 26.8/100 of 127 is about 34. The arc 10 columns wide bulges far more than its width and is held
// at 127. A -1 leaves that field unchecked.
TEST_F(EngineCurves, SlursTakeTheirArcsExtremePointAndBulge) {
  const struct {
    const char* what;
    int r1, c1, r2, c2, radius;
    int centre, height;
  } cases[] = {
      {"bowing upwards", 100, 100, 100, 200, -60, 63, 128 + 34},
      {"bowing downwards", 100, 100, 100, 200, 60, 63, 33},
      {"extreme point left of its left end", 300, 100, 100, 200, 500, 0, -1},
      {"extreme point right of its right end", 300, 100, 100, 200, -500, 127, -1},
      {"an arc higher than it is wide", 0, 100, 300, 110, 151, -1, 127},
      {"the same arc upwards", 0, 100, 300, 110, -151, -1, 255},
  };
  for (const auto& c : cases) {
    slurs.clear();
    Slur(c.r1, c.c1, c.r2, c.c2, c.radius);
    Model();
    slurtie out[kSlurCapacity];
    // Filled with a pattern that is not zero, so a field the call fails to write cannot pass by
    // chance.
    std::memset(out, 0xEE, sizeof out);
    int count = 0;
    EXPECT_EQ(Varden_FindSlursTies(0, out, &count), 1);
    ASSERT_EQ(count, 1) << c.what;
    EXPECT_EQ(out[0].x1, c.c1) << c.what;
    EXPECT_EQ(out[0].y2, c.r2) << c.what;
    if (c.centre >= 0) {
      EXPECT_EQ(out[0].centre, c.centre) << c.what;
    }
    if (c.height >= 0) {
      EXPECT_EQ(out[0].height, c.height) << c.what;
    }
    // The direction is checked in every case, also where the exact height is not.
    EXPECT_EQ((out[0].height & 0x80) != 0, c.radius < 0) << c.what;
  }
  // The centre of a negative radius lies below the chord.
  const auto [row, column] = slurarccentre(slurs[0]);
  EXPECT_GT(row, 100);
}

TEST_F(EngineCurves, NoMoreThan512CurvesAreHeld) {
  for (int i = 0; i < 5; ++i) Slur(100, 100, 100, 200, -60);
  Model();
  std::vector<slurtie> out(kSlurCapacity);
  // The count goes in as the number already held and new records follow it: with 510 held, two of
  // the five slurs fit and the other three are dropped.
  int count = 510;
  Varden_FindSlursTies(0, out.data(), &count);
  EXPECT_EQ(count, 512);
}

TEST_F(EngineCurves, HairpinsAreTwoLinesAndOtherDynamicsNone) {
  Dynamic(Dyn_f, 10, 10, 30, 30);
  Dynamic(Dyn_pp, 40, 10, 60, 30);
  Model();
  std::vector<hairpin> out(kHairpinCapacity);
  int count = 0;
  EXPECT_EQ(Varden_FindHairpins(0, 0, out.data(), &count, 0), 1);
  EXPECT_EQ(count, 0) << "dynamic marks are no hairpins";

  // The count is still 0 after the dynamic marks, so the hairpin lines are expected from index 0.
  dynamics.clear();
  Dynamic(Hairpincres, 100, 200, 300, 220);
  Dynamic(Hairpindim, 400, 200, 600, 220);
  Model();
  Varden_FindHairpins(0, 0, out.data(), &count, 0);
  ASSERT_EQ(count, 4);
  // Each wedge box gives its upper line first, then its lower one. The closed end lies at the
  // middle row, (200 + 220) / 2 = 210: on the left for the crescendo, on the right for the
  // diminuendo.
  const int want[4][4] = {{100, 210, 300, 200}, {100, 210, 300, 220}, {400, 200, 600, 210}, {400, 220, 600, 210}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(out[size_t(i)].x1, want[i][0]) << i;
    EXPECT_EQ(out[size_t(i)].y1, want[i][1]) << i;
    EXPECT_EQ(out[size_t(i)].x2, want[i][2]) << i;
    EXPECT_EQ(out[size_t(i)].y2, want[i][3]) << i;
    EXPECT_EQ(out[size_t(i)].flags, 0) << i;
  }
  // A hairpin goes in with both lines or not at all. With 766 held the first one fills the last
  // two places; with 767 held one place is free and stays empty.
  for (const auto& held : {std::pair<int, int>{766, 768}, {767, 767}}) {
    count = held.first;
    Varden_FindHairpins(0, 0, out.data(), &count, 0);
    EXPECT_EQ(count, held.second) << held.first << " held";
  }
}

// A five-line stave of spacing 20 from column 50, straight lines.
stave Five(int top = 100, int ingroup = 1) { return readingtest::BareStave(50, 900, top, ingroup); }

// A head is a box 20 columns by 20 rows, one stave spacing high, so Head(100, 130) ends at column
// 120 and row 150.
note Head(int x1, int y1, int type = 5) {
  note n{};
  n.x1 = int16_t(x1);
  n.x2 = int16_t(x1 + 20);
  n.y1 = int16_t(y1);
  n.y2 = int16_t(y1 + 20);
  n.type = type;
  return n;
}

// The arc has its extreme point in the middle and a small bulge of 10; the top bit of the height
// marks it as bowing upwards.
slurtie Curve(int x1, int y1, int x2, int y2, bool up = true) {
  slurtie c{};
  c.x1 = int16_t(x1), c.y1 = int16_t(y1), c.x2 = int16_t(x2), c.y2 = int16_t(y2);
  c.centre = 63;
  c.height = uint8_t(up ? 0x80 | 10 : 10);
  return c;
}

class CurveJoining : public ::testing::Test {
 protected:
  // The tests switch these globals, so both go back to true for whichever test runs next.
  void TearDown() override {
    g_UseVardenSlursTies = true;
    g_UseVardenHairpins = true;
  }
  // Counts only the first nItems entries, the ones in use.
  int Links(const note& n, int code) const {
    int k = 0;
    for (int i = 0; i < n.nItems; ++i) k += n.items[i].code == code;
    return k;
  }
  readingtest::NoScanOpen noScan;
  stave staves[1] = {Five()};
};

TEST_F(CurveJoining, SearchTolerancesFollowTheResolution) {
  // The values fit dpi / 100 for the shift and dpi / 200 for the step, both rounded: 300 dpi gives
  // 3 and 1.5, taken as 2; 150 dpi gives 1.5 and 0.75, taken as 2 and 1.
  const struct { int dpi, shift, step; } cases[] = {{300, 3, 2}, {200, 2, 1}, {150, 2, 1}, {600, 6, 3}};
  for (const auto& c : cases) {
    EXPECT_EQ(CurveShift(c.dpi), c.shift) << c.dpi;
    EXPECT_EQ(CurveStep(c.dpi), c.step) << c.dpi;
  }
}

TEST_F(CurveJoining, CurveEndsJoinTwoNotesOnceOrLeaveFromTheLast) {
  // Attachment is the same in both modes; what differs is whether unattached curves keep their
  // records.
  for (bool engine : {true, false}) {
    g_UseVardenSlursTies = engine;
    std::vector<note> notes = {Head(100, 130), Head(300, 130)};
    int noteCount = 2;
    // A slur between the two heads, the same again, one from the first head
    // off into the bar (another head follows it), one from the last head.
    slurtie curves[kSlurCapacity] = {Curve(125, 125, 295, 125), Curve(125, 125, 295, 125),
                                     Curve(125, 125, 200, 125), Curve(325, 125, 480, 125)};
    int count = 4;
    jointoNotes(notes.data(), &noteCount, curves, 0, &count, 0, 10, staves, 1, 0);
    EXPECT_EQ(Links(notes[0], kItemSlurStart), 1) << engine;
    EXPECT_EQ(Links(notes[1], kItemSlurEnd), 1) << "no second curve between joined notes " << engine;
    EXPECT_EQ(Links(notes[0], kItemSlurBeyond), 0) << "not the stave's last note " << engine;
    ASSERT_EQ(Links(notes[1], kItemSlurBeyond), 1) << engine;
    // An item's value is the index of its curve in the curves array.
    EXPECT_EQ(notes[0].items[0].value, 0);
    // Unattached curves stay only while the engine's are in use.
    EXPECT_EQ(count, engine ? 4 : 2);
    // With the engine's curves off, the second and third curves are removed and the last one moves
    // from index 3 to 1. The index stored in the note has to follow it, or the note would point at
    // another curve.
    EXPECT_EQ(notes[1].items[1].value, engine ? 3 : 1);
    EXPECT_EQ(curves[notes[1].items[1].value].x1, 325);
  }
}

TEST_F(CurveJoining, ACurveOutsideItsStavesBandIsNotAttached) {
  // Unattached curves are dropped in this mode, so the count itself shows that the curve was
  // refused.
  g_UseVardenSlursTies = false;
  std::vector<note> notes = {Head(100, 130), Head(300, 130)};
  int noteCount = 2;
  // Bowing upwards but below the bottom line.
  slurtie curves[2] = {Curve(125, 200, 295, 200)};
  int count = 1;
  jointoNotes(notes.data(), &noteCount, curves, 0, &count, 0, 10, staves, 1, 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(notes[0].nItems + notes[1].nItems, 0);
}

TEST_F(CurveJoining, ASlurStartingAtADotTakesItAway) {
  // The head's right edge is at column 120 and half a gap is 10 columns. The starts at 115, 125,
  // 135 and 150 therefore fall left of the edge, near the dots, further along the dot area and
  // past it.
  const struct { int x1, dotsBefore, dotsAfter; } cases[] = {
      {125, 2, 0},  // within half a gap of the dot column: all dots
      {135, 2, 1},  // further right in the dot area: one dot
      {150, 2, 2},  // beyond the dot area
      {115, 1, 1},  // left of the head's right edge
  };
  for (const auto& c : cases) {
    std::vector<note> notes = {Head(100, 130)};
    notes[0].dots = int16_t(c.dotsBefore);
    int noteCount = 1;
    // The curve starts at row 140, the middle of the head's rows 130 to 150, so only the start
    // column decides the outcome.
    slurtie curves[1] = {Curve(c.x1, 140, 300, 140)};
    int count = 1;
    slurtieOverlaps(curves, 0, &count, 0, staves, 1, 0, notes.data(), &noteCount, CurveShift(300));
    EXPECT_EQ(notes[0].dots, c.dotsAfter) << c.x1;
  }
}

hairpin Line(int x1, int y1, int x2, int y2) {
  hairpin h{};
  h.x1 = int16_t(x1), h.y1 = int16_t(y1), h.x2 = int16_t(x2), h.y2 = int16_t(y2);
  return h;
}

TEST_F(CurveJoining, HairpinLinesPairIntoWedges) {
  const int e = CurveStep(300);  // 2
  // The spread is half the opening at the wide end. In the first case the right ends are at rows
  // 190 and 210, 20 apart or 10e, which gives 10. The third opens to only 196 - 190 = 6 rows. The
  // fourth is 50 columns long where a fifth of an inch at 300 dpi is 60, and in the fifth the left
  // ends are 70 columns apart.
  const struct {
    const char* what;
    hairpin a, b;
    int code, spread;
  } cases[] = {
      {"a crescendo opening to 10e", Line(100, 200, 400, 190), Line(100 + 2 * e, 200 + 6 * e, 400, 200 + 5 * e),
       kItemCrescendo, 5 * e},
      {"a diminuendo closing from 10e", Line(100, 190, 400, 200), Line(100, 210, 400 + 2 * e, 202),
       kItemDiminuendo, 10},
      {"opening to only 3e", Line(100, 200, 400, 190), Line(100 + 2 * e, 200 + 6 * e, 400, 190 + 3 * e), 0, 0},
      {"shorter than a fifth of an inch", Line(100, 200, 150, 190), Line(102, 212, 150, 210), 0, 0},
      {"left ends too far apart", Line(100, 200, 400, 190), Line(170, 200, 400, 220), 0, 0},
  };
  for (const auto& c : cases) {
    // The nearer head comes second in the array, so taking simply the first note would fail.
    std::vector<note> notes = {Head(300, 130), Head(90, 130)};
    int noteCount = 2;
    hairpin lines[2] = {c.a, c.b};
    int count = 2;
    joinHairpins(lines, 0, &count, e, notes.data(), &noteCount, staves, 1, 0);
    if (c.code == 0) {
      EXPECT_EQ(lines[0].flags | lines[1].flags, 0) << c.what;
      EXPECT_EQ(notes[0].nItems + notes[1].nItems, 0) << c.what;
      continue;
    }
    // Bit 0 of the flags marks a line as used in a pair; refused lines keep their flags at 0.
    EXPECT_EQ(lines[0].flags & 1, 1) << c.what;
    EXPECT_EQ(lines[1].flags & 1, 1) << c.what;
    EXPECT_EQ(lines[0].spread, c.spread) << c.what;
    // The middle line of the stave: top row 100 plus two spacings of 20.
    EXPECT_EQ(lines[0].stavemid, 140) << c.what;
    ASSERT_EQ(notes[1].nItems, 1) << c.what << ": the note nearest the wedge's left end";
    EXPECT_EQ(notes[1].items[0].code, c.code) << c.what;
    EXPECT_EQ(notes[1].items[0].value, 0) << c.what;
  }
}

TEST_F(CurveJoining, ATracedLineThroughObjects) {
  // 31 points 8 columns apart from column 100 along row 130: segments of 5
  // points, three touches reject it.
  std::vector<int> rows(31, 130);
  // Each of these boxes covers an end of the traced line, so together they make two touches, one
  // short of a rejection.
  const TextBox margin[2] = {{90, 120, 110, 140}, {330, 120, 360, 140}};  // first and last segment
  note far = Head(190, 400, 7);  // its sharp reaches the third segment
  far.nItems = 1;
  far.items[0].code = kItemSharp;
  // The head itself is far below at row 400. Only its sharp covers row 130, at the points in
  // columns 188 and 196, so a note's items must be tested as well as its box.
  far.items[0].x1 = 185, far.items[0].x2 = 200, far.items[0].y1 = 125, far.items[0].y2 = 135;
  const TextBox spanned{190, 120, 210, 140};
  symbol rest{};
  rest.code = 70;  // a half rest on the second line
  // Positions count half spacings with 4 at the top line, so 6 to 8 are rows 120 to 140 and the
  // line at row 130 passes through the rest.
  rest.x1 = 200, rest.x2 = 220, rest.topPos = 6, rest.bottomPos = 8;
  symbol none = rest;
  none.code = 0;  // matched as no symbol
  none.x1 = 180, none.x2 = 260;
  // One object spanned by the line rejects it without three touches. A half rest is instead
  // removed from the symbols and the line stands. The last two cases share one box and differ only
  // in the code, so the code alone decides between them.
  const struct {
    const char* what;
    std::vector<TextBox> texts;
    std::vector<note> notes;
    std::vector<symbol> symbols;
    bool bad;
    int symbolsLeft;
  } cases[] = {
      {"touching in two segments", {margin[0], margin[1]}, {}, {}, false, 0},
      {"touching in three segments", {margin[0], margin[1]}, {far}, {}, true, 0},
      {"spanning a text", {spanned}, {}, {}, true, 0},
      {"through a half rest", {}, {}, {rest}, false, 0},
      {"through ink matched as no symbol", {}, {}, {none}, false, 1},
      {"spanning a clef", {}, {}, {[&] { symbol s = none; s.code = 1; return s; }()}, true, 1},
  };
  // Taken by value, because the table is const and the arrays handed over are writable.
  for (auto c : cases) {
    std::vector<symbol> symbols = c.symbols;
    // Gives the array spare room and a real address even when the case has no symbols; symbolCount
    // still holds the true number.
    symbols.resize(4);
    int symbolCount = int(c.symbols.size());
    EXPECT_EQ(badOverlaps(rows.data(), 31, 8, 100, staves, 1, 0, 0, c.notes.data(), int(c.notes.size()),
                          symbols.data(), &symbolCount, c.texts.data(), int(c.texts.size())),
              c.bad)
        << c.what;
    EXPECT_EQ(symbolCount, c.symbolsLeft) << c.what;
  }
}

}  // namespace
