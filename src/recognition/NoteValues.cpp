// The note value finder's driver and stem searches (see NoteValues.h).
//
// A search follows one measured stem to its real end, then samples every
// row between the head and that end at the 29 beam slants: a long run of
// ink leaving the stem is a long beam, a short one (four points) a stub,
// and on the right of the stem seven points at the 8 flag slants a flag.
// Rows whose test passes form blocks; blocks too thin for a beam, short
// lines that reach no other stem and flag blocks where a head lies are
// dropped before the analysis counts beams and flags.
#include "recognition/NoteValues.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "document/PageRecord.h"
#include "host/CommonAverage.h"
#include "platform/Msgs.h"
#include "platform/ReadingState.h"
#include "recognition/BeamCleanup.h"
#include "recognition/LineTemplates.h"
#include "recognition/NoteList.h"
#include "recognition/NoteSorting.h"
#include "recognition/StemCleanup.h"

bool g_UseVardenBeamsFlags = false;
int g_FailValueAllocation = 0;

namespace {

constexpr int kMsgNoMemory = 458;
constexpr int kMaxBlockRows = 255;  // ink rows one long-beam block may hold
constexpr float kStemFollow = 6.0f;  // half spaces a stem is followed past its measured end
constexpr float kFlagReach = 4.0f;   // half spaces a flag block may end short of the stem's end

bool Filled(const note& n) { return n.type <= 5 || n.type == 15; }

// Row pixels as 64-bit little-endian windows: bit b of the answer is
// pixel x + b (0 beyond the row's bytes).
uint64_t Window(const PageBits& im, int row, int x) {
  const int byte = x >> 3;
  const uint8_t* p = im.bits + long(row) * im.rowBytes + byte;
  uint64_t w = 0;
  const int avail = im.rowBytes - byte;
  std::memcpy(&w, p, size_t(avail >= 8 ? 8 : avail));
  return w >> (x & 7);
}

// Any ink in columns x0..x1 of a row, a word at a time.
bool AnyInk(const PageBits& im, int row, int x0, int x1) {
  x0 = std::max(x0, 0);
  x1 = std::min(x1, im.width - 1);
  while (x0 <= x1) {
    const int span = std::min(x1 - x0 + 1, 56);
    const uint64_t mask = (uint64_t(1) << span) - 1;
    if (Window(im, row, x0) & mask) return true;
    x0 += span;
  }
  return false;
}

bool Ink(const PageBits& im, int row, int x) {
  return x >= 0 && x < im.width && row >= 0 && row < im.height && im.ink(x, row);
}
bool InkNear(const PageBits& im, int row, int x) { return Ink(im, row, x) || Ink(im, row, x + 1); }

// How many pixels from x (inclusive) on a row have ink at them or just
// right of them, walking right (dir > 0) or left, at most `limit`.
int NearRun(const PageBits& im, int row, int x, int dir, int limit) {
  int n = 0;
  if (dir > 0) {
    while (n < limit) {
      const int span = std::min(limit - n, 56);
      const uint64_t w = Window(im, row, x + n);
      const uint64_t near = (w | (w >> 1)) & ((uint64_t(1) << span) - 1);
      const uint64_t gaps = ~near & ((uint64_t(1) << span) - 1);
      if (gaps) return n + __builtin_ctzll(gaps);
      n += span;
    }
    return n;
  }
  while (n < limit && InkNear(im, row, x - n)) ++n;
  return n;
}

// The column where a line at `row` leaves the stem: the first ink from
// stemX towards the side, within 1.5 steps; -1 for none.
int LineStart(const PageBits& im, int stemX, int dir, int row) {
  const int reach = std::abs(dir * 3 / 2);
  const int step = dir < 0 ? -1 : 1;
  int x = stemX;
  for (int n = 0;; ++n) {
    if (x <= 0 || x >= im.width - 1) return -1;
    if (Ink(im, row, x)) return x;
    if (n >= reach) return -1;
    x += step;
  }
}

// (d / 4096) rounded to the nearest, halves away from zero.
int RoundSlope(long d) {
  long t = d / 2048;
  if (t % 2 != 0) t += t > 0 ? 1 : -1;
  return int(t / 2);
}

// The block table of one slant, filled by a scan.
struct Blocks {
  int16_t* top;
  int16_t* bottom;
  int16_t* count;
};

// Stem columns of a note's stem k, as the stem measurement stores them.
int StemColumn(const note& n, int k, int S) {
  const int X = n.tailX[k][0];
  return (k == 0 || k == 2) ? n.x1 - Tailstart * S + X : n.x2 + Tailstart * S - X;
}

void RemoveBlock(int16_t* top, int16_t* bottom, int32_t* length, int16_t* count, int b) {
  const int n = *count;
  std::memmove(top + b, top + b + 1, size_t(n - b - 1) * sizeof *top);
  std::memmove(bottom + b, bottom + b + 1, size_t(n - b - 1) * sizeof *bottom);
  if (length) std::memmove(length + b, length + b + 1, size_t(n - b - 1) * sizeof *length);
  --*count;
}

}  // namespace

