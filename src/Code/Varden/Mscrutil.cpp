// mscrutil: navigation, queries, ties, slur curves, copying; see Mscrutil.h.
#include "Code/Varden/Mscrutil.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Code/Varden/Environ.h"
#include "Code/Varden/Heapmem.h"
#include "Code/Varden/Intmath.h"
#include "Code/Varden/Mscrptio.h"

namespace {

// Size of the table of distinct tuplet IDs that mscrutil_sortouttupletIDs gathers for one bar.
constexpr int kMaxTupletIds = 100;

// The score read by mscrutil_appendtoscore before its pages move over.
MScriptScore appendscore;

// Both indices are checked before use, so some callers call it for the check alone. The reference
// points into the score's own arrays and lasts only as long as they do.
const MScriptSystem& systemat(const MScriptScore* score, int page, int system) {
  tm_insist(page >= 0 && page < score->nofpages);
  tm_insist(system >= 0 && system < score->pages[page].nofsystems);
  return score->pages[page].systems[system];
}

// The stave's bar, which must already be finished: its last item has to be a barline, since the
// bar queries read the time slice and the invented flag from there.
const MScriptBar& closedbar(const MScriptSystem* system, int stave, int bar) {
  tm_insist(stave >= 0 && stave < system->nofstaves);
  const MScriptStave& st = system->staves[stave];
  tm_insist(bar >= 0 && bar < st.nofbars);
  const MScriptBar& b = st.bars[bar];
  tm_insist(b.nofitems > 0 && b.items[b.nofitems - 1].kind == MSCRIPT_BARLINE);
  return b;
}

const MScriptBarline& closingbarline(const MScriptBar& bar) {
  tm_insist(bar.nofitems > 0 && bar.items[bar.nofitems - 1].kind == MSCRIPT_BARLINE);
  return bar.items[bar.nofitems - 1].barline;
}

// Page -1 means "no such place"; callers test page < 0 and must not index with the rest.
symindex nosym() { return symindex{-1, 0, 0, 0, 0}; }

// The item is left out on purpose: two chords of one bar count as the same place, and a bar index
// from mscrutil_nextbar, whose item is 0, matches any chord in that bar.
bool sameplace(const symindex& a, const symindex& b) {
  return a.page == b.page && a.system == b.system && a.stave == b.stave && a.bar == b.bar;
}

// A chord item, not a rest nor a grace chord, with a time.
const MScriptChord* timednotechord(const MScriptScore* score, symindex at) {
  // The index must be valid, as mscrutil_symbolfromindex insists on it; a "no symbol" index has to
  // be caught by the caller.
  const MScriptBarItem* it = mscrutil_symbolfromindex(score, at);
  if (it->kind != MSCRIPT_CHORD) return nullptr;
  const MScriptChord* c = &it->chord;
  if (mscrptio_chordisarest(c) || mscrptio_chordisgrace(c) || niffratisimpossible(c->time)) return nullptr;
  return c;
}

// Where the chord stops, counted from the start of its bar like the chord's time.
int chordend(const MScriptChord* c) { return addniffrats(c->time, mscrptio_chordduration(c)); }

bool zerotimeslice(int r) { return getniffrattop(r) == 0; }

// True when b starts exactly where a stops. Within one bar the end of a must equal the time of b.
// Across a barline a must fill its bar to the end and b must start at 0: a chord at 3/4 lasting
// 1/4 in a bar of length 1/1 is adjacent to a chord at time 0 of the next bar. Both indices must
// name chord items, because the kind is not tested here.
bool chordsareadjacent(const MScriptScore* score, symindex a, symindex b) {
  const MScriptChord* ca = &mscrutil_symbolfromindex(score, a)->chord;
  const MScriptChord* cb = &mscrutil_symbolfromindex(score, b)->chord;
  if (sameplace(a, b)) return cmpniffrats(chordend(ca), cb->time) == 0;
  symindex next = mscrutil_nextbar(score, a);
  // Bars without time are stepped over, so they do not part two chords that sound one after the
  // other. The page test comes first because the end of the score has no bar to look up.
  while (next.page >= 0 && zerotimeslice(closingbarline(*mscrutil_barfromindex(score, next)).timeslice))
    next = mscrutil_nextbar(score, next);
  if (next.page < 0 || !sameplace(next, b)) return false;
  const int length = mscrptio_actualbartime(mscrutil_barfromindex(score, a));
  // Without a known bar length there is no telling whether a reaches the barline, so the answer is
  // no.
  if (niffratisimpossible(length)) return false;
  return cmpniffrats(chordend(ca), length) == 0 && getniffrattop(cb->time) == 0;
}

// Staccato or tenuto on one chord still allows a tie, but not on both. The second note may have no
// accidental or repeat the first one's: a sharp followed by no accidental passes, no accidental
// followed by a sharp does not.
bool notesaretieable(const MScriptChord* a, const MScriptNote& na, const MScriptChord* b, const MScriptNote& nb) {
  if (na.p != nb.p) return false;
  if ((a->staccato || a->tenuto) && (b->staccato || b->tenuto)) return false;
  return nb.accid == None || nb.accid == na.accid;
}

// The last key signature or clef type of the non-fictitious bars of a stave.
int lastofkind(const MScriptSystem& sys, int stave, int kind, int* value) {
  // The scan runs on to the end and overwrites the value at each match, so the latest one wins.
  // With no match the value is left as the caller set it, and 0 is returned.
  int found = 0;
  const MScriptStave& st = sys.staves[stave];
  for (int b = 0; b < st.nofbars; ++b) {
    // The test looks at this bar in all staves of the system, so each of them must have the bar,
    // closed by a barline.
    if (mscrutil_barisfictitious(&sys, b)) continue;
    const MScriptBar& bar = st.bars[b];
    for (int i = 0; i < bar.nofitems; ++i) {
      if (bar.items[i].kind != kind) continue;
      *value = kind == MSCRIPT_KEYSIG ? bar.items[i].keysig.key : mscrutil_cleftypefromshapeposn(&bar.items[i].clef);
      found = 1;
    }
  }
  return found;
}

// Set when an allocation of the copy fails (with no failure function that
// unwinds); the partial copy is then freed.
bool copyfailed = false;

// Allocates n zeroed elements. A failure leaves a null pointer and sets copyfailed instead of
// stopping the copy; mscrutil_copyscore looks at the flag once, at the end.
template <class T>
bool grab(T** dst, int n) {
  *dst = nullptr;
  if (heapmem_zalloc(dst, n * int(sizeof(T)))) return true;
  *dst = nullptr;
  copyfailed = true;
  return false;
}

// Copies bytes, so a pointer inside T would end up shared by both copies. Bars, lyric lines,
// staves and systems own arrays and are therefore copied element by element instead. An empty
// source gives a null pointer and is no failure.
template <class T>
void copyarray(T** dst, const T* src, int n) {
  *dst = nullptr;
  if (src == nullptr || n <= 0 || !grab(dst, n)) return;
  std::memcpy(*dst, src, size_t(n) * sizeof(T));
}

// The assignment brings over the plain fields but also the source's pointers. These are cleared
// before anything is allocated, so that a copy abandoned half way never frees arrays belonging to
// the source.
void copystave(MScriptStave* d, const MScriptStave& s) {
  *d = s;
  d->bars = nullptr;
  d->lyriclines = nullptr;
  d->texts = nullptr;
  d->dynamics = nullptr;
  d->flowcontrols = nullptr;
  d->floatingsymbols = nullptr;
  // Each count stays 0 until its array exists, so a partial copy can be walked and freed at any
  // point.
  d->nofbars = d->barroom = d->noflyriclines = d->noftexts = d->nofdynamics = d->nofflowcontrols =
      d->noffloatingsymbols = 0;
  if (s.bars != nullptr && s.nofbars > 0 && grab(&d->bars, s.nofbars)) {
    // The room equals the count: the copy gets no spare capacity, whatever the source had.
    d->nofbars = d->barroom = s.nofbars;
    for (int b = 0; b < s.nofbars; ++b) {
      d->bars[b] = s.bars[b];
      // The same detaching is needed for each bar, since the assignment above shares the source's
      // items.
      d->bars[b].items = nullptr;
      d->bars[b].nofitems = d->bars[b].itemroom = 0;
      copyarray(&d->bars[b].items, s.bars[b].items, s.bars[b].nofitems);
      // The count is taken only if the items were really copied; otherwise the bar is left empty.
      d->bars[b].nofitems = d->bars[b].itemroom = d->bars[b].items ? s.bars[b].nofitems : 0;
    }
  }
  if (s.lyriclines != nullptr && s.noflyriclines > 0 && grab(&d->lyriclines, s.noflyriclines)) {
    d->noflyriclines = s.noflyriclines;
    for (int l = 0; l < s.noflyriclines; ++l) {
      d->lyriclines[l] = s.lyriclines[l];
      d->lyriclines[l].elements = nullptr;
      d->lyriclines[l].nofelements = 0;
      copyarray(&d->lyriclines[l].elements, s.lyriclines[l].elements, s.lyriclines[l].nofelements);
      if (d->lyriclines[l].elements) d->lyriclines[l].nofelements = s.lyriclines[l].nofelements;
    }
  }
  copyarray(&d->texts, s.texts, s.noftexts);
  if (d->texts) d->noftexts = s.noftexts;
  copyarray(&d->dynamics, s.dynamics, s.nofdynamics);
  if (d->dynamics) d->nofdynamics = s.nofdynamics;
  copyarray(&d->flowcontrols, s.flowcontrols, s.nofflowcontrols);
  if (d->flowcontrols) d->nofflowcontrols = s.nofflowcontrols;
  copyarray(&d->floatingsymbols, s.floatingsymbols, s.noffloatingsymbols);
  if (d->floatingsymbols) d->noffloatingsymbols = s.noffloatingsymbols;
}

// Works like copystave, one level up. Slurs can be copied bytewise as far as their ends and
// partners go, since these are indices, which mean the same in the copy.
void copysystem(MScriptSystem* d, const MScriptSystem& s) {
  *d = s;
  d->staves = nullptr;
  d->slurs = nullptr;
  d->nofstaves = d->nofslurs = d->slurroom = 0;
  if (s.staves != nullptr && s.nofstaves > 0 && grab(&d->staves, s.nofstaves)) {
    d->nofstaves = s.nofstaves;
    for (int k = 0; k < s.nofstaves; ++k) copystave(&d->staves[k], s.staves[k]);
  }
  copyarray(&d->slurs, s.slurs, s.nofslurs);
  if (d->slurs) d->nofslurs = d->slurroom = s.nofslurs;
}

}  // namespace

