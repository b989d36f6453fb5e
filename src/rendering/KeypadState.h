// The keypad palette's state, which the editor's keypad edits read and the
// palette's window shows: the lit flags by button code, the five pages of
// grid codes, the page shown and the keypad voice. It lives below both the
// editor and the windows so that each reads the same flags. Main thread
// only.
#ifndef TALLOWMERE_RENDERING_KEYPADSTATE_H
#define TALLOWMERE_RENDERING_KEYPADSTATE_H

#include <cstdint>

constexpr int kCavCodes = 256;
constexpr int kCavPages = 5;
constexpr int CavGridSize = 18;

// One grid button of a keypad page: the code it shows and applies, and its
// group (0 independent, 1 value, 2 beam, 3 dots, 4 accidentals, 8 releases
// the others, 9 not available on that page).
struct CavGridEntry {
  uint8_t code;
  uint8_t group;
};
// The pages in keypad order (Clear, =, /, *, 7, 8, 9, -, 4, 5, 6, +, 1, 2,
// 3, Enter, 0, .). Grid entry k of the page shown is palette button k + 10.
extern const CavGridEntry CavGrids[kCavPages][CavGridSize];

// Lit flags, one per button code.
extern bool CavButtOn[kCavCodes];
// The page shown (0-4; -1 before the palette is first shown) and the
// keypad voice (0-3; -1 before the first showing, which counts as 0).
extern int CurrCavGrid;
extern int CavVoice;
// The page shown when the keypad's placing mode started.
extern int CavMode;

// The code of grid entry k of page `page` (entry 0 when the page is not one
// of the five); -1 for k outside 0-17.
int CavGridCode(int page, int k);

#endif
