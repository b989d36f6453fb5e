// Stave finding: drives the engine's stave finder over a page, turns its
// line models into stave records with line tables, joins a stave found in
// two halves, groups the staves into systems by the ink joining them at
// their left ends, drops staves of three lines or fewer, and marks the
// scan when nothing usable was found, when the page holds more staves than
// its 13 records keep (the rest are not read) or its resolution is too low.
#ifndef TALLOWMERE_READING_STAVEFINDING_H
#define TALLOWMERE_READING_STAVEFINDING_H

#include <cstdint>

#include "document/PageRecord.h"
#include "reading/PageRecords.h"

// Preferences read here: stave lines printed dotted, and whether removing
// staves of three lines or fewer is worth a message on the scan.
extern bool g_ReadingDottedStavelinePaper;
extern bool ShowPercussionStavesWarning;

// Reasons kept in bits 8-15 of a scan's flags with the pending-message bit.
enum : int {
  kReasonNoStaves = 0,
  kReasonStavesRemoved = 2,
  kReasonTooManyStaves = 3,  // the page holds more staves than a page can keep
  kReasonResolution = 5,
};
// The stave finder's result when its finishing step failed.
constexpr int kFinderFinishFailed = 9999;
// Numbered texts of stave finding.
enum : int {
  kMsgFindingStaves = 542,
  kMsgEngineSetUpFailed = 1290,
};

// What stave finding asks of the engine: set up, find, the stave queries,
// release. The engine's own entry points unless a test lends others.
struct StaveFinderEngine {
  int (*initialise)();
  const char* (*setup)(const unsigned char* bits, int width, int height, int dotted);
  // 0 done, 1 stopped (or no ink to look at), kFinderFinishFailed when
  // it ran to its end without a stave it could keep.
  int (*find)(int six, void (*progress)(int), int (*carryOn)(int));
  int (*nofstaves)();
  int (*noflines)(int s);
  int (*systemnum)(int s);
  int (*leftposn)(int s);
  int (*rightposn)(int s);
  int (*lineposn)(int s, int line, int x);
  int (*linethickness)(int s);
  int (*lineedgestddev)(int s);
  void (*release)();
};
const StaveFinderEngine& EngineStaveFinder();
// Lends another engine (null: back to the real one).
void SetStaveFinderEngine(const StaveFinderEngine* engine);

// The reading progress of the page being read, lent by the reading task:
// `start` sets a budget of 100 blocks at 0, `report` takes the finder's
// percentages. Unset (or another page): the progress dialog, when shown.
struct ReadingProgressHooks {
  void (*start)() = nullptr;
  void (*report)(int percent) = nullptr;
};
extern ReadingProgressHooks g_ReadScanProgress;

// Finds the staves of `page` (its image is `bits`, rows of words + 1 32-bit
// words) into `staves` (room for 13) with their line tables and flags in
// `page`. True when the finder ran to its end, even with no staves.
bool FindStaves(const char* bits, int words, int rows, stave* staves, int* count, readscanattr* page);

// True when every stave of more than three lines is at least 40 pixels
// high. With `staves` null, openScan's stored staves are checked. With
// `text` (room for `capacity` units) and a small stave, the advice for the
// user is composed there, cut at the buffer's end. `dpi` is the scan's.
bool checkResolution(char16_t* text, int capacity, const stave* staves, int count, int dpi);

// On a page of staves of one to three lines only, gives the first one-line
// stave a line spacing: dpi / 12, or from the engine's noteheads when it
// read any (`headHeights`: sum and number of their box heights).
void SetStaveGapForOneLineStaves(stave* staves, int count, int dpi, long headHeightSum, int heads);

#endif
