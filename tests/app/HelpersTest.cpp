/*
 * Checks small helpers of the application: the stop test that long work calls, number texts,
 * trimming of file names, an average over the largest group, and an allocation that can report its
 * failure. The MTcheck tests run on a faked clock and key state. Each sets the key, moves the
 * clock and then looks at both the return value and StopReading. StopReading and ReadingThread are
 * globals, so the fixture clears them before and after a test.
 */
#include "app/Helpers.h"

#include <gtest/gtest.h>

#include <thread>

#include "host/Alert.h"
#include "host/Clock.h"
#include "host/Keys.h"
#include "host/Thread.h"
#include "platform/Kbd.h"
#include "platform/Mem.h"

namespace {

class MTcheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host::MarkMainThread();
    host::ReleaseAllKeys();
    host::SetFrontProcess(true);
    // The clock reads m_Us at the time of the call, so adding to m_Us moves time on. It holds
    // this, so TearDown has to take it away before the fixture is destroyed.
    host::SetClockForTesting([this] { return m_Us; });
    StopReading = false;
    ReadingThread = 0;
  }
  void TearDown() override {
    host::SetClockForTesting(nullptr);
    host::ReleaseAllKeys();
    StopReading = false;
    ReadingThread = 0;
  }
  void Escape(bool down) { host::SetKeyDown(KEY_ESCAPE, down); }
  // In microseconds; 7000000 is the start of centisecond 700.
  uint64_t m_Us = 7000000;
};

TEST_F(MTcheckTest, PollsTheKeyboardAtMostOnceACentisecond) {
  EXPECT_EQ(MTcheck(1), 1);  // polled: nothing pressed
  Escape(true);
  // 7005000 still divides down to centisecond 700, so the key goes unseen. The next 5000 reach 701
  // and the poll finds it.
  m_Us += 5000;              // still the same centisecond
  EXPECT_EQ(MTcheck(1), 1);
  EXPECT_FALSE(StopReading);
  m_Us += 5000;
  EXPECT_EQ(MTcheck(1), 0);
  EXPECT_TRUE(StopReading);
  Escape(false);
  // Escape is up again and flag 0 does not poll, so this 0 can come only from StopReading.
  EXPECT_EQ(MTcheck(0), 0) << "StopReading holds until the reader clears it";
}

TEST_F(MTcheckTest, FlagZeroNeverPolls) {
  Escape(true);
  // The clock moves two centiseconds a turn, so it is the flag and not the time limit that
  // prevents the poll.
  for (int i = 0; i < 3; ++i, m_Us += 20000) EXPECT_EQ(MTcheck(0), 1);
  EXPECT_FALSE(StopReading);
}

TEST_F(MTcheckTest, KeepsPollingAcrossTheClocksWrap) {
  struct Case {
    uint64_t start;
    const char* name;
  } cases[] = {
      {(uint64_t(1) << 32) * 10000 - 10000, "the 32-bit centisecond wrap"},
      {(uint64_t(1) << 32) - 5000, "the old 32-bit microsecond wrap"},
      {(uint64_t(1) << 31) * 10000 + 30000, "the upper half of the count, first call"},
  };
  // The first start is centisecond 2^32 - 1, and the step of 10000 brings a 32-bit count back to
  // 0. The second start passes 2^32 microseconds with the same step, and the third lies at
  // centisecond 2^31 + 3.
  for (const Case& c : cases) {
    // StopReading outlasts a case and would make the next first call return 0.
    StopReading = false;
    m_Us = c.start;
    Escape(false);
    EXPECT_EQ(MTcheck(1), 1) << c.name;
    Escape(true);
    m_Us += 10000;
    EXPECT_EQ(MTcheck(1), 0) << c.name;
  }
}

TEST_F(MTcheckTest, NeverPollsForTheReadingTask) {
  Escape(true);
  // Escape is down and five centiseconds have passed, so a poll would be due; a nonzero
  // ReadingThread alone holds it back. Below, ReadingThread is 0 and the call from another thread
  // does not poll either.
  ReadingThread = 1;
  m_Us += 50000;
  EXPECT_EQ(MTcheck(1), 1);
  ReadingThread = 0;
  int onWorker = -1;
  std::thread worker([&] { onWorker = MTcheck(1); });
  worker.join();
  EXPECT_EQ(onWorker, 1);
  EXPECT_FALSE(StopReading);
  StopReading = true;
  std::thread stopped([&] { onWorker = MTcheck(0); });
  stopped.join();
  EXPECT_EQ(onWorker, 0) << "a worker stops through StopReading";
}

