// Pre-processing of a 300-dpi A4 grey page, stage by stage, and the same
// page through Leptonica (Otsu threshold, skew search, connected components)
// as the reference figure.
//
// usage: preprocess_bench [PAGE.pgm]   (default: the page drawn at build time)
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "imageinput/Preprocess.h"
#include "imageinput/Progress.h"
#include "support/core/Pgm.h"

#ifdef TM_HAVE_LEPTONICA
#include <allheaders.h>
#endif

using namespace imageinput;

namespace {

PageImage ReadPgm(const std::string& path) {
  PageImage img;
  testsupport::GreyPage grey;
  if (!testsupport::ReadPgm(path, &grey) || !img.Create(grey.width, grey.height, 8)) return img;
  for (int y = 0; y < grey.height; ++y) std::memcpy(img.row(y), grey.row(y), size_t(grey.width));
  return img;
}

double Ms(const std::function<void()>& fn) {
  const auto t0 = std::chrono::steady_clock::now();
  fn();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

PreprocessState Fresh(const PageImage& page) {
  PreprocessState st;
  st.scannedgreyArea.Adopt(page.area());
  st.openScan.dpi = 300;
  ReadBackSize(st.openScan, st.scannedgreyArea);
  return st;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string path = argc > 1 ? argv[1] : TM_BENCH_PAGE;
  const PageImage page = ReadPgm(path);
  if (page.empty()) {
    std::fprintf(stderr, "cannot read %s\n", path.c_str());
    return 1;
  }
  ProgressRecord().quiet = true;
  std::printf("page %s: %d x %d, 8-bit grey, 300 dpi\n", path.c_str(), page.width(), page.height());

  // Stage by stage, in the pipeline's order (grey page, AutoRotate on).
  PreprocessState st = Fresh(page);
  double hist[256];
  int threshold = 0;
  double angle = 0;
  bool inverted = false;
  struct Stage { const char* name; double ms; };
  std::vector<Stage> stages;
  stages.push_back({"histogram", Ms([&] { MakeHistogram(st.scannedgreyArea, hist, 256); })});
  stages.push_back({"inversion test", Ms([&] { inverted = AutoInvert(st, hist, 256); })});
  stages.push_back({"non-stave-line histogram", Ms([&] { MakeNonStavelineHistogram(st, hist, 256); })});
  stages.push_back({"threshold", Ms([&] { threshold = GetGreyThreshold(hist, 256, true, true); })});
  stages.push_back({"skew search", Ms([&] { angle = GetSkewAngle(st, 256, threshold); })});
  stages.push_back({"rotation and threshold", Ms([&] { RotateGreyImage(st, angle, threshold); })});
  stages.push_back({"clean-up", Ms([&] { cleanUpImage(st); })});
  stages.push_back({"white border", Ms([&] { makewhiteborder(st.openScan); })});
  double sum = 0;
  for (const auto& s : stages) {
    std::printf("  %-26s %8.1f ms\n", s.name, s.ms);
    sum += s.ms;
  }
  std::printf("  %-26s %8.1f ms  (skew %.2f deg, threshold %d, inverted %d)\n", "sum of stages", sum,
              angle, threshold, inverted);

  double best = 1e30;
  for (int run = 0; run < 3; ++run) {
    PreprocessState whole = Fresh(page);
    best = std::min(best, Ms([&] { PreProcessImage(whole, 256, false); }));
  }
  std::printf("PreProcessImage, whole pipeline (best of 3): %.1f ms\n", best);

#ifdef TM_HAVE_LEPTONICA
  setMsgSeverity(L_SEVERITY_NONE);
  PIX* grey = pixRead(path.c_str());
  if (!grey) {
    std::fprintf(stderr, "Leptonica cannot read %s\n", path.c_str());
    return 1;
  }
  PIX* bits = nullptr;
  l_float32 skew = 0, conf = 0;
  BOXA* boxes = nullptr;
  const double tOtsu = Ms([&] {
    pixOtsuAdaptiveThreshold(grey, pixGetWidth(grey), pixGetHeight(grey), 0, 0, 0.0f, nullptr,
                             &bits);
  });
  const double tSkew = Ms([&] { pixFindSkew(bits, &skew, &conf); });
  const double tCc = Ms([&] { boxes = pixConnComp(bits, nullptr, 8); });
  std::printf("Leptonica reference:\n");
  std::printf("  %-26s %8.1f ms\n", "Otsu threshold", tOtsu);
  std::printf("  %-26s %8.1f ms  (skew %.2f deg, confidence %.1f)\n", "skew search", tSkew, skew, conf);
  std::printf("  %-26s %8.1f ms  (%d components)\n", "connected components", tCc,
              boxes ? boxaGetCount(boxes) : 0);
  std::printf("  %-26s %8.1f ms\n", "sum", tOtsu + tSkew + tCc);
  boxaDestroy(&boxes);
  pixDestroy(&bits);
  pixDestroy(&grey);
#else
  std::printf("Leptonica not found at build time: no reference figure\n");
#endif
  return 0;
}
