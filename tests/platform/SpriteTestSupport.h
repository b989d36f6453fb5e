// Page-image test helpers: areas, BMP files built byte by byte, TIFF files
// written through libtiff, and a scratch folder.
#ifndef TALLOWMERE_TESTS_PLATFORM_SPRITETESTSUPPORT_H
#define TALLOWMERE_TESTS_PLATFORM_SPRITETESTSUPPORT_H

#include "host/ByteIO.h"
#include "platform/Sprite.h"
#include "support/core/Files.h"
#include "support/core/TempFolder.h"

#include <tiffio.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace spritetest {

// A block with room for an image of `imageBytes` and the headers.
struct Area {
  explicit Area(int64_t imageBytes, int32_t extra = 0)
      : bytes(static_cast<size_t>(imageBytes + kSpriteImageStart + extra) + 8, 0xA5) {
    area()->areasize = static_cast<int32_t>(imageBytes + kSpriteImageStart + extra);
    area()->firstoffset = 16;
  }
  sprite_areainfo* area() { return reinterpret_cast<sprite_areainfo*>(bytes.data()); }
  sprite_header* header() { return Sprite_Header(area()); }
  unsigned char* image() { return Sprite_Image(area()); }
  std::vector<unsigned char> bytes;
};

inline std::u16string ProgramPath(const std::filesystem::path& p) {
  std::u16string out;
  for (char c : p.string()) out.push_back(c == '/' ? u':' : char16_t(static_cast<unsigned char>(c)));
  return out;
}

// A fresh folder under /tmp, removed at the end.
struct ScratchDir {
  std::filesystem::path file(const std::string& name) const { return path / name; }
  std::u16string program(const std::string& name) const { return ProgramPath(file(name)); }
  testsupport::TempFolder folder{"tm-sprite"};
  std::filesystem::path path{folder.Path()};
};

// Little-endian fields patched into a file image.
inline void Put16(std::vector<unsigned char>& v, size_t at, uint32_t x) {
  v[at] = uint8_t(x);
  v[at + 1] = uint8_t(x >> 8);
}
inline void Put32(std::vector<unsigned char>& v, size_t at, uint32_t x) { host::WriteU32LE(&v[at], x); }

// A BMP file: 40-byte header (or the 12-byte one), palette of `palette`
// (BGR0 entries, 3-byte for the short header), rows bottom-up as given
// (file order), each padded to 4 bytes.
struct BmpSpec {
  int bits = 1;
  int32_t width = 8;
  int32_t height = 1; // negative: rows stored top-down
  std::vector<uint32_t> palette = {0x000000, 0xFFFFFF}; // 0xRRGGBB
  std::vector<std::vector<unsigned char>> rows;         // file order
  int32_t ppm = 11811;
  uint32_t compression = 0;
  bool shortHeader = false;
};

inline std::vector<unsigned char> MakeBmp(const BmpSpec& s) {
  const size_t entry = s.shortHeader ? 3 : 4;
  const size_t infoSize = s.shortHeader ? 12 : 40;
  const size_t paletteBytes = s.palette.size() * entry;
  const size_t dataOffset = 14 + infoSize + paletteBytes;
  const int32_t rows = s.height < 0 ? -s.height : s.height;
  const size_t rowBytes = ((size_t(s.width) * s.bits + 31) / 32) * 4;
  std::vector<unsigned char> v(dataOffset + rowBytes * size_t(rows), 0);
  v[0] = 'B';
  v[1] = 'M';
  Put32(v, 2, uint32_t(v.size()));
  Put32(v, 10, uint32_t(dataOffset));
  Put32(v, 14, uint32_t(infoSize));
  if (s.shortHeader) {
    Put16(v, 18, uint32_t(s.width));
    Put16(v, 20, uint32_t(s.height));
    Put16(v, 22, 1);
    Put16(v, 24, uint32_t(s.bits));
  } else {
    Put32(v, 18, uint32_t(s.width));
    Put32(v, 22, uint32_t(s.height));
    Put16(v, 26, 1);
    Put16(v, 28, uint32_t(s.bits));
    Put32(v, 30, s.compression);
    Put32(v, 38, uint32_t(s.ppm));
    Put32(v, 42, uint32_t(s.ppm));
  }
  for (size_t i = 0; i < s.palette.size(); ++i) {
    unsigned char* e = &v[14 + infoSize + i * entry];
    e[0] = uint8_t(s.palette[i]);
    e[1] = uint8_t(s.palette[i] >> 8);
    e[2] = uint8_t(s.palette[i] >> 16);
  }
  for (size_t r = 0; r < s.rows.size() && r < size_t(rows); ++r)
    for (size_t k = 0; k < s.rows[r].size() && k < rowBytes; ++k)
      v[dataOffset + r * rowBytes + k] = s.rows[r][k];
  return v;
}

