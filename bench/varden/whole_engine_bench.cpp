// The whole engine on 300-dpi A4 pages, on one core: set-up, the five-line
// stave run and the reading run after the staves, as the program reads a
// page. The pages are the shared generated score page (bench/varden/
// BenchPage.h's options) and any 1-bit TIFF pages named, such as the
// engraved corpus at 300 dpi:
//
//   tools/engrave/make-corpus DIR --set full --dpi 300
//   varden_whole_engine_bench [--repeats N] DIR/*-300.tif
//
// Prints one JSON line a page {"page","result","median_ms","max_ms",
// "staves_ms","tracked_peak_mb","tracked_total_mb","heaviest_step" (the
// step of the reading run that hands out the most),"heaviest_step_mb",
// "slowest_step" (the step that takes the most processor time),
// "slowest_step_ms"} and
// a last line
// {"pages","median_ms" (the median of the pages' medians),"max_ms" (the
// slowest page's median),"worst_run_ms","over_1s" (pages whose median is
// over a second),"tracked_peak_mb","tracked_total_mb","max_resident_mb"}.
// Tracked memory is the engine's own allocators: the most held at once
// (sampled at every step of the run) and everything handed out in a run.
// "cpu_median_ms" (each page's, and the median and slowest of them,
// "cpu_max_ms", "cpu_over_1s") is the run's own processor time: on a
// shared machine whose cores are all busy the clock's times grow with the
// waiting, the processor time much less.
#include <sched.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "BenchPage.h"
#include "Code/Varden/Environ.h"
#include "Code/Varden/Heapmem.h"
#include "Code/Varden/Onebpp.h"
#include "Code/Varden/Varden.h"
#include "Code/Varden/Vardread.h"
#include "pagegen/lib/Bitmap.h"
#include "pagegen/lib/StavePage.h"

namespace {

using Clock = std::chrono::steady_clock;
double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

double CpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

int64_t g_peak = 0;
int64_t Held() { return heapmem_bytesheld() + sheapmem_bytesheld(); }
int Sample(int) {
  g_peak = std::max(g_peak, Held());
  return 1;
}

// The reading run's steps in turn: what each hands out.
std::vector<int64_t> g_stepAllocated;
std::vector<double> g_stepCpu;
int64_t g_lastTotal = 0;
double g_lastCpu = 0;
int SampleStep(int) {
  Sample(0);
  const int64_t now = heapmem_totalallocated();
  g_stepAllocated.push_back(now - g_lastTotal);
  g_lastTotal = now;
  const double cpu = CpuMs();
  g_stepCpu.push_back(cpu - g_lastCpu);
  g_lastCpu = cpu;
  return 1;
}

struct Run {
  double total = 0, staves = 0, cpu = 0;
  int64_t peak = 0, allocated = 0;
  int result = -1;
  int heaviestStep = 0;  // 1-38, the step that hands out the most
  int64_t heaviestBytes = 0;
  int slowestStep = 0;  // the step that takes the most processor time
  double slowestMs = 0;
};

// One whole read of a page; false when the page gives no staves.
bool ReadOnce(const pagegen::Bitmap& page, Run* run) {
  g_peak = 0;
  const int64_t before = heapmem_totalallocated();
  const Clock::time_point t0 = Clock::now();
  const double c0 = CpuMs();
  InitialiseVarden();
  if (const char* tag = onebpp_tallowmerebmpsetup(page.data(), page.width, page.height, 0)) {
    std::fprintf(stderr, "set-up failed: %s\n", tag);
    DeinitialiseVarden();
    return false;
  }
  if (VardenFindFiveLineStaves(1, nullptr, Sample) != 0) {
    onebpp_tidyup();
    DeinitialiseVarden();
    return false;
  }
  Sample(0);
  const Clock::time_point t1 = Clock::now();
  g_stepAllocated.clear();
  g_stepCpu.clear();
  g_lastTotal = heapmem_totalallocated();
  g_lastCpu = CpuMs();
  run->result = VardenReadAfterStaves(0.8f, nullptr, SampleStep);
  Sample(0);
  const Clock::time_point t2 = Clock::now();
  onebpp_tidyup();
  DeinitialiseVarden();
  run->cpu = CpuMs() - c0;
  run->total = Ms(t0, t2);
  run->staves = Ms(t0, t1);
  run->peak = g_peak;
  run->allocated = heapmem_totalallocated() - before;
  run->heaviestStep = 0;
  run->heaviestBytes = 0;
  for (size_t k = 0; k < g_stepAllocated.size(); ++k)
    if (g_stepAllocated[k] > run->heaviestBytes) run->heaviestStep = int(k) + 1, run->heaviestBytes = g_stepAllocated[k];
  run->slowestStep = 0;
  run->slowestMs = 0;
  for (size_t k = 0; k < g_stepCpu.size(); ++k)
    if (g_stepCpu[k] > run->slowestMs) run->slowestStep = int(k) + 1, run->slowestMs = g_stepCpu[k];
  return true;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

double Mb(int64_t bytes) { return double(bytes) / (1024.0 * 1024.0); }

// Runs on the first core this process may use, so that timings are of one
// core whatever else the machine does.
void OneCore() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return;
  for (int c = 0; c < CPU_SETSIZE; ++c)
    if (CPU_ISSET(c, &set)) {
      cpu_set_t one;
      CPU_ZERO(&one);
      CPU_SET(c, &one);
      sched_setaffinity(0, sizeof one, &one);
      return;
    }
}

}  // namespace

