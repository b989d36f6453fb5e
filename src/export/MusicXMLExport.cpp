// SaveMusicXMLFile: the export driver. It indexes the score, writes the
// header and the part list, then walks each stave's stream item by item and
// hands the items to CMusicXMLWriter; bars are padded with rests, and parts
// whose system holds fewer bars than the longest stave get empty measures,
// so every part has the same measures.
//
// Notes:
//  1. Everything the export writes goes to a temporary file (CXMLWriter);
//     only a complete file replaces the target.
//  2. A part that begins without clef, key or time signature opens its
//     attributes anyway (divisions, and the clef and time its notes are read
//     with), so its notes are written.
//  3. The last bar's right barline is written; the bar-end step would
//     otherwise stop before it and lose the score's final barline.
//  4. A bar that ends with its system in mid-bar resets its accidentals
//     like any other bar end.
//  5. A multi-bar rest of N bars is written as N measures, each with a rest
//     of the bar's length, the first marked with the measure-style (the
//     index counts its bars, so other parts stay in step). The bar's items
//     stay in its first measure; its barline closes the last.
#include "export/MusicXMLExport.h"

#include <cstdio>
#include <cstring>

#include "Code/Unicode/Utils/UniString.h"
#include "document/InstrumentAbbr.h"
#include "document/InstrumentNameCache.h"
#include "document/ItemStream.h"
#include "document/ManuscriptStore.h"
#include "document/NiffWriterError.h"
#include "document/PageRecord.h"
#include "document/PageStoreLinks.h"
#include "document/RecentFiles.h"
#include "document/ScanIndex.h"
#include "document/ScoreFile.h"
#include "document/TMDocInterface.h"
#include "export/BarPadder.h"
#include "export/InstrumentTable.h"
#include "export/MusicXMLStrings.h"
#include "export/MusicXMLWriter.h"
#include "export/ScoreIndexer.h"
#include "export/TMDocInterfaceExport.h"
#include "platform/File.h"
#include "platform/Msgs.h"

// MarkSaved stores the converted path of the last saved file here. The size of 260 counts the
// terminator and is repeated as a literal in the calls that fill it, so change them together.
char16_t XMLFileChecked[260];

namespace {

constexpr int kFileKindMusicXML = 1696;
constexpr int16_t kMsgMusicXMLFailed = 760;
constexpr int16_t kMsgNoteOutOfRange = 766;

// The number of streams to export, clamped to 0 and kMaxScoreSlots. Slot 0 is counted, but the
// loops over parts start at 1, so a result of 0 or 1 means that there are no parts.
int ScoreStaves() {
  int n = openScan.nScoreStaves;
  if (n > kMaxScoreSlots) n = kMaxScoreSlots;
  return n < 0 ? 0 : n;
}

// A stave number outside the tables counts as no tablature here and as five lines in Lines, so
// callers need no range test of their own.
bool IsTab(int stave) { return stave >= 0 && stave < kPageSlots && TabStave[stave] != 0; }
int Lines(int stave) { return stave >= 0 && stave < kPageSlots ? StaveNumLines[stave] : 5; }

void ToUnits(const char* text, char16_t* out, int capacity) {
  // One place is kept for the terminator: with a capacity of 32 at most 31 characters are copied.
  // Characters are widened one by one, which suits the plain ASCII ids made here.
  int i = 0;
  for (; text[i] && i + 1 < capacity; ++i) out[i] = static_cast<char16_t>(text[i]);
  out[i] = 0;
}

// "P%d-I%d" as a UTF-16 id.
void InstrumentId(int part, int instrument, char16_t* out) {
  // Two full negative ints with the fixed letters need 25 characters, so 32 cannot overflow. Part
  // 3 and instrument 1 give "P3-I1".
  char text[32];
  std::snprintf(text, sizeof text, "P%d-I%d", part, instrument);
  ToUnits(text, out, 32);
}

// Where the export is, for message 766.
struct OutOfRange {
  // Set by the first chord that WriteChord reports as out of range and left alone after that. The
  // parts share one record, and SaveMusicXMLFile shows it once the file is saved, so it does not
  // fail the export.
  bool found = false;
  int part = 0;
  int bar = 0;
};

// Turns one stave's stream into one part element. Export walks the items, the methods named after
// an item decode its bits and call the writer, and m_Timing follows the position in the bar. Bar
// ends go through EndBar, which first writes the outstanding measures of a multi-bar rest, and
// then through CloseBar, which pads and counts. The state is set up at construction, so make a new
// object for each part.
class CPartExporter {
 public:
  CPartExporter(CMusicXMLWriter& writer, CTMReaderIndexer& indexer, int part, int total,
                OutOfRange& range)
      : m_Writer(writer), m_XML(writer.XML()), m_Indexer(indexer), m_Part(part),
        m_Total(total), m_Range(range) {}
  void Export();

