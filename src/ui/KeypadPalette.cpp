// The keypad palette.
//
// Edge cases, handled where they arise:
//   1. A key of group 9 is greyed and so never hit, by the pointer or by a
//      shortcut.
//   2. Key + after the last page shows the first; key - always the first.
//   3. A value key releases the other value keys and the multi-bar rest
//      code 134; the rest code 128 goes only with the multi-bar rest key.
//   4. A voice outside 0-3 shows voice 1's pressed look.
#include "ui/KeypadPalette.h"

#include <chrono>
#include <string>
#include <thread>

#include "host/Window.h"
#include "platform/DialogKit.h"
#include "platform/Gfx.h"
#include "platform/Msgs.h"
#include "platform/WindowLayer.h"
#include "ui/DocumentWindows.h"
#include "ui/Toolbars.h"

namespace {

// Tip strings: the tabs and voices from 141, the keys of page p from
// 1400 + 20 p.
constexpr int kTabTips = 141, kKeyTips = 1400;

// Each hook is optional and is tested before it is called; a missing selection hook counts as no
// selection.
KeypadPaletteHooks g_hooks;

bool Exists(WindowRef w) { return w > 9 && HostWindow(w) != nullptr; }

// Falls back to page 0, so the result can index CavGrids without another check.
int Page() { return CurrCavGrid >= 0 && CurrCavGrid < kCavPages ? CurrCavGrid : 0; }

void Draw(int index) {
  if (index >= 0 && index < paletteTBn && Exists(paletteWin)) DrawButton(paletteWin, paletteTB, index);
}

// The state is stored even when there is no palette window to draw in, and shows at the next full
// draw.
void SetState(int index, int state) {
  if (index < 0 || index >= paletteTBn) return;
  paletteTB[index].state = state;
  Draw(index);
}

void DrawAll() {
  for (int i = 0; i < paletteTBn; ++i) Draw(i);
}

// Codes outside the flag array are ignored.
void ClearCode(int code) {
  if (code >= 0 && code < kCavCodes) CavButtOn[code] = false;
}

// The codes a key of group `group` and code `code` excludes.
void ClearExcluded(int group, int code) {
  switch (group) {
    case 0:
      // The mirror of case 8: these ten codes and 131 exclude each other, so the two lists have to
      // change together.
      if ((code >= 6 && code <= 9) || (code >= 32 && code <= 36) || code == 39) ClearCode(131);
      break;
    case 1:
      for (int c : {54, 4, 3, 0, 1, 2, 74, 57, 56, 134}) ClearCode(c);
      if (code == 134) ClearCode(128);
      break;
    case 2:
      for (int c : {61, 62, 63, 129}) ClearCode(c);
      break;
    case 3:
      for (int c : {5, 59, 58}) ClearCode(c);
      break;
    case 4:
      for (int c : {40, 41, 14, 13, 12, 42, 45, 132}) ClearCode(c);
      break;
    case 8:
      if (code == 131)
        for (int c : {6, 8, 7, 32, 33, 34, 35, 36, 9, 39}) ClearCode(c);
      break;
    default: break;
  }
}

int Selection() { return g_hooks.selection ? g_hooks.selection() : 0; }

void Relight() {
  if (Selection() != 0 && g_hooks.setCavKeypad) g_hooks.setCavKeypad();
  for (int t = 0; t < 5; ++t) Draw(kCavTabs + t);
}

void Edit(int page, int n) {
  // The lit keys are released only when the hook reports true.
  if (g_hooks.doCavEdit && g_hooks.doCavEdit(page, n)) ReleaseCavGrid();
}

}  // namespace

KeypadPaletteHooks& KeypadPaletteHooksInUse() { return g_hooks; }

// Reads the flags and not the buttons, so it also answers for pages that are not on show.
bool keypadSelected(int page) {
  if (page < 0 || page >= kCavPages) return false;
  for (int i = 0; i < CavGridSize; ++i) {
    const int code = CavGrids[page][i].code;
    if (code >= 0 && code < kCavCodes && CavButtOn[code]) return true;
  }
  return false;
}

