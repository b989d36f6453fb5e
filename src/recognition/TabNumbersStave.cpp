/*
 * Turns the figures on a tablature stave into note records, then gives them a rhythm taken from
 * the ordinary staves of the same group. FindTabNumbers stores each number as type
 * kFretNumberType; calcGuitarNoteDurations takes that type as the sign that a duration is still
 * due and replaces it. insertGuitarRests goes by the columns of the records, whatever their type,
 * to see where a rest is needed. It has to come after calcGuitarNoteDurations, which would
 * otherwise overwrite the beamRight it sets.
 */
#include "recognition/TabNumbers.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "document/PageRecord.h"
#include "platform/ReadingState.h"
#include "recognition/NoteList.h"
#include "recognition/SymbolList.h"

// Walks each string line from left to right: a cheap probe for ink in one column decides whether
// ReadTabNumber is called, and the column where that reading ended decides where the walk resumes.
bool FindTabNumbers(char* image, int cwidth, int lastRow, stave* staves, int* staveCount, int s, note* notes,
                    int* noteCount, int staveNumber, int /*g*/) {
  const PageBits img{reinterpret_cast<const uint8_t*>(image), (cwidth + 1) * 4, (cwidth + 1) * 32, lastRow + 1};
  const stave& st = staves[s];
  StaveContext ctx;
  setSlightShift(staves, s, readScan.dpi > 0 ? readScan.dpi : 300, &ctx);
  const double gap = calcStaveGapDbl(staves, *staveCount, unsigned(s), &readScan);
  const float H = float(gap * 0.5);
  const int step = Accuracy == 1 ? ctx.SlightShift : ctx.smSlightShift;
  // At least 1, or the column loop would not advance.
  const int sm = std::max(ctx.smSlightShift, 1);
  const int thick = std::max<int>(st.thick, 1);
  for (int i = 0; i < st.nlines; ++i) {
    for (int x = st.xst; x < st.xen; x += sm) {
      if (!MTcheck(1)) return false;
      if (x < 0 || x >= img.width) continue;
      // The row is looked up afresh in each column, so the band follows a line that slopes or
      // bends.
      const int L = st.y1 + GetStaveYL(staves, s, i, x, &readScan);
      const int top = int(float(L) - H), bottom = int(float(L) + H);
      // A band that leaves the page ends this string line only; the next line is still tried.
      if (bottom >= lastRow || top < 0) break;
      int r = top;
      // Rows within `thick` of the line are passed over, because the string line itself is ink
      // there: with L 200 and thick 3, rows 197 to 203 do not count.
      for (; r <= bottom; r += std::max(step, 1))
        if (std::abs(r - L) > thick && r < img.height && img.ink(x, r)) break;
      if (r > bottom) continue;
      int y1 = 0, y2 = 0, x1 = 0, x2 = 0, certainty = 0;
      // Along a blank stretch the last probe was at x - sm, so the glyph may begin in any column
      // from x - sm + 1 on.
      const int value = ReadTabNumber(img, x - sm + 1, top, bottom, H, staves, *staveCount, s, i, step, &y1, &y2,
                                      &x1, &x2, &certainty, ctx.SlightShift, false);
      if (certainty == 0) {
        x = x2 + 1;
        continue;
      }
      // Moves half a line spacing past the box, for a cross as well, so the same glyph is not
      // probed again.
      x = x2 + int(gap * 0.5);
      if (value == kTabCross) continue;
      // A full list keeps its records; the numbers after them are lost.
      if (*noteCount >= kNoteLimit) continue;
      note& n = notes[*noteCount];
      std::memset(&n, 0, sizeof n);
      n.x1 = int16_t(x1);
      n.x2 = int16_t(x2);
      n.y1 = int16_t(y1);
      n.y2 = int16_t(y2);
      n.layer = 2;
      // Positions count from the bottom line: on six lines the top one, i = 0, gets 5.
      n.pos = int16_t(st.nlines - 1 - i);
      n.type = kFretNumberType;
      n.stave = int16_t(staveNumber);
      n.bonus = 6;
      n.staveY = int16_t(st.y1 + GetStaveY(staves, s, x1, &readScan));
      n.gap = int16_t(gap);
      n.fret = uint8_t(value);
      n.certainty = 100;
      ++*noteCount;
    }
  }
  return true;
}

namespace {

constexpr int kLive = 5;

// The index of the group's stave whose objects carry staveInGroup; -1 none.
int GroupStave(const stave* staves, int count, int g, int staveInGroup) {
  // ingroup counts from 1 and staveInGroup from 0. The search relies on the staves of a group
  // standing next to each other from g on.
  for (int i = g; i < count && staves[i].group == staves[g].group; ++i)
    if (staves[i].ingroup == staveInGroup + 1) return i;
  return -1;
}

bool IsTab(const stave* staves, int count, int g, int staveInGroup) {
  const int i = GroupStave(staves, count, g, staveInGroup);
  return i >= 0 && staves[i].kind == 1;
}

}  // namespace

