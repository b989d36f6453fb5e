// CMusicXMLWriter: measures, attributes, notes and rests with their
// notations, ties, slurs, tuplets, beams, the per-bar accidental table and
// barlines.
//
// Notes:
//  1. Pitch: a head's position code K (0-31, 12 the bottom line of five)
//     counts lines and spaces upwards; the clef's line carries G4 (G), F3 (F)
//     or C4 (C). A pitch outside octaves 0-6, the range of the accidental
//     table, cannot be written: the head is left out (GetPitch answers
//     false) and the caller reports the bar, so one misread ledger note does
//     not stop the export.
//  2. Accidentals last to the end of their bar; a pitch whose note is tied
//     over the barline keeps its alteration until the note that receives the
//     tie, then falls back to the key.
//  3. Every grace note gets a grace element, small or not: without it the
//     note would have neither grace nor duration, which MusicXML rejects.
//     Cue notes write no tie elements (MusicXML 1.0 allows none on them);
//     their tied notations are kept.
#include "export/MusicXMLWriter.h"

#include <cstdio>

#include "document/ItemStream.h"
#include "document/ManuscriptStore.h"
#include "document/NiffWriterError.h"
#include "document/TMDocInterface.h"
#include "export/MusicXMLStrings.h"
#include "export/TMDocInterfaceExport.h"
#include "export/TMReader.h"
#include "export/TMReaderReadAhead.h"

namespace {

// Diatonic index: octave * 7 + step, C = 0 ... B = 6.
constexpr int kC2 = 2 * 7 + 0;
constexpr int kG2 = 2 * 7 + 4;
constexpr int kLastIndex = NotePitchDescription::maxOctave * 7 + 6;  // B9

// Indexed by diatonic index modulo 7, so the letters must stay in scale order from C and not in
// alphabetical order.
const char16_t kSteps[] = u"CDEFGAB";

// Length in 1/1024 of a whole note, the unit the slur and tuplet countdowns use: 1/4 gives 256. A
// zero denominator gives 0 rather than a division by zero, and fractions are truncated.
int Duration1024(const CBeatCounter& d) {
  if (d.GetDenominator() == 0) return 0;
  return static_cast<int>(d.GetNumerator() * 1024 / d.GetDenominator());
}

// The sounding accidental of a head's NIFF shapes: -2 .. +2, or 99 for none.
int AlterationOfShapes(const uint8_t shapes[2]) {
  // With two shapes the second one decides, so natural-sharp (3, 4) sounds as +1. Shape 3, the
  // natural, maps to 0; that is why "no accidental" needs a value of its own, 99, outside the
  // range of alterations.
  int s = shapes[1] ? shapes[1] : shapes[0];
  return s >= 1 && s <= 5 ? s - 3 : 99;
}

const char16_t* AccidentalText(const uint8_t shapes[2]) {
  // The two-shape signs must be tested before the switch, which looks at one shape only and would
  // turn natural-sharp into a plain sharp.
  if (shapes[0] == 3 && shapes[1] == 4) return u"natural-sharp";
  if (shapes[0] == 3 && shapes[1] == 2) return u"natural-flat";
  switch (shapes[1] ? shapes[1] : shapes[0]) {
    case 1: return MXMLSTR_DOUBLEFLAT;
    case 2: return MXMLSTR_FLAT;
    case 3: return MXMLSTR_NATURAL;
    case 4: return MXMLSTR_SHARP;
    case 5: return MXMLSTR_DOUBLESHARP;
    default: return nullptr;
  }
}

// The tie look-ahead of the item decoder stops at the end of the system;
// a tie over a line or page break is written like any other, so this one
// walks on to the note the tie ends on.
class CTieLookAhead : public CTMReaderTie {
 public:
  using CTMReaderTie::CTMReaderTie;
  void OnEndOfStaff() override {}
  void OnEndOfPage() override {}
};

// Runs the look-ahead on a reader of its own that takes over the state of `reader`, then starts it
// at `item`. `line` counts from the bottom line as 0; on tablature the caller passes the string
// index instead.
bool CanNoteBeTied(const uint8_t* item, int slot, int line, int voice, const CTMReader& reader) {
  CTieLookAhead tie(line, voice);
  tie.InheritState(reader);
  tie.SetFirstBlock(item, slot);
  return tie.CanNoteBeTied();
}

}  // namespace

// Puts `timing` where a chord or rest of `voice` starts and answers that
// position (relative to the bar).
CBeatCounter CMusicXMLWriter::PositionTiming(CTMTimingInfo& timing, int voice, bool sameTime) {
  // A simultaneous item reuses the start of the last time slice. If that slice lies before zero
  // there is nothing to share, and the item is placed like any other.
  if (sameTime && timing.GetLastTimeSlice() >= CBeatCounter()) {
    timing.AlignVoiceWithLastTimeSlice(voice);
    return timing.GetLastTimeSlice();
  }
  CBeatCounter position;
  // A negative voice stands for no voice in particular: the timing is advanced with -1 and the
  // position is then read from voice 0.
  if (voice < 0) {
    timing.AdvancePosition(-1, true);
    position = timing.GetPosRelative(0);
  } else {
    timing.AdvancePosition(voice, false);
    position = timing.GetPosRelative(voice);
  }
  // A slice is reported only when the position differs from the last one, so a second voice
  // starting at the same moment does not report it again.
  if (position != timing.GetLastTimeSlice()) timing.OnOutputTimeSlice(position);
  return position;
}

// Gives the optional sections their element names; the state that changes while writing is set by
// Reset, which also prepares the object for another run.
CMusicXMLWriter::CMusicXMLWriter()
    : m_AttributesSection(MXMLSTR_ATTRIBUTES),
      m_NotationsSection(MXMLSTR_NOTATIONS),
      m_ArticulationsSection(MXMLSTR_ARTICULATIONS),
      m_TechnicalSection(MXMLSTR_TECHNICAL) {
  Reset();
}

// --- Part and measure structure ---------------------------------------------

