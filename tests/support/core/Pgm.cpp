/*
 * Parses the PGM header as text, then reads the pixels in one block and hands them over only once
 * all have arrived.
 */
#include "Pgm.h"

#include <fstream>

namespace testsupport {

bool ReadPgm(const std::string& path, GreyPage* page) {
  *page = GreyPage();
  std::ifstream f(path, std::ios::binary);
  std::string magic;
  int w = 0, h = 0, maxv = 0;
  if (!(f >> magic >> w >> h >> maxv) || magic != "P5" || maxv != 255 || w <= 0 || h <= 0)
    return false;
  f.get();  // the one white-space byte before the pixels
  std::vector<uint8_t> pixels(size_t(w) * size_t(h));
  f.read(reinterpret_cast<char*>(pixels.data()), std::streamsize(pixels.size()));
  // A short file fails the read, leaving the page as reset above.
  if (!f) return false;
  page->width = w;
  page->height = h;
  page->pixels.swap(pixels);
  return true;
}

}  // namespace testsupport
