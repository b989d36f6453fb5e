#include "recognition/TabNumbers.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "document/PageRecord.h"
#include "platform/Msgs.h"
#include "text/TemplateReader.h"

bool g_FailTabGlyphBlock = false;
TabGlyphWatch g_TabGlyphWatch = nullptr;

namespace {

constexpr int kMsgNoMemory = 458;
constexpr int kAcceptScore = 89;  // a character must score above this
constexpr int kMaxStretch = 1024;

// One read of a number: the stave, the line and the image it works on.
struct TabReader {
  const PageBits& img;
  const stave* staves;
  int count;
  int s;
  int line;
  bool noteMode;
  int startColumn;  // note mode: where the head's rows are taken
  float H;
  int thick;
  StaveContext ctx;

  const stave& St() const { return staves[s]; }
  bool Inside(int c, int r) const { return c >= 0 && r >= 0 && c < img.width && r < img.height; }
  bool Ink(int c, int r) const { return Inside(c, r) && img.ink(c, r); }
  int NHRow(int pos) const { return GetNHStaveYL(staves, count, s, startColumn, pos, &readScan); }
  // The row of the string line (note mode: of the head's position) at c.
  int LineRow(int c) const {
    if (noteMode) return NHRow(line + 1);
    return St().y1 + GetStaveYL(staves, s, line, c, &readScan);
  }
  bool OnLine(int c, int r) const { return std::abs(r - LineRow(c)) <= thick; }