// ---------------------------------------------------------------- systems

mscrutil_syspos mscrutil_nextsystem(const MScriptScore* score, mscrutil_syspos at) {
  // A page outside the score gives page -1, so the result for the last system can be passed in
  // again without harm. The system number itself is not checked.
  if (at.page < 0 || at.page >= score->nofpages) return {-1, 0};
  if (at.system + 1 < score->pages[at.page].nofsystems) return {at.page, at.system + 1};
  // Pages without systems are passed over. With 2 systems on page 0, none on page 1 and some on
  // page 2, the order is {0,0}, {0,1}, {2,0}.
  for (int p = at.page + 1; p < score->nofpages; ++p)
    if (score->pages[p].nofsystems > 0) return {p, 0};
  return {-1, 0};
}

mscrutil_syspos mscrutil_prevsystem(const MScriptScore* score, mscrutil_syspos at) {
  if (at.page < 0 || at.page >= score->nofpages) return {-1, 0};
  if (at.system > 0) return {at.page, at.system - 1};
  // Mirrors mscrutil_nextsystem: empty pages are skipped and the last system of the page found is
  // taken.
  for (int p = at.page - 1; p >= 0; --p)
    if (score->pages[p].nofsystems > 0) return {p, score->pages[p].nofsystems - 1};
  return {-1, 0};
}

