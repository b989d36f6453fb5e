// barcalcs: the chords and rests of one bar.
//
//   addaccidentalstonheads, addexpressions, addrhythmdots
//                     once a page: accidentals and expression marks go to
//                     their closest head in the candidate graph, rhythm dots
//                     to the head or rest that owns them
//   lookinbar         one bar of one stave: its heads, their stems, the
//                     stems' beams and the beams' other stems; stems joined
//                     through beams form groups; a chord per stem with the
//                     heads on it, straightened beams, beam counts on each
//                     side and flags; chords of stemless heads and rests;
//                     the clean-up; tuplets, signatures and clefs; appended
//                     to the score model
//   sortoutchordsinbar
//                     the clean-up of a bar's chords
//
// A head is taken by the first bar that reaches it (directly or through a
// stem) and by no other. A full store takes no more: at most 1,000 heads,
// 200 stems, 500 beams and 100 chords a bar, 10 notes and 6 marks a chord.
// Of a chord's expression marks a repeated articulation is dropped, and so
// is a later mark that contradicts a kept one; marks of different kinds
// stay together (an accent with a staccato). A rest halfway between two
// staves belongs to the lower one only.
#include <algorithm>
#include <climits>
#include <cstdlib>

#include "Code/Varden/Barcalcsi.h"
#include "Code/Varden/Environ.h"
#include "Code/Varden/Findbeam.h"
#include "Code/Varden/Findhead.h"
#include "Code/Varden/Findscal.h"
#include "Code/Varden/Findstav.h"
#include "Code/Varden/Findstem.h"
#include "Code/Varden/Fxdszsym.h"
#include "Code/Varden/Geometry.h"
#include "Code/Varden/Heapmem.h"
#include "Code/Varden/Intmath.h"
#include "Code/Varden/Lnheadpt.h"
#include "Code/Varden/Mocgcalc.h"
#include "Code/Varden/Mocgraph.h"
#include "Code/Varden/Mscrptio.h"
#include "Code/Varden/Onebpp.h"

// Turns the heads, stems, beams and rests found on a stave into the chords of one bar. The
// page-wide joins of accidentals, marks and dots must run first, because addheadtochord copies
// what they stored on each head. lookinbar then fills the head, stem and beam stores, derives
// chords from them, cleans these up and appends them to the score model. The stores are file-level
// state reused from bar to bar, so bars are built one at a time. Heads taken are marked in the
// head finder itself, so the order in which bars are built decides who gets a contested head.
MScriptChord* chordsinbar = nullptr;
int nofchordsinbar = 0;
int beamIDinbar = 0;
int tupletIDinbar = 0;

