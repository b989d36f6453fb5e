/*
 * Turns score items into description objects that the readers' hooks can query. The decoding of
 * the item's bytes is left to TMDocInterface and TMDocInterfaceExport; the code here chooses what
 * to ask for, resets what a reused object may still hold, and derives staff steps and rest shapes
 * from the decoded values. Texts share one path: ReadFromTMDoc calls the virtual
 * ReadTextStringFromTMDoc, which by default finds the characters through the virtual GetTextPtr
 * and GetTextLength, then records the string-table offset, and the placed classes add the position
 * last. Padding rests and labels are built from values instead of an item.
 */
#include "export/NiffDescription.h"

#include <cstdio>

#include "document/ManuscriptStore.h"
#include "document/NiffWriterError.h"
#include "export/TMDocInterfaceExport.h"
#include "export/TMReader.h"

void CNiffDescriptionChord::ReadFromTMDoc(const uint8_t* item, const CTMReader& reader, int stave,
                                          bool readAhead) {
  TidyUp();
  // Only receives a value ReadNoteBlock insists on handing back; it is not kept.
  int code = 0;
  bool grace = false;
  TMDocInterfaceExport::ReadNoteBlock(item, stave, m_Voice, m_WrittenDuration, m_Shape, code, m_Dots,
                                m_NoteCount, m_SameTime, m_StemDown, m_Small, grace);
  TMDocInterface::ReadArticulation(item, m_ArticFlags);
  m_Arrhythmic = grace;
  // Cleared first because the beam reader gets a null pointer without read-ahead, and is not
  // called at all for a grace chord; a reused object would otherwise show the last chord's count.
  m_NotesInBeam = 0;
  if (m_Arrhythmic) {
    m_BeamStart = m_Beamed = false;
  } else {
    TMDocInterfaceExport::ReadBeam(item, stave, m_Voice, reader, m_BeamStart, m_Beamed,
                             readAhead ? &m_NotesInBeam : nullptr);
  }
  // The heads must have their full size before ReadAllNoteheads, which is given only a raw pointer
  // to fill. TidyUp emptied the vector, so each element starts fresh.
  m_Heads.resize(static_cast<size_t>(m_NoteCount));
  if (m_NoteCount > 0) {
    TMDocInterfaceExport::ReadAllNoteheads(item, stave, m_NoteCount, m_Voice, reader, m_Heads.data(),
                                     readAhead);
  }
  // A stave outside the table counts as having five lines, which keeps the index within
  // StaveNumLines.
  m_Lines = stave >= 0 && stave < kPageSlots ? StaveNumLines[stave] : 5;
}

// The written duration stays available for a grace chord; only the time it takes up is zero.
CBeatCounter CNiffDescriptionChord::GetLogicalDuration() const {
  return m_Arrhythmic ? CBeatCounter() : m_WrittenDuration;
}

int CNiffDescriptionChord::GetNoteLine(int n) const {
  const NiffNotehead& h = GetNotehead(n);
  if (h.string != -1) return 2 * h.string;
  switch (m_Lines) {
    case 1: return h.line - 4;
    case 2: return (h.line - 1) / 2;
    case 3: return (h.line + 2) / 2;
    default: return h.line;
  }
}

// The string number is not doubled here, so string 3 gives 3 where GetNoteLine gives 6; the two
// results must not be compared with each other.
int CNiffDescriptionChord::GetNoteLineForTies(int n) const {
  const NiffNotehead& h = GetNotehead(n);
  return h.string != -1 ? h.string : h.line;
}

void CNiffDescriptionRest::ReadFromTMDoc(const uint8_t* item,
                                         const FileExporting::CTimeSig& current) {
  TMDocInterfaceExport::ReadRest(item, m_Voice, m_WrittenDuration, m_Shape, m_Dots, m_SameTime, current,
                           m_BarCount);
}

// Sets every field, so a used object can be filled again. A bar count of 0 tells this rest from
// the one CreateWhole makes.
void CNiffDescriptionRest::Create(const CBeatCounter& duration, int voice) {
  m_WrittenDuration = duration;
  m_Voice = voice;
  m_Dots = 0;
  m_Shape = GetNiffRestShapeFromDuration(duration);
  m_SameTime = false;
  m_BarCount = 0;
}

void CNiffDescriptionRest::CreateWhole(const CBeatCounter& duration, int voice) {
  m_WrittenDuration = duration;
  m_Voice = voice;
  m_Dots = 0;
  // The whole-rest shape is fixed and not derived from the duration, because a bar of 3/4 has
  // numerator 3, which GetNiffRestShapeFromDuration does not accept.
  m_Shape = 2;
  m_SameTime = false;
  m_BarCount = 1;
}

uint8_t CNiffDescriptionRest::GetNiffRestShapeFromDuration(const CBeatCounter& duration) {
  // Judged in lowest terms: 2/16 is an eighth.
  CBeatCounter reduced(duration.GetNumerator(), duration.GetDenominator());
  // Only a plain, undotted value has a shape of its own: 3/8 stays at numerator 3 and fails here.
  NIFF_ASSERT(reduced.GetNumerator() == 1, NiffConsistencyError(), "padding rest");
  switch (reduced.GetDenominator()) {
    case 1: return 2;
    case 2: return 3;
    case 4: return 4;
    case 8: return 5;
    case 16: return 6;
    case 32: return 7;
    case 64: return 8;
    // Whatever has no case above ends here, 1/128 for instance.
    default: return 9;
  }
}

