// NIFFIO: the NIFF layer of the I/O library, on top of RIFFIO.
//
// - NIFF's typed primitives (BYTE ... FONTIDX), tags (id byte, size byte,
//   data, a pad byte when the data is odd; data at most 255 bytes).
// - The storage: it keeps the open lists, the pending chunk and the pending
//   tag, so that a writer emits a file as a flat series of start and end
//   calls. Every start/end call works on the current storage.
// - The chunk length table (CLT), the string table and RIFF INFO chunks.
//
// A NIFF file is "RIFX" throughout: every SHORT, LONG and RATIONAL is
// big-endian. Functions answer true on success and report failures through
// the RIFFIO error hook.
#ifndef TALLOWMERE_EXPORT_NIFFIO_NIFFIO_H
#define TALLOWMERE_EXPORT_NIFFIO_NIFFIO_H

#include <cstdint>
#include <cstdio>

#include "export/niffio/NiffRational.h"
#include "export/niffio/RIFFIO.h"

typedef uint8_t BYTE;
typedef char CHAR;
typedef int8_t SIGNEDBYTE;
typedef int16_t SHORT;
typedef int32_t LONG;
typedef LONG STROFFSET;  // byte offset into the 'stbl' chunk's data
typedef SHORT FONTIDX;   // index of a font description

constexpr RATIONAL NIFFIOMakeRATIONAL(SHORT numerator, SHORT denominator) {
  return RATIONAL{numerator, denominator};
}

typedef RIFFIOFCCTable NIFFIOCLT;  // chunk id -> fixed-part length, -1 = no tags

struct NIFFIOFile {
  RIFFIOFile rf;
  NIFFIOCLT* pclt;  // owned; null until one is adopted or read
};

struct NIFFIOTag {
  BYTE id;
  BYTE size;
  uint32_t dataOffset;  // just after the size byte
  bool dirty;
};

struct NIFFIOStorage {
  NIFFIOFile* pnf;
  bool ownsFile;
  bool isChunkPending;
  bool isTagPending;
  RIFFIOChunkStack* pstack;  // open lists, the form at the bottom
  RIFFIOChunk chunkPending;
  NIFFIOTag tagPending;
};

extern NIFFIOStorage* pstoreCurrent;

// One string of a string table; offset is filled when it is written.
struct NIFFIOStbl {
  STROFFSET offset;
  char* str;
};

// The strings of a file in order, as the exporter hands them over.
struct niffapiStringTable {
  NIFFIOStbl* entries;
  int count;
};

// --- File object ------------------------------------------------------------

NIFFIOFile* NIFFIOFileNew();
bool NIFFIOFileInit(NIFFIOFile* pnf, void* userData, RIFFIOReadProc read, RIFFIOWriteProc write,
                    RIFFIOSeekProc seek, RIFFIOTellProc tell);
void NIFFIOFileDelete(NIFFIOFile* pnf);  // also its CLT; never the stream
NIFFIOFile* NIFFIOFileNewSTDC(FILE* stream);
int NIFFIOFileGetFormType(const NIFFIOFile* pnf);
NIFFIOCLT* NIFFIOFileGetCLT(NIFFIOFile* pnf);

long NIFFIORead(NIFFIOFile* pnf, void* buffer, long count);
long NIFFIOWrite(NIFFIOFile* pnf, const void* buffer, long count);
bool NIFFIOSeek(NIFFIOFile* pnf, long offset, int whence);
long NIFFIOTell(NIFFIOFile* pnf);
bool NIFFIORead8(NIFFIOFile* pnf, uint8_t* value);
bool NIFFIORead16(NIFFIOFile* pnf, uint16_t* value);
bool NIFFIORead32(NIFFIOFile* pnf, uint32_t* value);
bool NIFFIOReadFOURCC(NIFFIOFile* pnf, FOURCC* value);
bool NIFFIOWrite8(NIFFIOFile* pnf, uint8_t value);
bool NIFFIOWrite16(NIFFIOFile* pnf, uint16_t value);
bool NIFFIOWrite32(NIFFIOFile* pnf, uint32_t value);
bool NIFFIOWriteFOURCC(NIFFIOFile* pnf, FOURCC value);

bool NIFFIOChunkCreate(NIFFIOFile* pnf, RIFFIOChunk* chunk);
bool NIFFIOChunkFinalize(NIFFIOFile* pnf, RIFFIOChunk* chunk);
bool NIFFIOChunkAscend(NIFFIOFile* pnf, RIFFIOChunk* chunk);
bool NIFFIOChunkDescend(NIFFIOFile* pnf, RIFFIOChunk* chunk);
bool NIFFIOChunkSeekData(NIFFIOFile* pnf, const RIFFIOChunk* chunk);
bool NIFFIOChunkDataEnd(NIFFIOFile* pnf, const RIFFIOChunk* chunk);
bool NIFFIOChunkEnd(NIFFIOFile* pnf, const RIFFIOChunk* chunk);

// --- Tags -------------------------------------------------------------------

bool NIFFIOTagCreate(NIFFIOFile* pnf, NIFFIOTag* tag);
// Refuses data over 255 bytes: the size byte cannot hold it.
bool NIFFIOTagFinalize(NIFFIOFile* pnf, NIFFIOTag* tag);
bool NIFFIOTagAscend(NIFFIOFile* pnf, NIFFIOTag* tag);
bool NIFFIOTagDescend(NIFFIOFile* pnf, NIFFIOTag* tag);

