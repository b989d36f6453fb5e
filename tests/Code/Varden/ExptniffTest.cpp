// The engine's NIFF writer: the setup section's bytes, the string and font
// tables, the data section's chunks (clefs, grace offsets, slurs over a
// system break, grey notes, invented staves), the failures; every file
// through the structure checker (tests/export/niffio/niffcheck.py).
#include "Code/Varden/Exptniff.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "Code/Varden/Exptutil.h"
#include "Code/Varden/Intmath.h"
#include "Code/Varden/Mscrptio.h"
#include "Code/Varden/Mscrutil.h"
#include "Code/Varden/Outstage.h"
#include "support/core/RunTool.h"
#include "ScoreBuilder.h"
#include "support/core/TempFolder.h"
#include "VardenFixture.h"

namespace {

// Builds small scores in memory, has the NIFF writer put them on disk, and judges each file by its
// raw bytes and by the text lines that a Python checker prints for it. Makers such as this one
// fill a single bar item, which Put inserts in a bar. Prepare readies the finished score for
// output, and Write exports it, reads the bytes back and runs the checker, so the order is build,
// Prepare, Write. Tests that set links or flags by hand do so between Prepare and Write. TearDown
// drops the writer's state before it frees the score.
MScriptBarItem Note(int column, int p, int shape = Solid, bool up = true) {
  MScriptBarItem it{};
  it.kind = MSCRIPT_CHORD;
  MScriptChord& c = it.chord;
  mscrptio_filldefaultchord(&c);
  c.notes[0].p = p;
  c.notes[0].shape = (unsigned char)shape;
  c.stemup = up ? 1 : 0;
  // Smaller p is higher on the stave, so an up stem subtracts: a head at p 0 has its flag at p -7,
  // one octave away, and a down stem has it at p 7.
  c.flagposn = {mscrptio_noteposntostaver(up ? p - 7 : p + 7), column};
  c.headend = p;
  // The column doubles as the beam's id, so notes at different columns of a stave never share a
  // beam.
  c.beam.id = column;
  return it;
}
MScriptBarItem TSig(int top, int bottom, int column = 20) {
  MScriptBarItem it{};
  it.kind = MSCRIPT_TIMESIG;
  it.timesig.top = top;
  it.timesig.bottom = bottom;
  // Row 32 is the middle of a stave 64 units high.
  it.timesig.centre = {32, column};
  return it;
}
// The position is given apart from the shape, so that one shape can stand on different lines: Bass
// at -2 is the usual F clef and Bass at 0 a baritone clef.
MScriptBarItem Clef(int shape, int pitchposn, int column) {
  MScriptBarItem it{};
  it.kind = MSCRIPT_CLEF;
  it.clef.shape = (unsigned char)shape;
  it.clef.pitchposn = pitchposn;
  it.clef.centre = {32, column};
  return it;
}

std::string Read(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// The newline that ends the text adds no empty line after it, and empty text gives an empty list.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// The lines of the checker's walk that begin with `prefix`.
std::vector<std::string> With(const std::vector<std::string>& lines, const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& l : lines)
    if (l.compare(0, prefix.size(), prefix) == 0) out.push_back(l);
  return out;
}

class Exptniff : public VardenTest {
 protected:
  // The test of text heights makes the same three clean-up calls itself, because it builds more
  // than one score within a single test.
  void TearDown() override {
    exptniff_tidyup();
    exptutil_tidyup();
    b_.Free();
    VardenTest::TearDown();
  }
  // The page is fixed at 0; y is the system, k the stave and b the bar.
  void Put(int y, int k, int b, const MScriptBarItem& it) { mscrutil_insertsymbol(&b_.Bar(0, y, k, b), &it); }
  void Prepare() { ASSERT_EQ(preparescoreforsdkoutput(&b_.score), nullptr); }
  // Written (grey notes as asked) and walked by the checker; the walk's
  // lines, the first "ok 1" when the file is sound.
  std::vector<std::string> Write(bool grey = true, const std::string& name = "out.nif") {
    const std::string path = dir_.Path(name);
    const char* tag = grey ? exptNIFFg_mscripttofile(&b_.score, path.c_str())
                           : exptNIFFm_mscripttofile(&b_.score, path.c_str());
    // The tag is streamed only when the check fails, which is just when it is not null.
    EXPECT_EQ(tag, nullptr) << tag;
    bytes_ = Read(path);
    // The walking script is given the structure checker's path as its first argument and the
    // written file as its second.
    const testsupport::ToolResult r = testsupport::RunProgram(
        "/usr/bin/python3", {TM_SOURCE_DIR "/tests/Code/Varden/niffitems.py",
                             TM_SOURCE_DIR "/tests/export/niffio/niffcheck.py", path});
    // A checker that stops with an error fails the test here and shows its error output, even if
    // it had printed some lines.
    EXPECT_EQ(r.status, 0) << r.err;
    return Lines(r.out);
  }
  // A one-system score of `staves` staves of `bars` bars of four crotchets.
  void Simple(int staves, int bars) {
    // The outer braces hold the pages and the inner ones the staves of each system: {{2}} is one
    // page with one system of two staves, {{1, 1}} one page with two systems of one stave.
    b_.Make({{staves}}, bars);
    Put(0, 0, 0, TSig(4, 4));
    // Bars are 1000 columns apart and crotchets 200, so the second note of bar 1 stands at column
    // 1000 + 100 + 200 = 1300.
    for (int k = 0; k < staves; ++k)
      for (int b = 0; b < bars; ++b)
        for (int i = 0; i < 4; ++i) Put(0, k, b, Note(1000 * b + 100 + 200 * i, 0));
  }
  ScoreBuilder b_;
  testsupport::TempFolder dir_{"tm-exptniff"};
  // Holds the file of the latest Write only; each call replaces it.
  std::string bytes_;
};

TEST_F(Exptniff, TheSetupSectionOfTwoStavesWithoutLyricsOrTexts) {
  Simple(2, 1);
  Prepare();
  // With no grey notes in the score both writers must meet the same expectations.
  for (bool grey : {true, false}) {
    const std::vector<std::string> lines = Write(grey);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "ok 1") << (lines.size() > 1 ? lines[1] : "");
    // The information chunk, byte for byte.
    const std::string nnfo("nnfo\0\0\0\x0E" "6b\0\0\0\0\0\0\x02\x01\x02\xD0\xFF\xFF", 22);
    // The 22 bytes are a four-letter id, a length of 14 with its high byte first, and the 14 bytes
    // it counts. The length is passed because the zeros would end a C string early, and the
    // literal is split after \x0E because the hex escape would otherwise swallow the "6b".
    EXPECT_NE(bytes_.find(nnfo), std::string::npos);
    // The chunk length table: 584 bytes (73 entries), INFO ids first.
    const size_t clt = bytes_.find("clt ");
    ASSERT_NE(clt, std::string::npos);
    // 0x0248 is 2 x 256 + 72 = 584, or 73 entries of 8 bytes. The first entry follows the chunk's
    // id and length, at offset 8.
    EXPECT_EQ(bytes_.substr(clt + 4, 4), std::string("\0\0\x02\x48", 4));
    EXPECT_EQ(bytes_.substr(clt + 8, 4), "IART");
    EXPECT_EQ(With(lines, "ISFT").size(), 1u);
    EXPECT_NE(bytes_.find(std::string("ISFT\0\0\0\x0AQuillmar2\0", 18)), std::string::npos);
    // "?*?" names offset 0; two staves name four parts.
    const size_t stbl = bytes_.find("stbl", clt + 592);
    // The search began 8 + 584 = 592 bytes after the start of the table, past its end, so an id
    // listed in the table cannot be mistaken for the chunk itself.
    ASSERT_NE(stbl, std::string::npos);
    EXPECT_EQ(bytes_.substr(stbl + 8, 4), std::string("?*?\0", 4));
    // The closing zero makes the match end where the stored name ends, so "Part_1" would not be
    // satisfied by a longer name such as "Part_10".
    for (const char* name : {"Part_1", "Part_2", "Part_3", "Part_4"})
      EXPECT_NE(bytes_.find(std::string(name) + '\0'), std::string::npos) << name;
    EXPECT_EQ(bytes_.find(std::string("Part_5") + '\0'), std::string::npos);
    // Two parts of one stave each, no verse tags.
    const std::vector<std::string> parts = With(lines, "part");
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_NE(parts[0].find(" 14 0 "), std::string::npos) << parts[0];
    EXPECT_EQ(parts[0].find("LyricVerseOffset"), std::string::npos) << parts[0];
    // No lyrics: both lyric fonts are twips(40): 40/16 spacings of 20 px
    // at 300 dpi are 12 points.
    const std::vector<std::string> fonts = With(lines, "fntd");
    ASSERT_EQ(fonts.size(), 2u);
    // 40/16 x 20 px is 50 px, a sixth of an inch at 300 dpi, so 12 points or 240 twips.
    EXPECT_NE(fonts[0].find(" 240 0 -1 0 "), std::string::npos) << fonts[0];
    EXPECT_NE(fonts[1].find(" 240 0 -1 2 "), std::string::npos) << fonts[1];
    // Four note chunks a stave, each a crotchet on the middle line.
    const std::vector<std::string> notes = With(lines, "note");
    ASSERT_EQ(notes.size(), 8u);
    EXPECT_NE(notes[0].find(" 4 4 1/4 | PartID=0 VoiceID=0"), std::string::npos) << notes[0];
    EXPECT_NE(With(lines, "pghd")[0].find("Private=bm"), std::string::npos);
  }
}

