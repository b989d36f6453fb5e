// Time of classifying one 40 x 60 symbol image against 800 learned
// references whose size bounds all admit it (the goal is at most 60 us in a
// release build, on one core).
//
// Three reference sets: "classes", 100 classes of 8 references around
// class centres with moderate spreads, the image lying near one class (as a
// learned file looks to a symbol of one of its classes); "spread",
// references of random means and spreads, near none; and "near", every
// reference close to the image so that every distance runs to the end and
// all 800 matches are kept (the worst case, flags among them, so the tails
// are counted as well). Prints the best and the median time of the runs in
// microseconds for each.
//
//   mclassif_bench [repeats]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "Code/Varden/Findscal.h"
#include "Code/Varden/Findstav.h"
#include "Code/Varden/Mclassif.h"
#include "Code/Varden/Musfeat.h"
#include "Code/Varden/Muslref.h"
#include "Code/Varden/Onebpp.h"
#include "learned/LearnedWriter.h"

namespace {

constexpr int kW = 40, kH = 60, kSpacing = 20;

void Page() {
  const int w = 400, h = 300, words = (w + 31) / 32;
  std::vector<uint32_t> bits(size_t(words) * h, 0);
  bits[words + 0] = 2;  // one black pixel, so that the page is taken
  if (onebpp_tallowmerebmpsetup(reinterpret_cast<const unsigned char*>(bits.data()), w, h, 0) != nullptr) std::exit(1);
  stavelinemodel* m = newstavelinemodel();
  initlinemodelhiresposns(m);
  m->noflines = 5;
  m->left = 10;
  m->right = 390;
  m->spacing = kSpacing * 1024;
  for (int k = 0; k < 5; ++k)
    for (int c = 10; c < 390; ++c) m->rposns[k][c] = (100 + k * kSpacing) * 1024;
  keepnewstavelinemodel();
  findscal_setdominant(kSpacing * 1024);
}

std::vector<unsigned char> Image() {
  std::vector<unsigned char> im(kW * kH, 0);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const bool stem = x >= 6 && x < 10;
      const bool bar = std::abs(y - 20 - (40 - x) / 4) < 4 || std::abs(y - 40 - (40 - x) / 4) < 4;
      const bool stem2 = x >= 28 && x < 32 && y > 4;
      im[y * kW + x] = stem || bar || stem2;
    }
  return im;
}

double Run(const std::vector<unsigned char>& im, int repeats, double* median) {
  std::vector<double> us;
  int sink = 0;
  for (int r = 0; r < repeats; ++r) {
    const auto t0 = std::chrono::steady_clock::now();
    const symbolclist l = mclassif_classifyobject(im.data(), kW, kH, 0);
    const auto t1 = std::chrono::steady_clock::now();
    sink += l.count;
    us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
  }
  std::sort(us.begin(), us.end());
  *median = us[us.size() / 2];
  if (sink < 0) std::puts("");
  return us[0];
}

}  // namespace

int main(int argc, char** argv) {
  const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5000;
  Page();
  const std::vector<unsigned char> im = Image();
  unsigned char f[MUSFEAT_NFEATURES];
  musfeat_features(f, im.data(), kW, kH, kSpacing * 1024);
  const int codes[] = {90, 91, 92, 40, 43, 62, 73, 80, 150, 300, 404, 101};
  std::mt19937 rng(1);
  for (const char* set : {"classes", "spread", "near"}) {
    std::vector<learned::FssReference> refs(MUSLREF_MAXFSS);
    std::vector<int> centre(MUSFEAT_NFEATURES);
    for (size_t i = 0; i < refs.size(); ++i) {
      learned::FssReference& r = refs[i];
      r.type = codes[i % 12];
      r.minwidth = r.minheight = 0;
      r.maxwidth = r.maxheight = 1000;
      if (i % 8 == 0)  // a new class: its centre, the image's own for class 40
        for (int k = 0; k < MUSFEAT_NFEATURES; ++k) centre[k] = i / 8 == 40 ? f[k] : int(rng() % 256);
      for (int k = 0; k < MUSFEAT_NFEATURES; ++k) {
        if (set[0] == 'c') {
          r.type = codes[(i / 8) % 12];
          r.mean[k] = static_cast<uint8_t>(std::clamp(centre[k] + int(rng() % 11) - 5, 0, 255));
          r.spread[k] = static_cast<uint8_t>(10 + rng() % 20);
        } else if (set[0] == 'n') {
          r.mean[k] = static_cast<uint8_t>(std::clamp(int(f[k]) + int(rng() % 7) - 3, 0, 255));
          r.spread[k] = static_cast<uint8_t>(8 + rng() % 8);
        } else {
          r.mean[k] = static_cast<uint8_t>(rng() % 256);
          r.spread[k] = static_cast<uint8_t>(rng() % 64);
        }
      }
    }
    const std::vector<uint8_t> bytes = learned::EncodeFss(refs);
    if (muslref_loadfss(bytes.data(), bytes.size()) != nullptr) return 1;
    double median = 0;
    const double best = Run(im, repeats, &median);
    std::printf("mclassif %s: 800 references, %d matches kept, best %.1f us, median %.1f us\n", set,
                mclassif_nofmatches(), best, median);
  }
  mclassif_tidyup();
  muslref_tidyup();
  findstav_tidyup();
  onebpp_tidyup();
  return 0;
}
