// The NIFF file object, NIFF's typed primitives and tags.
#include <cstdlib>

#include "export/niffio/NIFFIO.h"

// Wraps a RIFF file object and a CLT pointer, and forwards reads, writes, seeks and chunk calls to
// the RIFF layer. The typed primitives reduce NIFF values to unsigned 8, 16 or 32 bit transfers,
// so byte order is left to that layer. To write a tag, create it, write its data, then finalize
// it, which measures the data by file position. To read one, descend, read the data, then ascend.
// Apart from init and delete, the functions taking a file use it without a null check.
NIFFIOFile* NIFFIOFileNew() {
  // Zeroed memory leaves pclt null, so an object deleted before NIFFIOFileInit has run does not
  // pass a stray pointer to NIFFIOCLTDelete.
  NIFFIOFile* pnf = static_cast<NIFFIOFile*>(calloc(1, sizeof(NIFFIOFile)));
  // The failure is reported but null is still returned, so callers must test the result.
  if (!pnf) RIFFIOError("NIFFIOFileNew", "Failed to allocate memory");
  return pnf;
}

bool NIFFIOFileInit(NIFFIOFile* pnf, void* userData, RIFFIOReadProc read, RIFFIOWriteProc write,
                    RIFFIOSeekProc seek, RIFFIOTellProc tell) {
  if (!pnf) {
    RIFFIOError("NIFFIOFileInit", "No file object");
    return false;
  }
  // Meant for a fresh object: a table already held here would be dropped, not deleted.
  pnf->pclt = nullptr;
  return RIFFIOFileInit(&pnf->rf, userData, read, write, seek, tell);
}

// Frees the table and the object only. The user data, such as a stdio stream, is not closed here
// and stays with the caller.
void NIFFIOFileDelete(NIFFIOFile* pnf) {
  if (!pnf) return;
  NIFFIOCLTDelete(pnf->pclt);
  free(pnf);
}

NIFFIOFile* NIFFIOFileNewSTDC(FILE* stream) {
  NIFFIOFile* pnf = NIFFIOFileNew();
  if (!pnf) {
    RIFFIOError("NIFFIOFileNewSTDC", "Failed to allocate a new NIFFIOFile");
    return nullptr;
  }
  // The stream becomes the user data handed to the four callbacks. A null stream is refused before
  // init, and the half-built object is then deleted.
  if (!stream || !NIFFIOFileInit(pnf, stream, STDCRIFFRead, STDCRIFFWrite, STDCRIFFSeek, STDCRIFFTell)) {
    RIFFIOError("NIFFIOFileNewSTDC", "Can't initialize NIFFIOFile");
    NIFFIOFileDelete(pnf);
    return nullptr;
  }
  return pnf;
}

int NIFFIOFileGetFormType(const NIFFIOFile* pnf) { return RIFFIOFileGetFormType(&pnf->rf); }
// The table still belongs to the file: the pointer is invalid once NIFFIOFileDelete has run.
NIFFIOCLT* NIFFIOFileGetCLT(NIFFIOFile* pnf) { return pnf->pclt; }

// Read and write return a byte count, not a success flag. Callers compare it with the count they
// asked for, as NIFFIOStblWrite does.
long NIFFIORead(NIFFIOFile* pnf, void* buffer, long count) { return RIFFIORead(&pnf->rf, buffer, count); }
long NIFFIOWrite(NIFFIOFile* pnf, const void* buffer, long count) {
  return RIFFIOWrite(&pnf->rf, buffer, count);
}
bool NIFFIOSeek(NIFFIOFile* pnf, long offset, int whence) { return RIFFIOSeek(&pnf->rf, offset, whence); }
long NIFFIOTell(NIFFIOFile* pnf) { return RIFFIOTell(&pnf->rf); }
bool NIFFIORead8(NIFFIOFile* pnf, uint8_t* value) { return RIFFIORead8(&pnf->rf, value); }
bool NIFFIORead16(NIFFIOFile* pnf, uint16_t* value) { return RIFFIORead16(&pnf->rf, value); }
bool NIFFIORead32(NIFFIOFile* pnf, uint32_t* value) { return RIFFIORead32(&pnf->rf, value); }
bool NIFFIOReadFOURCC(NIFFIOFile* pnf, FOURCC* value) { return RIFFIOReadFOURCC(&pnf->rf, value); }
bool NIFFIOWrite8(NIFFIOFile* pnf, uint8_t value) { return RIFFIOWrite8(&pnf->rf, value); }
bool NIFFIOWrite16(NIFFIOFile* pnf, uint16_t value) { return RIFFIOWrite16(&pnf->rf, value); }
bool NIFFIOWrite32(NIFFIOFile* pnf, uint32_t value) { return RIFFIOWrite32(&pnf->rf, value); }
bool NIFFIOWriteFOURCC(NIFFIOFile* pnf, FOURCC value) { return RIFFIOWriteFOURCC(&pnf->rf, value); }

