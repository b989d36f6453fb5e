// The page record: one page in memory with its staves, object rectangles
// and page geometry, and the records of the shown, read and preview pages.
//
// The page image itself (`image`, `imageInfo`, `imageName`) and the
// page-data files are the page store's; this header carries the fields the
// score model reads and writes.
#ifndef TALLOWMERE_DOCUMENT_PAGERECORD_H
#define TALLOWMERE_DOCUMENT_PAGERECORD_H

#include <cstdint>

constexpr int kMaxObjRects = 4112;
constexpr int kPageRecordStaves = 15;
constexpr int kMaxPageStaves = 13;
constexpr int kLineTableSamples = 1024;
constexpr int kMaxStaveLines = 6;

// One stave of a page, image pixels.
struct StaveData {
  int16_t left = 0;
  int16_t top = 0;
  int16_t right = 0;
  int16_t bottom = 0;
  int16_t spare = 0;
  int16_t system = 0;
  int16_t lines = 0;
  int16_t thickness = 0;
  int16_t midX = 0;
  int16_t midTop = 0;
  int16_t rightTop = 0;
  int16_t kind = 0;
  double lineGap = 0;
  int16_t gapStart = -1;
  int16_t gapEnd = -1;
};

// Object rectangle: a negative left x marks one not in use.
struct ObjRect {
  int16_t x1 = -1;
  int16_t x2 = 0;
  int16_t y1 = 0;
  int16_t y2 = 0;
};

struct readscanattr {
  ObjRect objRects[kMaxObjRects];
  float objConfidence[kMaxObjRects];
  int16_t nObjRects = 0;
  StaveData staves[kPageRecordStaves];
  int nStaves = 0;
  int nScoreStaves = 0;  // stream slots of the score, slot 0 included
  int dpi = 0;
  uint8_t hasLineTable[kPageRecordStaves] = {};
  uint8_t irregular[kPageRecordStaves] = {};
  int16_t lineTables[kMaxPageStaves][kMaxStaveLines][kLineTableSamples];
  // Per line count 0..6: the stave height below which a stave of that many
  // lines counts as small, worked out from this page's own staves.
  int smallStaveThreshold[kMaxStaveLines + 1] = {};
  int pageWidth = 0;   // 0.2 mm
  int pageHeight = 0;  // 0.2 mm
  int originX = 0;     // image pixels
  int originY = 0;
};

extern readscanattr openScan;     // the page shown in the scanned-image window
extern readscanattr readScan;     // the page being read
extern readscanattr previewScan;  // the view-pages pane's thumbnail

// Staves of the score page shown in the score window.
extern StaveData pagestaves[kPageRecordStaves];
extern int pagenstaves;

#endif
