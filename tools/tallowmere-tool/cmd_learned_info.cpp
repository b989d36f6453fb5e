// learned-info FILE
//
// Checks a learned reference file of music symbols ("fss...") or noteheads
// ("nh..."), told apart by the file's name and else by which layout its size
// fits, and prints
//   {"ok":true,"kind":"fss","references":N,"codes":[...]}    or
//   {"ok":true,"kind":"nh","references":M,"head_types":[...]}
// with the distinct type codes or head types in rising order.
#include <filesystem>
#include <set>
#include <string>

#include "Code/Varden/Muslref.h"
#include "ToolCommand.h"
#include "ToolPage.h"

namespace tool {
namespace {

const char kUsage[] = "learned-info FILE";
const char kHelp[] =
    "Checks a learned symbol (fss...) or notehead (nh...) reference file the way\n"
    "the engine loads it and lists its distinct type codes or head types.";

bool Fits(uintmax_t size, int record) { return size >= 4 && (size - 4) % record == 0; }

int LearnedInfo(const Args& args) {
  if (args.size() != 1 || args[0].rfind("--", 0) == 0) return ToolFail(std::string("usage: ") + kUsage);
  const std::string& file = args[0];
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return ToolFail("no such file: " + file);
  const uintmax_t size = std::filesystem::file_size(file, ec);
  const std::string leaf = std::filesystem::path(file).filename().string();
  bool fss;
  if (leaf.rfind("fss", 0) == 0)
    fss = true;
  else if (leaf.rfind("nh", 0) == 0)
    fss = false;
  else
    fss = !Fits(size, NHREF_SIZE) || Fits(size, FSSREF_SIZE);

  const char* tag = nullptr;
  int count = 0;
  std::set<int> values;
  const std::string unwound = RunEngineStep([&] {
    tag = fss ? muslref_loadfssfile(file.c_str()) : muslref_loadnhfile(file.c_str());
    if (tag != nullptr) return;
    count = fss ? muslref_nofmain() : muslref_nofnhrefs();
    for (int i = 0; i < count; ++i) values.insert(fss ? muslref_fsscodeofmref(i) : muslref_nhtypeofnhref(i));
  });
  muslref_tidyup();
  if (!unwound.empty()) return ToolFail("the engine stopped: " + unwound);
  if (tag != nullptr)
    return ToolFail(std::string("not a learned ") + (fss ? "symbol" : "notehead") + " reference file (" + tag +
                    "): " + file);
  std::string list = "[";
  for (int v : values) list += (list.size() > 1 ? "," : "") + std::to_string(v);
  Json()
      .Bool("ok", true)
      .Str("kind", fss ? "fss" : "nh")
      .Int("references", count)
      .Raw(fss ? "codes" : "head_types", list + "]")
      .Print();
  return 0;
}

TM_TOOL_COMMAND_HELP("learned-info", kUsage, kHelp, LearnedInfo);

}  // namespace
}  // namespace tool
