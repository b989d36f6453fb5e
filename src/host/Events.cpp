/*
 * Routes events to installed handlers and runs the loop that feeds them. Sending walks copies of
 * the matching handlers, the window's first and then the application's, and rechecks handler and
 * window before a call because an earlier handler may have removed either. Posted events travel
 * through the main queue and are sent from there. Timers sit in their own list. A headless round
 * drains the queue, fires due timers and sends window updates, and the loop waits only when all
 * three had nothing to do. The handler and timer lists have no lock, so they belong to the main
 * thread.
 */
#include "host/Events.h"

#include <algorithm>
#include <atomic>
#include <chrono>

#include "host/Clock.h"
#include "host/EventQueue.h"
#include "host/Window.h"

namespace host {
namespace {

// Copies share one handler object, so state it keeps survives between events and it stays alive if
// removed while running.
struct Installed {
  HandlerId id;
  Window* target;
  std::vector<EventSpec> kinds;
  std::shared_ptr<EventHandler> handler;
};

// Times are microseconds on the MonotonicMicroseconds clock; a period of 0 marks a timer that
// fires once.
struct Timer {
  TimerId id;
  uint64_t due;
  uint64_t period;
  std::shared_ptr<std::function<void()>> fire;
};

std::vector<Installed>& Handlers() {
  static std::vector<Installed> h;
  return h;
}
std::vector<Timer>& Timers() {
  static std::vector<Timer> t;
  return t;
}
HandlerId g_nextHandler = 1;
TimerId g_nextTimer = 1;
LoopDriver* g_driver = nullptr;
bool g_quit = false;
bool g_running = false;

bool Takes(const Installed& h, const Event& e) {
  for (const EventSpec& k : h.kinds)
    if (k.eventClass == e.Class() && k.kind == e.Kind()) return true;
  return false;
}

// Handlers of one target, newest first; copies, so a handler may remove
// itself or others while it runs.
std::vector<Installed> HandlersOf(Window* target, const Event& e) {
  std::vector<Installed> out;
  const auto& all = Handlers();
  for (auto it = all.rbegin(); it != all.rend(); ++it)
    if (it->target == target && Takes(*it, e)) out.push_back(*it);
  return out;
}

bool StillInstalled(HandlerId id) {
  for (const Installed& h : Handlers())
    if (h.id == id) return true;
  return false;
}

int SendTo(Window* target, Window* as, Event& e) {
  for (const Installed& h : HandlersOf(target, e)) {
    if (!StillInstalled(h.id)) continue;
    if (as && !WindowExists(as)) return kEventNotHandled;  // disposed by a handler
    int r = (*h.handler)(as, e);
    if (r != kEventNotHandled) return r;
  }
  return kEventNotHandled;
}

}  // namespace

HandlerId InstallEventHandler(Window* target, std::vector<EventSpec> kinds, EventHandler handler) {
  HandlerId id = g_nextHandler++;
  Handlers().push_back(
      Installed{id, target, std::move(kinds), std::make_shared<EventHandler>(std::move(handler))});
  return id;
}

void RemoveEventHandler(HandlerId id) {
  auto& all = Handlers();
  all.erase(std::remove_if(all.begin(), all.end(), [&](const Installed& h) { return h.id == id; }),
            all.end());
}

// A null window removes nothing, so the application's handlers, stored with a null target,
// survive.
void RemoveWindowHandlers(Window* window) {
  auto& all = Handlers();
  all.erase(std::remove_if(all.begin(), all.end(),
                           [&](const Installed& h) { return window && h.target == window; }),
            all.end());
}

int SendEvent(Window* target, Event& event) {
  if (target) {
    if (!WindowExists(target)) return kEventNotHandled;
    int r = SendTo(target, target, event);
    if (r != kEventNotHandled) return r;
    if (!WindowExists(target)) return kEventNotHandled;
  }
  // Application handlers still receive the window as their target argument.
  return SendTo(nullptr, target, event);
}

void PostEvent(Window* target, Event event) {
  // The shared pointer keeps the posted event copyable for std::function.
  auto e = std::make_shared<Event>(std::move(event));
  PostToMain([target, e] {
    if (target && !WindowExists(target)) return;  // disposed meanwhile: dropped
    SendEvent(target, *e);
  });
}

TimerId InstallLoopTimer(uint64_t firstDelayUs, uint64_t periodUs, std::function<void()> fire) {
  TimerId id = g_nextTimer++;
  Timers().push_back(Timer{id, MonotonicMicroseconds() + firstDelayUs, periodUs,
                           std::make_shared<std::function<void()>>(std::move(fire))});
  return id;
}

void RemoveLoopTimer(TimerId id) {
  auto& all = Timers();
  all.erase(std::remove_if(all.begin(), all.end(), [&](const Timer& t) { return t.id == id; }),
            all.end());
}

int64_t NextTimerDelay() {
  if (Timers().empty()) return -1;
  uint64_t now = MonotonicMicroseconds();
  int64_t best = INT64_MAX;
  for (const Timer& t : Timers()) {
    // By difference, so a clock that starts anywhere compares right.
    int64_t d = int64_t(t.due - now);
    best = std::min(best, d < 0 ? 0 : d);
  }
  return best;
}

int FireDueTimers() {
  int fired = 0;
  uint64_t now = MonotonicMicroseconds();
  // Ids are gathered first, since a callback may add or remove timers and invalidate iterators.
  std::vector<TimerId> due;
  for (const Timer& t : Timers())
    if (int64_t(now - t.due) >= 0) due.push_back(t.id);
  for (TimerId id : due) {
    auto& all = Timers();
    auto it = std::find_if(all.begin(), all.end(), [&](const Timer& t) { return t.id == id; });
    if (it == all.end()) continue;  // removed by an earlier timer
    // Holds the function alive when the timer is erased, here or by its own callback.
    auto fire = it->fire;
    if (it->period == 0) {
      all.erase(it);
    } else {
      // The next tick keeps the period's phase; a late loop skips ticks
      // instead of firing a burst.
      uint64_t late = now - it->due;
      // With due 1000, period 100 and now 1250, late is 250 and due moves 3 periods to 1300, past
      // now.
      it->due += (late / it->period + 1) * it->period;
    }
    (*fire)();
    ++fired;
  }
  return fired;
}

void SetLoopDriver(LoopDriver* driver) { g_driver = driver; }

bool StepHeadlessLoop() {
  bool any = DrainMainQueue() > 0;
  // The call stands left of || so that it runs even when an earlier step did something.
  any = FireDueTimers() > 0 || any;
  any = SendPendingUpdates() > 0 || any;
  return any;
}

void RunLoop() {
  g_quit = false;
  g_running = true;
  if (g_driver) {
    g_driver->Run();
  } else {
    while (!g_quit) {
      if (StepHeadlessLoop()) continue;
      int64_t wait = NextTimerDelay();
      // At most 50 ms, also when no timer exists; 900 microseconds round down to 0, so the loop
      // polls until the timer is due.
      auto ms = std::chrono::milliseconds(wait < 0 ? 50 : std::min<int64_t>(50, wait / 1000));
      WaitForMainTask(ms);
    }
  }
  g_running = false;
}

void QuitLoop() {
  g_quit = true;
  if (g_driver) g_driver->Quit();
}

bool LoopRunning() { return g_running; }

}  // namespace host
