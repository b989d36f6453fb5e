/*
 * Passes three dialog openers through one helper, which logs the opener's name first and then
 * calls the hook if one is set.
 */
#include "editor/ItemDialogs.h"

void (*g_OpenItemDialog)(const char* name) = nullptr;

std::vector<std::string>& ItemDialogCalls() {
  static std::vector<std::string> calls;
  return calls;
}

namespace {

void Open(const char* name) {
  ItemDialogCalls().push_back(name);
  if (g_OpenItemDialog) g_OpenItemDialog(name);
}

}  // namespace

void OpenTextEditDlg() { Open("OpenTextEditDlg"); }
void OpenFingeringDlg() { Open("OpenFingeringDlg"); }
void OpenChordDiagramDlg() { Open("OpenChordDiagramDlg"); }
