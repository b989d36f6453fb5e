// Speckle clean-up, hole filling, content rectangle, cropping, the white
// border, the 3 x 3 median and 1-bit pixel access.
//
//   CleanUpPlane     porosity measure; on porous pages fill one-pixel gaps
//                    and small holes; always remove single and small specks
//   FindContent      content rectangle from ink counts of every 8th pixel
//   CropPicture      copy of a rectangle, right and bottom edges exclusive
//   MakeWhiteBorder  clears two pixels on every side
//   MedianFilter     3 x 3 median (grey) or majority (1-bit)
//
// Every clean-up phase skips bytes that are all ink or all paper and keeps
// away from the outer 8 columns and the outer row, so the neighbourhood tests
// never leave the picture.
#include <algorithm>
#include <cstring>

#include "imageinput/Preprocess.h"
#include "imageinput/Progress.h"
#include "platform/Msgs.h"

namespace imageinput {

void GetImagePtr(PageImage& area, uint8_t** pixels, int* rowBytes, const char* name) {
  if (area.empty() || (name && area.name() != name)) {
    *pixels = nullptr;
    *rowBytes = 0;
    return;
  }
  *pixels = area.pixels();
  *rowBytes = area.rowBytes();
}

void ReadBackSize(ScanPage& page, const PageImage& picture) {
  page.width = picture.width();
  page.height = picture.height();
  page.imageName = picture.name();
}

namespace {

class Progress {
 public:
  Progress(bool show, int16_t title) : m_show(show) {
    if (m_show) OpenProgressDialog(title, true, false);
  }
  void Set(int value) const {
    if (m_show) UpdateProgressDialog(value);
  }

