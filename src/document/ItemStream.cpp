// Length rule and bounded walks over the manuscript's item streams.
#include "document/ItemStream.h"

#include <cstring>

#include "document/ManuscriptStore.h"

// Measures the packed items of a stave stream and steps through them one by one. Byte 0 gives the
// kind, from which the length follows; ItemLengthAt adds the bounds check and answers 0 for an
// item that does not fit. The walks over pages, systems and groups advance by that answer and stop
// on 0. Apart from getnumbytes, which reads CurrentScoreVersion, the functions work on their
// arguments alone.
bool IsAbsoluteTextSubtype(int subtype) {
  switch (subtype) {
    case kMiscTitle: case kMiscComposer: case kMiscLyricist: case kMiscCopyright:
    case kMiscPageText: case kMiscPageNumber: case kMiscSubtitle:
      return true;
    default:
      return false;
  }
}

bool IsRelativeTextSubtype(int subtype) {
  switch (subtype) {
    case kMiscStaffText: case kMiscLyric: case kMiscRehearsal: case kMiscCoda:
    case kMiscSegno: case kMiscDynamic: case kMiscTechnique: case kMiscTempo:
    case kMiscExpression:
      return true;
    default:
      return false;
  }
}

int ItemLengthV(const uint8_t* item, int version) {
  switch (item[0] & 7) {
    case kItemBarline: return 1;
    case kItemClef: return 2;
    case kItemKeySig: return 1;
    case kItemTimeSig: return 2;
    // The top five bits count the notes, one byte each: 0x1C is 3 notes, so 5 + 3 = 8 bytes.
    case kItemChord: return 5 + (item[0] >> 3);
    case kItemRest: return 2;
    case kItemGroup: return 5;
    default:
      if (version < 3) return 2 + item[1];
      // The payload size is little-endian: bytes 07 2C 01 mean 300 payload bytes, 303 in all.
      return 3 + (item[1] | (item[2] << 8));
  }
}

int getnumbytes(const uint8_t* item) { return ItemLengthV(item, CurrentScoreVersion.load()); }

int ItemLengthAt(const uint8_t* stream, int32_t length, int32_t offset, int version) {
  if (!stream || offset < 0 || offset >= length) return 0;
  int32_t avail = length - offset;
  const uint8_t* item = stream + offset;
  // The misc length field must itself lie inside the stream.
  if ((item[0] & 7) == kItemMisc && avail < MiscHeaderSize(version)) return 0;
  // The other kinds are measured from byte 0 alone, which the offset check has already covered.
  int n = ItemLengthV(item, version);
  return n <= avail ? n : 0;
}

PageWalk WalkPage(const uint8_t* stream, int32_t length, int32_t pageStart, int version) {
  PageWalk w;
  int32_t off = pageStart < 0 ? 0 : pageStart;
  int32_t sysStart = off;
  for (;;) {
    if (off >= length) {
      w.how = WalkEnd::kStreamEnd;
      w.end = length;
      break;
    }
    uint8_t b = stream[off];
    if (b == kEndOfPage || b == kEndOfScore) {
      w.how = b == kEndOfPage ? WalkEnd::kEndOfPage : WalkEnd::kEndOfScore;
      w.end = off;
      break;
    }
    int n = ItemLengthAt(stream, length, off, version);
    if (n == 0) {
      w.how = WalkEnd::kBadItem;
      w.end = off;
      break;
    }
    if (b == kEndOfLine) {
      // Pushed even when empty, so that an index into systems stays the system number for an
      // absent stave.
      w.systems.push_back({sysStart, off});
      sysStart = off + 1;
    }
    off += n;
  }
  if (w.end > sysStart) w.systems.push_back({sysStart, w.end});
  return w;
}

