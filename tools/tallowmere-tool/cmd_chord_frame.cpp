// chord-frame IMAGE L T R B
//
// Reads the chord diagram in the box (L, T)-(R, B) of a 1-bit page image
// with the outline tracer's table "otable" and the character templates
// "TextChrs" of the resource folder, and prints
// {"ok":true,"read":1,"firstFret":N,"strings":[...],"otable":true,"textchrs":true}.
// The position tolerances are taken from the page's resolution (no stave).
// Without the templates the grid is still read and firstFret stays 0; why
// they could not be loaded goes to standard error.
#include <cstdio>
#include <string>
#include <vector>

#include "ToolBox.h"
#include "ToolCommand.h"
#include "ToolPage.h"
#include "host/Alert.h"
#include "host/ResourceFolder.h"
#include "reading/PageRecords.h"
#include "recognition/OutlineTracer.h"
#include "text/TextTemplates.h"

namespace tool {
namespace {

const char kUsage[] = "chord-frame IMAGE L T R B";
const char kHelp[] = "Reads the grid, dots and crosses of a chord diagram in a box of a page.";

int ChordFrame(const Args& args) {
  int l, t, r, b;
  if (args.size() != 5 || !ParseNumber(args[1], &l) || !ParseNumber(args[2], &t) || !ParseNumber(args[3], &r) ||
      !ParseNumber(args[4], &b))
    return ToolUsage("give the image and the box");
  OneBitPage page;
  std::string error;
  if (!LoadOneBitPage(args[0], &page, &error)) return ToolFail(error);
  const std::string folder = host::ResourceFolder("otable");
  const bool table = !folder.empty() && LoadOutlineTable(folder + "/otable");
  std::vector<std::string> messages;
  host::SetAlertObserver([&](const host::AlertRequest& r, int) { messages.push_back(r.text); });
  loadNewTextDataFile();
  host::SetAlertObserver(nullptr);
  for (const std::string& m : messages) std::fprintf(stderr, "tallowmere-tool: %s\n", NormalPaths(m, {}).c_str());
  const bool chars = nNewChars > 0;
  TracerPage tp;
  tp.image = page.bits();
  tp.rowWords = (page.width + 31) / 32;
  tp.width = page.width;
  tp.height = page.height;
  tp.dpi = page.dpi > 0 ? page.dpi : 300;
  guitarframe frame{};
  frame.left = int16_t(l);
  frame.top = int16_t(t);
  frame.right = int16_t(r);
  frame.bottom = int16_t(b);
  const int slight = tp.dpi / 150 > 1 ? tp.dpi / 150 : 1;
  const int small = tp.dpi / 300 > 1 ? tp.dpi / 300 : 1;
  const int read = readGuitarFrame(tp, &frame, slight, small);
  std::string strings = "[";
  for (int j = 0; j < 6; ++j) strings += (j ? "," : "") + std::to_string(frame.strings[j]);
  Json()
      .Bool("ok", true)
      .Int("read", read)
      .Int("firstFret", frame.firstFret)
      .Raw("strings", strings + "]")
      .Bool("otable", table)
      .Bool("textchrs", chars)
      .Print();
  return 0;
}

TM_TOOL_COMMAND_HELP("chord-frame", kUsage, kHelp, ChordFrame);

}  // namespace
}  // namespace tool
