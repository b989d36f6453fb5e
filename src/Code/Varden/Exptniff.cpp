// The engine's NIFF writer; see Exptniff.h.
//
//   the buffer      bytes, late size fields patched when a list or chunk ends
//   units           mscriptunitstoniff, niffyfrommscript, twipsizefrommsheight
//   makestrings     the string table, one entry a distinct string
//   makefontentries lyric fonts, then stave-text size-styles grouped
//   writeniffsetup  'clt ', INFO, 'nnfo', parts, 'stbl', fonts
//   writeniffdata   pages, systems, staves, bars cut into time groups
//
// The per-bar tables (beams, tuplets, voices, grace offsets) are sized from
// the bar, so no bar overruns them. A slur end, system part or hairpin end
// whose start was never written is left out.
#include "Code/Varden/Exptniff.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "Code/Varden/Config.h"
#include "Code/Varden/Environ.h"
#include "Code/Varden/Exptutil.h"
#include "Code/Varden/Getfpath.h"
#include "Code/Varden/Intmath.h"
#include "Code/Varden/Mscrptio.h"
#include "Code/Varden/Mscrutil.h"

namespace {

enum {
  TAG_ABSPLACEMENT = 1, TAG_ANCHOROVERRIDE = 3, TAG_BEZIERINCOMING = 5, TAG_BEZIEROUTGOING = 6,
  TAG_FONTID = 13, TAG_GRACENOTE = 14, TAG_HEIGHT = 17, TAG_ID = 18, TAG_INVISIBLE = 19,
  TAG_LOGICALPLACEMENT = 22, TAG_LYRICVERSEOFFSET = 23, TAG_MULTINODEENDOFSYST = 25,
  TAG_MULTINODESTARTOFSYST = 26, TAG_NUMBEROFFLAGS = 27, TAG_NUMBEROFNODES = 28, TAG_NUMSTAFFLINES = 29,
  TAG_PARTID = 32, TAG_SLASHEDSTEM = 37, TAG_SMALLSIZE = 38, TAG_TIEDIRECTION = 44, TAG_TUPLETDESC = 45,
  TAG_VOICEID = 47, TAG_WIDTH = 48, TAG_PRIVATE = 255
};
// Both are silent caps: past them a new font entry or size-style is dropped, not reported. A text
// whose own size is missing still gets a font, because bestfontforstext takes the nearest entry.
enum { MAXFONTS = 100, MAXSIZESTYLES = 200 };

// The chunk length table: RIFF INFO ids without a fixed length, then the
// NIFF chunks with theirs (-1: no tags).
struct cltentry {
  // Four characters and the terminating zero. Only the first four are compared and written.
  char id[5];
  // Bytes of data that come before the first tag of such a chunk. It has to agree with what the
  // writer of that chunk puts out: a "note" writes shape, staff step and a rational, 1 + 1 + 4 =
  // 6.
  int length;
};
// The order of this table is free, since writechunklengthchunk sorts a copy. A changed chunk
// layout below needs its length changed here too, or a reader would look for the tags at the wrong
// byte.
const cltentry kClt[] = {
    {"IART", -1}, {"ICMT", -1}, {"ICOP", -1}, {"ICRD", -1}, {"IDIM", -1}, {"IDPI", -1}, {"IMED", -1},
    {"ISBJ", -1}, {"ISFT", -1}, {"ISRC", -1}, {"ISRF", -1}, {"acdl", 1},  {"altg", 5},  {"arpg", 1},
    {"artc", 2},  {"augd", 0},  {"barl", 4},  {"beam", 2},  {"chrd", 4},  {"clef", 3},  {"clt ", -1},
    {"cstg", 2},  {"dflt", 14}, {"dynm", 1},  {"epsg", -1}, {"figb", 4},  {"fing", 1},  {"fntd", 11},
    {"font", 7},  {"glis", 0},  {"gtgr", 6},  {"gttb", 2},  {"harp", 4},  {"hrpn", 1},  {"keyn", 1},
    {"keys", 1},  {"line", 1},  {"lyrc", 5},  {"meas", 9},  {"midi", -1}, {"nnfo", 14}, {"note", 6},
    {"octv", 7},  {"ornm", 2},  {"part", 14}, {"pdlo", 1},  {"pdlp", 1},  {"pghd", 0},  {"port", 0},
    {"pren", 1},  {"pst1", -1}, {"pst3", -1}, {"rept", 3},  {"rest", 6},  {"rhrs", 5},  {"slur", 0},
    {"ssep", 1},  {"stbl", -1}, {"stem", 0},  {"stfg", 5},  {"sthd", 0},  {"syhd", 0},  {"taga", 0},
    {"tagi", 0},  {"text", 4},  {"tie ", 0},  {"time", 2},  {"timn", 1},  {"tmlo", 2},  {"tmpn", 1},
    {"tmpo", 10}, {"tmsl", 5},  {"tupl", 0},
};

// --------------------------------------------------------- module state

struct slurids {
  unsigned char state;  // 0 in one system, 1 on into the next, 2 on from the previous
  // Only one of the two is used for a given record, by its tie flag. Both are -1 until the start
  // has been written, and the writers of ends and system parts take a negative id as a sign to
  // write nothing.
  int tieid, slurid;
};
// [page][system][slur]
std::vector<std::vector<std::vector<slurids>>> niffslursetc;
// One entry for each dynamic of the stave being written: the id of a hairpin whose start is out
// and whose end is not, else -1.
std::vector<int> dynamicsinstaveinfo;

struct beaminfo {
  int id;
  // Set by the first chord of the beam that is written, so that the node count goes out once.
  unsigned char written;
};
struct tupletinfo {
  int id;
  // True for the first chord of the tuplet in item order, which carries the node count and the
  // description.
  unsigned char first;
  int nofchords;
};
// Indexed by the chord's beam id, while the three tables after it are indexed by item. All four
// are rebuilt for each bar by fillinperbartables.
std::vector<beaminfo> beamsinbarinfo;
std::vector<tupletinfo> tupletsinbarinfo;
std::vector<int> voiceidsinbar;
std::vector<int> graceoffsetsinbar;

// The next free ids. They run on through the whole score and are reset only in writenifffile, so
// an id is not reused in another bar or stave.
int niffbeamid, nifftupletid, niffslurID, nifftieID, niffhairpinID;

// The zero-ended strings back to back, exactly as the 'stbl' chunk holds them. The offsets in the
// map count from the start of this buffer.
std::string stringbuffer;
std::unordered_map<std::string, int> stringoffsets;

struct fontentry {
  unsigned char serif;
  int size;
  int style;
};
struct fontsizestyle {
  int height;
  unsigned char stylebit;
  // Characters of stave text in this size-style. makefontentries sets it to 0 once a font covers
  // the style, so 0 means there is nothing left to do for it.
  int total;
};
std::vector<fontentry> fontentries;
std::vector<fontsizestyle> fontsizestyles;

int includegreynotes = 1;
int spacing = 0;  // S, the current stave spacing in 1/1024 pixel

// The whole file is built here in memory, because sizes are patched into bytes already written; it
// goes to disk in one write at the end.
std::vector<unsigned char> out;
// A stack of the positions of size fields still to be filled, the innermost list or chunk last.
// Starts and ends must therefore nest strictly.
std::vector<size_t> latent;

// --------------------------------------------------------- primitives

void writeU8bitval(int v) {
  // Values out of range are not cut here. Callers whose value comes from the score clamp it first.
  tm_insist(v >= 0 && v <= 255);
  out.push_back((unsigned char)v);
}
void writeS8bitval(int v) {
  tm_insist(v >= -128 && v <= 127);
  out.push_back((unsigned char)(v & 0xFF));
}
// High byte first, with only the low 16 bits kept and no range check, so -1 goes out as FF FF.
void write16bitval(int v) {
  out.push_back((unsigned char)((v >> 8) & 0xFF));
  out.push_back((unsigned char)(v & 0xFF));
}
void write32bitval(uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back((unsigned char)((v >> s) & 0xFF));
}
void writefourcc(const char* id) { out.insert(out.end(), id, id + 4); }
void writeonebytepad() { out.push_back(0); }
void writepadtoeven(size_t from) {
  if ((out.size() - from) & 1) writeonebytepad();
}

// A rational of two SHORTs as given (3/8 stays 3/8), reduced only to fit
// 16 bits.
void writeniffrational(int64_t n, int64_t d) {
  // A zero denominator is written as 0/1.
  if (d == 0) {
    n = 0;
    d = 1;
  }
  // The sign is moved to the numerator, so the tests below need only an upper bound for the
  // denominator.
  if (d < 0) {
    n = -n;
    d = -d;
  }
  // Reduction is tried first because it is exact: 65536/4 has the divisor 4 and becomes 16384/1.
  if (n > 32767 || n < -32768 || d > 32767) {
    const int64_t g = findgcd(int(n < 0 ? -n : n), int(d));
    if (g > 1) {
      n /= g;
      d /= g;
    }
  }
  // What still does not fit is halved on both sides, which only approximates the value:
  // 40000/32767 becomes 20000/16383. The denominator is kept from reaching 0.
  while (n > 32767 || n < -32768 || d > 32767) {
    n /= 2;
    d /= 2;
    if (d == 0) d = 1;
  }
  write16bitval(int(n));
  write16bitval(int(d));
}
void writeengrational(int r) {
  if (niffratisimpossible(r)) {
    writeniffrational(0, 1);
    return;
  }
  writeniffrational(getniffrattop(r), getniffratbottom(r));
}

void writelatentsizefield() {
  // The position is kept rather than a pointer, since the buffer may move as it grows. The four
  // bytes written here are a placeholder until writesizefield is called.
  latent.push_back(out.size());
  write32bitval(0xFFFFFFFFu);
}
void writesizefield() {
  const size_t at = latent.back();
  latent.pop_back();
  // The size leaves out the field's own four bytes: a field at 8 with the buffer now 30 bytes long
  // gives 30 - 8 - 4 = 18.
  const uint32_t n = uint32_t(out.size() - at - 4);
  for (int k = 0; k < 4; ++k) out[at + size_t(k)] = (unsigned char)((n >> (24 - 8 * k)) & 0xFF);
}
// "LIST", its size, its type.
void writeliststart(const char* type) {
  writefourcc("LIST");
  writelatentsizefield();
  // The type comes after the size field and so counts in the list's size.
  writefourcc(type);
}
// No pad is needed: the type is four bytes and each chunk inside was padded to an even length by
// its own end.
void writelistend() { writesizefield(); }
void writechunkstart(const char* id) {
  writefourcc(id);
  writelatentsizefield();
}
void writechunkend() {
  // Read before writesizefield takes it off the stack. The pad is added after the size is patched,
  // so it does not count in this chunk's size but does count in the list around it.
  const size_t at = latent.back();
  writesizefield();
  writepadtoeven(at + 4);
}

// Tags: id, data size, data, pad.
void writetagstart(int id, int size) {
  writeU8bitval(id);
  writeU8bitval(size);
}
// The size byte gives the unpadded length. A tag with 3 bytes of data takes 2 + 3 + 1 = 6 bytes in
// all.
void writetagend(int size) {
  if (size & 1) writeonebytepad();
}
void writeemptytag(int id) { writetagstart(id, 0); }
void writeshorttag(int id, int v) {
  writetagstart(id, 2);
  write16bitval(v);
}
void writebytetag(int id, int v) {
  writetagstart(id, 1);
  writeU8bitval(v);
  writetagend(1);
}
void writepairtag(int id, int a, int b) {
  writetagstart(id, 4);
  write16bitval(a);
  write16bitval(b);
}
void writeabsplacement(int h, int v) { writepairtag(TAG_ABSPLACEMENT, h, v); }

// ---------------------------------------------------------------- units

int mscriptunitstoniff(int u) {
  return nearestint(double(u) / 16.0 * (double(spacing) / 1024.0) / prefers_getexptscandpi() * 720.0);
}
// Moves the origin to row 64, four spacings below row 0, so rows above it come out negative.
int niffyfrommscript(int r) { return mscriptunitstoniff(r - 64); }
// A pitch position is half a spacing, 8 units, with position 0 at row 32. Position 4 is row 64 and
// gives 0, which agrees with staff step 0 from pitchposntostaffstep.
int niffyfrompitchposn(int p) { return mscriptunitstoniff(8 * p + 32 - 64); }
int pitchposntostaffstep(int p) { return 4 - p; }
// Rounds to whole points before turning them into twips, so the result is a multiple of 20. A
// height of 40 with a spacing of 20480 at 300 dpi is 2.5 x 20 / 300 x 72 = 12 points, or 240.
int twipsizefrommsheight(int h) {
  return nearestint(double(h) / 16.0 * (double(spacing) / 1024.0) / prefers_getexptscandpi() * 72.0) * 20;
}

// Used for the setup section, which belongs to no single page; writeniffdata then sets each page's
// own spacing.
int averagespacing(const MScriptScore* score) {
  if (score->nofpages <= 0) return 0;
  int64_t sum = 0;
  for (int p = 0; p < score->nofpages; ++p) sum += score->pages[p].spacing;
  return nearestint(double(sum) / score->nofpages);
}

// -------------------------------------------------------------- strings

int stroffsetof(const char* s) {
  auto it = stringoffsets.find(s);
  // A string that is not in the table gives 0, the offset of the "?*?" entry that makestrings puts
  // first, so a failed lookup still points at a valid string.
  return it == stringoffsets.end() ? 0 : it->second;
}

void addstring(const std::string& s) {
  // A repeated string keeps the offset of its first entry.
  if (stringoffsets.count(s)) return;
  stringoffsets.emplace(s, int(stringbuffer.size()));
  stringbuffer += s;
  stringbuffer += '\0';
}

// Must run before anything that looks up an offset. Each string has to be entered in the same form
// in which its writer later asks for it, or the lookup falls back to offset 0.
void makestrings(const MScriptScore* score) {
  stringbuffer.clear();
  stringoffsets.clear();
  addstring("?*?");
  const int n = score->nofpages > 0 && score->pages[0].nofsystems > 0 ? score->pages[0].systems[0].nofstaves : 0;
  // Two names for each stave of the first system, enough for staves that carry two parts.
  // writepartslist looks them up by part number, counted from 1.
  for (int i = 1; i <= 2 * n; ++i) addstring("Part_" + std::to_string(i));
  addstring("Times New Roman");
  addstring("Arial");
  addstring("Courier");
  for (int p = 0; p < score->nofpages; ++p) addstring(score->pages[p].imagefpath$);
  char text[MSCRIPT_STAVETEXTSIZE];
  for (int p = 0; p < score->nofpages; ++p)
    for (int y = 0; y < score->pages[p].nofsystems; ++y) {
      const MScriptSystem& sys = score->pages[p].systems[y];
      for (int k = 0; k < sys.nofstaves; ++k) {
        const MScriptStave& st = sys.staves[k];
        for (int l = 0; l < st.noflyriclines; ++l)
          for (int e = 0; e < st.lyriclines[l].nofelements; ++e)
            if (!st.lyriclines[l].elements[e].extender) addstring(st.lyriclines[l].elements[e].text$);
        for (int t = 0; t < st.noftexts; ++t) {
          // Stave texts are entered after conversion, because writetextsattime converts them again
          // and searches for the result.
          exptniff_convertstexttonifftext(&st.texts[t], text);
          addstring(text);
        }
      }
    }
  for (int p = 0; p < score->nofpages; ++p)
    for (int y = 0; y < score->pages[p].nofsystems; ++y) {
      const MScriptSystem& sys = score->pages[p].systems[y];
      for (int k = 0; k < sys.nofstaves; ++k)
        for (int b = 0; b < sys.staves[k].nofbars; ++b) {
          const MScriptBar& bar = sys.staves[k].bars[b];
          for (int i = 0; i < bar.nofitems; ++i)
            if (bar.items[i].kind == MSCRIPT_CHORD) addstring(std::to_string(bar.items[i].chord.nofmmrestbars));
        }
    }
}

// ---------------------------------------------------------------- fonts

void addfontentry(int serif, int size, int style) {
  for (const fontentry& f : fontentries)
    if (f.serif == serif && f.size == size && f.style == style) return;
  // Entries are found by their index, so a full table takes no more and the indexes already given
  // stay as they are.
  if (fontentries.size() >= MAXFONTS) return;
  fontentries.push_back(fontentry{(unsigned char)serif, size, style});
}

// Height difference over mean height. 40 and 44 give 4 x 2 / 84, about 0.095, which is under the
// 0.1 limit for sharing a font; 40 and 45 give about 0.118 and stay apart. A different style gives
// 1.0 and so never shares.
double fontfssdistance(const fontsizestyle& a, const fontsizestyle& b) {
  if (a.stylebit != b.stylebit) return 1.0;
  const int sum = a.height + b.height;
  return sum == 0 ? 0.0 : double(std::abs(a.height - b.height)) * 2.0 / sum;
}

// The nearest size-style to `to` with a total left; -1 for none.
int nearestfontss(const fontsizestyle& to) {
  int best = -1;
  double d = 0;
  for (size_t i = 0; i < fontsizestyles.size(); ++i) {
    // Styles that have been chosen or absorbed have a total of 0 and must not be found again.
    if (fontsizestyles[i].total < 1) continue;
    const double di = fontfssdistance(to, fontsizestyles[i]);
    if (best < 0 || di < d) {
      best = int(i);
      d = di;
    }
  }
  return best;
}

void makefontentries(const MScriptScore* score) {
  fontentries.clear();
  fontsizestyles.clear();
  int64_t weighted = 0, elements = 0;
  for (int p = 0; p < score->nofpages; ++p)
    for (int y = 0; y < score->pages[p].nofsystems; ++y) {
      const MScriptSystem& sys = score->pages[p].systems[y];
      for (int k = 0; k < sys.nofstaves; ++k) {
        const MScriptStave& st = sys.staves[k];
        for (int l = 0; l < st.noflyriclines; ++l) {
          // Line heights are weighted by their number of elements, so a long lyric line counts for
          // more than a short one in the single lyric size.
          weighted += int64_t(st.lyriclines[l].height) * st.lyriclines[l].nofelements;
          elements += st.lyriclines[l].nofelements;
        }
        for (int t = 0; t < st.noftexts; ++t) {
          const MScriptStaveText& tx = st.texts[t];
          // Of the style only the bit with value 2 separates the groups; the rest does not affect
          // which fonts are made.
          const unsigned char bit = (tx.style & 2) ? 1 : 0;
          bool found = false;
          for (fontsizestyle& f : fontsizestyles)
            if (f.height == tx.height && f.stylebit == bit) {
              f.total += int(std::strlen(tx.text$));
              found = true;
              break;
            }
          if (!found && fontsizestyles.size() < MAXSIZESTYLES)
            fontsizestyles.push_back(fontsizestyle{tx.height, bit, int(std::strlen(tx.text$))});
        }
      }
    }
  // With no lyrics the height falls back to 40 units, so that the two lyric fonts are made in any
  // case.
  const int lyricheight = elements > 0 ? nearestint(double(weighted) / double(elements)) : 40;
  const int lyricserif = config_getnifflyricfontserif() ? 1 : 0;
  // These two must come first: writelyricsyllablesat refers to them as font 0 and font 1 by the
  // line's style bit. They differ in style, so the duplicate test cannot merge them.
  addfontentry(lyricserif, twipsizefrommsheight(lyricheight), 0);
  addfontentry(lyricserif, twipsizefrommsheight(lyricheight), 2);
  const int textserif = config_getniffstextfontserif() ? 1 : 0;
  // Takes the size-style with the most characters, makes a font for it, strikes out the near ones
  // and repeats until no total is left. Frequent sizes thus keep their exact size and rare ones
  // join them.
  for (;;) {
    int best = -1;
    for (size_t i = 0; i < fontsizestyles.size(); ++i)
      if (best < 0 || fontsizestyles[i].total > fontsizestyles[size_t(best)].total) best = int(i);
    if (best < 0 || fontsizestyles[size_t(best)].total < 1) break;
    const fontsizestyle chosen = fontsizestyles[size_t(best)];
    // Cleared before the search for neighbours; otherwise the chosen style would be found as its
    // own nearest.
    fontsizestyles[size_t(best)].total = 0;
    for (int near = nearestfontss(chosen); near >= 0 && fontfssdistance(chosen, fontsizestyles[size_t(near)]) < 0.1;
         near = nearestfontss(chosen))
      fontsizestyles[size_t(near)].total = 0;
    addfontentry(textserif, twipsizefrommsheight(chosen.height), chosen.stylebit ? 2 : 0);
  }
}

// Scores each font by its distance in twips plus penalties, the lowest winning and the earlier on
// a tie. One point of size is 20, so it weighs more than a mismatch of style bit 2 (18) and less
// than a wrong serif (25). The text is measured with the page's spacing, the fonts with the
// average, so an exact match is not to be expected.
int bestfontforstext(const MScriptStaveText* tx) {
  const int serif = config_getniffstextfontserif() ? 1 : 0;
  const int size = twipsizefrommsheight(tx->height);
  int best = 0, bestscore = 0;
  for (size_t i = 0; i < fontentries.size(); ++i) {
    const fontentry& f = fontentries[i];
    int score = std::abs(size - f.size);
    if (f.serif != serif) score += 25;
    if ((tx->style & 1) != (f.style & 1)) score += 6;
    if ((tx->style & 2) != (f.style & 2)) score += 18;
    if (i == 0 || score < bestscore) {
      best = int(i);
      bestscore = score;
    }
  }
  return best;
}

// ---------------------------------------------------------------- setup

void writechunklengthchunk() {
  std::vector<cltentry> table(std::begin(kClt), std::end(kClt));
  // The entries are ordered by the raw bytes of their ids, trailing blanks included.
  std::sort(table.begin(), table.end(),
            [](const cltentry& a, const cltentry& b) { return std::memcmp(a.id, b.id, 4) < 0; });
  writechunkstart("clt ");
  for (const cltentry& e : table) {
    writefourcc(e.id);
    write32bitval(uint32_t(e.length));
  }
  writechunkend();
}

void writeriffinfolist() {
  writeliststart("INFO");
  writechunkstart("ISFT");
  const char text[] = "Quillmar2";
  // sizeof takes in the terminating zero, so ten bytes are written.
  out.insert(out.end(), text, text + sizeof text);
  writechunkend();
  writelistend();
}

void writeniffinfochunk() {
  writechunkstart("nnfo");
  // The version text is padded with zeros to a fixed eight bytes.
  const char version[8] = {'6', 'b', 0, 0, 0, 0, 0, 0};
  out.insert(out.end(), version, version + 8);
  writeU8bitval(2);
  writeU8bitval(1);
  // The same 720 as in mscriptunitstoniff; the two have to change together, or the coordinates no
  // longer match the header.
  write16bitval(720);
  write16bitval(-1);
  writechunkend();
}

struct verseinfo {
  int count;
  int first, step;
};

// Reduces all lyric lines to a verse count, the position of the first verse and an even step. The
// count is the largest of any stave; the position averages the first lines, and the step averages
// the gap from first to second line where a stave has both.
verseinfo findverseinfo(const MScriptScore* score) {
  verseinfo v{0, 0, 0};
  int64_t abots = 0, gaps = 0;
  int withlyrics = 0, withtwo = 0;
  for (int p = 0; p < score->nofpages; ++p)
    for (int y = 0; y < score->pages[p].nofsystems; ++y) {
      const MScriptSystem& sys = score->pages[p].systems[y];
      for (int k = 0; k < sys.nofstaves; ++k) {
        const MScriptStave& st = sys.staves[k];
        v.count = std::max(v.count, st.noflyriclines);
        if (st.noflyriclines > 0) {
          abots += st.lyriclines[0].abot;
          ++withlyrics;
        }
        if (st.noflyriclines > 1) {
          gaps += st.lyriclines[1].abot - st.lyriclines[0].abot;
          ++withtwo;
        }
      }
    }
  v.first = withlyrics > 0 ? mscriptunitstoniff(int(abots / withlyrics) - 64) : 0;
  // With no stave of two verses the step is 32 units, two stave spacings.
  v.step = withtwo > 0 ? mscriptunitstoniff(int(gaps / withtwo)) : mscriptunitstoniff(32);
  return v;
}

void writepartslist(const MScriptScore* score) {
  const verseinfo verses = findverseinfo(score);
  writeliststart("prts");
  const int parts = exptutil_nofpartsinscore(score);
  for (int i = 0; i < parts; ++i) {
    writechunkstart("part");
    write16bitval(i);
    const int name = stroffsetof(("Part_" + std::to_string(i + 1)).c_str());
    write32bitval(uint32_t(name));
    write32bitval(uint32_t(name));
    unsigned char twostaves = 0;
    exptutil_firststaveofpart(score, i, &twostaves);
    writeU8bitval(twostaves ? 2 : 1);
    writeS8bitval(0);
    writeS8bitval(-1);
    writeS8bitval(0);
    // Each part gets an offset for every verse of the score, whether or not it has lyrics itself.
    // With a first offset of 120 and a step of 100, verse index 2 lies at 320.
    for (int v = 0; v < verses.count; ++v) {
      writetagstart(TAG_LYRICVERSEOFFSET, 3);
      write16bitval(verses.first + v * verses.step);
      writeU8bitval(v);
      writetagend(3);
    }
    writechunkend();
  }
  writelistend();
}

void writestringtable() {
  writechunkstart("stbl");
  out.insert(out.end(), stringbuffer.begin(), stringbuffer.end());
  writechunkend();
}

void writefonttable() {
  writeliststart("fnts");
  const int times = stroffsetof("Times New Roman"), arial = stroffsetof("Arial");
  // The order of the entries is the font numbering that TAG_FONTID uses, so they must be written
  // unsorted and without gaps.
  for (const fontentry& f : fontentries) {
    writechunkstart("fntd");
    write32bitval(uint32_t(f.serif ? times : arial));
    write16bitval(f.size);
    write16bitval(0);
    write16bitval(-1);
    writeU8bitval(f.style);
    writechunkend();
  }
  writelistend();
}

// Needs makefontentries and makestrings to have run, since the parts and fonts written here
// already hold string offsets.
void writeniffsetup(const MScriptScore* score) {
  writeliststart("setp");
  writechunklengthchunk();
  writeriffinfolist();
  writeniffinfochunk();
  writepartslist(score);
  writestringtable();
  writefonttable();
  writelistend();
}

// ----------------------------------------------------------------- data

// Where the writer is: the stave being written and its bar.
struct place {
  const MScriptScore* score;
  // slot is the stave's position in writing order; stave is its index in the system record, which
  // is what slurs refer to. The two can differ.
  int page, system, stave, slot;
  const MScriptSystem* sys;
  const MScriptStave* st;
  int bar;
  const MScriptBar* br;
  int barstart;  // column where the bar starts
  // A half-open range: endpart is one past the last part of the stave.
  int firstpart, endpart;
  int e;  // the time group's x, NIFF units from the bar start
};

// May give an impossible time, for instance for a grey note, so callers test before they compare.
int itemtime(const MScriptBarItem& it) {
  switch (it.kind) {
    case MSCRIPT_CHORD: return it.chord.time;
    case MSCRIPT_CLEF: return it.clef.timeslice;
    case MSCRIPT_KEYSIG: return it.keysig.timeslice;
    case MSCRIPT_TIMESIG: return it.timesig.timeslice;
    case MSCRIPT_BARLINE: return it.barline.timeslice;
    default: environ_tm_insist(__FILE__, __LINE__);
  }
}

// Relies on each earlier bar ending in a barline item. A bar number equal to the number of bars is
// allowed and gives the end of the last bar.
int mscriptendxofprevbar(const MScriptStave& st, int bar) {
  if (bar <= 0) return 0;
  const MScriptBar& prev = st.bars[bar - 1];
  tm_insist(prev.nofitems > 0 && prev.items[prev.nofitems - 1].kind == MSCRIPT_BARLINE);
  return prev.items[prev.nofitems - 1].barline.rightlinex;
}

int mscriptwidthofpreviousbar(const MScriptStave& st, int bar) {
  // For bar 1 this is the first barline's x less 0. With right lines at 500 and 900, bar 2 gives
  // 400.
  return mscriptendxofprevbar(st, bar) - mscriptendxofprevbar(st, bar - 1);
}

void writetimeslice(int type, int64_t n, int64_t d, int horizontal, int size) {
  writechunkstart("tmsl");
  writeU8bitval(type);
  writeniffrational(n, d);
  writeabsplacement(horizontal, mscriptunitstoniff(size));
  writechunkend();
}

void writeratslice(int type, int r, int horizontal, int size) {
  if (niffratisimpossible(r)) {
    writetimeslice(type, 0, 1, horizontal, size);
  } else {
    writetimeslice(type, getniffrattop(r), getniffratbottom(r), horizontal, size);
  }
}

void fillinperbartables(place& at) {
  MScriptBar* bar = const_cast<MScriptBar*>(at.br);
  const int n = bar->nofitems;
  // One more than the highest beam id in the bar, so that the id can index the table. Chords with
  // id -1 add nothing.
  int maxbeam = 0;
  for (int i = 0; i < n; ++i)
    if (bar->items[i].kind == MSCRIPT_CHORD) maxbeam = std::max(maxbeam, bar->items[i].chord.beam.id + 1);
  beamsinbarinfo.assign(size_t(maxbeam), beaminfo{-1, 0});
  for (int i = 0; i < n; ++i) {
    if (bar->items[i].kind != MSCRIPT_CHORD) continue;
    const MScriptChord& c = bar->items[i].chord;
    // The first chord of a beam draws the id and later ones find it set. Beams of a single node
    // get none, as writenotechord treats those chords as unbeamed.
    if (c.beam.nofnodes > 1 && c.beam.id >= 0 && beamsinbarinfo[size_t(c.beam.id)].id < 0)
      beamsinbarinfo[size_t(c.beam.id)].id = niffbeamid++;
  }
  // Takes a writable bar, hence the const_cast. The chords' tuplet ids are read only after this
  // call.
  const int ntuplets = mscrutil_sortouttupletIDs(bar);
  tupletsinbarinfo.assign(size_t(n), tupletinfo{-1, 0, 0});
  std::vector<int> seen(size_t(ntuplets), 0), counts(size_t(ntuplets), 0);
  for (int i = 0; i < n; ++i)
    if (bar->items[i].kind == MSCRIPT_CHORD && bar->items[i].chord.tupletID >= 0 &&
        bar->items[i].chord.tupletID < ntuplets)
      ++counts[size_t(bar->items[i].chord.tupletID)];
  for (int i = 0; i < n; ++i) {
    if (bar->items[i].kind != MSCRIPT_CHORD) continue;
    const int id = bar->items[i].chord.tupletID;
    if (id < 0 || id >= ntuplets) continue;
    // Ids local to the bar become unique in the score by adding the running base, which moves on
    // by the bar's tuplet count below.
    tupletsinbarinfo[size_t(i)] = tupletinfo{nifftupletid + id, (unsigned char)(seen[size_t(id)] == 0),
                                             counts[size_t(id)]};
    seen[size_t(id)] = 1;
  }
  nifftupletid += ntuplets;
  voiceidsinbar.assign(size_t(n), 0);
  for (int i = 0; i < n; ++i)
    if (bar->items[i].kind == MSCRIPT_CHORD) {
      const int v = bar->items[i].chord.voiceID;
      // Voices outside 0 to 9 are written as voice 0.
      voiceidsinbar[size_t(i)] = v >= 0 && v <= 9 ? v : 0;
    }
  graceoffsetsinbar.assign(size_t(n), 0);
}

void fillingraceoffsets(const place& at, int from, int to) {
  const bool twoparts = at.endpart - at.firstpart == 2;
  int up = 0, down = 0;
  // Runs backwards so that the grace note nearest the end of the group gets 1. Three graces of one
  // part get 3, 2, 1, which writegracetags writes as -3/32, -2/32 and -1/32.
  for (int i = to - 1; i >= from; --i) {
    const MScriptBarItem& it = at.br->items[i];
    if (it.kind != MSCRIPT_CHORD || !mscrptio_chordisgrace(&it.chord)) continue;
    // With two parts on the stave the stem direction tells them apart, and each counts its own
    // graces; otherwise all share one count.
    int& k = !twoparts || it.chord.stemup ? up : down;
    ++k;
    graceoffsetsinbar[size_t(i)] = k;
  }
}

// ------------------------------------------------------ slurs and ties

slurids& idsof(const place& at, int slur) {
  return niffslursetc[size_t(at.page)][size_t(at.system)][size_t(slur)];
}

// The next system (page, system), or page -1.
mscrutil_syspos nextsystem(const place& at) {
  return mscrutil_nextsystem(at.score, mscrutil_syspos{at.page, at.system});
}

// Gives the slur its id when its start is written; false when it is not
// written (no right end and no partner).
bool giveidtoslurtie(const place& at, int s) {
  const MScriptSlurEtc& sl = at.sys->slurs[s];
  slurids& ids = idsof(at, s);
  int& myid = sl.tie ? ids.tieid : ids.slurid;
  if (sl.rightstave >= 0) {
    myid = sl.tie ? nifftieID++ : niffslurID++;
    ids.state = 0;
    return true;
  }
  // The slur goes on in the next system. If that system or the partner record does not exist no id
  // is drawn, and the slur is left out altogether.
  if (sl.rightpartner >= 0) {
    const mscrutil_syspos next = nextsystem(at);
    if (next.page < 0) return false;
    const MScriptSystem& ns = at.score->pages[next.page].systems[next.system];
    if (sl.rightpartner >= ns.nofslurs) return false;
    myid = sl.tie ? nifftieID++ : niffslurID++;
    ids.state = 1;
    // The partner gets the same id now, because the next system is written later and has no other
    // way to learn it. State 2 is what endsat looks for there.
    slurids& partner = niffslursetc[size_t(next.page)][size_t(next.system)][size_t(sl.rightpartner)];
    (sl.tie ? partner.tieid : partner.slurid) = myid;
    partner.state = 2;
    return true;
  }
  return false;
}

int slurid(const place& at, int s) {
  const slurids& ids = idsof(at, s);
  return at.sys->slurs[s].tie ? ids.tieid : ids.slurid;
}

// The slur's curve with its rows relative to the stave being written.
mscrutil_bezier curveforstave(const place& at, int s) {
  mscrutil_bezier b{};
  mscrutil_makebezierforslur(&b, &at.sys->slurs[s]);
  // The curve's rows count from the top of the system; this shift makes them count from the top of
  // the stave.
  const int shift = at.st->top - at.sys->top;
  for (geometry_point& pt : b.pts) pt.row -= shift;
  return b;
}

void writeslurtiestart(const place& at, int s, const MScriptChord& c) {
  const MScriptSlurEtc& sl = at.sys->slurs[s];
  if (!giveidtoslurtie(at, s)) return;
  const slurids& ids = idsof(at, s);
  writechunkstart(sl.tie ? "tie " : "slur");
  writeshorttag(TAG_ID, slurid(at, s));
  // Two nodes are the start and the end. Four add the part at the end of this system and the part
  // at the start of the next, both from writesystemparts.
  writeshorttag(TAG_NUMBEROFNODES, ids.state == 0 ? 2 : 4);
  writebytetag(TAG_TIEDIRECTION, sl.radius < 0 ? 1 : 2);
  if (!sl.tie) {
    const mscrutil_bezier b = curveforstave(at, s);
    // Placed relative to the chord's flagposn, the point where writenotechord put the stem. Ties
    // carry no curve.
    writeabsplacement(mscriptunitstoniff(b.pts[0].column - c.flagposn.column),
                      mscriptunitstoniff(b.pts[0].row - c.flagposn.row));
    writepairtag(TAG_BEZIEROUTGOING, mscriptunitstoniff(b.pts[1].column - b.pts[0].column),
                 mscriptunitstoniff(b.pts[1].row - b.pts[0].row));
  }
  writechunkend();
}

void writeslurtieend(const place& at, int s, const MScriptChord& c) {
  const MScriptSlurEtc& sl = at.sys->slurs[s];
  const int id = slurid(at, s);
  // The start was never written, so an end would refer to an unknown id.
  if (id < 0) return;
  writechunkstart(sl.tie ? "tie " : "slur");
  writeshorttag(TAG_ID, id);
  if (!sl.tie) {
    const mscrutil_bezier b = curveforstave(at, s);
    writeabsplacement(mscriptunitstoniff(b.pts[3].column - c.flagposn.column),
                      mscriptunitstoniff(b.pts[3].row - c.flagposn.row));
    writepairtag(TAG_BEZIERINCOMING, mscriptunitstoniff(b.pts[2].column - b.pts[3].column),
                 mscriptunitstoniff(b.pts[2].row - b.pts[3].row));
  }
  writechunkend();
}

bool endsat(const place& at, const MScriptSlurEtc& sl, int s, int item) {
  if (sl.rightstave != at.stave || sl.rightbar != at.bar || sl.rightitem != item) return false;
  // The slur must have begun on this stave, or come over from the previous system with its first
  // half already written.
  return sl.leftstave == at.stave || (sl.leftstave < 0 && sl.leftpartner >= 0 &&
                                      idsof(at, s).state == 2);
}

// Slurs (not ties) ending and then starting at the chord.
void writeslursatchord(const place& at, int item, const MScriptChord& c) {
  for (int s = 0; s < at.sys->nofslurs; ++s) {
    const MScriptSlurEtc& sl = at.sys->slurs[s];
    if (!sl.tie && endsat(at, sl, s, item)) writeslurtieend(at, s, c);
  }
  for (int s = 0; s < at.sys->nofslurs; ++s) {
    const MScriptSlurEtc& sl = at.sys->slurs[s];
    if (!sl.tie && sl.leftstave == at.stave && sl.leftbar == at.bar && sl.leftitem == item)
      writeslurtiestart(at, s, c);
  }
}

void writetiesatnote(const place& at, int item, int note, const MScriptChord& c) {
  for (int s = 0; s < at.sys->nofslurs; ++s) {
    const MScriptSlurEtc& sl = at.sys->slurs[s];
    if (sl.tie && endsat(at, sl, s, item) && sl.rightnote == note) writeslurtieend(at, s, c);
  }
  for (int s = 0; s < at.sys->nofslurs; ++s) {
    const MScriptSlurEtc& sl = at.sys->slurs[s];
    if (sl.tie && sl.leftstave == at.stave && sl.leftbar == at.bar && sl.leftitem == item && sl.leftnote == note)
      writeslurtiestart(at, s, c);
  }
}

// The parts at a system break: `end` the part at the end of the first
// system, else the part at the start of the next. Ties first.
void writesystemparts(const place& at, bool end) {
  for (int pass = 0; pass < 2; ++pass)
    for (int s = 0; s < at.sys->nofslurs; ++s) {
      const MScriptSlurEtc& sl = at.sys->slurs[s];
      // The first pass takes the ties, the second the slurs.
      if ((sl.tie != 0) != (pass == 0)) continue;
      const bool mine = end ? sl.leftstave == at.stave && sl.rightstave < 0 && sl.rightpartner >= 0
                            : sl.leftstave < 0 && sl.rightstave == at.stave && sl.leftpartner >= 0;
      if (!mine) continue;
      const int id = slurid(at, s);
      if (id < 0) continue;
      writechunkstart(sl.tie ? "tie " : "slur");
      writeshorttag(TAG_ID, id);
      if (end) {
        writeemptytag(TAG_MULTINODEENDOFSYST);
        // Anchors the part to a time slice instead of a note, as no chord stands at the system
        // break; the horizontal offset can then be 0.
        writetagstart(TAG_ANCHOROVERRIDE, 4);
        writefourcc("tmsl");
      } else {
        writeemptytag(TAG_MULTINODESTARTOFSYST);
      }
      if (!sl.tie) {
        const mscrutil_bezier b = curveforstave(at, s);
        const geometry_point& pt = end ? b.pts[3] : b.pts[0];
        // Measured from the row at the stave's height, its bottom, as the other vertical
        // placements are.
        writeabsplacement(0, mscriptunitstoniff(pt.row - at.st->size));
      }
      writechunkend();
    }
}

// -------------------------------------------------------------- chords

void writetupletchunk(int item, const MScriptChord& c) {
  const tupletinfo& t = tupletsinbarinfo[size_t(item)];
  if (t.id < 0) return;
  writechunkstart("tupl");
  writeshorttag(TAG_ID, t.id);
  // Later chords of the tuplet write just the id.
  if (t.first) {
    writeshorttag(TAG_NUMBEROFNODES, t.nofchords);
    const int bd = niffratisimpossible(c.basicduration) ? 1 : getniffratbottom(c.basicduration);
    const int tn = getniffrattop(c.tuplettransform), td = getniffratbottom(c.tuplettransform);
    writetagstart(TAG_TUPLETDESC, 9);
    // Both rationals use the denominator of the basic duration. A transform of 2/3 on a basic
    // duration of 1/8 gives 3/8 and then 2/8. Two rationals and one byte make the 9.
    writeniffrational(td, bd);
    writeniffrational(tn, bd);
    writeU8bitval(0);
    writetagend(9);
  }
  writechunkend();
}

void writegracetags(int item) {
  writetagstart(TAG_GRACENOTE, 4);
  writeniffrational(-graceoffsetsinbar[size_t(item)], 32);
  writeemptytag(TAG_SMALLSIZE);
}

void writelyricsyllablesat(const place& at, int item) {
  for (int l = 0; l < at.st->noflyriclines; ++l) {
    const MScriptLyricLine& line = at.st->lyriclines[l];
    for (int e = 0; e < line.nofelements; ++e) {
      const MScriptLyricElement& el = line.elements[e];
      if (el.bar != at.bar || el.item != item || el.text$[0] == '\0') continue;
      writechunkstart("lyrc");
      // Extenders have no string of their own in the table, so they are written with offset 0.
      write32bitval(uint32_t(el.extender ? 0 : stroffsetof(el.text$)));
      writeU8bitval(std::min(l, 255));
      writeshorttag(TAG_FONTID, (line.style & 2) ? 1 : 0);
      writechunkend();
    }
  }
}

int partidforchord(const place& at, const MScriptChord& c) {
  // Stem-up chords go to the first part, stem-down chords to the last. On a stave with one part
  // both give the same id.
  return c.stemup ? at.firstpart : std::max(at.firstpart, at.endpart - 1);
}

// Writes the stem first, then what belongs to the chord as a whole (tuplet, beam, slurs), then
// each note with its accidental, dots and ties, and last the articulations. The per-bar tables
// must already be filled for this bar, and the grace offsets for this group.
void writenotechord(const place& at, int item, const MScriptChord& c, int offset) {
  const bool grace = mscrptio_chordisgrace(&c) != 0;
  const bool beamed = c.beam.nofnodes > 1;
  writechunkstart("stem");
  writetagstart(TAG_LOGICALPLACEMENT, 3);
  writeU8bitval(0);
  writeU8bitval(c.stemup ? 1 : 2);
  writeU8bitval(0);
  writetagend(3);
  writeabsplacement(offset, niffyfrommscript(c.flagposn.row));
  writeshorttag(TAG_HEIGHT, c.virtualstem ? 0
                                          : mscriptunitstoniff(std::abs(mscrptio_noteposntostaver(c.headend) -
                                                                        c.flagposn.row)));
  // A beamed chord shows its flags through the beam chunk's left and right counts instead.
  if (!beamed && c.nflags > 0) writebytetag(TAG_NUMBEROFFLAGS, c.nflags);
  if (grace) {
    writegracetags(item);
    if (c.stemslash) writeemptytag(TAG_SLASHEDSTEM);
  }
  writechunkend();
  writetupletchunk(item, c);
  if (beamed && c.beam.id >= 0 && size_t(c.beam.id) < beamsinbarinfo.size()) {
    beaminfo& b = beamsinbarinfo[size_t(c.beam.id)];
    writechunkstart("beam");
    writeU8bitval(std::clamp(c.beam.nofleft, 0, 255));
    writeU8bitval(std::clamp(c.beam.nofright, 0, 255));
    if (!b.written) writeshorttag(TAG_NUMBEROFNODES, c.beam.nofnodes);
    b.written = 1;
    writeshorttag(TAG_ID, b.id);
    writechunkend();
  }
  writeslursatchord(at, item, c);
  for (int n = 0; n < c.nofnotes && n < MSCRIPT_MAXNOTES; ++n) {
    const MScriptNote& note = c.notes[n];
    int shape = 4;
    switch (note.shape) {
      case Breve: shape = 1; break;
      case SBreve: shape = 2; break;
      case Minim: shape = 3; break;
      case Solid:
      case Grace: shape = 4; break;
      default: environ_tm_insist(__FILE__, __LINE__);
    }
    writechunkstart("note");
    writeU8bitval(shape);
    writeS8bitval(std::clamp(pitchposntostaffstep(note.p), -128, 127));
    writeengrational(c.basicduration);
    writeshorttag(TAG_PARTID, partidforchord(at, c));
    writeshorttag(TAG_VOICEID, voiceidsinbar[size_t(item)]);
    if (grace) writegracetags(item);
    writechunkend();
    auto accidental = [](int code) {
      writechunkstart("acdl");
      writeU8bitval(code);
      writechunkend();
    };
    switch (note.accid) {
      case None: break;
      case Natural: accidental(3); break;
      case DoubleSharp: accidental(5); break;
      case DoubleFlat: accidental(1); break;
      case Sharp: accidental(4); break;
      case Flat: accidental(2); break;
      // Compound signs have no code of their own here and go out as two accidentals, the natural
      // first.
      case NaturalSharp: accidental(3); accidental(4); break;
      case NaturalFlat: accidental(3); accidental(2); break;
      default: environ_tm_insist(__FILE__, __LINE__);
    }
    for (int d = 0; d < c.naugdots; ++d) {
      writechunkstart("augd");
      writechunkend();
    }
    writetiesatnote(at, item, n, c);
    // Called for the first note only, so a chord of several notes does not repeat its syllables.
    if (n == 0) writelyricsyllablesat(at, item);
  }
  struct mark {
    unsigned char value;
    const char* chunk;
    int code;
  };
  const mark marks[] = {{c.pause, "artc", 8},    {c.tenuto, "artc", 3},        {c.accent, "artc", 2},
                        {c.marcato, "artc", 1},  {c.staccato, "artc", 4},      {c.staccatissimo, "artc", 12},
                        {c.downbow, "artc", 5},  {c.upbow, "artc", 6},         {c.trill, "ornm", 7},
                        {c.mordent, "ornm", 1},  {c.invmordent, "ornm", 2}};
  for (const mark& m : marks) {
    if (!m.value) continue;
    writechunkstart(m.chunk);
    write16bitval(m.code);
    writechunkend();
  }
}

void writerestchord(const place& at, int item, const MScriptChord& c, int offset) {
  int shape = 0;
  switch (c.notes[0].shape) {
    case BreveRest: shape = 1; break;
    case SBreveRest: shape = 2; break;
    case MinimRest: shape = 3; break;
    case CrotchetRest: shape = 4; break;
    case QuaverRest: shape = 5; break;
    case SQuaverRest: shape = 6; break;
    case DSQuaverRest: shape = 7; break;
    case HDSQuaverRest: shape = 8; break;
    case MultiBarRest: shape = 12; break;
    default: environ_tm_insist(__FILE__, __LINE__);
  }
  const int p = c.notes[0].p;
  writechunkstart("rest");
  writeU8bitval(shape);
  writeS8bitval(std::clamp(pitchposntostaffstep(p), -128, 127));
  writeengrational(c.basicduration);
  writeabsplacement(offset, niffyfrompitchposn(p));
  // Rests go to the stave's first part whatever their stem direction.
  writeshorttag(TAG_PARTID, at.firstpart);
  writeshorttag(TAG_VOICEID, voiceidsinbar[size_t(item)]);
  writechunkend();
  writetupletchunk(item, c);
  for (int d = 0; d < c.naugdots; ++d) {
    writechunkstart("augd");
    writechunkend();
  }
  if (c.notes[0].shape == MultiBarRest) {
    writechunkstart("text");
    // The number was entered by makestrings, which adds the bar count of every chord in the score
    // as text.
    write32bitval(uint32_t(stroffsetof(std::to_string(c.nofmmrestbars).c_str())));
    writechunkend();
  }
}

void writechord(const place& at, int item, const MScriptChord& c, int offset) {
  // Nothing is written for an empty chord or an invisible rest, but the time slice of its group is
  // already out.
  if (c.nofnotes <= 0 || c.notes[0].shape == InvisibleRest) return;
  if (mscrptio_chordisarest(&c)) {
    writerestchord(at, item, c, offset);
  } else {
    writenotechord(at, item, c, offset);
  }
}

// ------------------------------------------------ other items of a bar

void writeclef(const MScriptClef& clef, int offset, bool veryfirst) {
  int shape = 1, step = 2, octave = 0;
  switch (clef.shape) {
    case Treble: break;
    case TrebleUp8: octave = 1; break;
    case TrebleDown8: octave = 2; break;
    // The step counts from the bottom line: 6 is the fourth line, and a clef at pitch position 0
    // sits on the middle line, step 4.
    case Bass: shape = 2; step = clef.pitchposn == 0 ? 4 : 6; break;
    case BassUp8: shape = 2; step = 6; octave = 1; break;
    case BassDown8: shape = 2; step = 6; octave = 2; break;
    case Alto: shape = 3; step = 4 - clef.pitchposn; break;
    default: environ_tm_insist(__FILE__, __LINE__);
  }
  writechunkstart("clef");
  writeU8bitval(shape);
  writeS8bitval(std::clamp(step, -128, 127));
  writeU8bitval(octave);
  // 4 - step turns the staff step back into a pitch position: step 2 is position 2, row 48, or 16
  // units above the bottom line. Horizontally the clef moves left by 24 units, one and a half
  // spacings.
  writeabsplacement(offset - mscriptunitstoniff(24), niffyfrompitchposn(4 - step));
  if (!veryfirst) writeemptytag(TAG_SMALLSIZE);
  writechunkend();
}

void writekeysig(int key, int offset) {
  writechunkstart("keys");
  // Sharps are 1 to 7 and flats follow from 8: three flats, key -3, give 7 + 3 = 10.
  writeS8bitval(key > 0 ? key : key < 0 ? 7 - key : 0);
  // Moves left by 6 units for each accidental, so 18 units for a signature of three.
  writeabsplacement(offset - mscriptunitstoniff(std::abs(key) * 6), 0);
  writechunkend();
}

void writetimesig(const MScriptTimeSig& t, int offset) {
  writechunkstart("time");
  if (t.showasalpha) {
    writeS8bitval(t.bottom == 4 ? -1 : -2);
    writeU8bitval(255);
  } else {
    writeS8bitval(std::clamp(t.top, -128, 127));
    writeU8bitval(std::clamp(t.bottom, 0, 255));
  }
  writeabsplacement(offset, 0);
  writechunkend();
}

void writebarlinechunk(int type) {
  writechunkstart("barl");
  writeU8bitval(type);
  writeU8bitval(1);
  write16bitval(1);
  writechunkend();
}
void writerepeatsign(int logical) {
  writechunkstart("rept");
  write16bitval(10);
  writeU8bitval(logical);
  writechunkend();
}

void writebarline(const MScriptBarline& line) {
  switch (line.type) {
    case Single: writebarlinechunk(1); break;
    case Double: writebarlinechunk(1); writebarlinechunk(1); break;
    case ThinThick: writebarlinechunk(1); writebarlinechunk(2); break;
    case Leftrepeat: writerepeatsign(2); writebarlinechunk(1); writebarlinechunk(2); break;
    case Rightrepeat: writebarlinechunk(2); writebarlinechunk(1); writerepeatsign(1); break;
    case Backtobackrepeat:
      writerepeatsign(2);
      writebarlinechunk(1);
      writebarlinechunk(2);
      writebarlinechunk(1);
      writerepeatsign(1);
      break;
    default: environ_tm_insist(__FILE__, __LINE__);
  }
}

// ----------------------------------------- texts, dynamics, hairpins

bool ingroup(const place& at, int bar, int item, int from, int to) {
  // Item ranges are half-open, as in writebar: from is in the group and to is not.
  return bar == at.bar && item >= from && item < to;
}

void writetextsattime(const place& at, int from, int to) {
  char text[MSCRIPT_STAVETEXTSIZE];
  for (int t = 0; t < at.st->noftexts; ++t) {
    const MScriptStaveText& tx = at.st->texts[t];
    if (!ingroup(at, tx.bar, tx.item, from, to) || tx.text$[0] == '\0') continue;
    exptniff_convertstexttonifftext(&tx, text);
    writechunkstart(tx.type == 1 && !config_getniffgchordsastext() ? "chrd" : "text");
    write32bitval(uint32_t(stroffsetof(text)));
    writeshorttag(TAG_FONTID, bestfontforstext(&tx));
    // Horizontal positions are relative to the group's time slice, so both the bar's start and the
    // slice's x are taken off.
    writeabsplacement(mscriptunitstoniff(tx.c0 - at.barstart) - at.e, niffyfrommscript(tx.abot));
    writechunkend();
  }
}

// Returns the NIFF code and sets the shift in score units, negative to move the mark left: 16
// units, one spacing, for pp. Types without a code of their own share one: sffz goes out as sfz,
// and sfp and sfpp as fp.
int dynamiccode(int type, int* shift) {
  switch (type) {
    case Dyn_pppp: *shift = -32; return 1;
    case Dyn_ppp: *shift = -24; return 2;
    case Dyn_pp: *shift = -16; return 3;
    case Dyn_p: *shift = -8; return 4;
    case Dyn_mp: *shift = -16; return 5;
    case Dyn_mf: *shift = -16; return 6;
    case Dyn_f: *shift = -8; return 7;
    case Dyn_ff: *shift = -16; return 8;
    case Dyn_fff: *shift = -24; return 9;
    case Dyn_ffff: *shift = -32; return 10;
    case Dyn_sf: *shift = -16; return 12;
    case Dyn_sfz:
    case Dyn_sffz: *shift = -24; return 13;
    case Dyn_fz: *shift = -16; return 14;
    case Dyn_fp: *shift = -16; return 15;
    case Dyn_sfp:
    case Dyn_sfpp: *shift = -24; return 15;
    default: environ_tm_insist(__FILE__, __LINE__);
  }
}

void writedynamics(const place& at, int from, int to) {
  for (int d = 0; d < at.st->nofdynamics; ++d) {
    const MScriptDynamic& dy = at.st->dynamics[d];
    // Hairpins are in the same list but are left to writehairpins.
    if (exptutil_dynamicishpin(&dy) || !ingroup(at, dy.bar, dy.item, from, to)) continue;
    int shift = 0;
    const int code = dynamiccode(dy.type, &shift);
    writechunkstart("dynm");
    writeU8bitval(code);
    writeabsplacement(mscriptunitstoniff(dy.c - at.barstart) - at.e + mscriptunitstoniff(shift),
                      niffyfrommscript(dy.r + 16));
    writechunkend();
  }
}

// Hairpin starts and ends of the group at or left of E (`left`) or right
// of it.
void writehairpins(const place& at, int from, int to, bool left) {
  // Called twice for a group, before its symbols with left set and after them without, so each
  // start or end falls into exactly one of the two calls.
  for (int d = 0; d < at.st->nofdynamics; ++d) {
    const MScriptDynamic& dy = at.st->dynamics[d];
    if (!exptutil_dynamicishpin(&dy) || !exptutil_hairpinisattached(&dy)) continue;
    if (ingroup(at, dy.bar, dy.item, from, to)) {
      const int offset = mscriptunitstoniff(dy.c0 - at.barstart) - at.e;
      if ((offset <= 0) == left) {
        dynamicsinstaveinfo[size_t(d)] = niffhairpinID++;
        writechunkstart("hrpn");
        writeU8bitval(dy.type == Hairpindim ? 1 : 2);
        writeshorttag(TAG_ID, dynamicsinstaveinfo[size_t(d)]);
        writeabsplacement(offset, niffyfrommscript(dy.r));
        writeshorttag(TAG_NUMBEROFNODES, 2);
        writechunkend();
      }
    }
    // The end needs the id stored at the start; without it the end is skipped. The id is cleared
    // afterwards, so the end cannot be written twice.
    if (ingroup(at, dy.endbar, dy.enditem, from, to) && dynamicsinstaveinfo[size_t(d)] >= 0) {
      const int offset = mscriptunitstoniff(dy.c1 - at.barstart) - at.e;
      if ((offset <= 0) == left) {
        writechunkstart("hrpn");
        writeU8bitval(0);
        writeabsplacement(offset, niffyfrommscript(dy.r));
        writeshorttag(TAG_ID, dynamicsinstaveinfo[size_t(d)]);
        writechunkend();
        dynamicsinstaveinfo[size_t(d)] = -1;
      }
    }
  }
}

// ------------------------------------------------------- time groups

bool greynote(const MScriptBarItem& it) { return it.kind == MSCRIPT_CHORD && niffratisimpossible(it.chord.time); }

void writesymbolsattime(place& at, int from, int to, int time) {
  const MScriptBar& bar = *at.br;
  fillingraceoffsets(at, from, to);
  // The group's x is that of its first timed chord that is not a grace note, as graces stand to
  // the left of it. Without such a chord the first item serves.
  int ecol = mscrptio_xposnofsymbol(&bar.items[from]);
  for (int i = from; i < to; ++i) {
    const MScriptBarItem& it = bar.items[i];
    if (it.kind == MSCRIPT_CHORD && !mscrptio_chordisgrace(&it.chord) && !niffratisimpossible(it.chord.time)) {
      ecol = mscrptio_xposnofsymbol(&it);
      break;
    }
  }
  at.e = mscriptunitstoniff(ecol - at.barstart);
  // A group at time 0 also opens the bar, so the bar's own slice goes out first. Its x is measured
  // from the start of the previous bar, hence that bar's width.
  if (getniffrattop(time) == 0) {
    writeratslice(1, bar.starttime, at.bar == 0 ? 0 : mscriptunitstoniff(mscriptwidthofpreviousbar(*at.st, at.bar)),
                  at.st->size);
  }
  // Must precede all symbols of the group: their offsets are relative to this slice.
  writeratslice(2, time, at.e, at.st->size);
  writetextsattime(at, from, to);
  writehairpins(at, from, to, true);
  bool systemstartdone = false;
  for (int i = from; i < to; ++i) {
    const MScriptBarItem& it = bar.items[i];
    const int offset = mscriptunitstoniff(mscrptio_xposnofsymbol(&it) - at.barstart) - at.e;
    const bool veryfirst = at.bar == 0 && i == 0;
    switch (it.kind) {
      case MSCRIPT_CHORD:
        // Slurs and ties carried over from the previous system are taken up once, before the first
        // chord at the start of the stave.
        if (at.bar == 0 && getniffrattop(time) == 0 && !systemstartdone) {
          writesystemparts(at, false);
          systemstartdone = true;
        }
        if (greynote(it) && !includegreynotes) break;
        writechord(at, i, it.chord, offset);
        break;
      case MSCRIPT_CLEF:
        writeclef(it.clef, offset, veryfirst);
        // A stave that opens with a clef and has no key signature in its first bar gets an
        // explicit signature of no accidentals.
        if (veryfirst && mscrutil_firstksiginbar(&bar) < 0) writekeysig(0, 0);
        break;
      case MSCRIPT_KEYSIG: writekeysig(it.keysig.key, offset); break;
      case MSCRIPT_TIMESIG: writetimesig(it.timesig, offset); break;
      case MSCRIPT_BARLINE:
        if (!mscrutil_barisfictitious(at.sys, at.bar)) writebarline(it.barline);
        // Done even when the barline itself is fictitious and left out, since slurs may still run
        // on into the next system.
        if (at.bar == at.st->nofbars - 1) writesystemparts(at, true);
        break;
      default: environ_tm_insist(__FILE__, __LINE__);
    }
  }
  writedynamics(at, from, to);
  writehairpins(at, from, to, false);
}

// Cuts the items into runs of one time. Times 0, 0, impossible, 1/4 give items 0 to 2 at time 0
// and then item 3 at 1/4: an item without a time joins the run it stands in, and only a later time
// ends it.
void writebar(place& at) {
  const MScriptBar& bar = *at.br;
  fillinperbartables(at);
  at.barstart = mscriptendxofprevbar(*at.st, at.bar);
  int i = 0;
  int time = makeniffrat(0, 1);
  while (i < bar.nofitems) {
    int j = i;
    bool known = false;
    while (j < bar.nofitems) {
      const int t = itemtime(bar.items[j]);
      if (!niffratisimpossible(t)) {
        if (cmpniffrats(t, time) > 0) break;
        known = true;
      }
      ++j;
    }
    if (j == i) {  // the first item is later: a new group at its time
      // The bar does not begin at time 0. Taking the item's own time lets the next round accept
      // it, so the loop moves on.
      time = itemtime(bar.items[i]);
      continue;
    }
    // A run at time 0 made up of impossible times alone has no place in the bar and is left out.
    if (known) writesymbolsattime(at, i, j, time);
    i = j;
    if (i < bar.nofitems) time = itemtime(bar.items[i]);
  }
}

void writestave(place& at) {
  const MScriptStave& st = *at.st;
  writeliststart("staf");
  writechunkstart("sthd");
  if (st.invented) writeemptytag(TAG_INVISIBLE);
  // Makes the placement count from the page header, so the stave's left and top are page
  // coordinates and not relative to its system.
  writetagstart(TAG_ANCHOROVERRIDE, 4);
  writefourcc("pghd");
  writeabsplacement(mscriptunitstoniff(st.left), mscriptunitstoniff(st.top));
  writeshorttag(TAG_WIDTH, mscriptunitstoniff(st.width));
  writeshorttag(TAG_HEIGHT, mscriptunitstoniff(st.size));
  writebytetag(TAG_NUMSTAFFLINES, 5);
  writechunkend();
  // Cleared for each stave, as the entries are indexed by that stave's own dynamics. An id left
  // over would make an unrelated end look open.
  dynamicsinstaveinfo.assign(size_t(st.nofdynamics) + 1, -1);
  for (int b = 0; b < st.nofbars; ++b) {
    at.bar = b;
    at.br = &st.bars[b];
    writebar(at);
  }
  // The slices above mark where bars start, so the end of the last bar needs one more. Its time is
  // the start plus the bar's actual length: 3/4 and 4/4 give (3 x 4 + 4 x 4) / 16 = 28/16.
  if (st.nofbars > 0) {
    const MScriptBar& last = st.bars[st.nofbars - 1];
    const int actual = mscrptio_actualbartime(&last);
    int64_t n = 0, d = 1;
    if (!niffratisimpossible(last.starttime)) {
      n = getniffrattop(last.starttime);
      d = getniffratbottom(last.starttime);
    }
    if (!niffratisimpossible(actual)) {
      n = n * getniffratbottom(actual) + int64_t(getniffrattop(actual)) * d;
      d *= getniffratbottom(actual);
    }
    writetimeslice(1, n, d, mscriptunitstoniff(mscriptwidthofpreviousbar(st, st.nofbars)), st.size);
  }
  writelistend();
}

void writeniffdata(const MScriptScore* score) {
  writeliststart("data");
  for (int p = 0; p < score->nofpages; ++p) {
    const MScriptPage& page = score->pages[p];
    // Must be set before the first conversion on the page, since mscriptunitstoniff reads it.
    spacing = page.spacing;
    writeliststart("page");
    writechunkstart("pghd");
    writeshorttag(TAG_WIDTH, mscriptunitstoniff(page.width));
    writeshorttag(TAG_HEIGHT, mscriptunitstoniff(page.height));
    // Two letters and five 32-bit values make 22 bytes; the size must follow any change to the
    // fields. The length is even, so no pad is needed.
    writetagstart(TAG_PRIVATE, 22);
    writeU8bitval('b');
    writeU8bitval('m');
    write32bitval(uint32_t(stroffsetof(page.imagefpath$)));
    write32bitval(uint32_t(prefers_getexptscandpi() * 4096));
    // Scaled to fixed point in 64 bits first, so the product does not overflow; negative values
    // then go out in two's complement.
    write32bitval(uint32_t(int64_t(page.skewangle) * 262144));
    write32bitval(uint32_t(int64_t(page.rowoffset) * 4));
    write32bitval(uint32_t(int64_t(page.coloffset) * 4));
    writechunkend();
    for (int y = 0; y < page.nofsystems; ++y) {
      const MScriptSystem& sys = page.systems[y];
      writeliststart("syst");
      writechunkstart("syhd");
      writeabsplacement(mscriptunitstoniff(sys.left), mscriptunitstoniff(sys.top));
      writeshorttag(TAG_WIDTH, mscriptunitstoniff(sys.width));
      writeshorttag(TAG_HEIGHT, mscriptunitstoniff(sys.height));
      writechunkend();
      for (int j = 0; j < sys.nofstaves; ++j) {
        place at{};
        at.score = score;
        at.page = p;
        at.system = y;
        at.sys = &sys;
        at.slot = j;
        // Staves are written in output order, and outindex gives the record that belongs in this
        // place.
        at.stave = sys.staves[j].outindex;
        tm_insist(at.stave >= 0 && at.stave < sys.nofstaves);
        at.st = &sys.staves[at.stave];
        // Parts go by output slot, not by stave record, and come from the map that
        // exptutil_makestavetopartmap builds before writing starts.
        const exptutil_partrange parts = exptutil_partsofstave(j);
        at.firstpart = parts.first;
        at.endpart = parts.end;
        writestave(at);
      }
      writelistend();
    }
    writelistend();
  }
  writelistend();
}

void writenifffile(const MScriptScore* score) {
  niffbeamid = nifftupletid = niffslurID = nifftieID = niffhairpinID = 0;
  out.clear();
  latent.clear();
  // The fonts and verse offsets need a spacing before any page is current.
  spacing = averagespacing(score);
  makefontentries(score);
  makestrings(score);
  // RIFX is the form of RIFF with the high byte first, as the integer writers above produce.
  writefourcc("RIFX");
  writelatentsizefield();
  writefourcc("NIFF");
  writeniffsetup(score);
  writeniffdata(score);
  writesizefield();
}

// Needs one record for each slur of the score before writing starts, since giveidtoslurtie writes
// ahead into the next system's table.
void setupslurtieIDs(const MScriptScore* score) {
  niffslursetc.assign(size_t(score->nofpages), {});
  for (int p = 0; p < score->nofpages; ++p) {
    niffslursetc[size_t(p)].resize(size_t(score->pages[p].nofsystems));
    for (int y = 0; y < score->pages[p].nofsystems; ++y)
      niffslursetc[size_t(p)][size_t(y)].assign(size_t(score->pages[p].systems[y].nofslurs), slurids{0, -1, -1});
  }
}

const char* mscripttonifffile(MScriptScore* score, const char* path, int grey) {
  includegreynotes = grey;
  try {
    setupslurtieIDs(score);
    dynamicsinstaveinfo.reserve(1);
  } catch (const std::bad_alloc&) {
    exptniff_tidyup();
    return "Xmemniff";
  }
  exptutil_makestavetopartmap(score);
  if (path == nullptr || path[0] == '\0') return "Xopenniff";
  // The file is built under another name and renamed only when complete, so a failure leaves an
  // existing file at path as it was.
  const std::string temporary = std::string(path) + ".part";
  FILE* f = getfpath_fopen(temporary.c_str(), "wb");
  if (f == nullptr) {
    exptniff_tidyup();
    return "Xopenniff";
  }
  const char* tag = nullptr;
  try {
    writenifffile(score);
  } catch (const std::bad_alloc&) {
    // The temporary file is still open here; the common path below closes and removes it.
    tag = "Xwritniff";
  } catch (...) {
    std::fclose(f);
    std::remove(temporary.c_str());
    exptniff_tidyup();
    // Other exceptions are passed on, but only after the file is closed and removed and the
    // module's memory released.
    throw;
  }
  if (tag == nullptr && std::fwrite(out.data(), 1, out.size(), f) != out.size()) tag = "Xwritniff";
  // Buffered data may reach the disk only now, so closing can fail even though the write
  // succeeded.
  if (std::fclose(f) != 0 && tag == nullptr) tag = "Xwritniff";
  if (tag == nullptr && std::rename(temporary.c_str(), path) != 0) tag = "Xwritniff";
  if (tag != nullptr) std::remove(temporary.c_str());
  exptniff_tidyup();
  // Null means success; otherwise the result is a string literal that the caller must not free.
  return tag;
}

}  // namespace