int mscrutil_systemislastone(const MScriptScore* score, int page, int system) {
  return mscrutil_nextsystem(score, {page, system}).page < 0 ? 1 : 0;
}

// Follows stavelink, the index of the continuing stave in the next system, because a stave need
// not keep its number from system to system. The link must be in range whenever there is a next
// system.
symindex mscrutil_nextstave(const MScriptScore* score, int page, int system, int stave) {
  const MScriptSystem& sys = systemat(score, page, system);
  tm_insist(stave >= 0 && stave < sys.nofstaves);
  const mscrutil_syspos next = mscrutil_nextsystem(score, {page, system});
  if (next.page < 0) return nosym();
  const int link = sys.staves[stave].stavelink;
  tm_insist(link >= 0 && link < systemat(score, next.page, next.system).nofstaves);
  return symindex{next.page, next.system, link, 0, 0};
}

symindex mscrutil_prevstave(const MScriptScore* score, int page, int system, int stave) {
  // Called only for its range check.
  systemat(score, page, system);
  const mscrutil_syspos prev = mscrutil_prevsystem(score, {page, system});
  if (prev.page < 0) return nosym();
  const MScriptSystem& sys = systemat(score, prev.page, prev.system);
  int found = -1;
  // Links point forward only, so going back means searching the previous system for the stave that
  // links here. One must exist; if several do, the last is taken.
  for (int k = 0; k < sys.nofstaves; ++k)
    if (sys.staves[k].stavelink == stave) found = k;
  tm_insist(found >= 0);
  return symindex{prev.page, prev.system, found, 0, 0};
}

