// Drawing primitives in document units, over the score renderer.
//
// Texts are measured as they are drawn (UTF-16 through the text layer),
// not through a code-page copy, so texts of every script measure right.
#include "rendering/Primitives.h"

#include <string>

#include "platform/Gfx.h"
#include "rendering/ScoreRenderer.h"

// While this is nonzero the line, shape and text functions below return before touching the
// renderer. The text functions then answer 0, so no width can be measured under it.
unsigned char BlankDraw = 0;

// The rectangle is ignored: nothing is culled by position, and BlankDraw alone decides the answer.
bool Rredraw(int, int, int, int) { return !BlankDraw; }

// The end is given relative to the start; SLineA takes it as an absolute point.
void SLine(double x, double y, double dx, double dy, double thickness) {
  if (BlankDraw) return;
  CScoreRenderer::Move(x, y);
  CScoreRenderer::DrawBy(dx, dy, thickness);
}

void SDottedLine(double x, double y, double dx, double dy, double thickness) {
  if (BlankDraw) return;
  CScoreRenderer::Move(x, y);
  CScoreRenderer::DrawDottedBy(dx, dy, thickness);
}

void SLineA(double x1, double y1, double x2, double y2, double thickness) {
  if (BlankDraw) return;
  CScoreRenderer::Move(x1, y1);
  CScoreRenderer::Draw(x2, y2, thickness);
}

// Draws the band as a closed four-cornered outline. The thickness is measured straight up the y
// axis, not across the slope, so both ends are vertical whatever the slope.
void SLineThick(double x1, double y1, double x2, double y2, double thickness) {
  if (BlankDraw) return;
  double t = thickness;
  CScoreRenderer::EnsureVisibleThickness(t);
  // The lower edge is the pair with the smaller y.
  double lowY1 = y1, lowY2 = y2, highY1 = y1 + t, highY2 = y2 + t;
  // A negative thickness hangs the band below the given line: y1 = 10 with t = -3 gives a lower
  // edge at 7 and an upper edge at 10.
  if (t < 0) {
    lowY1 = y1 + t;
    lowY2 = y2 + t;
    highY1 = y1;
    highY2 = y2;
  }
  // One device pixel more below, so that a band of any slope is closed.
  const double extra = CScoreRenderer::GetMacExtraPixel();
  lowY1 -= extra;
  lowY2 -= extra;
  // The corners run lower left, lower right, upper right, upper left and back to the start. They
  // must stay in this order between the start and end of the path, or the outline would cross
  // itself.
  GFX_StartPath();
  CScoreRenderer::Move(x1, lowY1);
  CScoreRenderer::Draw(x2, lowY2, PRINTED_LINE_THICKNESS);
  CScoreRenderer::Draw(x2, highY2, PRINTED_LINE_THICKNESS);
  CScoreRenderer::Draw(x1, highY1, PRINTED_LINE_THICKNESS);
  CScoreRenderer::Draw(x1, lowY1, PRINTED_LINE_THICKNESS);
  GFX_EndPath();
}

void drawThickLine(double x1, double y1, double x2, double y2, double thickness) {
  if (BlankDraw) return;
  SLineThick(x1, y1, x2, y2, thickness);
}

// The int parameters drop a caller's fractions towards zero, so 3.9 becomes 3 and -3.9 becomes -3.
void SRectangleFill(int x, int y, int width, int height) {
  if (BlankDraw) return;
  CScoreRenderer::RectangleFill(x, y, width, height);
}

void SRectangle(int x, int y, int width, int height) {
  if (BlankDraw) return;
  CScoreRenderer::Rectangle(x, y, width, height);
}

void SCircle(int cx, int cy, int radius) {
  if (BlankDraw) return;
  CScoreRenderer::Circle(cx, cy, radius, PRINTED_LINE_THICKNESS);
}

void SCircleFill(int cx, int cy, int radius) {
  if (BlankDraw) return;
  CScoreRenderer::CircleFill(cx, cy, radius);
}

