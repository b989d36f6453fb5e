// makemocg: building the candidate graph of music objects.
//
// One vertex per candidate of the line finders and the notehead finder,
// found through the point index; a joint edge for every pair that fits
// together (the joint tests), an overlap edge for every pair that cannot
// both be true. Every pairing is a point search in a box around the
// object, never a test of all pairs, so the cost stays linear in the
// page's candidates.
//
// A page with more vertices than MAKEMOCG_VERTEXCAP (no real page comes
// near it) keeps its vertices without the line and notehead joints and
// overlaps, and the builder warns on the standard error.
#ifndef TALLOWMERE_CODE_VARDEN_MAKEMOCG_H
#define TALLOWMERE_CODE_VARDEN_MAKEMOCG_H

#include "Code/Varden/Joints.h"

enum { MAKEMOCG_VERTEXCAP = 200000 };

void makemocg_addtextinterps();  // vertices for the words found
void makemocg_addlnhinterps();   // noteheads, beams, ledgers, stems, barlines, slurs
void makemocg_addfssedges();     // joints and overlaps of the fixed-size symbols
void makemocg_dokeysignatures(); // key-signature candidates
// A joint edge when the joint exists: the first object gets the first
// direction, the second the second, both the weight.
void makemocg_addedgeifjointexists(int typea, int indexa, int typeb, int indexb, joint j);
// Whether the last line and notehead step met the vertex cap.
int makemocg_capmet();
void makemocg_tidyup();

#endif
