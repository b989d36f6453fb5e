// mscrutil: editing the score model item by item; see Mscrutil.h.
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Code/Varden/Environ.h"
#include "Code/Varden/Heapmem.h"
#include "Code/Varden/Intmath.h"
#include "Code/Varden/Mscrptio.h"
#include "Code/Varden/Mscrutil.h"

namespace {

// A beamed chord carries its count in nofleft and nofright and an unbeamed one in nflags, so the
// largest of the three gives the count in either state. An inner chord with 1 beam to the left and
// 2 to the right counts as 2.
int beamcount(const MScriptChord& c) { return imax(c.nflags, imax(c.beam.nofleft, c.beam.nofright)); }

// The lowest number from 0 that no chord of the bar uses in the field.
int firstfree(const MScriptBar* bar, int (*idof)(const MScriptChord&)) {
  // One candidate per item is enough while the bar holds something other than a chord, such as its
  // barline: n items then use at most n - 1 ids. Ids 0, 1 and 3 in use give 2. An empty bar offers
  // no candidate and ends in the fatal check.
  for (int id = 0; id < bar->nofitems; ++id) {
    bool used = false;
    for (int i = 0; i < bar->nofitems && !used; ++i)
      used = bar->items[i].kind == MSCRIPT_CHORD && idof(bar->items[i].chord) == id;
    if (!used) return id;
  }
  environ_tm_insist(__FILE__, __LINE__);
}

int beamidof(const MScriptChord& c) { return c.beam.id; }
int tupletidof(const MScriptChord& c) { return c.tupletID; }

bool beamshouldbeabove(const MScriptBar* bar, const int* group, int n) {
  int up = 0, down = 0;
  for (int k = 0; k < n; ++k) (bar->items[group[k]].chord.stemup ? up : down)++;
  // The majority of existing stems decides; only a tie goes on to look at the notes.
  if (up != down) return up > down;
  int highest = INT_MAX, lowest = INT_MIN;
  for (int k = 0; k < n; ++k) {
    const MScriptChord& c = bar->items[group[k]].chord;
    tm_insist(!c.virtualstem);
    for (int i = 0; i < c.nofnotes; ++i) {
      highest = imin(highest, c.notes[i].p);
      lowest = imax(lowest, c.notes[i].p);
    }
  }
  if (lowest <= 0) return true;
  if (highest >= 0) return false;
  // Reached only when the notes lie on both sides of position 0, so the note further from it
  // decides: highest -2 and lowest 5 give true.
  return std::abs(lowest) > std::abs(highest);
}

// Bar 0 of a stave, which must have bars.
MScriptBar& firstbar(MScriptStave* stave) {
  tm_insist(stave->bars != nullptr && stave->nofbars > 0);
  return stave->bars[0];
}

}  // namespace

// ------------------------------------------------------------------ items

int mscrutil_extendbarforinsert(MScriptBar* bar) {
  // A bar without an array is taken to have nofitems 0, since the single slot allocated here is
  // the one cleared and counted below.
  if (bar->items == nullptr) {
    if (!heapmem_zalloc(&bar->items, int(sizeof(MScriptBarItem)))) return 0;
    bar->itemroom = 1;
  } else if (bar->nofitems >= bar->itemroom) {
    const int room = bar->nofitems + 1;
    if (!heapmem_extendarray(&bar->items, int(sizeof(MScriptBarItem)), bar->nofitems, room)) return 0;
    bar->itemroom = room;
  }
  // The new slot comes after the barline and is blank, so the caller must fill it and sort the
  // bar. On failure the count has not moved and the old items still stand.
  std::memset(&bar->items[bar->nofitems], 0, sizeof(MScriptBarItem));
  ++bar->nofitems;
  return 1;
}

// A lyric line records no spare room, so each call extends the array by exactly one element. The
// count rises only once the memory is there.
int mscrutil_extendlyriclineforinsert(MScriptLyricLine* line) {
  if (line->elements == nullptr) {
    if (!heapmem_zalloc(&line->elements, int(sizeof(MScriptLyricElement)))) return 0;
  } else if (!heapmem_extendarray(&line->elements, int(sizeof(MScriptLyricElement)), line->nofelements,
                                  line->nofelements + 1)) {
    return 0;
  }
  ++line->nofelements;
  return 1;
}

