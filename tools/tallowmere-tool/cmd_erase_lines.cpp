// erase-lines IMAGE OUT.tif: finds the staves of a 1-bit page, erases their
// lines (keeping the symbols that cross or touch them) and writes the page.
// Prints {"ok","staves","scored","erased","black_before","black_after",
// "result"}: scored line pixels, those made white, the page's black pixels
// before and after, and 0 or the tag that left the page without staves
// (then nothing is erased).
#include <string>

#include "Code/Varden/Findstav.h"
#include "Code/Varden/Onebpp.h"
#include "ToolCommand.h"
#include "ToolPage.h"

namespace tool {
namespace {

const char kUsage[] = "erase-lines IMAGE OUT.tif";

int EraseLines(const Args& args) {
  if (args.size() != 2 || args[0].rfind("--", 0) == 0 || args[1].rfind("--", 0) == 0)
    return ToolFail(std::string("usage: ") + kUsage);
  OneBitPage page;
  std::string error;
  if (!LoadOneBitPage(args[0], &page, &error)) return ToolFail(error);

  const char* result = nullptr;
  int staves = 0, scored = 0, erased = 0;
  long long before = 0, after = 0;
  bool saved = false;
  TidyEnginePage();
  std::string unwound = RunEngineStep([&] {
    result = onebpp_tallowmerebmpsetup(page.bits(), page.width, page.height, 0);
    if (result == nullptr) {
      before = onebpp_blackinrect(0, 0, page.height, page.width);
      result = FindFiveAndSixLineStaves();
      staves = findstav_nofstaves();
      if (staves > 0) findstav_erasestaves();
      findstav_erasurecounts(&scored, &erased);
      after = onebpp_blackinrect(0, 0, page.height, page.width);
    }
    // A page the engine refused (no vertical run) is written as it came.
    saved = SaveEnginePageAsTiff(&page, args[1], &error);
  });
  TidyEnginePage();
  if (!unwound.empty()) return ToolFail("the engine stopped: " + unwound);
  if (!saved) return ToolFail(error);
  Json j;
  j.Bool("ok", true)
      .Int("staves", staves)
      .Int("scored", scored)
      .Int("erased", erased)
      .Int("black_before", before)
      .Int("black_after", after);
  if (result == nullptr)
    j.Int("result", 0);
  else
    j.Str("result", result);
  j.Print();
  return 0;
}

TM_TOOL_COMMAND("erase-lines", kUsage, EraseLines);

}  // namespace
}  // namespace tool