symindex mscrutil_nextbar(const MScriptScore* score, symindex at) {
  const MScriptSystem& sys = systemat(score, at.page, at.system);
  tm_insist(at.stave >= 0 && at.stave < sys.nofstaves);
  if (at.bar + 1 < sys.staves[at.stave].nofbars) return symindex{at.page, at.system, at.stave, at.bar + 1, 0};
  // Past the last bar the walk goes on along the stave links, through systems where the stave has
  // no bars, until it finds a bar or reaches the end of the score with page -1. The bar and item
  // of the result are 0.
  symindex next = mscrutil_nextstave(score, at.page, at.system, at.stave);
  while (next.page >= 0 &&
         systemat(score, next.page, next.system).staves[next.stave].nofbars == 0)
    next = mscrutil_nextstave(score, next.page, next.system, next.stave);
  return next;
}

symindex mscrutil_prevbar(const MScriptScore* score, symindex at) {
  systemat(score, at.page, at.system);
  if (at.bar > 0) return symindex{at.page, at.system, at.stave, at.bar - 1, 0};
  symindex prev = mscrutil_prevstave(score, at.page, at.system, at.stave);
  while (prev.page >= 0) {
    // mscrutil_prevstave gives bar 0, so the last bar of that stave has to be put in here; a stave
    // without bars sends the search one system further back.
    const int n = systemat(score, prev.page, prev.system).staves[prev.stave].nofbars;
    if (n > 0) {
      prev.bar = n - 1;
      return prev;
    }
    prev = mscrutil_prevstave(score, prev.page, prev.system, prev.stave);
  }
  return prev;
}

// Checks from the outside in, as each level's count can only be read once the index above it is
// known to be good.
void mscrutil_dbugvalidateindex(const MScriptScore* score, symindex at) {
  const MScriptSystem& sys = systemat(score, at.page, at.system);
  tm_insist(at.stave >= 0 && at.stave < sys.nofstaves);
  const MScriptStave& st = sys.staves[at.stave];
  tm_insist(at.bar >= 0 && at.bar < st.nofbars);
  tm_insist(at.item >= 0 && at.item < st.bars[at.bar].nofitems);
}

// The pointer allows changes even though the score is const, because the items hang on pointers.
// It becomes invalid when the bar's items are reallocated.
MScriptBarItem* mscrutil_symbolfromindex(const MScriptScore* score, symindex at) {
  mscrutil_dbugvalidateindex(score, at);
  return &score->pages[at.page].systems[at.system].staves[at.stave].bars[at.bar].items[at.item];
}

MScriptBar* mscrutil_barfromindex(const MScriptScore* score, symindex at) {
  const MScriptSystem& sys = systemat(score, at.page, at.system);
  tm_insist(at.stave >= 0 && at.stave < sys.nofstaves);
  tm_insist(at.bar >= 0 && at.bar < sys.staves[at.stave].nofbars);
  return &sys.staves[at.stave].bars[at.bar];
}

// Gathers items stave by stave from stave 0 down and returns how many were found; staves without
// one leave no gap in the output. The caller must provide enough room, and each stave must have
// the bar.
int mscrutil_findsymbolsinsamebar(mscrutil_itemref* out, int room, const MScriptSystem* system, int bar, int kind) {
  int n = 0;
  for (int k = 0; k < system->nofstaves; ++k) {
    // At most one such item a stave.
    tm_insist(n <= k);
    const MScriptStave& st = system->staves[k];
    tm_insist(bar >= 0 && bar < st.nofbars);
    const MScriptBar& b = st.bars[bar];
    for (int i = 0; i < b.nofitems; ++i) {
      if (b.items[i].kind != kind) continue;
      tm_insist(n < room);
      out[n++] = mscrutil_itemref{k, bar, i, 0};
    }
  }
  return n;
}

int mscrutil_firstclefinbar(const MScriptBar* bar) {
  for (int i = 0; i < bar->nofitems; ++i)
    if (bar->items[i].kind == MSCRIPT_CLEF) return i;
  return -1;
}

int mscrutil_firstksiginbar(const MScriptBar* bar) {
  for (int i = 0; i < bar->nofitems; ++i)
    if (bar->items[i].kind == MSCRIPT_KEYSIG) return i;
  return -1;
}

// ------------------------------------------------------------ bar queries

int mscrutil_bariszerotime(const MScriptSystem* system, int bar) {
  // A single stave whose closing time slice is not zero settles it; the bar counts as zero-time
  // only if all staves agree.
  for (int k = 0; k < system->nofstaves; ++k)
    if (!zerotimeslice(closingbarline(closedbar(system, k, bar)).timeslice)) return 0;
  return 1;
}

