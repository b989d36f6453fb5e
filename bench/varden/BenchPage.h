// The page the engine benchmarks share: a generated 300-dpi A4 score page
// (2481 x 3507) of 12 five-line staves with noteheads, stems, ledger lines,
// beams and barlines, set up as the engine's page image with its staves
// found by the stave finder.
#ifndef TALLOWMERE_BENCH_VARDEN_BENCHPAGE_H
#define TALLOWMERE_BENCH_VARDEN_BENCHPAGE_H

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Code/Varden/Environ.h"
#include "Code/Varden/Findskew.h"
#include "Code/Varden/Findstav.h"
#include "Code/Varden/Heapmem.h"
#include "Code/Varden/Muslref.h"
#include "Code/Varden/Onebpp.h"
#include "document/PageRecord.h"
#include "reading/PageRecords.h"
#include "pagegen/lib/StavePage.h"

namespace bench {

inline void NoHeap(void**, int) { environ_outofmemory("Xheapmem"); }
inline void NoSheap(void**, int) { environ_outofmemory("Xsheapmem"); }

// Sets a page up as the engine's page image and finds its five- and
// six-line staves; false with a message.
inline bool FindPageStaves(const pagegen::Bitmap& page) {
  if (const char* tag = onebpp_tallowmerebmpsetup(page.data(), page.width, page.height, 0)) {
    std::fprintf(stderr, "set-up failed: %s\n", tag);
    return false;
  }
  if (const char* tag = findstav_findfiveandsixlinestaves()) {
    std::fprintf(stderr, "no staves: %s\n", tag);
    return false;
  }
  return true;
}

// Makes the score page, sets it up and finds its staves; false with a
// message.
inline bool SetUpScorePage(pagegen::StavePage* page) {
  heapmem_registerfailfunction(NoHeap);
  sheapmem_registerfailfunction(NoSheap);
  *page = pagegen::MakeStavePage(pagegen::BenchScorePageOptions());
  return FindPageStaves(page->page);
}

// The score page as the finders after the staves start from it: staves
// found, the notehead references loaded and the skew taken from the staves;
// false with a message.
inline bool SetUpScorePageWithHeadReferences(pagegen::StavePage* page) {
  if (!SetUpScorePage(page)) return false;
  if (const char* tag = muslref_loadnhfile(TM_SOURCE_DIR "/resources/Varden/Learned/nhOLD")) {
    std::fprintf(stderr, "no notehead references: %s\n", tag);
    return false;
  }
  findskew_calcfromstaves();
  return true;
}

// The number of runs a benchmark's "--runs N" asks for, or `runs`.
inline int RunsArgument(int argc, char** argv, int runs) {
  if (argc == 3 && std::string(argv[1]) == "--runs") return std::max(1, std::atoi(argv[2]));
  return runs;
}

inline double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// A drawn stave as the reader holds it, level at its first column's rows;
// the caller counts it within its group.
inline stave StaveOfTruth(const pagegen::TruthStave& t) {
  stave s{};
  s.xst = int16_t(t.left);
  s.xen = int16_t(t.right);
  s.y1 = int16_t(std::lround(t.rows[0][0]));
  s.y2 = int16_t(std::lround(t.rows[size_t(t.lines - 1)][0]));
  s.nlines = int16_t(t.lines);
  s.thick = int16_t(t.thickness);
  s.group = int16_t(t.system);
  s.splitxen = s.splitxst = -1;
  return s;
}

// The staves of a drawn page counted within their systems, each with the
// line table of the truth's rows on the reading scan.
inline std::vector<stave> StavesOfTruth(const std::vector<pagegen::TruthStave>& truth) {
  const int n = int(truth.size());
  std::vector<stave> staves(static_cast<size_t>(n));
  for (int s = 0; s < n; ++s) {
    const pagegen::TruthStave& t = truth[size_t(s)];
    stave& st = staves[size_t(s)];
    st = StaveOfTruth(t);
    st.ingroup = int16_t(s > 0 && truth[size_t(s - 1)].system == t.system ? staves[size_t(s - 1)].ingroup + 1 : 1);
    readScan.hasLineTable[s] = 1;
    for (int l = 0; l < t.lines; ++l)
      for (int k = 0; k < kLineTableSamples; ++k) {
        const size_t c = std::min(t.rows[size_t(l)].size() - 1, size_t(k) * size_t(t.right - t.left) / kLineTableSamples);
        readScan.lineTables[s][l][k] = int16_t(std::lround(t.rows[size_t(l)][c]) - st.y1);
      }
  }
  return staves;
}

// Best and median of the timed runs, in milliseconds.
struct Timings {
  std::vector<double> ms;
  template <class F>
  void Time(F f) {
    auto t0 = std::chrono::steady_clock::now();
    f();
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  double Best() {
    std::sort(ms.begin(), ms.end());
    return ms.front();
  }
  double Median() {
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
  }
};

}  // namespace bench

#endif
