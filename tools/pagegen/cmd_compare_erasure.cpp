// pagegen compare-erasure LAYERS ERASED: how well the stave lines of a page
// drawn with --layers were erased in ERASED (a 1-bit TIFF of the same size):
// the share of line pixels farther than one line thickness (at least 2 px)
// from every symbol pixel that are white, and the share of symbol pixels
// still black (of those the page can tell from the lines; of those off the
// lines; of all).
#include <algorithm>
#include <cstdio>

#include "Command.h"
#include "pagegen/lib/Erasure.h"

namespace pagegen {
namespace {

int CompareErasureCommand(const Args& args) {
  if (args.size() != 2) return Fail("usage: pagegen compare-erasure LAYERS ERASED.tif");
  Bitmap lines, symbols, erased;
  std::string error;
  if (!ReadTiff(args[0] + "/lines.tif", &lines, &error) || !ReadTiff(args[0] + "/symbols.tif", &symbols, &error) ||
      !ReadTiff(args[1], &erased, &error))
    return Fail(error);
  if (lines.width != erased.width || lines.height != erased.height || symbols.width != erased.width ||
      symbols.height != erased.height)
    return Fail("the layers and the erased page differ in size");
  int reach = std::max(2, CommonVerticalRun(lines));
  std::printf("%s\n", CompareErasure(lines, symbols, erased, reach).Json().c_str());
  return 0;
}

PAGEGEN_COMMAND("compare-erasure", "compare-erasure LAYERS ERASED.tif", CompareErasureCommand);

}  // namespace
}  // namespace pagegen
