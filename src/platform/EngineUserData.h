// The recognition engine's files that belong to the user: kept in the work
// folder, beside the page store, never in the installed data folder.
//
//   <user application data>/Morvantic/Varden/User/dict.txt   the user dictionary
//
// The engine reads the user's copy when there is one, else its shipped seed,
// and saves only to the user's copy (userdict_setusercopy takes these two).
#ifndef TALLOWMERE_PLATFORM_ENGINEUSERDATA_H
#define TALLOWMERE_PLATFORM_ENGINEUSERDATA_H

#include <string>

// POSIX path of the user's copy of the user dictionary; "" when the user's
// application-data folder cannot be found.
std::string EngineUserDictPath();

// Writes `length` bytes as the whole file at `posixPath` through the safe
// file writer (a temporary file renamed over the old one), making missing
// folders first; 1 when every byte was saved, 0 with the old file untouched.
int SaveEngineUserFile(const char* posixPath, const char* bytes, int length);

#endif
