// Names of the page store's files.
//
// A scan's store number is written as four lower-case hex digits; the
// folder "Dir" + hex(number / 32) holds 32 scans, each with its scan file
// "Scan" + hex(number) and its stored page data "Data" + hex(number); the
// working page data of a score page lie under the same name in "TDir" +
// hex(number / 32). Store numbers are 0 to 32767 (they are 16-bit): any
// other number names no file, so a number taken from a document can never
// reach outside the page store or another scan's files.
#ifndef TALLOWMERE_DOCUMENT_PAGESTORENAMES_H
#define TALLOWMERE_DOCUMENT_PAGESTORENAMES_H

enum class PageStoreFile {
  ScanFolder,    // Dir0001
  WorkFolder,    // TDir0001
  Scan,          // Dir0001:Scan0025
  StoredData,    // Dir0001:Data0025
  WorkingData,   // TDir0001:Data0025
};

constexpr int kMaxStoreNumber = 0x7FFF;

// The program path of a scan's file or folder in the page store (`out`
// holds 261 units). False, `out` empty, for a number outside 0..32767.
bool MakePageStoreName(char16_t* out, int scanId, PageStoreFile kind);
// Creates the scan's "Dir" or "TDir" folder when missing; false when it
// cannot be made.
bool MakePageStoreFolder(int scanId, bool working);

#endif
