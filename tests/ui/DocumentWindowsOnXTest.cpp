// The document windows on a real X server: clicks, drags, the wheel and keys
// from xdotool reach the window code as poll blocks, and activation
// installs each window's bar.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "document/CompressedScan.h"
#include "document/ManuscriptStore.h"
#include "document/PageData.h"
#include "document/PageStoreLinks.h"
#include "document/ScanIndex.h"
#include "document/ScoreFile.h"
#include "host/Events.h"
#include "host/Thread.h"
#include "host/Window.h"
#include "host/gtk/Display.h"
#include "platform/Fonts.h"
#include "platform/Gfx.h"
#include "platform/Mem.h"
#include "platform/Menu.h"
#include "platform/NullEvents.h"
#include "platform/Sprite.h"
#include "platform/WindowLayer.h"
#include "platform/WorkFolder.h"
#include "reading/task/ReadingTask.h"
#include "rendering/EditorState.h"
#include "rendering/MusicFont.h"
#include "rendering/OutimageHeight.h"
#include "rendering/RedrawEntry.h"
#include "support/core/RunTool.h"
#include "support/core/TempFolder.h"
#include "ui/ClickKeys.h"
#include "ui/DocumentWindows.h"
#include "ui/WindowAnswers.h"
#include "ui/WindowMenus.h"
#include "ui/WindowStandIns.h"
#include "ScreenShots.h"
#include "support/ui/CloseWindows.h"

namespace {

std::vector<event_pollblock> g_clicks, g_keys;

void XDo(const std::vector<std::string>& args) {
  testsupport::RunProgram("/usr/bin/xdotool", args);
  host::gtk::Settle();
}

std::string At(int v) { return std::to_string(v); }

class DocumentWindowsOnX : public ::testing::Test {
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
    g_clicks.clear();
    g_keys.clear();
    g_EditorAnswers.outputClicked = [](event_pollblock* b) {
      g_clicks.push_back(*b);
      return false;
    };
    g_EditorAnswers.KeyPressed = [](event_pollblock* b) { g_keys.push_back(*b); };
    savedMaker_ = g_MakeFloatingKind;
    NumPages = 3;
    CurrentPage = 1;
  }
  void TearDown() override {
    g_EditorAnswers = EditorAnswers{};
    WindowLayerHooksInUse() = WindowLayerHooks{};
    NullEventHooksInUse() = NullEventHooks{};
    g_MakeFloatingKind = savedMaker_;
    testsupport::CloseEveryWindow();
    outputWin = 1;
    scannedWin = 2;
    outimageWin = outputBar = scannedBar = paletteWin = detailWin = 0;
    performanceWin = 0;
    detailToolWin.window = paletteToolWin.window = 0;
    outputRect = Rect{};
    outputHScroll = outputVScroll = 0;
    NumPages = CurrentPage = 0;
    Menu_DisposeAll();
    host::gtk::Settle();
  }
  // A point of the score window's content on the screen.
  static host::PortPoint Screen(WindowRef w, int x, int y) {
    const host::PortRect c = HostWindow(w)->Content();
    return {c.left + x, c.top + y};
  }
  static bool started_;
  std::function<WindowRef(const std::u16string&)> savedMaker_;
};
bool DocumentWindowsOnX::started_ = false;

TEST_F(DocumentWindowsOnX, ClicksDragsWheelAndKeysReachTheScoreWindow) {
  CreateOutput();
  host::gtk::Settle();
  ASSERT_GT(outputWin, 9);
  EXPECT_EQ(kScoreBar, Menu_InstalledBar());
  EXPECT_EQ(std::u16string(u"1"), std::u16string(currpageText));
  EXPECT_EQ(std::u16string(u"3"), std::u16string(numpagesText));
  // A click well inside the page (below the bar and the strip).
  const host::PortPoint p = Screen(outputWin, 300, 260);
  XDo({"mousemove", At(p.x), At(p.y)});
  XDo({"windowfocus", "--sync", std::to_string(host::gtk::XWindowOf(HostWindow(outputWin)))});
  XDo({"click", "1"});
  if (g_clicks.empty()) {
    // Another program was in front: that click only brought this one forward.
    XDo({"sleep", "0.6"});
    XDo({"click", "1"});
  }
  ASSERT_FALSE(g_clicks.empty());
  EXPECT_EQ(300, g_clicks.back().data[kClickX]);
  EXPECT_EQ(-260, g_clicks.back().data[kClickY]);
  EXPECT_EQ(1024, g_clicks.back().data[kClickButtons]);
  EXPECT_EQ(outputWin, g_clicks.back().data[kClickWindow]);
  EXPECT_EQ(-1, g_clicks.back().data[kClickIcon]);
  // A drag past 3 pixels gives a drag block from where it began.
  g_clicks.clear();
  XDo({"sleep", "0.6"});
  XDo({"mousedown", "1"});
  XDo({"mousemove", At(p.x + 12), At(p.y + 9)});
  XDo({"mouseup", "1"});
  bool dragged = false;
  for (const event_pollblock& b : g_clicks) dragged |= b.data[kClickButtons] == 64 && b.data[kClickX] == 300;
  EXPECT_TRUE(dragged);
  // The wheel scrolls 40 pixels a unit.
  outputRect.right = 3000;
  outputRect.bottom = 6000;
  Wimp_SetScroll(outputWin);
  outputVScroll = 0;
  outputWinData.vertical.value = 0;
  XDo({"click", "5"});
  EXPECT_EQ(40, outputVScroll);
  // Page Down reaches the window code as 414.
  XDo({"key", "Next"});
  ASSERT_FALSE(g_keys.empty());
  EXPECT_EQ(414, g_keys.back().data[kKeyCode]);
  EXPECT_EQ(outputWin, g_keys.back().data[kKeyWindow]);
}

