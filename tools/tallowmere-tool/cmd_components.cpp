// components IMAGE [--erase-lines] [--limits W,H,RUNS] [--fold-tiny]
//            [--split-sharps] [--boxes FILE]
//
// Cuts a 1-bit page into its 8-connected shapes as the symbol search does:
// shapes up to W x H pixels (1,000 x 900) with fewer than RUNS row runs
// (1,600, at most 2,000) are kept, larger ones dropped. --erase-lines first
// finds the staves and erases their lines; --fold-tiny folds shapes too
// small for a symbol into the shape around them; --split-sharps splits
// touching key-signature sharps (both need the staves, which are found
// for them). Prints
//   {"ok","shapes","too_big","folded","split","extent":[left,top,right,bottom],
//    "staves" (when looked for),"result" (the set-up's or finder's tag, or 0)}
// and with --boxes writes "left top right bottom" of every shape, one a line.
#include <cstdlib>
#include <fstream>
#include <string>

#include "Code/Varden/Concmpts.h"
#include "Code/Varden/Findstav.h"
#include "Code/Varden/Fssrecog.h"
#include "Code/Varden/Onebpp.h"
#include "ToolCommand.h"
#include "ToolPage.h"

namespace tool {
namespace {

const char kUsage[] =
    "components IMAGE [--erase-lines] [--limits W,H,RUNS] [--fold-tiny] [--split-sharps] [--boxes FILE]";

bool ParseLimits(const std::string& text, int out[3]) {
  size_t at = 0;
  for (int i = 0; i < 3; ++i) {
    size_t end = text.find(',', at);
    if ((i < 2) != (end != std::string::npos)) return false;
    std::string part = text.substr(at, i < 2 ? end - at : std::string::npos);
    char* stop = nullptr;
    long v = std::strtol(part.c_str(), &stop, 10);
    if (part.empty() || *stop != '\0' || v < 1 || v > 100000) return false;
    out[i] = int(v);
    at = end + 1;
  }
  return true;
}

int Components(const Args& args) {
  std::string image, boxes;
  bool eraseLines = false, foldTiny = false, splitSharps = false;
  int limits[3] = {1000, 900, 1600};
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--erase-lines") {
      eraseLines = true;
    } else if (a == "--fold-tiny") {
      foldTiny = true;
    } else if (a == "--split-sharps") {
      splitSharps = true;
    } else if (a == "--limits" && i + 1 < args.size()) {
      if (!ParseLimits(args[++i], limits)) return ToolFail("--limits takes W,H,RUNS, three whole numbers from 1");
      if (limits[2] > 2000) return ToolFail("--limits: at most 2000 runs");
    } else if (a == "--boxes" && i + 1 < args.size()) {
      boxes = args[++i];
    } else if (image.empty() && a.rfind("--", 0) != 0) {
      image = a;
    } else {
      return ToolFail(std::string("usage: ") + kUsage);
    }
  }
  if (image.empty()) return ToolFail(std::string("usage: ") + kUsage);
  OneBitPage page;
  std::string error;
  if (!LoadOneBitPage(image, &page, &error)) return ToolFail(error);

  const bool needStaves = eraseLines || foldTiny || splitSharps;
  const char* result = nullptr;
  int staves = 0, shapes = 0, toobig = 0, folded = 0, split = 0;
  geometry_box extent = {0, 0, 0, 0};
  std::string boxText;
  TidyEnginePage();
  std::string unwound = RunEngineStep([&] {
    result = onebpp_tallowmerebmpsetup(page.bits(), page.width, page.height, 0);
    if (result != nullptr) return;  // no vertical run: nothing black to cut
    if (needStaves) {
      result = FindFiveAndSixLineStaves();
      staves = findstav_nofstaves();
      if (eraseLines && staves > 0) findstav_erasestaves();
    }
    concmpts_init();
    concmpts_findall(limits[0], limits[1], limits[2]);
    toobig = concmpts_noftoobig();
    if (foldTiny) folded = concmpts_mergetinyinside(shapeistoosmallforfss);
    if (splitSharps) split = concmpts_separatesharpksigs();
    shapes = concmpts_nofshapes();
    extent = concmpts_getextent();
    for (int i = 0; i < shapes && !boxes.empty(); ++i) {
      geometry_box b = concmpts_getbbox(i);
      boxText += std::to_string(b.left) + " " + std::to_string(b.top) + " " + std::to_string(b.right) + " " +
                 std::to_string(b.bottom) + "\n";
    }
  });
  TidyEnginePage();
  if (!unwound.empty()) return ToolFail("the engine stopped: " + unwound);
  if (!boxes.empty()) {
    std::ofstream out(boxes, std::ios::binary | std::ios::trunc);
    out << boxText;
    out.close();
    if (!out) return ToolFail("cannot write " + boxes);
  }
  Json j;
  j.Bool("ok", true)
      .Int("shapes", shapes)
      .Int("too_big", toobig)
      .Int("folded", folded)
      .Int("split", split)
      .Raw("extent", "[" + std::to_string(extent.left) + "," + std::to_string(extent.top) + "," +
                         std::to_string(extent.right) + "," + std::to_string(extent.bottom) + "]");
  if (needStaves) j.Int("staves", staves);
  if (result == nullptr)
    j.Int("result", 0);
  else
    j.Str("result", result);
  j.Print();
  return 0;
}

TM_TOOL_COMMAND("components", kUsage, Components);

}  // namespace
}  // namespace tool
