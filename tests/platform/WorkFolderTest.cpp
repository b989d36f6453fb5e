// The work folder set-up and the page store's wipes.
#include "platform/WorkFolder.h"

#include "SpriteTestSupport.h"
#include "support/core/Files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;
using spritetest::ProgramPath;
using spritetest::ScratchDir;

namespace {

void Touch(const fs::path& p, const std::string& text = "x") {
  fs::create_directories(p.parent_path());
  testsupport::WriteFileBytes(p, std::vector<unsigned char>(text.begin(), text.end()));
}

// The copy member of u16string writes no terminator, so the zero is added by hand; dest needs room
// for s.size() + 1 units.
void SetPath(char16_t* dest, const std::u16string& s) {
  s.copy(dest, s.size());
  dest[s.size()] = 0;
}

// Keeps a test inside its own scratch folder: the data home and the application folder both point
// there, and SetUpWorkFolder looks in those two places. TearDown puts the environment and the path
// globals back, since both outlive the fixture.
struct WorkFolderFixture : testing::Test {
  void SetUp() override {
    const char* old = std::getenv("XDG_DATA_HOME");
    // The text is copied before setenv runs, because the pointer from getenv may not survive a
    // change to the variable. hadData then tells an unset variable from one set to the empty
    // string.
    if (old) savedData = old;
    hadData = old != nullptr;
    setenv("XDG_DATA_HOME", (dir.path / "data").c_str(), 1);
    fs::create_directories(dir.path / "app");
    // The closing colon makes this a prefix: MakeFullFileName puts the name straight after it,
    // with no separator of its own.
    SetPath(CurrentFilePath, ProgramPath(dir.path / "app") + u":");
  }
  void TearDown() override {
    if (hadData) setenv("XDG_DATA_HOME", savedData.c_str(), 1);
    else unsetenv("XDG_DATA_HOME");
    CurrentFilePath[0] = ZodedUruraPath[0] = 0;
  }
  fs::path Store() const { return dir.path / "data/Morvantic/ZodedUrura_v5"; }
  // Gives a path below the store in the program's colon form. An empty rest is handled apart
  // because Store() / "" would end in a separator.
  std::u16string StoreProgram(const std::string& rest = "") const {
    return ProgramPath(rest.empty() ? Store() : Store() / rest);
  }

