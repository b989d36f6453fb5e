// records IMAGE --until
// staves|heads|symbols|values|overlaps|barlines|appenditures|slurs|group
// [--own-only] [--all] [--steady-clock]: reads a page image as the program
// does and prints the page's records after that step (the staves; the heads
// of every stave of the page, each as its stave's finder left them, with its
// page stave as "pageStave"; the first stave's symbols; the first group
// after its note values; after its overlap clean-up; after its barline
// repair; after its accidentals and dots are attached; after its slurs,
// ties and hairpins are found and joined to its notes; the first group's
// records just before they are written as items), then stops the read.
// --steady-clock times the slur search's guard on slow starts by the work
// it has done rather than by the clock, so that two reads give the same
// records. Prints {"ok", "stage",
// "first", "staves", "symbols", "notes", "slurs", "hairpins"} or the read's
// outcome when it ended before the step. --own-only leaves the engine's
// model empty after the staves: nothing is imported from the engine and its
// object mask hides nothing, so the application's own recognisers are seen
// alone. With --all (symbols, values, overlaps, barlines, group; always for
// appenditures) the read goes on to the page's end and every stave group's
// records after the step on its last stave are printed: {"ok", "stage",
// "dpi", "staves", "groups": [{"first", "symbols", ...}]}.
#include <map>
#include <string>
#include <vector>

#include "ReadSession.h"
#include "document/PageRecord.h"
#include "ToolCommand.h"
#include "reading/task/ReadPage.h"
#include "reading/task/ReadingTask.h"
#include "recognition/SlurTracer.h"

namespace tool {
namespace {

const char kUsage[] =
    "records IMAGE --until staves|heads|symbols|values|overlaps|barlines|appenditures|slurs|group [--own-only] [--all]"
    " [--steady-clock]";

std::string g_stage, g_json, g_staves;
bool g_all = false;
std::map<int, std::string> g_groups;  // --all: each group's latest records
// The heads of the page so far: each stave's as its finder left them.
std::vector<note> g_heads;
std::vector<int> g_headStaves;
int g_stavesRead = 0, g_countBefore = 0;

bool Watch(const char* stage, const stave* staves, int n, const PageArrays& arrays, int first) {
  const std::string now = stage;
  if (g_stage == "heads" && now == "heads") {
    for (int i = g_countBefore; i < arrays.noteCount; ++i) {
      g_heads.push_back(arrays.notes[i]);
      g_headStaves.push_back(g_stavesRead);
    }
    g_countBefore = arrays.noteCount;
    if (++g_stavesRead < n) return false;
    PageArrays all;
    all.notes = g_heads.data();
    all.noteCount = int(g_heads.size());
    g_json = RecordsJson(stage, staves, n, all, first, g_headStaves.data());
    return true;
  }
  // A group's records are emptied once it is written.
  g_countBefore = now == "group" ? 0 : arrays.noteCount;
  if (g_stage != stage) return false;
  if (g_all) {
    g_json = RecordsJson(stage, staves, n, arrays, first);
    g_staves = StavesJson(staves, n);
    g_groups[first] = "{\"first\":" + std::to_string(first) + "," + GroupJson(arrays).substr(1);
    return false;
  }
  g_json = RecordsJson(stage, staves, n, arrays, first);
  return true;
}

int Records(const Args& args) {
  std::string image;
  bool ownOnly = false, steady = false;
  g_stage.clear();
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--until" && i + 1 < args.size()) g_stage = args[++i];
    else if (args[i] == "--own-only") ownOnly = true;
    else if (args[i] == "--all") g_all = true;
    else if (args[i] == "--steady-clock") steady = true;
    else if (image.empty()) image = args[i];
    else return ToolUsage("unexpected " + args[i]);
  }
  if (image.empty()) return ToolUsage("an image is needed");
  if (g_stage != "staves" && g_stage != "heads" && g_stage != "symbols" && g_stage != "values" &&
      g_stage != "overlaps" && g_stage != "barlines" && g_stage != "appenditures" && g_stage != "slurs" && g_stage != "group")
    return ToolUsage(
        "--until takes staves, heads, symbols, values, overlaps, barlines, appenditures, slurs or group");
  // The attached items are measured page by page; the heads are of every
  // stave already (--all there printed no staves and no groups).
  if (g_stage == "appenditures") g_all = true;
  if (g_stage == "heads") g_all = false;
  ShowHandwrittenWarning = false;
  ReadSession read;
  std::string error;
  if (!read.Open({image}, "/tmp/unused.opt", &error)) return ToolFail(error);
  g_json.clear();
  g_groups.clear();
  g_heads.clear();
  g_headStaves.clear();
  g_stavesRead = g_countBefore = 0;
  g_ReadWatch = Watch;
  g_ReadOwnOnly = ownOnly;
  SetSlurClock(steady ? SlurWorkClock : nullptr);
  read.ReadAll();
  SetSlurClock(nullptr);
  g_ReadOwnOnly = false;
  g_ReadWatch = nullptr;
  if (g_json.empty()) {
    const std::string status = read.outcomes.empty() ? "nothing" : read.outcomes.back().status;
    return ToolFail("the read ended before " + g_stage + " (" + status + ")");
  }
  if (g_all) {
    std::string groups;
    for (const auto& g : g_groups) groups += (groups.empty() ? "" : ",") + g.second;
    std::printf("{\"ok\":true,\"stage\":\"%s\",\"dpi\":%d,\"staves\":%s,\"groups\":[%s]}\n", g_stage.c_str(),
                readScan.dpi, g_staves.c_str(), groups.c_str());
    return 0;
  }
  std::printf("{\"ok\":true,%s\n", g_json.substr(1).c_str());
  return 0;
}

}  // namespace

TM_TOOL_COMMAND_HELP("records", kUsage,
                     "Reads a page image as the program does and prints the records of its first stave\n"
                     "group after the named step (the heads: of every stave), then stops the read.\n"
                     "--own-only: the engine's model stays empty, so only the application's own\n"
                     "recognisers find anything. --all (symbols, values, overlaps, barlines, slurs, group;\n"
                     "always for appenditures): every group's records. --steady-clock: the slur search\n"
                     "times itself by its work, not the clock, so reads repeat exactly.",
                     Records);

}  // namespace tool
