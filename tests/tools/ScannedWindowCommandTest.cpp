// The scanned-window subcommand on a generated page of six staves.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "pagegen/lib/Bitmap.h"
#include "pagegen/lib/StavePage.h"
#include "support/core/RunTool.h"
#include "support/core/TempFolder.h"

namespace {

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
    const long long zoom = Number(r.out, "zoom");
    // --fit: the window is wider than the page, so its height decides.
    EXPECT_EQ(zoom, c.zoom > 0 ? c.zoom : (600 * 100 - 4800) / 900);
    EXPECT_NE(r.out.find("\"extent\":[" + std::to_string(zoom * 1000 / 100 + 5) + ","), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("page.tif (Scan 1 of 1, zoom " + std::to_string(zoom) + "%)"), std::string::npos)
        << r.out;
    EXPECT_TRUE(std::filesystem::exists(png));
  }
  auto placeholder = testsupport::RunProgram(TM_TOOL, {"scanned-window", in, png, "--zoom", "30", "--placeholder"});
  ASSERT_EQ(placeholder.status, 0) << placeholder.err;
  EXPECT_EQ(Number(placeholder.out, "zoom"), 100) << placeholder.out;
}

TEST(ScannedWindowCommand, RefusesBadZoomsAndMissingImages) {
  testsupport::TempFolder dir("tm-scannedwin");
  const std::string png = dir.Path("out.png");
  for (const char* zoom : {"0", "1000", "x"})
    EXPECT_EQ(testsupport::RunProgram(TM_TOOL, {"scanned-window", dir.Path("none.tif"), png, "--zoom", zoom}).status, 2)
        << zoom;
  auto r = testsupport::RunProgram(TM_TOOL, {"scanned-window", dir.Path("none.tif"), png});
  EXPECT_EQ(r.status, 1);
  EXPECT_FALSE(std::filesystem::exists(png));
}

}  // namespace
