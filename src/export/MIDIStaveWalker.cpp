// The MIDI writer's stave walk; see MIDIStaveWalker.h.
#include "export/MIDIStaveWalker.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "Code/Unicode/Utils/UniString.h"
#include "document/ItemStream.h"
#include "document/NiffWriterError.h"
#include "document/PageRecord.h"
#include "document/SystemNavigation.h"
#include "document/TMDocInterface.h"
#include "export/InstrumentTable.h"
#include "export/NoteDef.h"
#include "export/TMDocInterfaceExport.h"
#include "export/TMReader.h"

namespace midiwalk {

// Both tables are indexed by stave position, so a change of clef moves the key signature's
// alterations as much as a change of key does. KeyOf records accidentals in m_BarTable; copying
// the key table over it discards those, which is also how EndBar cancels them.
void CMIDIStaveWalker::RebuildAccidentals() {
  UpdateAccidentals(m_KeyTable, sharps, key, m_PitchClef);
  std::memcpy(m_BarTable, m_KeyTable, sizeof(m_BarTable));
}

// The voices may have advanced by different amounts; the furthest one counts as the present time
// in the bar.
int CMIDIStaveWalker::NowInBar() const {
  int t = 0;
  for (const VoiceState& v : m_Voices) t = std::max(t, v.position);
  return t;
}

// Steps through the stave's items from m_Start to m_End. Chords and rests collect into a slice
// that is placed when something later closes it, and barlines close bars. Two things move the
// place other than forwards: repeats, and detours into another stave when a system is empty on
// this one.
void CMIDIStaveWalker::Walk() {
  const int32_t length = manuscriptPtr[m_Slot];
  m_Place = {m_Slot, std::clamp(m_Start, 0, length), std::min(m_End, length)};
  // Clef codes above 7 give no pitch reference here, so pitches are then read as in clef 1.
  m_PitchClef = clef <= 7 ? clef : 1;
  RebuildAccidentals();
  {
    // Starting inside a system (a partial walk) is not a system start.
    int32_t s = m_Place.off;
    // The order of the tests matters: the byte before `s` is looked at only when `s` is neither 0
    // nor past the end.
    m_AtSystemStart = s == 0 || s >= length || manuscriptArea[m_Slot][s - 1] == kEndOfLine ||
                      manuscriptArea[m_Slot][s - 1] == kEndOfPage;
  }
  for (;;) {
    // A second bound besides the limit on jumps: repeats can multiply the music, and the walk
    // stops once the clock passes this tick.
    if (m_BarStart > kMaxWalkTicks) break;
    if (m_Place.off >= m_Place.end) {
      if (!m_Detour) break;
      // The flush must come while m_Detour is still set, because the text items deferred with the
      // slice are ignored on that condition.
      FlushSlice();
      m_Detour = false;
      m_Place = m_Back;  // at the empty system's own closing mark
      // The walk is back at the same end-of-system mark that started the detour. With the flag
      // still set it would start the same detour again, endlessly.
      m_AtSystemStart = false;
      continue;
    }
    const uint8_t* it = manuscriptArea[m_Place.slot] + m_Place.off;
    int n = ItemAt(m_Place.slot, m_Place.off);
    if (n == 0 || it[0] == kEndOfScore) {
      if (!m_Detour) break;
      // Treats unreadable data in the borrowed stave as the end of its range, so the branch above
      // brings the walk back to its own stave.
      m_Place.off = m_Place.end;
      continue;
    }
    // An end-of-system mark met with nothing before it means that this stave has no items in the
    // system. If no detour results, the mark is handled below like any other.
    if (m_AtSystemStart && !m_Detour && it[0] == kEndOfLine) {
      StartDetour();
      if (m_Detour) continue;
    }
    m_Jumped = false;
    ProcessItem(it, n);
    // A repeat jump moves the place itself.
    if (!m_Jumped) m_Place.off += n;
  }
  FlushSlice();
  // Notes still held by a tie end with the music.
  for (VoiceState& vs : m_Voices) {
    // Runs after the last flush, so what is still held here has had its start written and its end
    // not.
    if (!vs.holding || !Writing() ||
        static_cast<int>(m_Bar->chords.size()) >= kChordLimit) {
      continue;
    }
    MusicChord c{};
    c.nNotes = vs.heldCount;
    std::memcpy(c.keys, vs.heldKeys, sizeof(c.keys));
    // Marked as started, since the key went down in an earlier chord; only an end is inserted. Its
    // time is at least 1, which keeps it off the bar's very start when no voice has moved.
    c.started = true;
    m_Bar->chords.push_back(c);
    insertChordEnd(*m_Bar, static_cast<int>(m_Bar->chords.size()) - 1, std::max(1, NowInBar()));
    m_BarContent = true;
    vs.holding = false;
  }
  if (m_BarContent) EndBar();
}

// Keeps an empty system from shortening the music. Another stave with music in that system is
// walked to learn its bars and their lengths, with m_Back holding the place to return to.
void CMIDIStaveWalker::StartDetour() {
  int other = 0;
  int32_t start = 0;
  if (getEmptyStaveReplacement(m_Place.slot, m_Place.off, &other, &start)) {
    int32_t end = 0;
    // Called for `end`, which bounds the detour to this one system of the other stave.
    SystemHasMusic(other, start, &end);
    m_Back = m_Place;
    m_Detour = true;
    m_Place = {other, start, end};
    return;
  }
  // No stave has music here: the system's length, if any, as silence.
  int b = beats, code = beatCode;
  int ticks = getEmptyStaveTiming(m_Place.slot, m_Place.off, false, &b, &code);
  if (ticks > 0) {
    // Outside write mode only the clock moves, which keeps the times of later tempo marks and time
    // signatures the same in both kinds of walk.
    if (m_Mode == kWrite) writeMIDIBar(*out, *m_Bar, &m_Pending, ticks, channel, 0);
    m_BarStart += ticks;
  }
  m_AtSystemStart = false;
}

void CMIDIStaveWalker::ProcessItem(const uint8_t* it, int) {
  const int kind = it[0] & 7;
  const bool marker = kind == kItemBarline && (it[0] == kEndOfLine || it[0] == kEndOfPage);
  // The end marks themselves leave the flag as it is; any real item shows that the system is not
  // empty.
  if (!marker) m_AtSystemStart = false;
  if (kind == kItemChord || kind == kItemRest) {
    OnSliceItem(it);
    return;
  }
  if (kind == kItemMisc) {
    if (m_SlicePending) {
      // The item may change volume or name a chord's time, so it waits until the pending chords
      // are placed and m_LastChordTime is theirs. The stored pointer leads into the manuscript,
      // which must not move during the walk.
      m_Deferred.push_back(it);
    } else {
      processMIDIMiscBlock(it);
    }
    return;
  }
  if (kind == kItemGroup) {
    int voice = it[2] >> 6;
    // A slur, tie or tuplet applies to the chord after it. If this voice already has something in
    // the slice, that has to be placed first, or it would be taken for the group's first note.
    // Other voices' pending items may stay, as the next chord can still join them.
    if (m_SlicePending && (m_Slice[voice].hasChord || m_Slice[voice].hasRest)) FlushSlice();
    processMIDITimeBlock(it);
    return;
  }
  // Everything from here on needs finished positions and must not change the clef, key or bar of
  // chords already read.
  FlushSlice();
  // Another stave walked for its timing lends no clef or key.
  if (m_Detour && (kind == kItemClef || kind == kItemKeySig)) return;
  switch (kind) {
    case kItemBarline:
      OnBarline(it[0] >> 3);
      break;
    case kItemClef:
      clef = (it[0] >> 3) & 15;
      octave = it[1] & 7;
      // A clef without pitch reference changes `clef` but leaves notes read by the last one that
      // had it.
      if (clef <= 7) m_PitchClef = clef;
      RebuildAccidentals();
      break;
    case kItemKeySig:
      if (it[0] & 0x80) break;
      key = (it[0] >> 4) & 7;
      sharps = (it[0] & 8) != 0;
      if (Writing()) {
        // A MIDI key signature event with no delay: FF 59, two data bytes, the count of
        // accidentals with flats negative, then 0 for major. Three flats are written as FD 00.
        out->Bytes({0x00, 0xFF, 0x59, 0x02});
        out->U8(static_cast<uint8_t>(static_cast<int8_t>(sharps ? key : -key)));
        out->U8(0x00);
      }
      RebuildAccidentals();
      break;
    case kItemTimeSig:
      // Zero beats would make a bar of no length, so such an item leaves the current time
      // signature standing.
      if ((it[1] & 0x80) || (it[0] >> 3) == 0) break;
      beats = it[0] >> 3;
      beatCode = it[1] & 7;
      if (timeSigs) timeSigs->push_back({m_BarStart + NowInBar(), beats, beatCode});
      break;
    default:
      break;
  }
}

void CMIDIStaveWalker::OnBarline(int code) {
  if (code == 16) {  // end of system
    // A bar left open at the system's end is closed with its full length, so the next system
    // starts on a new bar.
    if (m_BarContent) EndBar();
    ++m_System;
    m_SystemBar = 0;
    m_AtSystemStart = true;
    return;
  }
  if (code == 17) {  // end of page
    ++page;
    m_AtSystemStart = true;
    return;
  }
  if (code > 8) return;
  // A barline right after another (a start repeat after the clef, say)
  // closes nothing.
  EndBar();
  // Saves whatever the walk may have changed by the time it jumps back. Without clef, key and time
  // signature the second round would start with the values from the end of the passage.
  auto record = [&]() {
    if (static_cast<int>(m_Marks.size()) >= kMaxRepeatMarks) return;
    RepeatMark m;
    m.place = m_Place;
    m.place.off += 1;  // just after this barline
    m.detour = m_Detour;
    m.back = m_Back;
    m.beats = beats;
    m.beatCode = beatCode;
    m.clef = clef;
    m.pitchClef = m_PitchClef;
    m.octave = octave;
    m.key = key;
    m.sharps = sharps;
    m.page = page;
    m.system = m_System;
    m.systemBar = m_SystemBar;
    m.used = false;
    m_Marks.push_back(m);
  };
  if (code == 2) {
    // The mark lies behind the barline, so jumping to it does not meet the start repeat again and
    // record it twice.
    record();
  } else if (code == 3 || code == 4) {
    bool jumped = false;
    if (!m_Marks.empty()) {
      // The last mark is the innermost open repeat. The first arrival jumps back and sets `used`;
      // the second finds it used, removes it and goes on, which uncovers the mark of an enclosing
      // repeat.
      RepeatMark& m = m_Marks.back();
      // Repeats nested in repeats replay each time round, so deep nesting
      // grows without bound: past the jump budget end repeats are passed.
      if (!m.used && m_Jumps < kMaxRepeatJumps) {
        ++m_Jumps;
        // Tells Walk not to add this barline's size to the place just restored.
        m_Jumped = true;
        m.used = true;
        m_Place = m.place;
        m_Detour = m.detour;
        m_Back = m.back;
        beats = m.beats;
        beatCode = m.beatCode;
        clef = m.clef;
        m_PitchClef = m.pitchClef;
        octave = m.octave;
        key = m.key;
        sharps = m.sharps;
        page = m.page;
        m_System = m.system;
        m_SystemBar = m.systemBar;
        // The tables depend on the clef and key restored above, so this has to come last.
        RebuildAccidentals();
        jumped = true;
      } else {
        m_Marks.pop_back();
      }
    }
    // A barline that both ends and starts a repeat opens the new one only when the old one is
    // finished. Recorded before the jump, the new mark would cover the old one and the next end
    // repeat would go to the wrong place.
    if (code == 4 && !jumped) record();
  }
}

// Closes the bar when anything happened in it.
void CMIDIStaveWalker::EndBar() {
  int length = BarTicks(beats, beatCode);
  if (!m_BarContent) return;
  int extra = m_BarExtra;
  // Bars kept in time with another stave are written too: as silence.
  if (m_Mode == kWrite) writeMIDIBar(*out, *m_Bar, &m_Pending, length, channel, extra);
  else if (m_Bar) {
    // Nothing is written in the other modes, so the lists are emptied here; otherwise the next bar
    // would begin with this bar's chords.
    m_Bar->commands.clear();
    m_Bar->chords.clear();
    m_Bar->strings.clear();
  }
  if (recordBars && tempoMap && nPlayedBars < kMaxPlayedBars) {
    // The tempo at the bar's start is used for the whole bar.
    int tempo = tempoMap->At(m_BarStart);
    // Code 5 gives 4 / 4 = 1 quarter for a beat, code 4 gives 4 / 8 = 0.5. Four beats of code 5 at
    // tempo 120 therefore last 4 x 60 / 120 x 1 = 2 seconds.
    double quarterPerBeat = 4.0 / static_cast<double>(1 << std::clamp(7 - beatCode, 0, 7));
    m_Seconds += (beats + m_ExtraBeats) * 60.0 / tempo * quarterPerBeat;
    // The time stored is the running total at the end of the bar. A rest of several bars makes one
    // entry and one step of m_SystemBar.
    playedBars[nPlayedBars++] = {m_Seconds, m_SystemBar, m_System, page};
  }
  // The clock advances by the bar's nominal length, not by what the voices filled, so a bar with
  // too few or too many notes does not shift the following ones.
  m_BarStart += length + extra;
  m_BarExtra = 0;
  m_ExtraBeats = 0;
  m_BarContent = false;
  m_ChordInBar = false;
  ++m_SystemBar;
  for (VoiceState& v : m_Voices) v.position = 0;
  std::memcpy(m_BarTable, m_KeyTable, sizeof(m_BarTable));
}

// Gives the MIDI key a head sounds, or -1 when it has none. The tie code identifies the head for
// ties: the stave position, or on tablature the string, since a tied note keeps its string.
// OnSliceItem must have set m_Item before the call.
int CMIDIStaveWalker::KeyOf(uint8_t head, int* tieCode) {
  *tieCode = head & 31;
  if (tab) {
    // The decoder gives the written pitch; guitars and basses sound an
    // octave below what they write.
    for (int h = 0; h < (m_Item[0] >> 3); ++h) {
      if (m_Item[5 + h] == head) {
        // A head on a string the stave lacks has no pitch: it is not played,
        // and the rest of the file is still written.
        try {
          // Uncapped: the decoders' cap at the top stave position would
          // sound every high fret as that position's pitch.
          int8_t line = 0;
          uint8_t shapes[2] = {0, 0}, fret = 0, string = 0;
          CTMReader fresh;
          TMDocInterfaceExport::ReadGuitarTabNotehead(m_Item, m_Slot, h, 0, fresh, line, shapes, fret,
                                                string, nullptr, false);
          *tieCode = string;
          CNoteDef note;
          note.SetFromTMDocValues(
              line + 18, TMDocInterface::GetTallowmereAccidentalTypeFromNiffAccidentalShapes(shapes));
          return note.GetInSemitones();
        } catch (const CNiffWriterError&) {
          return -1;
        }
      }
    }
    return -1;
  }
  int p = head & 31;
  // A percussion position selects a drum key directly; octave marks, accidentals and transposition
  // do not apply.
  if (channel == 10) return percussionKeys[std::clamp(p, 1, 31)];
  int k = NaturalKey(DiatonicAt(p, m_PitchClef));
  static const int kOctave[5] = {0, -12, 12, -24, 24};
  if (octave >= 0 && octave <= 4) k += kOctave[octave];
  // The accidental is stored before it is used, so it also holds for later heads at this position
  // until the bar ends: after a sharp, a plain head there is raised by 1 as well. A natural stores
  // 0 and so overrides the key signature.
  switch (head >> 5) {
    case 1: m_BarTable[p] = 0; break;
    case 2: case 6: m_BarTable[p] = 1; break;
    case 3: case 7: m_BarTable[p] = -1; break;
    case 4: m_BarTable[p] = 2; break;
    case 5: m_BarTable[p] = -2; break;
    default: break;
  }
  if (p > 0) k += m_BarTable[p];
  // The transposition is sounding minus written, so it is added: with -2 a written key 60 sounds
  // as 58.
  return k + transposition;
}

// A slice gathers what starts at one moment in up to four voices. An item without the same-time
// bit begins a new slice, so the previous one is placed first; a rest of several bars never joins
// another item.
void CMIDIStaveWalker::OnSliceItem(const uint8_t* it) {
  const bool chord = (it[0] & 7) == kItemChord;
  const bool multi = !chord && (it[0] & 8);
  const bool sameTime = chord ? (it[1] & 1) != 0 : (!multi && (it[0] & 0x80) != 0);
  if (!sameTime) FlushSlice();
  m_SlicePending = true;
  m_BarContent = true;
  if (chord) {
    int v = (it[4] >> 3) & 3;
    SliceVoice& sv = m_Slice[v];
    int code = (it[1] >> 2) & 15;
    if (code > 8) code = 8;
    bool grace = (it[4] & 4) != 0;
    int len = DurationTicks(code, it[1] >> 6);
    if (grace) len /= 2;
    // A second chord of the same voice is dropped whole. The test stands before KeyOf, so its
    // accidentals do not reach the bar table either.
    if (sv.hasChord) return;  // one chord a voice in a slice
    sv.hasChord = true;
    sv.grace = grace;
    sv.chordLength = len;
    int heads = it[0] >> 3;
    sv.nKeys = 0;
    m_Item = it;
    // ReceivingTieCodes later searches from this spot; by the time the slice is placed, m_Place
    // has already moved on.
    sv.slot = m_Place.slot;
    sv.off = m_Place.off;
    for (int h = 0; h < heads; ++h) {
      int tieCode = 0;
      int k = KeyOf(it[5 + h], &tieCode);
      if (k < 0 || k > 127) continue;  // no such key: the head is not played
      sv.keys[sv.nKeys] = k;
      // Keys and tie codes must stay parallel, so a head without a key is left out of both.
      sv.tieCodes[sv.nKeys] = tieCode;
      ++sv.nKeys;
    }
    int fermata = it[2] >> 5;
    std::memset(sv.artic.flag, 0, sizeof(sv.artic.flag));
    sv.artic.flag[kArticFermata] = fermata == 1;
    sv.artic.flag[kArticShort] = fermata == 5;
    sv.artic.flag[kArticVeryShort] = fermata == 6;
    // Copies six bits to six consecutive flags, which relies on the flag constants from
    // kArticAccent on following the bit order.
    for (int b = 0; b < 6; ++b) sv.artic.flag[kArticAccent + b] = (it[3] >> b) & 1;
    sv.artic.flag[kArticPlus] = (it[3] >> 6) & 1;
  } else {
    int v = it[1] >> 6;
    SliceVoice& sv = m_Slice[v];
    int len;
    if (multi) {
      int count = ((it[1] & 63) << 4) | ((it[0] >> 4) & 15);
      len = BarTicks(beats, beatCode);
      // The first bar counts as the rest's own length and the others as an addition to the bar.
      // Four bars of 4 beats give an extra of three bar lengths and 12 beats.
      int extraBars = std::max(count - 1, 0);
      // The maximum is taken, not the sum, because several voices may show the same rest.
      sv.multiExtra = std::max(sv.multiExtra, extraBars * len);
      m_ExtraBeats = std::max(m_ExtraBeats, extraBars * beats);
    } else {
      len = DurationTicks((it[0] >> 4) & 7, it[1] & 3);
    }
    sv.hasRest = true;
    sv.restLength = std::max(sv.restLength, len);
  }
}

// Rounds the end of each note measured from the tuplet's start, so errors do not add up. With span
// 24 and length 16, three notes of 8 end at 5, 11 and 16 and advance by 5, 6 and 5, exactly 16
// together.
int CMIDIStaveWalker::Scaled(int v, int written) {
  VoiceState& vs = m_Voices[v];
  if (!vs.inTuplet || vs.tupSpan <= 0) return written;
  vs.tupElapsed += written;
  long long num = static_cast<long long>(vs.tupElapsed) * vs.tupLength;
  int end = vs.tupStart + static_cast<int>((2 * num + vs.tupSpan) / (2LL * vs.tupSpan));
  // The tuplet ends itself once its written span is used up; there is no closing item.
  if (vs.tupElapsed >= vs.tupSpan) vs.inTuplet = false;
  return end - vs.position;
}

void CMIDIStaveWalker::FlushSlice() {
  if (!m_SlicePending) return;
  m_SlicePending = false;
  // A slice of grace notes takes no time of its own, so the voices are not aligned for it.
  bool onlyGrace = true, anyTuplet = false;
  int positions[4], notes[4], rests[4];
  for (int v = 0; v < 4; ++v) {
    const SliceVoice& sv = m_Slice[v];
    if (sv.hasRest || (sv.hasChord && !sv.grace)) onlyGrace = false;
    if (m_Voices[v].inTuplet) anyTuplet = true;
    positions[v] = m_Voices[v].position;
    notes[v] = sv.hasChord ? std::max(sv.chordLength, 1) : 0;
    rests[v] = sv.hasRest ? std::max(sv.restLength, 1) : 0;
  }
  // Inside a tuplet the times are counted from its start, so positions moved here would upset
  // Scaled; alignment waits until no voice has one.
  if (!anyTuplet && !onlyGrace) {
    equaliseBeatc(positions, notes, rests, nullptr);
    for (int v = 0; v < 4; ++v) m_Voices[v].position = positions[v];
  }
  for (int v = 0; v < 4; ++v) {
    SliceVoice& sv = m_Slice[v];
    VoiceState& vs = m_Voices[v];
    if (sv.hasChord && sv.grace) {
      PlaceChord(v, sv);
    } else if (sv.hasChord || sv.hasRest) {
      int written = sv.hasChord ? sv.chordLength : 0;
      // When a voice has both a chord and a longer rest, the rest decides how far the voice moves,
      // while the chord keeps its own length, cut to that advance.
      bool byRest = sv.hasRest && sv.restLength > written;
      if (byRest) written = sv.restLength;
      // A slur's remaining length shortens by every chord and rest after its first.
      if (vs.slurLeft > 0 && !(sv.hasChord && vs.slurJustStarted)) vs.slurLeft -= written;
      int advance = Scaled(v, written);
      if (sv.hasChord) {
        SliceVoice placed = sv;
        placed.chordLength = byRest ? std::min(advance, sv.chordLength) : advance;
        PlaceChord(v, placed);
      }
      vs.position += advance;
      if (sv.multiExtra > m_BarExtra) m_BarExtra = sv.multiExtra;
    }
    sv = SliceVoice();
  }
  // Handled after all voices are placed, so a dynamic acts at the time of this slice's chord. The
  // swap leaves the member list empty for the next slice.
  std::vector<const uint8_t*> deferred;
  deferred.swap(m_Deferred);
  for (const uint8_t* it : deferred) processMIDIMiscBlock(it);
}

void CMIDIStaveWalker::PlaceChord(int v, const SliceVoice& sv) {
  VoiceState& vs = m_Voices[v];
  int start, length;
  if (sv.grace) {
    // Grace notes line up behind each other from the main note's time and push it back. With a
    // grace of 60 before a chord of 480 at position 0, the grace sounds from 0 to 60 and the chord
    // from 60, still ending at 480.
    start = vs.position + vs.graceTime;
    length = sv.chordLength;
    vs.graceTime += length;
  } else {
    start = vs.position + vs.graceTime;
    length = sv.chordLength - vs.graceTime;
    vs.graceTime = 0;
  }
  if (length < 1) length = 1;
  bool underSlur = false;
  if (!sv.grace && vs.slurLeft > 0) {
    underSlur = true;
    // The slur's first chord does not shorten the slur; clearing the flag here lets the following
    // ones do so.
    vs.slurJustStarted = false;
  }
  if (!sv.grace && m_HairpinStep != 0) {
    // A hairpin moves the volume one step for each full chord: from 84 towards 96 in fives it
    // gives 89, 94 and then 96, where it stops.
    volume += m_HairpinStep;
    if ((m_HairpinStep > 0 && volume >= m_HairpinTarget) ||
        (m_HairpinStep < 0 && volume <= m_HairpinTarget)) {
      volume = m_HairpinTarget;  // the hairpin ends at its target
      m_HairpinStep = 0;
    }
  }
  int offset = 0;
  if (!sv.grace) {
    if (sv.artic.flag[kArticAccent]) offset += 25;
    if (sv.artic.flag[kArticStrongAccent]) offset += 44;
    if (sv.artic.flag[kArticTenuto]) offset += 6;
    if (sv.artic.flag[kArticDownBow]) offset += 12;
    if (sv.artic.flag[kArticHarmonic]) offset -= 6;
    if (sv.artic.flag[kArticPlus]) offset += 6;
  }
  int pause = calcNotePause(length, sv.artic, forPlayback, underSlur);
  int end = start + length - pause;
  if (OptimiseMIDIForPlayback || forPlayback) {
    // With a length of 100, a pause of 10 and noteLength 50, the sounding 90 is halved and the
    // note ends at 45. The start and the next chord are unaffected.
    int sounding = length - pause;
    end -= sounding - sounding * noteLength / 100;
  }
  // A note must last at least one tick, or its end could fall on or before its start.
  if (end <= start) end = start + 1;
  m_ChordInBar = true;
  m_LastChordTime = start;
  if (Writing() && sv.artic.flag[kArticFermata] && tempoMap) {
    // The value is microseconds for a quarter, so 3750000 is tempo 16. Just the last 32 ticks are
    // stretched, and the second command restores the tempo valid at the chord's end.
    insertIntoBar(*m_Bar, MusicCommand{kCommandTempo, 3750000, std::max(0, end - 32), 0});
    int after = tempoMap->At(m_BarStart + end);
    insertIntoBar(*m_Bar, MusicCommand{kCommandTempo, 60000000 / std::max(after, 1), end, 0});
  }
  if (!Writing()) {
    vs.tiePending = false;
    return;
  }
  MusicBar& bar = *m_Bar;
  // Answers the new chord's index, or -1 when the bar is full. On -1 the callers insert no start
  // and no end, so the two stay paired.
  auto newChord = [&](const int* keys, int count, bool started) -> int {
    if (static_cast<int>(bar.chords.size()) >= kChordLimit ||
        static_cast<int>(bar.commands.size()) >= kChordCommandLimit) {
      return -1;
    }
    MusicChord c{};
    c.nNotes = count;
    std::memcpy(c.keys, keys, sizeof(int) * static_cast<size_t>(count));
    c.baseVolume = volume;
    c.volumeOffset = offset;
    c.writtenLength = length;
    c.started = started;
    bar.chords.push_back(c);
    return static_cast<int>(bar.chords.size()) - 1;
  };
  // Ties hold head by head. A head that continues a held note sounds on at
  // the key it started with (an F sharp tied over the barline stays sharp
  // whatever the new bar spells); held notes this chord lacks end where it
  // starts; its other heads start anew.
  bool tied[32] = {};
  // A tie holds only heads that the voice's next chord has too. A head without a partner there is
  // played like an untied one.
  if (vs.tiePending && !sv.grace) {
    int receivers[32];
    int nReceivers = ReceivingTieCodes(v, sv, receivers);
    for (int i = 0; i < sv.nKeys; ++i) {
      tied[i] = std::find(receivers, receivers + nReceivers, sv.tieCodes[i]) !=
                receivers + nReceivers;
    }
  }
  vs.tiePending = false;
  int continued[32];  // per head: the held note it continues, or -1
  std::fill(continued, continued + 32, -1);
  int lapsed[32], nLapsed = 0;
  if (vs.holding) {
    // Each head may continue one held note at most, so two held notes with the same code need two
    // heads.
    bool taken[32] = {};
    for (int h = 0; h < vs.heldCount; ++h) {
      int i = 0;
      while (i < sv.nKeys && (taken[i] || sv.tieCodes[i] != vs.heldCodes[h])) ++i;
      if (i < sv.nKeys) {
        taken[i] = true;
        continued[i] = h;
      } else {
        lapsed[nLapsed++] = vs.heldKeys[h];
      }
    }
  }
  // Four outcomes: continued but not tied on needs just an end; new and not tied needs a start and
  // an end; new and tied needs just a start; continued and tied on writes nothing and stays held.
  int goOn[32], nGoOn = 0, fresh[32], nFresh = 0, freshHeld[32], nFreshHeld = 0;
  int holdKeys[32], holdCodes[32], nHold = 0;
  bool holdFresh[32];
  for (int i = 0; i < sv.nKeys; ++i) {
    int key = continued[i] >= 0 ? vs.heldKeys[continued[i]] : sv.keys[i];
    if (tied[i]) {
      holdKeys[nHold] = key;
      holdFresh[nHold] = continued[i] < 0;
      holdCodes[nHold++] = sv.tieCodes[i];
      if (continued[i] < 0) freshHeld[nFreshHeld++] = key;
    } else if (continued[i] >= 0) {
      goOn[nGoOn++] = key;
    } else {
      fresh[nFresh++] = key;
    }
  }
  if (nLapsed > 0) {
    int c = newChord(lapsed, nLapsed, true);
    // These keys stop where the new chord begins, because it has no head for them.
    if (c >= 0) insertChordEnd(bar, c, start);
  }
  if (nGoOn > 0) {
    int c = newChord(goOn, nGoOn, true);
    if (c >= 0) insertChordEnd(bar, c, end);
  }
  if (nFresh > 0) {
    int c = newChord(fresh, nFresh, false);
    if (c >= 0) {
      insertChordStart(bar, c, start);
      insertChordEnd(bar, c, end);
    }
  }
  if (nFreshHeld > 0) {
    int c = newChord(freshHeld, nFreshHeld, false);
    if (c >= 0) {
      // The end follows later, when a coming chord continues or drops the note, or from Walk after
      // the last item.
      insertChordStart(bar, c, start);
    } else {
      // A full bar took no start for them: nothing of theirs sounds on.
      int kept = 0;
      for (int h = 0; h < nHold; ++h) {
        if (holdFresh[h]) continue;
        holdKeys[kept] = holdKeys[h];
        holdCodes[kept++] = holdCodes[h];
      }
      nHold = kept;
    }
  }
  vs.holding = nHold > 0;
  vs.heldCount = nHold;
  // The held notes are replaced as a whole: what was held before has either been ended above or
  // been taken over into these lists.
  std::copy(holdKeys, holdKeys + nHold, vs.heldKeys);
  std::copy(holdCodes, holdCodes + nHold, vs.heldCodes);
}

// The tie codes of a chord item's heads.
int CMIDIStaveWalker::TieCodesOf(const uint8_t* chord, int slot, int* codes) const {
  int heads = chord[0] >> 3, n = 0;
  for (int h = 0; h < heads && n < 32; ++h) {
    if (!tab) {
      // Must be the same code that KeyOf gives, as PlaceChord compares the two.
      codes[n++] = chord[5 + h] & 31;
      continue;
    }
    try {
      int8_t line = 0;
      uint8_t shapes[2] = {0, 0}, fret = 0, string = 0;
      CTMReader fresh;
      TMDocInterfaceExport::ReadGuitarTabNotehead(chord, slot, h, 0, fresh, line, shapes, fret, string,
                                            nullptr, false);
      codes[n++] = string;
    } catch (const CNiffWriterError&) {
      // a head on a string the stave lacks receives nothing
    }
  }
  return n;
}

// Which heads a tie on voice v's chord reaches: those of the voice's next
// chord in the stream, over barlines and system and page breaks. A rest or a
// grace chord of the voice first, or the end of the stave, and nothing is
// tied.
int CMIDIStaveWalker::ReceivingTieCodes(int v, const SliceVoice& sv, int* codes) const {
  // Reads ahead without moving the walk and follows the order of the stream, not the repeats.
  if (!SlotUsable(sv.slot)) return 0;
  const int32_t length = manuscriptPtr[sv.slot];
  int n = ItemAt(sv.slot, sv.off);
  // The offset advances within the condition, so the search begins behind the chord itself and
  // ends before reading at or past the stream's end.
  for (int32_t off = sv.off; n > 0 && (off += n) < length;) {
    n = ItemAt(sv.slot, off);
    const uint8_t* it = manuscriptArea[sv.slot] + off;
    if (n <= 0 || it[0] == kEndOfScore) break;
    const int kind = it[0] & 7;
    if (kind == kItemRest && (it[1] >> 6) == v) return 0;
    if (kind == kItemChord && ((it[4] >> 3) & 3) == v) {
      if (it[4] & 4) return 0;
      return TieCodesOf(it, sv.slot, codes);
    }
  }
  return 0;
}


// Group items: slurs, ties and tuplets of a voice.
void CMIDIStaveWalker::processMIDITimeBlock(const uint8_t* it) {
  int type = (it[0] >> 3) & 15;
  int voice = it[2] >> 6;
  // The length is a 14-bit number in units of 8 ticks: a low byte of 60 with the six upper bits
  // clear is 480.
  int length = (((it[2] & 0x3F) << 8) | it[1]) * 8;
  VoiceState& vs = m_Voices[voice];
  switch (type) {
    case kGroupSlur:
      vs.slurLeft = length;
      vs.slurJustStarted = true;
      break;
    case kGroupTie:
      vs.tiePending = true;
      break;
    case kGroupTuplet: {
      // Note count times note length gives the written span: a count of 3 with a length byte of 29
      // is 3 x 30 x 8 = 720. Scaled fits that span into `length`.
      int span = (it[3] & 0x7F) * (it[4] + 1) * 8;
      if (length <= 0 || span <= 0) break;  // not measured: played as written
      vs.inTuplet = true;
      vs.tupLength = length;
      vs.tupSpan = span;
      // Correct only when the voice's earlier notes are already placed, which the flush in
      // ProcessItem ensures.
      vs.tupStart = vs.position;
      vs.tupElapsed = 0;
      break;
    }
    default:
      break;
  }
}

// Commands refer to a text by its index in the bar's list. The answer is -1 when there is no bar
// or the list is full.
int CMIDIStaveWalker::AddString(const char16_t* text, int kind) {
  if (!m_Bar || static_cast<int>(m_Bar->strings.size()) >= kMaxMusicStrings) return -1;
  MusicString s{};
  Uni_strlcpy(s.text, text, 256);
  s.kind = kind;
  m_Bar->strings.push_back(s);
  return static_cast<int>(m_Bar->strings.size()) - 1;
}

void CMIDIStaveWalker::AddTextCommand(const char16_t* text, int kind) {
  if (!Writing() || !m_ChordInBar || !text[0]) return;
  // Checked before the string is added, so a full command list does not leave a text that nothing
  // refers to.
  if (static_cast<int>(m_Bar->commands.size()) >= kMaxMusicCommands) return;
  int s = AddString(text, kind);
  if (s >= 0) insertIntoBar(*m_Bar, MusicCommand{kCommandText, s, m_LastChordTime, 0});
}

// Text items: lyrics, markers, hairpins, dynamics and tempo marks.
void CMIDIStaveWalker::processMIDIMiscBlock(const uint8_t* it) {
  int kind = it[0] >> 3;
  char16_t text[256];
  if (kind == kMiscTempo) {
    // The list is filled whenever a caller supplies one, with times counted from the start of the
    // music. Marks in a borrowed stave are skipped.
    if (!tempoMarks || m_Detour) return;
    getTextRelative(it, text);
    TempoMark m{m_BarStart + (m_ChordInBar ? m_LastChordTime : NowInBar()), false, 0};
    if (TempoFromText(text, &m)) AddTempoMark(*tempoMarks, m);
    return;
  }
  if (kind > 22 || m_Detour) return;
  // Text belongs to the last chord placed in this bar; before the bar's first chord the voices'
  // furthest position stands in.
  const int now = m_ChordInBar ? m_LastChordTime : NowInBar();
  switch (kind) {
    case kMiscLyric:
      getTextRelative(it, text);
      AddTextCommand(text, 2);
      break;
    case kMiscStaffText:
    case kMiscRehearsal:
    case kMiscTechnique:
      getTextRelative(it, text);
      AddTextCommand(text, 1);
      break;
    case kMiscCrescendo:
      m_HairpinStep = 5;
      m_HairpinTarget = 96;
      break;
    case kMiscDiminuendo:
      m_HairpinStep = -5;
      m_HairpinTarget = 48;
      break;
    case kMiscDynamic: {
      getTextRelative(it, text);
      int effect = 0, value = 0;
      if (interpretMusicText(text, &effect, &value)) {
        // Turns per cent into a MIDI volume, cut towards zero: 77 gives 97 and -10 gives -12.
        int amount = value * 127 / 100;
        switch (effect) {
          case kEffectDynamic:
            volume = amount;
            // Setting `volume` reaches only chords still to be placed. The chord this mark belongs
            // to is already in the bar, so the bar has to be changed as well.
            if (Writing()) setBaseVolumeAt(*m_Bar, now, volume);
            break;
          case kEffectVolumeChange:
            volume += amount;
            if (Writing()) setBaseVolumeAt(*m_Bar, now, volume);
            break;
          case kEffectAccent:
            volume += amount;
            m_HairpinStep = amount;
            m_HairpinTarget = value < 0 ? 1 : 127;
            break;
          case kEffectNoteLength:
            noteLength = value;
            if (Writing()) setNoteDurationAt(*m_Bar, now, value);
            break;
          case kEffectInstrument:
            if (Writing() && channel != 10) {
              // ownProgram counts from 1 and the vocabulary's values from 0, hence the subtraction
              // for -1, which means a return to the stave's own instrument.
              int program = value == -1 ? ownProgram - 1 : value;
              insertIntoBarFirst(*m_Bar, MusicCommand{kCommandProgram, program & 0x7F, now, 0});
              m_BarContent = true;  // the bar must be written to carry it
            }
            break;
          default:
            break;
        }
      }
      // The words are passed on as text whether or not they were understood.
      AddTextCommand(text, 1);
      break;
    }
    default:
      break;
  }
}

}  // namespace midiwalk
