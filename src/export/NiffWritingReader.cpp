/*
 * Turns the indexed score into NIFF calls. OutputNiffNotation goes through pages, systems and
 * staves, opens each with its header and points one CTMReaderWriter at the stave's items. The
 * reader overrides the base walker's callbacks: a read callback updates the state and starts
 * symbols, an output callback writes the chunk and then tells the open symbols to add their nodes.
 * Small look-ahead readers walk on from the current item to decide whether a slur, hairpin or tie
 * can be completed before it is started. Lyrics, and ties that cross a system break, are kept in
 * lists and written later.
 */
#include "export/NiffWritingReader.h"

#include <climits>

#include "document/ManuscriptStore.h"
#include "document/PageRecord.h"
#include "document/ScoreFile.h"
#include "document/PageStoreLinks.h"
#include "export/NiffApiSink.h"
#include "export/TMReaderReadAhead.h"

namespace {

// Page units into a SHORT field, held to its range.
SHORT Short(int32_t v) {
  // A plain cast would wrap: 40000 would turn into -25536 where this gives 32767.
  if (v > SHRT_MAX) return SHRT_MAX;
  if (v < SHRT_MIN) return SHRT_MIN;
  return static_cast<SHORT>(v);
}

// Walks on from a slur or hairpin item as the writer would and counts the
// nodes the symbol it starts gets before the stave ends.
class CTMReaderSpannerNodes : public CTMReaderReadAhead {
 public:
  // Members die before the base class part, so the symbols must go while m_Counter still exists:
  // their destructors call OnExpire on it.
  ~CTMReaderSpannerNodes() override { ReleaseSymbols(); }
  // Starts the symbol directly in this walk's own manager, without the test in CTMReaderWriter
  // that created this walk.
  void StartSlur(const CNiffDescriptionSlur& slur) override {
    OnStartSymbol(m_SymbolManager.StartSlur(slur));
  }
  void OnReadSlur(const CNiffDescriptionSlur& slur) override { StartSlur(slur); }
  void OnReadHairpin(const CNiffDescriptionHairpin& hairpin) override {
    OnStartSymbol(m_SymbolManager.StartHairpin(hairpin));
  }
  CNiffSymbolEventHandler* GetEventHandler() override { return &m_Counter; }
  int CountNodes() {
    ReadScore(0);
    return m_Counter.GetNodeCount();
  }

 private:
  CNiffNodeCounter m_Counter;
};

}  // namespace

// --- Single objects -------------------------------------------------------------

void CNiffNotationWriter::OutputBarline(const CBeatCounter& time, TMBarlineType type) const {
  bool before = false, after = false, firstThick = false, laterThick = false;
  // Two lines without extras are the starting case. Types 6 and 8 keep it, types 2, 3, 4 and 7 add
  // to it, and any type not listed is written as a single line.
  int lines = 2;
  switch (type) {
    case 2: firstThick = true; after = true; break;
    case 3: before = true; laterThick = true; break;
    case 4: before = after = firstThick = laterThick = true; break;
    case 6: case 8: break;
    case 7: laterThick = true; break;
    default: lines = 1; break;
  }
  NiffCalls().WriteBarline(time, before, after, firstThick, laterThick, lines);
}

void CNiffNotationWriter::OutputNoteStem(const CNiffDescriptionChord& chord,
                                         const CBeatCounter&) const {
  CNiffApiSink& niff = NiffCalls();
  niff.WriteNoteStem();
  niff.WriteTagVoiceID(chord.GetVoiceID());
  niff.WriteTagStemDirection(chord.IsStemDown());
  if (chord.IsSmallNote()) {
    // A small note gets one of two tags: grace note if it takes no rhythmic time, small size
    // otherwise. The notehead makes the same choice, so stem and head agree.
    if (chord.IsArrhythmicNote()) niff.WriteTagGraceNote();
    else niff.WriteTagSmallSize();
  }
}

void CNiffNotationWriter::OutputClef(uint8_t shape, int8_t step, uint8_t octave) const {
  NiffCalls().WriteClef(shape, step, octave);
}

