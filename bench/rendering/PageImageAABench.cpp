// How long drawing a 300-dpi A4 page image (2,480 x 3,508 pixels, stave
// lines and random ink) in greys takes: into a 1,200 x 120 strip at about
// half size (the scan strip) and the whole page at 1/4.
//
//   pageimage_aa_bench [rounds]
//
// Prints one JSON line: the best round of each in ms and the goals (20 and
// 50 ms). Build in release; run on one core (taskset -c 0).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "document/PageData.h"
#include "document/PageRecord.h"
#include "host/Port.h"
#include "platform/Gfx.h"
#include "platform/Sprite.h"
#include "rendering/PageImageAA.h"

namespace {

double Ms(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  GFX_Setup();
  const int width = 2480, height = 3508;
  const int rowBytes = ((width + 31) / 32) * 4;
  std::vector<unsigned char> block(size_t(kSpriteImageStart) + size_t(rowBytes) * height + 8, 0);
  auto* area = reinterpret_cast<sprite_areainfo*>(block.data());
  area->areasize = int32_t(kSpriteImageStart + rowBytes * height);
  area->firstoffset = 16;
  if (Sprite_Create(area, "page", width, height, SPRITE_MODE_1BPP)) return 1;
  unsigned char* bits = Sprite_Image(area);
  unsigned seed = 1;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < rowBytes; ++x) {
      seed = seed * 1103515245u + 12345u;
      const bool staveLine = (y % 300) < 125 && (y % 25) < 3;
      bits[size_t(y) * rowBytes + x] = staveLine ? 0xFF : ((seed >> 16) % 23 == 0 ? 0x3C : 0);
    }
  previewScanImage.image = area;
  std::strcpy(previewScanImage.imageName, "page");

  double strip = 1e9, quarter = 1e9;
  for (int r = 0; r < rounds; ++r) {
    host::Port port(1200, 120);
    wimp_point pos{0, -1700};
    sprite_scalefactors s{100, 100, 207, 207};
    PageRect clip{0, 0, 120, 1200};
    auto t0 = std::chrono::steady_clock::now();
    drawSpriteAA(&previewScan, &pos, &s, &port, &clip, true);
    strip = std::min(strip, Ms(std::chrono::steady_clock::now() - t0));

    host::Port page(width / 4 + 1, height / 4 + 1);
    wimp_point pos2{0, -(height / 4)};
    sprite_scalefactors q{1, 1, 4, 4};
    t0 = std::chrono::steady_clock::now();
    drawSpriteAA(&previewScan, &pos2, &q, &page, nullptr, false);
    quarter = std::min(quarter, Ms(std::chrono::steady_clock::now() - t0));
  }
  previewScanImage.image = nullptr;
  std::printf("{\"strip_ms\":%.2f,\"strip_goal_ms\":20,\"quarter_ms\":%.2f,\"quarter_goal_ms\":50}\n",
              strip, quarter);
  return 0;
}
