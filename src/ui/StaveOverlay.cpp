/*
 * Draws the staves of the open page over its scan, with system joins, labels and the selected
 * stave's handles, and works out which window areas to redraw when a stave or join changes. Line
 * positions come from per-stave tables of offsets, built on first use and kept in the page.
 * Drawing maps image pixels to a y-upwards surface through an origin and scale given by the
 * caller, while the redraw areas are computed with y downwards and flipped at the end. The areas
 * must cover whatever the drawing puts out, so a change to a label, handle or pen size belongs in
 * both.
 */
#include "ui/StaveOverlay.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Code/Unicode/Utils/ResStrings.h"
#include "document/ScanIndex.h"
#include "platform/Fonts.h"
#include "platform/Gfx.h"
#include "platform/NullEvents.h"  // draggingstave
#include "platform/WindowLayer.h"
#include "reading/StaveGeometry.h"
#include "reading/task/ReadPage.h"  // StaveFromStaveData
#include "ui/WindowStandIns.h"      // scannedZoom

// At -1 no stave is selected: the value matches no index in drawStaves, so no handles appear.
int selStave = -1;
int selStavePtr = -1;

namespace {

// Only the redraw areas add this; drawStaves gets its origin from the caller, and the two must
// agree or the wrong strip is repainted.
constexpr int kBand = 26;  // the image starts this far below the work area's top
constexpr int kLabelSize = 14;
constexpr int kBadText = 1155, kGoodText = 1165;

// The stored count is clamped to the array size, so a page with a bad count cannot lead the loops
// past its staves.
int StaveCount(const readscanattr* page) { return std::clamp(page->nStaves, 0, kMaxPageStaves); }
int LineCount(const StaveData& s) { return std::clamp<int>(s.lines, 0, kMaxStaveLines); }
bool Valid(const readscanattr* page, int k) { return k >= 0 && k < StaveCount(page); }

// The table is built once and then trusted until hasLineTable[k] is cleared. Code that changes a
// stave's shape must clear the flag, or the old curve goes on being drawn.
void EnsureTable(readscanattr* page, int k) {
  if (page->hasLineTable[k]) return;
  stave st{};
  StaveFromStaveData(page->staves[k], &st);
  CreateStaveYData(&st, k, page);
  page->hasLineTable[k] = 1;
}

// Maps an image column to a table index, spreading the samples evenly over the stave's width. The
// left end gives 0; the right end would give kLineTableSamples and is held to the last sample, as
// is any column beyond it. A stave without width uses sample 0.
int Sample(const StaveData& s, int x) {
  const double width = double(s.right) - s.left;
  if (width <= 0) return 0;
  const double i = std::trunc((double(x) - s.left) / (width / kLineTableSamples));
  return int(std::clamp(i, 0.0, double(kLineTableSamples - 1)));
}

// The split pair inside the stave, or false for a whole stave (a pair that
// lies outside its stave is held to the stave's ends).
bool SplitOf(const StaveData& s, int* a, int* b) {
  // A negative end or a reversed pair means a whole stave. Otherwise a pair of 50 to 300 in a
  // stave from 100 to 900 becomes 100 to 300.
  if (s.gapStart < 0 || s.gapEnd < 0 || s.gapEnd < s.gapStart) return false;
  *a = std::clamp<int>(s.gapStart, s.left, std::max(s.left, s.right));
  *b = std::clamp<int>(s.gapEnd, s.left, std::max(s.left, s.right));
  return true;
}

bool Uneditable() {
  // Bit 1 of the scan's flags marks it uneditable. A currScan outside the list counts as editable.
  return currScan >= 0 && currScan < nScans && currScan < kMaxScans && (ScanList[currScan].flags & 2u);
}

void LoadText(unsigned id, char16_t* out, int capacity) {
  // The text starts empty, so a load that writes nothing leaves a string that can still be
  // measured and drawn.
  out[0] = 0;
  UniLoadString(nullptr, id, out, capacity);
}

int16_t Helvetica() {
  // A Pascal string: the first byte is the length, 9. The lookup runs once, and a negative result
  // falls back to family 0.
  static const unsigned char kName[] = "\x09Helvetica";
  static const int16_t family = GetFontFromPString(kName);
  return family < 0 ? 0 : family;
}

// Width of a text in Helvetica 14, the labels' font, leaving the port's font
// as it was.
int LabelWidth(const char16_t* text, bool bold) {
  const host::PortFont was = GlobalDC ? GlobalDC->Font() : host::PortFont{};
  Font_SetFont(Helvetica(), bold ? kFontBold : 0, kLabelSize);
  const int w = UniGetTextExtentPoint32(GlobalDC, text, 0, nullptr);
  if (GlobalDC) GlobalDC->SetFont(was);
  return w;
}

void CountText(int lines, char16_t* out, int capacity) {
  // One digit is all that is written, so the buffer needs room for two characters.
  const int n = std::clamp(lines, 0, 9);
  out[0] = char16_t(u'0' + n);
  out[1] = 0;
  (void)capacity;
}

struct Mapper {
  int x0, y0;
  double sx, sy;
  // The scaled distance is truncated before the origin is added, so rounding does not depend on
  // where the image sits. At scale 0.5, image point (25, 25) lands 12 right of and 12 below the
  // origin.
  int X(double x) const { return x0 + int(std::trunc(x * sx)); }
  int Y(double y) const { return y0 - int(std::trunc(y * sy)); }
};

void Label(int x, int baseline, const char16_t* text, bool bold, RGBColor colour) {
  Font_SetFont(Helvetica(), bold ? kFontBold : 0, kLabelSize);
  GFX_DrawHighlightedText(x, baseline, text, colour, RGB(246, 242, 237));
}

void Handle(int left, int topDown, int size) {
  // A square of `size` window pixels, its top-left at (left, topDown) with y
  // downwards.
  Wimp_SetColour(7);
  GFX_RectangleFill(left, -topDown, size, -size);
  Wimp_SetColour(0);
  GFX_Rectangle(left, -topDown, size, -size, 1);
}

}  // namespace

