// tm-learned: makes the learned music symbol and notehead references.
//
//   tm-learned --out TOP [--reduced] [--classes TSV] [--manifest]
//   tm-learned --engraved DIR [--data TOP] [--dpi N] [--samples]
//   tm-learned --heldout [--data TOP]
//
// Draws training pages (tools/pagegen's symbol pages, fixed seeds), takes
// every symbol through the engine's live path, builds the references and
// writes TOP/resources/Varden/Learned/fssOLD, fssSTD, nhOLD, nhSTD with a
// manifest (class table, seeds and font files it was made from), a
// training report and the held-out report (pages of other optical sizes,
// spacings, thresholds and seeds). Prints the held-out summary as one JSON
// line. --reduced makes a small set of a few classes (for the tests);
// --manifest prints only the manifest of the current table and fonts.
// --engraved judges the references of TOP (the repository by default) on
// engraved pages (DIR/pages.txt as tools/engrave/make-corpus lists them;
// --dpi N only those of that resolution): every true symbol cut as on the
// drawn pages and classified, every true head (but breves) cut as the
// notehead finder cuts it and judged against the notehead references, alone,
// in seconds and in chords of thirds; prints the per-class report, then its
// summary (--samples: and every sample, its cut and its candidates or its
// distance). --heldout
// judges TOP's files on the held-out pages of the current table.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>

#include "Code/Varden/Muslref.h"
#include "learned/Training.h"
#include "learned/TrainingPlan.h"
#include "platform/SafeFile.h"

namespace {

int Fail(const std::string& m) {
  std::fprintf(stderr, "tm-learned: %s\n", m.c_str());
  return 1;
}

const std::string kUsage =
    "usage: tm-learned --out TOP [--reduced] [--classes TSV] [--manifest]\n"
    "       tm-learned --engraved DIR [--data TOP] [--dpi N] [--samples]\n"
    "       tm-learned --heldout [--data TOP]";

std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int JudgeEngraved(const std::string& dir, const std::string& top, const std::string& dpi, const std::string& table,
                  bool samples) {
  learned::TrainingPlan plan = learned::FullPlan();
  std::string error;
  if (!learned::LoadPlanClasses(table, &plan, &error)) return Fail(error);
  std::map<int, std::string> names;
  for (const auto& c : plan.classes)
    if (!names.count(c.code)) names[c.code] = c.name;
  const std::string folder = top + "/resources/Varden/Learned/";
  const std::vector<uint8_t> fss = ReadAll(folder + "fssSTD"), nh = ReadAll(folder + "nhSTD");
  const char* tag = muslref_loadfss(fss.data(), fss.size());
  if (tag == nullptr) tag = muslref_loadnh(nh.data(), nh.size());
  if (tag != nullptr) {
    muslref_tidyup();
    return Fail("the references in " + folder + " do not load (" + tag + ")");
  }
  std::ifstream list(dir + "/pages.txt");
  if (!list) {
    muslref_tidyup();
    return Fail("no page list " + dir + "/pages.txt");
  }
  learned::Collected c;
  std::string base;
  while (std::getline(list, base)) {
    if (base.empty() || (!dpi.empty() && base.size() < dpi.size() + 1) ||
        (!dpi.empty() && base.compare(base.size() - dpi.size() - 1, std::string::npos, "-" + dpi) != 0))
      continue;
    if (!learned::CollectEngravedPage(dir + "/" + base + ".tif", dir + "/" + base + ".json", &c, &error)) {
      muslref_tidyup();
      return Fail(error);
    }
  }
  const learned::Figures f = learned::Evaluate(c);
  muslref_tidyup();
  if (samples) {
    for (const learned::HeadSample& h : c.heads)
      std::printf("head %d chord %d at %d,%d cut %dx%d spacing %.1f: %d\n", h.type, h.chord, h.left, h.top, h.w, h.h,
                  h.spacing / 1024.0, h.own);
  }
  if (samples)
    for (const learned::SymbolSample& x : c.symbols) {
      std::printf("sample %d %s truth %dx%d cut %s%dx%d spacing %.1f:", x.code, x.what.c_str(), x.truthw, x.truthh,
                  x.cut ? "" : "none ", x.w, x.h, x.spacing / 1024.0);
      for (int k = 0; k < x.result.count; ++k) std::printf(" %d/%d", x.result.c[k].code, x.result.c[k].cost);
      std::printf("\n");
    }
  std::printf("Engraved pages: %d (%d without staves found)\n%s%s\n", c.pages, c.pagesWithoutStaves,
              learned::ReportText(f, names).c_str(), learned::SummaryJson(f).c_str());
  return 0;
}

// The held-out pages of the full plan, classified against TOP's files.
int JudgeHeldout(const std::string& top, const std::string& table) {
  learned::TrainingPlan plan = learned::FullPlan();
  std::string error;
  if (!learned::LoadPlanClasses(table, &plan, &error)) return Fail(error);
  std::map<int, std::string> names;
  for (const auto& c : plan.classes) names.emplace(c.code, c.name);
  const std::string folder = top + "/resources/Varden/Learned/";
  learned::Figures f;
  if (!learned::EvaluatePages(plan.classes, plan.heldout, ReadAll(folder + "fssOLD"), ReadAll(folder + "nhOLD"), &f,
                              &error))
    return Fail(error);
  std::printf("%s%s\n", learned::ReportText(f, names).c_str(), learned::SummaryJson(f).c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string out, table = pagegen::DefaultClassTable(), engraved, data = ".", dpi;
  bool reduced = false, manifestOnly = false, samples = false, heldout = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--out" && i + 1 < argc) {
      out = argv[++i];
    } else if (a == "--classes" && i + 1 < argc) {
      table = argv[++i];
    } else if (a == "--reduced") {
      reduced = true;
    } else if (a == "--manifest") {
      manifestOnly = true;
    } else if (a == "--engraved" && i + 1 < argc) {
      engraved = argv[++i];
    } else if (a == "--data" && i + 1 < argc) {
      data = argv[++i];
    } else if (a == "--heldout") {
      heldout = true;
    } else if (a == "--samples") {
      samples = true;
    } else if (a == "--dpi" && i + 1 < argc) {
      dpi = argv[++i];
    } else {
      return Fail(kUsage);
    }
  }
  if (heldout) return JudgeHeldout(data, table);
  if (!engraved.empty()) return JudgeEngraved(engraved, data, dpi, table, samples);
  if (out.empty() && !manifestOnly) return Fail(kUsage);

