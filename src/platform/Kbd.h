// Keys held down, from the host's key state (Mac virtual key numbers).
#ifndef TALLOWMERE_PLATFORM_KBD_H
#define TALLOWMERE_PLATFORM_KBD_H

enum {
  KEY_PERIOD = 47,
  KEY_ESCAPE = 53,
  KEY_COMMAND = 55,
  KEY_SHIFT = 56,
  KEY_OPTION = 58,
  KEY_CONTROL = 59,
};

// True when key `code` (0-127) is down now; false for any other code.
bool Kbd_KeyDown(int code);
// True when the program is in front and Escape, or Command and '.', are down.
bool Kbd_EscapePressed();

#endif
