// A stored scan of the page store (the run-length form, or a BMP file),
// read as the page store reads it.
#include <cstdint>
#include <cstdio>

#include "FuzzSupport.h"
#include "document/CompressedScan.h"
#include "document/PageStoreNames.h"
#include "platform/File.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  static const bool ready = (fuzz::UsePageStore(), MakePageStoreFolder(7, false));
  if (!ready) return 0;
  char16_t path[261];
  std::string posix;
  if (!MakePageStoreName(path, 7, PageStoreFile::Scan) || !File_PosixPath(path, &posix)) return 0;
  if (FILE* f = std::fopen(posix.c_str(), "wb")) {
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  ScanImage image;
  ReadScanFile(7, &image);
  FreeScanImage(&image);
  return 0;
}
