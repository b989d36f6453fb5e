// The application's noteheads of a generated 300-dpi A4 page of 12
// five-line staves (release build, one core): the notehead finder with the
// note reader, the sorting passes and the stem measurement on every stave
// of the page image, no engine model (so nothing is masked or imported);
// the median time of the runs against the goal of 600 ms.
//
//   TALLOWMERE_RESOURCES=resources noteheads_bench [--runs N]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "document/PageRecord.h"
#include "document/ScanIndex.h"
#include "host/ResourceFolder.h"
#include "pagegen/lib/NotesPage.h"
#include "reading/StaveGeometry.h"
#include "recognition/NoteheadFinder.h"
#include "recognition/SymbolTemplates.h"
#include "../varden/BenchPage.h"

using Clock = std::chrono::steady_clock;

int main(int argc, char** argv) {
  const int runs = bench::RunsArgument(argc, argv, 5);
  InitialiseRecognitionData(host::ResourceFolder("XxXData"));
  if (nCharBlocks == 0) {
    std::fprintf(stderr, "no notation network: set TALLOWMERE_RESOURCES\n");
    return 1;
  }
  pagegen::GlyphSource glyphs;
  pagegen::NotesPageOptions o;
  o.seed = 2026;
  o.staves = 12;
  o.spacing = 20;
  o.width = 2480;
  pagegen::NotesPage notes;
  std::string error;
  if (!pagegen::MakeNotesPage(glyphs, o, &notes, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  const pagegen::StavePage& page = notes.page;
  const int n = int(page.truth.size());
  readScan.dpi = 300;
  currScan = 0;
  SetPageBits(&readScan, PageBits{page.page.data(), page.page.words * 4, page.page.width, page.page.height});
  std::vector<stave> staves = bench::StavesOfTruth(page.truth);
  for (stave& st : staves) st.ymid = st.yend = st.y1;
  std::vector<note> list(kNoteCapacity);
  std::vector<double> times;
  int found = 0;
  for (int r = 0; r < runs; ++r) {
    int count = 0, staveCount = n;
    const Clock::time_point start = Clock::now();
    for (int s = 0; s < n; ++s) {
      pagegen::Bitmap& image = const_cast<pagegen::Bitmap&>(page.page);
      FindNoteheads(reinterpret_cast<char*>(image.bits.data()), image.words - 1, image.height - 1, staves.data(),
                    &staveCount, s, list.data(), &count, staves[size_t(s)].ingroup - 1,
                    s - (staves[size_t(s)].ingroup - 1));
    }
    found = 0;
    for (int i = 0; i < count; ++i) found += list[size_t(i)].dodgy <= 5;
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  SetPageBits(&readScan, PageBits{});
  const double ms = bench::Median(times);
  std::printf("{\"page\":\"A4 300 dpi, 12 staves\",\"runs\":%d,\"trueHeads\":%d,\"heads\":%d,\"ms\":%.1f,"
              "\"goalMs\":600,\"ratioToGoal\":%.2f}\n",
              runs, int(notes.heads.size()), found, ms, ms / 600.0);
  return 0;
}