// A handle outside the table leaves the three outputs untouched, so callers must give them
// starting values, as STextPrint does with 0, 12 and 0.
void GetFontStyleMacOS(short* family, short* size, short* style, font2_block font) {
  // Looked up once: a page draw asks thousands of times.
  static const short helvetica = GetFontFromPString(reinterpret_cast<const unsigned char*>(
      "\x09"
      "Helvetica"));
  static const short times = GetFontFromPString(reinterpret_cast<const unsigned char*>(
      "\x05"
      "Times"));
  struct Face {
    short family;  // 0 system font, 1 Helvetica, 2 Times
    short style;
    short points;
  };
  // Indexed directly by font handle, so the rows must keep the order of the handle numbers. The
  // number in a name need not be the size: serif12 is Times, plain, 14 points. A row left out at
  // the end would be filled with zeros and give size 0.
  static const Face kFaces[kFontHandles] = {
      {1, 1, 10},                                             // channelfont
      {2, 0, 10},                                             // bserif10
      {1, 0, 12}, {1, 0, 14}, {1, 0, 18},                     // sansserif12 .. 18
      {1, 1, 12}, {1, 1, 14}, {1, 1, 18},                     // bsansserif
      {1, 2, 12}, {1, 2, 14}, {1, 2, 18},                     // isansserif
      {1, 3, 12}, {1, 3, 14}, {1, 3, 18},                     // bisansserif
      {2, 0, 14}, {2, 0, 16}, {2, 0, 20},                     // serif12 .. 18
      {2, 1, 14}, {2, 1, 16}, {2, 1, 20},                     // bserif
      {2, 2, 14}, {2, 2, 16}, {2, 2, 20},                     // iserif
      {2, 3, 14}, {2, 3, 14}, {2, 3, 16}, {2, 3, 20},         // biserif12, 12j, 14, 18
      {0, 0, 12},                                             // clickfont
      {1, 0, 9},  {1, 0, 11}, {1, 0, 16},                     // tabfont, smalltab, bigtab
      {2, 0, 10},                                             // gtrfret
      {2, 0, 11},                                             // lyricfont
  };
  if (font < 0 || font >= kFontHandles) return;
  const Face& face = kFaces[font];
  *family = face.family == 1 ? helvetica : face.family == 2 ? times : 0;
  *style = face.style;
  *size = face.points;
}

namespace {

// Counts UTF-16 units, so a character stored as a surrogate pair counts as two. The text must not
// be null.
size_t Length(const char16_t* text) {
  size_t n = 0;
  while (text[n] != 0) ++n;
  return n;
}

bool IsControl(char16_t u) { return u < 32 || (u >= 127 && u <= 159); }

// Pixels per document unit of the current output.
double PixelsPerUnit() {
  return CScoreRenderer::GetPrecision() * CScoreRenderer::GetAbsoluteZoomFactor();
}

}  // namespace

// Prints one run in a single style and answers its width in pixels plus 4, not in document units.
// Fractions of x and y are dropped before drawing.
int STextPrint(double x, double y, const char16_t* text, int colour, font2_block font,
               bool bold, bool italic, bool underline, bool inDocumentUnits, bool alignRight,
               bool scaleWithZoom) {
  if (BlankDraw) return 0;
  int ix = int(x);
  const int iy = int(y);
  short family = 0, size = 12, style = 0;
  GetFontStyleMacOS(&family, &size, &style, font);
  // The flags are added to the style the font already has, so false does not make a bold handle
  // plain.
  if (bold) style |= kFontBold;
  if (italic) style |= kFontItalic;
  if (underline) style |= kFontUnderline;
  // Cut to whole points: 14 points at zoom 1.3 come to 18.2 and are set as 18.
  if (scaleWithZoom) size = short(size * CScoreRenderer::GetAbsoluteZoomFactor());
  Font_SetFont(family, style, size);
  const host::Rgb savedFore = GlobalDC ? GlobalDC->ForeColour() : 0;
  SetTextColor(GlobalDC, WimpColour[CScoreRenderer::GetColour(colour) & 63]);
  const int length = text ? int(Length(text)) : 0;
  // The width of exactly what is drawn.
  const int width = UniGetTextExtentPoint32(GlobalDC, text, length, nullptr);
  // The width is in pixels and ix in document units, hence the division: 90 pixels at 1.5 pixels
  // per unit move the start 60 units left. The font must already be set, or the measured width
  // would belong to another one.
  if (alignRight) ix -= int(width / PixelsPerUnit());
  if (text) {
    if (inDocumentUnits) {
      CScoreRenderer::UniTextOut(GlobalDC, ix, iy, text, length);
    } else {
      Font_TextOut(ix, -iy, text);
    }
  }
  if (GlobalDC) GlobalDC->SetForeColour(savedFore);
  return width + 4;
}

