// slurtext: see Slurtext.h.
#include "Code/Varden/Slurtext.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Code/Varden/Config.h"
#include "Code/Varden/Environ.h"
#include "Code/Varden/Findhead.h"
#include "Code/Varden/Findhpin.h"
#include "Code/Varden/Findscal.h"
#include "Code/Varden/Findslur.h"
#include "Code/Varden/Findstem.h"
#include "Code/Varden/Findstav.h"
#include "Code/Varden/Findtext.h"
#include "Code/Varden/Fxdszsym.h"
#include "Code/Varden/Heapmem.h"
#include "Code/Varden/Intmath.h"
#include "Code/Varden/Lnheadpt.h"
#include "Code/Varden/Mocgcalc.h"
#include "Code/Varden/Mscript.h"
#include "Code/Varden/Onebpp.h"
#include "Code/Varden/Spell.h"

namespace {

// The stave after the one above (the first when none is above); -1 after the last.
int stavebelow(int above) {
  const int n = findstav_nofstaves();
  if (above < 0) return n > 0 ? 0 : -1;
  return above + 1 < n ? above + 1 : -1;
}

bool allhyphens(const char* t) {
  if (t[0] == 0) return false;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(t); *p; ++p)
    if (!spell_charishyphenator(*p)) return false;
  return true;
}

// A lyric word read with hyphens inside ("gold-en") holds a syllable a
// note: it is cut at them, each syllable an element of its own. Where the
// word's ink shows its hyphens as flat pieces between blank columns, one
// for each the text has inside, the cuts follow the ink and each syllable
// keeps the columns of its own letters; otherwise the box is shared by the
// letters.
enum { MAXSYLLABLES = MSCRIPT_LYRICTEXTSIZE };

struct syllables {
  int count;
  bool leadinghyphen;  // the word began with a hyphen: the syllable before is hyphenated
  char text[MAXSYLLABLES][MSCRIPT_LYRICTEXTSIZE];
  bool hyphenated[MAXSYLLABLES];
  geometry_box box[MAXSYLLABLES];
};

bool ishyphenchar(const char* t, int i) { return spell_charishyphenator(static_cast<unsigned char>(t[i])) != 0; }

// The flat pieces of ink in b, each [left, right): no taller than a quarter
// of the box (two rows at least) and twice as wide as tall. The runs of
// inked columns come first: `first`, `last` (one past) the word's ink.
int flatpieces(const geometry_box& b, int* lefts, int* rights, int room, int* first, int* last) {
  const int height = b.bottom - b.top;
  int n = 0, run = -1;
  *first = b.right;
  *last = b.left;
  for (int c = b.left; c <= b.right; ++c) {
    const bool ink = c < b.right && onebpp_blackincol(c, b.top, b.bottom) > 0;
    if (ink) {
      if (run < 0) run = c;
      *first = imin(*first, c);
      *last = c + 1;
      continue;
    }
    if (run < 0) continue;
    int top = b.bottom, bottom = b.top;
    for (int r = b.top; r < b.bottom; ++r)
      if (onebpp_blackinrow(r, run, c) > 0) {
        top = imin(top, r);
        bottom = r + 1;
      }
    const int h = bottom - top;
    if (h > 0 && h <= imax(2, height / 4) && c - run >= 2 * h && n < room) {
      lefts[n] = run;
      rights[n] = c;
      ++n;
    }
    run = -1;
  }
  return n;
}