// `item` must not point into this bar's own array, which may move as it grows before the copy is
// made. Sorting afterwards can shift other items, so indices held from before the call may no
// longer fit.
int mscrutil_insertsymbol(MScriptBar* bar, const MScriptBarItem* item) {
  if (!mscrutil_extendbarforinsert(bar)) return 0;
  bar->items[bar->nofitems - 1] = *item;
  mscrptio_sortbarleftright(bar);
  return 1;
}

// Takes only an unbeamed chord, whatever beam id it carries: the id is replaced by a free one so
// that the chord does not join an existing group. The id is chosen before the bar grows, while the
// blank slot is not yet among the items searched.
int mscrutil_insertchord(MScriptBar* bar, const MScriptChord* chord) {
  tm_insist(chord->beam.nofnodes == 1);
  MScriptBarItem item;
  std::memset(&item, 0, sizeof item);
  item.kind = MSCRIPT_CHORD;
  item.chord = *chord;
  item.chord.beam.id = mscrutil_firstfreebeamid(bar);
  return mscrutil_insertsymbol(bar, &item);
}

int mscrutil_insertclef(MScriptBar* bar, int shape, MusicObjectIndex symbol, geometry_point centre, int timeslice,
                        int pitchposn) {
  MScriptBarItem item;
  std::memset(&item, 0, sizeof item);
  item.kind = MSCRIPT_CLEF;
  item.clef.shape = static_cast<unsigned char>(shape);
  item.clef.symbol = symbol;
  item.clef.centre = centre;
  item.clef.timeslice = timeslice;
  item.clef.pitchposn = pitchposn;
  return mscrutil_insertsymbol(bar, &item);
}

int mscrutil_insertkeysig(MScriptBar* bar, int key, MusicObjectIndex symbol, geometry_point centre, int timeslice) {
  MScriptBarItem item;
  std::memset(&item, 0, sizeof item);
  item.kind = MSCRIPT_KEYSIG;
  item.keysig.key = key;
  item.keysig.symbol = symbol;
  item.keysig.centre = centre;
  item.keysig.timeslice = timeslice;
  return mscrutil_insertsymbol(bar, &item);
}

// Removes the item, then repairs what depended on it. The beamed group is mended first, because
// renumbering the bar's beam ids may give the remembered id another meaning.
void mscrutil_deletesymbol(MScriptBar* bar, int index) {
  tm_insist(index >= 0 && index < bar->nofitems);
  // Both values are read before the shift overwrites the slot; the id is used only if the item was
  // a beamed chord.
  const bool beamed = mscrutil_isabeamedchord(&bar->items[index]);
  const int id = bar->items[index].chord.beam.id;
  for (int i = index; i + 1 < bar->nofitems; ++i) bar->items[i] = bar->items[i + 1];
  --bar->nofitems;
  std::memset(&bar->items[bar->nofitems], 0, sizeof(MScriptBarItem));
  // A beamed chord has at least one partner left, which satisfies the check for a non-empty group;
  // a sole survivor gets flags instead of beams.
  if (beamed) mscrutil_sortoutbeamedgroup(bar, id);
  mscrptio_sortoutbeamidsinbar(bar);
  mscrutil_sortouttupletIDs(bar);
}

// Restores the order after one item has changed, provided the others are still sorted, and answers
// its new index. With sort keys 10, 50, 20, 30 and index 1, the 20 and 30 move down a place and
// the answer is 3.
int mscrutil_bartracksort(MScriptBar* bar, int index) {
  tm_insist(index >= 0 && index < bar->nofitems);
  MScriptBarItem moving = bar->items[index];
  int i = index;
  // The strict comparison stops at an equal item, so items that compare equal are not passed in
  // either direction.
  while (i + 1 < bar->nofitems && mscrptio_cmp_symbolsleftright(&bar->items[i + 1], &moving) < 0) {
    bar->items[i] = bar->items[i + 1];
    ++i;
  }
  // An item that has moved right cannot also need to move left.
  if (i == index)
    while (i > 0 && mscrptio_cmp_symbolsleftright(&bar->items[i - 1], &moving) > 0) {
      bar->items[i] = bar->items[i - 1];
      --i;
    }
  bar->items[i] = moving;
  return i;
}

