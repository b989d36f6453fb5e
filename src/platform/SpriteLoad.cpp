// Loading page images from BMP and TIFF files into a sprite area, and the
// probe that tells a caller how much room an image needs.
//
// BMP: uncompressed 1-, 4- and 8-bit files with a palette, bottom-up or
// top-down, with the 40-byte (or longer) or the 12-byte header. Palette
// entries become ink/paper (1 bit) or grey levels through one 256-entry byte
// map, so a row converts with one look-up a byte.
//
// TIFF: any page that libtiff decodes to RGBA, made grey by the mean of red,
// green and blue; 1-bit pages become ink below grey 128. Plain bilevel and
// 8-bit grey pages are read row by row without the RGBA raster, which gives
// the same pixels in a fraction of the time.
//
// Every size read from a file is checked against the file's length and the
// area's room before anything is written, so a refused file leaves the area
// as it was.
#include "platform/SpriteInternal.h"
#include "host/ByteIO.h"

#include <tiffio.h>

#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace {

// Pixels per metre to dpi, rounded half up; files without a usable
// resolution get the no-unit resolution (dpi must never be 0).
constexpr int kDefaultDpi = 200;

int DpiFromPixelsPerMetre(int32_t ppm) {
  if (ppm <= 0) return kDefaultDpi;
  int twice = static_cast<int>(2.0 * ppm / 39.37);
  if (twice & 1) ++twice;
  const int dpi = twice / 2;
  return dpi > 0 ? dpi : kDefaultDpi;
}

int64_t FileLength(FILE* f) {
  if (fseeko(f, 0, SEEK_END) != 0) return -1;
  const int64_t n = ftello(f);
  if (fseeko(f, 0, SEEK_SET) != 0) return -1;
  return n;
}

// Row bytes of a depth the sprite layout does not hold (the raw probe).
int64_t RawRowBytes(int bits, int64_t width) {
  const int64_t r = Sprite_RowBytes(bits, width);
  if (r >= 0) return r;
  return ((width * bits + 7) / 8 + 3) & ~int64_t{3};
}

struct BmpLayout {
  int64_t fileLength = 0;
  int64_t dataOffset = 0;
  int64_t width = 0;
  int64_t rows = 0;
  bool topDown = false;
  int bits = 0;
  uint32_t compression = 0;
  int dpi = kDefaultDpi;
  int64_t paletteOffset = 0;
  int paletteEntries = 0;
  int paletteEntrySize = 4;
};

// Reads and checks the file and information headers. Errors: 698 not a BMP
// file, 700 the file ends inside its headers.
sprite_error* ReadBmpLayout(FILE* f, BmpLayout* b) {
  b->fileLength = FileLength(f);
  unsigned char h[54];
  std::memset(h, 0, sizeof h);
  const size_t n = std::fread(h, 1, sizeof h, f);
  if (n < 2 || h[0] != 'B' || h[1] != 'M') return SpriteError(698);
  if (n < 18 || b->fileLength < 0) return SpriteError(700);
  host::BmpHeader header;
  host::ReadBmpHeader(h, n, &header);
  b->dataOffset = header.dataOffset;
  const uint32_t infoSize = header.infoSize;
  int64_t height;
  if (infoSize == 12) {
    // The short header: 16-bit width and height, no compression, no
    // resolution, 3-byte palette entries straight after it.
    if (n < 26) return SpriteError(700);
    b->width = header.width;
    height = header.height;
    b->bits = header.bits;
    b->compression = 0;
    b->dpi = kDefaultDpi;
    b->paletteOffset = 26;
    b->paletteEntrySize = 3;
  } else {
    if (infoSize < 40 || infoSize > 4096) return SpriteError(698);
    if (n < 54) return SpriteError(700);
    b->width = header.width;
    height = header.height;
    b->bits = header.bits;
    b->compression = header.compression;
    b->dpi = DpiFromPixelsPerMetre(header.xPixelsPerMetre);
    b->paletteOffset = 14 + int64_t{infoSize};
    b->paletteEntrySize = 4;
  }
  if (b->width < 1 || height == 0 || height == INT32_MIN) return SpriteError(698);
  b->topDown = height < 0;
  b->rows = height < 0 ? -height : height;
  // Before any size is multiplied: a page side beyond the limit is refused.
  if (b->width > kSpriteMaxSide || b->rows > kSpriteMaxSide) return SpriteError(726);
  if (b->bits >= 1 && b->bits <= 8) {
    b->paletteEntries = 1 << b->bits;
    if (infoSize != 12) {
      const uint32_t used = header.coloursUsed;
      if (used > 0 && used < static_cast<uint32_t>(b->paletteEntries))
        b->paletteEntries = static_cast<int>(used);
    }
  }
  return nullptr;
}

