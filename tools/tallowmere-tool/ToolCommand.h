// Subcommands of tallowmere-tool.
//
// Each subcommand lives in a file of its own and registers itself with
// TM_TOOL_COMMAND. A command prints one JSON line describing what it did on
// standard output and answers 0, or reports the program's message through
// ToolFail and answers non-zero.
#ifndef TALLOWMERE_TOOLS_TOOLCOMMAND_H
#define TALLOWMERE_TOOLS_TOOLCOMMAND_H

#include <string>
#include <vector>

namespace tool {

using Args = std::vector<std::string>;  // the words after the subcommand name
using CommandFn = int (*)(const Args& args);

struct Registrar {
  Registrar(const char* name, const char* usage, CommandFn fn);
};

// Builds the one-line JSON summary: Json().Str("k", v).Int("n", 3).Line()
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
// standard error; answers the exit status to return (2).
int ToolFail(const std::string& message);

}  // namespace tool

#define TM_TOOL_CONCAT2(a, b) a##b
#define TM_TOOL_CONCAT(a, b) TM_TOOL_CONCAT2(a, b)
#define TM_TOOL_COMMAND(name, usage, fn) \
  static ::tool::Registrar TM_TOOL_CONCAT(tm_tool_registrar_, __LINE__)(name, usage, fn)

#endif
