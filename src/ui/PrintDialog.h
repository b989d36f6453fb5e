// The print dialog of the Print command: the desktop's (printer or file,
// the page range, the paper) or, without a display, the scripted answers.
// Installed as the print session's dialog (rendering/Printing.h).
#ifndef TALLOWMERE_UI_PRINTDIALOG_H
#define TALLOWMERE_UI_PRINTDIALOG_H

class CPrintOptions;

// Shows the dialog for the options' page range; on confirmation sets the
// chosen pages and the print target (the file, paper and printer).
bool RunPrintDialog(CPrintOptions& options);
void InstallPrintDialog();

#endif