int mscrutil_barhasinventedbarline(const MScriptBar* bar) { return closingbarline(*bar).invented ? 1 : 0; }

// Stave 0 speaks for the whole system on whether the barline is invented, while the zero time must
// hold in all staves.
int mscrutil_barisfictitious(const MScriptSystem* system, int bar) {
  return mscrutil_bariszerotime(system, bar) && mscrutil_barhasinventedbarline(&closedbar(system, 0, bar)) ? 1 : 0;
}

// Returns 0 if no stave has a multi-bar rest. If several do, the last one found gives the count.
// The first note's shape is read for each chord item, rests included.
int mscrutil_mmrestnofbars(const MScriptSystem* system, int bar) {
  int n = 0;
  for (int k = 0; k < system->nofstaves; ++k) {
    const MScriptBar& b = closedbar(system, k, bar);
    for (int i = 0; i < b.nofitems; ++i)
      if (b.items[i].kind == MSCRIPT_CHORD && b.items[i].chord.notes[0].shape == MultiBarRest)
        n = b.items[i].chord.nofmmrestbars;
  }
  return n;
}

// ----------------------------------------------------- clefs, keys, notes

int mscrutil_cleftypefromshapeposn(const MScriptClef* clef) {
  switch (clef->shape) {
    case Treble: return 0;
    case TrebleUp8: return 1;
    case TrebleDown8: return 2;
    // A bass clef on the middle line puts the notes in the same places as an alto-shaped clef on
    // the top line, so both give type 10. Negative positions lie above the middle line.
    case Bass: return clef->pitchposn == 0 ? 10 : 3;
    case BassUp8: return 4;
    case BassDown8: return 5;
    case Alto:
      switch (clef->pitchposn) {
        case 0: return 6;
        case -2: return 7;
        case 2: return 8;
        case 4: return 9;
        case -4: return 10;
        default: return 0;
      }
    // Unknown shapes end up as type 0, the treble clef, as do alto shapes at other positions.
    default: return 0;
  }
}

// Inverse of mscrutil_cleftypefromshapeposn; the two tables must stay in step with its cases. Type
// 10 comes back as the alto shape at -4, not as a bass clef. Types outside 0 to 10 are treated as
// 0.
int mscrutil_clefshapeposnfromtype(MScriptClef* clef, int type) {
  static const unsigned char shapes[] = {Treble, TrebleUp8, TrebleDown8, Bass, BassUp8, BassDown8,
                                         Alto,   Alto,      Alto,        Alto, Alto};
  static const int posns[] = {2, 2, 2, -2, -2, -2, 0, -2, 2, 4, -4};
  if (type < 0 || type > 10) type = 0;
  clef->shape = shapes[type];
  clef->pitchposn = posns[type];
  clef->centre.row = mscrutil_clefrposn(clef->shape, clef->pitchposn);
  return clef->centre.row;
}

// Only the alto shape moves with its position; the other shapes have one fixed row.
int mscrutil_clefrposn(int shape, int pitchposn) { return shape == Alto ? mscrptio_noteposntostaver(pitchposn) : 32; }

int mscrutil_keyisrepeat(const MScriptScore* score, int page, int system, int stave, int key) {
  const symindex prev = mscrutil_prevstave(score, page, system, stave);
  if (prev.page < 0) return 0;
  // Starting from 0 makes a previous stave without any key signature count as having key 0, so key
  // 0 is then a repeat.
  int last = 0;
  lastofkind(systemat(score, prev.page, prev.system), prev.stave, MSCRIPT_KEYSIG, &last);
  return last == key ? 1 : 0;
}

int mscrutil_clefisrepeat(const MScriptScore* score, int page, int system, int stave, int cleftype) {
  const symindex prev = mscrutil_prevstave(score, page, system, stave);
  if (prev.page < 0) return 0;
  int last = 0;
  // Unlike for keys there is no default: if the previous stave shows no clef, nothing is repeated.
  if (!lastofkind(systemat(score, prev.page, prev.system), prev.stave, MSCRIPT_CLEF, &last)) return 0;
  return last == cleftype ? 1 : 0;
}

