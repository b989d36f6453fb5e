// The view-pages pane on a real X server: xdotool's clicks mark scans in
// the pane, the queue reads them in its order, the bar of the scan being
// read shows on the screen, and a list of 1,024 scans scrolls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/ScanIndex.h"
#include "host/Thread.h"
#include "host/Window.h"
#include "host/gtk/Display.h"
#include "platform/Gfx.h"
#include "platform/NullEvents.h"
#include "platform/ReadingState.h"
#include "platform/WindowLayer.h"
#include "reading/task/ReadingTask.h"
#include "support/core/RunTool.h"
#include "ui/Choices.h"
#include "ui/DocumentWindows.h"
#include "ui/Scrolling.h"
#include "ui/ViewPages.h"
#include "ui/WindowAnswers.h"
#include "ScreenShots.h"

namespace {

std::vector<int> g_read;

void XDo(const std::vector<std::string>& args) {
  testsupport::RunProgram("/usr/bin/xdotool", args);
  host::gtk::Settle();
}

class ViewPagesOnX : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    host::MarkMainThread();
    std::string why;
    started_ = host::gtk::StartDisplay(&why);
    if (!started_) std::fprintf(stderr, "no display: %s\n", why.c_str());
    GFX_Setup();
  }
  static void TearDownTestSuite() { host::gtk::StopDisplay(); }
  void SetUp() override {
    ASSERT_TRUE(started_);
    InstallWindowHooks();
    Event_Initialise();
    ResetViewPagesForTesting();
    g_read.clear();
    // A read the queue starts only records its scan; the test ends it.
    ViewPagesLinksInUse().readManuscript = [](int scan) {
      g_read.push_back(scan);
      ReadingPage = scan;
      ReadingThread.store(1);
      ngreyblocks.store(100);
      greyblockn.store(0);
      return 0;
    };
    CreateViewPagesPane();
    ASSERT_GT(viewpagesPane, 9);
    HostWindow(viewpagesPane)->SetContent({20, 60, 280, 660});
    host::gtk::Settle();
    ViewPagesClient() = PaneClient{260, 600};
    g_Display_ViewPagesDividerPos = 290;
  }
  void TearDown() override {
    ReadingThread.store(0);
    StopReading.store(false);
    if (HostWindow(viewpagesPane)) FW_DisposeWindow(viewpagesPane);
    viewpagesPane = 0;
    nScans = 0;
    WindowLayerHooksInUse() = WindowLayerHooks{};
    NullEventHooksInUse() = NullEventHooks{};
    ResetViewPagesForTesting();
    host::gtk::Settle();
  }
  void Fill(int n) {
    nScans = n;
    for (int i = 0; i < n; ++i) {
      ScanList[i] = ScanRecord{};
      ScanList[i].scanName[0] = u'p';
      ScanList[i].scanId = int16_t(i + 1);
      ScanList[i].globalId = 900 + i;
    }
    SetViewPagesExtent();
    Window_ForceWholeRedraw(viewpagesPane);
    host::gtk::Settle();
  }
  // Clicks the read-next box of row `row` (two moves: the first hovers the
  // row and draws its zones, the second finds the box).
  void ClickBox(int row) {
    const host::PortRect c = HostWindow(viewpagesPane)->Content();
    const std::string x = std::to_string(c.left + 231), y = std::to_string(c.top + 57 + 16 * row + 10);
    XDo({"mousemove", x, y});
    XDo({"mousemove", std::to_string(c.left + 230), y});
    XDo({"click", "1"});
    XDo({"sleep", "0.6"});
  }
  static bool started_;
};
bool ViewPagesOnX::started_ = false;

TEST_F(ViewPagesOnX, MarkedScansAreReadInTheListOrder) {
  Fill(3);
  // The first click brings the program to the front and goes no further.
  const host::PortRect pane = HostWindow(viewpagesPane)->Content();
  XDo({"mousemove", std::to_string(pane.left + 100), std::to_string(pane.top + 200)});
  XDo({"click", "1"});
  XDo({"sleep", "0.6"});
  ClickBox(2);
  ASSERT_EQ(g_read, std::vector<int>{2});
  ClickBox(0);  // above the scan being read: that read is asked to stop
  EXPECT_TRUE(StopReading.load());
  // The bar of the scan being read, red while it stops, at 40 %.
  greyblockn.store(40);
  Window_ForceWholeRedraw(viewpagesPane);
  host::gtk::Settle();
  const host::PortRect c = HostWindow(viewpagesPane)->Content();
  const std::vector<host::Rgb> shot = uitest::Screenshot({c.left + 4, c.top + 57 + 32, c.left + 237, c.top + 58 + 32});
  ASSERT_FALSE(shot.empty());
  EXPECT_EQ(shot[10], host::Rgb(0xFF0000));
  EXPECT_NE(shot[200], host::Rgb(0xFF0000));
  // The stopped read ends without a page; the queue goes on from the top.
  ScanList[2].flags &= ~SCANFLAG_READ_NEXT;
  ReadingThread.store(0);
  StopReading.store(false);
  ViewpagesTestReadNextsForReading();
  EXPECT_EQ(g_read, (std::vector<int>{2, 0}));
}

TEST_F(ViewPagesOnX, AThousandScansScroll) {
  Fill(1024);
  ASSERT_TRUE(viewpages1WinData.enabled);
  const host::PortRect c = HostWindow(viewpagesPane)->Content();
  // The upper bar's track below its thumb pages down.
  XDo({"mousemove", std::to_string(c.left + 260 - 7 - 8), std::to_string(c.top + 250)});
  XDo({"click", "1"});
  EXPECT_GT(viewpages1VScroll, 0);
  const int32_t after = viewpages1VScroll;
  Viewpages_ScrollToScan(1000);
  EXPECT_GT(viewpages1VScroll, after);
}

}  // namespace
