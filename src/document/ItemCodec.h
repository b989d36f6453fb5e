// The item codec: every item kind of the manuscript streams as fields, and
// the one mapping of those fields to bytes and back, in the framing of each
// format version.
//
// ItemEncoder appends items to one slot's stream; the Decode* functions read
// one item back into the same fields. The item layouts (byte 0 holds the
// kind in bits 0-2):
//   barline   code << 3 (codes 16-18 are the markers 0x80, 0x88, 0x90)
//   clef      1 | type << 3; octave code
//   key       2 | sharps 0x08 | count << 4 | hidden 0x80
//   time      3 | beats << 3; beat code | flags (bits 3-7)
//   chord     4 | count << 3; sameTime | duration << 2 | dots << 6;
//             overlap 0x04 | cross << 3 | fermata << 5; articulations | small
//             0x80; notehead | grace 0x04 | voice << 3 | stemDown 0x20 |
//             beamed 0x40 | beamStart 0x80; then the note bytes, ascending
//   rest      5 | duration << 4 | sameTime 0x80; dots | hidden 0x20 | voice << 6
//   multi-bar 5 | 0x08 | (bars & 15) << 4; bars >> 4 | voice << 6
//   group     6 | type << 3 | 0x80; length (14 bits) | voice << 14; bytes 3, 4
//   misc      7 | subtype << 3; payload length (one byte before version 3,
//             two from it, low first); payload
// Texts in misc payloads are 8-bit before version 3 (every unit 0-255) and
// UTF-16 low byte first from it.
//
// Encoding masks nothing: a field that does not fit its bits writes no item
// and makes the encoder fail; the failure sticks, naming the first field
// that did not fit, so a writer checks once after a run of items. Decoding
// is bounded by the bytes available and answers false for an item of
// another kind or one that does not end inside them.
#ifndef TALLOWMERE_DOCUMENT_ITEMCODEC_H
#define TALLOWMERE_DOCUMENT_ITEMCODEC_H

#include <cstdint>
#include <string>
#include <vector>

#include "document/ItemStream.h"  // item kinds, subtypes and group types

