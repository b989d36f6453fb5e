// The symbol sheet and the ink measure of one symbol.
//
// Both draw through the renderer exactly as the page pass does (DrawSprite,
// an explicit size index), into a private picture that stands in for the
// current port while they draw.
#include "rendering/SymbolSheet.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "host/Port.h"
#include "platform/Fonts.h"
#include "platform/Gfx.h"
#include "rendering/MusicFont.h"
#include "rendering/Primitives.h"
#include "rendering/ScoreRenderer.h"

namespace {

// The renderer state the sheet changes, put back when it is done.
class RendererScope {
 public:
  // The initialiser list copies every value before the body changes the first one. Scopes must
  // therefore end in the reverse order of their making, or an older state would be overwritten.
  RendererScope(host::Port* port, double zoom, int anchorCol, int anchorRow)
      : port_(GlobalDC), zoom_(CScoreRenderer::m_ZoomFactor),
        ox_(CScoreRenderer::m_WindowOriginX), oy_(CScoreRenderer::m_WindowOriginY),
        rx_(CScoreRenderer::m_RegionOriginX), ry_(CScoreRenderer::m_RegionOriginY),
        minX_(CScoreRenderer::m_MinX), maxX_(CScoreRenderer::m_MaxX),
        minY_(CScoreRenderer::m_MinY), maxY_(CScoreRenderer::m_MaxY),
        printing_(CScoreRenderer::IsPrinting()), blank_(BlankDraw), colour_(CurrColour) {
    GlobalDC = port;
    // Drawing helpers return early while BlankDraw is set, so a sheet asked for during a
    // layout-only pass would stay empty without this.
    BlankDraw = 0;
    CScoreRenderer::SetIsPrinting(false);
    CScoreRenderer::m_ZoomFactor = zoom;
    // Document (0, 0) at port pixel (anchorCol, anchorRow).
    CScoreRenderer::SetWindowOrigin(anchorCol + 1, 1 - anchorRow);
    // The region is the whole port, so the page's own redraw region does not limit what the sheet
    // shows.
    host::PortRect all;
    all.right = port->Width();
    all.bottom = port->Height();
    CScoreRenderer::SetRedrawRegion(all);
  }
  // The origin, region and limits are written back as plain fields, not through their setters, so
  // the exact old values return without being worked out again.
  ~RendererScope() {
    GlobalDC = port_;
    CScoreRenderer::m_ZoomFactor = zoom_;
    CScoreRenderer::m_WindowOriginX = ox_;
    CScoreRenderer::m_WindowOriginY = oy_;
    CScoreRenderer::m_RegionOriginX = rx_;
    CScoreRenderer::m_RegionOriginY = ry_;
    CScoreRenderer::m_MinX = minX_;
    CScoreRenderer::m_MaxX = maxX_;
    CScoreRenderer::m_MinY = minY_;
    CScoreRenderer::m_MaxY = maxY_;
    CScoreRenderer::SetIsPrinting(printing_);
    BlankDraw = blank_;
    CurrColour = colour_;
  }

 private:
  // The port that was current before; it is borrowed, and must outlive the scope.
  host::Port* port_;
  double zoom_, ox_, oy_;
  int rx_, ry_;
  double minX_, maxX_, minY_, maxY_;
  bool printing_;
  unsigned char blank_;
  RGBColor colour_;
};

// Size 0 gives a space of 6 units and other sizes scale with their point size. The index is not
// checked here, so it must have passed through HeldSize.
double StaffSpace(int size) { return 6.0 * MUSICFONT_POINTSIZE[size] / MUSICFONT_POINTSIZE[0]; }

int HeldSize(int size) { return size < 0 ? 0 : size > 2 ? 2 : size; }

void DrawSymbol(const SheetSymbol& s, double x, double y, int size) {
  CScoreRenderer::DrawSprite(s.name, x, y, 8, nullptr, s.variant, size);
}

// Sheet cells, document units: the anchor 22 from the cell's left and 52
// below its top (room for the culling margins either way), the name below.
constexpr double kCellW = 56, kCellH = 90, kAnchorX = 22, kMiddleY = 52;
constexpr int kColumns = 10;

}  // namespace

std::vector<SheetSymbol> SheetSymbols() {
  CMusicFont::InitSymbols();
  std::vector<SheetSymbol> out;
  for (int i = 0; i < CMusicFont::SymbolCount(); i++) {
    const char* name = CMusicFont::SymbolAt(i)->Name();
    double line = 0;
    if (std::strcmp(name, "tclef") == 0) line = -1;  // the G line, line 4 from the top
    if (std::strcmp(name, "bclef") == 0) line = 1;   // the F line, line 2
    // The name is a borrowed pointer into the symbol table, not a copy.
    out.push_back({name, false, line});
  }
  for (const char* head : {"chead", "mhead", "xhead"}) out.push_back({head, true, 0});
  return out;
}