// The reader takes a hyphen and the l after it for a 4 ("gent4y"): a lone
// 4 between letters of a lyric word whose ink shows one flat piece inside,
// and no hyphen is read, is those two.
void mendhyphenandl(const char* t, const geometry_box& b, char* out, int size) {
  std::snprintf(out, size_t(size), "%s", t);
  const int len = int(std::strlen(t));
  int at = -1;
  for (int i = 0; i < len; ++i) {
    const unsigned char c = static_cast<unsigned char>(t[i]);
    if (c == '4' && at < 0) at = i;
    else if (!std::isalpha(c)) return;
  }
  if (at <= 0 || at + 1 >= len || len + 1 >= size) return;
  int lefts[MAXSYLLABLES], rights[MAXSYLLABLES], first = 0, last = 0, inner = 0;
  const int flats = flatpieces(b, lefts, rights, MAXSYLLABLES, &first, &last);
  for (int k = 0; k < flats; ++k) inner += lefts[k] != first && rights[k] != last;
  if (inner != 1) return;
  std::memcpy(out, t, size_t(at));
  out[at] = '-';
  out[at + 1] = 'l';
  std::memcpy(out + at + 2, t + at + 1, size_t(len - at - 1));
  out[len + 1] = 0;
}

void cutatthehyphens(const char* t, const geometry_box& b, syllables* out) {
  *out = syllables{};
  const int len = int(std::strlen(t));
  int starts[MAXSYLLABLES], ends[MAXSYLLABLES];
  int i = 0;
  while (i < len && ishyphenchar(t, i)) ++i;
  out->leadinghyphen = i > 0;
  while (i < len && out->count < MAXSYLLABLES) {
    starts[out->count] = i;
    while (i < len && !ishyphenchar(t, i)) ++i;
    ends[out->count] = i;
    while (i < len && ishyphenchar(t, i)) ++i;
    const int k = out->count++;
    std::memcpy(out->text[k], t + starts[k], size_t(ends[k] - starts[k]));
    out->hyphenated[k] = ends[k] < len;
    out->box[k] = b;
  }
  if (out->count < 2) return;
  int lefts[MAXSYLLABLES], rights[MAXSYLLABLES], first = 0, last = 0;
  const int flats = flatpieces(b, lefts, rights, MAXSYLLABLES, &first, &last);
  // The inner pieces: those with letters' ink on both sides.
  int inner[MAXSYLLABLES][2], n = 0, from = b.left, to = b.right;
  for (int k = 0; k < flats; ++k) {
    if (lefts[k] == first) from = rights[k];
    else if (rights[k] == last) to = lefts[k];
    else if (n < MAXSYLLABLES) inner[n][0] = lefts[k], inner[n][1] = rights[k], ++n;
  }
  const int width = b.right - b.left;
  for (int k = 0; k < out->count; ++k) {
    geometry_box& y = out->box[k];
    if (n == out->count - 1) {
      y.left = k == 0 ? from : inner[k - 1][1];
      y.right = k + 1 == out->count ? to : inner[k][0];
    } else {
      y.left = b.left + width * starts[k] / len;
      y.right = b.left + width * ends[k] / len;
    }
    y.right = imax(y.right, y.left + 1);
  }
}

// Whether stave s lies across [c1, c2] within 10 spacings.
bool matcheshorizontally(int s, int c1, int c2, int S) {
  const int l = findstav_leftposn(s), r = findstav_rightposn(s);
  return l < c2 && c1 >= l - 10 * S && c1 < r && c2 <= r + 10 * S;
}

int headrow(int h, int* stave, int* centre) {
  int row = 0, p = 0;
  findhead_getvertposn(h, &row, stave, &p);
  *centre = (findhead_getleftposn(h) + findhead_getrightposn(h)) / 2;
  return row;
}

int stavetextstave(int r1, int c1, int r2, int c2, int pointsize, int type) {
  const int S = findscal_percent(100);
  const int mr = (r1 + r2) / 2, mc = (c1 + c2) / 2;
  const int y = mr - pointsize / 3072;
  int above = findstav_staveabove(y, mc);
  int below = stavebelow(above);
  if (above >= 0 && !matcheshorizontally(above, c1, c2, S)) above = -1;
  if (below >= 0 && !matcheshorizontally(below, c1, c2, S)) below = -1;
  if (type == 1) {
    if (config_lookforchordsposn() == 1) return below;
    if (config_lookforchordsposn() == -1) return above;
  }
  int da = above >= 0 ? std::abs(y - findstav_botlineposn(above, mc)) : INT_MAX;
  int db = below >= 0 ? std::abs(y - findstav_toplineposn(below, mc)) : INT_MAX;
  int32_t* heads = nullptr;
  const int n = lnheadpt_search(4, c1 - 5 * S, y - 10 * S, c2 + 5 * S, y + 10 * S, &heads);
  for (int k = 0; k < n; ++k) {
    int s = -1, centre = 0;
    const int row = headrow(heads[k], &s, &centre);
    const int dx = centre < c1 ? c1 - centre : (centre > c2 ? centre - c2 : 0);
    const int d = dx + std::abs(y - row);
    if (s == above && d < da) da = d;
    if (s == below && d < db) db = d;
  }
  heapmem_free(&heads);
  if (da > 10 * S && db > 10 * S) return -1;
  return da <= db ? above : below;
}