TEST_F(Exptniff, ChordSymbolsWriteTheirFlatsAsAtSigns) {
  MScriptStaveText t;
  mscrptio_filldefaultstavetext(&t);
  std::strcpy(t.text$, "Bb7/Ab");
  char out[MSCRIPT_STAVETEXTSIZE];
  t.type = 1;
  exptniff_convertstexttonifftext(&t, out);
  // Each b turns into @, the one after the slash too; type 0 leaves the same text alone.
  EXPECT_STREQ(out, "B@7/A@");
  t.type = 0;
  exptniff_convertstexttonifftext(&t, out);
  EXPECT_STREQ(out, "Bb7/Ab");
  t.type = 1;
  std::strcpy(t.text$, "Cmaj7 over a long bass line of text");
  exptniff_convertstexttonifftext(&t, out);
  // The text has 35 characters and is cut to 31.
  EXPECT_EQ(std::strlen(out), 31u);
}

TEST_F(Exptniff, TextHeightsCloseTogetherShareAFont) {
  const struct {
    int second;
    size_t fonts;
  } cases[] = {{42, 2}, {48, 3}};  // 40 itself gives the lyric font's twips(40)
  // The counts include the two lyric fonts. Height 42 is only 5% above 40 and adds no font, while
  // 48 is 20% above and needs a third.
  for (const auto& c : cases) {
    Simple(1, 1);
    MScriptStave& st = b_.Stave(0, 0, 0);
    for (int h : {40, c.second}) {
      MScriptStaveText& t = ScoreBuilder::Append(&st.texts, &st.noftexts);
      mscrptio_filldefaultstavetext(&t);
      t.height = h;
      t.abot = -40;
      t.c0 = 100;
      t.c1 = 300;
      std::strcpy(t.text$, h == 40 ? "cantabile" : "dolce");
    }
    Prepare();
    const std::vector<std::string> lines = Write();
    EXPECT_EQ(lines[0], "ok 1");
    EXPECT_EQ(With(lines, "fntd").size(), c.fonts) << c.second;
    exptniff_tidyup();
    exptutil_tidyup();
    b_.Free();
  }
}