// --- Typed primitives -------------------------------------------------------

bool NIFFIOWriteBYTE(NIFFIOFile* pnf, BYTE value);
bool NIFFIOWriteCHAR(NIFFIOFile* pnf, CHAR value);
bool NIFFIOWriteSIGNEDBYTE(NIFFIOFile* pnf, SIGNEDBYTE value);
bool NIFFIOWriteSHORT(NIFFIOFile* pnf, SHORT value);
bool NIFFIOWriteLONG(NIFFIOFile* pnf, LONG value);
bool NIFFIOWriteRATIONAL(NIFFIOFile* pnf, RATIONAL value);
bool NIFFIOWriteSTROFFSET(NIFFIOFile* pnf, STROFFSET value);
bool NIFFIOWriteFONTIDX(NIFFIOFile* pnf, FONTIDX value);
bool NIFFIOReadBYTE(NIFFIOFile* pnf, BYTE* value);
bool NIFFIOReadCHAR(NIFFIOFile* pnf, CHAR* value);
bool NIFFIOReadSIGNEDBYTE(NIFFIOFile* pnf, SIGNEDBYTE* value);
bool NIFFIOReadSHORT(NIFFIOFile* pnf, SHORT* value);
bool NIFFIOReadLONG(NIFFIOFile* pnf, LONG* value);
bool NIFFIOReadRATIONAL(NIFFIOFile* pnf, RATIONAL* value);
bool NIFFIOReadSTROFFSET(NIFFIOFile* pnf, STROFFSET* value);
bool NIFFIOReadFONTIDX(NIFFIOFile* pnf, FONTIDX* value);

// --- Storage ----------------------------------------------------------------

NIFFIOStorage* NIFFIOStorageNew();
// A storage that owns a new file object on `stream`; it becomes current.
NIFFIOStorage* NIFFIOStorageNewSTDC(FILE* stream);
bool NIFFIOStorageInit(NIFFIOStorage* pstore, NIFFIOFile* pnf);
// Deletes the stack and an owned file object (never the stream). A storage
// that is current stops being current, so no call can reach freed memory.
void NIFFIOStorageDelete(NIFFIOStorage* pstore);
void NIFFIOStorageSetCurrent(NIFFIOStorage* pstore);
NIFFIOStorage* NIFFIOStorageGetCurrent();
NIFFIOFile* NIFFIOStorageGetFile();  // the current storage's file, or null

bool NIFFIOStorageIsTagPending();
bool NIFFIOStorageIsChunkPending();
bool NIFFIOStorageIsListPending();
NIFFIOTag* NIFFIOStoragePendingTag();
RIFFIOChunk* NIFFIOStoragePendingChunk();
RIFFIOChunk* NIFFIOStoragePendingList();  // the top of the stack

bool NIFFIOStorageTagStart(NIFFIOTag* tag);
bool NIFFIOStorageTagEnd();
bool NIFFIOStorageChunkStart(RIFFIOChunk* chunk);
bool NIFFIOStorageChunkEnd();
bool NIFFIOStorageListStart(RIFFIOChunk* list);
bool NIFFIOStorageListEnd();

// --- String table -------------------------------------------------------------

// Writes the strings into the pending 'stbl' chunk, setting each offset;
// answers how many were written (stops at the first failure).
int NIFFIOStoreStbl(NIFFIOStbl* entries, int count);
bool NIFFIOStblWrite(NIFFIOFile* pnf, const RIFFIOChunk* chunk, NIFFIOStbl* entry);

// --- Chunk length table -------------------------------------------------------

NIFFIOCLT* NIFFIOCLTNew();
void NIFFIOCLTDelete(NIFFIOCLT* pclt);
bool NIFFIOCLTMakeEntry(NIFFIOCLT* pclt, FOURCC chunkId, LONG fixedLength);
bool NIFFIOCLTMakeDefaultEntries(NIFFIOCLT* pclt);
bool NIFFIOCLTLookup(const NIFFIOCLT* pclt, FOURCC chunkId, LONG* fixedLength);
long NIFFIOCLTCount(const NIFFIOCLT* pclt);
// Orders the codes as C strings of their four characters.
int NIFFIOCompareFOURCC(FOURCC a, FOURCC b);

// Writes the table into the pending chunk of the current storage, sorted
// by code; the current file adopts it (in every case, also on failure).
bool NIFFIOStoreCLT(NIFFIOCLT* pclt);
// A 'clt ' chunk with the default table, left pending.
bool NIFFIOStoreDefaultCLT();
// Writes the entries at the position and adopts the table (in every case).
bool NIFFIOFileAdoptCLT(NIFFIOFile* pnf, NIFFIOCLT* pclt);
// Reads a descended 'clt ' chunk's entries into the file's table.
bool NIFFIOFileReadCLT(NIFFIOFile* pnf, const RIFFIOChunk* chunk);
// Seeks past a descended chunk's fixed part, to its first tag.
bool NIFFIOSeekChunkTags(NIFFIOFile* pnf, const RIFFIOChunk* chunk);

// --- RIFF INFO ------------------------------------------------------------------

bool NIFFIOStoreINFO(FOURCC id, const char* text);

#endif
