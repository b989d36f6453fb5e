// The last stage of stave finding: systems, braces and segment labels, and
// the staves the application hands over in place of the finder's own.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Code/Varden/Environ.h"
#include "Code/Varden/Findscal.h"
#include "Code/Varden/Findskew.h"
#include "Code/Varden/Findstav.h"
#include "Code/Varden/Heapmem.h"
#include "Code/Varden/Intmath.h"
#include "Code/Varden/Onebpp.h"
#include "Code/Varden/Vertsegs.h"

namespace {

int p(int percent) { return findscal_percent(percent); }

int clampint(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// The horizontal drift of a line slanted by the page skew over `rows` rows.
int skewdrift(int rows) { return fxdpttoint(static_cast<int>(static_cast<int64_t>(rows) * findskew_getskew())); }

// Whether a segment's top edge t and end edge e (whole rows) sit on a line
// whose centre is p (1/1024 px) on a stave of thickness T and deviation E.
bool topmatches(int64_t t, int64_t p, int64_t T, int64_t E) { return p - T / 2 - 2 * E <= t * 1024 && t * 1024 <= p + 1024; }
// Mirror of topmatches: an end may lie one row above the line's centre, or below it by half the
// thickness plus two deviations. With the centre at row 100, T = 3072 and E = 512, tops 98 to 101
// and ends 99 to 102 match.
bool endmatches(int64_t e, int64_t p, int64_t T, int64_t E) { return p - 1024 <= e * 1024 && e * 1024 <= p + T / 2 + 2 * E; }

void allocatemodel(stavelinemodel* m) {
  int w = onebpp_getwidth();
  tm_insist(w > 0);
  // The zeroing wipes the array pointers too, so arrays a model already owns must be released
  // before it comes here.
  std::memset(m, 0, sizeof *m);
  for (int k = 0; k < FINDSTAV_MAXLINES; ++k) {
    heapmem_zalloc(&m->rposns[k], w * 4);
    // Twice the size of a position row: each column holds a pair, the top and the end of its
    // supporting segment.
    heapmem_zalloc(&m->support[k], w * 8);
  }
  initlinemodelhiresposns(m);
}

}  // namespace

const char* findstav_checkspacing(int d) { return d >= 71681 ? "Xbigstaves" : nullptr; }

// Follows the straight line between the two points row by row and gives 1 if it is mostly black.
// With botrow at or above toprow the loop never runs, so nothing is divided by zero, and the
// answer is 0.
int stavejoiningline(int toprow, int topcol, int botrow, int botcol, int gap) {
  int rows = botrow - toprow;
  int run = 0, white = 0;
  for (int r = toprow; r < botrow; ++r) {
    int c = topcol + static_cast<int>((static_cast<int64_t>(r - toprow) * (botcol - topcol)) / rows);
    if (onebpp_blackinrow(r, c - 1, c + 1) == 0) {
      ++white;
      if (++run > gap) return 0;
    } else {
      run = 0;
    }
  }
  // White rows must stay below a quarter of the height even when no single run exceeds gap: of 100
  // rows, 24 white pass and 25 fail. Under 4 rows the quarter rounds to 0, so such short lines are
  // refused.
  return white < rows / 4 ? 1 : 0;
}

int staveconnectedtoprevious(int i) {
  tm_insist(i >= 1 && i < nofstavelinemodels);
  const int u = i - 1, d = i;
  const int lu = findstav_leftposn(u), ru = findstav_rightposn(u);
  const int ld = findstav_leftposn(d), rd = findstav_rightposn(d);
  if (std::abs(ld - lu) > p(2000) || std::abs(rd - ru) > p(2000)) return 0;
  const int w = onebpp_getwidth();
  const int xc = (lu + ru + ld + rd) / 4;
  // A joining line leans with the page, so one that meets the lower stave at column x is expected
  // at x + shift on the upper stave.
  const int shift = skewdrift(findstav_botlineposn(d, xc) - findstav_toplineposn(u, xc));
  const int p50 = p(50), p60 = p(60), p100 = p(100), p200 = p(200), p500 = p(500);
  int votes = 0;
  const int end = imin(w, imax(ru, rd) + p50);
  for (int x = imax(0, imin(lu, ld) - p50); x < end && votes < 2; ++x) {
    const int yb = findstav_botlineposn(d, x);
    const int xs = clampint(x + shift, 0, w - 1);
    const int yt = findstav_toplineposn(u, xs);
    const int ym = (yb + yt) / 2;
    const int xm = (2 * x + shift - p60) / 2;
    // A cheap test before the tracing: there must be ink both just above and just below the middle
    // row. The box is centred on x + shift / 2; with x = 100, shift = 10 and p60 = 12 it starts at
    // 99, around column 105.
    if (onebpp_blackinrect(ym, xm, ym + p50, xm + p60) == 0 || onebpp_blackinrect(ym - p50, xm, ym, xm + p60) == 0) continue;
    const int gap = x < ld + p100 ? p100 : p50;
    const int from = clampint(x + shift - p60, 0, w - 1), to = clampint(x + shift + p60, 0, w);
    for (int xt = from; xt < to; ++xt)
      if (stavejoiningline(yt, xt, yb, x, gap)) {
        // A line near the left ends settles the matter alone with 2 votes; further right, two
        // separate lines are needed, as one stroke there could be something else.
        votes += x < imax(lu, ld) + p200 ? 2 : 1;
        // Skips well past the line just counted, so that neighbouring columns of the same stroke
        // do not vote again.
        x += p500;
        break;
      }
  }
  return votes > 1 ? 1 : 0;
}

void findstavesystemnums() {
  for (int i = 0; i < nofstavelinemodels; ++i) {
    environ_mtask();
    // Only neighbours are compared, so a system is an unbroken run of staves: if stave 1 joins 0,
    // 2 does not join 1, and 3 joins 2, the numbers are 0, 0, 1, 1.
    stavelinemodels[i].systemnum = i == 0 ? 0 : stavelinemodels[i - 1].systemnum + (staveconnectedtoprevious(i) ? 0 : 1);
  }
}

void findstavebraces() {
  for (int i = 0; i < nofstavelinemodels; ++i) {
    stavelinemodel* m = &stavelinemodels[i];
    m->bracetonext = 0;
    // Reads the system numbers, which must be set before this runs; the last stave and the last of
    // each system keep 0.
    if (i + 1 < nofstavelinemodels && stavelinemodels[i + 1].systemnum == m->systemnum)
      m->bracetonext = static_cast<unsigned char>(findstav_bracebetween(i, i + 1) ? 1 : 0);
  }
}

// The line positions of every stave at one column, for the segments of that
// column: the same stave and line as findstavelinenearvseg finds, without
// asking the models again for each segment.
namespace {

// Scratch shared by fillcolumnposns and nearestline. It describes only the column filled last, and
// only the first noflines entries of each stave.
int32_t columnposns[FINDSTAV_TABLESIZE][FINDSTAV_MAXLINES];

void fillcolumnposns(int c) {
  for (int i = 0; i < nofstavelinemodels; ++i) {
    const stavelinemodel* m = &stavelinemodels[i];
    for (int k = 0; k < m->noflines; ++k) columnposns[i][k] = rposnat(m, k, c);
  }
}

// mode 0: the segment's centre, 1: its end, -1: its top.
void nearestline(int top, int end, int mode, int* stave, int* line) {
  // Rows become 1/1024 px here; the factor 512 averages top and end as well, so rows 10 and 13
  // give 11776, which is row 11.5.
  const int64_t v = mode == 0 ? (static_cast<int64_t>(top) + end) * 512 : (mode > 0 ? end : top) * int64_t(1024);
  // Stave 0 also serves when no stave contains the position, so the result is merely a candidate
  // that the caller must still test against the line.
  int s = 0;
  for (int i = 0; i < nofstavelinemodels; ++i) {
    const stavelinemodel* m = &stavelinemodels[i];
    const int half = m->spacing / 2;
    if (columnposns[i][0] - half < v && columnposns[i][m->noflines - 1] + half > v) {
      s = i;
      break;
    }
  }
  const stavelinemodel* m = &stavelinemodels[s];
  int k = 0;
  while (k < m->noflines - 1 && columnposns[s][k] + m->spacing / 2 < v) ++k;
  *stave = s;
  *line = k;
}

}  // namespace

void labelvertsegs() {
  vertsegs_removeallstaveflags();
  // Comes after the clearing, so a page without staves keeps no old flags, and before nearestline,
  // which needs at least one model.
  if (nofstavelinemodels == 0) return;
  const int n = vertsegs_numberof();
  int column = -1;
  for (int i = 0; i < n; ++i) {
    if ((i & 1023) == 0) environ_mtask();
    const vertseg* v = vertsegs_get(i);
    const int c = v->column, t = v->top, e = v->end;
    // Refilled only when the column changes, so a run of segments from one column costs one pass
    // over the models.
    if (c != column) fillcolumnposns(column = c);
    int s, k;
    nearestline(t, e, 0, &s, &k);
    const stavelinemodel* m = &stavelinemodels[s];
    if (topmatches(t, columnposns[s][k], m->thickness, m->edgestddev) &&
        endmatches(e, columnposns[s][k], m->thickness, m->edgestddev))
      vertsegs_setstaveflag(i);
    // The end is looked up by itself, and the top below likewise: the centre of a long segment may
    // be nearest to another line than the one its end rests on.
    nearestline(t, e, 1, &s, &k);
    m = &stavelinemodels[s];
    if (endmatches(e, columnposns[s][k], m->thickness, m->edgestddev)) vertsegs_setstavebottomflag(i);
    nearestline(t, e, -1, &s, &k);
    m = &stavelinemodels[s];
    if (topmatches(t, columnposns[s][k], m->thickness, m->edgestddev)) vertsegs_setstavetopflag(i);
  }
}

void findstav_finishsystems() {
  findstavesystemnums();
  findstavebraces();
  labelvertsegs();
}

// Gives the staves of a system common ends along the page's slant. If lefts 100 and 96 drift by 3
// and 9, they project to 103 and 105; the mean 104 then puts them at 101 and 95.
void unifystaveendsinsystem() {
  const int w = onebpp_getwidth();
  for (int i = 0; i < nofstavelinemodels; ++i) {
    const int sys = stavelinemodels[i].systemnum;
    bool first = true;
    // Each system is handled once, at its first stave; its members need not be adjacent.
    for (int j = 0; j < i; ++j)
      if (stavelinemodels[j].systemnum == sys) first = false;
    if (!first) continue;
    // Where a line slanted by the skew through each stave's ends meets the
    // top of the page; the system's ends are the means of those.
    int64_t suml = 0, sumr = 0;
    int n = 0;
    for (int j = i; j < nofstavelinemodels; ++j) {
      const stavelinemodel* m = &stavelinemodels[j];
      if (m->systemnum != sys) continue;
      suml += m->left + skewdrift(findstav_middleposn(j, m->left));
      sumr += m->right + skewdrift(findstav_middleposn(j, m->right));
      ++n;
    }
    // n is at least 1 here, since stave i itself is always counted.
    const int a = idiv(static_cast<int>(suml), n), b = idiv(static_cast<int>(sumr), n);
    for (int j = i; j < nofstavelinemodels; ++j) {
      stavelinemodel* m = &stavelinemodels[j];
      if (m->systemnum != sys) continue;
      const int ml = findstav_middleposn(j, m->left), mr = findstav_middleposn(j, m->right);
      m->left = clampint(a - skewdrift(ml), 0, w - 1);
      m->right = clampint(b - skewdrift(mr), 0, w - 1);
      // Ends that moved outwards can take in columns without a position; these are continued along
      // the model's skew.
      extendrposnstoends(m);
      environ_mtask();
    }
  }
}

// The size of lines cannot be checked here: the caller must supply FINDSTAV_MAXLINES * 1024
// entries for each stave, however few lines it has.
int findstav_checktallowmerestaves(const tallowmerestave* staves, const int16_t* lines, int count) {
  if (staves == nullptr || lines == nullptr || count < 1 || count > FINDSTAV_TABLESIZE) return 0;
  for (int i = 0; i < count; ++i)
    if (staves[i].noflines < 1 || staves[i].noflines > FINDSTAV_MAXLINES) return 0;
  return 1;
}

void findstav_converttallowmerestaves(const tallowmerestave* staves, const int16_t* lines, int count,
                                      int (*carryon)(int)) {
  tm_insist(findstav_checktallowmerestaves(staves, lines, count));
  // The thickness and its deviation are copied into every model below, so a thickness of 0 makes
  // the segments be found and examined first.
  if (stafflinethickness == 0) {
    vertsegs_find(carryon);
    findstav_lookatbareparts(nullptr);
  }
  // Must precede the memset, which would otherwise lose the pointers to the old arrays.
  for (int i = 0; i < FINDSTAV_TABLESIZE; ++i) killstavelinemodel(&stavelinemodels[i]);
  std::memset(stavelinemodels, 0, sizeof stavelinemodels);
  nofstavelinemodels = count;
  const int w = onebpp_getwidth();
  const int64_t bottom = static_cast<int64_t>(onebpp_getheight() - 1);
  for (int i = 0; i < count; ++i) {
    const tallowmerestave& a = staves[i];
    const int16_t* table = lines + static_cast<size_t>(i) * FINDSTAV_MAXLINES * 1024;
    stavelinemodel* m = &stavelinemodels[i];
    allocatemodel(m);
    const int n = a.noflines;
    const int left = clampint(a.left, 0, w), right = clampint(a.right, 0, w);
    // The right end is exclusive, and a stave wholly off the page is clamped to width 0, which
    // stops here before the division by the width.
    tm_insist(right - left >= 1);
    m->noflines = n;
    m->left = left;
    m->right = right;
    m->thickness = stafflinethickness;
    m->edgestddev = stafflinethicknessstddev + 512;
    m->bracetonext = 0;
    for (int j = 0; j < n; ++j)
      for (int c = left; c < right; ++c) {
        // Stretches the 1024 table entries over the stave's width: at width 512 every second entry
        // is used, at 2048 each serves two columns. The last column stays below 1024.
        const int idx = static_cast<int>((static_cast<int64_t>(c - left) * 1024) / (right - left));
        tm_insist(idx <= 1023);
        int64_t row = static_cast<int64_t>(a.top) + table[j * 1024 + idx];
        if (row < 0) row = 0;  // rows off the page are taken as its edge rows
        if (row > bottom) row = bottom;
        m->rposns[j][c] = static_cast<int32_t>(row * 1024);
      }
    int32_t** r = m->rposns;
    // Two lines become three, with a new one halfway. The lower line is copied to its new place
    // before its old slot is overwritten.
    if (n == 2) {
      m->noflines = 3;
      for (int c = left; c < right; ++c) {
        r[2][c] = r[1][c];
        r[1][c] = (r[0][c] + r[2][c]) / 2;
      }
    } else if (n == 3) {
      // Three lines become five: rows 10, 20, 30 turn into 10, 15, 20, 25, 30. Working from the
      // bottom up keeps each old line readable until it has been moved.
      m->noflines = 5;
      for (int c = left; c < right; ++c) {
        r[4][c] = r[2][c];
        r[3][c] = (r[1][c] + r[4][c]) / 2;
        r[2][c] = r[1][c];
        r[1][c] = (r[0][c] + r[2][c]) / 2;
      }
    }
    fillingapsinrposns(m);
    environ_mtask();
  }
}

int findstav_finishjobtmsystems(const tallowmerestave* staves, int count) {
  environ_mtask();
  tm_insist(count == nofstavelinemodels);
  findscal_setdominant(finddominantspacing());
  findscal_setmaximum(findmaximumspacing());
  // The application's grouping replaces the search for joining lines. Entry i must describe model
  // i, and the numbers must be in place before the braces and common ends are worked out.
  for (int i = 0; i < count; ++i) stavelinemodels[i].systemnum = staves[i].staffgroup;
  findstavebraces();
  unifystaveendsinsystem();
  // Comes last because unifystaveendsinsystem can still fill in line positions that the labels are
  // matched against.
  labelvertsegs();
  return 0;
}
