// Printing a score document to a PDF at the printer's 600 dpi, page by page
// in bands: the time a page takes, the process's peak memory after the job
// against a whole-page raster of the paper (what drawing each page in one
// piece would hold), and the PDF's size.
//
//   print_bench SCORE.opt [ROUNDS]   (default 3)
//
// Prints one JSON line. Build in release; run on one core (taskset -c 0).
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "document/ManuscriptStore.h"
#include "document/PageStoreLinks.h"
#include "document/ScoreFile.h"
#include "imageinput/Progress.h"
#include "platform/File.h"
#include "platform/Gfx.h"
#include "platform/WorkFolder.h"
#include "rendering/EditorState.h"
#include "rendering/MusicFont.h"
#include "rendering/OutimageHeight.h"
#include "rendering/PagePass.h"
#include "rendering/Printing.h"

namespace {

// The kernel reports a high-water mark that never falls, in kilobytes on Linux, so the growth
// caused by printing shows only when a reading taken before the job is compared with one taken
// after it.
long PeakKb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

// The buffer has one unit beyond kMaxPathUnits for the terminator; a path that cannot be converted
// comes back as an empty string.
std::u16string ProgramPath(const std::string& posix) {
  char16_t out[kMaxPathUnits + 1];
  return File_ProgramPath(posix, out, kMaxPathUnits + 1) ? std::u16string(out) : std::u16string();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: print_bench SCORE.opt [ROUNDS]\n");
    return 2;
  }
  // Text that is not a number reads as 0 and is raised to 1, so at least one round runs and
  // replaces the starting value of best.
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  // The process id in the name keeps runs going on at the same time out of each other's folders.
  const std::string folder =
      (std::filesystem::temp_directory_path() / ("print-bench-" + std::to_string(getpid()))).string();
  std::filesystem::create_directories(folder + "/store/ZodedUrura_v5/Transfers");
  const std::u16string work = ProgramPath(folder + "/store");
  // The copy below writes no terminator; the zeros filled in here end the string.
  std::fill(std::begin(ZodedUruraPath), std::end(ZodedUruraPath), u'\0');
  std::copy(work.begin(), work.end(), ZodedUruraPath);
  outputSaved = true;
  const std::u16string score = ProgramPath(std::filesystem::absolute(argv[1]).string());
  if (!LoadManscrptFile(score.c_str(), false, false) || NumPages < 1) {
    std::fprintf(stderr, "%s: cannot be opened\n", argv[1]);
    return 1;
  }
  GFX_Setup();
  imageinput::ProgressRecord().quiet = true;
  CMusicFont::RegisterFont();
  CMusicFont::InitSymbols();
  InstallPageDrawing();
  ShadeUnhighlightedObjects = false;
  SetUnitFactors();
  CurrentPage = 1;
  // Read after the score is loaded and the fonts are set up, so their memory counts as before the
  // job.
  const long before = PeakKb();
  const std::string pdf = folder + "/out.pdf";
  const PaperSpec* paper = FindPaper("a4");
  g_PrintTarget = PrintTarget{pdf, paper};
  double best = 1e18;
  for (int r = 0; r < rounds; ++r) {
    const auto t0 = std::chrono::steady_clock::now();
    CPrintManager::OnPrint();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    // Checked before best is updated, so a round that printed nothing never counts as a fast one.
    if (!CPrintManager::LastPrint().printed) {
      std::fprintf(stderr, "nothing printed\n");
      return 1;
    }
    best = std::min(best, ms);
  }
  // The page and band counts come from the last round, while the time printed is the best round's.
  const CPrintManager::Record& rec = CPrintManager::LastPrint();
  const int pages = int(rec.pages.size());
  const long bytes = long(std::filesystem::file_size(pdf));
  // Four bytes a pixel, in units of 1,048,576 bytes: 4,960 x 7,016 pixels would give 132.7.
  const double raster = double(paper->width) * paper->height * 4 / (1024 * 1024);
  std::printf(
      "{\"pages\":%d,\"dpi\":%d,\"band_rows\":%d,\"ms_per_page\":%.1f,\"peak_mb_before\":%.1f,"
      "\"peak_mb_after\":%.1f,\"page_raster_mb\":%.1f,\"pdf_bytes\":%ld,\"pdf_kb_per_page\":%.1f,"
      "\"bands\":{\"blank\":%d,\"mono\":%d,\"grey\":%d,\"colour\":%d}}\n",
      pages, kPrinterDpi, kPrintBandRows, best / std::max(1, pages), before / 1024.0,
      PeakKb() / 1024.0, raster, bytes, bytes / 1024.0 / std::max(1, pages), rec.blankBands,
      rec.monoBands, rec.greyBands, rec.colourBands);
  // Removal waits until the PDF's size has been read, and the error code keeps a failed removal
  // from throwing.
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  return 0;
}
