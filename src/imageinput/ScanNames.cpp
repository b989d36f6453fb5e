// Next scan name from the names in the page store; the scan log.
#include "imageinput/ScanNames.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/File.h"
#include "platform/Msgs.h"
#include "platform/WorkFolder.h"

namespace imageinput {

// Proposes the next scan name and writes the scan log. Naming keeps its stem in lastScName:
// getNextScanName may first replace it, after a restored backup or when no stem is set, then finds
// the highest number used behind it and returns one more. The log remembers one function name per
// depth and whether this run has started its file, and opens and closes that file for each entry.
const char16_t kUseDefaultStem[] = u"!*Use*Default*!";
std::u16string lastScName = kUseDefaultStem;

namespace {

constexpr size_t kNameMax = 39;       // units of a scan name
constexpr size_t kNameAndNumber = 38; // stem, separators and number together
constexpr size_t kDefaultStemMax = 31;
constexpr long kNumberCap = 100000000;  // numbers are read up to 9 digits
constexpr int kWorkNameUnits = 261;     // a work folder name and its terminator

std::u16string Lookup(int16_t id) {
  char16_t buf[256] = {};
  Msgs_Lookup(id, buf, 256);
  return std::u16string(buf);
}

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

bool StartsWith(const std::u16string& s, const std::u16string& prefix) {
  return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

std::u16string Decimal(long n) {
  std::string d = std::to_string(n);
  return std::u16string(d.begin(), d.end());
}

// The value of an all-digit text, capped so that it cannot overflow.
long DigitsValue(const std::u16string& text, size_t from, size_t maxDigits) {
  long v = 0;
  for (size_t i = from; i < text.size() && i - from < maxDigits && IsDigit(text[i]); ++i) {
    v = v * 10 + (text[i] - u'0');
    // Stopping here keeps v below 1000000000 even after the next multiplication, so it fits a
    // 32-bit long.
    if (v >= kNumberCap) return kNumberCap;
  }
  return v;
}

}  // namespace

ScanNameTexts ScanNameTexts::Load() {
  ScanNameTexts t;
  t.defaultStem = Lookup(1188);
  t.text1005 = Lookup(1005);
  t.text636 = Lookup(636);
  t.separator = Lookup(615);
  t.emptyName = Lookup(647);
  return t;
}

void SetLastScName(const std::u16string& stem) {
  lastScName = stem.substr(0, kLastScNameUnits);
}

// An empty text counts as all numbers, so getNextScanName tests for an empty rest first.
bool allNumbers(const std::u16string& text) {
  for (char16_t c : text)
    if (!IsDigit(c)) return false;
  return true;
}

// Digits and spaces go in any mixture: "Aria 2 12" becomes "Aria". A name of digits alone becomes
// empty.
std::u16string LoseEndNumbers(const std::u16string& name) {
  size_t n = name.size();
  while (n > 0 && (IsDigit(name[n - 1]) || name[n - 1] == u' ')) --n;
  return name.substr(0, n);
}

std::u16string getNextScanName(const ScanStoreView& store, const ScanNameTexts& texts) {
  // After the autosave backup was restored the stem comes from the scan of
  // the last score page that has one.
  if (lastScName.compare(0, 12, u"_BackupFile_") == 0) {
    // If no page leads to a scan, the default stem stays and the next step builds a name from it.
    std::u16string found = kUseDefaultStem;
    for (size_t p = store.pageids.size(); p-- > 0;) {
      const uint32_t id = store.pageids[p];
      bool hit = false;
      for (const auto& scan : store.scans) {
        if (scan.uniqueId != 0 && scan.uniqueId == id) {
          found = LoseEndNumbers(scan.name);
          hit = true;
          break;
        }
      }
      if (hit) break;
    }
    SetLastScName(found);
  }

  if (lastScName == kUseDefaultStem) {
    const std::u16string stem = texts.defaultStem.substr(0, kDefaultStemMax);
    // Looks for the largest number directly behind the default stem. The name built from it
    // becomes the new stem, so later calls skip this step until the stem is set to the default
    // again.
    long largest = 0;
    for (const auto& scan : store.scans) {
      if (!StartsWith(scan.name, stem)) continue;
      if (scan.name.size() > stem.size() && IsDigit(scan.name[stem.size()])) {
        const long v = DigitsValue(scan.name, stem.size(), 8);
        if (v > largest) largest = v;
      }
    }
    std::u16string name = stem + Decimal(largest + 1) + texts.text1005 + texts.text636;
    SetLastScName(name.substr(0, kNameMax));
  }

  // Takes the highest number behind the stem, with the count of spaces that scan used, so the new
  // name keeps its spacing. With stem "Aria", the scans "Aria 1" and "Aria 2" give number 2 and
  // one space, hence "Aria", one separator and "3".
  long number = 0;
  size_t spaces = 0;
  bool taken = false;
  for (const auto& scan : store.scans) {
    if (!StartsWith(scan.name, lastScName)) continue;
    size_t i = lastScName.size();
    size_t s = 0;
    while (i < scan.name.size() && scan.name[i] == u' ') {
      ++i;
      ++s;
    }
    const std::u16string rest = scan.name.substr(i);
    if (rest.empty()) {
      taken = true;
    } else if (allNumbers(rest)) {
      const long v = DigitsValue(rest, 0, rest.size());
      if (v >= number) {  // a later scan wins a tie
        number = v;
        spaces = s;
      }
    }
  }
  // Numbers are not clamped at 999: that gave a second scan of the same name.
  if (number < 0) number = 1;
  if (number >= kNumberCap) number = kNumberCap - 1;
  if (number == 0) {
    // A scan named exactly as the stem counts as number 1, so the next is the stem, a separator
    // and 2. If no scan has the stem, number stays 0 and the name ends in 1 with no separator.
    if (taken && !lastScName.empty()) {
      number = 1;
      spaces = 1;
    }
  }

  std::u16string name = lastScName;
  for (size_t k = 0; k < spaces; ++k) name += texts.separator;
  const std::u16string digits = Decimal(number + 1);
  // The stem gives way, not the number: 37 units followed by "12" would make 39, so the stem is
  // cut to 36.
  if (name.size() + digits.size() > kNameAndNumber) name.resize(kNameAndNumber - digits.size());
  return name + digits;
}

void getNextScanName(char16_t out[kScanNameUnits], const ScanStoreView& store) {
  const std::u16string name = getNextScanName(store, ScanNameTexts::Load()).substr(0, kNameMax);
  std::memcpy(out, name.data(), name.size() * sizeof(char16_t));
  out[name.size()] = 0;
}

// ---- scan log ---------------------------------------------------------------

namespace {
char g_depthNames[32][64];
bool g_logStarted = false;
}  // namespace

std::string ScanLogPath() {
  if (!ZodedUruraPath[0]) return std::string();  // no work folder yet
  static const char16_t kLeaf[] = u"ScanLog.txt";
  char16_t name[kWorkNameUnits];
  MakeZodedUruraFileName(name, kLeaf);
  // A work folder path so long that the name was cut would name another file.
  const std::u16string made = name, leaf = kLeaf;
  if (made.size() < leaf.size() || made.compare(made.size() - leaf.size(), leaf.size(), leaf) != 0)
    return std::string();
  std::string path;
  if (!File_PosixPath(name, &path)) return std::string();
  return path;
}

void ResetScanLogForTesting() {
  g_logStarted = false;
  std::memset(g_depthNames, 0, sizeof g_depthNames);
}

void UpdateScanLog(int depth, const char* name, const char* format, ...) {
  if (depth > 31) depth = 31;
  if (name && depth >= 0) {
    // The name is stored before the path is checked, so a later entry with a null name finds it
    // even when this one cannot be written. strncpy adds no terminator to a name of 63 characters
    // or more, hence the next line.
    std::strncpy(g_depthNames[depth], name, 63);
    g_depthNames[depth][63] = 0;
  }
  const std::string path = ScanLogPath();
  if (path.empty()) return;
  // The first entry replaces the log of an earlier run and later ones append. The flag is set only
  // once the file is open, so a failed first try starts the file afresh next time.
  FILE* f = std::fopen(path.c_str(), g_logStarted ? "a" : "w");
  if (!f) return;
  g_logStarted = true;
  if (depth < 0) {
    std::fputs("\n*** START OF NEW LOG SESSION ***\n", f);
  } else {
    for (int i = 0; i < depth; ++i) std::fputs("  ", f);
    std::fprintf(f, "%s() -> ", g_depthNames[depth]);
    if (format) {
      va_list ap;
      va_start(ap, format);
      std::vfprintf(f, format, ap);
      va_end(ap);
    } else {
      std::fputs("Last operation successful", f);
    }
    std::fputc('\n', f);
  }
  std::fclose(f);
}

}  // namespace imageinput
