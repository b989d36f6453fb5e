#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <set>

#include "OmrData.h"
#include "pagegen/lib/Bitmap.h"
#include "pagegen/lib/Json.h"
#include "recognition/OutlineTracer.h"
#include "recognition/ShapeSampling.h"
#include "recognition/ShapeSimilarity.h"
#include "recognition/SymbolTemplates.h"

namespace omrdata {

namespace {

constexpr int kCover = 96;      // the big-symbol finder's accept value
constexpr int kBigAccept = 90;  // a stored match scores above this
constexpr int kKeyAccept = 90;  // key signatures: at least this
constexpr int kAccAccept = 92;  // accidentals: stored above 91
constexpr int kKeyGroups = 6;   // 8 x 8 records 0-47
constexpr int kCandidates = 96; // candidate leaders a symbol part

// One symbol part (or all confusers of a section, key -1).
struct Key {
  int code = 0, part = 0;
  bool small = false;
  std::string name;
  uint8_t header[8] = {};
};

struct Sample {
  int key;  // -1 a confuser
  bool small;
  int band;  // stave position of the window's top (big symbols)
  uint8_t grid[2 + 64];
};

struct Group {
  int key;  // -1 code 0
  std::vector<uint8_t> records;  // 8 records
};

size_t RecordBytes(bool small) { return small ? 40 : 72; }

// The finder compares a template of position class v only in band v, in
// bands 4 and 8 for class 14 and in every band for class 15.
bool BandFits(const Sample& s, const uint8_t* group) {
  if (s.small) return true;
  const int v = group[1] & 15;
  return v == 15 || (v == 14 && (s.band == 4 || s.band == 8)) || v == s.band;
}

bool SampleWindow(const Window& w, bool small, const uint8_t* header, Sample* s, Group* g) {
  const int rows = small ? 8 : 16, cellh = small ? 8 : 4, ystep = small ? 2 : 1;
  std::memset(s->grid, 0, sizeof s->grid);
  if (!convertSymbol(w.bits.data(), 0, 0, w.w, w.h, w.CWidth(), w.h, 8, rows, 8, cellh, 2, ystep, s->grid))
    return false;
  if (g) {
    g->records.assign(RecordBytes(small) * 8, 0);
    std::memcpy(g->records.data(), header, 8);
    if (!convertSymbolMultiple(w.bits.data(), w.w, w.h, w.CWidth(), 8, rows, 8, cellh, 2, ystep, g->records.data()))
      return false;
  }
  return true;
}

int Score(const Sample& s, const uint8_t* group, bool small) {
  return small ? ShapeSimilarityMultipleFS(s.grid, group, 1000, 0) : ShapeSimilarityMultipleBS(s.grid, group, kCover, 70);
}

// Which codes a finder's window may be taken as: the key-signature reader
// looks for 16 and 17 only, the accidental finder at 128-130 (and code 0).
bool KeySigCode(int code) { return code == 16 || code == 17; }

struct Section {
  bool small;
  std::vector<int> keys;           // keys of this section
  std::vector<Sample> train;
  std::vector<std::vector<Sample>> held;  // each the windows the finder tries at one place
  std::vector<Group> candidates;
  std::vector<Group> chosen;       // in file order after the reserved groups
  std::vector<std::pair<int, int>> gains;  // leaders not taken: (greedy gain, candidate)
};

using BuildFile = std::function<bool(const std::vector<Group>&, const std::vector<Group>&, std::vector<uint8_t>*)>;

// Errors of a reading of the pages: misses and false finds alike, a key
// read wrong twice (it spoils a stave's every note).
long PageErrors(const PageFigures& f) {
  long e = 0;
  for (const PageFigures::Counts& k : f.kinds) e += (k.truth - k.matched) + (k.found - k.matched);
  return e + 2L * (f.keyStaves - f.keysRight);
}

// The finders in the loop. The pages are read with the greedy choice; then,
// one at a time, a group of a code that was found wrongly is dropped (the
// last of its part is only swapped for another of its leaders), and leaders
// the greedy cover left out are added
// for codes that were missed, each change kept only when the pages' errors
// fall. Deterministic: fixed pages, a fixed order, strict improvement.
bool TuneOnPages(const Manifest& m, const std::vector<Key>& keys, const BuildFile& build, Section* big,
                 const Section& small, const std::vector<Sample>& keepers, std::string* log, std::string* error) {
  // Plain windows of every part (one a training spacing) that the greedy
  // choice names right above the accept value stay named right: a change
  // that loses one is refused.
  auto names = [&](const std::vector<Group>& groups, const Sample& s) {
    int best = 0, code = 0;
    for (const Group& g : groups) {
      if (!BandFits(s, g.records.data())) continue;
      const int v = Score(s, g.records.data(), false);
      if (v > best) best = v, code = g.key < 0 ? 0 : keys[size_t(g.key)].code;
    }
    return best > kBigAccept && code == keys[size_t(s.key)].code;
  };
  std::vector<const Sample*> kept;
  for (const Sample& s : keepers)
    if (names(big->chosen, s)) kept.push_back(&s);
  auto keeps = [&](const std::vector<Group>& groups) {
    for (const Sample* s : kept)
      if (!names(groups, *s)) return false;
    return true;
  };
  PagePlan plan;
  if (!plan.Prepare(m.tuneSeeds, m.tuneDpis, error)) return false;
  auto codeOf = [&](int key) { return key < 0 ? 0 : keys[size_t(key)].code; };
  // A drop reads again only the staves where the code was found.
  PageReading current;
  auto evaluate = [&](const std::vector<Group>& groups, const std::set<int>* changed, PageFigures* f, long* cost,
                      PageReading* reading) {
    std::vector<uint8_t> bytes;
    if (!build(groups, small.chosen, &bytes)) return false;
    if (!ValidateOnPages(plan, bytes, f, error, changed ? &current : nullptr, changed, reading)) return false;
    *cost = PageErrors(*f);
    return true;
  };
  PageFigures f;
  long cost = 0;
  if (!evaluate(big->chosen, nullptr, &f, &cost, &current)) return false;
  char buf[512];
  std::snprintf(buf, sizeof buf, "# tuning pages %zu, greedy choice: errors %ld %s\n", plan.pages.size(), cost,
                f.Json().c_str());
  *log += buf;
  *log += "change\tcode\tpart\terrors\n";
  if (m.verbose) std::fputs(buf, stderr);
  const int rounds = std::max(1, m.tuneRounds);
  for (int round = 0; round < rounds; ++round) {
    bool changed = false;
    // Drops, last group first.
    std::set<int> wrong;
    for (const PageFigures::False& x : f.falses) wrong.insert(x.code);
    for (size_t g = big->chosen.size(); g-- > 0;) {
      const int key = big->chosen[g].key;
      if (key < 0 || !wrong.count(codeOf(key))) continue;
      int same = 0;
      for (const Group& o : big->chosen) same += o.key == key;
      if (same < 2) {
        // The last group of its part: another of the part's leaders may
        // take its place.
        std::vector<std::pair<int, int>> others;
        for (const auto& t : big->gains)
          if (big->candidates[size_t(t.second)].key == key) others.push_back(t);
        std::stable_sort(others.begin(), others.end(),
                         [](const std::pair<int, int>& a, const std::pair<int, int>& b) { return a.first > b.first; });
        if (int(others.size()) > m.tuneTries) others.resize(size_t(m.tuneTries));
        for (const auto& t : others) {
          std::vector<Group> trial = big->chosen;
          trial[g] = big->candidates[size_t(t.second)];
          if (!keeps(trial)) continue;
          PageFigures tf;
          long tc = 0;
          PageReading reading;
          if (!evaluate(trial, nullptr, &tf, &tc, &reading)) return false;
          if (tc < cost) {
            big->chosen.swap(trial);
            current.swap(reading);
            f = tf;
            cost = tc;
            changed = true;
            std::snprintf(buf, sizeof buf, "swap\t%d\t%d\t%ld\n", codeOf(key), keys[size_t(key)].part, cost);
            *log += buf;
            if (m.verbose) std::fputs(buf, stderr);
          }
        }
        continue;
      }
      std::vector<Group> trial = big->chosen;
      trial.erase(trial.begin() + long(g));
      if (!keeps(trial)) continue;
      PageFigures tf;
      long tc = 0;
      PageReading reading;
      const std::set<int> codes = {codeOf(key)};
      if (!evaluate(trial, &codes, &tf, &tc, &reading)) return false;
      if (tc < cost) {
        big->chosen.swap(trial);
        current.swap(reading);
        f = tf;
        cost = tc;
        changed = true;
        std::snprintf(buf, sizeof buf, "drop\t%d\t%d\t%ld\n", codeOf(key), keys[size_t(key)].part, cost);
        *log += buf;
        if (m.verbose) std::fputs(buf, stderr);
      }
    }
    // Additions for missed codes: each part's best leaders left out.
    std::set<int> missed;
    for (const auto& kv : f.codes)
      if (kv.second.matched < kv.second.truth) missed.insert(kv.first);
    std::vector<std::pair<int, int>> tries = big->gains;
    std::stable_sort(tries.begin(), tries.end(), [](const std::pair<int, int>& a, const std::pair<int, int>& b) {
      return a.first > b.first;
    });
    std::map<int, int> perKey;
    for (const auto& t : tries) {
      const Group& cand = big->candidates[size_t(t.second)];
      if (!missed.count(codeOf(cand.key)) || t.first <= 0) continue;
      if (perKey[cand.key]++ >= m.tuneTries) continue;
      bool present = false;
      for (const Group& o : big->chosen) present = present || o.records == cand.records;
      if (present || int(big->chosen.size()) >= m.groups8x16 - 1) continue;
      std::vector<Group> trial = big->chosen;
      trial.push_back(cand);
      PageFigures tf;
      long tc = 0;
      PageReading reading;
      if (!evaluate(trial, nullptr, &tf, &tc, &reading)) return false;
      if (tc < cost) {
        big->chosen.swap(trial);
        current.swap(reading);
        f = tf;
        cost = tc;
        changed = true;
        std::snprintf(buf, sizeof buf, "add\t%d\t%d\t%ld\n", codeOf(cand.key), keys[size_t(cand.key)].part, cost);
        *log += buf;
        if (m.verbose) std::fputs(buf, stderr);
      }
    }
    if (!changed) break;
  }
  // The figures of the tuned choice, every stave read again.
  if (!evaluate(big->chosen, nullptr, &f, &cost, &current)) return false;
  std::snprintf(buf, sizeof buf, "# tuned: errors %ld %s\n", cost, f.Json().c_str());
  *log += buf;
  *log += f.Table();
  return true;
}

}  // namespace

std::vector<uint8_t> OutlineTableFile() {
  std::vector<uint8_t> t(kOutlineTableSize);
  MakeOutlineTable(t.data());
  return t;
}

bool CompileTemplates(const Manifest& m, const CompileOptions& o, CompileResult* out, std::string* error) {
  if (!BuildSamplingTables()) {
    *error = "no memory for the sampling tables";
    return false;
  }
  *out = CompileResult();
  out->warnings = m.warnings;
  WindowMaker maker(m.font);
  std::vector<int> trainSpaces = m.trainSpaces, heldSpaces = m.heldoutSpaces;
  if (o.quick) {
    trainSpaces.resize(std::min<size_t>(2, trainSpaces.size()));
    heldSpaces.resize(std::min<size_t>(2, heldSpaces.size()));
  }
  const std::vector<RenderCase> trainCases = TrainingCases(trainSpaces, 1000);
  const std::vector<RenderCase> heldCases = HeldOutCases(heldSpaces, 2000);

  std::vector<Key> keys;
  std::vector<const SymbolSpec*> specs;
  for (const SymbolSpec& s : m.symbols) {
    if (!o.onlyCodes.empty() && std::find(o.onlyCodes.begin(), o.onlyCodes.end(), s.code) == o.onlyCodes.end() &&
        s.code != m.group0)
      continue;
    // Trim and extension from the glyph's width at a spacing of 20 px.
    int gw = 0;
    if (!maker.GlyphWidth(s, 20, &gw, error)) return false;
    const int W = 40;
    int trim = s.trim, ext = s.extension;
    if (trim < 0) trim = gw < W ? std::min(7, 8 * (W - gw) / W) : 0;
    if (ext < 0) ext = gw > W ? std::min(3, (8 * (gw - W) + W - 1) / W) : 0;
    for (size_t p = 0; p < s.parts.size(); ++p) {
      Key k;
      k.code = s.code;
      k.part = int(p);
      k.small = s.small;
      k.name = s.name;
      uint8_t* h = k.header;
      h[0] = uint8_t(s.code);
      h[1] = uint8_t((s.small ? 0 : s.parts[p].positionClass) | (s.small ? 0 : int(p)) << 4);
      h[2] = uint8_t(s.small ? 0 : trim);
      h[3] = uint8_t((s.shortFlag ? 2 : 0) | (s.skip ? 4 : 0) | (s.small ? 0 : ext) << 6);
      h[4] = s.top >= 0 ? uint8_t(s.top | s.bottom << 4) : 0;
      h[5] = uint8_t((s.bonus & 14) | s.parts[p].weight << 4);
      h[6] = uint8_t(s.leftRow);
      h[7] = uint8_t(s.rightRow);
      keys.push_back(k);
      specs.push_back(&s);
    }
  }

  Section sections[2];
  sections[0].small = false;
  sections[1].small = true;
  // Windows of every part at every place, for training and held out.
  auto render = [&](const SymbolSpec& s, int key, int part, Section* sec, const uint8_t* header) -> bool {
    int n = 0;
    for (int place : s.places) {
      const int band = s.small ? 0 : s.parts[size_t(part)].band < 0 ? place : s.parts[size_t(part)].band;
      // A confuser may leave a window empty at some sizes: nothing to learn.
      auto skippable = [&] { return key < 0 && error->find("no ink in its window") != std::string::npos; };
      for (const RenderCase& rc : trainCases) {
        Window w;
        if (!maker.Make(s, part, place, rc, &w, error)) {
          if (skippable()) continue;
          return false;
        }
        Sample smp;
        smp.key = key;
        smp.small = s.small;
        smp.band = band;
        Group g;
        g.key = key;
        if (!SampleWindow(w, s.small, header, &smp, &g)) {
          *error = s.name + ": a window the sampler refuses";
          return false;
        }
        sec->train.push_back(smp);
        // Candidate leaders: an even spread over the cases.
        if (n++ % std::max<size_t>(1, trainCases.size() * s.places.size() / kCandidates) == 0)
          sec->candidates.push_back(g);
      }
      for (const RenderCase& rc : heldCases) {
        std::vector<Window> ws;
        if (!maker.MakeSearch(s, part, place, rc, true, &ws, error)) {
          if (skippable()) continue;
          return false;
        }
        std::vector<Sample> set;
        for (const Window& w : ws) {
          Sample smp;
          smp.key = key;
          smp.small = s.small;
          smp.band = band;
          if (!SampleWindow(w, s.small, header, &smp, nullptr)) {
            *error = s.name + ": a window the sampler refuses";
            return false;
          }
          set.push_back(smp);
        }
        sec->held.push_back(set);
      }
    }
    return true;
  };
  for (size_t k = 0; k < keys.size(); ++k) {
    Section& sec = sections[keys[k].small ? 1 : 0];
    sec.keys.push_back(int(k));
    if (!render(*specs[k], int(k), keys[k].part, &sec, keys[k].header)) return false;
  }
  for (const SymbolSpec& c : m.confusers) {
    uint8_t header[8] = {0, uint8_t(c.small ? 0 : 15), 0, 0, 0, 0, 0, 0};
    for (size_t p = 0; p < c.parts.size(); ++p) {
      SymbolSpec one = c;
      // A confuser's window starts at the band above its place.
      one.parts.assign(1, PartSpec());
      // The finder looks at every band it searches (4, 6 and 8 at the usual
      // accuracy), so a confuser is cut at each.
      for (int place : c.places)
        for (int band : c.small ? std::vector<int>{0} : std::vector<int>{4, 6, 8}) {
          if (!c.small && (place < band - 1 || place > band + 5)) continue;
          one.places = {place};
          one.parts[0].band = band;
          Window probe;
          if (!maker.Make(one, 0, place, RenderCase(), &probe, error)) {
            if (error->find("no ink in its window") != std::string::npos) continue;  // nothing there to confuse
            return false;
          }
          if (!render(one, -1, 0, &sections[c.small ? 1 : 0], header)) return false;
        }
    }
  }

  // Greedy cover of one section: leaders chosen until every training
  // sample of a part scores kCover against a group of its part, each
  // pick weighed against what it would wrongly accept.
  for (Section& sec : sections) {
    const bool small = sec.small;
    const size_t rb = RecordBytes(small);
    const int accept = small ? kKeyAccept : kBigAccept;
    // Only scores at the accept value or above ever count: keep those.
    struct Hit {
      uint32_t sample;
      int score;
    };
    std::vector<std::vector<Hit>> S(sec.candidates.size());
    for (size_t c = 0; c < sec.candidates.size(); ++c)
      for (size_t i = 0; i < sec.train.size(); ++i) {
        if (!BandFits(sec.train[i], sec.candidates[c].records.data())) continue;
        const int v = Score(sec.train[i], sec.candidates[c].records.data(), small);
        if (v >= accept) S[c].push_back(Hit{uint32_t(i), v});
      }
    auto codeOf = [&](int key) { return key < 0 ? 0 : keys[size_t(key)].code; };
    // Key signatures and accidentals are read by different finders from
    // windows of their own: they never compete.
    auto rivals = [&](int a, int b) {
      if (!small || a < 0 || b < 0) return true;
      return KeySigCode(codeOf(a)) == KeySigCode(codeOf(b));
    };
    std::vector<int> bestOwn(sec.train.size(), 0), bestOther(sec.train.size(), 0);
    std::vector<bool> taken(sec.candidates.size(), false);
    auto gainOf = [&](size_t c) {
      const int key = sec.candidates[c].key, code = codeOf(key);
      int gain = 0;
      for (const Hit& hit : S[c]) {
        const size_t i = hit.sample;
        const int s = hit.score;
        const int ikey = sec.train[i].key;
        if (ikey == key) {
          if (key >= 0 && bestOwn[i] < kCover && s >= kCover) gain += 1;
          // A code-0 leader earns by taking confusers off the symbols.
          if (key < 0 && bestOther[i] >= accept && s > bestOther[i]) gain += 1;
        } else if (codeOf(ikey) != code && rivals(ikey, key)) {
          if (s >= accept && s > bestOwn[i] && (ikey >= 0 || key >= 0)) gain -= 1;
        }
      }
      return gain;
    };
    auto take = [&](size_t c) {
      taken[c] = true;
      sec.chosen.push_back(sec.candidates[c]);
      const int code = codeOf(sec.candidates[c].key);
      for (const Hit& hit : S[c]) {
        const size_t i = hit.sample;
        const int s = hit.score;
        if (codeOf(sec.train[i].key) == code) bestOwn[i] = std::max(bestOwn[i], s);
        else bestOther[i] = std::max(bestOther[i], s);
      }
    };
    // Key signatures first (they own records 0-47), then one leader a part,
    // then the best leader anywhere while the cap allows.
    auto pick = [&](auto allowed, size_t cap, bool forced) {
      while (sec.chosen.size() < cap) {
        long best = forced ? -1000000 : 0;
        size_t bestC = sec.candidates.size();
        for (size_t c = 0; c < sec.candidates.size(); ++c) {
          if (taken[c] || !allowed(sec.candidates[c].key)) continue;
          const long g = gainOf(c);
          if (g > best) best = g, bestC = c;
        }
        if (bestC == sec.candidates.size()) break;
        take(bestC);
        if (forced) break;
      }
    };
    const size_t cap = small ? size_t(m.groups8x8) : size_t(m.groups8x16 - 1);
    if (small) {
      pick([&](int k) { return k >= 0 && KeySigCode(codeOf(k)); }, kKeyGroups, false);
      // The six groups are all kept for key signatures: repeat the last
      // (or a blank code-0 group when no key signature is compiled).
      while (sec.chosen.size() < kKeyGroups) {
        if (sec.chosen.empty()) {
          Group blank{-1, std::vector<uint8_t>(rb * 8, 0)};
          sec.chosen.push_back(blank);
        } else {
          sec.chosen.push_back(sec.chosen.back());
        }
      }
    }
    for (int k : sec.keys) {
      if (small && KeySigCode(keys[size_t(k)].code)) continue;
      pick([&](int kk) { return kk == k; }, cap, true);
    }
    pick([&](int k) { return k >= 0 && !(small && KeySigCode(codeOf(k))); }, cap, false);
    pick([&](int k) { return k < 0; }, cap, false);
    sec.gains.clear();
    for (size_t c = 0; c < sec.candidates.size(); ++c)
      if (!taken[c] && sec.candidates[c].key >= 0) sec.gains.push_back({gainOf(c), int(c)});
  }

  // The file of a choice of groups.
  auto build = [&](const std::vector<Group>& bigGroups, const std::vector<Group>& smallGroups,
                   std::vector<uint8_t>* bytes) {
    SymbolTemplateData data;
    TemplateSection& big = data.sections[TemplateSectionIndex(8, 16)];
    TemplateSection& sm = data.sections[TemplateSectionIndex(8, 8)];
    // Group 0 is never searched; its record 2 lends its header to the clefs
    // the barline repair adds, so it is the first group of the chosen clef.
    std::vector<uint8_t> group0;
    for (const Group& g : bigGroups)
      if (g.key >= 0 && keys[size_t(g.key)].code == m.group0) {
        group0 = g.records;
        break;
      }
    if (group0.empty()) {
      group0.assign(72 * 8, 0);
      for (size_t k = 0; k < keys.size(); ++k)
        if (keys[k].code == m.group0)
          for (int r = 0; r < 8; ++r) std::memcpy(group0.data() + 72 * r, keys[k].header, 8);
    }
    big.records = group0;
    for (const Group& g : bigGroups) big.records.insert(big.records.end(), g.records.begin(), g.records.end());
    big.count = int(big.records.size() / 72);
    for (const Group& g : smallGroups) sm.records.insert(sm.records.end(), g.records.begin(), g.records.end());
    sm.count = int(sm.records.size() / 40);
    if (big.count % 8 || sm.count % 8 || big.count > 65535 || sm.count > 65535) {
      *error = "layout rule broken (record counts are multiples of 8)";
      return false;
    }
    for (const SymbolSpec& s : m.symbols) {
      data.numComponents[s.code] = int16_t(s.parts.size() - 1);
      data.doubleWidth[s.code] = s.doubleWidth;
    }
    auto fill = [](const std::map<int, std::vector<std::vector<int>>>& rows, NeighbourTable* t) {
      t->rows = rows.empty() ? 0 : rows.rbegin()->first;
      for (const auto& kv : rows)
        for (size_t e = 0; e < kv.second.size(); ++e) {
          t->ids[kv.first - 1][e] = int16_t(kv.second[e][0]);
          t->dists[kv.first - 1][e] = int16_t(kv.second[e][1]);
          t->bonuses[kv.first - 1][e] = int16_t(kv.second[e][2]);
        }
    };
    fill(m.leftRows, &data.left);
    fill(m.rightRows, &data.right);
    *bytes = WriteSymbolTemplates(data);
    return true;
  };

  // The finders in the loop: the big-symbol finder and the key-signature
  // reader read drawn pages with the file; groups are dropped or added one
  // at a time where that lowers the pages' errors.
  if (!o.quick && !m.tuneSeeds.empty() && o.onlyCodes.empty()) {
    std::vector<Sample> keepers;
    for (size_t k = 0; k < keys.size(); ++k) {
      if (keys[k].small) continue;
      std::vector<int> spaces = trainSpaces;
      spaces.insert(spaces.end(), heldSpaces.begin(), heldSpaces.end());
      for (int space : spaces) {
        RenderCase rc;
        rc.space = space;
        Window w;
        if (!maker.Make(*specs[k], keys[k].part, specs[k]->places[0], rc, &w, error)) return false;
        Sample smp;
        smp.key = int(k);
        smp.small = false;
        smp.band = specs[k]->parts[size_t(keys[k].part)].band < 0 ? specs[k]->places[0]
                                                                   : specs[k]->parts[size_t(keys[k].part)].band;
        if (SampleWindow(w, false, keys[k].header, &smp, nullptr)) keepers.push_back(smp);
      }
    }
    if (!TuneOnPages(m, keys, build, &sections[0], sections[1], keepers, &out->tuning, error)) return false;
  }

  for (Section& sec : sections) {
    const bool small = sec.small;
    auto codeOf = [&](int key) { return key < 0 ? 0 : keys[size_t(key)].code; };
    // Validation: each held-out window classified as its finder would.
    auto classify = [&](const std::vector<Sample>& set, bool keySig, int* code, int* score) {
      *code = 0;
      *score = 0;
      for (const Sample& s : set)
        for (size_t g = 0; g < sec.chosen.size(); ++g) {
          const Group& gr = sec.chosen[g];
          if (small && keySig && !KeySigCode(codeOf(gr.key))) continue;
          if (small && !keySig && g < kKeyGroups) continue;
          if (!BandFits(s, gr.records.data())) continue;
          const int v = Score(s, gr.records.data(), small);
          if (v > *score) *score = v, *code = codeOf(gr.key);
        }
    };
    // Each held-out place classified once for each finder that sees it.
    std::vector<int> heldCode[2], heldScore[2];
    for (int ks = 0; ks < (small ? 2 : 1); ++ks)
      for (const std::vector<Sample>& set : sec.held) {
        int code, score;
        classify(set, ks == 1, &code, &score);
        heldCode[ks].push_back(code);
        heldScore[ks].push_back(score);
      }
    for (int k : sec.keys) {
      const Key& key = keys[size_t(k)];
      ValidationRow row;
      row.code = key.code;
      row.part = key.part;
      row.name = key.name;
      row.section = small ? "8x8" : "8x16";
      for (const Group& g : sec.chosen) row.groups += g.key == k;
      for (size_t i = 0; i < sec.train.size(); ++i)
        if (sec.train[i].key == k) {
          ++row.trained;
          int own = 0;
          for (const Group& g : sec.chosen)
            if (g.key == k) own = std::max(own, Score(sec.train[i], g.records.data(), small));
          row.covered += own >= kCover;
        }
      const bool keySig = small && KeySigCode(key.code);
      const int need = !small ? kBigAccept + 1 : keySig ? kKeyAccept : kAccAccept;
      for (size_t h = 0; h < sec.held.size(); ++h) {
        const Sample& s = sec.held[h][0];
        const bool mine = s.key == k;
        const int scode = s.key < 0 ? 0 : keys[size_t(s.key)].code;
        if (!mine && scode == key.code) continue;  // another part of the same code
        // Each finder sees only its own kind of window.
        if (small && s.key >= 0 && KeySigCode(scode) != keySig) continue;
        const int code = heldCode[keySig ? 1 : 0][h], score = heldScore[keySig ? 1 : 0][h];
        const bool accepted = code == key.code && score >= need;
        if (mine) ++row.heldout, row.recalled += accepted;
        else ++row.others, row.falseAccepts += accepted;
      }
      out->rows.push_back(row);
    }
    for (size_t h = 0; h < sec.held.size(); ++h)
      if (sec.held[h][0].key < 0) {
        ++out->confuserWindows;
        out->confusersAccepted += heldCode[0][h] != 0 && heldScore[0][h] >= (small ? kAccAccept : kBigAccept + 1);
      }
  }

  if (!build(sections[0].chosen, sections[1].chosen, &out->file)) return false;
  SymbolTemplateData back;
  if (!ParseSymbolTemplates(out->file, &back, error)) {
    *error = "the written file does not read back: " + *error;
    return false;
  }
  return true;
}

std::string ValidationTable(const CompileResult& r) {
  std::string t =
      "# Held-out windows (spacings, thicknesses, noise and shifts not trained on; one of the nine distortions\n"
      "# or none, every third case a pair), each with the windows the finder tries round it, classified as\n"
      "# the finder that reads it would. covered: training samples at 96 or more against a group of their part.\n"
      "section\tcode\tpart\tname\tgroups\ttrained\tcovered\theldout\trecall\tfalse_accepts\tothers\n";
  char buf[256];
  for (const ValidationRow& v : r.rows) {
    std::snprintf(buf, sizeof buf, "%s\t%d\t%d\t%s\t%d\t%d\t%d\t%d\t%.3f\t%d\t%d\n", v.section.c_str(), v.code, v.part,
                  v.name.c_str(), v.groups, v.trained, v.covered, v.heldout,
                  v.heldout ? double(v.recalled) / v.heldout : 0.0, v.falseAccepts, v.others);
    t += buf;
  }
  std::snprintf(buf, sizeof buf, "# confuser windows %d, taken for a symbol %d\n", r.confuserWindows,
                r.confusersAccepted);
  t += buf;
  return t;
}

}  // namespace omrdata

