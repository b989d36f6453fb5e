// The committed drawing fixtures: they are what their maker makes, and the
// "staves" score renders to its golden drawn-object tables and traces, the
// same table again from a layout-only pass that draws nothing.
// TM_REGENERATE_GOLDENS=1 rewrites the goldens from the tool's answer.
#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/core/Files.h"
#include "support/core/RunTool.h"
#include "support/core/TempFolder.h"

namespace {

const std::string kData = std::string(TM_TEST_DATA) + "/render/";

// The drawn-object table of a drawn.json file as CSV lines.
std::string TableCsv(const std::string& json) {
  std::string csv = "index,x1,x2,y1,y2,stave,offset,dstave\n";
  std::istringstream in(json);
  std::string line;
  while (std::getline(in, line)) {
    int v[8];
    const char* at = line.c_str() + (line[0] == ',' ? 1 : 0);
    if (std::sscanf(at, "{\"index\":%d,\"box\":[%d,%d,%d,%d],\"stave\":%d,\"offset\":%d,\"dstave\":%d}",
                    &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7]) == 8) {
      char row[128];
      std::snprintf(row, sizeof row, "%d,%d,%d,%d,%d,%d,%d,%d\n", v[0], v[1], v[2], v[3], v[4],
                    v[5], v[6], v[7]);
      csv += row;
    }
  }
  return csv;
}

std::string WithoutPasses(const std::string& json) {
  return json.substr(0, json.rfind("\"passes\""));
}

void CheckGolden(const std::string& got, const std::string& golden) {
  if (std::getenv("TM_REGENERATE_GOLDENS")) {
    ASSERT_TRUE(testsupport::WriteFileText(golden, got));
  }
  EXPECT_EQ(got, testsupport::ReadFileText(golden)) << golden;
}

// The pixels of a PNG file (0x00RRGGBB); empty when it cannot be read.
std::vector<uint32_t> Pixels(const std::string& path, int* width, int* height) {
  std::vector<uint32_t> out;
  cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
  if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
    *width = cairo_image_surface_get_width(s);
    *height = cairo_image_surface_get_height(s);
    const int stride = cairo_image_surface_get_stride(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    for (int y = 0; y < *height; ++y)
      for (int x = 0; x < *width; ++x)
        out.push_back(reinterpret_cast<const uint32_t*>(data + size_t(y) * size_t(stride))[x] &
                      0xFFFFFF);
  }
  cairo_surface_destroy(s);
  return out;
}

// The same size, and at most two pixels in ten thousand changed (the
// glyphs' anti-aliased edges may differ by a shade between font builds).
void CheckPngGolden(const std::string& got, const std::string& golden) {
  if (std::getenv("TM_REGENERATE_GOLDENS")) {
    ASSERT_TRUE(testsupport::WriteFileBytes(golden, testsupport::ReadFileBytes(got)));
  }
  int w1 = 0, h1 = 0, w2 = 0, h2 = 0;
  const std::vector<uint32_t> a = Pixels(got, &w1, &h1), b = Pixels(golden, &w2, &h2);
  ASSERT_FALSE(a.empty()) << got;
  ASSERT_EQ(w1, w2) << golden;
  ASSERT_EQ(h1, h2) << golden;
  size_t changed = 0;
  for (size_t i = 0; i < a.size(); ++i) changed += a[i] != b[i];
  EXPECT_LE(changed * 10000, 2 * a.size()) << golden << ": " << changed << " pixels differ";
}

TEST(RenderFixtures, AreWhatTheirMakerMakes) {
  testsupport::TempFolder dir("tm-render-fixtures");
  const testsupport::ToolResult r = testsupport::RunProgram(TM_RENDER_FIXTURES, {dir.Path()});
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* score : {"staves.opt", "notes.opt", "rests.opt", "groups.opt", "pages.opt",
                            "texts.opt", "names.opt", "scanned-names.opt", "timing.opt",
                            "every-item.opt"})
    EXPECT_EQ(testsupport::ReadFileBytes(dir.Path(score)),
              testsupport::ReadFileBytes(kData + score))
        << score;
}

// The music scores at three zooms, each zoom with its own goldens (barlines
// and ledger lines end on device pixels).
TEST(RenderFixtures, MusicScoresGiveTheirGoldensAtEveryZoom) {
  for (const char* score : {"notes", "rests", "groups"}) {
    for (const char* zoom : {"1.0", "1.33", "2.0"}) {
      testsupport::TempFolder drawn("tm-render-music");
      const testsupport::ToolResult r = testsupport::RunProgram(
          TM_TOOL, {"render", kData + score + ".opt", drawn.Path(), "--zoom", zoom, "--trace"});
      ASSERT_EQ(r.status, 0) << r.err;
      const std::string name = kData + score + "-page-001";
      CheckGolden(TableCsv(testsupport::ReadFileText(drawn.Path("page-001.drawn.json"))),
                  name + "-zoom" + zoom + ".csv");
      CheckGolden(testsupport::ReadFileText(drawn.Path("page-001.trace.txt")),
                  name + "-zoom" + zoom + ".trace");
      CheckPngGolden(drawn.Path("page-001.png"), name + "-zoom" + zoom + ".png");
    }
  }
}

