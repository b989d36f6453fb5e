// slurtext: see Slurtext.h.
#include "Code/Varden/Slurtext.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "Code/Varden/Config.h"
#include "Code/Varden/Findhead.h"
#include "Code/Varden/Findscal.h"
#include "Code/Varden/Findstav.h"
#include "Code/Varden/Findtext.h"
#include "Code/Varden/Heapmem.h"
#include "Code/Varden/Intmath.h"
#include "Code/Varden/Lnheadpt.h"
#include "Code/Varden/Mscript.h"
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

}  // namespace

void slurtext_interpretslurs() {}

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
      const int centre = findtext_lyricwordcentre(w);
      mscript_addlyricelement(s, line, 0, centre, centre, text, hyphenated ? 1 : 0, centre, findtext_lyricwordbbox(w));
    }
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

void slurtext_interpdynamics() {}
void slurtext_interpflowcontrol() {}
void slurtext_interpfloatingsymbols() {}
void slurtext_tidyup() {}