TEST(NumberTexts, DecimalAndHex) {
  struct Case {
    int value;
    std::u16string dec, hex;
  } cases[] = {
      {0, u"0", u"0000"},          {255, u"255", u"00ff"},
      {65535, u"65535", u"ffff"},  {65536, u"65536", u"ffff"},
      {1000000000, u"1000000000", u"ffff"},
  };
  for (const Case& c : cases) {
    char16_t buf[16];
    IntToString(buf, c.value);
    EXPECT_EQ(std::u16string(buf), c.dec);
    // Hex texts have at least four digits and stop at ffff: 65536 gives ffff, where its low 16
    // bits would give 0000. A negative value gives ffff too.
    HexIntToString(buf, c.value);
    EXPECT_EQ(std::u16string(buf), c.hex);
  }
  char16_t buf[8];
  HexIntToString(buf, -1);
  EXPECT_EQ(std::u16string(buf), u"ffff");
}

TEST(NameHelpers, LoseEndNumbersAndPageWords) {
  struct Case {
    std::u16string in, numbers, page;
  } cases[] = {
      {u"Sonata 12", u"Sonata", u"Sonata"},
      {u"1234", u"", u"1"},
      {u".hidden", u".hidden", u".hidden"},
      {u"Sonata page 3.tif", u"Sonata page 3.tif", u"Sonata"},
      {u"Sonata_PAGE_03.bmp", u"Sonata_PAGE_03.bmp", u"Sonata"},
      {u"Etude p2.tif", u"Etude p2.tif", u"Etude"},
      {u"page", u"page", u"page"},
  };
  // LoseEndNumbers may empty a name, as with 1234, while LoseEndPageAndNumbers leaves at least the
  // first character. The second also drops the extension and the page word, but a leading dot
  // starts no extension and a name that is only the page word stays.
  for (const Case& c : cases) {
    EXPECT_EQ(std::u16string(LoseEndNumbers(c.in.c_str())), c.numbers) << "numbers";
    EXPECT_EQ(std::u16string(LoseEndPageAndNumbers(c.in.c_str())), c.page);
  }
  std::u16string longName(400, u'a');
  EXPECT_EQ(std::u16string(LoseEndNumbers(longName.c_str())).size(), 255u);
}

TEST(CommonAverage, LargestGroupWinsFirstOnTies) {
  struct Case {
    std::vector<int> values;
    int tolerance, expected;
  } cases[] = {
      {{10, 11, 12, 30}, 2, 11},
      {{5, 9}, 1, 5},
      {{}, 3, 0},
      {{2000000000, 2000000000, 2000000000}, 0, 2000000000},
  };
  // Within 2 of each other, 10, 11 and 12 average 33 / 3 = 11 and leave out 30. With 5 and 9 there
  // are two groups of one and the first wins. Three times 2000000000 is beyond a 32-bit sum.
  for (const Case& c : cases)
    EXPECT_EQ(CommonAverage(c.values.data(), int(c.values.size()), c.tolerance), c.expected);
}

TEST(MemAlloc2, SilentWithoutAMessageElseReportsWithAdvice) {
  host::MarkMainThread();
  std::vector<std::string> shown;
  host::SetAlertObserver([&](const host::AlertRequest& r, int) { shown.push_back(r.text); });
  void* p = nullptr;
  // 0 makes the next allocation fail and -1 further down lifts this. The third argument of
  // Mem_Alloc2 is the message number, and 0 means fail without an alert.
  Mem_FailAllocationsForTesting(0);
  EXPECT_EQ(Mem_Alloc2(&p, 100, 0, 1), 0);
  EXPECT_TRUE(shown.empty());
  testing::internal::CaptureStderr();
  EXPECT_EQ(Mem_Alloc2(&p, 100, 454, 1), 0);
  testing::internal::GetCapturedStderr();
  Mem_FailAllocationsForTesting(-1);
  // The observer refers to the local list, so it is removed before an ASSERT can leave the
  // function.
  host::SetAlertObserver(nullptr);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].rfind("There is not enough memory for the page images", 0), 0u);
  EXPECT_NE(shown[0].find("Close other windows or programs"), std::string::npos);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(Mem_Alloc2(&p, 100, 454, 1), 1);
  Mem_Free(&p);
}

}  // namespace
