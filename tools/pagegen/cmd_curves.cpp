// pagegen curves: a page of slurs, ties, hairpins and tuplet brackets on
// staves as a 1-bit TIFF, and its truth {"staves","slurs","hairpins",
// "tuplets"} as JSON.
#include <cmath>
#include <cstdio>

#include "Command.h"
#include "pagegen/lib/CurvesPage.h"

namespace pagegen {
namespace {

// Makes a page of curves and brackets whose stave size follows the resolution unless the caller
// sets it. Curves reads the options, fills in a spacing or thickness that was not given, and only
// then runs CheckStaveOptions, so derived values are checked like given ones. The same
// StaveOptions goes to MakeCurvesPage and CurvesTruthJson; changing it between the two calls could
// make picture and truth disagree.
const char kUsage[] =
    "curves --seed S [--staves N] [--dpi D] [--spacing PX] [--thickness PX] --out PAGE.tif --truth TRUTH.json";

int Curves(const Args& args) {
  StaveOptions o;
  // Set before the loop so that --staves can replace it.
  o.staves = 8;
  bool spacing = false, thickness = false;
  std::string out, truth;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    bool ok = false;
    const std::string v = TakeValue(args, &i, &ok);
    if (!ok) return Fail(a + " needs a value");
    double d = 0;
    const bool whole = ParseNumber(v, &d) && d == std::floor(d);
    bool good = true;
    if (a == "--seed") {
      good = whole && d >= 0;
      o.seed = uint64_t(d);
    } else if (a == "--staves") {
      good = whole;
      o.staves = int(d);
    } else if (a == "--dpi") {
      good = whole;
      o.dpi = int(d);
    } else if (a == "--spacing") {
      // whole is false for a fraction as well as for text, so the value is parsed again: 17.5 is
      // accepted here.
      good = ParseNumber(v, &d);
      o.spacing = d;
      spacing = true;
    } else if (a == "--thickness") {
      good = whole;
      o.thickness = int(d);
      thickness = true;
    } else if (a == "--out") {
      out = v;
    } else if (a == "--truth") {
      truth = v;
    } else {
      return Fail("unknown option " + a + "\nusage: pagegen " + kUsage);
    }
    if (!good) return Fail("bad value for " + a + ": " + v);
  }
  if (out.empty() || truth.empty()) return Fail(std::string("usage: pagegen ") + kUsage);
  // Spacing and line thickness follow the resolution unless given.
  if (!spacing) o.spacing = std::round(20.0 * o.dpi / 300);
  // At 600 dpi this gives 4; at 50 dpi 2.0 * 50 / 300 is 0.33, which rounds to 0 and is lifted to
  // 1. Both defaults wait for the end of the loop because --dpi may be the last option.
  if (!thickness) o.thickness = std::max(1, int(std::lround(2.0 * o.dpi / 300)));
  const std::string why = CheckStaveOptions(o);
  if (!why.empty()) return Fail(why);
  const CurvesPage page = MakeCurvesPage(o);
  std::string error;
  if (!WriteTiff(page.page.page, o.dpi, out, &error)) return Fail(error);
  if (!WriteText(truth, CurvesTruthJson(page, o))) return Fail("cannot write " + truth);
  std::printf("{\"ok\":true,\"staves\":%d,\"slurs\":%d,\"hairpins\":%d,\"tuplets\":%d,\"width\":%d,\"height\":%d}\n",
              int(page.page.truth.size()), int(page.slurs.size()), int(page.hairpins.size()), int(page.tuplets.size()),
              page.page.page.width, page.page.page.height);
  return 0;
}

PAGEGEN_COMMAND("curves", kUsage, Curves);

}  // namespace
}  // namespace pagegen
