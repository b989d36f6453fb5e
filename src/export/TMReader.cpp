/*
 * Walks one stave's item stream, decodes each item and hands the result to virtual hooks while
 * keeping musical time per voice. ReadScore picks a private reader by item kind; that reader
 * builds a description and calls an OnRead hook, whose default tells the symbol manager, moves
 * m_Timing and calls the Output hooks. Chords and rests are first tried against the bar on a copy,
 * so m_BarOverflow is set before any output happens. Barlines close and pad bars, clear the
 * overflow and end the walk through m_Finished. SetFirstBlock must come before ReadScore, as it
 * supplies the stream end that bounds the walk.
 */
#include "export/TMReader.h"

#include <memory>

#include "document/ItemStream.h"
#include "document/ManuscriptStore.h"
#include "document/PageRecord.h"
#include "export/BarPadder.h"
#include "export/TMDocInterfaceExport.h"

namespace {
// The bar padder's smallest rest for the readers' own padding.
const CBeatCounter kSmallestPaddingRest(1, 128);
}  // namespace

// Clears the state left by the previous stave but leaves the walk's pointers and m_Stave to
// SetFirstBlock. m_Finished has to be reset here, since a walk begun with it still set ends at its
// first item.
void CTMReader::PreOutputNewStaff(const std::deque<CBarInfo>& bars) {
  m_SymbolManager.PreOutputNewStaff();
  m_Timing.Reset();
  m_Timing.StartNewStaff(bars);
  m_Finished = false;
  m_MusicOutputOnSystem = false;
  m_MusicRead = false;
  // A stave cut short inside an overflowing bar must not silence the next.
  m_BarOverflow = false;
}

void CTMReader::PreReadNewBlock() { NotifySymbolManager(CNiffEventPreReadNewBlock()); }

// The order matters: the first chunk call brings both voices to a common position, the padder then
// fills what is missing, and the second call takes in the time the padding added. Only then may
// m_Timing move to the next bar.
void CTMReader::OnEndOfBar(TMBarlineType) {
  m_BarOverflow = false;
  NotifySymbolManager(CNiffEventOnEndOfBar());
  PreOutputNewChunk(-1, false);
  CBarPadderNiff padder(*this);
  padder.PadOutBar(m_Timing, kSmallestPaddingRest);
  PreOutputNewChunk(-1, false);
  m_Timing.OnEndOfBar();
}

// A negative voice is reported to the symbol manager as voice 0, while OutputNotehead receives the
// chord with its voice unchanged.
void CTMReader::OnReadNotehead(const CNiffDescriptionChord& chord, int note) {
  int voice = chord.GetVoiceID() < 0 ? 0 : chord.GetVoiceID();
  NotifySymbolManager(CNiffEventOnReadNotehead(voice, chord.GetNoteLine(note),
                                               chord.GetNoteLineForTies(note),
                                               chord.IsSmallNote(), chord.IsArrhythmicNote()));
  OutputNotehead(chord, note);
}

// A clef, key or time signature applies to both voices, so they are brought level and a time slice
// is opened at that point if one is due.
void CTMReader::OnReadClef(uint8_t, int8_t, uint8_t) { PreOutputNewChunk(-1, false); }
void CTMReader::OnReadKeySig(int8_t) { PreOutputNewChunk(-1, false); }
void CTMReader::OnReadTimeSig(const FileExporting::CTimeSig&, bool) {
  PreOutputNewChunk(-1, false);
}

// The stem goes first because it places the chord in time and adds its duration; the noteheads
// that follow do not move the clock.
void CTMReader::OnReadChord(const CNiffDescriptionChord& chord) {
  OnReadNoteStem(chord);
  for (int n = 0; n < chord.GetNoteCount(); ++n) OnReadNotehead(chord, n);
}

void CTMReader::OnReadNoteStem(const CNiffDescriptionChord& chord) {
  NotifySymbolManager(CNiffEventOnReadStem(chord));
  PreOutputStemOrRest(chord.GetVoiceID(), chord.IsSameTime());
  OutputNoteStem(chord);
}

