// exptutil: what the engine's writers share.
//
// Completes the score model for export (times and voices, attachments, the
// pitch of every note, the start time of every bar), maps the staves of the
// score to the parts of an exported document, finds the ties and slurs at a
// note, converts output units to millimetres and estimates the printed
// layout (stave height, cue-stave height, page size, margins).
//
// Output slots: slot i of a system is written from the stave that the
// `outindex` of the system's stave i names (Mscrutil.h). Parts come from the
// first system of the first page: a stave joined to the one below makes one
// part of two staves, a voice-split stave two parts, any other stave one.
//
// Pitches: the clef type in force at each chord (`cleftype`, 0..10 as in
// Mscrutil.h) and each note's sounding alteration (`alteration`, -2..+2)
// after the key, the accidentals earlier in the bar in the same octave and
// ties. Octaves are MIDI octaves (MusicXML's is one less); steps 0..6 are
// C..B. Every system starts in C major: its key signature sets the key.
//
// Failed checks: a part count that does not match the map, a part no slot
// holds, a clef type outside 0..10, an unknown accidental, and a tie whose
// left end cannot be found. The stave-to-part map is kept until the next
// exptutil_makestavetopartmap or exptutil_tidyup.
#ifndef TALLOWMERE_CODE_VARDEN_EXPTUTIL_H
#define TALLOWMERE_CODE_VARDEN_EXPTUTIL_H

#include "Code/Varden/Mscript.h"

// Millimetres.
struct exptutil_layout {
  double staveheight;
  double cuestaveheight;  // 0: the score has no cue staves
  double pagewidth, pageheight;
  double leftmargin, rightmargin, topmargin, bottommargin;
  double topsystemdistance;
};

struct exptutil_partrange {
  int first, end;  // end exclusive
};

struct exptutil_pitch {
  int octave;      // MIDI octave, 0..9
  int step;        // 0..6 = C..B
  int alteration;  // semitones
};

// Times and voices (spec from the score's preedit), attachments, pitches
// and bar start times.
void exptutil_preparescore(MScriptScore* score);
// Pitches and bar start times, for a score already timed and attached.
void exptutil_augmentscore(MScriptScore* score);

int exptutil_nofpartsinscore(const MScriptScore* score);
void exptutil_makestavetopartmap(const MScriptScore* score);
// Slots in the map (the first system's staves); 0 before any map.
int exptutil_nofslotsinmap();
int exptutil_firststaveofpart(const MScriptScore* score, int part, unsigned char* twostaves);
exptutil_partrange exptutil_partsofstave(int slot);

// Indices in the system's slurs of an attached tie ending and one starting
// at the note; -1 for none.
void exptutil_gettiesatnote(const MScriptScore* score, int page, int system, int stave, int bar, int item, int note,
                            int* tieend, int* tiestart);
enum { EXPTUTIL_MAXSLURSATNOTE = 10 };
// Attached slurs that are not ties ending (starting) at the note, their ends
// followed across systems; at most 10 indices into `out`.
int exptutil_getslurendsatnote(const MScriptScore* score, int page, int system, int stave, int bar, int item,
                               int note, int* out);
int exptutil_getslurstartsatnote(const MScriptScore* score, int page, int system, int stave, int bar, int item,
                                 int note, int* out);

int exptutil_dynamicishpin(const MScriptDynamic* d);
int exptutil_hairpinisattached(const MScriptDynamic* d);
int exptutil_flowcontrolisending(const MScriptFlowControl* f);
int exptutil_endingisattached(const MScriptFlowControl* f);
// A tuplet of the bar holds both stem-up and stem-down chords (the bar's
// tuplet ids are renumbered first).
int exputil_barcontainssplituplets(MScriptBar* bar);

double exptutil_mrounitinmm(const MScriptScore* score, int page);
exptutil_pitch exptutil_getnotepitch(const MScriptChord* chord, int note);
exptutil_layout exptutil_findlayoutinfo(const MScriptScore* score);
// The resolution the page images are taken to have, in dots per inch.
int prefers_getexptscandpi();

// Frees the stave-to-part map.
void exptutil_tidyup();

#endif
