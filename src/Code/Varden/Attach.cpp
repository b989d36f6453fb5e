// The attach step; see Attach.h.
//
//   chordcanbeattachedto        which chords a kind of object may take
//   attach_findnearest...       the linear searches over a stave's chords
//   attachslurinsys             slur ends by cost, within 8 stave spacings
//   pairsystems                 slurs running on from one system to the next
//   doalltieflagsinsys          tie flags from the resolved ends
//   attach_lyrics               nearest chord, lowest voice, then one a chord
//   attachdynamicsinsystem      dynamics and hairpins, with a move to the
//                               neighbouring stave when their own has none
//   flow controls, floating symbols, stave texts: in place, never moving
#include "Code/Varden/Attach.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Code/Varden/Config.h"
#include "Code/Varden/Environ.h"
#include "Code/Varden/Heapmem.h"
#include "Code/Varden/Intmath.h"
#include "Code/Varden/Mscrptio.h"
#include "Code/Varden/Mscrutil.h"

namespace {

// Stands for an end no note can serve. Every comparison with it is a strict less-than, so a
// candidate still at this value never replaces anything and the indices beside it stay -1.
constexpr int kInfinite = INT_MAX;
constexpr int kMaxSlurCost = 128;    // eight stave spacings
constexpr int kSlurReach = 64;       // chords costed beyond the slur's span
constexpr int kSlurEndInset = 10;    // from the heads' middle to the slur's end
constexpr int kSlurHeadClear = 8;    // half a spacing between the end and its head

bool formatisniff() { return std::strcmp(config_outputformat(), "NIFF") == 0; }

// With NIFF output any chord passes. Otherwise a chord needs a voice of 0 or more and a possible
// time, but a grace chord is excused from the time test.
bool hastimeandvoice(const MScriptChord* c) {
  if (formatisniff()) return true;
  if (c->voiceID < 0) return false;
  return mscrptio_chordisgrace(c) || !niffratisimpossible(c->time);
}

// The row of a note below its stave's top line.
int noterow(const MScriptStave& st, int p) { return idiv(st.size * (8 * p + 32), 64); }

MScriptSystem& systemof(MScriptScore* score, int page, int system) { return score->pages[page].systems[system]; }

// Gives null for a bar or item out of range, -1 included, and for an item that is not a chord, so
// callers can pass unattached indices.
const MScriptChord* chordat(const MScriptStave& st, int bar, int item) {
  if (bar < 0 || bar >= st.nofbars || item < 0 || item >= st.bars[bar].nofitems) return nullptr;
  const MScriptBarItem& it = st.bars[bar].items[item];
  return it.kind == MSCRIPT_CHORD ? &it.chord : nullptr;
}

// ------------------------------------------------------------------ slurs

struct endcost {
  int cost = kInfinite;
  int stave = -1, bar = -1, item = -1, note = -1;
};

// The cheapest note of a chord for one end of a slur; `row` is relative to
// the stave's top line.
int costslurtoheads(const MScriptSlurEtc* slur, const MScriptStave& st, const MScriptChord* c, bool leftend, int row,
                    int* note) {
  tm_insist(slur != nullptr && c != nullptr && note != nullptr);
  const int x = mscrptio_xposnofchordforcmp(c);
  int horizontal;
  if (leftend) {
    // The left end may take a chord up to 10 columns to its right, and the ideal chord lies 10 to
    // its left. Horizontal distance counts double: for a left end at column 200, a chord at 190
    // costs 0, one at 205 costs 30 and one at 211 is refused. The right end mirrors this.
    if (x > slur->leftpt.column + kSlurEndInset) return kInfinite;
    horizontal = 2 * std::abs((slur->leftpt.column - kSlurEndInset) - x);
  } else {
    if (x < slur->rightpt.column - kSlurEndInset) return kInfinite;
    horizontal = 2 * std::abs((slur->rightpt.column + kSlurEndInset) - x);
  }
  int best = kInfinite;
  for (int n = 0; n < c->nofnotes && n < MSCRIPT_MAXNOTES; ++n) {
    const int r = noterow(st, c->notes[n].p);
    int vertical;
    // The sign of the radius says on which side of the end the head must lie. Negative wants it
    // below, ideally 8 rows down: for an end at row 40, a note at row 48 costs 0, one at 32 costs
    // 16 and one at 31 is skipped. Positive is the mirror image, with the head above.
    if (slur->radius < 0) {
      if (r < row - kSlurHeadClear) continue;
      vertical = std::abs((row + kSlurHeadClear) - r);
    } else if (slur->radius > 0) {
      if (r > row + kSlurHeadClear) continue;
      vertical = std::abs((row - kSlurHeadClear) - r);
    } else {
      // A radius of 0 gives no side to look on, so no note is costed, the result stays kInfinite
      // and the slur end remains unattached.
      continue;
    }
    if (horizontal + vertical < best) {
      best = horizontal + vertical;
      *note = n;
    }
  }
  return best;
}

void slurtochordcost(const MScriptSlurEtc* slur, const MScriptSystem& sys, int k, int b, int i, endcost* left,
                     endcost* right) {
  const MScriptStave& st = sys.staves[k];
  const MScriptChord* c = &st.bars[b].items[i].chord;
  if (!chordcanbeattachedto(c, ATTACH_SLUREND)) return;
  // Slur rows count from the system's top but note rows from the stave's top line, so the stave's
  // offset in the system is taken off before the two are compared.
  const int drop = st.top - sys.top;
  int note = -1;
  int cost = costslurtoheads(slur, st, c, true, slur->leftpt.row - drop, &note);
  if (cost < left->cost) *left = endcost{cost, k, b, i, note};
  // The note index is shared by both calls. When this call finds nothing, it may still hold the
  // left end's note, but the cost is then kInfinite, which cannot beat the right end's best, so
  // the stale index is never stored.
  cost = costslurtoheads(slur, st, c, false, slur->rightpt.row - drop, &note);
  if (cost < right->cost) *right = endcost{cost, k, b, i, note};
}

// Finds each end's cheapest chord on the two staves around the slur's mean height, both ends being
// costed in one sweep. The ends are independent and may land on different staves.
void attachslurinsys(MScriptScore* score, int page, int system, int s, attach_slurcallback callback) {
  MScriptSystem& sys = systemof(score, page, system);
  MScriptSlurEtc* slur = &sys.slurs[s];
  const int oldleft = slur->leftstave, oldright = slur->rightstave;
  // A stave of -1 is what marks an end as unattached. The bar, item and note fields are not reset,
  // so they mean something only while the stave is 0 or more.
  slur->leftstave = slur->rightstave = -1;
  const int mean = (slur->leftpt.row + slur->rightpt.row) / 2;
  int above = 0;
  while (above < sys.nofstaves && sys.staves[above].top - sys.top < mean) ++above;
  // The loop above stops at the first stave whose top is not above the mean row. With stave tops
  // at 0, 100 and 200 and a mean of 130 it stops at 2, so staves 1 and 2 are tried. A slur above
  // the first stave or below the last has only one real candidate, and the other index is skipped.
  endcost left, right;
  for (int k = above - 1; k <= above; ++k) {
    if (k < 0 || k >= sys.nofstaves) continue;
    const MScriptStave& st = sys.staves[k];
    for (int b = 0; b < st.nofbars; ++b)
      for (int i = 0; i < st.bars[b].nofitems; ++i) {
        const MScriptBarItem& it = st.bars[b].items[i];
        if (it.kind != MSCRIPT_CHORD) continue;
        const int x = mscrptio_xposnofchordforcmp(&it.chord);
        if (x < slur->leftpt.column - kSlurReach || x > slur->rightpt.column + kSlurReach) continue;
        slurtochordcost(slur, sys, k, b, i, &left, &right);
      }
  }
  // The limit is inclusive. Since columns count double, a cost of 128 is reached 64 columns from
  // the ideal point when the height fits exactly.
  if (left.cost <= kMaxSlurCost) {
    slur->leftstave = left.stave;
    slur->leftbar = left.bar;
    slur->leftitem = left.item;
    slur->leftnote = left.note;
  }
  if (right.cost <= kMaxSlurCost) {
    slur->rightstave = right.stave;
    slur->rightbar = right.bar;
    slur->rightitem = right.item;
    slur->rightnote = right.note;
  }
  // Only a change of stave at either end is reported, which includes an end becoming attached or
  // unattached. A move to another chord on the same stave is not.
  if (callback != nullptr && (slur->leftstave != oldleft || slur->rightstave != oldright)) callback(page, system, s);
}

void attachslursinsys(MScriptScore* score, int page, int system, attach_slurcallback callback) {
  for (int s = 0; s < systemof(score, page, system).nofslurs; ++s) attachslurinsys(score, page, system, s, callback);
}

// The comparison column of a stave's last (or first) chord; 0 when none.
int lastchordcolumn(const MScriptStave& st) {
  for (int b = st.nofbars - 1; b >= 0; --b)
    for (int i = st.bars[b].nofitems - 1; i >= 0; --i)
      if (st.bars[b].items[i].kind == MSCRIPT_CHORD) return mscrptio_xposnofchordforcmp(&st.bars[b].items[i].chord);
  return 0;
}

// A stave without chords gives 0, and as pairsystems wants a slur to start before this column,
// slurs at column 0 or beyond then find no pairing on that stave.
int firstchordcolumn(const MScriptStave& st) {
  for (int b = 0; b < st.nofbars; ++b)
    for (int i = 0; i < st.bars[b].nofitems; ++i)
      if (st.bars[b].items[i].kind == MSCRIPT_CHORD) return mscrptio_xposnofchordforcmp(&st.bars[b].items[i].chord);
  return 0;
}

// Partners are indices into the slur array of the neighbouring system. They must be cleared before
// pairsystems runs, since it links only slurs whose partner is still -1.
void clearpartners(MScriptSystem& sys) {
  for (int s = 0; s < sys.nofslurs; ++s) sys.slurs[s].leftpartner = sys.slurs[s].rightpartner = -1;
}

// Joins the two halves of a slur broken between system a and the next. The first half has only its
// left end attached and runs past its stave's last chord; the second has only its right end
// attached and starts before the first chord. Both must be on the same stave index, and the ends
// of both systems must already be resolved. It does nothing when there is no next system.
void pairsystems(MScriptScore* score, mscrutil_syspos a, attach_slurcallback callback) {
  const mscrutil_syspos bpos = mscrutil_nextsystem(score, a);
  if (a.page < 0 || bpos.page < 0) return;
  MScriptSystem& A = systemof(score, a.page, a.system);
  MScriptSystem& B = systemof(score, bpos.page, bpos.system);
  for (int s = 0; s < A.nofslurs; ++s) {
    MScriptSlurEtc& sl = A.slurs[s];
    const int k = sl.leftstave;
    if (k < 0 || k >= A.nofstaves || A.staves[k].stavelink != k || k >= B.nofstaves) continue;
    if (sl.rightstave >= 0) continue;
    if (!(lastchordcolumn(A.staves[k]) < sl.rightpt.column)) continue;
    const int firstcol = firstchordcolumn(B.staves[k]);
    // Heights are taken from each stave's own top so that they compare across systems. A right end
    // at row 130 on a stave 100 below its system's top gives 30; a left end at row 25 on a stave
    // at the system's top gives 25, so the distance is 5.
    const int aheight = sl.rightpt.row - (A.staves[k].top - A.top);
    int best = -1, bestdistance = kInfinite;
    for (int t = 0; t < B.nofslurs; ++t) {
      const MScriptSlurEtc& tl = B.slurs[t];
      if (tl.leftstave >= 0 || tl.rightstave != k || !(tl.leftpt.column < firstcol)) continue;
      const int d = std::abs(aheight - (tl.leftpt.row - (B.staves[k].top - B.top)));
      if (d < bestdistance) {
        bestdistance = d;
        best = t;
      }
    }
    // The nearest half is picked before asking whether it is taken. If an earlier slur already
    // holds it, this slur stays unpaired and does not fall back to the second nearest.
    if (best < 0 || sl.rightpartner != -1 || B.slurs[best].leftpartner != -1) continue;
    sl.rightpartner = best;
    B.slurs[best].leftpartner = s;
    if (callback != nullptr) {
      callback(a.page, a.system, s);
      callback(bpos.page, bpos.system, best);
    }
  }
}

bool samenote(const slurend& x, const slurend& y) {
  return x.sym.page == y.sym.page && x.sym.system == y.sym.system && x.sym.stave == y.sym.stave &&
         x.sym.bar == y.sym.bar && x.sym.item == y.sym.item && x.note == y.note;
}

// Sets each slur's tie flag from the notes at its two resolved ends and copies it to the partner
// half. It needs the ends and partners to be settled first. A slur with an unresolved end keeps
// the flag it had.
void doalltieflagsinsys(MScriptScore* score, int page, int system, attach_slurcallback callback) {
  MScriptSystem& sys = systemof(score, page, system);
  for (int s = 0; s < sys.nofslurs; ++s) {
    const slurend l = mscrutil_findleftofslur(score, page, system, s);
    const slurend r = mscrutil_findrightofslur(score, page, system, s);
    if (l.sym.page < 0 || r.sym.page < 0) continue;
    bool shared = false;
    for (int o = 0; o < sys.nofslurs && !shared; ++o) {
      // A slur that starts or ends on the same note as one already flagged as a tie is left as it
      // is. The flags are read as they now stand, so those set earlier in this loop count too, and
      // list order matters.
      if (o == s || !sys.slurs[o].tie) continue;
      const slurend ol = mscrutil_findleftofslur(score, page, system, o);
      const slurend orr = mscrutil_findrightofslur(score, page, system, o);
      shared = (ol.sym.page >= 0 && samenote(ol, l)) || (orr.sym.page >= 0 && samenote(orr, r));
    }
    if (shared) continue;
    MScriptSlurEtc& sl = sys.slurs[s];
    const unsigned char tie = mscrutil_headsaretieable(score, l, r) ? 1 : 0;
    const bool changed = sl.tie != tie;
    sl.tie = tie;
    // Both halves of a broken slur must carry the same flag. A slur never has both partners:
    // pairsystems gives a right partner only to a slur with its left end attached, and a left
    // partner only to one whose left end is not.
    if (sl.leftpartner >= 0) {
      const mscrutil_syspos prev = mscrutil_prevsystem(score, {page, system});
      tm_insist(prev.page >= 0);
      MScriptSystem& ps = systemof(score, prev.page, prev.system);
      tm_insist(sl.leftpartner < ps.nofslurs);
      ps.slurs[sl.leftpartner].tie = tie;
    } else if (sl.rightpartner >= 0) {
      const mscrutil_syspos next = mscrutil_nextsystem(score, {page, system});
      tm_insist(next.page >= 0);
      MScriptSystem& ns = systemof(score, next.page, next.system);
      tm_insist(sl.rightpartner < ns.nofslurs);
      ns.slurs[sl.rightpartner].tie = tie;
    }
    if (changed && callback != nullptr) callback(page, system, s);
  }
}

// ----------------------------------------------------------------- lyrics

int lowness(const MScriptChord* c) {
  // A larger p lies lower on the stave, so the largest one is the chord's lowest note.
  int low = -100;
  for (int n = 0; n < c->nofnotes && n < MSCRIPT_MAXNOTES; ++n) low = imax(low, c->notes[n].p);
  // Stem direction is meant to outweigh pitch: a down-stem chord with p 2 scores 102, while an
  // up-stem chord with p 6 scores -94. A chord with a virtual stem is ranked by its notes alone.
  if (!c->virtualstem) low += c->stemup ? -100 : 100;
  return low;
}

// The first pass lets each syllable choose its chord freely, so several may choose the same one.
// The second leaves one syllable a chord within each line. Lines do not compete, so several verses
// can share a chord.
void attachlyricsinstave(MScriptStave& st) {
  for (int l = 0; l < st.noflyriclines; ++l) {
    MScriptLyricLine& line = st.lyriclines[l];
    for (int e = 0; e < line.nofelements; ++e) {
      MScriptLyricElement& el = line.elements[e];
      el.bar = el.item = -1;
      if (el.text$[0] == '\0') continue;
      attach_findnearestchordtosyllable(&st, el.midc, el.text$, &el.bar, &el.item);
    }
  }
  for (int l = 0; l < st.noflyriclines; ++l) {
    MScriptLyricLine& line = st.lyriclines[l];
    for (int e = 0; e < line.nofelements; ++e) {
      const MScriptLyricElement& el = line.elements[e];
      if (el.bar < 0) continue;
      const MScriptChord* c = chordat(st, el.bar, el.item);
      tm_insist(c != nullptr);
      const int x = mscrptio_xposnofchordforcmp(c);
      int keep = -1, best = kInfinite;
      // The element itself is among the matches, so a keeper is always found. For a chord at
      // column 300 with syllables centred on 290 and 305, the second is kept and the first
      // released; on equal distances the earlier element stays.
      for (int o = 0; o < line.nofelements; ++o) {
        const MScriptLyricElement& other = line.elements[o];
        if (other.bar != el.bar || other.item != el.item) continue;
        const int d = std::abs(other.midc - x);
        if (d < best) {
          best = d;
          keep = o;
        }
      }
      for (int o = 0; o < line.nofelements; ++o) {
        MScriptLyricElement& other = line.elements[o];
        if (o != keep && other.bar == el.bar && other.item == el.item) other.bar = other.item = -1;
      }
    }
  }
}

// --------------------------------------------------------------- dynamics

struct gathered {
  // A working copy; the stave beside it starts as the owner and becomes the neighbour when the
  // dynamic moves, deciding which array it is written back to.
  MScriptDynamic dynamic;
  int stave;
};

bool ishairpin(const MScriptDynamic& d) { return d.type == Hairpindim || d.type == Hairpincres; }

// Works on copies of all the system's dynamics, because one may change stave. The staves' arrays
// are left alone until every dynamic is decided, and are then refilled from the list.
void attachdynamicsinsystem(MScriptSystem& sys) {
  int total = 0;
  for (int k = 0; k < sys.nofstaves; ++k) total += sys.staves[k].nofdynamics;
  if (total == 0) return;
  std::vector<gathered> list;
  list.reserve(size_t(total));
  for (int k = 0; k < sys.nofstaves; ++k) {
    MScriptStave& st = sys.staves[k];
    for (int i = 0; i < st.nofdynamics; ++i) list.push_back(gathered{st.dynamics[i], k});
  }
  tm_insist(int(list.size()) == total);
  for (gathered& g : list) {
    MScriptDynamic& d = g.dynamic;
    const MScriptStave& own = sys.staves[g.stave];
    // The dynamic's row within its stave picks the one neighbour that may be tried: the stave
    // below from row 32 on, the stave above otherwise.
    const int neighbour = d.r >= 32 ? g.stave + 1 : g.stave - 1;
    const bool hasneighbour = neighbour >= 0 && neighbour < sys.nofstaves;
    if (!ishairpin(d)) {
      d.endbar = d.enditem = -1;
      attach_findnearestchordtoxposn(&own, d.c, &d.bar, &d.item, ATTACH_DYNAMIC);
      // The search has no distance limit, so this happens only when the own stave has no chord at
      // all that can take a dynamic, not when the nearest is far off.
      if (d.bar < 0 && hasneighbour) {
        int bar, item;
        attach_findnearestchordtoxposn(&sys.staves[neighbour], d.c, &bar, &item, ATTACH_DYNAMIC);
        if (bar >= 0) {
          d.bar = bar;
          d.item = item;
          // Rebases the row to the new stave so that the dynamic keeps its place on the page: row
          // 90 on a stave whose top is 100 becomes -30 on one whose top is 220, both being row
          // 190.
          d.r += own.top - sys.staves[neighbour].top;
          g.stave = neighbour;
        }
      }
    } else {
      attach_findnearestchordtoxposn(&own, d.c0, &d.bar, &d.item, ATTACH_DYNAMIC);
      attach_findnearestchordtoxposn(&own, d.c1, &d.endbar, &d.enditem, ATTACH_DYNAMIC);
      if ((d.bar < 0 || d.endbar < 0) && hasneighbour) {
        // Only both ends on the neighbour move the hairpin; otherwise it
        // keeps what its own stave gave.
        const MScriptStave& other = sys.staves[neighbour];
        int bar, item, endbar, enditem;
        attach_findnearestchordtoxposn(&other, d.c0, &bar, &item, ATTACH_DYNAMIC);
        attach_findnearestchordtoxposn(&other, d.c1, &endbar, &enditem, ATTACH_DYNAMIC);
        if (bar >= 0 && endbar >= 0) {
          d.bar = bar;
          d.item = item;
          d.endbar = endbar;
          d.enditem = enditem;
          d.r += own.top - other.top;
          g.stave = neighbour;
        }
      }
    }
  }
  int placed = 0;
  for (int k = 0; k < sys.nofstaves; ++k) {
    MScriptStave& st = sys.staves[k];
    int n = 0;
    for (const gathered& g : list)
      if (g.stave == k) ++n;
    // Each stave's array is refilled in list order; it grows when
    // dynamics moved in.
    if (n > st.nofdynamics) {
      // The old count serves as the array's capacity, so it must be compared before it is reset
      // below. Freeing the old array loses nothing, as its contents are already in the list.
      MScriptDynamic* grown = nullptr;
      heapmem_zalloc(&grown, n * int(sizeof(MScriptDynamic)));
      heapmem_free(&st.dynamics);
      st.dynamics = grown;
    }
    st.nofdynamics = 0;
    for (const gathered& g : list)
      if (g.stave == k) st.dynamics[st.nofdynamics++] = g.dynamic;
    placed += st.nofdynamics;
  }
  tm_insist(placed == total);
}

}  // namespace

