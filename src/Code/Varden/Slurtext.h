// slurtext: the slurs, lyrics, stave texts, dynamics, flow controls and
// floating symbols found into the score model, each on the stave its kind's
// rule gives; what belongs to no stave is dropped.
//
// Lyrics: the stave above a line's baseline (below with the lyric position
// setting 1); words of hyphens after a syllable mark it hyphenated. Stave
// texts: the words that fit 100 characters; chord names follow the chord
// position setting, other texts the nearer stave (noteheads of a stave near
// the text count as near), none beyond 10 spacings.
// Slurs, dynamics, flow controls and floating symbols add nothing yet.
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
