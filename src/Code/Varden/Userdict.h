// userdict: the user dictionary, words the spelling cost accepts as known.
//
//   userdict_init      loads the user's copy, or the shipped "User/dict.txt"
//   userdict_match     whether a reading core of a string type is a word
//   userdict_nearest, userdict_getword, userdict_nofwords
//   userdict_addword, userdict_delword, userdict_addfile   editing
//   userdict_save      writes the words to the user's copy
//   userdict_setusercopy   where the user's copy is and how it is written
//   userdict_tidyup
//
// Words (at most 31 characters, 8-bit codes) are kept in one buffer and a
// table of offsets sorted case-insensitively, case variants side by side in
// byte order, so that "Allegro" and "allegro" are two words while a second
// "Allegro" is a repeat. Characters at either end of a word that belong to
// neither words nor numbers are cut off ("(dolce)," is "dolce").
//
// A matching reading: a lower-case word or a number only as stored; a
// capitalised one when it equals a stored word from its second character
// on ("Dolce" matches "dolce"); a word in capitals whatever the case stored.
//
// Files: tokens separated by white space. A token longer than 31 characters
// is skipped whole, so that it never becomes two made-up words. Saving
// writes one word a line.
//
// Tags: "Xudicinit" (no memory or no file at set-up), "Xudicfile" (a word
// file to merge that will not open or read), "Xmemudic" (no room for a new
// word), "Xsavudict" (the words could not be saved).
#ifndef TALLOWMERE_CODE_VARDEN_USERDICT_H
#define TALLOWMERE_CODE_VARDEN_USERDICT_H

// Writes `length` bytes as the whole file at `path` so that a failure
// leaves the old file as it was; 1 on success.
using userdict_writer = int (*)(const char* path, const char* bytes, int length);

// The user's own copy of the dictionary (in the user's data folder, never
// the installed one) and the writer that saves it. Set by the program above
// the engine; kept until changed. Without a path, set-up reads the shipped
// list and saving fails with "Xsavudict".
void userdict_setusercopy(const char* path, userdict_writer writer);

const char* userdict_init();
void userdict_tidyup();

// type: 0 lower case, 1 capitalised, 2 capitals, 3 number (spell's string
// types); a type above 4 is a failed check, 4 never matches.
int userdict_match(const char* core, int type);
// The index of the word, or of the stored word sharing the longest start
// with it; -1 for an empty dictionary.
int userdict_nearest(const char* word);
// Word i, at most size - 1 characters; "" when i is out of range.
void userdict_getword(char* out, int size, int i);
int userdict_nofwords();
// *added 1 when the word was new and is now in the list. A word longer than
// 31 characters, or one with no word or number character, adds nothing.
const char* userdict_addword(const char* word, int* added);
void userdict_delword(const char* word);
// Merges a word file (before set-up, into an empty dictionary); any bytes
// at all are safe input.
const char* userdict_addfile(const char* path);
const char* userdict_save();

// For tests: bytes of the word buffer in use (deleted words stay until
// repeats are next removed).
int userdict_bytesused();

#endif
