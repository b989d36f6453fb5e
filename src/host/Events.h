// Events, their handlers, loop timers and the main loop.
//
// An event has a class and a kind (four-character codes such as 'wind' 1)
// and typed parameters named by four-character codes. Handlers are installed
// on the application or on a window with the list of (class, kind) pairs they
// take; an event sent to a window goes to that window's handlers, newest
// first, then to the application's, until one answers anything but
// kEventNotHandled. Events may be sent straight to a target (main thread) or
// posted from any thread: posts run on the main thread in the order posted,
// over PostToMain. An event posted to a window that is disposed before it
// runs is dropped.
//
// The loop: a display layer may install its own (GLib); headless, a plain
// loop drains the queue, fires due timers on the injectable clock and sends
// the windows' pending updates. Tests step it one round at a time.
#ifndef TALLOWMERE_HOST_EVENTS_H
#define TALLOWMERE_HOST_EVENTS_H

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace host {

class Window;

constexpr uint32_t FourCC(const char (&s)[5]) {
  return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) |
         (uint32_t(uint8_t(s[2])) << 8) | uint32_t(uint8_t(s[3]));
}

constexpr int kEventNoErr = 0;
constexpr int kEventNotHandled = -9874;
constexpr int kEventParamMissing = -9870;

class Event {
 public:
  Event(uint32_t eventClass, uint32_t kind) : class_(eventClass), kind_(kind) {}
  uint32_t Class() const { return class_; }
  uint32_t Kind() const { return kind_; }

  template <typename T>
  void Set(uint32_t name, T value) {
    params_[name] = std::move(value);
  }
  // False (the output untouched) when the parameter is missing or of another type.
  template <typename T>
  bool Get(uint32_t name, T* out) const {
    auto it = params_.find(name);
    if (it == params_.end()) return false;
    const T* v = std::any_cast<T>(&it->second);
    if (!v) return false;
    *out = *v;
    return true;
  }
  bool Has(uint32_t name) const { return params_.count(name) != 0; }

 private:
  uint32_t class_;
  uint32_t kind_;
  std::map<uint32_t, std::any> params_;
};

struct EventSpec {
  uint32_t eventClass;
  uint32_t kind;
};

// A handler answers kEventNoErr when it handled the event. `target` is the
// window the event was sent to (null for the application).
using EventHandler = std::function<int(Window* target, Event& event)>;
using HandlerId = uint64_t;

// Null window: the application.
HandlerId InstallEventHandler(Window* target, std::vector<EventSpec> kinds, EventHandler handler);
void RemoveEventHandler(HandlerId id);
// Removes every handler of a window (its disposal does this).
void RemoveWindowHandlers(Window* window);

// Main thread. Sends the event to a window's handlers and then the
// application's (null window: the application's only).
int SendEvent(Window* target, Event& event);
// Any thread. The event is sent on the main thread, in the order posted.
void PostEvent(Window* target, Event event);

// Loop timers (main thread): `fire` runs on the main thread first after
// `firstDelayUs`, then every `periodUs` (0: once).
using TimerId = uint64_t;
TimerId InstallLoopTimer(uint64_t firstDelayUs, uint64_t periodUs, std::function<void()> fire);
void RemoveLoopTimer(TimerId id);
// Microseconds until the next timer is due (0: due now); -1 when none.
int64_t NextTimerDelay();
// Fires every timer due at the present clock. Answers how many fired.
int FireDueTimers();

// A display layer's loop: Run returns once Quit was called.
class LoopDriver {
 public:
  virtual ~LoopDriver() = default;
  virtual void Run() = 0;
  virtual void Quit() = 0;
};
// Null restores the headless loop.
void SetLoopDriver(LoopDriver* driver);

// Runs the loop until QuitLoop.
void RunLoop();
void QuitLoop();
bool LoopRunning();

// One round of the headless loop: drain the queue, fire due timers, send the
// pending window updates. Answers whether anything happened.
bool StepHeadlessLoop();

}  // namespace host

#endif
