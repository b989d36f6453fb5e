// The main screen's size and depth.
//
// The display layer reports the real screen; headless, a fixed screen of
// 1440 x 900 pixels at 32 bits, which tests may change.
#ifndef TALLOWMERE_HOST_SCREEN_H
#define TALLOWMERE_HOST_SCREEN_H

namespace host {

struct ScreenInfo {
  int width = 1440;
  int height = 900;
  int bitsPerPixel = 32;
};

ScreenInfo MainScreen();
void SetMainScreen(const ScreenInfo& info);

}  // namespace host

#endif
