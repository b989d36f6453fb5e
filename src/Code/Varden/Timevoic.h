// timevoic: the timing of the engine's score model.
//
// Gives every bar its nominal length from the time signatures (guessing the
// opening one when none is printed), its actual length (short bars at a
// start or after a special barline, multi-bar rests), every chord its voice,
// start time and time index (the rhythm analyser on each bar of each single
// stave or grand staff), grace chords a voice and a time, the other items a
// time, and each bar a flag telling whether its voices fill it.
//
// Specs: 0 keeps the chords' own tuplets; 1 may also read runs of three as
// triplets; 2 as 1, dropping the chords' own 2/3 transforms first.
//
// Every stave of a system must have as many bars as stave 0; stave 0 must
// have a bar and every bar must end with a barline (the fatal check
// otherwise). A stave's bar holds at most 100 chords for the analyser; the
// chords past them get no voice and are counted (timevoic_nofleftout).
#ifndef TALLOWMERE_CODE_VARDEN_TIMEVOIC_H
#define TALLOWMERE_CODE_VARDEN_TIMEVOIC_H

#include "Code/Varden/Mscript.h"

struct timevoic_tsig {
  int top, bottom;
  unsigned char found;  // printed in the score's first bar
};

void timevoic_doscore(MScriptScore* score, int spec);
void timevoic_dopages(MScriptScore* score, int firstpage, int endpage, int spec);
// After an edit of one bar; timevoic_dopages must have run before.
void timevoic_updatebar(MScriptScore* score, int page, int system, int bar);
void timevoic_updatefrombar(MScriptScore* score, int page, int system, int bar, int spec);
int timevoic_barmaybepartial(const MScriptScore* score, int page, int system, int bar);
timevoic_tsig timevoic_getinitialtsig();
// Chords of the last run left without voice by the analyser's tables.
int timevoic_nofleftout();
void timevoic_tidyup();

#endif
