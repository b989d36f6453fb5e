// findtext: see Findtext.h.
#include "Code/Varden/Findtext.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Code/Varden/Concmpts.h"
#include "Code/Varden/Config.h"
#include "Code/Varden/Environ.h"
#include "Code/Varden/Findhead.h"
#include "Code/Varden/Findscal.h"
#include "Code/Varden/Findskew.h"
#include "Code/Varden/Findstav.h"
#include "Code/Varden/Grange.h"
#include "Code/Varden/Heapmem.h"
#include "Code/Varden/Intmath.h"
#include "Code/Varden/Merger.h"
#include "Code/Varden/Onebpp.h"
#include "Code/Varden/Smooth.h"
#include "Code/Varden/Spell.h"
#include "Code/Varden/Userdict.h"

namespace {

struct cclist {
  int count;
  int* comps;
};

// A short line read: the reading with its own copy of the words.
struct shortread {
  readlinerec line;
};

// A clustering record: the cluster's box (page pixels) and one component.
struct clusterrec {
  geometry_box box;
  int comp;
};

textlinerec* lyriclines = nullptr;
int noflyriclines = 0, lyriclinesroom = 0;
textlinerec* stavetextlines = nullptr;
int nofstavetextlines = 0, nofstavetextlinestheresroomfor = 0;
cclist* shortlinecclists = nullptr;
int nofshortlinecclists = 0;
shortread* shortreadlines = nullptr;
int nofshortreadlines = 0;
int* verticaltexthisto = nullptr;
int* verttexthistomaxima = nullptr;
int* verttextabotscores = nullptr;
int* longlinerposncands = nullptr;
int lengthverticaltexthisto = 0, noflonglinecands = 0;
unsigned char* concmptshapeused = nullptr;
int nofcomps = 0;
int* posstextshapelist = nullptr;
unsigned char* onelineimage = nullptr;
findtext_readerfn thereader = nullptr;

int P(int p) { return findscal_percent(p); }

readlinerec readimage(unsigned char* image, int mode) {
  return thereader != nullptr ? thereader(image, mode) : ocrtext_readimage(image, mode);
}

// ------------------------------------------------------------ small helpers

geometry_box deskewbox(geometry_box b) {
  int r = 0, c = 0;
  findskew_deskew(b.top, b.left, &r, &c);
  return {c, r, b.right + (c - b.left), b.bottom + (r - b.top)};
}

geometry_box reskewbox(geometry_box b) {
  int r = 0, c = 0;
  findskew_reskew(b.top, b.left, &r, &c);
  return {c, r, b.right + (c - b.left), b.bottom + (r - b.top)};
}

geometry_box compbox(int i) { return concmpts_getbbox(i); }

geometry_box unite(geometry_box a, geometry_box b) { return geometry_bboxoftwoboxes(&a, &b); }

bool bboxlooksliketext(const geometry_box& b) {
  const int w = b.right - b.left, h = b.bottom - b.top;
  return w > 1 && w >= P(15) && w < P(600) && h > 1 && h >= P(15) && h < P(400) && w <= 3 * h + P(50);
}

bool bboxlooksliketextline(const geometry_box& b) {
  const int w = b.right - b.left, h = b.bottom - b.top;
  return h >= P(70) && h <= P(400) && w >= P(70) && 2 * w >= h;
}

bool isletter(unsigned char c) { return spell_charmustbeword(c) != 0; }
bool isdigit8(unsigned char c) { return c >= '0' && c <= '9'; }

void copywords(readlinerec* out, const readlinerec& in) {
  *out = in;
  out->words = nullptr;
  if (in.nofwords > 0) {
    heapmem_alloc(&out->words, int(sizeof(readwordrec)) * in.nofwords);
    std::memcpy(out->words, in.words, sizeof(readwordrec) * size_t(in.nofwords));
  }
}

void freeline(textlinerec* l) { heapmem_free(&l->words); }

// ------------------------------------------------------------ short-line clusters

const clusterrec* rec(const mergernode* a) { return static_cast<const clusterrec*>(a->record); }

int evalnbrshortlineclusterfunc(const mergernode* a, const mergernode* b) {
  const geometry_box& A = rec(a)->box;
  const geometry_box& B = rec(b)->box;
  if (B.left < A.left) return INT_MAX;
  const geometry_box u = unite(A, B);
  if (u.bottom - u.top > P(400)) return INT_MAX;
  const int overlap = imin(A.bottom - B.top, B.bottom - A.top);
  if (overlap <= 0) return INT_MAX;
  const int ha = A.bottom - A.top, hb = B.bottom - B.top;
  const int gap = imax(0, B.left - A.right);
  const int64_t c = int64_t(1024) * (ha + hb - 2 * overlap) / imax(1, ha + hb) + int64_t(1024) * gap / imax(1, P(200));
  return c >= INT_MAX ? INT_MAX - 1 : int(c);
}

void mergeclusters(mergernode* a, mergernode* b) {
  auto* ra = static_cast<clusterrec*>(a->record);
  ra->box = unite(ra->box, rec(b)->box);
}

uint64_t clusterposition(const mergernode* a) {
  const geometry_box& b = rec(a)->box;
  return grange_packpoint(b.left, (b.top + b.bottom) / 2);
}

merger_box clustersearchbox(const mergernode* a) {
  const geometry_box& b = rec(a)->box;
  return {b.left, b.top - P(200), b.right + P(400) + 1, b.bottom + P(200) + 1};
}

void storecluster(mergernode* first) {
  cclist& l = shortlinecclists[nofshortlinecclists++];
  l.count = merger_getclustersize(first);
  heapmem_alloc(&l.comps, int(sizeof(int)) * imax(1, l.count));
  int k = 0;
  for (const mergernode* n = first;; n = merger_clusterfromindex(n->next)) {
    l.comps[k++] = rec(n)->comp;
    if (n->next < 0) break;
  }
}

void mergeshapesintoshortlines() {
  int entered = 0;
  merger_init();
  for (int i = 0; i < nofcomps; ++i) {
    if (concmptshapeused[i]) continue;
    const geometry_box b = compbox(i);
    if (!bboxlooksliketext(b)) continue;
    auto* r = static_cast<clusterrec*>(merger_addblankcluster(int(sizeof(clusterrec))));
    *r = {b, i};
    ++entered;
  }
  if (entered > 0) merger_merge(evalnbrshortlineclusterfunc, mergeclusters, clusterposition, clustersearchbox, nullptr, 32, 32, 1024);
  nofshortlinecclists = 0;
  if (entered > 0) {
    heapmem_zalloc(&shortlinecclists, int(sizeof(cclist)) * merger_getnofclusters());
    merger_visitclusters(storecluster);
  }
  int total = 0;
  for (int i = 0; i < nofshortlinecclists; ++i) total += shortlinecclists[i].count;
  tm_insist(total == entered);
  merger_tidyup();
}

void freeclusters() {
  for (int i = 0; i < nofshortlinecclists; ++i) heapmem_free(&shortlinecclists[i].comps);
  heapmem_free(&shortlinecclists);
  nofshortlinecclists = 0;
}

void freeshortreads() {
  for (int i = 0; i < nofshortreadlines; ++i) heapmem_free(&shortreadlines[i].line.words);
  heapmem_free(&shortreadlines);
  nofshortreadlines = 0;
}

// ------------------------------------------------------------ one line image

geometry_box deskewedunion(const int* comps, int n) {
  geometry_box u = deskewbox(compbox(comps[0]));
  for (int k = 1; k < n; ++k) u = unite(u, deskewbox(compbox(comps[k])));
  return u;
}

bool islyricextender(const geometry_box& b) {
  const int w = b.right - b.left, h = b.bottom - b.top;
  return w >= P(200) && w >= 20 * (h - P(25));
}

// Reads the components as one line; the result's top and left are the
// deskewed box's. No words when too few components could be drawn.
readlinerec makeandreadshapelist(const int* comps, int n, int mode) {
  readlinerec none{};
  if (n <= 0) return none;
  const geometry_box u = deskewedunion(comps, n);
  const int w = u.right - u.left, h = u.bottom - u.top;
  none.top = u.top;
  none.left = u.left;
  if (w <= 0 || h <= 0) return none;
  heapmem_zalloc(&onelineimage, int(onebpp_memoryforimage(w, h)));
  onebpp_makeblankimage(onelineimage, w, h, "textline");
  int copied = 0;
  for (int k = 0; k < n; ++k) {
    const shaperecord s = concmpts_getshape(comps[k]);
    const geometry_box b = compbox(comps[k]);
    if (islyricextender(b) || s.image == nullptr) continue;
    const geometry_box d = deskewbox(b);
    for (int r = 0; r < s.height; ++r)
      for (int c = 0; c < s.width; ++c) {
        const int bit = r * s.width + c;
        if ((s.image[bit / 32] >> (bit % 32)) & 1u) {
          const int y = d.top - u.top + r, x = d.left - u.left + c;
          if (y >= 0 && y < h && x >= 0 && x < w) onebpp_gen_setpixel(onelineimage, y, x, 1);
        }
      }
    ++copied;
  }
  readlinerec out = none;
  if (copied >= 1 && copied >= n / 2) {
    out = readimage(onelineimage, mode);
    out.top = u.top;
    out.left = u.left;
  }
  heapmem_free(&onelineimage);
  return out;
}

// ------------------------------------------------------------ short lines

void grabdotsforshortline(int i, const geometry_box& line, int capheight, bool* took) {
  cclist& me = shortlinecclists[i];
  const geometry_box within = {line.left, line.top - capheight / 2, line.right, line.bottom};
  for (int j = 0; j < nofshortlinecclists; ++j) {
    cclist& other = shortlinecclists[j];
    if (j == i || other.count == 0) continue;
    const geometry_box b = deskewedunion(other.comps, other.count);
    if (b.left < within.left || b.top < within.top || b.right > within.right || b.bottom > within.bottom) continue;
    heapmem_extendarray(reinterpret_cast<void**>(&me.comps), int(sizeof(int)), me.count, me.count + other.count);
    std::memcpy(me.comps + me.count, other.comps, sizeof(int) * size_t(other.count));
    me.count += other.count;
    other.count = 0;
    heapmem_free(&other.comps);
    *took = true;
  }
}

void appendshortread(const readlinerec& line) {
  copywords(&shortreadlines[nofshortreadlines].line, line);
  ++nofshortreadlines;
}

// A line of small letters only ("espressivo") shows the reader no letter
// of capital height: the height it measures is the letters' own, some two
// thirds of a capital's. The line's size and the reach for its dots go by
// the capitals' height.
bool smalllettersonly(const readlinerec& line) {
  bool any = false;
  for (int k = 0; k < line.nofwords; ++k)
    for (const char* p = line.words[k].text; *p; ++p) {
      if (std::strchr("acegijmnopqrsuvwxyz", *p) == nullptr) return false;
      any = true;
    }
  return any;
}

// A word of four letters or more, in lower case or capitalised, that the
// dictionary of music terms and title words holds.
bool isdictionaryword(const char* text) {
  spell_parts parts{};
  spell_split(text, &parts);
  return std::strlen(parts.core) >= 4 && parts.type <= 1 && userdict_match(parts.core, parts.type);
}

// The reader's levels may put a line's capital height at the height of its
// small letters ("cantabile" measured 18 px high, its b and l 29 px over the
// baseline): a word of the dictionary read whole with a letter of capital
// height (a capital, a digit or a tall small letter) shows that height from
// its top to its baseline. A word the dictionary does not know may be a
// misreading of small letters ("bZZ." for "pizz.", its i's dot the top).
int tallletterheight(const readlinerec& line) {
  int most = 0;
  for (int k = 0; k < line.nofwords; ++k) {
    const readwordrec& w = line.words[k];
    if (!isdictionaryword(w.text)) continue;
    bool tall = false;
    for (const char* p = w.text; *p && !tall; ++p) {
      const unsigned char c = static_cast<unsigned char>(*p);
      tall = std::strchr("bdfhkl", c) != nullptr || isdigit8(c) || (isletter(c) && spell_charisupper(c));
    }
    if (tall) most = imax(most, w.baseline - w.top);
  }
  return most;
}

void readshortline(int i, int mode) {
  cclist& l = shortlinecclists[i];
  const geometry_box box = deskewedunion(l.comps, l.count);
  readlinerec line = makeandreadshapelist(l.comps, l.count, mode);
  // (Only when stave texts are read: the first reading's lines vote for
  // the long lines' rows, which such a line was never let do.)
  int capheight = mode == 1 && smalllettersonly(line) ? line.capheight * 3 / 2 : line.capheight;
  if (mode == 1 && capheight < P(100)) capheight = imax(capheight, tallletterheight(line));
  if (line.nofwords == 0 || capheight < P(100) || capheight > P(300)) return;
  bool low = false;
  for (int k = 0; k < line.nofwords; ++k)
    if (line.words[k].baseline < capheight) low = true;
  if (low) {
    bool took = false;
    grabdotsforshortline(i, box, capheight, &took);
    if (took) line = makeandreadshapelist(shortlinecclists[i].comps, shortlinecclists[i].count, 3);
  }
  appendshortread(line);
}

void readshortlines(int mode) {
  heapmem_zalloc(&shortreadlines, int(sizeof(shortread)) * imax(1, nofshortlinecclists));
  nofshortreadlines = 0;
  for (int i = 0; i < nofshortlinecclists; ++i) {
    if (shortlinecclists[i].count == 0) continue;
    if (!bboxlooksliketextline(deskewedunion(shortlinecclists[i].comps, shortlinecclists[i].count))) continue;
    readshortline(i, mode);
    environ_mtask();
  }
}

// ------------------------------------------------------------ baseline votes

void makeverttextabotscores() {
  for (int i = 0; i < nofshortreadlines; ++i) {
    const readlinerec& l = shortreadlines[i].line;
    int letters = 0, chars = 0;
    for (int k = 0; k < l.nofwords; ++k)
      for (const char* p = l.words[k].text; *p; ++p) {
        ++chars;
        if (isletter(static_cast<unsigned char>(*p))) ++letters;
      }
    if (chars == 0) continue;
    const int b = letters > 0 ? 2 * letters - chars + 2 : 0;
    const double r = double(l.capheight) / double(imax(1, P(125)));
    const double d = (r < 1 ? (r > 0 ? 1 / r - 1 : 1e9) : r - 1) - 0.5;
    const int w = d < 0 ? 100 : int(100 - 300 * d);
    if (b <= 0 || w <= 0) continue;
    for (int k = 0; k < l.nofwords; ++k) {
      const int row = l.top + l.words[k].baseline;
      if (row >= 0 && row < lengthverticaltexthisto)
        verttextabotscores[row] += int(int64_t(b) * w * int64_t(std::strlen(l.words[k].text)) / chars);
    }
  }
}

// ------------------------------------------------------------ line tests

geometry_point reskewpoint(int row, int column) {
  geometry_point p{};
  findskew_reskew(row, column, &p.row, &p.column);
  return p;
}

// The stave after the one above (the first when none is above); -1 after the last.
int stavebelow(int above) {
  const int n = findstav_nofstaves();
  if (above < 0) return n > 0 ? 0 : -1;
  return above + 1 < n ? above + 1 : -1;
}

bool readlinecollideswithstave(const readlinerec& l) {
  for (int k = 0; k < l.nofwords; ++k) {
    const readwordrec& w = l.words[k];
    const geometry_point p = reskewpoint(l.top + w.baseline, l.left + (w.left + w.right) / 2);
    const int above = findstav_staveabove(p.row, p.column);
    if (above >= 0 && p.row - l.capheight < findstav_botlineposn(above, p.column)) return true;
    const int after = above + 1 < findstav_nofstaves() ? above + 1 : -1;
    if (after >= 0 && p.row > findstav_toplineposn(after, p.column)) return true;
  }
  return false;
}

geometry_point linemidpoint(const readlinerec& l) {
  const readwordrec& f = l.words[0];
  const readwordrec& e = l.words[l.nofwords - 1];
  const geometry_point a = reskewpoint(l.top + f.baseline, l.left + f.left);
  const geometry_point b = reskewpoint(l.top + e.baseline, l.left + e.right);
  return {(a.row + b.row) / 2, (a.column + b.column) / 2};
}

// Lyrics hang under the stave above, syllable after syllable. A line of
// words spread wide (over ten spacings between words on the mean) that lies
// nearer the stave below, within three spacings of its top line, with no
// lyric line between it and the stave above, is a row of expressions or
// instructions over the stave below.
bool overthestavebelow(const readlinerec& l, geometry_point m, int above) {
  const int below = stavebelow(above);
  if (above < 0 || below < 0 || l.nofwords < 2) return false;
  int gaps = 0;
  for (int k = 1; k < l.nofwords; ++k) gaps += imax(0, l.words[k].left - l.words[k - 1].right);
  if (gaps <= (l.nofwords - 1) * P(1000)) return false;
  const int up = m.row - findstav_botlineposn(above, m.column);
  const int down = findstav_toplineposn(below, m.column) - m.row;
  if (down >= up || down > P(300)) return false;
  for (int i = 0; i < noflyriclines; ++i) {
    const int row = (lyriclines[i].botlftrow + lyriclines[i].botrgtrow) / 2;
    const int col = (lyriclines[i].botlftcol + lyriclines[i].botrgtcol) / 2;
    if (row < m.row && findstav_staveabove(row, col) == above) return false;
  }
  return true;
}

bool lookslikelyricline(const readlinerec& l) {
  if (l.nofwords <= 0) return false;
  int wordy = 0, hyphens = 0, chars = 0, letters = 0;
  for (int k = 0; k < l.nofwords; ++k) {
    const char* t = l.words[k].text;
    const int n = int(std::strlen(t));
    int lw = 0;
    for (int j = 0; j < n; ++j)
      if (isletter(static_cast<unsigned char>(t[j]))) ++lw;
    if (n >= 2 && 2 * lw > n) ++wordy;
    if (n == 1 && t[0] == '-') ++hyphens;
    chars += n;
    letters += lw;
  }
  if (wordy <= 1 || (l.nofwords - hyphens) / 4 >= wordy || (chars - hyphens) / 2 >= letters) return false;
  const geometry_point m = linemidpoint(l);
  const int above = findstav_staveabove(m.row, m.column);
  if (config_lookforlyricsposn() == 1) {
    const int below = stavebelow(above);
    if (below < 0 || findstav_toplineposn(below, m.column) - m.row > P(1000)) return false;
  } else if (above >= 0 && above == findstav_nofstaves() - 1 && noflyriclines == 0) {
    return false;
  } else if (overthestavebelow(l, m, above)) {
    return false;
  }
  return !readlinecollideswithstave(l);
}

int nofchordwords(const readlinerec& l) {
  int n = 0;
  for (int k = 0; k < l.nofwords; ++k)
    if (spell_isguitarchord(l.words[k].text)) ++n;
  return n;
}

bool lookslikegchordline(const readlinerec& l) {
  return l.nofwords > 0 && nofchordwords(l) > 2 && !readlinecollideswithstave(l);
}

bool issinglechord(const readlinerec& l) { return l.nofwords == 1 && spell_isguitarchord(l.words[0].text); }

bool lookslikestavetext(const readlinerec& l) {
  if (l.nofwords <= 0 || readlinecollideswithstave(l)) return false;
  if (issinglechord(l)) return true;
  for (int k = 0; k < l.nofwords; ++k) {
    const unsigned char* t = reinterpret_cast<const unsigned char*>(l.words[k].text);
    for (int j = 0; t[j] && t[j + 1]; ++j)
      if ((isletter(t[j]) && isletter(t[j + 1])) || (isdigit8(t[j]) && isdigit8(t[j + 1]))) return true;
  }
  return false;
}

int shortlinetexttype(const readlinerec& l) { return issinglechord(l) ? 1 : 0; }

// ------------------------------------------------------------ long lines

int64_t costsum(const readlinerec& l) {
  int64_t s = 0;
  for (int k = 0; k < l.nofwords; ++k) s += l.words[k].cost;
  return s;
}

bool betteraslyricsthangchords(const readlinerec& lyr, const readlinerec& chd) {
  if (lyr.nofwords > 0 && chd.nofwords == 0) return true;
  if (lyr.nofwords == 0) return false;
  return costsum(lyr) * chd.nofwords < costsum(chd) * lyr.nofwords;
}

void longlinetogchordstavetext(const readlinerec& l) {
  textlinerec whole{};
  findtext_readlinetotextline(&whole, &l, 1);
  const int dc = whole.botrgtcol - whole.botlftcol;
  auto rowat = [&](int c) {
    return dc == 0 ? whole.botlftrow : whole.botlftrow + int(int64_t(c - whole.botlftcol) * (whole.botrgtrow - whole.botlftrow) / dc);
  };
  for (int k = 0; k < whole.nofwords; ++k) {
    if (nofstavetextlines >= nofstavetextlinestheresroomfor) break;
    textlinerec& t = stavetextlines[nofstavetextlines++];
    t = whole;
    t.nofwords = 1;
    t.words = nullptr;
    heapmem_alloc(&t.words, int(sizeof(textwordrec)));
    t.words[0] = whole.words[k];
    t.botlftcol = whole.words[k].left;
    t.botrgtcol = whole.words[k].right;
    t.botlftrow = rowat(t.botlftcol);
    t.botrgtrow = rowat(t.botrgtcol);
  }
  freeline(&whole);
}

int distllinerposntobbox(int k, const geometry_box& b) {
  if (k < 0 || k >= noflonglinecands) return P(1000);
  const int m = longlinerposncands[k] - P(60);
  return imax(std::abs(m - b.top), std::abs(m - b.bottom));
}

}  // namespace