int main(int argc, char** argv) {
  int repeats = 5;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--repeats" && i + 1 < argc) {
      repeats = std::max(1, std::atoi(argv[++i]));
    } else if (a.rfind("--", 0) == 0) {
      std::fprintf(stderr, "usage: varden_whole_engine_bench [--repeats N] [PAGE.tif ...]\n");
      return 2;
    } else {
      files.push_back(a);
    }
  }
  OneCore();
  heapmem_registerfailfunction(bench::NoHeap);
  sheapmem_registerfailfunction(bench::NoSheap);
  std::vector<std::pair<std::string, pagegen::Bitmap>> pages;
  pages.emplace_back("generated score page", pagegen::MakeStavePage(pagegen::BenchScorePageOptions()).page);
  for (const std::string& f : files) {
    pagegen::Bitmap b;
    std::string error;
    if (!pagegen::ReadTiff(f, &b, &error)) {
      std::fprintf(stderr, "%s: %s\n", f.c_str(), error.c_str());
      return 1;
    }
    pages.emplace_back(f, std::move(b));
  }
  std::vector<double> medians, all, cpuMedians;
  int64_t peak = 0, allocated = 0;
  int over = 0;
  varden_lock();
  for (const auto& [name, bits] : pages) {
    std::vector<double> ms, cpu;
    Run run, last;
    bool read = true;
    for (int k = 0; k < repeats && read; ++k) {
      read = ReadOnce(bits, &run);
      if (!read) break;
      ms.push_back(run.total);
      cpu.push_back(run.cpu);
      all.push_back(run.total);
      last = run;
    }
    if (!read) {
      std::printf("{\"page\":\"%s\",\"error\":\"no staves\"}\n", name.c_str());
      continue;
    }
    const double median = Median(ms);
    medians.push_back(median);
    cpuMedians.push_back(Median(cpu));
    over += median > 1000.0;
    peak = std::max(peak, last.peak);
    allocated = std::max(allocated, last.allocated);
    std::printf(
        "{\"page\":\"%s\",\"result\":%d,\"median_ms\":%.1f,\"max_ms\":%.1f,\"cpu_median_ms\":%.1f,\"staves_ms\":%.1f,"
        "\"tracked_peak_mb\":%.1f,\"tracked_total_mb\":%.1f,\"heaviest_step\":\"%s\",\"heaviest_step_mb\":%.1f,"
        "\"slowest_step\":\"%s\",\"slowest_step_ms\":%.1f}\n",
        name.c_str(), last.result, median, *std::max_element(ms.begin(), ms.end()), cpuMedians.back(), last.staves,
        Mb(last.peak),
        Mb(last.allocated), last.heaviestStep > 0 ? vardread_stepname(last.heaviestStep) : "",
        Mb(last.heaviestBytes), last.slowestStep > 0 ? vardread_stepname(last.slowestStep) : "", last.slowestMs);
    std::fflush(stdout);
  }
  varden_unlock();
  rusage use{};
  getrusage(RUSAGE_SELF, &use);
  std::printf(
      "{\"pages\":%zu,\"repeats\":%d,\"median_ms\":%.1f,\"max_ms\":%.1f,\"worst_run_ms\":%.1f,\"over_1s\":%d,"
      "\"cpu_median_ms\":%.1f,\"cpu_max_ms\":%.1f,\"cpu_over_1s\":%d,"
      "\"tracked_peak_mb\":%.1f,\"tracked_total_mb\":%.1f,\"max_resident_mb\":%.1f}\n",
      medians.size(), repeats, Median(medians), medians.empty() ? 0.0 : *std::max_element(medians.begin(), medians.end()),
      all.empty() ? 0.0 : *std::max_element(all.begin(), all.end()), over, Median(cpuMedians),
      cpuMedians.empty() ? 0.0 : *std::max_element(cpuMedians.begin(), cpuMedians.end()),
      int(std::count_if(cpuMedians.begin(), cpuMedians.end(), [](double v) { return v > 1000.0; })), Mb(peak),
      Mb(allocated), double(use.ru_maxrss) / 1024.0);
  return 0;
}
