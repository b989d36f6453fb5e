// How well stave lines were erased from a generated page, measured against
// its layers: the lines alone and the symbols alone.
#ifndef TALLOWMERE_TOOLS_PAGEGEN_ERASURE_H
#define TALLOWMERE_TOOLS_PAGEGEN_ERASURE_H

#include <cstdint>
#include <string>

#include "pagegen/lib/Bitmap.h"

namespace pagegen {

// The number of 8-connected black shapes.
int CountComponents8(const Bitmap& b);

// The most common length of the vertical black runs (the line thickness of
// a lines layer); 0 for a white page.
int CommonVerticalRun(const Bitmap& b);

struct ErasureComparison {
  int64_t linePixels = 0;    // line pixels farther than `reach` from every symbol pixel
  int64_t lineErased = 0;    // of those, white after the erasure
  // Symbol pixels the page can tell from the lines: those off the lines, and
  // those on a line where the symbol goes on above and below it.
  int64_t symbolPixels = 0;
  int64_t symbolsKept = 0;   // of those, still black
  int64_t symbolPixelsOffLines = 0;  // symbol pixels that are no line pixel
  int64_t symbolsKeptOffLines = 0;
  int64_t symbolPixelsAll = 0;  // every symbol pixel
  int64_t symbolsKeptAll = 0;
  int reach = 0;
  double LineErased() const { return linePixels ? double(lineErased) / double(linePixels) : 1.0; }
  double SymbolsKept() const { return symbolPixels ? double(symbolsKept) / double(symbolPixels) : 1.0; }
  double SymbolsKeptAll() const { return symbolPixelsAll ? double(symbolsKeptAll) / double(symbolPixelsAll) : 1.0; }
  double SymbolsKeptOffLines() const {
    return symbolPixelsOffLines ? double(symbolsKeptOffLines) / double(symbolPixelsOffLines) : 1.0;
  }
  std::string Json() const;
};

// Line pixels count when no symbol pixel lies within Euclidean distance
// `reach` of them; reach is one line thickness, at least 2 px. Symbol pixels
// count as `symbolPixels` says.
ErasureComparison CompareErasure(const Bitmap& lines, const Bitmap& symbols, const Bitmap& erased, int reach);

}  // namespace pagegen

#endif