namespace {

// One stem of the bar with the beam group that groupstems gives it; makestemchords copies group
// and size into the chord.
struct stemrecord {
  int32_t stem;
  int32_t group;  // -1 none yet
  int32_t groupsize;
};

int32_t* headsinbar = nullptr;
int nofheadsinbar = 0;
stemrecord* stemsinbar = nullptr;
int nofstemsinbar = 0;
int32_t* beamsinbar = nullptr;
int nofbeamsinbar = 0;

// Lists of one step, held here so that a failed check part-way leaves
// them for the tidy-up to free.
int32_t* worklist = nullptr;
// Keeps the column beside the head, so that sorting need not look positions up for each
// comparison.
struct keyedhead {
  int column, head;
};
keyedhead* sortedheads = nullptr;

// The stores are allocated by the first bar and afterwards only their counts are reset. Old
// contents stay behind, so nothing may read past a count.
void readystores() {
  if (headsinbar == nullptr) heapmem_zalloc(&headsinbar, BARCALCS_MAXHEADS * int(sizeof(int32_t)));
  if (stemsinbar == nullptr) heapmem_zalloc(&stemsinbar, BARCALCS_MAXSTEMS * int(sizeof(stemrecord)));
  if (beamsinbar == nullptr) heapmem_zalloc(&beamsinbar, BARCALCS_MAXBEAMS * int(sizeof(int32_t)));
  barcalcs_readychords();
  nofheadsinbar = nofstemsinbar = nofbeamsinbar = 0;
}

// ------------------------------------------------------------ small finds

// The graph's answers for an object; an object the graph never held (a
// head added after the graph was built) has no neighbours.
bool ingraph(int type, int index) { return index >= 0 && mocgraph_findvertex(type, index) >= 0; }
// Gives -1 for no stem, which addstem and chordofstem both accept. The second argument chooses
// between the head's two possible stems.
int stemofhead(int head, int up) { return ingraph(MOC_NOTEHEAD, head) ? mocgcalc_stemofhead(head, up) : -1; }
// The callee's list holds ten entries; callers may pass a longer array but not a shorter one.
int beamsofstem(int stem, int list[10]) { return ingraph(MOC_STEM, stem) ? mocgcalc_beamsofstem(stem, list) : 0; }
int stemsofbeam(int beam, int list[BARCALCS_STEMSOFBEAM]) {
  return ingraph(MOC_BEAM, beam) ? mocgcalc_stemsofbeam(beam, list) : 0;
}
int headsofstem(int stem, int list[10]) { return ingraph(MOC_STEM, stem) ? mocgcalc_headsofstem(stem, list) : 0; }
int flagsonstem(int stem) { return ingraph(MOC_STEM, stem) ? mocgcalc_nofflagsonstem(stem) : 0; }
int closestnbr(int type, int index, int nbrtype) {
  return ingraph(type, index) ? mocgraph_closestmatchingnbr(type, index, nbrtype, MOCGRAPH_ANYDIRECTION) : -1;
}

int stemslot(int stem) {
  for (int i = 0; i < nofstemsinbar; ++i)
    if (stemsinbar[i].stem == stem) return i;
  return -1;
}

bool hasbeam(int beam) {
  for (int i = 0; i < nofbeamsinbar; ++i)
    if (beamsinbar[i] == beam) return true;
  return false;
}

bool hashead(int head) {
  for (int i = 0; i < nofheadsinbar; ++i)
    if (headsinbar[i] == head) return true;
  return false;
}

// Virtual stems are left out because stemless chords and rests carry stem -1, which would
// otherwise match a search for a missing stem.
int chordofstem(int stem) {
  for (int i = 0; i < nofchordsinbar; ++i)
    if (chordsinbar[i].stem == stem && !chordsinbar[i].virtualstem) return i;
  return -1;
}

// Quietly ignores -1, a stem already held and a full store, so callers can pass the result of any
// stem lookup.
void addstem(int stem) {
  if (stem < 0 || stemslot(stem) >= 0 || nofstemsinbar >= BARCALCS_MAXSTEMS) return;
  stemsinbar[nofstemsinbar++] = stemrecord{stem, -1, 0};
}

int headcolumn(int head) {
  geometry_point p{};
  mocgcalc_positionofobject(MOC_NOTEHEAD, head, &p);
  return p.column;
}

int shapeofheadtype(int type) {
  switch (type) {
    case FINDHEAD_SOLID: return Solid;
    case FINDHEAD_OPEN: return Minim;
    case FINDHEAD_SEMIBREVE: return SBreve;
    case FINDHEAD_BREVE: return Breve;
    case FINDHEAD_GRACE: return Grace;
    default: environ_tm_insist(__FILE__, __LINE__);
  }
}

// Adds head h to chord c as a note with its accidental, dots and marks;
// nothing when the chord already has its ten notes.
void addheadtochord(MScriptChord* c, int head, int staveoffset, int normalside) {
  // The test comes before anything is added, so a head that finds the chord full contributes no
  // dots or marks either.
  if (c->nofnotes >= MSCRIPT_MAXNOTES) return;
  MScriptNote& n = c->notes[c->nofnotes++];
  int row = 0, stave = 0, p = 0;
  findhead_getvertposn(head, &row, &stave, &p);
  n.staveoffset = staveoffset;
  n.p = p;
  int offset = 0;
  n.accid = static_cast<unsigned char>(findhead_getaccidtype(head, &offset));
  n.accid_dc = offset;
  n.accidental = findhead_getaccidmoi(head);
  n.accidental2 = findhead_getaccidmoi2(head);
  n.shape = static_cast<unsigned char>(shapeofheadtype(findhead_getnotetype(head)));
  n.notehead = MusicObjectIndex{MOC_NOTEHEAD, head};
  n.normalside = static_cast<unsigned char>(normalside);
  // Sums the dots over all heads; sortoutchordsinbar later divides by the number of notes.
  c->naugdots += findhead_getnofrhythmdots(head);
  MusicObjectIndex marks[6];
  const int m = findhead_getexprmois(head, marks);
  // Marks are taken as they come, repeats included, up to the chord's room. sortoutexpressions
  // weeds them out afterwards.
  for (int i = 0; i < m && c->nofexpressions < MSCRIPT_MAXEXPRESSIONS; ++i) c->expressions[c->nofexpressions++] = marks[i];
}

// ------------------------------------------------------------ bar steps

int rangeabove(int s, int f) {
  // The search reaches up to half a spacing below the bottom line of the stave above, so
  // ledger-line notes between the staves are found. The top stave looks ten spacings up instead,
  // held at row 0.
  if (s > 0) return findstav_botlineposn(s - 1, f) + findscal_percent(50);
  return imax(0, findstav_toplineposn(s, f) - findscal_percent(1000));
}

// The counterpart of rangeabove: half a spacing above the next stave's top line, or, for the last
// stave, ten spacings below its own top line, held at the last image row.
int rangebelow(int s, int f) {
  if (s + 1 < findstav_nofstaves()) return findstav_toplineposn(s + 1, f) - findscal_percent(50);
  return imin(onebpp_getheight() - 1, findstav_toplineposn(s, f) + findscal_percent(1000));
}

// Takes the stave's unclaimed heads from left to right. The index breaks ties in column, which
// keeps the order repeatable, and stemlesschords depends on this order to join neighbouring heads.
void collectheads(int s, int x0, int x1, int top, int bottom) {
  // Frees a list that an earlier step may have left when a failed check cut it short.
  heapmem_free(&worklist);
  const int n = lnheadpt_search(4, x0, top, x1, bottom + 1, &worklist);
  int32_t* list = worklist;
  heapmem_free(&sortedheads);
  heapmem_zalloc(&sortedheads, imax(1, n) * int(sizeof(keyedhead)));
  keyedhead* sorted = sortedheads;
  for (int i = 0; i < n; ++i) sorted[i] = keyedhead{headcolumn(list[i]), list[i]};
  std::sort(sorted, sorted + n, [](const keyedhead& a, const keyedhead& b) {
    return a.column != b.column ? a.column < b.column : a.head < b.head;
  });
  // Starting from an empty store and adding at most one head a turn, this bound on i also keeps
  // headsinbar from overflowing.
  for (int i = 0; i < n && i < BARCALCS_MAXHEADS; ++i) {
    const int h = sorted[i].head;
    int row = 0, stave = 0, p = 0;
    findhead_getvertposn(h, &row, &stave, &p);
    // The search box reaches into the space between staves, so heads that belong to a neighbouring
    // stave turn up here and are left for it.
    if (stave != s || findhead_isassignedtobar(h) || hashead(h)) continue;
    // Marking at once makes a later bar skip the head, even if its search box covers it too.
    findhead_markassignedtobar(h);
    headsinbar[nofheadsinbar++] = h;
  }
  heapmem_free(&sortedheads);
  heapmem_free(&worklist);
}

// Widens the bar in fixed steps: stems of the heads, beams of those stems, further stems of those
// beams, then heads on all these stems. It is not repeated, so beams met only through the last
// stems are not added to beamsinbar.
void collectstemsandbeams(int x0, int x1) {
  for (int i = 0; i < nofheadsinbar; ++i) {
    addstem(stemofhead(headsinbar[i], 1));
    addstem(stemofhead(headsinbar[i], 0));
  }
  int list[BARCALCS_STEMSOFBEAM];
  for (int i = 0; i < nofstemsinbar; ++i) {
    const int n = beamsofstem(stemsinbar[i].stem, list);
    for (int j = 0; j < n; ++j)
      if (!hasbeam(list[j]) && nofbeamsinbar < BARCALCS_MAXBEAMS) beamsinbar[nofbeamsinbar++] = list[j];
  }
  for (int i = 0; i < nofbeamsinbar; ++i) {
    const int n = stemsofbeam(beamsinbar[i], list);
    for (int j = 0; j < n; ++j) {
      int tr = 0, tc = 0, br = 0, bc = 0;
      findstem_gettop(list[j], &tr, &tc);
      findstem_getbottom(list[j], &br, &bc);
      const int x = (tc + bc) / 2;
      // A beam may run across the barline; only stems whose middle column lies in [x0, x1) join,
      // so the rest are left to their own bar.
      if (x >= x0 && x < x1) addstem(list[j]);
    }
  }
  // Heads on other staves join through their stems.
  for (int i = 0; i < nofstemsinbar; ++i) {
    const int n = headsofstem(stemsinbar[i].stem, list);
    for (int j = 0; j < n && nofheadsinbar < BARCALCS_MAXHEADS; ++j) {
      if (findhead_isassignedtobar(list[j])) continue;
      findhead_markassignedtobar(list[j]);
      headsinbar[nofheadsinbar++] = list[j];
    }
  }
}

// Gives stems linked through beams a common id, starting from the first stem without one. A stem
// without beams forms a group of size 1. The ids come from beamIDinbar, which stemless chords and
// rests go on counting from.
void groupstems() {
  for (int i = 0; i < nofstemsinbar; ++i) stemsinbar[i].group = -1;
  int beams[10], stems[BARCALCS_STEMSOFBEAM];
  for (int i = 0; i < nofstemsinbar; ++i) {
    if (stemsinbar[i].group >= 0) continue;
    const int id = beamIDinbar;
    stemsinbar[i].group = id;
    // Labels spread at once to stems later in the list but wait a pass to reach earlier ones. If
    // slot 0 shares a beam with 3, 3 with 2 and 2 with 1, the first pass labels 3 and 2 and the
    // second labels 1.
    for (int pass = 0; pass < 3; ++pass)
      for (int j = 0; j < nofstemsinbar; ++j) {
        if (stemsinbar[j].group != id) continue;
        const int nb = beamsofstem(stemsinbar[j].stem, beams);
        for (int b = 0; b < nb; ++b) {
          const int ns = stemsofbeam(beams[b], stems);
          for (int t = 0; t < ns; ++t) {
            // Stems of the beam that are not in this bar have no slot and are ignored.
            const int slot = stemslot(stems[t]);
            if (slot >= 0 && stemsinbar[slot].group < 0) stemsinbar[slot].group = id;
          }
        }
      }
    int size = 0;
    for (int j = 0; j < nofstemsinbar; ++j) size += stemsinbar[j].group == id;
    for (int j = 0; j < nofstemsinbar; ++j)
      if (stemsinbar[j].group == id) stemsinbar[j].groupsize = size;
    ++beamIDinbar;
  }
}

// Makes one chord for each stem, still without notes; those that get none are removed in the
// clean-up. It must run before headsintostemchords, which finds chords by their stem.
void makestemchords() {
  for (int i = 0; i < nofstemsinbar && nofchordsinbar < BARCALCS_MAXCHORDS; ++i) {
    MScriptChord& c = chordsinbar[nofchordsinbar++];
    initchordinbar(&c);
    c.virtualstem = 0;
    c.stem = stemsinbar[i].stem;
    c.beam.id = stemsinbar[i].group;
    c.beam.nofnodes = stemsinbar[i].groupsize;
    findstem_gettop(c.stem, &c.stemtop.row, &c.stemtop.column);
    findstem_getbottom(c.stem, &c.stembottom.row, &c.stembottom.column);
  }
  // Puts each group in one unbroken run, ordered by column. straightenbeams needs the runs, and
  // endbeamgroups takes the first and last chord of a group as its left and right ends.
  std::stable_sort(chordsinbar, chordsinbar + nofchordsinbar, [](const MScriptChord& a, const MScriptChord& b) {
    if (a.beam.id != b.beam.id) return a.beam.id < b.beam.id;
    return barcalcs_stemcolumn(&a) < barcalcs_stemcolumn(&b);
  });
}

// A head with two stems goes into both chords for now, and resolveonesharedhead settles it later.
// The side is recorded as if the stem pointed up; sortoutchordsinbar flips it for stems that point
// down.
void headsintostemchords(int s) {
  for (int i = 0; i < nofheadsinbar; ++i) {
    const int h = headsinbar[i];
    int row = 0, stave = 0, p = 0;
    findhead_getvertposn(h, &row, &stave, &p);
    const int left = chordofstem(stemofhead(h, 0));
    // The stave offset is 0 for the bar's own stave and, say, 1 for a head on the stave below that
    // joined through a stem.
    if (left >= 0) addheadtochord(&chordsinbar[left], h, stave - s, 0);
    const int right = chordofstem(stemofhead(h, 1));
    if (right >= 0) addheadtochord(&chordsinbar[right], h, stave - s, 1);
  }
}

// Lays the stem ends of a group of three or more chords on the line of the
// first stem's outermost beam, so that the beam counts meet every stem.
void straightengroup(int first, int last) {
  MScriptChord& a = chordsinbar[first];
  const MScriptChord& z = chordsinbar[last];
  if (a.beam.nofnodes <= 2) return;
  const int up = barcalcs_stemupfromheads(&a);
  // When the outer stems point in different ways there is no common side to lay the ends on, so
  // the group is left as found.
  if (up != barcalcs_stemupfromheads(&z)) return;
  int beams[10];
  const int n = beamsofstem(a.stem, beams);
  int best = -1, bestrow = 0;
  for (int i = 0; i < n; ++i) {
    int r = 0, c = 0;
    findbeam_getleftend(beams[i], &r, &c);
    // The outermost beam is the highest for stems up and the lowest for stems down, judged by the
    // rows of the left ends; rows grow downwards.
    if (best < 0 || (up ? r < bestrow : r > bestrow)) best = beams[i], bestrow = r;
  }
  if (best < 0) return;
  int L = 0, Lc = 0, R = 0, Rc = 0;
  findbeam_getleftend(best, &L, &Lc);
  findbeam_getrightend(best, &R, &Rc);
  const int t = fxdpttoint(findbeam_getthickness(best) / 2);
  const int rise = R - L;
  const int span = z.stemtop.column - a.stemtop.column;
  // Stems in one column give no slope to follow.
  if (span == 0) return;
  const int firstcol = a.stemtop.column;
  for (int i = first; i <= last; ++i) {
    MScriptChord& c = chordsinbar[i];
    // Follows the beam's rise in proportion to the distance from the first stem. With left end at
    // row 100, right end at 112, half thickness 3 and stem tops at columns 200, 230 and 260, the
    // middle stem moves by 30 * 12 / 60 = 6 and its top goes to 100 - 3 + 6 = 103.
    const int along = idiv((c.stemtop.column - firstcol) * rise, span);
    if (up)
      c.stemtop.row = L - t + along;
    else
      c.stembottom.row = L + t + along;
  }
}

// Walks runs of equal beam id, so it relies on the sort in makestemchords and must come before
// chords are appended or removed.
void straightenbeams() {
  for (int i = 0; i < nofchordsinbar;) {
    int j = i;
    while (j + 1 < nofchordsinbar && chordsinbar[j + 1].beam.id == chordsinbar[i].beam.id) ++j;
    straightengroup(i, j);
    i = j + 1;
  }
}

// Counts the beams that cross each stem and on which sides they continue. It works from all beams
// the search finds in the box, not from beamsinbar.
void countbeams(int x0, int x1, int top, int bottom) {
  heapmem_free(&worklist);
  const int n = lnheadpt_search(0, x0, top, x1, bottom + 1, &worklist);
  const int32_t* list = worklist;
  const int q = findscal_percent(25), h = findscal_percent(50);
  for (int b = 0; b < n; ++b) {
    int Lr = 0, Lc = 0, Rr = 0, Rc = 0;
    findbeam_getleftend(list[b], &Lr, &Lc);
    findbeam_getrightend(list[b], &Rr, &Rc);
    // A beam without width would divide by zero in the interpolation below.
    if (Rc == Lc) continue;
    for (int i = 0; i < nofchordsinbar; ++i) {
      MScriptChord& c = chordsinbar[i];
      if (c.virtualstem) continue;
      const int x = barcalcs_stemcolumn(&c);
      const int row = Lr + idiv((x - Lc) * (Rr - Lr), Rc - Lc);
      // The beam must cross strictly between the stem's ends. This is why straightenbeams runs
      // first: a stem end found short of its beam would miss it here.
      if (row <= c.stemtop.row || row >= c.stembottom.row) continue;
      if (x < Lc - q || x > Rc + q) continue;
      // A side counts only if the beam goes more than half a spacing beyond the stem. With a
      // spacing of 20 and a beam from column 100 to 160, a stem at 100 gets one on the right, one
      // at 130 gets one on each side and one at 160 gets one on the left.
      if (Lc < x - h) ++c.beam.nofleft;
      if (x + h < Rc) ++c.beam.nofright;
    }
  }
  heapmem_free(&worklist);
}

// Builds chords from the semibreves and breves of the bar's own stave. A head joins the previous
// chord when it has the same type as that chord's last head and overlaps it in columns; otherwise
// it starts a new chord with its own beam id.
void stemlesschords(int s) {
  int last = -1;       // the previous stemless chord
  int lasthead = -1;   // its last head
  for (int i = 0; i < nofheadsinbar && nofchordsinbar < BARCALCS_MAXCHORDS; ++i) {
    const int h = headsinbar[i];
    int row = 0, stave = 0, p = 0, left = 0, right = 0;
    findhead_getvertposn(h, &row, &stave, &p);
    const int type = findhead_getnotetype(h);
    if (stave != s || (type != FINDHEAD_SEMIBREVE && type != FINDHEAD_BREVE)) continue;
    findhead_getheadposition(h, &stave, &p, &left, &right);
    if (last >= 0 && findhead_getnotetype(lasthead) == type && findhead_getrightposn(lasthead) > left) {
      MScriptChord& c = chordsinbar[last];
      c.stemtop.row = imin(c.stemtop.row, row);
      // Moves the chord's column to the rounded mean of its old column and the new head's centre:
      // column 100 and a head from 104 to 116 give (220 + 200 + 2) / 4 = 105.
      c.stemtop.column = (left + right + 2 * c.stemtop.column + 2) / 4;
      c.stembottom.row = imax(c.stembottom.row, row);
      c.stembottom.column = c.stemtop.column;
      addheadtochord(&c, h, 0, 1);
    } else {
      last = nofchordsinbar++;
      MScriptChord& c = chordsinbar[last];
      initchordinbar(&c);
      c.virtualstem = 1;
      c.stemtop = c.stembottom = geometry_point{row, (left + right) / 2};
      c.beam.nofnodes = 1;
      c.beam.id = beamIDinbar++;
      addheadtochord(&c, h, 0, 1);
    }
    lasthead = h;
  }
}

// The nearest of a box's top and bottom to stave t's middle at column x.
int distancetostave(int t, int x, int top, int bottom) {
  // Measures from whichever edge of the box is closer to the middle line, so a tall rest is not
  // judged by its centre.
  const int m = findstav_middleposn(t, x);
  return imin(std::abs(top - m), std::abs(bottom - m));
}

// Goes through all rests of the page for each bar and keeps those whose box lies wholly inside the
// bar's box and within six spacings of the stave's middle. Each becomes a chord of one note with a
// virtual stem.
void restchords(int s, int x0, int x1, int top, int bottom) {
  heapmem_free(&worklist);
  const int n = fxdszsym_makelist(fxdszsym_isarest, &worklist);
  const int32_t* list = worklist;
  for (int i = 0; i < n && nofchordsinbar < BARCALCS_MAXCHORDS; ++i) {
    int l = 0, t = 0, r = 0, b = 0;
    fxdszsym_getboxofsymbol(list[i], &l, &t, &r, &b);
    if (l < x0 || r > x1 || t < top || b > bottom) continue;
    const int d = distancetostave(s, l, t, b);
    if (d > findscal_percent(600)) continue;
    // Between two staves a rest goes to the nearer; halfway it goes to the
    // lower one, so that it is never read twice.
    if (s > 0 && d > distancetostave(s - 1, l, t, b)) continue;
    if (s + 1 < findstav_nofstaves() && d >= distancetostave(s + 1, l, t, b)) continue;
    const int code = fxdszsym_gettypeofsymbol(list[i]);
    // For codes from 700 the last digit gives the length: 713 becomes 3, a crotchet rest, while
    // 718 fails the check below. That check also keeps value inside the shapes table.
    const int value = code >= 700 ? code % 10 : code - MOC_LONGESTREST;
    tm_insist(value >= 0 && value <= 7 && (code <= 47 || (code >= 700 && code <= 727)));
    static const unsigned char shapes[8] = {BreveRest,  SBreveRest, MinimRest,    CrotchetRest,
                                            QuaverRest, SQuaverRest, DSQuaverRest, DSQuaverRest};
    const int centre = (l + r) / 2;
    // A semibreve rest hangs from its line and a minim rest sits on it, so the edge touching the
    // line gives the position; other rests use their middle.
    const int row = value == 1 ? t : value == 2 ? b : (t + b) / 2;
    MScriptChord& c = chordsinbar[nofchordsinbar++];
    initchordinbar(&c);
    c.virtualstem = 1;
    c.stemtop = geometry_point{t, centre};
    c.stembottom = geometry_point{b, centre};
    c.beam.nofnodes = 1;
    c.beam.id = beamIDinbar++;
    c.naugdots = fxdszsym_nofdotsonrest(list[i]);
    c.nofnotes = 1;
    // The note carries the rest's own code as type, not MOC_NOTEHEAD. Steps that look for real
    // heads, such as barcalcs_stemupfromheads and resolveonesharedhead, pass over it for that
    // reason.
    c.notes[0].notehead = MusicObjectIndex{code, list[i]};
    c.notes[0].shape = shapes[value];
    c.notes[0].p = findstav_nearestnoteposn(row, centre, s);
  }
  heapmem_free(&worklist);
}

// ------------------------------------------------------------ sorting out

void removenote(MScriptChord* c, int n) {
  // Closes the gap so that the notes stay in order, then puts the freed last slot back to an
  // unused state. The index must be a valid note.
  for (int i = n; i + 1 < c->nofnotes; ++i) c->notes[i] = c->notes[i + 1];
  --c->nofnotes;
  MScriptNote& freed = c->notes[c->nofnotes];
  freed = MScriptNote{};
  freed.p = 100;
  freed.notehead = freed.accidental = freed.accidental2 = MusicObjectIndex{-1, -1};
}

// Packs the remaining chords without changing their order, which the beam groups depend on.
// Indices and references into chordsinbar are stale afterwards.
void removeemptychords() {
  int kept = 0;
  for (int i = 0; i < nofchordsinbar; ++i)
    if (chordsinbar[i].nofnotes > 0) chordsinbar[kept++] = chordsinbar[i];
  nofchordsinbar = kept;
}

// The order of this table must match the numbers returned by barcalcs_articulationofexpression; an
// index above 10 would read past it.
void setarticulation(MScriptChord* c, int a) {
  unsigned char* flags[] = {&c->accent, &c->staccato,  &c->marcato, &c->staccatissimo, &c->tenuto, &c->pause,
                            &c->upbow,  &c->downbow, &c->trill,   &c->mordent,        &c->invmordent};
  *flags[a] = 1;
}

// The first mark wins: staccato, accent, staccatissimo leaves the first two, because staccatissimo
// contradicts the staccato. The flags are set only for marks that are kept.
void sortoutexpressions(MScriptChord* c) {
  int kept = 0;
  int kinds[MSCRIPT_MAXEXPRESSIONS];
  for (int i = 0; i < c->nofexpressions && i < MSCRIPT_MAXEXPRESSIONS; ++i) {
    const int a = barcalcs_articulationofexpression(c->expressions[i].type);
    bool drop = false;
    for (int j = 0; j < kept && !drop; ++j) drop = kinds[j] == a || barcalcs_articulationsconflict(kinds[j], a);
    if (drop) continue;
    kinds[kept] = a;
    c->expressions[kept++] = c->expressions[i];
    setarticulation(c, a);
  }
  for (int i = kept; i < MSCRIPT_MAXEXPRESSIONS; ++i) c->expressions[i] = MusicObjectIndex{0, 0};
  c->nofexpressions = kept;
}

// Keeps the notes of the chord's majority shape (Solid, Minim, SBreve,
// Breve on ties, in that order; Solid when grace notes are the most).
void makeconsistent(MScriptChord* c) {
  // A stem with beams cannot also have flags, so the beams take precedence. It can only be decided
  // once countbeams and the flag lookup are both done.
  if (c->nflags > 0 && (c->beam.nofleft > 0 || c->beam.nofright > 0)) c->nflags = 0;
  makeatmost(&c->beam.nofleft, 4);
  makeatmost(&c->beam.nofright, 4);
  makeatmost(&c->nflags, 4);
  // Removes one odd note at a time and counts again. Two minims and one solid head lose the solid
  // one. The loop stops at a single note, so it never empties a chord, and rests, which have one
  // note, do not enter it.
  while (c->nofnotes > 1) {
    int count[Grace + 1] = {0, 0, 0, 0, 0};
    for (int i = 0; i < c->nofnotes; ++i) {
      tm_insist(c->notes[i].shape <= Grace);
      ++count[c->notes[i].shape];
    }
    const int most = *std::max_element(count, count + Grace + 1);
    int shape = Solid;
    for (int s : {Solid, Minim, SBreve, Breve})
      if (count[s] == most) {
        shape = s;
        break;
      }
    int other = -1;
    for (int i = 0; i < c->nofnotes && other < 0; ++i)
      if (c->notes[i].shape != shape) other = i;
    if (other < 0) break;
    removenote(c, other);
  }
}

int noteofhead(const MScriptChord* c, MusicObjectIndex head) {
  for (int i = 0; i < c->nofnotes; ++i)
    if (c->notes[i].notehead.type == head.type && c->notes[i].notehead.index == head.index) return i;
  return -1;
}

// Takes a head joined to two stems out of one chord; false when no pair of
// chords decides a removal.
bool resolveonesharedhead() {
  // Looks for a head held by two stemmed chords and takes it out of one of them. It needs stemup
  // and normalside in their final form, so it runs after sortoutchordsinbar has set them.
  for (int i = 0; i < nofchordsinbar; ++i) {
    MScriptChord& a = chordsinbar[i];
    if (a.virtualstem) continue;
    for (int n = 0; n < a.nofnotes; ++n) {
      const MusicObjectIndex head = a.notes[n].notehead;
      if (head.type != MOC_NOTEHEAD) continue;
      for (int k = i + 1; k < nofchordsinbar; ++k) {
        MScriptChord& b = chordsinbar[k];
        if (b.virtualstem) continue;
        const int m = noteofhead(&b, head);
        if (m < 0) continue;
        MScriptChord* from = nullptr;
        int note = -1;
        // With both stems on the same side, the chord that has the head on the wrong side of its
        // stem gives it up, the later chord being tested first. This may leave a chord empty.
        if (a.stemup == b.stemup) {
          if (!b.notes[m].normalside)
            from = &b, note = m;
          else if (!a.notes[n].normalside)
            from = &a, note = n;
        } else {
          // With opposite stems, the chord gives up the head if it lies at its head end and other
          // notes remain. If neither chord qualifies, both keep the head.
          if (b.nofnotes > 1 && b.notes[m].p == mscrptio_headendofchord(&b))
            from = &b, note = m;
          else if (a.nofnotes > 1 && a.notes[n].p == mscrptio_headendofchord(&a))
            from = &a, note = n;
        }
        if (from == nullptr) continue;
        removenote(from, note);
        removeemptychords();
        // Removal may have shifted the array under a and b, so the search starts again from the
        // caller's loop. That loop ends because each success takes away one note.
        return true;
      }
    }
  }
  return false;
}

// Nothing can lie left of a group's first chord or right of its last, so those counts are cleared.
// It runs after all removals, since they can change which chords are the ends.
void endbeamgroups() {
  for (int i = 0; i < nofchordsinbar;) {
    const int id = chordsinbar[i].beam.id;
    int first = -1, last = -1, size = 0;
    for (int j = 0; j < nofchordsinbar; ++j)
      if (chordsinbar[j].beam.id == id) {
        if (first < 0) first = j;
        last = j;
        ++size;
      }
    if (size == 1) {
      MScriptChord& c = chordsinbar[first];
      // A chord left alone in its group has no partner to be beamed to, so its beams become flags:
      // counts of 2 and 1 give two flags, unless it already had some.
      if (c.nflags == 0) c.nflags = imax(c.beam.nofleft, c.beam.nofright);
      c.beam.nofleft = c.beam.nofright = 0;
    } else {
      chordsinbar[first].beam.nofleft = 0;
      chordsinbar[last].beam.nofright = 0;
    }
    // The next chord of another id not yet seen.
    int next = i + 1;
    // Skips ids already handled: with ids 0, 0, 1 the search from the first chord goes straight to
    // the third.
    while (next < nofchordsinbar) {
      bool seen = false;
      for (int j = 0; j < next && !seen; ++j) seen = chordsinbar[j].beam.id == chordsinbar[next].beam.id;
      if (!seen) break;
      ++next;
    }
    i = next;
  }
}

}  // namespace

