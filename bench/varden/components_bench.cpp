// Time of one pass of the connected-component finder over a 300-dpi A4
// score page: once on the page as it is (the text finder's limits, 5,000 x
// 500 pixels and 500 runs) and once after its stave lines are erased (the
// symbol search's limits, 1,000 x 900 and 1,600 runs; the goal is 30 ms in
// a release build). The page is restored between runs, untimed.
//
//   varden_components_bench [repeats]
#include <cstdio>
#include <cstdlib>

#include "BenchPage.h"
#include "Code/Varden/Concmpts.h"

int main(int argc, char** argv) {
  int repeats = argc > 1 ? std::atoi(argv[1]) : 20;
  if (repeats < 1) repeats = 1;
  pagegen::StavePage page;
  if (!bench::SetUpScorePage(&page)) return 1;
  for (int erased = 0; erased < 2; ++erased) {
    if (erased) findstav_erasestaves();
    bench::Timings t;
    int shapes = 0;
    for (int i = 0; i < repeats; ++i) {
      onebpp_makecopyofimage();
      concmpts_init();
      if (erased)
        t.Time([] { concmpts_findall(1000, 900, 1600); });
      else
        t.Time([] { concmpts_findall(5000, 500, 500); });
      shapes = concmpts_nofshapes();
      concmpts_tidyup();
      onebpp_restorecopyofimage();
    }
    std::printf("components of %d x %d %s: %d shapes, best %.2f ms, median %.2f ms over %d runs\n",
                page.page.width, page.page.height, erased ? "after line erasure" : "as scanned", shapes, t.Best(),
                t.Median(), repeats);
  }
  findstav_tidyup();
  onebpp_tidyup();
  return 0;
}
