// The drawing layer over host ports: the colour set-up, the GFX_ primitives
// and the slur curves.
#include "platform/Gfx.h"

#include <algorithm>
#include <cstdlib>

#include "host/Screen.h"
#include "host/Window.h"
#include "platform/CarbonWindow.h"
#include "platform/Fonts.h"
#include "platform/GfxTrace.h"
#include "platform/Hourglass.h"
#include "platform/ImageList.h"
#include "platform/Pointer.h"

// Sets up the program's colour tables and draws lines, shapes, slurs and recoloured blocks into
// the current port, GlobalDC. A typical primitive opens a trace scope, records its call, gives up
// if there is no port, then converts work-area coordinates (y up) to port ones (y down) held to 16
// bits. Lines and curves pass through two pen helpers, which either draw or collect polygon
// corners while a path is open. GFX_Setup has to run before the colours and tables are used, and
// the pen, path and trace state is global, with no locking here.
RGBColor WimpColour[64];
RGBColor MyColours[256];
ColorTable* buffCTabHandle = nullptr;
ColorTable* tlmrCTabHandle = nullptr;
Palette* buffPalHandle = nullptr;
Palette* tlmrPalHandle = nullptr;
uint8_t PCColour[16];
host::Semaphore* GlobalDCMutex = nullptr;
// Follows the RGBColor form of Wimp_SetColour only; setting a colour by number leaves it as it
// was.
RGBColor CurrColour = {0, 0, 0};
int EORColour = 0;
// Starts as the whole 16-bit range, so changeBlockColour is limited by the port's size alone until
// this is narrowed.
host::PortRect paint_rect = {-32768, -32768, 32767, 32767};

namespace {

RGBColor g_lastRgb = {0, 0, 0};
host::PenState g_origPenState;
// The distance between the ends of the two edges of a filled slur, in port units.
double g_devicePixel = 1.0;

// The polygon being recorded between GFX_StartPath and GFX_EndPath.
bool g_recording = false;
// Corners in port coordinates. It stays empty after GFX_StartPath until the first line, which puts
// the pen's position in as the first corner.
std::vector<host::PortPoint> g_poly;

// The number of trace scopes now open, counting nested primitives.
int g_traceDepth = 0;

// Multiplying by 257 repeats the byte in both halves, so 255 becomes 65535 and 0x12 becomes
// 0x1212. Taking the high byte later gives back the exact 8-bit value.
RGBColor C8(int r, int g, int b) {
  return RGBColor{static_cast<uint16_t>(r * 257), static_cast<uint16_t>(g * 257),
                  static_cast<uint16_t>(b * 257)};
}

// Port y of a work-area y.
int Py(long long y) { return host::Hold16(-y); }

// Pen moves and lines, through the polygon while one is recorded.
void PenMove(int x, int y) {
  if (!GlobalDC) return;
  GlobalDC->MoveTo(x, y);
  // A move before the first line adds nothing, as PenLine will pick up the pen's position itself.
  // A later move adds a corner, so it joins on with an edge and does not begin a separate outline.
  if (g_recording && !g_poly.empty()) g_poly.push_back(GlobalDC->Pen().location);
}

void PenLine(int x, int y) {
  if (!GlobalDC) return;
  // While recording, the pen moves without drawing, and the corner is read back from the pen.
  if (g_recording) {
    if (g_poly.empty()) g_poly.push_back(GlobalDC->Pen().location);
    GlobalDC->MoveTo(x, y);
    g_poly.push_back(GlobalDC->Pen().location);
  } else {
    GlobalDC->LineTo(x, y);
  }
}

// Saves the pen for the length of a primitive that changes it.
class PenScope {
 public:
  // The whole pen state is saved before the size changes, so a pattern set during the scope is
  // undone too. Sizes below 1 become 1.
  explicit PenScope(int size) {
    if (!GlobalDC) return;
    saved_ = GlobalDC->Pen();
    GlobalDC->SetPenSize(std::max(size, 1));
  }
  ~PenScope() {
    // This writes to whichever port is current now, so GlobalDC must not change while a PenScope
    // is alive.
    if (GlobalDC) GlobalDC->SetPen(saved_);
  }
  PenScope(const PenScope&) = delete;
  PenScope& operator=(const PenScope&) = delete;