TEST_F(Exptniff, AtMostAHundredFontsFromTwoHundredSizeStyles) {
  Simple(1, 1);
  MScriptStave& st = b_.Stave(0, 0, 0);
  // 150 heights each over a tenth above the last (a font each), then 100
  // more close together: 250 size-styles, of which 200 are kept, and at
  // most 100 fonts.
  double h = 16;
  for (int k = 0; k < 250; ++k, h *= 1.106) {
    MScriptStaveText& t = ScoreBuilder::Append(&st.texts, &st.noftexts);
    mscrptio_filldefaultstavetext(&t);
    // At k 149 h is about 53 million, which still fits an int. From k 150 on h is no longer read,
    // and the heights are 1150 to 1249.
    t.height = k < 150 ? int(h) : 1000 + k;
    t.abot = -40;
    t.c0 = 100;
    std::snprintf(t.text$, sizeof t.text$, "t%d", k);
  }
  Prepare();
  const std::vector<std::string> lines = Write();
  EXPECT_EQ(lines[0], "ok 1") << (lines.size() > 1 ? lines[1] : "");
  EXPECT_EQ(With(lines, "fntd").size(), 100u);
}

// An F clef on the middle line (a baritone clef) stands at staff step 4.
TEST_F(Exptniff, AnFClefOnTheMiddleLineIsAtStepFour) {
  b_.Make({{1}}, 1);
  Put(0, 0, 0, Clef(Bass, 0, 10));
  Put(0, 0, 0, TSig(4, 4, 30));
  for (int i = 0; i < 4; ++i) Put(0, 0, 0, Note(100 + 200 * i, 0));
  Prepare();
  const std::vector<std::string> lines = Write();
  EXPECT_EQ(lines[0], "ok 1");
  const std::vector<std::string> clefs = With(lines, "clef");
  ASSERT_EQ(clefs.size(), 1u);
  // Steps count up from the bottom line, two to a spacing, so the middle line is step 4 and the
  // step is 4 - pitchposn: 0 gives 4 here, and -2 gives 6 in the next test.
  EXPECT_NE(clefs[0].find(" 2 4 0 | AbsPlacement="), std::string::npos) << clefs[0];
}

