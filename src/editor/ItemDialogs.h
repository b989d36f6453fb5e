// The object dialogs that open after an item was attached: the text editor,
// the fingering dialog and the chord-diagram editor. Until the dialogs
// themselves exist each opener records its call, and a window layer that
// has the dialog passes it through the hook.
// Main thread only.
#ifndef TALLOWMERE_EDITOR_ITEMDIALOGS_H
#define TALLOWMERE_EDITOR_ITEMDIALOGS_H

#include <string>
#include <vector>

void OpenTextEditDlg();
void OpenFingeringDlg();
void OpenChordDiagramDlg();

// Each call, oldest first, by the opener's name.
std::vector<std::string>& ItemDialogCalls();
// Called after the call is recorded; null: nothing more happens.
extern void (*g_OpenItemDialog)(const char* name);

#endif
