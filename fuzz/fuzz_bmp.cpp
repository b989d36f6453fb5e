// BMP page images: probe and load.
#include "PageImageLoad.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::LoadPageImage("page.bmp", data, size);
  return 0;
}
