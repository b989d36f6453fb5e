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
#include "document/PageRecord.h"
#include "document/TMDocInterface.h"
#include "export/InstrumentTable.h"
#include "export/NiffWriterError.h"
#include "export/NoteDef.h"
#include "export/TMReader.h"
#include "platform/File.h"
#include "platform/SafeFile.h"

PlayedBar playedBars[kMaxPlayedBars];
int nPlayedBars = 0;
int MIDITempo = 100;
bool OptimiseMIDIForPlayback = false;

namespace {
int NoBadTimingCheck() { return 1; }
}  // namespace
MIDIBadTimingCheck g_MIDIBadTimingCheck = NoBadTimingCheck;
MIDISavedHook g_MIDISavedHook = nullptr;

// ---------------------------------------------------------------------------
// Table helpers

namespace {

constexpr int kChordCommandLimit = 4080;
// Bounds of one stave's walk: repeat jumps, and its length in ticks (far
// beyond any score, well inside an int).
constexpr int kMaxRepeatJumps = 4096;
constexpr int kMaxWalkTicks = 1 << 30;
constexpr int kChordLimit = 1020;

bool RoomForCommand(const MusicBar& bar) {
  return static_cast<int>(bar.commands.size()) < kMaxMusicCommands;
}

}  // namespace

void insertIntoBar(MusicBar& bar, const MusicCommand& c) {
  if (!RoomForCommand(bar)) return;
  auto at = std::upper_bound(bar.commands.begin(), bar.commands.end(), c.time,
                             [](int t, const MusicCommand& m) { return t < m.time; });
  bar.commands.insert(at, c);
}

void insertIntoBarFirst(MusicBar& bar, const MusicCommand& c) {
  auto at = std::lower_bound(bar.commands.begin(), bar.commands.end(), c.time,
                             [](const MusicCommand& m, int t) { return m.time < t; });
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

void setBaseVolumeAt(MusicBar& bar, int time, int volume) {
  for (const MusicCommand& c : bar.commands) {
    if (c.kind == kCommandChordStart && c.time == time &&
        c.value >= 0 && c.value < static_cast<int>(bar.chords.size())) {
      bar.chords[static_cast<size_t>(c.value)].baseVolume = volume;
    }
  }
}

void setNoteDurationAt(MusicBar& bar, int time, int percent) {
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
      if (end <= time) end = time + 1;
      bar.commands.erase(bar.commands.begin() + static_cast<long>(i));
      insertChordEnd(bar, chord, end);
      break;
    }
  }
}

// ---------------------------------------------------------------------------
// Bar output

int writeVarLen(std::vector<uint8_t>& out, uint32_t value) {
  uint8_t bytes[5];
  int n = 0;
  bytes[n++] = static_cast<uint8_t>(value & 0x7F);
  while ((value >>= 7) != 0 && n < 5) bytes[n++] = static_cast<uint8_t>((value & 0x7F) | 0x80);
  for (int i = n - 1; i >= 0; --i) out.push_back(bytes[i]);
  return n;
}

namespace {

void WriteText(std::vector<uint8_t>& out, int type, const char16_t* text) {
  const char* bytes = UnicodeToAnsi(text);
  size_t n = std::strlen(bytes);
  out.push_back(0xFF);
  out.push_back(static_cast<uint8_t>(type));
  writeVarLen(out, static_cast<uint32_t>(n));
  out.insert(out.end(), bytes, bytes + n);
}

void WriteTempo(std::vector<uint8_t>& out, int microseconds) {
  out.push_back(0xFF);
  out.push_back(0x51);
  out.push_back(0x03);
  out.push_back(static_cast<uint8_t>(microseconds >> 16));
  out.push_back(static_cast<uint8_t>(microseconds >> 8));
  out.push_back(static_cast<uint8_t>(microseconds));
}

}  // namespace

