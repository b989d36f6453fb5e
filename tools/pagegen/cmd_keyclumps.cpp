// pagegen keyclumps: a page of staves opening with a clef and a key
// signature, followed by clumps of two voices on lined-up stems, as a 1-bit
// TIFF, and its truth {"staves","keys","symbols","heads","stems"} as JSON.
#include <cmath>
#include <cstdio>
#include <fstream>

#include "Command.h"
#include "pagegen/lib/KeyClumpPage.h"

namespace pagegen {
namespace {

const char kUsage[] =
    "keyclumps --seed S [--dpi D] [--spacing PX] [--staves N] [--thickness PX] [--width PX] [--optical SIZE] [--chords P] "
    "--out PAGE.tif --truth TRUTH.json";

int KeyClumps(const Args& args) {
  KeyClumpPageOptions o;
  std::string out, truth;
  bool seeded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    bool ok = false;
    const std::string v = TakeValue(args, &i, &ok);
    if (!ok) return Fail(a + " needs a value");
    double d = 0;
    const bool whole = ParseNumber(v, &d) && d == std::floor(d) && d >= 0 && d < 1e9;
    if (a == "--out") {
      out = v;
    } else if (a == "--truth") {
      truth = v;
    } else if (a == "--spacing") {
      if (!ParseNumber(v, &d)) return Fail("bad value for --spacing: " + v);
      o.spacing = d;
    } else if (a == "--chords") {
      if (!ParseNumber(v, &d)) return Fail("bad value for --chords: " + v);
      o.chords = d;
    } else if (!whole) {
      return a.rfind("--", 0) == 0 && a.size() > 2 ? Fail("bad value for " + a + ": " + v)
                                                  : Fail(std::string("usage: pagegen ") + kUsage);
    } else if (a == "--seed") {
      o.seed = uint64_t(d);
      seeded = true;
    } else if (a == "--dpi") {
      o.dpi = int(d);
    } else if (a == "--staves") {
      o.staves = int(d);
    } else if (a == "--thickness") {
      o.thickness = int(d);
    } else if (a == "--width") {
      o.width = int(d);
    } else if (a == "--optical") {
      o.opticalSize = int(d);
    } else {
      return Fail("unknown option " + a + "\nusage: pagegen " + kUsage);
    }
  }
  if (out.empty() || truth.empty() || !seeded) return Fail(std::string("usage: pagegen ") + kUsage);
  GlyphSource glyphs;
  KeyClumpPage page;
  std::string error;
  if (!MakeKeyClumpPage(glyphs, o, &page, &error)) return Fail(error);
  if (!WriteTiff(page.page.page, o.dpi, out, &error)) return Fail(error);
  std::ofstream t(truth, std::ios::binary);
  t << KeyClumpTruthJson(page);
  t.close();
  if (!t) return Fail("cannot write " + truth);
  std::printf("{\"ok\":true,\"staves\":%d,\"keys\":%d,\"clumps\":%d,\"heads\":%d,\"width\":%d,\"height\":%d}\n",
              int(page.page.truth.size()), int(page.keys.size()), page.clumps, int(page.heads.size()),
              page.page.page.width, page.page.page.height);
  return 0;
}

PAGEGEN_COMMAND("keyclumps", kUsage, KeyClumps);

}  // namespace
}  // namespace pagegen