void CMusicXMLWriter::Reset() {
  m_NextChordIsTied = false;
  for (auto& voice : m_TieOpen)
    for (bool& open : voice) open = false;
  for (int v = 0; v < kVoices; ++v) {
    m_TupletPending[v] = m_TupletOpen[v] = false;
    m_TupletRemaining[v] = 0;
    m_TupletParts[v] = 0;
    m_Tuplet[v] = CNiffDescriptionTuplet();
  }
  m_SlurPending = false;
  for (bool& joined : m_VerseJoins) joined = false;
  for (SlurSlot& s : m_Slurs) s = SlurSlot();
  m_HairpinPending = m_HairpinActive = false;
  // The table comes before the key: InitAlterationTable fills it with alteration 0 throughout, so
  // in the other order it would wipe out what SetKeySig had entered.
  InitAlterationTable();
  SetKeySig(0);
  CNiffDescriptionTextTempo::ResetTempo();
  ResetAttributes();
  m_Key = 0;
  m_ClefSign = nullptr;
  m_ClefLine = 0;
  m_ClefOctave = 0;
  // Beat code 5 is a quarter, see BeatTypeFromCode, so the starting time signature is 4/4 without
  // a symbol.
  m_TimeBeatCode = 5;
  m_TimeBeats = 4;
  m_TimeSymbol = false;
  m_Percussion = false;
  for (int& s : m_DrumSound) s = -1;
  m_Cursor = CBeatCounter();
}

// Makes the next attributes section a first one again: divisions, staff details and transposition
// are each written once and then held back by their flags until this is called.
void CMusicXMLWriter::ResetAttributes() {
  m_DivisionsWritten = m_StaffDetailsWritten = m_TranspositionWritten = false;
  m_KeyPending = m_TimePending = m_ClefPending = false;
  m_MultipleRestPending = 0;
  m_AttributesPassed = false;
  ResetNewStaffAttributes();
}

// The repeat flags let the next clef, key and time signature through even when they equal the
// current ones, as at the start of a system. Each flag is cleared by the Write method it belongs
// to.
void CMusicXMLWriter::ResetNewStaffAttributes() { m_RepeatKey = m_RepeatTime = m_RepeatClef = true; }

// Stores the values without writing them. Divisions below 1 become 1, since all durations are
// expressed in this unit. WriteMeasureAttributes writes the divisions once only, so the value has
// to stay the same until ResetAttributes.
void CMusicXMLWriter::SetMeasureAttributes(int divisions, int stave, int transposition) {
  m_Divisions = divisions > 0 ? divisions : 1;
  m_Stave = stave;
  m_Transposition = transposition;
}

// `soundNumbers` is indexed by head position code and must hold kTieCodes entries; null clears the
// table. WriteChord writes an instrument element only for entries above 0, so -1 means no sound.
void CMusicXMLWriter::SetDrumSounds(const int* soundNumbers, bool percussion) {
  m_Percussion = percussion;
  for (int i = 0; i < kTieCodes; ++i) m_DrumSound[i] = soundNumbers ? soundNumbers[i] : -1;
}

// Measure 0 gets the implicit attribute, which tells readers not to count or show its number. The
// cursor restarts at zero because positions are relative to the bar.
void CMusicXMLWriter::StartNewMeasure(int number) {
  m_XML.StartXMLSectionWithParam(MXMLSTR_MEASURENUMBER, number, nullptr,
                                 number == 0 ? MXMLSTR_IMPLICIT : nullptr);
  m_Cursor = CBeatCounter();
}

void CMusicXMLWriter::EndMeasure() { m_XML.EndXMLSection(MXMLSTR_MEASURE); }

void CMusicXMLWriter::StartNewSystem() {
  m_XML.StartXMLTag(MXMLSTR_PRINTNEWSYSTEM, MXMLSTR_NEWLINE);
  ResetNewStaffAttributes();
}

void CMusicXMLWriter::StartAttributeSection() {
  m_XML.StartOptionalSection(&m_AttributesSection);
  m_XML.OnWriteInOptionalSection();
}

// Does nothing unless the attributes section is the current one, so it may be called when no
// attribute was changed. The Write methods only mark values as pending; this is where they reach
// the file, together and in a fixed order.
void CMusicXMLWriter::EndAttributeSection() {
  if (m_XML.GetCurrentOptionalSection() != &m_AttributesSection) return;
  WriteMeasureAttributes();
  m_XML.EndOptionalSection();
  m_AttributesPassed = true;
}

// Signs are compared by address, here and in GetPitch, so `sign` must be one of the MXMLSTR_SIGN
// constants and not a copy of its text. The new clef counts for GetPitch at once, before its
// element is written.
void CMusicXMLWriter::WriteClef(const char16_t* sign, int line, int octaveChange) {
  if (m_ClefSign == sign && m_ClefLine == line && m_ClefOctave == octaveChange && !m_RepeatClef)
    return;
  StartAttributeSection();
  m_ClefSign = sign;
  m_ClefLine = line;
  m_ClefOctave = octaveChange;
  m_ClefPending = true;
  m_RepeatClef = false;
}

// Sets only the key that is printed. The alterations of unmarked notes follow m_KeySig, which
// SetKeySig changes.
void CMusicXMLWriter::WriteKeySignature(int fifths) {
  if (m_Key == fifths && !m_RepeatKey) return;
  StartAttributeSection();
  m_Key = fifths;
  m_KeyPending = true;
  m_RepeatKey = false;
}

void CMusicXMLWriter::WriteTimeSignature(int beatCode, int beats, bool symbol) {
  if (m_TimeBeatCode == beatCode && m_TimeBeats == beats && m_TimeSymbol == symbol && !m_RepeatTime)
    return;
  StartAttributeSection();
  m_TimeBeatCode = beatCode;
  m_TimeBeats = beats;
  m_TimeSymbol = symbol;
  m_TimePending = true;
  m_RepeatTime = false;
}

// Zero bars still opens the attributes section, but no measure-style element is written for it.
void CMusicXMLWriter::WriteMultipleRest(int bars) {
  StartAttributeSection();
  m_MultipleRestPending = bars;
}

// Codes 0 to 7 run from the 128th to the whole note: 5 gives 1 << 2 = 4 and 7 gives 1. For a code
// outside them the beat type is taken from the number of beats, 2 for two and 4 for four,
// otherwise 0.
int CMusicXMLWriter::BeatTypeFromCode(int code, int beats) {
  if (code >= 0 && code <= 7) return 1 << (7 - code);
  return beats == 2 ? 2 : beats == 4 ? 4 : 0;
}

