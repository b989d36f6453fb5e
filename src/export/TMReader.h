// The score reader: a walk over one stave's item stream as events.
//
// CTMReader steps through a stave's stream item by item, decodes each item
// into a description, keeps the musical time of every voice (CTMTimingInfo),
// feeds the symbol manager and hands everything to virtual hooks. A reader
// overrides only the hooks it cares about: the NIFF writer, the MusicXML
// writer's helpers, the read-ahead readers, the score indexer.
//
// Calling order for one stave:
//   reader.PreOutputNewStaff(bars); reader.SetTimeSig(sig); reader.SetPos(pos);
//   reader.SetFirstBlock(item, stave); reader.ReadScore(0);
//
// Notes:
//  1. The walk ends at the end-of-score item, through a hook that sets
//     finished, or at the end of the stave's stream: an item that would run
//     past the stream's length is never read, so a stream without its end
//     items ends cleanly (finished set, no hook called).
//  2. A chord or rest that does not fit its bar sets bar overflow: it and
//     every chord, rest and horizontal group up to the bar's end are dropped
//     (unless IgnoreBadTiming); a short bar is padded with rests at its end.
//  3. Errors are CNiffWriterError; only tuplet reasons 4 and 5 are caught
//     here (the tuplet is dropped), the export that runs the walk catches
//     the rest.
//  4. A copy (copy constructor) duplicates the state and behaves as a plain
//     CTMReader; the chord and rest readers use one for a dry run.
#ifndef TALLOWMERE_EXPORT_TMREADER_H
#define TALLOWMERE_EXPORT_TMREADER_H

#include <cstdint>
#include <deque>

#include "document/NiffWriterError.h"
#include "document/TMDocInterface.h"
#include "export/BeatCounter.h"
#include "export/NiffDescription.h"
#include "export/NiffSymbolManager.h"
#include "export/TimingInfo.h"

// A position on the page (0.2 mm).
struct PageOffset {
  int32_t x = 0;
  int32_t y = 0;
};

class CTMReader {
 public:
  CTMReader() = default;
  CTMReader(const CTMReader&) = default;
  CTMReader& operator=(const CTMReader&) = default;
  virtual ~CTMReader() = default;

  // Hooks, in the order of the framework's table.
  virtual void PreOutputNewStaff(const std::deque<CBarInfo>& bars);
  virtual void PreReadNewBlock();
  virtual void OnEndOfBar(TMBarlineType type);
  virtual void WriteBarline(TMBarlineType) {}
  virtual void OnEndOfManuscript() { m_Finished = true; }
  virtual void OnReadNotehead(const CNiffDescriptionChord& chord, int note);
  virtual void OnReadTuplet(const CNiffDescriptionTuplet& tuplet) { StartTuplet(tuplet); }
  virtual void OnReadSlur(const CNiffDescriptionSlur&) {}
  virtual void OnReadTie() {}
  virtual void OnReadHairpin(const CNiffDescriptionHairpin&) {}
  virtual void OnReadClef(uint8_t shape, int8_t step, uint8_t octave);
  virtual void OnReadKeySig(int8_t key);
  virtual void OnReadTimeSig(const FileExporting::CTimeSig& sig, bool invisible);
  virtual void OnEndOfStaff() { m_Finished = true; }
  virtual void OnEndOfPage() { m_Finished = true; }
  virtual void OnReadChord(const CNiffDescriptionChord& chord);
  virtual void OnReadNoteStem(const CNiffDescriptionChord& chord);
  virtual void OnReadRest(const CNiffDescriptionRest& rest);
  virtual void OnReadText(const CNiffDescriptionText&) {}
  virtual void OnReadStaffPosition(const PageOffset*) {}
  virtual void PreOutputNewChunk(int voice, bool allVoices);
  virtual void OutputNoteStem(const CNiffDescriptionChord& chord);
  virtual void OutputRest(const CNiffDescriptionRest& rest);
  virtual void OutputNotehead(const CNiffDescriptionChord&, int) {}
  virtual void OutputNewTimeSlice(const CBeatCounter& position);
  virtual void NotifySymbolManager(const CNiffEvent& event);
  virtual void NotifySymbolManager(const CNiffEventOnReadStem& event) {
    NotifySymbolManager(static_cast<const CNiffEvent&>(event));
  }
  virtual void StartTuplet(const CNiffDescriptionTuplet& tuplet) {
    m_SymbolManager.StartTuplet(tuplet, nullptr);
  }
  virtual void StartSlur(const CNiffDescriptionSlur& slur) { m_SymbolManager.StartSlur(slur); }
  // Whether descriptions read by this reader may start read-ahead readers.
  virtual bool AllowRecursion() const { return false; }
  virtual long GetCurrentStringOffset() const { return 0; }
  virtual void ReadTuplet(const uint8_t* item);
  virtual void ReadSlur(const uint8_t* item);
  virtual void ReadGuitarChordSymbolInfo(const uint8_t* item);
  virtual void ReadGuitarChordGrid(const uint8_t* item);
  virtual void AppendBarlineToStaff() { OnEndOfBar(kBarlineNormal); }
  virtual bool IgnoreBadTiming() const { return false; }

