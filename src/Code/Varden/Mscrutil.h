// mscrutil: services on the engine's score model for its output stage.
//
// Mscrutil.cpp: walking from system to system and from a stave to its
// continuation (`stavelink`), naming a bar item by indices, bar queries
// (zero-time, fictitious, multi-bar rests), clef, note and tuplet types, the
// ends of a slur across systems, which chords and notes can be tied, the
// slur's Bezier curve, copying and appending scores.
// Mscrutil_edit.cpp: changing the model item by item while keeping a bar's
// items sorted with the barline last, its beam and tuplet ids numbered from
// 0, the beam counts of a beamed group consistent and unbeamed stems of a
// sensible length.
// Mscrutil_ratio.cpp: rationalising the score before it is timed, attached
// and written.
//
// A broken model invariant (an index out of range, a bar not closed by its
// barline ...) is the engine's fatal check; growing arrays and copying
// answer failure when memory runs out.
#ifndef TALLOWMERE_CODE_VARDEN_MSCRUTIL_H
#define TALLOWMERE_CODE_VARDEN_MSCRUTIL_H

#include "Code/Varden/Mscript.h"

// (page, system); page -1 for none.
struct mscrutil_syspos {
  int page, system;
};
// A bar item (or a stave, or a bar, with the later fields unused); page -1
// for none.
struct symindex {
  int page, system, stave, bar, item;
};
// A note of a chord item; page -1 for none.
struct slurend {
  symindex sym;
  int note;
};
// A bar item of one system found by mscrutil_findsymbolsinsamebar.
struct mscrutil_itemref {
  int stave, bar, item, note;
};
// Four points (row, column) in the slur's coordinates.
struct mscrutil_bezier {
  geometry_point pts[4];
};

// ------------------------------------------------------------- navigation
mscrutil_syspos mscrutil_nextsystem(const MScriptScore* score, mscrutil_syspos at);
mscrutil_syspos mscrutil_prevsystem(const MScriptScore* score, mscrutil_syspos at);
int mscrutil_systemislastone(const MScriptScore* score, int page, int system);
// The continuation of a stave in the next system (its stavelink), or the
// stave that links to it in the previous one (the last such; fatal when
// none does).
symindex mscrutil_nextstave(const MScriptScore* score, int page, int system, int stave);
symindex mscrutil_prevstave(const MScriptScore* score, int page, int system, int stave);
// Bars along a stave and its continuations.
symindex mscrutil_nextbar(const MScriptScore* score, symindex bar);
symindex mscrutil_prevbar(const MScriptScore* score, symindex bar);
void mscrutil_dbugvalidateindex(const MScriptScore* score, symindex at);
MScriptBarItem* mscrutil_symbolfromindex(const MScriptScore* score, symindex at);
MScriptBar* mscrutil_barfromindex(const MScriptScore* score, symindex at);
// Every item of `kind` in bar `bar` of each stave of the system, in stave
// order, into `out` (room for `room`); answers the number found.
int mscrutil_findsymbolsinsamebar(mscrutil_itemref* out, int room, const MScriptSystem* system, int bar, int kind);
int mscrutil_firstclefinbar(const MScriptBar* bar);
int mscrutil_firstksiginbar(const MScriptBar* bar);

// ------------------------------------------------------------ bar queries
int mscrutil_bariszerotime(const MScriptSystem* system, int bar);
int mscrutil_barhasinventedbarline(const MScriptBar* bar);
int mscrutil_barisfictitious(const MScriptSystem* system, int bar);
int mscrutil_mmrestnofbars(const MScriptSystem* system, int bar);

// --------------------------------------------------- clefs, keys and notes
// Clef types: 0 treble, 1 treble 8va, 2 treble 8vb, 3 bass, 4 bass 8va,
// 5 bass 8vb, 6 alto, 7 tenor, 8 mezzo-soprano, 9 soprano, 10 baritone.
// An F clef on the middle line (pitch position 0) is a baritone clef: it
// names the same pitches as a C clef on the top line.
int mscrutil_cleftypefromshapeposn(const MScriptClef* clef);
int mscrutil_clefshapeposnfromtype(MScriptClef* clef, int type);
int mscrutil_clefrposn(int shape, int pitchposn);
int mscrutil_keyisrepeat(const MScriptScore* score, int page, int system, int stave, int key);
int mscrutil_clefisrepeat(const MScriptScore* score, int page, int system, int stave, int cleftype);
// 0 breve, 1 semibreve, 2, 4 ... 256; -1 for none.
int mscrutil_typeofnoteofchord(const MScriptChord* chord);
int mscrutil_sortouttupletIDs(MScriptBar* bar);
int mscrutil_normaltypenoteoftuplet(const MScriptBar* bar, int tupletID);
int mscrutil_pitchposnforexpr(const MScriptChord* chord);

