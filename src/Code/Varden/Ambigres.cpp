// ambigres: see Ambigres.h.
#include "Code/Varden/Ambigres.h"
#include "Code/Varden/Ambigresi.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Code/Varden/Environ.h"
#include "Code/Varden/Findbarl.h"
#include "Code/Varden/Findbeam.h"
#include "Code/Varden/Findhead.h"
#include "Code/Varden/Findscal.h"
#include "Code/Varden/Findslur.h"
#include "Code/Varden/Findstav.h"
#include "Code/Varden/Findstem.h"
#include "Code/Varden/Findtext.h"
#include "Code/Varden/Fxdszsym.h"
#include "Code/Varden/Geometry.h"
#include "Code/Varden/Heapmem.h"
#include "Code/Varden/Lnheadpt.h"
#include "Code/Varden/Mocgcalc.h"
#include "Code/Varden/Mocgraph.h"

namespace {

// ---------------------------------------------------------------- state

struct losing {
  unsigned char kind;  // 0 a candidate, 1 a joint
  int32_t first;       // the candidate, or the notehead end of the joint
  int32_t second;      // the stem end of the joint; of a candidate, the one it lost to (-1 none)
  // The distance between the log-odds of the two rivals, so never negative; the larger it is, the
  // clearer the verdict. Removal works through the records from the largest down.
  double certainty;
  int32_t order;  // record order, for ties
};

// Grown by record in steps of 1000 and kept between passes: each pass only sets noflosers back to
// 0. ambigres_tidyup gives the storage back.
losing* losers = nullptr;
int noflosers = 0;
int losercapacity = 0;
// While false, stems that could carry two voices are spared the conflicts over mixed head types
// and over stems sharing a side of a head. Once true those are judged too, and a single joint can
// be cut instead of a whole candidate.
bool twovoice = false;
int deletions[AMBIGRES_NOFCHECKS] = {};
int passes = 0;

// Why each vertex went, for reports: the check (-1 still standing) and,
// for a loser of overlap removal, the vertex it lost to (-1 none).
struct loss {
  int check, against;
};
// Indexed by vertex number and grown on demand by noteloss, so a vertex beyond its end simply has
// no recorded loss.
std::vector<loss> losses;

// The first reason sticks: a vertex that already has a check keeps it, and later calls for it
// change nothing.
void noteloss(int v, int check, int against) {
  if (v < 0) return;
  if (static_cast<size_t>(v) >= losses.size()) losses.resize(static_cast<size_t>(v) + 1, loss{-1, -1});
  if (losses[size_t(v)].check < 0) losses[size_t(v)] = loss{check, against};
}

// Bounds of the fixed arrays on the stack. Neighbours beyond them are passed over in edge order,
// before any sorting, so they are not necessarily the least important ones.
const int kHeadsOfStem = 30;
const int kStemsOfHead = 30;
const int kBeamsOfStem = 10;

// ---------------------------------------------------------------- helpers

MusicObjectIndex moi(int v) { return mocgraph_vertexmoi(v); }
int nofedges(int v) { return mocgraph_vertexnofedges(v); }

struct stemends {
  int toprow, topcol, botrow, botcol;
};
stemends stemof(int s) {
  stemends e{};
  findstem_gettop(s, &e.toprow, &e.topcol);
  findstem_getbottom(s, &e.botrow, &e.botcol);
  return e;
}

// row, stave and p come from one call and belong together; p is the vertical position in steps,
// where neighbouring positions differ by 1.
struct headinfo {
  int row, stave, p, left, right, type;
};
headinfo headof(int h) {
  headinfo x{};
  findhead_getvertposn(h, &x.row, &x.stave, &x.p);
  x.left = findhead_getleftposn(h);
  x.right = findhead_getrightposn(h);
  x.type = findhead_getnotetype(h);
  return x;
}

// The row of a beam at column x, interpolated between its ends.
int beamrowat(int b, int x) {
  // Integer arithmetic, cut toward zero. With ends at (row 100, column 0) and (110, 40), column 20
  // gives 100 + 10 * 20 / 40 = 105. A column outside the beam extends its line, and a beam with
  // both ends in one column answers its left row to avoid dividing by zero.
  int r1 = 0, c1 = 0, r2 = 0, c2 = 0;
  findbeam_getleftend(b, &r1, &c1);
  findbeam_getrightend(b, &r2, &c2);
  if (c2 == c1) return r1;
  return r1 + (r2 - r1) * (x - c1) / (c2 - c1);
}

// Keeps probabilities off 0 and 1, where logodds would be infinite. The negated test also catches
// a NaN, which fails the comparison and becomes 0.0001.
double clampp(double p) {
  if (!(p >= 0.0001)) return 0.0001;
  if (p > 0.9999) return 0.9999;
  return p;
}

// Falls as p rises: 0 at p = 0.5, about -2.2 at 0.9 and about 9.2 at 0.0001. Callers use absolute
// differences, so the sign does not matter.
double logodds(double p) { return std::log(1.0 / p - 1.0); }

// ---------------------------------------------------------------- stems

struct stemhead {
  int index;
  int vertex;
  int onstem;  // 9 top end, 10 bottom end, 11 along
  int onhead;  // 4 or 6
  int weight;
  int row;
};

// The noteheads joined to a stem, at most 30, by centre row, top first.
int headsofstem(int stem, stemhead out[kHeadsOfStem]) {
  // Only edges of positive weight count as joints here. The joint is read from both sides, since
  // the stem's code tells which end or stretch of it is touched and the head's code tells on which
  // side of the head the stem lies.
  const int v = mocgraph_vertexfrommoi(MOC_STEM, stem);
  int n = 0;
  for (int i = 0; i < nofedges(v) && n < kHeadsOfStem; ++i) {
    if (mocgraph_getedgeweight(v, i) <= 0) continue;
    const int nb = mocgraph_getnbr(v, i);
    if (moi(nb).type != MOC_NOTEHEAD) continue;
    stemhead& h = out[n++];
    h.index = moi(nb).index;
    h.vertex = nb;
    h.onstem = mocgraph_getedgejointdirection(v, i);
    h.onhead = mocgraph_getreverseedgejointdirection(v, i);
    h.weight = mocgraph_getedgeweight(v, i);
    h.row = findhead_getrposn(h.index);
  }
  // Insertion sort keeps edge order among equal rows.
  for (int i = 1; i < n; ++i)
    for (int j = i; j > 0 && out[j].row < out[j - 1].row; --j) {
      const stemhead t = out[j];
      out[j] = out[j - 1];
      out[j - 1] = t;
    }
  return n;
}

// Such a stem has no head at either end, and has at least one pair with a head centred left of it
// and one centred right of it at the same position or one higher in number: left p = 4 pairs with
// right p = 4 or 5. A stem without heads fails, as there is no pair.
bool couldbetwovoicestem(int stem) {
  stemhead heads[kHeadsOfStem];
  const int n = headsofstem(stem, heads);
  for (int i = 0; i < n; ++i)
    if (heads[i].onstem == 9 || heads[i].onstem == 10) return false;
  const stemends e = stemof(stem);
  const int middle = (e.topcol + e.botcol) / 2;
  for (int i = 0; i < n; ++i) {
    const headinfo b = headof(heads[i].index);
    if ((b.left + b.right) / 2 >= middle) continue;
    for (int j = 0; j < n; ++j) {
      const headinfo c = headof(heads[j].index);
      if ((c.left + c.right) / 2 > middle && (c.p == b.p || c.p == b.p + 1)) return true;
    }
  }
  return false;
}

// The row between the voices of a stem that could carry two: the mean row
// of the last pair of an outer head left of the stem and an inner head
// right of it, one position lower at most. False when there is no pair or
// the row is not inside the stem (a cut there would leave it whole).
bool twovoicecutrow(int stem, int* y) {
  // Heads come sorted from the top, and every matching pair overwrites *y. On a false answer *y
  // may be untouched or hold a row outside the stem, so a caller must test the result before using
  // it.
  stemhead heads[kHeadsOfStem];
  const int n = headsofstem(stem, heads);
  const stemends e = stemof(stem);
  const int middle = (e.topcol + e.botcol) / 2;
  bool found = false;
  for (int i = 0; i < n; ++i) {
    const headinfo b = headof(heads[i].index);
    if ((b.left + b.right) / 2 >= middle) continue;
    for (int j = 0; j < n; ++j) {
      const headinfo c = headof(heads[j].index);
      if ((c.left + c.right) / 2 > middle && (c.p == b.p || c.p == b.p + 1)) {
        *y = (b.row + c.row) / 2;
        found = true;
      }
    }
  }
  // The top row is allowed and the bottom row is not, so a cut after row *y leaves something on
  // both sides.
  return found && *y >= e.toprow && *y < e.botrow;
}

// The local scale is asked for only when there are staves to take it from; otherwise the general
// scale serves.
int percentnear(int row, int column, int p) {
  return findstav_nofstaves() > 0 ? findscal_forposnpercent(row, column, p) : findscal_percent(p);
}

// Whether a head joined along a two-voice stem belongs to its upper part
// once the stem is cut between the voices.
bool goestoupperpart(int y, int tolerance, int row, int onhead) {
  // Near the cut the side of the head decides. With y = 100 and tolerance 5, rows up to 95 go to
  // the upper part, rows from 105 to the lower, and rows 96 to 104 go up only when the stem is at
  // the head's right (6).
  return row <= y - tolerance || (row < y + tolerance && onhead == 6);
}

// Compares the cheapest head at the bottom end with the cheapest at the top end: a head at the
// bottom means the stem rises, one at the top that it falls, and equal costs count as falling.
// Without a head at an end the middle of the stem decides. Rows grow downward, so a stem over rows
// 100 to 160 has its middle at 130 and rises from a head at row 150.
bool stemdirectionisupfrom(int stem, int row) {
  const int v = mocgraph_vertexfrommoi(MOC_STEM, stem);
  int bottom = -1, top = -1, bottomcost = 0, topcost = 0;
  for (int i = 0; i < nofedges(v); ++i) {
    if (mocgraph_getedgeweight(v, i) <= 0) continue;
    const MusicObjectIndex m = moi(mocgraph_getnbr(v, i));
    if (m.type != MOC_NOTEHEAD) continue;
    const int code = mocgraph_getedgejointdirection(v, i);
    const int cost = findhead_getcomparablecost(m.index);
    if (code == 10 && (bottom < 0 || cost < bottomcost)) bottom = m.index, bottomcost = cost;
    if (code == 9 && (top < 0 || cost < topcost)) top = m.index, topcost = cost;
  }
  if (bottom >= 0) return top < 0 || topcost > bottomcost;
  if (top >= 0) return false;
  const stemends e = stemof(stem);
  return (e.toprow + e.botrow) / 2 < row;
}

// Codes 1 and 9 mark a neighbour at the top, 3 and 10 one at the bottom. The edge weight is not
// tested here, so an end counts as taken even by a neighbour without a positive weight.
bool stemhasisolatedend(int stem) {
  const int v = mocgraph_vertexfrommoi(MOC_STEM, stem);
  bool attop = false, atbottom = false;
  for (int i = 0; i < nofedges(v); ++i) {
    const int code = mocgraph_getedgejointdirection(v, i);
    attop = attop || code == 1 || code == 9;
    atbottom = atbottom || code == 3 || code == 10;
  }
  return !attop || !atbottom;
}

// A stem that could carry two voices is exempt, because its heads lie along it and its ends may be
// bare. The verdict condemns the beams and flags joined to the stem, not the stem itself.
bool stemisbroken(int stem) {
  return !couldbetwovoicestem(stem) && findstem_getsureextent(stem) && stemhasisolatedend(stem);
}

// At least one notehead neighbour, and an end at least a spacing clear of
// the heads.
bool stemhasendfreeofheads(int stem) {
  // Measures from the outermost head rows to the stem's ends. With a spacing of 20 and the highest
  // head at row 150, a stem top at row 128 is 22 clear and counts as free.
  const int v = mocgraph_vertexfrommoi(MOC_STEM, stem);
  int highest = 0, lowest = 0, stave = -1;
  bool any = false;
  for (int i = 0; i < nofedges(v); ++i) {
    const MusicObjectIndex m = moi(mocgraph_getnbr(v, i));
    if (m.type != MOC_NOTEHEAD) continue;
    const headinfo h = headof(m.index);
    if (!any || h.row < highest) highest = h.row;
    if (!any || h.row > lowest) lowest = h.row;
    stave = h.stave;
    any = true;
  }
  if (!any) return false;
  // The spacing is that of the stave of the last head visited; the return above keeps the initial
  // -1 from being used for it.
  const int d = findscal_forstavepercent(stave, 100);
  const stemends e = stemof(stem);
  return highest - e.toprow >= d || e.botrow - lowest >= d;
}

// A half beam stands only if a chain of beams on the same stem leads from it to a full beam. Each
// link must lie 50 to 150 percent of a spacing away, and where the stem's code is 1 or 3 it must
// not lie on the inner side. The depth ends the recursion even if half beams point at each other:
// starting from 4, up to four half beams may come before the full one.
bool halfbeamhassupport(int half, int stem, int leftend, int code, int depth) {
  if (depth == 0) return false;
  int er = 0, ec = 0;
  if (leftend)
    findbeam_getleftend(half, &er, &ec);
  else
    findbeam_getrightend(half, &er, &ec);
  const stemends e = stemof(stem);
  const int m = (e.topcol + e.botcol) / 2;
  const int v = mocgraph_vertexfrommoi(MOC_STEM, stem);
  int found[kBeamsOfStem];
  int n = 0;
  for (int i = 0; i < nofedges(v) && n < kBeamsOfStem; ++i) {
    if (mocgraph_getedgeweight(v, i) <= 0) continue;
    const MusicObjectIndex o = moi(mocgraph_getnbr(v, i));
    if (o.type != MOC_BEAM || o.index == half) continue;
    const int orow = beamrowat(o.index, m);
    const int gap = std::abs(er - orow);
    if (std::abs(ec - m) >= findscal_percent(80)) continue;
    if (gap < findscal_percent(50) || gap > findscal_percent(150)) continue;
    // At the top of a stem (code 1) the supporting beam must not lie below the half beam's end; at
    // the bottom (code 3), on the next line, it must not lie above it.
    if (code == 1 && er < orow) continue;
    if (code == 3 && orow < er) continue;
    found[n++] = o.index;
  }
  // Full beams are tried first, so a direct support is found without recursion.
  for (int i = 0; i < n; ++i)
    if (!findbeam_ishalf(found[i])) return true;
  for (int i = 0; i < n; ++i)
    if (halfbeamhassupport(found[i], stem, leftend, code, depth - 1)) return true;
  return false;
}

// ---------------------------------------------------------------- checks

bool headisdisplacedsecond(int stem, int onhead, int p, bool twovoicestem) {
  // Looks for a partner on the side given by onhead, one position away: for p = 4 that is 3 or 5.
  // On a stem of two voices the same position counts as well, since both voices may hold the same
  // note.
  stemhead heads[kHeadsOfStem];
  const int n = headsofstem(stem, heads);
  for (int i = 0; i < n; ++i) {
    if (heads[i].onhead != onhead) continue;
    const int q = headof(heads[i].index).p;
    if (q == p - 1 || q == p + 1 || (twovoicestem && q == p)) return true;
  }
  return false;
}

// The direction of a stem seen from one of its heads. The middle of a stem
// through two voices lies between the voices, so a chord head of either
// voice can fall on the wrong side of it; there the direction is that of
// the part of the stem the head will keep once the stem is cut.
bool stemrisesfromhead(int stem, const headinfo& h, int onhead) {
  int y = 0;
  // Belonging to the upper part means rising, because that part keeps its heads at its bottom once
  // the stem is cut. Without a usable cut row the whole stem's direction is taken.
  if (couldbetwovoicestem(stem) && twovoicecutrow(stem, &y)) {
    const stemends e = stemof(stem);
    return goestoupperpart(y, percentnear(y, e.topcol, 25), h.row, onhead);
  }
  return stemdirectionisupfrom(stem, h.row);
}

// The normal arrangement is a rising stem at the head's right (6) or a falling one at its left
// (4). A stem on the wrong side is accepted only for the displaced head of a second, and never for
// a grace note. Head types that carry no stem are left alone.
bool headneedsdeletion(int head) {
  const headinfo h = headof(head);
  if (!mocgcalc_headisofstemmedtype(h.type)) return false;
  const bool grace = h.type == FINDHEAD_GRACE;
  const int sl = mocgraph_closestmatchingnbr(MOC_NOTEHEAD, head, MOC_STEM, 4);
  const int sr = mocgraph_closestmatchingnbr(MOC_NOTEHEAD, head, MOC_STEM, 6);
  if (sl < 0 && sr < 0) return true;
  // A stem at the left pointing up is only right for the displaced head of
  // a second; such a head still answers to its stem at the right.
  if (sl >= 0 && stemrisesfromhead(sl, h, 4) &&
      (grace || !headisdisplacedsecond(sl, 6, h.p, couldbetwovoicestem(sl))))
    return true;
  // Reached only when the left stem, if there is one, is acceptable. With no stem at the right, or
  // a rising one there, the head stays.
  if (sr < 0 || stemrisesfromhead(sr, h, 6)) return false;
  return grace || !headisdisplacedsecond(sr, 4, h.p, couldbetwovoicestem(sr));
}

// A joint to a broken stem, or no stem at either end, condemns any beam. Beyond that a half beam
// needs support from other beams, while a full beam needs stems at both ends or must be convincing
// enough by itself to stand with one.
bool beamneedsdeletion(int beam) {
  const int v = mocgraph_vertexfrommoi(MOC_BEAM, beam);
  const bool half = findbeam_ishalf(beam) != 0;
  bool broken = false, right = false, left = false, lastlight = false, support = false;
  for (int i = 0; i < nofedges(v); ++i) {
    const int w = mocgraph_getedgeweight(v, i);
    if (w <= 0) continue;
    const MusicObjectIndex t = moi(mocgraph_getnbr(v, i));
    if (t.type != MOC_STEM) continue;
    const int code = mocgraph_getedgejointdirection(v, i);
    if (stemisbroken(t.index)) broken = true;
    right = right || code == 6;
    left = left || code == 4;
    // Overwritten at every joined stem, so it speaks for the last one visited.
    lastlight = w <= 255;
    // The stem's place on the beam (4 left, 6 right) picks the end to measure from, and the
    // reverse code tells at which end of the stem the beam sits. One supporting stem is enough, so
    // the search stops at the first.
    if (half && (code == 4 || code == 6) && !support)
      support = halfbeamhassupport(beam, t.index, code == 4, mocgraph_getreverseedgejointdirection(v, i), 4);
  }
  int r1 = 0, c1 = 0, r2 = 0, c2 = 0;
  findbeam_getleftend(beam, &r1, &c1);
  findbeam_getrightend(beam, &r2, &c2);
  // Strong means longer than two and a half spacings, cheap, lightly joined, and thicker than a
  // staff line plus a fifth of a spacing, so that a stretch of staff line does not qualify.
  const bool strong = c2 - c1 > findscal_percent(250) && findbeam_getcomparablecost(beam) <= 255 && lastlight &&
                      findbeam_getthickness(beam) > findstav_stafflinethickness() + findscal_getspacing() / 5;
  if (broken || (!right && !left)) return true;
  if (!half && (!right || !left)) return !strong;
  if (half && !support) return true;
  return false;
}

bool hasjointwith(int v, bool (*test)(int type), int direction) {
  for (int i = 0; i < nofedges(v); ++i) {
    if (mocgraph_getedgeweight(v, i) <= 0) continue;
    if (direction != MOCGRAPH_ANYDIRECTION && mocgraph_getedgejointdirection(v, i) != direction) continue;
    if (test(moi(mocgraph_getnbr(v, i)).type)) return true;
  }
  return false;
}

bool ishead(int t) { return t == MOC_NOTEHEAD; }
bool isstem(int t) { return t == MOC_STEM; }
bool isbarline(int t) { return t == MOC_BARLINE; }
bool isledger(int t) { return t == MOC_LEDGERLINE; }
bool isrepeatdot(int t) { return t == MOC_REPEATDOT; }

// A flag falls with any broken stem it is joined to; one without joined stems is not removed by
// this check.
bool flagneedsdeletion(int v) {
  for (int i = 0; i < nofedges(v); ++i) {
    if (mocgraph_getedgeweight(v, i) <= 0) continue;
    const MusicObjectIndex t = moi(mocgraph_getnbr(v, i));
    if (t.type == MOC_STEM && stemisbroken(t.index)) return true;
  }
  return false;
}

// The check that deletes the candidate at v, or -1 when it stays.
int failedcheck(int v) {
  const MusicObjectIndex m = moi(v);
  switch (m.type) {
    // A stem stays with a head at either of its ends, or when its heads along it could belong to
    // two voices.
    case MOC_STEM: {
      stemhead heads[kHeadsOfStem];
      const int n = headsofstem(m.index, heads);
      for (int i = 0; i < n; ++i)
        if (heads[i].onstem == 9 || heads[i].onstem == 10) return -1;
      return couldbetwovoicestem(m.index) ? -1 : AMBIGRES_BYSTEM;
    }
    case MOC_NOTEHEAD: return headneedsdeletion(m.index) ? AMBIGRES_BYHEAD : -1;
    case MOC_BEAM: return beamneedsdeletion(m.index) ? AMBIGRES_BYBEAM : -1;
    case MOC_LEDGERLINE:
      // A ledger line may hang on another one (direction 7) instead of on a head. When that
      // neighbour is deleted it may lose its only hold, which is one reason the checks are
      // repeated.
      return hasjointwith(v, ishead, MOCGRAPH_ANYDIRECTION) || hasjointwith(v, isledger, 7) ? -1 : AMBIGRES_BYLEDGER;
    case MOC_REPEATDOT:
      // Both are required: a barline beside the dot and a second dot.
      return hasjointwith(v, isbarline, MOCGRAPH_ANYDIRECTION) && hasjointwith(v, isrepeatdot, MOCGRAPH_ANYDIRECTION)
                 ? -1
                 : AMBIGRES_BYREPEATDOT;
    case MOC_AUGDOT: return mocgcalc_audgowner(m.type, m.index).index < 0 ? AMBIGRES_BYAUGDOT : -1;
    default: break;
  }
  if (mocgcalc_typeisexpression(m.type))
    return hasjointwith(v, ishead, MOCGRAPH_ANYDIRECTION) || hasjointwith(v, isstem, MOCGRAPH_ANYDIRECTION)
               ? -1
               : AMBIGRES_BYEXPRESSION;
  if (mocgcalc_typeisflag(m.type)) return flagneedsdeletion(v) ? AMBIGRES_BYFLAG : -1;
  // Types without a check of their own, such as clefs and key signatures, never go this way; they
  // can still lose in overlap removal or be rejected.
  return -1;
}

// Carries the caller's choice about the objects into each visit, and back out whether another walk
// is needed.
struct checkwalk {
  int removeobjects;
  bool altered;
};

void checkvisit(int v, void* data) {
  checkwalk* w = static_cast<checkwalk*>(data);
  const int check = failedcheck(v);
  if (check < 0) return;
  const MusicObjectIndex m = moi(v);
  noteloss(v, check, -1);
  mocgraph_deletevertex(m.type, m.index, w->removeobjects);
  ++deletions[check];
  w->altered = true;
}

// ---------------------------------------------------------------- probabilities

// The best C(p, q, w) over the joined neighbours passing test, with the
// neighbour's (q, w); (0, 1024) when none beats p.
template <class Test>
double bestneighbour(int v, double p, Test test, double* q, int* w) {
  // Neighbours enter with their base probability, not their contextual one, so the calculation
  // never spreads through the graph. The defaults q = 0 and w = 1024 are neutral: put into either
  // formula they leave p as it was.
  double best = p;
  *q = 0;
  *w = 1024;
  for (int i = 0; i < nofedges(v); ++i) {
    const int weight = mocgraph_getedgeweight(v, i);
    if (weight <= 0 || !test(i)) continue;
    const MusicObjectIndex n = moi(mocgraph_getnbr(v, i));
    const double qn = ambigres_baseptrue(n.type, n.index);
    const double c = ambigres_contextualprob(p, qn, weight);
    if (c > best) {
      best = c;
      *q = qn;
      *w = weight;
    }
  }
  return best;
}

// Finds the best neighbour of each kind separately and then combines them. If one kind is missing,
// its neutral defaults reduce the result to that of the other alone.
template <class Test1, class Test2>
double bestpair(int v, double p, Test1 a, Test2 b) {
  double q1 = 0, q2 = 0;
  int w1 = 1024, w2 = 1024;
  bestneighbour(v, p, a, &q1, &w1);
  bestneighbour(v, p, b, &q2, &w2);
  return ambigres_twicecontextualprob(p, q1, w1, q2, w2);
}

// Only stems with an end free of heads lend support, and the last such stem on each side is the
// one used. A half beam gains from a stem on one side if no stem at all is on the other; a full
// beam gains only from both sides together.
double beamcontextualptrue(int beam, int v, double p) {
  bool anyleft = false, anyright = false, haveL = false, haveR = false;
  double qL = 0, qR = 0;
  int wL = 1024, wR = 1024, cL = 0, cR = 0;
  for (int i = 0; i < nofedges(v); ++i) {
    const int w = mocgraph_getedgeweight(v, i);
    const MusicObjectIndex t = moi(mocgraph_getnbr(v, i));
    if (t.type != MOC_STEM) continue;
    const int code = mocgraph_getedgejointdirection(v, i);
    // Noted before the weight is tested, so even an unjoined stem on the other side denies a half
    // beam its gain.
    anyleft = anyleft || code == 4;
    anyright = anyright || code == 6;
    if (w <= 0 || !stemhasendfreeofheads(t.index)) continue;
    const double q = ambigres_baseptrue(t.type, t.index);
    const int c = mocgraph_getreverseedgejointdirection(v, i);
    if (code == 6) haveR = true, qR = q, wR = w, cR = c;
    if (code == 4) haveL = true, qL = q, wL = w, cL = c;
  }
  if (findbeam_ishalf(beam)) {
    if (haveR && !anyleft) return ambigres_contextualprob(p, qR, wR);
    if (haveL && !anyright) return ambigres_contextualprob(p, qL, wL);
    return p;
  }
  int r1 = 0, c1 = 0, r2 = 0, c2 = 0;
  findbeam_getleftend(beam, &r1, &c1);
  findbeam_getrightend(beam, &r2, &c2);
  // Both stems must meet the beam with the same end, both tops or both bottoms, unless the beam is
  // longer than 2.4 spacings.
  if (haveR && haveL && ((cR == cL && (cR == 1 || cR == 3)) || c2 - c1 > findscal_percent(240)))
    return ambigres_twicecontextualprob(p, qR, wR, qL, wL);
  return p;
}

double clefcontextualptrue(int symbol, double p) {
  if (findstav_nofstaves() == 0) return p;
  int l = 0, t = 0, r = 0, b = 0;
  fxdszsym_getboxofsymbol(symbol, &l, &t, &r, &b);
  const int s = findstav_neareststave((t + b) / 2, (l + r) / 2);
  // The expected place of a clef's left edge is one spacing right of the stave's left end, and x
  // is the distance from there. On the spot f = 0.2, which lifts p = 0.5 to 0.5 / (0.04 * 0.5 +
  // 0.5), about 0.96. From four spacings away f reaches 1 and p stays unchanged.
  const double x = std::abs(l - (findstav_leftposn(s) + findscal_forstavepercent(s, 100)));
  const double f = x / findscal_forstavepercent(s, 500) + 0.2;
  if (f * f < 1) return p / (f * f * (1 - p) + p);
  return p;
}

// Starts from the support of a joined clef, then looks left for the nearest notehead on the same
// stave. If notes come before the signature with no barline between them, it becomes less likely.
double keysigcontextualptrue(int symbol, int v, double p) {
  double q = 0;
  int w = 0;
  const double b =
      bestneighbour(v, p, [&](int i) { return mocgcalc_typeisclef(moi(mocgraph_getnbr(v, i)).type) != 0; }, &q, &w);
  if (findstav_nofstaves() == 0) return b;
  int l = 0, t = 0, r = 0, bo = 0;
  fxdszsym_getboxofsymbol(symbol, &l, &t, &r, &bo);
  const int s = findstav_neareststave((t + bo) / 2, (l + r) / 2);
  const int far = findscal_percent(1000);
  int32_t* list = nullptr;
  const int n = lnheadpt_search(5, l - far, t - far, l, bo + far, &list);
  int right = -1;
  for (int i = 0; i < n; ++i) {
    int row = 0, stave = 0, pp = 0;
    findhead_getvertposn(list[i], &row, &stave, &pp);
    if (stave == s && findhead_getrightposn(list[i]) > right) right = findhead_getrightposn(list[i]);
  }
  // The list belongs to this function after each search and is freed before the pointer is used
  // again.
  heapmem_free(&list);
  if (right < 0) return b;
  const int bars = lnheadpt_search(8, right, t - far, l, bo + far, &list);
  heapmem_free(&list);
  if (bars > 0) return b;
  // The contextual formula with q = 0.9 and a weight of 10 * 1024, which lowers instead of raises:
  // b = 0.5 drops to about 0.13, while b = 1 stays 1.
  return b * (0.1 + 0.9 / (10 - 9 * b));
}

// ---------------------------------------------------------------- removal

void record(unsigned char kind, int first, int second, double certainty) {
  // The first block is allocated and later ones extend it, so no pointer into losers should be
  // held across a call. The running number stored as order is the record's own index before
  // sorting.
  if (noflosers == losercapacity) {
    const int size = static_cast<int>(sizeof(losing));
    if (losers == nullptr)
      heapmem_zalloc(&losers, 1000 * size);
    else
      heapmem_extendarray(&losers, size, losercapacity, losercapacity + 1000);
    losercapacity += 1000;
  }
  losers[noflosers] = losing{kind, first, second, certainty, noflosers};
  ++noflosers;
}

void recordworstvertexofpair(int a, int b) {
  const double pa = ambigres_contextualptrue(a);
  const double pb = ambigres_contextualptrue(b);
  // On equal probabilities a loses, unless the base probabilities below tell them apart. Such a
  // tie is recorded with certainty 0 and so comes late in the removal.
  bool alose = !(pa > pb);
  if (pa == pb) {
    // Clamping makes two very sure candidates equal; their own costs and
    // sizes still tell them apart (seven sharps against six of them).
    const MusicObjectIndex ma = moi(a), mb = moi(b);
    const double qa = ambigres_baseptrue(ma.type, ma.index), qb = ambigres_baseptrue(mb.type, mb.index);
    if (qa != qb) alose = qa < qb;
  }
  record(0, alose ? a : b, alose ? b : a, std::fabs(logodds(pa) - logodds(pb)));
}

// Decides between two stems s1 and s2 that share the head h: either one joint is wrong, or one
// stem is. A joint loses only when it is less likely than the other joint and both stems;
// otherwise the worse stem is recorded.
void recordworstjoinornbr(int h, int s1, int s2) {
  const double p1 = ambigres_contextualptrue(s1), p2 = ambigres_contextualptrue(s2);
  const int w1 = mocgraph_getedgeweightbetween(h, s1), w2 = mocgraph_getedgeweightbetween(h, s2);
  tm_insist(w1 > 1 && w2 > 1);
  // Turns a joint's weight into a probability: 1024 gives 0.5, 3072 gives 0.25. With those two
  // weights and both stems at 0.9 the second joint is cut, with certainty ln 3, about 1.1.
  const double j1 = 1024.0 / (w1 + 1024), j2 = 1024.0 / (w2 + 1024);
  if (j1 < p1 && j1 < j2 && j1 < p2)
    record(1, h, s1, std::fabs(logodds(j1) - logodds(std::fmin(j2, p2))));
  else if (j2 < p2 && j2 < j1 && j2 < p1)
    record(1, h, s2, std::fabs(logodds(j2) - logodds(std::fmin(j1, p1))));
  else
    recordworstvertexofpair(s1, s2);
}

void overlapvisit(int v, void*) {
  const MusicObjectIndex m = moi(v);
  for (int i = 0; i < nofedges(v); ++i) {
    if (mocgraph_getedgeweight(v, i) != MOCGRAPH_OVERLAP) continue;
    const int o = mocgraph_getnbr(v, i);
    const MusicObjectIndex om = moi(o);
    // An overlap can be met from both of its ends; the fixed order of the two objects lets only
    // one of the visits record it.
    if (mocgcalc_compare(&om, &m) < 0) recordworstvertexofpair(v, o);
  }
}

// A head shared by a rising and a falling stem belongs to two voices, so a different head type on
// one of its stems is no contradiction.
bool headhastwovoicestems(int head) {
  const int v = mocgraph_vertexfrommoi(MOC_NOTEHEAD, head);
  const int row = findhead_getrposn(head);
  bool up = false, down = false;
  for (int i = 0; i < nofedges(v); ++i) {
    if (mocgraph_getedgeweight(v, i) <= 0) continue;
    const MusicObjectIndex s = moi(mocgraph_getnbr(v, i));
    if (s.type != MOC_STEM) continue;
    if (stemdirectionisupfrom(s.index, row))
      up = true;
    else
      down = true;
  }
  return up && down;
}

void conflictsnearstem(int stem) {
  stemhead heads[kHeadsOfStem];
  const int n = headsofstem(stem, heads);
  // Before the two-voice stage such a stem may rightly carry different head types, one for each
  // voice, so they are not set against each other yet.
  const bool exempt = !twovoice && couldbetwovoicestem(stem);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < i; ++j) {
      const int ti = findhead_getnotetype(heads[i].index), tj = findhead_getnotetype(heads[j].index);
      const bool solidgrace = (ti == FINDHEAD_SOLID && tj == FINDHEAD_GRACE) || (ti == FINDHEAD_GRACE && tj == FINDHEAD_SOLID);
      // Heads on one stem should be of one type. A solid and a grace head are let pass, as are
      // heads that themselves serve two voices.
      if (ti != tj && !solidgrace && !exempt && !headhastwovoicestems(heads[i].index) &&
          !headhastwovoicestems(heads[j].index))
        recordworstvertexofpair(heads[i].vertex, heads[j].vertex);
      // A stem starts from a head at one end only, so heads at both ends contradict each other
      // even if their types agree.
      if ((heads[i].onstem == 9 && heads[j].onstem == 10) || (heads[i].onstem == 10 && heads[j].onstem == 9))
        recordworstvertexofpair(heads[i].vertex, heads[j].vertex);
    }
  int beams[kBeamsOfStem];
  const int nb = mocgcalc_beamsofstem(stem, beams);
  const stemends e = stemof(stem);
  const int m = (e.topcol + e.botcol) / 2;
  for (int i = 0; i < n; ++i)
    for (int k = 0; k < nb; ++k) {
      const int y = beamrowat(beams[k], m);
      // A beam needs distance from the heads of its stem. Within 1.25 spacings at the stem's
      // column, one of the two must be false.
      if (std::abs(y - heads[i].row) < findscal_forposnpercent(y, m, 125))
        recordworstvertexofpair(heads[i].vertex, mocgraph_vertexfrommoi(MOC_BEAM, beams[k]));
    }
}

