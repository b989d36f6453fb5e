// mocgcalc: the music object index and the table of type codes.
//
// Every object a finder of the engine detects is named by a pair: a type
// code and the index of the object in the list of the finder that owns that
// type (-1 where a query finds nothing). Pairs order by type, then index,
// both ascending; the candidate graph, the point index and the overlap pass
// rely on that order.
//
// Codes below 32 are line-like objects and words, each with its own finder;
// 32 <= code < 2000 are fixed-size symbols, indices into the symbol store
// (Fxdszsym.h). The codes below 128 of that group are the character codes
// of the classifier's classes.
//
// Every type test takes a code and never fails; mocgcalc_nflagsinsymbol
// makes the failed check for a code that is not a flag.
#ifndef TALLOWMERE_CODE_VARDEN_MOCGCALC_H
#define TALLOWMERE_CODE_VARDEN_MOCGCALC_H

#include <cstdint>

struct MusicObjectIndex {
  int32_t type;
  int32_t index;
};

enum {
  // Line-like objects and words.
  MOC_STEM = 1,
  MOC_NOTEHEAD = 2,
  MOC_BEAM = 3,  // full or half beam
  MOC_SLUR = 5,
  MOC_BARLINE = 6,
  MOC_LEDGERLINE = 7,
  MOC_STAVETEXTWORD = 29,
  MOC_LYRICWORD = 30,

  // Fixed-size symbols.
  MOC_FIRSTFSS = 32,
  MOC_ENDFSS = 2000,  // one past the last
  MOC_LONGESTREST = 40,   // 40-46 from the longest value to the shortest
  MOC_SHORTESTREST = 46,
  MOC_DOTOWNERREST = 47,  // taken only by the augmentation-dot owner search
  MOC_BREVEHEAD = 50,
  MOC_SEMIBREVEHEAD = 51,
  MOC_DOWNFLAG1 = 61,  // 61-64: flags hanging from a stem's top end
  MOC_UPFLAG1 = 71,    // 71-74: flags rising from a stem's bottom end
  MOC_TREBLECLEF = 80,
  MOC_BASSCLEF = 81,
  MOC_CCLEF = 82,
  MOC_SHARP = 90,
  MOC_FLAT = 91,
  MOC_NATURAL = 92,
  MOC_DOUBLESHARP = 93,
  MOC_DOUBLEFLAT = 94,
  MOC_NATURALSHARP = 95,
  MOC_NATURALFLAT = 96,
  MOC_FIRSTFLOW = 130,  // 130-135
  MOC_REPEATDOT = 140,
  MOC_AUGDOT = 150,
  MOC_FIRSTDYNAMIC = 300,  // 300-316
  MOC_LASTDYNAMIC = 316,
  MOC_FIRSTTUPLETNUMBER = 352,  // shows code - 350
  MOC_LASTTUPLETNUMBER = 356,
  MOC_TIMEDIGITBASE = 400,  // digit codes 402-409, 412, 416 show code - 400
  MOC_COMMONTIME = 490,
  MOC_CUTTIME = 491,
  MOC_SHARPKEYSIG = 500,  // 500 + number of sharps, 0-7
  MOC_FLATKEYSIG = 510,   // 510 + number of flats, 0-7
  MOC_ONEDOTRESTS = 660,    // added to an undotted rest code: 700-706
  MOC_TWODOTRESTS = 670,    // 710-716
  MOC_THREEDOTRESTS = 680,  // 720-726
  MOC_STAVEBRACE = 800,     // learned only; never offered as a candidate
  MOC_TIMESIGBASE = 1000,   // 1000 + 10 x beats + log2(beat type), 1001-1999
};

// -1, 0 or 1: by type first, then by index.
int mocgcalc_compare(const MusicObjectIndex* a, const MusicObjectIndex* b);
// The same as a qsort comparison of two MusicObjectIndex records.
int mocgcalc_qsortcompare(const void* a, const void* b);

