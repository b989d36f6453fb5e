// Time of finding the noteheads of a 300-dpi A4 score page of 12 staves
// found by the stave finder, after its ledger lines and barlines (the goal
// is under 150 ms in a release build, one core). The notehead references
// are the shipped "Learned/nhOLD".
//
//   varden_heads_bench [repeats]
#include <cstdio>
#include <cstdlib>

#include "BenchPage.h"
#include "Code/Varden/Findbarl.h"
#include "Code/Varden/Findhead.h"
#include "Code/Varden/Findledg.h"
#include "Code/Varden/Findskew.h"
#include "Code/Varden/Lnheadpt.h"
#include "Code/Varden/Muslref.h"

int main(int argc, char** argv) {
  int repeats = argc > 1 ? std::atoi(argv[1]) : 10;
  if (repeats < 1) repeats = 1;
  pagegen::StavePage page;
  if (!bench::SetUpScorePageWithHeadReferences(&page)) return 1;
  bench::Timings t;
  int candidates = 0;
  for (int i = 0; i < repeats; ++i) {
    lnheadpt_init();
    findledg_find();
    findbarl_find();
    findhead_tidyup();
    t.Time([] { findhead_find(); });
    candidates = 0;
    for (int k : {0, 1, 2, 4}) candidates += findhead_nofcandidates(k);
    lnheadpt_tidyup();
  }
  std::printf("noteheads of %d x %d, %d staves: %d candidates, %d heads stored, best %.2f ms, median %.2f ms over %d "
              "runs\n",
              page.page.width, page.page.height, findstav_nofstaves(), candidates, findhead_count(), t.Best(),
              t.Median(), repeats);
  findhead_tidyup();
  findledg_tidyup();
  findbarl_tidyup();
  muslref_tidyup();
  findstav_tidyup();
  onebpp_tidyup();
  return 0;
}
