/*
 * Cleans up the beams, flags and stems found for note heads, and removes heads and symbols that
 * are really pieces of those beams. Each note has one beam record for each of four stem kinds,
 * held in parallel arrays with the same index as the note list, so a removal has to shift the list
 * and the arrays together. Nearly all the geometry goes through a few helpers: a stem or head edge
 * gives a column, a line's length gives its columns, and its slope gives its rows at a chosen
 * column. Records with a doubt of 6 or more are passed over throughout, which is what lets a first
 * pass hide a record without deleting it.
 */
#include "recognition/BeamCleanup.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "document/PageRecord.h"
#include "reading/StaveGeometry.h"
#include "recognition/EngineSymbols.h"
#include "recognition/NoteList.h"
#include "recognition/NoteValueEvidence.h"
#include "recognition/StemCleanup.h"
#include "recognition/SymbolList.h"

namespace {

// Highest doubt at which a record still takes part; the tests for 6 or more elsewhere draw the
// same limit.
constexpr int kLive = 5;
constexpr int kMaxLines = kMaxBeams;

// The note types that can carry the beams and flags handled here; other types are treated as open
// or unrelated heads.
bool Valued(const note& n) { return n.type <= 5 || n.type == 15; }
// Stem kind k is a two-bit number: bit 0 set means the right edge of the head, bit 1 set means
// downwards. So 0 is up-left, 1 up-right, 2 down-left and 3 down-right, and the four beam arrays
// follow the same order.
bool Present(const note& n, int k) { return n.tailLen[k] >= MinTailLen; }
// The stored offset counts inwards from a point Tailstart * S outside the head. With Tailstart * S
// = 6 and an offset of 4, a head at 100..120 has its stem at column 122 on the right edge or 98 on
// the left.
int StemColumn(const note& n, int k, int S) {
  return (k & 1) ? n.x2 + Tailstart * S - n.tailX[k][0] : n.x1 - Tailstart * S + n.tailX[k][0];
}
// The mark count is capped before it serves as a loop bound, so that the per-line arrays are not
// read past their end.
int Lines(const notebfside& sd) { return std::min<int>(sd.markCount, kMaxLines); }

// Rows of line b of a side at column x, measured from the head edge or stem
// column X the line leaves; the line runs away from X on its side.
struct Band {
  // Both rows are inclusive.
  int top, bottom;
};
Band BandAt(const notebfside& sd, int side, int b, int X, int x, bool flag) {
  if (flag) return {sd.top[0], sd.bottom[0]};
  const long dx = side ? long(x) - X : long(X) - x;
  const int d = int(dx * sd.gradient / 4096);
  return {sd.top[b] + d, sd.bottom[b] + d};
}
struct Extent {
  int left, right;
};
// A line starts at X and covers its length away from the stem, so side 1 grows to the right and
// side 0 to the left.
Extent ExtentOf(const notebfside& sd, int side, int b, int X) {
  const int len = sd.length[b];
  return side ? Extent{X, X + len} : Extent{X - len, X};
}
// Closed ranges: 10..20 and 20..30 touch. Gaps are bridged by widening one range before the call.
bool Touches(int a1, int a2, int b1, int b2) { return a1 <= b2 && b1 <= a2; }

// First-pass marks hide a record from the passes that follow; only doubts
// the caller's take-back restores exactly are marked.
void Mark(int16_t* doubt) {
  // A marked value lies in 128..383, outside the accepted range, so a second mark changes nothing
  // and the shift can be undone by taking 256 off. It is also far above the live limit: a doubt of
  // -10 becomes 246.
  if (*doubt >= -128 && *doubt < 128) *doubt = int16_t(*doubt + 256);
}

// Codes of these ranges are kept even where a beam runs across them.
bool SkippedSymbol(int code) {
  return (code >= 1 && code <= kSymKeySharp) || (code >= kSymTimeDigit0 && code <= kSymAllaBreve) ||
         (code >= kSymBarline && code <= kSymBarlineLast);
}

}  // namespace

