// The symbol sheet: every music-font symbol and variant drawn alone on a
// five-line stave, with its anchor cross and its name, and the ink box of
// one symbol measured from the pixels of a render. The sheet is the proof
// that the font's glyphs sit where the drawing code expects them.
#ifndef TALLOWMERE_RENDERING_SYMBOLSHEET_H
#define TALLOWMERE_RENDERING_SYMBOLSHEET_H

#include <memory>
#include <string>
#include <vector>

namespace host {
class Port;
}

struct SheetSymbol {
  const char* name;  // as the table gives it
  bool variant;      // the character after the symbol's own
  // The anchor's height above the stave's middle line, in staff spaces:
  // clefs stand on their lines, everything else on the middle line.
  double lineAbove;
};

// The table's names, then the right-anchored heads of stem-up notes.
std::vector<SheetSymbol> SheetSymbols();

// The ink of one symbol about its anchor, in document units, y upwards
// (right and top exclusive, so a one-pixel dot has a width of 1/zoom).
struct SymbolInk {
  bool any = false;
  double left = 0, bottom = 0, right = 0, top = 0;
};

// Renders the symbol alone at the zoom and size index on a white picture and
// measures its ink (pixels at least half dark, as a binarised scan sees it). The renderer's zoom,
// origin, region and port are put back afterwards.
SymbolInk MeasureSymbolInk(const SheetSymbol& symbol, int size, double zoom);

// The culling margins about an anchor: symbols reach at most this far.
constexpr double kCullRight = 25, kCullLeft = 20, kCullUp = 42, kCullDown = 17;
bool WithinCulling(const SymbolInk& ink);

// Draws the whole sheet at the zoom and size index into a new picture.
std::unique_ptr<host::Port> DrawSymbolSheet(int size, double zoom);

#endif
