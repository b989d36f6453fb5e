// The redraws around a selection: the band around one item's box, and the
// bands of every item of a multi-selection. Both only ask the score window
// to redraw (RedrawRegion); nothing is drawn here.
#ifndef TALLOWMERE_EDITOR_SELECTIONREDRAW_H
#define TALLOWMERE_EDITOR_SELECTIONREDRAW_H

// Sets the renderer's window origin from the score window's visible area,
// scroll offsets and the height of the scan strip above the page.
void SetScoreWindowOrigin();

// Redraws the band around a box (document units, depths), widened for what
// the edit block's item draws beyond its box (stems, flags, accidentals,
// bar counts, tuplet numbers) and out to every drawn stave it meets.
void drawObjectSel(int x1, int y1, int x2, int y2);

// Redraws the drawn-stave strip of every multi-selected item on a visible
// stave (each stave once), and the box of one on an invisible stave.
void redrawMultStaves();

#endif
