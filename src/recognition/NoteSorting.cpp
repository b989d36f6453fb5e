/*
 * Thins the page's note list in stages, turning certainty into doubt, dropping doubles and
 * fragments, measuring stems, and finally weighing heads against symbols. Doubt comes first,
 * because nearly every later test looks only at notes still counted as live. sortoutNotes measures
 * the stems halfway through, and its later steps, sortoutNotes2 and the symbol comparison read
 * those lengths and offsets. Records are deleted while loops run over them, so each loop corrects
 * its own indices, or marks records first and deletes them together. The stem tolerances are file
 * globals that setTailData sets before it calls getTail.
 */
#include "recognition/NoteSorting.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "document/PageRecord.h"
#include "reading/StaveGeometry.h"
#include "recognition/EngineSymbols.h"
#include "recognition/NoteList.h"
#include "recognition/NoteReader.h"
#include "recognition/StemCleanup.h"
#include "recognition/SymbolCleanup.h"

namespace {

constexpr int kLive = 5;
constexpr int kNoOffset = 65536;

bool Live(const note& n) { return n.dodgy <= kLive; }
bool Own(const note& n) { return n.bonus <= 99; }
bool Filled(const note& n) { return n.type <= 5; }
int Width(const note& n) { return n.x2 - n.x1; }
bool XOverlap(const note& a, const note& b) { return a.x1 <= b.x2 && b.x1 <= a.x2; }
bool Overlap(const note& a, const note& b, int t) {
  // The tolerance t loosens rows only, and touching counts: rows 10 to 20 and 24 to 30 overlap at
  // t = 4.
  return a.y1 <= b.y2 + t && b.y1 - t <= a.y2 && XOverlap(a, b);
}
// b's x range within a's widened by m, or containing a's narrowed by m.
bool Nested(const note& a, const note& b, int m) {
  return (a.x1 - m <= b.x1 && b.x2 <= a.x2 + m) || (b.x1 - m <= a.x1 && a.x2 <= b.x2 + m);
}

// The page stave of an object tagged with place k of the group at s (the
// stave group's look-up; the recognisers sit below the reading task).
int StaveOfPlace(const stave* staves, int count, int s, int k) {
  // The staves of a group must be adjacent, for the scan ends at the first stave of another group.
  // Places count from 0 and `ingroup` from 1; a place that is not found answers -1.
  for (int i = s; i < count; ++i) {
    if (staves[i].group != staves[s].group) return -1;
    if (staves[i].ingroup == k + 1) return i;
  }
  return -1;
}

// The stem measurement's tolerance for the stave being measured.
int g_SS = 1, g_sm = 1;

// Deletes the marked records (doubt lowered by 256) and answers how many of
// them lay before `cursor`.
int DeleteMarked(note* notes, int* count, int cursor) {
  int before = 0;
  for (int i = 0; i < *count;) {
    if (notes[i].dodgy < -128) {
      if (i < cursor) ++before;
      removeNote(notes, count, i);
    } else {
      ++i;
    }
  }
  return before;
}
void Mark(note& n) {
  // A doubt of 3 becomes -253, which still counts as live, so a marked head goes on serving as a
  // neighbour in comparisons until DeleteMarked runs. The test keeps a second mark from lowering
  // it again.
  if (n.dodgy >= -128) n.dodgy = int16_t(n.dodgy - 256);
}

// The stem one entry k of a head stands for: 0 up-left, 1 up-right, 2
// down-left, 3 down-right.
int StemEntry(const note& n) { return (n.tailDown ? 2 : 0) + (n.tailRight ? 1 : 0); }

}  // namespace

void calcDodgys(note* notes, int* noteCount, int16_t lo, int16_t hi) {
  for (int i = 0; i < *noteCount; ++i) {
    note& n = notes[i];
    int l = lo, h = hi;
    if (n.type >= 5 && n.type <= 7) l = 92, h = 96;
    if (n.certainty < l) {
      removeNote(notes, noteCount, i--);
      continue;
    }
    // Doubt falls in a straight line from 5 at the lower limit to 0 at the upper, and below 0
    // beyond it. With limits 80 and 95, certainty 89 gives 2 and 100 gives -1. The divisor is kept
    // at 1 or more for equal limits.
    int d = std::min(5, -((n.certainty - h) * 5 / std::max(1, h - l)));
    // Type 7 is held at exactly 5, the highest doubt that is still live.
    if (n.type == 7 && d <= 4) d = 5;
    n.dodgy = int16_t(d);
  }
}

bool removeNoteNoteOverlaps(const stave*, int, int, note* notes, int* noteCount, int first) {
  for (int a = std::max(0, first); a < *noteCount; ++a) {
    if (!Live(notes[a])) continue;
    for (int p = a + 1; p < *noteCount; ++p) {
      const note &A = notes[a], &P = notes[p];
      if (!Live(P) || P.stave != A.stave || P.pos != A.pos) continue;
      // Heads clash only when they nearly coincide: two heads 20 wide have t = 15 and must be
      // shifted by fewer than 5 columns.
      const int t = 3 * std::min(Width(A), Width(P)) / 4;
      if (!(A.x1 < P.x2 - t && P.x1 + t < A.x2)) continue;
      const bool aLong = A.type == 7 || A.type == 8, pLong = P.type == 7 || P.type == 8;
      bool deleteA;
      // A filled head beats type 7 or 8 whatever the certainties. Otherwise certainty decides,
      // then width, and on a full tie the later record stays.
      if (aLong && Filled(P)) deleteA = true;
      else if (Filled(A) && pLong) deleteA = false;
      else deleteA = P.certainty > A.certainty || (P.certainty == A.certainty && Width(P) >= Width(A));
      if (deleteA) {
        removeNote(notes, noteCount, a);
        // The next record has moved into slot a, so the outer loop must come back to it.
        --a;
        break;
      }
      removeNote(notes, noteCount, p--);
    }
  }
  // False tells the caller that the list has no more than one free place left.
  return *noteCount < kNoteLimit - 1;
}

