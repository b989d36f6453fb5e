// The progress calls: the record every call keeps, then the dialog the user
// side installed, or a line on standard error without one.
#include "imageinput/Progress.h"

#include <cstdio>

#include "platform/Msgs.h"

// Keeps one shared progress record and passes each event on to the user side. Opening, updating
// and closing change the record first and then call the matching hook; without hooks, opening and
// closing print a line unless the record is quiet. Updates and closes count only while the record
// says a dialog is open. The page observer and the warning hook work whether or not a dialog is
// open.
ProgressDialogHooks g_ProgressDialogHooks;

namespace imageinput {
ProgressLog& ProgressRecord() {
  static ProgressLog log;
  return log;
}
}  // namespace imageinput

using imageinput::ProgressRecord;

namespace {
void Opened(int title) {
  auto& log = ProgressRecord();
  // Opening again while a dialog is open starts the bar at 0 and records another title; opens do
  // not nest, so one close ends them.
  log.lastValue = 0;
  log.open = true;
  log.titles.push_back(title);
}
}  // namespace

void OpenProgressDialog(int16_t title, bool fileLine, bool initialText) {
  Opened(title);
  if (g_ProgressDialogHooks.open) {
    char16_t text[256] = {};
    Msgs_Lookup(title, text, 255);
    g_ProgressDialogHooks.open(text, fileLine, initialText);
  } else if (!ProgressRecord().quiet) {
    std::fprintf(stderr, "progress: message %d\n", title);
  }
}

void OpenProgressDialog(const char16_t* title, bool fileLine, bool initialText) {
  Opened(0);
  if (g_ProgressDialogHooks.open) g_ProgressDialogHooks.open(title ? title : u"", fileLine, initialText);
  else if (!ProgressRecord().quiet) std::fprintf(stderr, "progress: a titled step\n");
}

void UpdateProgressDialog(int value) {
  auto& log = ProgressRecord();
  if (!log.open) return;
  // The hook gets the clamped value, so -5 arrives as 0 and 130 as 100.
  log.lastValue = value < 0 ? 0 : value > 100 ? 100 : value;
  if (g_ProgressDialogHooks.update) g_ProgressDialogHooks.update(log.lastValue);
}

void ReportPageProgress(int done, int total) {
  if (auto* observer = ProgressRecord().pageObserver) observer(done, total);
}

void CloseProgressDialog() {
  auto& log = ProgressRecord();
  if (!log.open) return;
  log.open = false;
  ++log.closes;
  if (g_ProgressDialogHooks.close) g_ProgressDialogHooks.close();
  else if (!log.quiet) std::fprintf(stderr, "progress: closed\n");
}

void ShowBWWarningModalDlg() {
  if (g_ProgressDialogHooks.bwWarning) g_ProgressDialogHooks.bwWarning();
  else if (!ProgressRecord().quiet) std::fprintf(stderr, "black-and-white page warning shown\n");
}