// Deletes note i and closes the same gap in every array given; a null array is skipped and an
// index out of range does nothing.
void removeNoteandTail(note* notes, int* count, notebfdata* A, notebfdata* B, notebfdata* C, notebfdata* D,
                       int i) {
  if (i < 0 || i >= *count) return;
  // Taken before the note is removed, because the records to shift are counted from the old list
  // length.
  const size_t later = size_t(*count - i - 1);
  for (notebfdata* r : {A, B, C, D})
    if (r) std::memmove(r + i, r + i + 1, later * sizeof(notebfdata));
  removeNote(notes, count, i);
}

// Clears a beam side that has neither a line of at least twice the head's width nor a partner beam
// coming from a neighbour. With a head 20 columns wide, a line of 40 stands alone, while one of 39
// needs a partner. Changes are made in place, so a side cleared here cannot support notes tested
// after it.
void FNVdeleteshortbeams(const stave* staves, int nStaves, int group, note* notes, int* count, notebfdata* A,
                         notebfdata* B, notebfdata* C, notebfdata* D) {
  notebfdata* arrays[4] = {A, B, C, D};
  const int n = *count;
  for (int i = 0; i < n; ++i) {
    const note& h = notes[i];
    if (!Valued(h) || h.dodgy >= 6) continue;
    NoteStave m;
    if (!MeasureNoteStave(staves, nStaves, group, h.stave, &m)) continue;
    const int G2 = int(m.hg + m.hg);
    const int w = h.x2 - h.x1;
    for (int k = 0; k < 4; ++k) {
      if (!Present(h, k) || !arrays[k]) continue;
      notebfdata& rec = arrays[k][i];
      const int X = StemColumn(h, k, m.S);
      for (int side = 0; side < 2; ++side) {
        notebfside& sd = rec.side[side];
        if (!SideHasBeams(rec, side) || sd.markCount == 0) continue;
        const int facing = 1 - side;
        // Does line b meet a beam of a note beyond it on its side?
        auto meets = [&](int b) {
          const Extent e = ExtentOf(sd, side, b, X);
          for (int j = 0; j < n; ++j) {
            const note& o = notes[j];
            if (j == i || o.dodgy >= 6 || std::abs(o.stave - h.stave) > 1 || !Valued(o)) continue;
            // The neighbour has to lie wholly beyond the head on the side the beam runs to.
            if (side == 0 ? !(o.x2 < h.x1) : !(o.x1 > h.x2)) continue;
            NoteStave mo;
            if (!MeasureNoteStave(staves, nStaves, group, o.stave, &mo)) continue;
            for (int kk = 0; kk < 4; ++kk) {
              if (!Present(o, kk) || !arrays[kk]) continue;
              const int c = StemColumn(o, kk, mo.S);
              const notebfdata& orec = arrays[kk][j];
              const notebfside& os = orec.side[facing];
              // Stems less than a gap apart are taken as the same stem and cannot confirm each
              // other's beams.
              if (std::abs(c - X) < m.gapInt || !SideHasBeams(orec, facing)) continue;
              for (int bb = 0; bb < Lines(os); ++bb) {
                const Extent oe = ExtentOf(os, facing, bb, c);
                // The two beams may stop about a gap short of each other and still count as one
                // broken beam; their rows are then compared at this stem's column with the same
                // tolerance.
                if (!Touches(oe.left - G2, oe.right + G2, e.left, e.right)) continue;
                const Band ob = BandAt(os, facing, bb, c, X, false);
                if (Touches(ob.top, ob.bottom, sd.top[b] - G2, sd.bottom[b] + G2)) return true;
              }
            }
          }
          return false;
        };
        bool keep = false;
        // One supported line saves the whole side, including its other lines. A side without long
        // lines is never saved.
        for (int b = 0; b < std::min<int>(sd.longLines, kMaxLines) && !keep; ++b)
          keep = sd.length[b] >= 2 * w || meets(b);
        if (keep) continue;
        // The side holds no beams any more: its bits go with its counts, so
        // that no crotchet is taken as beamed.
        sd.markCount = 0;
        sd.longLines = 0;
        rec.sideFlags &= uint8_t(~(side ? (kBfRightBeams | kBfRightCross) : (kBfLeftBeams | kBfLeftCross)));
      }
    }
  }
}

