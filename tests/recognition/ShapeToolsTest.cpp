/*
 * Runs the TM_TOOL program on drawn pages and checks its exit status and printed fields. Each test
 * draws a bitmap, writes it as TIFF into a temporary folder and passes the path with a window or
 * box. The match test also samples its own template from the page, so the tool must find that
 * record again. The chord tests draw frames whose dots or fret label are known beforehand.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "GlyphRender.h"
#include "pagegen/lib/Bitmap.h"
#include "recognition/ShapeSampling.h"
#include "recognition/SymbolTemplates.h"
#include "support/core/Files.h"
#include "support/core/RunTool.h"
#include "support/core/TempFolder.h"

namespace {

TEST(ShapeTools, MatchFindsTheTemplateSampledFromTheWindow) {
  // Needed in this process because the test itself calls convertSymbol below.
  ASSERT_TRUE(BuildSamplingTables());
  testsupport::TempFolder dir("tm-match-tool");
  pagegen::Bitmap page(128, 64);
  // fill takes top, left, bottom, right with the last two exclusive: this covers rows 12..37 and
  // columns 22..26.
  page.fill(12, 22, 38, 27);  // a stem and a blob
  page.fill(28, 27, 38, 40);
  std::string error;
  ASSERT_TRUE(pagegen::WriteTiff(page, 300, dir.Path("page.tif"), &error)) << error;

  SymbolTemplateData d;
  TemplateSection& s = d.sections[TemplateSectionIndex(8, 16)];
  s.count = 16;  // group 0 is never searched; group 1 is the symbol
  s.records.assign(size_t(16 * 72), 0);
  for (int v = 8; v < 16; ++v) {
    uint8_t* rec = s.records.data() + size_t(v) * 72;
    // The grid's two leading bytes fall on rec[6] and rec[7], and its cells on rec[8] onward.
    // Those two bytes are cleared after the call, since byte 6 holds penalty and margins and a
    // score of 100 needs none.
    ASSERT_TRUE(convertSymbol(page.data(), 20, 10, 24, 32, page.words - 1, page.height, 8, 16, 8, 4, 2, 1, rec + 6));
    rec[0] = 33;
    rec[1] = 0x12;  // part 1
    rec[6] = rec[7] = 0;
  }
  ASSERT_TRUE(testsupport::WriteFileBytes(dir.Path("XxXData"), WriteSymbolTemplates(d)));
  auto r = testsupport::RunProgram(TM_TOOL, {"match", dir.Path("page.tif"), "20", "10", "24", "32", "--grid", "8x16",
                                             "--templates", dir.Path("XxXData")});
  EXPECT_EQ(r.status, 0) << r.err;
  // All eight records of group 1 are alike; the first of them, record 8, is reported.
  EXPECT_NE(r.out.find("\"record\":8,\"code\":33,\"part\":1,\"score\":100"), std::string::npos) << r.out;
  // 120 + 24 = 144 passes the page width of 128.
  r = testsupport::RunProgram(TM_TOOL, {"match", dir.Path("page.tif"), "120", "10", "24", "32", "--grid", "8x16",
                                        "--templates", dir.Path("XxXData")});
  EXPECT_NE(r.status, 0);  // the window leaves the page
}

TEST(ShapeTools, ChordFrameReadsDots) {
  testsupport::TempFolder dir("tm-chord-tool");
  pagegen::Bitmap page(160, 80);
  // Five fret lines at rows 20 to 60 and, below, six strings at columns 20 to 70.
  for (int k = 0; k < 5; ++k) page.fill(20 + 10 * k, 20, 21 + 10 * k, 71);
  for (int j = 0; j < 6; ++j) page.fill(20, 20 + 10 * j, 61, 21 + 10 * j);
  // Columns 27..33 straddle the string at column 30, and rows 33..37 lie between the fret lines at
  // 30 and 40, hence the 2 in second place.
  page.fill(33, 27, 38, 34);  // a dot on string 2, second space
  std::string error;
  ASSERT_TRUE(pagegen::WriteTiff(page, 100, dir.Path("frame.tif"), &error)) << error;
  auto r = testsupport::RunProgram(TM_TOOL, {"chord-frame", dir.Path("frame.tif"), "15", "2", "75", "66"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("\"read\":1,\"firstFret\":0,\"strings\":[0,2,0,0,0,0]"), std::string::npos) << r.out;
  // The smaller box holds only the fret lines at rows 20 and 30.
  r = testsupport::RunProgram(TM_TOOL, {"chord-frame", dir.Path("frame.tif"), "15", "2", "75", "33"});
  EXPECT_NE(r.out.find("\"read\":0"), std::string::npos) << r.out;  // fewer than five lines in the box
}

// A 300 dpi frame with the first-fret label "5" right of it: the tool reads
// the label with the shipped character templates.
TEST(ShapeTools, ChordFrameReadsTheFirstFret) {
  testsupport::TempFolder dir("tm-chord-fret");
  pagegen::Bitmap page(320, 200);
  for (int k = 0; k < 5; ++k) page.fill(60 + 24 * k, 40, 62 + 24 * k, 142);
  for (int j = 0; j < 6; ++j) page.fill(60, 40 + 20 * j, 158, 42 + 20 * j);
  glyphrender::Spec spec;
  spec.character = '5';
  spec.face = 1;  // Nimbus Sans Bold
  spec.capheight = 24;
  glyphrender::Glyph g;
  std::string error;
  ASSERT_TRUE(glyphrender::Render(spec, &g, &error)) << error;
  for (int r = g.top; r < g.bottom; ++r)
    for (int c = g.left; c < g.right; ++c)
      if (g.image.get(r, c)) page.set(64 + r - g.top, 152 + c - g.left);
  ASSERT_TRUE(pagegen::WriteTiff(page, 300, dir.Path("frame.tif"), &error)) << error;
  auto r = testsupport::RunProgram(TM_TOOL, {"chord-frame", dir.Path("frame.tif"), "35", "20", "150", "166"});
  EXPECT_EQ(r.status, 0) << r.err;
  // No dots are drawn, so the strings stay 0 and the 5 can only come from the label.
  EXPECT_NE(r.out.find("\"read\":1,\"firstFret\":5,\"strings\":[0,0,0,0,0,0]"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"textchrs\":true"), std::string::npos) << r.out;
}

}  // namespace
