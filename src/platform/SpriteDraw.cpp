// The drawing half of the scaled plotter: the index half's buffer colours
// copied into the current port.
#include "platform/Gfx.h"
#include "platform/Msgs.h"
#include "platform/Sprite.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

PreviewShadeQuery g_previewShade = nullptr;

} // namespace

void Sprite_SetPreviewShadeQuery(PreviewShadeQuery query) { g_previewShade = query; }

int Sprite_PlotScaled(sprite_areainfo* area, const char* name, const wimp_point& pos,
                      const sprite_scalefactors& factors, const unsigned char* table) {
  // On this and the other early exits paint_rect keeps its old value.
  if (!area || !GlobalDC || !buffCTabHandle) return 0;
  const SpritePlotShade shade = g_previewShade ? g_previewShade(area) : SpritePlotShade{};
  // paint_rect excludes its right and bottom edges while the plotter includes them, hence the 1
  // taken off here and added back at the end.
  SpritePlotRect paint{paint_rect.top, paint_rect.left, paint_rect.bottom - 1,
                       paint_rect.right - 1};
  std::vector<unsigned char> indices;
  const SpritePlotResult result =
      Sprite_PlotIndices(area, name, pos, factors, table, PCColour, shade, &paint, &indices);
  if (result == SpritePlotResult::BadMode) {
    Msgs_Report(0, 701);
    return 0;
  }
  if (result != SpritePlotResult::Drawn) return 0;
  const int w = paint.right - paint.left + 1;
  host::Rgb colours[256];
  // The colour table is converted once, so that each pixel costs only a lookup.
  for (int i = 0; i < 256; ++i) colours[i] = RgbOf(buffCTabHandle->ctTable[i].rgb);
  // Only the part inside the port is written.
  const int x0 = std::max(paint.left, 0), y0 = std::max(paint.top, 0);
  const int x1 = std::min(paint.right + 1, GlobalDC->Width());
  const int y1 = std::min(paint.bottom + 1, GlobalDC->Height());
  uint8_t* data = GlobalDC->Data();
  if (data && x0 < x1 && y0 < y1) {
    const size_t stride = static_cast<size_t>(GlobalDC->Stride());
    for (int y = y0; y < y1; ++y) {
      uint32_t* row = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride);
      // The index rows are as wide as the whole painted rectangle, not just its part inside the
      // port. Offsets therefore count from paint.left and paint.top: with left at -3, port column
      // 0 reads index 3.
      const unsigned char* src = indices.data() + static_cast<size_t>(y - paint.top) * w;
      for (int x = x0; x < x1; ++x) row[x] = colours[src[x - paint.left]];
    }
    GlobalDC->Changed({x0, y0, x1, y1});
  }
  // Reports the plotter's rectangle, including any part that lay outside the port and was not
  // written.
  paint_rect = {paint.left, paint.top, paint.right + 1, paint.bottom + 1};
  return 0;
}
