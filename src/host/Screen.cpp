/*
 * Keeps one screen record under a mutex, copied whole so no reader sees a half-updated one.
 */
#include "host/Screen.h"

#include <mutex>

namespace host {
namespace {
std::mutex g_lock;
ScreenInfo g_screen;
}  // namespace

ScreenInfo MainScreen() {
  std::lock_guard<std::mutex> guard(g_lock);
  return g_screen;
}

void SetMainScreen(const ScreenInfo& info) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_screen = info;
}

}  // namespace host
