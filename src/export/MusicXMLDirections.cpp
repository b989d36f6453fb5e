// The MusicXML header (work, movement, identification) from the page texts
// of stream 0, the directions before a note or rest (wedges, words,
// dynamics, tempo), lyrics after it, and harmony for chord symbols.
//
// Notes:
//  1. Only the first page of stream 0 feeds the header; the first text of
//     each kind wins and missing ones give empty elements.
//  2. A wedge starts before the first note or rest after its hairpin item
//     and stops before the next one; a second hairpin item before that note
//     is ignored.
//  3. Chord symbols: the suffix after the root is matched, ignoring case,
//     against the table's suffixes in order (longer spellings stand before
//     the shorter ones they begin with). When the suffix text cannot be had
//     (no chord-type names loaded), the chord's type number picks the entry,
//     so the harmony is still the chord the item holds.
#include "export/MusicXMLDirections.h"

#include <cstring>

#include "Code/Unicode/Utils/UniString.h"
#include "document/ItemStream.h"
#include "document/ManuscriptStore.h"
#include "document/NiffWriterError.h"
#include "document/TMDocInterface.h"
#include "export/MusicXMLStrings.h"
#include "export/MusicXMLWriter.h"
#include "export/TMDocInterfaceExport.h"
#include "export/XMLWriter.h"

