// The progress dialog as page image input uses it.
//
// Headless stand-in: until the dialogs are built the dialog is a log on
// standard error (one line per title and per close) and a record that tests
// can read back. The names and arguments are those of the dialog service.
#ifndef TALLOWMERE_IMAGEINPUT_PROGRESS_H
#define TALLOWMERE_IMAGEINPUT_PROGRESS_H

#include <cstdint>
#include <vector>

// Opens the dialog when it is not open and sets its title to message `title`.
void OpenProgressDialog(int16_t title, bool fileLine, bool initialText);
// Sets the bar (0..100); nothing when no dialog is open.
void UpdateProgressDialog(int value);
void CloseProgressDialog();
// Page `done` of `total` of a long job (a PDF's pages rendered, the images of
// a multi-page TIFF taken in), for a caller that shows it as text.
void ReportPageProgress(int done, int total);
// The black-and-white page warning; headless it is logged and answered.
void ShowBWWarningModalDlg();

namespace imageinput {
struct ProgressLog {
  std::vector<int> titles;  // every title message set, in order
  int lastValue = 0;
  int closes = 0;
  bool open = false;
  bool quiet = false;  // no lines on standard error (benchmarks)
  void (*pageObserver)(int done, int total) = nullptr;  // sees ReportPageProgress
};
ProgressLog& ProgressRecord();
}  // namespace imageinput

#endif