SymbolInk MeasureSymbolInk(const SheetSymbol& symbol, int size, double zoom) {
  CMusicFont::InitSymbols();
  // The picture leaves 30 units left, 50 right, 55 above and 35 below the anchor. That is more
  // than each culling margin, so ink beyond a margin can still be measured. At zoom 2 it is 160 by
  // 180 pixels with the anchor at (60, 110).
  const int w = int(std::ceil(80 * zoom)), h = int(std::ceil(90 * zoom));
  const int col = int(std::lround(30 * zoom)), row = int(std::lround(55 * zoom));
  host::Port port(w, h);
  {
    // The inner block puts the renderer back before the pixels are read.
    RendererScope scope(&port, zoom, col, row);
    CScoreRenderer::SetColour(RGBColor{0, 0, 0});
    DrawSymbol(symbol, 0, 0, HeldSize(size));
  }
  SymbolInk ink;
  // The box starts inside out, so the first dark pixel sets all four sides and c1 stays -1 when
  // there is none.
  int c0 = w, c1 = -1, r0 = h, r1 = -1;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      const host::Rgb p = port.Pixel(x, y);
      // Darkness is 255 less the mean of the three channels: a grey of 127 gives 128 and counts, a
      // grey of 128 does not.
      const int dark = 255 - int(((p >> 16) & 255) + ((p >> 8) & 255) + (p & 255)) / 3;
      if (dark < 128) continue;
      c0 = std::min(c0, x);
      c1 = std::max(c1, x);
      r0 = std::min(r0, y);
      r1 = std::max(r1, y);
    }
  if (c1 < 0) return ink;
  ink.any = true;
  // Columns and rows become units about the anchor. At zoom 2 with the anchor at (60, 110),
  // columns 56 to 63 give -2 to 2, and rows 100 to 115 give a top of 5 and a bottom of -3; the
  // added 1 takes in the last pixel.
  ink.left = (c0 - col) / zoom;
  ink.right = (c1 + 1 - col) / zoom;
  ink.top = (row - r0) / zoom;
  ink.bottom = (row - r1 - 1) / zoom;
  return ink;
}

bool WithinCulling(const SymbolInk& ink) {
  return !ink.any || (ink.left >= -kCullLeft && ink.right <= kCullRight && ink.top <= kCullUp &&
                      ink.bottom >= -kCullDown);
}

std::unique_ptr<host::Port> DrawSymbolSheet(int size, double zoom) {
  size = HeldSize(size);
  const std::vector<SheetSymbol> symbols = SheetSymbols();
  // Rounds up, so a part-filled last row gets its cells: 23 symbols need 3 rows.
  const int rows = int(symbols.size() + kColumns - 1) / kColumns;
  const int w = int(std::ceil(kColumns * kCellW * zoom)), h = int(std::ceil(rows * kCellH * zoom));
  auto port = std::make_unique<host::Port>(w, h);
  RendererScope scope(port.get(), zoom, 0, 0);
  const double space = StaffSpace(size), pixel = CScoreRenderer::GetOneDeviceUnit();
  for (size_t i = 0; i < symbols.size(); i++) {
    // Rows run downwards, so top is negative. Symbol 13 falls in column 3 of row 1: left 168, top
    // -90, middle line -142, anchor x 190.
    const double left = double(i % kColumns) * kCellW, top = -double(i / kColumns) * kCellH;
    const double middle = top - kMiddleY, x = left + kAnchorX;
    CScoreRenderer::SetColour(RGBColor{0x9999, 0x9999, 0x9999});
    for (int line = -2; line <= 2; line++)
      CScoreRenderer::RectangleFill(left + 4, middle + line * space, kCellW - 8, -pixel);
    const double y = middle + symbols[i].lineAbove * space;
    CScoreRenderer::SetColour(RGBColor{0, 0, 0});
    DrawSymbol(symbols[i], x, y, size);
    CScoreRenderer::SetColour(RGBColor{0xDDDD, 0, 0});
    // The cross goes on after the symbol, so that the ink cannot hide the anchor.
    CScoreRenderer::RectangleFill(x - 2, y, 4, -pixel);
    CScoreRenderer::RectangleFill(x, y + 2, pixel, -4);
    std::u16string label;
    for (const char* c = symbols[i].name; *c; ++c) label += char16_t(*c);
    if (symbols[i].variant) label += u" +1";
    CScoreRenderer::SetColour(RGBColor{0x3333, 0x3333, 0xAAAA});
    Font_SetFont(0, 0, std::max(6, int(7 * zoom)));
    // Labels are placed in port pixels with y downwards, unlike the symbols, hence the negated top
    // and the explicit zoom. In row 1 the label stands at 176 * zoom.
    Font_TextOut(int(std::lround((left + 4) * zoom)), int(std::lround((-top + kCellH - 4) * zoom)),
                 label.c_str());
  }
  return port;
}
