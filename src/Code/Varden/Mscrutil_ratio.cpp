// Rationalising the score model before it is timed, attached and written;
// see Mscrutil.h.
//
//   makescorerectangular         invented staves at the foot of short systems
//   splitmultistaveobjects       chords reaching into a lower stave divided,
//                                their beams turned into flags
//   maketsigsconsistent          one time signature a bar index: the larger
//                                group's, at the mean column
//   fixhyphensinsyllables        "Hal-le" split into "Hal-" and "le" (preedit)
//   fillinstavelinks             a stave without a continuation continues at
//                                its own index
//   mscrutil_fillinoutindices    part order from the first full system
//   mscrutil_copyjoinsplitinfofromstart   braces and voice splits along links
//
// A failed step leaves the score partly rationalised. Working lists are
// sized from the model (a bar may hold any number of time signatures or a
// beam group of any length).
#include <cstring>
#include <vector>

#include "Code/Varden/Attach.h"
#include "Code/Varden/Environ.h"
#include "Code/Varden/Heapmem.h"
#include "Code/Varden/Intmath.h"
#include "Code/Varden/Mscrptio.h"
#include "Code/Varden/Mscrutil.h"

namespace {

constexpr int kInventedStaveGap = 192;  // twelve stave spacings
constexpr int kMaxStaveOffset = 5;
constexpr int kLyricSplitReach = 8;

template <class F>
void eachsystem(MScriptScore* score, F f) {
  for (int p = 0; p < score->nofpages; ++p)
    for (int y = 0; y < score->pages[p].nofsystems; ++y) f(score->pages[p].systems[y]);
}

// ------------------------------------------------------------ rectangular

bool fillupsystem(MScriptSystem& sys, int staves) {
  const int had = sys.nofstaves;
  if (had >= staves) return true;
  MScriptStave* grown = nullptr;
  if (!heapmem_zalloc(&grown, staves * int(sizeof(MScriptStave)))) return false;
  // The copy is shallow: the blocks the old staves point to, such as their bars, now belong to the
  // grown array, so only the old array itself is freed.
  if (had > 0) std::memcpy(grown, sys.staves, size_t(had) * sizeof(MScriptStave));
  heapmem_free(&sys.staves);
  sys.staves = grown;
  const MScriptStave* last = had > 0 ? &sys.staves[had - 1] : nullptr;
  const int bars = had > 0 ? sys.staves[0].nofbars : 0;
  // Each invented stave sits one gap under the one before, so a last stave at 800 is followed by
  // 992 and 1184. A system without staves starts one gap above its top, which puts the first
  // invented stave at sys.top.
  int top = last != nullptr ? last->top : sys.top - kInventedStaveGap;
  for (int k = had; k < staves; ++k) {
    MScriptStave& st = sys.staves[k];
    mscrptio_filldefaultstave(&st);
    st.invented = 1;
    st.left = sys.left;
    st.width = sys.width;
    top += kInventedStaveGap;
    st.top = top;
    sys.nofstaves = k + 1;
    if (bars > 0) {
      if (!heapmem_zalloc(&st.bars, bars * int(sizeof(MScriptBar)))) return false;
      st.barroom = bars;
      for (int b = 0; b < bars; ++b) {
        mscrptio_filldefaultbar(&st.bars[b]);
        st.nofbars = b + 1;
        // The new bar ends in a copy of the barline of the last real stave, or of the top stave
        // where that one has fewer bars. If the chosen bar does not end in a barline, this blank
        // one with an impossible time slice goes in.
        MScriptBarItem line;
        std::memset(&line, 0, sizeof line);
        line.kind = MSCRIPT_BARLINE;
        line.barline.timeslice = impossibleniffrat();
        const MScriptStave* from = b < last->nofbars ? last : &sys.staves[0];
        if (b < from->nofbars && from->bars[b].nofitems > 0 &&
            from->bars[b].items[from->bars[b].nofitems - 1].kind == MSCRIPT_BARLINE)
          line = from->bars[b].items[from->bars[b].nofitems - 1];
        if (!mscrutil_insertsymbol(&st.bars[b], &line)) return false;
      }
    }
  }
  sys.height = sys.staves[staves - 1].top - sys.top + 64;
  return true;
}

// One pass finds the largest stave count, a second fills up the shorter systems. Staves are added
// only at the foot, so existing stave indexes keep their meaning.
const char* makescorerectangular(MScriptScore* score, int* changed) {
  int most = 0;
  eachsystem(score, [&](MScriptSystem& sys) { most = imax(most, sys.nofstaves); });
  bool ok = true;
  eachsystem(score, [&](MScriptSystem& sys) {
    if (!ok || sys.nofstaves >= most) return;
    *changed = 1;
    ok = fillupsystem(sys, most);
  });
  return ok ? nullptr : "Xmsmakesq";
}

// ------------------------------------------------------ multi-stave chords

int chordreachingbelow(const MScriptBar& bar) {
  for (int i = 0; i < bar.nofitems; ++i) {
    if (bar.items[i].kind != MSCRIPT_CHORD) continue;
    const MScriptChord& c = bar.items[i].chord;
    for (int n = 0; n < c.nofnotes && n < MSCRIPT_MAXNOTES; ++n)
      if (c.notes[n].staveoffset > 0) return i;
  }
  return -1;
}

// The chord leaves its beam and takes as many flags as the larger beam count on either side: 2
// beams left and 1 right give 2 flags. Offsets are cleared because the chord goes into the stave
// its notes lie on.
void convertchordintoonestave(MScriptChord* c) {
  c->beam.nofnodes = 1;
  c->nflags = imax(c->beam.nofleft, c->beam.nofright);
  c->beam.nofleft = c->beam.nofright = 0;
  for (int n = 0; n < c->nofnotes; ++n) c->notes[n].staveoffset = 0;
  c->headend = mscrptio_headendofchord(c);
  mscrutil_makestemofchordok(c);
}

// Builds one chord for each stave offset that has notes and puts it in the same bar of that stave.
// A chord of stave 2 with offsets 0, 0 and 1 leaves two notes in stave 2 and one in stave 3.
bool dividechord(MScriptSystem& sys, int stave, int bar, const MScriptChord& chord) {
  for (int d = 0; d <= kMaxStaveOffset; ++d) {
    if (stave + d >= sys.nofstaves) break;
    MScriptChord part = chord;
    part.nofnotes = 0;
    for (int n = 0; n < chord.nofnotes && n < MSCRIPT_MAXNOTES; ++n)
      if (chord.notes[n].staveoffset == d) part.notes[part.nofnotes++] = chord.notes[n];
    if (part.nofnotes == 0) continue;
    for (int n = part.nofnotes; n < MSCRIPT_MAXNOTES; ++n) std::memset(&part.notes[n], 0, sizeof(MScriptNote));
    convertchordintoonestave(&part);
    MScriptStave& target = sys.staves[stave + d];
    if (bar >= target.nofbars) continue;
    if (!mscrutil_insertchord(&target.bars[bar], &part)) return false;
  }
  return true;
}

const char* splitmultistaveobjects(MScriptScore* score) {
  bool ok = true;
  eachsystem(score, [&](MScriptSystem& sys) {
    for (int k = 0; k < sys.nofstaves && ok; ++k)
      for (int b = 0; b < sys.staves[k].nofbars && ok; ++b) {
        // Deleting and inserting shift the items, so the search starts afresh after each group.
        // The parts put back have only zero offsets and are not found again.
        for (int i; ok && (i = chordreachingbelow(sys.staves[k].bars[b])) >= 0;) {
          MScriptBar& bar = sys.staves[k].bars[b];
          std::vector<int> group(size_t(bar.nofitems));
          // The whole beam group is divided, even members that stay within the stave, since all
          // lose the shared beam. An empty answer means the chord is handled alone.
          int n = mscrutil_findbeamedgroup(&bar, bar.items[i].chord.beam.id, group.data());
          if (n == 0) group[n++] = i;
          std::vector<MScriptChord> chords;
          chords.reserve(size_t(n));
          for (int g = 0; g < n; ++g) chords.push_back(bar.items[group[g]].chord);
          // The chords were copied out first, and deletion goes from the highest index down so
          // that the indexes still to be deleted stay right; this relies on the group being in
          // ascending order.
          for (int g = n - 1; g >= 0; --g) mscrutil_deletesymbol(&sys.staves[k].bars[b], group[g]);
          for (const MScriptChord& c : chords)
            if (!dividechord(sys, k, b, c)) ok = false;
        }
      }
  });
  return ok ? nullptr : "Xmsmultstv";
}

// ------------------------------------------------------- time signatures

bool sametsig(const MScriptTimeSig& a, const MScriptTimeSig& b) { return a.top == b.top && a.bottom == b.bottom; }

bool maketsigsconsistentinbar(MScriptSystem& sys, int bar) {
  std::vector<MScriptTimeSig> found;
  for (int k = 0; k < sys.nofstaves; ++k) {
    // At most one time signature a stave is expected.
    tm_insist(int(found.size()) <= k);
    const MScriptStave& st = sys.staves[k];
    if (bar >= st.nofbars) continue;
    for (int i = 0; i < st.bars[bar].nofitems; ++i)
      if (st.bars[bar].items[i].kind == MSCRIPT_TIMESIG) found.push_back(st.bars[bar].items[i].timesig);
  }
  if (found.empty()) return true;
  // Two kinds are counted: that of the first signature found and the first to differ from it. For
  // 4/4, 3/4, 3/4 the counts are 1 and 2, so 3/4 wins; on a tie the kind found first stays.
  int first = 0, second = 0, lastfirst = 0, lastsecond = -1;
  long long centres = 0;
  for (int g = 0; g < int(found.size()); ++g) {
    centres += found[size_t(g)].centre.column;
    if (sametsig(found[size_t(g)], found[0])) {
      ++first;
      lastfirst = g;
    } else if (lastsecond < 0 || sametsig(found[size_t(g)], found[size_t(lastsecond)])) {
      ++second;
      lastsecond = g;
    }
  }
  MScriptTimeSig winner = found[size_t(second > first ? lastsecond : lastfirst)];
  // The mean takes in the losing signatures too: columns 100, 104 and 109 give 313 / 3, cut to
  // 104. The early return on an empty list keeps the divisor above zero.
  winner.centre.column = int(centres / (long long)found.size());
  for (int k = 0; k < sys.nofstaves; ++k) {
    MScriptStave& st = sys.staves[k];
    if (bar >= st.nofbars) continue;
    MScriptBar& br = st.bars[bar];
    bool had = false;
    for (int i = 0; i < br.nofitems; ++i)
      if (br.items[i].kind == MSCRIPT_TIMESIG) {
        br.items[i].timesig = winner;
        had = true;
      }
    if (had) {
      // The new column may lie on the other side of a neighbouring item, so the bar is sorted
      // again.
      mscrptio_sortbarleftright(&br);
      continue;
    }
    MScriptBarItem item;
    std::memset(&item, 0, sizeof item);
    item.kind = MSCRIPT_TIMESIG;
    item.timesig = winner;
    if (!mscrutil_insertsymbol(&br, &item)) return false;
  }
  return true;
}

const char* maketsigsconsistent(MScriptScore* score) {
  bool ok = true;
  eachsystem(score, [&](MScriptSystem& sys) {
    const int bars = sys.nofstaves > 0 ? sys.staves[0].nofbars : 0;
    for (int b = 0; b < bars && ok; ++b) ok = maketsigsconsistentinbar(sys, b);
  });
  return ok ? nullptr : "Xmsfixtsig";
}

// ---------------------------------------------------------------- lyrics

int lyricstringwidth(const char* text) {
  // A rough estimate: 24 columns for a capital A to Z and 16 for any other byte, so "Hal-" is 72
  // wide and "le" 32.
  double w = 0;
  for (const char* c = text; *c; ++c) w += (*c >= 'A' && *c <= 'Z') ? 0.6 : 0.4;
  return int(40 * w + 0.5);
}

void fixhyphensatstartsofsyllables(MScriptLyricLine& line) {
  for (int e = 1; e < line.nofelements; ++e) {
    MScriptLyricElement& el = line.elements[e];
    MScriptLyricElement& prev = line.elements[e - 1];
    if (el.text$[0] != '-') continue;
    const size_t len = strnlen(prev.text$, MSCRIPT_LYRICTEXTSIZE);
    // Room is needed for the hyphen and the terminator: at length 30 they take indexes 30 and 31.
    // After a longer syllable the hyphen stays where it is.
    if (len > 30) continue;
    prev.text$[len] = '-';
    prev.text$[len + 1] = '\0';
    std::memmove(el.text$, el.text$ + 1, strnlen(el.text$, MSCRIPT_LYRICTEXTSIZE - 1));
    el.text$[MSCRIPT_LYRICTEXTSIZE - 1] = '\0';
    for (MScriptLyricElement* x : {&prev, &el}) {
      // The syllable before grows on its right and this one shrinks on its left, so both centres
      // move right, by half the 16 columns lyricstringwidth gives a hyphen.
      x->midc += kLyricSplitReach;
      x->c0 = x->c1 = x->midc;
    }
  }
}

bool attachedelsewhere(const MScriptLyricLine& line, int except, int bar, int item) {
  for (int o = 0; o < line.nofelements; ++o)
    if (o != except && line.elements[o].bar == bar && line.elements[o].item == item) return true;
  return false;
}

bool fixhypheninsyllable(const MScriptStave& st, MScriptLyricLine& line, int e) {
  MScriptLyricElement& el = line.elements[e];
  el.text$[MSCRIPT_LYRICTEXTSIZE - 1] = '\0';
  const char* hyphen = std::strchr(el.text$, '-');
  if (hyphen == nullptr) return true;
  const size_t cut = size_t(hyphen - el.text$) + 1;
  char first[MSCRIPT_LYRICTEXTSIZE], second[MSCRIPT_LYRICTEXTSIZE];
  std::memcpy(first, el.text$, cut);
  first[cut] = '\0';
  std::strncpy(second, el.text$ + cut, MSCRIPT_LYRICTEXTSIZE - 1);
  second[MSCRIPT_LYRICTEXTSIZE - 1] = '\0';
  // Each half needs two characters, so "Hal-" with nothing after its hyphen stays whole, and so
  // does "a-b".
  if (std::strlen(first) < 2 || std::strlen(second) < 2) return true;
  MScriptLyricElement a = el, b = el;
  std::memcpy(a.text$, first, sizeof first);
  std::memcpy(b.text$, second, sizeof second);
  // Each half is centred within the space of the whole: "Hal-le" at 200 puts "Hal-" at 200 - 16 =
  // 184 and "le" at 200 + 36 = 236, so that they meet at 220.
  a.midc -= lyricstringwidth(second) / 2;
  b.midc += lyricstringwidth(first) / 2;
  a.c0 = a.c1 = a.midc;
  b.c0 = b.c1 = b.midc;
  attach_findnearestchordtoxposn(&st, a.midc, &a.bar, &a.item, ATTACH_SPLITSYLLABLE);
  attach_findnearestchordtoxposn(&st, b.midc, &b.bar, &b.item, ATTACH_SPLITSYLLABLE);
  if (a.bar < 0 || b.bar < 0 || (a.bar == b.bar && a.item == b.item)) return true;
  // A split must not give a chord a second syllable of this line, so a half whose chord is already
  // taken leaves the syllable whole.
  if (attachedelsewhere(line, e, a.bar, a.item) || attachedelsewhere(line, e, b.bar, b.item)) return true;
  // Extending may move the elements and leave el dangling, so from here only the copies a and b
  // are used. b goes into the new last slot, and sorting restores the order.
  if (!mscrutil_extendlyriclineforinsert(&line)) return false;
  line.elements[e] = a;
  line.elements[line.nofelements - 1] = b;
  mscrptio_sortlyriclineleftright(&line);
  return true;
}

void fixhyphensinsyllables(MScriptScore* score) {
  eachsystem(score, [&](MScriptSystem& sys) {
    for (int k = 0; k < sys.nofstaves; ++k) {
      MScriptStave& st = sys.staves[k];
      for (int l = 0; l < st.noflyriclines; ++l) {
        MScriptLyricLine& line = st.lyriclines[l];
        fixhyphensatstartsofsyllables(line);
        for (int e = 0; e < line.nofelements; ++e)
          if (!fixhypheninsyllable(st, line, e)) return;
      }
    }
  });
}

// ------------------------------------------------------- links and parts

void fillinstavelinks(MScriptScore* score) {
  for (int p = 0; p < score->nofpages; ++p)
    for (int y = 0; y < score->pages[p].nofsystems; ++y) {
      MScriptSystem& sys = score->pages[p].systems[y];
      const mscrutil_syspos next = mscrutil_nextsystem(score, {p, y});
      const int nextstaves = next.page >= 0 ? score->pages[next.page].systems[next.system].nofstaves : 0;
      for (int k = 0; k < sys.nofstaves; ++k) {
        MScriptStave& st = sys.staves[k];
        // A link past the next system's staves is as good as none.
        if (next.page < 0 || st.stavelink < 0 || st.stavelink >= nextstaves) st.stavelink = k;
      }
    }
}

MScriptSystem* systemat(MScriptScore* score, mscrutil_syspos at) {
  return at.page < 0 ? nullptr : &score->pages[at.page].systems[at.system];
}

}  // namespace

