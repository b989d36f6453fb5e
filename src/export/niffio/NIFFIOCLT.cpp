// The chunk length table: for every chunk id, the length of its fixed part
// (where its tags begin), or -1 for a chunk that takes no tags. A reader
// uses it to skip fixed parts it does not know.
#include <cstdlib>
#include <cstring>

#include "export/niffio/NIFFIO.h"

namespace {

// A length of 0 and one of -1 differ: with 0 the tags begin at the first data byte, with -1
// NIFFIOSeekChunkTags refuses the chunk.
struct DefaultEntry {
  const char* id;
  LONG length;
};

// Every NIFF 6b chunk and the RIFF INFO ids; the list ends with -9999.
const DefaultEntry kDefaultCLT[] = {
    {"augd", 0},  {"clt ", -1}, {"epsg", -1}, {"glis", 0},  {"pghd", 0},  {"port", 0},
    {"pst1", -1}, {"pst3", -1}, {"slur", 0},  {"sthd", 0},  {"stem", 0},  {"stbl", -1},
    {"syhd", 0},  {"taga", 0},  {"tagi", 0},  {"tie ", 0},  {"tupl", 0},  {"acdl", 1},
    {"altg", 5},  {"arpg", 1},  {"artc", 2},  {"barl", 4},  {"beam", 2},  {"chrd", 4},
    {"clef", 3},  {"cstg", 2},  {"dflt", 14}, {"dynm", 1},  {"figb", 4},  {"fing", 1},
    {"fntd", 11}, {"font", 7},  {"gtgr", 6},  {"gttb", 2},  {"hrpn", 1},  {"harp", 4},
    {"keyn", 1},  {"keys", 1},  {"line", 1},  {"lyrc", 5},  {"meas", 9},  {"midi", -1},
    {"nnfo", 14}, {"note", 6},  {"octv", 7},  {"ornm", 2},  {"pren", 1},  {"part", 14},
    {"pdlo", 1},  {"pdlp", 1},  {"rhrs", 5},  {"rept", 3},  {"rest", 6},  {"stfg", 5},
    {"ssep", 1},  {"tmpn", 1},  {"tmpo", 10}, {"text", 4},  {"timn", 1},  {"time", 2},
    {"tmsl", 5},  {"tmlo", 2},
    {"IARL", -1}, {"IART", -1}, {"ICMS", -1}, {"ICMT", -1}, {"ICOP", -1}, {"ICRD", -1},
    {"ICRP", -1}, {"IDIM", -1}, {"IDPI", -1}, {"IENG", -1}, {"IGNR", -1}, {"IKEY", -1},
    {"ILGT", -1}, {"IMED", -1}, {"INAM", -1}, {"IPLT", -1}, {"IPRD", -1}, {"ISBJ", -1},
    {"ISFT", -1}, {"ISHP", -1}, {"ISRC", -1}, {"ISRF", -1},
    {"", -9999},
};

// Reads four characters whatever the string holds, so padding blanks count, as in "tie ".
FOURCC CodeOf(const char* id) { return RIFFIOMakeFOURCC(id[0], id[1], id[2], id[3]); }

int CompareEntries(const void* a, const void* b) {
  return NIFFIOCompareFOURCC(static_cast<const RIFFIOFCCTableEntry*>(a)->fcc,
                             static_cast<const RIFFIOFCCTableEntry*>(b)->fcc);
}

}  // namespace

NIFFIOCLT* NIFFIOCLTNew() { return RIFFIOFCCTableNew(); }
void NIFFIOCLTDelete(NIFFIOCLT* pclt) { RIFFIOFCCTableDelete(pclt); }

// Checks the code before it enters the table; NIFFIOFileReadCLT relies on this to turn a malformed
// id in a file into an error.
bool NIFFIOCLTMakeEntry(NIFFIOCLT* pclt, FOURCC chunkId, LONG fixedLength) {
  if (!RIFFIOFOURCCIsValid(chunkId)) {
    char name[5];
    RIFFIOError("NIFFIOCLTMakeEntry", "Entry has an invalid chunkName <%s>",
                RIFFIOFOURCCToString(chunkId, name));
    return false;
  }
  return RIFFIOFCCTableMakeEntry(pclt, chunkId, fixedLength);
}

