// pagegen: draws test pages whose content is known exactly, and scores what
// the engine found on them.
//
//   pagegen SUBCOMMAND ARGS...
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

#include "Command.h"

namespace pagegen {

namespace {
// One subcommand: the text shown for it in the usage list and the function that main runs with the
// words after its name.
struct Entry {
  std::string usage;
  CommandFn fn;
};
// The map is built on the first call, so a Registrar constructed during static initialisation
// finds it ready, whichever source file is initialised first.
std::map<std::string, Entry>& Commands() {
  static std::map<std::string, Entry> commands;
  return commands;
}
}  // namespace

// A second registration under the same name replaces the first.
Registrar::Registrar(const char* name, const char* usage, CommandFn fn) { Commands()[name] = {usage, fn}; }

int Fail(const std::string& message) {
  std::fprintf(stderr, "pagegen: %s\n", message.c_str());
  return 2;
}

bool WriteText(const std::string& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary);
  f << text;
  // Closing flushes the buffer, so a write that fails only at that point still shows in the stream
  // state returned below.
  f.close();
  return bool(f);
}

// Steps *i onto the value: with {"--dpi", "300"} and *i at 0 it returns "300" and leaves *i at 1,
// so a loop's own increment moves past it.
std::string TakeValue(const Args& args, size_t* i, bool* ok) {
  if (*i + 1 >= args.size()) {
    *ok = false;
    return "";
  }
  *ok = true;
  return args[++*i];
}

bool ParseNumber(const std::string& text, double* out) {
  // Without this test an empty text would pass, as strtod would stop at once on the terminator.
  if (text.empty()) return false;
  char* end = nullptr;
  *out = std::strtod(text.c_str(), &end);
  // The whole text must be used up: "300" passes, "300x" stops at the x and fails, though *out has
  // been set to 300.
  return end != nullptr && *end == '\0';
}

}  // namespace pagegen

int main(int argc, char** argv) {
  auto& commands = pagegen::Commands();
  if (argc < 2 || commands.count(argv[1]) == 0) {
    std::fprintf(stderr, "usage:\n");
    for (const auto& c : commands) std::fprintf(stderr, "  pagegen %s\n", c.second.usage.c_str());
    return 2;
  }
  pagegen::Args args(argv + 2, argv + argc);
  return commands[argv[1]].fn(args);
}
