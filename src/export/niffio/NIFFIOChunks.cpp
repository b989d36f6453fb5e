// Writers and readers of every chunk's fixed part and every tag's data, and
// the chunk, tag and list calls on the current storage. The layouts are the
// field lists of NIFFIOChunks.h; each record is written field by field with
// the typed primitives, stopping at the first one that fails.
#include <cstring>

#include "export/niffio/NIFFIOChunks.h"

namespace {

bool StartChunk(FOURCC id) {
  RIFFIOChunk chunk = {id, 0, 0, 0, false};
  return NIFFIOStorageChunkStart(&chunk);
}

bool StartTag(BYTE id) {
  NIFFIOTag tag = {id, 0, 0, false};
  return NIFFIOStorageTagStart(&tag);
}

// A RIFF list's data begins with its four-byte type code, hence the 4 where a plain chunk starts
// from 0.
bool StartList(FOURCC id, FOURCC type) {
  RIFFIOChunk list = {id, type, 4, 0, false};
  return NIFFIOStorageListStart(&list);
}

// The array reference takes only literals of four characters plus the terminator, so "tie" without
// its blank does not compile.
FOURCC Code(const char (&s)[5]) { return RIFFIOFCC(s); }

}  // namespace

// The leading && chains each field onto pnf: Clef's writer begins pnf && NIFFIOWriteBYTE(pnf,
// record->shape). A null file thus answers false before any write. The expansion needs variables
// named pnf and record in scope.
#define NIFFIO_WRITE_(type, name) &&NIFFIOWrite##type(pnf, record->name)
// A reader that fails midway has already overwritten the fields before the failing one.
#define NIFFIO_READ_(type, name) &&NIFFIORead##type(pnf, &record->name)
#define NIFFIO_SET_(type, name) record.name = name;

#define NIFFIO_DEFINE_RECORD_(Name)                                             \
  bool NIFFIOWriteniff##Name(NIFFIOFile* pnf, const niff##Name* record) {       \
    return pnf NIFFIO_FIELDS_##Name(NIFFIO_WRITE_, NIFFIO_WRITE_);              \
  }                                                                             \
  bool NIFFIOReadniff##Name(NIFFIOFile* pnf, niff##Name* record) {              \
    return pnf NIFFIO_FIELDS_##Name(NIFFIO_READ_, NIFFIO_READ_);                \
  }

// The fixed part is written only if the chunk started. When a field then fails, the started chunk
// is not taken back.
#define NIFFIO_DEFINE_CHUNK_(Name, id)                                           \
  NIFFIO_DEFINE_RECORD_(Name)                                                    \
  bool NIFFIOchunk##Name(NIFFIO_FIELDS_##Name(NIFFIO_PARAM1_, NIFFIO_PARAM_)) {  \
    niff##Name record;                                                           \
    NIFFIO_FIELDS_##Name(NIFFIO_SET_, NIFFIO_SET_)                               \
    return StartChunk(Code(id)) && NIFFIOWriteniff##Name(NIFFIOStorageGetFile(), &record); \
  }
#define NIFFIO_DEFINE_BARE_CHUNK_(Name, id) \
  bool NIFFIOchunk##Name() { return StartChunk(Code(id)); }

// The id is a number here and goes to StartTag directly, without Code.
#define NIFFIO_DEFINE_TAG_(Name, id)                                             \
  NIFFIO_DEFINE_RECORD_(Name)                                                    \
  bool NIFFIOtag##Name(NIFFIO_FIELDS_##Name(NIFFIO_PARAM1_, NIFFIO_PARAM_)) {    \
    niff##Name record;                                                           \
    NIFFIO_FIELDS_##Name(NIFFIO_SET_, NIFFIO_SET_)                               \
    return StartTag(id) && NIFFIOWriteniff##Name(NIFFIOStorageGetFile(), &record); \
  }
#define NIFFIO_DEFINE_BARE_TAG_(Name, id) \
  bool NIFFIOtag##Name() { return StartTag(id); }

// The end functions share one call, which takes no type and ends the innermost open list, so
// starts and ends must nest: after NIFFIOStartPage and NIFFIOStartSystem, NIFFIOEndSystem has to
// come first.
#define NIFFIO_DEFINE_LIST_(Name, type)                                        \
  bool NIFFIOStart##Name() { return StartList(Code("LIST"), Code(type)); }     \
  bool NIFFIOEnd##Name() { return NIFFIOStorageListEnd(); }

