// Subcommands of pagegen: each lives in a file cmd_<name>.cpp of its own
// and registers itself with PAGEGEN_COMMAND; main dispatches on the name.
#ifndef TALLOWMERE_TOOLS_PAGEGEN_COMMAND_H
#define TALLOWMERE_TOOLS_PAGEGEN_COMMAND_H

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace pagegen {

using Args = std::vector<std::string>;  // the words after the subcommand name
using CommandFn = int (*)(const Args& args);

struct Registrar {
  Registrar(const char* name, const char* usage, CommandFn fn);
};

// Prints the message on standard error; answers the exit status (2).
int Fail(const std::string& message);

// Option reading: `args[*i]` is an option taking a value; the value, or
// empty with *ok false when it is missing.
std::string TakeValue(const Args& args, size_t* i, bool* ok);
bool ParseNumber(const std::string& text, double* out);
// Writes text to the file at path (a page's truth); false when it cannot.
bool WriteText(const std::string& path, const std::string& text);

// The options of the pages of notes (--out, --truth, --seed, --dpi,
// --spacing, --staves, --thickness, --width, --optical), option a with
// value v taken into o: "" when taken, "?" when a is none of them, else
// the message to fail with.
template <class PageOptions>
std::string TakeNotesPageOption(const std::string& a, const std::string& v, PageOptions* o, std::string* out,
                                std::string* truth, bool* seeded, const char* usage) {
  double d = 0;
  const bool whole = ParseNumber(v, &d) && d == std::floor(d) && d >= 0 && d < 1e9;
  if (a == "--out") {
    *out = v;
  } else if (a == "--truth") {
    *truth = v;
  } else if (a == "--spacing") {
    if (!ParseNumber(v, &d)) return "bad value for --spacing: " + v;
    o->spacing = d;
  } else if (!whole) {
    return a.rfind("--", 0) == 0 && a.size() > 2 ? "bad value for " + a + ": " + v
                                                : std::string("usage: pagegen ") + usage;
  } else if (a == "--seed") {
    o->seed = uint64_t(d);
    *seeded = true;
  } else if (a == "--dpi") {
    o->dpi = int(d);
  } else if (a == "--staves") {
    o->staves = int(d);
  } else if (a == "--thickness") {
    o->thickness = int(d);
  } else if (a == "--width") {
    o->width = int(d);
  } else if (a == "--optical") {
    o->opticalSize = int(d);
  } else {
    return "?";
  }
  return "";
}

}  // namespace pagegen

#define PAGEGEN_CONCAT2(a, b) a##b
#define PAGEGEN_CONCAT(a, b) PAGEGEN_CONCAT2(a, b)
#define PAGEGEN_COMMAND(name, usage, fn) \
  static ::pagegen::Registrar PAGEGEN_CONCAT(pagegen_registrar_, __LINE__)(name, usage, fn)

#endif
