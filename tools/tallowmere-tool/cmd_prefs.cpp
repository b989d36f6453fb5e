// tallowmere-tool prefs: the user's choices as the program would take them.
//
//   prefs [--file PATH]    the preferences file (default: the user's own)
//
// Prints every key the program stores, in the order it writes them: what
// the file holds (null when the key is missing), the value the program uses
// (after its corrections: a "Scanning interface" of 0 is used as 1, an
// "Auto save period" below 1 as 5, recent-file counts held to 0-5, ...) and
// whether that is the default. Yes/no choices are shown as "True"/"False".
#include <string>

#include "Code/Unicode/Utils/UniString.h"
#include "ToolCommand.h"
#include "platform/Preferences.h"
#include "ui/Choices.h"

namespace {

const char kUsage[] = "prefs [--file PATH]";

std::string Utf8(const std::u16string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    uint32_t c = s[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size()) c = 0x10000 + ((c - 0xD800) << 10) + (s[++i] - 0xDC00);
    if (c < 0x80) out += char(c);
    else if (c < 0x800) out += char(0xC0 | (c >> 6)), out += char(0x80 | (c & 63));
    else if (c < 0x10000) out += char(0xE0 | (c >> 12)), out += char(0x80 | ((c >> 6) & 63)), out += char(0x80 | (c & 63));
    else out += char(0xF0 | (c >> 18)), out += char(0x80 | ((c >> 12) & 63)), out += char(0x80 | ((c >> 6) & 63)), out += char(0x80 | (c & 63));
  }
  return out;
}

std::vector<std::pair<std::u16string, std::u16string>> Loaded() {
  loadGChoices();
  loadChoices();
  return ChoicesAsStored();
}

int PrefsCommand(const tool::Args& args) {
  std::string file = Prefs_DefaultFile();
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--file" && i + 1 < args.size()) file = args[++i];
    else return tool::ToolUsage("unexpected word " + args[i]);
  }
  if (file.empty()) return tool::ToolFail("no preferences file: HOME is not set");
  // The defaults are what an empty store gives.
  Prefs_UseFile("");
  const auto defaults = Loaded();
  Prefs_UseFile(file);
  const auto used = Loaded();
  std::string keys = "[";
  for (size_t i = 0; i < used.size(); ++i) {
    const auto& [key, value] = used[i];
    std::string stored;
    const bool has = Prefs_StoredValue(key.c_str(), &stored);
    const bool isDefault = i < defaults.size() && defaults[i].second == value;
    keys += (i ? "," : "") + tool::Json()
                                 .Str("key", Utf8(key))
                                 .Raw("stored", has ? tool::Json::Quote(stored) : "null")
                                 .Str("used", Utf8(value))
                                 .Bool("default", isDefault)
                                 .Text();
  }
  keys += "]";
  tool::Json().Bool("ok", true).Str("file", file).Raw("keys", keys).Print();
  return 0;
}

}  // namespace

TM_TOOL_COMMAND("prefs", kUsage, PrefsCommand);
