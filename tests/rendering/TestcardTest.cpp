// testcard: the card of every primitive at three zooms against its golden
// PNG and trace, and the input it refuses. TM_REGENERATE_GOLDENS=1 rewrites
// the goldens from the tool's output (review the diff before keeping it).
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/core/Files.h"
#include "support/core/RunTool.h"
#include "support/core/TempFolder.h"

namespace {

// Runs the tool as a separate process and judges it by its exit status, its printed result and the
// files it leaves in a temporary folder. For the goldens, the trace must match as text, while the
// PNGs are loaded into Image and compared pixel by pixel, exactly above the text band and with a
// small allowance inside it. The remaining tests need no goldens: they check how bad arguments and
// an unwritable path are told apart, and that a highlight colour disappears from a printed trace.
struct Image {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;  // 0x00RRGGBB
};

// A file that cannot be read gives an empty 0 by 0 image. Cairo returns an error surface rather
// than null, so the status can be asked and the surface destroyed in either case.
Image LoadPng(const std::string& path) {
  Image im;
  cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
  if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
    im.width = cairo_image_surface_get_width(s);
    im.height = cairo_image_surface_get_height(s);
    // Rows begin a stride apart, which may be more than the width in bytes. The top byte of a
    // pixel is alpha or unused, depending on the surface format, so it is masked off before
    // comparing.
    const int stride = cairo_image_surface_get_stride(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    for (int y = 0; y < im.height; ++y)
      for (int x = 0; x < im.width; ++x)
        im.pixels.push_back(
            reinterpret_cast<const uint32_t*>(data + size_t(y) * size_t(stride))[x] & 0xFFFFFF);
  }
  cairo_surface_destroy(s);
  return im;
}

TEST(Testcard, MatchesItsGoldensAtThreeZooms) {
  testsupport::TempFolder dir("tm-testcard");
  const std::string data = std::string(TM_TEST_DATA) + "/testcard/";
  // The zoom stays a string because it is both the tool's argument and part of the golden's file
  // name; "2.00" and "2" would name different files.
  for (const char* zoom : {"1.00", "1.33", "2.00"}) {
    SCOPED_TRACE(zoom);
    const std::string png = dir.Path() + "/" + std::string("card-") + zoom + ".png";
    const std::string trace = dir.Path() + "/" + std::string("card-") + zoom + ".trace";
    const testsupport::ToolResult r =
        testsupport::RunProgram(TM_TOOL, {"testcard", png, "--zoom", zoom, "--trace", trace});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\"ok\":true"), std::string::npos) << r.out;
    const std::string goldenPng = data + "card-" + zoom + ".png";
    const std::string goldenTrace = data + "card-" + zoom + ".trace";
    // The goldens are rewritten before the comparison, so a regenerating run compares the output
    // with itself.
    if (std::getenv("TM_REGENERATE_GOLDENS")) {
      ASSERT_TRUE(testsupport::WriteFileBytes(goldenPng, testsupport::ReadFileBytes(png)));
      ASSERT_TRUE(testsupport::WriteFileText(goldenTrace, testsupport::ReadFileText(trace)));
    }
    EXPECT_EQ(testsupport::ReadFileText(trace), testsupport::ReadFileText(goldenTrace));

    const Image got = LoadPng(png), want = LoadPng(goldenPng);
    // Without this, two images that both failed to load would agree at size 0 by 0 and pass.
    ASSERT_GT(want.width, 0);
    ASSERT_EQ(got.width, want.width);
    ASSERT_EQ(got.height, want.height);
    // Above the text band (row 200 x zoom) only lines and fills: exact.
    // In it glyph edges may differ slightly with the font rasteriser.
    const int band = int(200 * std::atof(zoom)) - 1;
    // The band begins one row early, at row 399 for zoom 2.00, so a glyph edge touching the row
    // above does not count as an exact error.
    int exactWrong = 0, glyphChanged = 0;
    for (int y = 0; y < got.height; ++y)
      for (int x = 0; x < got.width; ++x) {
        // One index serves both images because their sizes were asserted equal above.
        const size_t i = size_t(y) * size_t(got.width) + size_t(x);
        if (got.pixels[i] == want.pixels[i]) continue;
        (y < band ? exactWrong : glyphChanged)++;
      }
    EXPECT_EQ(exactWrong, 0);
    // A band of 100 rows by 400 pixels would allow 40000 / 200 = 200 changed pixels.
    EXPECT_LE(glyphChanged, (got.height - band) * got.width / 200);  // 0.5 % of the band
  }
}

// Status 2 stands for arguments the tool refuses, status 1 for an output file it cannot write.
TEST(Testcard, RefusesBadInput) {
  testsupport::TempFolder dir("tm-testcard");
  const std::string png = dir.Path() + "/" + "card.png";
  const struct {
    std::vector<std::string> args;
    int status;
  } cases[] = {
      {{"--zoom", "0"}, 2},    {{"--zoom", "-1"}, 2},  {{"--zoom", "nan"}, 2},
      {{"--zoom", "inf"}, 2},  {{"--zoom", "2x"}, 2},  {{"--zoom", "9"}, 2},
  };
  for (const auto& c : cases) {
    // The output path is a good one, so the refusal can come from the zoom alone.
    std::vector<std::string> args = {"testcard", png};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const testsupport::ToolResult r = testsupport::RunProgram(TM_TOOL, args);
    EXPECT_EQ(r.status, c.status) << c.args[1];
    EXPECT_NE(r.out.find("\"ok\":false"), std::string::npos) << r.out;
  }
  const testsupport::ToolResult none = testsupport::RunProgram(TM_TOOL, {"testcard"});
  EXPECT_EQ(none.status, 2);
  // The arguments are valid here, but the folder does not exist inside the fresh temporary one, so
  // the failure comes from writing.
  const testsupport::ToolResult unwritable =
      testsupport::RunProgram(TM_TOOL, {"testcard", dir.Path() + "/" + "no/such/folder/card.png"});
  EXPECT_EQ(unwritable.status, 1);
  EXPECT_NE(unwritable.out.find("cannot write"), std::string::npos) << unwritable.out;
}

TEST(Testcard, PrintingDrawsHighlightsInInk) {
  testsupport::TempFolder dir("tm-testcard");
  const std::string screen = dir.Path() + "/" + "screen.trace", print = dir.Path() + "/" + "print.trace";
  ASSERT_EQ(testsupport::RunProgram(TM_TOOL, {"testcard", dir.Path() + "/" + "s.png", "--trace", screen})
                .status,
            0);
  ASSERT_EQ(testsupport::RunProgram(
                TM_TOOL, {"testcard", dir.Path() + "/" + "p.png", "--print", "--trace", print})
                .status,
            0);
  // The highlighted line: colour 56 on the screen, black in print.
  EXPECT_NE(testsupport::ReadFileText(screen).find("#3c6eff"), std::string::npos);
  // The colour's absence in print means something because the same card's screen trace was just
  // shown to contain it.
  EXPECT_EQ(testsupport::ReadFileText(print).find("#3c6eff"), std::string::npos);
}

}  // namespace
