// The Standard MIDI File writer; see MIDIWriter.h.
//
// Contents:
//   table helpers      insertIntoBar, insertIntoBarFirst, insertChordStart,
//                      insertChordEnd, setBaseVolumeAt, setNoteDurationAt
//   bar output         writeMIDIBar, writeVarLen
//   small rules        calcNotePause, inVolumeLimits, getMIDIClicks,
//                      UpdateAccidentals, equaliseBeatc
//   score queries      getInitialSettings, getEmptyStaveReplacement,
//                      getEmptyStaveTiming, findNextNoteId, texts
//   the stave walk     CMIDIStaveWalker: one stave's items, bar by bar, with
//                      repeats and empty systems, in three modes (collect
//                      the tempo marks and time signatures, or write notes)
//   the file           SaveMIDIFile
#include "export/MIDIWriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>

#include "Code/Unicode/Utils/ResStrings.h"
#include "Code/Unicode/Utils/UniString.h"
#include "document/ItemStream.h"
#include "document/NiffWriterError.h"
#include "document/PageRecord.h"
#include "document/SystemNavigation.h"
#include "document/TMDocInterface.h"
#include "export/InstrumentTable.h"
#include "export/MIDIStaveWalker.h"
#include "export/NoteDef.h"
#include "export/TMDocInterfaceExport.h"
#include "export/TMReader.h"
#include "platform/File.h"
#include "platform/SafeFile.h"

using namespace midiwalk;

// SaveMIDIFile sets the count back to zero at the start of the stave tracks of a playback run, and
// asks for recording (recordBars) on the first planned stave alone, so staves after it don't enter
// the same bars again.
PlayedBar playedBars[kMaxPlayedBars];
int nPlayedBars = 0;
// The tempo when the score gives none: getInitialSettings falls back on it, and TempoMap::Resolve
// starts its relative marks from it.
int MIDITempo = 100;
// Makes calcNotePause shorten unmarked notes in a saved file as well, as forPlayback does for
// playback.
bool OptimiseMIDIForPlayback = false;

namespace {
// The default hook says yes, so a save goes ahead until another check is put in its place; a check
// that returns 0 stops it.
int NoBadTimingCheck() { return 1; }
}  // namespace
MIDIBadTimingCheck g_MIDIBadTimingCheck = NoBadTimingCheck;
MIDISavedHook g_MIDISavedHook = nullptr;

// ---------------------------------------------------------------------------
// Table helpers

namespace midiwalk {

// The insert functions ask this first and drop the command when the table is full. SaveMIDIFile
// reserves kMaxMusicCommands entries, so an insert within this limit doesn't reallocate the
// vector.
bool RoomForCommand(const MusicBar& bar) {
  return static_cast<int>(bar.commands.size()) < kMaxMusicCommands;
}

}  // namespace

// Keeps the commands sorted by time, which both binary searches and writeMIDIBar rely on. A new
// command goes behind those of the same tick, so equal times keep the order of insertion.
void insertIntoBar(MusicBar& bar, const MusicCommand& c) {
  if (!RoomForCommand(bar)) return;
  auto at = std::upper_bound(bar.commands.begin(), bar.commands.end(), c.time,
                             [](int t, const MusicCommand& m) { return t < m.time; });
  bar.commands.insert(at, c);
}

// Puts the command ahead of those at the same tick. Chord ends need this: a key repeated without a
// gap must be released before it is struck again, or the release would cut off the new note.
void insertIntoBarFirst(MusicBar& bar, const MusicCommand& c) {
  auto at = std::lower_bound(bar.commands.begin(), bar.commands.end(), c.time,
                             [](const MusicCommand& m, int t) { return m.time < t; });
  // One program change per tick is enough, so a later one takes over the value of the one already
  // there. This comes before the room check because it needs no new entry and so works in a full
  // table.
  if (c.kind == kCommandProgram) {
    for (auto it = at; it != bar.commands.end() && it->time == c.time; ++it) {
      if (it->kind == kCommandProgram) {
        it->value = c.value;
        return;
      }
    }
  }
  if (!RoomForCommand(bar)) return;
  bar.commands.insert(at, c);
}

void insertChordStart(MusicBar& bar, int chord, int time) {
  insertIntoBar(bar, MusicCommand{kCommandChordStart, chord, time, 0});
}

void insertChordEnd(MusicBar& bar, int chord, int time) {
  insertIntoBarFirst(bar, MusicCommand{kCommandChordEnd, chord, time, 0});
}

// Finds chords by their start command, so the time must be the exact tick of the start, and just
// the chords already in the bar are changed. The new volume takes effect when writeMIDIBar adds
// the chord's volumeOffset to it.
void setBaseVolumeAt(MusicBar& bar, int time, int volume) {
  for (const MusicCommand& c : bar.commands) {
    if (c.kind == kCommandChordStart && c.time == time &&
        c.value >= 0 && c.value < static_cast<int>(bar.chords.size())) {
      bar.chords[static_cast<size_t>(c.value)].baseVolume = volume;
    }
  }
}

