// How long the template character reader takes a glyph, with the shipped
// templates ("TextChrs" of the resource folder, or the file given), on
// drawn glyphs (a ring, a bar, a cross and a hooked stroke) of 10 to 40
// pixels, read with the priority templates first and without.
//
//   text_bench [TEXTCHRS] [rounds]
//
// Prints one JSON line: glyphs read and the mean time a glyph in ms.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/ResourceFolder.h"
#include "text/TemplateReader.h"
#include "text/TextTemplates.h"

namespace {

struct Image {
  int words = 2, height = 48;  // 64 x 48 pixels
  std::vector<uint8_t> bits = std::vector<uint8_t>(8 * 48, 0);
  void Set(int x, int y) { bits[size_t(y) * 8 + size_t(x / 8)] |= uint8_t(1 << (x % 8)); }
};

// Glyph `kind` of height h in the box (2, 2) to (2 + w, 2 + h).
Image Draw(int kind, int h, int* w) {
  Image im;
  *w = kind == 1 ? std::max(2, h / 6) : h * 2 / 3;
  const int t = std::max(1, h / 8);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < *w; ++x) {
      bool ink = false;
      if (kind == 0) ink = x < t || x >= *w - t || y < t || y >= h - t;  // ring
      if (kind == 1) ink = true;                                         // bar
      if (kind == 2) ink = std::abs(x * h - y * *w) < t * h || std::abs((*w - 1 - x) * h - y * *w) < t * h;
      if (kind == 3) ink = y < t || (x >= *w - t && y < h / 2) || std::abs((*w - x) * h - (y - h / 2) * *w * 2) < t * h;
      if (ink) im.Set(2 + x, 2 + y);
    }
  return im;
}

}  // namespace

int main(int argc, char** argv) {
  std::string path = argc > 1 ? argv[1] : host::ResourceFolder("TextChrs") + "/TextChrs";
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 200;
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  const char16_t* message = nullptr;
  if (!TextTemplatesFromBytes(bytes.data(), bytes.size(), &message)) {
    std::fprintf(stderr, "text_bench: cannot read the templates %s\n", path.c_str());
    return 1;
  }
  std::vector<Image> images;
  std::vector<int> widths, heights;
  for (int kind = 0; kind < 4; ++kind)
    for (int h = 10; h <= 40; h += 6) {
      int w;
      images.push_back(Draw(kind, h, &w));
      widths.push_back(w);
      heights.push_back(h);
    }
  long glyphs = 0, checksum = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int r = 0; r < rounds; ++r)
    for (size_t i = 0; i < images.size(); ++i) {
      char out[2];
      checksum += ocrBlockNew(images[i].bits.data(), images[i].words - 1, images[i].height, 2, 2,
                              2 + widths[i], 2 + heights[i], out, r % 2 == 0, false);
      ++glyphs;
    }
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  std::printf("{\"templates\":%u,\"glyphs\":%ld,\"ms_per_glyph\":%.4f,\"checksum\":%ld}\n", nNewChars, glyphs,
              ms / double(glyphs), checksum);
  return 0;
}