// The data must lie inside the file: 700 otherwise.
sprite_error* CheckBmpExtent(const BmpLayout& b, int64_t imageBytes) {
  if (b.dataOffset > b.fileLength || imageBytes > b.fileLength - b.dataOffset)
    return SpriteError(700);
  if (b.paletteOffset + int64_t{b.paletteEntries} * b.paletteEntrySize > b.fileLength)
    return SpriteError(700);
  return nullptr;
}

// The byte map of a palette: each pixel field of byte j replaced by the
// stored value of its palette index (1 bit: 1 for a dark entry; 4 and 8
// bits: the grey level). For 1 bit the bit order is reversed as well, so the
// leftmost pixel lands in bit 0.
void BuildByteMap(const unsigned char* palette, int entries, int entrySize, int bits,
                  unsigned char map[256]) {
  unsigned char value[256] = {};
  for (int i = 0; i < entries; ++i) {
    const unsigned char* e = palette + i * entrySize;
    const unsigned mean = (unsigned{e[0]} + e[1] + e[2]) / 3;
    if (bits == 1) value[i] = mean < 128 ? 1 : 0;
    else if (bits == 4) value[i] = static_cast<unsigned char>(mean / 16);
    else value[i] = static_cast<unsigned char>(mean);
  }
  for (int j = 0; j < 256; ++j) {
    unsigned out = 0;
    if (bits == 8) {
      out = value[j];
    } else if (bits == 4) {
      out = unsigned{value[j >> 4]} << 4 | value[j & 15];
    } else {
      for (int k = 0; k < 8; ++k)
        if (value[(j >> (7 - k)) & 1]) out |= 1u << k;
    }
    map[j] = static_cast<unsigned char>(out);
  }
}

// Clears the unused bits at the end of each 1-bit row, so that nothing past
// the width reads as ink.
void ClearPadding1(unsigned char* image, int64_t width, int64_t rows, int64_t rowBytes) {
  const int64_t used = (width + 7) / 8;
  const unsigned char lastMask = static_cast<unsigned char>((width & 7) ? (1u << (width & 7)) - 1 : 0xFF);
  for (int64_t r = 0; r < rows; ++r) {
    unsigned char* row = image + r * rowBytes;
    row[used - 1] &= lastMask;
    std::memset(row + used, 0, static_cast<size_t>(rowBytes - used));
  }
}

sprite_error* LoadBmp(sprite_areainfo* area, const char16_t* path) {
  FILE* f = SpriteOpenRead(path);
  if (!f) return SpriteError(694);
  struct Closer { FILE* f; ~Closer() { std::fclose(f); } } closer{f};
  BmpLayout b;
  if (sprite_error* e = ReadBmpLayout(f, &b)) return e;
  if (b.bits == 24) return SpriteError(695);
  if (b.compression != 0) return SpriteError(764);
  if (b.bits != 1 && b.bits != 4 && b.bits != 8) return SpriteError(701);
  const int64_t rowBytes = Sprite_RowBytes(b.bits, b.width);
  const int64_t imageBytes = rowBytes * b.rows;
  if (rowBytes < 0 || !SpriteImageFits(imageBytes) ||
      area->areasize < imageBytes + kSpriteImageStart)
    return SpriteError(699);
  if (sprite_error* e = CheckBmpExtent(b, imageBytes)) return e;

  unsigned char palette[256 * 4];
  std::memset(palette, 0, sizeof palette);
  const size_t paletteBytes = static_cast<size_t>(b.paletteEntries * b.paletteEntrySize);
  if (fseeko(f, b.paletteOffset, SEEK_SET) != 0 ||
      std::fread(palette, 1, paletteBytes, f) != paletteBytes)
    return SpriteError(700);
  unsigned char map[256];
  BuildByteMap(palette, b.paletteEntries, b.paletteEntrySize, b.bits, map);

  unsigned char* image = Sprite_Image(area);
  std::memset(image, 0, static_cast<size_t>(imageBytes));
  if (fseeko(f, b.dataOffset, SEEK_SET) != 0) return SpriteError(700);
  for (int64_t i = 0; i < b.rows; ++i) {
    unsigned char* row = image + (b.topDown ? i : b.rows - 1 - i) * rowBytes;
    if (std::fread(row, 1, static_cast<size_t>(rowBytes), f) != static_cast<size_t>(rowBytes))
      return SpriteError(700);
  }
  for (int64_t k = 0; k < imageBytes; ++k) image[k] = map[image[k]];
  if (b.bits == 1) ClearPadding1(image, b.width, b.rows, rowBytes);

  area->areasize = static_cast<int32_t>(imageBytes + 16);
  area->firstoffset = 16;
  SpriteFillHeader(area, "scanned", b.bits, b.width, b.rows, rowBytes);
  return nullptr;
}