// The order of the blocks is the one MusicXML prescribes inside attributes: divisions, key, time,
// clef, staff-details, transpose, measure-style. A new element has to go in at its own place, and
// each block clears or sets its flag so that it is not repeated.
void CMusicXMLWriter::WriteMeasureAttributes() {
  bool first = !m_DivisionsWritten;
  if (first) {
    m_XML.WriteXMLTagInt(MXMLSTR_DIVISIONS, m_Divisions);
    m_DivisionsWritten = true;
    // A part whose music starts without a clef or time signature gets the
    // ones its notes are read with, so that it opens like any other part.
    if (!m_TimePending) m_TimePending = true;
    if (!m_ClefSign) {
      bool tab = m_Stave >= 0 && m_Stave < kPageSlots && TabStave[m_Stave];
      if (tab) {
        m_ClefSign = MXMLSTR_SIGN_TAB;
        m_ClefLine = 5;
      } else if (m_Percussion) {
        m_ClefSign = MXMLSTR_SIGN_PERCUSSION;
        m_ClefLine = 0;
      } else {
        m_ClefSign = MXMLSTR_SIGN_G;
        m_ClefLine = 2;
      }
      m_ClefPending = true;
    }
  }
  if (m_KeyPending) {
    m_XML.StartXMLSection(MXMLSTR_KEY);
    m_XML.WriteXMLTagInt(MXMLSTR_FIFTHS, m_Key);
    m_XML.EndXMLSection(MXMLSTR_KEY);
    m_KeyPending = false;
  }
  if (m_TimePending) {
    // A symbol is used only where it fits the numbers: common for 4 beats of code 5 (4/4), cut for
    // 2 beats of code 6 (2/2). Any other combination falls back to plain figures. All three
    // openings are closed by the same time tag.
    if (m_TimeSymbol && m_TimeBeats == 4 && m_TimeBeatCode == 5)
      m_XML.StartXMLSection(MXMLSTR_TIMESYMBOLCOMMON);
    else if (m_TimeSymbol && m_TimeBeats == 2 && m_TimeBeatCode == 6)
      m_XML.StartXMLSection(MXMLSTR_TIMESYMBOLCUT);
    else
      m_XML.StartXMLSection(MXMLSTR_TIME);
    m_XML.WriteXMLTagInt(MXMLSTR_BEATS, m_TimeBeats);
    m_XML.WriteXMLTagInt(MXMLSTR_BEATTYPE, BeatTypeFromCode(m_TimeBeatCode, m_TimeBeats));
    m_XML.EndXMLSection(MXMLSTR_TIME);
    m_TimePending = false;
  }
  if (m_ClefPending && m_ClefSign) {
    m_XML.StartXMLSection(MXMLSTR_CLEF);
    m_XML.WriteXMLTagString(MXMLSTR_SIGN, m_ClefSign);
    if (m_ClefLine != 0) m_XML.WriteXMLTagInt(MXMLSTR_LINE, m_ClefLine);
    if (m_ClefOctave != 0) m_XML.WriteXMLTagInt(MXMLSTR_CLEFOCTAVECHANGE, m_ClefOctave);
    m_XML.EndXMLSection(MXMLSTR_CLEF);
  }
  m_ClefPending = false;
  // An ordinary stave, five lines at full size, writes nothing but still counts as done. A stave
  // number out of range leaves the flag unset, so the block is tried again in the next section.
  if (!m_StaffDetailsWritten && m_Stave >= 0 && m_Stave < kPageSlots) {
    int lines = StaveNumLines[m_Stave];
    bool small = SmallStave[m_Stave] != 0;
    if (lines != 5 || small) {
      m_XML.StartXMLSection(MXMLSTR_STAFFDETAILS);
      if (small) m_XML.WriteXMLTagString(MXMLSTR_STAFFTYPE, MXMLSTR_EDITORIAL);
      if (lines != 5) {
        m_XML.WriteXMLTagInt(MXMLSTR_STAFFLINES, lines);
        if (TabStave[m_Stave]) WriteTabStaffDetails(lines);
      }
      m_XML.EndXMLSection(MXMLSTR_STAFFDETAILS);
    }
    m_StaffDetailsWritten = true;
  }
  if (!m_TranspositionWritten) {
    if (m_Transposition != 0) {
      m_XML.StartXMLSection(MXMLSTR_TRANSPOSE);
      m_XML.WriteXMLTagInt(MXMLSTR_CHROMATIC, m_Transposition);
      m_XML.EndXMLSection(MXMLSTR_TRANSPOSE);
    }
    m_TranspositionWritten = true;
  }
  // The last of the attributes.
  if (m_MultipleRestPending > 0) {
    m_XML.StartXMLSection(MXMLSTR_MEASURESTYLE);
    m_XML.WriteXMLTagInt(MXMLSTR_MULTIPLEREST, m_MultipleRestPending);
    m_XML.EndXMLSection(MXMLSTR_MEASURESTYLE);
  }
  m_MultipleRestPending = 0;
}

void CMusicXMLWriter::WriteTabStaffDetails(int lines) {
  static const char16_t kGuitarSteps[] = u"EADGBE";
  static const int kGuitarOctaves[] = {2, 2, 3, 3, 3, 4};
  static const char16_t kBassSteps[] = u"EADG";
  static const int kBassOctaves[] = {1, 1, 2, 2};
  bool guitar = lines == 6;
  int n = guitar ? 6 : (lines < 4 ? lines : 4);
  for (int i = 1; i <= n; ++i) {
    m_XML.StartXMLSectionWithParam(MXMLSTR_STAFFTUNINGLINE, i, nullptr, nullptr);
    m_XML.WriteXMLTagChar(MXMLSTR_TUNINGSTEP, guitar ? kGuitarSteps[i - 1] : kBassSteps[i - 1]);
    m_XML.WriteXMLTagInt(MXMLSTR_TUNINGOCTAVE, guitar ? kGuitarOctaves[i - 1] : kBassOctaves[i - 1]);
    m_XML.EndXMLSection(MXMLSTR_STAFFTUNING);
  }
}

// --- Time cursor ---------------------------------------------------------------

CBeatCounter CMusicXMLWriter::PreOutputStemOrRest(int voice, bool sameTime,
                                                  CTMTimingInfo& timing) {
  // Brings timing and output to the start of the next item. WriteChord and WriteRest write no
  // backup or forward of their own and only add their length to m_Cursor, so this has to run
  // before them.
  CBeatCounter target = PositionTiming(timing, voice, sameTime);
  BackTrack(m_Cursor - target);
  return target;
}

// `delta` is the cursor minus the target. With the cursor at 1/2 and a second voice starting at 0,
// delta is 1/2, a backup of that length is written and the cursor becomes 0. A negative delta
// gives a forward of the opposite length, so the duration written is positive either way.
void CMusicXMLWriter::BackTrack(const CBeatCounter& delta) {
  if (delta == CBeatCounter()) return;
  bool back = delta > CBeatCounter();
  CBeatCounter length = back ? delta : CBeatCounter() - delta;
  const char16_t* name = back ? MXMLSTR_BACKUP : MXMLSTR_FORWARD;
  m_XML.StartXMLSection(name);
  m_XML.WriteXMLTagInt(MXMLSTR_DURATION, GetRestDurationInMXMLUnits(length, m_Divisions));
  m_XML.EndXMLSection(name);
  m_Cursor = m_Cursor - delta;
}

