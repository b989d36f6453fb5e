// Beam and flag evidence: analysis of one stem search into counts, and the
// transfer of the counts into the notes' values (see NoteValueEvidence.h).
#include "recognition/NoteValueEvidence.h"

#include <algorithm>
#include <cstring>

#include "recognition/LineTemplates.h"
#include "recognition/NoteList.h"

namespace {

// One beam line: block offsets from the reference row and a length.
struct Line {
  // Offsets grow away from the head whichever way the search ran, with `top` the nearer edge.
  // `length` stays 0 for stub lines.
  int top = 0, bottom = 0, length = 0;
};

// Rows of a block from its offsets: upper and lower.
void BlockRows(const beamflagdata* bfd, int t, int b, int* upper, int* lower) {
  // The swap in the upward case keeps `upper` at or above `lower` on the page. With refRow 100 and
  // offsets 10 to 16, a downward block covers rows 110 to 116 and an upward one rows 84 to 90.
  if (bfd->searchDown) {
    *upper = bfd->refRow + t;
    *lower = bfd->refRow + b;
  } else {
    *upper = bfd->refRow - b;
    *lower = bfd->refRow - t;
  }
}

// Stage 1: the stub lines of the stub slant with the thickest block.
void StubLines(const beamflagdata* bfd, float hg, int small, notebfside* out) {
  Line best[kMaxStubLines];
  int bestCount = 0, bestT = 0;
  for (int a = 0; a < kBeamSlants; ++a) {
    const int blocks = bfd->stubCount[a];
    if (blocks <= 0) continue;
    Line lines[kMaxStubLines];
    int count = 0, T = 0;
    for (int k = 0; k < blocks; ++k) {
      const int t = bfd->stubTop[a][k], b = bfd->stubBottom[a][k];
      T = std::max(T, b - t);
      // A block thick enough for several beams is entered that many times with the same offsets,
      // so the number of lines is the number of beams, cut off at kMaxStubLines.
      for (int m = calcnbeams(b - t, hg, small); m > 0 && count < kMaxStubLines; --m)
        lines[count++] = Line{t, b, 0};
    }
    // Slants are not added together, since one stub can pass the test at several of them. The
    // thickest block decides, the line count breaks a tie, and on a full tie the earlier slant
    // stays.
    if (T > bestT || (T == bestT && count > bestCount)) {
      bestT = T;
      bestCount = count;
      std::copy(lines, lines + count, best);
    }
  }
  for (int k = 0; k < bestCount; ++k) {
    int upper, lower;
    BlockRows(bfd, best[k].top, best[k].bottom, &upper, &lower);
    out->stubTopRow[k] = int16_t(upper);
    out->stubBottomRow[k] = int16_t(lower);
  }
  out->stubLines = uint8_t(bestCount);
}

}  // namespace

int calcnbeams(int thickness, float hg, int small) {
  float h = hg;
  if (small) h *= 0.6f;
  // Zero is the one thickness that gives no beam. A negative one would fall into the next test and
  // count as 1, so callers must pass 0 for "nothing".
  if (thickness == 0) return 0;
  if (float(thickness) <= 2.5f * h) return 1;
  if (float(thickness) <= 5.0f * h) return 2;
  // With hg 10, 25 rows give one beam and 50 give two. 51 rows give n = 5, raised to 6, so three
  // beams, and 70 rows give 7, then 8, so four. For a small head h is 6, and 20 rows already count
  // as two.
  int n = int(2.0 * thickness / (2.0 * double(h)));
  if (n % 2 != 0) ++n;
  return std::max(1, n / 2);
}

notebfdata* chooseNotetails(notebfdata* A, notebfdata* B, notebfdata* C, notebfdata* D, int k) {
  switch (k) {
    case 1: return A;
    case 2: return B;
    case 3: return C;
    case 4: return D;
    default: return nullptr;
  }
}