// ------------------------------------------------------------ interface

void barcalcs_barstorecounts(int* heads, int* stems, int* beams) {
  *heads = nofheadsinbar;
  *stems = nofstemsinbar;
  *beams = nofbeamsinbar;
}

void barcalcs_resetbarids() { beamIDinbar = tupletIDinbar = 0; }

void initchordinbar(MScriptChord* c) {
  *c = MScriptChord{};
  c->time = c->basicduration = impossibleniffrat();
  c->tuplettransform = makeniffrat(1, 1);
  c->tupletID = -1;
  c->beam.nofnodes = 1;
  c->voiceID = -1;
  c->stem = -1;
  for (MScriptNote& n : c->notes) {
    n.p = 100;
    n.notehead = MusicObjectIndex{-1, -1};
  }
}

// Only the count is reset, so a slot still holds a chord of an earlier bar until initchordinbar
// clears it.
void barcalcs_readychords() {
  if (chordsinbar == nullptr) heapmem_zalloc(&chordsinbar, BARCALCS_MAXCHORDS * int(sizeof(MScriptChord)));
  nofchordsinbar = 0;
}

int barcalcs_stemcolumn(const MScriptChord* c) { return (c->stemtop.column + c->stembottom.column) / 2; }

int barcalcs_stemupfromheads(const MScriptChord* c) {
  int lo = INT_MAX, hi = INT_MIN;
  for (int i = 0; i < c->nofnotes; ++i) {
    if (c->notes[i].notehead.type != MOC_NOTEHEAD) continue;
    const int r = findhead_getrposn(c->notes[i].notehead.index);
    lo = imin(lo, r);
    hi = imax(hi, r);
  }
  if (lo == INT_MAX) return 1;
  const int T = c->stemtop.row, B = c->stembottom.row;
  // Up needs the stem to rise above the highest head by more than it hangs below the lowest. For
  // heads at rows 150 to 160, a stem from 100 to 165 compares 5 with 50 and is up; one from 145 to
  // 200 compares 40 with 5 and is down. Equal lengths give down.
  return T < lo && B - hi < lo - T ? 1 : 0;
}

