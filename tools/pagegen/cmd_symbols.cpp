// pagegen symbols: a page of music symbols on staves as a 1-bit TIFF, and
// its truth {"staves":[...],"symbols":[{"code","box"...}]} as JSON.
// pagegen sheet: every class at three sizes with its box, as a PNG.
#include <cmath>
#include <cstdio>
#include <set>

#include "Command.h"
#include "pagegen/lib/SymbolPage.h"

namespace pagegen {
namespace {

// Draws symbols from a class table, either scattered over staves with a truth file or laid out on
// a reference sheet. Both commands read the table with ReadSymbolClasses and share the same glyph
// source type, but Symbols first narrows the classes to those asked for and passes them on as
// pointers, while Sheet passes the whole table. In Symbols, options are parsed and checked before
// the table is read, so the class codes are kept as numbers until they can be looked up.
const char kSymbolsUsage[] =
    "symbols --seed S --staves N --spacing PX --thickness PX [--skew DEG] [--bow PX] [--dropout P] [--dpi D] "
    "[--class CODE[,CODE...]] [--brace] [--negatives P] "
    "[--optical SIZE[,SIZE...]] [--threshold LO,HI] [--clean] [--score-clefs] [--noise P] [--classes TSV] --out PAGE.tif "
    "--truth TRUTH.json";
const char kSheetUsage[] = "sheet [--classes TSV] OUT.png";

// Splits v at its commas and parses each part: "11,13" gives 11 from the part before index 2, then
// 13 from index 3 to the end. The loop runs while start <= size, so the empty part after a
// trailing comma still goes to ParseNumber instead of being dropped. On false, out may hold the
// parts read before the bad one.
bool NumberList(const std::string& v, std::vector<double>* out) {
  out->clear();
  size_t start = 0;
  while (start <= v.size()) {
    size_t comma = v.find(',', start);
    std::string part = v.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    double d = 0;
    if (!ParseNumber(part, &d)) return false;
    out->push_back(d);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return !out->empty();
}

int Symbols(const Args& args) {
  SymbolPageOptions o;
  o.companions = true;
  o.staves.staves = 6;
  std::string out, truth, table = DefaultClassTable();
  std::vector<double> codes;
  // Cleared by --class; it decides below whether the table or the codes choose the classes.
  bool allClasses = true;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--brace") {
      o.braces = true;
      continue;
    }
    if (a == "--clean") {
      o.degrade = false;
      continue;
    }
    if (a == "--score-clefs") {
      o.scoreClefs = true;
      continue;
    }
    bool ok = false;
    std::string v = TakeValue(args, &i, &ok);
    if (!ok) return Fail(a + " needs a value");
    double d = 0;
    const bool number = ParseNumber(v, &d);
    const bool whole = number && d == std::floor(d);
    bool good = true;
    std::vector<double> list;
    if (a == "--seed") {
      good = whole && d >= 0;
      o.staves.seed = uint64_t(d);
    } else if (a == "--staves") {
      good = whole;
      o.staves.staves = int(d);
    } else if (a == "--spacing") {
      good = number;
      o.staves.spacing = d;
    } else if (a == "--thickness") {
      good = whole;
      o.staves.thickness = int(d);
    } else if (a == "--skew") {
      good = number;
      o.staves.skewDegrees = d;
    } else if (a == "--bow") {
      good = number;
      o.staves.bow = d;
    } else if (a == "--dropout") {
      good = number;
      o.staves.dropout = d;
    } else if (a == "--dpi") {
      good = whole;
      o.staves.dpi = int(d);
    } else if (a == "--noise") {
      good = number;
      o.staves.noise = d;
    } else if (a == "--negatives") {
      good = number && d >= 0 && d <= 1;
      o.negatives = d;
    } else if (a == "--class") {
      // NumberList clears codes first, so a second --class replaces the earlier list and does not
      // add to it.
      good = NumberList(v, &codes);
      allClasses = false;
    } else if (a == "--optical") {
      good = NumberList(v, &list);
      o.opticalSizes.clear();
      for (double s : list) {
        static const std::set<int> kSizes = {11, 13, 14, 16, 18, 20, 23, 26};
        // The floor test comes first, so 11.5 is refused and not looked up as 11; 12 is whole but
        // not in the set. One bad size refuses the list.
        if (s != std::floor(s) || kSizes.count(int(s)) == 0) good = false;
        o.opticalSizes.push_back(int(s));
      }
    } else if (a == "--threshold") {
      // The size is tested before list[0] and list[1] are read. "0.4,0.6" passes, "0.6,0.4" fails
      // because the low end is above the high one, and "0.5" fails for its single entry.
      good = NumberList(v, &list) && list.size() == 2 && list[0] >= 0.35 && list[1] <= 0.65 && list[0] <= list[1];
      if (good) o.thresholdLow = list[0], o.thresholdHigh = list[1];
    } else if (a == "--classes") {
      table = v;
    } else if (a == "--out") {
      out = v;
    } else if (a == "--truth") {
      truth = v;
    } else {
      return Fail("unknown option " + a + "\nusage: pagegen " + kSymbolsUsage);
    }
    if (!good) return Fail("bad value for " + a + ": " + v);
  }
  if (out.empty() || truth.empty()) return Fail(std::string("usage: pagegen ") + kSymbolsUsage);
  std::string why = CheckStaveOptions(o.staves);
  if (!why.empty()) return Fail(why);
  // An upper limit for this command on top of CheckStaveOptions: 4 passes and 5 is refused.
  if (o.staves.thickness > 4) return Fail("--thickness must be 1 to 4 px");

