// The preferences dialog and the quick preferences, the scanned-pages list,
// and the zoom and text-types dialogs: modeless dialogs of the shared
// pattern (ui/Dialogs.h).
//
// Preferences (dialog 129): a list of four tabs and one pane of items at a
// time (item lists 130 to 133 appended after the dialog's own items). The
// choices live in the tables while the dialog is open (prefChecked of the
// dialog kit, the texts kept there too), so switching panes keeps them; OK
// applies and saves them (updateChoices), Cancel drops them. The quick
// preferences are the same dialog restricted to one pane, opened for a
// stage of the program's work.
//
// Scanned pages (dialog 136): the page store's scans as a list of three
// columns (name, reading status, read-next mark), with moves, marks,
// removal and group selections. While a page is being read the moves keep
// the reading task's index (ReadingPage) on its scan and the scan being
// read is never removed.
//
// Zoom (dialog 152): presets, a percentage of 1 to 999 and its arrows for
// the scanned-image window; the window layer (WindowClicked) carries the
// buttons out through ZoomDlgClicked.
//
// Text types (dialog 172): the kinds of text the reading looks for (the
// working copy ReadTextTypeT, committed by the preferences' OK) and the
// language of the texts (at once).
//
// Main thread only.
#ifndef TALLOWMERE_UI_PREFSDIALOGS_H
#define TALLOWMERE_UI_PREFSDIALOGS_H

#include <cstdint>
#include <functional>
#include <string>

#include "host/Dialog.h"
#include "host/Events.h"
#include "platform/CarbonWindow.h"

// ---- Preferences ----
// Recorded by OpenQuickPrefs (not read elsewhere).
extern bool QuickPrefsThreaded;

void OpenPreferencesDlg();
// Starts the quick preferences of a stage: false (nothing done) when a
// stage is under way, or the stage is below 10 and quick preferences are
// off.
bool OpenQuickPrefs(int stage, bool threaded);
void OpenQuickPrefsThread();
int PreferencesDlgProc(host::Window* target, host::Event& event);
void PreferencesDlgOK();
void PreferencesDlgCancel();
// A click on a pane item (its number in the pane).
void PrefTabDlgProc(int item);
void setupPrefsPane();
void ShowPrefsChecks(DialogRef dialog);
void SetPrefsText(DialogRef dialog);
void ResetPrefsChecks();
// Shows pane p (a click in the tab list); false when it is refused (the
// quick preferences keep their one pane).
bool SwitchPrefsPane(int pane);
// The number of tabs shown (4, or 1 in the quick preferences).
int PrefsTabCount();

// What the dialog calls outside itself; each may be replaced (tests, the
// dialog tool). Null entries do nothing.
struct PrefsDialogLinks {
  std::function<int()> twainselect;                // the TWAIN source chooser
  std::function<void(int message)> note;           // message 555
  std::function<int(int page)> readManuscript;     // stage 1's read again
  std::function<void(const char16_t*)> openWebPage;  // the languages' page
  std::function<int(int message)> ask;             // message 514: 1 OK, 2 Cancel
  std::function<void(int scan)> displayScanned;    // the list's Show
};
PrefsDialogLinks& PrefsLinks();

// ---- Scanned pages ----
void OpenListDlg();
int ListDlgProc(host::Window* target, host::Event& event);
bool MakeListDlg(DialogRef dialog, host::Control* list, bool clear, bool select);
void MoveScan(DialogRef dialog, host::Control* list, int from, int to);
void updateListGrey(DialogRef dialog, host::Control* list);
void ListDlgOK();
void ListDlgCancel();
// A button of the list dialog (items 1, 3-8, 10-16) as its click does it.
void ListDlgItem(int item);
host::Control* ListDlgList();

// ---- Zoom ----
void OpenZoomDlg();
int ZoomDlgProc(host::Window* target, host::Event& event);
void ZoomDlgOK();
void ZoomDlgCancel();
// The window layer's side of the dialog's buttons: code 1 (50), 6 (fit),
// 8 (100), 9 (200), 11 (25) set the field; 10 applies it. A field that is
// not a number from 1 to 999 beeps and changes nothing. True when taken.
bool ZoomDlgClicked(int code);

// ---- Text types ----
void OpenTextTypesDlg();
int TextTypesDlgProc(host::Window* target, host::Event& event);
void TexttypesDlgOK();
// The text-type flag of each check box (-1 for an item that is none).
int TextTypeOfItem(int item);
// The languages of the pop-up as last filled, in their order.
int TextTypesLanguageCount();
int TextTypesLanguageAt(int position);

// Puts the openers behind the commands that open them.
void InstallPrefsDialogs();

#endif
