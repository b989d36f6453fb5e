// The own-drawn button rows of the document windows' bars and of the
// keypad palette: their layout, drawing, hover and press, and the command
// a pressed button sends to the application's handler. Main thread only.
#ifndef TALLOWMERE_UI_TOOLBARS_H
#define TALLOWMERE_UI_TOOLBARS_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/Events.h"
#include "platform/DialogKit.h"
#include "platform/WindowLayer.h"

// A command event ('cmds' 1) carries its command as an HICommand.
constexpr uint32_t kCommandClass = host::FourCC("cmds");
constexpr uint32_t kEventCommandProcess = 1;
constexpr uint32_t kParamCommand = host::FourCC("hcmd");
struct HICommand {
  uint32_t attributes = 0;
  uint32_t commandID = 0;
  int16_t menuId = 0;  // 0: not from a menu
  uint16_t menuItemIndex = 0;
};

// A row of the toolbar command table: the command a button sends (0 none)
// and its label.
struct ToolbarCommandRow {
  uint32_t command;
  const char16_t* label;
};
constexpr int kToolbarRows = 40;
extern const ToolbarCommandRow g_ToolbarCommands[kToolbarRows];

// Where each button of a row lies and what it is.
struct ToolbarButton {
  int x = 0, y = 0, width = 0, height = 22;
  int row = -1;  // command table row, -1 for a label or separator
  std::u16string label;
  int flags[3] = {0, 0, 0};
  int code = 0, group = 0;  // keypad palette buttons
  bool separator = false;
};
extern OWNTB paletteTB[32];
extern int paletteTBn;
// The layout kept beside a button list.
std::vector<ToolbarButton>& ToolbarLayout(OWNTB* list);
// The button list of a bar or the palette window, null for another window.
OWNTB* ToolbarOf(WindowRef window, int** count);

void EmptyToolbar(OWNTB* list, int* count);
// Appends a button of command table row `row` after the previous entry plus
// `gap`.
void AddToOwnToolBarNew(OWNTB* list, int* count, int gap, int width, int height, int row, int f1,
                        int f2, int f3);
// Appends a label (width 0: a separator) after the previous entry plus `gap`.
void AddToOwnToolBar(OWNTB* list, int* count, int gap, int width, int height, const char16_t* label,
                     int f1, int f2, int f3);
// Appends a keypad palette button at (x, y).
void AddToOwnToolBarPal(OWNTB* list, int* count, int x, int y, int width, int height, int flag,
                        int code, int group);

// The pressed button (-1 none): marked at the press, run at the release.
extern int nextButtonDown, ButtonDown;

// Draws every button of a window's row into its port: normal, pressed
// (the hovered button while pressed) or greyed.
void DrawToolBar(WindowRef window);
// Finds the button under a local point: mode 1 hovers it, mode 2 presses
// it (TBover, TBwin).
void CheckButtons(WindowRef window, int x, int y, int mode);
// Runs the pressed button when the release (x, y) is on it; (-1, -1) runs
// the hovered one again (auto-repeat). A greyed button does nothing.
void PressButton(WindowRef window, int x, int y);
void BlankButton(WindowRef window);
void LeaveToolbars(WindowRef window);

// What a button runs; each may be null. Default command: a command event
// to the application's handlers.
struct ToolbarHooks {
  std::function<void(uint32_t command)> command;
  // The output bar's page back (-1) and forward (+1) buttons.
  std::function<void(int step)> pageButton;
};
ToolbarHooks& ToolbarHooksInUse();

#endif
