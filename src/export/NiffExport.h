// Save as NIFF: the whole score as one NIFF 6b file.
//
// SaveNIFFFile indexes the score, collects every string the file needs in a
// first pass (instrument names and abbreviations, then each text in the
// order the second pass meets it), writes the setup section (chunk length
// table, information, one part per stave, the string table) and then the
// data section (pages, systems, staves and their notation).
//
// Notes:
//  1. The file is written to a temporary name in the target's folder and
//     renamed over `path` only when every chunk was written; a failed save
//     leaves an old file at `path` exactly as it was.
//  2. A broken consistency check in the walk shows message 761 once and
//     answers false; the document's saved state, remembered NIFF path and
//     window title change only after a successful save.
//  3. Main thread only (the NIFF call layer's storage is process-wide).
#ifndef TALLOWMERE_EXPORT_NIFFEXPORT_H
#define TALLOWMERE_EXPORT_NIFFEXPORT_H

#include <cstdio>

class CTMReaderIndexer;
class CNiffStringTable;

// `path` is a program path (':'-separated, UTF-16). True when the file was
// written and is in place.
bool SaveNIFFFile(const char16_t* path);

// The path last saved as NIFF (confirmed for saving again without asking).
extern char16_t NIFFileChecked[260];

// The steps of SaveNIFFFile, for its tests.
// First pass: indexes the score and collects every string the file needs.
void PrepareToOutputNiffFile(CTMReaderIndexer& indexer, CNiffStringTable& table);
// Two strings per part, in stave order: the name, then its abbreviation.
void AddInstrumentNamesToStringTable(CNiffStringTable& table);
void AddToStringTable(CNiffStringTable& table, const char16_t* text);
// The setup section on `stream`: chunk lengths, information, the parts and
// the string table; leaves the table's cursor on the first text string.
void OutputNiffSetupSection(FILE* stream, CNiffStringTable& table);
// What a successful save records: type, saved state, paths, window title.
void CloseNiffFile(const char16_t* path);

#endif
