// mscript: the engine's score model `thescore`, its adders and its queries.
//
// After the staves and the music objects of a page are found, the bar and
// chord builder and the slur and text interpreter fill the model through the
// adders below; the application reads it back through the getters; the
// output stage reads it whole. Field names are the keys of the engine's
// score text file.
//
// Frames and units:
//  - page pixels (row, column); boxes (left, top, right, bottom);
//  - output units: 16 a stave spacing. mscript_scaletooutput(d) of a pixel
//    distance is 2 x idiv(d x 16384, 2 x S), S the page's spacing in 1/1024
//    pixel, so every value is even; |d| > 131070 is a failed check;
//  - stave frame: a column from the stave's left end (raised to 0); a row
//    from the stave's lines: 0 the top line, 16 (n - 1) the bottom line;
//  - system frame (slurs): the stave frame moved down by the stave's top
//    below the system's top;
//  - page frame: deskewed, raised to 0, converted.
// Every array comes from the tracked allocator (zero-filled) and is a count
// and a pointer; bars, bar items and slurs keep a capacity too.
#ifndef TALLOWMERE_CODE_VARDEN_MSCRIPT_H
#define TALLOWMERE_CODE_VARDEN_MSCRIPT_H

#include <cstdint>

#include "Code/Varden/Geometry.h"
#include "Code/Varden/Mocgcalc.h"

enum { unitsperstavespacing = 16 };

// Bar item kinds.
enum { MSCRIPT_CHORD = 0, MSCRIPT_CLEF = 1, MSCRIPT_KEYSIG = 2, MSCRIPT_TIMESIG = 3, MSCRIPT_BARLINE = 4 };

enum mscript_noteshape {
  Breve = 0, SBreve, Minim, Solid, Grace, BreveRest, SBreveRest, MinimRest, CrotchetRest,
  QuaverRest, SQuaverRest, DSQuaverRest, HDSQuaverRest, MultiBarRest, InvisibleRest
};
enum mscript_accidental {
  None = 0, Sharp, Flat, Natural, DoubleSharp, DoubleFlat, NaturalSharp, NaturalFlat
};
enum mscript_clefshape { Treble = 0, Bass, Alto, TrebleUp8, TrebleDown8, BassUp8, BassDown8 };
enum mscript_barlinetype { Single = 0, Double, Leftrepeat, Rightrepeat, Backtobackrepeat, ThinThick };
enum mscript_dynamictype {
  Hairpindim = 0, Hairpincres, Dyn_pppp, Dyn_ppp, Dyn_pp, Dyn_p, Dyn_mp, Dyn_mf, Dyn_f, Dyn_ff,
  Dyn_fff, Dyn_ffff, Dyn_fp, Dyn_sf, Dyn_fz, Dyn_sfz, Dyn_sffz, Dyn_sfp, Dyn_sfpp
};
enum mscript_flowcontroltype { Coda = 0, Segno, Ending1, Ending2, Ending3, Ending4 };
enum mscript_floatingsymboltype {
  PedalEngage = 0, PedalRelease, PedalVariable, OrnamentTrill, OrnamentUpperMordent,
  OrnamentLowerMordent, OrnamentTurn, OrnamentInvertedTurn
};

// The names of the enumerations' values (the score text file's tokens);
// "?" for a value outside the enumeration.
const char* mscript_noteshapename(int v);
const char* mscript_accidentalname(int v);
const char* mscript_clefshapename(int v);
const char* mscript_barlinetypename(int v);
const char* mscript_dynamictypename(int v);
const char* mscript_flowcontroltypename(int v);
const char* mscript_floatingsymboltypename(int v);

enum {
  MSCRIPT_MAXNOTES = 10,
  MSCRIPT_MAXEXPRESSIONS = 6,
  MSCRIPT_TITLESIZE = 256,
  MSCRIPT_PATHSIZE = 264,
  MSCRIPT_LYRICTEXTSIZE = 32,
  MSCRIPT_STAVETEXTSIZE = 104,   // the record's field: a score file's texts hold 103 characters
  MSCRIPT_STAVETEXTADDED = 101,  // the reading's own texts: at most 100 characters
  MSCRIPT_MAXSTAVEPOSITIONS = 65,
  MSCRIPT_CHORDSTORE = 100,
  MSCRIPT_CLEFSTORE = 20,
  MSCRIPT_KEYSIGSTORE = 20,
};