// Tells whether a beam of note n passes over head i, and reports the side and thickness of the
// first one found. The outputs are left untouched when the answer is false, so the caller has to
// preset them.
bool FNVbeamovernote(const stave* staves, int nStaves, const note* notes, const notebfdata* P,
                     const notebfdata* Q, const notebfdata* R, const notebfdata* T, int group, int* side,
                     int* thickness, int n, int i, bool right) {
  const note& o = notes[n];
  const note& h = notes[i];
  if (o.type > 5 && o.type != 15) return false;
  NoteStave m;
  if (!MeasureNoteStave(staves, nStaves, group, h.stave, &m)) return false;
  const notebfdata* recs[4] = {P, Q, R, T};
  // The first and third arrays belong to stems on the edge named by `right`, the second and fourth
  // to the opposite edge.
  const bool rightEdge[4] = {right, !right, right, !right};
  const int cx = (h.x1 + h.x2) / 2;
  for (int r = 0; r < 4; ++r) {
    if (!recs[r]) continue;
    const notebfdata& rec = recs[r][n];
    const int X = rightEdge[r] ? o.x2 : o.x1;
    for (int sd = 0; sd < 2; ++sd) {
      if (!SideHasBeams(rec, sd)) continue;
      const notebfside& s = rec.side[sd];
      for (int b = 0; b < Lines(s); ++b) {
        const Extent e = ExtentOf(s, sd, b, X);
        if (!Touches(h.x1, h.x2, e.left, e.right)) continue;
        const Band band = BandAt(s, sd, b, X, cx, false);
        // The head is taken as one gap high from its top row, and the beam's rows are those at the
        // head's centre column.
        if (h.y1 <= band.bottom && band.top <= h.y1 + m.gapInt) {
          *side = sd;
          *thickness = s.bottom[b] - s.top[b];
          return true;
        }
      }
    }
  }
  return false;
}

