// The drawing layer: colour numbers, colour tables, pen state and the GFX_
// primitives, drawing into the current port GlobalDC (host/Port.h).
//
// Coordinates of the GFX_ primitives are work-area units with y growing
// upwards: a point (x, y) is port pixel (x, -y). Each coordinate is held to
// 16 bits (clamped, never wrapped). A pen width n is a square pen of
// max(n, 1) pixels; a primitive that sets the pen restores the whole pen
// state afterwards, location included. With no port (GlobalDC null) the
// primitives draw nothing.
//
// Every primitive records itself (its own arguments, the colour) in the
// port's recorder when it has one; calls made inside another are not
// recorded (platform/GfxTrace.h, which drawing code above may use for its
// own calls).
//
// Shared state (GlobalDC, the pen slot, the polygon being recorded, the last
// RGB result) belongs to whoever holds GlobalDCMutex, or to the main thread
// while no other thread draws.
#ifndef TALLOWMERE_PLATFORM_GFX_H
#define TALLOWMERE_PLATFORM_GFX_H

#include <cstdint>
#include <vector>

#include "host/Port.h"

// The largest coordinate the drawing code passes to the primitives.
constexpr int16_t MAX_SCREEN_COORD = 8191;

// Three 16-bit components; an 8-bit value v is stored as v x 257.
struct RGBColor {
  uint16_t red;
  uint16_t green;
  uint16_t blue;
};

inline bool operator==(const RGBColor& a, const RGBColor& b) {
  return a.red == b.red && a.green == b.green && a.blue == b.blue;
}
inline bool operator!=(const RGBColor& a, const RGBColor& b) { return !(a == b); }

// A 256-entry colour table: each entry's value field is its index.
struct ColorSpec {
  uint16_t value;
  RGBColor rgb;
};
struct ColorTable {
  uint32_t ctSeed = 0;
  uint16_t ctFlags = 0;
  int16_t ctSize = 255;  // entries - 1
  ColorSpec ctTable[256];
};

// The colour numbers: 64 colours (the program draws by number).
extern RGBColor WimpColour[64];
// The program's 256 drawing colours.
extern RGBColor MyColours[256];
// The off-screen buffer's table (a ramp from the paper colour towards dark in
// entries 32-239) and the plain table; null before GFX_Setup.
extern ColorTable* buffCTabHandle;
extern ColorTable* tlmrCTabHandle;
// The buffer-table index of each colour number 0-15 (the identity).
extern uint8_t PCColour[16];
// The drawing lock (count 1); created by the first GFX_Setup.
extern host::Semaphore* GlobalDCMutex;
// The lock's calls as the drawing code names them: wait without a time
// limit (the duration is not used) and release. Both answer 0.
int MPWaitOnSemaphore(host::Semaphore* semaphore, long duration);
int MPSignalSemaphore(host::Semaphore* semaphore);
// The colour last set by value (Wimp_SetColour of an RGBColor).
extern RGBColor CurrColour;
// Set by whoever puts the pen in exclusive-or mode; Wimp_SetColour clears
// it (and sets the pen mode back to copy).
extern int EORColour;

// The palettes of the two tables: their 256 colours as the last GFX_Setup
// made them; null before it and after GFX_Closedown. The buffer palette
// goes to the windows that show page images (the scanned-image window, the
// strip, the detail window), the plain one to the others; FW_GetNewCWindow
// gives each window of the table its palette.
struct Palette {
  int16_t entries = 256;
  RGBColor colours[256];
};
extern Palette* buffPalHandle;
extern Palette* tlmrPalHandle;
// Records the palette of a window (null removes it); a window that is not
// there is ignored. `updates` is kept for the callers (the display shows
// every window in true colour, so nothing is redrawn).
void SetPalette(int window, Palette* palette, bool updates);
// The palette a window was given, or null.
Palette* GetPalette(int window);

// Builds the colour numbers, MyColours, both tables and PCColour, sets the
// cursors and loads the toolbar and keypad pictures of the keypad layout
// (KeypadLayoutQ4, platform/ImageList.h), and creates the drawing lock when it does not exist. Called
// again when the layout changes.
void GFX_Setup();
// Releases both tables and the drawing lock (at quit).
void GFX_Closedown();
// Entry i of 32-239 becomes the paper colour (entry 12 of MyColours) x
// (287 - i) / 255; entry 31 becomes 192, 192, 192; every value field its
// index.
void MakeBuffRamp(ColorTable* table);

