// pagegen's symbol count and compare-erasure, with the tool's components and
// erase-lines run on the pages it draws.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "pagegen/lib/Bitmap.h"
#include "pagegen/lib/Erasure.h"
#include "support/core/Files.h"
#include "support/core/RunTool.h"
#include "support/core/TempFolder.h"

namespace {

double Number(const std::string& json, const std::string& key) {
  std::smatch m;
  if (!std::regex_search(json, m, std::regex("\"" + key + "\":(-?[0-9.]+)"))) return -1;
  return std::stod(m[1]);
}

}  // namespace

TEST(ErasureCommands, SymbolCountAndErasureOfAGeneratedPage) {
  testsupport::TempFolder dir;
  ASSERT_TRUE(dir.Made());
  auto g = testsupport::RunProgram(
      PAGEGEN, {"staves", "--seed", "8", "--staves", "4", "--systems", "2", "--spacing", "18", "--thickness", "2",
                "--dpi", "150", "--symbols", "--layers", dir.Path(), "--out", dir.Path("p.tif"), "--truth",
                dir.Path("p.json")});
  ASSERT_EQ(g.status, 0) << g.err;
  const std::string truth = testsupport::ReadFileText(dir.Path("p.json"));
  const double symbols = Number(truth, "symbol_components");
  ASSERT_GT(symbols, 20);

  auto c = testsupport::RunProgram(TM_TOOL, {"components", dir.Path("symbols.tif")});
  ASSERT_EQ(c.status, 0) << c.err;
  EXPECT_EQ(Number(c.out, "shapes"), symbols) << c.out;

  auto e = testsupport::RunProgram(TM_TOOL, {"erase-lines", dir.Path("p.tif"), dir.Path("e.tif")});
  ASSERT_EQ(e.status, 0) << e.err;
  EXPECT_EQ(Number(e.out, "staves"), 4) << e.out;
  auto m = testsupport::RunProgram(PAGEGEN, {"compare-erasure", dir.Path(), dir.Path("e.tif")});
  ASSERT_EQ(m.status, 0) << m.err;
  EXPECT_GE(Number(m.out, "line_erased"), 0.995) << m.out;
  EXPECT_GE(Number(m.out, "symbols_kept"), 0.97) << m.out;

  // The page itself erased nothing and keeps every symbol pixel.
  auto same = testsupport::RunProgram(PAGEGEN, {"compare-erasure", dir.Path(), dir.Path("p.tif")});
  ASSERT_EQ(same.status, 0) << same.err;
  EXPECT_EQ(Number(same.out, "line_erased"), 0.0) << same.out;
  EXPECT_EQ(Number(same.out, "symbols_kept"), 1.0) << same.out;
}

TEST(ErasureCommands, CompareErasureRefusesMissingOrMismatchedPages) {
  testsupport::TempFolder dir;
  ASSERT_TRUE(dir.Made());
  pagegen::Bitmap a(100, 80), b(90, 80);
  std::string error;
  ASSERT_TRUE(pagegen::WriteTiff(a, 300, dir.Path("lines.tif"), &error)) << error;
  ASSERT_TRUE(pagegen::WriteTiff(a, 300, dir.Path("symbols.tif"), &error)) << error;
  ASSERT_TRUE(pagegen::WriteTiff(b, 300, dir.Path("small.tif"), &error)) << error;
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"compare-erasure", dir.Path(), dir.Path("small.tif")}, "size"},
      {{"compare-erasure", dir.Path("none"), dir.Path("small.tif")}, "lines.tif"},
      {{"compare-erasure", dir.Path()}, "usage"},
  };
  for (const Case& k : cases) {
    auto r = testsupport::RunProgram(PAGEGEN, k.args);
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find(k.message), std::string::npos) << r.err;
  }
}

// Symbol pixels on a line count only where the symbol goes on above and
// below it: where it stops inside the line the page cannot tell them from
// the line's own.
TEST(ErasureCommands, SymbolPixelsOnALineCountWhereTheSymbolCrossesIt) {
  pagegen::Bitmap lines(40, 30), symbols(40, 30);
  lines.fill(10, 0, 12, 40);      // rows 10-11
  symbols.fill(2, 5, 21, 6);      // a stem through the line: 19 pixels
  symbols.fill(2, 20, 11, 21);    // a stem ending on the line's top row: 9
  pagegen::Bitmap erased = symbols;
  erased.set(10, 20, 0);          // its tip goes with the line
  pagegen::ErasureComparison c = pagegen::CompareErasure(lines, symbols, erased, 2);
  EXPECT_EQ(c.symbolPixels, 19 + 8);
  EXPECT_EQ(c.symbolsKept, 19 + 8);
  EXPECT_EQ(c.symbolPixelsAll, 28);
  EXPECT_EQ(c.symbolsKeptAll, 27);
  EXPECT_EQ(c.symbolPixelsOffLines, 17 + 8);

  erased.set(10, 5, 0);  // a pixel of the crossing lost counts
  c = pagegen::CompareErasure(lines, symbols, erased, 2);
  EXPECT_EQ(c.symbolsKept, 26);
}