// Looks for heads and symbols lying on the beams or flag of one stem kind, whose records are in P.
// The first pass only raises doubts; the second deletes, moving all the arrays along. Heads and
// symbols with the engine's bonus are not taken as pieces of a beam, though such a note may itself
// be dropped when two notes lie on each other's beams.
void FNVdeletebogusnotes(const stave* staves, int nStaves, note* notes, int* count, symbol* symbols,
                         int* nSymbols, notebfdata* P, notebfdata* Q, notebfdata* R, notebfdata* T, int group,
                         bool up, bool right, bool secondPass) {
  if (!P) return;
  const int k = (up ? 0 : 2) + (right ? 1 : 0);
  struct Line {
    int side, b;
    bool flag;
  };
  for (int i = 0; i < *count; ++i) {
    {
      const note& h = notes[i];
      if (h.dodgy >= 6 || !Valued(h) || !(h.bonus >= kEngineBonus || h.small == 0) || !Present(h, k)) continue;
      if (P[i].side[0].markCount == 0 && P[i].side[1].markCount == 0) continue;
    }
    NoteStave m;
    if (!MeasureNoteStave(staves, nStaves, group, notes[i].stave, &m)) continue;
    const int minLen = m.gapInt * 3 / 2;
    // Room for both sides at their capped line count.
    Line lines[2 * kMaxLines];
    int nLines = 0;
    for (int side = 0; side < 2; ++side) {
      const notebfside& sd = P[i].side[side];
      const int mc = Lines(sd);
      if (mc == 0) continue;
      if (SideHasBeams(P[i], side)) {
        // The last line decides for the whole side: below one and a half gaps, such as 16 columns
        // for a gap of 11, none of its lines is used.
        if (sd.length[mc - 1] < minLen) continue;
        for (int b = 0; b < mc; ++b) lines[nLines++] = {side, b, false};
      } else if (side == 1) {
        // Marks on the right without beam bits are a flag, tested as a single line; marks on the
        // left without them are ignored.
        lines[nLines++] = {1, 0, true};
      }
    }
    bool iBogus = false;
    for (int l = 0; l < nLines && !iBogus; ++l) {
      const Line& line = lines[l];
      // Copied: removals move the records.
      const notebfside sd = P[i].side[line.side];
      const bool cross = SideCrossStave(P[i], line.side);
      const int X = right ? notes[i].x2 : notes[i].x1;
      const Extent e = ExtentOf(sd, line.side, line.b, X);
      const int thick = line.flag ? sd.bottom[0] - sd.top[0] : sd.bottom[line.b] - sd.top[line.b];
      for (int n = 0; n < *count && !iBogus; ++n) {
        const note& o = notes[n];
        if (n == i || std::abs(o.stave - notes[i].stave) > 1 || o.dodgy >= 6 || o.bonus >= kEngineBonus) continue;
        if (!Touches(o.x1, o.x2, e.left, e.right)) continue;
        // A second or third sharing the stem is the chord's own head: beside
        // the stem it reads as a flag, but it is no piece of one.
        if (line.flag && std::abs(o.pos - notes[i].pos) <= 2 && sameChord2(notes, staves, nStaves, group, i, n) != 0)
          continue;
        const Band band = BandAt(sd, line.side, line.b, X, (o.x1 + o.x2) / 2, line.flag);
        if (!Touches(o.y1, o.y2, band.top, band.bottom)) continue;
        int crossSide = 0, crossThick = 0;
        bool nBogus = true;
        // Without a beam of n across head i the case is one-sided and n goes. With one, n still
        // goes unless note i is worse by one of these measures; a doubt of 4 against 1 is enough,
        // 3 against 1 is not.
        if (FNVbeamovernote(staves, nStaves, notes, P, Q, R, T, group, &crossSide, &crossThick, n, i, right)) {
          // Both lie on each other's beam: the doubtful, thinner or
          // stave-crossing one goes.
          const bool iWorse = notes[i].dodgy > o.dodgy + 2 || thick < crossThick ||
                              (cross && !SideCrossStave(P[n], crossSide));
          nBogus = !iWorse;
        }
        const int victim = nBogus ? n : i;
        if (!secondPass) {
          Mark(&notes[victim].dodgy);
        } else {
          removeNoteandTail(notes, count, P, Q, R, T, victim);
          if (nBogus) {
            // Deleting an earlier note moves note i down one place, so the index follows it;
            // stepping n back makes the loop visit the note that slid into the gap.
            if (n < i) --i;
            --n;
          }
        }
        if (!nBogus) iBogus = true;
      }
      if (iBogus || !symbols || !nSymbols) continue;
      // Rests (and other symbols) that the beam crosses over a third of
      // their height are pieces of it.
      for (int j = 0; j < *nSymbols; ++j) {
        symbol& y = symbols[j];
        if (y.ownBonus >= kEngineBonus || y.dubiousness > kLive || SkippedSymbol(y.code) ||
            std::abs(y.stave - notes[i].stave) > 1)
          continue;
        if (!Touches(y.x1, y.x2, e.left, e.right)) continue;
        const int s = StaveOfGroup(staves, nStaves, group, y.stave);
        if (s < 0) continue;
        const int top = GetBSStaveYL(staves, nStaves, s, y.x1, y.topPos, &readScan);
        const int bottom = GetBSStaveYL(staves, nStaves, s, y.x1, y.bottomPos, &readScan);
        // The beam has to reach a third of the way in from both ends. For a symbol on rows
        // 100..130 its bottom must be at 110 or lower on the page and its top at 120 or higher.
        const int third = (bottom - top) / 3;
        const Band band = BandAt(sd, line.side, line.b, X, (y.x1 + y.x2) / 2, line.flag);
        if (!(top <= band.bottom - third && band.top + third <= bottom)) continue;
        if (!secondPass) {
          Mark(&y.dubiousness);
        } else {
          removeSymbol(symbols, nSymbols, j);
          --j;
        }
      }
    }
    // Note i itself was deleted, so its slot now holds the next note, which has yet to be
    // examined.
    if (iBogus && secondPass) --i;
  }
}