// Moves the end of each chord that starts at this tick to a percentage of its written length. A
// chord written as 256 ticks at tick 512 with 50 per cent ends at 512 + 128 = 640.
void setNoteDurationAt(MusicBar& bar, int time, int percent) {
  // The chord numbers are gathered first because the loop below erases and inserts commands, which
  // would upset a walk over the same vector.
  std::vector<int> chords;
  for (const MusicCommand& c : bar.commands) {
    if (c.kind == kCommandChordStart && c.time == time) chords.push_back(c.value);
  }
  for (int chord : chords) {
    if (chord < 0 || chord >= static_cast<int>(bar.chords.size())) continue;
    for (size_t i = 0; i < bar.commands.size(); ++i) {
      MusicCommand& c = bar.commands[i];
      if (c.kind != kCommandChordEnd || c.value != chord) continue;
      int end = time + percent * bar.chords[static_cast<size_t>(chord)].writtenLength / 100;
      // An end at the start's own tick would be sorted before the start, and writeMIDIBar would
      // skip it and leave the note sounding. One tick is therefore the shortest length.
      if (end <= time) end = time + 1;
      // The end is taken out and inserted afresh, not just given a new time, so that the table
      // stays sorted. The reference c is no longer good after the erase, which is why the new end
      // is worked out before it.
      bar.commands.erase(bar.commands.begin() + static_cast<long>(i));
      insertChordEnd(bar, chord, end);
      break;
    }
  }
}

// ---------------------------------------------------------------------------
// Bar output

int writeVarLen(std::vector<uint8_t>& out, uint32_t value) {
  // Seven bits go in each byte, so 32 bits need at most five.
  uint8_t bytes[5];
  int n = 0;
  // The lowest group is stored first and written last, without the high bit that says more bytes
  // follow. 200 gives 0x48 and then 0x81, and goes out as 0x81 0x48.
  bytes[n++] = static_cast<uint8_t>(value & 0x7F);
  while ((value >>= 7) != 0 && n < 5) bytes[n++] = static_cast<uint8_t>((value & 0x7F) | 0x80);
  for (int i = n - 1; i >= 0; --i) out.push_back(bytes[i]);
  return n;
}

int writeVarLen(host::ByteWriter& out, uint32_t value) { return writeVarLen(out.Get(), value); }

namespace {

// Writes a meta event without its delta time, which the caller must have written just before. The
// length counts the converted bytes, not the UTF-16 units.
void WriteText(host::ByteWriter& out, int type, const char16_t* text) {
  const char* bytes = UnicodeToAnsi(text);
  size_t n = std::strlen(bytes);
  out.U8(0xFF);
  out.U8(static_cast<uint32_t>(type));
  writeVarLen(out, static_cast<uint32_t>(n));
  out.Bytes(bytes, n);
}

// The caller writes the delta time first here too. The value is microseconds per quarter note in
// three bytes, so 100 beats a minute is 600000.
void WriteTempo(host::ByteWriter& out, int microseconds) {
  out.Bytes({0xFF, 0x51, 0x03});
  out.U24BE(static_cast<uint32_t>(microseconds));
}

}  // namespace

// Turns the bar's sorted commands into track events and empties the tables for the next bar. Time
// with no event in it isn't written but handed on through pendingDelta, so that the next event,
// perhaps several bars later, carries the whole gap. With a null pendingDelta the time left over
// is lost.
void writeMIDIBar(host::ByteWriter& out, MusicBar& bar, int* pendingDelta, int barLength,
                  int channel, int extraDelta) {
  int carry = pendingDelta ? *pendingDelta : 0;
  int last = 0;
  const uint8_t c = static_cast<uint8_t>((channel - 1) & 15);
  // The first event takes the time carried in from earlier bars. Later events at the same tick get
  // 0, so a chord of three notes has its gap on the first note and none on the other two.
  auto delta = [&](int t) {
    writeVarLen(out, static_cast<uint32_t>(carry + (t - last)));
    carry = 0;
    last = t;
  };
  for (const MusicCommand& cmd : bar.commands) {
    const bool inside = cmd.time < barLength;
    // Times never run backwards, since a delta can't be negative. Whatever lies at or past the
    // bar's end is pulled back to the bar line, so notes are released there at the latest.
    const int t = inside ? std::max(cmd.time, last) : barLength;
    MusicChord* chord = (cmd.kind == kCommandChordStart || cmd.kind == kCommandChordEnd) &&
                                cmd.value >= 0 && cmd.value < static_cast<int>(bar.chords.size())
                            ? &bar.chords[static_cast<size_t>(cmd.value)]
                            : nullptr;
    switch (cmd.kind) {
      case kCommandChordStart:
        if (!chord) break;
        if (!inside) {
          // Marking the chord ended makes its end command do nothing; otherwise a release would be
          // written for notes that were never struck.
          chord->ended = true;  // would start after the bar: dropped with its end
          break;
        }
        chord->started = true;
        for (int k = 0; k < chord->nNotes; ++k) {
          delta(t);
          out.U8(0x90u | c);
          out.U8(static_cast<uint8_t>(chord->keys[k]));
          out.U8(static_cast<uint8_t>(inVolumeLimits(chord->baseVolume + chord->volumeOffset)));
        }
        break;
      case kCommandChordEnd:
        // An end counts only after its start has been written, and started is cleared below so
        // that a second end for the same chord is ignored.
        if (!chord || chord->ended || !chord->started) break;
        for (int k = 0; k < chord->nNotes; ++k) {
          delta(t);
          out.U8(0x90u | c);
          out.U8(static_cast<uint8_t>(chord->keys[k]));
          // A note-on with velocity 0 is a release in MIDI.
          out.U8(0);
        }
        chord->started = false;
        break;
      case kCommandText:
        // Text past the bar's end is dropped, while tempo and program changes there are still
        // written, at the bar line, because what follows depends on them.
        if (!inside || cmd.value < 0 || cmd.value >= static_cast<int>(bar.strings.size())) break;
        delta(t);
        WriteText(out, bar.strings[static_cast<size_t>(cmd.value)].kind == 2 ? 0x05 : 0x06,
                  bar.strings[static_cast<size_t>(cmd.value)].text);
        break;
      case kCommandTempo:
        delta(t);
        WriteTempo(out, cmd.value);
        break;
      case kCommandProgram:
        delta(t);
        out.U8(0xC0u | c);
        out.U8(static_cast<uint8_t>(cmd.value & 0x7F));
        break;
      default:
        break;
    }
  }
  // What is left after the last event goes to the next bar. With a bar of 1024 ticks, the last
  // event at 960 and no extraDelta, 64 ticks are passed on; with no event at all, the old carry
  // plus the full 1024.
  if (pendingDelta) *pendingDelta = carry + (barLength - last) + extraDelta;
  // Command values are indexes into chords and strings, so the three tables have to be emptied
  // together.
  bar.commands.clear();
  bar.chords.clear();
  bar.strings.clear();
}

