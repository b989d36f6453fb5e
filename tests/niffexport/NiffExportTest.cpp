// Save as NIFF, end to end: fixture scores written to real files and walked
// by the independent structure checker, plus the walk's chunk order through
// a recording call layer.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "document/ManuscriptStore.h"
#include "document/PageRecord.h"
#include "document/PageStoreLinks.h"
#include "document/ScoreFile.h"
#include "export/NiffExport.h"
#include "export/NiffExportStrings.h"
#include "export/NiffWritingReader.h"
#include "host/Alert.h"
#include "platform/File.h"
#include "platform/WorkFolder.h"
#include "support/RecordingNiffApi.h"
#include "support/RunTool.h"
#include "support/StreamBuilder.h"

namespace {

using testsupport::ChordFields;
using testsupport::GroupFields;
using testsupport::NoteByte;
using testsupport::ScoreBuilder;

const std::string kChecker = std::string(TM_SOURCE_DIR) + "/tests/export/niffio/niffcheck.py";
const std::string kQuery = std::string(TM_SOURCE_DIR) + "/tests/niffexport/niffquery.py";
const char* kOrder = "form,setp,clt,nnfo,prts,stbl,data,page,syst,staf";

ChordFields Chord(int pos, int code = 5) {
  ChordFields c;
  c.notes = {NoteByte(pos)};
  c.duration = code;
  return c;
}

void SetName(int slot, const std::u16string& name) {
  std::memset(StaveInstrument[slot], 0, sizeof StaveInstrument[slot]);
  for (size_t i = 0; i < name.size() && i < 31; ++i) StaveInstrument[slot][i] = name[i];
}

// A work folder of its own, alerts counted, the score's globals set.
class NiffExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/niffexport-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    folder_ = dir;
    ASSERT_EQ(mkdir((folder_ + "/ZodedUrura_v5").c_str(), 0755), 0);
    ASSERT_TRUE(File_ProgramPath(folder_, ZodedUruraPath, 261));
    host::SetAlertObserver([this](const host::AlertRequest& r, int) { alerts_.push_back(r.text); });
    for (int s = 0; s < kPageSlots; ++s) {
      StaveNumLines[s] = 5;
      TabStave[s] = 0;
      SmallStave[s] = 0;
      SetName(s, u"");
    }
    openScan.pageWidth = 1050;
    openScan.pageHeight = 1485;
    StaveSize = 40;
    StaveWidth = 900;
    outputSaved = false;
  }
  void TearDown() override {
    host::SetAlertObserver(nullptr);
    std::string cmd = "rm -rf '" + folder_ + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }

  std::string PosixFile(const std::string& leaf) const { return folder_ + "/" + leaf; }
  std::u16string ProgramFile(const std::string& leaf) const {
    char16_t path[300];
    EXPECT_TRUE(File_ProgramPath(PosixFile(leaf), path, 300));
    return path;
  }

  // The query helper's facts: name -> values, in file order.
  std::vector<std::string> Facts(const std::string& leaf, const std::string& name) const {
    testsupport::ToolResult r =
        testsupport::RunProgram("/usr/bin/python3", {kQuery, kChecker, PosixFile(leaf), kOrder});
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> out;
    std::istringstream lines(r.out);
    std::string line;
    while (std::getline(lines, line))
      if (line.compare(0, name.size() + 1, name + " ") == 0) out.push_back(line.substr(name.size() + 1));
    return out;
  }

  std::string folder_;
  std::vector<std::string> alerts_;
};

// Two staves in one system on one page: the first with music (flat key,
// beams, a tie, a slur, texts and a lyric), the second empty; a page title.
void BuildScore(const std::u16string& firstName) {
  ScoreBuilder score(3);
  score.Slot(0).AbsoluteText(kMiscTitle, 100, 40, u"Sonate f\u00fcr Fl\u00f6te");
  auto& s = score.Slot(1);
  s.StavePosition(50, 200).Clef(1).KeySig(3, false).TimeSig(4, 5);
  ChordFields e1 = Chord(14, 4), e2 = Chord(15, 4);
  e1.beamed = e1.beamStart = true;
  e2.beamed = true;
  s.Chord(e1).Chord(e2);
  GroupFields tie;
  tie.type = kGroupTie;
  s.Group(tie).Chord(Chord(16)).Chord(Chord(16)).Rest(5).Barline(0);
  GroupFields slur;
  slur.type = kGroupSlur;
  slur.length = 32;  // a quarter, in 128ths
  s.Group(slur).Chord(Chord(12)).RelativeText(kMiscLyric, 0, -10, u"la");
  s.Chord(Chord(13)).RelativeText(kMiscStaffText, 0, 12, u"dolce").Rest(6).Barline(0);
  score.Slot(2).StavePosition(50, 320);
  score.EndSystem().EndPage().EndScore();
  score.Install();
  SetName(1, firstName);
  SetName(2, u"Piano");
}

