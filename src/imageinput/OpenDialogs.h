// The two dialogs opening files asks: the resolution of an image and the
// password of a protected PDF.
//
// The dialogs themselves belong to the user side, which installs them in
// g_OpenDialogHooks at start-up. They take the answers given here (the
// resolution typed, the password typed) as what the user types; without
// them (the libraries' own tests) each question is logged on standard error
// and answered from those answers, or by the dialog's default (the proposed
// resolution; no password).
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

struct OpenDialogHooks {
  void (*dpi)() = nullptr;       // runs with openScan's resolution at least 150
  void (*password)() = nullptr;  // fills g_PDFPassword
};
extern OpenDialogHooks g_OpenDialogHooks;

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
// For the dialogs: the next resolution answer (false: none given), and the
// typed password (false: no source).
bool TakeDpiAnswer(int* dpi);
bool TakePasswordAnswer(std::u16string* typed);
// Takes the opened image into the page store with openScan's resolution
// (unless a PDF is being opened, whose import does it itself).
void TakeOpenedImage();
}  // namespace imageinput

#endif
