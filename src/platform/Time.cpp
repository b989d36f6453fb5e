/*
 * Both readings divide one host microsecond count by 10000, rounding down.
 */
#include "platform/Time.h"

#include "host/Clock.h"

uint32_t Time_Monotonic() { return uint32_t(host::MonotonicMicroseconds() / 10000u); }
uint64_t Time_Monotonic64() { return host::MonotonicMicroseconds() / 10000u; }
