#include "rendering/PassDrawing.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <algorithm>

#include "document/ManuscriptStore.h"
#include "platform/Gfx.h"
#include "document/PageRecord.h"
#include "document/StaveChannels.h"
#include "rendering/EditorState.h"
#include "rendering/PagePass.h"

namespace passdraw {

namespace {

bool g_tracing = false;
bool g_quiet = false;
std::vector<std::string> g_trace;
int g_colour = 7;
int g_slot = 0;
int g_outImageHeight = 65536;
double g_zoom = 1.33;
constexpr int kBarlineMemory = 200;
double g_barlineX[kBarlineMemory] = {};
double g_barlineY[kBarlineMemory] = {};
int g_barline = 0;
double g_originX = 0, g_originY = 0;
int g_regionLeft = 0, g_regionTop = 0;

bool Drawing() { return !Quiet() && GlobalDC; }
int Pixels(double d) {
  const int p = int(std::lround(d * g_zoom));
  return p == 0 ? (d < 0 ? -1 : 1) : p;
}

void Add(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void Add(const char* fmt, ...) {
  if (!g_tracing || BlankDraw || g_quiet) return;
  char line[256];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(line, sizeof line, fmt, args);
  va_end(args);
  g_trace.emplace_back(line);
}

}  // namespace

void StartTrace() {
  g_trace.clear();
  g_tracing = true;
}
void StopTrace() { g_tracing = false; }
void SetQuiet(bool quiet) { g_quiet = quiet; }
bool Quiet() { return g_quiet || BlankDraw; }
bool Tracing() { return g_tracing; }
const std::vector<std::string>& Trace() { return g_trace; }
void TraceNote(const std::string& line) {
  if (g_tracing) g_trace.push_back(line);
}

void SetWindowOrigin(int x, int y) {
  g_originX = (x - 1) / g_zoom;
  g_originY = (y - 1) / g_zoom;
}
void SetRedrawRegion(int left, int top) {
  g_regionLeft = left;
  g_regionTop = top;
}
int PortX(double x) { return int(std::floor((x + g_originX) * g_zoom)) - g_regionLeft; }
int PortY(double y) { return int(std::floor((y + g_originY) * g_zoom)) + g_regionTop; }

void SetColour(int index) {
  if (index != g_colour) Add("colour %d", index);
  g_colour = index;
  if (!Drawing()) return;
  if (index == kPageColour) Wimp_SetColour(MyColours[g_outImageHeight == 65536 ? 0 : 1]);
  else if (index < 0) Wimp_SetColour(RGB(255, 0, 64));
  else Wimp_SetColour(index);
}
int Colour() { return g_colour; }

void Line(double x1, double y1, double x2, double y2, double thickness) {
  Add("line %.2f %.2f %.2f %.2f %.2f", x1, y1, x2, y2, thickness);
  if (!Drawing()) return;
  const int pen = std::max(1, int(std::lround(thickness * g_zoom)));
  GFX_Move(PortX(x1), PortY(y1));
  GFX_Draw(PortX(x2), PortY(y2), pen);
}
void Fill(double x, double y, double w, double h) {
  Add("fill %.2f %.2f %.2f %.2f", x, y, w, h);
  if (!Drawing()) return;
  GFX_RectangleFill(PortX(x), PortY(y), Pixels(w), Pixels(h));
}
void Symbol(const char* name, double x, double y) { Add("symbol %s %.2f %.2f", name, x, y); }
void TimeNumber(int value, double x, double y) { Add("number %d %.2f %.2f", value, x, y); }

void SetCurrentStaff(int, int slot) { g_slot = slot; }
int VLineGap(int slot) { return slot >= 0 && slot < kPageSlots && SmallStave[slot] ? 4 : 6; }
double ScaleToStaff(double v) { return VLineGap(g_slot) == 4 ? 2 * v / 3 : v; }
int ScaleToStaff(int v) { return VLineGap(g_slot) == 4 ? 2 * v / 3 : v; }
double ZoomFactor() { return g_zoom; }
void SetZoomFactor(double z) { g_zoom = z; }
double AsIntegerPixelX(double x) { return std::floor(x * g_zoom + 0.5) / g_zoom; }
double OneDeviceUnit() { return 1.000000000000001 / g_zoom; }
int OutImageHeight() { return g_outImageHeight; }
void SetOutImageHeight(int h) { g_outImageHeight = h; }

void OnStartOfNewStaff() { g_barline = 0; }
void RememberBarlinePosition(double x, double y) {
  g_barlineX[g_barline] = x;
  g_barlineY[g_barline] = y;
  if (g_barline <= kBarlineMemory - 2) ++g_barline;
}
void GetTopOfBarline(double* x, double* y) {
  *x = g_barlineX[g_barline];
  *y = g_barlineY[g_barline];
}

bool IsStaffInSameSystemAsPreviousStaff(int k) {
  return k > 0 && k < pagenstaves && pagestaves[k].system == pagestaves[k - 1].system;
}
bool IsStaffInSameSystemAsNextStaff(int k) {
  return k >= 0 && k < pagenstaves - 1 && pagestaves[k].system == pagestaves[k + 1].system;
}
bool IsStaffJoinedToPreviousStaff(int k) {
  if (!(k > 0 && k < pagenstaves && IsStaffInSameSystemAsPreviousStaff(k))) return false;
  const InstrumentButtons& b = Buttons();
  if (k >= kMaxInstButtons) return false;
  const int a = b.buttstave[k - 1], c = b.buttstave[k];
  if (a < 0 || a >= kPageSlots || c < 0 || c >= kPageSlots) return false;
  const char16_t* na = StaveInstrument[a];
  const char16_t* nb = StaveInstrument[c];
  if (!na[0] && !nb[0])
    return TabStave[a] == TabStave[c] &&
           (StaveNumLines[a] == StaveNumLines[c] || (StaveNumLines[a] <= 3 && StaveNumLines[c] <= 3)) &&
           SmallStave[a] == SmallStave[c];
  for (int i = 0; i < kInstrumentNameUnits; ++i) {
    if (na[i] != nb[i]) return false;
    if (!na[i]) break;
  }
  return true;
}
void OnNewStaff(int dstave, double x, double top, double bottom) {
  Add("newstaff %d %.2f %.2f %.2f", dstave, x, top, bottom);
}
double DrawBarline(double x, double y1, double h1, double y2, double h2, double t) {
  if (Quiet()) return 0.0;
  if (h1 != 0) Fill(x, -y1, t, -h1);
  Fill(x, -y2, t, OneDeviceUnit() - h2);
  return x + 3 + t;
}
double DrawRepeatDots(double x, double y, double gap) {
  const double u = OneDeviceUnit();
  Symbol("dot", x + 1.1, 3 * gap - y + u);
  Symbol("dot", x + 1.1, 5 * gap - y + u);
  return x + 5;
}
bool g_printing = false;
bool IsPrinting() { return g_printing; }
void SetIsPrinting(bool printing) { g_printing = printing; }
double NormalBarlineThickness() { return IsPrinting() ? 0.71 : 1.0; }
double ThickBarlineThickness() { return IsPrinting() ? 3.5 : 4.0; }

}  // namespace passdraw
