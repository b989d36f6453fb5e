// The writers' shared helpers; see Exptutil.h.
//
//   parts               exptutil_nofpartsinscore, the stave-to-part map
//   ties and slurs      by the attach step's links, ends followed across
//                       systems
//   fillinpitchinfo...  the pitch pass, slot by slot through the score
//   fillinbarstart...   running time over the systems' actual bar lengths
//   findexptstavesizes  a histogram of stave heights in 0.1 mm, smoothed,
//                       its two peaks the stave and cue-stave heights
//   findexptpagesize... page size and margins from the systems' positions
#include "Code/Varden/Exptutil.h"

#include <vector>

#include "Code/Varden/Attach.h"
#include "Code/Varden/Config.h"
#include "Code/Varden/Environ.h"
#include "Code/Varden/Intmath.h"
#include "Code/Varden/Mscrptio.h"
#include "Code/Varden/Mscrutil.h"
#include "Code/Varden/Timevoic.h"

namespace {

// HISTOBINS and HISTOLOW are in tenths of a millimetre: stave heights from 3.0 mm up to just under
// 30 mm can become peaks.
enum { NOFSTEPS = 7, NOFOCTAVES = 10, NOFCLEFTYPES = 11, HISTOBINS = 300, HISTOLOW = 30 };

// The diatonic number (C of octave 0 = 0) of the middle line, by clef type.
const int cleforigin[NOFCLEFTYPES] = {41, 48, 34, 29, 36, 22, 35, 33, 37, 39, 31};
// Steps C D E F G A B = 0..6, in the order key signatures alter them.
const int sharporder[NOFSTEPS] = {3, 0, 4, 1, 5, 2, 6};
const int flatorder[NOFSTEPS] = {6, 2, 5, 1, 4, 0, 3};

// Indexed by output slot, not by a stave's index in its system. Empty until
// exptutil_makestavetopartmap runs.
std::vector<exptutil_partrange> stavetopartsmap;

// `key` holds the signature's alteration for a step in any octave. `current` starts as a copy of
// it per octave and then takes the accidentals met, so an accidental acts in its own octave alone.
struct pitchstate {
  unsigned char cleftype;
  int key[NOFSTEPS];
  int current[NOFOCTAVES][NOFSTEPS];
};
// Working state of the pitch pass, carried from stave to stave; fillinpitchinfoforscore resets it
// at the right points.
pitchstate state;

// Null also when the first page has no systems, even if a later page has some.
const MScriptSystem* firstsystem(const MScriptScore* score) {
  if (score->nofpages <= 0 || score->pages[0].nofsystems <= 0) return nullptr;
  return &score->pages[0].systems[0];
}

// Turns an output slot into the stave written there; the slot and the stave's own index may
// differ.
const MScriptStave& slotstave(const MScriptSystem& sys, int slot) {
  tm_insist(slot >= 0 && slot < sys.nofstaves);
  const int k = sys.staves[slot].outindex;
  tm_insist(k >= 0 && k < sys.nofstaves);
  return sys.staves[k];
}

// `p` counts steps downwards from the middle line, so it is subtracted. Clef type 0 at p = 4: 41 -
// 4 = 37, 37 % 7 = 2 (E) and 37 / 7 = 5, the E above middle C in MIDI octaves.
void stepandoctave(int cleftype, int p, int* step, int* octave) {
  tm_insist(cleftype >= 0 && cleftype < NOFCLEFTYPES);
  const int n = cleforigin[cleftype] - p;
  // Division and remainder truncate towards zero in C++, so a negative number would give a
  // negative step. Both results index state.current and must stay inside it.
  if (n < 0) {
    *step = *octave = 0;
    return;
  }
  *step = n % NOFSTEPS;
  *octave = imin(n / NOFSTEPS, NOFOCTAVES - 1);
}

// None has no case here and fails the check, so test for it before calling.
int accidentalshift(int accid) {
  switch (accid) {
    case Sharp:
    case NaturalSharp: return 1;
    case Flat:
    case NaturalFlat: return -1;
    case DoubleSharp: return 2;
    case DoubleFlat: return -2;
    case Natural: return 0;
    default: environ_tm_insist(__FILE__, __LINE__);
  }
}

// A positive key counts sharps, a negative one flats: 2 raises steps 3 and 0 (F and C), -1 lowers
// step 6 (B). Counts beyond seven have no further effect.
void keyalterations(int key, int* alt) {
  for (int s = 0; s < NOFSTEPS; ++s) alt[s] = 0;
  for (int i = 0; i < NOFSTEPS && i < key; ++i) alt[sharporder[i]] = 1;
  for (int i = 0; i < NOFSTEPS && i < -key; ++i) alt[flatorder[i]] = -1;
}

// Forgets the accidentals met so far. It copies state.key, so a new key must be stored there
// first.
void resetcurrent() {
  for (int o = 0; o < NOFOCTAVES; ++o)
    for (int s = 0; s < NOFSTEPS; ++s) state.current[o][s] = state.key[s];
}

// A tied note without an accidental of its own sounds like the note its tie comes from, even over
// a barline that has reset the accidentals. state.current is left alone, so a later untied note on
// the same step does not inherit the tied alteration.
void fillaccidshiftfromtie(const MScriptScore* score, int page, int system, int stave, int bar, int item, int note,
                           MScriptNote* n, const MScriptChord* c) {
  int tieend, tiestart;
  exptutil_gettiesatnote(score, page, system, stave, bar, item, note, &tieend, &tiestart);
  if (tieend < 0 || n->accid != None || niffratisimpossible(c->time)) return;
  // The left end may lie in an earlier system. Its alteration is read as it stands, so the pass
  // must have reached that note already.
  const slurend left = mscrutil_findleftofslur(score, page, system, tieend);
  tm_insist(left.sym.page >= 0);
  const MScriptBarItem* from = mscrutil_symbolfromindex(score, left.sym);
  tm_insist(from->kind == MSCRIPT_CHORD && left.note >= 0 && left.note < from->chord.nofnotes);
  n->alteration = from->chord.notes[left.note].alteration;
}

// Walks the items in order, since a note's alteration depends on what stands before it. Clefs, key
// signatures and barlines restart the accidentals from the key.
void fillinpitchinfoforstave(MScriptScore* score, int page, int system, int stave) {
  MScriptStave& st = score->pages[page].systems[system].staves[stave];
  for (int b = 0; b < st.nofbars; ++b) {
    MScriptBar& bar = st.bars[b];
    for (int i = 0; i < bar.nofitems; ++i) {
      MScriptBarItem& it = bar.items[i];
      switch (it.kind) {
        case MSCRIPT_CLEF:
          state.cleftype = (unsigned char)mscrutil_cleftypefromshapeposn(&it.clef);
          resetcurrent();
          break;
        case MSCRIPT_KEYSIG:
          keyalterations(it.keysig.key, state.key);
          resetcurrent();
          break;
        case MSCRIPT_BARLINE: resetcurrent(); break;
        case MSCRIPT_CHORD: {
          MScriptChord& c = it.chord;
          // Stored before the test for rests, so rests carry a clef type too.
          // exptutil_getnotepitch later reads it from the chord.
          c.cleftype = state.cleftype;
          if (mscrptio_chordisarest(&c)) break;
          for (int n = 0; n < c.nofnotes && n < MSCRIPT_MAXNOTES; ++n) {
            MScriptNote& note = c.notes[n];
            int step, octave;
            stepandoctave(c.cleftype, note.p, &step, &octave);
            // The accidental is recorded before the alteration is read back, so it applies to its
            // own note and to later ones on that step and octave.
            if (note.accid != None) state.current[octave][step] = accidentalshift(note.accid);
            note.alteration = state.current[octave][step];
            fillaccidshiftfromtie(score, page, system, stave, b, i, n, &note, &c);
          }
          break;
        }
        default: break;
      }
    }
  }
}

// The slot is the outer loop, so one line of music is followed through the whole score before the
// next begins. Clefs thus carry over from system to system, and a tie over a system break finds
// its left note already done.
void fillinpitchinfoforscore(MScriptScore* score) {
  const MScriptSystem* first = firstsystem(score);
  if (first == nullptr) return;
  const int slots = first->nofstaves;
  for (int i = 0; i < slots; ++i) {
    state.cleftype = 0;
    for (int p = 0; p < score->nofpages; ++p)
      for (int y = 0; y < score->pages[p].nofsystems; ++y) {
        const MScriptSystem& sys = score->pages[p].systems[y];
        if (i >= sys.nofstaves) continue;
        // The key starts afresh in each system, unlike the clef type, which is set to 0 once per
        // slot.
        for (int s = 0; s < NOFSTEPS; ++s) state.key[s] = 0;
        resetcurrent();
        const int k = sys.staves[i].outindex;
        tm_insist(k >= 0 && k < sys.nofstaves);
        fillinpitchinfoforstave(score, p, y, k);
      }
  }
}

// A bar counts only if its last item is a barline. An open or untimeable bar gives zero, which
// keeps an impossible time out of the running sums.
int actualorzero(const MScriptBar& bar) {
  const int t = bar.nofitems > 0 && bar.items[bar.nofitems - 1].kind == MSCRIPT_BARLINE
                    ? mscrptio_actualbartime(&bar)
                    : impossibleniffrat();
  return niffratisimpossible(t) ? makeniffrat(0, 1) : t;
}

// Times are rationals held in an int, so they are summed with addniffrats, never with plain
// addition.
void fillinbarstarttimes(MScriptScore* score) {
  int running = makeniffrat(0, 1);
  for (int p = 0; p < score->nofpages; ++p)
    for (int y = 0; y < score->pages[p].nofsystems; ++y) {
      MScriptSystem& sys = score->pages[p].systems[y];
      if (sys.nofstaves == 0) continue;
      int length = makeniffrat(0, 1);
      // Stave 0 alone sets the system's length. The staves may drift apart within a system if
      // their bars differ, but they start the next one together.
      for (int b = 0; b < sys.staves[0].nofbars; ++b) length = addniffrats(length, actualorzero(sys.staves[0].bars[b]));
      for (int k = 0; k < sys.nofstaves; ++k) {
        MScriptStave& st = sys.staves[k];
        int t = running;
        for (int b = 0; b < st.nofbars; ++b) {
          st.bars[b].starttime = t;
          t = addniffrats(t, actualorzero(st.bars[b]));
        }
      }
      running = addniffrats(running, length);
    }
}

// Picks the two strongest peaks. Ten staves of 7.0 mm give bin 70 a smoothed 80. Three of 5.0 mm
// give bin 50 a value of 24, and 4 * 24 > 80 makes them cue staves; two give 16, and 64 is too
// little.
void findexptstavesizes(const MScriptScore* score, exptutil_layout* out) {
  int raw[HISTOBINS] = {}, smooth[HISTOBINS] = {}, maxes[HISTOBINS] = {};
  for (int p = 0; p < score->nofpages; ++p) {
    const double u = exptutil_mrounitinmm(score, p);
    for (int y = 0; y < score->pages[p].nofsystems; ++y) {
      const MScriptSystem& sys = score->pages[p].systems[y];
      for (int k = 0; k < sys.nofstaves; ++k) {
        if (sys.staves[k].invented) continue;
        const int d = nearestint(sys.staves[k].size * u * 10);
        if (d >= 0 && d < HISTOBINS) ++raw[d];
      }
    }
  }
  const int weights[5] = {2, 3, 8, 3, 2};
  // Spreads a count over five bins, so that staves measured a tenth or two apart support one peak.
  for (int i = HISTOLOW; i < HISTOBINS; ++i)
    for (int j = -2; j <= 2; ++j)
      if (i + j >= HISTOLOW && i + j < HISTOBINS) smooth[i + j] += weights[j + 2] * raw[i];
  suppressnonmaxima(maxes, smooth, HISTOBINS, 5);
  const int b = intargmaxlast(maxes, HISTOLOW, HISTOBINS - 1);
  // Clears the winner so that the second search finds the next peak.
  maxes[b] = 0;
  const int c = intargmaxlast(maxes, HISTOLOW, HISTOBINS - 1);
  if (4 * smooth[c] > smooth[b]) {
    // The taller peak is the normal stave, even where the smaller size is more frequent.
    out->staveheight = imax(b, c) * 0.1;
    out->cuestaveheight = imin(b, c) * 0.1;
  } else {
    out->staveheight = b * 0.1;
    out->cuestaveheight = 0;
  }
}

// Needs out->staveheight, so findexptstavesizes must run first.
void findexptpagesizemargins(const MScriptScore* score, exptutil_layout* out) {
  double pagewidth = 0, pageheight = 0, topspace = 9999, bottomspace = 9999, leftsum = 0, rightsum = 0, u = 0;
  std::vector<int> systemwidths;
  for (int p = 0; p < score->nofpages; ++p) {
    const MScriptPage& page = score->pages[p];
    u = exptutil_mrounitinmm(score, p);
    pagewidth = pagewidth > page.width * u ? pagewidth : page.width * u;
    pageheight = pageheight > page.height * u ? pageheight : page.height * u;
    // A page without systems still counts towards the page size, but has no first or last system
    // to measure from.
    if (page.nofsystems == 0) continue;
    const MScriptSystem& first = page.systems[0];
    const MScriptSystem& last = page.systems[page.nofsystems - 1];
    if (first.top * u < topspace) topspace = first.top * u;
    const double below = (page.height - last.top - last.height) * u;
    if (below < bottomspace) bottomspace = below;
    for (int y = 0; y < page.nofsystems; ++y) {
      const MScriptSystem& sys = page.systems[y];
      leftsum += sys.left * u;
      rightsum += (page.width - sys.left - sys.width) * u;
      systemwidths.push_back(sys.width);
    }
  }
  // Without systems the side margins keep the zeros exptutil_findlayoutinfo starts with.
  const size_t k = systemwidths.size();
  if (k > 0) {
    const double left = leftsum / double(k), right = rightsum / double(k);
    const double w = systemwidths[(7 * k) / 8];
    const double slack = (pagewidth - left - right - w * u) * 0.5;
    double lm = left + slack, rm = right + slack;
    if (lm < 0) {
      rm += -lm;
      lm = 0;
    }
    if (rm < 0) {
      lm += -rm;
      rm = 0;
    }
    out->leftmargin = lm < 0 ? 0 : lm;
    out->rightmargin = rm;
  }
  out->pagewidth = pagewidth;
  out->pageheight = pageheight;
  // Up to 2.5 stave heights of the space above belong to the system distance and the rest to the
  // margin. With 7 mm staves the reach is 17.5: a space of 30 splits into 17.5 and 12.5, a space
  // of 10 into 10 and 0.
  const double reach = 2.5 * out->staveheight;
  out->topsystemdistance = topspace < reach ? topspace : reach;
  out->topmargin = topspace - out->topsystemdistance;
  out->bottommargin = bottomspace - reach > 0 ? bottomspace - reach : 0;
}

// Compares the slur's true end, followed over system breaks, with the note. A slur that runs on
// into another system is therefore not reported as ending in this one.
void getslursatnote(const MScriptScore* score, int page, int system, int stave, int bar, int item, int note,
                    bool rightends, int* out, int* count) {
  *count = 0;
  const MScriptSystem& sys = score->pages[page].systems[system];
  for (int s = 0; s < sys.nofslurs; ++s) {
    if (!attach_slurisattached(score, page, system, s) || sys.slurs[s].tie) continue;
    const slurend e = rightends ? mscrutil_findrightofslur(score, page, system, s)
                                : mscrutil_findleftofslur(score, page, system, s);
    if (e.sym.page != page || e.sym.system != system || e.sym.stave != stave || e.sym.bar != bar ||
        e.sym.item != item || e.note != note)
      continue;
    // `out` has room for EXPTUTIL_MAXSLURSATNOTE indices; further slurs are dropped silently.
    if (*count < EXPTUTIL_MAXSLURSATNOTE) out[(*count)++] = s;
  }
}

}  // namespace

