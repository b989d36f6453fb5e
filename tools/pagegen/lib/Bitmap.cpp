/*
 * Merges 1-bit pages and moves them to and from TIFF files through libtiff. A Bitmap keeps its
 * leftmost pixel in the lowest bit of a word, while the TIFF rows here keep it in the highest bit
 * of a byte, so both directions repack pixel by pixel. Failures return false with a message, after
 * closing the file if it was opened.
 */
#include "pagegen/lib/Bitmap.h"

#include <tiffio.h>

#include <cstdarg>

namespace pagegen {

namespace {
// libtiff's own warnings would end up on the tool's output.
void Quiet(const char*, const char*, va_list) {}
}  // namespace

void Bitmap::unite(const Bitmap& other) {
  // Works word by word, so pixels line up only if both pages have the same width.
  for (size_t i = 0; i < bits.size() && i < other.bits.size(); ++i) bits[i] |= other.bits[i];
}

bool WriteTiff(const Bitmap& page, int dpi, const std::string& path, std::string* error) {
  TIFFSetWarningHandler(Quiet);
  TIFF* t = TIFFOpen(path.c_str(), "w");
  if (t == nullptr) {
    *error = "cannot write " + path;
    return false;
  }
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(page.width));
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(page.height));
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, uint16_t(1));
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, uint16_t(1));
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
  TIFFSetField(t, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, uint32_t(page.height));
  TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  TIFFSetField(t, TIFFTAG_XRESOLUTION, float(dpi));
  TIFFSetField(t, TIFFTAG_YRESOLUTION, float(dpi));
  std::vector<unsigned char> row(size_t(page.width + 7) / 8);
  bool ok = true;
  for (int r = 0; r < page.height && ok; ++r) {
    // Black bits are only ever added below, so the row must be cleared first. Pixel 10 lands in
    // byte 1 with mask 0x20.
    std::fill(row.begin(), row.end(), 0);
    for (int c = 0; c < page.width; ++c)
      if (page.get(r, c)) row[size_t(c / 8)] |= static_cast<unsigned char>(0x80u >> (c % 8));
    ok = TIFFWriteScanline(t, row.data(), uint32_t(r), 0) >= 0;
  }
  TIFFClose(t);
  if (!ok) *error = "cannot write " + path;
  return ok;
}

bool ReadTiff(const std::string& path, Bitmap* page, std::string* error) {
  TIFFSetWarningHandler(Quiet);
  // Errors are silenced as well as warnings; libtiff keeps these handlers for the whole process.
  TIFFSetErrorHandler(Quiet);
  TIFF* t = TIFFOpen(path.c_str(), "r");
  if (t == nullptr) {
    *error = "cannot read " + path;
    return false;
  }
  uint32_t w = 0, h = 0;
  uint16_t bits = 0, photometric = PHOTOMETRIC_MINISWHITE;
  TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
  TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &photometric);
  // Checked before the page is allocated, which bounds its size.
  if (bits != 1 || w == 0 || h == 0 || w > 60000 || h > 60000) {
    TIFFClose(t);
    *error = "not a 1-bit page: " + path;
    return false;
  }
  *page = Bitmap(int(w), int(h));
  std::vector<unsigned char> row(size_t(TIFFScanlineSize(t)) + 8);
  for (uint32_t r = 0; r < h; ++r) {
    if (TIFFReadScanline(t, row.data(), r, 0) < 0) {
      TIFFClose(t);
      *error = "cannot read " + path;
      return false;
    }
    for (uint32_t c = 0; c < w; ++c) {
      int v = (row[c / 8] >> (7 - c % 8)) & 1;
      // Here 0 means black, so the bit is inverted to fit Bitmap, where 1 is black.
      if (photometric == PHOTOMETRIC_MINISBLACK) v = 1 - v;
      if (v) page->set(int(r), int(c));
    }
  }
  TIFFClose(t);
  return true;
}

}  // namespace pagegen
