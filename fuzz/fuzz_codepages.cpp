// Text in each code page the program reads, decoded and encoded again.
#include <cstdint>

#include "Code/Unicode/Utils/CodePages.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  const uint32_t encodings[] = {kTextEncodingMacRoman, kTextEncodingMacJapanese,
                                kTextEncodingWindowsLatin1, kTextEncodingShiftJIS_X0213,
                                kTextEncodingUTF8};
  for (uint32_t e : encodings) {
    const std::u16string units =
        codepage::Decode(reinterpret_cast<const char*>(data), size, e);
    codepage::Encode(units.data(), units.size(), e);
  }
  return 0;
}
