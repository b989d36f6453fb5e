/*
 * Tests the loading of strings.tsv: which lines are taken or refused, and how texts are copied out
 * to callers. A test points the global table at a folder with ResStrings_UseFolder, then looks at
 * the recorded problems and reads texts back. The first test uses the shipped resources; the
 * others write a table of their own into a temporary folder.
 */
#include "Code/Unicode/Utils/ResStrings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

// Every message and label the program's code refers to by number.
const unsigned kUsedNumbers[] = {
    132,  133,  134,  135,  136,  137,  157,  158,  159,  360,  361,  362,  421,  427,  437,
    438,  439,  440,  441,  442,  444,  445,  446,  447,  449,  451,  454,  455,  458,  461,
    470,  472,  473,  486,  493,  494,  509,  510,  511,  513,  514,  515,  523,  524,  525,
    526,  552,  561,  567,  573,  574,  575,  576,  578,  582,  610,  614,  615,  617,  618,
    619,  620,  636,  637,  638,  639,  640,  647,  652,  660,  661,  662,  663,  664,  665,
    666,  667,  668,  669,  670,  671,  694,  695,  696,  698,  699,  700,  701,  702,  703,
    704,  705,  706,  707,  724,  725,  727,  734,  735,  736,  737,  739,  742,  743,  744,
    745,  748,  749,  755,  759,  760,  761,  764,  766,  1001, 1002, 1003, 1005, 1007, 1173,
    1177, 1188, 1193, 1194, 1198, 1199, 1200, 1201, 1203, 1226, 1227, 1228, 1243, 1244, 1245,
    1246, 1247};
// Runs of numbers: the progress titles, and the chord names looked up by
// offset (root names and suffixes).
const struct {
  // Both ends are included: {531, 541} stands for eleven numbers.
  unsigned first, last;
} kUsedRanges[] = {{531, 541}, {1040, 1056}, {1106, 1154}};

// GoogleTest runs TearDown before the destructor, so the table is back on the shipped resources
// before the temporary folder is deleted.
class ResStringsTest : public ::testing::Test {
 protected:
  void TearDown() override { ResStrings_UseFolder(TM_RESOURCES); }
  // A resource folder holding `tsv` as its strings.tsv.
  std::string FolderWith(const std::string& tsv) {
    // A writable array, because mkdtemp puts the real name in place of the X's.
    char tmpl[] = "/tmp/tm-res-XXXXXX";
    // Only the latest folder is remembered, so a test that calls this repeatedly must remove the
    // earlier ones itself.
    m_Dir = mkdtemp(tmpl);
    std::ofstream(m_Dir + "/strings.tsv", std::ios::binary) << tsv;
    return m_Dir;
  }
  ~ResStringsTest() override {
    if (!m_Dir.empty()) std::filesystem::remove_all(m_Dir);
  }
  std::string m_Dir;
};

TEST_F(ResStringsTest, TheShippedTableHasEveryUsedNumberAndNoRefusals) {
  ResStrings_UseFolder(TM_RESOURCES);
  EXPECT_EQ(ResStrings_Problems(), std::vector<std::string>{});
  for (unsigned id : kUsedNumbers) EXPECT_TRUE(ResStrings_Has(id)) << "string " << id;
  for (const auto& r : kUsedRanges)
    for (unsigned id = r.first; id <= r.last; ++id) EXPECT_TRUE(ResStrings_Has(id)) << "string " << id;
  std::u16string t;
  // The loader accepts a text with too few conversions, so a lost "%d" in 447 would go unnoticed
  // without this check.
  ASSERT_TRUE(ResStrings_Get(447, &t));
  EXPECT_NE(t.find(u"%d"), std::u16string::npos);
}

