// Rationalising the score model: invented staves, multi-stave chords,
// consistent time signatures, split syllables, stave links, part order and
// joins.
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Code/Varden/Intmath.h"
#include "Code/Varden/Mscrutil.h"
#include "ScoreBuilder.h"
#include "VardenFixture.h"

namespace {

// Each test builds a small score in b_, bends some part of it, runs the rationaliser over the
// whole model through Run, and reads the result back from the same model. Indexes such as
// b_.Bar(0, 1, 0, 1) mean page, system, stave and bar. Make resets the score without releasing
// what it held, so a test that builds several models calls b_.Free() between them. TearDown frees
// the last one before the base fixture shuts down.
class Rationalise : public VardenTest {
 protected:
  void TearDown() override {
    b_.Free();
    VardenTest::TearDown();
  }
  // The flag starts at -1, so a run that never writes it shows up as neither 0 nor 1. The answer
  // is null on success and otherwise a tag such as "Xbadstvjoin"; the model can still be inspected
  // after a tag.
  const char* Run(int* changed = nullptr) {
    int c = -1;
    const char* tag = mscrutil_rationalisescore(&b_.score, &c);
    if (changed != nullptr) *changed = c;
    return tag;
  }
  // Puts a signature in the first bar of stave k of system y. Make has already put the closing
  // barline at column 1000 in that bar, and the tests expect to read the signature back as
  // items[0], ahead of it.
  void AddTimeSig(int y, int k, int top, int bottom, int column) {
    MScriptBarItem it;
    std::memset(&it, 0, sizeof it);
    it.kind = MSCRIPT_TIMESIG;
    it.timesig.top = top;
    it.timesig.bottom = bottom;
    it.timesig.centre = {32, column};
    mscrutil_insertsymbol(&b_.Bar(0, y, k, 0), &it);
  }
  // Bars also hold barlines and signatures, so nofitems alone would overstate the chords.
  static int Chords(const MScriptBar& bar) {
    int n = 0;
    for (int i = 0; i < bar.nofitems; ++i) n += bar.items[i].kind == MSCRIPT_CHORD;
    return n;
  }
  ScoreBuilder b_;
};

TEST_F(Rationalise, ASystemOneStaveShortGetsAnInventedStave) {
  b_.Make({{2, 1}}, 2);
  // The second bar gets a type unlike the first's, so that an invented stave with plain default
  // barlines would be caught.
  b_.Bar(0, 1, 0, 1).items[0].barline.type = ThinThick;
  int changed = 0;
  EXPECT_EQ(Run(&changed), nullptr);
  EXPECT_EQ(changed, 1);
  const MScriptSystem& sys = b_.Sys(0, 1);
  ASSERT_EQ(sys.nofstaves, 2);
  const MScriptStave& made = sys.staves[1];
  EXPECT_TRUE(made.invented);
  // Make puts system 1 at 1000, so the new stave lands at 1192 and the height becomes 192 + 64 =
  // 256, the same as Make gives a system built with two staves.
  EXPECT_EQ(made.top, sys.staves[0].top + 192);
  EXPECT_EQ(made.left, sys.left);
  EXPECT_EQ(made.width, sys.width);
  EXPECT_EQ(sys.height, made.top - sys.top + 64);
  ASSERT_EQ(made.nofbars, 2);
  for (int b = 0; b < 2; ++b) {
    ASSERT_EQ(made.bars[b].nofitems, 1);
    EXPECT_EQ(made.bars[b].items[0].kind, MSCRIPT_BARLINE);
  }
  EXPECT_EQ(made.bars[1].items[0].barline.type, ThinThick);  // a copy of the stave above's
  EXPECT_EQ(made.stavelink, 1);
  EXPECT_EQ(b_.Stave(0, 0, 1).invented, 0);

  // With equal systems nothing is invented, and the flag must be written as 0 rather than left at
  // Run's -1.
  b_.Free();
  b_.Make({{2, 2}}, 1);
  EXPECT_EQ(Run(&changed), nullptr);
  EXPECT_EQ(changed, 0);
}

// Three chords beamed together (one beam each); the middle one has a note
// on the stave below.
TEST_F(Rationalise, AChordReachingIntoTheStaveBelowIsDividedAndItsBeamsBecomeFlags) {
  b_.Make({{2}}, 1);
  MScriptBar& bar = b_.Bar(0, 0, 0, 0);
  for (int i = 0; i < 3; ++i) {
    MScriptBarItem it;
    std::memset(&it, 0, sizeof it);
    it.kind = MSCRIPT_CHORD;
    it.chord = ScoreBuilder::Chord(200 + 100 * i, makeniffrat(i, 8), {-2});
    // The last two values are the beams to the left and to the right: the first chord of the group
    // has none on its left and the last none on its right.
    it.chord.beam = {0, 3, i == 0 ? 0 : 1, i == 2 ? 0 : 1};
    if (i == 1) {
      it.chord.nofnotes = 2;
      it.chord.notes[1].p = 6;
      // An offset of 1 keeps the note in this chord but places it on the stave below, which is
      // what forces the division.
      it.chord.notes[1].staveoffset = 1;
    }
    mscrutil_insertsymbol(&bar, &it);
  }
  EXPECT_EQ(Run(), nullptr);
  const MScriptBar& upper = b_.Bar(0, 0, 0, 0);
  ASSERT_EQ(Chords(upper), 3);
  for (int i = 0; i < upper.nofitems; ++i) {
    const MScriptChord& c = upper.items[i].chord;
    if (upper.items[i].kind != MSCRIPT_CHORD) continue;
    // All three chords lose the beam, not just the divided one. Each becomes a group of one, and
    // its single beam turns into one flag.
    EXPECT_EQ(c.beam.nofnodes, 1);
    EXPECT_EQ(c.beam.nofleft, 0);
    EXPECT_EQ(c.beam.nofright, 0);
    EXPECT_EQ(c.nflags, 1);
    EXPECT_EQ(c.nofnotes, 1);
    EXPECT_EQ(c.notes[0].p, -2);
  }
  const MScriptBar& lower = b_.Bar(0, 0, 1, 0);
  ASSERT_EQ(Chords(lower), 1);
  EXPECT_EQ(lower.items[0].chord.notes[0].p, 6);
  // The moved note now belongs to the stave it lies on, so its offset returns to 0, and as the
  // only note it also sets headend.
  EXPECT_EQ(lower.items[0].chord.notes[0].staveoffset, 0);
  EXPECT_EQ(lower.items[0].chord.nflags, 1);
  EXPECT_EQ(lower.items[0].chord.headend, 6);
}

TEST_F(Rationalise, ABeamGroupOfAHundredAndOneChordsIsDividedWhole) {
  b_.Make({{2}}, 1);
  MScriptBar& bar = b_.Bar(0, 0, 0, 0);
  for (int i = 0; i < 101; ++i) {
    MScriptBarItem it;
    std::memset(&it, 0, sizeof it);
    it.kind = MSCRIPT_CHORD;
    // Steps of 9 put the last chord at 10 + 900 = 910, still left of the barline at 1000.
    it.chord = ScoreBuilder::Chord(10 + 9 * i, makeniffrat(0, 1), {0});
    it.chord.beam = {0, 101, i == 0 ? 0 : 1, i == 100 ? 0 : 1};
    // Chord 50's only note lies below, so nothing of it stays behind: the upper bar keeps 100
    // chords and the lower gains one.
    it.chord.notes[0].staveoffset = i == 50 ? 1 : 0;
    mscrutil_insertsymbol(&bar, &it);
  }
  EXPECT_EQ(Run(), nullptr);
  EXPECT_EQ(Chords(b_.Bar(0, 0, 0, 0)), 100);
  EXPECT_EQ(Chords(b_.Bar(0, 0, 1, 0)), 1);
}

TEST_F(Rationalise, EveryStaveOfABarShowsTheLargerGroupsTimeSignature) {
  // The cases cover a majority, a tie of one against one (the upper stave's 3/4 wins), a majority
  // that outvotes the top stave, and a stave with no signature, which is given one.
  struct Case {
    std::vector<std::pair<int, int>> shown;  // (top, bottom), 0 for none
    int top, bottom;
  } cases[] = {
      {{{3, 4}, {3, 4}, {4, 4}}, 3, 4},
      {{{3, 4}, {4, 4}}, 3, 4},
      {{{4, 4}, {3, 4}, {3, 4}}, 3, 4},
      {{{0, 0}, {6, 8}}, 6, 8},
  };
  for (const Case& c : cases) {
    const int staves = int(c.shown.size());
    b_.Make({{staves}}, 1);
    int sum = 0, n = 0;
    for (int k = 0; k < staves; ++k)
      if (c.shown[size_t(k)].first != 0) {
        AddTimeSig(0, k, c.shown[size_t(k)].first, c.shown[size_t(k)].second, 40 + 10 * k);
        sum += 40 + 10 * k;
        ++n;
      }
    EXPECT_EQ(Run(), nullptr);
    for (int k = 0; k < staves; ++k) {
      const MScriptBar& bar = b_.Bar(0, 0, k, 0);
      ASSERT_EQ(bar.items[0].kind, MSCRIPT_TIMESIG) << k;
      EXPECT_EQ(bar.items[0].timesig.top, c.top);
      EXPECT_EQ(bar.items[0].timesig.bottom, c.bottom);
      // The signatures are also lined up at the whole-number mean of the columns found. Two at 40
      // and 50 both go to 45; in the last case only stave 1 counts, so stave 0's new signature
      // stands at 50.
      EXPECT_EQ(bar.items[0].timesig.centre.column, sum / n);
    }
    b_.Free();
  }
}

TEST_F(Rationalise, SixtyFiveTimeSignaturesInOneBarAreAllMadeEqual) {
  b_.Make({{1}}, 1);
  // Even places get 3/4 and odd ones 2/4, so 3/4 leads by 33 to 32. Leaving even one signature out
  // of the count could turn the result.
  for (int i = 0; i < 65; ++i) AddTimeSig(0, 0, i % 2 ? 2 : 3, 4, 10 + i);
  EXPECT_EQ(Run(), nullptr);
  const MScriptBar& bar = b_.Bar(0, 0, 0, 0);
  for (int i = 0; i < bar.nofitems; ++i)
    if (bar.items[i].kind == MSCRIPT_TIMESIG) {
      EXPECT_EQ(bar.items[i].timesig.top, 3);
    }
}

// Chords at 400 and 600; "Hal-le" at 500 splits into "Hal-" (moved left by
// half the width of "le", 16) and "le" (right by half of "Hal-", 36).
TEST_F(Rationalise, HyphenatedSyllablesSplitBetweenTwoChordsWhenPreedited) {
  // The third case has a hyphen but only one letter on each side, and stays whole even with
  // preedit on.
  struct Case {
    const char* text;
    bool preedit;
    const char* first;
    const char* second;
  } cases[] = {
      {"Hal-le", true, "Hal-", "le"},
      {"Hal-le", false, "Hal-le", nullptr},
      {"a-b", true, "a-b", nullptr},
      {"abcdefghijklmno-pqrstuvwxyzabcd", true, "abcdefghijklmno-", "pqrstuvwxyzabcd"},
  };
  for (const Case& c : cases) {
    b_.Make({{1}}, 1);
    b_.score.preedit = c.preedit;
    MScriptChord a = ScoreBuilder::Chord(400, impossibleniffrat());
    a.voiceID = -1;  // not yet timed
    b_.Add(0, 0, 0, 0, a);
    // The long text has 31 characters and gets a wider gap, with the second chord at 700.
    b_.Add(0, 0, 0, 0, ScoreBuilder::Chord(std::strlen(c.text) > 20 ? 700 : 600, impossibleniffrat()));
    MScriptLyricLine& line = b_.AddLyricLine(0, 0, 0);
    ScoreBuilder::AddSyllable(line, c.text, 500);
    EXPECT_EQ(Run(), nullptr);
    const MScriptLyricLine& l = b_.Stave(0, 0, 0).lyriclines[0];
    ASSERT_EQ(l.nofelements, c.second ? 2 : 1) << c.text;
    EXPECT_STREQ(l.elements[0].text$, c.first);
    if (c.second != nullptr) {
      EXPECT_STREQ(l.elements[1].text$, c.second);
      EXPECT_LT(l.elements[0].midc, 500);
      EXPECT_GT(l.elements[1].midc, 500);
      EXPECT_EQ(l.elements[0].c0, l.elements[0].midc);
      // AddSyllable starts item at -1, so this also fails if the halves were never attached; each
      // must belong to its own chord.
      EXPECT_NE(l.elements[0].item, l.elements[1].item);
    }
    if (std::strcmp(c.text, "Hal-le") == 0 && c.preedit) {
      EXPECT_EQ(l.elements[0].midc, 484);
      EXPECT_EQ(l.elements[1].midc, 536);
    }
    b_.Free();
  }
}

TEST_F(Rationalise, AHyphenStartingASyllableMovesToTheOneBefore) {
  b_.Make({{1}}, 1);
  b_.score.preedit = 1;
  MScriptLyricLine& line = b_.AddLyricLine(0, 0, 0);
  ScoreBuilder::AddSyllable(line, "Hal", 400);
  ScoreBuilder::AddSyllable(line, "-le", 600);
  EXPECT_EQ(Run(), nullptr);
  const MScriptLyricLine& l = b_.Stave(0, 0, 0).lyriclines[0];
  ASSERT_EQ(l.nofelements, 2);
  EXPECT_STREQ(l.elements[0].text$, "Hal-");
  EXPECT_STREQ(l.elements[1].text$, "le");
  // Both centres move right by 8: "Hal-" has grown at its right end, and "le" has lost its left
  // end.
  EXPECT_EQ(l.elements[0].midc, 408);
  EXPECT_EQ(l.elements[1].midc, 608);
}

// System 0 lacks a stave, so part order starts from system 1; system 1's
// staves swap over into system 2.
TEST_F(Rationalise, PartIndicesRunBackFromTheFirstSystemWithoutAnInventedStave) {
  b_.Make({{1, 2, 2}}, 1);
  // System 1's stave 0 continues as system 2's stave 1 and the other way round. Numbering system 1
  // as 0, 1 therefore gives system 2 the order 1, 0, while system 0 takes its numbers back through
  // its own links.
  b_.Stave(0, 1, 0).stavelink = 1;
  b_.Stave(0, 1, 1).stavelink = 0;
  int changed = 0;
  EXPECT_EQ(Run(&changed), nullptr);
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(b_.Stave(0, 1, 0).outindex, 0);
  EXPECT_EQ(b_.Stave(0, 1, 1).outindex, 1);
  EXPECT_EQ(b_.Stave(0, 2, 0).outindex, 1);
  EXPECT_EQ(b_.Stave(0, 2, 1).outindex, 0);
  EXPECT_EQ(b_.Stave(0, 0, 0).outindex, 0);
  EXPECT_EQ(b_.Stave(0, 0, 1).outindex, 1);
  EXPECT_EQ(b_.Stave(0, 2, 0).stavelink, 0);  // the last system links to itself
  EXPECT_FALSE(mscrutil_printingstavesareordered(&b_.score));
  b_.Stave(0, 1, 0).stavelink = 0;
  b_.Stave(0, 1, 1).stavelink = 1;
  // The part indices are derived from the links, so they have to be filled in again after the
  // links are edited.
  mscrutil_fillinoutindices(&b_.score);
  EXPECT_TRUE(mscrutil_printingstavesareordered(&b_.score));
}

TEST_F(Rationalise, ALinkPastTheNextSystemContinuesAtTheStavesOwnIndex) {
  b_.Make({{2, 2}}, 1);
  // The next system has only staves 0 and 1. Both a link beyond them and a negative one fall back
  // to the stave's own index.
  b_.Stave(0, 0, 1).stavelink = 7;
  b_.Stave(0, 0, 0).stavelink = -1;
  EXPECT_EQ(Run(), nullptr);
  EXPECT_EQ(b_.Stave(0, 0, 0).stavelink, 0);
  EXPECT_EQ(b_.Stave(0, 0, 1).stavelink, 1);
}

TEST_F(Rationalise, JoinsAndSplitsFollowTheLinksAndABrokenJoinClearsThemAll) {
  for (bool broken : {false, true}) {
    b_.Make({{3, 3}}, 1);
    b_.Stave(0, 0, 0).joinedtobelow = 1;
    b_.Stave(0, 0, 2).voicessplit = 1;
    if (broken) {
      // Staves 0 and 1 are joined, but these links continue them as staves 0 and 2, which are not
      // neighbours. The join cannot be carried on, and even the one set by hand in system 0 is
      // cleared.
      b_.Stave(0, 0, 1).stavelink = 2;
      b_.Stave(0, 0, 2).stavelink = 1;
    }
    const char* tag = Run();
    if (broken) {
      EXPECT_STREQ(tag, "Xbadstvjoin");
      for (int y = 0; y < 2; ++y)
        for (int k = 0; k < 3; ++k) EXPECT_FALSE(b_.Stave(0, y, k).joinedtobelow) << y << k;
    } else {
      EXPECT_EQ(tag, nullptr);
      EXPECT_TRUE(b_.Stave(0, 1, 0).joinedtobelow);
      EXPECT_FALSE(b_.Stave(0, 1, 1).joinedtobelow);
      EXPECT_TRUE(b_.Stave(0, 1, 2).voicessplit);
    }
    b_.Free();
  }
  b_.Make({{2}}, 1);
  // There is no stave below to join to, so the same tag comes back without a second system being
  // involved.
  b_.Stave(0, 0, 1).joinedtobelow = 1;  // the last stave
  EXPECT_STREQ(Run(), "Xbadstvjoin");
}

TEST_F(Rationalise, OddShapesAreHandled) {
  // One stave; a system of no staves beside one of one; no pages at all.
  b_.Make({{1}}, 1);
  EXPECT_EQ(Run(), nullptr);
  b_.Free();
  b_.Make({{0, 1}}, 1);
  int changed = 0;
  EXPECT_EQ(Run(&changed), nullptr);
  EXPECT_EQ(changed, 1);
  // The empty system has no stave of its own to copy from, yet it is still brought up to one
  // stave.
  EXPECT_EQ(b_.Sys(0, 0).nofstaves, 1);
  EXPECT_TRUE(b_.Stave(0, 0, 0).invented);
  b_.Free();
  mscrptio_filldefaultscore(&b_.score);
  EXPECT_EQ(Run(&changed), nullptr);
  EXPECT_EQ(changed, 0);
}

}  // namespace
