// Line tables and stave-line removal of a generated 300-dpi A4 page of 12
// five-line staves with symbols (release build, one core): the median of
// 15 runs each, against the goals of 30 ms for the tables of the page and
// 60 ms for its line removal.
//
//   reading_bench [--runs N]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "document/ScanIndex.h"
#include "pagegen/lib/StavePage.h"
#include "reading/StaveGeometry.h"
#include "reading/StaveLineRemoval.h"
#include "../varden/BenchPage.h"

int main(int argc, char** argv) {
  const int runs = bench::RunsArgument(argc, argv, 15);
  pagegen::StaveOptions o = pagegen::BenchScorePageOptions();
  o.skewDegrees = 0.5;
  o.bow = 2;
  const pagegen::StavePage page = pagegen::MakeStavePage(o);
  const int rowBytes = page.page.words * 4;
  readScan.dpi = 300;
  SetPageBits(&readScan, PageBits{page.page.data(), rowBytes, page.page.width, page.page.height});
  currScan = 0;

  std::vector<stave> st;
  for (const auto& t : page.truth) {
    stave s = bench::StaveOfTruth(t);
    const int w = t.right - t.left;
    s.xmid = int16_t(t.left + w / 2);
    s.ymid = int16_t(std::lround(t.rows[0][size_t(w / 2)]));
    s.yend = int16_t(std::lround(t.rows[0][size_t(w - 1)]));
    st.push_back(s);
  }
  const int n = int(st.size());
  std::vector<double> tables, removal;
  std::vector<char> dst(size_t(rowBytes) * size_t(page.page.height));
  using Clock = std::chrono::steady_clock;
  for (int r = 0; r < runs; ++r) {
    auto t0 = Clock::now();
    for (int s = 0; s < n; ++s) CreateStaveYData(&st[size_t(s)], s, &readScan);
    auto t1 = Clock::now();
    std::memcpy(dst.data(), page.page.data(), dst.size());
    auto t2 = Clock::now();
    for (int s = 0; s < n; ++s) {
      unsigned rows = 0;
      RemoveStaveLines(reinterpret_cast<const char*>(page.page.data()), dst.data(), unsigned(page.page.words - 1),
                       nullptr, st.data(), n, unsigned(s), &rows);
    }
    auto t3 = Clock::now();
    tables.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    removal.push_back(std::chrono::duration<double, std::milli>(t3 - t2).count());
  }
  std::printf("{\"page\":\"300 dpi A4, %d staves\",\"runs\":%d,\"lineTablesMs\":%.2f,\"goalTablesMs\":30,"
              "\"lineRemovalMs\":%.2f,\"goalRemovalMs\":60}\n",
              n, runs, bench::Median(tables), bench::Median(removal));
  return 0;
}
