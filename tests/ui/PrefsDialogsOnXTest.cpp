// The preferences (its four panes and the quick preferences), the scanned-
// pages list, the zoom and the text-types dialogs on a real X server: what
// each looks like (goldens) and real clicks and keys through XTest.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Code/Unicode/Utils/UniString.h"
#include "document/Backup.h"
#include "document/ScanIndex.h"
#include "host/Alert.h"
#include "host/Dialog.h"
#include "host/Screen.h"
#include "host/Thread.h"
#include "host/Window.h"
#include "host/gtk/Display.h"
#include "imageinput/Scanning.h"
#include "pagetext/TextTypes.h"
#include "platform/DialogKit.h"
#include "platform/Gfx.h"
#include "platform/Preferences.h"
#include "platform/WindowLayer.h"
#include "reading/task/ReadPage.h"
#include "reading/task/ReadingTask.h"
#include "support/core/RunTool.h"
#include "support/core/TempFolder.h"
#include "ui/Choices.h"
#include "ui/DialogBoxes.h"
#include "ui/Dialogs.h"
#include "ui/PrefsDialogs.h"
#include "ui/WindowStandIns.h"
#include "ScreenShots.h"

#include <glib.h>
#include <gtk/gtk.h>

namespace {

const std::string kGoldens = std::string(TM_TEST_DATA) + "/ui/";
// A few pixels may differ from a golden; more than 40 fail the test.
constexpr long kChangedBudget = 40;

void XDo(const std::vector<std::string>& args) { testsupport::RunProgram("/usr/bin/xdotool", args); }

// Several turns of the loop with pauses between, since what xdotool sends reaches the program
// through the X server a little later.
void Settle() {
  for (int i = 0; i < 3; ++i) {
    host::gtk::Settle();
    g_usleep(100000);
  }
  host::gtk::Settle();
}

// The screen point at the middle of a dialog item (or at `dx`, `dy` in it).
std::vector<std::string> At(DialogRef d, int item, int dx = -1, int dy = -1) {
  // Each axis is chosen by itself: a negative offset means the item's middle, any other is counted
  // from its left or top edge. So `dx` 8 alone gives a point 8 pixels in, at half the height.
  const host::PortRect c = HostWindow(d)->Content();
  const host::PortRect& r = DialogRecord(d)->Item(item)->rect;
  const int x = c.left + (dx < 0 ? (r.left + r.right) / 2 : r.left + dx);
  const int y = c.top + (dy < 0 ? (r.top + r.bottom) / 2 : r.top + dy);
  return {std::to_string(x), std::to_string(y)};
}

void ClickItem(DialogRef d, int item, int dx = -1, int dy = -1, const char* repeat = "1") {
  const std::vector<std::string> p = At(d, item, dx, dy);
  XDo({"mousemove", p[0], p[1]});
  Settle();
  // `repeat` is text because it goes to xdotool as an argument. With "2" the presses are 80 ms
  // apart, close enough for a double click.
  XDo({"click", "--repeat", repeat, "--delay", "80", "1"});
  Settle();
}

void ExpectGolden(DialogRef d, const std::string& golden) {
  Settle();
  const long changed = uitest::DifferFromGolden(HostWindow(d)->Content(), kGoldens + golden);
  // Checked apart from the budget, because a negative result would otherwise pass as few changes.
  EXPECT_GE(changed, 0) << golden << ": no screenshot, or not its size";
  EXPECT_LE(changed, kChangedBudget) << golden;
}

class PrefsDialogsOnX : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    host::MarkMainThread();
    std::string why;
    started_ = host::gtk::StartDisplay(&why);
    if (started_) g_object_set(gtk_settings_get_default(), "gtk-cursor-blink", FALSE, nullptr);
    GFX_Setup();
    InstallDialogAlerts();
    InstallDialogBoxes();
    SetFlashWait([](int) {});
  }
  static void TearDownTestSuite() {
    SetFlashWait(nullptr);
    host::SetAlertBackend(nullptr);
    host::SetDialogKeyFilter(nullptr);
    host::gtk::StopDisplay();
  }
  void SetUp() override {
    ASSERT_TRUE(started_);
    // Settings go to this test's temporary folder, which keeps the user's own out of reach. The
    // file has to be named before the two load calls below read the choices.
    setenv("XDG_CONFIG_HOME", dir_.Path(".config").c_str(), 1);
    Prefs_UseFile(dir_.Path(".config/tallowmere/preferences"));
    loadGChoices();
    loadChoices();
    g_ScanningInterface = 2;  // TWAIN: the source button, no probing of scanners
    SetImageAcquisitionLibPath(dir_.Path("no-plugin.so"));
    UseQ4KeyPad = false;
    QuickPrefsStage = 0;
    PrefsLinks() = PrefsDialogLinks();
    // These links hold `this`, so TearDown replaces them before the fixture goes away.
    PrefsLinks().note = [this](int m) { notes_.push_back(m); };
    PrefsLinks().displayScanned = [this](int scan) { shown_.push_back(scan); };
    // Dialogs under the mouse open at the same place every time.
    XDo({"mousemove", "700", "400"});
    Settle();
  }
  void TearDown() override {
    // Disposes of whichever dialogs a test left open and zeroes their ids, so that the next test
    // starts with none.
    for (DialogRef* d : {&prefsDlg, &listDlg, &zoomDlg, &texttypesDlg})
      if (*d) FW_DisposeDialog(*d), *d = 0;
    PrefsLinks() = PrefsDialogLinks();
    QuickPrefsStage = 0;
    SetImageAcquisitionLibPath("");
    Prefs_UseFile("");
    Settle();
  }
  static bool started_;
  testsupport::TempFolder dir_{"tm-prefsx"};
  std::vector<int> notes_, shown_;
};
bool PrefsDialogsOnX::started_ = false;

