/*
 * Tidies the stems found on each note head, so that false ones (barlines, neighbours' stems, lines
 * running into another stave or a symbol) are shortened or dropped, and the heads of a chord come
 * to agree. The passes rewrite the note array in place, mostly by changing the stem lengths that
 * the chord tests read, so an edit affects later heads in the same pass as well as later passes.
 * Distances in pixels come from a per-pass GroupMeasures, which measures staves through the shared
 * readScan. A head whose stave cannot be measured is skipped where those distances are needed.
 */
#include "recognition/StemCleanup.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <utility>

#include "document/PageRecord.h"
#include "reading/StaveGeometry.h"
#include "recognition/EngineSymbols.h"
#include "recognition/NoteList.h"
#include "recognition/SymbolList.h"

namespace {

// The highest dodgy value a head or symbol may have and still count; a pass can retire a head by
// raising dodgy above this, without moving the array.
constexpr int kLive = 5;

bool Live(const note& n) { return n.dodgy <= kLive; }
// Stem index k packs two choices: k < 2 is up and the rest down, even k is left and odd k right.
// Lengths count whole stave spaces, and one below MinTailLen is treated as no stem at all.
bool Present(const note& n, int k) { return n.tailLen[k] >= MinTailLen; }
// The stored value is one more than the run, so 4 means 3 spaces and a cleared 0 gives -1, which
// fails every minimum length test.
int Run(const note& n, int k) { return int(n.tailX[k][1]) - 1; }  // unbroken spaces
int Offset(const note& n, int k) { return n.tailX[k][0]; }
// The unbroken part of stem k, never below 0.
int Unbroken(const note& n, int k) { return std::max(0, std::min(int(n.tailLen[k]), Run(n, k))); }
// The clamp lets callers subtract freely: a cut larger than the stem leaves 0.
void Cut(note& n, int k, int len) { n.tailLen[k] = int16_t(std::max(0, len)); }
// With clearRun the run goes to -1 as well, so tests on the run cannot find the stem again;
// without it the run and offset stay readable.
void RemoveStem(note& n, int k, bool clearRun) {
  n.tailLen[k] = 0;
  if (clearRun) n.tailX[k][1] = 0;
}
bool AnyStem(const note& n) {
  for (int k = 0; k < 4; ++k)
    if (Present(n, k)) return true;
  return false;
}

// Heads whose stems the passes handle: up to semibreves, and fret numbers.
bool StemKind(const note& n) { return n.type <= 7 || n.type == 15; }
// Heads that take part as neighbours: filled heads and minims, fret numbers.
bool ChordKind(const note& n) { return n.type < 7 || n.type == 15; }
// The engine's heads keep the engine's stems (its semibreves excepted).
bool OwnStems(const note& n) { return !(g_UseVardenStems && n.bonus >= kEngineBonus && n.type != 7); }

// Strict comparisons: heads whose edges merely touch do not overlap.
bool OverlapX(const note& a, const note& b) { return a.x1 < b.x2 && b.x1 < a.x2; }

// Column of stem k of a head.
int StemColumn(const note& n, int k, int S) {
  // Offsets count inwards from a point Tailstart * S outside the head's edge, so a larger offset
  // moves a left stem rightwards and a right stem leftwards.
  return (k & 1) ? n.x2 + Tailstart * S - Offset(n, k) : n.x1 - Tailstart * S + Offset(n, k);
}

}  // namespace

// Finds a stave's page index. `ingroup` counts from 1 and `staveInGroup` from 0, hence the + 1.
// The walk starts at index `group` and gives up at the first stave of another group, so a group's
// staves must lie together in the array. Gives -1 for a null array, a bad index or no match.
int StaveOfGroup(const stave* staves, int nStaves, int group, int staveInGroup) {
  if (!staves || group < 0 || group >= nStaves) return -1;
  for (int i = group; i < nStaves; ++i) {
    if (staves[i].group != staves[group].group) return -1;
    if (staves[i].ingroup == staveInGroup + 1) return i;
  }
  return -1;
}

// On failure `out` is left untouched.
bool MeasureNoteStave(const stave* staves, int nStaves, int group, int staveInGroup, NoteStave* out) {
  const int s = StaveOfGroup(staves, nStaves, group, staveInGroup);
  if (s < 0) return false;
  StaveContext ctx;
  setSlightShift(staves, s, readScan.dpi, &ctx);
  out->s = s;
  out->S = ctx.SlightShift;
  out->sm = ctx.smSlightShift;
  const double gap = calcStaveGapDbl(staves, nStaves, unsigned(s), &readScan);
  // At least 1, because passes divide by gapInt. A gap of 12.4 gives gapInt 12, while hg keeps the
  // unrounded half, 6.2.
  out->gapInt = std::max(1, int(gap + 0.5));
  out->hg = float(gap * 0.5);
  return true;
}

