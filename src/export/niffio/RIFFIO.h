// RIFFIO: the generic RIFF layer of the NIFF I/O library.
//
// A RIFFIOFile is a stream seen through four callbacks, so the library
// writes to whatever the caller gives it: a standard-library FILE* (the
// STDCRIFF callbacks below, used on a temporary file that the saver then
// renames into place) or a stream of the caller's own.
//
// Chunks are written with a placeholder size and patched by seeking back
// when they are finalised, so a written stream must be seekable. Numbers are
// little-endian in a "RIFF" form and big-endian otherwise (a "RIFX" form,
// and also before any form is known); FOURCCs always keep character order.
//
// Every function answers true on success; a failure is also reported
// through the error hook with the function's name and a message. Nothing
// throws and nothing is undone: what was written stays in the stream.
#ifndef TALLOWMERE_EXPORT_NIFFIO_RIFFIO_H
#define TALLOWMERE_EXPORT_NIFFIO_RIFFIO_H

#include <cstdarg>
#include <cstdint>
#include <cstdio>

// Four characters; the first character is the low byte.
typedef uint32_t FOURCC;

constexpr FOURCC RIFFIOMakeFOURCC(char a, char b, char c, char d) {
  return static_cast<FOURCC>(static_cast<unsigned char>(a)) |
         static_cast<FOURCC>(static_cast<unsigned char>(b)) << 8 |
         static_cast<FOURCC>(static_cast<unsigned char>(c)) << 16 |
         static_cast<FOURCC>(static_cast<unsigned char>(d)) << 24;
}
// The code of a four-character literal: RIFFIOFCC("clt ").
constexpr FOURCC RIFFIOFCC(const char (&s)[5]) { return RIFFIOMakeFOURCC(s[0], s[1], s[2], s[3]); }

// Stream callbacks. read answers the count read, 0 at end of file, -1 on a
// stream error; write the count written; seek (whence 0 start, 1 current,
// 2 end) true on success; tell the position, or -1 when it is not known.
typedef long (*RIFFIOReadProc)(void* userData, void* buffer, long count);
typedef long (*RIFFIOWriteProc)(void* userData, const void* buffer, long count);
typedef bool (*RIFFIOSeekProc)(void* userData, long offset, int whence);
typedef long (*RIFFIOTellProc)(void* userData);

enum RIFFIOFormType {
  RIFFIO_FORM_UNKNOWN = 0,
  RIFFIO_FORM_RIFF = 1,  // little-endian numbers
  RIFFIO_FORM_RIFX = 2,  // big-endian numbers
};

struct RIFFIOFile {
  void* userData;
  RIFFIOReadProc read;
  RIFFIOWriteProc write;
  RIFFIOSeekProc seek;
  RIFFIOTellProc tell;
  int formType;
};

struct RIFFIOChunk {
  FOURCC id;
  FOURCC type;        // lists only
  uint32_t size;      // data bytes: no header, no pad byte; a list's counts its type
  uint32_t dataOffset;  // just after the size field (a list's type lies here)
  bool dirty;         // created and not yet finalised
};

struct RIFFIOChunkStack {
  RIFFIOChunk* entries;
  int capacity;
  int top;  // -1 when empty
};

// FOURCC -> value; wide enough for a pointer, so FreeEntries can free it.
typedef intptr_t RIFFIOFCCValue;
struct RIFFIOFCCNode;
struct RIFFIOFCCTable;
struct RIFFIOFCCTableEntry {
  FOURCC fcc;
  RIFFIOFCCValue value;
};

// --- Error hook -----------------------------------------------------------

typedef void (*RIFFIOErrorHandler)(const char* module, const char* format, va_list args);
extern RIFFIOErrorHandler ehCurrent;
// Writes "RIFFIO:ERROR:<module>:<message>" and a newline to standard error.
void ehDefault(const char* module, const char* format, va_list args);
// Installs `handler` (null silences the library); answers the previous one.
RIFFIOErrorHandler RIFFIOInstallErrorHandler(RIFFIOErrorHandler handler);
void RIFFIOError(const char* module, const char* format, ...) __attribute__((format(printf, 2, 3)));

// --- File object and primitives -------------------------------------------

RIFFIOFile* RIFFIOFileNew();
bool RIFFIOFileInit(RIFFIOFile* prf, void* userData, RIFFIOReadProc read, RIFFIOWriteProc write,
                    RIFFIOSeekProc seek, RIFFIOTellProc tell);
void RIFFIOFileDelete(RIFFIOFile* prf);
int RIFFIOFileGetFormType(const RIFFIOFile* prf);

