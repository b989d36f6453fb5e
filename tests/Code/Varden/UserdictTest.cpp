// The user dictionary: loading and repeats, matching by string type,
// lookups, editing, and saving to the user's copy only.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SpellFixture.h"

namespace {

std::vector<std::string> Words() {
  std::vector<std::string> out;
  for (int i = 0; i < userdict_nofwords(); ++i) {
    char w[32];
    userdict_getword(w, sizeof w, i);
    out.push_back(w);
  }
  return out;
}

// What the test writer was asked to save, and whether it succeeds.
std::string g_saved, g_savedpath;
int g_writerworks = 1;
int TestWriter(const char* path, const char* bytes, int length) {
  g_savedpath = path;
  g_saved.assign(bytes, static_cast<size_t>(length));
  return g_writerworks;
}

}  // namespace

using UserdictTest = SpellTest;

TEST_F(UserdictTest, RepeatsGoCaseVariantsStay) {
  // An unstable sort of equal keys could leave the two "Allegro" apart.
  ASSERT_EQ(Load("Allegro allegro Allegro\nALLEGRO allegro Allegro dolce Allegro\n"), nullptr);
  EXPECT_EQ(Words(), (std::vector<std::string>{"ALLEGRO", "Allegro", "allegro", "dolce"}));
  ASSERT_EQ(Load("Allegro\nallegro\nAllegro\n"), nullptr);
  EXPECT_EQ(Words(), (std::vector<std::string>{"Allegro", "allegro"}));
}

TEST_F(UserdictTest, MatchByStringType) {
  ASSERT_EQ(Load("Allegro (dolce), 1812 ''\n"), nullptr);
  // Brackets and the comma are neither word nor number characters; a token
  // of quotes alone adds nothing.
  EXPECT_EQ(Words(), (std::vector<std::string>{"1812", "Allegro", "dolce"}));
  struct {
    const char* core;
    int type;
    bool match;
  } cases[] = {
      {"Allegro", 1, true},  {"allegro", 0, false}, {"ALLEGRO", 2, true}, {"AllegrO", 1, false},
      {"dolce", 0, true},    {"Dolce", 1, true},    {"DOLCE", 2, true},   {"dolc", 0, false},
      {"1812", 3, true},     {"1813", 3, false},    {"dolce", 4, false},  {"", 0, false},
  };
  for (const auto& c : cases) EXPECT_EQ(userdict_match(c.core, c.type) != 0, c.match) << c.core << " " << c.type;
  EXPECT_TRUE(FailsCheck([] { userdict_match("dolce", 5); }));
  // The stave-text cost follows the match.
  const int indict = 102 * Cost("inuserdictcost");
  EXPECT_EQ(spell_cost("Allegro", SPELL_STAVETEXT), indict);
  EXPECT_EQ(spell_cost("allegro", SPELL_STAVETEXT),
            102 * (7 * Cost("nodictwordperlencost") + Cost("nodictwordcost")));
}

TEST_F(UserdictTest, NearestAndGetword) {
  ASSERT_EQ(Load("andante adagio allegro\n"), nullptr);
  char w[32];
  userdict_getword(w, sizeof w, userdict_nearest("allegros"));
  EXPECT_STREQ(w, "allegro");
  userdict_getword(w, sizeof w, userdict_nearest("ALLEGRO"));
  EXPECT_STREQ(w, "allegro");
  userdict_getword(w, sizeof w, userdict_nearest("adagietto"));
  EXPECT_STREQ(w, "adagio");
  userdict_getword(w, 4, 1);  // size 4: three characters
  EXPECT_STREQ(w, "all");
  userdict_getword(w, sizeof w, 3);
  EXPECT_STREQ(w, "");
  userdict_getword(w, sizeof w, -1);
  EXPECT_STREQ(w, "");
}

TEST_F(UserdictTest, AddAndDeleteWords) {
  ASSERT_EQ(Load("dolce\n"), nullptr);
  int added = -1;
  EXPECT_EQ(userdict_addword("(Presto)", &added), nullptr);
  EXPECT_EQ(added, 1);
  EXPECT_EQ(userdict_addword("dolce", &added), nullptr);
  EXPECT_EQ(added, 0);  // already there byte for byte
  EXPECT_EQ(userdict_addword("Dolce", &added), nullptr);
  EXPECT_EQ(added, 1);  // a case variant is a word of its own
  const std::string longword(32, 'a');
  EXPECT_EQ(userdict_addword(longword.c_str(), &added), nullptr);
  EXPECT_EQ(added, 0);
  EXPECT_EQ(userdict_addword("--", &added), nullptr);
  EXPECT_EQ(added, 0);
  EXPECT_EQ(Words(), (std::vector<std::string>{"Dolce", "dolce", "Presto"}));
  EXPECT_TRUE(userdict_match("PRESTO", 2));

  const int used = userdict_bytesused();
  userdict_delword("dolce");
  userdict_delword("vivace");  // not there: nothing happens
  EXPECT_EQ(Words(), (std::vector<std::string>{"Dolce", "Presto"}));
  EXPECT_EQ(userdict_bytesused(), used);  // the text stays until repeats are removed
  userdict_delword("PRESTO");             // found case-insensitively
  EXPECT_EQ(Words(), (std::vector<std::string>{"Dolce"}));
}