// Measures a stave on first request and remembers the outcome: 0 is not tried, 1 measured, -1
// failed, so a failing stave is not tried again. The pointer leads into this object and must not
// outlive it.
const NoteStave* GroupMeasures::of(int k) {
  if (k < 0 || k >= kSlots) return nullptr;  // no group holds so many staves
  if (state_[k] == 0) state_[k] = MeasureNoteStave(staves_, n_, group_, k, &m_[k]) ? 1 : -1;
  return state_[k] > 0 ? &m_[k] : nullptr;
}

namespace {

bool SameChordS(const note& na, const note& nb, int S) {
  if (na.stave != nb.stave) return false;
  // Orders the heads left to right; with equal left edges the lower one counts as left.
  const bool aLeft = na.x1 < nb.x1 || (na.x1 == nb.x1 && na.pos < nb.pos);
  const note& l = aLeft ? na : nb;
  const note& r = aLeft ? nb : na;
  // Two ways to share a stem: the heads start within 2 * S of each other with stems on the same
  // side, or the stem runs between them, on the right of the left head and the left of the right
  // one.
  if (r.x1 <= l.x1 + 2 * S && l.tailRight == r.tailRight) return true;
  return l.x2 >= r.x1 - 2 * S && l.tailRight && !r.tailRight;
}

// Judges by the stems present rather than by tailRight. Gives 0 for no shared stem, 1 for heads
// with a stem in the same place, and for a stem between the heads 3 when nb is on the right or 2
// when it is on the left.
int SameChord2S(const note& na, const note& nb, int S) {
  if (na.stave != nb.stave) return 0;
  // The higher head is the right one unless it starts further left.
  bool bRight;
  if (na.pos != nb.pos) {
    const bool bHigher = nb.pos > na.pos;
    const note& hi = bHigher ? nb : na;
    const note& lo = bHigher ? na : nb;
    // Comes down to the larger x1 being right, with ties going to the higher head.
    bRight = bHigher == (hi.x1 >= lo.x1);
  } else {
    bRight = nb.x1 >= na.x1;
  }
  const note& l = bRight ? na : nb;
  const note& r = bRight ? nb : na;
  bool E = false;
  // E means both heads have a stem of the same direction on the same side; F means the left head's
  // right stem meets the right head's left stem, both up or both down.
  for (int k = 0; k < 4; ++k)
    if (Present(l, k) && Present(r, k)) E = true;
  bool F = (Present(l, 1) && Present(r, 0)) || (Present(l, 3) && Present(r, 2));
  // A stemless semibreve has nothing to compare, so position alone decides.
  if ((na.type == 7 && !AnyStem(na)) || (nb.type == 7 && !AnyStem(nb))) E = F = true;
  if (r.x1 - l.x1 < 3 * S && E) return 1;
  if (l.x2 >= r.x1 - 2 * S && F) return nb.x1 >= na.x1 ? 3 : 2;
  return 0;
}

}  // namespace

bool sameChord(const note* notes, const stave* staves, int nStaves, int group, int a, int b) {
  GroupMeasures gm(staves, nStaves, group);
  return SameChordS(notes[a], notes[b], gm.S(notes[a].stave));
}

bool sameChordHeads(const note& a, const note& b, int S) { return SameChordS(a, b, S); }

int sameChord2Heads(const note& a, const note& b, int S) { return SameChord2S(a, b, S); }

int sameChord2(const note* notes, const stave* staves, int nStaves, int group, int a, int b) {
  GroupMeasures gm(staves, nStaves, group);
  return SameChord2S(notes[a], notes[b], gm.S(notes[a].stave));
}

namespace {

// How far (whole spaces, rounded) the heads a second or third apart that
// chain on from head i upwards or downwards, overlapping it, reach beyond it.
int ChordReach(const note* notes, int n, int i, bool up, int gapInt) {
  const note& h = notes[i];
  int cur = i, rows = 0;
  // Each step moves one or two positions the same way, so no head recurs and n steps are enough.
  // Candidates must overlap the starting head, not just the last one reached.
  for (int steps = 0; steps < n; ++steps) {
    int next = -1;
    for (int j = 0; j < n && next < 0; ++j) {
      const note& o = notes[j];
      const int d = up ? o.pos - notes[cur].pos : notes[cur].pos - o.pos;
      if (j != cur && j != i && Live(o) && o.stave == h.stave && o.small == h.small && OverlapX(o, h) && d >= 1 &&
          d <= 2)
        next = j;
    }
    if (next < 0) break;
    cur = next;
    rows = std::abs(notes[cur].y1 - h.y1);
  }
  // Rounds to the nearest space: with a gap of 10, 14 rows give 1 and 15 give 2.
  return (rows + gapInt / 2) / gapInt;
}

}  // namespace

