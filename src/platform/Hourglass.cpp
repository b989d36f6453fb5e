#include "platform/Hourglass.h"

#include "host/Feedback.h"
#include "host/Screen.h"

void Hourglass_On() { host::ShowWaitPointer(true); }
void Hourglass_Off() { host::ShowWaitPointer(false); }
void Hourglass_Smash() { host::ShowWaitPointer(false); }
void Sound_SysBeep() { host::SystemBeep(); }

int screen_mode = 27;
int32_t screen_size[2] = {0, 0};
int screen_bpp = 0;
int screen_eig[2] = {1, 1};
int screen_delta[2] = {1, 1};

int Screen_CacheModeInfo() {
  host::ScreenInfo s = host::MainScreen();
  screen_mode = 27;
  screen_size[0] = s.width;
  screen_size[1] = s.height;
  screen_bpp = s.bitsPerPixel;
  screen_eig[0] = screen_eig[1] = 1;
  screen_delta[0] = screen_delta[1] = 1;
  return 0;
}
