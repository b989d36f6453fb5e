// Texts that belong to single notes: chord symbols above a stave (or under
// a tablature stave) and fingering digits beside noteheads.
//
//   TT_GChords    a chord symbol: attached (kind 16) to the nearest note or
//                 rest of its stave, cleaned, type 10
//   TT_Fingering  a digit 1 to 9 (sharps and flats dropped): attached
//                 (kind 31) to the note it stands over, type 16
//
// Edge cases:
//  1. A chord "A" (or a "D" read from an "O") between two staves of one
//     system is not given to the lower stave: those letters also stand for
//     other things there.
//  2. A text just under the last stave of a system that is a tablature
//     stave (kind 1) goes to that stave.
//  3. A fingering taller than four stave gaps is no fingering.
#ifndef TALLOWMERE_PAGETEXT_CHORDFINGERING_H
#define TALLOWMERE_PAGETEXT_CHORDFINGERING_H

#include "pagetext/TextClassify.h"

// False at once with chord-symbol reading off. An engine chord symbol
// discards the other texts under it.
bool TT_GChords(TextRec& text, TextPage& page);
// Short texts only; false for an engine text and with fingering reading off.
bool TT_Fingering(TextRec& text, TextPage& page);

#endif