// Turns semibreves with a convincing stem into type 6, then clears the doubt of borderline ones
// that another semibreve supports. The second loop must follow the first, so that converted heads
// no longer count as support.
void FNVconvertSBreves(note* notes, int* count, const stave* staves, int nStaves, int group) {
  GroupMeasures gm(staves, nStaves, group);
  const int n = *count;
  for (int i = 0; i < n; ++i) {
    note& h = notes[i];
    if (h.type != 7 || !Live(h)) continue;
    const NoteStave* m = gm.of(h.stave);
    if (!m) continue;
    const int S = m->S;
    // The outlines of stacked semibreves read as a line along the chord:
    // only what a stem reaches beyond the chord's last head counts.
    const int chordUp = ChordReach(notes, n, i, true, m->gapInt);
    const int chordDown = ChordReach(notes, n, i, false, m->gapInt);
    // With a length and run of 4 and a chord reaching 2 beyond the head, 2 spaces remain, just
    // enough for a stem. One such line lying S or more inside the head's edge vetoes the
    // conversion, even if another stem is good.
    bool stemmed = false, atEdge = true;
    for (int k = 0; k < 4; ++k) {
      const bool long2 = std::min(int(h.tailLen[k]), Run(h, k)) - (k < 2 ? chordUp : chordDown) >= 2;
      if (long2) stemmed = true;
      // A stem through the head's middle is a line crossing a semibreve.
      if (long2 && Offset(h, k) >= S * (1 + Tailstart)) atEdge = false;
    }
    // OwnStems accepts a type 7 head whatever its bonus, but as type 6 a high bonus could shut it
    // out of the later passes, hence the new bonus.
    if (stemmed && atEdge) {
      h.type = 6;
      if (h.bonus >= kEngineBonus) h.bonus = 99;  // its stems are now treated as own stems
    }
  }
  for (int i = 0; i < n; ++i) {
    note& h = notes[i];
    // Only the doubt of exactly 5, the last live value, is lifted; 0 makes the head fully sure.
    if (h.type != 7 || h.dodgy != 5 || h.bonus >= kEngineBonus) continue;
    for (int j = 0; j < n; ++j) {
      const note& o = notes[j];
      if (j != i && o.type == 7 && Live(o) && o.stave == h.stave && OverlapX(h, o)) {
        h.dodgy = 0;
        break;
      }
    }
  }
}

void FNVdeletebadstagtails(note* notes, int* count, const stave* staves, int nStaves, int group) {
  GroupMeasures gm(staves, nStaves, group);
  const int n = *count;
  constexpr int kMaxPartners = 40;
  // Staggered pairs: an up-right stem whose column continues as the
  // down-left stem of lower heads to its right is one line of two voices.
  for (int q = 0; q < n; ++q) {
    // Q is the upper left head of a possible pair, whose up-right stem would run on down the left
    // side of the partners.
    note& Q = notes[q];
    if (!Live(Q) || !StemKind(Q) || !OwnStems(Q) || !Present(Q, 1)) continue;
    const int S = gm.S(Q.stave);
    int partners[kMaxPartners], found = 0;
    bool ended = false;
    for (int r = 0; r < n && found < kMaxPartners; ++r) {
      const note& R = notes[r];
      if (!Live(R) || !ChordKind(R) || R.stave != Q.stave || R.small != Q.small) continue;
      // A higher head beginning at Q's right edge, or a lower one in Q's own column more than one
      // position down, shows that the line belongs to a larger chord, so nothing is changed.
      if ((std::abs(R.x1 - Q.x2) <= 2 * S && R.pos > Q.pos) || (std::abs(R.x1 - Q.x1) <= 2 * S && R.pos < Q.pos - 1)) {
        ended = true;
        break;
      }
      // The engine's heads end a pair but keep their own stems.
      if (OwnStems(R) && Present(R, 2) && R.pos <= Q.pos && std::abs(R.x1 - Q.x2) <= 2 * S) partners[found++] = r;
    }
    if (ended || found == 0) continue;
    // Q keeps just its up-right stem and the partners just their down-left ones. The runs are
    // cleared too.
    for (int k : {0, 2, 3}) RemoveStem(Q, k, true);
    for (int p = 0; p < found; ++p)
      for (int k : {0, 1, 3}) RemoveStem(notes[partners[p]], k, true);
  }
  // Unusual sides: an up-left stem needs a head on its left sharing it, a
  // down-right stem one on its right.
  for (int i = 0; i < n; ++i) {
    note& h = notes[i];
    if (!Live(h) || !StemKind(h) || !OwnStems(h) || (!Present(h, 0) && !Present(h, 3))) continue;
    bool upLeft = false, downRight = false;
    for (int j = 0; j < n; ++j) {
      const note& o = notes[j];
      if (j == i || !Live(o) || !ChordKind(o) || o.stave != h.stave || o.small != h.small) continue;
      // The argument order matters: 2 puts the other head on the left of h, 3 on its right. Stems
      // dropped earlier in this loop already count as absent here.
      const int c = SameChord2S(notes[i], notes[j], gm.S(notes[i].stave));
      if (c == 2) upLeft = true;
      if (c == 3) downRight = true;
    }
    if (!upLeft) RemoveStem(h, 0, false);
    if (!downRight) RemoveStem(h, 3, false);
  }
}