// Each component x 257 (components held to 0-255). The result is also kept
// as the last RGB colour.
RGBColor RGB(int red, int green, int blue);
RGBColor GetNearestPalColor(RGBColor colour);  // the colour unchanged
// 0x00RRGGBB of a colour (the high byte of each component).
host::Rgb RgbOf(RGBColor colour);
// The index of `rgb` in a table, or -1.
int ColourIndex(const ColorTable* table, host::Rgb rgb);

// Colour numbers 0-63 (others draw in black) and colours by value; both
// set the pen mode to copy and clear EORColour.
void Wimp_SetColour(int colourNumber);
void Wimp_SetColour(RGBColor colour);

// One pen slot: a second store overwrites the first.
void MacStorePenState();
void MacRestorePenState();
void MacSetPenSize(int n);
// Always true; changes nothing.
bool validate16BitCoords(int& x0, int& y0, int& x1, int& y1);
bool validate16BitCoords(int& x, int& y);

// The renderer's device pixel (one pixel in its units: 1 on screen, larger
// when printing); the filled slur's thickness. 1 until set.
void GFX_SetDevicePixel(double pixel);
double GFX_DevicePixel();

// Primitives (work-area units, y upwards).
// The port rectangle of corner (x, y) and extent (w, h), either sign.
host::PortRect GFX_RectOf(int x, int y, int w, int h);
void GFX_Rectangle(int x, int y, int w, int h, int pen);
void GFX_RectangleDotted(int x, int y, int w, int h);
int GFX_RectangleFill(int x, int y, int w, int h);  // 0
int GFX_PlotPoint(int x, int y, int w, int h);      // GFX_RectangleFill
void GFX_RectangleRoundedFill(int x, int y, int w, int h, int flag);  // nothing
void GFX_Move(int x, int y);
void GFX_Draw(int x, int y, int pen);
void GFX_DrawBy(int dx, int dy, int pen);
void GFX_DrawDottedBy(int dx, int dy, int pen);
void GFX_ThickLine(int x1, int y1, int x2, int y2, int pen);
void GFX_Circle(int x, int y, int r, int pen);
void GFX_CircleFill(int x, int y, int r);
// The lines drawn between these two calls are the outline of a polygon that
// GFX_EndPath fills in the current colour; nothing shows before.
void GFX_StartPath();
void GFX_EndPath();

// A cubic Bezier curve through port coordinates (y downwards) drawn as one
// straight segment per 4 units of horizontal extent; a curve less than 4
// units wide is one straight segment from its first point to its last.
struct BezierPoint {
  int x;
  int y;
};
void PolyBezier(const BezierPoint points[4]);
// The corners PolyBezier draws through: the first point, then each
// segment's end.
std::vector<BezierPoint> PolyBezierPoints(const BezierPoint points[4]);

// The control points of a slur from (x1, y1) to (x3, y3) bowed towards
// (x2, y2), in work-area units (y upwards).
struct SlurControls {
  int cx1;
  int cx2;
  int cy;
};
SlurControls GFX_SlurControls(int x1, int y1, int x2, int y2, int x3, int y3);
// The unfilled slur is |thickness| / d + 1 curves a pixel height d apart
// (screen_delta); the filled one the area between the curve and its copy
// moved by the thickness and one device pixel. Thicknesses are held to
// +-MAX_SCREEN_COORD.
void GFX_DrawBezier(int x1, int y1, int x2, int y2, int x3, int y3, int thickness);
void GFX_DrawFilledBezier(int x1, int y1, int x2, int y2, int x3, int y3, int thickness);

// Text with a halo: eight copies one pixel off in the halo colour, then the
// text in its colour. Window pixels, y downwards, y the baseline.
void GFX_DrawHighlightedText(int x, int y, const char16_t* text, RGBColor colour,
                             RGBColor halo);

// In GlobalDC, every pixel of table index `from` (of tlmrCTabHandle) inside
// x1 .. x2, y1 .. y2 (window pixels, y upwards) becomes index `to`; nothing
// outside paint_rect changes. The port argument is not used.
void changeBlockColour(int x1, int y1, int x2, int y2, int from, int to, host::Port* port);

// The rectangle being painted, in port pixels; changeBlockColour clips to
// it. The whole int16 plane until set.
extern host::PortRect paint_rect;

#endif
