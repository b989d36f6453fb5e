/*
 * Reads JSON text into a tree of JsonValue by recursive descent, and formats numbers and strings
 * for writing. ParseJson runs a Parser over the whole text, and ReadJsonFile puts the file's path
 * before its message. Each parsing step advances one shared offset, and the first failure stops
 * the parse. Lookups in the tree do not fail: an absent member reads as a shared null value.
 */
#include "pagegen/lib/Json.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace pagegen {

namespace {

// State of one parse. The text is held by reference and must outlive the parser; i is the offset
// of the next unread character.
struct Parser {
  const std::string& s;
  size_t i = 0;
  std::string error;
  int depth = 0;

  void space() {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\n' || s[i] == '\r' || s[i] == '\t')) ++i;
  }
  // Keeps the first message only, and returns false so that callers can fail and return in one
  // statement.
  bool fail(const std::string& what) {
    if (error.empty()) error = what + " at offset " + std::to_string(i);
    return false;
  }
  bool literal(const char* word) {
    size_t n = std::char_traits<char>::length(word);
    if (s.compare(i, n, word) != 0) return fail("bad literal");
    i += n;
    return true;
  }
  // Adds four hex digits to *c, which the caller must set to 0 first. The offset stays advanced
  // when a digit is bad, so a caller that wants to go on has to restore it.
  bool hex4(unsigned* c) {
    if (i + 4 > s.size()) return false;
    for (int k = 0; k < 4; ++k) {
      const char h = s[i++];
      const int d = h >= '0' && h <= '9' ? h - '0' : h >= 'a' && h <= 'f' ? h - 'a' + 10 : h >= 'A' && h <= 'F' ? h - 'A' + 10 : -1;
      if (d < 0) return false;
      *c = *c * 16 + unsigned(d);
    }
    return true;
  }
  // Appends a code point as one to four UTF-8 bytes, by its size. 0x20AC takes the three-byte
  // branch and gives E2 82 AC.
  static void utf8(unsigned c, std::string* out) {
    if (c < 0x80) {
      *out += char(c);
    } else if (c < 0x800) {
      *out += char(0xC0 | (c >> 6));
      *out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      *out += char(0xE0 | (c >> 12));
      *out += char(0x80 | ((c >> 6) & 0x3F));
      *out += char(0x80 | (c & 0x3F));
    } else {
      *out += char(0xF0 | (c >> 18));
      *out += char(0x80 | ((c >> 12) & 0x3F));
      *out += char(0x80 | ((c >> 6) & 0x3F));
      *out += char(0x80 | (c & 0x3F));
    }
  }
  // Expects the offset on the opening quote and leaves it after the closing one. Text is appended
  // to *out, so callers pass an empty string.
  bool string(std::string* out) {
    if (i >= s.size() || s[i] != '"') return fail("string expected");
    ++i;
    while (i < s.size() && s[i] != '"') {
      char c = s[i++];
      if (c == '\\') {
        if (i >= s.size()) return fail("bad escape");
        char e = s[i++];
        switch (e) {
          case 'n': *out += '\n'; break;
          case 't': *out += '\t'; break;
          case 'r': *out += '\r'; break;
          case 'b': *out += '\b'; break;
          case 'f': *out += '\f'; break;
          case 'u': {
            unsigned c = 0;
            if (!hex4(&c)) return fail("bad escape");
            // A surrogate pair is one character.
            if (c >= 0xD800 && c < 0xDC00 && i + 6 <= s.size() && s[i] == '\\' && s[i + 1] == 'u') {
              // Remembers where the second escape starts: if it is no low surrogate, it is read
              // again as a character of its own. The pair D83D DE00 gives 0x10000 + (0x3D << 10) +
              // 0x200 = 0x1F600.
              const size_t back = i;
              i += 2;
              unsigned low = 0;
              if (hex4(&low) && low >= 0xDC00 && low < 0xE000) c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
              else i = back;
            }
            utf8(c, out);
            break;
          }
          // Covers the quote, the backslash and the slash, which stand for themselves; any other
          // escaped character is kept the same way.
          default: *out += e;
        }
      } else {
        *out += c;
      }
    }
    if (i >= s.size()) return fail("unterminated string");
    ++i;
    return true;
  }
  // Parses one value and recurses for members and items. The depth limit bounds the recursion: 64
  // levels pass, the 65th fails. Error returns may leave depth raised, which does not matter
  // because a false result ends the whole parse.
  bool value(JsonValue* v) {
    if (++depth > 64) return fail("too deep");
    space();
    if (i >= s.size()) return fail("value expected");
    char c = s[i];
    bool ok = true;
    if (c == '{') {
      v->kind = JsonValue::kObject;
      ++i;
      space();
      if (i < s.size() && s[i] == '}') {
        ++i;
      } else {
        for (;;) {
          space();
          std::string key;
          // Runs again after each comma, so a comma before the closing brace fails here with
          // "string expected".
          if (!string(&key)) return false;
          space();
          if (i >= s.size() || s[i] != ':') return fail("':' expected");
          ++i;
          if (!value(&v->members[key])) return false;
          space();
          if (i < s.size() && s[i] == ',') {
            ++i;
            continue;
          }
          if (i < s.size() && s[i] == '}') {
            ++i;
            break;
          }
          return fail("',' or '}' expected");
        }
      }
    } else if (c == '[') {
      v->kind = JsonValue::kArray;
      ++i;
      space();
      if (i < s.size() && s[i] == ']') {
        ++i;
      } else {
        for (;;) {
          // The item is added first and parsed in place. Deeper calls add to the vectors of their
          // own values, so the reference to this last item stays valid.
          v->items.emplace_back();
          if (!value(&v->items.back())) return false;
          space();
          if (i < s.size() && s[i] == ',') {
            ++i;
            continue;
          }
          if (i < s.size() && s[i] == ']') {
            ++i;
            break;
          }
          return fail("',' or ']' expected");
        }
      }
    } else if (c == '"') {
      v->kind = JsonValue::kString;
      ok = string(&v->text);
    } else if (c == 't' || c == 'f') {
      v->kind = JsonValue::kBool;
      v->boolean = c == 't';
      ok = literal(c == 't' ? "true" : "false");
    } else if (c == 'n') {
      ok = literal("null");
    } else {
      const char* start = s.c_str() + i;
      char* end = nullptr;
      v->kind = JsonValue::kNumber;
      v->number = std::strtod(start, &end);
      // strtod consumed nothing, so no number starts here; a stray ']' after a comma ends up here
      // as well.
      if (end == start) return fail("value expected");
      i += size_t(end - start);
    }
    --depth;
    return ok;
  }
};

// Shared result of failed lookups. Being returned by reference, it lets chained lookups such as
// v["a"]["b"] run through missing members.
const JsonValue kNullValue;

}  // namespace