void FNVanalysedata(const beamflagdata* bfd, int side, notebfdata* rec, float hg, note* n, int S, int sm) {
  notebfside* out = &rec->side[side];
  const uint8_t beamsBit = side == 0 ? kBfLeftBeams : kBfRightBeams;
  const uint8_t crossBit = side == 0 ? kBfLeftCross : kBfRightCross;
  const int small = n->small;
  StubLines(bfd, hg, small, out);

  // Stage 2: long beams, group by group along each slant.
  int mingap = int(2 * hg);
  int bestLen = 0, bestT = 0, bestSlant = 0, nGood = 0;
  Line good[kMaxBeams];
  const float threeSpaces = 6 * hg;
  for (int a = 0; a < kBeamSlants; ++a) {
    // The code below reads block 0 without a further test, so a slant without blocks must be left
    // here.
    const int blocks = bfd->lbCount[a];
    if (blocks <= 0) continue;
    Line lines[kMaxBeams];
    int count = 0, T = 0, Lmax = 0;
    // Adds a block to the current group, one line per beam it stands for. T and Lmax still grow
    // when the five places are taken, so the thickness and length used for rating cover the whole
    // group.
    auto join = [&](int t, int b, int len, int beams) {
      T = std::max(T, b - t);
      Lmax = std::max(Lmax, len);
      for (; beams > 0 && count < kMaxBeams; --beams) lines[count++] = Line{t, b, len};
    };
    join(bfd->lbTop[a][0], bfd->lbBottom[a][0], bfd->lbLength[a][0], calcnbeams(bfd->lbBottom[a][0] - bfd->lbTop[a][0], hg, small));
    for (int k = 1; k < blocks; ++k) {
      const int t = bfd->lbTop[a][k], b = bfd->lbBottom[a][k];
      const int sp = t - bfd->lbBottom[a][k - 1];
      // The smallest gap is carried over from slant to slant and already includes this one. A
      // block can therefore look too far off only against a narrower gap seen earlier or the
      // starting value of about one space.
      mingap = std::min(mingap, sp);
      // A group a space or more beyond one that holds lines is another
      // note's beam: the first group alone is rated.
      if (float(sp) >= 2 * hg && count > 0) break;
      // A clearly wider gap restarts the group at this block, dropping the lines nearer the head.
      // With hg 10, a gap of 6 followed by one of 10 restarts it, because 10 exceeds 6 + 2.5.
      if ((float(sp) > float(mingap) + hg / 4 && b > t) || (float(sp) >= 1.25f * hg && float(b - t) >= 0.6f * hg)) {
        count = T = Lmax = 0;
      }
      join(t, b, bfd->lbLength[a][k], calcnbeams(b - t, hg, small));
    }
    // In a group at least three spaces long, lines thinner than two thirds of the thickest are
    // dropped. With T = 12 a line needs 8 rows. Shorter groups keep their lines whatever the
    // thickness.
    const int thr = 2 * T / 3;
    Line rated[kMaxBeams];
    int nRated = 0;
    for (int k = 0; k < count; ++k)
      if (float(Lmax) < threeSpaces || lines[k].bottom - lines[k].top >= thr) rated[nRated++] = lines[k];
    // Up to a best length of three spaces, the longer slant wins and thickness breaks ties. Past
    // that, length says little more, so the number of rated lines comes first and thickness
    // decides between equal counts.
    bool wins;
    if (float(bestLen) <= threeSpaces)
      wins = Lmax > bestLen || (Lmax == bestLen && T > bestT);
    else
      wins = nRated > nGood ||
             (nRated == nGood && ((float(Lmax) >= threeSpaces && T > bestT) || (float(Lmax) < threeSpaces && Lmax > bestLen)));
    if (wins) {
      std::copy(rated, rated + nRated, good);
      nGood = nRated;
      bestLen = Lmax;
      bestT = T;
      bestSlant = a;
    }
  }

  // Stage 3: stubs just inside the long beam add beams (secondary beams
  // that stop short of the next stem).
  Line beams[kMaxBeams];
  std::copy(good, good + nGood, beams);
  // 65536 lies beyond what a 16-bit offset can hold, so without a long beam the flag stage is not
  // limited. With one, `limit` becomes the near edge of the first block on the chosen slant.
  int beamCount = 0, limit = 65536;
  if (nGood > 0) {
    limit = bfd->lbTop[bestSlant][0];
    beamCount = nGood;
    const int thr3 = 3 * bestT / 4;
    const float reach = 1.5f * hg;
    for (int a = 0; a < kBeamSlants; ++a) {
      // `c` is the near edge of the last beam accepted and moves towards the head as stubs are
      // added. The count restarts at nGood for each slant, so a stub seen at several slants is not
      // added repeatedly.
      int c = limit, count = nGood;
      for (int k = bfd->stubCount[a] - 1; k >= 0 && count < kMaxBeams; --k) {
        const int t = bfd->stubTop[a][k], b = bfd->stubBottom[a][k];
        // A stub that overlaps the edge is considered only if it starts more than `reach` nearer
        // the head. Otherwise it is taken as part of the beam already counted.
        if (!(b < c || float(t) < float(c) - reach)) continue;
        if (b - t < thr3) continue;
        // The blocks run outward from the head and are walked backwards, so once the gap is too
        // wide the remaining stubs lie farther still from the beam.
        if (float(c - b) > reach) break;
        int thick = b - t;
        // A stub that runs into the beam counts only up to S rows short of it. With c = 40, S = 2
        // and a stub from 20 to 41, the thickness is 38 - 20 = 18. A remainder under 2 * S is set
        // to 0 and adds no beam.
        if (b >= c - sm) {
          thick = (c - S) - t;
          if (thick < 2 * S) thick = 0;
        }
        // Stubs have no measured length, so they get the nominal 4 * S.
        for (int m = calcnbeams(thick, hg, small); m > 0 && count < kMaxBeams; --m) beams[count++] = Line{t, b, 4 * S};
        c = t;
      }
      beamCount = std::max(beamCount, count);
    }
  }

  // Stage 4: flags, from blocks nearer the head than any long beam.
  int Tf = 0, Gf = 0, areaTop = 0, areaBottom = 0, innerTop = 0, innerBottom = 0;
  for (int a = 0; a < kFlagSlants; ++a) {
    const int blocks = bfd->flagCount[a];
    if (blocks <= 0 || bfd->flagBottom[a][0] > limit) continue;
    int T = bfd->flagBottom[a][0] - bfd->flagTop[a][0], count = 1;
    for (int k = 1; k < blocks && bfd->flagBottom[a][k] <= limit; ++k) {
      const int t = bfd->flagTop[a][k], b = bfd->flagBottom[a][k];
      const int prevB = bfd->flagBottom[a][k - 1], prevT = bfd->flagTop[a][k - 1];
      // A gap of more than a space, or tops more than a space and a half apart, starts a new
      // group, and the one nearer the head is given up.
      if (float(t - prevB) > 2 * hg || float(t - prevT) > 3 * hg) {
        T = b - t;
        count = 1;
        continue;
      }
      // Overlapping pieces of one flag must not count twice. With hg 10, a block is a further flag
      // only if it starts at least 10 rows and ends at least 5 rows beyond the one before.
      if (float(b - prevB) >= 0.5f * hg && float(t - prevT) >= hg) ++count;
      T = std::max(T, b - t);
    }
    const int thr = 2 * T / 3;
    int goodFlags = 0;
    for (int k = 0; k < count; ++k)
      if (bfd->flagBottom[a][k] - bfd->flagTop[a][k] >= thr) ++goodFlags;
    // A slant replaces the best so far if it is clearly thicker, or nearly as thick with more
    // flags. With Tf = 12, 17 rows win outright, while 9 to 16 rows need a higher flag count.
    if (!(T > 4 * Tf / 3 || (T >= 3 * Tf / 4 && goodFlags > Gf))) continue;
    Tf = T;
    Gf = goodFlags;
    int minUpper = 1 << 30, maxLower = -(1 << 30);
    for (int k = 0; k < count; ++k) {
      if (bfd->flagBottom[a][k] - bfd->flagTop[a][k] < thr) continue;
      int upper, lower;
      BlockRows(bfd, bfd->flagTop[a][k], bfd->flagBottom[a][k], &upper, &lower);
      minUpper = std::min(minUpper, upper);
      maxLower = std::max(maxLower, lower);
    }
    // The area reaches a space and a half beyond the flag blocks the way
    // the flag hangs, the inner one half a space.
    if (bfd->searchDown) {
      areaTop = minUpper - int(3 * hg);
      innerTop = minUpper - int(hg);
      areaBottom = innerBottom = maxLower;
    } else {
      areaTop = innerTop = minUpper;
      areaBottom = maxLower + int(3 * hg);
      innerBottom = maxLower + int(hg);
    }
  }

  // `longLines` leaves out the beams added from stubs, which `markCount` below includes.
  out->longLines = uint8_t(nGood);
  if (beamCount >= 1) {
    rec->sideFlags = uint8_t(rec->sideFlags | beamsBit);
    // The cross-stave mark is kept per slant, so the entry of the winning slant decides.
    if (bfd->crossStave[bestSlant]) rec->sideFlags = uint8_t(rec->sideFlags | crossBit);
    else rec->sideFlags = uint8_t(rec->sideFlags & ~crossBit);
    out->markCount = uint8_t(beamCount);
    for (int k = 0; k < beamCount; ++k) {
      int upper, lower;
      BlockRows(bfd, beams[k].top, beams[k].bottom, &upper, &lower);
      out->top[k] = int16_t(upper);
      out->bottom[k] = int16_t(lower);
      out->length[k] = int16_t(beams[k].length);
    }
    out->gradient = beamGradient[bestSlant];
    // The lines run away from the head, so after an upward search the first one is the lowest on
    // the page. Taking the minimum and maximum gives the right span both ways, widened by half a
    // space.
    const int first = out->top[0], last = out->bottom[beamCount - 1];
    n->beamTop = int16_t(float(std::min(first, last)) - hg);
    n->beamBottom = int16_t(float(std::max(first, last)) + hg);
  } else if (Gf >= 1) {
    rec->sideFlags = uint8_t(rec->sideFlags & ~(beamsBit | crossBit));
    // However many flags are counted, entry 0 alone is written and holds one area for them
    // together, unlike beams, which fill an entry per mark.
    out->markCount = uint8_t(Gf);
    out->top[0] = int16_t(areaTop);
    out->bottom[0] = int16_t(areaBottom);
    out->flagInnerTop = int16_t(innerTop);
    out->flagInnerBottom = int16_t(innerBottom);
    out->length[0] = int16_t(7 * S);
    n->beamTop = int16_t(float(std::min(areaTop, areaBottom)) - hg);
    n->beamBottom = int16_t(float(std::max(areaTop, areaBottom)) + hg);
  } else {
    rec->sideFlags = uint8_t(rec->sideFlags & ~(beamsBit | crossBit));
    out->markCount = 0;
    n->beamTop = n->beamBottom = 0;
  }
}

