// The engine's symbols and heads of a stave taken into the page records.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Code/Varden/Environ.h"
#include "Code/Varden/Findscal.h"
#include "Code/Varden/Findstav.h"
#include "Code/Varden/Intmath.h"
#include "Code/Varden/Mscript.h"
#include "Code/Varden/Mscrptio.h"
#include "Code/Varden/Onebpp.h"
#include "recognition/EngineSymbols.h"

namespace {

// In pixels. The engine's line models take spacings and rows in 1024ths of a pixel, hence the
// factor 1024 below.
constexpr int kSpacing = 16;

// Stands in as the engine's insist handler during a test: it ignores its arguments and returns.
void IgnoreCheck(const char*, int) {}

// One system of staves of the given line counts, 16 px apart, from column
// 20 to 520 of a 600 x 500 page; the application's stave records to match.
class EngineRecords : public ::testing::Test {
 protected:
  void SetUp() override { environ_setinsisthandler(IgnoreCheck); }
  // The engine keeps its score, staves and bitmap in global state, so each test has to clear them.
  // They go in the reverse order of their setup in Page.
  void TearDown() override {
    mscript_tidyup();
    findstav_tidyup();
    onebpp_tidyup();
    environ_setinsisthandler(nullptr);
    g_UseVardenKeysigs = true;
  }
  // Sets up the bitmap, then the stave lines, then the score with one page; bars can be added only
  // after this. Both vectors need one entry for each stave, since kinds is read at every index of
  // lines.
  void Page(const std::vector<int>& lines, const std::vector<int>& kinds) {
    // Static, so the bits outlive this call. A row of 600 pixels takes 19 words of 32 bits, as 18
    // would hold only 576.
    static uint32_t bits[19 * 500];
    std::memset(bits, 0, sizeof bits);
    bits[0] = 2;
    ASSERT_EQ(onebpp_tallowmerebmpsetup(reinterpret_cast<const unsigned char*>(bits), 600, 500, 0), nullptr);
    staves.assign(lines.size(), stave{});
    for (size_t i = 0; i < lines.size(); ++i) {
      // The new model is filled in place and becomes a stave only with keepnewstavelinemodel, so
      // all its fields must be set before that call.
      stavelinemodel* m = newstavelinemodel();
      initlinemodelhiresposns(m);
      m->noflines = lines[i];
      m->left = 20;
      m->right = 520;
      m->systemnum = 0;
      m->spacing = kSpacing * 1024;
      // The lines are level over the full page width: line k of stave i is at row 40 + 120 * i +
      // 16 * k, so the second stave starts at row 160.
      for (int k = 0; k < lines[i]; ++k)
        for (int c = 0; c < 600; ++c) m->rposns[k][c] = (40 + int(i) * 120 + k * kSpacing) * 1024;
      keepnewstavelinemodel();
      staves[i].xst = 20;
      staves[i].xen = 520;
      staves[i].y1 = int16_t(40 + i * 120);
      // The row of the last line: 40 + 4 * 16 = 104 for a first stave of five lines.
      staves[i].y2 = int16_t(staves[i].y1 + (lines[i] - 1) * kSpacing);
      staves[i].nlines = int16_t(lines[i]);
      staves[i].ingroup = int16_t(i + 1);
      staves[i].kind = uint16_t(kinds[i]);
    }
    findscal_setdominant(kSpacing * 1024);
    mscript_makeemptyscore("a score");
    mscript_addpage("page.tif");
  }
  // Ends the bar that mscript_addemptybar opened on stave k. Everything belonging to the bar must
  // be added between the two calls.
  void CloseBar(int k, int type, bool invented = false) {
    MScriptBarline b;
    std::memset(&b, 0, sizeof b);
    b.type = static_cast<unsigned char>(type);
    b.invented = invented;
    b.origcentre = geometry_point{-1, 300};
    b.leftlinex = b.rightlinex = 280;
    // The barline covers columns 298 to 302; the left one comes back as x1 of its symbol.
    mscript_addbarlineset(0, k, &b, 298, 302);
    mscript_barcomplete(0, k);
  }
  // Makes a chord whose heads lie two positions, one line spacing, apart. The indices of -1 say
  // that no object on the page belongs to the head or its accidentals.
  static MScriptChord Chord(std::vector<int> shapes, bool stemup = true) {
    MScriptChord c;
    mscrptio_filldefaultchord(&c);
    c.nofnotes = int(shapes.size());
    for (size_t i = 0; i < shapes.size(); ++i) {
      c.notes[i].shape = static_cast<unsigned char>(shapes[i]);
      // Position 0 is the middle line, which the note records call 16.
      c.notes[i].p = int(i) * 2;
      c.notes[i].notehead = MusicObjectIndex{-1, -1};
      c.notes[i].accidental = MusicObjectIndex{-1, -1};
      c.notes[i].accidental2 = MusicObjectIndex{-1, -1};
      c.notes[i].normalside = 1;
    }
    c.stemup = stemup;
    c.stemtop = geometry_point{20, 100};
    c.stembottom = geometry_point{90, 100};
    c.stem = 0;
    return c;
  }
  // Adds a whole bar to the first stave with just a time signature in it, centred on the middle
  // line at row 40 + 2 * 16 = 72.
  void TimeBar(int top, int bottom, bool symbol = false) {
    mscript_addemptybar(0, 0);
    MScriptTimeSig t{};
    t.top = top;
    t.bottom = bottom;
    t.showasalpha = symbol;
    t.symbol = MusicObjectIndex{-1, -1};
    t.pagecentre = geometry_point{72, 60};
    mscript_addtimesig(0, 0, &t);
    CloseBar(0, Single);
  }
  // The call gets an array of full capacity and a count of 0; the result is then cut to the
  // records written.
  std::vector<symbol> Symbols(int n = 0) {
    std::vector<symbol> out(kSymbolCapacity);
    int count = 0;
    EXPECT_TRUE(Varden_FindBigSymbols(staves.data(), n, out.data(), &count, n, n));
    out.resize(size_t(count));
    return out;
  }
  std::vector<stave> staves;
};

TEST(EngineCodes, ClefsRestsAccidentalsAndBarlinesMapToCodes) {
  // A C clef goes by the line it sits on (pitch positions down from the
  // middle line); octave clefs keep their shift.
  const struct { int shape, position, code, shift; } clefs[] = {
      {Treble, 2, 2, 0},  {TrebleDown8, 2, 2, 1}, {TrebleUp8, 2, 2, 2}, {Bass, -2, 8, 0},     {Bass, 0, 7, 0},
      {BassUp8, -2, 8, 2}, {BassDown8, -2, 8, 1},  {Alto, 0, 5, 0},      {Alto, -2, 6, 0},
      {Alto, 2, 4, 0},    {Alto, 4, 3, 0},        {Alto, -4, 7, 0}};
  for (const auto& c : clefs) {
    EXPECT_EQ(EngineClefCode(c.shape, c.position), c.code) << c.shape << " at " << c.position;
    EXPECT_EQ(EngineClefShift(c.shape), c.shift) << c.shape;
  }
  // Each halving of the value lowers the code by one: 69 for a crotchet, 67 for a semiquaver, 65
  // two steps further. A rest of several bars has no code and gives 0.
  EXPECT_EQ(EngineRestCode(BreveRest), 72);
  EXPECT_EQ(EngineRestCode(CrotchetRest), 69);
  EXPECT_EQ(EngineRestCode(SQuaverRest), 67);
  EXPECT_EQ(EngineRestCode(DSQuaverRest), 66);
  EXPECT_EQ(EngineRestCode(HDSQuaverRest), 65);
  EXPECT_EQ(EngineRestCode(MultiBarRest), 0);
  // A natural written before a sharp or flat adds nothing: the pair takes the code of the sharp or
  // flat alone.
  const struct { int accid, code; } accidentals[] = {
      {None, 0}, {Natural, 128}, {Sharp, 129}, {Flat, 130}, {DoubleSharp, 131},
      {DoubleFlat, 132}, {NaturalSharp, 129}, {NaturalFlat, 130}};
  for (const auto& a : accidentals) EXPECT_EQ(EngineAccidentalCode(a.accid), a.code) << a.accid;
  EXPECT_EQ(EngineBarlineCode(ThinThick), 55);
  for (int type : {Single, Double, Leftrepeat, Rightrepeat, Backtobackrepeat}) EXPECT_EQ(EngineBarlineCode(type), 48);
}

// Every beam or flag halves the value, down to a 128th (type 0).
TEST(EngineCodes, FlagsAndBeamsShortenACrotchet) {
  // The largest of the three counts is taken from 5 and held at 0: one beam on the left and two on
  // the right give 5 - 2 = 3, six flags give 0. beamRight is set for flags or for more beams on
  // the right than on the left, so equal counts leave it clear.
  const struct { int flags, left, right, type, beamed, beamRight; } cases[] = {
      {1, 0, 0, 4, 0, 1}, {3, 0, 0, 2, 0, 1}, {0, 1, 2, 3, 1, 1}, {0, 1, 0, 4, 1, 0},
      {0, 3, 3, 2, 1, 0}, {0, 4, 4, 1, 1, 0}, {0, 0, 5, 0, 1, 1}, {6, 0, 0, 0, 0, 1},
      {0, 0, 0, 5, 0, 0}};
  for (const auto& c : cases) {
    note n{};
    n.type = 5;
    EngineHeadValue(c.flags, c.left, c.right, &n);
    EXPECT_EQ(n.type, c.type) << c.flags << c.left << c.right;
    EXPECT_EQ(n.beamed, c.beamed);
    EXPECT_EQ(n.beamRight, c.beamRight);
  }
}

TEST_F(EngineRecords, TimeSignaturesBecomeOneDigitARow) {
  Page({5}, {0});
  TimeBar(3, 8);
  TimeBar(12, 8);
  TimeBar(4, 4, true);
  const std::vector<symbol> s = Symbols();
  // 3/8, bar, 12/8, bar, common time, bar.
  std::vector<int> codes;
  for (const symbol& y : s) codes.push_back(y.code);
  // A digit's code is 32 plus the digit, so the 12 becomes 33 and 34 ahead of the 40 for 8. Common
  // time is the single code 42.
  EXPECT_EQ(codes, (std::vector<int>{35, 40, 48, 33, 34, 40, 48, 42, 48}));
  // The upper number reaches from the top line, position 4, to the middle line at 8, and the lower
  // one from there to the bottom line at 12.
  EXPECT_EQ(s[0].topPos, 4);
  EXPECT_EQ(s[1].topPos, 8);
  EXPECT_EQ(s[1].bottomPos, 12);
  for (const symbol& y : s) EXPECT_EQ(y.ownBonus, 100);
  // The third record is the first barline, after the digits 3 and 8.
  EXPECT_EQ(s[2].certainty, 100);
  EXPECT_EQ(s[2].dubiousness, -5);
  EXPECT_EQ(s[2].x1, 298);
  EXPECT_EQ(s[2].refY, 40);  // line 0 at the barline
}

TEST_F(EngineRecords, KeySignaturesOnlyWhenTheEngineSupplyThem) {
  Page({5}, {0});
  mscript_addemptybar(0, 0);
  MScriptKeySig key{};
  key.key = -3;
  key.symbol = MusicObjectIndex{-1, -1};
  key.pagecentre = geometry_point{72, 60};
  mscript_addkeysig(0, 0, &key);
  CloseBar(0, Single);
  // The key is already in the engine's score, so the flag is tested when symbols are taken over
  // and the same score can be read both ways.
  g_UseVardenKeysigs = false;
  EXPECT_EQ(Symbols().size(), 1u);  // the barline alone
  g_UseVardenKeysigs = true;
  const std::vector<symbol> s = Symbols();
  ASSERT_EQ(s.size(), 2u);
  // Three flats, key -3, come out as code 16 with the number of accidentals as a positive value.
  EXPECT_EQ(s[0].code, 16);
  EXPECT_EQ(s[0].value, 3);
}

// A key of no accidentals opening a line is no key; one later on the line
// cancels the key in force and is kept.
TEST_F(EngineRecords, AKeyOfNoAccidentalsIsKeptAsAChangeOnly) {
  Page({5}, {0});
  // The first 0 opens the line and gives nothing, -3 sets a key and the next 0 cancels it as code
  // 17. The last 0 finds no key in force and gives nothing either.
  for (int k : {0, -3, 0, 0}) {
    mscript_addemptybar(0, 0);
    MScriptKeySig key{};
    key.key = k;
    key.symbol = MusicObjectIndex{-1, -1};
    key.pagecentre = geometry_point{72, 60};
    mscript_addkeysig(0, 0, &key);
    CloseBar(0, Single);
  }
  std::vector<std::pair<int, int>> keys;
  for (const symbol& y : Symbols())
    if (y.code == 16 || y.code == 17) keys.push_back({y.code, y.value});
  EXPECT_EQ(keys, (std::vector<std::pair<int, int>>{{16, 3}, {17, 0}}));
}

TEST_F(EngineRecords, RestsTakeTheirDotAndInventedBarlinesAreLeftOut) {
  // The second stave has four lines and kind 1, and gets the same bars as the first, so any
  // difference in the result comes from the stave.
  Page({5, 4}, {0, 1});
  for (int k = 0; k < 2; ++k) {
    mscript_addemptybar(0, k);
    MScriptChord rest = Chord({CrotchetRest});
    rest.naugdots = 2;
    // Heads are not symbols: this chord must leave no record here, as Varden_FindNoteheads takes
    // the heads.
    MScriptChord heads = Chord({Solid});
    mscript_addbarchords(0, k, &rest, 1);
    mscript_addbarchords(0, k, &heads, 1);
    CloseBar(0 + k, Double);
    mscript_addemptybar(0, k);
    // An ordinary thin-thick barline would give code 55, so its absence shows that the invented
    // one was left out.
    CloseBar(k, ThinThick, true);
  }
  const std::vector<symbol> five = Symbols(0);
  ASSERT_EQ(five.size(), 2u);
  EXPECT_EQ(five[0].code, 69);
  EXPECT_EQ(five[0].value, 2);  // both dots
  EXPECT_EQ(five[1].code, 48);
  // A four-line stave gives its barlines only.
  const std::vector<symbol> four = Symbols(1);
  ASSERT_EQ(four.size(), 1u);
  EXPECT_EQ(four[0].code, 48);
}

TEST_F(EngineRecords, AStaveTheEngineDoesNotHaveGivesNothing) {
  Page({5}, {0});
  std::vector<symbol> s(kSymbolCapacity);
  std::vector<note> n(kNoteCapacity);
  int count = 0;
  // The page has one stave, number 0, so asking the engine for number 1 fails.
  EXPECT_FALSE(Varden_FindBigSymbols(staves.data(), 1, s.data(), &count, 0, 0));
  EXPECT_FALSE(Varden_FindNoteheads(staves.data(), 1, n.data(), &count, 0, 0));
  // The group of the stave record selects the engine's system. Only system 0 exists, so the call
  // fails although stave 0 does exist.
  staves[0].group = 1;
  EXPECT_FALSE(Varden_FindNoteheads(staves.data(), 0, n.data(), &count, 0, 0));
  EXPECT_EQ(count, 0);
}

TEST_F(EngineRecords, EveryHeadOfAChordIsANoteWithTheChordsStem) {
  Page({5}, {0});
  mscript_addemptybar(0, 0);
  MScriptChord chord = Chord({Solid, Solid, Solid});
  chord.beam.nofleft = 3;
  chord.beam.nofright = 3;
  chord.naugdots = 2;
  MScriptChord grace = Chord({Grace});
  MScriptChord bare = Chord({SBreve});
  // A virtual stem is not drawn on the page, so the head must come out with all its tail lengths
  // 0.
  bare.virtualstem = 1;
  bare.stem = -1;
  mscript_addbarchords(0, 0, &chord, 1);
  mscript_addbarchords(0, 0, &grace, 1);
  mscript_addbarchords(0, 0, &bare, 1);
  CloseBar(0, Single);
  std::vector<note> n(kNoteCapacity);
  int count = 0;
  // The 7 is the stave number written into each note; it is separate from the engine's stave 0
  // that is read.
  ASSERT_TRUE(Varden_FindNoteheads(staves.data(), 0, n.data(), &count, 7, 0));
  ASSERT_EQ(count, 4);  // three heads, no grace head, the semibreve
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(n[i].type, 2);  // three beams: a demisemiquaver
    EXPECT_EQ(n[i].beamed, 1);
    EXPECT_EQ(n[i].dots, 2);
    EXPECT_EQ(n[i].stave, 7);
    EXPECT_EQ(n[i].bonus, 100);
    EXPECT_EQ(n[i].pos, 16 - 2 * i);
    // The stem goes up on the right of the heads, so tailDown is 0 and tailRight is 1.
    EXPECT_EQ(n[i].tailDown, 0);
    EXPECT_EQ(n[i].tailRight, 1);
    // One stem serves the whole chord: all three heads hold the same length in spite of their
    // different heights.
    EXPECT_EQ(n[i].tailLen[1], n[0].tailLen[1]);
    EXPECT_EQ(n[i].staveY, 40);
    EXPECT_EQ(n[i].gap, kSpacing);
  }
  EXPECT_EQ(n[3].type, 7);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(n[3].tailLen[k], 0);
}

