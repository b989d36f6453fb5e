// The slur and hairpin tracer: thin lines followed through the page image
// (with its stave lines) from a start point to the left and to the right,
// a trace for each run a line forks into, for the curve assembler to join.
//
// The image is 1 bit a pixel, rows `rowBytes` long, bit 0 of a byte its
// leftmost pixel, 1 ink. Traces advance |d| columns at a time, sample every
// |d|-th row and keep a point every fourth column step, so point k of a
// trace lies at the start column -/+ 4|d|k.
#ifndef TALLOWMERE_RECOGNITION_SLURTRACER_H
#define TALLOWMERE_RECOGNITION_SLURTRACER_H

#include <cstdint>
#include <functional>

#include "reading/PageRecords.h"
#include "recognition/CurveAssembly.h"

// The clock the search's guard on slow starts reads, in centiseconds. The
// program reads real time (Time_Monotonic); SlurWorkClock counts the
// tracer's work instead, so that a read's curves do not depend on the
// machine's speed or load. nullptr restores real time.
using SlurClock = uint32_t (*)();
void SetSlurClock(SlurClock clock);
uint32_t SlurWorkClock();
// Work steps the counting clock takes for a centisecond: about what a
// release build does in one (bench/reading/slurs_bench shows both).
constexpr uint32_t kSlurWorkPerCentisecond = 80000;

// The visited-pixel map of one stave's search band, rows top..bottom of an
// image of `rowBytes` a row; a row outside maps to the nearer end. False
// when it cannot be had. Freed by TSfreeDone (and by the next TSallocDone).
bool TSallocDone(int top, int bottom, int rowBytes);
// Tests: the visited map cannot be had.
extern bool g_FailSlurDoneArea;
void TSfreeDone();
bool TSdone(int x, int y, int width);

// The stave whose lines the traces test against (page stave s).
void TSsetStave(const stave* staves, int s);

// Fills the tracer's state with the traces from the ink at (x, y) in the
// direction and step d (negative: leftward), the runs kept between rows
// top0 and bottom0, the stave band stTop..stBottom. Returns 1.
int TSsearch(const uint8_t* image, int width, int rowBytes, int x, int y, int d, int top0, int bottom0, int stTop,
             int stBottom);
// Follows trace NRecs from column x with the run top..bottom, one branch
// for each further run it meets.
void TSRecSearch(const uint8_t* image, int width, int rowBytes, int x, int top, int bottom, int d, int thickRuns,
                 int lineHits, int doneHits, int* bend, int top0, int bottom0, int stTop, int stBottom);
// The tracer's state after a TSsearch, as the assembler takes it.
void TScopy(recbuf* out);

// One stave's band: the rows searched and the rows of the stave itself
// (widened a little), both within the image.
struct SlurBand {
  int top, bottom;            // the search band
  int staveTop, staveBottom;  // the stave band
};

// Joins the two sets of traces of a start at column x; true when the
// stave's curves and hairpins are full and the search of the stave ends.
using SlurAssembler = std::function<bool(recbuf* left, recbuf* right, int x)>;

enum class BandScan { kDone, kStopped, kNoMemory };

// Scans the band of page stave s from its left end to its right end, row
// by row, for ink no trace has examined, traces each start both ways and
// hands it to `assemble`. `shift` and `e` are the search's tolerance and
// tracing step; `accuracy` 1 scans more finely. kStopped when the read was
// stopped (MTcheck), kNoMemory when the band's visited map could not be had.
BandScan ScanSlurBand(const uint8_t* image, int width, int rowBytes, const stave* staves, int s,
                      const SlurBand& band, int shift, int e, int accuracy, recbuf* left, recbuf* right,
                      const SlurAssembler& assemble);

#endif