// Cuts a doubtful stem back to its unbroken run, provided the head has another stem that is solid;
// a head with nothing better keeps what it has.
void FNVdeldodgys(note* notes, int* count, const stave* staves, int nStaves, int group) {
  GroupMeasures gm(staves, nStaves, group);
  for (int i = 0; i < *count; ++i) {
    note& h = notes[i];
    if (!Live(h) || !StemKind(h) || !OwnStems(h)) continue;
    const int S = gm.S(h.stave);
    bool solid[4];
    int nSolid = 0;
    for (int k = 0; k < 4; ++k) {
      // Solid means unbroken for at least MinTailLen; a left stem must also begin 2 * S or more
      // inwards.
      solid[k] = Present(h, k) && Run(h, k) >= MinTailLen && ((k & 1) || Offset(h, k) >= 2 * S);
      nSolid += solid[k];
    }
    if (nSolid == 0) continue;
    for (int k = 0; k < 4; ++k) {
      // Subtracting the stem itself asks whether a different stem is solid.
      if (nSolid - solid[k] == 0 || !Present(h, k)) continue;
      // A left stem doubted for its offset alone has a long enough run, so it loses its broken end
      // but stays present.
      if (Run(h, k) < MinTailLen || (!(k & 1) && Offset(h, k) < 2 * S)) Cut(h, k, std::min(int(h.tailLen[k]), Run(h, k)));
    }
  }
}

// Drops a stem that is really a nearby barline. The head must have stems on both sides, so the
// loss of one side still leaves it a stem.
void FNVdelbarliners(note* notes, int* count, const symbol* symbols, const int* nSymbols, const stave* staves,
                     int nStaves, int group) {
  GroupMeasures gm(staves, nStaves, group);
  if (!symbols || !nSymbols) return;
  for (int i = 0; i < *count; ++i) {
    note& h = notes[i];
    if (!Live(h) || !StemKind(h) || !OwnStems(h)) continue;
    if (!(Present(h, 0) || Present(h, 2)) || !(Present(h, 1) || Present(h, 3))) continue;
    const NoteStave* mp = gm.of(h.stave);
    if (!mp) continue;
    const NoteStave& m = *mp;
    const stave& st = staves[m.s];
    const int f = st.y1 + GetStaveYL(staves, m.s, 0, h.x1, &readScan);
    const int b = st.y1 + GetStaveYL(staves, m.s, std::max(0, st.nlines - 1), h.x1, &readScan);
    // A quarter of the stave's height, used both as the head's height and as the length of one
    // stem space.
    const int t = (b - f) / 4;
    const int centre = (h.x1 + h.x2) / 2;
    const int S = m.S;
    // Barlines run between the outer lines, so the stem must share rows with the stave. With f
    // 100, b 140 and t 10, an up stem of 4 from y1 120 ends at 80 and qualifies; from y1 90 the
    // head is above the stave and its stem is kept.
    auto upWithin = [&](int k) { return h.y1 > f && h.y1 - t * h.tailLen[k] < b; };
    auto downWithin = [&](int k) { return h.y1 + t < b && h.y1 + t + t * h.tailLen[k] > f; };
    for (int j = 0; j < *nSymbols; ++j) {
      const symbol& bar = symbols[j];
      if (bar.stave != h.stave || bar.dubiousness > kLive) continue;
      if (bar.code != kSymBarline && bar.code != 56 && bar.code != kSymFinalBarline) continue;
      // A final barline stands at the end of the stave: it never takes a left stem.
      // A head that lost both stems of one side to a barline is done.
      if (bar.code != kSymFinalBarline && bar.x2 < centre) {
        // The bar must reach the stem's column, and the stem must begin less than 2 * S in, near
        // the head's outer side.
        if (bar.x2 >= StemColumn(h, 0, S) && Offset(h, 0) < 2 * S && upWithin(0)) RemoveStem(h, 0, false);
        if (bar.x2 >= StemColumn(h, 2, S) && Offset(h, 2) < 2 * S && downWithin(2)) RemoveStem(h, 2, false);
        if (!Present(h, 0) && !Present(h, 2)) break;
      }
      if (bar.x1 > centre) {
        if (StemColumn(h, 1, S) >= bar.x1 && Offset(h, 1) < 2 * S && upWithin(1)) RemoveStem(h, 1, false);
        if (StemColumn(h, 3, S) >= bar.x1 && Offset(h, 3) < 2 * S && downWithin(3)) RemoveStem(h, 3, false);
        if (!Present(h, 1) && !Present(h, 3)) break;
      }
    }
  }
}

