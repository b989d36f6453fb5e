// barcalcs: see Barcalcs.h.
//
// Per system: the barlines whose top points lie in the system's box are
// taken left to right; on each stave those that cross its middle row more
// than two spacings right of its start are grouped into barline sets (lines
// less than two spacings apart, four at most). The stave with the most sets
// (nearest the system's middle) is the reference; each of its sets that
// more than half the staves share, at the same deskewed column within two
// spacings, becomes a bar of every stave, its type voted over the staves.
//
// Edge cases:
//  - a system without barlines, or whose last bar ends more than two
//    spacings before the staves' mean end, gets an invented Single barline
//    at that mean end (edges -999);
//  - more than 65 staves in a system is a failed check.
#include "Code/Varden/Barcalcs.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "Code/Varden/Barcalcsi.h"
#include "Code/Varden/Environ.h"
#include "Code/Varden/Findbarl.h"
#include "Code/Varden/Findscal.h"
#include "Code/Varden/Findskew.h"
#include "Code/Varden/Findstav.h"
#include "Code/Varden/Fxdszsym.h"
#include "Code/Varden/Heapmem.h"
#include "Code/Varden/Intmath.h"
#include "Code/Varden/Lnheadpt.h"
#include "Code/Varden/Mocgcalc.h"
#include "Code/Varden/Mscript.h"