 private:
  host::PenState saved_;
};

}  // namespace

namespace gfxtrace {

Scope::Scope() { ++g_traceDepth; }
Scope::~Scope() { --g_traceDepth; }
// True with exactly one scope open. A primitive built from others therefore records itself and not
// its parts: the nine text calls of GFX_DrawHighlightedText run at a deeper level and leave no
// record.
bool Outermost() { return g_traceDepth == 1; }

void Record(const char* op, std::initializer_list<int> coords) {
  if (!GlobalDC || !GlobalDC->Recorder() || !Outermost()) return;
  host::DrawCall call;
  call.op = op;
  call.coords.assign(coords.begin(), coords.end());
  call.colour = GlobalDC->ForeColour();
  GlobalDC->Recorder()->Record(std::move(call));
}

}  // namespace gfxtrace

// Entries 32 to 239 fade from the paper colour, MyColours[12], which must already be set. The
// factor is (287 - i) / 255: entry 32 gets the full colour and entry 239 gets 48/255 of it, so a
// red of 62194 ends at 11707. The products stay below 2^24, so an int holds them.
void MakeBuffRamp(ColorTable* table) {
  if (!table) return;
  table->ctTable[31].rgb = C8(192, 192, 192);
  const RGBColor paper = MyColours[12];
  for (int i = 32; i <= 239; ++i) {
    table->ctTable[i].rgb = RGBColor{static_cast<uint16_t>(paper.red * (287 - i) / 255),
                                     static_cast<uint16_t>(paper.green * (287 - i) / 255),
                                     static_cast<uint16_t>(paper.blue * (287 - i) / 255)};
  }
  for (int i = 0; i < 256; ++i) table->ctTable[i].value = static_cast<uint16_t>(i);
}

namespace {

// The caller owns the new table. The colours are copied from MyColours, so later changes there do
// not reach it.
ColorTable* NewTable(bool ramp) {
  ColorTable* table = new ColorTable;
  for (int i = 0; i < 256; ++i) table->ctTable[i] = ColorSpec{static_cast<uint16_t>(i), MyColours[i]};
  if (ramp) MakeBuffRamp(table);
  table->ctSeed += 1;  // changed
  table->ctFlags = static_cast<uint16_t>(table->ctFlags | 0x4000);
  return table;
}

// The palettes live as long as the program: windows keep pointers to them
// across a second GFX_Setup.
Palette g_buffPalette, g_tlmrPalette;
constexpr uint32_t kPaletteCreator = 0x746C6D72;  // 'tlmr'
constexpr uint32_t kPaletteTag = 0x706C7474;      // 'pltt'

// Fills the palette in place and returns the same pointer, so a window holding it sees the new
// colours after another setup.
Palette* MakePalette(Palette* palette, const ColorTable& table) {
  palette->entries = 256;
  for (int i = 0; i < 256; ++i) palette->colours[i] = table.ctTable[i].rgb;
  return palette;
}

}  // namespace

void SetPalette(int window, Palette* palette, bool updates) {
  (void)updates;
  // The window is given the pointer, not the colours, so the palette must outlive the window's use
  // of it. GetPalette reads it back under the same two keys and casts it to Palette.
  if (host::Window* w = HostWindow(window)) w->SetProperty(kPaletteCreator, kPaletteTag, palette);
}

Palette* GetPalette(int window) {
  host::Window* w = HostWindow(window);
  return w ? static_cast<Palette*>(w->GetProperty(kPaletteCreator, kPaletteTag)) : nullptr;
}

