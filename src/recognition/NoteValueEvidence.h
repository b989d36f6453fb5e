// The evidence of beams and flags along the stems of noteheads: the raw
// blocks one stem search finds (`beamflagdata`), their analysis into beam
// and flag counts per stem and side (`notebfdata`), and the transfer of the
// analysed counts into each note's value and stem fields.
//
// Rows are page-image rows (y down). A search measures its blocks as
// distances from a reference row y0 half a space beyond the head: for an
// upward search a block from offset t to offset b covers rows y0 - b to
// y0 - t, for a downward one rows y0 + t to y0 + b. hg is half the stave
// spacing in pixels; S the stave's SlightShift.
#ifndef TALLOWMERE_RECOGNITION_NOTEVALUEEVIDENCE_H
#define TALLOWMERE_RECOGNITION_NOTEVALUEEVIDENCE_H

#include <cstdint>

#include "reading/PageRecords.h"

constexpr int kBeamSlants = 29;      // -30..30 degrees without +-2; 14 is level
constexpr int kFlagSlants = 8;       // 38..62 degrees
constexpr int kSlantBlocks = 256;    // blocks kept per slant; a scan stops recording beyond
constexpr int kLevelSlant = 14;
constexpr int kMaxBeams = 5;         // beam lines kept per side
constexpr int kMaxStubLines = 10;    // stub lines kept per side
constexpr int kEvidenceRecords = kNoteCapacity;  // one record per note and stem

// What one search found along one stem on one side of it. Blocks of each
// slant stand in the order met, by increasing offset from `refRow`.
struct beamflagdata {
  int32_t refRow;
  int16_t lbTop[kBeamSlants][kSlantBlocks];     // long-beam blocks: first row offset
  int16_t lbBottom[kBeamSlants][kSlantBlocks];  // offset of the row after the block
  int32_t lbLength[kBeamSlants][kSlantBlocks];  // typical length of its lines, pixels
  int16_t lbCount[kBeamSlants];
  int16_t stubTop[kBeamSlants][kSlantBlocks];   // short stub blocks likewise
  int16_t stubBottom[kBeamSlants][kSlantBlocks];
  int16_t stubCount[kBeamSlants];
  int16_t flagTop[kFlagSlants][kSlantBlocks];
  int16_t flagBottom[kFlagSlants][kSlantBlocks];
  int16_t flagCount[kFlagSlants];
  uint8_t crossStave[kBeamSlants];  // a short long-beam block reaching only a neighbouring stave's stem
  uint8_t searchDown;               // 1 filled by the downward search
};

// The analysed evidence of one side of one stem.
struct notebfside {
  uint8_t markCount;  // beams or flags on this side; 0 none
  uint8_t stubLines;  // stub lines of the best stub slant
  uint8_t longLines;  // long-beam lines of the chosen slant
  int16_t top[kMaxBeams];     // beams: upper row of each (long lines nearest the head first, then stubs);
  int16_t bottom[kMaxBeams];  // flags: entry 0 is the flag area
  int16_t stubTopRow[kMaxStubLines];
  int16_t stubBottomRow[kMaxStubLines];
  int16_t flagInnerTop;  // flags: the area widened by half a space only
  int16_t flagInnerBottom;
  int16_t length[kMaxBeams];  // pixels; 4 S for beams made from stubs; flags: entry 0 is 7 S
  int32_t gradient;           // beams: slope of the chosen slant, 1/4096 px per px
};

// The analysed evidence of one stem of one note: side 0 left of the stem,
// side 1 right of it. Kept in four arrays (up-left, up-right, down-left,
// down-right) indexed like the notes, cleared when allocated.
struct notebfdata {
  notebfside side[2];
  uint8_t sideFlags;
};
// `sideFlags` bits. A side with marks and its beams bit clear holds flags.
enum : uint8_t {
  kBfRightCross = 1,  // the right side's beams run to another stave
  kBfLeftBeams = 2,
  kBfRightBeams = 4,
  kBfLeftCross = 16,
};
inline bool SideHasBeams(const notebfdata& r, int side) {
  return (r.sideFlags & (side ? kBfRightBeams : kBfLeftBeams)) != 0;
}
inline bool SideCrossStave(const notebfdata& r, int side) {
  return (r.sideFlags & (side ? kBfRightCross : kBfLeftCross)) != 0;
}

// The number of beams a block `thickness` rows thick stands for: up to
// 1.25 spaces one, up to 2.5 spaces two, beyond that thickness / hg
// rounded up to even and halved. A small head (cue, grace) counts with
// 0.6 hg.
int calcnbeams(int thickness, float hg, int small);

// Fills side `side` (0 left, 1 right) of `rec` from the search in `bfd`
// and the matching `sideFlags` bits, and sets the note's `beamTop` and
// `beamBottom` (0 and 0 when the side holds nothing). S and sm are the
// stave's SlightShift and smSlightShift. Long-beam groups are rated by
// their lines and length; stubs next to the chosen long beam add beams (up
// to 5 in all); flags count only when no beam is found.
void FNVanalysedata(const beamflagdata* bfd, int side, notebfdata* rec, float hg, note* n, int S, int sm);

// The array of stem k: 1 up-left (A), 2 up-right (B), 3 down-left (C),
// 4 down-right (D); null for any other k.
notebfdata* chooseNotetails(notebfdata* A, notebfdata* B, notebfdata* C, notebfdata* D, int k);

// Writes every note's stem direction, stem side, beaming and value from
// the evidence of its chosen stem. A head with stems both ways and no head
// of its stave above or below splits into a down-stem record (`layer` 1)
// followed by an up-stem copy, the four arrays moving with the notes; no
// split when the array holds more than 4,094. Heads with no stem left get
// `dodgy` 100. The shortest value given is a semiquaver: two or more marks
// give `type` 3.
void FNVtransferdata(note* notes, int* count, notebfdata* A, notebfdata* B, notebfdata* C, notebfdata* D);

#endif
