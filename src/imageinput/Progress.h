// The progress dialog and the black-and-white page warning as page image
// input and the other long operations call them.
//
// The dialogs themselves belong to the user side, which installs them in
// g_ProgressDialogHooks at start-up; without them (the libraries' own
// tests, the command-line tool) each call is kept in a record that tests
// read back and, unless quiet, logged on standard error.
#ifndef TALLOWMERE_IMAGEINPUT_PROGRESS_H
#define TALLOWMERE_IMAGEINPUT_PROGRESS_H

#include <cstdint>
#include <vector>

// Opens the dialog when it is not open and sets its title to message `title`
// (looked up here) or to the text `title`. `fileLine`: the detail line names
// the page image worked on; `initialText`: the dialog's note (string 1183).
void OpenProgressDialog(int16_t title, bool fileLine, bool initialText);
void OpenProgressDialog(const char16_t* title, bool fileLine, bool initialText);
// Sets the bar (0..100); nothing when no dialog is open.
void UpdateProgressDialog(int value);
void CloseProgressDialog();
// Page `done` of `total` of a long job (a PDF's pages rendered, the images of
// a multi-page TIFF taken in), for a caller that shows it as text.
void ReportPageProgress(int done, int total);
// The black-and-white page warning (the caller tests its flag).
void ShowBWWarningModalDlg();

struct ProgressDialogHooks {
  void (*open)(const char16_t* title, bool fileLine, bool note) = nullptr;
  void (*update)(int percent) = nullptr;
  void (*close)() = nullptr;
  void (*bwWarning)() = nullptr;
};
extern ProgressDialogHooks g_ProgressDialogHooks;

namespace imageinput {
struct ProgressLog {
  std::vector<int> titles;  // every title message set, in order (0 for a text)
  int lastValue = 0;
  int closes = 0;
  bool open = false;
  bool quiet = false;  // no lines on standard error (benchmarks)
  void (*pageObserver)(int done, int total) = nullptr;  // sees ReportPageProgress
};
ProgressLog& ProgressRecord();
}  // namespace imageinput

#endif