int GetStaveY2L(readscanattr* page, int k, int line, int x) {
  if (!page || !Valid(page, k)) return 0;
  EnsureTable(page, k);
  const StaveData& s = page->staves[k];
  const int l = std::clamp(line, 0, kMaxStaveLines - 1);
  // The table holds offsets from the stave's top, hence the addition. A missing page or stave
  // returns 0, which a caller cannot tell from a real row 0.
  return page->lineTables[k][l][Sample(s, x)] + s.top;
}

int GetStaveY2(readscanattr* page, int k, int x) { return GetStaveY2L(page, k, 0, x); }

// Tests only the vertical position; the caller checks the stave's ends. With useSlope the top line
// is taken as straight and no table is needed.
bool withinStaffVertically(int x, int y, readscanattr* page, int k, double z, bool useSlope) {
  if (!page || !Valid(page, k) || !(z > 0)) return false;
  const StaveData& s = page->staves[k];
  const int height = s.bottom - s.top;
  double top, bottom;
  if (useSlope) {
    // The fifth field is the top line's slope x 4096.
    const double off = (double(x) - s.left) * s.spare / 4096.0;
    top = s.top + off;
    bottom = s.bottom + off;
  } else {
    top = GetStaveY2(page, k, x);
    bottom = top + height;
  }
  // A stave under 4 window pixels high gets a band of 8, so it can still be hit. At z 0.25 a stave
  // from 100 to 112 is 3 pixels high: the band becomes 90 to 122, then 86 to 118 after the shift
  // of one window pixel.
  if (height * z < 4) {
    const double mid = (top + bottom) / 2;
    top = mid - 4 / z;
    bottom = mid + 4 / z;
  }
  const double shift = 1 / z;
  return y >= top - shift && y <= bottom - shift;
}

