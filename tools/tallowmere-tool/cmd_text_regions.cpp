// text-regions IMAGE [--raw]: finds the staves of a page image as a read
// does, maps them to the staves of a fresh score, erases their lines as the
// read does and searches the page's text regions for character shapes:
//   {"ok","staves" (found),"score_staves" (each page stave's score stave),
//    "N" (the score's staves, slot 0 included),"limits":[left,top,right,bottom],
//    "regions":[[left,top,right,bottom], ...] (columns left to right - 1,
//    rows top to bottom, in the order searched),"shapes":[[left,top,right,bottom], ...] (right
//    and bottom excluded),"otable" (the tracer's table was loaded: without
//    it nothing is traced)}
// --raw skips pre-processing, so that a generated page keeps its truth.
#include <string>
#include <vector>

#include "FoundStaves.h"
#include "ToolCommand.h"
#include "document/PageData.h"
#include "host/ResourceFolder.h"
#include "recognition/OutlineTracer.h"
#include "document/ManuscriptStore.h"
#include "document/PageRecord.h"
#include "pagetext/ScoreStaves.h"
#include "pagetext/TextOutlines.h"
#include "pagetext/TextTypes.h"
#include "platform/Sprite.h"
#include "reading/StaveLineRemoval.h"

namespace tool {
namespace {

const char kUsage[] = "text-regions IMAGE [--raw]";

std::vector<std::vector<int>> g_regions;

bool RecordRegion(const char* image, int n, int left, int top, int right, int bottom) {
  g_regions.push_back({left, top, right, bottom});
  return findcharsb(image, n, left, top, right, bottom);
}

std::string Boxes(const std::vector<std::vector<int>>& boxes) {
  std::string out = "[";
  for (size_t i = 0; i < boxes.size(); ++i) {
    out += i ? ",[" : "[";
    for (size_t k = 0; k < boxes[i].size(); ++k) out += (k ? "," : "") + std::to_string(boxes[i][k]);
    out += "]";
  }
  return out + "]";
}

int TextRegionsCommand(const Args& args) {
  std::string image;
  bool raw = false;
  if (const int usage = ImageArguments(args, &image, &raw)) return usage;
  // The tracer's step table, as the program loads it at start-up.
  const std::string folder = host::ResourceFolder("otable");
  const bool table = !folder.empty() && LoadOutlineTable(folder + "/otable");
  FoundPage found;
  std::string error;
  if (!FindPageStaves(image, raw, &found, &error)) return ToolFail(error);
  auto* area = reinterpret_cast<sprite_areainfo*>(found.page.block.data());
  const sprite_header* h = Sprite_Header(area);
  const size_t bytes = size_t(h->width + 1) * 4 * size_t(h->height + 1);
  // The read searches its copy of the page without the stave lines.
  std::vector<char> lineFree(reinterpret_cast<const char*>(Sprite_Image(area)),
                             reinterpret_cast<const char*>(Sprite_Image(area)) + bytes);
  for (int s = 0; s < found.count; ++s) {
    unsigned rows = 0;
    RemoveStaveLines(reinterpret_cast<const char*>(Sprite_Image(area)), lineFree.data(), unsigned(h->width), nullptr,
                     found.staves, found.count, unsigned(s), &rows);
  }
  int n = found.count;
  // A fresh score: no pages, no staves yet.
  NumPages = 0;
  readScan.nScoreStaves = 0;
  processInstruments(nullptr, nullptr, nullptr, nullptr, found.staves, &n);
  const sprite_info saved = readScanImage.imageInfo;
  readScanImage.imageInfo.width = found.page.width;
  readScanImage.imageInfo.height = found.page.height;
  const bool readText = ReadText;
  ReadText = true;
  g_regions.clear();
  const TextRegionSearch search = g_TextRegionSearch;
  g_TextRegionSearch = RecordRegion;
  const bool ok = FindTextOutlines(lineFree.data(), h->width, h->height, found.staves, &n);
  g_TextRegionSearch = search;
  ReadText = readText;
  readScanImage.imageInfo = saved;

  std::vector<int> limits;
  if (g_regions.size() >= 2 && n > 0) {
    const std::vector<int>& above = g_regions.front();
    const std::vector<int>& below = g_regions[size_t(n)];
    limits = {above[0], above[1], above[2], below[3]};
  }
  std::string scoreStaves = "[";
  for (int s = 0; s < n; ++s) scoreStaves += (s ? "," : "") + std::to_string(found.staves[s].ingroup);
  std::vector<std::vector<int>> shapes;
  for (int i = 0; i < numShapes; ++i) {
    const uint32_t a = shapeCoord[2 * i], b = shapeCoord[2 * i + 1];
    shapes.push_back({int(a & 0xFFFF), int(b & 0xFFFF), int(a >> 16) + 1, int(b >> 16) + 1});
  }
  FreeShapeTable();
  ReleasePage(&found);
  Json()
      .Bool("ok", ok)
      .Int("staves", n)
      .Raw("score_staves", scoreStaves + "]")
      .Int("N", readScan.nScoreStaves)
      .Raw("limits", Boxes({limits}).substr(1, Boxes({limits}).size() - 2))
      .Raw("regions", Boxes(g_regions))
      .Raw("shapes", Boxes(shapes))
      .Bool("otable", table)
      .Print();
  return 0;
}

TM_TOOL_COMMAND("text-regions", kUsage, TextRegionsCommand);

}  // namespace
}  // namespace tool
