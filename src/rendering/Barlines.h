// Barlines: placing one against the staves it joins and the stave's end,
// drawing its form and recording it; and the mark of a missing barline.
#ifndef TALLOWMERE_RENDERING_BARLINES_H
#define TALLOWMERE_RENDERING_BARLINES_H

// Set for every barline item the pass handles (not the stream markers).
extern int barlinedrawn;

// Marks where a bar's content shows a barline to be missing: two dotted
// lines down from (x, y) over the stave height, only while beat counts are
// shown. Document units, y upwards.
void drawMissingBarlineWarning(int x, int y, int height);

#endif
