// Curve assembly: the traces that the slur tracer followed from one start
// point to the left and to the right are joined pair by pair, each joined
// line is classed as a curve (slur or tie), one straight line of a hairpin,
// or nothing, and the longest line that passes is stored as a `slurtie` or
// `hairpin` record unless it runs through other objects or repeats a curve
// already held. Curves are compared through tables of cubic Bezier curves.
//
// A line's point columns are not stored: point i of a line that starts at
// column x0 lies at x0 + 4·e·i, e being the tracing step.
#ifndef TALLOWMERE_RECOGNITION_CURVEASSEMBLY_H
#define TALLOWMERE_RECOGNITION_CURVEASSEMBLY_H

#include <cstdint>

#include "reading/PageRecords.h"
#include "recognition/CurveJoining.h"

// The tracer follows at most this many traces from a start point in one
// direction, each of at most this many points.
constexpr int kTraceCount = 8;
constexpr int kTracePoints = 500;

// The traces from one start point in one direction, the start point first.
// Point k of a trace lies at the start column ∓ 4·e·k (minus for the
// leftward set).
struct recbuf {
  uint8_t ntraces;                               // traces in use
  int16_t ys[kTraceCount][kTracePoints];         // point rows
  int16_t npoints[kTraceCount];                  // points of each trace
  uint8_t thick[kTraceCount][kTracePoints];      // 1: the ink run there was thick
  uint8_t online[kTraceCount][kTracePoints];     // 1: the point lies on a stave line
};

// A line being classed: a leftward trace reversed, joined with a rightward
// one (so up to two traces long).
constexpr int kLinePoints = 2 * kTracePoints;
struct CurveLine {
  int n = 0;
  int rows[kLinePoints];
  uint8_t thick[kLinePoints];
  uint8_t online[kLinePoints];
};

// Joins each leftward trace of `left` with each rightward trace of `right`
// (both from start column `start`, tracing step `e`), keeps the longest
// joined line that classes as a curve or a hairpin line and stores it:
// a curve from `firstCurve` on (a repeat of one of the first `engineCurves`
// curves, the engine's, is dropped; a curve lying on one of this stave's
// keeps the one with more bulge), or a hairpin line from `firstHairpin` on
// (of two lines on each other the longer stays). `gap` is the stave's
// integer gap, [bandTop, bandBottom] its stave band, `k` its place in the
// group from page stave `g`; `texts` are the boxes of the texts not yet
// used. The on-line flags of both sets are completed in place. At most 512
// curves and 768 hairpin records are held.
void processCoords(recbuf* left, recbuf* right, int start, int e, slurtie* curves, int firstCurve, int* curveCount,
                   hairpin* hairpins, int firstHairpin, int* hairpinCount, int gap, int bandTop, int bandBottom,
                   const stave* staves, int staveCount, int k, int g, const note* notes, int noteCount,
                   symbol* symbols, int* symbolCount, const TextBox* texts, int textCount, int engineCurves);

// Classes `line` (step e, stave gap `gap`, stave band [bandTop, bandBottom]):
// 0 rejected, 1 a straight hairpin line, 2 a curve. A curve may have been
// shortened at both ends (*startColumn moves with its first point) and gets
// its `centre`, `height` and extreme row.
int TSanalyseline(CurveLine* line, int e, int gap, int* centre, int* height, int* extremeRow, int* startColumn,
                  int bandTop, int bandBottom);

// True unless seven eighths or more of the n rows lie within tolerance / 2
// of their common level (a flat line); always true for n ≤ 8.
bool curvedfit(const int* rows, int n, int tolerance);

// Fills `table` (256 rows) with the cubic Bezier curve from (x1, y1) over
// the extreme point (cx, cy) to (x2, y2): entry i is its row at column
// x1 + i·step. Returns the step.
constexpr int kBezierTableSize = 256;
int makeBezierTable(int x1, int y1, int cx, int cy, int x2, int y2, int* table);

// The row of the same Bezier curve at `column`, sampled `samples` times.
uint16_t getbeziercoord(int x1, int y1, int cx, int cy, int x2, int y2, int column, int samples);

// Mean error of the `count` rows against a Bezier curve from the first row
// to the last whose control row lies beyond row `end`; points flagged in
// `skip` are not compared. 100 when fewer than five rows or none compared.
// The last two arguments are not used.
int bezierfit(const int* rows, const uint8_t* skip, int count, int end, int, int);

#endif
