// The work folder, the page store folder inside it, and the deletions and
// copies the page store uses on its numbered scratch folders.
//
//   work folder      the user's application-data folder + ":Morvantic"
//   page store       work folder + ":ZodedUrura_v5", with "Saved", "PDF",
//                    "Transfers" and the scan index "!Index"
//   seed copy        "Resources:Default ZodedUrura:", copied into a page
//                    store that has no index yet
//
// Every deletion here stays inside the page store folder: a path outside it,
// one that climbs out of it with "..", or one that passes through a symbolic
// link is refused, and a link met inside a folder being wiped is removed as a
// link, never followed.
#ifndef TALLOWMERE_PLATFORM_WORKFOLDER_H
#define TALLOWMERE_PLATFORM_WORKFOLDER_H

#include <cstdint>

// The application folder as a program path ending with ':' (set at
// start-up), and the work folder without a trailing ':'.
extern char16_t CurrentFilePath[261];
extern char16_t ZodedUruraPath[261];

// Items the last wipe of a folder visited.
extern int32_t gNWiped;

// Standard folders (created when missing): 260 units, no trailing ':'.
// False after the folder service's two messages.
bool GetUserTemporaryItemsFolder(char16_t* out);
bool GetGlobalApplicationDataFolder(char16_t* out);
bool GetUserApplicationDataFolder(char16_t* out);
bool GetUserDocumentsFolder(char16_t* out);

// output = CurrentFilePath + name ("Resources:otable"); names under
// "Resources:" are taken from the program's resource folder.
void MakeFullFileName(char16_t* output, const char16_t* name);
// output = ZodedUruraPath + ":ZodedUrura_v5:" + name.
void MakeZodedUruraFileName(char16_t* output, const char16_t* name);

// Sets ZodedUruraPath to the user's application-data folder + ":Morvantic"
// and runs initialiseZodedUruraFolder; false when the data folder cannot be
// found.
bool SetUpWorkFolder();
// Creates the work folder, the page store and its three folders, and fills
// a page store that has no "!Index" from an older page store or the seed.
void initialiseZodedUruraFolder();

// When the folder holds a data file numbered 0000 to 001f, deletes every
// item directly inside it. Answers 0.
int File_WipeNumberedFiles(const char16_t* folder);
// Empties and removes prefix0000, prefix0001, ... up to the first that is
// missing or holds none of its data files. Answers 0.
int File_WipeNumberedDirs(const char16_t* prefix);
// Deletes everything inside the folder but names beginning with '.'; the
// folder stays. Answers 0.
int File_WipeDirectory(const char16_t* folder);
// Deletes the folder (or file) and everything inside it. Answers 0.
int File_Wipe(const char16_t* path);
// Copies every file and folder inside `source` into `dest`, replacing files
// of the same name; 1 when everything was copied.
int Folder_CopyContents(const char16_t* source, const char16_t* dest);

#endif