// ---------------------------------------------------------------------------
// Small rules

int calcNotePause(int length, const Articulation& artic, bool forPlayback, bool underSlur) {
  int pause;
  if (artic.flag[kArticUpBow]) {
    pause = length - static_cast<int>(length / 1.23);
  } else if (artic.flag[kArticVeryShort]) {
    pause = length - static_cast<int>(length / 3.6);
  } else if (artic.flag[kArticShort]) {
    pause = length - static_cast<int>(length * 0.5);
  } else {
    pause = 0;
  }
  // Unmarked notes get a small gap for playback so that repeated notes stay apart. 256 ticks lose
  // 25, or 2 under a slur; the gap stops growing at 50, and notes under 10 ticks (128 under a
  // slur) lose nothing.
  if (pause == 0 && (OptimiseMIDIForPlayback || forPlayback)) {
    pause = underSlur ? length / 128 : length / 10;
    if (pause > 50) pause = 50;
  }
  return pause;
}

// Keeps a velocity within 1 to 127. Zero is raised to 1 because a note-on with velocity 0 would be
// taken as a release.
int inVolumeLimits(int v) {
  if (v <= 0) return 1;
  if (v >= 128) return 127;
  return v;
}

// MIDI clocks between metronome clicks, at 24 to the quarter note. Beat code 5 is a quarter (t =
// 4) and gives 24. For eighths and shorter, beats in threes click on the dotted value: 6/8 gives
// 288 / 8 = 36, while 4/8 gives 192 / 8 = 24.
int getMIDIClicks(int beats, int beatCode) {
  int t = 1 << std::clamp(7 - beatCode, 0, 7);
  if (t <= 4) return 96 / t;
  return beats % 3 == 0 ? 288 / t : 192 / t;
}

namespace midiwalk {

// The diatonic number (C of octave 0 = 0) of stave position `p` in clef
// `clef` (codes 0-7; others are read as treble). The bottom line of five is
// position 12; each clef's reference line carries G4, C4 or F3.
int DiatonicAt(int p, int clef) {
  static const int kRefLine[8] = {0, 2, 0, 2, 4, 6, 4, 6};
  static const int kRefDia[8] = {32, 32, 28, 28, 28, 28, 24, 24};
  if (clef < 0 || clef > 7) clef = 1;
  // In clef 1 the reference line is position 14 and carries 32 (G4), so position 12 is 30, which
  // is E4.
  return kRefDia[clef] + (p - (12 + kRefLine[clef]));
}

int NaturalKey(int dia) {
  static const int kSemis[7] = {0, 2, 4, 5, 7, 9, 11};
  // A negative number would give a negative remainder and index outside kSemis.
  if (dia < 0) dia = 0;
  // Diatonic 28 (C4) gives 12 * 5 + 0 = 60, and 32 (G4) gives 67.
  return 12 * (dia / 7 + 1) + kSemis[dia % 7];
}

}  // namespace

// Fills the table with the key signature's change in semitones for stave positions 1 to 31, in
// every octave; position 0 stays 0. With two sharps in clef 1, position 13 (F) and position 17 (C)
// get 1 and position 14 (G) gets 0. The result depends on the clef, so a change of clef needs the
// table built again.
void UpdateAccidentals(int16_t* table, bool sharps, int count, int clef) {
  if (!table) return;
  static const int kSharpOrder[7] = {3, 0, 4, 1, 5, 2, 6};  // F C G D A E B
  static const int kFlatOrder[7] = {6, 2, 5, 1, 4, 0, 3};   // B E A D G C F
  count = std::clamp(count, 0, 7);
  table[0] = 0;
  for (int p = 1; p < 32; ++p) {
    int letter = DiatonicAt(p, clef) % 7;
    int16_t alt = 0;
    for (int i = 0; i < count; ++i) {
      if ((sharps ? kSharpOrder : kFlatOrder)[i] == letter) alt = sharps ? 1 : -1;
    }
    table[p] = alt;
  }
}

void resetArticulation(Articulation* records) {
  if (!records) return;
  for (int v = 0; v < 4; ++v) std::memset(records[v].flag, 0, sizeof(records[v].flag));
}

