/*
 * Passes the page pass's drawing calls on to CScoreRenderer and, while a trace is kept, first
 * appends a text line for the lines, fills, symbols and barlines it is given. Two flags silence
 * it: the file's own g_quiet and the global BlankDraw, which Quiet() joins. A drawing call under
 * g_quiet raises BlankDraw for its own duration and then puts the old value back. The remaining
 * functions hand renderer state straight through, in quiet passes too. Colour, trace and bracket
 * stack are file-wide variables, so one pass at a time can use them.
 */
#include "rendering/PassDrawing.h"

#include <cstdarg>
#include <cstdio>

#include "platform/Fonts.h"
#include "platform/Gfx.h"
#include "rendering/Primitives.h"
#include "rendering/ScoreRenderer.h"
#include "rendering/SymbolHelpers.h"

namespace passdraw {

namespace {

bool g_tracing = false;
bool g_quiet = false;
std::vector<std::string> g_trace;
int g_colour = 7;
StaffBracketStack* g_brackets = nullptr;

void Add(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void Add(const char* fmt, ...) {
  // Tested before any formatting, so an untraced or quiet call costs no more than this check. A
  // longer line is cut to the 255 characters that fit the buffer.
  if (!g_tracing || Quiet()) return;
  char line[256];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(line, sizeof line, fmt, args);
  va_end(args);
  g_trace.emplace_back(line);
}

using QuietScope = QuietWhileMeasuring;

}  // namespace

// Saves the old value instead of clearing on exit, so scopes can nest: with BlankDraw 0 and
// g_quiet set, the outer one saves 0, an inner one saves 1, and unwinding ends at 0 again.
QuietWhileMeasuring::QuietWhileMeasuring() : saved_(BlankDraw) {
  if (g_quiet) BlankDraw = 1;
}
QuietWhileMeasuring::~QuietWhileMeasuring() { BlankDraw = saved_; }

void StartTrace() {
  g_trace.clear();
  g_tracing = true;
}
// The lines gathered so far stay readable through Trace() until the next StartTrace clears them.
void StopTrace() { g_tracing = false; }
void SetQuiet(bool quiet) { g_quiet = quiet; }
bool Quiet() { return g_quiet || BlankDraw; }
bool Tracing() { return g_tracing; }
const std::vector<std::string>& Trace() { return g_trace; }
// Unlike Add, this ignores Quiet(), so notes also appear for passes that draw nothing.
void TraceNote(const std::string& line) {
  if (g_tracing) g_trace.push_back(line);
}

void SetWindowOrigin(int x, int y) { CScoreRenderer::SetWindowOrigin(x, y); }
void SetRedrawRegion(const host::PortRect& r) { CScoreRenderer::SetRedrawRegion(r); }
void SetBracketStack(StaffBracketStack* stack) { g_brackets = stack; }

void SetColour(int index) {
  if (index != g_colour) Add("colour %d", index);
  // Remembered in quiet passes too, since Symbol, DrawBarline and OnNewStaff hand g_colour on. A
  // later call with the same index then adds no trace line but still sets the renderer's colour.
  g_colour = index;
  if (Quiet()) return;
  if (index == kPageColour)
    CScoreRenderer::SetColour(MyColours[OutImageHeight() == kNoScanStrip ? 0 : 1]);
  else if (index == kWarningColour)
    CScoreRenderer::SetColour(RGB(255, 0, 64));
  else  // by value, so that the music font's glyphs take it too
    CScoreRenderer::SetColour(WimpColour[CScoreRenderer::GetColour(index) & 63]);
}
int Colour() { return g_colour; }

void Line(double x1, double y1, double x2, double y2, double thickness) {
  Add("line %.2f %.2f %.2f %.2f %.2f", x1, y1, x2, y2, thickness);
  QuietScope q;
  CScoreRenderer::Move(x1, y1);
  CScoreRenderer::Draw(x2, y2, thickness);
}
void Fill(double x, double y, double w, double h) {
  Add("fill %.2f %.2f %.2f %.2f", x, y, w, h);
  QuietScope q;
  CScoreRenderer::RectangleFill(x, y, w, h);
}
void Symbol(const char* name, double x, double y) {
  Add("symbol %s %.2f %.2f", name, x, y);
  QuietScope q;
  CScoreRenderer::DrawSprite(name, x, y, g_colour, nullptr, false, -1);
}
void TimeNumber(int value, double x, double y) {
  Add("number %d %.2f %.2f", value, x, y);
  QuietScope q;
  printTimeSig(x, y, value, nullptr);
}

void SetCurrentStaff(int dstave, int slot) { CScoreRenderer::SetCurrentStaff(dstave, slot); }
void SetAppoggiatura(bool on) { CScoreRenderer::SetAppoggiatura(on); }
int VLineGap(int slot) { return CScoreRenderer::GetVLineGap(slot); }
double ScaleToStaff(double v) { return CScoreRenderer::ScaleToStaff(v); }
int ScaleToStaff(int v) { return CScoreRenderer::ScaleToStaff(v); }
double ZoomFactor() { return CScoreRenderer::GetAbsoluteZoomFactor(); }
void SetZoomFactor(double z) { CScoreRenderer::m_ZoomFactor = z; }
double AsIntegerPixelX(double x) { return CScoreRenderer::AsIntegerPixelX(x); }
double OneDeviceUnit() { return CScoreRenderer::GetOneDeviceUnit(); }
int OutImageHeight() { return CScoreRenderer::OutImageHeight(); }
void SetOutImageHeight(int h) { CScoreRenderer::m_OutimageHeight1To1 = h; }

void OnStartOfNewStaff() { CScoreRenderer::OnStartOfNewStaff(); }
void RememberBarlinePosition(double x, double y) {
  CScoreRenderer::RememberBarlinePosition(x, y);
}
void GetTopOfBarline(double* x, double* y) { CScoreRenderer::GetTopOfBarline(x, y); }
bool IsStaffInSameSystemAsPreviousStaff(int k) {
  return CScoreRenderer::IsStaffInSameSystemAsPreviousStaff(k);
}
bool IsStaffInSameSystemAsNextStaff(int k) {
  return CScoreRenderer::IsStaffInSameSystemAsNextStaff(k);
}
bool IsStaffJoinedToPreviousStaff(int k) { return CScoreRenderer::IsStaffJoinedToPreviousStaff(k); }
void OnNewStaff(int dstave, double x, double top, double bottom) {
  Add("newstaff %d %.2f %.2f %.2f", dstave, x, top, bottom);
  // Stands in when no stack has been set; whatever is pushed on it is gone when the call returns.
  StaffBracketStack scratch;
  CScoreRenderer::OnNewStaff(dstave, x, top, bottom, g_colour, serif12, bserif12,
                             g_brackets ? *g_brackets : scratch);
}
double DrawBarline(double x, double y1, double h1, double y2, double h2, double t) {
  // Heights are depths going down, hence the minus signs: y1 = 60 and h1 = 24 trace as y -60,
  // height -24. A zero h1 means there is no first part to trace.
  if (h1 != 0) Add("fill %.2f %.2f %.2f %.2f", x, -y1, t, -h1);
  Add("fill %.2f %.2f %.2f %.2f", x, -y2, t, -h2);
  QuietScope q;
  // Quiet passes skip the renderer but still need an advance: x = 100 with t = 2 answers 105.
  if (Quiet()) return x + 3 + t;
  return CScoreRenderer::DrawBarline(x, y1, h1, y2, h2, g_colour, t);
}
double DrawRepeatDots(double x, double y, double gap) {
  Add("dots %.2f %.2f %.2f", x, y, gap);
  QuietScope q;
  if (Quiet()) return x + 5;
  return CScoreRenderer::DrawRepeatDots(x, y, g_colour, nullptr, gap);
}
bool IsPrinting() { return CScoreRenderer::IsPrinting(); }
void SetIsPrinting(bool printing) { CScoreRenderer::SetIsPrinting(printing); }
double NormalBarlineThickness() { return CScoreRenderer::GetNormalBarlineThickness(); }
double ThickBarlineThickness() { return CScoreRenderer::GetThickBarlineThickness(); }

}  // namespace passdraw