void CTMReader::OnReadRest(const CNiffDescriptionRest& rest) {
  NotifySymbolManager(CNiffEventOnReadRest(rest.GetVoiceID(), rest.GetDuration()));
  PreOutputStemOrRest(rest.GetVoiceID(), rest.IsSameTime());
  OutputRest(rest);
  // A rest over several bars is output once, and its count follows as a text label through
  // OnReadText. A count of 4 gives one rest and one label; a count of 1 gives no label.
  if (rest.GetBarCount() > 1) {
    CNiffDescriptionTextLabel label;
    label.SetText(rest.GetBarCount(), GetCurrentStringOffset());
    OnReadText(label);
  }
}

// Voice -1 stands for both voices, which must then share one position, so voice 0 can speak for
// them. A slice is output only when the position differs from the last one, so repeated calls
// without new time add nothing.
void CTMReader::PreOutputNewChunk(int voice, bool allVoices) {
  m_Timing.AdvancePosition(voice, allVoices);
  if (voice == -1) {
    NIFF_ASSERT(m_Timing.GetPosRelative(0) == m_Timing.GetPosRelative(1), NiffConsistencyError(),
                "voices 0 and 1 out of step");
  }
  CBeatCounter position = m_Timing.GetPosRelative(voice == -1 ? 0 : voice);
  if (position != m_Timing.GetLastTimeSlice()) OutputNewTimeSlice(position);
}

void CTMReader::OutputNoteStem(const CNiffDescriptionChord& chord) {
  OnOutputNewChordOrRest(chord.GetVoiceID(), chord.GetLogicalDuration());
}

void CTMReader::OutputRest(const CNiffDescriptionRest& rest) {
  OnOutputNewChordOrRest(rest.GetVoiceID(), rest.GetDuration());
}

// Overrides should still reach this code, because m_Timing learns of the slice here and
// PreOutputNewChunk compares the next position with it.
void CTMReader::OutputNewTimeSlice(const CBeatCounter& position) {
  m_Timing.OnOutputTimeSlice(position);
}

// Once the walk is finished the symbol manager receives no more events through this path, so its
// state stays as it was at the end.
void CTMReader::NotifySymbolManager(const CNiffEvent& event) {
  if (!m_Finished) m_SymbolManager.OnEvent(event);
}

void CTMReader::ReadTuplet(const uint8_t* item) {
  try {
    CNiffDescriptionTuplet tuplet;
    bool valid = true;
    tuplet.ReadFromTMDoc(item, m_Stave, *this, &valid, AllowRecursion());
    if (valid) OnReadTuplet(tuplet);
  } catch (const CNiffWriterError& e) {
    // Only the ignored-tuplet reason stops here; a zero tuplet passes on to ReadHorGroup, which
    // drops it, and other errors leave the walk.
    if (e.GetReason() != ErrorNiffWriter_Reason_IgnoredTuplet) throw;
  }
}

void CTMReader::ReadSlur(const uint8_t* item) {
  CNiffDescriptionSlur slur;
  slur.ReadFromTMDoc(item, m_Stave, *this, AllowRecursion(), AllowRecursion());
  OnReadSlur(slur);
}

void CTMReader::ReadGuitarChordSymbolInfo(const uint8_t* item) {
  ReadText(item, new CNiffDescriptionTextGuitarChord);
}

void CTMReader::ReadGuitarChordGrid(const uint8_t* item) {
  ReadText(item, new CNiffDescriptionTextGuitarGrid);
}

void CTMReader::SetFirstBlock(const uint8_t* item, int stave) {
  NIFF_ASSERT(stave >= 0 && stave < openScan.nScoreStaves && stave < kPageSlots,
              NiffConsistencyError(), "stave index out of range");
  m_FirstBlock = m_CurrentBlock = item;
  m_Stave = stave;
  // Addresses are compared as integers because ordering pointers into different arrays is not
  // defined. With a stream from 1000 to 1200, an item at 1050 gets the end 1200, while one at 1300
  // gets itself as end and so an empty walk. A negative stream length counts as 0.
  const uint8_t* base = manuscriptArea[stave];
  uintptr_t at = reinterpret_cast<uintptr_t>(item), from = reinterpret_cast<uintptr_t>(base);
  uintptr_t to = from + static_cast<uintptr_t>(manuscriptPtr[stave] > 0 ? manuscriptPtr[stave] : 0);
  // Only an item of the stave's own stream has a known end.
  m_StreamEnd = (base && at >= from && at <= to) ? base + (to - from) : item;
}

