// Pages of staves whose lines are known exactly.
//
// A page is drawn as a score engraved upright and then turned by the skew
// about the page centre: every stave line is drawn column by column as a run
// of black rows centred on the turned (and bowed) line, so that the truth of
// each line at each column is the centre of what was drawn,
// (first black row + first white row) / 2. Drop-outs cut short gaps into the
// lines, noise flips single pixels anywhere; both leave the truth as drawn
// before them. Symbols (noteheads, stems, ledger lines on five-line staves,
// beams, barlines) are
// drawn on a layer of their own; the barlines at the start and in the middle
// of each system join its staves.
//
// Everything comes from one seeded generator of our own, so the same options
// give the same page on every machine.
#ifndef TALLOWMERE_TOOLS_PAGEGEN_STAVEPAGE_H
#define TALLOWMERE_TOOLS_PAGEGEN_STAVEPAGE_H

#include <cstdint>
#include <string>
#include <vector>

#include "pagegen/lib/Bitmap.h"

namespace pagegen {

// A small deterministic generator (splitmix64).
class Random {
 public:
  explicit Random(uint64_t seed) : m_state(seed) {}
  uint64_t next();
  double uniform();             // [0, 1)
  int below(int n);             // [0, n), n >= 1
  bool chance(double p) { return uniform() < p; }

 private:
  uint64_t m_state;
};

struct StaveOptions {
  uint64_t seed = 1;
  int staves = 12;
  int systems = 0;           // 0: every stave a system of its own
  double spacing = 20;       // px between line centres
  int thickness = 2;         // px
  std::string lines = "5";   // "1" to "6", or "mixed"
  double skewDegrees = 0;
  double bow = 0;            // px the middle of a stave sags
  double dropout = 0;        // fraction of line columns missing
  double noise = 0;          // fraction of pixels flipped
  bool dotted = false;
  bool symbols = false;
  bool jitter = true;        // thickness changes by a pixel now and then
  int dpi = 300;
  int width = 0, height = 0; // 0: A4 at the resolution
};

// The ranges the program accepts; empty when the options are inside them.
std::string CheckStaveOptions(const StaveOptions& o);

struct TruthStave {
  int lines = 0;
  int left = 0, right = 0;  // right excluded
  double spacing = 0;
  int thickness = 0;
  int system = 0;
  std::vector<std::vector<double>> rows;  // [line][column - left]
};

struct StavePage {
  Bitmap page;     // what a scanner would see
  Bitmap lines;    // the stave lines alone (with drop-outs, without noise)
  Bitmap symbols;  // the symbols alone (without noise)
  int dpi = 300;
  std::vector<TruthStave> truth;
};

StavePage MakeStavePage(const StaveOptions& o);
// The score page the benchmarks time: a 300-dpi A4 page of 12 five-line
// staves in 6 systems, spacing 22 px, 3-px lines, with symbols.
StaveOptions BenchScorePageOptions();
std::string TruthJson(const StavePage& p, const StaveOptions& o);
// The opening of a generator's truth object: the page's size and dpi and
// its "staves" with the rows at each stave's middle column, a stave braced
// to the next where braceToNext holds 1 (empty: none). The caller adds its
// own kinds after it and closes the object.
std::string TruthStavesJson(const StavePage& p, const std::vector<int>& braceToNext = {});
// Reads the staves of a truth file (or text).
bool ReadTruth(const std::string& path, std::vector<TruthStave>* staves, std::string* error);

// How staves found on a page compare with its truth. Found staves are those
// printed by `tallowmere-tool staves`: lines, left, right, spacing, the
// sample columns and each line's rows there.
struct FoundStave {
  int lines = 0, left = 0, right = 0;
  double spacing = 0;
  std::vector<int> columns;
  std::vector<std::vector<double>> rows;
};
struct StaveComparison {
  int countTrue = 0, countFound = 0, matched = 0, linesWrong = 0;
  double rmsPx = 0;              // over the matched staves' lines at the sample columns
  double endErrorSpacings = 0;   // largest end error of a matched stave, in its spacings
  std::string Json() const;
};
bool ReadFound(const std::string& path, std::vector<FoundStave>* staves, std::string* error);
StaveComparison CompareStaves(const std::vector<TruthStave>& truth, const std::vector<FoundStave>& found);

}  // namespace pagegen

#endif
