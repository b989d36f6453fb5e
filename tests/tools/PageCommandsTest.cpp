// The engine's page subcommands: components and erase-lines on generated
// pages, blank pages and files that are no page.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>

#include "pagegen/lib/Bitmap.h"
#include "pagegen/lib/Erasure.h"
#include "pagegen/lib/StavePage.h"
#include "support/core/RunTool.h"
#include "support/core/TempFolder.h"

namespace {

// The number after "key": in a JSON line; -1 when absent.
long long Field(const std::string& json, const std::string& key) {
  // Finds the first place the key occurs and accepts only whole digits straight after the colon. A
  // quoted value such as "result":"Xnostaves" therefore also gives -1, and a check for 0 or more
  // proves that a number was printed.
  std::smatch m;
  if (!std::regex_search(json, m, std::regex("\"" + key + "\":(-?[0-9]+)"))) return -1;
  return std::stoll(m[1]);
}

// Fixes everything but the seed, so tests get different pages of the same shape. The checks for 3
// staves further down rest on the value set here and must change with it.
pagegen::StavePage Page(uint64_t seed) {
  pagegen::StaveOptions o;
  o.seed = seed;
  o.staves = 3;
  o.spacing = 16;
  o.thickness = 2;
  o.symbols = true;
  o.width = 900;
  o.height = 700;
  return pagegen::MakeStavePage(o);
}

// GoogleTest builds a new fixture object for each test, so each has its own folder and leaf names
// may repeat between tests.
class PageCommandsTest : public ::testing::Test {
 protected:
  // Uses EXPECT because ASSERT can only return from a void function. A failed write is recorded
  // and the path is still returned.
  std::string Write(const pagegen::Bitmap& b, const std::string& leaf) {
    std::string path = dir.Path(leaf), error;
    EXPECT_TRUE(pagegen::WriteTiff(b, 300, path, &error)) << error;
    return path;
  }
  testsupport::TempFolder dir{"tm-pagecmds"};
};

}  // namespace

TEST_F(PageCommandsTest, EraseLinesOfAGeneratedPage) {
  pagegen::StavePage page = Page(31);
  std::string in = Write(page.page, "page.tif"), out = dir.Path("erased.tif");
  auto r = testsupport::RunProgram(TM_TOOL, {"erase-lines", in, out});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Field(r.out, "staves"), 3) << r.out;
  // A run that found staves prints result as the bare number 0; the runs without staves print a
  // quoted tag there, which Field would read as -1.
  EXPECT_EQ(Field(r.out, "result"), 0) << r.out;
  EXPECT_GT(Field(r.out, "erased"), 0);
  // Erased pixels are bounded by the scored ones, and the next check ties the same figure to the
  // drop in black pixels, so the tool's counts must agree with one another.
  EXPECT_LE(Field(r.out, "erased"), Field(r.out, "scored"));
  EXPECT_EQ(Field(r.out, "black_before") - Field(r.out, "black_after"), Field(r.out, "erased"));
  pagegen::Bitmap erased;
  std::string error;
  ASSERT_TRUE(pagegen::ReadTiff(out, &erased, &error)) << error;
  // The sizes are settled before the comparison, which sets the erased page against the
  // generator's separate bitmaps of lines and symbols.
  ASSERT_EQ(erased.width, page.page.width);
  ASSERT_EQ(erased.height, page.page.height);
  pagegen::ErasureComparison c = pagegen::CompareErasure(page.lines, page.symbols, erased, 2);
  EXPECT_GE(c.LineErased(), 0.995) << c.Json();
}

TEST_F(PageCommandsTest, EraseLinesWithoutStavesErasesNothing) {
  // One page has no ink at all and the other has ink that forms no stave; each has its own result
  // tag. The arguments of fill run top, left, bottom, right, so the second block spans columns 200
  // to 260 of a page 300 wide.
  pagegen::Bitmap blank(300, 200), blobs(300, 200);
  blobs.fill(50, 50, 70, 60);
  blobs.fill(120, 200, 125, 260);
  for (const auto& [bitmap, tag] : {std::make_pair(blank, "Xnovsegs"), std::make_pair(blobs, "Xnostaves")}) {
    std::string in = Write(bitmap, "in.tif"), out = dir.Path("out.tif");
    auto r = testsupport::RunProgram(TM_TOOL, {"erase-lines", in, out});
    // Finding no staves is not a failure: the tool exits with 0 and still writes the output page,
    // which must equal the input bit for bit.
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(std::string("\"result\":\"") + tag + "\""), std::string::npos) << r.out;
    EXPECT_EQ(Field(r.out, "staves"), 0);
    EXPECT_EQ(Field(r.out, "erased"), 0);
    EXPECT_EQ(Field(r.out, "black_after"), Field(r.out, "black_before"));
    pagegen::Bitmap back;
    std::string error;
    ASSERT_TRUE(pagegen::ReadTiff(out, &back, &error)) << error;
    EXPECT_EQ(back.bits, bitmap.bits) << "written as it came";
  }
}

