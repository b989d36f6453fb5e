// Subcommands of pagegen: each lives in a file cmd_<name>.cpp of its own
// and registers itself with PAGEGEN_COMMAND; main dispatches on the name.
#ifndef TALLOWMERE_TOOLS_PAGEGEN_COMMAND_H
#define TALLOWMERE_TOOLS_PAGEGEN_COMMAND_H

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

}  // namespace pagegen

#define PAGEGEN_CONCAT2(a, b) a##b
#define PAGEGEN_CONCAT(a, b) PAGEGEN_CONCAT2(a, b)
#define PAGEGEN_COMMAND(name, usage, fn) \
  static ::pagegen::Registrar PAGEGEN_CONCAT(pagegen_registrar_, __LINE__)(name, usage, fn)

#endif
