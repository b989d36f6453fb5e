// The symbol manager and its states against the recording call layer: the
// node chunks of beams, tuplets, slurs, ties and hairpins where the NIFF
// writer's order of events puts them, their IDs, copies of a manager, and
// the errors of symbols that cannot be.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "document/NiffWriterError.h"
#include "document/TMDocInterface.h"
#include "export/NiffApiSink.h"
#include "export/NiffDescription.h"
#include "export/NiffSymbolManager.h"
#include "export/TMReader.h"
#include "SymbolFixtures.h"
#include "support/score/RecordingNiffApi.h"

using niffsymbols_test::Chord;
using niffsymbols_test::kStave;
using niffsymbols_test::StaveFixture;
using Calls = std::vector<std::string>;

namespace {

// Plays the fixture's items to a manager in the NIFF writer's order of
// events: the new-item event before each item; for a chord the stem read
// event (a beam starts right after it), the stem chunk and its output
// event, then per note the notehead read event (a tie starts on it), the
// notehead chunk and its output event; for a rest likewise; tuplets, slurs
// and hairpins start when their items are read; bar ends end the bar. The
// stem, notehead and rest chunks are written to the call layer as markers.
class Player {
 public:
  // `startTiesUnchecked`: a tie item starts a tie on every note of the next
  // chord, without the writer's look-ahead that the tie can be completed,
  // so that the tie's own rules for dropping itself are seen.
  Player(const StaveFixture& f, CNiffSymbolManager& m, bool startTiesUnchecked = false)
      : f_(f), m_(m), unchecked_(startTiesUnchecked) {}

  // Plays items first .. last - 1 (all by default).
  void Play(int first = 0, int last = -1) {
    if (last < 0) last = f_.Count();
    for (int n = first; n < last; ++n) PlayItem(f_.Item(n));
  }

 private:
  void PlayItem(const uint8_t* item) {
    m_.OnEvent(CNiffEventPreReadNewBlock());
    switch (TMDocInterface::ReadBlockType(item)) {
      case 0:
        m_.OnEvent(CNiffEventOnEndOfBar());
        break;
      case 4:
        PlayChord(item);
        break;
      case 5: {
        CNiffDescriptionRest rest;
        rest.ReadFromTMDoc(item, FileExporting::CTimeSig(4, 4));
        m_.OnEvent(CNiffEventOnReadRest(rest.GetVoiceID(), rest.GetDuration()));
        NiffCalls().WriteRest(rest.GetShape(), rest.GetDuration());
        m_.OnEvent(CNiffEventOnOutputRest(rest.GetVoiceID()));
        break;
      }
      case 6:
        PlayGroup(item);
        break;
      case 7: {
        int kind = TMDocInterface::ReadMiscBlockType(item);
        if (kind == kMiscCrescendo || kind == kMiscDiminuendo) {
          CNiffDescriptionHairpin hairpin;
          hairpin.ReadFromTMDoc(item);
          hairpin.SetDirection(kind == kMiscCrescendo ? 2 : 1);
          m_.StartHairpin(hairpin);
        }
        break;
      }
      default:
        break;
    }
  }

  void PlayChord(const uint8_t* item) {
    CNiffDescriptionChord chord;
    chord.ReadFromTMDoc(item, reader_, kStave, true);
    int voice = chord.GetVoiceID();
    m_.OnEvent(CNiffEventOnReadStem(chord));
    if (chord.IsStartOfBeam()) m_.StartBeam(voice, chord.GetNumNotesInBeam());
    NiffCalls().WriteNoteStem();
    m_.OnEvent(CNiffEventOnOutputStem(chord));
    for (int n = 0; n < chord.GetNoteCount(); ++n) {
      int pitch = chord.GetNotehead(n).line;
      int tieLine = chord.GetNoteLineForTies(n);
      if (nextChordTied_ && (unchecked_ || chord.GetNotehead(n).tied)) m_.StartTie(voice, tieLine);
      m_.OnEvent(CNiffEventOnReadNotehead(voice, pitch, tieLine, chord.IsSmallNote(),
                                          chord.IsArrhythmicNote()));
      NiffCalls().WriteNotehead(chord.GetShape(), chord.GetWrittenDuration(),
                                static_cast<SIGNEDBYTE>(chord.GetNoteLine(n)));
      m_.OnEvent(CNiffEventOnOutputNotehead(voice, pitch, tieLine, chord.IsSmallNote()));
    }
    nextChordTied_ = false;
  }

