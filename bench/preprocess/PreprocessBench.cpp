// Pre-processing of a 300-dpi A4 grey page side by side with Leptonica
// doing the same work on the same TIFF file, one core:
//   read            Sprite_Load                pixRead
//   threshold       histograms, threshold      grey histogram, Otsu split,
//                   (and the inversion test)   pixThresholdToBinary
//   skew search     GetSkewAngle               pixFindSkew
//   rotation        RotateGreyImage            pixRotate (1-bit, sampling)
//   speck removal   cleanUpImage               pixSelectBySize (keep > 2 x 2)
//   write           Sprite_SaveTIFF (CCITT)    pixWrite (TIFF G4)
// Each figure is the least processor time of this thread over 15 runs, the
// two sides taking turns. Prints the ratios.
//
// usage: preprocess_bench [PAGE.tif]   (default: the page drawn at build time)
//        preprocess_bench FOLDER [FILTER] every 8-bit grey page of a folder
//                                       (named *FILTER*), summed
#include <algorithm>
#include <ctime>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "imageinput/Preprocess.h"
#include "imageinput/Progress.h"
#include "platform/File.h"
#include "platform/Sprite.h"

#ifdef TM_HAVE_LEPTONICA
#include <allheaders.h>
#endif

using namespace imageinput;
namespace fs = std::filesystem;

