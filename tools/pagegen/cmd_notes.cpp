// pagegen notes: a page of noteheads, ledger lines, stems and barlines on
// braced staves as a 1-bit TIFF, and its truth {"staves","heads","ledger",
// "barlines","stems"} as JSON.
#include <cstdio>

#include "Command.h"
#include "pagegen/lib/NotesPage.h"

namespace pagegen {
namespace {

// Draws a page of notes and records where everything on it lies. Notes leaves the reading of
// single options to TakeNotesPageOption, which fills the options, both paths and seeded through
// pointers. Once those three are present, MakeNotesPage draws, and the TIFF and the truth are
// written before the summary line is printed.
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
    // The answer is empty when the option was taken: --spacing 17.5 is, while --dpi 299.5 brings
    // back a message, as the other numbers must be whole.
    const std::string why = TakeNotesPageOption(a, v, &o, &out, &truth, &seeded, kUsage);
    // This test must come first, since "?" is not empty either and would be printed as the
    // message.
    if (why == "?") return Fail("unknown option " + a + "\nusage: pagegen " + kUsage);
    if (!why.empty()) return Fail(why);
  }
  if (out.empty() || truth.empty() || !seeded) return Fail(std::string("usage: pagegen ") + kUsage);
  GlyphSource glyphs;
  NotesPage page;
  std::string error;
  if (!MakeNotesPage(glyphs, o, &page, &error)) return Fail(error);
  if (!WriteTiff(page.page.page, o.dpi, out, &error)) return Fail(error);
  if (!WriteText(truth, NotesTruthJson(page))) return Fail("cannot write " + truth);
  std::printf("{\"ok\":true,\"staves\":%d,\"heads\":%d,\"ledger\":%d,\"barlines\":%d,\"stems\":%d,\"width\":%d,"
              "\"height\":%d}\n",
              int(page.page.truth.size()), int(page.heads.size()), int(page.ledger.size()), int(page.barlines.size()),
              int(page.stems.size()), page.page.page.width, page.page.page.height);
  return 0;
}

PAGEGEN_COMMAND("notes", kUsage, Notes);

}  // namespace
}  // namespace pagegen
