#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "OmrData.h"
#include "recognition/OutlineTracer.h"
#include "recognition/ShapeSampling.h"
#include "recognition/ShapeSimilarity.h"
#include "recognition/SymbolTemplates.h"

namespace omrdata {

namespace {

constexpr int kCover = 96;      // the big-symbol finder's accept value
constexpr int kBigAccept = 90;  // a stored match scores above this
constexpr int kKeyAccept = 90;  // key signatures: at least this
constexpr int kAccAccept = 94;  // accidentals: at least this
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

bool SampleWindow(const Window& w, bool small, const uint8_t header[8], Sample* s, Group* g) {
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
};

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

  // The file.
  SymbolTemplateData data;
  TemplateSection& big = data.sections[TemplateSectionIndex(8, 16)];
  TemplateSection& sm = data.sections[TemplateSectionIndex(8, 8)];
  // Group 0 is never searched; its record 2 lends its header to the clefs
  // the barline repair adds, so it is the first group of the chosen clef.
  std::vector<uint8_t> group0;
  for (const Group& g : sections[0].chosen)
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
  for (const Group& g : sections[0].chosen) big.records.insert(big.records.end(), g.records.begin(), g.records.end());
  big.count = int(big.records.size() / 72);
  for (const Group& g : sections[1].chosen) sm.records.insert(sm.records.end(), g.records.begin(), g.records.end());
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
  out->file = WriteSymbolTemplates(data);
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
