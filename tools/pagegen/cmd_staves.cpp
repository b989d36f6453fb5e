// pagegen staves: a page of staves as a 1-bit TIFF and its truth as JSON.
#include <cmath>
#include <cstdio>

#include "Command.h"
#include "pagegen/lib/StavePage.h"

namespace pagegen {
namespace {

// Generates a page of staves, optionally skewed, bowed, noisy or dotted, and writes down the truth
// about it. Staves collects flags and valued options into one StaveOptions, which
// CheckStaveOptions must accept before MakeStavePage sees it. The resulting StavePage supplies the
// image, the optional layers and, together with the options, the truth. The summary line follows
// the last write, so its presence means that each requested file was written.
const char kUsage[] =
    "staves --seed S --staves N [--systems K] --spacing PX --thickness PX [--lines 1-6|mixed] [--skew DEG] "
    "[--bow PX] [--dropout P] [--noise P] [--dotted] [--symbols] [--dpi D] [--layers DIR] --out PAGE.tif "
    "--truth TRUTH.json";

int Staves(const Args& args) {
  StaveOptions o;
  std::string out, truth, layers;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // The two flags are dealt with before TakeValue, because in "--dotted --skew 1" the word after
    // the flag is an option and not its value.
    if (a == "--dotted") {
      o.dotted = true;
      continue;
    }
    if (a == "--symbols") {
      o.symbols = true;
      continue;
    }
    bool ok = false;
    std::string v = TakeValue(args, &i, &ok);
    if (!ok) return Fail(a + " needs a value");
    double d = 0;
    bool number = ParseNumber(v, &d);
    // Stores the number only when it is whole, and answers whether it did: 12 goes into the field,
    // while 12.5 leaves it as it was. It captures number and d by reference, so it must be called
    // after the parse.
    auto whole = [&](int* field) {
      if (!number || d != std::floor(d)) return false;
      *field = int(d);
      return true;
    };
    bool good = true;
    if (a == "--seed") {
      good = number && d >= 0 && d == std::floor(d);
      o.seed = uint64_t(d);
    } else if (a == "--staves") {
      good = whole(&o.staves);
    } else if (a == "--systems") {
      good = whole(&o.systems);
    } else if (a == "--spacing") {
      good = number;
      o.spacing = d;
    } else if (a == "--thickness") {
      good = whole(&o.thickness);
    } else if (a == "--lines") {
      // Kept as text, since "mixed" is a value too; no number test applies in this branch.
      o.lines = v;
    } else if (a == "--skew") {
      good = number;
      o.skewDegrees = d;
    } else if (a == "--bow") {
      good = number;
      o.bow = d;
    } else if (a == "--dropout") {
      good = number;
      o.dropout = d;
    } else if (a == "--noise") {
      good = number;
      o.noise = d;
    } else if (a == "--dpi") {
      good = whole(&o.dpi);
    } else if (a == "--layers") {
      layers = v;
    } else if (a == "--out") {
      out = v;
    } else if (a == "--truth") {
      truth = v;
    } else {
      return Fail("unknown option " + a + "\nusage: pagegen " + kUsage);
    }
    // One exit for the whole chain: a branch only clears good, and the message names the option
    // and its value.
    if (!good) return Fail("bad value for " + a + ": " + v);
  }
  if (out.empty() || truth.empty()) return Fail(std::string("usage: pagegen ") + kUsage);
  // An empty answer means the options are accepted; otherwise the text is the reason printed by
  // Fail.
  std::string why = CheckStaveOptions(o);
  if (!why.empty()) return Fail(why);

  StavePage page = MakeStavePage(o);
  std::string error;
  if (!WriteTiff(page.page, o.dpi, out, &error)) return Fail(error);
  if (!layers.empty()) {
    if (!WriteTiff(page.lines, o.dpi, layers + "/lines.tif", &error)) return Fail(error);
    if (!WriteTiff(page.symbols, o.dpi, layers + "/symbols.tif", &error)) return Fail(error);
  }
  if (!WriteText(truth, TruthJson(page, o))) return Fail("cannot write " + truth);
  std::printf("{\"ok\":true,\"staves\":%d,\"width\":%d,\"height\":%d}\n", int(page.truth.size()), page.page.width,
              page.page.height);
  return 0;
}

PAGEGEN_COMMAND("staves", kUsage, Staves);

}  // namespace
}  // namespace pagegen
