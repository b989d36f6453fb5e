// joints: see Joints.h.
#include "Code/Varden/Joints.h"

#include <cmath>
#include <cstdlib>

#include "Code/Varden/Environ.h"
#include "Code/Varden/Findbarl.h"
#include "Code/Varden/Findbeam.h"
#include "Code/Varden/Findhead.h"
#include "Code/Varden/Findledg.h"
#include "Code/Varden/Findscal.h"
#include "Code/Varden/Findstav.h"
#include "Code/Varden/Findstem.h"
#include "Code/Varden/Fxdszsym.h"
#include "Code/Varden/Geometry.h"
#include "Code/Varden/Intmath.h"
#include "Code/Varden/Mocgcalc.h"
#include "Code/Varden/Onebpp.h"

namespace {

// Judges pairs of candidate objects by position. The index forms copy the finders' data into plain
// records, and the geometric forms test those against tolerances scaled to the stave spacing.
// Weights come from offsets set against tolerances (joints_weightfrompixeldist), from the gap to a
// stem, which also reads the image (joints_pointtostemgap, then joints_stemweightfromgap), or are
// fixed for pairs that only pass or fail. No state is kept between calls, but the results depend
// on the finders' lists, the scale and the image as they stand at the call.
joint make(int a, int b, int w) { return {static_cast<int16_t>(a), static_cast<int16_t>(b), w}; }

// Tolerances never fall to 0 pixels, however small the spacing.
int tol(int p) { return imax(1, findscal_percent(p)); }
// A stave number out of range, such as the -1 of stavenear, falls back to the general scale
// instead of indexing a stave.
int stavetol(int s, int p) {
  return imax(1, s >= 0 && s < findstav_nofstaves() ? findscal_forstavepercent(s, p) : findscal_percent(p));
}
int posntol(int row, int column, int p) {
  return imax(1, findstav_nofstaves() > 0 ? findscal_forposnpercent(row, column, p) : findscal_percent(p));
}
int stavenear(int row, int column) { return findstav_nofstaves() > 0 ? findstav_neareststave(row, column) : -1; }

// The stem's axis column at row r, between its ends.
int axiscolumn(const joints_stem* s, int r) {
  // A stem of a single row would divide by zero below.
  if (s->botrow == s->toprow) return s->topcol;
  // Linear in the row, truncated to a whole column: top (10, 100), bottom (50, 104), row 30 gives
  // 100 + 4 * 20 / 40 = 102. joints_beamstemgeom also passes rows beyond the ends, where the line
  // is simply extended.
  return s->topcol + (s->botcol - s->topcol) * (r - s->toprow) / (s->botrow - s->toprow);
}

// Beyond the ends the nearest point is the end itself, so the rows in between count as part of the
// gap.
geometry_point nearestonstem(const joints_stem* s, int r) {
  if (r < s->toprow) return {s->toprow, s->topcol};
  if (r > s->botrow) return {s->botrow, s->botcol};
  return {r, axiscolumn(s, r)};
}

int clamprow(int r) { return imax(0, imin(r, onebpp_getheight() - 1)); }

// The head's edge point (r, c) against the stem: an edge within slack
// columns of the stem's axis (half the stem's width: the edge touches the
// stem's side) is at the axis.
int stemheadweight(const joints_stem* s, int r, int c, bool stemleft, int slack) {
  geometry_point p;
  if (r < s->toprow) {
    p = {s->toprow, s->topcol};
    if (onebpp_getpixel(p.row, p.column) == 0 && onebpp_haveimage() && p.row >= 0 && p.column >= 0 &&
        p.row < onebpp_getheight() && p.column < onebpp_getwidth())
      p.row = clamprow(onebpp_findbottomofwhite(p.row, p.column, r + tol(40)));
  } else if (r > s->botrow) {
    p = {s->botrow, s->botcol};
    if (onebpp_getpixel(p.row, p.column) == 0 && onebpp_haveimage() && p.row >= 0 && p.column >= 0 &&
        p.row < onebpp_getheight() && p.column < onebpp_getwidth())
      p.row = onebpp_findtopofwhite(p.row, p.column, r - tol(40));
  } else {
    p = {r, axiscolumn(s, r)};
  }
  // An edge that reaches past the axis overlaps the stem and has no column gap. With the stem at
  // the left on column 100, an edge at 98 is moved to 100, while one at 103 keeps its 3 columns
  // unless slack covers them.
  if (stemleft ? c < p.column : c > p.column) c = p.column;
  if (std::abs(c - p.column) <= slack) c = p.column;
  // Factor 8 makes a column of gap count eight times a row; beams use 4 and flags 2.
  return joints_stemweightfromgap(joints_pointtostemgap(r, c, p.row, p.column, 8));
}

int stembeamweight(const joints_stem* s, int r, int c, int end) {  // end: -1 left, 1 right, 0 inside
  geometry_point p = nearestonstem(s, r);
  // A beam end that overshoots the axis outwards still touches the stem, so only a shortfall
  // counts as a gap.
  if ((end < 0 && c < p.column) || (end > 0 && c > p.column)) c = p.column;
  return joints_stemweightfromgap(joints_pointtostemgap(r, c, p.row, p.column, 4));
}

joints_head headof(int i) {
  int stave = 0, p = 0, left = 0, right = 0;
  findhead_getheadposition(i, &stave, &p, &left, &right);
  return {findhead_getrposn(i), left, right, stave, findhead_getnotetype(i)};
}

joints_stem stemof(int i) {
  joints_stem s{};
  findstem_gettop(i, &s.toprow, &s.topcol);
  findstem_getbottom(i, &s.botrow, &s.botcol);
  return s;
}

joints_beam beamof(int i) {
  joints_beam b{};
  findbeam_getleftend(i, &b.leftrow, &b.leftcol);
  findbeam_getrightend(i, &b.rightrow, &b.rightcol);
  return b;
}

joints_box boxof(int i) {
  joints_box b{};
  fxdszsym_getboxofsymbol(i, &b.left, &b.top, &b.right, &b.bottom);
  return b;
}

joints_lline llineof(int i) {
  joints_lline l{};
  findledg_getllinevertposn(i, &l.row, &l.stave, &l.pitchposn);
  l.left = findledg_getleftposn(i);
  l.right = findledg_getrightposn(i);
  return l;
}

int centrerow(const joints_box* b) { return (b->top + b->bottom) / 2; }
int centrecol(const joints_box* b) { return (b->left + b->right) / 2; }

}  // namespace

