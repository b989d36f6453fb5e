// One 8 x 16 window sampled from a page and compared with 64 template
// groups (release build, one core): the median over 15 runs of the time of
// one window, against the goal of 10 microseconds.
//
//   shape_match_bench [--runs N] [--groups G]   (G = 0 times the sampling alone)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "recognition/ShapeSampling.h"
#include "recognition/ShapeSimilarity.h"

int main(int argc, char** argv) {
  int runs = 15, compared = 64;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::string(argv[i]) == "--runs") runs = std::max(1, std::atoi(argv[i + 1]));
    if (std::string(argv[i]) == "--groups") compared = std::min(64, std::max(0, std::atoi(argv[i + 1])));
  }
  if (!BuildSamplingTables()) return 1;
  // A 512 x 256 page of pseudo-random strokes, and 64 groups of templates
  // sampled from places on it (so some compare past the first rows).
  const int cwidth = 15, height = 256, rowbytes = (cwidth + 1) * 4;
  std::vector<uint8_t> page(size_t(rowbytes * height));
  uint32_t seed = 12345;
  for (auto& b : page) {
    seed = seed * 1103515245u + 12345u;
    b = uint8_t((seed >> 16) & (seed >> 20));
  }
  const int groups = 64;
  std::vector<uint8_t> templates(size_t(groups) * 8 * 72, 0);
  for (int g = 0; g < groups; ++g)
    for (int v = 0; v < 8; ++v) {
      uint8_t* rec = templates.data() + (size_t(g) * 8 + size_t(v)) * 72;
      convertSymbol(page.data(), 7 * g % 400, 3 * g % 200, 40, 44, cwidth, height, 8, 16, 8, 4, 2, 1, rec + 6);
      rec[0] = uint8_t(g);
      rec[6] = 0;
    }
  const int windows = 2000;
  std::vector<double> times;
  volatile int sink = 0;
  for (int r = 0; r < runs; ++r) {
    const auto start = std::chrono::steady_clock::now();
    for (int w = 0; w < windows; ++w) {
      uint8_t grid[2 + 64];
      convertSymbol(page.data(), (w * 13) % 400, (w * 7) % 200, 40, 44, cwidth, height, 8, 16, 8, 4, 2, 1, grid);
      int best = 0;
      for (int g = 0; g < compared; ++g)
        best = std::max(best, ShapeSimilarityMultipleBS(grid, templates.data() + size_t(g) * 8 * 72, 96, 70));
      sink = sink + best;
    }
    const auto end = std::chrono::steady_clock::now();
    times.push_back(std::chrono::duration<double, std::micro>(end - start).count() / windows);
  }
  std::sort(times.begin(), times.end());
  std::printf("{\"bench\":\"shape_match\",\"groups\":%d,\"us_per_window\":%.3f,\"goal_us\":10}\n", compared,
              times[times.size() / 2]);
  return 0;
}