void drawStave(readscanattr* page, int k, int x0, int y0, double sx, double sy, int pen) {
  if (!page || !Valid(page, k)) return;
  EnsureTable(page, k);
  const StaveData& s = page->staves[k];
  const Mapper m{x0, y0, sx, sy};
  const int width = s.right - s.left;
  int a = 0, b = 0;
  const bool split = SplitOf(s, &a, &b);
  MacStorePenState();
  MacSetPenSize(pen);
  for (int i = 0; i < LineCount(s); ++i) {
    const int16_t* table = page->lineTables[k][i];
    struct P {
      int x;  // image column
      int X, Y;
    };
    std::vector<P> pts;
    pts.push_back({s.left, m.X(s.left), m.Y(s.top + table[0])});
    // Every 16th sample is enough for a smooth curve: 64 points, plus the two exact ends. The last
    // index, 1009, must stay below kLineTableSamples.
    for (int q = 1; q <= 1009; q += 16) {
      const int x = s.left + int(std::trunc(double(q) * width / kLineTableSamples));
      pts.push_back({x, m.X(x), m.Y(s.top + table[q])});
    }
    pts.push_back({s.right, m.X(s.right) - 1, m.Y(s.top + table[kLineTableSamples - 1])});
    if (split) {
      // Corners at the split positions, so that the grey run starts and ends
      // there.
      for (int x : {a, b}) {
        // Inserting before the first point at or beyond x keeps the points sorted, which the grey
        // test below relies on.
        auto at = std::find_if(pts.begin(), pts.end(), [x](const P& p) { return p.x >= x; });
        if (at != pts.end() && at->x == x) continue;
        pts.insert(at, P{x, m.X(x), m.Y(s.top + table[Sample(s, x)])});
      }
    }
    GFX_Move(pts[0].X, pts[0].Y);
    for (size_t p = 1; p < pts.size(); ++p) {
      const bool grey = split && pts[p - 1].x >= a && pts[p].x <= b;
      if (grey) GFX_DrawDottedBy(pts[p].X - pts[p - 1].X, pts[p].Y - pts[p - 1].Y, pen);
      else GFX_Draw(pts[p].X, pts[p].Y, pen);
      // The dotted call takes a relative step and the solid one an absolute point; this move sets
      // the start of the next segment after either.
      GFX_Move(pts[p].X, pts[p].Y);
    }
  }
  const int height = s.bottom - s.top;
  auto end = [&](int X, int top) { GFX_ThickLine(X, m.Y(top), X, m.Y(top + height), pen); };
  end(m.X(s.left), s.top);
  end(m.X(s.right) - 1, s.rightTop);
  if (split) {
    end(m.X(a), s.top);
    end(m.X(b), s.rightTop);
  }
  MacRestorePenState();
}

int getStaveColour(bool uneditable, bool selected) {
  if (uneditable) return g_UneditableStaveColour;
  return selected ? g_NormalStaveSelectedColour : g_NormalStaveColour;
}

void drawDrawLine(int x1, int y1, int x2, int y2, int width) { GFX_ThickLine(x1, y1, x2, y2, width); }

