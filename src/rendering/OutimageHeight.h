// The scan strip above the score: lays the shown page out and sizes the
// strip from the gaps between its drawn staves.
#ifndef TALLOWMERE_RENDERING_OUTIMAGEHEIGHT_H
#define TALLOWMERE_RENDERING_OUTIMAGEHEIGHT_H

// CScoreRenderer::ReCalculateOutimageHeight (rendering/ScoreRenderer.h)
// lays page CurrentPage out (a layout-only pass), then sets the strip's
// height at zoom 1: twice the largest gap between neighbouring staves less
// 32, from 60 to 120; 65,536 (no strip) when the page's scan is no longer
// stored or the performance view is on; and reapplies the zoom. A score
// without pages answers 65,536 and changes nothing.

// Installs the drawing into the page store's and the score window's
// services: the strip height, the layout-only drawing and the lookup of an
// item's drawn position.
void InstallPageDrawing();

#endif
