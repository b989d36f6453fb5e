/*
 * Completes short bars with rests and numbers lyrics into verses. PadOutBar measures the gap from
 * the last time slice to the bar's end and either splits it into rests or asks for one full-bar
 * rest; the derived padders send these to a reader or write them as MusicXML. The lyric list keeps
 * its verse numbers consecutive as lyrics are added, and its output relies on that.
 */
#include "export/BarPadder.h"

#include "document/NiffWriterError.h"
#include "export/MusicXMLStrings.h"
#include "export/MusicXMLWriter.h"
#include "export/TMReader.h"
#include "export/XMLWriter.h"

namespace {
const CBeatCounter kSmallestUsableRest(1, 64);
}

void CBarPadder::PadOutBar(CTMTimingInfo& timing, const CBeatCounter& smallestRest) {
  FileExporting::CTimeSig sig = timing.GetTimeSig();
  CBeatCounter bar(sig.GetNumerator(), sig.GetDenominator());
  CBeatCounter gap = bar - timing.GetLastTimeSlice();
  int voice = timing.GetLastVoiceOutput();
  if (gap < bar) PadRemainingGap(timing, gap, GetMaxRest(sig), voice, smallestRest);
  // An empty bar: one rest of the bar's length (when no time slice has been
  // output at all the gap would count the -1/1 marker too).
  else PadFullBar(timing, bar, voice);
}

void CBarPadder::PadRemainingGap(CTMTimingInfo& timing, const CBeatCounter& gap,
                                 const CBeatCounter& largestRest, int voice,
                                 const CBeatCounter& smallestRest) {
  // The stricter limit holds: a caller asking for 1/128 still gets 1/64.
  CBeatCounter smallest = smallestRest > kSmallestUsableRest ? smallestRest : kSmallestUsableRest;
  if (gap < smallest) return;
  // With a beat of 1/4, a gap of 3/8 takes 1/4 here and leaves 1/8 to the recursive call, which
  // writes it first.
  CBeatCounter r = largestRest;
  while (r > gap && !(r < smallest)) r = r / 2;
  // Halving can jump past the limit: with gap and limit both 3/16, 1/4 becomes 1/8 and nothing is
  // written.
  if (r < smallest) return;
  // The smaller rests first, then this one: the larger rests end the bar.
  PadRemainingGap(timing, gap - r, r, voice, smallestRest);
  WritePaddingRest(timing, r, voice);
}

CBeatCounter CBarPadder::GetMaxRest(const FileExporting::CTimeSig& sig) {
  // Numerator 1 matters: halving keeps it, and the MusicXML padder asserts it and names the note
  // type from the denominator alone.
  return CBeatCounter(1, sig.GetDenominator());
}

void CBarPadderNiff::WritePaddingRest(CTMTimingInfo&, const CBeatCounter& duration, int voice) {
  if (m_Reader.IsFinished()) return;
  CNiffDescriptionRest rest;
  rest.Create(duration, voice);
  m_Reader.WritePaddingRest(rest);
}

void CBarPadderNiff::PadFullBar(CTMTimingInfo&, const CBeatCounter& duration, int voice) {
  if (m_Reader.IsFinished()) return;
  CNiffDescriptionRest rest;
  rest.CreateWhole(duration, voice);
  m_Reader.WritePaddingRest(rest);
}

void CBarPadderXML::WriteRestNote(const CBeatCounter& duration, int voice, const char16_t* type) {
  // MusicXML fixes the order of a note's children: rest, duration, voice, type.
  m_Writer.StartXMLSection(MXMLSTR_NOTE);
  m_Writer.StartXMLTag(MXMLSTR_REST);
  m_Writer.WriteXMLTagInt(MXMLSTR_DURATION, GetRestDurationInMXMLUnits(duration, m_Divisions));
  // A voice of -1 leaves the element out; others count from 0 here and from 1 in the output.
  if (voice != -1) m_Writer.WriteXMLTagInt(MXMLSTR_VOICE, voice + 1);
  if (type && *type) m_Writer.WriteXMLTagString(MXMLSTR_TYPE, type);
  m_Writer.EndXMLSection(MXMLSTR_NOTE);
}

void CBarPadderXML::WritePaddingRest(CTMTimingInfo& timing, const CBeatCounter& duration,
                                     int voice) {
  NIFF_ASSERT(duration.GetNumerator() == 1, NiffConsistencyError(), "padding rest");
  WriteRestNote(duration, voice, GetNoteTypeStringFromDenominator(duration.GetDenominator()));
  timing.OnOutputNewChordOrRest(voice, duration);
}

void CBarPadderXML::PadFullBar(CTMTimingInfo& timing, const CBeatCounter& duration, int voice) {
  // The type is whole for any bar length; a 3/4 bar shows its real length in the duration.
  WriteRestNote(duration, voice, u"whole");
  timing.OnOutputNewChordOrRest(voice, duration);
}

void CTMLyricList::AddLyric(const CNiffDescriptionTextLyric& lyric) {
  auto* copy = new CNiffDescriptionTextLyric(lyric);
  int verse = DetermineVerseID(lyric);
  copy->SetVerseID(static_cast<uint8_t>(verse));
  // Must run before the copy is added, or the new lyric would be moved up too. With heights 30 and
  // 10 as verses 0 and 1, adding 20 gives it verse 1 and moves 10 to verse 2.
  PrepareToInsertNewVerse(verse);
  m_List.Add(copy);
}

int CTMLyricList::DetermineVerseID(const CNiffDescriptionTextLyric& lyric) const {
  int higher = 0;
  for (auto* e = m_List.GetFirst(); e; e = e->GetNext()) {
    // Equal heights do not count, so a later lyric of the same height goes before the earlier one.
    if (e->GetObject()->GetVerticalDisplacement() > lyric.GetVerticalDisplacement()) ++higher;
  }
  return higher;
}

void CTMLyricList::PrepareToInsertNewVerse(int verse) {
  for (auto* e = m_List.GetFirst(); e; e = e->GetNext()) {
    CNiffDescriptionTextLyric* l = e->GetObject();
    if (l->GetVerseID() >= verse) l->SetVerseID(static_cast<uint8_t>(l->GetVerseID() + 1));
  }
}

void CTMLyricList::OutputLyricToFile(const CNiffDescriptionTextLyric& lyric) {
  lyric.OutputToNiffFile();
}

void CTMLyricList::OutputToFile() {
  int count = m_List.GetCount();
  // AddLyric keeps the verses at 0 to count - 1 without gaps, so counting up to the list's size
  // reaches them all.
  for (int v = 0; v < count; ++v) {
    for (auto* e = m_List.GetFirst(); e; e = e->GetNext()) {
      if (e->GetObject()->GetVerseID() == v) OutputLyricToFile(*e->GetObject());
    }
  }
}