namespace {

enum { kMaxLines = 4, kMaxStaves = MSCRIPT_MAXSTAVEPOSITIONS, kNofTypes = ThinThick + 1 };

struct barline {
  int32_t column;  // where it crosses the stave's middle row
  int32_t width;   // 1/1024 pixel
  unsigned char thick;
};

struct barlineset {
  int32_t noflines;
  barline lines[kMaxLines];
};

int middleof(const barlineset& b) { return (b.lines[0].column + b.lines[b.noflines - 1].column) / 2; }
int innerwidthof(const barlineset& b) { return b.lines[b.noflines - 1].column - b.lines[0].column; }

// Working data of one system; freed after each system and by the tidy-up.
barlineset* stavesets = nullptr;  // one row of `setroom` sets a stave
int setroom = 0;
int nofsets[kMaxStaves];
barlineset* systembars = nullptr;  // columns from the stave's left end
MScriptBarline* systembarlines = nullptr;
int32_t* edges = nullptr;  // per bar, per stave position: left, right
int nofsystembars = 0;
int32_t* barlinelist = nullptr;  // the system's barlines, left to right
int32_t* dotlist = nullptr;      // the page's repeat dots

void freesystem() {
  heapmem_free(&barlinelist);
  heapmem_free(&dotlist);
  heapmem_free(&stavesets);
  heapmem_free(&systembars);
  heapmem_free(&systembarlines);
  heapmem_free(&edges);
  setroom = 0;
  nofsystembars = 0;
  std::memset(nofsets, 0, sizeof nofsets);
}

barlineset& setof(int k, int i) { return stavesets[k * setroom + i]; }

// The barlines with a top point in the box, left to right (ties by index).
int barlinesinbox(int left, int top, int right, int bottom, int32_t** list) {
  const int n = lnheadpt_search(8, left, top, right, bottom, list);
  int32_t* l = *list;
  std::sort(l, l + n, [](int32_t a, int32_t b) {
    geometry_point pa{}, pb{};
    mocgcalc_positionofobject(MOC_BARLINE, a, &pa);
    mocgcalc_positionofobject(MOC_BARLINE, b, &pb);
    return pa.column != pb.column ? pa.column < pb.column : a < b;
  });
  return n;
}

// Groups the barlines (in column order) crossing stave k of the system.
void findstavesets(int k, int s, const int32_t* list, int n) {
  const int twospacings = findscal_percent(200);
  const int start = findstav_leftposn(s);
  for (int i = 0; i < n; ++i) {
    int tr = 0, tc = 0, br = 0, bc = 0;
    findbarl_gettop(list[i], &tr, &tc);
    findbarl_getbottom(list[i], &br, &bc);
    const int m = findstav_middleposn(s, (tc + bc) / 2);
    if (!(tr < m && m < br)) continue;
    const int c = tc + idiv((m - tr) * (bc - tc), br - tr);
    if (c < start + twospacings) continue;  // a system's opening barline
    const barline line{c, findbarl_getwidth(list[i]), static_cast<unsigned char>(!findbarl_getcouldbethinbar(list[i]))};
    if (nofsets[k] > 0) {
      barlineset& last = setof(k, nofsets[k] - 1);
      if (c < last.lines[last.noflines - 1].column + twospacings) {
        if (last.noflines < kMaxLines) last.lines[last.noflines++] = line;
        continue;
      }
    }
    barlineset& b = setof(k, nofsets[k]++);
    b.noflines = 1;
    b.lines[0] = line;
  }
}

// The stave with the most sets; of several, the one nearest the middle.
int referencestave(int n) {
  int most = 0;
  for (int k = 0; k < n; ++k) most = std::max(most, nofsets[k]);
  int choice = 0;
  for (int j = 1; j < n; ++j)
    if (nofsets[j] == most && std::abs(j - n / 2) < std::abs(choice - n / 2)) choice = j;
  return choice;
}

// Repeat dots beside the set on stave s decide between repeats; otherwise
// the lines' number and thickness.
int typeofset(int s, const barlineset& b, const int32_t* dots, int nofdots) {
  const int S = findscal_percent(100);
  const int first = b.lines[0].column, last = b.lines[b.noflines - 1].column;
  const int top = findstav_toplineposn(s, first), bottom = findstav_botlineposn(s, first);
  bool leftdots = false, rightdots = false;
  for (int i = 0; i < nofdots; ++i) {
    int l = 0, t = 0, r = 0, btm = 0;
    fxdszsym_getboxofsymbol(dots[i], &l, &t, &r, &btm);
    if (!(t > top && btm < bottom)) continue;
    if (l < first && first - r < S) leftdots = true;
    if (r > last && l - last < S) rightdots = true;
  }
  if (leftdots && rightdots) return Backtobackrepeat;
  if (leftdots) return Leftrepeat;
  if (rightdots) return Rightrepeat;
  if (b.noflines == 1) return Single;
  return !b.lines[0].thick && b.lines[1].thick ? ThinThick : Double;
}

// Ties keep the earlier type; a back-to-back repeat and then thin-thick
// each need more votes than the best of the first four.
int votedtype(const int votes[kNofTypes]) {
  int choice = Single, best = votes[Single];
  for (int t : {Double, Leftrepeat, Rightrepeat})
    if (votes[t] > best) {
      choice = t;
      best = votes[t];
    }
  if (votes[Backtobackrepeat] > best) choice = Backtobackrepeat;
  if (votes[ThinThick] > best) choice = ThinThick;
  tm_insist(choice >= 0 && choice < kNofTypes);
  return choice;
}

int deskewedcolumn(int row, int column) {
  int r = 0, c = 0;
  findskew_deskew(row, column, &r, &c);
  return c;
}

int topleftrow(int y, int k) {
  geometry_point corners[4];
  findstav_staveposition(y, k, corners);
  return corners[0].row;
}

// The sets of the reference stave that most staves share become the
// system's bars.
void findsystembars(int y, int n, int ref) {
  const int S = findscal_percent(100);
  const int refstave = findstav_stavefromsys(y, ref);
  const int refleft = findstav_leftposn(refstave);
  const int refrow = topleftrow(y, ref);
  int32_t*& dots = dotlist;
  const int nofdots = fxdszsym_makelist(fxdszsym_isrepeatdot, &dots);
  heapmem_zalloc(&systembars, std::max(1, nofsets[ref]) * int(sizeof(barlineset)));
  heapmem_zalloc(&systembarlines, std::max(1, nofsets[ref]) * int(sizeof(MScriptBarline)));
  heapmem_zalloc(&edges, std::max(1, nofsets[ref]) * kMaxStaves * 2 * 4);
  for (int k = 0; k < nofsets[ref]; ++k) {
    const barlineset& refset = setof(ref, k);
    const int refmiddle = deskewedcolumn(refrow, middleof(refset));
    int g = 0, votes[kNofTypes] = {0};
    int64_t middles = 0, widths = 0;
    for (int l = 0; l < n; ++l) {
      const int s = findstav_stavefromsys(y, l);
      const int row = topleftrow(y, l);
      for (int i = 0; i < nofsets[l]; ++i) {
        const barlineset& b = setof(l, i);
        if (std::abs(deskewedcolumn(row, middleof(b)) - refmiddle) >= 2 * S) continue;
        ++g;
        ++votes[typeofset(s, b, dots, nofdots)];
        middles += middleof(b) - findstav_leftposn(s);
        widths += innerwidthof(b);
        break;
      }
    }
    if (g <= n / 2) continue;
    const int h = idiv(int(widths), g), o = idiv(int(middles), g);
    barlineset& bar = systembars[nofsystembars];
    bar = refset;
    const int shift = o - (middleof(refset) - refleft);
    for (int i = 0; i < bar.noflines; ++i) bar.lines[i].column += shift - refleft;
    const int B = middleof(bar);
    MScriptBarline& rec = systembarlines[nofsystembars];
    std::memset(&rec, 0, sizeof rec);
    rec.type = static_cast<unsigned char>(votedtype(votes));
    rec.invented = 0;
    rec.origcentre = geometry_point{-1, B + refleft};
    rec.leftlinex = B - h / 2;
    rec.rightlinex = B - h / 2 + h;
    rec.timeslice = impossibleniffrat();
    const int u = fxdpttoint(refset.lines[0].width / 2), v = fxdpttoint(refset.lines[refset.noflines - 1].width / 2);
    for (int e = 0; e < n; ++e) {
      const int left = findstav_leftposn(findstav_stavefromsys(y, e));
      int32_t* edge = edges + (nofsystembars * kMaxStaves + e) * 2;
      edge[0] = left + (B - h / 2) - u;
      edge[1] = left + (B - h / 2) + h + v;
    }
    ++nofsystembars;
  }
  heapmem_free(&dots);
}

// Every stave's bars, top to bottom, each closed by its barline; the music
// after the last barline goes into an invented bar when that barline ends
// more than two spacings before the staves' mean end.
void buildbars(int y, int n) {
  int64_t sum = 0;
  for (int k = 0; k < n; ++k) {
    const int s = findstav_stavefromsys(y, k);
    sum += findstav_rightposn(s) - findstav_leftposn(s);
  }
  const int w = n > 0 ? int(sum / n) : 0;
  bool invent = nofsystembars == 0;
  if (!invent) {
    const barlineset& last = systembars[nofsystembars - 1];
    invent = last.lines[last.noflines - 1].column + findscal_percent(200) < w;
  }
  for (int k = 0; k < n; ++k) {
    const int c = findstav_leftposn(findstav_stavefromsys(y, k));
    int d = c;
    for (int i = 0; i < nofsystembars; ++i) {
      const int g = c + middleof(systembars[i]);
      barcalcs_resetbarids();
      mscript_addemptybar(y, k);
      lookinbar(y, k, d, g);
      const int32_t* edge = edges + (i * kMaxStaves + k) * 2;
      mscript_addbarlineset(y, k, &systembarlines[i], edge[0], edge[1]);
      mscript_barcomplete(y, k);
      d = g;
    }
    if (!invent) continue;
    MScriptBarline rec;
    std::memset(&rec, 0, sizeof rec);
    rec.type = Single;
    rec.origcentre = geometry_point{-1, c + w};
    rec.leftlinex = rec.rightlinex = w;
    rec.invented = 1;
    rec.timeslice = impossibleniffrat();
    barcalcs_resetbarids();
    mscript_addemptybar(y, k);
    lookinbar(y, k, d, c + w);
    mscript_addbarlineset(y, k, &rec, -999, -999);
    mscript_barcomplete(y, k);
  }
}

}  // namespace