void conflictsnearhead(int head) {
  const int v = mocgraph_vertexfrommoi(MOC_NOTEHEAD, head);
  int stems[kStemsOfHead], codes[kStemsOfHead];
  int n = 0;
  for (int i = 0; i < nofedges(v) && n < kStemsOfHead; ++i) {
    if (mocgraph_getedgeweight(v, i) <= 0) continue;
    const int s = mocgraph_getnbr(v, i);
    if (moi(s).type != MOC_STEM) continue;
    stems[n] = s;
    codes[n++] = mocgraph_getedgejointdirection(v, i);
  }
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < i; ++j) {
      // Two stems on the same side of a head conflict only if their row ranges meet, touching
      // included; pieces lying one above the other are left alone.
      if (codes[i] != codes[j]) continue;
      const int a = moi(stems[i]).index, b = moi(stems[j]).index;
      if (!twovoice && (couldbetwovoicestem(a) || couldbetwovoicestem(b))) continue;
      const stemends ea = stemof(a), eb = stemof(b);
      if (ea.botrow >= eb.toprow && eb.botrow >= ea.toprow) recordworstvertexofpair(stems[i], stems[j]);
    }
  // From here on only the two-voice stage: if any of the head's stems also carries another head,
  // each pair of stems is weighed and the weakest joint or stem recorded.
  if (!twovoice || n < 2) return;
  bool shared = false;
  for (int i = 0; i < n && !shared; ++i) {
    stemhead heads[kHeadsOfStem];
    const int k = headsofstem(moi(stems[i]).index, heads);
    for (int j = 0; j < k; ++j) shared = shared || heads[j].index != head;
  }
  if (!shared) return;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < i; ++j) recordworstjoinornbr(v, stems[i], stems[j]);
}

