// barcalcs: tuplets, key and time signatures and clefs of one bar, after
// its chords are sorted out (Barchord.cpp).
//
//   lookfortupletsigns  every tuplet number (2-6) inside the bar is matched
//                       to a tuplet bracket (whole, or two halves around the
//                       number) or else to a run of chords under n beams;
//                       the covered chords' total basic duration must fit
//                       the number (3 and 6: numerator 3; 2: 1; 5: 5)
//   addkeytimeclefs     the bar's first key signature and first time
//                       signature left of its first chord, and all clefs
//                       (a treble clef with its octave mark an octave
//                       clef)
//
// A bracket with no hook at all, or a clef code other than 80-82, is a
// failed check. A number that fits nothing leaves the chords as they were
// (transform 1/1, tuplet id -1).
#include <algorithm>
#include <climits>
#include <cstdlib>

#include "Code/Varden/Barcalcsi.h"
#include "Code/Varden/Environ.h"
#include "Code/Varden/Findscal.h"
#include "Code/Varden/Findtupb.h"
#include "Code/Varden/Fxdszsym.h"
#include "Code/Varden/Heapmem.h"
#include "Code/Varden/Intmath.h"
#include "Code/Varden/Mocgcalc.h"
#include "Code/Varden/Mscrptio.h"

