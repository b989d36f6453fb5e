// Beam and flag clean-up of the note value finder, over the evidence its
// stem searches leave (NoteValueEvidence.h).
//
// Every dark band that leaves a stem is seen by the stem search; not all of
// them are beams (pieces of other notes' beams, crossing lines, text), and
// some heads and rests are misread pieces of a beam. These passes use the
// analysed evidence of each stem to drop beams that reach nothing, remove
// heads and symbols lying on another note's beam or flag, and remove open
// heads that sit on a flagged note's stem.
//
// Removal passes in their first pass mark a record by adding 256 to its
// doubt (`dodgy`, `dubiousness`) instead of deleting it; the caller takes
// the marks back (doubts of 128 or more lose 256) before the second pass,
// which deletes.
#ifndef TALLOWMERE_RECOGNITION_BEAMCLEANUP_H
#define TALLOWMERE_RECOGNITION_BEAMCLEANUP_H

#include <cstdint>

#include "reading/PageRecords.h"
#include "recognition/NoteValueEvidence.h"

// Passes of the note value finder.
// Beams that are neither long (twice the head's width) nor reach another
// note's beam are dropped.
void FNVdeleteshortbeams(const stave* staves, int nStaves, int group, note* notes, int* count, notebfdata* A,
                         notebfdata* B, notebfdata* C, notebfdata* D);
// Heads and rests lying on the beams or flag of stem k of every head (P the
// records of that stem, Q, R, T the other three so that each head's four
// stems are seen); the first pass marks, the second deletes.
void FNVdeletebogusnotes(const stave* staves, int nStaves, note* notes, int* count, symbol* symbols,
                         int* nSymbols, notebfdata* P, notebfdata* Q, notebfdata* R, notebfdata* T, int group,
                         bool up, bool right, bool secondPass);
// True when a beam of head n crosses head i; its side (0 left) and thickness.
bool FNVbeamovernote(const stave* staves, int nStaves, const note* notes, const notebfdata* P,
                     const notebfdata* Q, const notebfdata* R, const notebfdata* T, int group, int* side,
                     int* thickness, int n, int i, bool right);
// Deletes note i with its four evidence records.
void removeNoteandTail(note* notes, int* count, notebfdata* A, notebfdata* B, notebfdata* C, notebfdata* D,
                       int i);
// Open heads sitting on the stem of a filled head (a flag or beam end read
// as a minim) are deleted.
void FNVdeleteflagminims(note* notes, int* count, const stave* staves, int nStaves, int group, bool second);

// True when a live head of value 5 - minMarks or shorter (beamed ones only
// with `beamedOnly`) has its beam or flag band overlapping the rectangle.
bool overlappingNoteBeam(const note* notes, int count, int x1, int y1, int x2, int y2, int minMarks,
                         bool beamedOnly);

// Further steps the finder does not run.
// True when note a's longest beam line is shorter than note b's.
bool FNVshorterbeam(const notebfdata* A, const notebfdata* B, const notebfdata* C, const notebfdata* D, int a,
                    int b);
// Removes from one search's evidence every block whose rectangle overlaps
// text; `overlapsText` answers for a rectangle (left, top, right, bottom).
// `S` is the stave's SlightShift; side 0 is left of the stem.
using TextOverlapTest = bool (*)(int x1, int y1, int x2, int y2, const void* texts);
void FNVdeletetextoverlapblocks(beamflagdata* bfd, int stemX, int side, int S, TextOverlapTest overlapsText,
                                const void* texts);
// Gives a stem the beams that arrive at it from a neighbouring note.
void FNVaddbeams(const stave* staves, int nStaves, int group, note* notes, int* count, notebfdata* A,
                 notebfdata* B, notebfdata* C, notebfdata* D);

#endif
