/*
 * Repaints the damaged rectangle of a window. WindowRedrawRect keeps the rectangle off the scroll
 * bars, publishes it in shared globals and calls the handler that g_WindowRedraw holds for that
 * window. The score handler passes on to the page pass. The scan strip handler builds its part in
 * an off-screen picture and copies it to the port in one go. While it does so it redirects
 * GlobalDC, paint_rect and at times the renderer's origin and region, which are shared state and
 * have to be put back before it returns.
 */
#include "rendering/RedrawEntry.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "document/ManuscriptStore.h"
#include "document/PageData.h"
#include "document/PageRecord.h"
#include "document/PageStoreLinks.h"
#include "document/ScanIndex.h"
#include "platform/Fonts.h"
#include "platform/Gfx.h"
#include "platform/Hourglass.h"
#include "platform/Msgs.h"
#include "platform/ReadingState.h"
#include "rendering/EditorState.h"
#include "rendering/PagePass.h"
#include "rendering/Primitives.h"
#include "rendering/ScoreRenderer.h"

namespace {

void RedrawScore(int x0, int y0, host::Port* port, PageRect* r) {
  // The values go in as top, left, bottom, right, unlike the left-first order of host::PortRect.
  const PassRect update{r->top, r->left, r->bottom, r->right};
  RedrawOutput(x0, y0, port, &update, false, nullptr);
}


// Compares all 12 bytes, the closing zero included, so the name must have 12 readable bytes.
bool IsPlaceholder(const char name[12]) { return std::memcmp(name, kWaitImageName, 12) == 0; }

// The scan of the current score page is still in the page store.
bool CurrentScanStored() {
  // CurrentPage counts from 1 and pageids from 0; a page outside the table counts as not stored.
  if (CurrentPage < 1 || CurrentPage > kMaxPages) return false;
  const int32_t id = pageids[CurrentPage - 1];
  for (int i = 0; i < nScans && i < kMaxScans; ++i)
    if (ScanList[i].globalId == id) return true;
  return false;
}

void HintText(int msgno) {
  // The first byte is the length of the name, 9 letters, and has to change with it.
  static const unsigned char kHelvetica[] = "\x09Helvetica";
  const int16_t family = GetFontFromPString(kHelvetica);
  // Without the font the hint is left out.
  if (family == 0 || family == kInvalidFontFamily) return;
  Font_SetFont(family, 0, 12);
  char16_t text[256];
  Msgs_Lookup(int16_t(msgno), text, 256);
  GFX_DrawHighlightedText(16, 20, text, WimpColour[7], RGB(246, 242, 237));
}

}  // namespace

// Indexed by the value of RedrawWindow, so the order must follow that enum; a null entry draws
// nothing.
WindowRedrawFn g_WindowRedraw[kRedrawWindows] = {nullptr, RedrawOutImage, RedrawScore, nullptr,
                                                 nullptr};
int bminx = 0, bmaxx = 0, bminy = 0, bmaxy = 0;
// Both at -1 mean that no scan position is set, and the strip then centres on the first stave.
int outimageDispx = -1, outimageDispy = -1;
int irectx1 = 0, irecty1 = 0, irectx2 = 0, irecty2 = 0;
int spritecol = 12, cursor_colour = 15;
void (*g_DrawOutimageBorder)(int x0, int y0) = nullptr;
const char kWaitImageName[12] = {'w', 'a', 'i', 't', 'i', 'm', 'a', 'g', 'e', '!', '\xA3', 0};

void WindowRedrawRect(RedrawWindow window, int x0, int y0, host::Port* port, PageRect* r) {
  if (!port || !r) return;
  const host::PortRect clipWas = port->Clip();
  const bool barred = window == RedrawWindow::Scanned || window == RedrawWindow::Score;
  if (barred) {
    // The scroll bars are not drawn over.
    r->right = std::min(r->right, port->Width() - kScrollBarBand);
    r->bottom = std::min(r->bottom, port->Height() - kScrollBarBand);
    port->SetClip({r->left, r->top, r->right, r->bottom});
  }
  // The bounds are kept with y upwards: a top of 10 and a bottom of 50 give bminy -50 and bmaxy
  // -10.
  bminx = r->left;
  bmaxx = r->right;
  bminy = -r->bottom;
  bmaxy = -r->top;
  paint_rect = {r->left, r->top, r->right, r->bottom};
  const WindowRedrawFn fn = g_WindowRedraw[static_cast<int>(window)];
  // A rectangle lying wholly under a scroll bar is empty or inverted by now; the handler is
  // skipped, but the clip is still put back below.
  if (fn && r->right > r->left && r->bottom > r->top) {
    if (window == RedrawWindow::Score)
      fn(x0, y0 - CScoreRenderer::GetScanWinHeight() - kStripGap, port, r);
    else
      fn(x0, y0, port, r);
  }
  if (barred) port->SetClip(clipWas);
}

