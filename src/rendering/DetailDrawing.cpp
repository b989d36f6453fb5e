/*
 * Paints the page image pixel for pixel in the detail window and marks the item under the pointer
 * or the window's centre. RedrawDetail takes its position from g_DetailView, or falls back to the
 * first stave, then plots the image, fills what lies around it and ends with the highlight.
 * RedrawDetailRect points GlobalDC at the given port for the length of that call. paint_rect is
 * shared state, so every return after it has been saved must put it back.
 */
#include "rendering/DetailDrawing.h"

#include <algorithm>
#include <cstring>

#include "document/PageData.h"
#include "document/PageRecord.h"
#include "document/PageStoreLinks.h"
#include "platform/Gfx.h"
#include "platform/Hourglass.h"
#include "platform/ReadingState.h"
#include "platform/Sprite.h"
#include "rendering/DrawnObjects.h"
#include "rendering/EditorState.h"
#include "rendering/RedrawEntry.h"
#include "rendering/ScoreRenderer.h"
#include "rendering/WindowFurniture.h"

DetailView g_DetailView;

namespace {

// The screen limit the background fills run to.
constexpr int kScreenLimit = 8191;

int Background() { return UseQ4KeyPad ? 28 : 27; }

// An image named kWaitImageName counts as no image, so the window shows plain background.
bool HasImage() {
  if (!ShownPage().imageexists || !openScanImage.image) return false;
  return std::memcmp(openScanImage.imageName, kWaitImageName, 12) != 0;
}

// The item of drawn object n, null when its bytes are not in a stream.
const uint8_t* ItemOf(int n) {
  if (n < 0 || n >= ndrawn || n >= kDrawnEntries) return nullptr;
  const DrawnEntry& e = drawndata[n];
  if (e.stave < 0 || e.stave >= kManSlots || !manuscriptArea[e.stave]) return nullptr;
  // Five bytes must be readable because RedrawDetail looks as far as item[4].
  if (e.offset < 0 || e.offset + 5 > manuscriptPtr[e.stave]) return nullptr;
  return manuscriptArea[e.stave] + e.offset;
}

}  // namespace