ValueStave ValueStaveOf(const stave* staves, int nStaves, int s) {
  ValueStave v;
  StaveContext ctx;
  setSlightShift(staves, s, readScan.dpi, &ctx);
  v.s = s;
  v.S = std::max(1, ctx.SlightShift);
  v.sm = std::max(1, ctx.smSlightShift);
  v.hg = float(calcStaveGapDbl(staves, nStaves, unsigned(s), &readScan) * 0.5);
  if (!(v.hg >= 1.0f)) v.hg = 1.0f;
  v.h = int(v.hg);
  v.thick = std::max<int>(1, staves[s].thick);
  return v;
}

int FNVlinevalueLB(const PageBits& im, int stemX, int dir, int row, int slope, int S) {
  int x = LineStart(im, stemX, dir, row);
  if (x < 0) return 0;
  const int step = dir < 0 ? -1 : 1;
  if (slope == 0) {
    // A level line: one row, read a word at a time.
    const int limit = step > 0 ? im.width - 1 - x : x + 1;
    x += step * NearRun(im, row, x, step, limit);
  } else {
    while (x >= 0 && x < im.width - 1) {
      const int r = row + RoundSlope(long(x - stemX) * slope);
      if (r < 0 || r >= im.height || !InkNear(im, r, x)) break;
      x += step;
    }
  }
  return std::abs(stemX - x) / S;
}

int FNVlinevalue(const PageBits& im, int stemX, int dir, int p, int row, const int* xs, const int* ys) {
  const int x = LineStart(im, stemX, dir, row);
  if (x < 0) return 0;
  const int ad = std::abs(dir);
  int hits = 0;
  for (int j = 0; j < p; ++j) {
    const int px = x + dir * xs[j], py = row + ad * ys[j];
    if (px < 0 || px >= im.width || py < 0 || py >= im.height) continue;
    if (InkNear(im, py, px)) ++hits;
    else if (j > 0) break;
  }
  return hits * 100 / p;
}

int FNVlinevalueF(const PageBits& im, int stemX, int dir, int p, int row, const int* xs, const int* ys) {
  const int x = LineStart(im, stemX, dir, row);
  if (x < 0) return 0;
  const int ad = std::abs(dir);
  for (int j = 1; j < p; ++j) {
    const int px = x + dir * xs[j], py = row + ad * ys[j];
    if (px < 0 || px >= im.width || py < 0 || py >= im.height) continue;
    if (!InkNear(im, py, px)) return 0;
  }
  return 100;
}

int getBlockLength(const int* lengths, int n, int S) { return CommonAverage(lengths, n, 2) * S; }

namespace {

// The rows a scan visits: from y0 by `step`, each while the row before it
// lies short of `end`, so the last one is the first at or beyond it.
template <typename Test, typename OnBlock>
void ScanRows(int y0, int end, int step, Test test, OnBlock onBlock) {
  auto shortOf = [&](int r) { return step < 0 ? r > end : r < end; };
  if (!shortOf(y0)) return;
  bool open = false;
  int top = 0, row = y0;
  for (;;) {
    const bool on = test(row);
    const int off = std::abs(row - y0);
    if (on && !open) {
      open = true;
      top = off;
    } else if (!on && open) {
      open = false;
      if (!onBlock(top, off)) return;
    }
    if (!shortOf(row)) break;
    row += step;
  }
  if (open) onBlock(top, std::abs(row + step - y0));
}

}  // namespace

