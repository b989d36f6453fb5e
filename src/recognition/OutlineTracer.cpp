#include "recognition/OutlineTracer.h"

#include <cstdio>
#include <cstring>

uint8_t outlTable[kOutlineTableSize];

bool LoadOutlineTable(const std::string& path) {
  std::memset(outlTable, 0, sizeof outlTable);
  FILE* f = std::fopen(path.c_str(), "rb");
  uint8_t buf[kOutlineTableSize + 1];
  size_t n = 0;
  if (f) {
    n = std::fread(buf, 1, sizeof buf, f);
    std::fclose(f);
  }
  if (n != size_t(kOutlineTableSize)) {
    std::fprintf(stderr, "tallowmere: no usable outline table at %s; chord frames will not be traced\n",
                 path.c_str());
    return false;
  }
  std::memcpy(outlTable, buf, sizeof outlTable);
  return true;
}
