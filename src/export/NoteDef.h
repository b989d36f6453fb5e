// Spelled pitches, intervals and major keys.
//
//   CNoteDef   a diatonic note line plus an accidental (the spelling kept)
//   CInterval  diatonic steps plus the semitones by which the interval
//              differs from the plain interval of those steps
//   CKeySig    a major key named by its tonic
//
// A note line counts diatonic steps from C of octave 0 (0 C, 1 D, ... 7 the
// next C); the accidental is in semitones. Transposing moves the line by the
// interval's steps and then picks the accidental that gives the right pitch,
// never beyond a double sharp or flat; key notes (key signatures and chord
// roots) are respelled to the usual names (E flat, not D sharp).
//
// Notes:
//  1. Letters and octaves of negative lines still come out 0-6 and below 0
//     for a CNoteDef; a CInterval truncates towards zero instead, so a
//     downward interval has a negative letter.
//  2. Chord-symbol keys are 0-16: C, C#, Db, D, D#, Eb, E, F, F#, Gb, G, G#,
//     Ab, A, A#, Bb, B. A stored key outside that range is a broken item
//     (CNiffWriterError), never a read past the tables.
#ifndef TALLOWMERE_EXPORT_NOTEDEF_H
#define TALLOWMERE_EXPORT_NOTEDEF_H

#include <cstdint>

class CInterval;

class CNoteDef {
 public:
  CNoteDef(int line = 0, int accidental = 0, int octave = 0, bool shown = false) {
    Set(line, accidental, octave, shown);
  }
  virtual ~CNoteDef() = default;
  CNoteDef(const CNoteDef&) = default;
  CNoteDef& operator=(const CNoteDef&) = default;

  void Set(int line, int accidental, int octave) {
    m_Line = line + 7 * octave;
    m_Accidental = accidental;
  }
  void Set(int line, int accidental, int octave, bool shown) {
    Set(line, accidental, octave);
    m_Shown = shown;
  }

  virtual int GetNoteLetter() const { return (m_Line + 70) % 7; }
  virtual int GetOctave() const { return (m_Line + 70) / 7 - 10; }
  int GetNoteLine() const { return m_Line; }
  int GetAccidental() const { return m_Accidental; }
  bool IsAccidentalShown() const { return m_Shown; }
  void SetAccidentalShown(bool shown) { m_Shown = shown; }
  // Letter's semitones + accidental + 12 per octave (for an interval: its
  // size in semitones).
  int GetInSemitones() const;
  // The pitch class, 0-11.
  int GetInSemitonesFromC() const;
  // Semitones of a diatonic step count from C (negative steps downwards).
  static int GetChromaticInterval(int steps);

  // An item's written line and accidental code (1 natural, 2 sharp, 3 flat,
  // 4 double sharp, 5 double flat; others: no accidental shown).
  void SetFromTMDocValues(int line, int code);
  // Note n of a chord item: line = baseLine + the byte's bits 0-4.
  void Read(const uint8_t* item, int baseLine, int n);
  // Writes note n back: the line offset held to 1..31, the accidental code
  // only when shown.
  void Write(uint8_t* item, int baseLine, int n) const;

  // Chord-symbol keys (0-16; others throw CNiffWriterError).
  void SetFromGuitarChordValue(unsigned key);
  // which 0: the root, 1: the bass of a chord-symbol item.
  void ReadFromGuitarBlock(const uint8_t* item, unsigned which);
  void WriteToGuitarBlock(uint8_t* item, unsigned which) const;
  // The key index of this note made a valid key note (0-16).
  int GetGuitarChordValue() const;

  // Respells on neighbouring lines until |accidental| <= max.
  void ResolveExcessAccidentals(int max);
  // Usual key spelling: at most one accidental, E flat rather than D sharp.
  void MakeValidKeynote();
  // Moves by `interval`; with `show` a resulting accidental becomes shown.
  void Transpose(const CInterval& interval, bool show);
  CInterval GetIntervalTo(const CNoteDef& other) const;

 protected:
  int m_Line = 0;
  int m_Accidental = 0;
  bool m_Shown = false;
};

// Diatonic steps (the line) and the semitones by which the interval differs
// from the plain interval of those steps (the accidental). Default: unison.
class CInterval : public CNoteDef {
 public:
  CInterval(int steps = 0, int accidental = 0) : CNoteDef(steps, accidental) {}
  int GetNoteLetter() const override { return m_Line % 7; }
  int GetOctave() const override { return m_Line / 7; }
  int GetNoteCount() const { return m_Line; }
};

// A major key by its tonic (default C).
class CKeySig {
 public:
  CKeySig() = default;
  explicit CKeySig(const CNoteDef& tonic) : m_Tonic(tonic) {}

  // Byte 0 of a key-signature item: count in bits 4-6, bit 3 for sharps.
  void Read(const uint8_t* item);
  // Writes the key back; a key without accidentals is marked to be skipped
  // (bit 7), the item kind bits are kept.
  void Write(uint8_t* item) const;
  const CNoteDef& Get() const { return m_Tonic; }
  void Set(const CNoteDef& tonic) { m_Tonic = tonic; }
  bool GetIsSharp() const;
  int GetCount() const;
  void Transpose(const CInterval& interval);
  CInterval GetIntervalTo(const CKeySig& other) const { return m_Tonic.GetIntervalTo(other.m_Tonic); }
  bool operator==(const CKeySig& other) const {
    return m_Tonic.GetNoteLine() == other.m_Tonic.GetNoteLine() &&
           m_Tonic.GetAccidental() == other.m_Tonic.GetAccidental();
  }
  bool operator!=(const CKeySig& other) const { return !(*this == other); }

 private:
  CNoteDef m_Tonic;
};

#endif