  // Ink pixels of column c between rows top and bottom, and whether any
  // lies off the line's rows.
  int ColumnInk(int c, int top, int bottom, bool* offLine) const {
    int n = 0;
    *offLine = false;
    if (c < 0 || c >= img.width) return 0;
    const int L = LineRow(c);
    for (int r = std::max(top, 0); r <= bottom && r < img.height; ++r)
      if (img.ink(c, r)) {
        ++n;
        if (std::abs(r - L) > thick) *offLine = true;
      }
    return n;
  }
  // The column of fewest ink from `from` towards `to` (either direction),
  // the first on ties; a column of line alone ends the search there. -1 when
  // no column of the range lies in the image.
  int QuietColumn(int from, int to, int top, int bottom) const {
    const int dir = to >= from ? 1 : -1;
    int best = -1, fewest = INT_MAX;
    for (int c = from;; c += dir) {
      if (c >= 0 && c < img.width) {
        bool off = false;
        const int n = ColumnInk(c, top, bottom, &off);
        if (n <= thick + 1 && !off) return c;
        if (n < fewest) {
          fewest = n;
          best = c;
        }
      }
      if (c == to) break;
    }
    return best;
  }
  bool BlankRow(int r, int left, int right) const {
    if (r < 0 || r >= img.height) return true;
    for (int c = std::max(left, 0); c < right && c < img.width; ++c)
      if (img.ink(c, r)) return false;
    return true;
  }
  // How close the row's ink between the edges comes to column c.
  int NearestInk(int r, int left, int right, int c) const {
    int best = INT_MAX;
    if (r < 0 || r >= img.height) return best;
    for (int x = std::max(left, 0); x < right && x < img.width; ++x)
      if (img.ink(x, r)) best = std::min(best, std::abs(x - c));
    return best;
  }
};

struct Glyph {
  int left = 0, top = 0, right = 0, bottom = 0;  // right and bottom excluded
  char character = 0;
  int score = 0;
  bool narrow = false;
};

// A bit block of the glyph with its rows padded to 32 bytes and its start
// 32-byte aligned, so that the character reader's word reads stay inside.
struct Block {
  uint8_t* bits = nullptr;
  std::unique_ptr<uint8_t[]> store;
  int rowBytes = 0, rows = 0;
  bool Take(int bytesPerRow, int nrows) {
    if (g_FailTabGlyphBlock) return false;
    rowBytes = std::max(32, (bytesPerRow + 31) / 32 * 32);
    rows = nrows;
    const size_t size = size_t(rowBytes) * size_t(rows) + 32;
    store.reset(new (std::nothrow) uint8_t[size]);
    if (!store) return false;
    std::memset(store.get(), 0, size);
    const uintptr_t p = reinterpret_cast<uintptr_t>(store.get());
    bits = store.get() + ((32 - p % 32) % 32);
    return true;
  }
  bool Ink(int c, int r) const {
    return c >= 0 && r >= 0 && c < rowBytes * 8 && r < rows && ((bits[size_t(r) * rowBytes + (c >> 3)] >> (c & 7)) & 1);
  }
  void Clear(int c, int r) { bits[size_t(r) * rowBytes + (c >> 3)] &= uint8_t(~(1u << (c & 7))); }
  int RunFrom(int c, int r, int dir) const {
    int n = 0;
    while (Ink(c, r + n * dir)) ++n;
    return n;
  }
};

// Erases from the block the stave line that runs through the glyph: the
// stretches of columns whose ink at the line is no taller than the line and
// is not crossed by a diagonal stroke, where such a stretch is long or
// reaches either end of the block. lineRow(c) is the line's block row.
template <typename LineAt>
void EraseLine(Block* b, int firstCol, int lastCol, const TabReader& t, LineAt lineRow) {
  const int reach = t.ctx.SlightShift;
  const int sm = t.ctx.smSlightShift;
  const int longer = (lastCol - firstCol) / 5;
  struct Run {
    int c, top, bottom;
  };
  Run stretch[kMaxStretch];
  int n = 0, start = INT_MIN;
  auto flush = [&](int endCol) {
    if (n > 0 && (endCol - start + 1 > longer || endCol == lastCol || start == firstCol - 1))
      for (int k = 0; k < n; ++k)
        for (int r = stretch[k].top; r <= stretch[k].bottom; ++r) b->Clear(stretch[k].c, r);
    n = 0;
    start = INT_MIN;
  };
  for (int c = firstCol - 1; c <= lastCol; ++c) {
    const int L = lineRow(c);
    int at = INT_MIN;
    for (int d = 0; d <= reach && at == INT_MIN; ++d) {
      if (b->Ink(c, L - d)) at = L - d;
      else if (b->Ink(c, L + d)) at = L + d;
    }
    bool isLine = false;
    int top = 0, bottom = 0;
    if (at != INT_MIN) {
      top = at - b->RunFrom(c, at, -1) + 1;
      bottom = at + b->RunFrom(c, at, 1) - 1;
      const int arm = reach + t.thick;
      const bool across = (b->RunFrom(c - sm, L, -1) >= arm && b->RunFrom(c + sm, L, 1) >= arm) ||
                          (b->RunFrom(c + sm, L, -1) >= arm && b->RunFrom(c - sm, L, 1) >= arm);
      isLine = bottom - top + 1 <= t.thick + sm && !across;
    }
    if (!isLine) {
      flush(c - 1);
      continue;
    }
    if (start == INT_MIN) start = c;
    if (n < kMaxStretch) stretch[n++] = Run{c, top, bottom};
  }
  flush(lastCol);
}

// Reads one character whose glyph starts right of column x: the extent
// along the line, then the attempts ("x" over the whole extent, every
// template up to the first column of line alone). False with nothing
// accepted; *searchEnd is where the walk along the line stopped. *failed
// is set when the glyph block could not be had.
bool ReadCharacter(const TabReader& t, int x, int yTop, int yBottom, int step, bool digitRead, Glyph* out,
                   int* searchEnd, bool* failed) {
  const stave& st = t.St();
  int top = yTop, bottom = yBottom;
  int j = x + 1, lineOnly = 0, firstLineOnly = -1, trail = -1;
  bool inGlyph = false;  // columns of line alone before the glyph do not end it
  for (; j < st.xen; ++j) {
    if (float(j - x) >= 2 * t.H) break;
    if (j < 0 || j >= t.img.width) continue;
    int bt, bb;
    if (t.noteMode) {
      bt = t.NHRow(t.line);
      bb = t.NHRow(t.line + 2);
    } else {
      const int L = t.LineRow(j);
      bt = int(float(L) - t.H);
      bb = int(float(L) + t.H);
    }
    if (bt < 0 || bb >= t.img.height) break;
    top = std::min(top, bt);
    bottom = std::max(bottom, bb);
    const int L = t.LineRow(j);
    bool any = false, glyph = false;
    for (int r = bt; r <= bb && !glyph; r += std::max(step, 1))
      if (t.img.ink(j, r)) {
        any = true;
        glyph = std::abs(r - L) > t.thick;
      }
    if (glyph) {
      inGlyph = true;
      lineOnly = 0;
      trail = -1;
      continue;
    }
    if (!inGlyph) continue;
    if (firstLineOnly < 0) firstLineOnly = j;
    if (trail < 0) trail = j;
    if (!any) break;
    if (float(++lineOnly) >= 0.5f * t.H) break;
  }
  *searchEnd = j;
  const int end = trail >= 0 ? trail : j;
  if (firstLineOnly < 0) firstLineOnly = end;

  const int d = bottom - top;
  const int lastAttempt = t.noteMode ? 0 : 1;
  // The "x" templates over the whole extent are skipped where they would see
  // just what the full comparison sees, except in note mode, which has no
  // other attempt.
  const int firstAttempt = !t.noteMode && (digitRead || firstLineOnly == end) ? 1 : 0;
  for (int k = firstAttempt; k <= lastAttempt; ++k) {
    const int limit = k == 0 ? end : firstLineOnly;
    if (limit < x + t.thick) continue;
    const int w = k == 1 ? d / 3 : t.ctx.SlightShift;
    const int leftQuiet = t.QuietColumn(std::min(limit - 1, x + w), x - w, top, bottom);
    if (leftQuiet < 0) continue;
    Glyph g;
    g.left = leftQuiet + 1;
    const int rightQuiet = t.QuietColumn(std::max(g.left + 1, limit - d / 3), limit + d / 3, top, bottom);
    if (rightQuiet < 0) continue;
    g.right = rightQuiet;

    // Whether the line runs on unbroken through and beside the glyph.
    bool continuous = true;
    for (int c = std::max(0, g.left - int(t.H)); c < std::min(t.img.width, g.right + int(t.H)) && continuous; ++c) {
      const int L = std::min(std::max(t.LineRow(c), 0), t.img.height - 1);
      continuous = t.img.ink(c, L) || t.Ink(c, L - 1) || t.Ink(c, L + 1);
    }

    const int c = (g.left + g.right) / 2;
    const bool thin = g.right - g.left <= 2 * t.thick;
    // Top edge: after the last blank row near the band's top, or the row
    // near it whose ink comes closest to the centre.
    {
      int lastBlank = INT_MIN, nearest = INT_MAX, at = INT_MIN;
      for (int r = std::min(bottom - 1, top - d / 4); r <= top + d / 4; ++r) {
        if (t.BlankRow(r, g.left, g.right)) {
          lastBlank = r;
        } else if (std::abs(r - top) <= d / 6) {
          const int near = t.NearestInk(r, g.left, g.right, c);
          if (near <= nearest) {
            nearest = near;
            at = r;
          }
        }
      }
      if (lastBlank != INT_MIN) {
        g.top = lastBlank + 1;
      } else {
        if (at == INT_MIN) continue;
        g.top = at;
        g.narrow = thin;
      }
    }
    // Bottom edge: the first blank row near the band's bottom, or the row
    // after the one whose ink comes closest to the centre.
    {
      int blank = INT_MIN, nearest = INT_MAX, at = INT_MIN;
      for (int r = std::max(g.top + 1, bottom - d / 4); r <= bottom + d / 4; ++r) {
        if (t.BlankRow(r, g.left, g.right)) {
          blank = r;
          break;
        }
        if (std::abs(r - bottom) <= d / 6) {
          const int near = t.NearestInk(r, g.left, g.right, c);
          if (near < nearest) {
            nearest = near;
            at = r;
          }
        }
      }
      if (blank != INT_MIN) {
        g.bottom = blank;
      } else {
        if (at == INT_MIN) continue;
        g.bottom = at + 1;
        g.narrow = g.narrow || thin;
      }
    }
    // The glyph straddles the line and is tall enough.
    const int L = t.LineRow(t.noteMode ? g.left : g.right);
    if (float(g.top) > float(L) - 0.5f * t.H || float(g.bottom - 1) < float(L) + 0.5f * t.H ||
        float(g.bottom - g.top) <= 1.25f * t.H)
      continue;
    // It ends within reach of the stave: a blank row below and above.
    {
      const float below = t.noteMode ? float(t.NHRow(20)) + 1.5f * t.H
                                     : float(st.y1 + GetStaveYL(t.staves, t.s, st.nlines - 1, g.right, &readScan)) +
                                           1.5f * t.H;
      bool ends = false;
      for (int r = g.bottom; float(r) < below && r < t.img.height; ++r) {
        if (t.BlankRow(r, g.left, g.right)) {
          ends = true;
          break;
        }
        if (r - g.bottom >= t.ctx.SlightShift) g.narrow = true;
      }
      if (!ends) continue;
      const float above = t.noteMode ? float(t.NHRow(12)) - 1.5f * t.H
                                     : float(st.y1 + GetStaveYL(t.staves, t.s, 0, g.right, &readScan)) - 1.5f * t.H;
      ends = false;
      for (int r = g.top - 1; float(r) > above && r >= 0; --r) {
        if (t.BlankRow(r, g.left, g.right)) {
          ends = true;
          break;
        }
        if (g.top - 1 - r >= t.ctx.SlightShift) g.narrow = true;
      }
      if (!ends) continue;
    }

    // Cut the glyph with a margin of one row above and one column left.
    const int r0 = g.top - 1, r1 = std::min(g.bottom, t.img.height - 1);
    const int c0 = std::max(g.left - 1, 0), c1 = std::min(g.right, t.img.width - 1);
    const int byte0 = c0 / 8, byte1 = c1 / 8;
    Block b;
    if (!b.Take(byte1 - byte0 + 1, r1 - r0 + 1)) {
      Msgs_Report(0, kMsgNoMemory);
      *failed = true;
      return false;
    }
    for (int r = r0; r <= r1; ++r)
      std::memcpy(b.bits + size_t(r - r0) * b.rowBytes, t.img.bits + long(r) * t.img.rowBytes + byte0,
                  size_t(byte1 - byte0 + 1));
    const int first = g.left - byte0 * 8, last = g.right - byte0 * 8;
    if (continuous)
      EraseLine(&b, first, last, t, [&](int bc) { return t.LineRow(bc + byte0 * 8) - r0; });
    char buf[2] = {0, 0};
    const int score = ocrBlockNew(b.bits, b.rowBytes / 4 - 1, b.rows, first, g.top - r0, last, g.bottom - r0, buf,
                                  continuous, k == 0);
    if (g_TabGlyphWatch && k == 1 && !t.noteMode)
      g_TabGlyphWatch(TabGlyph{b.bits, b.rowBytes, b.rows, first, g.top - r0, last, g.bottom - r0, byte0 * 8, r0, t.s,
                               st.y1, t.line, score > kAcceptScore ? buf[0] : char(0), score, continuous});
    if (score <= kAcceptScore || buf[0] == 0) continue;
    g.character = buf[0];
    g.score = score;
    *out = g;
    return true;
  }
  return false;
}

}  // namespace

