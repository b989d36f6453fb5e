// The barline finder: classes each column of a stave by its ink between
// the outer lines and runs a small state machine over the classes.
//
// States: 0 idle; 1 white before a bar (from w0); 2 in the first bar (from
// b1s); 3 white after it (b1e); 4 in a second bar (b2s); 5 white after the
// second bar (b2e). A column is "ink" above 89 % (a bar may begin only above
// 90 %), "white" at 54 % or less; grey columns of 56-79 % before a bar end
// the search after three (a note's head or a symbol, not a bar's white).
#include "recognition/BarlineFinder.h"

#include <algorithm>
#include <cmath>

#include "document/ScanIndex.h"
#include "platform/ReadingState.h"
#include "reading/EngineMask.h"
#include "reading/StaveGeometry.h"
#include "recognition/SymbolList.h"

namespace {

constexpr int kBarCertainty = 100;
constexpr int kBarDoubt = -10;

struct Scan {
  const char* image;
  long rowBytes;
  int width, height;
  const stave* staves;
  int staveCount, n, staveNumber;
  symbol* symbols;
  int* count;
  StaveContext ctx;
  float h;
  int xEnd;
  // The state machine.
  int state = 0, counter = 0, w0 = 0, b1s = 0, b1e = 0, b2s = 0, b2e = 0;

  bool Ink(int x, int y) const {
    return (static_cast<unsigned char>(image[long(y) * rowBytes + (x >> 3)]) >> (x & 7)) & 1;
  }

  void Store(int code, int x1, int x2) {
    storeBarline(symbols, count, code, x1, x2, staveNumber, kBarCertainty, kBarDoubt, h, staves, n, false);
  }

  // A single bar over b1s..b1e; the scan goes on just right of it.
  void StoreSingle(int* x) {
    const float fl = ctx.flSlightShift;
    Store(b1e - b1s <= 4 * fl ? kSymBarline : 54, b1s, b1e);
    *x = b1e + ctx.smSlightShift;
    state = 0;
  }

  void StorePair(int x) {
    const float fl = ctx.flSlightShift;
    const int w1 = b1e - b1s, w2 = b2e - b2s;
    const bool thin2 = w2 <= 4 * fl, thin1 = w1 <= 3 * fl;
    int code;
    if (thin2) code = thin1 ? barlineType(x, fl, w1, w2, staves, staveCount, n) : 50;
    else code = thin1 ? 51 : 52;
    Store(code, b1s, b2e);
    state = 0;
  }

  // One column of `pct` % ink at *x (which a store may move).
  void Step(int pct, int* x) {
    const float fl = ctx.flSlightShift;
    const int X = *x;
    switch (state) {
      case 0:
        if (pct <= 54) {
          w0 = X;
          counter = 0;
          state = 1;
        }
        break;
      case 1:
        if (pct > 90) {
          if (X - w0 <= ctx.SlightShift) {
            state = 0;
          } else {
            b1s = X;
            counter = 0;
            state = 2;
          }
        } else if (pct >= 56 && pct <= 79) {
          if (++counter > 3) state = 0;
        } else if (pct <= 35) {
          counter = 0;
        }
        break;
      case 2:
        if (pct <= 89) {
          if (X - b1s < 10 * fl) {
            b1e = X;
            counter = 0;
            state = 3;
          } else {
            state = 0;  // too wide for a bar
          }
        }
        break;
      case 3:
        if (pct > 89) {
          b2s = X;
          counter = 0;
          state = 4;
        } else if (pct <= 54) {
          if (X - b1e > 4 * fl || !(X < xEnd - ctx.smSlightShift)) StoreSingle(x);
        } else if (++counter >= 10) {
          StoreSingle(x);
        }
        break;
      case 4:
        if (pct <= 89) {
          if (X - b2s < 8 * fl) {
            b2e = X;
            counter = 0;
            state = 5;
          } else {
            // The second "bar" is too wide: the first stands alone.
            const int code = b1e - b1s <= 4 * fl ? kSymBarline
                                                 : barlineType(X, fl, b1e - b1s, X - b2s, staves, staveCount, n);
            Store(code, b1s, b1e);
            *x = b1e + ctx.smSlightShift;
            state = 0;
          }
        }
        break;
      case 5:
        if (pct > 89) {
          Store(52, b1s, X);  // a third bar
          state = 0;
        } else if (!(X - b2e <= 10 * fl && X < xEnd - ctx.smSlightShift)) {
          StorePair(X);
        }
        break;
      default:
        state = 0;
    }
  }

