/*
 * Turns the text of the window table into records keyed by window number and answers lookups by
 * number. Loading and lookup share one table object, which is handed the parser below. The parser
 * keeps no state between calls, so it can also be run on text of its own.
 */
#include "platform/WindowResources.h"

#include <sstream>
#include <vector>

#include "platform/ResourceTable.h"

namespace {

// Built on the first call, so it does not depend on the order in which other files' globals are
// set up.
platform::ResourceTable<WindowResource>& Table() {
  static platform::ResourceTable<WindowResource> table("windows.tsv", ParseWindowResources);
  return table;
}

}  // namespace

bool ParseWindowResources(const std::string& text, const std::string& fileName,
                          std::map<int, WindowResource>* out, std::string* error) {
  std::map<int, WindowResource> table;
  int lineNo = 0;
  // Captures lineNo by reference, so a message names the line being read when it is made.
  auto fail = [&](const std::string& what) {
    if (error) *error = fileName + ":" + std::to_string(lineNo) + ": " + what;
    return false;
  };
  const bool ok = platform::ForEachTableLine(text, [&](int at, const std::vector<std::string>& f) {
    lineNo = at;
    if (f.size() != 6) return fail("expected 6 tab-separated fields");
    WindowResource r;
    if (!platform::FieldNumber(f[0], 128, 32767, &r.id)) return fail("bad window number \"" + f[0] + "\"");
    // Without this check the assignment at the end would silently replace the earlier window.
    if (table.count(r.id)) return fail("window " + f[0] + " given twice");
    if (f[1] == "document") r.windowClass = host::WindowClass::Document;
    else if (f[1] == "floating") r.windowClass = host::WindowClass::Floating;
    else if (f[1] == "modal") r.windowClass = host::WindowClass::Modal;
    else if (f[1] == "toolbar") r.windowClass = host::WindowClass::Toolbar;
    else return fail("unknown window class \"" + f[1] + "\"");
    if (!platform::FieldNumber(f[2], 1, 32767, &r.width) || !platform::FieldNumber(f[3], 1, 32767, &r.height))
      return fail("bad size");
    r.title = f[4];
    // The order must match the kWR bits: "zoom" at index 3 gives 1u << 3 = 8, kWRZoom.
    static const char* const kNames[] = {"close", "collapse", "grow", "zoom",
                                         "liveresize", "noshadow", "independent"};
    if (f[5] != "-") {
      // "-" counts only as the whole field; "close,-" is refused as unknown.
      for (const std::string& a : platform::SplitFields(f[5], ',')) {
        unsigned bit = 0;
        for (unsigned i = 0; i < 7; ++i)
          if (a == kNames[i]) bit = 1u << i;
        if (!bit) return fail("unknown attribute \"" + a + "\"");
        r.attributes |= bit;
      }
    }
    table[r.id] = r;
    return true;
  });
  if (!ok) return false;
  *out = std::move(table);
  return true;
}

bool LoadWindowResources(const std::string& path, std::string* error) { return Table().Load(path, error); }

const WindowResource* FindWindowResource(int id) { return Table().Find(id); }
