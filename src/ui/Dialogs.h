// What every dialog of the program shares: where it is placed, how a
// modeless one is opened and handles its events, how a modal one runs, and
// the table of the program's dialogs.
//
// A modeless dialog keeps its handle in a global (null while closed); its
// opener makes it from its description, installs its handler for the event
// kinds it takes and hands it the private initialise event ('wind' 1004)
// straight away. Its handler passes what it does not do itself to
// DialogEvent, which turns clicks into item numbers and Return, Escape and
// Tab into OK, Cancel and focus moves. A modal dialog runs in
// RunModalDialog until an item ends it.
//
// Main thread only.
#ifndef TALLOWMERE_UI_DIALOGS_H
#define TALLOWMERE_UI_DIALOGS_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/Dialog.h"
#include "host/Events.h"
#include "platform/CarbonWindow.h"

// The private initialise event: created by an opener and handed straight
// to the handler, never posted.
constexpr uint32_t kDialogInitialise = 1004;

// ---- Placing ----
// Horizontally centred and a third of the way down the usable screen area
// (the screen less the toolbar and the view-pages pane); the dialog is not
// resized, reordered or selected.
void CentreDialog(DialogRef dialog);
// Centred on the mouse pointer, kept 2 pixels inside the screen; selected.
void MouseDialog(DialogRef dialog);
// The place CentreDialog gives a dialog of w x h in the area (global
// left, top of the content).
host::PortPoint CentredPlace(const host::PortRect& area, int w, int h);
// The place MouseDialog gives it for the pointer at (x, y).
host::PortPoint MousePlace(const host::PortRect& bounds, int x, int y, int w, int h);

// When the point (local) lies in the dialog's list box, stores the list's
// item number and answers true; false leaves `item` alone. The list's
// rectangle includes its 15-pixel scroll bar.
bool ListBoxClick(int* item, DialogRef dialog, Point local);

// ---- The table of dialogs ----
struct DialogUse {
  const char* opener;
  int dialog;    // its description
  int itemList;  // the item list its items are rebuilt from (0 none)
  bool modal;
  char place;    // 'M' under the mouse, 'C' centred, '-' its own
  const char* handler;
  std::vector<host::EventSpec> events;  // the kinds its handler takes
};
const std::vector<DialogUse>& DialogTable();
// The entry of an opener's dialog number (null for none).
const DialogUse* DialogUseOf(int dialog);

// ---- Modeless dialogs ----
// What DialogEvent does for a dialog: OK and Cancel, the dialog's own
// items and keys, and its list box.
struct DialogActions {
  std::function<void()> ok, cancel;
  std::function<void(int item)> item;       // items other than 1 and 2
  std::function<bool(int charCode, uint32_t modifiers)> key;  // true: taken
  host::Control* list = nullptr;            // a dialog with a list box
  bool tabs = false;                        // Tab moves between edit fields
};
// The common part of every modeless handler: mouse down (with
// ListBoxClick), the wheel (x10 under Alt), keys in order (the list's arrows,
// Return/Enter flashing the default item, Escape and Ctrl-. the cancel
// item, Tab, the dialog's own, then the focused control), the bounds and
// the close box (as Cancel). Answers kEventNoErr or kEventNotHandled.
int DialogEvent(DialogRef dialog, host::Event& event, const DialogActions& actions);

// The opener's steps: when *handle is set the dialog is shown and brought
// to the front; otherwise it is made from `resource` (modeless), its
// handler installed for `kinds`, items 1 and 2 made default and cancel,
// and the initialise event handed to it. When the handler answers the
// initialise event with a non-zero value the port is invalidated and the
// dialog selected (`needReady`: only then; otherwise always). Answers
// true when the dialog was made now.
bool OpenModelessDialog(DialogRef* handle, int resource, const std::vector<host::EventSpec>& kinds,
                        host::EventHandler handler, bool needReady = false);
// Disposes the dialog and clears its handle (OK, Cancel and the close box).
void CloseModelessDialog(DialogRef* handle);

// Shows item `item` pressed for 8 ticks (133 ms), then released.
void FlashDialogItem(DialogRef dialog, int item);
// How a flash waits (tests count instead of sleeping); null: a real wait.
void SetFlashWait(std::function<void(int microseconds)> wait);

// An OK that finds its input invalid: the beep, and the dialog stays.
void BeepInvalidInput();

// Item hits the display reports in modeless dialogs go to their handlers
// as clicks on those items.
void RouteDialogItemHits();

// The object dialogs open now get the close event, so that each closes
// without applying (the score window went or is rebuilt).
void CloseObjectDialogs();

// ---- Modal dialogs ----
// Makes the dialog modal from its description (items 1 default, `cancel`
// its cancel item), centres it; null-safe: answers 0 when it has no
// description (one message is logged).
DialogRef MakeModalDialog(int resource, int cancel);
// Runs the dialog until `act` answers true for an item; the filter of
// every modal loop (Return, Escape, Ctrl-., Tab) is the platform's.
// Answers the item that ended it (0 for a null dialog).
int RunModalDialog(DialogRef dialog, const std::function<bool(int item)>& act);
// Disposes a modal dialog and clears its handle.
void EndModalDialog(DialogRef* handle);

// The texts of the dialog descriptions' ^0 .. ^3 placeholders, set before a
// dialog is made.
void ParamText(const std::u16string& p0, const std::u16string& p1 = u"",
               const std::u16string& p2 = u"", const std::u16string& p3 = u"");
// Puts the placeholder texts into a dialog's items.
void ApplyParamText(DialogRef dialog);

#endif
