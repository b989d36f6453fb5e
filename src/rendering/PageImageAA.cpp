/*
 * Draws a 1-bit page image either by plotting the sprite directly or by averaging blocks of its
 * pixels into greys. drawSpriteAA turns the bottom-left anchor into port rows, limits the clip to
 * the image and picks the path; for greys it has AAGreyIndices fill a buffer of palette indices,
 * which it converts to RGB and writes into the port's memory. The overlay, background, frame and
 * shadow follow. GlobalDC and pos->y are changed on the way, and each exit after that puts them
 * back.
 */
#include "rendering/PageImageAA.h"

#include <algorithm>
#include <cstring>

#include "document/PageData.h"
#include "document/PageStoreLinks.h"
#include "document/ScanIndex.h"
#include "platform/Gfx.h"
#include "platform/Hourglass.h"

const uint8_t kAAGrey[8] = {32, 64, 96, 128, 160, 192, 224, 255};
bool AntiAliase = true;
bool UseQ4KeyPad = false;

int PaneBackgroundColour() { return UseQ4KeyPad ? 28 : 27; }

StaveOverlayHook g_DrawStavesOverlay = nullptr;

namespace {

// Ink bits of columns a .. b - 1 of one packed row (bit 0 leftmost).
int CountRun(const unsigned char* row, int a, int b) {
  // Single bits up to a byte boundary, whole bytes by population count, then the tail: for a = 3
  // and b = 20 that is bits 3-7, byte 1, bits 16-19. No byte past the one holding b - 1 is read.
  int n = 0;
  while (a < b && (a & 7)) n += (row[a >> 3] >> (a & 7)) & 1, ++a;
  while (a + 8 <= b) n += __builtin_popcount(row[a >> 3]), a += 8;
  while (a < b) n += (row[a >> 3] >> (a & 7)) & 1, ++a;
  return n;
}

bool ScaleUsable(const sprite_scalefactors& s) {
  return s.xmul > 0 && s.ymul > 0 && s.xdiv > 0 && s.ydiv > 0;
}

void Fill(int x, int y, int w, int h) { GFX_RectangleFill(x, y, w, h); }


} // namespace

bool AAGreyIndices(const AAImageBits& img, const sprite_scalefactors& s, int x0, int x1, int y0,
                   int y1, const AAPreview& pv, std::vector<uint8_t>* out) {
  out->clear();
  if (!ScaleUsable(s) || x1 < x0 || y1 < y0 || !img.bits) return false;
  // Scan pixels per output pixel, rounded up after truncation to 64ths: 5 / 2 gives 160 / 64, so
  // 3; 201 / 200 gives 64 / 64, so 1. Enlargements also get 1.
  auto blockSide = [](int div, int mul) {
    const int64_t q = int64_t{div} * 64 / mul;
    return static_cast<int>(std::max<int64_t>((q + 63) / 64, 1));
  };
  int bx = blockSide(s.xdiv, s.xmul), by = blockSide(s.ydiv, s.ymul);
  int stepX = 1, stepY = 1;
  // Large blocks are sampled at a step instead of counted in full: 20 columns become 10 samples 2
  // apart. This leaves at most 15 by 63 samples, so k below is at least 2048 / 945 = 2 and cannot
  // be 0.
  if (bx > 8) stepX = bx / 8, bx /= stepX;
  if (by > 32) stepY = by / 32, by /= stepY;
  const int sX = bx * stepX, sY = by * stepY;
  const double fx = double(s.xdiv) / s.xmul, fy = double(s.ydiv) / s.ymul;
  const int k = 2048 / (bx * by);
  const size_t w = static_cast<size_t>(x1 - x0 + 1);
  out->assign(w * static_cast<size_t>(y1 - y0 + 1), kAAGrey[0]);
  for (int r = y0; r <= y1; ++r) {
    int sy0 = static_cast<int>(r * fy), sy1 = sy0 + sY;
    if (sy0 >= img.height || sy1 <= 0) continue;
    const bool rowOut = pv.on && (sy0 < pv.top || sy0 >= pv.bottom - 1);
    sy0 = std::max(sy0, 0);
    sy1 = std::min(sy1, img.height);
    uint8_t* dst = out->data() + static_cast<size_t>(r - y0) * w;
    for (int c = x0; c <= x1; ++c) {
      int sx0 = static_cast<int>(c * fx), sx1 = sx0 + sX;
      if (sx0 >= img.width || sx1 <= 0) continue;
      const bool outside = rowOut || (pv.on && (sx0 < pv.left || sx0 >= pv.right - 1));
      sx0 = std::max(sx0, 0);
      sx1 = std::min(sx1, img.width);
      int q = 0;
      for (int y = sy0; y < sy1; y += stepY) {
        const unsigned char* row = img.bits + static_cast<int64_t>(y) * img.rowBytes;
        if (stepX == 1) {
          q += CountRun(row, sx0, sx1);
        } else {
          for (int x = sx0; x < sx1; x += stepX) q += (row[x >> 3] >> (x & 7)) & 1;
        }
      }
      // A fully inked block comes to about 16, so half ink already reaches the darkest grey. In a
      // 2 by 2 block k is 512: one ink pixel gives 1024 / 256 = 4, two give 8, which is held to 7.
      // Blocks cut by the image edge keep the same k, so their lost part counts as paper.
      const int level = (2 * q * k) / 256;
      uint8_t v;
      // Outside the preview the range narrows to levels 2 to 4, so paper turns darker and ink
      // paler.
      if (outside) v = level > 7 ? kAAGrey[4] : kAAGrey[std::clamp(level, 2, 4)];
      else v = level > 7 ? kAAGrey[7] : kAAGrey[level];
      dst[c - x0] = v;
    }
  }
  return true;
}

