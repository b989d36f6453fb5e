// Subcommands of tallowmere-tool.
//
// Each subcommand lives in a file of its own and registers itself with
// TM_TOOL_COMMAND (name, usage line, function) or TM_TOOL_COMMAND_HELP
// (the same with a few lines on what it does). A command prints one JSON
// line describing what it did on standard output and answers 0, or reports
// what went wrong through ToolFail (exit status 1) or ToolUsage (2).
//
// The usage line is the command's declaration, read by main:
//  1. "tallowmere-tool CMD --help", "CMD -h" and "tallowmere-tool help CMD"
//     print it (and the help text) on standard output and exit 0; the
//     command never sees those words.
//  2. Every option the command takes appears in it ("--mac", "[--dpi N]");
//     an option followed by a word in capitals ("--out DIR"), or by the word
//     that closes its bracket ("[--mode 0-3]"), takes that value. main
//     refuses any other word starting with '-' (a lone "-" is a file name),
//     and an option given without its value, as usage errors, before the
//     command runs.
// Alerts the program raises are not logged by the host here: a command
// reports what the user must know in its JSON line and its error line,
// naming files by their ordinary path (NormalPaths).
#ifndef TALLOWMERE_TOOLS_TOOLCOMMAND_H
#define TALLOWMERE_TOOLS_TOOLCOMMAND_H

#include <cstddef>
#include <string>
#include <vector>

namespace tool {

using Args = std::vector<std::string>;  // the words after the subcommand name
using CommandFn = int (*)(const Args& args);

struct Registrar {
  Registrar(const char* name, const char* usage, CommandFn fn, const char* help = nullptr);
};

// Builds the one-line JSON summary: Json().Str("k", v).Int("n", 3).Print()
class Json {
 public:
  Json& Str(const std::string& key, const std::string& value);
  Json& Int(const std::string& key, long long value);
  Json& Num(const std::string& key, double value);
  Json& Bool(const std::string& key, bool value);
  Json& Raw(const std::string& key, const std::string& json);  // value already JSON
  std::string Text() const;  // "{...}"
  void Print() const;        // Text() and a newline on standard output

  static std::string Quote(const std::string& utf8);

 private:
  std::string m_body;
};

// Prints {"ok":false,"error":message} on standard output and the message on
// standard error; answers the exit status to return: 1, or 2 for a message
// that gives the usage line ("usage: ...": a usage error).
int ToolFail(const std::string& message);
// A usage error of the running command: the message and the command's usage
// line on standard error, {"ok":false,"error":message} on standard output;
// answers 2.
int ToolUsage(const std::string& message);

// `message` with every program-form path of `posixPaths` (the ':' form the
// program's messages use) written as the ordinary path.
std::string NormalPaths(std::string message, const std::vector<std::string>& posixPaths);

// A program text (UTF-16, ended by 0 or after `capacity` units) as UTF-8;
// a null text is empty.
std::string Utf8Text(const char16_t* text, size_t capacity = size_t(-1));

}  // namespace tool

#define TM_TOOL_CONCAT2(a, b) a##b
#define TM_TOOL_CONCAT(a, b) TM_TOOL_CONCAT2(a, b)
#define TM_TOOL_COMMAND(name, usage, fn) \
  static ::tool::Registrar TM_TOOL_CONCAT(tm_tool_registrar_, __LINE__)(name, usage, fn)
#define TM_TOOL_COMMAND_HELP(name, usage, help, fn) \
  static ::tool::Registrar TM_TOOL_CONCAT(tm_tool_registrar_, __LINE__)(name, usage, fn, help)

#endif
