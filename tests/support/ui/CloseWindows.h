// Closes every window a test left open, the window layer's record of each
// and the host's window, so the next test starts with none.
#ifndef TALLOWMERE_TESTS_SUPPORT_UI_CLOSEWINDOWS_H
#define TALLOWMERE_TESTS_SUPPORT_UI_CLOSEWINDOWS_H

#include "host/Window.h"
#include "platform/CarbonWindow.h"

namespace testsupport {

inline void CloseEveryWindow() {
  while (!host::WindowOrder().empty()) {
    WindowRef w = host::WindowOrder().front()->Id();
    FW_DisposeWindow(w);
    if (host::WindowById(w)) host::DisposeWindow(host::WindowById(w));
  }
  CarbonWindow::s_ToolBar = nullptr;
}

}  // namespace testsupport

#endif
