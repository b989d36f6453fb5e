// A 1-bit page in memory and its TIFF form.
//
// Rows of 32-bit words, pixel c in bit c mod 32 of word c / 32, 1 black:
// the layout the engine takes its page in, so a generated page can be
// handed to it directly.
#ifndef TALLOWMERE_TOOLS_PAGEGEN_BITMAP_H
#define TALLOWMERE_TOOLS_PAGEGEN_BITMAP_H

#include <cstdint>
#include <string>
#include <vector>

namespace pagegen {

struct Bitmap {
  int width = 0, height = 0, words = 0;
  std::vector<uint32_t> bits;

  Bitmap() = default;
  Bitmap(int w, int h) : width(w), height(h), words((w + 31) / 32), bits(size_t(words) * size_t(h), 0u) {}
  bool inside(int r, int c) const { return r >= 0 && r < height && c >= 0 && c < width; }
  int get(int r, int c) const { return inside(r, c) ? int((bits[size_t(r) * words + c / 32] >> (c % 32)) & 1u) : 0; }
  void set(int r, int c, int black = 1) {
    if (!inside(r, c)) return;
    uint32_t& w = bits[size_t(r) * words + c / 32];
    if (black)
      w |= 1u << (c % 32);
    else
      w &= ~(1u << (c % 32));
  }
  void flip(int r, int c) {
    if (inside(r, c)) bits[size_t(r) * words + c / 32] ^= 1u << (c % 32);
  }
  void fill(int r0, int c0, int r1, int c1) {
    for (int r = r0; r < r1; ++r)
      for (int c = c0; c < c1; ++c) set(r, c);
  }
  // Every pixel black in either.
  void unite(const Bitmap& other);
  const unsigned char* data() const { return reinterpret_cast<const unsigned char*>(bits.data()); }
};

// Writes a 1-bit, CCITT group 4 TIFF (0 white) with the resolution; the
// same page gives the same bytes. False with a message on failure.
bool WriteTiff(const Bitmap& page, int dpi, const std::string& path, std::string* error);
// Reads a 1-bit TIFF page.
bool ReadTiff(const std::string& path, Bitmap* page, std::string* error);

}  // namespace pagegen

#endif