// Works as mscrutil_bartracksort does, on a line of lyrics: only the element at `index` may be out
// of place, and its new index is the answer.
int mscrutil_lyriclinetracksort(MScriptLyricLine* line, int index) {
  tm_insist(index >= 0 && index < line->nofelements);
  MScriptLyricElement moving = line->elements[index];
  int i = index;
  while (i + 1 < line->nofelements && mscrptio_cmp_lyricelementsleftright(&line->elements[i + 1], &moving) < 0) {
    line->elements[i] = line->elements[i + 1];
    ++i;
  }
  if (i == index)
    while (i > 0 && mscrptio_cmp_lyricelementsleftright(&line->elements[i - 1], &moving) > 0) {
      line->elements[i] = line->elements[i - 1];
      --i;
    }
  line->elements[i] = moving;
  return i;
}

// ---------------------------------------------------------------- beams

int mscrutil_firstfreebeamid(const MScriptBar* bar) { return firstfree(bar, beamidof); }
int mscrutil_firstfreetupletID(const MScriptBar* bar) { return firstfree(bar, tupletidof); }

int mscrutil_isabeamedchord(const MScriptBarItem* item) {
  return item->kind == MSCRIPT_CHORD && item->chord.beam.nofnodes >= 2 ? 1 : 0;
}

// The indices come out in item order, which mscrutil_sortoutbeamedgroup relies on to tell the
// first and last chords of the group. An unbeamed chord has an id too, so a group may be a single
// chord.
int mscrutil_findbeamedgroup(const MScriptBar* bar, int beamid, int* out) {
  int n = 0;
  for (int i = 0; i < bar->nofitems; ++i)
    if (bar->items[i].kind == MSCRIPT_CHORD && bar->items[i].chord.beam.id == beamid) out[n++] = i;
  return n;
}

void mscrutil_sortoutbeamedgroup(MScriptBar* bar, int beamid) {
  // The working lists hold every item of the bar, so no group overflows.
  std::vector<int> group(size_t(imax(1, bar->nofitems))), counts(group.size());
  const int n = mscrutil_findbeamedgroup(bar, beamid, group.data());
  tm_insist(n > 0);
  // All the counts are taken before any chord is changed, because the loop below overwrites the
  // fields they come from while later chords still need their neighbours' counts.
  for (int k = 0; k < n; ++k) counts[size_t(k)] = beamcount(bar->items[group[size_t(k)]].chord);
  auto chord = [&](int k) -> MScriptChord& { return bar->items[group[size_t(k)]].chord; };
  // A chord left alone turns its beams into the same number of flags.
  if (n == 1) {
    MScriptChord& c = chord(0);
    c.beam.nofnodes = 1;
    c.beam.nofleft = c.beam.nofright = 0;
    c.nflags = counts[0];
    return;
  }
  for (int k = 0; k < n; ++k) {
    MScriptChord& c = chord(k);
    c.nflags = 0;
    c.beam.nofnodes = n;
    const int L = counts[size_t(k)];
    // The end chords carry beams only on the side facing the group.
    if (k == 0) {
      c.beam.nofleft = 0;
      c.beam.nofright = L;
      continue;
    }
    if (k == n - 1) {
      c.beam.nofleft = L;
      c.beam.nofright = 0;
      continue;
    }
    // A chord with no more beams than either neighbour carries them all on both sides. Otherwise
    // one side is cut to the neighbour's count: counts 1, 2, 2 give the middle chord 1 on the left
    // and 2 on the right. Equal neighbours are told apart by their augmentation dots, and with
    // equal dots the extra beams point left.
    const int left = counts[size_t(k - 1)], right = counts[size_t(k + 1)];
    if (L <= left && L <= right) {
      c.beam.nofleft = c.beam.nofright = L;
      continue;
    }
    // The extra beams point towards the neighbour with more beams.
    const bool pointsright = left != right ? left < right : chord(k - 1).naugdots < chord(k + 1).naugdots;
    if (pointsright) {
      c.beam.nofleft = left;
      c.beam.nofright = L;
    } else {
      c.beam.nofleft = L;
      c.beam.nofright = right;
    }
  }
}