int CTMReader::BlockLength(const uint8_t* item) const {
  if (!item || !m_StreamEnd || item >= m_StreamEnd) return 0;
  return ItemLengthAt(item, static_cast<int32_t>(m_StreamEnd - item), 0,
                      CurrentScoreVersion.load());
}

// Starts again from m_FirstBlock on each call. Skipped items are measured but raise no hook, so
// they change neither the timing nor the symbol manager.
void CTMReader::ReadScore(int skip) {
  m_CurrentBlock = m_FirstBlock;
  for (;;) {
    int length = BlockLength(m_CurrentBlock);
    if (length == 0) {
      // The stream ends here (or its last item is cut short): nothing more
      // can be read, whatever end items are missing.
      m_Finished = true;
      return;
    }
    if (skip > 0) {
      --skip;
    } else {
      PreReadNewBlock();
      // The hook may have ended the walk, in which case the current item must not be decoded.
      if (m_Finished) return;
      const uint8_t* item = m_CurrentBlock;
      int kind = TMDocInterface::ReadBlockType(item);
      // Barlines do not count as music; the flag later helps decide whether a stave ends in the
      // middle of a bar.
      if (kind != kItemBarline) m_MusicRead = true;
      switch (kind) {
        case kItemBarline: ReadBarline(item); break;
        case kItemClef: ReadClef(item); break;
        case kItemKeySig: ReadKeySig(item); break;
        case kItemTimeSig: ReadTimeSig(item); break;
        case kItemChord: if (!m_BarOverflow) ReadChord(item); break;
        case kItemRest: if (!m_BarOverflow) ReadRest(item); break;
        case kItemGroup: if (!m_BarOverflow) ReadHorGroup(item); break;
        default: ReadMisc(item); break;
      }
    }
    // Returning before the step leaves m_CurrentBlock on the item that finished the walk.
    if (m_Finished) return;
    m_CurrentBlock += length;
  }
}

// Takes over the musical state but not the walk's pointers, the finished flag or the transposable
// flag, so SetFirstBlock is still needed before reading.
void CTMReader::InheritState(const CTMReader& live) {
  m_SymbolManager = live.m_SymbolManager;
  m_Timing = live.m_Timing;
  m_BarOverflow = live.m_BarOverflow;
  m_MusicRead = live.m_MusicRead;
  m_MusicOutputOnSystem = live.m_MusicOutputOnSystem;
  m_Stave = live.m_Stave;
}

// Unlike InheritState, this leaves the symbol manager alone, so tuplets active in the source
// reader do not carry over.
void CTMReader::InheritTimingInfo(const CTMTimingInfo& timing, bool barOverflow, bool musicRead,
                                  bool musicOutputOnSystem, int stave) {
  m_Timing = timing;
  m_BarOverflow = barOverflow;
  m_MusicRead = musicRead;
  m_MusicOutputOnSystem = musicOutputOnSystem;
  m_Stave = stave;
}

void CTMReader::OnOutputNewChordOrRest(int voice, const CBeatCounter& duration) {
  // The active tuplet scales the written length: a ratio of 2/3 turns 1/8 into 1/12. Callers
  // therefore pass the unscaled duration.
  CBeatCounter ratio = m_SymbolManager.GetActiveTupletTransformationRatio(voice);
  m_Timing.OnOutputNewChordOrRest(voice, duration * ratio);
  m_MusicOutputOnSystem = true;
}

void CTMReader::PreOutputStemOrRest(int voice, bool sameTime) {
  // An item at the same time as the last slice only has its voice aligned with that slice;
  // otherwise time advances and a new slice may open.
  if (sameTime) m_Timing.AlignVoiceWithLastTimeSlice(voice);
  else PreOutputNewChunk(voice, true);
}

// Enters at OnReadRest rather than ReadRest, so padding skips the fit test and cannot set the
// overflow. The closing PreReadNewBlock tells the symbol manager that another block is due, as the
// walk does between items.
void CTMReader::WritePaddingRest(const CNiffDescriptionRest& rest) {
  OnReadRest(rest);
  PreReadNewBlock();
}