// Rests may take texts, flow controls and floating symbols, but not lyrics, dynamics or slur ends.
// Grace chords may take slur ends, flow controls and floating symbols. The split-syllable kind
// alone skips the time and voice test, and an unknown kind is refused.
int chordcanbeattachedto(const MScriptChord* c, int kind) {
  const bool rest = mscrptio_chordisarest(c) != 0;
  const bool grace = mscrptio_chordisgrace(c) != 0;
  switch (kind) {
    case ATTACH_LYRIC:
    case ATTACH_DYNAMIC: return hastimeandvoice(c) && !rest && !grace;
    case ATTACH_STAVETEXT:
    case ATTACH_ANY: return hastimeandvoice(c) && !grace;
    case ATTACH_FLOWCONTROL:
    case ATTACH_FLOATINGSYMBOL: return hastimeandvoice(c);
    case ATTACH_SLUREND: return hastimeandvoice(c) && !rest;
    case ATTACH_SPLITSYLLABLE: return !rest && !grace;
    default: return 0;
  }
}

// Gives -1 for both indices when no chord is eligible. There is no limit on distance, so callers
// that need one must test it themselves. Of two chords equally near, the first in bar and item
// order wins.
void attach_findnearestchordtoxposn(const MScriptStave* stave, int column, int* bar, int* item, int kind) {
  *bar = *item = -1;
  int best = kInfinite;
  for (int b = 0; b < stave->nofbars; ++b)
    for (int i = 0; i < stave->bars[b].nofitems; ++i) {
      const MScriptBarItem& it = stave->bars[b].items[i];
      if (it.kind != MSCRIPT_CHORD || !chordcanbeattachedto(&it.chord, kind)) continue;
      const int d = std::abs(mscrptio_xposnofchordforcmp(&it.chord) - column);
      if (d < best) {
        best = d;
        *bar = b;
        *item = i;
      }
    }
}

