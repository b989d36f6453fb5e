// records IMAGE --until staves|heads|symbols|values|group: reads a page image
// as the program does and prints the page's records after that step of the
// first stave group (the staves; each stave's heads; its symbols; the
// group's notes once their values are found; the group's records just
// before they are written as items), then stops the read. Prints {"ok", "stage", "first", "staves", "symbols", "notes",
// "slurs", "hairpins"} or the read's outcome when it ended before the step.
#include <string>
#include <vector>

#include "ReadSession.h"
#include "ToolCommand.h"
#include "reading/task/ReadPage.h"
#include "reading/task/ReadingTask.h"

namespace tool {
namespace {

const char kUsage[] = "records IMAGE --until staves|heads|symbols|values|group";

std::string g_stage, g_json;

bool Watch(const char* stage, const stave* staves, int n, const PageArrays& arrays, int first) {
  if (g_stage != stage) return false;
  g_json = RecordsJson(stage, staves, n, arrays, first);
  return true;
}

int Records(const Args& args) {
  std::string image;
  g_stage.clear();
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--until" && i + 1 < args.size()) g_stage = args[++i];
    else if (image.empty()) image = args[i];
    else return ToolUsage("unexpected " + args[i]);
  }
  if (image.empty()) return ToolUsage("an image is needed");
  if (g_stage != "staves" && g_stage != "heads" && g_stage != "symbols" && g_stage != "values" &&
      g_stage != "group")
    return ToolUsage("--until takes staves, heads, symbols, values or group");
  ShowHandwrittenWarning = false;
  ReadSession read;
  std::string error;
  if (!read.Open({image}, "/tmp/unused.opt", &error)) return ToolFail(error);
  g_json.clear();
  g_ReadWatch = Watch;
  read.ReadAll();
  g_ReadWatch = nullptr;
  if (g_json.empty()) {
    const std::string status = read.outcomes.empty() ? "nothing" : read.outcomes.back().status;
    return ToolFail("the read ended before " + g_stage + " (" + status + ")");
  }
  std::printf("{\"ok\":true,%s\n", g_json.substr(1).c_str());
  return 0;
}

}  // namespace

TM_TOOL_COMMAND_HELP("records", kUsage,
                     "Reads a page image as the program does and prints the records of its first stave\n"
                     "group after the named step, then stops the read.",
                     Records);

}  // namespace tool
