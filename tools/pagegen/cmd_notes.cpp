// pagegen notes: a page of noteheads, ledger lines, stems and barlines on
// braced staves as a 1-bit TIFF, and its truth {"staves","heads","ledger",
// "barlines","stems"} as JSON.
#include <cmath>
#include <cstdio>
#include <fstream>

#include "Command.h"
#include "pagegen/lib/NotesPage.h"

namespace pagegen {
namespace {

const char kUsage[] =
    "notes --seed S [--dpi D] [--spacing PX] [--staves N] [--thickness PX] [--width PX] [--optical SIZE] "
    "--out PAGE.tif --truth TRUTH.json";

int Notes(const Args& args) {
  NotesPageOptions o;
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
  NotesPage page;
  std::string error;
  if (!MakeNotesPage(glyphs, o, &page, &error)) return Fail(error);
  if (!WriteTiff(page.page.page, o.dpi, out, &error)) return Fail(error);
  std::ofstream t(truth, std::ios::binary);
  t << NotesTruthJson(page);
  t.close();
  if (!t) return Fail("cannot write " + truth);
  std::printf("{\"ok\":true,\"staves\":%d,\"heads\":%d,\"ledger\":%d,\"barlines\":%d,\"stems\":%d,\"width\":%d,"
              "\"height\":%d}\n",
              int(page.page.truth.size()), int(page.heads.size()), int(page.ledger.size()), int(page.barlines.size()),
              int(page.stems.size()), page.page.page.width, page.page.page.height);
  return 0;
}

PAGEGEN_COMMAND("notes", kUsage, Notes);

}  // namespace
}  // namespace pagegen
