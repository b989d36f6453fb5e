// The page-description text that gives a PDF's page count and page sizes.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzSupport.h"
#include "imageinput/DscPages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  const DscPages pages =
      ReadDscPagesFromText(std::string(reinterpret_cast<const char*>(data), size));
  if (pages.count < 0 || pages.count > kMaxDscPages) std::abort();
  return 0;
}
