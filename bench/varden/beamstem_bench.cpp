// Time of finding the beams and stems of a 300-dpi A4 score page of 12
// staves found by the stave finder, after its ledger lines, barlines and
// noteheads (the goal is under 80 ms for the two together in a release
// build, one core). The notehead references are the shipped "Learned/nhOLD".
//
//   varden_beamstem_bench [repeats]
#include <cstdio>
#include <cstdlib>

#include "BenchPage.h"
#include "Code/Varden/Findbarl.h"
#include "Code/Varden/Findbeam.h"
#include "Code/Varden/Findhead.h"
#include "Code/Varden/Findledg.h"
#include "Code/Varden/Findskew.h"
#include "Code/Varden/Findstem.h"
#include "Code/Varden/Lnheadpt.h"
#include "Code/Varden/Muslref.h"

int main(int argc, char** argv) {
  int repeats = argc > 1 ? std::atoi(argv[1]) : 10;
  if (repeats < 1) repeats = 1;
  pagegen::StavePage page;
  if (!bench::SetUpScorePageWithHeadReferences(&page)) return 1;
  bench::Timings beams, stems, both;
  for (int i = 0; i < repeats; ++i) {
    lnheadpt_init();
    findledg_find();
    findbarl_find();
    findhead_tidyup();
    findhead_find();
    findbeam_tidyup();
    findstem_tidyup();
    both.Time([&] {
      beams.Time([] { findbeam_find(); });
      stems.Time([] { findstem_find(); });
    });
    if (i + 1 < repeats) lnheadpt_tidyup();
  }
  std::printf("beams and stems of %d x %d, %d staves: %d beams, %d stems; beams best %.2f ms, stems best %.2f ms, "
              "together best %.2f ms, median %.2f ms over %d runs\n",
              page.page.width, page.page.height, findstav_nofstaves(), findbeam_count(), findstem_count(),
              beams.Best(), stems.Best(), both.Best(), both.Median(), repeats);
  lnheadpt_tidyup();
  findbeam_tidyup();
  findstem_tidyup();
  findhead_tidyup();
  findledg_tidyup();
  findbarl_tidyup();
  muslref_tidyup();
  findstav_tidyup();
  onebpp_tidyup();
  return 0;
}