void CNiffNotationWriter::OutputTimeSig(const FileExporting::CTimeSig& sig, bool invisible) const {
  NiffCalls().WriteTimeSig(static_cast<RATIONAL>(sig));
  if (invisible) NiffCalls().WriteTagInvisible();
}

void CNiffNotationWriter::OutputKeySig(int8_t key) const { NiffCalls().WriteKeySig(key); }

void CNiffNotationWriter::OutputTabFret(int fret, int string) const {
  // -1 marks a head without a tab string, which is normal for ordinary notes and writes nothing.
  if (string == -1) return;
  NIFF_ASSERT(string >= 0 && string < 6, NiffConsistencyError(), "tab string");
  NiffCalls().WriteTabFretNumber(static_cast<BYTE>(fret), string);
}

void CNiffNotationWriter::OutputGuitarGrid(uint8_t frets, uint8_t strings,
                                           int32_t textOffset) const {
  NiffCalls().WriteGuitarGrid(frets, strings, textOffset);
}

void CNiffNotationWriter::OutputGuitarChordSymbol(int32_t textOffset) const {
  NiffCalls().WriteGuitarChordSymbol(textOffset);
}

void CNiffNotationWriter::OutputAccidentals(const uint8_t shapes[2]) const {
  // A zero shape is an empty place, so a note gets none, one or two accidentals.
  for (int i = 0; i < 2; ++i)
    if (shapes[i]) NiffCalls().WriteAccidental(shapes[i]);
}

void CNiffNotationWriter::OutputDots(int n) const {
  for (int i = 0; i < n; ++i) NiffCalls().WriteAugmentationDot();
}

void CNiffNotationWriter::OutputRest(const CNiffDescriptionRest& rest) const {
  NiffCalls().WriteRest(rest.GetShape(), static_cast<RATIONAL>(rest.GetDuration()));
  // The voice tag has to come before the dots, because a tag belongs to the chunk written last.
  NiffCalls().WriteTagVoiceID(rest.GetVoiceID());
  OutputDots(rest.GetDotCount());
}

void CNiffNotationWriter::OutputNotehead(const CNiffDescriptionChord& chord, int note) const {
  CNiffApiSink& niff = NiffCalls();
  niff.WriteNotehead(chord.GetShape(), static_cast<RATIONAL>(chord.GetWrittenDuration()),
                     static_cast<SIGNEDBYTE>(chord.GetNoteLine(note)));
  if (chord.IsSmallNote()) {
    if (chord.IsArrhythmicNote()) niff.WriteTagGraceNote();
    else niff.WriteTagSmallSize();
  }
  const NiffNotehead& head = chord.GetNotehead(note);
  OutputTabFret(head.fret, head.string);
  // The first note decides for the whole chord: tab chords carry no accidentals.
  if (!chord.IsTabNote(0)) OutputAccidentals(head.shapes);
  OutputDots(chord.GetDotCount());
}

void CNiffNotationWriter::OutputArticulationMarks(uint32_t flags) const {
  // Bit 0 stands for mark 1, so flags 0x5 write marks 1 and 3. Bits from 12 up are ignored.
  for (int bit = 0; bit < 12; ++bit)
    if (flags & (1u << bit)) NiffCalls().WriteArticulationMark(static_cast<SHORT>(bit + 1));
}

void CNiffNotationWriter::OutputNewTimeSlice(const CBeatCounter& time) const {
  NiffCalls().WriteEventTimeSlice(static_cast<RATIONAL>(time));
}

void CNiffLyricList::OutputLyricToFile(const CNiffDescriptionTextLyric& lyric) {
  lyric.OutputToNiffFile();
}

// --- The writing reader --------------------------------------------------------------

void CTMReaderWriter::PreOutputNewStaff(const std::deque<CBarInfo>& bars) {
  CTMReader::PreOutputNewStaff(bars);
  m_NextChordIsTied = false;
  m_TimeSigWritten = false;
  m_Lyrics.Delete();
  // Only starts that were never written are dropped. m_TiesToBreak and m_TiesToEnd must survive,
  // since they carry ties from one system to the next.
  m_TieStarts.clear();
}

