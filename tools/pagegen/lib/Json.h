// A small JSON reader for the truth and result files the tools exchange.
#ifndef TALLOWMERE_TOOLS_PAGEGEN_JSON_H
#define TALLOWMERE_TOOLS_PAGEGEN_JSON_H

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace pagegen {

struct JsonValue {
  enum Kind { kNull, kBool, kNumber, kString, kArray, kObject } kind = kNull;
  double number = 0;
  bool boolean = false;
  std::string text;
  std::vector<JsonValue> items;
  std::map<std::string, JsonValue> members;

  // A member, or a null value when there is none.
  const JsonValue& operator[](const std::string& key) const;
  double num(const std::string& key, double fallback = 0) const;
  bool has(const std::string& key) const { return members.count(key) != 0; }
};

// Parses a whole text; false with a message when it is not JSON.
bool ParseJson(const std::string& text, JsonValue* out, std::string* error);
// Reads and parses a file.
bool ReadJsonFile(const std::string& path, JsonValue* out, std::string* error);
// A number as JSON: integers without a fraction, others with up to `digits`.
std::string JsonNumber(double v, int digits = 3);
std::string JsonQuote(const std::string& s);

}  // namespace pagegen

#endif
