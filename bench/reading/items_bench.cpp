// The attached items of a whole read (release build, one core): a generated
// 300-dpi A4 page of 8 five-line staves of notes with accidentals and
// dots (pagegen's notes page) read on the reading task; each stave group's
// finishing is timed from its last stave's symbols to its attached items,
// summed over the page, the median of the runs, against the goal of 150 ms.
// The time holds the finishing passes before the items as well (the note
// values and the clean-ups), so it bounds the items' own time from above.
//
//   TALLOWMERE_RESOURCES=resources items_bench [--runs N]
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "../varden/BenchPage.h"
#include "BenchRead.h"
#include "document/ManuscriptStore.h"
#include "host/ResourceFolder.h"
#include "document/PageData.h"
#include "document/ScanIndex.h"
#include "host/EventQueue.h"
#include "pagegen/lib/Glyphs.h"
#include "pagegen/lib/NotesPage.h"
#include "platform/File.h"
#include "platform/Mem.h"
#include "platform/ReadingState.h"
#include "platform/Sprite.h"
#include "platform/WorkFolder.h"
#include "reading/task/ReadPage.h"
#include "reading/task/ReadingTask.h"
#include "recognition/SymbolTemplates.h"

namespace {

using Clock = std::chrono::steady_clock;
Clock::time_point g_mark;
double g_items = 0;

// Each group's last stave reports its symbols just before the group is
// finished; its attached items come some passes later.
bool Watch(const char* stage, const stave* staves, int n, const PageArrays&, int first) {
  const std::string s = stage;
  if (s == "symbols") g_mark = Clock::now();
  if (s == "appenditures") g_items += std::chrono::duration<double, std::milli>(Clock::now() - g_mark).count();
  (void)staves, (void)n, (void)first;
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = bench::RunsArgument(argc, argv, 5);
  char folder[] = "/tmp/tm-read-bench-XXXXXX";
  if (!bench::SetUpReadFolder(folder)) return 1;

  pagegen::NotesPageOptions o;
  o.seed = 7;
  o.dpi = 300;
  o.staves = 8;
  o.width = 2480;
  pagegen::GlyphSource glyphs;
  pagegen::NotesPage notes;
  std::string error;
  if (!pagegen::MakeNotesPage(glyphs, o, &notes, &error)) {
    std::fprintf(stderr, "items_bench: %s\n", error.c_str());
    return 1;
  }
  const pagegen::StavePage& page = notes.page;
  if (!bench::StoreDrawnScan(page, 300)) return 1;

  InitialiseRecognitionData(host::ResourceFolder("XxXData"));
  InstallReaderHooks();
  g_ReadWatch = Watch;
  std::vector<double> items;
  for (int r = 0; r < runs; ++r) {
    bench::ForgetReading();
    g_items = 0;
    bench::ReadStoredPage();
    items.push_back(g_items);
  }
  std::printf("{\"page\":\"%d x %d px, 300 dpi, %d staves of notes\",\"runs\":%d,\"pages\":%d,"
              "\"attachedItemsMs\":%.1f,\"goalMs\":150}\n",
              page.page.width, page.page.height, o.staves, runs, NumPages, bench::Median(items));
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  return NumPages == 1 ? 0 : 1;
}