bool findtext_inlonglineband(const geometry_box& b, int c, bool dot) {
  // A shape ending more than 1.5 spacings above the baseline belongs to no
  // line of this row, but for the dot of an i (some 1.6 spacings up in a
  // lyric's type) on a fine scan: the reader, which knows letters at 300
  // dpi, reads a dotless i there as part of an h or an m ("hght"). At 300
  // dpi the dot may belong to a dynamic's group just over it.
  if (b.top < c - P(220) || b.bottom > c + P(110) || b.top > c + P(50) || b.bottom < c - P(180)) return false;
  return b.bottom >= c - P(150) || (dot && P(100) >= 30);
}

namespace {

// A small shape with no bigger one reaching down to just over it.
bool isdotofaletter(int i, const geometry_box& b) {
  if (b.right - b.left > P(50) || b.bottom - b.top > P(50)) return false;
  for (int j = 0; j < nofcomps; ++j) {
    if (j == i) continue;
    const geometry_box o = deskewbox(compbox(j));
    if (o.bottom - o.top <= P(50) || o.right <= b.left || o.left >= b.right) continue;
    if (o.top < b.top && o.bottom >= b.top - P(50)) return false;
  }
  return true;
}

// ------------------------------------------------------------ syllables at notes

// Engravers leave out the hyphen between two syllables under notes that
// stand close, and a tight line leaves little more than a letter's gap
// between two words: the reader then reads one word across both notes. A
// lyric word is cut at a blank run of its columns between two note columns
// of its stave when each piece then stands centred under its note (within
// half a head's width; a word centred under its first note is held over a
// melisma), and each piece is read again on its own.
enum { MAXCUTS = 16, MAXNOTECOLUMNS = 64 };

// The deskewed centre columns of the heads of stave s within [left, right),
// a chord's heads once, in order; half the widest head's width in *tolerance.
int notecolumns(int s, int left, int right, int* columns, int* tolerance) {
  int n = 0;
  *tolerance = 0;
  for (int h = 0; h < findhead_count(); ++h) {
    int row = 0, stave = -1, p = 0;
    findhead_getvertposn(h, &row, &stave, &p);
    if (stave != s) continue;
    const int l = findhead_getleftposn(h), r = findhead_getrightposn(h);
    int dr = 0, c = 0;
    findskew_deskew(row, (l + r) / 2, &dr, &c);
    if (c < left || c >= right) continue;
    // Heads a second apart stand either side of their stem: one chord.
    bool seen = false;
    for (int k = 0; k < n && !seen; ++k) seen = std::abs(columns[k] - c) <= (r - l) * 5 / 4;
    if (seen || n >= MAXNOTECOLUMNS) continue;
    *tolerance = imax(*tolerance, (r - l) / 2);
    int k = n++;
    for (; k > 0 && columns[k - 1] > c; --k) columns[k] = columns[k - 1];
    columns[k] = c;
  }
  return n;
}

bool inkedcolumn(const int* comps, int n, int x, int top, int bottom) {
  for (int k = 0; k < n; ++k) {
    const geometry_box b = deskewbox(compbox(comps[k]));
    if (b.left <= x && x < b.right && b.top < bottom && top < b.bottom) return true;
  }
  return false;
}

// The cuts [blank run's first column, next inked column) of the word
// spanning [from, right) over the note columns.
int syllablecutsatnotes(const int* comps, int n, int left, int right, int top, int bottom, const int* columns,
                        int ncolumns, int tolerance, int* cuts) {
  int ncuts = 0, from = left;
  for (int k = 0; k + 1 < ncolumns && ncuts < MAXCUTS; ++k) {
    const int c1 = columns[k], c2 = columns[k + 1];
    if (c1 < from) continue;
    if (std::abs(c1 - (from + right) / 2) <= tolerance) break;
    // Before the last note under the word the second piece's end is not
    // known yet: the widest run that centres the first piece is taken.
    const bool last = k + 2 >= ncolumns;
    int best = -1, bestend = -1, bestcost = INT_MAX;
    bool before = inkedcolumn(comps, n, imax(c1, from + 1) - 1, top, bottom);
    for (int x = imax(c1, from + 1); x < imin(c2, right - 1); ++x) {
      const bool ink = inkedcolumn(comps, n, x, top, bottom);
      const bool starts = !ink && before;
      before = ink;
      if (!starts) continue;
      int end = x;
      while (end < right && !inkedcolumn(comps, n, end, top, bottom)) ++end;
      if (end >= right) break;
      const int d1 = std::abs((from + x) / 2 - c1), d2 = last ? std::abs((end + right) / 2 - c2) : 0;
      const int cost = last ? d1 + d2 : d1 - (end - x);
      if (d1 <= tolerance && d2 <= tolerance && cost < bestcost) best = x, bestend = end, bestcost = cost;
    }
    if (best < 0) break;
    cuts[2 * ncuts] = best;
    cuts[2 * ncuts + 1] = bestend;
    ++ncuts;
    from = bestend;
  }
  // Letters stand closer than syllables or words: every cut is a fifth of
  // a spacing wide at least and as wide as any other blank run of the word
  // ("do|lce" over two notes stays whole).
  int narrowest = INT_MAX, widest = 0;
  for (int k = 0; k < ncuts; ++k) narrowest = imin(narrowest, cuts[2 * k + 1] - cuts[2 * k]);
  for (int x = left + 1, k = 0; x < right; ++x) {
    while (k < ncuts && x >= cuts[2 * k + 1]) ++k;
    if (k < ncuts && x >= cuts[2 * k]) continue;
    if (inkedcolumn(comps, n, x, top, bottom) || !inkedcolumn(comps, n, x - 1, top, bottom)) continue;
    int end = x;
    while (end < right && !inkedcolumn(comps, n, end, top, bottom)) ++end;
    if (end < right) widest = imax(widest, end - x);
  }
  return ncuts > 0 && widest <= narrowest && narrowest >= imax(2, P(20)) ? ncuts : 0;
}

int editdistance(const char* a, int na, const char* b, int nb) {
  int row[32];
  for (int j = 0; j <= nb; ++j) row[j] = j;
  for (int i = 1; i <= na; ++i) {
    int diagonal = row[0];
    row[0] = i;
    for (int j = 1; j <= nb; ++j) {
      const int up = row[j];
      row[j] = imin(imin(row[j] + 1, row[j - 1] + 1), diagonal + (a[i - 1] == b[j - 1] ? 0 : 1));
      diagonal = up;
    }
  }
  return row[nb];
}

// The pieces alone read worse than the word in its line ("1norn" for
// "morn"): the word's letters are shared out where they are nearest each
// piece's reading and the rest's, when they are near at all.
bool sharelettersofword(const char* word, readwordrec* pieces, int n) {
  const int len = int(std::strlen(word));
  char rest[256];
  int at = 0;
  int ends[MAXCUTS + 1];
  for (int k = 0; k + 1 < n; ++k) {
    int nrest = 0;
    for (int j = k + 1; j < n; ++j)
      for (const char* p = pieces[j].text; *p && nrest < 255; ++p) rest[nrest++] = *p;
    const int nk = int(std::strlen(pieces[k].text));
    int best = -1, bestcost = INT_MAX;
    for (int x = at + 1; x < len; ++x) {
      const int cost = editdistance(pieces[k].text, nk, word + at, x - at) +
                       editdistance(rest, imin(nrest, 31), word + x, imin(len - x, 31));
      if (cost < bestcost) best = x, bestcost = cost;
    }
    if (best < 0 || bestcost >= len - at) return false;
    ends[k] = at = best;
  }
  ends[n - 1] = len;
  at = 0;
  for (int k = 0; k < n; ++k) {
    std::memset(pieces[k].text, 0, sizeof pieces[k].text);
    std::memcpy(pieces[k].text, word + at, size_t(ends[k] - at));
    at = ends[k];
  }
  return true;
}

// The words of the pieces of word w of the line read again, appended to
// out (room for `room`); false, adding nothing, when a piece reads as
// nothing.
bool readpieces(const readlinerec& line, const readwordrec& w, const int* comps, int n, const int* cuts, int ncuts,
                readwordrec* out, int* count, int room) {
  const int start = *count;
  int* piece = nullptr;
  heapmem_alloc(&piece, int(sizeof(int)) * imax(1, n));
  bool ok = true;
  for (int p = 0; p <= ncuts && ok; ++p) {
    const int a = p == 0 ? line.left + w.left : cuts[2 * p - 1];
    const int b = p == ncuts ? line.left + w.right : cuts[2 * p];
    int m = 0;
    for (int k = 0; k < n; ++k) {
      const geometry_box d = deskewbox(compbox(comps[k]));
      const int c = (d.left + d.right) / 2;
      if (c >= a && c < b && d.top < line.top + w.bottom && line.top + w.top < d.bottom) piece[m++] = comps[k];
    }
    const readlinerec r = makeandreadshapelist(piece, m, 0);
    ok = r.nofwords > 0 && *count + r.nofwords <= room;
    for (int k = 0; ok && k < r.nofwords; ++k) {
      readwordrec y = r.words[k];
      y.left += r.left - line.left;
      y.right += r.left - line.left;
      y.top += r.top - line.top;
      y.bottom += r.top - line.top;
      y.baseline += r.top - line.top;
      out[(*count)++] = y;
    }
  }
  heapmem_free(&piece);
  // One word a piece: the letters stay those the line read where they can.
  if (ok && *count - start == ncuts + 1) sharelettersofword(w.text, out + start, ncuts + 1);
  if (!ok) *count = start;
  return ok;
}

void cutlyricwordsatnotes(readlinerec* line, const int* comps, int n, int stave) {
  if (line->nofwords <= 0 || stave < 0) return;
  const int room = line->nofwords * (MAXCUTS + 1) * 4;
  readwordrec* words = nullptr;
  heapmem_alloc(&words, int(sizeof(readwordrec)) * room);
  int count = 0;
  bool cut = false;
  for (int k = 0; k < line->nofwords; ++k) {
    const readwordrec w = line->words[k];
    const int left = line->left + w.left, right = line->left + w.right;
    const int top = line->top + w.top, bottom = line->top + w.bottom;
    int columns[MAXNOTECOLUMNS], tolerance = 0, cuts[2 * MAXCUTS];
    const int ncolumns = notecolumns(stave, left, right, columns, &tolerance);
    const int ncuts =
        ncolumns < 2 ? 0 : syllablecutsatnotes(comps, n, left, right, top, bottom, columns, ncolumns, tolerance, cuts);
    if (ncuts > 0 && readpieces(*line, w, comps, n, cuts, ncuts, words, &count, room)) {
      cut = true;
      continue;
    }
    if (count < room) words[count++] = w;
  }
  if (cut) {
    heapmem_free(&line->words);
    heapmem_alloc(&line->words, int(sizeof(readwordrec)) * count);
    std::memcpy(line->words, words, sizeof(readwordrec) * size_t(count));
    line->nofwords = count;
  }
  heapmem_free(&words);
}

// A short row of performance directions ("dolce dolce" read "dolee dolee")
// may look like lyrics: when the lyric reading (at most three words) holds
// a word the dictionary does not while the stave-text reading of the same
// shapes gives dictionary words only, the row is left to the stave texts.
// A row the lyric reading itself reads as dictionary words stays lyrics.
bool readsasdirections(const int* comps, int n, const readlinerec& lyric) {
  int words = 0;
  bool unknown = false;
  for (int k = 0; k < lyric.nofwords; ++k) {
    if (std::strcmp(lyric.words[k].text, "-") == 0) continue;
    ++words;
    if (!isdictionaryword(lyric.words[k].text)) unknown = true;
  }
  if (words == 0 || words > 3 || !unknown) return false;
  const readlinerec r = makeandreadshapelist(comps, n, 1);
  if (r.nofwords == 0 || r.nofwords > 3) return false;
  for (int k = 0; k < r.nofwords; ++k)
    if (!isdictionaryword(r.words[k].text)) return false;
  return true;
}

void collectlonglineshapesandread(int k, int lyrics, int stavetext) {
  const int c = longlinerposncands[k];
  const int above = findstav_staveabove(c, onebpp_getwidth() / 2);
  const int below = stavebelow(above);
  const int lyricstave = config_lookforlyricsposn() == 0 ? above : below;
  int chordstave = -1;
  const int cp = config_lookforchordsposn();
  if (cp == 1) chordstave = below;
  else if (cp == -1) chordstave = above;
  else chordstave = below >= 0 ? below : above;
  const bool dolyrics = lyrics && lyricstave >= 0, dochords = stavetext && chordstave >= 0;
  if (!dolyrics && !dochords) return;
  int lo = INT_MAX, hi = INT_MIN;
  if (dolyrics) {
    lo = imin(lo, findstav_leftposn(lyricstave));
    hi = imax(hi, findstav_rightposn(lyricstave));
  }
  if (dochords) {
    lo = imin(lo, findstav_leftposn(chordstave));
    hi = imax(hi, findstav_rightposn(chordstave));
  }
  int n = 0;
  for (int i = 0; i < nofcomps; ++i) {
    if (concmptshapeused[i]) continue;
    const geometry_box b = deskewbox(compbox(i));
    if (!bboxlooksliketext(b)) continue;
    if (!findtext_inlonglineband(b, c, b.bottom < c - P(150) && isdotofaletter(i, b))) continue;
    if (b.left < lo || b.right > hi) continue;
    const int d = distllinerposntobbox(k, b);
    if (d >= distllinerposntobbox(k - 1, b) || d >= distllinerposntobbox(k + 1, b)) continue;
    posstextshapelist[n++] = i;
  }
  if (n == 0) return;
  // Chord names raise their figures (the 7 of "G7", the 4 of "sus4") over
  // the letters' tops: for the chord reading the band reaches higher for
  // shapes that come down to the letters' middle. A figure standing right
  // after a letter of this line is its own even when its box lies nearer
  // the row above (a tempo mark's row over the chord names).
  int withfigures = n;
  for (int i = 0; dochords && i < nofcomps; ++i) {
    if (concmptshapeused[i]) continue;
    const geometry_box b = deskewbox(compbox(i));
    if (!bboxlooksliketext(b) || b.top >= c - P(220) || b.top < c - P(300) || b.bottom < c - P(150)) continue;
    if (b.bottom > c - P(50) || b.left < lo || b.right > hi) continue;
    const int d = distllinerposntobbox(k, b);
    if (d >= distllinerposntobbox(k - 1, b) || d >= distllinerposntobbox(k + 1, b)) {
      bool beside = false;
      for (int j = 0; j < n && !beside; ++j) {
        const geometry_box t = deskewbox(compbox(posstextshapelist[j]));
        beside = b.left >= t.left && b.left <= t.right + P(50) && b.top < t.bottom && b.bottom > t.top;
      }
      if (!beside) continue;
    }
    posstextshapelist[withfigures++] = i;
  }
  readlinerec chord{}, lyric{};
  if (dochords) {
    const readlinerec r = makeandreadshapelist(posstextshapelist, withfigures, 2);
    if (lookslikegchordline(r)) copywords(&chord, r);
  }
  if (dolyrics) {
    const readlinerec r = makeandreadshapelist(posstextshapelist, n, 0);
    if (lookslikelyricline(r)) copywords(&lyric, r);
    if (lyric.nofwords > 0 && readsasdirections(posstextshapelist, n, lyric)) {
      heapmem_free(&lyric.words);
      lyric.nofwords = 0;
    }
  }
  if (chord.nofwords > 0 || lyric.nofwords > 0) {
    const bool lyricwon = betteraslyricsthangchords(lyric, chord);
    if (lyricwon) {
      tm_insist(noflyriclines < lyriclinesroom);
      cutlyricwordsatnotes(&lyric, posstextshapelist, n, lyricstave);
      findtext_readlinetotextline(&lyriclines[noflyriclines++], &lyric, 2);
    } else {
      longlinetogchordstavetext(chord);
    }
    for (int j = 0; j < (lyricwon ? n : withfigures); ++j) {
      tm_insist(posstextshapelist[j] >= 0 && posstextshapelist[j] < nofcomps);
      concmptshapeused[posstextshapelist[j]] = 1;
    }
  }
  heapmem_free(&chord.words);
  heapmem_free(&lyric.words);
}

void findreadlonglines(int lyrics, int stavetext) {
  const int L = lengthverticaltexthisto;
  for (int i = 0; i < nofcomps; ++i) {
    const geometry_box b = compbox(i);
    const int w = b.right - b.left, h = b.bottom - b.top;
    if (h > P(400) || w > P(500) || h > 12 * w) continue;
    const shaperecord s = concmpts_getshape(i);
    if (s.image == nullptr) continue;
    const geometry_box d = deskewbox(b);
    for (int r = 0; r < s.height; ++r) {
      const int row = d.top + r;
      if (row < 0 || row >= L) continue;
      int black = 0;
      for (int c = 0; c < s.width; ++c) {
        const int bit = r * s.width + c;
        black += int((s.image[bit / 32] >> (bit % 32)) & 1u);
      }
      verticaltexthisto[row] += black;
    }
  }
  environ_mtask();
  smooth_scaled_zeroed(verticaltexthisto, L, findscal_asdoublepercent(100) / 12);
  for (int i = 0; i + 1 < L; ++i) verticaltexthisto[i] -= verticaltexthisto[i + 1];
  suppressnonmaxima(verttexthistomaxima, verticaltexthisto, L, imax(1, P(125)));
  const int reach = P(75);
  for (int r = 0; r < L; ++r) {
    if (verttexthistomaxima[r] == 0) continue;
    int64_t support = 0;
    for (int q = imax(0, r - reach); q <= imin(L - 1, r + reach); ++q) support += verttextabotscores[q];
    if (support <= 665) verttexthistomaxima[r] = 0;
  }
  noflonglinecands = 0;
  for (int r = 1; r + 1 < L; ++r)
    if (verttexthistomaxima[r] > P(25) + 8) longlinerposncands[noflonglinecands++] = r;
  lyriclinesroom = noflonglinecands;
  if (lyriclinesroom > 0) heapmem_zalloc(&lyriclines, int(sizeof(textlinerec)) * lyriclinesroom);
  heapmem_zalloc(&posstextshapelist, int(sizeof(int)) * imax(1, nofcomps));
  for (int k = 0; k < noflonglinecands; ++k) {
    collectlonglineshapesandread(k, lyrics, stavetext);
    environ_mtask();
  }
  heapmem_free(&posstextshapelist);
  int64_t sum = 0, words = 0;
  for (int i = 0; i < noflyriclines; ++i) {
    sum += int64_t(lyriclines[i].height) * lyriclines[i].nofwords;
    words += lyriclines[i].nofwords;
  }
  if (words > 0)
    for (int i = 0; i < noflyriclines; ++i) lyriclines[i].height = int(sum / words);
}

void storeshortstavetexts() {
  for (int i = 0; i < nofshortreadlines; ++i) {
    const readlinerec& l = shortreadlines[i].line;
    if (!lookslikestavetext(l)) continue;
    if (nofstavetextlines >= nofstavetextlinestheresroomfor) break;
    findtext_readlinetotextline(&stavetextlines[nofstavetextlines++], &l, shortlinetexttype(l));
  }
}

// ------------------------------------------------------------ queries

const textlinerec& lyricline(int i) {
  tm_insist(i >= 0 && i < noflyriclines);
  return lyriclines[i];
}
const textlinerec& stavetextline(int i) {
  tm_insist(i >= 0 && i < nofstavetextlines);
  return stavetextlines[i];
}
textwordrec& lyricword(int index) {
  const textlinerec& l = lyricline(findtext_linefromwordindex(index));
  const int w = index % 1000;
  tm_insist(index >= 0 && w < l.nofwords);
  return l.words[w];
}
textwordrec& stavetextword(int index) {
  const textlinerec& l = stavetextline(findtext_linefromwordindex(index));
  const int w = index % 1000;
  tm_insist(index >= 0 && w < l.nofwords);
  return l.words[w];
}
geometry_box boxof(const textwordrec& w) { return {w.left, w.top, w.right, w.bottom}; }

}  // namespace