  std::vector<SymbolClass> classes;
  std::string error;
  if (!ReadSymbolClasses(table, &classes, &error)) return Fail(error);
  for (double c : codes) {
    bool found = false;
    for (const SymbolClass& k : classes)
      if (k.headtype < 0 && k.code == int(c) && k.code != 800) {
        // The pointer leads into classes, so that vector must not grow or go away until
        // MakeSymbolPage has returned. There is no break: each table row that matches the code is
        // added.
        o.classes.push_back(&k);
        found = true;
      }
    // One code without a match fails the command, even when others were found. Code 800 always
    // ends here, as the test above excludes it.
    if (!found) return Fail("no drawable class " + std::to_string(long(c)));
  }
  // Unlike --class, this keeps rows whose headtype is 0 or more; only code 800 is left out.
  if (allClasses)
    for (const SymbolClass& k : classes)
      if (k.code != 800) o.classes.push_back(&k);

  GlyphSource glyphs;
  SymbolPage page;
  if (!MakeSymbolPage(glyphs, o, &page, &error)) return Fail(error);
  if (!WriteTiff(page.page.page, o.staves.dpi, out, &error)) return Fail(error);
  if (!WriteText(truth, SymbolTruthJson(page))) return Fail("cannot write " + truth);
  int braced = 0;
  // The comparison adds 1 or 0, so entries 1, 0, 1 count as 2 and a value other than 1 adds
  // nothing.
  for (int b : page.braceToNext) braced += b == 1;
  std::printf("{\"ok\":true,\"staves\":%d,\"symbols\":%d,\"braced\":%d,\"width\":%d,\"height\":%d}\n",
              int(page.page.truth.size()), int(page.symbols.size()), braced, page.page.page.width, page.page.page.height);
  return 0;
}

// Takes one output name and an optional --classes, in either order. A second name, an unknown
// option or a --classes with no word after it falls through to the usage message, because the name
// branch accepts only a first word that does not start with two dashes.
int Sheet(const Args& args) {
  std::string out, table = DefaultClassTable();
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--classes" && i + 1 < args.size()) {
      table = args[++i];
    } else if (out.empty() && args[i].rfind("--", 0) != 0) {
      out = args[i];
    } else {
      return Fail(std::string("usage: pagegen ") + kSheetUsage);
    }
  }
  if (out.empty()) return Fail(std::string("usage: pagegen ") + kSheetUsage);
  std::vector<SymbolClass> classes;
  std::string error;
  if (!ReadSymbolClasses(table, &classes, &error)) return Fail(error);
  GlyphSource glyphs;
  GreyImage sheet;
  // The || stops at the first failure, so no PNG is written from a sheet that was not made, and
  // error holds the message of the step that failed.
  if (!MakeSymbolSheet(glyphs, classes, &sheet, &error) || !WriteGreyPng(sheet, out, &error)) return Fail(error);
  std::printf("{\"ok\":true,\"classes\":%d,\"width\":%d,\"height\":%d}\n", int(classes.size()), sheet.width,
              sheet.height);
  return 0;
}

// The macro builds the variable's name from __LINE__, so two registrations in one file must stand
// on different lines.
PAGEGEN_COMMAND("symbols", kSymbolsUsage, Symbols);
PAGEGEN_COMMAND("sheet", kSheetUsage, Sheet);

}  // namespace
}  // namespace pagegen
