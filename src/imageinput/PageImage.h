// A page picture held as a page-image area: a 16-byte area header, one
// 44-byte picture header and the rows, the layout the Sprite_ family and the
// page store use, so that an area made here can be handed to them unchanged.
//
//   1 bit:  pixel x is bit (x mod 8) of byte x / 8 (bit 0 the leftmost), 1 ink.
//   4 bits: two pixels a byte, the left one in the high nibble, 0 black.
//   8 bits: one byte a pixel, 0 black, 255 white.
// Rows are padded to 32 bits; padding bits are kept zero by every operation.
#ifndef TALLOWMERE_IMAGEINPUT_PAGEIMAGE_H
#define TALLOWMERE_IMAGEINPUT_PAGEIMAGE_H

#include <cstdint>
#include <string>
#include <vector>

namespace imageinput {

class PageImage {
 public:
  static constexpr int kAreaHeader = 16;
  static constexpr int kImageStart = 60;  // area header + picture header
  static constexpr int kMaxSide = 32767;  // rectangles of the page are 16-bit

  // Makes a blank (all-zero) picture; bpp 1, 4 or 8. False for a size outside
  // 1..kMaxSide, another depth, or no memory; the picture is then unchanged.
  bool Create(int width, int height, int bpp, const char* name = "scanned");
  // Takes over a whole area (for instance one filled by the page-image
  // loader) after checking its header against its size; false when it does
  // not describe a 1-, 4- or 8-bit picture that fits the block.
  bool Adopt(std::vector<uint8_t> area);

  bool empty() const { return m_area.empty(); }
  int width() const { return m_width; }
  int height() const { return m_height; }
  int bpp() const { return m_bpp; }
  int rowBytes() const { return m_rowBytes; }
  int mode() const;  // 18, 20 or 21
  std::string name() const;

  uint8_t* pixels() { return m_area.data() + kImageStart; }
  const uint8_t* pixels() const { return m_area.data() + kImageStart; }
  uint8_t* row(int y) { return pixels() + static_cast<size_t>(y) * m_rowBytes; }
  const uint8_t* row(int y) const { return pixels() + static_cast<size_t>(y) * m_rowBytes; }

  const std::vector<uint8_t>& area() const { return m_area; }
  std::vector<uint8_t> TakeArea();  // leaves this picture empty
  void Free();
  void Swap(PageImage& other);

  // Bytes a row takes at a depth: 1 bit ceil(w/8), 4 bits ceil(w/8) * 4,
  // 8 bits w, each rounded up to a multiple of 4. 0 for a bad depth.
  static int RowBytesFor(int width, int bpp);

 private:
  std::vector<uint8_t> m_area;
  int m_width = 0, m_height = 0, m_bpp = 0, m_rowBytes = 0;
};

}  // namespace imageinput

#endif