 private:
  void CheckDurations(const uint8_t* stream, int32_t length, int version);
  void EndBar(int type);
  void CloseBar(int type);
  bool RestFits(const uint8_t* item, CBeatCounter* written, CBeatCounter* actual,
                bool* wholeBar);
  void MarkMultipleRest(const uint8_t* item);
  void OnBarline(const uint8_t* item);
  void OnClef(const uint8_t* item);
  void OnKeySig(const uint8_t* item);
  void OnTimeSig(const uint8_t* item);
  void OnChord(const uint8_t* item);
  void OnRest(const uint8_t* item);
  void OnGroup(const uint8_t* item);

  CMusicXMLWriter& m_Writer;
  CXMLWriter& m_XML;
  CTMReaderIndexer& m_Indexer;
  int m_Part;
  int m_Total;
  OutOfRange& m_Range;

  CTMTimingInfo m_Timing;
  int m_Divisions = 1;
  // The number of the measure being written. One less is the number of bars already closed, which
  // is what gets compared with m_Total.
  int m_Measure = 1;
  // The measure number at which the current system began. Adding the bars of its longest stave
  // gives the number at which the next system must begin.
  int m_SystemFirstMeasure = 1;
  int m_System = 0;
  bool m_MeasureOpen = false;
  // Set when m_Total bars have been closed. From then on CloseBar returns at once and Export
  // passes over chords and rests.
  bool m_LastBarDone = false;
  // The clef written last. It starts as null, so the first clef of the part differs from it and is
  // written.
  const char16_t* m_ClefSign = nullptr;
  int m_ClefLine = 0;
  int m_ClefOctave = 0;
  bool m_TimeSigTaken = false;
  // A chord, a rest or an opening repeat has been met on this system. OnBarline uses it to tell a
  // repeat at the system's start from one further on.
  bool m_Written = false;
  // An item other than a barline has been met on this system; IsMidBar gets it when the staff
  // ends.
  bool m_Content = false;
  // Set when a chord or rest does not fit into the bar. What follows is dropped up to the next
  // barline, and CloseBar pads what is left.
  bool m_Skip = false;
  bool m_EndOfScore = false;
  // Measures still to come of a multi-bar rest written in this bar, and its
  // voice.
  int m_RestBars = 0;
  int m_RestVoice = 0;
};

// Bars of a multi-bar rest item, 0 for any other rest.
int MultiRestBars(const uint8_t* item) {
  if (!(item[0] & 8)) return 0;
  // The count has ten bits: the low six of byte 1 above the high four of byte 0. Bytes 0x48 and
  // 0x01 give 1 * 16 + 4 = 20 bars.
  return ((item[1] & 63) << 4) | ((item[0] >> 4) & 15);
}

void CPartExporter::CheckDurations(const uint8_t* stream, int32_t length, int version) {
  if (IsTab(m_Part)) return;
  for (int32_t offset = 0; offset < length;) {
    int n = ItemLengthAt(stream, length, offset, version);
    if (n <= 0) break;
    const uint8_t* item = stream + offset;
    if (TMDocInterface::ReadBlockType(item) == kItemBarline &&
        TMDocInterface::ReadBarlineType(item) == kBarlineEndOfScore)
      break;
    if (TMDocInterface::ReadBlockType(item) == kItemChord) {
      int voice, code, dots, count;
      CBeatCounter duration;
      uint8_t shape;
      bool sameTime, stemDown, small, grace;
      TMDocInterfaceExport::ReadNoteBlock(item, m_Part, voice, duration, shape, code, dots, count,
                                    sameTime, stemDown, small, grace);
      // The length in 1024ths of a whole note: code 7 is 1024, a whole, and code 5 is 256, a
      // quarter. Each dot adds half of what was added before, so code 5 with two dots is 256 + 128
      // + 64 = 448. The decoded duration must match this exactly, with nothing left in the
      // denominator.
      int expected = 8 << code, add = expected;
      for (int d = 0; d < dots; ++d) expected += (add >>= 1);
      CBeatCounter d1024 = duration * CBeatCounter(1024, 1);
      NIFF_ASSERT(d1024.GetDenominator() == 1 && d1024.GetNumerator() == expected,
                  NiffConsistencyError(), "chord duration");
    }
    offset += n;
  }
}

void CPartExporter::EndBar(int type) {
  int later = m_RestBars;
  // Cleared here so that the next bar end does not write the same measures again.
  m_RestBars = 0;
  if (later > 0) CloseBar(kBarlineNormal);
  // For a rest of four bars, later is 3. The call above closes the first measure, the loop fills
  // the next three and closes two of them, and the last CloseBar ends the fourth with the real
  // barline. Reaching the score's last bar stops the loop early.
  for (int i = 0; i < later && !m_LastBarDone; ++i) {
    m_Writer.PreOutputStemOrRest(m_RestVoice, false, m_Timing);
    m_Writer.WriteWholeBarRest(m_Timing, m_RestVoice);
    if (i + 1 < later) CloseBar(kBarlineNormal);
  }
  CloseBar(type);
}

void CPartExporter::CloseBar(int type) {
  if (m_LastBarDone) return;
  m_Writer.PreOutputStemOrRest(-1, false, m_Timing);
  CBarPadderXML padder(m_XML, m_Divisions);
  // The padding unit is one division. MusicXML counts divisions to the quarter, so a whole note
  // has four times as many: with 6 divisions the unit is 1/24. The padding must come before
  // OnEndOfBar, as it fills up from the position the bar has reached.
  padder.PadOutBar(m_Timing, CBeatCounter(1, 4L * m_Divisions));
  m_Timing.OnEndOfBar();
  ++m_Measure;
  if (m_Measure - 1 >= m_Total) {
    // The score's last bar: its barline closes the score.
    if (type >= 1 && type <= 8) m_Writer.WriteBarlineSection(type, true);
    // The measure element stays open here. The end-of-score barline closes it, or the end of
    // Export does if the stream has none.
    m_LastBarDone = true;
    return;
  }
  // The right barline has to be written while the old measure is open. The value returned is for
  // the left edge of the following measure and therefore waits until that one has been started.
  int left = m_Writer.WriteBarlineSection(type, true);
  m_Writer.EndMeasure();
  m_Writer.StartNewMeasure(m_Measure);
  m_Writer.WriteBarlineSection(left, false);
}

void CPartExporter::OnBarline(const uint8_t* item) {
  m_Writer.EndAttributeSection();
  TMBarlineType type = TMDocInterface::ReadBarlineType(item);
  // A repeat before the first note of a system opens the current measure and ends no bar. After a
  // note the same type goes to the test below.
  if (type == kBarlineStartRepeat && !m_Written) {
    m_Writer.WriteBarlineSection(kBarlineStartRepeat, false);
    m_Written = true;
  } else if (TMDocInterface::SignifiesEndOfBar(type)) {
    m_Writer.OnReadBarline();
    EndBar(type);
    m_TimeSigTaken = false;
  } else if (type == kBarlineEndOfStaff) {
    if (m_Timing.IsMidBar(m_Content)) {
      m_Writer.OnReadBarline();
      EndBar(kBarlineEndOfStaff);
    }
    int bars = 0;
    m_Indexer.FindLongestStaffOnSystem(m_System, &bars);
    // The measures this stave lacks on the system. If the system began at measure 5, its longest
    // stave has 4 bars and this one closed 3, m_Measure is 8 and 4 + 5 - 8 = 1 is missing. A
    // negative result would mean that the stave and the index disagree.
    int missing = bars + m_SystemFirstMeasure - m_Measure;
    NIFF_ASSERT(missing >= 0, NiffConsistencyError(), "stave longer than its system");
    for (int i = 0; i < missing && m_Measure - 1 < m_Total; ++i) EndBar(kBarlineEndOfStaff);
    ++m_System;
    m_SystemFirstMeasure += bars;
    // The index is asked for another system only while bars remain, since after the last one there
    // need be no entry. The timing then restarts from that system's own bar list.
    if (m_Measure - 1 < m_Total) {
      CStaffInfo* entry = m_Indexer.FindEntry(m_System, m_Part, -1);
      NIFF_ASSERT(entry, NiffConsistencyError(), "system missing from the index");
      m_Writer.StartNewSystem();
      m_Timing.StartNewStaff(entry->GetBarList());
    }
    m_Written = m_Content = false;
    m_TimeSigTaken = false;
  } else if (type == kBarlineEndOfScore) {
    if (!m_EndOfScore && m_MeasureOpen) {
      m_Writer.EndMeasure();
      // Cleared so that a second end barline, or the end of Export, does not close the measure
      // again.
      m_MeasureOpen = false;
    }
    m_EndOfScore = true;
  }
  m_Skip = false;
}

void CPartExporter::OnClef(const uint8_t* item) {
  int code = (item[0] >> 3) & 15;
  static const struct {
    const char16_t* sign;
    int line;
  } kClefs[16] = {{MXMLSTR_SIGN_G, 1}, {MXMLSTR_SIGN_G, 2}, {MXMLSTR_SIGN_C, 1},
                  {MXMLSTR_SIGN_C, 2}, {MXMLSTR_SIGN_C, 3}, {MXMLSTR_SIGN_C, 4},
                  {MXMLSTR_SIGN_F, 3}, {MXMLSTR_SIGN_F, 4}, {MXMLSTR_SIGN_TAB, 5},
                  {MXMLSTR_SIGN_TAB, 3}, {MXMLSTR_SIGN_PERCUSSION, 0}, {MXMLSTR_SIGN_C, 0},
                  {MXMLSTR_SIGN_C, 0}, {MXMLSTR_SIGN_C, 0}, {MXMLSTR_SIGN_C, 0},
                  {MXMLSTR_SIGN_C, 0}};
  // Octave codes: 1 an octave down, 2 up, 3 two down, 4 two up.
  static const int kOctaves[8] = {0, -1, 1, -2, 2, 0, 0, 0};
  int octave = kOctaves[item[1] & 7];
  // A clef that changes nothing, such as one repeated at a new system, is not written again. The
  // signs are compared as pointers, which works because m_ClefSign is set from this table alone.
  if (m_ClefSign == kClefs[code].sign && m_ClefLine == kClefs[code].line && m_ClefOctave == octave)
    return;
  m_ClefSign = kClefs[code].sign;
  m_ClefLine = kClefs[code].line;
  m_ClefOctave = octave;
  m_Writer.WriteClef(m_ClefSign, m_ClefLine, m_ClefOctave);
}

void CPartExporter::OnKeySig(const uint8_t* item) {
  if (item[0] & 0x80) return;
  int count = (item[0] >> 4) & 7;
  // Bit 3 chooses sharps, which count as positive in MusicXML, and flats are negative: 0x38 gives
  // 3 and 0x30 gives -3.
  int key = (item[0] & 8) ? count : -count;
  m_Writer.WriteKeySignature(key);
  m_Writer.SetKeySig(key);
}

void CPartExporter::OnTimeSig(const uint8_t* item) {
  // The first time signature of a bar counts and further ones are passed over until a bar or staff
  // end clears the flag. One with the high bit of byte 1 set is not written and does not set the
  // flag.
  if (m_TimeSigTaken || (item[1] & 0x80)) return;
  m_TimeSigTaken = true;
  m_Writer.WriteTimeSignature(item[1] & 7, item[0] >> 3, (item[1] & 0x20) != 0);
}

void CPartExporter::OnChord(const uint8_t* item) {
  int voice, code, dots, count;
  CBeatCounter written;
  uint8_t shape;
  bool sameTime, stemDown, small, grace;
  TMDocInterfaceExport::ReadNoteBlock(item, m_Part, voice, written, shape, code, dots, count, sameTime,
                                stemDown, small, grace);
  CBeatCounter actual = grace ? CBeatCounter() : m_Writer.GetActualNoteDuration(written, voice);
  // The fit is tried on a copy, so a chord that is refused leaves the real timing where it was.
  // This comes before anything of the chord is written.
  CTMTimingInfo trial = m_Timing;
  CMusicXMLWriter::PositionTiming(trial, voice, sameTime);
  if (!trial.CanOutputNoteOrRest(actual)) {
    m_Skip = true;
    return;
  }
  m_Writer.PreOutputStemOrRest(voice, sameTime, m_Timing);
  // WriteChord must stay the first operand: the chord has to be written even when an earlier one
  // was already recorded.
  if (!m_Writer.WriteChord(item, m_Timing, actual) && !m_Range.found) {
    m_Range.found = true;
    m_Range.part = m_Part;
    m_Range.bar = m_Measure;
  }
}

// Works out a rest's lengths and tries them on a copy of the timing, changing nothing in the
// exporter. MarkMultipleRest and OnRest both rely on it, so the measure-style and the rest itself
// are judged by the same rule.
bool CPartExporter::RestFits(const uint8_t* item, CBeatCounter* written, CBeatCounter* actual,
                             bool* wholeBar) {
  bool multi = (item[0] & 8) != 0;
  int code = (item[0] >> 4) & 7;
  int dots = item[1] & 3;
  int voice = item[1] >> 6;
  bool sameTime = (item[0] & 0x80) != 0;
  FileExporting::CTimeSig sig = m_Timing.GetTimeSig();
  // A multi-bar rest lasts the bar, and so does a whole rest if the bar is no longer than a whole
  // note. In 3/4 a whole rest counts 3/4; in 3/2 it keeps its own length of 1/1.
  CBeatCounter bar(sig.GetNumerator(), sig.GetDenominator());
  *wholeBar = multi || (code == 7 && bar <= CBeatCounter(1, 1));
  *written = *wholeBar ? bar : TMDocInterfaceExport::GetDuration(code, dots);
  *actual = m_Writer.GetActualNoteDuration(*written, voice);
  CTMTimingInfo trial = m_Timing;
  CMusicXMLWriter::PositionTiming(trial, voice, sameTime);
  return trial.CanOutputNoteOrRest(*actual);
}

// Before the attributes close: the measure-style of a multi-bar rest that
// will be written here.
void CPartExporter::MarkMultipleRest(const uint8_t* item) {
  int bars = MultiRestBars(item);
  if (bars < 2 || m_Skip || m_LastBarDone) return;
  CBeatCounter written, actual;
  bool wholeBar = false;
  if (RestFits(item, &written, &actual, &wholeBar)) m_Writer.WriteMultipleRest(bars);
}

void CPartExporter::OnRest(const uint8_t* item) {
  CBeatCounter written, actual;
  bool wholeBar = false;
  if (!RestFits(item, &written, &actual, &wholeBar)) {
    m_Skip = true;
    return;
  }
  int code = (item[0] >> 4) & 7;
  int voice = item[1] >> 6;
  bool sameTime = (item[0] & 0x80) != 0;
  m_Writer.PreOutputStemOrRest(voice, sameTime, m_Timing);
  m_Writer.WriteRest(item, m_Timing, written, actual, code, wholeBar);
  int bars = MultiRestBars(item);
  // When several voices hold such rests in one bar, the longest sets the number of measures and
  // the voice. An ordinary rest gives -1 here and changes nothing.
  if (bars - 1 > m_RestBars) {
    m_RestBars = bars - 1;
    m_RestVoice = voice;
  }
}

void CPartExporter::OnGroup(const uint8_t* item) {
  int type = (item[0] >> 3) & 15;
  int voice = item[2] >> 6;
  // Fourteen bits in steps of eight: bytes 1 and 2 holding 0x02 and 0x01 give (256 + 2) * 8 =
  // 2064. The top two bits of byte 2 are the voice and must be masked off.
  int length = ((item[2] & 0x3F) * 256 + item[1]) * 8;
  if (type == kGroupSlur) {
    m_Writer.OnReadSlur(voice, length);
  } else if (type == kGroupTie) {
    m_Writer.SetNextChordIsTied(true);
  } else if (type == kGroupTuplet) {
    // A separate reader follows the tuplet's notes from this item on, so looking ahead does not
    // move m_Timing.
    CTMReader reader;
    reader.InheritTimingInfo(m_Timing, false, true, true, m_Part);
    reader.SetFirstBlock(item, m_Part);
    CNiffDescriptionTuplet tuplet;
    bool valid = false;
    try {
      tuplet.ReadFromTMDoc(item, m_Part, reader, &valid, true);
    } catch (const CNiffWriterError& e) {
      // A tuplet of zero ratio or span, or one the tuplet reader skips, is
      // dropped as the score readers drop it.
      if (e.GetReason() != ErrorNiffWriter_Reason_ZeroTuplet &&
          e.GetReason() != ErrorNiffWriter_Reason_IgnoredTuplet)
        throw;
      valid = false;
    }
    if (valid) m_Writer.OnReadTuplet(voice, length, (item[3] & 0x7F) * (item[4] + 1) * 8, tuplet);
  }
}

void CPartExporter::Export() {
  // One writer serves all the parts, so what the previous part left in it has to be cleared first.
  m_Writer.Reset();
  m_Writer.SetPart(m_Part);
  m_XML.StartXMLSectionWithParam(MXMLSTR_PARTID, m_Part, MXMLSTR_P, nullptr);
  int transposition = 0;
  bool percussion = false;
  GetInstrumentInfo(m_Part, nullptr, nullptr, nullptr, nullptr, &transposition, &percussion,
                    nullptr, nullptr);
  const uint8_t* stream = manuscriptArea[m_Part];
  // A stave without a stream gets length 0 and skips the walk, but still comes out as a part with
  // one measure.
  int32_t length = stream ? manuscriptPtr[m_Part] : 0;
  int version = CurrentScoreVersion.load();
  if (stream) CheckDurations(stream, length, version);

  m_Writer.StartNewMeasure(1);
  m_MeasureOpen = true;
  CTMReaderDivisionsCalculator divisions;
  // The divisions are set once, in the first measure, and must suit the whole part, so the stave
  // is read through before any note is written.
  m_Divisions = stream ? divisions.GetDivisions(m_Part) : 1;
  m_Writer.SetMeasureAttributes(m_Divisions, m_Part, transposition);
  if (percussion) {
    bool used[32];
    int numbers[32];
    CTMReaderDrumSoundEnumerator drums;
    // WritePartList numbers the drums with the same reader, so the instrument numbers used by the
    // notes agree with the ids declared there.
    drums.GetDrumInfo(m_Part, used, numbers);
    m_Writer.SetDrumSounds(numbers, true);
  }
  m_Writer.StartAttributeSection();
  if (CStaffInfo* entry = m_Indexer.FindEntry(0, m_Part, -1)) m_Timing.StartNewStaff(entry->GetBarList());

  for (int32_t offset = 0; stream && offset < length && !m_EndOfScore;) {
    int n = ItemLengthAt(stream, length, offset, version);
    if (n <= 0) break;
    const uint8_t* item = stream + offset;
    offset += n;
    int kind = TMDocInterface::ReadBlockType(item);
    if (kind != kItemBarline) m_Content = true;
    switch (kind) {
      case kItemBarline:
        OnBarline(item);
        break;
      case kItemClef:
        OnClef(item);
        break;
      case kItemKeySig:
        OnKeySig(item);
        break;
      case kItemTimeSig:
        OnTimeSig(item);
        break;
      case kItemChord:
      case kItemRest:
        // The measure-style belongs inside the attributes element, so it has to be written before
        // the next call closes it.
        if (kind == kItemRest) MarkMultipleRest(item);
        m_Writer.EndAttributeSection();
        if (!m_Writer.PassedAttributeSection() || m_Skip || m_LastBarDone) {
          // A chord or rest that is not written still counts for m_Written, so a later repeat is
          // not taken for one at the system's start.
          m_Written = true;
          break;
        }
        if (kind == kItemChord) OnChord(item);
        else OnRest(item);
        m_Written = true;
        break;
      case kItemGroup:
        m_Writer.EndAttributeSection();
        if (!m_Writer.PassedAttributeSection() || m_Skip) break;
        OnGroup(item);
        break;
      case kItemMisc: {
        int misc = TMDocInterface::ReadMiscBlockType(item);
        if (misc == kMiscCrescendo) m_Writer.OnReadHairpin(item, 2);
        else if (misc == kMiscDiminuendo) m_Writer.OnReadHairpin(item, 1);
        break;
      }
      default:
        break;
    }
  }
  m_Writer.EndAttributeSection();
  if (m_MeasureOpen && !m_EndOfScore) m_Writer.EndMeasure();
  m_XML.EndXMLSection(MXMLSTR_PART);
}

void WritePartList(CXMLWriter& xml, int staves) {
  xml.StartXMLSection(MXMLSTR_PARTLIST);
  if (staves <= 1) {
    // MusicXML needs one part at least.
    xml.StartXMLSectionWithParam(MXMLSTR_SCOREPARTID, 1, MXMLSTR_P, nullptr);
    xml.WriteXMLTagString(MXMLSTR_PARTNAME, MXMLSTR_EMPTY);
    xml.EndXMLSection(MXMLSTR_SCOREPART);
  }
  // Carried through the loop by GetInstrumentInfo, so that parts without percussion get successive
  // MIDI channels.
  int counter = 1;
  for (int k = 1; k < staves; ++k) {
    xml.StartXMLSectionWithParam(MXMLSTR_SCOREPARTID, k, MXMLSTR_P, nullptr);
    char16_t name[kInstrumentNameUnits + 1], abbr[kAbbrUnits + 1];
    int program = 1, channel = 1, keys[kPercussionKeys];
    bool percussion = false;
    GetInstrumentInfo(k, name, abbr, &program, &channel, nullptr, &percussion, keys, &counter);
    bool used[32];
    int numbers[32];
    if (percussion) {
      CTMReaderDrumSoundEnumerator drums;
      drums.GetDrumInfo(k, used, numbers);
    }
    xml.WriteXMLTagString(MXMLSTR_PARTNAME, name);
    xml.WriteXMLTagString(MXMLSTR_PARTABBREVIATION, abbr);
    char16_t id[32];
    if (!percussion) {
      InstrumentId(k, 1, id);
      xml.StartXMLSectionWithParam(MXMLSTR_SCOREINSTRUMENTID, id, nullptr, nullptr);
      xml.WriteXMLTagString(MXMLSTR_INSTRUMENTNAME, name);
      xml.EndXMLSection(MXMLSTR_SCOREINSTRUMENT);
      xml.StartXMLSectionWithParam(MXMLSTR_MIDIINSTRUMENTID, id, nullptr, nullptr);
      xml.WriteXMLTagInt(MXMLSTR_MIDICHANNEL, channel);
      xml.WriteXMLTagInt(MXMLSTR_MIDIPROGRAM, program);
      xml.EndXMLSection(MXMLSTR_MIDIINSTRUMENT);
    } else {
      // There are two loops because MusicXML wants the score-instrument elements of a part before
      // its midi-instrument elements. Both take the id from the same numbers, which ties the pairs
      // together.
      for (int i = 0; i < 32; ++i) {
        if (!used[i]) continue;
        InstrumentId(k, numbers[i], id);
        xml.StartXMLSectionWithParam(MXMLSTR_SCOREINSTRUMENTID, id, nullptr, nullptr);
        int key = keys[i];
        // Keys outside the range of the drum name table take the part's name, which keeps the
        // index inside the table.
        bool named = key >= kMXMLFirstDrumKey && key < kMXMLFirstDrumKey + kMXMLDrumCount;
        xml.WriteXMLTagString(MXMLSTR_INSTRUMENTNAME,
                              named ? MXMLSTR_DRUM[key - kMXMLFirstDrumKey] : name);
        xml.EndXMLSection(MXMLSTR_SCOREINSTRUMENT);
      }
      for (int i = 0; i < 32; ++i) {
        if (!used[i]) continue;
        InstrumentId(k, numbers[i], id);
        xml.StartXMLSectionWithParam(MXMLSTR_MIDIINSTRUMENTID, id, nullptr, nullptr);
        xml.WriteXMLTagInt(MXMLSTR_MIDICHANNEL, 10);
        xml.WriteXMLTagInt(MXMLSTR_MIDIPROGRAM, 1);
        // MusicXML numbers the keys 1-128; ours are MIDI note numbers 0-127.
        xml.WriteXMLTagInt(MXMLSTR_MIDIUNPITCHED, keys[i] + 1);
        xml.EndXMLSection(MXMLSTR_MIDIINSTRUMENT);
      }
    }
    xml.EndXMLSection(MXMLSTR_SCOREPART);
  }
  xml.EndXMLSection(MXMLSTR_PARTLIST);
}

void MarkSaved(const char16_t* path) {
  File_SetType(path, kFileKindMusicXML);
  if (g_ScoreDocHooks.setSaved) g_ScoreDocHooks.setSaved(true);
  // The path is copied and converted in place before the file name is taken from it, so xmlPath
  // gets the converted form.
  Uni_strlcpy(XMLFileChecked, path, 260);
  ConvertUTFUnicodeToStandardUnicode(XMLFileChecked, 260);
  copyFilenameOnlyTo(xmlPath, XMLFileChecked);
  outputSaved = true;
  if (g_ScoreDocHooks.setOutputWindowTitle) g_ScoreDocHooks.setOutputWindowTitle();
  setScanStatusOutputSaved();
}

}  // namespace

