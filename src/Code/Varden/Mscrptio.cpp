// mscrptio: see Mscrptio.h.
#include "Code/Varden/Mscrptio.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "Code/Varden/Environ.h"
#include "Code/Varden/Heapmem.h"
#include "Code/Varden/Intmath.h"

namespace {

constexpr int kMaxBeamIds = 100;

// (v + 512) >> 10 on a wide value, so a long shear cannot wrap.
int fx64(int64_t v) { return static_cast<int>((v + 512) >> 10); }

int lyrickey(const MScriptLyricElement* e) { return e->extender ? (e->c0 + e->c1) / 2 : e->midc; }

// qsort hands over untyped pointers, so this and cmpnotes below cast them back to records.
int cmplyric(const void* a, const void* b) {
  return mscrptio_cmp_lyricelementsleftright(static_cast<const MScriptLyricElement*>(a),
                                             static_cast<const MScriptLyricElement*>(b));
}
int cmpnotes(const void* a, const void* b) {
  int pa = static_cast<const MScriptNote*>(a)->p, pb = static_cast<const MScriptNote*>(b)->p;
  return pa < pb ? -1 : pa > pb ? 1 : 0;
}

}  // namespace

// The default fillers overwrite the record without freeing anything, so one that already owns
// arrays must be emptied first or they leak. Zero bytes give null arrays with zero counts; only
// the fields whose default is not zero are set afterwards.
void mscrptio_filldefaultscore(MScriptScore* r) {
  std::memset(r, 0, sizeof *r);
  r->miditempo = 120;
  r->midivelocity = 64;
}
void mscrptio_filldefaultsystem(MScriptSystem* r) { std::memset(r, 0, sizeof *r); }
void mscrptio_filldefaultstave(MScriptStave* r) {
  std::memset(r, 0, sizeof *r);
  r->stavelink = -1;
  // Four spacings of 16 output units, the height of a five-line stave.
  r->size = 64;
}
void mscrptio_filldefaultbar(MScriptBar* r) {
  std::memset(r, 0, sizeof *r);
  r->bartime = impossibleniffrat();
}
void mscrptio_filldefaultlyricline(MScriptLyricLine* r) {
  std::memset(r, 0, sizeof *r);
  r->height = 60;
  r->style = 4;
}
void mscrptio_filldefaultstavetext(MScriptStaveText* r) {
  std::memset(r, 0, sizeof *r);
  r->style = 5;
  r->type = 0;
}
void mscrptio_filldefaultsluretc(MScriptSlurEtc* r) {
  std::memset(r, 0, sizeof *r);
  r->leftstave = r->rightstave = -1;
  r->leftpartner = r->rightpartner = -1;
}
void mscrptio_filldefaultdynamic(MScriptDynamic* r) {
  std::memset(r, 0, sizeof *r);
  r->type = Dyn_f;
  // Index 0 is a real bar or item, so -1 has to mark a place not yet found.
  r->bar = r->item = r->endbar = r->enditem = -1;
}
void mscrptio_filldefaultflowcontrol(MScriptFlowControl* r) {
  std::memset(r, 0, sizeof *r);
  r->type = Coda;
  r->bar = r->item = r->endbar = r->enditem = -1;
}
void mscrptio_filldefaultfloatingsymbol(MScriptFloatingSymbol* r) {
  std::memset(r, 0, sizeof *r);
  r->type = PedalEngage;
  r->bar = r->item = -1;
}
// The result is a lone, unbeamed Solid note with an upward stem, which
// mscrptio_shapetobasicduration reads as 1/4. A beam.nofnodes of 1 means no beam, since only
// larger values are treated as beamed there.
void mscrptio_filldefaultchord(MScriptChord* r) {
  std::memset(r, 0, sizeof *r);
  r->time = r->basicduration = impossibleniffrat();
  r->tuplettransform = makeniffrat(1, 1);
  r->tupletID = -1;
  r->nofnotes = 1;
  r->notes[0].shape = Solid;
  r->notes[0].p = 0;
  r->notes[0].normalside = 1;
  r->beam.nofnodes = 1;
  r->stemup = 1;
  r->voiceID = -1;
  r->timeindex = -1;
}