// Splits the text at control codes and prints each stretch between them with STextPrint, carrying
// x along. For "ab", code 13, "cd" it prints "ab" plain, then "cd" in bold further right.
int SText(double x, double y, const char16_t* text, int colour, font2_block font,
          bool inDocumentUnits, bool alignRight, bool scaleWithZoom) {
  if (BlankDraw) return 0;
  if (!text) {
    return STextPrint(x, y, nullptr, colour, font, false, false, false, inDocumentUnits,
                      alignRight, scaleWithZoom);
  }
  bool bold = false, italic = false, underline = false;
  double total = 0;
  std::u16string run;
  run.reserve(Length(text) + 1);
  auto printRun = [&]() {
    // Two codes in a row leave an empty run; printing it would still add the 4 extra pixels.
    if (run.empty()) return;
    const int w = STextPrint(x, y, run.c_str(), colour, font, bold, italic, underline,
                             inDocumentUnits, alignRight, scaleWithZoom);
    // The run's width comes back in pixels while x is in document units: 34 pixels at 2 pixels per
    // unit move x by 17. The total stays in pixels.
    x += w / PixelsPerUnit();
    total += w;
    run.clear();
  };
  for (const char16_t* p = text; *p; ++p) {
    if (!IsControl(*p)) {
      run.push_back(*p);
      continue;
    }
    // The waiting run goes out before the code is looked at, so it keeps the style that was in
    // force when its characters were read.
    printRun();
    switch (*p) {
      case 4: {
        // An inline crotchet in the text's own colour (highlights too),
        // its head on the baseline: y is the baseline's depth, the symbol
        // and its stem take document y.
        const RGBColor savedCurr = CurrColour;
        const host::Rgb savedFore = GlobalDC ? GlobalDC->ForeColour() : 0;
        CScoreRenderer::SetColour(WimpColour[colour & 63]);
        static const char kIdentity[8] = {0, 1, 2, 3, 4, 5, 6, 7};
        // With a depth y of 100 the head's anchor is at -99 and the stem runs from -98 up to -83,
        // 15 units long.
        CScoreRenderer::DrawSprite("chead", x + 1, -y + 1, colour, kIdentity, false, -1);
        SLineA(x + 8, -y + 2, x + 8, -y + 17, PRINTED_LINE_THICKNESS);
        CurrColour = savedCurr;
        if (GlobalDC) GlobalDC->SetForeColour(savedFore);
        x += 9;
        // The 9 units x has just moved, turned into pixels to match the rest of the total.
        total += PixelsPerUnit() * 9;
        break;
      }
      case 13: bold = true; break;
      case 14: bold = false; break;
      case 15: italic = true; break;
      case 16: italic = false; break;
      case 17: underline = true; break;
      case 18: underline = false; break;
      // A dropped code has still ended its run, so the 4 extra pixels fall between the characters
      // on either side of it.
      default: break;  // other control codes are dropped
    }
  }
  // Prints what follows the last code, or the whole text when it holds none.
  printRun();
  return int(total);
}

// Height of a straight line at x: slope 0.5 and intercept 10 give 20 at x = 20.
double yequals(int x, double slope, double intercept) { return x * slope + intercept; }
