// Time of finding the ledger lines and barlines of a 300-dpi A4 score page
// of 12 staves found by the stave finder (the goal is under 30 ms together
// in a release build, one core).
//
//   varden_lines_bench [repeats]
#include <cstdio>
#include <cstdlib>

#include "BenchPage.h"
#include "Code/Varden/Findbarl.h"
#include "Code/Varden/Findledg.h"
#include "Code/Varden/Findskew.h"
#include "Code/Varden/Lnheadpt.h"

int main(int argc, char** argv) {
  int repeats = argc > 1 ? std::atoi(argv[1]) : 10;
  if (repeats < 1) repeats = 1;
  pagegen::StavePage page;
  if (!bench::SetUpScorePage(&page)) return 1;
  findskew_calcfromstaves();
  bench::Timings t;
  for (int i = 0; i < repeats; ++i) {
    lnheadpt_init();
    t.Time([] {
      findledg_find();
      findbarl_find();
    });
    lnheadpt_tidyup();
  }
  std::printf("ledger lines and barlines of %d x %d, %d staves: %d ledger lines, %d barlines, best %.2f ms, "
              "median %.2f ms over %d runs\n",
              page.page.width, page.page.height, findstav_nofstaves(), findledg_nofllines(), findbarl_count(),
              t.Best(), t.Median(), repeats);
  findledg_tidyup();
  findbarl_tidyup();
  findstav_tidyup();
  onebpp_tidyup();
  return 0;
}
