// Units: what page building writes in 0.2 mm and what the scan's
// rectangles give in image pixels meet in the same document units, at every
// resolution; and a page read from an image draws its staves where the scan
// found them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "document/ManuscriptStore.h"
#include "document/PageData.h"
#include "document/PageRecord.h"
#include "document/PageStoreLinks.h"
#include "document/pagebuild/PageBuilding.h"
#include "pagegen/lib/Json.h"
#include "platform/WorkFolder.h"
#include "rendering/DrawnObjects.h"
#include "rendering/EditorState.h"
#include "rendering/PagePass.h"
#include "support/core/RunTool.h"
#include "support/core/TempFolder.h"
#include "support/score/StreamBuilder.h"

namespace {

// Holds page building and drawing to one scale, first in-process through the global page stores,
// then through the separate generator and reader programs. The first test places a stave and its
// scan rectangles at the same pixel position, sends the score and the page data along their two
// separate routes, and compares what the drawing pass leaves in its tables. The second takes an
// image through generate, read and render, and compares the drawn staves with the scanned ones in
// the resulting JSON.
TEST(PageUnits, StavePositionsAndScanRectanglesMeet) {
  testsupport::TempFolder store("tm-render-units");
  ASSERT_TRUE(store.Made());
  std::filesystem::create_directories(store.Path("ZodedUrura_v5/Transfers"));
  const std::u16string work = testsupport::ProgramPath(store.Path());
  // The copy below brings no terminator, so the zeros left here end the path.
  std::memset(ZodedUruraPath, 0, sizeof ZodedUruraPath);
  std::copy(work.begin(), work.end(), ZodedUruraPath);
  for (int dpi : {150, 300, 600}) {
    // The same place on paper at each resolution: 2400 pixels at 300 dpi become 1200 at 150 and
    // 4800 at 600.
    const int px = 2400 * dpi / 300, py = 1800 * dpi / 300;
    double toPoint2mm = 0, toMm = 0;
    // Truncated to whole pixels: 47 at 150 dpi, 94 at 300 and 188 at 600.
    ASSERT_TRUE(pagebuild::UnitFactors(dpi, &toPoint2mm, &toMm));
    // An 8 mm stave at this resolution, as the reading measures it.
    const int staveHeight = int(8 * dpi / 25.4);
    StaveSize = int(staveHeight * toPoint2mm);
    testsupport::ScoreBuilder s(2);
    s.Slot(1).StavePosition(int(px * toPoint2mm), int(py * toPoint2mm)).Clef(1);
    s.EndSystem().EndPage().EndScore();
    s.Install();
    StaveNumLines[1] = 5;
    TabStave[1] = SmallStave[1] = InvisibleStave[1] = 0;

    StaveData stave;
    stave.left = int16_t(px);
    stave.right = int16_t(px + 1000);
    stave.top = int16_t(py);
    stave.bottom = int16_t(py + staveHeight);
    stave.lines = 5;
    // Both rectangles start at the stave's top, but only the second starts at its left edge; the
    // checks below therefore take x from drawndata[1] and y from drawndata[0].
    ObjRect rects[2] = {{-100, -99, int16_t(py), int16_t(py + staveHeight)},
                        {int16_t(px), int16_t(px + 30), int16_t(py), int16_t(py + 40)}};
    float confidence[2] = {1, 1};
    PageDataOut out;
    out.staves = &stave;
    out.nStaves = 1;
    out.rects = rects;
    out.confidence = confidence;
    out.nRects = 2;
    out.scoreId = 9;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(EncodePageData(out, &bytes));
    ASSERT_EQ(WritePageDataFile(5, true, bytes), nullptr);
    // Page id 5 and score id 9 repeat those written to the page data file above, tying this list
    // entry to it.
    PageList[0] = PageListEntry{5, int16_t(dpi), 77};
    ScoreId[0] = 9;
    loadPageData(false, false);
    ASSERT_EQ(openScan.nObjRects, 2) << dpi;
    SetUnitFactors();
    ResetPagePass();
    BlankDraw = true;
    const PassRect r{0, 0, 100, 100};
    RedrawOutput(0, 0, nullptr, &r, false, nullptr);
    ASSERT_EQ(ndstaves, 1) << dpi;
    // Each side rounds to whole units by its own route, so they may part by one.
    EXPECT_LE(std::abs(dstavexst[0] - drawndata[1].x1), 1) << dpi;
    EXPECT_LE(std::abs(drawndata[0].y1 - int(py * ScanScaleY())), 1) << dpi;
  }
  // These globals outlive the test, so the page and score are taken out again for whatever runs
  // next in this process.
  openScan.nObjRects = 0;
  pagenstaves = 0;
  PageList[0] = PageListEntry{};
  ScoreId[0] = -1;
  EmptyManuscriptStore();
  ZodedUruraPath[0] = 0;
}

TEST(PageUnits, AReadPageDrawsItsStavesWhereTheScanFoundThem) {
  testsupport::TempFolder dir("tm-render-read");
  ASSERT_TRUE(dir.Made());
  auto r = testsupport::RunProgram(
      PAGEGEN, {"staves", "--seed", "4", "--staves", "3", "--systems", "2", "--spacing", "18",
                "--thickness", "2", "--dpi", "300", "--out", dir.Path("p.tif"), "--truth",
                dir.Path("p.json")});
  ASSERT_EQ(r.status, 0) << r.err;
  r = testsupport::RunProgram(TM_TOOL, {"read", dir.Path("p.tif"), dir.Path("p.opt")});
  ASSERT_EQ(r.status, 0) << r.err << r.out;
  r = testsupport::RunProgram(TM_TOOL, {"render", dir.Path("p.opt"), dir.Path("out"), "--layout-only"});
  ASSERT_EQ(r.status, 0) << r.err << r.out;
  pagegen::JsonValue j;
  std::string error;
  ASSERT_TRUE(pagegen::ReadJsonFile(dir.Path("out/page-001.drawn.json"), &j, &error)) << error;
  const double scale = j.num("scanScale");
  const auto& drawn = j["dstaves"].items;
  const auto& scan = j["scanStaves"].items;
  ASSERT_EQ(drawn.size(), 3u);
  // The loop indexes both lists with d, so they must be equally long.
  ASSERT_EQ(scan.size(), drawn.size());
  for (size_t d = 0; d < drawn.size(); ++d) {
    // A drawn stave's y is its middle, not its top: a stave scanned from 100 to 172 is compared at
    // 136 times the scale.
    const double middle = (scan[d].num("top") + scan[d].num("bottom")) / 2 * scale;
    EXPECT_LE(std::abs(drawn[d].num("xst") - scan[d].num("left") * scale), 1) << d;
    EXPECT_LE(std::abs(drawn[d].num("y") - middle), 1) << d;
  }
}

}  // namespace