namespace {

// The symbols of one step, held here so that a failed check part-way
// leaves them for the tidy-up to free.
int32_t* symbollist = nullptr;

// ---------------------------------------------------------- chord geometry

int headcolumn(const MScriptChord& c, int percent) {
  const int x = barcalcs_stemcolumn(&c);
  if (c.virtualstem) return x;
  return c.stemup ? x - findscal_percent(percent) : x + findscal_percent(percent);
}

geometry_point beamsideend(const MScriptChord& c) { return c.stemup ? c.stemtop : c.stembottom; }
int headsideendrow(const MScriptChord& c) { return c.stemup ? c.stembottom.row : c.stemtop.row; }

// ---------------------------------------------------------- the check

struct tuplettable {
  int number, numerator, top, bottom;
};
const tuplettable kTuplets[] = {{2, 1, 3, 2}, {3, 3, 2, 3}, {5, 5, 4, 5}, {6, 3, 4, 6}};

// Gives the chords the number's transform and the next tuplet id when
// their durations fit it.
bool tupletcheck(const int* chords, int n, int number) {
  if (n < 2) return false;
  const tuplettable* row = nullptr;
  for (const tuplettable& t : kTuplets)
    if (t.number == number) row = &t;
  if (row == nullptr) return false;
  int total = makeniffrat(0, 1);
  for (int i = 0; i < n; ++i) total = addniffrats(total, mscrptio_shapetobasicduration(&chordsinbar[chords[i]]));
  if (getniffrattop(niffratreduce(total)) != row->numerator) return false;
  for (int i = 0; i < n; ++i) {
    chordsinbar[chords[i]].tuplettransform = makeniffrat(row->top, row->bottom);
    chordsinbar[chords[i]].tupletID = tupletIDinbar;
  }
  ++tupletIDinbar;
  return true;
}

// ---------------------------------------------------------- simultaneity

// Row of the thresholds (percent of a spacing) by the earlier chord's
// basic duration: heads closer, stems closer.
struct threshold {
  int n, d, heads, stems;
};
const threshold kThresholds[] = {{1, 1, 156, 88}, {1, 2, 120, 88}, {1, 4, 88, 56},
                                 {1, 8, 75, 50},  {1, 16, 69, 44}, {0, 1, 62, 38}};

const threshold& thresholdof(int duration) {
  for (const threshold& t : kThresholds)
    if (cmpniffrats(duration, makeniffrat(t.n, t.d)) >= 0) return t;
  return kThresholds[5];
}

int pitchkey(const MScriptNote& n) { return n.staveoffset * 1000 + n.p; }

bool simultaneous(const MScriptChord& a, const MScriptChord& b) {
  if (a.beam.id == b.beam.id) return false;
  const int da = mscrptio_shapetobasicduration(&a), db = mscrptio_shapetobasicduration(&b);
  const threshold& t = thresholdof(da);
  const int e = std::abs(headcolumn(b, 62) - headcolumn(a, 62));
  if (e <= findscal_percent(t.heads)) return true;
  int lo = INT_MAX, hi = INT_MIN;
  for (int i = 0; i < b.nofnotes; ++i) {
    lo = imin(lo, pitchkey(b.notes[i]));
    hi = imax(hi, pitchkey(b.notes[i]));
  }
  bool near = false;
  for (int i = 0; i < a.nofnotes && !near; ++i) near = pitchkey(a.notes[i]) >= lo - 1 && pitchkey(a.notes[i]) <= hi + 1;
  if (!near) return false;
  const int whole = makeniffrat(1, 1);
  if (cmpniffrats(da, whole) >= 0 && cmpniffrats(db, whole) >= 0) return e <= findscal_percent(150);
  return std::abs(barcalcs_stemcolumn(&b) - barcalcs_stemcolumn(&a)) <= findscal_percent(t.stems);
}

// ---------------------------------------------------------- brackets

struct numberbox {
  int left, top, right, bottom;
  int midrow() const { return (top + bottom) / 2; }
  int midcol() const { return (left + right) / 2; }
};

bool matchbracket(const numberbox& nb, int number, int stave) {
  const int P = findscal_forstavepercent(stave, 100);
  const int m = nb.midrow();
  int whole = -1, lefthalf = -1, righthalf = -1;
  const int n = findtupb_noftupletbrackets();
  for (int i = 0; i < n; ++i) {
    const tupletbracket b = findtupb_gettupletbracket(i);
    tm_insist(b.lefthook || b.righthook);
    if (b.lefthook && b.righthook) {
      const int mean = (b.leftrow + b.rightrow) / 2;
      if (nb.left > b.leftcol && nb.right < b.rightcol &&
          (std::abs(nb.top - mean) < P || std::abs(nb.bottom - mean) < P))
        whole = i;
    } else if (b.lefthook) {
      if (nb.left > b.rightcol && nb.left - 3 * P / 2 < b.rightcol && std::abs(b.rightrow - m) < P / 2) lefthalf = i;
    } else {
      if (nb.right < b.leftcol && nb.right + 3 * P / 2 > b.leftcol && std::abs(b.leftrow - m) < P / 2) righthalf = i;
    }
  }
  tupletbracket used{};
  if (whole >= 0) {
    used = findtupb_gettupletbracket(whole);
  } else if (lefthalf >= 0 && righthalf >= 0 &&
             findtupb_gettupletbracket(lefthalf).up == findtupb_gettupletbracket(righthalf).up) {
    const tupletbracket l = findtupb_gettupletbracket(lefthalf), r = findtupb_gettupletbracket(righthalf);
    used = l;
    used.rightrow = r.rightrow;
    used.rightcol = r.rightcol;
  } else {
    return false;
  }
  if (std::abs(nb.midcol() - (used.leftcol + used.rightcol) / 2) > P) return false;
  // The chords under the bracket, left to right.
  int chords[BARCALCS_MAXCHORDS];
  int k = 0;
  const int margin = findscal_forstavepercent(stave, 75);
  for (int i = 0; i < nofchordsinbar; ++i) {
    const MScriptChord& c = chordsinbar[i];
    const int x = barcalcs_stemcolumn(&c);
    if (x <= used.leftcol - margin || x >= used.rightcol + margin) continue;
    const int span = used.rightcol - used.leftcol;
    const int row = used.leftrow + (span != 0 ? idiv((x - used.leftcol) * (used.rightrow - used.leftrow), span) : 0);
    const int mid = (c.stemtop.row + c.stembottom.row) / 2;
    if (used.up ? mid < row : mid > row) chords[k++] = i;
  }
  std::stable_sort(chords, chords + k, [](int a, int b) {
    return barcalcs_stemcolumn(&chordsinbar[a]) < barcalcs_stemcolumn(&chordsinbar[b]);
  });
  bool together = false;
  for (int i = 0; i + 1 < k && !together; ++i) together = simultaneous(chordsinbar[chords[i]], chordsinbar[chords[i + 1]]);
  if (together) {
    // Two voices: the number belongs to the stems pointing at the bracket.
    int kept = 0;
    for (int i = 0; i < k; ++i)
      if ((chordsinbar[chords[i]].stemup != 0) != (used.up != 0)) chords[kept++] = chords[i];
    k = kept;
  }
  return tupletcheck(chords, k, number);
}

// ---------------------------------------------------------- beam runs

bool testrun(const int* run, int n, const numberbox& nb, int number, int stave) {
  if (n < 2 || n > number) return false;
  const int P = findscal_forstavepercent(stave, 100);
  const geometry_point a = beamsideend(chordsinbar[run[0]]), z = beamsideend(chordsinbar[run[n - 1]]);
  if (a.column > nb.left || z.column < nb.right) return false;
  if (std::abs(nb.midcol() - (a.column + z.column) / 2) > 2 * P) return false;
  const int meanrow = (a.row + z.row) / 2;
  bool placed = std::abs(nb.top - meanrow) <= 3 * P / 2 || std::abs(nb.bottom - meanrow) <= 3 * P / 2;
  for (int i = 0; i < n && !placed; ++i) {
    const MScriptChord& c = chordsinbar[run[i]];
    placed = std::abs(headsideendrow(c) - nb.midrow()) <= 4 * P && std::abs(headcolumn(c, 62) - nb.midcol()) <= 2 * P;
  }
  return placed && tupletcheck(run, n, number);
}

bool matchbeams(const numberbox& nb, int number, int stave) {
  int ids[BARCALCS_MAXCHORDS];
  int nids = 0;
  for (int i = 0; i < nofchordsinbar; ++i) {
    const int id = chordsinbar[i].beam.id;
    if (std::find(ids, ids + nids, id) == ids + nids) ids[nids++] = id;
  }
  std::sort(ids, ids + nids);
  for (int level = 1; level <= 5; ++level)
    for (int g = 0; g < nids; ++g) {
      int group[BARCALCS_MAXCHORDS];
      int n = 0;
      for (int i = 0; i < nofchordsinbar; ++i)
        if (chordsinbar[i].beam.id == ids[g]) group[n++] = i;
      for (int i = 0; i < n;) {
        const MScriptBeam& b = chordsinbar[group[i]].beam;
        if (b.nofright != level || b.nofleft >= level) {
          ++i;
          continue;
        }
        int run[BARCALCS_MAXCHORDS];
        int r = 0;
        run[r++] = group[i];
        int j = i + 1;
        for (; j < n; ++j) {
          const MScriptBeam& c = chordsinbar[group[j]].beam;
          if (c.nofright < level) {
            if (c.nofleft >= level) run[r++] = group[j];
            break;
          }
          run[r++] = group[j];
        }
        if (testrun(run, r, nb, number, stave)) return true;
        i = j;
      }
    }
  return false;
}

// ---------------------------------------------------------- cancelled keys

// The key in force on the stave before its bar being built: the latest
// key signature of its earlier bars, 0 when none.
int keyinforce(int y, int k) {
  for (int b = mscript_nofbarsinstave(0, y, k) - 2; b >= 0; --b) {
    int n = 0;
    const MScriptKeySig* keys = mscript_getkeysigsinbar(0, y, k, b, &n);
    if (n > 0) return keys[n - 1].key;
  }
  return 0;
}

bool accidentalofachord(int symbol) {
  for (int i = 0; i < nofchordsinbar; ++i)
    for (int j = 0; j < chordsinbar[i].nofnotes; ++j) {
      const MScriptNote& n = chordsinbar[i].notes[j];
      if ((n.accidental.type == MOC_NATURAL && n.accidental.index == symbol) ||
          (n.accidental2.type == MOC_NATURAL && n.accidental2.index == symbol))
        return true;
    }
  return false;
}

// Naturals alone at a bar's head, none a note's and all well clear of its
// first chord, cancel the key in force: a change to no sharps or flats.
void addcancelledkey(int y, int k, int left, int top, int right, int bottom, int xfirst) {
  const int inforce = keyinforce(y, k);
  if (inforce == 0) return;
  heapmem_free(&symbollist);
  const int n = fxdszsym_makelist(fxdszsym_isaccidental, &symbollist);
  const int S = findscal_percent(100);
  int found = 0, first = -1, l0 = INT_MAX, r0 = INT_MIN, t0 = INT_MAX, b0 = INT_MIN;
  for (int i = 0; i < n; ++i) {
    if (fxdszsym_gettypeofsymbol(symbollist[i]) != MOC_NATURAL || accidentalofachord(symbollist[i])) continue;
    int l = 0, t = 0, r = 0, b = 0;
    fxdszsym_getboxofsymbol(symbollist[i], &l, &t, &r, &b);
    const int c = (l + r) / 2, m = (t + b) / 2;
    if (c <= left || c >= right || m <= top || m >= bottom || c >= xfirst) continue;
    if (first < 0 || l < l0) first = symbollist[i];
    l0 = imin(l0, l);
    r0 = imax(r0, r);
    t0 = imin(t0, t);
    b0 = imax(b0, b);
    ++found;
  }
  heapmem_free(&symbollist);
  if (found == 0 || found > 7 || (xfirst != INT_MAX && xfirst - r0 < S)) return;
  MScriptKeySig key{};
  key.key = 0;
  key.pagecentre = geometry_point{(t0 + b0) / 2, (l0 + r0) / 2};
  key.symbol = MusicObjectIndex{MOC_NATURAL, first};
  mscript_addkeysig(y, k, &key);
}

}  // namespace

