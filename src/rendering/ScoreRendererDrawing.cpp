// The score renderer's drawing operations, thickness and scaling, colours,
// barline memory and staff groups.
//
// Every drawing operation converts document units to world units (X, Y
// and D below) and calls the drawing layer; each returns at once while
// BlankDraw is set, except ChangeBlockColour, which marks a drawing that
// is already there.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "document/ManuscriptStore.h"  // StaveInstrument, TabStave, SmallStave, StaveNumLines
#include "document/PageRecord.h"       // pagestaves, pagenstaves
#include "document/StaveChannels.h"    // Buttons (buttstave)
#include "rendering/Primitives.h"      // BlankDraw
#include "rendering/ScoreRenderer.h"

int CScoreRenderer::m_nCurrentStaff = 0;
// Taken as the stave slot when small-stave scaling is looked up, so it has to name the stave being
// drawn before ScaleToStaff or GetCurrentSymbolSize is called.
int CScoreRenderer::m_nCurrentInstr = 0;
bool CScoreRenderer::m_fIsAppoggiatura = false;
int CScoreRenderer::m_nCurrentBarline = 0;
double CScoreRenderer::m_pnBarlineX[200] = {};
double CScoreRenderer::m_pnBarlineY[200] = {};
// Document depth where the latest unjoined staff began. OnNewStaff sets it there and copies it
// into the records of the staves joined below.
int CScoreRenderer::m_nBracketStartY = 0;
bool CScoreRenderer::m_drawStaffName = false;
bool CScoreRenderer::m_fHaveStartedGroup = false;

namespace {

int X(double x) { return CScoreRenderer::DocXToWorldX(x); }
int Y(double y) { return CScoreRenderer::DocYToWorldY(y); }
int D(double d) { return CScoreRenderer::DocDToWorldD(d); }

// The ink of music that is not highlighted.
int PlainInk() { return (ShadeUnhighlightedObjects && !g_PerformanceMode) ? 3 : 7; }

}  // namespace

// --- Thickness and scaling -------------------------------------------------

double CScoreRenderer::GetDefaultBeamThickness() {
  return m_fIsPrinting ? PRINTED_BEAM_THICKNESS : ONSCREEN_BEAM_THICKNESS;
}
double CScoreRenderer::GetDefaultBeamSpacing() {
  return m_fIsPrinting ? PRINTED_BEAM_SPACING : ONSCREEN_BEAM_SPACING;
}
double CScoreRenderer::GetNormalBarlineThickness() {
  return m_fIsPrinting ? PRINTED_BARLINE_THICKNESS : ONSCREEN_BARLINE_THICKNESS;
}
double CScoreRenderer::GetThickBarlineThickness() {
  return m_fIsPrinting ? PRINTED_THICKBAR_THICKNESS : ONSCREEN_THICKBAR_THICKNESS;
}

// A slot outside the page counts as full size, so SmallStave is not read out of bounds.
bool CScoreRenderer::IsSmallStaff(int slot) {
  return slot >= 0 && slot < kPageSlots && SmallStave[slot] != 0;
}

// The divisor is also the printed barline spacing, so changing that constant rescales small staves
// and appoggiaturas as well.
double CScoreRenderer::ScaleToStaff(double v) {
  return IsSmallStaff(m_nCurrentInstr) ? 2 * v / PRINTED_BARLINE_SPACING : v;
}
// Two thirds in integer arithmetic, cut towards zero: 8 gives 16 / 3 = 5, and 5 gives 3.
int CScoreRenderer::ScaleToStaff(int v) { return IsSmallStaff(m_nCurrentInstr) ? 2 * v / 3 : v; }
double CScoreRenderer::ScaleAppogg(double v) {
  return m_fIsAppoggiatura ? 2 * v / PRINTED_BARLINE_SPACING : v;
}
// Looks at the appoggiatura flag alone. On a small stave the two reductions combine only where a
// caller applies both this and ScaleToStaff.
int CScoreRenderer::ScaleAppogg(int v) { return m_fIsAppoggiatura ? 2 * v / 3 : v; }

// The two reductions add up: 0 is full size, 1 is a small stave or an appoggiatura, 2 is both at
// once.
int CScoreRenderer::GetCurrentSymbolSize() {
  return (IsSmallStaff(m_nCurrentInstr) ? 1 : 0) + (m_fIsAppoggiatura ? 1 : 0);
}

double CScoreRenderer::GetMacFontSize(double size, bool unscaled) {
  const double points = size * 24.0 / 19.0;
  return unscaled ? points : points * m_ZoomFactor;
}