namespace {

constexpr int kRuns = 15;

// Processor time of this thread: the machine may be shared, and other work
// on it must not count.
double CpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

double Ms(const std::function<void()>& fn) {
  const double t0 = CpuMs();
  fn();
  return CpuMs() - t0;
}

struct Loaded {
  std::vector<uint8_t> block;
  int dpi = 0, levels = 0;
};

bool Load(const char16_t* path, Loaded* out) {
  int size = 0, words = 0, rows = 0, mode = -1, dpi = 0;
  if (Sprite_PreLoad(path, &size, &words, &rows, &mode, &dpi, false)) return false;
  out->levels = mode == SPRITE_MODE_1BPP ? 2 : mode == SPRITE_MODE_4BPP ? 16
                : mode == SPRITE_MODE_8BPP ? 256 : 0;
  out->block.assign(size_t(size) + 8, 0);
  auto* area = reinterpret_cast<sprite_areainfo*>(out->block.data());
  area->areasize = size + 8;
  area->firstoffset = 16;
  out->dpi = dpi;
  return out->levels != 0 && !Sprite_Load(area, path);
}

const sprite_areainfo* g_area = nullptr;
int g_dpi = 0;
ShownPageImage Shown() { return ShownPageImage{g_area, g_dpi}; }

bool Save(PageImage& page, int dpi, const char16_t* path) {
  g_area = reinterpret_cast<const sprite_areainfo*>(page.area().data());
  g_dpi = dpi;
  Sprite_SetShownPageQuery(Shown);
  std::vector<uint8_t> area = page.area();
  const bool ok = !Sprite_SaveTIFF(reinterpret_cast<sprite_areainfo*>(area.data()), path);
  Sprite_SetShownPageQuery(nullptr);
  return ok;
}

struct Times {
  double read = 1e30, threshold = 1e30, skew = 1e30, rotation = 1e30, specks = 1e30,
         write = 1e30, whole = 1e30;
  void Keep(const Times& t) {
    read = std::min(read, t.read);
    threshold = std::min(threshold, t.threshold);
    skew = std::min(skew, t.skew);
    rotation = std::min(rotation, t.rotation);
    specks = std::min(specks, t.specks);
    write = std::min(write, t.write);
    whole = std::min(whole, t.whole);
  }
};

void Row(const char* name, double ours, double theirs) {
  if (theirs > 0)
    std::printf("  %-16s %9.1f ms %9.1f ms %8.2f x\n", name, ours, theirs, ours / theirs);
  else
    std::printf("  %-16s %9.1f ms\n", name, ours);
}

// The side by side on one 8-bit grey page: the least time of each stage
// over `runs` runs. False when the page is not an 8-bit grey page image.
bool MeasurePage(const std::string& path, int runs, Times* oursOut, Times* leptOut,
                 bool verbose) {
  char16_t in[1024], out[1024];
  const std::string outPath = (fs::temp_directory_path() / "tm-preprocess-bench.tif").string();
  const std::string leptPath =
      (fs::temp_directory_path() / "tm-preprocess-bench-lept.tif").string();
  if (!File_ProgramPath(fs::absolute(path).string(), in, 1024) ||
      !File_ProgramPath(outPath, out, 1024)) {
    std::fprintf(stderr, "path too long: %s\n", path.c_str());
    return false;
  }
  {
    Loaded probe;
    if (!Load(in, &probe) || probe.levels != 256) return false;
  }
  Times ours;
  double angle = 0;
  int threshold = 0, width = 0, height = 0, dpi = 0;
#ifdef TM_HAVE_LEPTONICA
  Times lept;
  float leptAngle = 0, conf = 0;
#else
  Times lept{0, 0, 0, 0, 0, 0, 0};
#endif
  for (int run = 0; run < runs; ++run) {
  {
    Times t;
    Loaded page;
    t.read = Ms([&] { Load(in, &page); });
    dpi = page.dpi;
    PreprocessState st;
    st.openScan.dpi = dpi;
    st.scannedgreyArea.Adopt(page.block);
    ReadBackSize(st.openScan, st.scannedgreyArea);
    width = st.openScan.width;
    height = st.openScan.height;
    double hist[256];
    t.threshold = Ms([&] {
      MakeHistogram(st.scannedgreyArea, hist, 256);
      AutoInvert(st, hist, 256);
      MakeNonStavelineHistogram(st, hist, 256);
      threshold = GetGreyThreshold(hist, 256, true, true);
    });
    t.skew = Ms([&] { angle = GetSkewAngle(st, 256, threshold); });
    t.rotation = Ms([&] { RotateGreyImage(st, angle, threshold); });
    t.specks = Ms([&] {
      cleanUpImage(st);
      makewhiteborder(st.openScan);
    });
    t.write = Ms([&] { Save(st.openScan.image, dpi, out); });

    PreprocessState whole;
    whole.openScan.dpi = dpi;
    t.whole = Ms([&] {
      Loaded again;
      Load(in, &again);
      whole.scannedgreyArea.Adopt(std::move(again.block));
      PreProcessImage(whole, 256, false);
      Save(whole.openScan.image, dpi, out);
    });
    ours.Keep(t);
  }
#ifdef TM_HAVE_LEPTONICA
  {
    Times t;
    PIX *grey = nullptr, *bits = nullptr, *rotated = nullptr, *clean = nullptr;
    t.read = Ms([&] { grey = pixRead(path.c_str()); });
    if (!grey) {
      std::fprintf(stderr, "Leptonica cannot read %s\n", path.c_str());
      return false;
    }
    t.threshold = Ms([&] {
      NUMA* hist = pixGetGrayHistogram(grey, 4);
      l_int32 thresh = 128;
      numaSplitDistribution(hist, 0.0f, &thresh, nullptr, nullptr, nullptr, nullptr, nullptr);
      numaDestroy(&hist);
      bits = pixThresholdToBinary(grey, thresh);
    });
    t.skew = Ms([&] { pixFindSkew(bits, &leptAngle, &conf); });
    t.rotation = Ms([&] {
      rotated = pixRotate(bits, float(leptAngle * M_PI / 180), L_ROTATE_SAMPLING,
                          L_BRING_IN_WHITE, 0, 0);
    });
    t.specks = Ms([&] {
      clean = pixSelectBySize(rotated, 2, 2, 8, L_SELECT_IF_EITHER, L_SELECT_IF_GT, nullptr);
    });
    t.write = Ms([&] { pixWrite(leptPath.c_str(), clean, IFF_TIFF_G4); });
    t.whole = t.read + t.threshold + t.skew + t.rotation + t.specks + t.write;
    lept.Keep(t);
    pixDestroy(&clean);
    pixDestroy(&rotated);
    pixDestroy(&bits);
    pixDestroy(&grey);
  }
#endif
  }
  if (verbose) {
    std::printf("page %s: %d x %d, 8-bit grey, %d dpi; skew found %.3f deg, threshold %d\n",
                path.c_str(), width, height, dpi, angle, threshold);
#ifdef TM_HAVE_LEPTONICA
    std::printf("Leptonica's skew: %.3f deg (its sign is the opposite), confidence %.1f\n",
                leptAngle, conf);
#endif
  }
  *oursOut = ours;
  *leptOut = lept;
  return true;
}

void Add(Times* sum, const Times& t) {
  sum->read += t.read;
  sum->threshold += t.threshold;
  sum->skew += t.skew;
  sum->rotation += t.rotation;
  sum->specks += t.specks;
  sum->write += t.write;
  sum->whole += t.whole;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string path = argc > 1 ? argv[1] : TM_BENCH_PAGE;
  ProgressRecord().quiet = true;
#ifdef TM_HAVE_LEPTONICA
  setMsgSeverity(L_SEVERITY_NONE);
#else
  std::printf("Leptonica not found at build time: no reference figures\n");
#endif
  Times ours, lept;
  if (fs::is_directory(path)) {
    // Every 8-bit grey page of the folder whose name holds the filter, three
    // runs each; the figures are sums over the pages.
    const std::string filter = argc > 2 ? argv[2] : "";
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(path))
      if (e.path().extension() == ".tif" &&
          e.path().filename().string().find(filter) != std::string::npos)
        files.push_back(e.path());
    std::sort(files.begin(), files.end());
    Times zero{0, 0, 0, 0, 0, 0, 0};
    ours = lept = zero;
    int pages = 0;
    for (const auto& f : files) {
      Times o, l;
      if (!MeasurePage(f.string(), 3, &o, &l, false)) continue;
      Add(&ours, o);
      Add(&lept, l);
      ++pages;
    }
    std::printf("%d grey pages of %s%s%s, sums of the least of 3 runs each\n", pages,
                path.c_str(), filter.empty() ? "" : " named *", filter.empty() ? "" : (filter + "*").c_str());
    if (pages == 0) return 1;
  } else if (!MeasurePage(path, kRuns, &ours, &lept, true)) {
    std::fprintf(stderr, "%s: not an 8-bit grey page image\n", path.c_str());
    return 1;
  }
  std::printf("  %-16s %12s %12s %9s\n", "stage", "Tallowmere", "Leptonica", "ratio");
  Row("read", ours.read, lept.read);
  Row("threshold", ours.threshold, lept.threshold);
  Row("skew search", ours.skew, lept.skew);
  Row("rotation", ours.rotation, lept.rotation);
  Row("speck removal", ours.specks, lept.specks);
  Row("write", ours.write, lept.write);
  Row("whole pipeline", ours.whole, lept.whole);
  std::printf("goals: whole pipeline at most 1.5 x, skew search at most 2 x\n");
  return 0;
}