int barcalcs_articulationofexpression(int code) {
  switch (code) {
    case 100: return 0;            // accent
    case 101: return 1;            // staccato
    case 102: case 103: return 2;  // marcato
    case 104: case 105: return 3;  // staccatissimo
    case 106: return 4;            // tenuto
    case 107: case 108: return 5;  // pause
    case 109: return 6;            // up-bow
    case 110: return 7;            // down-bow
    case 120: return 8;            // trill
    case 121: return 9;            // mordent
    case 122: return 10;           // inverted mordent
    default: environ_tm_insist(__FILE__, __LINE__);
  }
}

int barcalcs_articulationsconflict(int a, int b) {
  auto pair = [&](int x, int y) { return (a == x && b == y) || (a == y && b == x); };
  if (pair(1, 3) || pair(6, 7)) return 1;
  // Two equal ornaments give 0 here; sortoutexpressions tests for repeats itself.
  return a != b && a >= 8 && b >= 8 ? 1 : 0;
}

// The order matters: dots are averaged before notes are removed, stem sides are set before shared
// heads are settled, and groups are closed and counted only when no more chords can go.
void sortoutchordsinbar() {
  for (int i = 0; i < nofchordsinbar; ++i) {
    MScriptChord& c = chordsinbar[i];
    sortoutexpressions(&c);
    // Averages the summed dots over the notes, rounding up, so one missed dot does not matter:
    // three notes with 1, 1 and 0 dots give (2 + 2) / 3 = 1. The test for notes avoids a division
    // by zero for stems without heads.
    if (c.nofnotes > 0) c.naugdots = imin(3, (c.naugdots + c.nofnotes - 1) / c.nofnotes);
  }
  removeemptychords();
  for (int i = 0; i < nofchordsinbar; ++i) makeconsistent(&chordsinbar[i]);
  removeemptychords();
  for (int i = 0; i < nofchordsinbar; ++i) {
    MScriptChord& c = chordsinbar[i];
    if (c.virtualstem) {
      c.stemup = 1;
      c.notes[0].normalside = 1;
      continue;
    }
    c.stemup = static_cast<unsigned char>(barcalcs_stemupfromheads(&c));
    // The sides were recorded as for an upward stem, so a downward one reverses them.
    if (!c.stemup)
      for (int n = 0; n < c.nofnotes; ++n) c.notes[n].normalside = c.notes[n].normalside ? 0 : 1;
  }
  while (resolveonesharedhead()) {
  }
  for (int i = 0; i < nofchordsinbar; ++i) {
    MScriptChord& c = chordsinbar[i];
    // Done before endbeamgroups clears counts at the group ends, so that a grace chord with a beam
    // on either side is not given a flag as well.
    if (mscrptio_chordisgrace(&c) && c.beam.nofleft == 0 && c.beam.nofright == 0 && c.nflags == 0) c.nflags = 1;
  }
  endbeamgroups();
  // Notes and chords may have gone since groupstems counted the stems, so the sizes are counted
  // again from the chords that remain.
  for (int i = 0; i < nofchordsinbar; ++i) {
    int size = 0;
    for (int j = 0; j < nofchordsinbar; ++j) size += chordsinbar[j].beam.id == chordsinbar[i].beam.id;
    chordsinbar[i].beam.nofnodes = size;
  }
}