// Raises t in place to just over one pixel at the current zoom: at zoom 0.5 a thickness of 1 would
// cover half a pixel and becomes 1.01 / 0.5 = 2.02. The sign is kept because negative heights run
// downwards, and zero is treated as positive. Printing leaves t as it is.
void CScoreRenderer::EnsureVisibleThickness(double& t) {
  if (m_fIsPrinting) return;
  if (t >= 0 && t * m_ZoomFactor < 1) {
    t = 1.01 / m_ZoomFactor;
  } else if (t < 0 && t * m_ZoomFactor > -1) {
    t = -1.01 / m_ZoomFactor;
  }
}

// --- Colours -------------------------------------------------------------------

int CScoreRenderer::GetColour(int c) {
  // The two highlight colours turn into 7 on paper, so a selection on the screen does not show in
  // print.
  return (m_fIsPrinting && (c == HCol1 || c == HCol2)) ? 7 : c;
}

void CScoreRenderer::SetColour(int c) { Wimp_SetColour(GetColour(c)); }

// An RGB value goes straight through, without the printing substitution that GetColour makes for
// palette numbers.
void CScoreRenderer::SetColour(RGBColor rgb) { Wimp_SetColour(rgb); }

// Fills the eight entries of map from base. The flag replaces entry 1 with base[0] in the first
// two cases and has no effect in the shaded one.
void CScoreRenderer::settrans(int colour, char* map, bool flag, const char* base) {
  if (colour == HLightCol) {
    map[0] = base[0];
    map[1] = flag ? base[0] : base[1];
    map[2] = base[2];
    // Highlighted: entries 3 to 7 collapse to the single highlight colour, while 0 to 2 keep their
    // own.
    for (int i = 3; i < 8; ++i) map[i] = base[HLightCol];
  } else if (colour == 7 || !ShadeUnhighlightedObjects || g_PerformanceMode) {
    for (int i = 0; i < 8; ++i) map[i] = base[i];
    if (flag) map[1] = base[0];
  } else {
    for (int i = 0; i < 3; ++i) map[i] = base[i];
    // Shaded: everything from 3 upwards takes base[3], so unhighlighted music comes out in one
    // lighter ink.
    for (int i = 3; i < 8; ++i) map[i] = base[3];
  }
}

// --- Drawing operations ----------------------------------------------------------

void CScoreRenderer::Rectangle(double x, double y, double w, double h) {
  if (BlankDraw) return;
  GFX_Rectangle(X(x), Y(y), D(w), D(h), 0);
}

void CScoreRenderer::RectangleDotted(double x, double y, double w, double h) {
  if (BlankDraw) return;
  GFX_RectangleDotted(X(x), Y(y), D(w), D(h));
}

void CScoreRenderer::Move(double x, double y) {
  if (BlankDraw) return;
  GFX_Move(X(x), Y(y));
}

void CScoreRenderer::Draw(double x, double y, double t) {
  if (BlankDraw) return;
  EnsureVisibleThickness(t);
  GFX_Draw(X(x), Y(y), D(t));
}

void CScoreRenderer::DrawBy(double dx, double dy, double t) {
  if (BlankDraw) return;
  EnsureVisibleThickness(t);
  // Offsets go through D because they are lengths; X and Y convert positions.
  GFX_DrawBy(D(dx), D(dy), D(t));
}

void CScoreRenderer::DrawDottedBy(double dx, double dy, double t) {
  if (BlankDraw) return;
  EnsureVisibleThickness(t);
  GFX_DrawDottedBy(D(dx), D(dy), D(t));
}

void CScoreRenderer::RectangleFill(double x, double y, double w, double h) {
  if (BlankDraw) return;
  // Both sides are raised before the clipping below, so the minimum applies to the whole rectangle
  // and not to the piece left inside the region.
  EnsureVisibleThickness(w);
  EnsureVisibleThickness(h);
  if (m_fIsPrinting) {
    // One printer dot less, but a fill made one pixel thick to stay
    // visible keeps its pixel (at the print raster's resolution the dot
    // would take all of it: thin barlines vanished from printed pages).
    const auto less = [](int d) { return d == 1 ? 1 : d - 1; };
    GFX_RectangleFill(X(x), Y(y), less(D(w)), less(D(h)));
    return;
  }
  // Only the part inside the redraw region costs anything. Heights are
  // negative for a rectangle that runs downwards.
  const double left = std::max(x, m_MinX);
  const double right = std::min(x + w, m_MaxX);
  // The upper edge has the larger y, so m_MinY limits the top and m_MaxY the bottom. With limits
  // -10 and -100, a fill from y = 0 with h = -50 runs from -10 to -50, a height of -40.
  const double top = std::min(y, m_MinY);
  const double bottom = std::max(y + h, m_MaxY);
  GFX_RectangleFill(X(left), Y(top), D(right - left), D(bottom - top));
}

