// The score window on a real X server with a three-page score: its look on
// the first and the last page, the title, a next-page button held for a
// second, and the question before an unsaved score closes.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "document/CompressedScan.h"
#include "document/ManuscriptStore.h"
#include "document/PageData.h"
#include "document/PageStoreLinks.h"
#include "document/ScanIndex.h"
#include "document/ScoreFile.h"
#include "host/Alert.h"
#include "host/Clock.h"
#include "host/Events.h"
#include "host/Keys.h"
#include "host/Thread.h"
#include "host/Window.h"
#include "host/gtk/Display.h"
#include "platform/CarbonWindow.h"
#include "platform/DialogKit.h"
#include "platform/Fonts.h"
#include "platform/Gfx.h"
#include "platform/Mem.h"
#include "platform/Menu.h"
#include "platform/NullEvents.h"
#include "platform/Sprite.h"
#include "platform/WindowLayer.h"
#include "platform/WorkFolder.h"
#include "rendering/EditorState.h"
#include "rendering/MusicFont.h"
#include "rendering/OutimageHeight.h"
#include "rendering/RedrawEntry.h"
#include "rendering/ScoreRenderer.h"
#include "support/core/RunTool.h"
#include "support/core/TempFolder.h"
#include "ui/DocumentWindows.h"
#include "ui/ScoreWindow.h"
#include "ui/TestDump.h"
#include "ui/Toolbars.h"
#include "ui/WindowAnswers.h"
#include "ui/WindowStandIns.h"
#include "ScreenShots.h"
#include "support/ui/CloseWindows.h"

namespace {

// Walks one score window through a long scenario in which each stage starts from the state the
// stage before left. A score is loaded, a scan is stored for each of its pages, pictures of the
// window are compared, and then input comes from outside the process through xdotool. Nearly all
// the state lies in the program's globals, so the fixture and a local guard put it back
// afterwards. The main loop shares the test's thread and moves only when Settle, RunFor or the
// test's own ticks turn it.
void XDo(const std::vector<std::string>& args) {
  testsupport::RunProgram("/usr/bin/xdotool", args);
  host::gtk::Settle();
}

// Runs the main loop for `ms` milliseconds of wall time.
void RunFor(int ms) {
  // Real time on purpose: the clock that the test swaps into host does not reach steady_clock.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    host::gtk::Settle();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// The display is opened once for the suite, while the hooks and the globals are set up and cleared
// around each test.
class ScoreWindowOnX : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    host::MarkMainThread();
    std::string why;
    started_ = host::gtk::StartDisplay(&why);
    if (!started_) std::fprintf(stderr, "no display: %s\n", why.c_str());
    GFX_Setup();
    InstallDialogAlerts();
  }
  static void TearDownTestSuite() {
    host::SetAlertBackend(nullptr);
    host::gtk::StopDisplay();
  }
  void SetUp() override {
    // A failed display start is reported here, because a fatal failure in SetUp keeps the test
    // body from running.
    ASSERT_TRUE(started_);
    InstallWindowHooks();
    InstallScoreWindowHooks();
    Event_Initialise();
    savedMaker_ = g_MakeFloatingKind;
  }
  void TearDown() override {
    // The hooks return to their defaults before the windows close, so the closing does not go
    // through what SetUp installed.
    g_EditorAnswers = EditorAnswers{};
    WindowLayerHooksInUse() = WindowLayerHooks{};
    NullEventHooksInUse() = NullEventHooks{};
    g_ScoreDocHooks = ScoreDocHooks{};
    g_MakeFloatingKind = savedMaker_;
    testsupport::CloseEveryWindow();
    // Start values that mean no real window; the test recognises an opened one by a number above
    // 10.
    outputWin = 1;
    scannedWin = 2;
    outimageWin = outputBar = scannedBar = paletteWin = detailWin = 0;
    performanceWin = 0;
    detailToolWin.window = paletteToolWin.window = 0;
    outputRect = Rect{};
    outputHScroll = outputVScroll = 0;
    EmptyManuscriptStore();
    NumPages = CurrentPage = 0;
    outputSaved = true;
    ResetScoreWindowState();
    Menu_DisposeAll();
    host::gtk::Settle();
  }
  static bool started_;
  std::function<WindowRef(const std::u16string&)> savedMaker_;
};
bool ScoreWindowOnX::started_ = false;

