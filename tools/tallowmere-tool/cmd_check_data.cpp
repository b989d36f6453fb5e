// check-data [RESOURCES]
//
// Sets the engine up the way the program does, from the data folder
// "Varden" in RESOURCES (a Resources folder; without it the program's own),
// and prints
//   {"ok":true,"result":0 or 1,"tag":the failing step's error tag or null,
//    "fss":learned symbol references,"nh":learned notehead references}
#include <cstdlib>
#include <string>

#include "Code/Varden/Muslref.h"
#include "Code/Varden/Varden.h"
#include "ToolCommand.h"

namespace tool {
namespace {

const char kUsage[] = "check-data [RESOURCES]";
const char kHelp[] =
    "Sets the engine up from the data folder Varden in RESOURCES (else the\n"
    "program's own) and says whether every data file it needs was read.";

int CheckData(const Args& args) {
  if (args.size() > 1 || (args.size() == 1 && args[0].rfind("--", 0) == 0))
    return ToolFail(std::string("usage: ") + kUsage);
  if (args.size() == 1) setenv("TALLOWMERE_RESOURCES", args[0].c_str(), 1);
  varden_lock();
  const int result = InitialiseVarden();
  const char* tag = result != 0 ? varden_lasttag() : nullptr;
  const int fss = result == 0 ? muslref_nofmain() : 0, nh = result == 0 ? muslref_nofnhrefs() : 0;
  DeinitialiseVarden();
  varden_unlock();
  Json j;
  j.Bool("ok", true).Int("result", result);
  if (tag != nullptr)
    j.Str("tag", tag);
  else if (result != 0)
    j.Str("tag", "Xfatal");
  else
    j.Raw("tag", "null");
  j.Int("fss", fss).Int("nh", nh).Print();
  return 0;
}

TM_TOOL_COMMAND_HELP("check-data", kUsage, kHelp, CheckData);

}  // namespace
}  // namespace tool