// A notehead centred inside a clef's box is a piece of the clef: heavy
// strokes fill the loop of a treble clef into a blob with the clef's own
// stroke for a stem. The head was erased before the symbols were found, so
// no overlap edge need join the two; the head goes whatever the clef's cost.
void headsinsideclef(int v, int symbol) {
  int l = 0, t = 0, r = 0, b = 0;
  fxdszsym_getboxofsymbol(symbol, &l, &t, &r, &b);
  const double pc = ambigres_contextualptrue(v);
  for (int h = 0; h < findhead_count(); ++h) {
    const int row = findhead_getrposn(h), col = (findhead_getleftposn(h) + findhead_getrightposn(h)) / 2;
    // Strictly inside: a head whose centre lies on the edge of the box is kept.
    if (row <= t || row >= b || col <= l || col >= r) continue;
    const int hv = mocgraph_findvertex(MOC_NOTEHEAD, h);
    if (hv < 0 || mocgraph_vertexisdeleted(hv)) continue;
    record(0, hv, v, std::fabs(logodds(pc) - logodds(ambigres_contextualptrue(hv))));
  }
}

void conflictvisit(int v, void*) {
  const MusicObjectIndex m = moi(v);
  if (m.type == MOC_STEM) conflictsnearstem(m.index);
  if (m.type == MOC_NOTEHEAD) conflictsnearhead(m.index);
  if (mocgcalc_typeisclef(m.type)) headsinsideclef(v, m.index);
}

