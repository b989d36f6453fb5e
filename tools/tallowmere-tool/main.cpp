// tallowmere-tool: runs one stage of the program from the command line, on
// the program's own libraries, and prints a one-line JSON summary.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>

#include "ToolCommand.h"
#include "host/Thread.h"

namespace tool {
namespace {

struct Entry {
  const char* usage;
  CommandFn fn;
};

std::map<std::string, Entry>& Commands() {
  static std::map<std::string, Entry> commands;
  return commands;
}

int Version(const Args&) {
  Json().Str("program", "Tallowmere").Str("version", TM_VERSION).Print();
  return 0;
}

TM_TOOL_COMMAND("version", "version", Version);

void Usage() {
  std::fprintf(stderr, "usage: tallowmere-tool COMMAND [ARGS...]\n");
  for (const auto& [name, entry] : Commands()) std::fprintf(stderr, "  %s\n", entry.usage);
}

}  // namespace

Registrar::Registrar(const char* name, const char* usage, CommandFn fn) {
  Commands()[name] = Entry{usage, fn};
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
  return 2;
}

}  // namespace tool

int main(int argc, char** argv) {
  host::MarkMainThread();
  if (argc < 2) {
    tool::Usage();
    return 2;
  }
  auto it = tool::Commands().find(argv[1]);
  if (it == tool::Commands().end()) {
    tool::Usage();
    return tool::ToolFail(std::string("unknown command: ") + argv[1]);
  }
  tool::Args args(argv + 2, argv + argc);
  try {
    return it->second.fn(args);
  } catch (const std::exception& e) {
    return tool::ToolFail(e.what());
  }
}
