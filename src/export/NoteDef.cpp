/*
 * Does the pitch arithmetic for notes, chord keys and major keys on a line plus an accidental, not
 * on semitones alone, so that the spelling is kept. Stored bytes are unpacked into that form,
 * moved by an interval and packed again. A move fixes the target pitch first, then steps the line
 * and takes as accidental whatever separates the line's natural from that pitch. Chord keys are
 * respelled before they become table indexes, and a key signature after each transposition.
 */
#include "export/NoteDef.h"

#include "document/NiffWriterError.h"
#include "document/TMDocInterface.h"

namespace {
const int kLetterSemitones[7] = {0, 2, 4, 5, 7, 9, 11};
// Chord-symbol keys 0-16 to letter and accidental, and a letter's natural.
const int kKeyLetter[17] = {0, 0, 1, 1, 1, 2, 2, 3, 3, 4, 4, 4, 5, 5, 5, 6, 6};
const int kKeyAccidental[17] = {0, 1, -1, 0, 1, -1, 0, 0, 1, -1, 0, 1, -1, 0, 1, -1, 0};
// Must stay in step with the two tables above: index plus accidental gives the key, so B flat is
// 16 - 1 = 15.
const int kLetterKey[7] = {0, 3, 6, 7, 10, 13, 16};

// Pitch of the natural on a note line.
int NaturalSemitones(int line) {
  CNoteDef n(line, 0);
  return n.GetInSemitones();
}
}  // namespace

int CNoteDef::GetInSemitones() const {
  // Through the step table, so that an interval's negative letter works too.
  return GetChromaticInterval(GetNoteLetter()) + m_Accidental + 12 * GetOctave();
}

// The second modulo is for negative pitches: -1 becomes 11.
int CNoteDef::GetInSemitonesFromC() const { return ((GetInSemitones() % 12) + 12) % 12; }

// Downward steps mirror upward ones: -1 gives -2, although the note on line -1 lies only one
// semitone below C.
int CNoteDef::GetChromaticInterval(int steps) {
  int a = steps < 0 ? -steps : steps;
  int semis = 12 * (a / 7) + kLetterSemitones[a % 7];
  return steps < 0 ? -semis : semis;
}

void CNoteDef::SetFromTMDocValues(int line, int code) {
  static const int kAlteration[6] = {0, 0, 1, -1, 2, -2};
  m_Line = line;
  if (code >= 1 && code <= 5) {
    m_Accidental = kAlteration[code];
    m_Shown = true;
  } else {
    m_Accidental = 0;
    m_Shown = false;
  }
}

void CNoteDef::Read(const uint8_t* item, int baseLine, int n) {
  // Byte 0x45 splits into offset 5 and code 2, a sharp five lines above baseLine.
  uint8_t b = item[5 + n];
  SetFromTMDocValues(baseLine + (b & 31), b >> 5);
}

void CNoteDef::Write(uint8_t* item, int baseLine, int n) const {
  int offset = m_Line - baseLine;
  // The clamp keeps the offset out of the accidental's bits 5-7.
  if (offset < 1) offset = 1;
  if (offset > 31) offset = 31;
  int code = 0;
  if (m_Shown) {
    switch (m_Accidental) {
      case 0: code = 1; break;
      case 1: code = 2; break;
      case -1: code = 3; break;
      case 2: code = 4; break;
      case -2: code = 5; break;
      default: NIFF_ASSERT(false, NiffConsistencyError(), "accidental beyond a double");
    }
  }
  item[5 + n] = static_cast<uint8_t>(offset | (code << 5));
}

void CNoteDef::SetFromGuitarChordValue(unsigned key) {
  NIFF_ASSERT(key < 17, NiffConsistencyError(), "chord key");
  Set(kKeyLetter[key], kKeyAccidental[key], 0, true);
}

void CNoteDef::ReadFromGuitarBlock(const uint8_t* item, unsigned which) {
  int root = 0, bass = 0, type = 0;
  TMDocInterface::ReadGuitarChord(item, root, bass, type);
  // A negative key turns into a huge unsigned value here, so the one upper check refuses it too.
  SetFromGuitarChordValue(static_cast<unsigned>(which == 0 ? root : bass));
}

int CNoteDef::GetGuitarChordValue() const {
  // Works on a copy, so the note keeps its own spelling. Respelling also keeps the sum in 0-16, as
  // C flat would give -1 and B sharp 17.
  CNoteDef key(*this);
  key.MakeValidKeynote();
  return kLetterKey[key.GetNoteLetter()] + key.GetAccidental();
}