// Takes off each stem the stretch that merely passes other heads of the chord, leaving the length
// beyond the outermost one.
void FNVshortentails(note* notes, int* count, const stave* staves, int nStaves, int group) {
  GroupMeasures gm(staves, nStaves, group);
  const int n = *count;
  for (int i = 0; i < n; ++i) {
    note& h = notes[i];
    if (!Live(h) || !StemKind(h) || !OwnStems(h)) continue;
    const NoteStave* mp = gm.of(h.stave);
    if (!mp) continue;
    const NoteStave& m = *mp;
    const int g = m.gapInt;
    const int y = h.y1;
    // For each stem, the greatest distance in rows to a chord head lying in its direction. Heads
    // on the other side give negative distances, which the maximum with 0 discards.
    int beyond[4] = {0, 0, 0, 0};
    for (int j = 0; j < n; ++j) {
      const note& o = notes[j];
      if (j == i || !Live(o) || !ChordKind(o) || o.stave != h.stave) continue;
      if (SameChord2S(notes[j], notes[i], gm.S(notes[j].stave)) == 0) continue;
      const int up = std::max(Unbroken(o, 0), Unbroken(o, 1));
      const int down = std::max(Unbroken(o, 2), Unbroken(o, 3));
      // The rows the other head covers together with its unbroken stems; h's stem must reach into
      // them for that head to count.
      const int upEnd = o.y1 - g * up;
      const int downEnd = o.y1 + g + g * down;
      for (int k = 0; k < 2; ++k)
        if (y - h.tailLen[k] * g <= downEnd && upEnd <= y) beyond[k] = std::max(beyond[k], y - o.y1);
      for (int k = 2; k < 4; ++k)
        if (upEnd <= y + g + h.tailLen[k] * g && y <= downEnd) beyond[k] = std::max(beyond[k], o.y1 - y);
    }
    // Only the part beyond the chord's outermost head is this head's own.
    for (int k = 0; k < 4; ++k)
      if (beyond[k] > 0) Cut(h, k, h.tailLen[k] - (beyond[k] + g / 2) / g);
  }
}

// An up stem on one side and a down stem on the other are both cut to their unbroken parts, so one
// that breaks close to the head drops out.
void FNVdeldoubles(note* notes, int* count, const stave* staves, int nStaves, int group) {
  (void)staves, (void)nStaves, (void)group;
  for (int i = 0; i < *count; ++i) {
    note& h = notes[i];
    if (!Live(h) || !StemKind(h) || !OwnStems(h)) continue;
    for (const auto& pair : {std::pair<int, int>{0, 3}, std::pair<int, int>{1, 2}}) {
      if (!Present(h, pair.first) || !Present(h, pair.second)) continue;
      Cut(h, pair.first, Unbroken(h, pair.first));
      Cut(h, pair.second, Unbroken(h, pair.second));
    }
  }
}

// Keeps the stem with the longest run and removes others with a run under 2 spaces. The best one
// survives however short its run.
void FNVdeldodgys2(note* notes, int* count, const stave* staves, int nStaves, int group) {
  (void)staves, (void)nStaves, (void)group;
  for (int i = 0; i < *count; ++i) {
    note& h = notes[i];
    if (!StemKind(h) || !OwnStems(h) || !AnyStem(h)) continue;
    int best = -1, bestRun = -1;
    for (int k = 0; k < 4; ++k) {
      if (!Present(h, k)) continue;
      const int run = h.tailX[k][1];
      // An up-left stem with no run recorded cannot be best; if it is the head's only stem, best
      // stays -1 and it is removed below.
      if (k == 0 && run == 0) continue;
      // Strictly greater, so on equal runs the lower index wins.
      if (run > bestRun) best = k, bestRun = run;
    }
    for (int k = 0; k < 4; ++k)
      if (k != best && Present(h, k) && Run(h, k) < 2) RemoveStem(h, k, false);
  }
}

namespace {

// True for up and down stems on opposite sides of the head, the only double stems the next pass
// tries to resolve.
bool Opposite(const note& h) { return (Present(h, 0) && Present(h, 3)) || (Present(h, 1) && Present(h, 2)); }

}  // namespace