// Stops at the first entry that fails and leaves the earlier ones in the table, so the caller has
// to delete it, as NIFFIOStoreDefaultCLT does.
bool NIFFIOCLTMakeDefaultEntries(NIFFIOCLT* pclt) {
  // The length, not the id, ends the loop, and it is tested before CodeOf reads the id.
  for (const DefaultEntry* e = kDefaultCLT; e->length != -9999; ++e) {
    if (!NIFFIOCLTMakeEntry(pclt, CodeOf(e->id), e->length)) return false;
  }
  return true;
}

// Answers false for a null table too, so a file without a CLT fails like one with an unknown id;
// *fixedLength is then left as it was.
bool NIFFIOCLTLookup(const NIFFIOCLT* pclt, FOURCC chunkId, LONG* fixedLength) {
  RIFFIOFCCValue value;
  if (!pclt || !RIFFIOFCCTableLookup(pclt, chunkId, &value)) return false;
  *fixedLength = static_cast<LONG>(value);
  return true;
}

long NIFFIOCLTCount(const NIFFIOCLT* pclt) { return RIFFIOFCCTableCount(pclt); }

// Comparing characters keeps the order independent of how a FOURCC is packed. Upper case comes
// first: 'I' is 73 and 'a' is 97, so "ISRF" sorts before "acdl". Each code has its own buffer
// because strcmp needs both strings at once.
int NIFFIOCompareFOURCC(FOURCC a, FOURCC b) {
  char sa[5], sb[5];
  return strcmp(RIFFIOFOURCCToString(a, sa), RIFFIOFOURCCToString(b, sb));
}

// Writes only the entries, so the 'clt ' chunk must already be started. An entry takes 8 bytes, a
// code and a LONG; the 84 default entries take 672.
bool NIFFIOFileAdoptCLT(NIFFIOFile* pnf, NIFFIOCLT* pclt) {
  bool ok = true;
  long count = NIFFIOCLTCount(pclt);
  RIFFIOFCCTableEntry* entries = RIFFIOFCCTableCreateArray(pclt);
  // A null array is a failure only when there are entries; an empty table writes nothing and still
  // succeeds.
  if (count > 0 && !entries) ok = false;
  if (entries) {
    qsort(entries, static_cast<size_t>(count), sizeof(RIFFIOFCCTableEntry), CompareEntries);
    for (long i = 0; i < count && ok; ++i) {
      LONG length = static_cast<LONG>(entries[i].value);
      if (!NIFFIOWriteFOURCC(pnf, entries[i].fcc) || !NIFFIOWriteLONG(pnf, length)) {
        char name[5];
        RIFFIOError("NIFFIOFileAdoptCLT", "Failed to write chunk length table entry %s, size %lu",
                    RIFFIOFOURCCToString(entries[i].fcc, name), static_cast<unsigned long>(length));
        ok = false;
      }
    }
    free(entries);
  }
  // The file may already hold this very table; deleting it then would leave pnf->pclt pointing at
  // freed memory.
  if (pnf->pclt != pclt) NIFFIOCLTDelete(pnf->pclt);
  pnf->pclt = pclt;
  return ok;
}

bool NIFFIOStoreCLT(NIFFIOCLT* pclt) {
  NIFFIOFile* pnf = NIFFIOStorageGetFile();
  if (!pnf) {
    RIFFIOError("NIFFIOStoreCLT", "No current storage");
    NIFFIOCLTDelete(pclt);
    return false;
  }
  // Even a failed adoption has given the table to the file, so it must not be deleted here as
  // well.
  if (!NIFFIOFileAdoptCLT(pnf, pclt)) {
    RIFFIOError("NIFFIOStoreCLT", "Failed to assign CLT to NIFFIOFile");
    return false;
  }
  return true;
}

