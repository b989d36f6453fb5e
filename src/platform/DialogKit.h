// The dialog kit: the program's dialogs made from "dialogs.tsv" of the
// resource folder, and the calls every dialog's code makes on their items.
//
// A dialog is a window (its number is its DialogRef) with a dialog record
// (host/Dialog.h) holding its numbered items. Almost every call first checks
// that the dialog is one of the program's own (oneOfMyDialogs) and does
// nothing otherwise. Texts are UTF-16 outside and UTF-8 in the records.
//
// Main thread only.
#ifndef TALLOWMERE_PLATFORM_DIALOGKIT_H
#define TALLOWMERE_PLATFORM_DIALOGKIT_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "host/Dialog.h"
#include "platform/CarbonWindow.h"

// ---- The dialog descriptions ----
struct DialogItemResource {
  int kind = 0;
  host::PortRect rect;
  host::ControlType control = host::ControlType::None;
  uint32_t reference = 0;
  std::string text;
};
enum class DialogForm { Modal, Modeless, Alert, Items };
struct DialogResource {
  int id = 0;
  int width = 0, height = 0;
  std::string title;
  DialogForm form = DialogForm::Modal;
  int defaultItem = 0, cancelItem = 0;
  std::vector<DialogItemResource> items;
};
// Parses a table; on a bad line answers false with "FILE:LINE: what" in
// `error` and leaves `out` untouched.
bool ParseDialogResources(const std::string& text, const std::string& fileName,
                          std::map<int, DialogResource>* out, std::string* error);
// Loads a file in place of the table in use; false (with the message) when
// it cannot be read or is refused.
bool LoadDialogResources(const std::string& path, std::string* error);
// The description of a number, or null; the first call loads the resource
// folder's table (a refused table is reported once and gives none).
const DialogResource* FindDialogResource(int id);
// An alert and a dialog may carry the same number; the table keeps such an
// alert under its number plus kAlertKey. FindAlertResource answers the
// alert of a number (null for none).
constexpr int kAlertKey = 0x10000;
const DialogResource* FindAlertResource(int id);

// The record of a dialog made by FW_GetNewDialog (null for anything else).
host::Dialog* DialogRecord(DialogRef dialog);
// The window wrapper's side: the record of a new dialog window from its
// description (null when the number has none), and its end.
host::Dialog* BuildDialogRecord(int dialogWindow, int resourceId, bool alert = false);
void DisposeDialogRecordOf(int dialogWindow);

// ---- The dialogs the program knows ----
extern DialogRef saveDlg, openDlg, prefsDlg, listDlg, scanDlg, zoomDlg, keysigDlg, tupletDlg,
    mrestDlg, texteditDlg, timesigDlg, clefDlg, texttypesDlg, reverbDlg, instDlg, transposeDlg,
    instsetupDlg, chorddiagramDlg, fingeringDlg, addbarsDlg, symbolDlg, aboutDlg, dpiDlg,
    scannameDlg, progressDlg, readingDlg, warningDlg, macos9Dlg, pdfpasswordDlg;
bool oneOfMyDialogs(DialogRef dialog);
bool oneOfMyWindows(WindowRef window);
bool oneOfMyModelessDialogs(WindowRef window);

// The preferences dialog's panes: check-box states of every pane (pane × 64
// + item), the pane shown and the dialog's own item count.
extern int16_t prefChecked[4 * 64];
extern int currPrefsPane;
extern int origNPrefItems;
// Mac OS X look (the style table's first column).
extern bool usingSysX;

// One button of an own-drawn toolbar or of the keypad palette
// (ui/Toolbars.h draws and tracks them).
struct OWNTB {
  int left = 0, top = 0;
  int width = 0;   // as the hit test and the drawing use it; 0: a separator
  int height = 0;  // less one
  int gap = 0;     // space left before the button when it was appended
  int icon = 0;    // colour icon number drawn on it (0: none)
  int imageCode = -1;  // -1 for bar buttons; a keypad button's picture code
  char16_t label[40] = {};
  uint8_t beside = 0;  // 0: icon above the caption; 1: icon left of it
  // 0 normal, 1 hover, 2 pressed, 3 greyed, 4 separator, 5 caption only,
  // 6 on (a toggle that is set)
  int state = 0;
  int kind = 0;  // 0 bar button, 1 keypad button, 2 keypad toggle
  int style = 0;
  uint8_t groupIndex = 0, groupSize = 0;  // 1-based place in a joined group
  int code = -1;     // toolbar command code that made it (-1: none)
  int command = 0;   // command id sent when pressed (0: none)
  int help = 0;      // string number of a longer help text (0: none)
};
extern OWNTB mainTB[32], outputTB[32], scannedTB[32];
extern int mainTBn, outputTBn, scannedTBn;
// Greys (state 3) or ungreys (state 0) a button and has it redrawn in its
// bar window through g_RedrawTBButton; nothing when it already is (or is
// not) greyed, so an ungreyed toggle that is on stays on.
void SetTBStatus(OWNTB* bar, int index, bool grey);
extern void (*g_RedrawTBButton)(OWNTB* bar, int index);
// The output toolbar's page fields (made with the output window).
extern host::Control* currpageIcon;
extern host::Control* numpagesIcon;

// ---- Making dialogs ----
// FW_GetNewDialog (platform/CarbonWindow.h) makes a dialog of the table:
// -50 when the number has no description.