TEST_F(DocumentWindowsOnX, ActivatingEachWindowInstallsItsBar) {
  CreateOutput();
  CreateScanned();
  host::gtk::Settle();
  EXPECT_EQ(kScannedBar, Menu_InstalledBar());
  // Side by side, so that a click reaches each.
  const host::PortRect area = HostWindow(outputWin)->Content();
  SetWindowPos(outputWin, 0, area.left, area.top, 500, 500, 4 | 8);
  SetWindowPos(scannedWin, 0, area.left + 600, area.top, 500, 500, 4 | 8);
  host::gtk::Settle();
  for (int round = 0; round < 2; ++round) {
    const host::PortPoint score = Screen(outputWin, 200, 400);
    XDo({"mousemove", At(score.x), At(score.y)});
    XDo({"click", "1"});
    if (Menu_InstalledBar() != kScoreBar) {
      // Another program was in front: that click only brought this one forward.
      XDo({"sleep", "0.6"});
      XDo({"click", "1"});
    }
    EXPECT_EQ(kScoreBar, Menu_InstalledBar()) << round;
    EXPECT_TRUE(outputMenuOn);
    const host::PortPoint scanned = Screen(scannedWin, 200, 400);
    XDo({"mousemove", At(scanned.x), At(scanned.y)});
    XDo({"sleep", "0.6"});
    XDo({"click", "1"});
    if (Menu_InstalledBar() != kScannedBar) {
      XDo({"sleep", "0.6"});
      XDo({"click", "1"});
    }
    EXPECT_EQ(kScannedBar, Menu_InstalledBar()) << round;
    EXPECT_TRUE(scannedMenuOn);
    XDo({"sleep", "0.6"});
  }
}

// The pointer entering the scanned-image window claims the stave editor's
// null events, which the loop's timer then hands it; leaving releases them.
// The score window's entering and leaving go to the editor's answers.
TEST_F(DocumentWindowsOnX, ThePointerEnteringAndLeavingReachesEachWindow) {
  static int handled = 0;
  static std::vector<WindowRef> entered, left;
  handled = 0;
  entered.clear();
  left.clear();
  g_ScannedHooks.ScannedHandler = [](event_pollblock*, void*) {
    ++handled;
    return true;
  };
  g_EditorAnswers.ptrEnter = [](WindowRef w) { entered.push_back(w); };
  g_EditorAnswers.ptrLeave = [](event_pollblock* b) { left.push_back(b->data[0]); };
  CreateOutput();
  CreateScanned();
  host::gtk::Settle();
  const host::PortRect area = HostWindow(outputWin)->Content();
  SetWindowPos(outputWin, 0, area.left, area.top, 500, 500, 4 | 8);
  SetWindowPos(scannedWin, 0, area.left + 600, area.top, 500, 500, 4 | 8);
  host::gtk::Settle();
  auto moveTo = [](WindowRef w) {
    const host::PortPoint p = Screen(w, 200, 300);
    XDo({"mousemove", At(p.x), At(p.y)});
    XDo({"mousemove", At(p.x + 5), At(p.y + 5)});
  };
  moveTo(scannedWin);
  EXPECT_EQ(scannedWin, CurrentWin);
  EventLoopTimer(nullptr, nullptr);
  EXPECT_EQ(1, handled) << "claimed while the pointer is in the window";
  moveTo(outputWin);
  EXPECT_EQ(outputWin, CurrentWin);
  EXPECT_EQ(entered, std::vector<WindowRef>{outputWin});
  Dispatch_Null(scannedWin, -1);
  EXPECT_EQ(1, handled) << "released once it left";
  moveTo(scannedWin);
  EXPECT_EQ(left, std::vector<WindowRef>{outputWin});
  EventLoopTimer(nullptr, nullptr);
  EXPECT_EQ(2, handled);
  g_ScannedHooks.ScannedHandler = nullptr;
}

