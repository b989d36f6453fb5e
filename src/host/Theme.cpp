/*
 * Forwards drawing requests to one replaceable callback.
 */
#include "host/Theme.h"

#include <mutex>
#include <utility>

namespace host {
namespace {

std::mutex g_lock;
ThemeDrawer g_drawer;

}  // namespace

void SetThemeDrawer(ThemeDrawer drawer) {
  std::lock_guard<std::mutex> hold(g_lock);
  g_drawer = std::move(drawer);
}

bool DrawThemePart(Port& port, ThemePart part, const PortRect& r, bool active) {
  ThemeDrawer drawer;
  {
    // The drawer is copied under the lock but called outside it, so a drawer may itself call
    // SetThemeDrawer without deadlock.
    std::lock_guard<std::mutex> hold(g_lock);
    drawer = g_drawer;
  }
  if (!drawer || r.Empty()) return false;
  return drawer(port, part, r, active);
}

}  // namespace host
