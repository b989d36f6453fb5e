// The item decoder: tables of item bytes and what they decode to.
#include <cstring>
#include <memory>

#include <gtest/gtest.h>

#include "document/ItemStream.h"
#include "document/TMDocInterface.h"
#include "export/TMDocInterfaceExport.h"
#include "ReaderFixtures.h"

namespace readertest {
namespace {

// Takes over an array allocated with new[] and frees it on return, so a result may be passed in
// once and its pointer must not be used afterwards.
std::string Text(char16_t* owned) {
  std::unique_ptr<char16_t[]> hold(owned);
  return Narrow(owned);
}

TEST(Decoder, BarlineTypesAndMusicXMLWords) {
  struct Case {
    uint8_t byte;
    int type;
    const char* style;
    const char* repeat;
  } cases[] = {
      {0x00, 0, "", ""},          {0x08, 1, "light-light", ""},
      {0x10, 2, "heavy-light", "forward"}, {0x18, 3, "light-heavy", "backward"},
      {0x20, 4, "heavy-heavy", "backward"}, {0x28, 5, "light-heavy", ""},
      {0x38, 7, "light-heavy", ""}, {0x48, 0, "", ""},  // start-of-system line
      {0x80, 9, "", ""},          {0x88, 10, "", ""},
      {0x90, 11, "", ""},         {0x98, 0, "", ""},  // 152 and up: normal
  };
  // The type is the byte divided by 8, so 0x18 gives 3. From 0x80 the types go on at 9: 0x80 / 8 =
  // 16 becomes 9, and 0x90 becomes 11. The values between and above, such as 0x48 and 0x98, fall
  // back to 0.
  for (const Case& c : cases) {
    TMBarlineType t = TMDocInterface::ReadBarlineType(&c.byte);
    EXPECT_EQ(t, c.type) << int(c.byte);
    EXPECT_EQ(Narrow(TMDocInterface::GetMXMLBarlineStyleFromTallowmereBarlineType(t)), c.style);
    EXPECT_EQ(Narrow(TMDocInterface::GetMXMLRepeatDirFromTallowmereBarlineType(t)), c.repeat);
    EXPECT_EQ(TMDocInterface::SignifiesEndOfBar(t), t < 9);
  }
}

TEST(Decoder, Clefs) {
  struct Case {
    uint8_t b0, b1;
    int lines;
    int shape, step, octave;
    bool transposable;
  } cases[] = {
      {0x09, 0, 5, 1, 2, 0, true},   // treble
      {0x09, 1, 5, 1, 2, 2, true},   // treble, 8 below
      {0x39, 2, 5, 2, 6, 1, false},  // bass, 8 above
      {0x21, 3, 5, 3, 4, 4, false},  // alto, 15 below
      {0x49, 4, 6, 6, 8, 3, false},  // tablature, 15 above
      {0x51, 0, 1, 4, 0, 0, false},  // percussion on one line
      {0x51, 0, 5, 4, 4, 0, false},
  };
  // The clef type is the first byte divided by 8, so 0x39 is 7, the bass. The octave codes swap in
  // pairs: 1 and 2 come out as 2 and 1, 3 and 4 as 4 and 3. Steps count lines and spaces up from
  // the bottom line. Percussion sits on the middle of the stave, so its step depends on the number
  // of lines.
  for (const Case& c : cases) {
    uint8_t item[2] = {c.b0, c.b1};
    uint8_t shape, octave;
    int8_t step;
    TMDocInterface::ReadClef(item, shape, step, octave, c.lines);
    EXPECT_EQ(shape, c.shape) << int(c.b0);
    EXPECT_EQ(step, c.step) << int(c.b0);
    EXPECT_EQ(octave, c.octave) << int(c.b0);
    EXPECT_EQ(TMDocInterface::IsClefTransposable(TMDocInterface::ReadClefType(item)),
              c.transposable);
  }
  uint8_t bad[2] = {0x59, 0};  // type 11
  uint8_t shape, octave;
  int8_t step;
  EXPECT_THROW(TMDocInterface::ReadClef(bad, shape, step, octave, 5), CNiffWriterError);
  uint8_t treble[2] = {0x09, 0};
  EXPECT_THROW(TMDocInterface::ReadClef(treble, shape, step, octave, 0), CNiffWriterError);
}

TEST(Decoder, DurationsWithDots) {
  struct Case {
    int code, dots;
    long n, d;
  } cases[] = {{0, 0, 1, 128}, {5, 0, 1, 4}, {5, 1, 3, 8}, {5, 2, 7, 16},
               {7, 3, 15, 8},  {8, 0, 2, 1}, {8, 1, 3, 1}};
  // Code 0 is a 128th and each code doubles the one before, so 5 gives 32/128 = 1/4. A dot adds
  // half of the last part: 1/4 + 1/8 + 1/16 = 7/16.
  for (const Case& c : cases) {
    EXPECT_EQ(TMDocInterfaceExport::GetDuration(c.code, c.dots), CBeatCounter(c.n, c.d))
        << c.code << "." << c.dots;
  }
  EXPECT_THROW(TMDocInterfaceExport::GetDuration(9, 0), CNiffWriterError);
}

TEST(Decoder, Rests) {
  struct Case {
    uint8_t b0, b1;
    int beats, beatType;
    long n, d;
    int shape, bars, voice;
  } cases[] = {
      {0x75, 0x00, 3, 4, 3, 4, 2, 0, 0},   // whole rest in 3/4: the whole bar
      {0x75, 0x01, 3, 4, 3, 2, 2, 0, 0},   // dotted whole: 1 1/2, shape 2
      {0x75, 0x00, 4, 4, 1, 1, 2, 0, 0},
      {0x55, 0xC0, 4, 4, 1, 4, 4, 0, 3},   // quarter, voice 3
      {0x0D, 0x00, 6, 8, 3, 4, 12, 0, 0},  // multi-bar rest: 0 bars field, 6/8 bar
      {0xCD, 0x00, 6, 8, 3, 4, 12, 12, 0},
      {0xFD, 0xFF, 4, 4, 1, 1, 12, 1023, 3},
  };
  // The upper half of the first byte is the duration code: 0x75 gives 7, a whole. With bit 0x08
  // set the item is a multi-bar rest, and those bits become the low part of the bar count: 0xFD,
  // 0xFF gives 15 + 63 * 16 = 1023. The second byte's top two bits are the voice.
  for (const Case& c : cases) {
    uint8_t item[2] = {c.b0, c.b1};
    int voice, dots, bars;
    CBeatCounter duration;
    uint8_t shape;
    bool same;
    // The time signature is needed because an undotted whole rest lasts one bar. A multi-bar rest
    // also reports the length of a single bar: twelve bars of 6/8 give 3/4.
    TMDocInterfaceExport::ReadRest(item, voice, duration, shape, dots, same,
                             FileExporting::CTimeSig(c.beats, c.beatType), bars);
    EXPECT_EQ(duration, CBeatCounter(c.n, c.d)) << int(c.b0) << " " << int(c.b1);
    EXPECT_EQ(shape, c.shape) << int(c.b0);
    EXPECT_EQ(bars, c.bars) << int(c.b0);
    EXPECT_EQ(voice, c.voice) << int(c.b0);
  }
}

TEST(Decoder, KeyAndTimeSignatures) {
  struct Key {
    uint8_t byte;
    int key;
  } keys[] = {{0x02, 0}, {0x1A, 1}, {0x7A, 7}, {0x12, 8}, {0x72, 14}, {0x82, 64}};
  // The upper half of the byte is a count. With bit 0x08 set it is the key itself; without it 7 is
  // added, so 0x12 gives 8 and 0x72 gives 14. The counts 0 and 8 stand apart, giving 0 and 64.
  for (const Key& k : keys) {
    int8_t key;
    TMDocInterface::ReadKeySig(&k.byte, key);
    EXPECT_EQ(key, k.key) << int(k.byte);
  }
  struct Time {
    uint8_t b0, b1;
    bool skip, hidden, common;
    long beats, type;
  } times[] = {{0x23, 0x25, false, false, true, 4, 4},
               {0x13, 0x26, false, false, true, 2, 2},
               {0x1B, 0x04, false, false, false, 3, 8},
               {0x33, 0x0C, false, true, false, 6, 8},
               {0x03, 0x80, true, false, false, 4, 4}};  // placeholder: unchanged
  // The beats are the first byte divided by 8: 0x33 gives 6. The second byte's low three bits are
  // a duration code, 5 for a quarter and 4 for an eighth, and the higher bits are flags: 0x08
  // hidden, 0x20 common, 0x80 skip.
  for (const Time& t : times) {
    uint8_t item[2] = {t.b0, t.b1};
    bool skip, hidden;
    // A new signature for each case, so the placeholder shows the default 4/4 and not the values
    // of the case before.
    FileExporting::CTimeSig sig;
    TMDocInterfaceExport::ReadTimeSig(item, skip, sig, hidden);
    EXPECT_EQ(skip, t.skip);
    EXPECT_EQ(hidden, t.hidden);
    EXPECT_EQ(sig.GetNumerator(), t.beats);
    EXPECT_EQ(sig.GetDenominator(), t.type);
    EXPECT_EQ(sig.IsCommon(), t.common);
  }
}

TEST(Decoder, NoteheadShapesArticulationsAccidentals) {
  EXPECT_EQ(TMDocInterface::GetNiffNoteheadShapeFromTallowmereBeatType(5, 0), 4);
  EXPECT_EQ(TMDocInterface::GetNiffNoteheadShapeFromTallowmereBeatType(8, 0), 1);
  EXPECT_EQ(TMDocInterface::GetNiffNoteheadShapeFromTallowmereBeatType(6, 1), 8);
  EXPECT_EQ(TMDocInterface::GetNiffNoteheadShapeFromTallowmereBeatType(2, 2), 6);
  // Fermata code 1 and accent plus tenuto.
  uint8_t chord[6] = {0x0C, 0x14, 0x20, 0x05, 0x00, 0x10};
  uint32_t flags;
  TMDocInterface::ReadArticulation(chord, flags);
  EXPECT_EQ(flags, 0x80u | 0x02u | 0x04u);
  // Codes 6 and 7 need two shapes; the others leave the second at 0. The way back is checked for
  // codes 1 to 5.
  const uint8_t pairs[8][2] = {{0, 0}, {3, 0}, {4, 0}, {2, 0}, {5, 0}, {1, 0}, {3, 4}, {3, 2}};
  for (int code = 0; code < 8; ++code) {
    uint8_t shapes[2];
    TMDocInterface::GetNiffAccidentalShapesFromTallowmereAccidentalType(code, shapes);
    EXPECT_EQ(shapes[0], pairs[code][0]) << code;
    EXPECT_EQ(shapes[1], pairs[code][1]) << code;
    if (code >= 1 && code <= 5) {
      EXPECT_EQ(TMDocInterface::GetTallowmereAccidentalTypeFromNiffAccidentalShapes(shapes), code);
    }
  }
}

TEST(Decoder, ChordSymbolsAndGrids) {
  // Version 5 layout: kind, two length bytes, seven payload bytes.
  CurrentScoreVersion = 5;
  auto diagram = [](const testsupport::ChordDiagramFields& f) {
    StreamBuilder s(5);
    s.ChordDiagram(f);
    return s.Bytes();
  };
  testsupport::ChordDiagramFields f;
  f.name = true;
  f.root = 1;
  f.type = 18;
  f.bass = 1;
  std::vector<uint8_t> item = diagram(f);
  char16_t* text = nullptr;
  TMDocInterface::ReadGuitarChordAsNiffSymbolString(item.data(), text);
  EXPECT_EQ(Text(text), "C#m7");
  // A bass equal to the root is left out of the name; a different one follows a slash.
  f.bass = 4;
  item = diagram(f);
  TMDocInterface::ReadGuitarChordAsNiffSymbolString(item.data(), text);
  EXPECT_EQ(Text(text), "C#m7/D#");
  int root, bass, type;
  TMDocInterface::ReadGuitarChord(item.data(), root, bass, type);
  EXPECT_EQ(root, 1);
  EXPECT_EQ(bass, 4);
  EXPECT_EQ(type, 18);
  TMDocInterface::WriteGuitarChord(item.data(), 15, 16, 48);
  TMDocInterface::ReadGuitarChordAsNiffSymbolString(item.data(), text);
  EXPECT_EQ(Text(text), "B@dim7/B");
  // 16 is B, the last name, so 17 has none. Writing it is accepted, and the conversion to text is
  // what throws.
  TMDocInterface::WriteGuitarChord(item.data(), 17, 0, 0);
  EXPECT_THROW(TMDocInterface::ReadGuitarChordAsNiffSymbolString(item.data(), text),
               CNiffWriterError);

  testsupport::ChordDiagramFields g;
  g.grid = true;
  g.baseFret = 5;
  // 0 is an open string and 7 one that isn't played. The others count up from the base fret: with
  // base 5, the values 1, 3 and 4 become 6, 8 and 9.
  int strings[6] = {0, 1, 7, 3, 4, 7};
  std::memcpy(g.strings, strings, sizeof strings);
  item = diagram(g);
  TMDocInterface::ReadGuitarGridAsString(item.data(), text);
  EXPECT_EQ(Text(text), "06x89x");
  uint8_t frets[6];
  bool played[6];
  int base;
  TMDocInterface::ReadGuitarGrid(item.data(), frets, played, base);
  EXPECT_EQ(base, 5);
  frets[0] = 2;
  played[2] = true;
  frets[2] = 4;
  // String 2 was silent, so its played flag had to be set along with its fret. The base drops to 3
  // and moves the unchanged strings too: 1, 3 and 4 now read 4, 6 and 7.
  TMDocInterface::WriteGuitarGrid(item.data(), frets, played, 3);
  TMDocInterface::ReadGuitarGridAsString(item.data(), text);
  EXPECT_EQ(Text(text), "54767x");
  TMDocInterface::DeleteGuitarGrid(item.data());
  EXPECT_FALSE(TMDocInterface::DoesGuitarChordHaveFingeringInfo(item.data()));
}

TEST(Decoder, TextsDropSpansAndControlCodes) {
  for (int version : {2, 5}) {
    CurrentScoreVersion = static_cast<uint8_t>(version);
    StreamBuilder s(version);
    // The span from 0x13 to 0x14 is dropped with its delimiters, and so is 0x0D. The literal is
    // split because a hex escape would otherwise take in following letters that are hex digits,
    // such as abc.
    s.RelativeText(kMiscStaffText, -3, 10, u"\x13" u"abc\x14" u"de\x0d" u"f");
    const uint8_t* item = s.Bytes().data();
    char16_t* text = nullptr;
    TMDocInterface::ReadTextString(TMDocInterface::GetTextRelativeStringPtr(item),
                                   TMDocInterface::ReadTextRelativeLength(item), text);
    EXPECT_EQ(Text(text), "def") << version;
    int32_t x, y;
    TMDocInterface::ReadTextPositionRelative(item, x, y);
    EXPECT_EQ(x, -15);
    EXPECT_EQ(y, 50);
  }
  CurrentScoreVersion = 5;
}

// Tablature: pitches from frets and strings; a 4-line stave is a bass.
TEST(Decoder, TablaturePitches) {
  struct Case {
    int fret, string;
    bool bass;
    int line, shape;
  } cases[] = {
      {0, 0, false, 5, 3},   // open low E
      {1, 0, false, 6, 3},   // F
      {2, 0, false, 6, 4},   // F sharp
      {3, 1, false, 10, 3},  // C on the A string
      {0, 0, true, -2, 3},   // bass open E, an octave lower
      {3, 5, false, 19, 3},  // G on the top string
  };
  for (const Case& c : cases) {
    int8_t line;
    uint8_t shapes[2];
    TMDocInterfaceExport::GetGuitarNotePitch(line, shapes, c.fret, c.string, c.bass, true);
    EXPECT_EQ(line, c.line) << c.fret << "/" << c.string << (c.bass ? " bass" : "");
    EXPECT_EQ(shapes[0], c.shape) << c.fret << "/" << c.string;
  }
  int8_t line;
  uint8_t shapes[2];
  // Strings count from 0, so 6 is the first one past a guitar's six and 4 the first past a bass's
  // four.
  EXPECT_THROW(TMDocInterfaceExport::GetGuitarNotePitch(line, shapes, 0, 6, false, true),
               CNiffWriterError);
  EXPECT_THROW(TMDocInterfaceExport::GetGuitarNotePitch(line, shapes, 0, 4, true, true),
               CNiffWriterError);
}

TEST(Decoder, ZeroTupletIsItemErrorReasonFour) {
  CTMReader reader;
  struct Case {
    uint8_t b3, b4;
    int length;
  } cases[] = {{0x80, 15, 32}, {3, 255, 32}, {3, 15, 0}};
  // A case changes one value of 3, 15 and length 32 and keeps the other two. The reason is
  // compared as well, so another item error can't pass for this one.
  for (const Case& c : cases) {
    uint8_t item[5] = {0x86, static_cast<uint8_t>(c.length), 0, c.b3, c.b4};
    FileExporting::CTimeSig ratio;
    CBeatCounter length;
    uint8_t bracket;
    int voice;
    bool valid;
    try {
      TMDocInterfaceExport::ReadTuplet(item, 1, reader, ratio, length, bracket, voice, valid, nullptr);
      ADD_FAILURE() << "no error for " << int(c.b3) << "/" << int(c.b4);
    } catch (const CNiffWriterError& e) {
      EXPECT_EQ(e.GetClass(), ErrorNiffWriter_Class_Item);
      EXPECT_EQ(e.GetReason(), ErrorNiffWriter_Reason_ZeroTuplet);
    }
  }
}

// The tablature rewrite grows the stream before the item does, moves the
// bytes after it and the later page starts.
TEST(Decoder, WriteTabStaffChordResizesInPlace) {
  ScoreBuilder score(2);
  ChordFields tab;
  tab.notes = {testsupport::TabNoteByte(3, 0)};
  score.Slot(1).Chord(tab);
  score.EndSystem().EndPage();
  // The second page is there so that a page start lies after the chord and has to move with it.
  score.Slot(1).Rest(5);
  score.EndSystem().EndPage().EndScore();
  Install(score);
  TabStave[1] = 1;
  StaveNumLines[1] = 6;
  ASSERT_EQ(NumPages, 2);
  // Exactly the stream's bytes are in the block, so a write past the end
  // would be caught.
  manuscriptArea_H[1]->bytes.resize(static_cast<size_t>(manuscriptPtr[1]));
  manuscriptArea_H[1]->bytes.shrink_to_fit();
  // Shrinking may move the block, so the area pointer has to be fetched again.
  manuscriptArea[1] = manuscriptArea_H[1]->bytes.data();
  int32_t oldLength = manuscriptPtr[1];
  int32_t page2 = PagePtr[1][1];

  uint8_t frets[6] = {0, 2, 2, 1, 0, 0};
  bool played[6] = {true, true, true, true, true, true};
  // A chord takes 5 bytes plus one for each note, so going from one note to six adds 5. Growing
  // may move the stream, so work goes on with the returned pointer.
  uint8_t* item = TMDocInterface::WriteTabStaffChord(manuscriptArea[1], frets, played, 6, 6, 1);
  EXPECT_EQ(manuscriptPtr[1], oldLength + 5);
  EXPECT_EQ(PagePtr[1][1], page2 + 5);
  EXPECT_EQ(item, manuscriptArea[1]);
  EXPECT_EQ(item[0] >> 3, 6);
  // A note byte is the string times 32 plus the fret, here string 1 at fret 2.
  EXPECT_EQ(item[5 + 1], 1 * 32 + 2);
  EXPECT_EQ(item[11], kEndOfLine);  // what followed the chord moved up intact

  bool one[6] = {false, false, false, true, false, false};
  // Back to one note, the item shrinks from 11 bytes to 6, and the length and the page start must
  // return to their old values.
  item = TMDocInterface::WriteTabStaffChord(item, frets, one, 6, 1, 1);
  EXPECT_EQ(manuscriptPtr[1], oldLength);
  EXPECT_EQ(PagePtr[1][1], page2);
  EXPECT_EQ(item[5], 3 * 32 + 1);
  EXPECT_EQ(item[6], kEndOfLine);

  item = TMDocInterface::WriteTabStaffChord(item, frets, one, 6, 0, 1);
  EXPECT_EQ(item[4] & 3, 1);
  // 5 disagrees with the stave's six lines, and the 2 below with the six strings marked as played.
  EXPECT_THROW(TMDocInterface::WriteTabStaffChord(item, frets, one, 5, 1, 1), CNiffWriterError);
  EXPECT_THROW(TMDocInterface::WriteTabStaffChord(item, frets, played, 6, 2, 1),
               CNiffWriterError);
  // This chord lies in a local array, not in the stave's stream, so there are no following bytes
  // or page starts to move and the call must throw.
  uint8_t outside[6] = {0x0C, 0x14, 0, 0, 0, 0};
  EXPECT_THROW(TMDocInterface::WriteTabStaffChord(outside, frets, one, 6, 1, 1), CNiffWriterError);
}

}  // namespace
}  // namespace readertest