// Moves from the flag's column towards the heads, which lie left of an upward stem and right of a
// downward one. A flag at column 200 gives 190 with the stem up and 210 with it down; a virtual
// stem's column is used unshifted.
int mscrptio_xposnofchordforcmp(const MScriptChord* c) {
  if (c->virtualstem) return c->flagposn.column;
  return c->stemup ? c->flagposn.column - 10 : c->flagposn.column + 10;
}

int mscrptio_xposnofsymbol(const MScriptBarItem* item) {
  switch (item->kind) {
    case MSCRIPT_CHORD: return mscrptio_xposnofchordforcmp(&item->chord);
    case MSCRIPT_CLEF: return item->clef.centre.column;
    case MSCRIPT_KEYSIG: return item->keysig.centre.column;
    case MSCRIPT_TIMESIG: return item->timesig.centre.column;
    case MSCRIPT_BARLINE: return item->barline.leftlinex;
    default: environ_tm_insist(__FILE__, __LINE__);
  }
}

int mscrptio_cmp_symbolsleftright(const MScriptBarItem* a, const MScriptBarItem* b) {
  const bool ba = a->kind == MSCRIPT_BARLINE, bb = b->kind == MSCRIPT_BARLINE;
  // A barline goes after every other kind whatever its column; columns decide only between two
  // barlines or two other items.
  if (ba != bb) return ba ? 1 : -1;
  return mscrptio_xposnofsymbol(a) - mscrptio_xposnofsymbol(b);
}

// Stable, so items of the same column keep their order and a bar read from
// a file writes back as it was.
void mscrptio_sortbarleftright(MScriptBar* bar) {
  if (bar->nofitems > 1)
    std::stable_sort(bar->items, bar->items + bar->nofitems, [](const MScriptBarItem& a, const MScriptBarItem& b) {
      return mscrptio_cmp_symbolsleftright(&a, &b) < 0;
    });
}

// Renumbers the beam ids from 0 in order of first appearance and returns how many were found. Ids
// 7, 7, 3, 7 become 0, 0, 1, 0 and the result is 2.
int mscrptio_sortoutbeamidsinbar(MScriptBar* bar) {
  int ids[kMaxBeamIds];
  int n = 0;
  for (int i = 0; i < bar->nofitems; ++i) {
    if (bar->items[i].kind != MSCRIPT_CHORD) continue;
    const int id = bar->items[i].chord.beam.id;
    int k = 0;
    while (k < n && ids[k] != id) ++k;
    if (k == n && n < kMaxBeamIds) ids[n++] = id;
  }
  for (int i = 0; i < bar->nofitems; ++i) {
    if (bar->items[i].kind != MSCRIPT_CHORD) continue;
    MScriptBeam& beam = bar->items[i].chord.beam;
    for (int k = 0; k < n; ++k)
      if (ids[k] == beam.id) {
        beam.id = k;
        // beam is a reference, so the id just written could match a later table entry. With the
        // table 1, 0, an id of 1 becomes 0 and without the break would turn into 1 again.
        break;
      }
  }
  return n;
}

void mscriptiosortbars(MScriptScore* score) {
  for (int p = 0; p < score->nofpages; ++p) {
    MScriptPage& page = score->pages[p];
    for (int y = 0; y < page.nofsystems; ++y) {
      MScriptSystem& sys = page.systems[y];
      for (int s = 0; s < sys.nofstaves; ++s) {
        MScriptStave& st = sys.staves[s];
        for (int b = 0; b < st.nofbars; ++b) {
          // The sort has to come first, because beam ids are numbered in item order.
          mscrptio_sortbarleftright(&st.bars[b]);
          mscrptio_sortoutbeamidsinbar(&st.bars[b]);
        }
      }
    }
  }
}

int mscrptio_cmp_lyricelementsleftright(const MScriptLyricElement* a, const MScriptLyricElement* b) {
  return lyrickey(a) - lyrickey(b);
}

// qsort is not stable, so elements with equal keys may come out in either order.
void mscrptio_sortlyriclineleftright(MScriptLyricLine* line) {
  if (line->nofelements > 1)
    std::qsort(line->elements, size_t(line->nofelements), sizeof(MScriptLyricElement), cmplyric);
}

// A pitch step is half a spacing, 8 units, and positions grow downwards from 0 on the middle line.
// Position -4 gives row 0, the top line of five, and 4 gives row 64, the bottom line.
int mscrptio_noteposntostaver(int p) { return 8 * p + 32; }
int mscrptio_stavertonoteposn(int r) { return idiv(r - 32, 8); }

