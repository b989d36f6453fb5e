// RIFF file object, byte-order primitives, FOURCC text and the error hook.
#include <cstdlib>

#include "export/niffio/RIFFIO.h"

// Puts byte order and error reporting between the chunk code and the caller's stream. Each typed
// read or write converts through a small byte array and passes it to the callbacks in the file
// object, so the result does not depend on the machine's own byte order. RIFFIOFileInit must set
// the callbacks first; formType then changes as the chunk code meets a form id. The error handler
// is shared by all files.
RIFFIOErrorHandler ehCurrent = ehDefault;

void ehDefault(const char* module, const char* format, va_list args) {
  fprintf(stderr, "RIFFIO:ERROR:%s:", module ? module : "");
  vfprintf(stderr, format, args);
  fputc('\n', stderr);
}

RIFFIOErrorHandler RIFFIOInstallErrorHandler(RIFFIOErrorHandler handler) {
  RIFFIOErrorHandler previous = ehCurrent;
  ehCurrent = handler;
  return previous;
}

void RIFFIOError(const char* module, const char* format, ...) {
  // With no handler installed the message is dropped, but callers still get their failure result.
  if (!ehCurrent) return;
  va_list args;
  va_start(args, format);
  ehCurrent(module, format, args);
  va_end(args);
}

RIFFIOFile* RIFFIOFileNew() {
  RIFFIOFile* prf = static_cast<RIFFIOFile*>(calloc(1, sizeof(RIFFIOFile)));
  if (!prf) RIFFIOError("RIFFIOFileNew", "Failed to allocate memory");
  return prf;
}

bool RIFFIOFileInit(RIFFIOFile* prf, void* userData, RIFFIOReadProc read, RIFFIOWriteProc write,
                    RIFFIOSeekProc seek, RIFFIOTellProc tell) {
  if (!prf) {
    RIFFIOError("RIFFIOFileInit", "No file object");
    return false;
  }
  prf->userData = userData;
  prf->read = read;
  prf->write = write;
  prf->seek = seek;
  prf->tell = tell;
  // A reused object must forget its last form, or the next file's first numbers could take the
  // wrong byte order.
  prf->formType = RIFFIO_FORM_UNKNOWN;
  return true;
}

// Frees only the object; the stream behind userData stays open and belongs to the caller.
void RIFFIOFileDelete(RIFFIOFile* prf) { free(prf); }

int RIFFIOFileGetFormType(const RIFFIOFile* prf) { return prf->formType; }

// A missing callback behaves as a failing stream rather than a crash.
long RIFFIORead(RIFFIOFile* prf, void* buffer, long count) {
  return prf->read ? prf->read(prf->userData, buffer, count) : -1;
}

long RIFFIOWrite(RIFFIOFile* prf, const void* buffer, long count) {
  return prf->write ? prf->write(prf->userData, buffer, count) : -1;
}

bool RIFFIOSeek(RIFFIOFile* prf, long offset, int whence) {
  return prf->seek && prf->seek(prf->userData, offset, whence);
}

long RIFFIOTell(RIFFIOFile* prf) { return prf->tell ? prf->tell(prf->userData) : -1; }

static bool LittleEndian(const RIFFIOFile* prf) { return prf->formType == RIFFIO_FORM_RIFF; }

// A short count is a failure too, so end of file inside a number is never taken for a value.
static bool ReadAll(RIFFIOFile* prf, uint8_t* bytes, long n) {
  return RIFFIORead(prf, bytes, n) == n;
}

static bool WriteAll(RIFFIOFile* prf, const uint8_t* bytes, long n) {
  return RIFFIOWrite(prf, bytes, n) == n;
}

bool RIFFIORead8(RIFFIOFile* prf, uint8_t* value) { return ReadAll(prf, value, 1); }

// Bytes 34 12 (hex) give 0x1234 in a RIFF form and 0x3412 otherwise. On failure the caller's value
// is left untouched.
bool RIFFIORead16(RIFFIOFile* prf, uint16_t* value) {
  uint8_t b[2];
  if (!ReadAll(prf, b, 2)) return false;
  *value = LittleEndian(prf) ? static_cast<uint16_t>(b[0] | b[1] << 8)
                             : static_cast<uint16_t>(b[1] | b[0] << 8);
  return true;
}

bool RIFFIORead32(RIFFIOFile* prf, uint32_t* value) {
  uint8_t b[4];
  if (!ReadAll(prf, b, 4)) return false;
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) {
    int shift = LittleEndian(prf) ? 8 * i : 8 * (3 - i);
    v |= static_cast<uint32_t>(b[i]) << shift;
  }
  *value = v;
  return true;
}

bool RIFFIOReadFOURCC(RIFFIOFile* prf, FOURCC* value) {
  uint8_t b[4];
  if (!ReadAll(prf, b, 4)) return false;
  *value = RIFFIOMakeFOURCC(b[0], b[1], b[2], b[3]);
  return true;
}

bool RIFFIOWrite8(RIFFIOFile* prf, uint8_t value) { return WriteAll(prf, &value, 1); }

bool RIFFIOWrite16(RIFFIOFile* prf, uint16_t value) {
  uint8_t b[2];
  if (LittleEndian(prf)) {
    b[0] = value & 0xFF;
    b[1] = value >> 8;
  } else {
    b[0] = value >> 8;
    b[1] = value & 0xFF;
  }
  return WriteAll(prf, b, 2);
}

// A size of 300 (0x12C) goes out as 2C 01 00 00 in a RIFF form and as 00 00 01 2C otherwise.
bool RIFFIOWrite32(RIFFIOFile* prf, uint32_t value) {
  uint8_t b[4];
  for (int i = 0; i < 4; ++i) {
    int shift = LittleEndian(prf) ? 8 * i : 8 * (3 - i);
    b[i] = static_cast<uint8_t>(value >> shift);
  }
  return WriteAll(prf, b, 4);
}

// Ignores formType, so the form's own id can be written before the byte order is known.
bool RIFFIOWriteFOURCC(RIFFIOFile* prf, FOURCC value) {
  const uint8_t b[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                        static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  return WriteAll(prf, b, 4);
}

char* RIFFIOFOURCCToString(FOURCC fcc, char* str) {
  for (int i = 0; i < 4; ++i) str[i] = static_cast<char>(fcc >> (8 * i));
  str[4] = '\0';
  return str;
}

// Once a space is seen, only spaces may follow: "clt " passes, "a bc" fails at its third
// character.
bool RIFFIOFOURCCIsValid(FOURCC fcc) {
  bool spaces = false;
  for (int i = 0; i < 4; ++i) {
    unsigned char c = static_cast<unsigned char>(fcc >> (8 * i));
    bool alnum = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (spaces) {
      if (c != ' ') return false;
    } else if (!alnum) {
      if (c != ' ') return false;
      spaces = true;
    }
  }
  return true;
}