// The three-page score with a scan of each page, stored in a page store of
// its own as the program stores scans and linked to its page; page 1's
// scan is shown, as the score opens on it.
TEST_F(DocumentWindowsOnX, TheScoreAndScannedImageWindowsMatchTheirGoldens) {
  testsupport::TempFolder dir("tm-ui-store");
  std::filesystem::create_directories(dir.Path("store/ZodedUrura_v5/Transfers"));
  // The page store and the shown scan go back as they were, however the
  // test ends.
  struct Store {
    explicit Store(const std::u16string& work) : was(ZodedUruraPath) { Use(work); }
    ~Store() {
      FreeScanImage(&openScanImage);
      ShownPage().imageexists = false;
      nScans = 0;
      currScan = -1;
      scannedZoom = 100;
      Use(was);
    }
    static void Use(const std::u16string& path) {
      std::fill(std::begin(ZodedUruraPath), std::end(ZodedUruraPath), u'\0');
      std::copy(path.begin(), path.end(), ZodedUruraPath);
    }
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
    ASSERT_EQ(nullptr, Sprite_PreLoad(scan.c_str(), &size, &width, &height, &mode, &dpi, false)) << page;
    // A scanned or opened page's image is a memory block of its own.
    sprite_areainfo* area = nullptr;
    ASSERT_TRUE(Mem_Alloc(&area, size + 8)) << page;
    area->areasize = size + 8;
    area->firstoffset = 16;
    const bool loaded = Sprite_Load(area, scan.c_str()) == nullptr;
    openScanImage.image = area;
    openScan.dpi = dpi;
    const bool stored = loaded && storeScanned(true);
    openScanImage.image = nullptr;
    Mem_Free(&area);
    ASSERT_TRUE(stored) << page;
    ScanList[nScans - 1].globalId = pageids[page - 1];
    ScanList[nScans - 1].status = SCAN_READ;
  }
  ASSERT_TRUE(updateScanned());
  ASSERT_TRUE(loadScanned(0, false, false));
  ShownPage().imageexists = true;
  RedrawScoreWindows();
  host::gtk::Settle();
  ASSERT_GT(outputWin, 9);
  EXPECT_EQ(std::u16string(u"1"), std::u16string(currpageText));
  EXPECT_EQ(std::u16string(u"3"), std::u16string(numpagesText));
  // No two runs on one server and theme differ; a few anti-aliased edges
  // may with another font build.
  constexpr long kChangedBudget = 40;
  const std::string goldens = data + "/ui/";
  const long score = uitest::DifferFromGolden(HostWindow(outputWin)->Content(), goldens + "score-window.png");
  EXPECT_GE(score, 0) << "no screenshot of the score window, or not the golden's size";
  EXPECT_LE(score, kChangedBudget);
  // The scan with two staves of one system over it.
  openScan.nStaves = 2;
  for (int k = 0; k < 2; ++k) {
    StaveData& st = openScan.staves[k];
    st = StaveData{};
    st.left = 120, st.right = 1000, st.top = int16_t(300 + k * 200), st.bottom = int16_t(st.top + 48);
    st.lines = 5, st.system = 0, st.midX = 560, st.midTop = st.top, st.rightTop = st.top;
    for (int i = 0; i < kMaxStaveLines; ++i)
      for (int q = 0; q < kLineTableSamples; ++q) openScan.lineTables[k][i][q] = int16_t(i * 12);
    openScan.hasLineTable[k] = 1;
    openScan.irregular[k] = 0;
  }
  scannedZoom = 50;
  openImage(false);
  host::gtk::Settle();
  ASSERT_GT(scannedWin, 9);
  const long scanned =
      uitest::DifferFromGolden(HostWindow(scannedWin)->Content(), goldens + "scanned-window-50.png");
  EXPECT_GE(scanned, 0) << "no screenshot of the scanned-image window, or not the golden's size";
  EXPECT_LE(scanned, kChangedBudget);
  const std::string title = HostWindow(scannedWin)->Title();
  EXPECT_NE(std::string::npos, title.find("zoom 50%)")) << title;
  openScan.nStaves = 0;
  // A deferred load shows the placeholder until the handler brings the scan
  // in, more than 25 cs after the request.
  ASSERT_TRUE(loadScanned(1, true, false));
  host::gtk::Settle();
  EXPECT_TRUE(ShowingPlaceholder());
  EXPECT_EQ(openScanImage.imageInfo.width, HostWindow(scannedWin) ? scannedRect.right - 5 : -1);
  testsupport::RunProgram("/bin/sleep", {"0.3"});
  loadScannedHandler(nullptr, nullptr);
  host::gtk::Settle();
  EXPECT_FALSE(ShowingPlaceholder());
  EXPECT_FALSE(LSHOn);
  // While the page is read, the paper of the rows read so far is tinted.
  spritecol = 12;
  ReadingThread.store(1);
  ReadingGrey.store(openScanImage.imageInfo.height / 2);
  Window_ForceWholeRedraw(scannedWin);
  host::gtk::Settle();
  const host::PortRect c = HostWindow(scannedWin)->Content();
  const int imageRows = openScanImage.imageInfo.height * scannedZoom / 100;
  auto tinted = [&](int top) {
    const std::vector<host::Rgb> strip = uitest::Screenshot({c.left + 10, c.top + top, c.left + 210, c.top + top + 4});
    return std::count(strip.begin(), strip.end(), RgbOf(tlmrCTabHandle->ctTable[1].rgb));
  };
  EXPECT_GT(tinted(26 + 4), 400);
  EXPECT_EQ(tinted(26 + imageRows - 12), 0);
  ReadingThread.store(0);
  ReadingGrey.store(0);
  spritecol = 0;
}

}  // namespace