// Renders `score` with `options` and checks page 1 against the goldens
// named `name`.
void CheckRendering(const std::string& score, const std::vector<std::string>& options,
                    const std::string& name) {
  testsupport::TempFolder drawn("tm-render-window");
  std::vector<std::string> args = {"render", kData + score + ".opt", drawn.Path(), "--page", "1",
                                   "--trace"};
  args.insert(args.end(), options.begin(), options.end());
  const testsupport::ToolResult r = testsupport::RunProgram(TM_TOOL, args);
  ASSERT_EQ(r.status, 0) << r.err;
  CheckGolden(TableCsv(testsupport::ReadFileText(drawn.Path("page-001.drawn.json"))),
              kData + name + ".csv");
  CheckGolden(testsupport::ReadFileText(drawn.Path("page-001.trace.txt")), kData + name + ".trace");
  CheckPngGolden(drawn.Path("page-001.png"), kData + name + ".png");
}

// Texts, staff names and the beat counts of bad bars; the page of every
// item kind at three zooms and with the window's state drawn over it.
TEST(RenderFixtures, TextsNamesTimingAndEveryItemGiveTheirGoldens) {
  CheckRendering("texts", {"--zoom", "1.33"}, "texts-page-001");
  CheckRendering("names", {"--zoom", "1.33"}, "names-page-001");
  // With a scan's stave records the two staves of one name in a system
  // are a group: its name once, beside the bracket.
  CheckRendering("scanned-names", {"--zoom", "1.33"}, "scanned-names-page-001");
  CheckRendering("timing", {"--zoom", "1.33", "--beat-counts"}, "timing-page-001");
  for (const char* zoom : {"1.0", "1.33", "2.0"})
    CheckRendering("every-item", {"--zoom", zoom}, std::string("every-item-page-001-zoom") + zoom);
  CheckRendering("every-item",
                 {"--zoom", "1.33", "--current-stave", "1", "--select", "9", "--beat-counts"},
                 "every-item-page-001-window");
  CheckRendering("every-item", {"--zoom", "1.33", "--performance", "0"},
                 "every-item-page-001-performance");
  // A page with scan rectangles shows the band of the current stave.
  CheckRendering("staves", {"--zoom", "1.33", "--current-stave", "1", "--select", "3"},
                 "staves-page-001-window");
}

TEST(RenderFixtures, StavesGivesItsGoldensAndTheSameTableLaidOutOnly) {
  testsupport::TempFolder drawn("tm-render"), laid("tm-render-layout");
  testsupport::ToolResult r = testsupport::RunProgram(
      TM_TOOL, {"render", kData + "staves.opt", drawn.Path(), "--zoom", "1.33", "--trace"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("{\"ok\":true,\"pages\":[{\"page\":1,"), std::string::npos) << r.out;
  r = testsupport::RunProgram(
      TM_TOOL, {"render", kData + "staves.opt", laid.Path(), "--layout-only", "--trace"});
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* page : {"page-001", "page-002"}) {
    const std::string json = testsupport::ReadFileText(drawn.Path(std::string(page) + ".drawn.json"));
    CheckGolden(TableCsv(json), kData + "staves-" + page + ".csv");
    CheckGolden(testsupport::ReadFileText(drawn.Path(std::string(page) + ".trace.txt")),
                kData + "staves-" + page + ".trace");
    CheckPngGolden(drawn.Path(std::string(page) + ".png"), kData + "staves-" + page + ".png");
    // The same table, drawn staves and buttons (only the passes differ).
    EXPECT_EQ(WithoutPasses(testsupport::ReadFileText(laid.Path(std::string(page) + ".drawn.json"))),
              WithoutPasses(json))
        << page;
    // Laid out only: the passes run, nothing is drawn.
    std::istringstream trace(testsupport::ReadFileText(laid.Path(std::string(page) + ".trace.txt")));
    std::string line;
    while (std::getline(trace, line)) EXPECT_EQ(line.compare(0, 5, "pass "), 0) << line;
  }
}