// Brings the voices with a note in this slice to one common position. The record remembers which
// voices took part in the slice before. Without one from the caller a static array is used, which
// lives on between calls and is shared by all callers that pass null.
void equaliseBeatc(int* positions, const int* noteLengths, const int* restLengths, bool* record) {
  static bool s_sounded[4] = {false, false, false, false};
  bool* sounded = record ? record : s_sounded;
  bool anyAbove = false;
  for (int v = 0; v < 4; ++v) anyAbove = anyAbove || positions[v] > 0;
  // With no voice past the start, nothing came before, so the record is forgotten.
  if (!anyAbove) std::memset(sounded, 0, 4 * sizeof(bool));
  int m = 0;
  for (int v = 0; v < 4; ++v) {
    // Voices that have a note now and took part before set the position. A longer note still
    // sounding elsewhere doesn't pull them along: with voice 0 at 128 starting a note and voice 1
    // holding until 256, voice 0 stays at 128.
    if (noteLengths[v] > 0 && sounded[v]) m = std::max(m, positions[v]);
  }
  // No such voice was found, or they all stand at 0, so the furthest position of the four is used.
  if (m == 0) {
    for (int v = 0; v < 4; ++v) m = std::max(m, positions[v]);
  }
  for (int v = 0; v < 4; ++v) {
    if (noteLengths[v] > 0) positions[v] = m;
  }
  bool now[4];
  for (int v = 0; v < 4; ++v) now[v] = noteLengths[v] > 0 || restLengths[v] > 0;
  for (int v = 0; v < 4; ++v) {
    if (now[v]) continue;
    for (int w = 0; w < 4; ++w) {
      // A voice with nothing new counts as taking part while its position is ahead of one that
      // does, since its last note or rest still runs. Voice 1 at 256 above is such a case. The
      // positions compared are the ones just made equal.
      if (now[w] && positions[v] > positions[w]) {
        now[v] = true;
        break;
      }
    }
  }
  std::memcpy(sounded, now, 4 * sizeof(bool));
}

// ---------------------------------------------------------------------------
// Score queries

namespace midiwalk {

// Keeps the stave count within both the score limit and the manuscript tables, and at 0 for a
// negative count. Loops over staves start at 1, as slot 0 holds the page texts that SaveMIDIFile
// reads.
int ScoreSlots() {
  int n = openScan.nScoreStaves;
  if (n > kMaxScoreSlots) n = kMaxScoreSlots;
  if (n > kManSlots) n = kManSlots;
  return n < 0 ? 0 : n;
}

bool SlotUsable(int s) {
  return s >= 0 && s < kManSlots && manuscriptArea[s] && manuscriptPtr[s] > 0;
}

// The length of the item at this offset. Callers stop at 0, because a walk that adds 0 to its
// offset would never end. The slot must have passed SlotUsable.
int ItemAt(int slot, int32_t off) {
  return ItemLengthAt(manuscriptArea[slot], manuscriptPtr[slot], off, ItemVersion());
}

// Copies an item's text without control codes into a buffer that must hold 256 units; longer text
// is cut at 255. skip is the number of payload bytes before the text. Items before version 3 have
// a one-byte size and one byte per character, later ones have two of each, low byte first.
void TextOf(const uint8_t* item, int skip, char16_t* buffer) {
  buffer[0] = 0;
  int version = ItemVersion();
  int header = MiscHeaderSize(version);
  int payload = version < 3 ? item[1] : (item[1] | (item[2] << 8));
  int unit = version < 3 ? 1 : 2;
  int n = (payload - skip) / unit;
  const uint8_t* p = item + header + skip;
  int out = 0;
  bool leftOut = false;
  for (int i = 0; i < n && out < 255; ++i) {
    char16_t c = unit == 2 ? static_cast<char16_t>(p[2 * i] | (p[2 * i + 1] << 8))
                           : static_cast<char16_t>(p[i]);
    // Codes 19 and 21 begin a passage that is left out and 20 and 22 end it. The state is updated
    // before the test for control codes, which would otherwise skip past them.
    if (c == 19 || c == 21) leftOut = true;
    if (c == 20 || c == 22) leftOut = false;
    if (IsControlCode(c) || leftOut) continue;
    buffer[out++] = c;
  }
  buffer[out] = 0;
}

}  // namespace

void getTextAbsolute(const uint8_t* item, char16_t* buffer) { TextOf(item, 4, buffer); }
void getTextRelative(const uint8_t* item, char16_t* buffer) { TextOf(item, 2, buffer); }

// Despite the name, the result is the two-bit field (0 to 3) in bits 3 and 4 of the next chord's
// fifth byte. It is -1 if the range, the score or the readable items end before a chord is found.
int findNextNoteId(int slot, int32_t from, int32_t to) {
  if (!SlotUsable(slot)) return -1;
  to = std::min(to, manuscriptPtr[slot]);
  for (int32_t off = std::max(from, 0); off < to;) {
    int n = ItemAt(slot, off);
    if (n == 0) return -1;
    const uint8_t* it = manuscriptArea[slot] + off;
    if (it[0] == kEndOfScore) return -1;
    if ((it[0] & 7) == kItemChord) return (it[4] >> 3) & 3;
    off += n;
  }
  return -1;
}

// Finds the first stave, in slot order, that has music in the same system as the given offset.
// Staves are matched by system number, since their offsets have nothing in common.
bool getEmptyStaveReplacement(int stave, int32_t offset, int* otherStave, int32_t* otherOffset) {
  if (!SlotUsable(stave)) return false;
  int k = SystemIndexAt(stave, offset);
  for (int o = 1; o < ScoreSlots(); ++o) {
    if (o == stave || !SlotUsable(o)) continue;
    // A negative start means this stave has no such system.
    int32_t start = SystemStartInScore(o, k);
    if (start < 0) continue;
    if (SystemHasMusic(o, start, nullptr)) {
      if (otherStave) *otherStave = o;
      if (otherOffset) *otherOffset = start;
      return true;
    }
  }
  return false;
}

