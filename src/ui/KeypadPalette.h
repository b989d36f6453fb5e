// The keypad palette: 28 buttons of the bar paletteTB laid out like a
// numeric keypad (five page tabs, five voice buttons, 18 keys), its pages,
// what a released button does and the keyboard's keypad keys. The lit
// flags, pages and voice are rendering/KeypadState.h's; the edits are the
// editor's, reached through KeypadPaletteHooks. Main thread only.
#ifndef TALLOWMERE_UI_KEYPADPALETTE_H
#define TALLOWMERE_UI_KEYPADPALETTE_H

#include <cstdint>

#include "rendering/KeypadState.h"

// Palette button numbers.
constexpr int kCavTabs = 0, kCavVoices = 5, kCavAllVoices = 9, kCavGrid = 10, kCavClear = 10,
              kCavMinus = 17, kCavPlus = 21, kCavEnter = 25;

// What the palette asks of the editor; each may be null (then nothing
// happens and the answers are false / 0).
struct KeypadPaletteHooks {
  // Applies button n of page `page`; true when the keys are to be released.
  bool (*doCavEdit)(int page, int n) = nullptr;
  // 0 nothing selected, 1 one object, 2 several.
  int (*selection)() = nullptr;
  bool (*placing)() = nullptr;
  // Starts placing from the keypad (page as the keypad mode).
  void (*startPlacing)(int page) = nullptr;
  // Stops placing and resets the score window's pointer.
  void (*stopPlacing)() = nullptr;
  // Nothing is to be placed any more (the tool choice goes).
  void (*clearMenuIcon)() = nullptr;
  // Escape: stops placing, or drops the selection; then lights the keypad.
  void (*escape)() = nullptr;
  void (*setCavKeypad)() = nullptr;
  // An object is being dragged in the score window.
  bool (*dragging)() = nullptr;
};
KeypadPaletteHooks& KeypadPaletteHooksInUse();

// Whether any code of page `page` is lit.
bool keypadSelected(int page);
// Shows page `page` (0-4) from CavButtOn; the first showing also chooses
// voice 1.
void ShowCavPal(int page);
// Every pressed key (buttons 11-27) released and drawn again.
void ReleaseCavGrid();
// The voice buttons after CavVoice changed from `oldVoice`.
void ShowCavVoice(int oldVoice);
// Acts on released palette button n.
void CavPalClicked(int n);
// A keyboard shortcut (virtual key, host::kMod* modifiers): true when used.
bool KeyCavPal(int virtualKey, uint32_t modifiers);
// The palette button of a shortcut, -1 for none.
int CavButtonOfKey(int virtualKey, uint32_t modifiers);
// The tip of palette button `button` (at most 80 units; empty for none).
void getCavToolTipW(char16_t* text, int button);

#endif
