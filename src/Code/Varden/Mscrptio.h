// mscrptio: small operations on the score model's records, shared by the
// builders, the queries and the output stage: left-to-right order of bar
// items and lyric elements, beam id renumbering, pitch positions and stave
// rows, the page's deskew shear, record defaults, chord predicates, a
// chord's basic duration, and freeing; and the engine's score text file
// (Mscrptio_file.cpp), whose state is the stream being read or written and
// the header of the last file read.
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

// ------------------------------------------------------ the score text file
//
// A plain text file: the identifier line, a `fileheader` struct, then the
// `score` struct. Fields are "name value " with the model's field names;
// structs are "name\n{\n fields }\n"; arrays "name\n{\nnof N\n elements
// \n}\n", left out when empty; strings in double quotes, an inner quote
// doubled. Each bar is written as its clefs, key signatures, time
// signature, chords and barline, taken from its items.

enum { MSCRPTIO_VERSION = 3100 };
enum { MSCRPTIO_ASCII = 0, MSCRPTIO_ISO88591 = 1, MSCRPTIO_UTF8 = 2 };

struct MScriptFileHeader {
  int32_t version;
  unsigned char characterencoding;
};
// The header of the last file read (all zero before any read; reset at the
// start of every read).
extern MScriptFileHeader mscriptfileheader;

// Writes the score to `path` through a temporary file beside it, renamed
// over `path` only when the whole file is written and closed, so a failed
// write leaves the old file as it was. Null, or "Xmsopenw" (the file cannot
// be made) or "Xmswrite" (a write or the close failed).
const char* mscrptio_outputscore(MScriptScore* score, const char* path);
// Reads the file at `path` into `score`, which it sets up itself. On
// success every bar is sorted left to right with its beam ids renumbered;
// on failure the partly read score is freed and cleared. Null or a tag:
// "Xmsopenr", "Xmsread", "Xmstoken" (the file ends where a token is due),
// "Xmsident", "Xmssyntax", "Xmsarrsyn", "Xmsrdmem", "Xmsversion",
// "Xmsnodq", "Xmsimagept", "Xmsstavept", "Xmswrite" (the close failed),
// and for input the grammar leaves open: "Xmslongtok" (a token over 32
// characters), "Xmsenum" (a name not in its table), "Xmsbool", "Xmsrat"
// and "Xmspoint" (no separator), "Xmsrange" (a number out of range),
// "Xmsnotes" (more than 10 notes), "Xmslongstr" (a string longer than its
// field), "Xmsstreof" (the file ends inside a string), "Xmscount" (a count
// larger than the rest of the file could hold).
const char* mscrptio_inputscore(MScriptScore* score, const char* path);

// The chord's basicduration times its tuplettransform.
int mscrptio_chordduration(const MScriptChord* c);
// The timeslice of the bar's closing barline: the bar's actual length.
int mscrptio_actualbartime(const MScriptBar* bar);
// 1 when the closing barline is a "Single" one found on the page.
int mscrptio_barlinenormal(const MScriptBar* bar);
// Two MScriptNote by pitch position, ascending.
int cmp_noteheadposns(const void* a, const void* b);

// The enumerations' names both ways: -1 for a name not in the table, null
// for a value not in it.
int noteresttypefromtext(const char* s);
int accidentaltypefromtext(const char* s);
int clefshapefromtext(const char* s);
int barlinetypefromtext(const char* s);
int dynamictypefromtext(const char* s);
int flowcontroltypefromtext(const char* s);
int floatingsymboltypefromtext(const char* s);
int characterencodingfromtext(const char* s);
int booleanfromtext(const char* s);
const char* textualnoteresttype(int v);
const char* textualaccidentaltype(int v);
const char* textualclefshape(int v);
const char* textualbarlinetype(int v);
const char* textualdynamictype(int v);
const char* textualflowcontroltype(int v);
const char* textualfloatingsymboltype(int v);
const char* textualcharacterencodingtype(int v);
const char* textualboolean(int v);

#endif
