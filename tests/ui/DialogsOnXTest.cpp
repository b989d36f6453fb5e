// Dialogs and alerts on a real X server: keys sent with xdotool while the
// dialog runs modally.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "host/Alert.h"
#include "host/Dialog.h"
#include "host/Feedback.h"
#include "host/Screen.h"
#include "host/Thread.h"
#include "host/Window.h"
#include "host/gtk/Display.h"
#include "platform/AlertText.h"
#include "platform/DialogKit.h"
#include "platform/Gfx.h"
#include "platform/Hourglass.h"
#include "platform/Pointer.h"
#include "platform/TextBytes.h"
#include "support/core/RunTool.h"
#include "ScreenShots.h"

#include <glib.h>
#include <gtk/gtk.h>

namespace {

// Sends keys to the screen's middle column over a dialog of `width` ×
// `height` (placed as the window layer places dialogs) until `done`.
class KeySender {
 public:
  KeySender(int width, int height, std::vector<std::vector<std::string>> steps) {
    host::PortRect a = host::AvailableArea();
    int x = a.left + (a.right - a.left - width) / 2 + 10;
    int y = a.top + 40 + host::FrameTop() + height / 2;
    thread_ = std::thread([this, x, y, steps] {
      std::this_thread::sleep_for(std::chrono::milliseconds(400));
      for (int round = 0; round < 20 && !done_; ++round) {
        testsupport::RunProgram("/usr/bin/xdotool", {"mousemove", std::to_string(x), std::to_string(y)});
        for (const auto& step : steps) {
          if (done_) break;
          testsupport::RunProgram("/usr/bin/xdotool", step);
        }
        for (int i = 0; i < 15 && !done_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
    });
  }
  ~KeySender() {
    done_ = true;
    thread_.join();
  }
  void Done() { done_ = true; }

 private:
  std::atomic<bool> done_{false};
  std::thread thread_;
};

class DialogsOnX : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    host::MarkMainThread();
    std::string why;
    started_ = host::gtk::StartDisplay(&why);
    // A steady caret, so that screenshots of a focused edit item agree.
    if (started_) g_object_set(gtk_settings_get_default(), "gtk-cursor-blink", FALSE, nullptr);
    GFX_Setup();
    InstallDialogAlerts();
  }
  static void TearDownTestSuite() {
    host::SetAlertBackend(nullptr);
    host::SetDialogKeyFilter(nullptr);
    host::gtk::StopDisplay();
  }
  void SetUp() override { ASSERT_TRUE(started_); }
  static bool started_;
};
bool DialogsOnX::started_ = false;

host::AlertRequest Question(const std::string& text) {
  host::AlertRequest r;
  r.id = 130;
  r.kind = host::AlertKind::Caution;
  r.text = text;
  r.buttons = {"OK", "Cancel"};
  r.cancelItem = 2;
  return r;
}

TEST_F(DialogsOnX, ReturnEscapeAndCtrlPeriodAnswerTheQuestion) {
  struct Case {
    std::vector<std::string> key;
    int answer;
  } cases[] = {{{"key", "Return"}, 1}, {{"key", "Escape"}, 2}, {{"key", "ctrl+period"}, 2}};
  for (const Case& c : cases) {
    KeySender keys(400, 120, {c.key});
    EXPECT_EQ(host::RunAlert(Question("Go on?")), c.answer) << c.key[1];
    keys.Done();
  }
}

TEST_F(DialogsOnX, AnAlertRaisedOnAWorkerIsShownOnTheMainThread) {
  std::atomic<int> answer{0};
  std::atomic<bool> shownOnMain{false};
  host::SetAlertObserver([&](const host::AlertRequest&, int) { shownOnMain = host::IsMainThread(); });
  KeySender keys(400, 120, {{"key", "Escape"}});
  std::thread worker([&] { answer = host::RunAlert(Question("From a worker")); });
  for (int i = 0; i < 3000 && answer == 0; ++i) g_main_context_iteration(nullptr, FALSE), g_usleep(2000);
  worker.join();
  keys.Done();
  host::SetAlertObserver(nullptr);
  EXPECT_EQ(answer, 2);
  EXPECT_TRUE(shownOnMain);
}

const std::string kGoldens = std::string(TM_TEST_DATA) + "/ui/";

// Pixels that may differ between a screenshot and its golden (none on the
// same server and theme; a few for a font build's anti-aliased edges).
constexpr long kChangedBudget = 40;

// Return over the front window, which ends an alert (the timers below send
// it again until the alert has gone).
void ReturnOverFrontWindow() {
  const host::PortRect r = host::WindowOrder().front()->Content();
  testsupport::RunProgram("/usr/bin/xdotool", {"mousemove", std::to_string((r.left + r.right) / 2),
                                               std::to_string(r.top + 10)});
  testsupport::RunProgram("/usr/bin/xdotool", {"key", "Return"});
}

// The front window's content while an alert runs: a timer inside the modal
// loop takes the screenshot, then Return ends the alert.
struct AlertShot {
  std::string golden;
  long changed = -2;
};

gboolean ShootFrontAlert(gpointer data) {
  auto* shot = static_cast<AlertShot*>(data);
  host::gtk::Settle();
  if (host::WindowOrder().empty()) return G_SOURCE_CONTINUE;
  if (shot->changed == -2)
    shot->changed = uitest::DifferFromGolden(host::WindowOrder().front()->Content(), shot->golden);
  ReturnOverFrontWindow();
  return G_SOURCE_CONTINUE;
}

TEST_F(DialogsOnX, EachAlertMatchesItsGoldenScreenshot) {
  const struct {
    int id;
    host::AlertKind kind;
    std::vector<std::string> buttons;
    const char* text;
  } cases[] = {
      {128, host::AlertKind::Note, {"OK"}, "The page has been read."},
      {129, host::AlertKind::Stop, {"OK"}, "The file could not be opened."},
      {130, host::AlertKind::Caution, {"OK", "Cancel"}, "Delete this page?"},
      {131, host::AlertKind::Caution, {"Save", "Cancel", "Don't Save"},
       "Save the changes to \xe2\x80\x9cScore\xe2\x80\x9d before closing?"},
      {132, host::AlertKind::Stop, {"OK"}, "There is not enough memory (message 455)."},
  };
  for (const auto& c : cases) {
    host::AlertRequest r;
    r.id = c.id;
    r.kind = c.kind;
    r.text = c.text;
    r.buttons = c.buttons;
    AlertShot shot;
    shot.golden = kGoldens + "alert-" + std::to_string(c.id) + ".png";
    const guint timer = g_timeout_add(500, ShootFrontAlert, &shot);
    EXPECT_EQ(host::RunAlert(r), 1) << c.id;
    g_source_remove(timer);
    EXPECT_GE(shot.changed, 0) << shot.golden << ": no screenshot, or not its size";
    EXPECT_LE(shot.changed, kChangedBudget) << shot.golden;
  }
}

// The text the front alert shows, read from its dialog record inside the
// modal loop; then Return ends it.
gboolean ReadFrontAlert(gpointer data) {
  auto* shown = static_cast<std::string*>(data);
  host::gtk::Settle();
  if (host::WindowOrder().empty()) return G_SOURCE_CONTINUE;
  if (host::Dialog* d = host::DialogOfWindowId(host::WindowOrder().front()->Id()))
    for (const host::DialogItem& it : d->items)
      if (it.kind == 8) *shown = it.text;
  ReturnOverFrontWindow();
  return G_SOURCE_CONTINUE;
}

TEST_F(DialogsOnX, ALongMessageIsCutAt255BytesOnACharacterBoundary) {
  // 254 letters and then two-byte letters: the first of them would end at
  // byte 256, so the cut comes after the 254th byte.
  std::u16string text(254, u'a');
  text += u"\u00e9\u00e9\u00e9";
  std::string shown;
  const guint timer = g_timeout_add(500, ReadFrontAlert, &shown);
  EXPECT_EQ(platform::RunAlert(129, text.c_str()), 1);
  g_source_remove(timer);
  EXPECT_EQ(shown, std::string(254, 'a'));
}

// A dialog of every item kind: buttons, a check box, radios, edit items of
// both kinds, static texts, a pop-up, a two-column list with a selected
// row, a list whose definition draws its cells, and a user item with the
// theme's frames drawn into the port around and inside it.
TEST_F(DialogsOnX, ADialogWithEveryItemKindMatchesItsGolden) {
  std::string why;
  ASSERT_TRUE(LoadDialogResources(kGoldens + "every-item-dialog.tsv", &why)) << why;
  // Cells of definition 128: a bar as long as the row number, red when
  // selected, and a black edge along the cell's foot.
  host::SetListCellDrawer(128, [](host::Port& cell, const host::Control&, int row, int column,
                                  bool selected) {
    cell.SetForeColour(selected ? 0xC00000 : 0x2040A0);
    cell.PaintRect({4, 4, 4 + 12 * (row + 1) + 6 * column, cell.Height() - 4});
    cell.SetForeColour(0x000000);
    cell.PaintRect({0, cell.Height() - 1, cell.Width(), cell.Height()});
  });
  DialogRef d = 0;
  ASSERT_EQ(FW_GetNewDialog(&d, 900, nullptr, nullptr, true), noErr);
  listDlg = d;  // one of the program's dialogs
  CheckButton(d, 3, true);
  CheckRadioButton(d, 4, 5, 5);
  host::Control* list = CreateList(d, 10, 2, 0, false);
  ASSERT_NE(list, nullptr);
  const int first = LAddRow(list, 3);
  const char* rows[][2] = {{"Violin", "1"}, {"Viola", "2"}, {"Cello", "3"}};
  for (int k = 0; k < 3; ++k)
    for (int c = 0; c < 2; ++c) LSetCell(list, first + k, c, rows[k][c]);
  LSelect(list, first + 1, 0);
  host::Control* drawn = CreateList(d, 11, 2, 128, false);
  ASSERT_NE(drawn, nullptr);
  LAddRow(drawn, 3);
  LSelect(drawn, 2, 1);
  FW_ShowWindow(d);
  host::gtk::Settle();
  // The theme's frames, drawn as the dialogs' own code draws them.
  host::Window* w = HostWindow(d);
  ASSERT_NE(w, nullptr);
  host::Port* const was = GlobalDC;
  GlobalDC = &w->ThePort();
  DrawFrame(d, 13);
  DrawFrame2(30, 196, 170, 230);
  DrawSepLine(d, 12);
  DrawTextBorder(d, GetDlgItem(d, 6), 1);
  DrawListBorder(list, false, 0);
  DrawListBorder(drawn, false, 1);
  GlobalDC = was;
  w->Flush({0, 0, w->ThePort().Width(), w->ThePort().Height()});
  host::gtk::Settle();
  g_usleep(300000);
  host::gtk::Settle();
  const long changed = uitest::DifferFromGolden(w->Content(), kGoldens + "every-item-dialog.png");
  EXPECT_GE(changed, 0) << "no screenshot, or not the golden's size";
  EXPECT_LE(changed, kChangedBudget);
  char16_t out[64];
  UniGetDlgItemText(d, 6, out, 64);
  EXPECT_EQ(std::u16string(out), u"Gr\u00fc\u00dfe");
  FW_DisposeDialog(d);
  listDlg = 0;
  host::SetListCellDrawer(128, nullptr);
  host::gtk::Settle();
  const char* resources = std::getenv("TALLOWMERE_RESOURCES");
  ASSERT_NE(resources, nullptr);
  ASSERT_TRUE(LoadDialogResources(std::string(resources) + "/dialogs.tsv", &why)) << why;
}

TEST_F(DialogsOnX, TextTypedIntoAnEditItemReadsBack) {
  DialogRef d = 0;
  ASSERT_EQ(FW_GetNewDialog(&d, 151, nullptr, nullptr, true), noErr);
  scannameDlg = d;
  host::Dialog* rec = DialogRecord(d);
  ASSERT_NE(rec, nullptr);
  SelectEditText(d, 3, 0, 0);
  {
    KeySender keys(340, 110, {{"type", "--delay", "30", "Gr\xc3\xbc\xc3\x9f" "e"}, {"key", "Return"}});
    EXPECT_EQ(host::RunDialogModal(rec), 1);
    keys.Done();
  }
  char16_t out[64];
  UniGetDlgItemText(d, 3, out, 64);
  // The sender may have typed more than once before the dialog ended.
  std::u16string typed = out;
  EXPECT_EQ(typed.substr(0, 5), u"Gr\u00fc\u00dfe");
  FW_DisposeDialog(d);
  scannameDlg = 0;
}

TEST_F(DialogsOnX, EachPointerShapeIsTheWindowsCursor) {
  WindowRef w = 0;
  ASSERT_EQ(FW_GetNewCWindow(&w, 128, nullptr, nullptr, false, 0), noErr);
  FW_ShowWindow(w);
  host::gtk::Settle();
  struct Case {
    CCrsrHandle cursor;
    const char* name;
  } cases[] = {{ptr_hand, "crsr-131"}, {ptr_cross, "crsr-140"}, {ptr_adjust4, "crsr-144"},
                 {ptr_blank, "blank"},      {ptr_default, ""}};
  for (const Case& c : cases) {
    GFX_SetPtr(c.cursor);
    host::gtk::Settle();
    EXPECT_EQ(host::gtk::CursorNameOn(HostWindow(w)), c.name) << c.cursor;
  }
  Hourglass_On();
  EXPECT_EQ(host::gtk::CursorNameOn(HostWindow(w)), "wait");
  Hourglass_Off();
  EXPECT_EQ(host::gtk::CursorNameOn(HostWindow(w)), "");
  FW_DisposeWindow(w);
  host::gtk::Settle();
}

}  // namespace
