// The null-event timer runs 20 times a second whatever the program does:
// one tick with 128 claims for other windows (none matching) and the
// pointer over the score window.
#include <chrono>
#include <cstdio>
#include <vector>
#include <algorithm>

#include "host/Thread.h"
#include "platform/Gfx.h"
#include "platform/NullEvents.h"

namespace {
bool Never(event_pollblock*, void*) { return true; }
}  // namespace

int main() {
  host::MarkMainThread();
  GFX_Setup();
  Event_Initialise();
  Rect r;
  r.top = 100;
  r.left = 100;
  r.bottom = 700;
  r.right = 900;
  FW_NewCWindow(&outputWin, &r, "Score", true, 0, 0, true, 0, 0, false, 0);
  // A few more windows to walk past when finding the one under the pointer.
  for (int i = 0; i < 8; ++i) {
    Rect o;
    o.top = int16_t(60 + 10 * i);
    o.left = int16_t(1000 + 20 * i);
    o.bottom = int16_t(o.top + 200);
    o.right = int16_t(o.left + 200);
    WindowRef w = 0;
    FW_NewCWindow(&w, &o, "other", true, 0, 0, true, 0, 0, false, 0);
  }
  for (int i = 0; i < kMaxClaims; ++i) Event_Claim(0, 1000 + i, event_ANYI, Never);
  host::SetPointerPosition(400, 300);
  const int kTicks = 200000;
  std::vector<double> runs;
  for (int run = 0; run < 5; ++run) {
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kTicks; ++i) EventLoopTimer(nullptr, nullptr);
    auto end = std::chrono::steady_clock::now();
    runs.push_back(std::chrono::duration<double, std::micro>(end - start).count() / kTicks);
  }
  std::sort(runs.begin(), runs.end());
  std::printf("{\"bench\":\"events\",\"claims\":%d,\"tick_us_median\":%.3f,\"tick_us_best\":%.3f,\"goal_us\":20}\n",
              int(nEvents), runs[2], runs[0]);
  return 0;
}
