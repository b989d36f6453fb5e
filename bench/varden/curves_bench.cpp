// Time of finding the hairpins, slurs and ties, and tuplet brackets of a
// 300-dpi A4 page (the goal is under 40 ms for the three together in a
// release build, one core): the shared score page, and a page of curves
// (pagegen curves) whose staves carry slurs, ties, hairpins and brackets.
// Each finder is timed on the page as the reading run hands it over: the
// hairpins on the components of the unerased page, the slurs on the
// vertical runs, the brackets on the components after the stave lines are
// erased.
//
//   varden_curves_bench [repeats]
#include <cstdio>
#include <cstdlib>

#include "BenchPage.h"
#include "Code/Varden/Concmpts.h"
#include "Code/Varden/Findhpin.h"
#include "Code/Varden/Findskew.h"
#include "Code/Varden/Findslur.h"
#include "Code/Varden/Findtupb.h"
#include "Code/Varden/Lnheadpt.h"
#include "Code/Varden/Merger.h"
#include "Code/Varden/Origccs.h"
#include "Code/Varden/Vertsegs.h"
#include "pagegen/lib/CurvesPage.h"

namespace {

void Run(const char* what, const pagegen::Bitmap& page, int repeats) {
  bench::Timings hpin, slur, tupb, all;
  for (int i = 0; i < repeats; ++i) {
    findskew_calcfromstaves();
    lnheadpt_init();
    origccs_findccs();
    if (i == 0) std::printf("%s: %d components of the unerased page\n", what, concmpts_nofshapes());
    hpin.Time([] { findhpin_find(); });
    origccs_loseccs();
    slur.Time([] { findslur_find(); });
    onebpp_makecopyofimage();
    findstav_erasestaves();
    concmpts_init();
    concmpts_findall(1000, 900, 1600);
    onebpp_restorecopyofimage();
    tupb.Time([] { findtupb_find(); });
    concmpts_tidyup();
    lnheadpt_tidyup();
    all.ms.push_back(hpin.ms.back() + slur.ms.back() + tupb.ms.back());
  }
  std::printf("%s %d x %d, %d staves: %d hairpins, %d slurs, %d brackets; best ms hairpins %.2f, slurs %.2f, "
              "brackets %.2f; together best %.2f, median %.2f over %d runs\n",
              what, page.width, page.height, findstav_nofstaves(), findhpin_count(), findslur_count(),
              findtupb_count(), hpin.Best(), slur.Best(), tupb.Best(), all.Best(), all.Median(), repeats);
  findhpin_tidyup();
  findslur_tidyup();
  findtupb_tidyup();
  findstav_tidyup();
  vertsegs_tidyup();
  onebpp_tidyup();
}

}  // namespace

int main(int argc, char** argv) {
  int repeats = argc > 1 ? std::atoi(argv[1]) : 10;
  if (repeats < 1) repeats = 1;
  pagegen::StavePage score;
  if (!bench::SetUpScorePage(&score)) return 1;
  onebpp_tidyup();
  findstav_tidyup();
  vertsegs_tidyup();
  if (!bench::FindPageStaves(score.page)) return 1;
  Run("score page", score.page, repeats);
  pagegen::StaveOptions o;
  o.seed = 7;
  o.staves = 8;
  const pagegen::CurvesPage curves = pagegen::MakeCurvesPage(o);
  if (!bench::FindPageStaves(curves.page.page)) return 1;
  Run("curves page", curves.page.page, repeats);
  return 0;
}
