// The manuscript store: the score's item streams (the live set), the streams
// of the page being read (the reading set), the page table and the per-slot
// attributes of the score.
//
// Ownership: the live set, the page table and the attributes belong to the
// main thread; the reading set is written only by the reading task while a
// page is read and read by the main thread after the task's completion
// event. Values both threads read are atomics.
//
// A slot's bytes live in a growable block (`ManHandle`). The data pointer in
// `manuscriptArea` stays valid until the next growth or release of the slot.
#ifndef TALLOWMERE_DOCUMENT_MANUSCRIPTSTORE_H
#define TALLOWMERE_DOCUMENT_MANUSCRIPTSTORE_H

#include <atomic>
#include <cstdint>
#include <vector>

constexpr int kManSlots = 16;       // slots kept by the store
constexpr int kMaxScoreSlots = 13;  // slots 0-12 in use
constexpr int kPageSlots = 15;      // columns of the page table and attributes
constexpr int kMaxPages = 20;
constexpr int kInstrumentNameUnits = 32;
constexpr uint8_t kNewScoreVersion = 5;

// One slot's memory block.
struct ManHandle {
  std::vector<uint8_t> bytes;  // its size is the block size
};

// Live set.
extern uint8_t* manuscriptArea[kManSlots];
extern ManHandle* manuscriptArea_H[kManSlots];
extern int32_t manuscriptPtr[kManSlots];
// Reading set.
extern uint8_t* manuscriptAreaT[kManSlots];
extern ManHandle* manuscriptAreaT_H[kManSlots];
extern int32_t manuscriptPtrT[kManSlots];

// Page table: the offset in slot k at which page p (0-based row) starts.
extern int32_t PagePtr[kMaxPages][kPageSlots];
extern int32_t NumPages;     // 0-20
extern int32_t CurrentPage;  // 1-based page shown in the score window
// Format version of the streams in memory; page building on the reading task
// reads it, so it is atomic.
extern std::atomic<uint8_t> CurrentScoreVersion;
extern uint8_t OutputScoreVersion;

// Per-slot attributes of the score.
extern char16_t StaveInstrument[kPageSlots][kInstrumentNameUnits];
extern int32_t StaveNumLines[kPageSlots];
extern int16_t TabStave[kPageSlots];
extern int16_t SmallStave[kPageSlots];
extern int16_t InvisibleStave[kPageSlots];
extern int16_t CurlyBracketId[kPageSlots];
extern int16_t ThickSqBracketId[kPageSlots];
extern int16_t ThinSqBracketId[kPageSlots];

// Makes room for `n` more bytes (n < 0 shrinks) in live slot `slot`. After
// success the block holds the stream plus n plus a 4-byte margin; the caller
// writes its items and updates `manuscriptPtr`. Failure: message 494, false;
// the old block is kept (or the pointer is null when none could be made).
bool MoreManMem(int slot, int32_t n);
// The same without the message, for callers that report a failure in
// their own words.
bool MoreManMemQuiet(int slot, int32_t n);
// The same for the reading set; after a failure it also compacts memory.
bool MoreManMemT(int slot, int32_t n);
// Tests: the next `count` blocks made or grown (either store) succeed and
// those after fail as memory running out would; room already there never
// fails. -1 turns this off.
void ManStore_FailGrowthsForTesting(int count);
// Frees the slot's block and nulls handle and pointer; the caller resets the
// length. Nothing for a slot without a block.
void DisposeManHandle(int slot);
void DisposeManHandleT(int slot);
// Start-up and clearing: frees every slot of both sets and resets lengths.
void EmptyManuscriptStore();

// Rebuilds column `slot` of `PagePtr` from the live stream.
void setPageStat(int slot);
// Byte range of system `system` (0-based) of page `page` (1-based) in live
// slot `slot`; the closing 0x80 is excluded. Past the page's systems the
// range is the stream's last byte; an empty stream gives start = end = 0.
void getstaveptrs(int page, int system, int slot, int32_t* start, int32_t* end);

// Moves the page starts of `slot` for every page after `page` (1-based) by
// `delta`: the bookkeeping of every insertion or removal of bytes.
void MovePageStarts(int slot, int page, int32_t delta);

// Inserts `len` bytes at `offset` of live slot `slot`, growing it; moves the
// later page starts when `page` (1-based, the page holding offset) > 0.
// false (message 494) when the slot cannot grow.
bool InsertManBytes(int slot, int32_t offset, const uint8_t* bytes, int32_t len, int page);
// Removes `len` bytes at `offset` of live slot `slot` and moves later page
// starts as InsertManBytes does.
void RemoveManBytes(int slot, int32_t offset, int32_t len, int page);

// Adds one note byte to the chord at `chordOffset` of a slot, kept in order;
// the later page starts of the live set move with it. A chord holds at most
// 31 notes: a 32nd is refused (false, nothing changed), as is an offset that
// is not a whole chord of the stream or a slot that cannot grow.
bool AddChordNote(int slot, int32_t chordOffset, uint8_t noteByte, int page);
bool AddChordNoteT(int slot, int32_t chordOffset, uint8_t noteByte);

#endif
