// The state of the keyboard, in the Mac virtual key numbering (0-127) that
// the program's key tests use: Escape 53, Command 55, Shift 56, Option 58,
// Control 59, '.' 47.
//
// The display layer keeps it up to date from the keyboard events it sees
// (and whether the program is in front); headless, tests and scripts set it.
// Any thread may read it while the main thread sets it.
#ifndef TALLOWMERE_HOST_KEYS_H
#define TALLOWMERE_HOST_KEYS_H

#include <array>
#include <cstdint>

namespace host {

// 128 bits: key k is bit (k mod 8) of byte k / 8.
using KeyMap = std::array<uint8_t, 16>;

KeyMap CurrentKeyMap();
// A source that reads the keyboard itself (the display layer's, so that
// keys are seen during long main-thread work when no events are handled);
// its map is combined with the keys set here. Null removes it.
void SetKeyMapSource(KeyMap (*source)());
// Codes outside 0-127 are ignored.
void SetKeyDown(int code, bool down);
void ReleaseAllKeys();

// Whether this program is the front application (true at start).
bool IsFrontProcess();
void SetFrontProcess(bool front);

}  // namespace host

#endif