void sortoutNotes(const uint8_t* image, int lastWord, note* notes, int* noteCount, const stave* staves,
                  int staveCount, int s, int groupFirst, float halfGap, int first) {
  const int gapI = int(2 * halfGap), t = gapI / 3;
  first = std::max(0, first);
  auto normal = [&](int i) { return Live(notes[i]) && !notes[i].small; };
  // 1 small heads under normal heads
  for (int g = first; g < *noteCount; ++g) {
    if (!normal(g)) continue;
    // A filled head hides the small ones under it by itself. An open or longer one does so only
    // when another normal head stands two positions away in its column, as in a chord of thirds.
    bool hides = Filled(notes[g]);
    for (int p = first; p < *noteCount && !hides && notes[g].type >= 6; ++p)
      hides = p != g && normal(p) && std::abs(notes[p].pos - notes[g].pos) == 2 && XOverlap(notes[p], notes[g]);
    if (!hides) continue;
    for (int k = first; k < *noteCount; ++k) {
      if (k == g || !Live(notes[k]) || !notes[k].small || !Overlap(notes[k], notes[g], t)) continue;
      removeNote(notes, noteCount, k);
      // Removing a record before g shifts g down as well; without this the loop would go on with a
      // different head.
      if (k < g) --g;
      --k;
    }
  }
  // 2 fragments between two heads
  auto sameHeight = [&](const note& r, const note& q) {
    // One box must contain the other with at most t rows to spare at each end, or both must share
    // a position. With halfGap 10, t is 6.
    return (q.y1 >= r.y1 - t && q.y1 <= r.y1 && q.y2 >= r.y2 && q.y2 <= r.y2 + t) ||
           (q.y1 >= r.y1 && q.y1 <= r.y1 + t && q.y2 <= r.y2 && q.y2 >= r.y2 - t) || q.pos == r.pos;
  };
  for (int r = first; r < *noteCount; ++r) {
    if (!normal(r)) continue;
    const note& R = notes[r];
    auto onRight = [&](const note& q) { return q.x1 < R.x2 && q.x2 > R.x2 + t; };
    auto onLeft = [&](const note& q) { return q.x2 > R.x1 && q.x1 < R.x1 - t; };
    bool marked = false;
    for (int p = first; p < *noteCount && !marked; ++p) {
      if (p == r || !normal(p) || notes[p].type != R.type || !sameHeight(R, notes[p])) continue;
      const bool pr = onRight(notes[p]), pl = onLeft(notes[p]);
      // A neighbour must overhang on exactly one side. The fragment is marked once a second
      // neighbour overhangs the other side, so it lies between two heads that both overlap it.
      if (pr == pl) continue;
      for (int k = r + 1; k < *noteCount && !marked; ++k) {
        if (k == p || !normal(k) || notes[k].type != R.type || !sameHeight(R, notes[k])) continue;
        const bool kr = onRight(notes[k]), kl = onLeft(notes[k]);
        if (kr != kl && kr == pl) marked = true;
      }
    }
    // Marking instead of deleting keeps the indices steady and lets this head still count as a
    // neighbour for the rest of the pass.
    if (marked) Mark(notes[r]);
  }
  DeleteMarked(notes, noteCount, 0);
  // 3 one parity per column
  for (int r = first; r < *noteCount; ++r) {
    if (!normal(r)) continue;
    const note R = notes[r];
    const int m = gapI / 2;
    std::vector<char> in(size_t(*noteCount), 0);
    in[size_t(r)] = 1;
    int lo = R.pos, hi = R.pos;
    // Repeating until nothing joins makes the column independent of array order. From position 14,
    // heads at 16 and 18 join even if 18 is stored first, because 16 widens the range; one at 21
    // stays out.
    for (bool grew = true; grew;) {
      grew = false;
      for (int q = first; q < *noteCount; ++q) {
        const note& Q = notes[q];
        if (in[size_t(q)] || !normal(q) || Q.type != R.type || Q.stave != R.stave) continue;
        if (std::abs(Q.x1 - R.x1) > m || std::abs(Q.x2 - R.x2) > m) continue;
        if (Q.pos < lo - 2 || Q.pos > hi + 2) continue;
        in[size_t(q)] = 1;
        lo = std::min(lo, int(Q.pos));
        hi = std::max(hi, int(Q.pos));
        grew = true;
      }
    }
    if (lo == hi) continue;
    auto contained = [&](const note& Q) { return Q.type == R.type && Q.stave == R.stave && Nested(R, Q, m); };
    // Heads stacked in one column stand all on lines or all in spaces, so their positions share a
    // parity. When both ends of the column agree, the lower end's parity is kept without a
    // contest.
    int keep = lo & 1;
    if ((lo & 1) != (hi & 1)) {
      auto best = [&](int pos) {
        int b = -1;
        for (int q = first; q < *noteCount; ++q) {
          const note& Q = notes[q];
          if (!normal(q) || Q.pos != pos || !contained(Q)) continue;
          if (b < 0) {
            b = q;
            continue;
          }
          const note& B = notes[b];
          const long aq = long(Width(Q)) * (Q.y2 - Q.y1), ab = long(Width(B)) * (B.y2 - B.y1);
          if (Q.certainty > B.certainty + 1 || (std::abs(Q.certainty - B.certainty) <= 1 && aq > ab)) b = q;
        }
        return b;
      };
      const int bl = best(lo), bh = best(hi);
      if (bl >= 0 && bh >= 0) {
        const note &L = notes[bl], &Hh = notes[bh];
        const long al = long(Width(L)) * (L.y2 - L.y1), ah = long(Width(Hh)) * (Hh.y2 - Hh.y1);
        // The upper end wins with at least two points more certainty, or when the two are within
        // one point and its box is no smaller. Against 95 at the low end, 97 wins outright and 96
        // needs the area.
        if (L.certainty <= Hh.certainty + 1 && (std::abs(L.certainty - Hh.certainty) >= 2 || al <= ah)) keep = hi & 1;
      }
    }
    for (int q = first; q < *noteCount; ++q) {
      const note& Q = notes[q];
      if (!normal(q) || !contained(Q) || Q.pos < lo || Q.pos > hi || (Q.pos & 1) == keep) continue;
      Mark(notes[q]);
    }
    r -= DeleteMarked(notes, noteCount, r + 1);
    if (r < first - 1) r = first - 1;
  }
  // 4 heads between mixed neighbours
  for (bool again = true; again;) {
    // Each removal can change what the remaining heads have beside them, so the pass repeats until
    // it removes nothing. A head wedged between two of the other kind survives only with its own
    // kind two positions away on both sides.
    again = false;
    for (int r = first; r < *noteCount; ++r) {
      const note& R = notes[r];
      if (!Live(R)) continue;
      bool otherAbove = false, otherBelow = false, ownAbove = false, ownBelow = false;
      for (int q = first; q < *noteCount; ++q) {
        const note& Q = notes[q];
        if (q == r || !Live(Q) || (Q.small != 0) != (R.small != 0) || Q.stave != R.stave || !XOverlap(Q, R)) continue;
        const bool same = Filled(Q) == Filled(R);
        if (!same && Q.pos == R.pos + 1) otherAbove = true;
        if (!same && Q.pos == R.pos - 1) otherBelow = true;
        if (same && Q.pos == R.pos + 2) ownAbove = true;
        if (same && Q.pos == R.pos - 2) ownBelow = true;
      }
      if (otherAbove && otherBelow && !(ownAbove && ownBelow)) {
        removeNote(notes, noteCount, r--);
        again = true;
      }
    }
  }
  // 5, 6 doubles at one position and at neighbouring positions
  for (int pass = 0; pass < 2; ++pass)
    for (int r = first; r < *noteCount; ++r) {
      if (!normal(r) || notes[r].pos < 11 || notes[r].pos > 21) continue;
      for (int p = first; p < *noteCount; ++p) {
        if (p == r || !normal(p) || notes[p].stave != notes[r].stave || notes[p].pos < 11 || notes[p].pos > 21) continue;
        const note &R = notes[r], &P = notes[p];
        const int dp = std::abs(P.pos - R.pos);
        if (pass == 0 ? dp != 0 : dp != 1) continue;
        // With gap 20 and two heads 30 wide, d is max(13, 15) = 15. At one position it is enough
        // that either edge lies closer than that; at neighbouring positions both edges must.
        const int d = std::max(2 * gapI / 3, (Width(R) + Width(P)) / 4);
        const int d1 = std::abs(R.x1 - P.x1), d2 = std::abs(R.x2 - P.x2);
        if (pass == 0 ? (d1 >= d && d2 >= d) : !(d1 < d && d2 < d)) continue;
        int loser;
        // Type 7 against 5 or 6 is left undecided here.
        if ((R.type == 7 && (P.type == 5 || P.type == 6)) || (P.type == 7 && (R.type == 5 || R.type == 6))) continue;
        if (R.type == 8 && P.type == 5) loser = r;
        else if (P.type == 8 && R.type == 5) loser = p;
        else if (R.certainty != P.certainty) loser = R.certainty < P.certainty ? r : p;
        else if (Width(R) != Width(P)) loser = Width(R) < Width(P) ? r : p;
        else loser = std::min(r, p);
        // R and P refer to array slots and mean other notes after this call. They are not used
        // again, and the indices are put right below before the next pair is fetched.
        removeNote(notes, noteCount, loser);
        if (loser == r) {
          --r;
          break;
        }
        if (loser < r) --r;
        --p;
      }
    }
  // 7 stems
  setTailData(image, lastWord, notes, noteCount, groupFirst, staves, staveCount, s, first, halfGap);
  // 8 stemless heads beside stemmed ones
  for (int r = first; r < *noteCount; ++r) {
    if (!normal(r)) continue;
    const note& R = notes[r];
    const int longest = std::max({R.tailLen[0], R.tailLen[1], R.tailLen[2], R.tailLen[3]});
    // Types from 7 up count as stemless whatever was measured. An open head needs more than 2
    // spaces of stem to escape, a filled one more than 1.
    const bool stemless = R.type >= 7 ? true : R.type == 6 ? longest <= 2 : Filled(R) ? longest <= 1 : false;
    if (!stemless) continue;
    bool beside = false;
    for (int p = first; p < *noteCount && !beside; ++p) {
      const note& P = notes[p];
      if (p == r || !Live(P) || P.type > 6 || P.stave != R.stave || std::abs(P.pos - R.pos) > 1) continue;
      const int pl = std::max({P.tailLen[0], P.tailLen[1], P.tailLen[2], P.tailLen[3]});
      // Only a neighbour that begins at or right of this head's right edge, within two gaps, and
      // has a stem longer than 2 spaces counts.
      beside = P.x1 >= R.x2 && P.x1 < R.x2 + 2 * gapI && pl > 2;
    }
    if (beside) removeNote(notes, noteCount, r--);
  }
  // 9 hollow outlines with no stem in their column: a minim has a stem, on
  // itself or on a head of its chord, and its middle column crosses the
  // slanted slit of its hole, ink for about half the height; a semibreve's
  // middle column meets its thin rims only (semibreves are the engine's)
  const int rowBytes = (lastWord + 1) * 4, width = rowBytes * 8, height = NoteImageHeight();
  auto ink = [&](int x, int y) {
    if (image == nullptr || x < 0 || y < 0 || x >= width || y >= height) return 0;
    return (image[long(y) * rowBytes + (x >> 3)] >> (x & 7)) & 1;
  };
  auto hollow = [&](const note& n) {
    // In a box of 20 rows, q is 5: the middle column must meet ink in the first five and the last
    // five rows, yet in no more than 6 rows altogether.
    const int c = (n.x1 + n.x2) / 2, h = n.y2 - n.y1 + 1, q = std::max(1, h / 4);
    int inked = 0, top = 0, bottom = 0;
    for (int y = n.y1; y <= n.y2; ++y) {
      const int v = ink(c, y);
      inked += v;
      if (y < n.y1 + q) top += v;
      if (y > n.y2 - q) bottom += v;
    }
    return top > 0 && bottom > 0 && inked * 100 < 35 * h;
  };
  auto longest = [](const note& n) { return std::max({n.tailLen[0], n.tailLen[1], n.tailLen[2], n.tailLen[3]}); };
  for (int r = first; r < *noteCount; ++r) {
    if (!normal(r) || notes[r].type != 6 || longest(notes[r]) > 1 || !hollow(notes[r])) continue;
    const note& R = notes[r];
    bool stemmed = false;
    for (int p = first; p < *noteCount && !stemmed; ++p) {
      const note& P = notes[p];
      stemmed = p != r && normal(p) && P.type <= 6 && P.stave == R.stave && P.x1 <= R.x2 + gapI / 2 &&
                R.x1 <= P.x2 + gapI / 2 && longest(P) >= 2;
    }
    if (!stemmed) removeNote(notes, noteCount, r--);
  }
  // 10 open heads with no stem anywhere: a minim has one, measured on itself
  // or on an open head of its chord, or at least a stroke running on from
  // its top or bottom through its columns when the measure missed it.
  // Doubtful readings without one are the outlines of semibreves (alone, or
  // the box over two in a second), and so are sure ones whose outline runs
  // on beyond a side of the box for half its rows (a wider head's); boxes
  // over the two stemmed filled heads of a second, whose stem is theirs, go
  // however sure.
  auto strokeBeyond = [&](const note& n) {
    // With halfGap 10 the stroke must run on for 30 rows without a break in a single column.
    const int need = 3 * gapI / 2;
    for (int c = n.x1; c <= n.x2; ++c) {
      int up = 0, down = 0;
      while (up < need && ink(c, n.y1 - 1 - up)) ++up;
      while (down < need && ink(c, n.y2 + 1 + down)) ++down;
      if (up >= need || down >= need) return true;
    }
    return false;
  };
  auto wider = [&](const note& n) {
    int left = 0, right = 0;
    for (int y = n.y1; y <= n.y2; ++y) left += ink(n.x1 - 2, y), right += ink(n.x2 + 2, y);
    return 2 * std::max(left, right) >= n.y2 - n.y1 + 1;
  };
  for (int r = first; r < *noteCount; ++r) {
    if (!normal(r) || notes[r].type != 6 || longest(notes[r]) > 1) continue;
    const note& R = notes[r];
    bool openStem = false, filledStem = false;
    for (int p = first; p < *noteCount; ++p) {
      const note& P = notes[p];
      if (p == r || !normal(p) || P.type > 6 || P.stave != R.stave || longest(P) < 2) continue;
      if (P.type == 6 && P.x1 <= R.x2 + gapI / 2 && R.x1 <= P.x2 + gapI / 2) openStem = true;
      // `shared` turns negative when the heads stand apart, so the quarter-width test below fails
      // by itself. A head 28 wide needs 7 shared columns.
      const int shared = std::min(P.x2, R.x2) - std::max(P.x1, R.x1);
      if (P.type < 6 && std::abs(P.pos - R.pos) <= 1 && 4 * shared >= Width(R)) filledStem = true;
    }
    if (!openStem && (filledStem || ((R.certainty < 100 || wider(R)) && !strokeBeyond(R)))) removeNote(notes, noteCount, r--);
  }
}

