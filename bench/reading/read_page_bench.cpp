// A whole read of a generated 300-dpi A4 page of 12 five-line staves with
// symbols (release build, one core): the stored scan loaded and its staves
// found, the stave lines removed and the engine's run, the recognisers and
// the stave groups, and the copy into the score, each stage's median time
// over the runs, and the peak memory the read took beyond what the process
// held before (the two page images and the recognition arrays included).
//
//   TALLOWMERE_RESOURCES=resources read_page_bench [--runs N]
#include <sys/resource.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchRead.h"
#include "document/ManuscriptStore.h"
#include "document/PageData.h"
#include "document/ScanIndex.h"
#include "host/EventQueue.h"
#include "pagegen/lib/StavePage.h"
#include "platform/File.h"
#include "platform/Mem.h"
#include "platform/ReadingState.h"
#include "platform/Sprite.h"
#include "platform/WorkFolder.h"
#include "reading/task/ReadPage.h"
#include "reading/task/ReadingTask.h"

namespace {

using Clock = std::chrono::steady_clock;
Clock::time_point g_start, g_staves, g_heads, g_group, g_copied;
bool g_seenHeads = false;

bool Watch(const char* stage, const stave*, int, const PageArrays&, int) {
  const std::string s = stage;
  if (s == "staves") g_staves = Clock::now();
  if (s == "heads" && !g_seenHeads) g_heads = Clock::now(), g_seenHeads = true;
  if (s == "group") g_group = Clock::now();
  return false;
}

void Observe(int kind) {
  if (kind == kReaderFinished) g_copied = Clock::now();
}

double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

long PeakKb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 5;
  if (argc == 3 && std::string(argv[1]) == "--runs") runs = std::max(1, std::atoi(argv[2]));
  char folder[] = "/tmp/tm-read-bench-XXXXXX";
  if (!bench::SetUpReadFolder(folder)) return 1;

  const pagegen::StavePage page = pagegen::MakeStavePage(pagegen::BenchScorePageOptions());
  const int rowBytes = page.page.words * 4;
  if (!bench::StoreDrawnScan(page, 300)) return 1;

  InstallReaderHooks();
  g_ReaderHooks.onEvent = Observe;
  g_ReadWatch = Watch;
  std::vector<double> load, engine, recognise, copy, total;
  long peak = 0;
  for (int r = 0; r < runs; ++r) {
    bench::ForgetReading();
    g_seenHeads = false;
    const long before = PeakKb();
    g_start = Clock::now();
    bench::ReadStoredPage();
    load.push_back(Ms(g_start, g_staves));
    engine.push_back(Ms(g_staves, g_heads));
    recognise.push_back(Ms(g_heads, g_group));
    copy.push_back(Ms(g_group, g_copied));
    total.push_back(Ms(g_start, g_copied));
    peak = std::max(peak, PeakKb() - before);
  }
  std::printf("{\"page\":\"A4 300 dpi, 12 staves\",\"runs\":%d,\"pages\":%d,\"loadAndStavesMs\":%.1f,"
              "\"lineRemovalAndEngineMs\":%.1f,\"recognisersMs\":%.1f,\"copyMs\":%.1f,\"totalMs\":%.1f,"
              "\"peakBeyondStartMb\":%.1f,\"imageMb\":%.1f}\n",
              runs, NumPages, Median(load), Median(engine), Median(recognise), Median(copy), Median(total),
              peak / 1024.0, double(rowBytes) * page.page.height / (1 << 20));
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  return NumPages == 1 ? 0 : 1;
}
