// The score text file: hand-written files read and write back byte for
// byte, a model at the limits of every field survives a round trip, and
// every malformed file gives its own tag with nothing left allocated.
#include <sys/resource.h>

#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Code/Varden/Heapmem.h"
#include "Code/Varden/Intmath.h"
#include "Code/Varden/Mscrptio.h"
#include "VardenFixture.h"
#include "support/core/Files.h"

namespace {

const std::string kData = std::string(TM_TEST_DATA) + "/mro/";

// Gives each test a folder of its own and a score separate from the global one. The usual path is
// a file read into score_, written out again and compared as text.
class ScoreFile : public VardenTest {
 protected:
  void SetUp() override {
    VardenTest::SetUp();
    // A writable array, because mkdtemp replaces the X's in place.
    char t[] = "/tmp/tm-mro-XXXXXX";
    ASSERT_NE(mkdtemp(t), nullptr);
    dir_ = t;
    // TearDown tidies the score even if the test never read one, so its pointers must start out
    // null.
    std::memset(&score_, 0, sizeof score_);
  }
  void TearDown() override {
    mscrptio_tidyup(&score_);
    // With an error code passed in, a failed removal does not throw out of TearDown.
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
    VardenTest::TearDown();
  }
  std::string Path(const std::string& leaf) const { return dir_ + "/" + leaf; }
  // The file `path` read into score_ and written again.
  std::string Resave(const std::string& path) {
    const char* tag = mscrptio_inputscore(&score_, path.c_str());
    // The tag is streamed only when the expectation fails, and then it is not null.
    EXPECT_EQ(tag, nullptr) << path << ": " << tag;
    EXPECT_EQ(mscrptio_outputscore(&score_, Path("out.mro").c_str()), nullptr);
    return testsupport::ReadFileText(Path("out.mro"));
  }

