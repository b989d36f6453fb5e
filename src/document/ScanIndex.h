// The scan table of the page store and its index file "!Index".
//
// ScanList holds at most 1,024 scans, nScans of them in use, in the order
// the view-pages pane shows them. Code names a scan by its index, which
// moves when scans are removed or sorted; scanId (which names its files)
// and globalId (which score pages refer to) never change.
//
// "!Index", version 3 as written: marker 0x0FFFFFFE, version byte 3, count
// n, topId, then n entries of 383 bytes (scanId, the name as 40 UTF-16 units
// high byte first, dpi, status, flags, globalId, 24 reserved bytes, docPath
// as 130 units low byte first, docPage). Numbers are little-endian. Versions
// 1 (57-byte entries with an 8-bit name) and 2 (97-byte entries) are read.
//
// A damaged index (one that ends inside an entry, holds more than 1,024
// scans, an unknown version, a negative or repeated store number) is
// refused whole with message 667: the
// table stays empty and the file is kept as "!Index.damaged" before the
// next write replaces it. A document path that does not end inside its
// 130 units is read and written as no path (the scan loses its link rather
// than keep a cut one). The index is always rewritten through a
// temporary file, so a failed write leaves the old index whole.
#ifndef TALLOWMERE_DOCUMENT_SCANINDEX_H
#define TALLOWMERE_DOCUMENT_SCANINDEX_H

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr int kMaxScans = 1024;
constexpr int kScanNameUnits = 40;
constexpr int kDocPathUnits = 130;
constexpr int kIndexHeaderBytes = 13;
constexpr int kIndexEntryBytes = 383;
constexpr uint32_t kIndexMarker = 0x0FFFFFFE;
constexpr uint32_t kIndexMarkerV2 = 0x0FFFFFFF;

// status values
enum : uint8_t {
  SCAN_NOT_READ = 0,
  SCAN_BEING_READ = 1,
  SCAN_LINKED = 2,
  SCAN_READ = 3,
  SCAN_SAVED = 4,
};

// flags bits
enum : uint32_t {
  SCANFLAG_READ_NEXT = 1u << 0,
  SCANFLAG_SIDE_FILE_STAVES = 1u << 1,
  SCANFLAG_SELECTED = 1u << 2,
  SCANFLAG_COLLAPSED = 1u << 3,
  SCANFLAG_ACCURACY_WARNING = 1u << 4,
  SCANFLAG_STAVE_MESSAGE = 1u << 5,
  SCANFLAG_NOT_EDITED = 1u << 6,
  SCANFLAG_TARGET_PAGE = 1u << 7,
};

struct ScanRecord {
  int16_t scanId = 0;
  char16_t scanName[kScanNameUnits] = {};
  int16_t dpi = 0;
  uint8_t status = 0;
  uint32_t flags = 0;
  int32_t globalId = 0;
  uint8_t reserved[24] = {};
  char16_t docPath[kDocPathUnits] = {};
  int16_t docPage = 0;
};

extern ScanRecord ScanList[kMaxScans];
extern int nScans;
extern int currScan;  // index shown in the scanned-image window; -1 none
extern int32_t topId;
extern int DodgyPage[kMaxScans];
extern int nDodgyPages;

// --- The index as bytes --------------------------------------------------

std::vector<uint8_t> EncodeScanIndex(const ScanRecord* scans, int n, int32_t top);
// False (outputs untouched) for a damaged index.
bool DecodeScanIndex(const uint8_t* data, size_t size, std::vector<ScanRecord>* scans,
                     int32_t* top);

// --- Operations ------------------------------------------------------------

// Start-up: empties the table, writes an empty index when there is none,
// then reads the index into the table.
void setupScanned();
// Writes the whole table as a version 3 index. False when the write failed
// (reported; the old index is kept).
bool updateScanned();
int32_t createUniqueGlobalScanId();
// Stores openScan's image as a new scan (newScan) or over currScan. False
// when nothing was stored: a full table (message 447) or a scan file that
// could not be written (reported; a replaced scan keeps its old file).
bool storeScanned(bool newScan);
// Takes a newly opened or scanned image into the page store.
void setDpi();
// Removes scan `index` (asking with message 514 when `ask`); 1 when removed.
// Does not write the index.
int removeScanned(int index, bool ask);
void clearReadnextFlags();
void setScanStatusOutputSaved();
void deleteFilePages();
void deleteTempData();

// Links scan `index` to a score document page; false (nothing changed) when
// the path does not fit the 130-unit field with its terminator, or the index
// is not in the table.
bool setScanDocument(int index, const char16_t* path, int page);

#endif
