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
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "Code/Varden/Muslref.h"
#include "learned/Training.h"
#include "learned/TrainingPlan.h"
#include "platform/SafeFile.h"

namespace {

int Fail(const std::string& m) {
  std::fprintf(stderr, "tm-learned: %s\n", m.c_str());
  return 1;
}

bool WriteText(const std::string& path, const std::string& text, std::string* error) {
  std::vector<uint8_t> bytes(text.begin(), text.end());
  if (!learned::WriteLearnedFile(path, bytes)) {
    *error = "cannot write " + path;
    return false;
  }
  return true;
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

  const std::string folder = out + "/resources/Varden/Learned";
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  struct File {
    const char* name;
    const std::vector<uint8_t>* bytes;
  } files[] = {{"fssOLD", &result.fssOld}, {"fssSTD", &result.fssStd}, {"nhOLD", &result.nhOld}, {"nhSTD", &result.nhStd}};
  for (const File& f : files) {
    if (f.bytes->size() > 4 + size_t(MUSLREF_MAXFSS) * FSSREF_SIZE && std::strncmp(f.name, "fss", 3) == 0)
      return Fail(std::string("too many references for ") + f.name);
    if (!learned::WriteLearnedFile(folder + "/" + f.name, *f.bytes)) return Fail("cannot write " + folder + "/" + f.name);
  }
  manifest = learned::ManifestWithFiles(
      manifest, {{"fssOLD", result.fssOld}, {"fssSTD", result.fssStd}, {"nhOLD", result.nhOld}, {"nhSTD", result.nhStd}});
  if (!WriteText(folder + "/manifest.json", manifest, &error) ||
      !WriteText(folder + "/training-report.txt", result.trainingReport, &error) ||
      !WriteText(folder + "/heldout-report.txt", result.heldoutReport, &error))
    return Fail(error);
  std::printf("%s\n", result.summary.c_str());
  return 0;
}
