// tallowmere-tool testcard OUT.png [--zoom Z] [--print] [--trace OUT.txt]:
// draws a fixed card of every drawing primitive of the score renderer
// through the same code as a score page (a redraw of the whole card), and
// writes it as a PNG.
//
// The card, 400 x 320 document units (y as depths below its top):
//   0 .. 200   music without text: two joined staves of one instrument with
//              their brace and joined barlines, a highlighted and a shaded
//              line, bands rising and falling with thicknesses of both
//              signs, dotted lines, a dotted frame, filled slurs bowed up
//              and down, frames, filled rectangles, circles, a plotted point,
//              and a box of the staves recoloured;
//   200 .. 320 texts in several fonts with bold, italic and underline codes,
//              an inline crotchet, a right-aligned text, and repeat dots.
// Only the text band holds anti-aliased pixels (glyphs), so everything
// above row 200 x zoom is exact.
//
// Prints {"ok","width","height","zoom","calls","text_widths"}: the port's
// size, the zoom used, the number of drawing calls recorded, and the width
// in pixels each text call answered. --trace writes the recorded calls, one
// a line. --print draws as for a printer (highlights in black, no widening
// of thin lines, no clipping to the redraw region).
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>

#include "ToolCommand.h"
#include "document/ManuscriptStore.h"
#include "document/PageRecord.h"
#include "document/StaveChannels.h"
#include "host/Port.h"
#include "platform/Fonts.h"
#include "platform/Gfx.h"
#include "rendering/MusicFont.h"
#include "rendering/Primitives.h"
#include "rendering/ScoreRenderer.h"

