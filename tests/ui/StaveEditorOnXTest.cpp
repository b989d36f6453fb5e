// The stave editor on a real X server: xdotool selects a stave, drags its
// right-end handle and the whole stave, draws a new stave and Option-clicks
// a copy; the selected stave's handles and labels match their golden, and
// the preview rectangle's outline shows during its drag and is gone after.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "document/CompressedScan.h"
#include "document/PageData.h"
#include "document/PageStoreLinks.h"
#include "document/ScanIndex.h"
#include "host/Alert.h"
#include "host/Thread.h"
#include "host/Window.h"
#include "host/gtk/Display.h"
#include "platform/CarbonWindow.h"
#include "platform/Fonts.h"
#include "platform/Gfx.h"
#include "platform/Menu.h"
#include "platform/NullEvents.h"
#include "platform/Sprite.h"
#include "platform/WindowLayer.h"
#include "platform/WorkFolder.h"
#include "reading/Bitmap.h"
#include "support/core/RunTool.h"
#include "support/core/TempFolder.h"
#include "ui/DocumentWindows.h"
#include "ui/ScannedUndo.h"
#include "ui/StaveEditor.h"
#include "ui/StaveOverlay.h"
#include "ui/WindowAnswers.h"
#include "ui/WindowStandIns.h"
#include "ScreenShots.h"
#include "support/ui/CloseWindows.h"