 private:
  bool m_show;
};

// One clean-up phase over the rows [1, rowEnd) and the bytes starting at
// columns 8 .. colLimit - 1. visit(x, y) may move x on (answers the next x).
struct AnyByte {
  bool operator()(const uint8_t*, const uint8_t*, int) const { return true; }
};

template <class Visit, class MayChange = AnyByte>
bool ForMixedPixels(const BitPlane& p, int rowEnd, int colLimit, const Progress& progress,
                    int from, int to, Visit visit, MayChange mayChange = MayChange()) {
  bool changed = false;
  const int rows = std::max(1, rowEnd - 1);
  for (int y = 1; y < rowEnd; ++y) {
    if ((y - 1) % 100 == 0) progress.Set(from + (to - from) * (y - 1) / rows);
    uint8_t* row = p.row(y);
    int x = 8;
    while ((x & ~7) < colLimit) {
      if ((x & 7) == 0) {
        const uint8_t b = row[x >> 3];
        // A byte none of whose pixels can change is passed over whole too.
        if (b == 0 || b == 0xFF || !mayChange(row, p.row(y - 1), x >> 3)) {
          x += 8;
          continue;
        }
      }
      int next = visit(x, y, &changed);
      x = next > x ? next : x + 1;
    }
  }
  return changed;
}

bool RowInk(const BitPlane& p, int y, int a, int n) {
  const uint8_t* row = p.row(y);
  for (int x = a; x < a + n; ++x)
    if (!IsInk(row, x)) return false;
  return true;
}
bool RowPaper(const BitPlane& p, int y, int a, int n) {
  const uint8_t* row = p.row(y);
  for (int x = a; x < a + n; ++x)
    if (IsInk(row, x)) return false;
  return true;
}
bool ColInk(const BitPlane& p, int x, int y, int n) {
  for (int k = y; k < y + n; ++k)
    if (!p.ink(x, k)) return false;
  return true;
}
bool ColPaper(const BitPlane& p, int x, int y, int n) {
  for (int k = y; k < y + n; ++k)
    if (p.ink(x, k)) return false;
  return true;
}
void FillWindow(const BitPlane& p, int a, int y, int n, bool ink) {
  for (int k = y; k < y + n; ++k)
    for (int x = a; x < a + n; ++x) PutPixel(p.row(k), x, ink);
}

// Holes (ink == false) or specks (ink == true) of sizes 2.. maxSize in steps
// of `step`: a square window whose frame is all of the other colour takes
// that colour. Answers whether anything changed.
bool SquarePass(const BitPlane& p, bool ink, int step, int maxSize, const Progress& progress,
                int from, int to) {
  if (maxSize < 2) return false;
  const int rowEnd = p.height - maxSize - 1;
  const int colLimit = p.width - maxSize - 8;
  if (rowEnd <= 1 || colLimit <= 8) return false;
  // Every window's frame holds the pixel above (x, k) and the one to its
  // left: inside a stroke (or a paper area) nothing can change.
  auto mayChange = [ink](const uint8_t* row, const uint8_t* up, int b) {
    const unsigned here = ink ? row[b] : uint8_t(~row[b]);
    const unsigned above = ink ? up[b] : uint8_t(~up[b]);
    const unsigned left = ink ? unsigned(row[b] << 1 | row[b - 1] >> 7)
                              : unsigned(uint8_t(~row[b]) << 1 | uint8_t(~row[b - 1]) >> 7);
    return (here & ~above & ~left & 0xFFu) != 0;
  };
  return ForMixedPixels(p, rowEnd, colLimit, progress, from, to, [&](int x, int k, bool* changed) {
    if (IsInk(p.row(k), x) != ink) return x + 1;
    if (IsInk(p.row(k - 1), x) == ink || IsInk(p.row(k), x - 1) == ink) return x + 1;
    for (int g = 2; g <= maxSize; g += step) {
      for (int t = 0; t < g; ++t) {
        const int a = std::max(0, x - g + 1 + t);
        bool frame;
        if (ink)
          frame = RowPaper(p, k - 1, a, g) && RowPaper(p, k + g, a, g) &&
                  ColPaper(p, x - 1, k, g) && ColPaper(p, x + g, k, g);
        else
          frame = RowInk(p, k - 1, a, g) && RowInk(p, k + g, a, g) && ColInk(p, x - 1, k, g) &&
                  ColInk(p, x + g, k, g);
        if (frame) {
          FillWindow(p, a, k, g, !ink);
          *changed = true;
          return x + t + 2;
        }
      }
    }
    return x + 1;
  }, mayChange);
}

}  // namespace

void CleanUpPlane(const BitPlane& p, int dpi, bool handwritten, bool showProgress) {
  const int W = p.width, H = p.height;
  if (!p.pixels || W < 17 || H < 3) return;  // no pixel lies inside the margins
  Progress progress(showProgress, 755);

  // 1. Porosity: one-pixel holes among the ink of every 7th row, every other byte.
  long ink = 0, holes = 0;
  for (int y = 1; y < H - 1; y += 7) {
    const uint8_t* row = p.row(y);
    for (int c = 8; c < W - 8; c += 16) {
      const uint8_t b = row[c >> 3];
      if (b == 0xFF) {
        ink += 8;
      } else if (b != 0) {
        for (int x = c; x < c + 8; ++x) {
          if (IsInk(row, x)) {
            ++ink;
          } else if (p.ink(x, y - 1) && IsInk(row, x - 1) && IsInk(row, x + 1) &&
                     p.ink(x, y + 1)) {
            ++holes;
          }
        }
      }
    }
  }
  const bool porous = handwritten || (ink > 0 && double(holes) / double(ink) > 0.0005);

  if (porous) {
    // 2. One-pixel gaps: paper enclosed on all four sides (diagonals count).
    for (int pass = 0; pass < 6; ++pass) {
      const bool changed =
          ForMixedPixels(p, H - 1, W - 8, progress, pass * 4, pass * 4 + 4,
                         [&](int x, int y, bool* ch) {
                           const uint8_t* up = p.row(y - 1);
                           uint8_t* row = p.row(y);
                           const uint8_t* dn = p.row(y + 1);
                           if (IsInk(row, x)) return x + 1;
                           if ((IsInk(up, x) || IsInk(up, x - 1)) &&
                               (IsInk(row, x - 1) || IsInk(dn, x - 1)) &&
                               (IsInk(dn, x) || IsInk(dn, x + 1)) &&
                               (IsInk(row, x + 1) || IsInk(up, x + 1))) {
                             SetInk(row, x);
                             *ch = true;
                           }
                           return x + 1;
                         });
      if (!changed) break;
    }
    // 3. Small holes up to dpi / 100 pixels square.
    for (int pass = 0; pass < 6; ++pass)
      if (!SquarePass(p, false, std::max(1, dpi / 200), dpi / 100, progress, 24 + pass * 6,
                      30 + pass * 6))
        break;
  }
  progress.Set(60);

  // 4. Single specks: ink with eight paper neighbours.
  ForMixedPixels(p, H - 1, W - 8, progress, 60, 70, [&](int x, int y, bool* ch) {
    uint8_t* row = p.row(y);
    if (!IsInk(row, x)) return x + 1;
    const uint8_t* up = p.row(y - 1);
    const uint8_t* dn = p.row(y + 1);
    for (int dx = -1; dx <= 1; ++dx)
      if (IsInk(up, x + dx) || IsInk(dn, x + dx)) return x + 1;
    if (IsInk(row, x - 1) || IsInk(row, x + 1)) return x + 1;
    SetPaper(row, x);
    *ch = true;
    return x + 1;
  });

  // 5. Small specks up to dpi / 150 pixels square.
  for (int pass = 0; pass < 6; ++pass)
    if (!SquarePass(p, true, std::max(1, dpi / 300), dpi / 150, progress, 70 + pass * 5,
                    75 + pass * 5))
      break;
  progress.Set(100);
}

void cleanUpImage(PreprocessState& state, uint8_t* pixels, int rowBytes) {
  ScanPage& page = state.openScan;
  if (pixels) {
    // A caller's own buffer of the page's recorded size.
    BitPlane p{pixels, rowBytes, page.width, page.height};
    if (rowBytes * 8 < page.width) return;
    CleanUpPlane(p, page.dpi, state.readUsingHNP, false);
    return;
  }
  if (page.image.empty() || page.image.bpp() != 1) return;
  CleanUpPlane(PlaneOf(page.image), page.dpi, state.readUsingHNP, true);
}

namespace {

// More than 5 % ink among every 8th pixel of a row or a column.
bool RowHasContent(const BitPlane& p, int y) {
  const uint8_t* row = p.row(y);
  int count = 0;
  for (int x = 0; x < p.width; x += 8) count += row[x >> 3] & 1;
  return count * 100 / std::max(1, p.width / 8) > 5;
}
bool ColumnHasContent(const BitPlane& p, int x) {
  int count = 0;
  for (int y = 0; y < p.height; y += 8) count += p.ink(x, y);
  return count * 100 / std::max(1, p.height / 8) > 5;
}

}  // namespace

bool SetBoundary(ScanPage& page, Rect* rect) {
  rect->top = rect->left = rect->bottom = rect->right = -1;
  if (page.image.empty() || page.image.bpp() != 1) return false;
  const BitPlane p = PlaneOf(page.image);
  const int W = p.width, H = p.height, d = page.dpi / 2;
  OpenProgressDialog(541, true, false);
  int top = -1, bottom = -1, left = -1, right = -1;
  for (int y = std::max(0, d); y < H - 1; ++y)
    if (RowHasContent(p, y)) { top = y; break; }
  rect->top = int16_t(top);
  UpdateProgressDialog(25);
  for (int y = std::min(H - 1, H - d); y >= 0; --y)
    if (RowHasContent(p, y)) { bottom = y; break; }
  rect->bottom = int16_t(bottom);
  UpdateProgressDialog(50);
  for (int x = std::max(0, d); x < W - 1; ++x)
    if (ColumnHasContent(p, x)) { left = x; break; }
  rect->left = int16_t(left);
  UpdateProgressDialog(75);
  for (int x = std::min(W - 1, W - d); x >= 0; --x)
    if (ColumnHasContent(p, x)) { right = x; break; }
  rect->right = int16_t(right);
  if (top < 0 || bottom < 0 || left < 0 || right < 0) return false;
  rect->top = int16_t(std::max(0, top - d));
  rect->left = int16_t(std::max(0, left - d));
  rect->bottom = int16_t(std::min(H - 1, bottom + d));
  rect->right = int16_t(std::min(W - 1, right + d));
  return true;
}

bool CropPicture(PageImage& picture, const Rect& rect) {
  if (picture.empty() || picture.bpp() != 1) return false;
  const int W = picture.width(), H = picture.height();
  const int left = std::max<int>(0, rect.left), top = std::max<int>(0, rect.top);
  const int right = std::min<int>(rect.right, W - 1), bottom = std::min<int>(rect.bottom, H - 1);
  if (right < left + 3 || bottom < top + 3) return false;
  PageImage out;
  if (!out.Create(right - left, bottom - top, 1, picture.name().c_str())) {
    Msgs_Report(0, 446);
    return false;
  }
  OpenProgressDialog(1173, true, false);
  const int w = out.width(), shift = left & 7, srcBytes = picture.rowBytes();
  const int outBytes = (w + 7) / 8;
  for (int i = 0; i < out.height(); ++i) {
    if (i % 64 == 0) UpdateProgressDialog(100 * i / out.height());
    const uint8_t* src = picture.row(top + i) + (left >> 3);
    const int avail = srcBytes - (left >> 3);
    uint8_t* dst = out.row(i);
    for (int b = 0; b < outBytes; ++b) {
      unsigned v = src[b] >> shift;
      if (shift && b + 1 < avail) v |= unsigned(src[b + 1]) << (8 - shift);
      dst[b] = uint8_t(v);
    }
    if (w & 7) dst[outBytes - 1] &= uint8_t((1u << (w & 7)) - 1);
  }
  picture.Swap(out);
  return true;
}

bool Crop(ScanPage& page, const Rect& rect) {
  if (!CropPicture(page.image, rect)) return false;
  ReadBackSize(page, page.image);
  return true;
}

bool autoCropImage(ScanPage& page) {
  Rect r;
  if (!SetBoundary(page, &r)) return false;
  return Crop(page, r);
}

void MakeWhiteBorder(const BitPlane& p) {
  if (!p.pixels) return;
  const int W = p.width, H = p.height;
  for (int y = 0; y < H; ++y) {
    uint8_t* row = p.row(y);
    if (y < 2 || y >= H - 2) {
      std::memset(row, 0, size_t(p.rowBytes));
      continue;
    }
    for (int x = 0; x < std::min(2, W); ++x) SetPaper(row, x);
    const int from = std::max(0, W - 2);
    for (int x = from; x < p.rowBytes * 8; ++x) SetPaper(row, x);
  }
}

void makewhiteborder(ScanPage& page) {
  if (page.image.empty() || page.image.bpp() != 1) return;
  MakeWhiteBorder(PlaneOf(page.image));
}

bool MedianFilter(PageImage& picture, int levels) {
  if (picture.empty()) return false;
  if (!((levels == 256 && picture.bpp() == 8) || (levels == 2 && picture.bpp() == 1)))
    return false;
  PageImage out;
  if (!out.Create(picture.width(), picture.height(), picture.bpp(), picture.name().c_str())) {
    Msgs_Report(0, 446);
    return false;
  }
  OpenProgressDialog(535, true, false);
  const int W = picture.width(), H = picture.height();
  // The outer rows and columns keep their own values: a new picture is
  // black (0) in grey, which would frame the page in ink.
  for (int y = 0; y < H; ++y) {
    UpdateProgressDialog(100 * y / H);
    const uint8_t* src = picture.row(y);
    uint8_t* dst = out.row(y);
    const bool edgeRow = y == 0 || y == H - 1;
    if (levels == 256) {
      for (int x = 0; x < W; ++x) {
        if (edgeRow || x == 0 || x == W - 1) {
          dst[x] = src[x];
          continue;
        }
        uint8_t v[9];
        int n = 0;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) v[n++] = picture.row(y + dy)[x + dx];
        std::nth_element(v, v + 4, v + 9);
        dst[x] = v[4];
      }
    } else {
      for (int x = 0; x < W; ++x) {
        bool ink;
        if (edgeRow || x == 0 || x == W - 1) {
          ink = IsInk(src, x);
        } else {
          int n = 0;
          for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) n += IsInk(picture.row(y + dy), x + dx);
          ink = n >= 5;  // the median of nine 0/1 values
        }
        if (ink) SetInk(dst, x);
      }
    }
  }
  picture.Swap(out);
  return true;
}

}  // namespace imageinput
