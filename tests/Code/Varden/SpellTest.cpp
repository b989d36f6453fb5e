// The spelling cost on the shipped English data: string types, punctuation,
// lyrics, chord names, the character classes, and damaged data refused.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "SpellFixture.h"

namespace {

// The triple cost of the shipped syllable model for three plain letters.
int Triple(const std::string& syl, const char* t) {
  auto s = [](char c) { return c == '\'' ? 26 : c - 'a'; };
  return static_cast<unsigned char>(syl[1276 + 729 * s(t[0]) + 27 * s(t[1]) + s(t[2])]);
}

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

}  // namespace

TEST_F(SpellTest, StaveTextCostsByStringTypeDictionaryAndPunctuation) {
  ASSERT_EQ(Load("allegro\ndolce\n"), nullptr);
  const int perlen = Cost("nodictwordperlencost"), nodict = Cost("nodictwordcost");
  const int wierd = Cost("wierdcost"), wierdperlen = Cost("wierdperlencost");
  const int known = Cost("knownpuncper1cost"), indict = Cost("inuserdictcost");
  const std::string forty(40, 'a');
  struct Case {
    std::string text;
    int type;
    std::string lead, core, trail;
    int cost;  // before the factor 102
  } cases[] = {
      // The comma is no word end: punctuation after a capitalised word.
      {"Hello,", 1, "", "Hello", ",", 5 * perlen + nodict + known},
      // An upper-case letter after a lower-case first letter: odd, by length.
      {"hELLO", 4, "", "hELLO", "", 5 * wierdperlen + wierd},
      // No core: the whole text is odd and its punctuation costs nothing more.
      {"...", 4, "...", "", "...", 3 * wierdperlen + wierd},
      {"Allegro", 1, "", "Allegro", "", indict},
      {"ALLEGRO", 2, "", "ALLEGRO", "", indict},
      {"(dolce),", 0, "(", "dolce", "),", indict + 3 * known},
      {"12.5", 3, "", "12.5", "", 4 * perlen + nodict},
      // Only the first 30 characters are read.
      {forty, 0, "", std::string(30, 'a'), "", 30 * perlen + nodict},
      // The ligature codes read as their letters, the curly apostrophe as '.
      {"\x9e" "eld", 0, "", "field", "", 5 * perlen + nodict},
      {"don\x91t", 0, "", "don't", "", 5 * perlen + nodict},
  };
  for (const Case& c : cases) {
    spell_parts p{};
    spell_split(c.text.c_str(), &p);
    EXPECT_EQ(p.type, c.type) << c.text;
    EXPECT_EQ(p.lead, c.lead) << c.text;
    EXPECT_EQ(p.core, c.core) << c.text;
    EXPECT_EQ(p.trail, c.trail) << c.text;
    EXPECT_EQ(spell_cost(c.text.c_str(), SPELL_STAVETEXT), 102 * c.cost) << c.text;
  }
  // A lower-case reading is not the capitalised word stored... and the
  // stored lower-case word matches its capitalised reading.
  EXPECT_EQ(spell_cost("Dolce", SPELL_STAVETEXT), 102 * indict);
  // Punctuation not in the lists: allowed characters cost the unknown rate,
  // from the first one not allowed on, the bad rate.
  EXPECT_EQ(spell_cost("dolce!;", SPELL_STAVETEXT),
            102 * (indict + 2 * Cost("unknownpuncper1cost")));
  EXPECT_EQ(spell_cost("dolce=;", SPELL_STAVETEXT),
            102 * (indict + Cost("unknownpuncper1cost") + Cost("badpuncper1cost")));
  EXPECT_EQ(spell_cost("", SPELL_NEUTRAL), 102 * nodict);
  EXPECT_EQ(spell_cost("abc", SPELL_NEUTRAL), 102 * (3 * perlen + nodict));
}