// ------------------------------------------------------ slur ends and ties
slurend mscrutil_findleftofslur(const MScriptScore* score, int page, int system, int slur);
slurend mscrutil_findrightofslur(const MScriptScore* score, int page, int system, int slur);
const MScriptSlurEtc* mscrutil_findslurpartner(const MScriptScore* score, int page, int system, int slur);
int mscrutil_headsaretieable(const MScriptScore* score, slurend left, slurend right);
int mscrutil_chordsaretieable(const MScriptScore* score, symindex a, symindex b);

// ------------------------------------------------------------- slur curve
void mscrutil_makebezierforslur(mscrutil_bezier* out, const MScriptSlurEtc* slur);
void mscrutil_makebezierfromslurpoints(mscrutil_bezier* out, int r0, int c0, int r1, int c1, int radius);

// ------------------------------------------------- copying and appending
int mscrutil_copyscore(MScriptScore* destination, const MScriptScore* source);
// Appends the pages of the score text file at `path`; *preedit gets the
// file's preedit. Null, the reader's tag, or "Xmsrdmem".
const char* mscrutil_appendtoscore(MScriptScore* score, const char* path, int* preedit);

// ---------------------------------------------------------------- editing
int mscrutil_extendbarforinsert(MScriptBar* bar);
int mscrutil_extendlyriclineforinsert(MScriptLyricLine* line);
int mscrutil_insertsymbol(MScriptBar* bar, const MScriptBarItem* item);
int mscrutil_insertchord(MScriptBar* bar, const MScriptChord* chord);
int mscrutil_insertclef(MScriptBar* bar, int shape, MusicObjectIndex symbol, geometry_point centre, int timeslice,
                        int pitchposn);
int mscrutil_insertkeysig(MScriptBar* bar, int key, MusicObjectIndex symbol, geometry_point centre, int timeslice);
void mscrutil_deletesymbol(MScriptBar* bar, int index);
int mscrutil_bartracksort(MScriptBar* bar, int index);
int mscrutil_lyriclinetracksort(MScriptLyricLine* line, int index);

int mscrutil_firstfreebeamid(const MScriptBar* bar);
int mscrutil_firstfreetupletID(const MScriptBar* bar);
int mscrutil_isabeamedchord(const MScriptBarItem* item);
// The indices of the chords with that beam id, into `out` (room for the
// bar's item count); answers their number.
int mscrutil_findbeamedgroup(const MScriptBar* bar, int beamid, int* out);
void mscrutil_sortoutbeamedgroup(MScriptBar* bar, int beamid);
enum { MSCRUTIL_BEAMBELOW = 0, MSCRUTIL_BEAMABOVE = 1, MSCRUTIL_BEAMDECIDE = -1 };
int mscrutil_newbeamposition(const MScriptBar* bar, int beamid, int side);

void mscrutil_makestemofchordok(MScriptChord* chord);
int mscrutil_putkeyinstave(MScriptStave* stave, int key);
int mscrutil_putclefinstave(MScriptStave* stave, int shape, int pitchposn);
int mscrutil_copykeysigorclef(MScriptScore* score, symindex at, int allstaves, int onwards);
int mscrutil_splittwonotechord(MScriptScore* score, symindex at);
int mscrutil_splitchordsinstave(MScriptScore* score, int page, int system, int stave);

// ---------------------------------------------------------- rationalising
// Before the score is timed, attached and written: every system as many
// staves as the largest (invented ones at the foot, one barline a bar;
// *changed set), chords reaching into a lower stave divided with their
// beams turned to flags, one time signature a bar index (the larger group,
// the first on ties, at the mean column), hyphenated syllables split when
// the score's preedit is set, stave links filled, part order, and braces
// and voice splits copied along the links from the first system. Null, or
// "Xmsmakesq", "Xmsmultstv", "Xmsfixtsig" (no memory) or "Xbadstvjoin"
// (a join that does not continue as a join: every join is cleared).
const char* mscrutil_rationalisescore(MScriptScore* score, int* changed);
// Part order: slot i of the first system without invented staves names its
// stave i; the other systems' slots follow the stave links.
void mscrutil_fillinoutindices(MScriptScore* score);
const char* mscrutil_copyjoinsplitinfofromstart(MScriptScore* score);
// In every system the slots of printed staves name them in stave order.
int mscrutil_printingstavesareordered(const MScriptScore* score);

// The temporary score of mscrutil_appendtoscore, should a read be cut short.
void mscrutil_tidyup();

#endif