namespace {

// One degree of a harmony: the scale step counted from the root, its alteration in semitones, and
// whether it is added, altered or subtracted. A null type marks the end of a list, so
// OutputToMXMLFile needs no count.
struct Degree {
  int value;
  int alter;
  const char16_t* type;
};
// In these constants a trailing f goes with an alter of -1, n with 0 and s with 1. Keep that
// pairing when adding one, because the table below is read by these names.
constexpr Degree DEGREE_ADD06f = {6, -1, MXMLSTR_CHORD_DEGREETYPE_ADD};
constexpr Degree DEGREE_ADD07n = {7, 0, MXMLSTR_CHORD_DEGREETYPE_ADD};
constexpr Degree DEGREE_ADD09f = {9, -1, MXMLSTR_CHORD_DEGREETYPE_ADD};
constexpr Degree DEGREE_ADD09n = {9, 0, MXMLSTR_CHORD_DEGREETYPE_ADD};
constexpr Degree DEGREE_ADD09s = {9, 1, MXMLSTR_CHORD_DEGREETYPE_ADD};
constexpr Degree DEGREE_ADD11s = {11, 1, MXMLSTR_CHORD_DEGREETYPE_ADD};
constexpr Degree DEGREE_ADD13n = {13, 0, MXMLSTR_CHORD_DEGREETYPE_ADD};
constexpr Degree DEGREE_ALT05f = {5, -1, MXMLSTR_CHORD_DEGREETYPE_ALTER};
constexpr Degree DEGREE_SUB03n = {3, 0, MXMLSTR_CHORD_DEGREETYPE_SUBTRACT};
constexpr Degree DEGREE_SUB05n = {5, 0, MXMLSTR_CHORD_DEGREETYPE_SUBTRACT};
constexpr Degree DEGREE_SUB09n = {9, 0, MXMLSTR_CHORD_DEGREETYPE_SUBTRACT};
constexpr Degree DEGREE_SUB11n = {11, 0, MXMLSTR_CHORD_DEGREETYPE_SUBTRACT};
// Ends a degree list at its first place. Rows that name fewer than four degrees are zero-filled by
// the language, so their lists end in the same way: 7b5#9 has two degrees, then a null type.
constexpr Degree kNone = {0, 0, nullptr};

// The suffix is matched against the chord's text and the type against its number when there is no
// text; kind and degrees are what gets written. Type 4 stands in three rows, and a search by
// number stops at the first, which has the same kind and degrees as the other two.
struct ChordEntry {
  int type;
  const char16_t* suffix;
  const char16_t* kind;
  Degree degrees[4];
};

// Searched in this order; entry 0 is the plain major chord.
const ChordEntry pMXMLChordTable[] = {
    {0, nullptr, MXMLSTR_CHORD_KIND_TrMAJ, {kNone}},
    {4, u"5(no3rd)", MXMLSTR_CHORD_KIND_TrMAJ, {DEGREE_SUB03n}},
    {4, u"5", MXMLSTR_CHORD_KIND_TrMAJ, {DEGREE_SUB03n}},
    {4, u"5(omit3)", MXMLSTR_CHORD_KIND_TrMAJ, {DEGREE_SUB03n}},
    {28, u"m9(maj7)", MXMLSTR_CHORD_KIND_07MAM, {DEGREE_ADD09n}},
    {2, u"m(maj7)", MXMLSTR_CHORD_KIND_TrMIN, {DEGREE_ADD07n}},
    {3, u"m(add9)", MXMLSTR_CHORD_KIND_TrMIN, {DEGREE_ADD09n}},
    {21, u"maj7#11", MXMLSTR_CHORD_KIND_07MAJ, {DEGREE_ADD11s}},
    {36, u"13sus4", MXMLSTR_CHORD_KIND_SUS04, {DEGREE_ADD07n, DEGREE_ADD09n, DEGREE_ADD13n}},
    {39, u"aug7b9", MXMLSTR_CHORD_KIND_07DOM, {DEGREE_ADD07n, DEGREE_ADD09f}},
    {40, u"aug7#9", MXMLSTR_CHORD_KIND_07DOM, {DEGREE_ADD07n, DEGREE_ADD09s}},
    {16, u"7b5#9", MXMLSTR_CHORD_KIND_07DOM, {DEGREE_ALT05f, DEGREE_ADD09s}},
    {22, u"7sus4", MXMLSTR_CHORD_KIND_SUS04, {DEGREE_ADD07n}},
    {29, u"9sus4", MXMLSTR_CHORD_KIND_SUS04, {DEGREE_ADD07n, DEGREE_ADD09n}},
    {35, u"maj13", MXMLSTR_CHORD_KIND_13MAJ, {kNone}},
    {5, u"sus2", MXMLSTR_CHORD_KIND_SUS02, {kNone}},
    {6, u"sus4", MXMLSTR_CHORD_KIND_SUS04, {kNone}},
    {11, u"m6/9", MXMLSTR_CHORD_KIND_06MIN, {DEGREE_ADD09n}},
    {17, u"7#11", MXMLSTR_CHORD_KIND_07DOM, {DEGREE_ADD11s}},
    {19, u"m7b5", MXMLSTR_CHORD_KIND_07HDM, {kNone}},
    {20, u"maj7", MXMLSTR_CHORD_KIND_07MAJ, {kNone}},
    {25, u"maj9", MXMLSTR_CHORD_KIND_09MAJ, {kNone}},
    {27, u"m9b5", MXMLSTR_CHORD_KIND_09MIN, {DEGREE_ALT05f}},
    {30, u"add9", MXMLSTR_CHORD_KIND_TrMAJ, {DEGREE_ADD09n}},
    {38, u"aug7", MXMLSTR_CHORD_KIND_TrAUG, {DEGREE_ADD07n}},
    {41, u"aug9", MXMLSTR_CHORD_KIND_TrAUG, {DEGREE_ADD09n}},
    {44, u"+7b9", MXMLSTR_CHORD_KIND_TrAUG, {DEGREE_ADD07n, DEGREE_ADD09f}},
    {45, u"+7#9", MXMLSTR_CHORD_KIND_TrAUG, {DEGREE_ADD07n, DEGREE_ADD09s}},
    {48, u"dim7", MXMLSTR_CHORD_KIND_07DIM, {kNone}},
    {8, u"6/9", MXMLSTR_CHORD_KIND_06MAJ, {DEGREE_ADD09n}},
    {9, u"mb6", MXMLSTR_CHORD_KIND_TrMIN, {DEGREE_ADD06f}},
    {13, u"7b5", MXMLSTR_CHORD_KIND_07DOM, {DEGREE_ALT05f}},
    {14, u"7b9", MXMLSTR_CHORD_KIND_07DOM, {DEGREE_ADD09f}},
    {15, u"7#9", MXMLSTR_CHORD_KIND_07DOM, {DEGREE_ADD09s}},
    {24, u"9b5", MXMLSTR_CHORD_KIND_09DOM, {DEGREE_ALT05f}},
    {32, u"m11", MXMLSTR_CHORD_KIND_11MIN, {kNone}},
    {34, u"m13", MXMLSTR_CHORD_KIND_13MIN, {DEGREE_SUB09n, DEGREE_SUB11n}},
    {37, u"aug", MXMLSTR_CHORD_KIND_TrAUG, {kNone}},
    {47, u"dim", MXMLSTR_CHORD_KIND_TrDIM, {kNone}},
    {10, u"m6", MXMLSTR_CHORD_KIND_06MIN, {kNone}},
    {18, u"m7", MXMLSTR_CHORD_KIND_07MIN, {kNone}},
    {26, u"m9", MXMLSTR_CHORD_KIND_09MIN, {kNone}},
    {31, u"11", MXMLSTR_CHORD_KIND_11DOM, {kNone}},
    {33, u"13", MXMLSTR_CHORD_KIND_13DOM, {DEGREE_SUB05n, DEGREE_SUB11n}},
    {43, u"+7", MXMLSTR_CHORD_KIND_TrAUG, {DEGREE_ADD07n}},
    {46, u"+9", MXMLSTR_CHORD_KIND_TrAUG, {DEGREE_ADD09n}},
    {1, u"m", MXMLSTR_CHORD_KIND_TrMIN, {kNone}},
    {7, u"6", MXMLSTR_CHORD_KIND_06MAJ, {kNone}},
    {12, u"7", MXMLSTR_CHORD_KIND_07DOM, {kNone}},
    {23, u"9", MXMLSTR_CHORD_KIND_09DOM, {kNone}},
    {42, u"+", MXMLSTR_CHORD_KIND_TrAUG, {kNone}},
};
constexpr int kChordTableEntries = sizeof pMXMLChordTable / sizeof pMXMLChordTable[0];
// Types 0 to 48 make 49 rows, and the two further spellings of type 4 make 51. A row lost or added
// by accident stops the build here.
static_assert(kChordTableEntries == 51, "the chord table has 51 entries");

char16_t LowerAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? c + (u'a' - u'A') : c; }

