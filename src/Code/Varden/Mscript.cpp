// mscript: the score model, its adders and its queries; see Mscript.h.
#include "Code/Varden/Mscript.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Code/Varden/Config.h"
#include "Code/Varden/Environ.h"
#include "Code/Varden/Findhead.h"
#include "Code/Varden/Findbeam.h"
#include "Code/Varden/Findscal.h"
#include "Code/Varden/Findskew.h"
#include "Code/Varden/Findslur.h"
#include "Code/Varden/Findstav.h"
#include "Code/Varden/Findstem.h"
#include "Code/Varden/Fxdszsym.h"
#include "Code/Varden/Heapmem.h"
#include "Code/Varden/Intmath.h"
#include "Code/Varden/Mscrptio.h"
#include "Code/Varden/Onebpp.h"
#include "Code/Varden/Outstage.h"

// Holds the single score in memory, turning page pixels from the symbol finders into output units,
// answering queries about it and writing it to files. mscript_makeemptyscore comes first, then
// mscript_addpage, which builds the systems and staves; after that a stave is filled bar by bar
// with mscript_addemptybar, the item adders and mscript_barcomplete. Slurs, lyrics, texts and
// marks hang on systems or staves and need only the page. The adders work on the last page and
// raise a change counter as they go. mscript_output writes the wanted formats, and mscript_tidyup
// empties the score so that another can begin.
MScriptScore thescore;

namespace {

// Keeps d * 16384 in mscript_scaletooutput inside a 32-bit int: 131070 * 16384 is 2147450880,
// while 131072 * 16384 would already be 2^31 and overflow.
constexpr int kMaxDistance = 131070;
// The three steps are how many records of spare room an array gains when it is full, so that most
// additions need no new allocation. The room is kept apart from the count in use.
constexpr int kBarStep = 100;
constexpr int kItemStep = 2;
constexpr int kSlurStep = 20;

// Counts the model's changes through the adders and the tidy-up, so that
// readers may keep what they derived from it while it stays the same.
unsigned modelgeneration = 0;

// The list getters for bars copy their answers into these stores. A result is therefore valid only
// until the next call of the same getter, and changing it leaves the score as it was.
MScriptChord chordstore[MSCRIPT_CHORDSTORE];
MScriptClef clefstore[MSCRIPT_CLEFSTORE];
MScriptKeySig keysigstore[MSCRIPT_KEYSIGSTORE];

// The value is used directly as a position in the table; one outside 0 to n - 1 answers "?"
// instead of reading past the end.
const char* name(const char* const* names, int n, int v) { return v >= 0 && v < n ? names[v] : "?"; }

// A null source gives an empty text. strncpy writes no terminator when the source fills the space,
// so the last byte is set by hand; size must be at least 1.
void copytext(char* dst, int size, const char* src) {
  std::strncpy(dst, src ? src : "", size_t(size - 1));
  dst[size - 1] = '\0';
}

// The adders reach the score through here, which is why the change counter is raised in this
// helper. It goes up even when the caller then adds nothing, as with a slur that is too short.
MScriptPage& lastpage() {
  ++modelgeneration;
  tm_insist(thescore.pages != nullptr && thescore.nofpages > 0);
  return thescore.pages[thescore.nofpages - 1];
}

MScriptSystem& systemof(int y) {
  MScriptPage& page = lastpage();
  tm_insist(y >= 0 && y < page.nofsystems);
  return page.systems[y];
}

MScriptStave& staveof(int y, int k) {
  MScriptSystem& sys = systemof(y);
  tm_insist(k >= 0 && k < sys.nofstaves);
  return sys.staves[k];
}

// The record of a page stave number.
MScriptStave& pagestave(int s) { return staveof(findstav_systemnum(s), findstav_staveinsystemnum(s)); }

// Fails when the stave has no bar yet, so mscript_addemptybar must come before the first item.
MScriptBar& lastbar(MScriptStave& st) {
  tm_insist(st.bars != nullptr && st.nofbars > 0);
  return st.bars[st.nofbars - 1];
}

// Grows an array from `count` to `newcount` records, zero-filled; the first
// growth allocates it.
template <class T>
void growarray(T** array, int count, int newcount) {
  // The array pointer is passed by address because growing can replace it. Take references to
  // records only after the growth, and let the caller update its own count or room.
  if (*array == nullptr)
    heapmem_zalloc(array, newcount * int(sizeof(T)));
  else
    heapmem_extendarray(array, int(sizeof(T)), count, newcount);
}

// Room goes 0, 2, 4 and so on: the third item of a bar triggers the second growth. The slot is
// cleared even when it is not fresh, because mscript_barcomplete can give up slots that still hold
// an old item. The caller sets the kind and the matching part.
MScriptBarItem& newitem(MScriptBar& bar) {
  if (bar.nofitems == bar.itemroom) {
    growarray(&bar.items, bar.itemroom, bar.itemroom + kItemStep);
    bar.itemroom += kItemStep;
  }
  MScriptBarItem& item = bar.items[bar.nofitems++];
  std::memset(&item, 0, sizeof item);
  return item;
}

// Grows a one-at-a-time array by one record and answers the new record.
template <class T>
T& growone(T** array, int32_t* count) {
  // There is no spare room here, so each addition resizes the array. The count goes up only after
  // the growth, which needs the old count to know where the new record starts.
  growarray(array, *count, *count + 1);
  return (*array)[(*count)++];
}

// The column takes part in the row too, since the stave's lines may lie at different rows from one
// column to the next.
geometry_point stavepoint(int s, int row, int column) {
  return geometry_point{mscript_convertstaverposn(s, row, column), mscript_convertstavecposn(s, column)};
}

int pointsizetooutput(int pointsize) { return idiv(16 * pointsize, findscal_getspacing()); }

void fillbox(geometry_box* box, int left, int top, int right, int bottom) { *box = geometry_box{left, top, right, bottom}; }

// Dynamics and flow controls share their layout.
void fillmark(MScriptDynamic* d, int s, int type, int left, int top, int right, int bottom) {
  // Row and column are those of the middle of the box, and c0 and c1 are its left and right edges
  // in output units. The box itself stays in page pixels.
  const int g = (left + right) / 2, r = (top + bottom) / 2;
  d->type = static_cast<unsigned char>(type);
  d->r = mscript_convertstaverposn(s, r, g);
  d->c = mscript_convertstavecposn(s, g);
  d->c0 = mscript_convertstavecposn(s, left);
  d->c1 = mscript_convertstavecposn(s, right);
  fillbox(&d->box, left, top, right, bottom);
}

// Page, system and stave are checked on the way by mscript_getsstave, so a wrong index at any
// level is a failed check.
MScriptBar& checkedbar(int p, int y, int s, int b) {
  MScriptStave* st = mscript_getsstave(p, y, s);
  tm_insist(b >= 0 && b < st->nofbars);
  return st->bars[b];
}

// For these types the object's index is a symbol number of fxdszsym, so cost and box can be asked
// there without looking at the exact type.
int isfsstype(int type) {
  return mocgcalc_typeiskeysig(type) || mocgcalc_typeisaccidental(type) || mocgcalc_typeisflag(type) ||
         mocgcalc_typeistimesig(type) || mocgcalc_typeisclef(type) || mocgcalc_typeisexpression(type) ||
         mocgcalc_typeisarest(type);
}

// The plain counts read the model without a failed check; an index outside
// it (a model not built, or freed) counts nothing rather than reading
// outside the arrays.
const MScriptPage* pageornull(int p) {
  return thescore.pages != nullptr && p >= 0 && p < thescore.nofpages ? &thescore.pages[p] : nullptr;
}
const MScriptSystem* systemornull(int p, int y) {
  const MScriptPage* page = pageornull(p);
  return page && y >= 0 && y < page->nofsystems ? &page->systems[y] : nullptr;
}
// A null from the level above is passed on, so only the last index needs testing here.
const MScriptStave* staveornull(int p, int y, int s) {
  const MScriptSystem* sys = systemornull(p, y);
  return sys && s >= 0 && s < sys->nofstaves ? &sys->staves[s] : nullptr;
}

// Stands for "no box": the four sides are INT_MIN, which callers must test for before doing
// arithmetic with them.
geometry_box lowestbox() { return geometry_box{INT_MIN, INT_MIN, INT_MIN, INT_MIN}; }

// The index is checked against the number of symbols before fxdszsym_isaccidental is asked, so a
// stale or negative index answers false.
int isaccidentalsymbol(const MusicObjectIndex& m) {
  return mocgcalc_typeisaccidental(m.type) && m.index >= 0 && m.index < fxdszsym_nofsymbols() &&
         fxdszsym_isaccidental(m.index);
}

}  // namespace

