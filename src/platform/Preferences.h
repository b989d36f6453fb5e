// The preferences store: the user's choices between runs, kept as one group
// of a key file at $XDG_CONFIG_HOME/tallowmere/preferences (~/.config when
// the variable is unset). Keys are used exactly as given (a key holding
// '=', '[', ']' or a line break, which the file cannot hold, is never
// stored and reads as its default); texts are kept as strings, numbers as
// 32-bit integers.
//
// The file is read once, on the first call, into memory; the Set calls
// change only the memory, and Prefs_Synchronise writes the whole store at
// once through the safe file writer, so a failed write leaves the old file
// as it was. A file that cannot be read or parsed is set aside as
// "preferences.damaged" beside it (one message on standard error) and the
// store starts empty, so every choice takes its default.
//
// Main thread only.
#ifndef TALLOWMERE_PLATFORM_PREFERENCES_H
#define TALLOWMERE_PLATFORM_PREFERENCES_H

#include <cstdint>
#include <string>
#include <vector>

// The first argument is not used; the last chooses the current user (every
// caller passes true; here there is only the current user's file).
//
// The stored text, in a buffer of 512 units that the next call overwrites
// (at most 511 units are taken), or `def` itself when the key has no text.
const char16_t* ReadRegString(short unused, const char16_t* key, const char16_t* def, bool currentUser);
void SetRegString(short unused, const char16_t* key, const char16_t* value, bool currentUser);
// The stored number, or `def` when the key has none or holds something else.
int32_t ReadRegInt(short unused, const char16_t* key, unsigned long def, bool currentUser);
void SetRegInt(short unused, const char16_t* key, unsigned long value, bool currentUser);

// Binary values are not kept: these do nothing.
void ReadRegBytes(short unused, const char16_t* key, void* data, long* length, bool currentUser);
void SetRegBytes(short unused, const char16_t* key, const void* data, long length, bool currentUser);
void GetRegistryData();
// The program's preferences identifier.
std::u16string keyName();

// The store's file: the default path above, or another one (the tool's
// --file and the tests); choosing a file drops what was in memory and reads
// it on the next call.
std::string Prefs_DefaultFile();
void Prefs_UseFile(const std::string& path);
const std::string& Prefs_File();
// Writes the whole store; false, after a message on standard error, when it
// cannot be written (the folder is made first when missing).
bool Prefs_Synchronise();

// What the file holds for a key, for the tool: false when the key is not
// stored; `text` is the stored value (UTF-8, escapes undone).
bool Prefs_StoredValue(const char16_t* key, std::string* text);

#endif
