// Note values of a generated 300-dpi A4 page of beamed groups (pagegen
// beams, 16 staves, at least 600 heads, each stave its own system): the
// stem searches, analysis, clean-up and transfer of every stave group,
// timed over the page (release build, one core, median of 15 runs) against
// the goal of 300 ms. The heads come from the page's truth with their
// measured stems, as the notehead finder hands them over; the searches run
// on the page's line-free copy. Also prints how many heads got the value
// their beams give (the generator lets groups run into each other, so some
// heads lie on other groups' beams and are cleaned away).
//
//   note_values_bench [--runs N]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "document/PageRecord.h"
#include "pagegen/lib/BeamsPage.h"
#include "reading/StaveGeometry.h"
#include "reading/StaveLineRemoval.h"
#include "recognition/LineTemplates.h"
#include "recognition/NoteList.h"
#include "recognition/NoteValues.h"
#include "../varden/BenchPage.h"

int main(int argc, char** argv) {
  const int runs = bench::RunsArgument(argc, argv, 15);
  pagegen::BeamsOptions o;
  o.staves = 16;
  pagegen::BeamsPage page;
  for (o.seed = 1;; ++o.seed) {
    page = pagegen::MakeBeamsPage(o);
    if (page.heads.size() >= 600) break;
  }
  readScan.dpi = 300;
  createLineData();
  std::vector<stave> st;
  for (const auto& t : page.staves.truth) {
    stave s = bench::StaveOfTruth(t);
    s.ingroup = 1;
    st.push_back(s);
  }
  int nStaves = int(st.size());
  // Heads with their stems, stave by stave (a stave is a group).
  std::vector<std::vector<note>> groups(st.size());
  std::vector<std::vector<int>> want(st.size());
  for (const auto& h : page.heads) {
    note n{};
    n.x1 = int16_t(h.left);
    n.x2 = int16_t(h.right);
    n.y1 = int16_t(h.top);
    n.y2 = int16_t(h.bottom);
    n.pos = int16_t(16 - h.p);
    n.type = 5;
    const StaveContext ctx = [&] {
      StaveContext c;
      setSlightShift(st.data(), h.stave, 300, &c);
      return c;
    }();
    const double gap = calcStaveGapDbl(st.data(), nStaves, unsigned(h.stave), &readScan);
    const auto& stem = page.stems[size_t(h.stem)];
    const int k = stem.up ? 1 : 2;
    const int length = stem.up ? h.top - stem.top : stem.bottom - h.bottom;
    n.tailLen[k] = int16_t(std::lround(length / gap));
    const int offset = stem.up ? n.x2 - stem.left + Tailstart * ctx.SlightShift
                               : stem.left - n.x1 + Tailstart * ctx.SlightShift;
    n.tailX[k][0] = uint8_t(std::clamp(offset, 0, 255));
    n.tailX[k][1] = uint8_t(n.tailLen[k] + 1);
    groups[size_t(h.stave)].push_back(n);
    int beams = 0;
    for (size_t b = 0; b < page.beamStems.size(); ++b)
      for (int s : page.beamStems[b]) beams += s == h.stem;
    want[size_t(h.stave)].push_back(std::max(3, 5 - beams));
  }
  // The line-free copy of the page, as the read makes it.
  const auto& im = page.staves.page;
  const int rowBytes = im.words * 4;
  SetPageBits(&readScan, PageBits{im.data(), rowBytes, im.width, im.height});
  std::vector<char> lineFree(size_t(rowBytes) * size_t(im.height));
  std::copy(im.data(), im.data() + lineFree.size(), lineFree.begin());
  for (int s = 0; s < nStaves; ++s) {
    st[size_t(s)].xmid = int16_t((st[size_t(s)].xst + st[size_t(s)].xen) / 2);
    st[size_t(s)].ymid = st[size_t(s)].yend = st[size_t(s)].y1;
    CreateStaveYData(st.data(), s, &readScan);
  }
  for (int s = 0; s < nStaves; ++s) {
    unsigned rows = 0;
    RemoveStaveLines(reinterpret_cast<const char*>(im.data()), lineFree.data(), unsigned(im.words - 1), nullptr,
                     st.data(), nStaves, unsigned(s), &rows);
  }
  std::vector<double> times;
  int right = 0, total = 0;
  using Clock = std::chrono::steady_clock;
  std::vector<note> notes(kNoteCapacity);
  std::vector<symbol> symbols(kSymbolCapacity);
  for (int r = 0; r < runs; ++r) {
    double ms = 0;
    right = total = 0;
    for (size_t g = 0; g < groups.size(); ++g) {
      int count = int(groups[g].size()), nSymbols = 0;
      std::copy(groups[g].begin(), groups[g].end(), notes.begin());
      const auto t0 = Clock::now();
      FindNoteValues(lineFree.data(), im.words - 1, im.height - 1, st.data(), &nStaves,
                     notes.data(), &count, symbols.data(), &nSymbols, int(g), nullptr, 0, nullptr, 0, false);
      ms += std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
      for (size_t i = 0; i < groups[g].size(); ++i) {
        ++total;
        for (int j = 0; j < count; ++j)
          if (notes[size_t(j)].x1 == groups[g][i].x1 && notes[size_t(j)].y1 == groups[g][i].y1 &&
              notes[size_t(j)].dodgy <= 5) {
            right += notes[size_t(j)].type == want[g][i];
            break;
          }
      }
    }
    times.push_back(ms);
  }
  std::printf("{\"page\":\"300 dpi A4, %d staves, %zu heads\",\"runs\":%d,\"noteValuesMs\":%.2f,\"goalMs\":300,"
              "\"seed\":%d,\"valuesRight\":%d,\"heads\":%d}\n",
              nStaves, page.heads.size(), runs, bench::Median(times), int(o.seed), right, total);
  return 0;
}
