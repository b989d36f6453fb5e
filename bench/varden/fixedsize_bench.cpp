// Time of the reading run's steps 16 to 25 on the shared 300-dpi A4 score
// page (BenchPage.h): the deletion checks, the page copy, erasing the stave
// lines, cutting the lines and noteheads out, the components, the tuplet
// brackets, the fixed-size symbol recogniser, the symbol joints and the key
// signatures (the goal is under 150 ms in a release build, one core). The
// engine is set up with the committed data (resources/), as the
// application sets it up; the first 15 steps run untimed.
//
//   varden_fixedsize_bench [repeats]
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "BenchPage.h"
#include "Code/Varden/Fssatoms.h"
#include "Code/Varden/Fssrecog.h"
#include "Code/Varden/Fxdszsym.h"
#include "Code/Varden/Varden.h"
#include "Code/Varden/Vardread.h"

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
  const pagegen::StavePage page = pagegen::MakeStavePage(pagegen::BenchScorePageOptions());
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
