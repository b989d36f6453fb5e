/*
 * Checks the message and question calls from the text they build to the alert that is shown and
 * the answer that comes back. Scripted answers take the place of a user, an observer records each
 * alert, and the log is read from the captured stderr. Script and observer are global, so the
 * fixture resets them around each test. Alerts raised on another thread are passed to the main
 * thread, which has to drain its queue for them to appear.
 */
#include "platform/Msgs.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "Code/Unicode/Utils/ResStrings.h"
#include "host/Alert.h"
#include "host/EventQueue.h"
#include "host/Thread.h"

namespace {

struct Shown {
  int id;
  std::string text;
  int answer;
};

class MsgsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host::MarkMainThread();
    host::SetScriptedAnswers({});
    // The observer captures this fixture, so TearDown has to remove it before the fixture is
    // destroyed.
    host::SetAlertObserver([this](const host::AlertRequest& r, int answer) {
      m_Shown.push_back({r.id, r.text, answer});
    });
  }
  void TearDown() override {
    host::SetAlertObserver(nullptr);
    host::SetScriptedAnswers({});
  }
  std::string Utf8(unsigned id) {
    std::u16string t;
    ResStrings_Get(id, &t);
    std::string s;
    for (char16_t c : t) s.push_back(char(c));  // the texts used here are ASCII
    return s;
  }
  std::vector<Shown> m_Shown;
};

TEST_F(MsgsTest, NumberedMessageIsFormattedWithItsArgumentAndLogged) {
  testing::internal::CaptureStderr();
  Msgs_Report(0, 447, 1024);
  std::string err = testing::internal::GetCapturedStderr();
  ASSERT_EQ(m_Shown.size(), 1u);
  EXPECT_EQ(m_Shown[0].id, 132);
  EXPECT_NE(m_Shown[0].text.find("1024"), std::string::npos);
  // No percent sign may be left, which shows that the placeholder was replaced by the argument and
  // not just followed by it.
  EXPECT_EQ(m_Shown[0].text.find('%'), std::string::npos);
  EXPECT_EQ(err, "stop alert 132: " + m_Shown[0].text + "\n");
}

TEST_F(MsgsTest, QuestionsAnswerFromTheScriptThenTheDefault) {
  // Each question takes the next answer in order. The 7 matches no button and becomes 1, and the
  // fifth question finds the script used up and gets 1 as well.
  host::SetScriptedAnswers({2, 1, 2, 7});
  testing::internal::CaptureStderr();
  EXPECT_EQ(Msgs_ReportErrorR(515), 2);
  EXPECT_EQ(Msgs_ReportErrorR(514), 1);
  EXPECT_EQ(Wimp_ReportErrorR(u"Go on?"), 2);
  EXPECT_EQ(Wimp_ReportErrorR(u"Go on?"), 1) << "an answer that is no item counts as OK";
  EXPECT_EQ(Wimp_ReportErrorR(u"Go on?"), 1) << "no answers left: the default button";
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("caution alert 130: " + Utf8(515) + "\n  answered 2\n"), std::string::npos);
  ASSERT_EQ(m_Shown.size(), 5u);
  EXPECT_EQ(m_Shown[0].id, 130);
}

TEST_F(MsgsTest, CallerTextsAndTheSaveQuestion) {
  // Error_Report uses up the 1 although it returns nothing here, so Alert_Show gets the 3.
  host::SetScriptedAnswers({1, 3});  // one answer per alert, in order
  testing::internal::CaptureStderr();
  Error_Report(0, u"Caf\u00e9 closed");
  EXPECT_EQ(Alert_Show(131, u"Save?"), 3);
  Msgs_Report(0, 9999);  // no such message: an empty alert
  testing::internal::GetCapturedStderr();
  ASSERT_EQ(m_Shown.size(), 3u);
  EXPECT_EQ(m_Shown[0].id, 129);
  EXPECT_EQ(m_Shown[0].text, "Caf\xC3\xA9 closed");
  EXPECT_EQ(m_Shown[1].id, 131);
  EXPECT_EQ(m_Shown[2].text, "");
}

TEST_F(MsgsTest, AlertsShowAtMost255BytesCutAtACharacter) {
  std::u16string text(200, u'a');
  // The text is 200 + 200 = 400 bytes in UTF-8. After the 200 single bytes 55 remain, enough for
  // 27 two-byte characters; a 28th would end at byte 256, so the result is 254 and not 255.
  text += std::u16string(100, u'\u00e9');  // two bytes each
  testing::internal::CaptureStderr();
  Error_Report(0, text.c_str());
  testing::internal::GetCapturedStderr();
  ASSERT_EQ(m_Shown.size(), 1u);
  EXPECT_EQ(m_Shown[0].text.size(), 254u);  // 200 + 27 whole characters
  EXPECT_EQ(m_Shown[0].text.substr(0, 200), std::string(200, 'a'));
}

TEST_F(MsgsTest, LookupLoadsIntoTheCallersBuffer) {
  char16_t buf[8] = {u'x'};
  EXPECT_EQ(Msgs_Lookup(1200, buf, 8), 1);
  EXPECT_EQ(std::u16string(buf), u"page");
  // An unknown number also returns 1, so the result does not tell whether a text was found; the
  // buffer is emptied instead of keeping the earlier text.
  EXPECT_EQ(Msgs_Lookup(-5, buf, 8), 1);
  EXPECT_EQ(buf[0], 0);
  EXPECT_TRUE(m_Shown.empty());
}

TEST_F(MsgsTest, AlertFromAWorkerIsShownByTheMainThreadWhileTheWorkerWaits) {
  host::SetScriptedAnswers({2});
  std::thread::id shownOn;
  host::SetAlertObserver([&](const host::AlertRequest&, int) { shownOn = std::this_thread::get_id(); });
  int answer = 0;
  testing::internal::CaptureStderr();
  std::thread worker([&] { answer = Msgs_ReportErrorR(514); });
  // The queue must be drained before the join. The worker waits inside the question until this
  // thread has shown it, so joining first would leave both waiting for each other.
  while (answer == 0) {
    if (host::WaitForMainTask(std::chrono::milliseconds(100))) host::DrainMainQueue();
  }
  worker.join();
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(answer, 2);
  EXPECT_EQ(shownOn, std::this_thread::get_id());
}

}  // namespace
