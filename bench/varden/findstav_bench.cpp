// Time of finding the staves of a 300-dpi A4 page of 12 five-line staves
// (2481 x 3507), drawn by the page generator with noteheads, stems, beams,
// ledger lines and barlines, a slight skew and some noise. Each run hands
// the page to the engine (which finds its vertical segments), measures the
// line thickness and skew, finds the five- and six-line staves and chooses
// them with their ends, as the five-line run does. Prints the best and the
// median run and the time of each stage in the best run, in milliseconds
// (the goal is at most 200 ms in a release build on one core), and the
// processor time of the runs.
//
//   findstav_bench [repeats]
#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Code/Varden/Findstav.h"
#include "Code/Varden/Merger.h"
#include "Code/Varden/Onebpp.h"
#include "Code/Varden/Vertsegs.h"
#include "pagegen/lib/StavePage.h"

namespace {

using Clock = std::chrono::steady_clock;
double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

}  // namespace

int main(int argc, char** argv) {
  int repeats = argc > 1 ? std::atoi(argv[1]) : 10;
  if (repeats < 1) repeats = 1;
  pagegen::StaveOptions o;
  o.seed = 2026;
  o.staves = 12;
  o.systems = 6;
  o.spacing = 20;
  o.thickness = 2;
  o.symbols = true;
  o.skewDegrees = 0.4;
  o.noise = 0.0005;
  pagegen::StavePage page = pagegen::MakeStavePage(o);

  std::vector<double> total, cpu;
  std::vector<std::vector<double>> stages;
  int found = 0;
  for (int i = 0; i < repeats; ++i) {
    std::clock_t c0 = std::clock();
    std::vector<Clock::time_point> t{Clock::now()};
    const char* tag = onebpp_tallowmerebmpsetup(page.page.data(), page.page.width, page.page.height, 0);
    t.push_back(Clock::now());
    if (tag != nullptr) {
      std::fprintf(stderr, "set-up failed: %s\n", tag);
      return 1;
    }
    findstav_lookatbareparts(nullptr);
    t.push_back(Clock::now());
    for (int n : {5, 6}) {
      findstav_findmergelineelements(n);
      t.push_back(Clock::now());
      findstav_makemodels(n);
      findstav_refinemodels(n);
      t.push_back(Clock::now());
    }
    findstav_finishfor56();
    tag = findstav_finishjob();
    t.push_back(Clock::now());
    found = findstav_nofstaves();
    std::vector<double> s;
    for (size_t k = 1; k < t.size(); ++k) s.push_back(Ms(t[k - 1], t[k]));
    stages.push_back(s);
    total.push_back(Ms(t.front(), t.back()));
    cpu.push_back(1000.0 * double(std::clock() - c0) / CLOCKS_PER_SEC);
    findstav_tidyup();
    merger_tidyup();
    vertsegs_tidyup();
    onebpp_tidyup();
    if (tag != nullptr) {
      std::fprintf(stderr, "stave finding failed: %s\n", tag);
      return 1;
    }
  }
  size_t best = size_t(std::min_element(total.begin(), total.end()) - total.begin());
  std::vector<double> sorted = total;
  std::sort(sorted.begin(), sorted.end());
  std::printf("staves found: %d of %d\n", found, o.staves);
  std::printf("best %.1f ms, median %.1f ms over %d runs (goal <= 200 ms)\n", total[best], sorted[sorted.size() / 2],
              repeats);
  std::sort(cpu.begin(), cpu.end());
  std::printf("processor time: best %.1f ms, median %.1f ms (the same runs, without the time spent waiting for the processor)\n",
              cpu.front(), cpu[cpu.size() / 2]);
  const char* names[] = {"page set-up and segments", "bare line pieces", "elements 5", "models 5",
                         "elements 6", "models 6", "choosing and ends"};
  for (size_t k = 0; k < stages[best].size(); ++k) std::printf("  %-26s %7.1f ms\n", names[k], stages[best][k]);
  return 0;
}