// Takes the nearest chord at or to the right of the column, one exactly on it included. Both
// indices are -1 when every eligible chord lies to the left.
void attach_findnearestchordafterxposn(const MScriptStave* stave, int column, int* bar, int* item, int kind) {
  *bar = *item = -1;
  int best = kInfinite;
  for (int b = 0; b < stave->nofbars; ++b)
    for (int i = 0; i < stave->bars[b].nofitems; ++i) {
      const MScriptBarItem& it = stave->bars[b].items[i];
      if (it.kind != MSCRIPT_CHORD || !chordcanbeattachedto(&it.chord, kind)) continue;
      const int d = mscrptio_xposnofchordforcmp(&it.chord) - column;
      if (d >= 0 && d < best) {
        best = d;
        *bar = b;
        *item = i;
      }
    }
}

void attach_findnearestchordtosyllable(const MScriptStave* stave, int column, const char* text, int* bar,
                                       int* item) {
  int b, i;
  attach_findnearestchordtoxposn(stave, column, &b, &i, ATTACH_LYRIC);
  *bar = *item = -1;
  if (b < 0) return;
  // Of the chords sounding with it, the lowest voice takes the syllable.
  const MScriptBar& br = stave->bars[b];
  // Only chords of the same bar with the same time index compete, and the chord found above is
  // among them, so there is always a choice. On equal lowness the earlier item wins.
  const int slice = br.items[i].chord.timeindex;
  int chosen = i, low = INT_MIN;
  for (int j = 0; j < br.nofitems; ++j) {
    const MScriptBarItem& it = br.items[j];
    if (it.kind != MSCRIPT_CHORD || !chordcanbeattachedto(&it.chord, ATTACH_LYRIC) || it.chord.timeindex != slice)
      continue;
    if (lowness(&it.chord) > low) {
      low = lowness(&it.chord);
      chosen = j;
    }
  }
  const int d = std::abs(column - mscrptio_xposnofchordforcmp(&br.items[chosen].chord));
  // The reach grows with the text, counted as 8 columns a character, up to 64. For four characters
  // w is 32: a distance of 42 gives 126 - 64 = 62 and passes, 43 gives 65 and fails. From eight
  // characters on, the limit is simply 64.
  const int w = 8 * int(strnlen(text, MSCRIPT_LYRICTEXTSIZE));
  const bool near = d <= w ? d <= 64 : 3 * d - 2 * w <= 64;
  if (!near) return;
  *bar = b;
  *item = chosen;
}