TEST_F(UserdictTest, SavesToTheUsersCopyOnly) {
  ASSERT_EQ(Load("allegro dolce presto\n"), nullptr);
  EXPECT_STREQ(userdict_save(), "Xsavudict");  // no user's copy set: never the shipped file
  const std::string copy = folder.Path("home/Varden/User/dict.txt");
  userdict_setusercopy(copy.c_str(), TestWriter);
  userdict_delword("dolce");
  g_writerworks = 1;
  EXPECT_EQ(userdict_save(), nullptr);
  EXPECT_EQ(g_savedpath, copy);
  EXPECT_EQ(g_saved, "allegro\npresto\n");
  g_writerworks = 0;
  EXPECT_STREQ(userdict_save(), "Xsavudict");
  g_writerworks = 1;
  EXPECT_EQ(testsupport::ReadFileText(folder.Path("User/dict.txt")), "allegro dolce presto\n");

  // Set-up reads the user's copy when there is one, else the seed.
  Write("home/Varden/User/dict.txt", "vivace\n");
  ASSERT_EQ(spell_init("English"), nullptr);
  EXPECT_EQ(Words(), (std::vector<std::string>{"vivace"}));
  userdict_setusercopy(folder.Path("nowhere/dict.txt").c_str(), TestWriter);
  ASSERT_EQ(spell_init("English"), nullptr);
  EXPECT_EQ(Words(), (std::vector<std::string>{"allegro", "dolce", "presto"}));
}

TEST_F(UserdictTest, AwkwardFiles) {
  // A 40-character token is skipped whole, never cut into two words.
  const std::string forty(40, 'x');
  ASSERT_EQ(Load("dolce " + forty + " presto " + std::string(31, 'y') + "\n"), nullptr);
  EXPECT_EQ(Words(), (std::vector<std::string>{"dolce", "presto", std::string(31, 'y')}));
  // Latin-1 letters compare through the case tables.
  ASSERT_EQ(Load("pi\xf9 tr\xe8" "s \xdc" "ber\n"), nullptr);
  EXPECT_EQ(Words().size(), 3u);
  EXPECT_TRUE(userdict_match("PI\xd9", 2));
  EXPECT_TRUE(userdict_match("\xdc" "ber", 1));
  EXPECT_FALSE(userdict_match("\xfc" "ber", 0));  // stored capitalised
  EXPECT_TRUE(userdict_match("Tr\xe8s", 1));
  // An empty dictionary.
  ASSERT_EQ(Load(""), nullptr);
  EXPECT_EQ(userdict_nofwords(), 0);
  EXPECT_EQ(userdict_nearest("dolce"), -1);
  EXPECT_FALSE(userdict_match("dolce", 0));
  userdict_delword("dolce");
  userdict_setusercopy(folder.Path("copy.txt").c_str(), TestWriter);
  EXPECT_EQ(userdict_save(), nullptr);
  EXPECT_EQ(g_saved, "");
}

TEST_F(UserdictTest, MergingAFileGrowsTheBlocks) {
  ASSERT_EQ(Load("dolce\n"), nullptr);
  EXPECT_STREQ(userdict_addfile(folder.Path("missing.txt").c_str()), "Xudicfile");
  // More words than the first offset table holds and more text than the
  // first buffer, with every word twice.
  std::string big;
  for (int i = 0; i < 7000; ++i) big += "w" + std::to_string(100000 + i) + "\n";
  Write("big.txt", big + big + "dolce\n");
  ASSERT_EQ(userdict_addfile(folder.Path("big.txt").c_str()), nullptr);
  EXPECT_EQ(userdict_nofwords(), 7001);
  EXPECT_TRUE(userdict_match("w106999", 0));
  EXPECT_TRUE(userdict_match("dolce", 0));
  int added = 0;
  EXPECT_EQ(userdict_addword("zephyr", &added), nullptr);
  EXPECT_EQ(added, 1);
  char w[32];
  userdict_getword(w, sizeof w, userdict_nofwords() - 1);
  EXPECT_STREQ(w, "zephyr");
}

TEST_F(UserdictTest, AFileMergesBeforeSetUp) {
  Write("Langs/English/langdata.txt", langdata);
  Write("Langs/English/sylngram.bin", sylngram);
  ASSERT_EQ(spell_loadlanguage(folder.Path("Langs/English/langdata.txt").c_str(),
                               folder.Path("Langs/English/sylngram.bin").c_str()),
            nullptr);
  Write("words.txt", "presto dolce presto\n");
  ASSERT_EQ(userdict_addfile(folder.Path("words.txt").c_str()), nullptr);
  EXPECT_EQ(Words(), (std::vector<std::string>{"dolce", "presto"}));
}