void CNoteDef::WriteToGuitarBlock(uint8_t* item, unsigned which) const {
  int key = GetGuitarChordValue();
  NIFF_ASSERT(key >= 0 && key < 17, NiffConsistencyError(), "chord key");
  // Read first, so that the chord type and the key not chosen are written back unchanged.
  int root = 0, bass = 0, type = 0;
  TMDocInterface::ReadGuitarChord(item, root, bass, type);
  if (which == 0) root = key;
  else bass = key;
  TMDocInterface::WriteGuitarChord(item, root, bass, type);
}

// Pitch stays fixed while the line moves: with max 1, E double sharp (6) becomes F sharp (5 + 1).
// max must be at least 1, since with 0 C sharp and D flat would alternate forever.
void CNoteDef::ResolveExcessAccidentals(int max) {
  while (m_Accidental > max || m_Accidental < -max) {
    int pitch = GetInSemitones();
    m_Line += m_Accidental > 0 ? 1 : -1;
    m_Accidental = pitch - NaturalSemitones(m_Line);
  }
}

void CNoteDef::MakeValidKeynote() {
  ResolveExcessAccidentals(1);
  if (m_Accidental == 0) return;
  int pitch = GetInSemitones();
  int pc = ((pitch % 12) + 12) % 12;
  // Taking pc off first makes the octave division exact below zero: C flat in octave 0 is pitch
  // -1, pc 11, octave -1.
  int octave = (pitch - pc) / 12;
  // Respelling by pitch class; 1 and 6 keep either spelling.
  switch (pc) {
    case 0: Set(0, 0, octave); break;    // B sharp: C
    case 3: Set(2, -1, octave); break;   // D sharp: E flat
    case 4: Set(2, 0, octave); break;    // F flat: E
    case 5: Set(3, 0, octave); break;    // E sharp: F
    case 8: Set(5, -1, octave); break;   // G sharp: A flat
    case 10: Set(6, -1, octave); break;  // A sharp: B flat
    case 11: Set(6, 0, octave); break;   // C flat: B
    default: break;
  }
}

void CNoteDef::Transpose(const CInterval& interval, bool show) {
  int pitch = GetInSemitones() + interval.GetInSemitones();
  m_Line += interval.GetNoteLine();
  m_Accidental = pitch - NaturalSemitones(m_Line);
  ResolveExcessAccidentals(2);
  if (show && m_Accidental != 0) m_Shown = true;
}

// Inverse of Transpose: E to F is 1 step and 1 semitone, against 2 for a plain second, giving
// CInterval(1, -1).
CInterval CNoteDef::GetIntervalTo(const CNoteDef& other) const {
  int steps = other.m_Line - m_Line;
  int semis = other.GetInSemitones() - GetInSemitones();
  return CInterval(steps, semis - GetChromaticInterval(steps));
}

void CKeySig::Read(const uint8_t* item) {
  int count = (item[0] >> 4) & 7;
  bool sharps = (item[0] & 8) != 0;
  // From C flat, a fifth up at a time: 7 fifths reach C.
  CNoteDef tonic(0, -1, 6);
  const CInterval fifth(4, 0);
  // Three flats take 4 fifths: G flat, D flat, A flat, E flat.
  int steps = sharps ? count + 7 : 7 - count;
  for (int i = 0; i < steps; ++i) tonic.Transpose(fifth, false);
  m_Tonic = tonic;
}

bool CKeySig::GetIsSharp() const {
  if (m_Tonic.GetAccidental() < 0) return false;
  if (m_Tonic.GetNoteLetter() == 3 && m_Tonic.GetAccidental() == 0) return false;  // F
  return true;
}

int CKeySig::GetCount() const {
  switch (m_Tonic.GetInSemitonesFromC()) {
    case 0: return 0;
    // The pitch class alone can't tell C sharp (7 sharps) from D flat (5 flats), so the spelling
    // decides.
    case 1: return m_Tonic.GetAccidental() > 0 ? 7 : 5;
    case 2: case 10: return 2;
    case 3: case 9: return 3;
    case 4: case 8: return 4;
    case 5: case 7: return 1;
    case 6: return 6;
    default: return 5;  // 11
  }
}

void CKeySig::Write(uint8_t* item) const {
  int count = GetCount();
  uint8_t b = static_cast<uint8_t>(item[0] & 7);
  if (GetIsSharp()) b |= 8;
  b |= static_cast<uint8_t>(count << 4);
  if (count == 0) b |= 128;
  item[0] = b;
}

void CKeySig::Transpose(const CInterval& interval) {
  m_Tonic.Transpose(interval, false);
  // E major up a plain third lands on G sharp, which becomes A flat with 4 flats.
  m_Tonic.MakeValidKeynote();
}
