// The Standard MIDI File writer: the sound of the program.
//
// SaveMIDIFile renders the score, or a stretch of chosen staves, as a format
// 1 file with 256 ticks per quarter note: a conductor track (system-exclusive
// set-up, copyright, title texts, the tempo map and time signatures) and one
// track per played stave with its notes. It walks the item streams itself,
// bar by bar, with three working tables per bar (commands, chords,
// strings) that writeMIDIBar turns into events. Time inside the writer is in
// ticks: 1024 a whole note, the unit of the item durations times 8.
//
// Sound from the score's words comes from the instrument table and the
// playable-text vocabulary (InstrumentTable.h): dynamics, hairpins, tempo
// words and metronome marks, note-length words, instrument changes.
// Articulations shorten or accent notes, ties hold them, tuplets scale them,
// fermatas slow the tempo, repeats are played twice, and a stave that is
// empty in a system keeps time with a stave that has music there.
//
// The file is built in memory and written through CSafeFileWriter: a
// temporary file in the target's folder, renamed over the target only when
// every byte was written and closed; a failed save never reports success and
// never harms the old file.
//
// Limits (the tables skip, never overrun): 4,096 commands and 1,024 chords
// a bar (a chord is added while fewer than 4,080 commands and 1,020 chords
// are used), 1,536 strings a bar, 64 repeat marks, 1,024 tempo marks,
// 65,536 played bars.
#ifndef TALLOWMERE_EXPORT_MIDIWRITER_H
#define TALLOWMERE_EXPORT_MIDIWRITER_H

#include <cstdint>
#include <vector>

#include "document/ManuscriptStore.h"
#include "host/ByteIO.h"

constexpr int kMaxMusicCommands = 4096;
constexpr int kMaxMusicChords = 1024;
constexpr int kMaxMusicStrings = 1536;
constexpr int kMaxRepeatMarks = 64;
constexpr int kMaxTempoMarks = 1024;
constexpr int kMaxPlayedBars = 65536;
constexpr int kDefaultMIDIVolume = 76;

enum MusicCommandKind {
  kCommandChordEnd = 0,
  kCommandChordStart = 1,
  kCommandText = 2,
  kCommandTempo = 3,
  kCommandProgram = 4,
};

struct MusicCommand {
  int kind;   // MusicCommandKind
  int value;  // chord index, string index, microseconds per quarter, program
  int time;   // ticks from the bar's start
  int extra;
};

struct MusicChord {
  int nNotes;
  int keys[32];
  int ties[32];
  bool ended;  // would start after its bar's end: dropped
  int baseVolume;
  int volumeOffset;
  int writtenLength;  // ticks, for the note-length words
  bool started;       // its start was written (or it continues a held chord)
};

struct MusicString {
  char16_t text[256];
  int kind;  // 1 marker, 2 lyric
};

// One bar's working tables.
struct MusicBar {
  std::vector<MusicCommand> commands;  // sorted by time
  std::vector<MusicChord> chords;
  std::vector<MusicString> strings;
};

// The ten articulation flags of a chord.
enum {
  kArticFermata = 0,
  kArticShort = 1,      // staccato
  kArticVeryShort = 2,  // staccatissimo
  kArticAccent = 3,
  kArticStrongAccent = 4,
  kArticTenuto = 5,
  kArticUpBow = 6,
  kArticDownBow = 7,
  kArticHarmonic = 8,
  kArticPlus = 9,
};
struct Articulation {
  bool flag[10];
};

// One bar as playback follows it.
struct PlayedBar {
  double endSeconds;  // from the start of the file
  int bar;            // within its system
  int system;         // from the start
  int page;
};
extern PlayedBar playedBars[kMaxPlayedBars];
extern int nPlayedBars;

// The starting tempo (beats per minute) when no tempo mark precedes.
extern int MIDITempo;
// The user's choice "Optimise MIDI for playback".
extern bool OptimiseMIDIForPlayback;