// Lyrics gather in the buffer while texts are read. The handlers of other items call this first,
// so a batch is written ahead of the next item's chunks and does not mix with a later batch.
void CTMReaderWriter::FlushLyricBuffer() {
  if (m_Lyrics.IsEmpty()) return;
  m_Lyrics.OutputToFile();
  m_Lyrics.Delete();
}

void CTMReaderWriter::OnEndOfBar(TMBarlineType type) {
  FlushLyricBuffer();
  CTMReader::OnEndOfBar(type);
  // Written after the base class has handled the bar end, because the barline takes its time from
  // m_Timing.
  WriteBarline(type);
  m_TimeSigWritten = false;
}

void CTMReaderWriter::WriteBarline(TMBarlineType type) {
  m_Writer.OutputBarline(m_Timing.GetPosAbsolute(), type);
}

void CTMReaderWriter::OnReadClef(uint8_t shape, int8_t step, uint8_t octave) {
  FlushLyricBuffer();
  CTMReader::OnReadClef(shape, step, octave);
  m_Writer.OutputClef(shape, step, octave);
}

void CTMReaderWriter::OnReadKeySig(int8_t key) {
  FlushLyricBuffer();
  CTMReader::OnReadKeySig(key);
  // A key with bit 64 set still reaches the base reader but is not written.
  if (!(key & 64)) m_Writer.OutputKeySig(key);
}

void CTMReaderWriter::OnReadTimeSig(const FileExporting::CTimeSig& sig, bool invisible) {
  FlushLyricBuffer();
  CTMReader::OnReadTimeSig(sig, invisible);
  // Only the first time signature of a bar is written; later ones still update the reader's state.
  // The flag falls at the end of the bar.
  if (m_TimeSigWritten) return;
  m_Writer.OutputTimeSig(sig, invisible);
  m_TimeSigWritten = true;
}

void CTMReaderWriter::OnReadChord(const CNiffDescriptionChord& chord) {
  // Looked for before the chord's time is counted, as the decoder's own
  // look-ahead is.
  if (m_NextChordIsTied) {
    // Heads already marked as tied find their end on this stave, so only the others are tried over
    // the break. The entry keeps ID -1 until the start node is written, as no ID is needed before
    // then.
    for (int n = 0; n < chord.GetNoteCount(); ++n)
      if (!chord.GetNotehead(n).tied && TieCrossesBreak(chord, n))
        m_TieStarts.push_back({-1, m_Stave, chord.GetVoiceID() < 0 ? 0 : chord.GetVoiceID(),
                               chord.GetNoteLineForTies(n)});
  }
  CTMReader::OnReadChord(chord);
  // Cleared after the base call, since OnReadNotehead still tests the flag for this chord's heads.
  m_NextChordIsTied = false;
}

void CTMReaderWriter::OnReadNoteStem(const CNiffDescriptionChord& chord) {
  FlushLyricBuffer();
  CTMReader::OnReadNoteStem(chord);
  m_Writer.OutputArticulationMarks(chord.GetArticFlags());
}

void CTMReaderWriter::NotifySymbolManager(const CNiffEventOnReadStem& event) {
  // The open symbols hear the stem first, so a beam that ended with the previous note leaves
  // before a new one starts. In the other order StartBeam would find the old beam open, and the
  // new beam would count its own first stem.
  CTMReader::NotifySymbolManager(event);
  StartBeamIfNecessary(event);
}

void CTMReaderWriter::StartBeamIfNecessary(const CNiffEventOnReadStem& event) {
  if (event.IsStartOfBeam()) StartBeam(event.GetVoiceID(), event.GetNumNotesInBeam());
}

void CTMReaderWriter::StartBeam(int voice, int notes) {
  // Negative voices become 0 as they do in the voice events; otherwise the beam would never hear
  // its stems.
  m_SymbolManager.StartBeam(voice < 0 ? 0 : voice, notes);
}

void CTMReaderWriter::StartTie(int voice, int line) {
  m_SymbolManager.StartTie(voice < 0 ? 0 : voice, line);
}

// Tries the symbol out on a separate reader that starts at the current item with a copy of this
// reader's state, so the real walk does not move. A symbol that would get only its start node is
// not begun, since its first chunk would already announce two nodes.
bool CTMReaderWriter::SpannerGetsBothNodes() const {
  const uint8_t* item = GetCurrentBlock();
  if (!item) return false;
  CTMReaderSpannerNodes ahead;
  ahead.InheritState(*this);
  ahead.SetFirstBlock(item, m_Stave);
  return ahead.CountNodes() >= 2;
}

