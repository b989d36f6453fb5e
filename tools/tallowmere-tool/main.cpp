// tallowmere-tool: runs one stage of the program from the command line, on
// the program's own libraries, and prints a one-line JSON summary.
//
// Exit status: 0 done, 1 failed, 2 usage error (see ToolCommand.h for how
// each command's usage line is read).
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>

#include "ToolCommand.h"
#include "host/Alert.h"
#include "host/Thread.h"
#include "platform/File.h"

namespace tool {
namespace {

struct Entry {
  const char* usage;
  const char* help;
  CommandFn fn;
};

std::map<std::string, Entry>& Commands() {
  static std::map<std::string, Entry> commands;
  return commands;
}

const Entry* g_running = nullptr;  // the command main is running

int Version(const Args&) {
  Json().Str("program", "Tallowmere").Str("version", TM_VERSION).Print();
  return 0;
}

TM_TOOL_COMMAND_HELP("version", "version",
                     "Prints the program's name and version (also --version).", Version);

void Usage(FILE* to) {
  std::fprintf(to,
               "usage: tallowmere-tool COMMAND [ARGS...]\n"
               "       tallowmere-tool help [COMMAND] | --help | --version\n\n"
               "Runs one stage of Tallowmere and prints one JSON line on standard output.\n"
               "Exit status: 0 done, 1 failed, 2 usage error. \"tallowmere-tool COMMAND --help\"\n"
               "says what a command does.\n\ncommands:\n");
  for (const auto& [name, entry] : Commands()) std::fprintf(to, "  %s\n", entry.usage);
}

void CommandHelp(const Entry& e) {
  std::printf("usage: tallowmere-tool %s\n", e.usage);
  if (e.help && *e.help) std::printf("\n%s\n", e.help);
}

// A word of a usage line without the brackets around it.
std::string Bare(std::string w) {
  while (!w.empty() && (w.front() == '[' || w.front() == '(')) w.erase(w.begin());
  while (!w.empty() && (w.back() == ']' || w.back() == ')' || w.back() == ',')) w.pop_back();
  return w;
}

bool IsOptionWord(const std::string& w) { return w.size() > 1 && w[0] == '-'; }

// "N", "DIR", "FILE...", "L,T,R,B": a word in capitals names a value.
bool IsValueWord(const std::string& w) {
  if (w.empty() || !std::isupper(static_cast<unsigned char>(w[0]))) return false;
  for (char c : w) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (!std::isupper(u) && !std::isdigit(u) && c != '_' && c != '.' && c != ',') return false;
  }
  return true;
}

// The options a usage line names: each with whether it takes a value: the
// word after it is in capitals ("--out DIR") or closes its bracket
// ("[--mode 0-3]"). An option whose bracket closes on it ("[--mac]") takes
// none.
std::map<std::string, bool> OptionsOf(const char* usage) {
  std::vector<std::string> words;
  std::istringstream in(usage ? usage : "");
  for (std::string w; in >> w;) words.push_back(w);
  std::map<std::string, bool> options;
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& raw = words[i];
    const bool closes = raw.back() == ']' || raw.back() == ')';
    const bool opens = raw.front() == '[' || raw.front() == '(';
    bool value = false;
    if (!closes && i + 1 < words.size()) {
      const std::string& next = words[i + 1];
      value = IsValueWord(Bare(next)) ||
              (opens && !IsOptionWord(Bare(next)) && (next.back() == ']' || next.back() == ')'));
    }
    std::istringstream alternatives(Bare(raw));
    for (std::string alt; std::getline(alternatives, alt, '|');)
      if (IsOptionWord(alt)) options[alt] = value;
  }
  return options;
}

// Checks the words against the command's usage line: 0 to run the command,
// -1 when its help was asked for (and printed), else a usage error's status.
int CheckArguments(const Entry& e, const Args& args) {
  const std::map<std::string, bool> options = OptionsOf(e.usage);
  std::string error;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      CommandHelp(e);
      return -1;
    }
    if (!IsOptionWord(a) || !error.empty()) continue;
    auto it = options.find(a);
    if (it == options.end()) {
      error = "unknown option " + a;
    } else if (it->second) {
      if (i + 1 >= args.size()) error = "option " + a + " needs a value";
      ++i;
    }
  }
  return error.empty() ? 0 : ToolUsage(error);
}

}  // namespace