const char* mscript_noteshapename(int v) {
  // The order of the names is the numbering of the note shapes, so a name can't be moved without
  // changing what a stored value prints as.
  static const char* const names[] = {"Breve", "SBreve", "Minim", "Solid", "Grace", "BreveRest", "SBreveRest",
                                      "MinimRest", "CrotchetRest", "QuaverRest", "SQuaverRest", "DSQuaverRest",
                                      "HDSQuaverRest", "MultiBarRest", "InvisibleRest"};
  // The count is given by hand here and in the functions below; a name added without raising it
  // would come out as "?".
  return name(names, 15, v);
}
const char* mscript_accidentalname(int v) {
  static const char* const names[] = {"None", "Sharp", "Flat", "Natural", "DoubleSharp", "DoubleFlat",
                                      "NaturalSharp", "NaturalFlat"};
  return name(names, 8, v);
}
const char* mscript_clefshapename(int v) {
  static const char* const names[] = {"Treble", "Bass", "Alto", "TrebleUp8", "TrebleDown8", "BassUp8", "BassDown8"};
  return name(names, 7, v);
}
const char* mscript_barlinetypename(int v) {
  static const char* const names[] = {"Single", "Double", "Leftrepeat", "Rightrepeat", "Backtobackrepeat",
                                      "ThinThick"};
  return name(names, 6, v);
}
const char* mscript_dynamictypename(int v) {
  // The two hairpins come before the lettered dynamics, and the positions must follow the
  // numbering of the dynamic types.
  static const char* const names[] = {"Hairpindim", "Hairpincres", "Dyn_pppp", "Dyn_ppp", "Dyn_pp", "Dyn_p",
                                      "Dyn_mp", "Dyn_mf", "Dyn_f", "Dyn_ff", "Dyn_fff", "Dyn_ffff", "Dyn_fp",
                                      "Dyn_sf", "Dyn_fz", "Dyn_sfz", "Dyn_sffz", "Dyn_sfp", "Dyn_sfpp"};
  return name(names, 19, v);
}
const char* mscript_flowcontroltypename(int v) {
  static const char* const names[] = {"Coda", "Segno", "Ending1", "Ending2", "Ending3", "Ending4"};
  return name(names, 6, v);
}
const char* mscript_floatingsymboltypename(int v) {
  static const char* const names[] = {"PedalEngage", "PedalRelease", "PedalVariable", "OrnamentTrill",
                                      "OrnamentUpperMordent", "OrnamentLowerMordent", "OrnamentTurn",
                                      "OrnamentInvertedTurn"};
  return name(names, 8, v);
}

// ---------------------------------------------------------------- conversions

int mscript_scaletooutput(int d) {
  tm_insist(d >= -kMaxDistance && d <= kMaxDistance);
  const int spacing = findscal_getspacing();
  tm_insist(spacing > 0);
  // Dividing by twice the spacing and doubling afterwards makes the result even. With d = 10 and a
  // spacing of 20 it is 2 * (163840 / 40) = 8192.
  return 2 * idiv(d * 16384, 2 * spacing);
}

// Measured from the stave's left end; a column to the left of it becomes 0, not a negative
// position.
int mscript_convertstavecposn(int s, int column) {
  return mscript_scaletooutput(imax(0, column - findstav_leftposn(s)));
}

