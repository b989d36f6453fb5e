// The object and instrument dialogs' reach into the editor, and the
// editor's openers of its item dialogs, as the program (and the tool) set
// them.
#ifndef TALLOWMERE_APP_OBJECTDIALOGWIRING_H
#define TALLOWMERE_APP_OBJECTDIALOGWIRING_H

void InstallObjectDialogHooks();

#endif