void lookfortupletsigns(int left, int top, int right, int bottom, int stave) {
  heapmem_free(&symbollist);
  const int n = fxdszsym_makelist(fxdszsym_istupletnumber, &symbollist);
  const int32_t* list = symbollist;
  for (int i = 0; i < n; ++i) {
    numberbox nb{};
    fxdszsym_getboxofsymbol(list[i], &nb.left, &nb.top, &nb.right, &nb.bottom);
    if (nb.left <= left || nb.right >= right || nb.top <= top || nb.bottom >= bottom) continue;
    const int number = fxdszsym_numberoftuplet(list[i]);
    if (!matchbracket(nb, number, stave)) matchbeams(nb, number, stave);
  }
  heapmem_free(&symbollist);
}

void barcalcs_freetuplework() { heapmem_free(&symbollist); }

int barcalcs_clefshape(int code) {
  switch (code) {
    case MOC_TREBLECLEF: return Treble;
    case MOC_BASSCLEF: return Bass;
    case MOC_CCLEF: return Alto;
    default: environ_tm_insist(__FILE__, __LINE__);
  }
}

void addkeytimeclefs(int y, int k, int left, int top, int right, int bottom) {
  // Grace notes lead into a later note and never stand before a key or
  // time signature: a grace read inside a clef must not hide them.
  int xfirst = INT_MAX;
  for (int i = 0; i < nofchordsinbar; ++i)
    if (chordsinbar[i].notes[0].shape != Grace) xfirst = imin(xfirst, headcolumn(chordsinbar[i], 60));
  heapmem_free(&symbollist);
  const int n = fxdszsym_makelist(fxdszsym_isakeytimeclef, &symbollist);
  int32_t* list = symbollist;
  auto centre = [](int i) {
    int l = 0, t = 0, r = 0, b = 0;
    fxdszsym_getboxofsymbol(i, &l, &t, &r, &b);
    return geometry_point{(t + b) / 2, (l + r) / 2};
  };
  std::stable_sort(list, list + n, [&](int a, int b) { return centre(a).column < centre(b).column; });
  bool haskey = false, hastime = false;
  for (int i = 0; i < n; ++i) {
    const geometry_point c = centre(list[i]);
    if (c.column <= left || c.column >= right || c.row <= top || c.row >= bottom) continue;
    const int code = fxdszsym_gettypeofsymbol(list[i]);
    const MusicObjectIndex symbol{code, list[i]};
    if (mocgcalc_typeiskeysig(code)) {
      if (haskey || c.column >= xfirst) continue;
      MScriptKeySig key{};
      key.key = fxdszsym_keysigcode(code);
      key.pagecentre = c;
      key.symbol = symbol;
      mscript_addkeysig(y, k, &key);
      haskey = true;
    } else if (mocgcalc_typeistimesig(code)) {
      if (hastime || c.column >= xfirst) continue;
      MScriptTimeSig time{};
      int beats = 0, beatvalue = 0, alpha = 0;
      fxdszsym_timesigvalues(code, &beats, &beatvalue, &alpha);
      time.top = beats;
      time.bottom = beatvalue;
      time.showasalpha = static_cast<unsigned char>(alpha);
      time.pagecentre = c;
      time.symbol = symbol;
      mscript_addtimesig(y, k, &time);
      hastime = true;
    } else {
      MScriptClef clef{};
      clef.shape = static_cast<unsigned char>(barcalcs_clefshape(code));
      const int octave = mocgcalc_octavemarkofclef(list[i]);
      if (octave != 0) clef.shape = static_cast<unsigned char>(octave < 0 ? TrebleDown8 : TrebleUp8);
      clef.pagecentre = c;
      clef.symbol = symbol;
      int stave = 0, position = 0, remainder = 0;
      mocgcalc_noteposnofclef(list[i], &stave, &position, &remainder);
      clef.pitchposn = position;
      mscript_addclef(y, k, &clef);
    }
  }
  heapmem_free(&symbollist);
  if (!haskey) addcancelledkey(y, k, left, top, right, bottom, xfirst);
}
