// The resolution and PDF password questions: the dialogs the user side
// installed, or a logged question answered from the given answers.
#include "imageinput/OpenDialogs.h"

#include <cstdio>
#include <algorithm>
#include <deque>
#include <string>

#include "Code/Unicode/Utils/UniString.h"
#include "document/PageRecord.h"
#include "document/PageStoreLinks.h"
#include "host/Alert.h"
#include "imageinput/OpenQueue.h"
#include "platform/File.h"
#include "platform/Msgs.h"

char16_t g_PDFPassword[256] = {};
bool g_OpeningPDF = false;
OpenDialogHooks g_OpenDialogHooks;

namespace imageinput {
namespace {
std::deque<int>& DpiAnswers() {
  static std::deque<int> answers;
  return answers;
}
int g_standingDpi = 0;
std::function<std::u16string()>& PasswordSource() {
  static std::function<std::u16string()> source;
  return source;
}
}  // namespace

OpenDialogLog& OpenDialogRecord() {
  static OpenDialogLog log;
  return log;
}
void SetDpiDialogAnswers(std::vector<int> answers, int standing) {
  DpiAnswers().assign(answers.begin(), answers.end());
  g_standingDpi = standing;
}
void SetPasswordSource(std::function<std::u16string()> source) {
  PasswordSource() = std::move(source);
}
bool TakeDpiAnswer(int* dpi) {
  auto& answers = DpiAnswers();
  if (!answers.empty()) {
    *dpi = answers.front();
    answers.pop_front();
    return true;
  }
  if (g_standingDpi > 0) {
    *dpi = g_standingDpi;
    return true;
  }
  return false;
}
bool TakePasswordAnswer(std::u16string* typed) {
  if (!PasswordSource()) return false;
  *typed = PasswordSource()();
  return true;
}
void TakeOpenedImage() {
  if (g_OpeningPDF) return;
  if (g_OpenQueueLinks.setDpi) g_OpenQueueLinks.setDpi();
  else LoadMainSprite(g_FilesToOpen[0]);
}
}  // namespace imageinput

void ShowDpiModalDlg() {
  if (openScan.dpi < 150) openScan.dpi = 300;
  const int proposed = openScan.dpi;
  imageinput::OpenDialogRecord().dpiProposed.push_back(proposed);
  if (g_OpenDialogHooks.dpi) {
    g_OpenDialogHooks.dpi();
    return;
  }
  int chosen = proposed;
  imageinput::TakeDpiAnswer(&chosen);
  // The file as the user knows it, not in the program's ':' form.
  std::string shown;
  if (!File_PosixPath(scannedFile, &shown)) shown = UnicodeToUTF8(scannedFile);
  std::fprintf(stderr, "resolution dialog: %s proposed %d, answered %d\n", shown.c_str(), proposed,
               chosen);
  if (chosen > 600 || (chosen < 150 && !PreviewMode)) {
    Msgs_Report(0, 567);
    return;
  }
  openScan.dpi = chosen;
  if (PreviewMode) previewDpi = chosen;
  imageinput::TakeOpenedImage();
}

void ShowPDFPasswordModalDlg() {
  ++imageinput::OpenDialogRecord().passwordAsked;
  if (g_OpenDialogHooks.password) {
    g_PDFPassword[0] = 0;
    g_OpenDialogHooks.password();
    return;
  }
  // The question goes through the host's alerts, so that a script can
  // cancel it (item 2); the typed text comes from the password source.
  host::AlertRequest ask;
  ask.id = kPasswordDialog;
  ask.kind = host::AlertKind::Caution;
  ask.text = UnicodeToUTF8(Str_LeafName(scannedFile));
  ask.buttons = {"OK", "Cancel"};
  ask.defaultItem = 1;
  ask.cancelItem = 2;
  std::u16string typed;
  if (host::RunAlert(ask) == 1 && imageinput::PasswordSource()) typed = imageinput::PasswordSource()();
  // The password itself is never logged.
  std::fprintf(stderr, "PDF password dialog: %s\n", typed.empty() ? "no password" : "answered");
  const size_t n = std::min<size_t>(typed.size(), 255);
  typed.copy(g_PDFPassword, n);
  g_PDFPassword[n] = 0;
}
