// The storage: a writer's flat series of start and end calls becomes a
// properly nested file. Chunks nest only in lists, tags belong to the
// pending chunk, and at most one chunk and one tag are pending; starting
// anything first finalises what it closes (tag, then chunk, then list).
#include <cstdlib>

#include "export/niffio/NIFFIO.h"

NIFFIOStorage* pstoreCurrent = nullptr;

NIFFIOStorage* NIFFIOStorageNew() {
  NIFFIOStorage* pstore = static_cast<NIFFIOStorage*>(calloc(1, sizeof(NIFFIOStorage)));
  if (pstore) pstore->pstack = RIFFIOChunkStackNew();
  if (!pstore || !pstore->pstack) {
    free(pstore);
    RIFFIOError("NIFFIOStorageNew", "Failed to allocate memory for NIFFIOStorage");
    return nullptr;
  }
  return pstore;
}

NIFFIOStorage* NIFFIOStorageNewSTDC(FILE* stream) {
  static const char* kModule = "NIFFIOStorageNewSTDC";
  NIFFIOStorage* pstore = NIFFIOStorageNew();
  if (!pstore) {
    RIFFIOError(kModule, "Failed to create an new NIFFIOStorage");
    return nullptr;
  }
  NIFFIOFile* pnf = NIFFIOFileNew();
  if (!pnf) {
    RIFFIOError(kModule, "Failed to allocate a new NIFFIOFile");
    NIFFIOStorageDelete(pstore);
    return nullptr;
  }
  if (!stream || !NIFFIOFileInit(pnf, stream, STDCRIFFRead, STDCRIFFWrite, STDCRIFFSeek, STDCRIFFTell)) {
    RIFFIOError(kModule, "Failed to initialize a new NIFFIOFile");
    NIFFIOFileDelete(pnf);
    NIFFIOStorageDelete(pstore);
    return nullptr;
  }
  NIFFIOStorageInit(pstore, pnf);
  pstore->ownsFile = true;
  NIFFIOStorageSetCurrent(pstore);
  return pstore;
}

bool NIFFIOStorageInit(NIFFIOStorage* pstore, NIFFIOFile* pnf) {
  if (!pstore) return false;
  pstore->pnf = pnf;
  return true;
}

void NIFFIOStorageDelete(NIFFIOStorage* pstore) {
  if (!pstore) return;
  RIFFIOChunkStackDelete(pstore->pstack);
  if (pstore->ownsFile) NIFFIOFileDelete(pstore->pnf);
  if (pstoreCurrent == pstore) pstoreCurrent = nullptr;
  free(pstore);
}

void NIFFIOStorageSetCurrent(NIFFIOStorage* pstore) { pstoreCurrent = pstore; }
NIFFIOStorage* NIFFIOStorageGetCurrent() { return pstoreCurrent; }
NIFFIOFile* NIFFIOStorageGetFile() { return pstoreCurrent ? pstoreCurrent->pnf : nullptr; }

bool NIFFIOStorageIsTagPending() { return pstoreCurrent && pstoreCurrent->isTagPending; }
bool NIFFIOStorageIsChunkPending() { return pstoreCurrent && pstoreCurrent->isChunkPending; }
bool NIFFIOStorageIsListPending() {
  return pstoreCurrent && !RIFFIOChunkStackIsEmpty(pstoreCurrent->pstack);
}
NIFFIOTag* NIFFIOStoragePendingTag() {
  return NIFFIOStorageIsTagPending() ? &pstoreCurrent->tagPending : nullptr;
}
RIFFIOChunk* NIFFIOStoragePendingChunk() {
  return NIFFIOStorageIsChunkPending() ? &pstoreCurrent->chunkPending : nullptr;
}
RIFFIOChunk* NIFFIOStoragePendingList() {
  return pstoreCurrent ? RIFFIOChunkStackTop(pstoreCurrent->pstack) : nullptr;
}

// Every call needs a current storage with a file; without one it fails
// with a report instead of touching a null pointer.
static bool HaveStorage(const char* module) {
  if (pstoreCurrent && pstoreCurrent->pnf) return true;
  RIFFIOError(module, "No current storage");
  return false;
}

// A failure to close what is pending is reported and returned, but the new
// tag, chunk or list is still started (and an ended list still popped), so
// the nesting keeps following the caller's calls: one refused tag does not
// shift every later list end onto the wrong list.

