// Recently used score documents, document names from paths, the free-space
// test that guards writing, and the test for the third and fourth voices.
#ifndef TALLOWMERE_DOCUMENT_RECENTFILES_H
#define TALLOWMERE_DOCUMENT_RECENTFILES_H

#include <cstdint>

constexpr int kRecentFiles = 5;

// Program paths, the most recent first; g_NRecentFiles of them in use.
extern char16_t g_RecentFileList[kRecentFiles][260];
extern int g_NRecentFiles;

// The volume reference kept from start-up. Free space is measured on the
// work folder's file system, which is where the program writes.
extern int16_t CurrentVRefNum;

// Puts `path` first, removing an entry equal to it but for case.
void addRecentFile(const char16_t* path);
// "%d %s%s" of i + 1 and the leaf name and extension of entry i (`text`
// holds 263 units); "" when i is not below g_NRecentFiles.
void makeRecentFileMenuItem(unsigned i, char16_t* text);
// The leaf name of a path, less an extension of at most four units after its
// '.'; `out` holds 260 units.
void copyFilenameOnlyTo(char16_t* out, const char16_t* path);
// Splits at the last ':' after the first unit; `folder` and `leaf` hold 260
// units each.
void splitMacPath(const char16_t* path, char16_t* folder, char16_t* leaf);

// Free bytes on the work folder's file system, 1 GiB (0x40000000) when
// there is that much or more. A file system that cannot be asked is
// reported on standard error and answers 1 GiB, so a failed query never
// reads as a full disc; freeDiscSpaceKnown tells the two apart.
uint32_t freeDiscSpace(const char16_t* unused);
bool freeDiscSpaceKnown(uint32_t* bytes);

// True when a note block, rest or horizontal group of a live slot is in
// voice 2 or 3.
bool scoreUsesVoices34();

#endif