void FNVdeldoubles2(note* notes, int* count, const stave* staves, int nStaves, int group) {
  GroupMeasures gm(staves, nStaves, group);
  const int n = *count;
  // Phase 1: heads above and below tell which way the stem goes.
  for (int i = 0; i < n; ++i) {
    note& h = notes[i];
    if (!Live(h) || !StemKind(h) || !OwnStems(h) || !Opposite(h)) continue;
    bool above = false, below = false;
    for (int j = 0; j < n; ++j) {
      const note& o = notes[j];
      if (j == i || !Live(o) || !ChordKind(o) || o.stave != h.stave || !OverlapX(o, h)) continue;
      if (o.pos > h.pos) above = true;
      if (o.pos < h.pos) below = true;
    }
    bool dropUp;
    // The lowest head of a stack keeps its down stem and the highest its up stem. Between two
    // others the longer stem goes: up 6 against down 4 drops the up stem, and equal lengths keep
    // it.
    if (above && !below) dropUp = true;
    else if (below && !above) dropUp = false;
    else if (above && below)
      dropUp = (Present(h, 0) && Present(h, 3)) ? h.tailLen[0] > h.tailLen[3] : h.tailLen[1] > h.tailLen[2];
    else
      continue;  // a lone head with stems both ways: two voices share it
    // Stems first and first + 1 are the left and right stems of the dropped direction.
    const int first = dropUp ? 0 : 2;
    RemoveStem(h, first, false);
    RemoveStem(h, first + 1, false);
  }
  // Phase 2: a right stem that is a neighbour's left stem belongs to it.
  for (int i = 0; i < n; ++i) {
    note& h = notes[i];
    if (!Live(h) || !StemKind(h) || !OwnStems(h) || !Opposite(h)) continue;
    const int S = gm.S(h.stave);
    int right = 0;
    // Opposite guarantees at least one right stem here.
    for (int k : {1, 3})
      if (Present(h, k)) right = std::max(right, StemColumn(h, k, S));
    for (int j = 0; j < n; ++j) {
      const note& o = notes[j];
      if (j == i || !Live(o) || !ChordKind(o) || o.stave != h.stave || o.x1 < h.x2) continue;
      if (!Present(o, 0) && !Present(o, 2)) continue;
      int left = INT_MAX;
      for (int k : {0, 2})
        if (Present(o, k)) left = std::min(left, StemColumn(o, k, S));
      // The neighbour's left stem must stand no more than S to the right of h's, or the two are
      // separate lines.
      if (left > right + S) continue;
      for (int k : {0, 2}) {
        if (!Present(o, k)) continue;
        // A larger offset than the neighbour's means the line fits the neighbour better; equal
        // offsets remove nothing.
        if (Offset(h, 1) > Offset(o, k)) RemoveStem(h, 1, false);
        if (Offset(h, 3) > Offset(o, k)) RemoveStem(h, 3, false);
      }
    }
  }
}

// The heads of a chord vote on type and beaming, and the winner is written to those that could
// vote. Type 6 heads neither vote for others nor change, as compatible admits just types up to 5
// together, or 15 with 15.
void FNVequalisechords(note* notes, int* count, const stave* staves, int nStaves, int group) {
  GroupMeasures gm(staves, nStaves, group);
  const int n = *count;
  // Two buckets a type, beamed first: type 4 is 8 beamed and 9 unbeamed. Type 15 unbeamed is 31,
  // the last slot of votes, and negative types are kept out by the callers' tests.
  auto bucket = [](const note& h) { return int(h.type) * 2 + (h.beamed ? 0 : 1); };
  for (int i = 0; i < n; ++i) {
    note& h = notes[i];
    if (!Live(h) || !ChordKind(h) || h.type < 0) continue;
    const int ownType = h.type;
    const uint8_t ownDown = h.tailDown;
    // Voting keeps a member voting however the heads before it changed.
    auto compatible = [&](const note& o) {
      return ((o.type == 15 && ownType == 15) || (o.type <= 5 && ownType <= 5)) && o.tailDown == ownDown;
    };
    auto member = [&](int j) {
      const note& o = notes[j];
      return j != i && Live(o) && ChordKind(o) && o.type >= 0 && o.stave == h.stave &&
             SameChordS(notes[i], notes[j], gm.S(notes[i].stave));
    };
    int votes[32] = {};
    ++votes[bucket(h)];
    for (int j = 0; j < n; ++j)
      if (member(j) && compatible(notes[j])) ++votes[bucket(notes[j])];
    // Shorter values, and beamed ones, win a tie.
    int win = 0;
    // Only a larger count replaces the winner, so the lowest bucket takes a tie: one vote each for
    // 8, 9 and 11 makes the chord type 4, beamed.
    for (int b = 1; b < 32; ++b)
      if (votes[b] > votes[win]) win = b;
    const int type = win / 2;
    const uint8_t beamed = (win & 1) ? 0 : 1;
    for (int j = 0; j < n; ++j) {
      if (!member(j) || !compatible(notes[j])) continue;
      notes[j].type = type;
      notes[j].beamed = beamed;
    }
    h.type = type;
    h.beamed = beamed;
    // The chord shares its surest doubt.
    for (int j = 0; j < n; ++j) {
      if (!member(j)) continue;
      // The lower dodgy is the surer one. This also reaches chord members that had no vote, such
      // as type 6 heads.
      if (notes[j].dodgy < h.dodgy) h.dodgy = notes[j].dodgy;
      else notes[j].dodgy = h.dodgy;
    }
  }
}

