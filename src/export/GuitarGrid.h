// Guitar chord grids and tablature chords under transposition.
//
// Moving every fret of a chord diagram or tab chord by an interval can push
// frets below 0 or far up the neck and make stretches unplayable. CGuitarGrid
// holds one fingering and finds a playable fingering of the transposed chord:
//
//   1. move the frets; drop notes that leave the instrument (pitch < 0 or
//      above 48 semitones over the lowest open string; these are gone);
//   2. when the result is too far along, unplayable or harder than before,
//      try the chord shifted across the strings at the same pitches and keep
//      the most viable playable fingering;
//   3. choose a fret-board position and silence strings beyond the widest
//      stretch above it (their notes are kept as dropped notes);
//   4. fill strings left silent inside the chord with dropped notes where
//      they fit the position.
//
// Scores (lower is better): difficulty = 20 x fretted strings + 2 x sum of
// squared distances from the mean fret + 5 x mean fret; viability = 100 x
// gaps + 20 x dropped + difficulty + 60 x (dropped + 1) / (played + 1).
//
// String 0 is the lowest; open pitches 0, 5, 10, 15, 19, 24 (standard
// tuning; a 4-string tab stave uses the first four).
//
// Notes:
//  1. Broken input is a CNiffWriterError (NIFF_ASSERT), never a read outside
//     the arrays: a string outside 0-5, grids of unequal string counts, no
//     room for a dropped note, a negative fret where none may be, a diagram
//     that is not 6 strings or a tab chord neither 4 nor 6, and a final
//     fingering that cannot be played.
//  2. The item writers may grow or shrink a tab chord in its stream; the
//     item-level Transpose answers where the item is afterwards.
#ifndef TALLOWMERE_EXPORT_GUITARGRID_H
#define TALLOWMERE_EXPORT_GUITARGRID_H

#include <cstdint>
#include <memory>
#include <vector>

#include "export/NoteDef.h"

class CGuitarGrid {
 public:
  explicit CGuitarGrid(int strings = 6);
  CGuitarGrid(const CGuitarGrid& other) = default;
  CGuitarGrid& operator=(const CGuitarGrid& other);  // string counts must agree
  virtual ~CGuitarGrid() = default;

  virtual CGuitarGrid* Clone() const { return new CGuitarGrid(*this); }
  // Writes the grid to `item` with `offset` as the fret-board position;
  // answers the item's address afterwards.
  virtual uint8_t* WriteTo(uint8_t* item, int offset, int stave) const;
  virtual void ReadFretsFrom(const uint8_t* item);

  void Allocate(int strings);

  int GetStringCount() const { return m_Strings; }
  bool IsPlayed(int s) const { return m_Played.at(Index(s)); }
  bool IsFretted(int s) const { return IsPlayed(s) && m_Frets.at(Index(s)) != 0; }
  int GetFret(int s) const { return m_Frets.at(Index(s)); }
  bool IsTransposable() const { return m_Transposable; }
  int GetDroppedCount() const { return m_DroppedCount; }
  int GetDroppedNote(int k) const { return m_Dropped.at(static_cast<size_t>(k)); }
  static int GetOpenPitch(int string);
  int GetAbsPitch(int string) const { return GetOpenPitch(string) + GetFret(string); }
  // First and last played string; string count and -1 when none is played.
  void GetRanges(int* first, int* last) const;
  double GetMeanFret() const;
  double GetSumOfSquares(double mean) const;
  int GetFretCount() const;
  int GetPlayedCount() const;
  int GetGapCount() const;
  double GetDifficultyIndex() const;
  double GetViabilityIndex() const;
  bool IsTooFarAlong() const;
  bool IsImpossibleToPlay() const;
  int DetermineNewFretboardOffset() const;

  void SetFret(int string, int fret);  // the string becomes played
  void SetAbsPitch(int string, int pitch);
  void OffsetFretsBy(int semitones);
  void OffsetFrettedStringsBy(int frets);
  void SilenceString(int string);
  void EliminateInvalidNotes();
  void EliminateInvalidFrets(int offset);
  void ShiftAcrossStrings(int strings);
  void RemoveDeletedNote(int k);
  // The most viable playable fingering of the chord shifted across strings.
  std::unique_ptr<CGuitarGrid> SimplifyFingering() const;
  // This grid with its gaps filled from the dropped notes, the best found
  // (starting from `best`) as a new grid.
  std::unique_ptr<CGuitarGrid> FillGaps(CGuitarGrid& best, int offset) const;
  // Transposes by semitones; answers the fret-board offset chosen.
  int Transpose(int semitones);

  // A clone of `prototype` with the item's frets read.
  static std::unique_ptr<CGuitarGrid> ReadFrom(const uint8_t* item, const CGuitarGrid& prototype);
  static uint8_t* Transpose(uint8_t* item, int semitones, const CGuitarGrid& prototype, int stave);
  // A 6-string chord diagram by the interval's semitones.
  static uint8_t* Transpose(uint8_t* item, const CInterval& interval, int stave);

  void DebugDescribe(const char*) const {}

  // The widest stretch allowed above the chosen fret-board position.
  static constexpr int g_nMaxFretNumber = 5;

 protected:
  size_t Index(int s) const;
  void FillGapsInto(CGuitarGrid& best, int offset) const;

  int m_Strings = 6;
  std::vector<int> m_Frets;
  std::vector<bool> m_Played;
  std::vector<int> m_Dropped;
  int m_DroppedCount = 0;
  bool m_Transposable = true;
};

// A chord on a 4- or 6-string tablature stave (frets absolute).
class CGuitarTabStaffChord : public CGuitarGrid {
 public:
  explicit CGuitarTabStaffChord(int strings) : CGuitarGrid(strings) {}
  CGuitarGrid* Clone() const override { return new CGuitarTabStaffChord(*this); }
  uint8_t* WriteTo(uint8_t* item, int offset, int stave) const override;
  void ReadFretsFrom(const uint8_t* item) override;
  static uint8_t* Transpose(uint8_t* item, const CInterval& interval, int strings, int stave);
};

#endif