// ------------------------------------------------------------------ slurs

// The head whose side (point type 4 left, 5 right) is nearest the slur's
// end, rows counting four times; -1 when none lies in the box.
int headatend(int type, int row, int column, int left, int right, bool up) {
  const int S = findscal_percent(100);
  const int top = up ? row : row - 8 * S, bottom = up ? row + 8 * S : row;
  int32_t* heads = nullptr;
  const int n = lnheadpt_search(type, left, top, right, bottom, &heads);
  int best = -1, bestd = INT_MAX;
  for (int k = 0; k < n; ++k) {
    int s = -1, centre = 0;
    const int hr = headrow(heads[k], &s, &centre);
    const int d = 4 * std::abs(hr - row) + std::abs(centre - column);
    if (d < bestd) {
      bestd = d;
      best = heads[k];
    }
  }
  heapmem_free(&heads);
  return best;
}

int staveofhead(int h) {
  int row = 0, s = -1, p = 0;
  findhead_getvertposn(h, &row, &s, &p);
  return s;
}

// --------------------------------------------- dynamics, flow controls, symbols

struct mark {
  int32_t left, top, right, bottom;
  unsigned char type;
  unsigned char dropped;  // merged into another, or without a stave
};

// Working lists of one interpreter, module-level so that a failed check
// inside leaves them to the tidy-up.
int32_t* symbollist = nullptr;
mark* marklist = nullptr;
int32_t* slurlist = nullptr;

void freeworklists() {
  heapmem_free(&symbollist);
  heapmem_free(&marklist);
  heapmem_free(&slurlist);
}

// The marks of the store passing `test`, each with its model type.
int makemarks(int (*test)(int), int (*modeltype)(int code), mark** marks) {
  int32_t*& list = symbollist;
  const int n = fxdszsym_makelist(test, &list);
  heapmem_zalloc(marks, std::max(1, n) * int(sizeof(mark)));
  for (int i = 0; i < n; ++i) {
    mark& m = (*marks)[i];
    fxdszsym_getboxofsymbol(list[i], &m.left, &m.top, &m.right, &m.bottom);
    m.type = static_cast<unsigned char>(modeltype(fxdszsym_gettypeofsymbol(list[i])));
  }
  heapmem_free(&list);
  return n;
}

int dynamictype(int code) {
  tm_insist(code >= MOC_FIRSTDYNAMIC && code <= MOC_LASTDYNAMIC);
  return code - 298;
}

int flowcontroltype(int code) {
  tm_insist(code >= MOC_FIRSTFLOW && code <= MOC_FIRSTFLOW + Ending4);
  return code - MOC_FIRSTFLOW;
}

int floatingsymboltype(int code) {
  if (code >= 160 && code <= 162) return code - 160;
  tm_insist(code >= 170 && code <= 174);
  return code - 167;
}

