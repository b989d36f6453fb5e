// The learned music references ("Learned/fssOLD", "fssSTD", "nhOLD",
// "nhSTD"): the first byte chooses the symbol or the notehead reader, the
// rest is the file. A refused file must leave nothing loaded.
#include <cstdint>

#include "Code/Varden/Environ.h"
#include "Code/Varden/Muslref.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  if (size == 0) return 0;
  const bool noteheads = data[0] & 1;
  environ_protect([&] {
    if (noteheads)
      muslref_loadnh(data + 1, size - 1);
    else
      muslref_loadfss(data + 1, size - 1);
  });
  muslref_tidyup();
  return 0;
}
