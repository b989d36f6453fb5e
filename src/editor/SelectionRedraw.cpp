/*
 * Works out which part of the score window has to be redrawn around selected items and asks the
 * renderer for it in one call. Both redraws first set the window origin, then grow a rectangle in
 * depths, where a larger y lies lower, and negate the y values only when handing it over. Margins
 * scale with screen_delta[1].
 */
#include "editor/SelectionRedraw.h"

#include <algorithm>

#include "document/ManuscriptStore.h"
#include "editor/Editor.h"
#include "platform/Hourglass.h"
#include "platform/WindowLayer.h"
#include "rendering/DrawnObjects.h"
#include "rendering/EditorState.h"
#include "rendering/RedrawEntry.h"
#include "rendering/ScoreRenderer.h"

namespace {
constexpr int kMaxScreenCoord = 8191;
}

void SetScoreWindowOrigin() {
  int left = 0, top = 0;
  // Without the visibleArea hook both corners stay 0, and the origin comes from the scroll offsets
  // and the strip alone.
  if (g_EditorWindows.visibleArea) g_EditorWindows.visibleArea(&left, &top);
  CScoreRenderer::SetWindowOrigin(left - outputHScroll,
                                  top - outputVScroll - CScoreRenderer::GetScanWinHeight() -
                                      kStripGap);
}

void drawObjectSel(int x1, int y1, int x2, int y2) {
  SetScoreWindowOrigin();
  const int u = screen_delta[1];
  x2 += u;
  y1 -= 2 * u;
  y2 += 2 * u;
  const uint8_t* b = editBlock;
  // Without an edit block the kind is -1, which leaves just the general margin.
  switch (b ? b[0] & 7 : -1) {
    case 0:
      x1 -= u;
      break;
    case 1:
      y1 -= 3 * u;
      y2 += 3 * u;
      break;
    case 4: {
      const int duration = (b[1] >> 2) & 15;
      if (duration <= 6) {
        if (b[4] & 0x20) {
          y2 += 16 * u;
        } else {
          y1 -= 16 * u;
          if (duration <= 4 && !(b[4] & 0x40)) x2 += 5 * u;
        }
      }
      if (b[2] & 0xE0) {
        x1 -= 3 * u;
        x2 += 3 * u;
      }
      const int notes = b[0] >> 3;
      // One note with any of the top three bits set widens the box once for the whole chord, hence
      // the break.
      for (int i = 0; i < notes; ++i)
        if (b[5 + i] & 0xE0) {
          x1 -= 16 * u;
          y1 -= 6 * u;
          y2 += 6 * u;
          break;
        }
      break;
    }
    case 5:
      // The bar count is split, with its low four bits in byte 0 and six more in byte 1. Bytes
      // 0x3D and 0x01 give 3 + 16 = 19; only counts above 1 get the extra room.
      if ((b[0] & 0x08) && ((b[0] >> 4) | ((b[1] & 0x3F) << 4)) > 1) {
        y1 -= 20 * u;
        x1 -= 4 * u;
        x2 += 4 * u;
      }
      break;
    case 6:
      if (((b[0] >> 3) & 15) == 0) {
        x1 -= 9 * u;
        x2 += 9 * u;
        y1 -= 8 * u;
        y2 += 8 * u;
      }
      break;
    case 7:
      x1 -= 4 * u;
      x2 += 4 * u;
      y1 -= 4 * u;
      y2 += 4 * u;
      break;
    default:
      break;
  }
  // The staves the box itself meets, not those the region grows to meet.
  const int top = y1, bottom = y2;
  for (int i = 0; i < ndstaves && i < kDrawnStaveEntries; ++i) {
    if (dstavey1[i] - 32 > bottom || dstavey2[i] + 32 < top) continue;
    x1 = std::min(x1, dstavexst[i]);
    // The band runs to the right limit unless the box already reaches the stave's end.
    if (x2 < dstavexen[i]) x2 = std::max(x2, kMaxScreenCoord);
    y1 = std::min(y1, dstavey1[i] - 32);
    y2 = std::max(y2, dstavey2[i] + 32);
  }
  CScoreRenderer::RedrawRegion(outputWin, x1, -y1, x2, -y2);
}

void redrawMultStaves() {
  SetScoreWindowOrigin();
  const int u = screen_delta[1];
  const int half = CScoreRenderer::OutImageHeight() / 2;
  bool done[kDrawnStaveEntries] = {};
  bool any = false;
  int x1 = kMaxScreenCoord, y1 = 0, y2 = 0;
  const auto take = [&](int left, int top, int bottom) {
    // The first band replaces the starting values; taking the minimum with y1 = 0 would stretch
    // the region up to depth 0.
    if (!any) {
      x1 = left;
      y1 = top;
      y2 = bottom;
      any = true;
      return;
    }
    x1 = std::min(x1, left);
    y1 = std::min(y1, top);
    y2 = std::max(y2, bottom);
  };
  for (int k = 0; k < nedmults && k < kMaxMultiSelect; ++k) {
    const int n = editmultn[k];
    if (n < 0 || n >= ndrawn) continue;
    const DrawnEntry& e = drawndata[n];
    // An invisible stave has no drawn stave of its own.
    if (e.stave >= 0 && e.stave < kPageSlots && InvisibleStave[e.stave]) {
      take(0, e.y1 - 8 * u, e.y2 + 8 * u);
      continue;
    }
    const int ds = e.dstave;
    if (ds < 0 || ds >= ndstaves || ds >= kDrawnStaveEntries) continue;
    if (done[ds]) continue;
    done[ds] = true;
    take(std::min(int(e.x1), instbuttx[ds]), dstavey[ds] - half, dstavey[ds] + half);
  }
  if (any) CScoreRenderer::RedrawRegion(outputWin, x1, -y1, kMaxScreenCoord, -y2);
}