// The order matters: WimpColour is filled first, MyColours is copied from it, the tables are built
// from MyColours and the palettes from the tables.
void GFX_Setup() {
  static const int first[32][3] = {
      {255, 255, 255}, {216, 216, 216}, {170, 170, 170}, {153, 153, 153}, {119, 119, 119},
      {85, 85, 85},    {51, 51, 51},    {0, 0, 0},       {0, 0, 80},      {238, 238, 0},
      {34, 153, 34},   {221, 0, 0},     {242, 229, 218}, {85, 136, 0},    {255, 187, 0},
      {180, 170, 250}, {221, 221, 221}, {255, 255, 255}, {153, 153, 153}, {232, 232, 232},
      {0, 0, 0},       {119, 119, 119}, {0, 0, 0},       {0, 0, 0},       {255, 255, 187},
      {0, 187, 255},   {255, 0, 255},   {224, 224, 239}, {85, 85, 85},    {0, 0, 0},
      {237, 237, 237}, {0, 0, 0}};
  static const int second[32][3] = {
      {255, 255, 255}, {192, 192, 192}, {160, 160, 160}, {160, 160, 160}, {128, 128, 128},
      {128, 128, 128}, {128, 128, 128}, {0, 0, 0},       {0, 0, 128},     {255, 255, 0},
      {0, 255, 0},     {255, 0, 0},     {237, 229, 218}, {0, 128, 0},     {128, 128, 0},
      {180, 170, 250}, {128, 0, 0},     {219, 139, 119}, {120, 130, 200}, {122, 105, 249},
      {128, 128, 128}, {64, 64, 64},    {0, 0, 0},       {0, 0, 0},       {60, 110, 255},
      {51, 200, 0},    {255, 153, 0},   {255, 123, 219}, {14, 14, 140},   {32, 113, 0},
      {160, 96, 0},    {128, 0, 128}};
  // Colour numbers 0-31 (the system is always of a version that takes the
  // lighter entry 30).
  for (int i = 0; i < 32; ++i) WimpColour[i] = C8(first[i][0], first[i][1], first[i][2]);
  // On screens of fewer than 16 bits per pixel, three entries are replaced by plain white or black
  // before the first 32 colours are matched to the palette.
  if (host::MainScreen().bitsPerPixel < 16) {
    WimpColour[12] = C8(255, 255, 255);
    WimpColour[27] = C8(0, 0, 0);
    WimpColour[28] = C8(0, 0, 0);
    for (int i = 0; i < 32; ++i) WimpColour[i] = GetNearestPalColor(WimpColour[i]);
  }
  for (int i = 0; i < 32; ++i) {
    WimpColour[32 + i] = GetNearestPalColor(C8(second[i][0], second[i][1], second[i][2]));
  }
  for (RGBColor& c : MyColours) c = RGBColor{0, 0, 0};
  for (int i = 0; i < 64; ++i) MyColours[i] = WimpColour[i];
  // Set after the copy, so entry 1 differs between the arrays: WimpColour[1] stays at 216, 216,
  // 216.
  MyColours[1] = C8(220, 220, 214);
  // Entries 64 to 95 climb from black towards a pale yellow without reaching it: j = 16 gives 127,
  // 127, 93 and j = 31 gives 247, 247, 181. Entries 96 to 255 stay black.
  for (int j = 0; j < 32; ++j) MyColours[64 + j] = C8(255 * j / 32, 255 * j / 32, 187 * j / 32);
  for (int i = 0; i < 16; ++i) PCColour[i] = static_cast<uint8_t>(i);

  // A second setup frees the old tables, so a table pointer kept from before it is no longer
  // valid. The first time round the pointer is null and the delete does nothing.
  delete buffCTabHandle;
  buffCTabHandle = NewTable(true);
  delete tlmrCTabHandle;
  tlmrCTabHandle = NewTable(false);
  buffPalHandle = MakePalette(&g_buffPalette, *buffCTabHandle);
  tlmrPalHandle = MakePalette(&g_tlmrPalette, *tlmrCTabHandle);
  LoadCursors(KeypadLayoutQ4());
  loadToolbarButtonBitmaps(KeypadLayoutQ4());
  // Made only if absent, so that a repeated setup does not swap the semaphore under a thread that
  // is using it.
  if (!GlobalDCMutex) GlobalDCMutex = new host::Semaphore(1);
}

// The tables are freed, but the palettes are static objects and only their pointers are cleared.
// No thread may still be using the semaphore when this runs.
void GFX_Closedown() {
  delete buffCTabHandle;
  buffCTabHandle = nullptr;
  delete tlmrCTabHandle;
  tlmrCTabHandle = nullptr;
  buffPalHandle = tlmrPalHandle = nullptr;
  delete GlobalDCMutex;
  GlobalDCMutex = nullptr;
}

// The second argument is not used, and the answer is 0 even for a null semaphore.
int MPWaitOnSemaphore(host::Semaphore* semaphore, long) {
  if (semaphore) semaphore->Wait();
  return 0;
}

