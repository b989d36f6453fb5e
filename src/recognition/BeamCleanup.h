// Beam and flag clean-up of the note value finder, and the evidence records
// its stem searches fill and analyse (NoteValueEvidence.h).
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

constexpr int kBeamSlants = 29;
constexpr int kFlagSlants = 8;
constexpr int kSlantBlocks = 256;

// The blocks of ink met along one stem on one side, at each beam and flag
// slant. Offsets are rows from `refRow`, growing away from the head; blocks
// stand by increasing offset.
struct beamflagdata {
  int32_t refRow;
  int16_t lbTop[kBeamSlants][kSlantBlocks];     // long-beam blocks: first row
  int16_t lbBottom[kBeamSlants][kSlantBlocks];  // first row after the block
  int32_t lbLength[kBeamSlants][kSlantBlocks];  // typical line length, pixels
  int16_t lbCount[kBeamSlants];
  int16_t stubTop[kBeamSlants][kSlantBlocks];   // short (stub) blocks
  int16_t stubBottom[kBeamSlants][kSlantBlocks];
  int16_t stubCount[kBeamSlants];
  int16_t flagTop[kFlagSlants][kSlantBlocks];   // flag blocks
  int16_t flagBottom[kFlagSlants][kSlantBlocks];
  int16_t flagCount[kFlagSlants];
  uint8_t crossStave[kBeamSlants];  // a short long-beam block reaching only a neighbouring stave's stem
  uint8_t searchDown;               // bit 0: filled by the downward search
};

// The analysed evidence of one side of one stem.
struct notebfside {
  uint8_t markCount;  // beams, or flags, on this side; 0 none
  uint8_t stubLines;
  uint8_t longLines;
  int16_t top[5];     // beams: upper row of each line, long lines first; flags: entry 0 the flag area
  int16_t bottom[5];
  int16_t stubTopRow[10];
  int16_t stubBottomRow[10];
  int16_t flagInnerTop;
  int16_t flagInnerBottom;
  int16_t length[5];  // beams: line length in pixels; flags: entry 0
  int32_t gradient;   // slope of the chosen beam slant, 1/4096 px per px
};

// The analysed evidence of one stem of one note: side 0 left of the stem,
// side 1 right of it. One array per stem (up-left, up-right, down-left,
// down-right), indexed like the note array.
struct notebfdata {
  notebfside side[2];
  uint8_t sideFlags;
};
enum : uint8_t {
  kBfRightCross = 1,  // the right side's beams run to another stave
  kBfLeftBeams = 2,   // the left side holds beams
  kBfRightBeams = 4,  // the right side holds beams (marks without it are flags)
  kBfLeftCross = 16,
};
inline bool SideHasBeams(const notebfdata& r, int side) {
  return (r.sideFlags & (side ? kBfRightBeams : kBfLeftBeams)) != 0;
}
inline bool SideCrossStave(const notebfdata& r, int side) {
  return (r.sideFlags & (side ? kBfRightCross : kBfLeftCross)) != 0;
}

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
