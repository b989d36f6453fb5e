// The two dialogs opening files asks: the resolution of an image and the
// password of a protected PDF.
//
// Headless stand-in until the dialogs are built: each question is logged on
// standard error and answered from scripted answers, in order, or by the
// dialog's default (the proposed resolution; no password). The names and
// effects are those of the dialog service.
#ifndef TALLOWMERE_IMAGEINPUT_OPENDIALOGS_H
#define TALLOWMERE_IMAGEINPUT_OPENDIALOGS_H

#include <functional>
#include <string>
#include <vector>

constexpr int kPasswordDialog = 182;  // the alert id the password question carries

extern char16_t g_PDFPassword[256];
extern bool g_OpeningPDF;

// Settles openScan's resolution for the image named by scannedFile. The
// value proposed is openScan's (300 when below 150). A chosen value above
// 600, or below 150 outside preview mode, shows message 567 and loads
// nothing; otherwise it becomes openScan's dpi and, unless a PDF is being
// opened, the image is taken in (setDpi).
void ShowDpiModalDlg();
// Leaves the typed password in g_PDFPassword (empty: cancelled). Headless
// the question is a host alert (id kPasswordDialog, OK or Cancel) and the
// text comes from the password source.
void ShowPDFPasswordModalDlg();

namespace imageinput {
struct OpenDialogLog {
  std::vector<int> dpiProposed;  // the value each resolution dialog proposed
  int passwordAsked = 0;
};
OpenDialogLog& OpenDialogRecord();
// The next answers of the resolution dialog (typed values), used in order;
// once they run out, `standing` (when above 0) answers every question.
void SetDpiDialogAnswers(std::vector<int> answers, int standing = 0);
// Where the password dialog's typed text comes from; null: none typed.
void SetPasswordSource(std::function<std::u16string()> source);
}  // namespace imageinput

#endif