// Each pass covers the whole score before the next starts. Pairing reads the resolved ends of the
// following system and writes partners into it, so clearing system by system between pairings
// would wipe links just made. Tie flags come last because they are copied along those links.
void attach_slurs(MScriptScore* score, attach_slurcallback callback) {
  for (int p = 0; p < score->nofpages; ++p)
    for (int y = 0; y < score->pages[p].nofsystems; ++y) attachslursinsys(score, p, y, callback);
  for (int p = 0; p < score->nofpages; ++p)
    for (int y = 0; y < score->pages[p].nofsystems; ++y) clearpartners(score->pages[p].systems[y]);
  for (int p = 0; p < score->nofpages; ++p)
    for (int y = 0; y < score->pages[p].nofsystems; ++y) pairsystems(score, {p, y}, callback);
  for (int p = 0; p < score->nofpages; ++p)
    for (int y = 0; y < score->pages[p].nofsystems; ++y) doalltieflagsinsys(score, p, y, callback);
}

// Redoes one system after a change. The neighbours' links towards it are dropped as well, since
// they are indices that may no longer fit, and then both borders are paired again. The neighbours'
// own slur ends are not recomputed.
void attach_slursinonesys(MScriptScore* score, int page, int system, attach_slurcallback callback) {
  attachslursinsys(score, page, system, callback);
  MScriptSystem& sys = systemof(score, page, system);
  for (int s = 0; s < sys.nofslurs; ++s) sys.slurs[s].leftpartner = sys.slurs[s].rightpartner = -1;
  const mscrutil_syspos next = mscrutil_nextsystem(score, {page, system});
  const mscrutil_syspos prev = mscrutil_prevsystem(score, {page, system});
  if (next.page >= 0) {
    MScriptSystem& ns = systemof(score, next.page, next.system);
    for (int s = 0; s < ns.nofslurs; ++s) ns.slurs[s].leftpartner = -1;
  }
  if (prev.page >= 0) {
    MScriptSystem& ps = systemof(score, prev.page, prev.system);
    for (int s = 0; s < ps.nofslurs; ++s) ps.slurs[s].rightpartner = -1;
    pairsystems(score, prev, callback);
  }
  pairsystems(score, {page, system}, callback);
  doalltieflagsinsys(score, page, system, callback);
}