// Removes open heads that are loops or ends of a flag or beam belonging to a valued note on the
// same stave. It shortens the note list alone, so beam records indexed like the notes no longer
// line up after a removal.
void FNVdeleteflagminims(note* notes, int* count, const stave* staves, int nStaves, int group, bool second) {
  // A head's region: the head with its chosen stem; its column -100 without one.
  struct Reach {
    int top, bottom, column;
    bool stem;
  };
  auto reach = [](const note& h, const NoteStave& m) {
    const int k = (h.tailDown ? 2 : 0) + (h.tailRight ? 1 : 0);
    Reach r{h.y1, h.y1 + m.gapInt, -100, false};
    const int L = h.tailLen[k];
    if (L < MinTailLen) return r;
    // The stem length is held in gaps and turned into rows with half a gap added: length 3 with a
    // half gap of 5 gives 35 rows.
    const int len = int(2.0f * float(L) * m.hg + m.hg);
    if (h.tailDown) r.bottom += len;
    else r.top -= len;
    r.column = StemColumn(h, k, m.S);
    r.stem = true;
    return r;
  };
  for (int i = 0; i < *count; ++i) {
    const note& h = notes[i];
    if (h.type <= 5 || h.dodgy >= 6 || h.bonus >= kEngineBonus) continue;
    NoteStave m;
    if (!MeasureNoteStave(staves, nStaves, group, h.stave, &m)) continue;
    const Reach ri = reach(h, m);
    bool remove = false;
    for (int j = 0; j < *count && !remove; ++j) {
      const note& o = notes[j];
      if (j == i || o.stave != h.stave || o.dodgy >= 6 || o.type >= 6) continue;
      // A small solid head does not displace a normal head of type 6, except in the second round
      // when the solid head is beamed.
      if (!(o.small == 0 || h.small || h.type > 6 || (second && h.type == 6 && o.beamed))) continue;
      const Reach rn = reach(o, m);
      if (!rn.stem) continue;
      const bool iUp = !h.tailDown, nUp = !o.tailDown;
      const bool along = iUp == nUp || (iUp && !nUp && o.pos >= h.pos) || (!iUp && nUp && h.pos >= o.pos);
      // A beamed head whose beams leave its stem leftwards has nothing right
      // of that stem to be misread: an open head there is beside it.
      const bool leftBeams = o.beamed && !o.beamRight && o.tailRight && rn.column < h.x1;
      const bool beside = rn.column + m.gapInt <= h.x1 || (rn.column > h.x2 && o.x1 > h.x2) || leftBeams;
      // An open head clear of the other stem is kept, unless its own stem stands within half a gap
      // of that one: then both heads claim the same stroke.
      if (beside && !(std::abs(ri.column - rn.column) < m.hg)) continue;
      remove = along && Touches(ri.top, ri.bottom, rn.top, rn.bottom);
    }
    if (remove) {
      removeNote(notes, count, i);
      --i;
    }
  }
}

// Tests a box against the stored beam areas of the live notes. Shared edges do not count as
// overlap here. A larger minMarks narrows the types admitted: 2 leaves types up to 3.
bool overlappingNoteBeam(const note* notes, int count, int x1, int y1, int x2, int y2, int minMarks,
                         bool beamedOnly) {
  for (int i = 0; i < count; ++i) {
    const note& n = notes[i];
    if (n.dodgy > kLive || (beamedOnly && !n.beamed) || n.type > 5 - minMarks) continue;
    const int g = n.gap;
    int left, right;
    if (n.tailRight) {
      left = n.beamRight ? n.x2 : n.x2 - 4 * g;
      right = n.x2;
    } else {
      left = n.beamRight ? n.x1 : n.x1 - 3 * g;
      right = n.beamRight ? n.x1 + 4 * g : n.x1;
    }
    if (right > x1 && left < x2 && n.beamBottom > y1 && n.beamTop < y2) return true;
  }
  return false;
}

// Compares the longest beam line of two notes over every array given. A note without beams counts
// as 0, and equal lengths give false.
bool FNVshorterbeam(const notebfdata* A, const notebfdata* B, const notebfdata* C, const notebfdata* D, int a,
                    int b) {
  auto longest = [&](int i) {
    int best = 0;
    for (const notebfdata* arr : {A, B, C, D}) {
      if (!arr) continue;
      for (int side = 0; side < 2; ++side)
        if (SideHasBeams(arr[i], side))
          for (int l = 0; l < Lines(arr[i].side[side]); ++l) best = std::max<int>(best, arr[i].side[side].length[l]);
    }
    return best;
  };
  return longest(a) < longest(b);
}