struct MScriptNote {
  int32_t staveoffset;          // -1 the stave above, +1 below, 0 the chord's own
  int32_t p;                    // pitch position
  MusicObjectIndex notehead;    // (2, head) or the rest symbol; (-1, -1) unset
  unsigned char accid;          // mscript_accidental
  int32_t accid_dc;             // head's left edge to the accidental's centre
  MusicObjectIndex accidental;  // (-1, -1) when none
  MusicObjectIndex accidental2; // second symbol of a combined accidental
  unsigned char shape;          // mscript_noteshape
  unsigned char normalside;     // head on the stem's normal side
  int32_t alteration;           // output stage
};

struct MScriptBeam {
  int32_t id;
  int32_t nofnodes;
  int32_t nofleft;
  int32_t nofright;
};

struct MScriptChord {
  int32_t time;             // start time, output stage
  int32_t basicduration;    // untupletted duration, output stage
  int32_t tuplettransform;  // 1/1 outside tuplets
  int32_t tupletID;
  int32_t nofmmrestbars;
  unsigned char accent, staccato, marcato, staccatissimo, tenuto, pause, upbow, downbow, trill,
      mordent, invmordent;
  int32_t naugdots;
  int32_t nofnotes;
  MScriptNote notes[MSCRIPT_MAXNOTES];
  int32_t nflags;
  MScriptBeam beam;
  geometry_point flagposn;  // output units, stave frame
  int32_t headend;
  unsigned char virtualstem;
  unsigned char stemup;
  unsigned char stemslash;
  int32_t voiceID;    // output stage
  int32_t timeindex;  // output stage
  unsigned char cleftype;  // output stage
  int32_t spare;
  geometry_point stemtop;     // page pixels
  geometry_point stembottom;  // page pixels
  int32_t stem;               // index in the stem finder's list, -1 none
  int32_t nofexpressions;
  MusicObjectIndex expressions[MSCRIPT_MAXEXPRESSIONS];
};

struct MScriptClef {
  unsigned char shape;
  geometry_point pagecentre;  // pixels
  MusicObjectIndex symbol;
  geometry_point centre;      // output units, stave frame
  int32_t timeslice;
  int32_t pitchposn;
};

struct MScriptKeySig {
  int32_t key;  // sharps, negative for flats
  geometry_point pagecentre;
  MusicObjectIndex symbol;
  geometry_point centre;
  int32_t timeslice;
};

struct MScriptTimeSig {
  unsigned char showasalpha;
  int32_t top;
  int32_t bottom;
  geometry_point pagecentre;
  MusicObjectIndex symbol;
  geometry_point centre;
  int32_t timeslice;
};

struct MScriptBarline {
  unsigned char type;          // mscript_barlinetype
  geometry_point origcentre;   // pixels
  int32_t leftedge;            // pixels; -999 for an invented barline
  int32_t rightedge;
  int32_t leftlinex;           // output units from the stave's left end
  int32_t rightlinex;
  int32_t timeslice;
  unsigned char invented;
};

struct MScriptBarItem {
  unsigned char kind;
  union {
    MScriptChord chord;
    MScriptClef clef;
    MScriptKeySig keysig;
    MScriptTimeSig timesig;
    MScriptBarline barline;
  };
};

struct MScriptBar {
  int32_t starttime;  // output stage
  int32_t bartime;    // impossible until the output stage sets it
  unsigned char barok;
  int32_t nofitems;
  int32_t itemroom;
  MScriptBarItem* items;
};

struct MScriptSlurEtc {
  geometry_point leftpt, rightpt;  // output units, system frame
  int32_t radius;                  // output units; negative bulges upward
  geometry_point pageleft, pageright;
  int32_t pageradius;
  int32_t leftstave, leftbar, leftitem, leftnote;
  int32_t rightstave, rightbar, rightitem, rightnote;
  int32_t leftpartner, rightpartner;
  unsigned char tie;
};

