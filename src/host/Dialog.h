// The program's dialogs as the host keeps them.
//
// A dialog is a record: its number, title, size, whether it is modal, and
// its numbered items (1 first), each with a kind, a rectangle in the
// dialog's content, a text and, for control items, a control. Headless the
// record is all there is, and a modal run takes its answer from scripted
// item hits; a display layer (host/gtk) installs a DialogBackend that builds
// a real window with the items at their rectangles and reports the user's
// changes back into the record.
//
// Main thread only.
#ifndef TALLOWMERE_HOST_DIALOG_H
#define TALLOWMERE_HOST_DIALOG_H

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/Port.h"

namespace host {

// Item kinds as the dialog descriptions number them (bits).
enum : int { kItemControl = 4, kItemResControl = 7, kItemStatic = 8, kItemEdit = 16 };

enum class ControlType { None, PushButton, CheckBox, Radio, EditText, StaticText, List, PopUp, UserItem };

struct Dialog;

struct Control {
  ControlType type = ControlType::None;
  PortRect bounds;
  int value = 0;
  int minimum = 0;
  int maximum = 1;
  int highlight = 0;  // 0 active, 255 inactive
  bool visible = true;
  uint32_t reference = 0;  // the control's reference constant
  std::string text;        // UTF-8
  int selStart = 0, selEnd = 0;
  Dialog* owner = nullptr;
  bool embedded = false;
  bool secret = false;  // an edit field that hides what is typed
  // Lists: rows × columns of cells (row-major), the selected cell (-1 none),
  // the list definition and whether there is a vertical scroll bar.
  int rows = 0, columns = 0;
  std::vector<std::string> cells;
  int selRow = -1, selColumn = 0;
  // Lists that take several rows: one flag a row (selRow the first of them).
  bool multiple = false;
  std::vector<char> selectedRows;
  // Lists: rows activated (double-clicked) so far, as the display reports.
  int activations = 0;
  // Pop-up menus: the entries, value 1 the first (0 none chosen).
  std::vector<std::string> menu;
  int topRow = 0;
  int listDefinition = 0;
  int cellHeight = 0;  // pixels; 0 the display's own row height
  bool verticalBar = false;
  bool active = true;
  // The font set by style: family name, size, face bits, justification and
  // which of them were set (0 none).
  std::string fontName;
  int fontSize = 0, fontFace = 0, justification = 0;
  unsigned fontFlags = 0;
  void* native = nullptr;
};

struct DialogItem {
  int kind = 0;
  PortRect rect;
  std::string text;  // UTF-8: static and edit items, control titles
  Control* control = nullptr;  // owned by the dialog
};

struct Dialog {
  int id = 0;
  std::string title;
  int width = 0, height = 0;
  bool modal = false;
  int defaultItem = 1;
  int cancelItem = 0;
  bool hasRoot = false;
  std::vector<DialogItem> items;  // item n is items[n - 1]
  std::vector<std::unique_ptr<Control>> controls;
  Control* focus = nullptr;
  int window = 0;          // the window the dialog shows in (0 headless records)
  Port* port = nullptr;    // that window's port: the theme drawing goes here
  void* native = nullptr;

  DialogItem* Item(int n) { return n >= 1 && n <= int(items.size()) ? &items[size_t(n - 1)] : nullptr; }
  int ItemCount() const { return int(items.size()); }
  // A new control owned by the dialog.
  Control* MakeControl(ControlType type, const PortRect& bounds);
};

class DialogBackend {
 public:
  virtual ~DialogBackend() = default;
  virtual void Created(Dialog* d) = 0;
  virtual void Changed(Dialog* d, Control* c) = 0;  // value, text, state or bounds
  virtual void Shown(Dialog* d, bool shown) = 0;
  virtual void Disposed(Dialog* d) = 0;
  // Runs the dialog modally; answers the item hit that ends it.
  virtual int RunModal(Dialog* d) = 0;
};
void SetDialogBackend(DialogBackend* backend);
DialogBackend* TheDialogBackend();

// Makes and owns dialog records; the backend mirrors them.
Dialog* NewDialogRecord();
void DisposeDialogRecord(Dialog* d);
bool DialogExists(const Dialog* d);
// The record shown in window `window` (null for none).
Dialog* DialogOfWindowId(int window);
void DialogChanged(Dialog* d, Control* c);
void ShowDialogRecord(Dialog* d, bool shown);

// Headless modal answers: the item hits, used in order; once they run out a
// modal run answers the dialog's default item.
void SetScriptedItemHits(std::vector<int> hits);
int RunDialogModal(Dialog* d);

// How many modal dialogs and alerts are running now (main thread): while
// one runs the menus take no commands.
int ModalDepth();
struct ModalScope {
  ModalScope();
  ~ModalScope();
  ModalScope(const ModalScope&) = delete;
  ModalScope& operator=(const ModalScope&) = delete;
};

// An item hit of a modeless dialog (a button pressed, a box checked, text
// typed), as the display reports it.
void SetItemHitHandler(std::function<void(Dialog*, int item)> handler);
void ReportItemHit(Dialog* d, int item);

// The program's filter of keys in its dialogs (character code: 13 Return,
// 3 Enter, 27 Escape, 9 Tab; modifiers as in host/Window.h). True with the
// item chosen when the key ends a modal dialog; false passes the key on.
using DialogKeyFilter = std::function<bool(Dialog*, int charCode, uint32_t modifiers, int* item)>;
void SetDialogKeyFilter(DialogKeyFilter filter);
bool FilterDialogKey(Dialog* d, int charCode, uint32_t modifiers, int* item);

// A list definition's drawing of one cell into `cell`, a port of the cell's
// size (white; its top-left is the cell's). Lists of a definition with a
// drawer show their cells as drawn; others show the cells' texts.
using ListCellDrawer =
    std::function<void(Port& cell, const Control& list, int row, int column, bool selected)>;
void SetListCellDrawer(int listDefinition, ListCellDrawer drawer);  // null removes it
ListCellDrawer ListCellDrawerOf(int listDefinition);

}  // namespace host

#endif