// Returns 1 when both ends resolve to different chords; two notes of one chord do not count. If
// the left end's stave has its voices split, both ends must also be chords with the same stem
// direction.
int attach_slurisattached(const MScriptScore* score, int page, int system, int slur) {
  const slurend l = mscrutil_findleftofslur(score, page, system, slur);
  const slurend r = mscrutil_findrightofslur(score, page, system, slur);
  if (l.sym.page < 0 || r.sym.page < 0) return 0;
  const MScriptStave& st = score->pages[l.sym.page].systems[l.sym.system].staves[l.sym.stave];
  if (st.voicessplit) {
    const MScriptBarItem* a = mscrutil_symbolfromindex(score, l.sym);
    const MScriptBarItem* b = mscrutil_symbolfromindex(score, r.sym);
    if (a->kind != MSCRIPT_CHORD || b->kind != MSCRIPT_CHORD || a->chord.stemup != b->chord.stemup) return 0;
  }
  return (l.sym.page != r.sym.page || l.sym.system != r.sym.system || l.sym.stave != r.sym.stave ||
          l.sym.bar != r.sym.bar || l.sym.item != r.sym.item)
             ? 1
             : 0;
}

void attach_lyrics(MScriptScore* score) {
  for (int p = 0; p < score->nofpages; ++p)
    for (int y = 0; y < score->pages[p].nofsystems; ++y) {
      MScriptSystem& sys = score->pages[p].systems[y];
      for (int k = 0; k < sys.nofstaves; ++k) attachlyricsinstave(sys.staves[k]);
    }
}