namespace {

void XDo(const std::vector<std::string>& args) {
  testsupport::RunProgram("/usr/bin/xdotool", args);
  host::gtk::Settle();
}
std::string At(int v) { return std::to_string(v); }

// The page: 800 x 600 at 100 dpi, two five-line staves 10 apart from
// column 100 to 699, their top lines at rows 80 and 220; the rest blank.
constexpr int kW = 800, kH = 600, kDpi = 100, kLeft = 100, kRight = 700, kGap = 10;
constexpr int kTops[] = {80, 220};

class StaveEditorOnX : public ::testing::Test {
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
    ASSERT_TRUE(folder_.Made());
    std::filesystem::create_directories(folder_.Path("ZodedUrura_v5/Transfers"));
    const std::u16string work = folder_.Program();
    std::fill(std::begin(ZodedUruraPath), std::end(ZodedUruraPath), u'\0');
    work.copy(ZodedUruraPath, work.size());
    host::SetAlertObserver([](const host::AlertRequest&, int) {});
    InstallWindowHooks();
    Event_Initialise();
    InstallStaveEditor();
    Font2_ClaimStartupFonts();
    // The page as the shown scan.
    readingtest::Bitmap b(kW, kH);
    for (int top : kTops) readingtest::DrawStave(&b, kLeft, kRight, 5, kGap, 2, [top](int) { return double(top); });
    bytes_.assign(size_t(kSpriteImageStart + b.rowBytes * kH) + 8, 0);
    auto* a = reinterpret_cast<sprite_areainfo*>(bytes_.data());
    a->areasize = int32_t(kSpriteImageStart + b.rowBytes * kH);
    a->firstoffset = 16;
    ASSERT_EQ(Sprite_Create(a, "page", kW, kH, SPRITE_MODE_1BPP), nullptr);
    std::memcpy(Sprite_Image(a), b.bits.data(), b.bits.size());
    openScanImage.image = a;
    std::memset(openScanImage.imageName, 0, sizeof openScanImage.imageName);
    std::strcpy(openScanImage.imageName, "page");
    Sprite_ReadInfo(a, openScanImage.imageName, &openScanImage.imageInfo);
    nScans = 1;
    currScan = 0;
    ScanList[0] = ScanRecord{};
    ScanList[0].scanId = 25;
    std::u16string(u"page").copy(ScanList[0].scanName, 4);
    openScan.dpi = kDpi;
    openScan.nStaves = 2;
    for (int k = 0; k < 2; ++k) {
      StaveData& s = openScan.staves[k];
      s = StaveData{};
      s.left = kLeft, s.right = kRight - 1, s.top = int16_t(kTops[k]), s.bottom = int16_t(kTops[k] + 4 * kGap);
      s.lines = 5, s.system = int16_t(k), s.thickness = 2;
      s.midX = (kLeft + kRight) / 2, s.midTop = s.rightTop = s.top;
      openScan.hasLineTable[k] = 0;
      openScan.irregular[k] = 0;
    }
    PreviewMode = false;
    scannedZoom = 100;
    scannedZoomFit = false;
    openImage(false);
    host::gtk::Settle();
    ASSERT_GT(scannedWin, 9);
    host::Window* w = HostWindow(scannedWin);
    w->SetContent({60, 60, 60 + kW + 40, 60 + kH + 60});
    Window_ForceWholeRedraw(scannedWin);
    host::gtk::Settle();
  }
  void TearDown() override {
    g_EditorAnswers = EditorAnswers{};
    g_ScannedHooks = ScannedHooks{};
    WindowLayerHooksInUse() = WindowLayerHooks{};
    NullEventHooksInUse() = NullEventHooks{};
    testsupport::CloseEveryWindow();
    openScanImage.image = nullptr;
    openScan.nStaves = 0;
    nScans = 0;
    currScan = -1;
    selStave = -1;
    PreviewMode = false;
    scannedWin = 2;
    outputWin = 1;
    scannedBar = 0;
    Menu_DisposeAll();
    host::SetAlertObserver(nullptr);
    ZodedUruraPath[0] = 0;
    host::gtk::Settle();
  }
  // Image pixel (x, y) on the screen (zoom 100, not scrolled).
  static host::PortPoint Screen(int x, int y) {
    const host::PortRect c = HostWindow(scannedWin)->Content();
    return {c.left + x, c.top + kScannedBand + y};
  }
  static void MoveTo(int x, int y) {
    const host::PortPoint p = Screen(x, y);
    XDo({"mousemove", At(p.x), At(p.y)});
  }
  static void Click(int x, int y) {
    MoveTo(x, y);
    XDo({"click", "1"});
  }
  // A press, moves through the points (each seen by the window's null
  // events) and the release.
  static void Drag(int x, int y, const std::vector<std::pair<int, int>>& through) {
    MoveTo(x, y);
    XDo({"mousedown", "1"});
    for (const auto& p : through) {
      MoveTo(p.first, p.second);
      XDo({"sleep", "0.15"});
    }
    XDo({"mouseup", "1"});
  }
  static bool started_;
  testsupport::TempFolder folder_{"tm-staveeditor-x"};
  std::vector<uint8_t> bytes_;
};
bool StaveEditorOnX::started_ = false;