struct MScriptLyricElement {
  unsigned char extender;
  int32_t c0, c1;
  geometry_box box;  // pixels
  char text$[MSCRIPT_LYRICTEXTSIZE];
  int32_t midc;
  int32_t bar, item;  // output stage
};

struct MScriptLyricLine {
  int32_t abot;
  int32_t height;
  int32_t style;
  geometry_point bottomleft, bottomright;  // pixels
  int32_t nofelements;
  MScriptLyricElement* elements;
};

struct MScriptStaveText {
  int32_t abot;
  int32_t c0, c1;
  int32_t height;
  geometry_point bottomleft, bottomright;
  int32_t style;
  unsigned char type;  // 1 a chord name
  char text$[MSCRIPT_STAVETEXTSIZE];
  int32_t bar, item;  // output stage
};

// A dynamic (hairpins too) or a flow control.
struct MScriptDynamic {
  unsigned char type;
  int32_t r, c;
  int32_t c0, c1;
  geometry_box box;
  int32_t bar, item, endbar, enditem;
};
using MScriptFlowControl = MScriptDynamic;

struct MScriptFloatingSymbol {
  unsigned char type;
  int32_t r, c;
  geometry_box box;
  int32_t bar, item;
};

struct MScriptStave {
  unsigned char voicessplit;
  unsigned char joinedtobelow;
  int32_t stavelink;
  unsigned char invented;
  unsigned char muteup, mutedown;  // read by the MIDI writer; never set here
  int32_t outindex;
  int32_t top;
  int32_t left, width;
  int32_t size;
  int32_t nofbars, barroom;
  MScriptBar* bars;
  int32_t noflyriclines;
  MScriptLyricLine* lyriclines;
  int32_t noftexts;
  MScriptStaveText* texts;
  int32_t nofdynamics;
  MScriptDynamic* dynamics;
  int32_t nofflowcontrols;
  MScriptFlowControl* flowcontrols;
  int32_t noffloatingsymbols;
  MScriptFloatingSymbol* floatingsymbols;
};

struct MScriptSystem {
  int32_t top, left, width, height;
  int32_t nofstaves;
  MScriptStave* staves;
  int32_t slurroom, nofslurs;
  MScriptSlurEtc* slurs;
};

struct MScriptPage {
  int32_t width, height;
  int32_t origwidth, origheight;
  int32_t skewangle;
  int32_t rowoffset, coloffset;
  int32_t spacing;
  int32_t nofsystems;
  MScriptSystem* systems;
  char imagefpath$[MSCRIPT_PATHSIZE];
};

struct MScriptScore {
  int32_t nofpages;
  MScriptPage* pages;
  char title$[MSCRIPT_TITLESIZE];
  unsigned char preedit;
  int32_t miditempo;
  int32_t midivelocity;
  unsigned char midirepeats;
  unsigned char midilyrics;
};

extern MScriptScore thescore;

// ------------------------------------------------------------- conversions
int mscript_scaletooutput(int d);
// The stave-frame column and row of a page point on page stave s.
int mscript_convertstavecposn(int s, int column);
int mscript_convertstaverposn(int s, int row, int column);
// The page frame: deskewed, raised to 0, converted.
geometry_point mscript_convertpageposn(geometry_point p);

// ------------------------------------------------------------------ adders
// (system, stave in system) unless said; a page stave number otherwise.
void mscript_makeemptyscore(const char* title);
void mscript_addpage(const char* imagepath);
void mscript_addemptybar(int system, int stave);
void mscript_addbarchords(int system, int stave, const MScriptChord* chords, int count);
void mscript_addclef(int system, int stave, const MScriptClef* clef);
void mscript_addkeysig(int system, int stave, const MScriptKeySig* key);
void mscript_addtimesig(int system, int stave, const MScriptTimeSig* time);
void mscript_addbarlineset(int system, int stave, const MScriptBarline* barline, int leftedge, int rightedge);
int mscript_barcomplete(int system, int stave);
void mscript_addslur(int stave, geometry_point left, geometry_point right, int radius);
int mscript_addemptylyricline(int stave, geometry_point bottomleft, geometry_point bottomright, int pointsize,
                              int style);
void mscript_addlyricelement(int stave, int line, int extender, int leftcolumn, int rightcolumn, const char* text,
                             int hyphenated, int centrecolumn, geometry_box box);