  ScratchDir dir;
  std::string savedData;
  bool hadData = false;
};

TEST_F(WorkFolderFixture, FirstStartCreatesTheTreeAndSeedsTheIndex) {
  ASSERT_TRUE(SetUpWorkFolder());
  EXPECT_EQ(std::u16string(ZodedUruraPath), ProgramPath(dir.path / "data/Morvantic"));
  for (const char* sub : {"", "Saved", "PDF", "Transfers"})
    EXPECT_TRUE(fs::is_directory(Store() / sub)) << sub;
  const std::vector<unsigned char> empty = {0xFE, 0xFF, 0xFF, 0x0F, 3, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(testsupport::ReadFileBytes(Store() / "!Index"), empty) << "an empty version 3 scan index";

  char16_t name[261];
  MakeZodedUruraFileName(name, u"!Index");
  EXPECT_EQ(std::u16string(name), std::u16string(ZodedUruraPath) + u":ZodedUrura_v5:!Index");
  MakeZodedUruraFileName(name, u"");
  EXPECT_EQ(std::u16string(name), std::u16string(ZodedUruraPath) + u":ZodedUrura_v5:");
  MakeFullFileName(name, u"otable");
  EXPECT_EQ(std::u16string(name), std::u16string(CurrentFilePath) + u"otable");
}

TEST_F(WorkFolderFixture, AnExistingIndexIsNeverSeededAgain) {
  ASSERT_TRUE(SetUpWorkFolder());
  // The planted text differs from the seed and from the older store's index, so either kind of
  // overwrite would show. The check for Scan0000 further down adds that an existing index holds
  // back the older store's other files too.
  Touch(Store() / "!Index", "mine");
  Touch(dir.path / "app/ZodedUrura/!Index", "older");
  Touch(dir.path / "app/ZodedUrura/Scan0000", "s");
  ASSERT_TRUE(SetUpWorkFolder());
  EXPECT_EQ(testsupport::ReadFileBytes(Store() / "!Index"), (std::vector<unsigned char>{'m', 'i', 'n', 'e'}));
  EXPECT_FALSE(fs::exists(Store() / "Scan0000"));
}

TEST_F(WorkFolderFixture, OlderPageStoresAreCopiedAndKept) {
  struct Case {
    const char* where;
    fs::path old;
  } cases[] = {{"beside the application", dir.path / "app/ZodedUrura"},
               {"in the work folder", dir.path / "data/Morvantic/ZodedUrura"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    // Both trees go before each case so that SetUpWorkFolder sees a first start. This has to
    // precede the Touch calls, as the second case keeps its older store under data.
    fs::remove_all(dir.path / "data");
    fs::remove_all(dir.path / "app/ZodedUrura");
    Touch(c.old / "!Index", "old index");
    Touch(c.old / "Dir0000/Scan0000", "scan");
    ASSERT_TRUE(SetUpWorkFolder());
    // "old index" is 9 bytes and a freshly seeded index 13, so the size alone tells a copy from a
    // seed.
    EXPECT_EQ(testsupport::ReadFileBytes(Store() / "!Index").size(), 9u);
    EXPECT_EQ(testsupport::ReadFileBytes(Store() / "Dir0000/Scan0000").size(), 4u);
    EXPECT_TRUE(fs::exists(c.old / "!Index")) << "the older store is left in place";
  }
}

TEST_F(WorkFolderFixture, CopyReplacesFilesAndRefusesLinks) {
  Touch(dir.path / "src/a", "new");
  Touch(dir.path / "src/sub/b", "b");
  Touch(dir.path / "dst/a", "old");
  EXPECT_EQ(Folder_CopyContents(ProgramPath(dir.path / "src").c_str(),
                                ProgramPath(dir.path / "dst").c_str()),
            1);
  EXPECT_EQ(testsupport::ReadFileBytes(dir.path / "dst/a"), (std::vector<unsigned char>{'n', 'e', 'w'}));
  EXPECT_EQ(testsupport::ReadFileBytes(dir.path / "dst/sub/b").size(), 1u);
  fs::create_symlink("/etc/passwd", dir.path / "src/link");
  EXPECT_EQ(Folder_CopyContents(ProgramPath(dir.path / "src").c_str(),
                                ProgramPath(dir.path / "dst").c_str()),
            0);
  // symlink_status looks at the link itself; a plain exists would follow it and report on the
  // target.
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir.path / "dst/link")));

  // A link already in the destination is not written through.
  fs::remove(dir.path / "src/link");
  // create_symlink fails on a name already taken, so the earlier copy is cleared away first. src/a
  // still holds "new", which is what "keep" would turn into if the copy wrote through the link.
  fs::remove(dir.path / "dst/a");
  Touch(dir.path / "outside/precious", "keep");
  fs::create_symlink(dir.path / "outside/precious", dir.path / "dst/a");
  EXPECT_EQ(Folder_CopyContents(ProgramPath(dir.path / "src").c_str(),
                                ProgramPath(dir.path / "dst").c_str()),
            0);
  EXPECT_EQ(testsupport::ReadFileBytes(dir.path / "outside/precious"), (std::vector<unsigned char>{'k', 'e', 'e', 'p'}));
}

