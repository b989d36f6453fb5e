// The scanned-window subcommand on a generated page of six staves.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "pagegen/lib/Bitmap.h"
#include "pagegen/lib/StavePage.h"
#include "support/core/RunTool.h"
#include "support/core/TempFolder.h"

namespace {

// Generates a page of six staves, runs the scanned-window command on its TIFF file and checks the
// JSON, the picture file and the exit status. This helper reads whole numbers from the JSON and
// gives -1 when the key has none. The tests cover zooming and fitting, refused input, and scripts
// that drive the stave editor, where the positions to click come from the generator's record of
// where the staves lie.
long long Number(const std::string& json, const std::string& key) {
  std::smatch m;
  if (!std::regex_search(json, m, std::regex("\"" + key + "\":(-?[0-9]+)"))) return -1;
  return std::stoll(m[1]);
}

TEST(ScannedWindowCommand, DrawsThePageWithItsStavesAtTheZoomAsked) {
  testsupport::TempFolder dir("tm-scannedwin");
  pagegen::StaveOptions o;
  o.seed = 5, o.staves = 6, o.spacing = 16, o.width = 1000, o.height = 900;
  const pagegen::StavePage page = pagegen::MakeStavePage(o);
  const std::string in = dir.Path("page.tif"), png = dir.Path("out.png");
  std::string error;
  ASSERT_TRUE(pagegen::WriteTiff(page.page, 300, in, &error)) << error;
  struct Case {
    std::vector<std::string> options;
    // A value of -1 marks the case whose zoom is worked out from the window size instead.
    int zoom;
  } cases[] = {{{"--zoom", "50"}, 50}, {{"--zoom", "200", "--select", "1"}, 200}, {{"--fit", "800x600"}, -1}};
  for (const Case& c : cases) {
    std::vector<std::string> args{"scanned-window", in, png};
    args.insert(args.end(), c.options.begin(), c.options.end());
    auto r = testsupport::RunProgram(TM_TOOL, args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Number(r.out, "staves"), 6) << r.out;
    // The staves are drawn without system barlines, so the finder keeps
    // each a system of its own.
    EXPECT_EQ(Number(r.out, "systems"), 6) << r.out;
    // For the 800x600 window this is (60000 - 4800) / 900 = 61 in whole numbers.
    const long long zoom = Number(r.out, "zoom");
    // --fit: the window is wider than the page, so its height decides.
    EXPECT_EQ(zoom, c.zoom > 0 ? c.zoom : (600 * 100 - 4800) / 900);
    // The first extent follows the zoomed page width plus 5: 505 at 50%, 615 at 61% and 2005 at
    // 200%.
    EXPECT_NE(r.out.find("\"extent\":[" + std::to_string(zoom * 1000 / 100 + 5) + ","), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("page.tif (Scan 1 of 1, zoom " + std::to_string(zoom) + "%)"), std::string::npos)
        << r.out;
    EXPECT_TRUE(std::filesystem::exists(png));
  }
  // With the placeholder the zoom asked for is not used: 30 goes in and 100 is reported.
  auto placeholder = testsupport::RunProgram(TM_TOOL, {"scanned-window", in, png, "--zoom", "30", "--placeholder"});
  ASSERT_EQ(placeholder.status, 0) << placeholder.err;
  EXPECT_EQ(Number(placeholder.out, "zoom"), 100) << placeholder.out;
}

TEST(ScannedWindowCommand, RefusesBadZoomsAndMissingImages) {
  testsupport::TempFolder dir("tm-scannedwin");
  const std::string png = dir.Path("out.png");
  // The image does not exist here either, yet the status is 2 and not the 1 of a missing image, so
  // the zoom must be refused before the image is read.
  for (const char* zoom : {"0", "1000", "x"})
    EXPECT_EQ(testsupport::RunProgram(TM_TOOL, {"scanned-window", dir.Path("none.tif"), png, "--zoom", zoom}).status, 2)
        << zoom;
  auto r = testsupport::RunProgram(TM_TOOL, {"scanned-window", dir.Path("none.tif"), png});
  EXPECT_EQ(r.status, 1);
  EXPECT_FALSE(std::filesystem::exists(png));
}

// A script of the stave editor played on the page found: a click selects
// the top stave, Delete removes it and undo brings it back; a drag moves
// the preview rectangle; a line it cannot read fails with its place.
TEST(ScannedWindowCommand, PlaysAScriptOfTheStaveEditor) {
  testsupport::TempFolder dir("tm-scannedwin");
  pagegen::StaveOptions o;
  o.seed = 5, o.staves = 6, o.spacing = 16, o.width = 1000, o.height = 900;
  const pagegen::StavePage page = pagegen::MakeStavePage(o);
  const std::string in = dir.Path("page.tif"), png = dir.Path("out.png"), script = dir.Path("script.txt");
  std::string error;
  ASSERT_TRUE(pagegen::WriteTiff(page.page, 300, in, &error)) << error;
  const pagegen::TruthStave& t = page.truth[0];
  // Aims at the middle of the top stave. The rows are indexed from the stave's left edge, hence x
  // - t.left, and the mean of rows 0 and 4 falls halfway between the outer lines.
  const int x = (t.left + t.right) / 2;
  const int y = int(std::lround((t.rows[0][size_t(x - t.left)] + t.rows[4][size_t(x - t.left)]) / 2)) + 26;
  std::ofstream(script) << "click " << x << " " << y << " 1024  # the top stave\n"
                        << "dump\nkey 127\ndump\nkey 26\ndump\n";
  // Zoom 100 lets page coordinates go into the script without scaling.
  auto r = testsupport::RunProgram(TM_TOOL, {"scanned-window", in, png, "--zoom", "100", "--script", script});
  ASSERT_EQ(r.status, 0) << r.err;
  std::smatch m;
  // Captures the selection and both flags of each dump; [^}]* keeps the match inside one undo
  // object.
  const std::regex dump("\"selected\":(-?[0-9]+),\"undo\":\\{[^}]*\"canUndo\":(true|false),\"canRedo\":(true|false)");
  std::vector<std::string> got;
  for (std::sregex_iterator i(r.out.begin(), r.out.end(), dump), e; i != e; ++i)
    got.push_back((*i)[1].str() + " " + (*i)[2].str() + " " + (*i)[3].str());
  // After the click stave 0 is selected with nothing to undo; after Delete nothing is selected
  // (-1) and undo is possible; after the undo stave 0 is selected again and only redo remains.
  EXPECT_EQ(got, (std::vector<std::string>{"0 false false", "-1 true false", "0 false true"})) << r.out;
  EXPECT_EQ(Number(r.out, "staves"), 6) << r.out;
  // The preview rectangle dragged from inside by (40, 30).
  std::ofstream(script, std::ios::trunc) << "drag 300 276 340 306\ndump\n";
  r = testsupport::RunProgram(TM_TOOL, {"scanned-window", in, png, "--zoom", "100", "--preview", "100,100,400,600",
                                        "--script", script});
  ASSERT_EQ(r.status, 0) << r.err;
  // The rectangle is given as top, left, bottom, right, so a drag of 40 across and 30 down adds 30
  // to the first and third numbers and 40 to the others.
  EXPECT_NE(r.out.find("\"preview\":[130,140,430,640]"), std::string::npos) << r.out;
  std::ofstream(script, std::ios::trunc) << "dump\nclick 1 2\n";
  r = testsupport::RunProgram(TM_TOOL, {"scanned-window", in, png, "--script", script});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("script.txt:2:"), std::string::npos) << r.err;
  // A rectangle whose bottom and right come before its top and left is a usage error, status 2,
  // unlike the 1 of a script that fails.
  EXPECT_EQ(testsupport::RunProgram(TM_TOOL, {"scanned-window", in, png, "--preview", "4,3,2,1"}).status, 2);
}

}  // namespace
