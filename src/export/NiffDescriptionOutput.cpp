// What the descriptions write: the NIFF chunks and tags of texts, the
// MusicXML directions of staff-relative texts and hairpins, the dynamic-text
// vocabulary both writers share, and the tempo a MusicXML export is in.
//
// Notes:
//  1. Page texts hang on the page header (AnchorOverride 'pghd') at their
//     page position; staff-relative texts hang on the time slice ('tmsl')
//     with their vertical offset negated, since the score's offsets grow
//     upwards and NIFF's downwards.
//  2. A text whose own chunk is not written (a guitar chord without a chord
//     symbol) writes no placement tags either: they would otherwise attach
//     to whatever chunk came before it.
//  3. Texts that are not in the dynamic vocabulary are written as ordinary
//     NIFF text; MusicXML gets only the dynamics it has elements for.
#include <string>

#include "document/NiffWriterError.h"
#include "export/InstrumentTable.h"  // interpretMusicText, retrieveTempo
#include "export/MusicXMLStrings.h"
#include "export/MusicXMLWriter.h"
#include "export/NiffApiSink.h"
#include "export/NiffDescription.h"
#include "export/XMLWriter.h"

namespace {

// The dynamic-text vocabulary, by code (entry 0 unused).
struct DynamicEntry {
  const char16_t* text;
  const char16_t* element;  // MusicXML empty element; null: none
  int volume;               // MusicXML sound dynamics; 0: none
};

// The index is the code that WriteDynamic receives for the NIFF file, so the entries must keep
// their order. Ranges count too: codes 1 to 10 carry a volume, and 16 to 18 lie past
// kLastMXMLDynamic.
const DynamicEntry kDynamics[19] = {
    {nullptr, nullptr, 0},
    {u"pppp", MXMLSTR_DYN_PPPP, 11},
    {u"ppp", MXMLSTR_DYN_PPP, 26},
    {u"pp", MXMLSTR_DYN_PP, 40},
    {u"p", MXMLSTR_DYN_P, 54},
    {u"mp", MXMLSTR_DYN_MP, 69},
    {u"mf", MXMLSTR_DYN_MF, 83},
    {u"f", MXMLSTR_DYN_F, 98},
    {u"ff", MXMLSTR_DYN_FF, 112},
    {u"fff", MXMLSTR_DYN_FFF, 127},
    {u"ffff", MXMLSTR_DYN_FFFF, 141},
    {u"sp", MXMLSTR_DYN_SP, 0},
    {u"sf", MXMLSTR_DYN_SF, 0},
    {u"sfz", MXMLSTR_DYN_SFZ, 0},
    {u"fz", MXMLSTR_DYN_FZ, 0},
    {u"fp", MXMLSTR_DYN_FP, 0},
    {u"cresc", MXMLSTR_DYN_CRESC, 0},
    {u"crescendo", MXMLSTR_DYN_CRESCENDO, 0},
    {u"dim", MXMLSTR_DYN_DIM, 0},
};
// Last valid index of kDynamics, one less than its 19 entries; it has to change together with the
// table.
constexpr int kDynamicCodes = 18;
constexpr int kLastMXMLDynamic = 15;  // "cresc" and later give no MusicXML

// Null matches nothing, not even another null, so a text that is not set is never taken for a
// dynamic.
bool SameText(const char16_t* a, const char16_t* b) {
  if (!a || !b) return false;
  while (*a && *a == *b) ++a, ++b;
  // The loop also stops where the shorter text ends: "p" against "pp" stops at zero against 'p'
  // and is unequal.
  return *a == *b;
}

std::u16string Digits(long n) {
  std::string s = std::to_string(n);
  return std::u16string(s.begin(), s.end());
}

// Copies at most units - 1 units of `text` and the terminator.
void CopyBounded(char16_t* out, int units, const std::u16string& text) {
  // Needs `units` of at least 1, since one unit is kept for the terminator.
  size_t n =
      text.size() < static_cast<size_t>(units - 1) ? text.size() : static_cast<size_t>(units - 1);
  text.copy(out, n);
  out[n] = 0;
}

constexpr FOURCC kAnchorPageHeader = RIFFIOMakeFOURCC('p', 'g', 'h', 'd');
constexpr FOURCC kAnchorTimeSlice = RIFFIOMakeFOURCC('t', 'm', 's', 'l');

void WriteOffsetZero(CXMLWriter* xml) { xml->WriteXMLTagInt(MXMLSTR_OFFSET, 0); }

}  // namespace

// --- Hairpins -----------------------------------------------------------------

int CNiffDescriptionHairpin::GetSeparation(bool stop) const {
  // A diminuendo opens at its start, a crescendo at its stop.
  bool wideEnd = (m_Direction == 1) != stop;
  // Direction 1 is wide at its start (true != false), direction 2 at its stop (false != true); the
  // other end of each gets 0.
  return wideEnd ? static_cast<int>(ToMXMLUnits(m_Spread)) : 0;
}