int prefers_getexptscandpi() { return config_scandotsperinch() > 0 ? config_scandotsperinch() : 300; }

// The spacing is in 1/1024 pixel and an output unit is a sixteenth of it. A spacing of 20480 is 20
// pixels, so a unit is 1.25 pixels, or about 0.106 mm at 300 dpi.
double exptutil_mrounitinmm(const MScriptScore* score, int page) {
  tm_insist(page >= 0 && page < score->nofpages);
  return score->pages[page].spacing * (1.0 / 1024) * (1.0 / 16) / prefers_getexptscandpi() * 25.4;
}

void exptutil_augmentscore(MScriptScore* score) {
  fillinpitchinfoforscore(score);
  fillinbarstarttimes(score);
}

// The order matters: the pitch pass reads chord times and follows the attached ties.
void exptutil_preparescore(MScriptScore* score) {
  timevoic_doscore(score, score->preedit);
  attach_all(score);
  exptutil_augmentscore(score);
}

// A joined stave adds nothing because the stave below it counts for the pair.
int exptutil_nofpartsinscore(const MScriptScore* score) {
  const MScriptSystem* first = firstsystem(score);
  if (first == nullptr) return 0;
  int n = 0;
  for (int k = 0; k < first->nofstaves; ++k) {
    const MScriptStave& st = first->staves[k];
    n += st.joinedtobelow ? 0 : st.voicessplit ? 2 : 1;
  }
  return n;
}