bool FNVgetdataLB(const PageBits& im, beamflagdata* bfd, int stemX, int dir, int y0, int end, int step,
                  int minLen, int S) {
  int values[kMaxBlockRows];
  for (int a = 0; a < kBeamSlants; ++a) {
    bfd->lbCount[a] = 0;
    const int slope = dir < 0 ? -beamGradient[a] : beamGradient[a];
    int n = 0;
    bool failed = false;
    ScanRows(
        y0, end, step,
        [&](int row) {
          if (failed) return false;
          const int v = FNVlinevalueLB(im, stemX, dir, row, slope, S);
          if (v < minLen) return false;
          if (n == kMaxBlockRows) {
            failed = true;
            return false;
          }
          values[n++] = v;
          return true;
        },
        [&](int top, int bottom) {
          const int len = getBlockLength(values, n, S);
          n = 0;
          if (failed) return false;
          if (bottom > top && len > 0 && bfd->lbCount[a] < kSlantBlocks) {
            const int k = bfd->lbCount[a]++;
            bfd->lbTop[a][k] = int16_t(top);
            bfd->lbBottom[a][k] = int16_t(bottom);
            bfd->lbLength[a][k] = len;
          }
          return true;
        });
    if (failed) return false;
  }
  return true;
}

void FNVgetdata(const PageBits& im, beamflagdata* bfd, int stemX, int dir, int y0, const int* yend, int step, int p) {
  for (int a = 0; a < kBeamSlants; ++a) {
    bfd->stubCount[a] = 0;
    ScanRows(
        y0, yend[a], step,
        [&](int row) { return FNVlinevalue(im, stemX, dir, p, row, beamLinex[a], beamLiney[a]) >= 100; },
        [&](int top, int bottom) {
          if (bfd->stubCount[a] < kSlantBlocks) {
            const int k = bfd->stubCount[a]++;
            bfd->stubTop[a][k] = int16_t(top);
            bfd->stubBottom[a][k] = int16_t(bottom);
          }
          return true;
        });
  }
}

void FNVgetdataF(const PageBits& im, beamflagdata* bfd, int stemX, int dir, int y0, int end, int step, int p,
                 const int (*xs)[7], const int (*ys)[7]) {
  for (int a = 0; a < kFlagSlants; ++a) {
    bfd->flagCount[a] = 0;
    ScanRows(
        y0, end, step, [&](int row) { return FNVlinevalueF(im, stemX, dir, p, row, xs[a], ys[a]) >= 100; },
        [&](int top, int bottom) {
          if (bfd->flagCount[a] < kSlantBlocks) {
            const int k = bfd->flagCount[a]++;
            bfd->flagTop[a][k] = int16_t(top);
            bfd->flagBottom[a][k] = int16_t(bottom);
          }
          return true;
        });
  }
}

void FNVdeletetoothin(beamflagdata* bfd, int limit) {
  for (int a = 0; a < kBeamSlants; ++a)
    for (int b = 0; b < bfd->lbCount[a];) {
      if (bfd->lbBottom[a][b] - bfd->lbTop[a][b] <= limit)
        RemoveBlock(bfd->lbTop[a], bfd->lbBottom[a], bfd->lbLength[a], &bfd->lbCount[a], b);
      else
        ++b;
    }
}

void FNVdeletetoothin2(beamflagdata* bfd, int limit) {
  for (int a = 0; a < kBeamSlants; ++a)
    for (int b = 0; b < bfd->stubCount[a];) {
      if (bfd->stubBottom[a][b] - bfd->stubTop[a][b] <= limit)
        RemoveBlock(bfd->stubTop[a], bfd->stubBottom[a], nullptr, &bfd->stubCount[a], b);
      else
        ++b;
    }
}

void FNVdeletetoothick(beamflagdata* bfd, int maxThick, int minTop) {
  for (int a = 0; a < kFlagSlants; ++a)
    for (int b = 0; b < bfd->flagCount[a];) {
      if (bfd->flagTop[a][b] < minTop || bfd->flagBottom[a][b] - bfd->flagTop[a][b] > maxThick)
        RemoveBlock(bfd->flagTop[a], bfd->flagBottom[a], nullptr, &bfd->flagCount[a], b);
      else
        ++b;
    }
}

