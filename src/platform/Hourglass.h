// The wait pointer, the system beep and the screen's mode figures.
#ifndef TALLOWMERE_PLATFORM_HOURGLASS_H
#define TALLOWMERE_PLATFORM_HOURGLASS_H

#include <cstdint>
#include <vector>

void Hourglass_On();
void Hourglass_Off();
void Hourglass_Smash();
void Sound_SysBeep();

// Filled by Screen_CacheModeInfo from the main screen.
extern int screen_mode;       // 27
extern int32_t screen_size[2];  // width, height in pixels
extern int screen_bpp;
extern int screen_eig[2];     // 1, 1
extern int screen_delta[2];   // 1, 1
int Screen_CacheModeInfo();   // answers 0

// The file "Sprites" of the resource folder, after a 32-bit little-endian
// word holding its length; empty while not loaded or when there is no file.
extern std::vector<uint8_t> WimpSprites;
void Resource_LoadSprites();

#endif
