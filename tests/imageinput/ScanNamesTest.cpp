// Next scan names from the names in the page store, and the scan log.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "imageinput/ScanNames.h"
#include "platform/File.h"
#include "platform/WorkFolder.h"
#include "support/core/Files.h"

using namespace imageinput;

namespace {

// Built in place: assigning short literals to the members trips a false
// -Wrestrict of GCC 12 in optimised builds.
ScanNameTexts Texts() {
  return ScanNameTexts{u"Scan", u"", u"-", u" ", u"Untitled"};  // stem, 1005, 636, separator, empty
}

ScanStoreView Store(std::initializer_list<const char16_t*> names) {
  ScanStoreView s;
  uint32_t id = 1;
  for (const char16_t* n : names) s.scans.push_back({n, id++});
  return s;
}

TEST(ScanNamesTest, NumbersFollowTheNamesInTheStore) {
  struct Case { const char* what; std::u16string stem; ScanStoreView store; std::u16string next; } cases[] = {
      {"next number", u"Sonata", Store({u"Sonata 1", u"Sonata 2"}), u"Sonata 3"},
      {"stem alone is taken", u"Sonata", Store({u"Sonata"}), u"Sonata 2"},
      {"no such stem", u"Sonata", Store({u"Mass 1"}), u"Sonata1"},
      {"largest, not last", u"Mass", Store({u"Mass 1", u"Mass 2", u"Mass 10"}), u"Mass 11"},
      {"spaces of the largest", u"Mass", Store({u"Mass 1", u"Mass  7"}), u"Mass  8"},
      {"not all digits", u"Mass", Store({u"Mass 2b"}), u"Mass1"},
      // Numbers past 999 go on: a clamp would give "Mass 1000" a second time.
      {"past 999", u"Mass", Store({u"Mass 1000", u"Mass 5"}), u"Mass 1001"},
      {"huge number", u"Mass", Store({u"Mass 99999999999999999999"}), u"Mass 100000000"},
      {"empty stem", u"", Store({u"12"}), u"13"},
  };
  for (auto& c : cases) {
    SetLastScName(c.stem);
    EXPECT_EQ(getNextScanName(c.store, Texts()), c.next) << c.what;
  }
}

TEST(ScanNamesTest, LongStemIsCutToFitTheNumber) {
  // Stem and separator 36 units, number 100: the stem is cut to 35.
  const std::u16string stem(35, u'x');
  SetLastScName(stem);
  const std::u16string name = getNextScanName(Store({(stem + u" 99").c_str()}), Texts());
  EXPECT_EQ(name, stem + u"100");
  EXPECT_EQ(name.size(), 38u);
}

TEST(ScanNamesTest, DefaultStemAndTheBackupFile) {
  // No stem yet: the default stem numbered on from the scans that carry it.
  SetLastScName(kUseDefaultStem);
  EXPECT_EQ(getNextScanName(Store({u"Scan3-", u"Scan12- 4", u"Other"}), Texts()), u"Scan13-1");
  EXPECT_EQ(lastScName, u"Scan13-");

  // After the backup was restored the stem is that of the last page's scan.
  SetLastScName(u"_BackupFile_");
  ScanStoreView store = Store({u"Gloria 3", u"Credo 2"});
  store.pageids = {2, 1, 77};
  EXPECT_EQ(getNextScanName(store, Texts()), u"Gloria 4");
  SetLastScName(u"_BackupFile_");
  store.pageids = {};
  EXPECT_EQ(getNextScanName(store, Texts()).substr(0, 4), u"Scan");
  SetLastScName(kUseDefaultStem);
}

TEST(ScanNamesTest, HelpersOnNames) {
  EXPECT_TRUE(allNumbers(u""));
  EXPECT_TRUE(allNumbers(u"0123"));
  EXPECT_FALSE(allNumbers(u"12 "));
  EXPECT_EQ(LoseEndNumbers(u"Mass 12"), u"Mass");
  EXPECT_EQ(LoseEndNumbers(u"Op. 2 no 3 "), u"Op. 2 no");
  EXPECT_EQ(LoseEndNumbers(u"42"), u"");
  SetLastScName(std::u16string(60, u'a'));
  EXPECT_EQ(lastScName.size(), size_t(kLastScNameUnits));
  SetLastScName(kUseDefaultStem);
}

// Points the work folder at `dir` for the life of the object.
struct WorkFolderAt {
  char16_t saved[261];
  explicit WorkFolderAt(const std::filesystem::path& dir) {
    std::copy(std::begin(ZodedUruraPath), std::end(ZodedUruraPath), saved);
    ZodedUruraPath[0] = 0;
    if (!dir.empty()) {
      EXPECT_TRUE(File_ProgramPath(dir.string(), ZodedUruraPath, 261));
    }
  }
  ~WorkFolderAt() { std::copy(std::begin(saved), std::end(saved), ZodedUruraPath); }
};

TEST(ScanLogTest, FirstEntryOfARunStartsTheFileAndLaterOnesAppend) {
  const auto work = std::filesystem::path(TM_BINARY_DIR) / "imageinput-log" / "Morvantic";
  std::filesystem::create_directories(work / "ZodedUrura_v5");
  WorkFolderAt at(work);
  const std::string path = ScanLogPath();
  EXPECT_EQ(path, (work / "ZodedUrura_v5/ScanLog.txt").string());
  std::ofstream(path) << "from an earlier run\n";

  ResetScanLogForTesting();
  UpdateScanLog(-1, nullptr, nullptr);
  UpdateScanLog(0, "twainacquire", "source %d", 2);
  UpdateScanLog(2, "GetScannerList1", nullptr);
  UpdateScanLog(0, nullptr, "done");
  EXPECT_EQ(testsupport::ReadFileText(path),
            "\n*** START OF NEW LOG SESSION ***\n"
            "twainacquire() -> source 2\n"
            "    GetScannerList1() -> Last operation successful\n"
            "twainacquire() -> done\n");

  // The next program run starts a new file.
  ResetScanLogForTesting();
  UpdateScanLog(1, "ScanDlgProc", "open");
  EXPECT_EQ(testsupport::ReadFileText(path), "  ScanDlgProc() -> open\n");
}

TEST(ScanLogTest, WithoutAPageStoreFolderNothingIsWritten) {
  // A work folder whose page store is missing, one not set up yet, and one
  // so long that the log's name would be cut: nothing written, nothing fails.
  const auto base = std::filesystem::path(TM_BINARY_DIR) / "imageinput-log";
  const auto missing = base / "missing";
  auto deep = base / "deep";
  while (deep.string().size() < 255) deep /= "d";
  struct Case { std::filesystem::path work; bool named; } cases[] = {
      {missing, true}, {std::filesystem::path(), false}, {deep, false}};
  for (const auto& c : cases) {
    WorkFolderAt at(c.work);
    const std::string path = ScanLogPath();
    EXPECT_EQ(!path.empty(), c.named) << c.work;
    UpdateScanLog(0, "x", "y");
    if (c.named) {
      EXPECT_FALSE(std::filesystem::exists(path)) << path;
    }
  }
  EXPECT_FALSE(std::filesystem::exists(missing));
}

}  // namespace
