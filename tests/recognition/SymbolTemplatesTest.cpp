/*
 * Checks the two binary files of the recogniser, the symbol templates and the notation network,
 * from bytes to loaded tables. Small hand-made data goes through the writers, and the parsers must
 * give it back unchanged or refuse a damaged copy with a reason. The start-up tests load such
 * files from a temporary folder into tables shared by the whole process, so they reset the quit
 * flag and free the tables around their checks. The remaining tests cover the splitting of
 * template text and the command-line tool, which reads files made by the same writers.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/ByteIO.h"
#include "recognition/ShapeSampling.h"
#include "recognition/SymbolTemplates.h"
#include "support/core/TempFolder.h"

namespace {

// The counts are multiples of 8 because the parser refuses other ones for these sections. The big
// section's bytes vary, so a shifted read shows up, while the small one holds 0x3C throughout,
// which the tool test sees as the single code 60. Neighbour values sit in the second row and in
// the last column, where a wrong row length would misplace them.
SymbolTemplateData SmallTemplates() {
  SymbolTemplateData d;
  TemplateSection& big = d.sections[TemplateSectionIndex(8, 16)];
  big.count = 8;
  big.records.resize(size_t(8 * big.RecordSize()));
  for (size_t i = 0; i < big.records.size(); ++i) big.records[i] = uint8_t(i * 37 + 5);
  TemplateSection& small = d.sections[TemplateSectionIndex(8, 8)];
  small.count = 16;
  small.records.assign(size_t(16 * small.RecordSize()), 0x3C);
  d.numComponents[2] = 1;
  d.doubleWidth[41] = true;
  d.left.rows = 2;
  d.left.ids[1][0] = 35;
  d.left.dists[1][0] = 3;
  d.left.bonuses[1][0] = 4;
  d.right.rows = 1;
  d.right.ids[0][31] = 200;
  return d;
}

// One notehead block (kind 255/1, placement "both", limits 40/50) with one
// 8 x 8 shape code.
NotationNetwork SmallNetwork() {
  NotationNetwork n;
  uint8_t grey[64] = {};
  for (int i = 18; i < 46; ++i) grey[i] = 15;
  // The area is first given the largest size a code can need, then cut to the length that
  // makeNTuples stores in the code's first four bytes, lowest byte first.
  n.nodeArea.resize(ShapeCodeCapacity(8, 8));
  makeNTuples(grey, 8, 8, -1, n.nodeArea.data());
  n.nodeArea.resize(size_t(host::ReadU32LE(n.nodeArea.data())));
  n.nNodeBlocks = 1;
  const std::vector<uint8_t> block = {0, 0, 255, 1, 3, 4, 0, 0x20, 10, 6, 40, 0, 50, 0, 0, 4, 0, 0,
                                      1, 0, 0, 0, 0, 0, 0, 0};
  n.charArea = block;
  // The first byte of a block is its own length, 26 here, so it is filled in from the vector and
  // stays right when the block is edited.
  n.charArea[0] = uint8_t(block.size());
  n.nCharBlocks = 1;
  // The values run from -7 to 758, so a reader that took them as unsigned or as single bytes would
  // fail the comparison.
  for (int i = 0; i < 256; ++i) n.intensity[i] = i * 3 - 7;
  return n;
}

bool SameTemplates(const SymbolTemplateData& a, const SymbolTemplateData& b) {
  for (int i = 0; i < kNumSections; ++i)
    if (a.sections[i].count != b.sections[i].count || a.sections[i].records != b.sections[i].records) return false;
  return std::memcmp(a.numComponents, b.numComponents, sizeof a.numComponents) == 0 &&
         std::memcmp(a.doubleWidth, b.doubleWidth, sizeof a.doubleWidth) == 0 && a.left.rows == b.left.rows &&
         a.right.rows == b.right.rows && std::memcmp(a.left.ids, b.left.ids, sizeof a.left.ids) == 0 &&
         std::memcmp(a.left.dists, b.left.dists, sizeof a.left.dists) == 0 &&
         std::memcmp(a.right.ids, b.right.ids, sizeof a.right.ids) == 0;
}

TEST(TemplateFile, WrittenTemplatesLoadBackEqual) {
  const SymbolTemplateData d = SmallTemplates();
  SymbolTemplateData back;
  std::string error;
  ASSERT_TRUE(ParseSymbolTemplates(WriteSymbolTemplates(d), &back, &error)) << error;
  EXPECT_TRUE(SameTemplates(d, back));
  // SameTemplates does not compare bonuses, so the one that was set is checked by itself.
  EXPECT_EQ(back.left.bonuses[1][0], 4);
}

TEST(TemplateFile, EveryTruncationIsRefused) {
  const std::vector<uint8_t> whole = WriteSymbolTemplates(SmallTemplates());
  // The lengths start at 0, so an empty file is refused too. The loop stops at the first length
  // that is wrongly accepted and prints it.
  for (size_t n = 0; n < whole.size(); ++n) {
    SymbolTemplateData d;
    std::string error;
    ASSERT_FALSE(ParseSymbolTemplates(std::vector<uint8_t>(whole.begin(), whole.begin() + long(n)), &d, &error))
        << n;
    ASSERT_FALSE(error.empty());
  }
}

TEST(TemplateFile, BadCountsAndUnknownSections) {
  std::string error;
  SymbolTemplateData d;
  std::vector<uint8_t> f = WriteSymbolTemplates(SmallTemplates());
  // Header of the 8 x 8 section (the first) says 15 records.
  std::vector<uint8_t> odd = f;
  // Byte 0 counts the sections. Each section then starts with its columns, its rows and a two-byte
  // record count, low byte first, so byte 3 is the low byte of the first count.
  odd[3] = 15;
  EXPECT_FALSE(ParseSymbolTemplates(odd, &d, &error));
  EXPECT_NE(error.find("groups of 8"), std::string::npos) << error;

  SymbolTemplateData t = SmallTemplates();
  std::vector<uint8_t> many = WriteSymbolTemplates(t);
  // The file ends with the left and the right table, each a row byte followed by 32 x 3 bytes a
  // row. That is 97 bytes for the one right row and 193 for the two left rows, so the left row
  // byte stands 290 bytes from the end. The assertion proves the place before the byte is changed.
  const size_t tail = many.size() - (1 + 32 * 3) - (1 + 2 * 32 * 3);  // nleft byte
  ASSERT_EQ(many[tail], 2);
  many[tail] = 129;
  EXPECT_FALSE(ParseSymbolTemplates(many, &d, &error));

  // An unknown 4 x 4 section in front is passed over; a second 8 x 8 one is refused.
  std::vector<uint8_t> extra = {uint8_t(f[0] + 1), 4, 4, 2, 0};
  // Two records of 16 bytes each follow the header. The rule of groups of 8 is not applied to an
  // unknown section, since a count of 2 passes here.
  extra.insert(extra.end(), 2 * 16, 0xAA);
  extra.insert(extra.end(), f.begin() + 1, f.end());
  ASSERT_TRUE(ParseSymbolTemplates(extra, &d, &error)) << error;
  EXPECT_TRUE(SameTemplates(d, SmallTemplates()));
  // The added section has no records at all, so it is the repeated size alone that gets the file
  // refused.
  std::vector<uint8_t> twice = {uint8_t(f[0] + 1), 8, 8, 0, 0};
  twice.insert(twice.end(), f.begin() + 1, f.end());
  EXPECT_FALSE(ParseSymbolTemplates(twice, &d, &error));
}

TEST(NotationFile, RoundTripsByteForByte) {
  const std::vector<uint8_t> bytes = WriteNotationNetwork(SmallNetwork());
  NotationNetwork n;
  std::string error;
  ASSERT_TRUE(ParseNotationNetwork(bytes, &n, &error)) << error;
  // Writing the parsed network again and comparing bytes covers every stored field without a
  // comparison function for the network.
  EXPECT_EQ(WriteNotationNetwork(n), bytes);
  EXPECT_EQ(n.intensity[255], 758);
}

TEST(NotationFile, DamagedNetworksAreRefused) {
  const std::vector<uint8_t> whole = WriteNotationNetwork(SmallNetwork());
  for (size_t n = 0; n < whole.size(); ++n) {
    NotationNetwork net;
    ASSERT_FALSE(ParseNotationNetwork(std::vector<uint8_t>(whole.begin(), whole.begin() + long(n)), &net, nullptr))
        << n;
  }
  // The block area starts at byte 8 of the file, so 8 + k is byte k of the 26-byte block, and byte
  // 0 of the file is the number of blocks. Lengths of 200 and 60 both run past the block's 26
  // bytes.
  const struct { const char* what; size_t at; uint8_t value; } cases[] = {
      {"block length past the area", 8 + 0, 200},
      {"sub-record past the block", 8 + 9, 60},
      {"node offset outside the node area", 8 + 22, 99},
      {"more blocks than fit", 0, 9},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> bad = whole;
    bad[c.at] = c.value;
    NotationNetwork net;
    std::string error;
    EXPECT_FALSE(ParseNotationNetwork(bad, &net, &error)) << c.what;
  }
  // One byte too many is refused as well: the sizes in the header must account for the whole file.
  std::vector<uint8_t> longer = whole;
  longer.push_back(0);
  NotationNetwork more;
  EXPECT_FALSE(ParseNotationNetwork(longer, &more, nullptr));
  // A 16 x 8 node is not a notehead code.
  NotationNetwork wide = SmallNetwork();
  uint8_t grey[128] = {};
  wide.nodeArea.assign(ShapeCodeCapacity(16, 8), 0);
  makeNTuples(grey, 16, 8, -1, wide.nodeArea.data());
  wide.nodeArea.resize(size_t(host::ReadU32LE(wide.nodeArea.data())));
  NotationNetwork net;
  std::string error;
  EXPECT_FALSE(ParseNotationNetwork(WriteNotationNetwork(wide), &net, &error));
  EXPECT_NE(error.find("8 x 8"), std::string::npos) << error;
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  // The stream is a temporary, so it is flushed and closed at the end of this statement, and the
  // file is complete before a test reads it.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
}

TEST(TemplateStartUp, LoadsWhatIsThereAndSavesTheNetwork) {
  ASSERT_TRUE(BuildSamplingTables());
  testsupport::TempFolder dir("tm-templates");
  // The flag and the tables outlive a single test, so they are cleared first; otherwise the zero
  // counts below would depend on which tests ran before.
  quit = false;
  FreeOMRSymbols();
  WriteFile(dir.Path("Notation"), WriteNotationNetwork(SmallNetwork()));
  createOMRSymbols(dir.Path());  // no XxXData: the network is not loaded either
  // Missing files are no failure and leave quit alone, unlike a damaged file, which sets it
  // further down.
  EXPECT_FALSE(quit);
  EXPECT_EQ(nCharBlocks, 0);
  EXPECT_EQ(numS8x16, 0);
  EXPECT_EQ(S8x16Area, nullptr);

  WriteFile(dir.Path("XxXData"), WriteSymbolTemplates(SmallTemplates()));
  createOMRSymbols(dir.Path());
  EXPECT_FALSE(quit);
  EXPECT_EQ(numS8x16, 8);
  EXPECT_EQ(numS8x8, 16);
  EXPECT_EQ(numS16x32, 0);
  EXPECT_EQ(NumComponents[2], 1);
  EXPECT_TRUE(DoubleWidth[41]);
  EXPECT_EQ(nleftSymbols, 2);
  EXPECT_EQ(leftSymbolIds[1][0], 35);
  EXPECT_EQ(nCharBlocks, 1);

  ASSERT_EQ(saveNewDataFile(dir.Path("Copy")), 1);
  std::ifstream in(dir.Path("Copy"), std::ios::binary);
  const std::vector<uint8_t> copy((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The copy is written from the loaded tables, so equal bytes prove both the loading and the
  // saving of the network.
  EXPECT_EQ(copy, WriteNotationNetwork(SmallNetwork()));
  EXPECT_EQ(saveNewDataFile(dir.Path("no-such-folder/Notation")), 0);

  std::vector<uint8_t> cut = WriteSymbolTemplates(SmallTemplates());
  cut.resize(cut.size() - 1);
  WriteFile(dir.Path("XxXData"), cut);
  EXPECT_FALSE(loadDataFile(dir.Path("XxXData")));  // refused: the tables loaded before stay
  EXPECT_TRUE(quit);
  EXPECT_EQ(numS8x16, 8);
  quit = false;
  FreeOMRSymbols();
  EXPECT_EQ(numS8x8, 0);
}

// GetSection skips blanks and tabs and returns the index just after the word: three blanks and six
// characters give 9. A word too long for the buffer is cut to 7 characters and a terminator, yet
// the position moves past the whole word, so the next call finds nothing and returns -1.
TEST(TemplateText, SectionsAndSplits) {
  char word[8];
  const char* text = "  \tab:c-d  efghijklmn";
  int pos = GetSection(word, sizeof word, text, 0);
  EXPECT_STREQ(word, "ab:c-d");
  EXPECT_EQ(pos, 9);
  pos = GetSection(word, sizeof word, text, pos);
  EXPECT_STREQ(word, "efghijk");  // cut to the buffer
  EXPECT_EQ(GetSection(word, sizeof word, text, pos), -1);

  // The result counts the separators found, not the filled pieces: "a:-" gives 2 although the last
  // two pieces are empty. A dash and a slash work alike as the second separator, and pieces not
  // present come back as empty strings.
  const struct { const char* in; int parts; const char *a, *b, *c; } cases[] = {
      {"ab:c-d", 2, "ab", "c", "d"}, {"ab:c/d", 2, "ab", "c", "d"}, {"ab:c", 1, "ab", "c", ""},
      {"ab", 0, "ab", "", ""},        {"a:-", 2, "a", "", ""}};
  for (const auto& c : cases) {
    char a[16], b[16], d[16];
    EXPECT_EQ(SplitSection(c.in, a, b, d, sizeof a), c.parts) << c.in;
    EXPECT_STREQ(a, c.a);
    EXPECT_STREQ(b, c.b);
    EXPECT_STREQ(d, c.c);
  }
}

}  // namespace

#include "support/core/RunTool.h"

namespace {

// A refused file still ends with status 0, so a caller must read the valid field to learn the
// outcome. The expected intensity1 of -4 is 1 * 3 - 7 from SmallNetwork.
TEST(TemplatesTool, ListsSectionsOrSaysWhyAFileIsRefused) {
  testsupport::TempFolder dir("tm-templates-tool");
  WriteFile(dir.Path("XxXData"), WriteSymbolTemplates(SmallTemplates()));
  WriteFile(dir.Path("Notation"), WriteNotationNetwork(SmallNetwork()));
  auto r = testsupport::RunProgram(TM_TOOL, {"templates", dir.Path("XxXData"), dir.Path("Notation")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("\"valid\":true"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("{\"cols\":8,\"rows\":8,\"records\":16,\"codes\":[60]}"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"nleft\":2,\"nright\":1,\"charBlocks\":1,\"nodes\":1,\"intensity1\":-4"),
            std::string::npos)
      << r.out;
  std::vector<uint8_t> cut = WriteSymbolTemplates(SmallTemplates());
  cut.resize(40);
  WriteFile(dir.Path("XxXData"), cut);
  r = testsupport::RunProgram(TM_TOOL, {"templates", dir.Path("XxXData")});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("\"valid\":false"), std::string::npos) << r.out;
}

}  // namespace

#include "recognition/OutlineTracer.h"

namespace {

TEST(TemplateStartUp, AnEmptyResourceFolderLeavesEverythingEmpty) {
  testsupport::TempFolder dir("tm-startup");
  MakeOutlineTable(outlTable);  // left over from before: must not survive
  quit = false;
  InitialiseRecognitionData(dir.Path());
  EXPECT_FALSE(quit);
  EXPECT_NE(scfactors, nullptr);
  EXPECT_EQ(Darkness[0xFF], 8);
  // This is the last entry of the first table, index 16383, which has 64 steps for each of 256
  // values: 63 * 255 / 64 is 251 in whole numbers. The second table starts at 16384 with 32 steps
  // a value, so the next check expects 31 * 200 / 32 = 193.
  EXPECT_EQ(scfactors[255 * 64 + 63], 63 * 255 / 64);
  EXPECT_EQ(scfactors[16384 + 200 * 32 + 31], 31 * 200 / 32);
  EXPECT_EQ(numS8x16 + numS8x8 + nCharBlocks, 0);
  // The table was filled just before the call, so a count of zero shows that the initialisation
  // cleared it, not merely that nothing was loaded.
  int nonzero = 0;
  for (uint8_t b : outlTable) nonzero += b != 0;
  EXPECT_EQ(nonzero, 0);
}

}  // namespace