namespace {

constexpr double kCardWidth = 400;
constexpr double kCardHeight = 320;

// Two staves of the same instrument in one system: the brace groups them.
void SetUpPage() {
  pagenstaves = 2;
  for (int k = 0; k < 2; ++k) {
    pagestaves[k].system = 0;
    Buttons().buttstave[k] = k + 1;
    const char16_t name[] = u"Piano";
    for (int i = 0; i < 6; ++i) StaveInstrument[k + 1][i] = name[i];
    StaveNumLines[k + 1] = 5;
    TabStave[k + 1] = SmallStave[k + 1] = 0;
  }
}

void DrawMusic() {
  const double gap = 6;
  const double tops[2] = {20, 70};
  StaffBracketStack brackets;
  for (int k = 0; k < 2; ++k) {
    CScoreRenderer::SetColour(7);
    for (int line = 0; line < 5; ++line)
      SLine(40, -(tops[k] + line * gap), 340, 0, PRINTED_STAFFLINE_THICKNESS);
    CScoreRenderer::OnStartOfNewStaff();
    CScoreRenderer::OnNewStaff(k, 40, tops[k], tops[k] + 4 * gap, 7, serif12, bserif12, brackets);
    // Barlines: each below the first is joined up to the stave above.
    const double xs[4] = {40, 140, 260, 376};
    for (int b = 0; b < 4; ++b) {
      const double t = b == 3 ? CScoreRenderer::GetThickBarlineThickness()
                              : CScoreRenderer::GetNormalBarlineThickness();
      double joinTop = 0, joinHeight = 0;
      if (k > 0) {
        double x = 0;
        CScoreRenderer::GetTopOfBarline(&x, &joinTop);
        joinHeight = tops[k] - joinTop;
      }
      CScoreRenderer::SetColour(7);
      // The barline is drawn one pixel short of its height: reach the bottom line.
      CScoreRenderer::DrawBarline(xs[b], joinTop, joinHeight, tops[k], 4 * gap + 1, 7, t);
      CScoreRenderer::RememberBarlinePosition(xs[b], tops[k] + 4 * gap);
    }
  }
  ShadeUnhighlightedObjects = false;  // the brace in ink
  while (!brackets.empty()) {
    brackets.top().DrawStaffBracket();
    brackets.pop();
  }
  ShadeUnhighlightedObjects = true;

  // A highlighted line (black when printing) and a shaded one.
  CScoreRenderer::SetColour(HCol1);
  SLineA(40, -104, 180, -104, 1.0);
  CScoreRenderer::SetColour(3);
  SLineA(200, -104, 340, -104, 0.3);

  // Bands: rising and falling, thickness up and down.
  CScoreRenderer::SetColour(7);
  SLineThick(40, -130, 120, -118, 4);
  SLineThick(130, -118, 210, -130, -4);
  drawThickLine(220, -125, 300, -125, 0.2);  // widened to a pixel on the screen

  // Dotted lines and a dotted frame.
  SDottedLine(310, -112, 70, 0, 1.0);
  SDottedLine(310, -118, 70, -14, 0.4);
  CScoreRenderer::RectangleDotted(310, -140, 70, -16);

  // Filled slurs, bowed up and down.
  CScoreRenderer::DrawBezier(40, -165, 90, -148, 140, -165, 1.5);
  CScoreRenderer::DrawBezier(150, -152, 200, -172, 250, -152, -1.5);

  // Frames, fills, circles and a point.
  SRectangle(260, -160, 30, -20);
  SRectangleFill(300, -160, 20, -20);
  CScoreRenderer::SetColour(11);
  SCircle(340, -170, 9);
  SCircleFill(370, -170, 7);
  CScoreRenderer::SetColour(7);
  CScoreRenderer::PlotPoint(390, -190);

  // Recolour part of the lower stave: ink becomes red.
  CScoreRenderer::ChangeBlockColour(300, -68, 340, -96, 7, 11, GlobalDC);
}

std::string DrawTexts() {
  struct Line {
    double x, depth;
    const char16_t* text;
    font2_block font;
    bool alignRight;
  };
  const Line lines[] = {
      {40, 222, u"Allegro \x0D" u"con brio\x0E assai", serif12, false},
      {40, 246, u"\x0F" u"dolce\x10 e \x11" u"legato\x12", sansserif14, false},
      {40, 276, u"\x04 = 120 \x0D\x0F" u"Fine", bserif18, false},
      {40, 304, u"Sonata", serif18, false},
      {376, 304, u"right", isansserif12, true},
      {220, 222, u"Text \x01\x1F" u"codes", lyricfont, false},
  };
  std::string widths = "[";
  for (const Line& l : lines) {
    const int w = SText(l.x, l.depth, l.text, 7, l.font, true, l.alignRight, true);
    widths += (widths.size() > 1 ? "," : "") + std::to_string(w);
  }
  widths += "]";
  const char map[8] = {0, 1, 2, 3, 4, 5, 6, 7};
  CScoreRenderer::SetColour(7);
  CScoreRenderer::DrawRepeatDots(300, 270, 7, map, 6);
  return widths;
}

int Testcard(const tool::Args& args) {
  std::string out, trace;
  double zoom = 1.0;
  bool print = false;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--zoom" && i + 1 < args.size()) {
      char* end = nullptr;
      zoom = std::strtod(args[++i].c_str(), &end);
      if (*end != '\0' || !(zoom >= 0.1 && zoom <= 8.0))
        return tool::ToolUsage("the zoom must be a number from 0.1 to 8");
    } else if (args[i] == "--print") {
      print = true;
    } else if (args[i] == "--trace" && i + 1 < args.size()) {
      trace = args[++i];
    } else if (out.empty()) {
      out = args[i];
    } else {
      return tool::ToolUsage("one output file only");
    }
  }
  if (out.empty()) return tool::ToolUsage("no output file");

  GFX_Setup();
  Font2_ClaimStartupFonts();
  // As start-up does; without the music font its symbols draw nothing.
  CMusicFont::RegisterFont();
  CMusicFont::InitSymbols();
  if (!CScoreRenderer::SetAbsoluteZoomFactor(zoom, false))
    return tool::ToolUsage("the zoom must be a number above 0");
  zoom = CScoreRenderer::GetAbsoluteZoomFactor();  // as snapped
  const int width = int(std::ceil(kCardWidth * zoom));
  const int height = int(std::ceil(kCardHeight * zoom));
  host::Port port(width, height);
  host::DrawRecorder recorder;
  port.SetRecorder(&recorder);
  GlobalDC = &port;
  paint_rect = host::PortRect{0, 0, width, height};

  SetUpPage();
  // The drawing options as a user starts with them.
  ShadeUnhighlightedObjects = true;
  g_PerformanceMode = false;
  HLightCol = HCol1;
  CScoreRenderer::SetIsPrinting(print);
  CScoreRenderer::SetWindowOrigin(1, 1);
  CScoreRenderer::SetRedrawRegion(host::PortRect{0, 0, width, height});
  DrawMusic();
  const std::string widths = DrawTexts();
  CScoreRenderer::SetIsPrinting(false);
  GlobalDC = nullptr;
  CMusicFont::DeleteSymbols();

  if (!port.WritePng(out)) return tool::ToolFail("cannot write " + out);
  if (!trace.empty()) {
    std::ofstream file(trace, std::ios::binary);
    file << recorder.Text();
    if (!file.good()) return tool::ToolFail("cannot write " + trace);
  }
  tool::Json()
      .Bool("ok", true)
      .Int("width", width)
      .Int("height", height)
      .Num("zoom", zoom)
      .Int("calls", long(recorder.Calls().size()))
      .Raw("text_widths", widths)
      .Print();
  return 0;
}

TM_TOOL_COMMAND_HELP("testcard", "testcard OUT.png [--zoom Z] [--print] [--trace OUT.txt]",
                     "Draws a fixed card of every drawing primitive of the score renderer "
                     "and writes it as a PNG;\n--trace writes the recorded drawing calls.",
                     Testcard);

}  // namespace
