/*
 * Drives RunAlert without a screen, first through a list of scripted answers with its log on
 * stderr, then through a backend that stands in for a real dialog. The script, the backend and the
 * hooks are state shared by the whole process, so a test that sets them has to clear them again.
 */
#include "host/Alert.h"

#include <gtest/gtest.h>

#include <thread>

#include "host/EventQueue.h"
#include "host/Thread.h"

namespace {

host::AlertRequest Question(const std::string& text) {
  host::AlertRequest r;
  r.id = 130;
  r.kind = host::AlertKind::Caution;
  r.text = text;
  r.buttons = {"OK", "Cancel"};
  r.cancelItem = 2;
  return r;
}

TEST(Alert, HeadlessLogsAndAnswersFromTheScript) {
  host::MarkMainThread();
  host::SetScriptedAnswers({2, 9});
  testing::internal::CaptureStderr();
  EXPECT_EQ(host::RunAlert(Question("Quit?")), 2);
  // Question has two buttons, so the scripted 9 matches neither and the answer falls back to item
  // 1.
  EXPECT_EQ(host::RunAlert(Question("Quit?")), 1) << "9 is no item: the default";
  host::AlertRequest stop;
  stop.id = 132;
  stop.text = "Disc full";
  // Both scripted answers are used by now and stop names no buttons; the result is 1 and the log
  // has no "answered" line.
  EXPECT_EQ(host::RunAlert(stop), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "caution alert 130: Quit?\n  answered 2\n"
            "caution alert 130: Quit?\n  answered 1\n"
            "stop alert 132: Disc full\n");
}

TEST(Alert, ScriptFromTextRefusesAnythingButItemNumbers) {
  EXPECT_TRUE(host::SetScriptedAnswersFromText("1, 2,2"));
  EXPECT_EQ(host::ScriptedAnswersLeft(), 3u);
  EXPECT_FALSE(host::SetScriptedAnswersFromText("1,x"));
  EXPECT_FALSE(host::SetScriptedAnswersFromText("0"));
  // A refused text leaves the earlier script of three answers in place.
  EXPECT_EQ(host::ScriptedAnswersLeft(), 3u);
  host::SetScriptedAnswers({});
}

TEST(Alert, BackendAndHooksRunOnTheMainThreadForAWorker) {
  host::MarkMainThread();
  std::vector<std::string> order;
  std::thread::id ranOn;
  host::SetAlertHooks([&] { order.push_back("before"); }, [&] { order.push_back("after"); });
  host::SetAlertBackend([&](const host::AlertRequest& r) {
    order.push_back(r.text);
    ranOn = std::this_thread::get_id();
    return 2;
  });
  int answer = 0;
  std::thread worker([&] { answer = host::RunAlert(Question("from the reader")); });
  while (answer == 0)
    if (host::WaitForMainTask(std::chrono::milliseconds(100))) host::DrainMainQueue();
  worker.join();
  // The backend and hooks hold references to locals of this test, so they must go before it
  // returns.
  host::SetAlertBackend(nullptr);
  host::SetAlertHooks(nullptr, nullptr);
  EXPECT_EQ(answer, 2);
  EXPECT_EQ(ranOn, std::this_thread::get_id());
  EXPECT_EQ(order, (std::vector<std::string>{"before", "from the reader", "after"}));
}

}  // namespace
