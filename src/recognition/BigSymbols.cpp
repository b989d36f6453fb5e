#include "recognition/BigSymbols.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "Code/Varden/Mscript.h"
#include "document/PageRecord.h"
#include "platform/ReadingState.h"
#include "reading/EngineMask.h"
#include "reading/StaveGeometry.h"
#include "recognition/BarlineFinder.h"
#include "recognition/ClefMarks.h"
#include "recognition/EngineSymbols.h"
#include "recognition/KeySignatures.h"
#include "recognition/ShapeSampling.h"
#include "recognition/ShapeSimilarity.h"
#include "recognition/SymbolCleanup.h"
#include "recognition/SymbolList.h"
#include "recognition/SymbolTemplates.h"

namespace {

constexpr int kRecordBytes = 72;  // an 8 x 16 template: 8 header bytes and 64 of cells
constexpr int kAcceptAbove = 90;
constexpr int kSkipThreshold = 96;

bool Ink(const char* image, int rowBytes, int x, int y) {
  return (static_cast<const uint8_t*>(static_cast<const void*>(image))[long(y) * rowBytes + (x >> 3)] >> (x & 7)) & 1;
}

// The bands the area finder walks, by stave kind: first and last top
// position (steps of 2).
void AreaBands(const stave& st, int* first, int* last) {
  const int L = st.nlines;
  if (st.kind == 0) *first = 0, *last = 2 * L + 2;
  else if (st.kind == 1) *first = 4, *last = 2 * L - 2;
  else *first = 2, *last = 4 * L + 6;
}

// The bands searched at an accuracy.
void SearchBands(const stave& st, int accuracy, int* first, int* last) {
  const int L = st.nlines;
  if (st.kind == 1) {
    *first = 4, *last = 2 * L - 2;
  } else if (st.kind == 2) {
    *first = accuracy >= 4 ? 2 : 0, *last = 4 * L + 6;
  } else if (accuracy <= 2) {
    *first = 4, *last = 2 * L - 2;
  } else {
    *first = 0, *last = 2 * L + 2;
  }
}

struct BandScan {
  int state = 0;  // 0 idle, 1 in a run, 2 in a gap after a run, 3 blocked
  int start = 0, runStart = 0, lastInk = 0, prevEnd = 0, gapStart = 0;
  bool joined = false, dense = false;
};

}  // namespace

void ResetSymInfo(syminfo* t) {
  for (int c = 0; c < kBestCodes; ++c)
    for (int p = 0; p < kBestParts; ++p) {
      t->x[c][p] = -100;
      t->score[c][p] = 0;
      t->index[c][p] = -1;
    }
}

void setVerticalAreaSize(const char* image, int rowWords, int rows, int xFirst, int xEnd, int* top, int* bottom,
                         int slightShift) {
  const int height = rows + 1, rowBytes = (rowWords + 1) * 4, width = rowBytes * 8;
  const int mid = *top + (*bottom - *top) / 2;
  const int deadTop = mid - 2 * slightShift, deadBottom = mid + 2 * slightShift;
  if (deadBottom >= height) return;
  const int x0 = std::max(0, xFirst), x1 = std::min(width, xEnd);
  auto inked = [&](int y) {
    for (int x = x0; x < x1; ++x)
      if (Ink(image, rowBytes, x, y)) return true;
    return false;
  };
  while (*top < *bottom) {
    if (*top > deadTop && *top < deadBottom) {
      *top = deadBottom;
      continue;
    }
    if (*top < 0 || *top >= height || inked(*top)) break;
    ++*top;
  }
  while (*bottom > *top) {
    if (*bottom > deadTop && *bottom < deadBottom) {
      *bottom = deadTop;
      continue;
    }
    if (*bottom < 0 || *bottom >= height || inked(*bottom)) break;
    --*bottom;
  }
}