// Gives the note type as the denominator of its value: 1 for a semibreve, 4 for a crotchet, 0 for
// a breve, and -1 if the shape has no type. Only the first note is looked at.
int mscrutil_typeofnoteofchord(const MScriptChord* chord) {
  switch (chord->notes[0].shape) {
    case SBreve: case SBreveRest: return 1;
    case Minim: case MinimRest: return 2;
    case CrotchetRest: return 4;
    case QuaverRest: return 8;
    case SQuaverRest: return 16;
    case DSQuaverRest: return 32;
    case HDSQuaverRest: return 64;
    case Breve: case BreveRest: return 0;
    case Solid: case Grace: {
      // In a beam of two or more notes the fuller side counts: 1 beam to the left and 2 to the
      // right make a semiquaver. Otherwise the flags decide.
      const int beams =
          chord->beam.nofnodes >= 2 ? imax(chord->beam.nofleft, chord->beam.nofright) : chord->nflags;
      // Each beam or flag halves the value: none gives 4, two give 4 << 2 = 16, and six give 256.
      return beams >= 0 && beams <= 6 ? 4 << beams : -1;
    }
    default: return -1;
  }
}

// Renumbers the tuplets of a bar from 0 in order of first appearance and returns how many there
// are. IDs 7, 7, 3 become 0, 0, 1 and the result is 2. Negative IDs mark chords outside tuplets
// and stay as they are.
int mscrutil_sortouttupletIDs(MScriptBar* bar) {
  int ids[kMaxTupletIds];
  int n = 0;
  for (int i = 0; i < bar->nofitems; ++i) {
    if (bar->items[i].kind != MSCRIPT_CHORD || bar->items[i].chord.tupletID < 0) continue;
    const int id = bar->items[i].chord.tupletID;
    int k = 0;
    while (k < n && ids[k] != id) ++k;
    if (k == n && n < kMaxTupletIds) ids[n++] = id;
  }
  for (int i = 0; i < bar->nofitems; ++i) {
    if (bar->items[i].kind != MSCRIPT_CHORD) continue;
    int32_t& id = bar->items[i].chord.tupletID;
    for (int k = 0; k < n; ++k)
      if (ids[k] == id) {
        id = k;
        // Leaving at once matters, because id refers to the chord itself and has just changed.
        // With IDs 1 and 0 in the table, a chord with 1 becomes 0 and would then match the second
        // entry and turn back into 1.
        break;
      }
  }
  return n;
}

// Finds the note type of which the tuplet's normal number, the top of its transform, fills the
// tuplet's total duration. A total of 1/4 with top 2 gives 4 * 2 / 1 = 8, quavers. The result is
// -1 if no chord counts or no whole type fits, as with 3/8 and top 2, where 16 / 3 leaves a
// remainder.
int mscrutil_normaltypenoteoftuplet(const MScriptBar* bar, int tupletID) {
  int total = 0, numerator = 0;
  bool any = false;
  for (int i = 0; i < bar->nofitems; ++i) {
    if (bar->items[i].kind != MSCRIPT_CHORD) continue;
    const MScriptChord& c = bar->items[i].chord;
    if (c.tupletID != tupletID || niffratisimpossible(c.basicduration)) continue;
    const int d = mscrptio_chordduration(&c);
    total = any ? addniffrats(total, d) : niffratreduce(d);
    numerator = getniffrattop(c.tuplettransform);
    any = true;
  }
  if (!any || numerator <= 0) return -1;
  const int64_t n = getniffrattop(total), d = int64_t(getniffratbottom(total)) * numerator;
  if (n <= 0 || d % n != 0) return -1;
  const int64_t type = d / n;
  // Only powers of two from 1 to 128 are note types.
  for (int t = 1; t <= 128; t *= 2)
    if (type == t) return t;
  return -1;
}

// Finds a position above the chord for an expression mark; smaller numbers are higher. It clears
// both the flag end and the head end, with more distance if an accent, tenuto or staccatissimo is
// there. With flag at -7, head end at -6 and an accent it is min(-7, -10) = -10.
int mscrutil_pitchposnforexpr(const MScriptChord* chord) {
  const int flag = mscrptio_stavertonoteposn(chord->flagposn.row);
  int p;
  if (mscrptio_chordisarest(chord)) {
    const int shape = chord->notes[0].shape;
    p = flag - (shape >= CrotchetRest && shape <= HDSQuaverRest ? 4 : 1);
  } else {
    const int below = chord->accent || chord->tenuto || chord->staccatissimo ? 4 : 2;
    p = imin(flag, chord->headend - below);
  }
  // Never lower than -5, one step above the top line at -4, however low the chord lies.
  return imin(p, -5);
}

// ------------------------------------------------------------------ slurs