// 1024 is the worst weight a joint can have, so the null joint never looks better than a real one.
joint joints_makenulljoint() { return make(0, 0, 1024); }
// Only the first code is tested, so the -1, -1, -1 of the crossing tests counts as existing.
int joints_exists(joint j) { return j.first != 0; }

// The offsets may have either sign. With t1 = t2 = 10, o1 = 0, o2 = 5 and a spacing of 20, the
// margins' shares are 1 and 0.5, and the weight is 10 * 125 / 20 / 0.5 = 125.
int joints_weightfrompixeldist(int o1, int t1, int o2, int t2) {
  tm_insist(t1 > 0 && t2 > 0);
  int f = t1 - std::abs(o1);
  if (f < 0) return 1025;
  int g = t2 - std::abs(o2);
  if (g < 0) return 1025;
  double q = (double(f) / t1) * (double(g) / t2);
  // An offset equal to its tolerance passes the tests above with a margin of 0; it is refused
  // here, before the division by q. 1025 lies outside the clamped range, so callers can tell no
  // joint from the worst one.
  if (q < 0.01) return 1025;
  double S = findscal_asdoublepercent(100);
  int w = nearestint(std::sqrt(double(t1) * t2) * 125 / S / q);
  return imax(10, imin(1024, w));
}

double joints_pointtostemgap(int arow, int acol, int brow, int bcol, double k) {
  int dr = std::abs(arow - brow), dc = std::abs(acol - bcol);
  double d = std::sqrt(double(dr) * dr + k * k * dc * dc);
  double full = imax(1, findscal_percent(100));
  // Too far whatever the image holds, so it is not read. 2.0 becomes a weight of 1948, which the
  // callers refuse.
  if (d * 0.5 > full) return 2.0;
  // Coinciding points would make imax(dr, dc) zero below.
  if (d == 0) return 0;
  int n = onebpp_threewidegapcount(arow, acol, brow, bcol);
  // Distance alone costs half of d; the count n from the image adds much more. With a spacing of
  // 20, k = 4 and one column between the points, d = 4: n = 0 gives y = 0.1 and a weight of 129, n
  // = 1 gives y = 0.36 and a weight of 300.
  double y = (n * 1.3 * d / imax(dr, dc) + d * 0.5) / full;
  return y * std::sqrt(y);
}

