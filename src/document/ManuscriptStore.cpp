// The manuscript store's buffers, page table and slot attributes.
#include "document/ManuscriptStore.h"

#include <atomic>
#include <cstring>
#include <new>
#include <stdexcept>

#include "document/ItemStream.h"
#include "document/PageStoreLinks.h"
#include "platform/Msgs.h"

// Holds the slots' byte streams in two parallel sets, live and reading, and edits them in place.
// For each slot a handle owns the block, an area pointer caches its data address and a length says
// how many bytes are in use. GrowSlot makes the room and refreshes the pointer for both sets;
// insertions call it first, then shift bytes, raise the length and, for the live set, move the
// later page starts. PagePtr therefore stays in step with the live streams only if each edit
// passes the right page, or setPageStat rebuilds the column afterwards.
uint8_t* manuscriptArea[kManSlots];
ManHandle* manuscriptArea_H[kManSlots];
int32_t manuscriptPtr[kManSlots];
uint8_t* manuscriptAreaT[kManSlots];
ManHandle* manuscriptAreaT_H[kManSlots];
int32_t manuscriptPtrT[kManSlots];

// Has one column fewer than the store has slots (15 against 16), so functions that touch it check
// against kPageSlots and not ValidSlot.
int32_t PagePtr[kMaxPages][kPageSlots];
int32_t NumPages;
int32_t CurrentPage = 1;
std::atomic<uint8_t> CurrentScoreVersion{kNewScoreVersion};
uint8_t OutputScoreVersion = kNewScoreVersion;

char16_t StaveInstrument[kPageSlots][kInstrumentNameUnits];
int32_t StaveNumLines[kPageSlots];
int16_t TabStave[kPageSlots];
int16_t SmallStave[kPageSlots];
int16_t InvisibleStave[kPageSlots];
int16_t CurlyBracketId[kPageSlots];
int16_t ThickSqBracketId[kPageSlots];
int16_t ThinSqBracketId[kPageSlots];

// The score's links to its scans and its geometry (declared with the page
// store's links, which read them).
PageListEntry PageList[kMaxPages];
int32_t pageids[kMaxPages] = {};
int32_t ScoreId[kMaxPages] = {};
int32_t DocPageSizeX = 0;
int32_t DocPageSizeY = 0;
int32_t StaveSize = 0;

namespace {

bool ValidSlot(int slot) { return slot >= 0 && slot < kManSlots; }

void ReportNoMemory() {
  char16_t text[256];
  Msgs_Lookup(494, text, 256);
  Error_Report(0, text);
}

// The growth rule shared by both sets.
std::atomic<int> g_growthsLeft{-1};

// A block made or grown: fails as running out of memory would once the
// test's count of growths is used up.
void Growing() {
  // A negative count means the test limit is off.
  if (g_growthsLeft.load() < 0) return;
  if (g_growthsLeft.fetch_sub(1) <= 0) {
    // The subtraction has just taken the counter to -1, which would switch the limit off; putting
    // 0 back keeps later growths failing too. With a count of 2, two growths pass and the third
    // throws.
    g_growthsLeft.store(0);
    throw std::bad_alloc();
  }
}

bool GrowSlot(uint8_t** area, ManHandle** handle, const int32_t* length, int slot, int32_t n,
              bool report = true) {
  if (!ValidSlot(slot)) return false;
  try {
    if (!handle[slot] || !area[slot]) {
      if (n < 0) n = 0;
      // Reached with either half of the pair missing, so a leftover handle is freed before a new
      // one is made.
      delete handle[slot];
      handle[slot] = nullptr;
      area[slot] = nullptr;
      Growing();
      auto* h = new ManHandle;
      try {
        h->bytes.resize(static_cast<size_t>(n));
      } catch (...) {
        // The handle is not yet stored in the table, so it would leak if the resize threw. The
        // slot stays without a block and a later call can try again.
        delete h;
        throw;
      }
      handle[slot] = h;
    } else if (n < 0) {
      // Shrinking is measured from the block size, not from the stream length, and stops at 0. The
      // length is left alone, so the caller has to keep it within the smaller block.
      size_t size = handle[slot]->bytes.size();
      size_t cut = static_cast<size_t>(-static_cast<int64_t>(n));
      handle[slot]->bytes.resize(cut >= size ? 0 : size - cut);
    } else {
      // Only the shortfall is added: length 100, n 20 and a block of 110 give 100 + 20 + 4 - 110 =
      // 14, so the block becomes 124. With enough room nothing is allocated and the call cannot
      // fail.
      int64_t deficit = static_cast<int64_t>(length[slot]) + n + 4 -
                        static_cast<int64_t>(handle[slot]->bytes.size());
      if (deficit > 0) {
        Growing();
        handle[slot]->bytes.resize(handle[slot]->bytes.size() + static_cast<size_t>(deficit));
      }
    }
  } catch (const std::bad_alloc&) {
    // A failed resize leaves the old bytes intact, so the slot stays usable at its former size.
    if (handle[slot]) area[slot] = handle[slot]->bytes.data();
    if (report) ReportNoMemory();
    // A vector asked for more than its maximum size throws length_error, which is not a bad_alloc
    // and needs its own handler.
    return false;
  } catch (const std::length_error&) {
    if (handle[slot]) area[slot] = handle[slot]->bytes.data();
    if (report) ReportNoMemory();
    return false;
  }
  // A zero-length block still needs a non-null pointer: null means no block.
  if (handle[slot]->bytes.capacity() == 0) handle[slot]->bytes.reserve(1);
  area[slot] = handle[slot]->bytes.data();
  return true;
}

void Dispose(uint8_t** area, ManHandle** handle, int slot) {
  if (!ValidSlot(slot)) return;
  if (handle[slot] && area[slot]) {
    delete handle[slot];
    handle[slot] = nullptr;
    area[slot] = nullptr;
  }
}

int32_t BlockSize(ManHandle** handle, int slot) {
  return handle[slot] ? static_cast<int32_t>(handle[slot]->bytes.size()) : 0;
}

// Here size is the whole block including spare bytes, while *length is the used part; the gap
// between them is the room InsertChordNote needs. The length rises only once the note is in.
bool InsertNote(uint8_t* area, int32_t* length, int32_t size, int32_t chordOffset,
                uint8_t noteByte) {
  int32_t len = *length;
  int version = CurrentScoreVersion.load();
  int n = ItemLengthAt(area, len, chordOffset, version);
  if (n == 0 || (area[chordOffset] & 7) != kItemChord) return false;
  if (!InsertChordNote(area + chordOffset, area + len, area + size, noteByte)) return false;
  *length = len + 1;
  return true;
}

}  // namespace

