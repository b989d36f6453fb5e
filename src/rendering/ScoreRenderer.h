// The score renderer: the one drawing context of the score pages.
//
// CScoreRenderer has static members only; there is never an instance. It
// relates positions on the page to pixels and draws in document units.
//
// Coordinates:
//  - document units (doubles): x to the right, y upwards, the page top at
//    y = 0 and the page in negative y. Most callers carry a depth below the
//    page top (positive downwards) and negate it when they convert. At the
//    initial zoom one unit is 1.33 window pixels; a stave space is 6 units,
//    4 on a small stave.
//  - window pixels: x from the left edge of the window's content, y upwards
//    with 0 at the content's top edge (port row r is window y -r).
//  - region pixels: window pixels relative to the top-left corner of the
//    rectangle being redrawn, which the off-screen picture of a redraw
//    addresses directly.
//  - world units (ints): region pixels times the precision, rounded down;
//    what the drawing operations hand to the drawing layer.
//
// The zoom is refused at the setters when it is 0, negative, NaN or
// infinite (the zoom is kept), because every conversion back to document
// units divides by it.
//
// Every drawing operation draws nothing while BlankDraw is set (a
// layout-only pass), except ChangeBlockColour. Main thread only, inside
// drawing calls that hold GlobalDCMutex.
#ifndef TALLOWMERE_RENDERING_SCORERENDERER_H
#define TALLOWMERE_RENDERING_SCORERENDERER_H

#include <cstdint>
#include <stack>
#include <vector>

#include "host/Port.h"       // PortRect, ports
#include "platform/Fonts.h"  // font2_block
#include "platform/Gfx.h"    // RGBColor, the GFX_ primitives
#include "platform/WindowLayer.h"  // POINT (here a point in world units), outputWin

// Highlight colours (palette indices); highlights 1 and 2 print black.
constexpr int HCol1 = 56;
constexpr int HCol2 = 57;
constexpr int HCol3 = 58;
constexpr int HCol4 = 59;
// The colour of selected objects; starts as HCol1.
extern int HLightCol;

// Drawing options and window state the renderer reads. The preferences,
// the performance view and the score window set them.
extern bool ShadeUnhighlightedObjects;  // unhighlighted music in grey (colour 3)
extern bool g_PerformanceMode;          // the full-screen performance view is on
extern bool outputZoomFit;              // the score window zooms to fit the page
extern int outputWin;    // the score window (the window layer's); it exists when above 10
extern int WinSizeX;     // width of the score window's work area, pixels
extern int oninstbutts;  // instrument buttons whose rectangles are set up
// Document units per 0.1 mm (page printing rewrites it).
extern double mm0_1topix;

constexpr double DEFAULT_ZOOM_ADJUSTMENT = 1.33;  // user zoom 1 = absolute zoom 1.33
constexpr double g_PrecisionForPrinting = 1.0;    // world units per region pixel
constexpr double g_PrecisionForScreen = 1.0;
// Widening of the redraw region, document units, so that a music-font
// symbol anchored just outside the rectangle is still drawn.
constexpr int MUSICFONT_MAX_EXTENT_LEFT = 25;
constexpr int MUSICFONT_MAX_EXTENT_RIGHT = 20;
constexpr int MUSICFONT_MAX_EXTENT_UPPER = 17;
constexpr int MUSICFONT_MAX_EXTENT_LOWER = 42;
// The scan-strip height that means "no strip".
constexpr int kNoScanStrip = 65536;

// Line thicknesses and spacings, document units.
constexpr double PRINTED_BEAM_THICKNESS = 2.38;
constexpr double ONSCREEN_BEAM_THICKNESS = 2.0;
constexpr double PRINTED_BEAM_SPACING = 3.53;
constexpr double ONSCREEN_BEAM_SPACING = 4.0;
constexpr double PRINTED_BARLINE_THICKNESS = 0.71;
constexpr double ONSCREEN_BARLINE_THICKNESS = 1.0;
constexpr double PRINTED_THICKBAR_THICKNESS = 3.5;
constexpr double ONSCREEN_THICKBAR_THICKNESS = 4.0;
constexpr double PRINTED_STAFFLINE_THICKNESS = 0.53;
constexpr double PRINTED_STEM_THICKNESS = 0.53;
constexpr double PRINTED_LINE_THICKNESS = 0.4;
constexpr double PRINTED_TUPLETBRACKET_THICKNESS = 0.4;
constexpr double PRINTED_BARLINE_SPACING = 3.0;  // also the divisor of the 2/3 scaling
constexpr double BRACKET_SCALE_FACTOR = 2.21;    // height factor of the curly brace