// Largest certainty first. qsort promises no order among equals, so the record order breaks ties
// and keeps the result repeatable.
int bycertainty(const void* a, const void* b) {
  const losing* x = static_cast<const losing*>(a);
  const losing* y = static_cast<const losing*>(b);
  if (x->certainty != y->certainty) return x->certainty > y->certainty ? -1 : 1;
  return x->order < y->order ? -1 : (x->order > y->order ? 1 : 0);
}

// The neighbours' probabilities rested partly on the vertex about to change, so records naming
// them as losers must wait until the next pass judges them afresh.
void freezeneighbours(int v) {
  for (int i = 0; i < nofedges(v); ++i) mocgraph_markfrozen(mocgraph_getnbr(v, i));
}

struct rejectwalk {
  int count;
};

// Below 0.5 a candidate is more likely false than true even with its context counted.
void rejectvisit(int v, void* data) {
  if (ambigres_contextualptrue(v) >= 0.5) return;
  const MusicObjectIndex m = moi(v);
  noteloss(v, AMBIGRES_BYREJECTION, -1);
  mocgraph_deletevertex(m.type, m.index, 1);
  ++deletions[AMBIGRES_BYREJECTION];
  ++static_cast<rejectwalk*>(data)->count;
}

}  // namespace

// ---------------------------------------------------------------- public