// True when `text` begins with `prefix`, ignoring the case of ASCII letters.
bool StartsWithIgnoringCase(const char16_t* text, const char16_t* prefix) {
  // The walk is bounded by the prefix, so text may go on after it: "7b9" is found at the start of
  // "7b9/D". A text that is shorter than the prefix fails at its own terminator, before anything
  // behind it is read.
  for (; *prefix; ++prefix, ++text)
    if (!*text || LowerAscii(*text) != LowerAscii(*prefix)) return false;
  return true;
}

}  // namespace

// --- Header ----------------------------------------------------------------------

CMXMLTextAbsolute::~CMXMLTextAbsolute() {
  // A filled slot owns the array that SetText copied into it, and an empty slot is null, which
  // delete[] accepts. Copying the class is disabled because two objects would free the same
  // arrays.
  for (char16_t* t : m_Texts) delete[] t;
}

void CMXMLTextAbsolute::SetText(int index, const char16_t* text) {
  // A filled slot is left alone, so no array is lost by overwriting and a pointer handed out by
  // GetText stays good as long as the object lives.
  if (index < 0 || index >= kSlots || !text || m_Texts[index]) return;
  m_Texts[index] = Uni_strdupNew(text);
}

// A bad index or an empty slot gives the empty string instead of null, so WriteHeaderSection can
// pass the result straight on. The pointer belongs to this object and must not be freed.
const char16_t* CMXMLTextAbsolute::GetText(int index) const {
  if (index < 0 || index >= kSlots || !m_Texts[index]) return MXMLSTR_EMPTY;
  return m_Texts[index];
}

