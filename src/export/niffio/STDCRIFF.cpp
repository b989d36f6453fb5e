// Stream callbacks over a standard-library FILE*.
#include "export/niffio/RIFFIO.h"

long STDCRIFFRead(void* userData, void* buffer, long count) {
  FILE* stream = static_cast<FILE*>(userData);
  if (feof(stream)) return 0;
  size_t n = fread(buffer, 1, static_cast<size_t>(count), stream);
  if (ferror(stream)) return -1;
  return static_cast<long>(n);
}

// A stream whose error flag is set answers 0, so a write that only fails
// when the buffer is flushed is not taken for a success.
long STDCRIFFWrite(void* userData, const void* buffer, long count) {
  FILE* stream = static_cast<FILE*>(userData);
  size_t n = fwrite(buffer, 1, static_cast<size_t>(count), stream);
  return ferror(stream) ? 0 : static_cast<long>(n);
}

bool STDCRIFFSeek(void* userData, long offset, int whence) {
  static const int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
  if (whence < 0 || whence > 2) return false;
  return fseek(static_cast<FILE*>(userData), offset, kWhence[whence]) == 0;
}

long STDCRIFFTell(void* userData) { return ftell(static_cast<FILE*>(userData)); }