  // Positions the walk at `item` of stave slot `stave`, which must lie in
  // 0 .. slot count - 1 (CNiffWriterError class 0 otherwise). The walk is
  // bounded by that slot's stream in the live set; an item outside it gives
  // an empty walk.
  void SetFirstBlock(const uint8_t* item, int stave);
  // Walks from the first item; the first `skip` items are stepped over.
  void ReadScore(int skip);
  void InheritState(const CTMReader& live);
  void InheritTimingInfo(const CTMTimingInfo& timing, bool barOverflow, bool musicRead,
                         bool musicOutputOnSystem, int stave);
  void SetPos(const CBeatCounter& position) { m_Timing.SetPos(position); }
  void SetTimeSig(const FileExporting::CTimeSig& sig) { m_Timing.SetTimeSig(sig); }
  void OnOutputNewChordOrRest(int voice, const CBeatCounter& duration);
  void PreOutputStemOrRest(int voice, bool sameTime);
  void WritePaddingRest(const CNiffDescriptionRest& rest);
  // Reads `text` from `item` and hands it to OnReadText; takes ownership.
  void ReadText(const uint8_t* item, CNiffDescriptionText* text);
  CExportProgressIndication getProgress() const {
    return CExportProgressIndication(0, 0, m_Stave, 0);
  }

  bool IsFinished() const { return m_Finished; }
  void SetIsFinished(bool finished) { m_Finished = finished; }
  const uint8_t* GetCurrentBlock() const { return m_CurrentBlock; }
  const uint8_t* GetFirstBlock() const { return m_FirstBlock; }
  const uint8_t* GetStreamEnd() const { return m_StreamEnd; }
  int GetStaveIndex() const { return m_Stave; }
  bool AtStartOfSystem() const { return !m_MusicOutputOnSystem; }
  void OnReadAnyMusic() { m_MusicRead = true; }
  bool IsTransposableStaff() const { return m_TransposableStaff; }
  void SetTransposableStaffFlag(bool flag) { m_TransposableStaff = flag; }
  bool IsBarOverflow() const { return m_BarOverflow; }
  const CTMTimingInfo& GetTimingInfo() const { return m_Timing; }
  const CNiffSymbolManager& GetSymbolManager() const { return m_SymbolManager; }

  // Length of the item at `item` when it lies whole inside this walk's
  // stream, else 0.
  int BlockLength(const uint8_t* item) const;

 protected:
  void ReadBarline(const uint8_t* item);
  void ReadClef(const uint8_t* item);
  void ReadKeySig(const uint8_t* item);
  void ReadTimeSig(const uint8_t* item);
  void ReadChord(const uint8_t* item);
  void ReadRest(const uint8_t* item);
  void ReadHorGroup(const uint8_t* item);
  void ReadMisc(const uint8_t* item);

  CTMTimingInfo m_Timing;
  const uint8_t* m_FirstBlock = nullptr;
  const uint8_t* m_CurrentBlock = nullptr;
  const uint8_t* m_StreamEnd = nullptr;
  bool m_Finished = false;
  bool m_MusicOutputOnSystem = false;
  bool m_TransposableStaff = false;
  CNiffSymbolManager m_SymbolManager;
  int32_t m_Stave = 0;
  bool m_BarOverflow = false;
  bool m_MusicRead = false;
};

#endif
