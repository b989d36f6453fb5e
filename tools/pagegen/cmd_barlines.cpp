// pagegen barlines: a page of barlines on tablature and percussion staves
// (four, six and one line) as a 1-bit TIFF, and its truth {"staves",
// "barlines"} with each barline's code, as JSON.
#include <cstdio>

#include "Command.h"
#include "pagegen/lib/BarlinePage.h"

namespace pagegen {
namespace {

// Turns the words after the subcommand into options, draws the page and saves it with its truth.
// Barlines reads each option with its value, insists on both paths and a seed, then calls
// MakeBarlinePage, WriteTiff and WriteText in that order. A reported failure ends the command
// through Fail, so the JSON line on standard output appears only once both files are written.
const char kUsage[] =
    "barlines --seed S [--dpi D] [--spacing PX] [--staves N] [--systems K] [--lines 1|4|6|mixed] [--noise P] "
    "--out PAGE.tif --truth TRUTH.json";

int Barlines(const Args& args) {
  BarlinePageOptions o;
  std::string out, truth;
  bool seeded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    bool ok = false;
    const std::string v = TakeValue(args, &i, &ok);
    if (!ok) return Fail(a + " needs a value");
    double d = 0;
    const bool number = ParseNumber(v, &d);
    // The three text options come before the number test, so a path or "mixed" passes although it
    // is no number. An unknown option reaches the last branch only when its value is numeric.
    if (a == "--out") out = v;
    else if (a == "--truth") truth = v;
    else if (a == "--lines") o.lines = v;
    else if (!number) return Fail("bad value for " + a + ": " + v);
    else if (a == "--seed") o.seed = uint64_t(d), seeded = true;
    else if (a == "--dpi") o.dpi = int(d);
    else if (a == "--spacing") o.spacing = d;
    else if (a == "--staves") o.staves = int(d);
    else if (a == "--systems") o.systems = int(d);
    else if (a == "--noise") o.noise = d;
    else return Fail("unknown option " + a + "\nusage: pagegen " + kUsage);
  }
  // seeded tells a given --seed 0 from no seed at all.
  if (out.empty() || truth.empty() || !seeded) return Fail(std::string("usage: pagegen ") + kUsage);
  GlyphSource glyphs;
  BarlinePage page;
  std::string error;
  if (!MakeBarlinePage(glyphs, o, &page, &error)) return Fail(error);
  if (!WriteTiff(page.page.page, o.dpi, out, &error)) return Fail(error);
  if (!WriteText(truth, BarlineTruthJson(page))) return Fail("cannot write " + truth);
  std::printf("{\"ok\":true,\"staves\":%d,\"barlines\":%d,\"width\":%d,\"height\":%d}\n", int(page.page.truth.size()),
              int(page.bars.size()), page.page.page.width, page.page.page.height);
  return 0;
}

PAGEGEN_COMMAND("barlines", kUsage, Barlines);

}  // namespace
}  // namespace pagegen