bool NIFFIOChunkCreate(NIFFIOFile* pnf, RIFFIOChunk* chunk) { return RIFFIOChunkCreate(&pnf->rf, chunk); }
bool NIFFIOChunkFinalize(NIFFIOFile* pnf, RIFFIOChunk* chunk) {
  return RIFFIOChunkFinalize(&pnf->rf, chunk);
}
bool NIFFIOChunkAscend(NIFFIOFile* pnf, RIFFIOChunk* chunk) { return RIFFIOChunkAscend(&pnf->rf, chunk); }
bool NIFFIOChunkDescend(NIFFIOFile* pnf, RIFFIOChunk* chunk) {
  return RIFFIOChunkDescend(&pnf->rf, chunk);
}
bool NIFFIOChunkSeekData(NIFFIOFile* pnf, const RIFFIOChunk* chunk) {
  return RIFFIOChunkSeekData(&pnf->rf, chunk);
}
bool NIFFIOChunkDataEnd(NIFFIOFile* pnf, const RIFFIOChunk* chunk) {
  return RIFFIOChunkDataEnd(&pnf->rf, chunk);
}
bool NIFFIOChunkEnd(NIFFIOFile* pnf, const RIFFIOChunk* chunk) { return RIFFIOChunkEnd(&pnf->rf, chunk); }

// --- Typed primitives -----------------------------------------------------------

bool NIFFIOWriteBYTE(NIFFIOFile* pnf, BYTE value) { return NIFFIOWrite8(pnf, value); }
bool NIFFIOWriteCHAR(NIFFIOFile* pnf, CHAR value) { return NIFFIOWrite8(pnf, static_cast<uint8_t>(value)); }
// The cast keeps the bit pattern: -2 is written as 254, and NIFFIOReadSIGNEDBYTE casts 254 back to
// -2.
bool NIFFIOWriteSIGNEDBYTE(NIFFIOFile* pnf, SIGNEDBYTE value) {
  return NIFFIOWrite8(pnf, static_cast<uint8_t>(value));
}
bool NIFFIOWriteSHORT(NIFFIOFile* pnf, SHORT value) { return NIFFIOWrite16(pnf, static_cast<uint16_t>(value)); }
bool NIFFIOWriteLONG(NIFFIOFile* pnf, LONG value) { return NIFFIOWrite32(pnf, static_cast<uint32_t>(value)); }
// Four bytes, numerator first. If the numerator fails, the denominator is not attempted.
bool NIFFIOWriteRATIONAL(NIFFIOFile* pnf, RATIONAL value) {
  return NIFFIOWriteSHORT(pnf, value.numerator) && NIFFIOWriteSHORT(pnf, value.denominator);
}
bool NIFFIOWriteSTROFFSET(NIFFIOFile* pnf, STROFFSET value) { return NIFFIOWriteLONG(pnf, value); }
bool NIFFIOWriteFONTIDX(NIFFIOFile* pnf, FONTIDX value) { return NIFFIOWriteSHORT(pnf, value); }

bool NIFFIOReadBYTE(NIFFIOFile* pnf, BYTE* value) { return NIFFIORead8(pnf, value); }
bool NIFFIOReadCHAR(NIFFIOFile* pnf, CHAR* value) {
  // Reading into a local first leaves the caller's value untouched when the read fails.
  uint8_t b;
  if (!NIFFIORead8(pnf, &b)) return false;
  *value = static_cast<CHAR>(b);
  return true;
}
bool NIFFIOReadSIGNEDBYTE(NIFFIOFile* pnf, SIGNEDBYTE* value) {
  uint8_t b;
  if (!NIFFIORead8(pnf, &b)) return false;
  *value = static_cast<SIGNEDBYTE>(b);
  return true;
}
bool NIFFIOReadSHORT(NIFFIOFile* pnf, SHORT* value) {
  uint16_t v;
  if (!NIFFIORead16(pnf, &v)) return false;
  *value = static_cast<SHORT>(v);
  return true;
}
bool NIFFIOReadLONG(NIFFIOFile* pnf, LONG* value) {
  uint32_t v;
  if (!NIFFIORead32(pnf, &v)) return false;
  *value = static_cast<LONG>(v);
  return true;
}
// Not all or nothing: if the second read fails, the numerator has already been replaced.
bool NIFFIOReadRATIONAL(NIFFIOFile* pnf, RATIONAL* value) {
  return NIFFIOReadSHORT(pnf, &value->numerator) && NIFFIOReadSHORT(pnf, &value->denominator);
}
bool NIFFIOReadSTROFFSET(NIFFIOFile* pnf, STROFFSET* value) { return NIFFIOReadLONG(pnf, value); }
bool NIFFIOReadFONTIDX(NIFFIOFile* pnf, FONTIDX* value) { return NIFFIOReadSHORT(pnf, value); }

// --- Tags -----------------------------------------------------------------------

