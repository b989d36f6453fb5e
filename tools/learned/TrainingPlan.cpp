#include "learned/TrainingPlan.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

#include "Code/Varden/Muslref.h"

namespace learned {

namespace {

int Thickness(double spacing, int k) {
  int t = int(std::lround(spacing / 10)) + (k % 3) - 1;
  return std::max(1, std::min({4, t, int(spacing / 4)}));
}

// Pages of one kind over the lists, each page its own seed.
void AddPages(std::vector<PageSpec>* pages, PageSpec::Kind kind, int count, uint64_t seed0,
              const std::vector<double>& spacings, const std::vector<int>& opticals,
              const std::vector<double>& thresholds, double negatives) {
  for (int i = 0; i < count; ++i) {
    PageSpec p;
    p.kind = kind;
    p.seed = seed0 + uint64_t(i);
    p.spacing = spacings[size_t(i) % spacings.size()];
    p.optical = opticals[size_t(i / int(spacings.size()) + i) % opticals.size()];
    p.threshold = thresholds[size_t(i * 7 / 3) % thresholds.size()];
    p.thickness = Thickness(p.spacing, i);
    p.negatives = negatives;
    p.staves = kind == PageSpec::kBraces ? 8 : 6;
    pages->push_back(p);
  }
}

const std::vector<double> kTrainSpacings = {11, 13, 16, 19, 23, 28, 34, 41};
const std::vector<int> kTrainOpticals = {11, 14, 18, 23, 26};
const std::vector<double> kTrainThresholds = {0.38, 0.45, 0.55, 0.62};
const std::vector<double> kHeldSpacings = {10, 12, 15, 18, 21, 25, 31, 38, 45};
const std::vector<int> kHeldOpticals = {13, 16, 20};
const std::vector<double> kHeldThresholds = {0.35, 0.5, 0.65};

uint64_t Fnv(const std::string& bytes) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
  return h;
}

bool ReadWhole(const std::string& path, std::string* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  *out = s.str();
  return true;
}

std::string Hex(uint64_t v) {
  char buf[20];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
  return buf;
}

pagegen::SymbolPageOptions Options(const std::vector<pagegen::SymbolClass>& classes, const PageSpec& p,
                                   std::vector<const pagegen::SymbolClass*>* keep) {
  pagegen::SymbolPageOptions o;
  o.staves.seed = p.seed;
  o.staves.staves = p.staves;
  o.staves.spacing = p.spacing;
  o.staves.thickness = p.thickness;
  o.opticalSizes = {p.optical};
  o.thresholdLow = o.thresholdHigh = p.threshold;
  o.negatives = p.negatives;
  keep->clear();
  for (const pagegen::SymbolClass& c : classes) {
    const bool head = c.headtype >= 0;
    if (c.code == 800) continue;
    if ((p.kind == PageSpec::kHeads) == head && p.kind != PageSpec::kBraces) keep->push_back(&c);
  }
  o.classes = *keep;
  o.braces = p.kind == PageSpec::kBraces;
  return o;
}

bool Collect(const std::vector<pagegen::SymbolClass>& classes, const std::vector<PageSpec>& pages, bool classify,
             Collected* c, std::string* error) {
  pagegen::GlyphSource glyphs;
  for (const PageSpec& p : pages) {
    std::vector<const pagegen::SymbolClass*> keep;
    pagegen::SymbolPageOptions o = Options(classes, p, &keep);
    if (o.classes.empty() && o.negatives <= 0 && !o.braces) continue;
    if (!CollectPage(glyphs, o, classify, c, error)) return false;
  }
  return true;
}

}  // namespace

TrainingPlan FullPlan() {
  TrainingPlan p;
  p.name = "full";
  AddPages(&p.train, PageSpec::kSymbols, 160, 1000, kTrainSpacings, kTrainOpticals, kTrainThresholds, 0);
  AddPages(&p.train, PageSpec::kHeads, 40, 3000, kTrainSpacings, kTrainOpticals, kTrainThresholds, 0);
  AddPages(&p.train, PageSpec::kBraces, 48, 5000, kTrainSpacings, kTrainOpticals, kTrainThresholds, 0);
  AddPages(&p.heldout, PageSpec::kSymbols, 45, 101000, kHeldSpacings, kHeldOpticals, kHeldThresholds, 0.15);
  AddPages(&p.heldout, PageSpec::kHeads, 18, 103000, kHeldSpacings, kHeldOpticals, kHeldThresholds, 0);
  AddPages(&p.heldout, PageSpec::kBraces, 27, 105000, {10, 12, 15, 18, 21, 25, 30}, kHeldOpticals, kHeldThresholds, 0);
  return p;
}