// Rotates by a small angle as two shears, with skew and both offsets in 1/1024 units. With zero
// offsets and skew 10, row 500, column 1024 becomes row 490, column 1029. A negative result fails
// the check, so the offsets must be large enough for the whole page.
void mscrptio_deskew(int row, int column, int skew, int rowoffset, int coloffset, int* row2, int* column2) {
  const int r = row + fx64(int64_t(rowoffset) - int64_t(column) * skew);
  const int c = column + fx64(int64_t(coloffset) + int64_t(row) * skew);
  tm_insist(r >= 0 && c >= 0);
  *row2 = r;
  *column2 = c;
}

// Undoes mscrptio_deskew when given the same skew and offsets, but takes the shear from the
// deskewed coordinates, so the result is approximate. Negative results are raised to 0 instead of
// failing.
void mscrptio_reskew(int row, int column, int skew, int rowoffset, int coloffset, int* row2, int* column2) {
  *row2 = imax(0, row - fx64(int64_t(rowoffset) - int64_t(column) * skew));
  *column2 = imax(0, column - fx64(int64_t(coloffset) + int64_t(row) * skew));
}

// Relies on the order of mscript_noteshape. InvisibleRest comes after MultiBarRest and so does not
// count as a rest here.
int mscrptio_chordisarest(const MScriptChord* c) {
  return c->notes[0].shape >= BreveRest && c->notes[0].shape <= MultiBarRest;
}

// One note of another shape is enough for 0; a chord without notes gives 1.
int mscrptio_chordisgrace(const MScriptChord* c) {
  for (int i = 0; i < c->nofnotes; ++i)
    if (c->notes[i].shape != Grace) return 0;
  return 1;
}

// Finds the head farthest from the stem's free end: the lowest on the stave for an upward stem,
// the highest for a downward one. Positions -2, 1, 3 give 3 with the stem up and -2 with it down.
int mscrptio_headendofchord(const MScriptChord* c) {
  int best = c->notes[0].p;
  for (int i = 1; i < c->nofnotes; ++i)
    best = c->stemup ? imax(best, c->notes[i].p) : imin(best, c->notes[i].p);
  return best;
}

// Afterwards notes[0] is the highest head on the stave, which matters to the rest and duration
// tests that read it.
void mscrptio_sortnheadsinchord(MScriptChord* c) {
  if (c->nofnotes > 1) std::qsort(c->notes, size_t(c->nofnotes), sizeof(MScriptNote), cmpnotes);
}

// Takes a fraction of a whole note from the head shape, halves it for beams or flags, then
// lengthens it for dots. A Solid head with one flag and one dot goes from 1/4 to 1/8 to 3/16.
int mscrptio_shapetobasicduration(const MScriptChord* c) {
  int shape = Grace;
  // The last note that is not Grace decides; if all are Grace the duration is 0.
  for (int i = 0; i < c->nofnotes; ++i)
    if (c->notes[i].shape != Grace) shape = c->notes[i].shape;
  int n = 0, d = 1;
  switch (shape) {
    case Breve: case BreveRest: n = 2; break;
    case SBreve: case SBreveRest: n = 1; break;
    case Minim: case MinimRest: n = 1; d = 2; break;
    case Solid: case CrotchetRest: n = 1; d = 4; break;
    case Grace: n = 0; break;
    case QuaverRest: n = 1; d = 8; break;
    case SQuaverRest: n = 1; d = 16; break;
    case DSQuaverRest: n = 1; d = 32; break;
    case HDSQuaverRest: n = 1; d = 64; break;
    case MultiBarRest: n = c->nofmmrestbars; break;
    default: environ_tm_insist(__FILE__, __LINE__);
  }
  // Rests carry their full duration in the shape, so only Minim and Solid heads are halved.
  const int first = c->nofnotes > 0 ? c->notes[0].shape : -1;
  if (first == Minim || first == Solid) {
    int halvings = 0;
    if (c->beam.nofnodes > 1) {
      // A beamed Minim starts from 1/4 like a Solid head, so one beam makes it 1/8.
      if (first == Minim) {
        n = 1;
        d = 4;
      }
      // The sides can differ within a group: one beam on the left and two on the right make 1/16.
      halvings = imax(c->beam.nofleft, c->beam.nofright);
    } else if (first == Solid) {
      halvings = imax(0, c->nflags);
    }
    // The bound stops the doubling at 32768, so a large flag count cannot overflow d.
    for (int i = 0; i < halvings && d <= 32767; ++i) d *= 2;
  }
  switch (c->naugdots) {
    case 1: n *= 3; d *= 2; break;
    case 2: n *= 7; d *= 4; break;
    case 3: n *= 15; d *= 8; break;
    default: break;
  }
  return makeniffrat(n, d);
}