slurend mscrutil_findleftofslur(const MScriptScore* score, int page, int system, int slur) {
  const MScriptSystem& sys = systemat(score, page, system);
  tm_insist(slur >= 0 && slur < sys.nofslurs);
  const MScriptSlurEtc& s = sys.slurs[slur];
  // A stave of 0 or more means this piece has a real left end in its own system.
  if (s.leftstave >= 0) return slurend{symindex{page, system, s.leftstave, s.leftbar, s.leftitem}, s.leftnote};
  // A slur over a system break is stored as one piece per system, and the partner is an index into
  // the neighbouring system's slurs. The search goes back piece by piece until one has a real left
  // end.
  if (s.leftpartner >= 0) {
    const mscrutil_syspos prev = mscrutil_prevsystem(score, {page, system});
    tm_insist(prev.page >= 0);
    return mscrutil_findleftofslur(score, prev.page, prev.system, s.leftpartner);
  }
  return slurend{nosym(), 0};
}

slurend mscrutil_findrightofslur(const MScriptScore* score, int page, int system, int slur) {
  const MScriptSystem& sys = systemat(score, page, system);
  tm_insist(slur >= 0 && slur < sys.nofslurs);
  const MScriptSlurEtc& s = sys.slurs[slur];
  if (s.rightstave >= 0)
    return slurend{symindex{page, system, s.rightstave, s.rightbar, s.rightitem}, s.rightnote};
  if (s.rightpartner >= 0) {
    const mscrutil_syspos next = mscrutil_nextsystem(score, {page, system});
    tm_insist(next.page >= 0);
    return mscrutil_findrightofslur(score, next.page, next.system, s.rightpartner);
  }
  return slurend{nosym(), 0};
}

const MScriptSlurEtc* mscrutil_findslurpartner(const MScriptScore* score, int page, int system, int slur) {
  const MScriptSystem& sys = systemat(score, page, system);
  tm_insist(slur >= 0 && slur < sys.nofslurs);
  const MScriptSlurEtc& s = sys.slurs[slur];
  mscrutil_syspos other{-1, 0};
  int index = -1;
  // The left partner comes first, so a middle piece with partners on both sides yields the earlier
  // one. A slur that lies within one system has none and gives null.
  if (s.leftpartner >= 0) {
    other = mscrutil_prevsystem(score, {page, system});
    index = s.leftpartner;
  } else if (s.rightpartner >= 0) {
    other = mscrutil_nextsystem(score, {page, system});
    index = s.rightpartner;
  } else {
    return nullptr;
  }
  tm_insist(other.page >= 0);
  const MScriptSystem& o = systemat(score, other.page, other.system);
  tm_insist(index < o.nofslurs);
  return &o.slurs[index];
}

int mscrutil_headsaretieable(const MScriptScore* score, slurend left, slurend right) {
  // The slur end searches return page -1 for a missing end, which is answered here with 0 before
  // any index is used.
  if (left.sym.page < 0 || right.sym.page < 0) return 0;
  const MScriptChord* a = timednotechord(score, left.sym);
  const MScriptChord* b = timednotechord(score, right.sym);
  if (a == nullptr || b == nullptr || !chordsareadjacent(score, left.sym, right.sym)) return 0;
  tm_insist(left.note >= 0 && left.note < a->nofnotes && right.note >= 0 && right.note < b->nofnotes);
  return notesaretieable(a, a->notes[left.note], b, b->notes[right.note]) ? 1 : 0;
}

// One matching pair of notes is enough. Both indices must be valid here, unlike in
// mscrutil_headsaretieable, which accepts missing ends.
int mscrutil_chordsaretieable(const MScriptScore* score, symindex ia, symindex ib) {
  const MScriptChord* a = timednotechord(score, ia);
  const MScriptChord* b = timednotechord(score, ib);
  if (a == nullptr || b == nullptr || !chordsareadjacent(score, ia, ib)) return 0;
  for (int i = 0; i < a->nofnotes; ++i)
    for (int k = 0; k < b->nofnotes; ++k)
      if (notesaretieable(a, a->notes[i], b, b->notes[k])) return 1;
  return 0;
}

void mscrutil_makebezierforslur(mscrutil_bezier* out, const MScriptSlurEtc* slur) {
  mscrutil_makebezierfromslurpoints(out, slur->leftpt.row, slur->leftpt.column, slur->rightpt.row,
                                    slur->rightpt.column, slur->radius);
}