// A failed chunk start or table store answers false: the table is then
// missing or cut short, and a caller must not take the file for sound.
bool NIFFIOStoreDefaultCLT() {
  static const char* kModule = "NIFFIOStoreDefaultCLT";
  NIFFIOCLT* pclt = NIFFIOCLTNew();
  if (!pclt) {
    RIFFIOError(kModule, "Failed to allocate a chunk length table");
    return false;
  }
  if (!NIFFIOCLTMakeDefaultEntries(pclt)) {
    RIFFIOError(kModule, "Failed to make default entries in CLT");
    NIFFIOCLTDelete(pclt);
    return false;
  }
  RIFFIOChunk chunk = {RIFFIOFCC("clt "), 0, 0, 0, false};
  if (!NIFFIOStorageChunkStart(&chunk)) {
    RIFFIOError(kModule, "Failed to start a CLT chunk");
    // Until NIFFIOStoreCLT is called the table belongs to this function; after that call no path
    // may delete it.
    NIFFIOCLTDelete(pclt);
    return false;
  }
  if (!NIFFIOStoreCLT(pclt)) {
    RIFFIOError(kModule, "NIFFIOStoreCLT failed");
    return false;
  }
  return true;
}

// Builds the new table apart and attaches it only after the last entry and the ascend succeed. The
// old table goes first, so after a failure the file has none and NIFFIOSeekChunkTags refuses every
// chunk.
bool NIFFIOFileReadCLT(NIFFIOFile* pnf, const RIFFIOChunk* chunk) {
  static const char* kModule = "NIFFIOFileReadCLT";
  NIFFIOCLTDelete(pnf->pclt);
  pnf->pclt = nullptr;
  if (!NIFFIOChunkSeekData(pnf, chunk)) {
    RIFFIOError(kModule, "Failed to seek to first chunk length table entry");
    return false;
  }
  NIFFIOCLT* pclt = NIFFIOCLTNew();
  if (!pclt) return false;
  // File offset just past the data. With data at 20 and size 20, end is 40: two entries bring the
  // position to 36, and the 4 bytes left are too few for a third.
  const long end = static_cast<long>(chunk->dataOffset) + chunk->size;
  bool ok = true;
  while (ok && !NIFFIOChunkDataEnd(pnf, chunk)) {
    FOURCC id;
    LONG length;
    // An entry that would run past the chunk's data is as bad as a short read.
    if (end - NIFFIOTell(pnf) < 8 || !NIFFIOReadFOURCC(pnf, &id) || !NIFFIOReadLONG(pnf, &length)) {
      RIFFIOError(kModule, "Failed to read chunk length table entry");
      ok = false;
    } else if (!NIFFIOCLTMakeEntry(pclt, id, length)) {
      RIFFIOError(kModule, "Failed to record chunk length table entry");
      ok = false;
    }
  }
  RIFFIOChunk copy = *chunk;
  if (ok && !NIFFIOChunkAscend(pnf, &copy)) ok = false;
  if (!ok) {
    NIFFIOCLTDelete(pclt);
    return false;
  }
  pnf->pclt = pclt;
  return true;
}

// For a 'note' chunk with data at 100 and the default length 6, the position becomes 106. A chunk
// of exactly 6 bytes passes too; the position is then its data end, with no tags to read.
bool NIFFIOSeekChunkTags(NIFFIOFile* pnf, const RIFFIOChunk* chunk) {
  static const char* kModule = "NIFFIOSeekChunkTags";
  char name[5];
  LONG length;
  if (!NIFFIOCLTLookup(pnf->pclt, chunk->id, &length)) {
    RIFFIOError(kModule, "CLT lookup failed, id <%s>", RIFFIOFOURCCToString(chunk->id, name));
    return false;
  }
  // Must come before the unsigned comparison below, where -1 would become 4294967295 and be
  // reported as a chunk that is too short.
  if (length < 0) {
    RIFFIOError(kModule, "Chunk tags not permitted, id <%s>", RIFFIOFOURCCToString(chunk->id, name));
    return false;
  }
  // A fixed part longer than the chunk would place its tags outside it.
  if (static_cast<uint32_t>(length) > chunk->size) {
    RIFFIOError(kModule, "Chunk shorter than its fixed part, id <%s>", RIFFIOFOURCCToString(chunk->id, name));
    return false;
  }
  if (!NIFFIOSeek(pnf, static_cast<long>(chunk->dataOffset) + length, SEEK_SET)) {
    RIFFIOError(kModule, "Seek failed, id <%s>", RIFFIOFOURCCToString(chunk->id, name));
    return false;
  }
  return true;
}