void drawStaves(int x0, int y0, const sprite_scalefactors* scale) {
  readscanattr* page = &openScan;
  // Without scale factors this draws for the window at scannedZoom, with labels and handles. With
  // them it draws only thin staves and joins at the given ratio.
  double sx = scannedZoom / 100.0, sy = sx;
  if (scale) {
    if (scale->xdiv <= 0 || scale->ydiv <= 0) return;
    sx = double(scale->xmul) / scale->xdiv;
    sy = double(scale->ymul) / scale->ydiv;
  }
  if (!(sx > 0) || !(sy > 0)) return;
  const Mapper m{x0, y0, sx, sy};
  const bool fixed = Uneditable();
  const bool dragging = draggingstave != -1;
  for (int k = 0; k < StaveCount(page); ++k) {
    const StaveData& s = page->staves[k];
    // Consecutive staves with the same system number are joined at their left ends, and a split
    // stave gets a second join at the end of its gap.
    if (k > 0 && s.system == page->staves[k - 1].system) {
      const StaveData& p = page->staves[k - 1];
      Wimp_SetColour(fixed ? g_UneditableStaveColour : g_SystemJoinColour);
      const int w = scale ? 1 : 4;
      drawDrawLine(m.X(p.left), m.Y(p.bottom) - 2, m.X(s.left), m.Y(s.top), w);
      int a = 0, b = 0;
      if (SplitOf(s, &a, &b)) {
        int pa = 0, pb = 0;
        const int px = SplitOf(p, &pa, &pb) ? pb : b;
        drawDrawLine(m.X(px), m.Y(GetStaveY2L(page, k - 1, LineCount(p) - 1, px)) - 2, m.X(b),
                     m.Y(GetStaveY2(page, k, b)), w);
      }
    }
    const bool selected = k == selStave;
    const bool bad = page->irregular[k] != 0;
    Wimp_SetColour(getStaveColour(fixed, selected));
    drawStave(page, k, x0, y0, sx, sy, scale || bad ? 1 : 3);
    if (scale) continue;

    // Labels: window pixels, y downwards.
    const int baseline = -m.Y(s.bottom) + 14;
    char16_t count[4], words[64];
    CountText(LineCount(s), count, 4);
    // The word's text number follows the line count: five lines load text 1160.
    LoadText(unsigned(kBadText + LineCount(s)), words, 64);
    const int lx = m.X(s.left) + 8;
    const RGBColor ink = WimpColour[7];
    Label(lx, baseline, count, true, ink);
    Label(lx + LabelWidth(count, true), baseline, words, false, ink);
    const int rx = m.X(s.right) - 8;
    // The red label is hidden on the selected stave during a drag, and the green one shows only
    // then, once the stave is regular. While it is still irregular neither appears.
    if (bad && !(selected && dragging)) {
      char16_t text[64];
      LoadText(kBadText, text, 64);
      Label(rx - LabelWidth(text, true), baseline, text, true, RGB(255, 0, 64));
    } else if (selected && dragging && !bad) {
      char16_t text[64];
      LoadText(kGoodText, text, 64);
      Label(rx - LabelWidth(text, true), baseline, text, true, RGB(0, 160, 64));
    }

    if (selected && !dragging) {
      const int height = s.bottom - s.top;
      const int leftMid = -m.Y(s.top + height / 2.0);
      const int rightMid = -m.Y(s.rightTop + height / 2.0);
      // The end handles sit just outside the stave, centred on each end's height. The circle rests
      // on the top line at midX and the last square hangs from the bottom there.
      Handle(m.X(s.left) - 9, leftMid - 4, 9);
      Handle(m.X(s.right), rightMid - 4, 9);
      const int cx = m.X(s.midX), cy = -m.Y(GetStaveY2(page, k, s.midX)) - 5;
      Wimp_SetColour(7);
      GFX_CircleFill(cx, -cy, 5);
      Wimp_SetColour(0);
      GFX_Circle(cx, -cy, 5, 1);
      Handle(cx - 4, -m.Y(GetStaveY2(page, k, s.midX) + height), 9);
    }
  }
  Wimp_SetColour(7);
}