void CTMReader::ReadText(const uint8_t* item, CNiffDescriptionText* text) {
  // Ownership is taken before decoding, so the description is freed even if reading or the hook
  // throws. OnReadText gets a reference valid only during the call.
  std::unique_ptr<CNiffDescriptionText> owned(text);
  owned->ReadFromTMDoc(item, GetCurrentStringOffset());
  OnReadText(*owned);
}

void CTMReader::ReadBarline(const uint8_t* item) {
  TMBarlineType type = TMDocInterface::ReadBarlineType(item);
  if (type == kBarlineStartRepeat && AtStartOfSystem()) {
    // A start repeat at the head of a line opens the first bar.
    WriteBarline(kBarlineStartRepeat);
    // Counts as output on this system, so a second start repeat is no longer taken as the head of
    // the line.
    m_MusicOutputOnSystem = true;
  } else if (TMDocInterface::SignifiesEndOfBar(type)) {
    OnEndOfBar(type);
  } else if (type == kBarlineEndOfStaff) {
    // An unfinished bar is closed, and by default padded, before the stave ends. The music flags
    // are cleared only afterwards because IsMidBar still needs m_MusicRead.
    if (m_Timing.IsMidBar(m_MusicRead) && !IgnoreBadTiming()) AppendBarlineToStaff();
    OnEndOfStaff();
    m_MusicRead = false;
    m_MusicOutputOnSystem = false;
  } else if (type == kBarlineEndOfPage) {
    OnEndOfPage();
  } else if (type == kBarlineEndOfScore) {
    OnEndOfManuscript();
  }
}

void CTMReader::ReadClef(const uint8_t* item) {
  uint8_t shape = 0, octave = 0;
  int8_t step = 0;
  int lines = StaveNumLines[m_Stave];
  TMDocInterface::ReadClef(item, shape, step, octave, lines);
  // Set before OnReadClef so that the hook already sees the flag for the new clef.
  SetTransposableStaffFlag(TMDocInterface::IsClefTransposable(TMDocInterface::ReadClefType(item)) &&
                           (TabStave[m_Stave] != 0 || lines == 5));
  OnReadClef(shape, step, octave);
}

void CTMReader::ReadKeySig(const uint8_t* item) {
  int8_t key = 0;
  TMDocInterface::ReadKeySig(item, key);
  if (!(key & 64)) OnReadKeySig(key);
}

void CTMReader::ReadTimeSig(const uint8_t* item) {
  bool skip = false, hidden = false;
  FileExporting::CTimeSig sig;
  TMDocInterfaceExport::ReadTimeSig(item, skip, sig, hidden);
  if (!skip) OnReadTimeSig(sig, hidden);
}

void CTMReader::ReadChord(const uint8_t* item) {
  CNiffDescriptionChord chord;
  chord.ReadFromTMDoc(item, *this, m_Stave, AllowRecursion());
  if (IgnoreBadTiming()) {
    OnReadChord(chord);
    return;
  }
  // Where the chord would start, found on a plain copy of this reader.
  CTMReader dry(*this);
  // The copy is a plain CTMReader, so overridden hooks do not run and nothing is written; only the
  // copy's timing moves.
  dry.PreOutputStemOrRest(chord.GetVoiceID(), chord.IsSameTime());
  CBeatCounter ratio = m_SymbolManager.GetActiveTupletTransformationRatio(chord.GetVoiceID());
  // The length tested is scaled by the live reader's tuplet ratio, as it will be on output. With
  // 3/4 of a 4/4 bar used, a quarter fits but a half sets the overflow.
  if (dry.m_Timing.CanOutputNoteOrRest(chord.GetLogicalDuration() * ratio)) OnReadChord(chord);
  else m_BarOverflow = true;
}