void addaccidentalstonheads() {
  heapmem_free(&worklist);
  const int n = fxdszsym_makelist(fxdszsym_isaccidental, &worklist);
  const int32_t* list = worklist;
  for (int i = 0; i < n; ++i) {
    const int code = fxdszsym_gettypeofsymbol(list[i]);
    tm_insist(code >= MOC_SHARP && code <= MOC_NATURALFLAT);
    const int head = closestnbr(code, list[i], MOC_NOTEHEAD);
    if (head < 0) continue;
    int l = 0, t = 0, r = 0, b = 0;
    fxdszsym_getboxofsymbol(list[i], &l, &t, &r, &b);
    // The offset runs from the head's left edge to the accidental's centre: a box from 80 to 90
    // before a head starting at 100 gives 85 - 100 = -15.
    findhead_setaccidtype(head, MusicObjectIndex{code, list[i]}, code - 89, (l + r) / 2 - findhead_getleftposn(head));
  }
  heapmem_free(&worklist);
}

void addexpressions() {
  heapmem_free(&worklist);
  const int n = fxdszsym_makelist(fxdszsym_isexpression, &worklist);
  const int32_t* list = worklist;
  for (int i = 0; i < n; ++i) {
    const int code = fxdszsym_gettypeofsymbol(list[i]);
    // Called only for its check: an unknown code fails here, before the mark is stored on a head
    // and reaches sortoutexpressions.
    barcalcs_articulationofexpression(code);
    int head = closestnbr(code, list[i], MOC_NOTEHEAD);
    // A mark with no head as neighbour may still stand by a stem; it then goes to the head closest
    // to that stem. With neither, it is dropped.
    if (head < 0) {
      const int stem = closestnbr(code, list[i], MOC_STEM);
      if (stem >= 0) head = closestnbr(MOC_STEM, stem, MOC_NOTEHEAD);
    }
    if (head >= 0) findhead_addexpression(head, MusicObjectIndex{code, list[i]});
  }
  heapmem_free(&worklist);
}