void CNiffDescriptionTuplet::ReadFromTMDoc(const uint8_t* item, int stave, const CTMReader& reader,
                                           bool* valid, bool readAhead) {
  bool ok = true;
  TMDocInterfaceExport::ReadTuplet(item, stave, reader, m_RatioAB, m_RatioCD, m_Grouping, m_Voice, ok,
                             readAhead ? &m_TotalParts : nullptr);
  // Without read-ahead the parts are not counted; 255, also the field's initial value, replaces
  // any count left from an earlier read.
  if (!readAhead) m_TotalParts = 255;
  if (valid) *valid = ok;
}

void CNiffDescriptionSlur::ReadFromTMDoc(const uint8_t* item, int stave, const CTMReader& reader,
                                         bool addNext, bool measure) {
  TMDocInterfaceExport::ReadSlur(item, stave, reader, m_Duration, m_Voice, addNext, measure);
}

// The direction is not read here: it keeps its value, 0 in a new object, until SetDirection is
// called.
void CNiffDescriptionHairpin::ReadFromTMDoc(const uint8_t* item) {
  TMDocInterfaceExport::ReadHairpin(item, m_Duration, m_X1, m_Y1, m_X2, m_Y2, m_Spread);
}

void CNiffDescriptionText::ReadFromTMDoc(const uint8_t* item, long stringOffset) {
  ReadTextStringFromTMDoc(item);
  m_String.SetOffset(static_cast<int32_t>(stringOffset));
}

void CNiffDescriptionText::ReadTextStringFromTMDoc(const uint8_t* item) {
  char16_t* text = nullptr;
  TMDocInterface::ReadTextString(GetTextPtr(item), GetTextLength(item), text);
  // The new string takes over the old one's offset, so reading the characters again does not lose
  // the place recorded in the string table.
  m_String = CNiffString(text, m_String.GetOffset());
}

void CNiffDescriptionTextAbsolute::ReadFromTMDoc(const uint8_t* item, long stringOffset) {
  // The qualified call fixes this one step to the base class, but the virtual calls inside it
  // still reach the derived class's text readers.
  CNiffDescriptionText::ReadFromTMDoc(item, stringOffset);
  TMDocInterface::ReadTextPositionAbsolute(item, m_Horiz, m_Vert);
}

const uint8_t* CNiffDescriptionTextAbsolute::GetTextPtr(const uint8_t* item) const {
  return TMDocInterface::GetTextAbsoluteStringPtr(item);
}

int CNiffDescriptionTextAbsolute::GetTextLength(const uint8_t* item) const {
  return TMDocInterface::ReadTextAbsoluteLength(item);
}

void CNiffDescriptionTextRelative::ReadFromTMDoc(const uint8_t* item, long stringOffset) {
  CNiffDescriptionText::ReadFromTMDoc(item, stringOffset);
  TMDocInterface::ReadTextPositionRelative(item, m_Horiz, m_Vert);
}

const uint8_t* CNiffDescriptionTextRelative::GetTextPtr(const uint8_t* item) const {
  return TMDocInterface::GetTextRelativeStringPtr(item);
}

int CNiffDescriptionTextRelative::GetTextLength(const uint8_t* item) const {
  return TMDocInterface::ReadTextRelativeLength(item);
}

// Null text counts as empty. The characters are copied because the caller's buffer may be
// short-lived, as the local array in the int overload is.
void CNiffDescriptionTextLabel::SetText(const char16_t* text, long stringOffset) {
  size_t n = 0;
  while (text && text[n]) ++n;
  char16_t* copy = new char16_t[n + 1];
  for (size_t i = 0; i < n; ++i) copy[i] = text[i];
  copy[n] = 0;
  m_String = CNiffString(copy, static_cast<int32_t>(stringOffset));
}

void CNiffDescriptionTextLabel::SetText(int n, long stringOffset) {
  // Ample room: a 32-bit int needs at most 11 characters, as in -2147483648, and the terminator.
  char digits[21];
  std::snprintf(digits, sizeof digits, "%d", n);
  char16_t text[21];
  size_t i = 0;
  for (; digits[i]; ++i) text[i] = static_cast<char16_t>(digits[i]);
  text[i] = 0;
  SetText(text, stringOffset);
}

void CNiffDescriptionTextGuitarChord::ReadTextStringFromTMDoc(const uint8_t* item) {
  m_HoldsSymbol = TMDocInterface::IsGuitarChordSymbolInfoPresent(item);
  // Without a symbol the string keeps its former characters, so HoldsSymbol() has to be asked
  // before they are used.
  if (!m_HoldsSymbol) return;
  char16_t* text = nullptr;
  TMDocInterface::ReadGuitarChordAsNiffSymbolString(item, text);
  m_String = CNiffString(text, m_String.GetOffset());
}

void CNiffDescriptionTextGuitarGrid::ReadTextStringFromTMDoc(const uint8_t* item) {
  char16_t* text = nullptr;
  TMDocInterface::ReadGuitarGridAsString(item, text);
  m_String = CNiffString(text, m_String.GetOffset());
  // The grid's size is set to six by six and not taken from the item.
  m_Frets = 6;
  m_Strings = 6;
}
