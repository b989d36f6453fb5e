/*
 * Mouse presses and keys are turned into numeric codes and packed into poll blocks for the
 * document windows. For a click, the answer of DoubleClickState::Press goes into ClickCodeFor,
 * whose code becomes the buttons word of MakeClickBlock. For a key, TranslateKeycode adds the
 * modifiers held now to a table lookup, and MakeKeyBlock carries the result. The text and zoom
 * helpers at the end stand apart from both paths and keep no state.
 */
#include "ui/ClickKeys.h"

#include <algorithm>

#include "platform/Kbd.h"
#include "platform/Time.h"

event_pollblock MakeClickBlock(WindowRef window, int x, int y, int32_t buttons, int32_t icon) {
  event_pollblock b;
  b.data[kClickX] = x;
  b.data[kClickY] = -y;
  b.data[kClickButtons] = buttons;
  b.data[kClickWindow] = window;
  b.data[kClickIcon] = icon;
  return b;
}

event_pollblock MakeKeyBlock(WindowRef window, int32_t keyCode) {
  event_pollblock b;
  b.data[kKeyWindow] = window;
  b.data[kKeyCode] = keyCode;
  return b;
}

bool DoubleClickState::Press(uint32_t now, int px, int py) {
  int32_t gap = Time_Elapsed(time, now);
  // `any` keeps a first press from pairing with the zeroed time and position, and a negative gap
  // counts as no double click.
  bool isDouble = any && gap >= 0 && gap <= kDoubleClickCs && px - x >= -kDoubleClickPixels &&
                  px - x <= kDoubleClickPixels && py - y >= -kDoubleClickPixels &&
                  py - y <= kDoubleClickPixels;
  time = now;
  x = px;
  y = py;
  any = true;
  return isDouble;
}

int32_t ClickCodeFor(int button, bool isDouble, const ClickModifiers& mods, bool controlIsMenu) {
  if (button == 2) return kClickMenu;
  if (button != 1) return kClickOption;
  // The double test comes before the Control test, so a quick second press with Control held is
  // still a double click.
  if (isDouble) return mods.option ? kClickDoubleOption : kClickDouble;
  if (controlIsMenu && mods.control) return kClickMenu;
  return mods.option ? kClickOption : kClickSingle;
}

KeyModifiers CurrentKeyModifiers() {
  KeyModifiers m;
  m.command = Kbd_KeyDown(KEY_COMMAND);
  m.shift = Kbd_KeyDown(KEY_SHIFT);
  m.control = Kbd_KeyDown(KEY_CONTROL);
  m.option = Kbd_KeyDown(KEY_OPTION);
  return m;
}

namespace {

struct KeyEntry {
  int virtualKey;
  int32_t code;
};
// The virtual keys 18-126 that have their own code.
constexpr KeyEntry kKeyTable[] = {
    {18, '1'}, {19, '2'}, {20, '3'}, {21, '4'}, {22, '6'}, {23, '5'}, {25, '9'},
    {26, '7'}, {28, '8'}, {29, '0'}, {36, 13},  {48, 394}, {49, 32},  {51, 8},
    {53, 27},  {76, 13},  {96, 389}, {97, 390}, {98, 391}, {99, 387}, {100, 392},
    {101, 393}, {103, 459}, {109, 458}, {111, 460}, {114, 461}, {115, 30}, {116, 415},
    {117, 127}, {118, 388}, {119, 395}, {120, 386}, {121, 414}, {122, 385}, {123, 396},
    {124, 397}, {125, 398}, {126, 399},
};

}  // namespace

int32_t TranslateKeycodeWith(int32_t code, const KeyModifiers& mods) {
  uint16_t value = uint16_t(code);
  int virtualKey = value >> 8;
  int32_t result = value & 0xFF;
  // A listed virtual key replaces the character: 49 * 256 + 0 has no character but gives 32.
  // Unlisted keys keep their low byte.
  if (virtualKey >= 18 && virtualKey <= 126) {
    for (const KeyEntry& e : kKeyTable)
      if (e.virtualKey == virtualKey) {
        result = e.code;
        break;
      }
  }
  if (result >= '0' && result <= '9') {
    // Both offsets can add up: '1' is 49, 129 with Command, 181 with Shift and 261 with both.
    if (mods.command) result += 80;
    if (mods.shift) result += 132;
  }
  // Folding to capitals must come first, so that Control turns 'a' (97, then 65) into 1.
  if (result >= 97 && result <= 122) result -= 32;
  if (result >= 65 && result <= 90 && mods.control) result -= 64;
  // The range is tested once, before either addition: 385 gives 401 with Shift, 417 with Control
  // and 433 with both.
  if (result >= 385 && result <= 461) {
    if (mods.shift) result += 16;
    if (mods.control) result += 32;
  }
  if (result == 30 && mods.control) result = 62;
  return result;
}

int32_t TranslateKeycode(int32_t code) { return TranslateKeycodeWith(code, CurrentKeyModifiers()); }

int KeyCharacterByte(uint32_t character) { return character <= 255 ? int(character) : 0; }

void RemoveAmpersands(char16_t* text) {
  if (!text) return;
  char16_t* out = text;
  for (const char16_t* in = text; *in; ++in)
    if (*in != u'&') *out++ = *in;
  *out = 0;
}

int FittingZoom(int W, int H, int w, int h, int dx, int dy, int keep) {
  if (W <= 0 || H <= 0 || w <= 0 || h <= 0 || dx <= 0 || dy <= 0) return keep;
  // Both ratios are scaled by 1024 to compare shapes in whole numbers. An area of 1000 x 800 and
  // an image of 2000 x 1000 at one unit per pixel give 512 against 792, so the width decides:
  // (100000 - 2600) / 2000 = 48 per cent.
  int64_t wide = int64_t(h) * dy * 1024 / (int64_t(w) * dx);
  int64_t room = (int64_t(H) * 1024 - 26 * 1024) / W;
  int64_t zoom = wide < room ? (int64_t(W) * 100 - 2600) / (int64_t(w) * dx)
                             : (int64_t(H) * 100 - 4800) / (int64_t(h) * dy);
  return int(std::clamp<int64_t>(zoom, 1, 999));
}