void mscrptio_emptybar(MScriptBar* bar) {
  heapmem_free(&bar->items);
  bar->nofitems = bar->itemroom = 0;
}

void mscrptio_emptylyricline(MScriptLyricLine* line) {
  heapmem_free(&line->elements);
  line->nofelements = 0;
}

// Bars and lyric lines own arrays of their own, which must go before the array holding them. The
// other records keep their text inline and need one free per array.
void mscrptio_emptystave(MScriptStave* st) {
  if (st->bars)
    for (int b = 0; b < st->nofbars; ++b) mscrptio_emptybar(&st->bars[b]);
  heapmem_free(&st->bars);
  st->nofbars = st->barroom = 0;
  if (st->lyriclines)
    for (int l = 0; l < st->noflyriclines; ++l) mscrptio_emptylyricline(&st->lyriclines[l]);
  heapmem_free(&st->lyriclines);
  st->noflyriclines = 0;
  heapmem_free(&st->texts);
  st->noftexts = 0;
  heapmem_free(&st->dynamics);
  st->nofdynamics = 0;
  heapmem_free(&st->flowcontrols);
  st->nofflowcontrols = 0;
  heapmem_free(&st->floatingsymbols);
  st->noffloatingsymbols = 0;
}

void mscrptio_emptysystem(MScriptSystem* sys) {
  if (sys->staves)
    for (int s = 0; s < sys->nofstaves; ++s) mscrptio_emptystave(&sys->staves[s]);
  heapmem_free(&sys->slurs);
  sys->nofslurs = sys->slurroom = 0;
  heapmem_free(&sys->staves);
  sys->nofstaves = 0;
}

void mscrptio_emptypage(MScriptPage* page) {
  if (page->systems)
    for (int y = 0; y < page->nofsystems; ++y) mscrptio_emptysystem(&page->systems[y]);
  heapmem_free(&page->systems);
  page->nofsystems = 0;
}

// Removes one system, and its page too when that was the page's last. The only system of a
// one-page score is left in place.
void mscrptio_deletesystem(MScriptScore* score, int p, int y) {
  if (score == nullptr || score->pages == nullptr || score->nofpages <= 0) return;
  if (score->nofpages == 1 && score->pages[0].nofsystems <= 1) return;
  tm_insist(p >= 0 && p < score->nofpages);
  MScriptPage& page = score->pages[p];
  tm_insist(y >= 0 && y < page.nofsystems);
  mscrptio_emptysystem(&page.systems[y]);
  // Plain record copies hand the array pointers down one slot; nothing is reallocated.
  for (int k = y; k + 1 < page.nofsystems; ++k) page.systems[k] = page.systems[k + 1];
  --page.nofsystems;
  if (page.nofsystems > 0) {
    // The vacated slot still has the pointers of the system moved down, so it is zeroed to leave
    // each array with one owner.
    std::memset(&page.systems[page.nofsystems], 0, sizeof(MScriptSystem));
    return;
  }
  // The system count is already 0 here, but the systems array itself still has to be freed before
  // the page record is overwritten.
  mscrptio_emptypage(&page);
  for (int k = p; k + 1 < score->nofpages; ++k) score->pages[k] = score->pages[k + 1];
  --score->nofpages;
  std::memset(&score->pages[score->nofpages], 0, sizeof(MScriptPage));
}

// Leaves the score all zero, tempo and velocity included, so mscrptio_filldefaultscore is needed
// to get 120 and 64 back. Without a pages array nothing is changed.
void mscrptio_tidyup(MScriptScore* score) {
  if (score->pages == nullptr) return;
  for (int p = 0; p < score->nofpages; ++p) mscrptio_emptypage(&score->pages[p]);
  heapmem_free(&score->pages);
  std::memset(score, 0, sizeof *score);
}
