// Stave-line erasure over a grid of generated 300-dpi A4 pages (spacing 10
// to 45 px, thickness 1 px to spacing / 6, flat and skewed, with symbols),
// on seeds the tests do not use: the staves found by the stave finder are
// erased and the page compared with its layers. Prints one line per page
// and the pooled figures, for all pages and for spacings below and from
// 24 px: line pixels clear of the symbols erased, symbol pixels kept (those
// the page can tell from the lines), symbol pixels off the lines kept, and
// all symbol pixels kept.
//
//   varden_erasure_sweep [pages per grid point]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "Code/Varden/Environ.h"
#include "Code/Varden/Findstav.h"
#include "Code/Varden/Heapmem.h"
#include "Code/Varden/Merger.h"
#include "Code/Varden/Onebpp.h"
#include "Code/Varden/Vertsegs.h"
#include "pagegen/lib/Erasure.h"
#include "pagegen/lib/StavePage.h"

namespace {

void NoHeap(void**, int) { environ_outofmemory("Xheapmem"); }
void NoSheap(void**, int) { environ_outofmemory("Xsheapmem"); }

void Tidy() {
  merger_tidyup();
  mergerec_tidyup();
  findstav_tidyup();
  vertsegs_tidyup();
  onebpp_tidyup();
}

const char* FindStaves() {
  return findstav_findfiveandsixlinestaves();
}

pagegen::Bitmap EnginePage() {
  pagegen::Bitmap b(onebpp_getwidth(), onebpp_getheight());
  for (int r = 0; r < b.height; ++r) {
    const uint32_t* row = onebpp_getrowptr(r);
    std::copy(row, row + b.words, b.bits.begin() + ptrdiff_t(r) * b.words);
  }
  return b;
}

}  // namespace

int main(int argc, char** argv) {
  int perpoint = argc > 1 ? std::atoi(argv[1]) : 1;
  if (perpoint < 1) perpoint = 1;
  heapmem_registerfailfunction(NoHeap);
  sheapmem_registerfailfunction(NoSheap);
  const double spacings[] = {10, 12, 15, 18, 20, 24, 28, 33, 38, 45};
  pagegen::ErasureComparison all, narrow, wide;  // narrow: spacing below 24 px
  double worstLine = 1, worstSymbols = 1;
  int pages = 0, skipped = 0;
  uint64_t seed = 90000;
  for (double s : spacings)
    for (int t = 1; t <= std::max(1, std::min(5, int(s / 6))); ++t)
      for (double skew : {0.0, 1.2})
        for (int k = 0; k < perpoint; ++k) {
          pagegen::StaveOptions o;
          o.seed = ++seed;
          o.staves = 8;
          o.systems = 4;
          o.spacing = s;
          o.thickness = t;
          o.skewDegrees = skew;
          o.symbols = true;
          pagegen::StavePage page = pagegen::MakeStavePage(o);
          Tidy();
          const char* tag = onebpp_tallowmerebmpsetup(page.page.data(), page.page.width, page.page.height, 0);
          if (tag == nullptr) tag = FindStaves();
          if (tag != nullptr || findstav_nofstaves() != 8) {
            std::printf("spacing %4.1f thickness %d skew %.1f seed %llu: staves not found (%s, %d)\n", s, t, skew,
                        static_cast<unsigned long long>(o.seed), tag ? tag : "0", findstav_nofstaves());
            ++skipped;
            continue;
          }
          findstav_erasestaves();
          pagegen::ErasureComparison c =
              pagegen::CompareErasure(page.lines, page.symbols, EnginePage(), std::max(2, t));
          std::printf("spacing %4.1f thickness %d skew %.1f: %s\n", s, t, skew, c.Json().c_str());
          for (pagegen::ErasureComparison* p : {&all, s < 24 ? &narrow : &wide}) {
            p->linePixels += c.linePixels;
            p->lineErased += c.lineErased;
            p->symbolPixels += c.symbolPixels;
            p->symbolsKept += c.symbolsKept;
            p->symbolPixelsOffLines += c.symbolPixelsOffLines;
            p->symbolsKeptOffLines += c.symbolsKeptOffLines;
            p->symbolPixelsAll += c.symbolPixelsAll;
            p->symbolsKeptAll += c.symbolsKeptAll;
          }
          worstLine = std::min(worstLine, c.LineErased());
          worstSymbols = std::min(worstSymbols, c.SymbolsKept());
          ++pages;
        }
  Tidy();
  for (const auto& [name, p] : {std::pair<const char*, const pagegen::ErasureComparison&>{"spacing < 24 px", narrow},
                                 {"spacing >= 24 px", wide}})
    std::printf("%s: line pixels erased %.3f %%, symbol pixels kept %.3f %% (off the lines %.3f %%, all %.3f %%)\n",
                name, 100 * p.LineErased(), 100 * p.SymbolsKept(), 100 * p.SymbolsKeptOffLines(),
                100 * p.SymbolsKeptAll());
  std::printf("pages %d (staves not found on %d): line pixels erased %.3f %% (worst page %.3f %%), symbol pixels kept "
              "%.3f %% (worst page %.3f %%), symbol pixels off the lines kept %.3f %%, all symbol pixels kept %.3f %%\n",
              pages, skipped, 100 * all.LineErased(), 100 * worstLine, 100 * all.SymbolsKept(), 100 * worstSymbols,
              100 * all.SymbolsKeptOffLines(), 100 * all.SymbolsKeptAll());
  return 0;
}
