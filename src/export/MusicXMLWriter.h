// The MusicXML writer and the unit conversions all MusicXML code shares.
//
// MusicXML positions are in tenths; the score's are document units.
// MXMLUnits (tenths per document unit) is set by the export driver at the
// start of each export from the score's stave height: 50 / StaveSize, five
// spaces of ten tenths over the stave's height.
#ifndef TALLOWMERE_EXPORT_MUSICXMLWRITER_H
#define TALLOWMERE_EXPORT_MUSICXMLWRITER_H

#include <cstdint>
#include <map>

#include "export/BeatCounter.h"
#include "export/NiffDescription.h"
#include "export/TimingInfo.h"
#include "export/XMLWriter.h"

// Room for the longest position text with its terminator.
constexpr int kMXMLPositionStringUnits = 50;

// A pitch as MusicXML spells it: step letter 'A'-'G' and octave 0-9.
struct NotePitchDescription {
  static constexpr char16_t minStep = u'A';
  static constexpr char16_t maxStep = u'G';
  static constexpr int minOctave = 0;
  static constexpr int maxOctave = 9;
  char16_t step = u'C';
  int octave = 4;
  bool operator<(const NotePitchDescription& o) const {
    return octave != o.octave ? octave < o.octave : step < o.step;
  }
};

// The alteration in force for one pitch. A locked pitch keeps its accidental
// past the barline until the note that receives its tie; pending reset marks
// a locked pitch whose bar has ended.
class PitchAlterationDescription {
 public:
  explicit PitchAlterationDescription(int alteration = 0) : m_Alteration(alteration) {}
  int alteration() const { return m_Alteration; }
  void setAlteration(int a) { m_Alteration = a; }
  bool isLocked() const { return m_Locked; }
  void setIsLocked(bool l) { m_Locked = l; }
  bool isPendingReset() const { return m_PendingReset; }
  void setIsPendingReset(bool p) { m_PendingReset = p; }

 private:
  int m_Alteration;
  bool m_Locked = false;
  bool m_PendingReset = false;
};

// Writes the elements of one part's measures: attributes, notes and rests
// with their notations, time-cursor moves, barlines, directions, lyrics and
// harmony. The export driver (SaveMusicXMLFile) walks the stream and calls
// it item by item; one writer serves every part, Reset between parts.
//
// The writer keeps its own MusicXML time cursor (where the next note element
// starts in the measure), so backup and forward always bring the cursor to
// the position the timing tracker gives, whatever was written before.
class CMusicXMLWriter {
 public:
  static constexpr int kVoices = 4;
  static constexpr int kTieCodes = 32;
  static constexpr int kSlurSlots = 10;

  CMusicXMLWriter();

  static void SetMXMLUnits(double units) { MXMLUnits = units; }
  static double GetUnits() { return MXMLUnits; }
  // relative-y="Y" relative-x="X" into `buffer` (kMXMLPositionStringUnits
  // units), with Y = y * MXMLUnits - 20 and X = x * MXMLUnits cut towards zero.
  static void CompilePositionString(char16_t* buffer, long x, long y);

  CXMLWriter& XML() { return m_XML; }
  CXMLWriter* GetXMLWriter() { return &m_XML; }

  // --- Part and measure structure -------------------------------------
  void Reset();
  void ResetAttributes();
  void ResetNewStaffAttributes();
  void SetMeasureAttributes(int divisions, int stave, int transposition);
  // The part's number, for its instrument ids ("P%d-I%d").
  void SetPart(int part) { m_Part = part; }
  int GetDivisions() const { return m_Divisions; }
  int GetStave() const { return m_Stave; }
  void StartNewMeasure(int number);
  void EndMeasure();
  void StartNewSystem();
  void StartAttributeSection();
  void EndAttributeSection();
  bool PassedAttributeSection() const { return m_AttributesPassed; }
  // `octaveChange`: octaves the clef sounds above (+) or below (-) its
  // plain form.
  void WriteClef(const char16_t* sign, int line, int octaveChange = 0);
  void WriteKeySignature(int fifths);
  void WriteTimeSignature(int beatCode, int beats, bool symbol);
  // Marks the measure as the first of a rest of `bars` measures: its
  // attributes end with the measure-style (each of the measures still holds
  // its own rest).
  void WriteMultipleRest(int bars);
  void WriteMeasureAttributes();
  void WriteTabStaffDetails(int lines);
  static int BeatTypeFromCode(int code, int beats);
  const char16_t* GetClefSign() const { return m_ClefSign; }
  int GetClefLine() const { return m_ClefLine; }