int MPSignalSemaphore(host::Semaphore* semaphore) {
  if (semaphore) semaphore->Signal();
  return 0;
}

// Each part is clamped first, so 300 counts as 255 and -5 as 0.
RGBColor RGB(int red, int green, int blue) {
  g_lastRgb = C8(std::clamp(red, 0, 255), std::clamp(green, 0, 255), std::clamp(blue, 0, 255));
  return g_lastRgb;
}

// Gives every colour back unchanged, so the calls that match a colour to the palette leave it
// exact.
RGBColor GetNearestPalColor(RGBColor colour) { return colour; }

// Packs the high byte of each part as 0xRRGGBB: 242, 229, 218 made by C8 becomes 0xF2E5DA.
host::Rgb RgbOf(RGBColor c) {
  return (static_cast<host::Rgb>(c.red >> 8) << 16) |
         (static_cast<host::Rgb>(c.green >> 8) << 8) | static_cast<host::Rgb>(c.blue >> 8);
}

// The lowest matching entry wins where colours repeat. In the tables GFX_Setup builds, black is
// found at 7 although later entries are black too. The top byte of rgb is ignored, and -1 means no
// match or no table.
int ColourIndex(const ColorTable* table, host::Rgb rgb) {
  if (!table) return -1;
  for (int i = 0; i < 256; ++i) {
    if (RgbOf(table->ctTable[i].rgb) == (rgb & 0xFFFFFF)) return i;
  }
  return -1;
}

void Wimp_SetColour(int colourNumber) {
  EORColour = 0;
  if (!GlobalDC) return;
  // Numbers outside 0 to 63 draw in black.
  RGBColor c = colourNumber >= 0 && colourNumber < 64 ? WimpColour[colourNumber] : RGBColor{0, 0, 0};
  GlobalDC->SetForeColour(RgbOf(GetNearestPalColor(c)));
  GlobalDC->SetPenMode(host::PenMode::Copy);
}

void Wimp_SetColour(RGBColor colour) {
  EORColour = 0;
  CurrColour = colour;
  if (!GlobalDC) return;
  GlobalDC->SetForeColour(RgbOf(colour));
  GlobalDC->SetPenMode(host::PenMode::Copy);
}

void MacStorePenState() {
  // There is a single slot, so a second store before the restore overwrites the first.
  if (GlobalDC) g_origPenState = GlobalDC->Pen();
}

void MacRestorePenState() {
  if (GlobalDC) GlobalDC->SetPen(g_origPenState);
}

void MacSetPenSize(int n) {
  if (GlobalDC) GlobalDC->SetPenSize(std::max(n, 1));
}

// Accepts all coordinates and changes none; the primitives hold values to 16 bits themselves.
bool validate16BitCoords(int&, int&, int&, int&) { return true; }
bool validate16BitCoords(int&, int&) { return true; }

void GFX_SetDevicePixel(double pixel) { g_devicePixel = pixel; }
double GFX_DevicePixel() { return g_devicePixel; }

// Turns the rectangle over into port coordinates and puts its sides in order. x 10, y 20, w 30, h
// 5 gives left 10, top -25, right 40, bottom -20, and a w of -30 gives left -20, right 10. The
// sums are made in long long so that large values cannot overflow before they are held.
host::PortRect GFX_RectOf(int x, int y, int w, int h) {
  const long long x2 = static_cast<long long>(x) + w, y2 = static_cast<long long>(y) + h;
  return host::PortRect{host::Hold16(std::min<long long>(x, x2)), Py(std::max<long long>(y, y2)),
                        host::Hold16(std::max<long long>(x, x2)), Py(std::min<long long>(y, y2))};
}

void GFX_Rectangle(int x, int y, int w, int h, int pen) {
  gfxtrace::Scope scope;
  gfxtrace::Record("GFX_Rectangle", {x, y, w, h, pen});
  if (!GlobalDC) return;
  PenScope keep(pen);
  GlobalDC->FrameRect(GFX_RectOf(x, y, w, h));
}

void GFX_RectangleDotted(int x, int y, int w, int h) {
  gfxtrace::Scope scope;
  gfxtrace::Record("GFX_RectangleDotted", {x, y, w, h});
  if (!GlobalDC) return;
  // The size is passed through as it is; the scope is here to put the pen pattern back afterwards.
  PenScope keep(GlobalDC->Pen().size);
  GlobalDC->SetPenPattern(host::PenPattern::Grey50);
  GlobalDC->FrameRect(GFX_RectOf(x, y, w, h));
}

