// Time of building the candidate graph and resolving it on a 300-dpi A4
// score page of 12 staves found by the stave finder, after the line and
// notehead finders (the goal is under 40 ms in a release build, one core):
// the graph's line and notehead step, the deletion checks, the symbol step,
// overlap removal and rejection. The notehead references are the shipped
// "Learned/nhOLD".
//
//   varden_graph_bench [repeats]
#include <cstdio>
#include <cstdlib>

#include "BenchPage.h"
#include "Code/Varden/Ambigres.h"
#include "Code/Varden/Findbarl.h"
#include "Code/Varden/Findbeam.h"
#include "Code/Varden/Findhead.h"
#include "Code/Varden/Findledg.h"
#include "Code/Varden/Findskew.h"
#include "Code/Varden/Findslur.h"
#include "Code/Varden/Findstem.h"
#include "Code/Varden/Lnheadpt.h"
#include "Code/Varden/Makemocg.h"
#include "Code/Varden/Mocgraph.h"
#include "Code/Varden/Muslref.h"

namespace {

void tidyfinders() {
  mocgraph_tidyup();
  ambigres_tidyup();
  lnheadpt_tidyup();
  findhead_tidyup();
  findbeam_tidyup();
  findstem_tidyup();
  findslur_tidyup();
  findledg_tidyup();
  findbarl_tidyup();
}

}  // namespace

int main(int argc, char** argv) {
  int repeats = argc > 1 ? std::atoi(argv[1]) : 10;
  if (repeats < 1) repeats = 1;
  pagegen::StavePage page;
  if (!bench::SetUpScorePageWithHeadReferences(&page)) return 1;
  bench::Timings graph;
  int vertices = 0, live = 0;
  for (int i = 0; i < repeats; ++i) {
    tidyfinders();
    lnheadpt_init();
    findledg_find();
    findbarl_find();
    findhead_find();
    findbeam_find();
    findstem_find();
    findslur_find();
    graph.Time([] {
      makemocg_addtextinterps();
      makemocg_addlnhinterps();
      ambigres_needsdeletion(1);
      makemocg_addfssedges();
      makemocg_dokeysignatures();
      ambigres_overlapremoval(1);
      ambigres_rejectremoval();
    });
    vertices = mocgraph_vertexcount();
    live = mocgraph_nofvertices();
  }
  std::printf("candidate graph of %d x %d, %d staves: %d vertices, %d left standing; best %.2f ms, median %.2f ms "
              "over %d runs\n",
              page.page.width, page.page.height, findstav_nofstaves(), vertices, live, graph.Best(), graph.Median(),
              repeats);
  tidyfinders();
  muslref_tidyup();
  findstav_tidyup();
  onebpp_tidyup();
  return 0;
}
