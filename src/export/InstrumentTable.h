// The instrument table and the playable-text vocabulary: the two small
// vocabularies that turn the words of a score into sound.
//
//   getMIDIProgram            instrument name -> General MIDI program (1-128),
//                             or a percussion entry 1000 + line count, with
//                             its transposition, drum keys and usual clefs
//   defaultMIDIProgram        the program of a stave whose name is unknown
//   translateInstrumentToEnglish  a name in any of the three instrument-name
//                             lists -> the English list's name
//   getMIDIString             program -> its name in the table
//   interpretMusicText        tempo words, dynamics, articulation words,
//                             instrument changes, swing -> effect and value
//   retrieveTempo             a metronome mark's number
//
// The table is the text file "Resources:General MIDI.txt", one entry a line,
// 8-bit (Windows-1252) text:
//   // a comment
//   57 "Trumpet":-2:TREBLE, "Cornet":-2:TREBLE
//   1005 "Drum Set":49:37:50:39
// The number comes first (1-128 a program, 1000 + n the percussion entry for
// staves of n lines, 0 or none skips the line), then quoted names; after a
// name, up to the next comma, fields ":" clef (with an optional "8" or "15"
// before or after it), ":+n" / ":-n" the transposition in semitones
// (sounding minus written), and for percussion pairs ":p:k" (p = 48 + stave
// position 1-31, k = General MIDI key + 1).
//
// Every read of the file is bounded by its line buffer: a longer line is cut
// (with a message) and its rest skipped; a missing file gives the defaults.
#ifndef TALLOWMERE_EXPORT_INSTRUMENTTABLE_H
#define TALLOWMERE_EXPORT_INSTRUMENTTABLE_H

#include <cstdint>
#include <cstdio>

// Up to four clefs an instrument is usually written in. Clef codes of the
// table: 1 French treble, 2 treble, 3 soprano, 4 mezzo-soprano, 5 alto,
// 6 tenor, 7 baritone, 8 bass, 12 treble and bass. Octave codes: 1 an octave
// down, 2 up, 3 two down, 4 two up.
struct ClefsForInstrument {
  uint8_t clef[4];
  uint8_t octave[4];
  uint8_t count;
};

// Percussion keys: entries 1-31 are stave positions.
constexpr int kPercussionKeys = 32;
extern const int defaultPercussionPatch[kPercussionKeys];

// One record of the playable-text vocabulary.
struct PlayableText {
  char16_t word[32];
  uint8_t exact;   // the whole one- or two-word window must match
  uint8_t effect;  // kEffect* below
  int32_t value;
};
enum {
  kEffectDynamic = 1,         // volume, per cent of 127
  kEffectVolumeChange = 2,    // per cent of 127, signed
  kEffectAccent = 3,          // per cent of 127
  kEffectNoteLength = 4,      // per cent of the written length
  kEffectTempo = 5,           // beats per minute
  kEffectRelativeTempo = 6,   // per cent of the tempo before
  kEffectInstrument = 7,      // 0-based program; -1 the stave's own
  kEffectRhythmStyle = 8,     // 0 straight ... 5 dotted eighths
};
constexpr int kPlayableTexts = 125;
extern const PlayableText playableText[kPlayableTexts];

// Size of the line buffer the table is read with.
constexpr int kInstrumentLineBytes = 1024;

// The program of `name` (UTF-16, zero-terminated). `stave` is the slot whose
// line count selects the percussion entry (negative: any). Each output may
// be null: the transposition, the 32 percussion keys (1-31 filled, the
// defaults unless the entry maps them), the clefs (count 0 when none).
int getMIDIProgram(const char16_t* name, signed char* transposition, int stave,
                   int* percussionKeys, ClefsForInstrument* clefs);
// 33 on a 4-line tablature stave, 26 on another tablature stave, else 1.
int defaultMIDIProgram(int stave);
// Parses the fields of `line` from `position` (just after a matched name's
// closing quote) up to the next comma: clefs and transposition of a program,
// drum keys of a percussion entry (program 1000 and above).
void getMIDITranspositionAndPatchInfo(int program, const char* line, int position,
                                      signed char* transposition, int* percussionKeys,
                                      ClefsForInstrument* clefs);
// Replaces `name` (room for `capacity` units) by the English list's name of
// the longest entry of any list found at a word start of it; false, name
// unchanged, when none is found.
bool translateInstrumentToEnglish(char16_t* name, int capacity = 32);
// The first quoted name of the table line numbered `program`, or "Unknown";
// a static buffer valid until the next call.
const char16_t* getMIDIString(int program);
// Reads one line (ending in LF, CR or CR LF) into `buffer` of `size` bytes,
// always terminated; true at the end of the file. A longer line is cut, its
// rest skipped, and "getLine() - Could not fit whole line into buffer." is
// shown.
bool getLine(FILE* file, char* buffer, int size);

// The first vocabulary record found in `text`: its effect and value; false
// when none matches.
bool interpretMusicText(const char16_t* text, int* effect, int* value);
// The last run of digits of `text` when it lies in 10-999.
bool retrieveTempo(const char16_t* text, int* tempo);
// Codes below 32 and 127-159.
bool IsControlCode(char16_t ch);

#endif