// Slot i of a system's outindex names the stave that part i uses there. The naming starts at the
// first system without invented staves, or the first system if there is none, and spreads both
// ways along stave links, which must be filled in beforehand.
void mscrutil_fillinoutindices(MScriptScore* score) {
  mscrutil_syspos first{-1, 0};
  for (int p = 0; p < score->nofpages && first.page < 0; ++p)
    if (score->pages[p].nofsystems > 0) first = {p, 0};
  if (first.page < 0) return;
  mscrutil_syspos ref = first;
  for (mscrutil_syspos at = first; at.page >= 0; at = mscrutil_nextsystem(score, at)) {
    const MScriptSystem* sys = systemat(score, at);
    bool invented = false;
    for (int k = 0; k < sys->nofstaves; ++k) invented = invented || sys->staves[k].invented;
    if (!invented) {
      ref = at;
      break;
    }
  }
  MScriptSystem* r = systemat(score, ref);
  const int slots = r->nofstaves;
  for (int i = 0; i < slots; ++i) r->staves[i].outindex = i;
  // Forwards along the links.
  MScriptSystem* cur = r;
  for (mscrutil_syspos at = mscrutil_nextsystem(score, ref); at.page >= 0; at = mscrutil_nextsystem(score, at)) {
    MScriptSystem* next = systemat(score, at);
    for (int i = 0; i < slots && i < next->nofstaves; ++i) {
      const int named = i < cur->nofstaves ? cur->staves[i].outindex : -1;
      // If slot 1 names stave 1 and that stave links to 2, slot 1 of the next system names stave
      // 2. A missing or out-of-range link falls back to the slot's own number.
      int link = named >= 0 && named < cur->nofstaves ? cur->staves[named].stavelink : i;
      if (link < 0 || link >= next->nofstaves) link = i;
      next->staves[i].outindex = link;
    }
    cur = next;
  }
  // Backwards: the stave that links to the one the slot names.
  cur = r;
  for (mscrutil_syspos at = mscrutil_prevsystem(score, ref); at.page >= 0; at = mscrutil_prevsystem(score, at)) {
    MScriptSystem* prev = systemat(score, at);
    for (int i = 0; i < slots && i < prev->nofstaves; ++i) {
      const int named = i < cur->nofstaves ? cur->staves[i].outindex : -1;
      int from = i;
      for (int k = 0; k < prev->nofstaves; ++k)
        if (prev->staves[k].stavelink == named) from = k;
      prev->staves[i].outindex = from;
    }
    cur = prev;
  }
}