void FillScans() {
  // Gives the five scans a mix of states: scans 2 and 3 have status 3 and 4 and count as read, and
  // scan 1, with status 0, is the one flagged to be read next.
  const int statuses[] = {0, 3, 4, 1, 2};
  nScans = 0;
  for (int s : statuses) {
    ScanRecord& r = ScanList[nScans];
    r = ScanRecord();
    r.scanId = int16_t(nScans + 1);
    r.status = uint8_t(s);
    r.flags = s == 0 ? uint32_t(SCANFLAG_READ_NEXT) : 0u;
    const std::u16string name = AnsiToUnicode(("Sonata page " + std::to_string(nScans + 1)).c_str());
    // `copy` writes no ending null; the end of the name comes from the record having just been
    // reset.
    name.copy(r.scanName, name.size());
    ++nScans;
  }
  currScan = 1;
}

TEST_F(PrefsDialogsOnX, EachDialogAndPaneMatchesItsGolden) {
  OpenPreferencesDlg();
  ASSERT_NE(prefsDlg, 0);
  for (int pane = 0; pane < 4; ++pane) {
    ASSERT_TRUE(SwitchPrefsPane(pane));
    ExpectGolden(prefsDlg, "prefs-pane-" + std::to_string(pane) + ".png");
  }
  PreferencesDlgCancel();
  // The quick preferences use the same `prefsDlg`, which is why the full dialog is cancelled
  // first.
  ASSERT_TRUE(OpenQuickPrefs(20, false));
  ExpectGolden(prefsDlg, "quickprefs-20.png");
  PreferencesDlgCancel();
  FillScans();
  OpenListDlg();
  ASSERT_NE(listDlg, 0);
  ExpectGolden(listDlg, "scan-list.png");
  ListDlgCancel();
  scannedZoom = 75;
  OpenZoomDlg();
  ASSERT_NE(zoomDlg, 0);
  ExpectGolden(zoomDlg, "zoom.png");
  ZoomDlgCancel();
  // Clears every type before setting two, so the boxes shown ticked do not depend on earlier
  // tests.
  std::memset(ReadTextTypeT, 0, sizeof ReadTextTypeT);
  ReadTextTypeT[kReadTitles] = ReadTextTypeT[kReadLyrics] = 1;
  OpenTextTypesDlg();
  ASSERT_NE(texttypesDlg, 0);
  ExpectGolden(texttypesDlg, "text-types.png");
  TexttypesDlgOK();
}

