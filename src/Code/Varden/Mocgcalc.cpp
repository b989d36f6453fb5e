// mocgcalc: the music object index and the type tests of its codes.
#include "Code/Varden/Mocgcalc.h"

#include <climits>

#include "Code/Varden/Environ.h"
#include "Code/Varden/Findbarl.h"
#include "Code/Varden/Findbeam.h"
#include "Code/Varden/Findhead.h"
#include "Code/Varden/Findledg.h"
#include "Code/Varden/Findscal.h"
#include "Code/Varden/Findslur.h"
#include "Code/Varden/Findstav.h"
#include "Code/Varden/Findstem.h"
#include "Code/Varden/Findtext.h"
#include "Code/Varden/Fssatoms.h"
#include "Code/Varden/Fxdszsym.h"
#include "Code/Varden/Geometry.h"
#include "Code/Varden/Intmath.h"
#include "Code/Varden/Mocgraph.h"

namespace {

// Answers questions about music objects named by a type code and an index. The type tests are
// range checks on the code; the per-type calls switch on it and pass the index to the finder that
// owns the type, with codes 32 to 1999 going to the symbol store and an unknown type ending in
// notype. The graph queries ask mocgraph for joined neighbours, so the object must have a vertex
// there. The clef and accidental readings set a symbol's box or focus row against the staves.
// Nothing is stored here, so results follow the finders and the graph as they stand.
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

// Half open, unlike the ranges given to in(), which include both ends: 1999 is a symbol and 2000
// is not.
int mocgcalc_typeisfss(int code) { return code >= MOC_FIRSTFSS && code < MOC_ENDFSS; }
int mocgcalc_typeisdownflag(int code) { return in(code, 61, 64); }
int mocgcalc_typeisupflag(int code) { return in(code, 71, 74); }
int mocgcalc_typeisflag(int code) { return mocgcalc_typeisdownflag(code) || mocgcalc_typeisupflag(code); }
int mocgcalc_typeissharpkeysig(int code) { return in(code, 500, 507); }
int mocgcalc_typeisflatkeysig(int code) { return in(code, 510, 517); }
int mocgcalc_typeiskeysig(int code) { return mocgcalc_typeissharpkeysig(code) || mocgcalc_typeisflatkeysig(code); }
int mocgcalc_typeisaccidental(int code) { return in(code, 90, 96); }
// 3/4 is 1000 + 30 + 2 = 1032 and 12/8 is 1000 + 120 + 3 = 1123; the separate digit codes from 402
// up do not count.
int mocgcalc_typeistimesig(int code) { return code == MOC_COMMONTIME || code == MOC_CUTTIME || in(code, 1001, 1999); }
int mocgcalc_typeisclef(int code) { return in(code, 80, 82); }
int mocgcalc_typeisexpression(int code) { return in(code, 100, 110) || in(code, 120, 122); }
// The dotted ranges are the plain one shifted by 660, 670 and 680, so rest 43 with two dots is
// 713.
int mocgcalc_typeisarest(int code) {
  return in(code, 40, 46) || in(code, 700, 706) || in(code, 710, 716) || in(code, 720, 726);
}
int mocgcalc_typeisrepeatdot(int code) { return code == MOC_REPEATDOT; }
int mocgcalc_typeisaugdotownerrest(int code) { return in(code, 40, 47); }

int mocgcalc_headisofstemmedtype(int headtype) { return headtype == 0 || headtype == 1 || headtype == 4; }

int mocgcalc_nflagsinsymbol(int code) {
  tm_insist(mocgcalc_typeisflag(code));
  // Down flags lose 60 and up flags 70: 63 gives 3, 72 gives 2.
  return code < 70 ? code - 60 : code - 70;
}

// ---------------------------------------------------------------- per type

namespace {

// Right and bottom are the larger coordinates themselves, with nothing added, so an upright line
// has left equal to right.
void boxofpoints(int r1, int c1, int r2, int c2, geometry_box* box) {
  box->left = c1 < c2 ? c1 : c2;
  box->right = c1 < c2 ? c2 : c1;
  box->top = r1 < r2 ? r1 : r2;
  box->bottom = r1 < r2 ? r2 : r1;
}

[[noreturn]] void notype() { environ_tm_insist(__FILE__, __LINE__); }

// Gives the two ends as row and column pairs: top then bottom for stems and barlines, left then
// right for beams and slurs. The callers sort the coordinates or take the middle, so which end
// comes first does not matter to them.
void ends(int type, int index, int* r1, int* c1, int* r2, int* c2) {
  switch (type) {
    case MOC_STEM:
      findstem_gettop(index, r1, c1);
      findstem_getbottom(index, r2, c2);
      return;
    case MOC_BEAM:
      findbeam_getleftend(index, r1, c1);
      findbeam_getrightend(index, r2, c2);
      return;
    case MOC_SLUR:
      findslur_getleft(index, r1, c1);
      findslur_getright(index, r2, c2);
      return;
    case MOC_BARLINE:
      findbarl_gettop(index, r1, c1);
      findbarl_getbottom(index, r2, c2);
      return;
    default:
      notype();
  }
}

}  // namespace

int mocgcalc_comparablecost(int type, int index) {
  switch (type) {
    case MOC_STEM: return findstem_getcomparablecost(index);
    case MOC_NOTEHEAD: return findhead_getcomparablecost(index);
    case MOC_BEAM: return findbeam_getcomparablecost(index);
    case MOC_SLUR: return findslur_getcomparablecost(index);
    case MOC_BARLINE: return findbarl_getcomparablecost(index);
    case MOC_LEDGERLINE: return findledg_getcomparablecost(index);
    case MOC_STAVETEXTWORD: return findtext_stavetextwordcost(index);
    case MOC_LYRICWORD: return findtext_lyricwordcost(index);
    default:
      if (!mocgcalc_typeisfss(type)) notype();
      return fxdszsym_getcomparablecost(index);
  }
}

// Takes the object off its finder's list and leaves the graph alone; mocgraph_deletevertex drops
// the neighbours' edges first and then calls this.
void mocgcalc_removeobject(int type, int index) {
  switch (type) {
    case MOC_STEM: findstem_remove(index); return;
    case MOC_NOTEHEAD: findhead_remove(index); return;
    case MOC_BEAM: findbeam_remove(index); return;
    case MOC_SLUR: findslur_remove(index); return;
    case MOC_BARLINE: findbarl_remove(index); return;
    case MOC_LEDGERLINE: findledg_remove(index); return;
    case MOC_STAVETEXTWORD: findtext_removestavetextword(index); return;
    case MOC_LYRICWORD: findtext_removelyricword(index); return;
    default:
      if (!mocgcalc_typeisfss(type)) notype();
      fxdszsym_remove(index);
  }
}

void mocgcalc_boxofobject(int type, int index, geometry_box* box) {
  int r1 = 0, c1 = 0, r2 = 0, c2 = 0;
  switch (type) {
    case MOC_NOTEHEAD: {
      const int r = findhead_getrposn(index);
      box->left = findhead_getleftposn(index);
      box->right = findhead_getrightposn(index);
      box->top = r;
      // A head is given a single row, so bottom is one past it: row 10 gives top 10 and bottom 11.
      box->bottom = r + 1;
      return;
    }
    case MOC_LEDGERLINE: {
      const int r = findledg_getrposn(index);
      box->left = findledg_getleftposn(index);
      box->right = findledg_getrightposn(index);
      box->top = r;
      box->bottom = r + 1;
      return;
    }
    case MOC_STAVETEXTWORD: *box = findtext_stavetextwordbbox(index); return;
    case MOC_LYRICWORD: *box = findtext_lyricwordbbox(index); return;
    case MOC_STEM:
    case MOC_BEAM:
    case MOC_SLUR:
    case MOC_BARLINE:
      ends(type, index, &r1, &c1, &r2, &c2);
      boxofpoints(r1, c1, r2, c2, box);
      return;
    default:
      if (!mocgcalc_typeisfss(type)) notype();
      fxdszsym_getboxofsymbol(index, &box->left, &box->top, &box->right, &box->bottom);
  }
}

void mocgcalc_positionofobject(int type, int index, geometry_point* point) {
  switch (type) {
    case MOC_STEM:
    case MOC_BEAM:
    case MOC_SLUR:
    case MOC_BARLINE: {
      geometry_point a{}, b{};
      ends(type, index, &a.row, &a.column, &b.row, &b.column);
      *point = geometry_midpoint(&a, &b);
      return;
    }
    case MOC_NOTEHEAD:
      point->row = findhead_getrposn(index);
      point->column = (findhead_getleftposn(index) + findhead_getrightposn(index)) / 2;
      return;
    case MOC_LEDGERLINE:
      point->row = findledg_getrposn(index);
      point->column = (findledg_getleftposn(index) + findledg_getrightposn(index)) / 2;
      return;
    default: {
      if (type != MOC_STAVETEXTWORD && type != MOC_LYRICWORD && !mocgcalc_typeisfss(type)) notype();
      geometry_box box{};
      mocgcalc_boxofobject(type, index, &box);
      point->row = (box.top + box.bottom) / 2;
      point->column = (box.left + box.right) / 2;
    }
  }
}

// ---------------------------------------------------------------- graph

int mocgcalc_stemofhead(int head, int up) {
  // The direction is the one stored at the head's end of the edge, not the stem's.
  return mocgraph_closestmatchingnbr(MOC_NOTEHEAD, head, MOC_STEM, up ? 6 : 4);
}

int mocgcalc_headsofstem(int stem, int list[10]) {
  return mocgraph_allmatchingnbrs(MOC_STEM, stem, MOC_NOTEHEAD, MOCGRAPH_ANYDIRECTION, list, 10);
}

int mocgcalc_beamsofstem(int stem, int list[10]) {
  return mocgraph_allmatchingnbrs(MOC_STEM, stem, MOC_BEAM, MOCGRAPH_ANYDIRECTION, list, 10);
}

int mocgcalc_stemsofbeam(int beam, int list[40]) {
  return mocgraph_allmatchingnbrs(MOC_BEAM, beam, MOC_STEM, MOCGRAPH_ANYDIRECTION, list, 40);
}

namespace {

int isdotowner(int type, int, int) { return type == MOC_NOTEHEAD || mocgcalc_typeisaugdotownerrest(type); }
int isaflag(int type, int, int) { return mocgcalc_typeisflag(type); }

}  // namespace

MusicObjectIndex mocgcalc_audgowner(int type, int index) {
  MusicObjectIndex m = mocgraph_closestacceptablenbr(type, index, isdotowner);
  if (m.index < 0) m.index = -1;
  return m;
}

int mocgcalc_nofflagsonstem(int stem) {
  const MusicObjectIndex first = mocgraph_closestacceptablenbr(MOC_STEM, stem, isaflag);
  if (first.index < 0) return 0;
  const int base = mocgcalc_typeisdownflag(first.type) ? 60 : 70;
  int list[5];
  int n = 0;
  // With a 62 as the closest flag, up flags are ignored: two 61s and one 62 give 2 * 1 + 1 * 2 =
  // 4, while a 62 and a 63 give 5, cut to 4. The list is scratch room; just the counts are used.
  for (int k = 1; k <= 4; ++k) n += k * mocgraph_allmatchingnbrs(MOC_STEM, stem, base + k, MOCGRAPH_ANYDIRECTION, list, 5);
  return n < 5 ? n : 4;
}

void mocgcalc_noteposnofkeysigaccid(int symbol, int* stave, int* pitchposn, int* remainder) {
  int l = 0, t = 0, r = 0, b = 0;
  fxdszsym_getboxofsymbol(symbol, &l, &t, &r, &b);
  if (findstav_nofstaves() == 0) {
    *stave = -1;
    *pitchposn = 10;
    *remainder = 0;
    return;
  }
  // The focus row stands for the accidental's pitch; the middle of a flat's box would lie above
  // its round part.
  const int row = fxdszsym_getfocusposnofaccidental(symbol);
  const int column = (l + r) / 2;
  findstav_nearestpitchposn(row, column, findstav_neareststave(row, column), stave, pitchposn, remainder);
}

void mocgcalc_noteposnofclef(int symbol, int* stave, int* position, int* remainder) {
  const int type = fxdszsym_gettypeofsymbol(symbol);
  tm_insist(mocgcalc_typeisclef(type));
  int l = 0, t = 0, r = 0, b = 0;
  fxdszsym_getboxofsymbol(symbol, &l, &t, &r, &b);
  const int row = (t + b) / 2, column = (l + r) / 2;
  *stave = findstav_neareststave(row, column);
  *remainder = 0;
  if (type == MOC_TREBLECLEF) {
    *position = 2;
  } else if (type == MOC_BASSCLEF) {
    // An F clef names the line one space below its top: the fourth line
    // (a bass clef) unless it sits a space lower, on the middle line (a
    // baritone clef).
    int s = 0, p = -2, rest = 0;
    // p stays at -2, a bass clef, when there is no stave to measure against.
    if (*stave >= 0)
      findstav_nearestpitchposn(t + fxdpttoint(findstav_spacingforstave(*stave)), column, *stave, &s, &p, &rest);
    // Lines have even positions and spaces odd ones, so a space is moved to a line by the sign of
    // rest: -1 with rest 1 becomes 0, a baritone clef, while -1 with rest 0 becomes -2.
    if (p % 2 != 0) p += rest > 0 ? 1 : -1;
    *position = p == 0 ? 0 : -2;
  } else {
    int s = 0, p = 0, rest = 0;
    findstav_nearestpitchposn(row, column, *stave, &s, &p, &rest);
    *stave = s;
    // The same rounding for a C clef: position 1 becomes 2 when rest is above 0, otherwise 0.
    if (p % 2 != 0) p += rest > 0 ? 1 : -1;
    *position = p;
  }
}

namespace {

// An 8 of its own past the clef's end (below it when dir > 0), as the
// header tells.
bool octavemarkapart(int s, const geometry_box& clef, int dir) {
  const int pc30 = findscal_forstavepercent(s, 30), pc180 = findscal_forstavepercent(s, 180);
  const int pc20 = findscal_forstavepercent(s, 20), big = findscal_forstavepercent(s, 150);
  const int end = dir > 0 ? clef.bottom : clef.top;
  // An inside-out box: the first component sets all four sides, and right still less than left
  // afterwards means none was found.
  geometry_box u{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  const int n = fssatoms_nofatoms();
  // If 30 % is 6 rows and 180 % is 36, a clef ending at row 200 has its mark looked for in rows
  // 194 to 236, and one starting at row 100 in rows 64 to 106 above.
  auto within = [&](const geometry_box& a) {
    if (a.left < clef.left - pc20 || a.right > clef.right + pc20) return false;
    if (a.bottom - a.top > big || a.right - a.left > big) return false;
    return dir > 0 ? a.top >= end - pc30 && a.bottom <= end + pc180 : a.bottom <= end + pc30 && a.top >= end - pc180;
  };
  for (int i = 0; i < n; ++i) {
    if (fssatoms_getatom(i).kind != FSSATOMS_COMPONENT) continue;
    const geometry_box a = fssatoms_getbbox(i);
    if (!within(a)) continue;
    u.left = imin(u.left, a.left), u.top = imin(u.top, a.top);
    u.right = imax(u.right, a.right), u.bottom = imax(u.bottom, a.bottom);
  }
  if (u.right < u.left) return false;
  const int w = u.right - u.left, h = u.bottom - u.top, mid = (u.left + u.right) / 2;
  // Size is tested on the union, so an 8 broken into several components can still pass.
  const bool sized = h >= findscal_forstavepercent(s, 55) && h <= big && w >= findscal_forstavepercent(s, 30) &&
                     w <= findscal_forstavepercent(s, 120) && w < h && mid >= clef.left && mid <= clef.right;
  if (!sized) return false;
  // Nothing beside it: a letter of a word, a note's head.
  const int pc60 = findscal_forstavepercent(s, 60);
  for (int i = 0; i < n; ++i) {
    if (fssatoms_getatom(i).kind != FSSATOMS_COMPONENT) continue;
    const geometry_box a = fssatoms_getbbox(i);
    // Skips the mark's own parts and whatever shares no row with it.
    if (within(a) || a.bottom <= u.top || a.top >= u.bottom) continue;
    // Anything overlapping the clef's box counts as part of the clef, not as something beside the
    // mark.
    if (a.right > clef.left && a.left < clef.right && a.bottom > clef.top && a.top < clef.bottom) continue;
    // With the mark's right side at column 50 and 60 % being 12, a component starting anywhere
    // from 50 to 62 rules the mark out.
    if ((a.left >= u.right && a.left <= u.right + pc60) || (a.right <= u.left && a.right >= u.left - pc60))
      return false;
  }
  return true;
}

}  // namespace

// Ink joined to the clef is tried first, by how far the box passes the outer lines, then a
// separate 8; below goes before above in both. Without a nearest stave the answer is 0.
int mocgcalc_octavemarkofclef(int symbol) {
  if (fxdszsym_gettypeofsymbol(symbol) != MOC_TREBLECLEF) return 0;
  geometry_box b{};
  fxdszsym_getboxofsymbol(symbol, &b.left, &b.top, &b.right, &b.bottom);
  const int column = (b.left + b.right) / 2, s = findstav_neareststave((b.top + b.bottom) / 2, column);
  if (s < 0) return 0;
  // Both distances are positive outward from the stave, and the lines are taken at the clef's own
  // centre column.
  const int below = b.bottom - findstav_botlineposn(s, column), above = findstav_toplineposn(s, column) - b.top;
  if (below > findscal_forstavepercent(s, 205)) return -1;
  if (above > findscal_forstavepercent(s, 240)) return 1;
  if (octavemarkapart(s, b, 1)) return -1;
  if (octavemarkapart(s, b, -1)) return 1;
  return 0;
}
