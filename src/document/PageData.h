// Page-data files: the staves, object rectangles, confidences and page
// geometry of a page, kept in the page store beside its scan.
//
// File layout (version 6 written, 0-6 read). Numbers are 32-bit
// little-endian words, 16-bit fields sign-extended:
//   header          n staves + version x 256
//   n staves        left right top bottom; spare system lines thickness midX
//                   midTop rightTop kind; lineGap (IEEE double); has-table;
//                   irregular (only with a table); lines x 1024 samples, each
//                   16-bit big-endian (only with a table); gapStart gapEnd
//   R               rectangle count, then R x (left right top bottom)
//   score id
//   R confidences   x 1000, truncated, clamped to 0..2^32-1
//   page width, page height, origin x, origin y
// Older versions drop fields in turn: 0 has no kind, 1 no later stave field
// and nothing after the score id, 3 no flags or tables, 4 single-byte flags
// and 256-sample tables, 5 single-byte flags and no joins.
//
// Reading checks every count against the file before using it: a stave of
// more than 6 lines, a table or a rectangle list that passes the end of the
// file, or a file that ends early, is damaged and nothing of it is taken
// (message 667). Staves after the 13th and rectangles after the 4,096th are
// read past and dropped.
//
// Writing goes to a temporary file that replaces the old one only once every
// byte is written, so a failed write leaves the old file whole (reported with
// the file layer's text). A page of more than 13 staves, a stave of more than
// 6 lines or more than 4,096 rectangles is refused before anything is
// written (message 664): no reader could take it back whole.
#ifndef TALLOWMERE_DOCUMENT_PAGEDATA_H
#define TALLOWMERE_DOCUMENT_PAGEDATA_H

#include <cstdint>
#include <memory>
#include <vector>

#include "document/PageRecord.h"
#include "platform/Sprite.h"

constexpr int kPageDataVersion = 6;
constexpr int kMaxFileRects = 4096;

// The page image of each page record (kept beside the record).
struct ScanImage {
  sprite_areainfo* image = nullptr;  // a Mem_ block owned here
  sprite_info imageInfo{};
  char imageName[16] = {};
};
extern ScanImage openScanImage;
extern ScanImage readScanImage;
extern ScanImage previewScanImage;
// The image of one of the three page records (null for another record).
ScanImage* ScanImageOf(const readscanattr* rec);
void FreeScanImage(ScanImage* image);

// What to write into one page-data file.
struct PageDataOut {
  const StaveData* staves = nullptr;  // nStaves of them
  int nStaves = 0;
  // Line tables and flags by stave index (may be null: no tables).
  const uint8_t* hasLineTable = nullptr;
  const uint8_t* irregular = nullptr;
  const int16_t (*lineTables)[kMaxStaveLines][kLineTableSamples] = nullptr;
  const ObjRect* rects = nullptr;
  const float* confidence = nullptr;
  int nRects = 0;
  int32_t scoreId = 0;
  int32_t pageWidth = 0, pageHeight = 0, originX = 0, originY = 0;
};
// Version 6 bytes; false (out empty) for more than 13 staves, a stave whose
// line count is outside 0..6, or a rectangle count outside 0..4,096.
bool EncodePageData(const PageDataOut& page, std::vector<uint8_t>* out);

// One page-data file as read.
struct PageDataIn {
  int version = 0;
  int fileStaves = 0;  // stave count in the header
  int nStaves = 0;     // kept: at most 13
  StaveData staves[kMaxPageStaves];
  uint8_t hasLineTable[kMaxPageStaves] = {};
  uint8_t irregular[kMaxPageStaves] = {};
  int16_t lineTables[kMaxPageStaves][kMaxStaveLines][kLineTableSamples];
  int samplesRead = 0;  // samples a line in this version: 0, 256 or 1024
  int fileRects = 0;    // rectangle count in the file
  int nRects = 0;       // kept: at most 4,096
  ObjRect rects[kMaxFileRects];
  float confidence[kMaxFileRects];
  int32_t scoreId = 0;
  bool hasPageSize = false;  // versions 2 and later
  int32_t pageWidth = 0, pageHeight = 0, originX = 0, originY = 0;
};
// Decodes a whole file; with `stavesOnly` the rectangles and confidences are
// checked and skipped. False when the bytes are damaged (see above).
bool DecodePageData(const uint8_t* data, size_t size, bool stavesOnly, PageDataIn* out);

// Reads the working copy of scan `scanId`, else its stored copy. Answers 1
// when one was read, 0 when neither exists, -1 when the one found is damaged
// (message 667 shown).
int ReadPageDataFile(int scanId, bool stavesOnly, PageDataIn* out);
// Writes the bytes as the scan's working or stored copy, creating its folder
// when missing. Null for success, else the failure (already reported).
struct file_error* WritePageDataFile(int scanId, bool working, const std::vector<uint8_t>& bytes);

// Stores the staves of the record (null: openScan, whose scan is currScan;
// another record's scan is ReadingPage) as a version 6 file without
// rectangles. The stored copy of openScan replaces its working copy unless
// the scan is the current score page's.
void storeStaveData(bool workingCopy, readscanattr* rec);
// Finds the staves of the shown image through `findStaves` (which fills
// openScan's staves and answers their count), then stores them. While a
// page is read only clears openScan's staves and, with `report`, shows 1199.
void makeStaveData(bool report, int (*findStaves)());
// Stores the page data of the open page (null: openScan with pagestaves for
// CurrentPage) or of the page being read (its own staves for readPage).
void storePageData(bool newIds, bool workingCopy, readscanattr* rec);
// Loads the page data of the scan at `*scanIndex` (null: currScan) when
// `byScan`, else of the current score page, into the record (null:
// openScan) and, unless keepPageStaves, into pagestaves.
void loadPageData(bool byScan, bool keepPageStaves, readscanattr* rec = nullptr,
                  int* scanIndex = nullptr);
// Loads only the staves (with the file's origin added).
void loadStaveData(readscanattr* rec = nullptr, int* scanIndex = nullptr);

#endif
