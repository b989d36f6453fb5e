// RIFF chunk headers (create, finalise, ascend, descend) and the stack of
// open lists.
//
// A chunk is written in three steps: create writes the header with a
// placeholder size, the caller writes the data, finalise pads the data to an
// even length and patches the size by seeking back. The pad byte is never
// counted in the size.
#include <cstdlib>

#include "export/niffio/RIFFIO.h"

// Turns nested writes and reads into correct chunk sizes and positions. Writing runs from
// RIFFIOChunkCreate, through the caller's data or inner chunks, to RIFFIOChunkFinalize, which
// measures from dataOffset to the current position, so inner chunks must be finalised before the
// list around them. Reading runs from RIFFIOChunkDescend, through the data, to RIFFIOChunkAscend.
// Both directions record the form in the shared file object, which decides the byte order of later
// numbers.
static const FOURCC kRIFF = RIFFIOFCC("RIFF");
static const FOURCC kRIFX = RIFFIOFCC("RIFX");
static const FOURCC kLIST = RIFFIOFCC("LIST");

// Must run between the id and the size, since the size is already a number in the form's byte
// order. Other ids leave formType alone, so inner chunks keep the order of their form.
static void NoteFormType(RIFFIOFile* prf, FOURCC id) {
  if (id == kRIFF) prf->formType = RIFFIO_FORM_RIFF;
  if (id == kRIFX) prf->formType = RIFFIO_FORM_RIFX;
}

bool RIFFIOChunkIsList(const RIFFIOChunk* chunk) {
  return chunk->id == kRIFF || chunk->id == kRIFX || chunk->id == kLIST;
}

// The position as a chunk offset; RIFF offsets are 32-bit.
static bool Position(RIFFIOFile* prf, long* pos) {
  *pos = RIFFIOTell(prf);
  return *pos >= 0 && static_cast<unsigned long>(*pos) <= UINT32_MAX;
}

bool RIFFIOChunkCreate(RIFFIOFile* prf, RIFFIOChunk* chunk) {
  static const char* kModule = "RIFFIOChunkCreate";
  if (!RIFFIOWriteFOURCC(prf, chunk->id)) {
    RIFFIOError(kModule, "Failed to write chunk id");
    return false;
  }
  NoteFormType(prf, chunk->id);
  if (!RIFFIOWrite32(prf, chunk->size)) {
    RIFFIOError(kModule, "Failed to write chunk size");
    return false;
  }
  long pos;
  if (!Position(prf, &pos)) {
    RIFFIOError(kModule, "Failed to find the chunk's position");
    return false;
  }
  // The size field ends here, so finalise finds it at dataOffset - 4. A list's type is written
  // after this point and counts as data: a list with no chunks gets size 4.
  chunk->dataOffset = static_cast<uint32_t>(pos);
  if (RIFFIOChunkIsList(chunk) && !RIFFIOWriteFOURCC(prf, chunk->type)) {
    RIFFIOError(kModule, "Failed to write chunk type");
    return false;
  }
  chunk->dirty = true;
  return true;
}

// The position must stand at the end of the data. With dataOffset 20 and position 25, n is 5: a
// zero goes to offset 25, the size at offset 16 becomes 5, and the ascent ends at 26.
bool RIFFIOChunkFinalize(RIFFIOFile* prf, RIFFIOChunk* chunk) {
  static const char* kModule = "RIFFIOChunkFinalize";
  long pos;
  if (!Position(prf, &pos) || static_cast<unsigned long>(pos) < chunk->dataOffset) {
    RIFFIOError(kModule, "Failed to find the end of the chunk");
    return false;
  }
  uint32_t n = static_cast<uint32_t>(pos) - chunk->dataOffset;
  if ((n & 1) && !RIFFIOWrite8(prf, 0)) {
    RIFFIOError(kModule, "Failed to write pad byte at end of chunk");
    return false;
  }
  if (n != chunk->size) {
    if (!RIFFIOSeek(prf, static_cast<long>(chunk->dataOffset) - 4, SEEK_SET)) {
      RIFFIOError(kModule, "Failed seek to update chunk size");
      return false;
    }
    if (!RIFFIOWrite32(prf, n)) {
      RIFFIOError(kModule, "Failed to write updated chunk size");
      return false;
    }
    chunk->size = n;
  }
  chunk->dirty = false;
  // Patching left the position just after the size field; without this seek the next write would
  // overwrite the chunk's data.
  if (!RIFFIOChunkAscend(prf, chunk)) {
    RIFFIOError(kModule, "Failed to ascend past new chunk");
    return false;
  }
  return true;
}

bool RIFFIOChunkAscend(RIFFIOFile* prf, RIFFIOChunk* chunk) {
  long end = static_cast<long>(chunk->dataOffset) + chunk->size + (chunk->size & 1);
  if (!RIFFIOSeek(prf, end, SEEK_SET)) {
    RIFFIOError("RIFFIOChunkAscend", "Failed to seek past chunk");
    return false;
  }
  return true;
}

// The stream's length, leaving the position where it was; -1 when unknown.
static long StreamLength(RIFFIOFile* prf, long pos) {
  if (!RIFFIOSeek(prf, 0, SEEK_END)) return -1;
  long length = RIFFIOTell(prf);
  if (!RIFFIOSeek(prf, pos, SEEK_SET)) return -1;
  return length;
}

