// The big symbols, key signatures and barlines of a generated 300-dpi A4
// page of 12 five-line staves (release build, one core): the big-symbol
// finder with its clean-up passes and the key-signature reader on every
// stave of the line-free image, and the barline finder over the same
// staves, the median time of the runs against the goal of 500 ms; and the
// same on an A4-wide page of 12 staves that each open with a clef and a key
// signature (the benchmark score page has none).
//
//   TALLOWMERE_RESOURCES=resources big_symbols_bench [--runs N]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "document/PageRecord.h"
#include "document/ScanIndex.h"
#include "host/ResourceFolder.h"
#include "pagegen/lib/KeyClumpPage.h"
#include "pagegen/lib/StavePage.h"
#include "reading/StaveGeometry.h"
#include "recognition/BarlineFinder.h"
#include "recognition/BigSymbols.h"
#include "recognition/EngineSymbols.h"
#include "recognition/SymbolTemplates.h"
#include "../varden/BenchPage.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Timing {
  double ms = 0;
  int symbols = 0, keys = 0, barlines = 0;
};

// Every stave of the page's line-free layer read `runs` times: the median.
Timing Time(const pagegen::StavePage& page, int runs) {
  pagegen::Bitmap lineFree = page.symbols;
  SetPageBits(&readScan, PageBits{page.page.data(), page.page.words * 4, page.page.width, page.page.height});
  std::vector<stave> staves = bench::StavesOfTruth(page.truth);
  const int n = int(staves.size());
  std::vector<symbol> symbols(kSymbolCapacity);
  std::vector<note> notes(kNoteCapacity);
  std::vector<double> times;
  Timing out;
  for (int r = 0; r < runs; ++r) {
    int count = 0, noteCount = 0;
    out = Timing();
    const Clock::time_point start = Clock::now();
    for (int s = 0; s < n; ++s) {
      // A stave group's records are handed on when it ends, as in a read.
      if (staves[size_t(s)].ingroup == 1) count = 0;
      const int first = count;
      char* image = reinterpret_cast<char*>(lineFree.bits.data());
      FindBigSymbols(image, lineFree.words - 1, lineFree.height - 1, staves.data(), n, s, symbols.data(), &count,
                     staves[size_t(s)].ingroup - 1, notes.data(), &noteCount, s);
      const int before = count;
      FindBarlines(image, lineFree.words - 1, staves.data(), n, s, symbols.data(), &count, staves[size_t(s)].ingroup - 1);
      out.barlines += count - before;
      for (int i = first; i < count; ++i) out.keys += symbols[size_t(i)].code == 16 || symbols[size_t(i)].code == 17;
      out.symbols += count - first;
    }
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  SetPageBits(&readScan, PageBits{});
  for (auto& f : readScan.hasLineTable) f = 0;
  out.ms = bench::Median(times);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = bench::RunsArgument(argc, argv, 5);
  InitialiseRecognitionData(host::ResourceFolder("XxXData"));
  if (numS8x16 == 0) {
    std::fprintf(stderr, "no symbol templates: set TALLOWMERE_RESOURCES\n");
    return 1;
  }
  readScan.dpi = 300;
  currScan = 0;
  // The application's own finders only: no engine has read these pages.
  g_UseVardenKeysigs = false;
  const Timing score = Time(pagegen::MakeStavePage(pagegen::BenchScorePageOptions()), runs);
  // An A4-wide page of 12 staves each opening with a clef and a key.
  pagegen::KeyClumpPageOptions ko;
  ko.staves = 12;
  ko.width = 2480;
  pagegen::GlyphSource glyphs;
  pagegen::KeyClumpPage keyPage;
  std::string error;
  if (!pagegen::MakeKeyClumpPage(glyphs, ko, &keyPage, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  const Timing keyed = Time(keyPage.page, runs);
  std::printf("{\"page\":\"A4 300 dpi, 12 staves\",\"runs\":%d,\"symbols\":%d,\"barlines\":%d,\"ms\":%.1f,"
              "\"keyPage\":{\"symbols\":%d,\"keySignatures\":%d,\"ms\":%.1f},\"goalMs\":500,\"ratioToGoal\":%.2f}\n",
              runs, score.symbols, score.barlines, score.ms, keyed.symbols, keyed.keys, keyed.ms,
              std::max(score.ms, keyed.ms) / 500.0);
  return 0;
}
