// What the page drawing pass draws through: lines, fills, music-font
// symbols and the renderer's stave-group memory, in document units (x to
// the right, y upwards: callers negate their depths).
//
// Every call is also written to the pass trace while one is kept, so the
// drawing of a page can be compared call by call; while BlankDraw is set
// nothing is drawn and nothing traced. The drawing itself is the score
// renderer's (rendering/ScoreRenderer.h).
#ifndef TALLOWMERE_RENDERING_PASSDRAWING_H
#define TALLOWMERE_RENDERING_PASSDRAWING_H

#include <string>
#include <vector>

#include "host/Port.h"
#include "rendering/ScoreRenderer.h"

namespace passdraw {

// The trace: one line per call.
void StartTrace();
void StopTrace();
bool Tracing();
const std::vector<std::string>& Trace();
void TraceNote(const std::string& line);  // pass boundaries and the like
// Measuring passes draw nothing, as BlankDraw does.
void SetQuiet(bool quiet);
bool Quiet();
// Holds BlankDraw set while a measuring pass calls a drawing helper of its
// own.
class QuietWhileMeasuring {
 public:
  QuietWhileMeasuring();
  ~QuietWhileMeasuring();
  QuietWhileMeasuring(const QuietWhileMeasuring&) = delete;
  QuietWhileMeasuring& operator=(const QuietWhileMeasuring&) = delete;

 private:
  unsigned char saved_;
};

// Where the drawing goes: the window position of the document origin
// (pixels, as the score window passes it) and the top-left corner of the
// rectangle being drawn, whose picture is the current port.
void SetWindowOrigin(int x, int y);
void SetRedrawRegion(const host::PortRect& r);
// The stack the stave starts of the page push their group records on.
void SetBracketStack(StaffBracketStack* stack);

// Colour numbers, and two of the drawing's own: the page's background and
// the red of a missing barline.
constexpr int kPageColour = -2;
constexpr int kWarningColour = -1;
void SetColour(int index);
int Colour();
// A horizontal or sloping line of `thickness` from (x1, y1) to (x2, y2).
void Line(double x1, double y1, double x2, double y2, double thickness);
// A filled rectangle from (x, y) over w right and h up (h < 0: down).
void Fill(double x, double y, double w, double h);
// A music-font symbol by name with its anchor at (x, y).
void Symbol(const char* name, double x, double y);
// A time-signature number centred on depth y (document y) at x.
void TimeNumber(int value, double x, double y);

// Renderer state of the present stave and group.
void SetCurrentStaff(int dstave, int slot);
// Grace size (two thirds) for the symbols that follow.
void SetAppoggiatura(bool on);
int VLineGap(int slot);
double ScaleToStaff(double v);
int ScaleToStaff(int v);
double AsIntegerPixelX(double x);
double OneDeviceUnit();
double ZoomFactor();
void SetZoomFactor(double z);
// Height of the scan strip, 65,536 when none is shown.
int OutImageHeight();
void SetOutImageHeight(int h);

// Barline memory of the present stave line.
void OnStartOfNewStaff();
void RememberBarlinePosition(double x, double y);
void GetTopOfBarline(double* x, double* y);
bool IsStaffJoinedToPreviousStaff(int dstave);
bool IsStaffInSameSystemAsPreviousStaff(int dstave);
bool IsStaffInSameSystemAsNextStaff(int dstave);
void OnNewStaff(int dstave, double x, double top, double bottom);
// Draws one barline part; answers the x of the next part.
double DrawBarline(double x, double y1, double h1, double y2, double h2, double thickness);
// The two repeat dots about depth y; answers x + 5.
double DrawRepeatDots(double x, double y, double gap);
double NormalBarlineThickness();
double ThickBarlineThickness();
bool IsPrinting();
void SetIsPrinting(bool printing);

}  // namespace passdraw

#endif
