// The second pass of the NIFF export: the data section.
//
// OutputNiffNotation goes through the score page by page, system by system
// and stave by stave as the score index lays it out, opens the "page",
// "syst" and "staf" lists, and walks each stave's part of a system with
// CTMReaderWriter, whose hooks write clefs, key and time signatures, chords,
// rests, barlines, texts and lyrics as NIFF chunks and tags. Beams, tuplets,
// slurs, ties and hairpins are tracked by the reader's symbol manager, whose
// states write their own node chunks after the objects they hang on.
//
// Order in a staff list = stream order: event time slices before the chords
// and rests that open them; each stem with its tags, symbol nodes and
// articulations; each notehead with its tags, fret, accidentals, dots and
// tie node; lyrics after their note; each bar closed by its barline chunks
// and the next bar's measure-start time slice.
//
// Notes:
//  1. Every call goes through NiffCalls() (export/NiffApiSink.h).
//  2. A text whose string is not the next one of the table, a tab string of
//     6 or more and the symbol states' consistency checks throw
//     CNiffWriterError.
//  3. One writer serves the whole data section: symbol IDs run on through
//     the file, the open symbols and per-stave flags reset at every stave.
#ifndef TALLOWMERE_EXPORT_NIFFWRITINGREADER_H
#define TALLOWMERE_EXPORT_NIFFWRITINGREADER_H

#include <cstdint>
#include <deque>
#include <vector>

#include "export/BarPadder.h"
#include "export/NiffExportStrings.h"
#include "export/ScoreIndexer.h"
#include "export/TMReader.h"

// Writes the chunks of single notation objects; no state.
class CNiffNotationWriter {
 public:
  CNiffNotationWriter() { Reset(); }
  void Reset() {}
  void OutputBarline(const CBeatCounter& time, TMBarlineType type) const;
  void OutputNoteStem(const CNiffDescriptionChord& chord, const CBeatCounter& time) const;
  void OutputClef(uint8_t shape, int8_t step, uint8_t octave) const;
  void OutputTimeSig(const FileExporting::CTimeSig& sig, bool invisible) const;
  void OutputKeySig(int8_t key) const;
  // Nothing for string -1 (a normal stave); strings 6 and up are refused.
  void OutputTabFret(int fret, int string) const;
  void OutputGuitarGrid(uint8_t frets, uint8_t strings, int32_t textOffset) const;
  void OutputGuitarChordSymbol(int32_t textOffset) const;
  void OutputAccidentals(const uint8_t shapes[2]) const;
  void OutputDots(int n) const;
  void OutputRest(const CNiffDescriptionRest& rest) const;
  void OutputNotehead(const CNiffDescriptionChord& chord, int note) const;
  void OutputArticulationMarks(uint32_t flags) const;
  void OutputNewTimeSlice(const CBeatCounter& time) const;
};

// Lyrics wait here until the next clef, signature, stem, rest or bar end.
class CNiffLyricList : public CTMLyricList {
 public:
  void OutputLyricToFile(const CNiffDescriptionTextLyric& lyric) override;
};

class CTMReaderWriter : public CTMReader {
 public:
  CTMReaderWriter() = default;
  CTMReaderWriter(const CTMReaderWriter&) = delete;
  CTMReaderWriter& operator=(const CTMReaderWriter&) = delete;

