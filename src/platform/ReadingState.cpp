#include "platform/ReadingState.h"

#include "host/Thread.h"
#include "platform/Kbd.h"
#include "platform/Time.h"

std::atomic<bool> StopReading{false};
std::atomic<uintptr_t> ReadingThread{0};
std::atomic<uint32_t> NextTime{0};
int ReadingPage = -1;
int readPage = 0;
bool inoutput = false;

int MTcheck(unsigned flag) {
  if (StopReading.load()) return 0;
  // The reading task never polls, and it asks often: no clock for it.
  if (flag && ReadingThread.load() == 0) {
    uint32_t now = Time_Monotonic();
    // NextTime is at most one centisecond ahead when set by the last poll;
    // any other gap (the first call, a clock that jumped) lets us poll.
    int32_t ahead = int32_t(NextTime.load() - now);
    if (ahead <= 0 || ahead > 1) {
      NextTime.store(now + 1);
      if (host::IsMainThread() && Kbd_EscapePressed()) {
        StopReading.store(true);
        return 0;
      }
    }
  }
  return 1;
}