int ambigres_compcostfrommoi(int type, int index) { return mocgcalc_comparablecost(type, index); }

// The area is measured in squared spacings, so the weight does not depend on the scan's
// resolution. One square spacing gives e^4, about 55; sixteen give e^8, about 2981. A negative
// area counts as 0 and gives weight 1.
double ambigres_weightfromsize(int width, int height) {
  const double s = findscal_percent(100);
  tm_insist(s > 0);
  const double a = (width / s) * (height / s);
  return std::exp(4.0 * std::pow(a > 0 ? a : 0, 0.25));
}

// Heads, stems, ledger lines and barlines have fixed weights, beams and slurs are weighed by
// length alone, and everything else by its box. A beam of 16 spacings gets e^(3 * 2), about 403.
double ambigres_weightfrommoi(int type, int index) {
  const double s = findscal_percent(100);
  int r1 = 0, c1 = 0, r2 = 0, c2 = 0;
  switch (type) {
    case MOC_NOTEHEAD: return std::exp(4.5);
    case MOC_STEM:
    case MOC_LEDGERLINE: return std::exp(2.5);
    case MOC_BARLINE: return std::exp(findbarl_ismultistave(index) ? 5.0 : 2.5);
    case MOC_BEAM: {
      tm_insist(s > 0);
      findbeam_getleftend(index, &r1, &c1);
      findbeam_getrightend(index, &r2, &c2);
      const double x = (c2 - c1) / s;
      return std::exp(3.0 * std::pow(x > 0 ? x : 0, 0.25));
    }
    case MOC_SLUR:
      tm_insist(s > 0);
      findslur_getleft(index, &r1, &c1);
      findslur_getright(index, &r2, &c2);
      return std::exp(3.0 * std::pow(std::abs(c2 - c1) / s, 0.25));
    default: {
      geometry_box box{};
      mocgcalc_boxofobject(type, index, &box);
      return ambigres_weightfromsize(box.right - box.left, box.bottom - box.top);
    }
  }
}