CBeatCounter CMusicXMLWriter::GetActualNoteDuration(const CBeatCounter& duration,
                                                    int voice) const {
  // An unknown voice has no tuplet, and its duration is returned unchanged.
  if (voice < 0 || voice >= kVoices) return duration;
  // A pending tuplet counts like an open one: its start tag is written inside the notations of its
  // first note, after that note's duration is needed. With a ratio of 2/3 a written 1/8 becomes
  // 1/12.
  if (!m_TupletPending[voice] && !m_TupletOpen[voice]) return duration;
  return duration * m_Tuplet[voice].GetTransformationRatio();
}

// --- Pitch ---------------------------------------------------------------------

bool CMusicXMLWriter::GetPitch(int k, int lines, bool tab, NotePitchDescription& pitch) const {
  const char16_t* sign = tab ? MXMLSTR_SIGN_F : m_ClefSign;
  int line = tab ? 4 : m_ClefLine;
  int index;
  if (sign == MXMLSTR_SIGN_F) {
    index = kC2 + k - 2 * line;
  } else if (sign == MXMLSTR_SIGN_C) {
    index = kG2 + k - 2 * line;
  } else {
    int base = line != 0 ? -2 * line : -4;
    int s = lines == 1 ? 4 : lines == 2 ? 1 : lines == 3 ? -2 : 0;
    int p = (lines == 2 || lines == 3) ? (base + k - s - 8) / 2 + 12 : base + k - s + 4;
    index = kG2 + p;
  }
  // An octave clef moves the sounding pitch, which MusicXML writes.
  if (!tab) index += 7 * m_ClefOctave;
  // Must come before the division and modulo: a negative index would give a negative remainder and
  // read in front of kSteps. `pitch` is left untouched when the answer is false.
  if (index < 0 || index > kLastIndex) return false;
  pitch.octave = index / 7;
  pitch.step = kSteps[index % 7];
  return true;
}

// --- Notes and rests -----------------------------------------------------------

void CMusicXMLWriter::WriteNoteDurationType(int valueCode) {
  // A value code outside 0 to 8 writes no type element; the note then has its duration alone.
  if (valueCode < 0 || valueCode > 8) return;
  m_XML.WriteXMLTagString(MXMLSTR_TYPE, GetNoteTypeStringFromValue(valueCode));
}

void CMusicXMLWriter::WriteTimeModTag(int voice) {
  if (voice < 0 || voice >= kVoices) return;
  if (!m_TupletPending[voice] && !m_TupletOpen[voice]) return;
  const CNiffDescriptionTuplet& t = m_Tuplet[voice];
  FileExporting::CTimeSig ab = t.GetRatioAB();
  CBeatCounter cd = t.GetRatioCD();
  // Both sides of the ratio are to be counted in one note value, the smaller of the two. For 3/8
  // against 1/4, m is 8, 1/4 becomes 2/8, and the tags say 3 actual and 2 normal notes. The cap 4
  // * m_Divisions is the number of units in a whole note, the finest value the divisions can
  // express.
  long m = cd.GetDenominator() > ab.GetDenominator() ? cd.GetDenominator() : ab.GetDenominator();
  if (m > 4L * m_Divisions) m = 4L * m_Divisions;
  cd.ChangeDenominator(m);
  m_XML.StartXMLSection(MXMLSTR_TIMEMODIFICATION);
  m_XML.WriteXMLTagInt(MXMLSTR_ACTUALNOTES, static_cast<int>(ab.GetNumerator()));
  m_XML.WriteXMLTagInt(MXMLSTR_NORMALNOTES, static_cast<int>(cd.GetNumerator()));
  const char16_t* type = GetNoteTypeStringFromDenominator(m);
  // A denominator without a note name gives an empty string, and normal-type is then left out.
  if (*type) m_XML.WriteXMLTagString(MXMLSTR_NORMALTYPE, type);
  m_XML.EndXMLSection(MXMLSTR_TIMEMODIFICATION);
}

// Returns what WriteTiedTags needs: bit 2 when a tie ends on this head, bit 1 when one starts, 3
// for a note in the middle of a chain. Open ties are kept per voice and `code`, the position code
// or, on tablature, the string index, so a tie is closed by the next head there with the same
// code.
int CMusicXMLWriter::WriteTieTags(const uint8_t* item, int voice, int code, int line, bool grace,
                                  bool cue, const CTMTimingInfo& timing) {
  NIFF_ASSERT(voice >= 0 && voice < kVoices && code >= 0 && code < kTieCodes,
              NiffConsistencyError(), "tie voice or code");
  int result = 0;
  // The stop is handled before the start. It frees the entry, which the start below requires to be
  // closed, so one note can end a tie and begin the next.
  if (m_TieOpen[voice][code]) {
    if (!cue) m_XML.StartXMLTag(MXMLSTR_TIETYPESTOP, MXMLSTR_NEWLINE);
    m_TieOpen[voice][code] = false;
    result |= 2;
  }
  // m_NextChordIsTied speaks for the whole chord. The look-ahead decides for each head, so a head
  // with no partner gets no tie start. It works on a reader of its own set up from `timing`.
  if (m_NextChordIsTied && !grace) {
    CTMReader reader;
    reader.InheritTimingInfo(timing, false, true, true, m_Stave);
    // A tie still open here lost its end note (dropped from an overfull
    // bar); it stays open rather than starting twice.
    if (!m_TieOpen[voice][code] &&
        CanNoteBeTied(item, m_Stave, line, voice, reader)) {
      if (!cue) m_XML.StartXMLTag(MXMLSTR_TIETYPESTART, MXMLSTR_NEWLINE);
      m_TieOpen[voice][code] = true;
      result |= 1;
    }
  }
  return result;
}

const char16_t* CMusicXMLWriter::GetArticulationString(int kind) {
  switch (kind) {
    case 1: return MXMLSTR_STRONGACCENT;
    case 2: return MXMLSTR_ACCENT;
    case 3: return MXMLSTR_TENUTO;
    case 4: return MXMLSTR_STACCATO;
    case 12: return MXMLSTR_STACCATISSIMO;
    default: return nullptr;
  }
}

const char16_t* CMusicXMLWriter::GetTechnicalString(int kind) {
  switch (kind) {
    case 5: return MXMLSTR_DOWNBOW;
    case 6: return MXMLSTR_UPBOW;
    default: return nullptr;
  }
}