// Rows count from the top line, 16 units to a line gap, and are negative above it. With five
// lines, the top at 100, the bottom at 180 and p = 20, row 120 gives 16 and row 160 gives -16 + 64
// = 48.
int mscript_convertstaverposn(int s, int row, int column) {
  const int t = findstav_toplineposn(s, column), b = findstav_botlineposn(s, column);
  const int n = findstav_noflines(s), p = findscal_forstavepercent(s, 100);
  tm_insist(p > 0);
  // The row is measured from whichever outer line is nearer, so an inexact spacing adds up over
  // half the stave at most instead of its whole height.
  if (row < (t + b) / 2) return idiv(16 * (row - t), p);
  return idiv(16 * (row - b), p) + 16 * (n - 1);
}

// The skew is taken out first and the clamp applied after it, as the turn can push a point near
// the edge to a negative row or column.
geometry_point mscript_convertpageposn(geometry_point p) {
  int r = 0, c = 0;
  findskew_deskew(p.row, p.column, &r, &c);
  return geometry_point{mscript_scaletooutput(imax(0, r)), mscript_scaletooutput(imax(0, c))};
}

// -------------------------------------------------------------------- adders

void mscript_makeemptyscore(const char* title) {
  ++modelgeneration;
  // Only one score exists at a time: after an earlier one, mscript_tidyup must have run, since it
  // is what sets pages back to null.
  tm_insist(thescore.pages == nullptr);
  mscrptio_filldefaultscore(&thescore);
  copytext(thescore.title$, MSCRIPT_TITLESIZE, title);
  // Room for exactly one page is made now, but the count stays 0, so the adders that need a page
  // fail until mscript_addpage has filled it.
  heapmem_zalloc(&thescore.pages, int(sizeof(MScriptPage)));
  thescore.nofpages = 0;
  thescore.preedit = 1;
}

void mscript_cleanupbraces(MScriptSystem* sys) {
  ++modelgeneration;
  // In a run of joined staves only the lowest join survives, so a brace spans two staves. Flags 1,
  // 1, 0 become 0, 1, 0.
  for (int j = 0; j + 1 < sys->nofstaves; ++j)
    if (sys->staves[j].joinedtobelow && sys->staves[j + 1].joinedtobelow) sys->staves[j].joinedtobelow = 0;
  // The lowest stave has none below it to be joined to.
  if (sys->nofstaves > 0) sys->staves[sys->nofstaves - 1].joinedtobelow = 0;
}

// Evens out the joins between systems of the same layout by a majority vote for each stave
// position. Two neighbouring joins can't both win: mscript_cleanupbraces has left at most one of
// them in each system, and both would need more than half the votes.
void bracevoteonregularsystems(MScriptPage* page) {
  if (page->nofsystems <= 0) return;
  const int size = page->systems[0].nofstaves;
  // Counts only the unbroken run of systems at the top that have as many staves as the first.
  // Sizes 2, 2, 3, 2 give 2, and the last two systems neither vote nor change.
  int regular = 0;
  while (regular < page->nofsystems && page->systems[regular].nofstaves == size) ++regular;
  for (int j = 0; j < size && j < MSCRIPT_MAXSTAVEPOSITIONS; ++j) {
    int votes = 0;
    for (int y = 0; y < regular; ++y) votes += page->systems[y].staves[j].joinedtobelow ? 1 : 0;
    // Needs a true majority: 2 votes of 3 keep the join (4 > 3), while 1 of 2 is a tie and removes
    // it.
    const unsigned char keep = 2 * votes > regular ? 1 : 0;
    for (int y = 0; y < regular; ++y) page->systems[y].staves[j].joinedtobelow = keep;
  }
}

// Builds the page from the finders' results, so scale, skew and staves must be known by now. It
// works once for each score, as the page count must still be 0.
void mscript_addpage(const char* imagepath) {
  ++modelgeneration;
  tm_insist(thescore.pages != nullptr && thescore.nofpages == 0);
  MScriptPage& page = thescore.pages[0];
  tm_insist(page.systems == nullptr);
  std::memset(&page, 0, sizeof page);
  page.origwidth = onebpp_getwidth();
  page.origheight = onebpp_getheight();
  // The bottom right corner is converted as a point, so the page's size in output units is that of
  // the straightened page.
  const geometry_point corner = mscript_convertpageposn(geometry_point{page.origheight, page.origwidth});
  page.width = corner.column;
  page.height = corner.row;
  page.skewangle = findskew_getskew();
  page.rowoffset = findskew_rowoffset();
  page.coloffset = findskew_coloffset();
  page.spacing = findscal_getspacing();
  // A longer path is cut: the record keeps 263 characters.
  copytext(page.imagefpath$, MSCRIPT_PATHSIZE, imagepath);
  const int nsys = findstav_nofsystems();
  thescore.nofpages = 1;
  heapmem_zalloc(&page.systems, nsys * int(sizeof(MScriptSystem)));
  page.nofsystems = nsys;
  for (int y = 0; y < nsys; ++y) {
    MScriptSystem& sys = page.systems[y];
    mscrptio_filldefaultsystem(&sys);
    geometry_point corners[4];
    findstav_systemposition(y, corners);
    // Corner 0 gives the top left; the row of corner 1 and the column of corner 2 then give height
    // and width as differences after straightening.
    const geometry_point tl = mscript_convertpageposn(corners[0]);
    sys.top = tl.row;
    sys.left = tl.column;
    sys.height = mscript_convertpageposn(corners[1]).row - sys.top;
    sys.width = mscript_convertpageposn(corners[2]).column - sys.left;
    const int n = findstav_systemsize(y);
    heapmem_zalloc(&sys.staves, n * int(sizeof(MScriptStave)));
    sys.nofstaves = n;
    for (int k = 0; k < n; ++k) {
      MScriptStave& st = sys.staves[k];
      const int s = findstav_stavefromsys(y, k);
      mscrptio_filldefaultstave(&st);
      findstav_staveposition(y, k, corners);
      st.top = mscript_convertpageposn(corners[0]).row;
      // Left edge and width come from the system, not from the stave's own corners, so that the
      // staves of a system line up exactly.
      st.left = sys.left;
      st.width = sys.width;
      // The size is four line gaps, the height of a five-line stave, whatever number of lines the
      // stave has.
      st.size = mscript_scaletooutput(4 * fxdpttoint(findstav_spacingforstave(s)));
      st.joinedtobelow = findstav_bracetonext(s) ? 1 : 0;
    }
    mscript_cleanupbraces(&sys);
  }
  // The vote needs the staves of the whole page, so it waits until the loop is done. With raw
  // output the joins stay as each system had them.
  if (!config_mrorawoutput()) bracevoteonregularsystems(&page);
}