TEST_F(ResStringsTest, TextsWithConversionsTheirCallersDoNotPassAreRefused) {
  // Callers pass one int for 447, nothing for 460 and two ints for 766. A line is refused when it
  // would read an argument that is not passed or has another type, so "%ld" fails where "%5d" is
  // fine. In "50% done" the space is a printf flag, which makes "% d" a real conversion.
  struct Case {
    std::string line;
    bool accepted;
  } cases[] = {
      {"447\tFull at %d scans", true},
      {"447\tFull at %5d scans", true},
      {"447\tFull", true},  // fewer conversions than arguments is safe
      {"447\tFull at %d of %d", false},
      {"447\tFull at %s", false},
      {"447\tFull at %ld", false},
      {"460\t50% done", false},  // "% d" takes an argument that is never passed
      {"460\tat 100%%", true},
      {"460\tzoom %", true},  // no letter: no argument
      {"460\tname %s", false},
      {"766\tbar %d of part %d", true},
      {"766\tbar %d of part %s", false},  // the second argument is a number
      {"766\tbar %d of part %d (%d)", false},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    ResStrings_UseFolder(FolderWith(c.line + "\n"));
    std::string err = testing::internal::GetCapturedStderr();
    std::vector<std::string> problems = ResStrings_Problems();
    // The numbers in this table all have three digits, so the first three characters of the line
    // are its number.
    std::string number = "message " + c.line.substr(0, 3);
    if (c.accepted) {
      EXPECT_TRUE(problems.empty()) << c.line;
    } else {
      ASSERT_EQ(problems.size(), 1u) << c.line;
      // rfind from position 0 can match only at the start, so this tests that the problem begins
      // with the message number.
      EXPECT_EQ(problems[0].rfind(number, 0), 0u) << problems[0];
      EXPECT_NE(err.find(number), std::string::npos);
      // Starts as 'x', so a 0 afterwards must have been written by the loader.
      char16_t buf[64] = {u'x'};
      UniLoadString(nullptr, unsigned(std::stoi(c.line.substr(0, 3))), buf, 64);
      EXPECT_EQ(buf[0], 0) << "a refused text loads as the empty text";
    }
    std::filesystem::remove_all(m_Dir);
    // Cleared so that the destructor does not try to remove the folder a second time.
    m_Dir.clear();
  }
}

TEST_F(ResStringsTest, BadLinesAreReportedAndSkipped) {
  testing::internal::CaptureStderr();
  // Five lines are bad: a number that is not one, a missing tab, a repeated 100, an unknown escape
  // and a byte that is not UTF-8. The comment, the blank line, the line ending in a carriage
  // return and the empty text of 105 are fine.
  ResStrings_UseFolder(FolderWith(
      "# comment\n\n100\tone\nabc\tnot a number\n101 no tab\n100\tagain\n102\tbad \\q\n"
      "103\t\xFF\n104\tline\\nbreak\r\n105\t\n"));
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(ResStrings_Problems().size(), 5u);
  std::u16string t;
  ASSERT_TRUE(ResStrings_Get(100, &t));
  // The first text for a number stays; the repeat is only reported.
  EXPECT_EQ(t, u"one");
  ASSERT_TRUE(ResStrings_Get(104, &t));
  EXPECT_EQ(t, u"line\nbreak");
  EXPECT_TRUE(ResStrings_Has(105));
  EXPECT_FALSE(ResStrings_Has(103));
}

TEST_F(ResStringsTest, LoadersCutToTheirCapacityAndGiveEmptyForMissing) {
  ResStrings_UseFolder(FolderWith("128\tHello\n129\t\xC3\xA9t\xC3\xA9\n130\t\n"));
  char16_t u[8];
  // The capacity includes the terminator, so 4 leaves three characters, and the result is the
  // number copied.
  EXPECT_EQ(UniLoadString(nullptr, 128, u, 4), 3);
  EXPECT_EQ(std::u16string(u), u"Hel");
  EXPECT_EQ(UniLoadString(nullptr, 999, u, 8), 0);
  EXPECT_EQ(u[0], 0);
  // An empty text and a missing number both give 0; only ResStrings_Has tells them apart.
  EXPECT_EQ(UniLoadString(nullptr, 130, u, 8), 0);
  EXPECT_EQ(UniLoadString(nullptr, 129, u, 8), 3);
  EXPECT_EQ(std::u16string(u), u"\u00e9t\u00e9");

  char a[8] = {'x'};
  // A capacity of 1 holds just the terminator, which must still replace the 'x'.
  EXPECT_EQ(LoadStringA(nullptr, 128, a, 1), 0);
  EXPECT_EQ(a[0], 0);
  EXPECT_EQ(LoadStringA(nullptr, 128, a, 8), 5);
  EXPECT_STREQ(a, "Hello");
  // The text takes 2 + 1 + 2 = 5 bytes in UTF-8. Capacity 5 leaves room for four, which would
  // split the last letter, so three are kept.
  EXPECT_EQ(LoadStringA(nullptr, 129, a, 5), 3) << "not cut inside a character";
  EXPECT_STREQ(a, "\xC3\xA9t");
}

}  // namespace