void ReadBaseStaff(CMXMLTextAbsolute& texts) {
  const uint8_t* stream = manuscriptArea[0];
  int32_t length = manuscriptPtr[0];
  if (!stream || length <= 0) return;
  int version = CurrentScoreVersion.load();
  for (int32_t offset = 0; offset < length;) {
    int n = ItemLengthAt(stream, length, offset, version);
    // The walk steps from item to item by length. A length of zero or less would keep it in place
    // or send it backwards, so it ends here with the texts found so far.
    if (n <= 0) return;
    const uint8_t* item = stream + offset;
    int kind = TMDocInterface::ReadBlockType(item);
    if (kind == kItemBarline) {
      TMBarlineType t = TMDocInterface::ReadBarlineType(item);
      if (t == kBarlineEndOfPage || t == kBarlineEndOfScore) return;
    } else if (kind == kItemMisc) {
      int slot = -1;
      switch (TMDocInterface::ReadMiscBlockType(item)) {
        case kMiscTitle: slot = 0; break;
        case kMiscComposer: slot = 1; break;
        case kMiscLyricist: slot = 2; break;
        case kMiscCopyright: slot = 3; break;
        case kMiscSubtitle: slot = 4; break;
        default: break;
      }
      if (slot >= 0) {
        CNiffDescriptionTextGeneral text;
        text.ReadFromTMDoc(item, 0);
        // An item without a string leaves its slot empty, so a later item of the same kind on the
        // page can still fill it.
        if (text.GetString().GetText()) texts.SetText(slot, text.GetString().GetText());
      }
    }
    offset += n;
  }
}

void CMusicXMLWriter::WriteHeaderSection() {
  // The texts are collected before the first element is written, and the object must outlive the
  // writes below, which use pointers into it. The order of the elements is the one MusicXML
  // prescribes: work, movement number and title, then identification.
  CMXMLTextAbsolute texts;
  ReadBaseStaff(texts);
  m_XML.StartXMLSection(MXMLSTR_WORK);
  m_XML.WriteXMLTagString(MXMLSTR_WORKNUMBER, MXMLSTR_EMPTY);
  m_XML.WriteXMLTagString(MXMLSTR_WORKTITLE, texts.GetText(4));
  m_XML.EndXMLSection(MXMLSTR_WORK);
  m_XML.WriteXMLTagString(MXMLSTR_MOVEMENTNUMBER, MXMLSTR_EMPTY);
  m_XML.WriteXMLTagString(MXMLSTR_MOVEMENTTITLE, texts.GetText(0));
  m_XML.StartXMLSection(MXMLSTR_IDENTIFICATION);
  m_XML.WriteXMLTagString(MXMLSTR_CREATORTYPECOMPOSER, texts.GetText(1), MXMLSTR_CREATOR);
  m_XML.WriteXMLTagString(MXMLSTR_CREATORTYPEPOET, texts.GetText(2), MXMLSTR_CREATOR);
  m_XML.WriteXMLTagString(MXMLSTR_RIGHTS, texts.GetText(3));
  m_XML.StartXMLSection(MXMLSTR_ENCODING);
  m_XML.WriteXMLTagString(MXMLSTR_ENCODINGDATE, MXMLSTR_EMPTY);
  m_XML.WriteXMLTagString(MXMLSTR_ENCODER, MXMLSTR_EMPTY);
  m_XML.WriteXMLTagString(MXMLSTR_SOFTWARE, MXMLSTR_MORVANTICTALLOWMERE);
  m_XML.WriteXMLTagString(MXMLSTR_ENCODINGDESCRIPTION, MXMLSTR_MUSICXMLFILE);
  m_XML.EndXMLSection(MXMLSTR_ENCODING);
  m_XML.WriteXMLTagString(MXMLSTR_SOURCE, MXMLSTR_SCANNEDSHEETMUSIC);
  m_XML.EndXMLSection(MXMLSTR_IDENTIFICATION);
}

// --- Directions ------------------------------------------------------------------

void CMusicXMLWriter::UpdateHairpins() {
  // The running wedge is stopped before a pending one starts, so at a note where both happen the
  // two do not overlap.
  if (m_HairpinActive) {
    m_HairpinActive = false;
    m_CurrentHairpin.OutputToMXMLFile(&m_XML, true);
  }
  if (m_HairpinPending) {
    m_HairpinPending = false;
    m_PendingHairpin.OutputToMXMLFile(&m_XML, false);
    // The stop is written from the same description as the start, but at a later note, when the
    // pending slot may already hold another hairpin. Hence the copy.
    m_CurrentHairpin = m_PendingHairpin;
    m_HairpinActive = true;
  }
}

