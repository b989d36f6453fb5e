// Chord, rest, tuplet, slur and hairpin descriptions decoded from item bytes,
// the NIFF staff steps of short staves, rest shapes, and the hairpin's
// MusicXML wedge.
#include <gtest/gtest.h>

#include <string>

#include "document/NiffWriterError.h"
#include "export/MusicXMLWriter.h"
#include "export/NiffDescription.h"
#include "export/TMReader.h"
#include "SymbolFixtures.h"

using niffsymbols_test::Chord;
using niffsymbols_test::kStave;
using niffsymbols_test::StaveFixture;

namespace {

// Returns the chord by value, so the checks run after the reader is gone. The last argument is
// false here, while the player in the symbol tests passes true and then goes on to use the beam's
// note count and the tied flags.
CNiffDescriptionChord DecodeChord(const StaveFixture& f, int n) {
  CTMReader reader;
  CNiffDescriptionChord chord;
  chord.ReadFromTMDoc(f.Item(n), reader, kStave, false);
  return chord;
}

TEST(ChordDescription, DecodesHeaderNotesAndFlags) {
  StaveFixture f;
  testsupport::ChordFields c = Chord({14, 18}, 4, 2);
  c.dots = 1;
  c.stemDown = true;
  c.small = true;
  c.fermata = 1;
  c.beamed = true;
  c.notes[1] = testsupport::NoteByte(18, 2);  // sharp
  f.Stave().Chord(c);
  f.Mark();
  f.Install();

  CNiffDescriptionChord chord = DecodeChord(f, 0);
  // Duration code 4 is an eighth and the dot adds half of it: 1/8 + 1/16 = 3/16. Written and
  // logical time agree because this is no grace chord.
  EXPECT_EQ(chord.GetWrittenDuration(), CBeatCounter(3, 16));
  EXPECT_EQ(chord.GetLogicalDuration(), CBeatCounter(3, 16));
  EXPECT_EQ(chord.GetVoiceID(), 2);
  EXPECT_EQ(chord.GetDotCount(), 1);
  EXPECT_EQ(chord.GetNoteCount(), 2);
  EXPECT_TRUE(chord.IsStemDown());
  EXPECT_TRUE(chord.IsSmallNote());
  EXPECT_TRUE(chord.IsBeamed());
  EXPECT_FALSE(chord.IsStartOfBeam());
  EXPECT_NE(chord.GetArticFlags(), 0u);
  // Whatever order the notes come in, each keeps its own accidental.
  for (int n = 0; n < 2; ++n) {
    int line = chord.GetNoteLine(n);
    EXPECT_TRUE(line == 2 || line == 6) << line;
    EXPECT_EQ(chord.GetNotehead(n).shapes[0] != 0, line == 6) << line;
    EXPECT_FALSE(chord.IsTabNote(n));
  }
  // The loop alone would also pass if both notes came out on the same line with the same
  // accidental state.
  EXPECT_NE(chord.GetNoteLine(0), chord.GetNoteLine(1));
  // The stream holds them lowest first; the description, highest first.
  EXPECT_EQ(chord.GetNoteLine(0), 6);
  EXPECT_EQ(chord.GetNoteLine(1), 2);
}

TEST(ChordDescription, GraceChordHasNoTimeAndNoBeam) {
  StaveFixture f;
  testsupport::ChordFields c = Chord({16}, 4);
  c.grace = true;
  c.small = true;
  // Both beam flags are set in the item on purpose: the decoder has to drop them for a grace
  // chord, not merely find them absent.
  c.beamed = c.beamStart = true;
  f.Stave().Chord(c);
  f.Mark();
  f.Install();

  CNiffDescriptionChord chord = DecodeChord(f, 0);
  EXPECT_TRUE(chord.IsArrhythmicNote());
  EXPECT_EQ(chord.GetWrittenDuration(), CBeatCounter(1, 8));
  // A default CBeatCounter is zero time. The grace chord keeps its written eighth for the notehead
  // but takes nothing from the bar.
  EXPECT_EQ(chord.GetLogicalDuration(), CBeatCounter());
  EXPECT_FALSE(chord.IsBeamed());
  EXPECT_FALSE(chord.IsStartOfBeam());
}

// Staff steps on staves of one to three lines (and five, unchanged); the
// item's position 12 is line 0.
TEST(ChordDescription, NoteLineByStaveLines) {
  // On one line the step is the line less 4, and it may go negative (0 gives -4). Two and three
  // lines follow no single shift: with two, 5 gives 2 but 0 stays 0; with three, -1 gives 0 and 3
  // gives 2.
  struct Case {
    int lines, line, step;
  } cases[] = {
      {1, 4, 0}, {2, 5, 2}, {3, -1, 0}, {3, 3, 2}, {2, 0, 0}, {5, 7, 7}, {1, 0, -4},
  };
  for (const Case& k : cases) {
    // The line count lives in a global array that the fixture sets and its destructor puts back to
    // five, so each case needs its own fixture, alive while the chord is decoded.
    StaveFixture f(5, k.lines);
    f.Stave().Chord(Chord({k.line + 12}));
    f.Mark();
    f.Install();
    EXPECT_EQ(DecodeChord(f, 0).GetNoteLine(0), k.step) << k.lines << " lines, line " << k.line;
  }
}

TEST(ChordDescription, TabNotesUseTheirString) {
  StaveFixture f(5, 6, true);
  testsupport::ChordFields c;
  c.notes = {testsupport::TabNoteByte(3, 1)};
  f.Stave().Chord(c);
  f.Mark();
  f.Install();

  CNiffDescriptionChord chord = DecodeChord(f, 0);
  ASSERT_TRUE(chord.IsTabNote(0));
  EXPECT_EQ(chord.GetNoteLine(0), 2);
  // A tab note has two line numbers that are not interchangeable: 2 is its staff step, 1 is the
  // line its ties are matched by, which is what the symbol tests hand to StartTie.
  EXPECT_EQ(chord.GetNoteLineForTies(0), 1);
}

TEST(ChordDescription, ReadingAgainReplacesTheNotes) {
  StaveFixture f;
  f.Stave().Chord(Chord({12, 14, 16}));
  f.Mark();
  f.Stave().Chord(Chord({20}));
  f.Mark();
  f.Install();

  CTMReader reader;
  CNiffDescriptionChord chord;
  chord.ReadFromTMDoc(f.Item(0), reader, kStave, false);
  chord.ReadFromTMDoc(f.Item(1), reader, kStave, false);
  EXPECT_EQ(chord.GetNoteCount(), 1);
  EXPECT_EQ(chord.GetNoteLine(0), 8);
  CNiffDescriptionChord copy = chord;  // a copy owns its own notes
  // Tidied before the copy is read, so the next check would fail if the two shared their notes.
  chord.TidyUp();
  EXPECT_EQ(copy.GetNoteLine(0), 8);
}

TEST(RestDescription, DecodesOrdinaryAndMultiBarRests) {
  StaveFixture f;
  testsupport::RestFields r;
  r.duration = 4;
  r.dots = 1;
  r.voice = 1;
  f.Stave().Rest(r);
  f.Mark();
  f.Stave().MultiRest(12);
  f.Mark();
  f.Install();

  FileExporting::CTimeSig sig(3, 4);
  CNiffDescriptionRest rest;
  rest.ReadFromTMDoc(f.Item(0), sig);
  EXPECT_EQ(rest.GetDuration(), CBeatCounter(3, 16));
  EXPECT_EQ(rest.GetVoiceID(), 1);
  EXPECT_EQ(rest.GetDotCount(), 1);
  // The dot does not change the shape: 5 is the shape of a plain eighth, although the duration is
  // 3/16.
  EXPECT_EQ(rest.GetShape(), 5);
  EXPECT_EQ(rest.GetBarCount(), 0);

  rest.ReadFromTMDoc(f.Item(1), sig);
  EXPECT_EQ(rest.GetBarCount(), 12);
  EXPECT_EQ(rest.GetShape(), 12);
  // The duration is one bar of the 3/4 signature, not twelve; the number of bars is carried by the
  // bar count alone.
  EXPECT_EQ(rest.GetDuration(), CBeatCounter(3, 4));
}

TEST(RestDescription, ShapeFromDuration) {
  // Shapes start at 2 for a whole rest and go up by one with each halving, so 1/16 is 2 + 4 = 6. A
  // value outside the series, such as 1/3, gets 9, the same as 1/128.
  struct Case {
    long n, d;
    int shape;
  } cases[] = {{1, 1, 2},  {1, 2, 3},  {1, 4, 4},   {1, 8, 5}, {1, 16, 6},
               {1, 32, 7}, {1, 64, 8}, {1, 128, 9}, {1, 3, 9}};
  for (const Case& k : cases)
    EXPECT_EQ(CNiffDescriptionRest::GetNiffRestShapeFromDuration(CBeatCounter(k.n, k.d)), k.shape)
        << k.n << "/" << k.d;
  CBeatCounter eighth;
  eighth.SetExplicit(2, 16);  // an eighth not in lowest terms
  // The lookup has to go by value: matching on a numerator of 1 would miss 2/16.
  EXPECT_EQ(CNiffDescriptionRest::GetNiffRestShapeFromDuration(eighth), 5);
}

// Padding rests must be a single note value; anything else is a broken
// caller and stops the export with the consistency error.
TEST(RestDescription, PaddingRestThatIsNoNoteValueFails) {
  // 3/8 would need a dot or a second rest; zero and negative lengths have no rest at all.
  for (CBeatCounter d : {CBeatCounter(3, 8), CBeatCounter(), CBeatCounter(-1, 4)}) {
    CNiffDescriptionRest rest;
    try {
      rest.Create(d, 0);
      // Reached only if Create returns normally. It records the failure and lets the loop try the
      // remaining durations.
      ADD_FAILURE() << d.GetNumerator() << "/" << d.GetDenominator() << " was accepted";
    } catch (const CNiffWriterError& e) {
      EXPECT_EQ(e.GetClass(), ErrorNiffWriter_Class_Consistency);
      EXPECT_EQ(e.GetReason(), ErrorNiffWriter_Reason_None);
    }
  }
}

TEST(RestDescription, CreatedRests) {
  CNiffDescriptionRest rest;
  rest.Create(CBeatCounter(1, 16), 3);
  EXPECT_EQ(rest.GetShape(), 6);
  EXPECT_EQ(rest.GetVoiceID(), 3);
  EXPECT_EQ(rest.GetBarCount(), 0);
  EXPECT_FALSE(rest.IsSameTime());
  // CreateWhole gives the whole-rest shape whatever the bar's length, here 6/8, and counts one bar
  // where Create counts none.
  rest.CreateWhole(CBeatCounter(6, 8), 0);
  EXPECT_EQ(rest.GetShape(), 2);
  EXPECT_EQ(rest.GetBarCount(), 1);
  EXPECT_EQ(rest.GetDuration(), CBeatCounter(3, 4));
}

TEST(TupletDescription, DecodesRatioSpanBracketAndVoice) {
  StaveFixture f;
  testsupport::GroupFields g;
  g.type = 0;
  g.length = 32;  // a quarter: two eighths' time
  g.voice = 1;
  // The count sits in the low bits; the 0x80 flag must not leak into it, so the ratio's numerator
  // below is still 3.
  g.byte3 = 3 | 0x80;
  g.byte4 = 15;  // eighths
  f.Stave().Group(g);
  f.Mark();
  f.Install();

  CTMReader reader;
  CNiffDescriptionTuplet tuplet;
  bool valid = false;
  tuplet.ReadFromTMDoc(f.Item(0), kStave, reader, &valid, false);
  EXPECT_TRUE(valid);
  EXPECT_EQ(tuplet.GetRatioAB().GetNumerator(), 3);
  EXPECT_EQ(tuplet.GetRatioAB().GetDenominator(), 8);
  EXPECT_EQ(tuplet.GetRatioCD(), CBeatCounter(1, 4));
  // The time taken over the time written: 1/4 divided by 3/8 is 2/3, so each eighth lasts 1/12.
  EXPECT_EQ(tuplet.GetTransformationRatio(), CBeatCounter(2, 3));
  EXPECT_EQ(tuplet.GetGroupingSymbol(), 7);
  EXPECT_EQ(tuplet.GetVoiceID(), 1);
  EXPECT_EQ(tuplet.GetTotalParts(), 255);  // not measured without read-ahead
}

// No notes, a note value that rounds to nothing, or no span: the tuplet is
// an item error (which the walk drops), never a zero denominator.
TEST(TupletDescription, ZeroRatioOrSpanIsAnItemError) {
  struct Case {
    int length;
    uint8_t byte3, byte4;
  } cases[] = {{32, 0, 15}, {32, 3, 255}, {0, 3, 15}};
  for (const Case& k : cases) {
    StaveFixture f;
    // Filled by position, so this relies on the member order of GroupFields: type, length, voice,
    // then the two bytes.
    f.Stave().Group(testsupport::GroupFields{0, k.length, 0, k.byte3, k.byte4});
    f.Mark();
    f.Install();
    CTMReader reader;
    CNiffDescriptionTuplet tuplet;
    try {
      tuplet.ReadFromTMDoc(f.Item(0), kStave, reader, nullptr, false);
      // The casts make the bytes print as numbers; a uint8_t would be streamed as a character.
      ADD_FAILURE() << "accepted " << k.length << " " << int(k.byte3) << " " << int(k.byte4);
    } catch (const CNiffWriterError& e) {
      EXPECT_EQ(e.GetClass(), ErrorNiffWriter_Class_Item);
      EXPECT_EQ(e.GetReason(), ErrorNiffWriter_Reason_ZeroTuplet);
    }
  }
}

TEST(SlurDescription, DecodesSpanAndVoice) {
  StaveFixture f;
  testsupport::GroupFields g;
  g.type = 1;
  g.length = 96;
  g.voice = 3;
  f.Stave().Group(g);
  f.Mark();
  f.Install();

  CTMReader reader;
  CNiffDescriptionSlur slur;
  slur.ReadFromTMDoc(f.Item(0), kStave, reader, false, false);
  // Lengths count 128 to the whole note, so 96 is 3/4, just as 32 is the quarter in the tuplet
  // test.
  EXPECT_EQ(slur.GetDuration(), CBeatCounter(3, 4));
  EXPECT_EQ(slur.GetVoiceID(), 3);
}

TEST(HairpinDescription, DecodesOffsetsAndSpread) {
  // Offsets in document units (x5): x negative to the left, y positive
  // above the stave's middle; the spread is the opening x10.
  struct Case {
    // The end x comes from the extent alone and is not added to the start: -4 and 30 give -20 and
    // 150, not 130.
    int startX, startY, extent, endY, opening;
    int32_t x1, y1, x2, y2, spread;
  } cases[] = {
      {-4, 2, 30, 2, 3, -20, 10, 150, 10, 30},
      {300, -7, 0, -1, 0, 1500, -35, 0, -5, 0},
  };
  for (const Case& k : cases) {
    StaveFixture f;
    f.Stave().Hairpin(18, k.startX, k.startY, k.extent, k.endY, k.opening);
    f.Mark();
    f.Install();

    CNiffDescriptionHairpin hairpin;
    hairpin.ReadFromTMDoc(f.Item(0));
    // The duration is a whole note in both cases, whether the extent is 30 or 0.
    EXPECT_EQ(hairpin.GetDuration(), CBeatCounter(1, 1));
    EXPECT_EQ(hairpin.GetStartX(), k.x1) << k.startX;
    EXPECT_EQ(hairpin.GetStartY(), k.y1) << k.startY;
    EXPECT_EQ(hairpin.GetEndX(), k.x2) << k.extent;
    EXPECT_EQ(hairpin.GetEndY(), k.y2) << k.endY;
    EXPECT_EQ(hairpin.GetSpread(), k.spread) << k.opening;
    // The limits apply to the start after scaling by 5: -20 is sensible, 1500 is not.
    EXPECT_EQ(hairpin.IsSensiblePosition(), k.x1 >= -255 && k.x1 <= 255);
  }
}

// The wide end carries the spread: a diminuendo's start, a crescendo's stop.
TEST(HairpinDescription, SeparationAndWedgeText) {
  // With a unit of 1.0 the separations below are expected to equal the spread itself.
  CMusicXMLWriter::SetMXMLUnits(1.0);
  StaveFixture f;
  f.Stave().Hairpin(18, 0, 0, 30, 0, 3);
  f.Mark();
  f.Install();
  CNiffDescriptionHairpin hairpin;
  hairpin.ReadFromTMDoc(f.Item(0));
  int spread = hairpin.GetSpread();

  // Direction 1 is a diminuendo and 2 a crescendo. The bool argument asks for the stop end when
  // true and the start when false.
  hairpin.SetDirection(1);
  EXPECT_EQ(hairpin.GetSeparation(false), spread);
  EXPECT_EQ(hairpin.GetSeparation(true), 0);
  // The text ends at the bare attribute name, so the value still has to be written after it.
  EXPECT_EQ(std::u16string(hairpin.GetHairpinString(false)), u"wedge type=\"diminuendo\" spread");
  hairpin.SetDirection(2);
  EXPECT_EQ(hairpin.GetSeparation(false), 0);
  EXPECT_EQ(hairpin.GetSeparation(true), spread);
  EXPECT_EQ(std::u16string(hairpin.GetHairpinString(false)), u"wedge type=\"crescendo\" spread");
  EXPECT_EQ(std::u16string(hairpin.GetHairpinString(true)), u"wedge type=\"stop\" spread");

  // A direction that is neither 1 nor 2 has no wedge type to start with, so the start text throws.
  // The stop text is the same for every direction and still works.
  hairpin.SetDirection(3);
  EXPECT_THROW(hairpin.GetHairpinString(false), CNiffWriterError);
  EXPECT_EQ(std::u16string(hairpin.GetHairpinString(true)), u"wedge type=\"stop\" spread");
}

}  // namespace