// The output buffer must hold MSCRIPT_STAVETEXTSIZE characters. Only chord names that go out as
// 'chrd' are changed; other texts are copied as they are.
void exptniff_convertstexttonifftext(const MScriptStaveText* text, char* outtext) {
  const size_t length = strnlen(text->text$, MSCRIPT_STAVETEXTSIZE - 1);
  std::memcpy(outtext, text->text$, length);
  outtext[length] = '\0';
  if (text->type != 1 || config_getniffgchordsastext()) return;
  // Chord names are cut to 31 characters.
  outtext[31] = '\0';
  const size_t n = std::strlen(outtext);
  // A flat is written as '@', both after the root and after the bass note: "Bb7/Ab" becomes
  // "B@7/A@". Only a 'b' in those two places is taken as a flat.
  if (n > 1 && outtext[1] == 'b') outtext[1] = '@';
  for (size_t i = 0; i + 2 < n; ++i)
    if (outtext[i] == '/' && outtext[i + 2] == 'b') outtext[i + 2] = '@';
}

const char* exptNIFFg_mscripttofile(MScriptScore* score, const char* path) {
  return mscripttonifffile(score, path, 1);
}

// Differs from the form above only in leaving out grey notes, the chords whose time is impossible.
const char* exptNIFFm_mscripttofile(MScriptScore* score, const char* path) {
  return mscripttonifffile(score, path, 0);
}

// Swapping with empty containers gives the memory back, where clear would keep the capacity for
// the life of the program. Each table is rebuilt at the start of the next export.
void exptniff_tidyup() {
  std::vector<std::vector<std::vector<slurids>>>().swap(niffslursetc);
  std::vector<int>().swap(dynamicsinstaveinfo);
  std::vector<beaminfo>().swap(beamsinbarinfo);
  std::vector<tupletinfo>().swap(tupletsinbarinfo);
  std::vector<int>().swap(voiceidsinbar);
  std::vector<int>().swap(graceoffsetsinbar);
  std::string().swap(stringbuffer);
  std::unordered_map<std::string, int>().swap(stringoffsets);
  std::vector<fontentry>().swap(fontentries);
  std::vector<fontsizestyle>().swap(fontsizestyles);
  std::vector<unsigned char>().swap(out);
  std::vector<size_t>().swap(latent);
}
