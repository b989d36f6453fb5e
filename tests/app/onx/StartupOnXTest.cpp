// The program on an X server with a window manager (both started by the
// test command), tried as a new user would: its first windows, a page given
// on the command line, Quit from the File menu, a second start, SIGTERM.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "app/onx/ProgramOnX.h"
#include "document/ScanIndex.h"
#include "host/Port.h"
#include "support/core/Files.h"
#include "support/core/TempFolder.h"
#include "ui/Choices.h"
#include "ui/ScreenShots.h"

namespace fs = std::filesystem;

namespace {

using onx::FindWindow;
using onx::Pause;
using onx::Program;
using onx::StackPlace;
using onx::XDo;

class StartupOnX : public ::testing::Test {
 protected:
  void SetUp() override {
    // No splash, so the first windows are all there is to see.
    onx::WritePreferences(home_.Path());
  }
  std::string Store() { return home_.Path("data/Morvantic/ZodedUrura_v5"); }
  int ScansInIndex() {
    const std::string bytes = testsupport::ReadFileText(Store() + "/!Index");
    std::vector<ScanRecord> scans;
    int32_t top = 0;
    if (!DecodeScanIndex(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &scans, &top)) return -1;
    return int(scans.size());
  }
  testsupport::TempFolder home_{"tm-startup-x"};
};

TEST_F(StartupOnX, FirstWindowsWhereStartUpPutsThem) {
  Program p(home_.Path(), {});
  ASSERT_TRUE(p.WaitFor("first idle")) << p.Err();
  Pause(500);
  host::PortRect pane, bar;
  ASSERT_TRUE(FindWindow(".*", &pane, 260)) << "the pane, by its width";
  // Below the menu bar (22) and the main toolbar (26 + 1), 1 up.
  EXPECT_EQ((std::vector<int>{pane.left, pane.top, pane.right - pane.left, pane.bottom}),
            (std::vector<int>{0, 48, 260, 900}));
  ASSERT_TRUE(FindWindow("Tallowmere menus", &bar));
  EXPECT_EQ(bar.bottom - bar.top, 22);
  host::PortRect splash;
  EXPECT_FALSE(FindWindow("Tallowmere", &splash, 420)) << "no splash with \"Splash screen\" off";
  const long changed = uitest::DifferFromGolden({0, 0, 700, 240}, std::string(TM_TEST_DATA) + "/ui/startup-first-windows.png");
  EXPECT_GE(changed, 0);
  EXPECT_LE(changed, 200) << "menu bar, main toolbar and pane";
  // A saved score: SIGTERM runs the whole shut-down.
  p.Signal(SIGTERM);
  EXPECT_EQ(p.Wait(), 0) << p.Err();
  EXPECT_NE(p.Err().find("shut-down 9"), std::string::npos) << p.Err();
}

// The splash is up while the program already runs, and gone two seconds
// after it showed.
TEST_F(StartupOnX, TheSplashStaysUpTwoSecondsWhileTheLoopRuns) {
  onx::WritePreferences(home_.Path(), "Splash screen=True\n");
  Program p(home_.Path(), {});
  ASSERT_TRUE(p.WaitFor("the event loop runs")) << p.Err();
  host::PortRect splash;
  bool seen = false;
  for (int i = 0; i < 30 && !seen; ++i, Pause(50)) seen = FindWindow("Tallowmere", &splash, 420);
  EXPECT_TRUE(seen) << "the splash is up while the loop runs";
  bool gone = false;
  for (int i = 0; i < 100 && !gone; ++i, Pause(50)) gone = !FindWindow("Tallowmere", &splash, 420);
  EXPECT_TRUE(gone) << "and closes by itself";
  p.Signal(SIGTERM);
  EXPECT_EQ(p.Wait(), 0) << p.Err();
}

TEST_F(StartupOnX, APageGivenIsReadShownAndQuitAsks510) {
  const std::string page = home_.Path("page.tif");
  fs::copy_file(std::string(TM_TEST_DATA) + "/engrave/staves/piano.tif", page);
  Program p(home_.Path(), {page});
  ASSERT_TRUE(p.WaitFor("first idle")) << p.Err();
  Pause(1000);
  host::PortRect score;
  // The title: "Score", the document, its zoom and the unsaved mark.
  ASSERT_TRUE(FindWindow("Score .*", &score)) << "the read page is shown";
  const long changed = uitest::DifferFromGolden(score, std::string(TM_TEST_DATA) + "/ui/startup-read-page.png");
  EXPECT_GE(changed, 0);
  EXPECT_LE(changed, (score.right - score.left) * (score.bottom - score.top) / 100);

  // A second start hands its page over and ends.
  const std::string second = home_.Path("b.tif");
  fs::copy_file(std::string(TM_TEST_DATA) + "/engrave/staves/quartet.tif", second);
  {
    Program b(home_.Path(), {second}, "second.txt");
    EXPECT_EQ(b.Wait(), 0);
  }
  ASSERT_TRUE(p.WaitFor("idle again")) << p.Err();

  // File > Quit: the score changed, so 510 is asked; Don't Save quits.
  onx::QuitWithoutSaving();
  EXPECT_EQ(p.Wait(), 0) << p.Err();
  const std::string err = p.Err();
  EXPECT_NE(err.find("shut-down 9"), std::string::npos) << err;

  // Every choice stored, the "PDF" folder empty, no backup, both scans kept.
  const std::string prefs = testsupport::ReadFileText(home_.Path("config/tallowmere/preferences"));
  for (const auto& [key, value] : ChoicesAsStored()) {
    std::string k;
    for (char16_t c : key) k += char(c);
    EXPECT_NE(prefs.find("\n" + k + "="), std::string::npos) << k;
  }
  EXPECT_TRUE(fs::is_empty(Store() + "/PDF"));
  EXPECT_FALSE(fs::exists(Store() + "/_BackupFile_"));
  EXPECT_EQ(ScansInIndex(), 2);
}

// Three engraved pages opened with reading after opening off, marked one
// after another in the pane (the first starts its read at once, the others
// queue below it), read in the list's order into a three-page score while
// the bar of the page being read grows on the screen.
TEST_F(StartupOnX, ThreePagesMarkedInThePaneAreReadInItsOrder) {
  onx::WritePreferences(home_.Path(), "Splash screen=False\nAuto Read Always=False\n");
  const std::string staves = std::string(TM_TEST_DATA) + "/engrave/staves/";
  std::vector<std::string> pages;
  int n = 0;
  for (const char* music : {"piano", "quartet", "choir-piano"}) {
    pages.push_back(home_.Path("p" + std::to_string(++n) + ".tif"));
    fs::copy_file(staves + music + ".tif", pages.back());
  }
  Program p(home_.Path(), pages);
  ASSERT_TRUE(p.WaitFor("first idle")) << p.Err();
  Pause(500);
  host::PortRect pane;
  ASSERT_TRUE(FindWindow(".*", &pane, 260)) << "the pane, by its width";
  auto at = [](int x, int y) { return std::vector<std::string>{"mousemove", std::to_string(x), std::to_string(y)}; };
  // A click on the pane's empty part brings the program to the front.
  XDo(at(pane.left + 100, pane.top + 400));
  XDo({"click", "1"});
  Pause(600);
  // Each row's read-next box: the first move hovers the row and draws its
  // zones, the second finds the box.
  for (int row = 0; row < 3; ++row) {
    const int y = pane.top + 57 + 16 * row + 10;
    XDo(at(pane.left + 231, y));
    Pause(150);
    XDo(at(pane.left + 230, y));
    Pause(150);
    XDo({"click", "1"});
    Pause(300);
  }
  XDo(at(pane.left + 100, pane.top + 600));
  // The first row is the page being read: the right end of its green bar,
  // from screenshots while the reads go on.
  std::vector<int> ends;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(300);
  while (p.Err().find("idle again") == std::string::npos && std::chrono::steady_clock::now() < give_up) {
    const std::vector<host::Rgb> line =
        uitest::Screenshot({pane.left + 4, pane.top + 57 + 8, pane.left + 237, pane.top + 57 + 9});
    int end = 0;
    for (size_t x = 0; x < line.size(); ++x) {
      const int r = int(line[x] >> 16), g = int((line[x] >> 8) & 0xFF), b = int(line[x] & 0xFF);
      if (r == b && r <= 64 && g >= 200) end = int(x) + 1;
    }
    if (ends.empty() || ends.back() != end) ends.push_back(end);
    Pause(100);
  }
  ASSERT_NE(p.Err().find("idle again"), std::string::npos) << "the reads end\n" << p.Err();
  int grew = 0;
  for (size_t i = 1; i < ends.size(); ++i) grew += ends[i - 1] > 0 && ends[i] > ends[i - 1];
  std::string seen;
  for (int e : ends) seen += " " + std::to_string(e);
  EXPECT_GE(grew, 2) << "the bar advances; its ends:" << seen;

  // File > Quit; Don't Save at 510. The index keeps each scan read and its
  // page of the score: the pages in the list's order.
  onx::QuitWithoutSaving();
  ASSERT_EQ(p.Wait(), 0) << p.Err();
  const std::string bytes = testsupport::ReadFileText(Store() + "/!Index");
  std::vector<ScanRecord> scans;
  int32_t top = 0;
  ASSERT_TRUE(DecodeScanIndex(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &scans, &top));
  ASSERT_EQ(scans.size(), 3u);
  std::vector<std::pair<std::string, int>> read;
  for (const ScanRecord& r : scans) {
    std::string name;
    for (const char16_t* c = r.scanName; c < r.scanName + kScanNameUnits && *c; ++c) name += char(*c);
    EXPECT_EQ(r.status, SCAN_READ) << name;
    read.push_back({name.substr(0, 2), r.docPage});
  }
  std::sort(read.begin(), read.end());
  EXPECT_EQ(read, (std::vector<std::pair<std::string, int>>{{"p1", 1}, {"p2", 2}, {"p3", 3}}));
}

// A scan shown while it is read is tinted from its top down to the rows the
// read has passed: the band grows as the read goes on and is gone when the
// read ends (the column sampled is the page's left margin, paper only).
// Afterwards the scan shows with the staves the read found.
TEST_F(StartupOnX, TheScanShownWhileItIsReadIsTintedDownToTheRowsRead) {
  onx::WritePreferences(home_.Path(), "Splash screen=False\nAuto Read Always=False\n");
  const std::string page = home_.Path("p1.tif");
  fs::copy_file(std::string(TM_TEST_DATA) + "/engrave/staves/piano.tif", page);
  Program p(home_.Path(), {page});
  ASSERT_TRUE(p.WaitFor("first idle")) << p.Err();
  Pause(500);
  host::PortRect pane;
  ASSERT_TRUE(FindWindow(".*", &pane, 260)) << "the pane, by its width";
  auto at = [](int x, int y) { return std::vector<std::string>{"mousemove", std::to_string(x), std::to_string(y)}; };
  onx::ShowFirstScan(pane);
  host::PortRect scan;
  ASSERT_TRUE(FindWindow("p1.tif .*", &scan)) << "the scanned window";
  // The read: the row's read-next box, with the program in front.
  XDo(at(pane.left + 100, pane.top + 600));
  XDo({"click", "1"});
  Pause(600);
  const int row = pane.top + 57 + 10;
  onx::HoverAndClick(pane.left + 230, row);
  XDo(at(pane.left + 100, pane.top + 600));

  const int top = scan.top + 26 + 2, bottom = top + 600, x = scan.left + 8;
  // Rows from the top coloured as the top row and unlike the bottom one.
  host::Rgb tint = 0;
  auto depth = [&] {
    const std::vector<host::Rgb> column = uitest::Screenshot({x, top, x + 1, bottom});
    int d = 0;
    while (d < int(column.size()) && column[size_t(d)] == column[0] && column[0] != column.back()) ++d;
    if (d > 0) tint = column[0];
    return d;
  };
  std::vector<int> depths;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(300);
  while (p.Err().find("idle again") == std::string::npos && std::chrono::steady_clock::now() < give_up) {
    const int d = depth();
    if (depths.empty() || depths.back() != d) depths.push_back(d);
    Pause(50);
  }
  ASSERT_NE(p.Err().find("idle again"), std::string::npos) << "the read ends\n" << p.Err();
  std::string seen;
  for (int d : depths) seen += " " + std::to_string(d);
  int grew = 0;
  for (size_t i = 1; i < depths.size(); ++i) {
    if (depths[i - 1] > 0 && depths[i] > depths[i - 1]) ++grew;
    if (depths[i] > 0) {
      EXPECT_GE(depths[i], depths[i - 1]) << "the band only grows:" << seen;
    }
  }
  EXPECT_GE(grew, 1) << "the band grows during the read; its depths:" << seen;

  // The read page's score comes to the front; the pointer moved over it
  // loads the page's scan again behind it. Window > Scanned Image brings the
  // scan forward whole: untinted, with the staves the read found over it.
  Pause(1000);
  host::PortRect score;
  std::string scoreId;
  ASSERT_TRUE(FindWindow("Score .*", &score, 0, &scoreId)) << "the read page is shown";
  XDo(at(score.left + 400, score.top + 300));
  Pause(200);
  XDo(at(score.left + 420, score.top + 320));
  Pause(3000);
  std::string scanId;
  ASSERT_TRUE(FindWindow("p1.tif .*", &scan, 0, &scanId));
  EXPECT_GT(StackPlace(scoreId), StackPlace(scanId)) << "the score window stays in front";
  XDo({"mousemove", "410", "10", "click", "1"});
  Pause(1500);
  XDo({"mousemove", "450", "35", "click", "1"});
  Pause(3000);
  ASSERT_TRUE(FindWindow("p1.tif .*", &scan, 0, &scanId));
  EXPECT_GT(StackPlace(scanId), StackPlace(scoreId)) << "the scan comes forward";
  const std::vector<host::Rgb> after = uitest::Screenshot({x, top, x + 1, bottom});
  EXPECT_EQ(std::count(after.begin(), after.end(), tint), 0) << "the tint is gone";
  const host::PortRect shown{scan.left, scan.top, scan.left + 560, scan.top + 780};
  const long changed = uitest::DifferFromGolden(shown, std::string(TM_TEST_DATA) + "/ui/startup-read-scan.png");
  EXPECT_GE(changed, 0);
  EXPECT_LE(changed, 560 * 780 / 200);
}

}  // namespace