// Bit b of `artic` stands for kind b + 1: 0x8 is kind 4, staccato. Kinds without an articulation
// name are skipped; kinds 5 and 6, the bowings, are picked up from the same bits by
// WriteTechnicalSection.
void CMusicXMLWriter::WriteArticulationSection(uint32_t artic) {
  m_XML.StartOptionalSection(&m_ArticulationsSection);
  for (int bit = 0; bit < 12; ++bit) {
    if (!(artic & (1u << bit))) continue;
    const char16_t* name = GetArticulationString(bit + 1);
    if (!name) continue;
    m_XML.OnWriteInOptionalSection();
    m_XML.StartXMLTag(name, MXMLSTR_NEWLINE);
  }
  m_XML.EndOptionalSection();
}

void CMusicXMLWriter::WriteTechnicalSection(uint32_t artic, int string, int fret) {
  m_XML.StartOptionalSection(&m_TechnicalSection);
  for (int bit = 0; bit < 12; ++bit) {
    if (!(artic & (1u << bit))) continue;
    const char16_t* name = GetTechnicalString(bit + 1);
    if (!name) continue;
    m_XML.OnWriteInOptionalSection();
    m_XML.StartXMLTag(name, MXMLSTR_NEWLINE);
  }
  bool tab = m_Stave >= 0 && m_Stave < kPageSlots && TabStave[m_Stave];
  // Bit 0x80 in `string` means no string; callers pass 255 for rests and normal staves.
  if (tab && !(string & 0x80)) {
    m_XML.OnWriteInOptionalSection();
    m_XML.WriteXMLTagInt(MXMLSTR_STRING, StaveNumLines[m_Stave] - string + 1);
    m_XML.WriteXMLTagInt(MXMLSTR_FRET, fret);
  }
  m_XML.EndOptionalSection();
}

// Slur and tuplet tags are handled on the first head only, because each call takes the chord's
// length off their countdowns and further heads would end them too early. Grace notes have no
// length to count and skip these tags and the tied ones.
void CMusicXMLWriter::WriteNotationSection(int voice, int duration1024, int string, int fret,
                                           uint32_t artic, int tieFlags, bool firstHead,
                                           bool grace) {
  m_XML.StartOptionalSection(&m_NotationsSection);
  WriteArticulationSection(artic);
  WriteTechnicalSection(artic, string, fret);
  if (!grace) {
    if (firstHead) WriteSlurTags(voice, duration1024);
    WriteTiedTags(tieFlags);
    if (firstHead) WriteTupletTags(voice, duration1024);
  }
  m_XML.EndOptionalSection();
}

// The slot index plus one is the slur number, which pairs start and stop. The note that opens a
// slur is counted too: a length of 512 over two quarters goes to 256 on the first, which starts
// it, and to 0 on the second, which stops it. Lengths are written ones, not shortened by a tuplet.
void CMusicXMLWriter::WriteSlurTags(int voice, int duration1024) {
  for (int i = 0; i < kSlurSlots; ++i) {
    SlurSlot& s = m_Slurs[i];
    if (s.voice != voice) continue;
    if (!s.open && m_SlurPending) {
      m_XML.OnWriteInOptionalSection();
      m_XML.StartXMLTagWithParam(MXMLSTR_SLURTYPESTART, i + 1, nullptr, u"/", MXMLSTR_NEWLINE);
      s.open = true;
      m_SlurPending = false;
    }
    if (!s.open) continue;
    s.remaining -= duration1024;
    if (s.remaining <= 0) {
      m_XML.OnWriteInOptionalSection();
      m_XML.StartXMLTagWithParam(MXMLSTR_SLURTYPESTOP, i + 1, nullptr, u"/", MXMLSTR_NEWLINE);
      s.open = false;
      m_SlurPending = false;
    }
  }
}

void CMusicXMLWriter::WriteTiedTags(int tieFlags) {
  if (tieFlags & 2) {
    m_XML.OnWriteInOptionalSection();
    m_XML.StartXMLTag(MXMLSTR_TIEDTYPESTOP, MXMLSTR_NEWLINE);
  }
  if (tieFlags & 1) {
    m_XML.OnWriteInOptionalSection();
    m_XML.StartXMLTag(MXMLSTR_TIEDTYPESTART, MXMLSTR_NEWLINE);
  }
}

// A tuplet ends when its span is used up or its last part is reached, whichever comes first. Three
// eighths with a span of 384 and 3 parts leave 256, 128 and 0. A quarter and an eighth use up the
// same span in two notes, before the parts have run out. The voice plus one serves as the tuplet
// number.
void CMusicXMLWriter::WriteTupletTags(int voice, int duration1024) {
  if (voice < 0 || voice >= kVoices) return;
  if (m_TupletPending[voice]) {
    m_XML.OnWriteInOptionalSection();
    m_XML.StartXMLTagWithParam(MXMLSTR_TUPLETTYPESTART, voice + 1, nullptr, u"/",
                               MXMLSTR_NEWLINE);
    m_TupletPending[voice] = false;
    m_TupletOpen[voice] = true;
  }
  if (!m_TupletOpen[voice]) return;
  m_TupletRemaining[voice] -= duration1024;
  bool lastPart = m_TupletParts[voice] == 1;
  --m_TupletParts[voice];
  if (m_TupletRemaining[voice] < 1 || lastPart) {
    m_XML.OnWriteInOptionalSection();
    m_XML.StartXMLTagWithParam(MXMLSTR_TUPLETTYPESTOP, voice + 1, nullptr, u"/",
                               MXMLSTR_NEWLINE);
    m_TupletOpen[voice] = false;
  }
}

// Takes the first slot that is not open and fills in its voice and length; the slot counts as open
// only once WriteSlurTags has written the start. If all slots are open the slur is dropped.
void CMusicXMLWriter::OnReadSlur(int voice, int length1024) {
  for (SlurSlot& s : m_Slurs) {
    if (s.open) continue;
    s.voice = voice;
    s.remaining = length1024;
    m_SlurPending = true;
    return;
  }
}

// One tuplet per voice: while one is open another is ignored, as is one of zero length or span.
// The tuplet stays pending until WriteTupletTags reaches its first note, but already affects
// durations and time-modification.
void CMusicXMLWriter::OnReadTuplet(int voice, int length1024, int span1024,
                                   const CNiffDescriptionTuplet& t) {
  if (voice < 0 || voice >= kVoices || m_TupletOpen[voice]) return;
  if (length1024 == 0 || span1024 == 0) return;
  m_TupletPending[voice] = true;
  m_TupletRemaining[voice] = span1024;
  m_TupletParts[voice] = static_cast<int8_t>(t.GetTotalParts());
  m_Tuplet[voice] = t;
}