void FNVdeleteshortlongbeams(beamflagdata* bfd, int dir, const note* notes, int nNotes, const ValueStave& vs,
                             int stemX, int i) {
  const float hg = vs.hg;
  const int G = int(hg + hg), S = vs.S, y0 = bfd->refRow;
  const note& self = notes[i];
  for (int a = 0; a < kBeamSlants; ++a) {
    const int slope = dir < 0 ? -beamGradient[a] : beamGradient[a];
    for (int b = 0; b < bfd->lbCount[a];) {
      const int L = bfd->lbLength[a][b];
      if (L > 3 * G || (a == kLevelSlant && L > 2 * G)) {
        ++b;
        continue;
      }
      const int reach = int(L * std::cos(beamang[a]));
      const int left = dir <= 0 ? stemX - reach : stemX, right = dir <= 0 ? stemX : stemX + reach;
      const int t = L / 4;
      bool same = false, neighbour = false;
      for (int m = 0; m < nNotes && !same; ++m) {
        const note& o = notes[m];
        if (m == i || !Filled(o) || std::abs(o.stave - self.stave) > 1) continue;
        if (o.x2 < left - t || o.x1 > right + t) continue;
        for (int k = 0; k < 4 && !same; ++k) {
          if (o.tailLen[k] < MinTailLen) continue;
          const int sx = StemColumn(o, k, S);
          if (float(sx) < float(left) - hg || float(sx) > float(right) + hg || std::abs(stemX - sx) < G) continue;
          int upper, lower;
          if (k < 2) {
            upper = o.y1 - G * o.tailLen[k] - G;
            lower = o.y1 - G;
          } else {
            upper = o.y1 + 2 * G;
            lower = o.y1 + G * o.tailLen[k] + 2 * G;
          }
          const int d = RoundSlope(long(sx - stemX) * slope);
          int r1, r2;
          if (bfd->searchDown) {
            r1 = y0 + bfd->lbTop[a][b] + d;
            r2 = y0 + bfd->lbBottom[a][b] + d;
          } else {
            r1 = y0 - bfd->lbTop[a][b] + d;
            r2 = y0 - bfd->lbBottom[a][b] + d;
          }
          if (!(r1 < lower && r2 > upper)) continue;
          if (o.stave == self.stave) same = true;
          else neighbour = true;
        }
      }
      if (same) {
        ++b;
      } else if (neighbour) {
        bfd->crossStave[a] = 1;
        ++b;
      } else {
        RemoveBlock(bfd->lbTop[a], bfd->lbBottom[a], bfd->lbLength[a], &bfd->lbCount[a], b);
      }
    }
  }
}

void FNVdeletenoteflags(beamflagdata* bfd, const int (*xs)[7], const int (*ys)[7], const note* notes, int nNotes,
                        const ValueStave& vs, int stemX) {
  const int G = int(vs.hg + vs.hg), S = vs.S, y0 = bfd->refRow;
  for (int a = 0; a < kFlagSlants; ++a) {
    const int xl = xs[a][6], yl = ys[a][6];
    for (int b = 0; b < bfd->flagCount[a];) {
      int upper, lower;
      if (bfd->searchDown) {
        upper = y0 + bfd->flagTop[a][b] + yl * S;
        lower = y0 + bfd->flagBottom[a][b];
      } else {
        upper = y0 - bfd->flagBottom[a][b];
        lower = y0 - bfd->flagTop[a][b] + yl * S;
      }
      bool head = false;
      for (int m = 0; m < nNotes && !head; ++m) {
        const note& o = notes[m];
        head = Filled(o) && o.dodgy < 6 && o.small == 0 && o.x1 <= stemX + xl * S && o.x2 >= stemX &&
               o.y1 <= lower && o.y1 + G >= upper;
        // An accidental already read for a note, standing clear of this
        // stem (the next note's sharp or flat a little right of it), is no
        // flag either; one that touches the stem may hide a real flag.
        for (int k = 0; k < o.nItems && k < kAttachedItems && !head; ++k) {
          const appenditure& a = o.items[k];
          head = a.code >= kItemNatural && a.code <= kItemNatural + 6 && a.dubiousness <= 5 &&
                 a.x1 > stemX + 2 * S && a.x1 <= stemX + xl * S && a.y1 <= lower && a.y2 >= upper;
        }
      }
      if (head) RemoveBlock(bfd->flagTop[a], bfd->flagBottom[a], nullptr, &bfd->flagCount[a], b);
      else ++b;
    }
  }
}