void writeMIDIBar(std::vector<uint8_t>& out, MusicBar& bar, int* pendingDelta, int barLength,
                  int channel, int extraDelta) {
  int carry = pendingDelta ? *pendingDelta : 0;
  int last = 0;
  const uint8_t c = static_cast<uint8_t>((channel - 1) & 15);
  auto delta = [&](int t) {
    writeVarLen(out, static_cast<uint32_t>(carry + (t - last)));
    carry = 0;
    last = t;
  };
  for (const MusicCommand& cmd : bar.commands) {
    const bool inside = cmd.time < barLength;
    const int t = inside ? std::max(cmd.time, last) : barLength;
    MusicChord* chord = (cmd.kind == kCommandChordStart || cmd.kind == kCommandChordEnd) &&
                                cmd.value >= 0 && cmd.value < static_cast<int>(bar.chords.size())
                            ? &bar.chords[static_cast<size_t>(cmd.value)]
                            : nullptr;
    switch (cmd.kind) {
      case kCommandChordStart:
        if (!chord) break;
        if (!inside) {
          chord->ended = true;  // would start after the bar: dropped with its end
          break;
        }
        chord->started = true;
        for (int k = 0; k < chord->nNotes; ++k) {
          delta(t);
          out.push_back(static_cast<uint8_t>(0x90 | c));
          out.push_back(static_cast<uint8_t>(chord->keys[k]));
          out.push_back(static_cast<uint8_t>(inVolumeLimits(chord->baseVolume + chord->volumeOffset)));
        }
        break;
      case kCommandChordEnd:
        if (!chord || chord->ended || !chord->started) break;
        for (int k = 0; k < chord->nNotes; ++k) {
          delta(t);
          out.push_back(static_cast<uint8_t>(0x90 | c));
          out.push_back(static_cast<uint8_t>(chord->keys[k]));
          out.push_back(0);
        }
        chord->started = false;
        break;
      case kCommandText:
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
        out.push_back(static_cast<uint8_t>(0xC0 | c));
        out.push_back(static_cast<uint8_t>(cmd.value & 0x7F));
        break;
      default:
        break;
    }
  }
  if (pendingDelta) *pendingDelta = carry + (barLength - last) + extraDelta;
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
  if (pause == 0 && (OptimiseMIDIForPlayback || forPlayback)) {
    pause = underSlur ? length / 128 : length / 10;
    if (pause > 50) pause = 50;
  }
  return pause;
}

int inVolumeLimits(int v) {
  if (v <= 0) return 1;
  if (v >= 128) return 127;
  return v;
}

int getMIDIClicks(int beats, int beatCode) {
  int t = 1 << std::clamp(7 - beatCode, 0, 7);
  if (t <= 4) return 96 / t;
  return beats % 3 == 0 ? 288 / t : 192 / t;
}

namespace {

// The diatonic number (C of octave 0 = 0) of stave position `p` in clef
// `clef` (codes 0-7; others are read as treble). The bottom line of five is
// position 12; each clef's reference line carries G4, C4 or F3.
int DiatonicAt(int p, int clef) {
  static const int kRefLine[8] = {0, 2, 0, 2, 4, 6, 4, 6};
  static const int kRefDia[8] = {32, 32, 28, 28, 28, 28, 24, 24};
  if (clef < 0 || clef > 7) clef = 1;
  return kRefDia[clef] + (p - (12 + kRefLine[clef]));
}

int NaturalKey(int dia) {
  static const int kSemis[7] = {0, 2, 4, 5, 7, 9, 11};
  if (dia < 0) dia = 0;
  return 12 * (dia / 7 + 1) + kSemis[dia % 7];
}

}  // namespace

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

