// tallowmere-tool symbols: the symbol sheet at three sizes and three zooms
// against its PNG goldens, within a small budget of changed pixels (glyph
// edges may shift by a grey level between FreeType builds), and its summary
// (every symbol present, none beyond the culling margins).
// TM_REGENERATE_GOLDENS=1 rewrites the goldens from the tool's pictures.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/core/RunTool.h"
#include "support/core/TempFolder.h"

namespace {

struct Picture {
  int width = 0, height = 0, changed = 0;
};

// Compares two PNG files pixel by pixel: a pixel counts as changed when a
// channel differs by more than a quarter of the range.
Picture ComparePng(const std::string& a, const std::string& b) {
  cairo_surface_t* sa = cairo_image_surface_create_from_png(a.c_str());
  cairo_surface_t* sb = cairo_image_surface_create_from_png(b.c_str());
  Picture p;
  if (cairo_surface_status(sa) == CAIRO_STATUS_SUCCESS &&
      cairo_surface_status(sb) == CAIRO_STATUS_SUCCESS &&
      cairo_image_surface_get_width(sa) == cairo_image_surface_get_width(sb) &&
      cairo_image_surface_get_height(sa) == cairo_image_surface_get_height(sb)) {
    p.width = cairo_image_surface_get_width(sa);
    p.height = cairo_image_surface_get_height(sa);
    cairo_surface_flush(sa);
    cairo_surface_flush(sb);
    const unsigned char* da = cairo_image_surface_get_data(sa);
    const unsigned char* db = cairo_image_surface_get_data(sb);
    const int stride = cairo_image_surface_get_stride(sa);
    for (int y = 0; y < p.height; y++)
      for (int x = 0; x < p.width; x++)
        for (int c = 0; c < 3; c++)
          if (std::abs(da[y * stride + 4 * x + c] - db[y * stride + 4 * x + c]) > 64) {
            p.changed++;
            break;
          }
  }
  cairo_surface_destroy(sa);
  cairo_surface_destroy(sb);
  return p;
}

TEST(SymbolSheetCommand, SheetsMatchTheirGoldens) {
  testsupport::TempFolder dir("tm-symbols");
  const std::string goldens = std::string(TM_TEST_DATA) + "/rendering/symbols/";
  for (const char* size : {"0", "1", "2"}) {
    for (const char* zoom : {"1.0", "1.33", "2.0"}) {
      const std::string leaf = std::string("sheet-size") + size + "-zoom" + zoom + ".png";
      const std::string out = dir.Path() + "/" + leaf;
      testsupport::ToolResult r =
          testsupport::RunProgram(TM_TOOL, {"symbols", out, "--zoom", zoom, "--size", size});
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_NE(r.out.find("\"ok\":true"), std::string::npos) << r.out;
      EXPECT_NE(r.out.find("\"family\":\"Tallowmere Extra\""), std::string::npos) << r.out;
      EXPECT_NE(r.out.find("\"symbols\":87,\"variants\":3"), std::string::npos) << r.out;
      EXPECT_NE(r.out.find("\"missing\":[],\"outside_cull\":[]"), std::string::npos) << r.out;
      if (std::getenv("TM_REGENERATE_GOLDENS")) {
        std::filesystem::create_directories(goldens);
        std::filesystem::copy_file(out, goldens + leaf,
                                   std::filesystem::copy_options::overwrite_existing);
      }
      const Picture p = ComparePng(out, goldens + leaf);
      ASSERT_GT(p.width, 0) << leaf << ": no golden of that size";
      EXPECT_LE(p.changed, p.width * p.height / 5000) << leaf;
    }
  }
}

TEST(SymbolSheetCommand, RefusesBadArguments) {
  testsupport::TempFolder dir("tm-symbols-bad");
  const struct {
    std::vector<std::string> args;
    int status;
  } cases[] = {
      {{"symbols"}, 2},
      {{"symbols", dir.Path() + "/a.png", "--zoom", "0"}, 2},
      {{"symbols", dir.Path() + "/a.png", "--zoom", "x"}, 2},
      {{"symbols", dir.Path() + "/a.png", "--size", "1.5"}, 2},
      {{"symbols", dir.Path() + "/no/such/folder/a.png"}, 1},
  };
  for (const auto& c : cases) {
    testsupport::ToolResult r = testsupport::RunProgram(TM_TOOL, c.args);
    EXPECT_EQ(r.status, c.status) << c.args.back() << r.err;
    EXPECT_NE(r.out.find("\"ok\":false"), std::string::npos) << r.out;
  }
  // A size outside 0-2 is held to it.
  testsupport::ToolResult r =
      testsupport::RunProgram(TM_TOOL, {"symbols", dir.Path() + "/held.png", "--size", "7"});
  EXPECT_EQ(r.status, 0) << r.err;
}

}  // namespace