long RIFFIORead(RIFFIOFile* prf, void* buffer, long count);
long RIFFIOWrite(RIFFIOFile* prf, const void* buffer, long count);
bool RIFFIOSeek(RIFFIOFile* prf, long offset, int whence);
long RIFFIOTell(RIFFIOFile* prf);

// True only when every byte was transferred; 16 and 32 bits in the file's order.
bool RIFFIORead8(RIFFIOFile* prf, uint8_t* value);
bool RIFFIORead16(RIFFIOFile* prf, uint16_t* value);
bool RIFFIORead32(RIFFIOFile* prf, uint32_t* value);
bool RIFFIOReadFOURCC(RIFFIOFile* prf, FOURCC* value);
bool RIFFIOWrite8(RIFFIOFile* prf, uint8_t value);
bool RIFFIOWrite16(RIFFIOFile* prf, uint16_t value);
bool RIFFIOWrite32(RIFFIOFile* prf, uint32_t value);
bool RIFFIOWriteFOURCC(RIFFIOFile* prf, FOURCC value);

// --- Chunks ---------------------------------------------------------------

// Writes id, the chunk's size as a placeholder and, for a list, its type.
bool RIFFIOChunkCreate(RIFFIOFile* prf, RIFFIOChunk* chunk);
// Pads to even, patches the size when it changed, and ascends past the chunk.
bool RIFFIOChunkFinalize(RIFFIOFile* prf, RIFFIOChunk* chunk);
bool RIFFIOChunkAscend(RIFFIOFile* prf, RIFFIOChunk* chunk);
// Reads a chunk header. A chunk that would run past the end of the stream is
// refused, so a reader never trusts a size the stream cannot hold.
bool RIFFIOChunkDescend(RIFFIOFile* prf, RIFFIOChunk* chunk);
uint32_t RIFFIOChunkDataOffset(const RIFFIOChunk* chunk);  // past a list's type
bool RIFFIOChunkSeekData(RIFFIOFile* prf, const RIFFIOChunk* chunk);
bool RIFFIOChunkDataEnd(RIFFIOFile* prf, const RIFFIOChunk* chunk);
bool RIFFIOChunkEnd(RIFFIOFile* prf, const RIFFIOChunk* chunk);
bool RIFFIOChunkIsList(const RIFFIOChunk* chunk);

// --- Stack of open lists (copies) ------------------------------------------

RIFFIOChunkStack* RIFFIOChunkStackNew();
void RIFFIOChunkStackDelete(RIFFIOChunkStack* stack);
bool RIFFIOChunkStackIsEmpty(const RIFFIOChunkStack* stack);
RIFFIOChunk* RIFFIOChunkStackTop(RIFFIOChunkStack* stack);  // in place; null when empty
bool RIFFIOChunkStackPop(RIFFIOChunkStack* stack);          // drops the top entry
bool RIFFIOChunkStackPush(RIFFIOChunkStack* stack, const RIFFIOChunk* chunk);

// --- FOURCC hash table (251 buckets, chains in order of insertion) ---------

RIFFIOFCCTable* RIFFIOFCCTableNew();
void RIFFIOFCCTableDelete(RIFFIOFCCTable* table);
// Replaces the value of an existing key, else appends to the key's chain.
bool RIFFIOFCCTableMakeEntry(RIFFIOFCCTable* table, FOURCC fcc, RIFFIOFCCValue value);
bool RIFFIOFCCTableLookup(const RIFFIOFCCTable* table, FOURCC fcc, RIFFIOFCCValue* value);
long RIFFIOFCCTableCount(const RIFFIOFCCTable* table);
// Every pair, bucket by bucket in chain order, in a new array (release it
// with free()); null for an empty table or when memory runs out.
RIFFIOFCCTableEntry* RIFFIOFCCTableCreateArray(const RIFFIOFCCTable* table);
void RIFFIOFCCTableForEachEntry(const RIFFIOFCCTable* table,
                                void (*fn)(FOURCC fcc, RIFFIOFCCValue value, void* context),
                                void* context);
// Frees the pointer held as each value (and sets it to 0).
void RIFFIOFCCTableFreeEntries(RIFFIOFCCTable* table);

// --- FOURCC text ----------------------------------------------------------

// Four characters and a zero into `str` (at least 5 bytes); answers str.
char* RIFFIOFOURCCToString(FOURCC fcc, char* str);
// Letters or digits from the first character on, then only spaces.
bool RIFFIOFOURCCIsValid(FOURCC fcc);

// --- Standard-library stream callbacks (user data = FILE*) ------------------

long STDCRIFFRead(void* userData, void* buffer, long count);
long STDCRIFFWrite(void* userData, const void* buffer, long count);
bool STDCRIFFSeek(void* userData, long offset, int whence);
long STDCRIFFTell(void* userData);

#endif