void getSymbolSearchAreas(const char* image, int rowWords, int rows, int xFrom, int xTo, const stave* staves,
                          int staveCount, int n, float h, SearchAreas* areas) {
  const stave& st = staves[n];
  const int height = rows + 1, rowBytes = (rowWords + 1) * 4;
  StaveContext ctx;
  setSlightShift(staves, n, readScan.dpi, &ctx);
  const int SS = ctx.SlightShift, sm = ctx.smSlightShift;
  const int L = st.nlines;
  int first = 0, last = 0;
  AreaBands(st, &first, &last);
  const int offset = st.kind == 2 ? 6 - 2 * L : 0;
  // Stave-line positions the two trackers step over.
  int lines[16], nlines = 0;
  if (st.kind == 0)
    for (int k = 0; k <= L + 3; ++k) lines[nlines++] = 2 * k;
  else if (st.kind == 1)
    for (int k = 2; k <= L + 1; ++k) lines[nlines++] = 2 * k;
  else
    for (int k = 2; k <= L + 1; ++k) lines[nlines++] = 2 * (k - L) + 6;
  auto row = [&](int x, int pos) { return GetBSStaveYL(staves, staveCount, n, x, pos, &readScan); };

  std::memset(areas->counts, 0, sizeof areas->counts);
  BandScan scan[kSearchBands];
  auto emit = [&](int b, int s, int e) {
    if (areas->counts[b] > kAreasPerBand - 1) return;
    areas->starts[b][areas->counts[b]] = s;
    areas->ends[b][areas->counts[b]] = e;
    ++areas->counts[b];
  };
  for (int x = xFrom; x < xTo; x += sm) {
    bool markA[kSearchBands] = {}, markB[kSearchBands] = {};
    int samples[kSearchBands] = {}, inks[kSearchBands] = {};
    const int y0 = std::max(row(x, first), 0);
    const int y1 = std::min(row(x, last + 4), height - 1);
    int rowsOf[16];
    for (int k = 0; k < nlines; ++k) rowsOf[k] = row(x, lines[k]);
    int nextA = 0, nextB = 0;
    // A tracker lifts a sample that would fall on a stave line (within
    // `reach`) to just below it; each line is passed once.
    auto track = [&](int y, int* next, int reach) {
      if (*next < nlines && rowsOf[*next] - reach < y) {
        const int Y = rowsOf[(*next)++];
        if (y < Y + reach) return std::min(Y + reach, height - 1);
      }
      return y;
    };
    for (int y = y0; y < y1;) {
      const int yA = track(y, &nextA, 2 * SS);
      const int yB = track(y, &nextB, 3 * SS);
      if (x < 0 || x >= rowBytes * 8) break;
      const bool inkA = yA >= 0 && yA < height && Ink(image, rowBytes, x, yA);
      const bool inkB = yB >= 0 && yB < height && Ink(image, rowBytes, x, yB);
      const int iA = int(float(yA - y0) / h) + offset, iB = int(float(yB - y0) / h) + offset;
      // The bands b (first, first + 2, ... last) with b <= i < b + 4.
      auto bandFrom = [&](int i) {
        const int b = std::max(first, i - 3);
        return b + ((b - first) & 1);
      };
      if (inkA)
        for (int b = bandFrom(iA); b <= std::min(last, iA); b += 2) markA[b] = true;
      for (int b = bandFrom(iB); b <= std::min(last, iB); b += 2) {
        ++samples[b];
        if (inkB) {
          markB[b] = true;
          ++inks[b];
        }
      }
      y = yA + SS;
    }
    const int x2 = x + int(3 * h);
    for (int b = first; b <= last; b += 2) {
      BandScan& s = scan[b];
      int pct = 0;
      if (samples[b] == 0) markB[b] = markA[b];
      else pct = inks[b] * 100 / samples[b];
      if (pct > 60) s.dense = true;
      if (pct <= 24) markB[b] = markA[b];
      if (markB[b]) {
        if (s.state == 2) {
          if (s.gapStart - s.lastInk >= 2 * h) {
            if (s.lastInk - s.start < 8 * h || s.joined) emit(b, s.start, s.lastInk);
            s.state = 0;
          } else {
            s.prevEnd = s.lastInk;
            s.runStart = s.lastInk = x;
            s.state = 1;
            s.joined = true;
            continue;
          }
        }
        if (s.state == 0) {
          s.start = s.runStart = s.lastInk = x;
          s.state = 1;
          s.joined = false;
          s.dense = pct > 60;
        } else if (s.state == 1) {
          s.lastInk = x;
        } else if (s.state == 3 && s.start <= x) {
          s.state = 0;
        }
      } else if (s.state == 1) {
        if (s.lastInk - s.runStart >= 8 * h) {
          // Too long for a symbol.
          if (s.joined) emit(b, s.start, s.prevEnd);
          s.state = 0;
        } else if (s.lastInk - s.start < 2 * SS && s.dense) {
          // A thin dense stroke (a barline or a stem): this band and its
          // neighbours are blocked past it.
          auto block = [&](int k, bool own) {
            BandScan& t = scan[k];
            if (!own && t.joined && (t.state == 1 || t.state == 2)) emit(k, t.start, t.prevEnd);
            t.state = 3;
            t.start = x2;
          };
          block(b, true);
          if (b >= 2 && b - 2 >= first) block(b - 2, false);
          if (b <= 10 && b + 2 <= last) block(b + 2, false);
        } else {
          s.gapStart = x;
          s.state = 2;
        }
      } else if (s.state == 2) {
        s.gapStart = x;
      } else if (s.state == 3) {
        s.state = 0;
      }
    }
  }
  for (int b = first; b <= last; b += 2) {
    const BandScan& s = scan[b];
    if ((s.state == 1 || s.state == 2) && (s.lastInk - s.start < 8 * h || s.joined)) emit(b, s.start, s.lastInk);
  }
  for (int b = first; b <= last; b += 2)
    for (int i = 0; i < areas->counts[b]; ++i) {
      const int mid = (areas->starts[b][i] + areas->ends[b][i]) / 2;
      const int base = row(mid, b);
      int top = std::min(base + 2 * SS, height - 1);
      int bottom = std::max(row(mid, b + 4) - 2 * SS, 0);
      setVerticalAreaSize(image, rowWords, rows, areas->starts[b][i], areas->ends[b][i], &top, &bottom, SS);
      areas->tops[b][i] = top - base;
      areas->bottoms[b][i] = bottom - base;
    }
}

