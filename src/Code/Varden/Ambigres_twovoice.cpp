// ambigres: the two-voice pass, the last step of resolving a page.
//
// Where two voices share a stave, the upper voice's up-stem and the lower
// voice's down-stem can line up into one long stem through a clump of
// heads, and heads between an up-stem and a down-stem get joined to both.
// The pass cuts such stems between the voices, gives every shared head to
// one of its two stems, and then resolves what is left with the two-voice
// rules on. Breve and semibreve heads, read as symbols, become noteheads
// here, once no notehead is left in their place.
#include <cstdlib>

#include "Code/Varden/Ambigres.h"
#include "Code/Varden/Ambigresi.h"
#include "Code/Varden/Environ.h"
#include "Code/Varden/Findhead.h"
#include "Code/Varden/Findscal.h"
#include "Code/Varden/Findstav.h"
#include "Code/Varden/Findstem.h"
#include "Code/Varden/Fxdszsym.h"
#include "Code/Varden/Joints.h"
#include "Code/Varden/Makemocg.h"
#include "Code/Varden/Mocgcalc.h"
#include "Code/Varden/Mocgraph.h"

namespace {

const int kJoinedOfStem = 30;  // beams and flags carried over to the halves

// ---------------------------------------------------------------- cutting stems

void cutvisit(int v, void*) {
  const MusicObjectIndex m = mocgraph_vertexmoi(v);
  if (m.type != MOC_STEM || !ambigres_couldbetwovoicestem(m.index)) return;
  const int s = m.index;
  ambigres_stemhead heads[AMBIGRES_HEADSOFSTEM];
  const int n = ambigres_headsofstem(s, heads);
  int toprow = 0, topcol = 0;
  findstem_gettop(s, &toprow, &topcol);
  // A cut at or beyond an end would leave the stem whole and be cut again.
  int y = 0;
  if (!ambigres_twovoicecutrow(s, &y)) return;
  const int t = ambigres_twovoicetolerance(y, topcol);

  MusicObjectIndex carried[kJoinedOfStem];
  int nofcarried = 0;
  for (int i = 0; i < mocgraph_vertexnofedges(v) && nofcarried < kJoinedOfStem; ++i) {
    if (mocgraph_getedgeweight(v, i) <= 0) continue;
    const MusicObjectIndex o = mocgraph_vertexmoi(mocgraph_getnbr(v, i));
    if (o.type == MOC_BEAM || mocgcalc_typeisflag(o.type)) carried[nofcarried++] = o;
  }

  int upper = -1, lower = -1;
  findstem_splitstem(s, y, &upper, &lower);
  mocgraph_deletevertex(MOC_STEM, s, 0);
  mocgraph_addvertex(MOC_STEM, upper);
  mocgraph_addvertex(MOC_STEM, lower);
  for (int i = 0; i < n; ++i) {
    const ambigres_stemhead& h = heads[i];
    const int to = ambigres_goestoupperpart(y, t, h.row, h.onhead) ? upper : lower;
    makemocg_addedgeifjointexists(MOC_NOTEHEAD, h.index, MOC_STEM, to, joints_headstem(h.index, to));
  }
  for (int k = 0; k < nofcarried; ++k)
    for (int to : {lower, upper}) {
      const MusicObjectIndex o = carried[k];
      const joint j = o.type == MOC_BEAM ? joints_beamstem(o.index, to) : joints_flagstem(o.index, to);
      makemocg_addedgeifjointexists(o.type, o.index, MOC_STEM, to, j);
    }
}

// ---------------------------------------------------------------- sharing heads

int placeof(const ambigres_stemhead* list, int n, int head) {
  for (int i = 0; i < n; ++i)
    if (list[i].index == head) return i;
  return -1;
}

// The head keeps only its joint with `keep` of the two stems.
void keeponly(int head, int sR, int sL, int keep) {
  mocgraph_deleteedgebetweenmois(MOC_NOTEHEAD, head, MOC_STEM, keep == sR ? sL : sR);
}

// The end head of a stem is joined at that end, and the stem ends there.
void fixendjoint(int stem, bool bottom) {
  ambigres_stemhead heads[AMBIGRES_HEADSOFSTEM];
  const int n = ambigres_headsofstem(stem, heads);
  if (n == 0) return;
  const ambigres_stemhead& h = heads[bottom ? n - 1 : 0];
  mocgraph_deleteedgebetweenmois(MOC_NOTEHEAD, h.index, MOC_STEM, stem);
  mocgraph_addedge(MOC_NOTEHEAD, h.index, bottom ? 6 : 4, MOC_STEM, stem, bottom ? 10 : 9, h.weight);
  if (bottom)
    findstem_movebottomup(stem, h.row);
  else
    findstem_movetopdown(stem, h.row);
}

bool sidesare(int head, int sR, int sL) {
  const int r = mocgcalc_stemofhead(head, 1), l = mocgcalc_stemofhead(head, 0);
  return (r < 0 || r == sR) && (l < 0 || l == sL);
}

void sharevisit(int v, void*) {
  const MusicObjectIndex m = mocgraph_vertexmoi(v);
  if (m.type != MOC_NOTEHEAD) return;
  const int sR = mocgcalc_stemofhead(m.index, 1), sL = mocgcalc_stemofhead(m.index, 0);
  if (sR < 0 || sL < 0) return;
  ambigres_stemhead B[AMBIGRES_HEADSOFSTEM], A[AMBIGRES_HEADSOFSTEM];
  const int nB = ambigres_headsofstem(sR, B), nA = ambigres_headsofstem(sL, A);
  if (nA <= 1 && nB < 2) return;
  if (nA == 0 || nB == 0) return;  // the lists are capped; the head may be past the cap
  int c = 0, upper = 0, lower = 0;
  findstem_gettop(sR, &upper, &c);
  findstem_getbottom(sL, &lower, &c);
  const int tophead = A[0].row < B[0].row ? A[0].row : B[0].row;
  const int bottomhead = A[nA - 1].row > B[nB - 1].row ? A[nA - 1].row : B[nB - 1].row;
  if (tophead - upper < findscal_percent(150) || lower - bottomhead < findscal_percent(150)) return;

  bool clean = true;
  for (int i = 0; i < nA && clean; ++i) clean = sidesare(A[i].index, sR, sL);
  for (int i = 0; i < nB && clean; ++i) clean = sidesare(B[i].index, sR, sL);
  for (int i = 0; i < nB; ++i) {
    const int j = placeof(A, nA, B[i].index);
    if (j < 0) continue;
    const bool lighterleft = A[j].weight < B[i].weight;
    // In a clean clump the up-stem's first head stays the upper voice's and
    // the down-stem's last head the lower voice's.
    const bool up = clean ? i == 0 || (j != nA - 1 && !lighterleft) : !lighterleft;
    keeponly(B[i].index, sR, sL, up ? sR : sL);
  }
  if (clean) {
    fixendjoint(sR, true);
    fixendjoint(sL, false);
  }
}

}  // namespace