// Adds up how long the system lasts on the stave found above. beats and beatCode go in as the
// signature in force and come out as the one at the system's end. With no such stave the result is
// 0 and both are left alone.
int getEmptyStaveTiming(int stave, int32_t offset, bool, int* beats, int* beatCode) {
  int other = 0;
  int32_t start = 0;
  if (!getEmptyStaveReplacement(stave, offset, &other, &start)) return 0;
  int b = beats ? *beats : 4, code = beatCode ? *beatCode : 5;
  int32_t end = 0;
  SystemHasMusic(other, start, &end);
  int total = 0;
  bool open = false;
  for (int32_t off = start; off < end;) {
    const uint8_t* it = manuscriptArea[other] + off;
    int n = ItemAt(other, off);
    if (n == 0) break;
    int kind = it[0] & 7;
    if (kind == kItemBarline && (it[0] >> 3) <= 8) {
      // A bar is counted with the signature in force at its bar line. If a 4/4 bar is followed by
      // a change to 3/4, one closed bar and notes with no bar line after them, the total is
      // BarTicks(4, 5) + 2 * BarTicks(3, 5).
      total += BarTicks(b, code);
      open = false;
    } else if (kind == kItemTimeSig && !(it[1] & 0x80) && (it[0] >> 3) > 0) {
      b = it[0] >> 3;
      code = it[1] & 7;
    } else if (kind == kItemChord || kind == kItemRest) {
      open = true;
    }
    off += n;
  }
  // Notes or rests after the last bar line still take up a bar. An empty remainder doesn't.
  if (open) total += BarTicks(b, code);
  if (beats) *beats = b;
  if (beatCode) *beatCode = code;
  return total;
}

namespace midiwalk {

// A tempo text's mark: a playable word, else a metronome number.
bool TempoFromText(const char16_t* text, TempoMark* mark) {
  int effect = 0, value = 0;
  if (interpretMusicText(text, &effect, &value)) {
    if (effect == kEffectTempo || effect == kEffectRelativeTempo) {
      mark->relative = effect == kEffectRelativeTempo;
      mark->value = value;
      return value > 0;
    }
  }
  int tempo = 0;
  if (retrieveTempo(text, &tempo)) {
    mark->relative = false;
    mark->value = tempo;
    return true;
  }
  return false;
}

void AddTempoMark(std::vector<TempoMark>& marks, const TempoMark& m) {
  if (static_cast<int>(marks.size()) >= kMaxTempoMarks) return;
  // Staves may carry the same tempo text at the same tick. For a relative mark a copy would do
  // harm, as Resolve would apply it twice: 80 per cent of 100 would become 64 and not 80.
  for (const TempoMark& o : marks) {
    if (o.time == m.time && o.relative == m.relative && o.value == m.value) return;
  }
  marks.push_back(m);
}

}  // namespace

// Reads each stave from its beginning up to its start offset, so that an export from the middle of
// the score begins with the clef, key, volume and so on in force there. Any output pointer may be
// null. With null offsets nothing is read and the defaults stand.
int getInitialSettings(const int32_t* startOffsets, int* beats, int* beatCode, int* clefs,
                       int* clefOctaves, int* keys, bool* keySharps, int* volumes,
                       int* noteLengths, int* programs, int* tempo) {
  int bestBeats = 4, bestCode = 5, bestSystem = -1, bestBar = -1;
  // Every slot gets defaults, so callers may index slots that aren't read below. A program of -1
  // means no instrument text was met, and SaveMIDIFile tests for it.
  for (int s = 0; s < kPageSlots; ++s) {
    if (clefs) clefs[s] = 1;
    if (clefOctaves) clefOctaves[s] = 0;
    if (keys) keys[s] = 0;
    if (keySharps) keySharps[s] = false;
    if (volumes) volumes[s] = kDefaultMIDIVolume;
    if (noteLengths) noteLengths[s] = 100;
    if (programs) programs[s] = -1;
  }
  int pages = 0;
  std::vector<TempoMark> marks;
  for (int s = 1; startOffsets && s < ScoreSlots(); ++s) {
    if (!SlotUsable(s)) continue;
    int32_t stop = std::min(startOffsets[s], manuscriptPtr[s]);
    int system = 0, bar = 0, stavePages = 0;
    int b = 4, code = 5;
    int tick = 0, inBar = 0;
    int volume = kDefaultMIDIVolume;
    char16_t text[256];
    for (int32_t off = 0; off < stop;) {
      const uint8_t* it = manuscriptArea[s] + off;
      int n = ItemAt(s, off);
      if (n == 0 || it[0] == kEndOfScore) break;
      switch (it[0] & 7) {
        case kItemBarline: {
          int codeB = it[0] >> 3;
          if (codeB == 16) {
            ++system;
            bar = 0;
          } else if (codeB == 17) {
            ++stavePages;
          } else if (codeB <= 8) {
            ++bar;
            tick += BarTicks(b, code);
            inBar = 0;
          }
          break;
        }
        case kItemClef:
          // The clef code is bits 3-6, as everywhere else in the program.
          if (clefs) clefs[s] = (it[0] >> 3) & 15;
          if (clefOctaves) clefOctaves[s] = it[1] & 7;
          break;
        case kItemKeySig:
          if (it[0] & 0x80) break;
          if (keys) keys[s] = (it[0] >> 4) & 7;
          if (keySharps) keySharps[s] = (it[0] & 8) != 0;
          break;
        case kItemTimeSig:
          if ((it[1] & 0x80) || (it[0] >> 3) == 0) break;
          b = it[0] >> 3;
          code = it[1] & 7;
          // There is one time signature for all staves, the latest in the score by system and then
          // bar. A change in system 2, bar 3 isn't replaced by one in system 2, bar 1 of a later
          // stave; at the same bar the stave read last wins.
          if (system > bestSystem || (system == bestSystem && bar >= bestBar)) {
            bestSystem = system;
            bestBar = bar;
            bestBeats = b;
            bestCode = code;
          }
          break;
        case kItemChord:
          if (!(it[1] & 1) && !(it[4] & 4)) inBar += DurationTicks((it[1] >> 2) & 15, it[1] >> 6);
          break;
        case kItemRest:
          if (!(it[0] & 8) && !(it[0] & 0x80)) inBar += DurationTicks((it[0] >> 4) & 7, it[1] & 3);
          break;
        case kItemMisc: {
          int kind = it[0] >> 3;
          // A hairpin leaves a fixed level behind, which holds until a later dynamic sets or
          // shifts it.
          if (kind == kMiscCrescendo) volume = 96;
          if (kind == kMiscDiminuendo) volume = 48;
          if (kind == kMiscDynamic) {
            getTextRelative(it, text);
            int effect = 0, value = 0;
            if (interpretMusicText(text, &effect, &value)) {
              // Text values are per cent and volumes go up to 127, so 50 becomes 63.
              if (effect == kEffectDynamic) volume = value * 127 / 100;
              if (effect == kEffectVolumeChange) volume += value * 127 / 100;
              if (effect == kEffectAccent) volume = value < 0 ? 1 : 127;
              if (effect == kEffectNoteLength && noteLengths) noteLengths[s] = value;
              if (effect == kEffectInstrument && programs) programs[s] = value;
            }
          }
          if (kind == kMiscTempo) {
            getTextRelative(it, text);
            TempoMark m{tick + inBar, false, 0};
            if (TempoFromText(text, &m)) AddTempoMark(marks, m);
          }
          break;
        }
        default:
          break;
      }
      off += n;
    }
    if (volumes) volumes[s] = volume;
    pages = std::max(pages, stavePages);
  }
  if (beats) *beats = bestBeats;
  if (beatCode) *beatCode = bestCode;
  if (tempo) {
    *tempo = MIDITempo;
    std::stable_sort(marks.begin(), marks.end(),
                     [](const TempoMark& a, const TempoMark& b) { return a.time < b.time; });
    if (!marks.empty()) *tempo = marks.back().value;
  }
  // Page numbers start at 1, and the stave with the most page breaks before its start decides.
  return 1 + pages;
}