void attach_dynamics(MScriptScore* score) {
  for (int p = 0; p < score->nofpages; ++p)
    for (int y = 0; y < score->pages[p].nofsystems; ++y) attachdynamicsinsystem(score->pages[p].systems[y]);
}

void attach_flowcontrols(MScriptScore* score) {
  for (int p = 0; p < score->nofpages; ++p)
    for (int y = 0; y < score->pages[p].nofsystems; ++y) {
      MScriptSystem& sys = score->pages[p].systems[y];
      for (int k = 0; k < sys.nofstaves; ++k) {
        MScriptStave& st = sys.staves[k];
        for (int i = 0; i < st.nofflowcontrols; ++i) {
          MScriptFlowControl& f = st.flowcontrols[i];
          // Codas and segnos are points and take the nearest chord on either side, with no end.
          // Endings span a range, so each of their two columns takes the first chord at or after
          // it. Other types keep the indices they had.
          if (f.type == Coda || f.type == Segno) {
            f.endbar = f.enditem = -1;
            attach_findnearestchordtoxposn(&st, f.c, &f.bar, &f.item, ATTACH_FLOWCONTROL);
          } else if (f.type >= Ending1 && f.type <= Ending4) {
            attach_findnearestchordafterxposn(&st, f.c0, &f.bar, &f.item, ATTACH_FLOWCONTROL);
            attach_findnearestchordafterxposn(&st, f.c1, &f.endbar, &f.enditem, ATTACH_FLOWCONTROL);
          }
        }
      }
    }
}

