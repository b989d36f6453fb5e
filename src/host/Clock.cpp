/*
 * Answers the time in microseconds from the steady clock, or from a replacement source while one
 * is set; the source is looked up without a lock.
 */
#include "host/Clock.h"

#include <chrono>

namespace host {
namespace {
std::function<uint64_t()>& TestSource() {
  static std::function<uint64_t()> source;
  return source;
}
}  // namespace

uint64_t MonotonicMicroseconds() {
  if (TestSource()) return TestSource()();
  using namespace std::chrono;
  return static_cast<uint64_t>(
      duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

void SetClockForTesting(std::function<uint64_t()> source) { TestSource() = std::move(source); }

}  // namespace host