struct TiffCloser {
  TIFF* t;
  ~TiffCloser() {
    if (t) TIFFClose(t);
  }
};

// Opens the file and selects page g_ImageNumberInFile; null on failure.
TIFF* OpenTiffPage(const char16_t* path) {
  SpriteTiffQuiet();
  std::string posix;
  if (!SpritePosixPath(path, &posix)) return nullptr;
  TIFF* t = TIFFOpen(posix.c_str(), "r");
  if (!t) return nullptr;
  if (g_ImageNumberInFile < 0 || !TIFFSetDirectory(t, static_cast<tdir_t>(g_ImageNumberInFile))) {
    TIFFClose(t);
    return nullptr;
  }
  return t;
}

// Whether the bytes the file stores for the page could decode to a page of
// `rows` rows at all: a CCITT code takes at least one bit a row, Deflate
// gives at most 1,032 bytes a byte, LZW 4,096, PackBits 64, and stored rows
// need every byte. A tiny file that declares a huge page is refused before
// anything is allocated or decoded. Other codes are not judged.
bool TiffDataCanHoldPage(TIFF* t, int64_t rows) {
  uint16_t compression = COMPRESSION_NONE, planar = PLANARCONFIG_CONTIG, spp = 1;
  TIFFGetFieldDefaulted(t, TIFFTAG_COMPRESSION, &compression);
  TIFFGetFieldDefaulted(t, TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &spp);
  const bool tiled = TIFFIsTiled(t) != 0;
  const uint32_t pieces = tiled ? TIFFNumberOfTiles(t) : TIFFNumberOfStrips(t);
  uint64_t stored = 0;
  for (uint32_t i = 0; i < pieces; ++i) stored += TIFFGetStrileByteCount(t, i);
  const uint64_t planes = planar == PLANARCONFIG_SEPARATE ? spp : 1;
  const uint64_t decoded = tiled ? TIFFTileSize64(t) * pieces
                                 : TIFFScanlineSize64(t) * static_cast<uint64_t>(rows) * planes;
  switch (compression) {
    case COMPRESSION_CCITTRLE:
    case COMPRESSION_CCITTFAX3:
    case COMPRESSION_CCITTFAX4:
    case COMPRESSION_CCITTRLEW:
      return tiled || stored * 8 >= static_cast<uint64_t>(rows) * planes;
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE: return stored * 1032 >= decoded;
    case COMPRESSION_LZW: return stored * 4096 >= decoded;
    case COMPRESSION_PACKBITS: return stored * 64 >= decoded;
    case COMPRESSION_NONE: return stored >= decoded;
    default: return true;
  }
}

int TiffDpi(TIFF* t) {
  uint16_t unit = RESUNIT_INCH;
  TIFFGetFieldDefaulted(t, TIFFTAG_RESOLUTIONUNIT, &unit);
  if (unit == RESUNIT_NONE) return kDefaultDpi;
  float x = 0;
  if (!TIFFGetField(t, TIFFTAG_XRESOLUTION, &x)) return kDefaultDpi;
  double dpi = unit == RESUNIT_CENTIMETER ? x * 2.54 : x;
  // Guards the conversion: a resolution that is no number of pixels.
  if (!(dpi >= 1.0 && dpi < 1.0e6)) return kDefaultDpi;
  return static_cast<int>(dpi);
}

