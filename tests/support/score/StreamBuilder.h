// Builds manuscript item streams for test fixtures, item by item, from the
// items' fields, so that a test states a score in a few readable lines. The
// bytes are the product's own: every item goes through its item codec
// (document/ItemCodec.h); this layer adds the short forms and throws where
// the codec refuses a field.
//
// One StreamBuilder writes one slot's stream in the framing of one format
// version (misc blocks have a one-byte length field and 8-bit text before
// version 3, a two-byte length and UTF-16 little-endian text from 3 on).
// A ScoreBuilder holds the streams of all slots of a score, keeps their
// structure in step (0x80 per system in every stave slot, 0x88 per page in
// every slot, 0x90 at the end) and installs them in the manuscript store.
//
// Example: a one-page score with two staves in one system:
//
//   testsupport::ScoreBuilder score(3);     // slots 0, 1, 2; version 5
//   score.Slot(0).AbsoluteText(kMiscTitle, 100, 40, u"Sonata");
//   testsupport::ChordFields c;
//   c.notes = {testsupport::NoteByte(14), testsupport::NoteByte(18, 2)};
//   c.duration = 5;                         // quarter
//   score.Slot(1).StavePosition(50, 200).Clef(1).KeySig(1, true)
//       .TimeSig(4, 5).Chord(c).Barline(0);
//   score.Slot(2).StavePosition(50, 300).Clef(7).Rest(7);
//   score.EndSystem();  // 0x80 to slots 1 and 2
//   score.EndPage();    // 0x88 to every slot
//   score.EndScore();   // 0x90 to every slot
//   score.Install();    // live set, page table, NumPages, slot count
//
// Every writer takes the field values as the item layout defines them and
// masks nothing silently: a value that does not fit its bits throws
// std::invalid_argument, so a fixture cannot hold a different item than it
// says. Writers return *this for chaining. Raw() writes any bytes as they
// stand, for damaged streams and codes that do not occur.
//
// Text: from version 3 each UTF-16 unit is written low byte first; before
// version 3 each unit must be 0-255 and is written as that one byte.
// Positions: relative offsets (texts, chord diagrams, hairpins) are mm of
// the page, + right and up for texts (hairpin y: + above the middle line);
// absolute ones (page texts, stave positions) are 0.2 mm, unsigned 16-bit.
//
// Install() empties the whole manuscript store first, so each call gives a
// fresh score; Install(true) fills the reading set instead (the page being
// read: no page table, readScan's slot count set as well).
#ifndef TALLOWMERE_TESTS_SUPPORT_STREAMBUILDER_H
#define TALLOWMERE_TESTS_SUPPORT_STREAMBUILDER_H

#include <cstdint>
#include <string>
#include <vector>

#include "document/ItemCodec.h"  // the fields, item kinds, subtypes and group types

namespace testsupport {

// Note byte on a normal stave: position 0-31 (20 the top line, 12 the bottom
// line of five), accidental 0-7 (0 none, 1 natural, 2 sharp, 3 flat, ...).
uint8_t NoteByte(int position, int accidental = 0);
// Note byte on a tablature stave: fret 0-31, string 0-7 (0 the lowest).
uint8_t TabNoteByte(int fret, int string);
// A relative offset in sign-and-magnitude form (-127..127).
uint8_t RelByte(int value);

// The items' fields, as the product's codec defines them.
using itemcodec::ChordDiagramFields;
using itemcodec::ChordFields;
using itemcodec::GroupFields;
using itemcodec::RestFields;

class StreamBuilder {
 public:
  explicit StreamBuilder(int version = 5);

  int Version() const { return encoder_.Version(); }
  const std::vector<uint8_t>& Bytes() const { return encoder_.Bytes(); }
  int32_t Size() const { return static_cast<int32_t>(encoder_.Bytes().size()); }
  // Offset of the last item written (-1 before the first).
  int32_t LastItem() const { return encoder_.LastItem(); }