// One stave of an instrument group, kept by the page drawing pass on a
// stack (one record per stave joined to the stave above) until the staff
// names are drawn at the end of the page.
class CStaffBracketingInfo {
 public:
  CStaffBracketingInfo(int staff, int startY, double x, double endY, bool drawName,
                       bool groupStarted, font2_block font1, font2_block font2);
  ~CStaffBracketingInfo() {}

  // Draws the group's curly brace, only from the record of the group's
  // last stave, and its instrument name when drawName is set.
  void DrawStaffBracket() const;

  int m_nStaff;           // drawn stave that closes the group so far
  int m_nStartY;          // depth of the top of the group's first stave
  double m_dX;            // x of the stave's stave-start barline
  double m_dEndY;         // depth of the bottom of the stave
  bool m_fDrawName;       // draw the instrument name with the brace
  bool m_fGroupStarted;   // copy of CScoreRenderer::m_fHaveStartedGroup
  font2_block m_Font1;    // fonts of the instrument name
  font2_block m_Font2;
};
using StaffBracketStack = std::stack<CStaffBracketingInfo>;

class CScoreRenderer {
 public:
  CScoreRenderer() = delete;

  // --- Conversions -------------------------------------------------------
  static double DocDimToWindowDim(double d) { return d * m_ZoomFactor; }
  static double DocDToWindowD(double d) { return d * m_ZoomFactor; }
  static double DocXToWindowX(double x) { return (x + m_WindowOriginX) * m_ZoomFactor; }
  static double DocYToWindowY(double y) { return (y + m_WindowOriginY) * m_ZoomFactor; }
  static double WindowDToDocD(int p) { return p / m_ZoomFactor; }
  static double WindowXToDocX(int px) { return px / m_ZoomFactor - m_WindowOriginX; }
  // The depth (positive downwards) of the point whose window y is wy.
  static double WindowYToDocY(int wy) { return -wy / m_ZoomFactor + m_WindowOriginY; }
  static double WindowDimToRegionDim(double v) { return v; }
  static double DocXToRegionX(double x) { return DocXToWindowX(x) - m_RegionOriginX; }
  static double DocYToRegionY(double y) { return DocYToWindowY(y) + m_RegionOriginY; }
  static double DocDToRegionD(double d) { return DocDToWindowD(d); }
  static int RegionDimToWorldDim(double v);
  static int DocXToWorldX(double x) { return RegionDimToWorldDim(DocXToRegionX(x)); }
  static int DocYToWorldY(double y) { return RegionDimToWorldDim(DocYToRegionY(y)); }
  static int DocDToWorldD(double d) { return RegionDimToWorldDim(DocDToRegionD(d)); }
  // x moved to the nearest whole window pixel.
  static double AsIntegerPixelX(double x);
  // One device pixel in document units.
  static double GetOneDeviceUnit();
  static double GetMacExtraPixel();

  // --- Origin, region, printing -----------------------------------------
  // x, y: the window position of the document origin, pixels. Stored in
  // document units, so it must be set again after the zoom changes.
  static void SetWindowOrigin(int x, int y);
  static double GetWindowOriginX() { return m_WindowOriginX; }
  static double GetWindowOriginY() { return m_WindowOriginY; }
  // r in port pixels; the bounds are widened by the symbol extents.
  static void SetRedrawRegion(const host::PortRect& r);
  // Strictly inside the widened region (document units).
  static bool IsInRedrawRect(int x, int y);
  static void SetIsPrinting(bool printing) { m_fIsPrinting = printing; }
  static bool IsPrinting() { return m_fIsPrinting; }
  static double GetPrecision() {
    return m_fIsPrinting ? g_PrecisionForPrinting : g_PrecisionForScreen;
  }
  static void SetSmoothing(bool on) { m_fDoAntiAlias = on; }
  static bool Smoothing() { return m_fDoAntiAlias; }