// Works in two passes. The heads are decoded first, so that it is known whether any can be written
// before output starts; then each head becomes a note element, all but the first marked as chord.
// The caller must have moved the cursor to the chord's start and passes its sounding length as
// `actual`. False means at least one head was left out.
bool CMusicXMLWriter::WriteChord(const uint8_t* item, CTMTimingInfo& timing,
                                 const CBeatCounter& actual) {
  int voice = 0, code = 0, dots = 0, count = 0;
  CBeatCounter written;
  uint8_t shape = 0;
  bool sameTime = false, stemDown = false, small = false, grace = false;
  TMDocInterfaceExport::ReadNoteBlock(item, m_Stave, voice, written, shape, code, dots, count, sameTime,
                                stemDown, small, grace);
  bool tab = m_Stave >= 0 && m_Stave < kPageSlots && TabStave[m_Stave];
  int lines = m_Stave >= 0 && m_Stave < kPageSlots ? StaveNumLines[m_Stave] : 5;
  int notehead = item[4] & 3;
  // Any notehead form other than 0 makes the chord unpitched even under a pitched clef: it is
  // written with display-step and display-octave and does not touch the accidental table.
  bool unpitched = notehead != 0 || m_ClefSign == MXMLSTR_SIGN_PERCUSSION;
  uint32_t artic = 0;
  TMDocInterface::ReadArticulation(item, artic);

  struct Head {
    int k;
    uint8_t shapes[2];
    int string;  // -1 on a normal stave
    int fret;
    NotePitchDescription pitch;
  };
  Head heads[kMaxChordNotes];
  int n = 0;
  bool leftOut = false;
  CTMReader none;
  for (int i = 0; i < count && i < kMaxChordNotes; ++i) {
    Head h{};
    if (tab) {
      int8_t line = 0;
      uint8_t fret = 0, string = 0;
      // Uncapped: the cap at the top stave position would write every high
      // fret as that position's pitch (ties on tablature go by string).
      TMDocInterfaceExport::ReadGuitarTabNotehead(item, m_Stave, i, voice, none, line, h.shapes, fret,
                                            string, nullptr, false);
      h.k = line + 12;
      h.string = string;
      h.fret = fret;
    } else {
      // One byte holds a head: the low five bits are the position code, the top three the
      // accidental type. 0x8E is position 14 with accidental type 4.
      uint8_t b = item[5 + i];
      h.k = b & 31;
      TMDocInterface::GetNiffAccidentalShapesFromTallowmereAccidentalType(b >> 5, h.shapes);
      h.string = -1;
      h.fret = 0;
    }
    // The range test keeps the code usable as an index into the tie and drum tables. Tablature is
    // exempt from the upper limit because its ties are filed by string.
    if (h.k < 0 || (!tab && h.k >= kTieCodes) || !GetPitch(h.k, lines, tab, h.pitch)) {
      leftOut = true;
      continue;
    }
    heads[n++] = h;
  }
  if (n == 0) {
    // Keep the time: the chord becomes a rest of its length (a grace chord
    // has none to keep).
    if (!grace) {
      WriteHairpinsAndWords(item, timing);
      m_XML.StartXMLSection(MXMLSTR_NOTE);
      m_XML.StartXMLTag(MXMLSTR_REST, MXMLSTR_NEWLINE);
      m_XML.WriteXMLTagInt(MXMLSTR_DURATION, GetRestDurationInMXMLUnits(actual, m_Divisions));
      m_XML.WriteXMLTagInt(MXMLSTR_VOICE, voice + 1);
      WriteNoteDurationType(code);
      for (int d = 0; d < dots; ++d) m_XML.StartXMLTag(MXMLSTR_DOT, MXMLSTR_NEWLINE);
      WriteTimeModTag(voice);
      // Counted as a first head, so running slurs and tuplets still lose the chord's length and
      // end where they should.
      WriteNotationSection(voice, Duration1024(written), 255, 0, 0, 0, true, false);
      WriteLyrics(item, timing);
      m_XML.EndXMLSection(MXMLSTR_NOTE);
      m_Cursor = m_Cursor + actual;
    }
    // The tie request belongs to this chord and is dropped with it; otherwise the next chord would
    // take it over.
    m_NextChordIsTied = false;
    timing.OnOutputNewChordOrRest(voice, actual);
    return false;
  }

  const char16_t* beam = nullptr;
  // Bit 0x40 marks a beamed chord, and 0x80 along with it the first of a group. Whether a later
  // chord continues or ends the beam is not stored in the item, so a reader looks ahead to the
  // voice's next note.
  bool beamed = !grace && (item[4] & 0x40);
  if (beamed) {
    if ((item[4] & 0xC0) == 0xC0) {
      beam = MXMLSTR_BEGIN;
    } else {
      CTMReaderNextBeam next;
      next.InheritTimingInfo(timing, false, true, true, m_Stave);
      next.SetFirstBlock(item, m_Stave);
      beam = next.IsNextNoteContinuationOfBeam(voice) ? MXMLSTR_CONTINUE : MXMLSTR_END;
    }
  }
  int written1024 = Duration1024(written);

  for (int i = 0; i < n; ++i) {
    Head& h = heads[i];
    bool first = i == 0;
    // Called once per chord and before its first note element opens, so that what it writes stands
    // beside the notes and not inside one. Lyrics, in contrast, are written inside the first note.
    if (first) WriteHairpinsAndWords(item, timing);
    // From here the elements follow the sequence MusicXML fixes for a note, from grace or cue
    // through pitch, duration, ties, voice and type to notations and lyrics. Moving a step makes
    // the file invalid.
    m_XML.StartXMLSection(MXMLSTR_NOTE);
    bool cue = small && !grace;
    if (grace) m_XML.StartXMLTag(MXMLSTR_GRACE, MXMLSTR_NEWLINE);
    else if (cue) m_XML.StartXMLTag(MXMLSTR_CUE, MXMLSTR_NEWLINE);
    if (!first) m_XML.StartXMLTag(MXMLSTR_CHORD, MXMLSTR_NEWLINE);
    int shown = AlterationOfShapes(h.shapes);
    if (unpitched) {
      m_XML.StartXMLSection(MXMLSTR_UNPITCHED);
      m_XML.WriteXMLTagChar(MXMLSTR_DISPLAYSTEP, h.pitch.step);
      m_XML.WriteXMLTagInt(MXMLSTR_DISPLAYOCTAVE, h.pitch.octave);
      m_XML.EndXMLSection(MXMLSTR_UNPITCHED);
    } else {
      int alter;
      // A printed accidental is entered in the table and a head without one reads it back: after
      // F4 with a sharp, a plain F4 in the same bar also gets alter 1. The table is kept by step
      // and octave, so F5 is not affected.
      if (shown != 99) {
        alter = shown;
        SetCurrentAlterationForNote(h.pitch, alter);
      } else {
        alter = GetCurrentAlterationForNote(h.pitch);
      }
      m_XML.StartXMLSection(MXMLSTR_PITCH);
      m_XML.WriteXMLTagChar(MXMLSTR_STEP, h.pitch.step);
      if (alter != 0) m_XML.WriteXMLTagInt(MXMLSTR_ALTER, alter);
      m_XML.WriteXMLTagInt(MXMLSTR_OCTAVE, h.pitch.octave);
      m_XML.EndXMLSection(MXMLSTR_PITCH);
    }
    if (!grace) m_XML.WriteXMLTagInt(MXMLSTR_DURATION, GetRestDurationInMXMLUnits(actual, m_Divisions));
    // Ties on tablature are matched by string. On a normal stave the table takes the position code
    // as it is, while the look-ahead wants the line counted from 0 at the bottom line, hence the
    // 12.
    int tieCode = tab ? h.string : h.k;
    int tieLine = tab ? h.string : h.k - 12;
    int tie = WriteTieTags(item, voice, tieCode, tieLine, grace, cue, timing);
    if (!tab && !unpitched) {
      // A starting tie locks the alteration so that it survives the barline, where OnReadBarline
      // marks it as pending reset. The receiving note has already read its alteration above and
      // can now release it. If that note is tied on in turn, the first branch keeps the lock.
      if (tie & 1) {
        LockPitchAlterationForNote(h.pitch, true);
      } else if ((tie & 2) && IsPendingReset(h.pitch)) {
        LockPitchAlterationForNote(h.pitch, false);
        ResetPitchAlterationForNote(h.pitch);
      }
    }
    if (m_Percussion && m_DrumSound[h.k] > 0) {
      char16_t id[24];
      // The id has the form P2-I5, part and sound number, and must match an instrument id declared
      // in the part list. snprintf keeps the text within its 24 bytes, so the copy into the
      // equally long `id` fits with its terminator.
      char text[24];
      std::snprintf(text, sizeof text, "P%d-I%d", m_Part, m_DrumSound[h.k]);
      int j = 0;
      for (; text[j]; ++j) id[j] = static_cast<char16_t>(text[j]);
      id[j] = 0;
      m_XML.StartXMLTagWithParam(MXMLSTR_INSTRUMENTID, id, nullptr, u"/", MXMLSTR_NEWLINE);
    }
    m_XML.WriteXMLTagInt(MXMLSTR_VOICE, voice + 1);
    WriteNoteDurationType(code);
    for (int d = 0; d < dots; ++d) m_XML.StartXMLTag(MXMLSTR_DOT, MXMLSTR_NEWLINE);
    if (!unpitched && !tab) {  // tablature shows frets, not accidentals
      const char16_t* acc = AccidentalText(h.shapes);
      if (acc) m_XML.WriteXMLTagString(MXMLSTR_ACCIDENTAL, acc);
    }
    if (!grace) WriteTimeModTag(voice);
    m_XML.WriteXMLTagString(MXMLSTR_STEM, stemDown ? MXMLSTR_DOWN : MXMLSTR_UP);
    if (notehead == 1) m_XML.WriteXMLTagString(MXMLSTR_NOTEHEAD, MXMLSTR_X);
    if (beam) {
      // The value code gives the number of beams: one for code 4, two for code 3, none from 5
      // upwards. All levels get the same begin, continue or end.
      for (int b = 1; b <= 5 - code; ++b) {
        m_XML.StartXMLTagWithParam(MXMLSTR_BEAMNUMBER, b, nullptr, nullptr);
        m_XML.Write(beam);
        m_XML.EndXMLTag(MXMLSTR_BEAM, true);
      }
    }
    // h.string counts from 0, WriteNotationSection from 1.
    WriteNotationSection(voice, written1024, tab ? h.string + 1 : 255, tab ? h.fret : 0, artic,
                         tie, first, grace);
    if (first) WriteLyrics(item, timing);
    m_XML.EndXMLSection(MXMLSTR_NOTE);
  }
  // Cleared after the loop and not inside it, so that every head of the chord can start its own
  // tie.
  m_NextChordIsTied = false;
  timing.OnOutputNewChordOrRest(voice, actual);
  // A grace note has no duration element, so the position in the file does not move.
  if (!grace) m_Cursor = m_Cursor + actual;
  return !leftOut;
}