namespace itemcodec {

// Note byte on a normal stave: position 0-31 (20 the top line, 12 the bottom
// line of five) and accidental 0-7 (0 none, 1 natural, 2 sharp, 3 flat, ...);
// on a tablature stave: fret 0-31 and string 0-7 (0 the lowest). -1 when a
// value does not fit.
int NoteByteOf(int position, int accidental);
int TabNoteByteOf(int fret, int string);
// A note byte's low field (position or fret) and high field (accidental or
// string).
void SplitNoteByte(uint8_t byte, int* low, int* high);
// A relative offset in sign-and-magnitude form (-127..127); -1 when it does
// not fit. RelativeValue reads one back (0x80, minus zero, reads as 0).
int RelByteOf(int value);
int RelativeValue(uint8_t byte);

struct ClefFields {
  int type = 0;    // 0-15
  int octave = 0;  // octave shift code 0-7
};

struct KeySigFields {
  int count = 0;  // 0-7
  bool sharps = false;
  bool hidden = false;
};

// A placeholder is beats 0, code 0, flags 0x80 (0x03 0x80).
struct TimeSigFields {
  int beats = 4;     // 0-31
  int beatCode = 5;  // 0-7
  int flags = 0;     // byte 1 bits 3-7: hidden 0x08, plus 0x10, symbol 0x20,
                     // highlight 0x40, placeholder 0x80
};

// Notes are written sorted ascending, as every writer of the streams keeps
// them; at most 31.
struct ChordFields {
  std::vector<uint8_t> notes;  // note bytes (NoteByteOf / TabNoteByteOf)
  int duration = 5;            // code 0 (128th) .. 8 (breve)
  int dots = 0;                // 0-3
  int voice = 0;               // 0-3
  bool sameTime = false;       // byte 1 bit 0
  bool overlapMark = false;    // byte 2 bit 2
  int crossStave = 0;          // 0 own, 1 above, 2 below
  int fermata = 0;             // byte 2 bits 5-7 (1 fermata, 5 staccato, ...)
  int articulations = 0;       // byte 3 bits 0-6
  bool small = false;          // byte 3 bit 7
  int notehead = 0;            // 0 normal, 1 cross, 2 none (2 bits)
  bool grace = false;
  bool stemDown = false;
  bool beamed = false;
  bool beamStart = false;      // with beamed: first of a beam group
  // The notes are already in stream order (by position, or by string on
  // tablature, as the page builder sorts them): written as given.
  bool sorted = false;
};

// A normal rest (bars 0) or a multi-bar rest of 1-1023 bars, which has a
// voice only.
struct RestFields {
  int duration = 5;  // 0-7
  int dots = 0;      // 0-3
  int voice = 0;     // 0-3
  bool sameTime = false;
  bool hidden = false;
  int bars = 0;
  bool multiBar = false;  // decoded: byte 0 bit 3, whatever the bar count
};

// Bytes 3 and 4 by type (tuplet: count with bit 7 for a bracket, note
// length - 1; slur and tie: control point; pedal and ornament: their code
// and 0).
struct GroupFields {
  int type = 1;      // 0 tuplet, 1 slur, 2 tie, 10 pedal, 12 ornament, 14, 15
  int length = 0;    // 128ths, 0-16383
  int voice = 0;     // 0-3
  uint8_t byte3 = 0;
  uint8_t byte4 = 0;
};

// Misc payloads by subtype. Relative offsets (texts, endings, chord
// diagrams) are mm of the page, + right and up; absolute ones (page texts,
// stave positions) are 0.2 mm, unsigned 16-bit.
struct RelativeTextFields {  // subtypes 0, 1, 4, 9, 10, 21-24
  int x = 0, y = 0;
  std::u16string text;
};
struct AbsoluteTextFields {  // subtypes 5-8, 17, 20, 25
  int x = 0, y = 0;
  std::u16string text;
};
struct EndingFields {  // subtype 12
  int x = 0, y = 0;
  int bars = 0;  // 0-255
  std::u16string text;
};
struct StavePositionFields {  // subtype 16: the system's left edge, the stave's top
  int x = 0, y = 0;
};
// Subtype 15: up to ten finger numbers 0-15, lowest note first; decoding
// gives all ten (0 where none was written).
struct FingeringFields {
  std::vector<int> fingers;
};
// Subtypes 18 (crescendo) and 19 (diminuendo), all in mm: start x from the
// anchor (15 bits and a sign, - to the left), start y (+ above the middle
// line, -127..127), extent (0-32767), end y, half the opening at the open
// end (0-255).
struct HairpinFields {
  int startX = 0, startY = 0, extent = 0, endY = 0, opening = 0;
};
// Subtype 14.
struct ChordDiagramFields {
  int x = 0, y = 0;                     // relative offsets
  bool grid = false, name = false;      // byte 2 bits 0 and 1
  int baseFret = 0;                     // 0-15
  int strings[6] = {0, 0, 0, 0, 0, 0};  // 0 open, 1-6 fret, 7 not played
  int root = 0, type = 0, bass = 0;     // keys 0-16, type 0-63
};

// The first field that did not fit, with its value.
struct EncodeFault {
  std::string field;
  long value = 0;
};

class ItemEncoder {
 public:
  explicit ItemEncoder(int version = 5);

  int Version() const { return m_Version; }
  const std::vector<uint8_t>& Bytes() const { return m_Bytes; }
  // Offset of the last item written (-1 before the first).
  int32_t LastItem() const { return m_Last; }
  // False from the first item that did not fit on; Fault() names its field.
  bool Ok() const { return m_Failed == false; }
  const EncodeFault& Fault() const { return m_Fault; }
  // Forgets a failure (the items written stay).
  void ClearFault();

