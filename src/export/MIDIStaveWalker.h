// The MIDI writer's stave walk: one stave's items, bar by bar, turned into
// the bar tables (commands, chords, strings) that writeMIDIBar makes events
// of. A walk either collects what the conductor track needs (tempo marks,
// time signatures) or writes the stave's track; repeats are played twice, a
// stave empty in a system keeps time with one that has music there. Only the
// MIDI writer uses it (see MIDIWriter.h for the units and limits).
#ifndef TALLOWMERE_EXPORT_MIDISTAVEWALKER_H
#define TALLOWMERE_EXPORT_MIDISTAVEWALKER_H

#include <algorithm>
#include <cstdint>
#include <vector>

#include "export/InstrumentTable.h"
#include "export/MIDIWriter.h"

namespace midiwalk {

// Table limits of one bar: a chord is added while fewer commands and chords
// than these are used.
constexpr int kChordCommandLimit = 4080;
constexpr int kChordLimit = 1020;
// Bounds of one stave's walk: repeat jumps, and its length in ticks (far
// beyond any score, well inside an int).
constexpr int kMaxRepeatJumps = 4096;
constexpr int kMaxWalkTicks = 1 << 30;

struct TempoMark {
  int time;      // ticks from the start of the file
  bool relative; // per cent of the tempo before
  int value;
};

// What the walk shares with the rest of the writer (MIDIWriter.cpp).
bool SlotUsable(int s);
int ItemAt(int slot, int32_t off);
// The diatonic number (C of octave 0 = 0) of stave position `p` in `clef`,
// and the key of a natural of diatonic number `dia`.
int DiatonicAt(int p, int clef);
int NaturalKey(int dia);
// A tempo text's mark: a playable word, else a metronome number.
bool TempoFromText(const char16_t* text, TempoMark* mark);
// Adds a mark unless the table is full or holds the same one.
void AddTempoMark(std::vector<TempoMark>& marks, const TempoMark& m);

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
  host::ByteWriter* out = nullptr;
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

}  // namespace midiwalk

#endif