// Answers the lowest type among the live, normal-sized heads that meet the rectangle, or -1. Since
// filled types are the lowest, an answer up to 5 means at least one filled head is there. The
// bounds are strict, so touching edges do not meet, and a head's rows run from y1 for one gap, not
// to y2. Both outputs may be null; chordSize includes the head itself.
int noteinXY(const note* notes, int noteCount, const stave*, int, int, int xa, int xb, int ya, int yb, int self,
             int* maxTail, int* chordSize) {
  int best = -1;
  if (maxTail) *maxTail = 0;
  if (chordSize) *chordSize = 0;
  for (int i = 0; i < noteCount; ++i) {
    const note& n = notes[i];
    if (i == self || !Live(n) || n.small) continue;
    if (!(xa < n.x2 && n.x1 < xb && n.y1 < yb && ya < n.y1 + n.gap)) continue;
    if (best < 0 || n.type < best) best = n.type;
    if (maxTail) *maxTail = std::max({*maxTail, int(n.tailLen[0]), int(n.tailLen[1]), int(n.tailLen[2]), int(n.tailLen[3])});
    if (chordSize) {
      int k = 0;
      for (int j = 0; j < noteCount; ++j)
        if (Live(notes[j]) && !notes[j].small && notes[j].type == n.type && notes[j].stave == n.stave &&
            XOverlap(notes[j], n))
          ++k;
      *chordSize = std::max(*chordSize, k);
    }
  }
  return best;
}