void calcGuitarNoteDurations(const stave* staves, int staveCount, note* notes, int noteCount, int g) {
  for (int i = 0; i < noteCount; ++i) {
    note& f = notes[i];
    if (f.dodgy > kLive || f.type != kFretNumberType || !IsTab(staves, staveCount, g, f.stave)) continue;
    // The quaver is set first, so it stands when no overlapping note is found. Numbers already
    // converted are no longer type 15, but IsTab still keeps them from serving as a source for
    // others.
    f.type = 4;
    f.beamed = 0;
    f.tailDown = 0;
    f.beamRight = 1;
    const note* above = nullptr;
    int distance = INT_MAX, shared = 0;
    for (int j = 0; j < noteCount; ++j) {
      const note& o = notes[j];
      if (o.dodgy > kLive || o.type == kFretNumberType || o.stave == f.stave) continue;
      if (IsTab(staves, staveCount, g, o.stave) || GroupStave(staves, staveCount, g, o.stave) < 0) continue;
      // Right edges are excluded: columns 100 to 110 and 110 to 120 share nothing.
      if (!(f.x1 < o.x2 && o.x1 < f.x2)) continue;
      // Staves 0 and 2 are both 1 away from tablature stave 1; stave 0 then wins even where its
      // note shares fewer columns.
      const int d = std::abs(o.stave - f.stave);
      const int common = std::min<int>(f.x2, o.x2) - std::max<int>(f.x1, o.x1);
      // The nearer stave, the upper one of two as near; on one stave, the
      // note most squarely over the number.
      if (d < distance || (d == distance && above &&
                           (o.stave < above->stave || (o.stave == above->stave && common > shared)))) {
        distance = d;
        shared = common;
        above = &o;
      }
    }
    if (!above) continue;
    f.type = above->type;
    f.beamed = above->beamed;
    f.tailRight = above->tailRight;
    f.beamRight = above->beamRight;
    f.dots = above->dots;
  }
}

void insertGuitarRests(const stave* staves, int staveCount, note* notes, int noteCount, symbol* symbols,
                       int* symbolCount, int g) {
  auto isRest = [](const symbol& r) {
    return r.code >= kSymRest128 && r.code <= kSymMultiBarRest && r.dubiousness <= kLive;
  };
  for (int T = g + 1; T < staveCount && staves[T].group == staves[g].group; ++T) {
    if (staves[T].kind != 1) continue;
    const int kT = staves[T].ingroup - 1, kA = staves[T - 1].ingroup - 1;
    bool hasRest = false;
    for (int j = 0; j < *symbolCount && !hasRest; ++j) hasRest = symbols[j].stave == kT && isRest(symbols[j]);
    if (hasRest) continue;
    StaveContext ctx;
    setSlightShift(staves, T, readScan.dpi > 0 ? readScan.dpi : 300, &ctx);
    const int SS = ctx.SlightShift;
    const int16_t refY = int16_t(staves[T].y1 + SS);
    const int16_t gap = int16_t(calcStaveGapInt(staves, staveCount, unsigned(T), &readScan));
    auto fretOver = [&](int a, int b) {
      for (int k = 0; k < noteCount; ++k)
        if (notes[k].stave == kT && notes[k].dodgy <= kLive && notes[k].x1 < b && a < notes[k].x2) return true;
      return false;
    };
    // The rests of the stave above, where no fret number stands.
    const int before = *symbolCount;
    // Walks only the symbols present at the start; the copies are appended behind them.
    for (int j = 0; j < before && *symbolCount <= kSymbolLimit - 1; ++j) {
      const symbol& r = symbols[j];
      if (r.stave != kA || !isRest(r) || fretOver(r.x1 - SS, r.x2 + SS)) continue;
      symbol& copy = symbols[*symbolCount];
      copy = r;
      copy.stave = int16_t(kT);
      copy.refY = refY;
      copy.gap = gap;
      ++*symbolCount;
    }
    // A rest under each note above that has neither a fret number nor a
    // rest under it.
    for (int k = 0; k < noteCount; ++k) {
      const note& a = notes[k];
      if (a.stave != kA || a.dodgy > kLive || a.small != 0 || a.type < 0 || a.type > 8) continue;
      // The span searched for a fret number is widened by one head width on the side given by the
      // tail. With x1 100 and x2 112, a tail down on the right searches up to 124, and a tail up
      // on the left searches from 88.
      int from = a.x1, to = a.x2;
      if (a.tailDown) {
        if (a.tailRight) to = 2 * a.x2 - a.x1;
      } else if (!a.tailRight) {
        from = 2 * a.x1 - a.x2;
      }
      if (a.tailLen[0] >= MinTailLen || a.tailLen[2] >= MinTailLen) from -= a.x2 - a.x1;
      if (fretOver(from, to)) continue;
      bool rested = false;
      // The search includes the rests copied above and those added earlier in this loop, so the
      // notes of one chord get a single rest between them.
      for (int j = 0; j < *symbolCount && !rested; ++j)
        rested = symbols[j].stave == kT && isRest(symbols[j]) && symbols[j].x1 < to && from < symbols[j].x2;
      if (rested || *symbolCount > kSymbolLimit) continue;
      symbol& r = symbols[*symbolCount];
      std::memset(&r, 0, sizeof r);
      // Rest codes run in step with note types, so a quaver, type 4, takes the fifth code from
      // kSymRest128.
      r.code = int16_t(kSymRest128 + a.type);
      r.value = a.dots;
      r.certainty = 100;
      r.dubiousness = -5;
      r.x1 = a.x1;
      r.x2 = a.x2;
      r.topPos = 6;
      r.bottomPos = 10;
      r.stave = int16_t(kT);
      r.refY = refY;
      r.gap = gap;
      ++*symbolCount;
      // The fret number after the rest starts its beam from the left.
      note* next = nullptr;
      for (int m = 0; m < noteCount; ++m) {
        note& f = notes[m];
        if (f.stave != kT || f.dodgy > kLive || f.small != 0 || f.x1 < a.x2) continue;
        if (!next || f.x1 < next->x1) next = &f;
      }
      if (next) next->beamRight = 1;
    }
  }
  // The new rests were appended at the end of the list, out of stave and column order.
  sortSymbols2(symbols, *symbolCount);
}
