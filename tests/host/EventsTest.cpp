/*
 * Exercises event handlers, posted events, loop timers and window updates without a screen. Time
 * stands still in g_now until a test moves it, and StepHeadlessLoop then runs what has become due.
 * The fixture notes each handler and timer a test installs, because their callbacks refer to the
 * test's locals and must be removed when it ends.
 */
#include "host/Events.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "host/Clock.h"
#include "host/EventQueue.h"
#include "host/Thread.h"
#include "host/Window.h"

namespace {

constexpr uint32_t kTest = host::FourCC("test");
constexpr uint32_t kParamN = host::FourCC("numb");

// Global because the clock source in SetUp is a lambda without captures; it counts microseconds.
uint64_t g_now = 0;

class EventsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host::MarkMainThread();
    // The fake time starts at one second, so the timer tests expect ticks counted from 1000000.
    g_now = 1000000;
    host::SetClockForTesting([] { return g_now; });
    host::DrainMainQueue();
  }
  void TearDown() override {
    for (HandlerOrTimer& h : installed_) {
      // Both removals run for each entry, one of them with the id 0 that fills the unused half. A
      // timer that removed itself is removed here a second time.
      host::RemoveEventHandler(h.handler);
      host::RemoveLoopTimer(h.timer);
    }
    while (!host::WindowOrder().empty()) host::DisposeWindow(host::WindowOrder().front());
    host::SetClockForTesting(nullptr);
  }
  // Wraps InstallEventHandler for events of class kTest; a handler for another class has to be
  // added to installed_ by hand.
  host::HandlerId Handle(host::Window* target, uint32_t kind, host::EventHandler h) {
    host::HandlerId id = host::InstallEventHandler(target, {{kTest, kind}}, std::move(h));
    installed_.push_back({id, 0});
    return id;
  }
  host::TimerId Timer(uint64_t first, uint64_t period, std::function<void()> f) {
    host::TimerId id = host::InstallLoopTimer(first, period, std::move(f));
    installed_.push_back({0, id});
    return id;
  }
  struct HandlerOrTimer {
    host::HandlerId handler;
    host::TimerId timer;
  };
  std::vector<HandlerOrTimer> installed_;
};

TEST_F(EventsTest, WindowHandlersNewestFirstThenTheApplicationsForKindsTheyList) {
  host::Window* w = host::NewWindow(host::WindowClass::Document, {10, 40, 110, 140});
  std::vector<std::string> calls;
  Handle(nullptr, 1, [&](host::Window* t, host::Event&) {
    calls.push_back(t ? "app for window" : "app");
    // Not reached for the window's event of kind 1: "old" answers kEventNoErr first, and that ends
    // the walk.
    return host::kEventNoErr;
  });
  Handle(w, 1, [&](host::Window*, host::Event&) {
    calls.push_back("old");
    return host::kEventNoErr;
  });
  Handle(w, 1, [&](host::Window*, host::Event&) {
    calls.push_back("new, passes");
    // kEventNotHandled hands the event on to the next older handler.
    return host::kEventNotHandled;
  });
  Handle(w, 2, [&](host::Window*, host::Event&) {
    calls.push_back("kind 2");
    return host::kEventNoErr;
  });
  host::Event e(kTest, 1);
  EXPECT_EQ(host::kEventNoErr, host::SendEvent(w, e));
  EXPECT_EQ((std::vector<std::string>{"new, passes", "old"}), calls);
  calls.clear();
  // Kind 3 is on no handler's list, so none is called and the sender hears kEventNotHandled.
  host::Event other(kTest, 3);
  EXPECT_EQ(host::kEventNotHandled, host::SendEvent(w, other));
  host::Event toApp(kTest, 1);
  host::SendEvent(nullptr, toApp);
  EXPECT_EQ((std::vector<std::string>{"app"}), calls);
}

TEST_F(EventsTest, TypedParametersAnswerOnlyForTheirOwnType) {
  host::Event e(kTest, 1);
  e.Set(kParamN, int32_t(7));
  int32_t n = 0;
  double d = 1.5;
  EXPECT_TRUE(e.Get(kParamN, &n));
  EXPECT_EQ(7, n);
  EXPECT_FALSE(e.Get(kParamN, &d));
  // A Get that asks for the wrong type leaves the caller's variable as it was.
  EXPECT_EQ(1.5, d);
  EXPECT_FALSE(e.Get(host::FourCC("none"), &n));
}

TEST_F(EventsTest, AHandlerThatDisposesItsWindowEndsTheWalk) {
  host::Window* w = host::NewWindow(host::WindowClass::Document, {10, 40, 110, 140});
  int later = 0;
  Handle(nullptr, 1, [&](host::Window*, host::Event&) {
    ++later;
    return host::kEventNoErr;
  });
  Handle(w, 1, [&](host::Window*, host::Event&) {
    ++later;
    return host::kEventNotHandled;
  });
  // Installed last, so it runs first. Its kEventNotHandled would pass the event on, but with the
  // window disposed neither the older handler nor the application's may run.
  Handle(w, 1, [&](host::Window* t, host::Event&) {
    host::DisposeWindow(t);
    return host::kEventNotHandled;
  });
  host::Event e(kTest, 1);
  EXPECT_EQ(host::kEventNotHandled, host::SendEvent(w, e));
  EXPECT_EQ(0, later);
}