  void PlayGroup(const uint8_t* item) {
    switch (TMDocInterface::ReadHorizGroupType(item)) {
      case 0: {
        CNiffDescriptionTuplet tuplet;
        bool valid = false;
        tuplet.ReadFromTMDoc(item, kStave, reader_, &valid, true);
        if (valid) m_.StartTuplet(tuplet, nullptr);
        break;
      }
      case 1: {
        CNiffDescriptionSlur slur;
        slur.ReadFromTMDoc(item, kStave, reader_, false, false);
        m_.StartSlur(slur);
        break;
      }
      case 2:
        nextChordTied_ = true;
        break;
    }
  }

  const StaveFixture& f_;
  CNiffSymbolManager& m_;
  CTMReader reader_;
  bool unchecked_;
  bool nextChordTied_ = false;
};

testsupport::ChordFields Beamed(int position, bool start, int voice = 0) {
  testsupport::ChordFields c = Chord({position}, 4, voice);
  c.beamed = true;
  c.beamStart = start;
  return c;
}

testsupport::GroupFields Group(int type, int length, uint8_t byte3 = 0, uint8_t byte4 = 0) {
  testsupport::GroupFields g;
  g.type = type;
  g.length = length;
  g.byte3 = byte3;
  g.byte4 = byte4;
  return g;
}

TEST(SymbolManager, BeamOfThreeEighths) {
  StaveFixture f;
  for (auto c : {Beamed(14, true), Beamed(16, false), Beamed(18, false), Chord({14}, 4)}) {
    f.Stave().Chord(c);
    f.Mark();
  }
  f.Install();

  testsupport::RecordingNiffApi niff;
  CNiffSymbolManager m;
  Player(f, m).Play(0, 3);
  EXPECT_EQ(
      niff.CallsStartingWith("Write"),
      (Calls{"WriteNoteStem()", "WriteBeam(0,2)", "WriteTagMultiNodeSymbolTags(0,3)",
             "WriteNotehead(4,1/8,2)", "WriteNoteStem()", "WriteBeam(1,1)",
             "WriteTagMultiNodeSymbolTags(0,0)", "WriteNotehead(4,1/8,4)", "WriteNoteStem()",
             "WriteBeam(2,0)", "WriteTagMultiNodeSymbolTags(0,0)", "WriteNotehead(4,1/8,6)"}));
  EXPECT_TRUE(m.IsBeamActive(0));
  niff.Clear();
  Player(f, m).Play(3, 4);  // the beam leaves at the next stem, which it does not carry
  EXPECT_FALSE(m.IsBeamActive(0));
  EXPECT_TRUE(niff.CallsStartingWith("WriteBeam").empty());
}

// A grace chord inside a beam is neither a node nor an interruption.
TEST(SymbolManager, GraceChordInsideABeam) {
  StaveFixture f;
  testsupport::ChordFields grace = Chord({20}, 3);
  grace.grace = grace.small = true;
  for (auto c : {Beamed(14, true), grace, Beamed(16, false)}) {
    f.Stave().Chord(c);
    f.Mark();
  }
  f.Install();

  testsupport::RecordingNiffApi niff;
  CNiffSymbolManager m;
  Player(f, m).Play();
  EXPECT_EQ(niff.CallsStartingWith("WriteBeam"), (Calls{"WriteBeam(0,1)", "WriteBeam(1,0)"}));
}

TEST(SymbolManager, TripletOfThreeEighths) {
  StaveFixture f;
  f.Stave().Group(Group(0, 32, 3 | 0x80, 15));
  f.Mark();
  for (int p : {14, 16, 18}) {
    f.Stave().Chord(Chord({p}, 4));
    f.Mark();
  }
  f.Stave().Chord(Chord({14}));
  f.Mark();
  f.Install();

  testsupport::RecordingNiffApi niff;
  CNiffSymbolManager m;
  Player(f, m).Play(0, 4);
  EXPECT_EQ(m.GetActiveTupletTransformationRatio(0), CBeatCounter(2, 3));
  EXPECT_EQ(m.GetActiveTupletTransformationRatio(-1), CBeatCounter(2, 3));
  EXPECT_EQ(m.GetActiveTupletTransformationRatio(1), CBeatCounter(1, 1));
  Calls tuplet = {"WriteTuplet()", "WriteTagTupletDescription(3/8,1/4,7)",
                  "WriteTagMultiNodeSymbolTags(0,3)"};
  Calls stems = niff.CallsStartingWith("Write");
  EXPECT_EQ(Calls(stems.begin() + 1, stems.begin() + 4), tuplet);
  EXPECT_EQ(niff.CallsStartingWith("WriteTuplet").size(), 3u);
  EXPECT_EQ(niff.CallsStartingWith("WriteTagMultiNodeSymbolTags"),
            (Calls{"WriteTagMultiNodeSymbolTags(0,3)", "WriteTagMultiNodeSymbolTags(0,0)",
                   "WriteTagMultiNodeSymbolTags(0,0)"}));
  niff.Clear();
  Player(f, m).Play(4, 5);  // leaves at the next item
  EXPECT_EQ(m.FindTuplet(0), nullptr);
  EXPECT_EQ(m.GetActiveTupletTransformationRatio(0), CBeatCounter(1, 1));
  EXPECT_TRUE(niff.CallsStartingWith("WriteTuplet").empty());
}

TEST(SymbolManager, TupletOpenAtABarlineIsDropped) {
  StaveFixture f;
  f.Stave().Group(Group(0, 32, 3, 15));
  f.Mark();
  f.Stave().Chord(Chord({14}, 4));
  f.Mark();
  f.Stave().Barline(0);
  f.Mark();
  f.Stave().Chord(Chord({14}, 4));
  f.Mark();
  f.Install();

  testsupport::RecordingNiffApi niff;
  CNiffSymbolManager m;
  Player(f, m).Play(0, 2);
  EXPECT_NE(m.FindTuplet(0), nullptr);
  Player(f, m).Play(2, 4);
  EXPECT_EQ(m.FindTuplet(0), nullptr);
  EXPECT_EQ(niff.CallsStartingWith("WriteTuplet").size(), 1u);
}

TEST(SymbolManager, SlurOverABarOfFourQuarters) {
  StaveFixture f;
  f.Stave().Group(Group(1, 128));
  f.Mark();
  for (int p : {14, 15, 16, 17}) {
    f.Stave().Chord(Chord({p}));
    f.Mark();
  }
  f.Stave().Barline(0);
  f.Mark();
  f.Install();

  testsupport::RecordingNiffApi niff;
  CNiffSymbolManager m;
  Player(f, m).Play();
  Calls expected = {"WriteNoteStem()",
                    "WriteSlur()",
                    "WriteTagTieDirection(1)",
                    "WriteTagMultiNodeSymbolTags(0,2)",
                    "WriteNoteStem()",
                    "WriteNoteStem()",
                    "WriteNoteStem()",
                    "WriteSlur()",
                    "WriteTagMultiNodeSymbolTags(0,0)"};
  Calls got;
  for (const std::string& c : niff.Calls())
    if (c.rfind("WriteNotehead", 0) != 0) got.push_back(c);
  EXPECT_EQ(got, expected);
  EXPECT_EQ(m.GetActiveCount(), 0);
}

TEST(SymbolManager, HairpinNodesHangOnRestsToo) {
  StaveFixture f;
  f.Stave().Hairpin(kMiscDiminuendo, 0, 0, 20, 0, 2);
  f.Mark();
  f.Stave().Rest(5);
  f.Mark();
  f.Stave().Chord(Chord({14}, 6));
  f.Mark();
  f.Stave().Rest(5);
  f.Mark();
  f.Install();

  testsupport::RecordingNiffApi niff;
  CNiffSymbolManager m;
  Player(f, m).Play();
  Calls got;
  for (const std::string& c : niff.Calls())
    if (c.rfind("WriteNotehead", 0) != 0) got.push_back(c);
  // A hairpin item spans a whole note: rest, half, rest.
  EXPECT_EQ(got, (Calls{"WriteRest(4,1/4)", "WriteHairpin(1)", "WriteTagTieDirection(1)",
                        "WriteTagMultiNodeSymbolTags(0,2)", "WriteNoteStem()", "WriteRest(4,1/4)",
                        "WriteHairpin(1)", "WriteTagMultiNodeSymbolTags(0,0)"}));
}

// Ties: a second chord with the tied line completes the tie; one without it
// gets no node and drops the tie at the chord after; a rest drops it. The
// writer starts no tie that its look-ahead finds cannot be completed.
TEST(SymbolManager, Ties) {
  const Calls complete = {"WriteTie()", "WriteTagTieDirection(2)",
                          "WriteTagMultiNodeSymbolTags(0,2)", "WriteTie()",
                          "WriteTagMultiNodeSymbolTags(0,0)"};
  const Calls firstOnly = {"WriteTie()", "WriteTagTieDirection(2)",
                           "WriteTagMultiNodeSymbolTags(0,2)"};
  struct Case {
    const char* name;
    std::vector<int> second;  // positions of the chord after the tied one
    bool restBetween;
    bool unchecked;
    Calls ties;
  } cases[] = {
      {"same line", {16}, false, false, complete},
      {"chord with the line", {12, 16}, false, false, complete},
      {"other line", {18}, false, false, {}},
      {"rest between", {16}, true, false, {}},
      {"same line, unchecked", {16}, false, true, complete},
      {"other line, unchecked", {18}, false, true, firstOnly},
      {"rest between, unchecked", {16}, true, true, firstOnly},
  };
  for (const Case& k : cases) {
    StaveFixture f;
    f.Stave().Group(Group(2, 16));
    f.Mark();
    f.Stave().Chord(Chord({16}));
    f.Mark();
    if (k.restBetween) {
      f.Stave().Rest(5);
      f.Mark();
    }
    f.Stave().Chord(Chord(k.second));
    f.Mark();
    f.Stave().Chord(Chord({16}));
    f.Mark();
    f.Install();

    testsupport::RecordingNiffApi niff;
    CNiffSymbolManager m;
    Player(f, m, k.unchecked).Play();
    EXPECT_EQ(niff.CallsStartingWith("WriteT"), k.ties) << k.name;
    EXPECT_EQ(m.GetActiveCount(), 0) << k.name;
  }
}

TEST(SymbolManager, IdsCountPerTypeThroughStaves) {
  CNiffSymbolManager m;
  EXPECT_EQ(m.StartBeam(0, 2)->GetSymbolID(), 0);
  CNiffDescriptionSlur slur;
  EXPECT_EQ(m.StartSlur(slur)->GetSymbolID(), 0);
  m.PreOutputNewStaff();
  EXPECT_EQ(m.GetActiveCount(), 0);
  EXPECT_EQ(m.StartBeam(0, 2)->GetSymbolID(), 1);
  EXPECT_EQ(m.StartBeam(1, 3)->GetSymbolID(), 2);
  EXPECT_EQ(m.StartTie(0, 4)->GetSymbolID(), 0);
  m.Reset();
  EXPECT_EQ(m.StartBeam(0, 2)->GetSymbolID(), 0);
}

// A copy has its own states and handlers: counting nodes on it leaves the
// manager it was copied from, and that manager's handler, alone.
TEST(SymbolManager, CopyLeavesTheOriginalUnchanged) {
  StaveFixture f;
  f.Stave().Group(Group(0, 32, 3, 15));
  f.Mark();
  for (int p : {14, 16, 18}) {
    f.Stave().Chord(Chord({p}, 4));
    f.Mark();
  }
  f.Install();

  CNiffNodeCounter counter;  // before the manager, whose state reports to it
  CNiffSymbolManager m;
  {
    testsupport::RecordingNiffApi niff;
    Player(f, m).Play(0, 2);  // tuplet and its first chord
  }
  CNiffSymbolState* original = m.FindTuplet(0);
  ASSERT_NE(original, nullptr);
  original->RegisterEventHandler(&counter);
  int done = original->GetNodesDone();

  CNiffSymbolManager copy(m);
  {
    testsupport::RecordingNiffApi niff;
    Player(f, copy).Play(2, 4);
  }
  ASSERT_NE(copy.FindTuplet(0), nullptr);
  EXPECT_GT(copy.FindTuplet(0)->GetNodesDone(), done);
  EXPECT_EQ(m.FindTuplet(0), original);
  EXPECT_EQ(original->GetNodesDone(), done);
  EXPECT_EQ(counter.GetNodeCount(), 0);

  CNiffSymbolManager assigned;
  assigned.StartBeam(2, 2);
  assigned = m;
  EXPECT_FALSE(assigned.IsBeamActive(2));
  EXPECT_NE(assigned.FindTuplet(0), original);
  m.ResetSymbolList();  // the counter outlives nothing that reports to it
}

TEST(SymbolManager, HandlersHearNodesEndPointsAndExpiry) {
  StaveFixture f;
  f.Stave().Group(Group(1, 64));  // a half-note slur
  f.Mark();
  f.Install();
  CNiffDescriptionSlur slur;
  CTMReader reader;
  slur.ReadFromTMDoc(f.Item(0), kStave, reader, false, false);

  // Handlers first: the states that report to them must go before they do.
  CNiffNodeCounter counter;
  CNiffSymbolMeasure measure;
  bool expired = false;
  CNiffSymbolTester tester(&expired);
  CNiffSymbolManager m;
  CNiffSymbolState* beam = m.StartBeam(0, 2);
  beam->RegisterEventHandler(&counter);
  m.StartSlur(slur)->RegisterEventHandler(&measure);
  m.StartTie(1, 3)->RegisterEventHandler(&tester);

  testsupport::RecordingNiffApi niff;
  m.OnEvent(CNiffEventOnReadRest(0, CBeatCounter(1, 4)));
  EXPECT_EQ(measure.GetSymbolLength(), CBeatCounter(1, 4));
  m.OnEvent(CNiffEventPreReadNewBlock());
  m.OnEvent(CNiffEventOnReadRest(0, CBeatCounter(1, 2)));  // overshoots: no end point
  EXPECT_EQ(measure.GetSymbolLength(), CBeatCounter(1, 4));
  m.OnEvent(CNiffEventOnReadRest(1, CBeatCounter(1, 4)));  // a rest drops the tie
  EXPECT_TRUE(expired);
  EXPECT_TRUE(tester.IsFinished());
  beam->OnOutputNode();
  EXPECT_EQ(counter.GetNodeCount(), 1);
  m.OnEvent(CNiffEventPreReadNewBlock());  // the slur's end node: it leaves
  EXPECT_TRUE(measure.IsFinished());
  m.ResetSymbolList();
  EXPECT_TRUE(counter.IsFinished());
  CNiffSymbolEventHandler own;
  EXPECT_THROW(own.OnError(), CNiffWriterError);
  measure.OnError();  // measures and testers only finish
  tester.OnError();
}

// Errors: each stops the export with its class and reason, and leaves the
// manager usable.
TEST(SymbolManager, SymbolsThatCannotBe) {
  struct Case {
    const char* name;
    void (*run)(CNiffSymbolManager&);
    int errorClass, reason;
  } cases[] = {
      {"beam of one note", [](CNiffSymbolManager& m) { m.StartBeam(0, 1); }, 1, 1},
      {"beam of no notes", [](CNiffSymbolManager& m) { m.StartBeam(0, 0); }, 1, 1},
      {"second beam on a voice",
       [](CNiffSymbolManager& m) {
         m.StartBeam(1, 2);
         m.StartBeam(1, 3);
       },
       0, 0},
      {"unbeamed stem inside a beam",
       [](CNiffSymbolManager& m) {
         m.StartBeam(0, 3);
         m.OnEvent(CNiffEventOnOutputStem(0, false, false));
       },
       0, 0},
      {"node after the last",
       [](CNiffSymbolManager& m) {
         CNiffSymbolState* beam = m.StartBeam(0, 2);
         beam->OnOutputNode();
         beam->OnOutputNode();
         beam->OnOutputNode();
       },
       0, 0},
      {"tie node without its notehead",
       [](CNiffSymbolManager& m) {
         m.StartTie(0, 4);
         m.OnEvent(CNiffEventOnOutputNotehead(0, 4, 4, false));
       },
       0, 0},
  };
  for (const Case& k : cases) {
    testsupport::RecordingNiffApi niff;
    CNiffSymbolManager m;
    try {
      k.run(m);
      ADD_FAILURE() << k.name << ": accepted";
    } catch (const CNiffWriterError& e) {
      EXPECT_EQ(e.GetClass(), k.errorClass) << k.name;
      EXPECT_EQ(e.GetReason(), k.reason) << k.name;
    }
    m.PreOutputNewStaff();
    EXPECT_EQ(m.StartBeam(0, 2)->GetNumberOfNodes(), 2) << k.name;
  }
}

// Durations of no time add no node; negative ones (which no item decodes
// to) are taken as they come and never break the list: the symbols still
// leave at the bar end or the stave end.
TEST(SymbolManager, DurationsThatMakeNoSense) {
  StaveFixture f;
  f.Stave().Group(Group(0, 32, 3, 15));
  f.Mark();
  f.Stave().Group(Group(1, 64));
  f.Mark();
  f.Install();
  CTMReader reader;
  CNiffDescriptionTuplet tuplet;
  tuplet.ReadFromTMDoc(f.Item(0), kStave, reader, nullptr, false);
  CNiffDescriptionSlur slur;
  slur.ReadFromTMDoc(f.Item(1), kStave, reader, false, false);

  for (CBeatCounter d : {CBeatCounter(), CBeatCounter(-1, 4), CBeatCounter(-3, 2)}) {
    testsupport::RecordingNiffApi niff;
    CNiffSymbolManager m;
    m.StartTuplet(tuplet, nullptr);
    m.StartSlur(slur);
    for (int i = 0; i < 3; ++i) {
      m.OnEvent(CNiffEventPreReadNewBlock());
      m.OnEvent(CNiffEventOnReadRest(0, d));
      m.OnEvent(CNiffEventOnOutputRest(0));
    }
    EXPECT_EQ(m.GetActiveCount(), 2);
    m.OnEvent(CNiffEventOnEndOfBar());
    EXPECT_EQ(m.FindTuplet(0), nullptr);
    m.PreOutputNewStaff();
    EXPECT_EQ(m.GetActiveCount(), 0);
  }
}

// A stem of another voice neither counts as a beam node nor breaks the beam.
TEST(SymbolManager, EventsReachOnlyTheirVoice) {
  testsupport::RecordingNiffApi niff;
  CNiffSymbolManager m;
  m.StartBeam(0, 2);
  m.OnEvent(CNiffEventOnOutputStem(1, false, false));
  EXPECT_TRUE(niff.Calls().empty());
  m.OnEvent(CNiffEventOnOutputStem(-1, true, false));  // -1 is voice 0
  EXPECT_EQ(niff.Calls(), (Calls{"WriteBeam(0,1)", "WriteTagMultiNodeSymbolTags(0,2)"}));
}

// Recorders nest: each takes the calls while it lives and then hands the
// layer back to the one before it.
TEST(RecordingNiffApi, NestedRecordersHandBack) {
  testsupport::RecordingNiffApi outer;
  {
    testsupport::RecordingNiffApi inner;
    NiffCalls().WriteTie();
    EXPECT_EQ(inner.Calls(), (Calls{"WriteTie()"}));
  }
  NiffCalls().WriteTagAnchorOverride(RIFFIOMakeFOURCC('t', 'm', 's', 'l'));
  NiffCalls().WriteTagTupletDescription(RATIONAL{3, 8}, RATIONAL{2, 8}, 1);
  EXPECT_EQ(outer.Calls(),
            (Calls{"WriteTagAnchorOverride('tmsl')", "WriteTagTupletDescription(3/8,2/8,1)"}));
}

}  // namespace

namespace {

// The default sink forwards to the call layer: a text with its placement,
// written through it, lands in a whole NIFF file.
TEST(NiffApiSink, DefaultSinkWritesTheFile) {
  FILE* f = tmpfile();
  ASSERT_NE(f, nullptr);
  niffapiStringTable table = {nullptr, 0};
  EXPECT_TRUE(NiffCalls().WriteSetupSection(f));
  EXPECT_TRUE(NiffCalls().WriteStringSection(&table));
  CNiffDescriptionTextRehearsal text;
  text.SetDisplacement(3, 10);
  text.OutputToNiffFile();
  EXPECT_TRUE(NiffCalls().EndNiffFile());

  std::string bytes;
  std::rewind(f);
  for (int c; (c = std::fgetc(f)) != EOF;) bytes += static_cast<char>(c);
  std::fclose(f);
  ASSERT_GE(bytes.size(), 12u);
  EXPECT_EQ(bytes.substr(0, 4), "RIFX");
  EXPECT_EQ(bytes.substr(8, 4), "NIFF");
  EXPECT_NE(bytes.find("text"), std::string::npos);
}

}  // namespace
