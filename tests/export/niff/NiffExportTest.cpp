// Save as NIFF, end to end: fixture scores written to real files and walked
// by the independent structure checker, plus the walk's chunk order through
// a recording call layer.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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
#include "support/score/RecordingNiffApi.h"
#include "support/core/RunTool.h"
#include "support/score/StreamBuilder.h"
#include "support/core/Files.h"
#include "support/core/TempFolder.h"

namespace {

using testsupport::ChordFields;
using testsupport::GroupFields;
using testsupport::NoteByte;
using testsupport::ScoreBuilder;

const std::string kChecker = std::string(TM_SOURCE_DIR) + "/tests/export/niffio/niffcheck.py";
const std::string kQuery = std::string(TM_SOURCE_DIR) + "/tests/export/niff/niffquery.py";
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
    ASSERT_TRUE(temp_.Made());
    folder_ = temp_.Path();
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
  }

  std::string PosixFile(const std::string& leaf) const { return folder_ + "/" + leaf; }
  std::u16string ProgramFile(const std::string& leaf) const {
    char16_t path[300];
    EXPECT_TRUE(File_ProgramPath(PosixFile(leaf), path, 300));
    return path;
  }

  // Every fact of the query helper about `leaf`, one a line, in file order.
  std::vector<std::string> Query(const std::string& leaf) const {
    testsupport::ToolResult r =
        testsupport::RunProgram("/usr/bin/python3", {kQuery, kChecker, PosixFile(leaf), kOrder});
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> out;
    std::istringstream lines(r.out);
    std::string line;
    while (std::getline(lines, line)) out.push_back(line);
    return out;
  }
  // The values of the facts called `name`.
  static std::vector<std::string> Pick(const std::vector<std::string>& facts,
                                       const std::string& name) {
    std::vector<std::string> out;
    for (const std::string& line : facts)
      if (line.compare(0, name.size() + 1, name + " ") == 0)
        out.push_back(line.substr(name.size() + 1));
    return out;
  }
  std::vector<std::string> Facts(const std::string& leaf, const std::string& name) const {
    return Pick(Query(leaf), name);
  }
  // What the save left in the folder (the work folder aside), sorted.
  std::vector<std::string> Leaves() const {
    std::vector<std::string> out;
    if (DIR* d = opendir(folder_.c_str())) {
      while (dirent* e = readdir(d)) {
        std::string leaf = e->d_name;
        if (leaf != "." && leaf != ".." && leaf != "ZodedUrura_v5") out.push_back(leaf);
      }
      closedir(d);
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  testsupport::TempFolder temp_{"niffexport"};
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
  EXPECT_EQ(Leaves(), std::vector<std::string>{"out.nif"});  // no temporary file left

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

// Fixtures richer than one system: what each writes is given with it.
struct RichScore {
  const char* name;
  void (*build)();
  std::vector<std::string> parts;    // name|abbreviation as the part chunks resolve them
  std::vector<std::string> strings;  // "chunk text" for every string offset, in file order
  std::vector<std::string> symbols;  // multi-node symbol kinds that must occur
  size_t staffs;
};

GroupFields Triplet() {
  GroupFields t;
  t.type = kGroupTuplet;
  t.length = 32;   // three eighths in the time of a quarter
  t.byte3 = 0x83;  // three notes, bracket
  t.byte4 = 15;    // of sixteen 128ths
  return t;
}

GroupFields Spanner(int type, int length) {
  GroupFields g;
  g.type = type;
  g.length = length;
  return g;
}

ChordFields Beamed(int pos, bool start, int voice = 0) {
  ChordFields c = Chord(pos, 4);
  c.beamed = true;
  c.beamStart = start;
  c.voice = voice;
  return c;
}

// Two pages of two systems each: a treble stave with a triplet, beams, a
// tie, a hairpin, a dynamic, a chord diagram, a slur, lyrics and a text; a
// six-string tab stave; a bass stave that is empty in one system. Accented
// and Cyrillic part names.
void TwoPagesThreeStaves() {
  ScoreBuilder score(4);
  for (int page = 0; page < 2; ++page) {
    score.Slot(0).AbsoluteText(kMiscTitle, 100, 40,
                               page ? u"Zweiter Satz" : u"Sonate f\u00fcr Fl\u00f6te");
    score.Slot(0).AbsoluteText(kMiscPageNumber, 500, 20, page ? u"2" : u"1");
    for (int system = 0; system < 2; ++system) {
      int y = 200 + 400 * system;
      auto& s = score.Slot(1);
      s.StavePosition(50, y).Clef(1).KeySig(3, false).TimeSig(4, 5);
      s.Group(Triplet()).Chord(Beamed(14, true)).RelativeText(kMiscLyric, 0, -10, u"Fr\u00fch-")
          .Chord(Beamed(15, false)).Chord(Beamed(16, false));
      s.Group(Spanner(kGroupTie, 0)).Chord(Chord(16)).Chord(Chord(16));
      s.Hairpin(kMiscCrescendo, 0, -5, 30, -5, 2).RelativeText(kMiscDynamic, 0, -8, u"mf");
      s.Rest(5).Barline(0);
      testsupport::ChordDiagramFields c;
      c.grid = c.name = true;
      const int frets[6] = {7, 3, 2, 0, 1, 0};  // C major, open
      for (int i = 0; i < 6; ++i) c.strings[i] = frets[i];
      s.ChordDiagram(c);
      s.Group(Spanner(kGroupSlur, 64)).Chord(Chord(12)).RelativeText(kMiscLyric, 0, -10, u"ling");
      s.Chord(Chord(13)).RelativeText(kMiscStaffText, 0, 12, u"dolce \u00e9").Chord(Chord(14))
          .Chord(Chord(15)).Barline(system ? 7 : 3);

      ChordFields tab;
      tab.notes = {testsupport::TabNoteByte(0, 0), testsupport::TabNoteByte(2, 1),
                   testsupport::TabNoteByte(2, 2)};
      score.Slot(2).StavePosition(50, y + 100).Clef(10).TimeSig(4, 5).Chord(tab).Chord(tab)
          .Rest(6).Barline(0).Chord(tab).Rest(6).Barline(0);

      auto& b = score.Slot(3);
      b.StavePosition(50, y + 200);
      if (page == 1 || system == 0)
        b.Clef(7).KeySig(3, false).TimeSig(4, 5).Chord(Chord(10, 7)).Barline(0).Chord(Chord(11, 7))
            .Barline(0);
      score.EndSystem();
    }
    score.EndPage();
  }
  score.EndScore();
  score.Install();
  StaveNumLines[2] = 6;
  TabStave[2] = 1;
  SetName(1, u"Fl\u00fbte \u00e0 bec");
  SetName(2, u"Guitare \u00e9lectrique");
  SetName(3, u"\u0412\u0438\u043e\u043b\u043e\u043d\u0447\u0435\u043b\u044c");
}

std::vector<std::string> TwoPagesThreeStavesStrings() {
  std::vector<std::string> out;
  for (int page = 0; page < 2; ++page) {
    out.push_back(page ? "text Zweiter Satz" : "text Sonate f\u00fcr Fl\u00f6te");
    out.push_back(page ? "text 2" : "text 1");
    for (int system = 0; system < 2; ++system)
      for (const char* s :
           {"lyrc Fr\u00fch-", "chrd C", "gtgr x32010", "lyrc ling", "text dolce \u00e9"})
        out.push_back(s);
  }
  return out;
}

// Lyrics of three verses on one note and of two written bottom verse
// first, grace notes, a second voice, a triplet of rests, page texts after
// the staves' streams, a grid-only diagram on a four-string tab stave, a
// small stave with a multi-bar rest; control codes in a part name.
void VersesTabAndSmallStave() {
  ScoreBuilder score(4);
  for (int system = 0; system < 2; ++system) {
    int y = 200 + 400 * system;
    auto& s = score.Slot(1);
    s.StavePosition(50, y).Clef(1).TimeSig(3, 5);
    ChordFields g1 = Beamed(14, true), g2 = Beamed(15, false);
    g1.duration = g2.duration = 3;
    g1.small = g1.grace = g2.small = g2.grace = true;
    s.Chord(g1).Chord(g2);
    s.Chord(Chord(14))
        .RelativeText(kMiscLyric, 0, -10, u"one")
        .RelativeText(kMiscLyric, 0, -16, u"zwei")
        .RelativeText(kMiscLyric, 0, -22, u"trois");
    ChordFields low = Chord(10);
    low.voice = 1;
    low.sameTime = true;
    low.stemDown = true;
    s.Chord(low).RelativeText(kMiscRehearsal, -2, 12, u"A")
        .RelativeText(kMiscTechnique, 0, 9, u"pizz.");
    s.Hairpin(kMiscDiminuendo, 0, -4, 60, -4, 3);
    testsupport::RestFields r;
    r.duration = 4;
    s.Group(Triplet()).Rest(r).Rest(r).Rest(r);
    s.Chord(Chord(16))
        .RelativeText(kMiscLyric, 0, -16, u"drei")
        .RelativeText(kMiscLyric, 0, -10, u"eins")
        .Barline(0);
    s.Group(Spanner(kGroupSlur, 96)).Chord(Chord(12, 6)).Barline(0).Chord(Chord(13, 6)).Rest(5)
        .Barline(system ? 7 : 0);

    testsupport::ChordDiagramFields grid;
    grid.grid = true;
    grid.baseFret = 3;
    const int frets[6] = {7, 1, 3, 3, 3, 1};
    for (int i = 0; i < 6; ++i) grid.strings[i] = frets[i];
    ChordFields tab;
    tab.notes = {testsupport::TabNoteByte(3, 0), testsupport::TabNoteByte(5, 3)};
    score.Slot(2).StavePosition(50, y + 100).Clef(10).TimeSig(3, 5).ChordDiagram(grid).Chord(tab)
        .Rest(6).Barline(0).Rest(7).Barline(0).Rest(7).Barline(0);

    score.Slot(3).StavePosition(50, y + 200).Clef(7).TimeSig(3, 5)
        .RelativeText(kMiscDynamic, 0, -8, u"pp").Chord(Chord(10, 6)).Chord(Chord(10, 5)).Barline(0)
        .MultiRest(2).Barline(0);
    score.EndSystem();
  }
  score.Slot(0).AbsoluteText(kMiscComposer, 800, 60, u"J. S. B\u00e4ch");
  score.EndPage().EndScore();
  score.Install();
  StaveNumLines[2] = 4;
  TabStave[2] = 1;
  SmallStave[3] = 1;
  SetName(1, u"Vln\x0d I \u00e9\u00e8");
  SetName(2, u"Basse \u00e0 4");
  SetName(3, u"\u00c9\u00e9");
}

std::vector<std::string> VersesTabAndSmallStaveStrings() {
  std::vector<std::string> out{"text J. S. B\u00e4ch"};
  for (int system = 0; system < 2; ++system)
    for (const char* s : {"lyrc one", "lyrc zwei", "lyrc trois", "text A", "text pizz.",
                          "lyrc eins", "lyrc drei", "gtgr x46664", "text 2"})
      out.push_back(s);
  return out;
}

// Spanners cut by a system break or by the stave's end, a beam in each of
// two voices with a grace note inside, a beam over a rest; no texts at all.
void SpannersAcrossSystems() {
  ScoreBuilder score(2);
  auto& s = score.Slot(1);
  s.StavePosition(50, 200).Clef(1).TimeSig(4, 5).Rest(5).Rest(5).Chord(Chord(12));
  s.Hairpin(kMiscCrescendo, 0, -5, 200, -5, 2).Group(Spanner(kGroupSlur, 128))
      .Group(Spanner(kGroupTie, 0)).Chord(Beamed(14, true)).Chord(Beamed(15, false)).Barline(0);
  s.Rest(5).Rest(5).Rest(5).Group(Triplet()).Chord(Beamed(14, true)).Chord(Beamed(15, false))
      .Barline(0);
  score.EndSystem();
  s.StavePosition(50, 600).Chord(Beamed(16, false)).Chord(Beamed(17, false)).Rest(5).Rest(5).Rest(5)
      .Barline(0);
  ChordFields upper = Beamed(10, true, 1), lower = Beamed(11, false, 1);
  upper.sameTime = true;
  ChordFields grace = Chord(16, 3);
  grace.small = grace.grace = true;
  s.Chord(Beamed(14, true)).Chord(upper).Chord(grace).Chord(Beamed(15, false)).Chord(lower).Rest(4)
      .Rest(5).Rest(5).Rest(4).Barline(0);
  testsupport::RestFields r;
  r.duration = 4;
  // A slur and a hairpin that start on the stave's last rest: no end node.
  s.Chord(Beamed(14, true)).Rest(r).Chord(Beamed(16, false)).Rest(5).Rest(5)
      .Group(Spanner(kGroupSlur, 64)).Hairpin(kMiscDiminuendo, 0, -5, 30, -5, 2).Rest(4)
      .Barline(0);
  score.EndSystem().EndPage().EndScore();
  score.Install();
  SetName(1, u"Oboe");
}

TEST_F(NiffExportTest, RichScoresPassTheCheckerAndResolveEveryString) {
  const RichScore cases[] = {
      {"two pages, three staves", TwoPagesThreeStaves,
       {"Fl\u00fbte \u00e0 bec|Fl\u00fb. \u00e0 bec", "Guitare \u00e9lectrique|Gui. \u00e9le.",
        "??????????|???."},  // beyond the file's code page
       TwoPagesThreeStavesStrings(),
       {"beam", "tie", "slur", "tupl", "hrpn"},
       12},
      {"verses, tab and a small stave", VersesTabAndSmallStave,
       {"Vln I \u00e9\u00e8|Vln I \u00e9\u00e8", "Basse \u00e0 4|Bas. \u00e0 4",
        "\u00c9\u00e9|\u00c9\u00e9"},
       VersesTabAndSmallStaveStrings(),
       {"slur", "tupl", "hrpn"},
       6},
      {"spanners across systems", SpannersAcrossSystems, {"Oboe|Obo."}, {},
       {"beam", "slur", "tupl", "hrpn"}, 2},
  };
  for (const RichScore& c : cases) {
    SCOPED_TRACE(c.name);
    alerts_.clear();
    c.build();
    {
      std::ofstream old(PosixFile("rich.nif"));
      old << "previous export";
    }
    const std::u16string path = ProgramFile("rich.nif");
    ASSERT_TRUE(SaveNIFFFile(path.c_str())) << ::testing::PrintToString(alerts_);
    EXPECT_TRUE(alerts_.empty()) << ::testing::PrintToString(alerts_);
    EXPECT_EQ(Leaves(), std::vector<std::string>{"rich.nif"});

    std::vector<std::string> facts = Query("rich.nif");
    EXPECT_EQ(Pick(facts, "ok"), std::vector<std::string>{"1"})
        << ::testing::PrintToString(Pick(facts, "error"));
    EXPECT_EQ(Pick(facts, "part"), c.parts);
    EXPECT_EQ(Pick(facts, "string"), c.strings);
    EXPECT_EQ(Pick(facts, "staff").size(), c.staffs);
    std::vector<std::string> kinds;
    for (const std::string& s : Pick(facts, "symbol")) {
      std::istringstream in(s);
      std::string kind, ident, seen, nodes;
      in >> kind >> ident >> seen >> nodes;
      EXPECT_EQ(seen, nodes) << s;
      if (std::find(kinds.begin(), kinds.end(), kind) == kinds.end()) kinds.push_back(kind);
    }
    for (const std::string& kind : c.symbols)
      EXPECT_NE(std::find(kinds.begin(), kinds.end(), kind), kinds.end()) << kind;
  }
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
  EXPECT_EQ(testsupport::ReadFileText(PosixFile("old.nif")), "previous export");
  EXPECT_EQ(Leaves(), std::vector<std::string>{"old.nif"});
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

// A quarter, then a dotted half tied over a break to a half on the same
// stave slot (at `endPos`): the break is a new system or a new page.
void TieOverABreak(bool newPage, int endPos) {
  ScoreBuilder score(2);
  ChordFields dotted = Chord(14, 6);
  dotted.dots = 1;
  score.Slot(1).StavePosition(50, 200).Clef(1).TimeSig(4, 5).Chord(Chord(16))
      .Group(Spanner(kGroupTie, 0)).Chord(dotted).Barline(0);
  score.EndSystem();
  if (newPage) score.EndPage();
  score.Slot(1).StavePosition(50, newPage ? 200 : 400).Clef(1).Chord(Chord(endPos, 6)).Rest(6)
      .Barline(5);
  score.EndSystem().EndPage().EndScore();
  score.Install();
}

// A tie that reaches its note is one symbol of four nodes: after the note,
// at the end of its system, at the start of the next, after the note it ends
// on. One whose next chord lacks the note is not written at all.
TEST_F(NiffExportTest, TieOverABreak) {
  const std::vector<std::string> fourNodes = {"TieDirection,ID,NumberOfNodes",
                                              "ID,MultiNodeEndOfSyst,AnchorOverride",
                                              "ID,MultiNodeStartOfSyst", "ID"};
  const std::vector<std::string> tiedStaffs = {
      "0 sthd,tmsl,clef,time,stem,note,tmsl,stem,note,augd,tie,tmsl,barl,tmsl,tie",
      "1 sthd,tie,tmsl,clef,stem,note,tie,tmsl,rest,tmsl,barl,tmsl"};
  const std::vector<std::string> untiedStaffs = {
      "0 sthd,tmsl,clef,time,stem,note,tmsl,stem,note,augd,tmsl,barl,tmsl",
      "1 sthd,tmsl,clef,stem,note,tmsl,rest,tmsl,barl,tmsl"};
  struct Case {
    const char* name;
    bool newPage;
    int endPos;
    std::vector<std::string> symbols, nodes, staffs;
  } cases[] = {
      {"system break", false, 14, {"tie 0 4 4"}, fourNodes, tiedStaffs},
      {"page break", true, 14, {"tie 0 4 4"}, fourNodes, tiedStaffs},
      {"other note after the break", false, 15, {}, {}, untiedStaffs},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TieOverABreak(c.newPage, c.endPos);
    const std::u16string path = ProgramFile("tie.nif");
    ASSERT_TRUE(SaveNIFFFile(path.c_str()));
    EXPECT_TRUE(alerts_.empty()) << ::testing::PrintToString(alerts_);
    std::vector<std::string> facts = Query("tie.nif");
    EXPECT_EQ(Pick(facts, "ok"), std::vector<std::string>{"1"})
        << ::testing::PrintToString(Pick(facts, "error"));
    EXPECT_EQ(Pick(facts, "symbol"), c.symbols);
    EXPECT_EQ(Pick(facts, "tienode"), c.nodes);
    EXPECT_EQ(Pick(facts, "staff"), c.staffs);
  }
}

TEST_F(NiffExportTest, UnwritableFolderFailsWithoutSaving) {
  BuildScore(u"Flute");
  const std::u16string path = ProgramFile("missing/out.nif");
  EXPECT_FALSE(SaveNIFFFile(path.c_str()));
  EXPECT_FALSE(outputSaved);
}

}  // namespace