// Looks in one strip for a stem column near the expected place. The answer is 1 for a stem with
// light columns on both sides, 2 for one that runs into ink on a side, 0 when there is ink near
// the place but no usable column, and -1 when there is not even that. `offset` is written only for
// 1 and 2.
int verticalLines2(const uint8_t* image, int lastWord, int x0, int y0, int w, int h, int16_t* offset, int lastOffset,
                   bool rightSide, bool wide, bool first) {
  const int rowBytes = (lastWord + 1) * 4;
  const int width = rowBytes * 8, height = NoteImageHeight();
  auto ink = [&](int x, int y) {
    if (x < 0 || y < 0 || x >= width || y >= height) return 0;
    return (image[long(y) * rowBytes + (x >> 3)] >> (x & 7)) & 1;
  };
  const int TS = Tailstart * g_SS;
  const int expected = rightSide ? x0 + w - TS : x0 + TS;
  const int zone = wide ? 2 * g_SS : g_SS;
  // T is the ink below which a column counts as light. In a strip of 20 rows it is 16 for the
  // first strip, beside the head, and 8 for later ones.
  const int T = (first ? 80 : 40) * h / 100;
  int stem = -1, firstStem = -1;
  bool zoneNear = false, lightBefore = false, lightAfter = false;
  for (int c = std::max(0, x0); c <= x0 + w && c < width; ++c) {
    int inked = 0, near = 0, white = 0, longest = 0;
    for (int y = y0; y < y0 + h; ++y) {
      // The side columns count too, so a leaning or slightly ragged stem is not read as broken. A
      // white stretch of 6 rows in 20 breaks it.
      const int v = ink(c, y), l = ink(c - 1, y), r = ink(c + 1, y);
      inked += v;
      near += (v || l || r);
      if (!v && !l && !r) longest = std::max(longest, ++white);
      else white = 0;
    }
    const bool broken = 10 * longest >= 3 * h;
    const bool light = inked < T;
    if (light && firstStem < 0) lightBefore = true;
    if (light && firstStem >= 0) lightAfter = true;
    // Columns outside the zone serve only to show whether the stem stands free.
    if (std::abs(c - expected) > zone) continue;
    if (10 * near >= 4 * h) zoneNear = true;
    if (broken || 10 * near < 4 * h) continue;
    // Once a clean strip has fixed the offset, later strips must stay within g_SS of it, so the
    // trace can follow a leaning stem but not jump to another stroke.
    if (lastOffset != kNoOffset && std::abs(c - x0 - lastOffset) > g_SS) continue;
    if (firstStem < 0) firstStem = c;
    if (stem < 0 || std::abs(c - expected) < std::abs(stem - expected)) stem = c;
  }
  if (stem < 0) return zoneNear ? 0 : -1;
  *offset = int16_t(stem - x0);
  return lightBefore && lightAfter ? 1 : 2;
}