int GFX_RectangleFill(int x, int y, int w, int h) {
  gfxtrace::Scope scope;
  gfxtrace::Record("GFX_RectangleFill", {x, y, w, h});
  if (GlobalDC) GlobalDC->PaintRect(GFX_RectOf(x, y, w, h));
  return 0;
}

// Opens no scope of its own, so the trace shows it as GFX_RectangleFill.
int GFX_PlotPoint(int x, int y, int w, int h) { return GFX_RectangleFill(x, y, w, h); }

// Draws nothing and leaves no trace record.
void GFX_RectangleRoundedFill(int, int, int, int, int) {}

void GFX_Move(int x, int y) {
  gfxtrace::Scope scope;
  gfxtrace::Record("GFX_Move", {x, y});
  PenMove(host::Hold16(x), Py(y));
}

void GFX_Draw(int x, int y, int pen) {
  gfxtrace::Scope scope;
  gfxtrace::Record("GFX_Draw", {x, y, pen});
  if (!GlobalDC) return;
  PenScope keep(pen);
  PenLine(host::Hold16(x), Py(y));
}

void GFX_DrawBy(int dx, int dy, int pen) {
  gfxtrace::Scope scope;
  gfxtrace::Record("GFX_DrawBy", {dx, dy, pen});
  if (!GlobalDC) return;
  PenScope keep(pen);
  const host::PortPoint at = GlobalDC->Pen().location;
  // Port y grows downwards, so dy is subtracted: from port y -50, a dy of 10 leads to -60, which
  // is work-area y 60.
  PenLine(host::Hold16(static_cast<long long>(at.x) + dx),
          host::Hold16(static_cast<long long>(at.y) - dy));
}

void GFX_DrawDottedBy(int dx, int dy, int pen) {
  gfxtrace::Scope scope;
  gfxtrace::Record("GFX_DrawDottedBy", {dx, dy, pen});
  if (!GlobalDC) return;
  PenScope keep(pen);
  GlobalDC->SetPenPattern(host::PenPattern::Grey50);
  const host::PortPoint at = GlobalDC->Pen().location;
  PenLine(host::Hold16(static_cast<long long>(at.x) + dx),
          host::Hold16(static_cast<long long>(at.y) - dy));
}

void GFX_ThickLine(int x1, int y1, int x2, int y2, int pen) {
  gfxtrace::Scope scope;
  gfxtrace::Record("GFX_ThickLine", {x1, y1, x2, y2, pen});
  if (!GlobalDC) return;
  PenScope keep(pen);
  PenMove(host::Hold16(x1), Py(y1));
  PenLine(host::Hold16(x2), Py(y2));
}

void GFX_Circle(int x, int y, int r, int pen) {
  gfxtrace::Scope scope;
  gfxtrace::Record("GFX_Circle", {x, y, r, pen});
  if (!GlobalDC) return;
  PenScope keep(pen);
  // The oval is given by its bounding box: centre 50, 40 with radius 10 gives left 40, top -50,
  // right 60, bottom -30.
  GlobalDC->FrameOval(host::PortRect{
      host::Hold16(static_cast<long long>(x) - r), Py(static_cast<long long>(y) + r),
      host::Hold16(static_cast<long long>(x) + r), Py(static_cast<long long>(y) - r)});
}

void GFX_CircleFill(int x, int y, int r) {
  gfxtrace::Scope scope;
  gfxtrace::Record("GFX_CircleFill", {x, y, r});
  if (!GlobalDC) return;
  GlobalDC->PaintOval(host::PortRect{
      host::Hold16(static_cast<long long>(x) - r), Py(static_cast<long long>(y) + r),
      host::Hold16(static_cast<long long>(x) + r), Py(static_cast<long long>(y) - r)});
}

// Paths do not nest: starting one while another is open throws away the corners gathered so far.
void GFX_StartPath() {
  gfxtrace::Scope scope;
  gfxtrace::Record("GFX_StartPath", {});
  g_recording = true;
  g_poly.clear();
}