bool staveArea(int k, int* x1, int* y1, int* x2, int* y2) {
  readscanattr* page = &openScan;
  if (!Valid(page, k)) return false;
  const StaveData& s = page->staves[k];
  const double z = scannedZoom / 100.0;
  const int height = s.bottom - s.top;
  const int top = std::min({s.top, s.rightTop, s.midTop});
  const int bottom = std::max({int(s.bottom), s.rightTop + height, s.midTop + height});
  int left = int(s.left * z) - 20, right = int(s.right * z) + 20;
  int up = int(top * z) - 20 + kBand, down = int(bottom * z) + 20 + kBand;
  // The labels, measured in the font they are drawn in: the red and the
  // green label end 8 pixels left of the right end, the line count and its
  // word start 8 pixels right of the left end.
  char16_t bad[64], good[64], words[64], count[4];
  LoadText(kBadText, bad, 64);
  LoadText(kGoodText, good, 64);
  LoadText(unsigned(kBadText + LineCount(s)), words, 64);
  CountText(LineCount(s), count, 4);
  const int rightLabel = std::max(LabelWidth(bad, true), LabelWidth(good, true));
  // On a short stave the labels stick out past the opposite end, so each side is widened by the
  // label's width, its 8 pixel inset and a 20 pixel margin.
  left = std::min(left, int(s.right * z) - 28 - rightLabel);
  right = std::max(right, int(s.left * z) + 28 + LabelWidth(count, true) + LabelWidth(words, false));
  // Room for the labels below the stave: at zoom 50 a bottom of 400 gives 200 + 20 + 26 + 28 =
  // 274.
  down += 28;
  *x1 = left, *y1 = up, *x2 = right, *y2 = down;
  return true;
}

bool stavejoinArea(int k, int* x1, int* y1, int* x2, int* y2) {
  readscanattr* page = &openScan;
  // Join k lies between staves k and k + 1. Their system numbers are not compared, so a join that
  // was just removed can be repainted too.
  if (k < 0 || k + 1 >= StaveCount(page)) return false;
  const StaveData& a = page->staves[k];
  const StaveData& b = page->staves[k + 1];
  const double z = scannedZoom / 100.0;
  *x1 = int(std::min(a.left, b.left) * z) - 20;
  *x2 = int(std::max(a.left, b.left) * z) + 20;
  int a1 = 0, a2 = 0;
  if (SplitOf(b, &a1, &a2)) *x2 = std::max(*x2, int(std::max<int>(a2, a.gapEnd) * z) + 20);
  // The join's pen is 4 pixels square and starts 2 pixels below the upper
  // stave: the area takes in the pen's size at both ends.
  *y1 = int(a.bottom * z) + kBand - 4;
  *y2 = int(b.top * z) + kBand + 6;
  return true;
}

void redrawStave(int k) {
  int x1, y1, x2, y2;
  // The window layer's y runs upwards, so the bottom edge, negated, comes first.
  if (staveArea(k, &x1, &y1, &x2, &y2)) Window_ForceRedraw(scannedWin, x1, -y2, x2, -y1);
}

// Changing stave k affects joins k - 1 and k; either may be asked for at the page's ends, where
// nothing happens.
void redrawStaveJoin(int k) {
  int x1, y1, x2, y2;
  if (stavejoinArea(k, &x1, &y1, &x2, &y2)) Window_ForceRedraw(scannedWin, x1, -y2, x2, -y1);
}

void setEORCol(int a, int b) {
  if (!GlobalDC) return;
  auto rgb = [](int i) { return RgbOf(WimpColour[std::clamp(i, 0, 63)]); };
  // XORing this value onto a pixel of colour a gives b, and the reverse, so drawing the same shape
  // twice restores the picture. The pen stays in XOR mode on return.
  GlobalDC->SetForeColour(rgb(a) ^ rgb(b));
  GlobalDC->SetPenMode(host::PenMode::Xor);
  EORColour = 1;
}

void drawRotateLine(int x1, int y1, int x2, int y2) {
  // The line changes colour once either distance passes 127: 127 still uses colour 4, 128 uses 11.
  // To erase it, draw it again with the same ends.
  const bool far = std::abs(x2 - x1) > 127 || std::abs(y2 - y1) > 127;
  setEORCol(12, far ? 11 : 4);
  GFX_CircleFill(x1, y1, 2);
  GFX_CircleFill(x2, y2, 2);
  GFX_Move(x1, y1);
  GFX_Draw(x2, y2, 1);
}
