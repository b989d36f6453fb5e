// What the trainer draws: the pages it learns from and the held-out pages
// it is judged on, each fixed by its seed; and the manifest of what a set
// of files was made from.
#ifndef TALLOWMERE_TOOLS_LEARNED_TRAININGPLAN_H
#define TALLOWMERE_TOOLS_LEARNED_TRAININGPLAN_H

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "learned/Training.h"

namespace learned {

struct PageSpec {
  enum Kind { kSymbols, kHeads, kBraces } kind = kSymbols;
  uint64_t seed = 1;
  double spacing = 20;
  int thickness = 2;
  int optical = 20;
  double threshold = 0.5;
  double negatives = 0;
  int staves = 6;
  std::set<int> only;  // the classes drawn (empty: all of the page's kind)
  std::set<int> onlyHeads;  // on head pages, the head types drawn (empty: all)
};

struct TrainingPlan {
  std::string name;
  std::set<int> codes;  // the classes to learn; empty for every class
  std::vector<pagegen::SymbolClass> classes;
  std::vector<PageSpec> train, heldout;
  std::vector<PageSpec> tune;   // pages the spread factor is chosen on
  std::vector<double> alphas;   // its candidates
  BuildOptions build;
};

// The full run (every class of the table) and a small one of a few classes.
TrainingPlan FullPlan();
TrainingPlan ReducedPlan();
// A few held-out pages of every kind, for a quick check of the files.
std::vector<PageSpec> QuickHeldout();

bool LoadPlanClasses(const std::string& table, TrainingPlan* plan, std::string* error);
// The manifest: the plan, the class table's and the font files' sizes and
// hashes. Fails naming a font that is not installed.
bool Manifest(const TrainingPlan& plan, const std::string& table, std::string* text, std::string* error);

// The manifest with the files made from it (name, size and hash of each)
// added at its end.
std::string ManifestWithFiles(const std::string& manifest,
                              const std::vector<std::pair<std::string, std::vector<uint8_t>>>& files);

struct TrainingResult {
  std::vector<uint8_t> fssOld, fssStd, nhOld, nhStd;
  std::string trainingReport, heldoutReport, summary;
  Figures heldout;
};
bool Train(const TrainingPlan& plan, TrainingResult* result, std::string* error);

// Classifies the pages against the given files (loaded into the engine for
// the time of the call).
bool EvaluatePages(const std::vector<pagegen::SymbolClass>& classes, const std::vector<PageSpec>& pages,
                   const std::vector<uint8_t>& fss, const std::vector<uint8_t>& nh, Figures* figures, std::string* error);

}  // namespace learned

#endif