int mocgcalc_typeisfss(int code);  // 32 <= code < 2000
int mocgcalc_typeisdownflag(int code);
int mocgcalc_typeisupflag(int code);
int mocgcalc_typeisflag(int code);
int mocgcalc_typeissharpkeysig(int code);
int mocgcalc_typeisflatkeysig(int code);
int mocgcalc_typeiskeysig(int code);
int mocgcalc_typeisaccidental(int code);
int mocgcalc_typeistimesig(int code);
int mocgcalc_typeisclef(int code);
int mocgcalc_typeisexpression(int code);
int mocgcalc_typeisarest(int code);
int mocgcalc_typeisrepeatdot(int code);
// The rests an augmentation dot may belong to: 40-47 (47 has no symbol of
// its own and is taken by no other test).
int mocgcalc_typeisaugdotownerrest(int code);
// Head types of the notehead finder: 0 solid, 1 open, 2 semibreve, 3 breve,
// 4 grace. True for the heads that take a stem (solid, open, grace).
int mocgcalc_headisofstemmedtype(int headtype);
// 1 to 4 for 61-64 and 71-74; any other code is a failed check.
int mocgcalc_nflagsinsymbol(int code);

// ---------------------------------------------------------------- per type
// Every dispatch on an object's type goes through these: its comparable
// cost (1024 as likely false as true, lower better), its removal from the
// list of the module that owns it, its box (left, top, right, bottom; for
// a line the box of its two ends) and one representative point. Types 1,
// 2, 3, 5, 6, 7, 29, 30 and 32-1999 have them; any other type is a failed
// check.
int mocgcalc_comparablecost(int type, int index);
void mocgcalc_removeobject(int type, int index);
struct geometry_box;
struct geometry_point;
void mocgcalc_boxofobject(int type, int index, geometry_box* box);
void mocgcalc_positionofobject(int type, int index, geometry_point* point);

// ---------------------------------------------------------------- graph
// Queries of the candidate graph (joints only).
// The stem joined at the head's right (up true) or left, least weight
// first; -1 when none.
int mocgcalc_stemofhead(int head, int up);
int mocgcalc_headsofstem(int stem, int list[10]);
int mocgcalc_beamsofstem(int stem, int list[10]);
int mocgcalc_stemsofbeam(int beam, int list[40]);
// The joined notehead or rest (40-47) of an augmentation dot, least weight
// first; index -1 when none.
MusicObjectIndex mocgcalc_audgowner(int type, int index);
// 0-4: the closest flag decides up or down, then the flags of that kind
// count by their number of flags (at most 4 in all).
int mocgcalc_nofflagsonstem(int stem);
// Stave, pitch position and remainder of an accidental's or key
// signature's focus row at its box's centre column; (-1, 10, 0) without
// staves.
void mocgcalc_noteposnofkeysigaccid(int symbol, int* stave, int* pitchposn, int* remainder);
// Stave and reference position of a clef: treble 2, an F clef -2 (0 when
// its top lies a space low, a baritone clef), a C clef the line at its
// centre (from a space to the line above when the remainder is 0 or less,
// else below).
void mocgcalc_noteposnofclef(int symbol, int* stave, int* position, int* remainder);
// The octave mark of a treble clef: -1 for a small 8 below it (an octave
// down, the guitar's clef), 1 for one above it, 0 for none or another
// clef. A plain treble clef reaches about 1.6 spaces past the bottom line
// and 1.7 past the top one; an 8 joined to its ink takes it more than
// 205 % of the stave's spacing past the bottom line (240 % past the top).
// An 8 of its own is the small components (each at most 150 % high and
// wide) from 30 % before the clef's end to 180 % past it, in the clef's
// columns with 20 % slack: together 55-150 % high, 30-120 % wide and
// narrower than high, their middle in the clef's columns, and no other
// component within 60 % beside them (a word's letters, a note).
int mocgcalc_octavemarkofclef(int symbol);

#endif