void ShowCavPal(int page) {
  if (page < 0 || page >= kCavPages) page = 0;
  // Before all the buttons exist only the page is remembered.
  if (paletteTBn < kCavGrid + CavGridSize) {
    CurrCavGrid = page;
    return;
  }
  for (int t = 0; t < 5; ++t) paletteTB[kCavTabs + t].state = 0;
  paletteTB[kCavTabs + page].state = 6;
  for (int i = 0; i < CavGridSize; ++i) {
    OWNTB& b = paletteTB[kCavGrid + i];
    const CavGridEntry e = CavGrids[page][i];
    if (e.group == 9) b.state = 3;
    else if (i > 0) b.state = CavButtOn[e.code] ? 6 : 0;
    else if (b.state == 3) b.state = 0;
    b.imageCode = e.code;
  }
  // -1 stands for no voice chosen yet; the first full show picks voice 0.
  if (CavVoice == -1) {
    CavVoice = 0;
    paletteTB[kCavVoices].state = 6;
  }
  CurrCavGrid = page;
  DrawAll();
}

// Changes the look only: the flags stay set, and greyed keys stay grey.
void ReleaseCavGrid() {
  for (int i = kCavGrid + 1; i < kCavGrid + CavGridSize && i < paletteTBn; ++i)
    if (paletteTB[i].state == 6) SetState(i, 0);
}

// CavVoice must already hold the new voice; the old one is passed so that its button can be
// released.
void ShowCavVoice(int oldVoice) {
  if (paletteTBn <= kCavAllVoices) return;
  if (oldVoice >= 0 && oldVoice <= 3 && oldVoice != CavVoice) SetState(kCavVoices + oldVoice, 0);
  if (CavVoice >= 0 && CavVoice <= 3) SetState(kCavVoices + CavVoice, 6);
}

// Expects the button's state to be changed already, as KeyCavPal does, because a grid key's flag
// is copied from that state at the end.
void CavPalClicked(int n) {
  if (n < 0 || n >= paletteTBn) return;
  const int page = Page();
  if (n < kCavVoices) {
    ShowCavPal(n - kCavTabs);
    return;
  }
  if (n == kCavMinus) {
    ShowCavPal(0);
    SetState(kCavMinus, 0);
    return;
  }
  if (n == kCavPlus) {
    ShowCavPal((page + 1) % kCavPages);
    SetState(kCavPlus, 0);
    return;
  }
  if (n < kCavGrid) {
    const int voice = n - kCavVoices;
    if (voice != CavVoice) {
      if (CavVoice >= 0 && CavVoice <= 3) SetState(kCavVoices + CavVoice, 0);
      CavVoice = voice;
      SetState(n, 6);
      // Reloads the grid from the flags, bringing back keys that an edit had released.
      ShowCavPal(page);
    }
    Edit(page, n);
    Relight();
    return;
  }
  const int k = n - kCavGrid;
  if (k >= CavGridSize) return;
  const CavGridEntry entry = CavGrids[page][k];
  bool released = false;
  for (int i = kCavGrid; i < kCavGrid + CavGridSize && i < paletteTBn; ++i) {
    if (i == n || paletteTB[i].state != 6) continue;
    const int group = CavGrids[page][i - kCavGrid].group;
    // A group 8 key releases every other lit key. A key of a lower group releases lit keys of its
    // own group and of group 8, but group 0 keys can be lit together. Clicking a group 2 key while
    // keys of groups 0, 2 and 8 are lit releases the last two.
    const bool release = entry.group == 8 || (entry.group < 8 && ((entry.group != 0 && group == entry.group) || group == 8));
    if (!release) continue;
    SetState(i, 0);
    ClearCode(CavGrids[page][i - kCavGrid].code);
    released = true;
  }
  if (n == kCavClear) {
    SetState(kCavClear, 6);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    SetState(kCavClear, 0);
    if (Selection() != 0) {
      // With a selection the clear key switches placing on and off and leaves the remaining flags
      // alone.
      if (g_hooks.placing && g_hooks.placing()) {
        if (g_hooks.stopPlacing) g_hooks.stopPlacing();
      } else if (g_hooks.startPlacing) {
        g_hooks.startPlacing(page);
      }
    } else {
      // Starts from `released` because the loop above has already cleared those flags; without it,
      // such a click would look as if nothing had been lit.
      bool lit = released;
      for (bool& on : CavButtOn) {
        lit = lit || on;
        on = false;
      }
      if (!lit && g_hooks.clearMenuIcon) g_hooks.clearMenuIcon();
      if (g_hooks.stopPlacing) g_hooks.stopPlacing();
    }
    Relight();
    return;
  }
  ClearExcluded(entry.group, entry.code);
  // Turning a key off clears its flag, since its state is then no longer 6.
  CavButtOn[entry.code] = paletteTB[n].state == 6;
  Edit(page, n);
  Relight();
}

