// Time of finding the vertical segments of a 300-dpi A4 page (2480 x 3508).
//
// The page is a synthetic score: systems of five-line staves, stems,
// barlines and noteheads, with speckle, so that the runs are as many and as
// varied as on a real page. Prints the best and the median of the runs in
// milliseconds (the goal is under 50 ms in a release build).
//
//   varden_bench [repeats]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Code/Varden/Onebpp.h"
#include "Code/Varden/Vertsegs.h"

namespace {

constexpr int kWidth = 2480, kHeight = 3508, kWords = (kWidth + 31) / 32;

struct Page {
  std::vector<uint32_t> bits = std::vector<uint32_t>(size_t(kWords) * kHeight);
  void set(int r, int c) {
    if (r > 0 && r < kHeight - 1 && c > 0 && c < kWidth - 1) bits[size_t(r) * kWords + c / 32] |= 1u << (c % 32);
  }
  void rect(int r0, int c0, int r1, int c1) {
    for (int r = r0; r < r1; ++r)
      for (int c = c0; c < c1; ++c) set(r, c);
  }
};

Page MakeScore() {
  Page p;
  uint32_t x = 12345;
  auto rnd = [&](int n) {
    x = x * 1103515245u + 12345u;
    return static_cast<int>((x >> 8) % static_cast<uint32_t>(n));
  };
  const int spacing = 25, thickness = 3;
  for (int stave = 0; stave < 12; ++stave) {
    int top = 200 + stave * 270;
    for (int line = 0; line < 5; ++line) p.rect(top + line * spacing, 150, top + line * spacing + thickness, 2330);
    for (int bar = 0; bar < 5; ++bar) p.rect(top, 150 + bar * 545, top + 4 * spacing + thickness, 150 + bar * 545 + 4);
    for (int note = 0; note < 40; ++note) {
      int c = 180 + note * 53 + rnd(10);
      int r = top - 2 * spacing + rnd(8 * spacing);
      p.rect(r, c, r + 20, c + 28);              // notehead
      p.rect(r - 80, c + 26, r + 10, c + 29);    // stem
    }
  }
  for (int i = 0; i < 20000; ++i) p.set(rnd(kHeight), rnd(kWidth));  // speckle
  return p;
}

}  // namespace

int main(int argc, char** argv) {
  int repeats = argc > 1 ? std::atoi(argv[1]) : 20;
  if (repeats < 1) repeats = 1;
  Page page = MakeScore();
  std::vector<double> ms;
  int segments = 0;
  for (int i = 0; i < repeats; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    // The set-up copies the page in and finds its segments, as a reading does.
    const char* tag = onebpp_tallowmerebmpsetup(reinterpret_cast<const unsigned char*>(page.bits.data()), kWidth,
                                                kHeight, 0);
    auto t1 = std::chrono::steady_clock::now();
    if (tag != nullptr) {
      std::fprintf(stderr, "set-up failed: %s\n", tag);
      return 1;
    }
    segments = vertsegs_numberof();
    // The scan alone, on the page already in place.
    vertsegs_tidyup();
    auto t2 = std::chrono::steady_clock::now();
    vertsegs_find(nullptr);
    auto t3 = std::chrono::steady_clock::now();
    ms.push_back(std::chrono::duration<double, std::milli>(t3 - t2).count());
    if (i == 0)
      std::printf("set-up with segments: %.2f ms\n", std::chrono::duration<double, std::milli>(t1 - t0).count());
    vertsegs_tidyup();
    onebpp_tidyup();
  }
  std::sort(ms.begin(), ms.end());
  std::printf("vertical segments of %d x %d: %d segments, best %.2f ms, median %.2f ms over %d runs\n", kWidth,
              kHeight, segments, ms.front(), ms[ms.size() / 2], repeats);
  return 0;
}