// --- Instruments -----------------------------------------------------------------

void GetInstrumentInfo(int stave, char16_t* name, char16_t* abbreviation, int* program,
                       int* channel, int* transposition, bool* percussion, int* percussionKeys,
                       int* channelCounter) {
  NIFF_ASSERT(!channelCounter || channel, NiffConsistencyError(), "counter without channel");
  NIFF_ASSERT(stave >= 0 && stave < kPageSlots, NiffConsistencyError(), "stave");
  char16_t own[kInstrumentNameUnits];
  std::memcpy(own, StaveInstrument[stave], sizeof own);
  // The stored name may fill its field to the last unit, so the copy is terminated here before it
  // is used as a string.
  own[kInstrumentNameUnits - 1] = 0;
  if (name && abbreviation) {
    Uni_strlcpy(name, own, kInstrumentNameUnits);
    Uni_strlcpy(abbreviation, GetInstrumentAbbreviation(stave), kAbbrUnits);
  }
  signed char shift = 0;
  int keys[kPercussionKeys];
  int prog = getMIDIProgram(own, &shift, stave, keys, nullptr);
  // Three lines or fewer, or a program above 999, mean percussion. Tablature overrules both and
  // falls back to the stave's default program.
  bool drums = Lines(stave) <= 3 || prog > 999;
  if (drums && IsTab(stave)) {
    prog = defaultMIDIProgram(stave);
    drums = false;
  }
  if (prog < 1 || prog > 128) prog = drums ? 1 : defaultMIDIProgram(stave);
  if (drums) {
    prog = 1;
    if (channel) *channel = 10;
  } else if (channel) {
    *channel = channelCounter ? *channelCounter : 1;
    // The counter runs 8, 9, 11: channel 10 is skipped because MIDI percussion uses it.
    if (channelCounter && ++*channelCounter == 10) *channelCounter = 11;
  }
  if (program) *program = prog;
  if (transposition) *transposition = drums ? 0 : shift;
  if (percussion) *percussion = drums;
  if (percussionKeys) std::memcpy(percussionKeys, keys, sizeof keys);
}

