// pagegen compare-staves TRUTH FOUND: how the staves that tallowmere-tool
// found (its JSON line in FOUND) compare with the page's truth.
#include <cstdio>

#include "Command.h"
#include "pagegen/lib/StavePage.h"

namespace pagegen {
namespace {

int CompareStavesCommand(const Args& args) {
  if (args.size() != 2) return Fail("usage: pagegen compare-staves TRUTH.json FOUND.json");
  std::vector<TruthStave> truth;
  std::vector<FoundStave> found;
  std::string error;
  if (!ReadTruth(args[0], &truth, &error) || !ReadFound(args[1], &found, &error)) return Fail(error);
  std::printf("%s\n", CompareStaves(truth, found).Json().c_str());
  return 0;
}

PAGEGEN_COMMAND("compare-staves", "compare-staves TRUTH.json FOUND.json", CompareStavesCommand);

}  // namespace
}  // namespace pagegen
