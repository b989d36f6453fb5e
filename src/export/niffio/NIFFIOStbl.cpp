// The string table ('stbl' contents) and RIFF INFO chunks.
#include <cstring>

#include "export/niffio/NIFFIO.h"

// Writes zero-terminated strings, either as entries of the pending string table chunk or as a
// whole chunk holding one text. NIFFIOStoreStbl takes the chunk and file from the current storage
// and has NIFFIOStblWrite put each string at the current position and record its offset in the
// entry. "ab" at offset 0 takes 3 bytes, so the next string gets 3. NIFFIOStoreINFO starts and
// ends its own chunk.
bool NIFFIOStblWrite(NIFFIOFile* pnf, const RIFFIOChunk* chunk, NIFFIOStbl* entry) {
  long pos = NIFFIOTell(pnf);
  const char* text = entry->str ? entry->str : "";
  long n = static_cast<long>(strlen(text)) + 1;
  if (pos < static_cast<long>(chunk->dataOffset) || NIFFIOWrite(pnf, text, n) != n) {
    RIFFIOError("NIFFIOStblWrite", "Failed to write string");
    return false;
  }
  // Offsets count from the first byte of the chunk's data.
  entry->offset = static_cast<STROFFSET>(pos - static_cast<long>(chunk->dataOffset));
  return true;
}

int NIFFIOStoreStbl(NIFFIOStbl* entries, int count) {
  RIFFIOChunk* chunk = NIFFIOStoragePendingChunk();
  NIFFIOFile* pnf = NIFFIOStorageGetFile();
  if (!chunk || !pnf) {
    RIFFIOError("NIFFIOStblStore", "No pending string table chunk");
    return 0;
  }
  for (int i = 0; i < count; ++i) {
    if (!NIFFIOStblWrite(pnf, chunk, &entries[i])) {
      RIFFIOError("NIFFIOStblStore", "Failed to write string index %d", i);
      // The number of strings stored before the failure, so callers must compare the result with
      // count.
      return i;
    }
  }
  return count;
}

bool NIFFIOStoreINFO(FOURCC id, const char* text) {
  static const char* kModule = "NIFFIOStoreINFO";
  RIFFIOChunk chunk = {id, 0, 0, 0, false};
  if (!NIFFIOStorageChunkStart(&chunk)) {
    RIFFIOError(kModule, "Couldn't start chunk");
    return false;
  }
  const char* s = text ? text : "";
  // Counts the terminating zero, so a null text still stores one byte.
  long n = static_cast<long>(strlen(s)) + 1;
  long written = NIFFIOWrite(NIFFIOStorageGetFile(), s, n);
  if (written != n) {
    RIFFIOError(kModule, "Only wrote %d bytes out of %d", static_cast<int>(written), static_cast<int>(n));
    return false;
  }
  if (!NIFFIOStorageChunkEnd()) {
    RIFFIOError(kModule, "Couldn't finalize chunk");
    return false;
  }
  return true;
}
