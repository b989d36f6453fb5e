// pagegen beams: a page of beamed note groups as a 1-bit TIFF and its truth
// {"staves","beams","stems","heads"} as JSON.
#include <cmath>

#include "Command.h"
#include "pagegen/lib/BeamsPage.h"

namespace pagegen {
namespace {

// Draws a page of beamed notes from command-line options and stores the picture and its truth.
// Beams fills a BeamsOptions option by option, has CheckBeamsOptions judge the whole set, and
// hands it to MakeBeamsPage. The image is written first, so when the truth cannot be written the
// TIFF has already been. Beams prints nothing of its own on success; the exit status 0 tells it.
const char kUsage[] = "beams --seed S [--dpi D] [--staves N] [--noise P] [--skew DEG] [--width PX] [--height PX] --out PAGE.tif --truth TRUTH.json";

int Beams(const Args& args) {
  BeamsOptions o;
  std::string out, truth;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    bool ok = false;
    std::string v = TakeValue(args, &i, &ok);
    if (!ok) return Fail(a + " needs a value");
    double d = 0;
    bool number = ParseNumber(v, &d);
    // 300 counts as whole; 299.5 does not, since its floor is 299.
    bool whole = number && d == std::floor(d);
    bool good = true;
    if (a == "--seed") {
      good = whole && d >= 0;
      o.seed = uint64_t(d);
    } else if (a == "--dpi") {
      good = whole;
      o.dpi = int(d);
    } else if (a == "--staves") {
      good = whole;
      o.staves = int(d);
    } else if (a == "--noise") {
      good = number;
      o.noise = d;
    } else if (a == "--skew") {
      good = number;
      o.skewDegrees = d;
    } else if (a == "--width" || a == "--height") {
      // The conditional below yields the field itself, so --height 900 writes o.height and leaves
      // o.width alone.
      good = whole && d >= 0;
      (a == "--width" ? o.width : o.height) = int(d);
    } else if (a == "--out") {
      out = v;
    } else if (a == "--truth") {
      truth = v;
    } else {
      return Fail("unknown option " + a + "\nusage: " + kUsage);
    }
    // Branches store the value before it is judged; this return keeps a refused one from reaching
    // CheckBeamsOptions.
    if (!good) return Fail("bad value for " + a + ": " + v);
  }
  if (out.empty() || truth.empty()) return Fail(std::string("usage: ") + kUsage);
  std::string bad = CheckBeamsOptions(o);
  if (!bad.empty()) return Fail(bad);
  BeamsPage p = MakeBeamsPage(o);
  std::string error;
  if (!WriteTiff(p.staves.page, o.dpi, out, &error)) return Fail(error);
  if (!WriteText(truth, BeamsTruthJson(p))) return Fail("cannot write " + truth);
  return 0;
}

PAGEGEN_COMMAND("beams", kUsage, Beams);

}  // namespace
}  // namespace pagegen