// Each system's flags overwrite those of the staves it links to in the next, so the first system's
// settings travel through the score. A stave no link reaches keeps its own.
const char* mscrutil_copyjoinsplitinfofromstart(MScriptScore* score) {
  bool bad = false;
  for (mscrutil_syspos at{0, 0}; at.page >= 0 && at.page < score->nofpages && !bad;
       at = mscrutil_nextsystem(score, at)) {
    if (score->pages[at.page].nofsystems == 0) continue;
    MScriptSystem* sys = systemat(score, at);
    MScriptSystem* next = systemat(score, mscrutil_nextsystem(score, at));
    for (int k = 0; k < sys->nofstaves && !bad; ++k) {
      const MScriptStave& st = sys->staves[k];
      // Joined staves must continue as neighbours: links 0 and 1 pass, links 0 and 2 do not. A
      // joined bottom stave fails as well.
      if (st.joinedtobelow && (k + 1 >= sys->nofstaves || sys->staves[k + 1].stavelink != st.stavelink + 1))
        bad = true;
    }
    if (bad || next == nullptr) break;
    for (int k = 0; k < sys->nofstaves; ++k) {
      const int link = sys->staves[k].stavelink;
      if (link < 0 || link >= next->nofstaves) continue;
      next->staves[link].joinedtobelow = sys->staves[k].joinedtobelow;
      next->staves[link].voicessplit = sys->staves[k].voicessplit;
    }
  }
  if (!bad) return nullptr;
  // One bad join drops every join in the score, as flags may already have been copied forward;
  // voice splits stay.
  eachsystem(score, [](MScriptSystem& sys) {
    for (int k = 0; k < sys.nofstaves; ++k) sys.staves[k].joinedtobelow = 0;
  });
  return "Xbadstvjoin";
}

