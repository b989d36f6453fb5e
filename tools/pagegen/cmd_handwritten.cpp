// pagegen handwritten: a handwriting-like page of staves (pen strokes at
// every angle, thickened, sheared, optionally dotted lines) as a 1-bit TIFF,
// its truth staves as JSON and, with --layers, the lines and the strokes
// alone (lines.tif, symbols.tif) for compare-erasure.
#include <cmath>
#include <cstdio>

#include "Command.h"
#include "pagegen/lib/HandwrittenPage.h"

namespace pagegen {
namespace {

// Produces a page that imitates handwriting, with its truth and, on request, the two layers it is
// made of. Handwritten gathers the options, requires both paths and a seed, and lets
// CheckHandwrittenOptions refuse the set before MakeHandwrittenPage draws. The page, lines and
// symbols come from one StavePage and are saved at the same dpi, so the layers belong to exactly
// the page written.
const char kUsage[] =
    "handwritten --seed S [--staves N] [--spacing PX] [--thickness PX] [--pen PX] [--strokes N] [--thicken PX] "
    "[--shear K] [--dotted] [--dpi D] [--layers DIR] --out PAGE.tif --truth TRUTH.json";

int Handwritten(const Args& args) {
  HandwrittenOptions o;
  std::string out, truth, layers;
  bool seeded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // A flag has no value, so it is handled before TakeValue, which would otherwise take the next
    // option as its value.
    if (a == "--dotted") {
      o.dotted = true;
      continue;
    }
    bool ok = false;
    const std::string v = TakeValue(args, &i, &ok);
    if (!ok) return Fail(a + " needs a value");
    double d = 0;
    const bool number = ParseNumber(v, &d);
    // The limit of 1e9 keeps accepted whole numbers within the range of a 32-bit int.
    const bool whole = number && d == std::floor(d) && std::fabs(d) < 1e9;
    bool good = true;
    // The comma operator runs left to right, so good is settled before the cast reads it. A
    // negative double has no defined conversion to uint64_t; for --seed -1 the cast gets 0, and
    // the check after the chain then fails.
    if (a == "--seed") good = whole && d >= 0, o.seed = uint64_t(good ? d : 0), seeded = true;
    else if (a == "--staves") good = whole, o.staves = int(d);
    else if (a == "--spacing") good = number, o.spacing = d;
    else if (a == "--thickness") good = whole, o.thickness = int(d);
    else if (a == "--pen") good = whole, o.pen = int(d);
    else if (a == "--strokes") good = whole, o.strokes = int(d);
    else if (a == "--thicken") good = whole, o.thicken = int(d);
    else if (a == "--shear") good = number, o.shear = d;
    else if (a == "--dpi") good = whole, o.dpi = int(d);
    else if (a == "--layers") layers = v;
    else if (a == "--out") out = v;
    else if (a == "--truth") truth = v;
    else return Fail("unknown option " + a + "\nusage: pagegen " + kUsage);
    if (!good) return Fail("bad value for " + a + ": " + v);
  }
  if (out.empty() || truth.empty() || !seeded) return Fail(std::string("usage: pagegen ") + kUsage);
  const std::string why = CheckHandwrittenOptions(o);
  if (!why.empty()) return Fail(why);
  const StavePage page = MakeHandwrittenPage(o);
  std::string error;
  if (!WriteTiff(page.page, o.dpi, out, &error)) return Fail(error);
  // Without --layers the string stays empty and both layer files are skipped.
  if (!layers.empty()) {
    if (!WriteTiff(page.lines, o.dpi, layers + "/lines.tif", &error)) return Fail(error);
    if (!WriteTiff(page.symbols, o.dpi, layers + "/symbols.tif", &error)) return Fail(error);
  }
  // The text from TruthStavesJson leaves the outer object open, so the closing brace is added
  // here.
  if (!WriteText(truth, TruthStavesJson(page) + "}\n")) return Fail("cannot write " + truth);
  std::printf("{\"ok\":true,\"staves\":%d,\"width\":%d,\"height\":%d}\n", int(page.truth.size()), page.page.width,
              page.page.height);
  return 0;
}

PAGEGEN_COMMAND("handwritten", kUsage, Handwritten);

}  // namespace
}  // namespace pagegen
