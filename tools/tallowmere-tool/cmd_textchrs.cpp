// textchrs compile IN.txt OUT
//
// Makes a character template file from a training text: the program's own
// import reads IN.txt and its own writer writes OUT (through a temporary
// file renamed into place). Prints {"ok":true,"templates":N,"bytes":B}, with
// "messages" when the import dropped a template or stopped at the table's
// size. A missing training text or a failed write is reported and answers 1.
#include <filesystem>
#include <string>
#include <vector>

#include "ToolCommand.h"
#include "host/Alert.h"
#include "platform/File.h"
#include "text/TextTemplates.h"

namespace tool {
namespace {

const char kUsage[] = "textchrs compile IN.txt OUT";
const char kHelp[] =
    "Reads the character templates of a training text (numbers, quoted\n"
    "characters and /comments/) and writes them as a template file.";

std::u16string ProgramForm(const std::string& posix) {
  std::error_code ec;
  const std::string full = std::filesystem::absolute(posix, ec).string();
  char16_t out[kMaxPathUnits + 1];
  return File_ProgramPath(full, out, kMaxPathUnits + 1) ? std::u16string(out) : std::u16string();
}

int TextChrsCommand(const Args& args) {
  if (args.size() != 3 || args[0] != "compile") return ToolUsage(std::string("usage: ") + kUsage);
  const std::u16string in = ProgramForm(args[1]), out = ProgramForm(args[2]);
  if (in.empty() || out.empty()) return ToolFail("the path is too long");
  std::vector<std::string> messages;
  const std::vector<std::string> paths = {std::filesystem::absolute(args[1]).string(),
                                          std::filesystem::absolute(args[2]).string()};
  host::SetAlertObserver([&](const host::AlertRequest& r, int) { messages.push_back(NormalPaths(r.text, paths)); });
  const bool read = createNewTextData(in.c_str());
  const bool written = read && saveNewTextDataFile(out.c_str());
  host::SetAlertObserver(nullptr);
  if (!read || !written) return ToolFail(messages.empty() ? "failed" : messages.back());
  Json j;
  j.Bool("ok", true).Int("templates", nNewChars).Int("bytes", static_cast<long long>(4 + 780ull * nNewChars));
  if (!messages.empty()) {
    std::string list = "[";
    for (size_t i = 0; i < messages.size(); ++i) list += (i ? "," : "") + Json::Quote(messages[i]);
    j.Raw("messages", list + "]");
  }
  j.Print();
  return 0;
}

}  // namespace
}  // namespace tool

TM_TOOL_COMMAND_HELP("textchrs", tool::kUsage, tool::kHelp, tool::TextChrsCommand);
