// Re-spelling and transposition of a stave: every chord from a point of a
// slot's stream to its end is written again from its sounding pitch, spelled
// to suit the key in force, with accidentals only where the alterations of
// the bar need them. The transpose dialog transposes a whole stave by an
// interval; the editor re-spells a stave after a clef or key signature
// change; the instrument dialog re-spells it for a new transposition.
//
//   calcRawLine / calcLine / calcAcc     a pitch spelled in a key -> step, alteration
//   calcTransposedFromRawKeySig          a key moved by some semitones
//   calcSemitoneShiftForTransposition    an interval (steps, quality) -> semitones
//   getClefAndKeysigAt                   key, clef and octave code in force at an offset
//   convertNoteForTranspositionClefKeysig  one chord rewritten
//   convertStaveForTranspositionClefKeysig a slot rewritten from an offset on
//   DoTMTranspose                        the transpose dialog's command
//
// Units: pitches in semitones (60 the middle C), keys as a signed count of
// accidentals (+ sharps, - flats), steps 0-31 as in the note bytes (12 the
// bottom line, 20 the top line of five), clef types 0-7 (1 treble, 7 bass)
// and octave shift codes 0-4 as in the clef item. An alteration state holds,
// for steps 1-31, the alteration in force in the bar.
//
// Notes:
//  1. Clef types above 7 (tablature, percussion) carry no pitches: a request
//     for such a clef changes nothing, and notes under such a clef in the
//     stream are left as they are.
//  2. A tablature slot's chords are never rewritten.
//  3. Steps stay within 1-31: a note that would lie outside is written one
//     or more octaves (7 steps) nearer.
//  4. Main thread only; it edits the live set in place (a chord keeps its
//     length, so no page start moves).
//  5. A key signature transposed to C is written hidden where no key is in
//     force before it, and shown with no accidentals after another key:
//     every reader skips hidden keys, so a hidden one there would leave the
//     old key in force.
#ifndef TALLOWMERE_DOCUMENT_TRANSPOSE_TRANSPOSE_H
#define TALLOWMERE_DOCUMENT_TRANSPOSE_TRANSPOSE_H

#include <cstdint>

// Arguments of convertStaveForTranspositionClefKeysig that keep what is in
// force: the instrument's own transposition, the clef in force, the key in
// force; kTransposeKeysToo is the key in force, every later key signature
// transposed as well.
constexpr int kKeepInForce = 100;
constexpr int kTransposeKeysToo = 101;

// The step of `pitch` spelled in `key` under clef `clefPlusOne` (clef type
// + 1, 1-8) and octave code `octave`: not brought into 1-31.
int calcRawLine(unsigned char pitch, signed char key, int clefPlusOne, int octave);
// calcRawLine moved by whole octaves (7 steps) into 1-31.
int calcLine(unsigned char pitch, signed char key, int clefPlusOne, int octave);
// The alteration of `pitch` spelled in `key`: -1, 0, 1 or 2.
int calcAcc(unsigned char pitch, signed char key);
// `key` moved by `semitones` (downward when `down` is set); a whole number
// of octaves keeps it, any other shift gives six flats to five sharps.
signed char calcTransposedFromRawKeySig(signed char key, signed char semitones,
                                        unsigned char down);
// The semitones of an interval: `steps` 0 unison, 1 second ... 7 octave and
// on; `quality` 0 augmented, 1 major or perfect, 2 minor or diminished.
// Negated when `down`.
int calcSemitoneShiftForTransposition(bool down, int steps, int quality);

// The key, clef type and clef octave code in force at `offset` of slot
// `slot` (clef 1, octave 0, key 0 when nothing precedes). Null outputs are
// skipped.
void getClefAndKeysigAt(int slot, int offset, signed char* key, int* clef, int* octave);

// What a rewrite changed (for callers that report it).
struct TransposeCounts {
  int chords = 0;        // chords rewritten
  int notesChanged = 0;  // note bytes whose step or accidental changed
  int keysChanged = 0;   // key signature items rewritten with another key
  int folded = 0;        // notes written whole octaves nearer to stay on steps 1-31
};

// Rewrites the chord at `offset` of `stream` (slot `slot`): the notes,
// sounding as written under the old transposition, clef, octave code and
// alteration state, are written for the new ones; both states are brought
// up to date. `oldKey` is not used. Nothing on a tablature slot. With
// `stems`, the chord's stem directions are recomputed afterwards.
void convertNoteForTranspositionClefKeysig(char* stream, int offset, int slot, bool stems,
                                           signed char oldTrans, int oldClef, int oldOctave,
                                           short* oldState, signed char oldKey,
                                           signed char newTrans, int newClef, int newOctave,
                                           short* newState, signed char newKey,
                                           TransposeCounts* counts = nullptr);

// Rewrites slot `slot` from `offset` to the end of its stream for the new
// transposition (kKeepInForce: the instrument's own, so only re-spelling),
// clef type and octave code (kKeepInForce: those in force) and key
// (kKeepInForce: the key in force; kTransposeKeysToo: that, and every later
// key signature transposed too; else that key). A clef type above 7 changes
// nothing.
void convertStaveForTranspositionClefKeysig(int slot, int offset, bool stems, signed char newTrans,
                                            int newClef, int newOctave, signed char newKey,
                                            TransposeCounts* counts = nullptr);

// How DoTMTranspose ended.
enum class TransposeResult {
  kDone,
  kReading,     // a page is being read: message 1235, nothing changed
  kBadStave,    // no such stave in the score
  kBadInterval, // steps below 0, quality outside 0-2
  kOutOfRange,  // the resulting transposition leaves -127..127 (or is 100)
};

// Transposes stave `stave` (0-based; slot stave + 1) by an interval, key
// signatures too when `keys`, after an undo snapshot; the present state is
// then not yet stored in the undo ring. The new transposition is kept in a
// signed byte: an interval that would take it outside -127..127 is refused,
// as is one that would land on 100 (which means the instrument's own).
TransposeResult DoTMTranspose(bool down, bool keys, int stave, int steps, int quality,
                              TransposeCounts* counts = nullptr);

#endif