void skipNotes(int x1, int x2, int s, int* y, bool up, const stave* staves, int nStaves, const note* notes,
               const int* nNotes, int i) {
  const int gapInt = calcStaveGapInt(staves, nStaves, unsigned(s), &readScan);
  int cur = i;
  for (bool found = true; found;) {
    found = false;
    for (int k = 0; k < *nNotes; ++k) {
      const note& o = notes[k];
      const note& c = notes[cur];
      if (k == cur || o.dodgy > 5 || !Filled(o) || o.stave != c.stave || o.small != c.small) continue;
      if (o.x1 > x2 || o.x2 < x1) continue;
      const int step = up ? o.pos - c.pos : c.pos - o.pos;
      if (step != 1 && step != 2) continue;
      *y = up ? o.y1 : gapInt + o.y1;
      cur = k;
      found = true;
      break;
    }
  }
}

namespace {

void ClearTables(beamflagdata* bfd) {
  std::memset(bfd->lbCount, 0, sizeof bfd->lbCount);
  std::memset(bfd->crossStave, 0, sizeof bfd->crossStave);
  std::memset(bfd->stubCount, 0, sizeof bfd->stubCount);
  std::memset(bfd->flagCount, 0, sizeof bfd->flagCount);
}

// A flag hangs from the end of its stem: a flag block ending more than two
// spaces short of the stem's end is the ink of something beside the stem,
// most often a head of the chord that the head finder missed.
void DropFlagsAwayFromTheTip(beamflagdata* bfd, int span, float hg) {
  for (int a = 0; a < kFlagSlants; ++a)
    for (int b = 0; b < bfd->flagCount[a];) {
      if (float(span - bfd->flagBottom[a][b]) > kFlagReach * hg)
        RemoveBlock(bfd->flagTop[a], bfd->flagBottom[a], nullptr, &bfd->flagCount[a], b);
      else
        ++b;
    }
}

// One stem search, either way: `down` false searches up from the top of the
// head, true down from its bottom.
void Search(const PageBits& im, note* notes, int* nNotes, int i, const stave* staves, int nStaves,
            const ValueStave& vs, beamflagdata* bfd, int side, int searchLen, int stemX, bool down) {
  const int S = vs.S, sm = vs.sm, h = vs.h;
  const float hg = vs.hg;
  const int H4 = im.height - 4;
  const note& n = notes[i];
  // Follow the stem past its measured end to the last row with ink near
  // its column (more than S + 1 empty rows end it). A stem in a beam group
  // is often measured a space or more short of its beam (the head finder
  // rounds its length down and stops where the beam widens the stroke), so
  // the walk may go three spaces on.
  int y, r0, end;
  if (!down) {
    y = n.y1;
    r0 = y + h - searchLen;
  } else {
    y = n.y1 + int(hg + hg);
    r0 = y + searchLen - h;
  }
  {
    int last = r0, misses = 0;
    for (int row = r0;; row += down ? 1 : -1) {
      const bool inside =
          down ? float(row) < float(r0) + kStemFollow * hg : float(row) > float(r0) - kStemFollow * hg;
      if (!inside || row <= 4 || row >= H4) break;
      if (AnyInk(im, row, stemX - 2 * S, stemX + 2 * S)) {
        last = row;
        misses = 0;
      } else if (++misses > S + 1) {
        break;
      }
    }
    if (!down) {
      end = std::min(std::max(last - 1, 4), H4);
    } else {
      end = std::max(std::min(last + 1, H4), 4);
    }
  }
  skipNotes(n.x1, n.x2, vs.s, &y, !down, staves, nStaves, notes, nNotes, i);
  y = down ? y + h : y - h;
  ClearTables(bfd);
  bfd->refRow = y;
  bfd->searchDown = down ? 1 : 0;
  if (!down ? (end >= y || y >= H4) : (end <= y || y <= 3)) return;
  const int dir = side == 0 ? -S : S;
  const int step = down ? sm : -sm;
  // The shortest long-beam line, about 1.1 head widths: the beam of a close
  // pair is barely longer than a head, which heavy strokes widen by a pixel.
  const int minLen = std::max(8, ((n.x2 - n.x1) * 9 / 8) / S);
  if (!FNVgetdataLB(im, bfd, stemX, dir, y, end, step, minLen, S)) return;
  FNVdeletetoothin(bfd, vs.thick);
  FNVdeleteshortlongbeams(bfd, dir, notes, *nNotes, vs, stemX, i);
  int yend[kBeamSlants];
  for (int a = 0; a < kBeamSlants; ++a) {
    if (bfd->lbCount[a] > 0) yend[a] = down ? bfd->lbTop[a][0] + y - S : y - bfd->lbTop[a][0] + S;
    else yend[a] = y;
  }
  FNVgetdata(im, bfd, stemX, dir, y, yend, step, 4);
  FNVdeletetoothin2(bfd, vs.thick + S);
  if (side == 1) {
    const int (*xs)[7] = down ? flagdownLinex : flagupLinex;
    const int (*ys)[7] = down ? flagdownLiney : flagupLiney;
    FNVgetdataF(im, bfd, stemX, dir, y, end, step, 7, xs, ys);
    FNVdeletenoteflags(bfd, xs, ys, notes, *nNotes, vs, stemX);
    FNVdeletetoothick(bfd, int(hg * 4 / 3), h);
    DropFlagsAwayFromTheTip(bfd, std::abs(end - y), hg);
  }
}

}  // namespace

