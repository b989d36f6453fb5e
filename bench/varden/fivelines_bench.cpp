// Time of the five-line run through the engine's entry point on a 300-dpi
// A4 page (2481 x 3507) of 12 five-line staves in 6 systems, drawn with
// symbols and barlines, a slight skew and some noise: the page handed over
// (its vertical segments found), then VardenFindFiveLineStaves with six-line
// staves, as the program runs it, up to the systems, braces and segment
// labels. The engine is set up first (InitialiseVarden; without its learned
// data the braces are all answered no). Prints the best and median run and
// the median time of the last stage alone (all of it, then the systems, the
// braces and the segment labels), in ms; the
// goal is at most 250 ms in a release build on one core.
//
//   varden_fivelines_bench [repeats]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Code/Varden/Findstav.h"
#include "Code/Varden/Onebpp.h"
#include "Code/Varden/Varden.h"
#include "pagegen/lib/StavePage.h"

namespace {
using Clock = std::chrono::steady_clock;
double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}
}  // namespace

int main(int argc, char** argv) {
  int repeats = argc > 1 ? std::atoi(argv[1]) : 10;
  if (repeats < 1) repeats = 1;
  pagegen::StaveOptions o;
  o.seed = 2027;
  o.staves = 12;
  o.systems = 6;
  o.spacing = 20;
  o.thickness = 2;
  o.symbols = true;
  o.skewDegrees = 0.4;
  o.noise = 0.0005;
  const pagegen::StavePage page = pagegen::MakeStavePage(o);

  varden_lock();
  const int setup = InitialiseVarden();
  std::vector<double> total, finish, parts[3];
  int found = 0, systems = 0;
  for (int i = 0; i < repeats; ++i) {
    const auto t0 = Clock::now();
    if (onebpp_tallowmerebmpsetup(page.page.data(), page.page.width, page.page.height, 0) != nullptr) return 1;
    const int r = VardenFindFiveLineStaves(1, nullptr, nullptr);
    const auto t1 = Clock::now();
    if (r != 0) {
      std::fprintf(stderr, "the run answered %d\n", r);
      return 1;
    }
    found = findstav_nofstaves();
    systems = findstav_nofsystems();
    findstavesystemnums();
    const auto ta = Clock::now();
    findstavebraces();
    const auto tb = Clock::now();
    labelvertsegs();
    const auto t2 = Clock::now();
    total.push_back(Ms(t0, t1));
    finish.push_back(Ms(t1, t2));
    parts[0].push_back(Ms(t1, ta));
    parts[1].push_back(Ms(ta, tb));
    parts[2].push_back(Ms(tb, t2));
    onebpp_tidyup();
  }
  DeinitialiseVarden();
  varden_unlock();
  std::printf(
      "{\"bench\":\"varden_fivelines\",\"setup\":%d,\"staves\":%d,\"systems\":%d,\"best_ms\":%.1f,\"median_ms\":%.1f,"
      "\"systems_braces_labels_ms\":[%.1f,%.1f,%.1f,%.1f],\"goal_ms\":250}\n",
      setup, found, systems, *std::min_element(total.begin(), total.end()), Median(total), Median(finish),
      Median(parts[0]), Median(parts[1]), Median(parts[2]));
  return 0;
}