// Turns a head's stem choice round when at least two heads along that stem have theirs both the
// other way and on the other side.
void FNVequalisetaildirections(note* notes, int* count, const stave* staves, int nStaves, int group) {
  GroupMeasures gm(staves, nStaves, group);
  const int n = *count;
  // Gives the stem index that tailDown and tailRight select.
  auto chosen = [](const note& h) { return (h.tailDown ? 2 : 0) + (h.tailRight ? 1 : 0); };
  for (int i = 0; i < n; ++i) {
    note& h = notes[i];
    if (!Live(h) || !ChordKind(h)) continue;
    const NoteStave* m = gm.of(h.stave);
    if (!m) continue;
    const int L = h.tailLen[chosen(h)];
    // Positions grow upwards. From position 10 with length 6, a down stem looks at 2 to 9 and an
    // up stem at 11 to 18.
    const int lo = h.tailDown ? h.pos - L - 2 : h.pos + 1;
    const int hi = h.tailDown ? h.pos - 1 : h.pos + L + 2;
    const int column = StemColumn(h, chosen(h), m->S);
    int found = 0, last = -1;
    for (int j = 0; j < n; ++j) {
      const note& o = notes[j];
      if (j == i || !Live(o) || !ChordKind(o) || o.stave != h.stave) continue;
      if (o.pos < lo || o.pos > hi || (o.tailDown != 0) == (h.tailDown != 0) || (o.tailRight != 0) == (h.tailRight != 0))
        continue;
      if (o.x1 > h.x2 || h.x1 > o.x2) continue;
      // Only a stem on the same line is this head's stem seen from the
      // other side; a neighbouring chord merely touching the head is not.
      if (std::abs(StemColumn(o, chosen(o), m->S) - column) > m->hg) continue;
      ++found;
      last = j;
    }
    // Heads along this head's stem with their stem the other way round: it
    // is their chord's stem seen from this head.
    if (found > 1) {
      h.tailDown = h.tailDown ? 0 : 1;
      h.tailRight = h.tailRight ? 0 : 1;
      h.beamRight = notes[last].beamRight;
    }
  }
}

// Removes stems that run into the neighbouring stave. Neighbours are taken by page index, so they
// may belong to another group; heads at positions 9 to 19 are left alone.
void FNVdelbadstavetails(note* notes, int* count, const stave* staves, int nStaves, int group) {
  GroupMeasures gm(staves, nStaves, group);
  for (int i = 0; i < *count; ++i) {
    note& h = notes[i];
    if (!Live(h) || !StemKind(h) || !OwnStems(h) || (h.pos > 8 && h.pos < 20)) continue;
    const NoteStave* mp = gm.of(h.stave);
    if (!mp) continue;
    const NoteStave& m = *mp;
    const int g = m.gapInt;
    bool lost = false;
    // A head above its stave with an up stem reaching the stave above, or
    // below it with a down stem reaching the stave below.
    if (h.pos >= 20 && m.s > 0) {
      const stave& o = staves[m.s - 1];
      const int bottom = o.y1 + GetStaveYL(staves, m.s - 1, std::max(0, o.nlines - 1), h.x1, &readScan);
      // With y1 200, a gap of 10 and length 6 the tip is at 140: a bottom line at 145 removes the
      // stem, one at 130 does not.
      for (int k = 0; k < 2; ++k)
        if (Present(h, k) && h.y1 - g * h.tailLen[k] <= bottom) RemoveStem(h, k, true), lost = true;
    }
    if (h.pos <= 8 && m.s + 1 < nStaves) {
      const int top = staves[m.s + 1].y1 + GetStaveYL(staves, m.s + 1, 0, h.x1, &readScan);
      for (int k = 2; k < 4; ++k)
        if (Present(h, k) && h.y1 + g + g * h.tailLen[k] >= top) RemoveStem(h, k, true), lost = true;
    }
    // A head that had just such stems is retired, since 100 is above kLive; one that had no stem
    // to begin with is untouched.
    if (lost && !AnyStem(h)) h.dodgy = 100;
  }
}

// Shortens stems that run into a symbol so that they end before it. OwnStems is not asked, so the
// engine's heads are trimmed too.
void FNVdeletesymboltails(note* notes, int* count, const symbol* symbols, const int* nSymbols,
                          const stave* staves, int nStaves, int group) {
  GroupMeasures gm(staves, nStaves, group);
  if (!symbols || !nSymbols) return;
  for (int i = 0; i < *count; ++i) {
    note& h = notes[i];
    if (!Live(h) || !(h.type < 8 || h.type == 15)) continue;
    const NoteStave* mp = gm.of(h.stave);
    if (!mp) continue;
    const NoteStave& m = *mp;
    const int g = m.gapInt;
    for (int j = 0; j < *nSymbols; ++j) {
      const symbol& y = symbols[j];
      // The symbol may sit on the stave above or below, so its rows are worked out from its own
      // stave, not the head's.
      if (y.code == kSymBarline || y.dubiousness > kLive || std::abs(y.stave - h.stave) > 1) continue;
      if (!(y.x1 < h.x2 && h.x1 < y.x2)) continue;
      const int s = StaveOfGroup(staves, nStaves, group, y.stave);
      if (s < 0) continue;
      const int top = GetBSStaveYL(staves, nStaves, s, y.x1, y.topPos, &readScan);
      const int bottom = GetBSStaveYL(staves, nStaves, s, y.x1, y.bottomPos, &readScan);
      // An up stem is cut to the whole spaces between head and symbol: y1 200, bottom 165 and a
      // gap of 10 leave 3. A head level with the symbol gets 0.
      for (int k = 0; k < 2; ++k)
        if (Present(h, k) && h.y1 - g * h.tailLen[k] < bottom && h.y1 >= top)
          Cut(h, k, bottom < h.y1 ? (h.y1 - bottom) / g : 0);
      // Down stems are measured from the foot of the head, one space below y1.
      const int foot = h.y1 + g;
      for (int k = 2; k < 4; ++k)
        if (Present(h, k) && foot + g * h.tailLen[k] > top && foot <= bottom)
          Cut(h, k, top > foot ? (top - foot) / g : 0);
    }
  }
}