void attach_floatingsymbols(MScriptScore* score) {
  for (int p = 0; p < score->nofpages; ++p)
    for (int y = 0; y < score->pages[p].nofsystems; ++y) {
      MScriptSystem& sys = score->pages[p].systems[y];
      for (int k = 0; k < sys.nofstaves; ++k) {
        MScriptStave& st = sys.staves[k];
        for (int i = 0; i < st.noffloatingsymbols; ++i) {
          MScriptFloatingSymbol& f = st.floatingsymbols[i];
          // Relies on the order of the type enumeration: types after this one are not attached
          // here and keep their bar and item.
          if (f.type <= OrnamentInvertedTurn)
            attach_findnearestchordafterxposn(&st, f.c, &f.bar, &f.item, ATTACH_FLOATINGSYMBOL);
        }
      }
    }
}

void attach_stavetexts(MScriptScore* score) {
  for (int p = 0; p < score->nofpages; ++p)
    for (int y = 0; y < score->pages[p].nofsystems; ++y) {
      MScriptSystem& sys = score->pages[p].systems[y];
      for (int k = 0; k < sys.nofstaves; ++k) {
        MScriptStave& st = sys.staves[k];
        for (int i = 0; i < st.noftexts; ++i) {
          MScriptStaveText& t = st.texts[i];
          int column = t.c0;
          // For this type the search starts from the text's estimated middle, taking a character
          // as half as wide as it is high: 8 characters of height 20 give 160 / 2 / 2 = 40 columns
          // right of c0. Other types are placed by c0 itself.
          if (t.type == 1) {
            const unsigned chars = unsigned(strnlen(t.text$, MSCRIPT_STAVETEXTSIZE));
            column = t.c0 + int(((chars * unsigned(t.height)) / 2) / 2);
          }
          attach_findnearestchordtoxposn(&st, column, &t.bar, &t.item, ATTACH_STAVETEXT);
        }
      }
    }
}

void attach_all(MScriptScore* score) {
  // No callback is passed, so a run over the whole score does not report single slur changes.
  attach_slurs(score, nullptr);
  attach_lyrics(score);
  attach_dynamics(score);
  attach_flowcontrols(score);
  attach_floatingsymbols(score);
  attach_stavetexts(score);
}