void drawSpriteAA(readscanattr* page, wimp_point* pos, sprite_scalefactors* scale,
                  host::Port* port, PageRect* clip, bool border) {
  if (!page || !pos || !scale || !port) return;
  if (clip && (clip->right < clip->left || clip->bottom < clip->top)) return;
  // A factor of 0 would divide below; nothing is drawn rather than guessed.
  if (!ScaleUsable(*scale)) return;
  ScanImage* si = ScanImageOf(page);
  if (!si || !si->image) return;
  sprite_header* header = nullptr;
  if (Sprite_Select(si->image, si->imageName, &header) || !header) return;
  sprite_info info{};
  if (Sprite_ReadInfo(si->image, si->imageName, &info) || Sprite_ModeBits(info.mode) != 1) return;
  if (info.width < 1 || info.height < 1) return;

  host::Port* const was = GlobalDC;
  GlobalDC = port;
  const int px = pos->x, py = pos->y;
  const int W = static_cast<int>(uint32_t(scale->xmul) * uint32_t(info.width) / uint32_t(scale->xdiv));
  const int H = static_cast<int>(uint32_t(scale->ymul) * uint32_t(info.height) / uint32_t(scale->ydiv));
  // Work-area y runs upwards and port rows downwards: with pos->y = -300 and H = 200 the image's
  // top row is 100.
  const int t = -pos->y - H;
  pos->y = t;
  const int dx = screen_delta[0], dy = screen_delta[1];

  PageRect whole{t, pos->x, t + H, pos->x + W};
  PageRect local;
  int x0 = 0, x1 = W, y0 = 0, y1 = H;
  if (clip) {
    x0 = clip->left - pos->x;
    x1 = clip->right - pos->x;
    y0 = clip->top - t;
    y1 = clip->bottom - t;
    const int rawX1 = x1, rawY1 = y1;
    // x1 and y1 are inclusive image indices, while a clip edge cut back here lies one past the
    // image.
    if (x0 < 0) clip->left = pos->x, x0 = 0;
    if (x1 >= W) clip->right = pos->x + W, x1 = W - 1;
    if (y0 < 0) clip->top = t, y0 = 0;
    if (y1 >= H) clip->bottom = t + H, y1 = H - 1;
    const bool visible = x0 < W && rawX1 >= 0 && y0 < H && rawY1 >= 0 &&
                         clip->right > clip->left && clip->bottom > clip->top;
    if (!visible) {
      if (border) {
        Wimp_SetColour(PaneBackgroundColour());
        Fill(-2, 2, px, -8191);
        Fill(-2, py, 65536, -8191);
        Fill(-2, py + H * dy, 8191, 8191);
        Fill(px + W * dx, 2, 8191, -8191);
      }
      pos->y = py;
      GlobalDC = was;
      return;
    }
  } else {
    local = whole;
    clip = &local;
  }

  // These are integer quotients: 3 / 2 counts as 1 and plots directly, 1 / 2 as 0 and needs greys.
  // One reduced axis is enough for greys.
  const bool direct = (scale->xmul / scale->xdiv >= 1 && scale->ymul / scale->ydiv >= 1) || !AntiAliase;
  if (direct) {
    scale_block identity{};
    unsigned char table[256];
    PC_Wimp_ReadPixTrans(si->image, &identity, table);
    table[0] = 12;
    table[1] = 7;
    // The plot takes the caller's bottom-left position, not the port row that pos->y has held
    // since the conversion above.
    pos->y = py;
    const host::PortRect saved = paint_rect;
    paint_rect = {std::max(clip->left, saved.left), std::max(clip->top, saved.top),
                  std::min(clip->right, saved.right), std::min(clip->bottom, saved.bottom)};
    if (!paint_rect.Empty()) Sprite_PlotScaled(si->image, si->imageName, *pos, *scale, table);
    paint_rect = saved;
  } else {
    const int ww = clip->right - clip->left + 1, wh = clip->bottom - clip->top + 2;
    if (ww < 1 || wh < 1 || !buffCTabHandle) {
      pos->y = py;
      GlobalDC = was;
      return;
    }
    screen_bpp = 8;
    // The sprite header stores its row width in words less one, so 2 means 12 bytes.
    AAImageBits bits{Sprite_Image(si->image), int64_t{header->width + 1} * 4, info.width,
                     info.height};
    AAPreview pv;
    if (PreviewMode) pv = {true, Preview.top, Preview.left, Preview.bottom, Preview.right};
    std::vector<uint8_t> idx;
    AAGreyIndices(bits, *scale, x0, x1, y0, y1, pv, &idx);
    // The world: row 0 and anything no output pixel reaches stay paper.
    std::vector<uint8_t> world(static_cast<size_t>(ww) * wh, kAAGrey[0]);
    const int cols = x1 - x0 + 1;
    for (int r = y0; r <= y1; ++r) {
      // The image starts at buffer row 1; the test below stops rows that would pass the buffer's
      // end.
      const int wr = r - y0 + 1;
      if (wr >= wh) break;
      const int n = std::min(cols, ww);
      std::memcpy(&world[static_cast<size_t>(wr) * ww], &idx[static_cast<size_t>(r - y0) * cols],
                  static_cast<size_t>(n));
    }
    host::Rgb colours[256];
    for (int i = 0; i < 256; ++i) colours[i] = RgbOf(buffCTabHandle->ctTable[i].rgb);
    const int ox = clip->left, oy = clip->top;
    clip->right = clip->left + ww;
    clip->bottom = clip->top + wh;
    // Only the part inside the port is written; with ox = -5 the first column drawn reads src[5].
    const int ax = std::max(ox, 0), ay = std::max(oy, 0);
    const int bxe = std::min(ox + ww, port->Width()), bye = std::min(oy + wh, port->Height());
    uint8_t* data = port->Data();
    if (data && ax < bxe && ay < bye) {
      const size_t stride = static_cast<size_t>(port->Stride());
      for (int y = ay; y < bye; ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride);
        const uint8_t* src = &world[static_cast<size_t>(y - oy) * ww];
        for (int x = ax; x < bxe; ++x) row[x] = colours[src[x - ox]];
      }
      port->Changed({ax, ay, bxe, bye});
    }
  }

  if (page == &openScan && currScan >= 0 && currScan < kMaxScans &&
      (ScanList[currScan].flags & 2u) && g_DrawStavesOverlay)
    g_DrawStavesOverlay(pos->x, py + H, *scale);

  if (border) {
    Wimp_SetColour(PaneBackgroundColour());
    Fill(-2, 2, px + 2 * dy, -8191);
    Fill(-2, py + dy, 8191, -8191);
    Fill(-2, py + H * dy + 1024, 8191, -1024);
    Fill(px + W * dx - 1, 2, 8191, -8191);
    // Frame and shadow come after the background, whose fills would otherwise paint over them.
    Wimp_SetColour(2);
    GFX_Rectangle(px, py + H, W, -H, 0);
    Wimp_SetColour(UseQ4KeyPad ? 6 : 1);
    Fill(px + W, py + H - 4, 4, -H);
    Fill(px + 4, py, W, -4);
  }
  pos->y = py;
  GlobalDC = was;
}