void FNVsearchup(const PageBits& image, note* notes, int* nNotes, int i, const stave* staves, int nStaves,
                 const ValueStave& vs, beamflagdata* bfd, int side, int searchLen, int stemX) {
  Search(image, notes, nNotes, i, staves, nStaves, vs, bfd, side, searchLen, stemX, false);
}

void FNVsearchdown(const PageBits& image, note* notes, int* nNotes, int i, const stave* staves, int nStaves,
                   const ValueStave& vs, beamflagdata* bfd, int side, int searchLen, int stemX) {
  Search(image, notes, nNotes, i, staves, nStaves, vs, bfd, side, searchLen, stemX, true);
}


namespace {

// The driver's working storage: one search record and the four stems'
// evidence arrays, all cleared so that nothing reads an unwritten field.
struct Evidence {
  beamflagdata* bfd = nullptr;
  notebfdata* arrays[4] = {};
  bool Allocate() {
    if (g_FailValueAllocation == 1) return false;
    bfd = static_cast<beamflagdata*>(std::calloc(1, sizeof(beamflagdata)));
    for (int k = 0; k < 4; ++k)
      arrays[k] = g_FailValueAllocation == k + 2
                      ? nullptr
                      : static_cast<notebfdata*>(std::calloc(kEvidenceRecords, sizeof(notebfdata)));
    return bfd && arrays[0] && arrays[1] && arrays[2] && arrays[3];
  }
  ~Evidence() {
    std::free(bfd);
    for (notebfdata* a : arrays) std::free(a);
  }
};

// Marks of the first removal pass come back: doubts of 128 or more lose 256.
void TakeBackMarks(note* notes, int nNotes, symbol* symbols, int nSymbols) {
  for (int i = 0; i < nNotes; ++i)
    if (notes[i].dodgy >= 128) notes[i].dodgy = int16_t(notes[i].dodgy - 256);
  for (int i = 0; i < nSymbols; ++i)
    if (symbols[i].dubiousness >= 128) symbols[i].dubiousness = int16_t(symbols[i].dubiousness - 256);
}

}  // namespace