// Returns 1 when the stave numbers named slot by slot never fall within a system. Slots 0, 2, 1
// give 0, unless stave 2 is invented: invented and out-of-range staves are passed over.
int mscrutil_printingstavesareordered(const MScriptScore* score) {
  for (int p = 0; p < score->nofpages; ++p)
    for (int y = 0; y < score->pages[p].nofsystems; ++y) {
      const MScriptSystem& sys = score->pages[p].systems[y];
      int last = -1;
      for (int i = 0; i < sys.nofstaves; ++i) {
        const int k = sys.staves[i].outindex;
        if (k < 0 || k >= sys.nofstaves || sys.staves[k].invented) continue;
        if (k < last) return 0;
        last = k;
      }
    }
  return 1;
}

// Staves are added first so that the time signatures reach them too, and links are filled in
// before the last two steps read them. changed may be null; it is set even when a step fails and
// tells only of added staves.
const char* mscrutil_rationalisescore(MScriptScore* score, int* changed) {
  int added = 0;
  const char* tag = makescorerectangular(score, &added);
  if (changed != nullptr) *changed = added;
  if (tag == nullptr) tag = splitmultistaveobjects(score);
  if (tag == nullptr) tag = maketsigsconsistent(score);
  if (tag != nullptr) return tag;
  if (score->preedit) fixhyphensinsyllables(score);
  fillinstavelinks(score);
  mscrutil_fillinoutindices(score);
  return mscrutil_copyjoinsplitinfofromstart(score);
}
