// pagegen keyclumps: a page of staves opening with a clef and a key
// signature, followed by clumps of two voices on lined-up stems, as a 1-bit
// TIFF, and its truth {"staves","keys","symbols","heads","stems"} as JSON.
#include <cstdio>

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
    if (a == "--chords") {
      double d = 0;
      if (!ParseNumber(v, &d)) return Fail("bad value for --chords: " + v);
      o.chords = d;
      continue;
    }
    const std::string why = TakeNotesPageOption(a, v, &o, &out, &truth, &seeded, kUsage);
    if (why == "?") return Fail("unknown option " + a + "\nusage: pagegen " + kUsage);
    if (!why.empty()) return Fail(why);
  }
  if (out.empty() || truth.empty() || !seeded) return Fail(std::string("usage: pagegen ") + kUsage);
  GlyphSource glyphs;
  KeyClumpPage page;
  std::string error;
  if (!MakeKeyClumpPage(glyphs, o, &page, &error)) return Fail(error);
  if (!WriteTiff(page.page.page, o.dpi, out, &error)) return Fail(error);
  if (!WriteText(truth, KeyClumpTruthJson(page))) return Fail("cannot write " + truth);
  std::printf("{\"ok\":true,\"staves\":%d,\"keys\":%d,\"clumps\":%d,\"heads\":%d,\"width\":%d,\"height\":%d}\n",
              int(page.page.truth.size()), int(page.keys.size()), page.clumps, int(page.heads.size()),
              page.page.page.width, page.page.page.height);
  return 0;
}

PAGEGEN_COMMAND("keyclumps", kUsage, KeyClumps);

}  // namespace
}  // namespace pagegen