void mscrutil_makebezierfromslurpoints(mscrutil_bezier* out, int r0, int c0, int r1, int c1, int radius) {
  // The width is a divisor below, so the ends must be in order from left to right and may not
  // share a column.
  tm_insist(c0 < c1);
  const double w = double(c1) - c0;
  // The inner control points' inset grows towards two spacings.
  const double f = 2.0 * (1.0 - std::exp(w * 0.0625 / -6.0)) * 16.0;
  // The row change of the straight line between the ends over the inset f. Adding it at the left
  // and taking it off at the right makes the curve follow the slope. The inset is at most a third
  // of the width, so the inner points never cross; a width of 96 gives about 20.
  const double g = (double(r1) - r0) * f / w;
  const double R = std::fabs(double(radius));
  const double half = std::sqrt((double(r1) - r0) * (double(r1) - r0) + w * w) / 2.0;
  // A circle cannot span more than its diameter. For a radius below half the distance between the
  // ends, h becomes R and the bulge is that of a half circle.
  const double h = std::fmin(R, half);
  // The bracket is the height of a circular arc over its chord: radius 100 and h 60 give 100 - 80
  // = 20, and s = 26. A cubic curve reaches three quarters of its control points' offset, here
  // 19.5, so 1.3 brings it close to the arc.
  double s = 1.3 * (R - std::sqrt(std::fmax(0.0, R * R - h * h)));
  // The sign of the radius chooses the side: positive moves the inner points to larger rows,
  // negative to smaller ones. Radius 0 gives a straight line.
  if (radius < 0) s = -s;
  out->pts[0] = geometry_point{r0, c0};
  out->pts[1] = geometry_point{r0 + int(std::trunc(s + g)), c0 + int(std::trunc(f))};
  out->pts[2] = geometry_point{r1 + int(std::trunc(s - g)), c1 - int(std::trunc(f))};
  out->pts[3] = geometry_point{r1, c1};
}

// -------------------------------------------------------------- copying

int mscrutil_copyscore(MScriptScore* destination, const MScriptScore* source) {
  // The destination is emptied first, which would destroy the source if they were the same score.
  // It must hold a valid or zeroed score on entry.
  tm_insist(destination != source);
  mscrptio_tidyup(destination);
  *destination = *source;
  destination->pages = nullptr;
  destination->nofpages = 0;
  if (source->pages == nullptr || source->nofpages <= 0) return 1;
  // The flag is shared by all copies, so a failure left from an earlier one must be cleared.
  copyfailed = false;
  if (!grab(&destination->pages, source->nofpages)) return 0;
  destination->nofpages = source->nofpages;
  for (int p = 0; p < source->nofpages; ++p) {
    MScriptPage& d = destination->pages[p];
    const MScriptPage& s = source->pages[p];
    d = s;
    d.systems = nullptr;
    d.nofsystems = 0;
    // A failed allocation does not end the loop; this page stays empty and the flag makes the
    // whole copy fail below.
    if (s.systems == nullptr || s.nofsystems <= 0 || !grab(&d.systems, s.nofsystems)) continue;
    d.nofsystems = s.nofsystems;
    for (int y = 0; y < s.nofsystems; ++y) copysystem(&d.systems[y], s.systems[y]);
  }
  if (!copyfailed) return 1;
  // The result is all or nothing: after a failure the destination keeps no partial pages, and 0 is
  // returned.
  mscrptio_tidyup(destination);
  return 0;
}

// Returns null on success or a message tag on failure. A failed read leaves the score untouched.
const char* mscrutil_appendtoscore(MScriptScore* score, const char* path, int* preedit) {
  mscrptio_tidyup(&appendscore);
  if (const char* tag = mscrptio_inputscore(&appendscore, path)) return tag;
  if (preedit != nullptr) *preedit = appendscore.preedit;
  const int add = appendscore.nofpages;
  if (add > 0) {
    const int old = score->pages != nullptr ? score->nofpages : 0;
    const bool grown = score->pages == nullptr
                           ? heapmem_zalloc(&score->pages, add * int(sizeof(MScriptPage))) != 0
                           : heapmem_extendarray(&score->pages, int(sizeof(MScriptPage)), old, old + add) != 0;
    if (!grown) {
      mscrptio_tidyup(&appendscore);
      return "Xmsrdmem";
    }
    // The pages move over whole; the temporary score keeps only its array.
    std::memcpy(score->pages + old, appendscore.pages, size_t(add) * sizeof(MScriptPage));
    score->nofpages = old + add;
    // Frees only the page array. A full tidy-up would also free the systems, which now belong to
    // the score.
    heapmem_free(&appendscore.pages);
  }
  // Clears the page count and the other fields too, so that the next tidy-up finds nothing left to
  // free.
  std::memset(&appendscore, 0, sizeof appendscore);
  return nullptr;
}

// Releases what a failed read may have left in the temporary score.
void mscrutil_tidyup() { mscrptio_tidyup(&appendscore); }