void CScoreRenderer::Circle(double x, double y, double r, double t) {
  if (BlankDraw) return;
  EnsureVisibleThickness(t);
  GFX_Circle(X(x), Y(y), D(r), D(t));
}

void CScoreRenderer::CircleFill(double x, double y, double r) {
  if (BlankDraw) return;
  // Here the radius itself is raised, so a tiny dot stays visible at low zoom.
  EnsureVisibleThickness(r);
  GFX_CircleFill(X(x), Y(y), D(r));
}

void CScoreRenderer::DrawBezier(double x1, double y1, double x2, double y2, double x3,
                                double y3, double t) {
  if (BlankDraw) return;
  EnsureVisibleThickness(t);
  GFX_DrawFilledBezier(X(x1), Y(y1), X(x2), Y(y2), X(x3), Y(y3), D(t));
}

void CScoreRenderer::PlotPoint(double x, double y) {
  // Sized in device units, so the point keeps the same size on the device whatever the zoom.
  const double s = 2.5 * GetOneDeviceUnit();
  RectangleFill(x - 1, y - 1, s, s);
}

void CScoreRenderer::UniTextOut(host::Port*, double x, double y, const char16_t* text, int) {
  if (BlankDraw) return;
  // The caller's y has the opposite sign to the one Y expects, so it is negated for the conversion
  // and the result is negated back.
  Font_TextOut(X(x), -Y(-y), text);
}

// y1 and y2 are depths, growing downwards, and are negated for RectangleFill. The answer is the x
// after the barline and includes the raised thickness: t = 1 at zoom 0.5 gives x + 3 + 2.02. Under
// BlankDraw the answer is 0, not a position.
double CScoreRenderer::DrawBarline(double x, double y1, double h1, double y2, double h2,
                                   int colour, double t) {
  if (BlankDraw) return 0.0;
  EnsureVisibleThickness(t);
  // The colour is set in this branch alone. With h1 = 0 the barline takes whatever colour is
  // current, so the caller has to set it first.
  if (h1 != 0) {
    // The part that joins the barline to the stave above.
    SetColour(PlainInk());
    RectangleFill(x, -y1, t, -h1);
    SetColour(colour);
  }
  // Stops one device unit short of the full height h2.
  RectangleFill(x, -y2, t, GetOneDeviceUnit() - h2);
  return x + 3 + t;
}

double CScoreRenderer::DrawRepeatDots(double x, double y, int colour, const char* map,
                                      double gap) {
  const double u = GetOneDeviceUnit();
  // The dots lie one gap either side of 4 * gap above depth y: for y = 100 and gap = 4 they are at
  // -88 and -80, plus one device unit.
  DrawSprite("dot", x + 1.1, 3 * gap - y + u, colour, map, false, -1);
  DrawSprite("dot", x + 1.1, 5 * gap - y + u, colour, map, false, -1);
  return x + 3 + 2;
}

void CScoreRenderer::ChangeBlockColour(double x1, double y1, double x2, double y2, int from,
                                       int to, host::Port* port) {
  changeBlockColour(X(x1), Y(y1), X(x2), Y(y2), from, to, port);
}

// --- Barline memory ---------------------------------------------------------------

void CScoreRenderer::RememberBarlinePosition(double x, double y) {
  // Writes first and advances afterwards, so the counter names the next slot to fill.
  m_pnBarlineX[m_nCurrentBarline] = x;
  m_pnBarlineY[m_nCurrentBarline] = y;
  // The last slot takes every barline beyond the 200th.
  if (m_nCurrentBarline < 199) ++m_nCurrentBarline;
}

// Reads the slot the counter names and does not advance it. After RememberBarlinePosition that is
// normally the slot after the newest entry, so the counter has to be set to the wanted barline
// first.
void CScoreRenderer::GetTopOfBarline(double* x, double* y) {
  *x = m_pnBarlineX[m_nCurrentBarline];
  *y = m_pnBarlineY[m_nCurrentBarline];
}

// --- Staff groups --------------------------------------------------------------------

