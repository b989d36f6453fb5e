// makemocg: see Makemocg.h.
#include "Code/Varden/Makemocg.h"

#include <cstdint>
#include <cstdio>
#include <algorithm>
#include <cmath>
#include <cstdlib>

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
#include "Code/Varden/Fxdszsym.h"
#include "Code/Varden/Geometry.h"
#include "Code/Varden/Grange.h"
#include "Code/Varden/Heapmem.h"
#include "Code/Varden/Lnheadpt.h"
#include "Code/Varden/Merger.h"
#include "Code/Varden/Mocgcalc.h"
#include "Code/Varden/Mocgraph.h"
#include "Code/Varden/Onebpp.h"

namespace {

// Builds the graph of candidate music objects: vertices for words, lines and noteheads, joint
// edges where two objects may belong together, and overlap edges where they compete for the same
// ink. Neighbours are found through the point index with a generous box, then tested exactly. Word
// vertices must exist before makemocg_addlnhinterps, because wordoverlaps skips words that have
// none. makemocg_addfssedges must precede makemocg_dokeysignatures, which looks at the
// accidental-to-notehead joints it adds. This flag records that the line and notehead edges were
// left out because of the vertex limit.
bool capmet = false;

// Point types of the point index and the object type of each.
enum {
  PT_BEAMLEFT = 0,
  PT_LLINELEFT = 2,
  PT_HEADLEFT = 4,
  PT_HEADRIGHT = 5,
  PT_STEMTOP = 6,
  PT_STEMBOTTOM = 7,
  PT_BARLTOP = 8,
  PT_SLURLEFT = 10,
};

// Point types come in pairs per object, so types 4 and 5 both give MOC_NOTEHEAD.
int objecttypeofpoint(int pt) {
  static const int types[12] = {MOC_BEAM, MOC_BEAM, MOC_LEDGERLINE, MOC_LEDGERLINE, MOC_NOTEHEAD, MOC_NOTEHEAD,
                                MOC_STEM, MOC_STEM, MOC_BARLINE,    MOC_BARLINE,    MOC_SLUR,     MOC_SLUR};
  tm_insist(pt >= 0 && pt < 12);
  return types[pt];
}

// The objects with a point of type pt in the box, in the index's order.
struct found {
  // Owned by this object and freed when it leaves scope; copying is deleted so that two owners
  // can't free one list.
  int32_t* list = nullptr;
  int n = 0;
  // The right and bottom limits are exclusive, hence the + 1 in many callers' boxes.
  found(int pt, int left, int top, int right, int bottom) { n = lnheadpt_search(pt, left, top, right, bottom, &list); }
  ~found() { heapmem_free(&list); }
  found(const found&) = delete;
  found& operator=(const found&) = delete;
};

int pc(int p) { return findscal_percent(p); }
// Of the spacing of the stave nearest a point; the page's without staves.
int here(int row, int column, int p) {
  return findstav_nofstaves() > 0 ? findscal_forposnpercent(row, column, p) : findscal_percent(p);
}

// The overlap value serves as both end labels and as the weight; replacebykeysigs recognises
// overlap edges by that weight.
void addolapedge(int typea, int indexa, int typeb, int indexb) {
  mocgraph_addedge(typea, indexa, MOCGRAPH_OVERLAP, typeb, indexb, MOCGRAPH_OVERLAP, MOCGRAPH_OVERLAP);
}

// False both for an object that never got a vertex and for one whose vertex was deleted.
bool live(int type, int index) {
  const int v = mocgraph_findvertex(type, index);
  return v >= 0 && !mocgraph_vertexisdeleted(v);
}

struct headgeom {
  int row, stave, p, left, right;
};
headgeom headof(int h) {
  headgeom g{};
  findhead_getvertposn(h, &g.row, &g.stave, &g.p);
  g.left = findhead_getleftposn(h);
  g.right = findhead_getrightposn(h);
  return g;
}

// ---------------------------------------------------------------- joints

void headstemjoints() {
  // The box is the whole page, and a notehead has one left point, so each one is listed once.
  found heads(PT_HEADLEFT, 0, 0, onebpp_getwidth(), onebpp_getheight());
  for (int k = 0; k < heads.n; ++k) {
    const int h = heads.list[k];
    const headgeom g = headof(h);
    for (int pt : {PT_STEMTOP, PT_STEMBOTTOM}) {
      // Half a spacing to either side of the head and ten spacings up and down. Either end of the
      // stem may lie in the box, so a short stem with both ends inside is tried twice.
      found stems(pt, g.left - pc(50) - 1, g.row - pc(1000) - 1, g.right + pc(50) + 1, g.row + pc(1000) + 1);
      for (int i = 0; i < stems.n; ++i)
        makemocg_addedgeifjointexists(MOC_NOTEHEAD, h, MOC_STEM, stems.list[i], joints_headstem(h, stems.list[i]));
    }
  }
}

void beamstemjoints() {
  for (int b = 0; b < findbeam_count(); ++b) {
    // The finder's count may include beams without a live vertex; an edge needs one at both ends.
    if (!live(MOC_BEAM, b)) continue;
    int r1 = 0, c1 = 0, r2 = 0, c2 = 0;
    findbeam_getleftend(b, &r1, &c1);
    findbeam_getrightend(b, &r2, &c2);
    // The rows run from five spacings above the higher end to five below the lower one, so a
    // sloping beam is covered along its whole length.
    const int top = (r1 < r2 ? r1 : r2) - pc(500) - 1, bottom = (r1 > r2 ? r1 : r2) + pc(500) + 1;
    for (int pt : {PT_STEMTOP, PT_STEMBOTTOM}) {
      found stems(pt, c1 - pc(50) - 1, top, c2 + pc(50) + 1, bottom);
      for (int i = 0; i < stems.n; ++i)
        makemocg_addedgeifjointexists(MOC_BEAM, b, MOC_STEM, stems.list[i], joints_beamstem(b, stems.list[i]));
    }
  }
}

void ledgerjoints() {
  for (int l = 0; l < findledg_count(); ++l) {
    if (!live(MOC_LEDGERLINE, l)) continue;
    int row = 0, stave = 0, p = 0;
    findledg_getllinevertposn(l, &row, &stave, &p);
    const int left = findledg_getleftposn(l), right = findledg_getrightposn(l);
    const int top = row - findscal_forstavepercent(stave, 125), bottom = row + findscal_forstavepercent(stave, 125);
    const int from = left - findscal_forstavepercent(stave, 25);
    // Lines are found by their left end only. With lines at columns 0 to 50 and 20 to 60 and a
    // stave spacing of 20, the first finds the second, but the second searches from column 15 and
    // misses the first; the pair is still tried.
    found lines(PT_LLINELEFT, from, top, right, bottom);
    for (int i = 0; i < lines.n; ++i)
      if (lines.list[i] != l)
        makemocg_addedgeifjointexists(MOC_LEDGERLINE, l, MOC_LEDGERLINE, lines.list[i],
                                      joints_llinelline(l, lines.list[i]));
    found heads(PT_HEADLEFT, from, top, right, bottom);
    for (int i = 0; i < heads.n; ++i)
      makemocg_addedgeifjointexists(MOC_LEDGERLINE, l, MOC_NOTEHEAD, heads.list[i], joints_llinehead(l, heads.list[i]));
  }
}

// ---------------------------------------------------------------- overlaps

// Stems (when stemstoo) and barlines crossing the piece (row, left, right)
// of a notehead or rest overlap it.
void crossingoverlaps(int type, int index, int row, int left, int right, bool stemstoo) {
  // The columns are widened by a spacing because a slanting line's top may stand to one side of
  // the place where it crosses the row.
  const int l = left - pc(100), t = row - pc(1000), r = right + pc(100);
  if (stemstoo) {
    // A vertical that crosses the row has its top above it, so tops alone are searched, with the
    // row itself as the exclusive lower limit. The joint test then checks that it really reaches
    // the piece.
    found stems(PT_STEMTOP, l, t, r, row);
    for (int i = 0; i < stems.n; ++i)
      if (joints_exists(joints_hlinestemolap(row, left, right, stems.list[i]))) addolapedge(type, index, MOC_STEM, stems.list[i]);
  }
  found bars(PT_BARLTOP, l, t, r, row);
  for (int i = 0; i < bars.n; ++i)
    if (joints_exists(joints_hlinebarlolap(row, left, right, bars.list[i]))) addolapedge(type, index, MOC_BARLINE, bars.list[i]);
}

void headoverlaps(int h) {
  const headgeom g = headof(h);
  // The box is centred on this head's left side and reaches equally far each way, so either head
  // of a close pair would find the other.
  found others(PT_HEADLEFT, g.left - pc(180) - 1, g.row - pc(80) - 1, g.left + pc(180) + 1, g.row + pc(80) + 1);
  const int across = findscal_forstavepercent(g.stave, 50), apart = findscal_forstavepercent(g.stave, 75);
  for (int i = 0; i < others.n; ++i) {
    const int o = others.list[i];
    // Skips the head itself and leaves each pair to the head with the lower number.
    if (o <= h) continue;
    const headgeom q = headof(o);
    // Common width of two partly overlapping heads: columns 10 to 30 and 18 to 38 give the smaller
    // of 12 and 28, so 12. It is negative when they stand apart.
    const int shared = g.right - q.left < q.right - g.left ? g.right - q.left : q.right - g.left;
    if (shared > across && std::abs(g.row - q.row) < apart) addolapedge(MOC_NOTEHEAD, h, MOC_NOTEHEAD, o);
  }
  // Heads of a stemmed type are expected to touch stems, so for them only barlines count as
  // crossing.
  crossingoverlaps(MOC_NOTEHEAD, h, g.row, g.left, g.right, !mocgcalc_headisofstemmedtype(findhead_getnotetype(h)));
}

// Row of a straight line at column x, in whole pixels: from (row 10, column 0) to (row 20, column
// 100), column 50 gives row 15. A line with no width answers its first row, which avoids a
// division by zero.
int rowalong(int r1, int c1, int r2, int c2, int x) { return c2 == c1 ? r1 : r1 + (r2 - r1) * (x - c1) / (c2 - c1); }

void beamoverlaps(int b) {
  int r1 = 0, c1 = 0, r2 = 0, c2 = 0;
  findbeam_getleftend(b, &r1, &c1);
  findbeam_getrightend(b, &r2, &c2);
  const int lo = r1 < r2 ? r1 : r2, hi = r1 > r2 ? r1 : r2;
  {
    // Beams are found by their left ends, so the box starts ten spacings to the left to catch
    // longer beams that began earlier.
    found others(PT_BEAMLEFT, c1 - pc(1000), lo - pc(400), c2, hi + pc(400));
    for (int i = 0; i < others.n; ++i) {
      const int o = others.list[i];
      if (o <= b) continue;
      int s1 = 0, d1 = 0, s2 = 0, d2 = 0;
      findbeam_getleftend(o, &s1, &d1);
      findbeam_getrightend(o, &s2, &d2);
      // g and h bound the columns that both beams cover; with g past h they share none.
      const int g = c1 > d1 ? c1 : d1, h = c2 < d2 ? c2 : d2;
      if (g > h) continue;
      // Thickness is held in 1024ths of a pixel. Values of 8192 and 10240 average 9216, which
      // rounds to 9 pixels.
      const int thick = ((findbeam_getthickness(b) + findbeam_getthickness(o)) / 2 + 512) >> 10;
      const int half = here((r1 + r2 + s1 + s2) / 4, (c1 + c2 + d1 + d2) / 4, 50);
      const int limit = thick < half ? thick : half;
      const int atg = std::abs(rowalong(r1, c1, r2, c2, g) - rowalong(s1, d1, s2, d2, g));
      const int ath = std::abs(rowalong(r1, c1, r2, c2, h) - rowalong(s1, d1, s2, d2, h));
      // Being close at one end of the shared stretch is enough, so beams that fan out from a
      // common end still overlap. The limit is the mean thickness or half the local spacing,
      // whichever is less.
      if (atg < limit || ath < limit) addolapedge(MOC_BEAM, b, MOC_BEAM, o);
    }
  }
  // Half the thickness in pixels: 10240, which is 10 pixels, gives 5.
  const int t = (findbeam_getthickness(b) + 1024) / 2048;
  found heads(PT_HEADLEFT, c1 - pc(250) - 1, lo - pc(80) - t - 1, c2 + pc(50) + 1, hi + pc(80) + t + 1);
  const geometry_segment axis{{r1, c1}, {r2, c2}};
  for (int i = 0; i < heads.n; ++i) {
    const headgeom g = headof(heads.list[i]);
    // The head must reach more than 0.4 of a spacing into the beam's columns from either end, so a
    // head just touching the tip doesn't count.
    if (c2 - g.left <= pc(40) || g.right - c1 <= pc(40)) continue;
    const geometry_point centre{g.row, (g.left + g.right) / 2};
    if (std::abs(geometry_disttoline(&centre, &axis)) < t + pc(40)) addolapedge(MOC_BEAM, b, MOC_NOTEHEAD, heads.list[i]);
  }
}

void sluroverlaps(int s) {
  int r1 = 0, c1 = 0, r2 = 0, c2 = 0;
  findslur_getleft(s, &r1, &c1);
  findslur_getright(s, &r2, &c2);
  const int lo = r1 < r2 ? r1 : r2, hi = r1 > r2 ? r1 : r2;
  found heads(PT_HEADLEFT, c1 - pc(250) - 1, lo - pc(200), c2 + pc(50) + 1, hi + pc(200));
  for (int i = 0; i < heads.n; ++i) {
    const headgeom g = headof(heads.list[i]);
    auto st = [&](int p) { return findscal_forstavepercent(g.stave, p); };
    // First case: the whole slur fits the head, with both ends within a fifth of a spacing of its
    // sides and 0.7 of a spacing of its row.
    bool olap = c1 >= g.left - st(20) && c2 <= g.right + st(20) && std::abs(r1 - g.row) <= st(70) &&
                std::abs(r2 - g.row) <= st(70);
    // Second case, for slurs up to four spacings long: count the columns where the curve runs
    // through the head within half a spacing of its row. A head 20 columns wide needs at least 11
    // of them.
    if (!olap && c2 - c1 <= st(400)) {
      int n = 0;
      for (int x = c1; x < c2; ++x)
        if (x >= g.left && x <= g.right && std::abs(findslur_getrposn(s, x) - g.row) <= st(50)) ++n;
      olap = n > (g.right - g.left) / 2;
    }
    if (olap) addolapedge(MOC_SLUR, s, MOC_NOTEHEAD, heads.list[i]);
  }
}

struct vertical {
  int toprow, topcol, botrow, botcol, width;  // width in pixels
};
// Any type other than MOC_STEM is read as a barline, so callers may pass only these two.
vertical verticalof(int type, int i) {
  vertical v{};
  if (type == MOC_STEM) {
    findstem_gettop(i, &v.toprow, &v.topcol);
    findstem_getbottom(i, &v.botrow, &v.botcol);
    // Rounds 1024ths to the nearest pixel: 3584, or 3.5 pixels, becomes 4.
    v.width = (findstem_getwidth(i) + 512) >> 10;
  } else {
    findbarl_gettop(i, &v.toprow, &v.topcol);
    findbarl_getbottom(i, &v.botrow, &v.botcol);
    v.width = (findbarl_getwidth(i) + 512) >> 10;
  }
  return v;
}

bool verticalsoverlap(const vertical& a, const vertical& b) {
  if (a.botrow < b.toprow || b.botrow < a.toprow) return false;
  // Two strokes touch when their axes are no further apart than half the sum of their widths;
  // widths 4 and 6 give 5.
  const int within = (a.width + b.width) / 2;
  const geometry_segment axis{{a.toprow, a.topcol}, {a.botrow, a.botcol}};
  const geometry_point e1{b.toprow, b.topcol}, e2{b.botrow, b.botcol};
  // The ends of b are measured against the axis of a, and one end close enough will do.
  return std::abs(geometry_disttoline(&e1, &axis)) <= within || std::abs(geometry_disttoline(&e2, &axis)) <= within;
}

void verticaloverlaps(int type, int i) {
  const vertical a = verticalof(type, i);
  const int l = (a.topcol < a.botcol ? a.topcol : a.botcol) - a.width - 1;
  const int r = (a.topcol > a.botcol ? a.topcol : a.botcol) + a.width + 1;
  if (type == MOC_STEM) {
    // Every top from the page's first row down to this line's bottom is taken, since a long
    // neighbour may start far above; verticalsoverlap drops those that end too soon.
    found stems(PT_STEMTOP, l, 0, r, a.botrow);
    for (int k = 0; k < stems.n; ++k)
      if (stems.list[k] > i && verticalsoverlap(a, verticalof(MOC_STEM, stems.list[k])))
        addolapedge(MOC_STEM, i, MOC_STEM, stems.list[k]);
  }
  // Stem and barline numbers are not comparable, so a stem is tested against every barline found.
  // A barline's own visit looks at barlines only, which keeps the mixed pair from being added
  // twice.
  found bars(PT_BARLTOP, l, 0, r, a.botrow);
  for (int k = 0; k < bars.n; ++k)
    if ((type == MOC_STEM || bars.list[k] > i) && verticalsoverlap(a, verticalof(MOC_BARLINE, bars.list[k])))
      addolapedge(type, i, MOC_BARLINE, bars.list[k]);
}

void overlapvisit(int v, void*) {
  const MusicObjectIndex m = mocgraph_vertexmoi(v);
  // Mixed pairs are handled from one side: stem with barline by the stem, beam or slur with
  // notehead by the beam or slur. A new case here must keep to that or pairs are doubled.
  switch (m.type) {
    case MOC_STEM:
    case MOC_BARLINE: verticaloverlaps(m.type, m.index); break;
    case MOC_NOTEHEAD: headoverlaps(m.index); break;
    case MOC_BEAM: beamoverlaps(m.index); break;
    case MOC_SLUR: sluroverlaps(m.index); break;
    default: break;
  }
}

// ---------------------------------------------------------------- symbols

struct symbol {
  int index, type, left, top, right, bottom, row, column;
};

// Fills s and answers true only for a kept record with a live vertex. On false the other fields
// may still hold an earlier symbol, so callers test the answer first.
bool symbolat(int i, symbol* s) {
  s->index = i;
  if (fxdszsym_shapesisdeleted(i)) return false;  // a removed record has no type to ask for
  s->type = fxdszsym_gettypeofsymbol(i);
  if (!live(s->type, i)) return false;
  fxdszsym_getboxofsymbol(i, &s->left, &s->top, &s->right, &s->bottom);
  s->row = (s->top + s->bottom) / 2;
  s->column = (s->left + s->right) / 2;
  return true;
}

void augdotjoints(const symbol& d) {
  const int r = d.row, c = d.column;
  // Heads whose right side lies up to four spacings left of the dot's centre and within one
  // spacing of its row.
  found heads(PT_HEADRIGHT, c - here(r, c, 400), r - here(r, c, 100), c, r + here(r, c, 100));
  for (int i = 0; i < heads.n; ++i)
    makemocg_addedgeifjointexists(d.type, d.index, MOC_NOTEHEAD, heads.list[i], joints_augdothead(d.index, heads.list[i]));
  symbol rest{};
  // Rests have no points in the index, so all symbols are gone through and the joint test alone
  // decides on distance.
  for (int k = 0; k < fxdszsym_nofsymbols(); ++k)
    if (symbolat(k, &rest) && mocgcalc_typeisarest(rest.type))
      makemocg_addedgeifjointexists(d.type, d.index, rest.type, k, joints_augdotrest(d.index, k));
}

void expressionjoints(const symbol& m) {
  const int r = m.row, c = m.column;
  // Two spacings to each side and six above and below, because an expression mark may stand over
  // or under its note.
  const int l = c - here(r, c, 200), t = r - here(r, c, 600), rr = c + here(r, c, 200), b = r + here(r, c, 600);
  {
    found heads(PT_HEADLEFT, l, t, rr, b);
    for (int i = 0; i < heads.n; ++i)
      makemocg_addedgeifjointexists(m.type, m.index, MOC_NOTEHEAD, heads.list[i], joints_exprhead(m.index, heads.list[i]));
  }
  for (int pt : {PT_STEMTOP, PT_STEMBOTTOM}) {
    found stems(pt, l, t, rr, b);
    for (int i = 0; i < stems.n; ++i)
      makemocg_addedgeifjointexists(m.type, m.index, MOC_STEM, stems.list[i], joints_exprstem(m.index, stems.list[i]));
  }
}

void accidentaljoints(const symbol& a) {
  const int r = a.row, c = a.column;
  // The mirror image of the dot's search: the head's left side must lie from the accidental's
  // centre to four spacings to its right.
  found heads(PT_HEADLEFT, c, r - here(r, c, 100), c + here(r, c, 400), r + here(r, c, 100));
  for (int i = 0; i < heads.n; ++i)
    makemocg_addedgeifjointexists(a.type, a.index, MOC_NOTEHEAD, heads.list[i], joints_accidhead(a.index, heads.list[i]));
}

void repeatdotjoints(const symbol& d) {
  symbol e{};
  // Only lower-numbered dots are tried, so each pair of dots is offered once.
  for (int k = 0; k < d.index; ++k)
    if (symbolat(k, &e) && e.type == MOC_REPEATDOT)
      makemocg_addedgeifjointexists(d.type, d.index, e.type, k, joints_repdotrepdot(d.index, k));
  const int r = d.row, c = d.column;
  // Searched by the barline's top, which must lie above the dot by at most four spacings.
  found bars(PT_BARLTOP, c - here(r, c, 200), r - here(r, c, 400), c + here(r, c, 200), r);
  for (int i = 0; i < bars.n; ++i)
    makemocg_addedgeifjointexists(d.type, d.index, MOC_BARLINE, bars.list[i], joints_repdotbarl(d.index, bars.list[i]));
}

void flagjoints(const symbol& f) {
  const bool down = mocgcalc_typeisdownflag(f.type) != 0;
  // A down flag is matched at its top edge to stem tops, any other flag at its bottom edge to stem
  // bottoms; its left edge gives the column.
  const int y = down ? f.top : f.bottom;
  found stems(down ? PT_STEMTOP : PT_STEMBOTTOM, f.left - pc(100), y - pc(200), f.left + pc(100), y + pc(200));
  for (int i = 0; i < stems.n; ++i)
    makemocg_addedgeifjointexists(f.type, f.index, MOC_STEM, stems.list[i], joints_flagstem(f.index, stems.list[i]));
}

// ---------------------------------------------------------------- words

struct word {
  int type, index;
  geometry_box box;
};

// Calls f for every word, lyric words first, in line and word order.
template <class F>
void eachword(F f) {
  for (int l = 0; l < findtext_noflyriclines(); ++l)
    for (int w = 0; w < findtext_lyriclinenwords(l); ++w) {
      const int i = findtext_wordindex(l, w);
      f(word{MOC_LYRICWORD, i, findtext_lyricwordbbox(i)});
    }
  for (int l = 0; l < findtext_nofstavetextlines(); ++l)
    for (int w = 0; w < findtext_stavetextlinenwords(l); ++w) {
      const int i = findtext_wordindex(l, w);
      f(word{MOC_STAVETEXTWORD, i, findtext_stavetextwordbbox(i)});
    }
}

// Noteheads and slurs lying on a word's ink overlap it.
void wordoverlaps(const word& w) {
  // Words without a vertex have nothing to attach an edge to.
  if (!live(w.type, w.index)) return;
  const geometry_box& b = w.box;
  {
    // The index holds a head's left side, so the box starts 2.5 spacings before the word to catch
    // heads that begin outside it and run in.
    found heads(PT_HEADLEFT, b.left - pc(250), b.top - pc(100), b.right, b.bottom + pc(100));
    for (int i = 0; i < heads.n; ++i) {
      const headgeom g = headof(heads.list[i]);
      const int shared = g.right - b.left < b.right - g.left ? g.right - b.left : b.right - g.left;
      // The head must share more than a spacing of width with the word and have its centre row
      // inside the box; the bottom row is exclusive.
      if (shared > pc(100) && b.top <= g.row && g.row < b.bottom) addolapedge(w.type, w.index, MOC_NOTEHEAD, heads.list[i]);
    }
  }
  found slurs(PT_SLURLEFT, b.left - pc(300), b.top - pc(200), b.right, b.bottom + pc(200));
  for (int i = 0; i < slurs.n; ++i) {
    int r1 = 0, c1 = 0, r2 = 0, c2 = 0;
    findslur_getleft(slurs.list[i], &r1, &c1);
    findslur_getright(slurs.list[i], &r2, &c2);
    // Only the slur's two ends are tested, and both must lie in the box; a slur that merely starts
    // in a word is no overlap.
    if (c1 >= b.left && c2 <= b.right && r1 >= b.top && r1 <= b.bottom && r2 >= b.top && r2 <= b.bottom)
      addolapedge(w.type, w.index, MOC_SLUR, slurs.list[i]);
  }
}

// A symbol that could be read as text overlaps a word that covers most of
// it (or a quarter of the larger of the two).
void symbolwordoverlap(const symbol& s, const word& w) {
  const geometry_box& b = w.box;
  // Strict comparisons: boxes that only share an edge don't overlap, which keeps the product below
  // above zero.
  if (!(s.left < b.right && b.left < s.right && s.top < b.bottom && b.top < s.bottom)) return;
  const int64_t across = std::min(b.right - s.left, s.right - b.left);
  const int64_t down = std::min(b.bottom - s.top, s.bottom - b.top);
  // Areas are taken in 64 bits, since they are also multiplied by 3 and 4 below.
  const int64_t o = across * down;
  tm_insist(o > 0);
  const int64_t a = int64_t(s.right - s.left) * (s.bottom - s.top);
  const int64_t c = int64_t(b.right - b.left) * (b.bottom - b.top);
  // Whole-number form of the two fractions. With o = 80 and areas of 100 and 1000, 320 exceeds
  // 300, so the edge is added; with o = 70, 280 passes neither 300 nor 1000.
  if (4 * o > 3 * std::min(a, c) || 4 * o > std::max(a, c)) addolapedge(s.type, s.index, w.type, w.index);
}

// ---------------------------------------------------------------- key signatures

// A sharp or flat that may be part of a key signature.
struct keyaccid {
  int index, type, stave, p;
  geometry_box box;
  int centre() const { return (box.left + box.right) / 2; }
};

// Node records point into keyaccids, so that array must stay in place until the clusters have been
// visited.
const keyaccid& accidof(const mergernode* n) { return *static_cast<const keyaccid*>(n->record); }
const keyaccid& lastaccidof(const mergernode* first) { return accidof(merger_clusterfromindex(first->last)); }

// 0 when B's first accidental continues the pattern of A's last: sharps
// go up a fourth and down a fifth (+3 or -4 positions), flats the other
// way, each a little right of the one before on the same stave.
int keyaccidcost(const mergernode* A, const mergernode* B) {
  const keyaccid& a = lastaccidof(A);
  const keyaccid& b = accidof(B);
  if (b.centre() < a.centre()) return 2;
  // With a spacing of 20, B's left edge may lie from 9 pixels before A's right edge (7 for the 35
  // percent, plus 2) to 20 pixels after it.
  if (b.box.left < a.box.right - findscal_forstavepercent(a.stave, 35) - 2) return 2;
  if (b.box.left > a.box.right + findscal_forstavepercent(a.stave, 100)) return 2;
  if (a.stave != b.stave || a.type != b.type) return 2;
  // After a sharp at position 1 the next must be at 4 or -3; after a flat at 1 it must be at -2 or
  // 5.
  if (a.type == MOC_SHARP) return b.p == a.p + 3 || a.p == b.p + 4 ? 0 : 2;
  return a.p == b.p + 3 || b.p == a.p + 4 ? 0 : 2;
}

// Nothing to combine: cost, position and box read the first and last accidentals through the node
// links.
void keyaccidmerge(mergernode*, mergernode*) {}

// A cluster is looked up by its first accidental, while keyaccidbox starts from the last one, so a
// box finds the clusters that could follow on its right.
uint64_t keyaccidposition(const mergernode* A) {
  const keyaccid& a = accidof(A);
  return grange_packpoint(a.centre(), (a.box.top + a.box.bottom) / 2);
}

merger_box keyaccidbox(const mergernode* A) {
  const keyaccid& a = lastaccidof(A);
  auto st = [&](int p) { return findscal_forstavepercent(a.stave, p); };
  return {a.box.left + st(20), a.box.top - st(500), a.box.right + st(200) + 1, a.box.bottom + st(500) + 1};
}

// The clusters as runs of the accidentals array: cluster k holds
// order[start[k]] .. order[start[k + 1] - 1], left to right.
keyaccid* keyaccids = nullptr;
// Holds item numbers in keyaccids, not symbol numbers.
int32_t* keyorder = nullptr;
int32_t* keystart = nullptr;
int nofkeyclusters = 0, nofkeyordered = 0;

void keepkeycluster(mergernode* first) {
  keystart[nofkeyclusters++] = nofkeyordered;
  // The end is tested after storing, so a single accidental is kept and a negative link is never
  // looked up.
  for (const mergernode* n = first;; n = merger_clusterfromindex(n->next)) {
    keyorder[nofkeyordered++] = static_cast<int32_t>(static_cast<const keyaccid*>(n->record) - keyaccids);
    if (n->next < 0) break;
  }
}

// A key signature of the accidentals m[0..n-1], stored with its vertex; its
// index. Evenly spaced accidentals cost less than their mean; two cost
// least at their usual distance.
int makekeysig(const keyaccid* m, int n) {
  // The count is added to the type below, so it must stay within the seven accidentals a key
  // signature can have.
  tm_insist(n >= 1 && n <= 7);
  const bool sharp = m[0].type == MOC_SHARP;
  geometry_box box = m[0].box;
  double sum = 0;
  for (int k = 0; k < n; ++k) {
    if (k > 0) box = geometry_bboxoftwoboxes(&box, &m[k].box);
    sum += mocgcalc_comparablecost(m[k].type, m[k].index);
  }
  const double c = sum / n;
  double cost = c;
  if (n == 2) {
    const int x1 = m[0].centre(), x2 = m[1].centre();
    tm_insist(x2 >= x1);
    // Usual distance between two centres: 1.2 spacings for sharps, 1 for flats. The floor of 1
    // prevents a division by zero.
    const double e = std::max(1, findscal_forstavepercent(m[0].stave, sharp ? 120 : 100));
    // At the usual distance the cost is 0.7 of the mean; at twice that distance it equals the
    // mean, and beyond that it exceeds it.
    cost = c * (7.0 + 3.0 * std::fabs((x2 - x1) - e) / e) / 10.0;
  } else if (n > 2) {
    // G becomes the mean gap between neighbours, D the sum of each gap's departure from it.
    double G = 0, D = 0;
    for (int k = 0; k + 1 < n; ++k) {
      tm_insist(m[k + 1].centre() >= m[k].centre());
      G += m[k + 1].centre() - m[k].centre();
    }
    G /= n - 1;
    for (int k = 0; k + 1 < n; ++k) D += std::fabs(m[k + 1].centre() - m[k].centre() - G);
    const double hundred = std::max(1, findscal_forstavepercent(m[0].stave, 100));
    // Four evenly spaced accidentals cost half their mean. With a spacing of 20 and D = 30 the
    // second term adds 30 / 60, which brings the cost back up to the mean.
    cost = c * (1.0 / std::sqrt(static_cast<double>(n)) + D / ((n - 1) * hundred));
  }
  const int type = (sharp ? MOC_SHARPKEYSIG : MOC_FLATKEYSIG) + n;
  const int i = fxdszsym_storeclassification(box.left, box.top, box.right, box.bottom, type, static_cast<int>(cost),
                                             fxdszsym_getfocusposnofaccidental(m[0].index));
  // The vertex must exist before the callers attach overlap edges to it.
  mocgraph_addvertex(type, i);
  return i;
}

// Every overlap of the accidentals goes to each key signature made of
// them; the accidentals themselves go.
void replacebykeysigs(const keyaccid* m, int n, const int* keysigs, int nofkeysigs) {
  for (int k = 0; k < n; ++k) {
    const int v = mocgraph_vertexfrommoi(m[k].type, m[k].index);
    for (int e = 0; e < mocgraph_vertexnofedges(v); ++e) {
      // Joints, such as one to a notehead, are not passed on; they held only for the reading as an
      // accidental.
      if (mocgraph_getedgeweight(v, e) != MOCGRAPH_OVERLAP) continue;
      const MusicObjectIndex o = mocgraph_vertexmoi(mocgraph_getnbr(v, e));
      for (int j = 0; j < nofkeysigs; ++j) {
        const int i = keysigs[j];
        addolapedge(fxdszsym_gettypeofsymbol(i), i, o.type, o.index);
      }
    }
    // Deleted only after its edges have been copied. From then on symbolat refuses this
    // accidental.
    mocgraph_deletevertex(m[k].type, m[k].index, 1);
  }
}

void keysigsofcluster(const int32_t* order, int count) {
  tm_insist(count >= 1);
  keyaccid m[7];
  // A longer run gives up only its first seven; the others stay plain accidentals.
  const int n = count < 7 ? count : 7;
  for (int k = 0; k < n; ++k) m[k] = keyaccids[order[k]];
  const keyaccid& last = m[n - 1];
  const int K = makekeysig(m, n);
  const int ktype = fxdszsym_gettypeofsymbol(K);
  // No notehead is joined to the last accidental, so it can only belong to the signature and every
  // member is replaced.
  if (mocgraph_closestmatchingnbr(last.type, last.index, MOC_NOTEHEAD, MOCGRAPH_ANYDIRECTION) < 0) {
    replacebykeysigs(m, n, &K, 1);
    return;
  }
  // The last accidental may be a note's: both readings stay open.
  if (n > 1) {
    // For three sharps with a notehead after the third, this gives signatures of three and of two,
    // which exclude each other through the overlap edge.
    const int both[2] = {K, makekeysig(m, n - 1)};
    addolapedge(ktype, K, fxdszsym_gettypeofsymbol(both[1]), both[1]);
    replacebykeysigs(m, n - 1, both, 2);
  }
  // The last accidental keeps its vertex and overlaps only the longer signature, so the shorter
  // one together with an accidental on the note remains possible. With a single accidental, the
  // choice is between the signature and the accidental.
  addolapedge(ktype, K, last.type, last.index);
}

void addkeysigjoins() {
  // Counted here rather than passed in, so that the signatures just stored are included.
  const int n = fxdszsym_nofsymbols();
  symbol k{}, c{};
  for (int a = 0; a < n; ++a) {
    if (!symbolat(a, &k) || !mocgcalc_typeiskeysig(k.type)) continue;
    int ks = 0, kp = 0, rest = 0;
    mocgcalc_noteposnofkeysigaccid(a, &ks, &kp, &rest);
    for (int b = 0; b < n; ++b) {
      if (!symbolat(b, &c) || !mocgcalc_typeisclef(c.type)) continue;
      int cs = 0, cp = 0;
      mocgcalc_noteposnofclef(b, &cs, &cp, &rest);
      // Every signature is tried with every clef on the page; the joint test compares staves,
      // distance and positions.
      makemocg_addedgeifjointexists(
          k.type, a, c.type, b,
          joints_ksigclefposn(ks, k.left, mocgcalc_typeissharpkeysig(k.type), kp, cs, c.right, c.type, cp));
    }
  }
}

void freekeyaccids() {
  heapmem_free(&keyaccids);
  heapmem_free(&keyorder);
  heapmem_free(&keystart);
  // The counts are also the write positions in keepkeycluster, so they must return to 0 together
  // with the arrays.
  nofkeyclusters = nofkeyordered = 0;
}

}  // namespace