TEST_F(SpellTest, LyricsCostSyllableTriplesAndLength) {
  ASSERT_EQ(Load(), nullptr);
  const int w = Cost("wierdtgramcharcost");
  // One triple and the length cost of three letters.
  EXPECT_EQ(spell_cost("the", SPELL_LYRICS), 102 * (Triple(sylngram, "the") + 14));
  // A trailing hyphen joins syllables and costs nothing.
  EXPECT_EQ(spell_cost("ing-", SPELL_LYRICS), 102 * (Triple(sylngram, "ing") + 14));
  EXPECT_EQ(spell_cost("ing_", SPELL_LYRICS), spell_cost("ing", SPELL_LYRICS));
  // n x (sum of the n - 2 triples) / (3 (n - 2)) + the length cost.
  const int sum = Triple(sylngram, "sin") + Triple(sylngram, "ing");
  EXPECT_EQ(spell_cost("sing", SPELL_LYRICS), 102 * (4 * sum / 6 + 19));
  // A case change inside a syllable or a character outside the model.
  EXPECT_EQ(spell_cost("thE", SPELL_LYRICS), 102 * (w + 14));
  EXPECT_EQ(spell_cost("t1e", SPELL_LYRICS), 102 * (w + 14));
  EXPECT_EQ(spell_cost("aB", SPELL_LYRICS), 102 * (w + 14));
  // Capitals throughout are scored; a capital starting a syllable too.
  EXPECT_EQ(spell_cost("THE", SPELL_LYRICS), spell_cost("the", SPELL_LYRICS));
  EXPECT_EQ(spell_cost("The", SPELL_LYRICS), spell_cost("the", SPELL_LYRICS));
  EXPECT_EQ(spell_cost("a", SPELL_LYRICS), 102 * (static_cast<unsigned char>(sylngram[516]) + 19));
  // Long syllables: 7n - 17 past nine letters.
  std::string twelve = "abcdefghijkl";
  int s12 = 0;
  for (int i = 0; i < 10; ++i) s12 += Triple(sylngram, twelve.substr(i, 3).c_str());
  EXPECT_EQ(spell_cost(twelve.c_str(), SPELL_LYRICS), 102 * (12 * s12 / 30 + 7 * 12 - 17));
}