TEST_F(Exptniff, AnFClefSitsOnTheFourthLineAndGraceOffsetsCountBack) {
  b_.Make({{1}}, 1);
  Put(0, 0, 0, Clef(Bass, -2, 10));
  Put(0, 0, 0, TSig(4, 4, 30));
  // Both graces stand left of the first full-size note at column 100, so they belong to that note.
  MScriptBarItem g1 = Note(80, 0, Grace), g2 = Note(90, 1, Grace);
  g1.chord.nflags = g2.chord.nflags = 1;
  Put(0, 0, 0, g1);
  Put(0, 0, 0, g2);
  for (int i = 0; i < 4; ++i) Put(0, 0, 0, Note(100 + 200 * i, 0));
  Prepare();
  const std::vector<std::string> lines = Write();
  EXPECT_EQ(lines[0], "ok 1");
  const std::vector<std::string> clefs = With(lines, "clef");
  ASSERT_EQ(clefs.size(), 1u);
  // Shape 2 at staff step 6, three spacings (144 NIFF units) above the
  // bottom line; the stave's very first item is not small.
  EXPECT_NE(clefs[0].find(" 2 6 0 | AbsPlacement="), std::string::npos) << clefs[0];
  // Step 6 is three spacings of 48 units; the sign is negative because upwards is negative.
  EXPECT_NE(clefs[0].find(",-144"), std::string::npos) << clefs[0];
  EXPECT_EQ(clefs[0].find("SmallSize"), std::string::npos);
  // No key signature in the first bar: one of code 0 after the clef.
  const std::vector<std::string> keys = With(lines, "keys");
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_NE(keys[0].find(" 0 | AbsPlacement=0,0"), std::string::npos) << keys[0];
  std::vector<std::string> grace;
  for (const std::string& l : With(lines, "stem"))
    if (l.find("GraceNote") != std::string::npos) grace.push_back(l.substr(l.find("GraceNote")));
  ASSERT_EQ(grace.size(), 2u);
  // The offsets count back from the main note in steps of 1/32: the grace further from it has
  // -2/32, the nearer one -1/32.
  EXPECT_EQ(grace[0].substr(0, 15), "GraceNote=-2/32");
  EXPECT_EQ(grace[1].substr(0, 15), "GraceNote=-1/32");
}

