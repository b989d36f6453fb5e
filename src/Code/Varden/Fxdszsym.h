// fxdszsym: the store of fixed-size symbol interpretations.
//
// Every fixed-size symbol the engine takes as a candidate (rest, flag, clef,
// accidental, dot, key or time signature, expression, dynamic, tuplet
// number ...) gets one record; its index with its type code is the symbol's
// MusicObjectIndex. Records are never moved or deleted: a rejected reading is
// only marked removed, so indices stay valid until fxdszsym_tidyup.
//
// The store comes from the plain allocator, first made for 1,000 records and
// grown by 1,000 (contents kept) whenever it is full. The count includes
// removed records.
//
// Failed checks: an index outside 0 .. count - 1 for the queries, removal
// and the dot helpers; a removed record for the queries and
// fxdszsym_adddottorest; a type outside a helper's table.
#ifndef TALLOWMERE_CODE_VARDEN_FXDSZSYM_H
#define TALLOWMERE_CODE_VARDEN_FXDSZSYM_H

#include <cstdint>

struct fixedsizesymbol {
  int32_t left, top, right, bottom;  // page pixels
  int32_t focus;  // accidental: page row of its hot spot; key signature: its first accidental's
  int32_t type;   // type code (Mocgcalc.h)
  int32_t cost;   // comparable cost, 1024 = as likely false as true
  unsigned char removed;
};

enum { FXDSZSYM_GROWTH = 1000 };

// Appends a live record; its index.
int fxdszsym_storeclassification(int left, int top, int right, int bottom, int type, int cost, int focus);
void fxdszsym_remove(int i);
// One more dot: 40-46 become 700-706, 700-706 become 710-716, 710-716 stay.
void fxdszsym_adddottorest(int i);
void fxdszsym_tidyup();

int fxdszsym_nofsymbols();
// Room of the store (records), for tests of its growth.
int fxdszsym_room();
int fxdszsym_shapesisdeleted(int i);
int fxdszsym_gettypeofsymbol(int i);
void fxdszsym_getboxofsymbol(int i, int* left, int* top, int* right, int* bottom);
int fxdszsym_getcomparablecost(int i);
int fxdszsym_getfocusposnofaccidental(int i);

// A tracked, zero-filled array of count entries (the caller frees it with
// heapmem_free) holding, in store order, the live records for which test
// is true; answers how many.
int fxdszsym_makelist(int (*test)(int i), int32_t** list);

// Record tests for the list builder; each false for a removed record.
int fxdszsym_isexpression(int i);
int fxdszsym_isanoteflag(int i);  // 61-63, 71-73 (not the four-tail flags)
int fxdszsym_isarest(int i);
int fxdszsym_isalongrest(int i);  // 40-42
int fxdszsym_isrepeatdot(int i);
int fxdszsym_isdynamic(int i);
int fxdszsym_isflowcontrol(int i);
int fxdszsym_isfloatingsymbol(int i);
int fxdszsym_istupletnumber(int i);
int fxdszsym_isclef(int i);
int fxdszsym_iskeysig(int i);
int fxdszsym_isaccidental(int i);
int fxdszsym_isaugdot(int i);
int fxdszsym_isakeytimeclef(int i);  // failed check for an index out of range
int fxdszsym_isconfusablewithtext(int i);

// Type-code helpers (no record).
int fxdszsym_typeisfss(int code);
// 500-507 give 0 to 7, 510-517 give 0 to -7.
int fxdszsym_keysigcode(int code);
// 490: 4/4 and *symbol 1; 491: 2/2 and 1; 1001-1999: (code - 1000) / 10 over
// 2 to the power (code - 1000) mod 10, and 0.
void fxdszsym_timesigvalues(int code, int* beats, int* beatvalue, int* symbol);
// 0 for a removed record; 0, 1, 2, 3 dots for the four rest ranges.
int fxdszsym_nofdotsonrest(int i);
// -1 for a removed record; 352-356 give 2 to 6.
int fxdszsym_numberoftuplet(int i);

#endif
