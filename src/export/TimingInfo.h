// The musical clock of a score walk: CTMTimingInfo for a stave, CTMPartTracker
// for one of its four voices.
//
// Times are CBeatCounter fractions of a whole note. Music is output as time
// slices: each chord or rest either sounds with the last slice or opens a
// new one after the notes still sounding; these positions decide which.
// The last time slice is relative to the bar start, and -1/1 when none has
// been output since the last reset.
//
// Voices are 0-3. Where an operation takes a voice, -1 means voice 0 for a
// query and all four voices for a change; any other number is a broken
// caller and throws CNiffWriterError (class 0).
#ifndef TALLOWMERE_EXPORT_TIMINGINFO_H
#define TALLOWMERE_EXPORT_TIMINGINFO_H

#include <cstdint>
#include <deque>

#include "export/BeatCounter.h"

class CTMPartTracker {
 public:
  CTMPartTracker() = default;
  void Reset() {}
  void SetPos(const CBeatCounter& position);
  void ForgetLastNote() { m_LastNoteDuration = CBeatCounter(); }
  // Moves on past the longest note output at the current position.
  void AdvancePosition();
  // Notes of one chord or time slice keep the longest duration.
  void OnOutputNewChordOrRest(const CBeatCounter& duration);
  void CatchUp(const CBeatCounter& position);
  // Where the voice's next chord would start.
  CBeatCounter GetCurrentPosition() const { return m_Position + m_LastNoteDuration; }
  CBeatCounter GetPosRelative() const { return m_Position; }
  CBeatCounter GetLastNoteLogicalDuration() const { return m_LastNoteDuration; }

 private:
  CBeatCounter m_LastNoteDuration;
  CBeatCounter m_Position;
};

class CTMTimingInfo {
 public:
  static constexpr int kVoices = 4;

  CTMTimingInfo() { Reset(); }

  void Reset();
  // Moves the bar start to `position` and every voice to the bar's start.
  void SetPos(const CBeatCounter& position);
  void SetTimeSig(const FileExporting::CTimeSig& timeSig) { m_TimeSig = timeSig; }
  // Takes the stave's bar list and the first bar's time signature.
  void StartNewStaff(const std::deque<CBarInfo>& bars);
  void OnEndOfBar();
  // `duration` already carries the voice's tuplet ratio.
  void OnOutputNewChordOrRest(int voice, const CBeatCounter& duration);
  void OnOutputTimeSlice(const CBeatCounter& position) { m_LastTimeSlice = position; }
  // True when a note of `duration` from the last time slice ends no later
  // than the bar line.
  bool CanOutputNoteOrRest(const CBeatCounter& duration) const;
  void AlignVoiceWithLastTimeSlice(int voice);
  void AdvancePosition(int voice, bool allVoices);
  void SynchroniseParts(int voice);

  CBeatCounter GetCurrentPosition() const;  // of the last voice output
  CBeatCounter GetCurrentPosition(int voice) const;
  CBeatCounter GetPosRelative(int voice) const;
  CBeatCounter GetPosAbsolute() const { return m_BarStart; }
  CBeatCounter GetLastTimeSlice() const { return m_LastTimeSlice; }
  void InvalidateLastTimeSlice() { m_LastTimeSlice = CBeatCounter(-1, 1); }
  int GetLastVoiceOutput() const { return m_LastVoiceOutput; }
  CBeatCounter GetLastNoteLogicalDuration() const;
  int32_t GetCurrentBar() const { return m_CurrentBar; }
  FileExporting::CTimeSig GetTimeSig() const { return m_TimeSig; }
  // Whether a stave that ends here leaves a bar unfinished; `musicRead` is
  // the reader's flag that something other than a barline was read.
  bool IsMidBar(bool musicRead) const;
  void PopNextTimeSig();
  void ResetPartCounters();

 private:
  const CTMPartTracker& Tracker(int voice) const;  // -1 gives voice 0

  CBeatCounter m_BarStart;
  FileExporting::CTimeSig m_TimeSig;
  CBeatCounter m_LastTimeSlice;
  CTMPartTracker m_Voices[kVoices];
  int32_t m_LastVoiceOutput = -1;
  int32_t m_CurrentBar = 1;
  std::deque<CBarInfo> m_Bars;
};

#endif