void CMusicXMLWriter::OnReadHairpin(const uint8_t* item, int direction) {
  if (m_HairpinPending) return;
  CNiffDescriptionHairpin hairpin;
  hairpin.ReadFromTMDoc(item);
  // A hairpin at an implausible position leaves the pending slot free, so the next hairpin item
  // before the note can still take it.
  if (!hairpin.IsSensiblePosition()) return;
  hairpin.SetDirection(static_cast<uint8_t>(direction));
  m_PendingHairpin = hairpin;
  m_HairpinPending = true;
}

void CMusicXMLWriter::WriteHairpinsAndWords(const uint8_t* item, const CTMTimingInfo& timing) {
  // Wedges go out before the words at the same note. The words come from a reader of its own,
  // which takes over the timing and starts at this item, so the caller's timing is not moved.
  UpdateHairpins();
  CTMReaderRelativeTextMXML reader;
  reader.InheritTimingInfo(timing, false, true, true, m_Stave);
  reader.SetFirstBlock(item, m_Stave);
  reader.WriteWordsSection(&m_XML);
}

void CTMReaderRelativeTextMXML::ReadGuitarChordSymbolInfo(const uint8_t* item) {
  // This override is what turns chord symbols into harmony: the description handed to ReadText is
  // of the kind whose own methods decode the symbol and write the element.
  ReadText(item, new CNiffDescriptionTextGuitarChordForMXML);
}

// --- Lyrics ----------------------------------------------------------------------

void CMXMLLyricList::OutputLyricToFile(const CNiffDescriptionTextLyric& lyric) {
  const int verse = lyric.GetVerseID();
  // A verse number at or beyond the count gets a null pointer instead of a flag, so its lyric is
  // still written without reading past the array.
  if (m_Writer) lyric.OutputToMXMLFile(m_Writer, m_Joins != nullptr && verse < m_JoinCount ? &m_Joins[verse] : nullptr);
}

void CTMReaderLyrics::OnReadText(const CNiffDescriptionText& text) {
  if (const CNiffDescriptionTextLyric* lyric = text.IsLyric()) m_List.AddLyric(*lyric);
}

CMXMLLyricList& CTMReaderLyrics::ReadLyrics() {
  ReadScore(1);
  return m_List;
}

void CMusicXMLWriter::WriteLyrics(const uint8_t* item, const CTMTimingInfo& timing) {
  CTMReaderLyrics reader;
  reader.InheritTimingInfo(timing, false, true, true, m_Stave);
  reader.SetFirstBlock(item, m_Stave);
  // The list lives inside the reader, so it must be written before the reader goes out of scope.
  // The writer has to be set first, since without it OutputLyricToFile writes nothing. The join
  // flags belong to CMusicXMLWriter and so carry over from one note to the next.
  CMXMLLyricList& list = reader.ReadLyrics();
  list.SetMXMLWriter(&m_XML);
  list.SetVerseJoins(m_VerseJoins, kVerseJoins);
  list.OutputToFile();
}

// --- Harmony ---------------------------------------------------------------------

void CNiffDescriptionTextGuitarChordForMXML::ReadTextStringFromTMDoc(const uint8_t* item) {
  m_HasSymbol = TMDocInterface::IsGuitarChordSymbolInfoPresent(item);
  // Without symbol information the remaining members keep their defaults, and OutputToMXMLFile
  // writes nothing for this item.
  if (!m_HasSymbol) return;
  char16_t* text = nullptr;
  TMDocInterfaceExport::ReadGuitarChordAsString(item, text);
  m_String = CNiffString(text, m_String.GetOffset());
  TMDocInterface::ReadGuitarChordDetails(item, m_RootLetter, m_RootAlter, m_BassLetter,
                                         m_BassAlter, m_ChordType);
  // The decoder counts letters from C: 0 C ... 6 B.
  static const char16_t kLetters[] = u"CDEFGAB";
  // The number is replaced by the letter itself, so 4 becomes G and can be written as a character
  // later. The range test keeps the index inside the seven letters; a number outside it stays as
  // it is.
  if (m_RootLetter >= 0 && m_RootLetter < 7) m_RootLetter = kLetters[m_RootLetter];
  if (m_BassLetter >= 0 && m_BassLetter < 7) m_BassLetter = kLetters[m_BassLetter];
}

