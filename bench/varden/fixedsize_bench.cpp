// Time of the reading run's steps 16 to 25 on the shared 300-dpi A4 score
// page (BenchPage.h): the deletion checks, the page copy, erasing the stave
// lines, cutting the lines and noteheads out, the components, the tuplet
// brackets, the fixed-size symbol recogniser, the symbol joints and the key
// signatures (the goal is under 150 ms in a release build, one core). The
// engine is set up with the committed data (resources/), as the
// application sets it up; the first 15 steps run untimed. With "symbols",
// the page is a `pagegen symbols` A4 page of 12 staves of every symbol
// class instead (seed 1, spacing 20 px), where the recogniser has the most
// to do.
//
//   varden_fixedsize_bench [repeats] [symbols]
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "BenchPage.h"
#include "Code/Varden/Fssatoms.h"
#include "Code/Varden/Fssrecog.h"
#include "Code/Varden/Fxdszsym.h"
#include "Code/Varden/Varden.h"
#include "Code/Varden/Vardread.h"
#include "pagegen/lib/Glyphs.h"
#include "pagegen/lib/SymbolPage.h"
#include <cstring>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
Clock::time_point started;
double elapsedms = 0;
int calls = 0, atoms = 0, symbols = 0, clusters = 0, staves = 0;

int Watch(int) {
  ++calls;
  if (calls == 15) started = Clock::now();
  if (calls == 25) {
    elapsedms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
    atoms = fssatoms_nofatoms();
    symbols = fxdszsym_nofsymbols();
    clusters = fssrecog_nofclusters();
    staves = findstav_nofstaves();
    return 0;
  }
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  int repeats = argc > 1 ? std::atoi(argv[1]) : 10;
  if (repeats < 1) repeats = 1;
  setenv("TALLOWMERE_RESOURCES", TM_SOURCE_DIR "/resources", 1);
  pagegen::StavePage page;
  if (argc > 2 && std::strcmp(argv[2], "symbols") == 0) {
    std::vector<pagegen::SymbolClass> classes;
    std::string error;
    if (!pagegen::ReadSymbolClasses(pagegen::DefaultClassTable(), &classes, &error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
    pagegen::SymbolPageOptions o;
    o.staves.staves = 12;
    o.staves.width = 2481;
    o.staves.height = 3507;
    o.staves.spacing = 20;
    o.staves.thickness = 2;
    for (const pagegen::SymbolClass& k : classes)
      if (k.headtype < 0 && k.code != 800) o.classes.push_back(&k);
    pagegen::GlyphSource glyphs;
    pagegen::SymbolPage symbols;
    if (!pagegen::MakeSymbolPage(glyphs, o, &symbols, &error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
    page = symbols.page;
  } else {
    page = pagegen::MakeStavePage(pagegen::BenchScorePageOptions());
  }
  bench::Timings t;
  varden_lock();
  for (int i = 0; i < repeats; ++i) {
    if (InitialiseVarden() != 0) {
      std::fprintf(stderr, "set-up failed: %s\n", varden_lasttag() ? varden_lasttag() : "?");
      return 1;
    }
    if (!bench::FindPageStaves(page.page)) return 1;
    calls = 0;
    if (VardenReadAfterStaves(1.0f, nullptr, Watch) != 1 || calls != 25) {
      std::fprintf(stderr, "the run stopped at step %d\n", calls);
      return 1;
    }
    t.ms.push_back(elapsedms);
  }
  std::printf("steps 16-25 on %d x %d, %d staves: %d atoms, %d clusters, %d symbol readings; best %.2f ms, "
              "median %.2f ms over %d runs\n",
              page.page.width, page.page.height, staves, atoms, clusters, symbols, t.Best(),
              t.Median(), repeats);
  vardentidyup();
  varden_unlock();
  return 0;
}
