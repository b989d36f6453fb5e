// Spelled pitches, key signatures, the key check and the transposer on
// fixture staves.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "document/ManuscriptStore.h"
#include "export/NoteDef.h"
#include "export/Transposer.h"
#include "support/score/StreamBuilder.h"

namespace {

using testsupport::ChordFields;
using testsupport::NoteByte;
using testsupport::ScoreBuilder;

const char* kLetters = "CDEFGAB";

// "F#0", "Gb0", "B-1": letter, accidental signs, octave.
std::string Spell(const CNoteDef& n) {
  std::string s(1, kLetters[n.GetNoteLetter()]);
  for (int a = n.GetAccidental(); a > 0; --a) s += '#';
  for (int a = n.GetAccidental(); a < 0; ++a) s += 'b';
  return s + std::to_string(n.GetOctave());
}

TEST(PitchSpelling, TransposeKeepsTheSpellingReadable) {
  struct Case {
    int line, accidental, steps, intervalAccidental;
    const char* expected;
  } cases[] = {
      {2, 0, 1, 0, "F#0"},    // E up a major second
      {2, -1, 2, -1, "Gb0"},  // E flat up a minor third
      {6, 0, 1, -1, "C1"},    // B up a minor second: the next octave
      {4, 0, -1, 0, "F0"},    // G down a major second
      {0, 0, -2, 1, "A-1"},   // C down a minor third
      {3, 1, 1, 0, "G#0"},    // F sharp up a major second
      {3, 1, 1, 1, "G##0"},   // F sharp up an augmented second
      {6, 1, 1, 0, "C##1"},   // B sharp up a major second stays a double sharp
      {6, 2, 1, 0, "D#1"},    // B double sharp up a major second: beyond a double, respelled
  };
  for (const Case& c : cases) {
    CNoteDef n(c.line, c.accidental);
    n.Transpose(CInterval(c.steps, c.intervalAccidental), false);
    EXPECT_EQ(Spell(n), c.expected) << c.line << " " << c.accidental << " by " << c.steps;
    EXPECT_FALSE(n.IsAccidentalShown());
  }
}

TEST(PitchSpelling, ValidKeyNotes) {
  struct Case {
    int line, accidental;
    const char* expected;
  } cases[] = {
      {1, 1, "Eb0"},  // D sharp
      {0, -1, "B-1"}, // C flat: B an octave lower
      {0, 1, "C#0"},  // C sharp keeps its spelling
      {4, -1, "Gb0"}, // so does G flat
      {2, 1, "F0"},   // E sharp
      {6, 1, "C1"},   // B sharp
      {4, 1, "Ab0"},  // G sharp
      {3, -1, "E0"},  // F flat
      {0, 3, "Eb0"},  // a triple sharp: D sharp first, then respelled
  };
  for (const Case& c : cases) {
    CNoteDef n(c.line, c.accidental);
    n.MakeValidKeynote();
    EXPECT_EQ(Spell(n), c.expected) << c.line << " " << c.accidental;
  }
  CNoteDef triple(0, 3);
  triple.ResolveExcessAccidentals(2);
  EXPECT_EQ(Spell(triple), "D#0");
}

TEST(PitchSpelling, IntervalsAndSemitones) {
  CInterval down(-8, 0);  // a ninth down
  EXPECT_EQ(down.GetInSemitones(), -14);
  EXPECT_EQ(down.GetNoteLetter(), -1);
  CInterval i = CNoteDef(2, -1).GetIntervalTo(CNoteDef(4, -1));  // E flat to G flat
  EXPECT_EQ(i.GetNoteLine(), 2);
  EXPECT_EQ(i.GetAccidental(), -1);
  EXPECT_EQ(CNoteDef(-1, 0).GetInSemitonesFromC(), 11);
}

TEST(PitchSpelling, NoteBytesRoundTrip) {
  uint8_t item[8] = {0x0C, 0, 0, 0, 0, 0, 0, 0};
  item[5] = NoteByte(13, 2);  // F sharp on the treble stave (base line -10)
  CNoteDef n;
  n.Read(item, -10, 0);
  EXPECT_EQ(Spell(n), "F#0");
  EXPECT_TRUE(n.IsAccidentalShown());
  n.Transpose(CInterval(1, 0), true);
  n.Write(item, -10, 0);
  EXPECT_EQ(item[5], NoteByte(14, 2));  // G sharp
  CNoteDef low(-40, 0, 0, false);       // below the stave's reach: held at offset 1
  low.Write(item, -10, 0);
  EXPECT_EQ(item[5], 1);
}

TEST(KeySignature, ReadCountAndWrite) {
  struct Case {
    int count;
    bool sharps;
    const char* tonic;
  } cases[] = {
      {0, true, "C"}, {1, true, "G"}, {2, true, "D"}, {3, true, "A"}, {7, true, "C#"},
      {1, false, "F"}, {4, false, "Ab"}, {7, false, "Cb"},
  };
  for (const Case& c : cases) {
    uint8_t item[2] = {static_cast<uint8_t>(2 | (c.count << 4) | (c.sharps ? 8 : 0)), 0};
    CKeySig key;
    key.Read(item);
    std::string spelled = Spell(key.Get());
    while (!spelled.empty() && (isdigit(spelled.back()) || spelled.back() == '-')) spelled.pop_back();
    EXPECT_EQ(spelled, c.tonic) << c.count << c.sharps;
    if (c.count < 7 || c.sharps) {  // C flat writes as its enharmonic
      uint8_t out[2] = {2, 0};
      key.Write(out);
      EXPECT_EQ(out[0] & 0x7F, item[0]) << c.tonic;
      EXPECT_EQ((out[0] & 0x80) != 0, c.count == 0) << c.tonic;
    }
  }
  EXPECT_EQ(CKeySig(CNoteDef(3, 1)).GetCount(), 6);
  EXPECT_EQ(CKeySig(CNoteDef(4, -1)).GetCount(), 6);
  EXPECT_FALSE(CKeySig(CNoteDef(3, 0)).GetIsSharp());
  EXPECT_TRUE(CKeySig(CNoteDef(0, 0)).GetIsSharp());
  CKeySig eflat(CNoteDef(2, -1));
  eflat.Transpose(CInterval(3, 1));  // up an augmented fourth: A, not B double flat
  EXPECT_EQ(Spell(eflat.Get()), "A0");
}

TEST(GuitarChordKeys, ReadWriteAndBrokenKeys) {
  CNoteDef k;
  k.SetFromGuitarChordValue(5);
  EXPECT_EQ(Spell(k), "Eb0");
  EXPECT_EQ(CNoteDef(1, 1).GetGuitarChordValue(), 5);  // D sharp stored as E flat
  EXPECT_EQ(CNoteDef(0, -1).GetGuitarChordValue(), 16);  // C flat as B
  EXPECT_THROW(k.SetFromGuitarChordValue(17), CNiffWriterError);

  // A chord-symbol item: misc kind 14, version 5 header of 3 bytes.
  testsupport::StreamBuilder b;
  testsupport::ChordDiagramFields f;
  f.name = true;
  f.root = 6;  // E
  f.bass = 0;
  f.type = 9;
  b.ChordDiagram(f);
  std::vector<uint8_t> item = b.Bytes();
  CNoteDef root;
  root.ReadFromGuitarBlock(item.data(), 0);
  root.Transpose(CInterval(1, 0), false);  // F sharp
  root.WriteToGuitarBlock(item.data(), 0);
  int r, bass, type;
  TMDocInterface::ReadGuitarChord(item.data(), r, bass, type);
  EXPECT_EQ(r, 8);
  EXPECT_EQ(bass, 0);
  EXPECT_EQ(type, 9);
  // Every spelling is stored as one of the 17 keys, the root or the bass
  // alone changing: the sharps and flats beyond the table respelled.
  struct KeyCase {
    int line, accidental, key;
  } keys[] = {
      {6, 1, 0},   // B sharp: C
      {0, -1, 16}, // C flat: B
      {6, 2, 1},   // B double sharp: C sharp
      {3, -1, 6},  // F flat: E
      {2, 1, 7},   // E sharp: F
      {1, 1, 5},   // D sharp: E flat
      {4, -1, 9},  // G flat stays
      {0, 1, 1},   // C sharp stays
      {5, -2, 10}, // A double flat: G
  };
  for (const KeyCase& c : keys) {
    for (unsigned which = 0; which < 2; ++which) {
      TMDocInterface::WriteGuitarChord(item.data(), 3, 12, 9);
      CNoteDef(c.line, c.accidental).WriteToGuitarBlock(item.data(), which);
      TMDocInterface::ReadGuitarChord(item.data(), r, bass, type);
      EXPECT_EQ(which ? bass : r, c.key) << c.line << " " << c.accidental;
      EXPECT_EQ(which ? r : bass, which ? 3 : 12);
      EXPECT_EQ(type, 9);
    }
  }
  // A stored key beyond the table is a broken item, not a read past it.
  TMDocInterface::WriteGuitarChord(item.data(), 20, 0, 9);
  EXPECT_THROW(root.ReadFromGuitarBlock(item.data(), 0), CNiffWriterError);
}

// Score fixtures: one treble stave (slot 1); the tab set-up when asked.
void InstallStave(const ScoreBuilder& score, bool tab = false, int lines = 5) {
  for (int s = 0; s < kPageSlots; ++s) {
    StaveNumLines[s] = 5;
    TabStave[s] = 0;
  }
  StaveNumLines[1] = lines;
  TabStave[1] = tab ? 1 : 0;
  score.Install();
}

ChordFields Notes(std::vector<uint8_t> bytes) {
  ChordFields c;
  c.notes = bytes;
  c.duration = 5;
  return c;
}

TEST(KeySignatureCheck, FindsKeyOrWhereItWouldGo) {
  struct Case {
    const char* name;
    bool key, time;
    bool present;
  } cases[] = {
      {"clef, time, note", false, true, false},
      {"clef, note", false, false, false},
      {"clef, key, time, note", true, true, true},
  };
  for (const Case& c : cases) {
    ScoreBuilder score(2);
    std::vector<int32_t> offsets;
    auto& s = score.Slot(1);
    s.Clef(1);
    offsets.push_back(s.Size());
    if (c.key) s.KeySig(2, true);
    if (c.time) s.TimeSig(4, 2);
    s.Chord(Notes({NoteByte(14)})).Barline(0);
    score.EndSystem().EndPage().EndScore();
    InstallStave(score);
    CTMReaderCheckKeySig check;
    check.PreOutputNewStaff({});
    check.SetFirstBlock(manuscriptArea[1], 1);
    EXPECT_EQ(check.IsKeySigPresent(), c.present) << c.name;
    if (!c.present) {
      EXPECT_EQ(check.GetKeySigInsertionPoint(), manuscriptArea[1] + offsets[0]) << c.name;
    }
  }
}

std::vector<uint8_t> ChordNotes(int32_t offset) {
  const uint8_t* item = manuscriptArea[1] + offset;
  return std::vector<uint8_t>(item + 5, item + 5 + (item[0] >> 3));
}

TEST(Transposer, WithoutKeyTheNotesCarryTheirAccidentals) {
  ScoreBuilder score(2);
  auto& s = score.Slot(1);
  s.Clef(1).TimeSig(4, 2);
  int32_t first = s.Size();
  s.Chord(Notes({NoteByte(10), NoteByte(13), NoteByte(12)}));  // C, F, E
  int32_t second = s.Size();
  s.Chord(Notes({NoteByte(12, 3)}));  // E flat
  s.Barline(0);
  score.EndSystem().EndPage().EndScore();
  InstallStave(score);

  CTransposer t(CInterval(1, 0));  // a major second
  t.SetFirstBlock(manuscriptArea[1], 1);
  t.TransposePart();
  EXPECT_TRUE(t.WasKeyAbsent());
  // D and G without accidentals, F sharp shown; E flat becomes F natural, shown.
  EXPECT_EQ(ChordNotes(first),
            (std::vector<uint8_t>{NoteByte(11), NoteByte(13, 2), NoteByte(14)}));
  EXPECT_EQ(ChordNotes(second), (std::vector<uint8_t>{NoteByte(13, 1)}));
  // The key signature would go before the time signature.
  ASSERT_NE(t.GetKeyInsertionPoint(), nullptr);
  EXPECT_EQ(t.GetKeyInsertionPoint()[0] & 7, kItemTimeSig);
}

TEST(Transposer, KeySignatureMovesAndNotesFollowTheKey) {
  ScoreBuilder score(2);
  auto& s = score.Slot(1);
  s.Clef(1);
  int32_t key = s.Size();
  s.KeySig(1, false);  // F major
  int32_t chord = s.Size();
  s.Chord(Notes({NoteByte(13), NoteByte(16)}));  // F, B (flat by the key)
  s.Barline(0);
  score.EndSystem().EndPage().EndScore();
  // A second stave with a bass clef is not transposed.
  InstallStave(score);

  CTransposer t(CInterval(1, 0));
  t.SetFirstBlock(manuscriptArea[1], 1);
  t.TransposePart();
  EXPECT_FALSE(t.WasKeyAbsent());
  EXPECT_EQ(t.GetKeyInsertionPoint(), nullptr);
  EXPECT_EQ(manuscriptArea[1][key], 2 | 8 | (1 << 4));  // G major: one sharp
  EXPECT_EQ(ChordNotes(chord), (std::vector<uint8_t>{NoteByte(14), NoteByte(17)}));
}

TEST(Transposer, LeavesAStaveWithoutTransposableClefAlone) {
  ScoreBuilder score(2);
  score.Slot(1).Clef(0).Chord(Notes({NoteByte(12)})).Barline(0);  // clef 0: not transposable
  score.EndSystem().EndPage().EndScore();
  InstallStave(score);
  std::vector<uint8_t> before = testsupport::SlotBytes(1);
  CTransposer t(CInterval(1, 0));
  t.SetFirstBlock(manuscriptArea[1], 1);
  t.TransposePart();
  EXPECT_EQ(testsupport::SlotBytes(1), before);
}

TEST(Transposer, ChordSymbolsAndDiagramsMove) {
  ScoreBuilder score(2);
  auto& s = score.Slot(1);
  s.Clef(1);
  testsupport::ChordDiagramFields f;
  f.name = true;
  f.grid = true;
  f.root = 0;  // C
  f.bass = 6;  // over E
  f.type = 0;
  int g[6] = {7, 3, 2, 0, 1, 0};  // C major, open position
  for (int i = 0; i < 6; ++i) f.strings[i] = g[i];
  int32_t at = s.Size();
  s.ChordDiagram(f).Chord(Notes({NoteByte(10)})).Barline(0);
  score.EndSystem().EndPage().EndScore();
  InstallStave(score);

  CTransposer t(CInterval(4, 0));  // a perfect fifth: G over B
  t.SetFirstBlock(manuscriptArea[1], 1);
  t.TransposePart();
  int root, bass, type;
  TMDocInterface::ReadGuitarChord(manuscriptArea[1] + at, root, bass, type);
  EXPECT_EQ(root, 10);
  EXPECT_EQ(bass, 16);
  uint8_t frets[6];
  bool played[6];
  int base = 0;
  TMDocInterface::ReadGuitarGrid(manuscriptArea[1] + at, frets, played, base);
  // Every note of the new fingering is a note of C major moved up 7 semitones.
  const int open[6] = {0, 5, 10, 15, 19, 24};
  const int pitches[5] = {8, 12, 15, 20, 24};  // C E G C E, from the low E string
  int heard = 0;
  for (int i = 0; i < 6; ++i) {
    if (!played[i]) continue;
    ++heard;
    int p = open[i] + (frets[i] ? frets[i] + base : 0) - 7;
    bool known = false;
    for (int q : pitches) known = known || (q == p);
    EXPECT_TRUE(known) << "string " << i << " pitch " << p;
  }
  EXPECT_GE(heard, 4);
}

}  // namespace
