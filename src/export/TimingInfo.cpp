/*
 * Tracks where each voice of a stave stands within the current bar, and where that bar starts.
 * Outputting a chord only notes its duration with the voice; AdvancePosition later turns the
 * longest noted duration into movement, so notes of one time slice share a start. Voice positions
 * count from the bar line, and OnEndOfBar moves the bar start on and returns the voices to zero.
 */
#include "export/TimingInfo.h"

#include "document/NiffWriterError.h"

namespace {

void CheckVoice(int voice) {
  NIFF_ASSERT(voice >= -1 && voice < CTMTimingInfo::kVoices, NiffConsistencyError(),
              "voice out of range");
}

}  // namespace

void CTMPartTracker::SetPos(const CBeatCounter& position) {
  m_Position = position;
  m_LastNoteDuration = CBeatCounter();
}

void CTMPartTracker::AdvancePosition() {
  // Clearing the duration makes a second call without new output do nothing. From 1/4, chords of
  // 1/8 and 1/2 lead to 3/4.
  m_Position.Add(m_LastNoteDuration);
  m_LastNoteDuration = CBeatCounter();
}

void CTMPartTracker::OnOutputNewChordOrRest(const CBeatCounter& duration) {
  if (duration > m_LastNoteDuration) m_LastNoteDuration = duration;
}

void CTMPartTracker::CatchUp(const CBeatCounter& position) {
  if (m_Position < position) m_Position = position;
}

void CTMTimingInfo::Reset() {
  InvalidateLastTimeSlice();
  SetPos(CBeatCounter());
  m_CurrentBar = 1;
  m_LastVoiceOutput = -1;
}

void CTMTimingInfo::SetPos(const CBeatCounter& position) {
  InvalidateLastTimeSlice();
  m_BarStart = position;
  ResetPartCounters();
}

void CTMTimingInfo::StartNewStaff(const std::deque<CBarInfo>& bars) {
  m_Bars = bars;
  PopNextTimeSig();
}

void CTMTimingInfo::PopNextTimeSig() {
  if (m_Bars.empty()) return;
  FileExporting::CTimeSig next = m_Bars.front().GetTimeSig();
  // A signature of 0/1 in the bar list leaves the current one in force, as does a list that has
  // run out.
  if (next != FileExporting::CTimeSig(0, 1)) m_TimeSig = next;
  m_Bars.pop_front();
}

void CTMTimingInfo::OnEndOfBar() {
  // Must come before PopNextTimeSig, because the finished bar has the old signature's length. A
  // 3/4 bar followed by a 4/4 bar moves the start from 0 to 3/4, then to 7/4.
  m_BarStart.Add(m_TimeSig);
  ++m_CurrentBar;
  PopNextTimeSig();
  ResetPartCounters();
  // The new bar's first time slice counts as output.
  m_LastTimeSlice = CBeatCounter();
}

void CTMTimingInfo::OnOutputNewChordOrRest(int voice, const CBeatCounter& duration) {
  CheckVoice(voice);
  if (voice == -1) {
    for (CTMPartTracker& t : m_Voices) t.OnOutputNewChordOrRest(duration);
  } else {
    m_Voices[voice].OnOutputNewChordOrRest(duration);
  }
  m_LastVoiceOutput = voice;
}

bool CTMTimingInfo::CanOutputNoteOrRest(const CBeatCounter& duration) const {
  return m_LastTimeSlice + duration <= m_TimeSig;
}

void CTMTimingInfo::AlignVoiceWithLastTimeSlice(int voice) {
  CheckVoice(voice);
  for (int v = 0; v < kVoices; ++v) {
    if (voice != -1 && v != voice) continue;
    m_Voices[v].ForgetLastNote();
    // Needs a time slice output since the last reset, or the voice would land on -1/1.
    m_Voices[v].SetPos(m_LastTimeSlice);
  }
}

void CTMTimingInfo::AdvancePosition(int voice, bool allVoices) {
  CheckVoice(voice);
  if (allVoices || voice == -1) {
    for (CTMPartTracker& t : m_Voices) t.AdvancePosition();
    SynchroniseParts(voice);
  } else {
    m_Voices[voice].AdvancePosition();
  }
}

// With a given voice, voices already ahead of it do not pull the others on.
void CTMTimingInfo::SynchroniseParts(int voice) {
  CheckVoice(voice);
  CBeatCounter latest = m_Voices[0].GetPosRelative();
  for (int v = 1; v < kVoices; ++v) {
    CBeatCounter p = m_Voices[v].GetPosRelative();
    if (voice == -1 || p <= m_Voices[voice].GetPosRelative()) {
      if (p > latest) latest = p;
    }
  }
  // Voices move forward only. At 1/4, 1/2, 3/4 and 0, a given voice 1 brings voices 0 and 3 to 1/2
  // and leaves voice 2 at 3/4; with -1 they all reach 3/4.
  for (CTMPartTracker& t : m_Voices) t.CatchUp(latest);
}

const CTMPartTracker& CTMTimingInfo::Tracker(int voice) const {
  CheckVoice(voice);
  return m_Voices[voice == -1 ? 0 : voice];
}

CBeatCounter CTMTimingInfo::GetCurrentPosition() const {
  return Tracker(m_LastVoiceOutput).GetCurrentPosition();
}

CBeatCounter CTMTimingInfo::GetCurrentPosition(int voice) const {
  return Tracker(voice).GetCurrentPosition();
}

CBeatCounter CTMTimingInfo::GetPosRelative(int voice) const {
  return Tracker(voice).GetPosRelative();
}

CBeatCounter CTMTimingInfo::GetLastNoteLogicalDuration() const {
  return Tracker(m_LastVoiceOutput).GetLastNoteLogicalDuration();
}

// Straight after OnEndOfBar the slice is 0 rather than -1/1, and it is the zero positions that
// give false.
bool CTMTimingInfo::IsMidBar(bool musicRead) const {
  if (m_LastTimeSlice == CBeatCounter(-1, 1)) return false;
  CBeatCounter zero;
  if (!(m_Voices[0].GetCurrentPosition() > zero) && !(m_Voices[1].GetCurrentPosition() > zero))
    return false;
  return musicRead;
}

void CTMTimingInfo::ResetPartCounters() {
  for (CTMPartTracker& t : m_Voices) t.SetPos(CBeatCounter());
}