// Example: 88 00 88 90 gives the starts 0 and 1; the second 0x88 closes the score and adds no row.
int FindPageStarts(const uint8_t* stream, int32_t length, int version, int32_t* starts,
                   int maxPages) {
  if (maxPages <= 0) return 0;
  starts[0] = 0;
  int rows = 1;
  int32_t off = 0;
  while (off < length) {
    uint8_t b = stream[off];
    if (b == kEndOfScore) break;
    int n = ItemLengthAt(stream, length, off, version);
    if (n == 0) break;
    off += n;
    if (b == kEndOfPage && !(off < length && stream[off] == kEndOfScore)) {
      // A further page marker than the table holds is ignored.
      if (rows < maxPages) starts[rows] = off;
      if (rows < maxPages) ++rows;
    }
  }
  return rows;
}

// Goes item by item because a plain byte search could stop on a 0x90 that is data inside a chord
// or misc block.
int32_t FindEndOfScore(const uint8_t* stream, int32_t length, int version) {
  int32_t off = 0;
  while (off < length) {
    if (stream[off] == kEndOfScore) return off;
    int n = ItemLengthAt(stream, length, off, version);
    if (n == 0) return -1;
    off += n;
  }
  return -1;
}

// Items after the last 0x80 form a range in WalkPage but are not counted here, so the result can
// be one less than systems.size().
int CountSystems(const uint8_t* stream, int32_t length, int32_t pageStart, int version) {
  PageWalk w = WalkPage(stream, length, pageStart, version);
  int n = 0;
  int32_t off = pageStart < 0 ? 0 : pageStart;
  while (off < w.end) {
    if (stream[off] == kEndOfLine) ++n;
    int len = ItemLengthAt(stream, length, off, version);
    if (len == 0) break;
    off += len;
  }
  return n;
}

bool InsertChordNote(uint8_t* chord, uint8_t* streamEnd, const uint8_t* limit, uint8_t noteByte) {
  if (!chord || (chord[0] & 7) != kItemChord) return false;
  int n = chord[0] >> 3;
  if (n >= kMaxChordNotes) return false;
  uint8_t* notes = chord + 5;
  uint8_t* after = notes + n;
  if (after > streamEnd || streamEnd + 1 > limit) return false;
  int at = 0;
  while (at < n && notes[at] <= noteByte) ++at;
  // Shifts the higher notes and all later items together. Adding 20 to 10 20 30 gives at = 2 and
  // 10 20 20 30. The caller must raise its own stream length by one.
  std::memmove(notes + at + 1, notes + at, static_cast<size_t>(streamEnd - (notes + at)));
  notes[at] = noteByte;
  chord[0] = static_cast<uint8_t>(((n + 1) << 3) | kItemChord);
  return true;
}

// Each dot adds half of the part before it: code 7 with two dots is 128 + 64 + 32 = 224. A chord's
// four-bit code can exceed 8 and then counts as 0.
int DurationOf(int code, int dots) {
  if (code < 0 || code > 8) return 0;
  int d = 1 << code;
  int total = d;
  for (int i = 0; i < dots; ++i) {
    d /= 2;
    total += d;
  }
  return total;
}

int GroupLengthFrom(const uint8_t* stream, int32_t length, int32_t offset, int voice, int count,
                    int version) {
  int total = 0;
  int32_t off = offset;
  while (count > 0 && off < length) {
    const uint8_t* it = stream + off;
    if (IsStructureMarker(it[0])) break;
    int n = ItemLengthAt(stream, length, off, version);
    if (n == 0) break;
    int kind = it[0] & 7;
    if (kind == kItemChord && ((it[4] >> 3) & 3) == voice) {
      if (!(it[1] & 1)) total += DurationOf((it[1] >> 2) & 15, it[1] >> 6);
      --count;
    } else if (kind == kItemRest) {
      bool multi = (it[0] & 8) != 0;
      int v = it[1] >> 6;
      if (v == voice) {
        if (multi) {
          // The bar count is split, low four bits in byte 0 and high six in byte 1: 0x2D 0x01 is 2
          // + 16 = 18 bars, or 2304.
          total += 128 * (((it[0] >> 4) & 15) | ((it[1] & 63) << 4));
        } else if (!(it[0] & 0x80)) {
          total += DurationOf((it[0] >> 4) & 7, it[1] & 3);
        }
        --count;
      }
    }
    off += n;
  }
  return total > 0x3FFF ? 0x3FFF : total;
}
