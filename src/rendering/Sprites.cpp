// Drawing one named music symbol: the primitive and the renderer's culled
// form of it.
#include <cstring>

#include "rendering/MusicFont.h"
#include "rendering/ScoreRenderer.h"

void SSpriteOp(const char* name, double x, double y, int /*unused*/, const char* /*map*/,
               bool variant, int size) {
  if (!name) return;
  // A font dot at low zoom blurs to nothing on the screen; a point stays.
  if (std::strcmp(name, "dot") == 0 && !CScoreRenderer::IsPrinting() &&
      CScoreRenderer::GetAbsoluteZoomFactor() <= 1.5) {
    CScoreRenderer::PlotPoint(x, y);
    return;
  }
  CMusicFont::LoadMusicFont(nullptr, false);
  if (size == MUSICFONT_POINTSIZE_AUTO) size = CScoreRenderer::GetCurrentSymbolSize();
  const CMusicSymbol* symbol = CMusicFont::FindSymbol(name);
  if (!symbol) return;
  CMusicFont::SelectFont(size, false);
  symbol->Draw(x, y, 8, variant ? 1 : 0);
}

// The widened redraw region holds every symbol whose ink can reach the
// redrawn rectangle, so a symbol whose anchor lies outside it is skipped.
void CScoreRenderer::DrawSprite(const char* name, double x, double y, int colour,
                                const char* map, bool flag, int size) {
  if (IsPrinting() || IsInRedrawRect(int(x), int(y))) SSpriteOp(name, x, y, colour, map, flag, size);
}
