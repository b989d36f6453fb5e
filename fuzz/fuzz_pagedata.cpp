// Page-data files (staves, line tables, object rectangles), whole and
// staves only.
#include <cstdint>
#include <memory>

#include "FuzzSupport.h"
#include "document/PageData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  auto page = std::make_unique<PageDataIn>();
  DecodePageData(data, size, false, page.get());
  page = std::make_unique<PageDataIn>();
  DecodePageData(data, size, true, page.get());
  return 0;
}