bool FindNoteValues(const char* image, int words, int rows, stave* staves, int* nStaves, note* notes, int* nNotes,
                    symbol* symbols, int* nSymbols, int group, const text16*, int, const text256*, int,
                    bool handwritten) {
  if (g_UseVardenBeamsFlags || handwritten) return true;
  if (beamGradient[28] == 0) createLineData();  // a caller that skipped the data start-up
  const int ns = *nStaves;
  FNVdeletebadstagtails(notes, nNotes, staves, ns, group);
  Evidence ev;
  if (!ev.Allocate()) {
    Msgs_Report(0, kMsgNoMemory);
    return false;
  }
  notebfdata* const A = ev.arrays[0];
  notebfdata* const B = ev.arrays[1];
  notebfdata* const C = ev.arrays[2];
  notebfdata* const D = ev.arrays[3];
  PageBits im;
  im.bits = reinterpret_cast<const uint8_t*>(image);
  im.rowBytes = (words + 1) * 4;
  im.width = im.rowBytes * 8;
  im.height = rows + 1;
  for (int i = 0; i < *nNotes && i < kEvidenceRecords; ++i) {
    if (!MTcheck(1)) return false;
    note& n = notes[i];
    if (!Filled(n)) continue;
    const int s = StaveOfGroup(staves, ns, group, n.stave);
    if (s < 0) continue;
    const ValueStave vs = ValueStaveOf(staves, ns, s);
    for (int k = 0; k < 4; ++k) {
      notebfdata& rec = ev.arrays[k][i];
      rec.side[0].markCount = rec.side[1].markCount = 0;
      if (n.tailLen[k] < MinTailLen) continue;
      const int searchLen = int(float(n.tailLen[k]) * 2 * vs.hg);
      const int stemX = StemColumn(n, k, vs.S);
      for (int side = 0; side < 2; ++side) {
        if (k < 2) FNVsearchup(im, notes, nNotes, i, staves, ns, vs, ev.bfd, side, searchLen, stemX);
        else FNVsearchdown(im, notes, nNotes, i, staves, ns, vs, ev.bfd, side, searchLen, stemX);
        if (StopReading.load()) return false;
        FNVanalysedata(ev.bfd, side, &rec, vs.hg, &n, vs.S, vs.sm);
      }
    }
  }
  FNVdeleteshortbeams(staves, ns, group, notes, nNotes, A, B, C, D);
  FNVconvertSBreves(notes, nNotes, staves, ns, group);
  FNVdeletebadstagtails(notes, nNotes, staves, ns, group);
  for (int i = 0; i < *nNotes; ++i)
    if (notes[i].bonus == 99) notes[i].bonus = 100;
  FNVdeldodgys(notes, nNotes, staves, ns, group);
  FNVdelbarliners(notes, nNotes, symbols, nSymbols, staves, ns, group);
  // Heads and rests on another head's beam or flag: marked first, so that
  // the stem passes between do not see them, removed in the second round.
  auto bogus = [&](bool second) {
    FNVdeletebogusnotes(staves, ns, notes, nNotes, symbols, nSymbols, A, B, C, D, group, true, false, second);
    FNVdeletebogusnotes(staves, ns, notes, nNotes, symbols, nSymbols, B, A, D, C, group, true, true, second);
    FNVdeletebogusnotes(staves, ns, notes, nNotes, symbols, nSymbols, C, B, A, D, group, false, false, second);
    FNVdeletebogusnotes(staves, ns, notes, nNotes, symbols, nSymbols, D, A, B, C, group, false, true, second);
  };
  bogus(false);
  FNVshortentails(notes, nNotes, staves, ns, group);
  FNVdeldoubles(notes, nNotes, staves, ns, group);
  FNVdeldodgys2(notes, nNotes, staves, ns, group);
  FNVdeldoubles2(notes, nNotes, staves, ns, group);
  TakeBackMarks(notes, *nNotes, symbols, *nSymbols);
  bogus(true);
  FNVtransferdata(notes, nNotes, A, B, C, D);
  FNVequalisechords(notes, nNotes, staves, ns, group);
  FNVdeleteflagminims(notes, nNotes, staves, ns, group, false);
  sortoutNotes2(notes, nNotes, staves, ns, group);
  FNVdeleteflagminims(notes, nNotes, staves, ns, group, true);
  FNVequalisetaildirections(notes, nNotes, staves, ns, group);
  FNVequalisechords(notes, nNotes, staves, ns, group);
  return true;
}
