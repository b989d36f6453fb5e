// snap-stave IMAGE XST,XEN,Y1,Y2[,XMID,YMID,YEND] [--count-lines]: places a
// five-line stave roughly on a page image as the stave editor does when the
// user drops or drags one, locks it onto the ink and prints
//   {"ok","snapped" (false: the stave was left as given: no dpi, or narrower
//    than the curve's step),"xst","xen","y1","y2","xmid","ymid","yend",
//    "nlines","thick","slope","kind","quality":{"top","bottom"} (line scores
//    of the top and bottom line, per cent)}
// Without the middle point the top line is level. The page is not
// pre-processed: it must be 1-bit already.
#include <cstdlib>
#include <string>
#include <vector>

#include "ToolCommand.h"
#include "ToolPage.h"
#include "document/PageRecord.h"
#include "document/ScanIndex.h"
#include "platform/Sprite.h"
#include "reading/StaveGeometry.h"
#include "reading/StaveSnapping.h"

namespace tool {
namespace {

const char kUsage[] = "snap-stave IMAGE XST,XEN,Y1,Y2[,XMID,YMID,YEND] [--count-lines]";

bool ParseFields(const std::string& text, std::vector<int>* out) {
  size_t at = 0;
  while (at <= text.size()) {
    const size_t comma = text.find(',', at);
    const std::string part = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    char* end = nullptr;
    const long v = std::strtol(part.c_str(), &end, 10);
    if (part.empty() || *end != '\0' || v < -32768 || v > 32767) return false;
    out->push_back(int(v));
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  return out->size() == 4 || out->size() == 7;
}

int SnapStaveCommand(const Args& args) {
  std::vector<std::string> words;
  bool countLines = false;
  for (const std::string& a : args) {
    if (a == "--count-lines") countLines = true;
    else words.push_back(a);
  }
  if (words.size() != 2) return ToolUsage("an image and the stave's fields are needed");
  std::vector<int> f;
  if (!ParseFields(words[1], &f)) return ToolUsage("the stave is XST,XEN,Y1,Y2 or XST,XEN,Y1,Y2,XMID,YMID,YEND");
  OneBitPage page;
  std::string error;
  if (!LoadPage(words[0], false, "not a 1-bit page image: ", &page, &error)) return ToolFail(error);
  auto* area = reinterpret_cast<sprite_areainfo*>(page.block.data());
  const sprite_header* h = Sprite_Header(area);

  // The page as the scanned-image window shows it, with one stave.
  openScan.dpi = page.dpi;
  openScan.nStaves = 1;
  for (auto& flag : openScan.hasLineTable) flag = 0;
  for (auto& flag : openScan.irregular) flag = 0;
  SetPageBits(&openScan, PageBits{Sprite_Image(area), (h->width + 1) * 4, page.width, page.height});
  const int shown = currScan;
  currScan = 0;
  StaveData& d = openScan.staves[0];
  d = StaveData{};
  d.left = int16_t(f[0]), d.right = int16_t(f[1]), d.top = int16_t(f[2]), d.bottom = int16_t(f[3]);
  d.midX = int16_t(f.size() == 7 ? f[4] : (f[0] + f[1]) / 2);
  d.midTop = int16_t(f.size() == 7 ? f[5] : f[2]);
  d.rightTop = int16_t(f.size() == 7 ? f[6] : f[2]);
  d.lines = 5;
  d.thickness = 1;
  SnapTrace trace;
  const bool snapped = SnapEditedStave(0, countLines, &trace);
  const StaveData out = d;
  SetPageBits(&openScan, PageBits{});
  currScan = shown;
  openScan.nStaves = 0;
  Json()
      .Bool("ok", true)
      .Bool("snapped", snapped)
      .Int("xst", out.left)
      .Int("xen", out.right)
      .Int("y1", out.top)
      .Int("y2", out.bottom)
      .Int("xmid", out.midX)
      .Int("ymid", out.midTop)
      .Int("yend", out.rightTop)
      .Int("nlines", out.lines)
      .Int("thick", out.thickness)
      .Int("slope", out.spare)
      .Int("kind", out.kind)
      .Raw("quality", Json().Int("top", trace.topScore).Int("bottom", trace.bottomScore).Text())
      .Print();
  return 0;
}

TM_TOOL_COMMAND("snap-stave", kUsage, SnapStaveCommand);

}  // namespace
}  // namespace tool
