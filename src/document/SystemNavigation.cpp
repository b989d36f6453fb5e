// System navigation over the live item streams; see SystemNavigation.h.
#include "document/SystemNavigation.h"

#include <algorithm>

#include "document/ItemStream.h"

// Walks item by item from the page start, because a data byte inside an item may equal a marker.
// System 0 is the page start itself; passing two 0x80 marks gives system 2.
int32_t SystemStart(int slot, int page, int sys) {
  if (slot < 0 || slot >= kPageSlots || page < 1 || page > kMaxPages || sys < 0) return -1;
  const uint8_t* s = manuscriptArea[slot];
  int32_t len = manuscriptPtr[slot];
  if (!s) return -1;
  int32_t off = PagePtr[page - 1][slot];
  int passed = 0;
  while (passed < sys) {
    if (off >= len || s[off] == kEndOfPage || s[off] == kEndOfScore) return -1;
    int n = ItemLengthAt(s, len, off, ItemVersion());
    if (n == 0) return -1;
    if (s[off] == kEndOfLine) ++passed;
    off += n;
  }
  return off < len ? off : -1;
}

// The range must end at a 0x80. When sys equals the page's system count, SystemStart lands on the
// 0x88 and this test turns it into false. An empty system succeeds with start equal to end.
bool SystemRange(int slot, int page, int sys, int32_t* start, int32_t* end) {
  int32_t off = SystemStart(slot, page, sys);
  if (off < 0) return false;
  const uint8_t* s = manuscriptArea[slot];
  int32_t len = manuscriptPtr[slot];
  int32_t e = off;
  while (e < len && !IsStructureMarker(s[e])) {
    int n = ItemLengthAt(s, len, e, ItemVersion());
    if (n == 0) return false;
    e += n;
  }
  if (e >= len || s[e] != kEndOfLine) return false;
  *start = off;
  *end = e;
  return true;
}

int SystemsOnPage(int slot, int page) {
  if (slot < 0 || slot >= kPageSlots || !manuscriptArea[slot] || page < 1 || page > kMaxPages) {
    return 0;
  }
  return CountSystems(manuscriptArea[slot], manuscriptPtr[slot], PagePtr[page - 1][slot],
                      ItemVersion());
}

// Each dot adds half of the previous part: code 2 is 8 << 2 = 32, with one dot 48 and with two 56.
int DurationTicks(int code, int dots) {
  int d = 8 << code;
  int total = d;
  for (int i = 0; i < dots; ++i) {
    d /= 2;
    total += d;
  }
  return total;
}

// Three beats of code 2 give 3 * 4 * 8 = 96. The clamp keeps the shift within 0 to 7.
int BarTicks(int beats, int beatCode) {
  return beats * (1 << std::clamp(beatCode, 0, 7)) * 8;
}

// Page marks after the k-th system are skipped, so the result is where the next system's items
// begin, even across a page break. For k = 0 that applies to marks at the head of the stream.
int32_t SystemStartInScore(int slot, int k) {
  int32_t off = 0;
  int32_t len = manuscriptPtr[slot];
  int seen = 0;
  while (seen < k) {
    if (off >= len) return -1;
    uint8_t b = manuscriptArea[slot][off];
    if (b == kEndOfScore) return -1;
    int n = ItemLengthAt(manuscriptArea[slot], manuscriptPtr[slot], off, ItemVersion());
    if (n == 0) return -1;
    if (b == kEndOfLine) ++seen;
    off += n;
  }
  while (off < len && manuscriptArea[slot][off] == kEndOfPage) ++off;
  return off;
}

// A mark counts when it begins before `offset`, so the offset of a system's own 0x80 still yields
// that system's index.
int SystemIndexAt(int slot, int32_t offset) {
  int k = 0;
  for (int32_t off = 0; off < offset && off < manuscriptPtr[slot];) {
    if (manuscriptArea[slot][off] == kEndOfLine) ++k;
    int n = ItemLengthAt(manuscriptArea[slot], manuscriptPtr[slot], off, ItemVersion());
    if (n == 0) break;
    off += n;
  }
  return k;
}

// The scan goes on after the first chord or rest, because `end` needs the place where the system
// stops. `end` may be null.
bool SystemHasMusic(int slot, int32_t from, int32_t* end) {
  bool music = false;
  int32_t off = from;
  while (off < manuscriptPtr[slot]) {
    uint8_t b = manuscriptArea[slot][off];
    if (b == kEndOfLine || b == kEndOfPage || b == kEndOfScore) break;
    int n = ItemLengthAt(manuscriptArea[slot], manuscriptPtr[slot], off, ItemVersion());
    if (n == 0) break;
    int kind = b & 7;
    if (kind == kItemChord || kind == kItemRest) music = true;
    off += n;
  }
  if (end) *end = off;
  return music;
}