TEST_F(StaveEditorOnX, HandlesWholeStavesNewStavesAndCopies) {
  XDo({"windowfocus", "--sync", std::to_string(host::gtk::XWindowOf(HostWindow(scannedWin)))});
  Click(300, kTops[1] + 20);
  if (selStave != 1) {
    // Another program was in front: that click only brought this one forward.
    XDo({"sleep", "0.6"});
    XDo({"click", "1"});
  }
  ASSERT_EQ(selStave, 1);
  MoveTo(780, 580);  // the pointer off the stave for the picture
  XDo({"sleep", "0.3"});
  // The selected stave with its four handles and its label.
  const host::PortPoint tl = Screen(kLeft - 40, kTops[1] - 30), br = Screen(kRight + 40, kTops[1] + 4 * kGap + 40);
  constexpr long kChangedBudget = 40;
  const std::string goldens = std::string(TM_TEST_DATA) + "/ui/";
  const long handles = uitest::DifferFromGolden({tl.x, tl.y, br.x, br.y}, goldens + "stave-editor-handles.png");
  EXPECT_GE(handles, 0) << "no screenshot of the stave, or not the golden's size";
  EXPECT_LE(handles, kChangedBudget);
  // The right end's handle dragged out: with no barline to lock onto the
  // end stays where it was dragged. Each drag is one undo step.
  const int steps = ScannedUndo.count;
  Drag(kRight + 3, kTops[1] + 20, {{kRight + 30, kTops[1] + 20}, {kRight + 40, kTops[1] + 22}});
  EXPECT_EQ(ScannedUndo.count, steps + 1);
  EXPECT_EQ(draggingstave, -1);
  EXPECT_EQ(openScan.staves[1].right, kRight - 1 + 37);  // the pointer 37 right of the press
  EXPECT_NEAR(openScan.staves[1].top, kTops[1], 1);
  // The whole stave dragged two rows down: locked back onto its lines.
  Drag(300, kTops[1] + 20, {{300, kTops[1] + 26}, {300, kTops[1] + 22}});
  EXPECT_EQ(ScannedUndo.count, steps + 2);
  EXPECT_NEAR(openScan.staves[1].top, kTops[1], 1);
  EXPECT_NEAR(openScan.staves[1].bottom, kTops[1] + 4 * kGap, 1);
  // A new stave drawn on the blank part, moving fast to the right first.
  Drag(150, 400, {{320, 402}, {360, 430}, {420, 450}});
  ASSERT_EQ(openScan.nStaves, 3);
  EXPECT_EQ(selStave, 2);
  EXPECT_GE(openScan.staves[2].right - openScan.staves[2].left, 2 * kDpi);
  // Stave 0 selected, then a copy of it Option-clicked below the new one.
  Click(300, kTops[0] + 20);
  ASSERT_EQ(selStave, 0);
  MoveTo(400, 540);
  XDo({"keydown", "alt"});
  XDo({"click", "1"});
  XDo({"keyup", "alt"});
  ASSERT_EQ(openScan.nStaves, 4);
  EXPECT_EQ(selStave, 3);
  EXPECT_EQ(openScan.staves[3].bottom - openScan.staves[3].top, 4 * kGap);
  // Every change went to the page store.
  static readscanattr stored;
  int index = 0;
  loadStaveData(&stored, &index);
  EXPECT_EQ(stored.nStaves, 4);
}

TEST_F(StaveEditorOnX, ThePreviewOutlineShowsDuringItsDragOnly) {
  PreviewMode = true;
  Preview = PreviewRect{100, 100, 400, 600};
  Window_ForceWholeRedraw(scannedWin);
  host::gtk::Settle();
  XDo({"windowfocus", "--sync", std::to_string(host::gtk::XWindowOf(HostWindow(scannedWin)))});
  const host::PortRect c = HostWindow(scannedWin)->Content();
  const host::PortRect area{c.left, c.top, c.left + kW, c.top + kScannedBand + kH};
  // The outline: pixels that are the picture before the drag drawn over
  // in exclusive-or with colours 7 and 12.
  const host::Rgb mask = RgbOf(WimpColour[7]) ^ RgbOf(WimpColour[12]);
  const std::vector<host::Rgb> before = uitest::Screenshot(area);
  auto outlined = [&] {
    const std::vector<host::Rgb> shot = uitest::Screenshot(area);
    long n = 0;
    for (size_t i = 0; i < shot.size() && i < before.size(); ++i) n += shot[i] == (before[i] ^ mask);
    return n;
  };
  MoveTo(300, 250);
  XDo({"mousedown", "1"});
  MoveTo(330, 270);
  XDo({"sleep", "0.2"});
  MoveTo(340, 280);
  XDo({"sleep", "0.2"});
  host::gtk::Settle();
  EXPECT_TRUE(draggingpreview);
  EXPECT_GT(outlined(), 1000);
  XDo({"mouseup", "1"});
  host::gtk::Settle();
  EXPECT_FALSE(draggingpreview);
  EXPECT_EQ(outlined(), 0);
  EXPECT_EQ(Preview.left, 140);
  EXPECT_EQ(Preview.top, 130);
  EXPECT_EQ(Preview.right, 640);
  EXPECT_EQ(Preview.bottom, 430);
}

}  // namespace
