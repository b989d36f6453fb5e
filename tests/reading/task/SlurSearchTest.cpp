// The slur step of a stave group: nothing is read when slurs are not
// wanted, the page is handwritten or the trace buffers cannot be had; the
// engine's otherwise.
#include <gtest/gtest.h>

#include <vector>

#include "Code/Varden/Mscript.h"
#include "document/PageRecord.h"
#include "document/ScanIndex.h"
#include "document/pagebuild/PageBuilder.h"
#include "reading/task/ReadPage.h"
#include "reading/task/SlurSearch.h"

namespace {

// A single page with one slur and one wedge serves all four cases; only the three switches differ.
// Notes, counters and output buffers are made afresh in each pass, so items attached in one case
// cannot raise the counts of the next.
TEST(SlurSearch, TakesTheEnginesCurvesUnlessSlursAreOffOrTheMusicHandwritten) {
  // thescore will point at structures on this test's stack, so the saved copy has to go back
  // before the return or the global would keep dangling pointers.
  const MScriptScore saved = thescore;
  const int savedScan = currScan, savedDpi = readScan.dpi;
  currScan = -1;
  readScan.dpi = 300;
  MScriptSlurEtc slur{};
  slur.pageleft = geometry_point{125, 125};
  slur.pageright = geometry_point{125, 295};
  slur.pageradius = -200;
  MScriptDynamic wedge{};
  wedge.type = Hairpincres;
  wedge.box = geometry_box{100, 200, 400, 220};
  MScriptStave st{};
  st.nofdynamics = 1;
  st.dynamics = &wedge;
  MScriptSystem sys{};
  sys.nofstaves = 1;
  sys.staves = &st;
  sys.nofslurs = sys.slurroom = 1;
  sys.slurs = &slur;
  MScriptPage page{};
  page.nofsystems = 1;
  page.systems = &sys;
  thescore.nofpages = 1;
  thescore.pages = &page;

  stave staves[1]{};
  staves[0].xst = 50, staves[0].xen = 900, staves[0].y1 = 100, staves[0].y2 = 180;
  staves[0].ymid = staves[0].yend = 100, staves[0].nlines = 5, staves[0].ingroup = 1;
  staves[0].splitxen = staves[0].splitxst = -1;
  // Without the trace buffers (message 458) the engine's are not taken either.
  const struct { bool read, handwritten, noBuffers; int curves, hairpins; } cases[] = {
      {true, false, false, 1, 2}, {false, false, false, 0, 0}, {true, true, false, 0, 0}, {true, false, true, 0, 0}};
  for (const auto& c : cases) {
    ReadSlursTies = c.read;
    g_ReadingUsingHNP = c.handwritten;
    g_FailSlurBuffers = c.noBuffers;
    std::vector<note> notes(4);
    // The heads span x 100..120 and 300..320, so the slur's ends at 125 and 295 fall 5 right of
    // the first and 5 left of the second.
    for (int i = 0; i < 2; ++i) {
      notes[size_t(i)].x1 = int16_t(100 + 200 * i), notes[size_t(i)].x2 = int16_t(120 + 200 * i);
      notes[size_t(i)].y1 = 130, notes[size_t(i)].y2 = 150, notes[size_t(i)].type = 5;
    }
    int noteCount = 2, symbolCount = 0, curveCount = 0, hairpinCount = 0;
    std::vector<slurtie> curves(kSlurCapacity);
    std::vector<hairpin> hairpins(kHairpinCapacity);
    // The step reports success in all four cases, even when the buffers are refused: reading no
    // slurs is not an error.
    EXPECT_TRUE(FindSlursTies(nullptr, 0, 0, staves, 1, notes.data(), &noteCount, nullptr, &symbolCount,
                              curves.data(), &curveCount, hairpins.data(), &hairpinCount, 0, nullptr, 0, nullptr,
                              0));
    EXPECT_EQ(curveCount, c.curves) << c.read << c.handwritten;
    EXPECT_EQ(hairpinCount, c.hairpins) << c.read << c.handwritten;
    // With the curve taken, the first head holds 2 * 1 = 2 items and the second 1; otherwise both
    // hold none.
    EXPECT_EQ(notes[0].nItems, 2 * c.curves) << "the slur's start and the crescendo";
    EXPECT_EQ(notes[1].nItems, c.curves) << "the slur's end";
  }
  // The last case leaves g_FailSlurBuffers set, which later tests in this process would see. The
  // checks above are EXPECTs, so a failed one still gets here.
  ReadSlursTies = true;
  g_ReadingUsingHNP = false;
  g_FailSlurBuffers = false;
  thescore = saved;
  currScan = savedScan;
  readScan.dpi = savedDpi;
}

}  // namespace
