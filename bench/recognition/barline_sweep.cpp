// The barline finder over generated pages of four-, six- and one-line
// staves (and systems mixing them under a five-line stave) at 150, 300 and
// 600 dpi, seeds 100 on (the CI sample uses seeds 11-14), every other page
// with 0.2 % of its pixels flipped. Prints one JSON
// line: per line count the truth, found, matched and code-right counts
// with recall, precision and the share of matched barlines of the right
// code and the finder's time a page (all its staves); one-line pages also
// without the notes masked.
//
//   barline_sweep [SEEDS]   (default 10 a line count and resolution)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "../../tests/recognition/BarlinePages.h"

int main(int argc, char** argv) {
  const int seeds = argc > 1 ? std::atoi(argv[1]) : 10;
  pagegen::GlyphSource glyphs;
  const char* const lines[] = {"4", "6", "1", "mixed"};
  std::string out = "{";
  for (const char* l : lines)
    for (int masked = 1; masked >= 0; --masked) {
      if (!masked && std::string(l) != "1") continue;
      barlinepages::Figures all;
      int pages = 0;
      for (int dpi : {150, 300, 600})
        for (int s = 0; s < seeds; ++s) {
          pagegen::BarlinePageOptions o;
          o.lines = l;
          o.dpi = dpi;
          o.seed = uint64_t(100 + s);
          o.staves = 6 + s % 3;
          o.systems = 3;
          o.noise = s % 2 ? 0.002 : 0;  // every other page speckled
          pagegen::BarlinePage page;
          std::string error;
          if (!pagegen::MakeBarlinePage(glyphs, o, &page, &error)) {
            std::fprintf(stderr, "barline_sweep: %s\n", error.c_str());
            return 1;
          }
          all.Add(barlinepages::Measure(page, masked != 0));
          ++pages;
        }
      char buf[256];
      std::snprintf(buf, sizeof buf,
                    "%s\"%s%s\":{\"truth\":%d,\"found\":%d,\"matched\":%d,\"codes\":%d,\"recall\":%.4f,"
                    "\"precision\":%.4f,\"code_rate\":%.4f,\"finder_ms_a_page\":%.1f}",
                    out.size() > 1 ? "," : "", l, masked ? "" : " unmasked", all.truth, all.found, all.matched,
                    all.codeRight, all.Recall(), all.Precision(), all.Codes(),
                    1000 * all.finderSeconds / std::max(1, pages));
      out += buf;
    }
  std::printf("%s}\n", out.c_str());
  return 0;
}
