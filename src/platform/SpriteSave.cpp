// Writing page images as BMP, TIFF and PICT files.
//
// Every writer writes to a temporary file beside the target, checks every
// write, and renames it into place only when the whole file is written; a
// refused or failed write leaves the old file as it was.
//
// BMP: 40-byte header, grey palette, rows bottom-up, 1-bit rows with the
// leftmost pixel in the high bit (the loader's order reversed) and palette
// entry 0 white, so a written file loads back to the same bits.
// TIFF: always 1 bit, CCITT modified Huffman run-length, min-is-white.
// PICT: a version 2 picture holding one PackBitsRect of the image.
#include "platform/SpriteInternal.h"

#include "host/ByteIO.h"
#include "platform/SafeFile.h"

#include <tiffio.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace {

ShownPageQuery g_shownPage = nullptr;

ShownPageImage ShownPage() {
  return g_shownPage ? g_shownPage() : ShownPageImage{nullptr, 0};
}

// The shown page's resolution, or the no-unit resolution when none is shown.
int ShownDpi() {
  const int dpi = ShownPage().dpi;
  return dpi > 0 ? dpi : 200;
}

struct Geometry {
  int bits = 0;
  int64_t width = 0; // pixels
  int64_t rows = 0;
  int64_t rowBytes = 0;
};

// The area's sprite: 707 without an area, 701 for a mode of another depth.
sprite_error* ReadGeometry(sprite_areainfo* area, Geometry* g) {
  if (!area || area->numsprites < 1) return SpriteError(707);
  sprite_header* h = Sprite_Header(area);
  char name[12];
  Sprite_GetName(area, name, 1);
  sprite_info info;
  if (sprite_error* e = Sprite_ReadInfo(area, name, &info)) return e;
  g->bits = Sprite_ModeBits(h->mode);
  g->width = info.width;
  g->rows = info.height;
  g->rowBytes = int64_t{h->width + 1} * 4;
  // A header that does not describe its own rows is not written.
  if (g->width < 1 || g->rows < 1 || g->rowBytes != Sprite_RowBytes(g->bits, g->width) ||
      g->rowBytes * g->rows > int64_t{area->areasize} - 16)
    return SpriteError(707);
  return nullptr;
}

sprite_error* WriteBmp(sprite_areainfo* area, const unsigned char* rows, const char16_t* path,
                       int32_t pixelsPerMetre) {
  Geometry g;
  if (sprite_error* e = ReadGeometry(area, &g)) return e;
  // One row is prepared in a buffer of 16 KiB.
  if (g.width > 16383) return SpriteError(705);
  CSafeFileWriter out(path);
  FILE* f = out.Stream();
  if (!f) return SpriteError(702);
  auto write = [f](const void* data, size_t n) { return std::fwrite(data, 1, n, f) == n; };

  const uint32_t dataOffset = g.bits == 1 ? 62 : g.bits == 4 ? 118 : 1078;
  host::ByteWriter header;
  header.U8('B');
  header.U8('M');
  header.U32LE(static_cast<uint32_t>(g.rowBytes * g.rows + dataOffset));
  header.U32LE(0);  // reserved
  header.U32LE(dataOffset);
  header.U32LE(40);  // information header
  header.U32LE(static_cast<uint32_t>(g.width));
  header.U32LE(static_cast<uint32_t>(g.rows));
  header.U16LE(1);  // planes
  header.U16LE(static_cast<uint32_t>(g.bits));
  header.U32LE(0);  // no compression
  header.U32LE(0);  // image size (may be 0 uncompressed)
  header.U32LE(static_cast<uint32_t>(pixelsPerMetre));
  header.U32LE(static_cast<uint32_t>(pixelsPerMetre));
  header.U32LE(0);  // colours used: all
  header.U32LE(0);  // important colours: all
  if (!write(header.Get().data(), header.Size())) return SpriteError(706);

  unsigned char palette[256 * 4];
  const int entries = 1 << g.bits;
  for (int k = 0; k < entries; ++k) {
    unsigned grey;
    if (g.bits == 1) grey = k == 0 ? 255 : 0;
    else if (g.bits == 4) grey = 255 * k / 16;
    else grey = static_cast<unsigned>(k);
    palette[k * 4] = palette[k * 4 + 1] = palette[k * 4 + 2] = static_cast<unsigned char>(grey);
    palette[k * 4 + 3] = 0;
  }
  if (!write(palette, static_cast<size_t>(entries * 4))) return SpriteError(706);

  unsigned char buffer[16384];
  for (int64_t r = g.rows - 1; r >= 0; --r) {
    const unsigned char* src = rows + r * g.rowBytes;
    std::memcpy(buffer, src, static_cast<size_t>(g.rowBytes));
    if (g.bits == 1)
      for (int64_t k = 0; k < g.rowBytes; ++k) reverseEndian(&buffer[k]);
    if (!write(buffer, static_cast<size_t>(g.rowBytes))) return SpriteError(706);
  }
  if (out.Commit()) return SpriteError(706);
  return nullptr;
}

