// PDF import beside Ghostscript alone: every page of an engraved score
// rendered as the import renders it (GhostscriptInterface::ConvertPDFToBitmaps:
// the memory check, the page files, their renaming, the progress) and by the
// gs program in one run (gs -dSAFER -sDEVICE=bmpgray, the same pages at the
// same resolution), on one core, best of three. The goal is at most 1.3
// times the gs run. The page files of both must be the same bytes.
//
// usage: pdfimport_bench [SCORE.pdf [DPI]]
//   (default: a ten-page piano score engraved by LilyPond, at 300 dpi)
#include <fcntl.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "imageinput/PdfImport.h"
#include "imageinput/Progress.h"
#include "platform/File.h"
#include "platform/WorkFolder.h"

namespace fs = std::filesystem;

namespace {

// Runs a program without a shell, its output thrown away; true on status 0.
bool Run(const std::vector<std::string>& argv) {
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

double BestMs(const std::function<void()>& fn) {
  double best = 1e300;
  for (int round = 0; round < 3; ++round) {
    const auto t0 = std::chrono::steady_clock::now();
    fn();
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    best = std::min(best, ms);
  }
  return best;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Ten A4 pages of a two-stave piano piece: scales, arpeggios and chords in
// D major, engraved by LilyPond.
bool EngraveScore(const std::string& folder, std::string* pdf) {
  std::string upper, lower;
  const char* figures[] = {"d8 e fis g a b cis d", "<d fis a>4 <e g b> <fis a d> <g b e>",
                           "a16 b cis d e d cis b a8 fis d4", "d,8 fis a d fis a d4"};
  const char* bass[] = {"d,4 a' fis d", "<d, a'>2 <g, d'>", "d8 a' fis a d, a' fis a",
                        "g,4 b d g"};
  for (int bar = 0; bar < 52; ++bar) {
    upper += std::string(figures[bar % 4]) + (bar % 4 == 3 ? " |\n" : " | ");
    lower += std::string(bass[(bar / 2) % 4]) + (bar % 4 == 3 ? " |\n" : " | ");
  }
  const std::string ly = folder + "/score.ly";
  std::ofstream(ly) << "\\version \"2.24.0\"\n\\paper { #(set-paper-size \"a4\") }\n"
                       "\\header { title = \"Study\" tagline = ##f }\n"
                       "\\score { \\new PianoStaff <<\n"
                       "  \\new Staff \\relative c'' { \\key d \\major \\time 4/4 "
                    << upper
                    << "}\n  \\new Staff \\relative c { \\clef bass \\key d \\major "
                    << lower << "}\n>> \\layout { } }\n";
  *pdf = folder + "/score.pdf";
  return Run({"/usr/bin/lilypond", "-s", "-o", folder + "/score", ly}) && fs::exists(*pdf);
}

}  // namespace

int main(int argc, char** argv) {
  // One core for both: the child gs inherits it.
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(std::max(0, sched_getcpu()), &one);
  sched_setaffinity(0, sizeof one, &one);

  char temp[] = "/tmp/tm-pdfimport-bench-XXXXXX";
  if (!mkdtemp(temp)) return 1;
  const std::string folder = temp;
  std::string pdf = argc > 1 ? fs::absolute(argv[1]).string() : "";
  const int dpi = argc > 2 ? std::atoi(argv[2]) : 300;
  if (pdf.empty() && !EngraveScore(folder, &pdf)) {
    std::fprintf(stderr, "LilyPond could not engrave the benchmark score\n");
    return 1;
  }
  // A private page store: the import's "PDF" folder lives in it.
  setenv("XDG_DATA_HOME", (folder + "/data").c_str(), 1);
  fs::create_directories(folder + "/data");
  if (!SetUpWorkFolder()) return 1;
  imageinput::ProgressRecord().quiet = true;

  char16_t copy[kMaxPathUnits], source[kMaxPathUnits];
  MakeZodedUruraFileName(copy, u"PDF:PDF0.pdf");
  if (!File_ProgramPath(pdf, source, kMaxPathUnits)) return 1;
  int pages = 0;
  const double ours = BestMs([&] {
    ResetPDFTempFolder();
    File_Copy(source, copy);
    pages = GhostscriptInterface::ConvertPDFToBitmaps(copy, u"score", dpi, nullptr);
  });
  const double gs = BestMs([&] {
    fs::remove_all(folder + "/gs");
    fs::create_directories(folder + "/gs");
    Run({"/usr/bin/gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=bmpgray",
         "-r" + std::to_string(dpi), "-sOutputFile=" + folder + "/gs/page-%d.bmp", pdf});
  });

  int same = 0;
  for (int i = 1; i <= pages; ++i) {
    char16_t page[kMaxPathUnits];
    CPDFImportMonitor::MakePDFOutputFilename(page, u"score", i);
    std::string posix;
    if (File_PosixPath(page, &posix) &&
        ReadAll(posix) == ReadAll(folder + "/gs/page-" + std::to_string(i) + ".bmp"))
      ++same;
  }
  std::printf("%s: %d pages at %d dpi, one core, best of 3\n", pdf.c_str(), pages, dpi);
  std::printf("  gs -dSAFER -sDEVICE=bmpgray      %9.1f ms  (%.1f ms a page)\n", gs,
              pages ? gs / pages : 0.0);
  std::printf("  import (ConvertPDFToBitmaps)     %9.1f ms  (%.1f ms a page)\n", ours,
              pages ? ours / pages : 0.0);
  std::printf("  ratio import / gs                %9.2f    (goal at most 1.3)\n", ours / gs);
  std::printf("  pages identical to gs's          %6d of %d\n", same, pages);
  fs::remove_all(folder);
  return pages > 0 && same == pages ? 0 : 1;
}