  // --- Zoom ---------------------------------------------------------------
  static double GetAbsoluteZoomFactor() { return m_ZoomFactor; }
  static double GetZoomFactor() { return m_ZoomFactor / DEFAULT_ZOOM_ADJUSTMENT; }
  // Both answer false, and keep the zoom, for a zoom that is not a finite
  // number above 0.
  static bool SetZoomFactor(double z, bool redraw);
  static bool SetAbsoluteZoomFactor(double z, bool redraw);
  // The absolute zoom at which the page and the scan strip fit the score
  // window, at most 8.
  static double GetFitToWindowZoomFactor();

  // --- Scan strip ---------------------------------------------------------
  static int OutImageHeight() { return m_OutimageHeight1To1; }
  static int GetScanWinHeight();
  static double GetStaffRedrawHeight() { return m_OutimageHeight1To1 + 200.0; }
  static void GetOutputMWinDimensions(double* width, double* height);
  // Lays the page out and recomputes the strip height; defined with the
  // page drawing pass.
  static int ReCalculateOutimageHeight(bool unused);

  // --- Redraw requests (window pixels, y upwards) --------------------------
  static void RedrawStaff(int k);
  static void RedrawStaffFullWidth(int k);
  static void RedrawStaffWindowWidth(int k);
  static void RedrawRegion(int window, int x1, int y1, int x2, int y2);

  // --- Thickness and scaling ---------------------------------------------
  static double GetDefaultBeamThickness();
  static double GetDefaultBeamSpacing();
  static double GetNormalBarlineThickness();
  static double GetThickBarlineThickness();
  static double GetBeamThickness() { return ScaleToStaff(GetDefaultBeamThickness()); }
  static double GetBeamSpacing() { return ScaleToStaff(GetDefaultBeamSpacing()); }
  static bool IsSmallStaff(int slot);
  static int GetVLineGap(int slot) { return IsSmallStaff(slot) ? 4 : 6; }
  static double ScaleToStaff(double v);
  static int ScaleToStaff(int v);
  static double ScaleAppogg(double v);
  static int ScaleAppogg(int v);
  static double ScaleAppoggToStaff(double v) { return ScaleAppogg(ScaleToStaff(v)); }
  static int ScaleAppoggToStaff(int v) { return ScaleAppogg(ScaleToStaff(v)); }
  // 0 normal, 1 small stave or grace note, 2 grace note on a small stave.
  static int GetCurrentSymbolSize();
  static double GetMacFontSize(double size, bool unscaled);
  static void EnsureVisibleThickness(double& t);
  static int GetStartOfNextStaff(int y, double, int gap) { return y + gap; }
  static double Min(double a, double b) { return a < b ? a : b; }
  static void AssertUsingPreciseMappingMode() {}

  // --- Colours --------------------------------------------------------------
  static int GetColour(int c);
  static void SetColour(int c);
  static void SetColour(RGBColor rgb);
  // An 8-entry colour map for the music-font symbols, from `base`.
  static void settrans(int colour, char* map, bool flag, const char* base);

  // --- Drawing operations (document units, y upwards) ----------------------
  static void Rectangle(double x, double y, double w, double h);
  static void RectangleDotted(double x, double y, double w, double h);
  static void Move(double x, double y);
  static void Draw(double x, double y, double t);
  static void DrawBy(double dx, double dy, double t);
  static void DrawDottedBy(double dx, double dy, double t);
  static void RectangleFill(double x, double y, double w, double h);
  static void Circle(double x, double y, double r, double t);
  static void CircleFill(double x, double y, double r);
  static void DrawBezier(double x1, double y1, double x2, double y2, double x3, double y3,
                         double t);
  static void PlotPoint(double x, double y);
  // Text with its baseline at document (x, -y), y given as a depth; port
  // and length are not used.
  static void UniTextOut(host::Port* port, double x, double y, const char16_t* text, int length);
  // One music-font symbol; defined with the music font.
  static void DrawSprite(const char* name, double x, double y, int colour, const char* map,
                         bool flag, int size);
  // y1, y2 depths; answers the x of the next line.
  static double DrawBarline(double x, double y1, double h1, double y2, double h2, int colour,
                            double t);
  static double DrawRepeatDots(double x, double y, int colour, const char* map, double gap);
  // Recolours the pixels of colour `from` to `to` in the box.
  static void ChangeBlockColour(double x1, double y1, double x2, double y2, int from, int to,
                                host::Port* port);

