// The File menu's Open, Open PDF, Save and Save As: what the open and save
// dialogs offer, where they start, the names they propose and what is done
// with the choice. The dialogs themselves are host::ChooseFilesToOpen and
// host::ChooseFileToSave (the desktop's file chooser, or scripted answers).
//
// Program paths throughout (':' for '/', host/File.h). Main thread only.
#ifndef TALLOWMERE_UI_FILEDIALOGS_H
#define TALLOWMERE_UI_FILEDIALOGS_H

#include <cstdint>
#include <string>

#include "ui/Choices.h"

// Kept among the user's choices (ui/Choices.h): OpenDir and SaveDir, where
// the dialogs start (the folder of the last file opened or saved through
// them, no trailing ':'), and OpenFilter and SaveFilter, 1 + the format last
// chosen in the open and in the save dialog (SaveFilter decides what Save
// without a dialog writes).

// The formats of the dialog being shown, and the one chosen in its popup
// (0 when the chosen name matches none of entries 1 and up).
extern int gNumTypes;
extern uint32_t gTypesArray[6];
extern char16_t gTypeItemName[6][256];
extern int gCurrentType;
// The partner formats in the save popup (always 2): MusicXML is entry
// g_SaveForCantavelOption + 1, NIFF + 2 and the AIFF audio file + 3.
extern int g_SaveForCantavelOption;
// The document version chosen by the last save through the dialog: 0 the
// current one, 4 or 3 for a partner; what Save without a dialog writes.
extern int g_SaveForInstalledCantavelVersion;

constexpr uint32_t kTypeAll = 0x414C4C20;   // 'ALL '
constexpr uint32_t kTypeScore = 0x53434D53; // 'SCMS'
constexpr uint32_t kTypeTIFF = 0x54494646;  // 'TIFF'
constexpr uint32_t kTypePDF = 0x50444620;   // 'PDF '
constexpr uint32_t kTypeMXML = 0x4D584D4C;  // 'MXML'
constexpr uint32_t kTypeNIFF = 0x4E494646;  // 'NIFF'
constexpr uint32_t kTypeAIFF = 0x41494646;  // 'AIFF'

// The save dialog's modes.
enum { kSaveModePageImage = 2, kSaveModeScore = 3 };

// Open (false) and Open PDF (true): the chosen files go on the queue of
// files to open, which is started also when the dialog is cancelled.
void FileOpen(bool pdfOnly);
// Save without a dialog (23805 score, 23905 page image): 1 when a write was
// started, 0 when there is nothing to save or no remembered name.
int FileSave(int command);
// Save As (23805 or 23806 score, 23905 or 23906 page image). The savers
// write through a temporary file that replaces the chosen one only when
// complete, so a failed or stopped save leaves an old file as it was.
void FileSaveAs(int command);
// Makes FileSave and FileSaveAs the score document's save commands.
void InstallFileDialogHooks();

// The open dialog's filter: whether the file at `posixPath` is shown while
// format `format` of the dialog's gNumTypes is chosen. Folders, and files
// that cannot be looked at, are shown.
bool NavOpenObjectFilterUPP(const std::string& posixPath, int format);

// Dialog events, as the choosers report them.
enum { kNavEventStart = 1, kNavEventPopupSelect = 2, kNavEventEnd = 3 };
// The open dialog: a popup selection sets gCurrentType from the entry's name.
void NavOpenEventProc(int kind, const char16_t* selectedName);
// The save dialog's state between its events.
struct NavSaveData {
  int mode = kSaveModeScore;
  std::u16string proposedName;  // the name the dialog should show
  bool checkShown = false, checkValue = false, checkEnabled = false;
};
// The save dialog: its start (the extra check box and the first proposed
// name) and popup selections (gCurrentType and the name for that format).
int NavSaveEventProc(int kind, const char16_t* selectedName, NavSaveData* data);
// The open dialog's event function for the dialog-object form (not used by
// the program): on the user's open action, the first chosen file is handed
// to the open queue's loader by its type.
enum { kNavEventUserOpen = 4 };
void FileEventProc(int kind, const char16_t* chosenPath, bool openIt);
bool FileFilterProc(const std::string& posixPath);

// The folder part of a program path without its trailing ':' ("" for a bare
// name); the text after the last ':' (the whole path when there is none).
void GetPathFromFilename(const char16_t* path, char16_t* out);
void GetNameFromFilename(const char16_t* path, char16_t* out);
// Replaces the text from the last '.' of the leaf (none: appends) with '.'
// and `extension`; `path` holds 260 units.
void ChangeExtension(char16_t* path, const char16_t* extension);

#endif