// Bilevel rows as stored: set bits are black for min-is-white and white for
// min-is-black, leftmost pixel in the high bit.
bool ReadBilevelRows(TIFF* t, uint16_t photometric, int64_t width, int64_t rows,
                     int64_t rowBytes, unsigned char* image) {
  const tmsize_t lineSize = TIFFScanlineSize(t);
  const int64_t used = (width + 7) / 8;
  if (lineSize < used) return false;
  std::vector<unsigned char> line(static_cast<size_t>(lineSize));
  unsigned char rev[256];
  for (int j = 0; j < 256; ++j) {
    unsigned char b = static_cast<unsigned char>(j);
    reverseEndian(&b);
    rev[j] = photometric == PHOTOMETRIC_MINISWHITE ? b : static_cast<unsigned char>(~b);
  }
  for (int64_t r = 0; r < rows; ++r) {
    if (TIFFReadScanline(t, line.data(), static_cast<uint32_t>(r), 0) < 0) return false;
    unsigned char* row = image + r * rowBytes;
    for (int64_t k = 0; k < used; ++k) row[k] = rev[line[static_cast<size_t>(k)]];
  }
  ClearPadding1(image, width, rows, rowBytes);
  return true;
}

// 8-bit grey rows as stored, inverted for min-is-white: the levels libtiff's
// raster would give, without building a 32-bit raster of the whole page.
bool ReadGreyRows(TIFF* t, uint16_t photometric, int64_t width, int64_t rows, int64_t rowBytes,
                  unsigned char* image) {
  const tmsize_t lineSize = TIFFScanlineSize(t);
  if (lineSize < width) return false;
  std::vector<unsigned char> line(static_cast<size_t>(lineSize));
  for (int64_t r = 0; r < rows; ++r) {
    unsigned char* row = image + r * rowBytes;
    if (TIFFReadScanline(t, line.data(), static_cast<uint32_t>(r), 0) < 0) return false;
    if (photometric == PHOTOMETRIC_MINISWHITE) {
      for (int64_t x = 0; x < width; ++x)
        row[x] = static_cast<unsigned char>(255 - line[static_cast<size_t>(x)]);
    } else {
      std::memcpy(row, line.data(), static_cast<size_t>(width));
    }
    std::memset(row + width, 0, static_cast<size_t>(rowBytes - width));
  }
  return true;
}

// Rows decoded through the RGBA raster at a time: whole strips or tiles
// (so none is decoded twice), at least kRgbaBandRows of them, and never a
// raster of more than kRgbaBandPixels (a page held in one tall strip is
// then decoded again from its start for each band, which costs time but
// never memory).
constexpr int64_t kRgbaBandRows = 64;
constexpr int64_t kRgbaBandPixels = int64_t{1} << 25;

int64_t RgbaBandRows(TIFF* t, int64_t width, int64_t rows) {
  uint32_t unit = 0;
  if (TIFFIsTiled(t)) TIFFGetField(t, TIFFTAG_TILELENGTH, &unit);
  else TIFFGetFieldDefaulted(t, TIFFTAG_ROWSPERSTRIP, &unit);
  const int64_t u = unit == 0 || unit > rows ? rows : int64_t{unit};
  int64_t band = u < kRgbaBandRows ? (kRgbaBandRows + u - 1) / u * u : u;
  const int64_t most = kRgbaBandPixels / width > 0 ? kRgbaBandPixels / width : 1;
  if (band > most) band = most >= u ? most / u * u : most;
  return band < rows ? band : rows;
}

