// attach: links the free-standing objects of the score model to chords.
//
// Each slur end to a note of a chord (slurs that run on into the next system
// paired with their continuation, ties recognised), each lyric syllable,
// dynamic and hairpin, flow-control mark, floating symbol and stave text to
// a chord of its stave. The links are indices (stave, bar, item, note)
// stored in the objects; -1 is "not attached". The chords must carry the
// times and voices of the timing step (Timevoic.h): only such chords take
// attachments, except that with the output format "NIFF" every chord does.
//
// Distances are measured to a chord's comparison column
// (mscrptio_xposnofchordforcmp). Slur points are in the system frame, every
// other object in its stave's frame.
//
// The step keeps no state. The fatal check fires on a gathered count that
// does not match the staves' counts, a lyric element attached to an item
// that is not a chord, and a partner set where the neighbouring system does
// not exist. Working lists are sized from the model and freed also when a
// check unwinds.
#ifndef TALLOWMERE_CODE_VARDEN_ATTACH_H
#define TALLOWMERE_CODE_VARDEN_ATTACH_H

#include "Code/Varden/Mscript.h"

// The kinds of object a chord may receive.
enum {
  ATTACH_LYRIC = 0,
  ATTACH_STAVETEXT = 1,
  ATTACH_DYNAMIC = 2,
  ATTACH_FLOWCONTROL = 3,
  ATTACH_FLOATINGSYMBOL = 4,
  ATTACH_SLUREND = 5,
  ATTACH_ANY = 6,
  ATTACH_SPLITSYLLABLE = 7  // before times and voices exist: a chord that is neither rest nor grace
};

// Told of every slur whose attachment, partner or tie flag changed; the
// answer is ignored.
using attach_slurcallback = int (*)(int page, int system, int slur);

int chordcanbeattachedto(const MScriptChord* chord, int kind);

void attach_all(MScriptScore* score);
void attach_slurs(MScriptScore* score, attach_slurcallback callback);
void attach_slursinonesys(MScriptScore* score, int page, int system, attach_slurcallback callback);
// Whether the slur joins two different chords (ends resolved across
// partners; on a voice-split stave both chords must have the same stem side).
int attach_slurisattached(const MScriptScore* score, int page, int system, int slur);
void attach_lyrics(MScriptScore* score);
void attach_dynamics(MScriptScore* score);
void attach_flowcontrols(MScriptScore* score);
void attach_floatingsymbols(MScriptScore* score);
void attach_stavetexts(MScriptScore* score);

// The qualifying chord whose comparison column is nearest to `column` (the
// first of equally near ones), or the nearest at or right of it; -1 and -1
// when none qualifies.
void attach_findnearestchordtoxposn(const MScriptStave* stave, int column, int* bar, int* item, int kind);
void attach_findnearestchordafterxposn(const MScriptStave* stave, int column, int* bar, int* item, int kind);
// The chord a lyric syllable centred at `column` belongs to, or -1 and -1.
void attach_findnearestchordtosyllable(const MScriptStave* stave, int column, const char* text, int* bar,
                                       int* item);

#endif
