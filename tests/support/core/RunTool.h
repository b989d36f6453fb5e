// Runs tallowmere-tool from a test and captures what it prints.
#ifndef TALLOWMERE_TESTS_SUPPORT_RUNTOOL_H
#define TALLOWMERE_TESTS_SUPPORT_RUNTOOL_H

#include <string>
#include <vector>

namespace testsupport {

struct ToolResult {
  int status = -1;     // exit status, -1 when the tool could not run
  std::string out;     // standard output
  std::string err;     // standard error
};

// Runs the program at `exe` with `args` (no shell is involved).
ToolResult RunProgram(const std::string& exe, const std::vector<std::string>& args,
                      const std::string& stdinText = "");

}  // namespace testsupport

#endif