// Measures one stem in two passes: strips of `step` rows find its column, then the rows at that
// column settle its length. `len` is in steps; pair[0] is the column's distance from the window's
// outer side, pair[1] the first step that failed. With step below 1 everything stays 0.
void getTail(const uint8_t* image, int lastWord, int x0, int y0, int w, int step, int16_t* len, uint8_t* pair,
             const note* notes, int noteCount, const stave* staves, int staveCount, int groupFirst, int self,
             bool headBeside, bool rightSide, bool down) {
  *len = 0;
  pair[0] = pair[1] = 0;
  if (step < 1) return;
  const int height = NoteImageHeight();
  const int dir = down ? 1 : -1;
  int steps = 0, firstGap = 0, lastOffset = kNoOffset, firstOffset = -1;
  long sum = 0, summed = 0;
  bool touched = false;
  int y = y0;
  auto strip = [&](int at, int16_t* off) {
    const int top = down ? at : at - step;
    // A strip must lie wholly inside the image; -3 ends the trace there.
    if (top < 0 || top + step > height) return -3;
    return verticalLines2(image, lastWord, x0, top, w, step, off, lastOffset, rightSide, headBeside, steps == 0);
  };
  while (steps < 126) {
    int16_t off = 0;
    int a = strip(y, &off);
    if (a == -3) break;
    if (a == -1 && steps >= 1) break;
    if (a == -1 || a == 0) {
      // One failed strip is forgiven: the trace skips ahead and tries once more, and a second
      // failure ends it. The skip is only half a step after the stem has run into other ink.
      if (firstGap == 0) firstGap = steps + 1;
      y += dir * (touched ? step / 2 : step);
      a = strip(y, &off);
      if (a <= 0) break;
    }
    const int top = down ? y : y - step;
    const bool head = noteinXY(notes, noteCount, staves, staveCount, groupFirst, x0, x0 + w, top, top + step, self,
                               nullptr, nullptr) >= 0;
    if (a == 2 && !head && steps >= 1) touched = true;
    const int measured = rightSide ? w - off : off;
    if (steps == 0) firstOffset = measured;
    else if (a == 1) sum += measured, ++summed;
    // Only free-standing strips move the reference, since the column found in a thick patch is
    // less exact.
    if (a == 1) lastOffset = off;
    ++steps;
    y += dir * step;
  }
  if (firstGap == 0) firstGap = steps + 1;
  int length = steps;
  if (firstGap == 1 && steps <= 2) length = 0;
  // The first strip, beside the head, is left out of the mean and serves only when no later strip
  // stood free.
  const int offset = summed ? int(sum / summed) : std::max(0, firstOffset);
  // The body of the stem, row by row at its column.
  if (length >= 1) {
    const int rowBytes = (lastWord + 1) * 4, width = rowBytes * 8;
    const int column = rightSide ? x0 + w - offset : x0 + offset;
    auto inkRow = [&](int r) {
      if (r < 0 || r >= height) return false;
      for (int c = std::max(0, column - 2 * g_sm); c <= column + 2 * g_sm && c < width; ++c)
        if ((image[long(r) * rowBytes + (c >> 3)] >> (c & 7)) & 1) return true;
      return false;
    };
    const int start = y0 + step / 2;  // the head's top for a stem up, its bottom for one down
    // Rows through the last inked one, the inked ones among them; a white
    // stretch longer than three quarters of a step ends the stem.
    int rows = 0, inked = 0, white = 0;
    for (int k = 0; k <= length * step; ++k) {
      if (inkRow(start + dir * k)) {
        rows = k + 1;
        ++inked;
        white = 0;
      } else if (++white > 3 * step / 4) {
        break;
      }
      // After one step of rows the stem must be at least 80 per cent inked, otherwise the break is
      // recorded as starting at the head.
      if (k == step && (inked == 0 || inked * 100 < (k + 1) * 80)) firstGap = 1;
    }
    // Rounds to the nearest whole step: with step 20, 70 rows give 3 and 71 give 4.
    length = (2 * std::max(0, rows - 1) + step) / (2 * step);
    // With step 20 a stem needs at least 18 inked rows, and ink in half of the rows it spans.
    if (rows < step - step / 8 || inked * 2 < rows || inked < step - step / 8) length = 0;
  }
  *len = int16_t(length);
  pair[0] = uint8_t(std::min(255, std::max(0, offset)));
  pair[1] = uint8_t(std::min(length + 1, firstGap));
}