void CTMReaderWriter::StartSlur(const CNiffDescriptionSlur& slur) {
  // A slur that fails the test is left out entirely, with neither a state nor an ID.
  if (SpannerGetsBothNodes()) CTMReader::StartSlur(slur);
}

void CTMReaderWriter::StartHairpin(const CNiffDescriptionHairpin& hairpin) {
  if (SpannerGetsBothNodes()) m_SymbolManager.StartHairpin(hairpin);
}

void CTMReaderWriter::OutputNoteStem(const CNiffDescriptionChord& chord) {
  CTMReader::OutputNoteStem(chord);
  m_Writer.OutputNoteStem(chord, m_Timing.GetCurrentPosition());
  // Sent after the stem and its tags, so that the beam, tuplet, slur and hairpin nodes follow the
  // stem they hang on.
  NotifySymbolManager(CNiffEventOnOutputStem(chord));
}

void CTMReaderWriter::OnReadNotehead(const CNiffDescriptionChord& chord, int note) {
  // Started before the base call so that the new tie hears this same notehead and takes it as its
  // start node.
  if (m_NextChordIsTied && chord.GetNotehead(note).tied)
    StartTie(chord.GetVoiceID(), chord.GetNoteLineForTies(note));
  CTMReader::OnReadNotehead(chord, note);
}

void CTMReaderWriter::OutputNotehead(const CNiffDescriptionChord& chord, int note) {
  m_Writer.OutputNotehead(chord, note);
  NotifySymbolManager(CNiffEventOnOutputNotehead(chord.GetVoiceID(), chord.GetNoteLine(note),
                                                 chord.GetNoteLineForTies(note),
                                                 chord.IsSmallNote()));
  // Ties over a break have no state in the symbol manager, so their nodes are written here by
  // hand.
  WriteCrossingTieNodes(chord, note);
}

namespace {
// The tie look-ahead of the item decoder stops at the end of the stave; this
// one walks on over one system break (and a page break with it).
class CTieOverBreakLookAhead : public CTMReaderTie {
 public:
  using CTMReaderTie::CTMReaderTie;
  void OnEndOfStaff() override {
    // The first stave end is walked over and the second one stops the search, so a tie can reach
    // into the next system but no further.
    if (++m_Breaks > 1) SetIsFinished(true);
  }
  // Left empty so that a page end does not stop the search when the next system is on a new page.
  void OnEndOfPage() override {}
  int Breaks() const { return m_Breaks; }

 private:
  int m_Breaks = 0;
};
}  // namespace

bool CTMReaderWriter::TieCrossesBreak(const CNiffDescriptionChord& chord, int note) const {
  const uint8_t* item = GetCurrentBlock();
  if (!item) return false;
  CTieOverBreakLookAhead ahead(chord.GetNoteLineForTies(note), chord.GetVoiceID());
  ahead.InheritState(*this);
  ahead.SetFirstBlock(item, m_Stave);
  // No break passed means that the end lies on this stave and is an ordinary tie; two mean that
  // the search gave up. Only exactly one makes a crossing tie.
  return ahead.CanNoteBeTied() && ahead.Breaks() == 1;
}

