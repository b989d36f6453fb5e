// tm-learned: makes the learned music symbol and notehead references.
//
//   tm-learned --out TOP [--reduced] [--classes TSV] [--manifest]
//
// Draws training pages (tools/pagegen's symbol pages, fixed seeds), takes
// every symbol through the engine's live path, builds the references and
// writes TOP/resources/Varden/Learned/fssOLD, fssSTD, nhOLD, nhSTD with a
// manifest (class table, seeds and font files it was made from), a
// training report and the held-out report (pages of other optical sizes,
// spacings, thresholds and seeds). Prints the held-out summary as one JSON
// line. --reduced makes a small set of a few classes (for the tests);
// --manifest prints only the manifest of the current table and fonts.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "Code/Varden/Muslref.h"
#include "learned/Training.h"
#include "learned/TrainingPlan.h"
#include "platform/SafeFile.h"

namespace {

int Fail(const std::string& m) {
  std::fprintf(stderr, "tm-learned: %s\n", m.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string out, table = pagegen::DefaultClassTable();
  bool reduced = false, manifestOnly = false;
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
    } else {
      return Fail("usage: tm-learned --out TOP [--reduced] [--classes TSV] [--manifest]");
    }
  }
  if (out.empty() && !manifestOnly) return Fail("usage: tm-learned --out TOP [--reduced] [--classes TSV] [--manifest]");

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
