// The manuscript's item streams: one packed byte stream of items per stave
// slot. This file holds the byte format every reader and writer shares: the
// item kinds, the length rule and bounded walks by page and by system.
//
// Framing of a slot's stream:
//   slot 0      page texts, then 0x88 for every page, then 0x90;
//   slots 1-12  per page, for every system one run of items closed by 0x80
//               (also when the stave is absent), then 0x88; 0x90 at the end.
// Nothing after the first 0x90 belongs to the score.
//
// Every walk here is bounded by the stream length: an item whose length
// rule runs past the end stops the walk at that item, so a damaged stream
// never makes a reader leave its buffer.
#ifndef TALLOWMERE_DOCUMENT_ITEMSTREAM_H
#define TALLOWMERE_DOCUMENT_ITEMSTREAM_H

#include <cstdint>
#include <vector>

// Item kinds (bits 0-2 of byte 0).
enum ItemKind : int {
  kItemBarline = 0,
  kItemClef = 1,
  kItemKeySig = 2,
  kItemTimeSig = 3,
  kItemChord = 4,
  kItemRest = 5,
  kItemGroup = 6,
  kItemMisc = 7,
};

// Structure markers (barline codes 16, 17, 18).
constexpr uint8_t kEndOfLine = 0x80;
constexpr uint8_t kEndOfPage = 0x88;
constexpr uint8_t kEndOfScore = 0x90;

// A chord's note count is five bits: 31 notes at most.
constexpr int kMaxChordNotes = 31;
// Misc-block payloads: one length byte before version 3, two from it.
constexpr int kMaxMiscPayloadV2 = 255;
constexpr int kMaxMiscPayloadV3 = 65535;

// Horizontal group types (bits 3-6 of byte 0).
enum GroupType : int {
  kGroupTuplet = 0,
  kGroupSlur = 1,
  kGroupTie = 2,
  kGroupPedal = 10,
  kGroupOrnament = 12,
  kGroupSlurCandidate = 14,
  kGroupDeleted = 15,
};

// Misc-block subtypes (bits 3-7 of byte 0).
enum MiscSubtype : int {
  kMiscStaffText = 0,
  kMiscLyric = 1,
  kMiscRehearsal = 4,
  kMiscTitle = 5,
  kMiscComposer = 6,
  kMiscLyricist = 7,
  kMiscCopyright = 8,
  kMiscCoda = 9,
  kMiscSegno = 10,
  kMiscEnding = 12,
  kMiscChordDiagram = 14,
  kMiscFingering = 15,
  kMiscStavePosition = 16,
  kMiscPageText = 17,
  kMiscCrescendo = 18,
  kMiscDiminuendo = 19,
  kMiscPageNumber = 20,
  kMiscDynamic = 21,
  kMiscTechnique = 22,
  kMiscTempo = 23,
  kMiscExpression = 24,
  kMiscSubtitle = 25,
};

inline int ItemKindOf(uint8_t byte0) { return byte0 & 7; }
// True for 0x80, 0x88 and 0x90 (and any barline byte with bit 7 set).
inline bool IsStructureMarker(uint8_t byte0) { return (byte0 & 0x87) == 0x80; }
// Misc subtypes that hold an absolute page text (they stand in slot 0).
bool IsAbsoluteTextSubtype(int subtype);
// Misc subtypes that hold a relative text (x, y, text).
bool IsRelativeTextSubtype(int subtype);
// Header size of a misc block (kind byte plus length field) for a version.
inline int MiscHeaderSize(int version) { return version < 3 ? 2 : 3; }

// Length of the item at `item` by the length rule, with the misc-block length
// field read in the form of `CurrentScoreVersion`. The caller guarantees the
// item is whole (its first three bytes at least are readable for a misc
// block).
int getnumbytes(const uint8_t* item);
// The same for an explicit format version.
int ItemLengthV(const uint8_t* item, int version);
// Bounded length of the item at `offset` of a stream of `length` bytes:
// 0 when offset is outside the stream or the item (or its length field)
// runs past the end.
int ItemLengthAt(const uint8_t* stream, int32_t length, int32_t offset, int version);

// A byte range [start, end) of a stream.
struct ItemRange {
  int32_t start = 0;
  int32_t end = 0;
};

// How a page walk ended.
enum class WalkEnd {
  kEndOfPage,   // stopped at 0x88; `end` is its offset
  kEndOfScore,  // stopped at 0x90; `end` is its offset
  kStreamEnd,   // ran out of bytes; `end` is the stream length
  kBadItem,     // an item runs past the stream end; `end` is its offset
};

// One page of one slot, walked from `pageStart`.
struct PageWalk {
  std::vector<ItemRange> systems;  // each system's items, closing 0x80 excluded
  int32_t end = 0;                 // offset at which the walk stopped
  WalkEnd how = WalkEnd::kStreamEnd;
};

// Walks one page: every 0x80 closes a system; items after the last 0x80
// (slot 0's texts, or a damaged page) form a last range only when there are
// any.
PageWalk WalkPage(const uint8_t* stream, int32_t length, int32_t pageStart, int version);

// Page starts of a slot's stream: row 0 is 0, each 0x88 not directly followed
// by 0x90 starts the next page. Fills at most `maxPages` entries and answers
// the number filled (at least 1). Stops at the first 0x90 or a bad item.
int FindPageStarts(const uint8_t* stream, int32_t length, int version, int32_t* starts,
                   int maxPages);

// Offset of the first 0x90 reached by walking items from 0; -1 when the
// stream has none (or a bad item comes first).
int32_t FindEndOfScore(const uint8_t* stream, int32_t length, int version);

// Count of 0x80 markers in the page that starts at `pageStart`.
int CountSystems(const uint8_t* stream, int32_t length, int32_t pageStart, int version);

// Appends `noteByte` to the chord at `chord` (its byte 0), which lies in a
// buffer whose bytes from `chord` to `limit` are writable and whose stream
// ends at `streamEnd` (<= limit). The note is inserted in ascending order,
// the bytes after the chord move up by one and the count in byte 0 grows.
// Refuses (false, nothing changed) a 32nd note, or when there is no room.
bool InsertChordNote(uint8_t* chord, uint8_t* streamEnd, const uint8_t* limit, uint8_t noteByte);

// Length of a group from the items it spans: the durations (with dots) of
// the note blocks and rests of `voice` from `offset` on, in 128ths, until
// `count` of them have been summed or a structure marker is met; same-time
// chords add nothing, a multi-bar rest adds 128 per bar. Capped at 14 bits.
int GroupLengthFrom(const uint8_t* stream, int32_t length, int32_t offset, int voice, int count,
                    int version);

// A duration in 128ths from a duration code and a dot count.
int DurationOf(int code, int dots);

#endif
