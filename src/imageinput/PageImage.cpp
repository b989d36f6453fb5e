// Page-image areas: header writing and checking.
#include "imageinput/PageImage.h"

#include <cstring>
#include <new>

#include "host/ByteIO.h"

namespace imageinput {
namespace {

// The sprite area's words, low byte first.
void Put32(uint8_t* p, uint32_t v) { host::WriteU32LE(p, v); }
uint32_t Get32(const uint8_t* p) { return host::ReadU32LE(p); }

// Create writes 18, 20 or 21; areas made elsewhere may also carry 25, 27 or 28. The 0 for any
// other mode is what makes Adopt refuse the area.
int BppOfMode(uint32_t mode) {
  switch (mode) {
    case 18: case 25: return 1;
    case 20: case 27: return 4;
    case 21: case 28: return 8;
    default: return 0;
  }
}

}  // namespace

int PageImage::RowBytesFor(int width, int bpp) {
  if (width <= 0) return 0;
  switch (bpp) {
    // Each case rounds up to whole 32-bit words: 33 pixels at 1 bit need 2 words, so 8 bytes, and
    // 9 pixels at 4 bits also need 2.
    case 1: return ((width + 31) / 32) * 4;
    case 4: return ((width + 7) / 8) * 4;
    case 8: return ((width + 3) / 4) * 4;
    default: return 0;
  }
}

int PageImage::mode() const { return m_bpp == 1 ? 18 : m_bpp == 4 ? 20 : m_bpp == 8 ? 21 : 0; }

std::string PageImage::name() const {
  if (m_area.empty()) return {};
  const char* p = reinterpret_cast<const char*>(m_area.data() + 20);
  // The name field is 12 bytes and an adopted area may fill it with no terminator, so the length
  // is bounded.
  return std::string(p, strnlen(p, 12));
}

bool PageImage::Create(int width, int height, int bpp, const char* name) {
  const int rowBytes = RowBytesFor(width, bpp);
  if (rowBytes == 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return false;
  const size_t imageBytes = size_t(rowBytes) * size_t(height);
  std::vector<uint8_t> area;
  try {
    area.assign(imageBytes + kImageStart, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  uint8_t* a = area.data();
  Put32(a + 0, uint32_t(imageBytes + kAreaHeader + 44));
  Put32(a + 4, 1);
  Put32(a + 8, kAreaHeader);
  Put32(a + 12, uint32_t(imageBytes + kAreaHeader));
  Put32(a + 16, uint32_t(imageBytes));
  // Copies at most 11 characters; the twelfth byte stays zero from the assign above and ends the
  // name.
  if (name) std::strncpy(reinterpret_cast<char*>(a + 20), name, 11);
  const int words = rowBytes / 4;
  Put32(a + 32, uint32_t(words - 1));
  Put32(a + 36, uint32_t(height - 1));
  Put32(a + 40, 0);
  // Counts the unused bits at the end of a row: 33 pixels at 1 bit take 2 words, leaving 64 - 33 =
  // 31. Adopt works the width back out of this value.
  Put32(a + 44, uint32_t(words * 32 - width * bpp));
  // Counted from the picture header at byte 16, so the rows start at 16 + 44 = 60, which is
  // kImageStart.
  Put32(a + 48, 44);
  Put32(a + 52, 44);
  Put32(a + 56, uint32_t(bpp == 1 ? 18 : bpp == 4 ? 20 : 21));
  m_area.swap(area);
  m_width = width;
  m_height = height;
  m_bpp = bpp;
  m_rowBytes = rowBytes;
  return true;
}

bool PageImage::Adopt(std::vector<uint8_t> area) {
  if (area.size() < size_t(kImageStart)) return false;
  const uint8_t* a = area.data();
  if (Get32(a + 8) != uint32_t(kAreaHeader) || Get32(a + 48) != 44) return false;
  const int bpp = BppOfMode(Get32(a + 56));
  const uint32_t words = Get32(a + 32) + 1u;
  const uint32_t rows = Get32(a + 36) + 1u;
  const uint32_t padding = Get32(a + 44);
  // A stored 0xFFFFFFFF wraps to 0 when 1 is added, hence the zero tests. The upper limits also
  // keep the row size computed below within an int.
  if (bpp == 0 || words == 0 || rows == 0 || words > uint32_t(kMaxSide) ||
      rows > uint32_t(kMaxSide))
    return false;
  const uint64_t rowBits = uint64_t(words) * 32;
  // Must come before the subtraction, which is unsigned and would wrap to a huge width.
  if (padding >= rowBits) return false;
  const uint64_t widthBits = rowBits - padding;
  if (widthBits % uint64_t(bpp) != 0) return false;
  const int width = int(widthBits / uint64_t(bpp));
  if (width <= 0 || width > kMaxSide) return false;
  const int rowBytes = int(words * 4);
  // Refuses rows longer than the width needs: 2 words with 40 padding bits at 1 bit give 24
  // pixels, which need 4 bytes, not 8.
  if (RowBytesFor(width, bpp) != rowBytes) return false;
  // The size test at the top keeps this subtraction from wrapping. Spare bytes after the rows are
  // accepted.
  if (uint64_t(rowBytes) * rows > area.size() - kImageStart) return false;
  m_area.swap(area);
  m_width = width;
  m_height = int(rows);
  m_bpp = bpp;
  m_rowBytes = rowBytes;
  return true;
}

std::vector<uint8_t> PageImage::TakeArea() {
  std::vector<uint8_t> out;
  out.swap(m_area);
  m_width = m_height = m_bpp = m_rowBytes = 0;
  return out;
}

// The returned vector is dropped at once, which releases its memory; clearing m_area would keep
// the capacity.
void PageImage::Free() { TakeArea(); }

void PageImage::Swap(PageImage& other) {
  m_area.swap(other.m_area);
  std::swap(m_width, other.m_width);
  std::swap(m_height, other.m_height);
  std::swap(m_bpp, other.m_bpp);
  std::swap(m_rowBytes, other.m_rowBytes);
}

}  // namespace imageinput
