/*
 * Runs short walks ahead of a score item to settle one matter each, such as the length of a beam
 * or the texts to write at a position. A query sets up its fields where needed and calls
 * ReadScore; the callbacks gather the answer while the walk runs and call SetIsFinished once it is
 * settled. Callbacks that forward to CTMReader do so before drawing their own conclusion, so the
 * base reader has handled the item first.
 */
#include "export/TMReaderReadAhead.h"

#include "document/ManuscriptStore.h"

void CTMReaderNextNote::OnReadNoteStem(const CNiffDescriptionChord& chord) {
  CTMReader::OnReadNoteStem(chord);
  m_Duration = chord.GetLogicalDuration();
  m_Voice = chord.GetVoiceID();
  SetIsFinished(true);
}

CBeatCounter CTMReaderNextNote::GetNextNoteLogicalDuration() {
  m_Duration = CBeatCounter();
  m_Voice = -1;
  ReadScore(0);
  return m_Duration;
}

int CTMReaderNextNote::GetNextNoteVoiceID() {
  GetNextNoteLogicalDuration();
  return m_Voice;
}

void CTMReaderNextBeam::OnReadNoteStem(const CNiffDescriptionChord& chord) {
  CTMReader::OnReadNoteStem(chord);
  if (chord.GetVoiceID() != m_Voice) return;
  // The first chord of the voice settles the answer either way: an unbeamed chord, or one that
  // starts a beam of its own, breaks the continuation.
  m_Continues = chord.IsBeamed() && !chord.IsStartOfBeam();
  SetIsFinished(true);
}

bool CTMReaderNextBeam::IsNextNoteContinuationOfBeam(int voice) {
  m_Continues = false;
  m_Voice = voice;
  ReadScore(1);
  return m_Continues;
}

void CTMReaderBeam::OnEndOfBar(TMBarlineType type) {
  CTMReader::OnEndOfBar(type);
  SetIsFinished(true);
}

void CTMReaderBeam::OnReadNoteStem(const CNiffDescriptionChord& chord) {
  CTMReader::OnReadNoteStem(chord);
  // A negative voice counts as voice 0 here and in GetBeamLength, so both sides of the comparison
  // agree.
  int voice = chord.GetVoiceID() < 0 ? 0 : chord.GetVoiceID();
  if (voice != m_Voice || chord.IsArrhythmicNote()) return;
  // The first chord may itself be the start of the beam; a later start belongs to the next beam.
  // Chords marked start, beamed, beamed, start give 3, and an unbeamed first chord gives 0.
  if (chord.IsBeamed() && (m_Count == 0 || !chord.IsStartOfBeam())) {
    // Stops at 255, since wrapping to 0 would make the next start of a beam look like the first
    // chord.
    if (m_Count < 255) ++m_Count;
  } else {
    SetIsFinished(true);
  }
}

uint8_t CTMReaderBeam::GetBeamLength(int voice) {
  m_Voice = voice < 0 ? 0 : voice;
  m_Count = 0;
  ReadScore(0);
  return m_Count;
}

void CTMReaderTie::Trigger(const CNiffEvent& event) {
  // Once the state has declined an event the walk is over, and later events must not alter its
  // answer.
  if (IsFinished()) return;
  if (!event.OnTrigger(m_TieState)) SetIsFinished(true);
}

void CTMReaderTie::PreReadNewBlock() {
  CTMReader::PreReadNewBlock();
  Trigger(CNiffEventPreReadNewBlock());
}

void CTMReaderTie::OnReadNotehead(const CNiffDescriptionChord& chord, int note) {
  CTMReader::OnReadNotehead(chord, note);
  int line = chord.GetNotehead(note).line;
  // On tablature ties go by string, so the string number stands in for the line there.
  int forTies = TabStave[m_Stave] ? chord.GetNotehead(note).string : line;
  Trigger(CNiffEventOnReadNotehead(chord.GetVoiceID(), line, forTies, chord.IsSmallNote(),
                                   chord.IsArrhythmicNote()));
}

