// Helpers of the NIFF library tests: an in-memory stream that can be made
// to fail, a recorder of the library's error reports, and the structure
// checker run on written bytes.
#ifndef TALLOWMERE_TESTS_EXPORT_NIFFIO_NIFFTESTSUPPORT_H
#define TALLOWMERE_TESTS_EXPORT_NIFFIO_NIFFTESTSUPPORT_H

#include <cstdint>
#include <string>
#include <vector>

#include "export/niffio/NIFFIO.h"
#include "support/core/RunTool.h"

namespace nifftest {

// A seekable byte stream. Writes beyond writeLimit bytes in total are cut
// short; seeks fail once failSeeks is set.
struct MemStream {
  std::vector<uint8_t> bytes;
  long pos = 0;
  long writeLimit = -1;  // -1: no limit
  long written = 0;
  int writeCalls = 0;
  bool failSeeks = false;

  static long Read(void* self, void* buffer, long count);
  static long Write(void* self, const void* buffer, long count);
  static bool Seek(void* self, long offset, int whence);
  static long Tell(void* self);
};

// A NIFF file object on a MemStream (delete with NIFFIOFileDelete).
NIFFIOFile* NewMemFile(MemStream* stream);

// Collects "module:message" of every report while alive; silent otherwise.
class ErrorLog {
 public:
  ErrorLog();
  ~ErrorLog();
  const std::vector<std::string>& Messages() const;
  bool Has(const std::string& moduleAndMessage) const;
  void Clear();

 private:
  RIFFIOErrorHandler m_Previous;
};

// Big-endian helpers for expected bytes.
std::vector<uint8_t> Bytes(const std::string& fourcc);
void Append(std::vector<uint8_t>& v, const std::vector<uint8_t>& more);
std::vector<uint8_t> Be16(int value);
std::vector<uint8_t> Be32(long value);

// Runs the checker on the bytes (written to a temporary file).
testsupport::ToolResult CheckNiff(const std::vector<uint8_t>& bytes,
                                  const std::vector<std::string>& extraArgs = {});

}  // namespace nifftest

#endif
