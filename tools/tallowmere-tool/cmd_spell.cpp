// tallowmere-tool spell: the spelling cost of one reading, as the text
// reader would weigh it.
//
//   spell TEXT [--mode 0-3]    0 lyrics, 1 stave text (default), 2 chord
//                              names, 3 neutral
//
// Prints the cost (102 times the language data's units), the string type of
// the core (0 lower case, 1 capitalised, 2 capitals, 3 number, 4 odd), the
// leading punctuation, core and trailing punctuation, whether the text is a
// chord name and whether the core is in the user dictionary. TEXT is UTF-8;
// it is read in the engine's 8-bit codes (Windows-1252, with U+266F and
// U+266D the sharp and flat, U+FB01 and U+FB02 the fi and fl ligatures).
// The language data comes from the program's resources; the dictionary is
// the user's copy in the work folder when there is one.
#include <cstdlib>
#include <string>

#include "Code/Unicode/Utils/CodePages.h"
#include "Code/Varden/Config.h"
#include "Code/Varden/Environ.h"
#include "Code/Varden/Getfpath.h"
#include "Code/Varden/Heapmem.h"
#include "Code/Varden/Spell.h"
#include "Code/Varden/Userdict.h"
#include "ToolCommand.h"
#include "platform/EngineUserData.h"

namespace {

const char kUsage[] = "spell TEXT [--mode 0-3]  (0 lyrics, 1 stave text, 2 chord names, 3 neutral)";

std::string ToEngineCodes(const std::string& utf8) {
  std::u16string units = codepage::Decode(utf8.data(), utf8.size(), kTextEncodingUTF8, nullptr);
  std::string out;
  for (char16_t u : units) {
    char16_t one[1] = {u};
    switch (u) {
      case 0x266F: out += static_cast<char>(135); break;
      case 0x266D: out += static_cast<char>(136); break;
      case 0xFB01: out += static_cast<char>(158); break;
      case 0xFB02: out += static_cast<char>(159); break;
      default: out += codepage::Encode(one, 1, kTextEncodingWindowsLatin1, '?', nullptr);
    }
  }
  return out;
}

std::string ToUtf8(const char* codes) {
  std::string bytes = codes;
  std::u16string units = codepage::Decode(bytes.data(), bytes.size(), kTextEncodingWindowsLatin1, nullptr);
  for (size_t i = 0; i < units.size(); ++i) {
    if (static_cast<unsigned char>(bytes[i]) == 135) units[i] = 0x266F;
    if (static_cast<unsigned char>(bytes[i]) == 136) units[i] = 0x266D;
  }
  return codepage::Encode(units.data(), units.size(), kTextEncodingUTF8, '?', nullptr);
}

void OutOfMemory(void**, int) { environ_outofmemory("Xheapmem"); }

int SpellCommand(const tool::Args& args) {
  std::string text;
  bool haveText = false;
  int mode = SPELL_STAVETEXT;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--mode" && i + 1 < args.size()) {
      const std::string& m = args[++i];
      if (m.size() != 1 || m[0] < '0' || m[0] > '3') return tool::ToolFail("--mode takes 0 to 3; usage: " + std::string(kUsage));
      mode = m[0] - '0';
    } else if (!haveText) {
      text = args[i];
      haveText = true;
    } else {
      return tool::ToolFail("unexpected argument: " + args[i] + "; usage: " + kUsage);
    }
  }
  if (!haveText) return tool::ToolFail(std::string("usage: ") + kUsage);
  const std::string codes = ToEngineCodes(text);

  heapmem_registerfailfunction(OutOfMemory);
  sheapmem_registerfailfunction(OutOfMemory);
  const std::string folder = getfpath_resourcesdatafolder();
  if (folder.empty() || !environ_init(folder.c_str())) return tool::ToolFail("no engine data folder");
  const std::string usercopy = EngineUserDictPath();
  userdict_setusercopy(usercopy.c_str(), SaveEngineUserFile);

  const char* tag = nullptr;
  int cost = 0, chord = 0, indict = 0;
  spell_parts parts{};
  const char* unwound = nullptr;
  int run = environ_protect(
      [&] {
        tag = spell_init(config_lyriclanguage());
        if (tag != nullptr) return;
        cost = spell_cost(codes.c_str(), mode);
        spell_split(codes.c_str(), &parts);
        chord = spell_isguitarchord(codes.c_str());
        indict = parts.type < 4 && userdict_match(parts.core, parts.type);
      },
      &unwound);
  userdict_tidyup();
  spell_tidyup();
  if (run != ENVIRON_DONE) return tool::ToolFail(std::string("the engine stopped (") + (unwound ? unwound : "") + ")");
  if (tag != nullptr)
    return tool::ToolFail(std::string("the language data of ") + config_lyriclanguage() + " will not load (" + tag + ")");

  tool::Json()
      .Int("cost", cost)
      .Int("mode", mode)
      .Int("type", parts.type)
      .Str("lead", ToUtf8(parts.lead))
      .Str("core", ToUtf8(parts.core))
      .Str("trail", ToUtf8(parts.trail))
      .Bool("chord", chord != 0)
      .Bool("indict", indict != 0)
      .Print();
  return 0;
}

}  // namespace

TM_TOOL_COMMAND("spell", kUsage, SpellCommand);