bool solidRestBlock(const char* image, int rowWords, int rows, int x0, int y0, int W, int M, double gap, int code) {
  if (code < 70 || code > kSymBreveRest) return true;
  const bool breve = code == kSymBreveRest;
  // Width and run length of the block, in line spacings.
  const double minW = breve ? 0.35 : 0.8, maxW = breve ? 1.0 : 2.0;
  const double minH = breve ? 0.7 : 0.3, maxH = breve ? 1.4 : 0.85;
  const int height = rows + 1, rowBytes = (rowWords + 1) * 4, width = rowBytes * 8;
  // The columns a space either side of the window too, so that a block the
  // window cuts is measured whole.
  const int reach = int(gap + 0.5);
  const int c0 = std::max(0, x0 - reach), c1 = std::min(width, x0 + W + reach);
  const int r0 = std::max(0, y0), r1 = std::min(height, y0 + M);
  if (c1 - c0 < 3 || r1 - r0 < 3) return false;
  const int tol = std::max(2, int(0.15 * gap + 0.5));
  const int side = std::max(1, int(0.1 * gap + 0.5));
  // Each column's longest run of ink.
  std::vector<int> top(size_t(c1 - c0), 0), bottom(size_t(c1 - c0), -1);
  for (int x = c0; x < c1; ++x) {
    int best = 0, start = -1;
    for (int y = r0; y <= r1; ++y) {
      const bool ink = y < r1 && Ink(image, rowBytes, x, y);
      if (ink && start < 0) start = y;
      if (!ink && start >= 0) {
        if (y - start > best) best = y - start, top[size_t(x - c0)] = start, bottom[size_t(x - c0)] = y - 1;
        start = -1;
      }
    }
  }
  auto tall = [&](int x) {
    const int len = bottom[size_t(x - c0)] - top[size_t(x - c0)] + 1;
    return len >= minH * gap && len <= maxH * gap + 1;
  };
  // Ink of a column outside the block, in the block's rows.
  auto sideInk = [&](int x, int t, int b) {
    if (x < 0 || x >= width) return 0;
    int n = 0;
    for (int y = std::max(0, t); y <= b && y < height; ++y) n += Ink(image, rowBytes, x, y);
    return n;
  };
  for (int a = c0; a < c1;) {
    if (!tall(a)) {
      ++a;
      continue;
    }
    const int t = top[size_t(a - c0)], b = bottom[size_t(a - c0)];
    int e = a + 1;
    while (e < c1 && tall(e) && std::abs(top[size_t(e - c0)] - t) <= tol && std::abs(bottom[size_t(e - c0)] - b) <= tol)
      ++e;
    const int w = e - a;
    if (w >= minW * gap && w <= maxW * gap + 1) {
      const int limit = (b - t + 1) * 2 / 5;
      if (sideInk(a - side, t, b) <= limit && sideInk(e - 1 + side, t, b) <= limit) return true;
    }
    a = e;
  }
  return false;
}

