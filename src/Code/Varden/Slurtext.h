// slurtext: the slurs, lyrics, stave texts, dynamics, flow controls and
// floating symbols found into the score model, each on the stave its kind's
// rule gives; what belongs to no stave is dropped.
//
// Lyrics: the stave above a line's baseline (below with the lyric position
// setting 1); words of hyphens after a syllable mark it hyphenated. Stave
// texts: the words that fit 100 characters; chord names follow the chord
// position setting, other texts the nearer stave (noteheads of a stave near
// the text count as near), none beyond 10 spacings.
// Slurs: the stave of the heads at their ends (the left one's, else the
// right one's); a slur between two staves or with no head is dropped.
// Dynamics: neighbouring marks merge (p p -> pp, f p -> fp) in three passes;
// a mark or hairpin goes to the stave above unless it hugs the one below, or
// to the nearer across a system's gap. Flow controls go over the stave
// below (an ending only with its bracket's hook beside it); pedal marks under
// the stave above, ornaments over the stave below.
#ifndef TALLOWMERE_CODE_VARDEN_SLURTEXT_H
#define TALLOWMERE_CODE_VARDEN_SLURTEXT_H

void slurtext_interpretslurs();
void slurtext_interplyrics();
void slurtext_interpstavetext();
void slurtext_interpdynamics();
void slurtext_interpflowcontrol();
void slurtext_interpfloatingsymbols();
void slurtext_tidyup();

#endif