// Answers a stave row beyond the group's outermost note on the chosen side, leaving two pitch
// positions for each beam of the most heavily beamed chord and two more. Above a highest note at
// -3 with one beam, that is position -7, then converted to a row.
int mscrutil_newbeamposition(const MScriptBar* bar, int beamid, int side) {
  std::vector<int> group(size_t(imax(1, bar->nofitems)));
  const int n = mscrutil_findbeamedgroup(bar, beamid, group.data());
  const bool above = side == MSCRUTIL_BEAMDECIDE ? beamshouldbeabove(bar, group.data(), n) : side == MSCRUTIL_BEAMABOVE;
  int d = -1, highest = INT_MAX, lowest = INT_MIN;
  for (int k = 0; k < n; ++k) {
    const MScriptChord& c = bar->items[group[size_t(k)]].chord;
    if (c.virtualstem) continue;
    d = imax(d, beamcount(c));
    for (int i = 0; i < c.nofnotes; ++i) {
      highest = imin(highest, c.notes[i].p);
      lowest = imax(lowest, c.notes[i].p);
    }
  }
  // With no real stem or no notes in the group there is nothing to measure from, and INT_MIN tells
  // the caller so.
  if (d < 0 || highest == INT_MAX) return INT_MIN;
  return above ? mscrptio_noteposntostaver(highest - 2 * d - 2) : mscrptio_noteposntostaver(lowest + 2 * d + 2);
}

// ------------------------------------------------- stems, keys and clefs

void mscrutil_makestemofchordok(MScriptChord* chord) {
  if (chord->beam.nofnodes >= 2 || chord->virtualstem || chord->nofnotes < 1) return;
  int a = chord->notes[0].p, b = chord->notes[0].p;
  for (int i = 1; i < chord->nofnotes; ++i) {
    a = imin(a, chord->notes[i].p);
    b = imax(b, chord->notes[i].p);
  }
  // The stem ends seven positions beyond the outermost note on its own side, but is lengthened to
  // reach row 32 if it would stop short of it.
  chord->flagposn.row = chord->stemup ? imin(mscrptio_noteposntostaver(a - 7), 32)
                                      : imax(mscrptio_noteposntostaver(b + 7), 32);
}

// Sets every key signature already in bar 0 and inserts one only if there is none. Answers 0 only
// when that insertion fails.
int mscrutil_putkeyinstave(MScriptStave* stave, int key) {
  MScriptBar& bar = firstbar(stave);
  bool any = false;
  for (int i = 0; i < bar.nofitems; ++i)
    if (bar.items[i].kind == MSCRIPT_KEYSIG) {
      bar.items[i].keysig.key = key;
      any = true;
    }
  if (any) return 1;
  const int clef = mscrutil_firstclefinbar(&bar);
  // The column moves right with the number of sharps or flats: a clef at column 24 and key -3 give
  // 24 + 16 + 24 = 64, or 72 if the bar has no clef.
  const int column = (clef >= 0 ? bar.items[clef].clef.centre.column + 16 : 48) + 8 * std::abs(key);
  return mscrutil_insertkeysig(&bar, key, MusicObjectIndex{0, 0}, geometry_point{32, column}, impossibleniffrat());
}

int mscrutil_putclefinstave(MScriptStave* stave, int shape, int pitchposn) {
  MScriptBar& bar = firstbar(stave);
  const int row = mscrutil_clefrposn(shape, pitchposn);
  const int i = mscrutil_firstclefinbar(&bar);
  if (i < 0)
    return mscrutil_insertclef(&bar, shape, MusicObjectIndex{0, 0}, geometry_point{row, 24}, impossibleniffrat(),
                               pitchposn);
  // The first clef is reused in its column; its symbol, page centre and timeslice are reset
  // because they belonged to the old clef. Later clefs in the bar stay as they are.
  MScriptClef& c = bar.items[i].clef;
  c.shape = static_cast<unsigned char>(shape);
  c.pitchposn = pitchposn;
  c.symbol = MusicObjectIndex{0, 0};
  c.pagecentre = geometry_point{0, 0};
  c.centre.row = row;
  c.timeslice = impossibleniffrat();
  return 1;
}

