// What the callers of each message pass. A message not listed takes no
// arguments, so its text may hold no conversion. Keep this table in step
// with the calls: a caller that passes other arguments than its line here
// reads them wrongly.
#include "Code/Unicode/Utils/ResStrings.h"

#include <map>
#include <string>

namespace {

struct MessageArgs {
  unsigned id;
  const char* kinds;
};

const MessageArgs kMessageArgs[] = {
    {447, "i"},  // the scan table is full: the number of scans it holds
    {766, "ii"},  // a note MusicXML cannot pitch: its bar and part
};

std::map<unsigned, std::string>& Declared() {
  static auto* declared = new std::map<unsigned, std::string>;
  return *declared;
}

}  // namespace

void ResDeclareArgsForTesting(unsigned id, const char* kinds) { Declared()[id] = kinds ? kinds : ""; }

const char* ResArgKinds(unsigned id) {
  auto it = Declared().find(id);
  if (it != Declared().end()) return it->second.c_str();
  for (const MessageArgs& m : kMessageArgs)
    if (m.id == id) return m.kinds;
  return "";
}