TEST_F(PageCommandsTest, ComponentsOfTheSymbolsAlone) {
  pagegen::StavePage page = Page(32);
  std::string in = Write(page.symbols, "symbols.tif"), boxes = dir.Path("boxes.txt");
  auto r = testsupport::RunProgram(TM_TOOL, {"components", in, "--boxes", boxes});
  ASSERT_EQ(r.status, 0) << r.err;
  // The page library counts the components on the bitmap itself, giving a figure that does not
  // come from the tool.
  const int count = pagegen::CountComponents8(page.symbols);
  EXPECT_EQ(Field(r.out, "shapes"), count) << r.out;
  EXPECT_EQ(Field(r.out, "too_big"), 0);
  std::ifstream f(boxes);
  int lines = 0, left = 0, top = 0, right = 0, bottom = 0;
  // Each box is four integers, left, top, right, bottom. Reading ends at the first incomplete
  // group, so the line count matches only if the whole file parses.
  while (f >> left >> top >> right >> bottom) {
    ++lines;
    EXPECT_TRUE(left < right && top < bottom);
  }
  EXPECT_EQ(lines, count);

  // Limits small enough to drop the stems and barlines.
  r = testsupport::RunProgram(TM_TOOL, {"components", in, "--limits", "40,30,1600"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_GT(Field(r.out, "too_big"), 0);
  // A component over the limits moves from one tally to the other, so the two must still add up to
  // the full count.
  EXPECT_EQ(Field(r.out, "shapes") + Field(r.out, "too_big"), count);
}

TEST_F(PageCommandsTest, ComponentsAfterErasingTheLines) {
  pagegen::StavePage page = Page(33);
  std::string in = Write(page.page, "page.tif");
  // The untouched page is the baseline: symbols that touch a stave line are joined to it and
  // counted as one shape, so erasing the lines must raise the number.
  auto whole = testsupport::RunProgram(TM_TOOL, {"components", in});
  ASSERT_EQ(whole.status, 0) << whole.err;
  auto r = testsupport::RunProgram(TM_TOOL, {"components", in, "--erase-lines", "--fold-tiny", "--split-sharps"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Field(r.out, "staves"), 3) << r.out;
  EXPECT_GT(Field(r.out, "shapes"), Field(whole.out, "shapes")) << "the symbols come apart from the lines";
  // Shows that the field is there, since a missing one would read as -1.
  EXPECT_GE(Field(r.out, "folded"), 0);
  EXPECT_EQ(Field(r.out, "split"), 0) << "no key signatures on the page";
}

TEST_F(PageCommandsTest, BadInput) {
  std::string notimage = dir.Path("text.tif");
  // The temporary stream is closed at the end of this statement, so the text is on disk before the
  // tool runs.
  std::ofstream(notimage) << "not an image";
  pagegen::Bitmap page(64, 64);
  page.fill(10, 10, 20, 20);
  std::string in = Write(page, "small.tif");
  // Each message is only a part of what must appear on the error stream. The limits cases cover a
  // missing third number, one just over 2000 and a zero.
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"components", notimage}, "not a page image"},
      {{"erase-lines", notimage, dir.Path("o.tif")}, "not a page image"},
      {{"components", in, "--limits", "10,10"}, "--limits"},
      {{"components", in, "--limits", "10,10,2001"}, "2000"},
      {{"components", in, "--limits", "0,10,10"}, "--limits"},
      {{"components"}, "usage"},
      {{"erase-lines", in}, "usage"},
      {{"erase-lines", in, dir.Path("no/such/folder/o.tif")}, "cannot write"},
  };
  for (const Case& k : cases) {
    auto r = testsupport::RunProgram(TM_TOOL, k.args);
    EXPECT_NE(r.status, 0) << k.args.back();
    // Even a usage error must leave a JSON line on standard output, besides the message on the
    // error stream.
    EXPECT_NE(r.out.find("\"ok\":false"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find(k.message), std::string::npos) << r.err;
  }
  // The highest third limit allowed, one below the refused 2001. The page holds a single filled
  // block, hence one shape.
  auto r = testsupport::RunProgram(TM_TOOL, {"components", in, "--limits", "10,10,2000"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Field(r.out, "shapes"), 1);
}

// build-page: a page of records becomes a score; a page without a
// resolution or without staves is refused and nothing is written.
TEST(BuildPageCommand, BuildsAPageAndRefusesOneWithoutResolution) {
  testsupport::TempFolder dir("tm-build-page");
  const std::string fixture = std::string(TM_TEST_DATA) + "/pagebuild/two-bars.json";
  testsupport::ToolResult ok = testsupport::RunProgram(TM_TOOL, {"build-page", fixture, dir.Path("a.opt")});
  ASSERT_EQ(ok.status, 0) << ok.err;
  EXPECT_EQ(Field(ok.out, "chords"), 8) << ok.out;
  EXPECT_EQ(Field(ok.out, "tuplets"), 1);
  EXPECT_EQ(Field(ok.out, "texts"), 1);

  // An empty `says` is found in any text, so the case that is not JSON checks only the exit status
  // and the absent output.
  struct Bad {
    const char* json;
    const char* says;
  } cases[] = {
      {R"({"dpi":0,"staves":[{"xst":50,"xen":900,"y1":100,"y2":140,"nlines":5,"ingroup":1}]})",
       "no resolution"},
      {R"({"dpi":300,"staves":[]})", "1 to 13 staves"},
      {"not json", ""},
  };
  for (const Bad& b : cases) {
    SCOPED_TRACE(b.json);
    // Both paths are reused by each case. That works because a refused page must leave no output
    // file for the next case to find.
    const std::string in = dir.Path("bad.json"), out = dir.Path("bad.opt");
    std::ofstream(in) << b.json;
    testsupport::ToolResult r = testsupport::RunProgram(TM_TOOL, {"build-page", in, out});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.err.find(b.says), std::string::npos) << r.err;
    EXPECT_FALSE(std::ifstream(out).good());
  }
}
