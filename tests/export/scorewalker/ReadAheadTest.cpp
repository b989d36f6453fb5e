// Read-ahead answers: beams, ties, slurs, tuplets, the next note and the
// texts at a position, each asked from a live reader at one item.
#include <gtest/gtest.h>

#include "export/TMDocInterfaceExport.h"
#include "export/TMReaderReadAhead.h"
#include "ReaderFixtures.h"

namespace readertest {
namespace {

// One stave; `items` keeps the offset of every item written through Mark.
struct Stave {
  ScoreBuilder score{2};
  // Offsets are kept rather than pointers because the stream reaches manuscriptArea only when
  // Finish installs the score.
  std::vector<int32_t> items;
  StreamBuilder& s() { return score.Slot(1); }
  // Marks the item written last, so it must be called straight after the item the test will ask
  // about.
  void Mark() { items.push_back(s().LastItem()); }
  // Must come after the last item and before Item is used, since Item points into the installed
  // score.
  void Finish() {
    score.EndSystem().EndPage().EndScore();
    Install(score);
  }
  // The index counts Mark calls from 0; at() throws if fewer items were marked.
  const uint8_t* Item(size_t k) const { return manuscriptArea[1] + items.at(k); }
};

// A live reader at the start of stave 1.
CTMReader Live() {
  // Takes the same set-up steps as RecordingReader::Walk but never calls ReadScore, so the reader
  // stands at the first item with nothing read.
  CTMReader live;
  live.PreOutputNewStaff(std::deque<CBarInfo>());
  live.SetTimeSig(FileExporting::CTimeSig(4, 4));
  live.SetPos(CBeatCounter());
  live.SetFirstBlock(manuscriptArea[1], 1);
  return live;
}

struct BeamAnswer {
  bool start, beamed;
  int count;
};

BeamAnswer AskBeam(const uint8_t* item, int voice) {
  // The answers start as false and 0, so a true or a count in the result was set by ReadBeam.
  BeamAnswer a{false, false, 0};
  uint8_t count = 0;
  TMDocInterfaceExport::ReadBeam(item, 1, voice, Live(), a.start, a.beamed, &count);
  a.count = count;
  return a;
}

TEST(ReadAhead, BeamOfFourAcrossAnotherVoice) {
  Stave st;
  st.s().Chord(Beamed(4, true));
  st.Mark();
  // The voice 1 quarter stands inside the beam and must be passed over. The unbeamed eighth after
  // the last beamed chord ends the beam.
  st.s().Chord(Beamed(4, false)).Chord(Note(5, 1)).Chord(Beamed(4, false))
      .Chord(Beamed(4, false)).Chord(Note(4)).Barline(0);
  st.Finish();
  BeamAnswer a = AskBeam(st.Item(0), 0);
  // The count includes the chord asked about: one start and three continuations.
  EXPECT_EQ(a.count, 4);
  EXPECT_TRUE(a.start);
  EXPECT_TRUE(a.beamed);
}

TEST(ReadAhead, BeamStartAfterBeamStartIsNoBeam) {
  Stave st;
  st.s().Chord(Beamed(4, true));
  st.Mark();
  // The second chord starts a beam of its own, which leaves the first chord alone. A beam of one
  // is reported as no beam, though the count is still 1.
  st.s().Chord(Beamed(4, true)).Chord(Beamed(4, false)).Barline(0);
  st.Finish();
  BeamAnswer a = AskBeam(st.Item(0), 0);
  EXPECT_EQ(a.count, 1);
  EXPECT_FALSE(a.start);
  EXPECT_FALSE(a.beamed);
}

TEST(ReadAhead, GraceChordInBeamIsNotCounted) {
  Stave st;
  ChordFields grace = Beamed(3, false);
  grace.grace = true;
  st.s().Chord(Beamed(4, true));
  st.Mark();
  st.s().Chord(grace).Chord(Beamed(4, false)).Chord(Beamed(4, false)).Barline(0);
  st.Finish();
  // The start and the two eighths count; the grace chord between them does not break the beam.
  EXPECT_EQ(AskBeam(st.Item(0), 0).count, 3);
}

TEST(ReadAhead, BeamEndsAtBarline) {
  Stave st;
  // The half and quarter take 3/4 of the bar, so the two beamed eighths fill it exactly and the
  // barline falls inside the run of beamed chords.
  st.s().Chord(Note(6)).Chord(Note(5)).Chord(Beamed(4, true));
  st.Mark();
  st.s().Chord(Beamed(4, false)).Barline(0).Chord(Beamed(4, false)).Barline(0);
  st.Finish();
  // The beamed chord after the barline continues the run by its flags but is not counted.
  EXPECT_EQ(AskBeam(st.Item(0), 0).count, 2);
}

TEST(ReadAhead, NextBeamContinuation) {
  Stave st;
  st.s().Chord(Beamed(4, true, 1));
  st.Mark();
  // The voice 0 quarter between the two must not be taken for the next note of voice 1.
  st.s().Chord(Note(5, 0)).Chord(Beamed(4, true, 1));
  st.Mark();
  st.s().Chord(Beamed(4, false, 1)).Barline(0);
  st.Finish();
  CTMReaderNextBeam first;
  first.InheritState(Live());
  // Moves the new reader from the stave's start, where Live stands, to the marked chord; the
  // question is about the note after it.
  first.SetFirstBlock(st.Item(0), 1);
  EXPECT_FALSE(first.IsNextNoteContinuationOfBeam(1));  // a new beam starts
  CTMReaderNextBeam second;
  second.InheritState(Live());
  second.SetFirstBlock(st.Item(1), 1);
  EXPECT_TRUE(second.IsNextNoteContinuationOfBeam(1));
}

struct TieCase {
  const char* name;
  std::function<void(Stave&)> build;  // marks the chord asked about
  int line;                           // notehead line (position - 12)
  bool tied;
};

TEST(ReadAhead, Ties) {
  const TieCase cases[] = {
      {"same line next", [](Stave& st) {
         st.s().Chord(Note(5, 0, 16));
         st.Mark();
         st.s().Chord(Note(5, 0, 16)).Barline(0);
       }, 4, true},
      {"other line next", [](Stave& st) {
         st.s().Chord(Note(5, 0, 16));
         st.Mark();
         // The next chord of the voice decides. The matching note at position 16 comes one chord
         // too late to be tied.
         st.s().Chord(Note(5, 0, 18)).Chord(Note(5, 0, 16)).Barline(0);
       }, 4, false},
      {"rest between", [](Stave& st) {
         st.s().Chord(Note(5, 0, 16));
         st.Mark();
         st.s().Rest(5).Chord(Note(5, 0, 16)).Barline(0);
       }, 4, false},
      {"other voice between", [](Stave& st) {
         ChordFields other = Note(5, 1, 20);
         // The voice 1 chord shares its time with a voice 0 chord, so it stands between the two in
         // the stream without parting them in their own voice.
         other.sameTime = true;
         st.s().Chord(Note(5, 0, 16));
         st.Mark();
         st.s().Chord(other).Chord(Note(5, 0, 16)).Barline(0);
       }, 4, true},
      {"last note of the stave", [](Stave& st) {
         // Nothing follows but the end items that Finish adds, so there is no note to tie to.
         st.s().Chord(Note(5, 0, 16));
         st.Mark();
       }, 4, false},
  };
  for (const TieCase& c : cases) {
    Stave st;
    c.build(st);
    st.Finish();
    EXPECT_EQ(TMDocInterfaceExport::CanNoteBeTied(st.Item(0), 1, c.line, 0, Live()), c.tied) << c.name;
  }
}

// Ties on tablature follow the string.
TEST(ReadAhead, TabTieFollowsString) {
  Stave st;
  ChordFields a;
  // The second value is the string. Both chords use string 2, while the first values differ (3 and
  // 5) and do not prevent the tie.
  a.notes = {testsupport::TabNoteByte(3, 2)};
  ChordFields b;
  b.notes = {testsupport::TabNoteByte(5, 2)};
  st.s().Chord(a);
  st.Mark();
  st.s().Chord(b).Barline(0);
  st.Finish();
  // These must be set after Finish, because Install resets every slot to a normal five-line stave.
  TabStave[1] = 1;
  StaveNumLines[1] = 6;
  EXPECT_TRUE(TMDocInterfaceExport::CanNoteBeTied(st.Item(0), 1, 2, 0, Live()));
  EXPECT_FALSE(TMDocInterfaceExport::CanNoteBeTied(st.Item(0), 1, 1, 0, Live()));
}

TEST(ReadAhead, SlurMeasuredToWhereItCloses) {
  Stave st;
  GroupFields slur;
  slur.type = 1;
  slur.length = 64;  // two quarters, plus the next note: three
  st.s().Group(slur);
  st.Mark();
  st.s().Chord(Note(5)).Chord(Note(5)).Chord(Note(5)).Chord(Note(5)).Barline(0);
  st.Finish();
  CBeatCounter length;
  int voice = -1;
  // With the first flag set, the slur runs on over the note on which it closes: 2/4 for the stored
  // length plus 1/4 is 3/4.
  TMDocInterfaceExport::ReadSlur(st.Item(0), 1, Live(), length, voice, true, false);
  EXPECT_EQ(length, CBeatCounter(3, 4));
  // With the flag off, just the stored length of two quarters is measured.
  TMDocInterfaceExport::ReadSlur(st.Item(0), 1, Live(), length, voice, false, false);
  EXPECT_EQ(length, CBeatCounter(1, 2));
  TMDocInterfaceExport::ReadSlur(st.Item(0), 1, Live(), length, voice, true, true);
  EXPECT_EQ(length, CBeatCounter(3, 4));
  // The voice began as -1, so 0 shows that the call found the voice of the slurred notes.
  EXPECT_EQ(voice, 0);
}

// A slur longer than the music left on the line measures what there is.
TEST(ReadAhead, SlurCutByEndOfLine) {
  Stave st;
  GroupFields slur;
  slur.type = 1;
  // By the scale above, where 64 is two quarters, 256 is eight quarters or 2/1. The line holds two
  // halves, so the measure stops at 1/1.
  slur.length = 256;
  st.s().Group(slur);
  st.Mark();
  st.s().Chord(Note(6)).Chord(Note(6));
  st.Finish();
  CTMReaderSlur measure;
  measure.InheritState(Live());
  measure.SetFirstBlock(st.Item(0), 1);
  EXPECT_EQ(measure.GetSlurDuration(), CBeatCounter(1, 1));
}

TEST(ReadAhead, TupletCountsItsNotes) {
  Stave st;
  GroupFields triplet;
  triplet.type = 0;
  // 32 is one quarter, the time in which the three eighths must fit.
  triplet.length = 32;
  triplet.byte3 = 3;
  triplet.byte4 = 15;
  st.s().Group(triplet);
  st.Mark();
  st.s().Chord(Note(4)).Chord(Note(4)).Chord(Note(4)).Chord(Note(5)).Barline(0);
  // The second triplet stands right before a barline and so has no notes.
  st.s().Group(triplet);
  st.Mark();
  st.s().Barline(0);
  st.Finish();
  for (size_t k : {0u, 1u}) {
    FileExporting::CTimeSig ratio;
    CBeatCounter span;
    uint8_t bracket = 0, count = 0;
    int voice = -1;
    bool valid = false;
    TMDocInterfaceExport::ReadTuplet(st.Item(k), 1, Live(), ratio, span, bracket, voice, valid, &count);
    // The empty triplet reports 0 notes and is not valid, yet its bracket and span are still
    // filled in from the group item.
    EXPECT_EQ(count, k == 0 ? 3 : 0);
    EXPECT_EQ(valid, k == 0);
    EXPECT_EQ(bracket, 1);
    EXPECT_EQ(span, CBeatCounter(1, 4));
  }
}

TEST(ReadAhead, NextNoteDuration) {
  Stave st;
  GroupFields slur;
  slur.type = 1;
  ChordFields dotted = Note(6);
  // The dot makes the half note 1/2 + 1/4 = 3/4, so the answer includes dots.
  dotted.dots = 1;
  st.s().Group(slur);
  st.Mark();
  st.s().Chord(dotted).Barline(0);
  st.s().Group(slur);
  // No note follows this slur before the stave ends, and the duration comes back as zero.
  st.Mark();
  st.Finish();
  EXPECT_EQ(TMDocInterfaceExport::GetNextNoteLogicalDuration(st.Item(0), 1, Live()), CBeatCounter(3, 4));
  EXPECT_EQ(TMDocInterfaceExport::GetNextNoteLogicalDuration(st.Item(1), 1, Live()), CBeatCounter());
}

class RecordingTexts : public CTMReaderSpecificText {
 public:
  std::vector<std::string> texts;
  void OnReadText(const CNiffDescriptionText& text) override {
    texts.push_back(Narrow(text.GetString().GetText()));
  }
};

TEST(ReadAhead, TextsUpToTheNextEvent) {
  Stave st;
  st.s().Chord(Note(5));
  st.Mark();
  // The first value is the text kind; 0 and 23 both arrive at OnReadText. The rest is the next
  // event, so "three" after it is out of reach.
  st.s().RelativeText(0, 0, 0, u"one").RelativeText(23, 0, 0, u"two").Rest(5)
      .RelativeText(0, 0, 0, u"three").Barline(0);
  st.Finish();
  RecordingTexts reader;
  reader.InheritState(Live());
  reader.SetFirstBlock(st.Item(0), 1);
  // The 1 steps over the marked quarter, which would otherwise be the event that ends the reading.
  reader.ReadScore(1);
  EXPECT_EQ(reader.texts, (std::vector<std::string>{"one", "two"}));
}

// The live reader is untouched by what its read-ahead readers do.
TEST(ReadAhead, LiveStateUntouched) {
  Stave st;
  st.s().Chord(Beamed(4, true));
  st.Mark();
  st.s().Chord(Beamed(4, false)).Barline(0);
  st.Finish();
  // The reader is kept in a variable here, so its state can be checked after the call.
  CTMReader live = Live();
  uint8_t count = 0;
  bool start, beamed;
  TMDocInterfaceExport::ReadBeam(st.Item(0), 1, 0, live, start, beamed, &count);
  EXPECT_EQ(count, 2);
  // -1/1 is the value before any output. A read-ahead that shared this timing would have moved it
  // to the time of a chord.
  EXPECT_EQ(live.GetTimingInfo().GetLastTimeSlice(), CBeatCounter(-1, 1));
  EXPECT_EQ(live.GetCurrentBlock(), manuscriptArea[1]);
  EXPECT_FALSE(live.IsFinished());
}

}  // namespace
}  // namespace readertest
