// The index half of the scaled plotter: which buffer colour each window
// pixel of the visible part of a page image gets.
//
// The clip keeps only pixels whose source column and row lie inside the
// image: the scaled image covers columns x .. x + sw - 1 and rows
// t0 .. t0 + sh - 1, so neither the rightmost nor the bottom window pixel
// ever reads past the last column or row of the image.
#include "platform/Sprite.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

constexpr int kPaperColour = 12;
constexpr unsigned char kPaper = 32, kPaperLight = 48, kShadedPaper = 92, kShadedInk = 160;

bool SameNameIgnoringCase(const char* stored, const char* name) {
  // Twelve characters without a terminator compare as twelve.
  for (size_t k = 0; k < 12; ++k) {
    const int a = std::tolower(static_cast<unsigned char>(stored[k]));
    const int b = std::tolower(static_cast<unsigned char>(name[k]));
    if (a != b) return false;
    if (a == 0) return true;
  }
  return true;
}

unsigned char GreyOnRamp(unsigned value) {
  // Ramp entry i is the paper colour times (287 - i) / 255.
  const int i = 287 - static_cast<int>(value);
  return static_cast<unsigned char>(std::clamp(i, 32, 239));
}

} // namespace

SpritePlotResult Sprite_PlotIndices(sprite_areainfo* area, const char* name,
                                    const wimp_point& pos, const sprite_scalefactors& f,
                                    const unsigned char* table, const unsigned char pcColour[16],
                                    const SpritePlotShade& shade, SpritePlotRect* paint,
                                    std::vector<unsigned char>* indices) {
  if (!area || !name || !table || !pcColour || !paint || !indices) return SpritePlotResult::Nothing;
  if (area->numsprites < 1 || area->firstoffset != 16) return SpritePlotResult::Nothing;
  sprite_header* h = Sprite_Header(area);
  if (!SameNameIgnoringCase(h->name, name)) return SpritePlotResult::Nothing;
  const int bits = Sprite_ModeBits(h->mode);
  if (!bits) return SpritePlotResult::BadMode;
  sprite_info info;
  char stored[12];
  Sprite_GetName(area, stored, 1);
  if (Sprite_ReadInfo(area, stored, &info) || info.width < 1 || info.height < 1)
    return SpritePlotResult::Nothing;
  const int64_t rowBytes = int64_t{h->width + 1} * 4;

  int64_t xmul = f.xmul, ymul = f.ymul, xdiv = f.xdiv, ydiv = f.ydiv;
  if (bits != 1) xmul = ymul = xdiv = ydiv = 1; // grey images are drawn 1:1
  if (xmul <= 0 || ymul <= 0 || xdiv <= 0 || ydiv <= 0) return SpritePlotResult::Nothing;
  const int64_t sw = info.width * xmul / xdiv, sh = info.height * ymul / ydiv;
  const int64_t t0 = -int64_t{pos.y} - sh;
  const int64_t left = std::max<int64_t>(paint->left, pos.x);
  const int64_t right = std::min<int64_t>(paint->right, pos.x + sw - 1);
  const int64_t top = std::max<int64_t>(paint->top, t0);
  const int64_t bottom = std::min<int64_t>(paint->bottom, t0 + sh - 1);
  if (sw < 1 || sh < 1 || left > right || top > bottom) return SpritePlotResult::Nothing;
  paint->left = static_cast<int32_t>(left);
  paint->right = static_cast<int32_t>(right);
  paint->top = static_cast<int32_t>(top);
  paint->bottom = static_cast<int32_t>(bottom);

  const int64_t w = right - left + 1, hgt = bottom - top + 1;
  indices->assign(static_cast<size_t>(w * hgt), 0);
  const unsigned char* image = Sprite_Image(area);
  unsigned char* out = indices->data();
  const unsigned char ink = table[1] < 16 ? pcColour[table[1]] : GreyOnRamp(table[1]);
  const unsigned char paper = table[0] == kPaperColour ? kPaper : kPaperLight;
  for (int64_t i = 0; i < hgt; ++i) {
    const int64_t row = std::min<int64_t>((top + i - t0) * ydiv / ymul, info.height - 1);
    const unsigned char* src = image + row * rowBytes;
    for (int64_t j = 0; j < w; ++j, ++out) {
      const int64_t col = std::min<int64_t>((left + j - pos.x) * xdiv / xmul, info.width - 1);
      if (bits == 1) {
        const bool isInk = (src[col / 8] >> (col & 7)) & 1;
        const bool outside = shade.on && (col < shade.left || col >= shade.right ||
                                          row < shade.top || row >= shade.bottom);
        if (outside) *out = isInk ? kShadedInk : kShadedPaper;
        else *out = isInk ? ink : (shade.on ? kPaper : paper);
      } else {
        const unsigned value = bits == 8 ? src[col] : (src[col / 2] >> ((col & 1) ? 0 : 4)) & 15;
        const unsigned colour = table[value];
        *out = colour < 16 ? pcColour[colour] : GreyOnRamp(colour);
      }
    }
  }
  return SpritePlotResult::Drawn;
}