void equaliseBeatc(int* positions, const int* noteLengths, const int* restLengths, bool* record) {
  static bool s_sounded[4] = {false, false, false, false};
  bool* sounded = record ? record : s_sounded;
  bool anyAbove = false;
  for (int v = 0; v < 4; ++v) anyAbove = anyAbove || positions[v] > 0;
  if (!anyAbove) std::memset(sounded, 0, 4 * sizeof(bool));
  int m = 0;
  for (int v = 0; v < 4; ++v) {
    if (noteLengths[v] > 0 && sounded[v]) m = std::max(m, positions[v]);
  }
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

namespace {

int Version() { return CurrentScoreVersion.load(); }

int ScoreSlots() {
  int n = openScan.nScoreStaves;
  if (n > kMaxScoreSlots) n = kMaxScoreSlots;
  if (n > kManSlots) n = kManSlots;
  return n < 0 ? 0 : n;
}

bool SlotUsable(int s) {
  return s >= 0 && s < kManSlots && manuscriptArea[s] && manuscriptPtr[s] > 0;
}

int ItemAt(int slot, int32_t off) {
  return ItemLengthAt(manuscriptArea[slot], manuscriptPtr[slot], off, Version());
}

int DurationTicks(int code, int dots) {
  int d = 8 << code;
  int total = d;
  for (int i = 0; i < dots; ++i) {
    d /= 2;
    total += d;
  }
  return total;
}

int BarTicks(int beats, int beatCode) {
  return beats * (1 << std::clamp(beatCode, 0, 7)) * 8;
}

// Offset just after the k-th end-of-system mark of `slot` (and any page
// marks after it): the start of system k (0-based); -1 when the stream has
// fewer systems.
int32_t SystemStart(int slot, int k) {
  int32_t off = 0;
  int32_t len = manuscriptPtr[slot];
  int seen = 0;
  while (seen < k) {
    if (off >= len) return -1;
    uint8_t b = manuscriptArea[slot][off];
    if (b == kEndOfScore) return -1;
    int n = ItemAt(slot, off);
    if (n == 0) return -1;
    if (b == kEndOfLine) ++seen;
    off += n;
  }
  while (off < len && manuscriptArea[slot][off] == kEndOfPage) ++off;
  return off;
}

// End-of-system marks before `offset` of `slot`.
int SystemIndex(int slot, int32_t offset) {
  int k = 0;
  for (int32_t off = 0; off < offset && off < manuscriptPtr[slot];) {
    if (manuscriptArea[slot][off] == kEndOfLine) ++k;
    int n = ItemAt(slot, off);
    if (n == 0) break;
    off += n;
  }
  return k;
}

// Does the system starting at `from` hold a chord or a rest? `*end` gets
// the offset of its closing mark.
bool SystemHasMusic(int slot, int32_t from, int32_t* end) {
  bool music = false;
  int32_t off = from;
  while (off < manuscriptPtr[slot]) {
    uint8_t b = manuscriptArea[slot][off];
    if (b == kEndOfLine || b == kEndOfPage || b == kEndOfScore) break;
    int n = ItemAt(slot, off);
    if (n == 0) break;
    int kind = b & 7;
    if (kind == kItemChord || kind == kItemRest) music = true;
    off += n;
  }
  if (end) *end = off;
  return music;
}

void TextOf(const uint8_t* item, int skip, char16_t* buffer) {
  buffer[0] = 0;
  int version = Version();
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

bool getEmptyStaveReplacement(int stave, int32_t offset, int* otherStave, int32_t* otherOffset) {
  if (!SlotUsable(stave)) return false;
  int k = SystemIndex(stave, offset);
  for (int o = 1; o < ScoreSlots(); ++o) {
    if (o == stave || !SlotUsable(o)) continue;
    int32_t start = SystemStart(o, k);
    if (start < 0) continue;
    if (SystemHasMusic(o, start, nullptr)) {
      if (otherStave) *otherStave = o;
      if (otherOffset) *otherOffset = start;
      return true;
    }
  }
  return false;
}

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
  if (open) total += BarTicks(b, code);
  if (beats) *beats = b;
  if (beatCode) *beatCode = code;
  return total;
}

namespace {

struct TempoMark {
  int time;      // ticks from the start of the file
  bool relative; // per cent of the tempo before
  int value;
};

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
  for (const TempoMark& o : marks) {
    if (o.time == m.time && o.relative == m.relative && o.value == m.value) return;
  }
  marks.push_back(m);
}

}  // namespace

int getInitialSettings(const int32_t* startOffsets, int* beats, int* beatCode, int* clefs,
                       int* clefOctaves, int* keys, bool* keySharps, int* volumes,
                       int* noteLengths, int* programs, int* tempo) {
  int bestBeats = 4, bestCode = 5, bestSystem = -1, bestBar = -1;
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
          if (kind == kMiscCrescendo) volume = 96;
          if (kind == kMiscDiminuendo) volume = 48;
          if (kind == kMiscDynamic) {
            getTextRelative(it, text);
            int effect = 0, value = 0;
            if (interpretMusicText(text, &effect, &value)) {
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
  return 1 + pages;
}

// ---------------------------------------------------------------------------
// The stave walk

namespace {

// The tempo map: resolved marks in time order.
struct TempoMap {
  int start = 100;
  std::vector<TempoMark> marks;  // absolute values after Resolve

  void Resolve() {
    std::stable_sort(marks.begin(), marks.end(),
                     [](const TempoMark& a, const TempoMark& b) { return a.time < b.time; });
    int previous = MIDITempo;
    for (TempoMark& m : marks) {
      if (m.relative) m.value = previous * m.value / 100;
      if (m.value < 1) m.value = 1;
      m.relative = false;
      previous = m.value;
    }
  }
  int At(int tick) const {
    int t = start;
    for (const TempoMark& m : marks) {
      if (m.time > tick) break;
      t = m.value;
    }
    return t;
  }
};

struct TimeSigChange {
  int time;
  int beats;
  int code;
};

struct SliceVoice {
  bool hasChord = false;
  bool hasRest = false;
  bool grace = false;
  int chordLength = 0;  // written ticks
  int restLength = 0;
  int multiExtra = 0;   // silent bars of a multi-bar rest, in ticks
  int nKeys = 0;
  int keys[32] = {};
  // What a tie matches a head by: its stave position, or its string on
  // tablature (the accidental is no part of it).
  int tieCodes[32] = {};
  int slot = 0;       // where the chord item is, for the tie look-ahead
  int32_t off = 0;
  Articulation artic = {};
};

struct VoiceState {
  int position = 0;
  int graceTime = 0;
  bool tiePending = false;
  bool holding = false;
  int heldCount = 0;  // notes sounding on into the voice's next chord
  int heldKeys[32] = {};
  int heldCodes[32] = {};
  int slurLeft = 0;
  bool slurJustStarted = false;
  bool inTuplet = false;
  int tupLength = 0, tupSpan = 0, tupStart = 0, tupElapsed = 0;
};

struct WalkPlace {
  int slot;
  int32_t off;
  int32_t end;
};

struct RepeatMark {
  WalkPlace place;
  bool detour;
  WalkPlace back;
  int beats, beatCode, clef, pitchClef, octave, key;
  bool sharps;
  int page, system, systemBar;
  bool used;
};

class CMIDIStaveWalker {
 public:
  enum Mode { kCollect, kWrite };

  CMIDIStaveWalker(int slot, int32_t start, int32_t end, Mode mode, MusicBar* bar)
      : m_Slot(slot), m_Start(start), m_End(end), m_Mode(mode), m_Bar(bar) {}

  // Set-up from the settings at the start.
  int beats = 4, beatCode = 5, clef = 1, octave = 0, key = 0;
  bool sharps = false;
  int volume = kDefaultMIDIVolume, noteLength = 100, page = 1;
  // Sound of the track.
  int channel = 1, ownProgram = 1, transposition = 0;
  int percussionKeys[kPercussionKeys];
  bool tab = false, forPlayback = false, recordBars = false;
  const TempoMap* tempoMap = nullptr;
  std::vector<uint8_t>* out = nullptr;
  // Collected.
  std::vector<TempoMark>* tempoMarks = nullptr;
  std::vector<TimeSigChange>* timeSigs = nullptr;

  void Walk();

 private:
  void ProcessItem(const uint8_t* it, int n);
  void OnBarline(int code);
  void EndBar();
  void OnSliceItem(const uint8_t* it);
  void FlushSlice();
  void PlaceChord(int v, const SliceVoice& sv);
  int Scaled(int v, int written);
  void processMIDITimeBlock(const uint8_t* it);
  void processMIDIMiscBlock(const uint8_t* it);
  void RebuildAccidentals();
  int KeyOf(uint8_t head, int* tieCode);
  int TieCodesOf(const uint8_t* chord, int slot, int* codes) const;
  int ReceivingTieCodes(int v, const SliceVoice& sv, int* codes) const;
  int AddString(const char16_t* text, int kind);
  void AddTextCommand(const char16_t* text, int kind);
  void StartDetour();
  bool Writing() const { return m_Mode == kWrite && !m_Detour; }
  int NowInBar() const;

  int m_Slot;
  int32_t m_Start, m_End;
  Mode m_Mode;
  MusicBar* m_Bar;

  WalkPlace m_Place{};
  bool m_Detour = false;
  WalkPlace m_Back{};
  bool m_AtSystemStart = true;

  int m_PitchClef = 1;
  int16_t m_KeyTable[32] = {};
  int16_t m_BarTable[32] = {};
  VoiceState m_Voices[4];
  SliceVoice m_Slice[4];
  bool m_SlicePending = false;
  std::vector<const uint8_t*> m_Deferred;
  const uint8_t* m_Item = nullptr;  // the chord whose heads are being read

  int m_BarStart = 0;  // ticks from the file's start
  bool m_BarContent = false;
  int m_BarExtra = 0;   // silent bars carried by a multi-bar rest
  int m_ExtraBeats = 0;
  bool m_ChordInBar = false;
  int m_LastChordTime = 0;
  int m_Pending = 0;
  int m_HairpinStep = 0, m_HairpinTarget = 0;
  int m_System = 0, m_SystemBar = 0;
  double m_Seconds = 0;
  std::vector<RepeatMark> m_Marks;
  int m_Jumps = 0;
  bool m_Jumped = false;
};

void CMIDIStaveWalker::RebuildAccidentals() {
  UpdateAccidentals(m_KeyTable, sharps, key, m_PitchClef);
  std::memcpy(m_BarTable, m_KeyTable, sizeof(m_BarTable));
}

int CMIDIStaveWalker::NowInBar() const {
  int t = 0;
  for (const VoiceState& v : m_Voices) t = std::max(t, v.position);
  return t;
}

void CMIDIStaveWalker::Walk() {
  const int32_t length = manuscriptPtr[m_Slot];
  m_Place = {m_Slot, std::clamp(m_Start, 0, length), std::min(m_End, length)};
  m_PitchClef = clef <= 7 ? clef : 1;
  RebuildAccidentals();
  {
    // Starting inside a system (a partial walk) is not a system start.
    int32_t s = m_Place.off;
    m_AtSystemStart = s == 0 || s >= length || manuscriptArea[m_Slot][s - 1] == kEndOfLine ||
                      manuscriptArea[m_Slot][s - 1] == kEndOfPage;
  }
  for (;;) {
    if (m_BarStart > kMaxWalkTicks) break;
    if (m_Place.off >= m_Place.end) {
      if (!m_Detour) break;
      FlushSlice();
      m_Detour = false;
      m_Place = m_Back;  // at the empty system's own closing mark
      m_AtSystemStart = false;
      continue;
    }
    const uint8_t* it = manuscriptArea[m_Place.slot] + m_Place.off;
    int n = ItemAt(m_Place.slot, m_Place.off);
    if (n == 0 || it[0] == kEndOfScore) {
      if (!m_Detour) break;
      m_Place.off = m_Place.end;
      continue;
    }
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
    if (!vs.holding || !Writing() ||
        static_cast<int>(m_Bar->chords.size()) >= kChordLimit) {
      continue;
    }
    MusicChord c{};
    c.nNotes = vs.heldCount;
    std::memcpy(c.keys, vs.heldKeys, sizeof(c.keys));
    c.started = true;
    m_Bar->chords.push_back(c);
    insertChordEnd(*m_Bar, static_cast<int>(m_Bar->chords.size()) - 1, std::max(1, NowInBar()));
    m_BarContent = true;
    vs.holding = false;
  }
  if (m_BarContent) EndBar();
}

void CMIDIStaveWalker::StartDetour() {
  int other = 0;
  int32_t start = 0;
  if (getEmptyStaveReplacement(m_Place.slot, m_Place.off, &other, &start)) {
    int32_t end = 0;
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
    if (m_Mode == kWrite) writeMIDIBar(*out, *m_Bar, &m_Pending, ticks, channel, 0);
    m_BarStart += ticks;
  }
  m_AtSystemStart = false;
}

void CMIDIStaveWalker::ProcessItem(const uint8_t* it, int) {
  const int kind = it[0] & 7;
  const bool marker = kind == kItemBarline && (it[0] == kEndOfLine || it[0] == kEndOfPage);
  if (!marker) m_AtSystemStart = false;
  if (kind == kItemChord || kind == kItemRest) {
    OnSliceItem(it);
    return;
  }
  if (kind == kItemMisc) {
    if (m_SlicePending) {
      m_Deferred.push_back(it);
    } else {
      processMIDIMiscBlock(it);
    }
    return;
  }
  if (kind == kItemGroup) {
    int voice = it[2] >> 6;
    if (m_SlicePending && (m_Slice[voice].hasChord || m_Slice[voice].hasRest)) FlushSlice();
    processMIDITimeBlock(it);
    return;
  }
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
      if (clef <= 7) m_PitchClef = clef;
      RebuildAccidentals();
      break;
    case kItemKeySig:
      if (it[0] & 0x80) break;
      key = (it[0] >> 4) & 7;
      sharps = (it[0] & 8) != 0;
      if (Writing()) {
        out->insert(out->end(), {0x00, 0xFF, 0x59, 0x02});
        out->push_back(static_cast<uint8_t>(static_cast<int8_t>(sharps ? key : -key)));
        out->push_back(0x00);
      }
      RebuildAccidentals();
      break;
    case kItemTimeSig:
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
    record();
  } else if (code == 3 || code == 4) {
    bool jumped = false;
    if (!m_Marks.empty()) {
      RepeatMark& m = m_Marks.back();
      // Repeats nested in repeats replay each time round, so deep nesting
      // grows without bound: past the jump budget end repeats are passed.
      if (!m.used && m_Jumps < kMaxRepeatJumps) {
        ++m_Jumps;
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
        RebuildAccidentals();
        jumped = true;
      } else {
        m_Marks.pop_back();
      }
    }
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
    m_Bar->commands.clear();
    m_Bar->chords.clear();
    m_Bar->strings.clear();
  }
  if (recordBars && tempoMap && nPlayedBars < kMaxPlayedBars) {
    int tempo = tempoMap->At(m_BarStart);
    double quarterPerBeat = 4.0 / static_cast<double>(1 << std::clamp(7 - beatCode, 0, 7));
    m_Seconds += (beats + m_ExtraBeats) * 60.0 / tempo * quarterPerBeat;
    playedBars[nPlayedBars++] = {m_Seconds, m_SystemBar, m_System, page};
  }
  m_BarStart += length + extra;
  m_BarExtra = 0;
  m_ExtraBeats = 0;
  m_BarContent = false;
  m_ChordInBar = false;
  ++m_SystemBar;
  for (VoiceState& v : m_Voices) v.position = 0;
  std::memcpy(m_BarTable, m_KeyTable, sizeof(m_BarTable));
}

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
          TMDocInterface::ReadGuitarTabNotehead(m_Item, m_Slot, h, 0, fresh, line, shapes, fret,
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
  if (channel == 10) return percussionKeys[std::clamp(p, 1, 31)];
  int k = NaturalKey(DiatonicAt(p, m_PitchClef));
  static const int kOctave[5] = {0, -12, 12, -24, 24};
  if (octave >= 0 && octave <= 4) k += kOctave[octave];
  switch (head >> 5) {
    case 1: m_BarTable[p] = 0; break;
    case 2: case 6: m_BarTable[p] = 1; break;
    case 3: case 7: m_BarTable[p] = -1; break;
    case 4: m_BarTable[p] = 2; break;
    case 5: m_BarTable[p] = -2; break;
    default: break;
  }
  if (p > 0) k += m_BarTable[p];
  return k + transposition;
}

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
    if (sv.hasChord) return;  // one chord a voice in a slice
    sv.hasChord = true;
    sv.grace = grace;
    sv.chordLength = len;
    int heads = it[0] >> 3;
    sv.nKeys = 0;
    m_Item = it;
    sv.slot = m_Place.slot;
    sv.off = m_Place.off;
    for (int h = 0; h < heads; ++h) {
      int tieCode = 0;
      int k = KeyOf(it[5 + h], &tieCode);
      if (k < 0 || k > 127) continue;  // no such key: the head is not played
      sv.keys[sv.nKeys] = k;
      sv.tieCodes[sv.nKeys] = tieCode;
      ++sv.nKeys;
    }
    int fermata = it[2] >> 5;
    std::memset(sv.artic.flag, 0, sizeof(sv.artic.flag));
    sv.artic.flag[kArticFermata] = fermata == 1;
    sv.artic.flag[kArticShort] = fermata == 5;
    sv.artic.flag[kArticVeryShort] = fermata == 6;
    for (int b = 0; b < 6; ++b) sv.artic.flag[kArticAccent + b] = (it[3] >> b) & 1;
    sv.artic.flag[kArticPlus] = (it[3] >> 6) & 1;
  } else {
    int v = it[1] >> 6;
    SliceVoice& sv = m_Slice[v];
    int len;
    if (multi) {
      int count = ((it[1] & 63) << 4) | ((it[0] >> 4) & 15);
      len = BarTicks(beats, beatCode);
      int extraBars = std::max(count - 1, 0);
      sv.multiExtra = std::max(sv.multiExtra, extraBars * len);
      m_ExtraBeats = std::max(m_ExtraBeats, extraBars * beats);
    } else {
      len = DurationTicks((it[0] >> 4) & 7, it[1] & 3);
    }
    sv.hasRest = true;
    sv.restLength = std::max(sv.restLength, len);
  }
}

int CMIDIStaveWalker::Scaled(int v, int written) {
  VoiceState& vs = m_Voices[v];
  if (!vs.inTuplet || vs.tupSpan <= 0) return written;
  vs.tupElapsed += written;
  long long num = static_cast<long long>(vs.tupElapsed) * vs.tupLength;
  int end = vs.tupStart + static_cast<int>((2 * num + vs.tupSpan) / (2LL * vs.tupSpan));
  if (vs.tupElapsed >= vs.tupSpan) vs.inTuplet = false;
  return end - vs.position;
}

void CMIDIStaveWalker::FlushSlice() {
  if (!m_SlicePending) return;
  m_SlicePending = false;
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
  std::vector<const uint8_t*> deferred;
  deferred.swap(m_Deferred);
  for (const uint8_t* it : deferred) processMIDIMiscBlock(it);
}

void CMIDIStaveWalker::PlaceChord(int v, const SliceVoice& sv) {
  VoiceState& vs = m_Voices[v];
  int start, length;
  if (sv.grace) {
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
    vs.slurJustStarted = false;
  }
  if (!sv.grace && m_HairpinStep != 0) {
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
    int sounding = length - pause;
    end -= sounding - sounding * noteLength / 100;
  }
  if (end <= start) end = start + 1;
  m_ChordInBar = true;
  m_LastChordTime = start;
  if (Writing() && sv.artic.flag[kArticFermata] && tempoMap) {
    insertIntoBar(*m_Bar, MusicCommand{kCommandTempo, 3750000, std::max(0, end - 32), 0});
    int after = tempoMap->At(m_BarStart + end);
    insertIntoBar(*m_Bar, MusicCommand{kCommandTempo, 60000000 / std::max(after, 1), end, 0});
  }
  if (!Writing()) {
    vs.tiePending = false;
    return;
  }
  MusicBar& bar = *m_Bar;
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
  std::copy(holdKeys, holdKeys + nHold, vs.heldKeys);
  std::copy(holdCodes, holdCodes + nHold, vs.heldCodes);
}

// The tie codes of a chord item's heads.
int CMIDIStaveWalker::TieCodesOf(const uint8_t* chord, int slot, int* codes) const {
  int heads = chord[0] >> 3, n = 0;
  for (int h = 0; h < heads && n < 32; ++h) {
    if (!tab) {
      codes[n++] = chord[5 + h] & 31;
      continue;
    }
    try {
      int8_t line = 0;
      uint8_t shapes[2] = {0, 0}, fret = 0, string = 0;
      CTMReader fresh;
      TMDocInterface::ReadGuitarTabNotehead(chord, slot, h, 0, fresh, line, shapes, fret, string,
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
  if (!SlotUsable(sv.slot)) return 0;
  const int32_t length = manuscriptPtr[sv.slot];
  int n = ItemAt(sv.slot, sv.off);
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

}  // namespace

namespace {

// Group items: slurs, ties and tuplets of a voice.
void CMIDIStaveWalker::processMIDITimeBlock(const uint8_t* it) {
  int type = (it[0] >> 3) & 15;
  int voice = it[2] >> 6;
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
      int span = (it[3] & 0x7F) * (it[4] + 1) * 8;
      if (length <= 0 || span <= 0) break;  // not measured: played as written
      vs.inTuplet = true;
      vs.tupLength = length;
      vs.tupSpan = span;
      vs.tupStart = vs.position;
      vs.tupElapsed = 0;
      break;
    }
    default:
      break;
  }
}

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
  if (static_cast<int>(m_Bar->commands.size()) >= kMaxMusicCommands) return;
  int s = AddString(text, kind);
  if (s >= 0) insertIntoBar(*m_Bar, MusicCommand{kCommandText, s, m_LastChordTime, 0});
}

// Text items: lyrics, markers, hairpins, dynamics and tempo marks.
void CMIDIStaveWalker::processMIDIMiscBlock(const uint8_t* it) {
  int kind = it[0] >> 3;
  char16_t text[256];
  if (kind == kMiscTempo) {
    if (!tempoMarks || m_Detour) return;
    getTextRelative(it, text);
    TempoMark m{m_BarStart + (m_ChordInBar ? m_LastChordTime : NowInBar()), false, 0};
    if (TempoFromText(text, &m)) AddTempoMark(*tempoMarks, m);
    return;
  }
  if (kind > 22 || m_Detour) return;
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
        int amount = value * 127 / 100;
        switch (effect) {
          case kEffectDynamic:
            volume = amount;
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
              int program = value == -1 ? ownProgram - 1 : value;
              insertIntoBarFirst(*m_Bar, MusicCommand{kCommandProgram, program & 0x7F, now, 0});
              m_BarContent = true;  // the bar must be written to carry it
            }
            break;
          default:
            break;
        }
      }
      AddTextCommand(text, 1);
      break;
    }
    default:
      break;
  }
}

