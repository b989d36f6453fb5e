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
#include "support/TempFolder.h"

class SpellTest : public VardenTest {
 protected:
  testsupport::TempFolder folder{"tm-spell"};
  std::string langdata, sylngram;

  static std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  void Write(const std::string& rel, const std::string& bytes) {
    std::string path = folder.Path(rel);
    for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1))
      ::mkdir(path.substr(0, at).c_str(), 0755);
    std::ofstream(path, std::ios::binary) << bytes;
  }
  void SetUp() override {
    VardenTest::SetUp();
    ASSERT_TRUE(folder.Made());
    langdata = ReadAll(std::string(TM_RESOURCES) + "/Varden/Langs/English/langdata.txt");
    sylngram = ReadAll(std::string(TM_RESOURCES) + "/Varden/Langs/English/sylngram.bin");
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