void barcalcs_interp() {
  addaccidentalstonheads();
  addexpressions();
  addrhythmdots();
  environ_mtask();
  const MScriptPage* page = mscript_getpage(0);
  const int S = findscal_percent(100);
  for (int y = 0; y < page->nofsystems; ++y) {
    const int n = page->systems[y].nofstaves;
    geometry_point sc[4];
    findstav_systemposition(y, sc);
    const int left = std::min(sc[0].column, sc[1].column) - S;
    const int top = std::min(sc[0].row, sc[2].row) - S;
    const int right = std::max(sc[2].column, sc[3].column) + S;
    const int bottom = std::max(sc[1].row, sc[3].row);
    tm_insist(n <= kMaxStaves);
    int32_t*& list = barlinelist;
    const int count = barlinesinbox(left, top, right, bottom, &list);
    setroom = std::max(1, count);
    heapmem_zalloc(&stavesets, std::max(1, n) * setroom * int(sizeof(barlineset)));
    for (int k = 0; k < n; ++k) findstavesets(k, findstav_stavefromsys(y, k), list, count);
    heapmem_free(&list);
    findsystembars(y, n, referencestave(n));
    heapmem_free(&stavesets);
    environ_mtask();
    buildbars(y, n);
    environ_mtask();
    freesystem();
  }
}

void barcalcs_tidyup() {
  freesystem();
  barcalcs_clearbarstores();
}
