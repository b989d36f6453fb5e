// tiff-from-bmp IN.bmp OUT.tif DPI: loads a 1-bit BMP through the page-image
// layer and writes it with the program's own TIFF writer at DPI, so that the
// picture tool's placeholder page is the file the program itself would save.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/File.h"
#include "platform/Sprite.h"

namespace {

const sprite_areainfo* g_area = nullptr;
int g_dpi = 0;
ShownPageImage Shown() { return ShownPageImage{g_area, g_dpi}; }

int Fail(const std::string& why) {
  std::fprintf(stderr, "tiff-from-bmp: %s\n", why.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: tiff-from-bmp IN.bmp OUT.tif DPI\n");
    return 2;
  }
  const int dpi = std::atoi(argv[3]);
  char16_t in[1024], out[1024];
  if (dpi <= 0) return Fail(std::string("bad resolution: ") + argv[3]);
  if (!File_ProgramPath(argv[1], in, 1024) || !File_ProgramPath(argv[2], out, 1024))
    return Fail("path too long");
  int size = 0, words = 0, rows = 0, mode = -1, fileDpi = 0;
  if (Sprite_PreLoad(in, &size, &words, &rows, &mode, &fileDpi, false) != nullptr || size <= 0)
    return Fail(std::string("not a page image: ") + argv[1]);
  if (mode != SPRITE_MODE_1BPP) return Fail(std::string("not a 1-bit image: ") + argv[1]);
  std::vector<unsigned char> block(size_t(size) + 8, 0);
  auto* area = reinterpret_cast<sprite_areainfo*>(block.data());
  area->areasize = size + 8;
  area->firstoffset = 16;
  if (Sprite_Load(area, in) != nullptr) return Fail(std::string("cannot load ") + argv[1]);
  g_area = area;
  g_dpi = dpi;
  Sprite_SetShownPageQuery(Shown);
  const bool ok = Sprite_SaveTIFF(area, out) == nullptr;
  Sprite_SetShownPageQuery(nullptr);
  return ok ? 0 : Fail(std::string("cannot write ") + argv[2]);
}