TEST(RenderTool, RefusesWhatItCannotRender) {
  testsupport::TempFolder dir("tm-render-bad");
  const struct {
    std::vector<std::string> args;
    int status;
    const char* says;
  } cases[] = {
      {{"render", kData + "staves.opt"}, 2, "OUTDIR"},
      {{"render", kData + "staves.opt", dir.Path(), "--zoom", "0"}, 2, "--zoom"},
      {{"render", kData + "staves.opt", dir.Path(), "--page", "3"}, 1, "2 pages"},
      {{"render", dir.Path("missing.opt"), dir.Path()}, 1, "missing.opt"},
      {{"render", kData + "staves.opt", dir.Path(), "--select", "-1"}, 2, "--select"},
      {{"render", kData + "staves.opt", dir.Path(), "--select", "4000"}, 1, "drawn objects"},
      {{"render", kData + "staves.opt", dir.Path(), "--performance", "9"}, 1, "systems"},
      {{"render", kData + "staves.opt", dir.Path(), "--current-stave"}, 2, "--current-stave"},
  };
  for (const auto& c : cases) {
    const testsupport::ToolResult r = testsupport::RunProgram(TM_TOOL, c.args);
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    EXPECT_NE(r.out.find("\"ok\":false"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
}

TEST(TimingTool, CountsAPageAndTheWholeScore) {
  const testsupport::ToolResult page =
      testsupport::RunProgram(TM_TOOL, {"timing", kData + "staves.opt", "--page", "1"});
  ASSERT_EQ(page.status, 0) << page.err;
  const testsupport::ToolResult all = testsupport::RunProgram(TM_TOOL, {"timing", kData + "staves.opt"});
  ASSERT_EQ(all.status, 0) << all.err;
  for (const char* key : {"\"examined\":", "\"bad\":", "\"time_known\":true", "\"bad_pages\":[",
                          "\"warning\":"})
    EXPECT_NE(all.out.find(key), std::string::npos) << key << all.out;
  const testsupport::ToolResult past =
      testsupport::RunProgram(TM_TOOL, {"timing", kData + "staves.opt", "--page", "3"});
  EXPECT_EQ(past.status, 1);
  EXPECT_NE(past.err.find("2 pages"), std::string::npos) << past.err;
}

}  // namespace

// A generated scan under the "staves" score's first page, and the strip
// with the pointer on its second stave; the options' faults.
TEST(RenderFixtures, AScanUnderThePageAndTheStripOnAStave) {
  testsupport::TempFolder dir("tm-render-scan");
  const std::string scan = dir.Path("scan.tif");
  ASSERT_EQ(testsupport::RunProgram(PAGEGEN, {"staves", "--seed", "5", "--staves", "6", "--dpi",
                                              "300", "--out", scan, "--truth", dir.Path("scan.json")})
                .status,
            0);
  const std::string score = kData + "staves.opt";
  const testsupport::ToolResult r = testsupport::RunProgram(
      TM_TOOL, {"render", score, dir.Path("out"), "--page", "1", "--scan", scan, "--current-stave", "1"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("\"over\":\"page-001-over.png\",\"strip\":\"page-001-strip.png\""),
            std::string::npos)
      << r.out;
  int pw = 0, ph = 0, ow = 0, oh = 0, sw = 0, sh = 0;
  const std::vector<uint32_t> page = Pixels(dir.Path("out/page-001.png"), &pw, &ph);
  const std::vector<uint32_t> over = Pixels(dir.Path("out/page-001-over.png"), &ow, &oh);
  const std::vector<uint32_t> strip = Pixels(dir.Path("out/page-001-strip.png"), &sw, &sh);
  ASSERT_FALSE(page.empty());
  ASSERT_FALSE(over.empty());
  ASSERT_FALSE(strip.empty());
  EXPECT_EQ((std::vector<int>{pw, ph}), (std::vector<int>{ow, oh}));
  EXPECT_EQ(sw, pw);
  EXPECT_GT(sh, 0);
  // The drawn page stays as drawn; where it is paper the scan's ink shows
  // in pale blue.
  size_t kept = 0, blue = 0;
  for (size_t i = 0; i < page.size(); ++i) {
    if (page[i] != 0xFFFFFF) kept += over[i] == page[i];
    else blue += over[i] != 0xFFFFFF && (over[i] & 0xFF) == 0xFF;
  }
  EXPECT_EQ(kept, size_t(std::count_if(page.begin(), page.end(), [](uint32_t p) { return p != 0xFFFFFF; })));
  EXPECT_GT(blue, 1000u);
  // The strip shows the reduced scan in greys.
  std::set<uint32_t> levels(strip.begin(), strip.end());
  EXPECT_GT(levels.size(), 3u);

  struct Bad {
    std::vector<std::string> options;
    int status;
  };
  const Bad bad[] = {
      {{"--current-stave", "x"}, 2},
      {{"--scan", dir.Path("none.tif")}, 1},
      {{"--scan", scan, "--current-stave", "6"}, 1},
      {{"--scan", scan, "--layout-only"}, 2},
  };
  for (const Bad& b : bad) {
    std::vector<std::string> args{"render", score, dir.Path("bad"), "--page", "1"};
    args.insert(args.end(), b.options.begin(), b.options.end());
    EXPECT_EQ(testsupport::RunProgram(TM_TOOL, args).status, b.status) << b.options[0] << " " << b.options[1];
  }
}
