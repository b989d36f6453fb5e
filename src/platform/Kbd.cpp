/*
 * Looks keys up as single bits of the host's key map, and builds the Escape test on that lookup.
 */
#include "platform/Kbd.h"

#include "host/Keys.h"

bool Kbd_KeyDown(int code) {
  if (code < 0 || code > 127) return false;
  host::KeyMap map = host::CurrentKeyMap();
  return (map[code / 8] >> (code % 8)) & 1;
}

bool Kbd_EscapePressed() {
  if (!host::IsFrontProcess()) return false;
  return Kbd_KeyDown(KEY_ESCAPE) || (Kbd_KeyDown(KEY_COMMAND) && Kbd_KeyDown(KEY_PERIOD));
}
