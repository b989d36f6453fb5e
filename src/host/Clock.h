// The monotonic clock under every time reading of the program.
//
// Readings are 64-bit microseconds since an arbitrary start and never go
// backwards. Callers that keep the older 32-bit centisecond readings compare
// them by difference, so a wrap does no harm.
//
// Tests may replace the clock with their own source, to run a wrap or a
// slow machine in no time.
#ifndef TALLOWMERE_HOST_CLOCK_H
#define TALLOWMERE_HOST_CLOCK_H

#include <cstdint>
#include <functional>

namespace host {

uint64_t MonotonicMicroseconds();

// Replace the clock (null restores the real one). Not for use while other
// threads read the clock.
void SetClockForTesting(std::function<uint64_t()> source);

}  // namespace host

#endif
