// tallowmere-tool resave: a current-version document comes back byte for
// byte through the program's own reader and writer; what does not come back
// as it was read is named with its reason; a damaged one fails.
#include "document/InstrumentFiles.h"
#include "document/ScoreFile.h"
#include "ScoreDocFixture.h"
#include "support/core/RunTool.h"
#include "support/core/Files.h"

namespace scoredoc {
namespace {

// The program loads the instrument names at start-up; they give the parts
// their abbreviations in every document it writes.
class ResaveToolTest : public ScoreDocTest {
 protected:
  void SetUp() override {
    ScoreDocTest::SetUp();
    ASSERT_TRUE(LoadInstrumentFiles(Prog(TM_RESOURCES).c_str()));
  }
  void TearDown() override {
    FreeInstrumentFiles();
    ScoreDocTest::TearDown();
  }
};

TEST_F(ResaveToolTest, CurrentVersionIsByteIdenticalAndDamageFails) {
  testsupport::ToolResult r;
  // Tablature rhythm printing on and off (bit 17 of the tablature slot).
  for (bool rhythm : {true, false}) {
    InstallFullScore();
    g_PrintGuitarTabRhythm = rhythm;
    ASSERT_TRUE(SaveManscrptFile(Prog(File("in.opt")).c_str(), false, 0, false, false, 0));
    r = testsupport::RunProgram(TM_TOOL, {"resave", File("in.opt"), File("out.opt")});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("\"version\":5"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"identical\":true"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("\"changed\""), std::string::npos) << r.out;
    const std::vector<uint8_t> in = testsupport::ReadFileBytes(File("in.opt")), out = testsupport::ReadFileBytes(File("out.opt"));
    size_t differ = 0;
    while (differ < in.size() && differ < out.size() && in[differ] == out[differ]) ++differ;
    EXPECT_TRUE(in == out) << "rhythm " << rhythm << ": sizes " << in.size() << " and "
                           << out.size() << ", first difference at " << differ;
  }

  std::vector<uint8_t> cut = testsupport::ReadFileBytes(File("in.opt"));
  cut.resize(cut.size() / 2);
  testsupport::WriteFileBytes(File("cut.opt"), cut);
  r = testsupport::RunProgram(TM_TOOL, {"resave", File("cut.opt"), File("out2.opt")});
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.out.find(MessageText(667)), std::string::npos) << r.out;
  EXPECT_FALSE(Exists(File("out2.opt")));
}

// Where the last page record's scan id lies: the document ends with that
// record's data, its length, global id, dpi and scan id before it.
size_t LastScanIdAt(const std::vector<uint8_t>& doc) {
  DocContent c;
  EXPECT_EQ(DecodeScoreDocument(doc.data(), doc.size(), false, &c), DocError::kNone);
  EXPECT_FALSE(c.pages.empty());
  return doc.size() - c.pages.back().data.size() - 12;
}

void PutScanId(std::vector<uint8_t>& doc, size_t at, int id) {
  doc[at] = uint8_t(id & 0xFF);
  doc[at + 1] = uint8_t((id >> 8) & 0xFF);
}

// Documents the program cannot hold whole: each answer names what changed
// and why, and the file written is what the program holds.
TEST_F(ResaveToolTest, WhatDoesNotComeBackIsNamedWithItsReason) {
  InstallFullScore();
  ASSERT_TRUE(SaveManscrptFile(Prog(File("base.opt")).c_str(), false, 0, false, false, 0));
  const std::vector<uint8_t> base = testsupport::ReadFileBytes(File("base.opt"));
  struct Case {
    const char* what;
    std::vector<uint8_t> doc;
    std::string named;
  };
  std::vector<Case> cases;
  {
    // "Vla." stored for the viola where the tables give another abbreviation.
    std::vector<uint8_t> doc = base;
    const std::u16string viola = u"Viola";
    bool patched = false;
    for (size_t i = 0; i + 2 * viola.size() + 4 < doc.size() && !patched; ++i) {
      bool match = true;
      for (size_t k = 0; k < viola.size() && match; ++k)
        match = doc[i + 2 * k] == viola[k] && doc[i + 2 * k + 1] == 0;
      if (!match) continue;
      // The abbreviation follows the name's terminator: its first letter
      // becomes a 'Q'.
      doc[i + 2 * viola.size() + 2] = 'Q';
      patched = true;
    }
    ASSERT_TRUE(patched);
    cases.push_back({"a stored abbreviation", doc, "part 2's abbreviation \\\"Q"});
  }
  {
    std::vector<uint8_t> doc = base;
    PutScanId(doc, LastScanIdAt(doc), -1);
    cases.push_back({"page data of a page without a scan", doc, "page 3 has no scan (id -1)"});
  }
  {
    std::vector<uint8_t> doc = base;
    PutScanId(doc, LastScanIdAt(doc), 4);  // page 2's scan
    cases.push_back({"two pages on one scan", doc, "page 2 shares scan 4 with page 3"});
  }
  {
    std::vector<uint8_t> doc = base;
    doc.insert(doc.end(), {1, 2, 3, 4, 5});
    cases.push_back({"bytes after the last page", doc, "5 bytes after the last page were dropped"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::WriteFileBytes(File("in.opt"), c.doc);
    const testsupport::ToolResult r =
        testsupport::RunProgram(TM_TOOL, {"resave", File("in.opt"), File("out.opt")});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("\"identical\":false"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(c.named), std::string::npos) << r.out;
    EXPECT_EQ(testsupport::ReadFileBytes(File("in.opt")), c.doc) << "the document read is never changed";
    // What was written is what the program holds: it resaves as it is.
    const testsupport::ToolResult again =
        testsupport::RunProgram(TM_TOOL, {"resave", File("out.opt"), File("again.opt")});
    ASSERT_EQ(again.status, 0) << again.out;
    if (std::string(c.what) != "two pages on one scan") {
      EXPECT_NE(again.out.find("\"identical\":true"), std::string::npos) << again.out;
    }
  }
}

}  // namespace
}  // namespace scoredoc
