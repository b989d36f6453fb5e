// The score window's furniture around a drawn page: what is drawn on the
// screen and never on paper, the timing aid and the played bar's position.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "document/ItemStream.h"
#include "document/ManuscriptStore.h"
#include "document/PageRecord.h"
#include "document/PageStoreLinks.h"
#include "export/PlaybackPosition.h"
#include "host/Port.h"
#include "rendering/EditorState.h"
#include "rendering/PagePass.h"
#include "rendering/PassDrawing.h"
#include "rendering/WindowFurniture.h"
#include "PagePassTestSupport.h"
#include "support/score/StreamBuilder.h"

namespace {

// Draws a page into a 300 by 300 window port and looks for whole trace lines that name the
// furniture, on the screen and in print. OneStave installs the score, a test then sets the flags
// it is about, and Drawn runs the pass, in that order, because installing and resetting change
// shared state. The last two tests draw nothing: one replaces the tick counter to check the timing
// text, the other walks an installed stream and asks for the bar number at its barlines.
class WindowFurnitureTest : public ::testing::Test {
 protected:
  void SetUp() override { passtest::ResetPassState(); }
  // Undoes what the tests switch on: the strip height, the uneditable page, the performance view
  // and the score.
  void TearDown() override {
    passdraw::StopTrace();
    passdraw::SetOutImageHeight(65536);
    ShownPage().uneditable = false;
    g_PerformanceMode = false;
    EmptyManuscriptStore();
    openScan.nScoreStaves = 0;
  }
  // Slot 0 belongs to the page, so n staves need n + 1 slots. The staves stand 150 apart: the
  // first at y 250, the second at 400.
  static void OneStave(int staves = 1) {
    testsupport::ScoreBuilder s(staves + 1);
    for (int k = 1; k <= staves; ++k)
      s.Slot(k).StavePosition(100, 100 + 150 * k).Barline(9).Clef(1).Rest(7).Barline(0);
    s.EndSystem().EndPage().EndScore();
    s.Install();
  }
  static std::vector<std::string> Drawn(bool printing) {
    host::Port window(300, 300);
    WinSizeX = WinSizeY = 300;
    passdraw::StartTrace();
    // The right and bottom edges are 299, the last pixel of the 300-pixel window.
    const PassRect r{0, 0, 299, 299};
    RedrawOutput(1, 1, &window, &r, printing, nullptr);
    passdraw::StopTrace();
    return passdraw::Trace();
  }
  // The whole line must match, so a longer line that merely contains the text does not count.
  static bool Has(const std::vector<std::string>& t, const std::string& line) {
    return std::find(t.begin(), t.end(), line) != t.end();
  }
};

TEST_F(WindowFurnitureTest, ScreenOnlyFurnitureAndTheMessageOfAPageWithoutObjects) {
  struct Case {
    bool printing, strip, uneditable;
    const char* shown;
    const char* absent;
  } cases[] = {
      {false, false, false, "furniture message 478", "furniture cursor"},  // no strip: no cursor
      {false, true, false, "furniture cursor", "furniture message 477"},
      {false, false, true, "furniture message 477", "furniture message 478"},
      {true, false, false, "pass single", "furniture message 478"},  // never on paper
      {true, false, false, "pass single", "furniture background"},
  };
  for (const Case& c : cases) {
    // Every case starts from a fresh state, so the strip and the flags of the case before have no
    // influence.
    passtest::ResetPassState();
    OneStave();
    currStave = 0;
    // A height of 120 gives the window its strip; 65536 leaves it without one.
    passdraw::SetOutImageHeight(c.strip ? 120 : 65536);
    ShownPage().uneditable = c.uneditable;
    const auto t = Drawn(c.printing);
    EXPECT_TRUE(Has(t, c.shown)) << c.shown;
    EXPECT_FALSE(Has(t, c.absent)) << c.absent;
  }
}

TEST_F(WindowFurnitureTest, ThePerformanceOverlayCopesWithOneStave) {
  for (int staves : {1, 3}) {
    passtest::ResetPassState();
    OneStave(staves);
    g_PerformanceMode = true;
    g_PerformanceStartStave[0] = 0;
    // Performance staves count from 0 although slots count from 1. With one stave the first and
    // last are both 0, the shortest possible range.
    g_PerformanceEndStave[0] = staves - 1;
    const auto t = Drawn(false);
    EXPECT_TRUE(Has(t, "furniture performance")) << staves;
    EXPECT_FALSE(Has(t, "colour 27")) << "no desk in the performance view";
  }
}

TEST_F(WindowFurnitureTest, DebugReportTimingGivesSecondsPerSlot) {
  static long now = 0;
  long (*saved)() = g_TickCount;
  // The counter is static, so the lambda needs no capture and can convert to a plain function
  // pointer.
  g_TickCount = [] { return now; };
  char text[32] = "unchanged";
  now = 60;
  DebugReportTiming(0, nullptr);  // only stores the tick count
  now = 150;
  DebugReportTiming(0, text);
  // From 60 to 150 is 90 ticks, and at 60 ticks a second that is 1.500 seconds.
  EXPECT_STREQ(text, " 1.500 secs\n");
  std::strcpy(text, "unchanged");
  DebugReportTiming(7, text);  // no such slot
  EXPECT_STREQ(text, "unchanged");
  // The real clock is put back by hand. The checks above are EXPECTs, which do not leave the test
  // early, so this line is reached.
  g_TickCount = saved;
}

// The played bar is found by its number within its system.
TEST_F(WindowFurnitureTest, PlaybackCountsBarsWithinTheSystem) {
  testsupport::ScoreBuilder s(2);
  s.Slot(1).StavePosition(100, 100).Barline(9).Clef(1).Rest(7).Barline(0).Rest(7).Barline(0);
  s.EndSystem();
  s.Slot(1).StavePosition(100, 300).Barline(9).Rest(7).Barline(0);
  s.EndSystem().EndPage().EndScore();
  s.Install();
  struct Want {
    int bar, systems;
  };
  std::vector<Want> got;
  const uint8_t* stream = manuscriptArea[1];
  // Moves by item length, because a byte inside an item could look like a barline.
  for (int32_t at = 0; at < manuscriptPtr[1];) {
    const int n = ItemLengthAt(stream, manuscriptPtr[1], at, CurrentScoreVersion.load());
    // A length of 0 would keep the loop at the same place for ever.
    ASSERT_GT(n, 0);
    // Barlines have their low three bits clear. The end markers, codes 16 to 18, become 0x80 and
    // above when shifted by three, so the second test leaves them out; the last leaves out code 9,
    // which opens a system here.
    if ((stream[at] & 7) == 0 && stream[at] < 0x80 && (stream[at] >> 3) != 9) {
      Want w{};
      ASSERT_TRUE(getStaveAndBar(1, at, &w.bar, &w.systems));
      got.push_back(w);
    }
    at += n;
  }
  // Each barline counts itself: the one that opens bar n answers n.
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].bar, 1);
  EXPECT_EQ(got[1].bar, 2);
  EXPECT_EQ(got[2].bar, 1);  // the next system counts from 0 again
  EXPECT_EQ(got[2].systems, 1);
  int bar = 9, systems = 9;
  // A position beyond the stream is refused, and the bar is set to 0 instead of keeping its 9.
  EXPECT_FALSE(getStaveAndBar(1, manuscriptPtr[1] + 10, &bar, &systems));
  EXPECT_EQ(bar, 0);
}

}  // namespace