TrainingPlan ReducedPlan() {
  TrainingPlan p;
  p.name = "reduced";
  p.codes = {43, 80, 90, 91, 92};
  p.build.minSamples = 4;
  p.build.maxk = 2;
  AddPages(&p.train, PageSpec::kSymbols, 2, 1000, {12, 16}, {14, 18}, {0.45, 0.55}, 0);
  return p;
}

std::vector<PageSpec> QuickHeldout() {
  std::vector<PageSpec> pages;
  AddPages(&pages, PageSpec::kSymbols, 2, 201000, {12, 15}, kHeldOpticals, kHeldThresholds, 0.15);
  AddPages(&pages, PageSpec::kHeads, 1, 203000, {15}, kHeldOpticals, kHeldThresholds, 0);
  AddPages(&pages, PageSpec::kBraces, 1, 205000, {12}, kHeldOpticals, kHeldThresholds, 0);
  return pages;
}

bool LoadPlanClasses(const std::string& table, TrainingPlan* plan, std::string* error) {
  std::vector<pagegen::SymbolClass> all;
  if (!pagegen::ReadSymbolClasses(table, &all, error)) return false;
  plan->classes.clear();
  for (const pagegen::SymbolClass& c : all)
    if (plan->codes.empty() || (c.headtype < 0 && plan->codes.count(c.code))) plan->classes.push_back(c);
  return true;
}

bool Manifest(const TrainingPlan& plan, const std::string& table, std::string* text, std::string* error) {
  std::string tsv;
  if (!ReadWhole(table, &tsv)) {
    *error = "cannot read " + table;
    return false;
  }
  std::set<std::string> fonts = {"emmentaler-brace.otf", "texgyretermes-italic.otf"};
  for (const auto* pages : {&plan.train, &plan.heldout})
    for (const PageSpec& p : *pages) fonts.insert("emmentaler-" + std::to_string(p.optical) + ".otf");
  for (const pagegen::SymbolClass& c : plan.classes)
    if (c.font != "emmentaler") fonts.insert(c.font);
  std::ostringstream m;
  m << "{\n  \"plan\": \"" << plan.name << "\",\n  \"class_table\": {\"bytes\": " << tsv.size() << ", \"fnv64\": \""
    << Hex(Fnv(tsv)) << "\"},\n  \"alpha\": " << plan.build.alpha << ", \"max_k\": " << plan.build.maxk
    << ", \"min_samples\": " << plan.build.minSamples << ",\n  \"training_pages\": " << plan.train.size()
    << ", \"first_seed\": " << (plan.train.empty() ? 0 : plan.train[0].seed) << ", \"heldout_pages\": " << plan.heldout.size()
    << ",\n  \"fonts\": [";
  bool first = true;
  for (const std::string& f : fonts) {
    const std::string path = pagegen::FindFontFile(f);
    std::string bytes;
    if (path.empty() || !ReadWhole(path, &bytes)) {
      *error = "font " + f + " is not installed (scripts/install-deps installs it)";
      return false;
    }
    m << (first ? "" : ",") << "\n    {\"file\": \"" << f << "\", \"bytes\": " << bytes.size() << ", \"fnv64\": \""
      << Hex(Fnv(bytes)) << "\"}";
    first = false;
  }
  m << "\n  ]\n}\n";
  *text = m.str();
  return true;
}

bool EvaluatePages(const std::vector<pagegen::SymbolClass>& classes, const std::vector<PageSpec>& pages,
                   const std::vector<uint8_t>& fss, const std::vector<uint8_t>& nh, Figures* figures, std::string* error) {
  const char* tag = muslref_loadfss(fss.data(), fss.size());
  if (tag == nullptr) tag = muslref_loadnh(nh.data(), nh.size());
  if (tag != nullptr) {
    muslref_tidyup();
    *error = std::string("the references do not load (") + tag + ")";
    return false;
  }
  Collected c;
  const bool ok = Collect(classes, pages, true, &c, error);
  if (ok) *figures = Evaluate(c);
  muslref_tidyup();
  return ok;
}

