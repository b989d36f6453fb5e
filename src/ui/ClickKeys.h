// How the document windows' code hears of clicks and keys: as poll blocks
// with a window, a position and a button code, or with a key code in the
// style of an older windowing system (characters as themselves, function
// and cursor keys from 385 up). The window handlers build the blocks; this
// file fixes their form and codes. Main thread only.
#ifndef TALLOWMERE_UI_CLICKKEYS_H
#define TALLOWMERE_UI_CLICKKEYS_H

#include <cstdint>

#include "platform/NullEvents.h"

// Click codes (the buttons word of a click block).
enum ClickCode : int32_t {
  kClickSingle = 1024,
  kClickOption = 256,        // single with Option, the third button, Command in the detail window
  kClickDouble = 4,
  kClickDoubleOption = 1,
  kClickMenu = 2,            // the secondary button, Control-click in the score window
  kClickDrag = 64,
  kClickDragOption = 16,
};

// A click block's words (x, y, buttons, window, icon) and a key block's
// (window, five caret words nobody fills, key code).
enum {
  kClickX = 0,
  kClickY = 1,
  kClickButtons = 2,
  kClickWindow = 3,
  kClickIcon = 4,
  kKeyWindow = 0,
  kKeyCode = 6,
};

// A click block: `x` and `y` in pixels from the content's top-left corner
// (y is stored negated: 0 at the top, negative below).
event_pollblock MakeClickBlock(WindowRef window, int x, int y, int32_t buttons, int32_t icon);
event_pollblock MakeKeyBlock(WindowRef window, int32_t keyCode);

// The previous first-button press of one window handler. A press is a
// double click when it comes at most 49 cs after the previous one and
// within 7 pixels of it in x and y; every press replaces the previous one,
// so a third quick press is a double click again. Times are compared by
// difference, so the 32-bit clock's wrap does not matter.
struct DoubleClickState {
  uint32_t time = 0;
  int x = 0, y = 0;
  bool any = false;
  bool Press(uint32_t now, int px, int py);
  void Forget() { any = false; time = 0; }
};
constexpr int32_t kDoubleClickCs = 49;
constexpr int kDoubleClickPixels = 7;

// Which mouse button was pressed: 1 primary, 2 secondary, 3 third; any
// other button is taken as the third.
struct ClickModifiers {
  bool option = false, control = false, command = false;
};
// The click code of a press. `controlIsMenu`: the score window's Control
// case (Control with the first button is a menu click). `isDouble` is
// what DoubleClickState answered for a first-button press.
int32_t ClickCodeFor(int button, bool isDouble, const ClickModifiers& mods, bool controlIsMenu);

// The modifier keys as TranslateKeycode reads them.
struct KeyModifiers {
  bool command = false, shift = false, control = false, option = false;
};
// The modifiers held now (Command 55, Shift 56, Control 59, Option 58).
KeyModifiers CurrentKeyModifiers();

// The program's key code of (virtual key code x 256 + character code),
// taken as a 16-bit value, with the modifiers held now.
int32_t TranslateKeycode(int32_t code);
int32_t TranslateKeycodeWith(int32_t code, const KeyModifiers& mods);
// The character code a key block is built from: the platform's character
// when it fits a byte, else 0 (no character: the virtual key alone is
// translated), so a character such as U+0142 never arrives as its low
// byte.
int KeyCharacterByte(uint32_t character);

// Removes every '&' of a zero-terminated UTF-16 text in place.
void RemoveAmpersands(char16_t* text);

// The zoom (per cent) at which a page image of w x h pixels, at dx, dy
// screen units per pixel, fits an area of W x H pixels; held within 1 and
// 999. Any of the sizes or units 0 or negative: `keep` is answered, so a
// missing image or area never divides by zero.
int FittingZoom(int W, int H, int w, int h, int dx, int dy, int keep);

#endif