// Two marks read side by side that make one (p p -> pp); 0 when they don't.
int mergeddynamic(int first, int second) {
  static const unsigned char table[][3] = {
      {Dyn_ppp, Dyn_p, Dyn_pppp}, {Dyn_pp, Dyn_p, Dyn_ppp},   {Dyn_pp, Dyn_pp, Dyn_pppp}, {Dyn_p, Dyn_p, Dyn_pp},
      {Dyn_p, Dyn_pp, Dyn_ppp},   {Dyn_p, Dyn_ppp, Dyn_pppp}, {Dyn_f, Dyn_f, Dyn_ff},     {Dyn_f, Dyn_ff, Dyn_fff},
      {Dyn_f, Dyn_fff, Dyn_ffff}, {Dyn_f, Dyn_p, Dyn_fp},     {Dyn_ff, Dyn_f, Dyn_fff},   {Dyn_ff, Dyn_ff, Dyn_ffff},
      {Dyn_fff, Dyn_f, Dyn_ffff}, {Dyn_sf, Dyn_fz, Dyn_sffz}, {Dyn_sf, Dyn_p, Dyn_sfp},   {Dyn_sf, Dyn_pp, Dyn_sfpp},
      {Dyn_sfp, Dyn_p, Dyn_sfpp},
  };
  for (const auto& t : table)
    if (t[0] == first && t[1] == second) return t[2];
  return 0;
}

// The stave of a dynamic or hairpin centred at (y, x): the stave above
// within 12 spacings of its bottom line or the one below within 6 of its
// top line; between two staves of a system the upper one unless the mark
// hugs the lower (within 3 spacings and three times nearer), between
// systems the nearer.
int dynamicstave(int y, int x) {
  const int S = findscal_percent(100);
  const int above = findstav_staveabove(y, x);
  int a = above, b = stavebelow(above);
  const int da = a >= 0 ? std::abs(y - findstav_botlineposn(a, x)) : INT_MAX;
  const int db = b >= 0 ? std::abs(y - findstav_toplineposn(b, x)) : INT_MAX;
  if (a >= 0 && da > 12 * S) a = -1;
  if (b >= 0 && db > 6 * S) b = -1;
  if (a < 0 || b < 0) return a >= 0 ? a : b;
  if (findstav_staveinsystemnum(b) == 0) return da <= db ? a : b;
  return db <= 3 * S && da > 3 * db ? b : a;
}

// The stave below a flow control at (y, x): an ending within 4 spacings of
// its top line and 4 spacings in from its start, any other mark within 12.
int flowcontrolstave(int y, int x, int type) {
  const int S = findscal_percent(100);
  const int s = stavebelow(findstav_staveabove(y, x));
  if (s < 0) return -1;
  const int g = std::abs(y - findstav_toplineposn(s, x));
  if (type >= Ending1 && (x - findstav_leftposn(s) < 4 * S || g > 4 * S)) return -1;
  return g <= 12 * S ? s : -1;
}

// An ending's number hangs beside the bracket's vertical hook: a stem-like
// line spanning the number just left of it.
bool endinghasline(const mark& m, int s) {
  const int height = findstav_botlineposn(s, m.left) - findstav_toplineposn(s, m.left);
  for (int i = 0; i < findstem_count(); ++i) {
    int tr = 0, tc = 0, br = 0, bc = 0;
    findstem_gettop(i, &tr, &tc);
    findstem_getbottom(i, &br, &bc);
    const int column = (tc + bc) / 2;
    if (tr < m.top && m.bottom < br && column < m.left && m.left - column < height) return true;
  }
  return false;
}

// Pedal marks go under the stave above, ornaments over the stave below.
int floatingsymbolstave(int y, int x, int type) {
  const int S = findscal_percent(100);
  const int above = findstav_staveabove(y, x);
  if (type <= PedalVariable) return above >= 0 && std::abs(y - findstav_botlineposn(above, x)) <= 12 * S ? above : -1;
  const int below = stavebelow(above);
  return below >= 0 && std::abs(y - findstav_toplineposn(below, x)) <= 12 * S ? below : -1;
}

}  // namespace

