// mocgcalc: the music object index and the type tests of its codes.
#include "Code/Varden/Mocgcalc.h"

#include "Code/Varden/Environ.h"

namespace {

bool in(int code, int lo, int hi) { return code >= lo && code <= hi; }

}  // namespace

int mocgcalc_compare(const MusicObjectIndex* a, const MusicObjectIndex* b) {
  if (a->type != b->type) return a->type < b->type ? -1 : 1;
  if (a->index != b->index) return a->index < b->index ? -1 : 1;
  return 0;
}

int mocgcalc_qsortcompare(const void* a, const void* b) {
  return mocgcalc_compare(static_cast<const MusicObjectIndex*>(a), static_cast<const MusicObjectIndex*>(b));
}

int mocgcalc_typeisfss(int code) { return code >= MOC_FIRSTFSS && code < MOC_ENDFSS; }
int mocgcalc_typeisdownflag(int code) { return in(code, 61, 64); }
int mocgcalc_typeisupflag(int code) { return in(code, 71, 74); }
int mocgcalc_typeisflag(int code) { return mocgcalc_typeisdownflag(code) || mocgcalc_typeisupflag(code); }
int mocgcalc_typeissharpkeysig(int code) { return in(code, 500, 507); }
int mocgcalc_typeisflatkeysig(int code) { return in(code, 510, 517); }
int mocgcalc_typeiskeysig(int code) { return mocgcalc_typeissharpkeysig(code) || mocgcalc_typeisflatkeysig(code); }
int mocgcalc_typeisaccidental(int code) { return in(code, 90, 96); }
int mocgcalc_typeistimesig(int code) { return code == MOC_COMMONTIME || code == MOC_CUTTIME || in(code, 1001, 1999); }
int mocgcalc_typeisclef(int code) { return in(code, 80, 82); }
int mocgcalc_typeisexpression(int code) { return in(code, 100, 110) || in(code, 120, 122); }
int mocgcalc_typeisarest(int code) {
  return in(code, 40, 46) || in(code, 700, 706) || in(code, 710, 716) || in(code, 720, 726);
}
int mocgcalc_typeisrepeatdot(int code) { return code == MOC_REPEATDOT; }
int mocgcalc_typeisaugdotownerrest(int code) { return in(code, 40, 47); }

int mocgcalc_headisofstemmedtype(int headtype) { return headtype == 0 || headtype == 1 || headtype == 4; }

int mocgcalc_nflagsinsymbol(int code) {
  tm_insist(mocgcalc_typeisflag(code));
  return code < 70 ? code - 60 : code - 70;
}