int CNiffDescriptionTextGuitarChordForMXML::FindChordTableEntry(const char16_t* suffix,
                                                                int chordType) {
  if (suffix && *suffix) {
    // The search starts at 1 because entry 0 has a null suffix, which the comparison would
    // dereference. The first match wins: "m7b5" is found as type 19 before "m7" and "m" are tried,
    // and text left over after a match is ignored.
    for (int i = 1; i < kChordTableEntries; ++i)
      if (StartsWithIgnoringCase(suffix, pMXMLChordTable[i].suffix)) return i;
  }
  // Type 0 gives the major chord for an empty suffix and also for one that matched nothing. An
  // unmatched suffix with another type falls through to -1; an empty one with type 12 finds the
  // entry for "7".
  if (chordType == 0) return 0;
  if (!suffix || !*suffix) {
    for (int i = 1; i < kChordTableEntries; ++i)
      if (pMXMLChordTable[i].type == chordType) return i;
  }
  return -1;
}

void CNiffDescriptionTextGuitarChordForMXML::OutputToMXMLFile(CXMLWriter* xml) const {
  if (!m_HasSymbol || !xml) return;
  const char16_t* text = m_String.GetText() ? m_String.GetText() : u"";
  // The suffix follows the root letter and its alteration sign.
  const char16_t* suffix = text;
  // With an altered root the sign is skipped too: "Bb7" loses two characters and "G7" one, and
  // both leave "7". The loop stops at the terminator, so a text that is too short or missing
  // leaves an empty suffix and the type number decides.
  int skip = m_RootAlter != 0 ? 2 : 1;
  for (int i = 0; i < skip && *suffix; ++i) ++suffix;
  int entry = FindChordTableEntry(suffix, m_ChordType);
  // This must stand before the table is indexed, as -1 would read in front of it, and before the
  // harmony element is opened.
  NIFF_ASSERT(entry >= 0, NiffConsistencyError(), "chord suffix not in the table");
  const ChordEntry& e = pMXMLChordTable[entry];

  xml->StartXMLSection(MXMLSTR_HARMONY);
  xml->StartXMLSection(MXMLSTR_ROOT);
  xml->WriteXMLTagChar(MXMLSTR_ROOTSTEP, static_cast<char16_t>(m_RootLetter));
  if (m_RootAlter != 0) xml->WriteXMLTagInt(MXMLSTR_ROOTALTER, m_RootAlter);
  xml->EndXMLSection(MXMLSTR_ROOT);
  xml->WriteXMLTagString(MXMLSTR_KIND, e.kind);
  // The bass is written when its letter or its alteration differs from the root's. C over E gets
  // one, F over F sharp gets one, and C over C does not.
  if (m_BassLetter != m_RootLetter || m_BassAlter != m_RootAlter) {
    xml->StartXMLSection(MXMLSTR_BASS);
    xml->WriteXMLTagChar(MXMLSTR_BASSSTEP, static_cast<char16_t>(m_BassLetter));
    if (m_BassAlter != 0) xml->WriteXMLTagInt(MXMLSTR_BASSALTER, m_BassAlter);
    xml->EndXMLSection(MXMLSTR_BASS);
  }
  for (const Degree& d : e.degrees) {
    if (!d.type) break;
    xml->StartXMLSection(MXMLSTR_DEGREE);
    xml->WriteXMLTagInt(MXMLSTR_DEGREEVALUE, d.value);
    xml->WriteXMLTagInt(MXMLSTR_DEGREEALTER, d.alter);
    xml->WriteXMLTagString(MXMLSTR_DEGREETYPE, d.type);
    xml->EndXMLSection(MXMLSTR_DEGREE);
  }
  xml->EndXMLSection(MXMLSTR_HARMONY);
}