void CTMReaderWriter::WriteCrossingTieNodes(const CNiffDescriptionChord& chord, int note) {
  // Negative voices become 0 here as in OnReadChord, so the stored entry and this note compare
  // equal.
  const int voice = chord.GetVoiceID() < 0 ? 0 : chord.GetVoiceID();
  const int line = chord.GetNoteLineForTies(note);
  // The end node: the first chord of the voice on the next stave of the slot
  // holds the note, as the look-ahead found.
  if (!chord.IsArrhythmicNote()) {
    for (auto it = m_TiesToEnd.begin(); it != m_TiesToEnd.end(); ++it) {
      if (it->slot != m_Stave || it->voice != voice || it->line != line) continue;
      NiffCalls().WriteTie();
      NiffCalls().WriteTagMultiNodeSymbolTags(static_cast<SHORT>(it->id), 0);
      // The iterator is invalid after erase, so the loop must be left at once.
      m_TiesToEnd.erase(it);
      break;
    }
  }
  // Runs after the end search, so a note in the middle of a chain first ends the tie from the
  // previous system and then starts its own.
  for (auto it = m_TieStarts.begin(); it != m_TieStarts.end(); ++it) {
    if (it->slot != m_Stave || it->voice != voice || it->line != line) continue;
    // Copied out before erase destroys the entry.
    CrossingTie tie = *it;
    m_TieStarts.erase(it);
    // Taken from the same counter as ordinary ties, so the two sorts cannot share an ID.
    tie.id = m_SymbolManager.AllocateNewSymbolID(kSymbolTie);
    NiffCalls().WriteTie();
    NiffCalls().WriteTagTieDirection(2);
    // The four nodes are the start note, the end of this system, the start of the next one and the
    // end note. Only this first chunk gives the number; the other three pass 0.
    NiffCalls().WriteTagMultiNodeSymbolTags(static_cast<SHORT>(tie.id), 4);
    m_TiesToBreak.push_back(tie);
    break;
  }
}

// The system-end parts close the stave the ties start on; the system-start
// parts open the slot's stave in the next system.
void CTMReaderWriter::WriteCrossingTieBreaks(bool start) {
  for (const CrossingTie& tie : start ? m_TiesToEnd : m_TiesToBreak) {
    // The lists hold ties of several staves, and only those of the current slot belong in this
    // stave's list.
    if (tie.slot != m_Stave) continue;
    NiffCalls().WriteTie();
    NiffCalls().WriteTagMultiNodeSymbolTags(static_cast<SHORT>(tie.id), 0);
    if (start) {
      NiffCalls().WriteTagMultiNodeStartOfSystem();
    } else {
      NiffCalls().WriteTagMultiNodeEndOfSystem();
      NiffCalls().WriteTagAnchorOverride(RIFFIOMakeFOURCC('t', 'm', 's', 'l'));
    }
  }
  // At a system start the ties stay in m_TiesToEnd until their end notes take them out.
  if (start) return;
  for (auto it = m_TiesToBreak.begin(); it != m_TiesToBreak.end();) {
    if (it->slot != m_Stave) {
      ++it;
      continue;
    }
    // Moved across only now that its system-end part is written, so the slot's stave in the next
    // system finds it waiting. The iterator steps on through erase here and by itself for other
    // slots.
    m_TiesToEnd.push_back(*it);
    it = m_TiesToBreak.erase(it);
  }
}

void CTMReaderWriter::OnReadRest(const CNiffDescriptionRest& rest) {
  FlushLyricBuffer();
  CTMReader::OnReadRest(rest);
}

void CTMReaderWriter::OutputRest(const CNiffDescriptionRest& rest) {
  CTMReader::OutputRest(rest);
  m_Writer.OutputRest(rest);
  // Tuplets, slurs and hairpins can have a node on a rest, so they are told once the rest chunk is
  // written.
  NotifySymbolManager(CNiffEventOnOutputRest(rest.GetVoiceID()));
}

void CTMReaderWriter::OnReadText(const CNiffDescriptionText& text) {
  if (text.RequiresStringTableEntry()) {
    // The second pass must meet the first pass's texts in the same order.
    const CNiffString* next = m_StringTable ? m_StringTable->GetNextString() : nullptr;
    // Also fails when no string table was set, so a text that needs an entry cannot be written
    // without one.
    NIFF_ASSERT(next != nullptr, NiffConsistencyError(), "no string left for a text");
    NIFF_ASSERT(SameNiffText(*next, text.GetString()), NiffConsistencyError(),
                "text out of order");
  }
  if (const CNiffDescriptionTextLyric* lyric = text.IsLyric()) {
    // Held back for FlushLyricBuffer, while other texts are written at once.
    m_Lyrics.AddLyric(*lyric);
    return;
  }
  text.OutputToNiffFile();
}

void CTMReaderWriter::OutputNewTimeSlice(const CBeatCounter& position) {
  m_Writer.OutputNewTimeSlice(position);
  CTMReader::OutputNewTimeSlice(position);
}

