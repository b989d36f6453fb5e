// Timing of the score model: the initial time signature, bar lengths, short
// bars, multi-bar rests, voices of grace chords, times of other items, the
// specs and the fatal checks.
#include <string>
#include <vector>

#include "Code/Varden/Heapmem.h"
#include "Code/Varden/Intmath.h"
#include "Code/Varden/Mscrptio.h"
#include "Code/Varden/Mscrutil.h"
#include "Code/Varden/Timevoic.h"
#include "VardenFixture.h"

namespace {

// Reducing first makes equal times compare as equal strings: 2/4 and 1/2 both give "1/2", and a
// whole number keeps its bottom, as in "6/1". A time that could not be worked out prints as "-".
std::string Rat(int r) {
  if (niffratisimpossible(r)) return "-";
  r = niffratreduce(r);
  return std::to_string(getniffrattop(r)) + "/" + std::to_string(getniffratbottom(r));
}

// Bar items as the builder takes them.
MScriptBarItem Note(int column, int p, int n = 4, bool up = true, int beam = -1, int shape = Solid) {
  // Only n == 2 and n == 8 have an effect here: 2 forces a minim head whatever the shape argument
  // says, and 8 adds one flag. The stem end lies seven positions from the head, at p - 7 for an up
  // stem, and its column is the key by which ChordAt finds the chord again, so columns within a
  // bar should differ.
  MScriptBarItem it{};
  it.kind = MSCRIPT_CHORD;
  MScriptChord& c = it.chord;
  mscrptio_filldefaultchord(&c);
  c.notes[0].p = p;
  c.notes[0].shape = static_cast<unsigned char>(n == 2 ? Minim : shape);
  c.stemup = up ? 1 : 0;
  c.flagposn = {mscrptio_noteposntostaver(up ? p - 7 : p + 7), column};
  c.beam.id = beam >= 0 ? beam : column;  // an unbeamed chord's id of its own
  if (n == 8) c.nflags = 1;
  return it;
}
// A member of a beamed group has no flags, so its value comes from the beams on its left and
// right. The first of three takes 0 and 1, the middle one 1 and 1, the last 1 and 0.
MScriptBarItem Beamed(int column, int p, int beam, int left, int right) {
  MScriptBarItem it = Note(column, p, 4, true, beam);
  it.chord.beam = {beam, 3, left, right};
  return it;
}
// A rest is modelled as a chord with a virtual stem, so ChordAt finds it by column like any other
// chord. The bars count matters only with the MultiBarRest shape.
MScriptBarItem RestItem(int column, int shape, int bars = 0) {
  MScriptBarItem it = Note(column, 4, 4, true, -1, shape);
  it.chord.virtualstem = 1;
  it.chord.flagposn = {mscrptio_noteposntostaver(0), column};
  it.chord.nofmmrestbars = bars;
  return it;
}
MScriptBarItem GraceNote(int column, int p, bool up) {
  MScriptBarItem it = Note(column, p, 4, up, -1, Grace);
  return it;
}
MScriptBarItem ClefItem(int column) {
  MScriptBarItem it{};
  it.kind = MSCRIPT_CLEF;
  it.clef.centre = {32, column};
  return it;
}
// The default column of 20 puts the signature left of the first note, which the tests place at
// column 80 or 100.
MScriptBarItem TSig(int top, int bottom, int column = 20) {
  MScriptBarItem it{};
  it.kind = MSCRIPT_TIMESIG;
  it.timesig.top = top;
  it.timesig.bottom = bottom;
  it.timesig.centre = {32, column};
  return it;
}
// The x positions are fixed, so a barline lies at 1000 to 1002 however many notes the bar holds.
MScriptBarItem Line(int type = Single) {
  MScriptBarItem it{};
  it.kind = MSCRIPT_BARLINE;
  it.barline.type = static_cast<unsigned char>(type);
  it.barline.leftlinex = 1000;
  it.barline.rightlinex = 1002;
  return it;
}

using BarItems = std::vector<MScriptBarItem>;  // the closing barline last, or added
using StaveBars = std::vector<BarItems>;

// n crotchets from column 100, 100 apart.
BarItems Crotchets(int n, int p = 0) {
  BarItems out;
  for (int i = 0; i < n; ++i) out.push_back(Note(100 + 100 * i, p));
  return out;
}
// The first list is taken by value, so the caller's bar stays as it was and can be used again.
BarItems With(BarItems a, const BarItems& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Each test builds a model with Make, runs the timing code on it and reads the results back from
// score_. Make does not free an earlier model, so a test that builds a second one calls
// mscrptio_tidyup first. TearDown frees the last one, and may run on a score already tidied.
class Timevoic : public VardenTest {
 protected:
  void TearDown() override {
    mscrptio_tidyup(&score_);
    VardenTest::TearDown();
  }
  // One page, one system per entry of `systems`, each stave's bars.
  void Make(const std::vector<std::vector<StaveBars>>& systems) {
    mscrptio_filldefaultscore(&score_);
    heapmem_zalloc(&score_.pages, int(sizeof(MScriptPage)));
    score_.nofpages = 1;
    MScriptPage& page = score_.pages[0];
    heapmem_zalloc(&page.systems, int(systems.size() * sizeof(MScriptSystem)));
    page.nofsystems = int(systems.size());
    for (size_t y = 0; y < systems.size(); ++y) {
      MScriptSystem& sys = page.systems[y];
      const int staves = int(systems[y].size());
      heapmem_zalloc(&sys.staves, staves * int(sizeof(MScriptStave)));
      sys.nofstaves = staves;
      for (int k = 0; k < staves; ++k) {
        MScriptStave& st = sys.staves[k];
        mscrptio_filldefaultstave(&st);
        const int bars = int(systems[y][k].size());
        // A stave given no bars keeps the defaults; BadModels relies on this to get a stave
        // without any.
        if (bars == 0) continue;
        heapmem_zalloc(&st.bars, bars * int(sizeof(MScriptBar)));
        st.nofbars = st.barroom = bars;
        for (int b = 0; b < bars; ++b) {
          mscrptio_filldefaultbar(&st.bars[b]);
          BarItems items = systems[y][k][b];
          // Only the last item is looked at, so a barline of the test's own has to come last in
          // the list. An empty list becomes a bar holding just a single barline.
          if (items.empty() || items.back().kind != MSCRIPT_BARLINE) items.push_back(Line());
          for (const MScriptBarItem& it : items) mscrutil_insertsymbol(&st.bars[b], &it);
        }
      }
    }
  }
  MScriptBar& Bar(int y, int k, int b) { return score_.pages[0].systems[y].staves[k].bars[b]; }
  MScriptChord& ChordAt(int y, int k, int b, int column) {
    MScriptBar& bar = Bar(y, k, b);
    // The first chord with this column wins. A reference must be returned even when none matches,
    // so the failure is recorded and item 0 stands in, which lets the test run on to its end.
    for (int i = 0; i < bar.nofitems; ++i)
      if (bar.items[i].kind == MSCRIPT_CHORD && bar.items[i].chord.flagposn.column == column) return bar.items[i].chord;
    ADD_FAILURE() << "no chord at " << column;
    return bar.items[0].chord;
  }
  // The length the bar really lasts, which can be less than its bartime: an opening bar with one
  // crotchet under 4/4 gives "1/4".
  std::string Actual(int y, int k, int b) { return Rat(mscrptio_actualbartime(&Bar(y, k, b))); }
  // Every timing field of the model, for comparing runs.
  std::string Dump() {
    // One string covers every bar of every system on the page, so a change that spills into a
    // neighbouring bar or stave shows up too. It is meant for comparison only; the numbers run
    // together and are not parsed back.
    std::string out;
    const MScriptPage& page = score_.pages[0];
    for (int y = 0; y < page.nofsystems; ++y)
      for (int k = 0; k < page.systems[y].nofstaves; ++k)
        for (int b = 0; b < page.systems[y].staves[k].nofbars; ++b) {
          const MScriptBar& bar = page.systems[y].staves[k].bars[b];
          out += "|" + Rat(bar.bartime) + (bar.barok ? "ok" : "no");
          for (int i = 0; i < bar.nofitems; ++i) {
            const MScriptBarItem& it = bar.items[i];
            if (it.kind == MSCRIPT_CHORD)
              out += " " + Rat(it.chord.time) + "v" + std::to_string(it.chord.voiceID) + "i" +
                     std::to_string(it.chord.timeindex) + "t" + Rat(it.chord.tuplettransform) +
                     std::to_string(it.chord.tupletID) + "d" + Rat(it.chord.basicduration);
            else if (it.kind == MSCRIPT_CLEF)
              out += " c" + Rat(it.clef.timeslice);
            else if (it.kind == MSCRIPT_TIMESIG)
              out += " s" + Rat(it.timesig.timeslice);
            else if (it.kind == MSCRIPT_BARLINE)
              out += " b" + Rat(it.barline.timeslice);
          }
        }
    return out;
  }
  MScriptScore score_{};
};

TEST_F(Timevoic, InitialTimeSignature) {
  struct Case {
    const char* name;
    StaveBars bars;
    // found is 1 only for a signature printed in the first bar, and 0 for one that was voted or
    // defaulted.
    int top, bottom, found;
  };
  const std::vector<Case> cases = {
      {"three crotchets a bar vote 3/4", {Crotchets(3), Crotchets(3), Crotchets(3)}, 3, 4, 0},
      {"a whole bar of crotchets votes 1/1: 4/4", {Crotchets(4), Crotchets(4)}, 4, 4, 0},
      {"no usable guess: 4/4", {{}, {}}, 4, 4, 0},
      {"minims in pairs vote 1/1 too", {{Note(100, 0, 2), Note(300, 0, 2)}}, 4, 4, 0},
      {"printed in the first bar", {With({TSig(6, 8)}, Crotchets(2)), Crotchets(4)}, 6, 8, 1},
  };
  for (const Case& c : cases) {
    Make({{c.bars}});
    timevoic_doscore(&score_, 0);
    const timevoic_tsig t = timevoic_getinitialtsig();
    EXPECT_EQ(t.top, c.top) << c.name;
    EXPECT_EQ(t.bottom, c.bottom) << c.name;
    EXPECT_EQ(t.found, c.found) << c.name;
    // Both sides pass through Rat because 4/4 reduces to "1/1" and 6/8 to "3/4".
    EXPECT_EQ(Rat(Bar(0, 0, 0).bartime), Rat(makeniffrat(c.top, c.bottom))) << c.name;
    mscrptio_tidyup(&score_);
  }
}

TEST_F(Timevoic, ATimeSignatureInBarFiveLetsOnlyTheBarsBeforeItVote) {
  // Bars count from 0, so five bars of 3/4 come before the signature and seven bars of 2/4 start
  // with it. If all twelve voted, 2/4 would win by seven to five; the expected 3/4 shows that the
  // later bars are kept out.
  StaveBars bars = {Crotchets(3), Crotchets(3), Crotchets(3), Crotchets(3), Crotchets(3), With({TSig(2, 4)}, Crotchets(2))};
  for (int i = 0; i < 6; ++i) bars.push_back(Crotchets(2));
  Make({{bars, bars}});
  timevoic_doscore(&score_, 0);
  EXPECT_EQ(timevoic_getinitialtsig().top, 3);
  EXPECT_FALSE(timevoic_getinitialtsig().found);
  EXPECT_EQ(Rat(Bar(0, 1, 4).bartime), "3/4");
  EXPECT_EQ(Rat(Bar(0, 1, 5).bartime), "1/2");
  EXPECT_EQ(Rat(Bar(0, 0, 11).bartime), "1/2");
}

TEST_F(Timevoic, ATimeSignatureOnOneStaveSetsEveryStave) {
  // Only the third stave prints the 3/4, and the check covers the two staves above it as well.
  Make({{{Crotchets(4), Crotchets(3)}, {Crotchets(4), Crotchets(3)}, {Crotchets(4), With({TSig(3, 4)}, Crotchets(3))}}});
  timevoic_doscore(&score_, 0);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(Rat(Bar(0, k, 1).bartime), "3/4") << k;
}

TEST_F(Timevoic, BarLengthsAndOkFlags) {
  // An opening crotchet, a full bar closed by a double barline, a short bar
  // after it, and a full-length bar that holds too little.
  BarItems full = Crotchets(4);
  // With the double barline already last, Make adds no single one. This is what allows the next
  // bar to be short.
  full.push_back(Line(Double));
  Make({{{With({TSig(4, 4)}, {Note(100, 0)}), full, Crotchets(2), Crotchets(2)}}});
  timevoic_doscore(&score_, 0);
  EXPECT_EQ(Actual(0, 0, 0), "1/4");
  EXPECT_EQ(Rat(ChordAt(0, 0, 0, 100).time), "0/1");
  EXPECT_EQ(Rat(ChordAt(0, 0, 0, 100).basicduration), "1/4");
  EXPECT_TRUE(Bar(0, 0, 0).barok);
  EXPECT_EQ(Actual(0, 0, 1), "1/1");
  EXPECT_TRUE(Bar(0, 0, 1).barok);
  EXPECT_EQ(Actual(0, 0, 2), "1/2");
  EXPECT_TRUE(Bar(0, 0, 2).barok);
  // The same two crotchets as in the bar before, but after a single barline. The bar keeps its
  // full 1/1 and is marked not ok instead of being shortened.
  EXPECT_EQ(Actual(0, 0, 3), "1/1");
  EXPECT_FALSE(Bar(0, 0, 3).barok);
  EXPECT_TRUE(timevoic_barmaybepartial(&score_, 0, 0, 0));
  EXPECT_TRUE(timevoic_barmaybepartial(&score_, 0, 0, 1));
  EXPECT_FALSE(timevoic_barmaybepartial(&score_, 0, 0, 3));
}

TEST_F(Timevoic, AMultiBarRestLastsItsBars) {
  Make({{{With({TSig(3, 4)}, Crotchets(3)), {RestItem(300, MultiBarRest, 8)}},
         {With({TSig(3, 4)}, Crotchets(3)), {RestItem(300, MultiBarRest, 8)}}}});
  timevoic_doscore(&score_, 0);
  // Eight bars of 3/4 last 24/4, which reduces to 6/1.
  EXPECT_EQ(Actual(0, 0, 1), "6/1");
  EXPECT_EQ(Actual(0, 1, 1), "6/1");
  EXPECT_TRUE(Bar(0, 0, 1).barok);
  EXPECT_TRUE(Bar(0, 1, 1).barok);
  EXPECT_EQ(ChordAt(0, 0, 1, 300).voiceID, 0);
}

TEST_F(Timevoic, GraceChordsAndOtherItemsTakeTimesFromTheChords) {
  BarItems two;
  // Two voices of four crotchets each: stems up from column 100 and stems down 20 columns to the
  // left. The down-stemmed grace note at 40 should join the lower voice and use up no time, so the
  // bar still adds up to 4/4.
  for (int i = 0; i < 4; ++i) {
    two.push_back(Note(100 + 100 * i, -3, 4, true));
    two.push_back(Note(80 + 100 * i, 5, 4, false));
  }
  two.push_back(GraceNote(40, 5, false));
  two.push_back(ClefItem(150));
  two.push_back(ClefItem(10));
  Make({{{With({TSig(4, 4)}, two)}}});
  timevoic_doscore(&score_, 0);
  const MScriptChord& up = ChordAt(0, 0, 0, 100);
  const MScriptChord& down = ChordAt(0, 0, 0, 80);
  EXPECT_EQ(up.voiceID, 0);
  EXPECT_EQ(down.voiceID, 1);
  EXPECT_EQ(ChordAt(0, 0, 0, 40).voiceID, down.voiceID);
  EXPECT_EQ(Rat(ChordAt(0, 0, 0, 40).time), "0/1");
  std::vector<std::string> clefs;
  MScriptBar& bar = Bar(0, 0, 0);
  for (int i = 0; i < bar.nofitems; ++i)
    if (bar.items[i].kind == MSCRIPT_CLEF) clefs.push_back(Rat(bar.items[i].clef.timeslice));
  // The clef at 150 lies between the first and second beats and gets 1/4; the one at 10 precedes
  // all the chords and gets 0/1. They were added in the opposite order, so the list also shows
  // that items are kept by column.
  EXPECT_EQ(clefs, (std::vector<std::string>{"0/1", "1/4"}));
  EXPECT_TRUE(bar.barok);
}

TEST_F(Timevoic, SpecTwoFindsPrintedTripletsAfresh) {
  BarItems triplet = {TSig(1, 4), Beamed(100, 0, 0, 0, 1), Beamed(130, 0, 0, 1, 1), Beamed(160, 0, 0, 1, 0)};
  for (auto& it : triplet)
    if (it.kind == MSCRIPT_CHORD) {
      // The chords start out with a transform and an id of 5 that no run has produced, so a kept
      // value can be told from a newly found one.
      it.chord.tuplettransform = makeniffrat(2, 3);
      it.chord.tupletID = 5;
    }
  Make({{{triplet}}});
  // The order matters, as both runs share one model: spec 0 must keep the id 5, and spec 2 then
  // replaces it with 0. The middle note starts after one quaver of the triplet, 1/8 x 2/3 = 1/12,
  // in both.
  for (auto [spec, id] : {std::pair{0, 5}, {2, 0}}) {
    timevoic_doscore(&score_, spec);
    const MScriptChord& c = ChordAt(0, 0, 0, 130);
    EXPECT_EQ(c.tupletID, id) << spec;
    EXPECT_EQ(Rat(c.tuplettransform), "2/3") << spec;
    EXPECT_EQ(Rat(c.time), "1/12") << spec;
  }
}

TEST_F(Timevoic, UpdatingAnUnchangedBarChangesNothing) {
  BarItems two;
  // The upper voice has four crotchets and the lower one two minims, at columns 80 and 280, so
  // each fills 4/4.
  for (int i = 0; i < 4; ++i) {
    two.push_back(Note(100 + 100 * i, -3, 4, true));
    if (i % 2 == 0) two.push_back(Note(80 + 100 * i, 5, 2, false));
  }
  Make({{{Crotchets(3), With(two, {ClefItem(150)}), Crotchets(1)}, {Crotchets(3), Crotchets(4), {RestItem(200, CrotchetRest)}}}});
  Bar(0, 0, 0).items[0].chord.tupletID = 7;
  timevoic_doscore(&score_, 0);
  // The reference is taken after a first full run, so the later calls are compared with settled
  // results and not with the untimed model.
  const std::string first = Dump();
  timevoic_dopages(&score_, 0, 1, 0);
  EXPECT_EQ(Dump(), first);
  for (int b = 0; b < 3; ++b) {
    timevoic_updatebar(&score_, 0, 0, b);
    EXPECT_EQ(Dump(), first) << b;
  }
  timevoic_updatefrombar(&score_, 0, 0, 1, 0);
  EXPECT_EQ(Dump(), first);
}

TEST_F(Timevoic, BadModels) {
  // A stave joined to below as the last one of its system is a single stave.
  Make({{{Crotchets(4)}}});
  score_.pages[0].systems[0].staves[0].joinedtobelow = 1;
  timevoic_doscore(&score_, 1);
  EXPECT_TRUE(Bar(0, 0, 0).barok);
  mscrptio_tidyup(&score_);

  // More than 100 chords in one stave's bar: the rest get no voice.
  BarItems many;
  for (int i = 0; i < 110; ++i) many.push_back(Note(100 + 20 * i, 0));
  Make({{{many}}});
  timevoic_doscore(&score_, 0);
  // 110 chords less the 100 that fit leaves 10 without a voice. The last one, at column 2280, is
  // among them, and the bar cannot be ok.
  EXPECT_EQ(timevoic_nofleftout(), 10);
  EXPECT_EQ(ChordAt(0, 0, 0, 100 + 20 * 109).voiceID, -1);
  EXPECT_FALSE(Bar(0, 0, 0).barok);
  mscrptio_tidyup(&score_);

  // Stave 0 without bars, and a bar not closed by a barline.
  Make({{{Crotchets(2)}}, {{}}});
  EXPECT_TRUE(FailsCheck([&] { timevoic_doscore(&score_, 0); }));
  mscrptio_tidyup(&score_);
  Make({{{Crotchets(2)}}});
  // Make closes every bar itself, so the barline is overwritten with a note afterwards to get a
  // bar without one.
  Bar(0, 0, 0).items[Bar(0, 0, 0).nofitems - 1] = Note(900, 0);
  EXPECT_TRUE(FailsCheck([&] { timevoic_doscore(&score_, 0); }));
}

}  // namespace
