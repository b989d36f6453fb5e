// The instrument-name files: they parse back to the project's table, the
// walkers stay inside damaged buffers, and abbreviations come from them.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Code/Unicode/Utils/CodePages.h"
#include "document/InstrumentAbbr.h"
#include "document/InstrumentFiles.h"
#include "platform/File.h"

namespace {

// Turns the table's UTF-8 cells into UTF-16, so that they compare directly with what
// InstrumentTextToUnicode gives for the text in the binary files.
std::u16string U(const std::string& utf8) {
  return codepage::Decode(utf8.data(), utf8.size(), kTextEncodingUTF8);
}

struct TableRow {
  std::string kind;
  // For instrument rows this indexes the per-group lists of the parse test, so it must stay below
  // kInstrumentGroups.
  int group = 0;
  // Language l has its name at 2 * l and its abbreviation at 2 * l + 1; for l = 1 that is cols[2]
  // and cols[3].
  std::string cols[6];  // en, en_abbr, de, de_abbr, it, it_abbr
};

// A file that cannot be opened gives an empty list, not an error, so the caller has to check for
// rows before it trusts any comparison.
std::vector<TableRow> ReadTable() {
  std::ifstream in(std::string(TM_RESOURCES) + "/instruments.tsv");
  std::vector<TableRow> rows;
  std::string line;
  bool header = true;
  while (std::getline(in, line)) {
    // Skipped before the header test, so that notes and blank lines above the column titles are
    // not taken for the header.
    if (line.empty() || line[0] == '#') continue;
    if (header) {
      header = false;
      continue;
    }
    std::vector<std::string> f;
    std::stringstream ss(line);
    std::string cell;
    while (std::getline(ss, cell, '\t')) f.push_back(cell);
    // getline yields no cell after a final tab, so a row with an empty last abbreviation splits
    // into fewer than nine cells. Padding keeps f[8], the last one read below, in range.
    f.resize(9);
    TableRow r;
    r.kind = f[0];
    // stoi throws on a cell that is not a number, so group rows need a numeric second cell as
    // well.
    r.group = std::stoi(f[1]);
    for (int i = 0; i < 6; ++i) r.cols[i] = f[3 + i];
    rows.push_back(r);
  }
  return rows;
}

// The tables are globals loaded once for the whole suite, so tests in this fixture must leave them
// as they are. Tests that change or free them use plain TEST instead.
class InstrumentFilesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    char16_t folder[kMaxPathUnits + 1];
    ASSERT_TRUE(File_ProgramPath(TM_RESOURCES, folder, kMaxPathUnits + 1));
    ASSERT_TRUE(LoadInstrumentFiles(folder));
  }
  static void TearDownTestSuite() { FreeInstrumentFiles(); }
};

TEST_F(InstrumentFilesTest, FilesParseBackToTheTable) {
  std::vector<TableRow> rows = ReadTable();
  ASSERT_FALSE(rows.empty());
  // The language codes are not contiguous, so l picks the table columns while langs[l] picks the
  // files: l = 2 means code 4 and cols[4] and cols[5].
  const int langs[3] = {0, 1, 4};
  for (int l = 0; l < 3; ++l) {
    InstrumentFileSet set = InstrumentFilesForLanguage(langs[l]);
    ASSERT_NE(set.names, nullptr);
    // Group names.
    int g = 0;
    for (const auto& r : rows) {
      if (r.kind != "group") continue;
      // Group names are numbered by the order of the group rows, not by the group column. The
      // increment happens here, which is why the message prints g - 1.
      const char* name = InstrumentGroupName(set.groups, set.groupsSize, g++);
      ASSERT_NE(name, nullptr) << "language " << langs[l] << " group " << g - 1;
      EXPECT_EQ(InstrumentTextToUnicode(name), U(r.cols[2 * l]));
    }
    EXPECT_EQ(g, kInstrumentGroups);
    // Entries in file order, by the entry walk.
    long pos = 0;
    InstrumentEntry e;
    std::vector<std::vector<std::u16string>> byGroup(kInstrumentGroups);
    for (const auto& r : rows) {
      if (r.kind != "instrument") continue;
      ASSERT_TRUE(InstrumentEntryAt(set.names, set.namesSize, pos, &e)) << r.cols[0];
      EXPECT_EQ(InstrumentTextToUnicode(e.name), U(r.cols[2 * l]));
      // An entry without an abbreviation has a null pointer where the table has an empty cell;
      // mapping null to an empty string makes the two compare equal.
      EXPECT_EQ(e.abbr ? InstrumentTextToUnicode(e.abbr) : u"", U(r.cols[2 * l + 1]));
      pos = e.next;
      // The entry walk does not report groups, so the expected membership comes from the table and
      // is held against the group walk further down.
      byGroup[static_cast<size_t>(r.group)].push_back(U(r.cols[2 * l]));
    }
    EXPECT_FALSE(InstrumentEntryAt(set.names, set.namesSize, pos, &e)) << "table ends";
    // After the last entry the position rests on the table's closing 0 byte, so nothing but that
    // byte may be left over.
    EXPECT_EQ(pos, set.namesSize - 1);
    // The dialog's item walk finds the same entries in each group.
    for (int k = 0; k < kInstrumentGroups; ++k) {
      std::vector<std::u16string> got;
      for (const char* n : InstrumentGroupEntries(set.names, set.namesSize, k)) {
        got.push_back(InstrumentTextToUnicode(n));
      }
      EXPECT_EQ(got, byGroup[static_cast<size_t>(k)]) << "language " << langs[l] << " group " << k;
    }
  }
}

