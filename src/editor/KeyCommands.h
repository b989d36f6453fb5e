// Editing the score from the keyboard: moving the selection through the
// items of the page, ranges and bars, select all, notes added by interval,
// the chosen notes or the note choice moved up and down, fret numbers on
// tablature, stems, delete, cut, copy, paste, undo and redo, scrolling, and
// the performance view's page turns. The score window's menu commands of
// the Edit menu arrive as keys of the same table (undo 26, redo 25, cut 24,
// copy 3, paste 22, delete 127, select all 1, escape 27).
//
// Key codes are the window layer's (TranslateKeycode): characters as
// themselves (letters upper case), Control with a letter 1-26, Return 13,
// Backspace 8, Delete 127, Escape 27, Space 32, Home 30, End 395, Tab 394,
// Left 396, Right 397, Down 398, Up 399, Page Down 414, Page Up 415; Shift
// adds 16 and Control 32 to 385-461; the digits 48-57, with Command
// 128-137, with Shift 180-189. The performance view's page turner sends
// 10414 and 10415.
//
// Keys that cannot act (no edit item, the wrong kind of item, a position
// out of range, a note already there) change nothing and say nothing.
// Main thread only.
#ifndef TALLOWMERE_EDITOR_KEYCOMMANDS_H
#define TALLOWMERE_EDITOR_KEYCOMMANDS_H

#include <cstdint>

#include "platform/NullEvents.h"

// A key block's words: the window and the key code.
constexpr int kKeyBlockWindow = 0;
constexpr int kKeyBlockCode = 6;

// What the keys ask of the windows. Each may be null: headless the keys
// work on the streams, the drawn-object table and the selection alone.
struct KeyCommandHooks {
  // The scanned-image window's and the page-list pane's keys.
  int (*scannedKey)(int key) = nullptr;
  int (*viewpagesKey)(int key) = nullptr;
  // Shows score page `page` (1-based) in the score window.
  bool (*showPage)(int page) = nullptr;
  // Scrolls the score window by `part` of its horizontal or vertical bar
  // (20, 21 a line, 22, 23 a page, 129 the thumb to `value`; INT32_MAX is
  // the bar's maximum).
  void (*scroll)(bool horizontal, int part, int32_t value) = nullptr;
  // The score window's client size and its bars' maxima, window pixels.
  void (*viewExtent)(int* width, int* height, int32_t* hmax, int32_t* vmax) = nullptr;
  // The performance view: a step within the page (2 on, -2 back; true
  // when it moved), a new page set up (1 from its start, -1 from its end),
  // leaving it.
  bool (*advancePerformance)(int action) = nullptr;
  void (*setupNewPageForPerformance)(int action) = nullptr;
  void (*performanceModeOff)() = nullptr;
  // The page field of the score window's bar and the time signature at
  // the shown page's start, after CurrentPage changed.
  void (*fillPageNum)() = nullptr;
  void (*setPTimeSig)() = nullptr;
  // An object drag stops where it is: the drag handler's null-event claim
  // is released and its own flags cleared.
  void (*releaseObjectDrag)() = nullptr;
};
extern KeyCommandHooks g_KeyWindows;

// Routes a key of the main windows (the block's window and key code): the
// scanned-image window's to scannedKey, the score window's to outputKey,
// the page-list pane's to viewpagesKey; Return (13) in the score window's
// bar shows the page whose number its page field holds. The handler's
// result, else 0.
int KeyPressed(event_pollblock* key);
// The same as a window event handler: 1.
int KeyPress(event_pollblock* key, void* reference);

// The score window's key: with a multi-selection applied to every selected
// item (one undo step), else the key table for the edit item. The keypad
// is lit again after a handled key.
bool outputKey(int key);
// The key table for the edit item; true when the key was taken.
bool outputKey2(int key);
// Delete (127), Backspace (8) and cut (24): the chosen notes of a chord
// that has others, else the edit item. True for these keys when the page
// has objects and no object is being dragged.
bool outputKeyed(int key);

// Scrolls the score window so that drawn object n shows; nothing for an
// index that is not one of the page.
void ensureObjectVisible(int n);

// The fret entry on tablature: the digits typed so far and when the last
// came (centiseconds of the monotonic clock). Two digits within 100 cs
// make one fret number.
extern char digitStr[4];
extern uint32_t digitKeyTimer;
constexpr uint32_t kFretDigitsCs = 100;

// Message 1015: cut and copy take one item, not a multi-selection.
constexpr int kMsgCutCopyMulti = 1015;

#endif
