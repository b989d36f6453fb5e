// How long the score primitives take on a page-sized surface (an A4 page
// at the default zoom: 1,100 x 1,556 pixels): 100,000 lines of the kinds a
// page draws (stave lines, stems, barlines, beams as bands) and 10,000
// texts with style codes in several fonts.
//
//   primitives_bench [rounds]
//
// Prints one JSON line: per round the time of the lines and of the texts
// in ms (the best round), and the cost of one call of each in us. Build in
// release; run on one core (taskset -c 0).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "host/Port.h"
#include "platform/Fonts.h"
#include "platform/Gfx.h"
#include "rendering/MusicFont.h"
#include "rendering/Primitives.h"
#include "rendering/ScoreRenderer.h"

namespace {

double Ms(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

void Lines(int n) {
  CScoreRenderer::SetColour(7);
  for (int i = 0; i < n; ++i) {
    const double x = 20 + (i * 37) % 760;
    const double y = -20 - (i * 53) % 1120;
    switch (i % 4) {
      case 0: SLine(x, y, 60, 0, PRINTED_STAFFLINE_THICKNESS); break;          // stave line
      case 1: SLineA(x, y, x, y + 21, PRINTED_STEM_THICKNESS); break;         // stem
      case 2: SRectangleFill(int(x), int(y), 1, -24); break;                  // barline
      default: SLineThick(x, y, x + 30, y + 6, ONSCREEN_BEAM_THICKNESS); break;  // beam
    }
  }
}

void Texts(int n) {
  const char16_t* texts[] = {u"Allegro", u"\x0D" u"cresc.\x0E poco a poco", u"\x0F" u"dolce",
                             u"Sonata No. 3", u"\x04 = 96"};
  const font2_block fonts[] = {serif12, bsansserif14, iserif18, lyricfont, sansserif12};
  for (int i = 0; i < n; ++i) {
    const double x = 20 + (i * 41) % 700;
    const double depth = 30 + (i * 59) % 1100;
    SText(x, depth, texts[i % 5], 7, fonts[i % 5], true, false, true);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  GFX_Setup();
  Font2_ClaimStartupFonts();
  CMusicFont::RegisterFont();  // the inline crotchet's head
  CMusicFont::InitSymbols();
  const int width = 1100, height = 1556;
  host::Port port(width, height);
  GlobalDC = &port;
  CScoreRenderer::SetAbsoluteZoomFactor(1.33, false);
  CScoreRenderer::SetWindowOrigin(1, 1);
  CScoreRenderer::SetRedrawRegion(host::PortRect{0, 0, width, height});
  const int kLines = 100000, kTexts = 10000;
  double bestLines = 1e30, bestTexts = 1e30;
  for (int r = 0; r < rounds; ++r) {
    auto t0 = std::chrono::steady_clock::now();
    Lines(kLines);
    auto t1 = std::chrono::steady_clock::now();
    Texts(kTexts);
    auto t2 = std::chrono::steady_clock::now();
    bestLines = std::min(bestLines, Ms(t1 - t0));
    bestTexts = std::min(bestTexts, Ms(t2 - t1));
  }
  GlobalDC = nullptr;
  CMusicFont::DeleteSymbols();
  std::printf(
      "{\"surface\":[%d,%d],\"zoom\":1.33,\"rounds\":%d,\"lines\":%d,\"lines_ms\":%.1f,"
      "\"line_us\":%.3f,\"texts\":%d,\"texts_ms\":%.1f,\"text_us\":%.2f}\n",
      width, height, rounds, kLines, bestLines, bestLines * 1000 / kLines, kTexts, bestTexts,
      bestTexts * 1000 / kTexts);
  return 0;
}
