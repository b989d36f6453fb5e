// How long loading a 300-dpi A4 page (2480 x 3508) from a 1-bit TIFF takes,
// for the compressions scanners and other programs write, through the
// loader and through libtiff's RGBA raster alone for comparison.
//
//   images_bench [runs]
//
// Prints one line a case: the best and the median of the runs in ms.
#include "platform/Sprite.h"
#include "platform/SpriteInternal.h"

#include <tiffio.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr uint32_t kWidth = 2480, kHeight = 3508;

// Scanner noise: about one pixel in 50 flipped, so the page has many more
// runs than clean print.
bool Speckle(uint32_t x, uint32_t y) {
  // The noise is a hash of the coordinates, not a random number, so the same pixels are flipped on
  // every run and the timings stay comparable. The unsigned products wrap round, which is well
  // defined.
  uint32_t h = x * 0x9E3779B1u ^ y * 0x85EBCA77u;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  return h % 50 == 0;
}

// Something like printed music: five-line staves, note heads and stems.
bool Music(uint32_t x, uint32_t y) {
  const uint32_t band = y % 300;
  if (band >= 40 && band < 140 && (band - 40) % 25 < 3 && x > 120 && x < 2360) return true;
  // Each 90-pixel column has its pattern shifted by 13 rows, so the heads do not line up. At x =
  // 200 the column is 2 and cy is (y + 26) % 300, which puts a head on rows 35 to 51.
  const uint32_t cx = x % 90, cy = (y + x / 90 * 13) % 300;
  if (cx > 30 && cx < 52 && cy > 60 && cy < 78) return true;
  // The stem shares rows 61 to 69 with the head, which the test before has already inked, so the
  // two join.
  if (cx == 50 || cx == 51) return cy > 0 && cy < 70;
  return false;
}

// Comparing two bools with != is an exclusive or: a speck turns paper to ink and ink to paper.
bool Ink(uint32_t x, uint32_t y, bool noisy) { return Music(x, y) != (noisy && Speckle(x, y)); }

bool WritePage(const std::string& path, uint16_t compression, bool noisy) {
  TIFF* t = TIFFOpen(path.c_str(), "w");
  if (!t) return false;
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, kWidth);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, kHeight);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
  // With this photometric a 0 bit is white, so a zeroed row is blank paper and only ink needs
  // setting.
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  TIFFSetField(t, TIFFTAG_COMPRESSION, compression);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 200);
  TIFFSetField(t, TIFFTAG_XRESOLUTION, 300.0f);
  TIFFSetField(t, TIFFTAG_YRESOLUTION, 300.0f);
  TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  std::vector<unsigned char> row((kWidth + 7) / 8);
  bool ok = true;
  for (uint32_t y = 0; y < kHeight && ok; ++y) {
    // Bits are only ORed in below, so the ink of the row before must be cleared first.
    std::fill(row.begin(), row.end(), 0);
    // The leftmost pixel is the highest bit of its byte: x = 10 sets 0x20 in byte 1.
    for (uint32_t x = 0; x < kWidth; ++x)
      if (Ink(x, y, noisy)) row[x / 8] |= static_cast<unsigned char>(0x80u >> (x % 8));
    ok = TIFFWriteScanline(t, row.data(), y, 0) == 1;
  }
  TIFFClose(t);
  return ok;
}

// Swaps the separators only, so "/tmp/a" becomes ":tmp:a". Bytes are widened one by one, which
// suits the plain ASCII paths made here.
std::u16string ProgramPath(const std::string& posix) {
  std::u16string out;
  for (char c : posix) out.push_back(c == '/' ? u':' : static_cast<char16_t>(c));
  return out;
}

double Ms(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

} // namespace

int main(int argc, char** argv) {
  // At least one run is needed, as the first and middle times are read below; text that is no
  // number gives 0 and so 1.
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  char folder[] = "/tmp/tm-images-bench-XXXXXX";
  if (!mkdtemp(folder)) return 1;
  const struct {
    const char* name;
    uint16_t compression;
    bool noisy;
  } cases[] = {{"group 4", COMPRESSION_CCITTFAX4, false},
               {"group 4 noisy", COMPRESSION_CCITTFAX4, true},
               {"CCITT RLE", COMPRESSION_CCITTRLE, false},
               {"packbits", COMPRESSION_PACKBITS, false},
               {"uncompressed", COMPRESSION_NONE, false}};
  // One block, sized for the header and the whole 1-bit image, serves every load.
  const int64_t imageBytes = Sprite_RowBytes(1, kWidth) * kHeight;
  std::vector<unsigned char> block(static_cast<size_t>(imageBytes + kSpriteImageStart));
  auto* area = reinterpret_cast<sprite_areainfo*>(block.data());
  int status = 0;
  for (const auto& c : cases) {
    const std::string path = std::string(folder) + "/page.tif";
    if (!WritePage(path, c.compression, c.noisy)) {
      std::printf("%s: cannot write the page\n", c.name);
      status = 1;
      continue;
    }
    const std::u16string program = ProgramPath(path);
    for (int through = 0; through < 2; ++through) {
      std::vector<double> times;
      for (int r = 0; r < runs; ++r) {
        // The header is set afresh before the clock starts, so no load depends on what the last
        // one left there.
        area->areasize = static_cast<int32_t>(block.size());
        area->firstoffset = 16;
        const auto start = std::chrono::steady_clock::now();
        sprite_error* e = through ? SpriteLoadTiffThroughRgba(area, program.c_str())
                                  : Sprite_Load(area, program.c_str());
        // The time is kept before the error is looked at, so the list is not empty even when the
        // first load fails.
        times.push_back(Ms(std::chrono::steady_clock::now() - start));
        if (e) {
          std::printf("%s: load failed\n", c.name);
          status = 1;
          break;
        }
      }
      std::sort(times.begin(), times.end());
      std::printf("%-14s %-12s best %7.2f ms  median %7.2f ms\n", c.name,
                  through ? "rgba raster" : "Sprite_Load", times.front(),
                  times[times.size() / 2]);
    }
    // rmdir removes only an empty folder, so the page has to go first.
    std::remove(path.c_str());
  }
  rmdir(folder);
  return status;
}