// Any page through libtiff's RGBA raster, a band of rows at a time. A strip
// or tile that fails to decode fails the page (725): nothing is carried on
// from an earlier strip.
sprite_error* ReadRgbaRows(TIFF* t, int bits, int64_t width, int64_t rows, int64_t rowBytes,
                           unsigned char* image) {
  const int64_t band = RgbaBandRows(t, width, rows);
  const uint64_t pixels = static_cast<uint64_t>(width) * static_cast<uint64_t>(band);
  char why[1024] = {};
  TIFFRGBAImage img;
  if (!TIFFRGBAImageOK(t, why) || !TIFFRGBAImageBegin(&img, t, 1, why)) return SpriteError(725);
  struct Ender {
    TIFFRGBAImage* img;
    ~Ender() { TIFFRGBAImageEnd(img); }
  } ender{&img};
  if (int64_t{img.width} != width || int64_t{img.height} != rows) return SpriteError(725);
  // libtiff turns each band the right way up; a page stored bottom row first
  // also has its bands in reverse order.
  img.req_orientation = ORIENTATION_TOPLEFT;
  const bool bottomFirst = img.orientation == ORIENTATION_BOTLEFT ||
                           img.orientation == ORIENTATION_BOTRIGHT ||
                           img.orientation == ORIENTATION_LEFTBOT ||
                           img.orientation == ORIENTATION_RIGHTBOT;
  std::vector<uint32_t> raster;
  try {
    raster.resize(static_cast<size_t>(pixels));
  } catch (const std::bad_alloc&) {
    return SpriteError(724);
  }
  std::memset(image, 0, static_cast<size_t>(rowBytes * rows));
  for (int64_t top = 0; top < rows; top += band) {
    const int64_t n = rows - top < band ? rows - top : band;
    img.row_offset = static_cast<int>(top);
    img.col_offset = 0;
    if (!TIFFRGBAImageGet(&img, raster.data(), static_cast<uint32_t>(width),
                          static_cast<uint32_t>(n)))
      return SpriteError(725);
    for (int64_t r = 0; r < n; ++r) {
      const uint32_t* src = raster.data() + r * width;
      unsigned char* row = image + (bottomFirst ? rows - top - n + r : top + r) * rowBytes;
      for (int64_t x = 0; x < width; ++x) {
        const unsigned grey = greyValueFromTIFF(src[x]);
        if (bits == 8) {
          row[x] = static_cast<unsigned char>(grey);
        } else if (bits == 4) {
          // Left pixel in the high nibble.
          row[x / 2] |= static_cast<unsigned char>((grey >> 4) << ((x & 1) ? 0 : 4));
        } else if (grey < 128) {
          row[x / 8] |= static_cast<unsigned char>(1u << (x & 7));
        }
      }
    }
  }
  return nullptr;
}

sprite_error* LoadTiff(sprite_areainfo* area, const char16_t* path) {
  TIFF* t = OpenTiffPage(path);
  if (!t) return SpriteError(725);
  TiffCloser closer{t};
  uint32_t w = 0, h = 0;
  uint16_t bps = 1, spp = 1, photometric = 0xFFFF, orientation = ORIENTATION_TOPLEFT;
  if (!TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w) || !TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h) ||
      w == 0 || h == 0)
    return SpriteError(725);
  TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &bps);
  TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &spp);
  TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &photometric);
  TIFFGetFieldDefaulted(t, TIFFTAG_ORIENTATION, &orientation);
  if (w > kSpriteMaxSide || h > kSpriteMaxSide) return SpriteError(726);
  if (bps != 1 && bps != 4 && bps != 8) return SpriteError(701);
  if (!TiffDataCanHoldPage(t, h)) return SpriteError(725);
  const int64_t rowBytes = Sprite_RowBytes(bps, w);
  const int64_t imageBytes = rowBytes * h;
  if (rowBytes < 0 || !SpriteImageFits(imageBytes) ||
      area->areasize < imageBytes + kSpriteImageStart)
    return SpriteError(699);

  unsigned char* image = Sprite_Image(area);
  const bool bilevel = bps == 1 && spp == 1 && !TIFFIsTiled(t) &&
                       orientation == ORIENTATION_TOPLEFT &&
                       (photometric == PHOTOMETRIC_MINISWHITE ||
                        photometric == PHOTOMETRIC_MINISBLACK);
  const bool grey = bps == 8 && spp == 1 && !TIFFIsTiled(t) &&
                    orientation == ORIENTATION_TOPLEFT &&
                    (photometric == PHOTOMETRIC_MINISWHITE ||
                     photometric == PHOTOMETRIC_MINISBLACK);
  if (bilevel) {
    if (!ReadBilevelRows(t, photometric, w, h, rowBytes, image)) return SpriteError(725);
  } else if (grey) {
    if (!ReadGreyRows(t, photometric, w, h, rowBytes, image)) return SpriteError(725);
  } else if (sprite_error* e = ReadRgbaRows(t, bps, w, h, rowBytes, image)) {
    return e;
  }
  area->areasize = static_cast<int32_t>(imageBytes + 16);
  area->firstoffset = 16;
  SpriteFillHeader(area, "scanned", bps, w, h, rowBytes);
  return nullptr;
}

} // namespace

