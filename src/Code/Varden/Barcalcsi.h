// barcalcs, inside: the bar builder's two halves. Barcalcs.cpp finds the
// bars of every stave from the barlines; Barchord.cpp fills one bar with its
// chords and rests, after the page-wide attachment of accidentals,
// expression marks and rhythm dots; Bartuple.cpp gives the bar's chords
// their tuplets and appends its key and time signatures and clefs.
#ifndef TALLOWMERE_CODE_VARDEN_BARCALCSI_H
#define TALLOWMERE_CODE_VARDEN_BARCALCSI_H

#include "Code/Varden/Mscript.h"

// What one bar holds at most; further objects are not taken.
enum {
  BARCALCS_MAXHEADS = 1000,
  BARCALCS_MAXSTEMS = 200,
  BARCALCS_MAXBEAMS = 500,
  BARCALCS_MAXCHORDS = MSCRIPT_CHORDSTORE,  // 100
  BARCALCS_STEMSOFBEAM = 40,                // stems asked of one beam
};

// Once a page, before the first bar: every accidental, expression mark and
// rhythm dot joined to its owner.
void addaccidentalstonheads();
void addexpressions();
void addrhythmdots();

// Builds and appends the contents of one bar of stave k of system y, the
// columns [leftx, rightx); called after mscript_addemptybar.
void lookinbar(int y, int k, int leftx, int rightx);

// Clears the bar stores (the page's tidy-up).
void barcalcs_clearbarstores();

// ------------------------------------------------ the bar being built
// Chords of the bar in builder form: the stem's top and bottom points (page
// pixels) are the only positions, notes in the order they were added,
// accid_dc in pixels, flagposn and headend not set. Room for
// BARCALCS_MAXCHORDS (allocated by the first bar).
extern MScriptChord* chordsinbar;
extern int nofchordsinbar;
// Next beam group id and next tuplet id of the bar.
extern int beamIDinbar;
extern int tupletIDinbar;

// How many heads, stems and beams the last bar took.
void barcalcs_barstorecounts(int* heads, int* stems, int* beams);

// Sets both id counters to 0: at the start of every bar (lookinbar does it
// too).
void barcalcs_resetbarids();

// A fresh builder chord: all zero but for an impossible start time and
// duration, tuplet transform 1/1, tuplet id -1, beam nodes 1, voice -1,
// stem -1 and every note slot at p 100 with notehead (-1, -1).
void initchordinbar(MScriptChord* c);
// The bar store made ready for chords (allocated once, count 0).
void barcalcs_readychords();
// Cleans up the bar's chords (marks, dots, shapes, stem sides, shared
// heads, grace flags, beam ends and group sizes); chords left without notes
// are removed.
void sortoutchordsinbar();
// Up (1) or down from a chord's stem ends against its heads' rows; up for a
// chord without heads.
int barcalcs_stemupfromheads(const MScriptChord* c);
// The articulation of an expression code (0 accent ... 10 invmordent, in
// the order of the chord's flags); a code outside the table is a failed
// check.
int barcalcs_articulationofexpression(int code);
// Whether two articulations cannot stand on one chord: staccato with
// staccatissimo, up-bow with down-bow, two different ornaments.
int barcalcs_articulationsconflict(int a, int b);

// Bartuple.cpp.
// Tuplet numbers strictly inside the box, matched to a bracket or a run of
// beamed chords on stave `stave`: the chords they cover get a transform and
// a tuplet id.
void lookfortupletsigns(int left, int top, int right, int bottom, int stave);
// The bar's key signature, time signature (left of its first chord, the
// first of each) and clefs (any number), from the symbols whose centres lie
// strictly inside the box; appended to stave k of system y.
void addkeytimeclefs(int y, int k, int left, int top, int right, int bottom);
// Frees what a step of Bartuple.cpp left when it was cut short.
void barcalcs_freetuplework();
// Treble, Bass or Alto for clef codes 80-82; any other code is a failed check.
int barcalcs_clefshape(int code);
// The column of a chord's stem (the mean of its two ends' columns).
int barcalcs_stemcolumn(const MScriptChord* c);

#endif
