/*
 * Serves numbered strings from one process-wide table that is filled from strings.tsv on first
 * use. The lookup functions take the table's mutex, call Load, then read the maps, so no start-up
 * call is needed and threads may arrive in any order. Load passes a line through Unescape, UTF-8
 * decoding and ResCheckFormat before storing it both as UTF-16 and as bytes. Refusals are
 * collected beside the strings, and ResStrings_UseFolder restarts the whole process with another
 * folder.
 */
#include "Code/Unicode/Utils/ResStrings.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "Code/Unicode/Utils/CodePages.h"
#include "host/ResourceFolder.h"

namespace {

// The mutex guards every other field. text and bytes are filled together and so have the same
// keys; keeping both forms spares LoadStringA a conversion per call.
struct Table {
  std::mutex lock;
  bool loaded = false;
  std::string folder;
  std::map<unsigned, std::u16string> text;
  std::map<unsigned, std::string> bytes;
  std::vector<std::string> problems;
};

// Initialization of a function-local static runs once even when several threads arrive together.
Table& TheTable() {
  static Table* t = new Table;  // the reading task may load strings during exit
  return *t;
}

std::string FindFolder() { return host::ResourceFolder("strings.tsv"); }

// Returns false for an unknown escape or a lone backslash at the end, with *out then holding just
// the part converted so far. The character after a backslash is consumed with it, so two
// backslashes followed by n give one backslash and an n, not a line break.
bool Unescape(const std::string& raw, std::string* out) {
  out->clear();
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '\\') {
      out->push_back(raw[i]);
      continue;
    }
    if (++i == raw.size()) return false;
    switch (raw[i]) {
      case 'n': out->push_back('\n'); break;
      case 't': out->push_back('\t'); break;
      case '\\': out->push_back('\\'); break;
      default: return false;
    }
  }
  return true;
}

// Needs the lock held and t.folder already set, since the message is prefixed with it.
void Problem(Table& t, const std::string& what) {
  t.problems.push_back(what);
  std::fprintf(stderr, "%s/strings.tsv: %s\n", t.folder.c_str(), what.c_str());
}

// Caller holds the lock.
void Load(Table& t) {
  if (t.loaded) return;
  // Set before anything can fail, so a missing folder or file is reported once rather than on
  // every lookup. ResStrings_UseFolder clears it to force another attempt.
  t.loaded = true;
  t.text.clear();
  t.bytes.clear();
  t.problems.clear();
  // A folder chosen through ResStrings_UseFolder is kept; the search runs just for an empty one.
  if (t.folder.empty()) t.folder = FindFolder();
  if (t.folder.empty()) {
    std::fprintf(stderr, "No resource folder with strings.tsv was found; set TALLOWMERE_RESOURCES.\n");
    return;
  }
  std::ifstream in(t.folder + "/strings.tsv", std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "%s/strings.tsv cannot be read.\n", t.folder.c_str());
    return;
  }
  std::string line;
  int lineNo = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    size_t tab = line.find('\t');
    // Without a tab this takes the whole line, which the test below then refuses.
    std::string num = line.substr(0, tab);
    char* end = nullptr;
    unsigned long id = num.empty() ? 0 : std::strtoul(num.c_str(), &end, 10);
    // The order matters: end is still null when num is empty, so num.empty() must come before
    // *end. "12x" fails because parsing stops at the x. The minus test is there because strtoul
    // accepts a sign and wraps the value; a number too large for it comes back as ULONG_MAX and
    // fails the range test.
    if (tab == std::string::npos || num.empty() || *end || num[0] == '-' || id > 32767) {
      Problem(t, "line " + std::to_string(lineNo) + ": not a number, a tab and a text");
      continue;
    }
    std::string label = "message " + std::to_string(id);
    std::string utf8;
    if (!Unescape(line.substr(tab + 1), &utf8)) {
      Problem(t, label + ": a backslash that is not \\n, \\t or \\\\");
      continue;
    }
    size_t bad = 0;
    std::u16string text = codepage::Decode(utf8.data(), utf8.size(), kTextEncodingUTF8, &bad);
    if (bad) {
      Problem(t, label + ": the text is not valid UTF-8");
      continue;
    }
    // The first entry wins, even one stored as empty because its format was refused. A line
    // dropped for a bad escape or bad UTF-8 leaves its number free for a later line.
    if (t.text.count(unsigned(id))) {
      Problem(t, label + ": given twice (line " + std::to_string(lineNo) + ")");
      continue;
    }
    std::string why;
    if (!ResCheckFormat(text, ResArgKinds(unsigned(id)), &why)) {
      // The number is stored with an empty text instead of being left out, so ResStrings_Has still
      // answers true and callers format nothing.
      t.text[unsigned(id)] = u"";
      t.bytes[unsigned(id)] = "";
      Problem(t, label + ": " + why + "; the text is not used");
      continue;
    }
    t.text[unsigned(id)] = text;
    t.bytes[unsigned(id)] = utf8;
  }
}

