// The engine's files of the user: where they live and how they are saved.
#include "platform/EngineUserData.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "support/core/TempFolder.h"
#include "support/core/Files.h"

namespace {

struct EngineUserData : testing::Test {
  void SetUp() override {
    ASSERT_TRUE(dir.Made());
    const char* old = std::getenv("XDG_DATA_HOME");
    hadData = old != nullptr;
    if (old) savedData = old;
    setenv("XDG_DATA_HOME", dir.Path("data").c_str(), 1);
  }
  void TearDown() override {
    if (hadData)
      setenv("XDG_DATA_HOME", savedData.c_str(), 1);
    else
      unsetenv("XDG_DATA_HOME");
  }
  testsupport::TempFolder dir{"tm-engineuser"};
  bool hadData = false;
  std::string savedData;
};

}  // namespace

TEST_F(EngineUserData, TheDictionaryIsSavedInTheWorkFolderThroughATemporaryFile) {
  const std::string path = EngineUserDictPath();
  EXPECT_EQ(path, dir.Path("data/Morvantic/Varden/User/dict.txt"));
  // The folders on the way are made.
  ASSERT_EQ(SaveEngineUserFile(path.c_str(), "dolce\n", 6), 1);
  EXPECT_EQ(testsupport::ReadFileText(path), "dolce\n");
  ASSERT_EQ(SaveEngineUserFile(path.c_str(), "", 0), 1);
  EXPECT_EQ(testsupport::ReadFileText(path), "");
  ASSERT_EQ(SaveEngineUserFile(path.c_str(), "presto\n", 7), 1);

  // Failed saves leave the old file as it was.
  std::ofstream(dir.Path("afile")) << "x";
  EXPECT_EQ(SaveEngineUserFile(dir.Path("afile/dict.txt").c_str(), "x", 1), 0);  // under a file
  EXPECT_EQ(SaveEngineUserFile("relative/dict.txt", "x", 1), 0);
  EXPECT_EQ(SaveEngineUserFile(path.c_str(), nullptr, 3), 0);
  EXPECT_EQ(testsupport::ReadFileText(path), "presto\n");
}