// --- Helper readers ---------------------------------------------------------------

void CTMReaderDivisionsCalculator::OnEncounterDuration(const CBeatCounter& d) {
  // A zero length sets no demand on the divisions, and a denominator of zero or less cannot enter
  // a common denominator.
  if (d.GetNumerator() == 0 || d.GetDenominator() <= 0) return;
  m_LCD = CBeatCounter::FindLowestCommonDenominator(m_LCD, d.GetDenominator());
}

void CTMReaderDivisionsCalculator::OutputNoteStem(const CNiffDescriptionChord& chord) {
  if (!chord.IsArrhythmicNote()) {
    // The sounding length counts, so the tuplet ratio is applied: a triplet eighth is 1/8 * 2/3 =
    // 1/12 and brings 12 into the common denominator.
    CBeatCounter d = chord.GetWrittenDuration() *
                     m_SymbolManager.GetActiveTupletTransformationRatio(chord.GetVoiceID());
    OnEncounterDuration(d);
  }
  CTMReader::OutputNoteStem(chord);
}

void CTMReaderDivisionsCalculator::OutputRest(const CNiffDescriptionRest& rest) {
  OnEncounterDuration(rest.GetDuration() *
                      m_SymbolManager.GetActiveTupletTransformationRatio(rest.GetVoiceID()));
  CTMReader::OutputRest(rest);
}

