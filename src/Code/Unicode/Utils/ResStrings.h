// Numbered string resources, loaded from the program's resource folder.
//
// The resource folder holds strings.tsv: one string a line, its number, a
// tab and its text in UTF-8 ("\n", "\t" and "\\" stand for a line break, a
// tab and a backslash; lines starting with '#' and blank lines are skipped).
// Other resources are files named by type and number: <folder>/TEXT/128
// (a type's trailing blanks dropped).
//
// The folder is, in this order: the environment variable
// TALLOWMERE_RESOURCES; ../share/tallowmere beside the executable (the
// installed layout, bin/ and share/ side by side); the source tree's
// resources/ (running from a build folder). The first that holds
// strings.tsv wins.
//
// Message texts are printf formats whose arguments the calling code passes,
// so a text may use only the conversions its callers pass, in order
// (ResArgKinds below). A text with more conversions, or of other kinds, is
// refused when the table is loaded: it is reported on standard error with
// its number, kept in ResStrings_Problems(), and loads as the empty text.
#ifndef TALLOWMERE_CODE_UNICODE_UTILS_RESSTRINGS_H
#define TALLOWMERE_CODE_UNICODE_UTILS_RESSTRINGS_H

#include <string>
#include <vector>

// Loads string `id` into `buffer`: at most capacity - 1 units and a
// terminator; the empty string when there is no such string. Any thread.
int UniLoadString(void* instance, unsigned id, char16_t* buffer, int capacity);
// The same as 8-bit text (UTF-8, the system code page), cut to capacity - 1
// bytes without splitting a character.
int LoadStringA(void* instance, unsigned id, char* buffer, int capacity);

// Whether string `id` exists (an empty text exists).
bool ResStrings_Has(unsigned id);
// The UTF-16 text of string `id`; false when there is none.
bool ResStrings_Get(unsigned id, std::u16string* text);

// The argument kinds the callers of message `id` pass, one letter each:
// 'i' an integer (d i o u x X c), 's' a UTF-16 string, 'f' a double,
// 'p' a pointer. "" for a message that takes none. "#N" marks a text that
// is not a printf format but takes the placeholders %1 ... %N (N at most 9)
// of the String constructors from a ResId, and no other conversion.
const char* ResArgKinds(unsigned id);
// Adds or replaces the kinds of one number for the rest of the run (tests);
// takes effect at the next load.
void ResDeclareArgsForTesting(unsigned id, const char* kinds);
// Checks a text against the kinds its callers pass; false with a reason.
bool ResCheckFormat(const std::u16string& text, const char* kinds, std::string* why);

// The resource folder in use ("" when none was found), and a switch to
// another one (tests); the strings are loaded again from it.
std::string ResStrings_Folder();
void ResStrings_UseFolder(const std::string& folder);
// Every refusal of the last load: "message 447: ..." and so on.
std::vector<std::string> ResStrings_Problems();
// The numbers of all strings loaded.
std::vector<unsigned> ResStrings_Numbers();

#endif
