// The engine's score model as JSON, shared by the engine and engine-score
// commands: systems of staves of bars, items by kind, enumerations by name,
// texts as UTF-8, in the model's output units.
#ifndef TALLOWMERE_TOOLS_ENGINEMODELJSON_H
#define TALLOWMERE_TOOLS_ENGINEMODELJSON_H

#include <functional>
#include <string>

#include "Code/Varden/Mscript.h"

namespace tool {

std::string ModelRational(int r);  // "n/d", "-" when unset
std::string ModelUtf8(const char* text);
std::string ModelPoint(geometry_point p);
std::string ModelList(int n, const std::function<std::string(int)>& item);
std::string ModelChordJson(const MScriptChord& c);
std::string ModelItemJson(const MScriptBarItem& it);
std::string ModelBarJson(const MScriptBar& bar);
// A stave with its line count.
std::string ModelStaveJson(const MScriptStave& st, int lines);
// A system's slurs and staves; lines(k) the line count of stave k.
std::string ModelSystemJson(const MScriptSystem& sys, const std::function<int(int)>& lines);

}  // namespace tool

#endif
