// find-staves IMAGE [--raw]: finds the staves of a page image the way a
// read does and prints them:
//   {"ok","result" (1 the finder ran to its end, else 0),"setup" (the
//    engine's set-up failure tag, "" when none: the staves are found all the
//    same),"dpi",
//    "staves":[{every field of the stave record by name,"bad",
//               "lines":[[row at xst, row at xmid, row at xen - 1], ...]}],
//    "systems","reason" (the scan's pending message, -1 none),
//    "resolutionOk","advice"}
// --raw skips pre-processing, so that a generated page keeps its truth.
#include <string>

#include "Code/Unicode/Utils/UniString.h"
#include "FoundStaves.h"
#include "ToolCommand.h"
#include "document/PageRecord.h"
#include "reading/StaveFinding.h"
#include "reading/StaveGeometry.h"

namespace tool {
namespace {

const char kUsage[] = "find-staves IMAGE [--raw]";

int FindStavesCommand(const Args& args) {
  std::string image;
  bool raw = false;
  if (const int usage = ImageArguments(args, &image, &raw)) return usage;
  FoundPage found;
  std::string error;
  if (!FindPageStaves(image, raw, &found, &error)) return ToolFail(error);

  std::string staves = "[";
  int systems = 0;
  for (int s = 0; s < found.count; ++s) {
    const stave& st = found.staves[s];
    if (st.group + 1 > systems) systems = st.group + 1;
    std::string lines = "[";
    for (int j = 0; j < st.nlines; ++j) {
      lines += j ? ",[" : "[";
      const int cols[3] = {st.xst, st.xmid, st.xen - 1};
      for (int c = 0; c < 3; ++c)
        lines += (c ? "," : "") + std::to_string(st.y1 + GetStaveYL(found.staves, s, j, cols[c], &readScan));
      lines += "]";
    }
    staves += (s ? "," : "") + Json()
                                   .Int("xst", st.xst)
                                   .Int("xen", st.xen)
                                   .Int("y1", st.y1)
                                   .Int("y2", st.y2)
                                   .Int("nlines", st.nlines)
                                   .Int("thick", st.thick)
                                   .Int("slope", st.slope)
                                   .Int("group", st.group)
                                   .Int("ingroup", st.ingroup)
                                   .Int("xmid", st.xmid)
                                   .Int("ymid", st.ymid)
                                   .Int("yend", st.yend)
                                   .Int("kind", st.kind)
                                   .Num("gap1", st.gap1)
                                   .Int("splitxen", st.splitxen)
                                   .Int("splitxst", st.splitxst)
                                   .Bool("bad", readScan.irregular[s] != 0)
                                   .Raw("lines", lines + "]")
                                   .Text();
  }
  char16_t advice[1024] = {};
  const bool ok = checkResolution(advice, 1024, found.staves, found.count, readScan.dpi);
  Json()
      .Bool("ok", true)
      .Int("result", found.finished ? 1 : 0)
      .Str("setup", found.setup)
      .Int("dpi", readScan.dpi)
      .Raw("staves", staves + "]")
      .Int("systems", systems)
      .Int("reason", found.reason)
      .Bool("resolutionOk", ok)
      .Str("advice", Utf8Text(advice))
      .Print();
  ReleasePage(&found);
  return 0;
}

TM_TOOL_COMMAND("find-staves", kUsage, FindStavesCommand);

}  // namespace
}  // namespace tool
