/*
 * Exercises the queue that carries work to the main thread, along with the thread numbers and the
 * clock it is used with. Tasks pile up through PostToMain from whichever thread and run when the
 * main thread calls DrainMainQueue. The queue is shared by the process, so the fixture empties it
 * before each of its tests.
 */
#include "host/EventQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "host/Clock.h"
#include "host/Thread.h"

namespace {

class EventQueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host::MarkMainThread();
    host::DrainMainQueue();
  }
};

TEST_F(EventQueueTest, RunsTasksInPostingOrderIncludingTasksPostedWhileDraining) {
  std::vector<int> order;
  host::PostToMain([&] {
    order.push_back(1);
    // Posted from inside a running task, this one joins the end of the queue, behind the task that
    // pushes 2, and still runs in the same drain: hence 3 tasks from 2 pending.
    host::PostToMain([&] { order.push_back(3); });
  });
  host::PostToMain([&] { order.push_back(2); });
  EXPECT_EQ(host::PendingMainTasks(), 2u);
  EXPECT_EQ(host::DrainMainQueue(), 3u);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(host::DrainMainQueue(), 0u);
}

TEST_F(EventQueueTest, PostsFromManyThreadsKeepEachThreadsOrder) {
  constexpr int kThreads = 8, kEach = 200;
  // The workers only post; the vectors are filled by the tasks during the drain on this thread, so
  // they need no lock.
  std::vector<std::vector<int>> seen(kThreads);
  std::vector<std::thread> workers;
  for (int t = 0; t < kThreads; ++t)
    workers.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) host::PostToMain([&, t, i] { seen[t].push_back(i); });
    });
  // All posts must be in the queue before the single drain below.
  for (auto& w : workers) w.join();
  host::DrainMainQueue();
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(seen[t].size(), size_t(kEach));
    for (int i = 0; i < kEach; ++i) EXPECT_EQ(seen[t][i], i);
  }
}

TEST_F(EventQueueTest, WorkerWaitsForMainThreadAndSeesItsFailure) {
  std::atomic<bool> ranOnMain{false};
  std::atomic<bool> caught{false};
  std::thread worker([&] {
    EXPECT_FALSE(host::IsMainThread());
    host::RunOnMainAndWait([&] { ranOnMain = host::IsMainThread(); });
    try {
      // The exception is thrown on the main thread and has to come out of the call in the worker.
      host::RunOnMainAndWait([] { throw std::runtime_error("no"); });
    } catch (const std::runtime_error&) {
      caught = true;
    }
  });
  int drained = 0;
  // The worker posts its second task only after the first has finished, so one drain cannot be
  // relied on to run both.
  while (drained < 2) {
    if (host::WaitForMainTask(std::chrono::milliseconds(1000)))
      drained += int(host::DrainMainQueue());
  }
  worker.join();
  EXPECT_TRUE(ranOnMain);
  EXPECT_TRUE(caught);
}

TEST_F(EventQueueTest, WakeHookRunsOnEveryPost) {
  int wakes = 0;
  host::SetMainWakeHook([&] { ++wakes; });
  host::PostToMain([] {});
  host::PostToMain([] {});
  // The hook refers to the local counter; the third post shows that it is gone.
  host::SetMainWakeHook(nullptr);
  host::PostToMain([] {});
  EXPECT_EQ(wakes, 2);
  host::DrainMainQueue();
}

TEST(ThreadTest, MainIsZeroAndWorkersGetDistinctNumbers) {
  host::MarkMainThread();
  EXPECT_EQ(host::CurrentThreadNumber(), 0u);
  uint32_t a = 0, b = 0;
  std::thread ta([&] { a = host::CurrentThreadNumber(); });
  ta.join();
  // The first thread has already ended here, so its number must not be given to the second.
  std::thread tb([&] { b = host::CurrentThreadNumber(); });
  tb.join();
  EXPECT_NE(a, 0u);
  EXPECT_NE(b, 0u);
  EXPECT_NE(a, b);
}

TEST(ClockTest, RealClockNeverGoesBackAndTestSourceReplacesIt) {
  uint64_t t0 = host::MonotonicMicroseconds();
  uint64_t t1 = host::MonotonicMicroseconds();
  EXPECT_LE(t0, t1);
  host::SetClockForTesting([] { return uint64_t(1) << 40; });
  EXPECT_EQ(host::MonotonicMicroseconds(), uint64_t(1) << 40);
  host::SetClockForTesting(nullptr);
  // Compared with t1 from the real clock, as the test source's value may be far ahead of it.
  EXPECT_GE(host::MonotonicMicroseconds(), t1);
}

}  // namespace
