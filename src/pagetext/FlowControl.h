// Flow-control signs and floating symbols: the engine's marks and the words
// printed beside them.
//
//   TT_FlowControl     "D.S." instructions with their "al ..." companions,
//                      the engine's coda, segno and ending marks with the
//                      printed "(To) Coda" words
//   TT_FloatingSymbol  the engine's pedal marks and ornaments
//
// Each sign is attached to the nearest note or rest of its stave
// (FindTextAnchor), so that the score holds it at the right moment; a sign
// on a stave of a later group is claimed and left for that group. Word
// comparisons ignore case (stringContains); the keywords of the engine's
// marks are compared exactly. A mark with a keyword it does not know is a
// coda (0xFFFF) or a pedal engage (0xFFFE).
//
// Joined texts never grow past 15 units: a companion is joined only while
// the sign's text and it come to at most 15 units, and the sign keeps at
// most its first 15 units whatever array holds it.
#ifndef TALLOWMERE_PAGETEXT_FLOWCONTROL_H
#define TALLOWMERE_PAGETEXT_FLOWCONTROL_H

#include "pagetext/TextClassify.h"

// False at once with flow-control reading off.
bool TT_FlowControl(TextRec& text, TextPage& page);
// False at once with floating-symbol reading off.
bool TT_FloatingSymbol(TextRec& text, TextPage& page);

#endif