bool NIFFIOTagCreate(NIFFIOFile* pnf, NIFFIOTag* tag) {
  // The id byte comes first and the size byte directly before the data. NIFFIOTagFinalize relies
  // on that order when it goes back to patch the size.
  if (!NIFFIOWrite8(pnf, tag->id)) {
    RIFFIOError("NIFFIOTagCreate", "Failed to write tag id %u", tag->id);
    return false;
  }
  if (!NIFFIOWrite8(pnf, tag->size)) {
    RIFFIOError("NIFFIOTagCreate", "Failed to write tag size %u", tag->size);
    return false;
  }
  // Both header bytes are written by now, so this is where the data starts: a tag begun at 100
  // gets dataOffset 102.
  long pos = NIFFIOTell(pnf);
  // Rejects a failed tell and any position that the 32-bit dataOffset would cut short.
  if (pos < 0 || static_cast<unsigned long>(pos) > UINT32_MAX) {
    RIFFIOError("NIFFIOTagCreate", "Failed to find the tag's position");
    return false;
  }
  tag->dataOffset = static_cast<uint32_t>(pos);
  tag->dirty = true;
  return true;
}

// Call it with the file positioned just after the tag's last data byte, because the length is
// taken from that position and not from tag->size.
bool NIFFIOTagFinalize(NIFFIOFile* pnf, NIFFIOTag* tag) {
  static const char* kModule = "NIFFIOTagFinalize";
  long pos = NIFFIOTell(pnf);
  if (pos < 0 || static_cast<unsigned long>(pos) < tag->dataOffset) {
    RIFFIOError(kModule, "Failed to find the end of the tag");
    return false;
  }
  // With dataOffset 102 and the position at 105, n is 3.
  unsigned long n = static_cast<unsigned long>(pos) - tag->dataOffset;
  // The size is one byte: longer data cannot be described, and taking it
  // modulo 256 would silently misplace every later tag.
  if (n > 255) {
    RIFFIOError(kModule, "Tag %u has %lu bytes of data, more than 255", tag->id, n);
    return false;
  }
  // Odd data gets one zero byte so that data plus padding is even. The pad is not counted in the
  // size: 3 bytes of data take 4 in the file, but the size says 3.
  if ((n & 1) && !NIFFIOWrite8(pnf, 0)) {
    RIFFIOError(kModule, "Failed to write pad byte at end of tag");
    return false;
  }
  // The size written by NIFFIOTagCreate may have been only an estimate. It is patched just when
  // the real length differs.
  if (n != tag->size) {
    // The size byte sits right before the data: 101 when dataOffset is 102.
    if (!NIFFIOSeek(pnf, static_cast<long>(tag->dataOffset) - 1, SEEK_SET)) {
      RIFFIOError(kModule, "Failed to seek to tag size");
      return false;
    }
    if (!NIFFIOWrite8(pnf, static_cast<uint8_t>(n))) {
      RIFFIOError(kModule, "Failed to write tag size");
      return false;
    }
    // Must be updated before the ascend below, which works out the end of the tag from this field.
    tag->size = static_cast<BYTE>(n);
  }
  tag->dirty = false;
  // Patching left the position just after the size byte. This returns to the end of the padded
  // tag, so the next write does not overwrite the data.
  if (!NIFFIOTagAscend(pnf, tag)) {
    RIFFIOError(kModule, "Failed to ascend past newly created tag");
    return false;
  }
  return true;
}

bool NIFFIOTagAscend(NIFFIOFile* pnf, NIFFIOTag* tag) {
  // The last term adds the pad byte for an odd size: 102 + 3 + 1 = 106, while size 4 also gives
  // 106. The start position does not matter, so a reader may skip data it has not read.
  long end = static_cast<long>(tag->dataOffset) + tag->size + (tag->size & 1);
  if (!NIFFIOSeek(pnf, end, SEEK_SET)) {
    RIFFIOError("NIFFIOTagAscend", "Failed to seek past of tag");
    return false;
  }
  return true;
}

// Expects the position at the tag's id byte and leaves it at the first data byte. The size read
// here excludes padding, so use NIFFIOTagAscend to reach the next tag.
bool NIFFIOTagDescend(NIFFIOFile* pnf, NIFFIOTag* tag) {
  if (!NIFFIOReadBYTE(pnf, &tag->id)) {
    RIFFIOError("NIFFIOTagDescend", "Failed to read the tag's id");
    return false;
  }
  if (!NIFFIOReadBYTE(pnf, &tag->size)) {
    RIFFIOError("NIFFIOTagDescend", "Failed to read the tag's size");
    return false;
  }
  long pos = NIFFIOTell(pnf);
  if (pos < 0 || static_cast<unsigned long>(pos) > UINT32_MAX) {
    RIFFIOError("NIFFIOTagDescend", "Failed to find the tag's position");
    return false;
  }
  tag->dataOffset = static_cast<uint32_t>(pos);
  // A tag that was read has no size waiting to be patched.
  tag->dirty = false;
  return true;
}
