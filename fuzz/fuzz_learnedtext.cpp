// The learned text references ("Learned/Text"): a damaged file is refused
// at set-up with nothing kept and nothing read past its end.
#include <cstdint>

#include "Code/Varden/Environ.h"
#include "Code/Varden/Textlref.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  environ_protect([&] { textlref_setupbytes(data, size); });
  textlref_tidyup();
  return 0;
}
