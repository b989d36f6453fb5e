// Re-spelling and transposition of staves; see Transpose.h.
//
// The arithmetic works on diatonic numbers: 7 a octave + letter (C 0 ...
// B 6), so middle C (60) is 35. A step's natural pitch comes from its clef's
// reference line; a pitch's step comes from its spelling in the key. Both
// are computed in int, so transpositions far outside one byte never wrap.
#include "document/transpose/Transpose.h"

#include <algorithm>
#include <cstdlib>

#include "document/ItemStream.h"
#include "document/ManuscriptStore.h"
#include "document/PageRecord.h"
#include "document/UndoRing.h"
#include "document/transpose/NoteTails.h"
#include "export/InstrumentTable.h"
#include "export/MIDIWriter.h"
#include "platform/Msgs.h"
#include "platform/ReadingState.h"

namespace {

// Shown when a stave would be changed while a page is read into the score.
constexpr int kReadingMessage = 1235;

int FloorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
int Mod(int a, int b) { return a - b * FloorDiv(a, b); }

// Each clef's reference step and the diatonic number of its note (G 67,
// C 60, F 53).
constexpr int kRefStep[8] = {12, 14, 12, 14, 16, 18, 16, 18};
constexpr int kRefDia[8] = {39, 39, 35, 35, 35, 35, 31, 31};
constexpr int kLetterSemis[7] = {0, 2, 4, 5, 7, 9, 11};

// The spelling of each pitch class in each key, -7 (row 0) to 7: every key
// spells its own scale and the raised seventh of its relative minor.
const char* const kSpelling[15][12] = {
    {"C", "Db", "D", "Eb", "Fb", "F", "Gb", "G", "Ab", "A", "Bb", "Cb"},
    {"C", "Db", "D", "Eb", "Fb", "F", "Gb", "G", "Ab", "A", "Bb", "Cb"},
    {"C", "Db", "D", "Eb", "Fb", "F", "Gb", "G", "Ab", "A", "Bb", "Cb"},
    {"C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "Cb"},
    {"C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B"},
    {"C", "Db", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B"},
    {"C", "C#", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B"},
    {"C", "C#", "D", "Eb", "E", "F", "F#", "G", "G#", "A", "Bb", "B"},
    {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "Bb", "B"},
    {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"},
    {"C", "C#", "D", "D#", "E", "E#", "F#", "G", "G#", "A", "A#", "B"},
    {"B#", "C#", "D", "D#", "E", "E#", "F#", "G", "G#", "A", "A#", "B"},
    {"B#", "C#", "D", "D#", "E", "E#", "F#", "Fx", "G#", "A", "A#", "B"},
    {"B#", "C#", "Cx", "D#", "E", "E#", "F#", "G", "G#", "A", "A#", "B"},
    {"B#", "C#", "D", "D#", "E", "E#", "F#", "G", "G#", "Gx", "A#", "B"},
};

// The alteration each accidental code of a note byte writes (code 0, no
// accidental, takes the one in force).
constexpr int kAccidentalAlteration[8] = {0, 0, 1, -1, 2, -2, 1, -1};

// The letter (0 C ... 6 B) and alteration of `pitch` spelled in `key`.
void Spell(int pitch, int key, int* dia, int* alteration) {
  const char* name = kSpelling[std::clamp(key, -7, 7) + 7][Mod(pitch, 12)];
  static const char kLetters[] = "CDEFGAB";
  int letter = 0;
  while (kLetters[letter] != name[0]) ++letter;
  int alt = name[1] == '#' ? 1 : name[1] == 'b' ? -1 : name[1] == 'x' ? 2 : 0;
  // B# lies on the B below its C, Cb on the C above its B: the letter's
  // octave is that of the natural note.
  *dia = 7 * FloorDiv(pitch - alt, 12) + letter;
  *alteration = alt;
}

int NaturalPitchOfDia(int dia) { return 12 * FloorDiv(dia, 7) + kLetterSemis[Mod(dia, 7)]; }

bool PitchedClef(int clef) { return clef >= 0 && clef <= 7; }

// Semitones an octave code shifts the sound of a written note by, and steps
// it shifts the writing of a sounding pitch by (codes 5-7 shift nothing).
int OctaveSemitones(int code) {
  static const int kShift[5] = {0, -12, 12, -24, 24};
  return code >= 0 && code <= 4 ? kShift[code] : 0;
}
int OctaveSteps(int code) { return -OctaveSemitones(code) * 7 / 12; }

int RawLine(int pitch, int key, int clef, int octave) {
  if (!PitchedClef(clef)) clef = 1;
  int dia = 0, alt = 0;
  Spell(pitch, key, &dia, &alt);
  return kRefStep[clef] + (dia - kRefDia[clef]) + OctaveSteps(octave);
}

int Line(int pitch, int key, int clef, int octave) {
  int step = RawLine(pitch, key, clef, octave);
  while (step <= 0) step += 7;
  while (step >= 32) step -= 7;
  return step;
}

int Acc(int pitch, int key) {
  int dia = 0, alt = 0;
  Spell(pitch, key, &dia, &alt);
  return alt;
}

// The natural pitch written at `step` under a clef and octave code, as it
// sounds.
int NaturalPitchAt(int step, int clef, int octave) {
  return NaturalPitchOfDia(kRefDia[clef] + step - kRefStep[clef]) + OctaveSemitones(octave);
}

// The accidental code to write for alteration `a` where `s` is in force.
int AccidentalFor(int a, int s) {
  if (a == s) return 0;
  switch (a) {
    case 2: return 4;
    case 1: return s == 2 ? 6 : 2;
    case 0: return 1;
    case -1: return s == -2 ? 7 : 3;
    default: return 5;
  }
}

// An alteration state from a key (signed count) under a clef.
void SetState(short* state, int key, int clef) {
  UpdateAccidentals(state, key > 0, std::abs(key), clef);
}

int SignedKey(const uint8_t item) {
  int count = (item >> 4) & 7;
  return (item & 8) ? count : -count;
}

uint8_t KeyItemByte(int key) {
  if (key == 0) return static_cast<uint8_t>(kItemKeySig | 0x80);  // hidden, no accidentals
  return static_cast<uint8_t>(kItemKeySig | (key > 0 ? 8 : 0) | (std::abs(key) << 4));
}

bool SlotInScore(int slot) {
  int slots = std::min(openScan.nScoreStaves, kMaxScoreSlots);
  return slot >= 1 && slot < slots && manuscriptArea[slot] != nullptr;
}

// The instrument's transposition (sounding minus written).
int InstrumentTransposition(int slot) {
  signed char t = 0;
  getMIDIProgram(StaveInstrument[slot], &t, slot, nullptr, nullptr);
  return t;
}

}  // namespace

int calcRawLine(unsigned char pitch, signed char key, int clefPlusOne, int octave) {
  return RawLine(pitch, key, clefPlusOne - 1, octave);
}

int calcLine(unsigned char pitch, signed char key, int clefPlusOne, int octave) {
  return Line(pitch, key, clefPlusOne - 1, octave);
}

int calcAcc(unsigned char pitch, signed char key) { return Acc(pitch, key); }

signed char calcTransposedFromRawKeySig(signed char key, signed char semitones,
                                        unsigned char down) {
  int e = Mod(down ? -semitones : semitones, 12);
  if (e == 0) return key;
  int k = Mod(key + 7 * e, 12);
  return static_cast<signed char>(k > 5 ? k - 12 : k);
}

int calcSemitoneShiftForTransposition(bool down, int steps, int quality) {
  static const int kShift[7][3] = {{1, 0, -1}, {3, 2, 1},   {5, 4, 3},   {6, 5, 4},
                                   {8, 7, 6},  {10, 9, 8}, {12, 11, 10}};
  if (steps < 0 || quality < 0 || quality > 2) return 0;
  int shift = kShift[steps % 7][quality] + 12 * (steps / 7);
  return down ? -shift : shift;
}

void getClefAndKeysigAt(int slot, int offset, signed char* key, int* clef, int* octave) {
  int32_t starts[kPageSlots] = {};
  int clefs[kPageSlots], octaves[kPageSlots], keys[kPageSlots];
  bool sharps[kPageSlots];
  if (slot >= 0 && slot < kPageSlots) starts[slot] = offset;
  getInitialSettings(starts, nullptr, nullptr, clefs, octaves, keys, sharps, nullptr, nullptr,
                     nullptr, nullptr);
  bool inTable = slot >= 0 && slot < kPageSlots;
  if (key) *key = static_cast<signed char>(!inTable ? 0 : sharps[slot] ? keys[slot] : -keys[slot]);
  if (clef) *clef = inTable ? clefs[slot] : 1;
  if (octave) *octave = inTable ? octaves[slot] : 0;
}

void convertNoteForTranspositionClefKeysig(char* stream, int offset, int slot, bool stems,
                                           signed char oldTrans, int oldClef, int oldOctave,
                                           short* oldState, signed char /*oldKey*/,
                                           signed char newTrans, int newClef, int newOctave,
                                           short* newState, signed char newKey,
                                           TransposeCounts* counts) {
  if (!stream || slot < 0 || slot >= kPageSlots || TabStave[slot]) return;
  if (!PitchedClef(oldClef) || !PitchedClef(newClef)) return;
  uint8_t* item = reinterpret_cast<uint8_t*>(stream) + offset;
  if ((item[0] & 7) != kItemChord) return;
  const int n = item[0] >> 3;
  uint8_t* notes = item + 5;
  for (int i = 0; i < n; ++i) {
    const int step = notes[i] & 31, code = notes[i] >> 5;
    int alteration = oldState[step];
    if (code != 0) {
      alteration = kAccidentalAlteration[code];
      oldState[step] = static_cast<short>(alteration);
    }
    const int sounding = NaturalPitchAt(step, oldClef, oldOctave) + oldTrans + alteration;
    const int written = sounding - newTrans;
    const int newStep = Line(written, newKey, newClef, newOctave);
    if (counts && newStep != RawLine(written, newKey, newClef, newOctave)) ++counts->folded;
    const int a = Acc(written, newKey);
    const int accidental = AccidentalFor(a, newState[newStep]);
    newState[newStep] = static_cast<short>(a);
    const uint8_t byte = static_cast<uint8_t>(newStep | (accidental << 5));
    if (counts && byte != notes[i]) ++counts->notesChanged;
    notes[i] = byte;
  }
  // Note bytes stay in ascending order of step; a note moved by an octave
  // to stay on the stave can change places.
  std::stable_sort(notes, notes + n, [](uint8_t a, uint8_t b) { return (a & 31) < (b & 31); });
  if (counts) ++counts->chords;
  if (stems) updateNoteTailDirection(slot, offset);
}

void convertStaveForTranspositionClefKeysig(int slot, int offset, bool stems, signed char newTrans,
                                            int newClef, int newOctave, signed char newKey,
                                            TransposeCounts* counts) {
  if (newClef != kKeepInForce && !PitchedClef(newClef)) return;
  if (newOctave != kKeepInForce && (newOctave < 0 || newOctave > 4)) return;
  if (newKey != kKeepInForce && newKey != kTransposeKeysToo && (newKey < -7 || newKey > 7))
    return;
  if (!SlotInScore(slot) || offset < 0 || offset > manuscriptPtr[slot]) return;
  // A tablature stave holds frets and strings, and no key of its own.
  if (TabStave[slot]) return;

  signed char keyIn = 0;
  int clefIn = 1, octaveIn = 0;
  getClefAndKeysigAt(slot, offset, &keyIn, &clefIn, &octaveIn);
  const int T = InstrumentTransposition(slot);
  const int trans = newTrans == kKeepInForce ? T : newTrans;
  const bool keysToo = newKey == kTransposeKeysToo;
  int clef = newClef == kKeepInForce ? clefIn : newClef;
  int octave = newOctave == kKeepInForce ? octaveIn : newOctave;
  int key = keysToo || newKey == kKeepInForce ? keyIn : newKey;

  short oldState[32], newState[32];
  auto reset = [&] {
    SetState(newState, key, clef);
    SetState(oldState, keyIn, clefIn);
  };
  reset();

  uint8_t* stream = manuscriptArea[slot];
  const int32_t length = manuscriptPtr[slot];
  const int version = CurrentScoreVersion.load();
  for (int32_t off = offset; off < length;) {
    uint8_t* it = stream + off;
    if (it[0] == kEndOfScore) break;
    const int n = ItemLengthAt(stream, length, off, version);
    if (n == 0) break;
    switch (it[0] & 7) {
      case kItemBarline:  // a bar ends (also at the structure markers)
        reset();
        break;
      case kItemClef:
        // A clef of the stream ends a requested clef.
        clefIn = clef = (it[0] >> 3) & 15;
        octaveIn = octave = it[1] & 7;
        reset();
        break;
      case kItemKeySig: {
        const bool hidden = (it[0] & 0x80) != 0;
        const int k = SignedKey(it[0]);
        if (keysToo && trans != T) {
          // A hidden key stands for no key shown; it is transposed only
          // where nothing is in force, so that C major takes a key again.
          if (hidden && keyIn != 0) break;
          keyIn = static_cast<signed char>(k);
          const int written = calcTransposedFromRawKeySig(
              calcTransposedFromRawKeySig(static_cast<signed char>(k),
                                          static_cast<signed char>(T), 0),
              static_cast<signed char>(trans), 1);
          // Every reader skips a hidden key, so a change to C after another
          // key is written as a shown key of no accidentals, or the old key
          // would stay in force after it.
          const uint8_t byte = written == 0 && key != 0 ? static_cast<uint8_t>(kItemKeySig)
                                                        : KeyItemByte(written);
          key = written;
          if (counts && byte != it[0]) ++counts->keysChanged;
          it[0] = byte;
          reset();
          break;
        }
        if (hidden) break;
        keyIn = static_cast<signed char>(k);
        key = k;
        reset();
        break;
      }
      case kItemChord:
        convertNoteForTranspositionClefKeysig(
            reinterpret_cast<char*>(stream), off, slot, stems, static_cast<signed char>(T), clefIn,
            octaveIn, oldState, keyIn, static_cast<signed char>(trans), clef, octave, newState,
            static_cast<signed char>(key), counts);
        break;
      default:
        break;
    }
    off += n;
  }
}

TransposeResult DoTMTranspose(bool down, bool keys, int stave, int steps, int quality,
                              TransposeCounts* counts) {
  // The page being read comes into the score untransposed; refuse rather
  // than leave the stave half in one key and half in another.
  if (ReadingThread.load() != 0) {
    Msgs_Report(0, kReadingMessage);
    return TransposeResult::kReading;
  }
  const int slot = stave + 1;
  if (stave < 0 || !SlotInScore(slot)) return TransposeResult::kBadStave;
  if (steps < 0 || quality < 0 || quality > 2) return TransposeResult::kBadInterval;
  // More octaves than a signed byte holds are refused before they are
  // multiplied out.
  if (steps / 7 > 11) return TransposeResult::kOutOfRange;
  const int shift = calcSemitoneShiftForTransposition(down, steps, quality);
  const int T = InstrumentTransposition(slot);
  const int trans = T - shift;
  // Kept in a signed byte, where 100 means the instrument's own.
  if (trans < -127 || trans > 127 || trans == kKeepInForce) return TransposeResult::kOutOfRange;

  updateUndoBuffer();
  convertStaveForTranspositionClefKeysig(slot, 0, true, static_cast<signed char>(trans),
                                         kKeepInForce, kKeepInForce,
                                         keys ? kTransposeKeysToo : kKeepInForce, counts);
  currUndoStored = false;
  return TransposeResult::kDone;
}