void setTailData(const uint8_t* image, int lastWord, note* notes, int* noteCount, int groupFirst,
                 const stave* staves, int staveCount, int, int first, float halfGap) {
  const int f = int(halfGap), h = int(2 * halfGap), l = int(4 * halfGap);
  for (int i = std::max(0, first); i < *noteCount; ++i) {
    note& n = notes[i];
    if (!Live(n) || !(n.type < 8 || n.type == 15) || !(!g_UseVardenStems || n.type == 7 || Own(n))) continue;
    const int st = StaveOfPlace(staves, staveCount, groupFirst, n.stave);
    if (st < 0) continue;
    StaveContext ctx;
    setSlightShift(staves, st, readScan.dpi > 0 ? readScan.dpi : 300, &ctx);
    // verticalLines2 and getTail read these globals, so they must be set for this head's stave
    // before the probes run.
    g_SS = ctx.SlightShift;
    g_sm = std::max(1, ctx.smSlightShift);
    const int SS = g_SS, TS = Tailstart * SS;
    bool left = false, right = false;
    if (Filled(n) || n.type == 15) {
      // Looks for a filled head up to one gap to the left, then to the right. When there is one,
      // the stem may stand off its usual place, and the probe on that side searches a zone twice
      // as wide.
      const int a = noteinXY(notes, *noteCount, staves, staveCount, groupFirst, n.x1 - h, n.x1 - 2 * SS, n.y1 - h,
                             n.y1 + l, i, nullptr, nullptr);
      const int b = noteinXY(notes, *noteCount, staves, staveCount, groupFirst, n.x2 + 2 * SS, n.x2 + h, n.y1 - h,
                             n.y1 + l, i, nullptr, nullptr);
      left = a >= 0 && a <= 5;
      right = b >= 0 && b <= 5;
    }
    struct Probe { int x0, y0; bool beside, rightSide, down; };
    // The order is that of StemEntry, which later picks the entry for a head. Each window is 2 *
    // TS wide and centred on a side of the head, so a stem exactly on the edge gets offset TS.
    const Probe probes[4] = {{n.x1 - TS, n.y1 - f, left, false, false},
                             {n.x2 - TS, n.y1 - f, right, true, false},
                             {n.x1 - TS, n.y1 + f, left, false, true},
                             {n.x2 - TS, n.y1 + f, right, true, true}};
    for (int k = 0; k < 4; ++k) {
      const Probe& p = probes[k];
      getTail(image, lastWord, p.x0, p.y0, 2 * TS, h, &n.tailLen[k], n.tailX[k], notes, *noteCount, staves,
              staveCount, groupFirst, i, p.beside, p.rightSide, p.down);
      // A smaller offset puts the stem too far outside the head to be its own: with SS = 2, offset
      // 3 is 5 columns beyond the edge.
      if (n.tailX[k][0] < 2 * SS) n.tailLen[k] = 0;
    }
  }
}