// One TIFF page: the pixel source gives, for (x, y) and sample s, the
// sample value; rows are packed MSB-first as TIFF stores them.
struct TiffPage {
  uint32_t width = 8, height = 4;
  uint16_t bits = 1, samples = 1;
  uint16_t photometric = PHOTOMETRIC_MINISWHITE;
  uint16_t compression = COMPRESSION_NONE;
  bool writeBits = true;      // write the BitsPerSample tag
  int resolutionUnit = -1;    // -1: no ResolutionUnit tag
  float xres = 300;           // <= 0: no XResolution tag
  uint32_t tile = 0;          // 0: strips; else square tiles of this size
  uint32_t rowsPerStrip = 16;
  uint16_t orientation = 0;   // 0: no Orientation tag
  std::vector<uint16_t> colormap; // for palette pages: red, green, blue ranges
  uint32_t (*sample)(uint32_t x, uint32_t y, uint16_t s) = nullptr;
};

inline void SetPageTags(TIFF* t, const TiffPage& p) {
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, p.width);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, p.height);
  if (p.writeBits) TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, p.bits);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, p.samples);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, p.photometric);
  TIFFSetField(t, TIFFTAG_COMPRESSION, p.compression);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  if (p.resolutionUnit >= 0) TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, p.resolutionUnit);
  if (p.xres > 0) {
    TIFFSetField(t, TIFFTAG_XRESOLUTION, p.xres);
    TIFFSetField(t, TIFFTAG_YRESOLUTION, p.xres);
  }
  if (!p.colormap.empty()) {
    const size_t n = p.colormap.size() / 3;
    TIFFSetField(t, TIFFTAG_COLORMAP, p.colormap.data(), p.colormap.data() + n,
                 p.colormap.data() + 2 * n);
  }
  if (p.tile) {
    TIFFSetField(t, TIFFTAG_TILEWIDTH, p.tile);
    TIFFSetField(t, TIFFTAG_TILELENGTH, p.tile);
  } else {
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, p.rowsPerStrip);
  }
  if (p.orientation) TIFFSetField(t, TIFFTAG_ORIENTATION, p.orientation);
}

// Packs one row (or tile row) of samples MSB-first.
inline void PackRow(const TiffPage& p, uint32_t y, uint32_t x0, uint32_t count,
                    std::vector<unsigned char>& out) {
  const size_t bitsPerRow = size_t(count) * p.samples * p.bits;
  out.assign((bitsPerRow + 7) / 8, 0);
  size_t bit = 0;
  for (uint32_t x = x0; x < x0 + count; ++x)
    for (uint16_t s = 0; s < p.samples; ++s) {
      uint32_t v = (x < p.width && y < p.height) ? p.sample(x, y, s) : 0;
      for (int b = p.bits - 1; b >= 0; --b, ++bit)
        if ((v >> b) & 1) out[bit / 8] |= uint8_t(0x80u >> (bit % 8));
    }
}

inline bool WriteTiff(const std::filesystem::path& path, const std::vector<TiffPage>& pages) {
  TIFF* t = TIFFOpen(path.c_str(), "w");
  if (!t) return false;
  bool ok = true;
  for (const TiffPage& p : pages) {
    SetPageTags(t, p);
    std::vector<unsigned char> row;
    if (p.tile) {
      std::vector<unsigned char> tile(size_t(TIFFTileSize(t)), 0);
      const size_t tileRow = size_t(TIFFTileRowSize(t));
      for (uint32_t ty = 0; ty < p.height; ty += p.tile)
        for (uint32_t tx = 0; tx < p.width; tx += p.tile) {
          for (uint32_t y = 0; y < p.tile; ++y) {
            PackRow(p, ty + y, tx, p.tile, row);
            std::copy(row.begin(), row.end(), tile.begin() + long(y * tileRow));
          }
          ok = ok && TIFFWriteTile(t, tile.data(), tx, ty, 0, 0) > 0;
        }
    } else {
      for (uint32_t y = 0; y < p.height; ++y) {
        PackRow(p, y, 0, p.width, row);
        ok = ok && TIFFWriteScanline(t, row.data(), y, 0) == 1;
      }
    }
    ok = ok && TIFFWriteDirectory(t);
  }
  TIFFClose(t);
  return ok;
}

// Pixel (x, y) of a 1-bit area: true for ink.
inline bool Ink(Area& a, int x, int y) {
  const int rowBytes = (a.header()->width + 1) * 4;
  return (a.image()[y * rowBytes + x / 8] >> (x % 8)) & 1;
}

} // namespace spritetest

#endif