// Opens the bar that later item adders fill. The 101st bar of a stave makes the array grow to 200,
// and pointers to earlier bars may then be out of date.
void mscript_addemptybar(int y, int k) {
  MScriptStave& st = staveof(y, k);
  if (st.nofbars == st.barroom) {
    growarray(&st.bars, st.barroom, st.barroom + kBarStep);
    st.barroom += kBarStep;
  }
  mscrptio_filldefaultbar(&st.bars[st.nofbars++]);
}

void mscript_addbarchords(int y, int k, const MScriptChord* chords, int count) {
  MScriptBar& bar = lastbar(staveof(y, k));
  const int s = findstav_stavefromsys(y, k);
  for (int i = 0; i < count; ++i) {
    environ_mtask();
    MScriptBarItem& item = newitem(bar);
    item.kind = MSCRIPT_CHORD;
    // The chord is copied first and then changed in place, so the caller's list stays in pixels.
    item.chord = chords[i];
    MScriptChord& c = item.chord;
    // Stem ends may differ in column on a skewed page, so their middle stands for the chord.
    const int col = (c.stemtop.column + c.stembottom.column) / 2;
    // A rest has no heads to sort and no accidentals to scale; its position is the middle between
    // the two stem points.
    if (mscrptio_chordisarest(&c)) {
      c.flagposn = stavepoint(s, (c.stemtop.row + c.stembottom.row) / 2, col);
      continue;
    }
    mscrptio_sortnheadsinchord(&c);
    c.headend = mscrptio_headendofchord(&c);
    c.flagposn.column = mscript_convertstavecposn(s, col);
    // The flag sits at the free end of the stem: the top when the stem goes up, the bottom when it
    // goes down.
    c.flagposn.row = mscript_convertstaverposn(s, c.stemup ? c.stemtop.row : c.stembottom.row, col);
    // The accidental distances arrive in pixels and are overwritten with output units, so this may
    // run only once for a chord. The second bound keeps a too large note count inside the array.
    for (int n = 0; n < c.nofnotes && n < MSCRIPT_MAXNOTES; ++n)
      c.notes[n].accid_dc = mscript_scaletooutput(c.notes[n].accid_dc);
  }
}

void mscript_addclef(int y, int k, const MScriptClef* clef) {
  MScriptBarItem& item = newitem(lastbar(staveof(y, k)));
  item.kind = MSCRIPT_CLEF;
  item.clef = *clef;
  // The centre is worked out from pagecentre, which itself stays in page pixels, as it does for
  // key and time signatures.
  item.clef.centre = stavepoint(findstav_stavefromsys(y, k), clef->pagecentre.row, clef->pagecentre.column);
  item.clef.timeslice = impossibleniffrat();
}

// The key is only provisional: mscript_barcomplete may still drop it when it stands inside a line.
// The pixel centre kept in the copy is what that decision uses.
void mscript_addkeysig(int y, int k, const MScriptKeySig* key) {
  MScriptBarItem& item = newitem(lastbar(staveof(y, k)));
  item.kind = MSCRIPT_KEYSIG;
  item.keysig = *key;
  item.keysig.centre = stavepoint(findstav_stavefromsys(y, k), key->pagecentre.row, key->pagecentre.column);
  item.keysig.timeslice = impossibleniffrat();
}

void mscript_addtimesig(int y, int k, const MScriptTimeSig* time) {
  MScriptBarItem& item = newitem(lastbar(staveof(y, k)));
  item.kind = MSCRIPT_TIMESIG;
  item.timesig = *time;
  item.timesig.centre = stavepoint(findstav_stavefromsys(y, k), time->pagecentre.row, time->pagecentre.column);
  item.timesig.timeslice = impossibleniffrat();
}

// The barline has to end up as the last item of its bar, because mscript_barcomplete insists on it
// when the next bar is closed and mscript_getbarlineatendofbar looks only there.
void mscript_addbarlineset(int y, int k, const MScriptBarline* barline, int leftedge, int rightedge) {
  MScriptBarItem& item = newitem(lastbar(staveof(y, k)));
  const int s = findstav_stavefromsys(y, k);
  item.kind = MSCRIPT_BARLINE;
  MScriptBarline& b = item.barline;
  b = *barline;
  // The edges stay in page pixels, since keyatbarhead compares the right edge with the pixel
  // centre of a key in the following bar.
  b.leftedge = leftedge;
  b.rightedge = rightedge;
  // The row is replaced by that of the stave's middle at this column, so the barline is centred on
  // the stave even when it was seen only in part.
  b.origcentre.row = findstav_middleposn(s, b.origcentre.column);
  b.leftlinex = mscript_scaletooutput(imax(0, barline->leftlinex));
  b.rightlinex = mscript_scaletooutput(imax(0, barline->rightlinex));
  b.timeslice = impossibleniffrat();
}

namespace {

// A key signature soon after the bar's opening barline (room for the
// naturals that cancel the old key) and well clear of the first chord's
// heads is a printed key change; one near the heads may be the first
// notes' accidentals read as a key.
bool keyatbarhead(const MScriptBar& bar, const MScriptKeySig& key, int start) {
  const int S = findscal_percent(100);
  // Takes each sharp or flat as one spacing wide, with the sign of the key ignored. With S = 20
  // and a key of -3, half is 30, so a centre at 200 spans 170 to 230.
  const int half = std::abs(key.key) * S / 2;
  const int left = key.pagecentre.column - half, right = key.pagecentre.column + half;
  // The key may begin from half a spacing before the barline's edge to six spacings after it. With
  // S = 20 and start at 150, left must lie from 140 to 270.
  if (start < 0 || left < start - S / 2 || left - start > 6 * S) return false;
  for (int i = 0; i < bar.nofitems; ++i) {
    if (bar.items[i].kind != MSCRIPT_CHORD) continue;
    const MScriptChord& c = bar.items[i].chord;
    int x = (c.stemtop.column + c.stembottom.column) / 2;
    // Moves from the stem to the middle of the heads, which lie left of an upward stem and right
    // of a downward one. A virtual stem is left where it is.
    if (!c.virtualstem) x += c.stemup ? -findscal_percent(60) : findscal_percent(60);
    // With S = 20 and the key ending at 230, a chord at 245 rejects the key and one at 250 does
    // not. A chord to the left of the key rejects it too, as the difference is negative.
    if (x - right < S) return false;
  }
  return true;
}

}  // namespace