namespace {

constexpr int kSplitLimit = 4094;  // no split once the array holds more

bool Stem(const note& n, int k) { return n.tailLen[k] >= MinTailLen; }
// This stricter test is used only to decide on a split. The choice of stem direction is content
// with Stem.
bool SolidStem(const note& n, int k) { return Stem(n, k) && n.tailX[k][1] >= MinTailLen + 1; }

void InsertCopy(note* notes, int* count, notebfdata* const arrays[4], int i) {
  // The notes and the four record arrays shift together, so that index i keeps naming the same
  // head in all five. Each needs room for one more entry. With five notes and i = 2, entries 3 and
  // 4 move to 4 and 5 and the copy takes 3.
  std::memmove(notes + i + 2, notes + i + 1, size_t(*count - i - 1) * sizeof(note));
  notes[i + 1] = notes[i];
  for (int k = 0; k < 4; ++k) {
    notebfdata* r = arrays[k];
    std::memmove(r + i + 2, r + i + 1, size_t(*count - i - 1) * sizeof(notebfdata));
    r[i + 1] = r[i];
  }
  ++*count;
}

// The value of a filled head from the record of its chosen stem.
void Value(note* n, notebfdata* rec) {
  const uint8_t f = rec->sideFlags;
  const bool leftCross = f & kBfLeftCross, rightCross = f & kBfRightCross;
  // When just one side's beam crosses to another stave and the other side has marks too, the
  // crossing count is cleared in the record, leaving the side on the note's own stave to decide.
  if (leftCross != rightCross) {
    if (leftCross && rec->side[1].markCount > 0) rec->side[0].markCount = 0;
    if (rightCross && rec->side[0].markCount > 0) rec->side[1].markCount = 0;
  }
  const int left = rec->side[0].markCount, right = rec->side[1].markCount;
  bool decidingCross;
  if (left < right) {
    if (n->type == 5) {
      n->beamed = (f & kBfRightBeams) ? 1 : 0;
      // Beams on the right with none on the left mean the group starts at this note.
      n->beamRight = left == 0 ? 1 : 0;
    } else if (n->beamRight) {
      n->beamRight = left == 0 ? 1 : 0;
    }
    // Each mark shortens the value by one step from type 5, never past 3: one mark gives 4, two
    // give 3, and four also give 3. The inner minimum keeps a value that is already shorter than
    // the marks suggest.
    n->type = std::max(3, std::min(int(n->type), 5 - right));
    decidingCross = rightCross;
  } else {
    // Equal counts land here as well, so a tie is decided by the left side.
    if (n->type == 5) {
      n->beamed = (f & kBfLeftBeams) ? 1 : 0;
      n->beamRight = 0;
    } else if (n->beamRight) {
      n->beamRight = 0;
    }
    n->type = std::max(3, std::min(int(n->type), 5 - left));
    decidingCross = leftCross;
  }
  // This puts the doubt far below limits such as the 6 tested in the split search, so a head
  // confirmed by a beam on its own stave counts as certain there.
  if (n->type <= 4 && n->beamed && !decidingCross) n->dodgy = -4096;
}

}  // namespace

