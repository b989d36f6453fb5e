// Held-out accuracy of the symbol classifier on drawn shapes: references
// are made from renders at the even stave spacings 12-24 px, then renders
// of other seeds at the odd spacings 11-25 px are classified. Prints, per
// class, how many were read as their own code (best candidate, cost under
// 1024), as something else, or as nothing, and the total.
//
//   symbols_sweep [renders per class and spacing, default 20] [alpha, default 2]
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <vector>

#include "Code/Varden/Findscal.h"
#include "Code/Varden/Findstav.h"
#include "Code/Varden/Mclassif.h"
#include "Code/Varden/Musfeat.h"
#include "Code/Varden/Muslref.h"
#include "Code/Varden/Onebpp.h"
#include "learned/DrawnShapes.h"
#include "learned/LearnedWriter.h"

int main(int argc, char** argv) {
  const int renders = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  const double alpha = argc > 2 ? std::atof(argv[2]) : 2.0;
  std::vector<int> train, test;
  for (int s = 12; s <= 24; s += 2) train.push_back(s);
  for (int s = 11; s <= 25; s += 2) test.push_back(s);

  // One stave per tested spacing.
  const int w = 600, h = 100 + 150 * int(test.size()) + 100, words = (w + 31) / 32;
  std::vector<uint32_t> bits(size_t(words) * h, 0);
  bits[words] = 2;
  if (onebpp_tallowmerebmpsetup(reinterpret_cast<const unsigned char*>(bits.data()), w, h, 0) != nullptr) return 1;
  for (size_t i = 0; i < test.size(); ++i) {
    stavelinemodel* m = newstavelinemodel();
    initlinemodelhiresposns(m);
    m->noflines = 5;
    m->left = 10;
    m->right = 590;
    m->spacing = test[i] * 1024;
    for (int k = 0; k < 5; ++k)
      for (int c = 10; c < 590; ++c) m->rposns[k][c] = (100 + 150 * int(i) + k * test[i]) * 1024;
    keepnewstavelinemodel();
  }
  findscal_setdominant(test[0] * 1024);

  std::vector<learned::FssReference> refs;
  std::mt19937 trainrng(1);
  for (int code : shapes::Codes()) {
    std::vector<learned::FeatureSample> samples;
    double minw = 1e9, maxw = 0, minh = 1e9, maxh = 0;
    for (int S : train)
      for (int rep = 0; rep < renders; ++rep) {
        const shapes::Image im = shapes::Draw(code, S, trainrng);
        learned::FeatureSample f;
        musfeat_features(f.data(), im.px.data(), im.w, im.h, S * 1024);
        samples.push_back(f);
        minw = std::min(minw, 100.0 * im.w / S), maxw = std::max(maxw, 100.0 * im.w / S);
        minh = std::min(minh, 100.0 * im.h / S), maxh = std::max(maxh, 100.0 * im.h / S);
      }
    learned::FssReference r;
    r.type = code;
    learned::MakeReference(samples, alpha, 94, r.mean, r.spread);
    r.minwidth = int(minw * 0.85), r.maxwidth = int(maxw * 1.15) + 1;
    r.minheight = int(minh * 0.85), r.maxheight = int(maxh * 1.15) + 1;
    refs.push_back(r);
  }
  const std::vector<uint8_t> bytes = learned::EncodeFss(refs);
  if (muslref_loadfss(bytes.data(), bytes.size()) != nullptr) return 1;

  std::mt19937 testrng(99);
  int right = 0, total = 0;
  for (int code : shapes::Codes()) {
    int own = 0, other = 0, none = 0;
    long costs = 0;
    for (size_t i = 0; i < test.size(); ++i)
      for (int rep = 0; rep < renders; ++rep) {
        const shapes::Image im = shapes::Draw(code, test[i], testrng);
        const symbolclist got = mclassif_classifyobject(im.px.data(), im.w, im.h, int(i));
        if (got.count == 0) {
          ++none;
        } else if (got.c[0].code == code && got.c[0].cost < 1024) {
          ++own;
          costs += got.c[0].cost;
        } else {
          ++other;
        }
      }
    std::printf("code %3d: own %4d, other %3d, none %3d, mean cost of own %ld\n", code, own, other, none,
                own ? costs / own : 0);
    right += own;
    total += own + other + none;
  }
  std::printf("held out: %d of %d read as their own code (%.1f %%)\n", right, total, 100.0 * right / total);
  mclassif_tidyup();
  muslref_tidyup();
  findstav_tidyup();
  onebpp_tidyup();
  return 0;
}
