#include "pagegen/lib/Erasure.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <numeric>
#include <vector>

#include "pagegen/lib/TextPage.h"

namespace pagegen {

// One box for each 8-connected shape, as the text pages list them.
int CountComponents8(const Bitmap& b) { return int(ComponentBoxes(b).size()); }

int CommonVerticalRun(const Bitmap& b) {
  std::map<int, int64_t> counts;
  for (int c = 0; c < b.width; ++c)
    for (int r = 0; r < b.height;) {
      if (!b.get(r, c)) {
        ++r;
        continue;
      }
      int s = r;
      while (r < b.height && b.get(r, c)) ++r;
      ++counts[r - s];
    }
  int best = 0;
  int64_t most = 0;
  for (const auto& [len, n] : counts)
    if (n > most) most = n, best = len;
  return best;
}

ErasureComparison CompareErasure(const Bitmap& lines, const Bitmap& symbols, const Bitmap& erased, int reach) {
  ErasureComparison out;
  out.reach = reach;
  const int w = symbols.width, h = symbols.height;
  // Row prefix sums of the symbols layer: any symbol pixel in a row span in
  // constant time.
  std::vector<int32_t> prefix(size_t(w + 1) * h, 0);
  for (int r = 0; r < h; ++r) {
    int32_t* p = &prefix[size_t(w + 1) * r];
    for (int c = 0; c < w; ++c) p[c + 1] = p[c] + symbols.get(r, c);
  }
  auto anyin = [&](int r, int c0, int c1) {  // [c0, c1]
    if (r < 0 || r >= h) return false;
    c0 = std::max(c0, 0), c1 = std::min(c1, w - 1);
    if (c0 > c1) return false;
    const int32_t* p = &prefix[size_t(w + 1) * r];
    return p[c1 + 1] - p[c0] > 0;
  };
  std::vector<int> half(size_t(2 * reach + 1));
  for (int dy = -reach; dy <= reach; ++dy)
    half[dy + reach] = int(std::floor(std::sqrt(double(reach * reach - dy * dy))));
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) {
      bool sym = symbols.get(r, c) != 0;
      if (sym) {
        const bool kept = erased.get(r, c) != 0;
        ++out.symbolPixelsAll;
        out.symbolsKeptAll += kept;
        if (!lines.get(r, c)) {
          ++out.symbolPixelsOffLines;
          out.symbolsKeptOffLines += kept;
        } else {
          // Where a symbol stops inside a line (a stem's tip, a barline's
          // end, the rim of a notehead in a space) its pixels there are the
          // line's too and the page cannot tell them apart: they count only
          // where the symbol goes on beyond both edges of the line.
          int a = r, b = r;
          while (lines.get(a - 1, c)) --a;
          while (lines.get(b + 1, c)) ++b;
          if (!symbols.get(a - 1, c) || !symbols.get(b + 1, c)) continue;
        }
        ++out.symbolPixels;
        out.symbolsKept += kept;
        continue;
      }
      if (!lines.get(r, c)) continue;
      bool near = false;
      for (int dy = -reach; dy <= reach && !near; ++dy)
        near = anyin(r + dy, c - half[dy + reach], c + half[dy + reach]);
      if (near) continue;
      ++out.linePixels;
      if (!erased.get(r, c)) ++out.lineErased;
    }
  return out;
}

std::string ErasureComparison::Json() const {
  char buf[400];
  std::snprintf(buf, sizeof buf,
                "{\"line_erased\":%.5f,\"symbols_kept\":%.5f,\"symbols_kept_off_lines\":%.5f,"
                "\"symbols_kept_all\":%.5f,\"line_pixels\":%lld,\"symbol_pixels\":%lld,\"reach\":%d}",
                LineErased(), SymbolsKept(), SymbolsKeptOffLines(), SymbolsKeptAll(), static_cast<long long>(linePixels),
                static_cast<long long>(symbolPixels), reach);
  return buf;
}

}  // namespace pagegen