TEST_F(WorkFolderFixture, WipesStayInsideThePageStoreAndNeverFollowLinks) {
  ASSERT_TRUE(SetUpWorkFolder());
  const fs::path outside = dir.path / "outside";
  Touch(outside / "precious", "keep");
  Touch(Store() / "Transfers/a.opt");
  Touch(Store() / "Transfers/sub/b");
  Touch(Store() / "Transfers/.hidden");
  fs::create_directory_symlink(outside, Store() / "Transfers/linkdir");
  fs::create_symlink(outside / "precious", Store() / "Transfers/linkfile");
  File_WipeDirectory(StoreProgram("Transfers").c_str());
  EXPECT_TRUE(fs::is_directory(Store() / "Transfers")) << "the folder itself stays";
  EXPECT_FALSE(fs::exists(Store() / "Transfers/a.opt"));
  EXPECT_FALSE(fs::exists(Store() / "Transfers/sub"));
  EXPECT_TRUE(fs::exists(Store() / "Transfers/.hidden"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(Store() / "Transfers/linkdir")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(Store() / "Transfers/linkfile")));
  EXPECT_EQ(testsupport::ReadFileBytes(outside / "precious").size(), 4u);

  // Paths that leave the store, climb out of it or pass through a link.
  fs::create_directory_symlink(outside, Store() / "PDF/out");
  const std::u16string refused[] = {
      ProgramPath(outside),
      StoreProgram("PDF") + u":..:..:..:outside",
      StoreProgram("PDF:out"),
      StoreProgram("PDF:out:precious"),
      StoreProgram(),
      u"*" + ProgramPath(outside),
      u":tmp:short",
  };
  for (const std::u16string& p : refused) {
    File_Wipe(p.c_str());
    File_WipeDirectory(p.c_str());
    File_WipeNumberedFiles(p.c_str());
  }
  EXPECT_EQ(testsupport::ReadFileBytes(outside / "precious").size(), 4u);
  EXPECT_TRUE(fs::is_directory(Store()));

  Touch(Store() / "PDF/page1.bmp");
  Touch(Store() / "PDF/deep/x");
  // Unlike File_WipeDirectory, File_Wipe takes the named folder away as well. PDF still holds the
  // link "out" from above, so this also checks that the wipe removes a link without entering it.
  File_Wipe(StoreProgram("PDF").c_str());
  EXPECT_FALSE(fs::exists(fs::symlink_status(Store() / "PDF")));
  EXPECT_EQ(testsupport::ReadFileBytes(outside / "precious").size(), 4u);
}

TEST_F(WorkFolderFixture, NumberedFilesAreWipedOnlyBesideADataFile) {
  ASSERT_TRUE(SetUpWorkFolder());
  for (const char* f : {"Undo0000", "Undo0001", "Data0000", "Data0001"}) Touch(Store() / "Undo" / f);
  fs::create_directories(Store() / "Undo/empty");
  Touch(Store() / "Undo/full/x");
  // -1 is no possible count, so the value checked below can't be one left over from an earlier
  // wipe.
  gNWiped = -1;
  File_WipeNumberedFiles(StoreProgram("Undo").c_str());
  for (const char* f : {"Undo0000", "Undo0001", "Data0000", "Data0001", "empty"})
    EXPECT_FALSE(fs::exists(Store() / "Undo" / f)) << f;
  EXPECT_TRUE(fs::exists(Store() / "Undo/full/x")) << "no descent into folders";
  EXPECT_EQ(gNWiped, 6);

  // Data0020 is present here but Data0000 is not, and the numbered Undo file stays: a data file of
  // another number is not enough for the wipe to go ahead.
  Touch(Store() / "Other/Undo0000");
  Touch(Store() / "Other/Data0020");
  File_WipeNumberedFiles(StoreProgram("Other").c_str());
  EXPECT_TRUE(fs::exists(Store() / "Other/Undo0000"));
}

TEST_F(WorkFolderFixture, NumberedFoldersAreRemovedUpToTheFirstWithoutData) {
  ASSERT_TRUE(SetUpWorkFolder());
  // The numbers are hexadecimal, 32 scans to a folder: 0x1f is 31, the last of folder 0; 0x25 is
  // 37, and 37 / 32 gives folder 1; 0x60 is 96, the first of folder 3.
  Touch(Store() / "TDir0000/Data0000");
  Touch(Store() / "TDir0000/Data001f");
  Touch(Store() / "TDir0001/Data0025"); // scan 37 lives in folder 1
  // Folder 2 has a file but no data file, so the removal ends there, and folder 3 stays although
  // it does hold data.
  Touch(Store() / "TDir0002/notes");
  Touch(Store() / "TDir0003/Data0060");
  File_WipeNumberedDirs((StoreProgram() + u":TDir").c_str());
  EXPECT_FALSE(fs::exists(Store() / "TDir0000"));
  EXPECT_FALSE(fs::exists(Store() / "TDir0001"));
  EXPECT_TRUE(fs::exists(Store() / "TDir0002/notes"));
  EXPECT_TRUE(fs::exists(Store() / "TDir0003/Data0060"));
}

} // namespace
