// pagegen staves and compare-staves, and tallowmere-tool staves on the pages
// pagegen draws.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pagegen/lib/Json.h"
#include "pagegen/lib/StavePage.h"
#include "support/core/RunTool.h"
#include "support/core/TempFolder.h"
#include "support/core/Files.h"

namespace {

// The base is a valid page of four staves in two systems. What is in more goes at the end, so a
// caller can add options or repeat one that the base already sets.
std::vector<std::string> StavesArgs(const testsupport::TempFolder& dir, const std::string& name,
                                    std::vector<std::string> more = {}) {
  std::vector<std::string> a = {"staves", "--seed", "5", "--staves", "4", "--systems", "2", "--spacing", "14",
                                "--thickness", "2", "--dpi", "150", "--symbols", "--skew", "0.5",
                                "--out", dir.Path(name + ".tif"), "--truth", dir.Path(name + ".json")};
  a.insert(a.end(), more.begin(), more.end());
  return a;
}

TEST(Pagegen, SameSeedSameBytesAndLayers) {
  testsupport::TempFolder dir;
  ASSERT_TRUE(dir.Made());
  // Only this run asks for layers, so the byte comparison below also shows that writing them
  // leaves the page and its truth unchanged. The layers land in the folder as lines.tif and
  // symbols.tif.
  auto a = testsupport::RunProgram(PAGEGEN, StavesArgs(dir, "a", {"--layers", dir.Path()}));
  ASSERT_EQ(a.status, 0) << a.err;
  auto b = testsupport::RunProgram(PAGEGEN, StavesArgs(dir, "b"));
  ASSERT_EQ(b.status, 0) << b.err;
  EXPECT_EQ(testsupport::ReadFileText(dir.Path("a.tif")), testsupport::ReadFileText(dir.Path("b.tif")));
  EXPECT_EQ(testsupport::ReadFileText(dir.Path("a.json")), testsupport::ReadFileText(dir.Path("b.json")));

  // The page is the lines and the symbols together.
  pagegen::Bitmap page, lines, symbols;
  std::string error;
  ASSERT_TRUE(pagegen::ReadTiff(dir.Path("a.tif"), &page, &error)) << error;
  ASSERT_TRUE(pagegen::ReadTiff(dir.Path("lines.tif"), &lines, &error)) << error;
  ASSERT_TRUE(pagegen::ReadTiff(dir.Path("symbols.tif"), &symbols, &error)) << error;
  // Merges the symbols into lines itself. From here on lines no longer holds the bare lines, which
  // is why lines.tif is read a second time for the truth check.
  lines.unite(symbols);
  EXPECT_EQ(lines.bits, page.bits);

  // The truth: every line's centre at every column, where the lines layer
  // is black.
  std::vector<pagegen::TruthStave> truth;
  ASSERT_TRUE(pagegen::ReadTruth(dir.Path("a.json"), &truth, &error)) << error;
  ASSERT_EQ(truth.size(), 4u);
  pagegen::Bitmap bare;
  ASSERT_TRUE(pagegen::ReadTiff(dir.Path("lines.tif"), &bare, &error));
  for (const auto& t : truth) {
    EXPECT_EQ(t.lines, 5);
    ASSERT_EQ(t.rows.size(), 5u);
    // Each line has one row per column from left up to but not including right, so column c is
    // found at index c - left. With left 100 and right 500 there are 400 entries, and the middle
    // column 300 is entry 200.
    ASSERT_EQ(int(t.rows[0].size()), t.right - t.left);
    int c = (t.left + t.right) / 2;
    for (const auto& row : t.rows) EXPECT_TRUE(bare.get(int(row[size_t(c - t.left)]), c));
  }
  // Four staves in two systems: 0 and 1 belong to system 0, 2 and 3 to system 1. Looking at staves
  // 1 and 2 pins the place where the system changes.
  EXPECT_EQ(truth[1].system, 0);
  EXPECT_EQ(truth[2].system, 1);
}

TEST(Pagegen, OptionsOutOfRangeAreRefused) {
  testsupport::TempFolder dir;
  // Each pair is added to an otherwise valid call, so the refusal can only come from that pair.
  // The last one is an option that does not exist.
  const std::vector<std::vector<std::string>> bad = {
      {"--spacing", "6"}, {"--spacing", "46"}, {"--thickness", "4"}, {"--skew", "3.5"}, {"--dpi", "100"},
      {"--bow", "8"},     {"--lines", "7"},    {"--seed", "x"},      {"--frobnicate", "1"}};
  for (const auto& b : bad) {
    auto args = StavesArgs(dir, "bad");
    args.insert(args.end(), b.begin(), b.end());
    auto r = testsupport::RunProgram(PAGEGEN, args);
    EXPECT_EQ(r.status, 2) << b[0] << " " << b[1];
    EXPECT_FALSE(r.err.empty());
  }
  // An unknown command is also a status 2, and its message has to name the real commands, of which
  // compare-staves is one.
  auto r = testsupport::RunProgram(PAGEGEN, {"no-such"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("compare-staves"), std::string::npos);
}

TEST(StavesCommand, FindsTheStavesOfAGeneratedPage) {
  testsupport::TempFolder dir;
  ASSERT_EQ(testsupport::RunProgram(PAGEGEN, StavesArgs(dir, "p")).status, 0);
  auto r = testsupport::RunProgram(TM_TOOL, {"staves", dir.Path("p.tif"), "--sample", "5"});
  ASSERT_EQ(r.status, 0) << r.err;
  pagegen::JsonValue v;
  std::string error;
  ASSERT_TRUE(pagegen::ParseJson(r.out, &v, &error)) << error << r.out;
  EXPECT_TRUE(v["ok"].boolean);
  // A successful result is the number 0. The fallback of -1 keeps an absent field from passing as
  // success; the 99 given to the error fields further down does the same for upper limits.
  EXPECT_EQ(v.num("result", -1), 0);
  EXPECT_EQ(v.num("count"), 4);
  EXPECT_NEAR(v.num("spacing"), 14, 0.2);
  EXPECT_NEAR(v.num("thickness"), 2, 0.3);
  ASSERT_EQ(v["staves"].items.size(), 4u);
  const auto& s = v["staves"].items[0];
  EXPECT_EQ(s.num("lines"), 5);
  // The two fives have different causes: five columns because of --sample 5, and five lists of
  // rows because the stave has five lines.
  EXPECT_EQ(s["columns"].items.size(), 5u);
  EXPECT_EQ(s["rows"].items.size(), 5u);

  std::ofstream(dir.Path("found.json")) << r.out;
  auto c = testsupport::RunProgram(PAGEGEN, {"compare-staves", dir.Path("p.json"), dir.Path("found.json")});
  ASSERT_EQ(c.status, 0) << c.err;
  pagegen::JsonValue cmp;
  ASSERT_TRUE(pagegen::ParseJson(c.out, &cmp, &error)) << c.out;
  EXPECT_EQ(cmp.num("count_true"), 4);
  EXPECT_EQ(cmp.num("count_found"), 4);
  EXPECT_LE(cmp.num("rms_px", 99), 0.5);
  EXPECT_LE(cmp.num("end_error_spacings", 99), 1);
}

TEST(StavesCommand, PagesWithoutStavesAndFilesThatAreNoPages) {
  testsupport::TempFolder dir;
  // A blank page: no vertical run.
  pagegen::Bitmap blank(300, 200);
  std::string error;
  ASSERT_TRUE(pagegen::WriteTiff(blank, 300, dir.Path("blank.tif"), &error));
  // A page with nothing on it is no error: the exit status stays 0, and the outcome is a named
  // result with a count of 0.
  auto r = testsupport::RunProgram(TM_TOOL, {"staves", dir.Path("blank.tif")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("\"result\":\"Xnovsegs\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"count\":0"), std::string::npos);
  // Specks and no line.
  pagegen::Bitmap specks(300, 200);
  // Arguments are row, then column. Since 7 shares no factor with 200, nor 13 with 300, no two of
  // the 50 specks have the same row or column, so they cannot form a line. Speck 30 lands at row
  // 210 % 200 = 10, column 390 % 300 = 90.
  for (int i = 0; i < 50; ++i) specks.set(7 * i % 200, 13 * i % 300);
  ASSERT_TRUE(pagegen::WriteTiff(specks, 300, dir.Path("specks.tif"), &error));
  r = testsupport::RunProgram(TM_TOOL, {"staves", dir.Path("specks.tif"), "--all-lines"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("\"result\":\"Xnostaves\""), std::string::npos) << r.out;

  // Not a page image, a missing file, bad options.
  std::ofstream(dir.Path("notes.txt")) << "not a picture\n";
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"staves", dir.Path("notes.txt")}, {"staves", dir.Path("missing.tif")},
        {"staves"}, {"staves", dir.Path("blank.tif"), "--sample", "0"}, {"staves", dir.Path("blank.tif"), "--x"}}) {
    r = testsupport::RunProgram(TM_TOOL, args);
    EXPECT_NE(r.status, 0) << args.back();
    // A refusal is reported twice, as JSON on stdout and as a message on stderr.
    EXPECT_NE(r.out.find("\"ok\":false"), std::string::npos);
    EXPECT_FALSE(r.err.empty());
  }
}

}  // namespace
