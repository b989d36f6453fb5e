// Dialogs and alerts on a real X server: keys sent with xdotool while the
// dialog runs modally.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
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
#include "platform/DialogKit.h"
#include "platform/Gfx.h"
#include "platform/Hourglass.h"
#include "platform/Pointer.h"
#include "platform/TextBytes.h"
#include "support/core/RunTool.h"

#include <glib.h>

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