void CMusicXMLWriter::WriteRest(const uint8_t* item, CTMTimingInfo& timing,
                                const CBeatCounter& written, const CBeatCounter& actual,
                                int valueCode, bool wholeBar) {
  // The second byte holds the voice in its top two bits and the number of dots in the lowest two.
  int voice = item[1] >> 6;
  int dots = wholeBar ? 0 : item[1] & 3;
  WriteHairpinsAndWords(item, timing);
  m_XML.StartXMLSection(MXMLSTR_NOTE);
  m_XML.StartXMLTag(MXMLSTR_REST, MXMLSTR_NEWLINE);
  m_XML.WriteXMLTagInt(MXMLSTR_DURATION, GetRestDurationInMXMLUnits(actual, m_Divisions));
  m_XML.WriteXMLTagInt(MXMLSTR_VOICE, voice + 1);
  // A rest for the whole bar is shown as a whole rest without dots whatever the metre; its
  // duration still comes from `actual`.
  if (wholeBar) m_XML.WriteXMLTagString(MXMLSTR_TYPE, MXMLSTR_WHOLE);
  else WriteNoteDurationType(valueCode);
  for (int d = 0; d < dots; ++d) m_XML.StartXMLTag(MXMLSTR_DOT, MXMLSTR_NEWLINE);
  WriteTimeModTag(voice);
  WriteNotationSection(voice, Duration1024(written), 255, 0, 0, 0, true, false);
  WriteLyrics(item, timing);
  m_XML.EndXMLSection(MXMLSTR_NOTE);
  timing.OnOutputNewChordOrRest(voice, actual);
  m_Cursor = m_Cursor + actual;
}

