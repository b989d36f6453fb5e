// pagegen texts: a page of music with its texts (title, composer, names,
// lyrics, words, page number) as a 1-bit TIFF, the text layer alone, and the
// truth: the staves, the texts placed and the text layer's components.
#include <cmath>
#include <cstdio>

#include "Command.h"
#include "pagegen/lib/TextPage.h"

namespace pagegen {
namespace {

const char kUsage[] =
    "texts --seed S [--dpi D] [--staves N] [--systems K] --out PAGE.tif --truth TRUTH.json [--text-layer TEXT.tif]";

// Reads name and value pairs, makes the page in memory, then writes the files. Each failure
// returns through Fail with a message, and 0 comes back only once the writes have succeeded.
int Texts(const Args& args) {
  TextPageOptions o;
  std::string out, truth, layer;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    bool ok = false;
    const std::string v = TakeValue(args, &i, &ok);
    if (!ok) return Fail(a + " needs a value");
    double d = 0;
    // The parse is tested first, so d is compared only when v is a number. The bound of 1e9 keeps
    // the later casts to int in range: 300 passes, 2.5 and -1 do not. A path usually fails this
    // test, so the path options are matched before its result counts.
    const bool whole = ParseNumber(v, &d) && d == std::floor(d) && d >= 0 && d < 1e9;
    if (a == "--out") {
      out = v;
    } else if (a == "--truth") {
      truth = v;
    } else if (a == "--text-layer") {
      layer = v;
    } else if (!whole) {
      return Fail("bad value for " + a + ": " + v);
    } else if (a == "--seed") {
      o.seed = uint64_t(d);
    } else if (a == "--dpi") {
      o.dpi = int(d);
    } else if (a == "--staves") {
      o.staves = int(d);
    } else if (a == "--systems") {
      o.systems = int(d);
    } else {
      return Fail("unknown option " + a + "\nusage: pagegen " + kUsage);
    }
  }
  if (out.empty() || truth.empty()) return Fail(std::string("usage: pagegen ") + kUsage);
  // Only the dpi is limited here; staves and systems go to MakeTextPage as given, and it can
  // refuse them through error.
  if (o.dpi < 72 || o.dpi > 1200) return Fail("the dpi must lie between 72 and 1200");
  TextPage page;
  std::string error;
  if (!MakeTextPage(o, &page, &error)) return Fail(error);
  if (!WriteTiff(page.staves.page, o.dpi, out, &error)) return Fail(error);
  // An empty layer path skips this file. The page is already on disk by now, so a failure here
  // leaves it there.
  if (!layer.empty() && !WriteTiff(page.text, o.dpi, layer, &error)) return Fail(error);
  if (!WriteText(truth, TextPageTruthJson(page))) return Fail("cannot write " + truth);
  std::printf("{\"ok\":true,\"staves\":%d,\"texts\":%d,\"components\":%d,\"width\":%d,\"height\":%d}\n",
              int(page.staves.truth.size()), int(page.texts.size()), int(page.components.size()),
              page.staves.page.width, page.staves.page.height);
  return 0;
}

PAGEGEN_COMMAND("texts", kUsage, Texts);

}  // namespace
}  // namespace pagegen
