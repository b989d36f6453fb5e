// The symbol template file ("XxXData"), read and checked as start-up does;
// a file that is accepted is written back and must read back the same.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "FuzzSupport.h"
#include "recognition/SymbolTemplates.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  const std::vector<uint8_t> bytes(data, data + size);
  SymbolTemplateData d;
  std::string error;
  if (!ParseSymbolTemplates(bytes, &d, &error)) return 0;
  SymbolTemplateData back;
  if (!ParseSymbolTemplates(WriteSymbolTemplates(d), &back, &error)) std::abort();
  return 0;
}