// Codes 2 and 3 have no files of their own here and get the English pair.
TEST_F(InstrumentFilesTest, LanguageSelection) {
  EXPECT_EQ(InstrumentFilesForLanguage(0).names, instrtext);
  EXPECT_EQ(InstrumentFilesForLanguage(2).names, instrtext);
  EXPECT_EQ(InstrumentFilesForLanguage(3).groups, insttypetext);
  EXPECT_EQ(InstrumentFilesForLanguage(1).names, instrtextD);
  EXPECT_EQ(InstrumentFilesForLanguage(4).groups, insttypetextI);
}

// A known name is replaced as a whole word and the rest of the text is kept. If nothing matches,
// longer words are cut to three letters and a point, with hyphens and spaces kept: "Hurdy-gurdy
// player" gives "Hur.-gur. pla.".
TEST_F(InstrumentFilesTest, AbbreviationsFromTheTables) {
  struct Case {
    std::u16string name, abbr;
  } cases[] = {
      {u"Alto Saxophone", u"Alt. Sax."},
      {u"Violin 1", u"Vln. 1"},
      {u"VIOLIN ii", u"Vln. ii"},            // case ignored; the rest keeps its own
      {u"Flöte 2", u"Fl. 2"},                // German table, accented name
      {u"Bass Clarinet", u"B. Cl."},         // the longer name wins over "Bass"
      {u"1st Trumpet in B", u"1st Tpt. in B"},
      {u"Tuba", u"Tub."},                    // entry without abbreviation: cut
      {u"Superviolin", u"Sup."},             // no match inside a word
      {u"\u00C9violin", u"\u00C9vi."},          // an accented letter is part of its word
      {u"Hurdy-gurdy player", u"Hur.-gur. pla."},
      {u"", u""},
  };
  // The answer is copied into a string before comparing, since comparing the returned pointer
  // would test the address and not the text.
  for (const auto& c : cases) EXPECT_EQ(std::u16string(instAbbr(c.name.c_str())), c.abbr);
  EXPECT_EQ(std::u16string(instAbbr(nullptr)), u"");
}

// Hand-made buffers: the tables the walkers must survive.
struct RawTable {
  // The tables contain zero bytes, so the literals need the s suffix; built from a plain char
  // pointer, the string would end at the first name.
  std::string bytes;
  long size() const { return static_cast<long>(bytes.size()); }
  const char* data() const { return bytes.data(); }
};