// For a joined pair followed by a voice-split stave, the slots get {0,1}, {0,1} and {1,3}, three
// parts in all.
void exptutil_makestavetopartmap(const MScriptScore* score) {
  stavetopartsmap.clear();
  const MScriptSystem* first = firstsystem(score);
  if (first == nullptr) return;
  const int slots = first->nofstaves;
  stavetopartsmap.assign(size_t(slots), exptutil_partrange{0, 0});
  int n = 0;
  for (int i = 0; i < slots;) {
    const MScriptStave& s = slotstave(*first, i);
    if (s.joinedtobelow && i + 1 < slots) {
      stavetopartsmap[size_t(i)] = stavetopartsmap[size_t(i + 1)] = {n, n + 1};
      n += 1;
      i += 2;
    } else {
      const int end = n + (s.voicessplit ? 2 : 1);
      stavetopartsmap[size_t(i)] = {n, end};
      n = end;
      i += 1;
    }
  }
  // The count and the map reach their totals by different routes. A voice-split stave below a
  // joined one, for example, is two parts to the count but one to the map.
  tm_insist(n == exptutil_nofpartsinscore(score));
}

int exptutil_nofslotsinmap() { return int(stavetopartsmap.size()); }

// Returns a slot, not a stave index. A second slot with the same part marks a joined pair; the two
// parts of a voice-split stave share one slot.
int exptutil_firststaveofpart(const MScriptScore*, int part, unsigned char* twostaves) {
  int first = -1;
  *twostaves = 0;
  for (int i = 0; i < int(stavetopartsmap.size()); ++i) {
    const exptutil_partrange& r = stavetopartsmap[size_t(i)];
    if (part < r.first || part >= r.end) continue;
    if (first < 0)
      first = i;
    else
      *twostaves = 1;
  }
  tm_insist(first >= 0);
  return first;
}

