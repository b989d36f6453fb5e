// Reading back what was drawn into an off-screen port.
#ifndef TALLOWMERE_TESTS_PLATFORM_PORTTESTSUPPORT_H
#define TALLOWMERE_TESTS_PLATFORM_PORTTESTSUPPORT_H

#include <algorithm>

#include "host/Port.h"

namespace porttest {

// The smallest box holding every pixel that is not white; {1000, 1000, -1, -1}
// when nothing was drawn.
inline host::PortRect InkBox(const host::Port& port) {
  constexpr host::Rgb kPaper = 0xFFFFFF;
  host::PortRect box{1000, 1000, -1, -1};
  for (int y = 0; y < port.Height(); ++y) {
    for (int x = 0; x < port.Width(); ++x) {
      if (port.Pixel(x, y) != kPaper) {
        box.left = std::min(box.left, x);
        box.top = std::min(box.top, y);
        box.right = std::max(box.right, x + 1);
        box.bottom = std::max(box.bottom, y + 1);
      }
    }
  }
  return box;
}

}  // namespace porttest

#endif