// 'c' counts as an integer because a character travels through variable arguments as an int.
// Length modifiers get 0, so "%ld" is refused at its 'l'.
char KindOfLetter(char16_t c) {
  switch (c) {
    case 'd': case 'i': case 'o': case 'u': case 'x': case 'X': case 'c': return 'i';
    case 'e': case 'E': case 'f': case 'F': case 'g': case 'G': return 'f';
    case 's': return 's';
    case 'p': return 'p';
    default: return 0;
  }
}

const char* KindName(char k) {
  switch (k) {
    case 'i': return "an integer";
    case 'f': return "a number with a fraction";
    case 's': return "a text";
    case 'p': return "a pointer";
  }
  return "nothing";
}

}  // namespace

namespace {

// Placeholders may repeat, be left out or come in any order. With count 2, "%2 of %1" and "100%%"
// pass, while "%3" and "100%" fail. One digit is read, so "%12" is %1 followed by a plain 2.
bool CheckPlaceholders(const std::u16string& text, int count, std::string* why) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') continue;
    if (i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9') {
      if (text[i + 1] - '0' > count) {
        *why = "it has placeholder %" + std::string(1, char(text[i + 1])) + " but its callers pass " +
               std::to_string(count);
        return false;
      }
      ++i;
      continue;
    }
    if (i + 1 < text.size() && text[i + 1] == '%') {
      ++i;
      continue;
    }
    *why = "a '%' that is not one of its placeholders";
    return false;
  }
  return true;
}

}  // namespace

// Matches conversions to kinds from left to right. For kinds "si", "%s: %d" passes and so does
// "%s" alone, since printf ignores surplus arguments; "%d: %s" fails at conversion 1. *why is
// written just on failure.
bool ResCheckFormat(const std::u16string& text, const char* kinds, std::string* why) {
  if (kinds[0] == '#') return CheckPlaceholders(text, kinds[1] - '0', why);
  size_t used = 0, nkinds = std::char_traits<char>::length(kinds);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') continue;
    size_t j = i + 1;
    while (j < text.size() && !((text[j] >= 'a' && text[j] <= 'z') ||
                                (text[j] >= 'A' && text[j] <= 'Z') || text[j] == '%'))
      ++j;
    // A '%' with no letter before the end takes no argument: harmless.
    if (j == text.size()) break;
    if (text[j] == '%') {
      // Moves past the second '%', which would otherwise be taken for the start of a new
      // conversion.
      i = j;
      continue;
    }
    char kind = KindOfLetter(text[j]);
    if (!kind) {
      *why = "conversion " + std::to_string(used + 1) + " is not one the program formats";
      return false;
    }
    // Must come before kinds[used] is read, as used may already equal the number of kinds.
    if (used >= nkinds) {
      *why = "it has more conversions than the " + std::to_string(nkinds) +
             " argument(s) its callers pass";
      return false;
    }
    if (kinds[used] != kind) {
      *why = "conversion " + std::to_string(used + 1) + " takes " + KindName(kind) +
             " but its callers pass " + KindName(kinds[used]);
      return false;
    }
    ++used;
    i = j;
  }
  return true;
}

