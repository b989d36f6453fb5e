// The attach step: slur ends by cost, slurs running on across systems, tie
// flags, lyrics, dynamics and the objects that attach in place.
#include "Code/Varden/Attach.h"

#include <cstring>

#include "Code/Varden/Config.h"
#include "Code/Varden/Intmath.h"
#include "ScoreBuilder.h"
#include "VardenFixture.h"

namespace {

int T(int n, int d) { return makeniffrat(n, d); }

class Attach : public VardenTest {
 protected:
  void TearDown() override {
    config_setoutputformat("MRO");
    b_.Free();
    VardenTest::TearDown();
  }
  ScoreBuilder b_;
};

// Middle-line heads sit at row 32 of a stave; a slur above them at row 16
// costs 8 at each end when its ends lie 10 units outside the chords.
TEST_F(Attach, SlurEndsGoToTheCheapestHeadWithinEightSpacings) {
  struct Case {
    const char* what;
    int row, radius;
    bool attached;
  } cases[] = {
      {"above, curving up", 16, -20, true},
      {"just above, curving down", 36, 20, true},
      {"nine spacings above", -150, -20, false},
      {"flat", 16, 0, false},
  };
  for (const Case& c : cases) {
    b_.Make({{1}}, 1);
    b_.Add(0, 0, 0, 0, ScoreBuilder::Chord(100, T(0, 1)));
    b_.Add(0, 0, 0, 0, ScoreBuilder::Chord(300, T(1, 4)));
    MScriptSlurEtc& s = b_.AddSlur(0, 0, {c.row, 110}, {c.row, 290}, c.radius);
    attach_all(&b_.score);
    const MScriptSlurEtc& r = b_.Sys(0, 0).slurs[0];
    (void)s;
    EXPECT_EQ(r.leftstave, c.attached ? 0 : -1) << c.what;
    EXPECT_EQ(r.rightstave, c.attached ? 0 : -1) << c.what;
    if (c.attached) {
      EXPECT_EQ(r.leftitem, 0) << c.what;
      EXPECT_EQ(r.rightitem, 1) << c.what;
      EXPECT_TRUE(r.tie) << c.what;  // same note, one after the other
      EXPECT_TRUE(attach_slurisattached(&b_.score, 0, 0, 0)) << c.what;
    } else {
      EXPECT_FALSE(attach_slurisattached(&b_.score, 0, 0, 0)) << c.what;
    }
    b_.Free();
  }
}

TEST_F(Attach, OnlyTheFirstOfTwoSlursFromOneNoteIsATie) {
  b_.Make({{1}}, 1);
  b_.Add(0, 0, 0, 0, ScoreBuilder::Chord(100, T(0, 1)));
  b_.Add(0, 0, 0, 0, ScoreBuilder::Chord(300, T(1, 4)));
  b_.AddSlur(0, 0, {16, 110}, {16, 290}, -20);
  b_.AddSlur(0, 0, {16, 110}, {16, 290}, -30);
  attach_all(&b_.score);
  EXPECT_TRUE(b_.Sys(0, 0).slurs[0].tie);
  EXPECT_FALSE(b_.Sys(0, 0).slurs[1].tie);
  attach_all(&b_.score);  // again: the same flags
  EXPECT_TRUE(b_.Sys(0, 0).slurs[0].tie);
  EXPECT_FALSE(b_.Sys(0, 0).slurs[1].tie);
}

// The last crotchet of a 1/1 bar ends at the bar's length; the next bar's
// chord must start at 0 for the two to be tied.
TEST_F(Attach, ATieRunsIntoTheNextBarOnlyFromItsStart) {
  for (int second : {0, 1}) {
    b_.Make({{1}}, 2);
    b_.Add(0, 0, 0, 0, ScoreBuilder::Chord(900, T(3, 4)));
    b_.Add(0, 0, 0, 1, ScoreBuilder::Chord(1100, second == 0 ? T(0, 1) : T(1, 4)));
    b_.AddSlur(0, 0, {16, 910}, {16, 1090}, -20);
    attach_all(&b_.score);
    const MScriptSlurEtc& s = b_.Sys(0, 0).slurs[0];
    EXPECT_EQ(s.leftbar, 0);
    EXPECT_EQ(s.rightbar, 1);
    EXPECT_EQ(s.tie != 0, second == 0) << second;
    b_.Free();
  }
}

// System 0's slur leaves its stave's last chord with no right end; system
// 1's starts left of the first chord with no left end.
TEST_F(Attach, SlursRunningOnAcrossSystemsArePaired) {
  enum Refusal { kNone, kLinkElsewhere, kRightOfFirstChord, kPartnerTaken };
  for (Refusal refusal : {kNone, kLinkElsewhere, kRightOfFirstChord, kPartnerTaken}) {
    b_.Make({{2, 2}}, 1);
    b_.Add(0, 0, 0, 0, ScoreBuilder::Chord(500, T(3, 4)));
    b_.Add(0, 1, 0, 0, ScoreBuilder::Chord(500, T(0, 1)));
    b_.AddSlur(0, 0, {16, 510}, {16, 1900}, -20);
    if (refusal == kPartnerTaken) b_.AddSlur(0, 0, {14, 510}, {14, 1900}, -20);
    b_.AddSlur(0, 1, {16, 50}, {16, 490}, -20);
    // A rest left of the slur's start is the stave's first chord.
    if (refusal == kRightOfFirstChord) b_.Add(0, 1, 0, 0, ScoreBuilder::Rest(40, T(0, 1)));
    if (refusal == kLinkElsewhere) {
      b_.Stave(0, 0, 0).stavelink = 1;
      b_.Stave(0, 0, 1).stavelink = 0;
    }
    attach_all(&b_.score);
    const MScriptSlurEtc& s = b_.Sys(0, 0).slurs[0];
    const MScriptSlurEtc& t = b_.Sys(0, 1).slurs[b_.Sys(0, 1).nofslurs - 1];
    ASSERT_EQ(s.leftstave, 0) << refusal;
    ASSERT_EQ(s.rightstave, -1) << refusal;
    const bool paired = refusal == kNone || refusal == kPartnerTaken;
    EXPECT_EQ(s.rightpartner, paired ? 0 : -1) << refusal;
    EXPECT_EQ(t.leftpartner, paired ? 0 : -1) << refusal;
    if (refusal == kNone) {
      EXPECT_TRUE(s.tie);  // the same note, across the system break
      EXPECT_TRUE(t.tie);
      EXPECT_TRUE(attach_slurisattached(&b_.score, 0, 1, 0));
    }
    if (refusal == kPartnerTaken) {
      EXPECT_EQ(b_.Sys(0, 0).slurs[1].rightpartner, -1);
    }
    b_.Free();
  }
}

TEST_F(Attach, AStalePartnerWithNoNeighbouringSystemIsCleared) {
  b_.Make({{1}}, 1);
  MScriptSlurEtc& s = b_.AddSlur(0, 0, {16, 510}, {16, 1900}, 0);
  s.leftpartner = 0;
  EXPECT_TRUE(FailsCheck([&] { mscrutil_findleftofslur(&b_.score, 0, 0, 0); }));
  attach_all(&b_.score);
  EXPECT_EQ(b_.Sys(0, 0).slurs[0].leftpartner, -1);
  EXPECT_EQ(mscrutil_findleftofslur(&b_.score, 0, 0, 0).sym.page, -1);
}

TEST_F(Attach, EditingOneSystemTellsTheCallbackOfWhatChanged) {
  static int told;
  told = 0;
  b_.Make({{1, 1}}, 1);
  b_.Add(0, 0, 0, 0, ScoreBuilder::Chord(500, T(3, 4)));
  b_.Add(0, 1, 0, 0, ScoreBuilder::Chord(500, T(0, 1)));
  b_.AddSlur(0, 0, {16, 510}, {16, 1900}, -20);
  b_.AddSlur(0, 1, {16, 50}, {16, 490}, -20);
  attach_slurs(&b_.score, [](int, int, int) { return ++told; });
  EXPECT_GE(told, 4);  // two attachments, a pairing of two, two tie flags
  told = 0;
  attach_slursinonesys(&b_.score, 0, 1, [](int, int, int) { return ++told; });
  EXPECT_EQ(told, 2);  // only the pairing is made again
  EXPECT_EQ(b_.Sys(0, 0).slurs[0].rightpartner, 0);
}

// Two chords at column 500 sounding together: the stem-down (lower) voice
// takes the syllable. A syllable of n letters has w = 8n; it attaches when
// d <= 64 (d <= w) or 3d - 2w <= 64 (d > w).
TEST_F(Attach, LyricsGoToTheLowerChordWithinTheirWidth) {
  b_.Make({{1}}, 1);
  b_.Add(0, 0, 0, 0, ScoreBuilder::Chord(500, T(0, 1), {-2}));
  MScriptChord low = ScoreBuilder::Chord(500, T(0, 1), {4});
  low.stemup = 0;
  low.flagposn.column = 490;
  low.voiceID = 1;
  const int lowitem = b_.Add(0, 0, 0, 0, low);
  MScriptLyricLine& line = b_.AddLyricLine(0, 0, 0);
  ScoreBuilder::AddSyllable(line, "la", 505);
  attach_lyrics(&b_.score);
  EXPECT_EQ(line.elements[0].bar, 0);
  EXPECT_EQ(line.elements[0].item, lowitem);

  struct Case {
    const char* text;
    int d;
    bool attached;
  } cases[] = {{"abcdef", 50, true}, {"abcdef", 60, false}, {"abcdefghij", 70, false}, {"", 0, false}};
  for (const Case& c : cases) {
    MScriptLyricElement& e = line.elements[0];
    std::memset(e.text$, 0, sizeof e.text$);
    std::strcpy(e.text$, c.text);
    e.midc = 500 + c.d;
    attach_lyrics(&b_.score);
    EXPECT_EQ(e.bar >= 0, c.attached) << c.text << " at " << c.d;
  }
}

TEST_F(Attach, OfTwoSyllablesOnOneChordTheNearerKeepsIt) {
  b_.Make({{1}}, 1);
  b_.Add(0, 0, 0, 0, ScoreBuilder::Chord(500, T(0, 1)));
  MScriptLyricLine& line = b_.AddLyricLine(0, 0, 0);
  ScoreBuilder::AddSyllable(line, "far", 530);
  ScoreBuilder::AddSyllable(line, "near", 510);
  MScriptLyricLine& other = b_.AddLyricLine(0, 0, 0);
  ScoreBuilder::AddSyllable(other, "other", 540);
  attach_lyrics(&b_.score);
  EXPECT_EQ(b_.Stave(0, 0, 0).lyriclines[0].elements[0].bar, -1);
  EXPECT_EQ(b_.Stave(0, 0, 0).lyriclines[0].elements[1].bar, 0);
  EXPECT_EQ(b_.Stave(0, 0, 0).lyriclines[1].elements[0].bar, 0);  // another line may share it
}

// Stave 0 holds only a rest; a dynamic below it (r >= 32) moves to stave 1
// with r made relative to stave 1's top (192 lower).
TEST_F(Attach, ADynamicMovesToTheNeighbouringStaveWithAChord) {
  b_.Make({{2}}, 1);
  b_.Add(0, 0, 0, 0, ScoreBuilder::Rest(500, T(0, 1)));
  b_.Add(0, 0, 1, 0, ScoreBuilder::Chord(520, T(0, 1)));
  b_.AddDynamic(0, 0, 0, Dyn_p, 80, 500);
  b_.AddDynamic(0, 0, 0, Dyn_f, 10, 500);  // above: no stave above, stays
  b_.AddDynamic(0, 0, 1, Dyn_mf, 80, 700);
  attach_dynamics(&b_.score);
  ASSERT_EQ(b_.Stave(0, 0, 0).nofdynamics, 1);
  EXPECT_EQ(b_.Stave(0, 0, 0).dynamics[0].type, Dyn_f);
  EXPECT_EQ(b_.Stave(0, 0, 0).dynamics[0].bar, -1);
  ASSERT_EQ(b_.Stave(0, 0, 1).nofdynamics, 2);
  const MScriptDynamic& moved = b_.Stave(0, 0, 1).dynamics[0];  // before the stave's own
  EXPECT_EQ(moved.type, Dyn_p);
  EXPECT_EQ(moved.r, 80 - 192);
  EXPECT_EQ(moved.bar, 0);
  EXPECT_EQ(moved.endbar, -1);
  EXPECT_EQ(b_.Stave(0, 0, 1).dynamics[1].type, Dyn_mf);
}

TEST_F(Attach, AHairpinMovesOnlyWithBothEndsAndElseNamesItsOwnStave) {
  for (bool neighbourhaschords : {true, false}) {
    b_.Make({{2}}, 1);
    b_.Add(0, 0, 0, 0, ScoreBuilder::Rest(500, T(0, 1)));
    if (neighbourhaschords) {
      b_.Add(0, 0, 1, 0, ScoreBuilder::Chord(300, T(0, 1)));
      b_.Add(0, 0, 1, 0, ScoreBuilder::Chord(800, T(1, 2)));
    }
    b_.AddDynamic(0, 0, 0, Hairpincres, 90, 0, 300, 800);
    attach_dynamics(&b_.score);
    const int k = neighbourhaschords ? 1 : 0;
    ASSERT_EQ(b_.Stave(0, 0, k).nofdynamics, 1) << neighbourhaschords;
    const MScriptDynamic& h = b_.Stave(0, 0, k).dynamics[0];
    EXPECT_EQ(h.bar, neighbourhaschords ? 0 : -1);
    EXPECT_EQ(h.endbar, neighbourhaschords ? 0 : -1);
    if (neighbourhaschords) {
      EXPECT_NE(h.item, h.enditem);
    }
    b_.Free();
  }
}

// Rests take texts, flow controls and floating symbols but neither lyrics
// nor dynamics.
TEST_F(Attach, AStaveOfRestsTakesTextsFlowControlsAndSymbolsOnly) {
  b_.Make({{1}}, 1);
  b_.Add(0, 0, 0, 0, ScoreBuilder::Rest(500, T(0, 1)));
  MScriptStave& st = b_.Stave(0, 0, 0);
  ScoreBuilder::AddSyllable(b_.AddLyricLine(0, 0, 0), "la", 500);
  b_.AddDynamic(0, 0, 0, Dyn_p, 10, 500);
  MScriptStaveText& text = ScoreBuilder::Append(&st.texts, &st.noftexts);
  mscrptio_filldefaultstavetext(&text);
  std::strcpy(text.text$, "dolce");
  text.c0 = 480;
  MScriptFlowControl& coda = ScoreBuilder::Append(&st.flowcontrols, &st.nofflowcontrols);
  mscrptio_filldefaultflowcontrol(&coda);
  coda.type = Coda;
  coda.c = 510;
  MScriptFlowControl& ending = ScoreBuilder::Append(&st.flowcontrols, &st.nofflowcontrols);
  mscrptio_filldefaultflowcontrol(&ending);
  ending.type = Ending1;
  ending.c0 = 400;
  ending.c1 = 600;  // nothing at or after it
  MScriptFloatingSymbol& pedal = ScoreBuilder::Append(&st.floatingsymbols, &st.noffloatingsymbols);
  mscrptio_filldefaultfloatingsymbol(&pedal);
  pedal.type = PedalEngage;
  pedal.c = 450;
  attach_all(&b_.score);
  EXPECT_EQ(st.lyriclines[0].elements[0].bar, -1);
  EXPECT_EQ(st.dynamics[0].bar, -1);
  EXPECT_EQ(st.texts[0].bar, 0);
  EXPECT_EQ(st.flowcontrols[0].bar, 0);
  EXPECT_EQ(st.flowcontrols[0].endbar, -1);
  EXPECT_EQ(st.flowcontrols[1].bar, 0);
  EXPECT_EQ(st.flowcontrols[1].endbar, -1);
  EXPECT_EQ(st.floatingsymbols[0].bar, 0);
}

TEST_F(Attach, WithTheNiffFormatChordsWithoutTimeOrVoiceQualify) {
  MScriptChord c = ScoreBuilder::Chord(500, impossibleniffrat());
  c.voiceID = -1;
  const int kinds[] = {ATTACH_LYRIC, ATTACH_STAVETEXT, ATTACH_DYNAMIC, ATTACH_FLOWCONTROL, ATTACH_FLOATINGSYMBOL,
                       ATTACH_SLUREND, ATTACH_ANY};
  for (int kind : kinds) EXPECT_FALSE(chordcanbeattachedto(&c, kind)) << kind;
  EXPECT_TRUE(chordcanbeattachedto(&c, ATTACH_SPLITSYLLABLE));
  EXPECT_FALSE(chordcanbeattachedto(&c, 8));
  config_setoutputformat("NIFF");
  for (int kind : kinds) EXPECT_TRUE(chordcanbeattachedto(&c, kind)) << kind;
  config_setoutputformat("NIFF MXML");  // only exactly "NIFF"
  EXPECT_FALSE(chordcanbeattachedto(&c, ATTACH_LYRIC));
  // A grace chord needs a voice but no time.
  config_setoutputformat("MRO");
  c.voiceID = 0;
  c.notes[0].shape = Grace;
  EXPECT_TRUE(chordcanbeattachedto(&c, ATTACH_SLUREND));
  EXPECT_FALSE(chordcanbeattachedto(&c, ATTACH_LYRIC));
}

TEST_F(Attach, NearestChordSearchesKeepTheFirstOfEqualDistances) {
  b_.Make({{1}}, 1);
  b_.Add(0, 0, 0, 0, ScoreBuilder::Chord(400, T(0, 1)));
  b_.Add(0, 0, 0, 0, ScoreBuilder::Chord(600, T(1, 4)));
  int bar, item;
  attach_findnearestchordtoxposn(&b_.Stave(0, 0, 0), 500, &bar, &item, ATTACH_ANY);
  EXPECT_EQ(item, 0);
  attach_findnearestchordafterxposn(&b_.Stave(0, 0, 0), 401, &bar, &item, ATTACH_ANY);
  EXPECT_EQ(item, 1);
  attach_findnearestchordafterxposn(&b_.Stave(0, 0, 0), 601, &bar, &item, ATTACH_ANY);
  EXPECT_EQ(bar, -1);
  EXPECT_EQ(item, -1);
}

}  // namespace