TEST_F(Exptniff, ASlurOverASystemBreakHasFourNodesOfOneId) {
  b_.Make({{1, 1}}, 1);
  Put(0, 0, 0, TSig(4, 4));
  for (int y = 0; y < 2; ++y)
    for (int i = 0; i < 4; ++i) Put(y, 0, 0, Note(100 + 200 * i, 0));
  // The first half starts at the last note, column 700, and runs out to the system's end; the
  // second comes in from column 0.
  MScriptSlurEtc& a = b_.AddSlur(0, 0, {-20, 700}, {-20, 1000}, 20);
  a.rightpartner = 0;
  MScriptSlurEtc& b = b_.AddSlur(0, 1, {-20, 0}, {-20, 310}, 20);
  b.leftpartner = 0;
  Prepare();
  // The ends as the attach step links them.
  MScriptSlurEtc& s0 = b_.Sys(0, 0).slurs[0];
  MScriptSlurEtc& s1 = b_.Sys(0, 1).slurs[0];
  // A bar's last item is its barline, so nofitems - 2 is the chord just before it.
  const int last = b_.Bar(0, 0, 0, 0).nofitems - 2, second = 2;
  s0.leftstave = 0, s0.leftbar = 0, s0.leftitem = last, s0.leftnote = 0;
  // A stave of -1 means that the slur has no end on this system; the partner is then the index of
  // its other half in the neighbouring system's list.
  s0.rightstave = -1, s0.rightpartner = 0, s0.tie = 0;
  s1.leftstave = -1, s1.leftpartner = 0, s1.tie = 0;
  s1.rightstave = 0, s1.rightbar = 0, s1.rightitem = second, s1.rightnote = 0;
  const std::vector<std::string> lines = Write();
  EXPECT_EQ(lines[0], "ok 1");
  const std::vector<std::string> slurs = With(lines, "slur");
  // The nodes are the start, the end of the first system, the start of the second and the final
  // end. Only the first states how many there are, and the shared ID ties them together.
  ASSERT_EQ(slurs.size(), 4u);
  EXPECT_NE(slurs[0].find("ID=0 NumberOfNodes=4 TieDirection=2"), std::string::npos) << slurs[0];
  EXPECT_NE(slurs[1].find("ID=0 MultiNodeEndOfSyst= AnchorOverride=tmsl"), std::string::npos) << slurs[1];
  EXPECT_NE(slurs[2].find("ID=0 MultiNodeStartOfSyst="), std::string::npos) << slurs[2];
  EXPECT_NE(slurs[3].find("ID=0 AbsPlacement"), std::string::npos) << slurs[3];
  // A slur with neither a right end nor a partner is left out.
  s0.rightpartner = -1;
  // With both links cut, the first half has no right end and the second no left end, so neither is
  // written.
  s1.leftpartner = -1;
  EXPECT_TRUE(With(Write(true, "none.nif"), "slur").empty());
}