Registrar::Registrar(const char* name, const char* usage, CommandFn fn, const char* help) {
  Commands()[name] = Entry{usage, help, fn};
}

std::string Json::Quote(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

Json& Json::Raw(const std::string& key, const std::string& json) {
  if (!m_body.empty()) m_body += ',';
  m_body += Quote(key) + ':' + json;
  return *this;
}
Json& Json::Str(const std::string& key, const std::string& value) { return Raw(key, Quote(value)); }
Json& Json::Int(const std::string& key, long long value) { return Raw(key, std::to_string(value)); }
Json& Json::Bool(const std::string& key, bool value) { return Raw(key, value ? "true" : "false"); }
Json& Json::Num(const std::string& key, double value) {
  if (!std::isfinite(value)) return Raw(key, "null");
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.6g", value);
  return Raw(key, buf);
}
std::string Json::Text() const { return "{" + m_body + "}"; }
void Json::Print() const { std::printf("%s\n", Text().c_str()); }

int ToolFail(const std::string& message) {
  std::fprintf(stderr, "tallowmere-tool: %s\n", message.c_str());
  Json().Bool("ok", false).Str("error", message).Print();
  return message.find("usage:") != std::string::npos ? 2 : 1;
}

int ToolUsage(const std::string& message) {
  std::fprintf(stderr, "tallowmere-tool: %s\n", message.c_str());
  if (g_running) std::fprintf(stderr, "usage: tallowmere-tool %s\n", g_running->usage);
  Json().Bool("ok", false).Str("error", message).Print();
  return 2;
}

std::string Utf8Text(const char16_t* text, size_t capacity) {
  std::string out;
  for (size_t k = 0; text && k < capacity && text[k] != 0; ++k) {
    const unsigned c = text[k];
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xE0 | (c >> 12));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::string NormalPaths(std::string message, const std::vector<std::string>& posixPaths) {
  for (const std::string& posix : posixPaths) {
    char16_t program[kMaxPathUnits + 1];
    if (posix.empty() || !File_ProgramPath(posix, program, kMaxPathUnits + 1)) continue;
    const std::string form = UnicodeToUTF8(program);
    if (form.empty() || form == posix) continue;
    for (size_t at = 0; (at = message.find(form, at)) != std::string::npos; at += posix.size())
      message.replace(at, form.size(), posix);
  }
  return message;
}

}  // namespace tool

int main(int argc, char** argv) {
  host::MarkMainThread();
  // Commands report what the user must know themselves, with ordinary
  // paths: the host's alert log would repeat it in the program's path form.
  host::SetAlertBackend([](const host::AlertRequest& r) { return r.defaultItem; });
  const std::string first = argc >= 2 ? argv[1] : "";
  if (first.empty()) {
    tool::Usage(stderr);
    return 2;
  }
  if (first == "--version") return tool::Version({});
  if (first == "help" || first == "--help" || first == "-h") {
    if (argc < 3) {
      tool::Usage(stdout);
      return 0;
    }
    auto it = tool::Commands().find(argv[2]);
    if (it == tool::Commands().end()) {
      tool::Usage(stderr);
      return tool::ToolUsage(std::string("no command named ") + argv[2]);
    }
    tool::CommandHelp(it->second);
    return 0;
  }
  auto it = tool::Commands().find(first);
  if (it == tool::Commands().end()) {
    tool::Usage(stderr);
    return tool::ToolUsage("unknown command: " + first);
  }
  tool::Args args(argv + 2, argv + argc);
  tool::g_running = &it->second;
  if (int status = tool::CheckArguments(it->second, args)) return status < 0 ? 0 : status;
  try {
    return it->second.fn(args);
  } catch (const std::exception& e) {
    return tool::ToolFail(e.what());
  }
}
