// A data folder for the spelling and dictionary tests: the shipped English
// language data (or a damaged copy of it) and a dictionary of the test's own.
#ifndef TALLOWMERE_TESTS_CODE_VARDEN_SPELLFIXTURE_H
#define TALLOWMERE_TESTS_CODE_VARDEN_SPELLFIXTURE_H

#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>

#include "Code/Varden/Getfpath.h"
#include "Code/Varden/Spell.h"
#include "Code/Varden/Userdict.h"
#include "VardenFixture.h"
#include "support/core/Files.h"
#include "support/core/TempFolder.h"

class SpellTest : public VardenTest {
 protected:
  testsupport::TempFolder folder{"tm-spell"};
  std::string langdata, sylngram;

  void Write(const std::string& rel, const std::string& bytes) {
    ASSERT_TRUE(testsupport::WriteFileText(folder.Path(rel), bytes)) << rel;
  }
  void SetUp() override {
    VardenTest::SetUp();
    ASSERT_TRUE(folder.Made());
    langdata = testsupport::ReadFileText(std::string(TM_RESOURCES) + "/Varden/Langs/English/langdata.txt");
    sylngram = testsupport::ReadFileText(std::string(TM_RESOURCES) + "/Varden/Langs/English/sylngram.bin");
    ASSERT_FALSE(langdata.empty());
    ASSERT_EQ(sylngram.size(), 20962u);
    getfpath_init(folder.Path().c_str());
    userdict_setusercopy(nullptr, nullptr);
  }
  void TearDown() override {
    userdict_setusercopy(nullptr, nullptr);
    getfpath_tidyup();
    VardenTest::TearDown();
  }
  // Lays out the data folder and loads it; the tag of spell_init.
  const char* Load(const std::string& dict, const std::string& lang, const std::string& syl) {
    Write("Langs/English/langdata.txt", lang);
    Write("Langs/English/sylngram.bin", syl);
    Write("User/dict.txt", dict);
    return spell_init("English");
  }
  const char* Load(const std::string& dict = "allegro\ndolce\n") { return Load(dict, langdata, sylngram); }
  static int Cost(const char* key) { return spell_costvalue(key); }
};

#endif