void CTMReaderTie::OnReadNoteStem(const CNiffDescriptionChord& chord) {
  CTMReader::OnReadNoteStem(chord);
  // The first stem is the chord that holds the notehead asked about.
  if (!m_FirstStemSeen) m_FirstStemSeen = true;
  else Trigger(CNiffEventOnReadStem(chord));
}

void CTMReaderTie::OnReadRest(const CNiffDescriptionRest& rest) {
  CTMReader::OnReadRest(rest);
  Trigger(CNiffEventOnReadRest(rest.GetVoiceID(), rest.GetDuration()));
}

bool CTMReaderTie::CanNoteBeTied() {
  m_FirstStemSeen = false;
  ReadScore(0);
  return m_TieState.FoundMatchingNotehead();
}

void CTMReaderReadAhead::NotifySymbolManager(const CNiffEvent& event) {
  CTMReader::NotifySymbolManager(event);
  if (GetEventHandler()->IsFinished()) SetIsFinished(true);
}

void CTMReaderReadAhead::OnStartSymbol(CNiffSymbolState* state) {
  // Only the first symbol gets the handler; slurs or tuplets met later in the walk would otherwise
  // be measured too. The flag is not cleared again, so a reader measures one symbol.
  if (m_SymbolStarted || !state) return;
  state->RegisterEventHandler(GetEventHandler());
  m_SymbolStarted = true;
}

void CTMReaderSlur::StartSlur(const CNiffDescriptionSlur& slur) {
  OnStartSymbol(m_SymbolManager.StartSlur(slur));
}

void CTMReaderSlur::ReadSlur(const uint8_t* item) {
  CNiffDescriptionSlur slur;
  slur.ReadFromTMDoc(item, m_Stave, *this, true, false);
  OnReadSlur(slur);
}

CBeatCounter CTMReaderSlur::GetSlurDuration() {
  ReadScore(0);
  return m_Measure.GetSymbolLength();
}

void CTMReaderTuplet::StartTuplet(const CNiffDescriptionTuplet& tuplet) {
  OnStartSymbol(m_SymbolManager.StartTuplet(tuplet, nullptr));
}

uint8_t CTMReaderTuplet::GetTupletLength() {
  ReadScore(0);
  int n = m_Counter.GetNodeCount();
  // Clamped before the cast: 300 nodes would otherwise come back as 44.
  return static_cast<uint8_t>(n > 255 ? 255 : n);
}

void CTMReaderSpecificText::OnEndOfBar(TMBarlineType type) {
  CTMReader::OnEndOfBar(type);
  SetIsFinished(true);
}
void CTMReaderSpecificText::OnReadClef(uint8_t shape, int8_t step, uint8_t octave) {
  CTMReader::OnReadClef(shape, step, octave);
  SetIsFinished(true);
}
void CTMReaderSpecificText::OnReadKeySig(int8_t key) {
  CTMReader::OnReadKeySig(key);
  SetIsFinished(true);
}
void CTMReaderSpecificText::OnReadTimeSig(const FileExporting::CTimeSig& sig, bool invisible) {
  CTMReader::OnReadTimeSig(sig, invisible);
  SetIsFinished(true);
}
void CTMReaderSpecificText::OnReadNoteStem(const CNiffDescriptionChord& chord) {
  CTMReader::OnReadNoteStem(chord);
  SetIsFinished(true);
}
void CTMReaderSpecificText::OnReadRest(const CNiffDescriptionRest& rest) {
  CTMReader::OnReadRest(rest);
  SetIsFinished(true);
}

void CTMReaderRelativeText::OnReadText(const CNiffDescriptionText& text) {
  // The reader made the text (ReadText) and owns it until this returns.
  const_cast<CNiffDescriptionText&>(text).OnRead(m_Writer);
}

void CTMReaderRelativeText::WriteWordsSection(CXMLWriter* writer) {
  m_Writer = writer;
  ReadScore(1);
}