  ItemEncoder& Barline(int code);  // 0-31
  ItemEncoder& EndOfLine() { return Barline(16); }
  ItemEncoder& EndOfPage() { return Barline(17); }
  ItemEncoder& EndOfScore() { return Barline(18); }
  ItemEncoder& Clef(const ClefFields& f);
  ItemEncoder& KeySig(const KeySigFields& f);
  ItemEncoder& TimeSig(const TimeSigFields& f);
  ItemEncoder& Chord(const ChordFields& f);
  // Adds a note to the last item, which must be a chord, in sorted place.
  // Refuses (false, nothing written) a 32nd note, as the store does.
  bool AddNote(uint8_t noteByte);
  ItemEncoder& Rest(const RestFields& f);
  ItemEncoder& Group(const GroupFields& f);
  // Any subtype 0-31 with a raw payload that fits the version's length field.
  ItemEncoder& Misc(int subtype, const std::vector<uint8_t>& payload);
  ItemEncoder& RelativeText(int subtype, const RelativeTextFields& f);
  ItemEncoder& AbsoluteText(int subtype, const AbsoluteTextFields& f);
  ItemEncoder& Ending(const EndingFields& f);
  ItemEncoder& StavePosition(const StavePositionFields& f);
  ItemEncoder& Fingering(const FingeringFields& f);
  ItemEncoder& Hairpin(int subtype, const HairpinFields& f);
  ItemEncoder& ChordDiagram(const ChordDiagramFields& f);
  // Any bytes as they stand (damaged streams, reserved codes).
  ItemEncoder& Raw(const std::vector<uint8_t>& bytes);

  // The items of `items` put in at offset `at` (an item boundary) of this
  // encoder's bytes, or written over the item of the same length there.
  // False (nothing changed) for an offset outside the bytes, a length that
  // differs, or `items` failed.
  bool InsertAt(int32_t at, const ItemEncoder& items);
  bool ReplaceAt(int32_t at, const ItemEncoder& item);

 private:
  bool Fits(long value, long lo, long hi, const char* field);
  bool Relative(int value, uint8_t* byte);
  bool TextBytes(const std::u16string& text, std::vector<uint8_t>& out);
  void Put(const std::vector<uint8_t>& item);

  int m_Version;
  std::vector<uint8_t> m_Bytes;
  int32_t m_Last = -1;
  bool m_Failed = false;
  EncodeFault m_Fault;
};

// Decoders of one item at `item` with `available` bytes readable from it.
bool DecodeBarline(const uint8_t* item, int32_t available, int* code);
bool DecodeClef(const uint8_t* item, int32_t available, ClefFields* out);
bool DecodeKeySig(const uint8_t* item, int32_t available, KeySigFields* out);
bool DecodeTimeSig(const uint8_t* item, int32_t available, TimeSigFields* out);
bool DecodeChord(const uint8_t* item, int32_t available, ChordFields* out);
bool DecodeRest(const uint8_t* item, int32_t available, RestFields* out);
bool DecodeGroup(const uint8_t* item, int32_t available, GroupFields* out);
// A misc block's subtype and payload in the framing of `version`.
bool DecodeMisc(const uint8_t* item, int32_t available, int version, int* subtype,
                std::vector<uint8_t>* payload);
// The payload forms; each also checks the misc subtype.
bool DecodeRelativeText(const uint8_t* item, int32_t available, int version,
                        RelativeTextFields* out);
bool DecodeAbsoluteText(const uint8_t* item, int32_t available, int version,
                        AbsoluteTextFields* out);
bool DecodeEnding(const uint8_t* item, int32_t available, int version, EndingFields* out);
bool DecodeStavePosition(const uint8_t* item, int32_t available, int version,
                         StavePositionFields* out);
bool DecodeFingering(const uint8_t* item, int32_t available, int version, FingeringFields* out);
bool DecodeHairpin(const uint8_t* item, int32_t available, int version, HairpinFields* out);
bool DecodeChordDiagram(const uint8_t* item, int32_t available, int version,
                        ChordDiagramFields* out);
// The seven payload bytes of a chord diagram at `payload` (for readers that
// hold the item whole already).
void DecodeChordDiagramPayload(const uint8_t* payload, ChordDiagramFields* out);
// A text of `bytes` payload bytes in the form of `version`.
std::u16string DecodeText(const uint8_t* bytes, int32_t count, int version);

}  // namespace itemcodec

#endif
