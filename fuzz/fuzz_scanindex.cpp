// The page store's scan index, and the index written again from what was
// read, which must read back.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "FuzzSupport.h"
#include "document/ScanIndex.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  std::vector<ScanRecord> scans;
  int32_t top = 0;
  if (!DecodeScanIndex(data, size, &scans, &top)) return 0;
  const std::vector<uint8_t> again = EncodeScanIndex(scans.data(), int(scans.size()), top);
  std::vector<ScanRecord> back;
  int32_t backTop = 0;
  if (!DecodeScanIndex(again.data(), again.size(), &back, &backTop) || back.size() != scans.size())
    std::abort();
  return 0;
}
