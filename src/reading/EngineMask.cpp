#include "reading/EngineMask.h"

#include <algorithm>
#include <climits>
#include <map>
#include <utility>
#include <vector>

#include "Code/Varden/Findhead.h"
#include "Code/Varden/Fxdszsym.h"
#include "Code/Varden/Mocgcalc.h"
#include "Code/Varden/Mscript.h"
#include "reading/StaveGeometry.h"

namespace {

constexpr int kEnginePage = 0;

// One engine object of a stave: its box and the flag that leaves it out.
struct MaskBox {
  int left, top, right, bottom;
  unsigned flag;
};

// A stave's boxes in the engine's order, with the ones that reach each
// column strip listed (ascending) so a query looks at its strips' boxes
// only; the first box in order that meets the query is its answer.
struct StaveMask {
  std::vector<MaskBox> boxes;
  long long lo = 0, hi = -1;  // the columns the strips cover
  int shift = 6;              // log2 of a strip's width
  std::vector<std::vector<int>> strips;
};

// The columns a box can meet a query at: a query [x1, x2] (x1 <= x2) meets
// it only if it holds one of them.
void Span(const MaskBox& b, long long* from, long long* to) {
  const long long a = b.left, z = (long long)b.right - 1;
  *from = std::min(a, z);
  *to = std::max(a, z);
}

void Index(StaveMask* m) {
  if (m->boxes.empty()) return;
  long long lo = 0, hi = 0;
  for (size_t i = 0; i < m->boxes.size(); ++i) {
    long long from, to;
    Span(m->boxes[i], &from, &to);
    if (i == 0 || from < lo) lo = from;
    if (i == 0 || to > hi) hi = to;
  }
  int shift = 6;
  while (((hi - lo) >> shift) >= 4096) ++shift;
  m->lo = lo;
  m->hi = hi;
  m->shift = shift;
  m->strips.assign(size_t(((hi - lo) >> shift) + 1), {});
  for (size_t i = 0; i < m->boxes.size(); ++i) {
    long long from, to;
    Span(m->boxes[i], &from, &to);
    for (long long k = (from - lo) >> shift; k <= (to - lo) >> shift; ++k) m->strips[size_t(k)].push_back(int(i));
  }
}

bool Meets(const MaskBox& b, int x1, int y1, int x2, int y2) {
  return x1 < b.right && x2 >= b.left && y1 < b.bottom && y2 >= b.top;
}

// The index of the first box (in the engine's order) that meets the query
// and whose flag the query does not leave out, or -1.
int FirstMet(const StaveMask& m, int x1, int y1, int x2, int y2, unsigned flags) {
  if (x1 > x2) {
    for (size_t i = 0; i < m.boxes.size(); ++i)
      if (!(flags & m.boxes[i].flag) && Meets(m.boxes[i], x1, y1, x2, y2)) return int(i);
    return -1;
  }
  const long long from = std::max<long long>(x1, m.lo), to = std::min<long long>(x2, m.hi);
  if (from > to) return -1;
  int best = -1;
  for (long long k = (from - m.lo) >> m.shift; k <= (to - m.lo) >> m.shift; ++k)
    for (int i : m.strips[size_t(k)]) {
      if (best >= 0 && i >= best) break;
      const MaskBox& b = m.boxes[size_t(i)];
      if (!(flags & b.flag) && Meets(b, x1, y1, x2, y2)) {
        best = i;
        break;
      }
    }
  return best;
}

// The boxes of each (system, stave place), gathered on first use and kept
// while the model stays the same.
struct MaskCache {
  unsigned generation = 0;
  bool valid = false;
  std::map<std::pair<int, int>, StaveMask> staves;
};
MaskCache g_cache;

void Add(std::vector<MaskBox>* out, const geometry_box& b, unsigned flag) {
  if (b.left == INT_MIN) return;  // an object without a box
  out->push_back(MaskBox{b.left, b.top, b.right, b.bottom, flag});
}

// The box of an object index; none (INT_MIN) for an index the engine's
// stores do not hold, which the box getter would refuse.
geometry_box BoxOf(const MusicObjectIndex& m) {
  const geometry_box none{INT_MIN, INT_MIN, INT_MIN, INT_MIN};
  if (m.type < 0 || m.index < 0) return none;
  if (m.type == MOC_NOTEHEAD) {
    if (m.index >= findhead_count()) return none;
  } else if (m.index >= fxdszsym_nofsymbols()) {
    return none;
  }
  return mscript_getbboxfrommoi(m.type, m.index);
}

std::vector<MaskBox> Gather(int y, int k) {
  std::vector<MaskBox> out;
  const int bars = mscript_nofbarsinstave(kEnginePage, y, k);
  for (int b = 0; b < bars; ++b) {
    int n = 0;
    const MScriptChord* chords = mscript_getchordsinbar(kEnginePage, y, k, b, &n);
    for (int c = 0; c < n; ++c) {
      const MScriptChord& ch = chords[c];
      for (int i = 0; i < std::min(int(ch.nofnotes), int(MSCRIPT_MAXNOTES)); ++i) {
        const MScriptNote& note = ch.notes[i];
        if (note.shape == 5 || note.shape > 13) continue;
        Add(&out, BoxOf(note.notehead), note.shape <= 4 ? kMaskHeads : kMaskRests);
        out.push_back(MaskBox{std::min(ch.stemtop.column, ch.stembottom.column), ch.stemtop.row,
                              std::max(ch.stemtop.column, ch.stembottom.column), ch.stembottom.row, kMaskStems});
        Add(&out, BoxOf(note.accidental), kMaskAccidentals);
        Add(&out, BoxOf(note.accidental2), kMaskAccidentals);
        for (int e = 0; e < std::min(int(ch.nofexpressions), int(MSCRIPT_MAXEXPRESSIONS)); ++e)
          Add(&out, BoxOf(ch.expressions[e]), kMaskChordItems);
      }
    }
    const MScriptClef* clefs = mscript_getclefsinbar(kEnginePage, y, k, b, &n);
    for (int c = 0; c < n; ++c)
      if (clefs[c].shape != 255) Add(&out, BoxOf(clefs[c].symbol), kMaskClefs);
    const MScriptKeySig* keys = mscript_getkeysigsinbar(kEnginePage, y, k, b, &n);
    for (int c = 0; c < n; ++c) Add(&out, BoxOf(keys[c].symbol), kMaskKeySignatures);
    int found = 0;
    const MScriptBarline bar = mscript_getbarlineatendofbar(kEnginePage, y, k, b, &found);
    // A barline is met on its columns alone.
    if (found && !bar.invented) out.push_back(MaskBox{bar.leftedge, INT_MIN, bar.rightedge, INT_MAX, kMaskBarlines});
    const MScriptTimeSig time = mscript_gettimesiginbar(kEnginePage, y, k, b, &found);
    if (found) Add(&out, BoxOf(time.symbol), kMaskTimeSignatures);
  }
  for (int i = 0; i < mscript_nofdynamicsinstave(kEnginePage, y, k); ++i)
    Add(&out, mscript_getdynamic(kEnginePage, y, k, i).box, kMaskDynamics);
  for (int l = 0; l < mscript_noflyriclines(kEnginePage, y, k); ++l)
    for (int i = 0; i < mscript_noflyricelements(kEnginePage, y, k, l); ++i)
      Add(&out, mscript_getlyricelement(kEnginePage, y, k, l, i).box, kMaskLyrics);
  for (int i = 0; i < mscript_nofflowcontrolsinstave(kEnginePage, y, k); ++i)
    Add(&out, mscript_getflowcontrol(kEnginePage, y, k, i).box, kMaskFlowControls);
  for (int i = 0; i < mscript_noffloatingsymbolsinstave(kEnginePage, y, k); ++i)
    Add(&out, mscript_getfloatingsymbol(kEnginePage, y, k, i).box, kMaskFloatingSymbols);
  return out;
}

const StaveMask& BoxesOf(int y, int k) {
  if (!g_cache.valid || g_cache.generation != mscript_generation()) {
    g_cache.staves.clear();
    g_cache.generation = mscript_generation();
    g_cache.valid = true;
  }
  auto it = g_cache.staves.find({y, k});
  if (it == g_cache.staves.end()) {
    StaveMask m;
    m.boxes = Gather(y, k);
    Index(&m);
    it = g_cache.staves.emplace(std::make_pair(y, k), std::move(m)).first;
  }
  return it->second;
}

}  // namespace

int Varden_RectWithinVardenObject(const stave* staves, int count, int s, int x1, int y1, int x2, int y2,
                                  unsigned flags) {
  // Without a model (handwritten reading) nothing is the engine's.
  if (mscript_nofpages() <= 0 || staves == nullptr || s < 0 || s >= count) return -1;
  const int y = staves[s].group;
  const int k = getStaveInSystemFromAbsoluteStave(staves, count, unsigned(s));
  if (y < 0 || y >= mscript_nofsystems(kEnginePage) || k >= mscript_nofstavesinsystem(kEnginePage, y)) return 0;
  const StaveMask& m = BoxesOf(y, k);
  const int i = FirstMet(m, x1, y1, x2, y2, flags);
  return i < 0 ? -1 : std::max(0, m.boxes[size_t(i)].right);
}
