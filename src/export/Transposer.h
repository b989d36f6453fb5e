// The key-signature check and the stave transposer.
//
// CTMReaderCheckKeySig walks the head of a part up to its first chord or
// rest: whether it holds a key signature and, when it does not, where one
// would go (after the first clef, or before a time signature).
//
// CTransposer walks one stave and transposes its items in place: notes,
// key signatures, chord-symbol roots and basses, chord diagrams and tab
// chords. A key signature is transposed by the requested interval and
// respelled as a usual key; the notes after it then move by the interval
// between the two keys. With no key signature transposed, notes move by the
// requested interval and carry their accidentals.
//
// Use: CTransposer t(interval); t.SetFirstBlock(manuscriptArea[s], s);
//      t.TransposePart();
//
// Notes:
//  1. Only a transposable stave is changed (each clef decides, as for every
//     reader: a transposable clef on a tab stave or a 5-line stave).
//  2. The walk ignores bad timing and runs to the end of the score item,
//     through ends of staff and page.
//  3. Tab chords may grow or shrink in the stream (and the stream may move);
//     the walk follows the item to its new place. Where a key signature
//     would go is recorded as an offset in the stream, so it survives that.
//  4. No key signature is inserted: that is left to the command that runs
//     the transposer.
#ifndef TALLOWMERE_EXPORT_TRANSPOSER_H
#define TALLOWMERE_EXPORT_TRANSPOSER_H

#include <cstdint>

#include "export/NoteDef.h"
#include "export/TMReader.h"

class CTMReaderCheckKeySig : public CTMReader {
 public:
  void OnReadClef(uint8_t shape, int8_t step, uint8_t octave) override;
  void OnReadKeySig(int8_t key) override;
  void OnReadTimeSig(const FileExporting::CTimeSig& sig, bool invisible) override;
  void OnReadChord(const CNiffDescriptionChord&) override { SetIsFinished(true); }
  void OnReadRest(const CNiffDescriptionRest&) override { SetIsFinished(true); }
  bool IgnoreBadTiming() const override { return true; }

  bool IsKeySigPresent();
  // Where a key signature would go; the first item when nothing was found.
  virtual const uint8_t* GetKeySigInsertionPoint() const;

 private:
  bool m_KeyFound = false;
  const uint8_t* m_InsertionPoint = nullptr;
};

class CTransposer : public CTMReader {
 public:
  explicit CTransposer(const CInterval& interval);

  void OnReadClef(uint8_t shape, int8_t step, uint8_t octave) override;
  void OnReadKeySig(int8_t key) override;
  void OnEndOfStaff() override {}
  void OnEndOfPage() override {}
  void OnReadChord(const CNiffDescriptionChord& chord) override;
  void ReadGuitarChordSymbolInfo(const uint8_t* item) override;
  void ReadGuitarChordGrid(const uint8_t* item) override;
  bool IgnoreBadTiming() const override { return true; }

  void TransposePart();

  // No key signature transposed yet, though the notes move.
  bool WasKeyAbsent() const;
  const CKeySig& GetSourceKey() const { return m_SourceKey; }
  const CKeySig& GetTransposedKey() const { return m_TransposedKey; }
  const CInterval& GetEffectiveInterval() const { return m_Effective; }
  int GetClefBaseLine() const { return m_ClefBaseLine; }
  // Where a key signature would go when the part has none; null when it has.
  const uint8_t* GetKeyInsertionPoint() const;

 private:
  // The live, writable address of an item of this walk's stream.
  uint8_t* Writable(const uint8_t* item) const;
  // After the item at `itemOffset` was rewritten with `newLength` bytes (it
  // had `oldLength`, and the stream may have moved), keeps the walk on it.
  void FollowMovedItem(int32_t itemOffset, int32_t firstOffset, int oldLength, int newLength);

  CKeySig m_SourceKey;
  CKeySig m_TransposedKey;
  CInterval m_Effective;
  CInterval m_Requested;
  int32_t m_ClefBaseLine = 0;
  int32_t m_KeyInsertionOffset = -1;
};

#endif