// A stop returns before the direction is checked, as its string is the same for both directions.
// OutputToMXMLFile therefore makes the check itself.
const char16_t* CNiffDescriptionHairpin::GetHairpinString(bool stop) const {
  if (stop) return MXMLSTR_WEDGETYPESTOP;
  NIFF_ASSERT(m_Direction == 1 || m_Direction == 2, NiffConsistencyError(), "hairpin direction");
  return m_Direction == 1 ? MXMLSTR_WEDGETYPEDIMINUENDO : MXMLSTR_WEDGETYPECRESCENDO;
}

void CNiffDescriptionHairpin::OutputToMXMLFile(CXMLWriter* xml, bool stop) const {
  // Checked before anything is written, so a bad hairpin leaves no half
  // direction behind.
  NIFF_ASSERT(m_Direction == 1 || m_Direction == 2, NiffConsistencyError(), "hairpin direction");
  char16_t position[kMXMLPositionStringUnits];
  CMusicXMLWriter::CompilePositionString(position, m_X1, m_Y1);
  // The wedge string is continued with an equals sign and the quoted separation, so each wedge
  // constant must end in the name of the attribute that takes it. The slash at the end makes the
  // element empty, which is why no end tag is written for it.
  std::u16string wedge = GetHairpinString(stop);
  wedge += u"=\"" + Digits(GetSeparation(stop)) + u"\" " + position + u"/";

  xml->StartXMLSectionWithParam(MXMLSTR_DIRECTIONPLACEMENT, MXMLSTR_ABOVE, nullptr, nullptr);
  xml->StartXMLSection(MXMLSTR_DIRECTIONTYPE);
  xml->StartXMLTag(wedge.c_str(), MXMLSTR_NEWLINE);
  xml->EndXMLSection(MXMLSTR_DIRECTIONTYPE);
  WriteOffsetZero(xml);
  xml->EndXMLSection(MXMLSTR_DIRECTION);
}

// --- Texts: NIFF ----------------------------------------------------------------

bool CNiffDescriptionText::OutputTextToNiffFile() const {
  // Only the offset goes into the chunk; the characters stand in the string table, so the string
  // must have its offset before this runs.
  NiffCalls().WriteText(m_String.GetOffset());
  return true;
}

void CNiffDescriptionText::OutputToNiffFile() const { OutputTextToNiffFile(); }

void CNiffDescriptionTextAbsolute::OutputToNiffFile() const {
  if (!OutputTextToNiffFile()) return;
  NiffCalls().WriteTagAnchorOverride(kAnchorPageHeader);
  NiffCalls().WriteTagAbsPlacement(static_cast<SHORT>(m_Horiz), static_cast<SHORT>(m_Vert));
}

void CNiffDescriptionTextRelative::OutputToNiffFile() const {
  if (!OutputTextToNiffFile()) return;
  NiffCalls().WriteTagAnchorOverride(kAnchorTimeSlice);
  // An offset of 30 upwards goes out as -30.
  NiffCalls().WriteTagAbsPlacement(static_cast<SHORT>(m_Horiz), static_cast<SHORT>(-m_Vert));
}

bool CNiffDescriptionTextLyric::OutputTextToNiffFile() const {
  // The verse goes out as stored here, while the MusicXML lyric adds 1 to it.
  NiffCalls().WriteLyric(m_String.GetOffset(), m_Verse);
  return true;
}

bool CNiffDescriptionTextGuitarChord::OutputTextToNiffFile() const {
  if (!m_HoldsSymbol) return false;
  NiffCalls().WriteGuitarChordSymbol(m_String.GetOffset());
  return true;
}

// Writes the grid chunk alone: no anchor or placement tag follows it, unlike the staff-relative
// and page texts.
void CNiffDescriptionTextGuitarGrid::OutputToNiffFile() const { OutputTextToNiffFile(); }

bool CNiffDescriptionTextGuitarGrid::OutputTextToNiffFile() const {
  NiffCalls().WriteGuitarGrid(m_Frets, m_Strings, m_String.GetOffset());
  return true;
}

// --- Texts: MusicXML ------------------------------------------------------------

void CNiffDescriptionTextRelative::CompileTextTagWithOffsets(char16_t* out,
                                                             const char16_t* tag) const {
  char16_t position[kMXMLPositionStringUnits];
  CMusicXMLWriter::CompilePositionString(position, m_Horiz, m_Vert);
  // Element name and position attributes form one string, so callers must give the bare name again
  // to close the element. Whatever goes beyond kTextTagUnits - 1 units is cut off.
  CopyBounded(out, kTextTagUnits, std::u16string(tag ? tag : u"") + u" " + position);
}

