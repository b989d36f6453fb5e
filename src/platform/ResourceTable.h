// A table of numbered resources kept in a text file of the resource folder
// ("windows.tsv", "dialogs.tsv"): read whole, parsed, then looked up by
// number. Main thread only.
#pragma once

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "host/ResourceFolder.h"

namespace platform {

// The fields of a table line between `sep`s (an empty line is one empty
// field).
inline std::vector<std::string> SplitFields(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : s) {
    if (c == sep) {
      out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  out.push_back(cur);
  return out;
}

// A field of at most six decimal digits from lo to hi.
inline bool FieldNumber(const std::string& s, int lo, int hi, int* out) {
  if (s.empty() || s.size() > 6) return false;
  int v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v < lo || v > hi) return false;
  *out = v;
  return true;
}

// Calls `line(number, fields)` for each line of a table's text that is
// neither empty nor a comment ('#'), a final CR dropped and its fields split
// at tabs; stops, answering false, at the first line `line` refuses.
template <class Fn>
bool ForEachTableLine(const std::string& text, Fn line) {
  std::istringstream in(text);
  std::string s;
  int number = 0;
  while (std::getline(in, s)) {
    ++number;
    if (!s.empty() && s.back() == '\r') s.pop_back();
    if (s.empty() || s[0] == '#') continue;
    if (!line(number, SplitFields(s, '\t'))) return false;
  }
  return true;
}

template <class Resource>
class ResourceTable {
 public:
  // Parses the text of `fileName` into the table, or answers false with
  // the reason.
  using Parser = bool (*)(const std::string& text, const std::string& fileName,
                          std::map<int, Resource>* table, std::string* error);

  ResourceTable(const char* fileName, Parser parse) : name_(fileName), parse_(parse) {}

  // Reads and parses `path`; only a whole good file replaces the table.
  bool Load(const std::string& path, std::string* error) {
    std::ifstream f(path, std::ios::binary);
    if (!f) {
      if (error) *error = path + ": cannot be read";
      return false;
    }
    std::stringstream ss;
    ss << f.rdbuf();
    std::map<int, Resource> table;
    if (!parse_(ss.str(), path, &table, error)) return false;
    table_ = std::move(table);
    loaded_ = true;
    return true;
  }

  // Resource `id`, or null. The first look-up loads the file from the
  // resource folder; a file that cannot be loaded is reported on stderr
  // once and leaves the table empty.
  const Resource* Find(int id) {
    if (!loaded_) {
      loaded_ = true;
      const std::string folder = host::ResourceFolder(name_);
      std::string error;
      if (folder.empty() || !Load(folder + "/" + name_, &error))
        std::fprintf(stderr, "%s\n",
                     error.empty() ? (std::string(name_) + ": not found in the resource folder").c_str()
                                   : error.c_str());
    }
    auto it = table_.find(id);
    return it == table_.end() ? nullptr : &it->second;
  }

 private:
  const char* name_;
  Parser parse_;
  std::map<int, Resource> table_;
  bool loaded_ = false;
};

}  // namespace platform