void GFX_EndPath() {
  gfxtrace::Scope scope;
  gfxtrace::Record("GFX_EndPath", {});
  if (!g_recording) return;
  // Recording ends before the polygon is painted. With no port the corners are simply dropped.
  g_recording = false;
  if (GlobalDC) GlobalDC->PaintPolygon(g_poly);
  g_poly.clear();
}

std::vector<BezierPoint> PolyBezierPoints(const BezierPoint q[4]) {
  BezierPoint p[4];
  for (int i = 0; i < 4; ++i) p[i] = BezierPoint{host::Hold16(q[i].x), host::Hold16(q[i].y)};
  std::vector<BezierPoint> out;
  out.push_back(p[0]);
  // One segment for each 4 pixels of width, so a curve from x 0 to 40 gets 10 segments and 11
  // points. Height does not count: a tall curve less than 4 wide is a single straight line.
  const int segments = std::abs((p[3].x - p[0].x) / 4);
  if (segments == 0) {
    // Too narrow to step through: one straight segment.
    out.push_back(p[3]);
    return out;
  }
  const double dt = 1.0 / segments;
  for (int k = 1;; ++k) {
    const double t = k * dt;
    // The bound lies a little above 1 because k * dt is rounded, and a last step landing just over
    // 1 must still give its point.
    if (t > 1.01) break;
    const double u = 1 - t;
    const double a = u * u * u, b = 3 * t * u * u, c = 3 * t * t * u, d = t * t * t;
    out.push_back(BezierPoint{
        static_cast<int>(a * p[0].x + b * p[1].x + c * p[2].x + d * p[3].x),
        static_cast<int>(a * p[0].y + b * p[1].y + c * p[2].y + d * p[3].y)});
  }
  return out;
}

void PolyBezier(const BezierPoint points[4]) {
  gfxtrace::Scope scope;
  gfxtrace::Record("PolyBezier", {points[0].x, points[0].y, points[1].x, points[1].y,
                                  points[2].x, points[2].y, points[3].x, points[3].y});
  if (!GlobalDC) return;
  if (!g_recording) {
    // A curve lies inside the hull of its four points: one wholly outside
    // the clip draws nothing, and is not stepped through.
    const host::PortRect clip = GlobalDC->Clip();
    const int size = GlobalDC->Pen().size;
    // Each flag survives only if all four points lie beyond that same side. Points spread over
    // different sides clear them all, since the curve may then cross the clip.
    bool left = true, right = true, above = true, below = true;
    for (int i = 0; i < 4; ++i) {
      const int x = host::Hold16(points[i].x), y = host::Hold16(points[i].y);
      // The pen's mark extends right and down from its position, so its size is added when testing
      // the left and top sides but not the right and bottom.
      left = left && x + size <= clip.left;
      right = right && x >= clip.right;
      above = above && y + size <= clip.top;
      below = below && y >= clip.bottom;
    }
    if (left || right || above || below) {
      // The pen still goes to the end of the curve, so relative drawing that follows starts from
      // there.
      GlobalDC->MoveTo(points[3].x, points[3].y);
      return;
    }
  }
  const std::vector<BezierPoint> corners = PolyBezierPoints(points);
  // With a path open that already has corners, this move adds one, which joins the curve to what
  // came before.
  PenMove(corners[0].x, corners[0].y);
  const host::PortRect clip = GlobalDC->Clip();
  const int size = GlobalDC->Pen().size;
  // Which side of the clip a point lies beyond (bits), 0 inside.
  auto outside = [&clip, size](const BezierPoint& p) {
    return (p.x + size <= clip.left ? 1 : 0) | (p.x >= clip.right ? 2 : 0) |
           (p.y + size <= clip.top ? 4 : 0) | (p.y >= clip.bottom ? 8 : 0);
  };
  for (size_t i = 1; i < corners.size(); ++i) {
    // The bits are combined with AND, so a segment is skipped only when both ends lie beyond a
    // common side. Codes 1 and 2 give 0 and the line is drawn, as it may cross the clip. While
    // recording nothing is skipped, because each corner shapes the polygon.
    if (!g_recording && (outside(corners[i - 1]) & outside(corners[i])) != 0) {
      GlobalDC->MoveTo(corners[i].x, corners[i].y);  // a segment that cannot show
    } else {
      PenLine(corners[i].x, corners[i].y);
    }
  }
}

