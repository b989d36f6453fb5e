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

// The boxes of each (system, stave place), gathered on first use and kept
// while the model stays the same.
struct MaskCache {
  unsigned generation = 0;
  bool valid = false;
  std::map<std::pair<int, int>, std::vector<MaskBox>> staves;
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

const std::vector<MaskBox>& BoxesOf(int y, int k) {
  if (!g_cache.valid || g_cache.generation != mscript_generation()) {
    g_cache.staves.clear();
    g_cache.generation = mscript_generation();
    g_cache.valid = true;
  }
  auto it = g_cache.staves.find({y, k});
  if (it == g_cache.staves.end()) it = g_cache.staves.emplace(std::make_pair(y, k), Gather(y, k)).first;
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
  for (const MaskBox& b : BoxesOf(y, k)) {
    if (flags & b.flag) continue;
    if (x1 < b.right && x2 >= b.left && y1 < b.bottom && y2 >= b.top) return std::max(0, b.right);
  }
  return -1;
}