// The engine's clefs keep their line and octave: an alto and a tenor clef
// are C clefs, not left out; a treble clef an octave down keeps its shift.
TEST_F(EngineRecords, ClefsKeepTheirLineAndOctave) {
  Page({5}, {0});
  mscript_addemptybar(0, 0);
  // All four are added to one bar at the same place, so the expected list also shows that the
  // order of adding is kept.
  const struct { int shape, position; } given[] = {{Alto, 0}, {Alto, -2}, {TrebleDown8, 2}, {Bass, -2}};
  for (const auto& g : given) {
    MScriptClef clef{};
    clef.shape = static_cast<unsigned char>(g.shape);
    clef.pitchposn = g.position;
    clef.symbol = MusicObjectIndex{-1, -1};
    clef.pagecentre = geometry_point{72, 60};
    mscript_addclef(0, 0, &clef);
  }
  CloseBar(0, Single);
  const std::vector<symbol> s = Symbols();
  std::vector<std::pair<int, int>> codes;
  for (const symbol& y : s) codes.push_back({y.code, y.value});
  EXPECT_EQ(codes, (std::vector<std::pair<int, int>>{{5, 0}, {6, 0}, {2, 1}, {8, 0}, {48, 0}}));
}

// A chord the engine read in a tuplet marks its heads with the tuplet (three
// in the time of two) and its id; a chord outside one leaves them clear.
TEST_F(EngineRecords, HeadsOfATupletCarryItsRatioAndId) {
  Page({5}, {0});
  mscript_addemptybar(0, 0);
  MScriptChord triplet = Chord({Solid, Solid});
  // Three notes in the time of two last 2/3 of their written value, so the normal number is the
  // numerator and the count the denominator.
  triplet.tuplettransform = makeniffrat(2, 3);
  // The engine numbers tuplets from 0 and the note records from 1, which leaves 0 to mean no
  // tuplet.
  triplet.tupletID = 0;
  MScriptChord plain = Chord({Solid});
  mscript_addbarchords(0, 0, &triplet, 1);
  mscript_addbarchords(0, 0, &plain, 1);
  CloseBar(0, Single);
  std::vector<note> n(kNoteCapacity);
  int count = 0;
  ASSERT_TRUE(Varden_FindNoteheads(staves.data(), 0, n.data(), &count, 0, 0));
  ASSERT_EQ(count, 3);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(n[i].tupletCount, 3);
    EXPECT_EQ(n[i].tupletNormal, 2);
    EXPECT_EQ(n[i].tupletId, 1);
  }
  EXPECT_EQ(n[2].tupletCount, 0);
  EXPECT_EQ(n[2].tupletId, 0);
}

TEST_F(EngineRecords, ANoteTakesTenAccidentalsAtMost) {
  Page({5}, {0});
  MScriptChord chord = Chord({Solid});
  std::vector<note> n(1);
  // Nine items are set as already held, so the next one takes the last place, index 9. The one
  // after that is refused and the count stays at 10.
  n[0].nItems = 9;
  EXPECT_TRUE(addVardenAppenditureToNote(129, n.data(), 0, &chord, 0));
  EXPECT_EQ(n[0].nItems, 10);
  EXPECT_EQ(n[0].items[9].code, 129);
  EXPECT_EQ(n[0].items[9].source, 100);
  EXPECT_FALSE(addVardenAppenditureToNote(130, n.data(), 0, &chord, 0));
  EXPECT_EQ(n[0].nItems, 10);
}

}  // namespace
