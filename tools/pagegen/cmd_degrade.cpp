// pagegen degrade LAYERS OUT_LAYERS OUT.tif [--thicken PX] [--shear K] [--dotted]:
// makes a handwriting-like page of a page drawn with its layers (pagegen
// --layers, or an engraved corpus page's SCORE-layers): the stave lines
// (lines.tif) cut into dots when asked, then both layers thickened and
// sheared as pagegen handwritten degrades its pages. Writes the page and
// its new layers (OUT_LAYERS/lines.tif, symbols.tif) for compare-erasure.
#include <cmath>
#include <cstdio>

#include "Command.h"
#include "pagegen/lib/HandwrittenPage.h"

namespace pagegen {
namespace {

const char kUsage[] = "degrade LAYERS OUT_LAYERS OUT.tif [--thicken PX] [--shear K] [--dotted] [--dpi D]";

int Degrade(const Args& args) {
  std::vector<std::string> files;
  int thicken = 1, dpi = 300;
  double shear = 0.1;
  bool dotted = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--dotted") {
      dotted = true;
      continue;
    }
    if (a.rfind("--", 0) != 0) {
      files.push_back(a);
      continue;
    }
    bool ok = false;
    const std::string v = TakeValue(args, &i, &ok);
    double d = 0;
    if (!ok || !ParseNumber(v, &d)) return Fail("bad value for " + a);
    if (a == "--thicken" && d == std::floor(d) && d >= 0 && d <= 4) thicken = int(d);
    else if (a == "--shear" && std::fabs(d) <= 0.5) shear = d;
    else if (a == "--dpi" && d == std::floor(d) && d >= 50 && d <= 1200) dpi = int(d);
    else return Fail("bad option " + a + " " + v + "\nusage: pagegen " + kUsage);
  }
  if (files.size() != 3) return Fail(std::string("usage: pagegen ") + kUsage);
  Bitmap lines, symbols;
  std::string error;
  if (!ReadTiff(files[0] + "/lines.tif", &lines, &error) || !ReadTiff(files[0] + "/symbols.tif", &symbols, &error))
    return Fail(error);
  if (lines.width != symbols.width || lines.height != symbols.height) return Fail("the layers differ in size");
  if (dotted)
    for (int r = 0; r < lines.height; ++r)
      for (int c = 0; c < lines.width; ++c)
        if (c % 6 >= 3) lines.set(r, c, 0);
  const Bitmap l = DegradeLayer(lines, thicken, shear), s = DegradeLayer(symbols, thicken, shear);
  Bitmap page = l;
  page.unite(s);
  if (!WriteTiff(l, dpi, files[1] + "/lines.tif", &error) || !WriteTiff(s, dpi, files[1] + "/symbols.tif", &error) ||
      !WriteTiff(page, dpi, files[2], &error))
    return Fail(error);
  std::printf("{\"ok\":true,\"width\":%d,\"height\":%d}\n", page.width, page.height);
  return 0;
}

PAGEGEN_COMMAND("degrade", kUsage, Degrade);

}  // namespace
}  // namespace pagegen