  // --- Time cursor ----------------------------------------------------------
  // Positions `timing` for a chord or rest of `voice` (-1: all voices) and
  // moves the cursor there; answers the position.
  CBeatCounter PreOutputStemOrRest(int voice, bool sameTime, CTMTimingInfo& timing);
  // The same on `timing` alone, writing nothing (the fit test's dry run).
  static CBeatCounter PositionTiming(CTMTimingInfo& timing, int voice, bool sameTime);
  // Moves the cursor back by `delta` (forward when negative).
  void BackTrack(const CBeatCounter& delta);
  CBeatCounter GetActualNoteDuration(const CBeatCounter& duration, int voice) const;

  // --- Notes --------------------------------------------------------------
  // Writes the chord at `item` (its fit in the bar already checked by the
  // caller, `timing` positioned for it, `actual` its sounding length).
  // Heads whose pitch MusicXML cannot hold are left out; when every head is,
  // a rest keeps the time. Answers false when a head was left out.
  bool WriteChord(const uint8_t* item, CTMTimingInfo& timing, const CBeatCounter& actual);
  void WriteRest(const uint8_t* item, CTMTimingInfo& timing, const CBeatCounter& written,
                 const CBeatCounter& actual, int valueCode, bool wholeBar);
  // One rest of the bar's length in `voice`, `timing` positioned for it: a
  // later measure of a multi-bar rest.
  void WriteWholeBarRest(CTMTimingInfo& timing, int voice);
  void WriteNoteDurationType(int valueCode);
  void WriteTimeModTag(int voice);
  int WriteTieTags(const uint8_t* item, int voice, int code, int line, bool grace, bool cue,
                   const CTMTimingInfo& timing);
  void WriteNotationSection(int voice, int duration1024, int string, int fret, uint32_t artic,
                            int tieFlags, bool firstHead, bool grace);
  void WriteArticulationSection(uint32_t artic);
  void WriteTechnicalSection(uint32_t artic, int string, int fret);
  void WriteSlurTags(int voice, int duration1024);
  void WriteTiedTags(int tieFlags);
  void WriteTupletTags(int voice, int duration1024);
  static const char16_t* GetArticulationString(int kind);
  static const char16_t* GetTechnicalString(int kind);

  void OnReadSlur(int voice, int length1024);
  void OnReadTuplet(int voice, int length1024, int span1024, const CNiffDescriptionTuplet& t);
  void SetNextChordIsTied(bool tied) { m_NextChordIsTied = tied; }

  // Pitch of position code `k` under the clef in force on a stave of
  // `lines` lines (tablature: as an F clef on line 4); false when MusicXML's
  // octaves 0-6 cannot hold it.
  bool GetPitch(int k, int lines, bool tab, NotePitchDescription& pitch) const;

  // --- Barlines -------------------------------------------------------------
  // Answers the type the next measure's left barline must show.
  int WriteBarlineSection(int type, bool right);
  void OnReadBarline();

  // --- Accidental table ---------------------------------------------------
  PitchAlterationDescription& GetNoteRef(const NotePitchDescription& pitch);
  bool LookupNote(const NotePitchDescription& pitch) const;
  bool IsPendingReset(const NotePitchDescription& pitch);
  bool IsAlterationLocked(const NotePitchDescription& pitch);
  int GetCurrentAlterationForNote(const NotePitchDescription& pitch);
  void SetCurrentAlterationForNote(const NotePitchDescription& pitch, int alteration);
  void LockPitchAlterationForNote(const NotePitchDescription& pitch, bool lock);
  void ResetPitchAlterationForNote(const NotePitchDescription& pitch);
  void SetAllPitchAlterationsForCurrentKeySig(bool exceptLocked);
  void ResetAllPitchAlterations() { SetAllPitchAlterationsForCurrentKeySig(false); }
  void ResetAllPitchAlterationsExceptTiedNotes() { SetAllPitchAlterationsForCurrentKeySig(true); }
  void InitAlterationTable();
  void SetKeySig(int fifths);