// Closes the last bar of a stave and answers its number of beam groups. Doubtful keys are dropped
// first, then the items are sorted, then the beams are numbered and their ends marked. Call it
// before the next bar is opened, since it works on the last bar only.
int mscript_barcomplete(int y, int k) {
  MScriptStave& st = staveof(y, k);
  MScriptBar& bar = lastbar(st);
  bool special = st.nofbars == 1;
  if (!special) {
    const MScriptBar& prev = st.bars[st.nofbars - 2];
    // The type and edge of the previous barline decide what happens to keys here, so the previous
    // bar must already end with its barline.
    tm_insist(prev.nofitems > 0 && prev.items[prev.nofitems - 1].kind == MSCRIPT_BARLINE);
    special = prev.items[prev.nofitems - 1].barline.type != Single;
  }
  bool chord = false, clef = false;
  for (int i = 0; i < bar.nofitems; ++i) {
    chord = chord || bar.items[i].kind == MSCRIPT_CHORD;
    clef = clef || bar.items[i].kind == MSCRIPT_CLEF;
  }
  // A key change inside a line counts at its start, after a special
  // barline, together with a clef, or standing clear at the bar's head.
  if (!special && chord && !clef) {
    const MScriptBar& prev = st.bars[st.nofbars - 2];
    const int start = prev.items[prev.nofitems - 1].barline.rightedge;
    for (int i = 0; i < bar.nofitems;) {
      if (bar.items[i].kind == MSCRIPT_KEYSIG && !keyatbarhead(bar, bar.items[i].keysig, start)) {
        // The last item fills the hole, which breaks the left-to-right order; the sort below
        // restores it, so the removal has to come first. Only keys are taken out and keyatbarhead
        // looks only at chords, so starting again from 0 can't change an earlier verdict.
        bar.items[i] = bar.items[--bar.nofitems];
        i = 0;
      } else {
        ++i;
      }
    }
  }
  mscrptio_sortbarleftright(&bar);
  // From here the beam ids in the bar must be 0 to groups - 1 with none unused, or the check for a
  // first chord below fails.
  const int groups = mscrptio_sortoutbeamidsinbar(&bar);
  for (int g = 0; g < groups; ++g) {
    int first = -1, last = -1;
    for (int i = 0; i < bar.nofitems; ++i) {
      if (bar.items[i].kind != MSCRIPT_CHORD || bar.items[i].chord.beam.id != g) continue;
      MScriptBeam& beam = bar.items[i].chord.beam;
      // Each chord of a group first gets at least one beam on both sides; then the outer sides of
      // the two ends are cleared. Three chords end with left and right counts of 0 and 1, 1 and 1,
      // 1 and 0, or more where several beams were read.
      makeatleast(1, &beam.nofleft);
      makeatleast(1, &beam.nofright);
      if (first < 0) first = i;
      last = i;
    }
    tm_insist(first >= 0);
    bar.items[first].chord.beam.nofleft = 0;
    bar.items[last].chord.beam.nofright = 0;
  }
  return groups;
}

void mscript_addslur(int s, geometry_point left, geometry_point right, int radius) {
  const int y = findstav_systemnum(s), k = findstav_staveinsystemnum(s);
  MScriptSystem& sys = systemof(y);
  geometry_point sc[4], tc[4];
  findstav_systemposition(y, sc);
  findstav_staveposition(y, k, tc);
  // Slurs belong to the system, so the distance from the system's top to the stave's top is added
  // to rows that were measured from the stave.
  const int drop = mscript_scaletooutput(tc[0].row - sc[0].row);
  geometry_point l = stavepoint(s, left.row, left.column), r = stavepoint(s, right.row, right.column);
  l.row += drop;
  r.row += drop;
  // Shorter than half a spacing, or reversed: not a slur.
  if (r.column - l.column <= unitsperstavespacing / 2) return;
  if (sys.nofslurs == sys.slurroom) {
    growarray(&sys.slurs, sys.slurroom, sys.slurroom + kSlurStep);
    sys.slurroom += kSlurStep;
  }
  MScriptSlurEtc& slur = sys.slurs[sys.nofslurs++];
  mscrptio_filldefaultsluretc(&slur);
  slur.leftpt = l;
  slur.rightpt = r;
  slur.radius = mscript_scaletooutput(radius);
  slur.pageleft = left;
  slur.pageright = right;
  slur.pageradius = radius;
  // Half the sum of the row and column distances, rounded up, is at least half the straight
  // distance between the ends, the least radius a circle through both can have. Distances of 20
  // and 100 give 60.
  const int h = (std::abs(l.row - r.row) + std::abs(l.column - r.column) + 1) / 2;
  // The sign of the radius is kept while its size is raised to h: with h = 60, 40 becomes 60 and
  // -40 becomes -60. A radius of 0 is treated as negative.
  if (slur.radius > 0)
    makeatleast(h, &slur.radius);
  else
    makeatmost(&slur.radius, -h);
}