// Cost 1024 is the balance point and gives 0.5 for any weight. A larger weight makes the answer
// more decided on both sides: with weight 90, cost 0 gives about 0.99 and cost 2048 about 0.01.
double ambigres_ptruefromcostweight(int cost, double weight) {
  return weight / (std::pow(weight, cost / 1024.0) + weight);
}

double ambigres_ptruefrombbox(int cost, int left, int top, int right, int bottom) {
  return ambigres_ptruefromcostweight(cost, ambigres_weightfromsize(right - left, bottom - top));
}

// Support from one neighbour that is true with probability q: if it is true, the odds against p
// are scaled by w / 1024, and if not, p stands. For p = 0.5, q = 0.8 and w = 256 this gives 0.5 *
// (0.8 / 0.625 + 0.2) = 0.74. A weight of 1024 changes nothing, and a greater one lowers p.
double ambigres_contextualprob(double p, double q, int w) {
  const double r = w / 1024.0;
  return p * (q / (p + r * (1 - p)) + 1 - q);
}

// Sums over the four cases of both, one, the other or neither neighbour being true, taking them as
// independent. When both are true their weight ratios multiply.
double ambigres_twicecontextualprob(double p, double q1, int w1, double q2, int w2) {
  const double r1 = w1 / 1024.0, r2 = w2 / 1024.0;
  return p * (q1 * q2 / (p + r1 * r2 * (1 - p)) + q1 * (1 - q2) / (p + r1 * (1 - p)) +
              q2 * (1 - q1) / (p + r2 * (1 - p)) + (1 - q1) * (1 - q2));
}

