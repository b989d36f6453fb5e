#include "NotationTrainer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "OmrData.h"
#include "pagegen/lib/StavePage.h"
#include "reading/StaveGeometry.h"
#include "recognition/LineTemplates.h"
#include "recognition/NoteReader.h"
#include "recognition/ShapeSampling.h"
#include "recognition/SymbolTemplates.h"

namespace omrdata {

namespace {

const std::vector<int> kTrainSpaces = {10, 12, 14, 17, 20, 24, 28, 34, 41};
const std::vector<int> kHeldSpaces = {11, 13, 16, 19, 22, 26, 31, 37};
const std::vector<int> kLinePlaces = {2, 4, 6, 8, 10, 12, 14};  // 2 and 14 on ledger lines
const std::vector<int> kSpacePlaces = {3, 5, 7, 9, 11, 13};
constexpr int kNodes = 16;  // medoids a block
constexpr const char* kMusicFont = "emmentaler-20.otf";
constexpr const char* kTextFont = "texgyretermes-regular.otf";

struct Negative {
  SymbolSpec spec;
  BoxKind box;
};

SymbolSpec Glyph(const std::string& name, const std::string& glyph) {
  SymbolSpec s;
  s.name = name;
  s.glyph = glyph;
  return s;
}

std::vector<Negative> Negatives() {
  std::vector<Negative> out;
  out.push_back({Glyph("half head", "noteheads.s1"), BoxKind::kInk});
  out.push_back({Glyph("whole head", "noteheads.s0"), BoxKind::kInk});
  SymbolSpec beam = Glyph("beam end", "");
  beam.beam = true;
  out.push_back({beam, BoxKind::kRightEnd});
  SymbolSpec stem = Glyph("stem across a line", "");
  stem.beam = true;
  stem.stem = "vertical";
  out.push_back({stem, BoxKind::kCentre});
  for (const char* letter : {"o", "e"}) {
    SymbolSpec l = Glyph(std::string("letter ") + letter, letter);
    l.font = kTextFont;
    l.character = static_cast<unsigned char>(letter[0]);
    l.anchor = "centre";
    l.scale = 0.55;
    out.push_back({l, BoxKind::kInk});
  }
  SymbolSpec flat = Glyph("flat bowl", "accidentals.flat");
  out.push_back({flat, BoxKind::kBottom});
  return out;
}

struct Shape {
  std::vector<uint8_t> code;
  int placement = 0;  // 0 spaces, 1 lines
};

// Scratch line descriptions of the comparison (large: kept off the stack).
struct Scratch {
  std::unique_ptr<LINEDATA[]> ld{new LINEDATA[3]};
};

uint32_t Cost(const std::vector<uint8_t>& templ, const std::vector<uint8_t>& sample, Scratch& s) {
  static const uint8_t kNoLimits[4] = {0, 0, 0, 0};
  int cls = 0;
  return compareShapes2(templ.data(), sample.data(), kNoLimits, &cls, &s.ld[0], &s.ld[1], &s.ld[2]);
}

// The network being made; the program's tables point into it.
std::vector<uint8_t> g_chars, g_nodes;

std::vector<RenderCase> Cases(const std::vector<int>& spaces, bool held, uint64_t seed) {
  std::vector<RenderCase> out;
  pagegen::Random rng(seed);
  for (int g : spaces) {
    if (held) {
      for (int k = 0; k < 3; ++k) {
        RenderCase c;
        c.space = g;
        c.thickness = 1 + rng.below(std::max(1, g / 5));
        const int d = rng.below(6);  // none, thicken, thin, the three shears
        c.distortions = d == 0 ? 0 : 1u << (d - 1);
        c.noise = 0.03;
        c.seed = seed + out.size();
        out.push_back(c);
      }
      continue;
    }
    std::vector<int> thick{1};
    if (g / 6 > 1) thick.push_back(g / 6);
    for (int t : thick)
      for (int d = -1; d < 5; ++d) {  // none, thicken, thin and the three shears
        RenderCase c;
        c.space = g;
        c.thickness = t;
        c.distortions = d < 0 ? 0 : 1u << d;
        c.noise = d < 0 ? 0 : 0.02;
        c.seed = seed + out.size();
        out.push_back(c);
      }
  }
  return out;
}

bool Grey(const Window& w, uint8_t grey[64]) {
  std::memset(grey, 0, 64);
  makeGreyShape(w.bits.data(), w.CWidth(), w.h, 0, 0, w.w, w.h, 8, 8, grey);
  return true;
}

// The grey shape the note reader makes of the head whose ink starts at
// column inkLeft of a stave page (top line at row `top`, position `place`
// with 4 the top line): the reader is run as the notehead finder's second
// pass runs it, from the head's first column on; false when it refuses the
// head before sampling it.
uint8_t g_sampled[64];
bool g_sampledAny = false;
void KeepSample(int, int, int, int, bool, const uint8_t* grey) {
  if (g_sampledAny) return;
  std::memcpy(g_sampled, grey, sizeof g_sampled);
  g_sampledAny = true;
}

bool ReaderGrey(const Window& w, int inkLeft, int top, int place, const RenderCase& rc, const NoteBuffers& buffers,
                uint8_t grey[64]) {
  stave st{};
  st.xst = 2;
  st.xen = int16_t(w.w - 2);
  st.y1 = int16_t(top);
  st.y2 = int16_t(top + 4 * rc.space);
  st.nlines = 5;
  st.thick = int16_t(rc.thickness);
  st.ingroup = 1;
  st.kind = 0;
  st.splitxen = st.splitxst = -1;
  StaveContext ctx;
  setSlightShift(&st, 0, 300, &ctx);
  // The second pass's expected width: the first pass's heads, cut at 4/3 of
  // 0.8 spacings, and a step more.
  minNoteWidth = std::max(rc.space * 4 / 5, ctx.smSlightShift + 4 * (rc.space * 4 / 5) / 3);
  SetNoteImageSize(w.w, w.h);
  const int f = place + 6;  // the reader's position index (11 the top line)
  const int rowTop = top + (f - 11) * rc.space / 2, rowBottom = top + (f + 2 - 11) * rc.space / 2;
  NoteResult results[kNoteClasses] = {};
  g_sampledAny = false;
  g_NoteShapeHook = KeepSample;
  // As the finder reads again a step further on, up to half a spacing: the
  // first read that samples the head gives its shape.
  const int u = std::max(1, ctx.smSlightShift);
  for (int dx = 0; 2 * dx < rc.space && !g_sampledAny; dx += u)
    ReadNote(w.bits.data(), inkLeft + dx, rowTop, rowBottom, rc.space, w.RowBytes(), rc.thickness, f, false,
             unsigned(u), results, buffers, &st, 1, 0, false, false);
  g_NoteShapeHook = nullptr;
  if (g_sampledAny) std::memcpy(grey, g_sampled, 64);
  return g_sampledAny;
}

std::vector<uint8_t> Code(uint8_t grey[64], int target) {
  std::vector<uint8_t> code(ShapeCodeCapacity(8, 8), 0);
  makeNTuples(grey, 8, 8, target, code.data());
  const uint32_t len = uint32_t(code[0]) | uint32_t(code[1]) << 8 | uint32_t(code[2]) << 16 | uint32_t(code[3]) << 24;
  code.resize(std::min<size_t>(len, code.size()));
  return code;
}

void Put32(std::vector<uint8_t>* v, uint32_t x) {
  for (int i = 0; i < 4; ++i) v->push_back(uint8_t(x >> (8 * i)));
}

}  // namespace

bool TrainNotation(bool quick, NotationResult* out, std::string* error) {
  if (!BuildSamplingTables()) return *error = "no memory for the sampling tables", false;
  *out = NotationResult();
  WindowMaker maker(kMusicFont);
  std::vector<int> trainSpaces = kTrainSpaces, heldSpaces = kHeldSpaces;
  if (quick) trainSpaces = {12, 20}, heldSpaces = {16};
  const SymbolSpec head = Glyph("filled head", "noteheads.s2");
  const std::vector<Negative> negatives = Negatives();

  // Grey shapes first: the target intensity is the heads' mean.
  struct Grid {
    uint8_t grey[64];
    int placement;
  };
  // The heads as the note reader samples them: its own blob box of each
  // head read on its stave (a head the reader refuses before sampling
  // gives nothing).
  auto heads = [&](const std::vector<int>& spaces, bool held, uint64_t seed, std::vector<Grid>* grids) {
    NoteBuffers buffers;
    if (!AllocateNoteBuffers(&buffers)) return *error = "no memory for the note reader", false;
    for (const RenderCase& rc : Cases(spaces, held, seed))
      for (int lines = 0; lines < 2; ++lines)
        for (int place : lines ? kLinePlaces : kSpacePlaces) {
          Window w;
          int inkLeft = 0, top = 0;
          if (!maker.MakeStave(head, place, rc, &w, &inkLeft, &top, error)) {
            FreeNoteBuffers(&buffers);
            return false;
          }
          Grid g;
          g.placement = lines;
          if (ReaderGrey(w, inkLeft, top, place, rc, buffers, g.grey)) grids->push_back(g);
        }
    FreeNoteBuffers(&buffers);
    return true;
  };
  auto negs = [&](const std::vector<int>& spaces, bool held, uint64_t seed, std::vector<Grid>* grids) {
    for (const RenderCase& rc : Cases(spaces, held, seed)) {
      Window hw;
      if (!maker.MakeBox(head, 8, rc, BoxKind::kInk, 0, 0, &hw, error)) return false;
      for (const Negative& n : negatives)
        for (int place : {6, 7, 8}) {
          Window w;
          if (!maker.MakeBox(n.spec, place, rc, n.box, hw.w, hw.h, &w, error)) return false;
          Grid g;
          Grey(w, g.grey);
          g.placement = place % 2 == 0;
          grids->push_back(g);
        }
    }
    return true;
  };
  std::vector<Grid> trainHeads, trainNegs, heldHeads, heldNegs;
  if (!heads(trainSpaces, false, 3000, &trainHeads) || !negs(trainSpaces, false, 4000, &trainNegs) ||
      !heads(heldSpaces, true, 5000, &heldHeads) || !negs(heldSpaces, true, 6000, &heldNegs))
    return false;
  long sum = 0;
  for (const Grid& g : trainHeads) sum += getIntensity(g.grey, 8, 8);
  const int target = trainHeads.empty() ? 50 : int(sum / long(trainHeads.size()));
  auto codes = [&](std::vector<Grid>& grids) {
    std::vector<Shape> v;
    for (Grid& g : grids) v.push_back(Shape{Code(g.grey, target), g.placement});
    return v;
  };
  const std::vector<Shape> pos = codes(trainHeads), neg = codes(trainNegs), hpos = codes(heldHeads),
                           hneg = codes(heldNegs);
  Scratch scratch;

  // One block a placement.
  g_chars.clear();
  g_nodes.clear();
  std::vector<int> blockOffsets;
  int totalNodes = 0;
  for (int placement = 0; placement < 2; ++placement) {
    std::vector<const Shape*> members;
    for (const Shape& s : pos)
      if (s.placement == placement) members.push_back(&s);
    const size_t n = members.size();
    if (n == 0) return *error = "no heads to train on", false;
    std::vector<std::vector<uint32_t>> C(n, std::vector<uint32_t>(n));
    for (size_t a = 0; a < n; ++a)
      for (size_t b = 0; b < n; ++b) C[a][b] = a == b ? 0 : Cost(members[a]->code, members[b]->code, scratch);
    // k-medoids: a central first medoid, then the farthest, then swaps of
    // each cluster's medoid for its most central member until stable.
    const size_t k = std::min<size_t>(kNodes, n);
    std::vector<size_t> med;
    {
      size_t best = 0;
      uint64_t bestSum = UINT64_MAX;
      for (size_t a = 0; a < n; ++a) {
        uint64_t s = 0;
        for (size_t b = 0; b < n; ++b) s += C[a][b];
        if (s < bestSum) bestSum = s, best = a;
      }
      med.push_back(best);
    }
    auto nearest = [&](size_t b, uint32_t* cost) {
      size_t m = 0;
      *cost = UINT32_MAX;
      for (size_t i = 0; i < med.size(); ++i)
        if (C[med[i]][b] < *cost) *cost = C[med[i]][b], m = i;
      return m;
    };
    while (med.size() < k) {
      size_t far = 0;
      uint32_t farCost = 0;
      for (size_t b = 0; b < n; ++b) {
        uint32_t c;
        nearest(b, &c);
        if (c > farCost) farCost = c, far = b;
      }
      if (farCost == 0) break;
      med.push_back(far);
    }
    for (int round = 0; round < 10; ++round) {
      std::vector<std::vector<size_t>> clusters(med.size());
      for (size_t b = 0; b < n; ++b) {
        uint32_t c;
        clusters[nearest(b, &c)].push_back(b);
      }
      bool changed = false;
      for (size_t i = 0; i < med.size(); ++i) {
        size_t best = med[i];
        uint64_t bestSum = UINT64_MAX;
        for (size_t a : clusters[i]) {
          uint64_t s = 0;
          for (size_t b : clusters[i]) s += C[a][b];
          if (s < bestSum) bestSum = s, best = a;
        }
        changed |= best != med[i];
        med[i] = best;
      }
      if (!changed) break;
    }
    // Limits: lo at the 99th percentile of the heads' costs, lowered when
    // more than 1.5 % of the negatives would come in under it.
    auto minCost = [&](const std::vector<uint8_t>& code) {
      uint32_t c = UINT32_MAX;
      for (size_t m : med) c = std::min(c, Cost(members[m]->code, code, scratch));
      return c;
    };
    std::vector<uint32_t> pc, nc;
    for (const Shape& s : pos)
      if (s.placement == placement) pc.push_back(minCost(s.code));
    for (const Shape& s : neg)
      if (s.placement == placement) nc.push_back(minCost(s.code));
    std::sort(pc.begin(), pc.end());
    std::sort(nc.begin(), nc.end());
    uint32_t lo = pc[std::min(pc.size() - 1, pc.size() * 99 / 100)] + 1;
    if (!nc.empty()) lo = std::min(lo, std::max<uint32_t>(1, nc[nc.size() * 3 / 200]));
    lo = std::min<uint32_t>(lo, 60000);
    const uint32_t hi = lo + std::max<uint32_t>(1, lo / 10);
    out->lo[placement] = int(lo);
    out->hi[placement] = int(hi);
    // The block, then its nodes.
    std::vector<uint8_t> b = {0, 0, 255, 1, 3, 4, 0, uint8_t(placement << 4),
                              10, 6, uint8_t(lo), uint8_t(lo >> 8), uint8_t(hi), uint8_t(hi >> 8), 0, 0, 0, 0};
    Put32(&b, uint32_t(med.size()));
    for (size_t m : med) {
      Put32(&b, uint32_t(g_nodes.size()));
      g_nodes.insert(g_nodes.end(), members[m]->code.begin(), members[m]->code.end());
    }
    b[0] = uint8_t(b.size());
    b[1] = uint8_t(b.size() >> 8);
    blockOffsets.push_back(int(g_chars.size()));
    g_chars.insert(g_chars.end(), b.begin(), b.end());
    totalNodes += int(med.size());
  }
  nCharBlocks = 2;
  nNodeBlocks = totalNodes;
  charArea = g_chars.data();
  sizeofCharArea = int(g_chars.size());
  nodeArea = g_nodes.data();
  sizeofNodeArea = int(g_nodes.size());
  std::memset(Intensity, 0, sizeof Intensity);
  Intensity[1] = target;
  out->blocks = 2;
  out->nodes = totalNodes;

  // Held out: heads need more than 89 from their placement's block, and a
  // negative is refused when its placement's block gives it no more.
  auto score = [&](const Shape& s, int block) {
    int cls = 0;
    return compareChars(blockOffsets[size_t(block)], s.code.data(), &cls, &scratch.ld[0], &scratch.ld[1],
                        &scratch.ld[2]);
  };
  int acc[2] = {}, cnt[2] = {}, refused = 0;
  for (const Shape& s : hpos) {
    ++cnt[s.placement];
    acc[s.placement] += score(s, s.placement) > 89;
  }
  for (const Shape& s : hneg) refused += score(s, s.placement) <= 89;
  out->heldout = cnt[0] + cnt[1];
  out->negatives = int(hneg.size());
  out->accepted = out->heldout ? double(acc[0] + acc[1]) / out->heldout : 0;
  out->refused = hneg.empty() ? 0 : double(refused) / double(hneg.size());
  char buf[512];
  std::snprintf(buf, sizeof buf,
                "# Held-out heads (spacings, thicknesses and noise not trained on) as the note reader samples them, "
                "negatives in head-sized boxes\n"
                "block\tplacement\tnodes\tlo\thi\theldout\taccepted\n"
                "0\tspaces\t%d\t%d\t%d\t%d\t%.3f\n1\tlines\t%d\t%d\t%d\t%d\t%.3f\n"
                "# intensity %d; negatives %d, refused %.3f\n",
                kNodes, out->lo[0], out->hi[0], cnt[0], cnt[0] ? double(acc[0]) / cnt[0] : 0.0, kNodes, out->lo[1],
                out->hi[1], cnt[1], cnt[1] ? double(acc[1]) / cnt[1] : 0.0, target, out->negatives, out->refused);
  out->table = buf;
  return true;
}

bool WriteNotation(const std::string& path, std::string* error) {
  // The program's writer takes whole paths.
  std::error_code ec;
  const std::string whole = std::filesystem::absolute(path, ec).string();
  const int ok = !ec && saveNewDataFile(whole);
  nCharBlocks = nNodeBlocks = sizeofCharArea = sizeofNodeArea = 0;
  charArea = nodeArea = nullptr;
  if (!ok) return *error = "cannot write " + path, false;
  return true;
}

}  // namespace omrdata