void sortoutNotes2(note* notes, int* noteCount, const stave*, int, int) {
  auto own = [&](int i) { return Live(notes[i]) && Own(notes[i]); };
  // Runs a test over every ordered pair, so each pair is met both ways round and a test need only
  // name the case where p loses. After a removal, g and p are set back so that no record is
  // skipped.
  auto sweep = [&](auto test) {
    for (int g = 0; g < *noteCount; ++g) {
      if (!own(g)) continue;
      for (int p = 0; p < *noteCount; ++p) {
        if (p == g || !own(p)) continue;
        const int verdict = test(notes[g], notes[p]);  // 1 delete p, 2 delete g
        if (verdict == 0) continue;
        const int gone = verdict == 1 ? p : g;
        removeNote(notes, noteCount, gone);
        if (gone == g) {
          --g;
          break;
        }
        if (gone < g) --g;
        --p;
      }
    }
  };
  // 1, 2 small heads
  sweep([](const note& g, const note& p) {
    return !g.small && g.type <= 6 && p.small && Overlap(g, p, g.gap / 3) ? 1 : 0;
  });
  sweep([](const note& g, const note& p) {
    // On equal doubt the earlier record stays, as it is the first to act as g.
    return g.small && p.small && p.stave == g.stave && p.dodgy >= g.dodgy && Overlap(g, p, g.gap / 3) ? 1 : 0;
  });
  // 3, 4 filled heads outside the stave
  for (int k = 0; k < 2; ++k)
    sweep([k](const note& g, const note& p) {
      if (!Filled(g) || !Filled(p) || g.stave != p.stave || g.pos != p.pos || (g.small != 0) != (p.small != 0)) return 0;
      if (g.pos >= 11 && g.pos <= 21) return 0;
      // The middle of the span from g's left edge to p's right edge must fall within p. The first
      // sweep removes by lower certainty, the second by smaller width.
      const int m = (g.x1 + p.x2) / 2;
      if (m < p.x1 || m > p.x2) return 0;
      return (k == 0 ? p.certainty < g.certainty : Width(p) < Width(g)) ? 1 : 0;
    });
  // 5 long heads against shorter ones
  sweep([](const note& g, const note& p) {
    // The shorter value wins: a filled head removes an open one, and either removes types from 7
    // up, when their columns nest within half a gap.
    return g.type <= 6 && p.type >= 6 && p.type != g.type && p.stave == g.stave && std::abs(p.pos - g.pos) <= 1 &&
                   Nested(g, p, g.gap / 2)
               ? 1
               : 0;
  });
  // 6 long heads under small short ones
  sweep([](const note& g, const note& p) {
    return g.small && g.type <= 4 && !p.small && p.type >= 7 && p.stave == g.stave && std::abs(p.pos - g.pos) <= 1 &&
                   XOverlap(g, p)
               ? 1
               : 0;
  });
  // 7, 8 doubles of different types
  for (int k = 0; k < 2; ++k)
    sweep([k](const note& g, const note& p) {
      if (p.stave != g.stave || p.type == g.type) return 0;
      if (k == 0) {
        if (p.pos != g.pos) return 0;
        const bool gIn = g.pos >= 11 && g.pos <= 21, pIn = p.pos >= 11 && p.pos <= 21;
        // Two filled heads never qualify here. At least one type must be 6 or more, and a filled
        // partner has to stand between positions 11 and 21.
        if (!((g.type >= 6 || gIn) && (p.type >= 6 || (g.type >= 6 && pIn)))) return 0;
      } else {
        if (std::abs(p.pos - g.pos) > 1 || g.pos < 11 || g.pos > 21 || p.pos < 11 || p.pos > 21) return 0;
        if (g.type < 6 && p.type < 6) return 0;
      }
      const int d = std::max(2 * g.gap / 3, (Width(g) + Width(p)) / 4);
      const int d1 = std::abs(g.x1 - p.x1), d2 = std::abs(g.x2 - p.x2);
      if (k == 0 ? (d1 >= d && d2 >= d) : !(d1 < d && d2 < d)) return 0;
      const bool gLong = g.type >= 7, pLong = p.type >= 7;
      if (Filled(g) && pLong) return 1;
      if (Filled(p) && gLong) return 2;
      if (g.certainty != p.certainty) return g.certainty > p.certainty ? 1 : 2;
      if (Width(g) != Width(p)) return Width(g) > Width(p) ? 1 : 2;
      return 2;
    });
  // 9 a long head doubled twice
  for (int g = 0; g < *noteCount; ++g) {
    if (!own(g) || notes[g].type < 6) continue;
    const note& G = notes[g];
    bool gone = false;
    for (int p = 0; p < *noteCount && !gone; ++p) {
      const note& P = notes[p];
      // One double is not enough to remove a long head. It takes P at the same position and a
      // third head K whose edges lie within a quarter of P's width of P's, both at least as
      // certain.
      if (p == g || !own(p) || P.type < 6 || P.stave != G.stave || P.pos != G.pos || P.certainty < G.certainty ||
          !XOverlap(P, G))
        continue;
      for (int k = 0; k < *noteCount && !gone; ++k) {
        const note& K = notes[k];
        if (k == g || k == p || !own(k) || K.type < 6 || K.stave != G.stave || K.certainty < G.certainty) continue;
        gone = std::abs(K.x1 - P.x1) <= Width(P) / 4 && std::abs(K.x2 - P.x2) <= Width(P) / 4;
      }
    }
    if (gone) removeNote(notes, noteCount, g--);
  }
  // 10 filled heads on one stem
  sweep([](const note& g, const note& p) {
    if (!Filled(g) || !Filled(p) || p.stave != g.stave || std::abs(p.pos - g.pos) > 1) return 0;
    if (p.tailDown != g.tailDown || p.tailRight != g.tailRight || !Nested(g, p, g.gap / 2)) return 0;
    // Both heads point their stems the same way, so one entry serves for both. p goes when its
    // stem lies deeper in from the edge, or when it is narrow: 21 columns against 28 is just
    // narrow enough.
    const int e = StemEntry(g);
    return g.tailX[e][0] < p.tailX[e][0] || 4 * Width(p) <= 3 * Width(g) ? 1 : 0;
  });
  // 11 crotchets at one position
  sweep([](const note& g, const note& p) {
    if (g.type != 5 || p.type != 5 || p.stave != g.stave || p.pos != g.pos || !XOverlap(g, p)) return 0;
    // Identical boxes are left alone.
    if (g.x1 == p.x1 && g.x2 == p.x2) return 0;
    if (g.certainty != p.certainty) return g.certainty > p.certainty ? 1 : 2;
    if (Width(g) != Width(p)) return Width(g) > Width(p) ? 1 : 2;
    return 2;
  });
}

// Each further head of the same chord adds twice as much as the one before, so three companions
// add 1 + 2 + 4 = 7. The step is capped at 16384. The caller subtracts the sum from the note's
// doubt, which makes chord heads hard to displace.
int dodgyNoteBonus(const note* notes, int noteCount, int i, const stave* staves, int staveCount, int groupFirst) {
  const note& n = notes[i];
  if (n.type == 7) return 0;
  int bonus = n.bonus, add = 1;
  GroupMeasures group(staves, staveCount, groupFirst);
  const int S = group.S(n.stave);
  for (int k = 0; k < noteCount; ++k) {
    if (k == i || !Live(notes[k]) || notes[k].stave != n.stave || notes[k].type != n.type) continue;
    if (sameChord2Heads(n, notes[k], S) != 0) {
      bonus += add;
      add = std::min(add * 2, 1 << 14);
    }
  }
  return bonus;
}