  // The share of inked rows of column x from y0 to y1 (within the stave's
  // margins), or -1 when no row lies inside the image.
  int Percent(int x, int y0, int y1) const {
    int inked = 0, counted = 0;
    for (int y = y0 + ctx.SlightShift; y <= y1 - ctx.SlightShift; y += ctx.smSlightShift) {
      if (y < 0 || y >= height) continue;
      ++counted;
      if (Ink(x, y)) ++inked;
    }
    return counted == 0 ? -1 : inked * 100 / counted;
  }
};

bool OneLineNeighbour(const stave* staves, int count, int n, int other) {
  return other >= 0 && other < count && staves[other].nlines == 1 && staves[other].group == staves[n].group;
}

}  // namespace

int barlineType(int x, float fl, int leftWidth, int rightWidth, const stave* staves, int staveCount, int n) {
  if (rightWidth > std::max(fl, 1.5f * leftWidth)) {
    const bool lastStave = n == staveCount - 1;
    return lastStave && x >= staves[n].xen - 4 * fl ? kSymFinalBarline : 51;
  }
  if (leftWidth > std::max(fl, 1.5f * rightWidth)) return 50;
  return 54;
}

bool FindBarlines(const char* image, int rowWords, const stave* staves, int staveCount, int n, symbol* symbols,
                  int* count, int staveNumber) {
  const stave& st = staves[n];
  Scan s;
  s.image = image;
  s.rowBytes = long(rowWords + 1) * 4;
  const PageBits page = PageBitsOf(&readScan);
  s.width = page.bits ? std::min(page.width, int(s.rowBytes * 8)) : int(s.rowBytes * 8);
  s.height = page.bits ? page.height : 0;
  s.staves = staves;
  s.staveCount = staveCount;
  s.n = n;
  s.staveNumber = staveNumber;
  s.symbols = symbols;
  s.count = count;
  setSlightShift(staves, n, readScan.dpi, &s.ctx);
  const double gap = calcStaveGapDbl(staves, staveCount, unsigned(n), &readScan);
  s.h = float(gap / 2);
  s.xEnd = std::min(st.xen + int(4 * gap), s.width - 1);
  const int SS = s.ctx.SlightShift, sm = s.ctx.smSlightShift;
  const bool oneLine = st.nlines == 1;
  const bool above = oneLine && OneLineNeighbour(staves, staveCount, n, n - 1);
  const bool below = oneLine && OneLineNeighbour(staves, staveCount, n, n + 1);
  const float h = s.h;

  for (int x = st.xst - 2 * SS; x < s.xEnd;) {
    if (!MTcheck(1)) return false;
    if (x < 0 || x >= s.width) {
      x += sm;
      x += s.state == 0 ? sm : 1;
      continue;
    }
    int y0, y1, yl = 0;
    if (!oneLine) {
      y0 = st.y1 + GetStaveY(staves, n, x, &readScan);
      y1 = st.y1 + GetStaveYL(staves, n, st.nlines - 1, x, &readScan);
    } else {
      yl = st.y1 + GetStaveY(staves, n, x, &readScan);
      // Between one-line staves of a system the bars join them: reach four
      // spaces towards each such neighbour, else a space and a half.
      if (!above && !below) {
        y0 = int(yl - 3 * h);
        y1 = int(yl + 3 * h);
      } else {
        y0 = above ? int(yl - 8 * h) : yl;
        y1 = below ? int(yl + 8 * h) : yl;
      }
    }
    if (Varden_RectWithinVardenObject(staves, staveCount, n, x, y0, x + SS, y1, 0) == -1) {
      const int pct = s.Percent(x, y0, y1);
      if (pct < 0) return true;
      const int before = s.state;
      s.Step(pct, &x);
      // A one-line stave's bars may be short: a column that did not begin
      // a bar over the full range is tried again close about the line.
      if (oneLine && before == 1 && s.state == 1) {
        const int narrow = s.Percent(x, int(yl - 1.5f * h), int(yl + 1.5f * h));
        if (narrow >= 0) s.Step(narrow, &x);
      }
    }
    x += s.state == 0 ? sm : 1;
  }
  return true;
}