// Places two control points at the same height, midway between the middle point and each end. The
// ends 0, 0 and 100, 0 with the middle at 50, 30 give cx1 25 and cx2 75. The height goes a third
// further from the ends' mean than y2 does: 30 plus 9.99 cut to 9, which is 39.
SlurControls GFX_SlurControls(int x1, int y1, int x2, int y2, int x3, int y3) {
  // Held to 16 bits like every coordinate, so that nothing below overflows.
  x1 = host::Hold16(x1), y1 = host::Hold16(y1), x2 = host::Hold16(x2);
  y2 = host::Hold16(y2), x3 = host::Hold16(x3), y3 = host::Hold16(y3);
  SlurControls s;
  s.cx1 = static_cast<int>(x1 / 2.0 + x2 / 2.0);
  // Keeps the first control point at least one pixel right of the start: with x1 and x2 both 10 it
  // becomes 11. The second is likewise kept left of the end.
  if (s.cx1 <= x1) s.cx1 = x1 + 1;
  s.cx2 = static_cast<int>(x2 / 2.0 + x3 / 2.0);
  if (s.cx2 >= x3) s.cx2 = x3 - 1;
  const long long mid = (static_cast<long long>(y1) + y3) / 2;
  s.cy = y2 + static_cast<int>(static_cast<double>(y2 - mid) * 0.333333333);
  return s;
}

