// The six instrument-name files: for each of three languages the nine group
// names and the instrument names with their abbreviations, loaded once at
// start-up and read by the instrument dialogs, the stave labels and export.
//
// Group-name file: nine zero-terminated strings, group 0 first.
// Instrument-name file: at an item's start a byte of 4-127 begins a
// zero-terminated string; 1 v ends an entry's strings, 2 v is an entry's
// second pair, 3 v ends a group, 0 ends the table. An entry is its name, an
// optional abbreviation, 1 v and an optional 2 v. The k-th entry of each of
// the three files names the same instrument.
//
// The files are stored in the Windows code page; loading turns their upper
// letters into Mac Roman, so text from the buffers is decoded as Mac Roman
// (InstrumentTextToUnicode).
//
// A buffer is exactly its file's size: every walker below is bounded by it
// and stops at a string that is not terminated inside the buffer, so a file
// without its final 0 or with too few groups gives short answers, never a
// read past the buffer.
#ifndef TALLOWMERE_DOCUMENT_INSTRUMENTFILES_H
#define TALLOWMERE_DOCUMENT_INSTRUMENTFILES_H

#include <string>
#include <vector>

// The buffers (null until loaded) and their sizes in bytes (0 until loaded).
extern char* insttypetext;
extern char* instrtext;
extern char* insttypetextD;
extern char* instrtextD;
extern char* insttypetextI;
extern char* instrtextI;
extern long insttypetextSize;
extern long instrtextSize;
extern long insttypetextDSize;
extern long instrtextDSize;
extern long insttypetextISize;
extern long instrtextISize;

constexpr int kInstrumentGroups = 9;

// Loads the six files from the Resources folder `resources` (program path)
// in the order insttypetext, instrtext, insttypetextD, instrtextD,
// insttypetextI, instrtextI. The first file that cannot be opened (the
// file layer shows its error naming the file) or whose buffer cannot be
// allocated (message 454) ends the loading: false, and the buffers of that
// file and the later ones stay null. The caller then sets `quit`.
bool LoadInstrumentFiles(const char16_t* resources);
// Frees all six buffers (shut-down).
void FreeInstrumentFiles();

// One language's pair of files, by the preference "Instrument language":
// 1 the D files, 4 the I files, every other value the default files.
struct InstrumentFileSet {
  const char* groups;
  long groupsSize;
  const char* names;
  long namesSize;
};
InstrumentFileSet InstrumentFilesForLanguage(int instLang);
// The three instrument-name files in lookup order: default, D, I.
InstrumentFileSet InstrumentFilesInLookupOrder(int i);

// The k-th group name (0-8) of a group-name file; null when the file holds
// fewer terminated strings.
const char* InstrumentGroupName(const char* table, long size, int k);

// One entry of an instrument-name file, found by the entry walk.
struct InstrumentEntry {
  const char* name;  // zero-terminated inside the buffer
  const char* abbr;  // null when the entry has none
  long next;         // offset of the next entry
};
// The entry whose name starts at `pos`: the next entry starts two bytes
// after the first code-1 byte after the name's terminator, two bytes later
// still when the byte there is 2 or 3. False at the table's end (a 0 where a
// name would start, or the buffer's end) or for an entry that does not end
// inside the buffer.
bool InstrumentEntryAt(const char* table, long size, long pos, InstrumentEntry* entry);

// The instrument names of group k, as the instrument dialog lists them:
// walking item by item, counting code-3 pairs to reach the group, then each
// string that starts an entry, up to the next code 3 or the table's 0.
// Empty when the file holds fewer groups.
std::vector<const char*> InstrumentGroupEntries(const char* table, long size, int k);

// A string from one of the buffers as UTF-16 (Mac Roman after loading).
std::u16string InstrumentTextToUnicode(const char* text);

#endif
