// The page-image loaders as the open queue drives them: the probe, then a
// load into an area of the size the probe asked for (never more than the
// page limits allow), then the loaded header read back.
#ifndef TALLOWMERE_FUZZ_PAGEIMAGELOAD_H
#define TALLOWMERE_FUZZ_PAGEIMAGELOAD_H

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "platform/Sprite.h"

namespace fuzz {

inline void LoadPageImage(const std::string& leaf, const uint8_t* data, size_t size) {
  Quiet();
  const std::u16string path = Program(WriteScratch(leaf, data, size));
  g_ImageNumberInFile = 0;
  int bytes = 0, width = 0, height = 0, mode = -1, dpi = 0;
  if (Sprite_PreLoad(path.c_str(), &bytes, &width, &height, &mode, &dpi, false)) return;
  if (dpi <= 0) std::abort();
  if (Sprite_ModeBits(mode) == 0 || bytes <= 0) return;
  // Pages within the limits can still be large; a fuzz run keeps to 64 MB.
  if (bytes > (64 << 20)) return;
  std::vector<uint8_t> block(size_t(bytes) + 8, 0);
  auto* area = reinterpret_cast<sprite_areainfo*>(block.data());
  area->areasize = bytes + 8;
  area->firstoffset = 16;
  if (Sprite_Load(area, path.c_str())) return;
  sprite_info info;
  if (Sprite_ReadInfo(area, "scanned", &info)) std::abort();
  if (info.width < 1 || info.width > kSpriteMaxSide || info.height < 1 ||
      info.height > kSpriteMaxSide)
    std::abort();
}

}  // namespace fuzz

#endif