int mscript_addemptylyricline(int s, geometry_point bottomleft, geometry_point bottomright, int pointsize, int style) {
  MScriptStave& st = pagestave(s);
  MScriptLyricLine& line = growone(&st.lyriclines, &st.noflyriclines);
  mscrptio_filldefaultlyricline(&line);
  // A slightly tilted line gets one height, taken at the middle between its two ends.
  line.abot = mscript_convertstaverposn(s, (bottomleft.row + bottomright.row) / 2,
                                        (bottomleft.column + bottomright.column) / 2);
  line.height = pointsizetooutput(pointsize);
  line.style = style;
  line.bottomleft = bottomleft;
  line.bottomright = bottomright;
  // Answers the new number of lines, so the line just added has this number less one when passed
  // to mscript_addlyricelement, which counts from 0.
  return st.noflyriclines;
}

void mscript_addlyricelement(int s, int l, int extender, int leftcolumn, int rightcolumn, const char* text,
                             int hyphenated, int centrecolumn, geometry_box box) {
  MScriptStave& st = pagestave(s);
  tm_insist(l >= 0 && l < st.noflyriclines);
  MScriptLyricLine& line = st.lyriclines[l];
  MScriptLyricElement& e = growone(&line.elements, &line.nofelements);
  e.extender = extender ? 1 : 0;
  e.c0 = mscript_convertstavecposn(s, leftcolumn);
  e.c1 = mscript_convertstavecposn(s, rightcolumn);
  e.box = box;
  copytext(e.text$, MSCRIPT_LYRICTEXTSIZE, text);
  // The hyphen goes on only while there is room: 30 characters become 31 and a terminator. A
  // longer text stays without it.
  if (hyphenated && std::strlen(e.text$) <= 30) std::strcat(e.text$, "-");
  e.midc = mscript_convertstavecposn(s, centrecolumn);
}

void mscript_addstavetext(int s, int leftrow, int leftcolumn, int rightrow, int rightcolumn, int pointsize, int style,
                          int type, const char* text) {
  MScriptStave& st = pagestave(s);
  MScriptStaveText& t = growone(&st.texts, &st.noftexts);
  mscrptio_filldefaultstavetext(&t);
  t.abot = mscript_convertstaverposn(s, leftrow, leftcolumn);
  // Not clamped like mscript_convertstavecposn, so a text that starts left of the stave keeps a
  // negative position. Both ends are set to the start; the right end survives only in bottomright.
  t.c0 = t.c1 = mscript_scaletooutput(leftcolumn - findstav_leftposn(s));
  t.height = pointsizetooutput(pointsize);
  t.bottomleft = geometry_point{leftrow, leftcolumn};
  t.bottomright = geometry_point{rightrow, rightcolumn};
  t.style = style;
  t.type = static_cast<unsigned char>(type);
  copytext(t.text$, MSCRIPT_STAVETEXTADDED, text);
}

void mscript_adddynamic(int s, int type, int left, int top, int right, int bottom) {
  MScriptStave& st = pagestave(s);
  MScriptDynamic& d = growone(&st.dynamics, &st.nofdynamics);
  mscrptio_filldefaultdynamic(&d);
  fillmark(&d, s, type, left, top, right, bottom);
}

void mscript_addflowcontrol(int s, int type, int left, int top, int right, int bottom) {
  MScriptStave& st = pagestave(s);
  MScriptFlowControl& d = growone(&st.flowcontrols, &st.nofflowcontrols);
  mscrptio_filldefaultflowcontrol(&d);
  fillmark(&d, s, type, left, top, right, bottom);
}

void mscript_addfloatingsymbol(int s, int type, int left, int top, int right, int bottom) {
  MScriptStave& st = pagestave(s);
  MScriptFloatingSymbol& f = growone(&st.floatingsymbols, &st.noffloatingsymbols);
  mscrptio_filldefaultfloatingsymbol(&f);
  // Unlike dynamics, a floating symbol is stored as one point, the middle of its box, without left
  // and right ends.
  const int g = (left + right) / 2;
  f.type = static_cast<unsigned char>(type);
  f.r = mscript_convertstaverposn(s, (top + bottom) / 2, g);
  f.c = mscript_convertstavecposn(s, g);
  fillbox(&f.box, left, top, right, bottom);
}

// ------------------------------------------------------------------- queries

MScriptScore* mscript_getscore() { return &thescore; }
int mscript_nofpages() { return thescore.nofpages; }

// Answers a pointer into the score itself. Changes made through it, or through the system, stave
// and bar pointers below, do not raise mscript_generation.
MScriptPage* mscript_getpage(int p) {
  tm_insist(p >= 0 && p < thescore.nofpages);
  return &thescore.pages[p];
}
int mscript_nofsystems(int p) {
  const MScriptPage* page = pageornull(p);
  return page ? page->nofsystems : 0;
}

MScriptSystem* mscript_getsystem(int p, int y) {
  MScriptPage* page = mscript_getpage(p);
  tm_insist(y >= 0 && y < page->nofsystems);
  return &page->systems[y];
}
int mscript_nofslursinsystem(int p, int y) {
  const MScriptSystem* sys = systemornull(p, y);
  return sys ? sys->nofslurs : 0;
}

// Answers a copy, so it stays valid when the slur array grows later.
MScriptSlurEtc mscript_getslur(int p, int y, int i) {
  MScriptSystem* sys = mscript_getsystem(p, y);
  tm_insist(i >= 0 && i < sys->nofslurs);
  return sys->slurs[i];
}
int mscript_nofstavesinsystem(int p, int y) {
  const MScriptSystem* sys = systemornull(p, y);
  return sys ? sys->nofstaves : 0;
}

MScriptStave* mscript_getsstave(int p, int y, int s) {
  MScriptSystem* sys = mscript_getsystem(p, y);
  tm_insist(s >= 0 && s < sys->nofstaves);
  return &sys->staves[s];
}
int mscript_nofbarsinstave(int p, int y, int s) {
  const MScriptStave* st = staveornull(p, y, s);
  return st ? st->nofbars : 0;
}

MScriptBar* mscript_getbar(int p, int y, int s, int b) { return &checkedbar(p, y, s, b); }

MScriptChord* mscript_getchordsinbar(int p, int y, int s, int b, int* count) {
  const MScriptBar& bar = checkedbar(p, y, s, b);
  int n = 0;
  // Chords beyond the size of the store are left out without notice. The order is that of the
  // items, which is left to right once the bar is complete.
  for (int i = 0; i < bar.nofitems && n < MSCRIPT_CHORDSTORE; ++i)
    if (bar.items[i].kind == MSCRIPT_CHORD) chordstore[n++] = bar.items[i].chord;
  *count = n;
  return chordstore;
}