// Touching points weigh 100, so a stem joint never gets down to the 10 of
// joints_weightfrompixeldist; a measure of 1 gives 1024, the limit.
int joints_stemweightfromgap(double m) { return nearestint(m * 924) + 100; }

namespace {

joint headstemgeom(const joints_head* h, const joints_stem* s, int slack) {
  if (!mocgcalc_headisofstemmedtype(h->type)) return joints_makenulljoint();
  int r = h->row, L = h->left, R = h->right, st = h->stave;
  // Bounds the distance on one side of the stem's line; the cap of a third of the head's width
  // keeps it small for narrow heads. A head 12 wide with a spacing of 20 gets imin(7, 4) = 4.
  int hh = imin(stavetol(st, 35), (R - L) / 3);
  int l = stavetol(st, 18), m = stavetol(st, 100), o = stavetol(st, 90), near = stavetol(st, 150);
  // Both ends close to the head's row mean a piece too short to be its stem. With a spacing of 20
  // the limit is 30, so rows 100 to 140 are refused for a head on row 120.
  if (std::abs(r - s->toprow) < near && std::abs(r - s->botrow) < near) return joints_makenulljoint();
  geometry_point left = {r, L}, right = {r, R};
  // The segment is lengthened by one spacing at the top only, since a head with the stem at its
  // left may stand a little above the stem's top. The right side below does the same at the
  // bottom.
  geometry_segment down = {{s->botrow, s->botcol}, {s->toprow - m, s->topcol}};
  int at = geometry_ptinrange(&left, &down);
  if (at >= 0 && at <= 1024) {
    int d = geometry_disttoline(&left, &down);
    if (d >= -l && d <= hh) {
      int w = stemheadweight(s, r, L, true, slack);
      // A head more than 90% of a spacing below the top is between the ends: with a spacing of 20
      // and the top on row 100, row 110 gives 9 and row 125 gives 11. A fit here is returned
      // without trying the right side.
      if (w <= 1024) return make(4, r - s->toprow > o ? 11 : 9, w);
    }
  }
  geometry_segment up = {{s->botrow + m, s->botcol}, {s->toprow, s->topcol}};
  at = geometry_ptinrange(&right, &up);
  if (at >= 0 && at <= 1024) {
    int d = geometry_disttoline(&right, &up);
    // The limits are those of the left side mirrored: both segments run from bottom to top, so the
    // sign that means overlap at one edge means a gap at the other.
    if (d >= -hh && d <= l) {
      int w = stemheadweight(s, r, R, false, slack);
      if (w <= 1024) return make(6, s->botrow - r > o ? 11 : 10, w);
    }
  }
  return joints_makenulljoint();
}

}  // namespace

joint joints_headstemgeom(const joints_head* h, const joints_stem* s) { return headstemgeom(h, s, 0); }

// A found stem's width is known: a full-size head's edge touching its side
// is joined as one touching its axis, which matters most at small
// spacings, where the half width is a large part of the gap allowed. A
// grace head is a few pixels across there, and the strokes of digits and
// clefs would join as its stems.
joint joints_headstem(int head, int stem) {
  joints_head h = headof(head);
  joints_stem s = stemof(stem);
  // The width is in 1/1024 pixel: 4096 gives a slack of 2 columns.
  return headstemgeom(&h, &s, h.type == FINDHEAD_GRACE ? 0 : fxdpttoint(findstem_getwidth(stem) / 2));
}

