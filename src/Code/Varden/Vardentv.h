// vardentv: the rhythm analyser of the output stage.
//
// Given the chords of one bar of one stave (a measure) or of a grand staff
// (an upper and a lower measure) as stem records, and the length the bar
// should have, it finds which chords sound together (time indices), gives
// stemless chords a stem side, groups each beam's chords into voice atoms,
// searches for sets of atoms whose durations fill the bar exactly (each set
// a voice, runs of three equal notes read as triplets where asked), places
// what is left over by the options, and numbers the voices from the highest
// to the lowest. It also guesses a measure's duration and a short bar's
// actual length.
//
// Durations and times are the engine's rationals (Intmath.h): a whole note
// is 1; impossible means unset. Steps count half spacings upwards from the
// bottom line (0) to the top line (8); columns are output units.
//
// The working tables are fixed: 100 stems in a measure or measure pair, 100
// atoms of at most 40 stems. A stem past a limit gets no voice, no time
// (and past the 100th no time index); vardentv_nofleftout() counts them.
#ifndef TALLOWMERE_CODE_VARDEN_VARDENTV_H
#define TALLOWMERE_CODE_VARDEN_VARDENTV_H

enum {
  VARDENTV_MAXHEADS = 6,
  VARDENTV_MAXSTEMS = 100,
  VARDENTV_MAXATOMS = 100,
  VARDENTV_ATOMSTEMS = 40,
};

// Stem directions.
enum { TVSTEM_NONE = 0, TVSTEM_UP = 1, TVSTEM_DOWN = 255 };

// Option bytes.
enum { TVOPT_TRIPLETS = 0, TVOPT_PARTIAL = 1, TVOPT_OPTIMISTIC = 2, TVOPT_OVERSPILL = 3 };

// One chord of a measure. The caller fills rest .. stemdir; the analyser
// writes the rest (and may change duration, tuplet and stemdir).
struct tvstem {
  unsigned char rest;
  int stemendstep;
  int column;  // of the stem end
  int beamid;  // an unbeamed chord has an id of its own
  int nofheads;
  int headsteps[VARDENTV_MAXHEADS];  // a rest's one step is its position
  int duration;                       // before any tuplet
  int tupletid;                       // -1 none
  int tuplettransform;                // 1/1, or 2/3 in a triplet
  unsigned char stemdir;              // TVSTEM_*
  int timeindex;                      // -1 none
  int time;                           // impossible: no voice
  int voice;                          // -1 none
  unsigned char likelytriplet;
  int measureindex;  // 0 upper, 1 lower
};

struct tvmeasure {
  int nofstems;
  tvstem* stems;
};

// options: four bytes, TVOPT_*. Voices are numbered from 0 (the lower
// measure of a grand staff from 4). Answers 0, or 1 for an unusable measure
// (missing, a negative count or no records).
int vardentv_dosinglemeasure(tvmeasure* measure, int duration, int maxvoices, const unsigned char* options);
int vardentv_dograndstaffmeasure(tvmeasure* upper, tvmeasure* lower, int duration, int maxvoices,
                                 const unsigned char* options);
// 0 and the guessed duration, or 1 for an unusable measure.
int vardentv_guessmeasureduration(tvmeasure* measure, int* duration);
// 0 and the guessed actual length of a short bar (at most the nominal), or 1.
int vardentv_guesspartialtime(tvmeasure* measure, int nominal, int* length);
int vardentv_gs_guesspartialtime(tvmeasure* upper, tvmeasure* lower, int nominal, int* length);
// Stems of the last analysis left out by the fixed tables.
int vardentv_nofleftout();
void vardentv_tidyup();

#endif
