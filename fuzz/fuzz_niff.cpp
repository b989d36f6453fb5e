// NIFF files, walked chunk by chunk and tag by tag as a NIFF reader walks
// them, with the chunk length table the file carries.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "FuzzSupport.h"
#include "export/niffio/NIFFIO.h"

namespace {

// The input held in memory as a file. pos may lie past size after a seek, but is never negative.
struct Stream {
  const uint8_t* data;
  long size;
  long pos;
};

long Read(void* self, void* buffer, long count) {
  Stream* s = static_cast<Stream*>(self);
  // Clamps to what remains: with size 10 and pos 8, a request for 4 gives 2; with pos 12 it gives
  // 0, not a negative count.
  const long n = std::max(0L, std::min(count, s->size - s->pos));
  if (n > 0) std::memcpy(buffer, s->data + s->pos, static_cast<size_t>(n));
  s->pos += n;
  return n;
}
long Write(void*, const void*, long) { return 0; }
bool Seek(void* self, long offset, int whence) {
  Stream* s = static_cast<Stream*>(self);
  // whence 0 counts from the start, 1 from the current position, anything else from the end.
  const long base = whence == 0 ? 0 : whence == 1 ? s->pos : s->size;
  if (base + offset < 0) return false;
  s->pos = base + offset;
  return true;
}
long Tell(void* self) { return static_cast<Stream*>(self)->pos; }

// Every child of a list; `budget` bounds the walk of a file that loops.
void WalkList(NIFFIOFile* pnf, const RIFFIOChunk& list, int depth, int* budget) {
  // The budget is shared by all nesting levels and by the tag loop below, so it limits the whole
  // walk, not one list.
  while (--*budget > 0 && !NIFFIOChunkDataEnd(pnf, &list)) {
    RIFFIOChunk child = {};
    if (!NIFFIOChunkDescend(pnf, &child)) return;
    if (RIFFIOChunkIsList(&child)) {
      // Lists nested deeper are not entered, which bounds the recursion; the ascend below still
      // leaves them.
      if (depth < 32) WalkList(pnf, child, depth + 1, budget);
    } else if (child.id == RIFFIOFCC("clt ")) {
      NIFFIOFileReadCLT(pnf, &child);
    } else {
      LONG fixed = -1;
      // Tags are walked only once a length table has been read and it gives this chunk id a length
      // that is not negative.
      if (NIFFIOFileGetCLT(pnf) && NIFFIOCLTLookup(NIFFIOFileGetCLT(pnf), child.id, &fixed) &&
          fixed >= 0 && NIFFIOSeekChunkTags(pnf, &child)) {
        while (--*budget > 0 && !NIFFIOChunkDataEnd(pnf, &child)) {
          NIFFIOTag tag = {};
          if (!NIFFIOTagDescend(pnf, &tag)) break;
          uint8_t bytes[256];
          NIFFIORead(pnf, bytes, tag.size);
          if (!NIFFIOTagAscend(pnf, &tag)) break;
        }
      }
    }
    // Reached after a broken-off tag walk too, so the next descend starts from the parent's level.
    if (!NIFFIOChunkAscend(pnf, &child)) return;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  Stream stream{data, static_cast<long>(size), 0};
  NIFFIOFile* pnf = NIFFIOFileNew();
  if (!pnf) return 0;
  if (NIFFIOFileInit(pnf, &stream, Read, Write, Seek, Tell)) {
    RIFFIOChunk form = {};
    int budget = 100000;
    if (NIFFIOChunkDescend(pnf, &form) && RIFFIOChunkIsList(&form)) WalkList(pnf, form, 0, &budget);
  }
  NIFFIOFileDelete(pnf);
  return 0;
}