// Drops candidate blocks that fall on text, before or without their becoming beams or flags. The
// arrays are compacted in place: the write index never passes the read index, so the survivors
// keep their order and no unread block is overwritten.
void FNVdeletetextoverlapblocks(beamflagdata* bfd, int stemX, int side, int S, TextOverlapTest overlapsText,
                                const void* texts) {
  if (!bfd || !overlapsText) return;
  const int y0 = bfd->refRow;
  const bool down = (bfd->searchDown & 1) != 0;
  auto hits = [&](int t, int b, int reach) {
    // Block rows are distances from the reference row in the direction of the search, so an upward
    // search swaps the ends: 10..14 from row 200 becomes 186..190.
    const int top = down ? y0 + t : y0 - b;
    const int bottom = down ? y0 + b : y0 - t;
    const int left = side ? stemX : stemX - reach;
    const int right = side ? stemX + reach : stemX;
    return overlapsText(left, top, right, bottom, texts);
  };
  // Long-beam blocks reach as far as their measured lines (pixels).
  for (int a = 0; a < kBeamSlants; ++a) {
    int kept = 0;
    for (int i = 0; i < std::min<int>(bfd->lbCount[a], kSlantBlocks); ++i) {
      if (hits(bfd->lbTop[a][i], bfd->lbBottom[a][i], bfd->lbLength[a][i])) continue;
      bfd->lbTop[a][kept] = bfd->lbTop[a][i];
      bfd->lbBottom[a][kept] = bfd->lbBottom[a][i];
      bfd->lbLength[a][kept++] = bfd->lbLength[a][i];
    }
    bfd->lbCount[a] = int16_t(kept);
    kept = 0;
    for (int i = 0; i < std::min<int>(bfd->stubCount[a], kSlantBlocks); ++i) {
      // Stubs and flags have no measured length here, so a fixed reach of 4 S or 7 S stands in for
      // it.
      if (hits(bfd->stubTop[a][i], bfd->stubBottom[a][i], 4 * S)) continue;
      bfd->stubTop[a][kept] = bfd->stubTop[a][i];
      bfd->stubBottom[a][kept++] = bfd->stubBottom[a][i];
    }
    bfd->stubCount[a] = int16_t(kept);
  }
  for (int a = 0; a < kFlagSlants; ++a) {
    int kept = 0;
    for (int i = 0; i < std::min<int>(bfd->flagCount[a], kSlantBlocks); ++i) {
      if (hits(bfd->flagTop[a][i], bfd->flagBottom[a][i], 7 * S)) continue;
      bfd->flagTop[a][kept] = bfd->flagTop[a][i];
      bfd->flagBottom[a][kept++] = bfd->flagBottom[a][i];
    }
    bfd->flagCount[a] = int16_t(kept);
  }
}