void slurtext_interpretslurs() {
  const int S = findscal_percent(100);
  int32_t*& slurs = slurlist;
  const int n = lnheadpt_search(10, 0, 0, onebpp_getwidth(), onebpp_getheight(), &slurs);
  for (int k = 0; k < n; ++k) {
    const int i = slurs[k];
    geometry_point l{}, r{};
    findslur_getleft(i, &l.row, &l.column);
    findslur_getright(i, &r.row, &r.column);
    const bool up = findslur_getabovecentre(i) != 0;
    const int radius = up ? -std::abs(findslur_getradius(i)) : findslur_getradius(i);
    const int lh = headatend(4, l.row, l.column, l.column - 5 * S, l.column + S, up);
    const int rh = headatend(5, r.row, r.column, r.column - S, r.column + 5 * S, up);
    const int ls = lh >= 0 ? staveofhead(lh) : -1, rs = rh >= 0 ? staveofhead(rh) : -1;
    // A slur between staves, or tied to nothing, is not read.
    if ((ls < 0 && rs < 0) || (ls >= 0 && rs >= 0 && ls != rs)) continue;
    mscript_addslur(ls >= 0 ? ls : rs, l, r, radius);
  }
  heapmem_free(&slurs);
}

void slurtext_interplyrics() {
  for (int i = 0; i < findtext_noflyriclines(); ++i) {
    const geometry_point a = findtext_lyriclinebotlft(i), b = findtext_lyriclinebotrgt(i);
    const int mr = (a.row + b.row) / 2, mc = (a.column + b.column) / 2;
    int s = findstav_staveabove(mr, mc);
    if (config_lookforlyricsposn() == 1) s = stavebelow(s);
    if (s < 0) continue;
    const int n = findtext_lyriclinenwords(i);
    bool any = false;
    for (int k = 0; k < n; ++k)
      if (findtext_lyricwordtext(findtext_wordindex(i, k))[0] != 0) any = true;
    if (!any) continue;
    const int line = mscript_addemptylyricline(s, a, b, findtext_lyriclinepointsize(i), findtext_lyriclinestyle(i)) - 1;
    // Each syllable is held until the next is seen: a hyphen read at the
    // start of the next word still joins it.
    syllables cut{};
    char held[MSCRIPT_LYRICTEXTSIZE] = {0};
    bool holding = false, heldhyphen = false;
    int heldcentre = 0;
    geometry_box heldbox{};
    auto flush = [&] {
      if (holding) mscript_addlyricelement(s, line, 0, heldcentre, heldcentre, held, heldhyphen ? 1 : 0, heldcentre, heldbox);
      holding = false;
    };
    for (int k = 0; k < n;) {
      const int w = findtext_wordindex(i, k);
      const char* text = findtext_lyricwordtext(w);
      ++k;
      bool hyphenated = false;
      while (k < n && allhyphens(findtext_lyricwordtext(findtext_wordindex(i, k)))) {
        hyphenated = true;
        ++k;
      }
      if (text[0] == 0) continue;
      char mended[MSCRIPT_LYRICTEXTSIZE];
      mendhyphenandl(text, findtext_lyricwordbbox(w), mended, int(sizeof mended));
      cutatthehyphens(mended, findtext_lyricwordbbox(w), &cut);
      if (cut.leadinghyphen && holding) heldhyphen = true;
      for (int y = 0; y < cut.count; ++y) {
        flush();
        // A word of one syllable keeps its own centre and box.
        heldcentre = cut.count == 1 ? findtext_lyricwordcentre(w) : (cut.box[y].left + cut.box[y].right) / 2;
        heldbox = cut.box[y];
        std::memcpy(held, cut.text[y], sizeof held);
        heldhyphen = cut.hyphenated[y];
        holding = true;
      }
      if (holding && hyphenated) heldhyphen = true;
    }
    flush();
  }
}