// The same name lists drive the declarations in the header, so a name added there gets both.
// ChklentabEntry has only a record, because it lies inside a 'clt ' chunk and starts none.
NIFFIO_CHUNKS_WITH_FIELDS(NIFFIO_DEFINE_CHUNK_)
NIFFIO_CHUNKS_WITHOUT_FIELDS(NIFFIO_DEFINE_BARE_CHUNK_)
NIFFIO_DEFINE_RECORD_(ChklentabEntry)
NIFFIO_TAGS_WITH_FIELDS(NIFFIO_DEFINE_TAG_)
NIFFIO_TAGS_WITHOUT_FIELDS(NIFFIO_DEFINE_BARE_TAG_)
NIFFIO_LISTS(NIFFIO_DEFINE_LIST_)

bool NIFFIOStartNiff() { return StartList(Code("RIFX"), Code("NIFF")); }
bool NIFFIOEndNiff() { return NIFFIOStorageListEnd(); }

// --- Records with raw characters ----------------------------------------------------

bool NIFFIOWriteniffNiffInfo(NIFFIOFile* pnf, const niffNiffInfo* record) {
  // NIFFIOWrite answers a byte count, not a bool, so a short write shows only in the comparison
  // with 8.
  const long n = sizeof record->NIFFVersion;
  return pnf && NIFFIOWrite(pnf, record->NIFFVersion, n) == n &&
         NIFFIOWriteBYTE(pnf, record->programType) && NIFFIOWriteBYTE(pnf, record->standardUnits) &&
         NIFFIOWriteSHORT(pnf, record->absoluteUnits) && NIFFIOWriteSHORT(pnf, record->midiClocksPerQuarter);
}

bool NIFFIOReadniffNiffInfo(NIFFIOFile* pnf, niffNiffInfo* record) {
  const long n = sizeof record->NIFFVersion;
  return pnf && NIFFIORead(pnf, record->NIFFVersion, n) == n &&
         NIFFIOReadBYTE(pnf, &record->programType) && NIFFIOReadBYTE(pnf, &record->standardUnits) &&
         NIFFIOReadSHORT(pnf, &record->absoluteUnits) && NIFFIOReadSHORT(pnf, &record->midiClocksPerQuarter);
}

bool NIFFIOchunkNiffInfo(const char* version, BYTE programType, BYTE standardUnits, SHORT absoluteUnits,
                         SHORT midiClocksPerQuarter) {
  niffNiffInfo record = {};
  // strnlen keeps the copy within 8 bytes: "6b" copies 2 and leaves 6 zeros from the initialiser,
  // while a 10-character version loses its last 2.
  if (version) memcpy(record.NIFFVersion, version, strnlen(version, sizeof record.NIFFVersion));
  record.programType = programType;
  record.standardUnits = standardUnits;
  record.absoluteUnits = absoluteUnits;
  record.midiClocksPerQuarter = midiClocksPerQuarter;
  // Writes 8 + 1 + 1 + 2 + 2 = 14 bytes, the default CLT's length for 'nnfo'; the two must change
  // together.
  return StartChunk(Code("nnfo")) && NIFFIOWriteniffNiffInfo(NIFFIOStorageGetFile(), &record);
}

bool NIFFIOWriteniffCustomFontChar(NIFFIOFile* pnf, const niffCustomFontChar* record) {
  const long n = sizeof record->characters;
  return pnf && NIFFIOWriteFONTIDX(pnf, record->font) && NIFFIOWrite(pnf, record->characters, n) == n;
}

bool NIFFIOReadniffCustomFontChar(NIFFIOFile* pnf, niffCustomFontChar* record) {
  const long n = sizeof record->characters;
  return pnf && NIFFIOReadFONTIDX(pnf, &record->font) && NIFFIORead(pnf, record->characters, n) == n;
}

bool NIFFIOtagCustomFontChar(FONTIDX font, const char* characters) {
  niffCustomFontChar record = {};
  record.font = font;
  // A single character is followed by a zero byte, and null gives two zero bytes, so the tag's
  // data is 4 bytes in every case.
  if (characters) memcpy(record.characters, characters, strnlen(characters, sizeof record.characters));
  return StartTag(NIFFIO_TAG_CustomFontChar) &&
         NIFFIOWriteniffCustomFontChar(NIFFIOStorageGetFile(), &record);
}