long CTMReaderWriter::GetCurrentStringOffset() const {
  // Without a table the offset is 0.
  return m_StringTable ? m_StringTable->GetCurrentOffset() : 0;
}

void CTMReaderWriter::BeginNewPage() {
  PageOffset size;
  if (m_Layout) {
    m_Layout->BeginNewPage();
    size = m_Layout->GetPageSize();
  }
  NiffCalls().BeginNewPage();
  NiffCalls().WriteTagsSize(Short(size.x), Short(size.y));
}

void CTMReaderWriter::BeginNewSystem(const PageOffset& offset) {
  if (m_Layout) m_Layout->BeginNewSystem(offset);
  NiffCalls().BeginNewSystem();
  NiffCalls().WriteTagAbsPlacement(Short(offset.x), Short(offset.y));
}

void CTMReaderWriter::BeginNewStaff(const PageOffset& offset, int partId, bool small) {
  // Without a layout the given offset is used as it is; with one, the layout works out both the
  // place and the size.
  PageOffset place = offset, size;
  if (m_Layout) {
    m_Layout->BeginNewStaff(offset);
    place = m_Layout->GetStaffOffset();
    m_Layout->GetStaffSize(&size, small);
  }
  // Slots start at 1 for parts, so part 0 uses slot 1; slot 0 holds the page-level texts. The
  // check also keeps the lookups in StaveNumLines and TabStave within kPageSlots.
  int slot = partId + 1;
  NIFF_ASSERT(slot >= 1 && slot < kPageSlots, NiffConsistencyError(), "part id");
  NiffCalls().BeginNewStaff(static_cast<SHORT>(partId), static_cast<BYTE>(StaveNumLines[slot]),
                            TabStave[slot] != 0);
  // A staff header is placed relative to its system header (no anchor
  // override), so the tag carries the staff's offset from the system.
  NiffCalls().WriteTagAbsPlacement(Short(place.x), Short(place.y));
  NiffCalls().WriteTagsSize(Short(size.x), Short(size.y));
}

// Needs the stave and its first item to be set beforehand. The order matters: ties from the
// previous system are opened first, then the items are read, which ends those ties and starts new
// ones, and the new ones are closed off last.
void CTMReaderWriter::WriteStaffToNiffFile() {
  WriteCrossingTieBreaks(true);
  ReadScore(0);
  // Written in this staff's list rather than carried into the next one.
  FlushLyricBuffer();
  // A tie still waiting here lost its end note (the look-ahead promised it).
  for (const CrossingTie& tie : m_TiesToEnd)
    NIFF_ASSERT(tie.slot != m_Stave, NiffConsistencyError(), "tie over a break without its end");
  // Must follow the check above, because it moves this stave's new ties into m_TiesToEnd, where
  // they would look like ties without an end.
  WriteCrossingTieBreaks(false);
}

// Stands in for ReadScore on a stave without music: each bar passes through the same new-item and
// bar-end steps, so barlines and timing advance as usual.
void CTMReaderWriter::WriteEmptyBars(int bars) {
  for (int i = 0; i < bars; ++i) {
    PreReadNewBlock();
    OnEndOfBar(kBarlineNormal);
  }
}

// --- The data section ------------------------------------------------------------------

bool PrepareToReadAbsoluteText(CTMReader& reader, const CTMReaderIndexer& indexer, int page,
                               const std::deque<CBarInfo>& bars) {
  const uint8_t* first = indexer.GetBaseStaffIndex(page);
  // The page has no page-level items; the reader is left untouched and the caller writes nothing.
  if (!first) return false;
  reader.PreOutputNewStaff(bars);
  reader.SetFirstBlock(first, 0);
  return true;
}

namespace {
void PrepareStaff(CTMReaderWriter& writer, int stave, const uint8_t* first,
                  const CStaffInfo& entry) {
  // Clears the reader first; the time signature and start position from the index go in afterwards
  // so that they are not lost.
  writer.PreOutputNewStaff(std::deque<CBarInfo>(entry.GetBarList()));
  writer.SetTimeSig(entry.GetTimeSig());
  writer.SetPos(entry.GetStartPos());
  writer.SetFirstBlock(first, stave);
}
}  // namespace