TEST_F(SpellTest, ChordNames) {
  ASSERT_EQ(Load(), nullptr);
  struct {
    const char* text;
    bool chord;
  } cases[] = {
      {"C", true},        {"Cm7", true},    {"F#m7b5", true},  {"Bb/D", true},   {"Bb", true},
      {"Ebmaj7", true},   {"G7sus4", true}, {"Dm/A", true},    {"A(add9)", true},
      {"F\x87m7", true},  {"B\x88", true},  {"B#", false},     {"E#", false},    {"Fb", false},
      {"Am/Em", false},   {"H", false},     {"Cx", false},     {"C/", false},    {"", false},
      // Seven characters, so the length rule lets it through.
      {"Cmaj7/G", true},  {"Cmaj7/Gb", false}, {"Cm(no 3rd)", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(spell_isguitarchord(c.text) != 0, c.chord) << c.text;
    const int indict = 102 * Cost("inuserdictcost");
    if (c.chord) {
      EXPECT_EQ(spell_cost(c.text, SPELL_CHORDS), indict) << c.text;
      EXPECT_EQ(spell_cost(c.text, SPELL_STAVETEXT), indict) << c.text;
    } else {
      EXPECT_GT(spell_cost(c.text, SPELL_CHORDS), indict) << c.text;
    }
  }
  EXPECT_EQ(spell_cost("Am/Em", SPELL_CHORDS), 102 * (5 * Cost("wierdperlencost") + Cost("wierdcost")));
  // One character: its lone cost.
  EXPECT_EQ(spell_cost("H", SPELL_CHORDS), 102 * 50);
}

TEST_F(SpellTest, CharacterClassesCaseTablesAndUnsafeSegments) {
  ASSERT_EQ(Load(), nullptr);
  EXPECT_TRUE(spell_charislower('a') && spell_charisupper('Z') && !spell_charisupper('z'));
  EXPECT_TRUE(spell_charisupper(0xC9) && spell_charislower(0xE9));  // É é
  EXPECT_TRUE(spell_charisupper(static_cast<char>(0xC9)));          // a plain char
  EXPECT_TRUE(spell_charishyphenator('-') && spell_charishyphenator(150) && !spell_charishyphenator('a'));
  EXPECT_TRUE(spell_charisokwordmiddle('\'') && spell_charisokwordmiddle('-'));
  EXPECT_TRUE(spell_charisoknumbermiddle('.') && spell_charisoknumbermiddle('/'));
  EXPECT_TRUE(spell_charmustbeword('q') && !spell_charmustbeword('7') && spell_charmustbenumber('7'));
  EXPECT_TRUE(spell_charcouldbegraphic('.') && !spell_charcouldbegraphic('a'));
  EXPECT_TRUE(spell_charisstyleindicator('~') && spell_chariswidthindicator('_'));
  EXPECT_FALSE(spell_charisupper(0) || spell_charislower(0) || spell_charisknown(0) || spell_charisupper(256));
  struct {
    int upper, lower;
  } pairs[] = {{'A', 'a'}, {'Z', 'z'}, {192, 224}, {214, 246}, {216, 248}, {222, 254}, {129, 130}, {133, 134}};
  for (const auto& p : pairs) {
    EXPECT_EQ(spell_tolower(p.upper), p.lower);
    EXPECT_EQ(spell_toupper(p.lower), p.upper);
  }
  for (int c : {215, 247, 223, 255, int('1'), int('.')}) {
    EXPECT_EQ(spell_tolower(c), c);
    EXPECT_EQ(spell_toupper(c), c);
  }
  int n = 0, m = 0;
  const char(*unsafe)[5] = spell_getunsafestrings(&n);
  const char(*ingood)[5] = spell_getunsafeingoodword(&m);
  ASSERT_EQ(n, 11);
  ASSERT_EQ(m, 6);
  std::vector<std::string> all(unsafe, unsafe + n), good(ingood, ingood + m);
  EXPECT_EQ(all, (std::vector<std::string>{"1l", "Il", "cl", "iii", "in", "lI", "li", "nn", "ri", "rn", "vv"}));
  EXPECT_EQ(good, (std::vector<std::string>{"1l", "Il", "cl", "lI", "rn", "vv"}));
}

TEST_F(SpellTest, DamagedLanguageDataIsRefused) {
  const std::string& d = langdata;
  std::string many = "beforeword";
  for (int i = 0; i < 251; ++i) many += " " + std::string(1, static_cast<char>('A' + i / 26)) + char('a' + i % 26);
  std::string unsafe65 = "unsafesegs", ingood33 = "unsafeingoodword";
  for (int i = 0; i < 65; ++i) unsafe65 += " " + std::string(1, static_cast<char>('a' + i / 26)) + char('a' + i % 26);
  for (int i = 0; i < 33; ++i) ingood33 += " " + std::string(1, static_cast<char>('a' + i / 26)) + char('a' + i % 26);
  struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"missing keyword", Replace(d, "numberend 0123456789\n", "")},
      {"misspelt keyword", Replace(d, "wordmiddle", "wordmidle")},
      {"reordered costs", Replace(Replace(d, " wierdcost 60\n", ""), " nodictwordcost 30\n",
                                  " nodictwordcost 30\n wierdcost 60\n")},
      {"cost not a number", Replace(d, " wierdcost 60", " wierdcost sixty")},
      {"cost missing", Replace(d, " badpuncper1cost 60\n", " badpuncper1cost\n")},
      {"punctuation over 4 characters", Replace(d, "\nbeforeword (", "\nbeforeword ((((( (")},
      {"a 251st punctuation entry", Replace(d, "\nbeforeword", "\n" + many)},
      {"unsafe segment over 3 characters", Replace(d, "unsafesegs rn", "unsafesegs rnrn")},
      {"65 unsafe segments", Replace(d, "unsafesegs", unsafe65)},
      {"33 unsafe in good words", Replace(d, "unsafeingoodword", ingood33)},
      {"known symbol without a lone cost", Replace(d, "\nq 50\n", "\n")},
      {"lone cost of two characters", Replace(d, "\nq 50\n", "\nqq 50\n")},
      {"cut short", d.substr(0, d.size() / 2)},
      {"no end of the unsafe segments", Replace(d, "UnsafeStringSegsEnd", "")},
      {"empty", ""},
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(Load("allegro\n", c.text, sylngram), "Xspllinit") << c.what;
    EXPECT_EQ(g_failedChecks, 0) << c.what;
  }
  std::string alphabet = sylngram, badmap = sylngram;
  alphabet[0] = 26;
  badmap[260 + 'a'] = 27;  // a symbol past the alphabet
  for (const std::string& s : {alphabet, badmap, sylngram.substr(0, 20961), sylngram + '\0', std::string()})
    EXPECT_STREQ(Load("allegro\n", langdata, s), "Xspllinit") << s.size();
  // A refused load leaves nothing behind; the good data loads after it.
  EXPECT_FALSE(spell_charislower('a'));
  EXPECT_EQ(Load("allegro\n", langdata, sylngram), nullptr);
  EXPECT_TRUE(spell_charislower('a'));
}

TEST_F(SpellTest, MissingFilesFailTheSetUp) {
  EXPECT_STREQ(spell_init("English"), "Xspllinit");  // an empty data folder
  Write("Langs/English/langdata.txt", langdata);
  EXPECT_STREQ(spell_init("English"), "Xspllinit");  // no syllable model
  Write("Langs/English/sylngram.bin", sylngram);
  EXPECT_STREQ(spell_init("English"), "Xudicinit");  // no dictionary
  EXPECT_STREQ(spell_init("Klingon"), "Xspllinit");
  EXPECT_STREQ(spell_init(".."), "Xspllinit");
}
