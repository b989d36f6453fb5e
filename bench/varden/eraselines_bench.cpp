// Time of erasing the stave lines of a 300-dpi A4 score page of 12 staves
// found by the stave finder (the goal is 150 ms in a release build). The
// page is restored between runs, untimed.
//
//   varden_eraselines_bench [repeats]
#include <cstdio>
#include <cstdlib>

#include "BenchPage.h"

int main(int argc, char** argv) {
  int repeats = argc > 1 ? std::atoi(argv[1]) : 10;
  if (repeats < 1) repeats = 1;
  pagegen::StavePage page;
  if (!bench::SetUpScorePage(&page)) return 1;
  bench::Timings t;
  int scored = 0, erased = 0;
  for (int i = 0; i < repeats; ++i) {
    onebpp_makecopyofimage();
    t.Time([] { findstav_erasestaves(); });
    findstav_erasurecounts(&scored, &erased);
    onebpp_restorecopyofimage();
  }
  std::printf("stave-line erasure of %d x %d, %d staves: %d pixels scored, %d erased, best %.2f ms, median %.2f ms "
              "over %d runs\n",
              page.page.width, page.page.height, findstav_nofstaves(), scored, erased, t.Best(), t.Median(), repeats);
  findstav_tidyup();
  onebpp_tidyup();
  return 0;
}
