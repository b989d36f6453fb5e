// The shipped English data as the engine loads it: the syllable model
// prefers held-out words to their misreadings and to random strings, and
// every seed dictionary word is known when read capitalised.
//
// The held-out sample (tests/data/spell/heldout.txt) is made by tm-textdata
// from words it left out of training.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "Code/Varden/Environ.h"
#include "Code/Varden/Getfpath.h"
#include "Code/Varden/Heapmem.h"
#include "Code/Varden/Spell.h"
#include "Code/Varden/Userdict.h"
#include "Preference.h"

namespace {

void OutOfMemory(void**, int) { environ_outofmemory("Xsheapmem"); }

std::vector<std::string> Lines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> out;
  std::string line;
  while (std::getline(in, line))
    if (!line.empty() && line[0] != '#') out.push_back(line);
  return out;
}

class ShippedLanguageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    heapmem_registerfailfunction(OutOfMemory);
    sheapmem_registerfailfunction(OutOfMemory);
    getfpath_init((std::string(TM_RESOURCES) + "/Varden").c_str());
    userdict_setusercopy(nullptr, nullptr);  // the seed, never a user's copy
    ASSERT_EQ(spell_init("English"), nullptr);
  }
  void TearDown() override {
    userdict_tidyup();
    spell_tidyup();
    getfpath_tidyup();
    EXPECT_EQ(sheapmem_blocksheld(), 0);
    heapmem_registerfailfunction(nullptr);
    sheapmem_registerfailfunction(nullptr);
  }
};

}  // namespace

TEST_F(ShippedLanguageTest, SyllableModelPrefersHeldOutWords) {
  const std::vector<std::string> held = Lines(std::string(TM_TEST_DATA) + "/spell/heldout.txt");
  ASSERT_GE(held.size(), 1000u);
  for (const textdata::Preference& p : textdata::SyllablePreference(held)) {
    ASSERT_GE(p.pairs, 200) << p.name;
    EXPECT_GE(p.Percent(), 95.0) << p.name << ": " << p.wins << " of " << p.pairs;
    std::printf("%-7s %6.2f %% of %d pairs\n", p.name.c_str(), p.Percent(), p.pairs);
  }
}

TEST_F(ShippedLanguageTest, SeedWordsAreKnownCapitalisedAndAsTheyAre) {
  const std::vector<std::string> words = Lines(std::string(TM_RESOURCES) + "/Varden/User/dict.txt");
  ASSERT_GE(words.size(), 1000u);
  ASSERT_LE(words.size(), 2000u);
  EXPECT_EQ(userdict_nofwords(), static_cast<int>(words.size()));
  const int indict = 102 * spell_costvalue("inuserdictcost");
  for (std::string w : words) {
    EXPECT_EQ(spell_cost(w.c_str(), SPELL_STAVETEXT), indict) << w;
    w[0] = static_cast<char>(spell_toupper(static_cast<unsigned char>(w[0])));
    spell_parts p{};
    spell_split(w.c_str(), &p);
    EXPECT_EQ(p.type, 1) << w;
    EXPECT_EQ(spell_cost(w.c_str(), SPELL_STAVETEXT), indict) << w;
  }
}

TEST_F(ShippedLanguageTest, EveryKnownSymbolHasALoneCost) {
  int known = 0;
  for (int c = 1; c < 256; ++c) {
    if (!spell_charisknown(c)) continue;
    ++known;
    // Chord-name mode costs a lone character by its lone cost.
    const char text[2] = {static_cast<char>(c), 0};
    if (!spell_isguitarchord(text)) {
      EXPECT_GT(spell_cost(text, SPELL_CHORDS), 0) << c;
    }
  }
  EXPECT_GT(known, 150);
}
