/*
 * Passes wait pointer and beep calls to the host layer and keeps two globals for other code: the
 * main screen's figures and the sprite file's bytes. Both hold their initial values until
 * Screen_CacheModeInfo and Resource_LoadSprites are called.
 */
#include "platform/Hourglass.h"

#include <fstream>
#include <iterator>

#include "host/Feedback.h"
#include "host/ResourceFolder.h"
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

std::vector<uint8_t> WimpSprites;

void Resource_LoadSprites() {
  std::string folder = host::ResourceFolder("Sprites");
  // A missing folder or file returns early and leaves WimpSprites as it was.
  if (folder.empty()) return;
  std::ifstream f(folder + "/Sprites", std::ios::binary);
  if (!f) return;
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  uint32_t n = uint32_t(bytes.size());
  // The length goes in front, lowest byte first, and does not count its own four bytes: 300 bytes
  // give 2C 01 00 00.
  std::vector<uint8_t> area = {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)};
  area.insert(area.end(), bytes.begin(), bytes.end());
  WimpSprites = std::move(area);
}
