// Read-ahead readers: each answers one question about what follows an item
// in its stave's stream. Built on the stack, given the live reader's state
// (InheritState), positioned on the item (SetFirstBlock), run, asked, and
// thrown away; the live reader is untouched. Their descriptions start no
// read-ahead readers of their own (AllowRecursion is false).
#ifndef TALLOWMERE_EXPORT_TMREADERREADAHEAD_H
#define TALLOWMERE_EXPORT_TMREADERREADAHEAD_H

#include "export/TMReader.h"

class CXMLWriter;

// The logical duration and voice of the first chord from the item on.
class CTMReaderNextNote : public CTMReader {
 public:
  void OnReadNoteStem(const CNiffDescriptionChord& chord) override;
  // 0/1 when no chord follows.
  CBeatCounter GetNextNoteLogicalDuration();
  // -1 when no chord follows.
  int GetNextNoteVoiceID();

 private:
  CBeatCounter m_Duration;
  int m_Voice = -1;
};

// Whether the next chord of a voice after the item continues a beam.
class CTMReaderNextBeam : public CTMReader {
 public:
  void OnReadNoteStem(const CNiffDescriptionChord& chord) override;
  bool IsNextNoteContinuationOfBeam(int voice);

 private:
  int m_Voice = 0;
  bool m_Continues = false;
};

// The number of chords of the beam that starts at the item.
class CTMReaderBeam : public CTMReader {
 public:
  void OnEndOfBar(TMBarlineType type) override;
  void OnReadNoteStem(const CNiffDescriptionChord& chord) override;
  void SetVoice(int voice) { m_Voice = voice; }
  uint8_t GetBeamLength(int voice);

 private:
  int m_Voice = 0;
  uint8_t m_Count = 0;
};

// Whether a notehead (line, or string on tablature) of the chord at the item
// is matched by the next chord of its voice.
class CTMReaderTie : public CTMReader {
 public:
  CTMReaderTie(int line, int voice) : m_TieState(0, nullptr, voice, line) {}
  void PreReadNewBlock() override;
  void OnReadNotehead(const CNiffDescriptionChord& chord, int note) override;
  void OnEndOfStaff() override { SetIsFinished(true); }
  void OnReadNoteStem(const CNiffDescriptionChord& chord) override;
  void OnReadRest(const CNiffDescriptionRest& rest) override;
  bool CanNoteBeTied();

 private:
  void Trigger(const CNiffEvent& event);
  CNiffSymbolStateTie m_TieState;
  bool m_FirstStemSeen = false;
};

// Measures a symbol it starts itself, through an event handler.
class CTMReaderReadAhead : public CTMReader {
 public:
  void NotifySymbolManager(const CNiffEvent& event) override;
  using CTMReader::NotifySymbolManager;
  virtual void OnStartSymbol(CNiffSymbolState* state);
  virtual CNiffSymbolEventHandler* GetEventHandler() = 0;

 protected:
  // The open symbols report to a handler of the derived reader: they go
  // before it does.
  void ReleaseSymbols() { m_SymbolManager.ResetSymbolList(); }

 private:
  bool m_SymbolStarted = false;
};

class CTMReaderSlur : public CTMReaderReadAhead {
 public:
  ~CTMReaderSlur() override { ReleaseSymbols(); }
  void OnReadSlur(const CNiffDescriptionSlur& slur) override { StartSlur(slur); }
  void StartSlur(const CNiffDescriptionSlur& slur) override;
  void ReadSlur(const uint8_t* item) override;
  CNiffSymbolEventHandler* GetEventHandler() override { return &m_Measure; }
  CBeatCounter GetSlurDuration();

 private:
  CNiffSymbolMeasure m_Measure;
};

class CTMReaderTuplet : public CTMReaderReadAhead {
 public:
  ~CTMReaderTuplet() override { ReleaseSymbols(); }
  void StartTuplet(const CNiffDescriptionTuplet& tuplet) override;
  CNiffSymbolEventHandler* GetEventHandler() override { return &m_Counter; }
  uint8_t GetTupletLength();

 private:
  CNiffNodeCounter m_Counter;
};

// Hands on only the texts between the item and the next musical event.
class CTMReaderSpecificText : public CTMReader {
 public:
  void OnEndOfBar(TMBarlineType type) override;
  void OnReadClef(uint8_t shape, int8_t step, uint8_t octave) override;
  void OnReadKeySig(int8_t key) override;
  void OnReadTimeSig(const FileExporting::CTimeSig& sig, bool invisible) override;
  void OnReadNoteStem(const CNiffDescriptionChord& chord) override;
  void OnReadRest(const CNiffDescriptionRest& rest) override;
};

// Writes the staff-relative texts at a position as MusicXML directions.
class CTMReaderRelativeText : public CTMReaderSpecificText {
 public:
  void OnReadText(const CNiffDescriptionText& text) override;
  void ReadGuitarChordGrid(const uint8_t*) override {}
  // `writer`: the XML writer of the MusicXML export.
  void WriteWordsSection(CXMLWriter* writer);

 private:
  CXMLWriter* m_Writer = nullptr;
};

#endif