void CTMReader::ReadRest(const uint8_t* item) {
  CNiffDescriptionRest rest;
  // The rest is decoded against the time signature m_Timing holds at this moment.
  rest.ReadFromTMDoc(item, m_Timing.GetTimeSig());
  if (IgnoreBadTiming()) {
    OnReadRest(rest);
    return;
  }
  CTMReader dry(*this);
  dry.PreOutputStemOrRest(rest.GetVoiceID(), rest.IsSameTime());
  CBeatCounter ratio = m_SymbolManager.GetActiveTupletTransformationRatio(rest.GetVoiceID());
  if (dry.m_Timing.CanOutputNoteOrRest(rest.GetDuration() * ratio)) OnReadRest(rest);
  else m_BarOverflow = true;
}

void CTMReader::ReadHorGroup(const uint8_t* item) {
  try {
    switch (TMDocInterface::ReadHorizGroupType(item)) {
      case kGroupTuplet: ReadTuplet(item); break;
      case kGroupSlur: ReadSlur(item); break;
      case kGroupTie:
        TMDocInterface::ReadTie(item);
        OnReadTie();
        break;
      default: break;
    }
  } catch (const CNiffWriterError& e) {
    // A tuplet of zero ratio or length is dropped.
    if (e.GetReason() != ErrorNiffWriter_Reason_ZeroTuplet) throw;
  }
}

namespace {
// Payload bytes a misc kind's fields need; a shorter block is skipped, so
// no field is read past its item.
int MinimumPayload(int kind) {
  if (IsAbsoluteTextSubtype(kind) || kind == kMiscStavePosition) return 4;
  if (kind == kMiscChordDiagram || kind == kMiscCrescendo || kind == kMiscDiminuendo) return 7;
  return 2;
}
}  // namespace

void CTMReader::ReadMisc(const uint8_t* item) {
  int kind = TMDocInterface::ReadMiscBlockType(item);
  // A hairpin with 6 payload bytes is dropped without a hook, while one with 7 is read.
  if (TMDocInterface::ReadTextBlockLength(item) < MinimumPayload(kind)) return;
  switch (kind) {
    case kMiscStaffText: ReadText(item, new CNiffDescriptionTextMisc); break;
    case kMiscLyric: ReadText(item, new CNiffDescriptionTextLyric); break;
    case kMiscRehearsal: ReadText(item, new CNiffDescriptionTextRehearsal); break;
    case kMiscTitle: ReadText(item, new CNiffDescriptionTextTitle); break;
    case kMiscComposer: ReadText(item, new CNiffDescriptionTextComposer); break;
    case kMiscLyricist: ReadText(item, new CNiffDescriptionTextLyricist); break;
    case kMiscCopyright: ReadText(item, new CNiffDescriptionTextCopyright); break;
    case kMiscPageText: ReadText(item, new CNiffDescriptionTextGeneral); break;
    case kMiscPageNumber: ReadText(item, new CNiffDescriptionTextPageNumber); break;
    case kMiscDynamic: ReadText(item, new CNiffDescriptionTextDynamic); break;
    case kMiscTechnique: ReadText(item, new CNiffDescriptionTextTechnique); break;
    case kMiscTempo: ReadText(item, new CNiffDescriptionTextTempo); break;
    case kMiscExpression: ReadText(item, new CNiffDescriptionTextExpression); break;
    case kMiscSubtitle: ReadText(item, new CNiffDescriptionTextSubtitle); break;
    case kMiscChordDiagram:
      // One diagram can carry both parts and then gives two OnReadText calls, the name before the
      // grid.
      if (TMDocInterface::DoesGuitarChordHaveSymbolInfo(item)) ReadGuitarChordSymbolInfo(item);
      if (TMDocInterface::DoesGuitarChordHaveFingeringInfo(item)) ReadGuitarChordGrid(item);
      break;
    case kMiscStavePosition: {
      PageOffset offset;
      TMDocInterface::ReadStaffPosition(item, offset.x, offset.y);
      OnReadStaffPosition(&offset);
      break;
    }
    case kMiscCrescendo:
    case kMiscDiminuendo: {
      CNiffDescriptionHairpin hairpin;
      hairpin.ReadFromTMDoc(item);
      // The direction comes from the item's kind, so it is set here rather than by the decoder.
      hairpin.SetDirection(kind == kMiscCrescendo ? 2 : 1);
      OnReadHairpin(hairpin);
      break;
    }
    default: break;
  }
}