void removeNoteSymbolOverlaps(note* notes, int* noteCount, symbol* symbols, int* symbolCount, const stave* staves,
                              int staveCount, int groupFirst) {
  if (*noteCount <= 0 || *symbolCount <= 0) return;
  for (int si = 0; si < *symbolCount; ++si) {
    const symbol& y = symbols[si];
    if (y.code == 48 || y.code == 70 || y.code == 71 || y.code == 73) continue;
    if (y.ownBonus >= 100 && y.code != 72 && (g_UseVardenKeysigs || (y.code != 16 && y.code != 17))) continue;
    const int st = StaveOfPlace(staves, staveCount, groupFirst, y.stave);
    if (st < 0) continue;
    const int ya = GetBSStaveYL(staves, staveCount, st, y.x1, y.topPos, &readScan);
    const int yb = GetBSStaveYL(staves, staveCount, st, y.x1, y.bottomPos, &readScan);
    const int top = std::min(ya, yb), bottom = std::max(ya, yb);
    const int score =
        y.dubiousness == 6 || y.code == 72 ? 65536 : y.dubiousness - dodgySymbBonus(symbols, *symbolCount, si);
    const int gapI = calcStaveGapInt(staves, staveCount, unsigned(st), &readScan);
    const float halfGap = float(calcStaveGapDbl(staves, staveCount, unsigned(st), &readScan) / 2);
    bool symbolGone = false;
    for (int p = 0; p < *noteCount && !symbolGone; ++p) {
      const note& n = notes[p];
      if (n.stave != y.stave || !Live(n) || !Own(n)) continue;
      const int ny1 = n.y1, ny2 = n.y1 + gapI;
      const bool overlaps = n.x1 <= y.x2 && y.x1 <= n.x2 && ny1 <= bottom && top <= ny2;
      // This code also collides with a head's stem, and here only the symbol can be removed, never
      // the note.
      if (y.code == 69) {
        if (n.small) continue;
        bool hit = (n.type == 7 || n.type == 8) && overlaps;
        if (!hit && n.type <= 6) {
          const int e = StemEntry(n), length = n.tailLen[e];
          if (length > 0) {
            const int off = n.tailX[e][0];
            StaveContext ctx;
            setSlightShift(staves, st, readScan.dpi > 0 ? readScan.dpi : 300, &ctx);
            const int bias = Tailstart * ctx.SlightShift;  // stem offsets are stored biased
            // Removes the bias: with SS = 2 an offset of 8 puts a left stem exactly on x1. A stem
            // of 3 spaces at halfGap 10 reaches 70 rows from the head.
            const int sx = n.tailRight ? n.x2 - off + bias : n.x1 + off - bias;
            const int extent = int(length * 2 * halfGap + halfGap);
            const int s1 = n.tailDown ? ny1 : ny1 - extent, s2 = n.tailDown ? ny2 + extent : ny2;
            hit = sx >= y.x1 && sx <= y.x2 && s1 <= bottom && top <= s2;
          }
        }
        if (hit) {
          symbolGone = true;
          --*symbolCount;
          // The count is already lowered, so the source ends at the old count. `y` now refers to
          // the next symbol, and symbolGone ends the inner loop before it is used again.
          std::move(symbols + si + 1, symbols + *symbolCount + 1, symbols + si);
          --si;
        }
        continue;
      }
      if (y.code >= 32 && y.code <= 41 && y.dubiousness <= -64) continue;
      if (!overlaps) continue;
      const int noteScore = n.dodgy - dodgyNoteBonus(notes, *noteCount, p, staves, staveCount, groupFirst);
      // A note with the lower score displaces only codes 64 to 72; beside other codes both stay.
      // On a tie the note goes, and so does a small head whatever its score.
      if (noteScore < score && !n.small) {
        if (y.code >= 64 && y.code <= 72) {
          symbolGone = true;
          --*symbolCount;
          std::move(symbols + si + 1, symbols + *symbolCount + 1, symbols + si);
          --si;
        }
      } else {
        removeNote(notes, noteCount, p--);
      }
    }
  }
}

int withinSymbol(const symbol* symbols, int symbolCount, int x1, int x2, int, int stave) {
  for (int i = 0; i < symbolCount; ++i) {
    const symbol& y = symbols[i];
    if (y.stave != stave || y.dubiousness > 0 || y.shortFlag != 0) continue;
    // A quarter of the narrower width must overlap. For columns 100 to 120 and a symbol at 90 to
    // 110, q is 5 and the overlap 10, so the answer is 105. The first match in array order
    // decides; without one x1 comes back.
    const int q = std::min(x2 - x1, y.x2 - y.x1) / 4;
    const int overlap = std::min(x2, int(y.x2)) - std::max(x1, int(y.x1));
    if (overlap >= q && overlap >= 0) return y.x2 - q;
  }
  return x1;
}

// Cuts a run of n + 1 heads at its widest spacing and deletes those after it. For ys 100, 110,
// 150, 160 and n = 3 the widest is 40, so entries 3 and 2 go. The first of equal spacings counts,
// and n = 1 always loses entry 1.
void setLedgerLimit(note* notes, int* noteCount, int* ys, int* indices, int16_t n) {
  if (n < 1) return;
  int cut = 0, largest = -1;
  for (int k = 0; k < n; ++k) {
    const int d = std::abs(ys[k + 1] - ys[k]);
    if (d > largest) largest = d, cut = k;
  }
  for (int k = n; k > cut; --k) {
    const int gone = indices[k];
    if (gone < 0 || gone >= *noteCount) continue;
    removeNote(notes, noteCount, gone);
    // The other entries point into the same list, so those behind the deleted note must move down
    // with it.
    for (int j = 0; j <= n; ++j)
      if (indices[j] > gone) --indices[j];
    indices[k] = -1;
  }
}