// ------------------------------------------------------------ reading a line into a store

void findtext_convertligsharpsquotesetc(const char* in, char* out, int size) {
  int n = 0;
  auto put = [&](char c) {
    if (n + 1 < size) out[n++] = c;
  };
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(in); *p; ++p) {
    switch (*p) {
      case 0x87: put('#'); break;
      case 0x88: put('b'); break;
      case 0x90:
      case 0x91: put('\''); break;
      case 0x94:
      case 0x95: put('"'); break;
      case 0x9E: put('f'); put('i'); break;
      case 0x9F: put('f'); put('l'); break;
      case 0x8F: break;
      default: put(static_cast<char>(*p));
    }
  }
  if (size > 0) out[n] = 0;
}

void findtext_readlinetotextline(textlinerec* out, const readlinerec* line, int type) {
  std::memset(out, 0, sizeof *out);
  out->type = static_cast<signed char>(type);
  out->height = line->capheight;
  static const int priors[12] = {0, 100, 100, 200, 0, 100, 100, 200, 1000000, 1000000, 1000000, 1000000};
  int64_t totals[12];
  for (int s = 0; s < 12; ++s) totals[s] = priors[s];
  for (int k = 0; k < line->nofwords; ++k)
    for (int s = 0; s < 12; ++s) totals[s] += line->words[k].stylecosts[s];
  for (int s = 1; s < 12; ++s)
    if (totals[s] < totals[out->style]) out->style = s;
  if (line->nofwords <= 0) return;
  const readwordrec& f = line->words[0];
  const readwordrec& e = line->words[line->nofwords - 1];
  const geometry_point a = reskewpoint(line->top + f.baseline, line->left + f.left);
  const geometry_point b = reskewpoint(line->top + e.baseline, line->left + e.right);
  out->botlftrow = a.row;
  out->botlftcol = a.column;
  out->botrgtrow = b.row;
  out->botrgtcol = b.column;
  out->nofwords = line->nofwords;
  heapmem_zalloc(&out->words, int(sizeof(textwordrec)) * line->nofwords);
  for (int k = 0; k < line->nofwords; ++k) {
    const readwordrec& w = line->words[k];
    textwordrec& t = out->words[k];
    const geometry_box box =
        reskewbox({line->left + w.left, line->top + w.top, line->left + w.right, line->top + w.bottom});
    t.left = box.left;
    t.top = box.top;
    t.right = box.right;
    t.bottom = box.bottom;
    findtext_convertligsharpsquotesetc(w.text, t.text, int(sizeof t.text));
    int n = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(t.text); *p; ++p)
      if (isletter(*p) || isdigit8(*p)) ++n;
    t.cost = n == 0 ? int(double(w.cost) * 2) : int(double(w.cost) * std::pow(double(n), -0.3));
  }
}