bool RIFFIOChunkDescend(RIFFIOFile* prf, RIFFIOChunk* chunk) {
  static const char* kModule = "RIFFIOChunkDescend";
  if (!RIFFIOReadFOURCC(prf, &chunk->id)) {
    RIFFIOError(kModule, "Failed to read chunk id");
    return false;
  }
  NoteFormType(prf, chunk->id);
  if (!RIFFIORead32(prf, &chunk->size)) {
    RIFFIOError(kModule, "Failed to read chunk size");
    return false;
  }
  long pos;
  if (!Position(prf, &pos)) {
    RIFFIOError(kModule, "Failed to find the chunk's position");
    return false;
  }
  chunk->dataOffset = static_cast<uint32_t>(pos);
  chunk->dirty = false;
  bool list = RIFFIOChunkIsList(chunk);
  // The size includes the type, so a smaller one could not hold it.
  if (list && chunk->size < 4) {
    RIFFIOError(kModule, "Found list data size less than four bytes");
    return false;
  }
  long length = StreamLength(prf, pos);
  if (length < 0) {
    RIFFIOError(kModule, "Failed to find the length of the file");
    return false;
  }
  // Only the data must fit; a missing pad byte after an odd last chunk is accepted. Position 12
  // and size 100 need a stream of at least 112 bytes.
  if (static_cast<unsigned long>(pos) + chunk->size > static_cast<unsigned long>(length)) {
    char name[5];
    RIFFIOError(kModule, "Chunk <%s> of %lu bytes runs past the end of the file",
                RIFFIOFOURCCToString(chunk->id, name), static_cast<unsigned long>(chunk->size));
    return false;
  }
  if (list && !RIFFIOReadFOURCC(prf, &chunk->type)) {
    RIFFIOError(kModule, "Failed to read chunk type");
    return false;
  }
  return true;
}

uint32_t RIFFIOChunkDataOffset(const RIFFIOChunk* chunk) {
  return RIFFIOChunkIsList(chunk) ? chunk->dataOffset + 4 : chunk->dataOffset;
}

bool RIFFIOChunkSeekData(RIFFIOFile* prf, const RIFFIOChunk* chunk) {
  if (!RIFFIOSeek(prf, static_cast<long>(RIFFIOChunkDataOffset(chunk)), SEEK_SET)) {
    RIFFIOError("RIFFIOChunkSeekData", "Failed to seek to chunk contents");
    return false;
  }
  return true;
}

bool RIFFIOChunkDataEnd(RIFFIOFile* prf, const RIFFIOChunk* chunk) {
  return RIFFIOTell(prf) == static_cast<long>(chunk->dataOffset) + chunk->size;
}

// With dataOffset 20 and size 5 this holds at 26, RIFFIOChunkDataEnd at 25; for even sizes the two
// agree.
bool RIFFIOChunkEnd(RIFFIOFile* prf, const RIFFIOChunk* chunk) {
  return RIFFIOTell(prf) == static_cast<long>(chunk->dataOffset) + chunk->size + (chunk->size & 1);
}

// --- Stack -------------------------------------------------------------------

static const int kStackStep = 10;

RIFFIOChunkStack* RIFFIOChunkStackNew() {
  RIFFIOChunkStack* stack = static_cast<RIFFIOChunkStack*>(calloc(1, sizeof(RIFFIOChunkStack)));
  if (stack) stack->entries = static_cast<RIFFIOChunk*>(calloc(kStackStep, sizeof(RIFFIOChunk)));
  if (!stack || !stack->entries) {
    free(stack);
    RIFFIOError("RIFFIOChunkStackNew", "Failed to allocate memory");
    return nullptr;
  }
  stack->capacity = kStackStep;
  stack->top = -1;
  return stack;
}

void RIFFIOChunkStackDelete(RIFFIOChunkStack* stack) {
  if (!stack) return;
  free(stack->entries);
  free(stack);
}

bool RIFFIOChunkStackIsEmpty(const RIFFIOChunkStack* stack) { return stack->top < 0; }

// Changes through this pointer update the stacked copy. A push that grows the array may move it,
// so the pointer must not be kept across pushes.
RIFFIOChunk* RIFFIOChunkStackTop(RIFFIOChunkStack* stack) {
  return stack->top < 0 ? nullptr : &stack->entries[stack->top];
}

bool RIFFIOChunkStackPop(RIFFIOChunkStack* stack) {
  if (stack->top < 0) return false;
  --stack->top;
  return true;
}

bool RIFFIOChunkStackPush(RIFFIOChunkStack* stack, const RIFFIOChunk* chunk) {
  if (stack->top + 1 >= stack->capacity) {
    int capacity = stack->capacity + kStackStep;
    void* grown = realloc(stack->entries, static_cast<size_t>(capacity) * sizeof(RIFFIOChunk));
    // A failed realloc leaves the old array valid, so the stack keeps its entries and capacity.
    if (!grown) {
      RIFFIOError("RIFFIOChunkStackPush", "Failed to allocate memory");
      return false;
    }
    stack->entries = static_cast<RIFFIOChunk*>(grown);
    stack->capacity = capacity;
  }
  stack->entries[++stack->top] = *chunk;
  return true;
}