// For a stem given only by its ends: its width is not known, so no slack is allowed, and the
// result can differ from joints_headstem for the same stem.
joint joints_headstemposn(int head, int toprow, int topcol, int botrow, int botcol) {
  joints_head h = headof(head);
  joints_stem s = {toprow, topcol, botrow, botcol};
  return joints_headstemgeom(&h, &s);
}

// 1 within a spacing of the top, 3 within one of the bottom, else 11. With a spacing of 20 and
// rows 100 to 160, row 115 gives 1, 130 gives 11 and 150 gives 3. The top is tested first, so it
// wins on a stem short enough for both.
int joints_stemendcode(int row, const joints_stem* s) {
  int st = stavenear((s->toprow + s->botrow) / 2, s->topcol);
  int full = stavetol(st, 100);
  if (std::abs(row - s->toprow) <= full) return 1;
  if (std::abs(row - s->botrow) > full) return 11;
  return 3;
}

joint joints_beamstemgeom(const joints_beam* b, const joints_stem* s) {
  int st = stavenear((s->toprow + s->botrow) / 2, s->topcol);
  int lo = stavetol(st, 30), hi = stavetol(st, 50), inner = stavetol(st, 75);
  // Columns from the beam's left end to the axis: negative when the stem stands outside the beam.
  // y below is the same for the right end.
  int x = axiscolumn(s, b->leftrow) - b->leftcol;
  if (x >= -lo && x <= hi) {
    int w = stembeamweight(s, b->leftrow, b->leftcol, -1);
    // The limit of 1023 keeps a beam joint strictly better than the null joint.
    if (w <= 1023) return make(4, joints_stemendcode(b->leftrow, s), w);
  }
  int y = b->rightcol - axiscolumn(s, b->rightrow);
  if (y >= -lo && y <= hi) {
    int w = stembeamweight(s, b->rightrow, b->rightcol, 1);
    if (w <= 1023) return make(6, joints_stemendcode(b->rightrow, s), w);
  }
  // An inside stem must be 75% of a spacing from both ends. One between 50% and 75% from an end is
  // neither at that end nor inside. The column test protects the division below.
  if (x >= inner && y >= inner && b->rightcol != b->leftcol) {
    int c = b->leftcol + x;
    // The beam's row at the stem: from (50, 100) to (60, 200) with the stem at column 150, 50 + 10
    // * 50 / 100 = 55.
    int r = b->leftrow + (b->rightrow - b->leftrow) * (c - b->leftcol) / (b->rightcol - b->leftcol);
    int w = stembeamweight(s, r, c, 0);
    if (w <= 1023) return make(11, joints_stemendcode(r, s), w);
  }
  return joints_makenulljoint();
}

joint joints_beamstem(int beam, int stem) {
  joints_beam b = beamof(beam);
  joints_stem s = stemof(stem);
  return joints_beamstemgeom(&b, &s);
}

joint joints_beamstemposn(int beam, int toprow, int topcol, int botrow, int botcol) {
  joints_beam b = beamof(beam);
  joints_stem s = {toprow, topcol, botrow, botcol};
  return joints_beamstemgeom(&b, &s);
}

joint joints_flagstemgeom(int code, const joints_box* flag, const joints_stem* s) {
  int row;
  // The code decides which edge of the box meets the stem: the top for 61 to 64, the bottom for 71
  // to 74. Other codes have no joint.
  if (code >= 61 && code <= 64)
    row = flag->top;
  else if (code >= 71 && code <= 74)
    row = flag->bottom;
  else
    return joints_makenulljoint();
  geometry_point p = nearestonstem(s, row);
  // A box that starts left of the axis overlaps the stem and has no column gap.
  int c = imax(flag->left, p.column);
  int w = joints_stemweightfromgap(joints_pointtostemgap(row, c, p.row, p.column, 2));
  if (w < 1024) return make(11, joints_stemendcode(row, s), w);
  return joints_makenulljoint();
}

joint joints_flagstem(int flag, int stem) {
  joints_box b = boxof(flag);
  joints_stem s = stemof(stem);
  return joints_flagstemgeom(fxdszsym_gettypeofsymbol(flag), &b, &s);
}