// The file under construction: whole chunks in memory.
void Put16(std::vector<uint8_t>& o, int v) {
  o.push_back(static_cast<uint8_t>(v >> 8));
  o.push_back(static_cast<uint8_t>(v));
}

// "MTrk" and a length to fill in; answers where the length goes.
size_t BeginTrack(std::vector<uint8_t>& o) {
  o.insert(o.end(), {'M', 'T', 'r', 'k', 0, 0, 0, 0});
  return o.size() - 4;
}

void EndTrack(std::vector<uint8_t>& o, size_t at) {
  uint32_t n = static_cast<uint32_t>(o.size() - (at + 4));
  o[at] = static_cast<uint8_t>(n >> 24);
  o[at + 1] = static_cast<uint8_t>(n >> 16);
  o[at + 2] = static_cast<uint8_t>(n >> 8);
  o[at + 3] = static_cast<uint8_t>(n);
}

void TimeSigEvent(std::vector<uint8_t>& o, int beats, int code) {
  o.insert(o.end(), {0xFF, 0x58, 0x04});
  o.push_back(static_cast<uint8_t>(beats));
  o.push_back(static_cast<uint8_t>(7 - code));
  o.push_back(static_cast<uint8_t>(getMIDIClicks(beats, code)));
  o.push_back(8);
}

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