void makemocg_addedgeifjointexists(int typea, int indexa, int typeb, int indexb, joint j) {
  if (!joints_exists(j)) return;
  mocgraph_addedge(typea, indexa, j.first, typeb, indexb, j.second, j.weight);
}

void makemocg_addtextinterps() {
  eachword([](const word& w) { mocgraph_addvertex(w.type, w.index); });
}

void makemocg_addlnhinterps() {
  capmet = false;
  if (onebpp_getwidth() <= 0 || onebpp_getheight() <= 0) return;
  // One point type per kind of object, so each object gets its vertex once. Objects whose points
  // were removed get none and are later passed over by live.
  for (int pt : {PT_HEADLEFT, PT_BEAMLEFT, PT_LLINELEFT, PT_STEMTOP, PT_BARLTOP, PT_SLURLEFT}) {
    found all(pt, 0, 0, onebpp_getwidth(), onebpp_getheight());
    for (int i = 0; i < all.n; ++i) mocgraph_addvertex(objecttypeofpoint(pt), all.list[i]);
  }
  // The count includes the word vertices added earlier. Past the limit the vertices stay, but the
  // overlaps below are skipped along with the joints.
  if (mocgraph_nofvertices() > MAKEMOCG_VERTEXCAP) {
    capmet = true;
    std::fprintf(stderr, "warning: %d candidates on the page, more than %d: no joints between lines and noteheads\n",
                 mocgraph_nofvertices(), MAKEMOCG_VERTEXCAP);
    return;
  }
  headstemjoints();
  beamstemjoints();
  ledgerjoints();
  // Needs all line and notehead vertices in place, since an overlap edge is added from just one of
  // its two objects.
  mocgraph_visitvertices(overlapvisit, nullptr);
  eachword(wordoverlaps);
}