joint joints_accidheadgeom(int f, const joints_box* a, const joints_head* h) {
  int gap = h->left - a->right;
  // The best gap is half a spacing. Inside these limits the joint is certain, because the 1025 of
  // a far accidental is lowered to 1023: with a spacing of 20, a gap of 80 is 70 off the best
  // against a tolerance of 30, yet still joins.
  if (gap >= -findscal_percent(25) && gap <= findscal_percent(400) && std::abs(h->row - f) <= findscal_percent(30))
    return make(11, 11, imin(joints_weightfrompixeldist(std::abs(h->row - f), tol(40), gap - findscal_percent(50), tol(150)), 1023));
  return joints_makenulljoint();
}

joint joints_accidhead(int accid, int head) {
  joints_box b = boxof(accid);
  joints_head h = headof(head);
  return joints_accidheadgeom(fxdszsym_getfocusposnofaccidental(accid), &b, &h);
}

joint joints_augdotheadgeom(const joints_box* dot, const joints_head* h) {
  int c = centrecol(dot);
  if (c < h->right) return joints_makenulljoint();
  // Best with the dot's centre 70% of a spacing right of the head. With a spacing of 20 that is 14
  // columns, and the joint is lost by 54.
  int w = joints_weightfrompixeldist(h->row - centrerow(dot), tol(80), findscal_percent(70) + h->right - c, tol(200));
  return w <= 1024 ? make(11, 11, w) : joints_makenulljoint();
}

joint joints_augdothead(int dot, int head) {
  joints_box b = boxof(dot);
  joints_head h = headof(head);
  return joints_augdotheadgeom(&b, &h);
}

joint joints_augdotrestgeom(const joints_box* dot, const joints_box* rest) {
  if (dot->right < rest->right) return joints_makenulljoint();
  // Unlike the dot after a head, the best place is right against the rest, with a gap of 0.
  int w = joints_weightfrompixeldist(centrerow(dot) - centrerow(rest), tol(75), dot->left - rest->right, tol(100));
  return w <= 1024 ? make(11, 11, w) : joints_makenulljoint();
}

joint joints_augdotrest(int dot, int rest) {
  joints_box a = boxof(dot), b = boxof(rest);
  return joints_augdotrestgeom(&a, &b);
}

joint joints_exprstemgeom(int code, const joints_box* mark, const joints_stem* s) {
  int mr = (s->toprow + s->botrow) / 2, mc = (s->topcol + s->botcol) / 2;
  int c = centrecol(mark);
  int o = posntol(mr, mc, 150);
  int off, t;
  bool side = code == 100 || code == 102 || code == 103 || (code >= 106 && code <= 110) || (code >= 120 && code <= 122);
  bool centred = code == 101 || code == 104 || code == 105;
  if (side) {
    t = posntol(mr, mc, 40);
    // These marks stand beside the stem, over or under the head: 75% of a spacing left of the top
    // end or right of the bottom end. The centred ones are expected on the stem itself.
    off = findscal_forposnpercent(mr, mc, 75);
  } else if (centred) {
    t = posntol(mr, mc, 30);
    off = 0;
  } else {
    return joints_makenulljoint();
  }
  if (findstav_nofstaves() == 0) off = side ? findscal_percent(75) : 0;
  int r = joints_weightfrompixeldist(std::abs(s->toprow - mark->bottom), o, s->topcol - off - c, t);
  int u = joints_weightfrompixeldist(std::abs(s->botrow - mark->top), o, s->botcol + off - c, t);
  // The bottom end is taken when it fits, without comparing it with the top. Both ends give the
  // codes 3 and 1, so the joint does not tell which one matched.
  if (u < 1024) return make(3, 1, u);
  if (r < 1024) return make(3, 1, r);
  return joints_makenulljoint();
}

joint joints_exprstem(int mark, int stem) {
  joints_box b = boxof(mark);
  joints_stem s = stemof(stem);
  return joints_exprstemgeom(fxdszsym_gettypeofsymbol(mark), &b, &s);
}