// Clefs have a store of their own, as keys do, so a chord list fetched before stays valid.
MScriptClef* mscript_getclefsinbar(int p, int y, int s, int b, int* count) {
  const MScriptBar& bar = checkedbar(p, y, s, b);
  int n = 0;
  for (int i = 0; i < bar.nofitems && n < MSCRIPT_CLEFSTORE; ++i)
    if (bar.items[i].kind == MSCRIPT_CLEF) clefstore[n++] = bar.items[i].clef;
  *count = n;
  return clefstore;
}

MScriptKeySig* mscript_getkeysigsinbar(int p, int y, int s, int b, int* count) {
  const MScriptBar& bar = checkedbar(p, y, s, b);
  int n = 0;
  for (int i = 0; i < bar.nofitems && n < MSCRIPT_KEYSIGSTORE; ++i)
    if (bar.items[i].kind == MSCRIPT_KEYSIG) keysigstore[n++] = bar.items[i].keysig;
  *count = n;
  return keysigstore;
}

MScriptTimeSig mscript_gettimesiginbar(int p, int y, int s, int b, int* found) {
  const MScriptBar& bar = checkedbar(p, y, s, b);
  MScriptTimeSig t;
  std::memset(&t, 0, sizeof t);
  *found = 0;
  // Only the first time signature in item order is answered; without one the result is zeroed and
  // found is 0.
  for (int i = 0; i < bar.nofitems; ++i)
    if (bar.items[i].kind == MSCRIPT_TIMESIG) {
      t = bar.items[i].timesig;
      *found = 1;
      break;
    }
  return t;
}

MScriptBarline mscript_getbarlineatendofbar(int p, int y, int s, int b, int* found) {
  const MScriptBar& bar = checkedbar(p, y, s, b);
  MScriptBarline t;
  std::memset(&t, 0, sizeof t);
  *found = 0;
  if (bar.nofitems > 0) {
    const MScriptBarItem& last = bar.items[bar.nofitems - 1];
    // A barline marked as invented is reported as not found, the same as a bar that ends in
    // something else.
    if (last.kind == MSCRIPT_BARLINE && !last.barline.invented) {
      t = last.barline;
      *found = 1;
    }
  }
  return t;
}

int mscript_nofdynamicsinstave(int p, int y, int s) {
  const MScriptStave* st = staveornull(p, y, s);
  return st ? st->nofdynamics : 0;
}
MScriptDynamic mscript_getdynamic(int p, int y, int s, int i) {
  MScriptStave* st = mscript_getsstave(p, y, s);
  tm_insist(i >= 0 && i < st->nofdynamics);
  return st->dynamics[i];
}
int mscript_nofflowcontrolsinstave(int p, int y, int s) {
  const MScriptStave* st = staveornull(p, y, s);
  return st ? st->nofflowcontrols : 0;
}
MScriptFlowControl mscript_getflowcontrol(int p, int y, int s, int i) {
  MScriptStave* st = mscript_getsstave(p, y, s);
  tm_insist(i >= 0 && i < st->nofflowcontrols);
  return st->flowcontrols[i];
}
int mscript_noffloatingsymbolsinstave(int p, int y, int s) {
  const MScriptStave* st = staveornull(p, y, s);
  return st ? st->noffloatingsymbols : 0;
}
MScriptFloatingSymbol mscript_getfloatingsymbol(int p, int y, int s, int i) {
  MScriptStave* st = mscript_getsstave(p, y, s);
  tm_insist(i >= 0 && i < st->noffloatingsymbols);
  return st->floatingsymbols[i];
}
// Unlike the plain counts above, the lyric and text counts fail the check on a wrong page, system
// or stave number instead of answering 0.
int mscript_noflyriclines(int p, int y, int s) { return mscript_getsstave(p, y, s)->noflyriclines; }
MScriptLyricLine mscript_getlyricline(int p, int y, int s, int i) {
  MScriptStave* st = mscript_getsstave(p, y, s);
  tm_insist(i >= 0 && i < st->noflyriclines);
  // The copy shares its elements pointer with the score, so its elements must not be used after
  // another is added or the score is tidied up.
  return st->lyriclines[i];
}
int mscript_noflyricelements(int p, int y, int s, int l) {
  MScriptStave* st = mscript_getsstave(p, y, s);
  tm_insist(l >= 0 && l < st->noflyriclines);
  return st->lyriclines[l].nofelements;
}
MScriptLyricElement mscript_getlyricelement(int p, int y, int s, int l, int i) {
  MScriptStave* st = mscript_getsstave(p, y, s);
  tm_insist(l >= 0 && l < st->noflyriclines);
  tm_insist(i >= 0 && i < st->lyriclines[l].nofelements);
  return st->lyriclines[l].elements[i];
}
int mscript_nofstavetexts(int p, int y, int s) { return mscript_getsstave(p, y, s)->noftexts; }
MScriptStaveText mscript_getstavetext(int p, int y, int s, int i) {
  MScriptStave* st = mscript_getsstave(p, y, s);
  tm_insist(i >= 0 && i < st->noftexts);
  return st->texts[i];
}

// Passes the index on to the finder that owns the type. A type without a cost of its own, such as
// a barline, is not told apart from a cost of 0.
int mscript_getcostfrommoi(int type, int index) {
  if (isfsstype(type)) return fxdszsym_getcomparablecost(index);
  switch (type) {
    case MOC_STEM: return findstem_getcomparablecost(index);
    case MOC_NOTEHEAD: return findhead_getcomparablecost(index);
    case MOC_BEAM: return findbeam_getcomparablecost(index);
    case MOC_SLUR: return findslur_getcomparablecost(index);
    default: return 0;
  }
}