TEST_F(Exptniff, GreyChordsOnlyWithTheGreyWriterAndInventedStavesInvisible) {
  Simple(1, 1);
  Prepare();
  // A chord with an impossible time is what the writers treat as grey: the grey writer keeps all
  // four notes, the other writes three.
  b_.Bar(0, 0, 0, 0).items[2].chord.time = impossibleniffrat();
  b_.Stave(0, 0, 0).invented = 1;
  EXPECT_EQ(With(Write(true), "note").size(), 4u);
  const std::vector<std::string> lines = Write(false);
  EXPECT_EQ(lines[0], "ok 1");
  EXPECT_EQ(With(lines, "note").size(), 3u);
  EXPECT_NE(With(lines, "sthd")[0].find("Invisible="), std::string::npos);
}

TEST_F(Exptniff, LyricsGiveVerseTagsAndAnExtenderNamesTheMissingString) {
  Simple(1, 1);
  MScriptLyricLine& line = b_.AddLyricLine(0, 0, 0);
  line.abot = 128;
  line.height = 40;
  ScoreBuilder::AddSyllable(line, "la", 110);
  MScriptLyricElement& ext = ScoreBuilder::AddSyllable(line, "_", 310);
  ext.extender = 1;
  Prepare();
  const std::vector<std::string> lines = Write();
  EXPECT_EQ(lines[0], "ok 1");
  // One verse, its offset units(128 - 64) = 192.
  EXPECT_NE(With(lines, "part")[0].find("LyricVerseOffset=192,0"), std::string::npos) << With(lines, "part")[0];
  const std::vector<std::string> lyrics = With(lines, "lyrc");
  ASSERT_EQ(lyrics.size(), 2u) << (lines.size() > 1 ? lines[1] : "");
  EXPECT_NE(lyrics[0].find("[la]"), std::string::npos) << lyrics[0];
  // The extender's own "_" is not used: it refers to string offset 0, where the table keeps "?*?".
  EXPECT_NE(lyrics[1].find(" 0 0 [?*?]"), std::string::npos) << lyrics[1];
}

TEST_F(Exptniff, FailuresAnswerTheirTagsAndKeepTheOldFile) {
  Simple(1, 1);
  Prepare();
  EXPECT_STREQ(exptNIFFg_mscripttofile(&b_.score, "/nonexistent/x.nif"), "Xopenniff");
  const std::string path = dir_.Path("keep.nif");
  { std::ofstream(path) << "old"; }
  struct rlimit saved;
  getrlimit(RLIMIT_FSIZE, &saved);
  // Writing past the size limit raises SIGXFSZ, which by default ends the process; ignored, it
  // lets the write fail with an error that the writer can report.
  void (*oldhandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit lim = saved;
  // Only the soft limit is lowered, since an ordinary process could not raise a lowered hard limit
  // again.
  lim.rlim_cur = 100;
  setrlimit(RLIMIT_FSIZE, &lim);
  const char* tag = exptNIFFm_mscripttofile(&b_.score, path.c_str());
  // The limit is lifted before the old handler returns and before any check runs, so that the test
  // program's own output is not caught by it.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldhandler);
  EXPECT_STREQ(tag, "Xwritniff");
  EXPECT_EQ(Read(path), "old");
  EXPECT_TRUE(Read(path + ".part").empty());
  // The tidy-up takes any number of calls.
  exptniff_tidyup();
  exptniff_tidyup();
}

TEST_F(Exptniff, ABarOfMoreThanAHundredItemsIsWrittenWhole) {
  b_.Make({{1}}, 1);
  Put(0, 0, 0, TSig(4, 4));
  // The last rest stands at column 20 + 7 x 127 = 909, and 128 rests of 1/128 fill the 4/4 bar
  // exactly.
  for (int i = 0; i < 128; ++i) {
    MScriptBarItem n = Note(20 + 7 * i, i % 5, Solid);
    n.chord.notes[0].shape = HDSQuaverRest;  // 128 rests of 1/128
    Put(0, 0, 0, n);
  }
  Prepare();
  const std::vector<std::string> lines = Write();
  EXPECT_EQ(lines[0], "ok 1");
  EXPECT_EQ(With(lines, "rest").size(), 128u);
}

}  // namespace