void ManStore_FailGrowthsForTesting(int count) { g_growthsLeft.store(count < 0 ? -1 : count); }

bool MoreManMem(int slot, int32_t n) {
  return GrowSlot(manuscriptArea, manuscriptArea_H, manuscriptPtr, slot, n);
}

bool MoreManMemQuiet(int slot, int32_t n) {
  return GrowSlot(manuscriptArea, manuscriptArea_H, manuscriptPtr, slot, n, false);
}

bool MoreManMemT(int slot, int32_t n) {
  // Heap blocks need no compaction here; a failure is only reported.
  return GrowSlot(manuscriptAreaT, manuscriptAreaT_H, manuscriptPtrT, slot, n);
}

void DisposeManHandle(int slot) { Dispose(manuscriptArea, manuscriptArea_H, slot); }
void DisposeManHandleT(int slot) { Dispose(manuscriptAreaT, manuscriptAreaT_H, slot); }

// Deletes the handles directly, so pointers taken from either set are dead afterwards. The stave
// attributes and the score version keep their values.
void EmptyManuscriptStore() {
  for (int s = 0; s < kManSlots; ++s) {
    delete manuscriptArea_H[s];
    delete manuscriptAreaT_H[s];
    manuscriptArea_H[s] = manuscriptAreaT_H[s] = nullptr;
    manuscriptArea[s] = manuscriptAreaT[s] = nullptr;
    manuscriptPtr[s] = manuscriptPtrT[s] = 0;
  }
  std::memset(PagePtr, 0, sizeof PagePtr);
  NumPages = 0;
  CurrentPage = 1;
}

// Writes only the rows for pages found in the stream, and row 0 in any case. Rows beyond them keep
// their old values, and NumPages is not set here.
void setPageStat(int slot) {
  if (slot < 0 || slot >= kPageSlots) return;
  int32_t starts[kMaxPages];
  int rows = 0;
  if (manuscriptArea[slot]) {
    rows = FindPageStarts(manuscriptArea[slot], manuscriptPtr[slot], CurrentScoreVersion.load(),
                          starts, kMaxPages);
  }
  PagePtr[0][slot] = 0;
  for (int r = 1; r < rows; ++r) PagePtr[r][slot] = starts[r];
}

