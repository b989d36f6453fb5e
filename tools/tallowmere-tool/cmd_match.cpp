// match IMAGE X Y W H --grid 8x16|8x8 [--templates XXXDATA] [--from RECORD]
//
// Samples the W x H window at (X, Y) of a 1-bit page image as the symbol
// finders do and compares it with every template group of the 8 x 16
// section (from record 8; accept 96, reject 70) or the 8 x 8 section (from
// record 0; accept 92). --from starts at another group (48: the groups the
// accidental finder reads). Prints the best group:
//   {"ok":true,"record":R,"code":C,"part":P,"score":S}   (record -1: none)
#include <string>
#include <vector>

#include "ToolBox.h"
#include "ToolCommand.h"
#include "ToolPage.h"
#include "host/ResourceFolder.h"
#include "recognition/ShapeSampling.h"
#include "recognition/ShapeSimilarity.h"
#include "recognition/SymbolTemplates.h"

namespace tool {
namespace {

// A data file in the resource folder ("" names none there).
std::string DefaultFile(const char* leaf) {
  const std::string folder = host::ResourceFolder(leaf);
  return folder.empty() ? std::string() : folder + "/" + leaf;
}

const char kUsage[] = "match IMAGE X Y W H --grid 8x16|8x8 [--templates XXXDATA] [--from RECORD]";
const char kHelp[] = "Samples a window of a page and finds its best symbol template group.";

int Match(const Args& args) {
  std::vector<std::string> words;
  std::string grid, templates = DefaultFile("XxXData");
  int from = -1;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--grid" && i + 1 < args.size())
      grid = args[++i];
    else if (args[i] == "--from" && i + 1 < args.size()) {
      if (!ParseNumber(args[++i], &from) || from < 0 || from % 8 != 0)
        return ToolUsage("--from takes a record number that starts a group (a multiple of 8)");
    }
    else if (args[i] == "--templates" && i + 1 < args.size())
      templates = args[++i];
    else
      words.push_back(args[i]);
  }
  int x, y, w, h;
  if (words.size() != 5 || (grid != "8x16" && grid != "8x8") || !ParseNumber(words[1], &x) ||
      !ParseNumber(words[2], &y) || !ParseNumber(words[3], &w) || !ParseNumber(words[4], &h))
    return ToolUsage("give the image, the window and --grid 8x16 or 8x8");
  if (templates.empty())
    return ToolFail("no template file XxXData in the resource folder; name one with --templates");
  OneBitPage page;
  std::string error;
  if (!LoadOneBitPage(words[0], &page, &error)) return ToolFail(error);
  if (!BuildSamplingTables()) return ToolFail("no memory for the sampling tables");
  quit = false;
  if (!loadDataFile(templates)) return ToolFail("the template file cannot be used: " + templates);
  const bool big = grid == "8x16";
  const int rows = big ? 16 : 8;
  uint8_t cells[2 + 64] = {};
  const int cwidth = (page.width + 31) / 32 - 1;
  if (!convertSymbol(page.bits(), x, y, w, h, cwidth, page.height, 8, rows, 8, big ? 4 : 8, 2, big ? 1 : 2, cells))
    return ToolFail("the window must lie inside the page and be 1 to 255 pixels each way");
  const uint8_t* area = big ? S8x16Area : S8x8Area;
  const int count = big ? numS8x16 : numS8x8;
  const int size = big ? 72 : 40;
  int best = 0, bestRecord = -1;
  for (int r = from >= 0 ? from : big ? 8 : 0; r + 8 <= count; r += 8) {
    const uint8_t* t = area + size_t(r) * size_t(size);
    const int s = big ? ShapeSimilarityMultipleBS(cells, t, 96, 70) : ShapeSimilarityMultipleFS(cells, t, 92, 0);
    if (s > best) {
      best = s;
      bestRecord = r;
    }
  }
  const uint8_t* rec = bestRecord >= 0 ? area + size_t(bestRecord) * size_t(size) : nullptr;
  Json()
      .Bool("ok", true)
      .Int("record", bestRecord)
      .Int("code", rec ? rec[0] : 0)
      .Int("part", rec ? (rec[1] >> 4) & 3 : 0)
      .Int("score", best)
      .Print();
  FreeOMRSymbols();
  return 0;
}

TM_TOOL_COMMAND_HELP("match", kUsage, kHelp, Match);

}  // namespace
}  // namespace tool