joint joints_exprheadgeom(int code, const joints_box* mark, const joints_head* h) {
  int v = centrerow(mark), g = h->row, s = h->stave;
  // Halved after the subtraction, so that the two centres are not rounded separately.
  int x = std::abs((h->left + h->right) - (mark->left + mark->right)) / 2;
  bool above = code == 102 || code == 104 || code == 107 || code == 109 || code == 110 || (code >= 120 && code <= 122);
  bool below = code == 103 || code == 105 || code == 108;
  bool either = code == 100 || code == 101 || code == 106;
  if (!above && !below && !either) return joints_makenulljoint();
  // Rows grow downwards, so a mark that belongs above must not have a larger row than the head.
  if (above && g < v) return joints_makenulljoint();
  if (below && v < g) return joints_makenulljoint();
  int full = stavetol(s, 100);
  // The best place is one spacing above or below the head's centre, whichever is nearer.
  int y = imin(std::abs(g - full - v), std::abs(g + full - v));
  int wide = stavetol(s, 40);
  int w;
  // These two codes are judged by the head alone; the others may also stand just outside the
  // stave, however far the head is from there.
  if (code == 101 || code == 106) {
    w = joints_weightfrompixeldist(y, full, x, wide);
  } else {
    int C = code == 107 || code == 108 ? stavetol(s, 200) : full;
    int cc = centrecol(mark);
    int top = findstav_toplineposn(s, cc), bot = findstav_botlineposn(s, cc);
    // Engravers set a marcato outside the stave further off than the other
    // marks (up to about two and a half spaces from the outer line).
    int L = stavetol(s, code == 102 || code == 103 ? 250 : 150);
    // The best of three places counts: near the head, above the top line, or below the bottom
    // line. A place out of reach gives 1025 and loses.
    w = imin(joints_weightfrompixeldist(y, C, x, wide),
             imin(joints_weightfrompixeldist(std::abs(top - mark->bottom), L, x, wide),
                  joints_weightfrompixeldist(std::abs(bot - mark->top), L, x, wide)));
  }
  return w <= 1024 ? make(11, 11, w) : joints_makenulljoint();
}

joint joints_exprhead(int mark, int head) {
  joints_box b = boxof(mark);
  joints_head h = headof(head);
  return joints_exprheadgeom(fxdszsym_gettypeofsymbol(mark), &b, &h);
}

joint joints_repdotrepdotgeom(const joints_box* a, const joints_box* b) {
  int r = (centrerow(a) + centrerow(b)) / 2, c = (centrecol(a) + centrecol(b)) / 2;
  int dr = std::abs(centrerow(a) - centrerow(b)), dc = std::abs(centrecol(a) - centrecol(b));
  // With a spacing of 20 the dots must be 15 to 25 rows and at most 4 columns apart. The weight
  // equals the null joint's, so only joints_exists tells the two apart.
  if (dr >= posntol(r, c, 75) && dr <= posntol(r, c, 125) && dc <= posntol(r, c, 20)) return make(11, 11, 1024);
  return joints_makenulljoint();
}

joint joints_repdotrepdot(int a, int b) {
  joints_box p = boxof(a), q = boxof(b);
  return joints_repdotrepdotgeom(&p, &q);
}

joint joints_repdotbarlgeom(const joints_box* dot, int topcol, int botcol, int width) {
  // The mean end column less and plus half the width, all in 1/1024 pixel until the division:
  // columns 100 and 102 with a width of 4096 give 99 and 103.
  int left = ((topcol + botcol) * 1024 - width) / 2048, right = ((topcol + botcol) * 1024 + width) / 2048;
  int c = centrecol(dot), near = tol(120);
  if (std::abs(c - left) <= near || std::abs(c - right) <= near) return make(11, 11, 200);
  return joints_makenulljoint();
}

joint joints_repdotbarl(int dot, int barline) {
  joints_box b = boxof(dot);
  int tr, tc, br, bc;
  findbarl_gettop(barline, &tr, &tc);
  findbarl_getbottom(barline, &br, &bc);
  return joints_repdotbarlgeom(&b, tc, bc, findbarl_getwidth(barline));
}

