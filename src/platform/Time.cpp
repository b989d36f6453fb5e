#include "platform/Time.h"

#include "host/Clock.h"

uint32_t Time_Monotonic() { return uint32_t(host::MonotonicMicroseconds() / 10000u); }