sprite_error* SpriteLoadTiffThroughRgba(sprite_areainfo* area, const char16_t* path) {
  TIFF* t = OpenTiffPage(path);
  if (!t) return SpriteError(725);
  TiffCloser closer{t};
  uint32_t w = 0, h = 0;
  uint16_t bps = 1;
  if (!TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w) || !TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h) ||
      w == 0 || h == 0)
    return SpriteError(725);
  if (w > kSpriteMaxSide || h > kSpriteMaxSide) return SpriteError(726);
  TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &bps);
  if (bps != 1 && bps != 4 && bps != 8) return SpriteError(701);
  const int64_t rowBytes = Sprite_RowBytes(bps, w);
  const int64_t imageBytes = rowBytes * h;
  if (!SpriteImageFits(imageBytes) || area->areasize < imageBytes + kSpriteImageStart)
    return SpriteError(699);
  if (sprite_error* e = ReadRgbaRows(t, bps, w, h, rowBytes, Sprite_Image(area))) return e;
  area->areasize = static_cast<int32_t>(imageBytes + 16);
  area->firstoffset = 16;
  SpriteFillHeader(area, "scanned", bps, w, h, rowBytes);
  return nullptr;
}

sprite_error* Sprite_Load(sprite_areainfo* area, const char16_t* path) {
  if (!area) return SpriteError(707);
  switch (SpriteKindOfFile(path)) {
    case SpriteFileKind::Bmp: return LoadBmp(area, path);
    case SpriteFileKind::Tiff: return LoadTiff(area, path);
    // Neither kind: nothing this layer can read.
    default: return SpriteError(725);
  }
}

sprite_error* Sprite_PreLoad(const char16_t* path, int* size, int* width, int* height,
                             int* depth, int* dpi, bool raw) {
  sp_error.errnum = 0;
  int bits = 0;
  int64_t w = 0, rows = 0;
  switch (SpriteKindOfFile(path)) {
    case SpriteFileKind::Bmp: {
      FILE* f = SpriteOpenRead(path);
      if (!f) return SpriteError(694);
      struct Closer { FILE* f; ~Closer() { std::fclose(f); } } closer{f};
      BmpLayout b;
      if (sprite_error* e = ReadBmpLayout(f, &b)) return e;
      *dpi = b.dpi;
      if (b.bits == 24) return SpriteError(695);
      if (b.compression != 0) return SpriteError(764);
      if (b.bits < 1 || b.bits > 32) return SpriteError(698);
      const int64_t imageBytes = RawRowBytes(b.bits, b.width) * b.rows;
      if (!SpriteImageFits(imageBytes)) return SpriteError(699);
      if (sprite_error* e = CheckBmpExtent(b, imageBytes)) return e;
      bits = b.bits;
      w = b.width;
      rows = b.rows;
      break;
    }
    case SpriteFileKind::Tiff: {
      TIFF* t = OpenTiffPage(path);
      if (!t) {
        *width = *height = *dpi = 0;
        return SpriteError(725);
      }
      TiffCloser closer{t};
      uint32_t tw = 0, th = 0;
      uint16_t bps = 1;
      TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &tw);
      TIFFGetField(t, TIFFTAG_IMAGELENGTH, &th);
      TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &bps);
      *dpi = TiffDpi(t);
      if (tw == 0 || th == 0) {
        *width = *height = 0;
        return SpriteError(725);
      }
      if (tw > kSpriteMaxSide || th > kSpriteMaxSide) return SpriteError(726);
      if (!TiffDataCanHoldPage(t, th)) return SpriteError(725);
      if (!SpriteImageFits(RawRowBytes(bps, tw) * int64_t{th})) return SpriteError(699);
      bits = bps;
      w = tw;
      rows = th;
      break;
    }
    default:
      return nullptr;
  }
  const int64_t rowBytes = RawRowBytes(bits, w);
  if (raw) {
    *depth = bits;
    *size = static_cast<int>(rowBytes * rows);
    *width = static_cast<int>(w);
    *height = static_cast<int>(rows);
  } else {
    if (const int32_t mode = SpriteModeForBits(bits)) *depth = mode;
    *size = static_cast<int>(rowBytes * rows + 1024);
    *width = static_cast<int>(rowBytes / 4 - 1);
    *height = static_cast<int>(rows - 1);
  }
  return nullptr;
}