TEST_F(PrefsDialogsOnX, RealClicksSwitchPanesAndCheckTheSlurBox) {
  ReadSlursTies = false;
  OpenPreferencesDlg();
  ASSERT_NE(prefsDlg, 0);
  Settle();
  // Row 1 of the tab list (rows are 23 pixels high).
  ClickItem(prefsDlg, 3, 40, 34);
  ASSERT_EQ(currPrefsPane, 1);
  // A pane's own items are numbered after the `origNPrefItems` that the dialog itself has. The
  // click lands 8 pixels from the left edge, not in the middle of the item.
  ClickItem(prefsDlg, origNPrefItems + 2, 8);
  EXPECT_EQ(notes_, std::vector<int>{555});
  // A ticked box has the value 2 here, and the flag it stands for ends up true once the dialog is
  // accepted.
  EXPECT_EQ(GetDlgItem(prefsDlg, origNPrefItems + 2)->value, 2);
  ClickItem(prefsDlg, 3, 40, 80);  // row 3
  ASSERT_EQ(currPrefsPane, 3);
  ClickItem(prefsDlg, origNPrefItems + 10);
  XDo({"key", "ctrl+a"});
  XDo({"type", "--delay", "40", "9"});
  Settle();
  ClickItem(prefsDlg, 3, 40, 34);
  ASSERT_EQ(currPrefsPane, 1);
  // The tick has survived a visit to another pane and back.
  EXPECT_EQ(GetDlgItem(prefsDlg, origNPrefItems + 2)->value, 2);
  XDo({"key", "Return"});
  Settle();
  EXPECT_EQ(prefsDlg, 0);
  EXPECT_TRUE(ReadSlursTies);
  // The 9 was typed in pane 3, but Return is pressed with pane 1 in front, so accepting the dialog
  // must apply panes that are not showing too.
  EXPECT_EQ(g_AutoSavePeriod, 9);
}

TEST_F(PrefsDialogsOnX, RealKeysApplyTheZoomAndTheListShowsOnADoubleClick) {
  scannedZoom = 50;
  OpenZoomDlg();
  ASSERT_NE(zoomDlg, 0);
  Settle();
  ClickItem(zoomDlg, 8);
  XDo({"key", "ctrl+a"});
  XDo({"type", "--delay", "40", "250"});
  XDo({"key", "Return"});
  Settle();
  EXPECT_EQ(scannedZoom, 250);
  // Return applies the zoom and leaves the dialog open, unlike in the preferences.
  EXPECT_NE(zoomDlg, 0);
  // The arrows' lower half, clicked with the field at 2, stops at 1.
  UniSetDlgItemText(zoomDlg, 8, u"2");
  Settle();
  // Three clicks, 20 pixels down from the arrows' top: the first takes 2 to 1 and the other two
  // must change nothing.
  ClickItem(zoomDlg, 10, -1, 20, "3");
  char16_t field[16] = {};
  UniGetDlgItemText(zoomDlg, 8, field, 16);
  EXPECT_EQ(std::u16string(field), u"1");
  XDo({"key", "Escape"});
  Settle();
  EXPECT_EQ(zoomDlg, 0);

  FillScans();
  OpenListDlg();
  ASSERT_NE(listDlg, 0);
  Settle();
  ClickItem(listDlg, 9, 60, 59, "2");  // row 2
  EXPECT_EQ(shown_, std::vector<int>{2});
  EXPECT_NE(listDlg, 0);
  // The read scans (status 3 and up) selected by their button.
  ClickItem(listDlg, 14);
  // One entry a scan, in list order: statuses 0, 3, 4, 1, 2 give 0, 1, 1, 0, 0.
  EXPECT_EQ(ListDlgList()->selectedRows, (std::vector<char>{0, 1, 1, 0, 0}));
  EXPECT_FALSE(GetDlgItem(listDlg, 1)->active);  // Show takes one scan
}

}  // namespace
