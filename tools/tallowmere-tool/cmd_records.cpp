// records IMAGE --until staves|heads|symbols|group|appenditures: reads a
// page image as the program does and prints the page's records after that
// step of the first stave group (the staves; each stave's heads; its
// symbols; the group's records just before they are written as items), then
// stops the read. Prints {"ok", "stage", "first", "staves", "symbols",
// "notes", "slurs", "hairpins"} or the read's outcome when it ended before
// the step. "appenditures" (accidentals and dots attached) is taken from
// every stave group of the page: {"ok", "stage", "first", "dpi", "staves",
// "groups": [{"first", "symbols", "notes"}, ...]}.
#include <string>
#include <vector>

#include "ReadSession.h"
#include "ToolCommand.h"
#include "reading/task/ReadPage.h"
#include "reading/task/ReadingTask.h"
#include "reading/task/StaveGroup.h"

namespace tool {
namespace {

const char kUsage[] = "records IMAGE --until staves|heads|symbols|group|appenditures";

std::string g_stage, g_json, g_groups;

// Every group's records of a whole-page stage; the page's JSON once the
// last group is in.
bool WatchPage(const char* stage, const stave* staves, int n, const PageArrays& arrays, int first) {
  const std::string group = GroupJson(arrays);
  g_groups += (g_groups.empty() ? "[" : ",") + std::string("{\"first\":") + std::to_string(first) + "," +
              group.substr(1, group.size() - 2) + "}";
  if (first + numStavesinGroup(staves, n, first) < n) return false;
  std::string page = RecordsJson(stage, staves, n, PageArrays(), 0);
  page = page.substr(0, page.rfind(",\"group\":"));
  g_json = page + ",\"groups\":" + g_groups + "]}";
  return true;
}

bool Watch(const char* stage, const stave* staves, int n, const PageArrays& arrays, int first) {
  if (g_stage == "appenditures" && g_stage == stage) return WatchPage(stage, staves, n, arrays, first);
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
  if (g_stage != "staves" && g_stage != "heads" && g_stage != "symbols" && g_stage != "group" &&
      g_stage != "appenditures")
    return ToolUsage("--until takes staves, heads, symbols, group or appenditures");
  ShowHandwrittenWarning = false;
  ReadSession read;
  std::string error;
  if (!read.Open({image}, "/tmp/unused.opt", &error)) return ToolFail(error);
  g_json.clear();
  g_groups.clear();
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
