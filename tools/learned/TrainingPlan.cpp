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

// Engravers set small staves (LilyPond's 16-point staff at 150 dpi is some
// 8 px a space): the spacings reach down there.
const std::vector<double> kTrainSpacings = {8, 9, 10, 11.5, 13, 14.5, 16.5, 19, 22, 26, 30, 35, 40, 45};
// Heads are a few pixels across at the smallest spacings, where a pixel
// changes most: more pages there.
const std::vector<double> kHeadSpacings = {10, 10.5, 11, 11.5, 12.5, 13, 14, 16.5, 19, 22, 26, 30, 35, 40, 45};
const std::vector<int> kTrainOpticals = {11, 14, 18, 23, 26};
const std::vector<double> kTrainThresholds = {0.38, 0.45, 0.55, 0.62};
const std::vector<double> kHeldSpacings = {8.5, 9.5, 10.7, 12, 15.5, 17.5, 20.5, 24, 28, 32.5, 37.5, 42};
// Heads and braces keep to 10 px a space and up.
const std::vector<double> kBraceSpacings = {10, 11.5, 13, 14.5, 16.5, 19, 22, 26, 30, 35, 40, 45};
const std::vector<double> kHeldHeadSpacings = {10.7, 12, 15.5, 17.5, 20.5, 24, 28, 32.5, 37.5, 42};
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
    if (!head && !p.only.empty() && !p.only.count(c.code)) continue;
    if (head && !p.onlyHeads.empty() && !p.onlyHeads.count(c.headtype)) continue;
    if ((p.kind == PageSpec::kHeads) == head && p.kind != PageSpec::kBraces) keep->push_back(&c);
  }
  o.classes = *keep;
  o.braces = p.kind == PageSpec::kBraces;
  o.semibreveChords = p.kind == PageSpec::kHeads;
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
  AddPages(&p.train, PageSpec::kSymbols, 460, 1000, kTrainSpacings, kTrainOpticals, kTrainThresholds, 0);
  AddPages(&p.train, PageSpec::kHeads, 96, 3000, kHeadSpacings, kTrainOpticals, kTrainThresholds, 0);
  // The symbols the live path damages most, drawn again where it does:
  // flags whose top a stave line crosses, erased at 3 px on spacings of
  // 16-20 px (the first tail's root goes) or merged at 10-11 px; sharps
  // and naturals whose thin stems erasure cuts; italic digits and the cut
  // time signature broken by a heavy threshold.
  {
    const size_t first = p.train.size();
    AddPages(&p.train, PageSpec::kSymbols, 96, 11000, {10, 10.5, 11, 16, 17, 18.5, 19.5}, kTrainOpticals,
             {0.38, 0.45, 0.55, 0.62}, 0);
    for (size_t i = first; i < p.train.size(); ++i) {
      PageSpec& s = p.train[i];
      if (s.spacing >= 16) s.thickness = 3;
      s.only = {51, 61, 62, 63, 64, 90, 95, 96, 100, 109, 134, 135, 174, 353, 354, 355, 490, 491};
    }
  }
  // The symbols the smallest staves (8-10 px a space) change most, drawn
  // again there at spacings between those above, where a pixel more or
  // less moves their size and shape: the quaver rest, the breve, the
  // flags, the naturals, the fermatas and the pedal marks.
  {
    const size_t first = p.train.size();
    AddPages(&p.train, PageSpec::kSymbols, 96, 13000, {8.25, 8.75, 9.25, 9.75, 8, 9}, kTrainOpticals, kTrainThresholds, 0);
    for (size_t i = first; i < p.train.size(); ++i)
      p.train[i].only = {44, 50, 61, 62, 63, 64, 71, 72, 73, 74, 92, 95, 96, 107, 108, 160, 161, 162};
  }
  // Open heads likewise at 10-12.5 px, where their hole is a few pixels.
  {
    const size_t first = p.train.size();
    AddPages(&p.train, PageSpec::kHeads, 32, 14000, {10.25, 10.75, 11.25, 11.75, 12.25, 12.75}, kTrainOpticals,
             kTrainThresholds, 0);
    for (size_t i = first; i < p.train.size(); ++i) p.train[i].onlyHeads = {1};
  }
  AddPages(&p.train, PageSpec::kBraces, 96, 5000, kBraceSpacings, kTrainOpticals, kTrainThresholds, 0);
  AddPages(&p.tune, PageSpec::kSymbols, 24, 7000, kTrainSpacings, kTrainOpticals, kTrainThresholds, 0.15);
  AddPages(&p.tune, PageSpec::kHeads, 16, 8000, kHeadSpacings, kTrainOpticals, kTrainThresholds, 0);
  AddPages(&p.tune, PageSpec::kBraces, 32, 9000, kBraceSpacings, kTrainOpticals, kTrainThresholds, 0);
  p.alphas = {0.5, 0.7, 1.0, 1.25, 1.5, 2.0, 3.0};
  // Some 100 or more samples a class, so that one miss moves a class's
  // figure by about 1 % and a 99 % goal can be judged at all.
  AddPages(&p.heldout, PageSpec::kSymbols, 216, 101000, kHeldSpacings, kHeldOpticals, kHeldThresholds, 0.15);
  AddPages(&p.heldout, PageSpec::kHeads, 18, 103000, kHeldHeadSpacings, kHeldOpticals, kHeldThresholds, 0);
  AddPages(&p.heldout, PageSpec::kBraces, 63, 105000, {10.7, 12, 15.5, 17.5, 20.5, 24, 28}, kHeldOpticals, kHeldThresholds, 0);
  return p;
}