// 1-bit row of the file: ink bits, leftmost pixel in the high bit. Grey
// images are thresholded at half their range, as the file holds 1 bit.
void TiffRow(const Geometry& g, const unsigned char* src, unsigned char* line) {
  const int64_t used = (g.width + 7) / 8;
  if (g.bits == 1) {
    static const struct Reversed {
      unsigned char of[256];
      Reversed() {
        for (int j = 0; j < 256; ++j) {
          of[j] = static_cast<unsigned char>(j);
          reverseEndian(&of[j]);
        }
      }
    } rev;
    for (int64_t k = 0; k < used; ++k) line[k] = rev.of[src[k]];
    return;
  }
  std::memset(line, 0, static_cast<size_t>(used));
  for (int64_t x = 0; x < g.width; ++x) {
    const unsigned v = g.bits == 8 ? src[x] : (src[x / 2] >> ((x & 1) ? 0 : 4)) & 15;
    const bool ink = g.bits == 8 ? v < 128 : v < 8;
    if (ink) line[x / 8] |= static_cast<unsigned char>(0x80u >> (x & 7));
  }
}

// PackBits with literal runs only: every row stays within its bound.
void PackRow(const unsigned char* row, size_t n, std::vector<unsigned char>& out) {
  for (size_t k = 0; k < n; k += 128) {
    const size_t run = n - k < 128 ? n - k : 128;
    out.push_back(static_cast<unsigned char>(run - 1));
    out.insert(out.end(), row + k, row + k + run);
  }
}

} // namespace

void Sprite_SetShownPageQuery(ShownPageQuery query) { g_shownPage = query; }

sprite_error* Sprite_Save(sprite_areainfo* area, const char16_t* path) {
  if (!area) return SpriteError(707);
  const ShownPageImage shown = ShownPage();
  int32_t ppm = 3780;
  if (shown.image == area && shown.dpi > 0) ppm = static_cast<int32_t>(shown.dpi * 39.37);
  return WriteBmp(area, Sprite_Image(area), path, ppm);
}

sprite_error* Sprite_SaveMem(sprite_areainfo* area, const unsigned char* bits,
                             const char16_t* path) {
  if (!area || !bits) return SpriteError(707);
  return WriteBmp(area, bits, path, 3780);
}

sprite_error* Sprite_SaveTIFF(sprite_areainfo* area, const char16_t* path) {
  Geometry g;
  if (sprite_error* e = ReadGeometry(area, &g)) return e;
  CSafeFileWriter out(path);
  if (!out.Stream()) return SpriteError(702);
  // libtiff writes the temporary file through a descriptor of its own,
  // which it closes; the writer then syncs and renames the file.
  SpriteTiffQuiet();
  const int fd = dup(fileno(out.Stream()));
  TIFF* t = fd >= 0 ? TIFFFdOpen(fd, "page.tif", "w") : nullptr;
  if (!t) {
    if (fd >= 0) close(fd);
    return SpriteError(702);
  }
  const float dpi = static_cast<float>(ShownDpi());
  bool ok = TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH) &&
            TIFFSetField(t, TIFFTAG_XRESOLUTION, dpi) &&
            TIFFSetField(t, TIFFTAG_YRESOLUTION, dpi) &&
            TIFFSetField(t, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(g.width)) &&
            TIFFSetField(t, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(g.rows)) &&
            TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTRLE) &&
            TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 200) &&
            TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
            TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1) &&
            TIFFSetField(t, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT) &&
            TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  std::vector<unsigned char> line(static_cast<size_t>(Sprite_RowBytes(1, g.width)));
  const unsigned char* image = Sprite_Image(area);
  for (int64_t r = 0; ok && r < g.rows; ++r) {
    TiffRow(g, image + r * g.rowBytes, line.data());
    ok = TIFFWriteScanline(t, line.data(), static_cast<uint32_t>(r), 0) == 1;
  }
  ok = ok && TIFFFlush(t) == 1;
  TIFFClose(t);
  if (!ok || out.Commit()) return SpriteError(704);
  File_SetType(path, FILEKIND_TIFF);
  return nullptr;
}