void RedrawDetail(int x, int y) {
  host::Port* port = GlobalDC;
  if (!port) return;
  const int W = port->Width(), H = port->Height();
  const host::PortRect paintWas = paint_rect;
  paint_rect = {0, 0, W, H};
  if (!HasImage()) {
    Wimp_SetColour(Background());
    GFX_RectangleFill(x, y, W, -H);
    paint_rect = paintWas;
    return;
  }
  const sprite_info& info = openScanImage.imageInfo;
  const int iw = info.width, ih = info.height;
  // The centre of the view in page-image pixels.
  double cx = 0, cy = 0;
  if (inoutput && g_DetailView.x >= 0) {
    // Turns window pixels into image pixels: at zoom factor 1 and outimageZoom 50 the scale is 2,
    // so pointer x 300 with hscroll 100 gives 800. Rows have the band taken off before scaling.
    const double scale = 100.0 / (CScoreRenderer::GetAbsoluteZoomFactor() * ShownPage().outimageZoom);
    const int band = (CScoreRenderer::GetScanWinHeight() + kStripGap) * screen_delta[1];
    cx = (g_DetailView.x + g_DetailView.hscroll) * scale;
    cy = (g_DetailView.row + g_DetailView.vscroll - band) * scale;
  } else {
    cx = iw / 2.0;
    cy = pagenstaves > 0 ? (pagestaves[0].top + pagestaves[0].bottom) / 2.0 : ih / 2.0;
  }
  // Page coordinates to window pixels (y upwards), 1:1: the centre lies in
  // the middle of the window.
  const int left = x + W / 2 - int(cx), top = y - H / 2 + int(cy);
  auto X = [&](int px) { return left + px; };
  auto Y = [&](int py) { return top - py; };
  const int imageLeft = X(-openScan.originX), imageTop = Y(-openScan.originY);
  unsigned char table[256];
  for (int i = 0; i < 256; ++i) table[i] = static_cast<unsigned char>(i);
  table[0] = 12;
  table[1] = inoutput ? 7 : (UseQ4KeyPad ? 5 : 3);
  const sprite_scalefactors one{1, 1, 1, 1};
  Sprite_PlotScaled(openScanImage.image, openScanImage.imageName, wimp_point{imageLeft, imageTop - ih},
                    one, table);
  paint_rect = {0, 0, W, H};
  // Outside the image: left, below, right and above.
  Wimp_SetColour(Background());
  // Negative heights fill downwards from the given y. The strips overlap at the corners, so they
  // leave no gap between them.
  GFX_RectangleFill(x - kScreenLimit, y + kScreenLimit, imageLeft - (x - kScreenLimit), -2 * kScreenLimit);
  GFX_RectangleFill(x - kScreenLimit, imageTop - ih, 2 * kScreenLimit, -kScreenLimit);
  GFX_RectangleFill(imageLeft + iw, y + kScreenLimit, kScreenLimit, -2 * kScreenLimit);
  GFX_RectangleFill(x - kScreenLimit, y + kScreenLimit, 2 * kScreenLimit, -(y + kScreenLimit - imageTop));
  if (!inoutput) {
    paint_rect = paintWas;
    return;
  }
  const int n = selrectn;
  if (n >= 0 && n < openScan.nObjRects && n < kMaxObjRects && openScan.objRects[n].x1 >= 0) {
    const ObjRect& rect = openScan.objRects[n];
    int x1 = rect.x1 - 4, x2 = rect.x2 + 4, y1 = rect.y1 - 4, y2 = rect.y2 + 4;
    // A rectangle without height gets neither the highlight nor the plus sign.
    if (rect.y1 == rect.y2) {
      paint_rect = paintWas;
      return;
    }
    const uint8_t* item = ItemOf(n);
    if (item && (item[0] & 7) == 4) {
      const int ds = drawndata[n].dstave;
      int u = rect.y2 - rect.y1;
      // One stave gap in image pixels: five lines from 100 to 140 give 40 / 4 = 10. A single line
      // would divide by zero, so the rectangle's own height is used instead.
      if (ds >= 0 && ds < pagenstaves && ds < kPageRecordStaves && pagestaves[ds].lines >= 2)
        u = (pagestaves[ds].bottom - pagestaves[ds].top) / (pagestaves[ds].lines - 1);
      const int duration = (item[1] >> 2) & 15;
      // Page y grows downwards, so raising y2 extends the box below. Durations 7 and 8 grow by
      // half a gap both ways; others grow by two gaps on one side, below when bit 0x20 of item[4]
      // is set, above otherwise.
      if (duration == 7 || duration == 8) {
        y1 -= u / 2;
        y2 += u / 2;
      } else if (item[4] & 0x20) {
        y2 += 2 * u;
      } else {
        y1 -= 2 * u;
      }
    }
    changeBlockColour(X(x1), Y(y1) + 1, X(x2), Y(y2) - 1, spritecol, cursor_colour, port);
    changeBlockColour(X(x1) + 1, Y(y1), X(x2) - 1, Y(y2), spritecol, cursor_colour, port);
  } else if (n < 0) {
    Wimp_SetColour(cursor_colour2);
    GFX_RectangleFill(x + W / 2 - 6, y - H / 2 + 1, 12, -2);
    GFX_RectangleFill(x + W / 2 - 1, y - H / 2 + 6, 2, -12);
  }
  paint_rect = paintWas;
}

void RedrawDetailRect(int x0, int y0, host::Port* port, PageRect* r) {
  if (!port || !r) return;
  host::Port* const was = GlobalDC;
  GlobalDC = port;
  RedrawDetail(x0, y0);
  GlobalDC = was;
}