bool NIFFIOStorageTagEnd() {
  if (!HaveStorage("NIFFIOStorageTagEnd")) return false;
  if (!pstoreCurrent->isTagPending) return true;
  // Cleared whatever happens: a tag that failed once is not retried (and
  // reported again) by every later call.
  pstoreCurrent->isTagPending = false;
  if (!NIFFIOTagFinalize(pstoreCurrent->pnf, &pstoreCurrent->tagPending)) {
    RIFFIOError("NIFFIOStorageTagEnd", "Couldn't finalize pending tag");
    return false;
  }
  return true;
}

bool NIFFIOStorageTagStart(NIFFIOTag* tag) {
  static const char* kModule = "NIFFIOStorageTagStart";
  if (!HaveStorage(kModule)) return false;
  bool ok = NIFFIOStorageTagEnd();
  if (!ok) RIFFIOError(kModule, "Failed to finalize a pending tag");
  if (!NIFFIOTagCreate(pstoreCurrent->pnf, tag)) {
    RIFFIOError(kModule, "Failed to create tag");
    return false;
  }
  pstoreCurrent->tagPending = *tag;
  pstoreCurrent->isTagPending = true;
  return ok;
}

bool NIFFIOStorageChunkEnd() {
  static const char* kModule = "NIFFIOStorageChunkEnd";
  if (!HaveStorage(kModule)) return false;
  bool ok = NIFFIOStorageTagEnd();
  if (!ok) RIFFIOError(kModule, "Failed to finalize possible pending tag");
  if (pstoreCurrent->isChunkPending) {
    pstoreCurrent->isChunkPending = false;
    if (!NIFFIOChunkFinalize(pstoreCurrent->pnf, &pstoreCurrent->chunkPending)) {
      RIFFIOError(kModule, "Couldn't finalize pending chunk");
      ok = false;
    }
  }
  return ok;
}

bool NIFFIOStorageChunkStart(RIFFIOChunk* chunk) {
  static const char* kModule = "NIFFIOStorageChunkStart";
  if (!HaveStorage(kModule)) return false;
  bool ok = NIFFIOStorageChunkEnd();
  if (!ok) RIFFIOError(kModule, "Failed to finalize a pending chunk or tag");
  if (!NIFFIOChunkCreate(pstoreCurrent->pnf, chunk)) {
    RIFFIOError(kModule, "Failed to create chunk");
    return false;
  }
  pstoreCurrent->chunkPending = *chunk;
  pstoreCurrent->isChunkPending = true;
  return ok;
}

bool NIFFIOStorageListStart(RIFFIOChunk* list) {
  static const char* kModule = "NIFFIOStorageListStart";
  if (!HaveStorage(kModule)) return false;
  bool ok = NIFFIOStorageChunkEnd();
  if (!ok) RIFFIOError(kModule, "Failed to finalize a pending chunk or tag");
  // Remembered even when its header could not be written, so that the
  // caller's matching end pops this list and not its parent.
  bool created = NIFFIOChunkCreate(pstoreCurrent->pnf, list);
  if (!created) {
    RIFFIOError(kModule, "Failed to create list");
    ok = false;
  }
  if (!RIFFIOChunkStackPush(pstoreCurrent->pstack, list)) {
    RIFFIOError(kModule, "Failed to remember new list");
    return false;
  }
  if (!created) RIFFIOChunkStackTop(pstoreCurrent->pstack)->dirty = false;
  return ok;
}

bool NIFFIOStorageListEnd() {
  static const char* kModule = "NIFFIOStorageListEnd";
  if (!HaveStorage(kModule)) return false;
  bool ok = NIFFIOStorageChunkEnd();
  if (!ok) RIFFIOError(kModule, "Failed to finalize possible pending chunks or tags");
  RIFFIOChunk* top = RIFFIOChunkStackTop(pstoreCurrent->pstack);
  if (!top) return ok;
  // A list whose header was never written has nothing to patch.
  bool finalized = top->dirty && NIFFIOChunkFinalize(pstoreCurrent->pnf, top);
  RIFFIOChunkStackPop(pstoreCurrent->pstack);
  if (!finalized) {
    RIFFIOError(kModule, "Couldn't finalize pending list");
    return false;
  }
  return ok;
}
