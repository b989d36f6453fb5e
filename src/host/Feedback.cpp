/*
 * Records the wait pointer, beep count and pointer shape in atomics, then passes each change to
 * the installed backend function, if there is one. The record is made first, so it holds with or
 * without a backend.
 */
#include "host/Feedback.h"

#include <atomic>
#include <mutex>

namespace host {
namespace {
std::atomic<bool> g_wait{false};
std::atomic<unsigned> g_beeps{0};
std::atomic<int> g_shape{0};
std::mutex g_lock;
FeedbackBackend& Backend() {
  static FeedbackBackend* b = new FeedbackBackend;
  return *b;
}
}  // namespace

void ShowWaitPointer(bool on) {
  g_wait = on;
  std::function<void(bool)> fn;
  {
    std::lock_guard<std::mutex> guard(g_lock);
    // Copied under the lock and called after it, so the callback may replace the backend without
    // deadlocking.
    fn = Backend().waitPointer;
  }
  if (fn) fn(on);
}

bool WaitPointerShown() { return g_wait; }

void SystemBeep() {
  ++g_beeps;
  std::function<void()> fn;
  {
    std::lock_guard<std::mutex> guard(g_lock);
    fn = Backend().beep;
  }
  if (fn) fn();
}

unsigned BeepsSoFar() { return g_beeps; }

void SetPointerShape(int shape) {
  g_shape = shape;
  std::function<void(int)> fn;
  {
    std::lock_guard<std::mutex> guard(g_lock);
    fn = Backend().pointerShape;
  }
  if (fn) fn(shape);
}

int PointerShape() { return g_shape; }

void SetFeedbackBackend(FeedbackBackend backend) {
  std::lock_guard<std::mutex> guard(g_lock);
  Backend() = std::move(backend);
}

}  // namespace host
