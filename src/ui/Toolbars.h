// The own-drawn button rows of the main toolbar, of the score window's and
// the scanned-image window's bars and of the keypad palette: their layout,
// drawing in each state, hover and press (joined groups, toggles, menu
// arrows, the page buttons' auto-repeat), the command a pressed button
// sends to the application's handler, and the buttons' tool tips.
//
// Every drawing of a button happens under GlobalDCMutex with GlobalDC set
// to its bar window's port. Main thread only.
#ifndef TALLOWMERE_UI_TOOLBARS_H
#define TALLOWMERE_UI_TOOLBARS_H

#include <cstdint>
#include <functional>
#include <string>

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

// A toolbar command: its code, colour icon, caption string (0: none), the
// command it sends (0: none) and its help string (0: none).
struct ToolbarCommand {
  int code;
  int icon;
  int caption;
  uint32_t command;
  int help;
};
extern const ToolbarCommand g_ToolbarCommands[];
extern const int g_NToolbarCommands;
// The row of a code, null for a code not in the table.
const ToolbarCommand* FindToolbarCommand(int code);

// Colour icons of the table that the drawing treats apart.
constexpr int kMenuArrowIcon = 146;

extern OWNTB paletteTB[32];
extern int paletteTBn;

// The button array of a bar window (its count through *count), null for
// any other window.
OWNTB* GetButtons(WindowRef window, int** count);
// The window a bar array is shown in (0 for none made).
WindowRef WindowOfButtons(const OWNTB* bar);

void EmptyToolbar(OWNTB* bar, int* count);
// Appends a button after the previous one: a positive width grows by 5;
// the first button's left is the gap, a later one's the previous left +
// width + gap + 1 (one more after a separator). Width 0: a separator.
void AddToOwnToolBar(OWNTB* bar, int* count, int gap, int width, int height, int icon,
                     const char16_t* label, int beside, int groupIndex, int groupSize);
// The same for toolbar command `code`: its icon, caption (which widens the
// button by its width in the small font), command and help string.
void AddToOwnToolBarNew(OWNTB* bar, int* count, int gap, int width, int height, int code,
                        int beside, int groupIndex, int groupSize);
// Appends a keypad button at (left, top): width and height stored less one.
void AddToOwnToolBarPal(OWNTB* bar, int* count, int left, int top, int width, int height,
                        bool toggle, int imageCode, int style);

// The width of a caption, or of string `id`, in the bars' small font.
int CaptionWidth(const char16_t* text);
int stringFromIDWidth(int id);
// Of the first `count` colours of MyColours, the one whose length (over
// the high bytes of its components, truncated) lies nearest `level`.
int ClosestColour(int level, int count);

// Draws button `index` into GlobalDC (the caller holds GlobalDCMutex).
void DrawTBButton(const OWNTB* bar, int index);
// Draws it in `window` under the lock.
void DrawButton(WindowRef window, const OWNTB* bar, int index);
// Draws every button of the window's bar into GlobalDC (the update
// handler holds the lock).
void DrawToolBar(WindowRef window);
// State 0, drawn again, and no button is under the pointer any more.
void ClearButton(WindowRef window, OWNTB* bar, int index);
// The button under the pointer returns to its normal look and is forgotten.
void BlankButton(WindowRef window);
// The pointer left a bar window: any press and repeat stop, then as
// BlankButton.
void LeaveToolbars(WindowRef window);

// The held press (-1 none) and the one the last press hit.
extern int nextButtonDown, ButtonDown;
// Tracks the pointer at window point (x, y): type 1 a move, 2 a press.
void CheckButtons(WindowRef window, int x, int y, int type);
// The press ends at (x, y); (-1, -1) acts on the held button again (the
// auto-repeat).
void PressButton(WindowRef window, int x, int y);

// A keypad button's state (6 on, 0 off) or picture, drawn in the palette.
void PressCavButt(int index, bool on);
void SetCavBmp(int index, int imageCode);

// Tool tips: string `id` (at most 80 units; empty when it reads "Unused"),
// and the help string (at most 256 units; empty for 0).
void getToolTipW(WindowRef window, char16_t* text, int id);
void getToolHelp(WindowRef window, char16_t* text, int id);
// The tip the bar shows for button `index` of the window's bar.
std::u16string ToolTipOfButton(WindowRef window, int index);

// What a button runs; each may be null. Defaults: a command event to the
// application's handlers; the pop-up menus through PopUpMenuSelect.
struct ToolbarHooks {
  std::function<void(uint32_t command)> command;
  // The score window's page back (-1) and forward (+1) buttons.
  std::function<void(int step)> pageButton;
  // The scanned-image window's previous and next scan (command key: the
  // nearest doubtful page instead).
  std::function<void(int step, bool commandKey)> scanButton;
  // A pop-up menu at the global point (left, top): (menu << 16) | item
  // chosen, 0 for none.
  std::function<int32_t(int menu, int left, int top)> popUp;
  // A released keypad button.
  std::function<void(int button)> cavPalClicked;
};
ToolbarHooks& ToolbarHooksInUse();

#endif