  learned::TrainingPlan plan = reduced ? learned::ReducedPlan() : learned::FullPlan();
  std::string error;
  if (!learned::LoadPlanClasses(table, &plan, &error)) return Fail(error);
  std::string manifest;
  if (!learned::Manifest(plan, table, &manifest, &error)) return Fail(error);
  if (manifestOnly) {
    std::fputs(manifest.c_str(), stdout);
    return 0;
  }
  learned::TrainingResult result;
  if (!learned::Train(plan, &result, &error)) return Fail(error);

  // The file layer takes whole paths only: a relative --out is made whole.
  std::error_code ec;
  const std::string folder = std::filesystem::absolute(out, ec).string() + "/resources/Varden/Learned";
  std::filesystem::create_directories(folder, ec);
  manifest = learned::ManifestWithFiles(
      manifest, {{"fssOLD", result.fssOld}, {"fssSTD", result.fssStd}, {"nhOLD", result.nhOld}, {"nhSTD", result.nhStd}});
  auto text = [](const std::string& t) { return std::vector<uint8_t>(t.begin(), t.end()); };
  const std::vector<std::pair<std::string, std::vector<uint8_t>>> files = {
      {"fssOLD", result.fssOld},
      {"fssSTD", result.fssStd},
      {"nhOLD", result.nhOld},
      {"nhSTD", result.nhStd},
      {"manifest.json", text(manifest)},
      {"training-report.txt", text(result.trainingReport)},
      {"heldout-report.txt", text(result.heldoutReport)}};
  // Every file is written beside its place first; only when all are
  // written do they replace the old set, so a failure keeps the old files.
  bool written = true;
  for (const auto& f : files) written = written && learned::WriteLearnedFile(folder + "/." + f.first + ".new", f.second);
  for (const auto& f : files) {
    const std::string temp = folder + "/." + f.first + ".new";
    if (written) {
      std::filesystem::rename(temp, folder + "/" + f.first, ec);
      if (ec) return Fail("cannot replace " + folder + "/" + f.first);
    } else {
      std::filesystem::remove(temp, ec);
    }
  }
  if (!written) return Fail("cannot write into " + folder + " (the old files are kept)");
  std::printf("%s\n", result.summary.c_str());
  return 0;
}