double ambigres_baseptrue(int type, int index) {
  return ambigres_ptruefromcostweight(ambigres_compcostfrommoi(type, index), ambigres_weightfrommoi(type, index));
}

// Starts from the candidate's own probability and lets the neighbours its type depends on move it.
// The result is clamped, so logodds can take it as it is, but two very sure candidates may come
// out equal.
double ambigres_contextualptrue(int v) {
  const MusicObjectIndex m = moi(v);
  const double p = ambigres_baseptrue(m.type, m.index);
  // Turns a test on object types into the test on edge numbers that bestneighbour expects.
  auto typed = [v](bool (*t)(int)) { return [v, t](int i) { return t(moi(mocgraph_getnbr(v, i)).type); }; };
  double q = 0, result = p;
  int w = 0;
  switch (m.type) {
    case MOC_STEM:
      // A stem whose ends are both close to its heads, or which has no heads, gets no help from
      // its neighbours.
      if (stemhasendfreeofheads(m.index))
        result = bestpair(v, p, typed(ishead), [v](int i) {
          const int t = moi(mocgraph_getnbr(v, i)).type;
          return t == MOC_BEAM || mocgcalc_typeisflag(t) != 0;
        });
      break;
    case MOC_NOTEHEAD:
      result = bestneighbour(v, p, [v](int i) {
        const MusicObjectIndex s = moi(mocgraph_getnbr(v, i));
        return s.type == MOC_STEM && stemhasendfreeofheads(s.index);
      }, &q, &w);
      break;
    case MOC_BEAM: result = beamcontextualptrue(m.index, v, p); break;
    case MOC_SLUR:
    case MOC_BARLINE:
    case MOC_LEDGERLINE: break;
    case MOC_REPEATDOT: result = bestpair(v, p, typed(isbarline), typed(isrepeatdot)); break;
    case MOC_AUGDOT:
    default:
      if (m.type == MOC_AUGDOT || mocgcalc_typeisaccidental(m.type)) {
        result = bestneighbour(v, p, typed(ishead), &q, &w);
      } else if (mocgcalc_typeisclef(m.type)) {
        result = clefcontextualptrue(m.index, p);
      } else if (mocgcalc_typeisexpression(m.type)) {
        // Either a head or a stem can support an expression mark; the better of the two counts,
        // they are not combined.
        result = std::fmax(bestneighbour(v, p, typed(ishead), &q, &w), bestneighbour(v, p, typed(isstem), &q, &w));
      } else if (mocgcalc_typeiskeysig(m.type)) {
        result = keysigcontextualptrue(m.index, v, p);
      } else if (m.type == MOC_LYRICWORD || m.type == MOC_STAVETEXTWORD) {
        // A word is as sure as its line is, shared among its words.
        const int line = findtext_linefromwordindex(m.index);
        const int n = m.type == MOC_LYRICWORD ? findtext_lyriclinenwords(line) : findtext_stavetextlinenwords(line);
        // The n-th root, so that the words of a line multiply back to the line's probability:
        // 0.4096 shared by four words gives 0.8 each.
        result = std::pow(p, 1.0 / (n > 0 ? n : 1));
      } else {
        tm_insist(mocgcalc_typeisfss(m.type));
      }
  }
  return clampp(result);
}