geometry_box mscript_getbboxfrommoi(int type, int index) {
  geometry_box box = lowestbox();
  if (isfsstype(type)) {
    fxdszsym_getboxofsymbol(index, &box.left, &box.top, &box.right, &box.bottom);
  } else if (type == MOC_NOTEHEAD) {
    int stave = 0, pitch = 0;
    findhead_getheadposition(index, &stave, &pitch, &box.left, &box.right);
    // A head has no stored top and bottom, so they are built around the row of its pitch, one line
    // gap high. A middle of 140 and a gap of 21 give 130 to 150.
    const int m = fxdpttoint(findstav_rposnofpitch(stave, pitch, (box.left + box.right) / 2));
    const int h = fxdpttoint(findstav_spacingforstave(stave));
    box.top = m - h / 2;
    box.bottom = m + h / 2;
  }
  return box;
}

int mscript_getcostfrommultiplemois(const MusicObjectIndex* list, int n) {
  tm_insist(n > 0);
  // Only the first object decides. Other kinds answer 0 before the limit of two is checked, so
  // longer lists are accepted for them.
  if (!isaccidentalsymbol(list[0])) return 0;
  tm_insist(n <= 2);
  int sum = 0;
  for (int i = 0; i < n; ++i) sum += fxdszsym_getcomparablecost(list[i].index);
  // The mean is cut to a whole number: costs of 30 and 41 give 35.
  return sum / n;
}

geometry_box mscript_getbboxfrommultiplemois(const MusicObjectIndex* list, int n) {
  tm_insist(n > 0);
  if (!isaccidentalsymbol(list[0])) return lowestbox();
  tm_insist(n <= 2);
  geometry_box box;
  fxdszsym_getboxofsymbol(list[0].index, &box.left, &box.top, &box.right, &box.bottom);
  for (int i = 1; i < n; ++i) {
    geometry_box other;
    fxdszsym_getboxofsymbol(list[i].index, &other.left, &other.top, &other.right, &other.bottom);
    // The result is the smallest box around both parts of an accidental that was found as two
    // symbols.
    box = geometry_bboxoftwoboxes(&box, &other);
  }
  return box;
}

// Compare values for equality only, since one call can raise the counter several times: adding a
// page with three systems raises it by 4, once for itself and once for each brace clean-up.
unsigned mscript_generation() { return modelgeneration; }

void mscript_tidyup() {
  ++modelgeneration;
  mscrptio_tidyup(&thescore);
  // The zeroing sets pages to null and the counts to 0, which mscript_makeemptyscore demands and
  // which makes the plain counts answer 0 from now on.
  std::memset(&thescore, 0, sizeof thescore);
}

namespace {
// The output formats in the order they are written, with the extension a
// format's file takes when it is not the first asked for.
struct outputformat {
  const char* name;
  const char16_t* extension;
};
// The positions are used as case numbers in mscript_output and as places in its list of wanted
// formats, so a new entry has to be added in both.
const outputformat outputformats[] = {
    {"MRO", u".mro"}, {"NIFF", u".nif"}, {"MXML", u".xml"}, {"MXML11", u".musicxml"}, {"MIDI", u".mid"}};

// The path with its extension (after the last dot of its last component)
// replaced by `extension`, or `extension` added.
std::u16string pathwithextension(const char16_t* path, const char16_t* extension) {
  std::u16string p = path != nullptr ? path : u"";
  const size_t slash = p.find_last_of(u'/');
  const size_t dot = p.find_last_of(u'.');
  // A dot in a folder name doesn't count, and a name that begins with its only dot keeps it.
  // "/out/song.mro" becomes "/out/song.mid", "/out.d/song" becomes "/out.d/song.mid" and "/a/.cfg"
  // becomes "/a/.cfg.mid".
  if (dot != std::u16string::npos && (slash == std::u16string::npos || dot > slash + 1)) p.erase(dot);
  return p + extension;
}
}  // namespace

// Answers null when the wanted formats were written, otherwise the tag of the first failure.
// Formats later in the table are then not tried, while earlier ones have already been through
// their writers.
const char* mscript_output(const char16_t* path) {
  // The format text is a list of names separated by blanks or commas;
  // each name counts only whole.
  bool wanted[5] = {};
  bool any = false;
  const std::string format = config_outputformat();
  size_t i = 0;
  while (i < format.size()) {
    while (i < format.size() && (format[i] == ' ' || format[i] == ',' || format[i] == '\t')) ++i;
    size_t j = i;
    while (j < format.size() && format[j] != ' ' && format[j] != ',' && format[j] != '\t') ++j;
    // Blanks at the end of the text leave an empty name here, which matches no format. Comparing
    // whole names keeps "MXML11" from asking for "MXML" as well.
    const std::string name = format.substr(i, j - i);
    for (int k = 0; k < 5; ++k)
      if (name == outputformats[k].name) wanted[k] = any = true;
    i = j;
  }
  if (!any) return "Xbadvrdncfg";
  // The preparation works on the one shared score, so raw MRO output skips it for the whole call,
  // including other formats wanted at the same time.
  if (!(wanted[0] && config_mrorawoutput())) {
    if (const char* tag = preparescoreforsdkoutput(&thescore)) return tag;
  }
  bool first = true;
  for (int k = 0; k < 5; ++k) {
    if (!wanted[k]) continue;
    // The first format written takes the path exactly as given, whatever its extension. The
    // table's order decides which is first: "MIDI, NIFF" with "/out/song.nif" writes NIFF there
    // and MIDI to "/out/song.mid".
    const std::u16string own = first ? std::u16string(path != nullptr ? path : u"")
                                     : pathwithextension(path, outputformats[k].extension);
    first = false;
    const char16_t* to = own.c_str();
    const char* tag = nullptr;
    switch (k) {
      case 0: tag = mscrptio_outputscore(&thescore, to); break;
      case 1: tag = exptNIFFg_mscripttofile(&thescore, to); break;
      case 2: tag = exptMXML_mscripttofile(&thescore, to); break;
      case 3: tag = exptMXML11_mscripttofile(&thescore, to); break;
      default: tag = exptMIDI_mscripttofile(&thescore, to, 0, nullptr); break;
    }
    if (tag != nullptr) return tag;
  }
  return nullptr;
}
