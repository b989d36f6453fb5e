// mscrptio: small operations on the score model's records, shared by the
// builders, the queries and the output stage: left-to-right order of bar
// items and lyric elements, beam id renumbering, pitch positions and stave
// rows, the page's deskew shear, record defaults, chord predicates, a
// chord's basic duration, and freeing. No state of its own.
#ifndef TALLOWMERE_CODE_VARDEN_MSCRPTIO_H
#define TALLOWMERE_CODE_VARDEN_MSCRPTIO_H

#include "Code/Varden/Mscript.h"

void mscrptio_filldefaultscore(MScriptScore* r);
void mscrptio_filldefaultsystem(MScriptSystem* r);
void mscrptio_filldefaultstave(MScriptStave* r);
void mscrptio_filldefaultbar(MScriptBar* r);
void mscrptio_filldefaultlyricline(MScriptLyricLine* r);
void mscrptio_filldefaultstavetext(MScriptStaveText* r);
void mscrptio_filldefaultsluretc(MScriptSlurEtc* r);
void mscrptio_filldefaultdynamic(MScriptDynamic* r);
void mscrptio_filldefaultflowcontrol(MScriptFlowControl* r);
void mscrptio_filldefaultfloatingsymbol(MScriptFloatingSymbol* r);
void mscrptio_filldefaultchord(MScriptChord* r);

// The column a chord sorts by: flagposn's, moved 10 units towards the heads
// unless the stem is virtual.
int mscrptio_xposnofchordforcmp(const MScriptChord* c);
// A bar item's column; a failed check for an unknown kind.
int mscrptio_xposnofsymbol(const MScriptBarItem* item);
// Barlines after everything else, else by column.
int mscrptio_cmp_symbolsleftright(const MScriptBarItem* a, const MScriptBarItem* b);
void mscrptio_sortbarleftright(MScriptBar* bar);
// Renumbers the bar's beam ids 0, 1, 2 ... in order of first appearance
// (at most 100 ids); answers the number of ids.
int mscrptio_sortoutbeamidsinbar(MScriptBar* bar);
void mscriptiosortbars(MScriptScore* score);
int mscrptio_cmp_lyricelementsleftright(const MScriptLyricElement* a, const MScriptLyricElement* b);
void mscrptio_sortlyriclineleftright(MScriptLyricLine* line);

int mscrptio_noteposntostaver(int p);  // 8p + 32
int mscrptio_stavertonoteposn(int r);  // idiv(r - 32, 8)

// The page shear: skew in 1/1024 rows per column, offsets in 1/1024 pixel.
// A negative deskewed coordinate is a failed check; the reskew raises to 0.
void mscrptio_deskew(int row, int column, int skew, int rowoffset, int coloffset, int* row2, int* column2);
void mscrptio_reskew(int row, int column, int skew, int rowoffset, int coloffset, int* row2, int* column2);

int mscrptio_chordisarest(const MScriptChord* c);  // first note BreveRest..MultiBarRest
int mscrptio_chordisgrace(const MScriptChord* c);  // every note Grace
int mscrptio_headendofchord(const MScriptChord* c);
void mscrptio_sortnheadsinchord(MScriptChord* c);
// The duration before any tuplet, as a rational (not reduced).
int mscrptio_shapetobasicduration(const MScriptChord* c);

void mscrptio_emptybar(MScriptBar* bar);
void mscrptio_emptylyricline(MScriptLyricLine* line);
void mscrptio_emptystave(MScriptStave* stave);
void mscrptio_emptysystem(MScriptSystem* system);
void mscrptio_emptypage(MScriptPage* page);
void mscrptio_deletesystem(MScriptScore* score, int page, int system);
// Frees everything of a score with a page array and clears it to zero.
void mscrptio_tidyup(MScriptScore* score);

#endif