  void PreOutputNewStaff(const std::deque<CBarInfo>& bars) override;
  void OnEndOfBar(TMBarlineType type) override;
  void WriteBarline(TMBarlineType type) override;
  void OnReadNotehead(const CNiffDescriptionChord& chord, int note) override;
  void OnReadTuplet(const CNiffDescriptionTuplet& tuplet) override { StartTuplet(tuplet); }
  void OnReadSlur(const CNiffDescriptionSlur& slur) override { StartSlur(slur); }
  // Slurs and hairpins are started only when they will get both their
  // nodes on this stave (see StartHairpin).
  void StartSlur(const CNiffDescriptionSlur& slur) override;
  void OnReadTie() override { m_NextChordIsTied = true; }
  void OnReadHairpin(const CNiffDescriptionHairpin& hairpin) override { StartHairpin(hairpin); }
  void OnReadClef(uint8_t shape, int8_t step, uint8_t octave) override;
  void OnReadKeySig(int8_t key) override;
  void OnReadTimeSig(const FileExporting::CTimeSig& sig, bool invisible) override;
  void OnReadChord(const CNiffDescriptionChord& chord) override;
  void OnReadNoteStem(const CNiffDescriptionChord& chord) override;
  void OnReadRest(const CNiffDescriptionRest& rest) override;
  void OnReadText(const CNiffDescriptionText& text) override;
  void OutputNoteStem(const CNiffDescriptionChord& chord) override;
  void OutputRest(const CNiffDescriptionRest& rest) override;
  void OutputNotehead(const CNiffDescriptionChord& chord, int note) override;
  void OutputNewTimeSlice(const CBeatCounter& position) override;
  void NotifySymbolManager(const CNiffEvent& event) override { CTMReader::NotifySymbolManager(event); }
  void NotifySymbolManager(const CNiffEventOnReadStem& event) override;
  void StartTuplet(const CNiffDescriptionTuplet& tuplet) override { CTMReader::StartTuplet(tuplet); }
  bool AllowRecursion() const override { return true; }
  long GetCurrentStringOffset() const override;
  virtual void PreOutputNewChunk(int voice) { CTMReader::PreOutputNewChunk(voice, false); }
  using CTMReader::PreOutputNewChunk;

  void SetStringTable(CNiffStringTable* table) { m_StringTable = table; }
  void SetLayoutInfo(CTMLayoutInfo* layout) { m_Layout = layout; }
  void BeginNewPage();
  void BeginNewSystem(const PageOffset& offset);
  void BeginNewStaff(const PageOffset& offset, int partId, bool small);
  // Walks the prepared stave; lyrics after its last bar end close its list.
  void WriteStaffToNiffFile();
  void WriteEmptyBars(int bars);
  void FlushLyricBuffer();
  void StartBeam(int voice, int notes);
  void StartTie(int voice, int line);
  // A slur or hairpin whose start and end fall on the same stem or rest, or
  // whose end lies beyond the stave's last one, would write a single node
  // chunk under a NumberOfNodes of 2: such a symbol is not written.
  void StartHairpin(const CNiffDescriptionHairpin& hairpin);
  void StartBeamIfNecessary(const CNiffEventOnReadStem& event);
  void SetNextChordIsTied(bool tied) { m_NextChordIsTied = tied; }

 private:
  // Whether a slur or hairpin started by the current item gets two nodes.
  bool SpannerGetsBothNodes() const;

  // A tie from the last chord of a stave to the first chord of the same
  // slot in the next system (on this page or the next) has four nodes: the
  // note, the end of the system, the start of the next, the note it ends on.
  // The symbol manager forgets everything at a stave end, so these are kept
  // here.
  struct CrossingTie {
    int32_t id;
    int slot;
    int voice;  // -1 stored as 0
    int line;   // the note's line for ties
  };
  bool TieCrossesBreak(const CNiffDescriptionChord& chord, int note) const;
  void WriteCrossingTieNodes(const CNiffDescriptionChord& chord, int note);
  void WriteCrossingTieBreaks(bool start);
  std::vector<CrossingTie> m_TieStarts;    // read, first node not yet written
  std::vector<CrossingTie> m_TiesToBreak;  // first node written on this stave
  std::vector<CrossingTie> m_TiesToEnd;    // waiting for their slot's next stave

  CNiffNotationWriter m_Writer;
  bool m_NextChordIsTied = false;
  bool m_TimeSigWritten = false;
  CNiffLyricList m_Lyrics;
  CNiffStringTable* m_StringTable = nullptr;
  CTMLayoutInfo* m_Layout = nullptr;
};

// The data section and the end of the file; answers what the call layer's
// end of file answers (false when anything in the file failed).
bool OutputNiffNotation(CTMReaderIndexer& indexer, CNiffStringTable& table);
void NiffWriteNormalStaff(CTMReaderWriter& writer, CTMReaderIndexer& indexer, int system,
                          int stave, const uint8_t* first, const CStaffInfo& entry);
void NiffWriteEmptyBars(CTMReaderWriter& writer, CTMReaderIndexer& indexer, int system, int stave,
                        const uint8_t* first, const CStaffInfo& entry);
// Prepares `reader` to walk the page-level texts of `page` (stream 0);
// false when stream 0 has no such page.
bool PrepareToReadAbsoluteText(CTMReader& reader, const CTMReaderIndexer& indexer, int page,
                               const std::deque<CBarInfo>& bars);

#endif
