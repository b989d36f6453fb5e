// The MusicXML writers' shared state and operations, inside the module.
#ifndef TALLOWMERE_CODE_VARDEN_EXPTMXMLI_H
#define TALLOWMERE_CODE_VARDEN_EXPTMXMLI_H

#include <cstdio>

#include "Code/Varden/Exptutil.h"
#include "Code/Varden/Mscript.h"

enum {
  MXML_MAXRUNNINGSLURS = 6,
  MXML_MAXHAIRPINS = 6,
  MXML_MAXVERSES = 100,
  MXML_CHORDTEXT = 32,
  MXML_CONVERTED = 201,
  MXML_CONVERTEDLIMIT = 169,
};

struct mxmlslurend {
  int page, system, stave, bar, item, note;
};
struct mxmlrunningslur {
  mxmlslurend left, right;
  int number;
};
struct mxmlhairpin {
  int stave, index;
  unsigned char inuse;
};

// One version's file-scope state.
struct mxmlstate {
  int version;  // EXPTMXML_10 or EXPTMXML_11
  FILE* fp;
  int failed;
  int indentationlevel;
  int divisionforscore;
  int lastmxmlvoiceoutput;
  unsigned char versehyphens[MXML_MAXVERSES];
  mxmlrunningslur runningslurinfo[MXML_MAXRUNNINGSLURS];
  int nofrunningslurinfo;
  mxmlhairpin runninghairpininfo[MXML_MAXHAIRPINS];
  exptutil_layout exportlayoutinfo;
  char partid[32];
  int measures;  // of the part being written
};
// The state of the export being written.
extern mxmlstate* mx;

// A stave's bar as the bar walk writes it.
struct mxmlbar {
  const MScriptScore* score;
  int page, system, bar;
  int stave;         // the stave record's index in its system
  int i, c;          // stave number within the part, staves of the part
  int upper, lower;  // the part takes stem-up, stem-down chords
  int t;             // running time, divisions from the bar's start
};

// ----------------------------------------------------------------- lines
int writeindentedstring(const char* text);
int writeindentedstringdeeper(const char* text);
int writeindentedstringhigher(const char* text);
int writeindentedstringelement(const char* name, const char* value);
int writeindentedintelement(const char* name, int value);
// printf-style forms of writeindentedstring and its deeper and higher forms.
int writeline(const char* format, ...) __attribute__((format(printf, 1, 2)));
int writelinedeeper(const char* format, ...) __attribute__((format(printf, 1, 2)));
int writelinehigher(const char* format, ...) __attribute__((format(printf, 1, 2)));
int writeemptyline();
int writeseparatorcommentline();
// Into the state's conversion buffer.
const char* textISOtoUTF8(const char* text);
int mxmlok();

// ---------------------------------------------------------------- shared
const MScriptStave& mxmlslotstave(const MScriptSystem& sys, int slot);
int mxmlslotofstave(const MScriptSystem& sys, int stave);
// A rational time as divisions; an impossible time is 0.
int niffrattoxmltime(int t);
int findxmlsymtime(const MScriptBarItem* item);
int mxmltenths(double mm);
void writetimecorrection(mxmlbar* b, int h);

// ----------------------------------------------------------------- notes
void resetrunningslurs();
void resetversehyphens();
int writechorddata(mxmlbar* b, int item);

// ------------------------------------------------ directions and harmony
void resetrunninghairpins();
int therearexmldirectionsbefore(const mxmlbar* b, int item, int above);
int writexmldirectionsbefore(const mxmlbar* b, int item, int above);
int therearexmldirectionsafter(const mxmlbar* b, int item, int above);
int writexmldirectionsafter(const mxmlbar* b, int item, int above);
int therearexmlharmonysat(const mxmlbar* b, int item);
int writexmlharmonysat(const mxmlbar* b, int item);
// Tenths above the stave's top line of a row in output units below it.
int mxmldefaulty(int row);

#endif