// Where a stemless head overlaps a close neighbour, the neighbour gets the stem, not the head
// itself.
void FNVaddchordtails(note* notes, int* count, const stave* staves, int nStaves, int group) {
  (void)staves, (void)nStaves, (void)group;
  const int n = *count;
  for (int i = 0; i < n; ++i) {
    const note& h = notes[i];
    if (!Live(h) || !ChordKind(h) || AnyStem(h)) continue;
    for (int j = 0; j < n; ++j) {
      note& o = notes[j];
      if (j == i || !Live(o) || o.stave != h.stave || std::abs(o.pos - h.pos) > 3 || !OverlapX(o, h)) continue;
      // A higher neighbour gets an up-right stem, one level or lower a down-left stem, at the
      // shortest length that counts as present.
      const int k = o.pos > h.pos ? 1 : 2;
      if (!Present(o, k)) o.tailLen[k] = MinTailLen;
    }
  }
}

// Looks for another live head of the same type and stave whose left edge lies from `from` to `to`
// columns from this head's, both ends included.
bool notePresent(const note* notes, const int* count, int i, const stave* staves, int nStaves, int group,
                 int from, int to) {
  (void)staves, (void)nStaves, (void)group;
  const note& h = notes[i];
  for (int j = 0; j < *count; ++j) {
    const note& o = notes[j];
    if (j != i && Live(o) && o.stave == h.stave && o.type == h.type && o.x1 >= h.x1 + from && o.x1 <= h.x1 + to)
      return true;
  }
  return false;
}

// Down-right and up-left stems need a head displaced to that side by half to a full width. For a
// head 12 wide at 100, one starting at 106 to 112 keeps the down-right stem and one at 88 to 94
// the up-left stem.
void FNVremovenonstags(note* notes, int* count, const stave* staves, int nStaves, int group) {
  for (int i = 0; i < *count; ++i) {
    note& h = notes[i];
    if (!Live(h) || !(h.type < 8 || h.type == 15)) continue;
    const int w = h.x2 - h.x1;
    if (!notePresent(notes, count, i, staves, nStaves, group, w / 2, w)) RemoveStem(h, 3, false);
    if (!notePresent(notes, count, i, staves, nStaves, group, -w, -w / 2)) RemoveStem(h, 0, false);
  }
}

// Where heads of adjacent staves cover the same spot, they are one head found twice; the one
// farther from its own stave's middle is removed.
void FNVdelstaveoverlaps(note* notes, int* count, const stave* staves, int nStaves, int group) {
  GroupMeasures gm(staves, nStaves, group);
  // Distance of a head's centre from the middle of its own stave.
  auto offMiddle = [&](const note& h, int* rows) {
    const NoteStave* m = gm.of(h.stave);
    // A real distance is never negative, so -1 can mark a stave without measures.
    if (!m) return -1;
    const stave& st = staves[m->s];
    const int middle = st.y1 + GetStaveY(staves, m->s, h.x1, &readScan) + (st.y2 - st.y1) / 2;
    *rows = m->gapInt;
    return std::abs(h.y1 + m->gapInt / 2 - middle);
  };
  for (int i = 0; i < *count; ++i) {
    for (int j = i + 1; j < *count; ++j) {
      const note& a = notes[i];
      const note& b = notes[j];
      if (!Live(a) || !Live(b) || std::abs(a.stave - b.stave) != 1 || !OverlapX(a, b)) continue;
      int ga = 0, gb = 0;
      const int da = offMiddle(a, &ga), db = offMiddle(b, &gb);
      if (da < 0 || db < 0) continue;
      // Each head is taken as one space of its own stave high, as the two staves may differ in
      // size.
      if (!(a.y1 < b.y1 + gb && b.y1 < a.y1 + ga)) continue;
      // On equal distances the head at i goes.
      if (db > da) {
        removeNote(notes, count, j);
        // Stepping back makes the loop look at the entry that has moved into slot j.
        --j;
      } else {
        removeNote(notes, count, i);
        j = i;  // the head now at i starts its pairs afresh
      }
    }
  }
}