void ambigres_dotwovoicestems() { mocgraph_visitvertices(cutvisit, nullptr); }

void ambigres_splittwostemheads() { mocgraph_visitvertices(sharevisit, nullptr); }

// A breve or semibreve read as a symbol takes no stem, so nothing above
// has looked at it; once the page is resolved each one that no notehead
// covers is handed to the notehead store with its accidentals, so the
// bars see it as a note. The symbol stays as read.
void ambigres_stemlessheadsfromsymbols() {
  const int n = fxdszsym_nofsymbols();
  for (int k = 0; k < n; ++k) {
    if (fxdszsym_shapesisdeleted(k)) continue;
    const int code = fxdszsym_gettypeofsymbol(k);
    if ((code != MOC_BREVEHEAD && code != MOC_SEMIBREVEHEAD) || !mocgraph_islive(code, k)) continue;
    int left = 0, top = 0, right = 0, bottom = 0;
    fxdszsym_getboxofsymbol(k, &left, &top, &right, &bottom);
    bool covered = false;
    for (int h = 0; h < findhead_count() && !covered; ++h) {
      const int row = findhead_getrposn(h);
      covered = mocgraph_islive(MOC_NOTEHEAD, h) && findhead_getleftposn(h) < right && left < findhead_getrightposn(h) &&
                top <= row && row < bottom;
    }
    if (covered) continue;
    const int head = findhead_count();
    findhead_addstemlesshead(code, left, top, right, bottom, fxdszsym_getcomparablecost(k));
    if (findhead_count() == head) continue;  // off the staves
    mocgraph_addvertex(MOC_NOTEHEAD, head);
    for (int a = 0; a < n; ++a)
      if (fxdszsym_isaccidental(a) && mocgraph_islive(fxdszsym_gettypeofsymbol(a), a))
        makemocg_addedgeifjointexists(fxdszsym_gettypeofsymbol(a), a, MOC_NOTEHEAD, head, joints_accidhead(a, head));
  }
}

void ambigres_fixtwovoiceclumps() {
  ambigres_dotwovoicestems();
  ambigres_splittwostemheads();
  ambigres_settwovoice(1);
  ambigres_overlapremoval(1);
  ambigres_stemlessheadsfromsymbols();
}
