// Stand-in for the music-font symbol drawing until the music font lands:
// draws nothing. Delete this file when the music font's own file defines
// CScoreRenderer::DrawSprite.
#include "rendering/ScoreRenderer.h"

void CScoreRenderer::DrawSprite(const char*, double, double, int, const char*, bool, int) {}