  // --- Directions, header, lyrics, harmony (MusicXMLDirections.cpp) ------
  void WriteHeaderSection();
  void WriteHairpinsAndWords(const uint8_t* item, const CTMTimingInfo& timing);
  void UpdateHairpins();
  void OnReadHairpin(const uint8_t* item, int direction);
  void WriteLyrics(const uint8_t* item, const CTMTimingInfo& timing);

  // Percussion: the part's used drum sounds (sound numbers, -1 unused).
  void SetDrumSounds(const int* soundNumbers, bool percussion);

 private:
  static double MXMLUnits;

  CXMLWriter m_XML;
  CXMLOptionalSection m_AttributesSection;
  CXMLOptionalSection m_NotationsSection;
  CXMLOptionalSection m_ArticulationsSection;
  CXMLOptionalSection m_TechnicalSection;

  // Per verse of the part: its last syllable was joined to the next.
  static constexpr int kVerseJoins = 256;
  bool m_VerseJoins[kVerseJoins] = {};
  bool m_NextChordIsTied = false;
  bool m_TieOpen[kVoices][kTieCodes] = {};
  // Kept per voice, so that a tuplet item followed by a note of another
  // voice does not start there with that voice's old ratio.
  bool m_TupletPending[kVoices] = {};
  bool m_TupletOpen[kVoices] = {};
  int m_TupletRemaining[kVoices] = {};
  int8_t m_TupletParts[kVoices] = {};
  CNiffDescriptionTuplet m_Tuplet[kVoices];
  bool m_SlurPending = false;
  struct SlurSlot {
    bool open = false;
    int remaining = 0;
    int voice = 0;
  } m_Slurs[kSlurSlots];

  bool m_HairpinPending = false;
  bool m_HairpinActive = false;
  CNiffDescriptionHairpin m_PendingHairpin;
  CNiffDescriptionHairpin m_CurrentHairpin;

  std::map<NotePitchDescription, PitchAlterationDescription> m_Alterations;
  int m_KeySig = 0;

  bool m_DivisionsWritten = false;
  bool m_StaffDetailsWritten = false;
  bool m_TranspositionWritten = false;
  bool m_KeyPending = false;
  bool m_TimePending = false;
  bool m_ClefPending = false;
  int m_MultipleRestPending = 0;
  bool m_RepeatKey = true;
  bool m_RepeatTime = true;
  bool m_RepeatClef = true;
  bool m_AttributesPassed = false;

  int m_Key = 0;
  const char16_t* m_ClefSign = nullptr;
  int m_TimeBeatCode = 5;
  int m_TimeBeats = 4;
  bool m_TimeSymbol = false;
  int m_ClefLine = 0;
  int m_ClefOctave = 0;
  int m_Divisions = 1;
  int m_Transposition = 0;
  int m_Stave = 1;
  int m_Part = 1;

  bool m_Percussion = false;
  int m_DrumSound[kTieCodes] = {};
  CBeatCounter m_Cursor;
};

// Tenths per document unit for a stave height of `staveSize` document units
// (the score's StaveSize); the default 0.1 for a height that is not positive.
double GetMXMLUnits(int32_t staveSize);
inline double ToMXMLUnits(double v) { return v * CMusicXMLWriter::GetUnits(); }

// The numerator of `duration` over the denominator 4 * divisions: its MusicXML
// duration. Throws CNiffWriterError (class 0) when the duration cannot be
// expressed in those divisions, since a rounded value would misplace the
// music that follows.
int GetRestDurationInMXMLUnits(const CBeatCounter& duration, int divisions);

// Note-type names: by duration code 0-8 ("128th" ... "breve") and by the
// denominator of a whole-note fraction (1 "whole" ... 128 "128th"); the empty
// text for anything else.
const char16_t* GetNoteTypeStringFromValue(int value);
const char16_t* GetNoteTypeStringFromDenominator(long denominator);

#endif