namespace omrdata {

namespace {

// The template codes of the corpus truth's symbol names ("time N" one
// digit), -1 for a name the templates do not hold (a confuser).
int CorpusCode(const std::string& what) {
  static const std::map<std::string, int> kCodes = {
      {"clefs.G", 2},   {"clefs.F", 8},     {"key flat", 16}, {"key sharp", 17}, {"natural", 128},
      {"sharp", 129},   {"flat", 130},      {"rest 0", 71},   {"rest 1", 70},    {"rest 2", 69},
      {"rest 3", 68},   {"rest 4", 67},     {"rest -1", 72},  {"time 2/2", 43}};
  auto it = kCodes.find(what);
  if (it != kCodes.end()) return it->second;
  if (what.size() == 6 && what.compare(0, 5, "time ") == 0 && what[5] >= '0' && what[5] <= '9')
    return 32 + (what[5] - '0');
  return -1;
}

}  // namespace

bool ValidateOnCorpus(const Manifest& m, const std::vector<uint8_t>& file, const std::string& dir, std::string* table,
                      std::string* error) {
  if (!BuildSamplingTables()) return *error = "no memory for the sampling tables", false;
  SymbolTemplateData d;
  if (!ParseSymbolTemplates(file, &d, error)) return false;
  const TemplateSection& big = d.sections[TemplateSectionIndex(8, 16)];
  const TemplateSection& sm = d.sections[TemplateSectionIndex(8, 8)];
  std::map<int, const SymbolSpec*> specs;
  for (const SymbolSpec& s : m.symbols) specs[s.code] = &s;
  std::ifstream list(dir + "/pages.txt");
  if (!list) return *error = "no pages.txt in " + dir, false;
  struct Tally {
    int n = 0, recalled = 0, falseAccepts = 0;
  };
  std::map<int, Tally> tally;
  int windows = 0;
  std::string page;
  // Classifies a set of windows in one finder's groups.
  auto classify = [&](const std::vector<Sample>& set, int finder, int* code, int* score) {
    *code = 0;
    *score = 0;
    const TemplateSection& sec = finder == 0 ? big : sm;
    const int first = finder == 0 ? 8 : finder == 1 ? 0 : 48, last = finder == 1 ? 48 : sec.count;
    for (const Sample& s : set)
      for (int r = first; r + 8 <= std::min(last, sec.count); r += 8) {
        const uint8_t* g = sec.records.data() + size_t(r) * size_t(sec.RecordSize());
        if (finder == 1 && !KeySigCode(g[0])) continue;
        if (!BandFits(s, g)) continue;
        const int v = Score(s, g, finder != 0);
        if (v > *score) *score = v, *code = g[0];
      }
  };
  while (std::getline(list, page)) {
    if (page.empty()) continue;
    pagegen::JsonValue truth;
    if (!pagegen::ReadJsonFile(dir + "/" + page + ".json", &truth, error)) return false;
    pagegen::Bitmap img;
    if (!pagegen::ReadTiff(dir + "/" + page + "-layers/symbols.tif", &img, error)) return false;
    const auto& staves = truth["staves"].items;
    for (const pagegen::JsonValue& sym : truth["symbols"].items) {
      const int code = CorpusCode(sym["what"].text);
      const int st = int(sym["stave"].number);
      if (st < 0 || st >= int(staves.size()) || sym["box"].items.size() != 4) continue;
      const pagegen::JsonValue& stave = staves[size_t(st)];
      if (int(stave["lines"].number) != 5) continue;
      const double g = stave["spacing"].number;
      const double top = stave["rows"].items[0].number;
      const int l = int(sym["box"].items[0].number), t = int(sym["box"].items[1].number),
                r = int(sym["box"].items[2].number), b = int(sym["box"].items[3].number);
      auto rowOf = [&](double pos) { return top + (pos - 4) * g / 2.0; };
      auto posOf = [&](double row) { return 4 + (row - top) * 2.0 / g; };
      const auto spec = specs.find(code);
      const bool small = code == 16 || code == 17 || code >= 128;
      const int ss = std::max(1, (int(16 * g / 50) + 1) / 2);
      // The windows of each part (or the window at the top of the ink for
      // a symbol the templates do not hold), with the finder's search.
      std::vector<std::pair<int, int>> parts;  // band, part
      if (spec != specs.end() && !small) {
        for (size_t p = 0; p < spec->second->parts.size(); ++p) {
          int band = spec->second->parts[p].band;
          if (band < 0) band = posOf(t) < 6 ? 4 : 8;
          parts.push_back({band, int(p)});
        }
      } else if (!small) {
        const int band = std::max(0, std::min(12, int(std::floor(posOf(t) / 2)) * 2));
        parts.push_back({band, 0});
      }
      for (int finder = 0; finder < 3; ++finder) {
        // A symbol the templates hold goes to its own finder; any other
        // symbol to each of them.
        const int own = !small ? 0 : code == 16 || code == 17 ? 1 : 2;
        if (code >= 0 && finder != own) continue;
        std::vector<std::pair<int, int>> these = parts;
        if (finder > 0) these = {{0, 0}};
        for (const auto& bp : these) {
          std::vector<Sample> set;
          const int ww = finder == 0 ? int(2 * g + 0.5) : finder == 1 ? int(g) : std::min(int(g), r - l);
          const int wh = finder == 0 ? int(2 * g) : int(g);
          double wy0 = finder == 0 ? rowOf(bp.first) : (code == 16 || code == 130 ? b - g : (t + b) / 2.0 - g / 2);
          // The finder's area starts at the first ink of the band's rows.
          int wl = -1;
          for (int x = l; x < r && wl < 0; ++x)
            for (int y = std::max(0, int(std::lround(wy0))); y < std::min(img.height, int(std::lround(wy0)) + wh); ++y)
              if (img.get(y, x)) {
                wl = x;
                break;
              }
          if (wl < 0) continue;
          for (int dy = -ss; dy <= ss; ++dy)
            for (int e = 0; e <= (finder == 0 ? ss : 0); e += ss) {
              Window w;
              const int wy = int(std::lround(wy0)) + dy;
              if (wl < 0 || wy < 0 || wl + ww + e > img.width || wy + wh + e > img.height || ww < 1) continue;
              w.w = ww + e;
              w.h = finder == 0 ? wh + e : wh;
              w.bits.assign(size_t(w.RowBytes()) * size_t(w.h), 0);
              for (int y = 0; y < w.h; ++y)
                for (int x = 0; x < w.w; ++x)
                  if (img.get(wy + y, wl + x)) w.bits[size_t(y) * size_t(w.RowBytes()) + size_t(x >> 3)] |= uint8_t(1u << (x & 7));
              Sample smp;
              smp.key = code;
              smp.small = finder != 0;
              smp.band = bp.first;
              if (SampleWindow(w, finder != 0, nullptr, &smp, nullptr)) set.push_back(smp);
            }
          if (set.empty()) continue;
          ++windows;
          int found, score;
          classify(set, finder, &found, &score);
          const int need = finder == 0 ? kBigAccept + 1 : finder == 1 ? kKeyAccept : kAccAccept;
          const bool accepted = score >= need && found != 0;
          if (code >= 0) {
            Tally& tl = tally[code * 4 + bp.second];
            ++tl.n;
            tl.recalled += accepted && found == code;
          }
          if (accepted && found != code) ++tally[found * 4].falseAccepts;
        }
      }
    }
  }
  char buf[256];
  *table =
      "# Windows cut from the engraved corpus at its truth boxes (line-free layer), with the finder's search\n"
      "code\tpart\twindows\trecall\tfalse_accepts\n";
  for (const auto& kv : tally) {
    std::snprintf(buf, sizeof buf, "%d\t%d\t%d\t%.3f\t%d\n", kv.first / 4, kv.first % 4, kv.second.n,
                  kv.second.n ? double(kv.second.recalled) / kv.second.n : 0.0, kv.second.falseAccepts);
    *table += buf;
  }
  std::snprintf(buf, sizeof buf, "# windows %d\n", windows);
  *table += buf;
  return true;
}

}  // namespace omrdata