const JsonValue& JsonValue::operator[](const std::string& key) const {
  auto it = members.find(key);
  return it == members.end() ? kNullValue : it->second;
}

// The fallback also stands in for a member that is there but is not a number, such as a string or
// null.
double JsonValue::num(const std::string& key, double fallback) const {
  const JsonValue& v = (*this)[key];
  return v.kind == kNumber ? v.number : fallback;
}

// On failure *out may hold the part that was read before the error. The error pointer may be null
// here, but not in ReadJsonFile.
bool ParseJson(const std::string& text, JsonValue* out, std::string* error) {
  Parser p{text, 0, std::string(), 0};
  *out = JsonValue();
  bool ok = p.value(out);
  if (ok) {
    p.space();
    // A value followed by anything but white space is refused.
    if (p.i != text.size()) ok = p.fail("trailing text");
  }
  if (!ok && error != nullptr) *error = p.error;
  return ok;
}

bool ReadJsonFile(const std::string& path, JsonValue* out, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = "cannot read " + path;
    return false;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  std::string why;
  if (!ParseJson(ss.str(), out, &why)) {
    *error = path + ": not JSON (" + why + ")";
    return false;
  }
  return true;
}

std::string JsonNumber(double v, int digits) {
  // JSON has no notation for infinity or NaN.
  if (!std::isfinite(v)) return "null";
  char buf[64];
  if (v == std::floor(v) && std::fabs(v) < 1e15) {
    std::snprintf(buf, sizeof buf, "%.0f", v);
  } else {
    std::snprintf(buf, sizeof buf, "%.*f", digits, v);
    // Trailing zeros say nothing.
    std::string t(buf);
    while (!t.empty() && t.back() == '0') t.pop_back();
    // With three digits, 2.5 is printed as 2.500 and cut to 2.5, while 2.0004 becomes 2.000, then
    // "2." and finally 2.
    if (!t.empty() && t.back() == '.') t.pop_back();
    return t;
  }
  return buf;
}

std::string JsonQuote(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

}  // namespace pagegen