void CTMReaderDivisionsCalculator::OnReadTimeSig(const FileExporting::CTimeSig& sig,
                                                 bool invisible) {
  // Padding rests fill whole bars, so the bar's length must be expressible.
  OnEncounterDuration(CBeatCounter(sig.GetNumerator(), sig.GetDenominator()));
  CTMReader::OnReadTimeSig(sig, invisible);
}

int CTMReaderDivisionsCalculator::GetDivisions(int stave) {
  m_LCD = 1;
  PreOutputNewStaff(std::deque<CBarInfo>());
  SetFirstBlock(manuscriptArea[stave], stave);
  ReadScore(0);
  // The denominator counts parts of a whole note and divisions those of a quarter. Eighths and
  // triplet eighths give 24, hence 6 divisions: 3 for an eighth, 2 for a triplet one. Results
  // below 1 become 1.
  long d = m_LCD / 4;
  return d < 1 ? 1 : static_cast<int>(d);
}

void CTMReaderDrumSoundEnumerator::OnReadNotehead(const CNiffDescriptionChord& chord, int note) {
  CTMReader::OnReadNotehead(chord, note);
  int code = chord.GetNotehead(note).line + 12;
  NIFF_ASSERT(code >= 0 && code < 32, NiffConsistencyError(), "drum position");
  // A position is counted at its first note; later notes on it change nothing. The range check
  // above must come first, as the code is used as an index.
  if (!m_Used || m_Used[code]) return;
  NIFF_ASSERT(m_Counter <= 32, NiffConsistencyError(), "drum table full");
  m_Used[code] = true;
  ++m_Counter;
}