namespace {

// Checks the stave count and the capacity of the record array, so the count alone is not relied on
// for indexing.
bool OnPage(int k) { return k >= 0 && k < pagenstaves && k < kPageRecordStaves; }

// Goes through the button table, so the grouping tests below depend on the rows having been
// registered there.
int SlotOf(int k) { return (k >= 0 && k < kMaxInstButtons) ? Buttons().buttstave[k] : -1; }

// A name that fills all its units has no terminator, so the scan stops at the array length and
// counts a full match as equal.
bool SameName(const char16_t* a, const char16_t* b) {
  for (int i = 0; i < kInstrumentNameUnits; ++i) {
    if (a[i] != b[i]) return false;
    if (a[i] == 0) return true;
  }
  return true;
}

}  // namespace

bool CScoreRenderer::IsStaffInSameSystemAsPreviousStaff(int k) {
  return k > 0 && OnPage(k) && pagestaves[k].system == pagestaves[k - 1].system;
}

bool CScoreRenderer::IsStaffInSameSystemAsNextStaff(int k) {
  // OnPage(k + 1) also covers k, as k is not negative.
  return k >= 0 && OnPage(k + 1) && pagestaves[k].system == pagestaves[k + 1].system;
}

bool CScoreRenderer::IsStaffJoinedToPreviousStaff(int k) {
  if (!(k > 0 && OnPage(k)) || !IsStaffInSameSystemAsPreviousStaff(k)) return false;
  const int a = SlotOf(k - 1);
  const int b = SlotOf(k);
  if (a < 0 || a >= kPageSlots || b < 0 || b >= kPageSlots) return false;
  const char16_t* nameA = StaveInstrument[a];
  const char16_t* nameB = StaveInstrument[b];
  if (nameA[0] == 0 && nameB[0] == 0) {
    // Unnamed staves group when they look alike.
    const bool lines =
        StaveNumLines[a] == StaveNumLines[b] || (StaveNumLines[a] <= 3 && StaveNumLines[b] <= 3);
    // Staves of up to 3 lines count as alike: 1 and 3 lines match, 3 and 5 do not. Tablature and
    // size must agree too.
    return TabStave[a] == TabStave[b] && lines && SmallStave[a] == SmallStave[b];
  }
  // A named stave beside an unnamed one ends up here and differs at the first unit, so the two are
  // not joined.
  return SameName(nameA, nameB);
}

bool CScoreRenderer::IsMemberOfGroup(int k) {
  return IsStaffJoinedToPreviousStaff(k) || IsStaffJoinedToNextStaff(k);
}

bool CScoreRenderer::IsLastMemberOfGroup(int k) {
  return IsStaffJoinedToPreviousStaff(k) && !IsStaffJoinedToNextStaff(k);
}

// Staves must arrive from top to bottom. An unjoined staff records its top as a possible group
// start, and each joined one pushes a record with that start and its own bottom. Three joined
// staves thus push two records, of which DrawStaffBracket uses the one for the last staff.
void CScoreRenderer::OnNewStaff(int k, double x, double top, double bottom, int,
                                font2_block font1, font2_block font2, StaffBracketStack& stack) {
  if (IsStaffJoinedToPreviousStaff(k)) {
    stack.push(CStaffBracketingInfo(k, m_nBracketStartY, x, bottom, m_drawStaffName,
                                    m_fHaveStartedGroup, font1, font2));
  } else {
    m_nBracketStartY = int(top);
    m_drawStaffName = true;
  }
}

// Takes copies because the renderer's start position moves on with the next group, while the
// records are drawn later.
CStaffBracketingInfo::CStaffBracketingInfo(int staff, int startY, double x, double endY,
                                           bool drawName, bool groupStarted, font2_block font1,
                                           font2_block font2)
    : m_nStaff(staff),
      m_nStartY(startY),
      m_dX(x),
      m_dEndY(endY),
      m_fDrawName(drawName),
      m_fGroupStarted(groupStarted),
      m_Font1(font1),
      m_Font2(font2) {}

void CStaffBracketingInfo::DrawStaffBracket() const {
  // Asked at drawing time, because whether a staff is the last of its group depends on the staff
  // after it.
  if (BlankDraw || !CScoreRenderer::IsLastMemberOfGroup(m_nStaff)) return;
  const int colour = PlainInk();
  CScoreRenderer::SetColour(colour);
  const double s = m_nStartY - m_dEndY;  // the group's height, negative
  const double m = s * -0.5;
  // For a group from depth 100 to 300, s = -200 and m = 100, so the brace is centred on 100 - 300
  // + 0.5 = -199.5.
  CScoreRenderer::DrawBracket(int(m_dX - 1.0), m - m_dEndY + 0.5, s * BRACKET_SCALE_FACTOR);
  // The non-zero y marks this as a group name for ShowStaffName; in the same example it is -204.
  if (m_fDrawName) ShowStaffName(colour, m_Font1, m_Font2, m_nStaff, int(m - m_dEndY - 4));
}