exptutil_partrange exptutil_partsofstave(int slot) {
  tm_insist(slot >= 0 && slot < int(stavetopartsmap.size()));
  return stavetopartsmap[size_t(slot)];
}

// Compares the ends stored in this system and does not follow them over a break, unlike the slur
// search. If several ties match, the last one wins.
void exptutil_gettiesatnote(const MScriptScore* score, int page, int system, int stave, int bar, int item, int note,
                            int* tieend, int* tiestart) {
  *tieend = *tiestart = -1;
  const MScriptSystem& sys = score->pages[page].systems[system];
  for (int s = 0; s < sys.nofslurs; ++s) {
    const MScriptSlurEtc& sl = sys.slurs[s];
    if (!sl.tie || !attach_slurisattached(score, page, system, s)) continue;
    if (sl.leftstave == stave && sl.leftbar == bar && sl.leftitem == item && sl.leftnote == note) *tiestart = s;
    if (sl.rightstave == stave && sl.rightbar == bar && sl.rightitem == item && sl.rightnote == note) *tieend = s;
  }
}

int exptutil_getslurendsatnote(const MScriptScore* score, int page, int system, int stave, int bar, int item,
                               int note, int* out) {
  int n;
  getslursatnote(score, page, system, stave, bar, item, note, true, out, &n);
  return n;
}