// The bad-timing question asked before a file is saved for the user: answers
// whether to go on (1) or not (0). The score renderer installs its check
// here; until it does, the question is not asked (as with the check off).
typedef int (*MIDIBadTimingCheck)();
extern MIDIBadTimingCheck g_MIDIBadTimingCheck;
// What a save for the user does afterwards with the saved file (saved state,
// remembered path and name, window title, scans marked output saved). `path`
// is in composed form; `leaf` is its leaf name without extension. The
// document windows install it; until then nothing is done.
typedef void (*MIDISavedHook)(const char16_t* path, const char16_t* leaf);
extern MIDISavedHook g_MIDISavedHook;

// Writes the file at `path` (program path). Each array holds one entry per
// stream slot and may be null: start offsets (null: from the beginning), end
// offsets (null: to the end), play flags (null: every music stave). False
// when the question is declined, the tables cannot be had, or the file
// cannot be written in full.
bool SaveMIDIFile(const char16_t* path, const int32_t* startOffsets, const int32_t* endOffsets,
                  const bool* playStaves, bool forPlayback);

// The variable-length quantity; answers the bytes written.
int writeVarLen(std::vector<uint8_t>& out, uint32_t value);
int writeVarLen(host::ByteWriter& out, uint32_t value);

// Table helpers (a full table skips).
void insertIntoBar(MusicBar& bar, const MusicCommand& c);
void insertIntoBarFirst(MusicBar& bar, const MusicCommand& c);
void insertChordStart(MusicBar& bar, int chord, int time);
void insertChordEnd(MusicBar& bar, int chord, int time);
void setBaseVolumeAt(MusicBar& bar, int time, int volume);
void setNoteDurationAt(MusicBar& bar, int time, int percent);
// Writes the bar's commands as events of `channel` (1-16) and empties the
// tables; `pendingDelta` carries the time from the last event on.
void writeMIDIBar(host::ByteWriter& out, MusicBar& bar, int* pendingDelta, int barLength,
                  int channel, int extraDelta);

// Ticks of silence before the next note.
int calcNotePause(int length, const Articulation& artic, bool forPlayback, bool underSlur);
int inVolumeLimits(int v);
// MIDI clocks per metronome click.
int getMIDIClicks(int beats, int beatCode);
// Entries 1-31 of `table` (stave positions) get the alteration (+1, -1, 0)
// that a key of `count` sharps or flats gives the letter there in `clef`.
void UpdateAccidentals(int16_t* table, bool sharps, int count, int clef);
void resetArticulation(Articulation* records);

// What is in force at the start offsets (null: the start of the score):
// the time signature, and per slot the clef (code 0-15, bits 3-6 of the
// clef item), clef octave code, key count and sign, volume, note length
// (per cent) and program (0-based, -1 the stave's own), and the tempo. Each
// per-slot array has kPageSlots entries; every output may be null. Answers
// the page number at the start.
int getInitialSettings(const int32_t* startOffsets, int* beats, int* beatCode, int* clefs,
                       int* clefOctaves, int* keys, bool* keySharps, int* volumes,
                       int* noteLengths, int* programs, int* tempo);

// Aligns the four voices at a time slice (positions in any one unit); the
// record of the voices that sounded is kept between calls (or in `record`
// when given).
void equaliseBeatc(int* positions, const int* noteLengths, const int* restLengths, bool* record);

// For a stave whose system at `offset` is empty, the first other stave with
// music in that system and the offset of that system's start there; false
// when none has music.
bool getEmptyStaveReplacement(int stave, int32_t offset, int* otherStave, int32_t* otherOffset);
// The length in ticks of the system at `offset` of `stave`, bar by bar, from
// the first other stave with music there; `beats` and `beatCode` carry the
// time signature in and out. 0 when no stave has music there. `flag` is not
// used.
int getEmptyStaveTiming(int stave, int32_t offset, bool flag, int* beats, int* beatCode);

// The voice of the next chord item in [from, to) of a slot, or -1.
int findNextNoteId(int slot, int32_t from, int32_t to);
// The text of a page-absolute or staff-relative text item as UTF-16, control
// codes and left-out spans removed, into `buffer` of 256 units.
void getTextAbsolute(const uint8_t* item, char16_t* buffer);
void getTextRelative(const uint8_t* item, char16_t* buffer);

#endif