// --- The curly brace ------------------------------------------------------------------

void CScoreRenderer::DrawBracket(int x, double cy, double h) {
  if (BlankDraw) return;
  // The upper half of the unit shape; x in units of 48, y in units of
  // 59 * h / 260, centred on y = 0.
  static const double kUpper[8][2] = {
      {-0.21506, 0.00485}, {0.13008, 0.31122}, {-0.388, 0.63138},   {0, 1},
      {0, 0.98621},        {-0.28144, 0.63772}, {0.07119, 0.26277}, {-0.20164, 0}};
  double shape[16][2];
  for (int i = 0; i < 8; ++i) {
    shape[i][0] = kUpper[i][0];
    shape[i][1] = kUpper[i][1];
  }
  // Mirrors entries 6 to 0 below the axis. Entry 7 lies on the axis and serves both halves, so it
  // is not repeated.
  for (int i = 0; i <= 6; ++i) {
    shape[8 + i][0] = kUpper[6 - i][0];
    shape[8 + i][1] = -kUpper[6 - i][1];
  }
  // Point 15 repeats point 0, so the last line closes the outline.
  shape[15][0] = kUpper[0][0];
  shape[15][1] = kUpper[0][1];
  POINT p[16];
  for (int i = 0; i < 16; ++i) {
    p[i].x = DocXToWorldX(shape[i][0] * 48 + x);
    // With h = 260 the tips lie 59 units above and below cy. A negative h swaps the halves, which
    // are mirror images.
    p[i].y = DocYToWorldY(shape[i][1] * 59 * h / 260 + cy);
    // Points 4 to 10 form the other edge. Points 3 and 4, like 10 and 11, share x = 0, so this
    // shift gives the tips a width of one world unit.
    if (i >= 4 && i <= 10) p[i].x += 1;
  }
  // The pieces must follow one another in this order: each starts at the point where the one
  // before ended, and together they go once round the shape.
  GFX_StartPath();
  PolyBezierTemp(&p[0]);
  GFX_LineTo(&p[3]);
  PolyBezierTemp(&p[4]);
  PolyBezierTemp(&p[7]);
  GFX_LineTo(&p[10]);
  PolyBezierTemp(&p[11]);
  GFX_LineTo(&p[14]);
  GFX_EndPath();
}

void CScoreRenderer::PolyBezierTemp(const POINT* p) {
  GFX_Move(p[0].x, p[0].y);
  // One segment for every 4 units of vertical travel: 40 units give n = 10 and steps of 0.1. The
  // sign of n shows the direction, hence the abs below.
  const int n = (p[3].y - p[0].y) / 4;
  if (n == 0) {
    // Under 4 units of travel: one straight segment, not a division by 0.
    GFX_Draw(p[3].x, p[3].y, 0);
    return;
  }
  const double dt = 1.0 / std::abs(n);
  for (int i = 1;; ++i) {
    const double t = i * dt;
    // The slack keeps the last step when i * dt rounds to slightly above 1; without it the curve
    // could stop short of p[3].
    if (t > 1.01) break;
    const double u = 1 - t;
    // Cubic Bézier weights, which add up to 1: at t = 0.5 they are 1/8, 3/8, 3/8 and 1/8.
    const double w0 = u * u * u, w1 = 3 * t * u * u, w2 = 3 * t * t * u, w3 = t * t * t;
    const double x = w0 * p[0].x + w1 * p[1].x + w2 * p[2].x + w3 * p[3].x;
    const double y = w0 * p[0].y + w1 * p[1].y + w2 * p[2].y + w3 * p[3].y;
    // Truncated, then held to 16 bits as every drawing-layer coordinate.
    GFX_Draw(host::Hold16(static_cast<long long>(x)), host::Hold16(static_cast<long long>(y)), 0);
  }
}

// Draws to the point after p, taking the pen to be at p already, so p must not be the last point
// of its array.
void CScoreRenderer::GFX_LineTo(const POINT* p) { ::GFX_Draw(p[1].x, p[1].y, 0); }