int exptutil_getslurstartsatnote(const MScriptScore* score, int page, int system, int stave, int bar, int item,
                                 int note, int* out) {
  int n;
  getslursatnote(score, page, system, stave, bar, item, note, false, out, &n);
  return n;
}

int exptutil_dynamicishpin(const MScriptDynamic* d) { return d->type == Hairpindim || d->type == Hairpincres; }

// Index 0 is a valid place; a negative one means that end was not attached.
int exptutil_hairpinisattached(const MScriptDynamic* d) {
  return d->bar >= 0 && d->endbar >= 0 && d->item >= 0 && d->enditem >= 0;
}

// Relies on Ending1 to Ending4 being consecutive values.
int exptutil_flowcontrolisending(const MScriptFlowControl* f) { return f->type >= Ending1 && f->type <= Ending4; }

int exptutil_endingisattached(const MScriptFlowControl* f) { return f->bar >= 0 && f->endbar >= 0; }

// Renumbering changes the bar's tuplet ids, so ids read before this call may no longer match.
int exputil_barcontainssplituplets(MScriptBar* bar) {
  const int n = mscrutil_sortouttupletIDs(bar);
  for (int t = 0; t < n; ++t) {
    bool up = false, down = false;
    for (int i = 0; i < bar->nofitems; ++i) {
      const MScriptBarItem& it = bar->items[i];
      if (it.kind != MSCRIPT_CHORD || it.chord.tupletID != t) continue;
      (it.chord.stemup ? up : down) = true;
    }
    if (up && down) return 1;
  }
  return 0;
}

// Valid once the pitch pass has filled in the chord's clef type and the note's alteration.
exptutil_pitch exptutil_getnotepitch(const MScriptChord* chord, int note) {
  tm_insist(note >= 0 && note < chord->nofnotes && note < MSCRIPT_MAXNOTES);
  exptutil_pitch out{};
  stepandoctave(chord->cleftype, chord->notes[note].p, &out.step, &out.octave);
  out.alteration = chord->notes[note].alteration;
  return out;
}

exptutil_layout exptutil_findlayoutinfo(const MScriptScore* score) {
  exptutil_layout out{};
  findexptstavesizes(score, &out);
  findexptpagesizemargins(score, &out);
  return out;
}

// Swapping with an empty vector releases the storage, which clear() would keep.
void exptutil_tidyup() { std::vector<exptutil_partrange>().swap(stavetopartsmap); }