int joints_clefmatcheskeysig(int clef, int r, int sharp, int p) {
  // Each row gives the position of the first sharp and the first flat for a clef at reference
  // position r; clef 81 matches whatever its r. A clef or position not listed fits nothing.
  struct {
    int clef, r, sharp, flat;
  } const table[] = {
      {81, 0, -2, 2}, {82, 0, -3, 1}, {82, 2, -1, 3}, {82, 4, 1, -2}, {82, -4, 0, -3}, {82, -2, 2, -1},
  };
  if (clef == 80) return p == (sharp ? -4 : 0);
  for (const auto& t : table)
    if (t.clef == clef && (clef == 81 || t.r == r)) return p == (sharp ? t.sharp : t.flat);
  return 0;
}

joint joints_ksigclefposn(int ksigstave, int ksigleft, int sharp, int firstposn, int clefstave, int clefright,
                          int clef, int clefposn) {
  int gap = ksigleft - clefright;
  // The signature may overlap the clef by up to one spacing or follow it by up to six.
  if (ksigstave == clefstave && gap >= -findscal_percent(100) && gap <= findscal_percent(600) &&
      joints_clefmatcheskeysig(clef, clefposn, sharp, firstposn))
    return make(11, 11, 400);
  return joints_makenulljoint();
}

joint joints_llinellinegeom(const joints_lline* a, const joints_lline* b) {
  if (a->stave != b->stave) return joints_makenulljoint();
  if ((a->pitchposn < 0 && b->pitchposn > 0) || (a->pitchposn > 0 && b->pitchposn < 0)) return joints_makenulljoint();
  int full = stavetol(a->stave, 100);
  // The two lines must share at least one spacing of columns.
  if (a->right < b->left + full || b->right < a->left + full) return joints_makenulljoint();
  if (std::abs(a->pitchposn - b->pitchposn) != 2) return joints_makenulljoint();
  // Neighbouring ledger lines are 2 positions apart. The one nearer the stave gets 7 and the outer
  // one 8: positions 6 and 8 give 7, 8.
  return std::abs(a->pitchposn) < std::abs(b->pitchposn) ? make(7, 8, 1024) : make(8, 7, 1024);
}

joint joints_llinelline(int a, int b) {
  joints_lline p = llineof(a), q = llineof(b);
  return joints_llinellinegeom(&p, &q);
}

joint joints_llineheadgeom(const joints_lline* l, const joints_head* h) {
  // The margin is 3 pixels at every spacing.
  if (h->left < l->left - 3 || h->right > l->right + 3) return joints_makenulljoint();
  int c = l->row, g = stavetol(l->stave, 25), d = stavetol(l->stave, 50), r = h->row;
  // The head may lie on the line or just beyond it, away from the stave. With a spacing of 20 and
  // a line on row 200, a positive position accepts rows 196 to 214, a negative one 186 to 204, and
  // 0 none.
  bool on = l->pitchposn > 0 ? (r > c - g && r < c + g + d) : (l->pitchposn < 0 && r > c - g - d && r < c + g);
  return on ? make(11, 11, 1024) : joints_makenulljoint();
}

joint joints_llinehead(int lline, int head) {
  joints_lline l = llineof(lline);
  joints_head h = headof(head);
  return joints_llineheadgeom(&l, &h);
}

joint joints_hlinevertolap(int row, int left, int right, const joints_stem* v) {
  // Rows outside the piece are refused first, so the axis is never extended past its ends.
  if (row < v->toprow || row > v->botrow) return joints_makenulljoint();
  int c = axiscolumn(v, row);
  return c >= left && c <= right ? make(-1, -1, -1) : joints_makenulljoint();
}

joint joints_hlinestemolap(int row, int left, int right, int stem) {
  joints_stem s = stemof(stem);
  return joints_hlinevertolap(row, left, right, &s);
}

joint joints_hlinebarlolap(int row, int left, int right, int barline) {
  joints_stem s{};
  findbarl_gettop(barline, &s.toprow, &s.topcol);
  findbarl_getbottom(barline, &s.botrow, &s.botcol);
  return joints_hlinevertolap(row, left, right, &s);
}