void makemocg_addfssedges() {
  const int n = fxdszsym_nofsymbols();
  symbol s{};
  for (int k = 0; k < n; ++k)
    if (symbolat(k, &s) && s.type == MOC_AUGDOT) augdotjoints(s);
  for (int k = 0; k < n; ++k)
    if (symbolat(k, &s) && mocgcalc_typeisexpression(s.type)) expressionjoints(s);
  for (int k = 0; k < n; ++k)
    if (symbolat(k, &s) && mocgcalc_typeisaccidental(s.type)) accidentaljoints(s);
  for (int k = 0; k < n; ++k)
    if (symbolat(k, &s) && s.type == MOC_REPEATDOT) repeatdotjoints(s);
  for (int k = 0; k < n; ++k)
    if (symbolat(k, &s) && mocgcalc_typeisflag(s.type) && mocgcalc_nflagsinsymbol(s.type) < 4) flagjoints(s);
  // The piece tested is the symbol's middle row, widened by 0.6 of a spacing on each side, and
  // stems count as well as barlines.
  for (int k = 0; k < n; ++k)
    if (symbolat(k, &s) && s.type >= 40 && s.type <= 42)
      crossingoverlaps(s.type, k, s.row, s.left - pc(60), s.right + pc(60), true);
  for (int k = 0; k < n; ++k)
    if (symbolat(k, &s) && fxdszsym_isconfusablewithtext(k))
      eachword([&](const word& w) {
        if (live(w.type, w.index)) symbolwordoverlap(s, w);
      });
}

