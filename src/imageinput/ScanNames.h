// Scan names and the scan log.
//
// Scans are numbered on from the names already in the page store: a stem
// typed for the first page of a batch, then the same stem with the next free
// number. The scan log "ScanLog.txt" in the page store folder records what
// each scanning step did; it is best effort and never fails a scan.
#ifndef TALLOWMERE_IMAGEINPUT_SCANNAMES_H
#define TALLOWMERE_IMAGEINPUT_SCANNAMES_H

#include <cstdint>
#include <string>
#include <vector>

namespace imageinput {

constexpr int kScanNameUnits = 40;    // a scan name: 39 units and a terminator
constexpr int kLastScNameUnits = 47;  // the longest stem kept
extern const char16_t kUseDefaultStem[];  // "!*Use*Default*!": no stem yet

// The page store as scan naming reads it: each scan's name and unique id,
// and the scan id of each score page.
struct ScanStoreEntry {
  std::u16string name;
  uint32_t uniqueId = 0;
};
struct ScanStoreView {
  std::vector<ScanStoreEntry> scans;
  std::vector<uint32_t> pageids;
};

// Texts from the application's strings: 1188 the default stem, 1005 and 636
// appended to it, 615 the separator before a number, 647 the name of a scan
// left unnamed.
struct ScanNameTexts {
  std::u16string defaultStem, text1005, text636, separator, emptyName;
  static ScanNameTexts Load();
};

// Stem of the last scan's name; kUseDefaultStem at start-up.
extern std::u16string lastScName;
void SetLastScName(const std::u16string& stem);  // cut to kLastScNameUnits

std::u16string getNextScanName(const ScanStoreView& store, const ScanNameTexts& texts);
void getNextScanName(char16_t out[kScanNameUnits], const ScanStoreView& store);

bool allNumbers(const std::u16string& text);
// The name without its trailing spaces and digits.
std::u16string LoseEndNumbers(const std::u16string& name);

// One log entry at nesting depth 0..31 under the function `name` (null
// keeps the depth's previous name); a null format logs "Last operation
// successful"; a negative depth starts a log session.
void UpdateScanLog(int depth, const char* name, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// Where the log lives: "ScanLog.txt" in the work folder's page store
// (MakeZodedUruraFileName), as a file system path; empty before the work
// folder is set up, and then nothing is logged.
std::string ScanLogPath();
// Makes the next entry start a new file, as at program start (tests).
void ResetScanLogForTesting();

}  // namespace imageinput

#endif
