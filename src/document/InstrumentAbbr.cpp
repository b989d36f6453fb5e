// Instrument abbreviations from the instrument-name tables.
#include "document/InstrumentAbbr.h"

#include <unicode/uchar.h>

#include <string>

#include "Code/Unicode/Utils/UniString.h"
#include "document/InstrumentFiles.h"

namespace {

// instAbbr returns this buffer, so its result holds only until the next call.
char16_t abbr[kAbbrUnits];

// Changes one unit at a time and so keeps the length: positions found in the lower-case text also
// fit the original.
std::u16string Lower(const std::u16string& s) {
  std::u16string out = s;
  for (char16_t& c : out) c = static_cast<char16_t>(u_tolower(c));
  return out;
}

// The start of the word after the one at p: the run of letters and digits,
// then the run of other characters.
size_t NextWordStart(const std::u16string& s, size_t p) {
  while (p < s.size() && alphanumeric(s[p])) ++p;
  while (p < s.size() && !alphanumeric(s[p])) ++p;
  return p;
}

// The best match so far, carried through all the tables; `at` and `length` mark the part of the
// input to replace.
struct Best {
  std::u16string abbr;
  size_t length = 0;
  size_t at = 0;
  bool found = false;
};

void SearchTable(const char* table, long size, const std::u16string& input, Best* best) {
  long pos = 0;
  InstrumentEntry e;
  while (InstrumentEntryAt(table, size, pos, &e)) {
    pos = e.next;
    std::u16string name = InstrumentTextToUnicode(e.name);
    // Only a longer name can replace the best one, so of two equally long names the first met wins
    // and the order of the tables matters.
    if (name.empty() || name.size() <= best->length || name.size() > input.size()) continue;
    std::u16string lname = Lower(name);
    size_t p = 0;
    while (p + lname.size() <= input.size()) {
      if (_Uni_strnicmp(input.c_str() + p, lname.c_str(), lname.size()) == 0) {
        // An entry without an abbreviation is never taken, even when its name matches.
        if (e.abbr) {
          best->abbr = InstrumentTextToUnicode(e.abbr);
          best->length = name.size();
          best->at = p;
          best->found = true;
          break;
        }
      }
      size_t q = NextWordStart(input, p);
      // No progress means that the end of the input is reached.
      if (q == p) break;
      p = q;
    }
  }
}

// Keeps three characters of each word and adds a point when the next one is not a space: "Bass
// drum" gives "Bas. dru.", while "Sax" stays whole.
std::u16string CutWords(const std::u16string& s) {
  std::u16string out;
  int inWord = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    char16_t c = s[i];
    if (u_isspace(c) || c == u'-') {
      out += c;
      inWord = 0;
      continue;
    }
    if (inWord < 3) {
      out += c;
      ++inWord;
      if (inWord == 3 && i + 1 < s.size() && !u_isspace(s[i + 1])) out += u'.';
    }
  }
  return out;
}

}  // namespace

// Unicode's letter and digit classes, as the platform's wide-character
// classification gives them; the C library's would know only ASCII here.
bool alphanumeric(char16_t ch) { return u_isalnum(ch) || Uni_isCJKalnum(ch); }

const char16_t* instAbbr(const char16_t* name) {
  std::u16string input = name ? std::u16string(name) : std::u16string();
  std::u16string result;
  if (!input.empty()) {
    std::u16string lower = Lower(input);
    Best best;
    for (int t = 0; t < 3; ++t) {
      InstrumentFileSet set = InstrumentFilesInLookupOrder(t);
      if (set.names) SearchTable(set.names, set.namesSize, lower, &best);
    }
    if (best.found) {
      // The text around the match keeps its own case: with "Vln." for "violin", "Solo Violin" has
      // at = 5 and length = 6 and gives "Solo Vln.".
      result = input.substr(0, best.at) + best.abbr + input.substr(best.at + best.length);
    } else {
      result = CutWords(input);
    }
  }
  // A longer result is cut to leave one unit for the closing zero.
  size_t n = result.size() < kAbbrUnits - 1 ? result.size() : kAbbrUnits - 1;
  result.copy(abbr, n);
  abbr[n] = 0;
  return abbr;
}