bool isBest(int x, int score, int* count, int code, int part, float h, syminfo* t, symbol* symbols) {
  if (code < 0 || code >= kBestCodes || part < 0 || part >= kBestParts) return false;
  if (float(x - t->x[code][part]) <= 1.5f * h) {
    if (t->score[code][part] >= score) return false;
    const int gone = t->index[code][part];
    if (gone >= 0 && gone < *count) {
      removeSymbol(symbols, count, gone);
      for (int c = 0; c < kBestCodes; ++c)
        for (int p = 0; p < kBestParts; ++p)
          if (t->index[c][p] > gone) --t->index[c][p];
    }
  }
  t->x[code][part] = x;
  t->score[code][part] = int16_t(score);
  t->index[code][part] = int16_t(*count);
  return true;
}

bool newStx(int* x, int code, float h, int threshold, const syminfo* t, int16_t skip) {
  if (code < 0 || code >= kBestCodes) return false;
  const int parts = std::min(int(NumComponents[code]), kBestParts - 1);
  int sum = 0;
  for (int p = 0; p <= parts; ++p)
    if (float(*x - t->x[code][p]) <= 1.5f * h) sum += t->score[code][p];
  if (sum / (parts + 1) < threshold) return false;
  *x += skip;
  return true;
}

namespace {

// One stave's search: its measures and what the template loop needs.
struct Search {
  const char* image;
  int rowWords, rows, width, height;
  const stave* staves;
  int staveCount, n, staveNumber;
  const stave* st;
  int SS, sm;
  double gap;
  float h;
  int winW, winH;
  symbol* symbols;
  int* count;
  bool full = false;
  bool engine = false;  // the engine read the page
};

// The codes the finder compares on a stave of `kind`.
bool CodeCompared(int code, int kind) {
  if (code > 127 || (code >= kSymBarline && code <= kSymBarlineLast) || code == kSymCommonTime) return false;
  if (code >= 1 && code <= 15 && code != 2 && code != 8) return false;
  if (code >= kSymSmallClefFirst && code <= kSymSmallClefLast && code != 81 && code != 87) return false;
  if (kind == 1) return (code >= 32 && code <= 43) || (code >= 64 && code <= 73);
  if (kind == 2) return code >= 32 && code <= 43;
  return true;
}

bool BandCompared(int v, int band) { return v == 15 || (v == 14 ? band == 4 || band == 8 : v == band); }

// A group's first record with the header fields the window loop tests.
struct Group {
  const uint8_t* g;
  int code, part, trim;
};

// Whether a group is compared in an area lower than half the window. So is
// the breve rest where the engine did not read the page (where it did, its
// breve rests stand): the rest fills the space under its band's middle
// line, and the area's rows pass over the dead band round that line, which
// leaves it less than half a window high wherever it stands.
bool AnyHeight(const Group& g, bool engine) {
  return g.code == 70 || g.code == 71 || (g.code == kSymBreveRest && !engine) || (g.code == 67 && g.part == 0);
}

// A band's groups in table order, with bit sets of the groups whose trim is
// at least t (t = 0..8) and of those compared in low areas, so a window
// visits only the groups its width and height let it compare.
struct GroupList {
  std::vector<Group> groups;
  std::vector<uint64_t> fromTrim[9], anyHeight;
  void clear() {
    groups.clear();
    for (auto& m : fromTrim) m.clear();
    anyHeight.clear();
  }
  void add(const Group& g, bool engine) {
    const size_t j = groups.size();
    groups.push_back(g);
    if (j % 64 == 0) {
      for (auto& m : fromTrim) m.push_back(0);
      anyHeight.push_back(0);
    }
    const uint64_t bit = uint64_t(1) << (j % 64);
    for (int t = 0; t <= g.trim; ++t) fromTrim[t][j / 64] |= bit;
    if (AnyHeight(g, engine)) anyHeight[j / 64] |= bit;
  }
};

// The template groups that the code, clef-zone and band rules let a band
// compare, worked out once a band: near the stave's start and beyond it.
void GroupsOfBand(int kind, int band, bool engine, GroupList* nearStart, GroupList* beyond) {
  nearStart->clear();
  beyond->clear();
  for (int r = 8; r + 8 <= numS8x16; r += 8) {
    const uint8_t* g = S8x16Area + size_t(r) * kRecordBytes;
    const int code = g[0];
    if (!CodeCompared(code, kind) || !BandCompared(g[1] & 15, band)) continue;
    const Group group{g, code, (g[1] >> 4) & 3, g[2] & 7};
    if (code != 81 && code != 87) nearStart->add(group, engine);
    if (code != 2 && code != 8) beyond->add(group, engine);
  }
}

// Compares one window with the band's template groups; answers whether the
// rest of this x may be skipped (w then moved past the symbol).
bool CompareWindow(Search& s, int band, const SearchAreas& a, int i, const GroupList& list, int* w, int y, int W,
                   int M, syminfo* table, bool* sampled, int* blockClear, uint8_t* grid) {
  const int areaHeight = a.bottoms[band][i] - a.tops[band][i];
  const int end = a.ends[band][i];
  // A group fits the width left when its trim is at least `least`, the
  // need falling as the trim grows; in a low area only some are compared.
  int least = 0;
  while (least < 8 && end - *w < W - (least * W) / 8 - 2 * s.SS) ++least;
  const bool low = areaHeight < M / 2;
  const std::vector<uint64_t>& fits = list.fromTrim[least];
  for (size_t k = 0; k < fits.size(); ++k) {
    uint64_t m = fits[k] & (low ? list.anyHeight[k] : ~uint64_t(0));
    for (; m; m &= m - 1) {
      const Group& group = list.groups[64 * k + size_t(__builtin_ctzll(m))];
      const uint8_t* g = group.g;
      const int code = group.code, part = group.part, trim = group.trim;
      if (!AnyHeight(group, s.engine) && low) continue;
      if (end - *w < W - (trim * W) / 8 - 2 * s.SS) continue;
      // A rest is small and plain enough to be matched in a beam between two
      // stems or in the edge of a rest the engine read in full: where the
      // engine read the page, rests are taken only in windows clear of its
      // objects over their whole width and half a space either side, not
      // only their left half.
      if (code >= kSymRest128 && code <= kSymMultiBarRest && s.engine) {
        if (*blockClear < 0) {
          const int yb = GetBSStaveYL(s.staves, s.staveCount, s.n, *w, band, &readScan);
          const int margin = int(s.h);
          *blockClear = Varden_RectWithinVardenObject(s.staves, s.staveCount, s.n, *w - margin, yb, *w + W + margin,
                                                       yb + int(2 * s.gap), 0) == -1;
        }
        if (!*blockClear) continue;
      }
      if (!*sampled) {
        if (!convertSymbol(reinterpret_cast<const uint8_t*>(s.image), *w, y, W, M, s.rowWords, s.height, 8, 16, 8, 4,
                           2, 1, grid))
          return false;
        *sampled = true;
      }
      const int score = ShapeSimilarityMultipleBS(grid, g, 96, 70);
      if (score <= kAcceptAbove) continue;
      if (!solidRestBlock(s.image, s.rowWords, s.rows, *w - s.SS, y - s.SS, W + 2 * s.SS, M + 2 * s.SS, s.gap, code))
        continue;
      if (isBest(*w, score, s.count, code, part, s.h, table, s.symbols) &&
          !storeSymbol(s.symbols, s.count, g, *w, W, band, s.staveNumber, score, kSureCertainty, kDoubtfulCertainty,
                       s.h, s.st->y1 + s.SS)) {
        s.full = true;
        return true;
      }
      if ((g[3] & 4) && newStx(w, code, s.h, kSkipThreshold, table, int16_t(W - (trim * W) / 9))) return true;
    }
  }
  return false;
}

}  // namespace

