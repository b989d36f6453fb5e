// The learned music references: the trainer is deterministic, the shipped
// files come from the current class table, seeds and fonts and load, and
// on held-out pages (optical sizes, spacings, thresholds and seeds never
// trained on) they reach the figures the recognisers rely on.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Code/Varden/Muslref.h"
#include "learned/Training.h"
#include "learned/TrainingPlan.h"
#include "support/core/Files.h"
#include "support/core/RunTool.h"
#include "support/core/TempFolder.h"

namespace {

// The trailing slash is needed: the tests append bare file names such as fssOLD directly to this
// string.
const std::string kLearned = std::string(TM_SOURCE_DIR) + "/resources/Varden/Learned/";

// Gives a as a percentage of n, so 97 of 100 is 97.0. An empty count gives 100 and passes every
// floor below, so asserting the sample size first is what keeps a sample of nothing from counting
// as a perfect one.
double Rate(int a, int n) { return n > 0 ? 100.0 * a / n : 100.0; }

}  // namespace


// Trains twice from one plan within the same process, so state left over from the first run would
// show as differing bytes too. The trained files then go through the muslref reader, where a null
// return means success.
TEST(LearnedData, ReducedTrainingGivesTheSameBytesTwice) {
  learned::TrainingPlan plan = learned::ReducedPlan();
  std::string error;
  ASSERT_TRUE(learned::LoadPlanClasses(pagegen::DefaultClassTable(), &plan, &error)) << error;
  learned::TrainingResult a, b;
  ASSERT_TRUE(learned::Train(plan, &a, &error)) << error;
  ASSERT_TRUE(learned::Train(plan, &b, &error)) << error;
  EXPECT_EQ(a.fssOld, b.fssOld);
  EXPECT_EQ(a.fssStd, b.fssStd);
  EXPECT_EQ(a.trainingReport, b.trainingReport);
  // Every class of the plan has a reference; the old-style crotchet rest
  // only in the OLD file.
  ASSERT_EQ(muslref_loadfss(a.fssOld.data(), a.fssOld.size()), nullptr);
  // References may share a code, so the codes are gathered in a set. Equality with the plan's
  // codes catches both a class left without a reference and a code the plan does not hold.
  std::set<int> codes;
  for (int i = 0; i < muslref_nofmain(); ++i) codes.insert(muslref_fsscodeofmref(i));
  EXPECT_EQ(codes, plan.codes);
  // Taken before the next load, because muslref then answers for the tables loaded last.
  const int old = muslref_nofmain();
  ASSERT_EQ(muslref_loadfss(a.fssStd.data(), a.fssStd.size()), nullptr);
  EXPECT_LT(muslref_nofmain(), old);
  muslref_tidyup();
}

TEST(LearnedData, WriterKeepsWithinTheReadersTables) {
  testsupport::TempFolder dir;
  ASSERT_TRUE(dir.Made());
  std::string error;
  // Exactly 800 references must still be accepted; the one pushed below makes 801, which must be
  // refused with the limit in the message and without touching the file already written.
  std::vector<learned::FssReference> refs(800);
  ASSERT_TRUE(learned::WriteFssFile(dir.Path("fss"), refs, &error)) << error;
  const std::string before = testsupport::ReadFileText(dir.Path("fss"));
  refs.push_back(learned::FssReference());
  EXPECT_FALSE(learned::WriteFssFile(dir.Path("fss"), refs, &error));
  EXPECT_NE(error.find("at most 800"), std::string::npos) << error;
  EXPECT_EQ(testsupport::ReadFileText(dir.Path("fss")), before);  // the old file is kept
  EXPECT_FALSE(learned::WriteFssFile(dir.Path("no/such/folder/fss"), refs, &error));
}

TEST(LearnedData, TooFewSamplesNameTheClass) {
  learned::TrainingPlan plan = learned::ReducedPlan();
  // A floor of 1000 samples is out of reach for a training list cut to one entry. The failure has
  // to give the class by code and name, here 43 and rest-4, so that it can be found in the class
  // table.
  plan.build.minSamples = 1000;
  std::string error;
  ASSERT_TRUE(learned::LoadPlanClasses(pagegen::DefaultClassTable(), &plan, &error)) << error;
  plan.train.resize(1);
  learned::TrainingResult r;
  EXPECT_FALSE(learned::Train(plan, &r, &error));
  EXPECT_NE(error.find("too few samples for 43 rest-4"), std::string::npos) << error;
}