sprite_error* Sprite_SavePict(sprite_areainfo* area, const char16_t* path) {
  Geometry g;
  if (sprite_error* e = ReadGeometry(area, &g)) return e;
  // QuickDraw rectangles and row lengths are 16-bit; rowBytes below 0x4000.
  if (g.width > 32767 || g.rows > 32767 || g.rowBytes >= 0x4000) return SpriteError(696);

  host::ByteWriter pic;
  pic.U16BE(0); // picture size: low 16 bits, filled in below
  const uint32_t h = static_cast<uint32_t>(g.rows), w = static_cast<uint32_t>(g.width);
  auto rect = [&](uint32_t top, uint32_t left, uint32_t bottom, uint32_t right) {
    pic.U16BE(top);
    pic.U16BE(left);
    pic.U16BE(bottom);
    pic.U16BE(right);
  };
  rect(0, 0, h, w);
  pic.U16BE(0x0011); // version
  pic.U16BE(0x02FF);
  // Extended version 2 header: the page's resolution as 16.16 fixed point.
  const uint32_t res = static_cast<uint32_t>(ShownDpi()) << 16;
  pic.U16BE(0x0C00);
  pic.U16BE(0xFFFE);
  pic.U16BE(0);
  pic.U32BE(res);
  pic.U32BE(res);
  rect(0, 0, h, w);
  pic.U32BE(0);
  pic.U16BE(0x0001); // clip region: the picture's rectangle
  pic.U16BE(10);
  rect(0, 0, h, w);

  // PackBitsRect: an indexed pixel map with a grey table (0 white for 1 bit,
  // 0 black for the grey depths, as the image holds them).
  pic.U16BE(0x0098);
  pic.U16BE(0x8000 | static_cast<uint32_t>(g.rowBytes));
  rect(0, 0, h, w);
  pic.U16BE(0);      // pixel map version
  pic.U16BE(0);      // packing
  pic.U32BE(0);      // packed size
  pic.U32BE(72u << 16);
  pic.U32BE(72u << 16);
  pic.U16BE(0);      // indexed
  pic.U16BE(static_cast<uint32_t>(g.bits));
  pic.U16BE(1);      // components
  pic.U16BE(static_cast<uint32_t>(g.bits));
  pic.U32BE(0);
  pic.U32BE(0);
  pic.U32BE(0);
  const int entries = 1 << g.bits;
  pic.U32BE(0);      // colour table seed
  pic.U16BE(0);
  pic.U16BE(static_cast<uint32_t>(entries - 1));
  for (int k = 0; k < entries; ++k) {
    uint32_t grey;
    if (g.bits == 1) grey = k == 0 ? 0xFFFF : 0;
    else grey = static_cast<uint32_t>(k * 0xFFFF / (entries - 1));
    pic.U16BE(static_cast<uint32_t>(k));
    pic.U16BE(grey);
    pic.U16BE(grey);
    pic.U16BE(grey);
  }
  rect(0, 0, h, w); // source
  rect(0, 0, h, w); // destination
  pic.U16BE(0);   // source copy

  // QuickDraw rows: leftmost pixel in the high bit.
  std::vector<unsigned char> row(static_cast<size_t>(g.rowBytes)), packed;
  const unsigned char* image = Sprite_Image(area);
  for (int64_t r = 0; r < g.rows; ++r) {
    std::memcpy(row.data(), image + r * g.rowBytes, row.size());
    if (g.bits == 1)
      for (auto& b : row) reverseEndian(&b);
    if (g.rowBytes < 8) {
      pic.Bytes(row.data(), row.size());
      continue;
    }
    packed.clear();
    PackRow(row.data(), row.size(), packed);
    if (g.rowBytes > 250) pic.U16BE(static_cast<uint32_t>(packed.size()));
    else pic.U8(static_cast<uint32_t>(packed.size()));
    pic.Bytes(packed.data(), packed.size());
  }
  if (pic.Size() & 1) pic.U8(0);
  pic.U16BE(0x00FF); // end of picture
  pic.Get()[0] = static_cast<uint8_t>(pic.Size() >> 8);
  pic.Get()[1] = static_cast<uint8_t>(pic.Size());

  CSafeFileWriter out(path);
  FILE* f = out.Stream();
  if (!f) return SpriteError(702);
  // The 512-byte file header holds the text of message 703.
  unsigned char header[512];
  std::memset(header, 0, sizeof header);
  char16_t text[256] = {};
  UniLoadString(nullptr, 703, text, 251);
  for (int k = 0; k < 511 && text[k]; ++k)
    header[k] = text[k] < 0x80 ? static_cast<unsigned char>(text[k]) : '?';
  if (std::fwrite(header, 1, sizeof header, f) != sizeof header ||
      std::fwrite(pic.Get().data(), 1, pic.Size(), f) != pic.Size() || out.Commit())
    return SpriteError(704);
  File_SetType(path, FILEKIND_PICT);
  return nullptr;
}

sprite_error* PC_Wimp_ReadPixTrans(sprite_areainfo* area, scale_block* factors,
                                   unsigned char* table) {
  if (factors) *factors = scale_block{1, 1, 1, 1};
  if (!area || area->numsprites < 1) return SpriteError(707);
  const int bits = Sprite_ModeBits(Sprite_Header(area)->mode);
  if (!bits) return SpriteError(701);
  if (table)
    for (int k = 0; k < (1 << bits); ++k) table[k] = static_cast<unsigned char>(k);
  return nullptr;
}
