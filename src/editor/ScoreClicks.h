// Presses of a mouse button in the score window: choosing the item to edit
// and notes inside a chord, building a multi-selection, adding notes,
// Option copies of the edited item, the quick-edit dialogs and the context,
// barline and stave instrument menus, placing clicks (placing mode and the
// keypad's adjust and create forms) and the hand-over of drag starts.
//
// The window layer's click routing hands every press, double click and
// drag start of the score window here as one click block (x, y negated,
// code, window, icon: platform/NullEvents.h). The object under the pointer
// (selrectn, crectx1..crecty2) and the drawn stave under it (currStave)
// are the pointer tracking's, kept up before a click arrives; they are only
// read here, except where an item taken as empty paper clears selrectn.
//
// Refusals beep (Sound_SysBeep) and leave the score unchanged, with the
// previous edit item loaded again. Every change is stored through
// updateEditor, one undo step each. Main thread only.
#ifndef TALLOWMERE_EDITOR_SCORECLICKS_H
#define TALLOWMERE_EDITOR_SCORECLICKS_H

#include <cstdint>

#include "platform/Menu.h"
#include "platform/NullEvents.h"

// Click codes of the score window.
constexpr int32_t kScoreClickSingle = 1024, kScoreClickOption = 256, kScoreClickDouble = 4,
                  kScoreClickDrag = 64, kScoreClickDragOption = 16, kScoreClickMenuBit = 2;
// The menus and strings of the score window's clicks.
constexpr int kContextMenu = 209, kBarlineMenu = 218, kStaveInstrumentMenu = 1;
constexpr int kStrInstrument = 376, kStrInstrumentGap = 615, kStrSeparator = 621,
              kStrStavesTitle = 722, kStrInstrumentSetUp = 765;
constexpr int kMsgCopyNeedsOneItem = 436;

// Line (tablature: string) of the chord note under the pointer when a
// chord became the edit item.
extern int DragClickLine;
// The stave instrument menu while it exists; the pop-up menu on screen
// (null when none).
extern MenuRef stinstMenu;
extern MenuRef menuopen;

// What the clicks ask of the windows and of the keypad. Each may be null:
// headless a pop-up chooses nothing, a dialog opener records its call
// (ItemDialogCalls), a drag does not start and the keypad has no lit
// buttons.
struct ScoreClickLinks {
  // Pops `menu` up at the screen point (x, y) and waits: (menu id << 16) |
  // item chosen (from 1), 0 when it was closed with no choice.
  int32_t (*popUpMenu)(MenuRef menu, int x, int y) = nullptr;
  // The application's handling of menu command number (menu id x 100 +
  // item) chosen in a context or barline menu.
  void (*menuCommand)(int32_t command) = nullptr;
  // The last pop-up shown (lastmenuopen), and the window's handling of a
  // stave instrument menu choice (MenuSelected).
  void (*setLastMenu)(int id) = nullptr;
  void (*menuSelected)(event_pollblock* block) = nullptr;
  // The dialogs of the window layer: "OpenClefDlg", "OpenKeysigDlg",
  // "OpenTimesigDlg", "OpenMultirestDlg", "OpenInstSetupDlg".
  void (*openDialog)(const char* name) = nullptr;
  // Whether the pointer is known to be inside the score window, and the
  // window's enter handling.
  bool (*pointerInside)() = nullptr;
  void (*enterOutput)() = nullptr;
  // The drag start of a press that became a drag; true when it took it.
  bool (*dragBegin)(event_pollblock* block, bool onEditItem) = nullptr;
  // The keypad: whether button `code` (0-255) is lit; its pressed buttons
  // released and every lit flag cleared; it shows the edit item; the lit
  // buttons applied to the edit item (amend) or made into a new item.
  bool (*keypadLit)(int code) = nullptr;
  void (*ClearCavButts)() = nullptr;
  void (*setCavKeypad)() = nullptr;
  void (*applyEditing)(bool amend, bool voiceChange, int code, bool toggleMode) = nullptr;
  // The score window is drawn again at once; the arrow pointer is shown.
  void (*redrawNow)() = nullptr;
  void (*arrowPointer)() = nullptr;
  // Placing mode ended: the pointer shape follows the window again.
  void (*setOutputPtr)() = nullptr;
};
extern ScoreClickLinks g_ScoreClickLinks;

// Handles one click of the score window. True when the press is taken and
// no drag may start from it: in the performance view, after a pop-up menu,
// after a placing click attached a text or placed a page text, and when a
// drag start took it.
bool ScoreWindowClicked(event_pollblock* click);

namespace scoreclick {
// Shared by the click handler and the placing click.
bool CommandHeld();
bool ShiftHeld();
bool ControlHeld();
bool Tablature(int slot);
int TabLines(int slot);
// Line clamp of line position (string) p on slot `slot`.
int ClampLine(int p, int slot);
// The slot of drawn object n, -1 none.
int SlotOf(int n);
// The clicked line (unclamped), note and exactly clicked note of the click
// on the chord in the edit block, on the edit item's slot.
int ClickedLine(const event_pollblock* click);
int ClickedNote(const event_pollblock* click);
int ClickedNoteStrict(const event_pollblock* click);
// The line (string) of note byte k of the chord in the edit block.
int NoteLine(int k);
// Appends a note on line (string) p to the chord in the edit block, sorts
// the notes and chooses the first note on p alone; false (nothing changed)
// when the chord holds 31 notes.
bool AppendNote(int p);
// Loads the edit block for the previous edit item `old`, or leaves none.
void RestoreEditItem(int old);
// The edit box becomes the hover box.
void EditBoxFromHover();
void RedrawEditBox();
// Store with the clicks' settings (slurs, ties and texts recalculated; a
// key signature stays on its stave).
void Store(bool amend, bool keypadVoice, bool snapshot);
// The page shown has objects, can be edited and the performance view is
// off.
bool EditablePage();
// The outside test of the click: left of the drawn stave or right of it.
bool OutsideStave(const event_pollblock* click);
// The window origin as the score window sets it.
void SetOrigin();
}  // namespace scoreclick

// The placing click of placing mode (code 1024): see ScoreClicks.cpp.
bool PlacingClick(event_pollblock* click);

#endif