void findtext_setreader(findtext_readerfn reader) { thereader = reader; }

// ------------------------------------------------------------ the run

void findtext_find(int lyrics, int stavetext) {
  tm_insist(lyriclines == nullptr && stavetextlines == nullptr);
  noflyriclines = nofstavetextlines = 0;
  if (!lyrics && !stavetext) return;
  const geometry_box page = deskewbox({0, 0, onebpp_getwidth(), onebpp_getheight()});
  lengthverticaltexthisto = imax(1, page.bottom);
  const int L = lengthverticaltexthisto;
  heapmem_zalloc(&verticaltexthisto, int(sizeof(int)) * L);
  heapmem_zalloc(&verttexthistomaxima, int(sizeof(int)) * L);
  heapmem_zalloc(&verttextabotscores, int(sizeof(int)) * L);
  heapmem_zalloc(&longlinerposncands, int(sizeof(int)) * L);
  nofcomps = concmpts_nofshapes();
  heapmem_zalloc(&concmptshapeused, imax(1, nofcomps));
  environ_mtask();

  mergeshapesintoshortlines();
  readshortlines(0);
  environ_mtask();
  nofstavetextlinestheresroomfor = nofshortreadlines + 100;
  makeverttextabotscores();
  freeclusters();
  freeshortreads();
  environ_mtask();

  heapmem_zalloc(&stavetextlines, int(sizeof(textlinerec)) * nofstavetextlinestheresroomfor);
  findreadlonglines(lyrics, stavetext);
  environ_mtask();

  if (stavetext) {
    mergeshapesintoshortlines();
    readshortlines(1);
    storeshortstavetexts();
    freeclusters();
    freeshortreads();
  }
  environ_mtask();
  ocrtext_tidyup();
  environ_mtask();
}