void CNiffDescriptionTextRelative::OnRead(CXMLWriter* xml) { OutputToMXMLFile(xml); }

// Keeps the frame of a direction and leaves two steps to derived classes: the main description
// inside direction-type and the optional information after it. MusicXML fixes the order of a
// direction's children (direction-type, offset, sound), so these calls must not be swapped.
void CNiffDescriptionTextRelative::OutputToMXMLFile(CXMLWriter* xml) const {
  xml->StartXMLSectionWithParam(MXMLSTR_DIRECTIONPLACEMENT, MXMLSTR_ABOVE, nullptr, nullptr);
  xml->StartXMLSection(MXMLSTR_DIRECTIONTYPE);
  OutputMainTextDescriptionToMXMLFile(xml);
  xml->EndXMLSection(MXMLSTR_DIRECTIONTYPE);
  OutputOptionalInfoToMXMLFile(xml);
  xml->EndXMLSection(MXMLSTR_DIRECTION);
}

void CNiffDescriptionTextRelative::OutputMainTextDescriptionToMXMLFile(CXMLWriter* xml) const {
  char16_t tag[kTextTagUnits];
  CompileTextTagWithOffsets(tag, MXMLSTR_WORDS);
  xml->WriteXMLTagString(tag, m_String.GetText() ? m_String.GetText() : u"", MXMLSTR_WORDS);
}

void CNiffDescriptionTextRelative::OutputOptionalInfoToMXMLFile(CXMLWriter* xml) const {
  WriteOffsetZero(xml);
}

// Without a `joined` state a syllable cannot be linked to its neighbours: it goes out as single
// and keeps a trailing hyphen.
void CNiffDescriptionTextLyric::OutputToMXMLFile(CXMLWriter* xml) const { OutputToMXMLFile(xml, nullptr); }

// `joined` carries the hyphen from one syllable to the next, so the caller must pass the same flag
// along a verse, false at first. "glo-", "ri-", "a" give begin, middle and end, with the hyphens
// removed and the flag going true, true, false. A lone "-" is too short to count as hyphenated and
// stays as text.
void CNiffDescriptionTextLyric::OutputToMXMLFile(CXMLWriter* xml, bool* joined) const {
  std::u16string text = m_String.GetText() ? m_String.GetText() : u"";
  const bool hyphenated = joined != nullptr && text.size() > 1 && text.back() == u'-';
  if (hyphenated) text.pop_back();
  // The previous syllable's state has to be read before the next line replaces it with this one's.
  const bool after = joined != nullptr && *joined;
  if (joined != nullptr) *joined = hyphenated;
  xml->StartXMLSectionWithParam(MXMLSTR_LYRICNUMBER, m_Verse + 1, nullptr, nullptr);
  xml->WriteXMLTagString(MXMLSTR_SYLLABIC, hyphenated ? (after ? MXMLSTR_MIDDLE : MXMLSTR_BEGIN)
                                                      : (after ? MXMLSTR_END : MXMLSTR_SINGLE));
  xml->WriteXMLTagString(MXMLSTR_TEXT, text.c_str());
  xml->EndXMLSection(MXMLSTR_LYRIC);
}

// --- Dynamics -------------------------------------------------------------------

const char16_t* CNiffDescriptionTextDynamic::GetDynamicText(int code) {
  return code >= 1 && code <= kDynamicCodes ? kDynamics[code].text : nullptr;
}

// Covers "pppp" to "ffff", the entries with a volume other than 0.
bool CNiffDescriptionTextDynamic::IsVolumeDynamic(int code) { return code >= 1 && code <= 10; }

int CNiffDescriptionTextDynamic::GetMXMLVolume(int code) {
  return IsVolumeDynamic(code) ? kDynamics[code].volume : 0;
}

const char16_t* CNiffDescriptionTextDynamic::GetMXMLText(int code) {
  // Codes 16 to 18 get their element here as well; it is OutputToMXMLFile that keeps them out of
  // the MusicXML.
  return code >= 1 && code <= kDynamicCodes ? kDynamics[code].element : nullptr;
}

bool CNiffDescriptionTextDynamic::IsSameDynamicString(int code) const {
  // The whole text must match exactly, case included: "P" or "p " is not code 4.
  return SameText(m_String.GetText(), GetDynamicText(code));
}

// Searches the vocabulary from code 1 up; 0 means the text is none of its words and is treated as
// ordinary text.
int CNiffDescriptionTextDynamic::GetDynamicCode() const {
  for (int code = 1; code <= kDynamicCodes; ++code)
    if (IsSameDynamicString(code)) return code;
  return 0;
}