// The zoom is cut to thousandths and set over 100000, then multiplied by the factors
// PC_Wimp_ReadPixTrans gives: a zoom product of 0.5 starts as 500/100000. The same call gets the
// caller's table, or a scratch one if the caller passes null.
sprite_scalefactors StripScanScale(unsigned char* table) {
  const double e = CScoreRenderer::GetAbsoluteZoomFactor() * ShownPage().outimageZoom;
  const int f = int(e * 1000);
  sprite_scalefactors scale{f, f, 100000, 100000};
  scale_block block{1, 1, 1, 1};
  unsigned char own[256];
  PC_Wimp_ReadPixTrans(openScanImage.image, &block, table ? table : own);
  scale.xmul *= block.xmul;
  scale.ymul *= block.ymul;
  scale.xdiv *= block.xdiv;
  scale.ydiv *= block.ydiv;
  return scale;
}

void RedrawOutImage(int x0, int y0, host::Port* port, PageRect* r) {
  if (!port || !r) return;
  // Right and bottom count as inside the rectangle here: left 10 and right 20 make a picture 11
  // wide.
  const int w = r->right - r->left + 1, h = r->bottom - r->top + 1;
  if (w < 1 || h < 1) return;
  std::unique_ptr<host::Port> picture = host::NewPicture(w, h);
  if (!picture) return;
  host::Port* const was = GlobalDC;
  GlobalDC = picture.get();
  const host::PortRect paintWas = paint_rect;
  paint_rect = {0, 0, w, h};

  Wimp_SetColour(PaneBackgroundColour());
  GFX_RectangleFill(0, 0, 14000, -14000);
  const ShownPageState& shown = ShownPage();
  if (!shown.imageexists) {
    Wimp_SetColour(PaneBackgroundColour());
    GFX_RectangleFill(-2, y0, WinSizeX + 3, -(CScoreRenderer::GetScanWinHeight() + 10));
    if (NumPages > 0 && !CurrentScanStored()) {
      // Placed in the strip's own picture, whatever the score window's
      // origin and region are.
      using R = CScoreRenderer;
      // The renderer keeps these as statics shared with the score window, so they are saved around
      // the text.
      const double ox = R::m_WindowOriginX, oy = R::m_WindowOriginY;
      const double rx = R::m_RegionOriginX, ry = R::m_RegionOriginY;
      const double box[4] = {R::m_MinX, R::m_MaxX, R::m_MinY, R::m_MaxY};
      R::SetWindowOrigin(1, 1);
      R::SetRedrawRegion(host::PortRect{0, 0, w, h});
      char16_t text[256];
      Msgs_Lookup(479, text, 256);
      // 32 units below the top: this SText takes depths.
      SText(15, 32, text, UseQ4KeyPad ? 2 : 1, clickfont, true, false, false);
      R::m_WindowOriginX = ox, R::m_WindowOriginY = oy;
      R::m_RegionOriginX = rx, R::m_RegionOriginY = ry;
      R::m_MinX = box[0], R::m_MaxX = box[1], R::m_MinY = box[2], R::m_MaxY = box[3];
    }
  } else {
    const ScanImage& si = openScanImage;
    const bool placeholder = si.image && IsPlaceholder(si.imageName);
    if (si.image && !placeholder) {
      const double e = CScoreRenderer::GetAbsoluteZoomFactor() * shown.outimageZoom;
      unsigned char table[256];
      sprite_scalefactors scale = StripScanScale(table);
      // Only the plain plot below takes the table, so it is changed only when no stave is current.
      if (currStave == -1) {
        table[0] = 44;
        table[1] = UseQ4KeyPad ? 5 : 3;
      }
      const float sx = float(screen_delta[0] * e / 100), sy = float(screen_delta[1] * e / 100);
      const int iw = si.imageInfo.width, ih = si.imageInfo.height;
      int c = outimageDispy;
      // c is the scan row to show in the middle of the strip. Without a current stave or a set
      // position it is the middle of the first stave: top 100 and bottom 180 give 140.
      if (currStave == -1 || (outimageDispx == -1 && outimageDispy == -1))
        c = (pagestaves[0].top + pagestaves[0].bottom) / 2;
      // The sprite is placed by its bottom edge, so the row is measured from there: with height
      // 2000, c 140 and originY 0, t is 1860, and row 140 lands half a strip height below y0.
      const int t = ih - c - openScan.originY;
      wimp_point pos{int((x0 - 2 * screen_delta[1]) - sx * float(openScan.originX)),
                     y0 - int(sy * float(t)) - CScoreRenderer::GetScanWinHeight() / 2};
      if (scale.xmul > 0 && iw > 0 && ih > 0) {
        if (currStave == -1) {
          Sprite_PlotScaled(si.image, si.imageName, pos, scale, table);
          paint_rect = {0, 0, w, h};
          // Multiplying first keeps the fraction: 50000 * 2000 / 100000 is 1000, while dividing
          // first would give 0.
          const unsigned sh = unsigned(scale.ymul) * unsigned(ih) / unsigned(scale.ydiv);
          const unsigned sw = unsigned(scale.xmul) * unsigned(iw) / unsigned(scale.xdiv);
          const int k = pos.x + int(sw * unsigned(screen_delta[0]));
          // The four fills cover what lies left of, below, above and right of the plotted sprite,
          // in that order.
          Wimp_SetColour(PaneBackgroundColour());
          GFX_RectangleFill(-2, 2, pos.x + 2, -8191);
          GFX_RectangleFill(-2, pos.y, 8191, -8191);
          GFX_RectangleFill(-2, pos.y + int(sh * unsigned(screen_delta[1])), 8191, 8191);
          GFX_RectangleFill(k, 2, WinSizeX - k, -8191);
        } else {
          // A copy, because r still has to place the finished picture at the end.
          PageRect clip = *r;
          drawSpriteAA(&openScan, &pos, &scale, GlobalDC, &clip, true);
        }
      }
      if (g_DrawOutimageBorder) g_DrawOutimageBorder(x0, y0);
      if (inoutput && currStave != -1) {
        // The mark on the scan as placed here, row c in the strip's middle:
        // the origin and region the pointer tracking draws it with.
        using R = CScoreRenderer;
        const double ox = R::m_WindowOriginX, oy = R::m_WindowOriginY;
        const double rx = R::m_RegionOriginX, ry = R::m_RegionOriginY;
        const double box[4] = {R::m_MinX, R::m_MaxX, R::m_MinY, R::m_MaxY};
        R::SetWindowOrigin(x0 - 1, int(sy * float(c)) - R::GetScanWinHeight() / 2 + 2);
        R::SetRedrawRegion(host::PortRect{0, 0, w, h});
        // Depths become upward coordinates, one unit further down: 30 turns into -31.
        R::ChangeBlockColour(irectx1, -irecty1 - 1, irectx2, -irecty2 - 1, spritecol, cursor_colour, nullptr);
        R::m_WindowOriginX = ox, R::m_WindowOriginY = oy;
        R::m_RegionOriginX = rx, R::m_RegionOriginY = ry;
        R::m_MinX = box[0], R::m_MaxX = box[1], R::m_MinY = box[2], R::m_MaxY = box[3];
      }
    }
    // Drawn while GlobalDC is still the picture, so the hint is copied along with it; the
    // placeholder's hint takes precedence.
    if (placeholder) HintText(1176);
    else if (currStave == -1) HintText(548);
  }

  // This has to come before the return, as the picture is destroyed there and GlobalDC would be
  // left dangling.
  GlobalDC = was;
  paint_rect = paintWas;
  // The caller's rectangle is changed from inclusive to exclusive edges; the copy itself uses only
  // its left and top.
  r->right += 1;
  r->bottom += 1;
  port->CopyFrom(*picture, {0, 0, w, h}, r->left, r->top);
}