void makemocg_dokeysignatures() {
  freekeyaccids();
  const int n = fxdszsym_nofsymbols();
  int count = 0;
  if (n > 0) {
    const int size = static_cast<int>(sizeof(keyaccid));
    // Keeps n * size within an int.
    tm_insist(n < (1 << 30) / size);
    // Room for every symbol at once: the merger keeps pointers into this array, so it can't be
    // allowed to grow and move.
    heapmem_zalloc(&keyaccids, n * size);
    symbol s{};
    for (int k = 0; k < n; ++k) {
      if (!symbolat(k, &s) || (s.type != MOC_SHARP && s.type != MOC_FLAT)) continue;
      int stave = 0, p = 0, rest = 0;
      mocgcalc_noteposnofkeysigaccid(k, &stave, &p, &rest);
      // Left out when no stave was found or the position lies beyond five either way.
      if (stave < 0 || p < -5 || p > 5) continue;
      keyaccids[count++] = keyaccid{k, s.type, stave, p, {s.left, s.top, s.right, s.bottom}};
    }
  }
  if (count > 0) {
    merger_init();
    for (int k = 0; k < count; ++k) merger_addcluster(&keyaccids[k]);
    // Joins runs left to right; the last argument lies between keyaccidcost's two answers, 0 and
    // 2.
    merger_merge(keyaccidcost, keyaccidmerge, keyaccidposition, keyaccidbox, nullptr, 32, 32, 1);
    heapmem_zalloc(&keyorder, count * 4);
    heapmem_zalloc(&keystart, (count + 1) * 4);
    // Copies the clusters out before merger_tidyup ends the use of the nodes.
    merger_visitclusters(keepkeycluster);
    merger_tidyup();
    // Each accidental must have landed in exactly one cluster.
    tm_insist(nofkeyordered == count);
    // Closing entry, so the last cluster's length is found like the others: starts of 0, 3 and 5
    // mean clusters of 3 and 2.
    keystart[nofkeyclusters] = count;
    for (int c = 0; c < nofkeyclusters; ++c) keysigsofcluster(keyorder + keystart[c], keystart[c + 1] - keystart[c]);
  }
  freekeyaccids();
  // Runs even when no sharp or flat qualified, and after the new signatures have their vertices.
  addkeysigjoins();
}

int makemocg_capmet() { return capmet ? 1 : 0; }

// Clears this module's own state only; the graph and the stored symbols are left alone.
void makemocg_tidyup() {
  capmet = false;
  freekeyaccids();
}
