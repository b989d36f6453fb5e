// The snap-stave and remove-stave-lines --handwritten subcommands on
// generated pages whose staves are known exactly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "pagegen/lib/Erasure.h"
#include "pagegen/lib/HandwrittenPage.h"
#include "pagegen/lib/Json.h"
#include "pagegen/lib/StavePage.h"
#include "support/core/RunTool.h"
#include "support/core/TempFolder.h"

namespace {

// One generated page serves every call. Stave 1 is handed over two rows too low and 40 columns
// short on the right, and the tool has to bring it back. The same file is then used for the
// refused fields and for a stave too narrow to snap.
TEST(SnapTool, SnapsAPlacedStaveAndRefusesBadFields) {
  testsupport::TempFolder dir;
  pagegen::StaveOptions o;
  o.seed = 41;
  o.staves = 4;
  o.spacing = 20;
  o.thickness = 3;
  o.symbols = true;
  const pagegen::StavePage page = pagegen::MakeStavePage(o);
  std::string error;
  ASSERT_TRUE(pagegen::WriteTiff(page.page, 300, dir.Path("p.tif"), &error)) << error;
  const auto& t = page.truth[1];
  // Index 0 of a truth row is the stave's left column, so these are the rows of the first and
  // fifth lines at the left end, before the shift of two.
  const int y1 = int(std::lround(t.rows[0][0])), y2 = int(std::lround(t.rows[4][0]));
  const std::string fields = std::to_string(t.left) + "," + std::to_string(t.right - 40) + "," +
                             std::to_string(y1 + 2) + "," + std::to_string(y2 + 2);
  auto run = testsupport::RunProgram(TM_TOOL, {"snap-stave", dir.Path("p.tif"), fields, "--count-lines"});
  ASSERT_EQ(run.status, 0) << run.err;
  pagegen::JsonValue j;
  ASSERT_TRUE(pagegen::ParseJson(run.out, &j, &error)) << error;
  EXPECT_TRUE(j["snapped"].boolean);
  // The truth is read 150 columns in, half an inch at 300 dpi, not at the left end where the given
  // rows came from.
  EXPECT_NEAR(j.num("y1"), t.rows[0][300 / 2], 1);
  EXPECT_NEAR(j.num("y2"), t.rows[4][300 / 2], 1);
  EXPECT_NEAR(j.num("xen"), t.right - 1, 1);
  EXPECT_EQ(j.num("xst"), t.left);
  EXPECT_EQ(j.num("nlines"), 5);
  EXPECT_EQ(j.num("kind"), 0);
  EXPECT_NEAR(j.num("thick"), 3, 1);
  EXPECT_GE(j["quality"].num("top"), 80);
  EXPECT_GE(j["quality"].num("bottom"), 80);

  // Too few fields, too many, one that is no number, and a row too large for a 16-bit stave field.
  for (const char* bad : {"1,2,3", "1,2,3,4,5", "a,2,3,4", "1,2,3,99999"}) {
    run = testsupport::RunProgram(TM_TOOL, {"snap-stave", dir.Path("p.tif"), bad});
    EXPECT_EQ(run.status, 2) << bad;
  }
  // The fields are good here, so status 1 stands for the unreadable file and stays distinct from
  // the 2 for bad arguments.
  run = testsupport::RunProgram(TM_TOOL, {"snap-stave", dir.Path("missing.tif"), fields});
  EXPECT_EQ(run.status, 1);
  // Narrower than the curve's step: left as given.
  run = testsupport::RunProgram(TM_TOOL, {"snap-stave", dir.Path("p.tif"), "500,502,300,380"});
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_TRUE(pagegen::ParseJson(run.out, &j, &error)) << error;
  EXPECT_FALSE(j["snapped"].boolean);
  EXPECT_EQ(j.num("xen"), 502);
  EXPECT_EQ(j.num("y1"), 300);
}

// Both passes write p.tif in the same folder, so the dotted page is the one left for the last
// call.
TEST(SnapTool, HandwrittenRemoversThroughTheTool) {
  testsupport::TempFolder dir;
  for (bool dotted : {false, true}) {
    SCOPED_TRACE(dotted ? "dotted" : "solid");
    pagegen::HandwrittenOptions o;
    o.seed = dotted ? 52 : 51;
    o.staves = 4;
    o.dotted = dotted;
    const pagegen::StavePage page = pagegen::MakeHandwrittenPage(o);
    std::string error;
    ASSERT_TRUE(pagegen::WriteTiff(page.page, o.dpi, dir.Path("p.tif"), &error)) << error;
    std::vector<std::string> args = {"remove-stave-lines", dir.Path("p.tif"), dir.Path("out.tif"), "--raw",
                                     "--handwritten"};
    if (dotted) args.push_back("--dotted");
    const auto run = testsupport::RunProgram(TM_TOOL, args);
    ASSERT_EQ(run.status, 0) << run.err;
    pagegen::JsonValue j;
    ASSERT_TRUE(pagegen::ParseJson(run.out, &j, &error)) << error;
    EXPECT_EQ(j.num("staves"), 4);
    pagegen::Bitmap out;
    ASSERT_TRUE(pagegen::ReadTiff(dir.Path("out.tif"), &out, &error)) << error;
    const auto c = pagegen::CompareErasure(page.lines, page.symbols, out, std::max(2, o.thickness + o.thicken));
    std::printf("%s: erased %.2f%% of line pixels, kept %.2f%% of stroke pixels\n", dotted ? "dotted" : "solid",
                100 * c.LineErased(), 100 * c.SymbolsKept());
    // Both limits are shares of 1, so 0.97 is the 97% that the line above would print.
    EXPECT_GE(c.LineErased(), 0.97);
    EXPECT_GE(c.SymbolsKept(), 0.98);
  }
  // Without --handwritten the --dotted option is refused as a bad argument, although the page
  // itself can be read.
  const auto run = testsupport::RunProgram(TM_TOOL, {"remove-stave-lines", dir.Path("p.tif"), dir.Path("o.tif"),
                                                     "--dotted"});
  EXPECT_EQ(run.status, 2);
}

}  // namespace