// Returns the units stored, terminator excluded. 0 means missing or empty alike; ResStrings_Has
// tells the two apart. The first argument is ignored.
int UniLoadString(void*, unsigned id, char16_t* buffer, int capacity) {
  if (!buffer || capacity <= 0) return 0;
  buffer[0] = 0;
  Table& t = TheTable();
  std::lock_guard<std::mutex> guard(t.lock);
  Load(t);
  auto it = t.text.find(id);
  if (it == t.text.end()) return 0;
  size_t n = it->second.size();
  if (n > size_t(capacity - 1)) {
    n = size_t(capacity - 1);
    // Never leave the first half of a surrogate pair at the end.
    if (n > 0 && it->second[n - 1] >= 0xD800 && it->second[n - 1] <= 0xDBFF) --n;
  }
  it->second.copy(buffer, n);
  // copy() writes no terminator.
  buffer[n] = 0;
  return int(n);
}

int LoadStringA(void*, unsigned id, char* buffer, int capacity) {
  if (!buffer || capacity <= 0) return 0;
  buffer[0] = 0;
  Table& t = TheTable();
  std::lock_guard<std::mutex> guard(t.lock);
  Load(t);
  auto it = t.bytes.find(id);
  if (it == t.bytes.end()) return 0;
  size_t n = it->second.size();
  // it->second[n] is the first byte left out; while it is a continuation byte, the cut would split
  // a character. For bytes 6E C3 A9 and capacity 3, n starts at 2, sees A9, and drops to 1,
  // leaving the 6E alone.
  if (n > size_t(capacity - 1)) {
    n = size_t(capacity - 1);
    while (n > 0 && (static_cast<unsigned char>(it->second[n]) & 0xC0) == 0x80) --n;
  }
  it->second.copy(buffer, n);
  buffer[n] = 0;
  return int(n);
}

bool ResStrings_Has(unsigned id) {
  Table& t = TheTable();
  std::lock_guard<std::mutex> guard(t.lock);
  Load(t);
  return t.text.count(id) != 0;
}

// *text is assigned under the lock and is the caller's own copy, so a later reload does not affect
// it. It is left alone when the answer is false.
bool ResStrings_Get(unsigned id, std::u16string* text) {
  Table& t = TheTable();
  std::lock_guard<std::mutex> guard(t.lock);
  Load(t);
  auto it = t.text.find(id);
  if (it == t.text.end()) return false;
  *text = it->second;
  return true;
}

// Load comes first because it is what finds the folder.
std::string ResStrings_Folder() {
  Table& t = TheTable();
  std::lock_guard<std::mutex> guard(t.lock);
  Load(t);
  return t.folder;
}

// Switching and reloading happen under one lock, so no other thread sees the new folder with the
// old strings. An empty folder makes Load search again.
void ResStrings_UseFolder(const std::string& folder) {
  Table& t = TheTable();
  std::lock_guard<std::mutex> guard(t.lock);
  t.folder = folder;
  t.loaded = false;
  Load(t);
}

std::vector<std::string> ResStrings_Problems() {
  Table& t = TheTable();
  std::lock_guard<std::mutex> guard(t.lock);
  Load(t);
  return t.problems;
}

// Ascending, as std::map iterates in key order, and including numbers whose text was refused for
// its format.
std::vector<unsigned> ResStrings_Numbers() {
  Table& t = TheTable();
  std::lock_guard<std::mutex> guard(t.lock);
  Load(t);
  std::vector<unsigned> out;
  for (const auto& kv : t.text) out.push_back(kv.first);
  return out;
}