void addrhythmdots() {
  heapmem_free(&worklist);
  const int n = fxdszsym_makelist(fxdszsym_isaugdot, &worklist);
  const int32_t* list = worklist;
  for (int i = 0; i < n; ++i) {
    // The owner lookup is made only for dots that the graph holds.
    if (!ingraph(MOC_AUGDOT, list[i])) continue;
    const MusicObjectIndex owner = mocgcalc_audgowner(MOC_AUGDOT, list[i]);
    if (owner.index < 0) continue;
    int l = 0, t = 0, r = 0, b = 0;
    fxdszsym_getboxofsymbol(list[i], &l, &t, &r, &b);
    if (owner.type == MOC_NOTEHEAD) {
      findhead_addarhythmdot(owner.index, (t + b) / 2);
    } else if (owner.index < fxdszsym_nofsymbols() && fxdszsym_isarest(owner.index) &&
               fxdszsym_nofdotsonrest(owner.index) < 2) {
      // A rest takes at most two dots; the owner search may name a rest
      // that has gone.
      fxdszsym_adddottorest(owner.index);
    }
  }
  heapmem_free(&worklist);
}

void lookinbar(int y, int k, int x0, int x1) {
  const int s = findstav_stavefromsys(y, k);
  // The rows of the stave lines are read at the bar's middle column, since a stave may slope
  // across the page.
  const int f = (x0 + x1) / 2;
  const int top = rangeabove(s, f), bottom = rangebelow(s, f);
  // Every bar numbers its beam groups and tuplets from 0.
  barcalcs_resetbarids();
  readystores();
  collectheads(s, x0, x1, top, bottom);
  collectstemsandbeams(x0, x1);
  groupstems();
  makestemchords();
  headsintostemchords(s);
  straightenbeams();
  countbeams(x0, x1, top, bottom);
  // Runs while the store holds stem chords only; stemless chords and rests are added afterwards.
  for (int i = 0; i < nofchordsinbar; ++i) chordsinbar[i].nflags = flagsonstem(chordsinbar[i].stem);
  stemlesschords(s);
  restchords(s, x0, x1, top, bottom);
  sortoutchordsinbar();
  // Comes after the clean-up, so tuplets are matched to the final chords, and before the chords
  // are handed over, so that the transforms and ids it sets go with them.
  lookfortupletsigns(x0, top, x1, bottom, s);
  // Signatures and clefs are looked for only within one spacing of the stave lines, a much smaller
  // box than the one for notes.
  addkeytimeclefs(y, k, x0, findstav_toplineposn(s, f) - findscal_percent(100), x1,
                  findstav_botlineposn(s, f) + findscal_percent(100));
  mscript_addbarchords(y, k, chordsinbar, nofchordsinbar);
  environ_mtask();
}

// The head, stem, beam and chord stores last from bar to bar and are released here, along with
// lists that an interrupted step left behind. The counts go to 0 with them, so no loop can run
// over a released store.
void barcalcs_clearbarstores() {
  barcalcs_freetuplework();
  heapmem_free(&worklist);
  heapmem_free(&sortedheads);
  heapmem_free(&headsinbar);
  heapmem_free(&stemsinbar);
  heapmem_free(&beamsinbar);
  heapmem_free(&chordsinbar);
  nofheadsinbar = nofstemsinbar = nofbeamsinbar = nofchordsinbar = 0;
  beamIDinbar = tupletIDinbar = 0;
}