// Skips `system` 0x80 markers from the page start, then runs to the next structure marker. For 00
// 80 00 00 80 88 90, page 1 and system 1 give the range [2, 4).
void getstaveptrs(int page, int system, int slot, int32_t* start, int32_t* end) {
  *start = *end = 0;
  if (slot < 0 || slot >= kPageSlots || !manuscriptArea[slot]) return;
  const uint8_t* s = manuscriptArea[slot];
  int32_t len = manuscriptPtr[slot];
  if (len <= 0) return;
  int version = CurrentScoreVersion.load();
  // A page number outside the table starts at len and so falls through to the last-byte range
  // below, as does a bad item met while skipping.
  int32_t off = (page >= 1 && page <= kMaxPages) ? PagePtr[page - 1][slot] : len;
  if (off < 0) off = len;
  int passed = 0;
  while (passed < system && off < len) {
    int n = ItemLengthAt(s, len, off, version);
    if (n == 0) {
      off = len;
      break;
    }
    if (s[off] == kEndOfLine) ++passed;
    off += n;
  }
  if (off >= len) {
    *start = len - 1;
    *end = len;
    return;
  }
  *start = off;
  int32_t e = off;
  // An absent stave's system is empty: its range stops at its own 0x80.
  while (e < len && !IsStructureMarker(s[e])) {
    int n = ItemLengthAt(s, len, e, version);
    if (n == 0) {
      e = len;
      break;
    }
    e += n;
  }
  *end = e > len ? len : e;
}

void MovePageStarts(int slot, int page, int32_t delta) {
  if (slot < 0 || slot >= kPageSlots || page < 0) return;
  // The 1-based page number is also the 0-based row of the page after it: with page 2 and NumPages
  // 4, rows 2 and 3 move, which are pages 3 and 4. NumPages must be up to date.
  for (int p = page; p < kMaxPages; ++p) {
    if (p >= NumPages) break;
    PagePtr[p][slot] += delta;
  }
}

// `bytes` must not point into the same slot's block, since growing can move that block and the
// shift overwrites part of it.
bool InsertManBytes(int slot, int32_t offset, const uint8_t* bytes, int32_t len, int page) {
  if (!ValidSlot(slot) || len < 0) return false;
  int32_t have = manuscriptPtr[slot];
  if (offset < 0 || offset > have) return false;
  if (!MoreManMem(slot, len)) return false;
  // Fetched only after the growth, which may have changed the address.
  uint8_t* a = manuscriptArea[slot];
  // Opens the gap before the copy: with 10 bytes, offset 4 and len 3, bytes 4-9 go to 7-12. The
  // ranges can overlap, hence memmove.
  std::memmove(a + offset + len, a + offset, static_cast<size_t>(have - offset));
  if (len > 0) std::memcpy(a + offset, bytes, static_cast<size_t>(len));
  manuscriptPtr[slot] = have + len;
  if (page > 0) MovePageStarts(slot, page, len);
  return true;
}

void RemoveManBytes(int slot, int32_t offset, int32_t len, int page) {
  if (!ValidSlot(slot) || !manuscriptArea[slot] || len <= 0) return;
  int32_t have = manuscriptPtr[slot];
  if (offset < 0 || offset >= have) return;
  // Clamped before use, so the length and the page starts change by what was really removed. The
  // block keeps its size, leaving the room for later insertions.
  if (len > have - offset) len = have - offset;
  uint8_t* a = manuscriptArea[slot];
  std::memmove(a + offset, a + offset + len, static_cast<size_t>(have - offset - len));
  manuscriptPtr[slot] = have - len;
  if (page > 0) MovePageStarts(slot, page, -len);
}

bool AddChordNote(int slot, int32_t chordOffset, uint8_t noteByte, int page) {
  if (!ValidSlot(slot) || !manuscriptArea[slot]) return false;
  const uint8_t* a = manuscriptArea[slot];
  int32_t len = manuscriptPtr[slot];
  if (ItemLengthAt(a, len, chordOffset, CurrentScoreVersion.load()) == 0) return false;
  // Checked before growing, so that a refused note costs no allocation.
  if ((a[chordOffset] & 7) != kItemChord || (a[chordOffset] >> 3) >= kMaxChordNotes) return false;
  if (!MoreManMem(slot, 1)) return false;
  // Reads the area pointer and block size anew, because `a` may dangle after MoreManMem.
  if (!InsertNote(manuscriptArea[slot], &manuscriptPtr[slot], BlockSize(manuscriptArea_H, slot),
                  chordOffset, noteByte)) {
    return false;
  }
  if (page > 0) MovePageStarts(slot, page, 1);
  return true;
}

// Works like AddChordNote on the reading set, which has no page table, so no page starts need
// moving.
bool AddChordNoteT(int slot, int32_t chordOffset, uint8_t noteByte) {
  if (!ValidSlot(slot) || !manuscriptAreaT[slot]) return false;
  const uint8_t* a = manuscriptAreaT[slot];
  int32_t len = manuscriptPtrT[slot];
  if (ItemLengthAt(a, len, chordOffset, CurrentScoreVersion.load()) == 0) return false;
  if ((a[chordOffset] & 7) != kItemChord || (a[chordOffset] >> 3) >= kMaxChordNotes) return false;
  if (!MoreManMemT(slot, 1)) return false;
  return InsertNote(manuscriptAreaT[slot], &manuscriptPtrT[slot],
                    BlockSize(manuscriptAreaT_H, slot), chordOffset, noteByte);
}