namespace {

// A whole track chunk: "MTrk", the length of the events, the events.
void PutTrack(host::ByteWriter& file, const host::ByteWriter& track) {
  file.Bytes("MTrk", 4);
  file.U32BE(static_cast<uint32_t>(track.Size()));
  file.Bytes(track.View());
}

// The caller writes the delta time. The beat goes in as a power of two, so code 5 becomes 2 for a
// quarter; the last byte is the number of 32nds in a quarter.
void TimeSigEvent(host::ByteWriter& o, int beats, int code) {
  o.Bytes({0xFF, 0x58, 0x04});
  o.U8(static_cast<uint32_t>(beats));
  o.U8(static_cast<uint32_t>(7 - code));
  o.U8(static_cast<uint32_t>(getMIDIClicks(beats, code)));
  o.U8(8);
}

// A stave with no chord in the range gets no track. The slot must be usable, as it isn't checked
// here.
bool HasChord(int s, int32_t from, int32_t to) {
  to = std::min(to, manuscriptPtr[s]);
  for (int32_t off = std::max(from, 0); off < to;) {
    int n = ItemAt(s, off);
    if (n == 0) return false;
    const uint8_t* it = manuscriptArea[s] + off;
    if (it[0] == kEndOfScore) return false;
    if ((it[0] & 7) == kItemChord) return true;
    off += n;
  }
  return false;
}

// What is settled for a stave before any walk begins. The plan is in ascending slot order and both
// the collecting and the writing pass go through it.
struct TrackPlan {
  int slot;
  int channel;
  int program;  // 1-based
  int transposition;
  bool tab;
  int keys[kPercussionKeys];
};

}  // namespace

