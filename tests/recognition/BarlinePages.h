// Measures the barline finder on a generated page of tablature and
// percussion staves: the stave records come from the page's truth, the
// lines are removed as the reading does, and the finder runs on each stave
// that is not a five-line stave. Its barlines are paired with the truth
// one to one, nearest first (same stave, centres within half a space).
//
// With `maskNotes` the columns of the percussion notes are cleared first,
// as the engine object mask keeps the finder off the heads and stems the
// engine has read; without it every column is classed.
#ifndef TALLOWMERE_TESTS_RECOGNITION_BARLINEPAGES_H
#define TALLOWMERE_TESTS_RECOGNITION_BARLINEPAGES_H

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "document/ScanIndex.h"
#include "pagegen/lib/BarlinePage.h"
#include "reading/StaveGeometry.h"
#include "reading/StaveLineRemoval.h"
#include "recognition/BarlineFinder.h"
#include "recognition/SymbolList.h"

namespace barlinepages {

struct Figures {
  int truth = 0, found = 0, matched = 0, codeRight = 0;
  double finderSeconds = 0;  // the finder's own time over the page's staves
  void Add(const Figures& o) {
    truth += o.truth, found += o.found, matched += o.matched, codeRight += o.codeRight;
    finderSeconds += o.finderSeconds;
  }
  double Recall() const { return truth ? double(matched) / truth : 1.0; }
  double Precision() const { return found ? double(matched) / found : 1.0; }
  double Codes() const { return matched ? double(codeRight) / matched : 1.0; }
};

// Stave records of the truth's staves, places counted within each system.
inline std::vector<stave> Staves(const pagegen::BarlinePage& p) {
  std::vector<stave> out;
  for (size_t i = 0; i < p.page.truth.size(); ++i) {
    const pagegen::TruthStave& t = p.page.truth[i];
    stave s{};
    s.xst = int16_t(t.left);
    s.xen = int16_t(t.right);
    s.y1 = s.ymid = s.yend = int16_t(std::lround(t.rows[0][0]));
    s.y2 = int16_t(std::lround(t.rows[size_t(t.lines - 1)][0]));
    s.nlines = int16_t(t.lines);
    s.thick = int16_t(t.thickness);
    s.kind = t.lines == 5 ? 0 : (t.lines >= 4 ? 1 : 2);
    s.group = int16_t(t.system);
    s.ingroup = int16_t(i > 0 && p.page.truth[i - 1].system == t.system ? out.back().ingroup + 1 : 1);
    s.xmid = int16_t((t.left + t.right) / 2);
    s.gap1 = t.lines == 1 ? t.spacing : 0;
    s.splitxen = s.splitxst = -1;
    out.push_back(s);
  }
  return out;
}

inline Figures Measure(const pagegen::BarlinePage& p, bool maskNotes) {
  const pagegen::Bitmap& page = p.page.page;
  const std::vector<stave> staves = Staves(p);
  const int n = int(staves.size());
  const int saved = currScan;
  currScan = -1;  // straight lines from the stave records, as drawn
  readScan.dpi = p.page.dpi;
  SetPageBits(&readScan, PageBits{page.data(), page.words * 4, page.width, page.height});
  SetSmallStaveThresholds(staves.data(), n, p.page.dpi, &readScan);
  pagegen::Bitmap lineFree = page;
  const unsigned words = unsigned(page.words - 1);
  for (int s = 0; s < n; ++s) {
    unsigned rows = unsigned(page.height);
    RemoveStaveLines(reinterpret_cast<const char*>(page.data()), reinterpret_cast<char*>(lineFree.bits.data()),
                     words, nullptr, staves.data(), n, unsigned(s), &rows);
  }
  if (maskNotes) {
    for (const pagegen::TruthNote& note : p.notes) {
      StaveContext ctx;
      setSlightShift(staves.data(), note.stave, p.page.dpi, &ctx);
      const int reach = int(5 * p.page.truth[size_t(note.stave)].spacing);
      const int line = staves[size_t(note.stave)].y1;
      for (int r = line - reach; r < line + reach; ++r)
        for (int c = note.left - ctx.SlightShift; c < note.right; ++c) lineFree.set(r, c, 0);
    }
  }
  std::vector<symbol> found(kSymbolCapacity);
  int count = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int s = 0; s < n; ++s)
    if (staves[size_t(s)].kind != 0)  // tagged with the page stave, for the pairing
      FindBarlines(reinterpret_cast<const char*>(lineFree.data()), int(words), staves.data(), n, s, found.data(),
                   &count, s);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  SetPageBits(&readScan, PageBits{});
  currScan = saved;

  Figures f;
  f.truth = int(p.bars.size());
  f.found = count;
  f.finderSeconds = seconds;
  struct Pair {
    double d;
    int t, k;
  };
  std::vector<Pair> pairs;
  for (int t = 0; t < f.truth; ++t) {
    const pagegen::TruthBar& b = p.bars[size_t(t)];
    for (int k = 0; k < count; ++k) {
      if (found[size_t(k)].stave != b.stave) continue;
      const double d = std::abs((b.left + b.right) - (found[size_t(k)].x1 + found[size_t(k)].x2)) / 2.0;
      if (d <= p.page.truth[size_t(b.stave)].spacing / 2) pairs.push_back({d, t, k});
    }
  }
  std::stable_sort(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) { return a.d < b.d; });
  std::vector<bool> usedT(size_t(f.truth), false), usedF(size_t(count), false);
  for (const Pair& q : pairs) {
    if (usedT[size_t(q.t)] || usedF[size_t(q.k)]) continue;
    usedT[size_t(q.t)] = usedF[size_t(q.k)] = true;
    ++f.matched;
    if (found[size_t(q.k)].code == p.bars[size_t(q.t)].code) ++f.codeRight;
  }
  return f;
}

}  // namespace barlinepages

#endif