TEST(InstrumentWalk, DamagedTablesGiveShortAnswers) {
  using namespace std::string_literals;
  // Group 0: Horn (abbr, second pair), Flute (none); group 1: Harp; end.
  RawTable good{"Horn\0Hn.\0\1\0\2\7Flute\0\1\0\3\1Harp\0Hp.\0\1\0\0"s};
  // In the table above, Flute's name is followed directly by code 1, which is what makes its
  // abbreviation null, while Horn and Harp have a second string in between.
  InstrumentEntry e;
  ASSERT_TRUE(InstrumentEntryAt(good.data(), good.size(), 0, &e));
  EXPECT_STREQ(e.name, "Horn");
  EXPECT_STREQ(e.abbr, "Hn.");
  ASSERT_TRUE(InstrumentEntryAt(good.data(), good.size(), e.next, &e));
  EXPECT_STREQ(e.name, "Flute");
  EXPECT_EQ(e.abbr, nullptr);
  ASSERT_TRUE(InstrumentEntryAt(good.data(), good.size(), e.next, &e));
  EXPECT_STREQ(e.name, "Harp");
  EXPECT_FALSE(InstrumentEntryAt(good.data(), good.size(), e.next, &e));
  EXPECT_EQ(InstrumentGroupEntries(good.data(), good.size(), 0).size(), 2u);
  EXPECT_EQ(InstrumentGroupEntries(good.data(), good.size(), 1).size(), 1u);
  EXPECT_TRUE(InstrumentGroupEntries(good.data(), good.size(), 2).empty()) << "fewer groups";

  struct Case {
    const char* what;
    RawTable t;
    // An entry counts once its code 1 has been reached: "Horn\0\1" gives one although the pair's
    // second byte is gone, while "Horn\0Hn.\0" gives none.
    int entries;  // found by the entry walk before it stops
  } cases[] = {
      {"no final 0", {"Horn\0Hn.\0\1\0Harp\0\1\0"s}, 2},
      {"cut inside the code-1 pair", {"Horn\0\1"s}, 1},
      {"cut inside a name", {"Horn\0\1\0Har"s}, 1},
      {"cut inside an abbreviation", {"Horn\0Hn"s}, 0},
      {"no code 1 after the name", {"Horn\0Hn.\0"s}, 0},
      {"empty", {""s}, 0},
  };
  for (const auto& c : cases) {
    long pos = 0;
    int n = 0;
    while (InstrumentEntryAt(c.t.data(), c.t.size(), pos, &e)) {
      ++n;
      pos = e.next;
      // Ends the loop if a walk stops advancing; the cases hold two entries at most.
      ASSERT_LT(n, 10) << c.what;
    }
    EXPECT_EQ(n, c.entries) << c.what;
    // The result is not compared: the call is there to show that the group walk also comes to an
    // end on the damaged bytes.
    InstrumentGroupEntries(c.t.data(), c.t.size(), 0);
  }
  RawTable groups{"Keys\0Strings\0Wind"s};  // three strings, the last unterminated
  EXPECT_STREQ(InstrumentGroupName(groups.data(), groups.size(), 1), "Strings");
  // std::string keeps a zero just past its size, so "Wind" would look terminated to a reader that
  // ignored the length. The walk must go by the size and refuse it.
  EXPECT_EQ(InstrumentGroupName(groups.data(), groups.size(), 2), nullptr);
  EXPECT_EQ(InstrumentGroupName(groups.data(), groups.size(), 8), nullptr);
  EXPECT_EQ(InstrumentGroupName(nullptr, 0, 0), nullptr);
}

TEST(InstrumentWalk, AbbreviationFallsBackToAShorterName) {
  using namespace std::string_literals;
  // The longer name matches but has no abbreviation, so the search falls back to "Horn" and
  // replaces that word alone, leaving "English" uncut.
  std::string table = "Horn\0Hn.\0\1\0English Horn\0\1\0\0"s;
  FreeInstrumentFiles();
  instrtext = table.data();
  instrtextSize = static_cast<long>(table.size());
  EXPECT_EQ(std::u16string(instAbbr(u"English Horn")), u"English Hn.");
  // The global borrows the local string's bytes, so it is cleared before the string goes away and
  // before a later test calls FreeInstrumentFiles.
  instrtext = nullptr;
  instrtextSize = 0;
  // With no tables at all every name is cut.
  EXPECT_EQ(std::u16string(instAbbr(u"Alto Saxophone")), u"Alt. Sax.");
  EXPECT_EQ(std::u16string(instAbbr(u"Tuba")), u"Tub.");
  EXPECT_EQ(std::u16string(instAbbr(u"Mezzo - soprano")), u"Mez. - sop.");
  // Cutting eight words to four characters with seven spaces between would give 39, so 31 shows
  // that the result is capped.
  EXPECT_EQ(std::u16string(instAbbr(u"aaaa bbbb cccc dddd eeee ffff gggg hhhh")).size(), 31u);
}

TEST(InstrumentLoad, MissingFolderStopsAtTheFirstFile) {
  // Starts from empty tables, so that the null pointers checked below speak for this load and not
  // for an earlier one.
  FreeInstrumentFiles();
  EXPECT_FALSE(LoadInstrumentFiles(u":nonexistent-folder-for-tests:"));
  EXPECT_EQ(insttypetext, nullptr);
  EXPECT_EQ(instrtextI, nullptr);
}

}  // namespace