void NiffWriteNormalStaff(CTMReaderWriter& writer, CTMReaderIndexer&, int, int stave,
                          const uint8_t* first, const CStaffInfo& entry) {
  PrepareStaff(writer, stave, first, entry);
  writer.WriteStaffToNiffFile();
}

void NiffWriteEmptyBars(CTMReaderWriter& writer, CTMReaderIndexer& indexer, int system,
                        int stave, const uint8_t* first, const CStaffInfo& entry) {
  PrepareStaff(writer, stave, first, entry);
  int bars = 0;
  // The count comes from the system's longest stave, so an empty stave gets as many barlines as
  // that one.
  indexer.FindLongestStaffOnSystem(system, &bars);
  writer.WriteEmptyBars(bars);
}

// Writes the whole notation with a single writer, so symbol IDs and ties over a break carry on
// from stave to stave. The table must hold the texts in the order in which this walk meets them,
// or OnReadText stops the export.
bool OutputNiffNotation(CTMReaderIndexer& indexer, CNiffStringTable& table) {
  CTMReaderWriter writer;
  CTMLayoutInfo layout;
  PageOffset pageSize, staffSize;
  pageSize.x = openScan.pageWidth;
  pageSize.y = openScan.pageHeight;
  staffSize.x = StaveWidth;
  staffSize.y = StaveSize;
  layout.SetPageSize(pageSize);
  layout.SetStaffSize(staffSize);
  // The writer keeps pointers to the layout and the table, so both must last as long as it is
  // used.
  writer.SetLayoutInfo(&layout);
  writer.SetStringTable(&table);

  int staves = openScan.nScoreStaves;
  // Counts through the whole score and is not reset per page: with 3 systems on the first page,
  // the second page starts at system 3.
  int system = 0;
  for (int page = 0; page < indexer.GetPageCount(); ++page) {
    writer.BeginNewPage();
    bool pageTextsDone = false;
    PageOffset lastOffset;  // of the last stave with music on this page
    int systems = indexer.CountSystemsOnPage(page);
    for (int k = 0; k < systems; ++k, ++system) {
      CStaffInfo* head = indexer.GetFirstStaffInSystem(system);
      // The loop header still advances the system number, so a skipped system does not shift the
      // later ones.
      if (!head) continue;
      writer.BeginNewSystem(head->GetOffset());
      // Slot 0 is left out, so a count of 3 gives slots 1 and 2, which are parts 0 and 1.
      for (int s = 1; s < staves; ++s) {
        CStaffInfo* entry = indexer.FindEntry(system, s, -1);
        // A stave whose items add up to no time in this system is treated as empty.
        bool music = indexer.CountBeatsInSystem(s, system) != CBeatCounter();
        NIFF_ASSERT(entry != nullptr, NiffConsistencyError(), "stave missing from the index");
        if (music) {
          writer.BeginNewStaff(entry->GetOffset(), s - 1, SmallStave[s] != 0);
          lastOffset = entry->GetOffset();
          if (!pageTextsDone) {
            // The page-level texts go into the first staff with music.
            pageTextsDone = true;
            // The same writer reads the page texts through slot 0 after the staff header is open.
            // The stave's own items follow in the same staff, once NiffWriteNormalStaff has
            // prepared the writer again.
            if (PrepareToReadAbsoluteText(writer, indexer, page, entry->GetBarList()))
              writer.WriteStaffToNiffFile();
          }
          NiffWriteNormalStaff(writer, indexer, system, s, entry->GetScorePtr(), *entry);
        } else {
          // An empty stave is placed at the last offset used by a stave with music on this page,
          // not at its own entry's offset.
          writer.BeginNewStaff(lastOffset, s - 1, SmallStave[s] != 0);
          NiffWriteEmptyBars(writer, indexer, system, s, entry->GetScorePtr(), *entry);
        }
        // Closes the header opened in either branch; staff, system and page must be ended in the
        // reverse of the order in which they were begun.
        NiffCalls().EndStaff();
      }
      NiffCalls().EndSystem();
    }
    NiffCalls().EndPage();
  }
  return NiffCalls().EndNiffFile();
}