namespace {

// At least 1, as both slur routines divide by it.
int PixelHeight() { return std::max(screen_delta[1], 1); }

int Sign(int v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

// A slur's control points, taken from the ends as given; then the ends are
// held to 16 bits and the thickness to the screen's range, as drawn.
SlurControls HeldSlur(int* x1, int* y1, int x2, int y2, int* x3, int* y3, int* thickness) {
  const SlurControls s = GFX_SlurControls(*x1, *y1, x2, y2, *x3, *y3);
  *x1 = host::Hold16(*x1), *y1 = host::Hold16(*y1);
  *x3 = host::Hold16(*x3), *y3 = host::Hold16(*y3);
  *thickness = std::clamp(*thickness, -static_cast<int>(MAX_SCREEN_COORD),
                          static_cast<int>(MAX_SCREEN_COORD));
  return s;
}

}  // namespace

void GFX_DrawBezier(int x1, int y1, int x2, int y2, int x3, int y3, int thickness) {
  gfxtrace::Scope scope;
  gfxtrace::Record("GFX_DrawBezier", {x1, y1, x2, y2, x3, y3, thickness});
  if (!GlobalDC) return;
  const SlurControls s = HeldSlur(&x1, &y1, x2, y2, &x3, &y3, &thickness);
  const int d = PixelHeight();
  // Thickness 5 with a pixel height of 2 gives n = 2 and curves offset by 0, 2 and 4. Thickness 0
  // still draws one curve, and a negative thickness steps the other way.
  const int n = std::abs(thickness) / d;
  const int step = d * Sign(thickness);
  for (int k = 0; k <= n; ++k) {
    const int cy = s.cy + k * step;
    // Only the control points move from curve to curve. The ends are shared, so the slur is
    // thickest in the middle and tapers to its tips.
    const BezierPoint p[4] = {{x1, Py(y1)}, {s.cx1, Py(cy)}, {s.cx2, Py(cy)}, {x3, Py(y3)}};
    PolyBezier(p);
  }
}

void GFX_DrawFilledBezier(int x1, int y1, int x2, int y2, int x3, int y3, int thickness) {
  gfxtrace::Scope scope;
  gfxtrace::Record("GFX_DrawFilledBezier", {x1, y1, x2, y2, x3, y3, thickness});
  if (!GlobalDC) return;
  const SlurControls s = HeldSlur(&x1, &y1, x2, y2, &x3, &y3, &thickness);
  const int d = PixelHeight();
  // Rounded down to whole pixel heights, as in GFX_DrawBezier: thickness 5 at height 2 gives 4.
  const int off = (std::abs(thickness) / d) * d * Sign(thickness);
  double m = g_devicePixel;
  // The second edge is shifted towards the side the slur bulges to. For y1 0, cy 39 and off 4 the
  // slur rises, so a pixel of 1 becomes -1, putting the edge's ends at port y -1 and its control
  // points at -44, against 0 and -39 for the first edge.
  if (y1 < s.cy + off) m = -m;
  auto shifted = [m](long long y) { return host::Hold16(static_cast<long long>(-y + m)); };
  GFX_StartPath();
  const BezierPoint outer[4] = {{x1, Py(y1)}, {s.cx1, Py(s.cy)}, {s.cx2, Py(s.cy)}, {x3, Py(y3)}};
  PolyBezier(outer);
  const BezierPoint back[4] = {{x3, shifted(y3)},
                               {s.cx2, shifted(static_cast<long long>(s.cy) + off)},
                               {s.cx1, shifted(static_cast<long long>(s.cy) + off)},
                               {x1, shifted(y1)}};
  // The second edge runs from right to left, so the outline goes once round the slur. The open
  // path adds the short joining edge at the right end, and closing the polygon supplies the left
  // one.
  PolyBezier(back);
  GFX_EndPath();
}

void GFX_DrawHighlightedText(int x, int y, const char16_t* text, RGBColor colour, RGBColor halo) {
  gfxtrace::Scope scope;
  if (!GlobalDC) return;
  SetTextColor(GlobalDC, colour);  // the colour the trace gives
  gfxtrace::RecordText("GFX_DrawHighlightedText", {x, y}, text);
  static const int around[8][2] = {{1, 1}, {-1, -1}, {-1, 1}, {1, -1},
                                   {0, 1}, {0, -1},  {-1, 0}, {1, 0}};
  SetTextColor(GlobalDC, halo);
  // The halo is the text drawn at all eight neighbouring pixels, and must come before the text
  // itself, which goes on top. The port is left with colour as its text colour.
  for (const auto& o : around) UniTextOut(GlobalDC, x + o[0], y + o[1], text, 0);
  SetTextColor(GlobalDC, colour);
  UniTextOut(GlobalDC, x, y, text, 0);
}

// Swaps one table colour for another directly in the port's pixels, within a block. The y values
// may come in either order, but x1 must be less than x2 or nothing happens.
void changeBlockColour(int x1, int y1, int x2, int y2, int from, int to, host::Port*) {
  gfxtrace::Scope scope;
  gfxtrace::Record("changeBlockColour", {x1, y1, x2, y2, from, to});
  if (!GlobalDC || !tlmrCTabHandle || y1 == y2 || x1 == x2) return;
  if (from < 0 || from > 255 || to < 0 || to > 255) return;
  long long a = -static_cast<long long>(y1), b = -static_cast<long long>(y2);
  if (a > b) std::swap(a, b);
  // The block takes in the column at x2 and one row above the upper edge: x 5 to 8 with y -20 and
  // -10 covers columns 5 to 8 and rows 9 to 19.
  host::PortRect r{host::Hold16(x1), host::Hold16(a - 1), host::Hold16(static_cast<long long>(x2) + 1),
                   host::Hold16(b)};
  // The loops below index raw memory, so the block is cut to the port's width and height as well
  // as to paint_rect. Without this they could write outside the buffer.
  r.left = std::max({r.left, paint_rect.left, 0});
  r.top = std::max({r.top, paint_rect.top, 0});
  r.right = std::min({r.right, paint_rect.right, GlobalDC->Width()});
  r.bottom = std::min({r.bottom, paint_rect.bottom, GlobalDC->Height()});
  if (r.top >= r.bottom || r.left >= r.right) return;
  const host::Rgb was = RgbOf(tlmrCTabHandle->ctTable[from].rgb);
  const host::Rgb now = RgbOf(tlmrCTabHandle->ctTable[to].rgb);
  uint8_t* data = GlobalDC->Data();
  if (!data) return;
  const size_t stride = static_cast<size_t>(GlobalDC->Stride());
  for (int y = r.top; y < r.bottom; ++y) {
    uint32_t* row = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride);
    for (int x = r.left; x < r.right; ++x) {
      // The top byte is ignored in the comparison and written as 0. The match is exact, so pixels
      // blended at the edges of smoothed text keep their colour.
      if ((row[x] & 0xFFFFFF) == was) row[x] = now;
    }
  }
  // The pixels were written past the port's own drawing calls, so the port has to be told which
  // rectangle changed.
  GlobalDC->Changed(r);
}