// Modifier combinations come first, then keys that work with any modifiers, then keys that need
// none of the four. Option with key 19 gives the second voice, and plain key 84 gives 22 + 1 = 23.
// The result is not checked against paletteTBn.
int CavButtonOfKey(int key, uint32_t modifiers) {
  if ((modifiers & host::kModOption) && key >= 18 && key <= 21) return kCavVoices + key - 18;
  if ((modifiers & host::kModCommand) && key == 47) return kCavClear;
  switch (key) {
    case 71: return kCavClear;
    case 75: return 12;
    case 76: return kCavEnter;
    case 81: return 11;
    case 100: return 0;
    case 101: return 1;
    case 109: return 2;
    case 103: return 3;
    case 111: return 4;
    default: break;
  }
  if (modifiers & (host::kModCommand | host::kModShift | host::kModControl | host::kModOption)) return -1;
  switch (key) {
    case 65: return 27;
    case 67: return 13;
    case 69: return kCavPlus;
    case 78: return kCavMinus;
    case 82: return 26;
    case 83: case 84: case 85: return 22 + key - 83;
    case 86: case 87: case 88: return 18 + key - 86;
    case 89: return 14;
    case 91: case 92: return 15 + key - 91;
    default: return -1;
  }
}

bool KeyCavPal(int key, uint32_t modifiers) {
  // Tested before anything else, so a drag leaves even the escape key to the caller.
  if (g_hooks.dragging && g_hooks.dragging()) return false;
  if (key == 53) {
    if (g_hooks.escape) g_hooks.escape();
    return true;
  }
  const int n = CavButtonOfKey(key, modifiers);
  if (n < 0 || n >= paletteTBn) return false;
  OWNTB& b = paletteTB[n];
  if (b.state == 3) return false;
  const int selection = Selection();
  // A clear key that is already lit stops placing, and the key press is passed on as unused.
  if (n == kCavClear && b.state == 6) {
    if (g_hooks.stopPlacing) g_hooks.stopPlacing();
    return false;
  }
  if (selection == 1 && n < kCavGrid && b.state == 6) return false;
  // Buttons of kind 2 keep their new state, which CavPalClicked then reads; the others only flash
  // and are back at 0 by then.
  if (b.kind == 2) {
    SetState(n, b.state == 6 ? 0 : 6);
  } else {
    SetState(n, 2);
    SetState(n, 0);
  }
  CavPalClicked(n);
  return true;
}

void getCavToolTipW(char16_t* text, int button) {
  if (!text) return;
  // Emptied first, so each early return below leaves no tip. `text` must hold 80 units.
  text[0] = 0;
  if (button < 0 || button >= paletteTBn || button >= kCavGrid + CavGridSize) return;
  int id = kTabTips + button;
  if (button >= kCavGrid) {
    const int code = paletteTB[button].imageCode;
    if (code == 146 || code == 18 || paletteTB[button].state == 3) return;
    // The fourth key of page 2 gets 1400 + 40 + 3 = 1443.
    id = kKeyTips + 20 * Page() + (button - kCavGrid);
  }
  Msgs_Lookup(int16_t(id), text, 80);
  if (std::u16string(text) == u"Unused") text[0] = 0;
}
