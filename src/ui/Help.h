// The Help menu's entries, the help documents and web pages, and whether
// the two partner programs are installed.
//
// Documents and web addresses go to the desktop's handlers (host/Launch.h);
// a browser the user chose ("Web Browser File") is started only when the
// desktop has no handler for an address, directly, with the address as its
// one argument. Main thread only.
#ifndef TALLOWMERE_UI_HELP_H
#define TALLOWMERE_UI_HELP_H

#include <cstdint>

#include "platform/Menu.h"
#include "ui/Choices.h"

// The Help menu's commands (the menu is platform/Menu.h's kHelpMenuId).
enum : uint32_t {
  kHelpManualCommand = 32000,
  kHelpWebCommand = 32001,
  kHelpScanTipsCommand = 32006,
  kHelpHandwritingCommand = 32018,
};
// The help documents, in the resource folder.
extern const char* const kHelpManualFile;       // "VKL Help.pdf"
extern const char* const kHelpScanTipsFile;     // "ScanTipsL.htm"
extern const char* const kHelpHandwritingFile;  // "HandwritingTips.htm"

// The choice "Web Browser File" (WebBrowserFile, ui/Choices.h) is the
// program path of the browser the user chose, empty for none.
// The partner programs' major versions are document/Transfer.h's
// g_CantavelVersionInstalled and g_Q4VersionInstalled.

// Appends the program's entries to the Help menu (nothing when there is no
// Help menu).
void SetHelpMenu();
// The Help menu's commands: true when `command` is one of them.
bool DoHelpCommand(uint32_t command);

// Opens a document with the desktop's program for it: 0 when the path names
// no file, else 1 (whether a program showed it is not known).
int OpenDocument(const char16_t* path);
// Shows a local HTML document (the warning dialogs' help buttons).
void OpenHTML(const char16_t* path);
// Shows a web address: 0 when shown and when no handler nor browser is
// there; else the failure (message 578 shown when the browser cannot run).
int OpenWebPage(const char16_t* address);
// Linux keeps no application signatures: always -43 (file not found).
struct FSSpec;
int GetFSSpecFromAppCreator(uint32_t signature, FSSpec* out);
// Looked up once each; later calls answer the first result.
bool CantavelInstalled();
bool Q4Installed();
// How often each has looked (tests).
int PartnerLookups();
void ResetPartnerLookupsForTesting();

#endif
