// ambigres: taking the lines and noteheads off the page before the
// fixed-size symbols are looked for. The sure ones are erased; the doubtful
// ones are cut out and handed to the symbol recogniser as atoms
// (Fssatoms.h), so that their ink may still turn out to be part of a
// symbol. The resolution is a private one: the graph is saved first and
// restored at the end.
#include <cstdint>

#include "Code/Varden/Ambigres.h"
#include "Code/Varden/Ambigresi.h"
#include "Code/Varden/Bitstrea.h"
#include "Code/Varden/Environ.h"
#include "Code/Varden/Findbarl.h"
#include "Code/Varden/Findbeam.h"
#include "Code/Varden/Findhead.h"
#include "Code/Varden/Findledg.h"
#include "Code/Varden/Findscal.h"
#include "Code/Varden/Findslur.h"
#include "Code/Varden/Fssatoms.h"
#include "Code/Varden/Heapmem.h"
#include "Code/Varden/Mocgcalc.h"
#include "Code/Varden/Mocgraph.h"
#include "Code/Varden/Pixerase.h"

namespace {

struct stemheadpair {
  int32_t stem, head;  // vertices
};

// Filled by addpair while stems are judged, read by erasecopystemheads, then freed and reset by
// ambigres_copyeraseoflnh. Entries hold vertices, so they are of use only until the saved graph is
// restored.
stemheadpair* pairs = nullptr;
int nofpairs = 0;
int pairroom = 0;

MusicObjectIndex moiof(int v) { return mocgraph_vertexmoi(v); }

// Room goes 16, 32, 64 and so on, so pairs may move on any call; keep no pointer into it across
// one.
void addpair(int stem, int head) {
  if (nofpairs == pairroom) {
    const int room = pairroom < 16 ? 16 : 2 * pairroom;
    if (pairs == nullptr)
      heapmem_zalloc(&pairs, room * static_cast<int>(sizeof(stemheadpair)));
    else
      heapmem_extendarray(&pairs, static_cast<int>(sizeof(stemheadpair)), pairroom, room);
    pairroom = room;
  }
  pairs[nofpairs++] = {stem, head};
}

// An overlap edge between two vertices (a missing edge is not one).
bool overlapbetween(int a, int b) {
  for (int i = 0; i < mocgraph_vertexnofedges(a); ++i)
    if (mocgraph_getnbr(a, i) == b) return mocgraph_getedgeweight(a, i) == MOCGRAPH_OVERLAP;
  return false;
}

// First marking pass, one vertex at a time: a notehead with no matching stem, a slur of small
// horizontal extent and a barline that is not multistave become doubtful. Stems are left to
// markambiguousstemheads; beams, ledger lines and words get no mark.
void markfssambiguous(int v, void*) {
  const MusicObjectIndex m = moiof(v);
  switch (m.type) {
    case MOC_NOTEHEAD:
      if (mocgraph_closestmatchingnbr(m.type, m.index, MOC_STEM, MOCGRAPH_ANYDIRECTION) < 0)
        mocgraph_markunsafelnh(v);
      break;
    case MOC_SLUR: {
      int r1 = 0, c1 = 0, r2 = 0, c2 = 0;
      findslur_getleft(m.index, &r1, &c1);
      findslur_getright(m.index, &r2, &c2);
      // The ends may come in either order, so the difference is made positive; the rows play no
      // part.
      const int d = c2 > c1 ? c2 - c1 : c1 - c2;
      if (d <= findscal_percent(300)) mocgraph_markunsafelnh(v);
      break;
    }
    case MOC_BARLINE:
      if (!findbarl_ismultistave(m.index)) mocgraph_markunsafelnh(v);
      break;
    case MOC_STEM:
    case MOC_BEAM:
    case MOC_LEDGERLINE:
    case MOC_STAVETEXTWORD:
    case MOC_LYRICWORD: break;
    // Any other vertex type stops here, so a type newly kept in the graph needs its own case.
    default: tm_insist(false);
  }
}

// The head type of the cheapest head at an end of the stem, else of the
// cheapest head; -1 for a stem without heads.
int mostlikelyheadtypeforstem(const ambigres_stemhead* heads, int n) {
  int best = -1, bestcost = 0, bestend = -1, bestendcost = 0;
  for (int i = 0; i < n; ++i) {
    const int cost = findhead_getcomparablecost(heads[i].index);
    if (best < 0 || cost < bestcost) best = i, bestcost = cost;
    // Heads with onstem 9 or 10 count as lying at an end, and the cheapest of them beats a cheaper
    // head elsewhere: with costs 300 in mid-stem and 500 at an end, the type of the 500 head is
    // returned. On equal costs the earlier head stays.
    if ((heads[i].onstem == 9 || heads[i].onstem == 10) && (bestend < 0 || cost < bestendcost))
      bestend = i, bestendcost = cost;
  }
  if (bestend >= 0) return findhead_getnotetype(heads[bestend].index);
  return best >= 0 ? findhead_getnotetype(heads[best].index) : -1;
}

double basep(int v) {
  const MusicObjectIndex m = moiof(v);
  return ambigres_baseptrue(m.type, m.index);
}

// A stem is sure if it could serve two voices, has a full beam, or has a second head of the given
// type clear of the first. Otherwise stem and single head must each lift the other above 0.9. The
// type must be that of a head joined to the stem by a positive weight, or the insist below fails.
bool stemissafe(int s, int sv, int type) {
  if (ambigres_couldbetwovoicestem(s)) return true;
  int first = -1, firstweight = 0, count = 0;
  bool fullbeam = false;
  for (int i = 0; i < mocgraph_vertexnofedges(sv); ++i) {
    const int w = mocgraph_getedgeweight(sv, i);
    if (w <= 0) continue;
    const int nb = mocgraph_getnbr(sv, i);
    const MusicObjectIndex m = moiof(nb);
    if (m.type == MOC_BEAM && !findbeam_ishalf(m.index)) fullbeam = true;
    if (m.type != MOC_NOTEHEAD || findhead_getnotetype(m.index) != type) continue;
    if (first < 0) {
      first = nb;
      // Kept for the probability test, which is reached only when this head is the sole one
      // counted.
      firstweight = w;
      // Rival readings of one head must not pass for two: if the second head overlaps the first
      // and the third does not, count ends at 2; with the second alone it stays 1.
      count = 1;
    } else if (!overlapbetween(first, nb)) {
      ++count;
    }
  }
  tm_insist(count > 0);
  if (count > 1 || fullbeam) return true;
  const double qs = basep(sv), qh = basep(first);
  return ambigres_contextualprob(qh, qs, firstweight) > 0.9 && ambigres_contextualprob(qs, qh, firstweight) > 0.9;
}

// Lets a head of a doubtful stem off if another stem, joined by a positive weight, raises it above
// 0.9. Without such a stem it is doubtful too.
bool headonunsafestemissafe(int hv, int sv) {
  int other = -1, weight = 0;
  for (int i = 0; i < mocgraph_vertexnofedges(hv); ++i) {
    const int w = mocgraph_getedgeweight(hv, i);
    const int nb = mocgraph_getnbr(hv, i);
    if (w <= 0 || nb == sv || moiof(nb).type != MOC_STEM) continue;
    other = nb;
    weight = w;
  }
  if (other < 0) return false;
  return ambigres_contextualprob(basep(hv), basep(other), weight) > 0.9;
}

void markambiguousstemheads(int sv, void*) {
  const MusicObjectIndex m = moiof(sv);
  if (m.type != MOC_STEM) return;
  ambigres_stemhead heads[AMBIGRES_HEADSOFSTEM];
  const int n = ambigres_headsofstem(m.index, heads);
  const int type = mostlikelyheadtypeforstem(heads, n);
  if (type < 0) return;  // deletion checks leave no such stem; erased as sure
  if (stemissafe(m.index, sv, type)) {
    // Heads of another type keep whatever mark they had.
    for (int i = 0; i < n; ++i)
      if (findhead_getnotetype(heads[i].index) == type) mocgraph_marksafelnh(heads[i].vertex);
    return;
  }
  mocgraph_markunsafelnh(sv);
  for (int i = 0; i < n; ++i) {
    if (findhead_getnotetype(heads[i].index) != type || headonunsafestemissafe(heads[i].vertex, sv)) continue;
    mocgraph_markunsafelnh(heads[i].vertex);
    addpair(sv, heads[i].vertex);
  }
}

// Takes the sure objects off the page without keeping a copy. Words fall to the default and stay.
void eraseunmarked(int v, void*) {
  if (mocgraph_vertexisunsafelnh(v)) return;
  const MusicObjectIndex m = moiof(v);
  switch (m.type) {
    case MOC_STEM:
    case MOC_NOTEHEAD:
    case MOC_SLUR:
    case MOC_BARLINE: pixerase_erase(m.type, m.index); break;
    case MOC_BEAM: findbeam_erasebeam(m.index); break;
    case MOC_LEDGERLINE: findledg_eraselline(m.index); break;
    default: break;
  }
}

int costof(int type, int index) { return mocgcalc_comparablecost(type, index); }

int atomfrom(shaperecord* s, int cost, int kind) {
  // The atom carries the record's type and index in state and index, so it can be traced back to
  // its object.
  const int a = fssatoms_makefromlnhbss(s->top, s->left, s->height, s->width, s->image, s->state, s->index, cost,
                                        kind);
  s->image = nullptr;  // the store owns it now
  return a;
}

void erasecopystemheads() {
  for (int k = 0; k < nofpairs; ++k) {
    const MusicObjectIndex s = moiof(pairs[k].stem), h = moiof(pairs[k].head);
    shaperecord stem = pixerase_copyerase(s.type, s.index);
    shaperecord head = pixerase_copyerase(h.type, h.index);
    if (stem.image != nullptr && head.image != nullptr) {
      // Each half gets the fixed half cost; the real cost sits on the pair as the mean of the two,
      // so 400 and 600 give 500.
      const int a = atomfrom(&stem, FSSATOMS_HALFCOST, FSSATOMS_HALFOFPAIR);
      const int b = atomfrom(&head, FSSATOMS_HALFCOST, FSSATOMS_HALFOFPAIR);
      fssatoms_addlnhpair(a, b, (costof(h.type, h.index) + costof(s.type, s.index)) / 2);
    } else if (stem.image != nullptr) {
      // With one image missing there is no pair, and the other goes in alone at its own cost.
      atomfrom(&stem, costof(s.type, s.index), FSSATOMS_SINGLELNH);
    } else if (head.image != nullptr) {
      atomfrom(&head, costof(h.type, h.index), FSSATOMS_SINGLELNH);
    }
  }
}

void erasecopymarked(int v, void*) {
  if (!mocgraph_vertexisunsafelnh(v)) return;
  const MusicObjectIndex m = moiof(v);
  tm_insist(m.type >= 0 && m.type <= MOC_LEDGERLINE);
  // Marked stems are handled through their pairs. Heads from those pairs are still marked and do
  // come by again; a null image ends their visit.
  if (m.type != MOC_NOTEHEAD && m.type != MOC_SLUR && m.type != MOC_BARLINE) return;
  shaperecord whole = pixerase_copyerase(m.type, m.index);
  if (whole.image == nullptr) return;
  const int cost = costof(m.type, m.index);
  if (m.type == MOC_NOTEHEAD) {
    shaperecord left = {-1, -1, 0, 0, nullptr, -1, -1}, right = left;
    if (bitstrea_verticalsplit(&whole, &left, &right) && left.image != nullptr && right.image != nullptr) {
      // Both halves name the same notehead, and the pair is given the head's full cost.
      left.state = right.state = m.type;
      left.index = right.index = m.index;
      const int a = atomfrom(&left, FSSATOMS_HALFCOST, FSSATOMS_HALFOFPAIR);
      const int b = atomfrom(&right, FSSATOMS_HALFCOST, FSSATOMS_HALFOFPAIR);
      fssatoms_addlnhpair(a, b, cost);
      bitstrea_freeimage(&whole);
      return;
    }
    // The split may have yielded one half only; it is dropped and the head goes in whole.
    bitstrea_freeimage(&left);
    bitstrea_freeimage(&right);
  }
  atomfrom(&whole, cost, FSSATOMS_SINGLELNH);
}

}  // namespace

void ambigres_copyeraseoflnh() {
  mocgraph_savecopy();
  ambigres_privateoverlapremoval();
  nofpairs = 0;
  mocgraph_visitvertices(markfssambiguous, nullptr);
  // Runs after the first pass, so a stem's verdict on a head is the later mark.
  mocgraph_visitvertices(markambiguousstemheads, nullptr);
  // Sure objects go first, so that the copies below are cut from a page they have already left.
  mocgraph_visitvertices(eraseunmarked, nullptr);
  // Must precede erasecopymarked, which would otherwise take the paired heads by themselves and
  // leave their stems without a partner.
  erasecopystemheads();
  mocgraph_visitvertices(erasecopymarked, nullptr);
  heapmem_free(&pairs);
  // pairroom must fall with the array: a stale value would let addpair store without allocating.
  nofpairs = pairroom = 0;
  mocgraph_restorecopy();
}