// Must agree with OutputTextToNiffFile, which uses the string's offset only for code 0. A
// vocabulary word is written as its code, so an entry for it in the string table would never be
// used.
bool CNiffDescriptionTextDynamic::RequiresStringTableEntry() const { return GetDynamicCode() == 0; }

bool CNiffDescriptionTextDynamic::OutputTextToNiffFile() const {
  int code = GetDynamicCode();
  if (code == 0) return CNiffDescriptionTextRelative::OutputTextToNiffFile();
  NiffCalls().WriteDynamic(static_cast<BYTE>(code));
  return true;
}

void CNiffDescriptionTextDynamic::OutputToMXMLFile(CXMLWriter* xml) const {
  int code = GetDynamicCode();
  // Leaves before the direction is opened, so no empty one is written. It also means that the
  // steps below only see codes 1 to 15, all of which have an element.
  if (code < 1 || code > kLastMXMLDynamic) return;
  CNiffDescriptionTextRelative::OutputToMXMLFile(xml);
}

void CNiffDescriptionTextDynamic::OutputMainTextDescriptionToMXMLFile(CXMLWriter* xml) const {
  char16_t tag[kTextTagUnits];
  CompileTextTagWithOffsets(tag, MXMLSTR_DYNAMICS);
  // The position belongs to the enclosing dynamics element; the mark itself is an empty element
  // inside it.
  xml->StartXMLSection(tag);
  xml->StartXMLTag(GetMXMLText(GetDynamicCode()), MXMLSTR_NEWLINE);
  xml->EndXMLSection(MXMLSTR_DYNAMICS);
}

void CNiffDescriptionTextDynamic::OutputOptionalInfoToMXMLFile(CXMLWriter* xml) const {
  WriteOffsetZero(xml);
  int code = GetDynamicCode();
  // "f" is code 7 and adds a sound of 98; "sfz" is code 13 and adds none.
  if (IsVolumeDynamic(code))
    xml->StartXMLTagWithParam(MXMLSTR_SOUNDDYNAMICS, GetMXMLVolume(code), nullptr,
                              MXMLSTR_FORWARDSLASH, MXMLSTR_NEWLINE);
}

// --- Tempo ----------------------------------------------------------------------

namespace {
constexpr int kDefaultTempo = 80;
}  // namespace

// Shared by all tempo texts, so each result depends on the texts written before it. It outlives an
// export: ResetTempo has to run before the next one, or that starts at the old tempo.
int CNiffDescriptionTextTempo::m_nCurrentTempo = kDefaultTempo;
bool CNiffDescriptionTextTempo::m_fHaveEstablishedBPM = false;

void CNiffDescriptionTextTempo::ResetTempo() {
  m_nCurrentTempo = kDefaultTempo;
  m_fHaveEstablishedBPM = false;
}

// Works out the tempo after this text but leaves m_nCurrentTempo to the caller. Although const, it
// can set the static m_fHaveEstablishedBPM.
int CNiffDescriptionTextTempo::GetNewBPM() const {
  int tempo = m_nCurrentTempo;
  const char16_t* text = m_String.GetText();
  if (!text) return tempo > 0 ? tempo : 1;
  int effect = 0, value = 0;
  // A recognised text with some other effect leaves the tempo as it is; retrieveTempo is tried
  // only on texts that interpretMusicText does not recognise.
  if (interpretMusicText(text, &effect, &value)) {
    if (effect == kEffectTempo) {
      tempo = value;
      // Gives later percentages a base: after a tempo of 120, a relative value of 50 makes 60.
      // Before this is set, relative texts change nothing.
      m_fHaveEstablishedBPM = true;
    } else if (effect == kEffectRelativeTempo && m_fHaveEstablishedBPM) {
      // Wide, so that no percentage of any tempo can overflow.
      tempo = static_cast<int>(static_cast<long long>(tempo) * value / 100);
    }
  } else {
    int metronome = 0;
    if (retrieveTempo(text, &metronome)) tempo = metronome;
  }
  // Keeps the result at 1 or more, even when a small percentage rounds down to 0.
  return tempo > 0 ? tempo : 1;
}

void CNiffDescriptionTextTempo::OutputOptionalInfoToMXMLFile(CXMLWriter* xml) const {
  WriteOffsetZero(xml);
  int bpm = GetNewBPM();
  // A text that leaves the tempo unchanged still gets its words and offset, but no sound element.
  if (bpm == m_nCurrentTempo) return;
  xml->StartXMLTagWithParam(MXMLSTR_SOUNDTEMPO, bpm, nullptr, MXMLSTR_FORWARDSLASH,
                            MXMLSTR_NEWLINE);
  // Stored only after GetNewBPM was used: asking again for the same relative text would apply its
  // percentage twice, 120 to 60 and then to 30.
  m_nCurrentTempo = bpm;
}