struct TrackPlan {
  int slot;
  int channel;
  int program;  // 1-based
  int transposition;
  bool tab;
  int keys[kPercussionKeys];
};

}  // namespace

bool SaveMIDIFile(const char16_t* path, const int32_t* startOffsets, const int32_t* endOffsets,
                  const bool* playStaves, bool forPlayback) {
  if (!path) return false;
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
    if (t.tab) {
      program = defaultMIDIProgram(s);
      trans = 0;
    }
    if (!t.tab && (StaveNumLines[s] < 4 || program >= 1000)) {
      t.channel = 10;
      t.program = 1;
      trans = 0;
    } else {
      if (nextChannel > 16) break;  // channels used up: the list ends here
      t.channel = nextChannel++;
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
      if (t.slot == 1) w.timeSigs = &changes;
      w.Walk();
    }
    if (slots > 1 && SlotUsable(1) && (plan.empty() || plan.front().slot != 1)) {
      CMIDIStaveWalker w(1, startOf(1), endOf(1), CMIDIStaveWalker::kCollect, &bar);
      setUp(w, 1);
      w.timeSigs = &changes;
      w.Walk();
    }
    TempoMap map;
    map.start = std::max(tempo, 1);
    map.marks = marks;
    map.Resolve();

    std::vector<uint8_t> o;
    o.insert(o.end(), {'M', 'T', 'h', 'd', 0, 0, 0, 6});
    Put16(o, 1);
    Put16(o, std::min(static_cast<int>(plan.size()) + 1, 16));
    Put16(o, 256);

    // Conductor track.
    size_t at = BeginTrack(o);
    o.insert(o.end(), {0x00, 0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7});
    o.insert(o.end(), {0x00, 0xF0, 0x07, 0x7F, 0x7F, 0x04, 0x01, 0x7F, 0x7F, 0xF7});
    o.insert(o.end(), {0x00, 0xF0, 0x07, 0x7F, 0x7F, 0x04, 0x02, 0x00, 0x40, 0xF7});
    {
      char16_t copyright[257];
      UniLoadString(nullptr, 703, copyright, 257);
      o.push_back(0x00);
      WriteText(o, 0x02, copyright);
    }
    if (!(beats == 4 && beatCode == 5)) {
      o.push_back(0x00);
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
              o.push_back(0x00);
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
      for (const TempoMark& m : map.marks) events.push_back({m.time, order++, true, m.value, 0});
      int curBeats = beats, curCode = beatCode;
      for (const TimeSigChange& c : changes) {
        if (c.beats == curBeats && c.code == curCode) continue;
        curBeats = c.beats;
        curCode = c.code;
        events.push_back({c.time, order++, false, c.beats, c.code});
      }
      std::stable_sort(events.begin(), events.end(), [](const Event& x, const Event& y) {
        return x.time < y.time;
      });
      if (map.marks.empty() || map.marks.front().time != 0) {
        o.push_back(0x00);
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
    o.insert(o.end(), {0x00, 0xFF, 0x2F, 0x00});
    EndTrack(o, at);

    // Stave tracks.
    if (forPlayback) nPlayedBars = 0;
    bool first = true;
    for (const TrackPlan& t : plan) {
      at = BeginTrack(o);
      const uint8_t c = static_cast<uint8_t>(t.channel - 1);
      o.push_back(0x00);
      WriteText(o, 0x03, StaveInstrument[t.slot]);
      o.insert(o.end(), {0x00, static_cast<uint8_t>(0xB0 | c), 0x0A, 0x3D});
      o.insert(o.end(), {0x00, static_cast<uint8_t>(0xB0 | c), 0x00, 0x00});
      o.insert(o.end(), {0x00, static_cast<uint8_t>(0xB0 | c), 0x20, 0x00});
      o.insert(o.end(), {0x00, static_cast<uint8_t>(0xC0 | c),
                         static_cast<uint8_t>((t.program - 1) & 0x7F)});
      o.insert(o.end(), {0x00, 0xFF, 0x59, 0x02});
      o.push_back(static_cast<uint8_t>(
          static_cast<int8_t>(sharps[t.slot] ? keys[t.slot] : -keys[t.slot])));
      o.push_back(0x00);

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
      if (programs[t.slot] != -1 && t.channel != 10) {
        insertIntoBarFirst(bar, MusicCommand{kCommandProgram, programs[t.slot] & 0x7F, 0, 0});
      }
      w.Walk();
      bar.commands.clear();
      bar.chords.clear();
      bar.strings.clear();
      o.insert(o.end(), {0x01, 0xFF, 0x2F, 0x00});
      EndTrack(o, at);
      first = false;
    }

    if (File_WriteBytes(file.Stream(), o.data(), static_cast<int>(o.size()))) return false;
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
    for (size_t i = n; i > 0 && n - i < 5; --i) {
      if (leaf[i - 1] == u'.') {
        leaf[i - 1] = 0;
        break;
      }
    }
    if (g_MIDISavedHook) g_MIDISavedHook(composed, leaf);
  }
  return true;
}