void slurtext_interpstavetext() {
  for (int i = 0; i < findtext_nofstavetextlines(); ++i) {
    char text[MSCRIPT_STAVETEXTSIZE] = {0};
    int len = 0, first = -1, last = -1;
    const int n = findtext_stavetextlinenwords(i);
    for (int k = 0; k < n; ++k) {
      const char* t = findtext_stavetextwordtext(findtext_wordindex(i, k));
      const int l = int(std::strlen(t));
      if (l == 0 || len + l + 1 > 100) continue;
      std::memcpy(text + len, t, size_t(l));
      len += l;
      text[len++] = ' ';
      if (first < 0) first = k;
      last = k;
    }
    if (len == 0) continue;
    text[--len] = 0;
    const geometry_point a = findtext_stavetextlinebotlft(i), b = findtext_stavetextlinebotrgt(i);
    int c1 = a.column, c2 = b.column;
    if (first > 0) c1 = findtext_stavetextwordbbox(findtext_wordindex(i, first)).left;
    if (last < n - 1) c2 = findtext_stavetextwordbbox(findtext_wordindex(i, last)).right;
    const int ps = findtext_stavetextlinepointsize(i), type = findtext_stavetextlinetype(i);
    const int s = stavetextstave(a.row, c1, b.row, c2, ps, type);
    if (s < 0) continue;
    const int row = (a.row + b.row) / 2;
    mscript_addstavetext(s, row, c1, row, c2, ps, findtext_stavetextlinestyle(i), type, text);
  }
}

void slurtext_interpdynamics() {
  const int S = findscal_percent(100);
  mark*& marks = marklist;
  const int n = makemarks(fxdszsym_isdynamic, dynamictype, &marks);
  for (int pass = 0; pass < 3; ++pass)
    for (int i = 0; i < n; ++i) {
      mark& a = marks[i];
      if (a.dropped) continue;
      for (int j = 0; j < n; ++j) {
        mark& b = marks[j];
        if (j == i || b.dropped || a.left + a.right >= b.left + b.right) continue;
        if (std::min(a.bottom - b.top, b.bottom - a.top) <= 0) continue;
        if (std::min(a.right - b.left, b.right - a.left) <= -S) continue;
        const int merged = mergeddynamic(a.type, b.type);
        if (merged == 0) continue;
        a.left = std::min(a.left, b.left);
        a.top = std::min(a.top, b.top);
        a.right = std::max(a.right, b.right);
        a.bottom = std::max(a.bottom, b.bottom);
        a.type = static_cast<unsigned char>(merged);
        b.dropped = 1;
      }
    }
  for (int i = 0; i < n; ++i) {
    const mark& m = marks[i];
    if (m.dropped) continue;
    const int s = dynamicstave((m.top + m.bottom) / 2, (m.left + m.right) / 2);
    if (s >= 0) mscript_adddynamic(s, m.type, m.left, m.top, m.right, m.bottom);
  }
  heapmem_free(&marks);
  for (int i = 0; i < findhpin_count(); ++i) {
    const int l = findhpin_getleft(i), t = findhpin_gettop(i), r = findhpin_getright(i), b = findhpin_getbottom(i);
    const int s = dynamicstave((t + b) / 2, (l + r) / 2);
    if (s >= 0) mscript_adddynamic(s, findhpin_getiscres(i) ? Hairpincres : Hairpindim, l, t, r, b);
  }
}

void slurtext_interpflowcontrol() {
  mark*& marks = marklist;
  const int n = makemarks(fxdszsym_isflowcontrol, flowcontroltype, &marks);
  for (int i = 0; i < n; ++i) {
    const mark& m = marks[i];
    const int s = flowcontrolstave((m.top + m.bottom) / 2, (m.left + m.right) / 2, m.type);
    if (s < 0 || (m.type >= Ending1 && !endinghasline(m, s))) continue;
    mscript_addflowcontrol(s, m.type, m.left, m.top, m.right, m.bottom);
  }
  heapmem_free(&marks);
}

void slurtext_interpfloatingsymbols() {
  mark*& marks = marklist;
  const int n = makemarks(fxdszsym_isfloatingsymbol, floatingsymboltype, &marks);
  for (int i = 0; i < n; ++i) {
    const mark& m = marks[i];
    const int s = floatingsymbolstave((m.top + m.bottom) / 2, (m.left + m.right) / 2, m.type);
    if (s >= 0) mscript_addfloatingsymbol(s, m.type, m.left, m.top, m.right, m.bottom);
  }
  heapmem_free(&marks);
}

void slurtext_tidyup() { freeworklists(); }
