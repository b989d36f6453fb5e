// The edit subcommand's lines that make items, copy and paste: run by
// cmd_edit.cpp, which owns the script.
#ifndef TALLOWMERE_TOOLS_TALLOWMERE_TOOL_EDITCREATE_H
#define TALLOWMERE_TOOLS_TALLOWMERE_TOOL_EDITCREATE_H

#include <string>
#include <vector>

namespace tool {

// Runs one of the lines
//   create NAME ARGS...   a creating operation by its name (CreateClef 3,
//                         CreateTuplet 3 0 1, AddSystemTextToPage X Y, ...)
//   copy                  the selection into the cut buffer
//   paste                 the cut buffer into the score
//   tuplet-brackets on|off
// *handled is false for any other line. The answer is "" when the line ran,
// else what is wrong with it.
std::string RunCreateLine(const std::vector<std::string>& w, bool* handled);
class Json;
// Adds the dump's fields for placing mode ("placing"), the cut buffer
// ("cut", hex, "" when empty) and the item dialogs opened ("dialogs").
void AddCreateDumpFields(Json* j);

}  // namespace tool

#endif