void FNVtransferdata(note* notes, int* count, notebfdata* A, notebfdata* B, notebfdata* C, notebfdata* D) {
  notebfdata* const arrays[4] = {A, B, C, D};
  bool splitCopy = false;
  for (int i = 0; i < *count; ++i) {
    note& n = notes[i];
    // The up-stem copy still carries stems both ways. Without this flag it would be split again,
    // and so would each copy after it, until the array reached the limit.
    const bool fromSplit = splitCopy;
    splitCopy = false;
    if (n.type >= 7) {
      n.tailDown = n.tailRight = n.beamed = n.beamRight = 0;
      continue;
    }
    // Engine heads are valued again from the page, except small beamed
    // ones; one the engine read shorter than a semiquaver keeps that value
    // when the page shows at least the semiquaver's two beams (the count
    // stops there).
    int engineShorter = -1;
    if (n.bonus >= 100) {
      if (n.small && n.beamed && n.type < 5) continue;
      if (n.type < 3) engineShorter = n.type;
      if (n.type < 5) n.type = 5;
    }
    if (!fromSplit) {
      // Only diagonal pairs count: up-left with down-right, or up-right with down-left. Stems both
      // ways on the same side do not lead to a split.
      const bool opposite = (SolidStem(n, 0) && SolidStem(n, 3)) || (SolidStem(n, 1) && SolidStem(n, 2));
      bool handled = false;
      if (opposite && *count <= kSplitLimit) {
        bool above = false, below = false;
        int nearest = -1, nearestDiff = 1 << 30;
        for (int j = 0; j < *count && !(above && below); ++j) {
          const note& o = notes[j];
          if (j == i || o.stave != n.stave || !(o.type < 7 || o.type == 15) || o.dodgy >= 6) continue;
          // Only heads overlapping this one sideways can share its chord or stem.
          if (!(n.x1 < o.x2 && o.x1 < n.x2)) continue;
          if (o.pos > n.pos) above = true;
          if (o.pos < n.pos) below = true;
          const int diff = std::abs(o.pos - n.pos);
          if (diff < nearestDiff) {
            nearestDiff = diff;
            nearest = j;
          }
        }
        if (above && below) {
          // Between two heads, this one follows the nearest: if that has an up stem the down stems
          // are cleared, otherwise the up stems.
          if (Stem(notes[nearest], 0) || Stem(notes[nearest], 1)) n.tailLen[2] = n.tailLen[3] = 0;
          else n.tailLen[0] = n.tailLen[1] = 0;
        } else if (above) {
          // The head above takes the up stem, so this one keeps its down stem. The next case is
          // the mirror image.
          n.tailLen[0] = n.tailLen[1] = 0;
        } else if (below) {
          n.tailLen[2] = n.tailLen[3] = 0;
        } else {
          // Two voices sharing one head: a down-stem record, then an
          // up-stem copy handled as the next note.
          InsertCopy(notes, count, arrays, i);
          note& down = notes[i];
          note& up = notes[i + 1];
          down.tailDown = 1;
          down.layer = 1;
          // Equal lengths go to the left for a down stem and to the right for an up stem, the
          // usual engraved positions. The unsplit case below breaks ties the same way.
          down.tailRight = down.tailLen[2] < down.tailLen[3] ? 1 : 0;
          up.tailDown = 0;
          up.tailRight = up.tailLen[1] >= up.tailLen[0] ? 1 : 0;
          splitCopy = true;
          handled = true;
        }
      }
      if (!handled) {
        note& m = notes[i];
        // Up stems are looked at first, so a head that still has stems both ways is read as stem
        // up.
        if (!Stem(m, 0) && !Stem(m, 1)) {
          if (!Stem(m, 2) && !Stem(m, 3)) {
            m.dodgy = 100;
            m.tailDown = m.tailRight = m.beamed = m.beamRight = 0;
            continue;
          }
          m.tailDown = 1;
          m.layer = 1;
          m.tailRight = m.tailLen[3] > m.tailLen[2] ? 1 : 0;
        } else {
          m.tailDown = 0;
          m.tailRight = m.tailLen[1] >= m.tailLen[0] ? 1 : 0;
        }
      }
    }
    note& v = notes[i];
    if (v.type == 6) {
      v.beamed = v.beamRight = 0;
      continue;
    }
    if (v.type > 5) continue;
    // This gives the array index: 0 up-left, 1 up-right, 2 down-left, 3 down-right.
    const int k = (v.tailDown ? 2 : 0) + (v.tailRight ? 1 : 0);
    Value(&v, &arrays[k][i]);
    // An engine type of 2 was raised to 5 above. It returns only if the page evidence gives 3;
    // with a single mark the note stays at 4.
    if (engineShorter >= 0 && v.type == 3) v.type = engineShorter;
  }
}