  // --- Barline memory and stave state --------------------------------------
  static void OnStartOfNewStaff() { m_nCurrentBarline = 0; }
  static void RememberBarlinePosition(double x, double y);
  static void GetTopOfBarline(double* x, double* y);
  static void SetAppoggiatura(bool on) { m_fIsAppoggiatura = on; }
  static bool IsAppoggiatura() { return m_fIsAppoggiatura; }
  static void SetCurrentStaff(int staff, int slot) {
    m_nCurrentStaff = staff;
    m_nCurrentInstr = slot;
  }

  // --- Drawn objects: handed unchanged to the drawn-object table's writers,
  // and defined with that table.
  static void UpdateDrawnData(int x1, int x2, int y1, int y2, int drawnStave, int slot,
                              int32_t offset);
  static void UpdateDrawnData2(int a, int b, int c, int d, int e, int f);
  static void UpdateDrawnData3(int a, int b, int c, int d, int e, int f);

  // --- Staff groups (k: a stave of the shown page) -------------------------
  static bool IsStaffInSameSystemAsPreviousStaff(int k);
  static bool IsStaffInSameSystemAsNextStaff(int k);
  static bool IsStaffJoinedToPreviousStaff(int k);
  static bool IsStaffJoinedToNextStaff(int k) { return IsStaffJoinedToPreviousStaff(k + 1); }
  static bool IsMemberOfGroup(int k);
  static bool IsLastMemberOfGroup(int k);
  // At every stave-start barline: a stave joined to the one above pushes
  // its record; any other may start a group.
  static void OnNewStaff(int k, double x, double top, double bottom, int colour,
                         font2_block font1, font2_block font2, StaffBracketStack& stack);
  // A curly brace centred on cy, `height` times 59 / 260 tall each way.
  static void DrawBracket(int x, double cy, double height);
  // Adds a cubic curve p[0] .. p[3] (world units) to the current path, one
  // straight segment per 4 units of vertical travel; one segment when the
  // ends lie less than 4 units apart.
  static void PolyBezierTemp(const POINT* p);
  // Line of the current path to p[1].
  static void GFX_LineTo(const POINT* p);

  // --- State ------------------------------------------------------------------
  static double m_ZoomFactor;      // window pixels per document unit
  static double m_WindowOriginX;   // document units
  static double m_WindowOriginY;
  static int m_RegionOriginX;      // left column of the redrawn rectangle, port pixels
  static int m_RegionOriginY;      // its top row
  static double m_MinX, m_MaxX;    // widened redraw region, document units
  static double m_MinY, m_MaxY;    // m_MinY the upper (larger) y
  static bool m_fIsPrinting;
  static bool m_fDoAntiAlias;
  static int m_OutimageHeight1To1;  // strip height at zoom 1; kNoScanStrip: none

  static int m_nCurrentStaff;
  static int m_nCurrentInstr;      // slot: selects the small-stave scaling
  static bool m_fIsAppoggiatura;
  static int m_nCurrentBarline;
  static double m_pnBarlineX[200];
  static double m_pnBarlineY[200];
  static int m_nBracketStartY;
  static bool m_drawStaffName;
  static bool m_fHaveStartedGroup;
};

// Writes the instrument name of drawn stave `staff` beside its brace, at
// depth y; the staff-name drawing supplies it (headless it draws nothing).
void ShowStaffName(int colour, font2_block font1, font2_block font2, int staff, int y);

// What the renderer asks of the score window, which sits above it. Each
// may be null: headless the window is the main screen's size and a redraw
// request is only recorded.
struct ScoreRendererLinks {
  // The score window's content size in pixels (GetClientRect).
  void (*clientSize)(int* width, int* height) = nullptr;
  // Invalidates a box of the window (window pixels, y upwards).
  void (*forceRedraw)(int window, int x0, int y0, int x1, int y1) = nullptr;
  void (*forceWholeRedraw)(int window) = nullptr;
};
extern ScoreRendererLinks g_ScoreRendererLinks;

// The window requests made while no window layer is installed, in order.
struct ForcedRedraw {
  int window = 0;
  bool whole = false;
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
std::vector<ForcedRedraw>& ForcedRedraws();
// The renderer's redraw requests: through g_ScoreRendererLinks to the window
// layer (platform/WindowLayer.h) once start-up installs it, else recorded.
void Renderer_ForceRedraw(int window, int x0, int y0, int x1, int y1);
int Renderer_ForceWholeRedraw(int window);

#endif
