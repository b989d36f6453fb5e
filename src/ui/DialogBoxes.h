// The program's small dialogs: progress, the warnings with their show-again
// boxes, the resolution and PDF password questions, the about box and the
// scan dialog's opener.
//
// The libraries below the user side call them by the names they declare
// (imageinput/Progress.h, imageinput/OpenDialogs.h, the reading task's and
// the bad-timing check's hooks); InstallDialogBoxes puts these in place.
//
// Headless the same code runs on the dialog records: a modal dialog takes
// the scripted answers alerts take, and the resolution and password take
// the answers opening files was given.
//
// Main thread only.
#ifndef TALLOWMERE_UI_DIALOGBOXES_H
#define TALLOWMERE_UI_DIALOGBOXES_H

#include <functional>
#include <string>

#include "host/Events.h"

// ---- Progress ----
// Opens the progress dialog when closed (^0: empty, or string 1183 with
// `note`) and sets its title line (the title and string 616); with
// `fileLine` the detail line names the page image worked on.
void OpenProgressDialogText(const char16_t* title, bool fileLine, bool note);
void OpenProgressDlg();
int ProgressDlgProc(host::Window* target, host::Event& event);
void UpdateProgressDialogValue(int percent);
void CloseProgressDialogNow();
// The bar's value and the texts shown (tests, the dialog tool).
int ProgressValue();
std::u16string ProgressItemText(int item);

// ---- Warnings ----
// Each tests nothing: the caller tests the flag. The check box writes it.
// The black-and-white and bad-timing warnings are called through the
// names imageinput/Progress.h and rendering/BadTiming.h declare.
void ShowBWWarningDialog();
void ShowTWAINWarningModalDlg();
bool ShowBTWarningDialog(const char16_t* text);
bool ShowAccuracyWarningModalDlg();
bool ShowHandwrittenWarningModalDlg();
bool ShowBadStavesWarningModalDlg();
void ShowScannedPageWarningModalDlg();
void ShowPercussionStavesWarningModalDlg();
void ShowTigerScanWarningModalDlg();
// The warning of a dialog number by name, run as the program runs it:
// answers the ending item; *flag gets the show-again flag after it.
int RunWarningByNumber(int dialog, bool* flag);
// The help pages the warnings open go here (default: the desktop's
// handler for the page); tests watch it.
void SetWarningHelpOpener(std::function<void(const char16_t* path)> opener);

// ---- Resolution and password ----
void ShowDpiModalDialog();
void ShowPDFPasswordModalDialog();

// ---- About box and scan dialog ----
void OpenAboutDlg();
int AboutDlgProc(host::Window* target, host::Event& event);
// The texts the about box shows: the version and the build date (fixed at
// build time; tests set their own).
void SetAboutTexts(const std::string& version, const std::string& buildDate);
void OpenScanDlg();

// Installs the dialogs behind the names the libraries call.
void InstallDialogBoxes();

#endif
