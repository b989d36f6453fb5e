// fxdszsym: the fixed-size symbol store, its queries and type tests.
#include "Code/Varden/Fxdszsym.h"

#include "Code/Varden/Environ.h"
#include "Code/Varden/Heapmem.h"
#include "Code/Varden/Mocgcalc.h"

namespace {

// Keeps the symbol readings in one growing array and answers questions about them by index.
// Storing appends at the count and hands that index out; removal sets a flag and leaves the record
// in place. The value getters go through live(), which insists on an unremoved record, while the
// type tests go through livetype(), which turns a removed record into type 0. fxdszsym_makelist
// runs such a test over the array in index order. All of this works on the three variables here,
// so a record must be stored before it is looked up, and fxdszsym_tidyup ends the use of every
// index.
fixedsizesymbol* fixedsizesymbols = nullptr;
int noffixedsizesymbols = 0;
int noffixedsizesymbolstheresroomfor = 0;

bool in(int code, int lo, int hi) { return code >= lo && code <= hi; }

// The bound is the number of records stored, not the room: slots past the count may be allocated
// but hold no reading yet.
void checkindex(int i) { tm_insist(i >= 0 && i < noffixedsizesymbols); }

// A live record for the queries.
const fixedsizesymbol& live(int i) {
  checkindex(i);
  tm_insist(!fixedsizesymbols[i].removed);
  return fixedsizesymbols[i];
}

// The type of record i when it is live, else 0 (no test takes 0). Index
// violations are failed checks here as well.
int livetype(int i) {
  checkindex(i);
  return fixedsizesymbols[i].removed ? 0 : fixedsizesymbols[i].type;
}

}  // namespace

int fxdszsym_storeclassification(int left, int top, int right, int bottom, int type, int cost, int focus) {
  // Also true on the very first call, when count and room are both 0. The 1,001st record then
  // raises the room from 1,000 to 2,000.
  if (noffixedsizesymbols >= noffixedsizesymbolstheresroomfor) {
    const int room = noffixedsizesymbolstheresroomfor + FXDSZSYM_GROWTH;
    const int bytes = room * static_cast<int>(sizeof(fixedsizesymbol));
    if (fixedsizesymbols == nullptr)
      sheapmem_alloc(&fixedsizesymbols, bytes);
    else
      sheapmem_extend(&fixedsizesymbols, bytes);
    noffixedsizesymbolstheresroomfor = room;
  }
  // The reference is bound only after growth, since extending can move the block. Each field is
  // then set, removed included, so nothing depends on what the slot held before.
  fixedsizesymbol& r = fixedsizesymbols[noffixedsizesymbols];
  r.left = left;
  r.top = top;
  r.right = right;
  r.bottom = bottom;
  r.focus = focus;
  r.type = type;
  r.cost = cost;
  r.removed = 0;
  return noffixedsizesymbols++;
}

void fxdszsym_remove(int i) {
  checkindex(i);
  fixedsizesymbols[i].removed = 1;
}

void fxdszsym_adddottorest(int i) {
  checkindex(i);
  fixedsizesymbol& r = fixedsizesymbols[i];
  tm_insist(!r.removed);
  // Code 43 becomes 703 on the first call, 713 on the second, and stays 713 on the third.
  if (in(r.type, 40, 46))
    r.type += MOC_ONEDOTRESTS;
  else if (in(r.type, 700, 706))
    r.type += MOC_TWODOTRESTS - MOC_ONEDOTRESTS;
  else
    tm_insist(in(r.type, 710, 716));  // two dots stay two dots
}

void fxdszsym_tidyup() {
  sheapmem_free(&fixedsizesymbols);
  noffixedsizesymbols = 0;
  noffixedsizesymbolstheresroomfor = 0;
}

int fxdszsym_nofsymbols() { return noffixedsizesymbols; }
int fxdszsym_room() { return noffixedsizesymbolstheresroomfor; }

// Checks the index alone, so unlike the getters below it can be asked about a removed record; ask
// it first where a record may have been rejected.
int fxdszsym_shapesisdeleted(int i) {
  checkindex(i);
  return fixedsizesymbols[i].removed;
}

int fxdszsym_gettypeofsymbol(int i) { return live(i).type; }

void fxdszsym_getboxofsymbol(int i, int* left, int* top, int* right, int* bottom) {
  const fixedsizesymbol& r = live(i);
  *left = r.left;
  *top = r.top;
  *right = r.right;
  *bottom = r.bottom;
}

int fxdszsym_getcomparablecost(int i) { return live(i).cost; }
int fxdszsym_getfocusposnofaccidental(int i) { return live(i).focus; }