// Walks the graph until a whole walk deletes nothing, because each deletion can leave a neighbour
// without the joint it needed. Every repeated walk has removed at least one vertex, so the loop
// ends.
void ambigres_needsdeletion(int removeobjects) {
  checkwalk w{removeobjects, true};
  while (w.altered) {
    w.altered = false;
    mocgraph_visitvertices(checkvisit, &w);
  }
}

// Each pass collects all conflicts, settles only the clearest, and repeats the checks before
// collecting again, since every removal changes the probabilities of what remains. It ends when a
// pass finds no conflict.
void ambigres_overlapremoval(int removeobjects) {
  ambigres_needsdeletion(removeobjects);
  for (;;) {
    noflosers = 0;
    mocgraph_visitvertices(overlapvisit, nullptr);
    mocgraph_visitvertices(conflictvisit, nullptr);
    if (noflosers == 0) return;
    ++passes;
    std::qsort(losers, static_cast<size_t>(noflosers), sizeof(losing), bycertainty);
    // Takes all records nearly as certain as the best: a best of 5 lets through everything from
    // 4.4. The 0.1 taken off keeps the threshold below the best even when that is 0, so the first
    // record always qualifies.
    const double threshold = 0.9 * losers[0].certainty - 0.1;
    // Frozen marks hold for one pass only. Cleared here, they cannot block the first record, so
    // every pass makes progress.
    mocgraph_unfreezeallvertices();
    for (int k = 0; k < noflosers && losers[k].certainty >= threshold; ++k) {
      const losing& l = losers[k];
      if (l.kind == 0) {
        if (mocgraph_vertexisfrozen(l.first)) continue;
        // Must come before the deletion, as the neighbours are found through the vertex's edges.
        freezeneighbours(l.first);
        const MusicObjectIndex m = moi(l.first);
        // One candidate can lose several conflicts in the same pass; it is counted and explained
        // once, with its most certain winner.
        if (!mocgraph_vertexisdeleted(l.first)) {
          ++deletions[AMBIGRES_BYOVERLAP];
          noteloss(l.first, AMBIGRES_BYOVERLAP, l.second);
        }
        mocgraph_deletevertex(m.type, m.index, removeobjects);
      } else {
        // Both ends must be unfrozen, since the choice of this joint rested on the probabilities
        // around the head and around the stem.
        if (mocgraph_vertexisfrozen(l.first) || mocgraph_vertexisfrozen(l.second)) continue;
        freezeneighbours(l.first);
        freezeneighbours(l.second);
        mocgraph_deleteedgebetweenvtcs(l.first, l.second);
        ++deletions[AMBIGRES_BYJOINT];
      }
    }
    ambigres_needsdeletion(removeobjects);
  }
}

// Also removes the objects behind the candidates, and then lets the checks clear whatever has lost
// its support.
void ambigres_rejectremoval() {
  rejectwalk w{0};
  mocgraph_visitvertices(rejectvisit, &w);
  ambigres_needsdeletion(1);
}

// Stays in force until changed again or until ambigres_tidyup sets it back to off.
void ambigres_settwovoice(int on) { twovoice = on != 0; }

void ambigres_tidyup() {
  heapmem_free(&losers);
  // The capacity must return to 0 together with the array, or the next record would write without
  // allocating.
  noflosers = losercapacity = 0;
  twovoice = false;
  passes = 0;
  for (int& d : deletions) d = 0;
  losses.clear();
  losses.shrink_to_fit();
}

int ambigres_nofdeletions(int check) {
  tm_insist(check >= 0 && check < AMBIGRES_NOFCHECKS);
  return deletions[check];
}

const char* ambigres_checkname(int check) {
  // Indexed by the check numbers, so the names must stay in the order of those constants.
  static const char* const names[AMBIGRES_NOFCHECKS] = {"stem", "head", "beam", "ledger", "repeatdot", "augdot",
                                                        "expression", "flag", "overlap", "joint", "rejected"};
  tm_insist(check >= 0 && check < AMBIGRES_NOFCHECKS);
  return names[check];
}

int ambigres_nofremovalpasses() { return passes; }

int ambigres_deletioncheck(int vertex) {
  return vertex >= 0 && static_cast<size_t>(vertex) < losses.size() ? losses[size_t(vertex)].check : -1;
}

// Answers -1 also for a vertex that went by a check or by rejection, as only overlap removal names
// a winner.
int ambigres_deletionwinner(int vertex) {
  return vertex >= 0 && static_cast<size_t>(vertex) < losses.size() ? losses[size_t(vertex)].against : -1;
}

int ambigres_headsofstem(int stem, ambigres_stemhead out[AMBIGRES_HEADSOFSTEM]) {
  // Collected at the internal size first, so that if the caller's array is shorter it gets the
  // topmost heads.
  stemhead heads[kHeadsOfStem];
  const int n = headsofstem(stem, heads);
  for (int i = 0; i < n && i < AMBIGRES_HEADSOFSTEM; ++i)
    out[i] = {heads[i].index, heads[i].vertex, heads[i].onstem, heads[i].onhead, heads[i].weight, heads[i].row};
  return n < AMBIGRES_HEADSOFSTEM ? n : AMBIGRES_HEADSOFSTEM;
}

int ambigres_couldbetwovoicestem(int stem) { return couldbetwovoicestem(stem) ? 1 : 0; }

int ambigres_twovoicecutrow(int stem, int* row) { return twovoicecutrow(stem, row) ? 1 : 0; }

// The same 25 percent that stemrisesfromhead uses, so a caller that cuts the stem parts the heads
// as the checks assumed.
int ambigres_twovoicetolerance(int row, int column) { return percentnear(row, column, 25); }

int ambigres_goestoupperpart(int cutrow, int tolerance, int row, int onhead) {
  return goestoupperpart(cutrow, tolerance, row, onhead) ? 1 : 0;
}

// Runs overlap removal on the graph without removing the objects, then puts counts, passes and
// reasons back, so reports show nothing of it. The changes to the graph itself stay.
void ambigres_privateoverlapremoval() {
  int kept[AMBIGRES_NOFCHECKS];
  for (int k = 0; k < AMBIGRES_NOFCHECKS; ++k) kept[k] = deletions[k];
  const int keptpasses = passes;
  // The reasons need a full copy: noteloss never overwrites one, so an entry left from this run
  // would hide the real reason later.
  const std::vector<loss> keptlosses = losses;
  ambigres_overlapremoval(0);
  for (int k = 0; k < AMBIGRES_NOFCHECKS; ++k) deletions[k] = kept[k];
  passes = keptpasses;
  losses = keptlosses;
}
