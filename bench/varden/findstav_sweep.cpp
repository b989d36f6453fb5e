// The stave finder over the whole option grid of the page generator, on
// held-out seeds (the tests use a small fixed sample of other seeds).
//
// Grid: spacing 10-45 px, every thickness from 1 px to spacing / 4 (at
// most 5), five-line, six-line and mixed staves (the mixed pages with the
// all-line-count run), skew 0, 1.5 and -3 degrees, bow 0 or half a
// spacing, clean or with drop-outs and noise, with and without symbols;
// A4 at 300 dpi, as many staves as fit (at most 12). Prints one summary
// line of JSON (pages within the goals: counts exact, RMS at most 0.5 px
// clean and 0.8 px degraded, ends within one spacing) and a line for each
// page outside them; --pages also prints each page's comparison, --every N runs
// every Nth page of the grid only (from --offset K), --lines 5|6|mixed the
// pages of those staves only. Page i has seed B + i (B = --seeds, 100000
// unless given): the grid was looked at with the default seeds, figures are
// reported on others.
//
//   findstav_sweep [--every N] [--offset K] [--lines L] [--seeds B] [--pages]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Code/Varden/Findstav.h"
#include "Code/Varden/Merger.h"
#include "Code/Varden/Onebpp.h"
#include "Code/Varden/Vertsegs.h"
#include "pagegen/lib/StavePage.h"

namespace {

const char* FindStaves(const pagegen::Bitmap& page, bool allLines) {
  const char* tag = onebpp_tallowmerebmpsetup(page.data(), page.width, page.height, 0);
  if (tag != nullptr) return tag;
  findstav_lookatbareparts(nullptr);
  for (int n : {5, 6}) {
    findstav_findmergelineelements(n);
    findstav_makemodels(n);
    findstav_refinemodels(n);
  }
  findstav_finishfor56();
  if (allLines)
    for (int n : {4, 3, 2, 1}) {
      findstav_findmergelineelements(n);
      findstav_makemodels(n);
      findstav_refinemodels(n);
    }
  return findstav_finishjob();
}

std::vector<pagegen::FoundStave> Found() {
  std::vector<pagegen::FoundStave> out;
  for (int s = 0; s < findstav_nofstaves(); ++s) {
    pagegen::FoundStave f;
    f.lines = findstav_noflines(s);
    f.left = findstav_leftposn(s);
    f.right = findstav_rightposn(s);
    for (int i = 0; i < 64; ++i) f.columns.push_back(f.left + (i * (f.right - 1 - f.left)) / 63);
    for (int k = 0; k < f.lines; ++k) {
      f.rows.emplace_back();
      for (int c : f.columns)
        f.rows.back().push_back(findstav_rposnofpitch(s, findstav_topstavelinepp(f.lines) + 2 * k, c) / 1024.0);
    }
    out.push_back(f);
  }
  return out;
}

void Tidy() {
  findstav_tidyup();
  merger_tidyup();
  vertsegs_tidyup();
  onebpp_tidyup();
}

struct Tally {
  int pages = 0, exact = 0, good = 0;
  double worstRms = 0, sumRms = 0, worstEnds = 0;
};

}  // namespace

int main(int argc, char** argv) {
  int every = 1;
  bool pages = false;
  const char* only = nullptr;
  int offset = 0;
  uint64_t seeds = 100000;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--every") == 0 && i + 1 < argc)
      every = std::max(1, std::atoi(argv[++i]));
    else if (std::strcmp(argv[i], "--pages") == 0)
      pages = true;
    else if (std::strcmp(argv[i], "--lines") == 0 && i + 1 < argc)
      only = argv[++i];
    else if (std::strcmp(argv[i], "--offset") == 0 && i + 1 < argc)
      offset = std::atoi(argv[++i]);
    else if (std::strcmp(argv[i], "--seeds") == 0 && i + 1 < argc)
      seeds = std::strtoull(argv[++i], nullptr, 10);
  }
  const double spacings[] = {10, 14, 20, 28, 36, 45};
  const char* lines[] = {"5", "6", "mixed"};
  const double skews[] = {0, 1.5, -3};
  Tally clean, degraded;
  int index = 0;
  for (double s : spacings)
    for (int t = 1; t <= std::min(5, int(s / 4)); ++t)
      for (const char* l : lines)
        for (double skew : skews)
          for (int bow = 0; bow < 2; ++bow)
            for (int dirty = 0; dirty < 2; ++dirty)
              for (int symbols = 0; symbols < 2; ++symbols) {
                if ((index++ + offset) % every != 0 || (only != nullptr && std::strcmp(only, l) != 0)) continue;
                pagegen::StaveOptions o;
                o.seed = seeds + uint64_t(index);
                o.spacing = s;
                o.thickness = t;
                o.lines = l;
                o.skewDegrees = skew;
                o.bow = bow ? s / 2 : 0;
                o.dropout = dirty ? 0.1 : 0;
                o.noise = dirty ? 0.003 : 0;
                o.symbols = symbols != 0;
                double height = (std::strcmp(l, "5") == 0 ? 4 : 5) * s + 3.5 * s;
                o.staves = std::max(1, std::min(12, int(0.86 * 3508 / height)));
                o.systems = std::strcmp(l, "mixed") == 0 ? std::max(1, o.staves / 3) : 0;
                pagegen::StavePage page = pagegen::MakeStavePage(o);
                const char* tag = FindStaves(page.page, std::strcmp(l, "mixed") == 0);
                pagegen::StaveComparison r = pagegen::CompareStaves(page.truth, Found());
                Tidy();
                Tally& tally = dirty ? degraded : clean;
                bool exact = tag == nullptr && r.countFound == r.countTrue && r.matched == r.countTrue &&
                             r.linesWrong == 0;
                ++tally.pages;
                tally.exact += exact ? 1 : 0;
                tally.worstRms = std::max(tally.worstRms, r.rmsPx);
                tally.sumRms += r.rmsPx;
                tally.worstEnds = std::max(tally.worstEnds, r.endErrorSpacings);
                bool good = exact && r.rmsPx <= (dirty ? 0.8 : 0.5) && r.endErrorSpacings <= 1;
                tally.good += good ? 1 : 0;
                if (pages || !good)
                  std::printf("{\"page\":%d,\"spacing\":%g,\"thickness\":%d,\"lines\":\"%s\",\"skew\":%g,\"bow\":%d,"
                              "\"degraded\":%d,\"symbols\":%d,\"result\":\"%s\",\"comparison\":%s}\n",
                              index, s, t, l, skew, bow, dirty, symbols, tag ? tag : "0", r.Json().c_str());
              }
  auto line = [](const char* name, const Tally& t) {
    std::printf("\"%s\":{\"pages\":%d,\"within_goals\":%d,\"counts_exact\":%d,\"rms_px_worst\":%.4f,\"rms_px_mean\":%.4f,"
                "\"end_error_spacings_worst\":%.4f}",
                name, t.pages, t.good, t.exact, t.worstRms, t.pages ? t.sumRms / t.pages : 0.0, t.worstEnds);
  };
  std::printf("{");
  line("clean", clean);
  std::printf(",");
  line("degraded", degraded);
  std::printf("}\n");
  return 0;
}
