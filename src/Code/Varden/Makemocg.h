// makemocg: building the candidate graph of music objects. Not built yet:
// with no candidates found, every step adds nothing.
#ifndef TALLOWMERE_CODE_VARDEN_MAKEMOCG_H
#define TALLOWMERE_CODE_VARDEN_MAKEMOCG_H

void makemocg_addtextinterps();  // vertices for the words found
void makemocg_addlnhinterps();   // noteheads, beams, ledgers, stems, barlines, slurs
void makemocg_addfssedges();     // joints and overlaps of the fixed-size symbols
void makemocg_dokeysignatures(); // key-signature candidates
// The graph itself lives in its store, tidied with the engine.

#endif