int fxdszsym_makelist(int (*test)(int i), int32_t** list) {
  tm_insist(test != nullptr && list != nullptr);
  // At least one entry, so that the caller always has a block to free.
  heapmem_zalloc(list, (noffixedsizesymbols > 0 ? noffixedsizesymbols : 1) * static_cast<int>(sizeof(int32_t)));
  int n = 0;
  // Removed records are skipped before test is called, so a test that insists on a live record can
  // be passed too. At most one entry is written per record, so the block sized by the count cannot
  // overflow.
  for (int i = 0; i < noffixedsizesymbols; ++i)
    if (!fixedsizesymbols[i].removed && test(i)) (*list)[n++] = i;
  return n;
}

int fxdszsym_isexpression(int i) { return mocgcalc_typeisexpression(livetype(i)); }
int fxdszsym_isanoteflag(int i) {
  const int t = livetype(i);
  return in(t, 61, 63) || in(t, 71, 73);
}
int fxdszsym_isarest(int i) { return mocgcalc_typeisarest(livetype(i)); }
int fxdszsym_isalongrest(int i) { return in(livetype(i), 40, 42); }
int fxdszsym_isrepeatdot(int i) { return livetype(i) == MOC_REPEATDOT; }
int fxdszsym_isdynamic(int i) { return in(livetype(i), 300, 316); }
int fxdszsym_isflowcontrol(int i) { return in(livetype(i), 130, 135); }
int fxdszsym_isfloatingsymbol(int i) {
  const int t = livetype(i);
  return in(t, 160, 162) || in(t, 170, 174);
}
int fxdszsym_istupletnumber(int i) { return in(livetype(i), 352, 356); }
int fxdszsym_isclef(int i) { return mocgcalc_typeisclef(livetype(i)); }
int fxdszsym_iskeysig(int i) { return mocgcalc_typeiskeysig(livetype(i)); }
int fxdszsym_isaccidental(int i) { return mocgcalc_typeisaccidental(livetype(i)); }
int fxdszsym_isaugdot(int i) { return livetype(i) == MOC_AUGDOT; }
int fxdszsym_isakeytimeclef(int i) {
  const int t = livetype(i);
  return mocgcalc_typeistimesig(t) || mocgcalc_typeiskeysig(t) || mocgcalc_typeisclef(t);
}
// The ranges 300-316 and 352-356 repeat those in fxdszsym_isdynamic and fxdszsym_istupletnumber,
// so a change to either has to be made in both places.
int fxdszsym_isconfusablewithtext(int i) {
  const int t = livetype(i);
  return in(t, 300, 316) || mocgcalc_typeisarest(t) || mocgcalc_typeisaccidental(t) ||
         mocgcalc_typeisexpression(t) || in(t, 352, 356) || t == MOC_BREVEHEAD || t == MOC_SEMIBREVEHEAD;
}

int fxdszsym_typeisfss(int code) { return mocgcalc_typeisfss(code); }

int fxdszsym_keysigcode(int code) {
  // Sharp codes count up from their base and flat codes are subtracted from theirs: 503 gives 3,
  // 513 gives -3.
  if (mocgcalc_typeissharpkeysig(code)) return code - MOC_SHARPKEYSIG;
  tm_insist(mocgcalc_typeisflatkeysig(code));
  return MOC_FLATKEYSIG - code;
}

void fxdszsym_timesigvalues(int code, int* beats, int* beatvalue, int* symbol) {
  if (code == MOC_COMMONTIME || code == MOC_CUTTIME) {
    *beats = *beatvalue = code == MOC_COMMONTIME ? 4 : 2;
    *symbol = 1;
    return;
  }
  // For 1032 the offset is 32: 3 beats, and 1 shifted left by 2 is 4, so 3/4. In the same way 1123
  // gives 12/8.
  tm_insist(in(code, 1001, 1999));
  *beats = (code - MOC_TIMESIGBASE) / 10;
  *beatvalue = 1 << ((code - MOC_TIMESIGBASE) % 10);
  *symbol = 0;
}

int fxdszsym_nofdotsonrest(int i) {
  checkindex(i);
  // This 0 is the same answer as for an undotted rest, so it does not show that the record is
  // live.
  if (fixedsizesymbols[i].removed) return 0;
  const int t = fixedsizesymbols[i].type;
  if (in(t, 40, 46)) return 0;
  if (in(t, 700, 706)) return 1;
  if (in(t, 710, 716)) return 2;
  tm_insist(in(t, 720, 726));
  return 3;
}

int fxdszsym_numberoftuplet(int i) {
  checkindex(i);
  if (fixedsizesymbols[i].removed) return -1;
  const int t = fixedsizesymbols[i].type;
  tm_insist(in(t, 352, 356));
  return t - 350;
}
