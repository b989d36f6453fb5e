// What the edit tool's tests share: the lines of its output, a field of a
// dump line as printed, the tables an undo step must give back, and the
// MusicXML export of a saved score checked against the DTD (skipped where
// xmllint or the DTD catalog is missing).
#ifndef TALLOWMERE_TESTS_EDITOR_EDITSCRIPT_H
#define TALLOWMERE_TESTS_EDITOR_EDITSCRIPT_H

#include <sys/stat.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/core/RunTool.h"

namespace editscript {

inline const std::string& Catalog() {
  static const std::string path = std::string(TM_SHARED_DIR) + "/musicxml-1.0/catalog.xml";
  return path;
}

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The value of a field of a dump line, as printed; an array runs to its
// closing bracket. "" when the line has no such field.
inline std::string Field(const std::string& line, const std::string& name) {
  const std::string key = "\"" + name + "\":";
  const size_t at = line.find(key);
  if (at == std::string::npos) return "";
  const size_t from = at + key.size();
  if (line[from] == '[') {
    int depth = 0;
    for (size_t i = from; i < line.size(); ++i) {
      if (line[i] == '[') ++depth;
      if (line[i] == ']' && --depth == 0) return line.substr(from, i + 1 - from);
    }
  }
  return line.substr(from, line.find(",\"", from) - from);
}

// The streams' lengths and checksums, the page starts and the rectangles.
inline std::string Tables(const std::string& line) {
  return Field(line, "lengths") + Field(line, "crc") + Field(line, "pagestarts") + Field(line, "rects");
}

// "" when the score exports and the file is valid; else what went wrong.
inline std::string Export(const std::string& opt, const std::string& xml) {
  const testsupport::ToolResult r = testsupport::RunProgram(TM_TOOL, {"export", "musicxml", opt, xml});
  if (r.status != 0) return "export failed: " + r.out + r.err;
  struct stat st;
  if (stat(Catalog().c_str(), &st) != 0 || access("/usr/bin/xmllint", X_OK) != 0) return "";
  const testsupport::ToolResult v = testsupport::RunProgram(
      "/usr/bin/env", {"XML_CATALOG_FILES=" + Catalog(), "/usr/bin/xmllint", "--noout", "--nonet",
                       "--valid", xml});
  return v.status == 0 ? "" : v.out + v.err;
}

}  // namespace editscript

#endif