TEST_F(NiffExportTest, WritesASoundFileInStreamOrder) {
  BuildScore(u"Fl\u00fbte");
  const std::u16string path = ProgramFile("out.nif");
  ASSERT_TRUE(SaveNIFFFile(path.c_str()));
  EXPECT_TRUE(alerts_.empty());
  EXPECT_TRUE(outputSaved);
  EXPECT_EQ(std::u16string(niffPath), u"out");

  testsupport::ToolResult kind = testsupport::RunProgram("/usr/bin/file", {PosixFile("out.nif")});
  EXPECT_NE(kind.out.find("RIFF (big-endian)"), std::string::npos) << kind.out;

  EXPECT_EQ(Facts("out.nif", "ok"), std::vector<std::string>{"1"}) << ::testing::PrintToString(Facts("out.nif", "error"));
  // Offsets counted from the bytes written: the accented names resolve.
  EXPECT_EQ(Facts("out.nif", "part"),
            (std::vector<std::string>{"Fl\u00fbte|Fl\u00fb.", "Piano|Pia."}));
  EXPECT_EQ(Facts("out.nif", "keys"), std::vector<std::string>{"10"});
  // Every multi-node symbol: as many chunks as its first chunk announces.
  std::vector<std::string> symbols = Facts("out.nif", "symbol");
  ASSERT_FALSE(symbols.empty());
  bool beam = false, tie = false, slur = false;
  for (const std::string& s : symbols) {
    std::istringstream in(s);
    std::string id, ident, seen, nodes;
    in >> id >> ident >> seen >> nodes;
    EXPECT_EQ(seen, nodes) << s;
    beam = beam || id == "beam";
    tie = tie || id == "tie";
    slur = slur || id == "slur";
  }
  EXPECT_TRUE(beam && tie && slur) << ::testing::PrintToString(symbols);

  std::vector<std::string> staffs = Facts("out.nif", "staff");
  ASSERT_EQ(staffs.size(), 2u);
  // The page title goes into the first staff with music, before its clef;
  // then the stream order: tied notes each with a tie node, the lyric after
  // its note, each bar closed by its barline and a measure-start slice.
  EXPECT_EQ(staffs[0],
            "0 sthd,text,tmsl,clef,keys,time,stem,beam,note,tmsl,stem,beam,note,"
            "tmsl,stem,note,tie,tmsl,stem,note,tie,tmsl,rest,tmsl,barl,tmsl,"
            "stem,slur,note,lyrc,tmsl,stem,slur,note,text,tmsl,rest,tmsl,barl,tmsl");
  // The empty stave: as many bars as the longest stave, each a whole-bar
  // rest closed by a single thin line and a measure-start time slice.
  EXPECT_EQ(staffs[1], "1 sthd,tmsl,rest,tmsl,barl,tmsl,rest,tmsl,barl,tmsl");
}

TEST_F(NiffExportTest, BrokenScoreShowsOneMessageAndKeepsTheOldFile) {
  // A tab note on string 6 of a six-line tab stave cannot be written.
  ScoreBuilder score(2);
  ChordFields c;
  c.notes = {testsupport::TabNoteByte(3, 6)};
  score.Slot(1).StavePosition(50, 200).Clef(10).Chord(c).Rest(6).Rest(5).Barline(0);
  score.EndSystem().EndPage().EndScore();
  score.Install();
  StaveNumLines[1] = 6;
  TabStave[1] = 1;
  SetName(1, u"Guitar");
  {
    std::ofstream old(PosixFile("old.nif"));
    old << "previous export";
  }
  const std::u16string path = ProgramFile("old.nif");
  EXPECT_FALSE(SaveNIFFFile(path.c_str()));
  ASSERT_EQ(alerts_.size(), 1u);
  EXPECT_NE(alerts_[0].find("NIFF"), std::string::npos) << alerts_[0];
  EXPECT_FALSE(outputSaved);
  std::ifstream old(PosixFile("old.nif"));
  std::string text;
  std::getline(old, text);
  EXPECT_EQ(text, "previous export");
}

TEST_F(NiffExportTest, FailingStreamRaisesOneAlert) {
  BuildScore(u"Flute");
  FILE* full = std::fopen("/dev/full", "wb");
  ASSERT_NE(full, nullptr);
  std::setvbuf(full, nullptr, _IONBF, 0);  // every write fails at once
  CTMReaderIndexer indexer;
  CNiffStringTable table;
  PrepareToOutputNiffFile(indexer, table);
  OutputNiffSetupSection(full, table);
  EXPECT_FALSE(OutputNiffNotation(indexer, table));
  std::fclose(full);
  EXPECT_EQ(alerts_.size(), 1u) << ::testing::PrintToString(alerts_);
}

TEST_F(NiffExportTest, UnwritableFolderFailsWithoutSaving) {
  BuildScore(u"Flute");
  const std::u16string path = ProgramFile("missing/out.nif");
  EXPECT_FALSE(SaveNIFFFile(path.c_str()));
  EXPECT_FALSE(outputSaved);
}

}  // namespace