// Gives a stem the beams of neighbours that arrive at it but were not recorded on its own side.
// All four arrays are required. Records are updated as the loop runs, so a beam added to one note
// can be handed on to a later one.
void FNVaddbeams(const stave* staves, int nStaves, int group, note* notes, int* count, notebfdata* A,
                 notebfdata* B, notebfdata* C, notebfdata* D) {
  notebfdata* arrays[4] = {A, B, C, D};
  for (notebfdata* a : arrays)
    if (!a) return;
  const int n = *count;
  for (int i = 0; i < n; ++i) {
    const note& h = notes[i];
    if (!Valued(h) || h.dodgy >= 6) continue;
    NoteStave m;
    if (!MeasureNoteStave(staves, nStaves, group, h.stave, &m)) continue;
    const int g = m.gapInt;
    for (int k = 0; k < 4; ++k) {
      const int L = h.tailLen[k];
      if (L < MinTailLen) continue;
      const bool up = k < 2;
      const int X = StemColumn(h, k, m.S);
      // The rows in which a beam may meet this stem, leaving out those next to the head. With a
      // gap of 10, length 3 and head top at 200 they are 160..190 for an upward stem and 220..250
      // for a downward one.
      const int rowsTop = up ? h.y1 - g * L - g : h.y1 + 2 * g;
      const int rowsBottom = up ? h.y1 - g : h.y1 + g * (L + 2);
      notebfdata& rec = arrays[k][i];
      bool added[2] = {false, false};
      for (int j = 0; j < n; ++j) {
        const note& o = notes[j];
        if (j == i || !Valued(o) || o.dodgy >= 6 || std::abs(o.stave - h.stave) > 1) continue;
        // A head with an edge within a gap of the stem is treated as sitting on it, not as a
        // neighbour.
        if (std::abs(o.x1 - X) < g || std::abs(o.x2 - X) < g) continue;
        const bool oLeft = o.x2 < X;
        const int facing = oLeft ? 1 : 0;  // the neighbour's side towards this stem
        const int mine = 1 - facing;       // this stem's side towards the neighbour
        for (int kk = 0; kk < 4; ++kk) {
          const notebfdata& orec = arrays[kk][j];
          const notebfside& os = orec.side[facing];
          if (!SideHasBeams(orec, facing) || os.longLines <= rec.side[facing].longLines) continue;
          const int c = (kk & 1) ? o.x2 : o.x1;
          for (int b = 0; b < Lines(os); ++b) {
            const Extent e = ExtentOf(os, facing, b, c);
            // The beam has to come within half a gap of this stem; passing beyond it is allowed.
            if (facing ? e.right < X - m.hg : e.left > X + m.hg) continue;
            const Band band = BandAt(os, facing, b, c, X, false);
            if (band.top < rowsTop || band.bottom > rowsBottom) continue;
            notebfside& sd = rec.side[mine];
            // Counts left over from flag marks are emptied before the side becomes a beam side, or
            // they would be read as beam lines.
            if (!SideHasBeams(rec, mine)) {
              sd.markCount = 0;
              sd.longLines = 0;
              rec.sideFlags |= mine ? kBfRightBeams : kBfLeftBeams;
            }
            // Slope error grows with distance, so the match is loosened by one row for every four
            // gaps: 3 rows at 120 columns with a gap of 10.
            const int tol = std::abs(X - c) / (4 * g);
            bool known = false;
            for (int q = 0; q < Lines(sd) && !known; ++q)
              known = Touches(sd.top[q] - tol, sd.bottom[q] + tol, band.top, band.bottom);
            if (known || sd.markCount >= kMaxLines) continue;
            const int at = sd.markCount;
            sd.top[at] = int16_t(band.top);
            sd.bottom[at] = int16_t(band.bottom);
            sd.length[at] = int16_t(std::abs(X - c));
            // The same line is now measured from its other end, so its slope changes sign. The
            // side has one gradient for all its lines, set by the first beam stored.
            if (at == 0) sd.gradient = -os.gradient;
            ++sd.markCount;
            ++sd.longLines;
            added[mine] = true;
          }
        }
      }
      // Stubs of this stem just beyond the arrived beams are further beams.
      for (int side = 0; side < 2; ++side) {
        if (!added[side]) continue;
        notebfside& sd = rec.side[side];
        int nearest = 0;
        for (int q = 1; q < Lines(sd); ++q)
          if (up ? sd.bottom[q] > sd.bottom[nearest] : sd.top[q] < sd.top[nearest]) nearest = q;
        // The far edge of the beam nearest the head. It is fixed before stubs are added, so each
        // stub is measured from the same beam and has to begin at most three quarters of a gap
        // beyond it.
        const int edge = up ? sd.top[nearest] : sd.bottom[nearest];
        for (int q = 0; q < std::min<int>(sd.stubLines, kMaxStubLines) && sd.markCount < kMaxLines; ++q) {
          const int t = sd.stubTopRow[q], b = sd.stubBottomRow[q];
          const int beyond = up ? edge - b : t - edge;
          if (beyond < 0 || beyond > 1.5f * m.hg) continue;
          // A thick stub may stand for several beams; each is stored with the same rows. They
          // raise the mark count but not the count of long lines.
          for (int add = calcnbeams(b - t, m.hg, h.small); add > 0 && sd.markCount < kMaxLines; --add) {
            sd.top[sd.markCount] = int16_t(t);
            sd.bottom[sd.markCount] = int16_t(b);
            sd.length[sd.markCount++] = int16_t(4 * m.S);
          }
        }
      }
    }
  }
}
