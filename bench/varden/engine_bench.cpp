// The whole engine on a 300-dpi A4 page (2481 x 3507) of 12 five-line
// staves in 6 systems with noteheads, stems, beams, ledger lines and
// barlines, drawn by the page generator: set-up, the five-line stave run,
// then the reading run on the staves handed back, as the program reads a
// page. Prints one JSON line: the best and the median total, the stave run,
// and each of the reading run's 38 steps in the best run, in milliseconds.
// Later finders read their speed goals here.
//
//   varden_engine_bench [repeats]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Code/Varden/Environ.h"
#include "Code/Varden/Findstav.h"
#include "Code/Varden/Onebpp.h"
#include "Code/Varden/Varden.h"
#include "Code/Varden/Vardread.h"
#include "pagegen/lib/StavePage.h"

namespace {

using Clock = std::chrono::steady_clock;
double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

std::vector<Clock::time_point> g_marks;
int Mark(int) {
  g_marks.push_back(Clock::now());
  return 1;
}
int Always(int) { return 1; }

}  // namespace

int main(int argc, char** argv) {
  int repeats = argc > 1 ? std::atoi(argv[1]) : 5;
  if (repeats < 1) repeats = 1;
  pagegen::StaveOptions o;
  o.seed = 2028;
  o.staves = 12;
  o.systems = 6;
  o.spacing = 20;
  o.thickness = 2;
  o.symbols = true;
  pagegen::StavePage page = pagegen::MakeStavePage(o);

  std::vector<double> totals;
  double bestTotal = 1e300, bestStaves = 0;
  std::vector<double> bestSteps;
  int result = -1;
  varden_lock();
  for (int i = 0; i < repeats; ++i) {
    const Clock::time_point t0 = Clock::now();
    InitialiseVarden();
    if (const char* tag = onebpp_tallowmerebmpsetup(page.page.data(), page.page.width, page.page.height, 0)) {
      std::fprintf(stderr, "set-up failed: %s\n", tag);
      return 1;
    }
    if (VardenFindFiveLineStaves(1, nullptr, Always) != 0) {
      std::fprintf(stderr, "no staves\n");
      return 1;
    }
    const Clock::time_point t1 = Clock::now();
    g_marks.assign(1, Clock::now());
    result = VardenReadAfterStaves(0.8f, nullptr, Mark);
    const Clock::time_point t2 = Clock::now();
    onebpp_tidyup();
    DeinitialiseVarden();
    const double total = Ms(t0, t2);
    totals.push_back(total);
    if (total < bestTotal) {
      bestTotal = total;
      bestStaves = Ms(t0, t1);
      bestSteps.clear();
      for (size_t k = 1; k < g_marks.size(); ++k) bestSteps.push_back(Ms(g_marks[k - 1], g_marks[k]));
    }
  }
  varden_unlock();
  std::sort(totals.begin(), totals.end());
  std::string steps = "{";
  for (size_t k = 0; k < bestSteps.size(); ++k) {
    char item[128];
    std::snprintf(item, sizeof item, "%s\"%s\":%.3f", k ? "," : "", vardread_stepname(int(k) + 1), bestSteps[k]);
    steps += item;
  }
  steps += "}";
  std::printf("{\"result\":%d,\"repeats\":%d,\"best_ms\":%.3f,\"median_ms\":%.3f,\"staves_ms\":%.3f,\"steps_ms\":%s}\n",
              result, repeats, bestTotal, totals[totals.size() / 2], bestStaves, steps.c_str());
  return 0;
}
