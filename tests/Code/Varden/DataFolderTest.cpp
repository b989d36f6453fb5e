// The data folder's file references, words, tokens and lines.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "Code/Varden/Config.h"
#include "Code/Varden/Environ.h"
#include "Code/Varden/Getfpath.h"
#include "Code/Varden/Ioutils.h"
#include "VardenFixture.h"
#include "support/core/TempFolder.h"

// Checks how references to files in a data folder are built, how words, tokens and lines are read
// from a file, and which configuration values the engine starts with. Folder and File fill a
// scratch folder, environ_init points the engine at it, and the getters then answer with
// references below root. Text bypasses the getters and hands a test an open file holding given
// bytes. Each getter keeps its last reference between calls, so tests copy a result they still
// need. The setter test at the end changes process-wide configuration and puts the language back.
class DataFolderTest : public VardenTest {
 protected:
  // A fresh folder for each test: ctest runs the tests of this fixture side by side.
  testsupport::TempFolder scratch{"varden-data"};
  std::string root;
  // A failed ASSERT here makes gtest skip the test body, so no test runs with an empty root, which
  // would turn "/User" into a folder at the top of the file system.
  void SetUp() override {
    VardenTest::SetUp();
    ASSERT_TRUE(scratch.Made());
    root = scratch.Path();
  }
  void TearDown() override {
    getfpath_tidyup();
    VardenTest::TearDown();
  }
  // Makes missing parents too, so "Langs/English" needs no separate call for "Langs", and a folder
  // that already exists is no error. The ASSERT leaves this helper, not the test that called it.
  void Folder(const std::string& rel) {
    std::error_code ec;
    std::filesystem::create_directories(root + "/" + rel, ec);
    ASSERT_FALSE(ec) << rel;
  }
  // Binary mode keeps "\r\n" and the bytes of a word exactly as given; a file of the same name is
  // overwritten.
  void File(const std::string& rel, const std::string& bytes) {
    FILE* f = std::fopen((root + "/" + rel).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  // The caller closes the handle. Every call rewrites the same t.txt, so the previous handle must
  // be finished with before the next call.
  FILE* Text(const std::string& text) {
    File("t.txt", text);
    return std::fopen((root + "/t.txt").c_str(), "rb");
  }
};

TEST_F(DataFolderTest, ReferencesOfTheDefaultConfiguration) {
  for (const char* f : {"Learned", "Langs/English", "User", "Res", "DataTabs", "Scrap"}) Folder(f);
  ASSERT_TRUE(environ_init(root.c_str()));
  // Copied at once: each getter keeps one reference, overwritten by its next call.
  struct { std::string got; std::string want; } cases[] = {
      {getfpath_fsslearned(config_recogoldesymbols()), "/Learned/fssOLD"},
      {getfpath_nhlearned(config_recogoldesymbols()), "/Learned/nhOLD"},
      {getfpath_fsslearned(0), "/Learned/fssSTD"},
      {getfpath_nhlearned(0), "/Learned/nhSTD"},
      {getfpath_textlearned(), "/Learned/Text"},
      {getfpath_langdata(config_lyriclanguage()), "/Langs/English/langdata.txt"},
      {getfpath_sylngram(config_lyriclanguage()), "/Langs/English/sylngram.bin"},
      {getfpath_userdict(), "/User/dict.txt"},
      {getfpath_vardenmessages(), "/Res/TagMsgs.txt"},
      {getfpath_vdisttab(), "/DataTabs/vdisttab"},
      {getfpath_magangs(), "/DataTabs/magangs"},
      {getfpath_tempvardenconfig(), "/Scrap/OMRcfg.ini"},
      {getfpath_tempvardenoutput(), "/Scrap/OMRout.mro"},
      {getfpath_tempvardenimage(), "/Scrap/OMRin.bmp"},
  };
  for (auto& c : cases) EXPECT_EQ(c.got, root + c.want);
  // The second call overwrites the text that first points to, so reading through first now gives
  // the fssSTD reference although it was fetched as fssOLD.
  const char* first = getfpath_fsslearned(1);
  getfpath_fsslearned(0);
  EXPECT_EQ(std::string(first), root + "/Learned/fssSTD");
}

TEST_F(DataFolderTest, MissingFoldersAndForeignNamesGiveTheEmptyReference) {
  ASSERT_TRUE(environ_init(root.c_str()));  // an empty data folder
  EXPECT_STREQ(getfpath_textlearned(), "");
  EXPECT_STREQ(getfpath_langdata("English"), "");
  EXPECT_EQ(getfpath_fopen(getfpath_userdict(), "r"), nullptr);
  // Made after environ_init, yet the English reference below is no longer empty: the folder is
  // looked up when the getter is called, not once at the start. The file langdata.txt itself need
  // not exist.
  Folder("Langs/English");
  // With Langs/English in place, "..", "." and "../Langs/English" all lead to real folders, so a
  // test for existence alone would accept them. They have to be refused by their form.
  for (const char* bad : {"..", ".", "../Langs/English", "", "Eng/lish"})
    EXPECT_STREQ(getfpath_langdata(bad), "") << bad;
  EXPECT_NE(std::string(getfpath_langdata("English")), "");
  EXPECT_TRUE(FailsCheck([] { environ_init(""); }));
  EXPECT_TRUE(FailsCheck([] { environ_init(nullptr); }));
}

TEST_F(DataFolderTest, TheResourcesFolderComesFromTheEnvironment) {
  const char* old = std::getenv("TALLOWMERE_RESOURCES");
  // Copied before setenv, which may invalidate the text that getenv returned. Afterwards old
  // serves just to tell whether the variable was set.
  std::string keep = old ? old : "";
  setenv("TALLOWMERE_RESOURCES", "/some/where", 1);
  EXPECT_EQ(getfpath_resourcesdatafolder(), "/some/where/Varden");
  // A variable that was unset is removed again rather than set to empty, since the two differ for
  // later readers in this process.
  if (old)
    setenv("TALLOWMERE_RESOURCES", keep.c_str(), 1);
  else
    unsetenv("TALLOWMERE_RESOURCES");
}

TEST_F(DataFolderTest, WordsAreLittleEndianAndShortReadsAreTold) {
  // Ten bytes make two whole words and a half: 01 02 03 04 gives 0x04030201, four FF bytes give
  // -1, and 05 06 is left over.
  FILE* f = Text(std::string("\x01\x02\x03\x04\xFF\xFF\xFF\xFF\x05\x06", 10));
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(getfpath_bytesleft(f), 10);
  EXPECT_EQ(getfpath_fgetw(f), 0x04030201);
  int32_t w = 0;
  EXPECT_EQ(getfpath_readword(f, &w), 1);
  EXPECT_EQ(w, -1);
  EXPECT_EQ(getfpath_bytesleft(f), 2);
  // The result tells a short read from a stored value, which fgetw cannot do: its answer for 05 06
  // below looks like any other word.
  EXPECT_EQ(getfpath_readword(f, &w), 0) << "only two bytes left";
  std::fclose(f);
  f = Text(std::string("\x05\x06", 2));
  EXPECT_EQ(getfpath_fgetw(f), 0x0605) << "missing bytes read as 0";
  std::fclose(f);
}

TEST_F(DataFolderTest, OpenRemoveAndHeapReferences) {
  Folder("User");
  ASSERT_TRUE(environ_init(root.c_str()));
  FILE* f = getfpath_fopen(getfpath_userdict(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  // A heap copy stays valid when the getter is called again, and the caller must free it.
  char* copy = getfpath_copyfilepath(getfpath_userdict());
  EXPECT_EQ(std::string(copy), root + "/User/dict.txt");
  EXPECT_EQ(getfpath_remove(copy), 0);
  // The file is already gone, so the second removal has to report failure.
  EXPECT_NE(getfpath_remove(copy), 0);
  // Takes the address of the pointer so that it can be set to null as well as freed.
  getfpath_freefilepath(&copy);
  EXPECT_EQ(copy, nullptr);
  EXPECT_EQ(getfpath_fopen("", "r"), nullptr);
}

TEST_F(DataFolderTest, Tokens) {
  char buf[16];
  FILE* f = Text("  abc\tdef");
  EXPECT_EQ(ioutils_scan(f, buf, 16), 3);
  EXPECT_STREQ(buf, "abc");
  EXPECT_EQ(ioutils_scan(f, buf, 16), 3);
  EXPECT_STREQ(buf, "def");
  EXPECT_EQ(ioutils_scan(f, buf, 16), 0);
  EXPECT_STREQ(buf, "");
  std::fclose(f);

  // A token cut by the buffer loses the character that did not fit.
  f = Text("abcdef ");
  // Size 3 leaves room for two characters and the terminator. The c is read before it is found not
  // to fit, so the next token starts at d.
  EXPECT_EQ(ioutils_scan(f, buf, 3), 2);
  EXPECT_STREQ(buf, "ab");
  EXPECT_EQ(ioutils_scan(f, buf, 16), 3);
  EXPECT_STREQ(buf, "def");
  EXPECT_EQ(std::fgetc(f), ' ') << "the separator is pushed back";
  std::fclose(f);

  f = Text("\r\n\v\f x");
  EXPECT_EQ(ioutils_scan(f, buf, 16), 1);
  EXPECT_STREQ(buf, "x");
  std::fclose(f);
  f = Text("x");
  // A buffer of size 0 has no room even for the terminator, so the call must fail its check
  // instead of returning 0.
  EXPECT_TRUE(FailsCheck([&] { ioutils_scan(f, buf, 0); }));
  std::fclose(f);
}

TEST_F(DataFolderTest, Lines) {
  char buf[32];
  // Empty lines are skipped, whether they end in "\n" or "\r\n", so a result of 0 can mean the end
  // of the file. Blanks inside a line are kept: 2 + 6 + 1 + 4 + 2 makes 15.
  FILE* f = Text("\n\nfirst line\r\n\r\n  second\tline  \n");
  EXPECT_EQ(ioutils_getline(f, buf, 32), 10);
  EXPECT_STREQ(buf, "first line");
  EXPECT_EQ(ioutils_getline(f, buf, 32), 15);
  EXPECT_STREQ(buf, "  second\tline  ");
  EXPECT_EQ(ioutils_getline(f, buf, 32), 0);
  std::fclose(f);
}

TEST(ConfigTest, CompiledInValues) {
  EXPECT_STREQ(config_lyriclanguage(), "English");
  EXPECT_STREQ(config_imagefilepath(), "unknown");
  EXPECT_STREQ(config_errorlogfilepath(), "");
  EXPECT_STREQ(config_outputformat(), "MRO");
  // The values are fetched while the table is built; the name serves to tell the rows apart in a
  // failure message.
  struct { const char* name; int got, want; } cases[] = {
      {"readlyrics", config_readlyrics(), 1},       {"readstext", config_readstext(), 1},
      {"oldesymbols", config_recogoldesymbols(), 1}, {"ellipseheads", config_recogellipseheads(), 0},
      {"grace", config_recoggrace(), 1},            {"cue", config_recogcue(), 0},
      {"thinbeams", config_recogthinbeamsflag(), 0}, {"lyricsposn", config_lookforlyricsposn(), 0},
      {"chordsposn", config_lookforchordsposn(), 0}, {"senderrors", config_senderrorsflag(), 0},
      {"reporterrors", config_reporterrorsflag(), 0}, {"mroraw", config_mrorawoutput(), 0},
      {"dpi", config_scandotsperinch(), 300},       {"triplets", config_lookfortriplets(), 1},
      {"partialvoices", config_partialvoices(), 1}, {"optimistic", config_optimistic(), 1},
      {"overspill", config_allowoverspill(), 1},    {"maxvoices", config_maxvoices(), 4},
      {"lyricshigh", config_lyricsassignedhigh(), 0}, {"lyricserif", config_getnifflyricfontserif(), 1},
      {"stextserif", config_getniffstextfontserif(), 1}, {"gchords", config_getniffgchordsastext(), 0},
      {"systembreaks", config_getmxmlsystembreaks(), 1}, {"pagebreaks", config_getmxmlpagebreaks(), 0},
      {"tempo", config_miditempo(), 120},           {"velocity", config_midivelocity(), 64},
      {"repeats", config_midirepeats(), 0},         {"midilyrics", config_midilyrics(), 1},
      {"upstem", config_midiupstemislowchannel(), 0}, {"readconfigfile", config_readconfigfile(), 0},
  };
  for (auto& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
}

TEST(ConfigTest, CharacterMap) {
  for (int c : std::initializer_list<int>{'A', 'z', '0', '!', '?', '_', '#', '}', 135, 150, 159})
    EXPECT_EQ(config_includechar(c), 1) << c;
  // 134 lies just below the accepted 135, and -1 and 256 lie just outside the range of a byte; all
  // of them must answer 0.
  for (int c : std::initializer_list<int>{' ', '%', '<', '>', '^', '~', 134, 143, 255, 0, -1, 256})
    EXPECT_EQ(config_includechar(c), 0) << c;
}

class ConfigSetterTest : public VardenTest {};

TEST_F(ConfigSetterTest, LanguageAndFurtherCharacters) {
  // Further characters stay readable for the rest of the process, so this
  // takes one no other test of the engine counts on being left out.
  config_setlyriclanguage("English", "<");
  EXPECT_EQ(config_includechar('<'), 1);
  config_setlyriclanguage("English", "\x8F");  // 143: allowed, although the map leaves it out
  EXPECT_EQ(config_includechar(143), 1);
  config_setlyriclanguage("German", "");
  EXPECT_STREQ(config_lyriclanguage(), "German");
  // Language names are matched with their case. "\x96" is 150, which the map already accepts, and
  // "\xA0" is 160, one above the highest code accepted in the map test.
  struct { const char* language; const char* chars; } fatal[] = {
      {"english", ""}, {"Klingon", ""}, {"English", " "}, {"English", "~"}, {"English", "\x96"}, {"English", "\xA0"},
  };
  for (auto& c : fatal) EXPECT_TRUE(FailsCheck([&] { config_setlyriclanguage(c.language, c.chars); })) << c.language;
  // The last four rows name a valid language with a refused character, so this also shows that the
  // language is not switched before the characters have passed.
  EXPECT_STREQ(config_lyriclanguage(), "German") << "a refused language changes nothing";
  // Null is taken as no further characters. The language goes back to the one that the test of
  // compiled-in values expects.
  config_setlyriclanguage("English", nullptr);
}