// The program: a glyph the font lacks is named and nothing is written; a
// folder it cannot write into keeps the old files.
TEST(LearnedData, ProgramNamesWhatIsMissingAndKeepsOldFiles) {
  testsupport::TempFolder dir;
  ASSERT_TRUE(dir.Made());
  ASSERT_TRUE(testsupport::WriteFileText(dir.Path("bad.tsv"),
                                         "90\tsharp\tboth\temmentaler\tglyph:accidentals.nosuch\torigin\t0\t1\n"));
  auto r = testsupport::RunProgram(TM_LEARNED, {"--out", dir.Path("a"), "--reduced", "--classes", dir.Path("bad.tsv")});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("has no glyph accidentals.nosuch"), std::string::npos) << r.err;
  EXPECT_FALSE(std::filesystem::exists(dir.Path("a/resources/Varden/Learned/fssOLD")));

  const std::string learned = dir.Path("b/resources/Varden/Learned");
  ASSERT_TRUE(testsupport::WriteFileText(learned + "/fssOLD", "old"));
  // A folder stands where the program would write its temporary nhOLD, and the folder inside it
  // keeps it from being removed as an empty one. The run then has to fail, leave the earlier
  // fssOLD alone and leave no .fssOLD.new behind.
  std::filesystem::create_directories(learned + "/.nhOLD.new/blocked");
  r = testsupport::RunProgram(TM_LEARNED, {"--out", dir.Path("b"), "--reduced"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("the old files are kept"), std::string::npos) << r.err;
  EXPECT_EQ(testsupport::ReadFileText(learned + "/fssOLD"), "old");
  EXPECT_FALSE(std::filesystem::exists(learned + "/.fssOLD.new"));

  // The same command must succeed once the obstacle is gone, which shows that the folder alone
  // caused the failure.
  std::filesystem::remove_all(learned + "/.nhOLD.new");
  r = testsupport::RunProgram(TM_LEARNED, {"--out", dir.Path("b"), "--reduced"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(testsupport::ReadFileText(learned + "/fssOLD"), "old");
}

TEST(LearnedData, ShippedFilesComeFromTheCurrentManifestAndLoad) {
  // Nothing is trained here: the manifest is worked out afresh from the full plan and the class
  // table, joined with the shipped files and compared with the shipped manifest text, so stale
  // files are noticed without a full training run.
  learned::TrainingPlan plan = learned::FullPlan();
  std::string error, manifest;
  ASSERT_TRUE(learned::LoadPlanClasses(pagegen::DefaultClassTable(), &plan, &error)) << error;
  ASSERT_TRUE(learned::Manifest(plan, pagegen::DefaultClassTable(), &manifest, &error)) << error;
  std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
  for (const char* name : {"fssOLD", "fssSTD", "nhOLD", "nhSTD"}) files.push_back({name, testsupport::ReadFileBytes(kLearned + name)});
  EXPECT_EQ(learned::ManifestWithFiles(manifest, files), testsupport::ReadFileText(kLearned + "manifest.json"))
      << "the class table, the plan, a font or a file changed: run scripts/make-data";
  for (const char* name : {"fssOLD", "fssSTD"}) {
    const std::vector<uint8_t> f = testsupport::ReadFileBytes(kLearned + name);
    ASSERT_EQ(muslref_loadfss(f.data(), f.size()), nullptr) << name;
    EXPECT_GT(muslref_nofmain(), 90) << name;
    EXPECT_LE(muslref_nofmain(), 800) << name;
  }
  for (const char* name : {"nhOLD", "nhSTD"}) {
    const std::vector<uint8_t> f = testsupport::ReadFileBytes(kLearned + name);
    ASSERT_EQ(muslref_loadnh(f.data(), f.size()), nullptr) << name;
    std::set<int> types;
    for (int i = 0; i < muslref_nofnhrefs(); ++i) types.insert(muslref_nhtypeofnhref(i));
    // Equality of the sets asks for at least one reference of each type 0, 1, 2 and 4, and for
    // none of any other type, 3 included.
    EXPECT_EQ(types, (std::set<int>{0, 1, 2, 4})) << name;
  }
  muslref_tidyup();
  // The tool's check takes every one of them.
  struct Case {
    const char* name;
    const char* kind;
  } cases[] = {{"fssOLD", "fss"}, {"fssSTD", "fss"}, {"nhOLD", "nh"}, {"nhSTD", "nh"}};
  for (const Case& c : cases) {
    auto r = testsupport::RunProgram(TM_TOOL, {"learned-info", kLearned + c.name});
    EXPECT_EQ(r.status, 0) << c.name << r.err;
    EXPECT_NE(r.out.find(std::string("\"kind\":\"") + c.kind + "\""), std::string::npos) << r.out;
  }
}

// A few held-out pages of symbols with negatives, of noteheads and of
// braced, bracketed and plain systems.
TEST(LearnedData, HeldOutSampleReachesTheFigures) {
  // The plan lends only its classes; no training takes place, and the figures are those of the
  // shipped OLD files.
  learned::TrainingPlan plan = learned::FullPlan();
  std::string error;
  ASSERT_TRUE(learned::LoadPlanClasses(pagegen::DefaultClassTable(), &plan, &error)) << error;
  learned::Figures f;
  ASSERT_TRUE(learned::EvaluatePages(plan.classes, learned::QuickHeldout(), testsupport::ReadFileBytes(kLearned + "fssOLD"),
                                     testsupport::ReadFileBytes(kLearned + "nhOLD"), &f, &error))
      << error;
  std::map<int, std::string> names;
  const std::string report = learned::ReportText(f, names);
  ASSERT_GT(f.genuine, 100);
  EXPECT_GE(Rate(f.genuineTop1, f.genuine), 97) << report;
  EXPECT_GE(Rate(f.genuineAmong, f.genuine), 99) << report;
  EXPECT_GE(Rate(f.genuineCheap, f.genuine), 95) << report;
  ASSERT_GT(f.negatives, 10);
  EXPECT_GE(Rate(f.negativesRejected, f.negatives), 97) << report;
  // Type 3 has no references in the shipped files and is left out. Type 4 has the lower floor of
  // 97: of 200 such heads, 194 right would pass and 193 (96.5) would fail.
  for (int t : {0, 1, 2, 4}) {
    ASSERT_GT(f.headN[t], 10) << t;
    EXPECT_GE(Rate(f.headRight[t], f.headN[t]), t == 4 ? 97 : 99) << report;
    EXPECT_LT(f.headP99[t], learned::HeadRejectDistance(t)) << report;
  }
  for (int t : {0, 1, 2}) EXPECT_GE(Rate(f.impostorsAbove[t], f.impostors[t]), 97) << report;
  ASSERT_GT(f.braces, 0);
  ASSERT_GT(f.strips, 0);
  EXPECT_GE(Rate(f.bracesAccepted, f.braces), 98) << report;
  EXPECT_GE(Rate(f.stripsRefused, f.strips), 99) << report;
}