  // Stays loaded after Resave so that tests can look at its fields. A test that reads another file
  // afterwards tidies it first if it holds pages.
  MScriptScore score_;
  std::string dir_;
};

// Follows the first entry at each level without checking, so the score must have at least one bar.
MScriptBar& FirstBar(MScriptScore& s) { return s.pages[0].systems[0].staves[0].bars[0]; }

TEST_F(ScoreFile, HandWrittenFilesWriteBackByteForByte) {
  for (const char* leaf : {"quote-title.mro", "barline-only.mro", "every-value.mro"}) {
    EXPECT_EQ(Resave(kData + leaf), testsupport::ReadFileText(kData + leaf)) << leaf;
    mscrptio_tidyup(&score_);
  }
}

TEST_F(ScoreFile, ValuesAsRead) {
  Resave(kData + "quote-title.mro");
  EXPECT_STREQ(score_.title$, "The \"Lark\" Ascending");
  EXPECT_EQ(score_.nofpages, 0);
  EXPECT_EQ(score_.pages, nullptr);
  EXPECT_EQ(score_.preedit, 1);

  Resave(kData + "barline-only.mro");
  ASSERT_EQ(FirstBar(score_).nofitems, 1);
  EXPECT_EQ(FirstBar(score_).items[0].kind, MSCRIPT_BARLINE);
  EXPECT_TRUE(niffratisimpossible(FirstBar(score_).bartime));
  EXPECT_EQ(score_.miditempo, 96);
  mscrptio_tidyup(&score_);

  Resave(kData + "every-value.mro");
  ASSERT_EQ(score_.nofpages, 2);
  const MScriptStave& st = score_.pages[0].systems[0].staves[0];
  EXPECT_EQ(st.floatingsymbols[7].type, OrnamentInvertedTurn);
  // Dynamic types run from 0 to 18, so this entry is the last of them.
  EXPECT_EQ(st.dynamics[18].type, Dyn_sfpp);
  EXPECT_STREQ(st.texts[0].text$, "Allegro, ma non \"troppo\"");
  // 7 clefs, a key, a time signature, 3 chords and the barline, sorted.
  const MScriptBar& bar = st.bars[0];
  // Clefs take 0 to 6, the key 7, the time signature 8, the chords 9 to 11 and the barline 12.
  ASSERT_EQ(bar.nofitems, 13);
  EXPECT_EQ(bar.items[7].kind, MSCRIPT_KEYSIG);
  EXPECT_EQ(bar.items[8].kind, MSCRIPT_TIMESIG);
  EXPECT_EQ(bar.items[10].chord.notes[4].shape, InvisibleRest);
  EXPECT_EQ(getniffrattop(bar.items[10].chord.tuplettransform), 2);
  EXPECT_EQ(getniffratbottom(bar.items[10].chord.tuplettransform), 3);
  EXPECT_EQ(score_.pages[0].systems[0].slurs[0].radius, -300);
}

TEST_F(ScoreFile, ReaderOnlyAndUnknownFieldsAreReadButNeverWritten) {
  const std::string plain = testsupport::ReadFileText(kData + "barline-only.mro");
  // The extra fields do reach the model, as the checks below show, but the writer leaves them out,
  // so the output equals the file that lacks them.
  EXPECT_EQ(Resave(kData + "reader-only.mro"), plain);
  const MScriptBarline& b = FirstBar(score_).items[0].barline;
  EXPECT_EQ(getniffrattop(b.timeslice), 3);
  EXPECT_EQ(getniffratbottom(b.timeslice), 4);
  EXPECT_EQ(b.origcentre.row, 412);
  EXPECT_EQ(b.origcentre.column, 2210);
  // The bar's time is taken from the time slice of its closing barline.
  EXPECT_EQ(mscrptio_actualbartime(&FirstBar(score_)), b.timeslice);
  mscrptio_tidyup(&score_);
  EXPECT_EQ(Resave(kData + "unknown-fields.mro"), plain);
}

TEST_F(ScoreFile, LyricHeightsOfOldFiles) {
  // The version in the file decides the height: 2010 gives 40, and 2011 gives 60, the same as the
  // default filler.
  for (auto c : {std::make_pair("lyric-2010.mro", 40), std::make_pair("lyric-2011.mro", 60)}) {
    ASSERT_EQ(mscrptio_inputscore(&score_, (kData + c.first).c_str()), nullptr);
    EXPECT_EQ(score_.pages[0].systems[0].staves[0].lyriclines[0].height, c.second) << c.first;
    mscrptio_tidyup(&score_);
  }
}

TEST_F(ScoreFile, AFileWithoutVersionDoesNotInheritTheLastOne) {
  ASSERT_EQ(mscrptio_inputscore(&score_, (kData + "lyric-2011.mro").c_str()), nullptr);
  // The header is a global that outlives the read, so the next file could pick up this version
  // unless the reader clears it.
  EXPECT_EQ(mscriptfileheader.version, 2011);
  mscrptio_tidyup(&score_);
  std::string text = testsupport::ReadFileText(kData + "lyric-2011.mro");
  // Thirteen characters are the word, the number and both spaces. If the text were not found,
  // replace would throw and the test would fail here.
  text.replace(text.find("version 2011 "), 13, "");
  // The temporary stream is closed at the end of this statement, so the text is on disk before it
  // is read.
  std::ofstream(Path("noversion.mro")) << text;
  ASSERT_EQ(mscrptio_inputscore(&score_, Path("noversion.mro").c_str()), nullptr);
  EXPECT_EQ(mscriptfileheader.version, 0);
  EXPECT_EQ(score_.pages[0].systems[0].staves[0].lyriclines[0].height, 40);
}

// A model with every record, each field at the limit the file holds.
void LimitScore(MScriptScore* s) {
  mscrptio_filldefaultscore(s);
  std::memset(s->title$, 'T', MSCRIPT_TITLESIZE - 1);
  // A quote inside a quoted text makes the writer and the reader agree on how to mark it.
  s->title$[3] = '"';
  s->miditempo = INT_MAX;
  s->midivelocity = INT_MIN;
  s->midilyrics = s->midirepeats = s->preedit = 1;
  // The lists come from heapmem, since mscrptio_tidyup releases them there; each count is set to
  // match its block.
  heapmem_zalloc(&s->pages, int(sizeof(MScriptPage)));
  s->nofpages = 1;
  MScriptPage& p = s->pages[0];
  p.width = INT_MAX;
  p.height = INT_MIN;
  p.skewangle = -1;
  p.spacing = 65536;
  // One byte short of the array: the last stays zero from heapmem_zalloc and ends the text.
  std::memset(p.imagefpath$, 'p', MSCRIPT_PATHSIZE - 1);
  heapmem_zalloc(&p.systems, int(sizeof(MScriptSystem)));
  p.nofsystems = 1;
  MScriptSystem& y = p.systems[0];
  y.top = INT_MIN;
  heapmem_zalloc(&y.slurs, int(sizeof(MScriptSlurEtc)));
  y.nofslurs = y.slurroom = 1;
  mscrptio_filldefaultsluretc(&y.slurs[0]);
  // Points go to 32767 either way, while plain numbers such as the radius go to the limits of int.
  y.slurs[0].leftpt = {-32767, -32767};
  y.slurs[0].rightpt = {32767, 32767};
  y.slurs[0].radius = INT_MIN;
  heapmem_zalloc(&y.staves, int(sizeof(MScriptStave)));
  y.nofstaves = 1;
  MScriptStave& st = y.staves[0];
  mscrptio_filldefaultstave(&st);
  st.voicessplit = st.joinedtobelow = st.invented = 1;
  st.stavelink = INT_MAX;
  heapmem_zalloc(&st.bars, int(sizeof(MScriptBar)));
  st.nofbars = st.barroom = 1;
  MScriptBar& bar = st.bars[0];
  mscrptio_filldefaultbar(&bar);
  // One item of each kind, with the barline last as the writer demands.
  heapmem_zalloc(&bar.items, 5 * int(sizeof(MScriptBarItem)));
  bar.nofitems = bar.itemroom = 5;
  bar.items[0].kind = MSCRIPT_CLEF;
  bar.items[0].clef.shape = BassDown8;
  bar.items[0].clef.centre = {-32767, 0};
  bar.items[0].clef.pitchposn = INT_MIN;
  bar.items[1].kind = MSCRIPT_KEYSIG;
  bar.items[1].keysig.key = -7;
  bar.items[1].keysig.centre = {32767, 1};
  bar.items[2].kind = MSCRIPT_TIMESIG;
  bar.items[2].timesig = {1, INT_MAX, INT_MIN, {}, {}, {32767, 2}, 0};
  bar.items[3].kind = MSCRIPT_CHORD;
  MScriptChord& c = bar.items[3].chord;
  mscrptio_filldefaultchord(&c);
  c.virtualstem = c.stemslash = 1;
  // A ratio packed by hand, top in the upper 16 bits and bottom in the lower. -32767 masked is
  // 0x8001, giving 0x7FFF8001 in all; without the mask its sign bits would overwrite the top half.
  c.tuplettransform = int32_t((uint32_t(32767) << 16) | (uint32_t(-32767) & 0xFFFFu));
  c.tupletID = INT_MIN;
  c.nofmmrestbars = INT_MAX;
  c.accent = c.staccato = c.marcato = c.staccatissimo = c.tenuto = c.pause = c.upbow = c.downbow = c.trill =
      c.mordent = c.invmordent = 1;
  c.naugdots = 3;
  c.nflags = INT_MAX;
  c.flagposn = {-32767, 3};
  c.headend = INT_MIN;
  c.beam = {0, INT_MIN, 7, -7};  // ids are renumbered from 0 as a bar is read
  c.nofnotes = MSCRIPT_MAXNOTES;
  // The first two values change with i, so every note is distinct and a lost or swapped one would
  // show in the bytes.
  for (int i = 0; i < MSCRIPT_MAXNOTES; ++i)
    c.notes[i] = MScriptNote{INT_MIN + i, INT_MAX - i, {}, NaturalFlat, INT_MIN, {}, {}, InvisibleRest, 1, 0};
  bar.items[4].kind = MSCRIPT_BARLINE;
  bar.items[4].barline.type = ThinThick;
  bar.items[4].barline.leftlinex = INT_MAX;
  bar.items[4].barline.rightlinex = INT_MIN;
  bar.items[4].barline.invented = 1;
  heapmem_zalloc(&st.lyriclines, int(sizeof(MScriptLyricLine)));
  st.noflyriclines = 1;
  mscrptio_filldefaultlyricline(&st.lyriclines[0]);
  heapmem_zalloc(&st.lyriclines[0].elements, int(sizeof(MScriptLyricElement)));
  st.lyriclines[0].nofelements = 1;
  st.lyriclines[0].elements[0].extender = 1;
  // A text of nothing but quotes, the extreme case for quoting.
  std::memset(st.lyriclines[0].elements[0].text$, '"', MSCRIPT_LYRICTEXTSIZE - 1);
  heapmem_zalloc(&st.texts, int(sizeof(MScriptStaveText)));
  st.noftexts = 1;
  mscrptio_filldefaultstavetext(&st.texts[0]);
  st.texts[0].type = 255;
  std::memset(st.texts[0].text$, 'x', MSCRIPT_STAVETEXTSIZE - 1);
  heapmem_zalloc(&st.dynamics, int(sizeof(MScriptDynamic)));
  st.nofdynamics = 1;
  st.dynamics[0].type = Dyn_sfpp;
  st.dynamics[0].r = INT_MIN;
  heapmem_zalloc(&st.flowcontrols, int(sizeof(MScriptFlowControl)));
  st.nofflowcontrols = 1;
  st.flowcontrols[0].type = Ending4;
  st.flowcontrols[0].c1 = INT_MAX;
  heapmem_zalloc(&st.floatingsymbols, int(sizeof(MScriptFloatingSymbol)));
  st.noffloatingsymbols = 1;
  st.floatingsymbols[0].type = OrnamentInvertedTurn;
  st.floatingsymbols[0].c = INT_MIN;
}

TEST_F(ScoreFile, AModelAtItsLimitsWritesReadsAndWritesTheSameBytes) {
  MScriptScore built{};
  LimitScore(&built);
  ASSERT_EQ(mscrptio_outputscore(&built, Path("first.mro").c_str()), nullptr);
  // The built score belongs to this test and not to the fixture, so it is released here; what is
  // written next comes from the file alone.
  mscrptio_tidyup(&built);
  EXPECT_EQ(Resave(Path("first.mro")), testsupport::ReadFileText(Path("first.mro")));
  EXPECT_EQ(FirstBar(score_).items[3].chord.nofnotes, MSCRIPT_MAXNOTES);
}

TEST_F(ScoreFile, MalformedFilesGiveTheirTagsAndFreeTheScore) {
  const char* const tags[] = {"Xmsident", "Xmssyntax", "Xmsarrsyn", "Xmstoken",  "Xmsnodq",    "Xmsimagept",
                              "Xmsstavept", "Xmsversion", "Xmsenum", "Xmsbool", "Xmsrat",     "Xmspoint",
                              "Xmsrange", "Xmsnotes",  "Xmslongstr", "Xmsstreof", "Xmslongtok", "Xmscount",
                              "Xmstwice"};
  for (const char* want : tags) {
    // Each malformed file is named after the tag it must produce.
    const char* tag = mscrptio_inputscore(&score_, (kData + "bad/" + want + ".mro").c_str());
    EXPECT_STREQ(tag, want);
    EXPECT_EQ(score_.pages, nullptr) << want;
    // No block may be held at this point, so the reader has to free whatever it built before it
    // met the error. Bad input is answered with a tag and must not trip a check.
    EXPECT_EQ(heapmem_blocksheld(), 0) << want;
    EXPECT_EQ(g_failedChecks, 0) << want;
  }
  EXPECT_STREQ(mscrptio_inputscore(&score_, Path("missing.mro").c_str()), "Xmsopenr");
  // A folder opens but will not read.
  EXPECT_STREQ(mscrptio_inputscore(&score_, dir_.c_str()), "Xmsread");
}

TEST_F(ScoreFile, FailedWritesKeepTheOldFile) {
  MScriptScore built{};
  LimitScore(&built);
  // The folder is missing, so the file can't even be opened for writing.
  EXPECT_STREQ(mscrptio_outputscore(&built, Path("no/such/folder.mro").c_str()), "Xmsopenw");
  const std::string old = "the old file\n";
  std::ofstream(Path("kept.mro")) << old;
  // Under a file-size limit the write fails part way.
  struct rlimit was {};
  getrlimit(RLIMIT_FSIZE, &was);
  // Going over the limit normally raises a signal that ends the process; ignored, it lets the
  // write return an error instead.
  auto* handler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = was;
  // Lowers the soft limit alone, so that it can be raised again. The score needs far more than 200
  // bytes.
  small.rlim_cur = 200;
  setrlimit(RLIMIT_FSIZE, &small);
  const char* tag = mscrptio_outputscore(&built, Path("kept.mro").c_str());
  // Put back before any expectation runs, and before the signal regains its handler, so that the
  // test's own output is not caught by the limit.
  setrlimit(RLIMIT_FSIZE, &was);
  std::signal(SIGXFSZ, handler);
  EXPECT_STREQ(tag, "Xmswrite");
  // The old text must be untouched and the partial file beside it gone.
  EXPECT_EQ(testsupport::ReadFileText(Path("kept.mro")), old);
  EXPECT_FALSE(std::filesystem::exists(Path("kept.mro.part")));
  // A bar without its barline breaks the model: the check, and no file.
  built.pages[0].systems[0].staves[0].bars[0].items[4].kind = MSCRIPT_CHORD;
  // A complete default chord, so that the missing barline is the one thing amiss.
  mscrptio_filldefaultchord(&built.pages[0].systems[0].staves[0].bars[0].items[4].chord);
  EXPECT_TRUE(FailsCheck([&] { mscrptio_outputscore(&built, Path("kept.mro").c_str()); }));
  EXPECT_EQ(testsupport::ReadFileText(Path("kept.mro")), old);
  EXPECT_FALSE(std::filesystem::exists(Path("kept.mro.part")));
  mscrptio_tidyup(&built);
}

TEST_F(ScoreFile, ChordDurationBarTimeAndNormalBarlines) {
  MScriptChord c;
  mscrptio_filldefaultchord(&c);
  c.basicduration = makeniffrat(1, 8);
  c.tuplettransform = maketwothirdsniffrat();
  // 1/8 * 2/3 is 2/24, and the packed values are compared directly, so the product must come back
  // reduced to 1/12.
  EXPECT_EQ(mscrptio_chordduration(&c), makeniffrat(1, 12));
  MScriptBarItem items[2] = {};
  items[1].kind = MSCRIPT_BARLINE;
  items[1].barline.timeslice = makeniffrat(3, 4);
  MScriptBar bar{};
  bar.nofitems = 2;
  bar.items = items;
  EXPECT_EQ(mscrptio_actualbartime(&bar), makeniffrat(3, 4));
  struct {
    // A barline counts as normal only when it is Single and not invented.
    int type, invented, normal;
  } const cases[] = {{Single, 0, 1}, {Single, 1, 0}, {Double, 0, 0}, {ThinThick, 0, 0}};
  for (const auto& k : cases) {
    items[1].barline.type = static_cast<unsigned char>(k.type);
    items[1].barline.invented = static_cast<unsigned char>(k.invented);
    EXPECT_EQ(mscrptio_barlinenormal(&bar), k.normal) << k.type << " " << k.invented;
  }
  MScriptNote a{}, b{};
  a.p = -3;
  b.p = 4;
  // Orders by p from smallest to largest, the order in which a chord's notes are stored.
  EXPECT_LT(cmp_noteheadposns(&a, &b), 0);
  EXPECT_GT(cmp_noteheadposns(&b, &a), 0);
}

TEST_F(ScoreFile, EnumerationNamesBothWays) {
  // The loops rely on each enumeration running from 0 to the named last value without gaps, and
  // check that every value survives the way to text and back.
  for (int v = 0; v <= InvisibleRest; ++v) EXPECT_EQ(noteresttypefromtext(textualnoteresttype(v)), v);
  for (int v = 0; v <= BassDown8; ++v) EXPECT_EQ(clefshapefromtext(textualclefshape(v)), v);
  for (int v = 0; v <= OrnamentInvertedTurn; ++v)
    EXPECT_EQ(floatingsymboltypefromtext(textualfloatingsymboltype(v)), v);
  EXPECT_STREQ(textualclefshape(TrebleUp8), "TrebleUp8");
  // One past the last dynamic type: numbers without a name give null, and names without a number
  // give -1. Case counts, so "true" is not "True".
  EXPECT_EQ(textualdynamictype(19), nullptr);
  EXPECT_EQ(accidentaltypefromtext("sharp"), -1);
  EXPECT_EQ(booleanfromtext("True"), 1);
  EXPECT_EQ(booleanfromtext("true"), -1);
}

}  // namespace
