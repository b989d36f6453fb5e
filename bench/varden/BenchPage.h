// The page the engine benchmarks share: a generated 300-dpi A4 score page
// (2481 x 3507) of 12 five-line staves with noteheads, stems, ledger lines,
// beams and barlines, set up as the engine's page image with its staves
// found by the stave finder.
#ifndef TALLOWMERE_BENCH_VARDEN_BENCHPAGE_H
#define TALLOWMERE_BENCH_VARDEN_BENCHPAGE_H

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "Code/Varden/Environ.h"
#include "Code/Varden/Findskew.h"
#include "Code/Varden/Findstav.h"
#include "Code/Varden/Heapmem.h"
#include "Code/Varden/Muslref.h"
#include "Code/Varden/Onebpp.h"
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