// Whichever bar the source item is in, the copies go to bar 0 of each target stave. Without
// `onwards` only the source's own system, or its own stave, is reached. A failure stops the walk
// and leaves the staves already done as they are.
int mscrutil_copykeysigorclef(MScriptScore* score, symindex at, int allstaves, int onwards) {
  // Held by value, since placing it rewrites items in the score and the source may be one of them.
  const MScriptBarItem item = *mscrutil_symbolfromindex(score, at);
  tm_insist(item.kind == MSCRIPT_KEYSIG || item.kind == MSCRIPT_CLEF);
  auto place = [&](int page, int system, int stave) {
    MScriptStave* st = &score->pages[page].systems[system].staves[stave];
    return item.kind == MSCRIPT_KEYSIG ? mscrutil_putkeyinstave(st, item.keysig.key)
                                       : mscrutil_putclefinstave(st, item.clef.shape, item.clef.pitchposn);
  };
  if (allstaves) {
    for (mscrutil_syspos y{at.page, at.system}; y.page >= 0; y = mscrutil_nextsystem(score, y)) {
      const MScriptSystem& sys = score->pages[y.page].systems[y.system];
      for (int k = 0; k < sys.nofstaves; ++k)
        if (!place(y.page, y.system, k)) return 0;
      if (!onwards) break;
    }
    return 1;
  }
  for (symindex s = at; s.page >= 0; s = mscrutil_nextstave(score, s.page, s.system, s.stave)) {
    if (!place(s.page, s.system, s.stave)) return 0;
    if (!onwards) break;
  }
  return 1;
}

// Divides a chord into two voices with opposite stems: the original keeps its stem and the note on
// that side, while the new chord takes the other note. Anything but a two-note chord is left alone
// and counts as success.
int mscrutil_splittwonotechord(MScriptScore* score, symindex at) {
  MScriptBarItem* item = mscrutil_symbolfromindex(score, at);
  if (item->kind != MSCRIPT_CHORD) return 1;
  MScriptChord& c = item->chord;
  if (mscrptio_chordisarest(&c) || c.nofnotes != 2) return 1;
  MScriptBar* bar = mscrutil_barfromindex(score, at);
  MScriptChord fresh = c;
  // notes[0] is the higher note (the smaller pitch position).
  const bool keepupper = !c.virtualstem && c.stemup;
  fresh.notes[0] = keepupper ? c.notes[1] : c.notes[0];
  if (keepupper) c.notes[1] = MScriptNote{};
  else {
    // The remaining note must move to slot 0, as a chord's notes are counted from there.
    c.notes[0] = c.notes[1];
    c.notes[1] = MScriptNote{};
  }
  c.nofnotes = fresh.nofnotes = 1;
  fresh.notes[1] = MScriptNote{};
  c.headend = mscrptio_headendofchord(&c);
  fresh.tupletID = -1;
  const bool wasbeamed = c.beam.nofnodes >= 2;
  // The original stays in its beam but the new chord does not, so its beams become flags: 1 on the
  // left and 2 on the right give 2 flags.
  fresh.nflags = wasbeamed ? imax(c.beam.nofleft, c.beam.nofright) : fresh.nflags;
  fresh.beam.nofnodes = 1;
  fresh.beam.nofleft = fresh.beam.nofright = 0;
  if (!fresh.virtualstem) {
    // The stem changes sides of the head as it turns over, hence the column shift; its end is then
    // set 48 rows from the new head end.
    fresh.flagposn.column += fresh.stemup ? -20 : 20;
    fresh.stemup = fresh.stemup ? 0 : 1;
    fresh.headend = mscrptio_headendofchord(&fresh);
    const int head = mscrptio_noteposntostaver(fresh.headend);
    fresh.flagposn.row = fresh.stemup ? head - 48 : head + 48;
  }
  // This comes last because the insertion may move the bar's items, after which `item` and `c` can
  // no longer be used.
  return mscrutil_insertchord(bar, &fresh);
}

int mscrutil_splitchordsinstave(MScriptScore* score, int page, int system, int stave) {
  const MScriptSystem& sys = score->pages[page].systems[system];
  tm_insist(stave >= 0 && stave < sys.nofstaves);
  const MScriptStave& st = sys.staves[stave];
  // The item count is read afresh on each pass because a split adds an item. Both halves have one
  // note, so meeting either of them again changes nothing and the loop ends.
  for (int b = 0; b < st.nofbars; ++b)
    for (int i = 0; i < st.bars[b].nofitems; ++i) mscrutil_splittwonotechord(score, symindex{page, system, stave, b, i});
  return 1;
}