void findtext_tidyup() {
  for (int i = 0; i < noflyriclines; ++i) freeline(&lyriclines[i]);
  for (int i = 0; i < nofstavetextlines; ++i) freeline(&stavetextlines[i]);
  heapmem_free(&lyriclines);
  heapmem_free(&stavetextlines);
  noflyriclines = lyriclinesroom = nofstavetextlines = nofstavetextlinestheresroomfor = 0;
  freeclusters();
  freeshortreads();
  heapmem_free(&verticaltexthisto);
  heapmem_free(&verttexthistomaxima);
  heapmem_free(&verttextabotscores);
  heapmem_free(&longlinerposncands);
  lengthverticaltexthisto = noflonglinecands = 0;
  heapmem_free(&concmptshapeused);
  nofcomps = 0;
  heapmem_free(&posstextshapelist);
  heapmem_free(&onelineimage);
}

int findtext_wordindex(int line, int word) { return line * 1000 + word; }
int findtext_linefromwordindex(int index) { return index / 1000; }

int findtext_noflyriclines() { return noflyriclines; }
geometry_point findtext_lyriclinebotlft(int i) { return {lyricline(i).botlftrow, lyricline(i).botlftcol}; }
geometry_point findtext_lyriclinebotrgt(int i) { return {lyricline(i).botrgtrow, lyricline(i).botrgtcol}; }
int findtext_lyriclinepointsize(int i) { return lyricline(i).height * 1741; }
int findtext_lyriclinestyle(int i) { return lyricline(i).style; }
int findtext_lyriclinenwords(int i) { return lyricline(i).nofwords; }
const char* findtext_lyricwordtext(int index) { return lyricword(index).text; }
int findtext_lyricwordcentre(int index) { return (lyricword(index).left + lyricword(index).right) / 2; }
geometry_box findtext_lyricwordbbox(int index) { return boxof(lyricword(index)); }
int findtext_lyricwordcost(int index) { return lyricword(index).cost; }
void findtext_removelyricword(int index) { lyricword(index).text[0] = 0; }

int findtext_nofstavetextlines() { return nofstavetextlines; }
geometry_point findtext_stavetextlinebotlft(int i) { return {stavetextline(i).botlftrow, stavetextline(i).botlftcol}; }
geometry_point findtext_stavetextlinebotrgt(int i) { return {stavetextline(i).botrgtrow, stavetextline(i).botrgtcol}; }
int findtext_stavetextlinepointsize(int i) { return stavetextline(i).height * 1741; }
int findtext_stavetextlinestyle(int i) { return stavetextline(i).style; }
int findtext_stavetextlinenwords(int i) { return stavetextline(i).nofwords; }
int findtext_stavetextlinetype(int i) { return stavetextline(i).type; }
const char* findtext_stavetextwordtext(int index) { return stavetextword(index).text; }
int findtext_stavetextwordcentre(int index) { return (stavetextword(index).left + stavetextword(index).right) / 2; }
geometry_box findtext_stavetextwordbbox(int index) { return boxof(stavetextword(index)); }
int findtext_stavetextwordcost(int index) { return stavetextword(index).cost; }
void findtext_removestavetextword(int index) { stavetextword(index).text[0] = 0; }
