// The centisecond clock.
//
// Time_Monotonic is the host's 64-bit microsecond clock in centiseconds,
// kept to 32 bits: it wraps only after 2^32 centiseconds (about 497 days),
// and then cleanly, so two readings compared by difference
// (int32_t(later - earlier)) stay right across the wrap. Use
// Time_Elapsed / Time_Reached rather than comparing readings with '<'.
#ifndef TALLOWMERE_PLATFORM_TIME_H
#define TALLOWMERE_PLATFORM_TIME_H

#include <cstdint>

uint32_t Time_Monotonic();
// The same clock in centiseconds at its full 64 bits: it never wraps, so
// readings may be subtracted as they are.
uint64_t Time_Monotonic64();
// Centiseconds from `earlier` to `later` (negative when later comes first).
inline int32_t Time_Elapsed(uint32_t earlier, uint32_t later) {
  return int32_t(later - earlier);
}
// True once `now` has reached `deadline`.
inline bool Time_Reached(uint32_t now, uint32_t deadline) { return Time_Elapsed(deadline, now) >= 0; }

#endif