TEST_F(EventsTest, AnEventPostedToAWindowDisposedBeforeItRunsIsDropped) {
  host::Window* w = host::NewWindow(host::WindowClass::Document, {10, 40, 110, 140});
  int got = 0;
  Handle(w, 1, [&](host::Window*, host::Event&) {
    ++got;
    return host::kEventNoErr;
  });
  // The event waits in the queue with its target and is not delivered until the loop steps, by
  // which time the window is gone.
  host::PostEvent(w, host::Event(kTest, 1));
  host::DisposeWindow(w);
  host::StepHeadlessLoop();
  EXPECT_EQ(0, got);
}

TEST_F(EventsTest, PostsFromFourThreadsDuringTheLoopKeepEachThreadsOrder) {
  constexpr int kThreads = 4, kEach = 2500;
  std::vector<std::vector<int>> seen(kThreads);
  Handle(nullptr, 1, [&](host::Window*, host::Event& e) {
    int32_t n = 0;
    e.Get(kParamN, &n);
    // The number holds both thread and position: 5003 is thread 2, item 3, as 5003 / 2500 = 2 with
    // 3 left over.
    seen[size_t(n / kEach)].push_back(n % kEach);
    // The loop ends itself at the last of the 10000 events; a lost event would leave it running.
    if (seen[0].size() + seen[1].size() + seen[2].size() + seen[3].size() == kThreads * kEach)
      host::QuitLoop();
    return host::kEventNoErr;
  });
  host::SetClockForTesting(nullptr);  // the loop waits in real time here
  std::vector<std::thread> threads;
  // Starts the threads from inside the running loop, so that posting and handling overlap. It must
  // be installed after the change of clock, since the due time is counted from the clock at
  // installation. A period of 0 makes it fire once.
  Timer(0, 0, [&] {
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([t] {
        for (int i = 0; i < kEach; ++i) {
          host::Event e(kTest, 1);
          e.Set(kParamN, int32_t(t * kEach + i));
          host::PostEvent(nullptr, std::move(e));
        }
      });
  });
  host::RunLoop();
  for (auto& t : threads) t.join();
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(size_t(kEach), seen[size_t(t)].size());
    for (int i = 0; i < kEach; ++i) ASSERT_EQ(i, seen[size_t(t)][size_t(i)]);
  }
}

TEST_F(EventsTest, TimersFireOnTheInjectedClockAndMayRemoveThemselves) {
  std::vector<uint64_t> ticks;
  host::TimerId self = 0;
  // The callback captures self by reference, because the id is known only once Timer has returned.
  self = Timer(50000, 50000, [&] {
    ticks.push_back(g_now);
    if (ticks.size() == 3) host::RemoveLoopTimer(self);
  });
  EXPECT_EQ(50000, host::NextTimerDelay());
  EXPECT_EQ(0, host::FireDueTimers());
  // Ten steps of 25000 reach 1250000, time enough for five ticks; removal during the third leaves
  // three.
  for (int i = 0; i < 10; ++i) {
    g_now += 25000;
    host::StepHeadlessLoop();
  }
  EXPECT_EQ((std::vector<uint64_t>{1050000, 1100000, 1150000}), ticks);
  // No timer is left, which is reported as -1.
  EXPECT_EQ(-1, host::NextTimerDelay());
}

TEST_F(EventsTest, ALateLoopSkipsTicksInsteadOfFiringABurst) {
  int fired = 0;
  Timer(50000, 50000, [&] { ++fired; });
  // Ten periods pass at once. One tick fires, and the next is due a full period after the present
  // time, not at a missed one.
  g_now += 500000;
  host::StepHeadlessLoop();
  host::StepHeadlessLoop();
  EXPECT_EQ(1, fired);
  EXPECT_EQ(50000, host::NextTimerDelay());
}

TEST_F(EventsTest, InvalidatedBoxesGiveOneUpdatePerWindowWithTheirBounds) {
  host::Window* a = host::NewWindow(host::WindowClass::Document, {10, 40, 210, 240});
  host::Window* b = host::NewWindow(host::WindowClass::Document, {300, 40, 400, 140});
  std::vector<std::pair<host::Window*, host::PortRect>> updates;
  for (host::Window* w : {a, b})
    installed_.push_back({host::InstallEventHandler(
                              w, {{host::kWindowClass, host::kWindowUpdate}},
                              [&](host::Window* t, host::Event& e) {
                                host::PortRect r;
                                e.Get(host::kParamRegion, &r);
                                updates.push_back({t, r});
                                return host::kEventNoErr;
                              }),
                          0});
  a->Invalidate({5, 5, 20, 20});
  // The port is 200 by 200, so the bottom 500 becomes 200. Joined with the first box this gives 5,
  // 5, 70, 200.
  a->Invalidate({50, 60, 70, 500});  // cut to the port
  b->Invalidate({-10, -10, 0, 0});   // outside: nothing
  host::StepHeadlessLoop();
  ASSERT_EQ(1u, updates.size());
  EXPECT_EQ(a, updates[0].first);
  host::PortRect r = updates[0].second;
  EXPECT_EQ((std::vector<int>{5, 5, 70, 200}), (std::vector<int>{r.left, r.top, r.right, r.bottom}));
  EXPECT_TRUE(a->InvalidBounds().Empty());
  // Sending the update cleared the invalid area, so a second step finds nothing to do.
  EXPECT_FALSE(host::StepHeadlessLoop());
}

}  // namespace
