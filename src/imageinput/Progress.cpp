// Headless progress dialog: logs titles and closes, keeps the bar's value.
#include "imageinput/Progress.h"

#include <cstdio>

namespace imageinput {
ProgressLog& ProgressRecord() {
  static ProgressLog log;
  return log;
}
}  // namespace imageinput

using imageinput::ProgressRecord;

void OpenProgressDialog(int16_t title, bool, bool) {
  auto& log = ProgressRecord();
  log.open = true;
  log.lastValue = 0;
  log.titles.push_back(title);
  if (!log.quiet) std::fprintf(stderr, "progress: message %d\n", title);
}

void UpdateProgressDialog(int value) {
  auto& log = ProgressRecord();
  if (log.open) log.lastValue = value < 0 ? 0 : value > 100 ? 100 : value;
}

void ReportPageProgress(int done, int total) {
  if (auto* observer = ProgressRecord().pageObserver) observer(done, total);
}

void CloseProgressDialog() {
  auto& log = ProgressRecord();
  if (!log.open) return;
  log.open = false;
  ++log.closes;
  if (!log.quiet) std::fprintf(stderr, "progress: closed\n");
}

void ShowBWWarningModalDlg() {
  if (!ProgressRecord().quiet) std::fprintf(stderr, "black-and-white page warning shown\n");
}