// Plans the tracks, walks the staves once for tempo marks and time signatures, and then again for
// their notes. The first pass has to be finished before the conductor track is written and before
// the note walks get the tempo map. The whole file is built in memory and written in one go.
bool SaveMIDIFile(const char16_t* path, const int32_t* startOffsets, const int32_t* endOffsets,
                  const bool* playStaves, bool forPlayback) {
  if (!path) return false;
  // The check may call the save off, but playback goes ahead without it.
  if (!forPlayback && g_MIDIBadTimingCheck && !g_MIDIBadTimingCheck()) return false;

  const int slots = ScoreSlots();
  auto startOf = [&](int s) { return startOffsets ? std::max(startOffsets[s], 0) : 0; };
  auto endOf = [&](int s) {
    return endOffsets ? std::min(endOffsets[s], manuscriptPtr[s]) : manuscriptPtr[s];
  };

  // Played staves, their channels and programs.
  std::vector<TrackPlan> plan;
  int nextChannel = 1;
  for (int s = 1; s < slots; ++s) {
    if (!SlotUsable(s) || (playStaves && !playStaves[s])) continue;
    if (!HasChord(s, startOf(s), endOf(s))) continue;
    TrackPlan t{};
    t.slot = s;
    t.tab = TabStave[s] != 0;
    signed char trans = 0;
    int program = getMIDIProgram(StaveInstrument[s], &trans, s, t.keys, nullptr);
    // The call above is still needed for tablature because it fills t.keys, but the program comes
    // from the stave's default and nothing is transposed.
    if (t.tab) {
      program = defaultMIDIProgram(s);
      trans = 0;
    }
    // Staves of fewer than four lines, or with a program number from 1000 up, are percussion. They
    // share channel 10 and use up none of the others.
    if (!t.tab && (StaveNumLines[s] < 4 || program >= 1000)) {
      t.channel = 10;
      t.program = 1;
      trans = 0;
    } else {
      if (nextChannel > 16) break;  // channels used up: the list ends here
      t.channel = nextChannel++;
      // Channel 10 is kept for percussion, so the tenth pitched stave gets channel 11 and fifteen
      // pitched staves are the most there can be.
      if (nextChannel == 10) ++nextChannel;
      t.program = std::clamp(program, 1, 128);
    }
    t.transposition = trans;
    plan.push_back(t);
  }

  int beats = 4, beatCode = 5, tempo = MIDITempo;
  int clefs[kPageSlots], octaves[kPageSlots], keys[kPageSlots], volumes[kPageSlots];
  int lengths[kPageSlots], programs[kPageSlots];
  bool sharps[kPageSlots];
  int page = getInitialSettings(startOffsets, &beats, &beatCode, clefs, octaves, keys, sharps,
                                volumes, lengths, programs, &tempo);

  CSafeFileWriter file(path);
  if (!file.Stream()) return false;

  try {
    // One bar serves all the walks in turn, so its tables must be empty when a note walk starts.
    MusicBar bar;
    bar.commands.reserve(kMaxMusicCommands);
    bar.chords.reserve(kMaxMusicChords);
    bar.strings.reserve(64);

    auto setUp = [&](CMIDIStaveWalker& w, int s) {
      w.beats = beats;
      w.beatCode = beatCode;
      w.clef = clefs[s];
      w.octave = octaves[s];
      w.key = keys[s];
      w.sharps = sharps[s];
      w.volume = volumes[s];
      w.noteLength = lengths[s];
      w.page = page;
      w.forPlayback = forPlayback;
    };

    // The tempo map and the time signatures along stave 1.
    std::vector<TempoMark> marks;
    std::vector<TimeSigChange> changes;
    for (const TrackPlan& t : plan) {
      CMIDIStaveWalker w(t.slot, startOf(t.slot), endOf(t.slot), CMIDIStaveWalker::kCollect,
                         &bar);
      setUp(w, t.slot);
      w.tempoMarks = &marks;
      // Tempo marks are gathered from every planned stave, but time signatures from stave 1 alone,
      // or each change would come once per stave.
      if (t.slot == 1) w.timeSigs = &changes;
      w.Walk();
    }
    // Stave 1 has no track here, because it has no chords or isn't played, but its time signatures
    // still count. tempoMarks stays null, so its tempo texts aren't gathered. The plan is in slot
    // order, so looking at its front is enough.
    if (slots > 1 && SlotUsable(1) && (plan.empty() || plan.front().slot != 1)) {
      CMIDIStaveWalker w(1, startOf(1), endOf(1), CMIDIStaveWalker::kCollect, &bar);
      setUp(w, 1);
      w.timeSigs = &changes;
      w.Walk();
    }
    TempoMap map;
    // At least 1, since the tempo is a divisor below.
    map.start = std::max(tempo, 1);
    map.marks = marks;
    map.Resolve();

    host::ByteWriter smf;
    smf.Bytes("MThd", 4);
    smf.U32BE(6);
    // Format 1: the conductor track and the stave tracks run side by side.
    smf.U16BE(1);
    smf.U16BE(static_cast<uint32_t>(std::min(static_cast<int>(plan.size()) + 1, 16)));
    // Ticks to a quarter note.
    smf.U16BE(256);

    // Conductor track.
    host::ByteWriter o;
    // Each message begins with a delta of 0, and the byte after 0xF0 counts what follows, the
    // closing 0xF7 included: 5 here, 7 in the next two.
    o.Bytes({0x00, 0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7});
    o.Bytes({0x00, 0xF0, 0x07, 0x7F, 0x7F, 0x04, 0x01, 0x7F, 0x7F, 0xF7});
    o.Bytes({0x00, 0xF0, 0x07, 0x7F, 0x7F, 0x04, 0x02, 0x00, 0x40, 0xF7});
    {
      char16_t copyright[257];
      UniLoadString(nullptr, 703, copyright, 257);
      o.U8(0x00);
      WriteText(o, 0x02, copyright);
    }
    // A MIDI file without a time signature is taken as 4/4, so that one needn't be written.
    if (!(beats == 4 && beatCode == 5)) {
      o.U8(0x00);
      TimeSigEvent(o, beats, beatCode);
    }
    if (SlotUsable(0)) {
      char16_t text[256];
      for (int32_t off = startOf(0); off < endOf(0);) {
        int n = ItemAt(0, off);
        if (n == 0) break;
        const uint8_t* it = manuscriptArea[0] + off;
        if (it[0] == kEndOfScore) break;
        if ((it[0] & 7) == kItemMisc) {
          int kind = it[0] >> 3;
          int type = kind == kMiscTitle ? 0x03 : kind == kMiscCopyright ? 0x02
                     : (kind == kMiscComposer || kind == kMiscLyricist || kind == kMiscPageText ||
                        kind == kMiscSubtitle) ? 0x01 : 0;
          if (type) {
            getTextAbsolute(it, text);
            if (text[0]) {
              o.U8(0x00);
              WriteText(o, type, text);
            }
          }
        }
        off += n;
      }
    }
    {
      struct Event {
        int time;
        int order;
        bool tempo;
        int a, b;
      };
      std::vector<Event> events;
      int order = 0;
      // Tempo marks are added before the time signatures and the sort is stable, so at the same
      // tick the tempo comes first.
      for (const TempoMark& m : map.marks) events.push_back({m.time, order++, true, m.value, 0});
      int curBeats = beats, curCode = beatCode;
      for (const TimeSigChange& c : changes) {
        // Compared with the last signature kept, beginning with the one written above, so a
        // signature that is merely repeated gives no event.
        if (c.beats == curBeats && c.code == curCode) continue;
        curBeats = c.beats;
        curCode = c.code;
        events.push_back({c.time, order++, false, c.beats, c.code});
      }
      std::stable_sort(events.begin(), events.end(), [](const Event& x, const Event& y) {
        return x.time < y.time;
      });
      // Without a tempo at tick 0 a player would start at MIDI's default of 120, so the starting
      // tempo is written unless a mark stands there already.
      if (map.marks.empty() || map.marks.front().time != 0) {
        o.U8(0x00);
        WriteTempo(o, 60000000 / map.start);
      }
      int last = 0;
      for (const Event& e : events) {
        writeVarLen(o, static_cast<uint32_t>(std::max(e.time - last, 0)));
        last = std::max(e.time, last);
        if (e.tempo) {
          WriteTempo(o, 60000000 / std::max(e.a, 1));
        } else {
          TimeSigEvent(o, e.a, e.b);
        }
      }
    }
    o.Bytes({0x00, 0xFF, 0x2F, 0x00});
    PutTrack(smf, o);

    // Stave tracks.
    if (forPlayback) nPlayedBars = 0;
    bool first = true;
    for (const TrackPlan& t : plan) {
      o = host::ByteWriter();
      const uint8_t c = static_cast<uint8_t>(t.channel - 1);
      o.U8(0x00);
      WriteText(o, 0x03, StaveInstrument[t.slot]);
      // These go out before any note. The two bank selects (controllers 0x00 and 0x20) have to
      // come before the program change, because a bank takes effect with the next program change.
      o.Bytes({0x00, static_cast<uint8_t>(0xB0 | c), 0x0A, 0x3D});
      o.Bytes({0x00, static_cast<uint8_t>(0xB0 | c), 0x00, 0x00});
      o.Bytes({0x00, static_cast<uint8_t>(0xB0 | c), 0x20, 0x00});
      o.Bytes({0x00, static_cast<uint8_t>(0xC0 | c),
                         static_cast<uint8_t>((t.program - 1) & 0x7F)});
      o.Bytes({0x00, 0xFF, 0x59, 0x02});
      // MIDI counts sharps upwards and flats downwards from 0, so three flats are -3, written as
      // 0xFD.
      o.U8(static_cast<uint8_t>(
          static_cast<int8_t>(sharps[t.slot] ? keys[t.slot] : -keys[t.slot])));
      // The second data byte of the key signature; 0 says major.
      o.U8(0x00);

      CMIDIStaveWalker w(t.slot, startOf(t.slot), endOf(t.slot), CMIDIStaveWalker::kWrite, &bar);
      setUp(w, t.slot);
      w.channel = t.channel;
      w.ownProgram = t.program;
      w.transposition = t.transposition;
      w.tab = t.tab;
      std::memcpy(w.percussionKeys, t.keys, sizeof(t.keys));
      w.tempoMap = &map;
      w.out = &o;
      w.recordBars = forPlayback && first;
      // An instrument text before the start outranks the stave's own program. It is put into the
      // empty bar ahead of the walk, at tick 0, where a program change at the same tick replaces
      // it through insertIntoBarFirst. Channel 10 is left out.
      if (programs[t.slot] != -1 && t.channel != 10) {
        insertIntoBarFirst(bar, MusicCommand{kCommandProgram, programs[t.slot] & 0x7F, 0, 0});
      }
      w.Walk();
      // Whatever the walk has left in the tables must not end up in the next stave's track.
      bar.commands.clear();
      bar.chords.clear();
      bar.strings.clear();
      o.Bytes({0x01, 0xFF, 0x2F, 0x00});
      PutTrack(smf, o);
      first = false;
    }

    // A result other than zero is a failure, here as with Commit below, and returns before Commit
    // is reached.
    if (File_WriteBytes(file.Stream(), smf.View().data(), static_cast<int>(smf.Size())))
      return false;
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (file.Commit()) return false;
  File_SetType(path, FILEKIND_MIDI);
  if (!forPlayback) {
    char16_t composed[kMaxPathUnits + 1];
    Uni_strlcpy(composed, path, kMaxPathUnits + 1);
    ConvertUTFUnicodeToStandardUnicode(composed, kMaxPathUnits + 1);
    char16_t leaf[kMaxPathUnits + 1];
    Uni_strlcpy(leaf, Str_LeafName(composed), kMaxPathUnits + 1);
    // The leaf name without an extension of up to four characters.
    size_t n = Uni_strlen(leaf);
    // n - i is the length of the extension, so "song.mid" becomes "song" but "a.music", with five
    // characters after the dot, keeps its name.
    for (size_t i = n; i > 0 && n - i < 5; --i) {
      if (leaf[i - 1] == u'.') {
        leaf[i - 1] = 0;
        break;
      }
    }
    // Called after the file has been committed, and not for playback. It gets the full path and
    // the bare name, both in local buffers that are gone once this function returns.
    if (g_MIDISavedHook) g_MIDISavedHook(composed, leaf);
  }
  return true;
}