TrainingPlan ReducedPlan() {
  TrainingPlan p;
  p.name = "reduced";
  p.codes = {43, 80, 90, 91, 92};
  p.build.minSamples = 4;
  p.build.maxk = 2;
  p.build.maxkHeads = 2;
  AddPages(&p.train, PageSpec::kSymbols, 2, 1000, {12, 16}, {14, 18}, {0.45, 0.55}, 0);
  return p;
}

std::vector<PageSpec> QuickHeldout() {
  std::vector<PageSpec> pages;
  AddPages(&pages, PageSpec::kSymbols, 4, 201000, {12, 15.5, 10.7, 17.5}, kHeldOpticals, kHeldThresholds, 0.15);
  // Enough heads (some 300) for a 99th percentile to mean something.
  AddPages(&pages, PageSpec::kHeads, 3, 203000, {15.5, 12, 20.5}, kHeldOpticals, kHeldThresholds, 0);
  for (PageSpec& p : pages)
    if (p.kind == PageSpec::kHeads) p.staves = 14;
  AddPages(&pages, PageSpec::kBraces, 2, 205000, {12, 15.5}, kHeldOpticals, kHeldThresholds, 0);
  return pages;
}

bool LoadPlanClasses(const std::string& table, TrainingPlan* plan, std::string* error) {
  std::vector<pagegen::SymbolClass> all;
  if (!pagegen::ReadSymbolClasses(table, &all, error)) return false;
  plan->classes.clear();
  for (const pagegen::SymbolClass& c : all)
    if (plan->codes.empty() || (c.headtype < 0 && plan->codes.count(c.code))) plan->classes.push_back(c);
  // Solid, open and semibreve heads are learned also hanging off the first
  // ledger line and on the second, as engravers set them.
  for (pagegen::SymbolClass& c : plan->classes)
    if (c.headtype >= 0 && c.headtype <= 2) {
      for (int p : {-7, -8}) c.places.insert(c.places.begin(), p);
      for (int p : {7, 8}) c.places.push_back(p);
    }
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
    << Hex(Fnv(tsv)) << "\"},\n  \"alpha\": " << plan.build.alpha << ", \"max_k\": " << plan.build.maxk << ", \"max_k_heads\": " << plan.build.maxkHeads
    << ", \"min_samples\": " << plan.build.minSamples << ", \"margin\": " << plan.build.margin << ",\n  \"training_pages\": " << plan.train.size()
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

std::string ManifestWithFiles(const std::string& manifest,
                              const std::vector<std::pair<std::string, std::vector<uint8_t>>>& files) {
  std::string m = manifest.substr(0, manifest.rfind('}'));
  while (!m.empty() && (m.back() == '\n' || m.back() == ' ')) m.pop_back();
  m += ",\n  \"files\": [";
  for (size_t i = 0; i < files.size(); ++i)
    m += std::string(i ? "," : "") + "\n    {\"file\": \"" + files[i].first + "\", \"bytes\": " +
         std::to_string(files[i].second.size()) + ", \"fnv64\": \"" +
         Hex(Fnv(std::string(files[i].second.begin(), files[i].second.end()))) + "\"}";
  m += "\n  ]\n}\n";
  return m;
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

namespace {

struct Built {
  std::vector<FssReference> both, oldOnly;
  std::vector<NheadReference> heads;
  std::string report;
};

bool Build(const TrainingPlan& plan, const Collected& c, double fssAlpha, double braceAlpha, double nhAlpha, Built* b,
           std::map<int, std::string>* names, std::string* error) {
  BuildOptions opt = plan.build;
  std::ostringstream report;
  report << "code\tname\tset\tsamples\treferences\n";
  std::string missing;
  const bool bracePages = std::any_of(plan.train.begin(), plan.train.end(),
                                      [](const PageSpec& p) { return p.kind == PageSpec::kBraces; });
  for (const pagegen::SymbolClass& k : plan.classes) {
    if (k.headtype >= 0) continue;
    opt.alpha = fssAlpha;
    std::vector<FssReference> refs;
    int n = 0;
    if (k.code == 800) {
      if (!bracePages) continue;
      std::vector<SymbolSample> braces;
      for (const BraceSample& s : c.braces)
        if (s.braced && s.cut) {
          SymbolSample x;
          x.code = 800, x.what = k.name, x.f = s.f, x.w = s.w, x.h = s.h, x.spacing = s.spacing, x.cut = true;
          braces.push_back(x);
        }
      n = int(braces.size());
      opt.alpha = braceAlpha;
      refs = BuildFssClass(braces, 800, k.name, opt);
    } else {
      for (const SymbolSample& s : c.symbols) n += s.cut && s.code == k.code && s.what == k.name;
      refs = BuildFssClass(c.symbols, k.code, k.name, opt);
    }
    names->emplace(k.code, k.name);  // a code drawn several ways keeps its first name
    report << k.code << "\t" << k.name << "\t" << (k.oldOnly ? "old" : "both") << "\t" << n << "\t" << refs.size() << "\n";
    if (refs.empty())
      missing += (missing.empty() ? "" : ", ") + std::to_string(k.code) + " " + k.name + " (" + std::to_string(n) + " samples)";
    for (const FssReference& r : refs) (k.oldOnly ? b->oldOnly : b->both).push_back(r);
  }
  for (const pagegen::SymbolClass& k : plan.classes) {
    if (k.headtype < 0) continue;
    opt.alpha = nhAlpha;
    std::vector<NheadReference> refs = BuildNhType(c.heads, k.headtype, k.headtype == 4 ? 3 : 0, opt);
    int n = 0;
    for (const HeadSample& h : c.heads) n += h.type == k.headtype;
    report << "nh:" << k.headtype << "\t" << k.name << "\tboth\t" << n << "\t" << refs.size() << "\n";
    if (refs.empty())
      missing += (missing.empty() ? "" : ", ") + std::string("notehead type ") + k.name + " (" + std::to_string(n) + " samples)";
    b->heads.insert(b->heads.end(), refs.begin(), refs.end());
  }
  if (!missing.empty()) {
    *error = "too few samples for " + missing;
    return false;
  }
  if (b->both.size() + b->oldOnly.size() > size_t(MUSLREF_MAXFSS)) {
    *error = "too many symbol references: " + std::to_string(b->both.size() + b->oldOnly.size());
    return false;
  }
  b->report = report.str();
  return true;
}

std::vector<uint8_t> OldFile(const Built& b) {
  std::vector<FssReference> old = b.both;
  old.insert(old.end(), b.oldOnly.begin(), b.oldOnly.end());
  return EncodeFss(old);
}

double Rate(int a, int n) { return n > 0 ? double(a) / n : 1; }

// How well a set of files does on the tuning pages: the symbol side (best
// right, cheap, negatives rejected) and the notehead side (right type,
// under the reject distance, impostors above the limit).
double SymbolScore(const Figures& f) {
  return Rate(f.genuineTop1, f.genuine) + Rate(f.genuineCheap, f.genuine) + 2 * Rate(f.negativesRejected, f.negatives);
}
double BraceScore(const Figures& f) { return Rate(f.bracesAccepted, f.braces) + Rate(f.stripsRefused, f.strips); }
double HeadScore(const Figures& f) {
  double s = 0;
  for (int t : {0, 1, 2, 4}) {
    s += Rate(f.headRight[t], f.headN[t]) + Rate(f.headUnderReject[t], f.headN[t]) + Rate(f.impostorsAbove[t], f.impostors[t]);
    // And the room the genuine heads leave below the reject distance.
    const double reject = HeadRejectDistance(t);
    s += std::max(-1.0, (reject - f.headP99[t]) / reject);
  }
  return s;
}

}  // namespace

bool Train(const TrainingPlan& plan, TrainingResult* result, std::string* error) {
  Collected c;
  if (!Collect(plan.classes, plan.train, false, &c, error)) return false;
  std::map<int, std::string> names;
  // The spread factor: the one of the candidates doing best on the tuning
  // pages (drawn like the training pages, with other seeds).
  double fssAlpha = plan.build.alpha, nhAlpha = plan.build.alpha, braceAlpha = plan.build.alpha;
  std::ostringstream tuning;
  if (!plan.tune.empty() && !plan.alphas.empty()) {
    double bestS = -1, bestH = -1, bestB = -1;
    std::vector<double> braceScores;
    for (double a : plan.alphas) {
      Built b;
      if (!Build(plan, c, a, a, a, &b, &names, error)) return false;
      Figures f;
      if (!EvaluatePages(plan.classes, plan.tune, OldFile(b), EncodeNh(b.heads), &f, error)) return false;
      const double s = SymbolScore(f), h = HeadScore(f), br = BraceScore(f);
      tuning << "spread factor " << a << ": symbols " << s << ", braces " << br << ", heads " << h << "\n";
      if (s > bestS) bestS = s, fssAlpha = a;
      braceScores.push_back(br);
      bestB = std::max(bestB, br);
      if (h > bestH) bestH = h, nhAlpha = a;
    }
    // Braces on the tuning pages are few, and several factors often
    // score alike: the middle one of those doing best leaves room for
    // braces of other engravers without being the loosest.
    std::vector<double> tied;
    for (size_t i = 0; i < braceScores.size(); ++i)
      if (braceScores[i] >= bestB) tied.push_back(plan.alphas[i]);
    braceAlpha = tied[tied.size() / 2];
  }
  Built b;
  if (!Build(plan, c, fssAlpha, braceAlpha, nhAlpha, &b, &names, error)) return false;
  std::ostringstream report;
  report << "Training pages: " << c.pages << " (" << c.pagesWithoutStaves << " without staves found)\n" << tuning.str()
         << "Spread factor: symbols " << fssAlpha << ", braces " << braceAlpha << ", noteheads " << nhAlpha << "\n"
         << b.report;
  result->fssOld = OldFile(b);
  result->fssStd = EncodeFss(b.both);
  result->nhOld = EncodeNh(b.heads);
  result->nhStd = result->nhOld;  // no old-style heads are drawn
  report << "References: fssOLD " << b.both.size() + b.oldOnly.size() << ", fssSTD " << b.both.size() << ", nh "
         << b.heads.size() << "\n";
  result->trainingReport = report.str();
  if (plan.heldout.empty()) {
    result->heldoutReport = "No held-out pages in this plan.\n";
    result->summary = "{\"ok\":true,\"fss\":" + std::to_string(b.both.size() + b.oldOnly.size()) +
                      ",\"nh\":" + std::to_string(b.heads.size()) + "}";
    return true;
  }
  if (!EvaluatePages(plan.classes, plan.heldout, result->fssOld, result->nhOld, &result->heldout, error)) return false;
  result->heldoutReport = ReportText(result->heldout, names);
  result->summary = SummaryJson(result->heldout);
  return true;
}

}  // namespace learned