  // Structure markers.
  StreamBuilder& EndOfLine();   // 0x80
  StreamBuilder& EndOfPage();   // 0x88
  StreamBuilder& EndOfScore();  // 0x90
  // Barline codes 0-9 (bar ends, start-of-system line) and 16-18 (markers).
  StreamBuilder& Barline(int code);
  // Clef type 0-10, octave shift code 0-4.
  StreamBuilder& Clef(int type, int octave = 0);
  // Key signature: count 0-7, sharps or flats, hidden (bit 7).
  StreamBuilder& KeySig(int count, bool sharps, bool hidden = false);
  // Time signature: beats 1-31, beat-type code 0-7, and byte 1 bits 3-7
  // (hidden 0x08, plus 0x10, symbol 0x20, highlight 0x40, placeholder 0x80).
  StreamBuilder& TimeSig(int beats, int beatCode, int flags = 0);
  // A time-signature placeholder (0x03 0x80).
  StreamBuilder& TimeSigPlaceholder();
  StreamBuilder& Chord(const ChordFields& f);
  // Adds a note to the last item, which must be a chord, in sorted place.
  // Refuses (false, nothing written) a 32nd note, as the store does.
  bool AddNote(uint8_t noteByte);
  // A normal rest, or with bars set a multi-bar rest.
  StreamBuilder& Rest(const RestFields& f);
  StreamBuilder& Rest(int duration, int voice = 0) {
    RestFields f;
    f.duration = duration;
    f.voice = voice;
    return Rest(f);
  }
  // Multi-bar rest of 1-1023 bars.
  StreamBuilder& MultiRest(int bars, int voice = 0);
  StreamBuilder& Group(const GroupFields& f);
  // A misc block with a raw payload (any subtype 0-31); throws when the
  // payload does not fit the version's length field.
  StreamBuilder& Misc(int subtype, const std::vector<uint8_t>& payload);
  // Relative text (subtypes 0, 1, 4, 9, 10, 21-24): x, y in mm, text.
  StreamBuilder& RelativeText(int subtype, int x, int y, const std::u16string& text);
  // Absolute text (subtypes 5-8, 17, 20, 25): x, y in 0.2 mm, text.
  StreamBuilder& AbsoluteText(int subtype, int x, int y, const std::u16string& text);
  // Repeat ending (subtype 12).
  StreamBuilder& Ending(int x, int y, int bars, const std::u16string& text);
  // Stave position (subtype 16): system's left edge and stave top, 0.2 mm.
  StreamBuilder& StavePosition(int x, int y);
  // Fingering (subtype 15): up to ten finger numbers 0-15, lowest note first.
  StreamBuilder& Fingering(const std::vector<int>& fingers);
  // Hairpin (subtype 18 crescendo, 19 diminuendo), all in mm: start x from
  // the anchor (15 bits and a sign, - to the left), start y (+ above the
  // middle line), extent (0-32767), end y, half the opening at the open end.
  StreamBuilder& Hairpin(int subtype, int startX, int startY, int extent, int endY, int opening);
  StreamBuilder& ChordDiagram(const ChordDiagramFields& f);
  // Any bytes as they stand (damaged streams, reserved codes).
  StreamBuilder& Raw(const std::vector<uint8_t>& bytes);

 private:
  StreamBuilder& Done();

  itemcodec::ItemEncoder encoder_;
};

// The streams of every slot of one score.
class ScoreBuilder {
 public:
  // `slots` slot streams (slot 0 included, 1-13), all in `version`.
  explicit ScoreBuilder(int slots, int version = 5);

  int Slots() const { return static_cast<int>(streams_.size()); }
  StreamBuilder& Slot(int k) { return streams_.at(static_cast<size_t>(k)); }
  // 0x80 to every stave slot (1 and up).
  ScoreBuilder& EndSystem();
  // 0x88 to every slot.
  ScoreBuilder& EndPage();
  // 0x90 to every slot.
  ScoreBuilder& EndScore();

  // Empties the manuscript store, then copies the streams into the live set
  // (or the reading set), sets CurrentScoreVersion, the slot count of the
  // open page record, and, for the live set, rebuilds the page table and sets
  // NumPages from slot 0's page count and CurrentPage to 1.
  void Install(bool readingSet = false) const;

 private:
  int version_;
  std::vector<StreamBuilder> streams_;
};

// The bytes of live slot `slot` (reading set with `readingSet`) as a vector.
std::vector<uint8_t> SlotBytes(int slot, bool readingSet = false);

}  // namespace testsupport

#endif