void mscript_addstavetext(int stave, int leftrow, int leftcolumn, int rightrow, int rightcolumn, int pointsize,
                          int style, int type, const char* text);
void mscript_adddynamic(int stave, int type, int left, int top, int right, int bottom);
void mscript_addflowcontrol(int stave, int type, int left, int top, int right, int bottom);
void mscript_addfloatingsymbol(int stave, int type, int left, int top, int right, int bottom);

// The two clean-ups of a system's joined-to-below marks: of consecutive
// marks only the lowest survives, and the last stave's is cleared.
void mscript_cleanupbraces(MScriptSystem* system);
// The vote over the page's regular systems (the leading run with the first
// system's stave count): a stave position stays joined only where more than
// half of them join it, and then it is joined in all of them.
void bracevoteonregularsystems(MScriptPage* page);

// ----------------------------------------------------------------- queries
// Indices are page p (0 while reading), system y, stave s in the system,
// bar b, element i. The getters of records, the bar stores and the lyric
// and stave-text counts make the failed check for an index out of range;
// the other counts answer 0 for what is not there. The chord, clef and
// key-signature stores (100, 20, 20 records) are overwritten by the next
// call and hold at most that many; the rest of a bar is left out.
MScriptScore* mscript_getscore();
int mscript_nofpages();
MScriptPage* mscript_getpage(int p);
int mscript_nofsystems(int p);
MScriptSystem* mscript_getsystem(int p, int y);
int mscript_nofslursinsystem(int p, int y);
MScriptSlurEtc mscript_getslur(int p, int y, int i);
int mscript_nofstavesinsystem(int p, int y);
MScriptStave* mscript_getsstave(int p, int y, int s);
int mscript_nofbarsinstave(int p, int y, int s);
MScriptBar* mscript_getbar(int p, int y, int s, int b);
MScriptChord* mscript_getchordsinbar(int p, int y, int s, int b, int* count);
MScriptClef* mscript_getclefsinbar(int p, int y, int s, int b, int* count);
MScriptKeySig* mscript_getkeysigsinbar(int p, int y, int s, int b, int* count);
MScriptTimeSig mscript_gettimesiginbar(int p, int y, int s, int b, int* found);
MScriptBarline mscript_getbarlineatendofbar(int p, int y, int s, int b, int* found);
int mscript_nofdynamicsinstave(int p, int y, int s);
MScriptDynamic mscript_getdynamic(int p, int y, int s, int i);
int mscript_nofflowcontrolsinstave(int p, int y, int s);
MScriptFlowControl mscript_getflowcontrol(int p, int y, int s, int i);
int mscript_noffloatingsymbolsinstave(int p, int y, int s);
MScriptFloatingSymbol mscript_getfloatingsymbol(int p, int y, int s, int i);
int mscript_noflyriclines(int p, int y, int s);
MScriptLyricLine mscript_getlyricline(int p, int y, int s, int i);
int mscript_noflyricelements(int p, int y, int s, int l);
MScriptLyricElement mscript_getlyricelement(int p, int y, int s, int l, int i);
int mscript_nofstavetexts(int p, int y, int s);
MScriptStaveText mscript_getstavetext(int p, int y, int s, int i);
int mscript_getcostfrommoi(int type, int index);
geometry_box mscript_getbboxfrommoi(int type, int index);
int mscript_getcostfrommultiplemois(const MusicObjectIndex* list, int n);
geometry_box mscript_getbboxfrommultiplemois(const MusicObjectIndex* list, int n);
void mscript_tidyup();
// Changes whenever the adders or the tidy-up change the model; the same
// value means the same model.
unsigned mscript_generation();
// Writes the model in the configured formats (names "MRO", "NIFF", "MXML",
// "MXML11", "MIDI", whole, separated by blanks or commas; "Xbadvrdncfg"
// when none is there), preparing it first unless raw score text is asked
// for. The first format written goes to `path` (UTF-16), each later one to
// `path` with its own extension (".mro", ".nif", ".xml", ".musicxml",
// ".mid"). Null, or the first error tag. Nothing in the program calls it.
const char* mscript_output(const char16_t* path);

#endif