// ---- Item calls ----
host::Control* GetDlgItem(DialogRef dialog, int item);
void CheckRadioButton(DialogRef dialog, int first, int last, int chosen);
void CheckButton(DialogRef dialog, int item, bool on);
void ToggleCheck(DialogRef dialog, int item);
int IsDlgButtonChecked(DialogRef dialog, int item);
void GetDialogItemRect(DialogRef dialog, int item, Rect* out);
void _EnableControl(host::Control* control);
void _DisableControl(host::Control* control);
void EnableControlYesNo(host::Control* control, bool yes);
void ActivateAllItems(DialogRef dialog);
void DeactivateAllItems(DialogRef dialog);
void DarkDialogColor();

// ---- Icon calls ----
int GetPrefsIcon(int icon, int* pane, int* kind);
int Icon_GetSelect(WindowRef window, int icon);
void Icon_SetSelect(WindowRef window, int icon, int value);
void Icon_Select(WindowRef window, int icon);
void Icon_Deselect(WindowRef window, int icon);
void Icon_SetShade(WindowRef window, int icon, bool shaded);
void Icon_Shade(WindowRef window, int icon);
void Icon_Unshade(WindowRef window, int icon);
host::Control* IconToChild(WindowRef window, int icon);
void Icon_SetText(WindowRef window, int icon, const char16_t* text);
void Icon_SetInteger(WindowRef window, int icon, int n);
void Icon_GetText(WindowRef window, int icon, char16_t* out);  // at least 256 units
int Icon_GetInteger(WindowRef window, int icon);
double Icon_GetDouble(WindowRef window, int icon);

// ---- Text ----
enum : uint32_t { kTagText = 0x74657874, kTagCFString = 0x63667374 };  // 'text', 'cfst'
uint32_t TagName(const host::Control* control);
int PartName(const host::Control* control);
// Bytes are cut at 511 (at a character boundary) for controls that keep bytes.
void SetControlText(host::Control* control, const char16_t* text);
void SetControlText(host::Control* control, const unsigned char* pascalText);
void GetControlText(host::Control* control, char16_t* out, int max);
void UniSetDlgItemText(DialogRef dialog, int item, const char16_t* text);
void UniGetDlgItemText(DialogRef dialog, int item, char16_t* out, int max);
void MakeStaticTextControls(DialogRef dialog);
void SetStaticSize(DialogRef dialog);
void DrawOwnStaticControl(host::Control* control);
host::Control* SetEditTextControls(DialogRef dialog, int itemListId);
// Appends the items of an item list after the dialog's items (their
// controls made anew); false when the list has no description.
bool AppendDialogItemList(DialogRef dialog, int itemListId);
// Keeps the first `count` items; the controls of the others go with them.
void ShortenDialogItems(DialogRef dialog, int count);
void EmbedEditTextControls(DialogRef dialog, host::Control* root);
void SelectEditText(DialogRef dialog, int item, int start, int end);

// ---- Fonts ----
struct DialogStyle {
  const char* family;
  int size;
  int face;  // kFontBold, kFontItalic
};
// The style table; styles outside it are style 0. `forControl` admits 32-36.
DialogStyle DialogStyleOf(int style, bool forControl);
int SetControlFont(DialogRef dialog, int item, int style, int justification);
int SetControlFont(host::Control* control, int style, int justification);
void SetFont(int style);

// ---- Theme drawing (in the current port) ----
void DrawFrame(int left, int top, int right, int bottom);
void DrawFrame(DialogRef dialog, int item);
void DrawFrame2(int left, int top, int right, int bottom);
void DrawFrame2(DialogRef dialog, int item);
void DrawSepLine(DialogRef dialog, int item);
void DrawDialogBorder(DialogRef dialog);
void DrawDefaultBorder(DialogRef dialog, int item);
void DrawTextBorder(DialogRef dialog, host::Control* control, int focusMode);
void drawTextFocusOutline(host::Control* control, bool focused);
void DrawListBack(host::Control* list);
void DrawListBorder(host::Control* list, bool withHeader, int focusMode);
void DrawListHeader(host::Control* list);
void drawFocusOutline(host::Control* list, bool withHeader, bool focused);

// ---- Lists ----
host::Control* CreateList(DialogRef dialog, int item, int columns, int listDefinition, bool verticalBar);
// Adds rows at the end; answers the first new row.
int LAddRow(host::Control* list, int count);
void LSetCell(host::Control* list, int row, int column, const std::string& text);
void LSelect(host::Control* list, int row, int column);
int HandleListKey(DialogRef dialog, host::Control* list, int keyCode, int style);

// Moves the keyboard focus to the next (or previous) edit control.
void DialogTab(DialogRef dialog, bool backwards);

// ---- The modal filter ----
struct ModalEvent {
  enum Kind { Key, Update, Activate, Other } kind = Other;
  WindowRef window = 0;
  int charCode = 0;     // keys: the character (13 Return, 3 Enter, 27 Escape, 9 Tab, '.')
  uint32_t modifiers = 0;  // host::kModCommand, host::kModShift
};
bool ModalEventFilter(DialogRef dialog, const ModalEvent& event, int* item);
// The item whose edit frame the filter draws in a dialog (0 for none).
int EditFrameItem(DialogRef dialog);

// ---- Alerts as dialogs ----
// Installs the host alert backend that shows each alert as its dialog of the
// table, run modally (used when a dialog display is up).
void InstallDialogAlerts();

#endif