void CTMReaderDrumSoundEnumerator::GetDrumInfo(int stave, bool used[32], int numbers[32]) {
  bool percussion = false;
  GetInstrumentInfo(stave, nullptr, nullptr, nullptr, nullptr, nullptr, &percussion, nullptr,
                    nullptr);
  NIFF_ASSERT(percussion, NiffConsistencyError(), "not a percussion stave");
  for (int i = 0; i < 32; ++i) used[i] = false;
  // Points into the caller's array while the stave is read and is set back to null afterwards, so
  // no pointer to it is kept.
  m_Used = used;
  m_Counter = 1;
  if (manuscriptArea[stave]) {
    PreOutputNewStaff(std::deque<CBarInfo>());
    SetFirstBlock(manuscriptArea[stave], stave);
    ReadScore(0);
  }
  m_Used = nullptr;
  int next = 1;
  // Numbers follow the position on the staff and not the order of the notes: positions 12, 14 and
  // 19 get 1, 2 and 3. Unused ones get -1.
  for (int i = 0; i < 32; ++i) numbers[i] = used[i] ? next++ : -1;
}

// --- The export ----------------------------------------------------------------------

bool SaveMusicXMLFile(const char16_t* path) {
  CMusicXMLWriter writer;
  CXMLWriter& xml = writer.XML();
  if (!xml.OpenFile(path)) return false;
  OutOfRange range;
  try {
    CTMReaderIndexer indexer;
    // Must be set before indexing. The total and the system lengths have to count a multi-bar rest
    // as the measures EndBar writes for it, or the parts would drift apart.
    indexer.SetMultiRestsAsBars(true);
    indexer.IndexWholeScore();
    int total = indexer.CountBarsInScore();
    CMusicXMLWriter::SetMXMLUnits(GetMXMLUnits(StaveSize));
    xml.Write(MXMLSTR_XMLVERSION, MXMLSTR_NEWLINE);
    xml.Write(MXMLSTR_DOCTYPESCOREPARTWISE, MXMLSTR_NEWLINE);
    xml.StartXMLSection(MXMLSTR_SCOREPARTWISE);
    writer.WriteHeaderSection();
    int staves = ScoreStaves();
    WritePartList(xml, staves);
    // Without parts the list still declares P1, so a part with that id and one empty measure has
    // to follow.
    if (staves <= 1) {
      xml.StartXMLSectionWithParam(MXMLSTR_PARTID, 1, MXMLSTR_P, nullptr);
      writer.StartNewMeasure(1);
      writer.EndMeasure();
      xml.EndXMLSection(MXMLSTR_PART);
    }
    for (int k = 1; k < staves; ++k) {
      CPartExporter part(writer, indexer, k, total, range);
      part.Export();
    }
    xml.EndXMLSection(MXMLSTR_SCOREPARTWISE);
  } catch (const CNiffWriterError&) {
    xml.AbandonFile();
    Msgs_Report(0, kMsgMusicXMLFailed);
    return false;
  }
  // Closing can still fail after everything was written, so the document is marked as saved only
  // when this succeeds.
  if (!xml.CloseFile()) {
    Error_Report(0, fl_error.errmess);
    return false;
  }
  MarkSaved(path);
  if (range.found) Msgs_Report(0, kMsgNoteOutOfRange, range.bar, range.part);
  return true;
}
