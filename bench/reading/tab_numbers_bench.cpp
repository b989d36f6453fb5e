// The tablature reader on an engraved guitar page (tools/engrave/make-corpus
// --set guitar): every fret number of the page's tablature staves (found as
// the reading task finds them) read with FindTabNumbers (release build, one
// core), the median of the runs against the goal of 200 ms for a page.
//
//   tab_numbers_bench PAGE.tif [--dpi N] [--runs N] [--templates TEXTCHRS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "document/ScanIndex.h"
#include "pagegen/lib/Bitmap.h"
#include "reading/StaveFinding.h"
#include "reading/StaveGeometry.h"
#include "recognition/TabNumbers.h"
#include "text/TextTemplates.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  int runs = 15, dpi = 300;
  std::string templates = TM_SOURCE_DIR "/resources/TextChrs";
  std::vector<std::string> files;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--runs" && i + 1 < args.size()) runs = std::max(1, std::atoi(args[++i].c_str()));
    else if (args[i] == "--dpi" && i + 1 < args.size()) dpi = std::max(1, std::atoi(args[++i].c_str()));
    else if (args[i] == "--templates" && i + 1 < args.size()) templates = args[++i];
    else files.push_back(args[i]);
  }
  if (files.size() != 1) {
    std::fprintf(stderr, "usage: tab_numbers_bench PAGE.tif [--dpi N] [--runs N] [--templates TEXTCHRS]\n");
    return 2;
  }
  pagegen::Bitmap page;
  std::string error;
  if (!pagegen::ReadTiff(files[0], &page, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  std::ifstream in(templates, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const char16_t* message = nullptr;
  if (!TextTemplatesFromBytes(bytes.data(), bytes.size(), &message)) {
    std::fprintf(stderr, "cannot read the templates %s\n", templates.c_str());
    return 1;
  }
  readScan.dpi = dpi;
  SetPageBits(&readScan, PageBits{page.data(), page.words * 4, page.words * 32, page.height});
  currScan = 0;
  // The staves as the reading task finds them (their line tables too).
  std::vector<stave> st(kPageStaves);
  int n = 0;
  char* image = reinterpret_cast<char*>(page.bits.data());
  if (!FindStaves(image, page.words - 1, page.height - 1, st.data(), &n, &readScan) || n == 0) {
    std::fprintf(stderr, "no staves found on %s\n", files[0].c_str());
    return 1;
  }
  for (int s = 0, place = 0; s < n; ++s) {
    place = s > 0 && st[size_t(s)].group == st[size_t(s - 1)].group ? place + 1 : 1;
    st[size_t(s)].ingroup = int16_t(place);
  }
  std::vector<note> notes(kNoteCapacity);
  std::vector<double> times;
  int numbers = 0, tabs = 0;
  for (int r = 0; r < runs; ++r) {
    int count = 0;
    tabs = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (int s = 0; s < n; ++s) {
      if (st[size_t(s)].kind != 1) continue;
      ++tabs;
      FindTabNumbers(image, page.words - 1, page.height - 1, st.data(), &n, s, notes.data(), &count,
                     st[size_t(s)].ingroup - 1, 0);
    }
    const auto t1 = std::chrono::steady_clock::now();
    times.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    numbers = count;
  }
  std::sort(times.begin(), times.end());
  std::printf("{\"page\":\"%s\",\"dpi\":%d,\"tabStaves\":%d,\"numbers\":%d,\"runs\":%d,\"tabNumbersMs\":%.2f,"
              "\"goalMs\":200}\n",
              files[0].c_str(), readScan.dpi, tabs, numbers, runs, times[times.size() / 2]);
  return 0;
}
