// Scanning from SANE's "test" backend, enabled by a SANE configuration
// folder of the test's own: a 60 x 60 mm area whose picture is solid black.
//
// The backend's reader thread can leave its buffer behind when a scan is
// cancelled, so the programs started here run without the leak check.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "pagegen/lib/Json.h"
#include "support/core/RunTool.h"
#include "support/core/TempFolder.h"

namespace {

class SaneScan : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_dir.Made());
    Configure(true);
    setenv("ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1", 1);
  }
  // With `scanner` false, no backend is enabled: there is no scanner.
  void Configure(bool scanner) {
    std::ofstream(m_dir.Path("dll.conf")) << (scanner ? "test\n" : "");
    std::ofstream conf(m_dir.Path("test.conf"));
    conf << "number_of_devices 1\nmode Gray\ndepth 8\nresolution_min 1.0\n"
            "resolution_max 1200.0\nresolution_quant 1.0\nresolution 50.0\n"
            "test-picture \"Solid black\"\ngeometry_min 0.0\ngeometry_max 60.0\n"
            "geometry_quant 1.0\ntl_x 0.0\ntl_y 0.0\nbr_x 60.0\nbr_y 60.0\n";
    setenv("SANE_CONFIG_DIR", m_dir.Path().c_str(), 1);
  }
  // Runs the scan subcommand into OUT; the JSON it printed.
  pagegen::JsonValue Scan(std::vector<std::string> args, int status = 0) {
    args.insert(args.begin(), "scan");
    args.insert(args.end(), {"--out", m_dir.Path("out")});
    const auto run = testsupport::RunProgram(TM_TOOL, args);
    EXPECT_EQ(run.status, status) << run.err;
    pagegen::JsonValue j;
    std::string error;
    EXPECT_TRUE(pagegen::ParseJson(run.out, &j, &error)) << error << ": " << run.out;
    return j;
  }
  // The share of ink inside the page's half-inch white border, 0..1.
  double InkShare(const std::string& leaf, int* width, int* height) {
    TIFF* tif = TIFFOpen(m_dir.Path("out/" + leaf).c_str(), "r");
    if (!tif) return -1;
    uint32_t w = 0, h = 0;
    uint16_t bits = 0, photometric = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    *width = int(w);
    *height = int(h);
    std::vector<uint8_t> row(size_t(TIFFScanlineSize(tif)));
    long ink = 0, seen = 0;
    for (uint32_t y = 0; y < 3 * h / 4; ++y) {  // compressed: read from the top
      if (TIFFReadScanline(tif, row.data(), y, 0) < 0) break;
      if (y < h / 4) continue;
      for (uint32_t x = w / 4; x < 3 * w / 4; ++x, ++seen) {
        const bool set = (row[x / 8] >> (7 - x % 8)) & 1;
        ink += (photometric == PHOTOMETRIC_MINISWHITE) == set;
      }
    }
    TIFFClose(tif);
    return bits == 1 && seen ? double(ink) / double(seen) : -1;
  }

  testsupport::TempFolder m_dir{"tm-sane"};
};

TEST_F(SaneScan, GreyAndLineartPagesAreStoredWithTheirSizeAndResolution) {
  // 60 mm at 300 dpi: 708 or 709 pixels. scanimage reads the same area.
  const auto raw = testsupport::RunProgram(
      "/usr/bin/scanimage", {"-d", "test:0", "--resolution", "300", "--format=pnm"});
  ASSERT_EQ(raw.status, 0) << raw.err;
  int rawWidth = 0, rawHeight = 0;
  const size_t size = raw.out.find('\n', raw.out.rfind("\n#", 64) + 1) + 1;  // after its comment
  ASSERT_EQ(std::sscanf(raw.out.c_str() + size, "%d %d", &rawWidth, &rawHeight), 2);
  struct Case {
    const char* mode;
    int bits;
  } cases[] = {{"--gray", 8}, {"--lineart", 1}};
  for (const Case& c : cases) {
    const pagegen::JsonValue j = Scan({"--device", "test:0", "--dpi", "300", c.mode});
    ASSERT_EQ(j["pages"].items.size(), 1u) << c.mode;
    const auto& p = j["pages"].items[0];
    EXPECT_EQ(p.num("dpi"), 300);
    EXPECT_EQ(p.num("bits"), c.bits);
    EXPECT_EQ(p.num("width"), rawWidth) << c.mode;
    EXPECT_NEAR(p.num("height"), rawHeight, 1) << c.mode;
    int w = 0, h = 0;
    // Solid black: ink everywhere inside the border, so the bit order held.
    EXPECT_GT(InkShare("page-001.tif", &w, &h), 0.99) << c.mode;
    EXPECT_EQ(w, p.num("width"));
  }
}

TEST_F(SaneScan, PreviewThenTheRegionFoundOnIt) {
  const pagegen::JsonValue j = Scan({"--device", "test:0", "--dpi", "300", "--preview"});
  ASSERT_EQ(j["pages"].items.size(), 1u);  // the preview itself is not stored
  const auto& p = j["pages"].items[0];
  EXPECT_EQ(p.num("dpi"), 300);
  EXPECT_GT(p.num("width"), 600);
  EXPECT_LE(p.num("width"), 709);
}

TEST_F(SaneScan, FeederBatchIsStoredInOrderUntilTheFeederIsEmpty) {
  struct Case {
    std::vector<std::string> args;
    size_t pages;
  } cases[] = {
      // The backend's feeder is empty after 10 sheets.
      {{"--device", "test:0 [Automatic Document Feeder]", "--dpi", "200", "--pages", "20"}, 10},
      // A batch ended after 4 sheets keeps the 4 already stored.
      {{"--device", "test:0 [Automatic Document Feeder]", "--dpi", "200", "--pages", "4"}, 4},
      // The scan program and its transfer file, two pages.
      {{"--interface", "2", "--device", "test:0", "--dpi", "300", "--pages", "2"}, 2},
  };
  for (const Case& c : cases) {
    const pagegen::JsonValue j = Scan(c.args);
    const auto& pages = j["pages"].items;
    ASSERT_EQ(pages.size(), c.pages) << c.args[1];
    for (size_t i = 0; i < pages.size(); ++i) {
      EXPECT_EQ(pages[i].num("scan"), double(i));
      EXPECT_EQ(pages[i]["name"].text, "Score1, Page " + std::to_string(i + 1));
      int w = 0, h = 0;
      EXPECT_GT(InkShare(pages[i]["file"].text, &w, &h), 0.99);
    }
    EXPECT_TRUE(j["messages"].items.empty());
  }
}

TEST_F(SaneScan, NoScannerIsReported) {
  Configure(false);
  const pagegen::JsonValue j = Scan({"--dpi", "300"}, 1);
  EXPECT_TRUE(j["pages"].items.empty());
  ASSERT_EQ(j["messages"].items.size(), 1u);
  EXPECT_NE(j["messages"].items[0].text.find("No scanner was found"), std::string::npos);
}

}  // namespace