bool Train(const TrainingPlan& plan, TrainingResult* result, std::string* error) {
  Collected c;
  if (!Collect(plan.classes, plan.train, false, &c, error)) return false;
  std::ostringstream report;
  report << "Training pages: " << c.pages << " (" << c.pagesWithoutStaves << " without staves found)\n";
  report << "code\tname\tset\tsamples\treferences\n";
  std::vector<FssReference> both, oldOnly;
  std::map<int, std::string> names;
  std::string missing;
  for (const pagegen::SymbolClass& k : plan.classes) {
    if (k.headtype >= 0) continue;
    std::vector<FssReference> refs;
    int n = 0;
    if (k.code == 800) {
      std::vector<SymbolSample> braces;
      for (const BraceSample& b : c.braces)
        if (b.braced && b.cut) {
          SymbolSample s;
          s.code = 800, s.what = k.name, s.f = b.f, s.w = b.w, s.h = b.h, s.spacing = b.spacing, s.cut = true;
          braces.push_back(s);
        }
      n = int(braces.size());
      if (n == 0 && plan.train.end() == std::find_if(plan.train.begin(), plan.train.end(), [](const PageSpec& p) {
            return p.kind == PageSpec::kBraces;
          }))
        continue;  // a plan without brace pages
      refs = BuildFssClass(braces, 800, k.name, plan.build);
    } else {
      for (const SymbolSample& s : c.symbols) n += s.cut && s.code == k.code && s.what == k.name;
      refs = BuildFssClass(c.symbols, k.code, k.name, plan.build);
    }
    names[k.code] = k.name;
    report << k.code << "\t" << k.name << "\t" << (k.oldOnly ? "old" : "both") << "\t" << n << "\t" << refs.size() << "\n";
    if (refs.empty()) missing += (missing.empty() ? "" : ", ") + std::to_string(k.code) + " " + k.name + " (" + std::to_string(n) + " samples)";
    for (const FssReference& r : refs) (k.oldOnly ? oldOnly : both).push_back(r);
  }
  if (!missing.empty()) {
    *error = "too few samples for " + missing;
    return false;
  }
  std::vector<FssReference> old = both;
  old.insert(old.end(), oldOnly.begin(), oldOnly.end());
  if (old.size() > size_t(MUSLREF_MAXFSS)) {
    *error = "too many symbol references: " + std::to_string(old.size());
    return false;
  }
  std::vector<NheadReference> heads;
  for (const pagegen::SymbolClass& k : plan.classes) {
    if (k.headtype < 0) continue;
    std::vector<NheadReference> refs = BuildNhType(c.heads, k.headtype, k.headtype == 4 ? 3 : 0, plan.build);
    int n = 0;
    for (const HeadSample& h : c.heads) n += h.type == k.headtype;
    report << "nh:" << k.headtype << "\t" << k.name << "\tboth\t" << n << "\t" << refs.size() << "\n";
    if (refs.empty()) {
      *error = "too few samples for the notehead type " + k.name;
      return false;
    }
    heads.insert(heads.end(), refs.begin(), refs.end());
  }
  result->fssOld = EncodeFss(old);
  result->fssStd = EncodeFss(both);
  result->nhOld = EncodeNh(heads);
  result->nhStd = result->nhOld;  // no old-style heads are drawn
  report << "References: fssOLD " << old.size() << ", fssSTD " << both.size() << ", nh " << heads.size() << "\n";
  result->trainingReport = report.str();

  if (plan.heldout.empty()) {
    result->heldoutReport = "No held-out pages in this plan.\n";
    result->summary = "{\"ok\":true,\"fss\":" + std::to_string(old.size()) + ",\"nh\":" + std::to_string(heads.size()) + "}";
    return true;
  }
  if (!EvaluatePages(plan.classes, plan.heldout, result->fssOld, result->nhOld, &result->heldout, error)) return false;
  result->heldoutReport = ReportText(result->heldout, names);
  result->summary = SummaryJson(result->heldout);
  return true;
}

}  // namespace learned