int ReadTabNumber(const PageBits& image, int x, int yTop, int yBottom, float H, const stave* staves,
                  int staveCount, int s, int line, int step, int* y1, int* y2, int* x1, int* x2, int* certainty,
                  int yStep, bool noteMode) {
  *certainty = 0;
  TabReader t{image, staves, staveCount, s, line, noteMode, x, H, std::max<int>(staves[s].thick, 1), StaveContext{}};
  setSlightShift(staves, s, readScan.dpi > 0 ? readScan.dpi : 300, &t.ctx);
  char text[3] = {0, 0, 0};
  int n = 0;
  int bx1 = INT_MAX, by1 = INT_MAX, bx2 = INT_MIN, by2 = INT_MIN;
  int searchEnd = x;
  bool cross = false;
  int at = x, top = yTop, bottom = yBottom;
  while (n < 2) {
    Glyph g;
    bool failed = false;
    if (!ReadCharacter(t, at, top, bottom, step, n > 0, &g, &searchEnd, &failed)) {
      if (failed) {
        *x2 = searchEnd;
        return 0;
      }
      break;
    }
    char ch = g.character;
    if (ch == 'I') {
      if (g.narrow) break;  // a stem or a barline through the line
      ch = '1';
    }
    if (ch == 'x') {
      if (n == 0) {
        cross = true;
        bx1 = g.left, by1 = g.top, bx2 = g.right, by2 = g.bottom;
      }
      break;
    }
    // Letters (the TAB clef's among them) are not numbers.
    if (ch < '0' || ch > '9') break;
    text[n++] = ch;
    bx1 = std::min(bx1, g.left), by1 = std::min(by1, g.top);
    bx2 = std::max(bx2, g.right), by2 = std::max(by2, g.bottom);
    if (noteMode || n == 2) break;
    // Only 1, 2 and 3 begin a two-digit fret number.
    if (ch < '1' || ch > '3') break;
    // A second digit: ink after a gap within H right of the first.
    const int R = g.right;
    const int L = t.LineRow(R);
    const int bt = int(float(L) - H), bb = int(float(L) + H);
    // Rows in steps of at most half the line's thickness: a digit's thin
    // flag or tip must not fall between them.
    const int rowStep = std::max(1, std::min(yStep, t.thick / 2));
    auto inkAt = [&](int c) {
      for (int r = bt; r <= bb; r += rowStep)
        if (std::abs(r - L) > t.thick && t.Ink(c, r)) return true;
      return false;
    };
    bool gap = !inkAt(R);
    int next = -1;
    for (int c = R + t.ctx.smSlightShift; float(c) <= float(R) + H && c < image.width; c += t.ctx.smSlightShift) {
      if (!inkAt(c)) gap = true;
      else if (gap) {
        next = c;
        break;
      }
    }
    if (next < 0) break;
    at = next;
    top = bt;
    bottom = bb;
  }
  if (cross) {
    *certainty = 100;
    *x1 = bx1, *y1 = by1, *x2 = bx2, *y2 = by2;
    return kTabCross;
  }
  if (n == 0) {
    *x2 = searchEnd;
    return 0;
  }
  const int value = std::atoi(text);
  if (value > kTabMaxFret) {
    *x2 = std::max(searchEnd, bx2);
    return 0;
  }
  *certainty = 100;
  *x1 = bx1, *y1 = by1, *x2 = bx2, *y2 = by2;
  return value;
}