// Fills the bar for a voice without an item to read from. The length is that of the time
// signature, so in 3/4 the duration is three quarters while the type is still whole. No notations
// are written, and slur and tuplet countdowns stay as they are.
void CMusicXMLWriter::WriteWholeBarRest(CTMTimingInfo& timing, int voice) {
  FileExporting::CTimeSig sig = timing.GetTimeSig();
  CBeatCounter bar(sig.GetNumerator(), sig.GetDenominator());
  m_XML.StartXMLSection(MXMLSTR_NOTE);
  m_XML.StartXMLTag(MXMLSTR_REST, MXMLSTR_NEWLINE);
  m_XML.WriteXMLTagInt(MXMLSTR_DURATION, GetRestDurationInMXMLUnits(bar, m_Divisions));
  m_XML.WriteXMLTagInt(MXMLSTR_VOICE, voice + 1);
  m_XML.WriteXMLTagString(MXMLSTR_TYPE, MXMLSTR_WHOLE);
  m_XML.EndXMLSection(MXMLSTR_NOTE);
  timing.OnOutputNewChordOrRest(voice, bar);
  m_Cursor = m_Cursor + bar;
}

// --- Barlines ------------------------------------------------------------------

int CMusicXMLWriter::WriteBarlineSection(int type, bool right) {
  // The answer is a barline type that remains to be written, or 0. Type 2 at the right edge writes
  // nothing and is handed back; given again with `right` false it is written. Type 4 is written
  // here and leaves 12, its forward half.
  if (type == 2 && right) return 2;
  if (type == 0) return 0;
  m_XML.StartXMLSectionWithParam(MXMLSTR_BARLINELOCATION, right ? MXMLSTR_RIGHT : MXMLSTR_LEFT,
                                 nullptr, nullptr);
  TMBarlineType t = static_cast<TMBarlineType>(type);
  const char16_t* style = TMDocInterface::GetMXMLBarlineStyleFromTallowmereBarlineType(t);
  if (style && *style) m_XML.WriteXMLTagString(MXMLSTR_BARSTYLE, style);
  // 12: the forward repeat that follows an end-and-start repeat.
  const char16_t* repeat =
      type == 12 ? MXMLSTR_FORWARD : TMDocInterface::GetMXMLRepeatDirFromTallowmereBarlineType(t);
  if (repeat && *repeat)
    m_XML.StartXMLTagWithParam(MXMLSTR_REPEATDIRECTION, repeat, nullptr, u"/", MXMLSTR_NEWLINE);
  m_XML.EndXMLSection(MXMLSTR_BARLINE);
  return type == 4 ? 12 : 0;
}

void CMusicXMLWriter::OnReadBarline() {
  // Locked entries belong to notes whose tie has started. The mark tells WriteChord that the
  // barline has passed, so the note that receives the tie has to put the pitch back to the key.
  for (auto& entry : m_Alterations)
    if (entry.second.isLocked()) entry.second.setIsPendingReset(true);
  ResetAllPitchAlterationsExceptTiedNotes();
}

// --- Accidental table ------------------------------------------------------------

void CMusicXMLWriter::InitAlterationTable() {
  // Builds an entry for each step in each octave of the range. The accessors below look entries up
  // and never add any, so this must have run before a note is written.
  m_Alterations.clear();
  for (int octave = NotePitchDescription::minOctave; octave <= NotePitchDescription::maxOctave;
       ++octave) {
    for (char16_t step = NotePitchDescription::minStep; step <= NotePitchDescription::maxStep;
         ++step) {
      NotePitchDescription p;
      p.step = step;
      p.octave = octave;
      m_Alterations.emplace(p, PitchAlterationDescription(0));
    }
  }
}

bool CMusicXMLWriter::LookupNote(const NotePitchDescription& pitch) const {
  return m_Alterations.find(pitch) != m_Alterations.end();
}

// A pitch without an entry is an assertion failure here; LookupNote answers the same question
// without one.
PitchAlterationDescription& CMusicXMLWriter::GetNoteRef(const NotePitchDescription& pitch) {
  auto it = m_Alterations.find(pitch);
  NIFF_ASSERT(it != m_Alterations.end(), NiffConsistencyError(), "pitch outside the table");
  return it->second;
}

bool CMusicXMLWriter::IsPendingReset(const NotePitchDescription& pitch) {
  return GetNoteRef(pitch).isPendingReset();
}
bool CMusicXMLWriter::IsAlterationLocked(const NotePitchDescription& pitch) {
  return GetNoteRef(pitch).isLocked();
}
int CMusicXMLWriter::GetCurrentAlterationForNote(const NotePitchDescription& pitch) {
  return GetNoteRef(pitch).alteration();
}
void CMusicXMLWriter::SetCurrentAlterationForNote(const NotePitchDescription& pitch,
                                                  int alteration) {
  GetNoteRef(pitch).setAlteration(alteration);
}
void CMusicXMLWriter::LockPitchAlterationForNote(const NotePitchDescription& pitch, bool lock) {
  GetNoteRef(pitch).setIsLocked(lock);
}

// The first m_KeySig letters of kSharps are raised, or the first -m_KeySig of kFlats lowered: key
// 2 sharpens F and C, key -3 flattens B, E and A. Only one loop runs, depending on the sign. The
// assertion keeps both within the seven letters.
void CMusicXMLWriter::ResetPitchAlterationForNote(const NotePitchDescription& pitch) {
  NIFF_ASSERT(m_KeySig > -8 && m_KeySig < 8, NiffConsistencyError(), "key beyond 7");
  static const char16_t kSharps[] = u"FCGDAEB";
  static const char16_t kFlats[] = u"BEADGCF";
  int alteration = 0;
  for (int i = 0; i < m_KeySig; ++i)
    if (kSharps[i] == pitch.step) alteration = 1;
  for (int i = 0; i < -m_KeySig; ++i)
    if (kFlats[i] == pitch.step) alteration = -1;
  PitchAlterationDescription& e = GetNoteRef(pitch);
  // Replaces the whole entry and not just its alteration, so this must not be called for a pitch
  // whose lock is still needed.
  e = PitchAlterationDescription(alteration);
}

// With `exceptLocked` the tied pitches keep their alterations. The loop changes values and adds or
// removes no entries, so the iteration stays valid.
void CMusicXMLWriter::SetAllPitchAlterationsForCurrentKeySig(bool exceptLocked) {
  for (auto& entry : m_Alterations) {
    if (exceptLocked && entry.second.isLocked()) continue;
    ResetPitchAlterationForNote(entry.first);
  }
}

// Takes effect on the table at once but writes nothing; the key element comes from
// WriteKeySignature, so a key change needs both calls. The key must lie between -7 and 7, which is
// asserted when a pitch is reset.
void CMusicXMLWriter::SetKeySig(int fifths) {
  m_KeySig = fifths;
  ResetAllPitchAlterations();
}
