/*
 * Checks when MTcheck tells a reading loop to go on, with 1, or to stop, with 0. A fake
 * microsecond clock and simulated Escape presses decide what a keyboard poll can see, and
 * StopReading carries the result on to later calls and other threads. Clock, keys and flags are
 * global, so the fixture resets them before and after each test.
 */
#include "platform/ReadingState.h"

#include <gtest/gtest.h>

#include <thread>

#include "host/Alert.h"
#include "host/Clock.h"
#include "host/Keys.h"
#include "host/Thread.h"
#include "platform/Kbd.h"

namespace {

class MTcheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host::MarkMainThread();
    host::ReleaseAllKeys();
    host::SetFrontProcess(true);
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
  uint64_t m_Us = 7000000;
};

TEST_F(MTcheckTest, PollsTheKeyboardAtMostOnceACentisecond) {
  EXPECT_EQ(MTcheck(1), 1);  // polled: nothing pressed
  Escape(true);
  // A centisecond is 10000 microseconds: 7005000 still falls in number 700, which has been polled,
  // and 7010000 begins 701.
  m_Us += 5000;              // still the same centisecond
  EXPECT_EQ(MTcheck(1), 1);
  EXPECT_FALSE(StopReading);
  m_Us += 5000;
  EXPECT_EQ(MTcheck(1), 0);
  EXPECT_TRUE(StopReading);
  Escape(false);
  EXPECT_EQ(MTcheck(0), 0) << "StopReading holds until the reader clears it";
}

TEST_F(MTcheckTest, FlagZeroNeverPolls) {
  Escape(true);
  // Escape is down and the clock moves two centiseconds per round, so only the flag holds the poll
  // back.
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
  // Each case polls once at the start and again a centisecond later. In the first, the count goes
  // from 2^32 - 1 to 2^32, which is 0 in 32 bits, so a plain greater-than test would stop polling
  // there.
  for (const Case& c : cases) {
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
  ReadingThread = 1;
  m_Us += 50000;
  EXPECT_EQ(MTcheck(1), 1);
  ReadingThread = 0;
  int onWorker = -1;
  // ReadingThread is 0 again and the clock is well past the last poll, so the thread itself is
  // what prevents polling here.
  std::thread worker([&] { onWorker = MTcheck(1); });
  worker.join();
  EXPECT_EQ(onWorker, 1);
  EXPECT_FALSE(StopReading);
  StopReading = true;
  std::thread stopped([&] { onWorker = MTcheck(0); });
  stopped.join();
  EXPECT_EQ(onWorker, 0) << "a worker stops through StopReading";
}

}  // namespace