TEST_F(ScoreWindowOnX, AThreePageScoreShowsItsPagesTurnsThemWhileHeldAndAsksBeforeClosing) {
  testsupport::TempFolder dir("tm-ui-score-window");
  std::filesystem::create_directories(dir.Path("store/ZodedUrura_v5/Transfers"));
  // Points the program's work path at the temporary folder for one scope. It is declared after dir
  // and so destroyed before it: the scan image is freed and the old path is back while the folder
  // still exists.
  struct Store {
    explicit Store(const std::u16string& work) : was(ZodedUruraPath) { Use(work); }
    ~Store() {
      FreeScanImage(&openScanImage);
      ShownPage().imageexists = false;
      nScans = 0;
      currScan = -1;
      Use(was);
    }
    static void Use(const std::u16string& path) {
      // The copy writes no terminator, so the zeros must come first, or a shorter path would keep
      // the tail of a longer one. The path has to leave room for a final zero.
      std::fill(std::begin(ZodedUruraPath), std::end(ZodedUruraPath), u'\0');
      std::copy(path.begin(), path.end(), ZodedUruraPath);
    }
    // Filled in the initialiser list, before the constructor body overwrites the global it is read
    // from.
    const std::u16string was;
  } store(testsupport::ProgramPath(dir.Path("store")));
  setupScanned();
  Font2_ClaimStartupFonts();
  CMusicFont::RegisterFont();
  CMusicFont::InitSymbols();
  InstallPageDrawing();
  SetUnitFactors();
  outputSaved = true;
  const std::string data = std::string(TM_TEST_DATA);
  ASSERT_TRUE(LoadManscrptFile(testsupport::ProgramPath(data + "/render/pages.opt").c_str(), false, false));
  ASSERT_EQ(3, NumPages);
  for (int page = 1; page <= 3; ++page) {
    const std::u16string scan =
        testsupport::ProgramPath(data + "/ui/score-scans/page-" + std::to_string(page) + ".tif");
    int size = 0, width = 0, height = 0, mode = 0, dpi = 0;
    // A null result means success; the call gives the size needed for the allocation below.
    ASSERT_EQ(nullptr, Sprite_PreLoad(scan.c_str(), &size, &width, &height, &mode, &dpi, false)) << page;
    sprite_areainfo* area = nullptr;
    ASSERT_TRUE(Mem_Alloc(&area, size + 8)) << page;
    area->areasize = size + 8;
    area->firstoffset = 16;
    // The results are gathered in flags instead of asserted at once, since a fatal assertion would
    // return before the area is freed. A scan that fails to load is not stored.
    const bool loaded = Sprite_Load(area, scan.c_str()) == nullptr;
    openScanImage.image = area;
    openScan.dpi = dpi;
    const bool stored = loaded && storeScanned(true);
    // The borrowed pointer is cleared before its memory goes, or the guard's FreeScanImage would
    // later find a freed area.
    openScanImage.image = nullptr;
    Mem_Free(&area);
    ASSERT_TRUE(stored) << page;
    // The newest record is the last in the list; page 1 takes pageids[0], which ties the scan to
    // its score page.
    ScanList[nScans - 1].globalId = pageids[page - 1];
    ScanList[nScans - 1].status = SCAN_READ;
  }
  ASSERT_TRUE(updateScanned());
  ASSERT_TRUE(loadScanned(0, false, false));
  ShownPage().imageexists = true;
  ASSERT_GT(outputWin, 10);
  ASSERT_EQ(1, CurrentPage);
  // The unsaved state gives the title its asterisk and is what makes the close ask at the end.
  setSaved(false);
  RedrawScoreWindows();
  host::gtk::Settle();
  const std::string title = HostWindow(outputWin)->Title();
  EXPECT_NE(std::string::npos, title.find("pages zoom ")) << title;
  EXPECT_NE(std::string::npos, title.find("%) *")) << title;
  // Page 1 (the page back greyed) and page 3 (the page forward greyed),
  // each with its strip and the bar over the window's top.
  constexpr long kChangedBudget = 40;
  const std::string goldens = data + "/ui/";
  const long first = uitest::DifferFromGolden(HostWindow(outputWin)->Content(), goldens + "score-window.png");
  // The comparison gives -1 when it cannot be made, which would slip under the upper limit alone.
  EXPECT_GE(first, 0) << "no screenshot of the score window, or not the golden's size";
  EXPECT_LE(first, kChangedBudget);
  EXPECT_TRUE(DisplayPageInScore(3));
  host::gtk::Settle();
  EXPECT_EQ(std::u16string(u"3"), std::u16string(currpageText));
  const long last = uitest::DifferFromGolden(HostWindow(outputWin)->Content(), goldens + "score-window-page-3.png");
  EXPECT_GE(last, 0) << "no screenshot of the score window, or not the golden's size";
  EXPECT_LE(last, kChangedBudget);
  // The page forward held for a second turns the pages one by one in the
  // bar, and the page is laid out once, when the button rests. The loop's
  // ticks are given here, each moving a virtual clock on by the timer's
  // period (5 cs), so that a late tick on a busy machine cannot pass for a
  // rest.
  EXPECT_TRUE(DisplayPageInScore(1));
  host::gtk::Settle();
  // Read after the return to page 1, so only loads caused by the held button count.
  const int loads = g_ScorePageLoads;
  // Static, so the captureless clock function can reach it.
  static uint64_t clockUs = 0;
  clockUs = host::MonotonicMicroseconds();
  host::SetClockForTesting([] { return clockUs; });
  // Each round handles waiting events, adds 50000 microseconds and fires the timer by hand; 20
  // rounds make 1,000,000, one second. The real sleep lets input from the X server arrive.
  auto ticks = [](int n) {
    for (int i = 0; i < n; ++i) {
      host::gtk::Settle();
      clockUs += 50000;
      EventLoopTimer(nullptr, nullptr);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    host::gtk::Settle();
  };
  const OWNTB forward = outputTB[3];
  // Guards the index: if the bar's order changes, the test stops here instead of pressing another
  // button.
  ASSERT_EQ(20, forward.code);
  const host::PortRect bar = HostWindow(outputBar)->Content();
  XDo({"mousemove", std::to_string(bar.left + forward.left + 8), std::to_string(bar.top + forward.top + 8)});
  host::SetFrontProcess(true);
  ticks(4);
  XDo({"mousedown", "1"});
  ticks(20);  // a second
  // Checked before the release, while the repeat is still running.
  EXPECT_TRUE(AutoRepeat > 0);
  XDo({"mouseup", "1"});
  // Half a virtual second of rest, in which the delayed layout happens.
  ticks(10);
  host::SetClockForTesting(nullptr);
  EXPECT_EQ(3, CurrentPage);
  // Going from 1 to 3 is two turns but a single load.
  EXPECT_EQ(loads + 1, g_ScorePageLoads);
  EXPECT_FALSE(PageHOn);
  // The probe: a SIGUSR1 makes the loop write the state and the windows.
  const std::string dumps = dir.Path("dumps");
  std::filesystem::create_directories(dumps);
  setenv("TALLOWMERE_TEST_DUMP", dumps.c_str(), 1);
  InstallTestDump();
  raise(SIGUSR1);
  // The signal only asks for the dump; the loop must run for the files to appear.
  RunFor(300);
  std::ifstream state(dumps + "/001-state.json");
  // The extra parentheses keep this from being read as a function declaration. A missing file
  // gives an empty string, which fails the searches below.
  const std::string line((std::istreambuf_iterator<char>(state)), std::istreambuf_iterator<char>());
  EXPECT_NE(std::string::npos, line.find("\"page\":3,\"pages\":3")) << line;
  EXPECT_NE(std::string::npos, line.find("\"pageLoads\":" + std::to_string(loads + 1))) << line;
  EXPECT_NE(std::string::npos, line.find("\"saved\":false")) << line;
  EXPECT_TRUE(std::filesystem::exists(dumps + "/001-score.png"));
  EXPECT_TRUE(std::filesystem::exists(dumps + "/001-score-bar.png"));
  // Closing the unsaved score asks; Escape (Cancel) keeps it.
  std::atomic<bool> done{false};
  // The close below does not return until its question is answered, so the key must come from
  // another thread. It calls RunProgram and not XDo, whose Settle would turn the main loop off its
  // own thread.
  std::thread keys([&done] {
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    for (int round = 0; round < 20 && !done; ++round) {
      testsupport::RunProgram("/usr/bin/xdotool", {"key", "Escape"});
      // Waits up to a second between keys, in short steps so that the thread ends soon after done
      // is set.
      for (int i = 0; i < 10 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  std::vector<std::string> asked;
  host::SetAlertObserver([&](const host::AlertRequest& r, int) { asked.push_back(r.text); });
  Wimp_CloseWindow(outputWin);
  done = true;
  keys.join();
  // The observer holds a reference to asked, so it is removed before that vector goes.
  host::SetAlertObserver(nullptr);
  EXPECT_EQ(1u, asked.size());
  EXPECT_EQ(3, NumPages);
  EXPECT_FALSE(outputSaved);
  EXPECT_GT(outputWin, 10);
  EXPECT_TRUE(HostWindow(outputWin) && HostWindow(outputWin)->Visible());
}

}  // namespace