bool FindBigSymbols(char* image, int rowWords, int rows, stave* staves, int staveCount, int n, symbol* symbols,
                    int* count, int staveNumber, note* notes, int* noteCount, int groupFirst) {
  const stave& st = staves[n];
  // 1
  if (st.kind > 2 || st.nlines > 6) return true;
  // 2
  const int first = *count;
  // 3
  StaveContext ctx;
  setSlightShift(staves, n, readScan.dpi, &ctx);
  Search s{};
  s.image = image;
  s.rowWords = rowWords;
  s.rows = rows;
  s.width = (rowWords + 1) * 32;
  s.height = rows + 1;
  s.staves = staves;
  s.staveCount = staveCount;
  s.n = n;
  s.staveNumber = staveNumber;
  s.st = &st;
  s.SS = ctx.SlightShift;
  s.sm = ctx.smSlightShift;
  s.gap = calcStaveGapDbl(staves, staveCount, unsigned(n), &readScan);
  s.h = float(s.gap / 2);
  s.winH = int(2 * s.gap);
  s.winW = int(2 * s.gap + 0.5);
  s.symbols = symbols;
  s.count = count;
  // The engine's symbols and keys, when it read the page (not in the
  // handwritten mode); without them the stave's keys are read here.
  s.engine = mscript_nofpages() > 0;
  const int accuracy = std::max(1, std::min(4, Accuracy));
  const int a = accuracy <= 2 ? s.SS : s.sm;
  const int g = accuracy <= 3 ? s.SS : s.sm;
  const int c = accuracy <= 2 ? 2 * s.SS : 3 * s.SS;
  bool stopped = false;
  // 4
  std::unique_ptr<SearchAreas> areas(new SearchAreas);
  std::unique_ptr<syminfo> table(new syminfo);
  getSymbolSearchAreas(image, rowWords, rows, st.xst - 2 * s.SS, st.xen + 2 * s.SS, staves, staveCount, n, s.h,
                       areas.get());
  // 5
  int bandFirst = 0, bandLast = 0;
  SearchBands(st, accuracy, &bandFirst, &bandLast);
  bandLast = std::min(bandLast, kSearchBands - 1);
  uint8_t grid[2 + 64];
  GroupList nearStart, beyond;
  for (int b = bandFirst; b <= bandLast && !stopped && !s.full; b += 2) {
    ResetSymInfo(table.get());
    GroupsOfBand(st.kind, b, s.engine, &nearStart, &beyond);
    int furthest = 2;
    for (int i = 0; i < areas->counts[b] && !stopped && !s.full; ++i) {
      if (!MTcheck(1)) {
        stopped = true;
        break;
      }
      const int start = areas->starts[b][i], end = areas->ends[b][i];
      const int xEnd = end - s.winW / 3 < start ? start + s.SS : end - s.winW / 3;
      for (int x = start - c; x < xEnd && !s.full;) {
        int w = std::max(x, int(st.xst));
        if (furthest > w) w = furthest + 1;
        furthest = std::max(furthest, w);
        const int yb = GetBSStaveYL(staves, staveCount, n, w, b, &readScan);
        bool skipped = false;
        if (Varden_RectWithinVardenObject(staves, staveCount, n, w, yb, w + s.winW / 2, yb + int(2 * s.gap), 0) == -1) {
          bool sampled = false;
          for (int y = yb - s.SS; y <= yb + s.SS && !skipped && !s.full; ++y) {
            if (y < 0 || y > s.height - 1 - (s.SS + 2 * s.gap)) continue;
            for (int W = s.winW; W <= s.winW + s.SS && !skipped && !s.full; W += s.SS)
              for (int M = s.winH; M <= s.winH + s.SS && !skipped && !s.full; M += s.SS) {
                if (w < 0 || w > s.width - 1 - W) continue;
                sampled = false;
                int blockClear = -1;
                skipped = CompareWindow(s, b, *areas, i, x <= st.xst + 12 * s.gap ? nearStart : beyond, &w, y, W,
                                        M, table.get(), &sampled, &blockClear, grid);
              }
          }
        }
        x = skipped && !s.full ? w + g : w + a + g;
      }
    }
  }
  // 6
  sortSymbols(symbols, first, *count);
  convertQRests(symbols, first, count);
  convertSmallClefs(symbols, first, *count);
  removeRubbish(staves, staveCount, n, symbols, first, count, s.h, kDoubtfulCertainty, kSureCertainty);
  amplifyTimeSigs(symbols, first, *count);
  if (st.kind != 0 && !(st.kind == 2 && st.nlines != 1 && g_UseVardenForPercussionStaves))
    if (!FindBarlines(image, rowWords, staves, staveCount, n, symbols, count, staveNumber)) stopped = true;
  removeOverlaps(staves, staveCount, n, symbols, first, count);
  sortSymbols(symbols, first, *count);
  const bool engine = s.engine;
  if (engine)
    Varden_FindBigSymbols(staves, getStaveInSystemFromAbsoluteStave(staves, staveCount, unsigned(n)), symbols, count,
                          staveNumber, n);
  readClefOctaveMarks(image, rowWords, rows, staves, staveCount, n, symbols, first, *count);
  if (!(g_UseVardenKeysigs && engine))
    getKeySigs(image, rowWords, rows, staves, staveCount, groupFirst, n, staveNumber, symbols, first, count, notes,
               noteCount);
  sortSymbols2(symbols, *count);
  // 7
  return !stopped;
}
