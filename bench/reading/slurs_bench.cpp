// The slurs, ties and hairpins of a page (release build, one core): the
// page is read on the reading task as the program reads it, and the time of
// each stave group's slur step (the engine's curves, the tracer's search of
// every stave's band, the curve assembly and the joining to notes) is
// summed over the page, and what the search's counting clock made of it
// (records --steady-clock). Prints the median and best page time over the runs,
// with the engine's model and without it (the application's own search
// alone), against the goal of 300 ms for a 300-dpi A4 page.
//
//   TALLOWMERE_RESOURCES=resources slurs_bench PAGE.tif [--dpi N] [--runs N]
//
// PAGE.tif: an engraved page, such as tools/engrave/make-curve-scores'
// scores engraved at 300 dpi by tools/engrave/make-corpus.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchRead.h"
#include "pagegen/lib/Bitmap.h"
#include "reading/task/ReadPage.h"
#include "recognition/SlurTracer.h"

namespace {

using Clock = std::chrono::steady_clock;
Clock::time_point g_before;
double g_ms = 0;
uint32_t g_workBefore = 0, g_work = 0;  // the counting clock's centiseconds
int g_curves = 0, g_hairpins = 0;

bool Watch(const char* stage, const stave*, int, const PageArrays& a, int) {
  const std::string s = stage;
  if (s == "appenditures") g_before = Clock::now(), g_workBefore = SlurWorkClock();
  if (s == "slurs") {
    g_work += SlurWorkClock() - g_workBefore;
    g_ms += std::chrono::duration<double, std::milli>(Clock::now() - g_before).count();
    g_curves += a.slurCount;
    g_hairpins += a.hairpinCount;
  }
  return false;
}

struct Figures {
  double median, best, workMs;
  int curves, hairpins;
};

Figures Time(int runs, bool ownOnly) {
  std::vector<double> ms;
  Figures f{};
  g_ReadOwnOnly = ownOnly;
  for (int r = 0; r < runs; ++r) {
    bench::ForgetReading();
    g_ms = 0, g_work = 0, g_curves = g_hairpins = 0;
    bench::ReadStoredPage();
    ms.push_back(g_ms);
  }
  g_ReadOwnOnly = false;
  std::sort(ms.begin(), ms.end());
  f.median = ms[ms.size() / 2], f.best = ms[0], f.curves = g_curves, f.hairpins = g_hairpins;
  f.workMs = 10.0 * g_work;
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 5, dpi = 300;
  std::string file;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
    else if (a == "--dpi" && i + 1 < argc) dpi = std::atoi(argv[++i]);
    else file = a;
  }
  if (file.empty()) {
    std::fprintf(stderr, "usage: slurs_bench PAGE.tif [--dpi N] [--runs N]\n");
    return 2;
  }
  pagegen::StavePage page;
  std::string error;
  if (!pagegen::ReadTiff(file, &page.page, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  char folder[] = "/tmp/tm-slurs-bench-XXXXXX";
  if (!bench::SetUpReadFolder(folder)) return 1;
  if (!bench::StoreDrawnScan(page, dpi)) return 1;
  InstallReaderHooks();
  g_ReadWatch = Watch;
  const Figures with = Time(runs, false), own = Time(runs, true);
  std::printf("{\"page\":\"%s\",\"dpi\":%d,\"runs\":%d,\"medianMs\":%.1f,\"bestMs\":%.1f,\"curves\":%d,"
              "\"hairpinLines\":%d,\"ownOnlyMedianMs\":%.1f,\"ownOnlyBestMs\":%.1f,\"ownOnlyCurves\":%d,"
              "\"ownOnlyHairpinLines\":%d,\"countingClockMs\":%.0f,\"ownOnlyCountingClockMs\":%.0f,\"goalMs\":300}\n",
              std::filesystem::path(file).filename().c_str(), dpi, runs, with.median, with.best, with.curves,
              with.hairpins, own.median, own.best, own.curves, own.hairpins, with.workMs, own.workMs);
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  return 0;
}
